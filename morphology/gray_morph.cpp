// Grey-scale (non-flat) dilation and erosion: the spec with its size and
// Init, the checks, and the rows of gray_morph_engine.h in the process's
// tier.
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/export.h"
#include "kbrcv/morphology.h"
#include "morphology/gray_morph_engine.h"
#include "morphology/morph_kernels.h"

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
// The forms and the entry
// ---------------------------------------------------------------------------

struct GrayDilate8u {
    using T = uint8_t;
    static constexpr uint8_t kStart = 0;
    static void run(const morph::GrayRowsCall& call) { morphKernels().gray.dilate8u(call, kStart); }
};
struct GrayErode8u {
    using T = uint8_t;
    static constexpr uint8_t kStart = 255;
    static void run(const morph::GrayRowsCall& call) { morphKernels().gray.erode8u(call, kStart); }
};
struct GrayDilate32f {
    using T = float;
    static constexpr float kStart = -3.4028235e38f;
    static void run(const morph::GrayRowsCall& call) { morphKernels().gray.dilate32f(call, kStart); }
};
struct GrayErode32f {
    using T = float;
    static constexpr float kStart = 3.4028235e38f;
    static void run(const morph::GrayRowsCall& call) { morphKernels().gray.erode32f(call, kStart); }
};

template <class Form>
StatusCode grayMorph(const typename Form::T* pSrc, int srcStep, typename Form::T* pDst, int dstStep,
                     ImageSize roi, BorderWord border, const MorphGraySpec* pSpec) {
    using T = typename Form::T;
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
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::T* pSrc, int srcStep, kbr::FORM::T* pDst, \
                                     int dstStep, ImageSize roiSize, BorderWord borderType,                 \
                                     const MorphGraySpec* pSpec) {                                          \
        return kbr::grayMorph<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, borderType, pSpec);         \
    }

KBR_GRAY_EXPORT(kbriGrayDilateBorder_8u_C1R, GrayDilate8u)
KBR_GRAY_EXPORT(kbriGrayErodeBorder_8u_C1R, GrayErode8u)
KBR_GRAY_EXPORT(kbriGrayDilateBorder_32f_C1R, GrayDilate32f)
KBR_GRAY_EXPORT(kbriGrayErodeBorder_32f_C1R, GrayErode32f)

#undef KBR_GRAY_EXPORT
