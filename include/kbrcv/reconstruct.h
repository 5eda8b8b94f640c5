/*
 * kbrcv morphological reconstruction.
 *
 * Included by kbrcv.h; compiles as C99 and as C++.
 *
 * In place on one-channel images: pSrc is the mask, pSrcDst the marker, which
 * receives the result. Reconstruction by dilation gives the marker the limit
 * of repeated dilation of min(marker, mask), clipped by the mask after every
 * step; reconstruction by erosion the limit of repeated erosion of
 * max(marker, mask), raised to the mask after every step. norm selects the
 * neighbourhood: NormL1 the 4-connected cross, NormInf the 8-connected
 * square, both cut at the ROI's edges.
 *
 * pBuffer is scratch for one call, of the size kbriMorphReconstructGetBufferSize
 * reports for the ROI and the pixel type. It may start at any byte (the size
 * includes the slack its 32-byte aligned rows need) and the results do not
 * depend on where it lies; it holds nothing between calls. Float images may
 * hold NaN: a NaN mask element bounds nothing, and every call ends.
 *
 * Mask and marker may be one image; the passes then work on it in place, as
 * on the marker, so the call changes it.
 *
 * Statuses, in the order of the checks. Size query: StatusNullPointer,
 * StatusBadSize (a ROI side below 1), StatusBadPixelType (other than
 * PixelType8u, 16u, 32f, 64f), StatusUnsupportedChannels (other than one
 * channel), StatusSizeTooLarge. Reconstruction: StatusNullPointer (pSrc,
 * pSrcDst, pBuffer), StatusBadSize, StatusBadStep (a step below the row),
 * StatusMisalignedStep (a step not a multiple of the element),
 * StatusBadArgument (a norm other than NormInf and NormL1); StatusOk.
 */
#ifndef KBRCV_RECONSTRUCT_H
#define KBRCV_RECONSTRUCT_H

#include "kbrcv/types.h"

/* Work-buffer bytes for a ROI of PixelType8u, 16u, 32f or 64f and one
 * channel; StatusSizeTooLarge when the size exceeds INT_MAX. */
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphReconstructGetBufferSize(ImageSize roiSize, PixelTypeCode dataType,
    int numChannels, int* pBufferSize);

KBR_EXTERN_C StatusCode KBR_CALL kbriMorphReconstructDilate_8u_C1IR(const uint8_t* pSrc, int srcStep,
    uint8_t* pSrcDst, int srcDstStep, ImageSize roiSize, uint8_t* pBuffer, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphReconstructDilate_16u_C1IR(const uint16_t* pSrc, int srcStep,
    uint16_t* pSrcDst, int srcDstStep, ImageSize roiSize, uint8_t* pBuffer, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphReconstructDilate_32f_C1IR(const float* pSrc, int srcStep,
    float* pSrcDst, int srcDstStep, ImageSize roiSize, uint8_t* pBuffer, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphReconstructDilate_64f_C1IR(const double* pSrc, int srcStep,
    double* pSrcDst, int srcDstStep, ImageSize roiSize, uint8_t* pBuffer, NormCode norm);


KBR_EXTERN_C StatusCode KBR_CALL kbriMorphReconstructErode_8u_C1IR(const uint8_t* pSrc, int srcStep,
    uint8_t* pSrcDst, int srcDstStep, ImageSize roiSize, uint8_t* pBuffer, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphReconstructErode_16u_C1IR(const uint16_t* pSrc, int srcStep,
    uint16_t* pSrcDst, int srcDstStep, ImageSize roiSize, uint8_t* pBuffer, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphReconstructErode_32f_C1IR(const float* pSrc, int srcStep,
    float* pSrcDst, int srcDstStep, ImageSize roiSize, uint8_t* pBuffer, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphReconstructErode_64f_C1IR(const double* pSrc, int srcStep,
    double* pSrcDst, int srcDstStep, ImageSize roiSize, uint8_t* pBuffer, NormCode norm);

#endif /* KBRCV_RECONSTRUCT_H */
