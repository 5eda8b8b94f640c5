/*
 * kbrcv segmentation: watershed, gradient segmentation, flood fill and connected regions.
 *
 * Included by kbrcv.h; compiles as C99 and as C++.
 */
#ifndef KBRCV_SEGMENTATION_H
#define KBRCV_SEGMENTATION_H

#include "kbrcv/types.h"

/* ------------------------------------------------------------------------ */
/* Watershed                                                                */
/* ------------------------------------------------------------------------ */

/* The flags word of the watershed and gradient segmentation functions. Each
 * function states which bits it reads and which wins; it ignores the rest. */
typedef int SegmentFlags;
enum {
    SegmentPriorityFlood = 0x01, /* flood level by level through a bucket queue */
    SegmentDistanceFlood = 0x02, /* flood by keys of level and distance, raster passes */
    SegmentMarkBoundary4 = 0x40, /* draw boundaries between labels, four neighbours */
    SegmentMarkBoundary8 = 0x80  /* draw boundaries between labels, eight neighbours */
};

/* Watershed of an 8-bit source (the relief, levels 0-255) in place in a
 * marker image of 8-bit (_8u_C1IR) or 16-bit (_8u16u_C1IR) labels: 0 is
 * unlabelled, any other value a seed; every pixel a seed reaches takes its
 * label. B, the largest label value (255 or 65535), is the boundary value.
 *
 * flags: 0x01 floods by priority: the seeds grow in order of level through
 * one FIFO list per level (a pixel below the current level joins it, behind
 * what waits there); norm NormL1 floods four-connected, NormInf
 * eight-connected. 0x40 (which wins) or 0x80 draws boundaries while flooding:
 * a seed touching another seed's label, and a reached pixel whose four
 * (0x40) or eight (0x80) neighbours hold no or several labels, become B; a
 * B in the markers is no label then, and without boundary bits it spreads
 * like one. Otherwise 0x02 floods by distance: each pixel takes the label of
 * the seed with the smallest key, its path's highest level first, then the
 * path's length since it reached that level (NormInf and NormL1 count steps,
 * NormL2 11 per straight and 15 per diagonal step, NormEikonal 64 per step
 * less where two neighbours' keys meet); a one-pixel-wide ROI counts steps
 * four-connected whatever the norm. Equal keys go to the seed that the
 * raster passes reach first. Then 0x40 or 0x80 (both: four neighbours) turn
 * one pixel of every pair of differing neighbours into B, the one with the
 * greater key. Other flag bits are ignored.
 *
 * Keys saturate instead of wrapping around, so very long paths (tens of
 * thousands of pixels at one level) keep their labels. pBuffer (any
 * alignment, contents irrelevant) holds at least the size the matching
 * GetBufferSize reports; the same ROI and label width give the same result
 * at any buffer address.
 *
 * GetBufferSize: StatusNullPointer (pBufferSize), StatusBadSize (width, then
 * height not positive), StatusSizeTooLarge (the size exceeds INT_MAX;
 * nothing written). The 8u size serves _8u_C1IR, the 8u16u size
 * _8u16u_C1IR. Watershed, in check order: StatusNullPointer (pSrc, pMarker,
 * pBuffer), StatusBadSize (width, then height not positive), StatusBadStep
 * (srcStep below the width, then markerStep below the row's bytes),
 * StatusMisalignedStep (odd 16-bit markerStep), StatusBadArgument (0x01 with
 * a norm other than NormInf or NormL1; 0x02 without 0x01 and a norm outside
 * 0-3; neither bit), StatusSizeTooLarge (a ROI no size query can report).
 * Nothing is written on an error. */
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentWatershedGetBufferSize_8u16u_C1R(ImageSize roiSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentWatershedGetBufferSize_8u_C1R(ImageSize roiSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentWatershed_8u16u_C1IR(const uint8_t* pSrc, int srcStep, uint16_t* pMarker,
    int markerStep, ImageSize roiSize, NormCode norm, SegmentFlags flags, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentWatershed_8u_C1IR(const uint8_t* pSrc, int srcStep, uint8_t* pMarker,
    int markerStep, ImageSize roiSize, NormCode norm, SegmentFlags flags, uint8_t* pBuffer);


/* ------------------------------------------------------------------------ */
/* Gradient segmentation                                                    */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Flood fill                                                               */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Marker labelling                                                         */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Speckles and segment boundaries                                          */
/* ------------------------------------------------------------------------ */


#endif /* KBRCV_SEGMENTATION_H */
