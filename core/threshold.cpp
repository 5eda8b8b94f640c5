// Threshold kernels on real vectors and on the magnitude of complex pairs.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/align.h"
#include "core/element.h"
#include "core/vector_kernels.h"
#include "core/vector_select.h"

namespace kbr {
namespace {

using simd::pick;
using simd::pickGreater;
using simd::pickLess;
using simd::Reg;

// Applies `one` to every element, with the middle of the row in registers
// through `vec`: single elements until the destination is 16-byte aligned,
// then aligned stores. Every element is loaded before its result is stored,
// so pSrc may equal pDst.
template <class T, class One, class Vec>
void mapRow(const T* pSrc, T* pDst, int32_t len, One one, Vec vec) {
    using R = Reg<T>;
    // Lanes per 16-byte register: 4 for float, 2 for double, 8 for int16_t.
    constexpr std::size_t kLanes = 16 / sizeof(T);
    const std::size_t n = std::size_t(len);
    std::size_t i = 0;
    // When this test fails, the vector part is skipped and the final loop handles the whole row
    // one element at a time.
    if (isAligned(pDst, sizeof(T))) {
        // The `i < n` check stops the head loop early when the row is shorter than the head, and
        // the later loops then do nothing.
        const std::size_t head = headToAlign16(pDst);
        for (; i < head && i < n; ++i) storeElement(pDst + i, one(loadElement(pSrc + i)));
        // Both registers are loaded before either is stored. Example: float, n = 19, head = 1:
        // element 0 goes singly, this loop covers 1..8 and 9..16, the single-register step is
        // skipped because 17 + 4 > 19, and 17 and 18 go singly.
        for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
            const auto a = R::loadu(pSrc + i);
            const auto b = R::loadu(pSrc + i + kLanes);
            R::store(pDst + i, vec(a));
            R::store(pDst + i + kLanes, vec(b));
        }
        // At most one register is left over, since fewer than 2 * kLanes elements remain after the
        // paired loop.
        if (i + kLanes <= n) {
            R::store(pDst + i, vec(R::loadu(pSrc + i)));
            i += kLanes;
        }
    }
    // Tail of the row, or every element when the destination failed the alignment test.
    for (; i < n; ++i) storeElement(pDst + i, one(loadElement(pSrc + i)));
}

// Element by element, for the members that nothing in the library calls.
template <class T, class One>
void mapScalar(const T* pSrc, T* pDst, int32_t len, One one) {
    // Each element is read before the same index is written, so in-place calls with pSrc == pDst
    // are correct here too.
    for (int32_t i = 0; i < len; ++i) pDst[i] = one(pSrc[i]);
}

// lower: x < t ? x : t; raise: x > t ? x : t (NaN elements become t).
template <class T>
void clampFloat(T t, const T* pSrc, T* pDst, int32_t len, bool lower) {
    // Broadcast once, outside the row, for the vector body.
    const auto tv = Reg<T>::set1(t);
    // `run` receives an op whose type carries static `one` and `vec`. The type is recovered
    // through decltype so that both lambdas below can name it.
    const auto run = [&](auto op) {
        using Op = decltype(op);
        mapRow(pSrc, pDst, len, [t](T x) { return Op::one(x, t); }, [tv](auto v) { return Op::vec(v, tv); });
    };
    // lower comes from the caller's flag. The lowering branch keeps values at or below t and
    // replaces larger ones by t.
    if (lower) simd::withLess(run);
    else simd::withGreater(run);
}

// Two's-complement negation without signed overflow (-INT_MIN is INT_MIN).
template <class T>
T negateWrapped(T t) {
    using U = std::make_unsigned_t<T>;
    // The inner U(0) - U(t) is computed in int for 16-bit types, so the outer U() wraps it back.
    // Example for int16_t: t = 5 gives 65531, read as -5; t = -32768 gives 32768, read as -32768.
    return T(U(U(0) - U(t)));
}

// |x| below t becomes t carrying the sign bit of x.
template <class T>
T absBelowFloat(T x, T t) {
    using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    // Top bit of the 32- or 64-bit word, the IEEE sign bit.
    constexpr U sign = U(1) << (8 * sizeof(U) - 1);
    const U bx = std::bit_cast<U>(x);
    // Clearing the sign bit gives |x| also for -0 and NaN, without a floating-point compare.
    const T a = std::bit_cast<T>(bx & ~sign);
    // Example: x = -0.5, t = 1 gives |x| = 0.5, raised to 1, and the sign bit of x is ORed back,
    // so the result is -1.
    return std::bit_cast<T>(std::bit_cast<U>(pickGreater(a, t)) | (bx & sign));
}

template <class T>
T negated(T t) {
    // Floating-point negation is exact. Integers go through the wrapping form so that the minimum
    // value does not overflow.
    if constexpr (std::is_floating_point_v<T>) return -t;
    else return negateWrapped(t);
}
// x clamped to [-t, t]: lowered to t first, then raised to -t (a NaN
// becomes t by the first step).
template <class T>
void absAbove(const T* pSrc, T* pDst, int32_t len, T t) {
    // Computed once per row instead of per element. Example t = 3: x = 5 gives 3, x = -7 gives -3,
    // x = 2 stays 2.
    const T negT = negated(t);
    mapScalar(pSrc, pDst, len, [=](T x) { return pickGreater(pickLess(x, t), negT); });
}

// Values below t (and NaNs) become v; for integers "not t <= x" is x < t.
template <class T>
void belowToValue(const T* pSrc, T* pDst, int32_t len, T t, T v) {
    // A NaN fails `t <= x`, so it takes v. Integers have no NaN, so only x < t is replaced.
    mapScalar(pSrc, pDst, len, [=](T x) { return pick(t <= x, x, v); });
}
// Values above t become v; NaNs stay.
template <class T>
void aboveToValue(const T* pSrc, T* pDst, int32_t len, T t, T v) {
    // A NaN fails `t < x` and keeps its own value.
    mapScalar(pSrc, pDst, len, [=](T x) { return pick(t < x, v, x); });
}

// The low test is written as !(tLow <= x), so a NaN takes vLow. Example: tLow = 5, tHigh = 3, x =
// 4: the low test holds and gives vLow, although 4 > 3.
template <class T>
void belowAboveFloat(const T* pSrc, T* pDst, int32_t len, T tLow, T vLow, T tHigh, T vHigh) {
    // Below wins where both hold (only when tLow > tHigh).
    mapScalar(pSrc, pDst, len, [=](T x) { return pick(!(tLow <= x), vLow, pick(tHigh < x, vHigh, x)); });
}

template <class T>
void belowAboveInt(const T* pSrc, T* pDst, int32_t len, T tLow, T vLow, T tHigh, T vHigh) {
    // The low test is again checked first, so when tLow > tHigh an element meeting both tests
    // takes vLow.
    mapScalar(pSrc, pDst, len, [=](T x) { return x < tLow ? vLow : (tHigh < x ? vHigh : x); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Real clamps
// ---------------------------------------------------------------------------

StatusCode threshold_32f(const float* pSrc, float* pDst, int32_t len, float threshold, int32_t cmpOp) {
    // Only this entry point checks its arguments and returns a status. The other public functions
    // here trust pointers, len and flag.
    if (!pSrc || !pDst) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    if (cmpOp != CompareOpLess && cmpOp != CompareOpGreater) return StatusBadArgument;
    // CompareOpGreater maps to flag 1, the lowering clamp: values above threshold drop to it.
    // CompareOpLess raises values below it.
    thresholdClamp_32f(&threshold, pSrc, pDst, len, cmpOp == CompareOpGreater ? 1 : 0);
    return StatusOk;
}

void thresholdClamp_32f(const float* pThreshold, const float* pSrc, float* pDst, int32_t len, int32_t flag) {
    // Only flag 1 lowers. Any other value, 2 included, raises, unlike the 64f forms below.
    clampFloat(*pThreshold, pSrc, pDst, len, flag == 1);
}
void thresholdClamp_32f_I(const float* pThreshold, float* pSrcDst, int32_t len, int32_t flag) {
    // In place through mapRow, which loads each element before storing it.
    clampFloat(*pThreshold, pSrcDst, pSrcDst, len, flag == 1);
}
void thresholdClamp_64f(const double* pThreshold, const double* pSrc, double* pDst, int32_t len, int32_t flag) {
    // Here any nonzero flag lowers.
    clampFloat(*pThreshold, pSrc, pDst, len, flag != 0);
}
void thresholdClamp_64f_I(const double* pThreshold, double* pSrcDst, int32_t len, int32_t flag) {
    clampFloat(*pThreshold, pSrcDst, pSrcDst, len, flag != 0);
}
void thresholdClamp_16s(int16_t threshold, const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t flag) {
    // The vector body uses SSE2 signed 16-bit min and max on eight lanes at a time, and the
    // lambdas give the same result for single elements.
    const __m128i tv = _mm_set1_epi16(threshold);
    const int16_t t = threshold;
    // Nonzero flag lowers: min with t, paired with pickLess for single elements.
    if (flag != 0)
        mapRow(pSrc, pDst, len, [t](int16_t x) { return pickLess(x, t); }, [tv](__m128i v) { return _mm_min_epi16(v, tv); });
    else
        mapRow(pSrc, pDst, len, [t](int16_t x) { return pickGreater(x, t); }, [tv](__m128i v) { return _mm_max_epi16(v, tv); });
}

void thresholdBelow_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t threshold) {
    // Raises values below threshold to it. Example threshold 0: -4 becomes 0 and 7 stays.
    mapScalar(pSrc, pDst, len, [threshold](int32_t x) { return pickGreater(x, threshold); });
}
void thresholdBelow_32s_I(int32_t* pSrcDst, int32_t len, int32_t threshold) {
    thresholdBelow_32s(pSrcDst, pSrcDst, len, threshold);
}
void thresholdAbove_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t threshold) {
    // Lowers values above threshold to it, so each output is at most threshold.
    mapScalar(pSrc, pDst, len, [threshold](int32_t x) { return pickLess(x, threshold); });
}
void thresholdAbove_32s_I(int32_t* pSrcDst, int32_t len, int32_t threshold) {
    thresholdAbove_32s(pSrcDst, pSrcDst, len, threshold);
}

// ---------------------------------------------------------------------------
// Replacement by values
// ---------------------------------------------------------------------------

void thresholdBelowToValue_32f(const float* pSrc, float* pDst, int32_t len, const float* pThreshold,
                               const float* pValue) {
    // Threshold and value are read once, before the row is processed.
    belowToValue(pSrc, pDst, len, *pThreshold, *pValue);
}
void thresholdAboveToValue_32f(const float* pSrc, float* pDst, int32_t len, const float* pThreshold,
                               const float* pValue) {
    aboveToValue(pSrc, pDst, len, *pThreshold, *pValue);
}
void thresholdBelowToValue_64f(const double* pSrc, double* pDst, int32_t len, const double* pThreshold,
                               const double* pValue) {
    belowToValue(pSrc, pDst, len, *pThreshold, *pValue);
}
void thresholdAboveToValue_64f(const double* pSrc, double* pDst, int32_t len, const double* pThreshold,
                               const double* pValue) {
    aboveToValue(pSrc, pDst, len, *pThreshold, *pValue);
}
void thresholdBelowToValue_64f_I(double* pSrcDst, int32_t len, const double* pThreshold, const double* pValue) {
    thresholdBelowToValue_64f(pSrcDst, pSrcDst, len, pThreshold, pValue);
}
void thresholdAboveToValue_64f_I(double* pSrcDst, int32_t len, const double* pThreshold, const double* pValue) {
    thresholdAboveToValue_64f(pSrcDst, pSrcDst, len, pThreshold, pValue);
}
void thresholdBelowToValue_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t threshold, int16_t value) {
    // Integer inputs have no NaN, so `t <= x` replaces exactly the elements below t.
    belowToValue(pSrc, pDst, len, threshold, value);
}
void thresholdAboveToValue_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t threshold, int16_t value) {
    aboveToValue(pSrc, pDst, len, threshold, value);
}

void thresholdBelowAboveToValues_32f(const float* pSrc, float* pDst, int32_t len, const float* pThresholdLow,
                                     const float* pValueLow, const float* pThresholdHigh, const float* pValueHigh) {
    // Thresholds and values are read once and passed by value.
    belowAboveFloat(pSrc, pDst, len, *pThresholdLow, *pValueLow, *pThresholdHigh, *pValueHigh);
}
void thresholdBelowAboveToValues_32f_I(float* pSrcDst, int32_t len, const float* pThresholdLow,
                                       const float* pValueLow, const float* pThresholdHigh,
                                       const float* pValueHigh) {
    belowAboveFloat(pSrcDst, pSrcDst, len, *pThresholdLow, *pValueLow, *pThresholdHigh, *pValueHigh);
}
void thresholdBelowAboveToValues_64f(const double* pSrc, double* pDst, int32_t len, const double* pThresholdLow,
                                     const double* pValueLow, const double* pThresholdHigh,
                                     const double* pValueHigh) {
    belowAboveFloat(pSrc, pDst, len, *pThresholdLow, *pValueLow, *pThresholdHigh, *pValueHigh);
}
void thresholdBelowAboveToValues_64f_I(double* pSrcDst, int32_t len, const double* pThresholdLow,
                                       const double* pValueLow, const double* pThresholdHigh,
                                       const double* pValueHigh) {
    belowAboveFloat(pSrcDst, pSrcDst, len, *pThresholdLow, *pValueLow, *pThresholdHigh, *pValueHigh);
}
void thresholdBelowAboveToValues_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t thresholdLow,
                                     int16_t valueLow, int16_t thresholdHigh, int16_t valueHigh) {
    // Integer types take the plain ternary, since no NaN case arises.
    belowAboveInt(pSrc, pDst, len, thresholdLow, valueLow, thresholdHigh, valueHigh);
}
void thresholdBelowAboveToValues_16s_I(int16_t* pSrcDst, int32_t len, int16_t thresholdLow, int16_t valueLow,
                                       int16_t thresholdHigh, int16_t valueHigh) {
    belowAboveInt(pSrcDst, pSrcDst, len, thresholdLow, valueLow, thresholdHigh, valueHigh);
}
void thresholdBelowAboveToValues_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t thresholdLow,
                                     int32_t valueLow, int32_t thresholdHigh, int32_t valueHigh) {
    belowAboveInt(pSrc, pDst, len, thresholdLow, valueLow, thresholdHigh, valueHigh);
}
void thresholdBelowAboveToValues_32s_I(int32_t* pSrcDst, int32_t len, int32_t thresholdLow, int32_t valueLow,
                                       int32_t thresholdHigh, int32_t valueHigh) {
    belowAboveInt(pSrcDst, pSrcDst, len, thresholdLow, valueLow, thresholdHigh, valueHigh);
}

// ---------------------------------------------------------------------------
// Absolute-value thresholds
// ---------------------------------------------------------------------------

void thresholdAbsAbove_32f(const float* pSrc, float* pDst, int32_t len, const float* pThreshold) {
    // absAbove clamps into [-t, t] with two scalar picks per element.
    absAbove(pSrc, pDst, len, *pThreshold);
}
void thresholdAbsBelow_32f(const float* pSrc, float* pDst, int32_t len, const float* pThreshold) {
    // The threshold is captured by value, so pThreshold is read once.
    mapScalar(pSrc, pDst, len, [t = *pThreshold](float x) { return absBelowFloat(x, t); });
}
void thresholdAbsAbove_64f(const double* pSrc, double* pDst, int32_t len, const double* pThreshold) {
    absAbove(pSrc, pDst, len, *pThreshold);
}
void thresholdAbsBelow_64f(const double* pSrc, double* pDst, int32_t len, const double* pThreshold) {
    mapScalar(pSrc, pDst, len, [t = *pThreshold](double x) { return absBelowFloat(x, t); });
}
void thresholdAbsAbove_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t threshold) {
    // -t is formed with wrapping negation, so threshold -32768 does not overflow.
    absAbove(pSrc, pDst, len, threshold);
}
// Clamps the unsigned view of x into [t, 65536 - t]: negative x of magnitude
// below t meet the upper bound, which is -t read back as signed.
void thresholdAbsBelow_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t threshold) {
    // Example t = 100: lo = 100, hi = 65436. x = 50 becomes 100; x = -50 (u 65486) drops to 65436,
    // which is -100; x = 500 and x = -500 (u 65036) stay; x = 0 becomes +100.
    const uint16_t lo = uint16_t(threshold), hi = uint16_t(negateWrapped(threshold));
    mapScalar(pSrc, pDst, len, [=](int16_t x) {
        uint16_t u = uint16_t(x);
        u = u > lo ? u : lo;
        u = u < hi ? u : hi;
        return int16_t(u);
    });
}
void thresholdAbsAbove_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t threshold) {
    absAbove(pSrc, pDst, len, threshold);
}
void thresholdAbsBelow_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t threshold) {
    // Example t = 10: x = 0 becomes 10, x = -3 becomes -10, x = 12 and x = -12 stay. Zero is
    // treated as positive.
    const int32_t t = threshold, negT = negateWrapped(threshold);
    mapScalar(pSrc, pDst, len, [=](int32_t x) {
        if (x >= 0) return x > t ? x : t;
        return x < negT ? x : negT;
    });
}

// ---------------------------------------------------------------------------
// Complex magnitude thresholds
// ---------------------------------------------------------------------------

namespace {

// One component of a rescaled 16-bit pair: the magnitude is rounded down when
// lowering and up when raising, except within the margin e of an integer.
int16_t rescale16(int16_t u, double s, double e) {
    // e shifts the value before trunc. When lowering, e is tiny, so trunc acts as floor: 3.7 gives
    // 3. When raising, e is just under 1, so it acts as ceiling: 3.7 gives 4, while 3.0 stays 3.
    const double a = std::trunc(std::fabs(double(u)) * s + e);
    // Saturates at 32767, so the negative side reaches at most -32767.
    const int32_t m = a < 32767.0 ? int32_t(a) : 32767;
    return int16_t(u < 0 ? -m : m);
}

template <class T, class M>
void replaceByMagnitude(const T* pSrc, T* pDst, int32_t len, const T* pValue, M replace) {
    // One replacement pair, read once. Every selected pair gets the same value.
    const T vr = pValue[0], vi = pValue[1];
    // Pair index in size_t so that 2 * k cannot wrap a 32-bit int.
    for (std::size_t k = 0; k < std::size_t(len); ++k) {
        const T re = pSrc[2 * k], im = pSrc[2 * k + 1];
        // Both components of a pair are read before either is written, which keeps in-place calls
        // correct.
        const bool r = replace(re, im);
        pDst[2 * k] = r ? vr : re;
        pDst[2 * k + 1] = r ? vi : im;
    }
}

// y = r * (L / 2) * (3 - m * r * r): the reciprocal-square-root estimate of
// m refined by one Newton step, times L, so that y approximates L / sqrt(m).
inline __m128 levelFactor(__m128 m, __m128 halfLevel) {
    // _mm_rsqrt_ps gives only an approximate reciprocal square root, which is why the Newton step
    // follows.
    const __m128 r = _mm_rsqrt_ps(m);
    // corr = 3 - m * r^2. Newton gives r * (3 - m * r^2) / 2, and the /2 is folded into halfLevel
    // together with L.
    const __m128 corr = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(m, r), r));
    return _mm_mul_ps(_mm_mul_ps(r, halfLevel), corr);
}

struct Magnitude32fc {
    // levelSq is compared against the squared magnitude, so no square root is taken for pairs that
    // stay unchanged.
    __m128 level, levelSq, halfLevel;
    __m128 levelOnReal;  // (L, 0, L, 0): added to the real part of zero pairs
    // Factor for pairs rescaled with m taken as L^2 (about 1). A level whose
    // square vanishes or overflows would make it NaN and turn pairs that
    // need no rescaling into NaN; those keep their values instead.
    __m128 levelSelf;
    bool lower;

    Magnitude32fc(float L, bool lowerDir) : lower(lowerDir) {
        level = _mm_set1_ps(L);
        levelSq = _mm_set1_ps(L * L);
        halfLevel = _mm_set1_ps(L * 0.5f);
        levelOnReal = _mm_setr_ps(L, 0.0f, L, 0.0f);
        // Lanes that are not rescaled are multiplied by this factor instead of by their own, so
        // they keep their values up to the estimate's error.
        levelSelf = levelFactor(levelSq, halfLevel);
        // All lanes hold the same value, so lane 0 stands for all four. A non-finite value becomes
        // exactly 1.
        if (!std::isfinite(_mm_cvtss_f32(levelSelf))) levelSelf = _mm_set1_ps(1.0f);
    }

    // Four pairs in two registers; `valid` masks the lanes that hold pairs.
    // Returns false when no pair is to be rescaled (the group is left as is).
    bool group(__m128& v0, __m128& v1, __m128 valid) const {
        // v0 = (re0, im0, re1, im1) and v1 = (re2, im2, re3, im3). The horizontal add of the
        // squares gives one squared magnitude per pair, in pair order.
        const __m128 m = _mm_hadd_ps(_mm_mul_ps(v0, v0), _mm_mul_ps(v1, v1));
        // NaN magnitudes compare false in both directions and never count as hits.
        const __m128 hit = _mm_and_ps(valid, lower ? _mm_cmpgt_ps(m, levelSq) : _mm_cmplt_ps(m, levelSq));
        // No hit in any valid lane: the caller may skip storing.
        if (_mm_movemask_ps(hit) == 0) return false;
        // Raising moves a zero pair to (L, im) first and treats it as being
        // at the level already.
        const __m128 zero = lower ? _mm_setzero_ps() : _mm_and_ps(hit, _mm_cmpeq_ps(m, _mm_setzero_ps()));
        // Lanes that are zero pairs or not hit take levelSelf.
        const __m128 atLevel = _mm_or_ps(zero, _mm_andnot_ps(hit, _mm_castsi128_ps(_mm_set1_epi32(-1))));
        // Example: raising with L = 2, pair (0, 0) is a hit with m = 0. It becomes (2, 0), then
        // times levelSelf (about 1), ending at about (2, 0).
        const __m128 y = simd::blend(atLevel, levelSelf, levelFactor(m, halfLevel));
        const __m128 realMask = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
        // The unpack duplicates each pair's mask into both of its lanes, (z0, z0, z1, z1). The AND
        // then keeps only the real-part lanes.
        const __m128 z01 = _mm_and_ps(_mm_unpacklo_ps(zero, zero), realMask);
        const __m128 z23 = _mm_and_ps(_mm_unpackhi_ps(zero, zero), realMask);
        v0 = simd::blend(z01, _mm_add_ps(v0, levelOnReal), v0);
        v1 = simd::blend(z23, _mm_add_ps(v1, levelOnReal), v1);
        // (y0, y0, y1, y1) matches v0's layout, so both parts of a pair share one factor.
        v0 = _mm_mul_ps(v0, _mm_unpacklo_ps(y, y));
        v1 = _mm_mul_ps(v1, _mm_unpackhi_ps(y, y));
        return true;
    }
};

void magnitude32fc(float L, const float* pSrc, float* pDst, int32_t len, bool lower) {
    const Magnitude32fc k(L, lower);
    // Every lane valid: the main loop only sees full groups of four pairs.
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // Pair indices in 64 bits: twice a pair count can pass 2^31.
    const std::size_t n = std::size_t(len);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 v0 = _mm_loadu_ps(pSrc + 2 * i), v1 = _mm_loadu_ps(pSrc + 2 * i + 4);
        // In place with no hit, the unchanged values are not written back. With distinct buffers,
        // every group is copied.
        if (k.group(v0, v1, all) || pSrc != pDst) {
            _mm_storeu_ps(pDst + 2 * i, v0);
            _mm_storeu_ps(pDst + 2 * i + 4, v1);
        }
    }
    if (i < n) {
        // The last one to three pairs form a group of their own.
        const int32_t rest = int32_t(n - i);
        // Zero-filled so that unused lanes hold defined values. `valid` still excludes them, or a
        // zero lane would count as below the level when raising.
        float buf[8] = {};
        std::memcpy(buf, pSrc + 2 * i, std::size_t(rest) * 2 * sizeof(float));
        __m128 v0 = _mm_loadu_ps(buf), v1 = _mm_loadu_ps(buf + 4);
        const __m128 valid = _mm_castsi128_ps(
            _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(rest)));
        // The result is ignored: buf is always copied back, since its values came from the source
        // anyway.
        k.group(v0, v1, valid);
        _mm_storeu_ps(buf, v0);
        _mm_storeu_ps(buf + 4, v1);
        // Only `rest` pairs are copied, so nothing past the row is written.
        std::memcpy(pDst + 2 * i, buf, std::size_t(rest) * 2 * sizeof(float));
    }
}

}  // namespace

void thresholdMagnitude_16sc(int16_t level, const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t flag) {
    const bool lower = flag != 0;
    // 64 bits because m below can reach 2 * 32768^2 = 2^31, which overflows int32_t.
    const int64_t levelSq = int64_t(level) * level;
    // Margins passed to rescale16: floor when lowering, ceiling when raising.
    const double e = lower ? 1.25e-11 : 0.9999999999582077;
    for (std::size_t k = 0; k < std::size_t(len); ++k) {
        const int16_t re = pSrc[2 * k], im = pSrc[2 * k + 1];
        const int64_t m = int64_t(re) * re + int64_t(im) * im;
        int16_t outRe = re, outIm = im;
        if (lower ? m > levelSq : m < levelSq) {
            // Only raising can reach this branch, because lowering needs m > levelSq >= 0.
            if (m == 0) {
                outRe = level;
                outIm = 0;
            } else {
                // s = |level| / |z|. Example: level 10, raising, pair (3, 4): m = 25, s = 2, 6.0 +
                // e truncates to 6, giving (6, 8).
                const double s = std::sqrt(double(levelSq) / double(m));
                outRe = rescale16(re, s, e);
                outIm = rescale16(im, s, e);
            }
        }
        pDst[2 * k] = outRe;
        pDst[2 * k + 1] = outIm;
    }
}

void thresholdMagnitude_32fc(const float* pLevel, const float* pSrc, float* pDst, int32_t len, int32_t flag) {
    // Only flag 1 lowers here, while the 16sc and 64fc forms lower on any nonzero flag.
    magnitude32fc(*pLevel, pSrc, pDst, len, flag == 1);
}
void thresholdMagnitude_32fc_I(const float* pLevel, float* pSrcDst, int32_t len, int32_t flag) {
    magnitude32fc(*pLevel, pSrcDst, pSrcDst, len, flag == 1);
}

void thresholdMagnitude_64fc(const double* pLevel, const double* pSrc, double* pDst, int32_t len, int32_t flag) {
    const bool lower = flag != 0;
    const double L = *pLevel, levelSq = L * L;
    for (std::size_t k = 0; k < std::size_t(len); ++k) {
        double re = pSrc[2 * k], im = pSrc[2 * k + 1];
        // A NaN m fails both comparisons, so such pairs are copied unchanged.
        const double m = re * re + im * im;
        if (lower ? m > levelSq : m < levelSq) {
            if (m == 0.0) {
                re = L;  // the imaginary zero keeps its sign
            } else {
                // Example: L = 5, lowering, pair (6, 8): m = 100, s = 0.5, giving (3, 4).
                const double s = std::sqrt(levelSq / m);
                re *= s;
                im *= s;
            }
        }
        pDst[2 * k] = re;
        pDst[2 * k + 1] = im;
    }
}

void thresholdMagnitudeBelowToValue_16sc(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t level,
                                         const int16_t* pValue) {
    // Squares in 64 bits, as in thresholdMagnitude_16sc.
    const int64_t l2 = int64_t(level) * level;
    replaceByMagnitude(pSrc, pDst, len, pValue,
                       [l2](int16_t re, int16_t im) { return int64_t(re) * re + int64_t(im) * im < l2; });
}
void thresholdMagnitudeAboveToValue_16sc(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t level,
                                         const int16_t* pValue) {
    const int64_t l2 = int64_t(level) * level;
    replaceByMagnitude(pSrc, pDst, len, pValue,
                       [l2](int16_t re, int16_t im) { return int64_t(re) * re + int64_t(im) * im > l2; });
}
void thresholdMagnitudeBelowToValue_32fc(const float* pSrc, float* pDst, int32_t len, const float* pLevel,
                                         const float* pValue) {
    const float l2 = *pLevel * *pLevel;
    // A NaN magnitude fails `<`, so such pairs are kept.
    replaceByMagnitude(pSrc, pDst, len, pValue, [l2](float re, float im) { return re * re + im * im < l2; });
}
void thresholdMagnitudeAboveToValue_32fc(const float* pSrc, float* pDst, int32_t len, const float* pLevel,
                                         const float* pValue) {
    const float l2 = *pLevel * *pLevel;
    // Written as !(<=) so that NaN magnitudes count as above and are replaced, unlike in the below
    // form.
    replaceByMagnitude(pSrc, pDst, len, pValue, [l2](float re, float im) { return !(re * re + im * im <= l2); });
}
void thresholdMagnitudeBelowToValue_64fc(const double* pSrc, double* pDst, int32_t len, const double* pLevel,
                                         const double* pValue) {
    const double l2 = *pLevel * *pLevel;
    replaceByMagnitude(pSrc, pDst, len, pValue, [l2](double re, double im) { return re * re + im * im < l2; });
}
void thresholdMagnitudeBelowToValue_64fc_I(double* pSrcDst, int32_t len, const double* pLevel,
                                           const double* pValue) {
    // In place: replaceByMagnitude reads both components before writing them.
    thresholdMagnitudeBelowToValue_64fc(pSrcDst, pSrcDst, len, pLevel, pValue);
}
void thresholdMagnitudeAboveToValue_64fc(const double* pSrc, double* pDst, int32_t len, const double* pLevel,
                                         const double* pValue) {
    const double l2 = *pLevel * *pLevel;
    replaceByMagnitude(pSrc, pDst, len, pValue,
                       [l2](double re, double im) { return !(re * re + im * im <= l2); });
}
void thresholdMagnitudeAboveToValue_64fc_I(double* pSrcDst, int32_t len, const double* pLevel,
                                           const double* pValue) {
    thresholdMagnitudeAboveToValue_64fc(pSrcDst, pSrcDst, len, pLevel, pValue);
}

}  // namespace kbr
