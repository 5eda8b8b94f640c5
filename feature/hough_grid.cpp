// The Hough grid, the step checks, and the voting and peak kernels of the
// standard transform, four points or four cells a step.
#include <cstdint>

#include <emmintrin.h>

#include "core/float_bits.h"
#include "feature/hough_grid.h"
#include "kbrcv/feature.h"

namespace kbr {

bool houghStepsValid(int64_t w, int64_t h, PolarLine delta, bool bounded) {
    // A NaN step fails both `<= 0` tests and would pass them, so NaN is tested by its bits first.
    if (isNanBits(delta.rho) || isNanBits(delta.theta) || delta.rho <= 0.0f || delta.theta <= 0.0f) return false;
    if (bounded && delta.rho > float(w + h)) return false;
    // Example: w = h = 1000 gives a lowest distance step of 2000 * 2^-20, about 0.0019.
    if (double(delta.rho) < double(w + h) * 0x1p-20) return false;
    // The row count is tested as a double quotient, so the truncation in houghGrid stays within
    // int32 and nTheta + 1 rows still fit.
    return 3.14159 / double(delta.theta) < 2147483647.0;
}

HoughGrid houghGrid(int64_t w, int64_t h, PolarLine delta) {
    HoughGrid g;
    // Example: theta = 0.01 gives 314.159, so nTheta = 314 and 315 angle rows.
    g.nTheta = int32_t(3.14159 / double(delta.theta));
    // Example: w = 640, h = 480, rho = 1 gives 2241 cells and off = 1120, so cell 0 is distance
    // -1120.
    g.nRho = int32_t(float(2 * (w + h) + 1) / delta.rho);
    g.off = (g.nRho - 1) / 2;
    return g;
}

// Accumulates the angle exactly as the table loops of both transforms do, so angles[k] is the
// angle their row k was built at.
void houghAngles(float thetaStep, int32_t nTheta, float* angles) {
    float a = 0.0f;
    for (int32_t k = 0; k <= nTheta; ++k) {
        angles[k] = a;
        a = a + thetaStep;
    }
}

void houghVoteAngle_32s(const int32_t* xs, const int32_t* rowCounts, int64_t height, int32_t off, int32_t cosQ,
                        int32_t sinQ, int32_t* acc, int32_t nRho, int32_t* pLo, int32_t* pHi) {
    const float c = float(cosQ), s = float(sinQ);
    const __m128 cv = _mm_set1_ps(c);
    const __m128i half = _mm_set1_epi32(512), offv = _mm_set1_epi32(off);
    int32_t lo = *pLo, hi = *pHi;
    auto vote = [&](int32_t idx) {
        // The unsigned compare drops negative cells and cells from nRho on in one test.
        if (uint32_t(idx) >= uint32_t(nRho)) return;
        ++acc[idx];
        lo = idx < lo ? idx : lo;
        hi = idx > hi ? idx : hi;
    };
    for (int64_t y = 0; y < height; ++y) {
        const int32_t n = rowCounts[y];
        if (n == 0) continue;
        const float ys = float(y) * s;
        const __m128 ysv = _mm_set1_ps(ys);
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + i))), cv), ysv);
            // The conversion rounds under the MXCSR mode; then +512 and the shift round Q10 to a
            // cell. Example: 1535 gives cell 1, 1536 gives 2, -513 gives -1.
            const __m128i idx = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_cvtps_epi32(v), half), 10), offv);
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), idx);
            vote(lanes[0]);
            vote(lanes[1]);
            vote(lanes[2]);
            vote(lanes[3]);
        }
        for (; i < n; ++i) {
            const float v = float(xs[i]) * c + ys;
            // The scalar conversion rounds like the vector lanes, so tail points vote the same
            // cells.
            vote(((_mm_cvtss_si32(_mm_set_ss(v)) + 512) >> 10) + off);
        }
        // Moves past row y's columns in the flat list.
        xs += n;
    }
    *pLo = lo;
    *pHi = hi;
}

void houghRowPeaks_32s(int32_t* peaks, int32_t threshold, int32_t runningMin, const int32_t* cur,
                       const int32_t* next, const int32_t* prev, int32_t first, int32_t last) {
    const __m128i t = _mm_set1_epi32(threshold), rmin = _mm_set1_epi32(runningMin);
    auto load = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (int32_t r = first; r <= last; r += 4) {
        const __m128i v = load(cur + r);
        // Strict against the cell before and the row before, not strict
        // against the cell after and the row after: a plateau peaks at its
        // lowest distance and angle only.
        __m128i m = _mm_and_si128(_mm_cmpgt_epi32(v, t), _mm_cmpgt_epi32(v, load(cur + r - 1)));
        m = _mm_and_si128(m, _mm_cmpgt_epi32(v, load(prev + r)));
        // runningMin is raised by enter, once the candidate list is full, to the votes of its last
        // entry.
        const __m128i fails = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(rmin, v), _mm_cmpgt_epi32(load(cur + r + 1), v)),
                                           _mm_cmpgt_epi32(load(next + r), v));
        // Stores the count itself, so search enters peaks[r] as the vote.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(peaks + r), _mm_andnot_si128(fails, _mm_and_si128(m, v)));
    }
}

}  // namespace kbr
