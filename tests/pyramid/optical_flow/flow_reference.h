// Plain references of the tracker, written from the formulas: the sums of
// an iteration (exact per row for 8u, two ordered double lanes for 16u and
// 32f), the one-level step composed from the window copies and derivatives
// with the iteration written out, and the level loops of the tracker over
// any step function. Used by the tests and, as the scalar baseline, by the
// benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "filter/derivative/derivative.h"
#include "image/arith.h"
#include "kbrcv.h"
#include "pyramid/optical_flow.h"

namespace flowref {

// 16s: exact, each row's sum added to the total as a double.
inline kbr::LkSums exactSums(const std::vector<int16_t>& i, const std::vector<int16_t>& j, const std::vector<int16_t>& gx,
                      const std::vector<int16_t>& gy, int stride, int cols, int rows) {
    // Each row's five sums are accumulated in int64 and only the row totals are converted to
    // double. Every product of two int16 values fits in 31 bits, so each row total is exact.
    // Summing the rows in order fixes the rounding of the double total.
    kbr::LkSums s{};
    for (int r = 0; r < rows; ++r) {
        int64_t xx = 0, xy = 0, yy = 0, bx = 0, by = 0;
        for (int c = 0; c < cols; ++c) {
            const std::size_t k = std::size_t(r) * stride + c;
            const int64_t d = int64_t(i[k]) - j[k];
            xx += int64_t(gx[k]) * gx[k], xy += int64_t(gx[k]) * gy[k], yy += int64_t(gy[k]) * gy[k];
            bx += d * gx[k], by += d * gy[k];
        }
        s.gxx += double(xx), s.gxy += double(xy), s.gyy += double(yy), s.bx += double(bx), s.by += double(by);
    }
    return s;
}

// 32f: two lanes, even and odd columns, added at the end.
inline kbr::LkSums laneSums(const std::vector<float>& i, const std::vector<float>& j, const std::vector<float>& gx,
                     const std::vector<float>& gy, int stride, int cols, int rows) {
    // There are five quantities (gxx, gxy, gyy, bx, by), each with one lane for even columns and
    // one for odd columns. The two lanes are only added together at the end, so the sum rounds in
    // a fixed order. The difference i-j is taken in float before it is widened to double.
    double lane[5][2] = {};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const std::size_t k = std::size_t(r) * stride + c;
            const double d = double(i[k] - j[k]), x = gx[k], y = gy[k];
            const double v[5] = {x * x, x * y, y * y, d * x, d * y};
            for (int s = 0; s < 5; ++s) lane[s][c & 1] += v[s];
        }
    return {lane[0][0] + lane[0][1], lane[1][0] + lane[1][1], lane[2][0] + lane[2][1], lane[3][0] + lane[3][1],
            lane[4][0] + lane[4][1]};
}

// This gives the sum of squared differences with the same exactness as exactSums: an exact int64
// total per row, then the rows are added in order as doubles.
inline double exactSquares(const std::vector<int16_t>& i, const std::vector<int16_t>& j, int stride, int cols, int rows) {
    double e = 0;
    for (int r = 0; r < rows; ++r) {
        int64_t s = 0;
        for (int c = 0; c < cols; ++c) {
            const int64_t d = int64_t(i[std::size_t(r) * stride + c]) - j[std::size_t(r) * stride + c];
            s += d * d;
        }
        e += double(s);
    }
    return e;
}

// This gives the sum of squared differences in even and odd column lanes, added at the end, in the
// same order as laneSums.
inline double laneSquares(const std::vector<float>& i, const std::vector<float>& j, int stride, int cols, int rows) {
    double lane[2] = {};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double d = double(i[std::size_t(r) * stride + c] - j[std::size_t(r) * stride + c]);
            lane[c & 1] += d * d;
        }
    return lane[0] + lane[1];
}


// Per-type operations of the reference step: W is the window element type. first copies the first
// image's window, and through its two points reports the range that clips the derivative region;
// second copies the second image's window at the current estimate. deriv differentiates a window,
// and kScale multiplies the final error.
template <class T>
struct Ops;
template <>
struct Ops<uint8_t> {
    using W = int16_t;
    // The 8u copies write into the int16 buffer through a uint16 view, with scale factor -7.
    static StatusCode first(const uint8_t* s, int ss, ImageSize sz, W* d, int ds, ImageSize w, PointF p, Point* a, Point* b) {
        return kbriCopySubpixIntersect_8u16u_C1R_Sfs(s, ss, sz, reinterpret_cast<uint16_t*>(d), ds, w, p, a, b, -7);
    }
    static StatusCode second(const uint8_t* s, int ss, ImageSize sz, W* d, int ds, ImageSize w, PointF p, Point* a, Point* b) {
        return kbr::copySubpixWindow_8u16u_C1R_Sfs(s, ss, sz, reinterpret_cast<uint16_t*>(d), ds, w, p, a, b, -7);
    }
    static constexpr auto deriv = kbr::windowDerivatives_16s_C1R;
    // This is 1/128 (2^-7), the same factor as the -7 passed to both 8u copies.
    static constexpr double kScale = 0.0078125;
};
template <>
struct Ops<uint16_t> {
    using W = float;
    static constexpr auto first = kbriCopySubpixIntersect_16u32f_C1R;
    static constexpr auto second = kbr::copySubpixWindow_16u32f_C1R;
    static constexpr auto deriv = kbr::windowDerivatives_32f_C1R;
    static constexpr double kScale = 1.0;
};
template <>
struct Ops<float> {
    using W = float;
    static constexpr auto first = kbriCopySubpixIntersect_32f_C1R;
    static constexpr auto second = kbr::copySubpixWindow_32f_C1R;
    static constexpr auto deriv = kbr::windowDerivatives_32f_C1R;
    static constexpr double kScale = 1.0;
};

// Whole-level samples of the reference: Q15 from the formulas (8u), the
// exported shifted copy (16u, 32f).
inline void referenceSample(const int16_t* level, int64_t step, float cx, float cy, int64_t col, int64_t row, int16_t* d,
                     int64_t ds, int cols, int rows) {
    // frac returns the fractional part in [0, 1): frac(2.25) = 0.25, and for negatives it wraps,
    // so frac(-0.25) = -0.25 + 1 = 0.75.
    auto frac = [](float v) {
        const float f = v - std::trunc(v);
        return f < 0.0f ? 1.0f + f : f;
    };
    // The bilinear weights are in Q15 and rounded. For example, fx = 0.25 and fy = 0.5 give 8192
    // and 16384. Then w00 = (24576*16384 + 16384) >> 15 = 12288, w01 = 4096, w10 = 12288 and w11 =
    // 4096, which sum to 32768. Each product is at most 2^30, so uint32 does not overflow.
    const uint32_t fx = uint16_t(int(frac(cx) * 32768.0f + 0.5f)), fy = uint16_t(int(frac(cy) * 32768.0f + 0.5f));
    const int32_t w00 = int32_t(((32768 - fx) * (32768 - fy) + 16384) >> 15), w01 = int32_t((fx * (32768 - fy) + 16384) >> 15);
    const int32_t w10 = int32_t(((32768 - fx) * fy + 16384) >> 15), w11 = int32_t((fx * fy + 16384) >> 15);
    // Each level sample is read through memcpy at a byte offset, because the step is in bytes and
    // the row start need not be aligned for int16.
    auto at = [&](int64_t r, int64_t c) {
        int16_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(level) + r * step + c * 2, 2);
        return int32_t(v);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            d[r * ds / 2 + c] = int16_t((w00 * at(row + r, col + c) + w01 * at(row + r, col + c + 1) +
                                         w10 * at(row + r + 1, col + c) + w11 * at(row + r + 1, col + c + 1) + 16384) >> 15);
}
// The float levels are sampled with the exported subpixel copy, starting at the given row and
// column of the derivative level.
inline void referenceSample(const float* level, int64_t step, float cx, float cy, int64_t col, int64_t row, float* d,
                     int64_t ds, int cols, int rows) {
    kbriCopySubpix_32f_C1R(reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(level) + row * step) + col,
                           int(step), d, int(ds), ImageSize{cols, rows}, cx, cy);
}

// cut copies the rows by cols region at (x0, y0) of an m-strided buffer into a dense buffer, so
// the sums see stride equal to cols. The sums are then chosen by type: lanes for float, exact rows
// for int16.
template <class W>
kbr::LkSums referenceSums(const std::vector<W>& I, const std::vector<W>& J, const std::vector<W>& X,
                          const std::vector<W>& Y, int m, int x0, int y0, int cols, int rows) {
    auto cut = [&](const std::vector<W>& v) {
        std::vector<W> o(std::size_t(cols) * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) o[std::size_t(r) * cols + c] = v[std::size_t(y0 + r) * m + x0 + c];
        return o;
    };
    if constexpr (std::is_same_v<W, float>) return laneSums(cut(I), cut(J), cut(X), cut(Y), cols, cols, rows);
    else return exactSums(cut(I), cut(J), cut(X), cut(Y), cols, cols, rows);
}

template <class W>
double referenceSquares(const std::vector<W>& I, const std::vector<W>& J, int m, int x0, int y0, int cols, int rows) {
    // Both sizes are clamped at zero, so a negative width or height yields empty buffers, a zero
    // sum and, in referenceStep, a zero error.
    std::vector<W> a(std::size_t(std::max(cols, 0)) * std::max(rows, 0)), b(a.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            a[std::size_t(r) * cols + c] = I[std::size_t(y0 + r) * m + x0 + c],
                                  b[std::size_t(r) * cols + c] = J[std::size_t(y0 + r) * m + x0 + c];
    if constexpr (std::is_same_v<W, float>) return laneSquares(a, b, cols, cols, rows);
    else return exactSquares(a, b, cols, cols, rows);
}

template <class T>
kbr::LevelStepResult referenceStep(const kbr::LevelStepInput& in, PointF p, PointF q) {
    using O = Ops<T>;
    using W = typename O::W;
    // The first window is m = n + 2 on a side, which gives one extra border pixel on every side
    // for the 3x3 derivatives of the n by n inner window.
    const int n = in.windowSize, m = n + 2;
    std::vector<W> I(std::size_t(m) * m), J(I.size()), X(I.size()), Y(I.size());
    std::vector<float> sd(std::size_t(m) * m), ss(sd.size());
    Point mn, mx;
    if (O::first(static_cast<const T*>(in.first), int(in.firstStep), in.size, I.data(), m * int(sizeof(W)), {m, m}, p,
                 &mn, &mx) != StatusOk)
        return {kbr::LevelStepFirstWindowFailed, q, 0.0f};
    // These are inner-window coordinates (m-buffer coordinates minus 1) of the part the first copy
    // reported, clamped to 0 ... n-1. Derivatives and sums are restricted to this part.
    const int x0 = std::max(mn.x - 1, 0), y0 = std::max(mn.y - 1, 0), x1 = std::min(mx.x - 1, n - 1),
              y1 = std::min(mx.y - 1, n - 1);
    const int ws = m * int(sizeof(W));
    // When that part is empty, X and Y stay zero as they were allocated.
    if (x0 <= x1 && y0 <= y1) {
        if (in.levelDx != nullptr) {
            // This is the top-left corner of the m by m window centred at p. For example, n = 7
            // gives m = 9, and p.x = 30.5 gives cx = 26.5.
            const float cx = p.x - 0.5f * float(m - 1), cy = p.y - 0.5f * float(m - 1);
            const int64_t col = cx >= 0 ? int64_t(std::trunc(cx)) + 1 : 0, row = cy >= 0 ? int64_t(std::trunc(cy)) + 1 : 0;
            const std::size_t at = std::size_t(y0 + 1) * m + x0 + 1;
            referenceSample(static_cast<const W*>(in.levelDx), in.levelStep, cx, cy, col, row, X.data() + at, ws,
                            x1 - x0 + 1, y1 - y0 + 1);
            referenceSample(static_cast<const W*>(in.levelDy), in.levelStep, cx, cy, col, row, Y.data() + at, ws,
                            x1 - x0 + 1, y1 - y0 + 1);
        } else {
            // The patch passed to deriv starts one row and column before the inner part and has
            // two extra rows and columns. Its output lands at the inner part's own position in X
            // and Y.
            O::deriv(I.data() + std::size_t(y0) * m + x0, ws, y1 - y0 + 3, x1 - x0 + 3,
                     X.data() + std::size_t(y0 + 1) * m + x0 + 1, ws, Y.data() + std::size_t(y0 + 1) * m + x0 + 1, ws,
                     sd.data(), ss.data());
        }
    }
    // Inner coordinates from here on: shift the buffers by one row and column.
    auto inner = [&](std::vector<W>& v) {
        std::vector<W> o(std::size_t(n) * n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) o[std::size_t(r) * n + c] = v[std::size_t(r + 1) * m + c + 1];
        return o;
    };
    const std::vector<W> Ii = inner(I), Xi = inner(X), Yi = inner(Y);
    std::vector<W> Ji(std::size_t(n) * n);
    PointF est = q;
    // The last step starts at width+height, so the reversal test below cannot pass on the first
    // iteration unless that step is about -(width+height).
    double lx = double(in.size.width) + in.size.height, ly = lx;
    // The region starts empty, so with maxIter <= 0 the squares are taken over nothing and the
    // error is 0.
    int X0 = 0, Y0 = 0, X1 = -1, Y1 = -1;
    for (int k = 0; k < in.maxIter; ++k) {
        Point a, b;
        if (O::second(static_cast<const T*>(in.second), int(in.secondStep), in.size, Ji.data(), n * int(sizeof(W)), {n, n},
                      est, &a, &b) != StatusOk)
            return {kbr::LevelStepLost, est, 0.0f};
        // The sums use only the part valid in both windows: the first window's clipped part
        // intersected with the range the second copy reports at the current estimate.
        X0 = std::max(x0, a.x), Y0 = std::max(y0, a.y), X1 = std::min(x1, b.x), Y1 = std::min(y1, b.y);
        if (X0 > X1 || Y0 > Y1) return {kbr::LevelStepLeftImage, est, 0.0f};
        const kbr::LkSums s = referenceSums(Ii, Ji, Xi, Yi, n, X0, Y0, X1 - X0 + 1, Y1 - Y0 + 1);
        const double det = s.gxx * s.gyy - s.gxy * s.gxy;
        // A NaN or near-singular matrix (det below 2^-52) ends the point as lost, keeping the
        // current estimate.
        if (std::isnan(det) || det < 0x1p-52) return {kbr::LevelStepLost, est, 0.0f};
        // This solves the 2x2 system by Cramer's rule. For example, gxx=4, gyy=2, gxy=0, bx=2 and
        // by=1 give det=8, dx=(2*2)/8=0.5 and dy=(4*1)/8=0.5.
        const double dx = (s.gyy * s.bx - s.gxy * s.by) / det, dy = (s.gxx * s.by - s.gxy * s.bx) / det;
        const PointF nw{float(est.x + dx), float(est.y + dy)};
        est = nw;
        if (dx * dx + dy * dy < double(in.threshold2)) break;
        // When this step almost cancels the previous one, the estimate bounces between two points,
        // so it is set back half a step, to their midpoint, and the loop ends.
        if (std::fabs(lx + dx) < double(0.00034526698f) && std::fabs(ly + dy) < double(0.00034526698f)) {
            est = PointF{float(nw.x - 0.5 * dx), float(nw.y - 0.5 * dy)};
            break;
        }
        lx = dx, ly = dy;
    }
    // The error region is X1-X0 by Y1-Y0, one column and one row fewer than the last intersection
    // used for the sums. It is an RMS value multiplied by kScale.
    const double e = referenceSquares(Ii, Ji, n, X0, Y0, X1 - X0, Y1 - Y0);
    const double err = e > 0 ? std::sqrt(e / double((X1 - X0) * (Y1 - Y0))) * O::kScale : 0.0;
    return {kbr::LevelStepDone, est, float(err)};
}


// The tracker's level loops over a step function: whole levels (smaller
// than `roi` in both dimensions) differentiated with the Scharr filters and
// every point run level by level; window levels point by point.
template <class T, class Step>
void referenceTrack(const PyramidDescriptor& a, const PyramidDescriptor& b, const PointF* prev, PointF* next,
                    int8_t* status, float* error, int count, int win, int maxLev, int maxIter, float thr, ImageSize roi,
                    Step&& step) {
    using W = typename Ops<T>::W;
    // u is the finest level whose size is below roi in both dimensions. Levels u ... maxLev are
    // differentiated whole, and levels below u use window derivatives. For example, if only level
    // 2 is smaller, u = 2. If none is, u = maxLev+1 and every level is windowed.
    int u = maxLev + 1;
    while (u > 0 && a.levelSizes[u - 1].width < roi.width && a.levelSizes[u - 1].height < roi.height) --u;
    // A status is the failed level plus one, and 0 means the point was tracked at level 0.
    // Starting at maxLev+1 lets the coarsest level accept every point.
    for (int i = 0; i < count; ++i) status[i] = int8_t(maxLev + 1);
    kbr::LevelStepInput in{};
    in.windowSize = win, in.maxIter = maxIter, in.threshold2 = thr * thr;
    auto level = [&](int l) {
        in.first = a.levelImages[l], in.firstStep = a.levelSteps[l];
        in.second = b.levelImages[l], in.secondStep = b.levelSteps[l];
        in.size = a.levelSizes[l];
        // Clearing the derivative pointers makes the step differentiate its own window. The
        // whole-level loop sets them afterwards.
        in.levelDx = in.levelDy = nullptr;
    };
    auto scaled = [](PointF v, double s) { return PointF{float(v.x * s), float(v.y * s)}; };
    auto unscaled = [](PointF v, double s) { return PointF{float(v.x / s), float(v.y / s)}; };
    for (int l = maxLev; l >= u; --l) {
        level(l);
        const ImageSize s = in.size;
        // The derivative buffers have a padded stride and are written from their first element, so
        // the step reads them at that same origin.
        const int stride = s.width + 5;
        std::vector<W> dx(std::size_t(stride) * (s.height + 5)), dy(dx.size()), scaledLevel(dx.size());
        std::vector<uint8_t> buffer(1 << 20);
        int32_t bytes = 0;
        const int ws = stride * int(sizeof(W));
        // For 8u, the Scharr output is multiplied by 4 and clamped to int16. For 16u, the level is
        // first converted to float times 1/32. For 32f, the derivatives are multiplied by 1/32
        // afterwards.
        if constexpr (std::is_same_v<T, uint8_t>) {
            kbr::derivScharrGetBufferSize(s, MaskCode3x3, PixelType8u, PixelType16s, 1, &bytes);
            buffer.resize(std::size_t(bytes));
            kbr::derivScharrYBorder_8u16s_C1R(static_cast<const uint8_t*>(in.first), int(in.firstStep), dy.data(), ws,
                                              s, MaskCode3x3, BorderRepeatEdge, 0, buffer.data());
            kbr::derivScharrXBorder_8u16s_C1R(static_cast<const uint8_t*>(in.first), int(in.firstStep), dx.data(), ws,
                                              s, MaskCode3x3, BorderRepeatEdge, 0, buffer.data());
            for (auto* v : {&dx, &dy})
                for (int16_t& e : *v) e = int16_t(std::clamp(4 * int32_t(e), -32768, 32767));
        } else {
            kbr::derivScharrGetBufferSize(s, MaskCode3x3, PixelType32f, PixelType32f, 1, &bytes);
            buffer.resize(std::size_t(bytes));
            const float* src = static_cast<const float*>(in.first);
            int srcStep = int(in.firstStep);
            if constexpr (std::is_same_v<T, uint16_t>) {
                for (int y = 0; y < s.height; ++y)
                    for (int x = 0; x < s.width; ++x) {
                        uint16_t v;
                        std::memcpy(&v, static_cast<const uint8_t*>(in.first) + y * in.firstStep + 2 * x, 2);
                        scaledLevel[std::size_t(y) * stride + x] = float(v) * 0.03125f;
                    }
                src = scaledLevel.data(), srcStep = ws;
            }
            kbr::derivScharrYBorder_32f_C1R(src, srcStep, dy.data(), ws, s, MaskCode3x3, BorderRepeatEdge, 0.0f,
                                            buffer.data());
            kbr::derivScharrXBorder_32f_C1R(src, srcStep, dx.data(), ws, s, MaskCode3x3, BorderRepeatEdge, 0.0f,
                                            buffer.data());
            if constexpr (std::is_same_v<T, float>)
                for (auto* v : {&dx, &dy})
                    for (float& e : *v) e *= 0.03125f;
        }
        in.levelDx = dx.data(), in.levelDy = dy.data(), in.levelStep = ws;
        const double sc = a.levelScales[l];
        for (int i = 0; i < count; ++i) {
            // Only points that completed the level above (status l+1) are stepped. A failure puts
            // the status back to l+1, so that point is skipped on every finer level.
            if (status[i] != l + 1) continue;
            status[i] = int8_t(l);
            // prev and next are kept in level-0 coordinates and scaled to level l for each step.
            // Level 0 results are stored as they are, and coarser results are unscaled back.
            const kbr::LevelStepResult r = step(in, scaled(prev[i], sc), scaled(next[i], sc));
            if (r.outcome == kbr::LevelStepDone) {
                next[i] = l == 0 ? r.estimate : unscaled(r.estimate, sc);
                error[i] = r.error;
            } else {
                // Only a point that left the image records its last estimate. A lost point keeps
                // its previous next.
                if (r.outcome == kbr::LevelStepLeftImage) next[i] = unscaled(r.estimate, sc);
                status[i] = int8_t(l + 1);
                error[i] = 0.0f;
            }
        }
    }
    // When every level is whole, nothing remains to do.
    if (u < 1) return;
    // The estimate is carried from one level to the next finer one by the ratio between levels 0
    // and 1, or by 1 when there is a single level.
    const double k = maxLev >= 1 ? 1.0 / a.levelScales[1] : 1.0;
    for (int i = 0; i < count; ++i) {
        // Points enter the window phase only if they completed level u. When u = maxLev+1, that
        // includes every point, because the status starts there.
        if (status[i] != u) continue;
        PointF q = scaled(next[i], a.levelScales[u - 1]);
        for (int l = u - 1; l >= 0; --l) {
            level(l);
            status[i] = int8_t(l);
            const kbr::LevelStepResult r = step(in, scaled(prev[i], a.levelScales[l]), q);
            // A successful step above level 0 passes its scaled estimate to the next finer level
            // without touching next, status or error.
            if (r.outcome == kbr::LevelStepDone && l > 0) {
                q = scaled(r.estimate, k);
                continue;
            }
            if (r.outcome == kbr::LevelStepDone) {
                next[i] = r.estimate, error[i] = r.error;
            } else {
                if (r.outcome == kbr::LevelStepLeftImage) next[i] = unscaled(r.estimate, a.levelScales[l]);
                status[i] = int8_t(l + 1), error[i] = 0.0f;
            }
            // The first success at level 0 or the first failure ends the point. A failure at level
            // l leaves status l+1.
            break;
        }
    }
}

}  // namespace flowref
