// Caller blocks (specs, states, plans, pyramids, work buffers) at chosen
// addresses, for the two promises every family that takes one keeps:
// - a block may start at any byte: the calling cycle gives the same bytes
//   with its blocks at every offset 0..63 from a 64-byte boundary;
// - a block that holds addresses serves only where its Init built it: a
//   copy elsewhere, with the original freed, is refused with StatusBadSpec
//   and nothing is written.
//
//   kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
//       kbrtest::CallerBlock spec(specSize, offset);
//       kbrtest::CallerBlock buffer(bufferSize, kbrtest::companionOffset(offset));
//       ... Init, calls ...
//       EXPECT_TRUE(spec.guardsIntact() && buffer.guardsIntact());
//       return kbrtest::bytesOf(dst);            // or any ==-comparable result
//   });
//
//   kbrtest::CallerBlock moved = kbrtest::moveBlock(spec, 13);   // spec freed
//   EXPECT_EQ(call(moved.as<Spec>()), StatusBadSpec);
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "support/image.h"
#include "support/poison.h"

namespace kbrtest {

// Offsets a block takes from a 64-byte boundary: every residue of the widest
// alignment any Init or kernel asks for.
constexpr int kBlockOffsets = 64;

// The offset of a call's second block when the first is at `offset`: every
// residue too, but not in step with the first, so two blocks do not always
// share their misalignment.
constexpr int companionOffset(int offset) { return (offset * 37 + 5) % kBlockOffsets; }

// `size` bytes starting `offset` bytes past a 64-byte boundary, inside a heap
// allocation of their own with guard bytes on both sides. The body starts
// filled with `fill`, so a result that depends on what a block held before
// shows. Under AddressSanitizer the guards are poisoned (whole granules
// before the body, exactly after it), so a read there stops the test; writes
// there fail guardsIntact() in every build.
class CallerBlock {
public:
    CallerBlock() = default;
    CallerBlock(int64_t size, int offset, uint8_t fill = 0xCD)
        : size_(std::size_t(size < 0 ? 0 : size)), offset_(offset) {
        total_ = kGuard + kBlockOffsets + size_ + kGuard;
        mem_.reset(new uint8_t[total_]);
        std::memset(mem_.get(), kGuardByte, total_);
        const auto addr = reinterpret_cast<std::uintptr_t>(mem_.get() + kGuard);
        body_ = mem_.get() + kGuard + (kBlockOffsets - addr % kBlockOffsets) % kBlockOffsets + offset;
        std::memset(body_, fill, size_);
        poisonGuards();
    }
    ~CallerBlock() { release(); }
    CallerBlock(CallerBlock&& o) noexcept { *this = std::move(o); }
    CallerBlock& operator=(CallerBlock&& o) noexcept {
        if (this != &o) {
            release();
            mem_ = std::move(o.mem_);
            total_ = std::exchange(o.total_, 0);
            body_ = std::exchange(o.body_, nullptr);
            size_ = std::exchange(o.size_, 0);
            offset_ = o.offset_;
        }
        return *this;
    }
    CallerBlock(const CallerBlock&) = delete;
    CallerBlock& operator=(const CallerBlock&) = delete;

    uint8_t* data() { return body_; }
    const uint8_t* data() const { return body_; }
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(body_);
    }
    template <class T>
    const T* as() const {
        return reinterpret_cast<const T*>(body_);
    }
    int64_t size() const { return int64_t(size_); }
    int intSize() const { return int(size_); }
    int offset() const { return offset_; }

    // True when no byte before or after the body changed.
    bool guardsIntact() const {
        if (!mem_) return true;
        KBR_TEST_UNPOISON(mem_.get(), total_);
        bool intact = true;
        for (const uint8_t* p = mem_.get(); p < body_; ++p) intact = intact && *p == kGuardByte;
        for (const uint8_t* p = body_ + size_; p < mem_.get() + total_; ++p) intact = intact && *p == kGuardByte;
        const_cast<CallerBlock*>(this)->poisonGuards();
        return intact;
    }

    // A copy of the body's bytes in a new block at `offset`.
    CallerBlock copyTo(int offset) const {
        CallerBlock copy(int64_t(size_), offset);
        if (size_ != 0) std::memcpy(copy.body_, body_, size_);
        return copy;
    }

    // Frees the memory: a block moved away from, whose addresses must no
    // longer be followed (AddressSanitizer reports a use after free).
    void release() {
        if (mem_) KBR_TEST_UNPOISON(mem_.get(), total_);
        mem_.reset();
        body_ = nullptr;
        size_ = total_ = 0;
    }

private:
    static constexpr std::size_t kGuard = 64;
    void poisonGuards() {
        KBR_TEST_POISON(mem_.get(), std::size_t(body_ - mem_.get()));
        KBR_TEST_POISON(body_ + size_, std::size_t(mem_.get() + total_ - (body_ + size_)));
    }
    std::unique_ptr<uint8_t[]> mem_;
    std::size_t total_ = 0;
    uint8_t* body_ = nullptr;
    std::size_t size_ = 0;
    int offset_ = 0;
};

// A built block moved the way a caller might: its bytes copied into a new
// block at `offset` and the original freed.
inline CallerBlock moveBlock(CallerBlock& built, int offset) {
    CallerBlock moved = built.copyTo(offset);
    built.release();
    return moved;
}

// Runs cycle(offset) for every block offset 0..63 and expects each result to
// equal the one at offset 0 (any ==-comparable type: a status, the bytes of
// the outputs, both in a struct). Failures name the offset.
template <class Cycle>
void expectSameAtEveryBlockOffset(Cycle&& cycle) {
    const auto first = cycle(0);
    for (int offset = 1; offset < kBlockOffsets; ++offset) {
        const auto now = cycle(offset);
        EXPECT_TRUE(now == first) << "block offset " << offset << " gives other results than offset 0";
    }
}

// The ROI bytes of an image, row after row: a comparable result of a cycle.
template <class T>
std::vector<uint8_t> bytesOf(const TestImage<T>& image) {
    std::vector<uint8_t> out;
    out.reserve(std::size_t(image.rowBytes() * image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* r = reinterpret_cast<const uint8_t*>(image.row(y));
        out.insert(out.end(), r, r + image.rowBytes());
    }
    return out;
}

// The bytes of n elements at p.
template <class T>
std::vector<uint8_t> bytesOf(const T* p, std::size_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n * sizeof(T));
}

}  // namespace kbrtest
