/*
 * Checks scaling float arrays by a constant: argument checks and their order, division done as a
 * multiply by one rounded reciprocal, the special divisors and factors that skip the multiply, and
 * bitwise agreement with the scalar product at every length, byte offset and rounding mode,
 * including around the streaming threshold. ByteRow supplies buffers at arbitrary byte offsets,
 * surrounded by guard bytes, so misaligned and out-of-bounds writes both show up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/vector.h"
#include "support/random.h"
#include "support/rounding.h"
#include "vector_test_util.h"

namespace {

using kbrtest::bitsOf;
using kbrtest::Rng;

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Floats at any byte address, read and written through memcpy, with guard
// bytes on both sides.
class ByteRow {
public:
    // The buffer is 4n + 128 bytes of 0xA5; start_ skips 32 guard bytes, pads the address up to a
    // 16-byte boundary, then adds byteOffset. For example, base % 16 == 4 and byteOffset 3 give
    // start_ = 32 + 12 + 3 = 47, leaving guard bytes on both sides.
    ByteRow(std::size_t n, std::size_t byteOffset) : n_(n), raw_(n * 4 + 128, 0xA5) {
        const auto base = reinterpret_cast<uintptr_t>(raw_.data());
        start_ = 32 + ((16 - base % 16) % 16) + byteOffset;
    }
    float* data() { return reinterpret_cast<float*>(raw_.data() + start_); }
    // The data may sit at an odd address, so elements are read and written through memcpy rather
    // than as floats.
    float get(std::size_t i) const {
        float v;
        std::memcpy(&v, raw_.data() + start_ + 4 * i, 4);
        return v;
    }
    void set(std::size_t i, float v) { std::memcpy(raw_.data() + start_ + 4 * i, &v, 4); }
    // Every byte outside the n floats at start_ must still hold the fill value, so a write before
    // or past the row fails the check.
    bool guardsIntact() const {
        for (std::size_t i = 0; i < raw_.size(); ++i)
            if ((i < start_ || i >= start_ + 4 * n_) && raw_[i] != 0xA5) return false;
        return true;
    }

private:
    std::size_t n_;
    std::vector<uint8_t> raw_;
    std::size_t start_;
};

TEST(DivByConst, ErrorsInCheckOrderWriteNothing) {
    float v[3] = {1, 2, 3};
    // A null pointer wins over a bad size (a zero divisor with length 0 still reports size), and a
    // zero divisor of either sign is reported only once the size is valid.
    EXPECT_EQ(kbr::divByConst_32f_I(2.0f, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(kbr::divByConst_32f_I(0.0f, v, 0), StatusBadSize);
    EXPECT_EQ(kbr::divByConst_32f_I(2.0f, v, -1), StatusBadSize);
    EXPECT_EQ(kbr::divByConst_32f(nullptr, 2.0f, v, 3), StatusNullPointer);
    EXPECT_EQ(kbr::divByConst_32f(v, 2.0f, nullptr, 3), StatusNullPointer);
    EXPECT_EQ(kbr::divByConst_32f(v, 0.0f, v, 0), StatusBadSize);
    EXPECT_EQ(kbr::divByConst_32f_I(0.0f, v, 3), StatusDivideByZero);
    EXPECT_EQ(kbr::divByConst_32f_I(-0.0f, v, 3), StatusDivideByZero);
    EXPECT_EQ(kbr::mulByConstChecked_32f(nullptr, 2.0f, v, 3), StatusNullPointer);
    EXPECT_EQ(kbr::mulByConstChecked_32f(v, 2.0f, nullptr, 3), StatusNullPointer);
    EXPECT_EQ(kbr::mulByConstChecked_32f(v, 2.0f, v, 0), StatusBadSize);
    // None of the rejected calls may touch the array.
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 3.0f);
}

// Division multiplies by the rounded reciprocal: 7 * fl(1/3) = 2.33333349,
// not the correctly rounded 2.33333325.
TEST(DivByConst, MultipliesByTheReciprocal) {
    std::vector<float> v(23, 7.0f);
    ASSERT_EQ(kbr::divByConst_32f_I(3.0f, v.data(), 23), StatusOk);
    for (float x : v) {
        EXPECT_EQ(x, 2.33333349f);
        EXPECT_NE(x, 2.33333325f);
    }
}

TEST(DivByConst, SpecialDivisors) {
    const float sNan = kbrtest::fromBits<float>(0x7FA00001u);
    const std::vector<float> src = {1.0f, -0.0f, kInf, -kInf, kNan, sNan, 3.5f, -2.0f, 1e-40f, 7.0f, 0.0f, 5.0f};
    const int n = int(src.size());
    // An infinite divisor of either sign gives +0.0 even for infinite, NaN and negative sources,
    // which a plain multiply by a zero reciprocal would not (inf * 0 is NaN and -1 * 0 is -0).
    for (float inf : {kInf, -kInf}) {
        std::vector<float> d(src.size(), 9.0f);
        ASSERT_EQ(kbr::divByConst_32f(src.data(), inf, d.data(), n), StatusOk);
        for (float x : d) EXPECT_EQ(bitsOf(x), 0u);  // +0.0 everywhere, infinities and NaNs included
    }
    std::vector<float> d(src.size());
    ASSERT_EQ(kbr::divByConst_32f(src.data(), kNan, d.data(), n), StatusOk);
    for (float x : d) EXPECT_TRUE(std::isnan(x));
    std::vector<float> same = src;
    // Divisor 1 must leave every bit pattern as it was, the NaN built from raw bits and the
    // subnormal included.
    ASSERT_EQ(kbr::divByConst_32f_I(1.0f, same.data(), n), StatusOk);
    for (std::size_t i = 0; i < src.size(); ++i) EXPECT_EQ(bitsOf(same[i]), bitsOf(src[i]));
}

// Factor 0 writes +0.0 without reading the source: a source of one element
// suffices (the address sanitizer would catch a read past it).
TEST(MulByConstChecked, ZeroAndOneFactors) {
    // A single NaN element: if the kernel read further for factor 0, the sanitizer would report
    // it, and any NaN it multiplied would show in the result.
    const float one[1] = {kNan};
    // Both signed zeros must give +0.0 bits, so the result cannot come from multiplying.
    for (float zero : {0.0f, -0.0f}) {
        std::vector<float> d(64, kNan);
        ASSERT_EQ(kbr::mulByConstChecked_32f(one, zero, d.data(), 64), StatusOk);
        for (float x : d) EXPECT_EQ(bitsOf(x), 0u);
    }
    const std::vector<float> src = {-0.0f, kbrtest::fromBits<float>(0x7F800001u), 2.0f};
    std::vector<float> d(3);
    // Factor 1 copies the source bit for bit, including the element built from raw bits.
    ASSERT_EQ(kbr::mulByConstChecked_32f(src.data(), 1.0f, d.data(), 3), StatusOk);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(bitsOf(d[i]), bitsOf(src[i]));
    ASSERT_EQ(kbr::mulByConstChecked_32f(src.data(), 2.0f, d.data(), 3), StatusOk);
    EXPECT_EQ(d[2], 4.0f);
}

// Every length 0..70, the destination at every byte offset (odd addresses
// included) and the source at several: the scalar and vector paths give the
// same single-precision products, under each rounding mode.
TEST(MulByConst, EveryPathGivesTheSameProducts) {
    Rng rng(51);
    // The expected product s * factor is computed inside the callback, so it is rounded under the
    // same mode as the kernel's.
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        const float factor = float(rng.uniformReal(-3, 3));
        for (int len = 0; len <= 70; ++len)
            for (std::size_t dOff = 0; dOff < 16; ++dOff)
                for (std::size_t sOff : {0u, 4u, 8u, 3u}) {
                    ByteRow s(std::size_t(len), sOff), d(std::size_t(len), dOff);
                    for (int i = 0; i < len; ++i) s.set(std::size_t(i), kbrtest::specialValue<float>(rng));
                    kbr::mulByConst_32f(s.data(), factor, d.data(), len);
                    for (int i = 0; i < len; ++i)
                        ASSERT_EQ(bitsOf(d.get(std::size_t(i))), bitsOf(s.get(std::size_t(i)) * factor))
                            << mode.name << " len " << len << " dOff " << dOff << " sOff " << sOff;
                    ASSERT_TRUE(d.guardsIntact());
                }
    });
}

// Around the streaming threshold (more than 16384 steps of 8 with both
// pointers aligned), in place and out of place.
TEST(MulByConst, StreamingThresholdSameValues) {
    Rng rng(52);
    // The factor 3/32 = 0.09375 is exact, so the only rounding is in the product.
    const float factor = 1.0f / 32.0f * 3.0f;
    // 131079 = 16384 * 8 + 7 stays at the threshold, while 131080 = 16385 * 8 is the first length
    // beyond it; offset 4 misaligns both pointers.
    for (int len : {131079, 131080, 131081, 131095})
        for (std::size_t off : {0u, 4u}) {
            ByteRow s(std::size_t(len), off), d(std::size_t(len), off);
            for (int i = 0; i < len; ++i) s.set(std::size_t(i), float(rng.uniformReal(-1e3, 1e3)));
            kbr::mulByConst_32f(s.data(), factor, d.data(), len);
            for (int i = 0; i < len; ++i)
                ASSERT_EQ(bitsOf(d.get(std::size_t(i))), bitsOf(s.get(std::size_t(i)) * factor)) << len << " " << i;
            ASSERT_TRUE(d.guardsIntact());
            // The in-place run must give the same bits as the out-of-place result just checked in
            // d.
            kbr::mulByConst_32f(s.data(), factor, s.data(), len);
            for (int i = 0; i < len; ++i) ASSERT_EQ(bitsOf(s.get(std::size_t(i))), bitsOf(d.get(std::size_t(i))));
        }
}

// The reciprocal is rounded under the caller's mode.
TEST(DivByConst, ReciprocalUnderEachRoundingMode) {
    Rng rng(53);
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        for (int k = 0; k < 50; ++k) {
            const float divisor = float(rng.uniformReal(0.1, 100));
            std::vector<float> v(37);
            for (auto& x : v) x = float(rng.uniformReal(-100, 100));
            std::vector<float> d(v.size());
            ASSERT_EQ(kbr::divByConst_32f(v.data(), divisor, d.data(), 37), StatusOk);
            // Through the volatile the reciprocal is computed at run time, under the mode the
            // callback has set.
            const volatile float one = 1.0f;
            const float r = one / divisor;
            for (std::size_t i = 0; i < v.size(); ++i) {
                // A reciprocal that rounds to exactly 1 is expected to give a copy of the source.
                if (r == 1.0f) ASSERT_EQ(bitsOf(d[i]), bitsOf(v[i]));
                else ASSERT_EQ(bitsOf(d[i]), bitsOf(v[i] * r)) << mode.name;
            }
        }
    });
}

}  // namespace
