// The FAST circles, the segment test of one pixel by the rules as stated
// (rows narrower than sixteen pixels), the orientation bin, and the SSE3
// instance of the engine (fast_engine.h) with the choice of the tier.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/simd_tier.h"
#include "feature/fast_engine.h"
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

// Rows narrower than sixteen pixels, one pixel at a time on either tier.
int64_t detectPixels(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls, uint8_t* pScore) {
    int64_t count = 0;
    for (int64_t x = xa; x < xb; ++x) {
        cls[x - xa] = detectPixel(t, pRow + x, pScore != nullptr ? pScore + (x - xa) : nullptr);
        count += cls[x - xa] != 0;
    }
    return count;
}

using Sse3Engine = FastEngine<FastLanes128<simd::Sse3Tier>>;

// The one place that reads the tier.
const FastKernelSet& kernels() { return useAvx2() ? avx2::fastKernels : Sse3Engine::kSet; }

}  // namespace

const FastCircle* fastCircle(int32_t radius) {
    for (const FastCircle& c : kCircles)
        if (c.radius == radius) return &c;
    return nullptr;
}

int64_t fastDetectRun(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls,
                      uint8_t* pScore) {
    if (xb - xa < 16) return detectPixels(t, pRow, xa, xb, cls, pScore);
    const int at = t.len == 8 ? 0 : t.len == 12 ? 1 : t.len == 16 ? 2 : t.len == 28 ? 3 : t.len == 40 ? 4 : 5;
    return kernels().detect[at](t, pRow, xa, xb, cls, pScore);
}

int64_t fastSuppressRow(const uint8_t* cls, const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int64_t n,
                        uint8_t* outCorner, uint8_t* outScore) {
    return kernels().suppress(cls, up, mid, dn, n, outCorner, outScore);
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
