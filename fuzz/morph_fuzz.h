// What the morphology targets share: masks from the input, bit-packed
// images with their bit-exact duties, the sides a border word names, and
// specs moved after their Init.
#pragma once

#include "harness.h"

namespace kbrfuzz {

// A mask of w x h bytes (an exact block, so a read beyond it shows):
// all ones, the input's bytes, all zero, a cross, one cell, or sparse.
constexpr int kMaskPatterns = 6;
inline Block maskBlock(int64_t w, int64_t h, int pattern, Bytes data) {
    const int64_t n = w > 0 && h > 0 && w * h <= kMaxBlock ? w * h : 1;
    Block b(n);
    const int64_t one = data.empty() ? 0 : int64_t(data[0]) * 131 % n;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t x = w > 0 ? i % w : 0, y = w > 0 ? i / w : 0;
        const uint8_t d = data.empty() ? uint8_t(i * 37 + 11) : data[std::size_t(i) % data.size()];
        uint8_t v = 0;
        switch (pattern % kMaskPatterns) {
            case 0: v = uint8_t(1 + d % 255); break;
            case 1: v = d; break;
            case 2: v = 0; break;
            case 3: v = x == w / 2 || y == h / 2 ? 1 : 0; break;
            case 4: v = i == one ? 255 : 0; break;
            default: v = d % 8 == 0 ? uint8_t(d | 1) : 0; break;
        }
        b.data()[i] = v;
    }
    return b;
}

// A valid call whose work (pixels times mask cells) is too large to run
// often; a mask too large to hand over.
inline bool tooCostly(int64_t w, int64_t h, int64_t mw, int64_t mh, int channels) {
    if (mw > 0 && mh > 0 && double(mw) * double(mh) > double(kMaxBlock)) return true;
    if (w <= 0 || h <= 0 || mw <= 0 || mh <= 0) return false;
    return double(w) * double(h) * double(mw) * double(mh) * channels > double(1 << 22);
}

// The side flags (bits 4-7) that a border word names, with the second
// group (bits 8-11) folded onto them where the call takes it so.
inline int sidesOf(int word, bool foldSecond) {
    int sides = word & BorderReadAll;
    if (foldSecond) sides |= (word >> 4) & BorderReadAll;
    return sides;
}

// Margins of the given reach on the named sides (none for the reach of a
// mask size that no call accepts).
inline Margins sideMargins(int sides, int64_t left, int64_t right, int64_t top, int64_t bottom) {
    Margins m;
    m.left = sides & BorderReadLeft ? std::max<int64_t>(left, 0) : 0;
    m.right = sides & BorderReadRight ? std::max<int64_t>(right, 0) : 0;
    m.top = sides & BorderReadTop ? std::max<int64_t>(top, 0) : 0;
    m.bottom = sides & BorderReadBottom ? std::max<int64_t>(bottom, 0) : 0;
    return m;
}

// The reach of the odd grid that the 8u to 32f specs make of a mask side.
inline int64_t gridReach(int64_t maskSide) { return ((maskSide | 1) - 1) / 2; }

// A spec's bytes at another place: a block with `lead` spare bytes holding
// the bytes from `at` on; the old block is freed, so a call that still
// reads it is caught.
inline Block moveSpecBytes(Block& from, std::size_t at, int lead) {
    const int64_t n = int64_t(from.size()) - int64_t(at);
    Block to = leadBlock(n, lead);
    std::memcpy(to.data() + lead, from.data() + at, std::size_t(n));
    std::fill(to.duty.begin(), to.duty.end(), Keep);
    from = Block();
    return to;
}

// A bit-packed image: w x h pixels, pixel x of a row at bit (bit + x) of the
// row's bytes, least significant bit first; rows `step` bytes apart; the
// margins (in pixels) beyond each side that a call may read. An offset
// outside 0..7 (which every call refuses) lays the image out as offset 0.
// On success the call writes exactly the region's bits: bytes wholly inside
// must be written, bytes shared with other bits are judged by check().
class BitPlane {
public:
    BitPlane(int64_t w, int64_t h, int bit, int64_t step, Margins m = {}, int lead = 0)
        : w_(w), h_(h), bit_(bit >= 0 && bit <= 7 ? bit : 0), step_(step),
          plane(bytesOf(w, bit_, m), h, 1, step, Margins{leftBytes(bit_, m), 0, m.top, m.bottom}, lead) {}

    bool fits() const { return plane.fits(); }
    uint8_t* roi() { return plane.roi(); }
    Block& block() { return plane.block; }

    // Marks the region's bits: bytes wholly inside must be written, bytes
    // partly inside are the check's.
    void defineRoi() {
        if (!plane.fits()) return;
        bits_.assign(plane.block.size(), 0);
        const int64_t origin = plane.roi() - plane.block.data();
        for (int64_t y = 0; y < h_; ++y)
            for (int64_t x = 0; x < w_; ++x) {
                const int64_t pos = (origin + y * step_) * 8 + bit_ + x;
                bits_[std::size_t(pos >> 3)] |= uint8_t(1u << (pos & 7));
            }
        for (std::size_t i = 0; i < bits_.size(); ++i)
            plane.block.duty[i] = bits_[i] == 0xFF ? Write : (bits_[i] != 0 ? Own : Keep);
    }

    // The region's bits in byte i of the block (after defineRoi).
    uint8_t roiBits(std::size_t i) const { return bits_[i]; }

    // After each run (the contract's check): bits outside the region of a
    // shared byte keep the canary; on success the region's bits are the
    // same in both runs (the canaries differ in every bit, so an unwritten
    // bit shows).
    void check(StatusCode s, uint8_t canary) {
        if (bits_.empty()) return;
        const uint8_t* p = plane.block.data();
        for (std::size_t i = 0; i < bits_.size(); ++i) {
            if (plane.block.duty[i] != Own) continue;
            if ((p[i] & ~bits_[i]) != (canary & ~bits_[i])) fail("a bit outside the region written");
        }
        if (s < 0) return;
        if (canary == kCanary1) {
            first_.assign(p, p + bits_.size());
            return;
        }
        for (std::size_t i = 0; i < bits_.size(); ++i)
            if (plane.block.duty[i] == Own && ((p[i] ^ first_[i]) & bits_[i]) != 0)
                fail("a bit of the region not written, or written differently");
    }

private:
    static int64_t bytesOf(int64_t w, int bit, const Margins& m) {
        if (w <= 0) return 0;
        return (bit + w + m.right - 1) / 8 + 1;
    }
    static int64_t leftBytes(int bit, const Margins& m) { return m.left > bit ? (m.left - bit + 7) / 8 : 0; }

    int64_t w_, h_;
    int bit_;
    int64_t step_;
    std::vector<uint8_t> bits_, first_;

public:
    Plane plane;
};

// The bit offset a field names: 0 to 7, or 8 and -1 (which every call
// refuses).
inline int bitOffset(int code) { return code < 8 ? code : (code == 8 ? 8 : -1); }

// A block a call reads and writes in place, as it holds now.
inline Contract::InOut inPlaceBlock(Block& b) { return {&b, std::vector<uint8_t>(b.data(), b.data() + b.size())}; }

// The images of a call under the contract. Out of place the source is an
// input and the destination's ROI must be written; in place (the source
// handed as the destination too) the source is read and written, and
// outside its ROI nothing may change.
inline void placeImages(Contract& k, Plane& src, Plane& dst, bool inPlace) {
    if (inPlace) {
        src.defineRoi();
        std::replace(src.block.duty.begin(), src.block.duty.end(), Write, May);
        k.inouts = {inPlaceBlock(src.block)};
        return;
    }
    dst.defineRoi();
    k.inputs.push_back(&src.block);
    k.outputs = {&dst.block};
}

// The same for the binary dilation and erosion, which refuse in place (then
// nothing may change); the destination's shared bytes are its check's.
inline void placeBits(Contract& k, BitPlane& src, BitPlane& dst, bool inPlace) {
    if (inPlace) {
        std::fill(src.block().duty.begin(), src.block().duty.end(), Keep);
        k.inouts = {inPlaceBlock(src.block())};
        return;
    }
    dst.defineRoi();
    k.inputs.push_back(&src.block());
    k.outputs = {&dst.block()};
    k.check = [&dst](StatusCode st, uint8_t canary) { dst.check(st, canary); };
}

}  // namespace kbrfuzz
