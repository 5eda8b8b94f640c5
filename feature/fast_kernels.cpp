// The FAST segment test, sixteen pixels a step.
//
// Each circle point of sixteen centres is classified at once (brighter:
// p > c + t, darker: p < c - t, both on saturated bytes). Two rejections
// that no corner fails end most blocks early: the compass points, then the
// even points. For the rest a byte counter per lane runs round the circle
// once and on for n - 1 more points, so that every arc of n points, the
// wrapping ones too, is seen; its maximum tells the corners. The score, the
// largest arc minimum, comes from sliding minima over the circle built by
// doubling the window. A row's last pixels form one more block that
// overlaps the one before; rows narrower than sixteen take the same rules
// one pixel at a time.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <emmintrin.h>

#include "core/simd_tier.h"
#include "feature/fast_kernels.h"
#include "feature/fast_kernels_avx2.h"

namespace kbr {
namespace {

// ---------------------------------------------------------------------------
// Circles
// ---------------------------------------------------------------------------

// The circle from its points 0 to q = len / 4, which run from (0, r) to
// (-r, 0); the rest follows by symmetry.
template <int Q>
constexpr FastCircle makeCircle(int32_t radius, const int32_t (&quarter)[Q + 1][2]) {
    FastCircle c{radius, 4 * Q, {}};
    const int len = 4 * Q;
    for (int i = 0; i <= Q; ++i) {
        const int32_t x = quarter[i][0], y = quarter[i][1];
        const int at[4] = {i, 2 * Q - i, 2 * Q + i, (4 * Q - i) % len};
        const int32_t px[4] = {x, x, -x, -x}, py[4] = {y, -y, -y, y};
        for (int k = 0; k < 4; ++k) {
            c.xy[2 * at[k]] = px[k];
            c.xy[2 * at[k] + 1] = py[k];
        }
    }
    return c;
}

constexpr int32_t kQuarter1[3][2] = {{0, 1}, {-1, 1}, {-1, 0}};
constexpr int32_t kQuarter2[4][2] = {{0, 2}, {-1, 2}, {-2, 1}, {-2, 0}};
constexpr int32_t kQuarter3[5][2] = {{0, 3}, {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}};
constexpr int32_t kQuarter5[8][2] = {{0, 5}, {-1, 5}, {-2, 5}, {-3, 4}, {-4, 3}, {-5, 2}, {-5, 1}, {-5, 0}};
constexpr int32_t kQuarter7[11][2] = {{0, 7},  {-1, 7}, {-2, 7}, {-3, 6}, {-4, 6}, {-5, 5},
                                      {-6, 4}, {-6, 3}, {-7, 2}, {-7, 1}, {-7, 0}};
constexpr int32_t kQuarter9[14][2] = {{0, 9},  {-1, 9}, {-2, 9}, {-3, 9}, {-4, 8}, {-5, 8}, {-6, 7},
                                      {-7, 6}, {-8, 5}, {-8, 4}, {-9, 3}, {-9, 2}, {-9, 1}, {-9, 0}};

constexpr FastCircle kCircles[6] = {
    makeCircle<2>(1, kQuarter1),  makeCircle<3>(2, kQuarter2),  makeCircle<4>(3, kQuarter3),
    makeCircle<7>(5, kQuarter5), makeCircle<10>(7, kQuarter7), makeCircle<13>(9, kQuarter9),
};

// ---------------------------------------------------------------------------
// One pixel
// ---------------------------------------------------------------------------

// The segment test and score of one centre, by the rules as stated.
uint8_t detectPixel(const FastTest& t, const uint8_t* p, uint8_t* pScore) {
    const int32_t c = p[0], len = t.len, q = len / 4;
    int8_t cls[52];
    for (int32_t i = 0; i < len; ++i) {
        const int32_t d = int32_t(p[t.off[i]]) - c;
        cls[i] = d > t.threshold ? 1 : d < -t.threshold ? -1 : 0;
    }
    if (pScore != nullptr) *pScore = 0;
    if ((cls[q] == 0 && cls[3 * q] == 0) || (cls[0] == 0 && cls[2 * q] == 0)) return 0;
    // Runs of one class round the circle and on past point len - 1.
    int8_t kind = 0;
    int32_t run = 0;
    for (int32_t k = 0; k < len + t.n - 1 && kind == 0; ++k) {
        const int8_t v = cls[k % len];
        run = v != 0 && (k == 0 || v == cls[(k - 1) % len]) ? run + 1 : v != 0 ? 1 : 0;
        if (run >= t.n) kind = v;
    }
    if (kind == 0) return 0;
    if (pScore != nullptr) {
        int32_t best = 0;
        for (int32_t s = 0; s < len; ++s) {
            int32_t low = 255;
            for (int32_t j = 0; j < t.n; ++j) {
                const int32_t i = (s + j) % len;
                const int32_t v = cls[i] == kind ? std::abs(int32_t(p[t.off[i]]) - c) : 0;
                low = v < low ? v : low;
            }
            best = low > best ? low : best;
        }
        *pScore = uint8_t(best);
    }
    return kind > 0 ? kFastBrighterArc : kFastDarkerArc;
}

// ---------------------------------------------------------------------------
// Sixteen pixels
// ---------------------------------------------------------------------------

inline __m128i flip(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi8(-128)); }

// Bits set in a 16-bit mask (no popcnt instruction in this build).
inline int popcount16(unsigned m) {
    m = m - ((m >> 1) & 0x5555u);
    m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
    m = (m + (m >> 4)) & 0x0F0Fu;
    return int((m + (m >> 8)) & 0x1Fu);
}

// Lanes with an arc of n points of one class (in[i]: all-ones bytes where
// point i is of the class). A counter per lane grows by one at each point
// of the class and drops to 0 elsewhere, once round the circle and on for
// n - 1 points, so that the arcs through point 0 are seen too.
template <int32_t Len>
inline __m128i arcLanes(const __m128i* in, int32_t n) {
    __m128i run = _mm_setzero_si128(), most = run;
    for (int32_t i = 0; i < Len; ++i) {
        run = _mm_and_si128(_mm_sub_epi8(run, in[i]), in[i]);
        most = _mm_max_epu8(most, run);
    }
    for (int32_t i = 0; i < n - 1; ++i) {
        run = _mm_and_si128(_mm_sub_epi8(run, in[i]), in[i]);
        most = _mm_max_epu8(most, run);
    }
    // most >= n as max(most, n - 1) != n - 1 on unsigned bytes.
    const __m128i nm1 = _mm_set1_epi8(char(n - 1));
    return _mm_andnot_si128(_mm_cmpeq_epi8(_mm_max_epu8(most, nm1), nm1), _mm_set1_epi8(-1));
}

// The score of each lane for one class: the largest minimum of |p_i - c|
// over the windows of n points, points of other classes counting 0. Window
// minima by doubling: after the steps, m[i] is the minimum over
// [i, i + span) for the largest power of two span <= n, and two such
// windows cover n points.
template <int32_t Len>
inline __m128i bestArc(const __m128i* in, const FastTest& t, const uint8_t* p, __m128i c, bool darker) {
    __m128i m[Len], w[Len];
    for (int32_t i = 0; i < Len; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + t.off[i]));
        m[i] = _mm_and_si128(in[i], darker ? _mm_subs_epu8(c, v) : _mm_subs_epu8(v, c));
    }
    int32_t span = 1;
    for (; 2 * span <= t.n; span *= 2) {
        for (int32_t i = 0; i < Len; ++i) w[i] = _mm_min_epu8(m[i], m[(i + span) % Len]);
        for (int32_t i = 0; i < Len; ++i) m[i] = w[i];
    }
    __m128i best = _mm_setzero_si128();
    for (int32_t i = 0; i < Len; ++i) best = _mm_max_epu8(best, _mm_min_epu8(m[i], m[(i + t.n - span) % Len]));
    return best;
}

// Lanes with min(m, 4) contiguous even points of one class, round the
// circle of the len / 2 even points (m >= 2). n contiguous points hold
// n / 2 contiguous even points, so lanes with an arc of n pass with
// m = n / 2.
template <int32_t Len>
inline __m128i evenRunLanes(const __m128i* in, int32_t m) {
    constexpr int32_t H = Len / 2;
    auto even = [&](int32_t k) { return in[2 * (k % H)]; };
    __m128i pairs[H];
    for (int32_t k = 0; k < H; ++k) pairs[k] = _mm_and_si128(even(k), even(k + 1));
    __m128i any = _mm_setzero_si128();
    for (int32_t k = 0; k < H; ++k) {
        const __m128i run = m == 2   ? pairs[k]
                            : m == 3 ? _mm_and_si128(pairs[k], even(k + 2))
                                     : _mm_and_si128(pairs[k], pairs[(k + 2) % H]);
        any = _mm_or_si128(any, run);
    }
    return any;
}

// Sixteen centres and what the first rejection found out about them.
struct Block {
    const uint8_t* p;
    __m128i c, above, below;  // the centres; c + t and c - t (saturated), flipped
    bool maybeB, maybeD;
};

inline __m128i loadFlipped(const uint8_t* p) { return flip(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }

// The rest of the test for a block that passed the first rejection: a
// second rejection (n / 2 contiguous even points of the arc's class; the
// test looks for up to four), then the arcs of the classes still possible,
// then the scores. Writes all sixteen bytes of cls (and pScore) and returns
// the number of corners.
template <int32_t Len>
__attribute__((noinline)) int finishBlock(const FastTest& t, const Block& b, uint8_t* cls, uint8_t* pScore) {
    const uint8_t* p = b.p;
    auto brighter = [&](int32_t i) { return _mm_cmpgt_epi8(loadFlipped(p + t.off[i]), b.above); };
    auto darker = [&](int32_t i) { return _mm_cmpgt_epi8(b.below, loadFlipped(p + t.off[i])); };
    __m128i bright[Len], dark[Len];
    bool maybeB = b.maybeB, maybeD = b.maybeD;
    if (maybeB) {
        for (int32_t i = 0; i < Len; i += 2) bright[i] = brighter(i);
        maybeB = _mm_movemask_epi8(evenRunLanes<Len>(bright, t.n / 2)) != 0;
    }
    if (maybeD) {
        for (int32_t i = 0; i < Len; i += 2) dark[i] = darker(i);
        maybeD = _mm_movemask_epi8(evenRunLanes<Len>(dark, t.n / 2)) != 0;
    }
    __m128i isB = _mm_setzero_si128(), isD = isB;
    if (maybeB) {
        for (int32_t i = 1; i < Len; i += 2) bright[i] = brighter(i);
        isB = arcLanes<Len>(bright, t.n);
    }
    if (maybeD) {
        for (int32_t i = 1; i < Len; i += 2) dark[i] = darker(i);
        isD = arcLanes<Len>(dark, t.n);
    }
    const __m128i kind = _mm_or_si128(_mm_and_si128(isB, _mm_set1_epi8(char(kFastBrighterArc))),
                                      _mm_and_si128(isD, _mm_set1_epi8(char(kFastDarkerArc))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cls), kind);
    const unsigned maskB = unsigned(_mm_movemask_epi8(isB)), maskD = unsigned(_mm_movemask_epi8(isD));
    if (pScore != nullptr) {
        __m128i score = _mm_setzero_si128();
        if (maskB != 0) score = _mm_and_si128(isB, bestArc<Len>(bright, t, p, b.c, false));
        if (maskD != 0) score = _mm_or_si128(score, _mm_and_si128(isD, bestArc<Len>(dark, t, p, b.c, true)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pScore), score);
    }
    return popcount16(maskB | maskD);
}

// The first rejection, stronger than the four-point test of the rules and
// rejecting no corner either: an arc of n > len / 2 contiguous points holds
// two neighbouring compass points (i and i + q) of its class. It also tells
// which classes can have corners among the sixteen at all. Returns the
// number of corners; the rest of the test runs out of line, for the few
// blocks that pass, so that the block is written to memory only then.
template <int32_t Len>
inline int detectBlock(const FastTest& t, const uint8_t* p, __m128i threshold, uint8_t* cls, uint8_t* pScore) {
    constexpr int32_t q = Len / 4;
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_adds_epu8(c, threshold), low = _mm_subs_epu8(c, threshold);
    // Non-zero bytes where a compass point is brighter (p - high > 0) or
    // darker (low - p > 0), saturated; the minimum of two such bytes is
    // non-zero where both are.
    __m128i b[4], d[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + t.off[k * q]));
        b[k] = _mm_subs_epu8(v, high);
        d[k] = _mm_subs_epu8(low, v);
    }
    // Two neighbouring compass points of one class: (0 or 2q) and (q or 3q).
    const __m128i passB = _mm_min_epu8(_mm_or_si128(b[0], b[2]), _mm_or_si128(b[1], b[3]));
    const __m128i passD = _mm_min_epu8(_mm_or_si128(d[0], d[2]), _mm_or_si128(d[1], d[3]));
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(passB, passD), zero)) != 0xFFFF) {
        const Block blk{p,
                        c,
                        flip(high),
                        flip(low),
                        _mm_movemask_epi8(_mm_cmpeq_epi8(passB, zero)) != 0xFFFF,
                        _mm_movemask_epi8(_mm_cmpeq_epi8(passD, zero)) != 0xFFFF};
        return finishBlock<Len>(t, blk, cls, pScore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cls), zero);
    if (pScore != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(pScore), zero);
    return 0;
}

template <int32_t Len>
int64_t detectRun(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls, uint8_t* pScore) {
    const __m128i threshold = _mm_set1_epi8(char(t.threshold));
    // Writes the sixteen pixels from x and returns their corners.
    auto block = [&](int64_t x) {
        return detectBlock<Len>(t, pRow + x, threshold, cls + (x - xa), pScore != nullptr ? pScore + (x - xa) : nullptr);
    };
    int64_t x = xa, count = 0;
    for (; x + 16 <= xb; x += 16) count += block(x);
    if (x == xb) return count;
    if (xb - xa >= 16) {
        // The last pixels as one more block ending at xb: the pixels it
        // repeats get the same bytes again and are not counted twice.
        int64_t before = 0;
        for (int64_t i = xb - 16; i < x; ++i) before += cls[i - xa] != 0;
        return count + block(xb - 16) - before;
    }
    for (; x < xb; ++x) {
        cls[x - xa] = detectPixel(t, pRow + x, pScore != nullptr ? pScore + (x - xa) : nullptr);
        count += cls[x - xa] != 0;
    }
    return count;
}

}  // namespace

const FastCircle* fastCircle(int32_t radius) {
    for (const FastCircle& c : kCircles)
        if (c.radius == radius) return &c;
    return nullptr;
}

// The circle's length fixed at compile time unrolls the loops over its
// points. Rows narrower than sixteen go pixel by pixel on either tier.
int64_t fastDetectRun(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls,
                      uint8_t* pScore) {
    if (useAvx2() && xb - xa >= 16) return avx2::fastDetectRun(t, pRow, xa, xb, cls, pScore);
    switch (t.len) {
    case 8: return detectRun<8>(t, pRow, xa, xb, cls, pScore);
    case 12: return detectRun<12>(t, pRow, xa, xb, cls, pScore);
    case 16: return detectRun<16>(t, pRow, xa, xb, cls, pScore);
    case 28: return detectRun<28>(t, pRow, xa, xb, cls, pScore);
    case 40: return detectRun<40>(t, pRow, xa, xb, cls, pScore);
    default: return detectRun<52>(t, pRow, xa, xb, cls, pScore);
    }
}

void fastOrientationInit(FastOrientation& o, int32_t len, int32_t bins) {
    const float step = 6.2831855f / float(len);
    for (int32_t i = 0; i < len; ++i) {
        const double theta = double(float(i) * step);
        o.cosT[i] = std::cos(theta);
        o.sinT[i] = std::sin(theta);
    }
    o.binScale = float(bins) * 0.15915494f;
    o.bins = bins;
}

int32_t fastOrientationBin(const FastOrientation& o, const FastTest& t, const uint8_t* pCentre) {
    const int32_t c = pCentre[0];
    float sy = 0.0f, sx = 0.0f;
    for (int32_t i = 0; i < t.len; ++i) {
        const double d = double(float(int32_t(pCentre[t.off[i]]) - c));
        sy += float(d * o.cosT[i]);
        sx += float(d * o.sinT[i]);
    }
    float angle = float(std::atan2(double(sy), double(sx)));
    if (angle < 0.0f) angle = float(double(angle) + 6.283185307179586);
    int32_t bin = int32_t(angle * o.binScale) & 63;
    // A tiny negative angle becomes float(2 pi) and its bin `bins`, which the
    // mask wraps only for 64 bins: it is bin 0.
    if (bin >= o.bins) bin = 0;
    return bin;
}

}  // namespace kbr
