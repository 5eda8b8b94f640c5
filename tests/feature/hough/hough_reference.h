// Reference Hough transforms written from the rules: the grid, the full
// accumulator, the six peak conditions with the running minimum and the
// sorted candidate list; and the probabilistic transform with its
// generator, votes, walks and removal.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kbrcv.h"

namespace houghref {

// nTheta is the last angle index, so there are nTheta + 1 angle rows. off is the distance cell
// that stands for rho 0.
struct Grid {
    int nTheta, nRho, off;
};

// For 100 x 50 with theta pi/180 and rho 1: nTheta = int(3.14159 / 0.01745) = 179, nRho = int(301
// / 1) = 301, off = 150.
inline Grid grid(int w, int h, PolarLine d) {
    Grid g;
    g.nTheta = int(3.14159 / double(d.theta));
    // The division happens in float, so its rounding follows the current mode. With 9 / (0.9f + 1
    // ulp), round-to-nearest gives exactly 10.
    g.nRho = int(float(2 * (int64_t(w) + h) + 1) / d.rho);
    g.off = (g.nRho - 1) / 2;
    return g;
}

// Round to nearest, ties to even, without the floating-point environment.
inline int64_t roundEven(float v) {
    // A float widens to double exactly, so diff is exact and the 0.5 comparisons are too.
    const double d = v, f = std::floor(d), diff = d - f;
    if (diff > 0.5) return int64_t(f) + 1;
    if (diff < 0.5) return int64_t(f);
    // On an exact half, the even neighbour wins. 2.5 gives 2 and 3.5 gives 4. For -0.5, floor is
    // -1, which is odd, so the result is 0.
    return std::fmod(f, 2.0) == 0.0 ? int64_t(f) : int64_t(f) + 1;
}

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // w x h, row-major
    // There is no bounds check. Callers keep x in [0, w) and y in [0, h).
    uint8_t at(int x, int y) const { return px[size_t(y * w + x)]; }
};

// One accumulator cell: its distance index, its angle index and its count.
struct Entry {
    int rho, theta, votes;
};

struct Result {
    std::vector<PolarLine> lines;
    StatusCode status = StatusOk;
};

// Region: theta bounds already clamped; rho cells already computed.
struct Region {
    // When on is false, the whole grid takes part and the other fields are ignored.
    bool on = false;
    float thetaLo = 0, thetaHi = 0;
    int rhoLo = 0, rhoHi = 0;
};

// Works like the library's standard transform: it fills the whole accumulator first, then searches
// it row by row for peaks in a sorted, fixed-length list.
inline Result standard(const Image& img, PolarLine d, int threshold, int maxLines, const Region& region = {}) {
    const Grid g = grid(img.w, img.h, d);
    // The cosine and sine tables are in Q10 fixed point: the value times 1024 / rho. int()
    // truncates toward zero.
    const double scale = double(1.0f / d.rho) * 1024.0;
    std::vector<int> cq(static_cast<size_t>(g.nTheta) + 1), sq(static_cast<size_t>(g.nTheta) + 1);
    // The angle grows by repeated float addition, not by k * theta. The table entries depend on
    // that accumulated rounding.
    float a = 0.0f;
    for (int k = 0; k <= g.nTheta; ++k) {
        cq[size_t(k)] = int(std::cos(double(a)) * scale);
        sq[size_t(k)] = int(std::sin(double(a)) * scale);
        a = a + d.theta;
    }
    // A row takes part only if its angle k * theta lies within [thetaLo, thetaHi]. This gate
    // applies to both voting and the peak search.
    auto takesPart = [&](int k) {
        if (!region.on) return true;
        const float t = float(k) * d.theta;
        return region.thetaLo <= t && t <= region.thetaHi;
    };
    // Full accumulator with a zero row before and after.
    std::vector<std::vector<int>> acc(size_t(g.nTheta) + 3, std::vector<int>(size_t(g.nRho), 0));
    for (int k = 0; k <= g.nTheta; ++k) {
        if (!takesPart(k)) continue;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                if (img.at(x, y) == 0) continue;
                int64_t idx;
                if (!region.on) {
                    // On the standard path the product is formed in float and may round once it
                    // passes 2^24. roundEven then fixes the tie rule regardless of the rounding
                    // mode.
                    const float v = float(x) * float(cq[size_t(k)]) + float(y) * float(sq[size_t(k)]);
                    // Adding 512 and shifting right by 10 rounds Q10 to the nearest cell, with
                    // halves going up. For x = 3 at angle 0 with rho 1: cq = 1024, v = 3072, and
                    // (3072 + 512) >> 10 = 3, so the cell is 3 + off.
                    idx = ((roundEven(v) + 512) >> 10) + g.off;
                } else {
                    // The region path uses exact 64-bit products and no float rounding at all.
                    idx = ((int64_t(x) * cq[size_t(k)] + int64_t(y) * sq[size_t(k)] + 512) >> 10) + g.off;
                    // Cells outside the region's distance range are dropped before the grid bounds
                    // check.
                    if (idx < region.rhoLo || idx > region.rhoHi) continue;
                }
                if (idx < 0 || idx >= g.nRho) continue;
                ++acc[size_t(k) + 1][size_t(idx)];
            }
    }
    // Distance indices off the grid read as zero.
    auto cell = [&](int k, int r) { return r < 0 || r >= g.nRho ? 0 : acc[size_t(k) + 1][size_t(r)]; };
    // The list always keeps maxLines entries, sorted by votes in descending order. Unused slots
    // hold zero votes.
    std::vector<Entry> list(size_t(maxLines), Entry{0, 0, 0});
    int64_t peaks = 0;
    int runningMin = 0;
    for (int t = 0; t <= g.nTheta; ++t) {
        if (!takesPart(t)) continue;
        // rm is frozen at the start of the row, so a rise during this row affects only later rows.
        const int rm = runningMin;
        std::vector<Entry> found;
        for (int r = 0; r < g.nRho; ++r) {
            const int v = cell(t, r);
            // The six peak conditions: votes strictly above threshold, at least rm, strictly above
            // the lower distance and previous angle neighbours, and at least equal to the higher
            // distance and next angle neighbours. On a plateau of 10, 10 at cells 6 and 7, only
            // cell 6 passes.
            if (v > threshold && v >= rm && v > cell(t, r - 1) && v >= cell(t, r + 1) && v > cell(t - 1, r) &&
                v >= cell(t + 1, r))
                found.push_back({r, t, v});
        }
        for (const Entry& e : found) {
            // Once maxLines peaks have been counted, the running minimum becomes the smallest kept
            // count. This is checked before the new peak is counted.
            if (peaks >= maxLines) runningMin = list[size_t(maxLines) - 1].votes;
            ++peaks;
            size_t i = 0;
            while (i < list.size() && list[i].votes >= e.votes) ++i;
            // A peak weaker than every kept entry is counted but not stored.
            if (i == list.size()) continue;
            list.insert(list.begin() + long(i), e);
            list.pop_back();
        }
    }
    Result res;
    // Only min(peaks, maxLines) entries are real. Each is turned into (cell - off) * rho and index
    // * theta.
    const int64_t n = peaks < maxLines ? peaks : maxLines;
    for (int64_t j = 0; j < n; ++j)
        res.lines.push_back({float(list[size_t(j)].rho - g.off) * d.rho, float(list[size_t(j)].theta) * d.theta});
    // Exactly maxLines peaks is still Ok. Only a peak beyond the list's room gives the warning.
    res.status = peaks > maxLines ? StatusOutputFullWarning : StatusOk;
    return res;
}

// ---------------------------------------------------------------------------
// Probabilistic
// ---------------------------------------------------------------------------

struct Segment {
    // Segment holds the two end points of a found segment. The end reached walking with dir +1
    // comes first.
    int x0, y0, x1, y1;
    bool operator==(const Segment& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

struct ProbResult {
    std::vector<Segment> segments;
    StatusCode status = StatusOk;
};

// This step cannot overflow: the low half (< 2^32) times 4164903690 (< 2^32), plus the high half
// (< 2^32), stays below 2^64.
inline uint64_t nextGenerator(uint64_t g) { return (g & 0xFFFFFFFFu) * 4164903690ull + (g >> 32); }

inline ProbResult probabilistic(const Image& img, PolarLine d, int threshold, int lineLength, int lineGap,
                                int maxLines) {
    const Grid g = grid(img.w, img.h, d);
    // Angle rows 0..nTheta inclusive.
    const int n = g.nTheta + 1;
    std::vector<float> cs(static_cast<size_t>(n)), sn(static_cast<size_t>(n));
    // These tables are float cos and sin times 1 / rho, with no fixed point.
    const double inv = double(1.0f / d.rho);
    float a = 0.0f;
    for (int m = 0; m < n; ++m) {
        cs[size_t(m)] = float(std::cos(double(a)) * inv);
        sn[size_t(m)] = float(std::sin(double(a)) * inv);
        a = a + d.theta;
    }
    // The accumulator is flat: row m starts at m * nRho. No zero rows are needed, because no
    // neighbour test is made.
    std::vector<int> acc(size_t(n) * size_t(g.nRho), 0);
    // 1 marks an edge pixel that is still available. Walks clear it once the pixel is consumed.
    std::vector<uint8_t> mask(img.px.size());
    // Candidate points are listed in row-major order. Draws remove them from this list.
    std::vector<std::pair<int, int>> pts;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            mask[size_t(y * img.w + x)] = img.at(x, y) ? 1 : 0;
            if (img.at(x, y)) pts.push_back({x, y});
        }
    // The int64 conversion truncates toward zero rather than rounding, unlike the standard path.
    auto idx = [&](int m, int x, int y) { return int64_t(cs[size_t(m)] * float(x) + sn[size_t(m)] * float(y)) + g.off; };
    // Adds delta to the pixel's cell in every angle row that stays on the grid.
    auto vote = [&](int x, int y, int delta) {
        for (int m = 0; m < n; ++m) {
            const int64_t r = idx(m, x, y);
            if (r >= 0 && r < g.nRho) acc[size_t(m) * size_t(g.nRho) + size_t(r)] += delta;
        }
    };
    ProbResult res;
    uint64_t G = ~uint64_t(0);
    // Each pass draws one of the count remaining points: i is the low 32 bits of G mod count. The
    // last point then moves into slot i, so every listed point is drawn once. With 1000 points,
    // the first draw is 605.
    for (size_t count = pts.size(); count > 0; --count) {
        G = nextGenerator(G);
        const size_t i = uint32_t(G) % uint32_t(count);
        const auto [x, y] = pts[i];
        pts[i] = pts[count - 1];
        // A pixel already consumed by an earlier walk is dropped without voting.
        if (!mask[size_t(y * img.w + x)]) continue;
        int best = -1, most = 0;
        for (int m = 0; m < n; ++m) {
            const int64_t r = idx(m, x, y);
            if (r < 0 || r >= g.nRho) continue;
            const int v = ++acc[size_t(m) * size_t(g.nRho) + size_t(r)];
            // The drawn point votes in every row. best keeps the first row holding the strict
            // maximum, so ties go to the smaller angle.
            if (best < 0 || v > most) best = m, most = v;
        }
        // A count equal to threshold passes here, unlike the standard transform's strict test.
        if (best < 0 || most < threshold) continue;
        // (A, B) runs along the line, at right angles to its normal (cos, sin).
        const float A = -sn[size_t(best)], B = cs[size_t(best)];
        // The walk steps one pixel per step along the dominant axis. The other coordinate is
        // carried in Q16, starting at the pixel centre (+32768). For a horizontal line near 90
        // degrees, A is about -1 and B about 0, so the walk is x-major with d0 = -1: dir +1 walks
        // toward smaller x.
        const bool xMajor = std::fabs(A) > std::fabs(B);
        int64_t s0, s1, d0, d1;
        if (xMajor) {
            s0 = x, s1 = int64_t(y) * 65536 + 32768, d0 = A > 0 ? 1 : -1;
            // The minor-axis step is B / |A| in Q16, truncated toward zero.
            d1 = int64_t(std::trunc((B * 65536.0f) / std::fabs(A)));
        } else {
            s0 = int64_t(x) * 65536 + 32768, s1 = y, d1 = B > 0 ? 1 : -1;
            d0 = int64_t(std::trunc((A * 65536.0f) / std::fabs(B)));
        }
        // Gives the pixel k steps along dir. The >> 16 floors the fixed-point coordinate. int64 is
        // needed because row 32768 already reaches 2^31 in Q16.
        auto pixel = [&](int dir, int64_t k, int64_t& px, int64_t& py) {
            const int64_t c0 = s0 + dir * k * d0, c1 = s1 + dir * k * d1;
            px = xMajor ? c0 : (c0 >> 16);
            py = xMajor ? (c1 >> 16) : c1;
        };
        // Index 0 walks with dir +1 and index 1 with dir -1. Each records its last edge pixel and
        // its step count.
        int64_t ex[2], ey[2], steps[2];
        for (int w = 0; w < 2; ++w) {
            const int dir = w == 0 ? 1 : -1;
            int gap = 0;
            // Step 0 is the drawn pixel itself, still marked in mask. Both walks therefore set
            // their end point and steps on the first step.
            for (int64_t k = 0;; ++k) {
                int64_t px, py;
                pixel(dir, k, px, py);
                if (px < 0 || py < 0 || px >= img.w || py >= img.h) break;
                if (mask[size_t(py * img.w + px)]) {
                    ex[w] = px, ey[w] = py, steps[w] = k, gap = 0;
                } else if (++gap > lineGap) {
                    break;
                }
            }
        }
        // lineLength 0 makes every walk good, including a single point.
        const bool good = std::abs(ex[1] - ex[0]) >= lineLength || std::abs(ey[1] - ey[0]) >= lineLength;
        // The clearing pass retraces each walk up to its last edge pixel. The shared start pixel
        // is cleared by the first walk and skipped by the second.
        for (int w = 0; w < 2; ++w)
            for (int64_t k = 0; k <= steps[w]; ++k) {
                int64_t px, py;
                pixel(w == 0 ? 1 : -1, k, px, py);
                uint8_t& mk = mask[size_t(py * img.w + px)];
                if (!mk) continue;
                mk = 0;
                // Only a good segment takes its pixels' votes back. A short walk clears its pixels
                // and leaves the votes in place.
                if (good) vote(int(px), int(py), -1);
            }
        if (!good) continue;
        // Room is checked only after the clearing. With maxLines 0, the first good segment returns
        // the warning with nothing stored.
        if (int(res.segments.size()) >= maxLines) {
            res.status = StatusOutputFullWarning;
            return res;
        }
        res.segments.push_back({int(ex[0]), int(ey[0]), int(ex[1]), int(ey[1])});
    }
    return res;
}

}  // namespace houghref
