/*
 * Checks the in-place ascending sort of doubles: error statuses and their order, agreement with
 * std::sort over input shapes and sizes up to a million, all orders of 9 elements and a sample of
 * orders of 10, distinct keys coming out strictly ascending, signed zeros, and NaN inputs still
 * finishing. expectSortedLikeStd compares bit patterns, and makeInput builds the shaped inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "core/vector.h"
#include "support/random.h"
#include "vector_test_util.h"

namespace {

using kbrtest::bitsOf;
using kbrtest::Rng;

// Sorted output equals std::sort's, element for element (the two zeros,
// which compare equal, may come in either order).
void expectSortedLikeStd(std::vector<double> v) {
    // The argument is a copy, so the caller's vector keeps its order and the reference sort sees
    // the same input.
    std::vector<double> expect = v;
    std::sort(expect.begin(), expect.end());
    ASSERT_EQ(kbr::sortAscending_64f_I(v.data(), int32_t(v.size())), StatusOk);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // -0.0 and +0.0 compare equal, so either order among them is accepted; every other
        // position must match in its bits.
        if (v[i] == 0.0 && expect[i] == 0.0) continue;
        ASSERT_EQ(bitsOf(v[i]), bitsOf(expect[i])) << "at " << i << " of " << v.size();
    }
}

enum class Shape { Random, FewDistinct, OrganPipe, Ascending, Descending, Equal };

std::vector<double> makeInput(Shape shape, std::size_t n, Rng& rng) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (shape) {
            case Shape::Random: v[i] = rng.uniformReal(-1e6, 1e6); break;
            case Shape::FewDistinct: v[i] = double(rng.uniformInt(-3, 3)); break;
            // Rises and falls symmetrically; for n = 5 it gives 0, 1, 2, 1, 0.
            case Shape::OrganPipe: v[i] = double(std::min(i, n - 1 - i)); break;
            case Shape::Ascending: v[i] = double(i) * 0.5; break;
            case Shape::Descending: v[i] = double(n - i); break;
            case Shape::Equal: v[i] = 4.25; break;
        }
    }
    return v;
}

TEST(Sort, Errors) {
    double v[2] = {2.0, 1.0};
    EXPECT_EQ(kbr::sortAscending_64f_I(nullptr, 5), StatusNullPointer);
    // Null is reported before size, even for length 0.
    EXPECT_EQ(kbr::sortAscending_64f_I(nullptr, 0), StatusNullPointer);
    EXPECT_EQ(kbr::sortAscending_64f_I(v, 0), StatusBadSize);
    EXPECT_EQ(kbr::sortAscending_64f_I(v, -3), StatusBadSize);
    // The failed calls must leave the array untouched.
    EXPECT_EQ(v[0], 2.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double one = nan;
    // A single element is already sorted, and even a NaN comes back with its bits unchanged.
    EXPECT_EQ(kbr::sortAscending_64f_I(&one, 1), StatusOk);
    EXPECT_EQ(bitsOf(one), bitsOf(nan));
}

TEST(Sort, ShapesAgainstStdSort) {
    Rng rng(1);
    for (Shape s : {Shape::Random, Shape::FewDistinct, Shape::OrganPipe, Shape::Ascending, Shape::Descending,
                    Shape::Equal})
        for (std::size_t n : {2u, 3u, 9u, 10u, 11u, 17u, 64u, 100u, 1000u, 4097u, 100000u})
            expectSortedLikeStd(makeInput(s, n, rng));
}

TEST(Sort, MillionElementPatterns) {
    Rng rng(2);
    for (Shape s : {Shape::Ascending, Shape::Descending, Shape::OrganPipe})
        expectSortedLikeStd(makeInput(s, 1000000, rng));
}

// Every permutation of 9 elements (selection only) and a sample of those of
// 10 (one split) come out ascending.
TEST(Sort, PermutationsAroundTheSelectionLimit) {
    std::vector<double> p(9);
    std::iota(p.begin(), p.end(), 1.0);
    // All 9! = 362880 orders of 1..9.
    do {
        std::vector<double> v = p;
        kbr::sortAscending_64f_I(v.data(), 9);
        ASSERT_TRUE(std::is_sorted(v.begin(), v.end()));
    } while (std::next_permutation(p.begin(), p.end()));
    Rng rng(5);
    std::vector<double> q(10);
    std::iota(q.begin(), q.end(), 1.0);
    for (int k = 0; k < 20000; ++k) {
        // Shuffles q from the back; q is not reset, so each round starts from the previous round's
        // order.
        for (std::size_t i = 9; i > 0; --i) std::swap(q[i], q[rng.next() % (i + 1)]);
        std::vector<double> v = q;
        kbr::sortAscending_64f_I(v.data(), 10);
        ASSERT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
}

// Keys built like the inpainting's: a distance with the pixel index in the
// low bits, all distinct, come out strictly ascending.
TEST(Sort, DistanceKeysStrictlyAscending) {
    Rng rng(3);
    std::vector<double> v(20000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double d = 1.0 + double(rng.uniformInt(0, 40));
        // The distances are small integers whose low mantissa bits are zero, so putting i (below
        // 2^20) in the low 20 bits makes every key distinct and orders equal distances by i.
        v[i] = kbrtest::fromBits<double>((bitsOf(d) & ~uint64_t(0xFFFFF)) | i);
    }
    ASSERT_EQ(kbr::sortAscending_64f_I(v.data(), int32_t(v.size())), StatusOk);
    for (std::size_t i = 1; i < v.size(); ++i) ASSERT_LT(v[i - 1], v[i]);
}

TEST(Sort, SignedZerosAdjacent) {
    std::vector<double> v = {1.0, -0.0, 3.0, 0.0, -2.0, 0.0, 5.0, -0.0, 7.0, -1.0, 2.0, 0.5};
    expectSortedLikeStd(v);
}

// NaN is outside what callers pass, but the sort must still finish; numbers
// come out ascending between NaNs of negative sign in front and of positive
// sign behind.
TEST(Sort, NanInputFinishes) {
    Rng rng(4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t n : {10u, 12u, 50u, 1000u, 30000u})
        for (int share : {1, 3, 50}) {
            std::vector<double> v(n);
            std::size_t nans = 0;
            for (auto& x : v) {
                if (int(rng.next() % 100) < share) {
                    // Negating the NaN sets its sign bit, giving both kinds that the checks below
                    // separate.
                    x = rng.next() % 2 ? nan : -nan;
                    ++nans;
                } else {
                    x = double(rng.uniformInt(-20, 20));
                }
            }
            ASSERT_EQ(kbr::sortAscending_64f_I(v.data(), int32_t(n)), StatusOk);
            // lo skips the leading NaNs with the sign set and hi drops the trailing NaNs without
            // it; the middle must hold no NaN, and the count removed must equal the NaNs placed,
            // so each NaN ends up at its own end.
            std::size_t lo = 0, hi = n;
            while (lo < n && std::isnan(v[lo]) && std::signbit(v[lo])) ++lo;
            while (hi > lo && std::isnan(v[hi - 1]) && !std::signbit(v[hi - 1])) --hi;
            for (std::size_t i = lo; i < hi; ++i) ASSERT_FALSE(std::isnan(v[i]));
            EXPECT_EQ(n - (hi - lo), nans);
            EXPECT_TRUE(std::is_sorted(v.begin() + std::ptrdiff_t(lo), v.begin() + std::ptrdiff_t(hi)));
        }
    // Only finishing with StatusOk is required when every element is NaN.
    std::vector<double> allNan(100, nan);
    EXPECT_EQ(kbr::sortAscending_64f_I(allNan.data(), 100), StatusOk);
}

}  // namespace
