// Subtraction with a scale factor, dst = src2 - src1, against a direct
// evaluation of the rounding rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/rows.h"
#include "core/saturate.h"
#include "image/arith_kernels.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// d / 2^sf rounded to nearest, ties to even, by the library's stated rule;
// negative scale factors multiply. Then saturated to T.
template <class T>
T scaled(int64_t d, int sf) {
    // The difference is held in 64 bits and narrowed only after clamping, so a 16-bit difference
    // such as 32767 - (-32768) = 65535 survives the shift or multiply intact.
    int64_t r;
    if (sf > 0) {
        // The shift is capped at 40 so that a factor such as 1000 is still a defined shift. Any
        // 16-bit difference is at most 65535 in size and rounds to 0 long before the shift reaches
        // 40.
        const int s = std::min(sf, 40);
        // Adding 2^(s-1) - 1 makes exact halves round down. Adding the quotient's low bit, (d >>
        // s) & 1, lifts a tie only when that quotient is odd, which gives ties to even. For d =
        // 255, s = 1: 127 is odd, so (255 + 0 + 1) >> 1 = 128. For d = 5: 2 is even, so 5 >> 1 =
        // 2. Negative d relies on >> rounding toward minus infinity: d = -1, s = 1 gives (-1 + 0 +
        // 1) >> 1 = 0.
        r = (d + (int64_t(1) << (s - 1)) - 1 + ((d >> s) & 1)) >> s;
    } else {
        // Zero and negative factors multiply by 2^-sf, capped at 2^40, so a 16-bit difference
        // times the factor stays below 2^57. With sf = -8 a difference of 1 becomes 256, which
        // saturates to 255 for 8u.
        r = d * (int64_t(1) << std::min(-sf, 40));
    }
    const int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    // Saturation comes after rounding. For 8u, 3 - 10 = -7 becomes 0.
    return T(std::clamp(r, lo, hi));
}

// This is the signature shared by the scaled region functions: source 1 and its step, source 2 and
// its step, the destination and its step, the region size, then the scale factor.
template <class T>
using Region = StatusCode (*)(const T*, int32_t, const T*, int32_t, T*, int32_t, ImageSize, int32_t);

template <class T>
void checkRegion(Region<T> fn, const TestImage<T>& a, const TestImage<T>& b, const TestImage<T>& d, int sf) {
    // Each destination pixel must equal the reference for src2 - src1. The difference is taken in
    // int64, so negative values reach the rounding without being clamped first.
    for (int y = 0; y < d.height(); ++y)
        for (int x = 0; x < d.width(); ++x)
            ASSERT_EQ(d.at(x, y), scaled<T>(int64_t(b.at(x, y)) - a.at(x, y), sf))
                << "sf " << sf << " at " << x << "," << y << " src1 " << +a.at(x, y) << " src2 " << +b.at(x, y);
    // Along with its pixels, the destination's guards are checked after every call.
    ASSERT_TRUE(d.guardsIntact());
    (void)fn;
}

// Source 1 holds the row index and source 2 the column index, so the 256 x 256 destination sees
// every pair of 8-bit values exactly once. At factors 9 and 10 every difference rounds to 0, since
// (255 + 255) >> 9 = 0. At -8 to -10 every positive difference goes to 255, so both saturated ends
// are covered.
TEST(Sub8u, EveryPairForScaleFactorsMinus10To10) {
    // src1 = row, src2 = column: every 8-bit pair once, on padded rows whose
    // destination starts off a 16-byte boundary.
    TestImage<uint8_t> a(256, 256, 1, 0, 13, 0), b(256, 256, 1, 0, 7, 5), d(256, 256, 1, 0, 9, 3);
    a.fill([](int, int y, int) { return y; });
    b.fill([](int x, int, int) { return x; });
    for (int sf = -10; sf <= 10; ++sf) {
        // The same destination is rewritten for each factor, with the full 256 x 256 size and each
        // buffer's own step.
        ASSERT_EQ(kbr::sub_8u_C1RSfs(a.roi(), a.stepInt(), b.roi(), b.stepInt(), d.roi(), d.stepInt(), {256, 256}, sf),
                  StatusOk);
        checkRegion<uint8_t>(kbr::sub_8u_C1RSfs, a, b, d, sf);
    }
}

TEST(Sub8u, WorkedValues) {
    struct Case {
        // Each case is one pixel, and expected is src2 - src1 rounded and saturated as scaled()
        // does it. For example, 128 at factor 8 is (128 + 127) >> 8 = 0, while 129 gives (129 +
        // 127) >> 8 = 1. 255 at factor 1 is a tie that rounds to the even 128, and 200 at factor
        // -1 is 400, which saturates to 255.
        int src1, src2, sf, expected;
    } cases[] = {{10, 3, 0, 0},   {10, 200, 0, 190}, {0, 3, 1, 2},   {0, 5, 1, 2},      {0, 255, 1, 128},
                 {0, 128, 8, 0},  {0, 129, 8, 1},    {0, 255, 8, 1}, {0, 100, -1, 200}, {0, 200, -1, 255},
                 {0, 1, -8, 255}, {1, 0, -8, 0},     {5, 5, -30, 0}, {0, 1, -30, 255}};
    for (const Case& c : cases) {
        const uint8_t a = uint8_t(c.src1), b = uint8_t(c.src2);
        // The destination starts at 77, a value no case expects, so a call that leaves it
        // unwritten fails.
        uint8_t d = 77;
        // The region is 1 x 1 and every step is one byte.
        ASSERT_EQ(kbr::sub_8u_C1RSfs(&a, 1, &b, 1, &d, 1, {1, 1}, c.sf), StatusOk);
        EXPECT_EQ(d, c.expected) << c.src1 << " " << c.src2 << " sf " << c.sf;
    }
}

// Runs a scaled 16-bit region function on random 3-row images of widths 1, 7, 33 and 61 for each
// factor, then checks every pixel against scaled().
template <class T>
void randomRegions(Region<T> fn, std::initializer_list<int> factors) {
    // A fixed seed makes every run draw the same images and offsets.
    Rng rng(0x5b);
    for (int sf : factors) {
        for (int w : {1, 7, 33, 61}) {
            const int off = int(rng.uniformInt(0, 7)) * 2;
            TestImage<T> a(w, 3, 1, 0, 6, 2), b(w, 3, 1, 0, 10, 4), d(w, 3, 1, 0, 2, off);
            a.fillRandom(rng);
            b.fillRandom(rng);
            // Put the extremes into the first pixels so every row hits them.
            a.at(0, 0) = std::numeric_limits<T>::min();
            // Row 0 gets the largest positive difference and row 1 the largest negative one. For
            // int16 these are 65535 and -65535, which saturate to 32767 and -32768 at factor 0.
            // For uint16, 65535 - 0 and 0 - 65535 give 65535 and 0.
            b.at(0, 0) = std::numeric_limits<T>::max();
            a.at(0, 1) = std::numeric_limits<T>::max();
            b.at(0, 1) = std::numeric_limits<T>::min();
            ASSERT_EQ(fn(a.roi(), a.stepInt(), b.roi(), b.stepInt(), d.roi(), d.stepInt(), {w, 3}, sf), StatusOk);
            checkRegion<T>(fn, a, b, d, sf);
        }
    }
}

TEST(Sub16, RandomRegionsEveryClass) {
    // The factors sit at the class edges. At 16 a difference of 65535 still rounds to 1, and at 17
    // every 16-bit difference rounds to 0. At -15 a difference of 1 becomes 32768, which saturates
    // int16 but fits uint16, and at -16 it saturates both types. -40 and 1000 reach the 40-bit
    // caps in scaled().
    const auto factors = {-40, -16, -15, -14, -7, -1, 0, 1, 2, 5, 15, 16, 17, 31, 1000};
    randomRegions<int16_t>(kbr::sub_16s_C1RSfs, factors);
    randomRegions<uint16_t>(kbr::sub_16u_C1RSfs, factors);
}

TEST(Sub16, WorkedValues) {
    struct Case {
        // The rows trace scaled(). 65535 at factor 1 rounds to 32768 and then saturates to 32767.
        // -65535 gives (-65535) >> 1 = -32768. A difference of -3 is a tie at -1.5 and goes to the
        // even -2, while -1 is a tie at -0.5 and goes to 0.
        int src1, src2, sf, expected;
    } s16[] = {{-32768, 32767, 0, 32767},
               {32767, -32768, 0, -32768},
               {-32768, 32767, 1, 32767},
               {32767, -32768, 1, -32768},
               {1, 0, 1, 0},
               {3, 0, 1, -2},
               {0, -32768, 16, 0},
               {-32768, 32767, 16, 1},
               {32767, -32768, 16, -1},
               {0, 1, -16, 32767},
               {1, 0, -16, -32768},
               {4, 4, -16, 0}};
    for (const Case& c : s16) {
        const int16_t a = int16_t(c.src1), b = int16_t(c.src2);
        int16_t d = 77;
        // The steps are 2 bytes, one element, for a 1 x 1 region.
        ASSERT_EQ(kbr::sub_16s_C1RSfs(&a, 2, &b, 2, &d, 2, {1, 1}, c.sf), StatusOk);
        EXPECT_EQ(d, c.expected) << c.src1 << " " << c.src2 << " sf " << c.sf;
    }
    // 65535 halved lands on a tie and rounds to the even 32768.
    const Case u16[] = {{0, 65535, 1, 32768}, {0, 1, -15, 32768}, {0, 2, -15, 65535}, {5, 6, -16, 65535}};
    // At factor -15 a difference of 1 gives exactly 32768, which fits uint16. A difference of 2
    // gives 65536 and saturates to 65535, as 1 does at factor -16.
    for (const Case& c : u16) {
        const uint16_t a = uint16_t(c.src1), b = uint16_t(c.src2);
        uint16_t d = 77;
        ASSERT_EQ(kbr::sub_16u_C1RSfs(&a, 2, &b, 2, &d, 2, {1, 1}, c.sf), StatusOk);
        EXPECT_EQ(d, c.expected) << c.src1 << " " << c.src2 << " sf " << c.sf;
    }
}

// Row kernels at every length around their vector thresholds, with the
// destination at every byte offset within 16 bytes, out of place and in place
// over either source.
template <class T, class Kernel>
void rowLengths(Kernel kernel, int sf, std::initializer_list<int> lengths) {
    // The seed depends on the factor, so each factor draws its own data.
    Rng rng(0xabcdu + uint64_t(sf));
    for (int n : lengths) {
        // expected is built without the kernel: plain float subtraction for floats, scaled() for
        // integers.
        std::vector<T> a(n), b(n), expected(n);
        for (int i = 0; i < n; ++i) {
            if constexpr (std::is_floating_point_v<T>) {
                a[i] = T(rng.uniformReal(-1e6, 1e6));
                b[i] = T(rng.uniformReal(-1e6, 1e6));
                expected[i] = b[i] - a[i];
            } else {
                // The largest differences of either sign at positions that
                // fall into heads, vector bodies and tails alike.
                constexpr T lo = std::numeric_limits<T>::lowest(), hi = std::numeric_limits<T>::max();
                // Positions 0, 5, 10 and so on get the lowest src1 and the highest src2, and the
                // positions after them get the reverse. For uint8 at factor 0 these give 255 - 0 =
                // 255 and 0 - 255, which saturates to 0.
                a[i] = i % 5 == 0 ? lo : i % 5 == 1 ? hi : T(rng.uniformInt(lo, hi));
                b[i] = i % 5 == 0 ? hi : i % 5 == 1 ? lo : T(rng.uniformInt(lo, hi));
                expected[i] = scaled<T>(int64_t(b[i]) - a[i], sf);
            }
        }
        // The buffer leaves 16 leading bytes for the offset, room for 200 elements, and 16 bytes
        // more. The longest length used is 130.
        alignas(16) uint8_t buffer[16 + 200 * sizeof(T) + 16];
        for (int offset = 0; offset < 16; ++offset) {
            // The whole buffer is reset to 0xA5 for each offset, so the byte after the row can be
            // checked.
            std::memset(buffer, 0xA5, sizeof(buffer));
            T* d = reinterpret_cast<T*>(buffer + offset);
            // Sources at any byte address too: odd destination offsets take
            // their sources one byte off their own alignment.
            alignas(16) uint8_t srcBytes[2][1 + 200 * sizeof(T)];
            const int srcOffset = offset % 2;
            std::memcpy(srcBytes[0] + srcOffset, a.data(), n * sizeof(T));
            std::memcpy(srcBytes[1] + srcOffset, b.data(), n * sizeof(T));
            kernel(reinterpret_cast<const T*>(srcBytes[0] + srcOffset),
                   reinterpret_cast<const T*>(srcBytes[1] + srcOffset), d, n);
            // Compared as bytes, so a float result must match the reference bit for bit.
            ASSERT_EQ(std::memcmp(d, expected.data(), n * sizeof(T)), 0) << "n " << n << " offset " << offset;
            // Only the first byte past the end of the row is checked for an overrun.
            ASSERT_EQ(buffer[offset + n * sizeof(T)], 0xA5);
            // In-place runs happen only at offsets that are multiples of the element size: all 16
            // offsets for 8u, 8 for 16-bit and 4 for float. They work on the vectors, not on the
            // shifted buffer.
            if (offset % sizeof(T) != 0) continue;
            // In place, over each source in turn.
            std::vector<T> x = a;
            // Here the destination aliases source 1.
            kernel(x.data(), b.data(), x.data(), n);
            ASSERT_EQ(x, expected) << "in place over src1, n " << n;
            x = b;
            // x is reloaded from b because the previous call left the expected row in it. The
            // destination now aliases source 2.
            kernel(a.data(), x.data(), x.data(), n);
            ASSERT_EQ(x, expected) << "in place over src2, n " << n;
        }
    }
}

TEST(SubRows, EveryLengthAroundTheBlockThresholds) {
    using U8 = uint8_t;
    using S16 = int16_t;
    using U16 = uint16_t;
    const auto l47 = {1, 2, 15, 16, 17, 31, 32, 46, 47, 48, 63, 80, 111, 130};  // 8u, 32 per block
    const auto l31 = {1, 15, 16, 30, 31, 32, 48, 63};                           // 16 per block
    const auto l23 = {1, 7, 8, 9, 22, 23, 24, 40, 55, 71};                      // 16-bit, 16 per block
    const auto l15 = {1, 7, 8, 14, 15, 16, 24, 31, 40};                         // 8 per block
    // Plain subtraction is checked at factor 0 and the halving kernel at factor 1.
    rowLengths<U8>([](auto a, auto b, auto d, int n) { kbr::subRow_8u(a, b, d, n); }, 0, l47);
    rowLengths<U8>([](auto a, auto b, auto d, int n) { kbr::subRowHalve_8u(a, b, d, n); }, 1, l31);
    // A right shift by sf is checked at factor sf, and a left shift by k at factor -k.
    for (int sf = 2; sf <= 8; ++sf)
        rowLengths<U8>([sf](auto a, auto b, auto d, int n) { kbr::subRowShiftRight_8u(a, b, d, n, sf); }, sf, l31);
    for (int k = 1; k <= 7; ++k)
        rowLengths<U8>([k](auto a, auto b, auto d, int n) { kbr::subRowShiftLeft_8u(a, b, d, n, k); }, -k, l47);
    // At factor -8, any positive 8-bit difference times 256 saturates to 255 and any negative one
    // goes to 0. The expected row therefore depends only on the sign of each difference.
    rowLengths<U8>([](auto a, auto b, auto d, int n) { kbr::subRowSignSaturate_8u(a, b, d, n); }, -8, l47);

    rowLengths<S16>([](auto a, auto b, auto d, int n) { kbr::subRow_16s(a, b, d, n); }, 0, l23);
    rowLengths<S16>([](auto a, auto b, auto d, int n) { kbr::subRowHalve_16s(a, b, d, n); }, 1, l15);
    for (int sf : {2, 3, 9, 16})
        rowLengths<S16>([sf](auto a, auto b, auto d, int n) { kbr::subRowShiftRight_16s(a, b, d, n, sf); }, sf, l15);
    for (int k : {1, 2, 8, 15})
        rowLengths<S16>([k](auto a, auto b, auto d, int n) { kbr::subRowShiftLeft_16s(a, b, d, n, k); }, -k, l23);
    // The same holds at -16 for int16: 1 becomes 65536 and saturates to 32767, -1 goes to -32768,
    // and 0 stays 0.
    rowLengths<S16>([](auto a, auto b, auto d, int n) { kbr::subRowSignSaturate_16s(a, b, d, n); }, -16, l23);

    // The 16u kernel takes the factor as an argument. Factor 0 and factors of -16 or less use the
    // longer length list; the others use the shorter one.
    for (int sf : {-20, -16, -15, -3, -1, 0, 1, 2, 7, 16})
        rowLengths<U16>([sf](auto a, auto b, auto d, int n) { kbr::subRowSfs_16u(a, b, d, n, sf); }, sf,
                        sf == 0 || sf <= -16 ? l23 : l15);

    // Float rows are compared bit for bit with the plain b - a.
    rowLengths<float>([](auto a, auto b, auto d, int n) { kbr::subRow_32f(a, b, d, n); }, 0,
                      {1, 3, 4, 5, 10, 11, 12, 18, 19, 20, 27, 40});  // 8 per block from 11
}

TEST(Sub32f, ChannelsAndInPlace) {
    Rng rng(32);
    using Fn = StatusCode (*)(const float*, int32_t, const float*, int32_t, float*, int32_t, ImageSize);
    // Each region form is paired with its channel count, which the check loop uses to index
    // channels.
    const struct {
        Fn fn;
        int channels;
    } forms[] = {{kbr::sub_32f_C1R, 1}, {kbr::sub_32f_C3R, 3}, {kbr::sub_32f_C4R, 4}};
    for (const auto& f : forms) {
        for (int w : {1, 5, 13}) {
            TestImage<float> a(w, 4, f.channels, 0, 4, 4), b(w, 4, f.channels, 0, 12, 8), d(w, 4, f.channels, 0, 8, 12);
            a.fillRandom(rng);
            b.fillRandom(rng);
            ASSERT_EQ(f.fn(a.roi(), a.stepInt(), b.roi(), b.stepInt(), d.roi(), d.stepInt(), {w, 4}), StatusOk);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < f.channels; ++c) ASSERT_EQ(d.at(x, y, c), b.at(x, y, c) - a.at(x, y, c));
            ASSERT_TRUE(d.guardsIntact());
            // This run uses source 2 as the destination. The values written over b must then match
            // the out-of-place result in d.
            ASSERT_EQ(f.fn(a.roi(), a.stepInt(), b.roi(), b.stepInt(), b.roi(), b.stepInt(), {w, 4}), StatusOk);
            ASSERT_TRUE(b.sameRoi(d));
        }
    }
}

// Each call shows which check wins when more than one argument is bad.
TEST(SubStatus, CheckOrder) {
    uint8_t p8 = 0;
    float pf = 0;
    int16_t p16 = 0;
    // A null source is reported even with a 0 x 0 size.
    EXPECT_EQ(kbr::sub_8u_C1RSfs(nullptr, 1, &p8, 1, &p8, 1, {0, 0}, 0), StatusNullPointer);
    EXPECT_EQ(kbr::sub_8u_C1RSfs(&p8, 1, &p8, 1, nullptr, 1, {1, 1}, 20), StatusNullPointer);
    // With valid pointers, a zero height is a bad size whatever the factor.
    EXPECT_EQ(kbr::sub_8u_C1RSfs(&p8, 1, &p8, 1, &p8, 1, {1, 0}, 20), StatusBadSize);
    EXPECT_EQ(kbr::sub_16s_C1RSfs(&p16, 1, nullptr, 1, &p16, 1, {1, 1}, 0), StatusNullPointer);
    EXPECT_EQ(kbr::sub_16s_C1RSfs(&p16, 0, &p16, -4, &p16, 0, {1, 1}, 0), StatusOk);  // steps are never tested
    // C1R reports the null destination before the zero width.
    EXPECT_EQ(kbr::sub_32f_C1R(&pf, 4, &pf, 4, nullptr, 4, {0, 1}), StatusNullPointer);
    // The multi-channel forms look at the width first.
    EXPECT_EQ(kbr::sub_32f_C3R(&pf, 4, &pf, 4, nullptr, 4, {0, 1}), StatusBadSize);
    // A negative width is also a bad size ahead of the null source. With width 1 the null is
    // reported instead.
    EXPECT_EQ(kbr::sub_32f_C4R(nullptr, 4, &pf, 4, &pf, 4, {-1, 1}), StatusBadSize);
    EXPECT_EQ(kbr::sub_32f_C4R(nullptr, 4, &pf, 4, &pf, 4, {1, 1}), StatusNullPointer);
    EXPECT_EQ(kbr::sub_32f_C3R(&pf, 4, &pf, 4, &pf, 4, {1, 0}), StatusBadSize);
    // Three or four times a width that does not fit 32 bits: refused, not cut.
    EXPECT_EQ(kbr::sub_32f_C3R(&pf, 4, &pf, 4, &pf, 4, {0x2AAAAAAB, 1}), StatusBadSize);
    // 0x20000000 x 4 = 2^31, one past INT32_MAX.
    EXPECT_EQ(kbr::sub_32f_C4R(&pf, 4, &pf, 4, &pf, 4, {0x20000000, 1}), StatusBadSize);
}

// Factor 9 for 8u and factor 17 for 16s round every possible difference to 0, so each destination
// must come out cleared.
TEST(SubZeroFill, LargeScaleFactorsClearWithoutReading) {
    TestImage<uint8_t> d8(9, 3, 1, 0, 5, 1);
    TestImage<int16_t> d16(9, 3, 1, 0, 6, 2);
    d8.fill([](int, int, int) { return 9; });
    d16.fill([](int, int, int) { return 9; });
    const uint8_t junk8 = 1;  // sources are not read: a 1x1 source stands in for the whole region
    const int16_t junk16 = 1;
    ASSERT_EQ(kbr::sub_8u_C1RSfs(&junk8, 0, &junk8, 0, d8.roi(), d8.stepInt(), {9, 3}, 9), StatusOk);
    ASSERT_EQ(kbr::sub_16s_C1RSfs(&junk16, 0, &junk16, 0, d16.roi(), d16.stepInt(), {9, 3}, 17), StatusOk);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_TRUE(d8.at(x, y) == 0 && d16.at(x, y) == 0);
    EXPECT_TRUE(d8.guardsIntact() && d16.guardsIntact());
    // The 16s image's storage is reused as the 16u destination.
    auto* d16u = reinterpret_cast<uint16_t*>(d16.roi());
    d16.fill([](int, int, int) { return 9; });
    const uint16_t junku = 1;
    // At factor 17, 65535 also rounds to 0 for 16u.
    ASSERT_EQ(kbr::sub_16u_C1RSfs(&junku, 0, &junku, 0, d16u, d16.stepInt(), {9, 3}, 17), StatusOk);
    // Only the last pixel of the region is checked for the 16u call.
    EXPECT_EQ(d16.at(8, 2), 0);
    EXPECT_TRUE(d16.guardsIntact());
}

// ------------------------------------------------- 64-bit sizes ----

TEST(SubLong, SmallImagesMatchThe32BitForm) {
    Rng rng(64);
    TestImage<int16_t> a(37, 5, 1, 0, 6, 0), b(37, 5, 1, 0, 2, 2), d(37, 5, 1, 0, 4, 6), e(37, 5, 1, 0, 4, 6);
    a.fillRandom(rng);
    b.fillRandom(rng);
    // These factors span the classes the row kernels split on: plain, halving, right shift, left
    // shift, saturating left shift and all zero.
    for (int sf : {0, 1, 3, -2, -16, 17}) {
        // The _L form takes 64-bit steps from step(). Its output must match the 32-bit form run
        // into e.
        ASSERT_EQ(kbr::sub_16s_C1RSfs_L(a.roi(), a.step(), b.roi(), b.step(), d.roi(), d.step(), {37, 5}, sf),
                  StatusOk);
        ASSERT_EQ(kbr::sub_16s_C1RSfs(a.roi(), a.stepInt(), b.roi(), b.stepInt(), e.roi(), e.stepInt(), {37, 5}, sf),
                  StatusOk);
        ASSERT_TRUE(d.sameRoi(e)) << sf;
    }
}

// A step of 2^31 bytes or more cannot go to the 32-bit form: with height 1
// only the first row is touched, so the row walker runs on a small buffer.
TEST(SubLong, HugeStepWalksRowByRow) {
    Rng rng(65);
    // 2^31 is one past the largest int32 step.
    constexpr int64_t kHuge = int64_t(1) << 31;
    for (int w : {1, 29, 100}) {
        std::vector<uint16_t> a(w), b(w), d(w, 7);
        for (auto& v : a) v = uint16_t(rng.next32());
        for (auto& v : b) v = uint16_t(rng.next32());
        for (int sf : {0, 1, 17}) {
            // With height 1, the step of 2^31 on source 1 and of -2^31 on the destination are
            // accepted but never applied.
            ASSERT_EQ(kbr::sub_16u_C1RSfs_L(a.data(), kHuge, b.data(), 2, d.data(), -kHuge, {w, 1}, sf), StatusOk);
            for (int i = 0; i < w; ++i) ASSERT_EQ(d[i], scaled<uint16_t>(int64_t(b[i]) - a[i], sf)) << sf;
        }
        // The buffers are sized for four channels. Only the first channels x w floats belong to
        // the region.
        std::vector<float> fa(4 * w), fb(4 * w), fd(4 * w);
        for (auto& v : fa) v = float(rng.uniformReal(-5, 5));
        for (auto& v : fb) v = float(rng.uniformReal(-5, 5));
        using FnL = StatusCode (*)(const float*, int64_t, const float*, int64_t, float*, int64_t, ImageSizeL);
        const std::pair<FnL, int> forms[] = {{kbr::sub_32f_C1R_L, 1}, {kbr::sub_32f_C3R_L, 3}, {kbr::sub_32f_C4R_L, 4}};
        for (auto [fn, channels] : forms) {
            // Refilled with 99 so that elements past channels x w can be checked as untouched.
            std::fill(fd.begin(), fd.end(), 99.0f);
            ASSERT_EQ(fn(fa.data(), 16, fb.data(), kHuge * 3, fd.data(), 16, {w, 1}), StatusOk);
            for (int i = 0; i < 4 * w; ++i) ASSERT_EQ(fd[i], i < channels * w ? fb[i] - fa[i] : 99.0f);
        }
        std::vector<int16_t> sa(w, 3), sb(w, -5), sd(w);
        // 3 and -5 differ by -8. At factor 1, (-8) >> 1 = -4 with no tie, so the last element must
        // be -4.
        ASSERT_EQ(kbr::sub_16s_C1RSfs_L(sa.data(), 2, sb.data(), kHuge, sd.data(), 2, {w, 1}, 1), StatusOk);
        ASSERT_EQ(sd[w - 1], -4);
    }
}

TEST(SubLong, Statuses) {
    int16_t p = 1, q = 2;
    // 2^33 is far beyond the 32-bit step range.
    constexpr int64_t kHuge = int64_t(1) << 33;
    // On the row walker a null destination is reported before anything is written.
    EXPECT_EQ(kbr::sub_16s_C1RSfs_L(&p, kHuge, &q, 2, nullptr, 2, {1, 1}, 0), StatusNullPointer);
    EXPECT_EQ(q, 2);
    // Sizes that are not positive report as the 32-bit form, on both paths.
    EXPECT_EQ(kbr::sub_16s_C1RSfs_L(&p, 2, &q, 2, &q, 2, {0, 5}, 0), StatusBadSize);
    EXPECT_EQ(kbr::sub_16s_C1RSfs_L(&p, kHuge, &q, 2, &q, 2, {0, 5}, 0), StatusBadSize);
    // With a huge step, C3R reports the null pointers ahead of the negative width. With step 8,
    // the same nulls and a zero width give a bad size, as the 32-bit C3R form does.
    EXPECT_EQ(kbr::sub_32f_C3R_L(nullptr, kHuge, nullptr, 2, nullptr, 2, {-1, 1}), StatusNullPointer);
    EXPECT_EQ(kbr::sub_32f_C3R_L(nullptr, 8, nullptr, 8, nullptr, 8, {0, 1}), StatusBadSize);
    // Width x height that overflows 64 bits never reaches the 32-bit form.
    float f = 0;
    // INT64_MAX by INT64_MAX with a null destination comes back as a null pointer, not as a size
    // error.
    EXPECT_EQ(kbr::sub_32f_C1R_L(&f, 4, &f, 4, nullptr, 4, {INT64_MAX, INT64_MAX}), StatusNullPointer);
}

TEST(SubLine, Statuses) {
    int16_t a[3] = {1, 2, 3}, b[3] = {5, 5, 5}, d[3] = {9, 9, 9};
    // The differences 4, 3 and 2 all round to 0 at factor 17.
    EXPECT_EQ(kbr::sub_16s_Sfs(a, b, d, 3, 17), StatusOk);
    EXPECT_TRUE(d[0] == 0 && d[1] == 0 && d[2] == 0);
    // At factor -16 each difference times 65536 saturates to 32767.
    EXPECT_EQ(kbr::sub_16s_Sfs(a, b, d, 3, -16), StatusOk);
    EXPECT_EQ(d[2], 32767);
    // A null source outranks the zero length.
    EXPECT_EQ(kbr::sub_16s_Sfs(a, nullptr, d, 0, 0), StatusNullPointer);
    EXPECT_EQ(kbr::sub_16s_Sfs(a, b, d, 0, 0), StatusBadSize);
    uint16_t ua[2] = {1, 9}, ub[2] = {4, 4}, ud[2] = {7, 7};
    EXPECT_EQ(kbr::sub_16u_Sfs(ua, ub, ud, 2, 17), StatusOk);
    EXPECT_TRUE(ud[0] == 0 && ud[1] == 0);
    EXPECT_EQ(kbr::sub_16u_Sfs(ua, ub, nullptr, 2, 17), StatusNullPointer);
    EXPECT_EQ(kbr::sub_16u_Sfs(ua, ub, ud, 0, 17), StatusBadSize);
    EXPECT_EQ(kbr::sub_16u_Sfs(nullptr, ub, ud, 0, 17), StatusNullPointer);
    // Factor -1 doubles: 4 - 1 = 3 gives 6, and 4 - 9 = -5 gives -10, which saturates to 0.
    EXPECT_EQ(kbr::sub_16u_Sfs(ua, ub, ud, 2, -1), StatusOk);
    EXPECT_TRUE(ud[0] == 6 && ud[1] == 0);
    float fa = 1, fb = 3, fd = 0;
    // Length 0 is a bad size, but with a null source the null is reported first.
    EXPECT_EQ(kbr::sub_32f(&fa, &fb, &fd, 0), StatusBadSize);
    EXPECT_EQ(kbr::sub_32f(nullptr, &fb, &fd, 0), StatusNullPointer);
    EXPECT_EQ(kbr::sub_32f(&fa, &fb, &fd, 1), StatusOk);
    EXPECT_EQ(fd, 2.0f);
}

}  // namespace
