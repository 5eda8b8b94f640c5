// What the morphology targets share: masks from the input, the pixel forms
// and their exports by form number, bit-packed images with their bit-exact
// duties, the sides a border word names, and specs never built, built or
// moved after their Init.
#pragma once

#include <array>
#include <type_traits>

#include "harness.h"
#include "kbrcv.h"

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

// The fields that the targets on a spec (bordered, with 64-bit sizes, the
// compositions) read last, alike: the border word and value, the images'
// steps, leads and bit offsets, the work buffer's lead, in place, nulls,
// the fill, where a moved spec goes and the work buffer's second round.
template <class IO, class Call>
void morphImageFields(IO& io, Call& c) {
    io.border(c.border);
    io.real(c.value);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.srcBit, 10);
    io.pick(c.dstBit, 10);
    io.pick(c.inPlace, 8);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
    io.pick(c.movedLead, 64);
    io.pick(c.bufferMove, 65);
}

// ---------------------------------------------------------------------------
// The pixel forms of the dilation, erosion and composition targets
// ---------------------------------------------------------------------------

// The targets number the forms alike: 0 to 7 the byte to float forms of
// FormExports below, 8 the binary (1u) form.
constexpr int kBinaryForm = 8;
constexpr int kFormTypes[] = {PixelType8u,  PixelType8u,  PixelType8u,  PixelType16s, PixelType16u,
                              PixelType32f, PixelType32f, PixelType32f, PixelType1u};
constexpr int kFormChannels[] = {1, 3, 4, 1, 1, 1, 3, 4, 1};

// The size queries and Init functions of every form, by form number.
using BorderSizeFn = StatusCode (*)(ImageSize, ImageSize, int*, int*);
using BorderInitFn = StatusCode (*)(ImageSize, const uint8_t*, ImageSize, MorphologyBorderSpec*, uint8_t*);
using AdvInitFn = StatusCode (*)(ImageSize, const uint8_t*, ImageSize, MorphAdvSpec*, uint8_t*);
constexpr BorderSizeFn kBorderSizes[] = {
    kbriMorphologyBorderGetSize_8u_C1R,  kbriMorphologyBorderGetSize_8u_C3R,  kbriMorphologyBorderGetSize_8u_C4R,
    kbriMorphologyBorderGetSize_16s_C1R, kbriMorphologyBorderGetSize_16u_C1R, kbriMorphologyBorderGetSize_32f_C1R,
    kbriMorphologyBorderGetSize_32f_C3R, kbriMorphologyBorderGetSize_32f_C4R, kbriMorphologyBorderGetSize_1u_C1R};
constexpr BorderInitFn kBorderInits[] = {
    kbriMorphologyBorderInit_8u_C1R,  kbriMorphologyBorderInit_8u_C3R,  kbriMorphologyBorderInit_8u_C4R,
    kbriMorphologyBorderInit_16s_C1R, kbriMorphologyBorderInit_16u_C1R, kbriMorphologyBorderInit_32f_C1R,
    kbriMorphologyBorderInit_32f_C3R, kbriMorphologyBorderInit_32f_C4R, kbriMorphologyBorderInit_1u_C1R};
constexpr BorderSizeFn kAdvSizes[] = {kbriMorphAdvGetSize_8u_C1R,  kbriMorphAdvGetSize_8u_C3R,  kbriMorphAdvGetSize_8u_C4R,
                                      kbriMorphAdvGetSize_16s_C1R, kbriMorphAdvGetSize_16u_C1R, kbriMorphAdvGetSize_32f_C1R,
                                      kbriMorphAdvGetSize_32f_C3R, kbriMorphAdvGetSize_32f_C4R, kbriMorphAdvGetSize_1u_C1R};
constexpr AdvInitFn kAdvInits[] = {kbriMorphAdvInit_8u_C1R,  kbriMorphAdvInit_8u_C3R,  kbriMorphAdvInit_8u_C4R,
                                   kbriMorphAdvInit_16s_C1R, kbriMorphAdvInit_16u_C1R, kbriMorphAdvInit_32f_C1R,
                                   kbriMorphAdvInit_32f_C3R, kbriMorphAdvInit_32f_C4R, kbriMorphAdvInit_1u_C1R};

// The filters of one byte to float form, written out: bordered and with
// 64-bit sizes, the compositions in the order open, close, top-hat,
// black-hat, gradient.
template <class T, int Ch>
struct FormExports;
template <>
struct FormExports<uint8_t, 1> {
    static constexpr auto dilateBorder = kbriDilateBorder_8u_C1R;
    static constexpr auto erodeBorder = kbriErodeBorder_8u_C1R;
    static constexpr auto dilateL = kbriDilate_8u_C1R_L;
    static constexpr auto erodeL = kbriErode_8u_C1R_L;
    static constexpr std::array adv = {kbriMorphOpenBorder_8u_C1R, kbriMorphCloseBorder_8u_C1R, kbriMorphTophatBorder_8u_C1R,
                                       kbriMorphBlackhatBorder_8u_C1R, kbriMorphGradientBorder_8u_C1R};
    static constexpr std::array wide = {kbriMorphOpen_8u_C1R_L, kbriMorphClose_8u_C1R_L, kbriMorphTophat_8u_C1R_L,
                                        kbriMorphBlackhat_8u_C1R_L, kbriMorphGradient_8u_C1R_L};
};
template <>
struct FormExports<uint8_t, 3> {
    static constexpr auto dilateBorder = kbriDilateBorder_8u_C3R;
    static constexpr auto erodeBorder = kbriErodeBorder_8u_C3R;
    static constexpr auto dilateL = kbriDilate_8u_C3R_L;
    static constexpr auto erodeL = kbriErode_8u_C3R_L;
    static constexpr std::array adv = {kbriMorphOpenBorder_8u_C3R, kbriMorphCloseBorder_8u_C3R, kbriMorphTophatBorder_8u_C3R,
                                       kbriMorphBlackhatBorder_8u_C3R, kbriMorphGradientBorder_8u_C3R};
    static constexpr std::array wide = {kbriMorphOpen_8u_C3R_L, kbriMorphClose_8u_C3R_L, kbriMorphTophat_8u_C3R_L,
                                        kbriMorphBlackhat_8u_C3R_L, kbriMorphGradient_8u_C3R_L};
};
template <>
struct FormExports<uint8_t, 4> {
    static constexpr auto dilateBorder = kbriDilateBorder_8u_C4R;
    static constexpr auto erodeBorder = kbriErodeBorder_8u_C4R;
    static constexpr auto dilateL = kbriDilate_8u_C4R_L;
    static constexpr auto erodeL = kbriErode_8u_C4R_L;
    static constexpr std::array adv = {kbriMorphOpenBorder_8u_C4R, kbriMorphCloseBorder_8u_C4R, kbriMorphTophatBorder_8u_C4R,
                                       kbriMorphBlackhatBorder_8u_C4R, kbriMorphGradientBorder_8u_C4R};
    static constexpr std::array wide = {kbriMorphOpen_8u_C4R_L, kbriMorphClose_8u_C4R_L, kbriMorphTophat_8u_C4R_L,
                                        kbriMorphBlackhat_8u_C4R_L, kbriMorphGradient_8u_C4R_L};
};
template <>
struct FormExports<int16_t, 1> {
    static constexpr auto dilateBorder = kbriDilateBorder_16s_C1R;
    static constexpr auto erodeBorder = kbriErodeBorder_16s_C1R;
    static constexpr auto dilateL = kbriDilate_16s_C1R_L;
    static constexpr auto erodeL = kbriErode_16s_C1R_L;
    static constexpr std::array adv = {kbriMorphOpenBorder_16s_C1R, kbriMorphCloseBorder_16s_C1R, kbriMorphTophatBorder_16s_C1R,
                                       kbriMorphBlackhatBorder_16s_C1R, kbriMorphGradientBorder_16s_C1R};
    static constexpr std::array wide = {kbriMorphOpen_16s_C1R_L, kbriMorphClose_16s_C1R_L, kbriMorphTophat_16s_C1R_L,
                                        kbriMorphBlackhat_16s_C1R_L, kbriMorphGradient_16s_C1R_L};
};
template <>
struct FormExports<uint16_t, 1> {
    static constexpr auto dilateBorder = kbriDilateBorder_16u_C1R;
    static constexpr auto erodeBorder = kbriErodeBorder_16u_C1R;
    static constexpr auto dilateL = kbriDilate_16u_C1R_L;
    static constexpr auto erodeL = kbriErode_16u_C1R_L;
    static constexpr std::array adv = {kbriMorphOpenBorder_16u_C1R, kbriMorphCloseBorder_16u_C1R, kbriMorphTophatBorder_16u_C1R,
                                       kbriMorphBlackhatBorder_16u_C1R, kbriMorphGradientBorder_16u_C1R};
    static constexpr std::array wide = {kbriMorphOpen_16u_C1R_L, kbriMorphClose_16u_C1R_L, kbriMorphTophat_16u_C1R_L,
                                        kbriMorphBlackhat_16u_C1R_L, kbriMorphGradient_16u_C1R_L};
};
template <>
struct FormExports<float, 1> {
    static constexpr auto dilateBorder = kbriDilateBorder_32f_C1R;
    static constexpr auto erodeBorder = kbriErodeBorder_32f_C1R;
    static constexpr auto dilateL = kbriDilate_32f_C1R_L;
    static constexpr auto erodeL = kbriErode_32f_C1R_L;
    static constexpr std::array adv = {kbriMorphOpenBorder_32f_C1R, kbriMorphCloseBorder_32f_C1R, kbriMorphTophatBorder_32f_C1R,
                                       kbriMorphBlackhatBorder_32f_C1R, kbriMorphGradientBorder_32f_C1R};
    static constexpr std::array wide = {kbriMorphOpen_32f_C1R_L, kbriMorphClose_32f_C1R_L, kbriMorphTophat_32f_C1R_L,
                                        kbriMorphBlackhat_32f_C1R_L, kbriMorphGradient_32f_C1R_L};
};
template <>
struct FormExports<float, 3> {
    static constexpr auto dilateBorder = kbriDilateBorder_32f_C3R;
    static constexpr auto erodeBorder = kbriErodeBorder_32f_C3R;
    static constexpr auto dilateL = kbriDilate_32f_C3R_L;
    static constexpr auto erodeL = kbriErode_32f_C3R_L;
    static constexpr std::array adv = {kbriMorphOpenBorder_32f_C3R, kbriMorphCloseBorder_32f_C3R, kbriMorphTophatBorder_32f_C3R,
                                       kbriMorphBlackhatBorder_32f_C3R, kbriMorphGradientBorder_32f_C3R};
    static constexpr std::array wide = {kbriMorphOpen_32f_C3R_L, kbriMorphClose_32f_C3R_L, kbriMorphTophat_32f_C3R_L,
                                        kbriMorphBlackhat_32f_C3R_L, kbriMorphGradient_32f_C3R_L};
};
template <>
struct FormExports<float, 4> {
    static constexpr auto dilateBorder = kbriDilateBorder_32f_C4R;
    static constexpr auto erodeBorder = kbriErodeBorder_32f_C4R;
    static constexpr auto dilateL = kbriDilate_32f_C4R_L;
    static constexpr auto erodeL = kbriErode_32f_C4R_L;
    static constexpr std::array adv = {kbriMorphOpenBorder_32f_C4R, kbriMorphCloseBorder_32f_C4R, kbriMorphTophatBorder_32f_C4R,
                                       kbriMorphBlackhatBorder_32f_C4R, kbriMorphGradientBorder_32f_C4R};
    static constexpr std::array wide = {kbriMorphOpen_32f_C4R_L, kbriMorphClose_32f_C4R_L, kbriMorphTophat_32f_C4R_L,
                                        kbriMorphBlackhat_32f_C4R_L, kbriMorphGradient_32f_C4R_L};
};

// One byte to float form: element, channels, pixel type, and its filters.
template <class T, int Ch>
struct PixelForm : FormExports<T, Ch> {
    using Elem = T;
    // The border value as the bordered filters take it.
    using Value = std::conditional_t<Ch == 1, T, const T*>;
    static constexpr int channels = Ch;
};

// Calls f(PixelForm<...>{}) for form 0 to 7 (and form 7 for any larger
// number; the targets send the binary form elsewhere first).
template <class F>
void withPixelForm(int form, F&& f) {
    switch (form) {
        case 0: return f(PixelForm<uint8_t, 1>{});
        case 1: return f(PixelForm<uint8_t, 3>{});
        case 2: return f(PixelForm<uint8_t, 4>{});
        case 3: return f(PixelForm<int16_t, 1>{});
        case 4: return f(PixelForm<uint16_t, 1>{});
        case 5: return f(PixelForm<float, 1>{});
        case 6: return f(PixelForm<float, 3>{});
        default: return f(PixelForm<float, 4>{});
    }
}

// ---------------------------------------------------------------------------
// Specs and states
// ---------------------------------------------------------------------------

// A spec or state in its block, from byte `at` on.
struct SpecBytes {
    Block block;
    std::size_t at = 0;
    template <class S>
    const S* as() const {
        return reinterpret_cast<const S*>(block.data() + at);
    }
};

// A spec no Init has seen: `bytes` of the input's bytes after `lead` spare
// ones, read-only for the calls.
inline void unbuiltSpec(SpecBytes& out, int64_t bytes, int lead, Bytes data) {
    out.block = leadBlock(bytes, lead);
    out.block.fill(data);
    std::fill(out.block.duty.begin(), out.block.duty.end(), Keep);
    out.at = std::size_t(lead);
}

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

// A spec its Init built at `lead`: read-only for the calls from now on, and
// moved (the old block freed) to `movedLead` where the call asks for it.
inline void builtSpec(SpecBytes& out, int lead, bool move, int movedLead) {
    std::fill(out.block.duty.begin(), out.block.duty.end(), Keep);
    out.at = std::size_t(lead);
    if (move) {
        out.block = moveSpecBytes(out.block, out.at, movedLead);
        out.at = std::size_t(movedLead);
    }
}

// The second round of a call on a spec built in place, from two input
// fields: `movedLead` (0 to 63), where the spec's bytes go when the call
// asks for a moved spec; `bufferMove` (0: none, else 1 + a lead), where the
// work buffer goes when the spec stays. A spec that holds addresses serves
// only where its Init built it: moved (the old block freed, so that a call
// following an old address is caught), every call refuses it with
// StatusBadSpec, unless a check before the spec's already failed the call
// in place. A work buffer holds nothing between calls and its address does
// not show in the results: elsewhere it gives the same bytes.
struct SecondRound {
    bool moveSpec = false;
    int movedLead = 0;
    int bufferMove = 0;
};

// Every byte of a contract's outputs and in-place images.
inline std::vector<std::vector<uint8_t>> outputsOf(const Contract& k) {
    std::vector<std::vector<uint8_t>> out;
    for (const Block* b : k.outputs) out.emplace_back(b->data(), b->data() + b->size());
    for (const Contract::InOut& io : k.inouts) out.emplace_back(io.block->data(), io.block->data() + io.block->size());
    return out;
}

// After a successful first round of `invoke` under `k`: the work buffer
// (at *bufferLead) moved to the lead that `bufferMove` names, and the call
// again, which must give the same status and bytes. `invoke` reads the
// buffer from `*buffer` and `*bufferLead` at each call.
template <class Invoke>
void bufferElsewhere(int bufferMove, const Contract& k, StatusCode first, Block& buffer, int* bufferLead,
                     Invoke&& invoke) {
    if (bufferMove <= 0 || first < 0) return;
    const auto before = outputsOf(k);
    const int64_t body = int64_t(buffer.size()) - *bufferLead;
    *bufferLead = (bufferMove - 1) % 64;
    buffer = workBuffer(body, *bufferLead);
    if (expectContract(k, invoke) != first) fail("a work buffer elsewhere gave another status");
    if (outputsOf(k) != before) fail("a work buffer elsewhere gave other bytes");
}

// After the first round (status `first`) of `invoke` under `k`: the spec
// moved, or the work buffer elsewhere, and the call again. `invoke` reads
// the spec and the buffer from `spec`, `buffer` and `*bufferLead` at each
// call.
template <class Invoke>
void secondRound(const SecondRound& r, const Contract& k, StatusCode first, SpecBytes& spec, Block& buffer,
                 int* bufferLead, Invoke&& invoke) {
    if (r.moveSpec) {
        spec.block = moveSpecBytes(spec.block, spec.at, r.movedLead);
        spec.at = std::size_t(r.movedLead);
        const StatusCode moved = expectContract(k, invoke);
        if (moved != StatusBadSpec && (first >= 0 || moved != first)) fail("a moved spec served or failed otherwise");
        return;
    }
    bufferElsewhere(r.bufferMove, k, first, buffer, bufferLead, invoke);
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
