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
 * label, and with no seed everything stays 0. B, the largest label value
 * (255 or 65535), is the boundary value.
 *
 * 0x01 floods by priority: the seeds grow level by level, one FIFO list per
 * level (a pixel below the current level joins it, behind what waits
 * there), four-connected for NormL1, eight-connected for NormInf. With 0x40
 * or 0x80 it draws boundaries while flooding: a seed touching another label
 * (four neighbours; eight when 0x80 is set) becomes B, the earlier of two
 * in raster order; a reached pixel takes the one label among its four
 * (0x40, which wins) or eight (0x80) neighbours, B where they hold none or
 * several. A B in the markers is then no label; without those bits it
 * spreads like one.
 *
 * Otherwise 0x02 floods by distance: each pixel takes the label of the seed
 * that reaches it with the smallest key: the path's highest level first,
 * then its length since that level (NormInf and NormL1 count steps, NormL2
 * 11 per straight and 15 per diagonal step, NormEikonal 64 per step, less
 * where two neighbours' keys meet); ties go by the order of the raster
 * passes, and pixels of column 0 take no diagonal step. A one-pixel-wide
 * ROI counts steps whatever the norm. Then 0x40, or 0x80 (eight
 * neighbours, unless 0x40 is set too), turn one pixel of each pair of
 * differing neighbours into B: the one with the greater key, the right or
 * lower one on equal keys. B in the markers floods like a label. Keys
 * saturate instead of wrapping around, so paths of tens of thousands of
 * pixels at one level keep their labels. Other flag bits are ignored.
 *
 * pBuffer (any alignment; its contents do not matter) holds at least the
 * size the matching GetBufferSize reports; the result does not depend on
 * its address.
 *
 * GetBufferSize: StatusNullPointer (pBufferSize), StatusBadSize (width, then
 * height not positive), StatusSizeTooLarge (the size exceeds INT_MAX;
 * nothing written). Watershed, in check order: StatusNullPointer (pSrc,
 * pMarker, pBuffer), StatusBadSize (width, then height not positive),
 * StatusBadStep (srcStep below the width, then markerStep below the row's
 * bytes), StatusMisalignedStep (odd 16-bit markerStep), StatusBadArgument
 * (0x01 with a norm other than NormInf or NormL1; 0x02 without 0x01 and a
 * norm outside 0-3; neither bit), StatusSizeTooLarge (a ROI whose buffer
 * no size query can report). Nothing is written on an error. */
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
