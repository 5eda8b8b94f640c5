// Exported bordered dilation and erosion (8u, 16s, 16u, 32f) with their spec
// size and Init: argument checks, the border request and the engine call.
//
// Pattern of the morphology exports: a form record (morph_forms.h) carries
// what differs between pixel types; one entry template per operation checks
// and runs; each exported function is one line of the family's macro naming
// its form and operation.
#include <type_traits>

#include "core/export.h"
#include "kbrcv/morphology.h"
#include "morphology/dilate_erode_engine.h"
#include "morphology/morph_forms.h"
#include "morphology/morph_spec.h"

namespace kbr {
namespace {

// The low four bits of a border word hold its kind and the bits above hold side flags, so a word
// such as BorderFixedValue with a side flag still masks to BorderFixedValue here and in the
// null-value check.
constexpr int32_t kKindMask = 0xF;

// A border word of the bordered dilation and erosion: at most 0xFFF, and
// either exactly BorderReadAll or a kind of RepeatEdge, Reflect, Neutral or
// FixedValue (with any side flags).
bool borderWordAccepted(int32_t border) {
    // The unsigned cast makes a negative word huge, so negatives fail together with words above
    // 0xFFF; for example, -1 becomes 0xFFFFFFFF.
    if (uint32_t(border) > 0xFFF) return false;
    // A word holding exactly the four side flags is taken as it stands, with no kind, because
    // every side is then read from memory.
    if (border == BorderReadAll) return true;
    const int32_t kind = border & kKindMask;
    // Any other word below 0x1000 passes when its kind is one of these four, whatever its side
    // flags.
    return kind == BorderRepeatEdge || kind == BorderReflect || kind == BorderNeutral || kind == BorderFixedValue;
}

// The checks run in a fixed order and the first one that fails gives the status. A call with a
// null buffer and a zero width returns StatusNullPointer, not StatusBadSize.
template <class Form, MorphOp Op, bool FoldSecondGroup>
StatusCode dilateErodeBorder(const typename Form::T* pSrc, int srcStep, typename Form::T* pDst, int dstStep,
                             ImageSize roiSize, int borderType, const typename Form::T* pValue,
                             const MorphologyBorderSpec* pSpec, uint8_t* pBuffer) {
    if (!pSrc || !pDst || !pSpec || !pBuffer) return StatusNullPointer;
    // The value comes by pointer in the three- and four-channel forms.
    if (Form::C > 1 && (borderType & kKindMask) == BorderFixedValue && !pValue) return StatusNullPointer;
    // Size is checked before rowBytes, so rowBytes is never computed from a zero or negative
    // width.
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    // The product is taken in 64 bits, so a wide ROI of large pixels cannot overflow int before
    // the step comparison.
    const int64_t rowBytes = int64_t(roiSize.width) * Form::kPixel;
    // Each step must cover at least one row of the ROI. With width 10 and kPixel 12, a step of 119
    // fails and a step of 120 passes.
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    // Steps must be whole multiples of Form::kElement, so every row begins on an element boundary.
    if (srcStep % Form::kElement != 0 || dstStep % Form::kElement != 0) return StatusMisalignedStep;
    if (!borderWordAccepted(borderType)) return StatusBadBorder;
    // The engine reads source rows after writing destination rows above them.
    if (static_cast<const void*>(pSrc) == static_cast<const void*>(pDst)) return StatusInPlaceNotSupported;
    // The spec is checked last, after all the plain arguments, and before its mask is read into
    // the engine call.
    if (!borderSpecInPlace(pSpec)) return StatusBadSpec;

    // Bits 0-7 keep the kind and the side flags in bits 4-7; bits 8-11 are dropped unless the fold
    // below moves them in.
    int32_t word = borderType & 0xFF;
    // Shifting down by four brings bits 8-11 onto the side-flag bits 4-7, and the mask keeps only
    // those flags. A flag given in bit 8 therefore acts like the one in bit 4, ORed with whatever
    // bits 4-7 already hold.
    if (FoldSecondGroup) word |= (borderType >> 4) & BorderReadAll;
    // BorderRequest reads C values through pValue only for FixedValue. It replaces Neutral by
    // FixedValue with the form's neutral value for this operation, so the engine never sees
    // Neutral.
    const BorderRequest<Form> border(word, pValue, Op);
    // The int steps and ROI widen to 64 bits here, and the mask comes from the spec, not from the
    // caller.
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
    // The bordered engine does no checks of its own and builds its border blocks with the 32-bit
    // frame copies.
    return dilateErodeBorderEngine<Form>(call);
}

template <class Form>
StatusCode morphologyBorderGetSize(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize) {
    // Both outputs are required. A null pointer fails before the sizes are looked at, so the order
    // matches dilateErodeBorder.
    if (!pSpecSize || !pBufferSize) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0 || maskSize.width <= 0 || maskSize.height <= 0)
        return StatusBadSize;
    // Unlike Init, the result depends on the pixel type and channel count, which is why each form
    // has its own GetSize export.
    return morphologyBorderSizes(roiSize, maskSize, Form::type, Form::C, pSpecSize, pBufferSize);
}

// One spec serves every pixel form: the layout depends on the mask alone.
StatusCode morphologyBorderInit(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
                                MorphologyBorderSpec* pSpec, uint8_t* pBuffer) {
    // Init needs the mask, the spec and pBuffer non-null even though only pMask, maskSize and
    // pSpec are passed on below.
    if (!pMask || !pSpec || !pBuffer) return StatusNullPointer;
    // The ROI is only checked here. The spec layout depends on the mask alone, so one Init serves
    // every form.
    if (roiSize.width <= 0 || roiSize.height <= 0 || maskSize.width <= 0 || maskSize.height <= 0)
        return StatusBadSize;
    morphologyBorderSpecInit(pMask, maskSize, pSpec, 0);
    return StatusOk;
}

// Only the 8u one-channel dilation also takes bits 8-11 of the border word as
// side flags; the other forms ignore them.
template <class Form, MorphOp Op>
constexpr bool kFoldsSecondGroup = std::is_same_v<Form, Form8uC1> && Op == MorphOpDilate;

// Each export resolves at compile time whether it folds bits 8-11 and turns the form's value
// argument into the pointer that dilateErodeBorder expects.
template <class Form, MorphOp Op>
StatusCode dilateErodeBorderExport(const typename Form::T* pSrc, int srcStep, typename Form::T* pDst, int dstStep,
                                   ImageSize roiSize, int borderType, BorderValueArg<Form> value,
                                   const MorphologyBorderSpec* pSpec, uint8_t* pBuffer) {
    return dilateErodeBorder<Form, Op, kFoldsSecondGroup<Form, Op>>(
        pSrc, srcStep, pDst, dstStep, roiSize, borderType, borderValuePointer<Form>(value), pSpec, pBuffer);
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Spec size and Init
// ---------------------------------------------------------------------------

#define KBR_MORPHOLOGY_BORDER_SIZE_EXPORT(NAME, FORM)                                                           \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize) { \
        return kbr::morphologyBorderGetSize<kbr::FORM>(roiSize, maskSize, pSpecSize, pBufferSize);            \
    }

// There is one GetSize export per form; each passes its form so that the spec and buffer sizes
// follow the form's type and channels.
KBR_MORPHOLOGY_BORDER_SIZE_EXPORT(kbriMorphologyBorderGetSize_8u_C1R, Form8uC1)
KBR_MORPHOLOGY_BORDER_SIZE_EXPORT(kbriMorphologyBorderGetSize_8u_C3R, Form8uC3)
KBR_MORPHOLOGY_BORDER_SIZE_EXPORT(kbriMorphologyBorderGetSize_8u_C4R, Form8uC4)
KBR_MORPHOLOGY_BORDER_SIZE_EXPORT(kbriMorphologyBorderGetSize_16s_C1R, Form16sC1)
KBR_MORPHOLOGY_BORDER_SIZE_EXPORT(kbriMorphologyBorderGetSize_16u_C1R, Form16uC1)
KBR_MORPHOLOGY_BORDER_SIZE_EXPORT(kbriMorphologyBorderGetSize_32f_C1R, Form32fC1)
KBR_MORPHOLOGY_BORDER_SIZE_EXPORT(kbriMorphologyBorderGetSize_32f_C3R, Form32fC3)
KBR_MORPHOLOGY_BORDER_SIZE_EXPORT(kbriMorphologyBorderGetSize_32f_C4R, Form32fC4)

#undef KBR_MORPHOLOGY_BORDER_SIZE_EXPORT

KBR_API StatusCode KBR_CALL kbriMorphologyBorderInit_16s_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize, MorphologyBorderSpec* pSpec, uint8_t* pBuffer) { return kbr::morphologyBorderInit(roiSize, pMask, maskSize, pSpec, pBuffer); }
// Every other Init export is an alias of this single function, since Init takes no pixel data and
// does nothing that depends on the form.
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_16u_C1R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_32f_C1R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_32f_C3R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_32f_C4R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_8u_C1R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_8u_C3R, kbriMorphologyBorderInit_16s_C1R);
KBR_EXPORT_ALIAS(kbriMorphologyBorderInit_8u_C4R, kbriMorphologyBorderInit_16s_C1R);

// ---------------------------------------------------------------------------
// Dilation and erosion
// ---------------------------------------------------------------------------

#define KBR_DILATE_ERODE_BORDER_EXPORT(NAME, FORM, OP)                                                             \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::T* pSrc, int srcStep, kbr::FORM::T* pDst, int dstStep,      \
                                     ImageSize roiSize, BorderWord borderType,                                    \
                                     kbr::BorderValueArg<kbr::FORM> borderValue,                                  \
                                     const MorphologyBorderSpec* pSpec, uint8_t* pBuffer) {                       \
        return kbr::dilateErodeBorderExport<kbr::FORM, kbr::OP>(pSrc, srcStep, pDst, dstStep, roiSize, borderType, \
                                                                borderValue, pSpec, pBuffer);                     \
    }

// Only this dilation export, kbriDilateBorder_8u_C1R, takes side flags in bits 8-11 as well; every
// other dilation and erosion export below ignores them.
KBR_DILATE_ERODE_BORDER_EXPORT(kbriDilateBorder_8u_C1R, Form8uC1, MorphOpDilate)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriDilateBorder_8u_C3R, Form8uC3, MorphOpDilate)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriDilateBorder_8u_C4R, Form8uC4, MorphOpDilate)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriDilateBorder_16s_C1R, Form16sC1, MorphOpDilate)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriDilateBorder_16u_C1R, Form16uC1, MorphOpDilate)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriDilateBorder_32f_C1R, Form32fC1, MorphOpDilate)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriDilateBorder_32f_C3R, Form32fC3, MorphOpDilate)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriDilateBorder_32f_C4R, Form32fC4, MorphOpDilate)

KBR_DILATE_ERODE_BORDER_EXPORT(kbriErodeBorder_8u_C1R, Form8uC1, MorphOpErode)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriErodeBorder_8u_C3R, Form8uC3, MorphOpErode)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriErodeBorder_8u_C4R, Form8uC4, MorphOpErode)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriErodeBorder_16s_C1R, Form16sC1, MorphOpErode)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriErodeBorder_16u_C1R, Form16uC1, MorphOpErode)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriErodeBorder_32f_C1R, Form32fC1, MorphOpErode)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriErodeBorder_32f_C3R, Form32fC3, MorphOpErode)
KBR_DILATE_ERODE_BORDER_EXPORT(kbriErodeBorder_32f_C4R, Form32fC4, MorphOpErode)

#undef KBR_DILATE_ERODE_BORDER_EXPORT
