// Inpainting plan and fill against a reference written from the definitions:
// the ring and boundary found by scanning, not by dilation; the order by a
// stable sort of the distances; the estimates in the defined summation order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "distance/inpaint_plan.h"
#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// Exact Euclidean distance of every hole pixel to the nearest non-hole pixel
// of the ROI (brute force); 0 outside the hole.
std::vector<float> distanceOf(const TestImage<uint8_t>& mask) {
    // Every nonzero mask pixel counts as hole and searches the whole image for its nearest zero
    // pixel, so the cost is (w*h)^2, small enough for the 24 x 24 images used here; zero pixels
    // keep the 0 this vector starts with.
    const int w = mask.width(), h = mask.height();
    std::vector<float> d(size_t(w) * h, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (mask.at(x, y) == 0) continue;
            // Squared-distance sentinel, far above any squared distance inside these images.
            int best = 1 << 30;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    if (mask.at(i, j) == 0) best = std::min(best, (i - x) * (i - x) + (j - y) * (j - y));
            // With no zero pixel anywhere the distance becomes w + h, which exceeds every real
            // in-image distance: a 3 x 2 all-hole mask gives 5 at each pixel, while the farthest
            // pair is sqrt(5) apart.
            d[size_t(y) * w + x] = best == (1 << 30) ? float(w + h) : std::sqrt(float(best));
        }
    return d;
}

// Copies the brute-force distances into a float image so Init can read them through its roi and
// step like the library's own distance map.
TestImage<float> distImage(const TestImage<uint8_t>& mask) {
    TestImage<float> img(mask.width(), mask.height(), 1, 0, 12);
    const auto d = distanceOf(mask);
    img.fill([&](int x, int y, int) { return d[size_t(y) * mask.width() + x]; });
    return img;
}

// n counts hole pixels, (x0, y0) and W x H place the work box in the ROI, and R is the radius
// truncated to an integer.
struct Box {
    int n = 0, x0 = 0, y0 = 0, W = 0, H = 0, R = 0;
};

// The bounding box of the nonzero mask pixels, grown by R + 1 on each side and clamped to the ROI.
// Example: hole columns 5..7 in a 24-wide mask at radius 2.5 give R = 2, x0 = 2, x1 = 10, W = 9.
// Callers must check n first, since with no hole pixel the min and max keep their sentinels.
Box workBox(const TestImage<uint8_t>& mask, float radius) {
    Box b;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.at(x, y)) {
                ++b.n;
                minX = std::min(minX, x); maxX = std::max(maxX, x);
                minY = std::min(minY, y); maxY = std::max(maxY, y);
            }
    // Truncation: 1.5 gives 1, 2.5 gives 2, 1.0 gives 1.
    b.R = int(radius);
    const int x0 = std::max(0, minX - b.R - 1), x1 = std::min(mask.width() - 1, maxX + b.R + 1);
    const int y0 = std::max(0, minY - b.R - 1), y1 = std::min(mask.height() - 1, maxY + b.R + 1);
    b.x0 = x0; b.y0 = y0; b.W = x1 - x0 + 1; b.H = y1 - y0 + 1;
    return b;
}

// ---------------------------------------------------------------------------
// Reference fill
// ---------------------------------------------------------------------------

struct RefFill {
    // Method 0 uses signed gradients and the normals nx, ny; method 1 uses absolute gradients and
    // no normals. R bounds the square search window and r the circular one.
    int W, H, ch, method, R;
    float r;
    // hole holds 255 inside the hole and 0 outside; known starts as a copy of hole and is cleared
    // pixel by pixel as the fill proceeds, so zero in known means usable.
    std::vector<uint8_t> hole, known;
    std::vector<float> F;
    std::vector<int> gx, gy;  // [pixel * ch + c]
    // Per box pixel, filled only at hole pixels and only for method 0.
    std::vector<int> nx, ny;
    std::vector<uint8_t> img;  // work box of the destination, W * ch per row

    bool in(int x, int y) const { return x >= 0 && x < W && y >= 0 && y < H; }
    // Reads the current work image, so pixels already estimated are seen with their new values.
    int I(int x, int y, int c) const { return img[(size_t(y) * W + x) * ch + c]; }
    // Coordinates outside the box read the nearest edge pixel, e.g. x = -1 reads column 0, so a
    // hole touching the box edge also marks the pixels beside it.
    bool holeClamped(int x, int y) const {
        return hole[size_t(std::clamp(y, 0, H - 1)) * W + std::clamp(x, 0, W - 1)] != 0;
    }
    // m is the method; b, p and a are the values before, at and after the pixel, with ub and ua
    // telling whether b and a may be used. Example b = 10, p = 20, a = 40: method 0 gives 60 with
    // both, 20 with only a, 10 with only b; method 1 gives 30 with both, 40 with only a. With
    // neither side the result is 0.
    static int rule(int m, bool ub, bool ua, int b, int p, int a) {
        if (m == 0) return ub && ua ? 2 * (a - b) : ua ? a - p : ub ? p - b : 0;
        return ub && ua ? std::abs(a - p) + std::abs(p - b) : ua ? 2 * std::abs(a - p) : ub ? 2 * std::abs(p - b) : 0;
    }
    template <class U>
    void grad(int x, int y, U usable) {
        const bool l = in(x - 1, y) && usable(x - 1, y), rr = in(x + 1, y) && usable(x + 1, y);
        const bool u = in(x, y - 1) && usable(x, y - 1), d = in(x, y + 1) && usable(x, y + 1);
        for (int c = 0; c < ch; ++c) {
            const size_t k = (size_t(y) * W + x) * ch + c;
            gx[k] = rule(method, l, rr, l ? I(x - 1, y, c) : 0, I(x, y, c), rr ? I(x + 1, y, c) : 0);
            gy[k] = rule(method, u, d, u ? I(x, y - 1, c) : 0, I(x, y, c), d ? I(x, y + 1, c) : 0);
        }
    }
    // Three passes whose order matters: the ring pass sets gradients from all in-box neighbours,
    // the boundary pass then overwrites those next to the hole using only non-hole neighbours, and
    // only then are normals taken from the distances and known reset to the full hole.
    void prepare() {
        gx.assign(size_t(W) * H * ch, 0); gy = gx;
        nx.assign(size_t(W) * H, 0); ny = nx;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (hole[size_t(y) * W + x]) continue;
                bool ring = false;
                for (int j = -R; j <= R; ++j)
                    for (int i = -R; i <= R; ++i) ring = ring || holeClamped(x + i, y + j);
                // Every non-hole pixel within the (2R+1)-square of a hole pixel, with coordinates
                // clamped, gets gradients that still see the source values under the hole.
                if (ring) grad(x, y, [](int, int) { return true; });
            }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (hole[size_t(y) * W + x]) continue;
                // Pixels four-adjacent to the hole are recomputed after the ring pass so their
                // gradients ignore the hole's unfilled values; doing this first would let the ring
                // pass overwrite them.
                if (holeClamped(x - 1, y) || holeClamped(x + 1, y) || holeClamped(x, y - 1) || holeClamped(x, y + 1))
                    grad(x, y, [&](int qx, int qy) { return hole[size_t(qy) * W + qx] == 0; });
            }
        auto f = [&](int x, int y) { return F[size_t(y) * W + x]; };
        // NaN becomes 0 and other values saturate to the signed 16-bit range before truncation
        // toward zero.
        auto sat = [](double v) { return v != v ? 0 : v >= 32767 ? 32767 : v <= -32768 ? -32768 : int(v); };
        if (method == 0)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    if (!hole[size_t(y) * W + x]) continue;
                    double vx = 0;
                    // The x component is formed in double, the y component below in float.
                    // One-sided differences at the box edge are scaled by 4096 and central ones by
                    // 2048, so both give 4096 per unit of slope: f(x+1) - f(x-1) = 2 yields 4096.
                    // A box one pixel wide leaves the component 0.
                    if (W > 1) vx = x == 0 ? double(f(1, y) - f(0, y)) * 4096.0
                                   : x == W - 1 ? double(f(W - 1, y) - f(W - 2, y)) * 4096.0
                                                : double(f(x + 1, y) - f(x - 1, y)) * 2048.0;
                    float vy = 0;
                    if (H > 1) vy = y == 0 ? (f(x, 1) - f(x, 0)) * 4096.0f
                                   : y == H - 1 ? (f(x, H - 1) - f(x, H - 2)) * 4096.0f
                                                : (f(x, y + 1) - f(x, y - 1)) * 2048.0f;
                    nx[size_t(y) * W + x] = sat(vx);
                    ny[size_t(y) * W + x] = sat(vy);
                }
        // From here a pixel is usable exactly when known is zero there.
        known = hole;
    }
    // Outside the box counts as not known, so no neighbour lookup leaves the box.
    bool isKnown(int x, int y) const { return in(x, y) && known[size_t(y) * W + x] == 0; }

    // Interior pixels take offsets with dx*dx + dy*dy <= r*r except the centre; pixels near the
    // box edge use the integer bound R*R, and their centre drops out because it is still unknown.
    // At radius 2.5 that is 20 interior offsets against 12 near the edge. The dy-major order fixes
    // the summation order the estimates must follow.
    std::vector<std::pair<int, int>> neighbours(int x, int y, bool interior) const {
        std::vector<std::pair<int, int>> out;
        for (int dy = -R; dy <= R; ++dy)
            for (int dx = -R; dx <= R; ++dx) {
                const float d2 = float(dx * dx + dy * dy);
                if (interior) {
                    if ((dx == 0 && dy == 0) || d2 > r * r) continue;
                } else if (d2 > float(R * R)) continue;
                if (isKnown(x + dx, y + dy)) out.push_back({dx, dy});
            }
        return out;
    }
    // Four-neighbour fallback; for method 1 one channel, for method 0 all.
    void fallback(int x, int y, bool interior, int c0, int c1, float* S, float& Wsum) const {
        const int four[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
        int sum[3] = {0, 0, 0};
        for (auto& o : four) {
            if (!isKnown(x + o[0], y + o[1])) continue;
            for (int c = c0; c < c1; ++c) {
                if (interior) sum[c] += I(x + o[0], y + o[1], c);
                else S[c] += float(I(x + o[0], y + o[1], c));
            }
            Wsum += interior ? 255.0f : 1.0f;
        }
        if (interior)
            for (int c = c0; c < c1; ++c) S[c] = float(sum[c]) * 255.0f;
    }
    // Callers add 0.5 first, so a positive value rounds half up: 76.6 + 0.5 = 77.1 stores 77. NaN
    // and values at or below 0 store 0, and values from 255 upward store 255.
    static uint8_t clampTrunc(double t) { return t != t ? 0 : t <= 0 ? 0 : t >= 255 ? 255 : uint8_t(int(t)); }

    // The estimate at (x, y) depends on all earlier estimates through img, known and the gradient
    // updates at the end, so pixels must come in the plan's order.
    void estimate(int x, int y) {
        // Interior means the whole (2R+1)-square around the pixel lies inside the box; this picks
        // both the neighbour set and the weight formulas.
        const bool interior = x - R >= 0 && x + R <= W - 1 && y - R >= 0 && y + R <= H - 1;
        const auto nb = neighbours(x, y, interior);
        const size_t p = size_t(y) * W + x;
        uint8_t out[3];
        // Method 1 weighs each neighbour by how far its offset lies across that neighbour's
        // gradient in this channel, so neighbours along the isophote count most; a zero cross
        // product still gets weight 1e-6.
        if (method == 1) {
            for (int c = 0; c < ch; ++c) {
                // The 1e-30 start keeps the division away from zero when there is no neighbour.
                float Ws = 1e-30f, S[3] = {0, 0, 0};
                for (auto [dx, dy] : nb) {
                    const size_t q = (size_t(y + dy) * W + x + dx) * ch + c;
                    // A nonzero cross product implies a nonzero gradient, so the square root of n2
                    // below is never zero where it divides.
                    const float cross = float(std::abs(dx * gy[q] - dy * gx[q]));
                    const float d2 = float(dx * dx + dy * dy);
                    const float n2 = float(gx[q] * gx[q] + gy[q] * gy[q]);
                    float w;
                    if (interior) {
                        const float wt = 1.0f / ((d2 * d2 + 1.0f) * std::sqrt(d2));
                        w = wt * (cross == 0 ? 1e-6f : cross / std::sqrt(n2));
                    } else {
                        const float a = cross == 0 ? 1e-6f : cross / std::sqrt(n2 * d2);
                        // One channel divides by d2*d2 + 1 while three channels multiply by its
                        // reciprocal; the two forms can round differently, and each must stay as
                        // it is to match bit for bit.
                        w = ch == 1 ? a / (d2 * d2 + 1.0f) : a * (1.0f / (d2 * d2 + 1.0f));
                    }
                    Ws += w;
                    S[c] += w * float(I(x + dx, y + dy, c));
                }
                // Weights below 1e-4 in total fall back to the four-neighbour mean for this
                // channel only.
                if (Ws < 1e-4f) fallback(x, y, interior, c, c + 1, S, Ws);
                out[c] = clampTrunc(S[c] / Ws + 0.5f);
            }
        } else {
            // Method 0 weighs every neighbour by a level term that shrinks as distances differ, by
            // 1/d^3, and by the dot product of p's normal with the offset from the neighbour to p;
            // one total weight serves all channels.
            float Ws = 1e-30f, S[3] = {0, 0, 0}, ax[3] = {0, 0, 0}, ay[3] = {0, 0, 0};
            for (auto [dx, dy] : nb) {
                const size_t qp = size_t(y + dy) * W + x + dx;
                const float dot = float(nx[p] * -dx + ny[p] * -dy);
                // Dot products whose magnitude is under 2.5e-25 are replaced by +2.5e-25, so that
                // weight stays tiny but nonzero.
                const float D = std::fabs(dot) < 2.5e-25f ? 2.5e-25f : dot;
                const float d2 = float(dx * dx + dy * dy);
                // The factor 0.000244140625 is 1/4096: equal distances give 1/4096, a distance gap
                // of 1 gives half of that.
                const float lvl = 0.000244140625f / (std::fabs(F[qp] - F[p]) + 1.0f);
                float w;
                if (interior) w = std::fabs((lvl * (1.0f / (d2 * std::sqrt(d2)))) * D);
                else w = std::fabs((lvl / (d2 * std::sqrt(d2))) * D);
                Ws += w;
                for (int c = 0; c < ch; ++c) {
                    S[c] += w * float(I(x + dx, y + dy, c));
                    ax[c] -= (float(gx[qp * ch + c]) * float(-dx)) * w;
                    ay[c] -= (float(gy[qp * ch + c]) * float(-dy)) * w;
                }
            }
            // When the fallback is taken the gradient term is dropped, so the pixel becomes the
            // mean of its known four-neighbours.
            if (Ws < 1e-4f) {
                fallback(x, y, interior, 0, ch, S, Ws);
                for (int c = 0; c < ch; ++c) ax[c] = ay[c] = 0;
            }
            for (int c = 0; c < ch; ++c) {
                const float nrm = float(std::sqrt(double(ax[c]) * ax[c] + double(ay[c]) * ay[c]));
                // The gradient term (ax + ay) / |(ax, ay)| lies between -sqrt(2) and sqrt(2) and
                // is added to the weighted mean: ax = 3, ay = 4 gives 7 / 5 = 1.4.
                out[c] = clampTrunc(double(ax[c] + ay[c]) / (double(nrm) + 1e-20) + 0.5 + double(S[c] / Ws));
            }
        }
        // Writing the value and clearing known before the updates lets the gradient updates below
        // read it and makes p a neighbour for later pixels.
        for (int c = 0; c < ch; ++c) img[p * ch + c] = out[c];
        known[p] = 0;
        // Update: p itself, then the component through p at each neighbour.
        grad(x, y, [&](int qx, int qy) { return isKnown(qx, qy); });
        // For each four-neighbour m of p, with f the pixel beyond m, only m's component along that
        // direction is redone. When f is known, m gets the two-sided form between p and f whether
        // or not m itself is known; otherwise only a known m gets the one-sided form between p and
        // m. For up and left the signed forms are negated, so differences still run towards
        // increasing coordinates.
        const int dirs[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
        for (auto& d : dirs) {
            const int mx = x + d[0], my = y + d[1], fx = x + 2 * d[0], fy = y + 2 * d[1];
            if (!in(mx, my)) continue;
            const bool neg = d[0] + d[1] < 0, alongY = d[1] != 0;
            for (int c = 0; c < ch; ++c) {
                const int ip = I(x, y, c), in_ = I(mx, my, c);
                int v;
                if (isKnown(fx, fy)) {
                    const int iff = I(fx, fy, c);
                    v = method == 0 ? (neg ? 2 * (ip - iff) : 2 * (iff - ip)) : std::abs(ip - in_) + std::abs(in_ - iff);
                } else if (isKnown(mx, my)) {
                    v = method == 0 ? (neg ? ip - in_ : in_ - ip) : 2 * std::abs(ip - in_);
                } else continue;
                (alongY ? gy : gx)[(size_t(my) * W + mx) * ch + c] = v;
            }
        }
    }
};

// The whole job by the reference: plan from the mask and distances, then the
// fill of src; returns the destination ROI (ch bytes per pixel, rows tight).
std::vector<uint8_t> referenceInpaint(const TestImage<uint8_t>& src, const TestImage<uint8_t>& mask,
                                      const TestImage<float>& dist, float radius, int method) {
    // Copies src whole, runs the fill on the work box alone and copies the box back, leaving every
    // pixel outside the box as it was in src.
    const int w = src.width(), h = src.height(), ch = src.channels();
    std::vector<uint8_t> out(size_t(w) * h * ch);
    for (int y = 0; y < h; ++y) std::memcpy(&out[size_t(y) * w * ch], src.row(y), size_t(w) * ch);
    const Box b = workBox(mask, radius);
    // Without hole pixels the result is src unchanged.
    if (b.n == 0) return out;
    RefFill f{b.W, b.H, ch, method, b.R, radius, {}, {}, {}, {}, {}, {}, {}, {}};
    f.hole.resize(size_t(b.W) * b.H);
    f.F.resize(f.hole.size());
    f.img.resize(f.hole.size() * ch);
    for (int y = 0; y < b.H; ++y)
        for (int x = 0; x < b.W; ++x) {
            // Any nonzero mask value marks a hole pixel, whatever its size.
            f.hole[size_t(y) * b.W + x] = mask.at(b.x0 + x, b.y0 + y) ? 255 : 0;
            f.F[size_t(y) * b.W + x] = dist.at(b.x0 + x, b.y0 + y);
            for (int c = 0; c < ch; ++c) f.img[(size_t(y) * b.W + x) * ch + c] = src.at(b.x0 + x, b.y0 + y, c);
        }
    std::vector<int> order;
    // Keys are taken in raster order from every box pixel with a positive distance, hole or not,
    // until n are collected: a hole of 5 pixels with one positive distance inside and one outside
    // keys both.
    for (int i = 0; i < b.W * b.H && int(order.size()) < b.n; ++i)
        if (f.F[i] > 0) order.push_back(i);
    // A stable sort keeps raster order among equal distances, the tie rule the plan's keys follow.
    std::stable_sort(order.begin(), order.end(), [&](int a, int c) { return f.F[a] < f.F[c]; });
    f.prepare();
    for (int i : order) f.estimate(i % b.W, i / b.W);
    for (int y = 0; y < b.H; ++y)
        std::memcpy(&out[(size_t(b.y0 + y) * w + b.x0) * ch], &f.img[size_t(y) * b.W * ch], size_t(b.W) * ch);
    return out;
}

// ---------------------------------------------------------------------------
// Running the library
// ---------------------------------------------------------------------------

// The plan block at `offset` from a 64-byte boundary and the work buffer at
// its companion offset, each between guards.
struct Blocks {
    // plan and buffer are caller blocks between guards; planSize and bufferSize come from the size
    // query, and offset places the plan block relative to a 64-byte boundary.
    kbrtest::CallerBlock plan, buffer;
    int planSize = 0, bufferSize = 0;
    int offset = 0;
    InpaintPlan* p = nullptr;
};

// The calling cycle: size query, blocks of those sizes at offset and at its companion offset, then
// the one- or three-channel Init, which sets b.p. The first failing status is returned.
StatusCode makePlan(Blocks& b, const TestImage<uint8_t>& mask, const TestImage<float>& dist, float radius, int method,
                    int ch) {
    const ImageSize roi{mask.width(), mask.height()};
    // The mask's whole image is the ROI.
    StatusCode st = kbriInpaintGetSize(mask.roi(), mask.stepInt(), roi, radius, method, ch, &b.planSize, &b.bufferSize);
    if (st != StatusOk) return st;
    b.plan = kbrtest::CallerBlock(b.planSize, b.offset);
    b.buffer = kbrtest::CallerBlock(b.bufferSize, kbrtest::companionOffset(b.offset));
    auto init = ch == 1 ? kbriInpaintInit_8u_C1R : kbriInpaintInit_8u_C3R;
    return init(&b.p, dist.roi(), dist.stepInt(), mask.roi(), mask.stepInt(), roi, radius, method, b.plan.data(),
                b.buffer.data());
}

// Checks only the bytes around each block; what was written inside them is not examined.
bool canariesIntact(const Blocks& b) { return b.plan.guardsIntact() && b.buffer.guardsIntact(); }

// The variant follows src's channel count, and dst must have the same count; the ROI is src's full
// size.
StatusCode fill(const TestImage<uint8_t>& src, TestImage<uint8_t>& dst, Blocks& b) {
    auto f = src.channels() == 1 ? kbriInpaint_8u_C1R : kbriInpaint_8u_C3R;
    return f(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{src.width(), src.height()}, b.p,
             b.buffer.data());
}

// A random walk of count steps with coordinates clamped to the image; revisits are allowed, so the
// blob has between 1 and count pixels, each with a mask value from 1 to 255 and thus hole.
void randomHole(TestImage<uint8_t>& mask, Rng& rng, int count) {
    mask.fill([](int, int, int) { return 0; });
    // A blob grown from a random seed, with random mask values.
    int x = int(rng.uniformInt(0, mask.width() - 1)), y = int(rng.uniformInt(0, mask.height() - 1));
    for (int i = 0; i < count; ++i) {
        mask.at(x, y) = uint8_t(rng.uniformInt(1, 255));
        x = std::clamp(x + int(rng.uniformInt(-1, 1)), 0, mask.width() - 1);
        y = std::clamp(y + int(rng.uniformInt(-1, 1)), 0, mask.height() - 1);
    }
}

// A smooth image with noise, so that gradients and fallbacks both occur.
void smoothImage(TestImage<uint8_t>& img, Rng& rng) {
    // A ramp with slopes a and b, channels 20 apart, plus noise up to 40; on a 24 x 24 image the
    // sum reaches 478, so clamping also adds flat saturated regions.
    const int a = int(rng.uniformInt(0, 8)), b = int(rng.uniformInt(0, 8)), noise = int(rng.uniformInt(0, 40));
    img.fill([&](int x, int y, int c) {
        return std::clamp(30 + a * x + b * y + 20 * c + int(rng.uniformInt(0, noise)), 0, 255);
    });
}

// Sizes from 1 to 24 include one-pixel-wide images; channels alternate every iteration, method
// every second and radius every fourth, so iteration 5 runs three channels, method 0 and radius
// 1.5.
TEST(InpaintFill, MatchesReferenceBitForBit) {
    Rng rng(0x1a9a17);
    const float radii[] = {1.0f, 1.5f, 2.5f, 5.0f};
    for (int iter = 0; iter < 160; ++iter) {
        const int w = int(rng.uniformInt(1, 24)), h = int(rng.uniformInt(1, 24));
        const int ch = iter % 2 ? 3 : 1, method = (iter / 2) % 2;
        const float radius = radii[(iter / 4) % 4];
        TestImage<uint8_t> mask(w, h, 1, 0, int(rng.uniformInt(0, 9)));
        randomHole(mask, rng, int(rng.uniformInt(1, 40)));
        const auto dist = distImage(mask);
        TestImage<uint8_t> src(w, h, ch, 0, int(rng.uniformInt(0, 9)));
        smoothImage(src, rng);
        Blocks b;
        ASSERT_EQ(makePlan(b, mask, dist, radius, method, ch), StatusOk);
        TestImage<uint8_t> dst(w, h, ch, 0, 5);
        ASSERT_EQ(fill(src, dst, b), StatusOk);
        // The reference gets the same mask and distances, so any difference lies in the plan or
        // the fill.
        const auto ref = referenceInpaint(src, mask, dist, radius, method);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(0, std::memcmp(dst.row(y), &ref[size_t(y) * w * ch], size_t(w) * ch))
                << "iter " << iter << " row " << y << " w " << w << " h " << h << " ch " << ch << " m " << method
                << " r " << radius;
        EXPECT_TRUE(dst.guardsIntact());
        EXPECT_TRUE(canariesIntact(b));
        // A second fill with the same plan, in place, gives the same bytes.
        TestImage<uint8_t> again = src;
        // src and dst are the same image here, and the plan is reused after a fill.
        ASSERT_EQ(fill(again, again, b), StatusOk);
        EXPECT_TRUE(again.sameRoi(dst)) << iter;
    }
}

TEST(InpaintFill, PlanBlockAtAnyByte) {
    // The caller's block need not be aligned: Init and the fill copy the
    // header out and back, and the arrays start at a 64-byte boundary.
    Rng rng(0x0dd);
    TestImage<uint8_t> mask(19, 14, 1, 0, 3);
    randomHole(mask, rng, 30);
    const auto dist = distImage(mask);
    for (int lead : {1, 3, 8, 13, 63})
        for (int ch : {1, 3})
            for (int method : {0, 1}) {
                TestImage<uint8_t> src(19, 14, ch, 0, 5), dst(19, 14, ch, 0, 2);
                smoothImage(src, rng);
                Blocks b;
                b.offset = lead;
                ASSERT_EQ(makePlan(b, mask, dist, 2.5f, method, ch), StatusOk);
                // Init puts the header at the very start of the caller's block.
                ASSERT_EQ(reinterpret_cast<uint8_t*>(b.p), b.plan.data());
                // The header is read through kbr::loadPlan rather than through b.p, since at these
                // offsets b.p is not aligned for InpaintPlan.
                const InpaintPlan header = kbr::loadPlan(b.p);
                EXPECT_EQ(header.channels, ch);
                EXPECT_EQ(header.method, method);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(header.pNeighbours) % 64, 0u);
                ASSERT_EQ(fill(src, dst, b), StatusOk);
                const auto ref = referenceInpaint(src, mask, dist, 2.5f, method);
                for (int y = 0; y < 14; ++y)
                    ASSERT_EQ(0, std::memcmp(dst.row(y), &ref[size_t(y) * 19 * ch], size_t(19) * ch))
                        << "lead " << lead << " ch " << ch << " method " << method << " row " << y;
                EXPECT_TRUE(canariesIntact(b)) << lead;
                EXPECT_TRUE(dst.guardsIntact());
            }
}

// With every known pixel at 77, all gradients around the hole are zero and the normal is zero, so
// each weight is tiny and both methods fall back to the mean of the four neighbours: 77 in every
// channel.
TEST(InpaintFill, SingleHolePixelInUniformImageTakesTheFallback) {
    for (int ch : {1, 3})
        for (int method : {0, 1}) {
            TestImage<uint8_t> mask(9, 9), src(9, 9, ch), dst(9, 9, ch);
            mask.at(4, 4) = 1;
            src.fill([](int x, int y, int) { return x == 4 && y == 4 ? 0 : 77; });
            const auto dist = distImage(mask);
            Blocks b;
            ASSERT_EQ(makePlan(b, mask, dist, 2.0f, method, ch), StatusOk);
            ASSERT_EQ(fill(src, dst, b), StatusOk);
            for (int c = 0; c < ch; ++c) EXPECT_EQ(dst.at(4, 4, c), 77) << ch << method;
        }
}

// A mask without hole pixels: the plan is a bare 192-byte vector without guards and the buffer is
// null, and the fill still copies src to dst.
TEST(InpaintFill, EmptyPlanCopiesWithNullBuffer) {
    TestImage<uint8_t> mask(7, 5), src(7, 5, 3), dst(7, 5, 3);
    Rng rng(3);
    src.fillRandom(rng);
    const auto dist = distImage(mask);
    int planSize = 0, bufferSize = -1;
    ASSERT_EQ(kbriInpaintGetSize(mask.roi(), mask.stepInt(), {7, 5}, 3.0f, 0, 3, &planSize, &bufferSize), StatusOk);
    EXPECT_EQ(planSize, 192);
    EXPECT_EQ(bufferSize, 0);
    std::vector<uint8_t> block(192);
    InpaintPlan* p = nullptr;
    ASSERT_EQ(kbriInpaintInit_8u_C3R(&p, dist.roi(), dist.stepInt(), mask.roi(), mask.stepInt(), {7, 5}, 3.0f, 0,
                                     block.data(), nullptr), StatusOk);
    ASSERT_EQ(kbriInpaint_8u_C3R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {7, 5}, p, nullptr), StatusOk);
    EXPECT_TRUE(dst.sameRoi(src));
}

// The calling cycle (size query, Init, fill) with the plan block at every
// offset 0..63 from a 64-byte boundary and the buffer at its companion: the
// same bytes, equal to the reference, for both methods (with and without the
// normal image) and both channel counts.
TEST(InpaintFill, SameResultsAtEveryBlockOffset) {
    // One mask serves all four cases; method 0 runs at radius 2.5 and method 1 at 1.5.
    Rng rng(0xb10c);
    TestImage<uint8_t> mask(13, 11, 1, 0, 3);
    randomHole(mask, rng, 25);
    const auto dist = distImage(mask);
    for (int ch : {1, 3})
        for (int method : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "channels " << ch << " method " << method);
            TestImage<uint8_t> src(13, 11, ch, 0, 5);
            smoothImage(src, rng);
            const float radius = method == 0 ? 2.5f : 1.5f;
            const auto ref = referenceInpaint(src, mask, dist, radius, method);
            kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
                Blocks b;
                b.offset = offset;
                TestImage<uint8_t> dst(13, 11, ch, 0, 2);
                EXPECT_EQ(makePlan(b, mask, dist, radius, method, ch), StatusOk);
                // Init writes the header's fields, not a padded record: the
                // rest of its 144 bytes keeps the caller's fill.
                for (int i = int(kbr::kInpaintHeaderFieldBytes); i < 144; ++i)
                    EXPECT_EQ(b.plan.data()[i], 0xCD) << "header byte " << i << " at offset " << offset;
                EXPECT_EQ(fill(src, dst, b), StatusOk);
                EXPECT_TRUE(canariesIntact(b) && dst.guardsIntact()) << "offset " << offset;
                // The helper compares the bytes returned for each offset with one another.
                return kbrtest::bytesOf(dst);
            });
            // At the default offset the result is also checked against the reference, which ties
            // the common result to the definitions.
            Blocks b;
            TestImage<uint8_t> dst(13, 11, ch);
            ASSERT_EQ(makePlan(b, mask, dist, radius, method, ch), StatusOk);
            ASSERT_EQ(fill(src, dst, b), StatusOk);
            for (int y = 0; y < 11; ++y) EXPECT_EQ(0, std::memcmp(dst.row(y), &ref[size_t(y) * 13 * ch], size_t(13) * ch));
        }
}

// The bytes a refused fill must leave alone.
struct Untouched {
    // Byte copies taken before and after a refused call; comparing them shows that nothing
    // changed.
    std::vector<uint8_t> dst, plan, buffer;
};
Untouched snapshot(const TestImage<uint8_t>& dst, const kbrtest::CallerBlock& plan, const kbrtest::CallerBlock& buffer) {
    return {kbrtest::bytesOf(dst), kbrtest::bytesOf(plan.data(), size_t(plan.size())),
            kbrtest::bytesOf(buffer.data(), size_t(buffer.size()))};
}

// A plan points into its own block: copied elsewhere, with the original
// freed (a use would be a use after free) or kept (the fill would write into
// the original's scratch), it is refused with StatusBadSpec and nothing is
// written: not the destination, the copy or the buffer.
TEST(InpaintFill, MovedOrCopiedPlanIsRefused) {
    Rng rng(0x30fe);
    TestImage<uint8_t> mask(17, 12, 1, 0, 3);
    randomHole(mask, rng, 30);
    const auto dist = distImage(mask);
    const ImageSize roi{17, 12};
    for (int ch : {1, 3})
        for (int method : {0, 1})
            for (bool keepOriginal : {false, true}) {
                SCOPED_TRACE(testing::Message() << "channels " << ch << " method " << method << " original "
                                                << (keepOriginal ? "kept" : "freed"));
                TestImage<uint8_t> src(17, 12, ch), dst(17, 12, ch, 0, 3);
                smoothImage(src, rng);
                dst.fill([](int x, int y, int c) { return (x * 7 + y * 3 + c) & 0xFF; });
                Blocks b;
                b.offset = 5;
                ASSERT_EQ(makePlan(b, mask, dist, 2.0f, method, ch), StatusOk);
                // keepOriginal picks copyTo, which leaves the original block in place, or
                // moveBlock, which releases it; either way the copy sits somewhere other than
                // where Init built it.
                kbrtest::CallerBlock copy = keepOriginal ? b.plan.copyTo(40) : kbrtest::moveBlock(b.plan, 40);
                // The snapshot covers the copy rather than the original plan block, since the copy
                // is what the refused call receives.
                const Untouched before = snapshot(dst, copy, b.buffer);
                auto f = ch == 1 ? kbriInpaint_8u_C1R : kbriInpaint_8u_C3R;
                EXPECT_EQ(f(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, copy.as<InpaintPlan>(),
                            b.buffer.data()),
                          StatusBadSpec);
                const Untouched after = snapshot(dst, copy, b.buffer);
                EXPECT_TRUE(after.dst == before.dst && after.plan == before.plan && after.buffer == before.buffer)
                    << "written on refusal";
                EXPECT_TRUE(dst.guardsIntact() && copy.guardsIntact() && canariesIntact(b));
                if (keepOriginal) {
                    // The original still serves where Init built it.
                    ASSERT_EQ(fill(src, dst, b), StatusOk);
                    const auto ref = referenceInpaint(src, mask, dist, 2.0f, method);
                    for (int y = 0; y < 12; ++y)
                        EXPECT_EQ(0, std::memcmp(dst.row(y), &ref[size_t(y) * 17 * ch], size_t(17) * ch));
                }
            }
}

// A plan whose hole pixels have no positive distance fills nothing, but
// still holds addresses: refused when moved. A plan of a mask without hole
// pixels holds none: it serves anywhere.
TEST(InpaintFill, PlansWithoutKeys) {
    // The hole pixel at (4, 3) paired with all-zero distances gives a plan with zero keys; the
    // fill then copies src even with a null buffer.
    TestImage<uint8_t> mask(9, 7), src(9, 7), dst(9, 7);
    Rng rng(12);
    src.fillRandom(rng);
    mask.at(4, 3) = 1;
    TestImage<float> zeroDist(9, 7);
    Blocks b;
    b.offset = 9;
    ASSERT_EQ(makePlan(b, mask, zeroDist, 1.0f, 0, 1), StatusOk);
    ASSERT_EQ(kbr::loadPlan(b.p).count, 0);
    ASSERT_EQ(kbriInpaint_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {9, 7}, b.p, nullptr), StatusOk);
    EXPECT_TRUE(dst.sameRoi(src));
    // The moved plan is refused although it has no keys, since its header still holds addresses
    // into its old block.
    kbrtest::CallerBlock moved = kbrtest::moveBlock(b.plan, 50);
    dst.fill([](int, int, int) { return 3; });
    const auto before = kbrtest::bytesOf(dst);
    EXPECT_EQ(kbriInpaint_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {9, 7}, moved.as<InpaintPlan>(),
                                 nullptr),
              StatusBadSpec);
    EXPECT_EQ(kbrtest::bytesOf(dst), before);

    TestImage<uint8_t> empty(9, 7);
    // A mask with no hole pixels yields a plan with no addresses, so moving it to (offset + 29) %
    // 64, e.g. 33 to 62, changes nothing and the fill still copies.
    for (int offset : {0, 1, 7, 33}) {
        kbrtest::CallerBlock plan(192, offset);
        InpaintPlan* p = nullptr;
        ASSERT_EQ(kbriInpaintInit_8u_C1R(&p, zeroDist.roi(), zeroDist.stepInt(), empty.roi(), empty.stepInt(), {9, 7},
                                         3.0f, 1, plan.data(), nullptr),
                  StatusOk);
        kbrtest::CallerBlock moved2 = kbrtest::moveBlock(plan, (offset + 29) % 64);
        dst.fill([](int, int, int) { return 3; });
        EXPECT_EQ(kbriInpaint_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {9, 7},
                                     moved2.as<InpaintPlan>(), nullptr),
                  StatusOk);
        EXPECT_TRUE(dst.sameRoi(src)) << offset;
        EXPECT_TRUE(moved2.guardsIntact());
    }
}

// A plan in place whose header no longer matches its layout (a pointer, a
// stride or the neighbour count changed) is refused too.
TEST(InpaintFill, PlanHeaderOutOfLayoutIsRefused) {
    // Each edit changes one header field or clears every pointer; the fill must refuse it and
    // leave dst at 9. Restoring the good header afterwards and filling successfully shows the
    // refusals came from the edits, not from leftover state.
    Rng rng(0x4ead);
    TestImage<uint8_t> mask(15, 10);
    randomHole(mask, rng, 20);
    const auto dist = distImage(mask);
    for (int method : {0, 1}) {
        Blocks b;
        b.offset = 21;
        ASSERT_EQ(makePlan(b, mask, dist, 2.0f, method, 1), StatusOk);
        const InpaintPlan good = kbr::loadPlan(b.p);
        const std::vector<void (*)(InpaintPlan&)> edits = {
            [](InpaintPlan& h) { h.pHole += 64; },
            [](InpaintPlan& h) { h.pKnown += 64; },
            [](InpaintPlan& h) { h.pGrad += 32; },
            [](InpaintPlan& h) { h.pNormal = h.pNormal ? h.pNormal + 32 : h.pGrad; },
            [](InpaintPlan& h) { h.pDist += 16; },
            [](InpaintPlan& h) { h.pOrder += 8; },
            [](InpaintPlan& h) { ++h.pNeighbours; },
            [](InpaintPlan& h) { h.pSquareSpec = h.pCrossSpec; },
            [](InpaintPlan& h) { h.pCrossSpec = h.pSquareSpec; },
            [](InpaintPlan& h) { h.maskStride += 64; },
            [](InpaintPlan& h) { h.gradStride += 64; },
            [](InpaintPlan& h) { h.neighbourCount += 1; },
            [](InpaintPlan& h) { h.boxWidth += 1; },
            [](InpaintPlan& h) { h.x0 = h.roiWidth; },
            [](InpaintPlan& h) { h.count = h.boxWidth * h.boxHeight + 8; },
            [](InpaintPlan& h) { h.method = 1 - h.method; },
            [](InpaintPlan& h) { h.radius = 3.5f; },
            [](InpaintPlan& h) { h.pHole = nullptr; h.pKnown = nullptr; h.pGrad = nullptr; h.pNormal = nullptr;
                                 h.pDist = nullptr; h.pOrder = nullptr; h.pNeighbours = nullptr;
                                 h.pSquareSpec = nullptr; h.pCrossSpec = nullptr; },
        };
        TestImage<uint8_t> src(15, 10), dst(15, 10);
        smoothImage(src, rng);
        for (size_t i = 0; i < edits.size(); ++i) {
            InpaintPlan h = good;
            edits[i](h);
            // The edited header is written over the one Init left in the block; the arrays behind
            // it stay as Init built them.
            kbr::storePlan(b.p, h);
            dst.fill([](int, int, int) { return 9; });
            EXPECT_EQ(fill(src, dst, b), StatusBadSpec) << "method " << method << " edit " << i;
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 15; ++x) ASSERT_EQ(dst.at(x, y), 9) << "written on refusal, edit " << i;
        }
        kbr::storePlan(b.p, good);
        EXPECT_EQ(fill(src, dst, b), StatusOk);
    }
}

// The mask value 9 makes (3, 3) a hole pixel, so the plan has keys and needs its buffer. Each call
// breaks one more thing than the checks before it allow, fixing the order: null pointers, size,
// channel count, steps, buffer, and last the plan's place.
TEST(InpaintFill, StatusOrder) {
    TestImage<uint8_t> mask(8, 6), src(8, 6, 3), dst(8, 6, 3);
    mask.at(3, 3) = 9;
    const auto dist = distImage(mask);
    Blocks b;
    ASSERT_EQ(makePlan(b, mask, dist, 1.5f, 1, 3), StatusOk);
    const ImageSize roi{8, 6};
    uint8_t* buf = b.buffer.data();
    const int s = src.stepInt(), d = dst.stepInt();
    EXPECT_EQ(kbriInpaint_8u_C3R(nullptr, s, dst.roi(), d, roi, b.p, buf), StatusNullPointer);
    EXPECT_EQ(kbriInpaint_8u_C3R(src.roi(), s, nullptr, d, roi, b.p, buf), StatusNullPointer);
    EXPECT_EQ(kbriInpaint_8u_C3R(src.roi(), s, dst.roi(), d, roi, nullptr, buf), StatusNullPointer);
    // A src step of 0 still reports the bad size, so the size is checked before the step.
    EXPECT_EQ(kbriInpaint_8u_C3R(src.roi(), 0, dst.roi(), d, {0, 6}, b.p, buf), StatusBadSize);
    EXPECT_EQ(kbriInpaint_8u_C3R(src.roi(), 0, dst.roi(), d, {7, 6}, b.p, buf), StatusBadSize);
    // A one-channel call with the three-channel plan reports the channel count before the zero
    // step.
    EXPECT_EQ(kbriInpaint_8u_C1R(src.roi(), 0, dst.roi(), d, roi, b.p, buf), StatusBadNumChannels);
    // 23 is one byte short of a row of eight three-channel pixels.
    EXPECT_EQ(kbriInpaint_8u_C3R(src.roi(), 3 * 8 - 1, dst.roi(), d, roi, b.p, nullptr), StatusBadStep);
    EXPECT_EQ(kbriInpaint_8u_C3R(src.roi(), s, dst.roi(), 3 * 8 - 1, roi, b.p, nullptr), StatusBadStep);
    EXPECT_EQ(kbriInpaint_8u_C3R(src.roi(), s, dst.roi(), d, roi, b.p, nullptr), StatusNullPointer);
    // Last, the plan's place: a moved plan.
    kbrtest::CallerBlock moved = kbrtest::moveBlock(b.plan, 3);
    // A moved plan with a null buffer reports the null pointer first, so the plan's place is
    // checked after the buffer.
    EXPECT_EQ(kbriInpaint_8u_C3R(src.roi(), s, dst.roi(), d, roi, moved.as<InpaintPlan>(), nullptr), StatusNullPointer);
    EXPECT_EQ(kbriInpaint_8u_C3R(src.roi(), s, dst.roi(), d, roi, moved.as<InpaintPlan>(), buf), StatusBadSpec);
    // 24 bytes cover the eight three-channel pixels of each row.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 24; ++x) EXPECT_EQ(dst.row(y)[x], 0) << "written on failure";
    EXPECT_TRUE(dst.guardsIntact());
}

// ---------------------------------------------------------------------------
// Plan
// ---------------------------------------------------------------------------

int64_t a64(int64_t x) { return (x + 63) / 64 * 64; }
int64_t a16(int64_t x) { return (x + 15) / 16 * 16; }

// The expected size sums, each rounded as shown: the 144-byte header with both morphology specs,
// 28 bytes per entry of the full v x v square, 8 bytes per hole pixel, two byte planes, a float
// plane, a plane of 4*ch bytes per pixel, a plane of 4 bytes per pixel only for method 0, and 64
// bytes of slack. The buffer is both morphology buffers plus v*v bytes.
TEST(InpaintPlan, SizesFollowTheLayout) {
    Rng rng(0x51e5);
    const float radii[] = {1.0f, 1.5f, 2.5f, 7.0f};
    for (int iter = 0; iter < 48; ++iter) {
        const int w = int(rng.uniformInt(1, 40)), h = int(rng.uniformInt(1, 40));
        const float radius = radii[iter % 4];
        const int method = (iter / 4) % 2, ch = (iter / 8) % 2 ? 3 : 1;
        TestImage<uint8_t> mask(w, h, 1, 0, 3);
        randomHole(mask, rng, int(rng.uniformInt(1, 30)));
        const Box bx = workBox(mask, radius);
        // v is the side of the square window: radius 2.5 gives R = 2 and v = 5.
        const int v = 2 * bx.R + 1;
        int Sq, Bq, Sc, Bc;
        ASSERT_EQ(kbriMorphologyBorderGetSize_8u_C1R({bx.W, bx.H}, {v, v}, &Sq, &Bq), StatusOk);
        ASSERT_EQ(kbriMorphologyBorderGetSize_8u_C1R({bx.W, bx.H}, {3, 3}, &Sc, &Bc), StatusOk);
        const int64_t plan = a64(a16(Sq) + a16(Sc) + 144) + a64(28 * v * v) + a64(8 * bx.n) + 2 * a64(bx.W) * bx.H +
                             a64(4 * bx.W) * bx.H + a64(4 * ch * bx.W) * bx.H +
                             (method == 0 ? a64(4 * bx.W) * bx.H : 0) + 64;
        int planSize = 0, bufferSize = 0;
        ASSERT_EQ(kbriInpaintGetSize(mask.roi(), mask.stepInt(), {w, h}, radius, method, ch, &planSize, &bufferSize),
                  StatusOk);
        EXPECT_EQ(planSize, plan);
        EXPECT_EQ(bufferSize, Bq + Bc + v * v);
    }
}

// The hole covers columns 0..2 of rows 3..6 with nonzero values, so all 12 of its pixels have
// positive distance and become keys, and the box starts at column 0.
TEST(InpaintPlan, ContentsOfThePlan) {
    // A hole touching the left edge, with equal distances in several rows.
    TestImage<uint8_t> mask(20, 12, 1, 0, 7);
    for (int y = 3; y < 7; ++y)
        for (int x = 0; x < 3; ++x) mask.at(x, y) = uint8_t(1 + x + y);
    const auto dist = distImage(mask);
    for (float radius : {1.0f, 1.5f, 2.5f}) {
        Blocks b;
        ASSERT_EQ(makePlan(b, mask, dist, radius, 0, 1), StatusOk);
        EXPECT_TRUE(canariesIntact(b));
        // At the default offset b.p can be dereferenced directly.
        const InpaintPlan& p = *b.p;
        const Box bx = workBox(mask, radius);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(b.p), b.plan.data());
        EXPECT_EQ(p.x0, 0);
        EXPECT_EQ(p.y0, bx.y0);
        EXPECT_EQ(p.boxWidth, bx.W);
        EXPECT_EQ(p.boxHeight, bx.H);
        EXPECT_EQ(p.count, 12);
        // These counts match the circle rule: d2 <= 1 gives 4 offsets, d2 <= 2.25 gives 8, d2 <=
        // 6.25 gives 20.
        EXPECT_EQ(p.neighbourCount, radius == 1.0f ? 4 : radius == 1.5f ? 8 : 20);
        // The square spec follows the 144-byte header directly.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(p.pSquareSpec), b.plan.data() + 144);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.pNeighbours) % 64, 0u);
        for (int y = 0; y < p.boxHeight; ++y)
            for (int x = 0; x < p.boxWidth; ++x) {
                EXPECT_EQ(p.pHole[y * p.maskStride + x], mask.at(x, p.y0 + y) ? 255 : 0);
                EXPECT_EQ(p.pDist[y * p.distStride / 4 + x], dist.at(x, p.y0 + y));
            }
        // Keys ascending by distance, then raster order.
        for (int k = 1; k < p.count; ++k) {
            // Each key is 8 bytes whose low 28 bits give the pixel's raster index in the box.
            const uint64_t a = std::bit_cast<uint64_t>(p.pOrder[k - 1]), c = std::bit_cast<uint64_t>(p.pOrder[k]);
            const int ia = int(a & 0xFFFFFFF), ic = int(c & 0xFFFFFFF);
            const float da = p.pDist[(ia / p.boxWidth) * p.distStride / 4 + ia % p.boxWidth];
            const float dc = p.pDist[(ic / p.boxWidth) * p.distStride / 4 + ic % p.boxWidth];
            EXPECT_TRUE(da < dc || (da == dc && ia < ic));
        }
        // Table: dy-major order, offsets and weights.
        int k = 0;
        for (int dy = -int(radius); dy <= int(radius); ++dy)
            for (int dx = -int(radius); dx <= int(radius); ++dx) {
                const float d2 = float(dx * dx + dy * dy);
                if ((dx == 0 && dy == 0) || d2 > radius * radius) continue;
                const InpaintNeighbour& e = p.pNeighbours[k++];
                EXPECT_EQ(e.negDx, -dx);
                EXPECT_EQ(e.negDy, -dy);
                // Exact float equality: the table must form the weight as 1 / (d2 * sqrt(d2)) in
                // float.
                EXPECT_EQ(e.weight, 1.0f / (d2 * std::sqrt(d2)));
                EXPECT_EQ(e.maskOffset, dy * p.maskStride + dx);
                EXPECT_EQ(e.distOffset, dy * p.distStride / 4 + dx);
                // maskOffset counts bytes, distOffset floats and gradOffset 16-bit values, with
                // two of those per pixel.
                EXPECT_EQ(e.gradOffset, dy * p.gradStride / 2 + 2 * dx);
            }
    }
}

// Only (3, 5) of the five hole pixels has a positive distance, while (7, 6) outside the hole has
// 0.5, so both are keyed; at 0.5 the outside pixel is estimated first, as in the reference.
TEST(InpaintPlan, FewerPositiveDistancesThanHolePixels) {
    TestImage<uint8_t> mask(10, 10);
    for (int x = 2; x < 7; ++x) mask.at(x, 5) = 255;
    TestImage<float> dist(10, 10);
    dist.at(3, 5) = 1.0f;
    dist.at(7, 6) = 0.5f;  // outside the hole: takes a hole pixel's place
    Blocks b;
    ASSERT_EQ(makePlan(b, mask, dist, 1.0f, 1, 1), StatusOk);
    // Two keys: one per positive distance in the box, hole or not.
    EXPECT_EQ(b.p->count, 2);
    for (int k = 0; k < b.p->count; ++k)
        EXPECT_LT(int(std::bit_cast<uint64_t>(b.p->pOrder[k]) & 0xFFFFFFF), b.p->boxWidth * b.p->boxHeight);
    TestImage<uint8_t> src(10, 10), dst(10, 10);
    Rng rng(8);
    src.fillRandom(rng);
    ASSERT_EQ(fill(src, dst, b), StatusOk);
    const auto ref = referenceInpaint(src, mask, dist, 1.0f, 1);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(0, std::memcmp(dst.row(y), &ref[size_t(y) * 10], 10));
    EXPECT_EQ(dst.at(2, 5), src.at(2, 5));  // left out, keeps its value
}

TEST(InpaintPlan, StatusOrders) {
    TestImage<uint8_t> mask(8, 6);
    mask.at(2, 2) = 1;
    const auto dist = distImage(mask);
    // -7 marks the outputs, which must survive every failing call.
    int ps = -7, bs = -7;
    const uint8_t* m = mask.roi();
    const int ms = mask.stepInt();
    EXPECT_EQ(kbriInpaintGetSize(nullptr, ms, {8, 6}, 1, 0, 1, &ps, &bs), StatusNullPointer);
    // Step 3 with height 0 reports the step, so GetSize checks the step before the sizes.
    EXPECT_EQ(kbriInpaintGetSize(m, 3, {8, 0}, 1, 0, 1, &ps, &bs), StatusBadStep);  // step before sizes
    EXPECT_EQ(kbriInpaintGetSize(m, ms, {0, 6}, 1, 0, 1, &ps, &bs), StatusBadSize);
    EXPECT_EQ(kbriInpaintGetSize(m, ms, {8, 6}, 1, 0, 1, nullptr, &bs), StatusNullPointer);
    EXPECT_EQ(kbriInpaintGetSize(m, ms, {8, 6}, 1, 0, 1, &ps, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriInpaintGetSize(m, ms, {8, 6}, 0.999f, 0, 1, &ps, &bs), StatusBadArgument);
    EXPECT_EQ(kbriInpaintGetSize(m, ms, {8, 6}, std::nanf(""), 0, 1, &ps, &bs), StatusBadArgument);
    EXPECT_EQ(kbriInpaintGetSize(m, ms, {8, 6}, 1, 2, 1, &ps, &bs), StatusBadArgument);
    EXPECT_EQ(kbriInpaintGetSize(m, ms, {8, 6}, 1, 0, 2, &ps, &bs), StatusBadNumChannels);
    // A radius of 1e9 passes the argument checks but yields a plan too large to report.
    EXPECT_EQ(kbriInpaintGetSize(m, ms, {8, 6}, 1e9f, 0, 1, &ps, &bs), StatusSizeTooLarge);
    EXPECT_EQ(ps, -7);
    EXPECT_EQ(bs, -7);

    std::vector<uint8_t> block(4096, 0xCD), buf(4096);
    InpaintPlan* p = nullptr;
    const float* d = dist.roi();
    const int ds = dist.stepInt();
    uint8_t* pb = block.data();
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, nullptr, ms, {8, 6}, 1, 0, pb, buf.data()), StatusNullPointer);
    // Width 0 with step 3 reports the size, so Init checks sizes before the step, the reverse of
    // GetSize.
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, m, 3, {0, 6}, 1, 0, pb, buf.data()), StatusBadSize);  // sizes first
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, m, 7, {8, 6}, 1, 0, pb, buf.data()), StatusBadStep);
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, nullptr, ds, m, ms, {8, 6}, 1, 0, pb, buf.data()), StatusNullPointer);
    EXPECT_EQ(kbriInpaintInit_8u_C1R(nullptr, d, ds, m, ms, {8, 6}, 1, 0, pb, buf.data()), StatusNullPointer);
    // 31 is one byte short of eight floats per row; 34 is long enough but not a multiple of 4,
    // which reports a misaligned step.
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, 31, m, ms, {8, 6}, 1, 0, pb, buf.data()), StatusBadStep);
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, 34, m, ms, {8, 6}, 1, 0, pb, buf.data()), StatusMisalignedStep);
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, m, ms, {8, 6}, 1, 0, nullptr, buf.data()), StatusNullPointer);
    // A null buffer is reported ahead of the radius 0.5, which is checked later.
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, m, ms, {8, 6}, 0.5f, 0, pb, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, m, ms, {8, 6}, 0.999f, 0, pb, buf.data()), StatusBadArgument);
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, m, ms, {8, 6}, std::nanf(""), 0, pb, buf.data()), StatusBadArgument);
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, m, ms, {8, 6}, 1, 2, pb, buf.data()), StatusBadArgument);
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, m, ms, {8, 6}, 1e9f, 0, pb, buf.data()), StatusSizeTooLarge);
    // Every refusal leaves *pPlan null and the block's 0xCD bytes untouched.
    EXPECT_EQ(p, nullptr);
    for (uint8_t v : block) ASSERT_EQ(v, 0xCD);
    // Without hole pixels only the radius and method are checked after the block.
    TestImage<uint8_t> empty(8, 6);
    // With no hole pixels the buffer is not needed, yet a radius below 1 is still refused.
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, empty.roi(), ms, {8, 6}, 0.5f, 0, pb, nullptr), StatusBadArgument);
    EXPECT_EQ(kbriInpaintInit_8u_C1R(&p, d, ds, empty.roi(), ms, {8, 6}, 1, 0, pb, nullptr), StatusOk);
    // On success the plan pointer is the start of the caller's block.
    EXPECT_EQ(p, reinterpret_cast<InpaintPlan*>(pb));
}

TEST(InpaintPlan, WorkBoxBeyondTheKeyIndexIsTooLarge) {
    // Two hole pixels at opposite corners of a 16385 x 16385 ROI: a box of 2^28 + ... pixels.
    const int side = 16385;
    // calloc leaves the untouched pages unmapped, which keeps the scan cheap.
    const size_t bytes = size_t(side) * side;
    // Hole pixels at opposite corners stretch the box over the whole ROI: 16385 * 16385 =
    // 268468225 pixels, past the 2^28 indexes a key's 28 low bits can hold.
    uint8_t* mask = static_cast<uint8_t*>(std::calloc(bytes, 1));
    ASSERT_NE(mask, nullptr);
    mask[0] = 1;
    mask[bytes - 1] = 1;
    int ps = -1, bs = -1;
    // The step equals the width, so the rows are packed.
    EXPECT_EQ(kbriInpaintGetSize(mask, side, {side, side}, 1, 1, 1, &ps, &bs), StatusSizeTooLarge);
    // The refusal leaves the size outputs untouched.
    EXPECT_EQ(ps, -1);
    std::free(mask);
}

}  // namespace
