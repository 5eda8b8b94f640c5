// Column kernels of the FilterGaussian ring path: one template over the
// output type and the radius (0 for the any-size members).
//
// Window rows W0 (top) .. W(k-1) are ring slots (centreSlot - r + j) mod k.
// For element x: acc = (W0 + W(k-1)) * t0, then acc = acc + (Wj + W(k-1-j)) * tj
// for j = 1 .. r - 1, then S = acc + Wr * tr, every operation rounded to single
// precision. 32f outputs store S; integer outputs build S in the scratch row
// behind the ring and convert it in a second pass, rounding in the caller's
// current mode and saturating (the 16s 5-tap member converts each S at once).
// The any-size members accumulate over W0 in passes, leaving it holding the
// partial sums of the outer pairs: the driver rewrites that slot next.
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/platform.h"
#include "core/saturate.h"
#include "core/store_mode.h"
#include "core/vector_select.h"
#include "filter/gaussian/gaussian_kernels.h"
#include "filter/gaussian/gaussian_kernels_simd.h"

namespace kbr {
namespace {

using gauss::splitPass;

inline float* slotRow(float* base, int64_t pitch, int slot) {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(base) + pitch * slot);
}

// Slot of window row j, wrapped once into 0 .. k - 1.
inline int windowSlot(int centre, int r, int k, int j) {
    int s = centre - r + j;
    if (s < 0) s += k;
    if (s >= k) s -= k;
    return s;
}

inline __m128 loadRow(const float* p) { return _mm_loadu_ps(p); }
// Ring rows may sit at any address when a kernel is called on its own.
inline float at(const float* row, int64_t x) { return loadElement(row + x); }

// ---------------------------------------------------------------------------
// Conversion of the float sums to integers: the current rounding mode, then
// saturation. The vector forms saturate exactly as the scalar clamp does,
// also for the out-of-range value 0x80000000 that a conversion of a NaN or a
// huge sum gives.
// ---------------------------------------------------------------------------
template <class D>
inline D convertOne(float v) {
    return saturate<D>(roundToInt(v));
}

// Eight values from two groups of four converted integers.
inline __m128i pack16u(__m128i a, __m128i b) {
    const __m128i hi = _mm_set1_epi32(65535);
    auto clamp = [&](__m128i v) {
        v = simd::blend(_mm_cmpgt_epi32(v, hi), hi, v);
        v = _mm_and_si128(v, _mm_cmpgt_epi32(v, _mm_setzero_si128()));
        // Bit 15 sign-extended, so that the signed pack keeps every pattern.
        return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    };
    return _mm_packs_epi32(clamp(a), clamp(b));
}

// Converts count sums of the scratch row into the destination. 8u and 16u
// align on the scratch row and store unaligned; 16s aligns its stores on the
// destination, which takes non-temporal blocks when streaming.
template <class D>
void convertRow(const float* sums, D* dst, int64_t count, bool streaming) {
    if constexpr (std::is_same_v<D, int16_t>) {
        const auto a = reinterpret_cast<std::uintptr_t>(dst);
        int64_t head = (a & 1) != 0 ? count : (a & 15) != 0 ? int64_t((16 - (a & 15)) / 2) : 0;
        if (head + 8 > count) head = count;
        int64_t x = 0;
        for (; x < head; ++x) storeElement(dst + x, convertOne<D>(at(sums, x)));
        const StoreMode mode = streaming ? StoreMode::Stream : StoreMode::Aligned;
        for (; x + 8 <= count; x += 8) {
            const __m128i v = _mm_packs_epi32(_mm_cvtps_epi32(_mm_loadu_ps(sums + x)),
                                              _mm_cvtps_epi32(_mm_loadu_ps(sums + x + 4)));
            storeVector(dst + x, v, mode);
        }
        for (; x < count; ++x) storeElement(dst + x, convertOne<D>(at(sums, x)));
    } else {
        splitPass<2, false>(
            sums, sizeof(float), count,
            [&]<int G>(int64_t x) {
                const __m128i a = _mm_cvtps_epi32(_mm_load_ps(sums + x));
                const __m128i b = _mm_cvtps_epi32(_mm_load_ps(sums + x + 4));
                if constexpr (std::is_same_v<D, uint8_t>) {
                    const __m128i v = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), v);
                } else {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), pack16u(a, b));
                }
            },
            [&](int64_t x) { storeElement(dst + x, convertOne<D>(at(sums, x))); });
    }
}

// Converted values of G lane groups into the destination, unaligned.
template <class D, int G>
inline void storeConverted(D* p, const __m128i* v) {
    if constexpr (std::is_same_v<D, uint8_t>) {
        if constexpr (G == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                             _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
        } else if constexpr (G == 2) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), v[0]));
        } else {
            static_assert(G == 1);
            const __m128i w = _mm_packus_epi16(_mm_packs_epi32(v[0], v[0]), v[0]);
            storeElement(reinterpret_cast<int32_t*>(p), _mm_cvtsi128_si32(w));
        }
    } else {
        auto pack = [](__m128i a, __m128i b) {
            if constexpr (std::is_same_v<D, uint16_t>) return pack16u(a, b);
            else return _mm_packs_epi32(a, b);
        };
        if constexpr (G == 1) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), pack(v[0], v[0]));
        } else {
            for (int g = 0; g < G; g += 2)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * g), pack(v[g], v[g + 1]));
        }
    }
}

// ---------------------------------------------------------------------------
// One template serves every member: R = r for the fixed-size members, 0 for
// the any-size ones.
//
// A pass works on blocks of 16 elements (then groups of four, then single
// elements) and keeps a block's sums in registers over all pairs of the
// pass. The fixed-size members and any-size kernels up to 65 taps make one
// pass; longer kernels accumulate the first pairs over the window's top slot
// in passes of kColumnPassPairs, the last pass adding the rest and the centre.
// ---------------------------------------------------------------------------
constexpr int kColumnGroups = 4;
constexpr int kColumnPassPairs = 32;

// The pairs of one pass: rows up[i] and down[i] weighted by taps[j0 + i].
template <int N>
struct PairRows {
    const float* up[N];
    const float* down[N];
    __m128 tv[N];
    float ts[N];
    int count;

    PairRows(float* base, int64_t pitch, int centre, int r, int k, const float* taps, int j0, int j1) : count(j1 - j0) {
        for (int i = 0; i < count; ++i) {
            up[i] = slotRow(base, pitch, windowSlot(centre, r, k, j0 + i));
            down[i] = slotRow(base, pitch, windowSlot(centre, r, k, k - 1 - (j0 + i)));
            ts[i] = taps[j0 + i];
            tv[i] = _mm_set1_ps(ts[i]);
        }
    }

    // The pass's sums of G lane groups from element x: P(j0) * t(j0) when
    // the pass is the first, else the partial sums in `top`, plus each
    // further pair in order.
    template <int G>
    void block(int64_t x, bool first, const float* top, __m128* acc) const {
        int i = 0;
        if (first) {
            for (int g = 0; g < G; ++g)
                acc[g] = _mm_mul_ps(inorder::add(loadRow(up[0] + x + 4 * g), loadRow(down[0] + x + 4 * g)), tv[0]);
            i = 1;
        } else {
            for (int g = 0; g < G; ++g) acc[g] = loadRow(top + x + 4 * g);
        }
        for (; i < count; ++i)
            for (int g = 0; g < G; ++g) {
                const __m128 pair = inorder::add(loadRow(up[i] + x + 4 * g), loadRow(down[i] + x + 4 * g));
                acc[g] = inorder::add(acc[g], _mm_mul_ps(pair, tv[i]));
            }
    }
    float one(int64_t x, bool first, const float* top) const {
        int i = 0;
        float acc;
        if (first) {
            acc = inorder::add(at(up[0], x), at(down[0], x)) * ts[0];
            i = 1;
        } else {
            acc = at(top, x);
        }
        for (; i < count; ++i) acc = inorder::add(acc, inorder::add(at(up[i], x), at(down[i], x)) * ts[i]);
        return acc;
    }
};

template <class D, int R>
void columnKernel(float* ringBase, int64_t pitch, int centre, void* dstv, int64_t count, const float* taps,
                  int kernelSize, int streaming) {
    if (count <= 0) return;
    constexpr bool anySize = R == 0;
    constexpr int kMax = anySize ? kColumnPassPairs : R;
    const int k = anySize ? kernelSize : 2 * R + 1, r = k >> 1;
    D* dst = static_cast<D*>(dstv);
    float* scratch = slotRow(ringBase, pitch, k);
    // The any-size members keep the partial sums of the pairs in the top
    // slot; the fixed-size ones leave the ring as it is.
    float* top = anySize ? slotRow(ringBase, pitch, windowSlot(centre, r, k, 0)) : nullptr;
    const float* mid = slotRow(ringBase, pitch, centre);
    const float tc = taps[r];
    const __m128 tcv = _mm_set1_ps(tc);

    int j0 = 0;
    for (; anySize && r - j0 > kMax; j0 += kMax) {
        const PairRows<kMax> pairs(ringBase, pitch, centre, r, k, taps, j0, j0 + kMax);
        const bool first = j0 == 0;
        splitPass<kColumnGroups, true>(
            top, sizeof(float), count,
            [&]<int G>(int64_t x) {
                __m128 acc[G];
                pairs.template block<G>(x, first, top, acc);
                for (int g = 0; g < G; ++g) _mm_storeu_ps(top + x + 4 * g, acc[g]);
            },
            [&](int64_t x) { storeElement(top + x, pairs.one(x, first, top)); });
    }

    // The last pass: the remaining pairs, then S = acc + Wr * tr.
    const PairRows<kMax> pairs(ringBase, pitch, centre, r, k, taps, j0, anySize ? r : R);
    const bool first = j0 == 0;
    auto sums = [&]<int G>(int64_t x, __m128* s) {
        pairs.template block<G>(x, first, top, s);
        for (int g = 0; g < G; ++g) {
            if constexpr (anySize) _mm_storeu_ps(top + x + 4 * g, s[g]);
            s[g] = inorder::add(s[g], _mm_mul_ps(loadRow(mid + x + 4 * g), tcv));
        }
    };
    auto sum = [&](int64_t x) {
        const float acc = pairs.one(x, first, top);
        if constexpr (anySize) storeElement(top + x, acc);
        return inorder::add(acc, at(mid, x) * tc);
    };

    if constexpr (std::is_same_v<D, float>) {
        // Straight into the destination; streamed in aligned groups of four,
        // fenced at the end of the call.
        const StreamFence fence(streaming != 0);
        auto put = [&](StoreMode mode) {
            return [&, mode]<int G>(int64_t x) {
                __m128 s[G];
                sums.template operator()<G>(x, s);
                for (int g = 0; g < G; ++g) storeVector(dst + x + 4 * g, s[g], mode);
            };
        };
        auto one = [&](int64_t x) { storeElement(dst + x, sum(x)); };
        if (streaming != 0) splitPass<kColumnGroups, true, 4>(dst, sizeof(float), count, put(StoreMode::Stream), one);
        else splitPass<kColumnGroups, true>(dst, sizeof(float), count, put(StoreMode::Aligned), one);
    } else if (std::is_same_v<D, int16_t> && R != 2 && streaming != 0) {
        // The sums into the scratch row, then converted in a pass of its own
        // whose blocks align on the destination for the non-temporal stores.
        splitPass<kColumnGroups, true>(
            scratch, sizeof(float), count,
            [&]<int G>(int64_t x) {
                __m128 s[G];
                sums.template operator()<G>(x, s);
                for (int g = 0; g < G; ++g) _mm_store_ps(scratch + x + 4 * g, s[g]);
            },
            [&](int64_t x) { storeElement(scratch + x, sum(x)); });
        const StreamFence fence(true);
        convertRow(scratch, dst, count, true);
    } else {
        // Each sum converted into the destination as it is made. All members
        // but the 16s 5-tap one also keep the sums in the scratch row, on
        // which their blocks align; that one aligns on the centre row and
        // stores ordinarily whatever streaming says.
        constexpr bool keepSums = !(std::is_same_v<D, int16_t> && R == 2);
        const void* aligner = keepSums ? static_cast<const void*>(scratch) : static_cast<const void*>(mid);
        splitPass<kColumnGroups, true>(
            aligner, sizeof(float), count,
            [&]<int G>(int64_t x) {
                __m128 s[G];
                __m128i v[G];
                sums.template operator()<G>(x, s);
                for (int g = 0; g < G; ++g) {
                    if constexpr (keepSums) _mm_store_ps(scratch + x + 4 * g, s[g]);
                    v[g] = _mm_cvtps_epi32(s[g]);
                }
                storeConverted<D, G>(dst + x, v);
            },
            [&](int64_t x) {
                const float v = sum(x);
                if constexpr (keepSums) storeElement(scratch + x, v);
                storeElement(dst + x, convertOne<D>(v));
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

}  // namespace kbr
