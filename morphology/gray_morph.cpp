// Grey-scale (non-flat) dilation and erosion: the spec with its size and
// Init, the checks and the row kernels.
//
// Every output pixel folds the sums src + mask over all cells of the mask,
// row by row, into a running value that starts at the table's start value;
// source coordinates are clamped into the ROI. The vector body works across
// output pixels (each lane one output, every lane meeting the cells in the
// same row-major order as the scalar edge columns), so both give the same
// bits.
#include <climits>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "core/simd_tier.h"
#include "core/vector_select.h"
#include "morphology/gray_morph_avx2.h"

namespace kbr {
namespace {

// ---------------------------------------------------------------------------
// The spec: a pointer to the mask values, six int32 fields, then the values
// (32-bit words copied unchanged). It may start at any byte, so every field is
// read and written with memcpy.
// ---------------------------------------------------------------------------
static_assert(sizeof(void*) == 8, "the spec header holds a 64-bit pointer");

struct GrayFields {
    int32_t maskW, maskH, anchorX, anchorY, roiW, roiH;
};
static_assert(sizeof(GrayFields) == 24);

constexpr std::size_t kFieldsOffset = 8;
constexpr std::size_t kHeaderBytes = 32;

int64_t graySpecBytes(ImageSize mask) { return int64_t(mask.width) * mask.height * 4 + int64_t(kHeaderBytes); }

StatusCode checkSizes(ImageSize roi, ImageSize mask) {
    if (roi.width <= 0 || roi.height <= 0 || mask.width <= 0 || mask.height <= 0) return StatusBadSize;
    return StatusOk;
}

StatusCode graySize(ImageSize roi, const void* pMask, ImageSize mask, int* pSize) {
    if (pMask == nullptr || pSize == nullptr) return StatusNullPointer;
    if (const StatusCode s = checkSizes(roi, mask); s != StatusOk) return s;
    const int64_t bytes = graySpecBytes(mask);
    if (bytes > INT_MAX) return StatusSizeTooLarge;
    *pSize = int(bytes);
    return StatusOk;
}

StatusCode grayInit(MorphGraySpec* pSpec, ImageSize roi, const void* pMask, ImageSize mask, Point anchor) {
    if (pMask == nullptr || pSpec == nullptr) return StatusNullPointer;
    if (const StatusCode s = checkSizes(roi, mask); s != StatusOk) return s;
    if (anchor.x < 0 || anchor.x >= mask.width || anchor.y < 0 || anchor.y >= mask.height) return StatusBadAnchor;
    auto* spec = reinterpret_cast<uint8_t*>(pSpec);
    uint8_t* values = spec + kHeaderBytes;
    const GrayFields f{mask.width, mask.height, anchor.x, anchor.y, roi.width, roi.height};
    std::memcpy(spec, &values, sizeof values);
    std::memcpy(spec + kFieldsOffset, &f, sizeof f);
    std::memcpy(values, pMask, std::size_t(graySpecBytes(mask)) - kHeaderBytes);
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Sums by pixel type
// ---------------------------------------------------------------------------

// 8u: the result is clamped to 0..255 and the start value (0 or 255) lies in
// that range, so clamping every sum before the fold gives the same result as
// clamping the extreme of exact sums. A saturating add of max(m, 0) followed
// by a saturating subtract of max(-m, 0) is that clamped sum for any int32 m,
// 16 pixels at a time, and no mask value can wrap into a wrong extreme.
struct Sums8u {
    using T = uint8_t;
    using Value = int32_t;
    using V = __m128i;
    static constexpr int kLanes = 16;
    struct Cell {
        V add, sub;
    };
    static Cell cell(int32_t m) {
        const int64_t up = m < 0 ? 0 : (m > 255 ? 255 : m);
        const int64_t down = m >= 0 ? 0 : (-int64_t(m) > 255 ? 255 : -int64_t(m));
        return {_mm_set1_epi8(char(up)), _mm_set1_epi8(char(down))};
    }
    static V sum(V s, const Cell& c) { return _mm_subs_epu8(_mm_adds_epu8(s, c.add), c.sub); }
    static uint8_t sum(uint8_t s, int32_t m) {
        const int64_t v = int64_t(s) + m;
        return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    static V load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(T* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V set1(T v) { return _mm_set1_epi8(char(v)); }
};

// 32f: single-precision sums, stored unchanged.
struct Sums32f {
    using T = float;
    using Value = float;
    using V = __m128;
    static constexpr int kLanes = 4;
    using Cell = V;
    static Cell cell(float m) { return _mm_set1_ps(m); }
    static V sum(V s, const Cell& c) { return _mm_add_ps(s, c); }
    static float sum(float s, float m) { return s + m; }
    static V load(const T* p) { return _mm_loadu_ps(p); }
    static void store(T* p, V v) { _mm_storeu_ps(p, v); }
    static V set1(T v) { return _mm_set1_ps(v); }
};

// The folds of the 8u sums; the float folds are the selections of
// core/vector_select.h, chosen by the caller's denormal mode.
struct Max8u {
    static __m128i vec(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
    static uint8_t one(uint8_t a, uint8_t b) { return a > b ? a : b; }
};
struct Min8u {
    static __m128i vec(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
    static uint8_t one(uint8_t a, uint8_t b) { return a < b ? a : b; }
};

// ---------------------------------------------------------------------------
// The rows
// ---------------------------------------------------------------------------

template <class S>
struct GrayJob {
    using T = typename S::T;
    const T* src;
    int64_t srcStep;
    T* dst;
    int64_t dstStep;
    int width, height;
    GrayFields f;
    const uint8_t* values;  // the mask values, row by row (any alignment)
    T start;

    typename S::Value value(int64_t cell) const {
        typename S::Value v;
        std::memcpy(&v, values + 4 * cell, sizeof v);
        return v;
    }
    const T* sourceRow(int y, int r) const {
        int ys = y + r - f.anchorY;
        ys = ys < 0 ? 0 : (ys >= height ? height - 1 : ys);
        return rowAt(src, ys, srcStep);
    }
};

// One output pixel with every coordinate clamped: the edge columns. Rows
// may lie at any byte: elements are loaded and stored through memcpy.
template <class S, class Fold>
typename S::T grayPixel(const GrayJob<S>& job, int x, int y) {
    typename S::T acc = job.start;
    int64_t cell = 0;
    for (int r = 0; r < job.f.maskH; ++r) {
        const typename S::T* s = job.sourceRow(y, r);
        for (int c = 0; c < job.f.maskW; ++c, ++cell) {
            int xs = x + c - job.f.anchorX;
            xs = xs < 0 ? 0 : (xs >= job.width ? job.width - 1 : xs);
            acc = Fold::one(acc, S::sum(loadElement(s + xs), job.value(cell)));
        }
    }
    return acc;
}

// Blocks x 16 bytes of outputs from x0 on, every cell's source inside the row.
template <int Blocks, class S, class Fold>
void grayVectors(const GrayJob<S>& job, int x0, int y, typename S::T* d) {
    using V = typename S::V;
    V acc[Blocks];
    for (int b = 0; b < Blocks; ++b) acc[b] = S::set1(job.start);
    int64_t cell = 0;
    for (int r = 0; r < job.f.maskH; ++r) {
        const typename S::T* s = job.sourceRow(y, r) + (x0 - job.f.anchorX);
        for (int c = 0; c < job.f.maskW; ++c, ++cell) {
            const typename S::Cell m = S::cell(job.value(cell));
            for (int b = 0; b < Blocks; ++b) acc[b] = Fold::vec(acc[b], S::sum(S::load(s + c + b * S::kLanes), m));
        }
    }
    for (int b = 0; b < Blocks; ++b) S::store(d + x0 + b * S::kLanes, acc[b]);
}

template <class S, class Fold>
void grayRows(const GrayJob<S>& job) {
    constexpr int L = S::kLanes;
    const int w = job.width;
    // Outputs in [inner, innerEnd) read every cell from inside the row.
    const int inner = job.f.anchorX < w ? job.f.anchorX : w;
    const int64_t reachRight = int64_t(job.f.maskW) - 1 - job.f.anchorX;
    const int innerEnd = int64_t(w) - reachRight > inner ? int(w - reachRight) : inner;
    for (int y = 0; y < job.height; ++y) {
        typename S::T* d = rowAt(job.dst, y, job.dstStep);
        for (int x = 0; x < inner; ++x) storeElement(d + x, grayPixel<S, Fold>(job, x, y));
        int x = inner;
        for (; x + 4 * L <= innerEnd; x += 4 * L) grayVectors<4, S, Fold>(job, x, y, d);
        for (; x + L <= innerEnd; x += L) grayVectors<1, S, Fold>(job, x, y, d);
        if (x < innerEnd) {
            // The last vector ends at innerEnd and recomputes a few outputs
            // already written, with the same values.
            if (innerEnd - inner >= L) grayVectors<1, S, Fold>(job, innerEnd - L, y, d);
            else
                for (; x < innerEnd; ++x) storeElement(d + x, grayPixel<S, Fold>(job, x, y));
        }
        for (x = innerEnd; x < w; ++x) storeElement(d + x, grayPixel<S, Fold>(job, x, y));
    }
}

// ---------------------------------------------------------------------------
// The forms and the entry
// ---------------------------------------------------------------------------

// The rows of a job for the AVX2 twins.
template <class S>
avx2::GrayRowsCall avx2Rows(const GrayJob<S>& j) {
    return {reinterpret_cast<const uint8_t*>(j.src), j.srcStep,   reinterpret_cast<uint8_t*>(j.dst),
            j.dstStep, j.width, j.height, j.f.maskW, j.f.maskH, j.f.anchorX, j.f.anchorY, j.values};
}

struct GrayDilate8u {
    using Sums = Sums8u;
    static constexpr uint8_t kStart = 0;
    static void run(const GrayJob<Sums>& job) {
        if (useAvx2()) return avx2::grayDilateRows_8u(avx2Rows(job));
        grayRows<Sums, Max8u>(job);
    }
};
struct GrayErode8u {
    using Sums = Sums8u;
    static constexpr uint8_t kStart = 255;
    static void run(const GrayJob<Sums>& job) {
        if (useAvx2()) return avx2::grayErodeRows_8u(avx2Rows(job));
        grayRows<Sums, Min8u>(job);
    }
};
// A sum replaces the running value unless the running value is strictly
// greater (smaller): the running value is the first operand of every
// selection, so a NaN sum is taken and the next number replaces it.
struct GrayDilate32f {
    using Sums = Sums32f;
    static constexpr float kStart = -3.4028235e38f;
    static void run(const GrayJob<Sums>& job) {
        simd::withGreater([&](auto op) { grayRows<Sums, decltype(op)>(job); });
    }
};
struct GrayErode32f {
    using Sums = Sums32f;
    static constexpr float kStart = 3.4028235e38f;
    static void run(const GrayJob<Sums>& job) {
        simd::withLess([&](auto op) { grayRows<Sums, decltype(op)>(job); });
    }
};

template <class Form>
StatusCode grayMorph(const typename Form::Sums::T* pSrc, int srcStep, typename Form::Sums::T* pDst, int dstStep,
                     ImageSize roi, BorderWord border, const MorphGraySpec* pSpec) {
    using T = typename Form::Sums::T;
    if (pSrc == nullptr || pDst == nullptr || pSpec == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t rowBytes = int64_t(roi.width) * int64_t(sizeof(T));
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (sizeof(T) > 1 && (srcStep % int(sizeof(T)) != 0 || dstStep % int(sizeof(T)) != 0)) return StatusMisalignedStep;
    if (border != BorderRepeatEdge) return StatusBadArgument;
    const auto* spec = reinterpret_cast<const uint8_t*>(pSpec);
    GrayFields f;
    std::memcpy(&f, spec + kFieldsOffset, sizeof f);
    if (roi.width > f.roiW || roi.height > f.roiH) return StatusBadSize;
    // The values lie right behind the header of the block Init built; a spec
    // copied elsewhere still points at the old block, which may be gone.
    const uint8_t* values;
    std::memcpy(&values, spec, sizeof values);
    if (values != spec + kHeaderBytes) return StatusBadSpec;
    // Destination rows are written while later rows still read the source.
    if (static_cast<const void*>(pSrc) == static_cast<const void*>(pDst)) return StatusInPlaceNotSupported;
    Form::run({pSrc, srcStep, pDst, dstStep, roi.width, roi.height, f, values, Form::kStart});
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One size function and one Init serve both pixel types: the values are
// 32-bit words either way.
KBR_API StatusCode KBR_CALL kbriMorphGrayGetSize_8u_C1R(ImageSize roiSize, const void* pMask, ImageSize maskSize, int* pSize) { return kbr::graySize(roiSize, pMask, maskSize, pSize); }
KBR_EXPORT_ALIAS(kbriMorphGrayGetSize_32f_C1R, kbriMorphGrayGetSize_8u_C1R);
KBR_API StatusCode KBR_CALL kbriMorphGrayInit_8u_C1R(MorphGraySpec* pSpec, ImageSize roiSize, const void* pMask, ImageSize maskSize, Point anchor) { return kbr::grayInit(pSpec, roiSize, pMask, maskSize, anchor); }
KBR_EXPORT_ALIAS(kbriMorphGrayInit_32f_C1R, kbriMorphGrayInit_8u_C1R);

#define KBR_GRAY_EXPORT(NAME, FORM)                                                                         \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Sums::T* pSrc, int srcStep, kbr::FORM::Sums::T* pDst, \
                                     int dstStep, ImageSize roiSize, BorderWord borderType,                 \
                                     const MorphGraySpec* pSpec) {                                          \
        return kbr::grayMorph<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, borderType, pSpec);         \
    }

KBR_GRAY_EXPORT(kbriGrayDilateBorder_8u_C1R, GrayDilate8u)
KBR_GRAY_EXPORT(kbriGrayErodeBorder_8u_C1R, GrayErode8u)
KBR_GRAY_EXPORT(kbriGrayDilateBorder_32f_C1R, GrayDilate32f)
KBR_GRAY_EXPORT(kbriGrayErodeBorder_32f_C1R, GrayErode32f)

#undef KBR_GRAY_EXPORT
