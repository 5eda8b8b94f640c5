// The minimal eigenvalue and the eigenvalues and eigenvectors end to end:
// against the formulas computed in double from the source image itself
// (derivatives, products, window means, eigen analysis), not from the
// library's own stages, for every derivative type, aperture, window and
// border kind on small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "filter/derivative/derivative_support.h"
#include "kbrcv.h"
#include "support/border_reference.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

constexpr double kUnit = 0x1p-24;  // the relative rounding of single precision

// The derivative weights: a column (vertical) and a row (horizontal)
// vector per kernel. x-derivatives are right minus left; the Sobel one of
// EigenDerivativeSobel is then negated (left minus right).
struct Weights {
    std::vector<int> vertical, horizontal;
    int sign;
};

Weights xWeights(int type, int aperture) {
    const std::vector<int> smooth3{1, 2, 1}, smooth5{1, 4, 6, 4, 1}, diff3{-1, 0, 1}, diff5{-1, -2, 0, 2, 1};
    if (type == EigenDerivativeScharr) return {{3, 10, 3}, diff3, 1};
    const bool five = aperture == 5;
    return {five ? smooth5 : smooth3, five ? diff5 : diff3, type == EigenDerivativeSobel ? -1 : 1};
}

Weights yWeights(int type, int aperture) {
    const Weights x = xWeights(type, aperture);
    return {x.horizontal, x.vertical, 1};
}

// The plane of a ROI's values as double, indexed from the ROI's first pixel.
struct Plane {
    int w = 0, h = 0;
    std::vector<double> v;
    double at(int x, int y) const { return v[size_t(y) * w + x]; }
};

template <class S>
Plane derivative(const TestImage<S>& src, int word, S value, const Weights& k) {
    const int n = int(k.vertical.size()), r = n / 2;
    const dertest::Padded<S> p = dertest::padded(src, word, value, r);
    Plane out{src.width(), src.height(), {}};
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            double s = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    s += double(k.vertical[size_t(i)]) * k.horizontal[size_t(j)] * double(p.at(x - r + j, y - r + i));
            out.v.push_back(k.sign * s);
        }
    return out;
}

// The box mean of a product plane over a window of n x n, the pixels beyond
// the ROI built by the kind alone (the products have no memory beyond it).
Plane boxMean(const Plane& in, int n, int kind, double value) {
    const int r = n / 2;
    Plane out{in.w, in.h, {}};
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i)
                for (int j = -r; j <= r; ++j) {
                    const kbrtest::AxisSource sy = kbrtest::borderAxis(y + i, in.h, kind, false, false);
                    const kbrtest::AxisSource sx = kbrtest::borderAxis(x + j, in.w, kind, false, false);
                    s += sx.kind == kbrtest::AxisSource::Pixel && sy.kind == kbrtest::AxisSource::Pixel
                             ? in.at(int(sx.index), int(sy.index))
                             : value;
                }
            out.v.push_back(s / (n * n));
        }
    return out;
}

struct Case {
    int type, aperture, window, word;  // word -1: the forms without border
};

std::string describe(const Case& k, int w, int h, bool is8u) {
    return std::string(is8u ? "8u " : "32f ") + std::to_string(w) + "x" + std::to_string(h) + " type " +
           std::to_string(k.type) + " aperture " + std::to_string(k.aperture) + " window " + std::to_string(k.window) +
           " word " + std::to_string(k.word);
}

// The means a, b, c of dx dx, dx dy, dy dy and the bound of their error in
// the library: products rounded once, then running sums along the rows and
// down the columns, each addition and removal rounded to a unit of at most
// the largest product (mean) magnitude.
struct Means {
    Plane a, b, c;
    double error;
};

template <class S>
Means means(const TestImage<S>& src, const Case& k, S value) {
    const bool bordered = k.word >= 0;
    const int word = bordered ? k.word : BorderRepeatEdge;
    const S derivValue = bordered ? value : S(0);
    const Plane dx = derivative(src, word, derivValue, xWeights(k.type, k.aperture));
    const Plane dy = derivative(src, word, derivValue, yWeights(k.type, k.aperture));
    Plane xx{dx.w, dx.h, {}}, xy = xx, yy = xx;
    double largest = 0;
    for (size_t i = 0; i < dx.v.size(); ++i) {
        xx.v.push_back(dx.v[i] * dx.v[i]);
        xy.v.push_back(dx.v[i] * dy.v[i]);
        yy.v.push_back(dy.v[i] * dy.v[i]);
        largest = std::max({largest, xx.v.back(), yy.v.back()});
    }
    const int kind = !bordered ? BorderRepeatEdge : word == BorderReadAll ? BorderReflect : (word & 0xF);
    const double meanValue = bordered ? double(float(value)) : 0.0;
    largest = std::max(largest, std::fabs(meanValue));
    return {boxMean(xx, k.window, kind, meanValue), boxMean(xy, k.window, kind, meanValue),
            boxMean(yy, k.window, kind, meanValue), (2.0 * (dx.w + dx.h) + 16) * kUnit * largest};
}

double scaleOf(const Case& k) {
    const double s = 1.0 / (double(int64_t(1) << (2 * k.aperture - 2)) * 255);
    return k.type == EigenDerivativeScharr ? s * 0.6125 : s;
}

template <class S>
StatusCode runMin(const TestImage<S>& src, float* dst, int step, const Case& k, S value, uint8_t* buf) {
    const ImageSize roi{src.width(), src.height()};
    if constexpr (sizeof(S) == 1) {
        if (k.word < 0)
            return kbriMinEigenVal_8u32f_C1R(src.roi(), src.stepInt(), dst, step, roi, k.type, k.aperture, k.window,
                                             buf);
        return kbriMinEigenValBorder_8u32f_C1R(src.roi(), src.stepInt(), dst, step, roi, k.type, k.aperture, k.window,
                                               k.word, value, buf);
    } else {
        if (k.word < 0)
            return kbriMinEigenVal_32f_C1R(src.roi(), src.stepInt(), dst, step, roi, k.type, k.aperture, k.window, buf);
        return kbriMinEigenValBorder_32f_C1R(src.roi(), src.stepInt(), dst, step, roi, k.type, k.aperture, k.window,
                                             k.word, value, buf);
    }
}

template <class S>
StatusCode runSix(const TestImage<S>& src, float* dst, int step, const Case& k, S value, uint8_t* buf) {
    const ImageSize roi{src.width(), src.height()};
    if constexpr (sizeof(S) == 1) {
        if (k.word < 0)
            return kbriEigenValsVecs_8u32f_C1R(src.roi(), src.stepInt(), dst, step, roi, k.type, k.aperture, k.window,
                                               buf);
        return kbriEigenValsVecsBorder_8u32f_C1R(src.roi(), src.stepInt(), dst, step, roi, k.type, k.aperture, k.window,
                                                 k.word, value, buf);
    } else {
        if (k.word < 0)
            return kbriEigenValsVecs_32f_C1R(src.roi(), src.stepInt(), dst, step, roi, k.type, k.aperture, k.window,
                                             buf);
        return kbriEigenValsVecsBorder_32f_C1R(src.roi(), src.stepInt(), dst, step, roi, k.type, k.aperture, k.window,
                                               k.word, value, buf);
    }
}

// Both measures of one case against the formulas. Returns the number of
// general eigenvectors compared, or -1 after the first reported failure.
template <class S>
int check(const TestImage<S>& src, const Case& k, S value) {
    constexpr bool is8u = sizeof(S) == 1;
    const int w = src.width(), h = src.height();
    const std::string what = describe(k, w, h, is8u);
    int size = 0;
    EXPECT_EQ((is8u ? kbriMinEigenValGetBufferSize_8u32f_C1R : kbriMinEigenValGetBufferSize_32f_C1R)(
                  ImageSize{w, h}, k.aperture, k.window, &size),
              StatusOk);
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    TestImage<float> minimal(w, h), six(6 * w, h);
    if (runMin(src, minimal.roi(), minimal.stepInt(), k, value, buf.data()) != StatusOk ||
        runSix(src, six.roi(), six.stepInt(), k, value, buf.data()) != StatusOk) {
        ADD_FAILURE() << what << ": refused";
        return -1;
    }
    const Means m = means(src, k, value);
    const double s = scaleOf(k);
    int vectors = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double A = m.a.at(x, y), B = m.b.at(x, y), C = m.c.at(x, y);
            const double root = std::sqrt((A - C) * (A - C) + 4 * B * B);
            const double l1 = (A + C + root) / 2, l2 = (A + C - root) / 2;
            // The means' error reaches an eigenvalue at most four times
            // (d/da, d/dc <= 1, d/db <= 2); the single-precision evaluation
            // adds a few units of the largest term (the difference cancels).
            const double d = m.error,
                         tolerance = s * (4 * d + 8 * kUnit * (std::fabs(A) + std::fabs(C) + root)) + 1e-30;
            if (!(std::fabs(minimal.at(x, y) - s * l2) <= tolerance)) {
                ADD_FAILURE() << what << ": minimal eigenvalue at (" << x << ", " << y << ") " << minimal.at(x, y)
                              << " expected " << s * l2 << " within " << tolerance;
                return -1;
            }
            // The decomposition's branches, where the means decide them with
            // a margin the error cannot cross: degenerate, nearly diagonal,
            // general.
            const double e = std::max(A, C) * 0.001, lesser = std::min(A, C), det = A * C - B * B;
            const double detError =
                2 * d * (std::fabs(A) + std::fabs(C) + 2 * std::fabs(B)) + 4 * kUnit * (A * C + B * B);
            const bool degenerate = e - lesser > 2 * d || e - det > detError;
            const bool clear = degenerate || (lesser - e > 2 * d && det - e > detError);
            if (!clear) continue;
            const float* v = &six.at(6 * x, y);
            if (degenerate) {
                for (int j = 0; j < 6; ++j)
                    if (v[j] != 0.0f) {
                        ADD_FAILURE() << what << ": (" << x << ", " << y << ") not all zero";
                        return -1;
                    }
                continue;
            }
            if (!(std::fabs(v[0] - s * l1) <= tolerance && std::fabs(v[1] - s * l2) <= tolerance)) {
                ADD_FAILURE() << what << ": eigenvalues at (" << x << ", " << y << ") " << v[0] << ", " << v[1]
                              << " expected " << s * l1 << ", " << s * l2;
                return -1;
            }
            if (std::fabs(std::fabs(B) - e) <= 2 * d || l1 - l2 <= 64 * d) continue;
            double want[4], spread = l1 - l2;
            if (e > std::fabs(B)) {
                const bool aGreater = A > C;
                want[0] = aGreater, want[1] = !aGreater, want[2] = !aGreater, want[3] = aGreater;
            } else {
                // The cross term takes the sign -1 for Sobel and mixed, +1 for Scharr.
                const double bs = k.type == EigenDerivativeScharr ? B : -B;
                const double t = std::hypot(bs, l1 - A), u = std::hypot(bs, l2 - A);
                want[0] = bs / t, want[1] = (l1 - A) / t, want[2] = bs / u, want[3] = (l2 - A) / u;
                spread = std::min({spread, t, u});
                ++vectors;
            }
            // A unit vector moves by the means' error and by the rounding of
            // l - a (a difference of nearly equal terms) over the smallest of
            // the eigenvalues' distance and its own length, plus a few units.
            const double vectorTolerance =
                (8 * d + 8 * kUnit * (std::fabs(A) + std::fabs(C) + root)) / spread + 16 * kUnit;
            for (int j = 0; j < 4; ++j)
                if (!(std::fabs(v[2 + j] - want[j]) <= vectorTolerance)) {
                    ADD_FAILURE() << what << ": eigenvector component " << j << " at (" << x << ", " << y << ") "
                                  << v[2 + j] << " expected " << want[j];
                    return -1;
                }
        }
    return vectors;
}

TEST(EigenMeasuresEndToEnd, AgainstTheFormulaInDouble) {
    Rng rng(5101);
    const int words[] = {
        -1, BorderRepeatEdge, BorderReflect, BorderFixedValue, BorderReflect | BorderReadLeft, BorderReadAll};
    const int sizes[][2] = {{9, 7}, {13, 5}, {6, 11}};
    int n = 0, vectors = 0;
    for (int type : {EigenDerivativeSobel, EigenDerivativeScharr, EigenDerivativeMixed})
        for (int aperture : {3, 5}) {
            if (type == EigenDerivativeScharr && aperture == 5) continue;
            for (int window : {3, 5})
                for (int word : words) {
                    const Case k{type, aperture, window, word};
                    const int* sz = sizes[n++ % 3];
                    TestImage<uint8_t> src8(sz[0], sz[1], 1, 4);
                    src8.fillRandom(rng, 0, 255);
                    const int v8 = check<uint8_t>(src8, k, uint8_t(rng.uniformInt(0, 255)));
                    ASSERT_GE(v8, 0);
                    // Integer-valued floats: derivatives exact in single precision.
                    TestImage<float> src32(sz[1], sz[0], 1, 4);
                    src32.fill([&](int, int, int) { return float(rng.uniformInt(-255, 255)); });
                    const int v32 = check<float>(src32, k, float(rng.uniformInt(-255, 255)));
                    ASSERT_GE(v32, 0);
                    vectors += v8 + v32;
                }
        }
    // Most pixels of random images take the general branch, with a margin.
    EXPECT_GT(vectors, 2000);
}

}  // namespace
