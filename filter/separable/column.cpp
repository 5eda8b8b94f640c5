// Column passes of every destination type: one template, the terms tap_j x
// ring value summed in the ring's two runs, then the type's finish.
#include <type_traits>

#include "core/saturate.h"
#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_passes.h"

namespace kbr {
namespace {

using sep::L1;
using sep::L4;

template <int K>
using Rows = std::integral_constant<int, K>;

// a > b ? a : b and a < b ? a : b, the second operand on a NaN.
inline __m128 maxLanes(L4, __m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128 minLanes(L4, __m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline float maxLanes(L1, float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float minLanes(L1, float a, float b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }

// The finish of an integer destination: v = s x inv (where the type has a
// divisor), raised to lo where below it (a NaN stays), then lowered to hi
// unless below it (a NaN becomes hi); truncated toward zero.
template <class Out>
struct Saturate {
    static constexpr float lo = std::is_signed_v<Out> ? -32768.0f : 0.0f;
    static constexpr float hi = sizeof(Out) == 1 ? 255.0f : std::is_signed_v<Out> ? 32767.0f : 65535.0f;
    template <class L>
    static typename L::F clamp(L l, typename L::F v) {
        return minLanes(l, maxLanes(l, L::set1(lo), v), L::set1(hi));
    }
};

template <class Out>
inline void storeLanes(Out* p, __m128 v) {
    if constexpr (std::is_same_v<Out, float>) {
        _mm_storeu_ps(p, v);
    } else {
        __m128i i = _mm_cvttps_epi32(v);
        if constexpr (std::is_same_v<Out, uint16_t>) {
            // 0 .. 65535 through the signed pack: shift by 32768 and back.
            i = _mm_packs_epi32(_mm_sub_epi32(i, _mm_set1_epi32(32768)), i);
            i = _mm_xor_si128(i, _mm_set1_epi16(int16_t(0x8000)));
        } else {
            i = _mm_packs_epi32(i, i);
            if constexpr (sizeof(Out) == 1) i = _mm_packus_epi16(i, i);
        }
        if constexpr (sizeof(Out) == 1) {
            const int32_t four = _mm_cvtsi128_si32(i);
            std::memcpy(p, &four, 4);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), i);
        }
    }
}

template <class Out>
inline void storeLanes(Out* p, float v) {
    if constexpr (std::is_same_v<Out, float>) storeElement(p, v);
    else storeElement(p, Out(truncToInt(v)));
}

// One destination row. scaled: the sum is multiplied by 1/divisor before the
// finish (int16 taps).
template <class Out, class Tap, class K>
StatusCode columnPass(float* const* ppRing, Out* pDst, const ImageSizeL* size, const Tap* pTaps, K kh,
                      int divisor, int ringStart) {
    const int64_t n = size->width;
    if (n <= 0) return StatusOk;
    constexpr bool scaled = std::is_same_v<Tap, int16_t>;
    const float inv = scaled ? 1.0f / float(divisor) : 1.0f;
    const sep::TapTable<Tap, float> taps(pTaps, kh);
    auto value = [&](auto l, int64_t x) {
        using L = decltype(l);
        typename L::F s =
            sep::columnSum<L>(ppRing, x, kh, ringStart, [&](auto tl, int j) { return taps.template get<decltype(tl)>(j); });
        if constexpr (scaled) s = L::mul(s, L::set1(inv));
        if constexpr (!std::is_same_v<Out, float>) s = Saturate<Out>::clamp(l, s);
        return s;
    };
    int64_t x = 0;
    for (; x + 4 <= n; x += 4) storeLanes(pDst + x, value(L4{}, x));
    for (; x < n; ++x) storeLanes(pDst + x, value(L1{}, x));
    return StatusOk;
}

}  // namespace

// dstStep and pScratch are not used: a call writes one row, from registers.
#define KBR_SEP_COLUMN_INT(name, Out, K)                                                                 \
    StatusCode name(float* const* ppRing, Out* pDst, int64_t, const ImageSizeL* size, const int16_t* pTaps, \
                    int divisor, int ringStart, void*) {                                                 \
        return columnPass(ppRing, pDst, size, pTaps, K, divisor, ringStart);                             \
    }
#define KBR_SEP_COLUMN_FLOAT(name, Out, K)                                                               \
    StatusCode name(float* const* ppRing, Out* pDst, int64_t, const ImageSizeL* size, const float* pTaps, \
                    int ringStart, void*) {                                                              \
        return columnPass(ppRing, pDst, size, pTaps, K, 1, ringStart);                                   \
    }

KBR_SEP_COLUMN_INT(sepFilterColumn3_16s, int16_t, Rows<3>{})
KBR_SEP_COLUMN_INT(sepFilterColumn5_16s, int16_t, Rows<5>{})
KBR_SEP_COLUMN_INT(sepFilterColumnN_16s, int16_t, int(size->height))
KBR_SEP_COLUMN_INT(sepFilterColumn3_8u, uint8_t, Rows<3>{})
KBR_SEP_COLUMN_INT(sepFilterColumn5_8u, uint8_t, Rows<5>{})
KBR_SEP_COLUMN_INT(sepFilterColumnN_8u, uint8_t, int(size->height))
KBR_SEP_COLUMN_FLOAT(sepFilterColumn3_16u, uint16_t, Rows<3>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumn5_16u, uint16_t, Rows<5>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumnN_16u, uint16_t, int(size->height))
KBR_SEP_COLUMN_FLOAT(sepFilterColumn3_32f, float, Rows<3>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumn5_32f, float, Rows<5>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumnN_32f, float, int(size->height))

#undef KBR_SEP_COLUMN_INT
#undef KBR_SEP_COLUMN_FLOAT

}  // namespace kbr
