// Whether a job should write with non-temporal stores.
#pragma once

#include <cstdint>

#include "core/platform.h"

namespace kbr {

// The cache size is asked for only when the job's bytes exceed askAbove, so
// that small jobs never pay for the query; a job streams when it is at least
// as large as the largest cache. A failed query never streams. The count is
// taken in 128 bits so that no region can wrap it.
inline bool reachesCacheSize(__int128 bytes, int64_t askAbove) {
    int32_t cacheSize = 0;
    return bytes > askAbove && queryCacheSize(cacheSize) && bytes >= cacheSize;
}

}  // namespace kbr
