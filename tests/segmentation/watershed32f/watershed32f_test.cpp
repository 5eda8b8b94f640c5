// The watershed of float images into 16-bit labels: the worked flat example
// (labels and distances of every norm), the rules of single visits pinned on
// the row passes, the boundary marking, the minimax-level property against a
// priority flood on random relief, termination on hard inputs, and the
// statuses in their order.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <queue>
#include <thread>
#include <vector>

#include "kbrcv.h"
#include "segmentation/watershed_32f.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

constexpr uint16_t B = 0xFFFF;
const float kUnreached = std::bit_cast<float>(0x7F7FFFFFu);

// A work buffer of exactly `bytes` at `offset` past a 64-byte boundary,
// guarded on both sides (poisoned under AddressSanitizer).
struct WorkBuffer {
    kbrtest::CallerBlock block;
    WorkBuffer(int64_t n, int off, uint8_t fill = 0x5A) : block(n, off, fill) {}
    uint8_t* data() { return block.data(); }
    bool canaryIntact() const { return block.guardsIntact(); }
};

struct Result {
    StatusCode status;
    std::vector<int> labels;
    std::vector<float> keys;
    std::vector<int32_t> dists;
};

// Runs the export on source values and labels (row-major), images with
// padded steps and guards, a buffer of the reported size; reads back the
// labels and the key and distance maps.
Result run(int w, int h, const std::vector<float>& src, const std::vector<int>& labels, int norm, int flags,
           int bufferOffset = 0, uint8_t bufferFill = 0x5A) {
    TestImage<float> s(w, h, 1, 0, 12, 4);
    TestImage<uint16_t> m(w, h, 1, 0, 6, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s.at(x, y) = src[size_t(y) * w + x];
            m.at(x, y) = uint16_t(labels[size_t(y) * w + x]);
        }
    int size = 0;
    EXPECT_EQ(kbriSegmentWatershedGetBufferSize_32f16u_C1R({w, h}, &size), StatusOk);
    WorkBuffer buf(size, bufferOffset, bufferFill);
    Result r;
    r.status = kbriSegmentWatershed_32f16u_C1IR(s.roi(), s.stepInt(), m.roi(), m.stepInt(), {w, h}, norm, flags,
                                                buf.data());
    EXPECT_TRUE(s.guardsIntact());
    EXPECT_TRUE(m.guardsIntact());
    EXPECT_TRUE(buf.canaryIntact());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.labels.push_back(m.at(x, y));
    const kbr::WatershedWorkArea32f a = kbr::carveWatershedWorkArea32f(buf.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            r.keys.push_back(a.keyMap[y * a.W4 + x]);
            r.dists.push_back(a.distMap[y * a.W4 + x]);
        }
    return r;
}

// ---------------------------------------------------------------------------
// The worked example: flat 5 x 4, marker 2 at (0, 0), marker 1 at (4, 2).
// ---------------------------------------------------------------------------

std::vector<int> flatMarkers() {
    std::vector<int> l(20, 0);
    l[0] = 2;
    l[2 * 5 + 4] = 1;
    return l;
}

TEST(Watershed32f, FlatExampleLabelsAndDistances) {
    const std::vector<float> flat(20, 0.0f);
    struct Row {
        int norm, flags;
        std::vector<int> labels;
        std::vector<int32_t> dists;  // empty: not pinned
    };
    const std::vector<Row> rows = {
        {NormInf, 0x02, {2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 2, 1, 1, 1}, {}},
        {NormL1, 0x02, {2, 2, 2, 2, 1, 2, 2, 2, 1, 1, 2, 2, 1, 1, 1, 2, 2, 1, 1, 1},
         {0, 1, 2, 3, 2, 1, 2, 3, 2, 1, 2, 3, 2, 1, 0, 3, 4, 3, 2, 1}},
        {NormL2, 0x02, {2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 2, 1, 1, 1, 2, 2, 1, 1, 1},
         {0, 11, 22, 26, 22, 11, 15, 26, 15, 11, 22, 26, 22, 11, 0, 33, 37, 26, 15, 11}},
        {NormEikonal, 0x02, {2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 2, 1, 1, 1, 2, 1, 1, 1, 1},
         {0, 256, 512, 653, 512, 256, 438, 653, 438, 256, 512, 653, 512, 256, 0, 768, 835, 653, 438, 256}},
        {NormL1, 0x42, {2, 2, 2, B, 1, 2, 2, B, 1, 1, 2, B, 1, 1, 1, 2, B, 1, 1, 1}, {}},
        {NormL1, 0x82, {2, 2, 2, B, 1, 2, 2, B, B, 1, 2, B, B, 1, 1, 2, B, 1, 1, 1}, {}},
        {NormL1, 0xC2, {2, 2, 2, B, 1, 2, 2, B, B, 1, 2, B, B, 1, 1, 2, B, 1, 1, 1}, {}},
    };
    for (const Row& r : rows)
        for (int offset : {0, 7, 63}) {
            const Result got = run(5, 4, flat, flatMarkers(), r.norm, r.flags, offset);
            ASSERT_EQ(got.status, StatusOk);
            EXPECT_EQ(got.labels, r.labels) << "norm " << r.norm << " flags " << r.flags;
            if (!r.dists.empty()) {
                EXPECT_EQ(got.dists, r.dists) << "norm " << r.norm;
            }
        }
}

TEST(Watershed32f, OneRowTiesGoLeftAndOneColumnCountsSteps) {
    const Result row = run(5, 1, std::vector<float>(5, 1.5f), {1, 0, 0, 0, 2}, NormL2, 0x02);
    EXPECT_EQ(row.labels, (std::vector<int>{1, 1, 1, 2, 2}));
    Rng rng(7);
    std::vector<float> src(9);
    for (float& v : src) v = float(rng.uniformInt(0, 2));
    const std::vector<int> markers = {3, 0, 0, 0, 0, 0, 0, 0, 4};
    const Result l1 = run(1, 9, src, markers, NormL1, 0x02);
    for (int norm : {NormInf, NormL2, NormEikonal}) EXPECT_EQ(run(1, 9, src, markers, norm, 0x02).labels, l1.labels);
    const Result flatColumn = run(1, 5, std::vector<float>(5, 0.0f), {3, 0, 0, 0, 4}, NormEikonal, 0x02);
    EXPECT_EQ(flatColumn.labels, (std::vector<int>{3, 3, 3, 4, 4}));
    EXPECT_EQ(flatColumn.dists, (std::vector<int32_t>{0, 1, 2, 1, 0}));
}

TEST(Watershed32f, MarkersWithoutZerosOrWithoutSeeds) {
    const std::vector<float> src = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(run(3, 2, src, {1, 2, 3, 4, 5, 6}, NormL1, 0x02).labels, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(run(3, 2, src, {0, 0, 0, 0, 0, 0}, NormL2, 0xC2).labels, (std::vector<int>(6, 0)));
    // 0xFFFF markers flood like any label.
    EXPECT_EQ(run(3, 1, {0, 0, 0}, {B, 0, 0}, NormInf, 0x02).labels, (std::vector<int>{B, B, B}));
}

// ---------------------------------------------------------------------------
// Single visits on the row passes.
// ---------------------------------------------------------------------------

// Two rows of width w in work maps of stride W4 and a marker image of
// stride M (elements); row 1 is relaxed against row 0.
struct TwoRows {
    static constexpr int W4 = 4, M = 5;
    float src[2][W4] = {};
    uint16_t marker[2][M] = {};
    float key[2][W4];
    int32_t dist[2][W4] = {};
    uint8_t dir[2][W4];
    uint8_t flags[4] = {};
    kbr::WatershedNeighbourOffsets off{};
    TwoRows() {
        const int64_t wo[10] = {0, 1, 1 - W4, -W4, -W4 - 1, -1, W4 - 1, W4, W4 + 1, 0};
        const int64_t mo[10] = {0, 1, 1 - M, -M, -M - 1, -1, M - 1, M, M + 1, 0};
        for (int i = 0; i < 10; ++i) off.workOffset[i] = wo[i], off.markerOffset[i] = mo[i];
        for (auto& r : key)
            for (float& k : r) k = kUnreached;
        for (auto& r : dir)
            for (uint8_t& d : r) d = kbr::WatershedDirNone;
    }
    void seed(int x, int y, uint16_t label, float k, int32_t d) {
        marker[y][x] = label, key[y][x] = k, dist[y][x] = d, dir[y][x] = kbr::WatershedDirSeed;
    }
    template <class Pass>
    void down(Pass pass, int w) {
        pass(src[1], marker[1], dir[1], key[1], dist[1], marker[0], key[0], dist[0], w, &off, flags + 2);
    }
};

TEST(Watershed32fPasses, EikonalOffers) {
    struct Row {
        int32_t left, up;  // distances; -1: the upper pixel is unlabelled
        int32_t want;
    };
    for (const Row& c : {Row{0, 0, 182}, Row{0, 255, 257}, Row{0, 256, 256}, Row{40, -1, 296},
                        // The combined 257 loses to the upper neighbour's own 256 in the second sweep.
                        Row{255, 0, 256}}) {
        TwoRows t;
        t.seed(0, 1, 3, 0.0f, c.left);
        if (c.up >= 0) t.seed(1, 0, 5, 0.0f, c.up);
        t.down(kbr::watershedRelaxDownEikonal_32f16u_C1, 2);
        EXPECT_EQ(t.dist[1][1], c.want) << c.left << " " << c.up;
        EXPECT_EQ(t.flags[2], 1);
        EXPECT_EQ(t.flags[1], 1);
        EXPECT_EQ(t.flags[3], 1);
    }
}

TEST(Watershed32fPasses, OwnValueKeepsItsLabelAtDistanceOneNotTwo) {
    for (int32_t d : {0, 1, 2, 3}) {
        TwoRows t;
        t.seed(0, 1, 3, 1.0f, 0);        // offers the lower key 1 from the left
        t.seed(1, 0, 7, 4.0f, 0);        // the pixel's parent, above
        t.src[1][1] = 4.0f;              // the pixel's own value is its key
        t.marker[1][1] = 7, t.key[1][1] = 4.0f, t.dist[1][1] = d, t.dir[1][1] = kbr::WatershedDirUp;
        t.down(kbr::watershedRelaxDown4_32f16u_C1, 2);
        EXPECT_EQ(t.marker[1][1], d >= 2 ? 3 : 7) << d;
        EXPECT_EQ(t.key[1][1], 4.0f);
        EXPECT_EQ(t.dist[1][1], d >= 2 ? 0 : d);
    }
}

TEST(Watershed32fPasses, RelabelledParentIsFollowed) {
    TwoRows t;
    t.seed(1, 0, 9, 5.0f, 0);
    // Row 1: x = 0 holds label 4 from above... its parent, now labelled 9,
    // offers nothing better, so it only follows.
    t.src[1][0] = 5.0f;
    t.marker[1][0] = 4, t.key[1][0] = 5.0f, t.dist[1][0] = 0, t.dir[1][0] = kbr::WatershedDirUpRight;
    t.seed(1, 1, 9, 5.0f, 0);
    t.down(kbr::watershedRelaxDown4_32f16u_C1, 2);
    EXPECT_EQ(t.marker[1][0], 9);
    EXPECT_EQ(t.dist[1][0], 1);  // same key as the parent: its distance + 1
    EXPECT_EQ(t.flags[2], 1);
}

TEST(Watershed32fPasses, EmptyOfferGivesWrappedDistanceOnce) {
    TwoRows t;
    t.src[1][0] = t.src[1][1] = 2.0f;
    t.down(kbr::watershedRelaxDown4_32f16u_C1, 2);
    EXPECT_EQ(t.marker[1][0], 0);
    EXPECT_EQ(t.dist[1][0], INT32_MIN);
    EXPECT_EQ(t.dir[1][1], kbr::WatershedDirNone);
    EXPECT_EQ(t.flags[2], 1);
    t.down(kbr::watershedRelaxDown4_32f16u_C1, 2);
    EXPECT_EQ(t.flags[2], 0);
}

// ---------------------------------------------------------------------------
// Boundary marking.
// ---------------------------------------------------------------------------

std::vector<int> mark(int w, int h, std::vector<int> labels, std::vector<float> keys, std::vector<int32_t> dists,
                      int mode) {
    std::vector<uint16_t> l(labels.begin(), labels.end());
    kbr::watershedMarkBoundaries_32f16u_C1IR(l.data(), w, keys.data(), 4 * w, dists.data(), 4 * w, {w, h}, mode);
    return std::vector<int>(l.begin(), l.end());
}

TEST(Watershed32fBoundaries, PairsAndModes) {
    const int A = 1, C = 2;
    const std::vector<float> zero6(6, 0.0f);
    const std::vector<int32_t> d6(6, 0);
    EXPECT_EQ(mark(3, 2, {A, A, C, A, C, C}, zero6, d6, 1), (std::vector<int>{A, A, B, A, B, C}));
    EXPECT_EQ(mark(3, 2, {A, A, C, A, C, C}, zero6, d6, 0), (std::vector<int>{A, A, B, A, B, B}));
    // Keys 5 over 7: the lower one; equal keys, distances 3 over 1: the upper.
    EXPECT_EQ(mark(1, 2, {A, C}, {5, 7}, {0, 0}, 1), (std::vector<int>{A, B}));
    EXPECT_EQ(mark(1, 2, {A, C}, {5, 5}, {3, 1}, 0), (std::vector<int>{B, C}));
    // -0 and +0: equal in order, not the same key, so no distance decides.
    EXPECT_EQ(mark(2, 1, {A, C}, {-0.0f, 0.0f}, {9, 1}, 1), (std::vector<int>{A, B}));
    // One pixel wide: vertical pairs only, whatever the mode; label 0 counts,
    // and a marked pixel is compared with nothing further.
    EXPECT_EQ(mark(1, 3, {A, 0, A}, {1, 2, 3}, {0, 0, 0}, 0), (std::vector<int>{A, B, A}));
    // A vertical line of equal keys: the right column becomes boundary.
    EXPECT_EQ(mark(4, 2, {A, A, C, C, A, A, C, C}, std::vector<float>(8, 1.0f), std::vector<int32_t>(8, 2), 0),
              (std::vector<int>{A, A, B, C, A, A, B, C}));
}

// ---------------------------------------------------------------------------
// Property: every label is that of a marker reaching the pixel at the lowest
// level, on random relief with plateaus.
// ---------------------------------------------------------------------------

// The lowest level (largest value along a path, ends included) at which any
// seed of `label` reaches each pixel, through pixels that are no other
// label's seed; the neighbours of the norm's connectivity.
std::vector<float> minimaxLevels(int w, int h, const std::vector<float>& src, const std::vector<int>& markers,
                                 int label, bool eight) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> level(src.size(), inf);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (size_t i = 0; i < src.size(); ++i)
        if (markers[i] == label) q.push({level[i] = src[i], int(i)});
    while (!q.empty()) {
        const auto [lv, i] = q.top();
        q.pop();
        if (lv > level[size_t(i)]) continue;
        const int x = i % w, y = i / w;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) continue;
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const size_t j = size_t(ny) * w + nx;
                if (markers[j] != 0) continue;
                const float nl = std::max(lv, src[j]);
                if (nl < level[j]) q.push({level[j] = nl, int(j)});
            }
    }
    return level;
}

TEST(Watershed32f, LabelsReachAtTheLowestLevel) {
    Rng rng(2026);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = int(rng.uniformInt(1, 24)), h = int(rng.uniformInt(1, 20));
        const int levels = int(rng.uniformInt(1, 5));
        std::vector<float> src(size_t(w) * h);
        // Blocks of equal values make plateaus.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src[size_t(y) * w + x] = float(((x / 3) * 7 + (y / 2) * 13 + int(rng.uniformInt(0, 1))) % levels) * 0.25f;
        std::vector<int> markers(src.size(), 0);
        const int seeds = int(rng.uniformInt(1, 6));
        for (int k = 0; k < seeds; ++k) markers[size_t(rng.uniformInt(0, int64_t(src.size()) - 1))] = int(k % 3) + 1;
        for (int norm : {NormInf, NormL1, NormL2, NormEikonal}) {
            const Result r = run(w, h, src, markers, norm, 0x02, int(trial % 5) * 13);
            ASSERT_EQ(r.status, StatusOk);
            const bool eight = (norm == NormInf || norm == NormL2) && w > 1;
            std::vector<std::vector<float>> per(4);
            for (int l = 1; l <= 3; ++l) per[size_t(l)] = minimaxLevels(w, h, src, markers, l, eight);
            for (size_t i = 0; i < src.size(); ++i) {
                float best = std::numeric_limits<float>::infinity();
                for (int l = 1; l <= 3; ++l) best = std::min(best, per[size_t(l)][i]);
                const int got = r.labels[i];
                ASSERT_GE(got, 1) << "trial " << trial << " norm " << norm << " pixel " << i;
                ASSERT_EQ(per[size_t(got)][i], best) << "trial " << trial << " norm " << norm << " pixel " << i;
                ASSERT_EQ(r.keys[i], best) << "trial " << trial << " norm " << norm << " pixel " << i;
            }
        }
    }
}

// The work buffer at every offset from a 64-byte boundary, holding another
// byte at each: the maps start at its first 64-byte boundary, so labels, keys
// and distances are the same at every address, under every norm and
// boundary rule. 37 columns: rows of the maps padded to 40, a tail of the
// boundary marking's rows.
TEST(Watershed32f, SameResultsAtEveryBufferOffset) {
    Rng rng(64);
    const int w = 37, h = 7;
    std::vector<float> src(size_t(w) * h);
    for (float& v : src) v = float(rng.uniformInt(0, 3)) * 0.5f;
    std::vector<int> markers(src.size(), 0);
    for (int k = 0; k < 6; ++k) markers[size_t(rng.uniformInt(0, int64_t(src.size()) - 1))] = k % 3 + 1;
    static const int kModes[][2] = {{NormInf, 0x02}, {NormL1, 0x42},  {NormL2, 0x82},
                                    {NormEikonal, 0xC2}, {NormL2, 0x02}, {NormEikonal, 0x42}};
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        std::vector<std::vector<int64_t>> out;
        for (const auto& m : kModes) {
            const Result r = run(w, h, src, markers, m[0], m[1], offset, uint8_t(offset * 73 + 1));
            out.push_back({r.status});
            out.emplace_back(r.labels.begin(), r.labels.end());
            std::vector<int64_t> keys;
            for (float k : r.keys) keys.push_back(std::bit_cast<uint32_t>(k));
            out.push_back(keys);
            out.emplace_back(r.dists.begin(), r.dists.end());
        }
        return out;
    });
}

// ---------------------------------------------------------------------------
// Termination under a watchdog.
// ---------------------------------------------------------------------------

int64_t floodWithWatchdog(int w, int h, const std::vector<float>& src, const std::vector<int>& markers, int norm) {
    std::vector<uint16_t> m(markers.begin(), markers.end());
    std::vector<uint8_t> buf(size_t(kbr::watershedBufferSize32f(w, h)));
    const kbr::WatershedWorkArea32f a = kbr::carveWatershedWorkArea32f(buf.data(), w, h);
    auto job = std::async(std::launch::async, [&] {
        return kbr::floodByDistance_32f16u_C1IR(src.data(), 4 * w, m.data(), 2 * w, {w, h}, norm, a);
    });
    if (job.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the relaxation did not end: " << w << "x" << h << " norm " << norm;
        std::_Exit(1);
    }
    return job.get();
}

TEST(Watershed32f, RelaxationEnds) {
    Rng rng(99);
    const float specials[] = {0.0f, -0.0f, 1.0f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              kUnreached, 2.0f};
    for (int trial = 0; trial < 40; ++trial) {
        const int w = int(rng.uniformInt(1, 64)), h = int(rng.uniformInt(1, 64));
        std::vector<float> src(size_t(w) * h);
        std::vector<int> markers(src.size(), 0);
        const int kind = trial % 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float& v = src[size_t(y) * w + x];
                if (kind == 0) v = float(rng.uniformInt(0, 3));
                else if (kind == 1) v = specials[rng.uniformInt(0, 7)];
                else if (kind == 2) {
                    // A square spiral wall of 1 around a plateau of 0.
                    const int ring = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
                    const bool wall = ring % 2 == 1 && !(x == ring && y == ring + 1);
                    v = wall ? 1.0f : 0.0f;
                } else {
                    // A maze: walls on odd rows and columns with random gaps.
                    v = (x % 2 == 1 && y % 2 == 1) || ((x % 2) != (y % 2) && rng.uniformInt(0, 2) == 0) ? 5.0f : 0.0f;
                }
            }
        for (int k = 0; k < 4; ++k) markers[size_t(rng.uniformInt(0, int64_t(src.size()) - 1))] = k + 1;
        for (int norm : {NormInf, NormL1, NormL2, NormEikonal}) {
            const int64_t rounds = floodWithWatchdog(w, h, src, markers, norm);
            EXPECT_LE(rounds, int64_t(w) * h + 2) << w << "x" << h << " kind " << kind << " norm " << norm;
        }
    }
}

// ---------------------------------------------------------------------------
// Sizes and statuses.
// ---------------------------------------------------------------------------

TEST(Watershed32f, BufferSizes) {
    struct Row {
        ImageSize roi;
        StatusCode status;
        int size;
    };
    const std::vector<Row> rows = {
        {{5, 3}, StatusOk, 285},
        {{1, 7}, StatusOk, 7 + 9 * 7 * 4 + 66},
        {{4, 7}, StatusOk, 7 + 9 * 7 * 4 + 66},
        {{4, 58040097}, StatusSizeTooLarge, -1},
        {{4, 58040096}, StatusOk, 58040096 + 36 * 58040096 + 66},
        {{INT_MAX, INT_MAX}, StatusSizeTooLarge, -1},
        {{0, 3}, StatusBadSize, -1},
        {{3, -1}, StatusBadSize, -1},
    };
    for (const Row& r : rows) {
        int size = -1;
        EXPECT_EQ(kbriSegmentWatershedGetBufferSize_32f16u_C1R(r.roi, &size), r.status) << r.roi.width << "x"
                                                                                         << r.roi.height;
        EXPECT_EQ(size, r.size);
    }
    EXPECT_EQ(kbriSegmentWatershedGetBufferSize_32f16u_C1R({5, 3}, nullptr), StatusNullPointer);
}

TEST(Watershed32f, StatusesInCheckOrderWriteNothing) {
    float src[4 * 8] = {};
    uint16_t marker[4 * 8] = {1};
    uint8_t buffer[2048];
    std::memset(buffer, 0x5A, sizeof buffer);
    struct Row {
        bool nullSrc, nullMarker, nullBuffer;
        ImageSize roi;
        int srcStep, markerStep, norm, flags;
        StatusCode want;
    };
    const std::vector<Row> rows = {
        {true, true, true, {0, 0}, 1, 1, 9, 0, StatusNullPointer},
        {false, true, false, {0, 0}, 1, 1, 9, 0, StatusNullPointer},
        {false, false, true, {0, 0}, 1, 1, 9, 0, StatusNullPointer},
        {false, false, false, {0, 4}, 1, 1, 9, 0, StatusBadSize},
        {false, false, false, {4, 0}, 1, 1, 9, 0, StatusBadSize},
        {false, false, false, {4, 4}, 15, 7, 9, 0, StatusBadStep},
        {false, false, false, {4, 4}, 32, 7, 9, 0, StatusBadStep},
        {false, false, false, {4, 4}, 30, 9, 9, 0, StatusMisalignedStep},
        {false, false, false, {4, 4}, 30, 16, 9, 0, StatusMisalignedStep},
        {false, false, false, {4, 4}, 32, 16, 9, 0x03, StatusUnsupportedMode},
        {false, false, false, {4, 4}, 32, 16, 0, 0x00, StatusBadArgument},
        {false, false, false, {4, 4}, 32, 16, 0, 0x40, StatusBadArgument},
        {false, false, false, {4, 4}, 32, 16, 4, 0x02, StatusBadArgument},
        {false, false, false, {4, 4}, 32, 16, -1, 0x02, StatusBadArgument},
        {false, false, false, {4, 4}, 32, 16, 3, 0x02, StatusOk},
    };
    for (const Row& r : rows) {
        uint16_t before[4 * 8];
        std::memcpy(before, marker, sizeof marker);
        uint8_t bufBefore[sizeof buffer];
        std::memcpy(bufBefore, buffer, sizeof buffer);
        const StatusCode got = kbriSegmentWatershed_32f16u_C1IR(r.nullSrc ? nullptr : src, r.srcStep,
                                                                r.nullMarker ? nullptr : marker, r.markerStep, r.roi,
                                                                r.norm, r.flags, r.nullBuffer ? nullptr : buffer);
        EXPECT_EQ(got, r.want) << "flags " << r.flags << " norm " << r.norm;
        if (got != StatusOk) {
            EXPECT_EQ(std::memcmp(before, marker, sizeof marker), 0);
            EXPECT_EQ(std::memcmp(bufBefore, buffer, sizeof buffer), 0);
        }
    }
    // A ROI no size query reports (checked after everything else).
    EXPECT_EQ(kbriSegmentWatershed_32f16u_C1IR(src, INT_MAX - 3, marker, INT_MAX - 1, {4, 58040097}, 0, 0x02, buffer),
              StatusSizeTooLarge);
    // Sizes near 2^31 each: float rows that long cannot have a step, and the
    // step check comes before any size is formed.
    EXPECT_EQ(kbriSegmentWatershed_32f16u_C1IR(src, INT_MAX - 3, marker, INT_MAX - 1, {INT_MAX - 135, INT_MAX - 8}, 0,
                                               0x02, buffer),
              StatusBadStep);
}

}  // namespace
