// 32f row stage: the one-channel vector kernels (interior and whole-image)
// and the six 32f row passes.
//
// Summation orders are part of the results: every product and sum is rounded
// to single precision on its own, and each path adds in the order written at
// it, so that the same inputs always give the same bits.
#include "core/element.h"
#include "core/simd_tier.h"
#include "core/store_mode.h"
#include "filter/pipeline/row_32f_engine.h"
#include "filter/pipeline/row_avx2.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {
namespace {

using namespace rowpass;

// Four lanes; sums and products with their operands in the written order
// (NaN payloads), for vectors and scalars.
struct Sse3Tier {};
struct Lanes : pipeline::Lanes128<Sse3Tier> {
    using Narrow = Lanes;
    static constexpr int N = 4;
    [[gnu::always_inline]] static F loadF(const float* p) { return _mm_loadu_ps(p); }
    [[gnu::always_inline]] static F add(F a, F b) { return inorder::add(a, b); }
    [[gnu::always_inline]] static F mul(F a, F b) { return inorder::mul(a, b); }
    [[gnu::always_inline]] static float add(float a, float b) { return inorder::add(a, b); }
    [[gnu::always_inline]] static float mul(float a, float b) { return inorder::mul(a, b); }
    [[gnu::always_inline]] static F setr(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
    [[gnu::always_inline]] static void put(float* p, F v, row32f::Store store) {
        storeVector(p, v,
                    store == row32f::Store::Stream    ? StoreMode::Stream
                    : store == row32f::Store::Aligned ? StoreMode::Aligned
                                                      : StoreMode::Unaligned);
    }
};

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
    const row32f::Interior3<Lanes> kern{taps[0], taps[1], taps[2]};
    auto single = [&](int64_t i) { storeElement(pDst + i, kern.single(pSrc + i)); };
    if (n < 12) {
        for (int64_t i = 0; i < n; ++i) single(i);
        return;
    }
    interiorBlocks(pDst, n, cacheFits, 3, single, [&](int64_t i) { return kern.group<Lanes>(pSrc + i); });
}

void rowKernel5_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const row32f::Interior5<Lanes> kern{taps[0], taps[4], taps[8], taps[12], taps[16]};
    interiorBlocks(
        pDst, n, cacheFits, 5, [&](int64_t i) { storeElement(pDst + i, kern.single(pSrc + i)); },
        [&](int64_t i) { return kern.group<Lanes>(pSrc + i); });
}

void rowKernel5Sym_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const row32f::Interior5Sym<Lanes> kern{taps[8], taps[12], taps[16]};
    interiorBlocks(
        pDst, n, cacheFits, 5, [&](int64_t i) { storeElement(pDst + i, kern.single(pSrc + i)); },
        [&](int64_t i) { return kern.group<Lanes>(pSrc + i); });
}

namespace {

using namespace row32f;

template <int K, int S, bool Sym>
void rowImage(const float* pSrc, float* const* ppDst, int64_t n, int64_t height, int64_t srcGap,
              const float* pBorderValue, const float* taps, int64_t cacheFits) {
    row32f::rowImage<Lanes, K, S, Sym>(pSrc, ppDst, n, height, srcGap, pBorderValue, taps, cacheFits);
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
