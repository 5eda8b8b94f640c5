// The visited map of the gradient and range fills: one byte per ROI pixel in
// a frame one pixel wide, (w + 2) x (h + 2) bytes at the start of the work
// buffer. Map row r + 1 holds ROI row r, its byte c + 1 ROI column c; the
// frame bytes left and right of a row count as taken, so a run growing
// along a row stops at the ROI's edge without a bound test.
//
// Rows are made ready when a fill first reaches them, so a small region of
// a large image clears only the rows it spans. Rows reached form one
// interval, because a fill reaches a row only from a neighbouring one.
#pragma once

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "core/memory.h"

namespace kbr::flood {

class VisitedMap {
public:
    static constexpr uint8_t kOpen = 0;     // not reached yet
    static constexpr uint8_t kTaken = 1;    // in the region (and the frame)
    static constexpr uint8_t kPending = 2;  // in the region, neighbours not scanned yet

    static int64_t bytes(int64_t w, int64_t h) { return (w + 2) * (h + 2); }

    // The map of a ROI w pixels wide at `base`; row `first` ready.
    VisitedMap(uint8_t* base, int64_t w, int64_t first) : base_(base), pitch_(w + 2), w_(w) {
        top_ = first + 1;
        bottom_ = first;
        touch(first);
    }

    // ROI row y (0 <= y < h): its byte x is at row(y)[x], -1 <= x <= w.
    uint8_t* row(int64_t y) const { return base_ + (y + 1) * pitch_ + 1; }

    // Makes ROI row y ready for reading: its inner bytes open, its frame
    // bytes taken. Every row between the first and y is made ready too.
    void touch(int64_t y) {
        while (y < top_) clearRow(--top_);
        while (y > bottom_) clearRow(++bottom_);
    }
    int64_t top() const { return top_; }
    int64_t bottom() const { return bottom_; }

private:
    void clearRow(int64_t y) {
        uint8_t* r = row(y);
        // A ROI of two or more rows has a buffer size below 2^31, so w fits
        // the vector primitive's count.
        zero_8u(r, int(w_));
        r[-1] = kTaken;
        r[w_] = kTaken;
    }

    uint8_t* base_;
    int64_t pitch_, w_;
    int64_t top_, bottom_;
};

// Bit j set where map byte p[j] is open, for Lanes (4, 8 or 16) bytes.
template <int Lanes>
inline uint32_t openBytes(const uint8_t* p) {
    __m128i m;
    if constexpr (Lanes == 16) {
        m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else if constexpr (Lanes == 8) {
        m = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    } else {
        int32_t four;
        std::memcpy(&four, p, sizeof four);
        m = _mm_cvtsi32_si128(four);
    }
    const __m128i open = _mm_cmpeq_epi8(m, _mm_set1_epi8(char(VisitedMap::kOpen)));
    return uint32_t(_mm_movemask_epi8(open)) & ((uint32_t(1) << Lanes) - 1);
}

}  // namespace kbr::flood
