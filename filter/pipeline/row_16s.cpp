// 16s row stage: the one-channel vector kernels and the six 16s row passes.
//
// The integer kernel and divisor become single-precision arithmetic. Outputs
// of the vector kernels and of the three-channel blocks round in the current
// mode; the edge outputs and the interior outputs left to the pass truncate.
// Both saturate to int16. The summation order of each path is fixed and
// written at it.
#include <cmath>
#include <cstdlib>

#include "core/element.h"
#include "filter/pipeline/pipeline_kernels.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {
namespace {

using namespace rowpass;

constexpr float kMin16 = -32768.0f;
constexpr float kMax16 = 32767.0f;

// True when a sum of samples times these float taps (each tap four times
// from `block`) may come near the 32-bit range: |sum| <= 32768 * sum |t|,
// with a factor of two to spare for the rounding of products and sums.
// Below that the vector lanes skip the clamp before rounding; clamping to the
// int16 range first and saturating in the pack store the same values.
inline bool needsClamp(const float* block, int k) {
    double a = 0;
    for (int j = 0; j < k; ++j) a += std::abs(double(block[4 * j]));
    return a * 32768.0 >= 0x1p30;
}

inline int16_t roundClamped(float v) { return int16_t(roundToInt(clampf(v, kMin16, kMax16))); }
inline int16_t truncClamped(float v) { return int16_t(truncToInt(clampf(v, kMin16, kMax16))); }

// The 3- and 5-tap interior kernels. Groups of four outputs start at output
// 0 when n >= 8; another follows while at least eight outputs remain after
// the group written, so the groups cover 4 * (floor(n / 4) - 1) outputs;
// everything after them is one output at a time. The groups run over a float
// copy of the row, two at a time where they can.
template <int K, bool Sym, bool Clamp>
void rowKernel16s(const int16_t* s, int16_t* d, const float* taps, int64_t n) {
    if (n <= 0) return;
    float k[K];
    for (int j = 0; j < K; ++j) k[j] = taps[4 * j];
    // The unclamped forms run only where the sum stays inside the 32-bit
    // range, so the packing saturates correctly.
    const int64_t groups = n >= 8 ? 4 * (n / 4 - 1) : 0;
    pipelineKernels().rowFixed16s(s, d, groups, taps, K, Sym, Clamp);
    for (int64_t i = groups; i < n; ++i) {
        const float a = loadElement(s + i), b = loadElement(s + i + 1), c = loadElement(s + i + 2);
        float v;
        if constexpr (K == 3) {
            v = Sym ? (k[0] * a + k[1] * b) + k[0] * c : (k[0] * a + k[1] * b) + k[2] * c;
        } else {
            const float dd = loadElement(s + i + 3), e = loadElement(s + i + 4);
            v = (k[2] * c + k[3] * dd) + ((k[0] * a + k[1] * b) + k[4] * e);
        }
        storeElement(d + i, roundClamped(v));
    }
}

// Summation of the general-length kernel: from 0, taps in threes as
// acc = (acc + p_j) + (p_j+1 + p_j+2), then the one or two left one at a time
// (the vector blocks add as this form).
inline float tripleSum(const float* taps, int k, const int16_t* s) {
    auto p = [&](int j) { return taps[4 * j] * float(loadElement(s + j)); };
    float acc = 0.0f;
    int j = 0;
    for (; k - j >= 3; j += 3) acc = (acc + p(j)) + (p(j + 1) + p(j + 2));
    for (; j < k; ++j) acc = acc + p(j);
    return acc;
}

}  // namespace

void rowKernel3_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n) {
    rowKernel16s<3, false, true>(pSrc, pDst, taps, n);
}
void rowKernel3Sym_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n) {
    rowKernel16s<3, true, true>(pSrc, pDst, taps, n);
}
void rowKernel3NoClamp_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n) {
    rowKernel16s<3, false, false>(pSrc, pDst, taps, n);
}
void rowKernel3SymNoClamp_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n) {
    rowKernel16s<3, true, false>(pSrc, pDst, taps, n);
}
void rowKernel5_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n) {
    rowKernel16s<5, false, true>(pSrc, pDst, taps, n);
}
void rowKernel5Sym_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n) {
    rowKernel16s<5, true, true>(pSrc, pDst, taps, n);
}
void rowKernel5NoClamp_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n) {
    rowKernel16s<5, false, false>(pSrc, pDst, taps, n);
}
void rowKernel5SymNoClamp_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n) {
    rowKernel16s<5, true, false>(pSrc, pDst, taps, n);
}

// Steps of eight outputs (two groups of four) while eight remain, then one
// output at a time; every output clamped, rounded and saturated.
void rowKernelN_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n, int64_t kernelSize) {
    const int k = int(kernelSize);
    const int64_t steps = n & ~int64_t(7);
    const bool clamp = needsClamp(taps, k);
    pipelineKernels().rowSums16s(pSrc, pDst, steps, 1, taps, k, RowSumOrder::Triple, clamp);
    for (int64_t i = steps; i < n; ++i) storeElement(pDst + i, roundClamped(tripleSum(taps, k, pSrc + i)));
}

// ---------------------------------------------------------------------------
// Row passes
// ---------------------------------------------------------------------------
namespace {

using Kernel16s = void (*)(const int16_t*, int16_t*, const float*, int64_t);

// Float taps premultiplied by r, four copies each, at `block`.
inline void premultipliedTaps(float* block, const int16_t* pKernel, int k, float r) {
    for (int j = 0; j < k; ++j) _mm_store_ps(block + 4 * j, _mm_set1_ps(float(pKernel[j]) * r));
}

// The one-channel 3- and 5-tap passes.
template <int K>
StatusCode rowPipelineFixed_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roi, const int16_t* pKernel, int anchor, int borderWord,
                                    int borderValue, int divisor) {
    const float r = 1.0f / float(divisor);
    float* block = alignUp<float>(pBuffer, K == 3 ? 24 : 40);
    premultipliedTaps(block, pKernel, K, r);
    float kf[K];
    float absSum = 0.0f;
    for (int j = 0; j < K; ++j) {
        kf[j] = float(pKernel[j]);
        absSum = absSum + float(std::abs(int(pKernel[j])));
    }
    const bool sym = K == 3 ? pKernel[0] == pKernel[2] : (pKernel[0] == pKernel[4] && pKernel[1] == pKernel[3]);
    const bool small = absSum < 65535.0f;
    Kernel16s kernel;
    if (K == 3) kernel = sym ? (small ? rowKernel3SymNoClamp_16s_C1 : rowKernel3Sym_16s_C1)
                             : (small ? rowKernel3NoClamp_16s_C1 : rowKernel3_16s_C1);
    else kernel = sym ? (small ? rowKernel5SymNoClamp_16s_C1 : rowKernel5Sym_16s_C1)
                      : (small ? rowKernel5NoClamp_16s_C1 : rowKernel5_16s_C1);
    int16_t* seg = segments<int16_t>(pBuffer);
    const int w = roi.width;
    return forEachRow<1>(
        pSrc, srcStepElements, ppDst, seg, roi, K, anchor,
        [&](const int16_t* row) {
            return K == 3 ? borderedRowEdges3_16s_C1(row, seg, w, K, anchor, borderWord, borderValue)
                          : borderedRowEdges5_16s_C1(row, seg, w, K, anchor, borderWord, borderValue);
        },
        // Edges: ((s0*k0 + s1*k1) + s2*k2) ... with the integer taps, then * r.
        [&](const int16_t* win, int16_t* out) {
            storeElement(out, truncClamped(tapOrderSum(kf, K, [&](int j) { return float(loadElement(win + j)); }) * r));
        },
        [&](const int16_t* row, int16_t* out, int n) { kernel(row, out, block, n); });
}

// Truncating form of the general one-channel pass: even and odd taps summed
// apart from 0 (premultiplied taps), then joined; an odd last tap comes last.
inline float evenOddSum(const int16_t* win, const float* block, int k) {
    float e = 0.0f, o = 0.0f;
    const int pairs = k & ~1;
    for (int j = 0; j < pairs; j += 2) {
        e = e + float(loadElement(win + j)) * block[4 * j];
        o = o + float(loadElement(win + j + 1)) * block[4 * (j + 1)];
    }
    float v = e + o;
    if (k & 1) v = v + float(loadElement(win + k - 1)) * block[4 * (k - 1)];
    return v;
}

// Truncating form of the general three-channel pass: exact integer products
// as floats in four partial sums from 0, (P0 + P2) + (P1 + P3), the rest in
// order, then * r.
inline float partialSum4(const int16_t* win, const int16_t* kernel, int k, float r) {
    float p[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int k4 = k & ~3;
    for (int j = 0; j < k4; ++j) p[j & 3] = p[j & 3] + float(int32_t(kernel[j]) * loadElement(win + 3 * j));
    float v = (p[0] + p[2]) + (p[1] + p[3]);
    for (int j = k4; j < k; ++j) v = v + float(int32_t(kernel[j]) * loadElement(win + 3 * j));
    return v * r;
}

// The three-channel passes: blocks of four pixels from pixel 0 while the
// block ends before the last interior pixel, in the rounding form (tap order
// with the premultiplied taps); every other pixel truncates.
template <int K>
StatusCode rowPipeline_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                               ImageSize roi, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                               const int16_t* pBorderValue, int divisor) {
    const int k = K ? K : kernelSize;  // a fixed length unrolls the tap loops
    const float r = 1.0f / float(divisor);
    float* block = alignUp<float>(pBuffer, 24 * std::size_t(k));
    premultipliedTaps(block, pKernel, k, r);
    const bool clamp = needsClamp(block, k);
    float kf[5];
    for (int j = 0; j < K; ++j) kf[j] = float(pKernel[j]);
    int16_t* seg = segments<int16_t>(pBuffer);
    const int w = roi.width;
    auto truncPixel = [&](const int16_t* win, int16_t* out) {
        for (int c = 0; c < 3; ++c) {
            const float v = K == 0 ? partialSum4(win + c, pKernel, k, r)
                                   : tapOrderSum(kf, K, [&](int j) { return float(loadElement(win + 3 * j + c)); }) * r;
            storeElement(out + c, truncClamped(v));
        }
    };
    return forEachRow<3>(
        pSrc, srcStepElements, ppDst, seg, roi, k, anchor,
        [&](const int16_t* row) {
            switch (K) {
                case 3: return borderedRowEdges3_16s_C3(row, seg, w, k, anchor, borderWord, pBorderValue);
                case 5: return borderedRowEdges5_16s_C3(row, seg, w, k, anchor, borderWord, pBorderValue);
                default:
                    return borderedRowEdgesN_16u_C3(reinterpret_cast<const uint16_t*>(row),
                                                    reinterpret_cast<uint16_t*>(seg), w, k, anchor, borderWord,
                                                    reinterpret_cast<const uint16_t*>(pBorderValue));
            }
        },
        truncPixel,
        [&](const int16_t* row, int16_t* out, int n) {
            // Blocks start at pixels 0, 4, 8, ... while the start lies below n - 4.
            const std::ptrdiff_t blocks = n > 4 ? (std::ptrdiff_t(n) - 1) / 4 * 4 : 0;
            pipelineKernels().rowSums16s(row, out, blocks, 3, block, k, RowSumOrder::TapOrder, clamp);
            for (std::ptrdiff_t p = blocks; p < n; ++p) truncPixel(row + 3 * p, out + 3 * p);
        });
}

}  // namespace

StatusCode rowPipeline3_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord, int borderValue,
                                int divisor) {
    return rowPipelineFixed_16s_C1R<3>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, anchor, borderWord,
                                       borderValue, divisor);
}

StatusCode rowPipeline5_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord, int borderValue,
                                int divisor) {
    return rowPipelineFixed_16s_C1R<5>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, anchor, borderWord,
                                       borderValue, divisor);
}

StatusCode rowPipelineN_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                int borderValue, int divisor) {
    const int k = kernelSize, w = roiSize.width;
    const float r = 1.0f / float(divisor);
    float* block = alignUp<float>(pBuffer, 8 * std::size_t(k));
    premultipliedTaps(block, pKernel, k, r);
    int16_t* seg = segments<int16_t>(pBuffer);
    auto truncPixel = [&](const int16_t* win, int16_t* out) {
        storeElement(out, truncClamped(evenOddSum(win, block, k)));
    };
    return forEachRow<1>(
        pSrc, srcStepElements, ppDst, seg, roiSize, k, anchor,
        [&](const int16_t* row) { return borderedRowEdgesN_16s_C1(row, seg, w, k, anchor, borderWord, borderValue); },
        truncPixel,
        [&](const int16_t* row, int16_t* out, int n) {
            if (w - k >= 16) {
                rowKernelN_16s_C1(row, out, block, n, k);
                return;
            }
            for (int p = 0; p < n; ++p) truncPixel(row + p, out + p);
        });
}

StatusCode rowPipeline3_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                const int16_t* pBorderValue, int divisor) {
    return rowPipeline_16s_C3R<3>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 3, anchor, borderWord,
                                  pBorderValue, divisor);
}

StatusCode rowPipeline5_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                const int16_t* pBorderValue, int divisor) {
    return rowPipeline_16s_C3R<5>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 5, anchor, borderWord,
                                  pBorderValue, divisor);
}

StatusCode rowPipelineN_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                const int16_t* pBorderValue, int divisor) {
    return rowPipeline_16s_C3R<0>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, kernelSize, anchor,
                                  borderWord, pBorderValue, divisor);
}

}  // namespace kbr
