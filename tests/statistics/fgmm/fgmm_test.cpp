// The Gaussian-mixture background model against a per-pixel reference model
// written from its update rules, bit for bit, over small random videos; the
// worked numbers; the block layout at every offset; the argument checks in
// their order and the refusals that keep every access inside the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "kbrcv.h"
#include "statistics/fgmm_state.h"
#include "support/caller_block.h"
#include "support/estimate_bounds.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"
#include "tests/statistics/fgmm/fgmm_reference.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
using fgmmtest::RefModel;

FGMMParams defaultParams(int components = 5) {
    FGMMParams p{};
    p.historyLength = 500;
    p.componentCount = components;
    p.initialVariance = 15.0f;
    p.minVariance = 4.0f;
    p.maxVariance = 75.0f;
    p.backgroundThreshold = 16.0f;
    p.backgroundRatio = 0.9f;
    p.matchThreshold = 9.0f;
    p.complexityReduction = 0.05f;
    p.shadowValue = 127;
    p.shadowDetection = 1;
    p.shadowMinRatio = 0.5f;
    return p;
}

int bufferSize(ImageSize roi, int capacity) {
    int size = -1;
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R(roi, capacity, &size), StatusOk);
    return size;
}

// A model in a caller block of the reported size, starting `offset` bytes
// past a 64-byte boundary, with guards before and after it.
struct Block {
    kbrtest::CallerBlock mem;
    uint8_t* start = nullptr;
    int size = 0;

    Block(ImageSize roi, int capacity, int offset = 0)
        : mem(bufferSize(roi, capacity), offset), start(mem.data()), size(mem.intSize()) {}
    explicit Block(kbrtest::CallerBlock&& m) : mem(std::move(m)), start(mem.data()), size(mem.intSize()) {}
    bool canariesIntact() const { return mem.guardsIntact(); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(start, start + size); }
    kbr::FGMMModelState& state() { return *kbr::fgmmState(start); }
};

// The library's model arrays equal the reference's bit for bit (every slot
// of the capacity, whatever the stride in use).
::testing::AssertionResult sameModel(Block& b, const RefModel& r) {
    const kbr::FGMMModelState& st = b.state();
    if (st.componentCount != r.K || uint32_t(st.frameCount) != r.frames)
        return ::testing::AssertionFailure() << "header differs";
    if (std::memcmp(st.componentMeans, r.means.data(), r.means.size() * 4) != 0)
        return ::testing::AssertionFailure() << "means differ";
    if (std::memcmp(st.weightVariance, r.pairs.data(), r.pairs.size() * 4) != 0)
        return ::testing::AssertionFailure() << "weights or variances differ";
    if (std::memcmp(st.pixelComponentCounts, r.counts.data(), r.counts.size()) != 0)
        return ::testing::AssertionFailure() << "counts differ";
    return ::testing::AssertionSuccess();
}

// A frame of a few colours near a slowly moving base, so components match,
// grow, get pruned and are replaced.
void videoFrame(Rng& rng, TestImage<uint8_t>& img, int t) {
    img.fill([&](int x, int y, int c) {
        const int kind = int(rng.uniformInt(0, 9));
        if (kind < 6) return int((x * 37 + y * 11 + c * 50 + t) & 255) ^ int(rng.uniformInt(0, 3));
        if (kind < 8) return int(rng.uniformInt(0, 255));
        if (kind < 9) return ((x * 37 + y * 11 + c * 50) & 255) / 2;  // a shadow of the base
        return 0;
    });
}

TEST(FGMM, MatchesReferenceOnRandomVideos) {
    Rng rng(95);
    const double rates[] = {-1.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.5, 0.05};
    int mostComponents = 0;  // the reciprocal path needs 8
    int64_t normalisedWeights = 0;
    for (int run = 0; run < 24; ++run) {
        const int w = int(rng.uniformInt(3, 17)), h = int(rng.uniformInt(3, 9));
        const int cap = run < 2 ? (run == 0 ? 1 : 10) : int(rng.uniformInt(1, 10));
        const ImageSize roi{w, h};
        FGMMParams params = defaultParams(cap);
        params.shadowDetection = uint8_t(run % 3 != 0);
        params.historyLength = int(rng.uniformInt(-3, 40));
        params.complexityReduction = run % 4 == 0 ? 0.5f : 0.05f;
        Block b(roi, cap, int(rng.uniformInt(0, 63)));
        ASSERT_EQ(kbriFGMMInit_8u_C3R(roi, cap, &params, b.start), StatusOk);
        RefModel ref(w, h, cap, params);
        TestImage<uint8_t> src(w, h, 3, 0, int(rng.uniformInt(0, 7)), int(rng.uniformInt(0, 15)));
        TestImage<uint8_t> mask(w, h, 1, 0, 3), expected(w, h, 1);
        TestImage<uint8_t> bg(w, h, 3, 0, 5), bgExpected(w, h, 3);
        for (int t = 0; t < 30; ++t) {
            SCOPED_TRACE(::testing::Message() << "run " << run << " " << w << "x" << h << " cap " << cap
                                              << " frame " << t);
            videoFrame(rng, src, t);
            const double rate = rates[rng.uniformInt(0, 4)];
            const FGMMParams* rec = nullptr;
            FGMMParams changed = params;
            if (t % 7 == 3) {
                changed.componentCount = int(rng.uniformInt(1, cap));
                changed.matchThreshold = float(rng.uniformReal(2.0, 20.0));
                changed.backgroundRatio = float(rng.uniformReal(0.3, 1.0));
                changed.shadowDetection = uint8_t(rng.uniformInt(0, 1));
                rec = &changed;
            }
            ASSERT_EQ(kbriFGMMForeground_8u_C3R(src.roi(), src.stepInt(), mask.roi(), mask.stepInt(), roi, b.start,
                                                rec, rate),
                      StatusOk);
            ref.frame(src.roi(), src.step(), expected.roi(), expected.step(), rec, rate);
            ASSERT_TRUE(mask.sameRoi(expected));
            ASSERT_TRUE(sameModel(b, ref));
            // The bits above rest on this processor's reciprocal estimate;
            // what holds on any processor is that the weights normalised
            // through it lie within the quotient's bound of w_k / total.
            const kbr::FGMMModelState& st = b.state();
            for (const RefModel::Normalised& q : ref.normalised) {
                const float got = st.weightVariance[(q.px * ref.K + q.k) * 2];
                ASSERT_TRUE(kbrtest::estimate::withinRelative(got, q.exact,
                                                              kbrtest::estimate::quotientByReciprocalStepBound()))
                    << "pixel " << q.px << ", component " << q.k;
            }
            normalisedWeights += int64_t(ref.normalised.size());
            for (uint8_t n : ref.counts) mostComponents = std::max<int>(mostComponents, n);
            ASSERT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bg.stepInt(), roi, b.start), StatusOk);
            ref.background(bgExpected.roi(), bgExpected.step());
            ASSERT_TRUE(bg.sameRoi(bgExpected));
            ASSERT_TRUE(mask.guardsIntact() && bg.guardsIntact() && b.canariesIntact());
        }
    }
    EXPECT_GE(mostComponents, 8);
    EXPECT_GT(normalisedWeights, 100);
}

TEST(FGMM, BufferSizes) {
    EXPECT_EQ(bufferSize({1, 1}, 1), 544);
    EXPECT_EQ(bufferSize({3, 2}, 4), 1088);
    EXPECT_EQ(bufferSize({640, 480}, 5), 31066016);
    EXPECT_EQ(bufferSize({1, 1}, 255), 3072 + 32 + 3072 + 2048 + 416);
}

// The whole calling cycle (size query, Init, frames with and without a
// record, backgrounds) in a block at every offset from a 64-byte boundary,
// filled with another pattern each time: the state sits at the block's first
// 32-byte boundary, nothing is written outside the reported size, and the
// masks, backgrounds and model bytes are the same at every offset. Noise
// frames fill pixels up to nine components, so the weights are normalised
// through the reciprocal path too; repeated frames match.
TEST(FGMM, EveryBlockOffsetGivesTheSameModelInsideTheReportedSize) {
    constexpr int kW = 7, kH = 3, kCap = 9, kFrames = 13;
    const ImageSize roi{kW, kH};
    int mostComponents = 0;
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        std::vector<uint8_t> out;
        int size = -1;
        EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R(roi, kCap, &size), StatusOk);
        Block b(kbrtest::CallerBlock(size, offset, offset % 2 ? 0xEE : 0x11));
        FGMMParams p = defaultParams(kCap);
        EXPECT_EQ(kbriFGMMInit_8u_C3R(roi, kCap, &p, b.start), StatusOk);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&b.state()) % 32, 0u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&b.state()) - b.start, (32 - offset % 32) % 32);
        TestImage<uint8_t> src(kW, kH, 3, 0, 5), mask(kW, kH, 1, 0, 3), bg(kW, kH, 3, 0, 7);
        Rng rng(3);
        for (int t = 0; t < kFrames; ++t) {
            if (t != 5 && t != 11) src.fillRandom(rng);  // frames 5 and 11 repeat the one before
            FGMMParams rec = p;
            rec.componentCount = 6;
            const double rate = t % 3 == 0 ? -1.0 : 0.3;
            EXPECT_EQ(kbriFGMMForeground_8u_C3R(src.roi(), src.stepInt(), mask.roi(), mask.stepInt(), roi, b.start,
                                                t == 11 ? &rec : nullptr, rate),
                      StatusOk);
            EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bg.stepInt(), roi, b.start), StatusOk);
            for (const auto& part : {kbrtest::bytesOf(mask), kbrtest::bytesOf(bg)})
                out.insert(out.end(), part.begin(), part.end());
            const kbr::FGMMModelState& st = b.state();
            for (int i = 0; i < kW * kH; ++i) mostComponents = std::max<int>(mostComponents, st.pixelComponentCounts[i]);
        }
        const kbr::FGMMModelState& st = b.state();
        for (const auto& part : {kbrtest::bytesOf(st.componentMeans, size_t(3 * kCap * kW * kH)),
                                 kbrtest::bytesOf(st.weightVariance, size_t(2 * kCap * kW * kH)),
                                 kbrtest::bytesOf(st.pixelComponentCounts, size_t(kW * kH)),
                                 kbrtest::bytesOf(&st.frameCount, 1), kbrtest::bytesOf(&st.componentCount, 1)})
            out.insert(out.end(), part.begin(), part.end());
        EXPECT_TRUE(b.canariesIntact() && mask.guardsIntact() && bg.guardsIntact()) << offset;
        return out;
    });
    EXPECT_GE(mostComponents, 8);
}

// A built model copied elsewhere (the original freed) holds the addresses
// of the old block: Foreground and Background refuse it with StatusBadSpec
// and write nothing, in their check order, whether the copy keeps the
// original's distance to a 32-byte boundary or not. So does a block Init
// never built. Init on the copy builds a model there that serves again.
TEST(FGMM, MovedOrForeignBlockIsRefused) {
    constexpr int kW = 5, kH = 3, kCap = 4;
    const ImageSize roi{kW, kH};
    const FGMMParams p = defaultParams(kCap);
    TestImage<uint8_t> src(kW, kH, 3), mask(kW, kH, 1), bg(kW, kH, 3);
    Rng rng(8);
    src.fillRandom(rng);
    auto fg = [&](uint8_t* block, ImageSize r, const FGMMParams* rec) {
        return kbriFGMMForeground_8u_C3R(src.roi(), src.stepInt(), mask.roi(), mask.stepInt(), r, block, rec, 0.3);
    };
    auto unchanged = [&](const Block& b, const std::vector<uint8_t>& before) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) EXPECT_EQ(mask.at(x, y), 0x77);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < 3 * kW; ++x) EXPECT_EQ(bg.row(y)[x], 0x77);
        EXPECT_TRUE(before == b.bytes());
        EXPECT_TRUE(b.canariesIntact() && mask.guardsIntact() && bg.guardsIntact());
    };
    for (int from : {0, 5, 31}) {
        for (int to : {from, from + 32, (from + 13) % 64, 63}) {
            SCOPED_TRACE(::testing::Message() << "from " << from << " to " << to);
            Block built(roi, kCap, from);
            ASSERT_EQ(kbriFGMMInit_8u_C3R(roi, kCap, &p, built.start), StatusOk);
            ASSERT_EQ(fg(built.start, roi, nullptr), StatusOk);
            Block moved(kbrtest::moveBlock(built.mem, to));
            const std::vector<uint8_t> before = moved.bytes();
            mask.fill([](int, int, int) { return 0x77; });
            bg.fill([](int, int, int) { return 0x77; });
            FGMMParams bad = p;
            bad.componentCount = 0;
            EXPECT_EQ(fg(moved.start, {kW, 0}, nullptr), StatusBadSize);
            EXPECT_EQ(fg(moved.start, roi, nullptr), StatusBadSpec);
            EXPECT_EQ(fg(moved.start, roi, &p), StatusBadSpec);
            EXPECT_EQ(fg(moved.start, {kW + 1, kH}, nullptr), StatusBadSpec);  // before the ROI check
            EXPECT_EQ(fg(moved.start, roi, &bad), StatusBadSpec);              // before the record's check
            EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bg.stepInt(), {0, kH}, moved.start), StatusBadSize);
            EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bg.stepInt(), roi, moved.start), StatusBadSpec);
            EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bg.stepInt(), {kW, kH + 1}, moved.start), StatusBadSpec);
            unchanged(moved, before);

            ASSERT_EQ(kbriFGMMInit_8u_C3R(roi, kCap, &p, moved.start), StatusOk);
            EXPECT_EQ(fg(moved.start, roi, nullptr), StatusOk);
            EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bg.stepInt(), roi, moved.start), StatusOk);
            EXPECT_TRUE(bg.sameRoi(src));  // the first frame is the background
        }
    }
    // Blocks Init never built: zeros, and a pattern.
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xCD)}) {
        Block foreign(kbrtest::CallerBlock(bufferSize(roi, kCap), 9, fill));
        const std::vector<uint8_t> before = foreign.bytes();
        mask.fill([](int, int, int) { return 0x77; });
        bg.fill([](int, int, int) { return 0x77; });
        EXPECT_EQ(fg(foreign.start, roi, nullptr), StatusBadSpec);
        EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bg.stepInt(), roi, foreign.start), StatusBadSpec);
        unchanged(foreign, before);
    }
}

struct FirstFrame : ::testing::Test {
    static constexpr int kW = 7, kH = 4;
    ImageSize roi{kW, kH};
    FGMMParams p = defaultParams(4);
    Block b{roi, 4, 5};
    TestImage<uint8_t> src{kW, kH, 3, 0, 9}, mask{kW, kH, 1, 0, 3}, bg{kW, kH, 3, 0, 2};

    void SetUp() override {
        Rng rng(11);
        src.fillRandom(rng);
        for (int c = 0; c < 3; ++c) src.at(2, 1, c) = 0;  // a black pixel
    }
    StatusCode feed(double rate, const FGMMParams* rec = nullptr) {
        return kbriFGMMForeground_8u_C3R(src.roi(), src.stepInt(), mask.roi(), mask.stepInt(), roi, b.start, rec,
                                         rate);
    }
};

TEST_F(FirstFrame, CreatesOneComponentPerPixelAtRateOneHalf) {
    for (int shadows = 0; shadows < 2; ++shadows) {
        p.shadowDetection = uint8_t(shadows);
        ASSERT_EQ(kbriFGMMInit_8u_C3R(roi, 4, &p, b.start), StatusOk);
        ASSERT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bg.stepInt(), roi, b.start), StatusOk);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < 3 * kW; ++x) ASSERT_EQ(bg.row(y)[x], 0);
        ASSERT_EQ(feed(0.9), StatusOk);
        const kbr::FGMMModelState& st = b.state();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int px = y * kW + x;
                EXPECT_EQ(st.pixelComponentCounts[px], 1);
                EXPECT_EQ(st.weightVariance[px * 4 * 2], 1.0f);
                EXPECT_EQ(st.weightVariance[px * 4 * 2 + 1], p.initialVariance);
                for (int c = 0; c < 3; ++c) EXPECT_EQ(st.componentMeans[px * 4 * 3 + c], float(src.at(x, y, c)));
                const bool black = x == 2 && y == 1;
                EXPECT_EQ(mask.at(x, y), shadows && !black ? p.shadowValue : 255) << x << "," << y;
            }
        // The background is the frame itself.
        ASSERT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bg.stepInt(), roi, b.start), StatusOk);
        EXPECT_TRUE(bg.sameRoi(src));
        // The same frame again matches everywhere: background, weight 1.
        ASSERT_EQ(feed(0.5), StatusOk);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                EXPECT_EQ(mask.at(x, y), 0);
                EXPECT_EQ(st.weightVariance[(y * kW + x) * 4 * 2], 1.0f);
            }
        EXPECT_TRUE(mask.guardsIntact() && bg.guardsIntact() && b.canariesIntact());
    }
}

TEST(FGMM, WorkedExample) {
    const ImageSize roi{1, 1};
    FGMMParams p = defaultParams(1);
    p.shadowDetection = 0;
    Block b(roi, 1);
    ASSERT_EQ(kbriFGMMInit_8u_C3R(roi, 1, &p, b.start), StatusOk);
    uint8_t px[3] = {100, 100, 100}, mask = 9;
    ASSERT_EQ(kbriFGMMForeground_8u_C3R(px, 3, &mask, 1, roi, b.start, nullptr, 0.1), StatusOk);
    px[0] = px[1] = px[2] = 103;
    ASSERT_EQ(kbriFGMMForeground_8u_C3R(px, 3, &mask, 1, roi, b.start, nullptr, 0.1), StatusOk);
    EXPECT_EQ(mask, 0);
    const kbr::FGMMModelState& st = b.state();
    // The update in single precision in its written order, step by step;
    // the printed numbers are those results to the last bit (no estimate is
    // involved with one component), so everything is compared exactly.
    const float alpha = 0.1f;
    const float decrement = float(0.1 * double(0.05f));
    const float w = (1.0f * (1.0f - alpha) - decrement) + alpha;
    const float rho = alpha / w;
    const float D = (9.0f + 9.0f) + 9.0f;
    EXPECT_EQ(D, 27.0f);
    EXPECT_EQ(w, 0.995f);
    EXPECT_NEAR(rho, 0.1005025, 0.5e-7);  // printed to seven digits only
    const float mean = 100.0f - rho * (100.0f - 103.0f);
    const float variance = 15.0f + rho * (D - 15.0f);
    EXPECT_EQ(mean, 100.301506f);
    EXPECT_EQ(variance, 16.206030f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(st.componentMeans[c], mean);
    EXPECT_EQ(st.weightVariance[1], variance);
    EXPECT_EQ(st.weightVariance[0], 1.0f);
}

// Builds pixel 0 of a 1x1 model by hand.
struct HandModel {
    ImageSize roi{1, 1};
    FGMMParams p;
    Block b;
    explicit HandModel(int capacity) : p(defaultParams(capacity)), b(roi, capacity) {
        p.shadowDetection = 0;
        EXPECT_EQ(kbriFGMMInit_8u_C3R(roi, capacity, &p, b.start), StatusOk);
    }
    void set(int k, float weight, float variance, float m0, float m1, float m2) {
        kbr::FGMMModelState& st = b.state();
        st.weightVariance[2 * k] = weight;
        st.weightVariance[2 * k + 1] = variance;
        st.componentMeans[3 * k] = m0;
        st.componentMeans[3 * k + 1] = m1;
        st.componentMeans[3 * k + 2] = m2;
    }
    float weight(int k) { return b.state().weightVariance[2 * k]; }
    float mean0(int k) { return b.state().componentMeans[3 * k]; }
    uint8_t& count() { return b.state().pixelComponentCounts[0]; }
    uint8_t feed(uint8_t v, double rate) {
        uint8_t px[3] = {v, v, v}, mask = 9;
        EXPECT_EQ(kbriFGMMForeground_8u_C3R(px, 3, &mask, 1, roi, b.start, nullptr, rate), StatusOk);
        return mask;
    }
};

TEST(FGMM, FullPixelReplacesItsLastComponent) {
    HandModel m(2);
    m.b.state().frameCount = 5;
    m.set(0, 0.7f, 10.0f, 10, 10, 10);
    m.set(1, 0.3f, 10.0f, 90, 90, 90);
    m.count() = 2;
    EXPECT_EQ(m.feed(200, 0.25), 255);
    EXPECT_EQ(m.count(), 2);
    EXPECT_EQ(m.mean0(0), 10.0f);
    EXPECT_EQ(m.mean0(1), 200.0f);  // alpha 0.25 stays below the first weight
    EXPECT_EQ(m.weight(1), 0.25f);
}

TEST(FGMM, PrunedFirstComponentEndsTheVisit) {
    for (int capacity : {3, 4}) {
        HandModel m(capacity);
        m.p.complexityReduction = 0.1f;
        m.b.state().complexityReduction = 0.1f;
        m.b.state().frameCount = 5;
        m.set(0, 0.001f, 10.0f, 10, 10, 10);
        m.set(1, 0.5f, 10.0f, 90, 90, 90);
        m.set(2, 0.499f, 10.0f, 200, 200, 200);  // would match, but is not visited
        m.count() = 3;
        m.feed(200, 0.1);
        EXPECT_EQ(m.count(), capacity);
        if (capacity == 4) {
            // Neither decayed nor normalised: only multiplied by 1 - alpha
            // for the new component.
            EXPECT_EQ(m.weight(2), 0.499f * 0.9f);
            EXPECT_EQ(m.b.state().weightVariance[5], 10.0f);
            EXPECT_EQ(m.mean0(3), 200.0f);
        } else {
            // Nothing matched and the pixel is full: the new one replaces it.
            EXPECT_EQ(m.b.state().weightVariance[5], m.p.initialVariance);
        }
    }
}

TEST(FGMM, BackgroundRoundsTiesToEvenInEveryMode) {
    const float values[] = {2.5f, 3.5f, 254.5f, 254.6f, 300.0f, -4.0f, 0.49f};
    const uint8_t expected[] = {2, 4, 254, 255, 255, 0, 0};
    for (size_t i = 0; i < std::size(values); ++i) {
        HandModel m(1);
        m.set(0, 1.0f, 10.0f, values[i], values[i], values[i]);
        m.count() = 1;
        kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
            uint8_t out[3] = {9, 9, 9};
            ASSERT_EQ(kbriFGMMBackground_8u_C3R(out, 3, {1, 1}, m.b.start), StatusOk);
            EXPECT_EQ(out[0], expected[i]) << values[i] << " " << mode.name;
        });
    }
    // A pixel whose weights add up to 0 is black, not an undefined cast.
    HandModel z(1);
    z.set(0, 0.0f, 10.0f, 50, 50, 50);
    z.count() = 1;
    uint8_t out[3] = {9, 9, 9};
    ASSERT_EQ(kbriFGMMBackground_8u_C3R(out, 3, {1, 1}, z.b.start), StatusOk);
    EXPECT_EQ(out[0], 0);
}

TEST(FGMM, AutomaticRate) {
    // historyLength 0: the divisor counts as 1, so the rate is 1, not infinite.
    HandModel m(3);
    FGMMParams p = m.p;
    p.historyLength = 0;
    uint8_t px[3] = {40, 40, 40}, mask = 0;
    for (int t = 0; t < 3; ++t) {
        px[0] = uint8_t(40 + 60 * t);
        ASSERT_EQ(kbriFGMMForeground_8u_C3R(px, 3, &mask, 1, m.roi, m.b.start, &p, -1.0), StatusOk);
    }
    // The third frame prunes the only visited component: its weights add up
    // to 0 and are not divided by that sum.
    for (int k = 0; k < m.count(); ++k) EXPECT_FALSE(std::isnan(m.weight(k)));
    EXPECT_EQ(m.weight(0), 1.0f);  // rate 1: the new component takes all the weight
    // The counter wraps: frame 0 again takes the automatic rate.
    m.b.state().frameCount = -1;
    ASSERT_EQ(kbriFGMMForeground_8u_C3R(px, 3, &mask, 1, m.roi, m.b.start, nullptr, 0.0), StatusOk);
    EXPECT_EQ(m.b.state().frameCount, 0);
}

TEST(FGMM, LoweredComponentCountKeepsEveryPixelInsideItsSlots) {
    const ImageSize roi{4, 2};
    FGMMParams p = defaultParams(6);
    Block b(roi, 6);
    ASSERT_EQ(kbriFGMMInit_8u_C3R(roi, 6, &p, b.start), StatusOk);
    TestImage<uint8_t> src(4, 2, 3), mask(4, 2, 1);
    Rng rng(5);
    for (int t = 0; t < 8; ++t) {
        src.fillRandom(rng);
        ASSERT_EQ(kbriFGMMForeground_8u_C3R(src.roi(), src.stepInt(), mask.roi(), mask.stepInt(), roi, b.start,
                                            nullptr, 0.2),
                  StatusOk);
    }
    p.componentCount = 2;
    src.fillRandom(rng);
    ASSERT_EQ(kbriFGMMForeground_8u_C3R(src.roi(), src.stepInt(), mask.roi(), mask.stepInt(), roi, b.start, &p, 0.2),
              StatusOk);
    for (int i = 0; i < 8; ++i) EXPECT_LE(b.state().pixelComponentCounts[i], 2);
    EXPECT_TRUE(b.canariesIntact());
}

// ---------------------------------------------------------------------------
// Argument checks
// ---------------------------------------------------------------------------

TEST(FGMM, SizeAndInitChecks) {
    FGMMParams p = defaultParams();
    int size = 77;
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R({1, 1}, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R({0, 1}, 0, &size), StatusBadSize);
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R({1, -1}, 1, &size), StatusBadSize);
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R({1, 1}, 0, &size), StatusBadArgument);
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R({1, 1}, 256, &size), StatusBadArgument);
    // 20 · 5 · 2^26 bytes would wrap an int.
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R({8192, 8192}, 5, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R({65536, 65536}, 1, &size), StatusSizeTooLarge);
    // A fuzz finding: W·H near 2^62 overflowed the 64-bit products.
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R({INT32_MAX, INT32_MAX}, 255, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriFGMMGetBufferSize_8u_C3R({INT32_MAX, 1 << 29}, 1, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, 77);

    uint8_t block[64];
    std::memset(block, 0x33, sizeof block);
    EXPECT_EQ(kbriFGMMInit_8u_C3R({1, 1}, 1, nullptr, block), StatusNullPointer);
    EXPECT_EQ(kbriFGMMInit_8u_C3R({1, 1}, 1, &p, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriFGMMInit_8u_C3R({0, 0}, 0, &p, block), StatusBadSize);
    EXPECT_EQ(kbriFGMMInit_8u_C3R({1, 1}, -3, &p, block), StatusBadArgument);
    EXPECT_EQ(kbriFGMMInit_8u_C3R({1, 1}, 256, &p, block), StatusBadArgument);
    EXPECT_EQ(kbriFGMMInit_8u_C3R({8192, 8192}, 5, &p, block), StatusSizeTooLarge);
    for (uint8_t v : block) EXPECT_EQ(v, 0x33);

    // The record's componentCount does not matter to Init.
    for (int count : {0, -1, 9}) {
        Block b({2, 2}, 4);
        p.componentCount = count;
        ASSERT_EQ(kbriFGMMInit_8u_C3R({2, 2}, 4, &p, b.start), StatusOk);
        EXPECT_EQ(b.state().componentCount, 4);
        EXPECT_EQ(b.state().componentCapacity, 4);
    }
}

TEST_F(FirstFrame, ForegroundAndBackgroundChecksLeaveEverythingUntouched) {
    ASSERT_EQ(kbriFGMMInit_8u_C3R(roi, 4, &p, b.start), StatusOk);
    ASSERT_EQ(feed(0.5), StatusOk);
    const std::vector<uint8_t> before = b.bytes();
    std::fill(mask.roi(), mask.roi() + kW, uint8_t(0x77));
    const int s = src.stepInt(), ms = mask.stepInt();
    auto fg = [&](const uint8_t* sp, int ss, uint8_t* mp, int mss, ImageSize r, uint8_t* blk, const FGMMParams* rec) {
        return kbriFGMMForeground_8u_C3R(sp, ss, mp, mss, r, blk, rec, 0.5);
    };
    FGMMParams bad = p;
    EXPECT_EQ(fg(nullptr, 0, mask.roi(), ms, {0, 0}, b.start, nullptr), StatusNullPointer);
    EXPECT_EQ(fg(src.roi(), s, nullptr, ms, roi, b.start, nullptr), StatusNullPointer);
    EXPECT_EQ(fg(src.roi(), s, mask.roi(), ms, roi, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(fg(src.roi(), 0, mask.roi(), ms, {0, 0}, b.start, nullptr), StatusBadStep);
    EXPECT_EQ(fg(src.roi(), s, mask.roi(), -1, roi, b.start, nullptr), StatusBadStep);
    EXPECT_EQ(fg(src.roi(), 3 * kW - 1, mask.roi(), ms, roi, b.start, nullptr), StatusBadStep);
    EXPECT_EQ(fg(src.roi(), s, mask.roi(), kW - 1, roi, b.start, nullptr), StatusBadStep);
    EXPECT_EQ(fg(src.roi(), s, mask.roi(), ms, {0, kH}, b.start, nullptr), StatusBadSize);
    EXPECT_EQ(fg(src.roi(), s, mask.roi(), ms, {kW, 0}, b.start, nullptr), StatusBadSize);
    EXPECT_EQ(fg(src.roi(), s, mask.roi(), ms, {kW - 1, kH}, b.start, nullptr), StatusBadSize);
    EXPECT_EQ(fg(src.roi(), s, mask.roi(), ms, {kW, kH + 1}, b.start, nullptr), StatusBadSize);
    for (int count : {0, -1, 5}) {
        bad.componentCount = count;
        EXPECT_EQ(fg(src.roi(), s, mask.roi(), ms, roi, b.start, &bad), StatusBadArgument) << count;
    }
    EXPECT_TRUE(before == b.bytes() && b.canariesIntact());
    for (int x = 0; x < kW; ++x) EXPECT_EQ(mask.at(x, 0), 0x77);

    std::fill(bg.roi(), bg.roi() + 3 * kW, uint8_t(0x77));
    const int bs = bg.stepInt();
    EXPECT_EQ(kbriFGMMBackground_8u_C3R(nullptr, bs, roi, b.start), StatusNullPointer);
    EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bs, roi, nullptr), StatusNullPointer);
    // The step comes before the size.
    EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), 0, {0, 0}, b.start), StatusBadStep);
    EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), 3 * kW - 1, roi, b.start), StatusBadStep);
    EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bs, {kW, 0}, b.start), StatusBadSize);
    EXPECT_EQ(kbriFGMMBackground_8u_C3R(bg.roi(), bs, {kW, kH - 1}, b.start), StatusBadSize);
    for (int x = 0; x < 3 * kW; ++x) EXPECT_EQ(bg.row(0)[x], 0x77);
    EXPECT_TRUE(before == b.bytes() && b.canariesIntact());
}

}  // namespace
