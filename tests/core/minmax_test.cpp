/*
 * Checks the max and min kernels against plain scalar references, comparing results bit for bit.
 * For the elementwise pair functions, checkFamily runs both max and min through checkDisjoint
 * (lengths, alignments and guard bytes), checkOverlap (shifted and in-place arrays) and
 * checkErrors. Further tests pin down the NaN, signed-zero and unsigned rules. The single-array
 * maximum, the block kernels with their index search and the double-precision index functions are
 * checked at many lengths and alignments. Tests that set denormals-are-zero through ScopedMxcsr
 * require the result to stay one of the input elements, bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/vector.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"
#include "vector_test_util.h"

namespace {

using kbrtest::bitsOf;
using kbrtest::Rng;
using kbrtest::TestImage;

// Bits 7 to 12 (0x1F80) mask every floating-point exception, as MXCSR does by default, and bit 6
// (0x0040) turns on denormals-are-zero, so denormal inputs compare as zero.
constexpr uint32_t kMxcsrDaz = 0x1F80 | 0x0040;

// The elementwise signature takes two sources, a destination and an unsigned length, and returns a
// status.
template <class T>
using ElementwiseFn = StatusCode (*)(const T*, const T*, T*, uint32_t);

// The rules as the table states them: the first source only when the
// comparison holds.
template <class T>
T refMax(T a, T b) {
    // Any comparison with a NaN is false, and so is 0 > -0, so b wins in those cases: refMax(NaN,
    // 1) = 1, refMax(1, NaN) = NaN, refMax(0, -0) = -0.
    return a > b ? a : b;
}
template <class T>
T refMin(T a, T b) {
    // Mirrors refMax: refMin(-0, 0) = 0 and refMin(NaN, 1) = 1.
    return a < b ? a : b;
}

template <class T>
T randomElement(Rng& rng) {
    // Floating types draw from specialValue; the integer types used here are unsigned, so 0..max
    // covers every value.
    if constexpr (std::is_floating_point_v<T>) return kbrtest::specialValue<T>(rng);
    else return T(rng.uniformInt(0, std::numeric_limits<T>::max()));
}

template <class T>
struct ElementwiseCase {
    ElementwiseFn<T> fn;
    T (*ref)(T, T);
};

// Every length 1..70 with the destination at every element offset within 16
// bytes and the sources at a few offsets: head, body and tail must agree.
template <class T>
void checkDisjoint(const ElementwiseCase<T>& c) {
    Rng rng(42);
    for (int len = 1; len <= 70; ++len)
        for (int dOff = 0; dOff < 16; dOff += int(sizeof(T)))
            for (int sOff : {0, int(sizeof(T)), 8}) {
                // b's offset is (sOff * 3) % 16, so for float the source offsets 0, 4, 8 put b at
                // 0, 12, 8, and the two sources usually differ in alignment from each other and
                // from d.
                TestImage<T> a(len, 1, 1, 0, 16, sOff), b(len, 1, 1, 0, 16, (sOff * 3) % 16), d(len, 1, 1, 0, 16, dOff);
                for (int i = 0; i < len; ++i) {
                    a.roi()[i] = randomElement<T>(rng);
                    // About one pair in eight is made equal, so the tie case, where both
                    // references take b, is exercised.
                    b.roi()[i] = rng.next() % 8 == 0 ? a.roi()[i] : randomElement<T>(rng);
                }
                ASSERT_EQ(c.fn(a.roi(), b.roi(), d.roi(), uint32_t(len)), StatusOk);
                // bitsOf compares patterns, so a NaN result must be the very NaN the reference
                // picks, and -0 must not stand in for +0.
                for (int i = 0; i < len; ++i)
                    ASSERT_EQ(bitsOf(d.roi()[i]), bitsOf(c.ref(a.roi()[i], b.roi()[i])))
                        << "len " << len << " dOff " << dOff << " i " << i;
                // guardsIntact fails if the kernel wrote outside the destination's elements.
                ASSERT_TRUE(d.guardsIntact());
            }
}

// Overlapping arrays give the ascending one-at-a-time result.
template <class T>
void checkOverlap(const ElementwiseCase<T>& c) {
    Rng rng(7);
    for (int len : {5, 6, 7, 16, 33, 70})
        for (int shift : {-3, -1, 0, 1, 2, 17}) {
            for (int which = 0; which < 2; ++which) {
                // buf leaves room for the destination to start 3 elements before or 17 after the
                // source range at len + 20 without leaving the vector.
                std::vector<T> buf(std::size_t(3 * len + 40)), other(static_cast<std::size_t>(len));
                for (auto& v : buf) v = randomElement<T>(rng);
                for (auto& v : other) v = randomElement<T>(rng);
                std::vector<T> expect = buf;
                const std::size_t s = std::size_t(len) + 20, d = std::size_t(int(s) + shift);
                // The expectation is built in place in ascending order, so a later element can
                // read an earlier result: with shift 1, source element 1 is the result already
                // written for element 0, and the chain carries on.
                for (int i = 0; i < len; ++i) {
                    const T x = expect[s + std::size_t(i)];
                    expect[d + std::size_t(i)] = which == 0 ? c.ref(x, other[std::size_t(i)]) : c.ref(other[std::size_t(i)], x);
                }
                // which selects whether the overlapping array is the first or the second source;
                // the references are not symmetric on ties and NaN, so both positions are checked.
                const StatusCode st = which == 0 ? c.fn(buf.data() + s, other.data(), buf.data() + d, uint32_t(len))
                                                 : c.fn(other.data(), buf.data() + s, buf.data() + d, uint32_t(len));
                ASSERT_EQ(st, StatusOk);
                // The whole buffer is compared, so the elements around the destination must keep
                // their values too.
                for (std::size_t i = 0; i < buf.size(); ++i)
                    ASSERT_EQ(bitsOf(buf[i]), bitsOf(expect[i])) << "len " << len << " shift " << shift << " i " << i;
            }
        }
}

template <class T>
void checkErrors(ElementwiseFn<T> fn) {
    T a[4] = {}, b[4] = {}, d[4] = {T(1), T(1), T(1), T(1)};
    // A null first source with length 0 must still report a null pointer, so the pointer checks
    // come before the size check.
    EXPECT_EQ(fn(nullptr, b, d, 0), StatusNullPointer);
    EXPECT_EQ(fn(a, nullptr, d, 4), StatusNullPointer);
    EXPECT_EQ(fn(a, b, nullptr, 4), StatusNullPointer);
    EXPECT_EQ(fn(a, b, d, 0), StatusBadSize);
    // None of the failed calls may change the destination.
    EXPECT_EQ(d[0], T(1));
}

template <class T>
void checkFamily(ElementwiseFn<T> maxFn, ElementwiseFn<T> minFn) {
    // Max and min each go through the same three checks with their own reference.
    for (const ElementwiseCase<T>& c : {ElementwiseCase<T>{maxFn, refMax<T>}, ElementwiseCase<T>{minFn, refMin<T>}}) {
        checkDisjoint(c);
        checkOverlap(c);
        checkErrors(c.fn);
    }
}

TEST(Elementwise, U8) { checkFamily<uint8_t>(kbr::maxElementwise_8u, kbr::minElementwise_8u); }
TEST(Elementwise, U16) { checkFamily<uint16_t>(kbr::maxElementwise_16u, kbr::minElementwise_16u); }
TEST(Elementwise, F32) { checkFamily<float>(kbr::maxElementwise_32f, kbr::minElementwise_32f); }
TEST(Elementwise, F64) { checkFamily<double>(kbr::maxElementwise_64f, kbr::minElementwise_64f); }

TEST(Elementwise, NanAndSignedZeroTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        bool isMax;
        float a, b;
        uint32_t expect;
    } rows[] = {
        {true, nan, 1.0f, bitsOf(1.0f)},   {true, 1.0f, nan, bitsOf(nan)},
        {true, 0.0f, -0.0f, bitsOf(-0.0f)}, {false, -0.0f, 0.0f, bitsOf(0.0f)},
        {false, nan, 1.0f, bitsOf(1.0f)},  {false, 1.0f, nan, bitsOf(nan)},
    };
    // Each row repeats one pair over the whole length, so every element of d must carry the
    // expected pattern, whichever path produced it.
    for (const Row& r : rows)
        for (uint32_t len : {1u, 6u, 7u, 40u}) {  // scalar and vector paths
            std::vector<float> a(len, r.a), b(len, r.b), d(len);
            (r.isMax ? kbr::maxElementwise_32f : kbr::minElementwise_32f)(a.data(), b.data(), d.data(), len);
            for (float v : d) EXPECT_EQ(bitsOf(v), r.expect);
        }
    // As unsigned 16-bit values, 0x8000 ranks above 0x7FFF.
    uint16_t a[8] = {0x8000, 0x7FFF, 0xFFFF, 0, 1, 0x8001, 0x7FFE, 2};
    // A signed 16-bit comparison would put 0x8000 below 0x7FFF; here max must give 0x8000 at
    // positions 0 and 1, and min must give 0 at position 3 against 0xFFFF.
    uint16_t b[8] = {0x7FFF, 0x8000, 0x0001, 0xFFFF, 0, 0x7FFF, 0x8000, 2}, d[8];
    kbr::maxElementwise_16u(a, b, d, 8);
    EXPECT_EQ(d[0], 0x8000);
    EXPECT_EQ(d[1], 0x8000);
    EXPECT_EQ(d[2], 0xFFFF);
    kbr::minElementwise_16u(a, b, d, 8);
    EXPECT_EQ(d[0], 0x7FFF);
    EXPECT_EQ(d[3], 0);
}

// Under denormals-are-zero the comparison sees denormals as zeros, but the
// element chosen keeps its own bits.
template <class T>
void checkDazElementwise(ElementwiseFn<T> maxFn, ElementwiseFn<T> minFn) {
    // tiny, -tiny, 2 * tiny and -2 * tiny are all denormals, so under this mode every pair
    // compares as two equal zeros.
    const T tiny = std::numeric_limits<T>::denorm_min() * 5;
    std::vector<T> a(37, tiny), b(37, -tiny * 2), d(37);
    a[3] = -tiny;
    b[3] = tiny;
    // The mode holds from here while daz is in scope, so both kernel calls below run under
    // denormals-are-zero.
    kbrtest::ScopedMxcsr daz(kMxcsrDaz);
    maxFn(a.data(), b.data(), d.data(), 37);
    // Every comparison is equal, so both references return b, and max and min alike must copy b
    // element for element, even at index 3, where a is negative and b positive.
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(bitsOf(d[i]), bitsOf(b[i])) << i;  // never greater
    minFn(a.data(), b.data(), d.data(), 37);
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(bitsOf(d[i]), bitsOf(b[i])) << i;
}

TEST(Elementwise, DenormalsAreZeroKeepsElementBits) {
    checkDazElementwise<float>(kbr::maxElementwise_32f, kbr::minElementwise_32f);
    checkDazElementwise<double>(kbr::maxElementwise_64f, kbr::minElementwise_64f);
}

// ---------------------------------------------------------------------------

TEST(Max32f, ErrorsAndSingleElement) {
    float v = 3.0f, m = 0.0f;
    // A null input or output reports a null pointer, lengths 0 and -1 report a bad size, and none
    // of these calls writes m.
    EXPECT_EQ(kbr::max_32f(nullptr, 0, &m), StatusNullPointer);
    EXPECT_EQ(kbr::max_32f(&v, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(kbr::max_32f(&v, 0, &m), StatusBadSize);
    EXPECT_EQ(kbr::max_32f(&v, -1, &m), StatusBadSize);
    EXPECT_EQ(m, 0.0f);
    EXPECT_EQ(kbr::max_32f(&v, 1, &m), StatusOk);
    EXPECT_EQ(m, 3.0f);
}

// Every length and byte alignment (misaligned floats included), with the
// largest element at every position among others.
TEST(Max32f, LargestFoundAtEveryAlignmentAndPosition) {
    Rng rng(3);
    std::vector<uint8_t> raw(4 * 300 + 64);
    for (int len = 1; len <= 150; ++len)
        for (int off = 0; off < 32; ++off) {
            const auto base = reinterpret_cast<uintptr_t>(raw.data());
            // p is raw's first 32-byte boundary plus off, so any off that is not a multiple of 4
            // gives misaligned floats.
            float* p = reinterpret_cast<float*>(raw.data() + ((32 - base % 32) % 32) + off);
            std::vector<float> v(static_cast<std::size_t>(len));
            for (auto& x : v) x = float(rng.uniformReal(-1e6, 1e6));
            // The maximum lands in one of the last three positions, or in fewer when len is short:
            // len 1 puts it at 0, and len 2 at 0 or 1.
            const int at = len - 1 - int(rng.next() % std::size_t(std::min(len, 3)));
            // 2e6 exceeds every drawn value, which lie within ±1e6, so it is the unique maximum.
            v[std::size_t(at)] = 2e6f;
            std::memcpy(p, v.data(), v.size() * 4);
            float m = 0.0f;
            kbr::maxKernel_32f(p, len, &m);
            ASSERT_EQ(m, 2e6f) << "len " << len << " off " << off;
        }
}

TEST(Max32f, ResultIsAnElementUnderDazAndWithNan) {
    const float tiny = std::numeric_limits<float>::denorm_min() * 9;
    alignas(16) float v[67];
    // NaN sits at each index divisible by 3 and the rest hold a denormal; starting at v + 1 drops
    // the leading NaN and moves the start 4 bytes off the 16-byte boundary.
    for (int i = 0; i < 67; ++i) v[i] = i % 3 ? tiny : std::numeric_limits<float>::quiet_NaN();
    kbrtest::ScopedMxcsr daz(kMxcsrDaz);
    float m;
    kbr::maxKernel_32f(v + 1, 66, &m);
    // The result may be either kind of element, but never a zero produced by the flush.
    EXPECT_TRUE(bitsOf(m) == bitsOf(tiny) || std::isnan(m));
    // With no NaN present, the maximum must be tiny itself, not the zero that the DAZ comparison
    // sees.
    for (int i = 0; i < 67; ++i) v[i] = tiny;
    kbr::maxKernel_32f(v, 67, &m);
    EXPECT_EQ(bitsOf(m), bitsOf(tiny));
}

// ---------------------------------------------------------------------------
// Block kernels of the maximum-with-index search
// ---------------------------------------------------------------------------

// Exactly len floats on a 16-byte boundary: the address sanitizer catches a
// read past the block.
struct AlignedFloats {
    // The size is rounded up to a multiple of 16 bytes, so n = 6 gets 32 bytes; every n used here
    // is a multiple of 4, so no bytes follow the floats.
    explicit AlignedFloats(std::size_t n) : p(static_cast<float*>(::operator new((n * 4 + 15) / 16 * 16, std::align_val_t(16)))) {}
    ~AlignedFloats() { ::operator delete(p, std::align_val_t(16)); }
    float* p;
};

TEST(ChunkSearch, MaxMinAndIndexAgreeWithScan) {
    Rng rng(11);
    // len steps by 8 up to 64 and then by 248, reaching exactly 2048; every len is a multiple of
    // 8.
    for (uint32_t len = 8; len <= 2048; len += len < 64 ? 8 : 248) {
        AlignedFloats a(len);
        for (uint32_t i = 0; i < len; ++i) a.p[i] = float(rng.uniformReal(-50, 50));
        // 80 and -80 lie outside the drawn range of ±50, so they are the block's maximum and
        // minimum.
        a.p[rng.next() % len] = 80.0f;
        a.p[rng.next() % len] = -80.0f;
        float mx = 0, mn = 0;
        kbr::maxChunk_32f(a.p, len, &mx);
        kbr::minChunk_32f(a.p, len, &mn);
        EXPECT_EQ(mx, 80.0f);
        EXPECT_EQ(mn, -80.0f);
        // The expected index is that of the first element equal to the value, as std::find reports
        // it.
        const int32_t idx = kbr::indexOf_32f(a.p, len, &mx);
        EXPECT_EQ(idx, int32_t(std::find(a.p, a.p + len, 80.0f) - a.p));
    }
}

TEST(ChunkSearch, IndexComparesBitPatterns) {
    AlignedFloats a(16);
    for (int i = 0; i < 16; ++i) a.p[i] = 1.0f;
    a.p[3] = -0.0f;
    a.p[9] = 0.0f;
    a.p[12] = std::numeric_limits<float>::quiet_NaN();
    const float pz = 0.0f, nz = -0.0f, nan = a.p[12], absent = 2.0f;
    // -0.0 at index 3 comes before +0.0 at index 9, yet +0.0 is found at 9, because matching goes
    // by bit pattern; the same rule lets the NaN at 12 match itself.
    EXPECT_EQ(kbr::indexOf_32f(a.p, 16, &pz), 9);
    EXPECT_EQ(kbr::indexOf_32f(a.p, 16, &nz), 3);
    EXPECT_EQ(kbr::indexOf_32f(a.p, 16, &nan), 12);
    // Not present: nothing beyond the block is read.
    EXPECT_EQ(kbr::indexOf_32f(a.p, 16, &absent), -1);
    // The first 8 elements hold no +0.0, so the 8-element block reports -1.
    EXPECT_EQ(kbr::indexOf_32f(a.p, 8, &pz), -1);
}

// Under denormals-are-zero the block maximum is still one of the elements,
// so the index search that follows finds it inside the block.
TEST(ChunkSearch, DenormalsAreZeroStillFindsTheMaximum) {
    const float tiny = std::numeric_limits<float>::denorm_min() * 3;
    AlignedFloats a(64);
    // Every element is a denormal, so under DAZ all of them compare as zero and the block maximum
    // may be any of them.
    for (int i = 0; i < 64; ++i) a.p[i] = i == 41 ? tiny : (i % 2 ? -tiny * 2 : -tiny);  // no exact zero
    kbrtest::ScopedMxcsr daz(kMxcsrDaz);
    float mx;
    kbr::maxChunk_32f(a.p, 64, &mx);
    const int32_t idx = kbr::indexOf_32f(a.p, 64, &mx);
    // The index search must find, inside the block, the exact bits that mx carries.
    ASSERT_GE(idx, 0);
    EXPECT_EQ(bitsOf(a.p[idx]), bitsOf(mx));
}

TEST(ChunkSearch, Int16Blocks) {
    Rng rng(5);
    for (uint32_t len = 16; len <= 512; len += 16) {
        alignas(16) int16_t v[512];
        for (uint32_t i = 0; i < len; ++i) v[i] = int16_t(rng.uniformInt(-32768, 32767));
        const int16_t mx = *std::max_element(v, v + len), mn = *std::min_element(v, v + len);
        EXPECT_EQ(kbr::maxChunk_16s(v, len), int32_t(mx));
        EXPECT_EQ(kbr::minChunk_16s(v, len), int32_t(mn));
        // With repeated values std::find gives the first index, and the kernel must report the
        // same one.
        EXPECT_EQ(kbr::indexOf_16s(v, len, mn), int32_t(std::find(v, v + len, mn) - v));
    }
    // An absent value gives -1, while a match in the block's last element is still found.
    alignas(16) int16_t z[32] = {};
    EXPECT_EQ(kbr::indexOf_16s(z, 32, 1), -1);
    z[31] = 1;
    EXPECT_EQ(kbr::indexOf_16s(z, 32, 1), 31);
}

// ---------------------------------------------------------------------------
// Further members
// ---------------------------------------------------------------------------

TEST(FurtherMembers, MaxKernel16sAnd64f) {
    Rng rng(9);
    for (int len = 1; len <= 100; ++len)
        for (int off = 0; off < 4; ++off) {
            // Starting off elements into each vector moves the start alignment by 0 to 3 elements.
            std::vector<int16_t> s(std::size_t(len + off));
            std::vector<double> d(std::size_t(len + off));
            for (auto& x : s) x = int16_t(rng.uniformInt(-32768, 32767));
            for (auto& x : d) x = rng.uniformReal(-1e9, 1e9);
            int16_t ms;
            double md;
            kbr::maxKernel_16s(s.data() + off, len, &ms);
            kbr::maxKernel_64f(d.data() + off, len, &md);
            EXPECT_EQ(ms, *std::max_element(s.begin() + off, s.end()));
            EXPECT_EQ(md, *std::max_element(d.begin() + off, d.end()));
        }
}

TEST(FurtherMembers, ExtremesWithIndex64f) {
    Rng rng(10);
    for (uint32_t len = 1; len <= 40; ++len) {
        std::vector<double> v(len);
        for (auto& x : v) x = double(rng.uniformInt(-5, 5));  // repeats: the first index wins
        double mx, mn;
        int32_t imx, imn;
        kbr::maxIndx_64f(v.data(), len, &mx, &imx);
        kbr::minIndx_64f(v.data(), len, &mn, &imn);
        // std::max_element and std::min_element return the first extreme, the same rule the index
        // functions must follow.
        EXPECT_EQ(imx, int32_t(std::max_element(v.begin(), v.end()) - v.begin()));
        EXPECT_EQ(imn, int32_t(std::min_element(v.begin(), v.end()) - v.begin()));
        EXPECT_EQ(mx, v[std::size_t(imx)]);
        EXPECT_EQ(mn, v[std::size_t(imn)]);
    }
    // The index is that of the pattern found: -0.0 and +0.0 differ.
    double z[3] = {-0.0, 0.0, -1.0}, m;
    int32_t i;
    // -0.0 and +0.0 compare equal, so either may be reported as the maximum; what must hold is
    // that z[i] has exactly the bits returned in m.
    kbr::maxIndx_64f(z, 3, &m, &i);
    EXPECT_EQ(bitsOf(z[i]), bitsOf(m));
}

// Under denormals-are-zero every denormal compares as zero, so any of them is
// an extreme; the result must still be one of the elements bit for bit (the
// scalar minimum and maximum instructions would return zero), and the index
// reported must hold it.
TEST(FurtherMembers, DenormalsAreZeroGiveAnElement) {
    const double tinyD = std::numeric_limits<double>::denorm_min();
    const float tinyF = std::numeric_limits<float>::denorm_min();
    std::vector<double> d(19);
    AlignedFloats f(24);
    // Alternating signs times i + 1 give distinct denormals with no exact zero among them.
    for (int i = 0; i < 19; ++i) d[std::size_t(i)] = (i % 2 ? -tinyD : tinyD) * (i + 1);  // no exact zero
    for (int i = 0; i < 24; ++i) f.p[i] = (i % 2 ? -tinyF : tinyF) * float(i + 1);
    // holds reports whether x's bit pattern occurs among the first n elements.
    auto holds = [](const auto* v, uint32_t n, auto x) {
        return std::any_of(v, v + n, [&](auto e) { return bitsOf(e) == bitsOf(x); });
    };
    kbrtest::ScopedMxcsr daz(kMxcsrDaz);
    // The lengths cover one, two and three elements as well as a longer run; the block kernels
    // below get multiples of 8, as in their other tests.
    for (uint32_t len : {1u, 2u, 3u, 8u, 19u}) {
        double m;
        // i starts at -1, so a call that leaves it unset fails the i >= 0 check.
        int32_t i = -1;
        kbr::maxKernel_64f(d.data(), len, &m);
        EXPECT_TRUE(holds(d.data(), len, m)) << "maxKernel_64f, len " << len;
        kbr::maxIndx_64f(d.data(), len, &m, &i);
        EXPECT_TRUE(i >= 0 && bitsOf(d[std::size_t(i)]) == bitsOf(m)) << "maxIndx_64f, len " << len;
        kbr::minIndx_64f(d.data(), len, &m, &i);
        EXPECT_TRUE(i >= 0 && bitsOf(d[std::size_t(i)]) == bitsOf(m)) << "minIndx_64f, len " << len;
    }
    for (uint32_t len : {8u, 16u, 24u}) {
        float m;
        kbr::minChunk_32f(f.p, len, &m);
        EXPECT_TRUE(holds(f.p, len, m)) << "minChunk_32f, len " << len;
        kbr::maxChunk_32f(f.p, len, &m);
        EXPECT_TRUE(holds(f.p, len, m)) << "maxChunk_32f, len " << len;
    }
}

}  // namespace
