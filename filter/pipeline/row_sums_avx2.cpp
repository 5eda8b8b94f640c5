// AVX2 twins of the row stage's float-sum blocks (16s, 16u and 32f rows):
// eight output elements per vector where the SSE3 bodies take four. Every
// lane adds exactly as the SSE3 lane does, so the split into vectors never
// changes a value; a block of four that is left over goes as one 128-bit
// step, never as a wider access past the outputs' windows.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "filter/pipeline/row_avx2.h"
#include "core/ordered_float_avx2.h"

namespace kbr::avx2 {
namespace {

// ---------------------------------------------------------------------------
// Lane helpers for both widths
// ---------------------------------------------------------------------------
// Sums and products in the written order: NaN payloads as in the SSE3 tier.
using inorder::add;
using inorder::mul;

// The taps of a sum: `block` is the FloatTapBlock (four copies each, what
// a 128-bit step multiplies by); `wide` the same taps eight times each, or
// null where the kernel is too long for the copy on the stack (then each
// use broadcasts). A multiplication takes a tap from memory as its operand.
struct Taps {
    const float* block;
    const __m256* wide;
};
template <class V>
inline V tap(const Taps& taps, int j);
template <>
inline __m256 tap<__m256>(const Taps& taps, int j) {
    return taps.wide ? taps.wide[j] : _mm256_broadcast_ss(taps.block + 4 * j);
}
template <>
inline __m128 tap<__m128>(const Taps& taps, int j) {
    return _mm_load_ps(taps.block + 4 * j);
}
template <class V>
inline V zero();
template <>
inline __m256 zero<__m256>() {
    return _mm256_setzero_ps();
}
template <>
inline __m128 zero<__m128>() {
    return _mm_setzero_ps();
}

// Eight or four consecutive samples as floats.
inline __m256 load8(const float* p) { return _mm256_loadu_ps(p); }
inline __m128 load4(const float* p) { return _mm_loadu_ps(p); }
inline __m256 load8(const int16_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
inline __m128 load4(const int16_t* p) {
    return _mm_cvtepi32_ps(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline __m256 load8(const uint16_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
inline __m128 load4(const uint16_t* p) {
    return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

template <class V, class T>
inline V loadV(const T* p) {
    if constexpr (sizeof(V) == 32) return load8(p);
    else return load4(p);
}

template <class T>
inline T loadOne(const T* p) {
    T v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// ---------------------------------------------------------------------------
// Summation orders: G vectors at once, load(j, g) the samples of tap j for
// vector g. The same orders as the SSE3 bodies (row_pass.h, row_16s.cpp).
// ---------------------------------------------------------------------------
template <int G, class V, class Load>
inline void tapOrderSum(const Taps& taps, int k, Load&& load, V (&v)[G]) {
    const V t0 = tap<V>(taps, 0);
    for (int g = 0; g < G; ++g) v[g] = mul(t0, load(0, g));
    for (int j = 1; j < k; ++j) {
        const V t = tap<V>(taps, j);
        for (int g = 0; g < G; ++g) v[g] = add(v[g], mul(t, load(j, g)));
    }
}

template <int G, class V, class Load>
inline void laneSplitSum(const Taps& taps, int k, Load&& load, V (&v)[G]) {
    if (k < 8) {
        tapOrderSum<G>(taps, k, load, v);
        return;
    }
    V p[4][G];
    for (int m = 0; m < 4; ++m)
        for (int g = 0; g < G; ++g) p[m][g] = mul(tap<V>(taps, m), load(m, g));
    const int k4 = k & ~3;
    for (int j = 4; j < k4; j += 4)
        for (int m = 0; m < 4; ++m)
            for (int g = 0; g < G; ++g) p[m][g] = add(p[m][g], mul(tap<V>(taps, j + m), load(j + m, g)));
    for (int g = 0; g < G; ++g) v[g] = add(add(p[0][g], p[2][g]), add(p[1][g], p[3][g]));
    for (int j = k4; j < k; ++j)
        for (int g = 0; g < G; ++g) v[g] = add(v[g], mul(tap<V>(taps, j), load(j, g)));
}

template <int G, class V, class Load>
inline void tripleSum(const Taps& taps, int k, Load&& load, V (&v)[G]) {
    auto p = [&](int j, int g) { return mul(tap<V>(taps, j), load(j, g)); };
    for (int g = 0; g < G; ++g) v[g] = zero<V>();
    const int k3 = k - k % 3;
    int j = 0;
    for (; j < k3; j += 3)
        for (int g = 0; g < G; ++g) v[g] = add(add(v[g], p(j, g)), add(p(j + 1, g), p(j + 2, g)));
    for (; j < k; ++j)
        for (int g = 0; g < G; ++g) v[g] = add(v[g], p(j, g));
}

// The fixed orders of the one-channel 3- and 5-tap 16s kernels.
template <int K, bool Sym>
struct Fixed16s {
    template <int G, class V, class Load>
    static void sum(const Taps& taps, int, Load&& load, V (&v)[G]) {
        V t[K];
        for (int j = 0; j < K; ++j) t[j] = tap<V>(taps, j);
        for (int g = 0; g < G; ++g) {
            auto a = [&](int j) { return load(j, g); };
            if constexpr (K == 3) {
                v[g] = Sym ? add(mul(t[0], add(a(0), a(2))), mul(t[1], a(1)))
                           : add(add(mul(t[0], a(0)), mul(t[2], a(2))), mul(t[1], a(1)));
            } else {
                v[g] = Sym ? add(mul(t[4], add(a(0), a(4))), add(mul(t[3], add(a(1), a(3))), mul(t[2], a(2))))
                           : add(add(add(mul(t[0], a(0)), mul(t[3], a(3))), mul(t[4], a(4))),
                                 add(mul(t[1], a(1)), mul(t[2], a(2))));
            }
        }
    }
};

template <RowSumOrder O>
struct Ordered {
    template <int G, class V, class Load>
    static void sum(const Taps& taps, int k, Load&& load, V (&v)[G]) {
        if constexpr (O == RowSumOrder::TapOrder) tapOrderSum<G>(taps, k, load, v);
        else if constexpr (O == RowSumOrder::LaneSplit) laneSplitSum<G>(taps, k, load, v);
        else tripleSum<G>(taps, k, load, v);
    }
};

// ---------------------------------------------------------------------------
// Destinations: eight or four finished outputs at element e.
// ---------------------------------------------------------------------------
struct Out32f {
    float* o;
    bool stream;
    void put(std::ptrdiff_t e, __m256 v) const {
        float* p = o + e;
        if (!stream) {
            _mm256_storeu_ps(p, v);
        } else if ((reinterpret_cast<uintptr_t>(p) & 31) == 0) {
            _mm256_stream_ps(p, v);
        } else {  // 16-byte aligned: the SSE3 body streams its halves
            _mm_stream_ps(p, _mm256_castps256_ps128(v));
            _mm_stream_ps(p + 4, _mm256_extractf128_ps(v, 1));
        }
    }
    void put(std::ptrdiff_t e, __m128 v) const {
        if (stream) _mm_stream_ps(o + e, v);
        else _mm_storeu_ps(o + e, v);
    }
    void put2(std::ptrdiff_t e, __m256 a, __m256 b) const {
        put(e, a);
        put(e + 8, b);
    }
};

// Two vectors of 32-bit results packed to sixteen 16-bit lanes in order
// (the 256-bit pack works per 128-bit half).
inline __m256i packInOrder(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

struct Out16s {
    int16_t* o;
    bool clamp;
    __m256i rounded(__m256 v) const {
        if (clamp) v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
        return _mm256_cvtps_epi32(v);
    }
    void put(std::ptrdiff_t e, __m256 v) const {
        const __m256i i = rounded(v);
        const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + e), packed);
    }
    void put2(std::ptrdiff_t e, __m256 a, __m256 b) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + e), packInOrder(rounded(a), rounded(b)));
    }
    void put(std::ptrdiff_t e, __m128 v) const {
        if (clamp) v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
        const __m128i i = _mm_cvtps_epi32(v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + e), _mm_packs_epi32(i, i));
    }
};

// Scaled, clamped to 0..65535 and truncated; packed through the signed
// range with a bias, as the SSE3 body does.
struct Out16u {
    uint16_t* o;
    float r;
    __m256i biased(__m256 v) const {
        v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(v, _mm256_set1_ps(r)), _mm256_setzero_ps()),
                          _mm256_set1_ps(65535.0f));
        return _mm256_sub_epi32(_mm256_cvttps_epi32(v), _mm256_set1_epi32(32768));
    }
    void put(std::ptrdiff_t e, __m256 v) const {
        const __m256i i = biased(v);
        const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + e), _mm_xor_si128(packed, _mm_set1_epi16(int16_t(0x8000))));
    }
    void put2(std::ptrdiff_t e, __m256 a, __m256 b) const {
        const __m256i packed = packInOrder(biased(a), biased(b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + e),
                            _mm256_xor_si256(packed, _mm256_set1_epi16(int16_t(0x8000))));
    }
    void put(std::ptrdiff_t e, __m128 v) const {
        v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, _mm_set1_ps(r)), _mm_setzero_ps()), _mm_set1_ps(65535.0f));
        const __m128i i = _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(32768));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + e),
                         _mm_xor_si128(_mm_packs_epi32(i, i), _mm_set1_epi16(int16_t(0x8000))));
    }
};

// ---------------------------------------------------------------------------
// The engine
// ---------------------------------------------------------------------------

// Elements [0, count) of one stretch: two vectors of eight while sixteen
// remain, then one of eight, then one of four (count is a multiple of
// four). s points at the samples of element 0 (float copy or the row).
template <int K, class Sum, class S, class Out>
inline void sumStretch(const S* s, std::ptrdiff_t count, int ch, const Taps& taps, int k, const Out out,
                       std::ptrdiff_t e0) {
    const int taps_ = K ? K : k;
    std::ptrdiff_t e = 0;
    for (; e + 16 <= count; e += 16) {
        __m256 v[2];
        Sum::template sum<2>(taps, taps_, [&](int j, int g) { return loadV<__m256>(s + e + 8 * g + ch * j); }, v);
        out.put2(e0 + e, v[0], v[1]);
    }
    if (e + 8 <= count) {
        __m256 v[1];
        Sum::template sum<1>(taps, taps_, [&](int j, int) { return loadV<__m256>(s + e + ch * j); }, v);
        out.put(e0 + e, v[0]);
        e += 8;
    }
    if (e < count) {
        __m128 v[1];
        Sum::template sum<1>(taps, taps_, [&](int j, int) { return loadV<__m128>(s + e + ch * j); }, v);
        out.put(e0 + e, v[0]);
    }
}

// Pixels per float copy and the longest kernel whose windows the copy holds
// (longer kernels convert straight from the row).
constexpr int kStagePixels = 256;
constexpr int kStageMaxTaps = 64;

// dst[i] = float(src[i]), i < count; reads nothing past src[count - 1].
template <class T>
inline void stage(const T* src, float* dst, std::ptrdiff_t count) {
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8) _mm256_store_ps(dst + i, load8(src + i));
    for (; i < count; ++i) dst[i] = float(loadOne(src + i));
}

template <int K, class Sum, class T, class Out>
void sumRow(const T* row, std::ptrdiff_t pixels, int ch, const float* block, int k, const Out& out) {
    if (pixels <= 0) return;
    if (k > kStageMaxTaps) {
        sumStretch<K, Sum>(row, ch * pixels, ch, Taps{block, nullptr}, k, out, 0);
        return;
    }
    __m256 wide[kStageMaxTaps];
    for (int j = 0; j < k; ++j) wide[j] = _mm256_broadcast_ss(block + 4 * j);
    const Taps taps{block, wide};
    alignas(32) float copy[3 * (kStagePixels + kStageMaxTaps - 1) + 8];
    for (std::ptrdiff_t p0 = 0; p0 < pixels; p0 += kStagePixels) {
        const std::ptrdiff_t np = pixels - p0 < kStagePixels ? pixels - p0 : kStagePixels;
        stage(row + ch * p0, copy, ch * (np + k - 1));
        const char* next = reinterpret_cast<const char*>(row + ch * (p0 + np + k - 1));
        const std::ptrdiff_t rest = pixels - p0 - np;
        const std::ptrdiff_t ahead = ch * (rest < kStagePixels ? rest : kStagePixels) * std::ptrdiff_t(sizeof(T));
        for (std::ptrdiff_t b = 0; b < ahead; b += 64) _mm_prefetch(next + b, _MM_HINT_T0);
        sumStretch<K, Sum>(static_cast<const float*>(copy), ch * np, ch, taps, k, out, ch * p0);
    }
}

// A fixed tap count for the common odd lengths lets the tap loops unroll.
template <class Sum, class T, class Out>
void sumRowAnyK(const T* row, std::ptrdiff_t pixels, int ch, const float* taps, int k, const Out& out) {
    switch (k) {
        case 3: return sumRow<3, Sum>(row, pixels, ch, taps, k, out);
        case 5: return sumRow<5, Sum>(row, pixels, ch, taps, k, out);
        case 7: return sumRow<7, Sum>(row, pixels, ch, taps, k, out);
        case 9: return sumRow<9, Sum>(row, pixels, ch, taps, k, out);
        case 11: return sumRow<11, Sum>(row, pixels, ch, taps, k, out);
        case 13: return sumRow<13, Sum>(row, pixels, ch, taps, k, out);
        case 15: return sumRow<15, Sum>(row, pixels, ch, taps, k, out);
        default: return sumRow<0, Sum>(row, pixels, ch, taps, k, out);
    }
}

template <class T, class Out>
void sumRowOrdered(const T* row, std::ptrdiff_t pixels, int ch, const float* taps, int k, RowSumOrder order,
                   const Out& out) {
    switch (order) {
        case RowSumOrder::TapOrder: return sumRowAnyK<Ordered<RowSumOrder::TapOrder>>(row, pixels, ch, taps, k, out);
        case RowSumOrder::LaneSplit: return sumRowAnyK<Ordered<RowSumOrder::LaneSplit>>(row, pixels, ch, taps, k, out);
        case RowSumOrder::Triple: return sumRowAnyK<Ordered<RowSumOrder::Triple>>(row, pixels, ch, taps, k, out);
    }
}

}  // namespace

void rowSums_32f(const float* row, float* out, int64_t pixels, int channels, const float* taps, int k,
                 RowSumOrder order, int stream) {
    sumRowOrdered(row, pixels, channels, taps, k, order, Out32f{out, stream != 0});
}

void rowSums_16s(const int16_t* row, int16_t* out, int64_t pixels, int channels, const float* taps, int k,
                 RowSumOrder order, int clamp) {
    sumRowOrdered(row, pixels, channels, taps, k, order, Out16s{out, clamp != 0});
}

void rowSums_16u(const uint16_t* row, uint16_t* out, int64_t pixels, int channels, const float* taps, int k,
                 RowSumOrder order, float r) {
    sumRowOrdered(row, pixels, channels, taps, k, order, Out16u{out, r});
}

void rowBlocksFixed_16s_C1(const int16_t* row, int16_t* out, int64_t count, const float* taps, int k, int sym,
                           int clamp) {
    const Out16s o{out, clamp != 0};
    if (k == 3) {
        if (sym) sumRow<3, Fixed16s<3, true>>(row, count, 1, taps, 3, o);
        else sumRow<3, Fixed16s<3, false>>(row, count, 1, taps, 3, o);
    } else {
        if (sym) sumRow<5, Fixed16s<5, true>>(row, count, 1, taps, 5, o);
        else sumRow<5, Fixed16s<5, false>>(row, count, 1, taps, 5, o);
    }
}

}  // namespace kbr::avx2
