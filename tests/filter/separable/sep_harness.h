// Runs one exported separable filter on a canvas whose readable margin is
// exactly what the border flags allow (every other pixel outside the ROI
// holds a poison value), with the spec and a work buffer of exactly the
// reported size at given byte offsets, and compares the result bit for bit
// with the reference.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"
#include "sep_reference.h"

namespace septest {

template <Type t, int ch>
struct Api;

// The macro maps each (Type, channel count) pair to its 32-bit-size entry point and its _L entry
// point. A pair with no line here leaves Api undefined, so instantiating runFilterCase for it
// fails at compile time.
#define SEPTEST_API(T, CH, fn, fnL)                     \
    template <>                                         \
    struct Api<Type::T, CH> {                           \
        static constexpr auto call = fn;                \
        static constexpr auto callL = fnL;              \
    };
SEPTEST_API(T16s, 1, kbriFilterSeparable_16s_C1R, kbriFilterSeparable_16s_C1R_L)
SEPTEST_API(T16s, 3, kbriFilterSeparable_16s_C3R, kbriFilterSeparable_16s_C3R_L)
SEPTEST_API(T16s, 4, kbriFilterSeparable_16s_C4R, kbriFilterSeparable_16s_C4R_L)
SEPTEST_API(T16u, 1, kbriFilterSeparable_16u_C1R, kbriFilterSeparable_16u_C1R_L)
SEPTEST_API(T16u, 3, kbriFilterSeparable_16u_C3R, kbriFilterSeparable_16u_C3R_L)
SEPTEST_API(T16u, 4, kbriFilterSeparable_16u_C4R, kbriFilterSeparable_16u_C4R_L)
SEPTEST_API(T32f, 1, kbriFilterSeparable_32f_C1R, kbriFilterSeparable_32f_C1R_L)
SEPTEST_API(T32f, 3, kbriFilterSeparable_32f_C3R, kbriFilterSeparable_32f_C3R_L)
SEPTEST_API(T32f, 4, kbriFilterSeparable_32f_C4R, kbriFilterSeparable_32f_C4R_L)
SEPTEST_API(T8u16s, 1, kbriFilterSeparable_8u16s_C1R, kbriFilterSeparable_8u16s_C1R_L)
SEPTEST_API(T8u16s, 3, kbriFilterSeparable_8u16s_C3R, kbriFilterSeparable_8u16s_C3R_L)
SEPTEST_API(T8u16s, 4, kbriFilterSeparable_8u16s_C4R, kbriFilterSeparable_8u16s_C4R_L)
SEPTEST_API(T8u, 1, kbriFilterSeparable_8u_C1R, kbriFilterSeparable_8u_C1R_L)
SEPTEST_API(T8u, 3, kbriFilterSeparable_8u_C3R, kbriFilterSeparable_8u_C3R_L)
SEPTEST_API(T8u, 4, kbriFilterSeparable_8u_C4R, kbriFilterSeparable_8u_C4R_L)
#undef SEPTEST_API

constexpr int kSrcType[] = {PixelType16s, PixelType16u, PixelType32f, PixelType8u, PixelType8u};
// The table is indexed by the enumerator's integer value, so its entries must stay in the same
// order as Type's enumerators.
inline int srcTypeOf(Type t) { return kSrcType[int(t)]; }
// Only 16u and 32f take float taps. The spec-size query, the buffer-size query and the Init choice
// in makeSpec must all agree with Filter<t>::Tap, or the spec is built for the wrong tap kind.
inline bool intTapsOf(Type t) { return t != Type::T16u && t != Type::T32f; }

// A spec in a caller's block at a byte offset.
struct SpecBlock {
    std::vector<uint8_t> bytes;
    int offset = 0;
    // The spec starts offset bytes into the block, so a nonzero offset hands the library a spec
    // that is not at the start of an allocation.
    SeparableFilterSpec* spec() { return reinterpret_cast<SeparableFilterSpec*>(bytes.data() + offset); }
    const uint8_t* at(std::size_t i) const { return bytes.data() + offset + i; }
};

template <class Tap>
SpecBlock makeSpec(Type t, const std::vector<Tap>& row, const std::vector<Tap>& col, int divisor, int ch,
                   int offset) {
    SpecBlock b;
    b.offset = offset;
    const ImageSize k{int(row.size()), int(col.size())};
    int size = 0;
    EXPECT_EQ(kbriFilterSeparableGetSpecSize(k, intTapsOf(t) ? PixelType16s : PixelType32f, ch, &size), StatusOk);
    // Every byte is first filled with 0x5A, and 16 spare bytes follow the reported size, so the
    // block also covers the offset plus a tail past the spec.
    b.bytes.assign(std::size_t(size + offset + 16), 0x5A);
    StatusCode s;
    if constexpr (std::is_same_v<Tap, float>)
        s = kbriFilterSeparableInit_32f(row.data(), col.data(), k, srcTypeOf(t), ch, b.spec());
    else
        s = kbriFilterSeparableInit_16s(row.data(), col.data(), k, divisor, 0, srcTypeOf(t), ch, b.spec());
    EXPECT_EQ(s, StatusOk);
    return b;
}

// The source canvas: ROI plus a margin of M pixels on every side; the pixels
// that the border word lets the filter read hold data, the others poison.
template <class T>
struct Canvas {
    int64_t W, H, ch, M;
    std::ptrdiff_t step;  // bytes
    std::vector<uint8_t> store;
    std::ptrdiff_t origin;  // byte offset of the ROI's first pixel

    // Step is the full padded row in bytes. For example, W=5, M=3, ch=3, float and padBytes=8 give
    // (5+6)*3*4+8 = 140. The extra 64+alignOffset bytes leave room to move the canvas onto a
    // 64-byte boundary and then alignOffset further.
    Canvas(int64_t w, int64_t h, int c, int64_t margin, int padBytes, int alignOffset)
        : W(w), H(h), ch(c), M(margin) {
        step = std::ptrdiff_t((W + 2 * M) * ch * int64_t(sizeof(T)) + padBytes);
        store.assign(std::size_t(step * (H + 2 * M) + 64 + alignOffset), 0);
        const auto addr = reinterpret_cast<uintptr_t>(store.data());
        // The top-left margin pixel (-M,-M) sits alignOffset bytes past the first 64-byte boundary
        // in store. The ROI then begins M rows and M pixels after it.
        origin = std::ptrdiff_t((64 - addr % 64) % 64) + alignOffset + std::ptrdiff_t(M * step) +
                 std::ptrdiff_t(M * ch * int64_t(sizeof(T)));
    }
    T* roi() { return reinterpret_cast<T*>(store.data() + origin); }
    // x and y may be negative, down to -M, to reach the margin. The result is only inside store
    // for -M <= x < W+M and -M <= y < H+M.
    T* ptr(int64_t x, int64_t y, int c) {
        return reinterpret_cast<T*>(store.data() + origin + y * step) + x * ch + c;
    }
    T get(int64_t x, int64_t y, int c) const {
        T v;
        // const_cast only reuses ptr for address arithmetic; nothing is written.
        std::memcpy(&v, const_cast<Canvas*>(this)->ptr(x, y, c), sizeof v);
        return v;
    }
    void set(int64_t x, int64_t y, int c, T v) { std::memcpy(ptr(x, y, c), &v, sizeof v); }
};

// Forbidden pixels get an extreme value: NaN for float, the minimum for signed types and the
// maximum for unsigned types. A read of such a pixel is then likely to change the output and show
// up as a mismatch.
template <class T>
T poisonOf() {
    if constexpr (std::is_same_v<T, float>) return std::numeric_limits<float>::quiet_NaN();
    else if constexpr (std::is_signed_v<T>) return std::numeric_limits<T>::min();
    else return std::numeric_limits<T>::max();
}

template <class T>
T randomPixel(kbrtest::Rng& rng) {
    if constexpr (std::is_same_v<T, float>) return float(rng.uniformReal(-100.0, 100.0));
    else return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

template <class Tap>
Tap randomTap(kbrtest::Rng& rng, bool big) {
    // Big taps span the whole int16 range, or ±300 for float. Small taps stay within ±40, or ±2
    // for float.
    if constexpr (std::is_same_v<Tap, float>) return float(rng.uniformReal(big ? -300.0 : -2.0, big ? 300.0 : 2.0));
    else return Tap(big ? rng.uniformInt(-32768, 32767) : rng.uniformInt(-40, 40));
}

struct FilterCase {
    int ch = 1;
    int W = 1, H = 1, kw = 1, kh = 1;
    int word = 1;
    int divisor = 1;
    int specOffset = 0, bufOffset = 0, dstOffset = 0;
    bool bigTaps = false;
    bool use32 = false;
    uint64_t seed = 1;
    std::string str() const {
        std::ostringstream o;
        o << "ch " << ch << " W " << W << " H " << H << " kw " << kw << " kh " << kh << " word 0x" << std::hex << word
          << std::dec << " div " << divisor << " spec+" << specOffset << " buf+" << bufOffset << (bigTaps ? " big" : "")
          << (use32 ? " 32-bit" : " _L");
        return o.str();
    }
};

// Runs one case; an empty string on success, else what differed.
template <Type t, int CH>
std::string runFilterCase(const FilterCase& fc) {
    using F = Filter<t>;
    using Src = typename F::Src;
    using Dst = typename F::Dst;
    using Tap = typename F::Tap;
    kbrtest::Rng rng(fc.seed);
    std::vector<Tap> row(std::size_t(fc.kw)), col(std::size_t(fc.kh));
    for (auto& v : row) v = randomTap<Tap>(rng, fc.bigTaps);
    for (auto& v : col) v = randomTap<Tap>(rng, fc.bigTaps);
    SpecBlock spec = makeSpec(t, row, col, fc.divisor, CH, fc.specOffset);
    // The anchor is (k-1)/2. For kw=4, aw=1, so the filter reads 1 column to the left and
    // kw-1-aw=2 columns to the right.
    const int aw = (fc.kw - 1) / 2, ah = (fc.kh - 1) / 2;
    // The margin is at least k+2 on every side, while the filter reaches at most k-1. This leaves
    // a ring of poison at least 3 pixels wide around whatever the border bits allow.
    const int64_t M = std::max(fc.kw, fc.kh) + 2;
    // Row padding is 1 to 4 elements and alignOffset is 0 to 3 elements. Both stay multiples of
    // sizeof(Src), so every pixel remains element-aligned.
    const int pad = int(sizeof(Src)) * (1 + int(rng.uniformInt(0, 3)));
    Canvas<Src> src(fc.W, fc.H, CH, M, pad, int(sizeof(Src)) * int(rng.uniformInt(0, 3)));
    // The code reads the bits as 0x40 left, 0x80 right, 0x10 top and 0x20 bottom.
    const bool L = fc.word & 0x40, R = fc.word & 0x80, T = fc.word & 0x10, B = fc.word & 0x20;
    for (int64_t y = -M; y < fc.H + M; ++y)
        for (int64_t x = -M; x < fc.W + M; ++x) {
            // A pixel gets data only if both its column and its row are readable. A corner outside
            // the ROI therefore needs both adjacent border bits, otherwise it holds poison.
            const bool xin = (x >= 0 && x < fc.W) || (L && x < 0 && x >= -aw) || (R && x >= fc.W && x < fc.W + fc.kw - 1 - aw);
            const bool yin = (y >= 0 && y < fc.H) || (T && y < 0 && y >= -ah) || (B && y >= fc.H && y < fc.H + fc.kh - 1 - ah);
            for (int c = 0; c < CH; ++c) src.set(x, y, c, xin && yin ? randomPixel<Src>(rng) : poisonOf<Src>());
        }
    // Each channel gets one random value, which is passed to the filter call and to the reference.
    std::vector<Src> value(CH);
    for (auto& v : value) v = randomPixel<Src>(rng);

    int64_t bufSize = 0;
    const StatusCode bs = kbriFilterSeparableGetBufferSize_L(ImageSizeL{fc.W, fc.H}, ImageSize{fc.kw, fc.kh},
                                                             srcTypeOf(t), intTapsOf(t) ? PixelType16s : PixelType32f,
                                                             CH, &bufSize);
    if (bs != StatusOk) return "buffer size failed";
    // 32 bytes of 0xC3 follow the reported size. Only that tail is checked afterwards; the bytes
    // before bufOffset are not inspected.
    std::vector<uint8_t> buffer(std::size_t(fc.bufOffset + bufSize + 32), 0xC3);
    kbrtest::TestImage<Dst> dst(fc.W, fc.H, CH, 0, int(sizeof(Dst)) * 3, fc.dstOffset);

    const SeparableFilterSpec* sp = spec.spec();
    uint8_t* buf = buffer.data() + fc.bufOffset;
    StatusCode s;
    // The one-channel entry points take the value as a scalar, while the three- and four-channel
    // ones take a pointer to CH values.
    auto val = [&] {
        if constexpr (CH == 1) return value[0];
        else return static_cast<const Src*>(value.data());
    };
    if (fc.use32)
        s = Api<t, CH>::call(src.roi(), int(src.step), dst.roi(), dst.stepInt(), ImageSize{fc.W, fc.H}, fc.word, val(),
                             sp, buf);
    else
        s = Api<t, CH>::callL(src.roi(), src.step, dst.roi(), dst.step(), ImageSizeL{fc.W, fc.H}, fc.word, val(), sp,
                              buf);
    if (s != StatusOk) return "status " + std::to_string(s);
    if (!dst.guardsIntact()) return "destination guard written";
    // Scanning starts right after the reported size, so any write past it is caught, even a single
    // byte.
    for (std::size_t i = std::size_t(fc.bufOffset + bufSize); i < buffer.size(); ++i)
        if (buffer[i] != 0xC3) return "wrote beyond the work buffer";

    F ref;
    ref.ch = CH;
    ref.W = fc.W;
    ref.H = fc.H;
    ref.kw = fc.kw;
    ref.kh = fc.kh;
    // Tap values from the caller's arrays; the row order from the address
    // the spec holds the taps at: the first 16-byte boundary from byte 64.
    ref.rowTaps = row.data();
    ref.colTaps = col.data();
    // For example, if spec.at(64) lies 5 bytes past a 16-byte boundary, (16-5)%16 = 11 and the
    // address used is spec.at(75). If it is already aligned, the address is spec.at(64).
    ref.orderAddress = spec.at(64 + int((16 - reinterpret_cast<std::uintptr_t>(spec.at(64)) % 16) % 16));
    ref.divisor = fc.divisor;
    ref.word = fc.word;
    ref.value = value;
    // The reference reads through the same canvas, so it sees the same poison outside the readable
    // margin.
    const Reader<Src> img = [&](int64_t x, int64_t y, int c) { return src.get(x, y, c); };
    const auto want = ref.run(img);
    for (int64_t y = 0; y < fc.H; ++y)
        for (int64_t e = 0; e < fc.W * CH; ++e) {
            Dst g;
            // Rows are read through dst.row and byte offsets, which skips any padding between
            // rows.
            std::memcpy(&g, reinterpret_cast<const uint8_t*>(dst.row(int(y))) + e * int64_t(sizeof(Dst)), sizeof g);
            const Dst w = want[std::size_t(y)][std::size_t(e)];
            // Results are compared byte for byte rather than with ==. A NaN therefore matches only
            // an identical NaN, and -0.0 differs from +0.0.
            if (std::memcmp(&g, &w, sizeof g) != 0) {
                std::ostringstream o;
                // Element e lies at column e/CH and channel e%CH. With CH=3, e=7 means pixel 2,
                // channel 1.
                o << "(" << e / CH << "," << y << ") ch " << e % CH << ": got " << double(g) << " want " << double(w);
                return o.str();
            }
        }
    // An empty string tells the caller every element matched and no guard was touched.
    return "";
}

}  // namespace septest
