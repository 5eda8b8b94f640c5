// Exported binary dilation and erosion: the bordered forms with their spec
// size and Init, and the forms with 64-bit sizes on the binary part of a
// DilateErodeSpecL.
#include "core/export.h"
#include "kbrcv/morphology.h"
#include "morphology/binary_kernels.h"
#include "morphology/morph_spec.h"

namespace kbr {
namespace {

// The low four bits of a border word pick the border kind; the read-from-memory side bits sit
// above them and are tested through BorderReadAll.
constexpr int32_t kKindMask = 0xF;

// The word the core takes: bits 8-11 dropped, BorderNeutral turned into
// BorderFixedValue with the bit that never wins (0 for dilation, 1 for
// erosion).
struct PreparedBorder {
    int word;
    uint8_t bit;
};
// The read-side bits survive a Neutral rewrite, so Neutral with reads still reads those sides from
// memory. Any nonzero value becomes bit 1: a value of 200 gives bit 1, 0 gives bit 0.
PreparedBorder prepareBorder(MorphOp op, int border, uint8_t value) {
    int word = border & 0xFF;
    if ((word & kKindMask) == BorderNeutral)
        return {(word & BorderReadAll) | BorderFixedValue, uint8_t(op == MorphOpDilate ? 0 : 1)};
    return {word, uint8_t(value != 0)};
}

// Every check happens in the callers before this point. binaryDilateErode returns nothing, so this
// always reports StatusOk.
StatusCode runBinary(MorphOp op, const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,
                     int64_t dstStep, int dstBitOffset, ImageSizeL roi, int border, uint8_t value,
                     const BinaryMask& mask, uint8_t* pBuffer) {
    const PreparedBorder b = prepareBorder(op, border, value);
    binaryDilateErode(
        {pSrc, srcStep, srcBitOffset, pDst, dstStep, dstBitOffset, roi, b.word, b.bit, pBuffer, op, mask});
    return StatusOk;
}

// Both sizes are computed as WideSize, so a large ROI or mask can exceed int before the kLimit31
// test. On any failure, neither output is written.
StatusCode morphologyBorderGetSize_1u(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize) {
    if (!pSpecSize || !pBufferSize) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0 || maskSize.width <= 0 || maskSize.height <= 0)
        return StatusBadSize;
    const WideSize spec = binarySpecSize(maskSize.width, maskSize.height);
    const WideSize buffer = binaryWorkSize(roiSize.width, maskSize.width, maskSize.height);
    if (spec > kLimit31 || buffer > kLimit31) return StatusSizeTooLarge;
    *pSpecSize = int(spec);
    *pBufferSize = int(buffer);
    return StatusOk;
}

// The anchor is the mask centre rounded down: a 4x3 mask anchors at (1, 1), a 5x5 mask at (2, 2).
// Only the ROI width reaches the spec, because the work buffer scales with width, not height.
StatusCode morphologyBorderInit_1u(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
                                   MorphologyBorderSpec* pSpec, uint8_t* pBuffer) {
    if (!pMask || !pSpec || !pBuffer) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0 || maskSize.width <= 0 || maskSize.height <= 0)
        return StatusBadSize;
    morphologyBorderSpecInit_1u(roiSize.width, pMask, maskSize, {(maskSize.width - 1) >> 1, (maskSize.height - 1) >> 1},
                                pSpec, pBuffer);
    return StatusOk;
}

// The order of the tests decides which status a call with several faults gets: null pointers
// first, then bit offsets and ROI size, then steps, then border, then in-place, then the spec.
template <MorphOp Op>
StatusCode dilateErodeBorder_1u(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst, int dstStep,
                                int dstBitOffset, ImageSize roiSize, int borderType, uint8_t borderValue,
                                const MorphologyBorderSpec* pSpec, uint8_t* pBuffer) {
    if (!pSrc || !pDst || !pSpec || !pBuffer) return StatusNullPointer;
    // Offsets above 7 would address bytes beyond the rows: refused like negative ones.
    if (bitOffsetBad(srcBitOffset) || bitOffsetBad(dstBitOffset) || roiSize.width <= 0 || roiSize.height <= 0)
        return StatusBadSize;
    // A step must cover the ROI's bytes. A width of 13 gives (13 + 7) >> 3 = 2 bytes, so a step of
    // 1 is refused.
    const int64_t rowBytes = (int64_t(roiSize.width) + 7) >> 3;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    const int32_t kind = borderType & kKindMask;
    // The unsigned cast turns a negative border word into a huge value, so it fails the 0xFFF
    // bound with the others. BorderReadAll alone, with no kind bits, is also accepted.
    if (uint32_t(borderType) > 0xFFF ||
        (borderType != BorderReadAll && kind != BorderRepeatEdge && kind != BorderNeutral && kind != BorderFixedValue))
        return StatusBadBorder;
    if (pSrc == pDst) return StatusInPlaceNotSupported;
    if (!binarySpecInPlace(pSpec)) return StatusBadSpec;
    return runBinary(Op, pSrc, srcStep, srcBitOffset, pDst, dstStep, dstBitOffset, {roiSize.width, roiSize.height},
                     borderType, borderValue, binaryBorderSpecMask(pSpec), pBuffer);
}

// Steps and sizes are 64-bit here, but width and height above kLimit31 are still refused. The
// border value comes by pointer and is needed only for FixedValue.
template <MorphOp Op>
StatusCode dilateErode_1u_L(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst, int64_t dstStep,
                            int dstBitOffset, ImageSizeL roiSize, int borderType, const uint8_t* pBorderValue,
                            const DilateErodeSpecL* pSpec, uint8_t* pBuffer) {
    if (!pSrc || !pDst || !pSpec || !pBuffer) return StatusNullPointer;
    if (bitOffsetBad(srcBitOffset) || bitOffsetBad(dstBitOffset)) return StatusBadSize;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    if (roiSize.width > kLimit31 || roiSize.height > kLimit31) return StatusSizeTooLarge;
    const int64_t rowBytes = (roiSize.width + 7) / 8;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (uint32_t(borderType) > 0xFFF) return StatusBadBorder;
    const int32_t kind = borderType & kKindMask;
    const bool inPlace = pSrc == pDst;
    // In-place calls are refused for every accepted border. With FixedValue, a null pBorderValue
    // and pSrc == pDst, dilation returns StatusInPlaceNotSupported and erosion returns
    // StatusNullPointer.
    if (borderType == BorderReadAll || kind == BorderRepeatEdge || kind == BorderNeutral) {
        if (inPlace) return StatusInPlaceNotSupported;
    } else if (kind == BorderFixedValue) {
        // Dilation looks at the pointers first, erosion at the value.
        if (Op == MorphOpDilate && inPlace) return StatusInPlaceNotSupported;
        if (!pBorderValue) return StatusNullPointer;
        if (inPlace) return StatusInPlaceNotSupported;
    } else {
        return StatusBadBorder;
    }
    if (!specLInPlace(pSpec, true)) return StatusBadSpec;
    // The work buffer is sized for the ROI width given to Init: a wider call
    // would not fit its bands.
    if (roiSize.width > specLInitWidth(pSpec)) return StatusBadSize;
    // pBorderValue may be null for the other kinds, so it is dereferenced only for FixedValue.
    // Neutral gets its bit from prepareBorder instead.
    const uint8_t value = kind == BorderFixedValue ? *pBorderValue : 0;
    return runBinary(Op, pSrc, srcStep, srcBitOffset, pDst, dstStep, dstBitOffset, roiSize, borderType, value,
                     specLBinaryMask(pSpec), pBuffer);
}

}  // namespace
}  // namespace kbr

// Each export forwards unchanged to the function of the same role in namespace kbr.
KBR_API StatusCode KBR_CALL kbriMorphologyBorderGetSize_1u_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize) { return kbr::morphologyBorderGetSize_1u(roiSize, maskSize, pSpecSize, pBufferSize); }
KBR_API StatusCode KBR_CALL kbriMorphologyBorderInit_1u_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize, MorphologyBorderSpec* pSpec, uint8_t* pBuffer) { return kbr::morphologyBorderInit_1u(roiSize, pMask, maskSize, pSpec, pBuffer); }

// The bordered form takes int steps and an ImageSize. Its BorderWord is passed on as the int
// borderType that dilateErodeBorder_1u validates.
#define KBR_DILATE_ERODE_BORDER_1U_EXPORT(NAME, OP)                                                               \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst,          \
                                     int dstStep, int dstBitOffset, ImageSize roiSize, BorderWord borderType,    \
                                     uint8_t borderValue, const MorphologyBorderSpec* pSpec, uint8_t* pBuffer) { \
        return kbr::dilateErodeBorder_1u<kbr::OP>(pSrc, srcStep, srcBitOffset, pDst, dstStep, dstBitOffset,      \
                                                  roiSize, borderType, borderValue, pSpec, pBuffer);             \
    }
// The 64-bit form takes int64_t steps and an ImageSizeL, with the border value by pointer.
#define KBR_DILATE_ERODE_1U_L_EXPORT(NAME, OP)                                                                      \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,        \
                                     int64_t dstStep, int dstBitOffset, ImageSizeL roiSize, BorderWord borderType, \
                                     const uint8_t* pBorderValue, const DilateErodeSpecL* pSpec,                   \
                                     uint8_t* pBuffer) {                                                           \
        return kbr::dilateErode_1u_L<kbr::OP>(pSrc, srcStep, srcBitOffset, pDst, dstStep, dstBitOffset, roiSize,   \
                                              borderType, pBorderValue, pSpec, pBuffer);                           \
    }

// Each macro use instantiates one template for one operation, giving the four exported dilate and
// erode entries.
KBR_DILATE_ERODE_BORDER_1U_EXPORT(kbriDilateBorder_1u_C1R, MorphOpDilate)
KBR_DILATE_ERODE_BORDER_1U_EXPORT(kbriErodeBorder_1u_C1R, MorphOpErode)
KBR_DILATE_ERODE_1U_L_EXPORT(kbriDilate_1u_C1R_L, MorphOpDilate)
KBR_DILATE_ERODE_1U_L_EXPORT(kbriErode_1u_C1R_L, MorphOpErode)

#undef KBR_DILATE_ERODE_BORDER_1U_EXPORT
#undef KBR_DILATE_ERODE_1U_L_EXPORT
