// The row and column passes, the 32f masked loops and the sixteen engine
// kernels, each an instantiation of the templates of extremum_ops.h.
#include "morphology/extremum_kernels.h"

#include "core/simd_tier.h"
#include "morphology/extremum_kernels_avx2.h"
#include "morphology/extremum_ops.h"

namespace kbr {

using morph::Ext16s;
using morph::Ext16u;
using morph::Ext8u;

// ---------------------------------------------------------------------------
// Row and column passes
// ---------------------------------------------------------------------------

void morphRowMax_8u(const uint8_t* s, uint8_t* d, int64_t n, int64_t taps, int64_t ch) {
    if (useAvx2()) return avx2::morphRowMax_8u(s, d, n, taps, ch);
    morph::rowPass<Ext8u<true>>(s, d, n, taps, ch);
}
void morphRowMin_8u(const uint8_t* s, uint8_t* d, int64_t n, int64_t taps, int64_t ch) {
    if (useAvx2()) return avx2::morphRowMin_8u(s, d, n, taps, ch);
    morph::rowPass<Ext8u<false>>(s, d, n, taps, ch);
}
void morphRowMax_16s(const int16_t* s, int16_t* d, int64_t n, int64_t taps, int64_t ch) {
    if (useAvx2()) return avx2::morphRowMax_16s(s, d, n, taps, ch);
    morph::rowPass<Ext16s<true>>(s, d, n, taps, ch);
}
void morphRowMin_16s(const int16_t* s, int16_t* d, int64_t n, int64_t taps, int64_t ch) {
    if (useAvx2()) return avx2::morphRowMin_16s(s, d, n, taps, ch);
    morph::rowPass<Ext16s<false>>(s, d, n, taps, ch);
}
void morphRowMax_16u(const uint16_t* s, uint16_t* d, int64_t n, int64_t taps, int64_t ch) {
    if (useAvx2()) return avx2::morphRowMax_16u(s, d, n, taps, ch);
    morph::rowPass<Ext16u<true>>(s, d, n, taps, ch);
}
void morphRowMin_16u(const uint16_t* s, uint16_t* d, int64_t n, int64_t taps, int64_t ch) {
    if (useAvx2()) return avx2::morphRowMin_16u(s, d, n, taps, ch);
    morph::rowPass<Ext16u<false>>(s, d, n, taps, ch);
}
void morphRowMax_32f(const float* s, float* d, int64_t n, int64_t taps, int64_t ch) {
    if (useAvx2()) return avx2::morphRowMax_32f(s, d, n, taps, ch);
    morph::with32f<true>([&](auto e) { morph::rowPass<decltype(e)>(s, d, n, taps, ch); });
}
void morphRowMin_32f(const float* s, float* d, int64_t n, int64_t taps, int64_t ch) {
    if (useAvx2()) return avx2::morphRowMin_32f(s, d, n, taps, ch);
    morph::with32f<false>([&](auto e) { morph::rowPass<decltype(e)>(s, d, n, taps, ch); });
}

void morphColumnMax_8u(const uint8_t* r, int64_t stride, uint8_t* d, int64_t n, int64_t slots) {
    if (useAvx2()) return avx2::morphColumnMax_8u(r, stride, d, n, slots);
    morph::columnPass<Ext8u<true>>(r, stride, d, n, slots);
}
void morphColumnMin_8u(const uint8_t* r, int64_t stride, uint8_t* d, int64_t n, int64_t slots) {
    if (useAvx2()) return avx2::morphColumnMin_8u(r, stride, d, n, slots);
    morph::columnPass<Ext8u<false>>(r, stride, d, n, slots);
}
void morphColumnMax_16s(const int16_t* r, int64_t stride, int16_t* d, int64_t n, int64_t slots) {
    if (useAvx2()) return avx2::morphColumnMax_16s(r, stride, d, n, slots);
    morph::columnPass<Ext16s<true>>(r, stride, d, n, slots);
}
void morphColumnMin_16s(const int16_t* r, int64_t stride, int16_t* d, int64_t n, int64_t slots) {
    if (useAvx2()) return avx2::morphColumnMin_16s(r, stride, d, n, slots);
    morph::columnPass<Ext16s<false>>(r, stride, d, n, slots);
}
void morphColumnMax_16u(const uint16_t* r, int64_t stride, uint16_t* d, int64_t n, int64_t slots) {
    if (useAvx2()) return avx2::morphColumnMax_16u(r, stride, d, n, slots);
    morph::columnPass<Ext16u<true>>(r, stride, d, n, slots);
}
void morphColumnMin_16u(const uint16_t* r, int64_t stride, uint16_t* d, int64_t n, int64_t slots) {
    if (useAvx2()) return avx2::morphColumnMin_16u(r, stride, d, n, slots);
    morph::columnPass<Ext16u<false>>(r, stride, d, n, slots);
}
void morphColumnMax_32f(const float* r, int64_t stride, float* d, int64_t n, int64_t slots) {
    if (useAvx2()) return avx2::morphColumnMax_32f(r, stride, d, n, slots);
    morph::with32f<true>([&](auto e) { morph::columnPass<decltype(e)>(r, stride, d, n, slots); });
}
void morphColumnMin_32f(const float* r, int64_t stride, float* d, int64_t n, int64_t slots) {
    if (useAvx2()) return avx2::morphColumnMin_32f(r, stride, d, n, slots);
    morph::with32f<false>([&](auto e) { morph::columnPass<decltype(e)>(r, stride, d, n, slots); });
}

// ---------------------------------------------------------------------------
// 32f masked loops
// ---------------------------------------------------------------------------

void morphMaskedMax_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels) {
    if (useAvx2())
        return avx2::morphMaskedMax_32f(src, srcStep, dst, dstStep, count, rows, maskWidth, maskHeight, mask, channels);
    morph::with32f<true>([&](auto e) {
        morph::maskedPass<decltype(e)>(reinterpret_cast<const uint8_t*>(src), srcStep * 4,
                                       reinterpret_cast<uint8_t*>(dst), dstStep * 4, count, rows, maskWidth,
                                       maskHeight, mask, channels);
    });
}

void morphMaskedMin_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels) {
    if (useAvx2())
        return avx2::morphMaskedMin_32f(src, srcStep, dst, dstStep, count, rows, maskWidth, maskHeight, mask, channels);
    morph::with32f<false>([&](auto e) {
        morph::maskedPass<decltype(e)>(reinterpret_cast<const uint8_t*>(src), srcStep * 4,
                                       reinterpret_cast<uint8_t*>(dst), dstStep * 4, count, rows, maskWidth,
                                       maskHeight, mask, channels);
    });
}

// ---------------------------------------------------------------------------
// Engine kernels. The 32f ones choose their operation once per call, so every
// pass of the call compares alike.
// ---------------------------------------------------------------------------

#define KBR_INT_KERNEL(NAME, EXT, C)                                                                         \
    void NAME(const uint8_t* pIn, int64_t inStep, uint8_t* pOut, int64_t outStep, ImageSizeL size,           \
              ImageSizeL grid, const uint8_t* mask, uint8_t* ring) {                                         \
        morph::extremumKernel<EXT, C>(pIn, inStep, pOut, outStep, size, grid, mask, ring);                   \
    }
#define KBR_FLOAT_KERNEL(NAME, IS_MAX, C)                                                                    \
    void NAME(const uint8_t* pIn, int64_t inStep, uint8_t* pOut, int64_t outStep, ImageSizeL size,           \
              ImageSizeL grid, const uint8_t* mask, uint8_t* ring) {                                         \
        morph::with32f<IS_MAX>([&](auto e) {                                                                 \
            morph::extremumKernel<decltype(e), C>(pIn, inStep, pOut, outStep, size, grid, mask, ring);       \
        });                                                                                                  \
    }

KBR_INT_KERNEL(dilateBorderKernel_8u_C1R, Ext8u<true>, 1)
KBR_INT_KERNEL(dilateBorderKernel_8u_C3R, Ext8u<true>, 3)
KBR_INT_KERNEL(dilateBorderKernel_8u_C4R, Ext8u<true>, 4)
KBR_INT_KERNEL(dilateBorderKernel_16s_C1R, Ext16s<true>, 1)
KBR_INT_KERNEL(dilateBorderKernel_16u_C1R, Ext16u<true>, 1)
KBR_FLOAT_KERNEL(dilateBorderKernel_32f_C1R, true, 1)
KBR_FLOAT_KERNEL(dilateBorderKernel_32f_C3R, true, 3)
KBR_FLOAT_KERNEL(dilateBorderKernel_32f_C4R, true, 4)
KBR_INT_KERNEL(erodeBorderKernel_8u_C1R, Ext8u<false>, 1)
KBR_INT_KERNEL(erodeBorderKernel_8u_C3R, Ext8u<false>, 3)
KBR_INT_KERNEL(erodeBorderKernel_8u_C4R, Ext8u<false>, 4)
KBR_INT_KERNEL(erodeBorderKernel_16s_C1R, Ext16s<false>, 1)
KBR_INT_KERNEL(erodeBorderKernel_16u_C1R, Ext16u<false>, 1)
KBR_FLOAT_KERNEL(erodeBorderKernel_32f_C1R, false, 1)
KBR_FLOAT_KERNEL(erodeBorderKernel_32f_C3R, false, 3)
KBR_FLOAT_KERNEL(erodeBorderKernel_32f_C4R, false, 4)

#undef KBR_INT_KERNEL
#undef KBR_FLOAT_KERNEL

const MorphKernel morphBorderKernelTable[32] = {
    // dilation: 8u C1, C4, C3, -, 16s C1, -, -, -, 16u C1, -, -, -, 32f C1, C4, C3, -
    dilateBorderKernel_8u_C1R, dilateBorderKernel_8u_C4R, dilateBorderKernel_8u_C3R, nullptr,
    dilateBorderKernel_16s_C1R, nullptr, nullptr, nullptr,
    dilateBorderKernel_16u_C1R, nullptr, nullptr, nullptr,
    dilateBorderKernel_32f_C1R, dilateBorderKernel_32f_C4R, dilateBorderKernel_32f_C3R, nullptr,
    // erosion, the same layout
    erodeBorderKernel_8u_C1R, erodeBorderKernel_8u_C4R, erodeBorderKernel_8u_C3R, nullptr,
    erodeBorderKernel_16s_C1R, nullptr, nullptr, nullptr,
    erodeBorderKernel_16u_C1R, nullptr, nullptr, nullptr,
    erodeBorderKernel_32f_C1R, erodeBorderKernel_32f_C4R, erodeBorderKernel_32f_C3R, nullptr,
};

}  // namespace kbr
