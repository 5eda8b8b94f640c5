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
 * its address. It is scratch for one call and keeps nothing between calls,
 * so any buffer of the size serves any call: no address is refused.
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

/* Watershed of a float source in place in 16-bit labels, by distance only:
 * 0 is unlabelled, any other value a seed (0xFFFF too). Every pixel takes
 * the label of the seed that reaches it at the lowest level (the largest
 * source value along the path); among equal levels the shorter run on that
 * level's plateau wins: NormInf and NormL1 count steps (eight and four
 * neighbours), NormL2 11 per straight and 15 per diagonal step, NormEikonal
 * 256 per step, less where the horizontal and the vertical neighbour offer
 * the same level (the eikonal meeting of the two). The result is that of
 * raster relaxation passes run until no row changes, remaining ties going by
 * their order (a one-row ROI: to the left). A one-pixel-wide ROI counts
 * steps whatever the norm. Pixels no seed reaches stay 0. Levels compare as
 * floats (-0 = +0) but must be bit-identical to count as the same plateau;
 * sources of the largest finite float or above (infinity, NaN) are outside
 * the ordering and may stay unreached. Distances wrap around at 2^31 (paths
 * of millions of steps on one plateau).
 *
 * Then 0x80 (with or without 0x40) turns one pixel of each pair of differing
 * eight-neighbours into 0xFFFF, 0x40 alone of each pair of four-neighbours:
 * the one reached later (greater level, then greater distance, then the
 * right or lower one). A one-pixel-wide ROI is marked with four neighbours.
 * 0 counts as a label here, and 0xFFFF of the caller's markers is skipped
 * in the vertical and diagonal pairs only.
 *
 * GetBufferSize writes h + 9 h W4 + 66 (W4: the width rounded up to 4);
 * pBuffer (any alignment, any content) holds at least that many bytes. It
 * is scratch for one call, keeps nothing between calls, and the result does
 * not depend on its address: no address is refused.
 *
 * GetBufferSize: StatusNullPointer, StatusBadSize (width, then height not
 * positive), StatusSizeTooLarge (the size exceeds INT_MAX; nothing written).
 * Watershed, in check order: StatusNullPointer (pSrc, pMarker, pBuffer),
 * StatusBadSize (width, then height), StatusBadStep (srcStep below 4 w, then
 * markerStep below 2 w), StatusMisalignedStep (markerStep odd, then srcStep
 * not a multiple of 4), StatusUnsupportedMode (0x01 set),
 * StatusBadArgument (0x02 missing, then a norm outside 0-3),
 * StatusSizeTooLarge (a ROI whose buffer no size query can report). Nothing
 * is written on an error. */
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentWatershedGetBufferSize_32f16u_C1R(ImageSize roiSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentWatershed_32f16u_C1IR(const float* pSrc, int srcStep, uint16_t* pMarker,
    int markerStep, ImageSize roiSize, NormCode norm, SegmentFlags flags, uint8_t* pBuffer);


/* ------------------------------------------------------------------------ */
/* Gradient segmentation                                                    */
/* ------------------------------------------------------------------------ */

/* Grows labelled seeds of an 8-bit marker image over an 8-bit source of one
 * (C1) or three interleaved (C3) channels, in place. Marker values: 0
 * unlabelled, 1-253 labels, 254 a boundary (a label that loses ties), 255
 * blocked (never a label source, never grown into). The cost of a step is
 * the absolute difference of the two pixels, the largest over the channels
 * for C3. Pixels are taken from 256 FIFO buckets by the cost of the single
 * step that queued them (not a path sum): first the unlabelled interior
 * pixels beside a label, in raster order, at their cheapest step; then each
 * pixel taken queues its unlabelled neighbours at the step from it. A pixel
 * taken joins the label of its cheapest labelled neighbour, on equal costs
 * the later one in the order left, right, up, down, up-left, up-right,
 * down-left, down-right, except that 254 never replaces an equal-cost label.
 * NormInf grows through eight neighbours, NormL1 through four. With 0x40 or
 * 0x80 a pixel taken becomes 254 where a neighbour already labelled holds a
 * different label 1-253: four neighbours, or eight where 0x80 is set
 * (whatever the norm). Other flag bits are ignored.
 *
 * The outer ring of the ROI (first and last row and column) takes no part:
 * once anything is queued it reads 255 on return, seeds there lost. Where
 * nothing is queued (no interior 0 beside an interior label, width or height
 * below 3) the marker image is not written at all.
 *
 * GetBufferSize (one function under both names) writes 17 w h + 115;
 * pBuffer (any alignment, any content) holds at least that many bytes. It
 * is scratch for one call, keeps nothing between calls, and the result does
 * not depend on its address: no address is refused.
 * GetBufferSize: StatusNullPointer, StatusBadSize (width, then height not
 * positive), StatusSizeTooLarge (the size exceeds INT_MAX; nothing
 * written). Segmentation, in check order: StatusNullPointer (pSrc, pMarker,
 * pBuffer), StatusBadSize (height, then width not positive), StatusBadStep
 * (srcStep below w or 3 w, then markerStep below w), StatusBadArgument
 * (a norm other than NormInf and NormL1), StatusSizeTooLarge (a ROI whose
 * buffer no size query can report). Nothing is written on an error. */
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentGradientGetBufferSize_8u_C1R(ImageSize roiSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentGradientGetBufferSize_8u_C3R(ImageSize roiSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentGradient_8u_C1IR(const uint8_t* pSrc, int srcStep, uint8_t* pMarker,
    int markerStep, ImageSize roiSize, NormCode norm, SegmentFlags flags, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriSegmentGradient_8u_C3IR(const uint8_t* pSrc, int srcStep, uint8_t* pMarker,
    int markerStep, ImageSize roiSize, NormCode norm, SegmentFlags flags, uint8_t* pBuffer);


/* ------------------------------------------------------------------------ */
/* Flood fill                                                               */
/* ------------------------------------------------------------------------ */

/* The result of a fill: the number of pixels filled, the fill value per
 * channel (one-channel forms: fillValue, 0, 0) and the bounding rectangle of
 * the filled pixels, relative to the ROI. Written once, after the fill, and
 * only when the fill returns StatusOk. */
typedef struct FilledRegion {
    double area;
    double value[3];
    Rect rect;
} FilledRegion;

#if defined(__cplusplus)
static_assert(offsetof(FilledRegion, value) == 8 && offsetof(FilledRegion, rect) == 32 &&
                  sizeof(FilledRegion) == 48,
              "FilledRegion layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(offsetof(FilledRegion, value) == 8 && offsetof(FilledRegion, rect) == 32 &&
                   sizeof(FilledRegion) == 48,
               "FilledRegion layout");
#else
typedef char kbrcv_filled_region_layout_check_[(offsetof(FilledRegion, value) == 8 &&
                                                offsetof(FilledRegion, rect) == 32 && sizeof(FilledRegion) == 48)
                                                   ? 1
                                                   : -1];
#endif

/* Work-buffer bytes of a w x h ROI: kbriFloodFillGetSize for the equal-value
 * fills, 6wh + 32; kbriFloodFillGetSize_Grad for the gradient and range
 * fills, (w + 2)(h + 2) + 16wh + 64. StatusNullPointer, StatusBadSize (width,
 * then height, below 1), StatusSizeTooLarge where the size exceeds
 * 2^31 - 1; nothing is written on an error. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFillGetSize(ImageSize roiSize, int* bufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFillGetSize_Grad(ImageSize roiSize, int* bufferSize);

/* The fills work in place. Every pixel of the region that grows from the
 * seed through 4-neighbours (4Con) or 8-neighbours (8Con) receives fillValue,
 * every other pixel stays as it was, and region is written. Three-channel
 * pixels are three adjacent values; fillValue and the deltas of those forms
 * are three values, one per channel, and a pixel passes a test only in all
 * three. buffer: a block of the size query's bytes for the ROI, at any
 * address and holding anything, scratch for one call; a one-row ROI does not
 * touch it. It keeps nothing between calls and the result does not depend
 * on its address, so no address is refused. A stack of runs in the buffer
 * can outgrow it on images of many short runs; the fills then find the
 * rest of the region again, so they always fill it whole and only take
 * longer. The stack holds as many runs wherever the buffer lies.
 *
 * Statuses, in check order: StatusNullPointer (image, region, buffer; in the
 * three-channel forms also fillValue and the deltas), StatusBadSize (width or
 * height below 1), StatusBadStep (imageStep below the ROI row's bytes),
 * StatusMisalignedStep (imageStep not a multiple of the element size; none
 * for 8u), StatusOutOfRange (seed outside the ROI; the gradient fills of 32f
 * also for a delta below 0 or NaN, lower then upper, channel by channel),
 * StatusSizeTooLarge (two or more rows and a buffer no size query reports).
 *
 * Equal value: the region is the seed's connected pixels equal to the
 * seed's value (32f by IEEE comparison: a NaN equals nothing, so a NaN seed
 * fills only itself, and +0 equals -0). A seed that already holds fillValue
 * returns StatusOk at once and writes nothing, region included. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_4Con_8u_C1IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint8_t fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_4Con_8u_C3IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint8_t* fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_4Con_16u_C1IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint16_t fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_4Con_16u_C3IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint16_t* fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_4Con_32s_C1IR(int32_t* image, int imageStep, ImageSize roiSize,
    Point seed, int32_t fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_4Con_32f_C1IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, float fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_4Con_32f_C3IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, const float* fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_8Con_8u_C1IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint8_t fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_8Con_8u_C3IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint8_t* fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_8Con_16u_C1IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint16_t fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_8Con_16u_C3IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint16_t* fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_8Con_32s_C1IR(int32_t* image, int imageStep, ImageSize roiSize,
    Point seed, int32_t fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_8Con_32f_C1IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, float fillValue, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_8Con_32f_C3IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, const float* fillValue, FilledRegion* region, uint8_t* buffer);

/* Gradient: a step from a pixel of value r to a neighbour of value n joins
 * the neighbour when -lowerDelta <= n - r <= upperDelta in every channel (8u,
 * 16u exactly; 32f as |(n - r) + f| <= e with e = (lowerDelta + upperDelta) /
 * 2 and f = (lowerDelta - upperDelta) / 2 in single precision, where a NaN
 * difference fails). The region is everything the seed reaches by such
 * steps, all tests on the values from before the call; the seed is filled
 * even when it holds fillValue already. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad4Con_8u_C1IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint8_t fillValue, uint8_t lowerDelta, uint8_t upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad4Con_8u_C3IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint8_t* fillValue, const uint8_t* lowerDelta, const uint8_t* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad4Con_16u_C1IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint16_t fillValue, uint16_t lowerDelta, uint16_t upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad4Con_16u_C3IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint16_t* fillValue, const uint16_t* lowerDelta, const uint16_t* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad4Con_32f_C1IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, float fillValue, float lowerDelta, float upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad4Con_32f_C3IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, const float* fillValue, const float* lowerDelta, const float* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad8Con_8u_C1IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint8_t fillValue, uint8_t lowerDelta, uint8_t upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad8Con_8u_C3IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint8_t* fillValue, const uint8_t* lowerDelta, const uint8_t* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad8Con_16u_C1IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint16_t fillValue, uint16_t lowerDelta, uint16_t upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad8Con_16u_C3IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint16_t* fillValue, const uint16_t* lowerDelta, const uint16_t* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad8Con_32f_C1IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, float fillValue, float lowerDelta, float upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Grad8Con_32f_C3IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, const float* fillValue, const float* lowerDelta, const float* upperDelta, FilledRegion* region, uint8_t* buffer);

/* Range: the region is the seed and its connected pixels whose every
 * channel lies within seed - lowerDelta .. seed + upperDelta (both
 * included); 8u and 16u bounds are saturated to the type, 32f bounds are
 * not and the deltas are not checked (a negative delta may leave the seed's
 * value out; NaN bounds take nothing but the seed). The seed is always
 * filled, and a fillValue within the bounds spreads nothing. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range4Con_8u_C1IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint8_t fillValue, uint8_t lowerDelta, uint8_t upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range4Con_8u_C3IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint8_t* fillValue, const uint8_t* lowerDelta, const uint8_t* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range4Con_16u_C1IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint16_t fillValue, uint16_t lowerDelta, uint16_t upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range4Con_16u_C3IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint16_t* fillValue, const uint16_t* lowerDelta, const uint16_t* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range4Con_32f_C1IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, float fillValue, float lowerDelta, float upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range4Con_32f_C3IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, const float* fillValue, const float* lowerDelta, const float* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range8Con_8u_C1IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint8_t fillValue, uint8_t lowerDelta, uint8_t upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range8Con_8u_C3IR(uint8_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint8_t* fillValue, const uint8_t* lowerDelta, const uint8_t* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range8Con_16u_C1IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, uint16_t fillValue, uint16_t lowerDelta, uint16_t upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range8Con_16u_C3IR(uint16_t* image, int imageStep, ImageSize roiSize,
    Point seed, const uint16_t* fillValue, const uint16_t* lowerDelta, const uint16_t* upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range8Con_32f_C1IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, float fillValue, float lowerDelta, float upperDelta, FilledRegion* region, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFloodFill_Range8Con_32f_C3IR(float* image, int imageStep, ImageSize roiSize,
    Point seed, const float* fillValue, const float* lowerDelta, const float* upperDelta, FilledRegion* region, uint8_t* buffer);

/* ------------------------------------------------------------------------ */
/* Marker labelling                                                         */
/* ------------------------------------------------------------------------ */

/* Every 4-connected (norm NormL1) or 8-connected (NormInf) component of
 * non-zero markers receives a label: components are numbered minLabel,
 * minLabel + 1, ... in the raster order of their first pixels, and from
 * minLabel again after maxLabel. Zero pixels stay 0. labelCount receives the
 * number of components (also where it exceeds the number of labels). The
 * in-place forms overwrite the markers with the labels, so their values are
 * lost; the 8u32s form reads markers and writes only the ROI of labels.
 * buffer: the bytes the size query reports (the same for the three forms,
 * 6wh + 32), at any address and holding anything, scratch for one call: it
 * keeps nothing between calls, the result does not depend on its address,
 * and no address is refused.
 *
 * Statuses, in check order: StatusNullPointer (markers, labels, buffer,
 * labelCount), StatusBadSize, StatusBadStep (markersStep, then labelsStep,
 * below the ROI row's bytes), StatusMisalignedStep (16u markersStep odd;
 * labelsStep not a multiple of 4), StatusBadArgument (minLabel below 1,
 * maxLabel not below 255, 65535 or 2^31 - 1 by form, minLabel above
 * maxLabel; then a norm other than NormL1 and NormInf, NormL2 included),
 * StatusSizeTooLarge (two or more rows and a buffer no size query reports).
 * The size queries: StatusNullPointer, StatusBadSize, StatusSizeTooLarge. */
KBR_EXTERN_C StatusCode KBR_CALL kbriLabelMarkersGetBufferSize_8u_C1R(ImageSize roiSize, int* bufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriLabelMarkersGetBufferSize_16u_C1R(ImageSize roiSize, int* bufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriLabelMarkersGetBufferSize_8u32s_C1R(ImageSize roiSize, int* bufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriLabelMarkers_8u_C1IR(uint8_t* markers, int markersStep, ImageSize roiSize,
    int minLabel, int maxLabel, NormCode norm, int* labelCount, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriLabelMarkers_16u_C1IR(uint16_t* markers, int markersStep, ImageSize roiSize,
    int minLabel, int maxLabel, NormCode norm, int* labelCount, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriLabelMarkers_8u32s_C1R(const uint8_t* markers, int markersStep,
    int32_t* labels, int labelsStep, ImageSize roiSize, int minLabel, int maxLabel, NormCode norm, int* labelCount,
    uint8_t* buffer);


/* ------------------------------------------------------------------------ */
/* Speckles and segment boundaries                                          */
/* ------------------------------------------------------------------------ */

/* Speckles: the image is divided into regions, the connected components of
 * 4-neighbours whose values differ by at most neighbourTolerance (integers
 * exactly, 32f as |a - b| in single precision; a NaN difference links
 * nothing, so a NaN pixel is a region of its own). Pixels that hold
 * speckleValue (ordered equality: -0 holds +0, a NaN speckleValue is held
 * by none) belong to no region and are never changed. Every region of at
 * most speckleArea pixels (none where it is below 1) gets speckleValue;
 * every other pixel keeps its value. A negative 16s tolerance links
 * nothing. buffer (any alignment, any content) holds at least the bytes the
 * size query reports, 13wh + 64 for every pixel type; it is scratch for one
 * call, keeps nothing between calls, and the result does not depend on its
 * address: no address is refused.
 *
 * kbriMarkSpecklesGetBufferSize, in check order: StatusNullPointer,
 * StatusBadSize (width or height below 1), StatusBadPixelType (other than
 * 8u, 16u, 16s, 32f), StatusUnsupportedChannels (numChannels not 1),
 * StatusSizeTooLarge (the size exceeds 2^31 - 1; nothing written).
 * The markers, in check order: StatusNullPointer (image, buffer),
 * StatusBadSize, StatusBadStep (imageStep below the ROI row's bytes),
 * StatusMisalignedStep (imageStep not a multiple of the element size),
 * StatusBadNorm (any norm but NormL1), StatusSizeTooLarge (a ROI whose
 * buffer no size query reports). Nothing is written on an error. */
KBR_EXTERN_C StatusCode KBR_CALL kbriMarkSpecklesGetBufferSize(ImageSize roiSize, PixelTypeCode pixelType,
    int numChannels, int* bufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMarkSpeckles_8u_C1IR(uint8_t* image, int imageStep, ImageSize roiSize,
    uint8_t speckleValue, int speckleArea, uint8_t neighbourTolerance, NormCode norm, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMarkSpeckles_16u_C1IR(uint16_t* image, int imageStep, ImageSize roiSize,
    uint16_t speckleValue, int speckleArea, uint16_t neighbourTolerance, NormCode norm, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMarkSpeckles_16s_C1IR(int16_t* image, int imageStep, ImageSize roiSize,
    int16_t speckleValue, int speckleArea, int16_t neighbourTolerance, NormCode norm, uint8_t* buffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMarkSpeckles_32f_C1IR(float* image, int imageStep, ImageSize roiSize,
    float speckleValue, int speckleArea, float neighbourTolerance, NormCode norm, uint8_t* buffer);

/* Segment boundaries, in place: in raster order (rows top down, each left
 * to right), a pixel becomes boundaryValue (B) when one of its earlier
 * neighbours inside the ROI, as it holds now, is neither B nor the pixel's
 * own value: left and upper with NormL1; also upper-left and upper-right
 * with NormInf. So a boundary falls on the later segment (right of a
 * vertical edge, below a horizontal one), a pixel just turned into B marks
 * nothing (A A C C gives A A B C), a B in the image marks nothing, and the
 * top-left pixel never changes. A one-pixel-wide ROI compares each pixel
 * with the one above it under either norm.
 *
 * Statuses, in check order: StatusNullPointer, StatusBadSize (width or
 * height below 1), StatusBadStep (markersStep below the ROI row's bytes),
 * StatusMisalignedStep (16u: odd markersStep), StatusBadArgument (norm
 * neither NormInf nor NormL1). Nothing is written on an error. */
KBR_EXTERN_C StatusCode KBR_CALL kbriBoundSegments_8u_C1IR(uint8_t* markers, int markersStep, ImageSize roiSize,
    uint8_t boundaryValue, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriBoundSegments_16u_C1IR(uint16_t* markers, int markersStep, ImageSize roiSize,
    uint16_t boundaryValue, NormCode norm);


#endif /* KBRCV_SEGMENTATION_H */
