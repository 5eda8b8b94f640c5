// Gradient vectors with border: dx and dy against the operators applied to
// the ROI extended by the border rule (the float Sobel with its own order of
// the first column sums of each kernel call), magnitude and angle from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "derivative_support.h"
#include "core/vector_math.h"
#include "filter/derivative/derivative.h"
#include "filter/derivative/gradient_kernels.h"
#include "support/estimate_bounds.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using dertest::Padded;
using dertest::bits;
using dertest::WorkBuffer;
using kbrtest::Rng;
using kbrtest::TestImage;

// The three operators under test. Sobel5 is the only one with a 5x5 window, and the Scharr entry
// is always driven with the 3x3 mask code.
enum class Op { Sobel3, Sobel5, Scharr };

// Window radius is 2 for the 5x5 Sobel and 1 otherwise. It sizes the padded reference image and
// the band widths in callStart.
int radius(Op op) { return op == Op::Sobel5 ? 2 : 1; }
int maskOf(Op op) { return op == Op::Sobel5 ? MaskCode5x5 : MaskCode3x3; }

// The first column of the kernel call that computes output (x, y): the
// drivers cut the ROI into bands along the built sides and an interior.
int callStart(int x, int y, int w, int h, int r, int border) {
    // Whole-copy path: one call covers every output, so the first column is 0. This happens when
    // every side is read from memory, or when the ROI is narrower than 4r in either direction
    // (below 4 for r = 1, below 8 for r = 2).
    if ((border & BorderReadAll) == BorderReadAll || std::min(w, h) < 4 * r) return 0;
    // Each band width is 0 on a side whose read flag is set and r on a side the driver builds.
    // Example: 12x12, r = 1, no flags gives T = B = L = R = 1; output (5, 5) then starts at 1,
    // (11, 5) at 11, and (5, 0) or (0, 5) at 0.
    const int T = border & BorderReadTop ? 0 : r, B = border & BorderReadBottom ? 0 : r;
    const int L = border & BorderReadLeft ? 0 : r, R = border & BorderReadRight ? 0 : r;
    // Rows in the top or bottom band belong to a call that starts at column 0.
    if (y < T || y >= h - B) return 0;
    if (x < L) return 0;
    // The right band is its own call, starting r columns before the right edge.
    if (x >= w - R) return w - r;
    return L;
}

// dx and dy of one output from the padded image, in the operators' order.
template <class T, class V>
void referenceGradient(Op op, const Padded<T>& p, int x, int y, int x0, V& dx, V& dy) {
    // Pixels are read as the accumulation type V: float for float sources, int for 8u. The 8u
    // reference therefore sums exactly, and its order of addition has no effect.
    auto px = [&](int c, int row) { return V(p.at(c, row)); };
    if (op == Op::Scharr) {
        // Scharr: S smooths a column with weights 3, 10, 3 and D differences it. dx is right minus
        // left, so it is positive for intensity rising to the right.
        auto S = [&](int c) { return (px(c, y - 1) + px(c, y + 1)) * V(3) + px(c, y) * V(10); };
        auto D = [&](int c) { return px(c, y + 1) - px(c, y - 1); };
        dx = S(x + 1) - S(x - 1);
        dy = D(x) * V(10) + (D(x - 1) + D(x + 1)) * V(3);
    } else if (op == Op::Sobel3) {
        // Sobel3 smoothing adds the lower neighbour before the upper one for the call's first two
        // columns (x0 - 1 and x0), and the other way round elsewhere. Only float rounding can see
        // the difference.
        auto S = [&](int c) {
            return (c - x0 == -1 || c - x0 == 0) ? (px(c, y) * V(2) + px(c, y + 1)) + px(c, y - 1)
                                                 : (px(c, y) * V(2) + px(c, y - 1)) + px(c, y + 1);
        };
        auto D = [&](int c) { return px(c, y + 1) - px(c, y - 1); };
        // Sobel dx is left minus right, the opposite sign of Scharr. A step from 0 to 100 gives
        // -400 here and +1600 for Scharr, as StepEdgeValues pins.
        dx = S(x - 1) - S(x + 1);
        // The centre column's weight of 2 is applied as two separate additions of D(x), in this
        // order.
        dy = (D(x) + (D(x - 1) + D(x))) + D(x + 1);
    } else {
        // Column smoothing with weights 1, 4, 6, 4, 1, outer pair first.
        auto S = [&](int c) {
            return ((px(c, y - 2) + px(c, y + 2)) + (px(c, y - 1) + px(c, y + 1)) * V(4)) + px(c, y) * V(6);
        };
        // Column difference with weights -1, -2, 0, 2, 1. The outer pair is added in an order that
        // depends on whether c is one of the call's first two columns.
        auto D = [&](int c) {
            const V near = (px(c, y + 1) - px(c, y - 1)) * V(2);
            return (c - x0 == -2 || c - x0 == -1) ? (near + px(c, y + 2)) - px(c, y - 2)
                                                  : (near - px(c, y - 2)) + px(c, y + 2);
        };
        // Row weights 1, 2, 0, -2, -1 on the smoothed columns, so dx is again left minus right.
        dx = (S(x - 2) + (S(x - 1) - S(x + 1)) * V(2)) - S(x + 2);
        dy = ((D(x - 2) + D(x) * V(6)) + (D(x - 1) + D(x + 1)) * V(4)) + D(x + 2);
    }
}

// Per source type: the output component type, the entry signature, the Sobel or Scharr entry, and
// the pixel type code for the buffer size query.
template <class S>
struct Types;
template <>
struct Types<uint8_t> {
    using D = int16_t;
    using Entry = StatusCode (*)(const uint8_t*, int32_t, int16_t*, int32_t, int16_t*, int32_t, int16_t*, int32_t,
                                 float*, int32_t, ImageSize, int32_t, int32_t, int32_t, uint8_t, uint8_t*);
    static Entry entry(Op op) {
        return op == Op::Scharr ? kbr::gradientComponentsScharr_8u16s_C1R : kbr::gradientComponentsSobel_8u16s_C1R;
    }
    static PixelTypeCode type() { return PixelType8u; }
};
template <>
struct Types<float> {
    using D = float;
    using Entry = StatusCode (*)(const float*, int32_t, float*, int32_t, float*, int32_t, float*, int32_t, float*,
                                 int32_t, ImageSize, int32_t, int32_t, int32_t, float, uint8_t*);
    static Entry entry(Op op) {
        return op == Op::Scharr ? kbr::gradientComponentsScharr_32f_C1R : kbr::gradientComponentsSobel_32f_C1R;
    }
    static PixelTypeCode type() { return PixelType32f; }
};

// One call with the outputs of `outputs` (bit set: given) against the
// reference; returns false after reporting the first difference.
template <class S>
bool checkCall(Op op, const TestImage<S>& src, int border, S value, int outputs, int norm, int bufferOffset) {
    using D = typename Types<S>::D;
    const int w = src.width(), h = src.height(), r = radius(op);
    const ImageSize roi{w, h};
    constexpr int e = sizeof(D);
    TestImage<D> dx(w, h, 1, 0, 3 * e, e), dy(w, h, 1, 0, 5 * e, 2 * e), mag(w, h, 1, 0, e, 3 * e);
    TestImage<float> angle(w, h, 1, 0, 4, 12);
    // Sentinel 77 goes into every output, so an output passed as null can be checked below as
    // untouched.
    for (auto* im : {&dx, &dy, &mag}) im->fill([](int, int, int) { return D(77); });
    angle.fill([](int, int, int) { return 77.0f; });
    int size = 0;
    // The work buffer is exactly the size reported for this ROI, mask and type, placed
    // bufferOffset bytes past a 32-byte boundary. Any use beyond it hits the guard bytes.
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize(roi, maskOf(op), Types<S>::type(), 1, &size), StatusOk);
    WorkBuffer buf(size, bufferOffset);
    // Bits 1, 2, 4 and 8 of outputs select dx, dy, magnitude and angle. A clear bit passes a null
    // pointer for that output.
    const StatusCode st = Types<S>::entry(op)(
        src.roi(), src.stepInt(), outputs & 1 ? dx.roi() : nullptr, dx.stepInt(), outputs & 2 ? dy.roi() : nullptr,
        dy.stepInt(), outputs & 4 ? mag.roi() : nullptr, mag.stepInt(), outputs & 8 ? angle.roi() : nullptr,
        angle.stepInt(), roi, maskOf(op), norm, border, value, buf.data());
    const std::string what = "op " + std::to_string(int(op)) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " border " + std::to_string(border) + " outputs " + std::to_string(outputs);
    EXPECT_EQ(st, StatusOk) << what;
    // Stray writes are checked before any value, and they end the check.
    if (!(dx.guardsIntact() && dy.guardsIntact() && mag.guardsIntact() && angle.guardsIntact() && buf.guardIntact())) {
        ADD_FAILURE() << "write outside the outputs or the buffer: " << what;
        return false;
    }
    // The reference source is the ROI extended by r pixels on each side through the border rule,
    // with `value` wherever the rule yields no pixel.
    const Padded<S> p = dertest::padded(src, border, value, r);
    using V = std::conditional_t<std::is_same_v<S, float>, float, int>;
    // Reference dx and dy are computed for every pixel even when those outputs are not requested,
    // because the magnitude and angle checks use them.
    std::vector<D> rdx(size_t(w) * h), rdy(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            V gx, gy;
            // callStart gives the first column of the call producing (x, y), which decides the
            // float order of additions.
            referenceGradient<S, V>(op, p, x, y, callStart(x, y, w, h, r, border), gx, gy);
            // For 8u, int narrows to int16_t; the 5x5 Sobel reaches at most 12240 in magnitude, as
            // the corner case pins. For float the value is unchanged.
            rdx[size_t(y) * w + x] = D(gx);
            rdy[size_t(y) * w + x] = D(gy);
        }
    for (int y = 0; y < h; ++y) {
        const D* ex = &rdx[size_t(y) * w];
        const D* ey = &rdy[size_t(y) * w];
        std::vector<float> wantAngle(w), fx(w), fy(w);
        for (int x = 0; x < w; ++x) fx[x] = float(ex[x]), fy[x] = float(ey[x]);
        // The wanted angle is the library's float arc tangent of the reference components, taken a
        // whole row at a time.
        kbr::atan2_32f(fy.data(), fx.data(), wantAngle.data(), w);
        for (int x = 0; x < w; ++x) {
            const std::string at = what + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            // Float outputs are compared by bit pattern, so -0 against +0, or any NaN, counts as a
            // difference.
            auto same = [](D a, D b) {
                if constexpr (std::is_same_v<D, float>) return bits(a) == bits(b);
                else return a == b;
            };
            if (!same(dx.at(x, y), (outputs & 1) ? ex[x] : D(77))) {
                ADD_FAILURE() << "dx " << at << ": " << dx.at(x, y) << " want " << ex[x];
                return false;
            }
            if (!same(dy.at(x, y), (outputs & 2) ? ey[x] : D(77))) {
                ADD_FAILURE() << "dy " << at << ": " << dy.at(x, y) << " want " << ey[x];
                return false;
            }
            if (outputs & 4) {
                // Exact magnitude in double: |dx| + |dy| for L1, the square root of the sum of
                // squares otherwise.
                const double exact = norm == GradientNormL1 ? std::fabs(double(ex[x])) + std::fabs(double(ey[x]))
                                                            : std::sqrt(double(ex[x]) * ex[x] + double(ey[x]) * ey[x]);
                bool ok;
                if constexpr (std::is_same_v<D, float>) {
                    const float l1 = std::fabs(ex[x]) + std::fabs(ey[x]);
                    // L2: the float magnitude's step on the float sum of the
                    // squares (two roundings on top of the squares'), within
                    // its bound of the exact value for any estimate.
                    namespace est = kbrtest::estimate;
                    const double u = est::unitRoundoff(est::Rounding::Nearest);
                    // Allowed relative error: the magnitude step's own bound composed with two
                    // round-to-nearest unit roundoffs, one for each float rounding named above.
                    const double l2Bound = est::composed(est::magnitudeStepBound(), est::composed(u, u), 0.5);
                    // L1 must equal the float sum of absolute values bit for bit; L2 here only has
                    // to lie within the bound.
                    ok = norm == GradientNormL1 ? bits(mag.at(x, y)) == bits(l1)
                                                : bool(est::withinRelative(mag.at(x, y), exact, l2Bound));
                    // And bit for bit the float magnitude on this processor's
                    // estimate, where a rounding changed would still pass the
                    // bound.
                    const float l2 = est::magnitudeOf(ex[x], ey[x]);
                    // This runs only after the bound has passed, so a result outside the bound is
                    // reported as a plain magnitude error.
                    if (ok && norm != GradientNormL1 && bits(mag.at(x, y)) != bits(l2)) {
                        ADD_FAILURE() << "L2 magnitude " << at << " of (" << ex[x] << ", " << ey[x]
                                      << "): " << mag.at(x, y) << " want " << l2 << " bit for bit";
                        return false;
                    }
                } else {
                    // 8u rounds the exact magnitude to nearest, halves away from zero. For
                    // example, dx = 3 and dy = 4 give 5 under L2 and 7 under L1.
                    ok = mag.at(x, y) == int16_t(std::lround(exact));
                }
                if (!ok) {
                    ADD_FAILURE() << "magnitude " << at << ": " << mag.at(x, y) << " want " << exact;
                    return false;
                }
            }
            // A requested angle must match bit for bit; an unrequested angle must still hold 77.
            if ((outputs & 8) ? bits(angle.at(x, y)) != bits(wantAngle[x]) : angle.at(x, y) != 77.0f) {
                ADD_FAILURE() << "angle " << at << ": " << angle.at(x, y) << " want " << wantAngle[x];
                return false;
            }
        }
    }
    return true;
}

// Every ROI of 1 to 12 by 1 to 12 (whole-copy path and band path), every
// accepted border word, both operators and masks, all four outputs.
template <class S>
void sweepSmallRois(uint64_t seed) {
    Rng rng(seed);
    int caseIndex = 0;
    for (int h = 1; h <= 12; ++h)
        for (int w = 1; w <= 12; ++w) {
            // BorderReadAll reads up to 2 pixels outside the ROI for the 5x5 Sobel, which the 2
            // here provides for. The last argument varies with the ROI size.
            TestImage<S> src(w, h, 1, 2, 5 * int(sizeof(S)), (w + 2 * h) % 8 * int(sizeof(S)));
            if constexpr (std::is_same_v<S, float>) src.fillRandom(rng, -100.0, 100.0);
            else src.fillRandom(rng);
            for (int border : dertest::acceptedBorderWords())
                for (Op op : {Op::Sobel3, Op::Sobel5, Op::Scharr}) {
                    // A fixed value is drawn per case; only the fixed-value border kind uses it.
                    const S value = S(rng.uniformInt(0, 255));
                    // Norm and buffer offset rotate with the case index: L2 and L1 alternate, and
                    // offsets step through 0, 1 and 2 elements.
                    const int norm = caseIndex % 2 ? GradientNormL1 : GradientNormL2;
                    const int offset = int(sizeof(S)) * (caseIndex % 3);
                    ++caseIndex;
                    // 15 requests every output. The sweep returns at the first failing case, which
                    // checkCall has already reported.
                    if (!checkCall(op, src, border, value, 15, norm, offset)) return;
                }
        }
}

// Each sweep runs 144 ROI sizes times 49 border words times 3 operators.
TEST(Gradient, SmallRoisEveryBorderMatchReference8u) { sweepSmallRois<uint8_t>(30); }
TEST(Gradient, SmallRoisEveryBorderMatchReference32f) { sweepSmallRois<float>(300); }

// Every subset of the four outputs, on the small-image path and the band
// path, and long odd rows through the chunked vector bodies.
TEST(Gradient, EveryOutputSubsetAndLargeRois) {
    Rng rng(3030);
    // The sizes fall on both sides of the whole-copy threshold, and include a 1101-wide row and a
    // 260-tall column.
    const ImageSize sizes[] = {{5, 3}, {13, 9}, {1101, 5}, {37, 29}, {9, 260}};
    const int words[] = {BorderReflect, BorderRepeatEdge | BorderReadLeft | BorderReadBottom,
                         BorderFixedValue | BorderReadTop, BorderReadAll};
    for (const ImageSize sz : sizes) {
        TestImage<uint8_t> b(sz.width, sz.height, 1, 2, 3, 1);
        b.fillRandom(rng);
        TestImage<float> f(sz.width, sz.height, 1, 2, 8, 4);
        f.fillRandom(rng, -1e4, 1e4);
        for (int outputs = 0; outputs < 16; ++outputs)
            for (Op op : {Op::Sobel3, Op::Sobel5, Op::Scharr}) {
                // The border word rotates with the subset and operator, so each subset meets
                // several words.
                const int border = words[(outputs + int(op)) % 4];
                // L1 is used for subsets divisible by 3 (0, 3, 6, ...), L2 otherwise.
                const int norm = outputs % 3 ? GradientNormL2 : GradientNormL1;
                ASSERT_TRUE(checkCall(op, b, border, uint8_t(9), outputs, norm, 1));
                ASSERT_TRUE(checkCall(op, f, border, 9.5f, outputs, norm, 4));
            }
    }
}

// Every row width from 1 to 40 (vector strips of 16 and 8 with an
// overlapping last strip, one column at a time below 8), heights across the
// row groups' remainders, source ROIs at every byte offset, on the caller's
// image and on the band path; dx and dy as outputs, and dx only through the
// scratch row that the magnitude needs.
TEST(Gradient, EveryRowWidthAndRowGroup8u) {
    Rng rng(3031);
    const int words[] = {BorderReadAll, BorderRepeatEdge, BorderReflect | BorderReadRight | BorderReadTop};
    int caseIndex = 0;
    for (int w = 1; w <= 40; ++w) {
        // Heights follow the width: w = 1 gives 6, w = 10 gives 17, w = 17 gives 1.
        const int h = 1 + (w * 5) % 17;
        TestImage<uint8_t> src(w, h, 1, 2, 1 + w % 5, w % 16);
        src.fillRandom(rng);
        for (int border : words)
            for (Op op : {Op::Sobel3, Op::Scharr, Op::Sobel5}) {
                // The counter is post-incremented, so subsets alternate starting with 6 (dy and
                // magnitude, with dx only internal) and then 3 (dx and dy). The buffer offset then
                // uses the incremented counter.
                const int outputs = caseIndex++ % 2 ? 3 : 6;
                ASSERT_TRUE(checkCall(op, src, border, uint8_t(200), outputs, GradientNormL1, caseIndex % 3));
            }
    }
}

// ---------------------------------------------------------------------------
// Pinned values.
// ---------------------------------------------------------------------------

struct Outputs {
    TestImage<int16_t> dx, dy, mag;
    TestImage<float> angle;
    Outputs(int w, int h) : dx(w, h), dy(w, h), mag(w, h), angle(w, h) {}
};

StatusCode run8u(Op op, const TestImage<uint8_t>& src, Outputs& o, int norm, int border = BorderRepeatEdge) {
    // A fixed 64 KiB buffer is used here, not the queried size, and only with the 12x12 images
    // below; the fixed value passed is 0.
    std::vector<uint8_t> buf(1 << 16);
    return Types<uint8_t>::entry(op)(src.roi(), src.stepInt(), o.dx.roi(), o.dx.stepInt(), o.dy.roi(), o.dy.stepInt(),
                                     o.mag.roi(), o.mag.stepInt(), o.angle.roi(), o.angle.stepInt(),
                                     {src.width(), src.height()}, maskOf(op), norm, border, 0, buf.data());
}

TEST(Gradient, StepEdgeValues) {
    const float pi = 3.14159265f;
    // A step from 0 to 100 between columns 5 and 6.
    TestImage<uint8_t> vertical(12, 12);
    vertical.fill([](int x, int, int) { return x < 6 ? 0 : 100; });
    for (int norm : {GradientNormL1, GradientNormL2}) {
        Outputs s(12, 12), c(12, 12);
        ASSERT_EQ(run8u(Op::Sobel3, vertical, s, norm), StatusOk);
        ASSERT_EQ(run8u(Op::Scharr, vertical, c, norm), StatusOk);
        for (int x : {5, 6}) {
            // Sobel3 dx at column 5 is S(4) - S(6) = 0 - 4 * 100 = -400, and column 6 gives the
            // same. Scharr gives 16 * 100 = 1600.
            EXPECT_EQ(s.dx.at(x, 4), -400);
            EXPECT_EQ(c.dx.at(x, 4), 1600);
            EXPECT_EQ(s.dy.at(x, 4), 0);
            EXPECT_EQ(c.dy.at(x, 4), 0);
            // With dy = 0, both norms give |dx|.
            EXPECT_EQ(s.mag.at(x, 4), 400);
            EXPECT_EQ(c.mag.at(x, 4), 1600);
            // atan2(0, -400) is pi, and atan2(0, 1600) is 0.
            EXPECT_EQ(s.angle.at(x, 4), pi);  // on an axis the arc tangent is exact
            EXPECT_EQ(c.angle.at(x, 4), 0.0f);
        }
    }
    TestImage<uint8_t> horizontal(12, 12);
    horizontal.fill([](int, int y, int) { return y < 6 ? 0 : 100; });
    Outputs s3(12, 12), s5(12, 12), c(12, 12);
    ASSERT_EQ(run8u(Op::Sobel3, horizontal, s3, GradientNormL2), StatusOk);
    ASSERT_EQ(run8u(Op::Sobel5, horizontal, s5, GradientNormL2), StatusOk);
    ASSERT_EQ(run8u(Op::Scharr, horizontal, c, GradientNormL2), StatusOk);
    // Sobel3 at row 5: D = 100 in columns 3 to 5, weighted 1, 2, 1, gives 400. The angle of (dx 0,
    // dy 400) is pi / 2.
    EXPECT_EQ(s3.dy.at(4, 5), 400);
    EXPECT_EQ(s3.angle.at(4, 5), pi / 2);
    // Scharr at row 6: D = p(7) - p(5) = 100, weighted 3 + 10 + 3 = 16.
    EXPECT_EQ(c.dy.at(4, 6), 1600);
    // Sobel5 dy is each column's D times 16. At row 5, D = 2 * 100 + 100 = 300, giving 4800. At
    // row 4 only the outer pair straddles the edge, so D = 100, giving 1600.
    const int profile[] = {0, 1600, 4800, 4800, 1600, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s5.dy.at(4, 3 + i), profile[i]) << "row " << 3 + i;
    // Two left columns at 255 in a 5x5 neighbourhood: the largest dx.
    TestImage<uint8_t> corner(5, 5, 1, 2);
    // x < 0 addresses the two margin columns left of the ROI, which BorderReadAll lets the 5x5
    // kernel read.
    corner.fill([](int x, int, int) { return x < 0 ? 255 : 0; });
    Outputs o(5, 5);
    std::vector<uint8_t> buf(4096);
    // Mask code 55 selects the 5x5 Sobel.
    ASSERT_EQ(kbr::gradientComponentsSobel_8u16s_C1R(corner.roi(), corner.stepInt(), o.dx.roi(), o.dx.stepInt(),
                                                     o.dy.roi(), o.dy.stepInt(), o.mag.roi(), o.mag.stepInt(),
                                                     o.angle.roi(), o.angle.stepInt(), {5, 5}, 55, GradientNormL2,
                                                     BorderReadAll, 0, buf.data()),
              StatusOk);
    // dx = (S(-2) + 2 * (S(-1) - S(1))) - S(2), with S(-2) = S(-1) = 16 * 255 = 4080 and S(1) =
    // S(2) = 0, which gives 4080 + 8160 = 12240. The columns are uniform, so dy = 0 and the angle
    // is 0.
    EXPECT_EQ(o.dx.at(0, 2), 12240);
    EXPECT_EQ(o.dy.at(0, 2), 0);
    EXPECT_EQ(o.mag.at(0, 2), 12240);
    EXPECT_EQ(o.angle.at(0, 2), 0.0f);
}

// The 16-bit angle row in chunks of 64 equals the arc tangent of the float
// values, for rows of 65 and 130.
TEST(Gradient, AngleRowsInChunks) {
    Rng rng(1066);
    // The lengths cover less than one chunk, exactly one chunk of 64, one element over, and two
    // chunks plus 2.
    for (int n : {1, 64, 65, 130}) {
        std::vector<int16_t> dx(n), dy(n);
        std::vector<float> fx(n), fy(n), got(n), want(n);
        for (int i = 0; i < n; ++i) {
            // Components stay within ±12240, the range the 8u Sobel produces.
            dx[i] = int16_t(rng.uniformInt(-12240, 12240)), dy[i] = int16_t(rng.uniformInt(-12240, 12240));
            fx[i] = dx[i], fy[i] = dy[i];
        }
        // Argument order is dy first, then dx, matching atan2_32f.
        kbr::gradientAngle_16s32f(dy.data(), dx.data(), got.data(), n);
        kbr::atan2_32f(fy.data(), fx.data(), want.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(bits(got[i]), bits(want[i])) << n << " at " << i;
    }
    std::vector<int16_t> a{-32768, 5, -7, 0, 1, 2, 3, 4, 5, 6}, b{-1, -5, 7, 0, 1, 2, 3, 4, 5, 6}, m(10);
    // Each entry is |a| + |b|: 5 + 5 = 10 and 7 + 7 = 14. The first wraps: 32769 - 65536 = -32767.
    kbr::magnitudeL1_16s(a.data(), b.data(), m.data(), 10);
    EXPECT_EQ(m[0], int16_t(-32767));  // 32769 in 32 bits, stored as its low 16 bits
    EXPECT_EQ(m[1], 10);
    EXPECT_EQ(m[2], 14);
}

TEST(Gradient, BufferSizes) {
    int size = -1;
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({10, 5}, 55, PixelType32f, 1, &size), StatusOk);
    // Width 3 with a 3x3 mask falls below 4r = 4, the whole-copy threshold callStart uses, and
    // needs more than width 4.
    EXPECT_EQ(size, 584);
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({3, 100}, 33, PixelType8u, 1, &size), StatusOk);
    EXPECT_EQ(size, 522);
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({4, 100}, 33, PixelType8u, 1, &size), StatusOk);
    EXPECT_EQ(size, 322);
    // 16u, 16s and three channels are answered too.
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({4, 100}, 33, PixelType16u, 3, &size), StatusOk);
    // 32 + 1836 = 1868 bytes for three channels of 16u.
    EXPECT_EQ(size, 2 * 4 * 4 + 3 * 102 * 3 * 2);
    // Only the status is checked for 16s with the 5x5 mask.
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({4, 100}, 55, PixelType16s, 1, &size), StatusOk);
    // Reset so the final check shows that the failing queries leave size untouched.
    size = -1;
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({4, 100}, 33, PixelType8u, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({4, 0}, 33, PixelType8u, 1, &size), StatusBadSize);
    // Mask code 44 is rejected; 33 and 55 are accepted above.
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({4, 4}, 44, PixelType8u, 1, &size), StatusBadMaskCode);
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({4, 4}, 33, PixelType32s, 1, &size), StatusBadPixelType);
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({4, 4}, 33, PixelType8u, 4, &size), StatusUnsupportedChannels);
    // 2^30 by 2^30 with three float channels is refused as too large.
    EXPECT_EQ(kbr::gradientComponentsGetBufferSize({1 << 30, 1 << 30}, 55, PixelType32f, 3, &size),
              StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
}

// Each call breaks one or more rules, and the status shows which check runs first.
TEST(Gradient, StatusOrder) {
    TestImage<uint8_t> b(6, 6);
    TestImage<float> f(6, 6);
    TestImage<int16_t> d(6, 6);
    TestImage<float> df(6, 6), a(6, 6);
    std::vector<uint8_t> buf(4096);
    const ImageSize roi{6, 6};
    // Wrapper over the 8u entries that always passes a null dy and a fixed value of 0; scharr
    // selects the Scharr entry.
    auto e8 = [&](const uint8_t* s, int ss, int16_t* dx, int dxs, int16_t* m, int ms, float* an, int as, ImageSize z,
                  int mask, int norm, int border, uint8_t* bb, bool scharr = false) {
        return (scharr ? kbr::gradientComponentsScharr_8u16s_C1R : kbr::gradientComponentsSobel_8u16s_C1R)(
            s, ss, dx, dxs, nullptr, 0, m, ms, an, as, z, mask, norm, border, 0, bb);
    };
    const int ds = d.stepInt(), as = a.stepInt();
    // An unknown border word is reported before the null source, the null buffer and the zero
    // size.
    EXPECT_EQ(e8(nullptr, 6, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0}, 0, 0, 0x100, nullptr), StatusBadBorder);
    // Read flags on kind 0 are rejected, and so are kinds 0, 2, 4 and 5 alone.
    EXPECT_EQ(e8(nullptr, 6, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0}, 0, 0, 0x10, nullptr), StatusBadBorder);
    for (int kind : {0, 2, 4, 5})
        EXPECT_EQ(e8(b.roi(), 6, nullptr, 0, nullptr, 0, nullptr, 0, roi, 33, 0, kind, buf.data()), StatusBadBorder);
    // Words carrying all four read flags pass, 0xF0 included, here with no output given at all.
    for (int word : {0xF0, 0xF1, 0xF3, 0xF6})
        EXPECT_EQ(e8(b.roi(), b.stepInt(), nullptr, 0, nullptr, 0, nullptr, 0, roi, 33, 0, word, buf.data()),
                  StatusOk);
    EXPECT_EQ(e8(nullptr, 6, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0}, 0, 0, 1, nullptr), StatusNullPointer);
    // A zero source step is reported before the null buffer.
    EXPECT_EQ(e8(b.roi(), 0, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0}, 0, 0, 1, nullptr), StatusBadStep);
    // Source and step are now valid, so the null reported is the work buffer.
    EXPECT_EQ(e8(b.roi(), 6, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0}, 0, 0, 1, nullptr), StatusNullPointer);
    // An odd 8u source step passes; an odd dx step does not.
    EXPECT_EQ(e8(b.roi(), b.stepInt() + 1, d.roi(), ds, nullptr, 0, nullptr, 0, roi, 33, 0, 1, buf.data()), StatusOk);
    // A zero dx step is BadStep; 13 is odd and misaligned for int16_t.
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), 0, nullptr, 0, nullptr, 0, {0, 0}, 0, 0, 1, buf.data()), StatusBadStep);
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), 13, nullptr, 0, nullptr, 0, {0, 0}, 0, 0, 1, buf.data()), StatusMisalignedStep);
    // The norm fails after the magnitude step and before the angle step.
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), ds, d.roi(), 3, a.roi(), 6, {0, 0}, 0, 3, 1, buf.data()), StatusMisalignedStep);
    // Norm codes 1 and 3 are rejected, while 2 and 4 pass on to the angle step. There 6 is
    // misaligned for float and 0 is a bad step.
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), ds, d.roi(), ds, a.roi(), 6, {0, 0}, 0, 3, 1, buf.data()), StatusBadArgument);
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), ds, d.roi(), ds, a.roi(), 6, {0, 0}, 0, 1, 1, buf.data()), StatusBadArgument);
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), ds, d.roi(), ds, a.roi(), 6, {0, 0}, 0, 2, 1, buf.data()), StatusMisalignedStep);
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), ds, d.roi(), ds, a.roi(), 0, {0, 0}, 0, 4, 1, buf.data()), StatusBadStep);
    // Without a magnitude any norm passes.
    EXPECT_EQ(e8(b.roi(), b.stepInt(), d.roi(), ds, nullptr, 0, a.roi(), as, roi, 33, 99, 1, buf.data()), StatusOk);
    // Sizes come last, then the mask code.
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), ds, nullptr, 0, nullptr, 0, {0, 4}, 55, 0, 1, buf.data(), true), StatusBadSize);
    // Scharr with a 5x5 mask reports either zero size first; only at full size does the mask code
    // fail.
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), ds, nullptr, 0, nullptr, 0, {4, 0}, 55, 0, 1, buf.data(), true), StatusBadSize);
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), ds, nullptr, 0, nullptr, 0, roi, 55, 0, 1, buf.data(), true), StatusBadMaskCode);
    // The Sobel entry rejects 44 too.
    EXPECT_EQ(e8(b.roi(), 7, d.roi(), ds, nullptr, 0, nullptr, 0, roi, 44, 0, 1, buf.data()), StatusBadMaskCode);
    // 32f: a source step of 6 and an angle step of 6 are misaligned.
    EXPECT_EQ(kbr::gradientComponentsSobel_32f_C1R(f.roi(), 6, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, roi, 33,
                                                   0, 1, 0, buf.data()),
              StatusMisalignedStep);
    // The dx step must be a multiple of 4 bytes as well.
    EXPECT_EQ(kbr::gradientComponentsScharr_32f_C1R(f.roi(), f.stepInt(), df.roi(), 6, nullptr, 0, nullptr, 0,
                                                    nullptr, 0, roi, 33, 0, 1, 0, buf.data()),
              StatusMisalignedStep);
    EXPECT_EQ(kbr::gradientComponentsScharr_32f_C1R(f.roi(), f.stepInt(), nullptr, 0, nullptr, 0, nullptr, 0,
                                                    a.roi(), 6, roi, 33, 0, 1, 0, buf.data()),
              StatusMisalignedStep);
    // No output at all is a valid call.
    EXPECT_EQ(kbr::gradientComponentsSobel_32f_C1R(f.roi(), f.stepInt(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                                   0, roi, 55, 0, BorderReflect, 0, buf.data()),
              StatusOk);
}

}  // namespace
