// Test double of the core library's kbrGetMaxCacheSizeB, linked into the
// tests in place of kbrcore. A test sets the size it reports, or makes the
// query fail, so both the ordinary and the streaming store paths run.
#pragma once

#include <cstdint>

namespace kbrtest {

constexpr int32_t kDefaultCacheSize = 32 << 20;

void setCacheSize(int32_t bytes);  // the query succeeds with this size
void setCacheQueryFails();         // the query returns non-zero, writes nothing
void resetCacheDouble();           // back to kDefaultCacheSize
int cacheQueryCount();             // calls since the last reset

// Sets a size (or failure) for one scope and restores the default after.
class ScopedCacheSize {
public:
    explicit ScopedCacheSize(int32_t bytes) { setCacheSize(bytes); }
    ScopedCacheSize(const ScopedCacheSize&) = delete;
    ScopedCacheSize& operator=(const ScopedCacheSize&) = delete;
    ~ScopedCacheSize() { resetCacheDouble(); }
};

class ScopedCacheQueryFailure {
public:
    ScopedCacheQueryFailure() { setCacheQueryFails(); }
    ScopedCacheQueryFailure(const ScopedCacheQueryFailure&) = delete;
    ScopedCacheQueryFailure& operator=(const ScopedCacheQueryFailure&) = delete;
    ~ScopedCacheQueryFailure() { resetCacheDouble(); }
};

}  // namespace kbrtest
