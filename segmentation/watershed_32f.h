// The watershed of float images into 16-bit labels: its work area, the row
// passes of its raster relaxation and the boundary marking that follows.
// Nothing here checks its arguments; the export has done so.
//
// Every pixel carries a label (in the caller's marker image), a key (its
// flooding level, a float), a distance along the plateau of that level (an
// int32 that wraps) and the direction of the neighbour it took them from.
// The passes let each non-marker pixel weigh what its neighbours offer until
// no row changes.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"
#include "segmentation/watershed.h"

namespace kbr {

// Key of a pixel no marker has reached: the largest finite float.
constexpr uint32_t kUnreachedKeyBits32f = 0x7F7FFFFFu;

// Bytes of the work area of a w x h ROI: the maps with rows of W4 (w rounded
// up to 4) elements, the row flags and 64 bytes of alignment. In 64 bits;
// INT64_MAX where the maps alone exceed 2^31 elements (the product of two
// sizes near 2^31 times 9 would not fit).
inline int64_t watershedBufferSize32f(int64_t width, int64_t height) {
    const int64_t w4 = (width + 3) & ~int64_t(3);
    if (height * w4 > INT32_MAX) return INT64_MAX;
    return height + 9 * height * w4 + 66;
}

// The maps laid out in the caller's buffer from its first 64-byte boundary.
// rowFlags[y + 1] belongs to row y; rowFlags[0] and rowFlags[h + 1] take the
// neighbours' marks and are never cleared by a pass.
struct WatershedWorkArea32f {
    float* keyMap;
    int32_t* distMap;
    uint8_t* dirMap;
    uint8_t* rowFlags;
    int64_t W4;
};

// Element offsets of each WatershedDirection's neighbour: in the work maps
// (row stride W4) and in the marker image (row stride M).
struct WatershedNeighbourOffsets {
    int64_t workOffset[10];
    int64_t markerOffset[10];
};

// The passes over one row y. A top-row pass sees row 0 alone; a downward pass
// row y with row y - 1, an upward pass row y with row y + 1 (the adjacent
// row's labels, keys and distances). Each stores the row's change c as
// rowFlag[0] = c, rowFlag[-1] |= c (not for the top row), rowFlag[1] |= c.
// The eight-neighbour passes take the straight and the diagonal step weight.
// All return 0.
using WatershedTopRowPass32f = int (*)(const float* srcRow, uint16_t* markerRow, uint8_t* dirRow, float* keyRow,
                                       int32_t* distRow, int width, const WatershedNeighbourOffsets* offsets,
                                       uint8_t* rowFlag);
using WatershedTopRowPass8_32f = int (*)(const float* srcRow, uint16_t* markerRow, uint8_t* dirRow, float* keyRow,
                                         int32_t* distRow, int width, int straightWeight,
                                         const WatershedNeighbourOffsets* offsets, uint8_t* rowFlag);
using WatershedRowPass32f = int (*)(const float* srcRow, uint16_t* markerRow, uint8_t* dirRow, float* keyRow,
                                    int32_t* distRow, const uint16_t* adjMarkerRow, const float* adjKeyRow,
                                    const int32_t* adjDistRow, int width, const WatershedNeighbourOffsets* offsets,
                                    uint8_t* rowFlag);
using WatershedRowPass8_32f = int (*)(const float* srcRow, uint16_t* markerRow, uint8_t* dirRow, float* keyRow,
                                      int32_t* distRow, const uint16_t* adjMarkerRow, const float* adjKeyRow,
                                      const int32_t* adjDistRow, int width, int straightWeight, int diagonalWeight,
                                      const WatershedNeighbourOffsets* offsets, uint8_t* rowFlag);

// Four neighbours, weight 0 (NormL1, and every norm on one-pixel-wide ROIs).
int watershedFirstTopRow4_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, int,
                                    const WatershedNeighbourOffsets*, uint8_t*);
int watershedTopRow4_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, int,
                               const WatershedNeighbourOffsets*, uint8_t*);
int watershedFirstDown4_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*, const float*,
                                  const int32_t*, int, const WatershedNeighbourOffsets*, uint8_t*);
int watershedFirstUp4_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*, const float*,
                                const int32_t*, int, const WatershedNeighbourOffsets*, uint8_t*);
int watershedRelaxDown4_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*, const float*,
                                  const int32_t*, int, const WatershedNeighbourOffsets*, uint8_t*);
int watershedRelaxUp4_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*, const float*,
                                const int32_t*, int, const WatershedNeighbourOffsets*, uint8_t*);

// Eight neighbours with weights passed in (NormInf 0 and 0, NormL2 10 and 14).
int watershedFirstTopRow8_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, int, int,
                                    const WatershedNeighbourOffsets*, uint8_t*);
int watershedTopRow8_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, int, int,
                               const WatershedNeighbourOffsets*, uint8_t*);
int watershedFirstDown8_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*, const float*,
                                  const int32_t*, int, int, int, const WatershedNeighbourOffsets*, uint8_t*);
int watershedFirstUp8_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*, const float*,
                                const int32_t*, int, int, int, const WatershedNeighbourOffsets*, uint8_t*);
int watershedRelaxDown8_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*, const float*,
                                  const int32_t*, int, int, int, const WatershedNeighbourOffsets*, uint8_t*);
int watershedRelaxUp8_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*, const float*,
                                const int32_t*, int, int, int, const WatershedNeighbourOffsets*, uint8_t*);

// Four neighbours, weight 255, two offers of one key combined (NormEikonal).
int watershedFirstTopRowEikonal_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, int,
                                          const WatershedNeighbourOffsets*, uint8_t*);
int watershedTopRowEikonal_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, int,
                                     const WatershedNeighbourOffsets*, uint8_t*);
int watershedFirstDownEikonal_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*,
                                        const float*, const int32_t*, int, const WatershedNeighbourOffsets*, uint8_t*);
int watershedFirstUpEikonal_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*,
                                      const float*, const int32_t*, int, const WatershedNeighbourOffsets*, uint8_t*);
int watershedRelaxDownEikonal_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*,
                                        const float*, const int32_t*, int, const WatershedNeighbourOffsets*, uint8_t*);
int watershedRelaxUpEikonal_32f16u_C1(const float*, uint16_t*, uint8_t*, float*, int32_t*, const uint16_t*,
                                      const float*, const int32_t*, int, const WatershedNeighbourOffsets*, uint8_t*);

// Lays the maps out in pBuffer, initialises them from the markers (keys and
// directions; distances and row flags 0) and relaxes until no row changes.
// Returns the number of rounds of the relaxation loop it ran.
int64_t floodByDistance_32f16u_C1IR(const float* pSrc, int srcStep, uint16_t* pMarker, int markerStep, ImageSize roi,
                                    NormCode norm, const WatershedWorkArea32f& work);
WatershedWorkArea32f carveWatershedWorkArea32f(uint8_t* pBuffer, int width, int height);

// Where two neighbouring labels differ, one of them becomes 0xFFFF: the one
// with the greater key, on bit-identical keys the greater distance, on a full
// tie the later one in raster order. mode 1 (or a one-pixel-wide ROI): four
// neighbours; any other value: also the diagonals. Strides in elements.
void watershedMarkBoundaries_32f16u_C1IR(uint16_t* pMarker, int64_t markerStride, const float* pKey, int64_t keyStep,
                                         const int32_t* pDist, int64_t distStep, ImageSize roi, int mode);

}  // namespace kbr
