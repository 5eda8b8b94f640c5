// The work record of the pyramid-down smoothing kernels. The down-sampling
// layer's Init lays it out inside the layer's state (32-byte aligned, its
// row-pointer arrays right behind these fields, every row it points to
// placed by the Init); the kernels read its fields and write only the slots
// and rows the fields point to. This is the record's one declaration: the
// layer, every kernel and their tests include it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kbr {

// Which edges of the region a kernel call builds by mirroring. A cleared bit
// means the kernelSize / 2 rows beyond that edge exist in the caller's image
// and are read. Only the two low bits count; the layer always passes both.
enum SliceBorderFlags : int32_t {
    SliceBorderTop = 1,
    SliceBorderBottom = 2,
};

// The layer's rate class, written by its Init; the layer reads it, no kernel
// does.
enum PyramidDownRateClass : int32_t {
    PyramidDownRateOther = 0,
    PyramidDownRateTwo = 1,
    PyramidDownRateTwoBinomial5 = 11,
};

// k = kernel size, r = k / 2. The four row arrays come from the slice record
// sliceRecords[sliceIndex] of a call (with the layer's records, the record
// itself); the taps, extraRows and the slice table from the record the call
// was given.
struct PyramidDownKernelRecord {
    // k source-row pointers, the window of the output row being made, top row
    // first; the kernels fill every slot on every call.
    const void** srcRows;
    // k work rows each, for the mirrored ends of an entering row (3r pixels):
    // only the any-size kernels use them; the arrays are never reordered.
    void** leftRows;
    void** rightRows;
    // k rows with room for the region's row in 32-bit elements, each 16-byte
    // aligned: the row-filtered rows of the window (int32 for the integer
    // kernels, float for the float ones). The kernels leave them in a rotated
    // order.
    void** ringRows;
    // r + 1 groups of 16 bytes, group j the tap at distance j (group 0 the
    // centre): 8 int16 copies for 8u and 16u, 4 float copies for 32f.
    void* tapVectors;
    // 8u and 16u: r + 1 groups of 4 floats, each the int16 tap of the same
    // group as a float (not rescaled). Null for 32f.
    float* floatTapVectors;
    // Read by no kernel.
    void* spare;
    // The slice records; entry 0 is the record itself.
    PyramidDownKernelRecord** sliceRecords;
    // Additional rows per window step: 0 in every record, and the kernels
    // take it as 0.
    int32_t extraRows;
    PyramidDownRateClass rateClass;
};

static_assert(offsetof(PyramidDownKernelRecord, srcRows) == 0);
static_assert(offsetof(PyramidDownKernelRecord, leftRows) == 8);
static_assert(offsetof(PyramidDownKernelRecord, rightRows) == 16);
static_assert(offsetof(PyramidDownKernelRecord, ringRows) == 24);
static_assert(offsetof(PyramidDownKernelRecord, tapVectors) == 32);
static_assert(offsetof(PyramidDownKernelRecord, floatTapVectors) == 40);
static_assert(offsetof(PyramidDownKernelRecord, spare) == 48);
static_assert(offsetof(PyramidDownKernelRecord, sliceRecords) == 56);
static_assert(offsetof(PyramidDownKernelRecord, extraRows) == 64);
static_assert(offsetof(PyramidDownKernelRecord, rateClass) == 68);
static_assert(sizeof(PyramidDownKernelRecord) == 72);
static_assert(sizeof(PyramidDownRateClass) == 4 && sizeof(SliceBorderFlags) == 4);

}  // namespace kbr
