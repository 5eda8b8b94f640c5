// The AVX2 twins of the FAST kernels (fast_kernels.cpp, fast.cpp): the same
// bytes, thirty-two pixels a step. Chosen by the callers where useAvx2().
#pragma once

#include <cstdint>

#include "feature/fast_kernels.h"

namespace kbr::avx2 {

// fastDetectRun for runs of at least sixteen pixels (xb - xa >= 16).
int64_t fastDetectRun(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls,
                      uint8_t* pScore);

// The 3x3 suppression of fast.cpp over the first n pixels of a row, n a
// multiple of 32: cls, and the scores up, mid and down readable one entry
// before and after. Returns the number of survivors.
int64_t fastSuppressRow(const uint8_t* cls, const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int64_t n,
                        uint8_t* outCorner, uint8_t* outScore);

}  // namespace kbr::avx2
