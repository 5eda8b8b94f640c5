// The one-level step of the tracker: one point refined at one pyramid level
// by Lucas-Kanade iterations.
//
// The first-image window and its derivatives are made once; each iteration
// cuts the second-image window at the estimate, sums over the rectangle both
// windows cover, and solves the 2 x 2 system. The gradient matrix is kept
// while the rectangle does not change.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/rows.h"
#include "kbrcv/pyramid.h"
#include "pyramid/optical_flow.h"
#include "pyramid/subpix.h"

namespace kbr {
namespace {

// Windows of the 8u tracker hold grey levels times 128.
constexpr int kQ7ScaleFactor = -7;
constexpr double kQ7ToGrey = 0.0078125;
// Below this determinant the system counts as singular.
constexpr double kMinDeterminant = 0x1p-52;
// A step that nearly undoes the previous one (sqrt(2^-23) in single
// precision) ends the iteration half way back.
constexpr float kOscillation = 0.00034526698f;
constexpr float kQ15One = 32768.0f;

inline int64_t truncTo64(float v) { return _mm_cvttss_si64(_mm_set_ss(v)); }

// The window corner of a point (the first window's placement) and, for
// whole-level sampling, the level pixel of inner pixel (0, 0)'s upper-left
// neighbour and the fraction: trunc(c) + 1 and c - trunc(c) (plus 1 when
// negative) for a corner c at or right of 0, column 0 left of it.
struct LevelSample {
    int64_t col, row;
    float cx, cy;  // the corner, for the fractions
};

LevelSample levelSample(PointF p, int64_t m) {
    const float half = 0.5f * float(m - 1);
    LevelSample s;
    s.cx = p.x - half, s.cy = p.y - half;
    s.col = s.cx >= 0.0f ? truncTo64(s.cx) + 1 : 0;
    s.row = s.cy >= 0.0f ? truncTo64(s.cy) + 1 : 0;
    return s;
}

// Bilinear Q15 samples of an int16 derivative image: weights from the
// rounded Q15 fractions without correction of their sum, each sample rounded
// by half of the shift, in 32-bit arithmetic. Derivatives of 8-bit levels
// (within +-16320) keep every sum far from overflow and every result inside
// int16, so the vector body's saturating pack never changes a value.
void sampleQ15(const int16_t* pSrc, int64_t srcStep, float cx, float cy, int16_t* pDst, int64_t dstStep, int64_t cols,
               int64_t rows) {
    const uint32_t fx = uint16_t(truncTo64(subpixFraction(cx) * kQ15One + 0.5f));
    const uint32_t fy = uint16_t(truncTo64(subpixFraction(cy) * kQ15One + 0.5f));
    const uint32_t one = 32768u, half = 16384u;
    const int32_t w00 = int32_t(((one - fx) * (one - fy) + half) >> 15);
    const int32_t w01 = int32_t((fx * (one - fy) + half) >> 15);
    const int32_t w10 = int32_t(((one - fx) * fy + half) >> 15);
    const int32_t w11 = int32_t((fx * fy + half) >> 15);
    // A weight of 32768 (a whole-pixel position, the other three then 0)
    // does not fit the signed 16-bit lanes of the multiply-add.
    const bool vector = std::max({w00, w01, w10, w11}) < int32_t(one);
    const __m128i upper = _mm_set1_epi32(int32_t(uint32_t(w00) | uint32_t(w01) << 16));
    const __m128i lower = _mm_set1_epi32(int32_t(uint32_t(w10) | uint32_t(w11) << 16));
    const __m128i round = _mm_set1_epi32(int32_t(half));
    auto load = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (int64_t r = 0; r < rows; ++r) {
        const int16_t* s0 = rowAt(pSrc, r, srcStep);
        const int16_t* s1 = rowAt(pSrc, r + 1, srcStep);
        int16_t* d = rowAt(pDst, r, dstStep);
        int64_t c = 0;
        for (; vector && c + 8 <= cols; c += 8) {
            const __m128i a = load(s0 + c), b = load(s0 + c + 1), e = load(s1 + c), f = load(s1 + c + 1);
            auto sum = [&](__m128i ab, __m128i ef) {
                const __m128i v = _mm_add_epi32(_mm_madd_epi16(ab, upper), _mm_madd_epi16(ef, lower));
                return _mm_srai_epi32(_mm_add_epi32(v, round), 15);
            };
            const __m128i lo = sum(_mm_unpacklo_epi16(a, b), _mm_unpacklo_epi16(e, f));
            const __m128i hi = sum(_mm_unpackhi_epi16(a, b), _mm_unpackhi_epi16(e, f));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + c), _mm_packs_epi32(lo, hi));
        }
        for (; c < cols; ++c)
            d[c] = int16_t((w00 * s0[c] + w01 * s0[c + 1] + w10 * s1[c] + w11 * s1[c + 1] + int32_t(half)) >> 15);
    }
}

// The forms: window element, the copies, the derivatives and the sums.
struct Step8u {
    using Win = int16_t;
    static constexpr double kErrorScale = kQ7ToGrey;
    static StatusCode first(const void* src, int64_t step, ImageSize size, Win* dst, int dstStep, ImageSize win,
                            PointF p, Point* mn, Point* mx) {
        return copySubpixIntersect_8u16u_C1R_Sfs(static_cast<const uint8_t*>(src), int(step), size,
                                                 reinterpret_cast<uint16_t*>(dst), dstStep, win, p, mn, mx,
                                                 kQ7ScaleFactor);
    }
    static StatusCode second(const void* src, int64_t step, ImageSize size, Win* dst, int dstStep, ImageSize win,
                             PointF q, Point* mn, Point* mx) {
        return copySubpixWindow_8u16u_C1R_Sfs(static_cast<const uint8_t*>(src), int(step), size,
                                              reinterpret_cast<uint16_t*>(dst), dstStep, win, q, mn, mx,
                                              kQ7ScaleFactor);
    }
    static void sample(const void* level, int64_t levelStep, const LevelSample& s, Win* dst, int64_t dstStep,
                       int64_t cols, int64_t rows) {
        const auto* at = rowAt(static_cast<const int16_t*>(level), s.row, levelStep) + s.col;
        sampleQ15(at, levelStep, s.cx, s.cy, dst, dstStep, cols, rows);
    }
    static constexpr auto derivatives = windowDerivatives_16s_C1R;
    static constexpr auto sums = lkSums_16s;
    static constexpr auto squaredDifference = lkSquaredDifference_16s;
};

template <class Pixel, auto First, auto Second>
struct StepFloat {
    using Win = float;
    static constexpr double kErrorScale = 1.0;
    static StatusCode first(const void* src, int64_t step, ImageSize size, Win* dst, int dstStep, ImageSize win,
                            PointF p, Point* mn, Point* mx) {
        return First(static_cast<const Pixel*>(src), int(step), size, dst, dstStep, win, p, mn, mx);
    }
    static StatusCode second(const void* src, int64_t step, ImageSize size, Win* dst, int dstStep, ImageSize win,
                             PointF q, Point* mn, Point* mx) {
        return Second(static_cast<const Pixel*>(src), int(step), size, dst, dstStep, win, q, mn, mx);
    }
    // The exported shifted copy, which takes only the fractions of the
    // offsets (and raises each to at least 1e-6).
    static void sample(const void* level, int64_t levelStep, const LevelSample& s, Win* dst, int64_t dstStep,
                       int64_t cols, int64_t rows) {
        const auto* at = rowAt(static_cast<const float*>(level), s.row, levelStep) + s.col;
        kbriCopySubpix_32f_C1R(at, int(levelStep), dst, int(dstStep), ImageSize{int32_t(cols), int32_t(rows)}, s.cx,
                               s.cy);
    }
    static constexpr auto derivatives = windowDerivatives_32f_C1R;
    static constexpr auto sums = lkSums_32f;
    static constexpr auto squaredDifference = lkSquaredDifference_32f;
};

using Step16u = StepFloat<uint16_t, copySubpixIntersect_16u32f_C1R, copySubpixWindow_16u32f_C1R>;
using Step32f = StepFloat<float, copySubpixIntersect_32f_C1R, copySubpixWindow_32f_C1R>;

struct Range {
    int64_t x0, y0, x1, y1;
    bool empty() const { return x1 < x0 || y1 < y0; }
    bool operator==(const Range&) const = default;
};

template <class T>
LevelStepResult levelStep(const LevelStepInput& in, const OpticalFlowWork& work, PointF p, PointF q) {
    using W = typename T::Win;
    const int64_t n = in.windowSize, m = n + 2;
    const int winStep = int(m * int64_t(sizeof(W)));
    auto* prev = reinterpret_cast<W*>(work.prevWindow);
    auto* next = reinterpret_cast<W*>(work.nextWindow);
    auto* gradX = reinterpret_cast<W*>(work.windowDx);
    auto* gradY = reinterpret_cast<W*>(work.windowDy);
    // Inner pixel (x, y) of a window.
    auto inner = [&](W* w, int64_t x, int64_t y) { return w + (y + 1) * m + x + 1; };

    Point mn, mx;
    if (T::first(in.first, in.firstStep, in.size, prev, winStep, ImageSize{int32_t(m), int32_t(m)}, p, &mn, &mx) !=
        StatusOk)
        return {LevelStepFirstWindowFailed, q, 0.0f};

    // The inner pixels whose derivative neighbourhood the copy interpolated.
    const Range valid{std::max<int64_t>(mn.x - 1, 0), std::max<int64_t>(mn.y - 1, 0),
                      std::min<int64_t>(mx.x - 1, n - 1), std::min<int64_t>(mx.y - 1, n - 1)};
    if (!valid.empty()) {
        const int64_t cols = valid.x1 - valid.x0 + 1, rows = valid.y1 - valid.y0 + 1;
        if (in.levelDx != nullptr) {
            const LevelSample s = levelSample(p, m);
            T::sample(in.levelDx, in.levelStep, s, inner(gradX, valid.x0, valid.y0), winStep, cols, rows);
            T::sample(in.levelDy, in.levelStep, s, inner(gradY, valid.x0, valid.y0), winStep, cols, rows);
        } else {
            T::derivatives(prev + valid.y0 * m + valid.x0, winStep, rows + 2, cols + 2,
                           inner(gradX, valid.x0, valid.y0), winStep, inner(gradY, valid.x0, valid.y0), winStep,
                           work.scratchDiff, work.scratchSmooth);
        }
    }

    PointF est = q;
    const double start = double(in.size.width) + double(in.size.height);
    double lastDx = start, lastDy = start;
    Range last{0, 0, -1, -1}, rect{};
    LkSums sums{};
    for (int32_t k = 0; k < in.maxIter; ++k) {
        Point mn2, mx2;
        if (T::second(in.second, in.secondStep, in.size, inner(next, 0, 0), winStep,
                      ImageSize{int32_t(n), int32_t(n)}, est, &mn2, &mx2) != StatusOk)
            return {LevelStepLost, est, 0.0f};
        rect = Range{std::max<int64_t>(valid.x0, mn2.x), std::max<int64_t>(valid.y0, mn2.y),
                     std::min<int64_t>(valid.x1, mx2.x), std::min<int64_t>(valid.y1, mx2.y)};
        if (rect.empty()) return {LevelStepLeftImage, est, 0.0f};
        const bool gradient = k == 0 || !(rect == last);
        T::sums(inner(prev, rect.x0, rect.y0), inner(next, rect.x0, rect.y0), inner(gradX, rect.x0, rect.y0),
                inner(gradY, rect.x0, rect.y0), winStep, rect.x1 - rect.x0 + 1, rect.y1 - rect.y0 + 1, gradient,
                sums);
        const double det = sums.gxx * sums.gyy - sums.gxy * sums.gxy;
        if (!(det >= kMinDeterminant)) return {LevelStepLost, est, 0.0f};  // a NaN too
        const double dx = (sums.gyy * sums.bx - sums.gxy * sums.by) / det;
        const double dy = (sums.gxx * sums.by - sums.gxy * sums.bx) / det;
        const PointF moved{float(double(est.x) + dx), float(double(est.y) + dy)};
        if (dx * dx + dy * dy < double(in.threshold2)) {
            est = moved;
            break;
        }
        est = moved;
        if (std::fabs(lastDx + dx) < double(kOscillation) && std::fabs(lastDy + dy) < double(kOscillation)) {
            est = PointF{float(double(moved.x) - 0.5 * dx), float(double(moved.y) - 0.5 * dy)};
            break;
        }
        lastDx = dx, lastDy = dy;
        last = rect;
    }

    // The remaining difference over the last rectangle without its last row
    // and column, as a root mean square over that many pixels.
    const int64_t cols = rect.x1 - rect.x0, rows = rect.y1 - rect.y0;
    const double e =
        T::squaredDifference(inner(prev, rect.x0, rect.y0), inner(next, rect.x0, rect.y0), winStep, cols, rows);
    const double error = e > 0.0 ? std::sqrt(e / double(cols * rows)) * T::kErrorScale : 0.0;
    return {LevelStepDone, est, float(error)};
}

}  // namespace

LevelStepResult lkLevelStep_8u(const LevelStepInput& in, const OpticalFlowWork& work, PointF p, PointF q) {
    return levelStep<Step8u>(in, work, p, q);
}

LevelStepResult lkLevelStep_16u(const LevelStepInput& in, const OpticalFlowWork& work, PointF p, PointF q) {
    return levelStep<Step16u>(in, work, p, q);
}

LevelStepResult lkLevelStep_32f(const LevelStepInput& in, const OpticalFlowWork& work, PointF p, PointF q) {
    return levelStep<Step32f>(in, work, p, q);
}

}  // namespace kbr
