// The exact Euclidean distance transform against the smallest dx^2 + dy^2
// over the zero pixels, found exactly in integers (per column the nearest
// zero, then every column), rounded once to float and rooted: bit for bit on
// every width and height 1-70 with zero shares 0-30 %, padded steps, ROI
// offsets inside a random margin, and a long row whose squares round. Under
// every rounding mode against the passes' rules computed in that mode. Also
// the worked numbers, the buffer bounds and offsets, and the statuses.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../fast_marching/masks.h"
#include "distance/true_distance.h"
#include "core/vector_math.h"
#include "kbrcv.h"
#include "support/bits.h"
#include "support/caller_block.h"
#include "support/estimate_bounds.h"
#include "support/image.h"
#include "support/rounding.h"

namespace {

using distancetest::CanaryBuffer;
using kbrtest::bits;
using kbrtest::Rng;
using kbrtest::TestImage;

// The smallest squared distance of every pixel, rounded once to float
// (FLT_MAX where the image has no zero pixel).
std::vector<float> squares(const TestImage<uint8_t>& src) {
    const int w = src.width(), h = src.height();
    constexpr int64_t kNone = INT64_MAX;
    // Vertical squared distance to the nearest zero of each column.
    std::vector<int64_t> col(std::size_t(w) * h, kNone);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            for (int j = 0; j < h; ++j)
                if (src.at(x, j) == 0) {
                    const int64_t dy = j - y;
                    col[std::size_t(y) * w + x] = std::min(col[std::size_t(y) * w + x], dy * dy);
                }
    std::vector<float> out(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int64_t best = kNone;
            for (int i = 0; i < w; ++i) {
                const int64_t c = col[std::size_t(y) * w + i];
                if (c == kNone) continue;
                const int64_t dx = i - x;
                best = std::min(best, dx * dx + c);
            }
            out[std::size_t(y) * w + x] = best == kNone ? FLT_MAX : float(best);
        }
    return out;
}

int bufferSize(int w, int h) {
    int size = -1;
    EXPECT_EQ(kbriTrueDistanceTransformGetBufferSize_8u32f_C1R({w, h}, &size), StatusOk);
    return size;
}

// The transform's values, and the library's square root of the reference
// squares applied to rows at the destination rows' alignment (the root takes
// a path by alignment): the transform must give these bit for bit.
struct Result {
    std::vector<float> got, want;
};

Result transform(const TestImage<uint8_t>& src, int dstPad = 8, int dstOffset = 4, int bufOffset = 5,
                 const std::vector<float>* reference = nullptr) {
    const int w = src.width(), h = src.height();
    TestImage<float> dst(w, h, 1, 0, dstPad, dstOffset);
    CanaryBuffer buf(bufferSize(w, h), bufOffset);
    EXPECT_EQ(kbriTrueDistanceTransform_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h},
                                                  buf.data()),
              StatusOk);
    EXPECT_TRUE(dst.guardsIntact());
    EXPECT_TRUE(buf.intact());
    Result r;
    const std::vector<float> sq = reference ? *reference : squares(src);
    std::vector<float> row(std::size_t(w) + 8);
    namespace est = kbrtest::estimate;
    const double rootBound =
        est::rootStepBound((_mm_getcsr() & 0x6000u) == 0 ? est::Rounding::Nearest : est::Rounding::Directed);
    for (int y = 0; y < h; ++y) {
        const auto mis = (reinterpret_cast<std::uintptr_t>(dst.row(y)) - reinterpret_cast<std::uintptr_t>(row.data())) & 15;
        // An odd destination's root has the head of the next 4-byte phase.
        float* p = row.data() + (mis + 3) / 4;
        for (int x = 0; x < w; ++x) p[x] = sq[std::size_t(y) * w + x];
        kbr::sqrt_32f_I(p, w);
        for (int x = 0; x < w; ++x) {
            float v;  // read bytewise: the destination may lie at any byte address
            std::memcpy(&v, dst.row(y) + x, sizeof v);
            r.got.push_back(v);
            r.want.push_back(p[x]);
            // The library's root (estimate and one Newton step in single
            // precision on its vector body) stays within the root step's
            // bound of the exact root, whatever the processor's estimate.
            const double exact = std::sqrt(double(sq[std::size_t(y) * w + x]));
            if (!std::isinf(exact)) {
                EXPECT_TRUE(est::withinRelative(p[x], exact, rootBound)) << "(" << x << ", " << y << ")";
            }
        }
    }
    return r;
}

::testing::AssertionResult sameBits(const std::vector<float>& got, const std::vector<float>& want, int w) {
    for (std::size_t i = 0; i < want.size(); ++i)
        if (bits(got[i]) != bits(want[i]))
            return ::testing::AssertionFailure() << "pixel (" << i % w << ", " << i / w << "): " << got[i]
                                                 << ", want " << want[i];
    return ::testing::AssertionSuccess();
}

// Every width and every height 1-70 (each paired with a random other side),
// zero shares 0-30 %, a margin of random pixels around the ROI that must not
// count, and random step padding and alignment.
TEST(TrueDistance, MatchesExactMinimumOverZeroPixels) {
    Rng rng(0x45445431);
    for (int i = 0; i < 140; ++i) {
        const int side = 1 + i % 70, other = 1 + int(rng.uniformInt(0, 69));
        const int w = i < 70 ? side : other, h = i < 70 ? other : side;
        TestImage<uint8_t> src(w, h, 1, 2, int(rng.uniformInt(0, 9)), int(rng.uniformInt(0, 15)));
        distancetest::randomMask(src, rng, int(rng.uniformInt(0, 30)));
        const Result r = transform(src, 4 * int(rng.uniformInt(0, 4)), 4 * int(rng.uniformInt(0, 3)),
                                   int(rng.uniformInt(0, 15)));
        ASSERT_TRUE(sameBits(r.got, r.want, w))
            << w << "x" << h;
    }
}

// A destination at any byte address (as the chamfer transforms accept) gives
// the values of an aligned one whose rows' root starts its vector body at the
// same element (the next 4-byte boundary).
TEST(TrueDistance, DestinationAtAnyByte) {
    Rng rng(0x45445433);
    for (int offset : {1, 2, 3, 5, 9, 13}) {
        TestImage<uint8_t> src(37 + offset, 9);
        distancetest::randomMask(src, rng, 5);
        const Result odd = transform(src, 4, offset);
        EXPECT_TRUE(sameBits(odd.got, odd.want, src.width())) << "offset " << offset;
        EXPECT_TRUE(sameBits(odd.got, transform(src, 4, (offset + 3) & ~3).got, src.width())) << "offset " << offset;
    }
}

TEST(TrueDistance, DiscAndMazeMasks) {
    Rng rng(9);
    for (int i = 0; i < 24; ++i) {
        const int w = 1 + int(rng.uniformInt(0, 59)), h = 1 + int(rng.uniformInt(0, 59));
        TestImage<uint8_t> src(w, h);
        if (i % 3 == 2) distancetest::mazeMask(src, i % 2 == 0);
        else distancetest::discMask(src, rng, i % 3 == 1);
        const Result r = transform(src);
        ASSERT_TRUE(sameBits(r.got, r.want, w)) << w << "x" << h;
    }
}

// Squares above 2^24 are rounded to float before the root.
TEST(TrueDistance, LongRowRoundsLargeSquares) {
    TestImage<uint8_t> src(5000, 1);
    src.fill([](int x, int, int) { return x == 4999 ? 0 : 1; });
    const Result r = transform(src);
    EXPECT_TRUE(sameBits(r.got, r.want, 5000));
    EXPECT_EQ(bits(squares(src)[0]), bits(float(int64_t(4999) * 4999)));
}

TEST(TrueDistance, WorkedCases) {
    TestImage<uint8_t> zeros(7, 5);
    EXPECT_TRUE(sameBits(transform(zeros).got, std::vector<float>(35, 0.0f), 7));

    TestImage<uint8_t> none(45, 4);
    none.fill([](int, int, int) { return 200; });
    // The library's root of FLT_MAX: 1.8446742e19 up to the last bits, which
    // depend on the processor's estimate (and the pixel's place in its row).
    const Result noZero = transform(none);
    EXPECT_TRUE(sameBits(noZero.got, noZero.want, 45));
    for (float v : noZero.got)
        EXPECT_TRUE(kbrtest::estimate::withinRelative(v, std::sqrt(double(FLT_MAX)), kbrtest::estimate::rootStepBound()));

    TestImage<uint8_t> one(11, 8);
    one.fill([](int x, int y, int) { return x == 3 && y == 6 ? 0 : 1; });
    const std::vector<float> got = transform(one).got;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(got[std::size_t(y) * 11 + x], std::sqrt(float((x - 3) * (x - 3) + (y - 6) * (y - 6))));

    // Columns 1-5 hold no zero pixel: their distances come from the row pass.
    TestImage<uint8_t> cols(8, 6);
    cols.fill([](int x, int y, int) { return (x == 0 && y == 5) || (x == 7 && y == 0) ? 0 : 1; });
    const Result r = transform(cols);
    EXPECT_TRUE(sameBits(r.got, r.want, 8));
    EXPECT_EQ(r.got[4 * 8 + 2], std::sqrt(5.0f));  // (2, 4): dx 2, dy 1 to (0, 5)
}

TEST(TrueDistance, WidthOneAndHeightOne) {
    TestImage<uint8_t> column(1, 9);
    column.fill([](int, int y, int) { return y == 2 || y == 7 ? 0 : 5; });
    EXPECT_TRUE(sameBits(transform(column).got, {2, 1, 0, 1, 2, 2, 1, 0, 1}, 1));
    TestImage<uint8_t> row(9, 1);
    row.fill([](int x, int, int) { return x == 2 || x == 7 ? 0 : 5; });
    EXPECT_TRUE(sameBits(transform(row).got, {2, 1, 0, 1, 2, 2, 1, 0, 1}, 9));
}

// The squared distances as the transform's two passes form them, in the
// current rounding mode, written from the rules: per column the bottom-up
// counts (h more below the last row) and the top-down u = min(u + 1, count)
// looked up in the square table (j^2 rounded once to float, FLT_MAX from h
// on); per row the lower envelope of the parabolas with the boundaries
// s = (((f(q) + q^2) - f(v)) - v^2) * (0.5 / (q - v)), every operation one
// single-precision rounding, and the values square(|x - v|) + f(v).
std::vector<float> passSquares(const TestImage<uint8_t>& src) {
    const int w = src.width(), h = src.height();
    std::vector<float> D(std::size_t(w) * h);
    std::vector<float> T(std::size_t(2 * h), FLT_MAX);
    for (int j = 0; j < h; ++j) T[std::size_t(j)] = float(int64_t(j) * j);
    std::vector<int> count(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x) {
        int g = h - 1;
        for (int y = h - 1; y >= 0; --y) count[std::size_t(y)] = g = src.at(x, y) != 0 ? g + 1 : 0;
        int u = h - 1;
        for (int y = 0; y < h; ++y) {
            u = std::min(u + 1, count[std::size_t(y)]);
            D[std::size_t(y) * w + x] = T[std::size_t(u)];
        }
    }
    std::vector<float> sq(static_cast<std::size_t>(w)), recip(static_cast<std::size_t>(w), 0.0f);
    std::vector<float> z(static_cast<std::size_t>(w) + 1);
    std::vector<int> v(static_cast<std::size_t>(w));
    for (int k = 0; k < w; ++k) sq[std::size_t(k)] = float(int64_t(k) * k);
    for (int k = 1; k < w; ++k) recip[std::size_t(k)] = 0.5f / float(k);
    for (int y = 0; y < h; ++y) {
        const std::vector<float> f(D.begin() + std::ptrdiff_t(y) * w, D.begin() + std::ptrdiff_t(y + 1) * w);
        int k = 0;
        v[0] = 0;
        z[0] = -FLT_MAX;
        z[1] = FLT_MAX;
        for (int q = 1; q < w; ++q) {
            auto cut = [&](int p) {
                return (((f[std::size_t(q)] + sq[std::size_t(q)]) - f[std::size_t(p)]) - sq[std::size_t(p)]) *
                       recip[std::size_t(q - p)];
            };
            float s = cut(v[std::size_t(k)]);
            while (s <= z[std::size_t(k)]) s = cut(v[std::size_t(--k)]);
            ++k;
            v[std::size_t(k)] = q;
            z[std::size_t(k)] = s;
            z[std::size_t(k) + 1] = FLT_MAX;
        }
        k = 0;
        for (int x = 0; x < w; ++x) {
            while (z[std::size_t(k) + 1] < float(x)) ++k;
            const int p = v[std::size_t(k)];
            D[std::size_t(y) * w + x] = sq[std::size_t(std::abs(x - p))] + f[std::size_t(p)];
        }
    }
    return D;
}

// Every rounding mode: the squares the passes form in that mode (on small
// images with zero pixels the exact minima, which no rounding reaches; past
// 4096 rounded squares; without a zero pixel FLT_MAX plus a square, which
// rounds to infinity upward), rooted by the library's square root at the
// destination rows' alignment, bit for bit. Also in bounds, and the root
// within its relative bound of the exact root of the square.
TEST(TrueDistance, EveryRoundingModeFollowsThePasses) {
    Rng rng(11);
    std::vector<TestImage<uint8_t>> images;
    images.emplace_back(37, 23);
    distancetest::randomMask(images.back(), rng, 2);
    for (int x = 0; x < 37; x += 3)
        for (int y = 0; y < 23; ++y) images.back().at(x, y) = 1;  // columns without a zero pixel
    images.emplace_back(29, 17);
    distancetest::discMask(images.back(), rng, true);
    images.emplace_back(45, 4);
    images.back().fill([](int, int, int) { return 200; });  // no zero pixel
    images.emplace_back(5000, 1);
    images.back().fill([](int x, int, int) { return x == 4999 ? 0 : 1; });
    images.emplace_back(3, 4700);
    images.back().fill([](int x, int y, int) { return x == 1 && y == 0 ? 0 : 1; });
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
        for (const TestImage<uint8_t>& src : images) {
            const int w = src.width(), h = src.height();
            SCOPED_TRACE(testing::Message() << m.name << " " << w << "x" << h);
            const std::vector<float> sq = passSquares(src);
            if (int64_t(w) * h <= 37 * 23) {
                const std::vector<float> exact = squares(src);
                for (std::size_t i = 0; i < exact.size(); ++i) {
                    if (exact[i] < FLT_MAX) {
                        ASSERT_EQ(bits(sq[i]), bits(exact[i])) << "the passes' square at " << i;
                    }
                }
            }
            // The roots within the root step's bound for this mode (checked
            // by transform()); an infinite square stays infinite.
            const Result r = transform(src, 8, 4, 5, &sq);
            ASSERT_TRUE(sameBits(r.got, r.want, w));
            for (std::size_t i = 0; i < sq.size(); ++i) {
                if (std::isinf(sq[i])) {
                    ASSERT_TRUE(std::isinf(r.got[i])) << i;
                }
            }
        }
    });
}

// The entry other areas call gives the exports' results.
TEST(TrueDistance, InternalEntry) {
    Rng rng(4);
    TestImage<uint8_t> src(13, 10);
    distancetest::randomMask(src, rng, 10);
    TestImage<float> dst(13, 10, 1, 0, 8, 4);  // the layout transform() uses
    int size = 0;
    ASSERT_EQ(kbr::trueDistanceTransformBufferSize({13, 10}, &size), StatusOk);
    std::vector<uint8_t> buf(static_cast<std::size_t>(size));
    ASSERT_EQ(kbr::trueDistanceTransform(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {13, 10}, buf.data()),
              StatusOk);
    std::vector<float> got;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 13; ++x) got.push_back(dst.at(x, y));
    EXPECT_TRUE(sameBits(got, transform(src).got, 13));
}

TEST(TrueDistanceBuffer, Sizes) {
    EXPECT_EQ(bufferSize(1, 1), 292);
    EXPECT_EQ(bufferSize(1920, 1080), 52 * 1920 + 84);
    EXPECT_EQ(bufferSize(5, 1081), 52 * 1084 + 84);
    const int limit = int((int64_t(INT32_MAX) - 84) / 52 / 4 * 4);  // largest multiple of 4 that fits
    int size = -1;
    EXPECT_EQ(kbriTrueDistanceTransformGetBufferSize_8u32f_C1R({limit, 1}, &size), StatusOk);
    EXPECT_EQ(size, 52 * limit + 84);
    size = -1;
    EXPECT_EQ(kbriTrueDistanceTransformGetBufferSize_8u32f_C1R({1, limit + 1}, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
}

TEST(TrueDistanceBuffer, ExactSizeAtAnyOffsetIsWrittenOnlyInside) {
    Rng rng(21);
    for (int offset = 0; offset < 16; ++offset) {
        for (ImageSize roi : {ImageSize{1, 1}, ImageSize{int(1 + rng.uniformInt(0, 40)), int(1 + rng.uniformInt(0, 40))}}) {
            TestImage<uint8_t> src(roi.width, roi.height);
            distancetest::randomMask(src, rng, 15);
            TestImage<float> dst(roi.width, roi.height);
            CanaryBuffer buf(bufferSize(roi.width, roi.height), offset);
            ASSERT_EQ(kbriTrueDistanceTransform_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi,
                                                          buf.data()),
                      StatusOk);
            EXPECT_TRUE(buf.intact()) << "offset " << offset;
        }
    }
}

// The work buffer at every offset 0..63 from a 64-byte boundary (its tables
// start at its first 16-byte boundary), wider than high and higher than
// wide: the same values.
TEST(TrueDistanceBuffer, SameResultsAtEveryBlockOffset) {
    Rng rng(0x45445435);
    for (ImageSize roi : {ImageSize{23, 13}, ImageSize{9, 26}}) {
        SCOPED_TRACE(testing::Message() << roi.width << "x" << roi.height);
        TestImage<uint8_t> src(roi.width, roi.height, 1, 0, 3);
        distancetest::randomMask(src, rng, 6);
        TestImage<float> dst(roi.width, roi.height, 1, 0, 4);
        const int size = bufferSize(roi.width, roi.height);
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            kbrtest::CallerBlock buf(size, offset, uint8_t(offset * 41));
            EXPECT_EQ(kbriTrueDistanceTransform_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi,
                                                          buf.data()),
                      StatusOk);
            EXPECT_TRUE(buf.guardsIntact() && dst.guardsIntact()) << "offset " << offset;
            return kbrtest::bytesOf(dst);
        });
    }
}

// The buffer is scratch, rebuilt by every call and holding no address: one
// moved after a call (copied elsewhere, the original freed) serves the next
// call alike.
TEST(TrueDistanceBuffer, MovedBufferServesAlike) {
    Rng rng(0x45445436);
    TestImage<uint8_t> src(31, 7);
    distancetest::randomMask(src, rng, 8);
    TestImage<float> first(31, 7), second(31, 7);
    kbrtest::CallerBlock buf(bufferSize(31, 7), 3);
    ASSERT_EQ(kbriTrueDistanceTransform_8u32f_C1R(src.roi(), src.stepInt(), first.roi(), first.stepInt(), {31, 7},
                                                  buf.data()),
              StatusOk);
    buf = kbrtest::moveBlock(buf, 50);
    ASSERT_EQ(kbriTrueDistanceTransform_8u32f_C1R(src.roi(), src.stepInt(), second.roi(), second.stepInt(), {31, 7},
                                                  buf.data()),
              StatusOk);
    EXPECT_EQ(kbrtest::bytesOf(second), kbrtest::bytesOf(first));
    EXPECT_TRUE(buf.guardsIntact());
}

TEST(TrueDistanceStatus, BufferSizeQuery) {
    int size = -1;
    EXPECT_EQ(kbriTrueDistanceTransformGetBufferSize_8u32f_C1R({0, 0}, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriTrueDistanceTransformGetBufferSize_8u32f_C1R({0, 5}, &size), StatusBadSize);
    EXPECT_EQ(kbriTrueDistanceTransformGetBufferSize_8u32f_C1R({5, -2}, &size), StatusBadSize);
    EXPECT_EQ(size, -1);
}

TEST(TrueDistanceStatus, CheckOrderAndNothingWritten) {
    const int w = 6, h = 3;
    TestImage<uint8_t> src(w, h);
    Rng rng(2);
    distancetest::randomMask(src, rng, 20);
    struct Case {
        const char* name;
        bool nullSrc, nullDst, nullBuf;
        ImageSize roi;
        int srcStep, dstStep;
        StatusCode want;
    };
    const int ss = src.stepInt(), ds = 4 * w + 8;
    const Case cases[] = {
        {"null source", true, false, false, {0, 0}, 0, 0, StatusNullPointer},
        {"null destination", false, true, false, {w, h}, ss, ds, StatusNullPointer},
        {"null buffer", false, false, true, {w, h}, ss, ds, StatusNullPointer},
        {"width", false, false, false, {0, -1}, 0, 0, StatusBadSize},
        {"height", false, false, false, {w, 0}, 0, 0, StatusBadSize},
        {"source step", false, false, false, {w, h}, w - 1, 2, StatusBadStep},
        {"destination step", false, false, false, {w, h}, ss, 4 * w - 1, StatusBadStep},
        {"misaligned step", false, false, false, {w, h}, ss, 4 * w + 1, StatusMisalignedStep},
        {"buffer too large", false, false, false, {1 << 26, 1}, 1 << 26, 1 << 28, StatusSizeTooLarge},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(std::size_t(ds) * h, distancetest::kCanary);
        CanaryBuffer buf(bufferSize(w, h), 3);
        const StatusCode s = kbriTrueDistanceTransform_8u32f_C1R(
            c.nullSrc ? nullptr : src.roi(), c.srcStep, c.nullDst ? nullptr : reinterpret_cast<float*>(dst.data()),
            c.dstStep, c.roi, c.nullBuf ? nullptr : buf.data());
        EXPECT_EQ(s, c.want) << c.name;
        EXPECT_TRUE(buf.untouched()) << c.name;
        for (uint8_t b : dst) ASSERT_EQ(b, distancetest::kCanary) << c.name;
    }
}

}  // namespace
