// Sums of 32f images for the means and deviations, each path in its own
// fixed order, since the last bits of the results depend on it.
//
// A lane set is one vector of four single-precision lanes. A group of four
// pixels adds pixel k to lane k; a group of eight adds pixel k, then pixel
// 4 + k; single pixels go to lane 0 (addss). Where two rows are walked
// together, one row's group enters before the other's at the same columns.
// A lane set is reduced as (L1 + L3) + (L0 + L2) and carried into a double.
// The value sums and the sums of squares (squares in single precision) run
// side by side in the same order.
#include <bit>

#include "statistics/masked_blocks.h"
#include "statistics/mean_kernels.h"

namespace kbr {
namespace {

using maskk::FloatGroups;
using maskk::Measure;

template <int C, int Ch>
using Masked = FloatGroups<Measure::Value, float, C, Ch>;

inline float reduce(__m128 l) {
    const __m128 t = _mm_add_ps(l, _mm_movehl_ps(l, l));  // L0 + L2, L1 + L3
    return _mm_cvtss_f32(_mm_add_ss(_mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1)), t));
}

// Halves exchanged: lane k takes pixel (k + 2) mod 4.
inline __m128 swapHalves(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)); }

// Values and squares side by side, and their double totals.
struct Lanes {
    __m128 s = _mm_setzero_ps(), q = _mm_setzero_ps();
    void group(__m128 v) {
        s = _mm_add_ps(s, v);
        q = _mm_add_ps(q, _mm_mul_ps(v, v));
    }
    void lane0(float v) {
        const __m128 x = _mm_set_ss(v);
        s = _mm_add_ss(s, x);
        q = _mm_add_ss(q, _mm_mul_ss(x, x));
    }
    void carry(FloatSums& t) {
        t.sum += double(reduce(s));
        t.squares += double(reduce(q));
        s = q = _mm_setzero_ps();
    }
};

// Pixels of channel Ch of one unmasked row: groups of four and single ones.
template <int C, int Ch>
struct Plain {
    const float* r;
    __m128 quad(int64_t x) const {
        if constexpr (C == 1) return _mm_loadu_ps(r + x);
        else return maskk::channelOf<Ch>(_mm_loadu_ps(r + 3 * x), _mm_loadu_ps(r + 3 * x + 4),
                                         _mm_loadu_ps(r + 3 * x + 8));
    }
    float at(int64_t x) const { return loadElement(r + C * x + Ch); }
};

template <int C, int Ch>
Masked<C, Ch> maskedRow(const float* src, int64_t step, const uint8_t* mask, int64_t maskStep, int64_t y) {
    const float* r = rowAt(src, y, step);
    return Masked<C, Ch>{{r, r, rowAt(mask, y, maskStep)}};
}

// The value of a masked pixel, +0 where unselected.
template <int C, int Ch>
float maskedAt(const Masked<C, Ch>& rd, int64_t x) {
    std::array<float, 1> v{0.0f};
    return rd.single(x, v) ? v[0] : 0.0f;
}

int64_t countSelected(const uint8_t* m, int64_t w) {
    int64_t n = 0, x = 0;
    for (; x + 16 <= w; x += 16) n += std::popcount(maskk::selectedBits16(m + x));
    for (; x < w; ++x) n += m[x] != 0;
    return n;
}

// ---------------------------------------------------------------------------
// First passes
// ---------------------------------------------------------------------------

// Masked rows one by one, groups of eight, carried after every row.
template <int C>
FloatSums maskedRows(const float* src, int64_t step, const uint8_t* mask, int64_t maskStep, int64_t h, int64_t w,
                     int64_t c) {
    FloatSums t{0.0, 0.0, 0};
    maskk::withChannel<C>(c, [&](auto ch) {
        Lanes l;
        for (int64_t y = 0; y < h; ++y) {
            const auto rd = maskedRow<C, ch>(src, step, mask, maskStep, y);
            int64_t x = 0;
            for (; x + 8 <= w; x += 8) {
                const auto o = rd.oct(x);
                l.group(o[0][0]);
                l.group(o[1][0]);
            }
            for (; x < w; ++x) l.lane0(maskedAt(rd, x));
            l.carry(t);
            t.count += countSelected(rd.p.m, w);
        }
    });
    return t;
}

// How an unmasked path walks its rows in pairs (a last odd row alone).
struct PairWalk {
    int pairGroup;        // 8 or 4 pixels per group of a pair; a last odd row takes 4
    bool lowerFirst;      // within a group, the lower row's pixels first
    bool swap;            // every group enters with its halves exchanged
    bool firstAlone;      // each row's first pixel to lane 0 before the groups
    bool carryEachPair;   // carried after every pair, else once at the end
};

template <int C, int Ch>
FloatSums pairRows(const float* src, int64_t step, int64_t h, int64_t w, const PairWalk& k) {
    FloatSums t{0.0, 0.0, h * w};
    Lanes l;
    auto quad = [&](const Plain<C, Ch>& r, int64_t x) { return k.swap ? swapHalves(r.quad(x)) : r.quad(x); };
    auto group = [&](const Plain<C, Ch>& r, int64_t x, int n) {
        l.group(quad(r, x));
        if (n == 8) l.group(quad(r, x + 4));
    };
    const int64_t start = k.firstAlone ? 1 : 0;
    int64_t y = 0;
    for (; y + 1 < h; y += 2) {
        const Plain<C, Ch> up{rowAt(src, y, step)}, low{rowAt(src, y + 1, step)};
        if (k.firstAlone) l.lane0(up.at(0)), l.lane0(low.at(0));
        int64_t x = start;
        for (; x + k.pairGroup <= w; x += k.pairGroup) {
            group(k.lowerFirst ? low : up, x, k.pairGroup);
            group(k.lowerFirst ? up : low, x, k.pairGroup);
        }
        for (; x < w; ++x) l.lane0(up.at(x)), l.lane0(low.at(x));
        if (k.carryEachPair) l.carry(t);
    }
    if (y < h) {
        const Plain<C, Ch> r{rowAt(src, y, step)};
        if (k.firstAlone) l.lane0(r.at(0));
        int64_t x = start;
        for (; x + 4 <= w; x += 4) group(r, x, 4);
        for (; x < w; ++x) l.lane0(r.at(x));
        if (k.carryEachPair) l.carry(t);
    }
    if (!k.carryEachPair) l.carry(t);
    return t;
}

template <int C>
FloatSums pairRowsOf(const float* src, int64_t step, int64_t h, int64_t w, int64_t c, const PairWalk& k) {
    FloatSums t{};
    maskk::withChannel<C>(c, [&](auto ch) { t = pairRows<C, ch>(src, step, h, w, k); });
    return t;
}

// ---------------------------------------------------------------------------
// Second passes
// ---------------------------------------------------------------------------

inline __m128 squaredDeviation(__m128 v, __m128 m) {
    const __m128 d = _mm_sub_ps(v, m);
    return _mm_mul_ps(d, d);
}
inline float squaredDeviation(float v, float m) {
    const float d = v - m;
    return d * d;
}

// Masked rows one by one, groups of eight into one lane set: pixel k, then
// 4 + k (or 4 + k first). Unselected pixels add +0.
template <int C>
float maskedDeviations(const float* src, int64_t step, const uint8_t* mask, int64_t maskStep, int64_t h, int64_t w,
                       int64_t c, float m, bool highFirst) {
    __m128 l = _mm_setzero_ps();
    const __m128 mm = _mm_set1_ps(m);
    maskk::withChannel<C>(c, [&](auto ch) {
        for (int64_t y = 0; y < h; ++y) {
            const auto rd = maskedRow<C, ch>(src, step, mask, maskStep, y);
            int64_t x = 0;
            for (; x + 8 <= w; x += 8) {
                const auto o = rd.oct(x);
                const __m128i f = maskk::unselected8x16(rd.p.m + x);
                const __m128 lo = squaredDeviation(o[0][0], mm), hi = squaredDeviation(o[1][0], mm);
                const __m128 sLo = _mm_andnot_ps(_mm_castsi128_ps(_mm_unpacklo_epi16(f, f)), lo);
                const __m128 sHi = _mm_andnot_ps(_mm_castsi128_ps(_mm_unpackhi_epi16(f, f)), hi);
                l = _mm_add_ps(l, highFirst ? sHi : sLo);
                l = _mm_add_ps(l, highFirst ? sLo : sHi);
            }
            for (; x < w; ++x) {
                std::array<float, 1> v;
                const float s = rd.single(x, v) ? squaredDeviation(v[0], m) : 0.0f;
                l = _mm_add_ss(l, _mm_set_ss(s));
            }
        }
    });
    return reduce(l);
}

}  // namespace

// ---------------------------------------------------------------------------
// Masked means
// ---------------------------------------------------------------------------

// A step counter that advances at every row start and after every group
// carries the lanes whenever it reaches a multiple of 240, so that a lane
// never sums more than 480 values in single precision.
void meanKernel_32f_C1MR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep, int64_t height,
                         int64_t width, double* pSum, int64_t* pCount) {
    constexpr int64_t kCarrySteps = 240;
    __m128 l = _mm_setzero_ps();
    __m128d eo = _mm_setzero_pd();  // E (lanes 0, 2 and the tails), O (lanes 1, 3)
    auto carry = [&] {
        eo = _mm_add_pd(eo, _mm_cvtps_pd(l));
        eo = _mm_add_pd(eo, _mm_cvtps_pd(_mm_movehl_ps(l, l)));
        l = _mm_setzero_ps();
    };
    int64_t counter = 0, count = 0;
    auto advance = [&] {
        if (++counter % kCarrySteps == 0) carry();
    };
    for (int64_t y = 0; y < height; ++y) {
        const auto rd = maskedRow<1, 0>(pSrc, srcStep, pMask, maskStep, y);
        advance();
        int64_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const auto o = rd.oct(x);
            l = _mm_add_ps(l, o[0][0]);
            l = _mm_add_ps(l, o[1][0]);
            advance();
        }
        float tail = 0.0f;
        for (; x < width; ++x) tail += maskedAt(rd, x);
        eo = _mm_add_sd(eo, _mm_set_sd(double(tail)));
        count += countSelected(rd.p.m, width);
    }
    carry();
    *pSum = _mm_cvtsd_f64(eo) + _mm_cvtsd_f64(_mm_unpackhi_pd(eo, eo));
    *pCount = count;
}

void meanKernel_32f_C3CMR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                          int64_t height, int64_t width, int64_t c, double* pSum, int64_t* pCount) {
    // Unselected pixels add +0.0 instead of being skipped, which spares a
    // branch per pixel and leaves the sum's bits alone: a sum started at +0
    // becomes -0 only where rounding is downward, and there -0 + +0 is -0.
    double sum = 0.0;
    int64_t count = 0;
    for (int64_t y = 0; y < height; ++y) {
        const float* r = rowAt(pSrc, y, srcStep);
        const uint8_t* m = rowAt(pMask, y, maskStep);
        for (int64_t x = 0; x < width; ++x) {
            const uint32_t keep = 0u - uint32_t(m[x] != 0);
            sum += double(std::bit_cast<float>(std::bit_cast<uint32_t>(loadElement(r + 3 * x + c)) & keep));
        }
        count += countSelected(m, width);
    }
    *pSum = sum;
    *pCount = count;
}

// ---------------------------------------------------------------------------
// First passes
// ---------------------------------------------------------------------------

FloatSums meanStdDevKernel_32f_C1MR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                                    int64_t height, int64_t width) {
    return maskedRows<1>(pSrc, srcStep, pMask, maskStep, height, width, 0);
}
FloatSums meanStdDevKernel_32f_C3CMR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                                     int64_t height, int64_t width, int64_t c) {
    return maskedRows<3>(pSrc, srcStep, pMask, maskStep, height, width, c);
}

FloatSums meanStdDevSmallKernel_32f_C1R(const float* pSrc, int64_t srcStep, int64_t height, int64_t width) {
    return pairRowsOf<1>(pSrc, srcStep, height, width, 0, {8, false, false, false, false});
}
FloatSums meanStdDevRowPairKernel_32f_C1R(const float* pSrc, int64_t srcStep, int64_t height, int64_t width) {
    return pairRowsOf<1>(pSrc, srcStep, height, width, 0, {8, false, false, false, true});
}

// Each row: its leading pixels up to the first 16-byte boundary to lane 0,
// groups of four from there, the rest to lane 0; carried after every row.
FloatSums meanStdDevAlignedKernel_32f_C1R(const float* pSrc, int64_t srcStep, int64_t height, int64_t width) {
    FloatSums t{0.0, 0.0, height * width};
    Lanes l;
    for (int64_t y = 0; y < height; ++y) {
        const Plain<1, 0> r{rowAt(pSrc, y, srcStep)};
        const int64_t lead = std::min<int64_t>(width, int64_t((16 - std::bit_cast<uintptr_t>(r.r) % 16) % 16) / 4);
        int64_t x = 0;
        for (; x < lead; ++x) l.lane0(r.at(x));
        for (; x + 4 <= width; x += 4) l.group(r.quad(x));
        for (; x < width; ++x) l.lane0(r.at(x));
        l.carry(t);
    }
    return t;
}

FloatSums meanStdDevSmallKernel_32f_C3CR(const float* pSrc, int64_t srcStep, int64_t height, int64_t width,
                                         int64_t c) {
    return pairRowsOf<3>(pSrc, srcStep, height, width, c, {4, false, false, false, false});
}
// Channels 0 and 1 enter every group with its halves exchanged; channel 1
// takes each row's first pixel alone, its groups starting at the second.
FloatSums meanStdDevAlignedKernel_32f_C3CR(const float* pSrc, int64_t srcStep, int64_t height, int64_t width,
                                           int64_t c) {
    return pairRowsOf<3>(pSrc, srcStep, height, width, c, {8, false, c != 2, c == 1, true});
}
FloatSums meanStdDevRowPairKernel_32f_C3CR(const float* pSrc, int64_t srcStep, int64_t height, int64_t width,
                                           int64_t c) {
    return pairRowsOf<3>(pSrc, srcStep, height, width, c, {4, true, false, false, true});
}

// ---------------------------------------------------------------------------
// Second passes
// ---------------------------------------------------------------------------

float sqrDevKernel_32f_C1MR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                            int64_t height, int64_t width, float m) {
    return maskedDeviations<1>(pSrc, srcStep, pMask, maskStep, height, width, 0, m, false);
}
float sqrDevKernel_32f_C3CMR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                             int64_t height, int64_t width, int64_t c, float m) {
    return maskedDeviations<3>(pSrc, srcStep, pMask, maskStep, height, width, c, m, true);
}

// Groups of eight into two lane sets (pixels 0-3 and 4-7), single pixels to
// lane 0 of the first; the sets added lane by lane at the end.
float sqrDevKernel_32f_C1R(const float* pSrc, int64_t srcStep, int64_t height, int64_t width, float m) {
    const __m128 mm = _mm_set1_ps(m);
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    for (int64_t y = 0; y < height; ++y) {
        const Plain<1, 0> r{rowAt(pSrc, y, srcStep)};
        int64_t x = 0;
        for (; x + 8 <= width; x += 8) {
            a = _mm_add_ps(a, squaredDeviation(r.quad(x), mm));
            b = _mm_add_ps(b, squaredDeviation(r.quad(x + 4), mm));
        }
        for (; x < width; ++x) a = _mm_add_ss(a, _mm_set_ss(squaredDeviation(r.at(x), m)));
    }
    return reduce(_mm_add_ps(a, b));
}

// Rows in pairs, groups of four: the upper row into one lane set, the lower
// into another, single pixels to lane 0 of their row's set, a last odd row
// into the first. Where the channel's first element and the step are
// multiples of 16 bytes, the pairs' groups enter with their halves
// exchanged.
float sqrDevKernel_32f_C3CR(const float* pSrc, int64_t srcStep, int64_t height, int64_t width, int64_t c, float m) {
    const __m128 mm = _mm_set1_ps(m);
    const bool swap = std::bit_cast<uintptr_t>(pSrc + c) % 16 == 0 && srcStep % 16 == 0;
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    maskk::withChannel<3>(c, [&](auto ch) {
        auto add = [&](__m128& set, const Plain<3, ch>& r, int64_t x, bool swapped) {
            const __m128 v = r.quad(x);
            set = _mm_add_ps(set, squaredDeviation(swapped ? swapHalves(v) : v, mm));
        };
        auto single = [&](__m128& set, const Plain<3, ch>& r, int64_t x) {
            set = _mm_add_ss(set, _mm_set_ss(squaredDeviation(r.at(x), m)));
        };
        int64_t y = 0;
        for (; y + 1 < height; y += 2) {
            const Plain<3, ch> up{rowAt(pSrc, y, srcStep)}, low{rowAt(pSrc, y + 1, srcStep)};
            int64_t x = 0;
            for (; x + 4 <= width; x += 4) add(a, up, x, swap), add(b, low, x, swap);
            for (; x < width; ++x) single(a, up, x), single(b, low, x);
        }
        if (y < height) {
            const Plain<3, ch> r{rowAt(pSrc, y, srcStep)};
            int64_t x = 0;
            for (; x + 4 <= width; x += 4) add(a, r, x, false);
            for (; x < width; ++x) single(a, r, x);
        }
    });
    return reduce(_mm_add_ps(a, b));
}

}  // namespace kbr
