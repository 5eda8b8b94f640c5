// The tracker on an analytic texture: known sub-pixel shifts recovered at
// every type, with one level and with four, with blocks whose region lies
// below, at and above level 0; identical pyramids; points lost at the
// coarsest level through a singular system, and points driven off the image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "flow_reference.h"
#include "flow_support.h"
#include "support/bits.h"

namespace {

using flowtest::Block;
using flowtest::Form;
using flowtest::Pyramid;
using flowtest::texture;

constexpr ImageSize kSize{160, 120};
constexpr int kWin = 21;

struct Points {
    std::vector<PointF> prev, next;
    std::vector<int8_t> status;
    std::vector<float> error;
    explicit Points(std::vector<PointF> p) : prev(p), next(p), status(p.size(), -99), error(p.size(), -1.0f) {}
    int count() const { return int(prev.size()); }
};

// Interior points on a grid, away from the edges by more than the shift and
// the window.
std::vector<PointF> gridPoints() {
    std::vector<PointF> p;
    for (float y = 30.25f; y < 95.0f; y += 17.5f)
        for (float x = 30.5f; x < 135.0f; x += 19.25f) p.push_back(PointF{x, y});
    return p;
}

template <class T>
StatusCode track(const Pyramid<T>& a, const Pyramid<T>& b, Points& pts, int maxLev, const Block<T>& block,
                 int maxIter = 30, float threshold = 0.01f) {
    return Form<T>::track(a.get(), b.get(), pts.prev.data(), pts.next.data(), pts.status.data(), pts.error.data(),
                          pts.count(), kWin, maxLev, maxIter, threshold, block.state());
}

template <class T>
class TrackTest : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(TrackTest, Types);

// The second image is the first moved by (sx, sy): second(x, y) =
// first(x - sx, y - sy). Every tracked point lands within 0.05 pixel of
// its true position.
TYPED_TEST(TrackTest, RecoversSubpixelShifts) {
    using T = TypeParam;
    struct Case {
        float sx, sy;
        int maxLev;
    };
    const Case cases[] = {{1.3f, -0.6f, 0}, {-2.25f, 1.75f, 0}, {6.4f, -4.3f, 3}, {-9.7f, 7.2f, 3}, {0.35f, 0.8f, 3}};
    // Regions below level 0 (levels 0 and 1 windowed), equal to it (level 0
    // windowed) and above it (every level whole).
    const ImageSize regions[] = {{kSize.width / 2, kSize.height / 2}, kSize, {kSize.width + 7, kSize.height + 3}};
    for (const Case& c : cases) {
        Pyramid<T> first(kSize, 3, texture);
        Pyramid<T> second(kSize, 3, [&](double x, double y) { return texture(x - c.sx, y - c.sy); });
        for (const ImageSize& roi : regions) {
            Block<T> block(kWin, roi);
            Points pts(gridPoints());
            ASSERT_EQ(track(first, second, pts, c.maxLev, block), StatusOk);
            EXPECT_TRUE(block.guardsIntact());
            for (int i = 0; i < pts.count(); ++i) {
                SCOPED_TRACE(::testing::Message() << "shift " << c.sx << ", " << c.sy << " maxLev " << c.maxLev
                                                  << " region " << roi.width << "x" << roi.height << " point " << i);
                ASSERT_EQ(pts.status[std::size_t(i)], 0);
                EXPECT_NEAR(pts.next[std::size_t(i)].x, pts.prev[std::size_t(i)].x + c.sx, 0.05);
                EXPECT_NEAR(pts.next[std::size_t(i)].y, pts.prev[std::size_t(i)].y + c.sy, 0.05);
                EXPECT_GE(pts.error[std::size_t(i)], 0.0f);
                EXPECT_LT(pts.error[std::size_t(i)], 1.5f * float(Form<T>::kGrey));
            }
        }
    }
}

// Identical pyramids, estimates equal to the points: every point converges
// at once at every level, with no error.
TYPED_TEST(TrackTest, IdenticalPyramidsStayPut) {
    using T = TypeParam;
    Pyramid<T> first(kSize, 3, texture);
    for (const ImageSize roi : {kSize, ImageSize{kSize.width + 1, kSize.height + 1}}) {
        Block<T> block(kWin, roi);
        Points pts(gridPoints());
        ASSERT_EQ(track(first, first, pts, 3, block), StatusOk);
        for (int i = 0; i < pts.count(); ++i) {
            EXPECT_EQ(pts.status[std::size_t(i)], 0);
            // Rescaling by powers of two is exact.
            EXPECT_EQ(pts.next[std::size_t(i)].x, pts.prev[std::size_t(i)].x);
            EXPECT_EQ(pts.next[std::size_t(i)].y, pts.prev[std::size_t(i)].y);
            EXPECT_EQ(pts.error[std::size_t(i)], 0.0f);
        }
    }
}

// Uniform windows and vertical edges have singular systems: the points are
// lost at the coarsest level and keep the caller's estimate.
TYPED_TEST(TrackTest, SingularWindowsAreLostAtTheCoarsestLevel) {
    using T = TypeParam;
    auto edge = [](double x, double) { return x < 80.0 ? 60.0 : 190.0; };
    auto flat = [](double, double) { return 100.0; };
    for (const bool vertical : {false, true}) {
        Pyramid<T> first(kSize, 2, [&](double x, double y) { return vertical ? edge(x, y) : flat(x, y); });
        for (const ImageSize roi : {kSize, ImageSize{kSize.width + 1, kSize.height + 1}}) {
            Block<T> block(kWin, roi);
            Points pts(std::vector<PointF>{{80.0f, 60.0f}, {79.5f, 40.25f}});
            pts.next = {{81.5f, 58.0f}, {77.25f, 41.0f}};
            const std::vector<PointF> given = pts.next;
            ASSERT_EQ(track(first, first, pts, 2, block), StatusOk);
            for (int i = 0; i < pts.count(); ++i) {
                EXPECT_EQ(pts.status[std::size_t(i)], 3);
                EXPECT_EQ(pts.error[std::size_t(i)], 0.0f);
                EXPECT_EQ(pts.next[std::size_t(i)].x, given[std::size_t(i)].x);
                EXPECT_EQ(pts.next[std::size_t(i)].y, given[std::size_t(i)].y);
            }
        }
    }
}

// An estimate far outside the image: the second window leaves it at the
// coarsest level, status L + 1, error 0, the estimate in level-0 pixels.
TYPED_TEST(TrackTest, PointsDrivenOffAreLost) {
    using T = TypeParam;
    Pyramid<T> first(kSize, 3, texture);
    for (const int maxLev : {0, 3}) {
        for (const ImageSize roi : {kSize, ImageSize{kSize.width + 1, kSize.height + 1}}) {
            Block<T> block(kWin, roi);
            Points pts(std::vector<PointF>{{50.0f, 50.0f}, {60.0f, 70.0f}});
            pts.next = {{5000.0f, 50.0f}, {60.0f, -4000.0f}};
            ASSERT_EQ(track(first, first, pts, maxLev, block), StatusOk);
            for (int i = 0; i < pts.count(); ++i) {
                EXPECT_EQ(pts.status[std::size_t(i)], maxLev + 1);
                EXPECT_EQ(pts.error[std::size_t(i)], 0.0f);
            }
            EXPECT_EQ(pts.next[0].x, 5000.0f);
            EXPECT_EQ(pts.next[1].y, -4000.0f);
        }
    }
}

// The level loops against the reference loops over the tested one-level
// step: statuses, positions and errors bit for bit, for points inside, on the
// edges, driven off and on flat ground, every split of the levels.
TYPED_TEST(TrackTest, LevelLoopsMatchReference) {
    using T = TypeParam;
    const float sx = 3.7f, sy = -2.6f;
    auto image = [](double x, double y) { return x > 120.0 ? 90.0 : texture(x, y); };
    Pyramid<T> first(kSize, 3, image);
    Pyramid<T> second(kSize, 3, [&](double x, double y) { return image(x - sx, y - sy); });
    std::vector<PointF> pts;
    for (float y = -3.5f; y < 125.0f; y += 11.75f)
        for (float x = -4.25f; x < 166.0f; x += 13.5f) pts.push_back(PointF{x, y});
    int mismatches = 0;
    for (const int maxLev : {0, 1, 3})
        for (const ImageSize roi : {ImageSize{1, 1}, ImageSize{41, 31}, kSize, ImageSize{kSize.width + 1, kSize.height + 9}})
            for (const float thr : {0.0f, 0.01f}) {
                Points got(pts), want(pts);
                for (std::size_t i = 0; i < pts.size(); ++i)
                    got.next[i] = want.next[i] = i % 7 == 3 ? PointF{pts[i].x * 40.0f, pts[i].y} : PointF{pts[i].x + sx, pts[i].y + sy};
                want.status = got.status;
                Block<T> block(kWin, roi);
                ASSERT_EQ(track(first, second, got, maxLev, block, 12, thr), StatusOk);
                std::vector<uint8_t> area(std::size_t(block.size()) + 16);
                auto* at = reinterpret_cast<uint8_t*>((reinterpret_cast<std::uintptr_t>(area.data()) + 15) & ~std::uintptr_t(15));
                const kbr::OpticalFlowWork work = kbr::layoutOpticalFlowWork(at, kWin, Form<T>::kType, {0, 0}, 0);
                flowref::referenceTrack<T>(*first.get(), *second.get(), want.prev.data(), want.next.data(), want.status.data(),
                                           want.error.data(), want.count(), kWin, maxLev, 12, thr, roi,
                                           [&](const kbr::LevelStepInput& in, PointF p, PointF q) { return Form<T>::step(in, work, p, q); });
                for (int i = 0; i < got.count(); ++i) {
                    const std::size_t k = std::size_t(i);
                    if ((got.status[k] != want.status[k] || !kbrtest::sameBits(got.next[k].x, want.next[k].x) ||
                         !kbrtest::sameBits(got.next[k].y, want.next[k].y) || !kbrtest::sameBits(got.error[k], want.error[k])) &&
                        ++mismatches < 6)
                        ADD_FAILURE() << "maxLev " << maxLev << " region " << roi.width << " thr " << thr << " point " << i
                                      << ": status " << int(got.status[k]) << " / " << int(want.status[k]) << ", ("
                                      << got.next[k].x << ", " << got.next[k].y << ") / (" << want.next[k].x << ", "
                                      << want.next[k].y << "), error " << got.error[k] << " / " << want.error[k];
                }
            }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
