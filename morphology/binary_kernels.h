// Binary (bit-packed) morphology: bit-row copies, the bordered band builders
// and the word-parallel evaluation of dilation and erosion.
//
// Pixel x of a row lies in byte (bitOffset + x) >> 3 at bit
// (bitOffset + x) & 7, least significant bit first, so a little-endian
// 64-bit load of the bytes holds consecutive pixels in consecutive bits.
// Every function writes only the bits it is given and reads only bytes that
// hold pixels it is asked for.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"
#include "morphology/morph_spec.h"
#include "morphology/morphology.h"

namespace kbr {

// A bit offset that does not name a bit of the first byte; the exports
// refuse it as they refuse a negative one (it would address bytes beyond the
// rows).
inline bool bitOffsetBad(int offset) { return offset < 0 || offset > 7; }

// Copies count pixels from bit position srcBitOffset of pSrc to
// dstBitOffset of pDst (offsets may be negative or above 7: they count from
// the pointer). Every other destination bit keeps its value.
void copyBits_1u(const uint8_t* pSrc, int64_t srcBitOffset, uint8_t* pDst, int64_t dstBitOffset, int64_t count);

// pDst = pA AND NOT pB over count pixels, each at its own bit offset. The
// destination may be either source at the same offset.
void andNotBits_1u(const uint8_t* pA, int64_t aBitOffset, const uint8_t* pB, int64_t bBitOffset, uint8_t* pDst,
                   int64_t dstBitOffset, int64_t count);

// A band of bordered rows: band row r holds bits -leftBits ... of the
// bordered source row (first source row) - topRows + r, bit k of a band row
// at bit k of its first byte. srcSize: the ROI width and the number of
// source rows; bandSize: the band width in bits and its rows. Rows above and
// below the source rows, and the left and right parts, are built by the kind
// (BorderRepeatEdge, BorderFixedValue with the border bit); the FromMemory
// form reads each side whose flag the word names from memory instead.
// StatusBadBorder when a side must be built and the kind cannot build it.
StatusCode buildBorderedBand_1u(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, const ImageSizeL* srcSize,
                                uint8_t* pBand, int64_t bandStep, const ImageSizeL* bandSize, int borderWord,
                                uint8_t borderValue, int64_t topRows, int64_t leftBits);
StatusCode buildBorderedBandFromMemory_1u(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset,
                                          const ImageSizeL* srcSize, uint8_t* pBand, int64_t bandStep,
                                          const ImageSizeL* bandSize, int borderWord, uint8_t borderValue,
                                          int64_t topRows, int64_t leftBits);

// One binary dilation or erosion, after the exports' checks. word: kind
// BorderRepeatEdge or BorderFixedValue with side flags (bits 4-7), or
// BorderReadAll; borderBit the value of a built FixedValue pixel. The work
// buffer holds at least the binary work size of the ROI width and the mask.
struct BinaryCall {
    const uint8_t* src;
    int64_t srcStep;
    int srcBitOffset;
    uint8_t* dst;
    int64_t dstStep;
    int dstBitOffset;
    ImageSizeL roi;
    int word;
    uint8_t borderBit;
    uint8_t* buffer;
    MorphOp op;
    BinaryMask mask;
};
void binaryDilateErode(const BinaryCall& call);

}  // namespace kbr
