// FAST corners: the detector and the listing against a brute-force
// reference of the segment test, score, 3x3 suppression and orientation
// (every radius, N, flag set, fitting and clipped regions, padded steps and
// guard bytes); the circles; the spec layout; the pinned cases and the
// status orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// ---------------------------------------------------------------------------
// Reference
// ---------------------------------------------------------------------------

// Points 0 to q of each circle, (x, y) pairs, from (0, r) to (-r, 0).
const std::vector<std::vector<int>> kQuarters = {
    {0, 1, -1, 1, -1, 0},
    {0, 2, -1, 2, -2, 1, -2, 0},
    {0, 3, -1, 3, -2, 2, -3, 1, -3, 0},
    {0, 5, -1, 5, -2, 5, -3, 4, -4, 3, -5, 2, -5, 1, -5, 0},
    {0, 7, -1, 7, -2, 7, -3, 6, -4, 6, -5, 5, -6, 4, -6, 3, -7, 2, -7, 1, -7, 0},
    {0, 9, -1, 9, -2, 9, -3, 9, -4, 8, -5, 8, -6, 7, -7, 6, -8, 5, -8, 4, -9, 3, -9, 2, -9, 1, -9, 0},
};
// In the same order as the rows of kQuarters. Their circles have 8, 12, 16, 28, 40 and 52 points.
constexpr int kRadii[] = {1, 2, 3, 5, 7, 9};

struct Pt {
    int x, y;
};

// The radius must be one of kRadii: the search has no end check. A row of q + 1 points gives a
// circle of 4q.
std::vector<Pt> circleOf(int radius) {
    int k = 0;
    while (kRadii[k] != radius) ++k;
    const std::vector<int>& qv = kQuarters[size_t(k)];
    const int q = int(qv.size()) / 2 - 1, len = 4 * q;
    std::vector<Pt> c(static_cast<size_t>(len));
    // Each point (x, y) of the first quarter is mirrored into the other three: index 2q - i gets
    // (x, -y), 2q + i gets (-x, -y) and (4q - i) % len gets (-x, y). The axis points are written
    // twice with equal values. Example: radius 1 (q = 2) gives (0,1), (-1,1), (-1,0), (-1,-1),
    // (0,-1), (1,-1), (1,0), (1,1).
    for (int i = 0; i <= q; ++i) {
        const int x = qv[size_t(2 * i)], y = qv[size_t(2 * i + 1)];
        c[size_t(i)] = {x, y};
        c[size_t(2 * q - i)] = {x, -y};
        c[size_t(2 * q + i)] = {-x, -y};
        c[size_t((4 * q - i) % len)] = {-x, y};
    }
    return c;
}

// Defaults: radius 3, N 9, 8 bins, corner map only, threshold 20.
struct Params {
    int radius = 3, n = 9, bins = 8, flags = FastNCornerMap;
    float threshold = 20.0f;
};

// The image as the detector sees it: W x H pixels with a row step.
struct Image {
    std::vector<uint8_t> data;
    int W = 0, H = 0;
    int64_t step = 0;
    uint8_t at(int x, int y) const { return data[size_t(y * step + x)]; }
};

// corner and score cover the clipped region row by row, w bytes per row; count is the number of
// corners kept.
struct Result {
    std::vector<uint8_t> corner, score;  // over the clipped region
    int count = 0;
};

// Class of every circle point (+1 brighter, -1 darker, 0 similar), the
// corner kind (0 none) and the score, by the rules as stated.
int cornerKind(const Image& img, const std::vector<Pt>& c, int x, int y, int n, int t, int* score) {
    // Indices 0, q, 2q and 3q are the points on the axes: (0, r), (-r, 0), (0, -r), (r, 0).
    const int len = int(c.size()), q = len / 4, centre = img.at(x, y);
    std::vector<int> cls(static_cast<size_t>(len)), d(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i) {
        d[size_t(i)] = int(img.at(x + c[size_t(i)].x, y + c[size_t(i)].y)) - centre;
        // Only a difference strictly above t makes a point brighter or darker; a difference of
        // exactly t counts as similar.
        cls[size_t(i)] = d[size_t(i)] > t ? 1 : d[size_t(i)] < -t ? -1 : 0;
    }
    *score = 0;
    // With N > len / 2, as in every test here, any run of N points holds one of each opposite axis
    // pair. So a circle whose two horizontal, or two vertical, axis points are both similar cannot
    // be a corner.
    if ((cls[size_t(q)] == 0 && cls[size_t(3 * q)] == 0) || (cls[0] == 0 && cls[size_t(2 * q)] == 0)) return 0;
    int kind = 0;
    // The first start with N points in a row of one non-zero class fixes the kind. Two such arcs
    // of opposite classes would need more than len points, so the kind is unique.
    for (int s = 0; s < len && kind == 0; ++s) {
        bool all = cls[size_t(s)] != 0;
        for (int j = 1; j < n && all; ++j) all = cls[size_t((s + j) % len)] == cls[size_t(s)];
        if (all) kind = cls[size_t(s)];
    }
    if (kind == 0) return 0;
    int best = 0;
    // The score is the best, over every start, of the smallest difference along an arc of N points
    // that all exceed t in the corner's class. Points of the other class count as 0 and fail.
    // Example: t = 20 and an arc of 30, 25, 40 gives 25.
    for (int s = 0; s < len; ++s) {
        bool all = true;
        int low = 1 << 30;
        for (int j = 0; j < n; ++j) {
            const int i = (s + j) % len;
            const int v = cls[size_t(i)] == kind ? std::abs(d[size_t(i)]) : 0;
            all = all && v > t;
            low = std::min(low, v);
        }
        if (all) best = std::max(best, low);
    }
    *score = best;
    return kind;
}

// Weights each difference by the cosine and sine of i * 2π / len, rounding every product and sum
// to float in this order, because the bin in the corner byte is compared exactly.
int orientationBin(const Image& img, const std::vector<Pt>& c, int x, int y, int bins) {
    const int len = int(c.size());
    const float step = 6.2831855f / float(len);
    float sy = 0.0f, sx = 0.0f;
    for (int i = 0; i < len; ++i) {
        const double theta = double(float(i) * step);
        const float d = float(int(img.at(x + c[size_t(i)].x, y + c[size_t(i)].y)) - int(img.at(x, y)));
        sy = sy + float(double(d) * std::cos(theta));
        sx = sx + float(double(d) * std::sin(theta));
    }
    float angle = float(std::atan2(double(sy), double(sx)));
    // Negative angles are moved into 0..2π before binning.
    if (angle < 0) angle = float(double(angle) + 6.283185307179586);
    // angle * bins / 2π truncated to a bin; & 63 keeps six bits. An angle that rounds to 2π gives
    // bin == bins, which wraps to 0. Example: 8 bins and angle 3.0 give 3.0 * 8 * 0.159 = 3.82, so
    // bin 3.
    int bin = int(angle * (float(bins) * 0.15915494f)) & 63;
    return bin == bins ? 0 : bin;
}

// The detector on the clipped region (x0, y0, w, h).
Result reference(const Image& img, const Params& p, int x0, int y0, int w, int h) {
    const std::vector<Pt> c = circleOf(p.radius);
    // The float threshold is truncated to int, so 10.9 acts as 10. Values of 2^31 and above take
    // INT_MAX, because the conversion to int cannot hold them.
    const int t = p.threshold >= 2147483648.0f ? std::numeric_limits<int>::max() : int(p.threshold);
    const int r = p.radius;
    // Kinds and scores are found for the whole image, so suppression can read neighbours outside
    // the clipped region. Pixels within r of an edge are never tested and stay 0.
    std::vector<int> kind(size_t(img.W * img.H), 0), score(size_t(img.W * img.H), 0);
    for (int y = r; y < img.H - r; ++y)
        for (int x = r; x < img.W - r; ++x)
            kind[size_t(y * img.W + x)] = cornerKind(img, c, x, y, p.n, t, &score[size_t(y * img.W + x)]);
    Result res;
    res.corner.assign(size_t(w * h), 0);
    res.score.assign(size_t(w * h), 0);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const int k = kind[size_t(y * img.W + x)];
            if (k == 0) continue;
            const int s = score[size_t(y * img.W + x)];
            // A corner survives only if its score is at least every in-image neighbour's.
            // Neighbours that are not corners have score 0, and equal scores keep both.
            if (p.flags & FastNSuppression) {
                bool keep = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if ((dx || dy) && xx >= 0 && yy >= 0 && xx < img.W && yy < img.H)
                            keep = keep && s >= score[size_t(yy * img.W + xx)];
                    }
                if (!keep) continue;
            }
            // The corner byte holds 0x40 for brighter and 0x80 for darker, with the bin in the low
            // six bits when orientation is asked for.
            int byte = k > 0 ? 0x40 : 0x80;
            if (p.flags & FastNOrientation) byte |= orientationBin(img, c, x, y, p.bins);
            res.corner[size_t((y - y0) * w + x - x0)] = uint8_t(byte);
            if (p.flags & FastNScore) res.score[size_t((y - y0) * w + x - x0)] = uint8_t(s);
            ++res.count;
        }
    return res;
}

// ---------------------------------------------------------------------------
// Running the library
// ---------------------------------------------------------------------------

struct Spec {
    // The block is 16 bytes longer than the reported size and filled with 0xCD. The spec starts
    // `offset` bytes in (3 by default), so Init meets a start that is not aligned.
    std::vector<uint8_t> block;
    uint8_t* p;
    Spec(const Params& pr, int W, int H, int offset = 3) {
        int size = 0;
        EXPECT_EQ(kbriFastNGetSize(ImageSize{W, H}, pr.radius, pr.n, pr.bins, pr.flags, PixelType8u, 1, &size),
                  StatusOk);
        block.assign(size_t(size + 16), 0xCD);
        p = block.data() + offset;
        EXPECT_EQ(kbriFastNInit(ImageSize{W, H}, pr.radius, pr.n, pr.bins, pr.flags, pr.threshold, PixelType8u, 1, p),
                  StatusOk);
    }
};

struct Outputs {
    TestImage<uint8_t> corner, score;
    int count = -123;
    StatusCode status = StatusOk;
};

// Each call builds its own spec and a buffer of the size reported for `roi`. The outputs are
// pre-filled with 0xEE and 0xDD and the count with -123, so anything the detector leaves unwritten
// shows.
Outputs runDetector(const Image& img, const Params& p, Point offset, ImageSize roi, int dstW, int dstH) {
    Spec spec(p, img.W, img.H);
    int bufSize = 0;
    EXPECT_EQ(kbriFastNGetBufferSize(spec.p, roi, &bufSize), StatusOk);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufSize));
    Outputs o{TestImage<uint8_t>(dstW, dstH, 1, 0, 7), TestImage<uint8_t>(dstW, dstH, 1, 0, 3)};
    o.corner.fill([](int, int, int) { return 0xEE; });
    o.score.fill([](int, int, int) { return 0xDD; });
    o.status = kbriFastN_8u_C1R(img.data.data(), int(img.step), o.corner.roi(), o.corner.stepInt(), o.score.roi(),
                                o.score.stepInt(), &o.count, offset, roi, spec.p, buffer.data());
    return o;
}

// A noisy image with rectangles, spikes and pits: corners of both kinds,
// with many scores close to each other.
Image makeImage(Rng& rng, int W, int H, int extraStep) {
    Image img;
    // Each row is padded by extraStep bytes, which stay 0.
    img.W = W, img.H = H, img.step = W + extraStep;
    img.data.assign(size_t(img.step * H), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) img.data[size_t(y * img.step + x)] = uint8_t(100 + rng.uniformInt(-12, 12));
    // W * H / 120 rectangles, 1 to 12 pixels on a side and cut at the image edges, each of one
    // random grey. Example: 40 x 30 gives 10 rectangles.
    for (int k = 0; k < W * H / 120; ++k) {
        const int x = int(rng.uniformInt(0, W - 1)), y = int(rng.uniformInt(0, H - 1));
        const int rw = int(rng.uniformInt(1, 12)), rh = int(rng.uniformInt(1, 12));
        const uint8_t v = uint8_t(rng.uniformInt(0, 255));
        for (int yy = y; yy < std::min(H, y + rh); ++yy)
            for (int xx = x; xx < std::min(W, x + rw); ++xx) img.data[size_t(yy * img.step + xx)] = v;
    }
    return img;
}

// Returns the number of corners the reference finds.
int compareRegion(const Image& img, const Params& p, Point offset, ImageSize roi, const std::string& what) {
    // The clipped region as the rules define it.
    int64_t x0 = offset.x, y0 = offset.y, w = roi.width, h = roi.height;
    // The region is empty when it starts at or past the right or bottom edge. Otherwise a negative
    // offset shortens the side and moves the start to 0, and a far edge past the image is cut;
    // either sets `clipped`. Example: offset (-6, 3) with size 20 x 20 on 70 x 45 becomes x0 = 0,
    // w = 14. Offset (-30, 0) with width 30 leaves w = 0 and is empty. int64 sums cannot overflow.
    bool clipped = false, empty = x0 >= img.W || y0 >= img.H;
    if (!empty) {
        if (x0 < 0) w += x0, x0 = 0, clipped = true;
        if (y0 < 0) h += y0, y0 = 0, clipped = true;
        empty = w <= 0 || h <= 0;
        if (x0 + w > img.W) w = img.W - x0, clipped = true;
        if (y0 + h > img.H) h = img.H - y0, clipped = true;
    }
    // An empty region still gets a 1x1 destination, so there is a pixel to find unchanged.
    const int dstW = std::max(1, int(w)), dstH = std::max(1, int(h));
    Outputs o = runDetector(img, p, offset, roi, dstW, dstH);
    // An empty region must give the clipped warning and leave both the count and the corner map
    // untouched.
    if (empty) {
        EXPECT_EQ(o.status, StatusRoiClippedWarning) << what;
        EXPECT_EQ(o.count, -123) << what;
        EXPECT_EQ(o.corner.at(0, 0), 0xEE) << what;
        return 0;
    }
    EXPECT_EQ(o.status, clipped ? StatusRoiClippedWarning : StatusOk) << what;
    const Result r = reference(img, p, int(x0), int(y0), int(w), int(h));
    EXPECT_EQ(o.count, r.count) << what;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (o.corner.at(x, y) != r.corner[size_t(y * w + x)]) {
                ADD_FAILURE() << what << " corner at " << x << "," << y << ": " << int(o.corner.at(x, y))
                              << " expected " << int(r.corner[size_t(y * w + x)]);
                return r.count;
            }
            // Without the score flag the score image must keep its 0xDD fill.
            const uint8_t expectScore = (p.flags & FastNScore) ? r.score[size_t(y * w + x)] : 0xDD;
            if (o.score.at(x, y) != expectScore) {
                ADD_FAILURE() << what << " score at " << x << "," << y;
                return r.count;
            }
        }
    EXPECT_TRUE(o.corner.guardsIntact()) << what;
    EXPECT_TRUE(o.score.guardsIntact()) << what;

    // The listing of the same maps.
    if (r.count > 0) {
        // A second spec, started at another offset, checks that the listing gives the same result
        // from any spec built with these parameters.
        Spec spec(p, img.W, img.H, 5);
        // maxLen is two below the count when there are more than 3 corners, so truncation is
        // exercised. The two extra entries, filled with -9, catch writes past maxLen.
        const int maxLen = r.count > 3 ? r.count - 2 : r.count;
        std::vector<FastNCorner> list(size_t(maxLen) + 2, FastNCorner{-9, -9, -9, -9, -9.0f, -9.0f});
        int n = -1;
        EXPECT_EQ(kbriFastN2DToVec_8u(o.corner.roi(), o.corner.stepInt(), o.score.roi(), o.score.stepInt(),
                                      list.data(), ImageSize{int(w), int(h)}, maxLen, &n, spec.p),
                  StatusOk);
        // n is the total number of corners, not the number listed.
        EXPECT_EQ(n, r.count);
        int k = 0;
        // The list follows the map row by row, left to right, stopping at maxLen.
        for (int y = 0; y < h && k < maxLen; ++y)
            for (int x = 0; x < w && k < maxLen; ++x) {
                const uint8_t b = r.corner[size_t(y * w + x)];
                if (b == 0) continue;
                const FastNCorner& c = list[size_t(k++)];
                EXPECT_EQ(c.x, x);
                EXPECT_EQ(c.y, y);
                // Bit 7 of the corner byte gives cornerType: 1 for darker, 0 for brighter.
                EXPECT_EQ(c.cornerType, b >> 7);
                const bool orient = p.flags & FastNOrientation;
                // Without orientation, the bin and angle are -1; with it, the angle is bin * 360 /
                // bins. Without the score flag, the score is -1.
                EXPECT_EQ(c.orientationBin, orient ? b & 63 : -1);
                EXPECT_EQ(c.angle, orient ? float(b & 63) * (360.0f / float(p.bins)) : -1.0f);
                EXPECT_EQ(c.score, (p.flags & FastNScore) ? float(r.score[size_t(y * w + x)]) : -1.0f);
            }
        EXPECT_EQ(list[size_t(maxLen)].x, -9);  // nothing beyond maxLen
    }
    return r.count;
}

// The six flag sets drawn from; 0x4 is in each of them.
constexpr int kFlagSets[] = {0x4, 0x5, 0x24, 0x25, 0x26, 0x27};

TEST(FastDetector, AgainstReferenceEveryRadiusAndN) {
    Rng rng(51);
    int corners = 0;
    for (int radius : kRadii) {
        const int len = int(circleOf(radius).size());
        // N runs from len / 2 + 1 to len, every value the size query accepts for this radius.
        for (int n = len / 2 + 1; n <= len; ++n) {
            Params p;
            p.radius = radius;
            p.n = n;
            p.flags = kFlagSets[rng.uniformInt(0, 5)];
            p.bins = int(rng.uniformInt(1, 64));
            // Half the thresholds carry .7, which checks that the fraction is truncated.
            p.threshold = float(rng.uniformInt(3, 30)) + (rng.uniformInt(0, 1) ? 0.7f : 0.0f);
            // Both sides are at least 2r + 1, so at least one pixel is far enough from every edge
            // to be tested.
            const int W = int(rng.uniformInt(2 * radius + 1, 2 * radius + 50)), H = int(rng.uniformInt(2 * radius + 1, 40));
            const Image img = makeImage(rng, W, H, int(rng.uniformInt(0, 9)));
            corners += compareRegion(img, p, Point{0, 0}, ImageSize{W, H},
                                     "r " + std::to_string(radius) + " n " + std::to_string(n));
        }
    }
    EXPECT_GT(corners, 500);
}

TEST(FastDetector, AgainstReferenceFlagsAndRegions) {
    Rng rng(52);
    int corners = 0;
    for (int flags : kFlagSets)
        for (int radius : {1, 3, 9}) {
            Params p;
            p.radius = radius;
            const int len = int(circleOf(radius).size());
            p.n = int(rng.uniformInt(len / 2 + 1, len));
            p.flags = flags;
            p.bins = int(rng.uniformInt(1, 64));
            p.threshold = float(rng.uniformInt(5, 25));
            const int W = 70, H = 45;
            const Image img = makeImage(rng, W, H, 3);
            // Fitting, clipped on each side and on several, and empty.
            const Point offsets[] = {{0, 0}, {5, 7}, {-6, 3}, {4, -5}, {50, 10}, {9, 30}, {-3, -4}, {60, 40},
                                     {70, 0}, {0, 45}, {-30, 0}, {20, 20}};
            const ImageSize sizes[] = {{70, 45}, {31, 20}, {20, 20}, {20, 20}, {30, 20}, {40, 30}, {80, 60}, {1, 1},
                                       {5, 5},  {5, 5},  {30, 10}, {33, 17}};
            // Twelve regions: fitting, clipped on one side or several, and empty, each compared
            // with the reference.
            for (int k = 0; k < 12; ++k)
                corners += compareRegion(img, p, offsets[k], sizes[k],
                                         "flags " + std::to_string(flags) + " r " + std::to_string(radius) +
                                             " region " + std::to_string(k));
        }
    EXPECT_GT(corners, 500);
}

// Centres whose circles are built to lie on either side of the test: an arc
// of one class and of n - 2 to len points from a random start (wrapping past
// point 0 too), its two neighbours similar or of the other class, the rest
// random; differences of exactly the threshold count as similar. Circles do
// not overlap. Dense layouts put several designed centres in one block of
// sixteen pixels; sparse ones a single centre a block with the rest of its
// circle similar, so that a block whose rejection tests drop that centre
// keeps no other candidate: every rejection the detector applies before the
// full arc test meets corners that only just pass.
TEST(FastDetector, DesignedArcsEveryRadiusAndN) {
    Rng rng(55);
    int corners = 0, designed = 0;
    for (int radius : kRadii) {
        const std::vector<Pt> c = circleOf(radius);
        const int len = int(c.size());
        for (int n = len / 2 + 1; n <= len; ++n)
            for (const bool sparse : {false, true}) {
                Params p;
                p.radius = radius;
                p.n = n;
                p.flags = n % 2 ? 0x24 : 0x26;
                p.threshold = float(rng.uniformInt(5, 40));
                const int t = int(p.threshold);
                // Cells of 2r + 1 keep circles apart. Sparse cells are at least 17 wide, so each
                // block of sixteen pixels holds at most one centre.
                const int spacing = sparse ? std::max(2 * radius + 1, 17) : 2 * radius + 1;
                const int cols = (sparse ? 96 : 40) / spacing + 2, rows = sparse ? 4 : 3;
                Image img;
                // The row step is one byte past the width, and the background is 128.
                img.W = spacing * cols, img.H = spacing * rows, img.step = img.W + 1;
                img.data.assign(size_t(img.step * img.H), 128);
                // Class 0 lies within ±t of 128, exactly ±t a quarter of the time. Classes ±1 lie
                // at least t + 1 away, exactly t + 1 a quarter of the time. With t ≤ 40 every
                // value stays between 27 and 229.
                auto valueOf = [&](int cls) {
                    if (cls == 0)
                        return 128 + int(rng.uniformInt(0, 3) == 0 ? (rng.uniformInt(0, 1) ? t : -t)
                                                                    : rng.uniformInt(-t, t));
                    return 128 + cls * (t + 1 + int(rng.uniformInt(0, 3) == 0 ? 0 : rng.uniformInt(0, 60)));
                };
                for (int j = 0; j < rows; ++j)
                    for (int i = 0; i < cols; ++i) {
                        // The circle around each centre fits inside its own cell.
                        const int cx = radius + i * spacing, cy = radius + j * spacing;
                        const int kind = rng.uniformInt(0, 1) ? 1 : -1, start = int(rng.uniformInt(0, len - 1));
                        const int lengths[] = {n - 2, n - 1, n - 1, n, n, n + 1, len};
                        // Arc lengths near N test both sides of the rule; the clamp keeps N + 1
                        // within len.
                        const int arc = std::max(1, std::min(len, lengths[rng.uniformInt(0, 6)]));
                        std::vector<int> cls(static_cast<size_t>(len));
                        for (int k = 0; k < len; ++k) {
                            // Position along the arc, wrapping past point 0. Example: len 16,
                            // start 14, k 1 gives ((1 - 14) % 16 + 16) % 16 = 3.
                            const int at = ((k - start) % len + len) % len;  // position along the arc
                            // The points just before and just after the arc are similar or of the
                            // other class, so the arc cannot run longer than designed. With arc =
                            // len there are no such points.
                            if (at < arc) cls[size_t(k)] = kind;
                            else if (at == arc || at == len - 1) cls[size_t(k)] = rng.uniformInt(0, 1) ? 0 : -kind;
                            else cls[size_t(k)] = sparse ? 0 : int(rng.uniformInt(-1, 1));
                        }
                        for (int k = 0; k < len; ++k)
                            img.data[size_t((cy + c[size_t(k)].y) * img.step + cx + c[size_t(k)].x)] =
                                uint8_t(valueOf(cls[size_t(k)]));
                        // Counts centres built with an arc of at least N; suppression may still
                        // drop some of them, and the reference applies it the same way.
                        designed += arc >= n;
                    }
                corners += compareRegion(img, p, Point{0, 0}, ImageSize{img.W, img.H},
                                         std::string(sparse ? "sparse" : "dense") + " r " + std::to_string(radius) +
                                             " n " + std::to_string(n));
            }
    }
    EXPECT_GT(designed, 1000);
    EXPECT_GT(corners, designed / 2);
}

TEST(FastDetector, LargeThresholds) {
    Rng rng(53);
    const Image img = makeImage(rng, 40, 30, 0);
    // No byte difference exceeds 255, so thresholds from 255 up find nothing. 2^31 and above take
    // INT_MAX in the reference.
    for (float t : {0.0f, 254.0f, 254.9f, 255.0f, 1e6f, 2147483648.0f, 3e38f}) {
        Params p;
        p.flags = 0x27;
        p.threshold = t;
        compareRegion(img, p, Point{0, 0}, ImageSize{40, 30}, "t " + std::to_string(t));
    }
}

// ---------------------------------------------------------------------------
// Circles and the spec
// ---------------------------------------------------------------------------

TEST(FastSpec, LayoutAndSizes) {
    const int lens[] = {8, 12, 16, 28, 40, 52};
    for (int k = 0; k < 6; ++k) {
        int size = 0;
        EXPECT_EQ(kbriFastNGetSize(ImageSize{9, 9}, kRadii[k], lens[k], 8, 0x5, PixelType8u, 1, &size), StatusOk);
        // The spec size is 8 * len + 68, independent of the image size: 196 for radius 3.
        EXPECT_EQ(size, 8 * lens[k] + 68);
        EXPECT_EQ(int(circleOf(kRadii[k]).size()), lens[k]);
    }
    // Radius 3: 196 bytes. An aligned block puts the spec 8 bytes in.
    alignas(16) uint8_t block[256 + 16];
    std::memset(block, 0, sizeof block);
    // The block is 16-aligned, so the first byte holds 8 and the spec begins 8 bytes in.
    ASSERT_EQ(kbriFastNInit(ImageSize{30, 20}, 3, 9, 8, 0x25, 10.9f, PixelType8u, 1, block), StatusOk);
    EXPECT_EQ(block[0], 8);
    int32_t f[12];
    std::memcpy(f, block + 8, sizeof f);
    // A fixed first word is followed by the pixel type code, channels, width, height, radius, N,
    // bins and flags as int32. The float threshold is at byte 40 and its truncation at byte 44.
    EXPECT_EQ(f[0], 0x4B617390);
    EXPECT_EQ(f[1], 1);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 30);
    EXPECT_EQ(f[4], 20);
    EXPECT_EQ(f[5], 3);
    EXPECT_EQ(f[6], 9);
    EXPECT_EQ(f[7], 8);
    EXPECT_EQ(f[8], 0x25);
    float tf;
    std::memcpy(&tf, block + 8 + 40, 4);
    EXPECT_EQ(tf, 10.9f);
    EXPECT_EQ(f[11], 10);
    // The circle table behind the stored address.
    const int32_t* table;
    // The address at byte 48 points to the library's circle table, which holds int32 x, y pairs in
    // circleOf order.
    std::memcpy(&table, block + 8 + 48, sizeof table);
    const std::vector<Pt> c = circleOf(3);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(table[2 * i], c[size_t(i)].x);
        EXPECT_EQ(table[2 * i + 1], c[size_t(i)].y);
    }
    // Sines, cosines and the bin factor.
    for (int i = 0; i < 16; ++i) {
        float s, co;
        // Sines start at byte 56, cosines len floats later; both are computed from i * 2π / len
        // rounded to float.
        std::memcpy(&s, block + 8 + 56 + 4 * i, 4);
        std::memcpy(&co, block + 8 + 56 + 4 * (16 + i), 4);
        const double theta = double(float(i) * (6.2831855f / 16.0f));
        EXPECT_EQ(s, float(std::sin(theta)));
        EXPECT_EQ(co, float(std::cos(theta)));
    }
    float scale;
    std::memcpy(&scale, block + 8 + 56 + 4 * 32, 4);
    // After the cosines comes the bin factor, bins * (1 / 2π).
    EXPECT_EQ(scale, 8.0f * 0.15915494f);
    // Every other start: the distance to the boundary after the first byte.
    for (int offset = 1; offset < 8; ++offset) {
        // At every start 1 to 7 bytes past the aligned block, the first byte holds the distance to
        // the next 8-byte boundary.
        ASSERT_EQ(kbriFastNInit(ImageSize{30, 20}, 3, 9, 8, 0x4, 1.0f, PixelType8u, 1, block + offset), StatusOk);
        EXPECT_EQ(block[offset], 8 - offset);
    }
    // Circles go round through (0, r), (-r, 0), (0, -r), (r, 0).
    for (int radius : kRadii) {
        const std::vector<Pt> cc = circleOf(radius);
        const size_t q = cc.size() / 4;
        EXPECT_EQ(cc[0].y, radius);
        EXPECT_EQ(cc[q].x, -radius);
        EXPECT_EQ(cc[2 * q].y, -radius);
        EXPECT_EQ(cc[3 * q].x, radius);
    }
}

// ---------------------------------------------------------------------------
// Pinned cases
// ---------------------------------------------------------------------------

// A 7x7 image of 100 with circle points of radius 3 set to 130.
Image pinImage(int points) {
    // Centre (3, 3) is 100 and the first `points` circle points are 130. The difference of 30
    // exceeds the default threshold 20.
    Image img;
    img.W = 7, img.H = 7, img.step = 7;
    img.data.assign(49, 100);
    const std::vector<Pt> c = circleOf(3);
    for (int i = 0; i < points; ++i) img.data[size_t((3 + c[size_t(i)].y) * 7 + 3 + c[size_t(i)].x)] = 130;
    return img;
}

TEST(FastDetector, PinnedCorner) {
    Params p;
    p.flags = 0x24;
    // Nine bright points make an arc of N = 9: a brighter corner with score 30. Eight are one
    // short, so no corner.
    Outputs o = runDetector(pinImage(9), p, Point{0, 0}, ImageSize{7, 7}, 7, 7);
    EXPECT_EQ(o.status, StatusOk);
    EXPECT_EQ(o.count, 1);
    EXPECT_EQ(o.corner.at(3, 3), 0x40);
    EXPECT_EQ(o.score.at(3, 3), 30);
    o = runDetector(pinImage(8), p, Point{0, 0}, ImageSize{7, 7}, 7, 7);
    EXPECT_EQ(o.count, 0);
    EXPECT_EQ(o.corner.at(3, 3), 0);
    // With orientation and 8 bins: bin 0 (the angle rounds to 2 pi).
    p.flags = 0x25;
    p.bins = 8;
    o = runDetector(pinImage(9), p, Point{0, 0}, ImageSize{7, 7}, 7, 7);
    EXPECT_EQ(o.corner.at(3, 3), 0x40);
    // Threshold 10.9 acts as 10: a difference of 11 counts, 10 does not.
    Image img = pinImage(16);
    for (uint8_t& v : img.data) v = v == 130 ? 111 : v;
    p.flags = 0x4;
    p.threshold = 10.9f;
    EXPECT_EQ(runDetector(img, p, Point{0, 0}, ImageSize{7, 7}, 7, 7).count, 1);
    for (uint8_t& v : img.data) v = v == 111 ? 110 : v;
    EXPECT_EQ(runDetector(img, p, Point{0, 0}, ImageSize{7, 7}, 7, 7).count, 0);
}

TEST(FastDetector, BorderDistance) {
    // A bright spike at distance r = 3 from the left edge is tested; one at
    // distance 2 is not.
    Params p;
    p.flags = 0x4;
    Image img;
    img.W = 12, img.H = 9, img.step = 12;
    img.data.assign(108, 50);
    // The spike at column 3 lies exactly r from the left edge and is tested; the one at column 2
    // is not. A spike of 200 on 50 has a darker circle.
    img.data[size_t(4 * 12 + 3)] = 200;
    EXPECT_EQ(runDetector(img, p, Point{0, 0}, ImageSize{12, 9}, 12, 9).count, 1);
    img.data.assign(108, 50);
    img.data[size_t(4 * 12 + 2)] = 200;
    EXPECT_EQ(runDetector(img, p, Point{0, 0}, ImageSize{12, 9}, 12, 9).count, 0);
}

TEST(FastDetector, EqualNeighbourScoresBothSurvive) {
    // Two adjacent bright spikes of one value: equal scores.
    Params p;
    p.flags = 0x26;
    p.threshold = 10;
    Image img;
    img.W = 16, img.H = 9, img.step = 16;
    img.data.assign(144, 50);
    img.data[size_t(4 * 16 + 7)] = 200;
    img.data[size_t(4 * 16 + 8)] = 200;
    // Both spikes see the same circles of 50, so they are darker corners (0x80) with equal scores,
    // and the ≥ rule keeps both.
    Outputs o = runDetector(img, p, Point{0, 0}, ImageSize{16, 9}, 16, 9);
    EXPECT_EQ(o.corner.at(7, 4), 0x80);
    EXPECT_EQ(o.corner.at(8, 4), 0x80);
    EXPECT_EQ(o.score.at(7, 4), o.score.at(8, 4));
    EXPECT_EQ(o.count, 2);
}

TEST(FastDetector, ClippingPins) {
    Params p;
    Rng rng(54);
    const Image img = makeImage(rng, 20, 20, 0);
    // Offset -5 with width 3 leaves width -2, so nothing is written. (2, 2) with 10 x 10 fits in
    // 20 x 20. (12, 2) is cut to 8 columns.
    Outputs o = runDetector(img, p, Point{-5, 0}, ImageSize{3, 4}, 3, 4);
    EXPECT_EQ(o.status, StatusRoiClippedWarning);
    EXPECT_EQ(o.count, -123);
    EXPECT_EQ(o.corner.at(0, 0), 0xEE);
    o = runDetector(img, p, Point{2, 2}, ImageSize{10, 10}, 10, 10);
    EXPECT_EQ(o.status, StatusOk);
    o = runDetector(img, p, Point{12, 2}, ImageSize{10, 10}, 8, 10);
    EXPECT_EQ(o.status, StatusRoiClippedWarning);
}

TEST(FastListing, MaxLenAndCount) {
    // A 4 x 3 map with step 4 holds five corners: (1,0), (3,0), (2,1), (0,2) and (3,2).
    uint8_t map[3 * 4] = {0, 0x40, 0, 0x81, 0, 0, 0x43, 0, 0x80, 0, 0, 0x45};
    uint8_t score[3 * 4] = {0, 21, 0, 22, 0, 0, 23, 0, 24, 0, 0, 25};
    Params p;
    p.flags = 0x25;
    p.bins = 12;
    Spec spec(p, 10, 10);
    FastNCorner out[4];
    std::memset(out, 0x7F, sizeof out);
    int n = 0;
    // With maxLen 2 only the first two corners are written, yet n reports all 5. With 12 bins, bin
    // 1 gives an angle of 30.
    ASSERT_EQ(kbriFastN2DToVec_8u(map, 4, score, 4, out, ImageSize{4, 3}, 2, &n, spec.p), StatusOk);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(out[0].x, 1);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_EQ(out[0].cornerType, 0);
    EXPECT_EQ(out[0].orientationBin, 0);
    EXPECT_EQ(out[0].angle, 0.0f);
    EXPECT_EQ(out[0].score, 21.0f);
    EXPECT_EQ(out[1].x, 3);
    EXPECT_EQ(out[1].cornerType, 1);
    EXPECT_EQ(out[1].orientationBin, 1);
    EXPECT_EQ(out[1].angle, 30.0f);
    EXPECT_EQ(out[1].score, 22.0f);
    uint8_t untouched[sizeof(FastNCorner)];
    std::memset(untouched, 0x7F, sizeof untouched);
    EXPECT_EQ(std::memcmp(&out[2], untouched, sizeof untouched), 0);
    // maxLen 0 counts only; without the score flag the score may be null.
    p.flags = 0x4;
    Spec plain(p, 10, 10);
    ASSERT_EQ(kbriFastN2DToVec_8u(map, 4, nullptr, 0, out, ImageSize{4, 3}, 0, &n, plain.p), StatusOk);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::memcmp(&out[2], untouched, sizeof untouched), 0);
    // The fourth corner, (0, 2), carries -1 for bin, angle and score because neither flag is set.
    ASSERT_EQ(kbriFastN2DToVec_8u(map, 4, nullptr, 0, out, ImageSize{4, 3}, 4, &n, plain.p), StatusOk);
    EXPECT_EQ(out[3].x, 0);
    EXPECT_EQ(out[3].y, 2);
    EXPECT_EQ(out[3].orientationBin, -1);
    EXPECT_EQ(out[3].angle, -1.0f);
    EXPECT_EQ(out[3].score, -1.0f);
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(FastStatus, SizeAndInit) {
    int size = 0;
    const ImageSize roi{10, 10};
    auto gs = [&](ImageSize r, int radius, int n, int bins, int flags, int type, int ch, int* out) {
        return kbriFastNGetSize(r, radius, n, bins, flags, type, ch, out);
    };
    // A null output is reported before the zero size and every other bad argument.
    EXPECT_EQ(gs(ImageSize{0, 0}, 4, 1, 0, 0, 0, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(gs(ImageSize{0, 5}, 4, 1, 0, 0, 0, 0, &size), StatusBadSize);
    EXPECT_EQ(gs(ImageSize{5, 0}, 4, 1, 0, 0, 0, 0, &size), StatusBadSize);
    EXPECT_EQ(gs(roi, 4, 1, 0, 0, PixelType16s, 0, &size), StatusBadPixelType);
    EXPECT_EQ(gs(roi, 4, 1, 0, 0, PixelType8u, 3, &size), StatusUnsupportedChannels);
    for (int flags : {0x0, 0x8, 0x6, 0x3, 0x1, 0x20, 0x44, 0x10004, -1})
        EXPECT_EQ(gs(roi, 4, 1, 0, flags, PixelType8u, 1, &size), StatusBadArgument) << flags;
    // Bins 0 and 65 are out of range when 0x1 is in the flags. Under 0x4 alone, bins 0 passes and
    // radius 4 is reported instead.
    EXPECT_EQ(gs(roi, 4, 1, 0, 0x5, PixelType8u, 1, &size), StatusOutOfRange);
    EXPECT_EQ(gs(roi, 4, 1, 65, 0x5, PixelType8u, 1, &size), StatusOutOfRange);
    EXPECT_EQ(gs(roi, 4, 1, 0, 0x4, PixelType8u, 1, &size), StatusBadArgument);  // radius 4
    // Every radius outside kRadii is a bad argument.
    for (int radius : {0, 4, 6, 8, 10, -3}) EXPECT_EQ(gs(roi, radius, 9, 8, 0x4, 1, 1, &size), StatusBadArgument);
    EXPECT_EQ(gs(roi, 3, 8, 0, 0x4, PixelType8u, 1, &size), StatusOutOfRange);
    EXPECT_EQ(gs(roi, 3, 17, 0, 0x4, PixelType8u, 1, &size), StatusOutOfRange);
    // For radius 3, N from 9 to 16 is accepted; 8 and 17 are out of range, and the size does not
    // depend on N.
    for (int n = 9; n <= 16; ++n) {
        EXPECT_EQ(gs(roi, 3, n, 0, 0x4, PixelType8u, 1, &size), StatusOk);
        EXPECT_EQ(size, 196);
    }

    uint8_t block[512];
    auto in = [&](ImageSize r, float t, int radius, int n, int flags, uint8_t* b) {
        return kbriFastNInit(r, radius, n, 8, flags, t, PixelType8u, 1, b);
    };
    EXPECT_EQ(in(ImageSize{0, 0}, -1, 4, 1, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(in(ImageSize{0, 3}, -1, 4, 1, 0, block), StatusBadSize);
    // A negative or NaN threshold of either sign is refused, while 0 is accepted.
    EXPECT_EQ(in(roi, -1, 4, 1, 0, block), StatusBadThreshold);
    EXPECT_EQ(in(roi, std::nanf(""), 4, 1, 0, block), StatusBadThreshold);
    EXPECT_EQ(in(roi, -std::nanf(""), 3, 9, 4, block), StatusBadThreshold);
    EXPECT_EQ(kbriFastNInit(roi, 3, 9, 8, 4, 1, PixelType32f, 1, block), StatusBadPixelType);
    EXPECT_EQ(kbriFastNInit(roi, 3, 9, 8, 4, 1, PixelType8u, 2, block), StatusUnsupportedChannels);
    EXPECT_EQ(in(roi, 1, 3, 9, 0x6, block), StatusBadArgument);
    EXPECT_EQ(kbriFastNInit(roi, 3, 9, 0, 5, 1, PixelType8u, 1, block), StatusOutOfRange);
    EXPECT_EQ(in(roi, 1, 4, 9, 0x4, block), StatusBadArgument);
    EXPECT_EQ(in(roi, 1, 3, 8, 0x4, block), StatusOutOfRange);
    EXPECT_EQ(in(roi, 0, 3, 9, 0x4, block), StatusOk);

    EXPECT_EQ(kbriFastNGetBufferSize(nullptr, roi, &size), StatusNullPointer);
    EXPECT_EQ(kbriFastNGetBufferSize(block, roi, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriFastNGetBufferSize(block, ImageSize{0, 1}, &size), StatusBadSize);
    EXPECT_EQ(kbriFastNGetBufferSize(block, ImageSize{1920, 1}, &size), StatusOk);
    // The size is 6 * width + 636, so 1920 gives 12156. 357913835 gives 2147483646, which still
    // fits in int; 357913836 would need 2147483652, so StatusSizeTooLarge is returned and size is
    // left at -1.
    EXPECT_EQ(size, 6 * 1920 + 636);
    size = -1;
    EXPECT_EQ(kbriFastNGetBufferSize(block, ImageSize{357913836, 1}, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(kbriFastNGetBufferSize(block, ImageSize{357913835, 1}, &size), StatusOk);
}

TEST(FastStatus, DetectorAndListing) {
    Params p;
    p.flags = 0x25;
    Spec spec(p, 20, 20);
    std::vector<uint8_t> src(400, 1), map(400), score(400), buffer(1024);
    int count = -7;
    auto det = [&](const uint8_t* s, uint8_t* m, uint8_t* sc, int* c, ImageSize roi, const uint8_t* sp, uint8_t* b) {
        return kbriFastN_8u_C1R(s, 20, m, 20, sc, 20, c, Point{0, 0}, roi, sp, b);
    };
    const ImageSize roi{20, 20};
    EXPECT_EQ(det(nullptr, map.data(), score.data(), &count, roi, spec.p, buffer.data()), StatusNullPointer);
    EXPECT_EQ(det(src.data(), nullptr, score.data(), &count, roi, spec.p, buffer.data()), StatusNullPointer);
    EXPECT_EQ(det(src.data(), map.data(), score.data(), &count, roi, nullptr, buffer.data()), StatusNullPointer);
    EXPECT_EQ(det(src.data(), map.data(), score.data(), &count, roi, spec.p, nullptr), StatusNullPointer);
    EXPECT_EQ(det(src.data(), map.data(), score.data(), nullptr, roi, spec.p, buffer.data()), StatusNullPointer);
    EXPECT_EQ(det(src.data(), map.data(), score.data(), &count, ImageSize{0, 1}, spec.p, buffer.data()), StatusBadSize);
    // The spec, field by field; a first byte outside 1 to 8 is refused
    // before anything else of the block is read.
    std::vector<uint8_t> bad(spec.block);
    // b points into the copy at the spec's offset, and d is its distance byte.
    uint8_t* b = bad.data() + (spec.p - spec.block.data());
    const int d = b[0];
    auto setAt = [&](int at, int32_t v) { std::memcpy(b + d + at, &v, 4); };
    auto run = [&] { return det(src.data(), map.data(), score.data(), &count, roi, b, buffer.data()); };
    // First bytes 0, 9 and 200 lie outside 1 to 8 and give StatusBadSpec.
    for (int first : {0, 9, 200}) {
        b[0] = uint8_t(first);
        EXPECT_EQ(run(), StatusBadSpec) << first;
    }
    b[0] = uint8_t(d);
    struct Case {
        int at;
        int32_t value;
        StatusCode status;
    };
    // Field offsets from the spec start: a changed first word gives a bad spec; the pixel type,
    // channels, width, height, flags, bins, radius and N each give their own status.
    const Case cases[] = {{0, 0x4B617391, StatusBadSpec}, {4, 13, StatusBadPixelType}, {8, 3, StatusUnsupportedChannels},
                          {12, 0, StatusBadSize},         {16, -2, StatusBadSize},     {32, 0x6, StatusBadArgument},
                          {28, 65, StatusOutOfRange},     {20, 4, StatusBadArgument},  {24, 8, StatusOutOfRange},
                          {24, 17, StatusOutOfRange}};
    for (const Case& c : cases) {
        // Each case starts from a saved copy. b is found again after the copy-back so that it
        // points into bad's current storage.
        std::vector<uint8_t> keep(bad);
        setAt(c.at, c.value);
        EXPECT_EQ(run(), c.status) << "field " << c.at;
        bad = keep;
        b = bad.data() + (spec.p - spec.block.data());
    }
    // The score image only with FastNScore; the spec's radius is checked
    // after it.
    EXPECT_EQ(run(), StatusOk);
    p.flags = 0x24;
    Spec scored(p, 20, 20);
    EXPECT_EQ(det(src.data(), map.data(), nullptr, &count, roi, scored.p, buffer.data()), StatusNullPointer);
    // Writes radius 4 into the scored spec. With a null score image the null pointer is still
    // reported, so the pointer check comes before the spec's radius.
    std::memcpy(scored.p + scored.p[0] + 20, "\x04\0\0\0", 4);
    EXPECT_EQ(det(src.data(), map.data(), nullptr, &count, roi, scored.p, buffer.data()), StatusNullPointer);
    EXPECT_EQ(det(src.data(), map.data(), score.data(), &count, roi, scored.p, buffer.data()), StatusBadArgument);
    EXPECT_EQ(count, 0);

    FastNCorner out[2];
    int n = 0;
    auto list = [&](const uint8_t* m, const uint8_t* sc, FastNCorner* o, ImageSize r, int maxLen, int* c,
                    const uint8_t* sp) { return kbriFastN2DToVec_8u(m, 20, sc, 20, o, r, maxLen, c, sp); };
    EXPECT_EQ(list(nullptr, score.data(), out, roi, 2, &n, spec.p), StatusNullPointer);
    EXPECT_EQ(list(map.data(), score.data(), nullptr, roi, 2, &n, spec.p), StatusNullPointer);
    EXPECT_EQ(list(map.data(), score.data(), out, roi, 2, nullptr, spec.p), StatusNullPointer);
    EXPECT_EQ(list(map.data(), score.data(), out, roi, 2, &n, nullptr), StatusNullPointer);
    EXPECT_EQ(list(map.data(), score.data(), out, ImageSize{0, 2}, 2, &n, spec.p), StatusBadSize);
    // A negative maxLen gives StatusBadSize.
    EXPECT_EQ(list(map.data(), score.data(), out, roi, -1, &n, spec.p), StatusBadSize);
    b[0] = 0;
    EXPECT_EQ(list(map.data(), score.data(), out, roi, 2, &n, b), StatusBadSpec);
    b[0] = uint8_t(d);
    // A zero width in the spec does not stop the listing, while flags 0x8 are refused.
    setAt(12, 0);  // the listing does not look at the image size
    EXPECT_EQ(list(map.data(), score.data(), out, roi, 2, &n, b), StatusOk);
    setAt(32, 0x8);
    EXPECT_EQ(list(map.data(), score.data(), out, roi, 2, &n, b), StatusBadArgument);
    // A spec with the score flag requires a score image for the listing too.
    EXPECT_EQ(list(map.data(), nullptr, out, roi, 2, &n, scored.p), StatusNullPointer);
}

}  // namespace
