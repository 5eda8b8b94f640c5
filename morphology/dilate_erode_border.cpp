// Exported bordered dilation and erosion (8u, 16s, 16u, 32f) with their spec
// size and Init: argument checks, the border request and the engine call.
//
// Pattern of the morphology exports: a form record (morph_forms.h) carries
// what differs between pixel types; one entry template per operation checks
// and runs; each exported function is one line naming its form.
#include "core/export.h"
#include "morphology/dilate_erode_engine.h"
#include "morphology/morph_forms.h"
#include "morphology/morph_spec.h"

namespace kbr {
namespace {

constexpr int32_t kKindMask = 0xF;

// A border word of the bordered dilation and erosion: at most 0xFFF, and
// either exactly BorderReadAll or a kind of RepeatEdge, Reflect, Neutral or
// FixedValue (with any side flags).
bool borderWordAccepted(int32_t border) {
    if (uint32_t(border) > 0xFFF) return false;
    if (border == BorderReadAll) return true;
    const int32_t kind = border & kKindMask;
    return kind == BorderRepeatEdge || kind == BorderReflect || kind == BorderNeutral || kind == BorderFixedValue;
}

template <class Form, MorphOp Op, bool FoldSecondGroup>
StatusCode dilateErodeBorder(const typename Form::T* pSrc, int srcStep, typename Form::T* pDst, int dstStep,
                             ImageSize roiSize, int borderType, const typename Form::T* pValue,
                             const MorphologyBorderSpec* pSpec, uint8_t* pBuffer) {
    if (!pSrc || !pDst || !pSpec || !pBuffer) return StatusNullPointer;
    // The value comes by pointer in the three- and four-channel forms.
    if (Form::C > 1 && (borderType & kKindMask) == BorderFixedValue && !pValue) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    const int64_t rowBytes = int64_t(roiSize.width) * Form::kPixel;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (srcStep % Form::kElement != 0 || dstStep % Form::kElement != 0) return StatusMisalignedStep;
    if (!borderWordAccepted(borderType)) return StatusBadBorder;
    // The engine reads source rows after writing destination rows above them.
    if (static_cast<const void*>(pSrc) == static_cast<const void*>(pDst)) return StatusInPlaceNotSupported;
    if (!borderSpecInPlace(pSpec)) return StatusBadSpec;

    int32_t word = borderType & 0xFF;
    if (FoldSecondGroup) word |= (borderType >> 4) & BorderReadAll;
    const BorderRequest<Form> border(word, pValue, Op);
    const EngineCall call{reinterpret_cast<const uint8_t*>(pSrc),
                          srcStep,
                          reinterpret_cast<uint8_t*>(pDst),
                          dstStep,
                          {roiSize.width, roiSize.height},
                          borderSpecMask(pSpec),
                          border.kind,
                          border.sides,
                          border.value,
                          pBuffer,
                          Op};
    return dilateErodeBorderEngine<Form>(call);
}

template <class Form>
StatusCode morphologyBorderGetSize(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize) {
    if (!pSpecSize || !pBufferSize) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0 || maskSize.width <= 0 || maskSize.height <= 0)
        return StatusBadSize;
    return morphologyBorderSizes(roiSize, maskSize, Form::type, Form::C, pSpecSize, pBufferSize);
}

// One spec serves every pixel form: the layout depends on the mask alone.
StatusCode morphologyBorderInit(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
                                MorphologyBorderSpec* pSpec, uint8_t* pBuffer) {
    if (!pMask || !pSpec || !pBuffer) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0 || maskSize.width <= 0 || maskSize.height <= 0)
        return StatusBadSize;
    morphologyBorderSpecInit(pMask, maskSize, pSpec, 0);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

using namespace kbr;

// ---------------------------------------------------------------------------
// Spec size and Init
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriMorphologyBorderGetSize_8u_C1R(ImageSize roi, ImageSize mask, int* pSpec, int* pBuf) { return morphologyBorderGetSize<Form8uC1>(roi, mask, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriMorphologyBorderGetSize_8u_C3R(ImageSize roi, ImageSize mask, int* pSpec, int* pBuf) { return morphologyBorderGetSize<Form8uC3>(roi, mask, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriMorphologyBorderGetSize_8u_C4R(ImageSize roi, ImageSize mask, int* pSpec, int* pBuf) { return morphologyBorderGetSize<Form8uC4>(roi, mask, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriMorphologyBorderGetSize_16s_C1R(ImageSize roi, ImageSize mask, int* pSpec, int* pBuf) { return morphologyBorderGetSize<Form16sC1>(roi, mask, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriMorphologyBorderGetSize_16u_C1R(ImageSize roi, ImageSize mask, int* pSpec, int* pBuf) { return morphologyBorderGetSize<Form16uC1>(roi, mask, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriMorphologyBorderGetSize_32f_C1R(ImageSize roi, ImageSize mask, int* pSpec, int* pBuf) { return morphologyBorderGetSize<Form32fC1>(roi, mask, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriMorphologyBorderGetSize_32f_C3R(ImageSize roi, ImageSize mask, int* pSpec, int* pBuf) { return morphologyBorderGetSize<Form32fC3>(roi, mask, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriMorphologyBorderGetSize_32f_C4R(ImageSize roi, ImageSize mask, int* pSpec, int* pBuf) { return morphologyBorderGetSize<Form32fC4>(roi, mask, pSpec, pBuf); }

KBR_API StatusCode KBR_CALL kbriMorphologyBorderInit_16s_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
                                                             MorphologyBorderSpec* pSpec, uint8_t* pBuffer) {
    return morphologyBorderInit(roiSize, pMask, maskSize, pSpec, pBuffer);
}
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_16u_C1R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_32f_C1R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_32f_C3R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_32f_C4R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_8u_C1R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_8u_C3R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_8u_C4R, kbriMorphologyBorderInit_16s_C1R);

// ---------------------------------------------------------------------------
// Dilation and erosion. Only the 8u one-channel dilation takes bits 8-11 as
// side flags.
// ---------------------------------------------------------------------------

#define KBR_ARGS(T) const T *pSrc, int srcStep, T *pDst, int dstStep, ImageSize roi, BorderWord border
#define KBR_PASS pSrc, srcStep, pDst, dstStep, roi, border

KBR_API StatusCode KBR_CALL kbriDilateBorder_8u_C1R(KBR_ARGS(uint8_t), uint8_t v, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form8uC1, MorphOpDilate, true>(KBR_PASS, &v, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriDilateBorder_8u_C3R(KBR_ARGS(uint8_t), const uint8_t* pV, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form8uC3, MorphOpDilate, false>(KBR_PASS, pV, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriDilateBorder_8u_C4R(KBR_ARGS(uint8_t), const uint8_t* pV, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form8uC4, MorphOpDilate, false>(KBR_PASS, pV, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriDilateBorder_16s_C1R(KBR_ARGS(int16_t), int16_t v, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form16sC1, MorphOpDilate, false>(KBR_PASS, &v, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriDilateBorder_16u_C1R(KBR_ARGS(uint16_t), uint16_t v, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form16uC1, MorphOpDilate, false>(KBR_PASS, &v, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriDilateBorder_32f_C1R(KBR_ARGS(float), float v, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form32fC1, MorphOpDilate, false>(KBR_PASS, &v, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriDilateBorder_32f_C3R(KBR_ARGS(float), const float* pV, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form32fC3, MorphOpDilate, false>(KBR_PASS, pV, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriDilateBorder_32f_C4R(KBR_ARGS(float), const float* pV, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form32fC4, MorphOpDilate, false>(KBR_PASS, pV, pSpec, pBuf); }

KBR_API StatusCode KBR_CALL kbriErodeBorder_8u_C1R(KBR_ARGS(uint8_t), uint8_t v, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form8uC1, MorphOpErode, false>(KBR_PASS, &v, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriErodeBorder_8u_C3R(KBR_ARGS(uint8_t), const uint8_t* pV, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form8uC3, MorphOpErode, false>(KBR_PASS, pV, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriErodeBorder_8u_C4R(KBR_ARGS(uint8_t), const uint8_t* pV, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form8uC4, MorphOpErode, false>(KBR_PASS, pV, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriErodeBorder_16s_C1R(KBR_ARGS(int16_t), int16_t v, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form16sC1, MorphOpErode, false>(KBR_PASS, &v, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriErodeBorder_16u_C1R(KBR_ARGS(uint16_t), uint16_t v, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form16uC1, MorphOpErode, false>(KBR_PASS, &v, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriErodeBorder_32f_C1R(KBR_ARGS(float), float v, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form32fC1, MorphOpErode, false>(KBR_PASS, &v, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriErodeBorder_32f_C3R(KBR_ARGS(float), const float* pV, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form32fC3, MorphOpErode, false>(KBR_PASS, pV, pSpec, pBuf); }
KBR_API StatusCode KBR_CALL kbriErodeBorder_32f_C4R(KBR_ARGS(float), const float* pV, const MorphologyBorderSpec* pSpec, uint8_t* pBuf) { return dilateErodeBorder<Form32fC4, MorphOpErode, false>(KBR_PASS, pV, pSpec, pBuf); }

#undef KBR_ARGS
#undef KBR_PASS
