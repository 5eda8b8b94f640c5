// The separable filter's spec and work buffer at every offset from a 64-byte
// boundary, and specs moved after their Init.
//
// The spec holds the addresses of its own taps: moved or copied (the original
// freed or kept), it is refused with StatusBadSpec and nothing is written.
// The work buffer is laid out afresh from its first byte at every call. The
// row passes of long kernels (eight taps and more) of the one-channel 32f
// and 16u filters and of the three-channel 8-bit filters add their products
// in an order set by the taps' address modulo 16; Init puts the taps on a
// 16-byte boundary, so that order, and every result, is the same at every
// offset of the spec, with sums that round as well as with exact ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "kbrcv.h"
#include "sep_harness.h"
#include "support/caller_block.h"

namespace {

using kbrtest::CallerBlock;
using kbrtest::companionOffset;
using kbrtest::Rng;
using septest::Type;

constexpr int kW = 37, kH = 9;

struct Outcome {
    StatusCode status;
    std::vector<uint8_t> bytes;
    bool operator==(const Outcome&) const = default;
};

// One form's inputs: taps, source with a margin for the side flags, border
// values. `exact`: small integers everywhere, so that every partial sum of
// the passes is exact and no order of additions rounds differently.
template <Type t, int CH>
struct FormSetup {
    using F = septest::Filter<t>;
    using Src = typename F::Src;
    using Dst = typename F::Dst;
    using Tap = typename F::Tap;
    int kw, kh, divisor;
    std::vector<Tap> row, column;
    kbrtest::TestImage<Src> src;
    kbrtest::TestImage<Dst> dst;
    Src value[CH];

    FormSetup(int kw_, int kh_, bool exact, uint64_t seed)
        : kw(kw_), kh(kh_), divisor(septest::intTapsOf(t) ? 3 : 1), row(std::size_t(kw_)), column(std::size_t(kh_)),
          src(kW, kH, CH, 12, 3 * int(sizeof(Src)), int(sizeof(Src))), dst(kW, kH, CH, 0, 2 * int(sizeof(Dst)), 0) {
        Rng rng(seed);
        for (Tap& v : row) v = exact ? Tap(rng.uniformInt(-6, 6)) : septest::randomTap<Tap>(rng, false);
        for (Tap& v : column) v = exact ? Tap(rng.uniformInt(-6, 6)) : septest::randomTap<Tap>(rng, false);
        // The margin too: the side flags read it.
        if (exact) src.fill([&](int, int, int) { return Src(rng.uniformInt(0, 60)); });
        else src.fill([&](int, int, int) { return septest::randomPixel<Src>(rng); });
        for (Src& v : value) v = Src(rng.uniformInt(0, 50));
    }

    CallerBlock buildSpec(int offset) {
        int size = 0;
        const ImageSize k{kw, kh};
        EXPECT_EQ(kbriFilterSeparableGetSpecSize(k, septest::intTapsOf(t) ? PixelType16s : PixelType32f, CH, &size),
                  StatusOk);
        CallerBlock spec(size, offset);
        StatusCode s;
        if constexpr (std::is_same_v<Tap, float>)
            s = kbriFilterSeparableInit_32f_L(row.data(), column.data(), k, septest::srcTypeOf(t), CH,
                                              spec.as<SeparableFilterSpec>());
        else
            s = kbriFilterSeparableInit_16s(row.data(), column.data(), k, divisor, 0, septest::srcTypeOf(t), CH,
                                            spec.as<SeparableFilterSpec>());
        EXPECT_EQ(s, StatusOk);
        EXPECT_TRUE(spec.guardsIntact());
        return spec;
    }

    Outcome run(const CallerBlock& spec, int bufferOffset, int word, bool use32) {
        int64_t size = 0;
        EXPECT_EQ(kbriFilterSeparableGetBufferSize_L(ImageSizeL{kW, kH}, ImageSize{kw, kh}, septest::srcTypeOf(t),
                                                     septest::intTapsOf(t) ? PixelType16s : PixelType32f, CH, &size),
                  StatusOk);
        CallerBlock buffer(size, bufferOffset);
        for (int y = 0; y < kH; ++y) std::memset(dst.row(y), 0x3C, std::size_t(dst.rowBytes()));
        auto val = [&] {
            if constexpr (CH == 1) return value[0];
            else return static_cast<const Src*>(value);
        };
        const auto* p = spec.as<SeparableFilterSpec>();
        const StatusCode s =
            use32 ? septest::Api<t, CH>::call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{kW, kH},
                                              word, val(), p, buffer.data())
                  : septest::Api<t, CH>::callL(src.roi(), src.step(), dst.roi(), dst.step(), ImageSizeL{kW, kH}, word,
                                               val(), p, buffer.data());
        EXPECT_TRUE(buffer.guardsIntact() && spec.guardsIntact() && dst.guardsIntact());
        return {s, kbrtest::bytesOf(dst)};
    }
};

// Spec and buffer at every offset: the same bytes for short kernels, and for
// long kernels with exact sums and with sums that every other order would
// round differently.
template <Type t, int CH>
void sweep(int word) {
    {
        FormSetup<t, CH> s(5, 4, false, 11 + CH);
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            const Outcome o = s.run(s.buildSpec(offset), companionOffset(offset), word, offset % 2 == 1);
            EXPECT_EQ(o.status, StatusOk);
            return o;
        });
    }
    for (const bool exact : {true, false}) {
        FormSetup<t, CH> s(12, 3, exact, (exact ? 21 : 31) + CH);
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            const Outcome o = s.run(s.buildSpec(offset), companionOffset(offset), word, false);
            EXPECT_EQ(o.status, StatusOk);
            return o;
        });
    }
}

TEST(SeparableCallerBlocks, SpecAndBufferAtEveryOffset) {
    sweep<Type::T16s, 1>(BorderReflect);
    sweep<Type::T16s, 3>(BorderFixedValue | BorderReadTop);
    sweep<Type::T16s, 4>(BorderRepeatEdge);
    sweep<Type::T16u, 1>(BorderReflect | BorderReadLeft);
    sweep<Type::T16u, 3>(BorderRepeatEdge);
    sweep<Type::T16u, 4>(BorderFixedValue);
    sweep<Type::T32f, 1>(BorderFixedValue | BorderReadRight);
    sweep<Type::T32f, 3>(BorderReadAll);
    sweep<Type::T32f, 4>(BorderReflect);
    sweep<Type::T8u16s, 1>(BorderRepeatEdge | BorderReadBottom);
    sweep<Type::T8u16s, 3>(BorderReflect);
    sweep<Type::T8u16s, 4>(BorderFixedValue);
    sweep<Type::T8u, 1>(BorderFixedValue);
    sweep<Type::T8u, 3>(BorderRepeatEdge);
    sweep<Type::T8u, 4>(BorderReflect | BorderReadTop | BorderReadBottom);
}

// The taps' address modulo 16 decides the long rows' order, and these data
// tell two orders apart: the reference with the taps 4 bytes past a 16-byte
// boundary differs from the one with the taps on it, which the library gives
// for a spec 4 bytes past a boundary as for every other (so the sweep above
// would see taps left off their boundary).
TEST(SeparableCallerBlocks, LongFloatRowsTellTheOrdersApart) {
    FormSetup<Type::T32f, 1> s(12, 3, false, 5);
    alignas(16) static const uint8_t anchor[32] = {};
    auto reference = [&](const void* orderAddress) {
        septest::Filter<Type::T32f> ref;
        ref.W = kW;
        ref.H = kH;
        ref.kw = s.kw;
        ref.kh = s.kh;
        ref.rowTaps = s.row.data();
        ref.colTaps = s.column.data();
        ref.orderAddress = orderAddress;
        ref.word = BorderReflect;
        ref.value = {s.value[0]};
        std::vector<uint8_t> bytes;
        for (const auto& row : ref.run([&](int64_t x, int64_t y, int c) { return s.src.at(int(x), int(y), c); })) {
            const auto* b = reinterpret_cast<const uint8_t*>(row.data());
            bytes.insert(bytes.end(), b, b + row.size() * sizeof(float));
        }
        return bytes;
    };
    const Outcome got = s.run(s.buildSpec(4), 0, BorderReflect, false);
    ASSERT_EQ(got.status, StatusOk);
    EXPECT_EQ(got.bytes, reference(anchor));
    EXPECT_NE(got.bytes, reference(anchor + 4));
}

// A built spec moved or copied elsewhere, at the same offset from a 64-byte
// boundary too: refused with StatusBadSpec, the destination untouched.
template <Type t, int CH>
void moved() {
    FormSetup<t, CH> s(5, 3, false, 41 + CH);
    for (const auto& [from, to] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{13, 29}, std::pair{63, 63}}) {
        CallerBlock built = s.buildSpec(from);
        const Outcome inPlace = s.run(built, 7, BorderReflect, false);
        ASSERT_EQ(inPlace.status, StatusOk);
        // A copy beside the original.
        const CallerBlock copy = built.copyTo(to);
        Outcome o = s.run(copy, 7, BorderReflect, to % 2 == 0);
        EXPECT_EQ(o.status, StatusBadSpec) << "copied from " << from << " to " << to;
        for (uint8_t b : o.bytes) ASSERT_EQ(b, 0x3C);
        // Moved: the original freed.
        const CallerBlock moved = kbrtest::moveBlock(built, to);
        o = s.run(moved, 7, BorderReflect, to % 2 == 1);
        EXPECT_EQ(o.status, StatusBadSpec) << "moved from " << from << " to " << to;
        for (uint8_t b : o.bytes) ASSERT_EQ(b, 0x3C);
        // The spec is checked after every other argument.
        EXPECT_EQ(s.run(moved, 7, BorderWrapAround, false).status, StatusBadBorder);
    }
}

TEST(SeparableCallerBlocks, MovedSpecRefused) {
    moved<Type::T16s, 1>();
    moved<Type::T16s, 3>();
    moved<Type::T16s, 4>();
    moved<Type::T16u, 1>();
    moved<Type::T16u, 3>();
    moved<Type::T16u, 4>();
    moved<Type::T32f, 1>();
    moved<Type::T32f, 3>();
    moved<Type::T32f, 4>();
    moved<Type::T8u16s, 1>();
    moved<Type::T8u16s, 3>();
    moved<Type::T8u16s, 4>();
    moved<Type::T8u, 1>();
    moved<Type::T8u, 3>();
    moved<Type::T8u, 4>();
}

}  // namespace
