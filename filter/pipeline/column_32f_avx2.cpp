// AVX2 twins of the single-precision column kernels: the arithmetic of
// column_32f_engine.h, eight columns a step. Where the SSE3 kernel streams a row, so does the twin: a
// 256-bit non-temporal store needs 32-byte alignment, so a row that starts
// 16 bytes off takes its first four columns in one 128-bit store.
#include "core/ordered_float_avx2.h"
#include "filter/pipeline/column_32f_engine.h"
#include "filter/pipeline/column_common_avx2.h"

namespace kbr::avx2 {
namespace {

using namespace column;

constexpr int64_t kStreamThreshold = 131072;

enum class Store { Unaligned, Stream };

// Eight or four columns, loaded unaligned; sums and products with their
// operands in the written order, as in the SSE3 kernels.
template <int Width>
struct Vector;
template <>
struct Vector<8> {
    using Type = __m256;
};
template <>
struct Vector<4> {
    using Type = __m128;
};

template <int Width>
struct Lanes {
    using F = typename Vector<Width>::Type;
    static constexpr int N = Width;
    [[gnu::always_inline]] static F load(const float* p) {
        if constexpr (N == 8) return _mm256_loadu_ps(p);
        else return _mm_loadu_ps(p);
    }
    [[gnu::always_inline]] static F set1(float k) {
        if constexpr (N == 8) return _mm256_set1_ps(k);
        else return _mm_set1_ps(k);
    }
    [[gnu::always_inline]] static F tap(float k) { return set1(k); }
    [[gnu::always_inline]] static F add(F a, F b) { return inorder::add(a, b); }
    [[gnu::always_inline]] static F mul(F a, F b) { return inorder::mul(a, b); }
    [[gnu::always_inline]] static float add(float a, float b) { return inorder::add(a, b); }
    [[gnu::always_inline]] static float mul(float a, float b) { return inorder::mul(a, b); }
    [[gnu::always_inline]] static void put(float* p, F v, Store s) {
        if constexpr (N == 8) {
            if (s == Store::Stream) _mm256_stream_ps(p, v);
            else _mm256_storeu_ps(p, v);
        } else {
            if (s == Store::Stream) _mm_stream_ps(p, v);
            else _mm_storeu_ps(p, v);
        }
    }
};
using Lanes8 = Lanes<8>;
using Lanes4 = Lanes<4>;
using Scalar = Lanes4;

// The row loop of the 3- and 5-tap kernels (columnFixed of column_32f.cpp):
// blocks of four columns, grouped here by eight, then single columns. A row
// whose source and destination rows are all 16-byte aligned streams when
// the output is large; its blocks start on the destination's 32-byte
// boundary after at most one block of four.
template <int K, class Block, class Single>
StatusCode columnFixed(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size, Block block,
                       Single single) {
    const int w = size.width;
    const bool large = int64_t(w) * size.height >= kStreamThreshold;
    for (int y = 0; y < size.height; ++y) {
        const float* const* rows = ppSrc + y;
        float* d = pDst + std::ptrdiff_t(y) * dstStep;
        bool aligned = pipeline::at16(d);
        for (int j = 0; j < K; ++j) aligned = aligned && pipeline::at16(rows[j]);
        const Store s = aligned && large ? Store::Stream : Store::Unaligned;
        int x = 0;
        if (s == Store::Stream && !aligned32(d) && w >= 4) {
            Lanes4::put(d, block(Lanes4{}, rows, 0), s);
            x = 4;
        }
        for (; x + 8 <= w; x += 8) Lanes8::put(d + x, block(Lanes8{}, rows, x), s);
        if (x + 4 <= w) {
            Lanes4::put(d + x, block(Lanes4{}, rows, x), s);
            x += 4;
        }
        for (; x < w; ++x) storeElement(d + x, single(rows, x));
    }
    _mm_sfence();  // on every call, as the SSE3 kernel fences
    return StatusOk;
}

// The block columns [0, w & ~7) of one row: 32, then 8 columns a step, after
// one block of four where a streamed row starts 16 bytes off a 32-byte
// boundary (and then one more of four at the end).
template <int K>
void columnBlocksN(const float* const* rows, float* d, int w, const float* k, int n, Store s) {
    const int w8 = w & ~7;
    int x = 0;
    int end = w8;
    if (s == Store::Stream && !aligned32(d) && w8 > 0) {
        column32f::columnBlockN<1, K, Lanes4>(rows, 0, d, k, n, s);
        x = 4;
        end = w8 - 4;
    }
    for (; x + 32 <= end; x += 32) column32f::columnBlockN<4, K, Lanes8>(rows, x, d, k, n, s);
    for (; x < end; x += 8) column32f::columnBlockN<1, K, Lanes8>(rows, x, d, k, n, s);
    if (end != w8) column32f::columnBlockN<1, K, Lanes4>(rows, end, d, k, n, s);
}

}  // namespace

StatusCode columnKernel3_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel) {
    const column32f::Column3<Scalar> k{pKernel[0], pKernel[1], pKernel[2]};
    return column32f::withForms<Scalar>(
        k, [&](auto block, auto single) { return columnFixed<3>(ppSrc, pDst, dstStep, size, block, single); });
}

StatusCode columnKernel5_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel) {
    const column32f::Column5<Scalar> k{pKernel[0], pKernel[1], pKernel[2], pKernel[3], pKernel[4]};
    return column32f::withForms<Scalar>(
        k, [&](auto block, auto single) { return columnFixed<5>(ppSrc, pDst, dstStep, size, block, single); });
}

StatusCode columnKernelN_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel, int kernelSize) {
    const int w = size.width, n = kernelSize;
    const bool large = int64_t(w) * size.height >= kStreamThreshold;
    for (int y = 0; y < size.height; ++y) {
        const float* const* rows = ppSrc + y;
        float* d = pDst + std::ptrdiff_t(y) * dstStep;
        const Store s = pipeline::at16(d) && large ? Store::Stream : Store::Unaligned;
        withTaps(n, [&](auto K) { columnBlocksN<decltype(K)::value>(rows, d, w, pKernel, n, s); });
        for (int x = w & ~7; x < w; ++x) storeElement(d + x, column32f::singleN<Scalar>(rows, pKernel, n, x));
    }
    _mm_sfence();
    return StatusOk;
}

}  // namespace kbr::avx2
