// The AVX2 twins of the FilterGaussian column kernels
// (gaussian_column_kernels.cpp): for element x, acc = (W0 + W(k-1)) * t0,
// acc = acc + (Wj + W(k-1-j)) * tj for j = 1 .. r - 1, S = acc + Wr * tr,
// eight elements a vector; the same passes over long kernels (partial sums
// left in the window's top slot), the same sums kept in the scratch row, the
// same conversion in the caller's current rounding mode and saturation, and
// non-temporal stores for exactly the elements the SSE3 kernels stream.
#include <cstdint>
#include <type_traits>

#include <immintrin.h>

#include "filter/gaussian/gaussian_kernels_avx2.h"
#include "filter/gaussian/gaussian_simd_avx2.h"

namespace kbr::avx2 {
namespace {

using gauss::load1;
using gauss::store1;
using gauss::sweep;
using gauss::Vec;

inline float* slotRow(float* base, int64_t pitch, int slot) {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(base) + pitch * slot);
}

inline int windowSlot(int centre, int r, int k, int j) {
    int s = centre - r + j;
    if (s < 0) s += k;
    if (s >= k) s -= k;
    return s;
}

// The current rounding mode, then the clamp to D's range (the out-of-range
// conversion 0x80000000 clamps to D's minimum, as the vector packs do).
template <class D>
inline D convertOne(float v) {
    const int32_t i = _mm_cvtss_si32(_mm_set_ss(v));
    if constexpr (std::is_same_v<D, uint8_t>) return D(i < 0 ? 0 : i > 255 ? 255 : i);
    else if constexpr (std::is_same_v<D, uint16_t>) return D(i < 0 ? 0 : i > 65535 ? 65535 : i);
    else return D(i < -32768 ? -32768 : i > 32767 ? 32767 : i);
}

// Eight converted values into 16-bit lanes, saturated as the SSE3 packs do:
// unsigned for 16u, signed for 16s (and 8u before its byte pack).
template <class D>
inline __m128i pack16(__m128i a, __m128i b) {
    if constexpr (std::is_same_v<D, uint16_t>) return _mm_packus_epi32(a, b);
    else return _mm_packs_epi32(a, b);
}
template <class D>
inline __m256i pack16(__m256i a, __m256i b) {
    // The packs work per 128-bit lane: put the four quarters back in order.
    if constexpr (std::is_same_v<D, uint16_t>) return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    else return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

// W * G converted values into the destination, unaligned.
template <class D, int W, int G>
inline void storeConverted(D* p, const typename Vec<W>::I* v) {
    if constexpr (W == 4) {
        static_assert(G == 1);
        const __m128i w = pack16<D>(v[0], v[0]);
        if constexpr (std::is_same_v<D, uint8_t>)
            store1(reinterpret_cast<int32_t*>(p), _mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), w);
    } else if constexpr (std::is_same_v<D, uint8_t> && G % 4 == 0) {
        for (int g = 0; g < G; g += 4) {
            const __m256i b =
                _mm256_packus_epi16(_mm256_packs_epi32(v[g], v[g + 1]), _mm256_packs_epi32(v[g + 2], v[g + 3]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8 * g),
                                _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
        }
    } else if constexpr (std::is_same_v<D, uint8_t>) {
        for (int g = 0; g < G; ++g) {
            const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v[g]), _mm256_extracti128_si256(v[g], 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 8 * g), _mm_packus_epi16(w, w));
        }
    } else if constexpr (G % 2 == 0) {
        for (int g = 0; g < G; g += 2)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8 * g), pack16<D>(v[g], v[g + 1]));
    } else {
        for (int g = 0; g < G; ++g)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 * g),
                             pack16<D>(_mm256_castsi256_si128(v[g]), _mm256_extracti128_si256(v[g], 1)));
    }
}

constexpr int kColumnGroups = 4;
constexpr int kColumnPassPairs = 32;

// The pairs of one pass: rows up[i] and down[i] weighted by taps[j0 + i].
template <int N>
struct PairRows {
    const float* up[N];
    const float* down[N];
    __m256 tv[N];
    float ts[N];
    int count;

    PairRows(float* base, int64_t pitch, int centre, int r, int k, const float* taps, int j0, int j1) : count(j1 - j0) {
        for (int i = 0; i < count; ++i) {
            up[i] = slotRow(base, pitch, windowSlot(centre, r, k, j0 + i));
            down[i] = slotRow(base, pitch, windowSlot(centre, r, k, k - 1 - (j0 + i)));
            ts[i] = taps[j0 + i];
            tv[i] = _mm256_set1_ps(ts[i]);
        }
    }

    template <int W>
    typename Vec<W>::F tap(int i) const {
        if constexpr (W == 8) return tv[i];
        else return _mm256_castps256_ps128(tv[i]);
    }

    // The pass's sums of G vectors of W from element x.
    template <int W, int G>
    void block(int64_t x, bool first, const float* top, typename Vec<W>::F* acc) const {
        using V = Vec<W>;
        int i = 0;
        if (first) {
            for (int g = 0; g < G; ++g)
                acc[g] = V::mul(V::add(V::load(up[0] + x + W * g), V::load(down[0] + x + W * g)), tap<W>(0));
            i = 1;
        } else {
            for (int g = 0; g < G; ++g) acc[g] = V::load(top + x + W * g);
        }
        for (; i < count; ++i)
            for (int g = 0; g < G; ++g) {
                const auto pair = V::add(V::load(up[i] + x + W * g), V::load(down[i] + x + W * g));
                acc[g] = V::add(acc[g], V::mul(pair, tap<W>(i)));
            }
    }
    float one(int64_t x, bool first, const float* top) const {
        int i = 0;
        float acc;
        if (first) {
            acc = inorder::add(load1(up[0] + x), load1(down[0] + x)) * ts[0];
            i = 1;
        } else {
            acc = load1(top + x);
        }
        for (; i < count; ++i) acc = inorder::add(acc, inorder::add(load1(up[i] + x), load1(down[i] + x)) * ts[i]);
        return acc;
    }
};

// The SSE3 kernels' first streamed element: single elements until dst
// reaches a 16-byte boundary, none streamed on a row too short for one
// vector of `vector` elements after them (or not on an element boundary).
inline int64_t streamHead(const void* dst, std::size_t elemBytes, int64_t n, int64_t vector) {
    const auto a = reinterpret_cast<std::uintptr_t>(dst);
    int64_t head = (a % elemBytes) != 0 ? n : (a & 15) != 0 ? int64_t((16 - (a & 15)) / elemBytes) : 0;
    return head + vector > n ? n : head;
}

template <class D, int R>
void columnKernel(float* ringBase, int64_t pitch, int centre, void* dstv, int64_t count, const float* taps,
                  int kernelSize, int streaming) {
    if (count <= 0) return;
    constexpr bool anySize = R == 0;
    constexpr int kMax = anySize ? kColumnPassPairs : R;
    const int k = anySize ? kernelSize : 2 * R + 1, r = k >> 1;
    D* dst = static_cast<D*>(dstv);
    float* scratch = slotRow(ringBase, pitch, k);
    float* top = anySize ? slotRow(ringBase, pitch, windowSlot(centre, r, k, 0)) : nullptr;
    const float* mid = slotRow(ringBase, pitch, centre);
    const float tc = taps[r];
    const __m256 tcv = _mm256_set1_ps(tc);

    int j0 = 0;
    for (; anySize && r - j0 > kMax; j0 += kMax) {
        const PairRows<kMax> pairs(ringBase, pitch, centre, r, k, taps, j0, j0 + kMax);
        const bool first = j0 == 0;
        sweep<kColumnGroups>(
            top, sizeof(float), count,
            [&]<int W, int G>(int64_t x) {
                typename Vec<W>::F acc[G];
                pairs.template block<W, G>(x, first, top, acc);
                for (int g = 0; g < G; ++g) Vec<W>::store(top + x + W * g, acc[g]);
            },
            [&](int64_t x) { store1(top + x, pairs.one(x, first, top)); });
    }

    const PairRows<kMax> pairs(ringBase, pitch, centre, r, k, taps, j0, anySize ? r : R);
    const bool first = j0 == 0;
    auto sums = [&]<int W, int G>(int64_t x, typename Vec<W>::F* s) {
        using V = Vec<W>;
        pairs.template block<W, G>(x, first, top, s);
        typename V::F t;
        if constexpr (W == 8) t = tcv;
        else t = _mm256_castps256_ps128(tcv);
        for (int g = 0; g < G; ++g) {
            if constexpr (anySize) V::store(top + x + W * g, s[g]);
            s[g] = V::add(s[g], V::mul(V::load(mid + x + W * g), t));
        }
    };
    auto sum = [&](int64_t x) {
        const float acc = pairs.one(x, first, top);
        if constexpr (anySize) store1(top + x, acc);
        return inorder::add(acc, load1(mid + x) * tc);
    };

    if constexpr (std::is_same_v<D, float>) {
        if (streaming != 0) {
            // Streamed from the SSE3 kernel's first vector to its last:
            // 128 bits up to a 32-byte boundary, then 256 bits, then 128.
            const int64_t head = streamHead(dst, sizeof(float), count, 4);
            int64_t x = 0;
            for (; x < head; ++x) store1(dst + x, sum(x));
            auto put = [&]<int W, int G>(int64_t e) {
                typename Vec<W>::F s[G];
                sums.template operator()<W, G>(e, s);
                for (int g = 0; g < G; ++g) Vec<W>::stream(dst + e + W * g, s[g]);
            };
            if (x + 4 <= count && (reinterpret_cast<std::uintptr_t>(dst + x) & 31) != 0) {
                put.template operator()<4, 1>(x);
                x += 4;
            }
            for (; x + 8 * kColumnGroups <= count; x += 8 * kColumnGroups) put.template operator()<8, kColumnGroups>(x);
            for (; x + 8 <= count; x += 8) put.template operator()<8, 1>(x);
            if (x + 4 <= count) {
                put.template operator()<4, 1>(x);
                x += 4;
            }
            for (; x < count; ++x) store1(dst + x, sum(x));
            _mm_sfence();
        } else {
            sweep<kColumnGroups>(
                dst, sizeof(float), count,
                [&]<int W, int G>(int64_t x) {
                    typename Vec<W>::F s[G];
                    sums.template operator()<W, G>(x, s);
                    for (int g = 0; g < G; ++g) Vec<W>::store(dst + x + W * g, s[g]);
                },
                [&](int64_t x) { store1(dst + x, sum(x)); });
        }
    } else if (std::is_same_v<D, int16_t> && R != 2 && streaming != 0) {
        // The sums into the scratch row, then converted into the destination
        // with the SSE3 kernel's non-temporal stores.
        sweep<kColumnGroups>(
            scratch, sizeof(float), count,
            [&]<int W, int G>(int64_t x) {
                typename Vec<W>::F s[G];
                sums.template operator()<W, G>(x, s);
                for (int g = 0; g < G; ++g) Vec<W>::store(scratch + x + W * g, s[g]);
            },
            [&](int64_t x) { store1(scratch + x, sum(x)); });
        const int64_t head = streamHead(dst, sizeof(int16_t), count, 8);
        int64_t x = 0;
        for (; x < head; ++x) store1(dst + x, convertOne<D>(load1(scratch + x)));
        auto eight = [&](int64_t e) {
            return _mm_packs_epi32(_mm_cvtps_epi32(_mm_loadu_ps(scratch + e)),
                                   _mm_cvtps_epi32(_mm_loadu_ps(scratch + e + 4)));
        };
        if (x + 8 <= count && (reinterpret_cast<std::uintptr_t>(dst + x) & 31) != 0) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x), eight(x));
            x += 8;
        }
        for (; x + 16 <= count; x += 16) {
            const __m256i v = pack16<D>(_mm256_cvtps_epi32(_mm256_loadu_ps(scratch + x)),
                                        _mm256_cvtps_epi32(_mm256_loadu_ps(scratch + x + 8)));
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x), v);
        }
        if (x + 8 <= count) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x), eight(x));
            x += 8;
        }
        for (; x < count; ++x) store1(dst + x, convertOne<D>(load1(scratch + x)));
        _mm_sfence();
    } else {
        // Each sum converted into the destination as it is made; all members
        // but the 16s 5-tap one also keep the sums in the scratch row.
        constexpr bool keepSums = !(std::is_same_v<D, int16_t> && R == 2);
        const void* aligner = keepSums ? static_cast<const void*>(scratch) : static_cast<const void*>(dst);
        sweep<kColumnGroups>(
            aligner, keepSums ? sizeof(float) : sizeof(D), count,
            [&]<int W, int G>(int64_t x) {
                using V = Vec<W>;
                typename V::F s[G];
                typename V::I v[G];
                sums.template operator()<W, G>(x, s);
                for (int g = 0; g < G; ++g) {
                    if constexpr (keepSums) V::store(scratch + x + W * g, s[g]);
                    v[g] = V::toInt(s[g]);
                }
                storeConverted<D, W, G>(dst + x, v);
            },
            [&](int64_t x) {
                const float v = sum(x);
                if constexpr (keepSums) store1(scratch + x, v);
                store1(dst + x, convertOne<D>(v));
            });
    }
}

}  // namespace

#define KBR_GAUSSIAN_COLUMN(name, D, R)                                                                         \
    void name(float* ringBase, int64_t ringPitch, int centreSlot, void* dst, int64_t count, const float* taps, \
              int kernelSize, int streaming) {                                                                \
        columnKernel<D, R>(ringBase, ringPitch, centreSlot, dst, count, taps, kernelSize, streaming);         \
    }
KBR_GAUSSIAN_COLUMN_KERNELS(KBR_GAUSSIAN_COLUMN)
#undef KBR_GAUSSIAN_COLUMN

}  // namespace kbr::avx2
