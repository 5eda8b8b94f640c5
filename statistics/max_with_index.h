// The maximum of a float array and the index of its first occurrence; used
// by the 32f one-channel maximum-position search (minmax_search.cpp) and by
// the tests.
#pragma once

#include "kbrcv/types.h"

namespace kbr {

// The maximum of length floats and the index of its first occurrence:
// StatusNullPointer for a null src or pMax, StatusBadSize for a length
// below 1; a null pIndex gives max_32f's result. Up to 33 elements a scan
// on four lanes; from 34 a scan of 2048-element blocks, the index of a
// block's maximum found by its bit pattern (so a block whose maximum is a
// zero reports the first zero of that maximum's sign).
StatusCode maxWithIndex_32f(const float* src, int length, float* pMax, int* pIndex);

}  // namespace kbr
