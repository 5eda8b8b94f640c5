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

void rowRunningMax_8u(const uint8_t* src, uint8_t* dst, int n, int w, int a) {
    runningWide<uint8_t, kMax>(src, dst, n, w, a);
}
void rowRunningMax_16u(const uint16_t* src, uint16_t* dst, int n, int w, int a) {
    runningWide<uint16_t, kMax>(src, dst, n, w, a);
}
void rowRunningMax_32f(const float* src, float* dst, int n, int w, int a) {
    runningWide<float, kMax>(src, dst, n, w, a);
}
void rowRunningMax_64f(const double* src, double* dst, int n, int w, int a) {
    runningWide<double, kMax>(src, dst, n, w, a);
}

void rowRunningMaxShort_8u(const uint8_t* src, uint8_t* dst, int n, int w, int a) {
    runningBlocks<uint8_t, kMax>(src, dst, n, w, a);
}
void rowRunningMaxShort_16u(const uint16_t* src, uint16_t* dst, int n, int w, int a) {
    runningBlocks<uint16_t, kMax>(src, dst, n, w, a);
}
void rowRunningMaxShort_32f(const float* src, float* dst, int n, int w, int a) {
    runningBlocks<float, kMax>(src, dst, n, w, a);
}
void rowRunningMaxShort_64f(const double* src, double* dst, int n, int w, int a) {
    runningBlocks<double, kMax>(src, dst, n, w, a);
}

// The interior stops where the maximum kernel's does: 2 x floor((n - 3) / 2)
// outputs (8u n - 4); only float windows with NaN or zeros of both signs can
// tell.
void rowMin3_8u(const uint8_t* src, uint8_t* dst, int n, int w, int a) {
    runningWide<uint8_t, kMin>(src, dst, n, w, a);
}
void rowMin3_16u(const uint16_t* src, uint16_t* dst, int n, int w, int a) {
    runningWide<uint16_t, kMin>(src, dst, n, w, a);
}
void rowMin3_32f(const float* src, float* dst, int n, int w, int a) { runningWide<float, kMin>(src, dst, n, w, a); }
void rowMin3_64f(const double* src, double* dst, int n, int w, int a) { runningWide<double, kMin>(src, dst, n, w, a); }

void rowMinWindow_8u(const uint8_t* src, uint8_t* dst, int n, int w, int a) {
    runningBlocks<uint8_t, kMin>(src, dst, n, w, a);
}
void rowMinWindow_16u(const uint16_t* src, uint16_t* dst, int n, int w, int a) {
    runningBlocks<uint16_t, kMin>(src, dst, n, w, a);
}
void rowMinWindow_32f(const float* src, float* dst, int n, int w, int a) {
    runningBlocks<float, kMin>(src, dst, n, w, a);
}
void rowMinWindow_64f(const double* src, double* dst, int n, int w, int a) {
    runningBlocks<double, kMin>(src, dst, n, w, a);
}

}  // namespace kbr
