// Column stage of the unsigned 16-bit pipeline, SSE3 lanes of
// column_16u_engine.h: eight columns a step.
#include <emmintrin.h>

#include <cstdint>

#include "core/simd_tier.h"
#include "filter/pipeline/column_16u_engine.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_kernels.h"
#include "filter/pipeline/tap_count.h"

namespace kbr {
namespace {

struct Sse3Tier {};

struct Sse3Lanes : pipeline::Lanes128<Sse3Tier> {
    using Narrow = Sse3Lanes;
    static constexpr int C = 8;
    [[gnu::always_inline]] static I tap(I t) { return t; }
};

using column16u::kVectorMaxTaps;

template <int K>
StatusCode columnVector(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* pKernel, int kernelSize, int divisor) {
    return column16u::columnVector<Sse3Lanes, K>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
}

StatusCode columnScalar(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* k, int n, int divisor) {
    return column16u::columnScalar<Sse3Lanes>(ppSrc, pDst, dstStep, size, k, n, divisor);
}

}  // namespace

StatusCode columnPipeline3_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor) {
    if (useAvx2()) return avx2::columnKernel3_16u(ppSrc, pDst, dstStep, size, pKernel, divisor);
    return columnVector<3>(ppSrc, pDst, dstStep, size, pKernel, 3, divisor);
}

StatusCode columnPipeline5_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor) {
    if (useAvx2()) return avx2::columnKernel5_16u(ppSrc, pDst, dstStep, size, pKernel, divisor);
    return columnVector<5>(ppSrc, pDst, dstStep, size, pKernel, 5, divisor);
}

StatusCode columnPipelineN_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int kernelSize, int divisor) {
    if (kernelSize > kVectorMaxTaps) return columnScalar(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    if (useAvx2()) return avx2::columnKernelN_16u(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    return withTapCount(kernelSize, [&](auto K) {
        return columnVector<K>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    });
}

}  // namespace kbr
