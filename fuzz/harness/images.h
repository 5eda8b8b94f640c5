// Images and rows in exact blocks: row steps from a call's fields, planes
// with the margins a border word lets a call read, the row sets of the
// pipelines, and the two images of a call that filters one into another.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blocks.h"
#include "kbrcv.h"

namespace kbrfuzz {

// How many pixels beyond each side of the ROI the caller provides (the reach
// the border word's side flags promise).
struct Margins {
    int64_t left = 0, right = 0, top = 0, bottom = 0;
};

// Picks the row step from (kind, pad): mostly the exact row or a padded one,
// sometimes an odd byte count, one byte or one element short, negative, zero
// or near the 32-bit limit.
inline int64_t stepFor(int kind, int pad, int64_t rowBytes, int elemBytes) {
    switch (kind % 12) {
        case 4: return rowBytes + pad % 61;
        case 5: return rowBytes - 1;
        case 6: return rowBytes - elemBytes;
        case 7: return -(rowBytes + int64_t(pad % 4) * elemBytes);
        case 8: return 0;
        case 9: return int64_t(INT32_MAX) - pad;
        case 10: return rowBytes + int64_t(pad) * 4096;
        default: return rowBytes + int64_t(pad % 8) * elemBytes;
    }
}

// An image in its own block: the ROI of w x h pixels of pixelBytes with the
// given step, the margins the caller promises around it, `lead` spare bytes
// before the first one (for odd addresses). The block spans exactly the bytes
// from the first readable one to the last. Where the ROI is empty or the
// span exceeds kMaxBlock the plane is a small block of `kSmall` bytes
// (`fits` false): a call that gets it must fail.
class Plane {
public:
    static constexpr int64_t kSmall = 64;

    Plane(int64_t w, int64_t h, int64_t pixelBytes, int64_t step, Margins m = {}, int lead = 0)
        : w_(w), h_(h), pb_(pixelBytes), step_(step) {
        const int64_t rows = h + m.top + m.bottom, cols = w + m.left + m.right;
        bool ok = w > 0 && h > 0 && pixelBytes > 0 && w <= kMaxBlock && h <= kMaxBlock;
        int64_t lo = 0, hi = 0;
        if (ok) {
            const int64_t rowBytes = cols * pixelBytes;
            // Row offsets relative to the ROI's first pixel, in double first:
            // the products may not fit 64 bits.
            const double a = double(-m.top) * double(step), b = double(h - 1 + m.bottom) * double(step);
            const double span = std::max(a, b) - std::min(a, b) + double(rowBytes) + lead;
            ok = rows > 0 && cols > 0 && span <= double(kMaxBlock);
            if (ok) {
                lo = std::min(-m.top * step, (h - 1 + m.bottom) * step) - m.left * pixelBytes - lead;
                hi = std::max(-m.top * step, (h - 1 + m.bottom) * step) + (w + m.right) * pixelBytes;
            }
        }
        fits_ = ok;
        if (!ok) {
            block = Block(kSmall);
            origin_ = 0;
            return;
        }
        block = Block(hi - lo);
        origin_ = -lo;
    }

    bool fits() const { return fits_; }
    uint8_t* roi() { return block.data() + origin_; }
    int64_t step() const { return step_; }
    // Marks the ROI's bytes as the ones a call must write.
    void defineRoi() {
        if (!fits_) return;
        const int64_t row = w_ * pb_;
        if (h_ > 1 && std::abs(step_) < row) {
            // Rows that overlap cover one run of bytes.
            const int64_t first = origin_ + std::min<int64_t>(0, (h_ - 1) * step_);
            const int64_t last = origin_ + std::max<int64_t>(0, (h_ - 1) * step_) + row;
            std::fill(block.duty.begin() + first, block.duty.begin() + last, Write);
            return;
        }
        for (int64_t y = 0; y < h_; ++y) {
            const int64_t at = origin_ + y * step_;
            std::fill(block.duty.begin() + at, block.duty.begin() + at + row, Write);
        }
    }
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(roi());
    }

    Block block;

private:
    int64_t w_, h_, pb_, step_;
    int64_t origin_ = 0;
    bool fits_ = false;
};

// Rows that a call reaches through an array of row pointers (the pipelines):
// each row its own exact block of `rowBytes` after `lead` spare bytes, and
// the array a block too. `outputs` rows must be written whole on success.
class RowSet {
public:
    RowSet(int64_t count, int64_t rowBytes, bool outputs, int lead = 0)
        : pointers(count * int64_t(sizeof(void*))) {
        rows.reserve(std::size_t(count));
        for (int64_t i = 0; i < count; ++i) {
            rows.emplace_back(rowBytes + lead);
            if (outputs) std::fill(rows.back().duty.begin() + lead, rows.back().duty.end(), Write);
            void* p = rows.back().data() + lead;
            std::memcpy(pointers.data() + i * int64_t(sizeof(void*)), &p, sizeof p);
        }
    }
    // Replaces pointer i with null.
    void clear(int64_t i) {
        void* p = nullptr;
        std::memcpy(pointers.data() + i * int64_t(sizeof(void*)), &p, sizeof p);
    }
    template <class T>
    T* const* as() {
        return reinterpret_cast<T* const*>(pointers.data());
    }
    std::vector<Block*> blocks() {
        std::vector<Block*> v;
        for (Block& b : rows) v.push_back(&b);
        return v;
    }
    std::vector<Block> rows;
    Block pointers;
};

// The pixels beyond each side that a border word reads from memory: the
// given reach on the sides whose flags it sets.
inline Margins readMargins(int word, int64_t left, int64_t right, int64_t top, int64_t bottom) {
    Margins m;
    if (unsigned(word) > 0xFFu) return m;
    m.left = word & BorderReadLeft ? left : 0;
    m.right = word & BorderReadRight ? right : 0;
    m.top = word & BorderReadTop ? top : 0;
    m.bottom = word & BorderReadBottom ? bottom : 0;
    return m;
}

// ---------------------------------------------------------------------------
// The images of a call that filters one image into another of its size
// ---------------------------------------------------------------------------

// Source and destination, each in its own block, with row steps from the
// call's (kind, pad) fields (in 32 bits where the call takes int steps); the
// source with the margins the call may read beyond its ROI. `sane`: the sizes
// are positive and each step holds a row, so a valid call could run on them;
// a target skips such a call where the images do not fit.
struct FilterImages {
    int64_t srcStep, dstStep;
    Plane src, dst;
    bool sane;
    bool fit() const { return src.fits() && dst.fits(); }
};

template <class Src, class Dst>
FilterImages filterImages(int64_t w, int64_t h, int channels, int srcStepKind, int srcStepPad, int dstStepKind,
                          int dstStepPad, bool int32Steps, Margins m, int srcLead, int dstLead) {
    const int64_t srcPixel = channels * int64_t(sizeof(Src)), dstPixel = channels * int64_t(sizeof(Dst));
    const int64_t srcRow = w * srcPixel, dstRow = w * dstPixel;
    int64_t srcStep = stepFor(srcStepKind, srcStepPad, srcRow, int(sizeof(Src)));
    int64_t dstStep = stepFor(dstStepKind, dstStepPad, dstRow, int(sizeof(Dst)));
    if (int32Steps) srcStep = int32_t(srcStep), dstStep = int32_t(dstStep);
    return FilterImages{srcStep, dstStep, Plane(w, h, srcPixel, srcStep, m, srcLead),
                        Plane(w, h, dstPixel, dstStep, {}, dstLead),
                        w > 0 && h > 0 && srcStep >= srcRow && dstStep >= dstRow};
}

}  // namespace kbrfuzz
