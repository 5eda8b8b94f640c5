// The separable filter's spec and work buffer at every offset from a 64-byte
// boundary, and specs moved after their Init.
//
// The spec holds the addresses of its own taps: moved or copied (the original
// freed or kept), it is refused with StatusBadSpec and nothing is written.
// The work buffer is laid out afresh from its first byte at every call. The
// row passes of long kernels (eight taps and more) of the one-channel 32f
// and 16u filters and of the three-channel 8-bit filters add their products
// in an order set by the taps' address modulo 16, that is by the spec's
// offset: with sums that every order rounds alike the results are the same
// at every offset, and with any sums they repeat every 16 bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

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

// Spec and buffer at every offset: the same bytes wherever no order follows
// the taps' address; long kernels with exact sums too; long kernels with any
// sums the same bytes as at the offset 16, 32 or 48 bytes back.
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
    {
        FormSetup<t, CH> s(12, 3, true, 21 + CH);
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            return s.run(s.buildSpec(offset), companionOffset(offset), word, false);
        });
    }
    FormSetup<t, CH> s(12, 3, false, 31 + CH);
    std::vector<Outcome> first;
    for (int offset = 0; offset < kbrtest::kBlockOffsets; ++offset) {
        const Outcome o = s.run(s.buildSpec(offset), companionOffset(offset), word, false);
        ASSERT_EQ(o.status, StatusOk);
        if (offset < 16) first.push_back(o);
        else EXPECT_TRUE(o == first[std::size_t(offset % 16)]) << "spec offset " << offset;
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

// The address of the taps decides the order: two offsets 4 bytes apart give
// other bytes for these data (so the sweep above tells the orders apart).
TEST(SeparableCallerBlocks, LongFloatRowsFollowTheSpecOffset) {
    FormSetup<Type::T32f, 1> s(12, 3, false, 5);
    EXPECT_FALSE(s.run(s.buildSpec(0), 0, BorderReflect, false) == s.run(s.buildSpec(4), 0, BorderReflect, false));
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
