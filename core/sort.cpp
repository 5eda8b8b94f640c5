// In-place ascending sort of doubles: an iterative quicksort with a
// median-of-three pivot, an explicit stack of pending partitions (the larger
// part is deferred, which bounds the stack by the logarithm of the length)
// and a selection sort for partitions of at most nine elements.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/vector.h"

namespace kbr {
namespace {

// Elements are compared through a 64-bit key that orders every number as the
// floating-point comparison does (-0.0 and +0.0 equal) and places NaNs beyond
// the infinities on the side of their sign. Plain double comparisons are all
// false with a NaN, which lets the two parts of a split overlap so that the
// same partition comes back forever; with a total order every split shrinks.
inline uint64_t key(double x) {
    const uint64_t b = std::bit_cast<uint64_t>(x);
    constexpr uint64_t kSign = uint64_t(1) << 63;
    if ((b & ~kSign) == 0) return kSign;  // both zeros
    return (b & kSign) ? ~b : (b | kSign);
}

inline bool greater(double a, double b) { return key(a) > key(b); }

void selectionSort(double* a, std::ptrdiff_t f, std::ptrdiff_t l) {
    for (std::ptrdiff_t last = l; last > f; --last) {
        // The first of several equal maxima is taken.
        std::ptrdiff_t best = f;
        for (std::ptrdiff_t k = f + 1; k <= last; ++k)
            if (greater(a[k], a[best])) best = k;
        std::swap(a[best], a[last]);
    }
}

struct Range {
    std::ptrdiff_t first, last;
    std::ptrdiff_t size() const { return last - first + 1; }
};

// Splits [f, l] around the median of a[f], a[f + n/2], a[l]. Elements equal
// to the pivot collect on the left; the run of them at the seam is trimmed
// off both parts, so an array of equal values finishes after one split.
std::pair<Range, Range> split(double* a, std::ptrdiff_t f, std::ptrdiff_t l) {
    const std::ptrdiff_t m = f + (l - f + 1) / 2;
    if (greater(a[f], a[l])) std::swap(a[f], a[l]);
    if (greater(a[m], a[l])) std::swap(a[m], a[l]);
    if (greater(a[f], a[m])) std::swap(a[f], a[m]);
    const uint64_t p = key(a[m]);

    std::ptrdiff_t i = f + 1, j = l;
    for (;;) {
        if (j <= i) break;
        while (i < j && key(a[i]) <= p) ++i;
        if (j <= i) break;
        while (j > i && key(a[j]) > p) --j;
        if (i >= j) break;
        std::swap(a[i], a[j]);
        ++i;
        --j;
    }
    std::ptrdiff_t q = i;
    while (q > f && key(a[q]) >= p) --q;
    std::ptrdiff_t r = j;
    while (r < l && key(a[r]) <= p) ++r;
    return {Range{f, q}, Range{r, l}};
}

}  // namespace

StatusCode sortAscending_64f_I(double* pSrcDst, int32_t len) {
    if (!pSrcDst) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    if (len == 1) return StatusOk;

    // Slot 0 stays unused; deferring the larger part keeps at most 28 pairs
    // pending for any 32-bit length.
    Range stack[64];
    int top = 0;
    Range cur{0, len - 1};
    for (;;) {
        if (cur.size() >= 10) {
            const auto [left, right] = split(pSrcDst, cur.first, cur.last);
            if (left.size() >= right.size()) {
                if (right.size() == 1) {
                    cur = left;
                } else {
                    stack[++top] = left;
                    cur = right;
                }
            } else {
                if (left.size() == 1) {
                    cur = right;
                } else {
                    stack[++top] = right;
                    cur = left;
                }
            }
            continue;
        }
        selectionSort(pSrcDst, cur.first, cur.last);
        if (top == 0) return StatusOk;
        cur = stack[top--];
    }
}

}  // namespace kbr
