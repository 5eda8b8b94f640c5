// The index rule of a reflected border, shared by the families that build
// or read a mirrored frame.
#pragma once

#include <cstdint>

namespace kbr {

// The index in 0..n-1 that index i of a line of n samples stands for when
// the line is mirrored about its end samples without repeating them:
//   i in 0..n-1      -> i
//   i = -1, -2, ...  -> 1, 2, ...
//   i = n, n + 1, .. -> n - 2, n - 3, ...
// and so on back and forth: the rule is periodic with period 2 (n - 1), so i
// may lie any distance outside the line (a frame wider than the image
// bounces between its edges). A line of one sample gives 0 for every i.
// Any int64 i; n from 1 to 2^62.
constexpr int64_t reflectIndex(int64_t i, int64_t n) {
    if (n == 1) return 0;
    const int64_t period = 2 * (n - 1);
    int64_t m = i % period;
    if (m < 0) m += period;
    return m < n ? m : period - m;
}

}  // namespace kbr
