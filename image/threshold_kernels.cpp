// Threshold region kernels: clamp to a threshold, replacement by a value, and
// two-sided replacement, for 8u, 16s, 16u and 32f in one-, three- and
// four-channel layouts.
//
// One engine serves them all. A per-channel parameter is laid out as one
// vector per phase (the channel of the vector's first element), so that the
// vector loop never computes a channel per element and every row starts
// again at channel 1. Elements are chosen by full-width comparison masks.
#include <cstring>

#include "core/align.h"
#include "core/platform.h"
#include "core/rows.h"
#include "core/store_mode.h"
#include "core/vector_select.h"
#include "image/arith_kernels.h"

namespace kbr {

namespace {

using namespace arith_detail;

inline __m128i notMask(__m128i m) { return _mm_xor_si128(m, _mm_set1_epi32(-1)); }

// Comparisons and extrema per element type. above(s, t) holds where t < s,
// below(s, t) where !(t <= s): for floats a NaN element is below, never above.
// The unsigned comparisons come from saturating subtraction against zero.
template <class T>
struct Ops;

template <>
struct Ops<uint8_t> {
    static __m128i above(__m128i s, __m128i t) {
        return notMask(_mm_cmpeq_epi8(_mm_subs_epu8(s, t), _mm_setzero_si128()));
    }
    static __m128i below(__m128i s, __m128i t) { return above(t, s); }
    static __m128i min(__m128i s, __m128i t) { return _mm_min_epu8(s, t); }
    static __m128i max(__m128i s, __m128i t) { return _mm_max_epu8(s, t); }
};

template <>
struct Ops<int16_t> {
    static __m128i above(__m128i s, __m128i t) { return _mm_cmpgt_epi16(s, t); }
    static __m128i below(__m128i s, __m128i t) { return _mm_cmpgt_epi16(t, s); }
    static __m128i min(__m128i s, __m128i t) { return _mm_min_epi16(s, t); }
    static __m128i max(__m128i s, __m128i t) { return _mm_max_epi16(s, t); }
};

template <>
struct Ops<uint16_t> {
    static __m128i above(__m128i s, __m128i t) {
        return notMask(_mm_cmpeq_epi16(_mm_subs_epu16(s, t), _mm_setzero_si128()));
    }
    static __m128i below(__m128i s, __m128i t) { return above(t, s); }
    static __m128i min(__m128i s, __m128i t) { return _mm_sub_epi16(s, _mm_subs_epu16(s, t)); }
    static __m128i max(__m128i s, __m128i t) { return _mm_add_epi16(t, _mm_subs_epu16(s, t)); }
};

template <>
struct Ops<float> {
    static __m128 f(__m128i v) { return _mm_castsi128_ps(v); }
    static __m128i i(__m128 v) { return _mm_castps_si128(v); }
    static __m128i above(__m128i s, __m128i t) { return i(_mm_cmplt_ps(f(t), f(s))); }
    static __m128i below(__m128i s, __m128i t) { return i(_mm_cmpnle_ps(f(t), f(s))); }
    // s < t ? s : t and s > t ? s : t, NaN and equal zeros giving t. A
    // compare and select rather than minps/maxps: those return a denormal
    // operand flushed to zero when the caller's MXCSR treats denormals as
    // zero, while a select keeps the chosen operand's bits as the
    // single-element steps and the one-dimensional threshold do.
    static __m128i min(__m128i s, __m128i t) { return simd::blend(i(_mm_cmplt_ps(f(s), f(t))), s, t); }
    static __m128i max(__m128i s, __m128i t) { return simd::blend(i(_mm_cmpgt_ps(f(s), f(t))), s, t); }
};

// Rules: vec() on one vector with the parameters of its phase, one() on one
// element with the parameters of its channel, in the same order. one() selects
// through the helpers of vector_select.h rather than with ?: so that a float
// result is always the chosen operand's bits, as in vec(), whatever the
// compiler makes of a conditional.
template <bool kGreater>
struct Clamp {
    static constexpr int kParams = 1;  // threshold
    template <class T>
    static __m128i vec(__m128i s, const __m128i* p) {
        return kGreater ? Ops<T>::min(s, p[0]) : Ops<T>::max(s, p[0]);
    }
    template <class T>
    static T one(T s, const T* p) {
        return kGreater ? simd::pickLess(s, p[0]) : simd::pickGreater(s, p[0]);
    }
};

template <bool kGreater>
struct ToValue {
    static constexpr int kParams = 2;  // threshold, value
    template <class T>
    static __m128i vec(__m128i s, const __m128i* p) {
        return simd::blend(kGreater ? Ops<T>::above(s, p[0]) : Ops<T>::below(s, p[0]), p[1], s);
    }
    template <class T>
    static T one(T s, const T* p) {
        return kGreater ? simd::pick(p[0] < s, p[1], s) : simd::pick(p[0] <= s, s, p[1]);
    }
};

// Where an element is both above the upper and below the lower threshold
// (thresholds out of order) the lower value wins.
struct TwoSided {
    static constexpr int kParams = 4;  // upper threshold, upper value, lower threshold, lower value
    template <class T>
    static __m128i vec(__m128i s, const __m128i* p) {
        return simd::blend(Ops<T>::below(s, p[2]), p[3], simd::blend(Ops<T>::above(s, p[0]), p[1], s));
    }
    template <class T>
    static T one(T s, const T* p) {
        return simd::pick(!(p[2] <= s), p[3], simd::pick(p[0] < s, p[1], s));
    }
};

// kChannels elements per pixel; with kKeepFourth the fourth element of every
// destination pixel keeps its value. param[k] points to one value per
// processed channel.
template <class Rule, class T, int kChannels, bool kKeepFourth>
void thresholdRegion(const T* pSrc, int srcStep, T* pDst, int dstStep, int width, int height, bool stream,
                     const T* const* param) {
    constexpr int K = Rule::kParams;
    constexpr int P = kChannels;
    constexpr int64_t L = 16 / sizeof(T);
    const int processed = kKeepFourth ? 3 : kChannels;

    // Scalar parameters by channel, vector parameters and the keep mask by
    // phase (the channel of a vector's first element).
    T perChannel[P][K] = {};
    for (int c = 0; c < processed; ++c)
        for (int k = 0; k < K; ++k) perChannel[c][k] = param[k][c];
    alignas(16) T lanes[L];
    __m128i perPhase[P][K];
    __m128i keep[P];
    for (int ph = 0; ph < P; ++ph) {
        for (int k = 0; k < K; ++k) {
            for (int64_t i = 0; i < L; ++i) lanes[i] = perChannel[(ph + i) % P][k];
            perPhase[ph][k] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        }
        for (int64_t i = 0; i < L; ++i) {
            const bool kept = kKeepFourth && (ph + i) % P == 3;
            std::memset(&lanes[i], kept ? 0xFF : 0, sizeof(T));
        }
        keep[ph] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }

    const bool inPlace = pSrc == pDst && srcStep == dstStep;
    const int64_t m = int64_t(width) * kChannels;
    auto single = [&](const T* s, T* d, int64_t e) {
        const int c = int(e % P);
        if (!kKeepFourth || c != 3) storeElement(d + e, Rule::template one<T>(loadElement(s + e), perChannel[c]));
    };
    auto vector = [&](const T* s, T* d, int64_t e) {
        const int ph = int(e % P);
        __m128i r = Rule::template vec<T>(loadu(s + e), perPhase[ph]);
        if (kKeepFourth) r = simd::blend(keep[ph], loadu(d + e), r);
        return r;
    };

    for (int64_t y = 0; y < height; ++y) {
        const T* s = rowAt(pSrc, y, srcStep);
        T* d = rowAt(pDst, y, dstStep);
        int64_t e = 0;
        const bool aligns = isAligned(d, sizeof(T));
        if (aligns)
            for (; e < m && !isAligned16(d + e); ++e) single(s, d, e);
        const bool streamRow = stream && aligns && !inPlace && isAligned16(s + e);
        const StoreMode mode = streamRow ? StoreMode::Stream : (aligns ? StoreMode::Aligned : StoreMode::Unaligned);
        for (; e + 2 * L <= m; e += 2 * L) {
            for (int64_t j = 0; j < 2 * L; j += L) storeVector(d + e + j, vector(s, d, e + j), mode);
        }
        if (e + L <= m) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + e), vector(s, d, e));
            e += L;
        }
        for (; e < m; ++e) single(s, d, e);
    }
}

// Kernels without a streaming flag pass kNoFlag. Those that take one end
// with a store fence, also when the flag is 0.
constexpr int kNoFlag = -1;

template <class Rule, class T, int C, bool Keep = false, class... Params>
void run(const T* s, int ss, T* d, int ds, int w, int h, int stream, const Params*... params) {
    const StreamFence fence(stream != kNoFlag);
    const T* const param[] = {params...};
    thresholdRegion<Rule, T, C, Keep>(s, ss, d, ds, w, h, stream == 1, param);
}

// The form flag becomes a template argument once per call.
template <template <bool> class Rule, class T, int C, bool Keep = false, class... Params>
void runForm(ThresholdForm form, const T* s, int ss, T* d, int ds, int w, int h, int stream, const Params*... p) {
    if (form != ThresholdLess)
        run<Rule<true>, T, C, Keep>(s, ss, d, ds, w, h, stream, p...);
    else
        run<Rule<false>, T, C, Keep>(s, ss, d, ds, w, h, stream, p...);
}

}  // namespace

#define HEAD(T) const T *s, int ss, T *d, int ds, int w, int h
#define ARGS s, ss, d, ds, w, h

// ---------------------------------------------------------------- clamp ----
void thresholdClampKernel_8u_C1R(HEAD(uint8_t), int t, ThresholdForm form) {
    const uint8_t tt = uint8_t(t);
    runForm<Clamp, uint8_t, 1>(form, ARGS, kNoFlag, &tt);
}
void thresholdClampKernel_8u_C3R(HEAD(uint8_t), const uint8_t* t, ThresholdForm form) {
    runForm<Clamp, uint8_t, 3>(form, ARGS, kNoFlag, t);
}
void thresholdClampFirst3Kernel_8u_C4R(HEAD(uint8_t), const uint8_t* t, ThresholdForm form) {
    runForm<Clamp, uint8_t, 4, true>(form, ARGS, kNoFlag, t);
}
void thresholdClampKernel_16s_C1R(HEAD(int16_t), int t, ThresholdForm form) {
    const int16_t tt = int16_t(t);
    runForm<Clamp, int16_t, 1>(form, ARGS, kNoFlag, &tt);
}
void thresholdClampKernel_16s_C3R(HEAD(int16_t), const int16_t* t, ThresholdForm form) {
    runForm<Clamp, int16_t, 3>(form, ARGS, kNoFlag, t);
}
void thresholdClampFirst3Kernel_16s_C4R(HEAD(int16_t), const int16_t* t, ThresholdForm form) {
    runForm<Clamp, int16_t, 4, true>(form, ARGS, kNoFlag, t);
}
void thresholdClampKernel_32f_C1R(HEAD(float), const float* t, ThresholdForm form) {
    arithKernels().clamp32fC1(ARGS, t, form);
}
void thresholdClampKernel_32f_C3R(HEAD(float), const float* t, ThresholdForm form) {
    runForm<Clamp, float, 3>(form, ARGS, kNoFlag, t);
}
void thresholdClampKernel_16u_C1R(HEAD(uint16_t), int t, ThresholdForm form, int stream) {
    const uint16_t tt = uint16_t(t);
    runForm<Clamp, uint16_t, 1>(form, ARGS, stream, &tt);
}
void thresholdClampKernel_16u_C3R(HEAD(uint16_t), const uint16_t* t, ThresholdForm form, int stream) {
    runForm<Clamp, uint16_t, 3>(form, ARGS, stream, t);
}
void thresholdClampFirst3Kernel_16u_C4R(HEAD(uint16_t), const uint16_t* t, ThresholdForm form) {
    runForm<Clamp, uint16_t, 4, true>(form, ARGS, kNoFlag, t);
}
void thresholdClampFirst3Kernel_32f_C4R(HEAD(float), const float* t, ThresholdForm form) {
    runForm<Clamp, float, 4, true>(form, ARGS, kNoFlag, t);
}

// ---------------------------------------------------------- replacement ----
#define KBR_TO_VALUE_BY_VALUE(name, T)                         \
    void name(HEAD(T), int t, int v, ThresholdForm form) {     \
        const T tt = T(t), vv = T(v);                          \
        runForm<ToValue, T, 1>(form, ARGS, kNoFlag, &tt, &vv); \
    }
#define KBR_TO_VALUE_BY_POINTER(name, T, C, Keep)                    \
    void name(HEAD(T), const T* t, const T* v, ThresholdForm form) { \
        runForm<ToValue, T, C, Keep>(form, ARGS, kNoFlag, t, v);     \
    }
KBR_TO_VALUE_BY_VALUE(thresholdToValueKernel_8u_C1R, uint8_t)
KBR_TO_VALUE_BY_POINTER(thresholdToValueKernel_8u_C3R, uint8_t, 3, false)
KBR_TO_VALUE_BY_POINTER(thresholdToValueFirst3Kernel_8u_C4R, uint8_t, 4, true)
KBR_TO_VALUE_BY_VALUE(thresholdToValueKernel_16s_C1R, int16_t)
KBR_TO_VALUE_BY_POINTER(thresholdToValueKernel_16s_C3R, int16_t, 3, false)
KBR_TO_VALUE_BY_POINTER(thresholdToValueFirst3Kernel_16s_C4R, int16_t, 4, true)
KBR_TO_VALUE_BY_POINTER(thresholdToValueFirst3Kernel_16u_C4R, uint16_t, 4, true)
KBR_TO_VALUE_BY_POINTER(thresholdToValueKernel_32f_C1R, float, 1, false)
KBR_TO_VALUE_BY_POINTER(thresholdToValueKernel_32f_C3R, float, 3, false)
KBR_TO_VALUE_BY_POINTER(thresholdToValueFirst3Kernel_32f_C4R, float, 4, true)
#undef KBR_TO_VALUE_BY_VALUE
#undef KBR_TO_VALUE_BY_POINTER

void thresholdToValueKernel_16u_C1R(HEAD(uint16_t), int t, int v, ThresholdForm form, int stream) {
    const uint16_t tt = uint16_t(t), vv = uint16_t(v);
    runForm<ToValue, uint16_t, 1>(form, ARGS, stream, &tt, &vv);
}
void thresholdToValueKernel_16u_C3R(HEAD(uint16_t), const uint16_t* t, const uint16_t* v, ThresholdForm form,
                                    int stream) {
    runForm<ToValue, uint16_t, 3>(form, ARGS, stream, t, v);
}

// Above or below, all four channels. The 16u in-place route never streams.
#define KBR_TO_VALUE_C4(name, T, kGreater) \
    void name(HEAD(T), const T* t, const T* v) { run<ToValue<kGreater>, T, 4>(ARGS, kNoFlag, t, v); }
#define KBR_TO_VALUE_C4_STREAM(name, T, kGreater) \
    void name(HEAD(T), const T* t, const T* v, int stream) { run<ToValue<kGreater>, T, 4>(ARGS, stream, t, v); }
KBR_TO_VALUE_C4(thresholdAboveToValueKernel_8u_C4R, uint8_t, true)
KBR_TO_VALUE_C4(thresholdAboveToValueKernel_16s_C4R, int16_t, true)
KBR_TO_VALUE_C4_STREAM(thresholdAboveToValueKernel_16u_C4R, uint16_t, true)
KBR_TO_VALUE_C4(thresholdAboveToValueKernel_32f_C4R, float, true)
KBR_TO_VALUE_C4(thresholdBelowToValueKernel_8u_C4R, uint8_t, false)
KBR_TO_VALUE_C4(thresholdBelowToValueKernel_16s_C4R, int16_t, false)
KBR_TO_VALUE_C4_STREAM(thresholdBelowToValueKernel_16u_C4R, uint16_t, false)
KBR_TO_VALUE_C4(thresholdBelowToValueKernel_32f_C4R, float, false)
#undef KBR_TO_VALUE_C4
#undef KBR_TO_VALUE_C4_STREAM

// ------------------------------------------------------------ two-sided ----
#define KBR_TWO_SIDED_BY_VALUE(name, T)                                 \
    void name(HEAD(T), int tU, int vU, int tL, int vL) {                \
        const T p[4] = {T(tU), T(vU), T(tL), T(vL)};                    \
        run<TwoSided, T, 1>(ARGS, kNoFlag, &p[0], &p[1], &p[2], &p[3]); \
    }
#define KBR_TWO_SIDED_BY_POINTER(name, T, C, Keep)                           \
    void name(HEAD(T), const T* tU, const T* vU, const T* tL, const T* vL) { \
        run<TwoSided, T, C, Keep>(ARGS, kNoFlag, tU, vU, tL, vL);            \
    }
KBR_TWO_SIDED_BY_VALUE(thresholdTwoSidedKernel_8u_C1R, uint8_t)
KBR_TWO_SIDED_BY_POINTER(thresholdTwoSidedKernel_8u_C3R, uint8_t, 3, false)
KBR_TWO_SIDED_BY_POINTER(thresholdTwoSidedFirst3Kernel_8u_C4R, uint8_t, 4, true)
KBR_TWO_SIDED_BY_VALUE(thresholdTwoSidedKernel_16s_C1R, int16_t)
KBR_TWO_SIDED_BY_POINTER(thresholdTwoSidedKernel_16s_C3R, int16_t, 3, false)
KBR_TWO_SIDED_BY_POINTER(thresholdTwoSidedFirst3Kernel_16s_C4R, int16_t, 4, true)
KBR_TWO_SIDED_BY_POINTER(thresholdTwoSidedFirst3Kernel_16u_C4R, uint16_t, 4, true)
KBR_TWO_SIDED_BY_POINTER(thresholdTwoSidedKernel_32f_C1R, float, 1, false)
KBR_TWO_SIDED_BY_POINTER(thresholdTwoSidedKernel_32f_C3R, float, 3, false)
KBR_TWO_SIDED_BY_POINTER(thresholdTwoSidedFirst3Kernel_32f_C4R, float, 4, true)
#undef KBR_TWO_SIDED_BY_VALUE
#undef KBR_TWO_SIDED_BY_POINTER

void thresholdTwoSidedKernel_16u_C1R(HEAD(uint16_t), int tU, int vU, int tL, int vL, int stream) {
    const uint16_t p[4] = {uint16_t(tU), uint16_t(vU), uint16_t(tL), uint16_t(vL)};
    run<TwoSided, uint16_t, 1>(ARGS, stream, &p[0], &p[1], &p[2], &p[3]);
}
void thresholdTwoSidedKernel_16u_C3R(HEAD(uint16_t), const uint16_t* tU, const uint16_t* vU, const uint16_t* tL,
                                     const uint16_t* vL, int stream) {
    run<TwoSided, uint16_t, 3>(ARGS, stream, tU, vU, tL, vL);
}

#undef HEAD
#undef ARGS

}  // namespace kbr
