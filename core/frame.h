// Frame-level internal helpers.
#pragma once

#include <cstdint>

namespace kbr {

// Number of worker threads the corner measures lay out their work buffer
// for. The library starts no threads, so this is always 1.
int32_t threadCount();

}  // namespace kbr
