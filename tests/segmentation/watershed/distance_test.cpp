// The distance flood of both watersheds: labels and keys against the plain
// reference of the passes, the minimax property of the keys, the passes'
// candidate orders, the worked keys, and long paths whose keys saturate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <queue>
#include <vector>

#include "core/align.h"
#include "kbrcv.h"
#include "segmentation/watershed.h"
#include "watershed_reference.h"
#include "watershed_run.h"

namespace {

using namespace wstest;

constexpr int kNorms[] = {NormInf, NormL1, NormL2, NormEikonal};

template <class Label>
wsref::DistanceResult reference(const SmallCase& c, int norm) {
    return wsref::DistanceFlood(c.src, c.labels, c.w, c.h, norm, std::is_same_v<Label, uint16_t>).run();
}

template <class Label>
class DistanceFlood : public ::testing::Test {};
TYPED_TEST_SUITE(DistanceFlood, LabelTypes);

// Labels, keys and the marks left behind exactly, then the marking of the
// reference's result.
TYPED_TEST(DistanceFlood, MatchesTheReferenceOnRandomSmallImages) {
    using Label = TypeParam;
    kbrtest::Rng rng(75 + sizeof(Label));
    const std::vector<std::vector<int>> levelSets = {{0}, {0, 1, 2}, {3, 3, 9, 200}, {0, 128, 255}, {255}};
    for (int i = 0; i < 2400; ++i) {
        const auto& levels = levelSets[size_t(i) % levelSets.size()];
        // Some wide rows, where the relaxation passes search their dirty
        // marks a block at a time.
        const bool wide = i % 5 == 4;
        SmallCase c = wsref::randomCase(rng, wide ? 160 : 12, wide ? 4 : i % 7 == 0 ? 2 : 12, levels,
                                        int(rng.uniformInt(0, wide ? 12 : 250)), int(rng.uniformInt(1, 4)),
                                        i % 4 == 0 ? 30 : 0, kB<Label>);
        const int norm = kNorms[size_t(i) % 4];
        static const int kFlags[] = {0x02, 0x42, 0x82, 0xC2, 0x106};
        const int flags = kFlags[size_t(i / 4) % 5];
        const wsref::DistanceResult want = reference<Label>(c, norm);
        const Outcome got = runWatershed<Label>(c, norm, flags, int(i % 32));
        ASSERT_EQ(got.status, StatusOk);
        ASSERT_EQ(got.keys, want.keys) << describe(c) << " norm " << norm;
        // The passes' bookkeeping too: the marks and flags they leave.
        ASSERT_EQ(got.dirty, want.dirty) << describe(c) << " norm " << norm;
        ASSERT_EQ(got.rowFlags, want.rowFlags) << describe(c) << " norm " << norm;
        std::vector<int> labels = want.labels;
        if (flags & 0xC0) wsref::markBoundaries(labels, want.keys, c.w, c.h, kB<Label>, (flags & 0x40) != 0);
        ASSERT_EQ(got.labels, labels) << describe(c) << " norm " << norm << " flags " << flags;
    }
}

// The smallest over paths from the seeds of each label of the highest level
// on the path, the flood's steps being those the passes take: the
// four-neighbour steps, and in the eight-neighbour family diagonal steps
// into any column but 0.
std::vector<std::vector<int>> minimaxByLabel(const SmallCase& c, bool eight, int labelCount) {
    std::vector<std::vector<int>> out;
    for (int label = 0; label <= labelCount; ++label) {
        std::vector<int> best(c.src.size(), 256);
        using Item = std::pair<int, int>;  // level, index
        std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
        for (size_t i = 0; i < c.src.size(); ++i)
            if (c.labels[i] == label && label != 0) best[i] = c.src[i], q.push({c.src[i], int(i)});
        while (!q.empty()) {
            const auto [lv, i] = q.top();
            q.pop();
            if (lv != best[size_t(i)]) continue;
            const int y = i / c.w, x = i % c.w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int ny = y + dy, nx = x + dx;
                    if ((dy == 0 && dx == 0) || ny < 0 || ny >= c.h || nx < 0 || nx >= c.w) continue;
                    if (dy != 0 && dx != 0 && (!eight || nx == 0)) continue;
                    const size_t n = size_t(ny) * c.w + nx;
                    const int l = std::max(lv, int(c.src[n]));
                    if (l < best[n]) best[n] = l, q.push({l, int(n)});
                }
        }
        out.push_back(best);
    }
    return out;
}

TYPED_TEST(DistanceFlood, KeysCarryTheMinimaxLevelOfTheLabelsSeeds) {
    using Label = TypeParam;
    kbrtest::Rng rng(1105 + sizeof(Label));
    for (int i = 0; i < 1600; ++i) {
        const int labelCount = int(rng.uniformInt(1, 3));
        SmallCase c = wsref::randomCase(rng, 12, 12, {0, 1, 2, 50, 51, 255}, int(rng.uniformInt(5, 120)), labelCount,
                                        0, kB<Label>);
        c.labels[size_t(rng.uniformInt(0, int64_t(c.labels.size()) - 1))] = 1;
        const int norm = kNorms[size_t(i) % 4];
        const Outcome got = runWatershed<Label>(c, norm, SegmentDistanceFlood);
        const auto levels = minimaxByLabel(c, c.w > 1 && (norm == NormInf || norm == NormL2), labelCount);
        for (size_t p = 0; p < c.src.size(); ++p) {
            int level = 256;
            for (int l = 1; l <= labelCount; ++l) level = std::min(level, levels[size_t(l)][p]);
            ASSERT_EQ(got.keys[p] >> 23, level) << describe(c) << " norm " << norm << " pixel " << p;
            ASSERT_EQ(levels[size_t(got.labels[p])][p], level) << describe(c) << " norm " << norm << " pixel " << p;
        }
    }
}

// Worked rows and plateaus: labels and keys.
TYPED_TEST(DistanceFlood, WorkedKeys) {
    using Label = TypeParam;
    const int flat = 7, k0 = flat << 23;
    // One row under L1: equal offers on the top row go to the left seed.
    EXPECT_EQ(runWatershed<Label>(makeCase(6, 1, {0}, {0, 1, 0, 0, 2, 0}), NormL1, 2).labels,
              (std::vector<int>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(runWatershed<Label>(makeCase(3, 1, {0}, {1, 0, 2}), NormL1, 2).labels, (std::vector<int>{1, 1, 2}));
    // Climbing restarts the count at the higher level; going down adds a step.
    EXPECT_EQ(runWatershed<Label>(makeCase(3, 1, {10, 200, 50}, {4, 0, 0}), NormL1, 2).keys,
              (std::vector<int32_t>{10 << 23, 200 << 23, (200 << 23) + 1}));
    EXPECT_EQ(runWatershed<Label>(makeCase(2, 1, {5, 9}, {1, 0}), NormL1, 2).keys,
              (std::vector<int32_t>{5 << 23, 9 << 23}));
    // 5 x 5 plateau, one seed in the centre: the keys above the level key.
    struct PlateauPin {
        int norm, pixel, offset;
    };
    const PlateauPin plateau[] = {
        {NormL2, 7, 11}, {NormL2, 11, 11}, {NormL2, 6, 15}, {NormL2, 18, 15},
        // Column 0 takes no diagonal candidate.
        {NormL2, 0, 37}, {NormL2, 20, 37}, {NormL2, 4, 30}, {NormL2, 24, 30},
        {NormEikonal, 13, 64}, {NormEikonal, 14, 128}, {NormEikonal, 2, 128},
        {NormEikonal, 6, 109}, {NormEikonal, 18, 109},
    };
    std::vector<int> centre(25, 0);
    centre[12] = 3;
    for (int norm : {NormL2, NormEikonal}) {
        const Outcome o = runWatershed<Label>(makeCase(5, 5, {uint8_t(flat)}, centre), norm, 2);
        for (const PlateauPin& p : plateau) {
            if (p.norm != norm) continue;
            EXPECT_EQ(o.keys[size_t(p.pixel)], k0 + p.offset) << "norm " << norm << " pixel " << p.pixel;
        }
    }
    // Two equal one-sided keys k meet in k + 45.
    EXPECT_EQ(runWatershed<Label>(makeCase(2, 2, {0}, {1, 0, 0, 0}), NormEikonal, 2).keys,
              (std::vector<int32_t>{0, 64, 64, 109}));
    // One column: the four-neighbour passes with weights 0, whatever the norm.
    for (int norm : kNorms)
        EXPECT_EQ(runWatershed<Label>(makeCase(1, 5, {0}, {0, 1, 0, 0, 2}), norm, 2).keys,
                  (std::vector<int32_t>{1, 0, 1, 1, 0}));
    // All seeds: nothing changes; no seed: every label stays 0.
    const Outcome all = runWatershed<Label>(makeCase(3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 1, 2, 1, 2}), NormL2, 2);
    EXPECT_EQ(all.labels, (std::vector<int>{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(all.keys, (std::vector<int32_t>{1 << 23, 2 << 23, 3 << 23, 4 << 23, 5 << 23, 6 << 23}));
    for (int norm : kNorms)
        for (int flags : {0x02, 0x42, 0x82})
            EXPECT_EQ(runWatershed<Label>(makeCase(7, 3, {0, 9}, std::vector<int>(21, 0)), norm, flags).labels,
                      std::vector<int>(21, 0));
}

// One column floods with the four-neighbour passes and weights 0: every
// norm gives the labels and keys of NormL1.
TYPED_TEST(DistanceFlood, OneColumnFloodsAsL1) {
    using Label = TypeParam;
    kbrtest::Rng rng(1);
    for (int i = 0; i < 100; ++i) {
        const SmallCase c = wsref::randomCase(rng, 1, 40, {0, 1, 7, 7, 7}, 80, 3, 0, kB<Label>);
        const Outcome l1 = runWatershed<Label>(c, NormL1, 0x42);
        for (int norm : {NormInf, NormL2, NormEikonal}) {
            const Outcome o = runWatershed<Label>(c, norm, 0x82);
            EXPECT_EQ(o.labels, l1.labels) << describe(c) << " norm " << norm;
            EXPECT_EQ(o.keys, l1.keys) << describe(c) << " norm " << norm;
        }
    }
}

// Equal offers go to the earlier candidate: left before the vertical one.
TYPED_TEST(DistanceFlood, ForwardTieGoesLeft) {
    using Label = TypeParam;
    const Outcome o = runWatershed<Label>(makeCase(2, 2, {0}, {0, 2, 1, 0}), NormInf, 2);
    EXPECT_EQ(o.labels, (std::vector<int>{2, 2, 1, 1}));
    EXPECT_EQ(o.parents[3], kbr::WatershedDirLeft);
}

// A zeroed work area on a 32-byte boundary, as the flood's arrays are laid
// out (on the heap: not every target aligns the stack beyond 16 bytes).
uint8_t* workArea(size_t bytes) {
    static std::vector<uint8_t> storage;
    storage.assign(bytes + 32, 0);
    return kbr::alignUp<uint8_t>(storage.data(), 0, 32);
}

// The interior list of the upward relaxation pass tries the lower-right
// neighbour before the lower-left one; the full pass the other way round.
// Row 0 of a 3 x 2 state: seeds at both ends, an unreached pixel between
// them; row 1 offers the same key from both lower diagonals.
template <class Label, class Pass>
std::pair<int, int> upwardInterior(Pass pass) {
    const int w = 3, h = 2;
    const uint8_t src[6] = {0, 0, 0, 0, 0, 0};
    Label marker[6] = {5, 0, 6, 1, 3, 2};
    uint8_t* area = workArea(4 * 2 * 32 + 2 * 32 + 4 * 32 + 4);
    kbr::DistanceFloodWork work{reinterpret_cast<int32_t*>(area), area + 256, area + 320, area + 448, 32};
    const int32_t U = kbr::UnreachedKey8u;
    const int32_t keys[2][3] = {{U, U, U}, {100, 105, 100}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) work.keys[y * 32 + x] = keys[y][x];
    const uint8_t parents[2][3] = {{0, 9, 0}, {0, 0, 0}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) work.parents[y * 32 + x] = parents[y][x];
    work.dirty[32 + 1] = 1;  // image row 0, column 1
    work.rowFlags[1] = 1;
    const kbr::DistanceFlood<Label> f{src, 3, marker, 3, w, h, work, 0, 0, {0, 1, -2, -3, -4, -1, 2, 3, 4, 0}};
    pass(f, 0, 0, -1);
    return {marker[1], work.parents[1]};
}

TEST(DistancePasses, UpwardRelaxationPrefersLowerRight) {
    EXPECT_EQ(upwardInterior<uint16_t>(kbr::watershedFullPass8_8u16u_C1),
              std::make_pair(1, int(kbr::WatershedDirDownLeft)));
    EXPECT_EQ(upwardInterior<uint16_t>(kbr::watershedRelaxPass8_8u16u_C1),
              std::make_pair(2, int(kbr::WatershedDirDownRight)));
    EXPECT_EQ(upwardInterior<uint8_t>(kbr::distanceFirstUpPass_8Con_8u_C1IR),
              std::make_pair(1, int(kbr::WatershedDirDownLeft)));
    EXPECT_EQ(upwardInterior<uint8_t>(kbr::distanceRepeatPass_8Con_8u_C1IR),
              std::make_pair(2, int(kbr::WatershedDirDownRight)));
}

// The full pass counts the rows that changed. In the 16-bit-label flood's
// four-neighbour and eikonal families a row's change mark stays set for the
// rest of the pass, so every later row counts; elsewhere it starts clear at
// every row. One column of four rows: row 2 takes the seed below it, row 1 is
// a seed, row 0 already holds its best key.
template <class Label, class Pass>
int fullPassCount(Pass pass) {
    const int h = 4;
    const uint8_t src[4] = {0, 0, 0, 0};
    Label marker[4] = {2, 2, 0, 1};
    uint8_t* area = workArea(4 * 4 * 32 + 4 * 32 + 6 * 32 + 6);
    kbr::DistanceFloodWork work{reinterpret_cast<int32_t*>(area), area + 512, area + 640, area + 832, 32};
    const int32_t keys[4] = {1, 0, kbr::UnreachedKey8u, 0};
    const uint8_t parents[4] = {kbr::WatershedDirDown, 0, kbr::WatershedDirNone, 0};
    for (int y = 0; y < h; ++y) work.keys[y * 32] = keys[y], work.parents[y * 32] = parents[y];
    const kbr::DistanceFlood<Label> f{src, 1, marker, 1, 1, h, work, 0, 0, {0, 1, 0, -1, -2, -1, 0, 1, 2, 0}};
    const int count = pass(f, h - 2, 0, -1);
    EXPECT_EQ(marker[2], 1);
    EXPECT_EQ(marker[0], 2);
    return count;
}

TEST(DistancePasses, FullPassRowChangeMark) {
    EXPECT_EQ(fullPassCount<uint16_t>(kbr::watershedFullPass4_8u16u_C1), 3);
    EXPECT_EQ(fullPassCount<uint16_t>(kbr::watershedFullPassEikonal_8u16u_C1), 3);
    EXPECT_EQ(fullPassCount<uint16_t>(kbr::watershedFullPass8_8u16u_C1), 1);
    EXPECT_EQ(fullPassCount<uint8_t>(kbr::distanceFirstUpPass_4Con_8u_C1IR), 1);
    EXPECT_EQ(fullPassCount<uint8_t>(kbr::distanceFirstUpPass_Eikonal_8u_C1IR), 1);
    EXPECT_EQ(fullPassCount<uint8_t>(kbr::distanceFirstUpPass_8Con_8u_C1IR), 1);
}

TEST(DistancePasses, EikonalCorrectionTable) {
    for (int k = 0; k < 64; ++k) EXPECT_EQ(kbr::eikonalStepCorrection[size_t(k)], wsref::eikonalCorrection(k)) << k;
    const int head[] = {19, 18, 18, 17, 17, 16, 16, 15, 15, 14, 14, 14};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(kbr::eikonalStepCorrection[size_t(k)], head[k]);
    EXPECT_EQ(kbr::eikonalStepCorrection[32], 6);
    for (int k = 49; k <= 55; ++k) EXPECT_EQ(kbr::eikonalStepCorrection[size_t(k)], 1);
    for (int k = 56; k <= 63; ++k) EXPECT_EQ(kbr::eikonalStepCorrection[size_t(k)], 0);
}

// Long paths at one level: 32-bit sums would wrap (an unreached chain
// becomes a low key with label 0) or let reached keys pass unreached ones on
// a level-255 plateau. Saturated keys label every pixel.
TYPED_TEST(DistanceFlood, LongPathsKeepTheirLabels) {
    using Label = TypeParam;
    for (int level : {0, 255}) {
        const int w = 70000;
        std::vector<int> row(w, 0);
        row[w - 1] = 1;
        const Outcome one = runWatershed<Label>(makeCase(w, 1, {uint8_t(level)}, row), NormEikonal, 2);
        EXPECT_EQ(std::count(one.labels.begin(), one.labels.end(), 1), w) << "level " << level;
        std::vector<int> two(2 * size_t(w), 0);
        two[size_t(w)] = 1;  // row 1 only
        const Outcome both = runWatershed<Label>(makeCase(w, 2, {uint8_t(level)}, two), NormEikonal, 2);
        EXPECT_EQ(std::count(both.labels.begin(), both.labels.end(), 1), 2 * w) << "level " << level;
    }
}

}  // namespace
