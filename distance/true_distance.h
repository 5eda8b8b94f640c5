// The exact Euclidean distance transform for other areas and their tests
// (an inpainting distance image is the transform of its mask). Same checks
// and statuses as the exports.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

StatusCode trueDistanceTransformBufferSize(ImageSize roi, int* pBufferSize);
StatusCode trueDistanceTransform(const uint8_t* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi,
                                 uint8_t* pBuffer);

}  // namespace kbr
