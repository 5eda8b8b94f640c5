// Grey-scale (non-flat) dilation and erosion: the spec with its size and
// Init, the checks, and the SSE3 sums and folds of the rows of
// gray_morph_engine.h.
#include <climits>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "core/export.h"
#include "core/ordered_float.h"
#include "core/simd_tier.h"
#include "core/vector_select.h"
#include "kbrcv/morphology.h"
#include "morphology/gray_morph_avx2.h"
#include "morphology/gray_morph_engine.h"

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
    using Narrow = Sums8u;  // no narrower register
    using T = uint8_t;
    using Value = int32_t;
    using V = __m128i;
    static constexpr int kLanes = 16;
    struct Cell {
        V add, sub;
    };
    [[gnu::always_inline]] static Cell cell(int32_t m) {
        const int64_t up = m < 0 ? 0 : (m > 255 ? 255 : m);
        const int64_t down = m >= 0 ? 0 : (-int64_t(m) > 255 ? 255 : -int64_t(m));
        return {_mm_set1_epi8(char(up)), _mm_set1_epi8(char(down))};
    }
    [[gnu::always_inline]] static V sum(V s, const Cell& c) { return _mm_subs_epu8(_mm_adds_epu8(s, c.add), c.sub); }
    [[gnu::always_inline]] static uint8_t sum(uint8_t s, int32_t m) {
        const int64_t v = int64_t(s) + m;
        return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    [[gnu::always_inline]] static V load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    [[gnu::always_inline]] static void store(T* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    [[gnu::always_inline]] static V set1(T v) { return _mm_set1_epi8(char(v)); }
};

// 32f: single-precision sums, stored unchanged, the source first: where both
// are NaN the sum keeps the source's payload on every path and tier.
struct Sums32f {
    using Narrow = Sums32f;
    using T = float;
    using Value = float;
    using V = __m128;
    static constexpr int kLanes = 4;
    using Cell = V;
    [[gnu::always_inline]] static Cell cell(float m) { return _mm_set1_ps(m); }
    [[gnu::always_inline]] static V sum(V s, const Cell& c) { return inorder::add(s, c); }
    [[gnu::always_inline]] static float sum(float s, float m) { return inorder::add(s, m); }
    [[gnu::always_inline]] static V load(const T* p) { return _mm_loadu_ps(p); }
    [[gnu::always_inline]] static void store(T* p, V v) { _mm_storeu_ps(p, v); }
    [[gnu::always_inline]] static V set1(T v) { return _mm_set1_ps(v); }
};

// The folds of the 8u sums; the float folds are the selections of
// core/vector_select.h, chosen by the caller's denormal mode.
struct Max8u {
    [[gnu::always_inline]] static __m128i vec(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
    [[gnu::always_inline]] static uint8_t one(uint8_t a, uint8_t b) { return a > b ? a : b; }
};
struct Min8u {
    [[gnu::always_inline]] static __m128i vec(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
    [[gnu::always_inline]] static uint8_t one(uint8_t a, uint8_t b) { return a < b ? a : b; }
};

// ---------------------------------------------------------------------------
// The forms and the entry
// ---------------------------------------------------------------------------

struct GrayDilate8u {
    using Sums = Sums8u;
    static constexpr uint8_t kStart = 0;
    static void run(const morph::GrayRowsCall& call) {
        if (useAvx2()) return avx2::grayDilateRows_8u(call, kStart);
        morph::grayRows<Sums, Max8u>(call, kStart);
    }
};
struct GrayErode8u {
    using Sums = Sums8u;
    static constexpr uint8_t kStart = 255;
    static void run(const morph::GrayRowsCall& call) {
        if (useAvx2()) return avx2::grayErodeRows_8u(call, kStart);
        morph::grayRows<Sums, Min8u>(call, kStart);
    }
};
// A sum replaces the running value unless the running value is strictly
// greater (smaller): the running value is the first operand of every
// selection, so a NaN sum is taken and the next number replaces it.
struct GrayDilate32f {
    using Sums = Sums32f;
    static constexpr float kStart = -3.4028235e38f;
    static void run(const morph::GrayRowsCall& call) {
        if (useAvx2()) return avx2::grayDilateRows_32f(call, kStart);
        simd::withGreater([&](auto op) { morph::grayRows<Sums, decltype(op)>(call, kStart); });
    }
};
struct GrayErode32f {
    using Sums = Sums32f;
    static constexpr float kStart = 3.4028235e38f;
    static void run(const morph::GrayRowsCall& call) {
        if (useAvx2()) return avx2::grayErodeRows_32f(call, kStart);
        simd::withLess([&](auto op) { morph::grayRows<Sums, decltype(op)>(call, kStart); });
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
    // The values lie right behind the header of the block Init built; a spec
    // copied elsewhere still points at the old block, which may be gone, and
    // a block no Init has seen holds no fields worth reading.
    const uint8_t* values;
    std::memcpy(&values, spec, sizeof values);
    if (values != spec + kHeaderBytes) return StatusBadSpec;
    GrayFields f;
    std::memcpy(&f, spec + kFieldsOffset, sizeof f);
    if (roi.width > f.roiW || roi.height > f.roiH) return StatusBadSize;
    // Destination rows are written while later rows still read the source.
    if (static_cast<const void*>(pSrc) == static_cast<const void*>(pDst)) return StatusInPlaceNotSupported;
    Form::run({reinterpret_cast<const uint8_t*>(pSrc), srcStep, reinterpret_cast<uint8_t*>(pDst), dstStep, roi.width,
               roi.height, f.maskW, f.maskH, f.anchorX, f.anchorY, values});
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
