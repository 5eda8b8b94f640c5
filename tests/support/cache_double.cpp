/*
 * Stands in for the core library's cache-size query: tests set a size or a failure here, and the
 * exported query counts every call and answers from that shared state.
 */
#include "support/cache_double.h"

#include <atomic>

#include "core/platform.h"

namespace kbrtest {
namespace {
std::atomic<int32_t> gSize{kDefaultCacheSize};
std::atomic<bool> gFails{false};
std::atomic<int> gCalls{0};
}  // namespace

void setCacheSize(int32_t bytes) {
    gSize = bytes;
    gFails = false;
}
void setCacheQueryFails() { gFails = true; }
void resetCacheDouble() {
    gSize = kDefaultCacheSize;
    gFails = false;
    gCalls = 0;
}
int cacheQueryCount() { return gCalls; }

}  // namespace kbrtest

extern "C" int KBR_CALL kbrGetMaxCacheSizeB(int32_t* size) {
    ++kbrtest::gCalls;
    // The count rises even when the query fails, and a failed query leaves *size as the caller had
    // it.
    if (kbrtest::gFails) return -1;
    *size = kbrtest::gSize;
    return 0;
}
