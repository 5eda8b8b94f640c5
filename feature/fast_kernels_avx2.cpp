// The AVX2 twin of the FAST segment test and score, thirty-two pixels a
// step, and of the 3x3 suppression. Every step is a byte-wise operation of
// the SSE3 kernels, so each pixel gets the same bytes on either tier; a
// run's last pixels go sixteen at a time, the very last sixteen as one block
// ending at the run's end, so that nothing is read beyond what the SSE3
// kernel reads.
#include <cstdint>

#include <immintrin.h>

#include "feature/fast_kernels_avx2.h"

namespace kbr::avx2 {
namespace {

// The byte operations of the test on sixteen and on thirty-two lanes.
struct Lanes16 {
    using V = __m128i;
    static constexpr int kLanes = 16;
    static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V zero() { return _mm_setzero_si128(); }
    static V set1(int v) { return _mm_set1_epi8(char(v)); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    static V adds(V a, V b) { return _mm_adds_epu8(a, b); }
    static V subs(V a, V b) { return _mm_subs_epu8(a, b); }
    static V min(V a, V b) { return _mm_min_epu8(a, b); }
    static V max(V a, V b) { return _mm_max_epu8(a, b); }
    static V gt(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static uint32_t mask(V v) { return uint32_t(_mm_movemask_epi8(v)); }
};

struct Lanes32 {
    using V = __m256i;
    static constexpr int kLanes = 32;
    static V load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V zero() { return _mm256_setzero_si256(); }
    static V set1(int v) { return _mm256_set1_epi8(char(v)); }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi8(a, b); }
    static V adds(V a, V b) { return _mm256_adds_epu8(a, b); }
    static V subs(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V min(V a, V b) { return _mm256_min_epu8(a, b); }
    static V max(V a, V b) { return _mm256_max_epu8(a, b); }
    static V gt(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static uint32_t mask(V v) { return uint32_t(_mm256_movemask_epi8(v)); }
};

template <class L>
constexpr uint32_t kAllLanes = L::kLanes == 32 ? 0xFFFFFFFFu : (1u << L::kLanes) - 1;

// Lanes with an arc of n points of one class (in[i]: all-ones bytes where
// point i is of the class): a counter per lane, once round the circle and
// on for n - 1 points.
template <class L, int32_t Len>
inline typename L::V arcLanes(const typename L::V* in, int32_t n) {
    typename L::V run = L::zero(), most = run;
    for (int32_t i = 0; i < Len; ++i) {
        run = L::and_(L::sub(run, in[i]), in[i]);
        most = L::max(most, run);
    }
    for (int32_t i = 0; i < n - 1; ++i) {
        run = L::and_(L::sub(run, in[i]), in[i]);
        most = L::max(most, run);
    }
    const typename L::V nm1 = L::set1(n - 1);
    return L::andnot(L::eq(L::max(most, nm1), nm1), L::set1(-1));
}

// The largest minimum of |p_i - c| over the windows of n points, other
// classes counting 0; window minima by doubling.
template <class L, int32_t Len>
inline typename L::V bestArc(const typename L::V* in, const FastTest& t, const uint8_t* p, typename L::V c,
                             bool darker) {
    typename L::V m[Len], w[Len];
    for (int32_t i = 0; i < Len; ++i) {
        const typename L::V v = L::load(p + t.off[i]);
        m[i] = L::and_(in[i], darker ? L::subs(c, v) : L::subs(v, c));
    }
    int32_t span = 1;
    for (; 2 * span <= t.n; span *= 2) {
        for (int32_t i = 0; i < Len; ++i) w[i] = L::min(m[i], m[(i + span) % Len]);
        for (int32_t i = 0; i < Len; ++i) m[i] = w[i];
    }
    typename L::V best = L::zero();
    for (int32_t i = 0; i < Len; ++i) best = L::max(best, L::min(m[i], m[(i + t.n - span) % Len]));
    return best;
}

// Lanes with min(m, 4) contiguous even points of one class round the
// circle of the even points.
template <class L, int32_t Len>
inline typename L::V evenRunLanes(const typename L::V* in, int32_t m) {
    constexpr int32_t H = Len / 2;
    auto even = [&](int32_t k) { return in[2 * (k % H)]; };
    typename L::V pairs[H];
    for (int32_t k = 0; k < H; ++k) pairs[k] = L::and_(even(k), even(k + 1));
    typename L::V any = L::zero();
    for (int32_t k = 0; k < H; ++k) {
        const typename L::V run = m == 2   ? pairs[k]
                                  : m == 3 ? L::and_(pairs[k], even(k + 2))
                                           : L::and_(pairs[k], pairs[(k + 2) % H]);
        any = L::or_(any, run);
    }
    return any;
}

template <class L>
struct Block {
    const uint8_t* p;
    typename L::V c, above, below;  // the centres; c + t and c - t (saturated), flipped
    bool maybeB, maybeD;
};

template <class L>
inline typename L::V loadFlipped(const uint8_t* p) {
    return L::xor_(L::load(p), L::set1(-128));
}

// The even-point rejection, the arcs and the scores of a block that passed
// the compass rejection. Writes every byte of cls (and pScore).
template <class L, int32_t Len>
__attribute__((noinline)) int finishBlock(const FastTest& t, const Block<L>& b, uint8_t* cls, uint8_t* pScore) {
    using V = typename L::V;
    const uint8_t* p = b.p;
    auto brighter = [&](int32_t i) { return L::gt(loadFlipped<L>(p + t.off[i]), b.above); };
    auto darker = [&](int32_t i) { return L::gt(b.below, loadFlipped<L>(p + t.off[i])); };
    V bright[Len], dark[Len];
    bool maybeB = b.maybeB, maybeD = b.maybeD;
    if (maybeB) {
        for (int32_t i = 0; i < Len; i += 2) bright[i] = brighter(i);
        maybeB = L::mask(evenRunLanes<L, Len>(bright, t.n / 2)) != 0;
    }
    if (maybeD) {
        for (int32_t i = 0; i < Len; i += 2) dark[i] = darker(i);
        maybeD = L::mask(evenRunLanes<L, Len>(dark, t.n / 2)) != 0;
    }
    V isB = L::zero(), isD = isB;
    if (maybeB) {
        for (int32_t i = 1; i < Len; i += 2) bright[i] = brighter(i);
        isB = arcLanes<L, Len>(bright, t.n);
    }
    if (maybeD) {
        for (int32_t i = 1; i < Len; i += 2) dark[i] = darker(i);
        isD = arcLanes<L, Len>(dark, t.n);
    }
    const V kind = L::or_(L::and_(isB, L::set1(kFastBrighterArc)), L::and_(isD, L::set1(kFastDarkerArc)));
    L::store(cls, kind);
    const uint32_t maskB = L::mask(isB), maskD = L::mask(isD);
    if (pScore != nullptr) {
        V score = L::zero();
        if (maskB != 0) score = L::and_(isB, bestArc<L, Len>(bright, t, p, b.c, false));
        if (maskD != 0) score = L::or_(score, L::and_(isD, bestArc<L, Len>(dark, t, p, b.c, true)));
        L::store(pScore, score);
    }
    return __builtin_popcount(maskB | maskD);
}

// The compass rejection (two neighbouring compass points of the arc's
// class); the few blocks that pass finish out of line.
template <class L, int32_t Len>
inline int detectBlock(const FastTest& t, const uint8_t* p, typename L::V threshold, uint8_t* cls, uint8_t* pScore) {
    using V = typename L::V;
    constexpr int32_t q = Len / 4;
    const V c = L::load(p);
    const V high = L::adds(c, threshold), low = L::subs(c, threshold);
    V b[4], d[4];
    for (int k = 0; k < 4; ++k) {
        const V v = L::load(p + t.off[k * q]);
        b[k] = L::subs(v, high);
        d[k] = L::subs(low, v);
    }
    const V passB = L::min(L::or_(b[0], b[2]), L::or_(b[1], b[3]));
    const V passD = L::min(L::or_(d[0], d[2]), L::or_(d[1], d[3]));
    const V zero = L::zero();
    const uint32_t pass = ~L::mask(L::eq(L::or_(passB, passD), zero)) & kAllLanes<L>;
    if constexpr (L::kLanes == 32) {
        // Candidates in one half only: that half finishes sixteen lanes wide
        // and the other one is 0.
        if (pass != 0 && ((pass & 0xFFFFu) == 0 || (pass >> 16) == 0)) {
            const int h = (pass & 0xFFFFu) == 0 ? 1 : 0;
            auto half = [h](__m256i v) { return h != 0 ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v); };
            const uint32_t maskB = ~L::mask(L::eq(passB, zero)) >> (16 * h), maskD = ~L::mask(L::eq(passD, zero)) >> (16 * h);
            const __m128i flip = _mm_set1_epi8(-128);
            const Block<Lanes16> blk{p + 16 * h,
                                     half(c),
                                     _mm_xor_si128(half(high), flip),
                                     _mm_xor_si128(half(low), flip),
                                     (maskB & 0xFFFFu) != 0,
                                     (maskD & 0xFFFFu) != 0};
            Lanes16::store(cls + 16 * (1 - h), Lanes16::zero());
            if (pScore != nullptr) Lanes16::store(pScore + 16 * (1 - h), Lanes16::zero());
            return finishBlock<Lanes16, Len>(t, blk, cls + 16 * h, pScore != nullptr ? pScore + 16 * h : nullptr);
        }
    }
    if (pass != 0) {
        const V flip = L::set1(-128);
        const Block<L> blk{p,
                           c,
                           L::xor_(high, flip),
                           L::xor_(low, flip),
                           L::mask(L::eq(passB, zero)) != kAllLanes<L>,
                           L::mask(L::eq(passD, zero)) != kAllLanes<L>};
        return finishBlock<L, Len>(t, blk, cls, pScore);
    }
    L::store(cls, zero);
    if (pScore != nullptr) L::store(pScore, zero);
    return 0;
}

// Thirty-two pixels a step, then sixteen, then the last sixteen as one
// block ending at xb (xb - xa >= 16): the pixels it repeats get the same
// bytes again and are not counted twice.
template <int32_t Len>
int64_t detectRun(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls, uint8_t* pScore) {
    const __m256i threshold32 = _mm256_set1_epi8(char(t.threshold));
    const __m128i threshold16 = _mm_set1_epi8(char(t.threshold));
    auto score = [&](int64_t x) { return pScore != nullptr ? pScore + (x - xa) : nullptr; };
    int64_t x = xa, count = 0;
    for (; x + 32 <= xb; x += 32) count += detectBlock<Lanes32, Len>(t, pRow + x, threshold32, cls + (x - xa), score(x));
    if (x + 16 <= xb) {
        count += detectBlock<Lanes16, Len>(t, pRow + x, threshold16, cls + (x - xa), score(x));
        x += 16;
    }
    if (x == xb) return count;
    int64_t before = 0;
    for (int64_t i = xb - 16; i < x; ++i) before += cls[i - xa] != 0;
    return count + detectBlock<Lanes16, Len>(t, pRow + (xb - 16), threshold16, cls + (xb - 16 - xa), score(xb - 16)) -
           before;
}

}  // namespace

int64_t fastDetectRun(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls,
                      uint8_t* pScore) {
    switch (t.len) {
    case 8: return detectRun<8>(t, pRow, xa, xb, cls, pScore);
    case 12: return detectRun<12>(t, pRow, xa, xb, cls, pScore);
    case 16: return detectRun<16>(t, pRow, xa, xb, cls, pScore);
    case 28: return detectRun<28>(t, pRow, xa, xb, cls, pScore);
    case 40: return detectRun<40>(t, pRow, xa, xb, cls, pScore);
    default: return detectRun<52>(t, pRow, xa, xb, cls, pScore);
    }
}

int64_t fastSuppressRow(const uint8_t* cls, const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int64_t n,
                        uint8_t* outCorner, uint8_t* outScore) {
    using L = Lanes32;
    int64_t count = 0;
    for (int64_t j = 0; j + 32 <= n; j += 32) {
        const __m256i none = L::eq(L::load(cls + j), L::zero());
        if (L::mask(none) == kAllLanes<L>) {
            L::store(outCorner + j, L::zero());
            L::store(outScore + j, L::zero());
            continue;
        }
        const __m256i s = L::load(mid + j);
        // s >= t on unsigned bytes: max(s, t) == s.
        __m256i keep = L::andnot(none, L::set1(-1));
        const uint8_t* rows[3] = {up, mid, dn};
        for (const uint8_t* row : rows)
            for (int64_t d = -1; d <= 1; ++d)
                if (row != mid || d != 0) keep = L::and_(keep, L::eq(L::max(s, L::load(row + j + d)), s));
        L::store(outCorner + j, L::and_(keep, L::load(cls + j)));
        L::store(outScore + j, L::and_(keep, s));
        count += __builtin_popcount(L::mask(keep));
    }
    return count;
}

}  // namespace kbr::avx2
