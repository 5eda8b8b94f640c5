// Exported Sobel kernel generation: the coefficients of
// (1 + x)^(n - 1 - d) (x - 1)^d, built by n - 1 - d smoothing passes and d
// difference passes over the caller's array.
#include <cstdint>
#include <cstring>

#include "core/element.h"
#include "core/export.h"
#include "kbrcv/derivative.h"

namespace kbr {
namespace {

// 16-bit: every step wraps modulo 2^16, so each element is the exact
// coefficient reduced into -32768 ... 32767; a negative sign takes the
// two's-complement negative.
struct SobelKernel16s {
    using T = int16_t;
    static T add(T a, T b) { return T(uint16_t(uint16_t(a) + uint16_t(b))); }
    static T sub(T a, T b) { return T(uint16_t(uint16_t(a) - uint16_t(b))); }
    static T negate(T a) { return T(uint16_t(0u - uint16_t(a))); }
};

// Float: single precision in the same order (exact while the coefficients
// stay below 2^24); a negative sign flips the sign bit, so zeros become -0.
struct SobelKernel32f {
    using T = float;
    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T negate(T a) {
        uint32_t b;
        std::memcpy(&b, &a, 4);
        b ^= 0x80000000u;
        std::memcpy(&a, &b, 4);
        return a;
    }
};

template <class Form>
StatusCode genSobelKernel(typename Form::T* pDst, int kernelSize, int order, int sign) {
    using T = typename Form::T;
    if (pDst == nullptr) return StatusNullPointer;
    if (kernelSize <= 0 || kernelSize % 2 == 0 || order < 0 || order >= kernelSize) return StatusBadSize;
    const int n = kernelSize;
    auto at = [pDst](int i) { return loadElement(pDst + i); };
    auto put = [pDst](int i, T v) { storeElement(pDst + i, v); };
    for (int i = 0; i < n - 1; ++i) put(i, T(0));
    put(n - 1, T(1));
    // Ascending j reads p[j + 1] before this pass changes it.
    for (int pass = 0; pass < n - 1 - order; ++pass)
        for (int j = n - 2 - pass; j <= n - 2; ++j) put(j, Form::add(at(j), at(j + 1)));
    for (int pass = 0; pass < order; ++pass)
        for (int m = order - 1 - pass; m <= n - 2; ++m) put(m, Form::sub(at(m), at(m + 1)));
    if (sign < 0)
        for (int i = 0; i < n; ++i) put(i, Form::negate(at(i)));
    return StatusOk;
}

}  // namespace
}  // namespace kbr

#define KBR_SOBEL_KERNEL_EXPORT(NAME, FORM)                                                     \
    KBR_API StatusCode KBR_CALL NAME(kbr::FORM::T* pDst, int kernelSize, int order, int sign) { \
        return kbr::genSobelKernel<kbr::FORM>(pDst, kernelSize, order, sign);                   \
    }

KBR_SOBEL_KERNEL_EXPORT(kbriGenSobelKernel_16s, SobelKernel16s)
KBR_SOBEL_KERNEL_EXPORT(kbriGenSobelKernel_32f, SobelKernel32f)

#undef KBR_SOBEL_KERNEL_EXPORT
