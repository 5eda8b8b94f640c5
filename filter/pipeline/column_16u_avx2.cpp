// AVX2 twin of the unsigned 16-bit column stage: column_16u_engine.h sixteen
// columns a step, then eight, then single columns; every column takes the
// one value the SSE3 stage gives it. The per-lane unpacks keep columns 0-3
// and 8-11 in one vector, 4-7 and 12-15 in the other, and the per-lane pack
// puts them back in order.
#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "filter/pipeline/column_16u_engine.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_common_avx2.h"
#include "filter/pipeline/lanes256_avx2.h"

namespace kbr::avx2 {
namespace {

struct Tier {};

// Eight columns, VEX-encoded, taps from the sixteen-column table.
struct Lanes8 : pipeline::Lanes128<Tier> {
    static constexpr int C = 8;
    KBR_LANE I tap(__m256i t) { return _mm256_castsi256_si128(t); }
};

struct Lanes16 : Lanes256 {
    using Narrow = Lanes8;
    static constexpr int C = 16;

    KBR_LANE I tap(I t) { return t; }
};


template <int K>
StatusCode columnVector(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* pKernel, int kernelSize, int divisor) {
    return column16u::columnVector<Lanes16, K>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
}

}  // namespace

StatusCode columnKernel3_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                             const uint16_t* pKernel, int divisor) {
    return columnVector<3>(ppSrc, pDst, dstStep, size, pKernel, 3, divisor);
}

StatusCode columnKernel5_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                             const uint16_t* pKernel, int divisor) {
    return columnVector<5>(ppSrc, pDst, dstStep, size, pKernel, 5, divisor);
}

StatusCode columnKernelN_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                             const uint16_t* pKernel, int kernelSize, int divisor) {
    return column::withTaps(kernelSize, [&](auto K) {
        return columnVector<decltype(K)::value>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    });
}

}  // namespace kbr::avx2
