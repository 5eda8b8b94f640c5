// The kernel sets of the absolute-difference exports, per element type, for
// each instruction tier: the SSE3 set lives in absdiff.cpp, its AVX2 twin in
// absdiff_avx2.cpp; absdiff.cpp picks one of them at its one dispatch point.
#pragma once

#include <cstdint>

namespace kbr {

// Rows [0, height) of count elements: d = |a - b|, or |a - c| with the
// constant c (an element of the image's type at `constant`; pB unread).
// nonTemporal: the call streams and every image and step lies on a 16-byte
// boundary; the kernel fences when it streamed.
using AbsDiffKernel = void (*)(const void* pA, int64_t stepA, const void* pB, int64_t stepB, void* pD,
                               int64_t stepD, int64_t count, int64_t height, const void* constant, bool nonTemporal);

// [0]: with the constant, [1]: of two images.
struct AbsDiffKernelSet {
    AbsDiffKernel u8[2];
    AbsDiffKernel u16[2];
    AbsDiffKernel f32[2];
};

namespace avx2 {
extern const AbsDiffKernelSet absDiffKernels;
}  // namespace avx2

}  // namespace kbr
