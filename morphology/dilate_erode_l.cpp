// Exported dilation and erosion with 64-bit sizes (8u, 16s, 16u, 32f) and
// the companions of their spec: argument checks, the effective border word
// and the engine call.
#include "core/export.h"
#include "kbrcv/morphology.h"
#include "morphology/dilate_erode_engine.h"
#include "morphology/morph_forms.h"
#include "morphology/morph_spec.h"

namespace kbr {
namespace {

constexpr int32_t kKindMask = 0xF;

bool kindAccepted(int32_t kind) {
    return kind == BorderRepeatEdge || kind == BorderReflect || kind == BorderNeutral || kind == BorderFixedValue;
}

// Bits 8-11 name the same sides as bits 4-7; bits 12-31 are ignored.
int32_t effectiveWord(int32_t border) { return (border & 0xFF) | ((border & 0xF00) >> 4); }

bool beyondLimit(ImageSizeL s) { return s.width > kLimit31 || s.height > kLimit31; }
bool notPositive(ImageSizeL s) { return s.width <= 0 || s.height <= 0; }

bool pixelTypeAccepted(int type) {
    return type == PixelType1u || type == PixelType8u || type == PixelType16u || type == PixelType16s ||
           type == PixelType32f;
}

// A size written to an int64 output, refused when it does not fit.
StatusCode writeSize(WideSize size, int64_t* pSize) {
    if (size > INT64_MAX) return StatusSizeTooLarge;
    *pSize = int64_t(size);
    return StatusOk;
}

// The companions test the ROI limit before positivity; a mask side beyond
// 2^31 - 1 is refused with the ROI's, since the binary part keeps 32-bit
// mask fields.
StatusCode dilateErodeGetSpecSize(ImageSizeL roiSize, ImageSizeL maskSize, int64_t* pSpecSize) {
    if (!pSpecSize) return StatusNullPointer;
    if (beyondLimit(roiSize) || beyondLimit(maskSize)) return StatusSizeTooLarge;
    if (notPositive(roiSize) || notPositive(maskSize)) return StatusBadSize;
    return writeSize(dilateErodeSpecSize(roiSize, maskSize), pSpecSize);
}

StatusCode dilateErodeGetBufferSize(ImageSizeL roiSize, ImageSizeL maskSize, int dataType, int numChannels,
                                    int64_t* pBufferSize) {
    if (!pBufferSize) return StatusNullPointer;
    if (beyondLimit(roiSize) || beyondLimit(maskSize)) return StatusSizeTooLarge;
    if (notPositive(roiSize) || notPositive(maskSize)) return StatusBadSize;
    if (!pixelTypeAccepted(dataType)) return StatusBadPixelType;
    if (numChannels != 1 && numChannels != 3 && numChannels != 4) return StatusBadNumChannels;
    return writeSize(dilateErodeBufferSize(roiSize, maskSize, dataType, numChannels), pBufferSize);
}

// Init tests positivity first, then the limits.
StatusCode dilateErodeInit(ImageSizeL roiSize, const uint8_t* pMask, ImageSizeL maskSize, DilateErodeSpecL* pSpec) {
    if (!pMask || !pSpec) return StatusNullPointer;
    if (notPositive(roiSize) || notPositive(maskSize)) return StatusBadSize;
    if (beyondLimit(roiSize) || beyondLimit(maskSize)) return StatusSizeTooLarge;
    dilateErodeSpecInit_L(roiSize.width, pMask, maskSize, pSpec);
    return StatusOk;
}

// What differs between the sixteen exports' checks: the status of a ROI side
// of exactly 2^31 - 1 and of a step of 2^31 - 1 or more (StatusBadSize and
// StatusBadStep, or StatusSizeTooLarge for both).
enum class Limit { BadSizeAndStep, TooLarge };

template <class Form, MorphOp Op, Limit Lim>
StatusCode dilateErodeL(const typename Form::T* pSrc, int64_t srcStep, typename Form::T* pDst, int64_t dstStep,
                        ImageSizeL roiSize, int borderType, const typename Form::T* pValue,
                        const DilateErodeSpecL* pSpec, uint8_t* pBuffer) {
    const int32_t kind = borderType & kKindMask;
    if (!pSrc || !pDst || !pSpec || !pBuffer) return StatusNullPointer;
    if (Form::C > 1 && kind == BorderFixedValue && !pValue) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    if (beyondLimit(roiSize)) return StatusSizeTooLarge;
    const int64_t rowBytes = roiSize.width * Form::kPixel;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (srcStep % Form::kElement != 0 || dstStep % Form::kElement != 0) return StatusMisalignedStep;
    const int32_t word = effectiveWord(borderType);
    if (word != BorderReadAll && !kindAccepted(kind)) return StatusBadBorder;
    // The engine reads source rows after writing destination rows above them.
    if (static_cast<const void*>(pSrc) == static_cast<const void*>(pDst)) return StatusInPlaceNotSupported;
    if (roiSize.width == kLimit31 || roiSize.height == kLimit31)
        return Lim == Limit::BadSizeAndStep ? StatusBadSize : StatusSizeTooLarge;
    if (srcStep >= kLimit31 || dstStep >= kLimit31)
        return Lim == Limit::BadSizeAndStep ? StatusBadStep : StatusSizeTooLarge;
    if (Form::C == 1 && kind == BorderFixedValue && !pValue) return StatusNullPointer;
    if (!specLInPlace(pSpec, false)) return StatusBadSpec;

    const BorderRequest<Form> request(word, pValue, Op);
    const EngineCall call{reinterpret_cast<const uint8_t*>(pSrc),
                          srcStep,
                          reinterpret_cast<uint8_t*>(pDst),
                          dstStep,
                          roiSize,
                          specLMask(pSpec),
                          request.kind,
                          request.sides,
                          request.value,
                          pBuffer,
                          Op};
    return dilateErodeEngine_L<Form>(call);
}

// The two statuses of the limit, as the export lines name them.
constexpr auto kSmall = Limit::BadSizeAndStep;
constexpr auto kLarge = Limit::TooLarge;

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Companions: each Dilate and Erode pair is one operation under two names.
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriDilateGetSpecSize_L(ImageSizeL roiSize, ImageSizeL maskSize, int64_t* pSpecSize) { return kbr::dilateErodeGetSpecSize(roiSize, maskSize, pSpecSize); }
KBR_API StatusCode KBR_CALL kbriErodeGetSpecSize_L(ImageSizeL roiSize, ImageSizeL maskSize, int64_t* pSpecSize) { return kbr::dilateErodeGetSpecSize(roiSize, maskSize, pSpecSize); }
KBR_API StatusCode KBR_CALL kbriDilateGetBufferSize_L(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode dataType, int numChannels, int64_t* pBufferSize) { return kbr::dilateErodeGetBufferSize(roiSize, maskSize, dataType, numChannels, pBufferSize); }
KBR_API StatusCode KBR_CALL kbriErodeGetBufferSize_L(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode dataType, int numChannels, int64_t* pBufferSize) { return kbr::dilateErodeGetBufferSize(roiSize, maskSize, dataType, numChannels, pBufferSize); }
KBR_API StatusCode KBR_CALL kbriDilateInit_L(ImageSizeL roiSize, const uint8_t* pMask, ImageSizeL maskSize, DilateErodeSpecL* pSpec) { return kbr::dilateErodeInit(roiSize, pMask, maskSize, pSpec); }
KBR_API StatusCode KBR_CALL kbriErodeInit_L(ImageSizeL roiSize, const uint8_t* pMask, ImageSizeL maskSize, DilateErodeSpecL* pSpec) { return kbr::dilateErodeInit(roiSize, pMask, maskSize, pSpec); }

// ---------------------------------------------------------------------------
// Dilation and erosion. The last argument is the status of a ROI side or a
// step at the 31-bit limit, which differs between the exports.
// ---------------------------------------------------------------------------

#define KBR_DILATE_ERODE_L_EXPORT(NAME, FORM, OP, LIMIT)                                                           \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::T* pSrc, int64_t srcStep, kbr::FORM::T* pDst,               \
                                     int64_t dstStep, ImageSizeL roiSize, BorderWord borderType,                  \
                                     const kbr::FORM::T* pBorderValue, const DilateErodeSpecL* pSpec,             \
                                     uint8_t* pBuffer) {                                                          \
        return kbr::dilateErodeL<kbr::FORM, kbr::OP, kbr::LIMIT>(pSrc, srcStep, pDst, dstStep, roiSize,           \
                                                                 borderType, pBorderValue, pSpec, pBuffer);       \
    }

KBR_DILATE_ERODE_L_EXPORT(kbriDilate_8u_C1R_L, Form8uC1, MorphOpDilate, kSmall)
KBR_DILATE_ERODE_L_EXPORT(kbriDilate_8u_C3R_L, Form8uC3, MorphOpDilate, kLarge)
KBR_DILATE_ERODE_L_EXPORT(kbriDilate_8u_C4R_L, Form8uC4, MorphOpDilate, kLarge)
KBR_DILATE_ERODE_L_EXPORT(kbriDilate_16s_C1R_L, Form16sC1, MorphOpDilate, kSmall)
KBR_DILATE_ERODE_L_EXPORT(kbriDilate_16u_C1R_L, Form16uC1, MorphOpDilate, kSmall)
KBR_DILATE_ERODE_L_EXPORT(kbriDilate_32f_C1R_L, Form32fC1, MorphOpDilate, kSmall)
KBR_DILATE_ERODE_L_EXPORT(kbriDilate_32f_C3R_L, Form32fC3, MorphOpDilate, kLarge)
KBR_DILATE_ERODE_L_EXPORT(kbriDilate_32f_C4R_L, Form32fC4, MorphOpDilate, kLarge)

KBR_DILATE_ERODE_L_EXPORT(kbriErode_8u_C1R_L, Form8uC1, MorphOpErode, kSmall)
KBR_DILATE_ERODE_L_EXPORT(kbriErode_8u_C3R_L, Form8uC3, MorphOpErode, kSmall)
KBR_DILATE_ERODE_L_EXPORT(kbriErode_8u_C4R_L, Form8uC4, MorphOpErode, kLarge)
KBR_DILATE_ERODE_L_EXPORT(kbriErode_16s_C1R_L, Form16sC1, MorphOpErode, kLarge)
KBR_DILATE_ERODE_L_EXPORT(kbriErode_16u_C1R_L, Form16uC1, MorphOpErode, kLarge)
KBR_DILATE_ERODE_L_EXPORT(kbriErode_32f_C1R_L, Form32fC1, MorphOpErode, kLarge)
KBR_DILATE_ERODE_L_EXPORT(kbriErode_32f_C3R_L, Form32fC3, MorphOpErode, kLarge)
KBR_DILATE_ERODE_L_EXPORT(kbriErode_32f_C4R_L, Form32fC4, MorphOpErode, kLarge)

#undef KBR_DILATE_ERODE_L_EXPORT
