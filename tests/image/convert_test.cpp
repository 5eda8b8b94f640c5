// Conversion row kernels and the region conversions to float.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/rows.h"
#include "image/arith.h"
#include "support/cache_double.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// Rounds x (already clamped, so finite) to an integer in the MXCSR rounding
// mode `field`; exact in double for every float.
double roundIn(uint32_t field, double x) {
    // Tests the element conversion row kernels, and the 8u and 16u to float region conversions,
    // against values computed here. reference() gives each element's expected value: saturation
    // when narrowing integers, plain conversion to float, and for float sources clamping (NaN to
    // the maximum) followed by rounding in an MXCSR rounding mode through roundIn(). checkRow
    // compares one kernel with the reference over many lengths and offsets, reached through the
    // widening or narrowing wrapper depending on whether the kernel takes a stream flag, and
    // pinned() checks hand-worked values. The region tests cover padded and contiguous layouts,
    // the order of argument checks, and when the cache size is queried, read from the cache
    // double's counter.
    switch (field) {
        // field is the MXCSR rounding-control bits: 0x2000 rounds down, 0x4000 up, 0x6000 toward
        // zero, and anything else is taken as round to nearest even.
        case 0x2000:
            return std::floor(x);
        case 0x4000:
            return std::ceil(x);
        case 0x6000:
            return std::trunc(x);
        // Round half to even: 2.5 gives f = 2, diff 0.5, and 2 is even, so 2; 3.5 gives 4; -0.5
        // gives f = -1, which is odd, so 0.
        default: {
            const double f = std::floor(x), diff = x - f;
            if (diff != 0.5) return diff < 0.5 ? f : f + 1;
            // fmod keeps the sign, so an odd negative f gives -1; testing against 0 covers both
            // signs.
            return std::fmod(f, 2.0) == 0 ? f : f + 1;
        }
    }
}

// The conversion rule of every member, written from its definition.
template <class S, class D>
D reference(S v, uint32_t field) {
    // Float source: clamp to D's range with NaN taken as the maximum, then round. For uint8_t, 300
    // becomes 255, -7 becomes 0 and NaN becomes 255.
    if constexpr (std::is_floating_point_v<S>) {
        const double lo = std::numeric_limits<D>::min(), hi = std::numeric_limits<D>::max();
        const double clamped = std::isnan(v) ? hi : std::fmax(std::fmin(double(v), hi), lo);
        return D(roundIn(field, clamped));
    } else if constexpr (std::is_floating_point_v<D>) {
        // Integer to float: every source value the tests use converts exactly.
        return D(v);
    } else {
        // Integer to integer saturates through int64_t; for example, int32_t 200 to int8_t gives
        // 127.
        const int64_t lo = std::numeric_limits<D>::min(), hi = std::numeric_limits<D>::max();
        return D(std::clamp(int64_t(v), lo, hi));
    }
}

template <class S>
S randomSource(Rng& rng) {
    if constexpr (std::is_floating_point_v<S>) {
        // One draw in six takes any float bit pattern and one takes a tie; the rest are plain
        // values from -300 to 70000, which cross the ranges of the 8-bit and 16-bit results.
        switch (rng.uniformInt(0, 5)) {
            case 0:
                return rng.anyFloat();  // NaNs, infinities, huge values
            case 1:
                // Whole numbers up to 70000 plus 0.5 are exact in float, so each is a true tie
                // that rounding must settle.
                return float(rng.uniformInt(-70000, 70000)) + 0.5f;  // ties
            default:
                return float(rng.uniformReal(-300.0, 70000.0));
        }
    } else {
        // Integer sources are drawn over the whole range of S.
        return S(rng.uniformInt(std::numeric_limits<S>::min(), std::numeric_limits<S>::max()));
    }
}

// A one-channel member against the reference for n = 1..70 at every element
// offset of source and destination within 16 bytes; with stream flags 0 and 1
// when the member takes one; also under the given rounding mode.
template <class S, class D, class Call>
void checkRow(Call call, bool firstThree, uint32_t field) {
    // The seed depends on the types, so each pair gets its own fixed sequence.
    Rng rng(sizeof(S) * 31 + sizeof(D) + (firstThree ? 7 : 0));
    // Up to 15 bytes of offset plus 72 elements fit in 16 + 80 elements' worth of bytes.
    alignas(16) uint8_t srcBuf[16 + 80 * sizeof(S)];
    // The extra 16 bytes keep the overrun check after the last element inside the buffer.
    alignas(16) uint8_t dstBuf[16 + 80 * sizeof(D) + 16];
    // Four-channel members run only on whole pixels, n = 4, 8, ... 72; the others run every n from
    // 1 to 72.
    for (uint32_t n = firstThree ? 4 : 1; n <= 72; n += firstThree ? 4 : 1) {
        // Every element-aligned start within 16 bytes; the source is refilled for each start.
        for (size_t so = 0; so < 16; so += sizeof(S)) {
            S* s = reinterpret_cast<S*>(srcBuf + so);
            for (uint32_t i = 0; i < n; ++i) s[i] = randomSource<S>(rng);
            for (size_t dOff = 0; dOff < 16; dOff += sizeof(D)) {
                // The narrowing wrappers drop the flag, so for them the two passes repeat the same
                // call.
                for (uint32_t stream = 0; stream < 2; ++stream) {
                    std::memset(dstBuf, 0x5A, sizeof(dstBuf));
                    D* d = reinterpret_cast<D*>(dstBuf + dOff);
                    D untouched;
                    // untouched is a D whose bytes are all 0x5A, the value element 3 of each pixel
                    // must keep.
                    std::memcpy(&untouched, dstBuf, sizeof(D));
                    call(s, d, n, stream);
                    for (uint32_t i = 0; i < n; ++i) {
                        // In four-channel rows, every element with i % 4 == 3 must keep its old
                        // bytes.
                        const D expected = firstThree && i % 4 == 3 ? untouched : reference<S, D>(s[i], field);
                        // memcmp compares bits, so float results must match exactly, sign of zero
                        // included.
                        ASSERT_EQ(std::memcmp(&d[i], &expected, sizeof(D)), 0)
                            << "n " << n << " i " << i << " src off " << so << " dst off " << dOff << " value "
                            << double(s[i]) << " got " << double(d[i]) << " expected " << double(expected);
                    }
                    // The first byte after the n elements must still be 0x5A.
                    ASSERT_EQ(dstBuf[dOff + n * sizeof(D)], 0x5A);
                }
            }
        }
    }
}

template <class S, class D>
void widening(void (*fn)(const S*, D*, uint32_t, uint32_t)) {
    // Mode 0 (nearest) is passed, but the reference ignores it for integer sources.
    checkRow<S, D>([fn](const S* s, D* d, uint32_t n, uint32_t st) { fn(s, d, n, st); }, false, 0);
}
template <class S, class D>
void narrowing(void (*fn)(const S*, D*, uint32_t), bool firstThree = false) {
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
        // The reference rounds in m.field, the mode forEachRoundingMode is running.
        checkRow<S, D>([fn](const S* s, D* d, uint32_t n, uint32_t) { fn(s, d, n); }, firstThree, m.field);
    });
}

TEST(ConvertRows, WideningMembers) {
    widening(kbr::convertRow_8u32f_C1);
    widening(kbr::convertRow_8s32f_C1);
    widening(kbr::convertRow_16u32f_C1);
    widening(kbr::convertRow_16s32f_C1);
    widening(kbr::convertRow_8u32s_C1);
    widening(kbr::convertRow_8s32s_C1);
    widening(kbr::convertRow_8u16u_C1);
}

// Every rounding mode: the kernels round in the mode in force.
TEST(ConvertRows, NarrowingMembersInEveryRoundingMode) {
    narrowing(kbr::convertRow_32f8u_C1);
    narrowing(kbr::convertRow_32f8s_C1);
    narrowing(kbr::convertRow_32f16u_C1);
    narrowing(kbr::convertRow_32f16s_C1);
    narrowing(kbr::convertRow_32s8u_C1);
    narrowing(kbr::convertRow_32s8s_C1);
    narrowing(kbr::convertRow_16s8u_C1);
}

TEST(ConvertRows, FourChannelMembersKeepElementThree) {
    // These widening four-channel members take no stream flag, so they go through narrowing; with
    // integer sources the mode does not change their reference.
    narrowing(kbr::convertFirst3Row_8u32f_C4, true);
    narrowing(kbr::convertFirst3Row_8s32f_C4, true);
    narrowing(kbr::convertFirst3Row_16u32f_C4, true);
    narrowing(kbr::convertFirst3Row_16s32f_C4, true);
    narrowing(kbr::convertFirst3Row_8u32s_C4, true);
    narrowing(kbr::convertFirst3Row_8s32s_C4, true);
    narrowing(kbr::convertFirst3Row_32f8u_C4, true);
    narrowing(kbr::convertFirst3Row_32f8s_C4, true);
    narrowing(kbr::convertFirst3Row_32f16u_C4, true);
    narrowing(kbr::convertFirst3Row_32f16s_C4, true);
    narrowing(kbr::convertFirst3Row_32s8u_C4, true);
    narrowing(kbr::convertFirst3Row_32s8s_C4, true);
}

// Worked values, each at the front of a row long enough for the vector body
// and alone, so both paths give them.
template <class S, class D>
void pinned(void (*fn)(const S*, D*, uint32_t), std::initializer_list<std::pair<S, D>> cases) {
    for (auto [in, out] : cases) {
        std::vector<S> s(40, in);
        std::vector<D> d(40);
        fn(s.data(), d.data(), 40);
        EXPECT_EQ(d[0], out) << double(in);
        EXPECT_EQ(d[39], out) << double(in);
        fn(s.data(), d.data(), 1);
        EXPECT_EQ(d[0], out) << double(in);
    }
}

TEST(ConvertRows, WorkedValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 2.5 and 3.5 tie to the even 2 and 4, -0.5 goes to 0, 254.5 to 254, 255.7 clamps to 255
    // before rounding, and NaN becomes the maximum 255.
    pinned<float, uint8_t>(kbr::convertRow_32f8u_C1, {{2.5f, 2},
                                                      {3.5f, 4},
                                                      {-0.5f, 0},
                                                      {254.5f, 254},
                                                      {255.7f, 255},
                                                      {300.0f, 255},
                                                      {-7.0f, 0},
                                                      {nan, 255},
                                                      {-inf, 0}});
    // 32767.5 is clamped to 32767 before rounding, so it never reaches 32768; -32768.6 clamps to
    // -32768.
    pinned<float, int16_t>(kbr::convertRow_32f16s_C1, {{32767.5f, 32767}, {-32768.6f, -32768}, {nan, 32767}});
    pinned<float, int8_t>(kbr::convertRow_32f8s_C1, {{nan, 127}, {-1000.0f, -128}});
    // In 16u, 32767.5 fits and ties to the even 32768.
    pinned<float, uint16_t>(kbr::convertRow_32f16u_C1,
                            {{65535.0f, 65535}, {32767.5f, 32768}, {40000.0f, 40000}, {-1.0f, 0}});
    pinned<int32_t, int8_t>(kbr::convertRow_32s8s_C1, {{200, 127}, {-200, -128}, {100000, 127}});
    pinned<int32_t, uint8_t>(kbr::convertRow_32s8u_C1, {{-1, 0}, {256, 255}});
    pinned<int16_t, uint8_t>(kbr::convertRow_16s8u_C1, {{-5, 0}, {300, 255}, {200, 200}});
    {
        // 0x1F80 masks all MXCSR exceptions, and 0x4000 selects round up, so 2.1 gives 3 and
        // 254.01 gives 255; the mode lasts until the closing brace.
        const kbrtest::ScopedMxcsr up(0x1F80 | 0x4000);
        pinned<float, uint8_t>(kbr::convertRow_32f8u_C1, {{2.1f, 3}, {254.01f, 255}});
    }
}

// ------------------------------------------------------------ regions ----

template <class S>
void checkRegion(StatusCode (*fn)(const S*, int32_t, float*, int32_t, ImageSize), int width, int height, int channels,
                 int srcPad, int dstPad) {
    Rng rng(uint64_t(width) * 7 + height);
    // Both images have the same width, height and channels, with separate padding, so the steps
    // differ.
    TestImage<S> src(width, height, channels, 0, srcPad, sizeof(S) == 1 ? 1 : 0);
    TestImage<float> dst(width, height, channels, 0, dstPad, 4);
    src.fillRandom(rng);
    ASSERT_EQ(fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {width, height}), StatusOk);
    // Exact equality holds because every 8u and 16u value is exact in float.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) ASSERT_EQ(dst.at(x, y, c), float(src.at(x, y, c)));
    ASSERT_TRUE(dst.guardsIntact());
}

TEST(ConvertRegion, PaddedAndJoinedRows) {
    // A single column, a single row, an odd width and a wide row.
    for (auto [w, h] : {std::pair{1, 9}, {5, 1}, {37, 6}, {300, 3}}) {
        checkRegion<uint8_t>(kbr::convert_8u32f_C1R, w, h, 1, 7, 12);
        checkRegion<uint8_t>(kbr::convert_8u32f_C1R, w, h, 1, 0, 0);  // rows joined into one run
        checkRegion<uint8_t>(kbr::convert_8u32f_C3R, w, h, 3, 3, 4);
        checkRegion<uint8_t>(kbr::convert_8u32f_C3R, w, h, 3, 0, 0);
        checkRegion<uint16_t>(kbr::convert_16u32f_C1R, w, h, 1, 2, 8);
        checkRegion<uint16_t>(kbr::convert_16u32f_C1R, w, h, 1, 0, 0);
    }
    const uint8_t v8[4] = {0, 1, 128, 255};
    float f[4];
    // Worked values: 0, 1, 128 and 255 come out unchanged as floats; the destination step of 16
    // bytes is exactly one row.
    ASSERT_EQ(kbr::convert_8u32f_C1R(v8, 4, f, 16, {4, 1}), StatusOk);
    EXPECT_TRUE(f[0] == 0.0f && f[1] == 1.0f && f[2] == 128.0f && f[3] == 255.0f);
    const uint16_t v16 = 65535;
    ASSERT_EQ(kbr::convert_16u32f_C1R(&v16, 2, f, 4, {1, 1}), StatusOk);
    EXPECT_EQ(f[0], 65535.0f);
}

TEST(ConvertRegion, CheckOrder) {
    uint8_t s = 0;
    float d = 0;
    // The three-channel form reports the zero width before the null source, while the one-channel
    // form on the next line reports the null source first.
    EXPECT_EQ(kbr::convert_8u32f_C3R(nullptr, 1, &d, 4, {0, 1}), StatusBadSize);
    EXPECT_EQ(kbr::convert_8u32f_C1R(nullptr, 1, &d, 4, {0, 1}), StatusNullPointer);
    EXPECT_EQ(kbr::convert_8u32f_C1R(&s, 1, nullptr, 4, {1, 1}), StatusNullPointer);
    // Zero step and zero width together give StatusBadSize, so the one-channel form checks sizes
    // before steps.
    EXPECT_EQ(kbr::convert_8u32f_C1R(&s, 0, &d, 4, {0, 1}), StatusBadSize);
    EXPECT_EQ(kbr::convert_8u32f_C1R(&s, 1, &d, 4, {1, 0}), StatusBadSize);
    EXPECT_EQ(kbr::convert_8u32f_C1R(&s, 0, &d, 4, {1, 1}), StatusBadStep);
    EXPECT_EQ(kbr::convert_8u32f_C1R(&s, 1, &d, -4, {1, 1}), StatusBadStep);
    const uint16_t s16 = 0;
    EXPECT_EQ(kbr::convert_16u32f_C1R(&s16, 2, &d, 0, {1, 1}), StatusBadStep);
    // A step smaller than the row is accepted: rows then share elements.
    const uint8_t row[4] = {1, 2, 3, 4};
    float out[6];
    // With a source step of 1, row 0 reads 1 2 3 and row 1 reads 2 3 4; a 12-byte destination step
    // puts them at out[0..2] and out[3..5].
    ASSERT_EQ(kbr::convert_8u32f_C1R(row, 1, out, 12, {3, 2}), StatusOk);
    EXPECT_TRUE(out[3] == 2.0f && out[5] == 4.0f);
    // Three times a width that does not fit 32 bits is refused, not cut.
    EXPECT_EQ(kbr::convert_8u32f_C3R(&s, 1, &d, 4, {0x2AAAAAAB, 1}), StatusBadSize);
}

// The region asks for the cache size only above 512 KiB of bytes read and
// written, once per call; streaming changes no value.
TEST(ConvertRegion, StreamingDecision) {
    struct Case {
        int width;
        bool asks;
    };
    // 8u to 32f moves 5 bytes per pixel: 104857 x 5 = 524285 is within 512 KiB (524288), while
    // 104858 x 5 = 524290 is above it.
    for (const Case& c : {Case{104857, false}, Case{104858, true}}) {
        std::vector<uint8_t> s(size_t(c.width), 3);
        std::vector<float> d(size_t(c.width));
        kbrtest::resetCacheDouble();
        ASSERT_EQ(kbr::convert_8u32f_C1R(s.data(), c.width, d.data(), 4 * c.width, {c.width, 1}), StatusOk);
        EXPECT_EQ(kbrtest::cacheQueryCount(), c.asks ? 1 : 0) << c.width;
    }
    // 16u to 32f moves 6 bytes: 87381 x 6 = 524286 stays within, while 87382 x 6 = 524292 passes
    // 512 KiB.
    for (const Case& c : {Case{87381, false}, Case{87382, true}}) {
        std::vector<uint16_t> s(size_t(c.width), 3);
        std::vector<float> d(size_t(c.width));
        kbrtest::resetCacheDouble();
        ASSERT_EQ(kbr::convert_16u32f_C1R(s.data(), 2 * c.width, d.data(), 4 * c.width, {c.width, 1}), StatusOk);
        EXPECT_EQ(kbrtest::cacheQueryCount(), c.asks ? 1 : 0) << c.width;
    }
    // Around a 1 MiB cache, with ordinary stores, streaming and a failing
    // query: the same floats, and one query for a many-row region.
    Rng rng(9);
    // 209715 x 5 = 1048575 is just below 1 MiB and 209716 x 5 = 1048580 just above, around the
    // cache size set below.
    for (int pixels : {209715, 209716}) {
        const int w = 1, h = pixels;  // many one-pixel rows, still one query
        std::vector<uint8_t> s(static_cast<size_t>(pixels));
        for (auto& v : s) v = uint8_t(rng.next32());
        const size_t count = static_cast<size_t>(pixels);
        std::vector<float> a(count), b(count), c(count);
        kbrtest::resetCacheDouble();
        {
            const kbrtest::ScopedCacheSize cache(1 << 20);
            // One-pixel rows with an 8-byte destination step fill every other float; h / 2 is
            // 104857 or 104858 rows, on the two sides of the 512 KiB bound.
            ASSERT_EQ(kbr::convert_8u32f_C1R(s.data(), 1, a.data(), 8, {w, h / 2}), StatusOk);
            ASSERT_EQ(kbr::convert_8u32f_C1R(s.data(), pixels, b.data(), 4 * pixels, {pixels, 1}), StatusOk);
            // The single-row call is always above 512 KiB and asks once; the many-row call adds
            // one query only when (pixels / 2) x 5 > 0x80000.
            EXPECT_EQ(kbrtest::cacheQueryCount(), 1 + (pixels / 2 * 5 > 0x80000));
        }
        {
            // With the cache query failing, the conversion still succeeds and must give the same
            // floats as b.
            const kbrtest::ScopedCacheQueryFailure fails;
            ASSERT_EQ(kbr::convert_8u32f_C1R(s.data(), pixels, c.data(), 4 * pixels, {pixels, 1}), StatusOk);
        }
        for (int i = 0; i < pixels; ++i) ASSERT_TRUE(b[i] == float(s[i]) && c[i] == b[i]);
        // a holds the converted values at even indices only.
        for (int i = 0; i < pixels / 2; ++i) ASSERT_EQ(a[size_t(i) * 2], float(s[i]));
    }
}

}  // namespace
