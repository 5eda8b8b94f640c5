// Morphology: what other areas call. Inpainting sizes, lays out and runs
// bordered 8u specs; it uses the exported functions (include/kbrcv/
// morphology.h) and, to lay its plan out without a status round trip, the
// size computation below.
#pragma once

#include <cstdint>

#include "kbrcv/morphology.h"

namespace kbr {

// Which extremum a dilation-type call takes.
enum MorphOp : int32_t { MorphOpDilate = 0, MorphOpErode = 1 };

// The spec size and work-buffer size of bordered dilation and erosion for a
// ROI, a mask, a pixel type (8u, 16s, 16u or 32f) and 1, 3 or 4 channels,
// written where the pointer is not null. Checks nothing but the range: a size
// above 2^31 - 1 gives StatusSizeTooLarge and nothing is written.
StatusCode morphologyBorderSizes(ImageSize roiSize, ImageSize maskSize, PixelTypeCode type, int channels,
                                 int* pSpecSize, int* pBufferSize);

// Lays a bordered spec out from the mask at pSpec (any alignment). padAfter 0
// pads an even mask dimension before the mask (the anchor falls on mask
// element (maskWidth - 1) / 2), padAfter 1 after it (element maskWidth / 2).
void morphologyBorderSpecInit(const uint8_t* pMask, ImageSize maskSize, MorphologyBorderSpec* pSpec, int padAfter);

}  // namespace kbr
