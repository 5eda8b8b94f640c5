// AVX2 twins of the whole-image 32f one-channel row kernels: groups of
// eight outputs where the SSE3 kernels take four, the same sums per output.
// The first group of a row (its left neighbours come from the extended row)
// and a group of four left over go as 128-bit steps; the outputs after the
// groups go one at a time, as in the SSE3 kernels.
#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/ordered_float_avx2.h"
#include "filter/pipeline/lanes128.h"
#include "filter/pipeline/lanes256_avx2.h"
#include "filter/pipeline/row_32f_engine.h"
#include "filter/pipeline/row_avx2.h"

namespace kbr::avx2 {
namespace {

struct Tier {};

// Four and eight lanes; sums and products in the written order: NaN
// payloads as in the SSE3 tier.
struct Lanes4 : pipeline::Lanes128<Tier> {
    using Narrow = Lanes4;
    static constexpr int N = 4;
    KBR_LANE F loadF(const float* p) { return _mm_loadu_ps(p); }
    KBR_LANE F add(F a, F b) { return inorder::add(a, b); }
    KBR_LANE F mul(F a, F b) { return inorder::mul(a, b); }
    KBR_LANE float add(float a, float b) { return inorder::add(a, b); }
    KBR_LANE float mul(float a, float b) { return inorder::mul(a, b); }
    KBR_LANE F setr(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
    KBR_LANE void put(float* p, F v, row32f::Store store) {
        if (store == row32f::Store::Stream) _mm_stream_ps(p, v);
        else _mm_storeu_ps(p, v);
    }
};

struct Lanes8 : Lanes256 {
    using Narrow = Lanes4;
    static constexpr int N = 8;
    KBR_LANE F loadF(const float* p) { return _mm256_loadu_ps(p); }
    KBR_LANE F add(F a, F b) { return inorder::add(a, b); }
    KBR_LANE F mul(F a, F b) { return inorder::mul(a, b); }
    KBR_LANE float add(float a, float b) { return inorder::add(a, b); }
    KBR_LANE float mul(float a, float b) { return inorder::mul(a, b); }
    // Non-temporal stores of eight need a 32-byte boundary.
    KBR_LANE bool atBoundary(const float* p) { return (reinterpret_cast<uintptr_t>(p) & 31) == 0; }
    KBR_LANE void put(float* p, F v, row32f::Store store) {
        if (store == row32f::Store::Stream) _mm256_stream_ps(p, v);
        else _mm256_storeu_ps(p, v);
    }
};


template <int K, int S, bool Sym>
void rowImage(const float* pSrc, float* const* ppDst, int64_t n, int64_t height, int64_t srcGap,
              const float* pBorderValue, const float* taps, int64_t cacheFits) {
    row32f::rowImage<Lanes8, K, S, Sym>(pSrc, ppDst, n, height, srcGap, pBorderValue, taps, cacheFits);
}

using namespace row32f;

// The interior kernels' block structure (row_32f.cpp): with streaming
// requested, single outputs first move the destination to a 16-byte
// boundary (at most maxLead of them); the groups of four follow while at
// least eight outputs remain after the one written; the rest are single.
// Here the groups go eight at a time, a group of four where one is left or
// where non-temporal stores of eight need a 32-byte boundary.
template <class Single, class Group>
void interiorBlocks(float* pDst, int64_t n, int64_t cacheFits, int maxLead, Single&& single, Group&& group) {
    auto aligned = [&](int64_t i, uintptr_t bytes) {
        return (reinterpret_cast<uintptr_t>(pDst + i) & (bytes - 1)) == 0;
    };
    int64_t i = 0;
    bool stream = false;
    if (!cacheFits) {
        while (i < maxLead && !aligned(i, 16)) single(i++);
        stream = aligned(i, 16);
    }
    const int64_t end = n - 8 - i >= 0 ? i + 4 * ((n - 8 - i) / 4 + 1) : i + 4;
    auto step4 = [&](int64_t x) {
        const __m128 v = group(x, Lanes4{});
        if (stream) _mm_stream_ps(pDst + x, v);
        else _mm_storeu_ps(pDst + x, v);
    };
    if (stream && i < end && !aligned(i, 32)) {
        step4(i);
        i += 4;
    }
    for (; i + 8 <= end; i += 8) {
        const __m256 v = group(i, Lanes8{});
        if (stream) _mm256_stream_ps(pDst + i, v);
        else _mm256_storeu_ps(pDst + i, v);
    }
    if (i < end) step4(i);
    for (i = end; i < n; ++i) single(i);
}

}  // namespace

void rowKernel3_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const row32f::Interior3<Lanes4> kern{taps[0], taps[1], taps[2]};
    auto single = [&](int64_t i) { storeElement(pDst + i, kern.single(pSrc + i)); };
    if (n < 12) {
        for (int64_t i = 0; i < n; ++i) single(i);
        return;
    }
    interiorBlocks(pDst, n, cacheFits, 3, single,
                   [&](int64_t i, auto lanes) { return kern.group<decltype(lanes)>(pSrc + i); });
}

void rowKernel5_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const row32f::Interior5<Lanes4> kern{taps[0], taps[4], taps[8], taps[12], taps[16]};
    interiorBlocks(
        pDst, n, cacheFits, 5, [&](int64_t i) { storeElement(pDst + i, kern.single(pSrc + i)); },
        [&](int64_t i, auto lanes) { return kern.group<decltype(lanes)>(pSrc + i); });
}

void rowKernel5Sym_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const row32f::Interior5Sym<Lanes4> kern{taps[8], taps[12], taps[16]};
    interiorBlocks(
        pDst, n, cacheFits, 5, [&](int64_t i) { storeElement(pDst + i, kern.single(pSrc + i)); },
        [&](int64_t i, auto lanes) { return kern.group<decltype(lanes)>(pSrc + i); });
}

// The same slots as the SSE3 tables.
const RowImageKernel_32f rowImage3Table_32f_C1[5] = {
    rowImage<3, SlotFixed, false>, rowImage<3, SlotRepeat, false>, rowImage<3, SlotWrap, false>,
    rowImage<3, SlotReflect, false>, rowImage<3, SlotRepeat, false>};
const RowImageKernel_32f rowImage5Table_32f_C1[5] = {
    rowImage<5, SlotFixed, false>, rowImage<5, SlotRepeat, false>, rowImage<5, SlotWrap, false>,
    rowImage<5, SlotReflect, false>, rowImage<5, SlotReflectEdge, false>};
const RowImageKernel_32f rowImage5SymTable_32f_C1[5] = {
    rowImage<5, SlotFixed, true>, rowImage<5, SlotRepeat, true>, rowImage<5, SlotWrap, true>,
    rowImage<5, SlotReflect, true>, rowImage<5, SlotReflectEdge, true>};

}  // namespace kbr::avx2
