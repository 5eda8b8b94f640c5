// Helpers of the memory-primitive tests: guarded byte areas at chosen
// alignments, and a stand-in for the cache-size source of the vector kernels.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "support/random.h"

namespace kbrtest {

// A byte area whose window starts `offset` bytes past a 64-byte boundary,
// with guard bytes before and after it. Two areas of the same size compare
// equal when every byte, guards included, is equal.
class GuardedBytes {
public:
    static constexpr std::size_t kGuard = 64;

    GuardedBytes(std::size_t window, int offset, uint8_t fill = 0xA5)
        : window_(window), offset_(offset), storage_(window + 3 * kGuard + 64, fill) {}

    uint8_t* data() { return base() + kGuard + std::size_t(offset_); }
    const uint8_t* data() const { return const_cast<GuardedBytes*>(this)->data(); }
    void fillRandom(Rng& rng) {
        for (uint8_t& b : storage_) b = uint8_t(rng.next32());
    }
    bool operator==(const GuardedBytes& o) const {
        return window_ == o.window_ && offset_ == o.offset_ &&
               std::memcmp(cbase(), o.cbase(), window_ + 2 * kGuard) == 0;
    }
    GuardedBytes& operator=(const GuardedBytes& o) {
        std::memcpy(base(), o.cbase(), window_ + 2 * kGuard);
        return *this;
    }
    GuardedBytes(const GuardedBytes& o) : GuardedBytes(o.window_, o.offset_) { *this = o; }

private:
    uint8_t* base() {
        const auto a = reinterpret_cast<std::uintptr_t>(storage_.data());
        return storage_.data() + (64 - a % 64) % 64;
    }
    const uint8_t* cbase() const { return const_cast<GuardedBytes*>(this)->base(); }

    std::size_t window_;
    int offset_;
    std::vector<uint8_t> storage_;
};

// The cache size the vector kernels see in a test, and how often they asked.
struct FakeCacheSize {
    static inline std::optional<int64_t> size;
    static inline int calls = 0;
    static inline bool lastPerCore = false;
    static std::optional<int64_t> query(bool perCore) {
        ++calls;
        lastPerCore = perCore;
        return size;
    }
    static void set(std::optional<int64_t> s) {
        size = s;
        calls = 0;
    }
};

}  // namespace kbrtest
