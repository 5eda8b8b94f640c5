// Bit-packed test images and the plain reference of binary dilation and
// erosion: unpack, build the bordered source by its definition (rows first,
// then columns), apply the mask, compare.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kbrcv.h"
#include "support/random.h"

namespace morphtest {

// A w x h bit image at a bit offset, with `margin` pixels of real memory on
// every side of the ROI, random bits everywhere, and guard bytes around the
// rows. Pixel x of row y: bit (offset + x) of the bytes from row(y).
class BitImage {
public:
    BitImage(int w, int h, int offset, int margin, kbrtest::Rng& rng, int extraStep = 0)
        : w_(w), h_(h), offset_(offset), margin_(margin) {
        lead_ = (margin + 7) / 8 + 1;
        step_ = lead_ + (offset + w + margin + 7) / 8 + 1 + extraStep;
        rows_ = h + 2 * margin;
        bytes_.resize(std::size_t(kGuard * 2 + int64_t(step_) * rows_));
        for (auto& b : bytes_) b = uint8_t(rng.next32());
        snapshot_ = bytes_;
    }
    int width() const { return w_; }
    int height() const { return h_; }
    int offset() const { return offset_; }
    int64_t step() const { return step_; }
    uint8_t* row(int y) { return bytes_.data() + kGuard + int64_t(y + margin_) * step_ + lead_; }
    const uint8_t* row(int y) const { return const_cast<BitImage*>(this)->row(y); }
    // Pixel x of row y, -margin <= x, y allowed.
    bool get(int x, int y) const {
        const int64_t p = offset_ + x;
        const uint8_t* r = row(y);
        return (r[p >> 3] >> (p & 7)) & 1;  // p >> 3 floors for negative p
    }
    void set(int x, int y, bool v) {
        const int64_t p = offset_ + x;
        uint8_t& b = row(y)[p >> 3];
        b = uint8_t(v ? (b | (1u << (p & 7))) : (b & ~(1u << (p & 7))));
    }
    void keep() { snapshot_ = bytes_; }
    // True when every bit outside the ROI's pixels is as at the last keep().
    bool onlyRoiChanged() const {
        BitImage copy = *this;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const int64_t p = offset_ + x;
                const std::size_t at = std::size_t(row(y) - bytes_.data()) + std::size_t(p >> 3);
                const uint8_t m = uint8_t(1u << (p & 7));
                copy.bytes_[at] = uint8_t((copy.bytes_[at] & ~m) | (snapshot_[at] & m));
            }
        return copy.bytes_ == snapshot_;
    }

private:
    static constexpr int64_t kGuard = 32;
    int w_, h_, offset_, margin_, lead_, rows_;
    int64_t step_;
    std::vector<uint8_t> bytes_, snapshot_;
};

// The bordered source pixel (x, y) of a binary operation (word: kind
// BorderRepeatEdge or BorderFixedValue with side flags, or BorderReadAll;
// bits 8-11 ignored).
inline bool borderedBit(const BitImage& img, int word, bool borderBit, int x, int y) {
    word &= 0xFF;
    const bool all = word == 0xF0;
    const bool top = all || (word & 0x10), bottom = all || (word & 0x20), left = all || (word & 0x40),
               right = all || (word & 0x80);
    const bool fixed = (word & 0xF) == 6;
    const int w = img.width(), h = img.height();
    if ((y < 0 && !top) || (y >= h && !bottom)) {
        if (fixed) return borderBit;
        y = y < 0 ? 0 : h - 1;
    }
    if ((x < 0 && !left) || (x >= w && !right)) {
        if (fixed) return borderBit;
        x = x < 0 ? 0 : w - 1;
    }
    return img.get(x, y);
}

// out(x, y) for a mask of mw x mh bytes with anchor (ax, ay); an all-zero
// mask copies.
inline bool referenceBit(const BitImage& img, const std::vector<uint8_t>& mask, int mw, int mh, int ax, int ay,
                         bool dilate, int word, bool borderBit, int x, int y) {
    bool any = false;
    for (uint8_t m : mask) any |= m != 0;
    if (!any) return img.get(x, y);
    for (int i = 0; i < mh; ++i)
        for (int j = 0; j < mw; ++j) {
            if (!mask[std::size_t(i * mw + j)]) continue;
            const bool b = borderedBit(img, word, borderBit, x + j - ax, y + i - ay);
            if (dilate && b) return true;
            if (!dilate && !b) return false;
        }
    return !dilate;
}

// A binary source pixel (x, y) of a w x h image.
using BitSource = std::function<bool(int, int)>;

// A binary step by its definition over a w x h source.
inline std::vector<uint8_t> binaryStep(const BitSource& get, int w, int h, const std::vector<uint8_t>& mask, int mw, int mh,
                                int ax, int ay, bool dilate, int word, bool bit) {
    std::vector<uint8_t> out(std::size_t(w) * h);
    word &= 0xFF;
    if ((word & 0xF) == BorderNeutral) {
        word = (word & 0xF0) | BorderFixedValue;
        bit = !dilate;
    }
    const bool all = word == 0xF0;
    const bool fixed = (word & 0xF) == BorderFixedValue;
    auto bordered = [&](int x, int y) {
        if ((y < 0 && !(all || (word & 0x10))) || (y >= h && !(all || (word & 0x20)))) {
            if (fixed) return bit;
            y = y < 0 ? 0 : h - 1;
        }
        if ((x < 0 && !(all || (word & 0x40))) || (x >= w && !(all || (word & 0x80)))) {
            if (fixed) return bit;
            x = x < 0 ? 0 : w - 1;
        }
        return get(x, y);
    };
    bool any = false;
    for (uint8_t m : mask) any |= m != 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool v = !dilate;
            if (!any) v = get(x, y);
            for (int i = 0; any && i < mh; ++i)
                for (int j = 0; j < mw; ++j)
                    if (mask[std::size_t(i * mw + j)] && bordered(x + j - ax, y + i - ay) == dilate) v = dilate;
            out[std::size_t(y * w + x)] = v;
        }
    return out;
}

}  // namespace morphtest
