/*
 * kbrcv morphology: dilation and erosion with an arbitrary mask, on 8u, 16s,
 * 16u and 32f images and on bit-packed binary images (1u), with a border
 * word (bordered forms, 32-bit sizes) or with 64-bit sizes (`_L` forms); and
 * the opening, closing, top-hat, black-hat and morphological gradient built
 * from them.
 *
 * Included by kbrcv.h; compiles as C99 and as C++.
 *
 * Masks are row-major arrays of maskSize.width x maskSize.height bytes, a
 * byte that is not 0 selecting its pixel. The output pixel lies on mask
 * element ((maskWidth - 1) / 2, (maskHeight - 1) / 2).
 *
 * Border words: the low 4 bits are the kind (BorderRepeatEdge,
 * BorderReflect, BorderNeutral or BorderFixedValue; the binary forms take no
 * BorderReflect); bits 4-7 name sides whose pixels exist in memory and are
 * read; the word BorderReadAll reads every side. Bits 8-11 are a second group
 * for the same sides, whose meaning each family states below. BorderNeutral
 * is a constant border that never wins: the type's minimum for dilation, its
 * maximum for erosion.
 *
 * Binary images: pixel x of a row lies in byte (bitOffset + x) >> 3 at bit
 * (bitOffset + x) & 7, least significant bit first; bit offsets are 0 to 7.
 * Only the bits of the ROI are written.
 *
 * Specs and states are opaque records laid out by their Init functions in
 * blocks of the sizes their size functions report, starting at any byte;
 * the results do not depend on where a block lies. They point into
 * themselves and serve only where Init built them: every call that reads
 * one (kbriMorphSetMode and kbriMorphSetMode_L too) first checks it against
 * its own address and refuses a copy at another address, a block no Init
 * has seen, or a spec of the other layout (a 1u spec for the other types, or
 * the reverse) with StatusBadSpec, before it writes anything. Work buffers
 * may start at any byte too and are scratch for one call: they hold nothing
 * between calls, so any block of the reported size serves. A source and
 * destination that are the same image are refused with
 * StatusInPlaceNotSupported, except by the opening and the closing.
 */
#ifndef KBRCV_MORPHOLOGY_H
#define KBRCV_MORPHOLOGY_H

#include "kbrcv/types.h"

/* The spec of bordered dilation and erosion (kbriMorphologyBorderInit_*). */
typedef struct MorphologyBorderSpec MorphologyBorderSpec;
/* The spec of dilation and erosion with 64-bit sizes (kbriDilateInit_L, kbriErodeInit_L). */
typedef struct DilateErodeSpecL DilateErodeSpecL;
/* The state of the bordered opening, closing, top-hat, black-hat and gradient. */
typedef struct MorphAdvSpec MorphAdvSpec;
/* The spec of the opening, closing, top-hat, black-hat and gradient with 64-bit sizes. */
typedef struct MorphSpecL MorphSpecL;

/* Modes of kbriMorphSetMode and kbriMorphSetMode_L; 0, 1, 4 and 5 are accepted. */
typedef int MorphMode;
enum {
    MorphModeDefault = 0,
    /* The second step of opening and closing (and the erosion of the 64-bit
     * gradient) uses the mask as given instead of its point reflection. */
    MorphModeNoReflect = 1,
    /* The 16s and 32f top-hat and black-hat with 64-bit sizes keep negative
     * differences instead of raising them to 0. */
    MorphModeKeepNegative = 4
};

/* ------------------------------------------------------------------------ */
/* Bordered dilation and erosion                                            */
/* ------------------------------------------------------------------------ */

/* Spec size (depends on the mask only) and work-buffer size (depends on the
 * ROI, the mask, the pixel type and the channels) of the bordered forms.
 *
 * Statuses, in the order of the checks. Sizes: StatusNullPointer (either
 * output), StatusBadSize (a ROI or mask side below 1), StatusSizeTooLarge.
 * Init: StatusNullPointer (pMask, pSpec, pBuffer), StatusBadSize. Dilation
 * and erosion, 8u to 32f: StatusNullPointer (pSrc, pDst, pSpec, pBuffer; the
 * values of C3 and C4 with BorderFixedValue), StatusBadSize (a ROI side
 * below 1), StatusBadStep (a step below the row), StatusMisalignedStep,
 * StatusBadBorder (a word above 0xFFF, or a kind other than the four above
 * unless the word is BorderReadAll), StatusInPlaceNotSupported, StatusBadSpec
 * (a spec away from where Init built it, never built, or a 1u spec);
 * 1u: StatusNullPointer, StatusBadSize (a bit offset outside 0 .. 7, a ROI
 * side below 1), StatusBadStep, StatusBadBorder (BorderReflect too),
 * StatusInPlaceNotSupported, StatusBadSpec (a spec away from where Init built
 * it, never built, or one of the other forms); StatusOk.
 * The spec serves at the address where Init built it, any number of calls;
 * the work buffer is scratch for one call, at any address.
 * What a caller may not expect: an 8u, 16s, 16u or 32f spec serves every one
 * of those forms; a 1u spec serves ROIs of any width (the work buffer is
 * sized for the call's); even mask sides place the anchor before the
 * middle. */
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderGetSize_1u_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderGetSize_8u_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderGetSize_8u_C3R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderGetSize_8u_C4R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderGetSize_16s_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderGetSize_16u_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderGetSize_32f_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderGetSize_32f_C3R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderGetSize_32f_C4R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);

/* Lays the spec out from the mask, at any byte. The 8u, 16s, 16u and 32f specs are one
 * and the same (any of them serves every form); pBuffer is not used. */
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderInit_1u_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderInit_8u_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderInit_8u_C3R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderInit_8u_C4R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderInit_16s_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderInit_16u_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderInit_32f_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderInit_32f_C3R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphologyBorderInit_32f_C4R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphologyBorderSpec* pSpec, uint8_t* pBuffer);

/* Maximum (dilation) or minimum (erosion) over the selected mask cells. Pixels
 * beyond the ROI are read where the side flags say they exist and built by the
 * kind elsewhere; kbriDilateBorder_8u_C1R also takes bits 8-11 as side flags, the
 * other forms ignore them. */
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint8_t borderValue, const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateBorder_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[3], const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateBorder_8u_C4R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[4], const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateBorder_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, int16_t borderValue, const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateBorder_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint16_t borderValue, const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, float borderValue, const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateBorder_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[3], const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateBorder_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[4], const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateBorder_1u_C1R(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst,
    int dstStep, int dstBitOffset, ImageSize roiSize, BorderWord borderType, uint8_t borderValue,
    const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint8_t borderValue, const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeBorder_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[3], const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeBorder_8u_C4R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[4], const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeBorder_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, int16_t borderValue, const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeBorder_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint16_t borderValue, const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, float borderValue, const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeBorder_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[3], const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeBorder_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[4], const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeBorder_1u_C1R(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst,
    int dstStep, int dstBitOffset, ImageSize roiSize, BorderWord borderType, uint8_t borderValue,
    const MorphologyBorderSpec* pSpec, uint8_t* pBuffer);

/* ------------------------------------------------------------------------ */
/* Dilation and erosion with 64-bit sizes                                   */
/* ------------------------------------------------------------------------ */

/* The Dilate and Erode companions are the same operations under two names. One
 * spec serves dilation and erosion of every pixel type and channel count, for
 * ROIs no wider than the one given to Init, at the address where Init built it
 * (any byte); the work buffer is scratch for one call, at any byte. dataType is
 * a PixelTypeCode (1u, 8u, 16u, 16s or 32f), numChannels 1, 3 or 4.
 *
 * Statuses, in the order of the checks. Spec and buffer sizes:
 * StatusNullPointer, StatusSizeTooLarge (a ROI or mask side above 2^31 - 1),
 * StatusBadSize (a side below 1), and for the buffer StatusBadPixelType and
 * StatusBadNumChannels. Init: StatusNullPointer (pMask, pSpec), StatusBadSize,
 * StatusSizeTooLarge. Dilation and erosion, 8u to 32f: StatusNullPointer
 * (pSrc, pDst, pSpec, pBuffer; the values of C3 and C4 with
 * BorderFixedValue), StatusBadSize, StatusSizeTooLarge (a side above
 * 2^31 - 1), StatusBadStep, StatusMisalignedStep, StatusBadBorder,
 * StatusInPlaceNotSupported, then a side of exactly 2^31 - 1 and a step of
 * 2^31 - 1 or more (StatusBadSize and StatusBadStep for some forms,
 * StatusSizeTooLarge for the others), StatusNullPointer (the value of C1 with
 * BorderFixedValue), StatusBadSpec (a spec away from where Init built it, or
 * never built). 1u: StatusNullPointer, StatusBadSize (a
 * bit offset outside 0 .. 7, a side below 1), StatusSizeTooLarge,
 * StatusBadStep, StatusBadBorder (a word above 0xFFF), then by the kind:
 * StatusInPlaceNotSupported and for BorderFixedValue StatusNullPointer (the
 * dilation tests the images first, the erosion the value), StatusBadBorder
 * (another kind), StatusBadSpec (as above), StatusBadSize (a ROI wider than
 * Init's); StatusOk. */
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateGetSpecSize_L(ImageSizeL roiSize, ImageSizeL maskSize, int64_t* pSpecSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateGetBufferSize_L(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode dataType,
    int numChannels, int64_t* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilateInit_L(ImageSizeL roiSize, const uint8_t* pMask, ImageSizeL maskSize,
    DilateErodeSpecL* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeGetSpecSize_L(ImageSizeL roiSize, ImageSizeL maskSize, int64_t* pSpecSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeGetBufferSize_L(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode dataType,
    int numChannels, int64_t* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriErodeInit_L(ImageSizeL roiSize, const uint8_t* pMask, ImageSizeL maskSize,
    DilateErodeSpecL* pSpec);

/* Bits 8-11 of the border word act as bits 4-7 (8u to 32f) or are ignored (1u);
 * the 8u to 32f forms ignore bits 12-31. pBorderValue is read for BorderFixedValue
 * only: one element, or three or four. */
KBR_EXTERN_C StatusCode KBR_CALL kbriDilate_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilate_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilate_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilate_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const int16_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilate_16u_C1R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint16_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilate_32f_C1R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilate_32f_C3R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilate_32f_C4R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriDilate_1u_C1R_L(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,
    int64_t dstStep, int dstBitOffset, ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue,
    const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErode_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErode_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErode_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErode_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const int16_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErode_16u_C1R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint16_t* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErode_32f_C1R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErode_32f_C3R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErode_32f_C4R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const DilateErodeSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriErode_1u_C1R_L(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,
    int64_t dstStep, int dstBitOffset, ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue,
    const DilateErodeSpecL* pSpec, uint8_t* pBuffer);

/* ------------------------------------------------------------------------ */
/* Opening, closing, top-hat, black-hat and gradient with border            */
/* ------------------------------------------------------------------------ */

/* opening = erosion then dilation with the reflected mask; closing = dilation
 * then erosion with the reflected mask; top-hat = source - opening; black-hat =
 * closing - source; gradient = dilation - erosion. The first step takes the
 * caller's border word, the second builds a border of its kind (BorderNeutral
 * for BorderReadAll). 8u and 16u differences stop at 0, 16s differences keep
 * their sign, 32f differences are raised to 0; binary: a AND NOT b.
 *
 * The state serves at the address where Init built it (any byte); the work
 * buffer is scratch for one call, at any byte, and holds the steps' work and
 * the intermediate image.
 *
 * Statuses, in the order of the checks. Sizes and Init: as for the bordered
 * dilation (StatusSizeTooLarge for a state beyond an int). kbriMorphSetMode:
 * StatusNullPointer, StatusUnsupportedMode (a mode other than 0, 1, 4, 5),
 * StatusBadSpec (a state away from where Init built it, or never built); on
 * either the state is left as it was. Operations, 8u to 32f:
 * StatusNullPointer (pSrc, pDst, pState, pBuffer; the values of C3 and C4
 * with BorderFixedValue),
 * StatusBadSize, StatusBadStep (the gradient: one channel's row),
 * StatusMisalignedStep, StatusBadBorder (opening to black-hat: a word above
 * 0xFFF or an unknown kind without all side flags; the gradient: a word
 * above 0xFF, or a kind other than BorderRepeatEdge, BorderReflect,
 * BorderFixedValue unless BorderReadAll), StatusInPlaceNotSupported (all but
 * the opening and closing), StatusBadSpec (a state away from where Init built
 * it, never built, or a 1u state), then the status of the first step that
 * fails. 1u: StatusNullPointer, StatusBadSize (the ROI; bit offsets
 * with it, except for the closing and black-hat, which test them after the
 * steps), StatusBadStep, StatusBadBorder (BorderReflect too), then as
 * above (StatusBadSpec also for a state of the other forms); StatusOk.
 * What a caller may not expect: the opening and closing run in place (the
 * others refuse); only the 8u one-channel closing and black-hat pass bits
 * 8-11 on as side flags (their first step is that dilation). */
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvGetSize_1u_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvGetSize_8u_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvGetSize_8u_C3R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvGetSize_8u_C4R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvGetSize_16s_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvGetSize_16u_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvGetSize_32f_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvGetSize_32f_C3R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvGetSize_32f_C4R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvInit_1u_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvInit_8u_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvInit_8u_C3R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvInit_8u_C4R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvInit_16s_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvInit_16u_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvInit_32f_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvInit_32f_C3R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphAdvInit_32f_C4R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,
    MorphAdvSpec* pState, uint8_t* pBuffer);

KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpenBorder_1u_C1R(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst,
    int dstStep, int dstBitOffset, ImageSize roiSize, BorderWord borderType, uint8_t borderValue,
    const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpenBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint8_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpenBorder_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpenBorder_8u_C4R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpenBorder_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, int16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpenBorder_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpenBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, float borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpenBorder_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpenBorder_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphCloseBorder_1u_C1R(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst,
    int dstStep, int dstBitOffset, ImageSize roiSize, BorderWord borderType, uint8_t borderValue,
    const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphCloseBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint8_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphCloseBorder_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphCloseBorder_8u_C4R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphCloseBorder_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, int16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphCloseBorder_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphCloseBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, float borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphCloseBorder_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphCloseBorder_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophatBorder_1u_C1R(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst,
    int dstStep, int dstBitOffset, ImageSize roiSize, BorderWord borderType, uint8_t borderValue,
    const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophatBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint8_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophatBorder_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophatBorder_8u_C4R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophatBorder_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, int16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophatBorder_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophatBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, float borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophatBorder_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophatBorder_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhatBorder_1u_C1R(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst,
    int dstStep, int dstBitOffset, ImageSize roiSize, BorderWord borderType, uint8_t borderValue,
    const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhatBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint8_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhatBorder_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhatBorder_8u_C4R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhatBorder_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, int16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhatBorder_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhatBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, float borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhatBorder_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhatBorder_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradientBorder_1u_C1R(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst,
    int dstStep, int dstBitOffset, ImageSize roiSize, BorderWord borderType, uint8_t borderValue,
    const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradientBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint8_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradientBorder_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradientBorder_8u_C4R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradientBorder_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, int16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradientBorder_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, uint16_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradientBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, float borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradientBorder_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[3], const MorphAdvSpec* pState, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradientBorder_32f_C4R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float pBorderValue[4], const MorphAdvSpec* pState, uint8_t* pBuffer);

KBR_EXTERN_C StatusCode KBR_CALL kbriMorphSetMode(MorphMode mode, MorphAdvSpec* pState);

/* ------------------------------------------------------------------------ */
/* Opening, closing, top-hat, black-hat and gradient with 64-bit sizes      */
/* ------------------------------------------------------------------------ */

/* The spec is built for the ROI grown by the mask; the work buffer and spec
 * sizes depend on dataType and numChannels as given here. Side flags of bits 4-7
 * make the first step of opening and closing run over the ROI grown on those
 * sides and the second step read its results; bits 8-11 name sides that exist
 * for the first step only. One spec serves every form, at the address where
 * Init built it (any byte); the work buffer is scratch for one call, at any
 * byte, and holds the steps' work and the intermediate image.
 *
 * Statuses, in the order of the checks. Sizes: StatusNullPointer,
 * StatusBadSize (a side below 1), StatusSizeTooLarge (a ROI side above
 * 2^31 - 1), StatusBadPixelType, StatusBadNumChannels, StatusSizeTooLarge (the
 * grown ROI or the size). Init: StatusSizeTooLarge (a ROI side above
 * 2^31 - 1), StatusNullPointer (pMask, pSpec), then as the sizes.
 * kbriMorphSetMode_L: as kbriMorphSetMode. Opening to black-hat:
 * StatusSizeTooLarge (top-hat and black-hat, a side of 2^31 - 1 or more),
 * StatusNullPointer (pSrc, pDst, pSpec, pBuffer; the value with
 * BorderFixedValue), StatusBadSize, StatusSizeTooLarge, StatusBadStep,
 * StatusMisalignedStep, StatusBadBorder (a word above 0xFFF; a second group
 * of side flags unless the first is all four), StatusSizeTooLarge (a side of
 * 2^31 - 1), StatusInPlaceNotSupported (top-hat, black-hat), StatusBadSpec
 * (a spec away from where Init built it, or never built), then the status of
 * the first step that fails. Gradient: StatusSizeTooLarge
 * (a side of 2^31 - 1 or more), StatusNullPointer (the value: 8u, 16s, 16u
 * only; the 32f forms leave it to their dilation step), StatusBadBorder first
 * for 32f with three or four channels, StatusBadSize, StatusBadStep (one
 * channel's row), StatusMisalignedStep, StatusBadBorder,
 * StatusInPlaceNotSupported, StatusBadSpec, then the steps; the 1u forms
 * refuse BorderReflect and test their bit offsets (StatusBadSize) as the
 * bordered 1u forms do; StatusOk.
 * What a caller may not expect: with MorphModeKeepNegative only the 16s and
 * 32f top-hat and black-hat keep negative differences; the 16s and 32f
 * gradients always keep them. */
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGetSpecSize_L(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode dataType,
    int numChannels, int64_t* pSpecSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGetBufferSize_L(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode dataType,
    int numChannels, int64_t* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphInit_L(ImageSizeL roiSize, const uint8_t* pMask, ImageSizeL maskSize,
    PixelTypeCode dataType, int numChannels, MorphSpecL* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphSetMode_L(MorphMode mode, MorphSpecL* pSpec);

KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpen_1u_C1R_L(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,
    int64_t dstStep, int dstBitOffset, ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue,
    const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpen_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpen_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpen_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpen_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const int16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpen_16u_C1R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpen_32f_C1R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpen_32f_C3R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphOpen_32f_C4R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphClose_1u_C1R_L(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,
    int64_t dstStep, int dstBitOffset, ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue,
    const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphClose_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphClose_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphClose_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphClose_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const int16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphClose_16u_C1R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphClose_32f_C1R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphClose_32f_C3R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphClose_32f_C4R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophat_1u_C1R_L(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,
    int64_t dstStep, int dstBitOffset, ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue,
    const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophat_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophat_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophat_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophat_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const int16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophat_16u_C1R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophat_32f_C1R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophat_32f_C3R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphTophat_32f_C4R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhat_1u_C1R_L(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,
    int64_t dstStep, int dstBitOffset, ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue,
    const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhat_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhat_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhat_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhat_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const int16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhat_16u_C1R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhat_32f_C1R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhat_32f_C3R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphBlackhat_32f_C4R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradient_1u_C1R_L(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,
    int64_t dstStep, int dstBitOffset, ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue,
    const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradient_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradient_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradient_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradient_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const int16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradient_16u_C1R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const uint16_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradient_32f_C1R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradient_32f_C3R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGradient_32f_C4R_L(const float* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
    ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer);

/* ------------------------------------------------------------------------ */
/* Grey-scale (non-flat) dilation and erosion                               */
/* ------------------------------------------------------------------------ */
/*
 * A rectangular structuring element with a value in every cell: the output
 * pixel (x, y) is the maximum (dilation) or minimum (erosion) of
 * src(x + c - anchor.x, y + r - anchor.y) + mask[r][c] over every cell, the
 * mask taken as given (not reflected), together with a start value: 0 and 255
 * for 8u (the result clamped to 0..255), -FLT_MAX and FLT_MAX for 32f (the
 * single-precision sums unchanged). Coordinates outside the ROI are clamped
 * into it (a replicated border); nothing around the ROI is read. For 32f a
 * sum replaces the running value unless the running value is strictly
 * greater (dilation) or smaller (erosion), cells in row-major order after the
 * start value, so a NaN sum is taken and a later number replaces it.
 *
 * The spec holds the mask values (int32 for the 8u functions, float for 32f;
 * one size and one Init function serve both types under two names each) and
 * the largest ROI that it serves. It points into itself: it serves only at
 * the address where Init built it (any byte); a spec moved elsewhere or never
 * built is refused with StatusBadSpec before its fields are read. There is no
 * work buffer. Source and destination must not overlap; the
 * same image is refused with StatusInPlaceNotSupported.
 */
typedef struct MorphGraySpec MorphGraySpec;

/* Spec size for a mask of maskSize cells (the values are not read, but pMask
 * must not be null); StatusSizeTooLarge when it exceeds INT_MAX. */
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGrayGetSize_8u_C1R(ImageSize roiSize, const void* pMask, ImageSize maskSize,
    int* pSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGrayGetSize_32f_C1R(ImageSize roiSize, const void* pMask, ImageSize maskSize,
    int* pSize);
/* Lays out the spec: pMask holds maskSize.width x maskSize.height values, row
 * by row; anchor inside the mask. */
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGrayInit_8u_C1R(MorphGraySpec* pSpec, ImageSize roiSize, const void* pMask,
    ImageSize maskSize, Point anchor);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGrayInit_32f_C1R(MorphGraySpec* pSpec, ImageSize roiSize, const void* pMask,
    ImageSize maskSize, Point anchor);

/* borderType must be exactly BorderRepeatEdge; the ROI at most the spec's.
 *
 * Statuses, in the order of the checks. Size: StatusNullPointer (pMask,
 * pSize), StatusBadSize (a ROI or mask side below 1), StatusSizeTooLarge.
 * Init: StatusNullPointer (pMask, pSpec), StatusBadSize, StatusBadAnchor (an
 * anchor outside the mask). Dilation and erosion: StatusNullPointer (pSrc,
 * pDst, pSpec), StatusBadSize (a ROI side below 1), StatusBadStep (a step
 * below the row), StatusMisalignedStep (32f), StatusBadArgument (a border
 * word other than BorderRepeatEdge), StatusBadSpec (a spec away from where
 * Init built it, or never built), StatusBadSize (a ROI larger than the
 * spec's), StatusInPlaceNotSupported; StatusOk.
 * What a caller may not expect: the border word is not a side-flag word
 * here: only BorderRepeatEdge is accepted and nothing beyond the ROI is read;
 * a wrong word gives StatusBadArgument, not StatusBadBorder. */
KBR_EXTERN_C StatusCode KBR_CALL kbriGrayDilateBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord borderType, const MorphGraySpec* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriGrayErodeBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord borderType, const MorphGraySpec* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriGrayDilateBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const MorphGraySpec* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriGrayErodeBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const MorphGraySpec* pSpec);

#endif /* KBRCV_MORPHOLOGY_H */
