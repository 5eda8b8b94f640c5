// Running-sum kernels of the bordered box filter.
//
// Both kernels follow one fixed order of additions (see mean_kernels.h); the
// horizontal running values are serial along a row, the vertical updates
// run four columns at a time with the same operations per column. Rows may
// lie in the caller's work buffer, which starts at any byte: single floats
// are read and written through the element access of core/element.h.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "core/element.h"
#include "core/rows.h"
#include "filter/derivative/mean_kernels.h"
#include "image/copy.h"

namespace kbr {
namespace {

// use(x, H[x]) for x = 0 ... W - 1, H the horizontal sums of row s: a
// running value that starts as s[0] + ... + s[mw - 2] (left to right), then
// adds s[x + mw - 1], is taken, and subtracts s[x].
template <class Use>
inline void forEachHorizontalSum(const float* s, int64_t W, int mw, Use&& use) {
    if (mw == 1) {
        for (int64_t x = 0; x < W; ++x) use(x, loadElement(s + x));
        return;
    }
    float v = loadElement(s);
    for (int i = 1; i < mw - 1; ++i) v = v + loadElement(s + i);
    for (int64_t x = 0; x < W; ++x) {
        v = v + loadElement(s + x + mw - 1);
        use(x, v);
        v = v - loadElement(s + x);
    }
}

inline void horizontalSums(const float* s, int64_t W, int mw, float* out) {
    forEachHorizontalSum(s, W, mw, [out](int64_t x, float h) { storeElement(out + x, h); });
}

// The horizontal sums of four rows at once: lane r of the running value is
// row r's, so the serial chain of one row is split over four independent
// lanes. Four columns of the four rows are transposed into four vectors of
// one column each; every lane performs the operations of
// forEachHorizontalSum in the same order.
inline void horizontalSums4(const float* const* s, int64_t W, int mw, float* const* out) {
    if (mw == 1) {
        for (int r = 0; r < 4; ++r) std::memmove(out[r], s[r], std::size_t(W) * sizeof(float));
        return;
    }
    auto column = [s](int64_t i) {
        return _mm_setr_ps(loadElement(s[0] + i), loadElement(s[1] + i), loadElement(s[2] + i), loadElement(s[3] + i));
    };
    __m128 v = column(0);
    for (int i = 1; i < mw - 1; ++i) v = _mm_add_ps(v, column(i));
    int64_t x = 0;
    for (; x + 4 <= W; x += 4) {
        __m128 a0 = _mm_loadu_ps(s[0] + x + mw - 1), a1 = _mm_loadu_ps(s[1] + x + mw - 1);
        __m128 a2 = _mm_loadu_ps(s[2] + x + mw - 1), a3 = _mm_loadu_ps(s[3] + x + mw - 1);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        __m128 b0 = _mm_loadu_ps(s[0] + x), b1 = _mm_loadu_ps(s[1] + x);
        __m128 b2 = _mm_loadu_ps(s[2] + x), b3 = _mm_loadu_ps(s[3] + x);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        v = _mm_add_ps(v, a0);
        __m128 h0 = v;
        v = _mm_sub_ps(v, b0);
        v = _mm_add_ps(v, a1);
        __m128 h1 = v;
        v = _mm_sub_ps(v, b1);
        v = _mm_add_ps(v, a2);
        __m128 h2 = v;
        v = _mm_sub_ps(v, b2);
        v = _mm_add_ps(v, a3);
        __m128 h3 = v;
        v = _mm_sub_ps(v, b3);
        _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
        _mm_storeu_ps(out[0] + x, h0);
        _mm_storeu_ps(out[1] + x, h1);
        _mm_storeu_ps(out[2] + x, h2);
        _mm_storeu_ps(out[3] + x, h3);
    }
    alignas(16) float lane[4];
    _mm_store_ps(lane, v);
    for (int r = 0; r < 4; ++r) {
        float value = lane[r];
        for (int64_t i = x; i < W; ++i) {
            value = value + loadElement(s[r] + i + mw - 1);
            storeElement(out[r] + i, value);
            value = value - loadElement(s[r] + i);
        }
    }
}

// a[x] = a[x] + b[x].
inline void addRow(float* a, const float* b, int64_t W) {
    int64_t x = 0;
    for (; x + 4 <= W; x += 4) _mm_storeu_ps(a + x, _mm_add_ps(_mm_loadu_ps(a + x), _mm_loadu_ps(b + x)));
    for (; x < W; ++x) storeElement(a + x, loadElement(a + x) + loadElement(b + x));
}

// One output row while the accumulator moves down: A in row a, the new
// horizontal sums in row h (the row below a), H(y) and the output in row
// out. Afterwards row a holds the new sums and row h the new A.
inline void movingRow(float* out, float* a, float* h, int64_t W, float f) {
    const __m128 vf = _mm_set1_ps(f);
    int64_t x = 0;
    for (; x + 4 <= W; x += 4) {
        const __m128 hv = _mm_loadu_ps(h + x);
        const __m128 s = _mm_add_ps(_mm_loadu_ps(a + x), hv);
        const __m128 next = _mm_sub_ps(s, _mm_loadu_ps(out + x));
        _mm_storeu_ps(out + x, _mm_mul_ps(vf, s));
        _mm_storeu_ps(a + x, hv);
        _mm_storeu_ps(h + x, next);
    }
    for (; x < W; ++x) {
        const float hv = loadElement(h + x), s = loadElement(a + x) + hv, next = s - loadElement(out + x);
        storeElement(out + x, f * s);
        storeElement(a + x, hv);
        storeElement(h + x, next);
    }
}

}  // namespace

void meanFilterRowSums_32f_C1R(const float* pWindowOrigin, int32_t srcStep, float* pDst, int32_t dstStep,
                               ImageSize dstSize, ImageSize maskSize) {
    const int64_t W = dstSize.width, H = dstSize.height;
    const int mw = maskSize.width, mh = maskSize.height;
    if (W <= 0 || H <= 0) return;
    if (mw == 1 && mh == 1) {
        copy_32f_C1R(pWindowOrigin, srcStep, pDst, dstStep, dstSize);
        return;
    }
    const float f = 1.0f / (float(mw) * float(mh));
    auto src = [&](int64_t r) { return rowAt(pWindowOrigin, r, srcStep); };
    auto dst = [&](int64_t r) { return rowAt(pDst, r, dstStep); };
    if (mh == 1) {
        for (int64_t y = 0; y < H; ++y) {
            float* d = dst(y);
            forEachHorizontalSum(src(y), W, mw, [d, f](int64_t x, float h) { storeElement(d + x, f * h); });
        }
        return;
    }
    // Rows 0 ... k - 2 keep H(0) ... H(k - 2); the accumulator
    // A = H(0) + ... + H(mh - 2) is kept in row k - 1.
    const int64_t k = std::min<int64_t>(H, mh);
    for (int64_t r = 0; r + 1 < k; ++r) horizontalSums(src(r), W, mw, dst(r));
    float* const acc = dst(k - 1);
    if (k == 1) {
        horizontalSums(src(0), W, mw, acc);
    } else {
        std::memmove(acc, dst(0), std::size_t(W) * sizeof(float));
        for (int64_t r = 1; r + 1 < k; ++r) addRow(acc, dst(r), W);
    }
    for (int64_t r = std::max<int64_t>(k - 1, 1); r <= mh - 2; ++r)
        forEachHorizontalSum(src(r), W, mw,
                             [acc](int64_t x, float h) { storeElement(acc + x, loadElement(acc + x) + h); });
    int64_t ready = 0;  // rows whose new sums are already in place
    for (int64_t y = 0; y < H; ++y) {
        if (y + mh <= H - 1) {
            // The new sums H(y + mh - 1) go to the free row below the
            // accumulator first, so the vertical step can run four columns
            // at a time; four rows ahead when all four rows are free.
            if (ready == 0 && y + mh + 3 <= H - 1) {
                const float* rows[4] = {src(y + mh - 1), src(y + mh), src(y + mh + 1), src(y + mh + 2)};
                float* outs[4] = {dst(y + mh), dst(y + mh + 1), dst(y + mh + 2), dst(y + mh + 3)};
                horizontalSums4(rows, W, mw, outs);
                ready = 4;
            } else if (ready == 0) {
                horizontalSums(src(y + mh - 1), W, mw, dst(y + mh));
                ready = 1;
            }
            --ready;
            movingRow(dst(y), dst(y + mh - 1), dst(y + mh), W, f);
            continue;
        }
        // The accumulator stays in the last row, which the last output row
        // overwrites.
        float* const a = dst(H - 1);
        float* const out = dst(y);
        if (y == H - 1) {
            forEachHorizontalSum(src(y + mh - 1), W, mw, [a, out, f](int64_t x, float h) {
                storeElement(out + x, f * (loadElement(a + x) + h));
            });
        } else {
            forEachHorizontalSum(src(y + mh - 1), W, mw, [a, out, f](int64_t x, float h) {
                const float s = loadElement(a + x) + h;
                storeElement(a + x, s - loadElement(out + x));
                storeElement(out + x, f * s);
            });
        }
    }
}

void meanFilterColumnSums_32f_C1IR(float* pWindowOrigin, int64_t stepInFloats, ImageSize dstSize,
                                   ImageSize maskSize, Point anchor, float* pColumnSums, float* pRing,
                                   float** ppRingRows) {
    const int64_t W = dstSize.width, H = dstSize.height;
    const int mw = maskSize.width, mh = maskSize.height;
    const int64_t ax = anchor.x, ay = anchor.y, ringRows = ay + 1;
    if (W <= 0 || H <= 0) return;
    float* const O = pWindowOrigin;
    auto row = [&](int64_t r) { return O + r * stepInFloats; };
    // The pointer area may start at any byte of the caller's buffer.
    for (int64_t i = 0; i < ringRows; ++i) storeElement(ppRingRows + i, pRing + i * W);
    auto ring = [&](int64_t i) { return loadElement(ppRingRows + i % ringRows); };
    float* const C = pColumnSums;
    const int64_t columns = W + mw - 1;
    for (int64_t c = 0; c <= columns; ++c) storeElement(C + c, 0.0f);
    for (int r = 0; r < mh; ++r) addRow(C, row(r), columns);
    const float f = 1.0f / float(mw * mh);
    for (int64_t j = 0; j < H; ++j) {
        float* ringRow = ring(j);
        float s = loadElement(C);
        for (int i = 1; i < mw; ++i) s = s + loadElement(C + i);
        for (int64_t x = 0; x < W; ++x) {
            storeElement(ringRow + x, f * s);
            s = s + (loadElement(C + x + mw) - loadElement(C + x));
        }
        if (j < H - 1) {
            const float* below = row(j + mh);
            const float* above = row(j);
            int64_t c = 0;
            for (; c + 4 <= columns; c += 4)
                _mm_storeu_ps(C + c, _mm_add_ps(_mm_sub_ps(_mm_loadu_ps(below + c), _mm_loadu_ps(above + c)),
                                                _mm_loadu_ps(C + c)));
            for (; c < columns; ++c)
                storeElement(C + c, (loadElement(below + c) - loadElement(above + c)) + loadElement(C + c));
        }
        if (j >= ay) {
            // Output row j - ay replaces image row j, read for the last time.
            const float* ready = ring(j + 1);
            std::memmove(row(j) + ax, ready, std::size_t(W) * sizeof(float));
        }
    }
    for (int64_t k = std::max<int64_t>(H - ay, 0); k < H; ++k) {
        const float* ready = ring(k);
        std::memmove(row(k + ay) + ax, ready, std::size_t(W) * sizeof(float));
    }
}

}  // namespace kbr
