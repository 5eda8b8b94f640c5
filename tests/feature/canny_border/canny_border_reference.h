// Reference of the bordered Canny detector, written from its rules: integer
// derivatives of the ROI extended by the border word (rows resolved before
// columns: the shared border rule), the float magnitude (the L2 root taken
// in double), the direction code by the ratio test (heights of four and
// more) or by the angle (heights of one to three), suppression against the
// kept magnitudes (0 outside the image), and hysteresis from the strong
// pixels through the candidates, 8-connected.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "kbrcv.h"
#include "support/border_reference.h"
#include "support/image.h"

namespace cannytest {

// One detector run: edge bytes for w by h pixels and how many pixels passed suppression.
struct Result {
    int w = 0, h = 0;
    std::vector<uint8_t> edges;  // 255 or 0, row by row
    // Pixels that passed suppression, strong or not.
    int64_t candidates = 0;
    uint8_t at(int x, int y) const { return edges[size_t(y) * w + x]; }
};

inline Result reference(const kbrtest::TestImage<uint8_t>& src, int filter, int mask, int border, uint8_t value,
                        float low, float high, int norm) {
    // r is the derivative kernel's radius: 2 for the 5x5 mask, 1 otherwise.
    const int w = src.width(), h = src.height(), r = mask == MaskCode5x5 ? 2 : 1;
    // The border word fills r pixels on every side, so p may read up to r pixels outside the ROI.
    const kbrtest::Bordered<uint8_t> ext =
        kbrtest::borderedCopy(kbrtest::viewOf(src), border, &value, kbrtest::BorderExtent{r, r, r, r});
    auto p = [&](int x, int y) { return int32_t(ext.at(x, y)); };
    std::vector<float> mag(size_t(w) * h);
    std::vector<int> code(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int32_t dx = 0, dy = 0;
            if (r == 1) {
                // Smoothing weights across the difference are 1 2 1, or 3 10 3 for Scharr; dx
                // differences the columns and dy the rows.
                const int32_t k[3] = {filter == DerivativeFilterScharr ? 3 : 1, filter == DerivativeFilterScharr ? 10 : 2,
                                      filter == DerivativeFilterScharr ? 3 : 1};
                for (int j = -1; j <= 1; ++j) dx += k[j + 1] * (p(x + 1, y + j) - p(x - 1, y + j));
                for (int i = -1; i <= 1; ++i) dy += k[i + 1] * (p(x + i, y + 1) - p(x + i, y - 1));
            } else {
                // The 5x5 kernel is separable: a smooths along one axis and b differentiates along
                // the other, swapped between dx and dy.
                const int32_t a[5] = {1, 4, 6, 4, 1}, b[5] = {-1, -2, 0, 2, 1};
                for (int j = -2; j <= 2; ++j)
                    for (int i = -2; i <= 2; ++i) {
                        dx += a[j + 2] * b[i + 2] * p(x + i, y + j);
                        dy += a[i + 2] * b[j + 2] * p(x + i, y + j);
                    }
            }
            const float ax = float(std::abs(dx)), ay = float(std::abs(dy));
            float m = ax + ay;
            // The squares are summed in float, the root is taken in double, and the result is
            // rounded back to float.
            if (norm == GradientNormL2) m = float(std::sqrt(double(ax * ax + ay * ay)));
            // Magnitudes equal to low are cleared along with smaller ones.
            const float kept = m > low ? m : 0.0f;
            int c;
            // For heights of four and more, ay is compared against scaled ax: above (2 +
            // 0.41421357)·ax is vertical (3), below 0.41421357·ax is horizontal (1), and the rest
            // is diagonal, 4 when the signs agree and 2 otherwise.
            if (h >= 4) {
                const float t = 0.41421357f * ax;
                if (kept == 0.0f) c = 4;
                else if (ay > (ax + ax) + t) c = 3;
                else if (ay < t) c = 1;
                else c = ((dx < 0) == (dy < 0)) ? 4 : 2;
            } else {
                // Smaller heights classify by the angle, made non-negative by adding pi; both ends
                // of the range give code 1, and the boundaries into codes 4 and 2 are inclusive.
                float theta = float(std::atan2(double(dy), double(dx)));
                if (theta < 0.0f) theta = theta + 3.1415927f;
                c = theta < 0.3926991f ? 1 : theta <= 1.1780972f ? 4 : theta < 1.9634955f ? 3 : theta <= 2.7488937f ? 2 : 1;
            }
            mag[size_t(y) * w + x] = kept;
            code[size_t(y) * w + x] = c;
        }
    // Outside the image the magnitude is 0, so pixels on the image edge compare against zero.
    auto M = [&](int x, int y) { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : mag[size_t(y) * w + x]; };
    std::vector<uint8_t> candidate(size_t(w) * h, 0);
    Result out;
    out.w = w, out.h = h;
    out.edges.assign(size_t(w) * h, 0);
    std::vector<int> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float m = M(x, y);
            if (m == 0.0f) continue;
            float a, b;
            const int c = code[size_t(y) * w + x];
            if (c == 1) a = M(x - 1, y), b = M(x + 1, y);
            else if (c == 2) a = M(x + 1, y - 1), b = M(x - 1, y + 1);
            else if (c == 3) a = M(x, y - 1), b = M(x, y + 1);
            else a = M(x - 1, y - 1), b = M(x + 1, y + 1);
            // The magnitude must be strictly above the first neighbour. A tie with the second
            // (right for code 1, below for code 3) still passes, while diagonal ties fail.
            if (m > a && (m > b || ((c == 1 || c == 3) && m == b))) {
                candidate[size_t(y) * w + x] = 1;
                ++out.candidates;
                // Only candidates strictly above high seed the tracking.
                if (m > high) {
                    out.edges[size_t(y) * w + x] = 255;
                    stack.push_back(y * w + x);
                }
            }
        }
    // Depth-first growth: a pixel is marked before it is pushed, so each pixel is pushed at most
    // once.
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % w, y = i / w;
        for (int v = -1; v <= 1; ++v)
            for (int u = -1; u <= 1; ++u) {
                const int nx = x + u, ny = y + v;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const size_t n = size_t(ny) * w + nx;
                if (candidate[n] && out.edges[n] == 0) {
                    out.edges[n] = 255;
                    stack.push_back(int(n));
                }
            }
    }
    return out;
}

}  // namespace cannytest
