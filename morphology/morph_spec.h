// The records of the morphology family and their sizes.
//
// Every record lives in a caller's block of any alignment and points into
// itself, so fields are read and written through memcpy at fixed byte
// offsets, never through a cast struct pointer.
//
// Bordered spec (MorphologyBorderSpec), 136-byte fixed part:
//   0 grid pointer, 8 W, 12 H, 16 anchor x, 20 anchor y (int32), 24 mask flags
//   (uint32); then the W x H grid of 0/255 cells (the mask padded to odd
//   sizes), then 4·H·(W + 1) reserved bytes.
// Binary bordered spec (1u), 144-byte fixed part:
//   0 cells, 8 erosion cells, 16 dilation cells (pointers), 24 W, 28 H,
//   32 anchor x, 36 anchor y, 40 right extent, 44 bottom extent, 48 band
//   step, 52 mode (int32); then the W x H mask as given.
// DilateErodeSpecL: 0 mask-part pointer, 8 binary-part pointer, the mask part
//   from 16 (160-byte header: 0 grid, 8 W, 16 H (int64), 24 anchor x, 28 anchor
//   y, 32 flags; grid; reserved rows), then the binary part (160-byte header:
//   0, 8, 16 cell pointers, 24 W, 32 H (int64), 40 anchor x, 44 anchor y, 48
//   right, 52 bottom (int32), 56 band step (int64), 64 mode (int32), 72 the
//   ROI width given to Init (int64); then the mask as given).
#pragma once

#include <cstddef>
#include <cstdint>
#include "core/element.h"
#include "kbrcv/morphology.h"
#include "morphology/morphology.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Field access
// ---------------------------------------------------------------------------

template <class T>
inline T readField(const void* record, std::size_t offset) {
    return loadElement(reinterpret_cast<const T*>(static_cast<const uint8_t*>(record) + offset));
}

template <class T>
inline void writeField(void* record, std::size_t offset, T v) {
    storeElement(reinterpret_cast<T*>(static_cast<uint8_t*>(record) + offset), v);
}

constexpr uint32_t MorphMaskAllOnes = 2;
constexpr uint32_t MorphMaskEmpty = 4;
constexpr int32_t BinaryMaskGeneral = 0;
constexpr int32_t BinaryMaskEmpty = 3;

// Sizes are worked out in 128 bits: no product of two 64-bit sizes wraps.
using WideSize = __int128;
constexpr int64_t kLimit31 = INT32_MAX;  // 2^31 - 1

inline WideSize align16(WideSize n) { return (n + 15) / 16 * 16; }
inline WideSize align32(WideSize n) { return (n + 31) / 32 * 32; }

// Bytes of one element of a pixel type; 1u and 8u are 1.
inline int64_t elementBytes(PixelTypeCode type) {
    return type == PixelType16u || type == PixelType16s ? 2 : (type == PixelType32f ? 4 : 1);
}

// A mask as the engines read it: the odd W x H grid (null for a mask of all
// ones, which takes the separable path) and its flags.
struct MaskGrid {
    const uint8_t* grid;
    int64_t width;
    int64_t height;
    uint32_t flags;
};

// A binary mask as the 1u operations read it.
struct BinaryMask {
    const uint8_t* cells;  // the mask as given, row-major
    int64_t width;
    int64_t height;
    int64_t anchorX;
    int64_t anchorY;
    bool empty;  // no cell selected: the operations copy
};

// ---------------------------------------------------------------------------
// Bordered spec
// ---------------------------------------------------------------------------

constexpr std::size_t kBorderSpecFixed = 136;
constexpr std::size_t kBinarySpecFixed = 144;

// Bordered spec size and work-buffer size, exact (see morphologyBorderSizes).
struct BorderSizes {
    WideSize spec;
    WideSize buffer;
};
BorderSizes morphologyBorderSizesWide(int64_t roiWidth, int64_t roiHeight, int64_t maskWidth, int64_t maskHeight,
                                      PixelTypeCode type, int64_t channels);

// The ring part of the engines' work buffer.
int64_t morphRingSize_L(ImageSizeL roiSize, ImageSizeL gridSize, PixelTypeCode type, int64_t channels);

// Sets MorphMaskAllOnes and MorphMaskEmpty from a grid of cells.
uint32_t computeMorphMaskFlags_L(const uint8_t* grid, ImageSizeL gridSize);

MaskGrid borderSpecMask(const MorphologyBorderSpec* pSpec);

// Whether a record lies where its Init laid it out: its pointers point into
// it at the offsets Init gave them. A record copied elsewhere still points
// into the block it came from (which may be gone), and neither a block no
// Init has seen nor a spec of the other layout (binary for 8u to 32f and
// the reverse) points into itself; the exports refuse them with
// StatusBadSpec before reading anything through a pointer.
bool borderSpecInPlace(const MorphologyBorderSpec* pSpec);
// Whether the pointer stored at `field` of a record lies `offset` bytes past
// base, compared as integers (a pointer into another block, or an offset
// beyond the address space, is no valid operand of pointer arithmetic).
bool pointsAt(const void* record, std::size_t field, const void* base, WideSize offset);
bool binarySpecInPlace(const MorphologyBorderSpec* pSpec);

// The binary bordered spec: layout, size and what the operations read.
WideSize binarySpecSize(int64_t maskWidth, int64_t maskHeight);
void morphologyBorderSpecInit_1u(int64_t roiWidth, const uint8_t* pMask, ImageSize maskSize, Point anchor,
                                 MorphologyBorderSpec* pSpec, uint8_t* pScratch);
BinaryMask binaryBorderSpecMask(const MorphologyBorderSpec* pSpec);

// The work size of one binary dilation or erosion (mask as given).
WideSize binaryWorkSize(int64_t roiWidth, int64_t maskWidth, int64_t maskHeight);

// Row step of the bands of a binary operation over roiWidth pixels.
int64_t binaryBandStep(int64_t roiWidth, int64_t maskWidth);

// ---------------------------------------------------------------------------
// Spec with 64-bit sizes
// ---------------------------------------------------------------------------

constexpr std::size_t kSpecLHead = 16;
constexpr std::size_t kMaskPartHead = 160;
constexpr std::size_t kBinaryPartHead = 160;

// The mask part's size and the engine's work size (dilateErodeSizes_L).
WideSize maskPartSize(int64_t maskWidth, int64_t maskHeight);
WideSize engineBufferSize(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode type, int64_t channels);

// The sizes that the Dilate/Erode companions report, exact.
WideSize dilateErodeSpecSize(ImageSizeL roiSize, ImageSizeL maskSize);
WideSize dilateErodeBufferSize(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode type, int64_t channels);

// Lays out the whole spec (both parts) for a mask that passed the checks.
void dilateErodeSpecInit_L(int64_t roiWidth, const uint8_t* pMask, ImageSizeL maskSize, DilateErodeSpecL* pSpec);

// The mask part alone (what the 8u to 32f operations read), or with the
// binary part (what the 1u operations read).
bool specLInPlace(const DilateErodeSpecL* pSpec, bool withBinaryPart);

MaskGrid specLMask(const DilateErodeSpecL* pSpec);
BinaryMask specLBinaryMask(const DilateErodeSpecL* pSpec);
int64_t specLInitWidth(const DilateErodeSpecL* pSpec);
// Anchor and grid size of the mask part, as the compositions read them.
struct GridReach {
    int64_t width, height, anchorX, anchorY;
};
GridReach specLGridReach(const DilateErodeSpecL* pSpec);

}  // namespace kbr
