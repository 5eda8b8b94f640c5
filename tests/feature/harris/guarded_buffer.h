// A caller's work buffer of exactly the reported size, for the structure-
// tensor and Canny tests: it starts `offset` bytes past a 64-byte boundary
// and is followed by guard bytes, which AddressSanitizer also watches (a
// read there stops the test, a write fails guardIntact()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/poison.h"

namespace tensortest {

class GuardedBuffer {
public:
    GuardedBuffer(int size, int offset) : storage_(size_t(size) + 128 + kGuard, kFill) {
        const auto addr = reinterpret_cast<uintptr_t>(storage_.data());
        start_ = storage_.data() + (64 - addr % 64) % 64 + offset;
        size_ = size;
        KBR_TEST_POISON(start_ + size_, kGuard);
    }
    ~GuardedBuffer() { KBR_TEST_UNPOISON(start_ + size_, kGuard); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return start_; }
    bool guardIntact() {
        KBR_TEST_UNPOISON(start_ + size_, kGuard);
        bool ok = true;
        for (const uint8_t* p = start_ + size_; p < start_ + size_ + kGuard; ++p) ok = ok && *p == kFill;
        KBR_TEST_POISON(start_ + size_, kGuard);
        return ok;
    }

private:
    static constexpr int kGuard = 64;
    static constexpr uint8_t kFill = 0xC3;
    std::vector<uint8_t> storage_;
    uint8_t* start_ = nullptr;
    int size_ = 0;
};

}  // namespace tensortest
