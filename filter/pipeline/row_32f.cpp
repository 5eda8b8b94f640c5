// 32f row stage: the one-channel vector kernels (interior and whole-image)
// and the six 32f row passes.
//
// Summation orders are part of the results: every product and sum is rounded
// to single precision on its own, and each path adds in the order written at
// it, so that the same inputs always give the same bits.
#include "core/element.h"
#include "core/simd_tier.h"
#include "core/store_mode.h"
#include "filter/pipeline/row_avx2.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {
namespace {

using namespace rowpass;

// Sums and products with their operands in the written order (NaN payloads).
using inorder::add;
using inorder::mul;

// ---------------------------------------------------------------------------
// Interior kernels
// ---------------------------------------------------------------------------

// Shared block structure of the interior kernels. With streaming requested,
// single outputs first move the destination to a 16-byte boundary (at most
// `maxLead` of them); groups of four follow, another group while at least
// eight outputs remain after the one written; the last four to seven outputs
// are single.
template <class Single, class Group>
void interiorBlocks(float* pDst, int64_t n, int64_t cacheFits, int maxLead, Single&& single, Group&& group) {
    int64_t i = 0;
    StoreMode mode = StoreMode::Unaligned;
    if (!cacheFits) {
        while (i < maxLead && !isAligned16(pDst + i)) single(i++);
        if (isAligned16(pDst + i)) mode = StoreMode::Stream;
    }
    do {
        storeVector(pDst + i, group(i), mode);
        i += 4;
    } while (n - i >= 8);
    for (; i < n; ++i) single(i);
}

}  // namespace

void rowKernel3_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const float k0 = taps[0], k1 = taps[1], k2 = taps[2];
    auto single = [&](int64_t i) {
        const float* s = pSrc + i;
        const float a = loadElement(s), b = loadElement(s + 1), c = loadElement(s + 2);
        storeElement(pDst + i, add(add(mul(k0, a), mul(k1, b)), mul(k2, c)));
    };
    if (n < 12) {
        for (int64_t i = 0; i < n; ++i) single(i);
        return;
    }
    const __m128 t0 = _mm_set1_ps(k0), t1 = _mm_set1_ps(k1), t2 = _mm_set1_ps(k2);
    interiorBlocks(pDst, n, cacheFits, 3, single, [&](int64_t i) {
        const __m128 a = _mm_loadu_ps(pSrc + i), b = _mm_loadu_ps(pSrc + i + 1), c = _mm_loadu_ps(pSrc + i + 2);
        return add(add(mul(t0, a), mul(t2, c)), mul(t1, b));
    });
}

void rowKernel5_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const float k0 = taps[0], k1 = taps[4], k2 = taps[8], k3 = taps[12], k4 = taps[16];
    const __m128* t = reinterpret_cast<const __m128*>(taps);
    auto single = [&](int64_t i) {
        const float* s = pSrc + i;
        auto at = [s](int j) { return loadElement(s + j); };
        const float o =
            add(add(mul(k2, at(2)), mul(k3, at(3))), add(add(mul(k0, at(0)), mul(k1, at(1))), mul(k4, at(4))));
        storeElement(pDst + i, o);
    };
    interiorBlocks(pDst, n, cacheFits, 5, single, [&](int64_t i) {
        const float* s = pSrc + i;
        const __m128 a = mul(t[0], _mm_loadu_ps(s)), b = mul(t[1], _mm_loadu_ps(s + 1));
        const __m128 c = mul(t[2], _mm_loadu_ps(s + 2)), d = mul(t[3], _mm_loadu_ps(s + 3));
        const __m128 e = mul(t[4], _mm_loadu_ps(s + 4));
        return add(add(add(a, d), e), add(b, c));
    });
}

void rowKernel5Sym_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const float k2 = taps[8], k3 = taps[12], k4 = taps[16];
    const __m128* t = reinterpret_cast<const __m128*>(taps);
    auto single = [&](int64_t i) {
        const float* s = pSrc + i;
        auto at = [s](int j) { return loadElement(s + j); };
        storeElement(pDst + i, add(add(mul(k4, add(at(0), at(4))), mul(k3, add(at(1), at(3)))), mul(k2, at(2))));
    };
    interiorBlocks(pDst, n, cacheFits, 5, single, [&](int64_t i) {
        const float* s = pSrc + i;
        const __m128 ae = add(_mm_loadu_ps(s), _mm_loadu_ps(s + 4));
        const __m128 bd = add(_mm_loadu_ps(s + 1), _mm_loadu_ps(s + 3));
        return add(add(mul(t[4], ae), mul(t[3], bd)), mul(t[2], _mm_loadu_ps(s + 2)));
    });
}

// ---------------------------------------------------------------------------
// Whole-image kernels
// ---------------------------------------------------------------------------
namespace {

enum Slot { SlotFixed = 0, SlotRepeat = 1, SlotWrap = 2, SlotReflect = 3, SlotReflectEdge = 4 };

// Pixel i of a source row extended past its ends by the slot's rule; only
// one or two pixels beyond each end are ever asked for.
template <int S>
inline float extended(const float* s, int64_t w, int64_t i, float v) {
    if (i >= 0 && i < w) return loadElement(s + i);
    const bool left = i < 0;
    switch (S) {
        case SlotFixed: return v;
        case SlotRepeat: return loadElement(s + (left ? 0 : w - 1));
        case SlotWrap: return loadElement(s + (left ? w + i : i - w));
        case SlotReflect: return loadElement(s + (left ? -i : 2 * w - 2 - i));
        default: return loadElement(s + (left ? -i - 1 : 2 * w - 1 - i));
    }
}

// K taps: 3 (plain taps, n = w - 1) or 5 (FloatTapBlock, n = w - 2); Sym only
// for five taps with k0 == k4 and k1 == k3. Outputs 0 .. 4*floor(n/4) - 1 go
// in groups of four, the rest one at a time; both add in the same order.
template <int K, int S, bool Sym>
void rowImage(const float* pSrc, float* const* ppDst, int64_t n, int64_t height, int64_t srcGap,
              const float* pBorderValue, const float* taps, int64_t cacheFits) {
    const int64_t w = n + (K - 1) / 2;
    const int stride = K == 3 ? 1 : 4;
    float k[K];
    for (int j = 0; j < K; ++j) k[j] = taps[j * stride];
    __m128 t[K];
    for (int j = 0; j < K; ++j) t[j] = _mm_set1_ps(k[j]);
    const int64_t groups = n & ~int64_t(3);
    const float* s = pSrc;
    for (int64_t r = 0; r < height; ++r) {
        float* d = ppDst[r];
        const float v = S == SlotFixed ? *pBorderValue : 0.0f;
        auto at = [&](int64_t i) { return extended<S>(s, w, i, v); };
        auto single = [&](int64_t x) {
            float o;
            if constexpr (K == 3) {
                o = add(add(mul(k[0], at(x - 1)), mul(k[1], at(x))), mul(k[2], at(x + 1)));
            } else if constexpr (Sym) {
                o = add(add(mul(k[0], add(at(x - 2), at(x + 2))), mul(k[2], at(x))),
                        mul(k[1], add(at(x - 1), at(x + 1))));
            } else {
                o = add(add(add(mul(k[0], at(x - 2)), mul(k[2], at(x))), mul(k[4], at(x + 2))),
                        add(mul(k[1], at(x - 1)), mul(k[3], at(x + 1))));
            }
            storeElement(d + x, o);
        };
        StoreMode mode = StoreMode::Unaligned;
        if (isAligned16(s) && isAligned16(d)) mode = cacheFits ? StoreMode::Aligned : StoreMode::Stream;
        for (int64_t x = 0; x < groups; x += 4) {
            // Window vector j holds pixels x - K/2 + j .. + 3; the first group
            // takes its left neighbours from the extended row.
            __m128 win[K];
            for (int j = 0; j < K; ++j) {
                const int64_t p = x - K / 2 + j;
                win[j] = p >= 0 ? _mm_loadu_ps(s + p) : _mm_setr_ps(at(p), at(p + 1), at(p + 2), at(p + 3));
            }
            __m128 o;
            if constexpr (K == 3) {
                o = add(add(mul(t[0], win[0]), mul(t[1], win[1])), mul(t[2], win[2]));
            } else if constexpr (Sym) {
                o = add(add(mul(t[0], add(win[0], win[4])), mul(t[2], win[2])), mul(t[1], add(win[1], win[3])));
            } else {
                o = add(add(add(mul(t[0], win[0]), mul(t[2], win[2])), mul(t[4], win[4])),
                        add(mul(t[1], win[1]), mul(t[3], win[3])));
            }
            storeVector(d + x, o, mode);
        }
        for (int64_t x = groups; x < w; ++x) single(x);
        s = reinterpret_cast<const float*>(reinterpret_cast<const char*>(s + w) + srcGap);
    }
}

}  // namespace

// Slot 4 of the 3-tap table repeats slot 1: for a one-pixel border, the
// mirror that repeats the edge pixel is the edge pixel itself.
const RowImageKernel_32f rowImage3Table_32f_C1[5] = {
    rowImage<3, SlotFixed, false>, rowImage<3, SlotRepeat, false>, rowImage<3, SlotWrap, false>,
    rowImage<3, SlotReflect, false>, rowImage<3, SlotRepeat, false>};
const RowImageKernel_32f rowImage5Table_32f_C1[5] = {
    rowImage<5, SlotFixed, false>, rowImage<5, SlotRepeat, false>, rowImage<5, SlotWrap, false>,
    rowImage<5, SlotReflect, false>, rowImage<5, SlotReflectEdge, false>};
const RowImageKernel_32f rowImage5SymTable_32f_C1[5] = {
    rowImage<5, SlotFixed, true>, rowImage<5, SlotRepeat, true>, rowImage<5, SlotWrap, true>,
    rowImage<5, SlotReflect, true>, rowImage<5, SlotReflectEdge, true>};

RowImageKernel_32f rowImageKernel_32f_C1(int k, bool sym, int slot) {
    const bool wide = useAvx2();
    const RowImageKernel_32f* table = k == 3 ? (wide ? avx2::rowImage3Table_32f_C1 : rowImage3Table_32f_C1)
                                      : sym  ? (wide ? avx2::rowImage5SymTable_32f_C1 : rowImage5SymTable_32f_C1)
                                             : (wide ? avx2::rowImage5Table_32f_C1 : rowImage5Table_32f_C1);
    return table[slot];
}

// ---------------------------------------------------------------------------
// Row passes
// ---------------------------------------------------------------------------
namespace {

int borderSlot(int borderWord) {
    const int kind = borderWord & 0xF;
    return kind >= 1 && kind <= 4 ? kind : 0;
}

bool anyNull(float* const* ppDst, int height) {
    for (int i = 0; i < height; ++i)
        if (ppDst[i] == nullptr) return true;
    return false;
}

// One output pixel of CH channels in tap order from a window of k pixels.
template <int CH>
inline void tapOrderPixel(const float* win, float* out, const float* taps, int k) {
    for (int c = 0; c < CH; ++c)
        storeElement(out + c, tapOrderSum(taps, k, [&](int j) { return loadElement(win + j * CH + c); }));
}

// The fixed-length one-channel passes: whole image at once when the kernel is
// centred, the row long enough and no side flag set; otherwise row by row
// with the interior from the vector kernel (or, for short 5-tap rows, in tap
// order) and the edges in tap order.
template <int K>
StatusCode rowPipelineFixed_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                    ImageSize roi, const float* pKernel, int anchor, int borderWord,
                                    float borderValue) {
    const int w = roi.width, h = roi.height;
    if (h <= 0) return StatusOk;
    alignas(16) float block[4 * 5];
    broadcastTaps(block, pKernel, K);
    const int64_t imageBytes = int64_t(8) * w * h;
    const bool sym = K == 5 && pKernel[0] == pKernel[4] && pKernel[1] == pKernel[3];
    if (w >= (K == 3 ? 11 : 17) && anchor == K / 2 && (borderWord & 0xF0) == 0) {
        if (anyNull(ppDst, h)) return StatusNullPointer;
        const int64_t fits = fitsInCache(imageBytes) ? 1 : 0;
        const int64_t gap = (int64_t(srcStepElements) - w) * 4;
        // The kernels leave the fence to their caller so that a band of calls
        // could share one; this pass ends its own streaming.
        const StreamFence fence(!fits);
        rowImageKernel_32f_C1(K, sym, borderSlot(borderWord))(pSrc, ppDst, K == 3 ? w - 1 : w - 2, h, gap, &borderValue,
                                      K == 3 ? pKernel : block, fits);
        return StatusOk;
    }
    float* seg = segments<float>(pBuffer);
    StreamFence fence;  // the interior kernels stream on large images
    return forEachRow<1>(
        pSrc, srcStepElements, ppDst, seg, roi, K, anchor,
        [&](const float* row) {
            return K == 3 ? borderedRowEdges3_32f_C1(row, seg, w, K, anchor, borderWord, borderValue)
                          : borderedRowEdges5_32f_C1(row, seg, w, K, anchor, borderWord, borderValue);
        },
        [&](const float* win, float* out) { tapOrderPixel<1>(win, out, pKernel, K); },
        [&](const float* row, float* out, int n) {
            if (K == 5 && w <= 16) {
                for (int p = 0; p < n; ++p) tapOrderPixel<1>(row + p, out + p, pKernel, K);
                return;
            }
            const int64_t fits = fitsInCache(imageBytes) ? 1 : 0;
            fence.streamed(!fits);
            const bool wide = useAvx2();
            if (K == 3) (wide ? avx2::rowKernel3_32f_C1 : rowKernel3_32f_C1)(row, out, n, pKernel, fits);
            else if (sym) (wide ? avx2::rowKernel5Sym_32f_C1 : rowKernel5Sym_32f_C1)(row, out, n, block, fits);
            else (wide ? avx2::rowKernel5_32f_C1 : rowKernel5_32f_C1)(row, out, n, block, fits);
        });
}

// The three-channel passes. Interior pixels go one at a time until the
// destination is 16-byte aligned, then in blocks of four pixels (twelve
// floats) with aligned stores, then one at a time again; the last interior
// pixel is never in a block. Blocks and single pixels add in tap order, so
// the split never changes a value. K is 3, 5, or 0 for the general pass; a
// fixed K lets the tap loop unroll. The blocks read a copy of the row on the
// stack (every sample serves k windows; the copy reads the caller's row once,
// in order) and go two at a time, so that six sums, each a chain of k
// dependent additions, are in flight.
template <int K>
StatusCode rowPipeline_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                               ImageSize roi, const float* pKernel, int kernelSize, int anchor, int borderWord,
                               const float* pBorderValue) {
    constexpr bool General = K == 0;
    const int k = General ? kernelSize : K;
    const int w = roi.width, h = roi.height;
    if (h <= 0) return StatusOk;
    float* seg = segments<float>(pBuffer);
    __m128* bt = alignUp<__m128>(pBuffer, 48 * std::size_t(k));
    broadcastTaps(reinterpret_cast<float*>(bt), pKernel, k);
    const bool stream = !General && !fitsInCache(int64_t(24) * w * h);
    const StreamFence fence(stream);
    const StoreMode mode = stream ? StoreMode::Stream : StoreMode::Aligned;
    auto single = [&](const float* win, float* out) { tapOrderPixel<3>(win, out, pKernel, k); };
    return forEachRow<3>(
        pSrc, srcStepElements, ppDst, seg, roi, k, anchor,
        [&](const float* row) {
            switch (K) {
                case 3: return borderedRowEdges3_32f_C3(row, seg, w, k, anchor, borderWord, pBorderValue);
                case 5: return borderedRowEdges5_32f_C3(row, seg, w, k, anchor, borderWord, pBorderValue);
                default: return borderedRowEdgesN_32f_C3(row, seg, w, k, anchor, borderWord, pBorderValue);
            }
        },
        single,
        [&](const float* row, float* out, int n) {
            std::ptrdiff_t p = 0;
            while (p < n && !isAligned16(out + 3 * p)) {
                single(row + 3 * p, out + 3 * p);
                ++p;
            }
            if (p < n - 4) {
                const std::ptrdiff_t p0 = p, blocks = (n - 1 - p) / 4 * 4;
                float* const base = out + 3 * p0;
                auto run = [&](auto L) {
                    overFloatRow<3>(row + 3 * p0, blocks, k, [bt, k, base, mode, L](auto load, std::ptrdiff_t q0,
                                                                                     std::ptrdiff_t nq) {
                        const int taps = K ? K : L ? int(L) : k;
                        float* o = base + 3 * q0;
                        std::ptrdiff_t q = 0;
                        for (; q + 8 <= nq; q += 8) {
                            __m128 v[6];
                            tapOrderSumG<6>(bt, taps, [&](int j, int g) { return load(3 * (q + j) + 4 * g); }, v);
                            for (int g = 0; g < 6; ++g) storeVector(o + 3 * q + 4 * g, v[g], mode);
                        }
                        if (q < nq) {
                            __m128 v[3];
                            tapOrderSumG<3>(bt, taps, [&](int j, int g) { return load(3 * (q + j) + 4 * g); }, v);
                            for (int g = 0; g < 3; ++g) storeVector(o + 3 * q + 4 * g, v[g], mode);
                        }
                    });
                };
                if (useAvx2())
                    avx2::rowSums_32f(row + 3 * p0, base, blocks, 3, reinterpret_cast<const float*>(bt), k,
                                      avx2::RowSumOrder::TapOrder, stream);
                else if constexpr (K != 0) run(std::integral_constant<int, 0>{});
                else withTapCount(k, run);
                p += blocks;
            }
            for (; p < n; ++p) single(row + 3 * p, out + 3 * p);
        });
}

}  // namespace

StatusCode rowPipeline3_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                float borderValue) {
    return rowPipelineFixed_32f_C1R<3>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, anchor, borderWord,
                                       borderValue);
}

StatusCode rowPipeline5_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                float borderValue) {
    return rowPipelineFixed_32f_C1R<5>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, anchor, borderWord,
                                       borderValue);
}

// Every pixel, edges included, is the lane-split sum of the general passes;
// the interior goes eight pixels (two vectors) per step with ordinary stores.
StatusCode rowPipelineN_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int kernelSize, int anchor, int borderWord,
                                float borderValue) {
    const int w = roiSize.width, k = kernelSize;
    if (roiSize.height <= 0) return StatusOk;
    float* seg = segments<float>(pBuffer);
    // Broadcast taps behind the largest segment layout (3 * (k - 1) floats).
    __m128* bt = alignUp<__m128>(pBuffer, 12 * std::size_t(k));
    broadcastTaps(reinterpret_cast<float*>(bt), pKernel, k);
    auto pixel = [&](const float* win, float* out) {
        storeElement(out, laneSplitSum(pKernel, k, [&](int j) { return loadElement(win + j); }));
    };
    return forEachRow<1>(
        pSrc, srcStepElements, ppDst, seg, roiSize, k, anchor,
        [&](const float* row) { return borderedRowEdgesN_32f_C1(row, seg, w, k, anchor, borderWord, borderValue); },
        pixel,
        [&](const float* row, float* out, int n) {
            // The vector sums run over a copy of the row on the stack: the
            // windows read every sample k times, and the copy reads it from
            // the caller's row once, in order.
            const std::ptrdiff_t blocks = n & ~3;
            if (useAvx2())
                avx2::rowSums_32f(row, out, blocks, 1, reinterpret_cast<const float*>(bt), k,
                                  avx2::RowSumOrder::LaneSplit, 0);
            else withTapCount(k, [&](auto K) {
                overFloatRow<1>(row, blocks, k, [bt, k, out, K](auto load, std::ptrdiff_t p0, std::ptrdiff_t np) {
                    const int taps = K ? int(K) : k;
                    float* o = out + p0;
                    std::ptrdiff_t p = 0;
                    for (; !K && p + 8 <= np; p += 8) {
                        __m128 v[2];
                        laneSplitSumG<2>(bt, taps, [&](int j, int g) { return load(p + 4 * g + j); }, v);
                        _mm_storeu_ps(o + p, v[0]);
                        _mm_storeu_ps(o + p + 4, v[1]);
                    }
                    for (; p < np; p += 4) {
                        __m128 v[1];
                        laneSplitSumG<1>(bt, taps, [&](int j, int) { return load(p + j); }, v);
                        _mm_storeu_ps(o + p, v[0]);
                    }
                });
            });
            for (std::ptrdiff_t p = blocks; p < n; ++p) pixel(row + p, out + p);
        });
}

StatusCode rowPipeline3_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                const float* pBorderValue) {
    return rowPipeline_32f_C3R<3>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 3, anchor, borderWord,
                                  pBorderValue);
}

StatusCode rowPipeline5_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                const float* pBorderValue) {
    return rowPipeline_32f_C3R<5>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 5, anchor, borderWord,
                                  pBorderValue);
}

StatusCode rowPipelineN_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int kernelSize, int anchor, int borderWord,
                                const float* pBorderValue) {
    return rowPipeline_32f_C3R<0>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, kernelSize, anchor,
                                  borderWord, pBorderValue);
}

}  // namespace kbr
