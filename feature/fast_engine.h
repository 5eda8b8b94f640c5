// The FAST segment test, its score and the 3x3 suppression, written once
// for both instruction tiers over a lane type L of the family (FastLanes128
// below, or the AVX2 unit's 256-bit form). The SSE3 unit instantiates
// FastEngine<FastLanes128<simd::Sse3Tier>>, the AVX2 unit its own lanes in
// namespace kbr::avx2, so the two never share a compiled function; the
// dispatch reads the tier once, in fast_kernels.cpp.
//
// Each circle point of a register of centres is classified at once
// (brighter: p > c + t, darker: p < c - t, both on saturated bytes). Two
// rejections that no corner fails end most registers early: the compass
// points, then the even points; the whole registers of a run pass them by
// lists rather than branches (detectRegisters). For the rest a byte counter per lane runs
// round the circle once and on for n - 1 more points, so that every arc of
// n points, the wrapping ones too, is seen; its maximum tells the corners.
// The score, the largest arc minimum, comes from sliding minima over the
// circle built by doubling the window. Every step is a byte-wise operation,
// so a pixel gets the same bytes whatever register width computes it.
#pragma once

#include <cstdint>

#include "core/inline.h"
#include "core/lanes128.h"
#include "feature/fast_kernels.h"

namespace kbr {

// The family's 128-bit lanes on either tier: sixteen centres a register.
template <class Tier>
struct FastLanes128 : simd::Lanes128<Tier> {
    using Half = FastLanes128;  // nothing narrower
    static constexpr int kPixels = 16;
    static constexpr uint32_t kAll = 0xFFFFu;
    // Bits set in a 16-bit mask (no popcnt instruction on the SSE3 tier).
    KBR_LANE int popcount(uint32_t m) {
        m = m - ((m >> 1) & 0x5555u);
        m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
        m = (m + (m >> 4)) & 0x0F0Fu;
        return int((m + (m >> 8)) & 0x1Fu);
    }
    KBR_LANE uint32_t bits(typename simd::Lanes128<Tier>::I v) { return uint32_t(simd::Lanes128<Tier>::movemask8(v)); }
};

template <class L>
struct FastEngine {
    using V = typename L::I;
    using Half = typename L::Half;
    static constexpr bool kHasHalf = L::kPixels != Half::kPixels;

    KBR_INLINE static V load(const uint8_t* p) { return L::loadU(p); }
    KBR_INLINE static V loadFlipped(const uint8_t* p) { return L::xorSi(L::loadU(p), L::set1i8(-128)); }
    // max(a, b) == b on unsigned bytes: a <= b.
    KBR_INLINE static V notAbove(V a, V b) { return L::cmpeq8(L::maxU8(a, b), b); }

    // Lanes with an arc of n points of one class (in[i]: all-ones bytes where
    // point i is of the class). A counter per lane grows by one at each point
    // of the class and drops to 0 elsewhere, once round the circle and on for
    // n - 1 points, so that the arcs through point 0 are seen too.
    template <int32_t Len>
    KBR_INLINE static V arcLanes(const V* in, int32_t n) {
        V run = L::zeroI(), most = run;
        for (int32_t i = 0; i < Len; ++i) {
            run = L::andSi(L::sub8(run, in[i]), in[i]);
            most = L::maxU8(most, run);
        }
        for (int32_t i = 0; i < n - 1; ++i) {
            run = L::andSi(L::sub8(run, in[i]), in[i]);
            most = L::maxU8(most, run);
        }
        // most >= n as max(most, n - 1) != n - 1 on unsigned bytes.
        const V nm1 = L::set1i8(int8_t(n - 1));
        return L::andNotSi(L::set1i8(-1), L::cmpeq8(L::maxU8(most, nm1), nm1));
    }

    // The score of each lane for one class: the largest minimum of |p_i - c|
    // over the windows of n points, points of other classes counting 0.
    // Window minima by doubling: after the steps, m[i] is the minimum over
    // [i, i + span) for the largest power of two span <= n, and two such
    // windows cover n points.
    template <int32_t Len>
    KBR_INLINE static V bestArc(const V* in, const FastTest& t, const uint8_t* p, V c, bool darker) {
        V m[Len], w[Len];
        for (int32_t i = 0; i < Len; ++i) {
            const V v = load(p + t.off[i]);
            m[i] = L::andSi(in[i], darker ? L::subsU8(c, v) : L::subsU8(v, c));
        }
        int32_t span = 1;
        for (; 2 * span <= t.n; span *= 2) {
            for (int32_t i = 0; i < Len; ++i) w[i] = L::minU8(m[i], m[(i + span) % Len]);
            for (int32_t i = 0; i < Len; ++i) m[i] = w[i];
        }
        V best = L::zeroI();
        for (int32_t i = 0; i < Len; ++i) best = L::maxU8(best, L::minU8(m[i], m[(i + t.n - span) % Len]));
        return best;
    }

    // Lanes with min(m, 4) contiguous even points of one class, round the
    // circle of the len / 2 even points (m >= 2). n contiguous points hold
    // n / 2 contiguous even points, so lanes with an arc of n pass with
    // m = n / 2.
    template <int32_t Len>
    KBR_INLINE static V evenRunLanes(const V* in, int32_t m) {
        constexpr int32_t H = Len / 2;
        auto even = [&](int32_t k) __attribute__((always_inline)) { return in[2 * (k % H)]; };
        V pairs[H];
        for (int32_t k = 0; k < H; ++k) pairs[k] = L::andSi(even(k), even(k + 1));
        V any = L::zeroI();
        for (int32_t k = 0; k < H; ++k) {
            const V run = m == 2   ? pairs[k]
                          : m == 3 ? L::andSi(pairs[k], even(k + 2))
                                   : L::andSi(pairs[k], pairs[(k + 2) % H]);
            any = L::orSi(any, run);
        }
        return any;
    }

    // A register of centres and what the first rejection found out about them.
    struct Block {
        const uint8_t* p;
        V c, above, below;  // the centres; c + t and c - t (saturated), flipped
        bool maybeB, maybeD;
    };

    // The rest of the test for a block that passed the first rejection: a
    // second rejection (n / 2 contiguous even points of the arc's class; the
    // test looks for up to four), then the arcs of the classes still
    // possible, then the scores. Writes every byte of cls (and pScore) and
    // returns the number of corners.
    template <int32_t Len>
    __attribute__((noinline)) static int finishBlock(const FastTest& t, const Block& b, uint8_t* cls,
                                                     uint8_t* pScore) {
        const uint8_t* p = b.p;
        auto brighter = [&](int32_t i) __attribute__((always_inline)) {
            return L::cmpgt8(loadFlipped(p + t.off[i]), b.above);
        };
        auto darker = [&](int32_t i) __attribute__((always_inline)) {
            return L::cmpgt8(b.below, loadFlipped(p + t.off[i]));
        };
        V bright[Len], dark[Len];
        bool maybeB = b.maybeB, maybeD = b.maybeD;
        if (maybeB) {
            for (int32_t i = 0; i < Len; i += 2) bright[i] = brighter(i);
            maybeB = L::bits(evenRunLanes<Len>(bright, t.n / 2)) != 0;
        }
        if (maybeD) {
            for (int32_t i = 0; i < Len; i += 2) dark[i] = darker(i);
            maybeD = L::bits(evenRunLanes<Len>(dark, t.n / 2)) != 0;
        }
        V isB = L::zeroI(), isD = isB;
        if (maybeB) {
            for (int32_t i = 1; i < Len; i += 2) bright[i] = brighter(i);
            isB = arcLanes<Len>(bright, t.n);
        }
        if (maybeD) {
            for (int32_t i = 1; i < Len; i += 2) dark[i] = darker(i);
            isD = arcLanes<Len>(dark, t.n);
        }
        const V kind = L::orSi(L::andSi(isB, L::set1i8(int8_t(kFastBrighterArc))),
                               L::andSi(isD, L::set1i8(int8_t(kFastDarkerArc))));
        L::storeU(cls, kind);
        const uint32_t maskB = L::bits(isB), maskD = L::bits(isD);
        if (pScore != nullptr) {
            V score = L::zeroI();
            if (maskB != 0) score = L::andSi(isB, bestArc<Len>(bright, t, p, b.c, false));
            if (maskD != 0) score = L::orSi(score, L::andSi(isD, bestArc<Len>(dark, t, p, b.c, true)));
            L::storeU(pScore, score);
        }
        return L::popcount(maskB | maskD);
    }

    // One register of centres on its own (the narrow registers at a run's
    // end). The first rejection, stronger than the four-point test of the
    // rules and rejecting no corner either: an arc of n > len / 2 contiguous
    // points holds two neighbouring compass points (i and i + q) of its
    // class. It also tells which classes can have corners in the block at
    // all. Returns the number of corners; the rest of the test runs out of
    // line, for the blocks that pass, so that the block is written to memory
    // only then.
    template <int32_t Len>
    KBR_INLINE static int detectBlock(const FastTest& t, const uint8_t* p, uint8_t* cls, uint8_t* pScore) {
        constexpr int32_t q = Len / 4;
        const V threshold = L::set1i8(int8_t(t.threshold));
        const V c = load(p);
        const V high = L::addsU8(c, threshold), low = L::subsU8(c, threshold);
        // Non-zero bytes where a compass point is brighter (p - high > 0) or
        // darker (low - p > 0), saturated; the minimum of two such bytes is
        // non-zero where both are.
        V b[4], d[4];
        for (int k = 0; k < 4; ++k) {
            const V v = load(p + t.off[k * q]);
            b[k] = L::subsU8(v, high);
            d[k] = L::subsU8(low, v);
        }
        // Two neighbouring compass points of one class: (0 or 2q) and (q or 3q).
        const V passB = L::minU8(L::orSi(b[0], b[2]), L::orSi(b[1], b[3]));
        const V passD = L::minU8(L::orSi(d[0], d[2]), L::orSi(d[1], d[3]));
        const V zero = L::zeroI();
        const uint32_t noB = L::bits(L::cmpeq8(passB, zero)), noD = L::bits(L::cmpeq8(passD, zero));
        const uint32_t pass = ~(noB & noD) & L::kAll;
        if (pass != 0) {
            const V flip = L::set1i8(-128);
            const Block blk{p, c, L::xorSi(high, flip), L::xorSi(low, flip), noB != L::kAll, noD != L::kAll};
            return finishBlock<Len>(t, blk, cls, pScore);
        }
        L::storeU(cls, zero);
        if (pScore != nullptr) L::storeU(pScore, zero);
        return 0;
    }

    // The classes of point i of a register of centres: all-ones bytes where
    // it is brighter than c + t (above) or darker than c - t (below), both
    // flipped to signed bytes.
    struct Centres {
        V c, above, below;
        KBR_INLINE explicit Centres(const uint8_t* p, V threshold)
            : c(load(p)),
              above(L::xorSi(L::addsU8(c, threshold), L::set1i8(-128))),
              below(L::xorSi(L::subsU8(c, threshold), L::set1i8(-128))) {}
        KBR_INLINE V brighter(const uint8_t* q) const { return L::cmpgt8(loadFlipped(q), above); }
        KBR_INLINE V darker(const uint8_t* q) const { return L::cmpgt8(below, loadFlipped(q)); }
    };

    // The arcs of one class for the registers of a list: every point's class,
    // then the counters; lanes without an arc get 0.
    template <int32_t Len, bool Darker>
    KBR_INLINE static void arcsOf(const FastTest& t, const uint8_t* p0, V threshold, const int32_t* list, int count,
                                  uint8_t (*arcs)[L::kPixels]) {
        for (int j = 0; j < count; ++j) {
            const int32_t k = list[j];
            const uint8_t* p = p0 + int64_t(k) * L::kPixels;
            const Centres ctr(p, threshold);
            V in[Len];
            for (int32_t i = 0; i < Len; ++i) in[i] = Darker ? ctr.darker(p + t.off[i]) : ctr.brighter(p + t.off[i]);
            L::storeU(arcs[k], arcLanes<Len>(in, t.n));
        }
    }

    // The segment test of `blocks` whole registers of centres from p0, in
    // chunks, by lists in place of branches: whether a register holds
    // candidates of a class is close to a coin toss on natural pictures, and
    // a list the loops run through keeps the processor from guessing it.
    // First the compass rejection of every register lists the registers with
    // candidates (and writes 0 to every byte); then the even-point rejection
    // of those lists the registers each class may have corners in; then the
    // arcs of each class run over its list; last the listed registers get
    // their bytes, and the scores where they have corners. Returns the
    // number of corners.
    template <int32_t Len>
    static int64_t detectRegisters(const FastTest& t, const uint8_t* p0, int64_t blocks, uint8_t* cls,
                                   uint8_t* pScore) {
        constexpr int kChunk = 64;
        constexpr int32_t q = Len / 4;
        constexpr int64_t kW = L::kPixels;
        uint8_t arcs[2][kChunk][L::kPixels];
        int32_t list[3][kChunk];
        const V threshold = L::set1i8(int8_t(t.threshold));
        const V zero = L::zeroI();
        int64_t count = 0;
        for (int64_t k0 = 0; k0 < blocks; k0 += kChunk) {
            const int m = blocks - k0 < kChunk ? int(blocks - k0) : kChunk;
            const uint8_t* pc = p0 + k0 * kW;
            int nc = 0;
            for (int k = 0; k < m; ++k) {
                const int64_t at = (k0 + k) * kW;
                const uint8_t* p = p0 + at;
                const V c = load(p);
                const V high = L::addsU8(c, threshold), low = L::subsU8(c, threshold);
                // Non-zero bytes where a compass point is brighter (p - high >
                // 0) or darker (low - p > 0), saturated; the minimum of two such
                // bytes is non-zero where both are. An arc of n > len / 2
                // points holds two neighbouring compass points of its class.
                V b[4], d[4];
                for (int j = 0; j < 4; ++j) {
                    const V v = load(p + t.off[j * q]);
                    b[j] = L::subsU8(v, high);
                    d[j] = L::subsU8(low, v);
                }
                const V pass = L::orSi(L::minU8(L::orSi(b[0], b[2]), L::orSi(b[1], b[3])),
                                       L::minU8(L::orSi(d[0], d[2]), L::orSi(d[1], d[3])));
                list[2][nc] = k;
                nc += L::bits(L::cmpeq8(pass, zero)) != L::kAll;
                L::storeU(cls + at, zero);
                if (pScore != nullptr) L::storeU(pScore + at, zero);
            }
            int nb = 0, nd = 0;
            for (int j = 0; j < nc; ++j) {
                const int k = list[2][j];
                const uint8_t* p = pc + int64_t(k) * kW;
                const Centres ctr(p, threshold);
                V bright[Len], dark[Len];
                for (int32_t i = 0; i < Len; i += 2) {
                    bright[i] = ctr.brighter(p + t.off[i]);
                    dark[i] = ctr.darker(p + t.off[i]);
                }
                list[0][nb] = k;
                nb += L::bits(evenRunLanes<Len>(bright, t.n / 2)) != 0;
                list[1][nd] = k;
                nd += L::bits(evenRunLanes<Len>(dark, t.n / 2)) != 0;
                L::storeU(arcs[0][k], zero);
                L::storeU(arcs[1][k], zero);
            }
            arcsOf<Len, false>(t, pc, threshold, list[0], nb, arcs[0]);
            arcsOf<Len, true>(t, pc, threshold, list[1], nd, arcs[1]);
            for (int j = 0; j < nc; ++j) {
                const int k = list[2][j];
                const int64_t at = (k0 + k) * kW;
                const V isB = L::loadU(arcs[0][k]), isD = L::loadU(arcs[1][k]);
                L::storeU(cls + at, L::orSi(L::andSi(isB, L::set1i8(int8_t(kFastBrighterArc))),
                                            L::andSi(isD, L::set1i8(int8_t(kFastDarkerArc)))));
                const uint32_t maskB = L::bits(isB), maskD = L::bits(isD);
                count += L::popcount(maskB | maskD);
                if (pScore == nullptr || (maskB | maskD) == 0) continue;
                const uint8_t* p = p0 + at;
                const Centres ctr(p, threshold);
                V in[Len];
                V score = zero;
                if (maskB != 0) {
                    for (int32_t i = 0; i < Len; ++i) in[i] = ctr.brighter(p + t.off[i]);
                    score = L::andSi(isB, bestArc<Len>(in, t, p, ctr.c, false));
                }
                if (maskD != 0) {
                    for (int32_t i = 0; i < Len; ++i) in[i] = ctr.darker(p + t.off[i]);
                    score = L::orSi(score, L::andSi(isD, bestArc<Len>(in, t, p, ctr.c, true)));
                }
                L::storeU(pScore + at, score);
            }
        }
        return count;
    }

    // The segment test of the pixels xa <= x < xb (xb - xa >= 16): wide
    // registers, then narrow ones, then the last pixels as one more narrow
    // register ending at xb, whose repeated pixels get the same bytes again
    // and are not counted twice. Nothing is read beyond the run's pixels.
    template <int32_t Len>
    static int64_t detectRun(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls,
                             uint8_t* pScore) {
        constexpr int64_t kW = L::kPixels, kN = Half::kPixels;
        auto score = [&](int64_t x) __attribute__((always_inline)) {
            return pScore != nullptr ? pScore + (x - xa) : nullptr;
        };
        const int64_t blocks = (xb - xa) / kW;
        int64_t count = detectRegisters<Len>(t, pRow + xa, blocks, cls, pScore);
        int64_t x = xa + blocks * kW;
        if constexpr (kHasHalf) {
            for (; x + kN <= xb; x += kN)
                count += FastEngine<Half>::template detectBlock<Len>(t, pRow + x, cls + (x - xa), score(x));
        }
        if (x == xb) return count;
        int64_t before = 0;
        for (int64_t i = xb - kN; i < x; ++i) before += cls[i - xa] != 0;
        return count +
               FastEngine<Half>::template detectBlock<Len>(t, pRow + (xb - kN), cls + (xb - kN - xa), score(xb - kN)) -
               before;
    }

    // 3x3 suppression of the registers of one row from j on while a whole
    // register fits in n; returns the new j and adds the survivors to count.
    KBR_INLINE static int64_t suppressBlocks(const uint8_t* cls, const uint8_t* up, const uint8_t* mid,
                                             const uint8_t* dn, int64_t j, int64_t n, uint8_t* outCorner,
                                             uint8_t* outScore, int64_t& count) {
        for (; j + L::kPixels <= n; j += L::kPixels) {
            const V none = L::cmpeq8(load(cls + j), L::zeroI());
            if (L::bits(none) == L::kAll) {
                // No corner in the register (the common case).
                L::storeU(outCorner + j, L::zeroI());
                L::storeU(outScore + j, L::zeroI());
                continue;
            }
            const V s = load(mid + j);
            V keep = L::andNotSi(L::set1i8(-1), none);
            const uint8_t* rows[3] = {up, mid, dn};
            for (const uint8_t* row : rows)
                for (int64_t d = -1; d <= 1; ++d)
                    if (row != mid || d != 0) keep = L::andSi(keep, notAbove(load(row + j + d), s));
            L::storeU(outCorner + j, L::andSi(keep, load(cls + j)));
            L::storeU(outScore + j, L::andSi(keep, s));
            count += L::popcount(L::bits(keep));
        }
        return j;
    }

    // 3x3 suppression of one row of n pixels: cls, and the scores up, mid and
    // down (the rows above, of and below the pixels) readable one entry
    // before and after. A corner survives when its score is not below any of
    // its eight neighbours'; survivors keep byte and score, every other pixel
    // gets 0. Returns the number of survivors.
    static int64_t suppressRow(const uint8_t* cls, const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int64_t n,
                               uint8_t* outCorner, uint8_t* outScore) {
        int64_t count = 0;
        int64_t j = suppressBlocks(cls, up, mid, dn, 0, n, outCorner, outScore, count);
        if constexpr (kHasHalf) j = FastEngine<Half>::suppressBlocks(cls, up, mid, dn, j, n, outCorner, outScore, count);
        for (; j < n; ++j) {
            const uint8_t s = mid[j];
            bool keep = cls[j] != 0;
            for (int64_t d = -1; d <= 1; ++d)
                keep = keep && s >= up[j + d] && s >= dn[j + d] && (d == 0 || s >= mid[j + d]);
            outCorner[j] = keep ? cls[j] : 0;
            outScore[j] = keep ? s : 0;
            count += keep;
        }
        return count;
    }

    // The kernel set of the tier; the circle's length fixed at compile time
    // unrolls the loops over its points.
    static constexpr FastKernelSet kSet = {
        {detectRun<8>, detectRun<12>, detectRun<16>, detectRun<28>, detectRun<40>, detectRun<52>},
        suppressRow,
    };
};

}  // namespace kbr
