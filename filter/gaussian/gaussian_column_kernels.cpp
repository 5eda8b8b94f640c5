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

// ---------------------------------------------------------------------------
// Fixed-size members.
// ---------------------------------------------------------------------------
template <int R>
struct Window {
    const float* w[2 * R + 1];
    float t[R + 1];

    Window(float* base, int64_t pitch, int centre, const float* taps) {
        for (int j = 0; j <= 2 * R; ++j) w[j] = slotRow(base, pitch, windowSlot(centre, R, 2 * R + 1, j));
        for (int j = 0; j <= R; ++j) t[j] = taps[j];
    }
    float sum(int64_t x) const {
        float acc = (at(w[0], x) + at(w[2 * R], x)) * t[0];
        for (int j = 1; j < R; ++j) acc = acc + (at(w[j], x) + at(w[2 * R - j], x)) * t[j];
        return acc + at(w[R], x) * t[R];
    }
    __m128 sum4(int64_t x) const {
        __m128 acc = _mm_mul_ps(_mm_add_ps(loadRow(w[0] + x), loadRow(w[2 * R] + x)), _mm_set1_ps(t[0]));
        for (int j = 1; j < R; ++j)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_add_ps(loadRow(w[j] + x), loadRow(w[2 * R - j] + x)),
                                             _mm_set1_ps(t[j])));
        return _mm_add_ps(acc, _mm_mul_ps(loadRow(w[R] + x), _mm_set1_ps(t[R])));
    }
};

// Writes S for count elements into `out` (the scratch row or a 32f
// destination); streaming puts the aligned blocks out with non-temporal
// stores.
template <class Sum, class Sum4>
void sumPass(float* out, int64_t count, bool streaming, Sum&& sum, Sum4&& sum4) {
    const StoreMode mode = streaming ? StoreMode::Stream : StoreMode::Aligned;
    splitPass<2, true>(
        out, sizeof(float), count,
        [&]<int G>(int64_t x) {
            for (int g = 0; g < G; ++g) storeVector(out + x + 4 * g, sum4(x + 4 * g), mode);
        },
        [&](int64_t x) { storeElement(out + x, sum(x)); });
}

// The last pass of a member: S into the destination (32f) or into the
// scratch row and, in the same pass, converted into the destination. A
// streaming 16s destination is converted in a pass of its own, whose blocks
// align on the destination for the non-temporal stores.
template <class D, class Sum, class Sum4>
void finalPass(float* scratch, D* dst, int64_t count, int streaming, Sum&& sum, Sum4&& sum4) {
    if constexpr (std::is_same_v<D, float>) {
        const StreamFence fence(streaming != 0);
        sumPass(dst, count, streaming != 0, sum, sum4);
    } else if (std::is_same_v<D, int16_t> && streaming != 0) {
        sumPass(scratch, count, false, sum, sum4);
        const StreamFence fence(true);
        convertRow(scratch, dst, count, true);
    } else {
        splitPass<2, true>(
            scratch, sizeof(float), count,
            [&]<int G>(int64_t x) {
                __m128i v[2];
                for (int g = 0; g < G; ++g) {
                    const __m128 s = sum4(x + 4 * g);
                    _mm_store_ps(scratch + x + 4 * g, s);
                    v[g] = _mm_cvtps_epi32(s);
                }
                if constexpr (G == 1) v[1] = v[0];
                __m128i packed;
                if constexpr (std::is_same_v<D, uint8_t>) packed = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), v[0]);
                else if constexpr (std::is_same_v<D, uint16_t>) packed = pack16u(v[0], v[1]);
                else packed = _mm_packs_epi32(v[0], v[1]);
                if constexpr (G == 2 && sizeof(D) == 1) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), packed);
                else if constexpr (G == 2) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), packed);
                else if constexpr (sizeof(D) == 1) storeElement(reinterpret_cast<int32_t*>(dst + x), _mm_cvtsi128_si32(packed));
                else _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), packed);
            },
            [&](int64_t x) {
                const float v = sum(x);
                storeElement(scratch + x, v);
                storeElement(dst + x, convertOne<D>(v));
            });
    }
}

template <class D, int R>
void columnFixed(float* ringBase, int64_t pitch, int centre, void* dstv, int64_t count, const float* taps, int,
                 int streaming) {
    if (count <= 0) return;
    const Window<R> win(ringBase, pitch, centre, taps);
    D* dst = static_cast<D*>(dstv);
    auto sum = [&](int64_t x) { return win.sum(x); };
    auto sum4 = [&](int64_t x) { return win.sum4(x); };
    if constexpr (std::is_same_v<D, int16_t> && R == 2) {
        // Each sum converted at once; ordinary stores whatever streaming says.
        int64_t x = 0;
        for (; x + 8 <= count; x += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             _mm_packs_epi32(_mm_cvtps_epi32(sum4(x)), _mm_cvtps_epi32(sum4(x + 4))));
        for (; x < count; ++x) storeElement(dst + x, convertOne<D>(sum(x)));
    } else {
        finalPass(slotRow(ringBase, pitch, 2 * R + 1), dst, count, streaming, sum, sum4);
    }
}

// ---------------------------------------------------------------------------
// Any-size members: the pairs accumulate over the window's top slot.
// ---------------------------------------------------------------------------
template <class D>
void columnAnySize(float* ringBase, int64_t pitch, int centre, void* dstv, int64_t count, const float* taps,
                   int kernelSize, int streaming) {
    if (count <= 0) return;
    const int k = kernelSize, r = k >> 1;
    float* top = slotRow(ringBase, pitch, windowSlot(centre, r, k, 0));
    const float* mid = slotRow(ringBase, pitch, centre);
    const float tc = taps[r];
    // The pairs go in groups of up to kGroup, one pass over the top slot per
    // group (one pass for every kernel up to 2 * kGroup + 1 rows). Each element
    // sees the additions in the pass order, and the top slot ends holding the
    // partial sums of all pairs, as the driver's ring discipline allows.
    constexpr int kGroup = 32;
    const float* ups[kGroup];
    const float* downs[kGroup];
    for (int j0 = 0; j0 < r; j0 += kGroup) {
        const int n = r - j0 < kGroup ? r - j0 : kGroup;
        for (int i = 0; i < n; ++i) {
            ups[i] = slotRow(ringBase, pitch, windowSlot(centre, r, k, j0 + i));
            downs[i] = slotRow(ringBase, pitch, windowSlot(centre, r, k, k - 1 - (j0 + i)));
        }
        const float* t = taps + j0;
        const bool first = j0 == 0;
        auto pairs = [&](int64_t x) {
            float acc = first ? (at(ups[0], x) + at(downs[0], x)) * t[0] : at(top, x);
            for (int i = first ? 1 : 0; i < n; ++i) acc = acc + (at(ups[i], x) + at(downs[i], x)) * t[i];
            storeElement(top + x, acc);
            return acc;
        };
        auto pairs4 = [&](int64_t x) {
            __m128 acc = first ? _mm_mul_ps(_mm_add_ps(loadRow(ups[0] + x), loadRow(downs[0] + x)), _mm_set1_ps(t[0]))
                               : loadRow(top + x);
            for (int i = first ? 1 : 0; i < n; ++i)
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_add_ps(loadRow(ups[i] + x), loadRow(downs[i] + x)),
                                                 _mm_set1_ps(t[i])));
            _mm_storeu_ps(top + x, acc);
            return acc;
        };
        if (j0 + n < r) {
            sumPass(top, count, false, pairs, pairs4);
            continue;
        }
        auto last = [&](int64_t x) { return pairs(x) + at(mid, x) * tc; };
        auto last4 = [&](int64_t x) { return _mm_add_ps(pairs4(x), _mm_mul_ps(loadRow(mid + x), _mm_set1_ps(tc))); };
        finalPass(slotRow(ringBase, pitch, k), static_cast<D*>(dstv), count, streaming, last, last4);
    }
}

}  // namespace

#define KBR_GAUSSIAN_COLUMN(name, D, R)                                                                         \
    void name(float* ringBase, int64_t ringPitch, int centreSlot, void* dst, int64_t count, const float* taps, \
              int kernelSize, int streaming) {                                                                \
        columnFixed<D, R>(ringBase, ringPitch, centreSlot, dst, count, taps, kernelSize, streaming);          \
    }
#define KBR_GAUSSIAN_COLUMN_ANY(name, D)                                                                        \
    void name(float* ringBase, int64_t ringPitch, int centreSlot, void* dst, int64_t count, const float* taps, \
              int kernelSize, int streaming) {                                                                \
        columnAnySize<D>(ringBase, ringPitch, centreSlot, dst, count, taps, kernelSize, streaming);           \
    }

KBR_GAUSSIAN_COLUMN(gaussianColumn3_8u, uint8_t, 1)
KBR_GAUSSIAN_COLUMN(gaussianColumn5_8u, uint8_t, 2)
KBR_GAUSSIAN_COLUMN(gaussianColumn7_8u, uint8_t, 3)
KBR_GAUSSIAN_COLUMN_ANY(gaussianColumnN_8u, uint8_t)
KBR_GAUSSIAN_COLUMN(gaussianColumn3_16u, uint16_t, 1)
KBR_GAUSSIAN_COLUMN(gaussianColumn5_16u, uint16_t, 2)
KBR_GAUSSIAN_COLUMN(gaussianColumn7_16u, uint16_t, 3)
KBR_GAUSSIAN_COLUMN_ANY(gaussianColumnN_16u, uint16_t)
KBR_GAUSSIAN_COLUMN(gaussianColumn3_16s, int16_t, 1)
KBR_GAUSSIAN_COLUMN(gaussianColumn5_16s, int16_t, 2)
KBR_GAUSSIAN_COLUMN(gaussianColumn7_16s, int16_t, 3)
KBR_GAUSSIAN_COLUMN_ANY(gaussianColumnN_16s, int16_t)
KBR_GAUSSIAN_COLUMN(gaussianColumn3_32f, float, 1)
KBR_GAUSSIAN_COLUMN(gaussianColumn5_32f, float, 2)
KBR_GAUSSIAN_COLUMN(gaussianColumn7_32f, float, 3)
KBR_GAUSSIAN_COLUMN_ANY(gaussianColumnN_32f, float)

#undef KBR_GAUSSIAN_COLUMN
#undef KBR_GAUSSIAN_COLUMN_ANY

}  // namespace kbr
