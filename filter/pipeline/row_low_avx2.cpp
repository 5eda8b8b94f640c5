// AVX2 twins of the low-precision 16s row blocks: sixteen outputs per step
// where the SSE3 blocks take eight, the same wrapping 16-bit sums and the
// same fixed-point scaling per output.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "filter/pipeline/row_avx2.h"

namespace kbr::avx2 {
namespace {

// Sixteen or eight 16-bit samples from p.
inline __m256i load16(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i load8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// S16 * q shifted right by 14 and saturated (divisor 1: S16 itself).
inline __m256i scale(__m256i s16, __m256i qv, bool unit) {
    if (unit) return s16;
    const __m256i lo = _mm256_mullo_epi16(s16, qv), hi = _mm256_mulhi_epi16(s16, qv);
    const __m256i p0 = _mm256_srai_epi32(_mm256_unpacklo_epi16(lo, hi), 14);
    const __m256i p1 = _mm256_srai_epi32(_mm256_unpackhi_epi16(lo, hi), 14);
    return _mm256_packs_epi32(p0, p1);  // lane by lane: back in order
}
inline __m128i scale(__m128i s16, __m128i qv, bool unit) {
    if (unit) return s16;
    const __m128i lo = _mm_mullo_epi16(s16, qv), hi = _mm_mulhi_epi16(s16, qv);
    const __m128i p0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 14);
    const __m128i p1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 14);
    return _mm_packs_epi32(p0, p1);
}

}  // namespace

void rowLowBlocks_16s(const int16_t* row, int16_t* out, int64_t elements, int channels, const void* taps, int k,
                      int q, int unit) {
    const __m128i* kv = static_cast<const __m128i*>(taps);
    const __m256i q16 = _mm256_set1_epi16(int16_t(q));
    std::ptrdiff_t e = 0;
    for (; e + 16 <= elements; e += 16) {
        const int16_t* s = row + e;
        __m256i acc = _mm256_mullo_epi16(_mm256_broadcastsi128_si256(_mm_load_si128(kv)), load16(s));
        for (int j = 1; j < k; ++j)
            acc = _mm256_add_epi16(
                acc, _mm256_mullo_epi16(_mm256_broadcastsi128_si256(_mm_load_si128(kv + j)), load16(s + channels * j)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + e), scale(acc, q16, unit != 0));
    }
    if (e < elements) {  // eight left
        const int16_t* s = row + e;
        __m128i acc = _mm_mullo_epi16(_mm_load_si128(kv), load8(s));
        for (int j = 1; j < k; ++j)
            acc = _mm_add_epi16(acc, _mm_mullo_epi16(_mm_load_si128(kv + j), load8(s + channels * j)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + e), scale(acc, _mm256_castsi256_si128(q16), unit != 0));
    }
}

int rowKernel5Sym16_Low_16s(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t height, int64_t srcGap,
                            const RowKernel5Sym16Taps* taps, int stream) {
    const int64_t w = count + 2;
    const int64_t blocks = count / 8;
    const int16_t* k = taps->v;
    const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k + 8));
    const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(k + 16));
    const __m128i k2 = _mm_load_si128(reinterpret_cast<const __m128i*>(k + 24));
    const __m256i k0w = _mm256_broadcastsi128_si256(k0), k1w = _mm256_broadcastsi128_si256(k1),
                  k2w = _mm256_broadcastsi128_si256(k2);
    const int16_t* s = pSrc;
    int status = 0;
    for (int64_t y = 0; y < height; ++y) {
        int16_t* d = ppDst[y];
        if (d == nullptr) {
            status = 1;
            break;
        }
        const bool aligned = (reinterpret_cast<uintptr_t>(d) & 15) == 0;
        auto put4 = [&](int64_t x, __m128i out) {
            __m128i* p = reinterpret_cast<__m128i*>(d + x);
            if (!aligned) _mm_storeu_si128(p, out);
            else if (stream) _mm_stream_si128(p, out);
            else _mm_store_si128(p, out);
        };
        // Eight outputs from x; the first block takes the repeated left edge.
        auto block8 = [&](int64_t x) {
            const __m128i c = load8(s + x);
            __m128i a, bb;
            if (x == 0) {
                int16_t edge;
                __builtin_memcpy(&edge, s, sizeof edge);
                const __m128i first = _mm_set1_epi16(edge);
                bb = _mm_or_si128(_mm_slli_si128(c, 2), _mm_srli_si128(_mm_slli_si128(first, 14), 14));
                a = _mm_or_si128(_mm_slli_si128(c, 4), _mm_srli_si128(_mm_slli_si128(first, 12), 12));
            } else {
                a = load8(s + x - 2);
                bb = load8(s + x - 1);
            }
            const __m128i dd = load8(s + x + 1), e = load8(s + x + 2);
            __m128i sum = _mm_mullo_epi16(k0, _mm_add_epi16(a, e));
            sum = _mm_add_epi16(sum, _mm_mullo_epi16(k1, _mm_add_epi16(bb, dd)));
            sum = _mm_add_epi16(sum, _mm_mullo_epi16(k2, c));
            put4(x, _mm_srai_epi16(sum, 4));
        };
        int64_t b = 0;
        if (blocks > 0) block8(0), b = 1;
        // Non-temporal stores of sixteen need a 32-byte boundary.
        if (aligned && stream && b < blocks && (reinterpret_cast<uintptr_t>(d + 8 * b) & 31) != 0) block8(8 * b++);
        for (; b + 2 <= blocks; b += 2) {
            const int64_t x = 8 * b;
            __m256i sum = _mm256_mullo_epi16(k0w, _mm256_add_epi16(load16(s + x - 2), load16(s + x + 2)));
            sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(k1w, _mm256_add_epi16(load16(s + x - 1), load16(s + x + 1))));
            sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(k2w, load16(s + x)));
            const __m256i out = _mm256_srai_epi16(sum, 4);
            __m256i* p = reinterpret_cast<__m256i*>(d + x);
            if (aligned && stream) _mm256_stream_si256(p, out);
            else _mm256_storeu_si256(p, out);
        }
        if (b < blocks) block8(8 * b);
        // Tail: the 32-bit sum, floor-divided by 16, cut to 16 bits.
        for (int64_t x = 8 * blocks; x < w; ++x) {
            uint32_t sum = 0;
            for (int j = 0; j < 5; ++j) {
                int64_t i = x - 2 + j;
                i = i < 0 ? 0 : i > w - 1 ? w - 1 : i;
                int16_t v;
                __builtin_memcpy(&v, s + i, sizeof v);
                sum += uint32_t(int32_t(k[j])) * uint32_t(int32_t(v));
            }
            const int16_t o = int16_t(int32_t(sum) >> 4);
            __builtin_memcpy(d + x, &o, sizeof o);
        }
        s = reinterpret_cast<const int16_t*>(reinterpret_cast<const char*>(s + w) + srcGap);
    }
    // A fence ends every call, the early return at a null row included.
    _mm_sfence();
    return status;
}

}  // namespace kbr::avx2
