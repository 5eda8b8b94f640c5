// Element-wise minimum and maximum, vector maximum, block extremes and index
// searches.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/vector.h"
#include "core/vector_select.h"

namespace kbr {
namespace {

using simd::Reg;

// ---------------------------------------------------------------------------
// Element-wise family
// ---------------------------------------------------------------------------

// Each operation gives the rule for one element and for a register of them.
// The float forms keep the first source as the first operand of the
// comparison, so NaNs and equal zeros give the second source's element.
struct MaxU8 {
    static uint8_t one(uint8_t a, uint8_t b) { return a > b ? a : b; }
    static __m128i vec(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
};
struct MinU8 {
    static uint8_t one(uint8_t a, uint8_t b) { return a < b ? a : b; }
    static __m128i vec(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
};
// SSE2 has no unsigned 16-bit max/min: a saturating difference gives them.
struct MaxU16 {
    static uint16_t one(uint16_t a, uint16_t b) { return a > b ? a : b; }
    // Example: a = 9, b = 5 gives subs 4, plus 5 is 9; a = 5, b = 9 saturates to 0, plus 9 is 9,
    // so the sum is always the larger lane.
    static __m128i vec(__m128i a, __m128i b) { return _mm_add_epi16(_mm_subs_epu16(a, b), b); }
};
struct MinU16 {
    static uint16_t one(uint16_t a, uint16_t b) { return a < b ? a : b; }
    // Subtracting the saturated excess leaves the smaller lane: a = 9, b = 5 gives 9 − 4 = 5; a =
    // 5, b = 9 gives 5 − 0 = 5.
    static __m128i vec(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
};
using PickGreater = simd::PickGreaterOp;
using PickLess = simd::PickLessOp;

// Shared body of the element-wise min and max: Op::one settles single elements, and Op::vec
// settles 16-byte registers of them. Registers are stored aligned into pDst but read unaligned
// from both sources, so the sources may sit at any offset.
template <class Op, class T>
StatusCode elementwise(const T* pSrc1, const T* pSrc2, T* pDst, uint32_t len) {
    if (!pSrc1 || !pSrc2 || !pDst) return StatusNullPointer;
    // len is unsigned, so zero is the only bad size; every pointer is checked before any element
    // is touched.
    if (len == 0) return StatusBadSize;

    using R = Reg<T>;
    // Elements per register: 16 for bytes, 8 for 16-bit, 4 for float, 2 for double.
    constexpr std::size_t kLanes = 16 / sizeof(T);
    const std::size_t n = len;
    const std::size_t bytes = n * sizeof(T);
    // Single elements at any address (a misaligned row goes this way).
    const auto oneAt = [=](std::size_t k) {
        storeElement(pDst + k, Op::one(loadElement(pSrc1 + k), loadElement(pSrc2 + k)));
    };
    std::size_t i = 0;

    // Overlapping arrays must see the ascending one-at-a-time order, so only
    // disjoint rows take the vector path.
    if (n > 6 && !runsOverlap(pDst, pSrc1, bytes) && !runsOverlap(pDst, pSrc2, bytes) &&
        isAligned(pDst, sizeof(T))) {
        const std::size_t head = headToAlign16(pDst);
        // head is used as an element count. Without room for the head plus one full register,
        // every element takes the scalar loop below. Example with floats and head = 2, n = 23:
        // elements 0–1 go one at a time, 2–9 and 10–17 as a register pair, nothing more as a
        // single register since 18 + 4 ≤ 23 fails, then 18–22 one at a time.
        if (n >= head + kLanes) {
            for (; i < head; ++i) oneAt(i);
            for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
                R::store(pDst + i, Op::vec(R::loadu(pSrc1 + i), R::loadu(pSrc2 + i)));
                R::store(pDst + i + kLanes, Op::vec(R::loadu(pSrc1 + i + kLanes), R::loadu(pSrc2 + i + kLanes)));
            }
            if (i + kLanes <= n) {
                R::store(pDst + i, Op::vec(R::loadu(pSrc1 + i), R::loadu(pSrc2 + i)));
                i += kLanes;
            }
        }
    }
    for (; i < n; ++i) oneAt(i);
    return StatusOk;
}

// Float and double forms: the packed instruction unless the caller reads
// denormals as zero.
template <bool kMax, class T>
StatusCode elementwiseFloat(const T* pSrc1, const T* pSrc2, T* pDst, uint32_t len) {
    // run instantiates elementwise with whatever operation type simd::withGreater or
    // simd::withLess passes in, so the choice of instruction is made there.
    const auto run = [&](auto op) { return elementwise<decltype(op)>(pSrc1, pSrc2, pDst, len); };
    if constexpr (kMax) return simd::withGreater(run);
    else return simd::withLess(run);
}

// ---------------------------------------------------------------------------
// Float reductions
// ---------------------------------------------------------------------------

// Folds the four lanes: (0, 2) and (1, 3), then the two results.
template <class Op>
inline __m128 foldLanes(__m128 a) {
    // movehl copies lanes 2 and 3 into lanes 0 and 1, so lane 0 becomes op(0, 2) and lane 1
    // becomes op(1, 3).
    const __m128 pairs = Op::vec(a, _mm_movehl_ps(a, a));
    // Broadcasting lane 1 lets lane 0 end as op(op(0, 2), op(1, 3)), the extreme of all four
    // lanes.
    return Op::vec(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1)));
}

// Combines one element into lane 0; the other lanes are combined with
// themselves, which leaves their bits as they were.
template <class Op>
inline __m128 intoLane0(__m128 acc, float x) {
    // move_ss builds acc with x in lane 0, so only lane 0 meets a new value.
    return Op::vec(acc, _mm_move_ss(acc, _mm_set_ss(x)));
}

// Reads with aligned loads, so pSrc must be 16-byte aligned and hold at least 8 elements. Only
// whole groups of 8 are read: with len = 20, elements 0–15 are used and 16–19 are never loaded.
template <class Op>
void chunkExtreme_32f(const float* pSrc, uint32_t len, float* pOut) {
    __m128 a = _mm_load_ps(pSrc);
    __m128 b = _mm_load_ps(pSrc + 4);
    for (uint32_t i = 8; i + 8 <= len; i += 8) {
        a = Op::vec(a, _mm_load_ps(pSrc + i));
        b = Op::vec(b, _mm_load_ps(pSrc + i + 4));
    }
    *pOut = _mm_cvtss_f32(foldLanes<Op>(Op::vec(a, b)));
}

}  // namespace

StatusCode maxElementwise_8u(const uint8_t* pSrc1, const uint8_t* pSrc2, uint8_t* pDst, uint32_t len) {
    return elementwise<MaxU8>(pSrc1, pSrc2, pDst, len);
}
StatusCode maxElementwise_16u(const uint16_t* pSrc1, const uint16_t* pSrc2, uint16_t* pDst, uint32_t len) {
    return elementwise<MaxU16>(pSrc1, pSrc2, pDst, len);
}
StatusCode maxElementwise_32f(const float* pSrc1, const float* pSrc2, float* pDst, uint32_t len) {
    return elementwiseFloat<true>(pSrc1, pSrc2, pDst, len);
}
StatusCode maxElementwise_64f(const double* pSrc1, const double* pSrc2, double* pDst, uint32_t len) {
    return elementwiseFloat<true>(pSrc1, pSrc2, pDst, len);
}
StatusCode minElementwise_8u(const uint8_t* pSrc1, const uint8_t* pSrc2, uint8_t* pDst, uint32_t len) {
    return elementwise<MinU8>(pSrc1, pSrc2, pDst, len);
}
StatusCode minElementwise_16u(const uint16_t* pSrc1, const uint16_t* pSrc2, uint16_t* pDst, uint32_t len) {
    return elementwise<MinU16>(pSrc1, pSrc2, pDst, len);
}
StatusCode minElementwise_32f(const float* pSrc1, const float* pSrc2, float* pDst, uint32_t len) {
    return elementwiseFloat<false>(pSrc1, pSrc2, pDst, len);
}
StatusCode minElementwise_64f(const double* pSrc1, const double* pSrc2, double* pDst, uint32_t len) {
    return elementwiseFloat<false>(pSrc1, pSrc2, pDst, len);
}

// Errors are reported before the kernel runs; the kernel itself assumes at least one element.
StatusCode max_32f(const float* pSrc, int32_t len, float* pMax) {
    if (!pSrc || !pMax) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    maxKernel_32f(pSrc, len, pMax);
    return StatusOk;
}

namespace {

// Every step is acc := acc > x ? acc : x, all lanes starting as pSrc[0].
// Four independent accumulators over 16-element blocks hide the latency of
// the comparison chain.
template <class Op>
float maxOfFloats(const float* pSrc, std::size_t n) {
    __m128 acc = _mm_set1_ps(loadElement(pSrc));
    std::size_t i = 0;
    // A source that is not even 4-byte aligned can never reach 16-byte alignment in whole floats,
    // so it is read unaligned four at a time.
    if (!isAligned(pSrc, 4)) {
        for (; i + 4 <= n; i += 4) acc = Op::vec(acc, _mm_loadu_ps(pSrc + i));
    } else {
        // Single floats go into lane 0 until the address is 16-byte aligned. The broadcast start
        // value means the other lanes already hold a real element.
        for (; i < n && !isAligned(pSrc + i, 16); ++i) acc = intoLane0<Op>(acc, pSrc[i]);
        // One more register brings the address to 32-byte alignment before the blocks of 16.
        // Example: an address that is 8 mod 32 takes two single floats to reach 16 mod 32, then
        // this register to reach 0 mod 32.
        if (i + 4 <= n && !isAligned(pSrc + i, 32)) {
            acc = Op::vec(acc, _mm_load_ps(pSrc + i));
            i += 4;
        }
        if (i + 16 <= n) {
            __m128 a0 = acc, a1 = acc, a2 = acc, a3 = acc;
            for (; i + 16 <= n; i += 16) {
                a0 = Op::vec(a0, _mm_load_ps(pSrc + i));
                a1 = Op::vec(a1, _mm_load_ps(pSrc + i + 4));
                a2 = Op::vec(a2, _mm_load_ps(pSrc + i + 8));
                a3 = Op::vec(a3, _mm_load_ps(pSrc + i + 12));
            }
            // Merging the four accumulators loses nothing, since each one began from pSrc[0] and
            // saw only real elements.
            acc = Op::vec(Op::vec(a0, a2), Op::vec(a1, a3));
        }
        for (; i + 4 <= n; i += 4) acc = Op::vec(acc, _mm_load_ps(pSrc + i));
    }
    acc = foldLanes<Op>(acc);
    // After the fold, lane 0 holds the running result, so the last 0 to 3 elements go into lane 0
    // one by one.
    for (; i < n; ++i) acc = intoLane0<Op>(acc, loadElement(pSrc + i));
    return _mm_cvtss_f32(acc);
}

}  // namespace

void maxKernel_32f(const float* pSrc, int64_t len, float* pMax) {
    *pMax = simd::withGreater([&](auto op) { return maxOfFloats<decltype(op)>(pSrc, std::size_t(len)); });
}

void maxChunk_32f(const float* pSrc, uint32_t len, float* pMax) {
    simd::withGreater([&](auto op) { chunkExtreme_32f<decltype(op)>(pSrc, len, pMax); });
}
void minChunk_32f(const float* pSrc, uint32_t len, float* pMin) {
    simd::withLess([&](auto op) { chunkExtreme_32f<decltype(op)>(pSrc, len, pMin); });
}

// pSrc must be 16-byte aligned for the 8-element loop. The result is the lowest matching index, or
// -1 when no bit pattern matches.
int32_t indexOf_32f(const float* pSrc, uint32_t len, const float* pValue) {
    // Bit patterns, not values: +0.0 and -0.0 differ and a NaN can be found.
    const uint32_t bits = std::bit_cast<uint32_t>(loadElement(pValue));
    const __m128i want = _mm_set1_epi32(int32_t(bits));
    uint32_t i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m128i lo = _mm_castps_si128(_mm_load_ps(pSrc + i));
        const __m128i hi = _mm_castps_si128(_mm_load_ps(pSrc + i + 4));
        const int found = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lo, want))) |
                          (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(hi, want))) << 4);
        // Bits 0–3 come from the lower register and bits 4–7 from the upper one, so the lowest set
        // bit is the first match. Example: found = 0b00100100 gives i + 2.
        if (found) return int32_t(i) + __builtin_ctz(unsigned(found));
    }
    for (; i < len; ++i)
        if (std::bit_cast<uint32_t>(pSrc[i]) == bits) return int32_t(i);
    return -1;
}

// ---------------------------------------------------------------------------
// 16-bit signed blocks
// ---------------------------------------------------------------------------

namespace {

struct MaxS16 {
    static int16_t one(int16_t a, int16_t b) { return a > b ? a : b; }
    static __m128i vec(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
};
struct MinS16 {
    static int16_t one(int16_t a, int16_t b) { return a < b ? a : b; }
    static __m128i vec(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
};

template <class Op>
int16_t foldLanes16(__m128i v) {
    // Shifts of 8, then 4, then 2 bytes halve the live lanes each time, so lane 0 ends with the
    // extreme of all eight.
    v = Op::vec(v, _mm_srli_si128(v, 8));
    v = Op::vec(v, _mm_srli_si128(v, 4));
    v = Op::vec(v, _mm_srli_si128(v, 2));
    // Only the low 16 bits of the 32 bits read are kept, which is lane 0.
    return int16_t(_mm_cvtsi128_si32(v));
}

// Needs at least 16 elements. Only whole groups of 16 are read, and the int16_t result is widened
// to int32_t.
template <class Op>
int32_t chunkExtreme_16s(const int16_t* pSrc, uint32_t len) {
    using R = Reg<int16_t>;
    __m128i a = R::load(pSrc), b = R::load(pSrc + 8);
    for (uint32_t i = 16; i + 16 <= len; i += 16) {
        a = Op::vec(a, R::load(pSrc + i));
        b = Op::vec(b, R::load(pSrc + i + 8));
    }
    return foldLanes16<Op>(Op::vec(a, b));
}

}  // namespace

int32_t maxChunk_16s(const int16_t* pSrc, uint32_t len) { return chunkExtreme_16s<MaxS16>(pSrc, len); }
int32_t minChunk_16s(const int16_t* pSrc, uint32_t len) { return chunkExtreme_16s<MinS16>(pSrc, len); }

int32_t indexOf_16s(const int16_t* pSrc, uint32_t len, int16_t value) {
    const __m128i want = _mm_set1_epi16(value);
    uint32_t i = 0;
    for (; i + 16 <= len; i += 16) {
        const __m128i lo = _mm_cmpeq_epi16(Reg<int16_t>::load(pSrc + i), want);
        const __m128i hi = _mm_cmpeq_epi16(Reg<int16_t>::load(pSrc + i + 8), want);
        // Compare results are 0 or −1, so signed saturation keeps them as 0 or −1 bytes. Bit k of
        // the byte mask then stands for element i + k, with the lower register giving bits 0–7.
        const unsigned found = unsigned(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
        if (found) return int32_t(i) + __builtin_ctz(found);
    }
    for (; i < len; ++i)
        if (pSrc[i] == value) return int32_t(i);
    return -1;
}

// The largest of any number of elements; groups may overlap since the
// maximum of integers does not depend on how often an element takes part.
void maxKernel_16s(const int16_t* pSrc, int64_t len, int16_t* pMax) {
    using R = Reg<int16_t>;
    const std::size_t n = std::size_t(len);
    // At least one element is assumed, since pSrc[0] is read unconditionally.
    if (n < 8) {
        int16_t m = pSrc[0];
        for (std::size_t i = 1; i < n; ++i) m = MaxS16::one(m, pSrc[i]);
        *pMax = m;
        return;
    }
    using Op = MaxS16;
    // Seeding all four accumulators with the first 8 elements is harmless for the same reason that
    // the groups may overlap.
    __m128i a = R::loadu(pSrc), b = a, c = a, d = a;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = Op::vec(a, R::loadu(pSrc + i));
        b = Op::vec(b, R::loadu(pSrc + i + 8));
        c = Op::vec(c, R::loadu(pSrc + i + 16));
        d = Op::vec(d, R::loadu(pSrc + i + 24));
    }
    for (; i + 8 <= n; i += 8) a = Op::vec(a, R::loadu(pSrc + i));
    // Example: n = 21 leaves i = 16 after the loops, and this load covers elements 13–20, so 16–20
    // are included.
    a = Op::vec(a, R::loadu(pSrc + n - 8));  // the last 0..7, overlapping
    *pMax = foldLanes16<Op>(Op::vec(Op::vec(a, b), Op::vec(c, d)));
}

// ---------------------------------------------------------------------------
// Doubles
// ---------------------------------------------------------------------------

namespace {

template <class Op>
double maxOfDoubles(const double* pSrc, std::size_t n) {
    // Every lane starts as pSrc[0], so a lane that never sees a load still holds a real element,
    // even when n is 1.
    __m128d acc = _mm_set1_pd(loadElement(pSrc));
    std::size_t i = 0;
    if (n >= 8) {
        __m128d a0 = acc, a1 = acc, a2 = acc, a3 = acc;
        for (; i + 8 <= n; i += 8) {
            a0 = Op::vec(a0, _mm_loadu_pd(pSrc + i));
            a1 = Op::vec(a1, _mm_loadu_pd(pSrc + i + 2));
            a2 = Op::vec(a2, _mm_loadu_pd(pSrc + i + 4));
            a3 = Op::vec(a3, _mm_loadu_pd(pSrc + i + 6));
        }
        acc = Op::vec(Op::vec(a0, a2), Op::vec(a1, a3));
    }
    for (; i + 2 <= n; i += 2) acc = Op::vec(acc, _mm_loadu_pd(pSrc + i));
    // An odd last element is placed only in lane 0; lane 1 is combined with itself and keeps its
    // bits.
    if (i < n) acc = Op::vec(acc, _mm_move_sd(acc, _mm_set_sd(loadElement(pSrc + i))));
    // The two lanes are joined with the scalar rule, keeping lane 0 as the first operand.
    return Op::one(_mm_cvtsd_f64(acc), _mm_cvtsd_f64(_mm_unpackhi_pd(acc, acc)));
}

}  // namespace

void maxKernel_64f(const double* pSrc, int64_t len, double* pMax) {
    *pMax = simd::withGreater([&](auto op) { return maxOfDoubles<decltype(op)>(pSrc, std::size_t(len)); });
}

namespace {

// acc := acc op x from pSrc[0] in index order, then the first element whose
// pattern equals the result (always found: the result is one of them).
template <class Op>
void extremeWithIndex_64f(const double* pSrc, uint32_t len, double* pOut, int32_t* pIndex) {
    // Reads pSrc[0] unchecked, so len must be at least 1. The scalar fold in index order settles
    // NaNs and equal values by Op::one alone.
    double acc = pSrc[0];
    for (uint32_t i = 1; i < len; ++i) acc = Op::one(acc, pSrc[i]);
    const uint64_t want = std::bit_cast<uint64_t>(acc);
    int32_t index = 0;
    // The pattern search means that, of two equal-valued zeros of opposite sign, the index belongs
    // to the one whose sign matches the result.
    for (uint32_t i = 0; i < len; ++i) {
        if (std::bit_cast<uint64_t>(pSrc[i]) == want) {
            index = int32_t(i);
            break;
        }
    }
    *pOut = acc;
    *pIndex = index;
}

}  // namespace

void maxIndx_64f(const double* pSrc, uint32_t len, double* pMax, int32_t* pIndex) {
    extremeWithIndex_64f<PickGreater>(pSrc, len, pMax, pIndex);
}
void minIndx_64f(const double* pSrc, uint32_t len, double* pMin, int32_t* pIndex) {
    extremeWithIndex_64f<PickLess>(pSrc, len, pMin, pIndex);
}

}  // namespace kbr
