// Running extremes of a row for the 8-connected reconstruction passes: the
// three-wide kernels (rows of 4 or more) and the block kernels (any window;
// the passes use them for rows of 1 to 3). Maxima serve dilation, minima
// erosion.
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

#include "morphology/reconstruct/reconstruct.h"
#include "morphology/reconstruct/reconstruct_engine.h"

namespace kbr {
namespace {

// The extreme of 16 bytes or 8 unsigned 16-bit lanes (SSE2 has no unsigned
// 16-bit maximum: a saturating difference gives it).
template <class T, ReconOrder O>
__m128i vectorExtreme(__m128i a, __m128i b) {
    constexpr bool kMaximum = O == ReconOrder::Dilate;
    if constexpr (std::is_same_v<T, uint8_t>) return kMaximum ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b);
    const __m128i excess = _mm_subs_epu16(a, b);
    return kMaximum ? _mm_add_epi16(excess, b) : _mm_sub_epi16(a, excess);
}

template <class T, ReconOrder O>
void runningWide(const T* src, T* dst, int n, int window, int anchor) {
    withReconRule<T, O>([&](auto rule) {
        using Op = typename decltype(rule)::Extend;
        if constexpr (std::is_integral_v<T>) rowRunningWide<Op>(src, dst, n, window, anchor, vectorExtreme<T, O>);
        else rowRunningWide<Op>(src, dst, n, window, anchor, 0);
    });
}

template <class T, ReconOrder O>
void runningBlocks(const T* src, T* dst, int n, int window, int anchor) {
    withReconRule<T, O>(
        [&](auto rule) { rowRunningBlocks<typename decltype(rule)::Extend>(src, dst, n, window, anchor); });
}

constexpr ReconOrder kMax = ReconOrder::Dilate;
constexpr ReconOrder kMin = ReconOrder::Erode;

}  // namespace

// Each macro line takes the full name of the kernel it defines.
#define KBR_ROW_EXTREME(NAME, T, KERNEL, ORDER) \
    void NAME(const T* src, T* dst, int n, int w, int a) { KERNEL<T, ORDER>(src, dst, n, w, a); }

KBR_ROW_EXTREME(rowRunningMax_8u, uint8_t, runningWide, kMax)
KBR_ROW_EXTREME(rowRunningMax_16u, uint16_t, runningWide, kMax)
KBR_ROW_EXTREME(rowRunningMax_32f, float, runningWide, kMax)
KBR_ROW_EXTREME(rowRunningMax_64f, double, runningWide, kMax)

KBR_ROW_EXTREME(rowRunningMaxShort_8u, uint8_t, runningBlocks, kMax)
KBR_ROW_EXTREME(rowRunningMaxShort_16u, uint16_t, runningBlocks, kMax)
KBR_ROW_EXTREME(rowRunningMaxShort_32f, float, runningBlocks, kMax)
KBR_ROW_EXTREME(rowRunningMaxShort_64f, double, runningBlocks, kMax)

// The interior stops where the maximum kernel's does: 2 x floor((n - 3) / 2)
// outputs (8u n - 4); only float windows with NaN or zeros of both signs can
// tell.
KBR_ROW_EXTREME(rowMin3_8u, uint8_t, runningWide, kMin)
KBR_ROW_EXTREME(rowMin3_16u, uint16_t, runningWide, kMin)
KBR_ROW_EXTREME(rowMin3_32f, float, runningWide, kMin)
KBR_ROW_EXTREME(rowMin3_64f, double, runningWide, kMin)

KBR_ROW_EXTREME(rowMinWindow_8u, uint8_t, runningBlocks, kMin)
KBR_ROW_EXTREME(rowMinWindow_16u, uint16_t, runningBlocks, kMin)
KBR_ROW_EXTREME(rowMinWindow_32f, float, runningBlocks, kMin)
KBR_ROW_EXTREME(rowMinWindow_64f, double, runningBlocks, kMin)

#undef KBR_ROW_EXTREME

}  // namespace kbr
