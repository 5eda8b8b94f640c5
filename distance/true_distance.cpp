// Exact Euclidean distance transform: a column pass writes the squared
// vertical distance to the nearest zero pixel of each column into the
// destination, then a row pass takes, for every pixel, the lower envelope of
// the parabolas (x - q)^2 + f(q) of its row, and a square root ends it. Both
// passes are linear in the number of pixels.
//
// Squares are formed as 64-bit integers and rounded once to float, so they
// are exact up to 4096 and correctly rounded beyond.
#include <cfloat>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/vector_math.h"
#include "distance/chamfer_engine.h"
#include "distance/true_distance.h"
#include "kbrcv/distance.h"

namespace kbr {
namespace {

constexpr int64_t kBufferAlign = 16;
// Size in bytes: kBytesPerSide * max(align4(w), align4(h)) + kSizeExtra
// covers the row tables, the column state and the alignment slack.
constexpr int64_t kBytesPerSide = 52;
constexpr int64_t kSizeExtra = 84;
constexpr int64_t kDstElement = sizeof(float);
// Up to this height every vertical distance is exact as a float, so its
// square is one rounded product of two floats: the vector column pass.
constexpr int64_t kExactFloatInt = int64_t(1) << 24;

int64_t align4(int64_t n) { return (n + 3) & ~int64_t(3); }
int64_t bufferBytes(ImageSize roi) {
    const int64_t w = align4(roi.width), h = align4(roi.height);
    return kBytesPerSide * (w > h ? w : h) + kSizeExtra;
}

float squareOf(int64_t k) { return float(k * k); }

// The source and destination rows (the raster of the chamfer transforms).
// The destination may lie at any byte address: its floats are only touched
// bytewise or by unaligned vector loads and stores.
using Image = chamfer::Raster<chamfer::FloatArith>;

int32_t* countsOf(const Image& im, int64_t y) { return reinterpret_cast<int32_t*>(im.d(y)); }

// The counts live in the destination's float memory until the squares
// replace them: accessed bytewise, not through a pointer of the other type.
int32_t loadCount(const int32_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void storeCount(int32_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

// ---------------------------------------------------------------------------
// Column pass, row by row across all columns at once.
// ---------------------------------------------------------------------------

// Counts, bottom up: the rows down to the next zero pixel of the column (h
// more below the last row, as if a zero lay h rows under it), stored as
// int32 in the destination.
void columnCounts(const Image& im) {
    const int64_t w = im.w, h = im.h;
    const __m128i one = _mm_set1_epi32(1), zero = _mm_setzero_si128();
    const __m128i floor = _mm_set1_epi32(int32_t(h - 1));
    for (int64_t y = h - 1; y >= 0; --y) {
        const uint8_t* s = im.s(y);
        int32_t* g = countsOf(im, y);
        const int32_t* below = y == h - 1 ? nullptr : countsOf(im, y + 1);
        int64_t x = 0;
        for (; x + 4 <= w; x += 4) {
            int32_t bytes;
            std::memcpy(&bytes, s + x, 4);
            __m128i isZero = _mm_cmpeq_epi8(_mm_cvtsi32_si128(bytes), zero);
            isZero = _mm_unpacklo_epi8(isZero, isZero);
            isZero = _mm_unpacklo_epi16(isZero, isZero);
            const __m128i prev =
                below ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x)) : floor;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), _mm_andnot_si128(isZero, _mm_add_epi32(prev, one)));
        }
        for (; x < w; ++x) {
            const int32_t prev = below ? loadCount(below + x) : int32_t(h - 1);
            storeCount(g + x, s[x] == 0 ? 0 : prev + 1);
        }
    }
}

// Top down: u = min(u + 1, count) is the distance to the nearest zero pixel
// above or below; its square, or FLT_MAX when the column has no zero pixel
// (u >= h), replaces the count.
void columnSquares(const Image& im, int32_t* u) {
    const int64_t w = im.w, h = im.h;
    for (int64_t x = 0; x < w; ++x) u[x] = int32_t(h - 1);
    const bool vector = h <= kExactFloatInt;
    const __m128i one = _mm_set1_epi32(1), rows = _mm_set1_epi32(int32_t(h));
    const __m128 none = _mm_set1_ps(FLT_MAX);
    for (int64_t y = 0; y < h; ++y) {
        int32_t* g = countsOf(im, y);
        float* d = im.d(y);
        int64_t x = 0;
        if (vector)
            for (; x + 4 <= w; x += 4) {
                const __m128i next = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x)), one);
                const __m128i count = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
                const __m128i above = _mm_cmpgt_epi32(next, count);
                const __m128i v = _mm_or_si128(_mm_and_si128(above, count), _mm_andnot_si128(above, next));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x), v);
                const __m128 vf = _mm_cvtepi32_ps(v);
                const __m128 reached = _mm_castsi128_ps(_mm_cmplt_epi32(v, rows));
                const __m128 sq = _mm_or_ps(_mm_and_ps(reached, _mm_mul_ps(vf, vf)), _mm_andnot_ps(reached, none));
                _mm_storeu_ps(d + x, sq);
            }
        for (; x < w; ++x) {
            const int32_t next = u[x] + 1;
            const int32_t count = loadCount(g + x);
            const int32_t v = next < count ? next : count;
            u[x] = v;
            storeElement(d + x, v < h ? squareOf(v) : FLT_MAX);
        }
    }
}

// ---------------------------------------------------------------------------
// Row pass: the lower envelope of the parabolas of each row.
// ---------------------------------------------------------------------------

// The row tables, from the aligned start of the buffer, in elements of 4
// bytes with B = align4(w): squares at 0, reciprocals 0.5 / k at B, the row
// copy at 2B, the envelope boundaries at 3B and its vertices at 4B + 1.
struct RowTables {
    float* square;
    float* reciprocal;
    float* copy;
    float* z;
    int32_t* v;
};

RowTables rowTablesOf(void* base, int64_t w) {
    const int64_t b = align4(w);
    float* f = static_cast<float*>(base);
    RowTables t{f, f + b, f + 2 * b, f + 3 * b, reinterpret_cast<int32_t*>(f + 4 * b + 1)};
    for (int64_t k = 0; k < w; ++k) t.square[k] = squareOf(k);
    // An exact division, so results do not depend on the processor's
    // reciprocal estimate.
    t.reciprocal[0] = 0.0f;
    for (int64_t k = 1; k < w; ++k) t.reciprocal[k] = 0.5f / float(k);
    return t;
}

// The envelope is built from the aligned copy of the row; d is only written.
void envelopeRow(float* d, int64_t w, const RowTables& t) {
    std::memcpy(t.copy, d, size_t(w) * sizeof(float));
    const float* f = t.copy;
    float* z = t.z;
    int32_t* v = t.v;
    v[0] = 0;
    z[0] = -FLT_MAX;
    z[1] = FLT_MAX;
    int64_t k = 0;
    for (int64_t q = 1; q < w; ++q) {
        const float lifted = f[q] + t.square[q];
        // Where the parabola of q starts to lie below that of vertex p,
        // evaluated left to right in single precision.
        const auto cut = [&](int32_t p) { return ((lifted - f[p]) - t.square[p]) * t.reciprocal[q - p]; };
        float s = cut(v[k]);
        // Vertex 0 is never dropped: against v[0] = 0 (square 0) the
        // difference is at least -FLT_MAX in every rounding mode, and halved
        // or less it lies above z[0] = -FLT_MAX.
        while (s <= z[k]) s = cut(v[--k]);
        ++k;
        v[k] = int32_t(q);
        z[k] = s;
        z[k + 1] = FLT_MAX;
    }
    k = 0;
    for (int64_t x = 0; x < w; ++x) {
        while (z[k + 1] < float(x)) ++k;
        const int64_t dx = x > v[k] ? x - v[k] : v[k] - x;
        storeElement(d + x, t.square[dx] + f[v[k]]);
    }
}

}  // namespace

StatusCode trueDistanceTransformBufferSize(ImageSize roi, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t size = bufferBytes(roi);
    if (size > INT32_MAX) return StatusSizeTooLarge;
    *pBufferSize = int(size);
    return StatusOk;
}

StatusCode trueDistanceTransform(const uint8_t* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi,
                                 uint8_t* pBuffer) {
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (srcStep < roi.width || dstStep < kDstElement * roi.width) return StatusBadStep;
    if (dstStep % kDstElement != 0) return StatusMisalignedStep;
    if (bufferBytes(roi) > INT32_MAX) return StatusSizeTooLarge;

    const Image im{pSrc, srcStep, reinterpret_cast<uint8_t*>(pDst), dstStep, roi.width, roi.height};
    int32_t* base = alignUp<int32_t>(pBuffer, 0, kBufferAlign);
    columnCounts(im);
    columnSquares(im, base);
    const RowTables t = rowTablesOf(base, im.w);
    for (int64_t y = 0; y < im.h; ++y) {
        float* d = im.d(y);
        envelopeRow(d, im.w, t);
        sqrt_32f_I(d, int32_t(im.w));
    }
    return StatusOk;
}

}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriTrueDistanceTransformGetBufferSize_8u32f_C1R(ImageSize roiSize, int* pBufferSize) { return kbr::trueDistanceTransformBufferSize(roiSize, pBufferSize); }
KBR_API StatusCode KBR_CALL kbriTrueDistanceTransform_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize, uint8_t* pBuffer) { return kbr::trueDistanceTransform(pSrc, srcStep, pDst, dstStep, roiSize, pBuffer); }
