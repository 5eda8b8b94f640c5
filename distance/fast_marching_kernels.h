// Sweeps of the fast-marching distance map, shared by the export and its
// tests. They check nothing: the caller passes images of width pixels whose
// rows first..end (end not visited) and their two neighbours exist, a flag
// image of flagStep bytes per row and row flags addressed from row 0, with
// one guard row (flags and row flags) on either side of the image.
//
// A sweep runs downward when firstRow <= endRow, upward otherwise, and
// returns nonzero when it changed a pixel. Direction bits of the flag image
// say in which pass a pixel must be looked at again:
//   1 downward left-to-right, 2 downward right-to-left,
//   4 upward left-to-right,   8 upward right-to-left.
#pragma once

#include <cstdint>

namespace kbr {

// Flagged sweeps: only rows whose row flag is set, and in them only pixels
// with their pass's bit or reached by the carry from the pixel visited before.
int32_t fastMarchingSweep_8u32f_C1R(const uint8_t* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
                                    uint8_t* pFlags, int64_t flagStep, int64_t width, uint8_t* pRows,
                                    int64_t firstRow, int64_t endRow);
int32_t fastMarchingSweepSigned_8u32f_C1R(const uint8_t* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
                                          uint8_t* pFlags, int64_t flagStep, int64_t width, uint8_t* pRows,
                                          int64_t firstRow, int64_t endRow, float limit);

// The first upward sweep after the two row passes: every pixel of each flagged
// row is examined; changes mark the pixels the next downward sweep must see.
// The signed form counts an edge pixel of the zero region as changed.
int32_t fastMarchingUpSweep_8u32f_C1R(const uint8_t* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
                                      uint8_t* pFlags, int64_t flagStep, int64_t width, uint8_t* pRows,
                                      int64_t firstRow, int64_t endRow);
int32_t fastMarchingUpSweepSigned_8u32f_C1R(const uint8_t* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
                                            uint8_t* pFlags, int64_t flagStep, int64_t width, uint8_t* pRows,
                                            int64_t firstRow, int64_t endRow, float limit);

}  // namespace kbr
