// Row kernels that convert a run of elements between data types.
//
// Each type pair is one converter: a block step for 16 source elements in the
// vector unit and a single-element step with the same result. The widening
// kernels align the destination for their stores (and may stream them), the
// narrowing kernels align the source; results never depend on alignment.
// Float sources are clamped to the destination range first (a NaN takes the
// upper bound) and then rounded in the MXCSR mode in force: this library
// never sets the mode on these paths.
#include "core/align.h"
#include "core/platform.h"
#include "core/saturate.h"
#include "core/store_mode.h"
#include "core/vector_select.h"
#include "image/arith_kernels.h"

namespace kbr {

namespace {

using namespace arith_detail;

inline __m128 loadps(const float* p) { return _mm_loadu_ps(p); }

// Zero- or sign-extension of the low or high half of a vector.
inline __m128i widenLo8(__m128i v, bool sign) {
    return sign ? _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8) : _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
inline __m128i widenHi8(__m128i v, bool sign) {
    return sign ? _mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8) : _mm_unpackhi_epi8(v, _mm_setzero_si128());
}
inline __m128i widenLo16(__m128i v, bool sign) {
    return sign ? _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16) : _mm_unpacklo_epi16(v, _mm_setzero_si128());
}
inline __m128i widenHi16(__m128i v, bool sign) {
    return sign ? _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16) : _mm_unpackhi_epi16(v, _mm_setzero_si128());
}

// 16 elements of 8 or 16 bits into four vectors of 32-bit integers.
template <class S>
inline void widenTo32(const S* s, __m128i out[4]) {
    constexpr bool kSigned = std::is_signed_v<S>;
    if constexpr (sizeof(S) == 1) {
        const __m128i v = loadu(s);
        const __m128i lo = widenLo8(v, kSigned), hi = widenHi8(v, kSigned);
        out[0] = widenLo16(lo, kSigned);
        out[1] = widenHi16(lo, kSigned);
        out[2] = widenLo16(hi, kSigned);
        out[3] = widenHi16(hi, kSigned);
    } else {
        const __m128i a = loadu(s), b = loadu(s + 8);
        out[0] = widenLo16(a, kSigned);
        out[1] = widenHi16(a, kSigned);
        out[2] = widenLo16(b, kSigned);
        out[3] = widenHi16(b, kSigned);
    }
}

// Integer source widened to 32-bit integers or floats.
template <class S, class D>
struct Widen {
    using Src = S;
    using Dst = D;
    static D one(S v) { return D(v); }
    static void block(const S* s, __m128i out[sizeof(D)]) {
        if constexpr (sizeof(D) == 2) {  // 8u -> 16u
            const __m128i v = loadu(s);
            out[0] = widenLo8(v, false);
            out[1] = widenHi8(v, false);
        } else {
            widenTo32(s, out);
            if constexpr (std::is_same_v<D, float>)
                for (int j = 0; j < 4; ++j) out[j] = _mm_castps_si128(_mm_cvtepi32_ps(out[j]));
        }
    }
};

// Packs four vectors of 32-bit integers (already within D's range, or to be
// saturated to it) into D elements.
template <class D>
inline void pack32(const __m128i v[4], __m128i out[sizeof(D)]) {
    if constexpr (std::is_same_v<D, uint8_t>) {
        out[0] = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    } else if constexpr (std::is_same_v<D, int8_t>) {
        out[0] = _mm_packs_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    } else if constexpr (std::is_same_v<D, int16_t>) {
        out[0] = _mm_packs_epi32(v[0], v[1]);
        out[1] = _mm_packs_epi32(v[2], v[3]);
    } else {
        // uint16: the signed pack is exact on values moved down by 32768.
        const __m128i b32 = _mm_set1_epi32(32768), b16 = _mm_set1_epi16(-0x8000);
        out[0] = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(v[0], b32), _mm_sub_epi32(v[1], b32)), b16);
        out[1] = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(v[2], b32), _mm_sub_epi32(v[3], b32)), b16);
    }
}

// Float to an integer type: clamp (NaN gives hi), then the current mode.
template <class D>
struct FromFloat {
    using Src = float;
    using Dst = D;
    static constexpr float kLo = float(std::numeric_limits<D>::min());
    static constexpr float kHi = float(std::numeric_limits<D>::max());
    static D one(float v) {
        const __m128 c = _mm_max_ss(_mm_min_ss(_mm_set_ss(v), _mm_set_ss(kHi)), _mm_set_ss(kLo));
        return D(_mm_cvtss_si32(c));
    }
    static void block(const float* s, __m128i out[sizeof(D)]) {
        const __m128 lo = _mm_set1_ps(kLo), hi = _mm_set1_ps(kHi);
        __m128i v[4];
        for (int j = 0; j < 4; ++j) v[j] = _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(loadps(s + 4 * j), hi), lo));
        pack32<D>(v, out);
    }
};

// Integer narrowing with saturation.
template <class S, class D>
struct Saturate {
    using Src = S;
    using Dst = D;
    static D one(S v) { return saturate<D>(v); }
    static void block(const S* s, __m128i out[sizeof(D)]) {
        if constexpr (sizeof(S) == 4) {
            __m128i v[4];
            for (int j = 0; j < 4; ++j) v[j] = loadu(s + 4 * j);
            pack32<D>(v, out);
        } else {  // 16s -> 8u
            out[0] = _mm_packus_epi16(loadu(s), loadu(s + 8));
        }
    }
};

// One-channel run. Widening kernels align the destination (and may stream
// the aligned body); narrowing kernels align the source.
template <class Cvt>
void convertRun(const typename Cvt::Src* s, typename Cvt::Dst* d, uint32_t n, uint32_t stream) {
    using S = typename Cvt::Src;
    using D = typename Cvt::Dst;
    constexpr bool kWidening = sizeof(D) > sizeof(S);
    // Element k of the side that is aligned.
    const auto alignSide = [&](uint32_t k) -> const void* {
        if constexpr (kWidening) return d + k;
        else return s + k;
    };
    constexpr std::size_t kElem = kWidening ? sizeof(D) : sizeof(S);
    const bool aligns = isAligned(alignSide(0), kElem);
    uint32_t i = 0;
    if (aligns)
        for (; i < n && !isAligned16(alignSide(i)); ++i) storeElement(d + i, Cvt::one(loadElement(s + i)));
    const bool streaming = stream != 0 && kWidening && aligns;
    const StoreMode mode =
        streaming ? StoreMode::Stream : (kWidening && aligns ? StoreMode::Aligned : StoreMode::Unaligned);
    {
        const StreamFence fence(streaming && n - i >= 16);
        __m128i out[sizeof(D)];
        for (; n - i >= 16; i += 16) {
            Cvt::block(s + i, out);
            auto* p = reinterpret_cast<__m128i*>(d + i);
            for (size_t j = 0; j < sizeof(D); ++j) storeVector(p + j, out[j], mode);
        }
    }
    for (; i < n; ++i) storeElement(d + i, Cvt::one(loadElement(s + i)));
}

// Keeps element 3 of every four-element pixel of the destination.
template <class D>
inline __m128i first3Mask() {
    alignas(16) uint8_t bytes[16];
    for (int b = 0; b < 16; ++b) bytes[b] = (b / int(sizeof(D))) % 4 == 3 ? 0 : 0xFF;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Four-channel run, n elements (4 x pixels): blocks of four pixels are
// converted whole and merged with the destination's element 3, the remaining
// pixels go one at a time.
template <class Cvt>
void convertFirst3Run(const typename Cvt::Src* s, typename Cvt::Dst* d, uint32_t n) {
    using D = typename Cvt::Dst;
    const __m128i keep = first3Mask<D>();
    uint32_t i = 0;
    __m128i out[sizeof(D)];
    for (; n - i >= 16; i += 16) {
        Cvt::block(s + i, out);
        auto* p = reinterpret_cast<__m128i*>(d + i);
        for (size_t j = 0; j < sizeof(D); ++j) {
            const __m128i old = _mm_loadu_si128(p + j);
            _mm_storeu_si128(p + j, simd::blend(keep, out[j], old));
        }
    }
    for (; i + 4 <= n; i += 4)
        for (uint32_t c = 0; c < 3; ++c) storeElement(d + i + c, Cvt::one(loadElement(s + i + c)));
}

}  // namespace

// Widening one-channel kernels.
#define KBR_CONVERT_WIDEN(name, S, D) \
    void name(const S* pSrc, D* pDst, uint32_t n, uint32_t stream) { convertRun<Widen<S, D>>(pSrc, pDst, n, stream); }
KBR_CONVERT_WIDEN(convertRow_8u32f_C1, uint8_t, float)
KBR_CONVERT_WIDEN(convertRow_8s32f_C1, int8_t, float)
KBR_CONVERT_WIDEN(convertRow_16u32f_C1, uint16_t, float)
KBR_CONVERT_WIDEN(convertRow_16s32f_C1, int16_t, float)
KBR_CONVERT_WIDEN(convertRow_8u32s_C1, uint8_t, int32_t)
KBR_CONVERT_WIDEN(convertRow_8s32s_C1, int8_t, int32_t)
KBR_CONVERT_WIDEN(convertRow_8u16u_C1, uint8_t, uint16_t)
#undef KBR_CONVERT_WIDEN

// Narrowing one-channel kernels.
#define KBR_CONVERT_NARROW(name, S, D, ...) \
    void name(const S* pSrc, D* pDst, uint32_t n) { convertRun<__VA_ARGS__>(pSrc, pDst, n, 0); }
KBR_CONVERT_NARROW(convertRow_32f8u_C1, float, uint8_t, FromFloat<uint8_t>)
KBR_CONVERT_NARROW(convertRow_32f8s_C1, float, int8_t, FromFloat<int8_t>)
KBR_CONVERT_NARROW(convertRow_32f16u_C1, float, uint16_t, FromFloat<uint16_t>)
KBR_CONVERT_NARROW(convertRow_32f16s_C1, float, int16_t, FromFloat<int16_t>)
KBR_CONVERT_NARROW(convertRow_32s8u_C1, int32_t, uint8_t, Saturate<int32_t, uint8_t>)
KBR_CONVERT_NARROW(convertRow_32s8s_C1, int32_t, int8_t, Saturate<int32_t, int8_t>)
KBR_CONVERT_NARROW(convertRow_16s8u_C1, int16_t, uint8_t, Saturate<int16_t, uint8_t>)
#undef KBR_CONVERT_NARROW

// Four-channel kernels, fourth element left untouched.
#define KBR_CONVERT_FIRST3(name, S, D, ...) \
    void name(const S* pSrc, D* pDst, uint32_t n) { convertFirst3Run<__VA_ARGS__>(pSrc, pDst, n); }
KBR_CONVERT_FIRST3(convertFirst3Row_8u32f_C4, uint8_t, float, Widen<uint8_t, float>)
KBR_CONVERT_FIRST3(convertFirst3Row_8s32f_C4, int8_t, float, Widen<int8_t, float>)
KBR_CONVERT_FIRST3(convertFirst3Row_16u32f_C4, uint16_t, float, Widen<uint16_t, float>)
KBR_CONVERT_FIRST3(convertFirst3Row_16s32f_C4, int16_t, float, Widen<int16_t, float>)
KBR_CONVERT_FIRST3(convertFirst3Row_8u32s_C4, uint8_t, int32_t, Widen<uint8_t, int32_t>)
KBR_CONVERT_FIRST3(convertFirst3Row_8s32s_C4, int8_t, int32_t, Widen<int8_t, int32_t>)
KBR_CONVERT_FIRST3(convertFirst3Row_32f8u_C4, float, uint8_t, FromFloat<uint8_t>)
KBR_CONVERT_FIRST3(convertFirst3Row_32f8s_C4, float, int8_t, FromFloat<int8_t>)
KBR_CONVERT_FIRST3(convertFirst3Row_32f16u_C4, float, uint16_t, FromFloat<uint16_t>)
KBR_CONVERT_FIRST3(convertFirst3Row_32f16s_C4, float, int16_t, FromFloat<int16_t>)
KBR_CONVERT_FIRST3(convertFirst3Row_32s8u_C4, int32_t, uint8_t, Saturate<int32_t, uint8_t>)
KBR_CONVERT_FIRST3(convertFirst3Row_32s8s_C4, int32_t, int8_t, Saturate<int32_t, int8_t>)
#undef KBR_CONVERT_FIRST3

}  // namespace kbr
