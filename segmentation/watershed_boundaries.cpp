// Boundary marking after the distance flood: one walk from the top row down
// that, wherever two neighbouring pixels hold different values, writes B
// into the one with the greater flood key (the right or lower one on equal
// keys). Every test reads the labels as the earlier tests left them, so the
// order of the tests is the result; a run of pixels where no test can mark
// is recognised sixteen bytes at a time and stepped over, which changes no
// order because it changes no label.
#include <emmintrin.h>

#include <cstdint>

#include "segmentation/watershed.h"

namespace kbr {
namespace {

// A vector of labels and the lane-wise equality and all-lanes tests of the
// quiet-run checks.
template <class Label>
struct Lanes {
    static constexpr int64_t count = 16 / int64_t(sizeof(Label));
    static __m128i load(const Label* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static __m128i equal(__m128i a, __m128i b) {
        if constexpr (sizeof(Label) == 1) return _mm_cmpeq_epi8(a, b);
        else return _mm_cmpeq_epi16(a, b);
    }
    static __m128i splat(Label v) {
        if constexpr (sizeof(Label) == 1) return _mm_set1_epi8(char(v));
        else return _mm_set1_epi16(short(v));
    }
    static bool all(__m128i m) { return _mm_movemask_epi8(m) == 0xFFFF; }
};

// The three tests; each writes B into at most one pixel. Rows of labels
// (c, u) and keys (kc, ku): c the row being walked, u the row above.

// C[x] against C[x + 1]; true when it marked C[x + 1].
template <class Label>
inline bool horizontal(Label* c, const int32_t* kc, int64_t x, Label B) {
    if (c[x] == c[x + 1]) return false;
    if (kc[x] > kc[x + 1]) {
        c[x] = B;
        return false;
    }
    c[x + 1] = B;
    return true;
}

// U[x] against C[x]; an upper B is never compared. True when it marked C[x].
template <class Label>
inline bool vertical(Label* u, const int32_t* ku, Label* c, const int32_t* kc, int64_t x, Label B) {
    if (u[x] == B || u[x] == c[x]) return false;
    if (ku[x] > kc[x]) {
        u[x] = B;
        return false;
    }
    c[x] = B;
    return true;
}

// U[k] against C[x], k = x - 1 or x + 1; neither pixel may be B.
template <class Label>
inline void diagonal(Label* u, const int32_t* ku, int64_t k, Label* c, const int32_t* kc, int64_t x, Label B) {
    if (c[x] == B || u[k] == B || u[k] == c[x]) return;
    if (ku[k] > kc[x]) u[k] = B;
    else c[x] = B;
}

// Row 0: horizontal tests; a pixel just marked on the right is not compared
// with its own right neighbour.
template <class Label>
void topRow(Label* c, const int32_t* kc, int64_t w, Label B) {
    using V = Lanes<Label>;
    int64_t x = 0;
    while (x < w - 1) {
        if (x + V::count <= w - 1 && V::all(V::equal(V::load(c + x), V::load(c + x + 1)))) {
            x += V::count;
            continue;
        }
        x += horizontal(c, kc, x, B) ? 2 : 1;
    }
}

// A later row: at each position the vertical test, then, unless it marked
// the lower pixel, the horizontal one; the last column's vertical test ends
// the row unless a horizontal test has just marked that pixel.
template <class Label>
void rowPass(Label* u, const int32_t* ku, Label* c, const int32_t* kc, int64_t w, Label B) {
    using V = Lanes<Label>;
    const __m128i b = V::splat(B);
    int64_t x = 0;
    while (x < w - 1) {
        if (x + V::count <= w - 1) {
            const __m128i up = V::load(u + x), here = V::load(c + x);
            const __m128i quiet = _mm_and_si128(_mm_or_si128(V::equal(up, b), V::equal(up, here)),
                                                V::equal(here, V::load(c + x + 1)));
            if (V::all(quiet)) {
                x += V::count;
                continue;
            }
        }
        if (vertical(u, ku, c, kc, x, B)) {
            ++x;
            continue;
        }
        x += horizontal(c, kc, x, B) ? 2 : 1;
    }
    if (x == w - 1) vertical(u, ku, c, kc, x, B);
}

// The eight-neighbour procedure's diagonal tests of a row (w >= 2): each
// pixel against its upper-left, then its upper-right neighbour.
template <class Label>
void diagonalPass(Label* u, const int32_t* ku, Label* c, const int32_t* kc, int64_t w, Label B) {
    using V = Lanes<Label>;
    const __m128i b = V::splat(B);
    diagonal(u, ku, 1, c, kc, 0, B);
    int64_t x = 1;
    while (x < w) {
        if (x + V::count <= w - 1) {
            const __m128i here = V::load(c + x), left = V::load(u + x - 1), right = V::load(u + x + 1);
            const __m128i quietLeft = _mm_or_si128(V::equal(left, b), V::equal(left, here));
            const __m128i quietRight = _mm_or_si128(V::equal(right, b), V::equal(right, here));
            if (V::all(_mm_or_si128(V::equal(here, b), _mm_and_si128(quietLeft, quietRight)))) {
                x += V::count;
                continue;
            }
        }
        diagonal(u, ku, x - 1, c, kc, x, B);
        if (x <= w - 2) diagonal(u, ku, x + 1, c, kc, x, B);
        ++x;
    }
}

template <class Label, bool Eight>
void markRows(Label* pLabel, int64_t labelStride, const int32_t* pKey, int64_t keyStride, ImageSize roi, Label B) {
    const int64_t w = roi.width;
    topRow(pLabel, pKey, w, B);
    for (int64_t y = 1; y < roi.height; ++y) {
        Label* u = pLabel + (y - 1) * labelStride;
        Label* c = u + labelStride;
        const int32_t* ku = pKey + (y - 1) * keyStride;
        const int32_t* kc = ku + keyStride;
        rowPass(u, ku, c, kc, w, B);
        if constexpr (Eight) diagonalPass(u, ku, c, kc, w, B);
    }
}

template <class Label>
StatusCode markLabelBoundaries(Label* pLabel, int64_t labelStride, const int32_t* pKey, int keyStep, ImageSize roi,
                               Label B, int fourNeighbour, void (*rows4)(Label*, int64_t, const int32_t*, int64_t,
                                                                         ImageSize, Label),
                               void (*rows8)(Label*, int64_t, const int32_t*, int64_t, ImageSize, Label)) {
    // A one-pixel-wide ROI has no diagonal neighbours.
    const bool four = fourNeighbour == 1 || roi.width == 1;
    (four ? rows4 : rows8)(pLabel, labelStride, pKey, keyStep / 4, roi, B);
    return StatusOk;
}

}  // namespace

void markLabelBoundaryRows4_8u_C1IR(uint8_t* pLabel, int64_t labelStride, const int32_t* pKey, int64_t keyStride,
                                    ImageSize roi, uint8_t boundaryValue) {
    markRows<uint8_t, false>(pLabel, labelStride, pKey, keyStride, roi, boundaryValue);
}
void markLabelBoundaryRows8_8u_C1IR(uint8_t* pLabel, int64_t labelStride, const int32_t* pKey, int64_t keyStride,
                                    ImageSize roi, uint8_t boundaryValue) {
    markRows<uint8_t, true>(pLabel, labelStride, pKey, keyStride, roi, boundaryValue);
}
void markLabelBoundaryRows4_16u_C1IR(uint16_t* pLabel, int64_t labelStride, const int32_t* pKey, int64_t keyStride,
                                     ImageSize roi, uint16_t boundaryValue) {
    markRows<uint16_t, false>(pLabel, labelStride, pKey, keyStride, roi, boundaryValue);
}
void markLabelBoundaryRows8_16u_C1IR(uint16_t* pLabel, int64_t labelStride, const int32_t* pKey, int64_t keyStride,
                                     ImageSize roi, uint16_t boundaryValue) {
    markRows<uint16_t, true>(pLabel, labelStride, pKey, keyStride, roi, boundaryValue);
}

StatusCode markLabelBoundaries_8u_C1IR(uint8_t* pLabel, int labelStep, const int32_t* pKey, int keyStep,
                                       ImageSize roi, uint8_t boundaryValue, int fourNeighbour) {
    return markLabelBoundaries(pLabel, labelStep, pKey, keyStep, roi, boundaryValue, fourNeighbour,
                               markLabelBoundaryRows4_8u_C1IR, markLabelBoundaryRows8_8u_C1IR);
}

StatusCode markLabelBoundaries_16u_C1IR(uint16_t* pLabel, int labelStep, const int32_t* pKey, int keyStep,
                                        ImageSize roi, uint16_t boundaryValue, int fourNeighbour) {
    return markLabelBoundaries(pLabel, labelStep / 2, pKey, keyStep, roi, boundaryValue, fourNeighbour,
                               markLabelBoundaryRows4_16u_C1IR, markLabelBoundaryRows8_16u_C1IR);
}

}  // namespace kbr
