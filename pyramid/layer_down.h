// The down-sampling layer's own pieces: its state record, the layout of the
// state block and the sizes it reports, shared by the state's exports, the
// layer and their tests.
//
// A regular state (kernel smaller than both sides of its ROI) holds the
// taps, the intermediate buffer, the chain of level sizes and a kernel
// record for the smoothing kernels; a small state holds the taps and a
// buffer for the small-image path (the intermediate image, then a bordered
// copy of the source behind its h rows). Levels of a regular state that
// take the small path use the buffer when they fit there, otherwise the
// tail area behind the record's last region.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kbrcv/types.h"
#include "pyramid/down/record.h"

namespace kbr {

// The fixed fields at the block's first byte (the block may start at any
// address: the record is read and written whole with memcpy, which copies
// fields only, as they fill its 72 bytes without padding).
struct LayerDownStateRecord {
    void* taps;                // k normalised taps: int16 Q13 (8u), Q12 (16u), float (32f)
    uint8_t* buffer;           // the intermediate image and the small path's copy
    PyramidDownKernelRecord* kernelRecord;
    ImageSize* levelTable;     // levelCount + 1 sizes, the ROI first; null for a small state
    int32_t levelCount;
    int32_t kernelSize;
    int32_t pixelType;
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t mode;              // always 2
    float rate;
    int32_t ready;             // 1 once Init has finished
    int32_t channels;          // 1 or 3: the layer refuses a state of another form
    int32_t reserved;
};
static_assert(offsetof(LayerDownStateRecord, levelCount) == 32 && offsetof(LayerDownStateRecord, rate) == 56 &&
              offsetof(LayerDownStateRecord, ready) == 60 && offsetof(LayerDownStateRecord, channels) == 64 &&
              sizeof(LayerDownStateRecord) == 72);

// What decides a layout: the form, the ROI, the kernel size and the step
// count of the ROI's chain.
struct DownShape {
    int32_t pixelType;
    int32_t channels;
    int64_t width, height;
    int64_t kernelSize;
    int64_t levels;  // down steps to 1x1 (regular states)
};

// The kernel is smaller than both sides: the regular smoothing path.
inline bool isRegularDown(int64_t width, int64_t height, int64_t kernelSize) {
    return kernelSize < width && kernelSize < height;
}

// Byte offsets of every region from the block start, for a block whose
// address is `misalignment` past a 32-byte boundary.
struct DownLayout {
    int64_t taps, buffer, bufferEnd;  // bufferEnd: the end of the buffer's room
    int64_t sliceTable, levelTable, record;
    int64_t arrays, ringRows, ringRowBytes, leftRows, rightRows, edgeRowBytes;
    int64_t tapVectors, floatTapVectors;  // floatTapVectors -1 for 32f
    int64_t tail;                         // where the tail area starts
    int64_t end;                          // bytes used without the tail area
};
DownLayout downLayout(const DownShape& shape, int64_t misalignment);

// Row length in elements of the intermediate image for a source width.
int64_t downRowLength(int32_t pixelType, int32_t channels, int64_t width, bool regular);

// Bytes the small path needs from its area's start for a w x h source:
// the intermediate image, then the bordered copy.
int64_t downSmallNeed(int32_t pixelType, int32_t channels, int64_t width, int64_t height, int64_t kernelSize);

// The state size to report: the larger of the documented formula and what
// the layout really uses at any block address; -1 above 2^31 - 1.
int64_t layerDownStateSize(const DownShape& shape, float rate);

// The small path's area of a source: the buffer when the need fits its room,
// else the tail area.
inline int64_t downSmallArea(const DownLayout& layout, int64_t need, bool regularState) {
    if (!regularState || layout.buffer + need <= layout.bufferEnd) return layout.buffer;
    return layout.tail;
}

}  // namespace kbr
