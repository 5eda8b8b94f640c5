// The Canny row kernels: four magnitude kernels, twelve non-maximum
// suppression kernels (16s or 32f derivatives; neighbouring rows adjacent or
// one given by pointer; 16- or 32-bit stack entries) and the edge tracking.
//
// Suppression works four pixels a step: the sector and the three local
// maximum tests are computed for all four lanes and blended with masks, so
// the only branches per pixel are the pushes of strong pixels.
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include "core/element.h"
#include "feature/canny.h"
#include "feature/canny_rules.h"
#include "kbrcv/types.h"

namespace kbr {
namespace {

// ---------------------------------------------------------------------------
// Magnitudes
// ---------------------------------------------------------------------------

// |v| of eight int16 lanes as unsigned 16-bit values (-32768 gives 32768).
inline __m128i abs16(__m128i v) {
    // s is all-ones in negative lanes, and (v ^ s) - s negates them. -32768 keeps the pattern
    // 0x8000, which reads as 32768 unsigned.
    const __m128i s = _mm_srai_epi16(v, 15);
    return _mm_sub_epi16(_mm_xor_si128(v, s), s);
}

// Eight 16s magnitudes at x, each kept where greater than `low`.
template <bool L1>
inline void magnitudeGroup16s(const int16_t* pDx, const int16_t* pDy, int32_t* pMag, int64_t x, __m128i low) {
    const __m128i dx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pDx + x));
    const __m128i dy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pDy + x));
    __m128i lo, hi;
    if constexpr (L1) {
        // The unsigned saturating add clamps at 65535, so 32768 + 32768 gives 65535.
        // Zero-extension then makes 32-bit magnitudes.
        const __m128i s = _mm_adds_epu16(abs16(dx), abs16(dy));
        lo = _mm_unpacklo_epi16(s, _mm_setzero_si128());
        hi = _mm_unpackhi_epi16(s, _mm_setzero_si128());
    } else {
        // (dx, dy) pairs; one multiply-add per pair gives dx^2 + dy^2.
        const __m128i floor = _mm_set1_epi16(-32767);
        // Raising -32768 to -32767 keeps each pair sum at most 2 * 32767^2 = 2147352578. Two lanes
        // of -32768 would give 2^31, which overflows int32.
        const __m128i x2 = _mm_max_epi16(dx, floor), y2 = _mm_max_epi16(dy, floor);
        const __m128i pl = _mm_unpacklo_epi16(x2, y2), ph = _mm_unpackhi_epi16(x2, y2);
        // The L2 value is dx^2 + dy^2 with no root, so low must be given on that squared scale.
        lo = _mm_madd_epi16(pl, pl);
        hi = _mm_madd_epi16(ph, ph);
    }
    // Lanes greater than low are kept; a lane equal to low becomes 0.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pMag + x), _mm_and_si128(_mm_cmpgt_epi32(lo, low), lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pMag + x + 4), _mm_and_si128(_mm_cmpgt_epi32(hi, low), hi));
}

template <bool L1>
void magnitudeRow16s(const int16_t* pDx, const int16_t* pDy, int32_t* pMag, __m128i low, int64_t limit) {
    // Groups start at every multiple of 8 up to limit, so up to limit + 7 entries are read and
    // written.
    for (int64_t x = 0; x <= limit; x += 8) magnitudeGroup16s<L1>(pDx, pDy, pMag, x, low);
}

// Four 32f magnitudes before the threshold.
template <bool L1>
inline __m128 magnitude4(const float* pDx, const float* pDy, int64_t x) {
    const __m128 dx = _mm_loadu_ps(pDx + x), dy = _mm_loadu_ps(pDy + x);
    if constexpr (L1) {
        const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        return _mm_add_ps(_mm_and_ps(dx, abs), _mm_and_ps(dy, abs));
    } else {
        // The L2 value is the squared magnitude, with no root, as in the 16s kernel.
        return _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    }
}

template <bool L1>
inline float magnitude1(const float* pDx, const float* pDy, int64_t x) {
    const float dx = loadElement(pDx + x), dy = loadElement(pDy + x);
    if constexpr (L1) return cannyAbs(dx) + cannyAbs(dy);
    else return dx * dx + dy * dy;
}

// KeepEqual: a magnitude equal to the threshold survives (v < low gives 0);
// otherwise only one greater than it does (low < v keeps v). NaN magnitudes
// follow the same comparisons: kept by the first rule, zeroed by the second.
template <bool L1, bool KeepEqual>
void magnitudeRow32f(const float* pDx, const float* pDy, float* pMag, float low, int64_t count) {
    const __m128 lowV = _mm_set1_ps(low);
    int64_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128 v = magnitude4<L1>(pDx, pDy, x);
        // With KeepEqual, the AND-NOT of v < low keeps lanes equal to low, and NaN lanes too.
        // Without it, only low < v keeps a lane.
        const __m128 kept = KeepEqual ? _mm_andnot_ps(_mm_cmplt_ps(v, lowV), v) : _mm_and_ps(_mm_cmplt_ps(lowV, v), v);
        _mm_storeu_ps(pMag + x, kept);
    }
    for (; x < count; ++x) {
        const float v = magnitude1<L1>(pDx, pDy, x);
        const bool keep = KeepEqual ? !(v < low) : (low < v);
        storeElement(pMag + x, keep ? v : 0.0f);
    }
}

// ---------------------------------------------------------------------------
// Suppression
// ---------------------------------------------------------------------------

enum class Neighbours { Adjacent, PrevGiven, NextGiven };

// The sector masks and sign relation of four lanes.
struct Sectors {
    // Each field is an all-ones or all-zero mask per lane; signsDiffer is all-ones where the signs
    // of dx and dy differ.
    __m128i vertical, horizontal, signsDiffer;
};

inline Sectors sectorsOf(__m128 ax, __m128 ay, __m128i signsDiffer) {
    // A lane is vertical when ay > ax * kCannyTan67. It is horizontal only when it is not vertical
    // and ay < ax * kCannyTan22. All other lanes are diagonal.
    const __m128 v = _mm_cmpgt_ps(ay, _mm_mul_ps(ax, _mm_set1_ps(kCannyTan67)));
    const __m128 h = _mm_andnot_ps(v, _mm_cmplt_ps(ay, _mm_mul_ps(ax, _mm_set1_ps(kCannyTan22))));
    return {_mm_castps_si128(v), _mm_castps_si128(h), signsDiffer};
}

// Derivatives of four pixels: their sectors.
inline Sectors sectors4(const int16_t* pDx, const int16_t* pDy, int64_t x) {
    const __m128i dx = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pDx + x));
    const __m128i dy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pDy + x));
    const __m128i zero = _mm_setzero_si128();
    // abs16 is zero-extended, so -32768 becomes 32768.0.
    const __m128 ax = _mm_cvtepi32_ps(_mm_unpacklo_epi16(abs16(dx), zero));
    const __m128 ay = _mm_cvtepi32_ps(_mm_unpacklo_epi16(abs16(dy), zero));
    // The sign of dx ^ dy, widened to all 32 bits of a lane.
    const __m128i d = _mm_xor_si128(dx, dy);
    // Unpacking d with itself puts d in the high half of each lane, and the arithmetic shift by 31
    // spreads its sign bit. Zero counts as non-negative.
    return sectorsOf(ax, ay, _mm_srai_epi32(_mm_unpacklo_epi16(d, d), 31));
}

inline Sectors sectors4(const float* pDx, const float* pDy, int64_t x) {
    const __m128 dx = _mm_loadu_ps(pDx + x), dy = _mm_loadu_ps(pDy + x);
    const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // The sign bit of the float XOR decides, so -0.0 counts as negative here.
    const __m128i d = _mm_castps_si128(_mm_xor_ps(dx, dy));
    return sectorsOf(_mm_and_ps(dx, abs), _mm_and_ps(dy, abs), _mm_srai_epi32(d, 31));
}

// Comparisons and selection on the magnitude type: int32 or float lanes.
struct Ops32s {
    using M = int32_t;
    using V = __m128i;
    static V load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static V set1(int32_t v) { return _mm_set1_epi32(v); }
    static __m128i gt(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    // a >= b is computed as not (b > a).
    static __m128i ge(V a, V b) { return _mm_andnot_si128(_mm_cmpgt_epi32(b, a), _mm_set1_epi32(-1)); }
    static V select(__m128i mask, V a) { return _mm_and_si128(mask, a); }
    // No lane greater than 0 (magnitudes are never negative).
    static bool allZero(V m) { return _mm_movemask_epi8(_mm_cmpgt_epi32(m, _mm_setzero_si128())) == 0; }
};

struct Ops32f {
    using M = float;
    using V = __m128;
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static V set1(float v) { return _mm_set1_ps(v); }
    static __m128i gt(V a, V b) { return _mm_castps_si128(_mm_cmpgt_ps(a, b)); }
    static __m128i ge(V a, V b) { return _mm_castps_si128(_mm_cmpge_ps(a, b)); }
    static V select(__m128i mask, V a) { return _mm_and_ps(_mm_castsi128_ps(mask), a); }
    // This is true only when all four lanes compare equal to 0.0.
    static bool allZero(V m) { return _mm_movemask_ps(_mm_cmpeq_ps(m, _mm_setzero_ps())) == 0xF; }
};

template <class D>
using OpsOf = std::conditional_t<std::is_same_v<D, int16_t>, Ops32s, Ops32f>;

// One group of four pixels at x. Returns the new stack count.
template <class D, class E>
inline uint32_t suppressGroup(const D* pDx, const D* pDy, const typename OpsOf<D>::M* pMag,
                              const typename OpsOf<D>::M* pAbove, const typename OpsOf<D>::M* pBelow, uint8_t* pMap,
                              E* pStack, uint32_t count, typename OpsOf<D>::V high, uint8_t* pEdge, int64_t x,
                              int64_t row) {
    using Ops = OpsOf<D>;
    const typename Ops::V m = Ops::load(pMag + x);
    // A group of four zero magnitudes is skipped: its map bytes are left unwritten and nothing is
    // pushed.
    if (Ops::allZero(m)) return count;
    const Sectors s = sectors4(pDx, pDy, x);
    // The test is strict above and >= below. With two equal maxima in one column, the upper one
    // survives and the lower one fails its strict test.
    const __m128i passVertical = _mm_and_si128(Ops::gt(m, Ops::load(pAbove + x)), Ops::ge(m, Ops::load(pBelow + x)));
    // The same rule applies along the row, so in a run of equal maxima only the leftmost survives.
    const __m128i passHorizontal =
        _mm_and_si128(Ops::gt(m, Ops::load(pMag + x - 1)), Ops::ge(m, Ops::load(pMag + x + 1)));
    // Diagonal neighbours must both be strictly smaller.
    const __m128i passSame =
        _mm_and_si128(Ops::gt(m, Ops::load(pAbove + x - 1)), Ops::gt(m, Ops::load(pBelow + x + 1)));
    const __m128i passDiffer =
        _mm_and_si128(Ops::gt(m, Ops::load(pAbove + x + 1)), Ops::gt(m, Ops::load(pBelow + x - 1)));
    const __m128i diagonal = _mm_andnot_si128(_mm_or_si128(s.vertical, s.horizontal), _mm_set1_epi32(-1));
    // When the signs differ, the above right and below left pair is used; otherwise above left and
    // below right.
    const __m128i passDiagonal =
        _mm_or_si128(_mm_and_si128(s.signsDiffer, passDiffer), _mm_andnot_si128(s.signsDiffer, passSame));
    const __m128i pass = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(s.vertical, passVertical), _mm_and_si128(s.horizontal, passHorizontal)),
        _mm_and_si128(diagonal, passDiagonal));

    // All-ones lanes pack to 0xFF bytes; the map takes 0x80 of them.
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(pass, pass), _mm_setzero_si128());
    // Four map bytes are written: 0x80 for survivors and 0 for the rest.
    storeElement(reinterpret_cast<int32_t*>(pMap + x), _mm_cvtsi128_si32(_mm_and_si128(bytes, _mm_set1_epi8(-128))));

    // select zeroes the lanes that failed, so only survivors can exceed high; movemask_ps gives
    // one bit per lane.
    unsigned strong = unsigned(_mm_movemask_ps(_mm_castsi128_ps(Ops::gt(Ops::select(pass, m), high))));
    while (strong != 0) {
        const int64_t c = x + __builtin_ctz(strong);
        strong &= strong - 1;
        // Each strong pixel pushes a (row, column) pair, and its byte in the edge row pEdge is set
        // to 255.
        pStack[count] = E(row);
        pStack[count + 1] = E(c);
        pEdge[c] = 255;
        count += 2;
    }
    return count;
}

template <class D, class E, Neighbours N>
void nonMaxRow(const D* pDx, const D* pDy, const typename OpsOf<D>::M* pMag, const typename OpsOf<D>::M* pGiven,
               uint8_t* pMap, E* pStack, uint32_t* pCount, const typename OpsOf<D>::M* pHighVector, uint8_t* pEdge,
               int64_t length, int64_t row) {
    using Ops = OpsOf<D>;
    constexpr bool is16s = std::is_same_v<D, int16_t>;
    // Magnitude rows are width + 2 long; the 16s length is width - 4.
    const int64_t stride = is16s ? length + 6 : length + 2;
    // The neighbouring rows lie one stride away unless the kernel kind supplies one of them by
    // pointer.
    const typename Ops::M* pAbove = N == Neighbours::PrevGiven ? pGiven : pMag - stride;
    const typename Ops::M* pBelow = N == Neighbours::NextGiven ? pGiven : pMag + stride;
    // Four lanes of the high threshold are loaded unaligned.
    const typename Ops::V high = Ops::load(pHighVector);
    uint32_t count = *pCount;
    int64_t x = 0;
    if constexpr (is16s) {
        // Groups start at every multiple of 4 up to length, so columns through length + 3 are
        // handled.
        for (; x <= length; x += 4)
            count = suppressGroup<D, E>(pDx, pDy, pMag, pAbove, pBelow, pMap, pStack, count, high, pEdge, x, row);
    } else {
        // The vector body runs only when length >= 8, on groups ending by length. The rest go one
        // pixel at a time through cannySuppressPixel, using lane 0 of high.
        if (length >= 8)
            for (; x <= length - 4; x += 4)
                count = suppressGroup<D, E>(pDx, pDy, pMag, pAbove, pBelow, pMap, pStack, count, high, pEdge, x, row);
        const float highScalar = _mm_cvtss_f32(high);
        for (; x < length; ++x)
            count = cannySuppressPixel(pDx, pDy, pMag, pAbove, pBelow, pMap, pStack, count, highScalar, pEdge, x, row);
    }
    *pCount = count;
}

// ---------------------------------------------------------------------------
// Edge tracking
// ---------------------------------------------------------------------------

template <class E>
void trackEdges(const uint8_t* pMap, int64_t mapStride, uint8_t* pEdge, int64_t edgeStep, E* pStack, int64_t count) {
    const int64_t dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    const int64_t dc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    while (count > 0) {
        // Pairs pop in reverse order of pushing, so growth goes depth first.
        count -= 2;
        const int64_t r = pStack[count], c = pStack[count + 1];
        for (int k = 0; k < 8; ++k) {
            const int64_t nr = r + dr[k], nc = c + dc[k];
            // The map first: its frame keeps the edge image from being read
            // outside the image.
            if ((pMap[nr * mapStride + nc] & 0x80) == 0) continue;
            uint8_t& e = pEdge[nr * edgeStep + nc];
            // A non-zero edge byte means the pixel was already taken. Writing 255 marks it
            // visited, so each pixel is pushed at most once.
            if (e != 0) continue;
            e = 255;
            pStack[count] = E(nr);
            pStack[count + 1] = E(nc);
            count += 2;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

void cannyMagnitudeRow_16s32s(const int16_t* pDx, const int16_t* pDy, int32_t* pMag, const int32_t* pLow,
                              int64_t limit, int32_t norm) {
    // The scalar threshold is broadcast to all four lanes.
    const __m128i low = _mm_set1_epi32(*pLow);
    if (norm == GradientNormL1) magnitudeRow16s<true>(pDx, pDy, pMag, low, limit);
    else magnitudeRow16s<false>(pDx, pDy, pMag, low, limit);
}

void cannyMagnitudeL1Row_16s32s(const int16_t* pDx, const int16_t* pDy, int32_t* pMag, const int32_t* pLowVector,
                                int64_t limit) {
    // This is an aligned load, so pLowVector must be 16-byte aligned.
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(pLowVector));
    // Group 0 is always done, even when limit < 8.
    magnitudeGroup16s<true>(pDx, pDy, pMag, 0, low);
    for (int64_t x = 8; x <= limit; x += 8) magnitudeGroup16s<true>(pDx, pDy, pMag, x, low);
}

void cannyMagnitudeRow_32f(const float* pDx, const float* pDy, float* pMag, const float* pLow, int64_t count,
                           int32_t norm) {
    // These rows keep only magnitudes strictly greater than the threshold.
    if (norm == GradientNormL1) magnitudeRow32f<true, false>(pDx, pDy, pMag, *pLow, count);
    else magnitudeRow32f<false, false>(pDx, pDy, pMag, *pLow, count);
}

void cannyMagnitudeL1Row_32f(const float* pDx, const float* pDy, float* pMag, const float* pLowVector,
                             int64_t count) {
    // Here a magnitude equal to the threshold is kept, and only the first element of pLowVector is
    // used.
    magnitudeRow32f<true, true>(pDx, pDy, pMag, *pLowVector, count);
}

// The twelve suppression kernels: derivative type, stack entry, where the
// neighbouring rows lie.
#define KBR_CANNY_NONMAX_ADJACENT(NAME, D, E)                                                                      \
    void NAME(const D* pDx, const D* pDy, const OpsOf<D>::M* pMag, uint8_t* pMap, E* pStack, uint32_t* pCount,    \
              const OpsOf<D>::M* pHighVector, uint8_t* pEdge, int64_t length, int64_t row) {                       \
        nonMaxRow<D, E, Neighbours::Adjacent>(pDx, pDy, pMag, nullptr, pMap, pStack, pCount, pHighVector, pEdge,  \
                                              length, row);                                                       \
    }
#define KBR_CANNY_NONMAX_GIVEN(NAME, D, E, ROWS)                                                                   \
    void NAME(const D* pDx, const D* pDy, const OpsOf<D>::M* pMag, const OpsOf<D>::M* pGiven, uint8_t* pMap,      \
              E* pStack, uint32_t* pCount, const OpsOf<D>::M* pHighVector, uint8_t* pEdge, int64_t length,         \
              int64_t row) {                                                                                      \
        nonMaxRow<D, E, Neighbours::ROWS>(pDx, pDy, pMag, pGiven, pMap, pStack, pCount, pHighVector, pEdge, length, \
                                          row);                                                                   \
    }

// Each line defines one kernel: 16s or 32f derivatives, 32- or 16-bit stack entries, and adjacent,
// previous-given or next-given neighbour rows.
KBR_CANNY_NONMAX_ADJACENT(cannyNonMaxRow_16s_Stack32, int16_t, uint32_t)
KBR_CANNY_NONMAX_GIVEN(cannyNonMaxRowPrevGiven_16s_Stack32, int16_t, uint32_t, PrevGiven)
KBR_CANNY_NONMAX_GIVEN(cannyNonMaxRowNextGiven_16s_Stack32, int16_t, uint32_t, NextGiven)
KBR_CANNY_NONMAX_ADJACENT(cannyNonMaxRow_16s_Stack16, int16_t, uint16_t)
KBR_CANNY_NONMAX_GIVEN(cannyNonMaxRowPrevGiven_16s_Stack16, int16_t, uint16_t, PrevGiven)
KBR_CANNY_NONMAX_GIVEN(cannyNonMaxRowNextGiven_16s_Stack16, int16_t, uint16_t, NextGiven)
KBR_CANNY_NONMAX_ADJACENT(cannyNonMaxRow_32f_Stack16, float, uint16_t)
KBR_CANNY_NONMAX_GIVEN(cannyNonMaxRowPrevGiven_32f_Stack16, float, uint16_t, PrevGiven)
KBR_CANNY_NONMAX_GIVEN(cannyNonMaxRowNextGiven_32f_Stack16, float, uint16_t, NextGiven)
KBR_CANNY_NONMAX_ADJACENT(cannyNonMaxRow_32f_Stack32, float, uint32_t)
KBR_CANNY_NONMAX_GIVEN(cannyNonMaxRowPrevGiven_32f_Stack32, float, uint32_t, PrevGiven)
KBR_CANNY_NONMAX_GIVEN(cannyNonMaxRowNextGiven_32f_Stack32, float, uint32_t, NextGiven)

#undef KBR_CANNY_NONMAX_ADJACENT
#undef KBR_CANNY_NONMAX_GIVEN

void cannyTrackEdges_Stack16(const uint8_t* pMap, int64_t mapStride, uint8_t* pEdge, int64_t edgeStep,
                             uint16_t* pStack, int64_t count) {
    // Both entry points share one template, which differs only in stack entry width.
    trackEdges(pMap, mapStride, pEdge, edgeStep, pStack, count);
}
void cannyTrackEdges_Stack32(const uint8_t* pMap, int64_t mapStride, uint8_t* pEdge, int64_t edgeStep,
                             uint32_t* pStack, int64_t count) {
    trackEdges(pMap, mapStride, pEdge, edgeStep, pStack, count);
}

}  // namespace kbr
