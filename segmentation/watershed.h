// The watershed engines behind the exported 8-bit watersheds (8-bit and
// 16-bit labels): the priority flood through 257 FIFO lists, the boundary
// marking that compares flood keys, and the distance flood by raster
// relaxation passes with its work area. Nothing here checks its arguments;
// the exports have done so.
//
// Labels: 0 is unlabelled; the largest value of the label type (255 or
// 65535) is the boundary value B, never a region's label.
#pragma once

#include <array>
#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Work-buffer size of the 8-bit watersheds
// ---------------------------------------------------------------------------

// Bytes the caller provides for a width x height ROI with labels of
// labelBytes (1 or 2): the larger of the priority flood's node pool and
// framed map plus 48, and the distance flood's arrays with 32-byte rows
// (rows of labelBytes x width rounded up, an over-estimate kept for 16-bit
// labels) plus alignment slack. In 64 bits, INT64_MAX past 2^31 pixels: the
// callers refuse a size above INT32_MAX, which also keeps every node index
// and map offset in 32 bits.
int64_t watershedBufferSize(int64_t width, int64_t height, int labelBytes);

// ---------------------------------------------------------------------------
// Priority flood
// ---------------------------------------------------------------------------

// A queue node: 16 bytes of the caller's buffer, the pool at its first byte
// (no alignment, so nodes are read and written through memcpy). The source
// offset is 64-bit: row x srcStep overflows 32 bits for tall ROIs with long
// steps.
struct FloodQueueNode {
    uint32_t next;      // next node of the same list, kNoFloodNode at the end
    int32_t mapOffset;  // element of the framed map, counted from its first interior pixel
    int64_t srcOffset;  // byte offset of the pixel in the source
};
static_assert(sizeof(FloodQueueNode) == 16, "a queue node takes 16 bytes of the buffer");

constexpr uint32_t kNoFloodNode = 0xFFFFFFFFu;

// Grows the labels of pMarker over pSrc level by level: NormL1 floods
// 4-connected, any other norm 8-connected; flags bits 0x40 and 0x80 draw
// boundaries. pBuffer holds 16 x w x h bytes of nodes, then the framed map of
// (w + 2) x (h + 2) labels. Always StatusOk.
StatusCode priorityFlood_8u_C1IR(const uint8_t* pSrc, int srcStep, uint8_t* pMarker, int markerStep, ImageSize roi,
                                 NormCode norm, int flags, uint8_t* pBuffer);
StatusCode priorityFlood_8u16u_C1IR(const uint8_t* pSrc, int srcStep, uint16_t* pMarker, int markerStep,
                                    ImageSize roi, NormCode norm, int flags, uint8_t* pBuffer);

// ---------------------------------------------------------------------------
// Boundary marking
// ---------------------------------------------------------------------------

// Where two neighbouring labels differ, writes boundaryValue into the one
// with the greater key (the later one in raster order on equal keys).
// fourNeighbour 1 compares left-right and up-down pairs; any other value
// adds the diagonal pairs, except on one-pixel-wide ROIs. The key step is
// used rounded down to 4 bytes, the 16-bit label step to 2. Reads and writes
// nothing outside the ROI. Always StatusOk.
StatusCode markLabelBoundaries_8u_C1IR(uint8_t* pLabel, int labelStep, const int32_t* pKey, int keyStep,
                                       ImageSize roi, uint8_t boundaryValue, int fourNeighbour);
StatusCode markLabelBoundaries_16u_C1IR(uint16_t* pLabel, int labelStep, const int32_t* pKey, int keyStep,
                                        ImageSize roi, uint16_t boundaryValue, int fourNeighbour);

// The two procedures over a whole ROI; strides in elements.
void markLabelBoundaryRows4_8u_C1IR(uint8_t* pLabel, int64_t labelStride, const int32_t* pKey, int64_t keyStride,
                                    ImageSize roi, uint8_t boundaryValue);
void markLabelBoundaryRows8_8u_C1IR(uint8_t* pLabel, int64_t labelStride, const int32_t* pKey, int64_t keyStride,
                                    ImageSize roi, uint8_t boundaryValue);
void markLabelBoundaryRows4_16u_C1IR(uint16_t* pLabel, int64_t labelStride, const int32_t* pKey, int64_t keyStride,
                                     ImageSize roi, uint16_t boundaryValue);
void markLabelBoundaryRows8_16u_C1IR(uint16_t* pLabel, int64_t labelStride, const int32_t* pKey, int64_t keyStride,
                                     ImageSize roi, uint16_t boundaryValue);

// ---------------------------------------------------------------------------
// Distance flood
// ---------------------------------------------------------------------------

// The neighbour a pixel took its label from, as a code of its parent array.
enum WatershedDirection : uint8_t {
    WatershedDirSeed = 0,  // a marker pixel: never changes
    WatershedDirRight = 1,
    WatershedDirUpRight = 2,
    WatershedDirUp = 3,
    WatershedDirUpLeft = 4,
    WatershedDirLeft = 5,
    WatershedDirDownLeft = 6,
    WatershedDirDown = 7,
    WatershedDirDownRight = 8,
    WatershedDirNone = 9,  // not reached yet: names the pixel itself
};
using ParentDirection = WatershedDirection;

// Flood key: (level << 23) + distance, compared as int32. A seed of level v
// has v << 23; a pixel no seed has reached holds a key of at least
// UnreachedKey8u, which exceeds every level key (255 << 23 = 0x7F800000).
using WatershedKey8u = int32_t;
constexpr WatershedKey8u UnreachedKey8u = 0x7FC00000;
constexpr int kKeyLevelShift = 23;

// What a two-sided eikonal step saves against a one-sided one of 64: entry d
// is 64 - (d + sqrt(2 x 64^2 - d^2)) / 2 rounded to the nearest integer, d the
// difference of the two offers (none is a tie).
using EikonalCorrectionTable = std::array<int32_t, 64>;
inline constexpr EikonalCorrectionTable eikonalStepCorrection = {
    19, 18, 18, 17, 17, 16, 16, 15, 15, 14, 14, 14, 13, 13, 12, 12, 11, 11, 11, 10, 10, 9,
    9,  9,  8,  8,  8,  7,  7,  7,  6,  6,  6,  5,  5,  5,  4,  4,  4,  4,  3,  3,  3,  3,
    2,  2,  2,  2,  2,  1,  1,  1,  1,  1,  1,  1,  0,  0,  0,  0,  0,  0,  0,  0};

// The arrays of the distance flood, rows of W elements (W = width rounded up
// to 32) from the first 32-byte boundary of the caller's buffer: keys (h
// rows), parents (h rows), dirty marks (h + 2 rows, image row y in map row
// y + 1: rows -1 and h are guards that take marks and are never read), row
// flags (h + 2 entries, image row y in entry y + 1).
struct DistanceFloodWork {
    int32_t* keys;
    uint8_t* parents;
    uint8_t* dirty;
    uint8_t* rowFlags;
    int64_t W;
};

// Lays the arrays out in pBuffer and initialises them: parents to
// WatershedDirNone, row flags to 1, dirty marks to 0. Keys are written by
// the flood before they are read.
DistanceFloodWork carveDistanceFloodWork(uint8_t* pBuffer, int width, int height);

// The images and arrays of one call, and the weights of its pass family.
// Strides in elements; the parent offsets are indexed by WatershedDirection.
template <class Label>
struct DistanceFlood {
    const uint8_t* src;
    int64_t srcStride;
    Label* marker;
    int64_t markerStride;
    int width, height;
    DistanceFloodWork work;
    int32_t orthogonal, diagonal;  // a and d: a step costs the weight + 1
    std::array<int64_t, 10> parentOffset;
};

// Grows the labels of pMarker over pSrc by flood keys: every pixel takes the
// label of the seed that reaches it with the smallest key. Leaves the final
// keys in work.keys. A one-pixel-wide ROI floods with the four-neighbour
// passes and weights 0, whatever the norm. Returns the number of relaxation
// pass pairs (down and up) it ran.
int floodByDistance_8u_C1IR(const uint8_t* pSrc, int srcStep, uint8_t* pMarker, int markerStep, ImageSize roi,
                            NormCode norm, const DistanceFloodWork& work);
int floodByDistance_8u16u_C1IR(const uint8_t* pSrc, int srcStep, uint16_t* pMarker, int markerStep, ImageSize roi,
                               NormCode norm, const DistanceFloodWork& work);

// The passes of the three families, for each label width. A first pass
// loads and floods rows first..last (downward when last >= first) from the
// row before; a full pass relaxes every non-seed pixel of its rows, a
// relaxation pass only the pixels marked dirty in rows whose flag is set,
// downward when first < last, upward when first > last, and for one row in
// the given direction (+1 down, -1 up). Both return the number of rows in
// which something changed.
// 16-bit labels.
void watershedFirstPass4_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last);
void watershedFirstPass8_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last);
void watershedFirstPassEikonal_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last);
int watershedFullPass4_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction);
int watershedFullPass8_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction);
int watershedFullPassEikonal_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction);
int watershedRelaxPass4_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction);
int watershedRelaxPass8_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction);
int watershedRelaxPassEikonal_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction);
// 8-bit labels.
void distanceInitPass_4Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last);
void distanceInitPass_8Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last);
void distanceInitPass_Eikonal_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last);
int distanceFirstUpPass_4Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction);
int distanceFirstUpPass_8Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction);
int distanceFirstUpPass_Eikonal_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction);
int distanceRepeatPass_4Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction);
int distanceRepeatPass_8Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction);
int distanceRepeatPass_Eikonal_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction);

}  // namespace kbr
