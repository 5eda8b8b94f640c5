// The pyramid area's internal functions: the level-size rule that ties every
// pyramid level to the next, used by the descriptor, both layer states and
// both layers, so that a pyramid built level by level has exactly the sizes
// its descriptor lists.
//
// Sizes are 64-bit here: the rule's products (n times a rate up to 10) and
// n + 1 leave 32 bits near the top of the ImageSize range.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// The accepted rates: 1 < rate <= 10. A NaN rate is refused too: under NaN
// every down size is one smaller than its source, so a level chain would take
// one level per pixel.
inline bool isPyramidRate(float rate) { return rate > 1.0f && rate <= 10.0f; }

// The sizes that the next larger level may have along one dimension of n >= 1
// pixels: lower..upper, both at least n (1 for n = 1). The products are
// single-precision, in the caller's rounding mode, truncated toward zero.
struct PyramidUpRange {
    int64_t lower;
    int64_t upper;
};
PyramidUpRange pyramidUpRange(int64_t n, float rate);

// The next smaller level along one dimension: the unique length whose up
// range holds n (1 <= result <= n).
int64_t pyramidDownLength(int64_t n, float rate);

// Both dimensions of the next smaller level.
ImageSize pyramidDownSize(ImageSize size, float rate);

// The number of down steps from `size` to 1x1 (0 for 1x1). At most
// max(width, height) - 1: every step shortens each dimension above 1.
int64_t pyramidDownStepCount(ImageSize size, float rate);

// Writes the chain of level sizes from `size` down to 1x1 into pChain (the
// step count + 1 ImageSize entries, at any byte address) and returns the step
// count. A chain buffer of 8 * max(width, height) bytes always suffices.
int64_t writePyramidLevelChain(ImageSize size, float rate, uint8_t* pChain);

}  // namespace kbr
