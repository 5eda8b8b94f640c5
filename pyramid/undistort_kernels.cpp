// Row kernels of radial undistortion.
//
// Each kernel switches the processor to round toward zero for its run and
// gives the caller's control word back, flags included, on return. The work
// runs in a separate function that is never inlined into the kernel, so no
// floating-point operation can be moved across the switch; every operation
// is an SSE instruction (the single-pixel forms in the tails), so none is
// folded or contracted either.
//
// The row work is undistort_engine.h's, on four lanes here; the 8u rows run
// on the kernel set of the process's tier (rows8u(), the one place that
// reads it), eight lanes on AVX2, with the same bits.
#include <cstdint>
#include <type_traits>

#include "core/platform.h"
#include "core/simd_tier.h"
#include "pyramid/undistort.h"
#include "pyramid/undistort_engine.h"
#include "pyramid/undistort_lanes.h"

namespace kbr {
namespace {

// The kernel's run under round toward zero; the caller's whole word (flags
// too) comes back at the end.
class TowardZero {
public:
    TowardZero() { guard_.load((guard_.entry() & ~kMxcsrRoundMask) | kMxcsrRoundTowardZero); }

private:
    MxcsrGuard guard_{KeptFlags{0}};
};

using Engine = UndistortEngine<Packed>;

// The 8u row work of the process's tier.
const Undistort8uRows& rows8u() { return useAvx2() ? avx2::undistort8uRows : kUndistort8uRows<Packed>; }

// The row work runs in a separate function, called through a pointer, so no
// floating-point operation is moved across the switch of the rounding mode.
template <class T, int N>
__attribute__((noinline)) void directRows(const T* pSrc, T* pDst, const UndistortRadialParams& p, UndistortExtent e,
                                          int64_t srcStep) {
    if constexpr (std::is_same_v<T, uint8_t>)
        rows8u().direct[N == 3](pSrc, srcStep, pDst, p, e);
    else
        Engine::directRows(UndistortImage<T, N>{pSrc, srcStep}, pDst, p, e);
}

template <class T, int N>
__attribute__((noinline)) void bufferedRows(const T* pSrc, T* pDst, uint8_t* pBuffer, const UndistortRadialParams& p,
                                            UndistortExtent e, int64_t srcStep) {
    if constexpr (std::is_same_v<T, uint8_t>)
        rows8u().buffered[N == 3](pSrc, srcStep, pDst, pBuffer, p, e);
    else
        Engine::bufferedRows(UndistortImage<T, N>{pSrc, srcStep}, pDst, pBuffer, p, e);
}

template <int N>
__attribute__((noinline)) void bufferedRows32f(const float* pSrc, float* pDst, uint8_t* pBuffer,
                                               const UndistortRadialTableParams& p, UndistortExtent e,
                                               int64_t srcStep) {
    Engine::bufferedRows32f(UndistortImage<float, N>{pSrc, srcStep}, pDst, pBuffer, p, e);
}

template <class T, int N>
void direct(const T* pSrc, T* pDst, const UndistortRadialParams* p, int64_t dstGap, int64_t h, int64_t w,
            int64_t srcStep) {
    const TowardZero mode;
    directRows<T, N>(pSrc, pDst, *p, UndistortExtent{h, w, dstGap}, srcStep);
}

template <class T, int N>
void buffered(const T* pSrc, T* pDst, uint8_t* pBuffer, const UndistortRadialParams* p, int64_t dstGap, int64_t h,
              int64_t w, int64_t srcStep) {
    const TowardZero mode;
    bufferedRows<T, N>(pSrc, pDst, pBuffer, *p, UndistortExtent{h, w, dstGap}, srcStep);
}

template <int N>
void buffered32f(const float* pSrc, float* pDst, uint8_t* pBuffer, const UndistortRadialTableParams* p,
                 int64_t dstGap, int64_t h, int64_t w, int64_t srcStepBytes) {
    const TowardZero mode;
    bufferedRows32f<N>(pSrc, pDst, pBuffer, *p, UndistortExtent{h, w, dstGap}, srcStepBytes / 4);
}

}  // namespace

// The twelve kernels, each named in full.
#define KBR_RADIAL_DIRECT(NAME, T, N)                                                                        \
    void NAME(const T* pSrc, T* pDst, const UndistortRadialParams* pParams, int64_t dstGap, int64_t height,   \
              int64_t width, int64_t srcStep) {                                                             \
        direct<T, N>(pSrc, pDst, pParams, dstGap, height, width, srcStep);                                   \
    }
#define KBR_RADIAL_BUFFERED(NAME, T, N)                                                                      \
    void NAME(const T* pSrc, T* pDst, uint8_t* pBuffer, const UndistortRadialParams* pParams, int64_t dstGap, \
              int64_t height, int64_t width, int64_t srcStep) {                                             \
        buffered<T, N>(pSrc, pDst, pBuffer, pParams, dstGap, height, width, srcStep);                        \
    }
#define KBR_RADIAL_BUFFERED_32F(NAME, N)                                                                     \
    void NAME(const float* pSrc, float* pDst, uint8_t* pBuffer, const UndistortRadialTableParams* pParams,    \
              int64_t dstGap, int64_t height, int64_t width, int64_t srcStepBytes) {                        \
        buffered32f<N>(pSrc, pDst, pBuffer, pParams, dstGap, height, width, srcStepBytes);                   \
    }

KBR_RADIAL_DIRECT(undistortRadialRows_8u_C1R, uint8_t, 1)
KBR_RADIAL_DIRECT(undistortRadialRows_8u_C3R, uint8_t, 3)
KBR_RADIAL_DIRECT(undistortRadialRows_16u_C1R, uint16_t, 1)
KBR_RADIAL_DIRECT(undistortRadialRows_16u_C3R, uint16_t, 3)
KBR_RADIAL_DIRECT(undistortRadialRows_32f_C1R, float, 1)
KBR_RADIAL_DIRECT(undistortRadialRows_32f_C3R, float, 3)
KBR_RADIAL_BUFFERED(undistortRadialRowsBuffered_8u_C1R, uint8_t, 1)
KBR_RADIAL_BUFFERED(undistortRadialRowsBuffered_8u_C3R, uint8_t, 3)
KBR_RADIAL_BUFFERED(undistortRadialRowsBuffered_16u_C1R, uint16_t, 1)
KBR_RADIAL_BUFFERED(undistortRadialRowsBuffered_16u_C3R, uint16_t, 3)
KBR_RADIAL_BUFFERED_32F(undistortRadialRowsBuffered_32f_C1R, 1)
KBR_RADIAL_BUFFERED_32F(undistortRadialRowsBuffered_32f_C3R, 3)

}  // namespace kbr
