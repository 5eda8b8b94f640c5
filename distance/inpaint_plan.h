// The inpainting plan: its header record, the neighbour entries and the
// routines that Init and the fill share. The plan lives in the caller's block
// and points into itself, so it is never moved after Init.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kbrcv/distance.h"
#include "kbrcv/morphology.h"

struct InpaintNeighbour {
    int32_t negDx;       // vector from the neighbour to the pixel being filled
    int32_t negDy;
    float weight;        // method 0: 1/(d2 sqrt d2); method 1: 1/((d2 d2 + 1) sqrt d2)
    int32_t maskOffset;  // in the 8-bit work images
    int32_t distOffset;  // in the distance copy, in elements
    int32_t gradOffset;  // in the gradient image, in 16-bit elements
    int32_t dstOffset;   // in the destination, in bytes; rewritten by every fill
};
static_assert(sizeof(InpaintNeighbour) == 28, "callers size the neighbour table by 28-byte entries");

struct InpaintPlan {
    uint8_t* pHole;        // 255 at hole pixels, 0 elsewhere
    uint8_t* pKnown;       // scratch of the fill
    int16_t* pGrad;        // per pixel and channel: x value, y value
    int16_t* pNormal;      // method 0 only
    float* pDist;          // the work box of the caller's distances
    double* pOrder;        // n keys: distance with the work-box index in the low 28 bits
    InpaintNeighbour* pNeighbours;
    MorphologyBorderSpec* pSquareSpec;
    MorphologyBorderSpec* pCrossSpec;
    int32_t roiWidth, roiHeight;
    int32_t boxWidth, boxHeight;
    int32_t channels;
    int32_t method;
    int32_t count;         // n
    int32_t x0, y0;
    float radius;
    int32_t neighbourCount;
    int32_t maskStride;    // hole and known masks
    int32_t distStride;
    int32_t gradStride;
    int32_t normalStride;  // 0 for method 1
};

namespace kbr {

// The header's reserved size: the square spec starts right after it.
constexpr int64_t kInpaintHeaderBytes = 144;
static_assert(sizeof(InpaintPlan) <= kInpaintHeaderBytes, "the plan header must fit its reserved 144 bytes");
// Plan block of a mask without hole pixels: a header and room for nothing else.
constexpr int32_t kInpaintEmptyPlanBytes = 192;
// The key holds the work-box index in the low bits that a float-made double leaves zero.
constexpr int kInpaintIndexBits = 28;
constexpr uint64_t kInpaintIndexMask = (uint64_t(1) << kInpaintIndexBits) - 1;

// The header's fields end before the record's tail padding; only their bytes
// are copied to and from the block.
constexpr std::size_t kInpaintHeaderFieldBytes = offsetof(InpaintPlan, normalStride) + sizeof(int32_t);

// The caller's plan block may start at any byte, so the header is only ever
// copied out of it and back, never read or written in place. The arrays it
// points to start at a 64-byte boundary.
inline InpaintPlan loadPlan(const InpaintPlan* pPlan) {
    InpaintPlan plan{};
    std::memcpy(&plan, pPlan, kInpaintHeaderFieldBytes);
    return plan;
}
inline void storePlan(InpaintPlan* pPlan, const InpaintPlan& plan) {
    std::memcpy(pPlan, &plan, kInpaintHeaderFieldBytes);
}

// True when `header`, read from pPlan, is a plan laid out in this very block:
// every pointer where the layout of the header's sizes puts it for this
// block's address, the sizes within the ROI and 32 bits. A plan copied or
// moved elsewhere still points into its old block and fails. A plan without
// hole pixels holds no pointer and serves at any address.
bool inpaintPlanInPlace(const InpaintPlan* pPlan, const InpaintPlan& header);

// Counts the non-zero pixels of the ROI and boxes them ({-1, -1, 0, 0} when none).
void maskBoundingBox_8u_C1R(const uint8_t* pMask, int32_t maskStep, ImageSize roiSize, int32_t* pCount, Rect* pRect);

// Writes a key for every work-box pixel with a distance above 0, in raster
// order, up to n keys; returns how many it wrote.
int32_t buildFillOrderKeys_32f64f_C1R(const float* pDist, int32_t distStep, ImageSize workSize, double* pKeys,
                                      int32_t n);

// The normals of the distances at every masked pixel, scaled by 2^-scaleFactor
// (central differences halved), truncated and saturated to 16 bits.
void gradientMasked_32f16s_C1RSfs(const float* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep,
                                  const uint8_t* pMask, int32_t maskStep, ImageSize workSize, int scaleFactor);

}  // namespace kbr
