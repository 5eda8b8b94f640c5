// References of the chamfer tests, written from the rules on plain grids:
// the raster-pass kernels one formula at a time (with the float kernels'
// grouping and rounded additions), and the transforms from their candidate
// tables, for the integer caps and for floats. Plain C++ on grids, so the
// fuzz target of the family uses them as its oracle too.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

// Relative, so the fuzz target finds it too.
#include "../../support/plane.h"

namespace chamfertest {

template <class V>
using Grid = kbrtest::Plane<V>;

// Bounds test for neighbour reads whose offset may leave the grid; the raster-pass kernels instead
// keep to column and row ranges that stay inside.
template <class V>
bool inside(const Grid<V>& g, int x, int y) {
    return x >= 0 && y >= 0 && x < g.width && y < g.height;
}

// Returns b only when b < a strictly, so on a tie (including +0 against -0) or when either operand
// is NaN the first argument wins; the argument order in each caller therefore decides which zero
// or NaN survives.
inline float fmin2(float a, float b) { return b < a ? b : a; }
// Left fold of fmin2 from the first element, which must exist; comparing that element with itself
// leaves it unchanged, so the list order sets the tie and NaN behaviour.
inline float fminOf(std::initializer_list<float> l) {
    float m = *l.begin();
    for (float v : l) m = fmin2(m, v);
    return m;
}

// ---------------------------------------------------------------------------
// Float kernels. t: the 80 floats of the pass table.
// ---------------------------------------------------------------------------

enum class Kind3 { General, Equal, Cross };

// One pixel of row y >= 1 by the one-pixel rules.
inline float onePixel3(const Grid<float>& D, int x, int y, int n, Kind3 kind, float a, float b) {
    // n is the last column index, so hasRight means a column exists to the right of x.
    const bool hasLeft = x > 0, hasRight = x < n;
    // Cross rule: the minimum of the left and upper neighbours is taken first and a is added once,
    // a single rounded addition.
    if (kind == Kind3::Cross) return (hasLeft ? fmin2(D.at(x - 1, y), D.at(x, y - 1)) : D.at(x, y - 1)) + a;
    // Equal rule (a == b): all four neighbours share one weight, so they are folded first and b is
    // added once.
    if (kind == Kind3::Equal) {
        float m = D.at(x, y - 1);
        if (hasLeft) m = fminOf({m, D.at(x - 1, y), D.at(x - 1, y - 1)});
        if (hasRight) m = fmin2(m, D.at(x + 1, y - 1));
        return m + b;
    }
    // General rule: each neighbour gets its own weight before the minimum; the upper-right one is
    // skipped in the last column.
    float m = D.at(x, y - 1) + a;
    if (hasLeft) m = fminOf({m, D.at(x - 1, y) + a, D.at(x - 1, y - 1) + b});
    if (hasRight) m = fmin2(m, D.at(x + 1, y - 1) + b);
    return m;
}

// The 3x3 forward kernels on a grid whose rows 0..rows exist (D(0, 0) set).
// Column split of a row (n = width - 1): x = 0 alone; then columns 1 to 3 one
// at a time, groups of four while four columns remain, and the rest one at a
// time. The diagonal kernels count only the columns before n and compute
// x = n last on its own; the cross kernel counts the columns up to n, so one
// of its groups may end at n.
inline void forward3x3(const Grid<uint8_t>& S, Grid<float>& D, const float* t, int n, int rows, Kind3 kind) {
    // Entries 64 and 68 of the pass table hold a and b (see passTable).
    const float a = t[64], b = t[68];
    // Row 0 of the diagonal kernels is a left-to-right chain from D(0, 0); the cross kernel leaves
    // row 0 to its caller.
    if (kind != Kind3::Cross)
        for (int x = 1; x <= n; ++x) D.at(x, 0) = S.at(x, 0) == 0 ? 0.0f : D.at(x - 1, 0) + (kind == Kind3::Equal ? b : a);
    // The first column past the singles and groups: n + 1 (cross) or n.
    const int end = kind == Kind3::Cross ? n + 1 : n;
    // Each row reads only row y - 1 and the already written part of row y, so rows go top to
    // bottom.
    for (int y = 1; y <= rows; ++y) {
        auto single = [&](int x) { D.at(x, y) = S.at(x, y) == 0 ? 0.0f : onePixel3(D, x, y, n, kind, a, b); };
        single(0);
        int x = 1;
        while (x < end && x <= 3) single(x++);
        // Example with n = 9 (width 10): the diagonal kernels do singles 1..3, one group 4..7,
        // single 8 and finally 9; the cross kernel (end 10) does the same group and singles 8 and
        // 9, while width 12 lets its second group cover 8..11.
        while (x + 3 < end) {
            // The pixel left of the group feeds all four lanes; lane k reaches it in k + 1
            // horizontal steps through t[72 + k].
            const float p = D.at(x - 1, y);
            int m = 0;
            // Bit k of m marks a zero source pixel in lane k; t[4m + k] then gives the distance
            // from the nearest such lane at or left of k.
            for (int k = 0; k < 4; ++k) m |= (S.at(x + k, y) == 0) << k;
            for (int k = 0; k < 4; ++k) {
                const int q = x + k;
                float above;
                if (kind == Kind3::Cross) above = D.at(q, y - 1) + a;
                else if (kind == Kind3::Equal) above = fminOf({D.at(q - 1, y - 1), D.at(q, y - 1), D.at(q + 1, y - 1)}) + b;
                else above = fminOf({D.at(q - 1, y - 1) + b, D.at(q, y - 1) + a, D.at(q + 1, y - 1) + b});
                // Lanes do not read each other: horizontal propagation inside the group comes only
                // from p and the zero-run entry.
                D.at(q, y) = fminOf({p + t[72 + k], t[4 * m + k], above});
            }
            x += 4;
        }
        while (x < end) single(x++);
        // The last column is done after the groups, with hasRight false in onePixel3.
        if (kind != Kind3::Cross) single(n);
    }
}

// The 3x3 backward kernels over rows r0..0 (row r0 + 1 exists).
inline void backward3x3(Grid<float>& D, const float* t, int n, int r0, bool equal) {
    // Runs bottom to top and right to left over columns 0..n + 1, n + 1 being the last column;
    // every pixel reads row y + 1, which is why row r0 + 1 must exist.
    const float a = t[64], b = t[68];
    for (int y = r0; y >= 0; --y)
        for (int x = n + 1; x >= 0; --x) {
            const bool hasRight = x <= n, hasLeft = x >= 1;
            float& d = D.at(x, y);
            // Unlike the scalar backward rules there is no threshold skip here: every pixel is
            // relaxed.
            if (equal) {
                float m = D.at(x, y + 1);
                if (hasRight) m = fminOf({m, D.at(x + 1, y), D.at(x + 1, y + 1)});
                if (hasLeft) m = fmin2(m, D.at(x - 1, y + 1));
                d = fmin2(d, m + b);
            } else {
                float m = fmin2(d, D.at(x, y + 1) + a);
                if (hasRight) m = fminOf({m, D.at(x + 1, y) + a, D.at(x + 1, y + 1) + b});
                if (hasLeft) m = fmin2(m, D.at(x - 1, y + 1) + b);
                d = m;
            }
        }
}

// The regular 5x5 forward kernel over rows 2..rows+1.
inline void forward5x5(const Grid<uint8_t>& S, Grid<float>& D, const float* t, int n, int rows) {
    // a, b and c come from table entries 64, 68 and 76; w is the grid width, since callers pass n
    // = width - 4.
    const float a = t[64], b = t[68], c = t[76];
    const int w = n + 4;
    // The regular candidates of (x, y), those of the listed offsets that the
    // kernel's column rule keeps.
    auto rule = [&](int x, int y, bool farRight, bool right) {
        float m = FLT_MAX;
        bool any = false;
        auto take = [&](int dx, int dy, float wt) {
            if (x + dx < 0 || x + dx >= w) return;
            const float v = D.at(x + dx, y + dy) + wt;
            m = any ? fmin2(m, v) : v;
            any = true;
        };
        take(-1, 0, a);
        take(-1, -1, b);
        take(0, -1, a);
        take(-2, -1, c);
        take(-1, -2, c);
        if (right) {
            take(1, -1, b);
            take(1, -2, c);
        }
        if (farRight) take(2, -1, c);
        return m;
    };
    // Rows 2..rows + 1; the caller fills rows 0 and 1 and passes rows = height - 2, so the last
    // row done is height - 1.
    for (int y = 2; y <= rows + 1; ++y) {
        auto single = [&](int x, bool farRight, bool right) {
            D.at(x, y) = S.at(x, y) == 0 ? 0.0f : rule(x, y, farRight, right);
        };
        // Columns 0..3 are singles with every offset allowed; the bounds test in rule drops those
        // left of column 0.
        single(0, true, true);
        single(1, true, true);
        int x = 2;
        while (x <= n + 1 && x <= 3) single(x++, true, true);
        // The last group ends at n + 1 at most, so q + 2 <= n + 3 stays in the grid.
        while (x + 3 <= n + 1) {
            const float p = D.at(x - 1, y);
            int m = 0;
            for (int k = 0; k < 4; ++k) m |= (S.at(x + k, y) == 0) << k;
            for (int k = 0; k < 4; ++k) {
                const int q = x + k;
                // Same lane scheme as forward3x3, with the four knight offsets folded together and
                // given c once.
                const float above =
                    fminOf({D.at(q, y - 1) + a, fmin2(D.at(q - 1, y - 1), D.at(q + 1, y - 1)) + b,
                            fminOf({D.at(q - 2, y - 1), D.at(q + 2, y - 1), D.at(q - 1, y - 2), D.at(q + 1, y - 2)}) + c});
                D.at(q, y) = fminOf({p + t[72 + k], t[4 * m + k], above});
            }
            x += 4;
        }
        while (x <= n + 1) single(x++, true, true);
        // At n + 2 and n + 3 the offsets the flags drop lie at column n + 4 or beyond, outside the
        // grid anyway.
        single(n + 2, false, true);
        single(n + 3, false, false);
    }
}

// One backward 5x5 pixel: below the threshold it keeps its value, else the
// minimum with its candidates (`row1`, `row2`: weights of the two rows below
// at dx -2..2; `r1`, `r2` of the pixels one and two to the right, r2 only
// where given).
inline void backwardPixel5(Grid<float>& D, int x, int y, float threshold, const float* row1, const float* row2,
                           float r1, std::optional<float> r2) {
    // Rows y + 1 and y + 2 are read without a bounds test, so the caller must keep y <= height -
    // 3.
    float& d = D.at(x, y);
    // Only a value strictly below the threshold is kept; a value equal to it is still relaxed.
    if (d < threshold) return;
    float m = d;
    if (x + 1 < D.width) m = fmin2(m, D.at(x + 1, y) + r1);
    if (r2 && x + 2 < D.width) m = fmin2(m, D.at(x + 2, y) + *r2);
    // NaN entries of row2 mark offsets of the second row below that the mask lacks.
    for (int dx = -2; dx <= 2; ++dx) {
        if (x + dx < 0 || x + dx >= D.width) continue;
        m = fmin2(m, D.at(x + dx, y + 1) + row1[dx + 2]);
        if (!std::isnan(row2[dx + 2])) m = fmin2(m, D.at(x + dx, y + 2) + row2[dx + 2]);
    }
    d = m;
}

// The regular 5x5 backward kernel: w13 the 13 floats of its block.
inline void backward5x5(Grid<float>& D, const float* w13, int r0, int rows) {
    // Entries 0..4 weight the row below at dx -2..2; the row two below has only the knights at dx
    // -1 and 1, weighted by entries 0 and 4. The threshold is entry 8 and the one-right step entry
    // 12.
    const float row1[5] = {w13[0], w13[1], w13[2], w13[3], w13[4]};
    const float row2[5] = {NAN, w13[0], NAN, w13[4], NAN};
    // y runs from r0 down through r0 - rows + 1; the regular float transform passes r0 = H - 3 and
    // rows = H - 2, reaching row 0.
    for (int y = r0; y > r0 - rows; --y)
        for (int x = D.width - 1; x >= 0; --x) backwardPixel5(D, x, y, w13[8], row1, row2, w13[12], std::nullopt);
}

// The general 5x5 block (24 floats): rows one and two away at dx -2..1 in
// elements 0-7, dx 2 in elements 19 and 23.
inline void generalRows(const float* g, float* row1, float* row2) {
    // With the irregular float caller's block, row1 becomes {c, b2, a1, b2, c} and row2 {e, c, d2,
    // c, e}.
    for (int i = 0; i < 4; ++i) {
        row1[i] = g[i];
        row2[i] = g[4 + i];
    }
    row1[4] = g[19];
    row2[4] = g[23];
}

// Columns 2..n + 1 of row y (n = width - 4), left to right, so each pixel sees the already updated
// pixels one (weight g[2]) and two (g[9]) to its left; rows y - 1 and y - 2 must exist.
inline void forwardRow5x5General(const Grid<uint8_t>& S, Grid<float>& D, const float* g, int n, int y) {
    float up1[5], up2[5];
    generalRows(g, up1, up2);
    for (int x = 2; x <= n + 1; ++x) {
        if (S.at(x, y) == 0) {
            D.at(x, y) = 0.0f;
            continue;
        }
        float m = fmin2(D.at(x - 1, y) + g[2], D.at(x - 2, y) + g[9]);
        for (int dx = -2; dx <= 2; ++dx)
            m = fminOf({m, D.at(x + dx, y - 1) + up1[dx + 2], D.at(x + dx, y - 2) + up2[dx + 2]});
        D.at(x, y) = m;
    }
}

// Threshold g[10], one-right step g[2] and two-right step g[6]; the caller passes r0 = rows = H -
// 5, so the last row done is 1.
inline void backward5x5General(Grid<float>& D, const float* g, int r0, int rows) {
    float row1[5], row2[5];
    generalRows(g, row1, row2);
    for (int y = r0; y > r0 - rows; --y)
        for (int x = D.width - 1; x >= 0; --x) backwardPixel5(D, x, y, g[10], row1, row2, g[2], g[6]);
}

// ---------------------------------------------------------------------------
// 8-bit kernels (sums saturate at 255)
// ---------------------------------------------------------------------------

inline int sat(int v, int w) { return std::min(v + w, 255); }

// zeroRun is read at 16 * mask + lane with an 8-bit mask, multiples[k] is added to the left value
// for lane k, and threshold is read only by backward3x3_8u.
struct Table8 {
    const uint8_t* zeroRun;  // 256 x 16
    int a, b, c, threshold;
    const uint8_t* multiples;
};

// Bit j of the mask marks a zero source pixel at column x + j; all eight lanes of a group share
// one mask.
inline int zeroRunLane(const Table8& t, const Grid<uint8_t>& S, int x, int y, int k) {
    int m = 0;
    for (int j = 0; j < 8; ++j) m |= (S.at(x + j, y) == 0) << j;
    return t.zeroRun[16 * m + k];
}

// 3x3 forward of D(1..count, y) in groups of eight; `diagonal` false for the
// cross kernel.
inline void forward3x3_8u(const Grid<uint8_t>& S, Grid<uint8_t>& D, const Table8& t, int y, int count, bool diagonal) {
    // Lanes take the left value only from the last lane of the previous group (D(0, y) for the
    // first), so within a group horizontal steps come from multiples[k] and the zero-run entry.
    int left = D.at(0, y);
    // Each started group writes all eight lanes, so a count that is not a multiple of eight writes
    // up to the next multiple; reads reach column x + 8 of row y - 1.
    for (int x = 1; x <= count; x += 8) {
        int lanes[8];
        for (int k = 0; k < 8; ++k) {
            // sat caps each sum at 255, so 250 + 10 gives 255 and an 8-bit distance never wraps.
            int v = std::min(sat(left, t.multiples[k]), sat(D.at(x + k, y - 1), t.a));
            if (diagonal) v = std::min(v, sat(std::min<int>(D.at(x + k - 1, y - 1), D.at(x + k + 1, y - 1)), t.b));
            lanes[k] = std::min(v, zeroRunLane(t, S, x, y, k));
        }
        for (int k = 0; k < 8; ++k) D.at(x + k, y) = uint8_t(lanes[k]);
        left = lanes[7];
    }
}

// 3x3 backward of D(p-count+1..p, y) in groups of sixteen.
inline void backward3x3_8u(Grid<uint8_t>& D, const Table8& t, int p, int y, int count) {
    // Spans of sixteen go leftwards from p, count % 16 columns being left to the caller. Example p
    // = 40, count = 32: spans 25..40 and 9..24, reading columns 8..41.
    int right = D.at(p + 1, y);
    for (int g = 0; g < count / 16; ++g) {
        const int lo = p - 16 * g - 15, hi = p - 16 * g;
        int cand[16];
        // Candidates from row y + 1, which this call does not write, are gathered before any pixel
        // of the span changes.
        for (int q = lo; q <= hi; ++q)
            cand[q - lo] = std::min(sat(D.at(q, y + 1), t.a),
                                    sat(std::min<int>(D.at(q - 1, y + 1), D.at(q + 1, y + 1)), t.b));
        for (int q = hi; q >= lo; --q) {
            // Only the leftmost lane of a span may skip, when its value is at most threshold; its
            // value still becomes right for the next span.
            if (q == lo && D.at(q, y) <= t.threshold) {
                right = D.at(q, y);
                continue;
            }
            const int v = std::min({int(D.at(q, y)), sat(right, t.a), cand[q - lo]});
            D.at(q, y) = uint8_t(v);
            right = v;
        }
    }
}

// Full groups of eight from column 2, with the lane scheme of forward3x3_8u plus the four knight
// neighbours weighted c; the columns left over (count % 8) are returned to the caller.
inline int forwardRow5x5_8u(const Grid<uint8_t>& S, Grid<uint8_t>& D, const Table8& t, int y, int count) {
    int left = D.at(1, y);
    const int groups = count / 8;
    for (int x = 2; x < 2 + 8 * groups; x += 8) {
        int lanes[8];
        for (int k = 0; k < 8; ++k) {
            const int q = x + k;
            const int knights = std::min({D.at(q - 2, y - 1), D.at(q + 2, y - 1), D.at(q - 1, y - 2), D.at(q + 1, y - 2)});
            lanes[k] = std::min({sat(left, t.multiples[k]), sat(D.at(q, y - 1), t.a),
                                 sat(std::min(D.at(q - 1, y - 1), D.at(q + 1, y - 1)), t.b), sat(knights, t.c),
                                 zeroRunLane(t, S, x, y, k)});
        }
        for (int k = 0; k < 8; ++k) D.at(x + k, y) = uint8_t(lanes[k]);
        left = lanes[7];
    }
    return count - 8 * groups;
}

// General weights (each at most 255): c, B, A, T2, W22.
inline int forwardRow5x5General_8u(const Grid<uint8_t>& S, Grid<uint8_t>& D, const int* wt, int y, int count) {
    // up1 weights row y - 1 and up2 row y - 2 at dx -2..2; in the row, A weights the left pixel
    // and T2 the one two to the left, the same weights as the straight steps up.
    const int c = wt[0], B = wt[1], A = wt[2], T2 = wt[3], W22 = wt[4];
    const int up1[5] = {c, B, A, B, c}, up2[5] = {W22, c, T2, c, W22};
    const int groups = count / 12;
    for (int x = 2; x < 2 + 12 * groups; x += 12) {
        int R[12];
        // First pass: each lane's candidate from the two rows above, starting at 255, forced to 0
        // for a zero source pixel.
        for (int i = 0; i < 12; ++i) {
            const int q = x + i;
            R[i] = 255;
            for (int dx = -2; dx <= 2; ++dx)
                R[i] = std::min({R[i], sat(D.at(q + dx, y - 1), up1[dx + 2]), sat(D.at(q + dx, y - 2), up2[dx + 2])});
            if (S.at(q, y) == 0) R[i] = 0;
        }
        // Second pass runs left to right, so each pixel sees values already written at q - 1 and q
        // - 2; for the first group these are columns 0 and 1.
        for (int i = 0; i < 12; ++i) {
            const int q = x + i;
            D.at(q, y) = uint8_t(std::min({sat(D.at(q - 2, y), T2), sat(D.at(q - 1, y), A), R[i]}));
        }
    }
    return count - 12 * groups;
}

// The 5x5 backward row kernels: D(p..p-16g+1, y), right to left, each the
// minimum of its value, the steps from the right (one with `along[0]`, two
// with `along[1]`) and those from the two rows below (`below1`, `below2` at
// dx -2..2).
inline int backwardRow5x5_8u(Grid<uint8_t>& D, const int* below1, const int* below2, const int* along, int p, int y,
                             int count) {
    // Pixels are taken one at a time from p leftwards, so each sees its updated right neighbours;
    // reads reach q + 2 and rows y + 1 and y + 2. Returns count % 16.
    const int groups = count / 16;
    for (int q = p; q > p - 16 * groups; --q) {
        int v = std::min({int(D.at(q, y)), sat(D.at(q + 1, y), along[0]), sat(D.at(q + 2, y), along[1])});
        for (int dx = -2; dx <= 2; ++dx)
            v = std::min({v, sat(D.at(q + dx, y + 1), below1[dx + 2]), sat(D.at(q + dx, y + 2), below2[dx + 2])});
        D.at(q, y) = uint8_t(v);
    }
    return count - 16 * groups;
}

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------

// Arithmetic of a reference: integers in 64 bits with a cap, or floats.
struct IntMath {
    using V = int64_t;
    // Start value for pixels no candidate reaches; add does not saturate, so with non-negative
    // weights cap + w never undercuts cap.
    int64_t cap;
    V add(V v, V w) const { return v + w; }
    V twice(V w) const { return 2 * w; }
    V thrice(V w) const { return 3 * w; }
};
struct FloatMath {
    using V = float;
    // twice is w + w and thrice 3.0f * w, so each derived float weight is a single rounded
    // operation.
    float cap = FLT_MAX;
    V add(V v, V w) const { return v + w; }
    V twice(V w) const { return w + w; }
    V thrice(V w) const { return 3.0f * w; }
};

template <class M>
struct Cand {
    int dx, dy;
    typename M::V w;
};

// Up to twelve candidates, without allocation.
template <class M>
struct Cands {
    // Capacity twelve: irregularSteps pushes exactly twelve offsets, each relaxStrip branch at
    // most twelve, regularSteps eight.
    Cand<M> c[12];
    int n = 0;
    Cands() = default;
    Cands(std::initializer_list<Cand<M>> l) {
        for (const Cand<M>& x : l) push_back(x);
    }
    void push_back(const Cand<M>& x) { c[n++] = x; }
    const Cand<M>* begin() const { return c; }
    const Cand<M>* end() const { return c + n; }
};

// min(start, D(x+dx, y+dy) + w) over the candidates inside the grid.
template <class M>
typename M::V best(const M& m, const Grid<typename M::V>& D, int x, int y, const Cands<M>& cands,
                   typename M::V start) {
    // A value is replaced only by a strictly smaller sum, so with start = D(x, y) the result never
    // exceeds the current value.
    typename M::V v = start;
    for (const Cand<M>& c : cands)
        if (inside(D, x + c.dx, y + c.dy)) v = std::min(v, m.add(D.at(x + c.dx, y + c.dy), c.w));
    return v;
}

// The 3x3 transform of the family's tables (integer results; the float
// rules of the last row differ and live with the float reference).
inline Grid<int64_t> transform3x3Int(const Grid<uint8_t>& S, int64_t a, int64_t b, int64_t cap) {
    const IntMath m{cap};
    const int w = S.width, h = S.height;
    Grid<int64_t> D(w, h, 1);
    // orth: with b >= 2a a diagonal never beats two straight steps, so only straight candidates
    // are used. detour: with a > b two diagonals (2b) beat two straight steps (2a) between pixels
    // two apart in a row, and the last row gets them as candidates at dx -2 and 2.
    const bool orth = b >= 2 * a, detour = a > b && std::min(w, h) >= 2;
    // Backward skip threshold: pixels at or below s keep their forward value; s is b with the
    // detour on, else a. Example a = 3, b = 2: s = 2.
    const int64_t s = detour ? b : a;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (S.at(x, y) == 0) {
                D.at(x, y) = 0;
                continue;
            }
            Cands<IntMath> c;
            // Row 0 has only its left neighbour; pixel (0, 0) gets no candidate and stays at cap
            // unless it is a zero pixel.
            if (y == 0) {
                if (x >= 1) c = {{-1, 0, a}};
            } else if (w == 1 || orth) {
                c = {{-1, 0, a}, {0, -1, a}};
            } else {
                c = {{-1, 0, a}, {-1, -1, b}, {0, -1, a}, {1, -1, b}};
                if (detour && y == h - 1 && x >= 2) c.push_back({-2, 0, 2 * b});
            }
            D.at(x, y) = best(m, D, x, y, c, cap);
        }
    // Backward pass in reverse raster order; the last row sees only pixels to its right (also two
    // to the right with the detour).
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            if (D.at(x, y) <= s) continue;
            Cands<IntMath> c;
            if (y == h - 1) {
                c = {{1, 0, a}};
                if (detour) c.push_back({2, 0, 2 * b});
            } else if (w == 1 || orth) {
                c = {{1, 0, a}, {0, 1, a}};
            } else {
                c = {{1, 0, a}, {1, 1, b}, {0, 1, a}, {-1, 1, b}};
            }
            D.at(x, y) = best(m, D, x, y, c, D.at(x, y));
        }
    return D;
}

// The derived 5x5 weights.
template <class M>
struct W5 {
    using V = typename M::V;
    // a and c are the given straight and knight weights and b1 the diagonal capped at 2a; the
    // second row holds the weights the irregular mask derives from them.
    V a, b1, c;
    V a1, b2, d2, e, s;
};

template <class M>
W5<M> weights5(const M& m, typename M::V a, typename M::V b, typename M::V c) {
    // Cheaper step combinations: b1 = min(b, 2a); a1 = min(3c, a), as (2, 1) + (1, -2) + (-2, 1) =
    // (1, 0); b2 = min(2c, b1), as (2, -1) + (-1, 2) = (1, 1); d2 covers (2, 0) and e covers (2,
    // 2). Example a = 5, b = 7, c = 11: b1 = 7, a1 = 5, b2 = 7, d2 = 10, e = 14, s = 5.
    W5<M> w{};
    w.a = a;
    w.b1 = std::min(b, m.twice(a));
    w.c = c;
    w.a1 = std::min(m.thrice(c), a);
    w.b2 = std::min(m.twice(c), w.b1);
    w.d2 = std::min(m.twice(c), std::min(m.twice(w.b2), m.twice(w.a1)));
    w.e = std::min(m.add(c, w.a1), m.twice(w.b2));
    w.s = std::min(c, std::min(w.b2, a));
    return w;
}

// Small images: 0 or the cap, then passes over the whole 5x5 square.
template <class M>
void smallImage(const M& m, const Grid<uint8_t>& S, Grid<typename M::V>& D, const W5<M>& w, bool regular) {
    using V = typename M::V;
    // Each pixel starts at 0 (zero source) or cap and is only lowered by the passes; D must have
    // as many elements as S.
    for (size_t i = 0; i < S.data.size(); ++i) D.data[i] = S.data[i] == 0 ? V(0) : V(m.cap);
    // Weights of the full square: knight c, diagonal b1, (2, 2) as two diagonals, straight a, and
    // (2, 0) or (0, 2) as two straight steps.
    auto weightOf = [&](int dx, int dy) {
        const int ax = std::abs(dx), ay = std::abs(dy);
        if (ax + ay == 3) return w.c;
        if (ax == 1 && ay == 1) return w.b1;
        if (ax == 2 && ay == 2) return m.twice(w.b1);
        return ax + ay == 1 ? w.a : m.twice(w.a);
    };
    // Offsets of the square that come before (x, y) in the scan order.
    auto before = [](int dx, int dy, bool columns) {
        // Row-major order, or column-major when columns is set; the backward sweep passes mirrored
        // offsets, so it selects those that come after the pixel.
        return columns ? (dx < 0 || (dx == 0 && dy < 0)) : (dy < 0 || (dy == 0 && dx < 0));
    };
    // Column order is used only for irregular masks on images at least four wide, which here means
    // fewer than four rows.
    const bool columns = !regular && D.width >= 4;
    // One sweep in scan order (dir 1) or its reverse (dir -1); returns whether any pixel fell.
    auto pass = [&](int dir) {
        bool fell = false;
        const int outer = columns ? D.width : D.height, inner = columns ? D.height : D.width;
        for (int i = 0; i < outer; ++i)
            for (int j = 0; j < inner; ++j) {
                const int o = dir > 0 ? i : outer - 1 - i, k = dir > 0 ? j : inner - 1 - j;
                const int x = columns ? o : k, y = columns ? k : o;
                V v = D.at(x, y);
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        if ((dx || dy) && before(dir * dx, dir * dy, columns) && inside(D, x + dx, y + dy))
                            v = std::min(v, m.add(D.at(x + dx, y + dy), weightOf(dx, dy)));
                if (v < D.at(x, y)) {
                    D.at(x, y) = v;
                    fell = true;
                }
            }
        return fell;
    };
    // Regular masks take exactly one forward and one backward sweep; irregular masks repeat both
    // until a round lowers nothing.
    do {
        bool fell = pass(1);
        fell |= pass(-1);
        if (regular || !fell) break;
    } while (true);
}

// The diagonal step from neighbour (px, py) to (px + dx, py + dy) costs b2
// where a knight pair can replace it, else b1.
template <class M>
typename M::V diagonalCost(const Grid<typename M::V>& D, const W5<M>& w, int px, int py, int dx, int dy) {
    // A diagonal equals two knight moves in either order through an intermediate pixel; b2 applies
    // when either intermediate lies in the grid. Example: step (1, 1) from (px, py) passes through
    // (px + 2, py - 1) or (px - 1, py + 2).
    return inside(D, px + 2 * dx, py - dy) || inside(D, px - dx, py + 2 * dy) ? w.b2 : w.b1;
}

// The twelve steps of the irregular mask that precede (dir 1) or follow
// (dir -1) the pixel, with their weights at (x, y).
template <class M>
Cands<M> irregularSteps(const Grid<typename M::V>& D, const W5<M>& w, int x, int y, int dir) {
    // dy -2..0 and dx -2..2, stopping at dx = 0 of row 0: five, five and two offsets, twelve in
    // all, mirrored by dir for the backward pass.
    Cands<M> c;
    for (int dy = -2; dy <= 0; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            if (dy == 0 && dx >= 0) break;
            const int ax = std::abs(dx), ay = std::abs(dy);
            typename M::V wt;
            // Diagonal weights depend on position: the neighbour is (x + dir*dx, y + dir*dy) and
            // the step runs from it to the pixel.
            if (ax + ay == 3) wt = w.c;
            else if (ax == 1 && ay == 1) wt = diagonalCost(D, w, x + dir * dx, y + dir * dy, -dir * dx, -dir * dy);
            else if (ax == 2 && ay == 2) wt = w.e;
            else if (ax + ay == 1) wt = w.a1;
            else wt = w.d2;
            c.push_back({dir * dx, dir * dy, wt});
        }
    return c;
}

// The bottom-strip relaxation, from its table.
template <class M>
void relaxStrip(const M& m, Grid<typename M::V>& D, const W5<M>& w) {
    using V = typename M::V;
    // Only the bottom four rows h - 4..h - 1 are relaxed (callers ensure h >= 4), column by
    // column: forward left to right and top to bottom, backward in reverse.
    const int h = D.height, wd = D.width;
    auto candidates = [&](int x, int y, bool forward) {
        Cands<M> c;
        auto add = [&](int dx, int dy, V wt) { c.push_back({dx, dy, wt}); };
        // from1 and from2: rows y - 1 and y - 2 lie in the strip; to2 and to1: rows y + 1 and y +
        // 2 do. Each candidate therefore reads only strip rows.
        const bool from1 = y >= h - 3, from2 = y >= h - 2, to2 = y <= h - 2, to1 = y <= h - 3;
        // In the second column from either edge, the diagonal towards the other row uses b1 when y
        // == h - 2 and b2 otherwise.
        const V diag12 = y == h - 2 ? w.b1 : w.b2;
        // The forward set takes offsets below the pixel (dy > 0) at dx < 0, since columns to the
        // left are done first; the first-column branches omit offsets left of column 0.
        if (forward) {
            if (x == 0) {
                if (from1) add(0, -1, w.a1);
                if (from2) add(0, -2, w.d2);
            } else if (x == 1) {
                add(-1, 0, w.a1);
                if (from1) add(0, -1, w.a1), add(-1, -1, w.b2);
                if (from2) add(0, -2, w.d2), add(-1, -2, w.c);
                if (to2) add(-1, 1, diag12);
                if (to1) add(-1, 2, w.c);
            } else {
                add(-1, 0, w.a1), add(-2, 0, w.d2);
                if (from1) add(0, -1, w.a1), add(-1, -1, w.b1), add(-2, -1, w.c);
                if (from2) add(0, -2, w.d2), add(-1, -2, w.c), add(-2, -2, w.e);
                if (to2) add(-1, 1, w.b2), add(-2, 1, w.c);
                if (to1) add(-1, 2, w.c), add(-2, 2, w.e);
            }
        } else {
            if (x == wd - 1) {
                if (to2) add(0, 1, w.a1);
                if (to1) add(0, 2, w.d2);
            } else if (x == wd - 2) {
                add(1, 0, w.a1);
                if (from1) add(1, -1, w.b1);
                if (from2) add(1, -2, w.c);
                if (to2) add(0, 1, w.a1), add(1, 1, diag12);
                if (to1) add(0, 2, w.d2), add(1, 2, w.c);
            } else {
                add(1, 0, w.a1), add(2, 0, w.d2);
                if (from1) add(1, -1, w.b1), add(2, -1, w.c);
                if (from2) add(1, -2, w.c), add(2, -2, w.e);
                if (to2) add(0, 1, w.a1), add(1, 1, w.b2), add(2, 1, w.c);
                if (to1) add(0, 2, w.d2), add(1, 2, w.c), add(2, 2, w.e);
            }
        }
        return c;
    };
    // Each round is one forward and one backward sweep; fell records whether any pixel got lower.
    for (bool fell = true; fell;) {
        fell = false;
        for (int x = 0; x < wd; ++x)
            for (int y = h - 4; y < h; ++y) {
                const V v = best(m, D, x, y, candidates(x, y, true), D.at(x, y));
                if (v < D.at(x, y)) D.at(x, y) = v, fell = true;
            }
        for (int x = wd - 1; x >= 0; --x)
            for (int y = h - 1; y >= h - 4; --y) {
                const V v = best(m, D, x, y, candidates(x, y, false), D.at(x, y));
                if (v < D.at(x, y)) D.at(x, y) = v, fell = true;
            }
    }
}

// The regular mask's eight steps before (dir 1) or after (dir -1) a pixel.
template <class M>
Cands<M> regularSteps(const W5<M>& w, int dir) {
    // Left, the three above, and the four knights of the two rows above; dir -1 mirrors them to
    // the right and below.
    return {{-dir, 0, w.a},           {-2 * dir, -dir, w.c}, {-dir, -dir, w.b1},     {0, -dir, w.a},
            {dir, -dir, w.b1},        {2 * dir, -dir, w.c},  {-dir, -2 * dir, w.c}, {dir, -2 * dir, w.c}};
}

inline Grid<int64_t> transform5x5Int(const Grid<uint8_t>& S, int64_t a, int64_t b, int64_t c, int64_t cap) {
    const IntMath m{cap};
    const W5<IntMath> w = weights5(m, a, b, c);
    // When a knight costs at least a straight plus a diagonal step, the 5x5 mask adds nothing and
    // the 3x3 reference runs with the original b.
    if (c >= a + w.b1) return transform3x3Int(S, a, b, cap);
    // Example a = 5, b = 7, c = 11: 7 > 5, 11 > 10 and 22 > 21, so the fixed eight-step mask is
    // used.
    const bool regular = w.b1 > a && c > 2 * a && 2 * c > 3 * w.b1;
    Grid<int64_t> D(S.width, S.height, 1);
    // Images under four pixels wide or high go through smallImage's sweeps over the full square.
    if (S.width < 4 || S.height < 4) {
        smallImage(m, S, D, w, regular);
        return D;
    }
    for (int y = 0; y < S.height; ++y)
        for (int x = 0; x < S.width; ++x)
            D.at(x, y) = S.at(x, y) == 0 ? 0
                         : best(m, D, x, y, regular ? regularSteps(w, 1) : irregularSteps(D, w, x, y, 1), cap);
    if (regular) {
        // Regular backward pass: pixels at or below a keep their forward value.
        for (int y = S.height - 1; y >= 0; --y)
            for (int x = S.width - 1; x >= 0; --x)
                if (D.at(x, y) > a) D.at(x, y) = best(m, D, x, y, regularSteps(w, -1), D.at(x, y));
        return D;
    }
    // Irregular: the bottom four rows reach a fixed point first, then the backward pass runs from
    // row H - 5 up with threshold s; for H = 4 the max makes it cover row 0 as well.
    relaxStrip(m, D, w);
    for (int y = std::max(S.height - 5, 0); y >= 0; --y)
        for (int x = S.width - 1; x >= 0; --x)
            if (D.at(x, y) > w.s) D.at(x, y) = best(m, D, x, y, irregularSteps(D, w, x, y, -1), D.at(x, y));
    return D;
}

// ---------------------------------------------------------------------------
// Float transforms: the scalar rules around the kernel references
// ---------------------------------------------------------------------------

inline std::vector<float> passTable(float a, float b, float c) {
    // Entries 0..63 are zero-run distances for sixteen four-lane masks, 64..67 a, 68..71 b, 72..75
    // k + 1 sequential multiples of a, 76..79 c.
    std::vector<float> t(80);
    // Multiples: a, a + a, ...; zero runs: additions of a from 0.
    const float run[4] = {a, a + a, (a + a) + a, ((a + a) + a) + a};
    float zero = 0.0f;
    float fromZero[4];
    // fromZero[i] is i + 1 additions of a starting from 0.
    for (float& v : fromZero) v = zero += a;
    for (int m = 0; m < 16; ++m)
        for (int k = 0; k < 4; ++k) {
            // j is the highest zero lane at or below k. Example m = 0b0010: k = 3 gives j = 1 and
            // fromZero[1] = a + a; k = 1 gives 0; k = 0 finds none, FLT_MAX.
            int j = k;
            while (j >= 0 && !((m >> j) & 1)) --j;
            t[size_t(4 * m + k)] = j < 0 ? FLT_MAX : j == k ? 0.0f : fromZero[k - j - 1];
        }
    for (int k = 0; k < 4; ++k) t[size_t(64 + k)] = a, t[size_t(68 + k)] = b, t[size_t(72 + k)] = run[k], t[size_t(76 + k)] = c;
    return t;
}

inline Grid<float> transform3x3Float(const Grid<uint8_t>& S, float a, float b) {
    const FloatMath m;
    const int w = S.width, h = S.height;
    Grid<float> D(w, h, 1);
    // Same detour rule as the integer reference; s is the backward skip threshold and s2 the
    // two-column step on the last row.
    const bool detour = a > b && w >= 2 && h >= 2;
    const float s = detour ? b : a, s2 = s + s;
    auto forwardPixel = [&](int x, int y, const Cands<FloatMath>& c) {
        D.at(x, y) = S.at(x, y) == 0 ? 0.0f : best(m, D, x, y, c, FLT_MAX);
    };
    auto backwardPixel = [&](int x, int y, const Cands<FloatMath>& c) {
        if (D.at(x, y) > s) D.at(x, y) = best(m, D, x, y, c, D.at(x, y));
    };
    // A single column: only vertical steps of a; the last row has nothing below and keeps its
    // forward value.
    if (w == 1) {
        for (int y = 0; y < h; ++y) forwardPixel(0, y, {{0, -1, a}});
        for (int y = h - 2; y >= 0; --y) backwardPixel(0, y, {{0, 1, a}});
        return D;
    }
    // b >= 2a: scalar row 0, then the cross kernel for rows 1..h - 1; the backward rows fold right
    // and down before adding a, the cross kernel's grouping.
    if (b >= a + a) {
        for (int x = 0; x < w; ++x) forwardPixel(x, 0, {{-1, 0, a}});
        const std::vector<float> t = passTable(a, b, 0.0f);
        if (h >= 2) forward3x3(S, D, t.data(), w - 1, h - 1, Kind3::Cross);
        for (int x = w - 2; x >= 0; --x) backwardPixel(x, h - 1, {{1, 0, a}});
        for (int y = h - 2; y >= 0; --y)
            for (int x = w - 1; x >= 0; --x) {
                // !(v > s) skips pixels at or below s.
                if (!(D.at(x, y) > s)) continue;
                const float down = D.at(x, y + 1);
                D.at(x, y) = std::min(D.at(x, y), (x == w - 1 ? down : std::min(D.at(x + 1, y), down)) + a);
            }
        return D;
    }
    const std::vector<float> t = passTable(a, b, 0.0f);
    // forward3x3 chains row 0 from D(0, 0), so it is set first.
    D.at(0, 0) = S.at(0, 0) == 0 ? 0.0f : FLT_MAX;
    // With the detour the last row is left to the scalar loop below; with h == 1 only row 0 is
    // done.
    forward3x3(S, D, t.data(), w - 1, h >= 2 ? (detour ? h - 2 : h - 1) : 0, a == b ? Kind3::Equal : Kind3::General);
    // For h >= 2 the last row is computed here with the step from two to the left at s2, which is
    // a + a with the detour off.
    if (h >= 2) {
        const int y = h - 1;
        for (int x = 0; x < w; ++x) {
            if (S.at(x, y) == 0) {
                D.at(x, y) = 0.0f;
                continue;
            }
            // The pixel two to the left takes part also with the detour off.
            float v;
            if (x == 0) {
                // The min with FLT_MAX brings a sum that rounds to infinity back to FLT_MAX.
                v = std::min(std::min(D.at(0, y - 1) + a, FLT_MAX), D.at(1, y - 1) + b);
            } else {
                v = x == 1 ? std::min(D.at(x - 1, y) + a, FLT_MAX)
                           : std::min(std::min(D.at(x - 2, y) + s2, FLT_MAX), D.at(x - 1, y) + a);
                v = std::min({v, D.at(x - 1, y - 1) + b, D.at(x, y - 1) + a});
                if (x + 1 < w) v = std::min(v, D.at(x + 1, y - 1) + b);
            }
            D.at(x, y) = v;
        }
    }
    // Last-row backward: right neighbour at a, and with the detour the pixel two to the right at
    // s2.
    for (int x = w - 2; x >= 0; --x) {
        const int y = h - 1;
        if (!(D.at(x, y) > s)) continue;
        float v = std::min(D.at(x, y), D.at(x + 1, y) + a);
        if (detour && x <= w - 3) v = std::min(v, D.at(x + 2, y) + s2);
        D.at(x, y) = v;
    }
    // Rows h - 2..0 by the backward kernel; n = w - 2 makes its last column w - 1.
    if (h >= 2) backward3x3(D, t.data(), w - 2, h - 2, a == b);
    return D;
}

inline Grid<float> transform5x5Float(const Grid<uint8_t>& S, float a, float b, float c) {
    const FloatMath m;
    const W5<FloatMath> w = weights5(m, a, b, c);
    // Relative tolerance for the mask tests, so weights equal up to rounding take the branch that
    // exact equality takes in the integer reference.
    const double tol = 1e-7;
    if (double((c - a) - w.b1) > -tol * std::fabs(double(a + w.b1))) return transform3x3Float(S, a, b);
    // The negation of the integer regular test, each inequality counted as met within the
    // tolerance.
    const bool irregular = double(a - w.b1) > -tol * std::fabs(double(w.b1)) ||
                           double((a + a) - c) > -tol * std::fabs(double(c)) ||
                           1.5 * double(w.b1) - double(c) > -tol * std::fabs(double(c));
    const int W = S.width, H = S.height;
    Grid<float> D(W, H, 1);
    if (W < 4 || H < 4) {
        smallImage(m, S, D, w, !irregular);
        return D;
    }
    // Scalar rows use the integer reference's candidate sets with FLT_MAX as the start.
    auto forwardRowScalar = [&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            D.at(x, y) = S.at(x, y) == 0 ? 0.0f
                         : best(m, D, x, y, irregular ? irregularSteps(D, w, x, y, 1) : regularSteps(w, 1), FLT_MAX);
    };
    // Backward skip threshold: s for irregular masks, a for regular ones.
    auto backwardRowScalar = [&](int y) {
        const float skip = irregular ? w.s : a;
        for (int x = W - 1; x >= 0; --x)
            if (D.at(x, y) > skip)
                D.at(x, y) = best(m, D, x, y, irregular ? irregularSteps(D, w, x, y, -1) : regularSteps(w, -1), D.at(x, y));
    };
    // Regular: scalar rows 0 and 1, the 5x5 forward kernel for rows 2..H - 1 when W > 4, then
    // scalar rows H - 1 and H - 2 and the backward kernel from row H - 3 to 0.
    if (!irregular) {
        const std::vector<float> t = passTable(a, w.b1, c);
        forwardRowScalar(0, 0, W);
        forwardRowScalar(1, 0, W);
        if (W > 4) forward5x5(S, D, t.data(), W - 4, H - 2);
        else
            for (int y = 2; y < H; ++y) forwardRowScalar(y, 0, W);
        backwardRowScalar(H - 1);
        backwardRowScalar(H - 2);
        // Row-below weights c, b1, a, b1, c; threshold (entry 8) and one-right step (entry 12) are
        // both a; the zero entries are not read by backward5x5.
        const float w13[13] = {c, w.b1, a, w.b1, c, 0, 0, 0, a, 0, 0, 0, a};
        if (W > 4) backward5x5(D, w13, H - 3, H - 2);
        else
            for (int y = H - 3; y >= 0; --y) backwardRowScalar(y);
        return D;
    }
    // Forward reads entries 2 (a1) and 9 (d2) for the in-row steps, backward 10 (s) as threshold
    // and 6 (d2) two to the right; entries 8, 11, 12..18 and 20..22 are not read by these
    // references.
    const float g[24] = {c, w.b2, w.a1, w.b2, w.e, c, w.d2, c, w.a1, w.d2, w.s, w.a1,
                         0, 0, 0, 0, w.b2, w.a1, w.b2, c, c, w.d2, c, w.e};
    // Rows 0, 1 and H - 1, and every row when W == 4, are scalar; the others split into scalar
    // columns 0 and 1, kernel columns 2..W - 3 and scalar columns W - 2 and W - 1.
    for (int y = 0; y < H; ++y) {
        if (y < 2 || y == H - 1 || W == 4) {
            forwardRowScalar(y, 0, W);
            continue;
        }
        forwardRowScalar(y, 0, 2);
        forwardRow5x5General(S, D, g, W - 4, y);
        forwardRowScalar(y, W - 2, W);
    }
    relaxStrip(m, D, w);
    // Backward kernel over rows H - 5..1; with H = 5 there is no such row, and row 0 always takes
    // the scalar rule.
    if (H > 5 && W > 4) backward5x5General(D, g, H - 5, H - 5);
    else
        for (int y = H - 5; y >= 1; --y) backwardRowScalar(y);
    backwardRowScalar(0);
    return D;
}

}  // namespace chamfertest
