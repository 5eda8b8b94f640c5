// Reference Canny rules written from the definitions, one pixel at a time:
// magnitudes, the four direction sectors with their local-maximum tests, and
// a whole detector (magnitudes, suppression, breadth-first hysteresis) over
// full-size arrays.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace cannyref {

constexpr float kTan22 = 0.41421357f;
constexpr float kTan67 = 2.4142137f;

inline float absOf(int16_t v) { return std::fabs(float(v)); }
inline float absOf(float v) { return std::fabs(v); }
inline bool negative(int16_t v) { return v < 0; }
inline bool negative(float v) { return std::signbit(v); }

// 16s magnitude before any threshold.
inline int32_t magnitude16s(int16_t dx, int16_t dy, bool l1) {
    if (l1) {
        const int32_t s = std::abs(int32_t(dx)) + std::abs(int32_t(dy));
        return s < 65535 ? s : 65535;
    }
    const int64_t x = dx == -32768 ? -32767 : dx, y = dy == -32768 ? -32767 : dy;
    return int32_t(x * x + y * y);
}
inline float magnitude32f(float dx, float dy, bool l1) {
    if (l1) return std::fabs(dx) + std::fabs(dy);
    const float x2 = dx * dx, y2 = dy * dy;
    return x2 + y2;
}

enum class Sector { Vertical, Horizontal, DiagonalSame, DiagonalDiffer };

template <class D>
Sector sectorOf(D dx, D dy) {
    const float ax = absOf(dx), ay = absOf(dy);
    const float p67 = ax * kTan67, p22 = ax * kTan22;
    if (ay > p67) return Sector::Vertical;
    if (ay < p22) return Sector::Horizontal;
    return negative(dx) == negative(dy) ? Sector::DiagonalSame : Sector::DiagonalDiffer;
}

// Local maximum test of magnitude m with its 3x3 neighbourhood n[row][col]
// (row 0 above, col 0 left; n[1][1] is m).
template <class M>
bool isLocalMax(Sector s, const M n[3][3]) {
    const M m = n[1][1];
    switch (s) {
    case Sector::Vertical: return n[0][1] < m && n[2][1] <= m;
    case Sector::Horizontal: return n[1][0] < m && n[1][2] <= m;
    case Sector::DiagonalSame: return n[0][0] < m && n[2][2] < m;
    case Sector::DiagonalDiffer: return n[0][2] < m && n[2][0] < m;
    }
    return false;
}

// The pushed pair of a strong pixel.
struct Push {
    int64_t row, col;
    bool operator==(const Push& o) const { return row == o.row && col == o.col; }
};

// One suppressed row as the kernels define it. above/cur/below hold
// width + 2 magnitudes (pad, pixels, pad). Groups of four are skipped when
// all four magnitudes are zero; single pixels with a zero magnitude too.
// map and edge are updated in place; pushes are appended.
template <class D, class M>
void suppressRow(const std::vector<D>& dx, const std::vector<D>& dy, const M* above, const M* cur, const M* below,
                 int64_t width, bool is16s, M high, int64_t row, std::vector<uint8_t>& map,
                 std::vector<uint8_t>& edge, std::vector<Push>& pushes) {
    auto pixel = [&](int64_t x) {
        M n[3][3];
        for (int c = 0; c < 3; ++c) {
            n[0][c] = above[x + c];
            n[1][c] = cur[x + c];
            n[2][c] = below[x + c];
        }
        const bool cand = n[1][1] != M(0) && isLocalMax(sectorOf(dx[size_t(x)], dy[size_t(x)]), n);
        map[size_t(x)] = cand ? 0x80 : 0;
        if (cand && n[1][1] > high) {
            edge[size_t(x)] = 255;
            pushes.push_back({row, x});
        }
    };
    int64_t groupsEnd = 0;
    if (is16s) groupsEnd = width / 4 * 4;
    else if (width >= 8) groupsEnd = (width - 4) / 4 * 4 + 4;
    for (int64_t g = 0; g < groupsEnd; g += 4) {
        bool any = false;
        for (int64_t x = g; x < g + 4; ++x) any = any || cur[x + 1] != M(0);
        if (!any) continue;
        for (int64_t x = g; x < g + 4; ++x) pixel(x);
    }
    for (int64_t x = groupsEnd; x < width; ++x)
        if (!is16s && cur[x + 1] != M(0)) pixel(x);
}

// Which magnitude rule and eligibility a detector uses.
enum class Form { Canny16s, Canny32f, Canny16sL1, Canny16sL2, Canny32fL1, Canny32fL2 };

// The whole detector: dx and dy are w x h row-major, the result is w x h.
template <class D>
std::vector<uint8_t> detect(const std::vector<D>& dx, const std::vector<D>& dy, int64_t w, int64_t h, Form form,
                            float low, float high) {
    const bool l2 = form == Form::Canny16sL2 || form == Form::Canny32fL2;
    const float lowT = l2 ? low * low : low, highT = l2 ? high * high : high;
    // M with a zero frame, as doubles (every int32 and float is exact).
    std::vector<double> M(size_t((w + 2) * (h + 2)), 0.0);
    auto at = [&](int64_t r, int64_t c) -> double& { return M[size_t((r + 1) * (w + 2) + c + 1)]; };
    for (int64_t r = 0; r < h; ++r)
        for (int64_t c = 0; c < w; ++c) {
            const D x = dx[size_t(r * w + c)], y = dy[size_t(r * w + c)];
            double m = 0;
            bool keep = false;
            if constexpr (sizeof(D) == 2) {
                const int32_t v = magnitude16s(int16_t(x), int16_t(y), !l2);
                m = v;
                keep = double(v) > double(lowT);
            } else {
                const float v = magnitude32f(float(x), float(y), !l2);
                m = v;
                keep = form == Form::Canny32f ? !(v < lowT) : (lowT < v);
            }
            at(r, c) = keep ? m : 0.0;
        }
    std::vector<uint8_t> out(size_t(w * h), 0), cand(size_t(w * h), 0);
    std::deque<std::pair<int64_t, int64_t>> queue;
    for (int64_t r = 0; r < h; ++r)
        for (int64_t c = 0; c < w; ++c) {
            double n[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) n[i][j] = at(r - 1 + i, c - 1 + j);
            const D x = dx[size_t(r * w + c)], y = dy[size_t(r * w + c)];
            if (n[1][1] == 0.0 || std::isnan(n[1][1]) || !isLocalMax(sectorOf(x, y), n)) continue;
            cand[size_t(r * w + c)] = 1;
            if (n[1][1] > double(highT)) {
                out[size_t(r * w + c)] = 255;
                queue.push_back({r, c});
            }
        }
    while (!queue.empty()) {
        const auto [r, c] = queue.front();
        queue.pop_front();
        for (int64_t i = -1; i <= 1; ++i)
            for (int64_t j = -1; j <= 1; ++j) {
                const int64_t rr = r + i, cc = c + j;
                if (rr < 0 || cc < 0 || rr >= h || cc >= w) continue;
                if (cand[size_t(rr * w + cc)] && out[size_t(rr * w + cc)] == 0) {
                    out[size_t(rr * w + cc)] = 255;
                    queue.push_back({rr, cc});
                }
            }
    }
    return out;
}

}  // namespace cannyref
