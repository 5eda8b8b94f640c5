// The up-sampling layer against its reference, bit for bit: every form,
// rates 1.5 to 10, smoothing and sharpening kernels of 3 to 9 taps, small
// sources with every destination size of their up range and a few large
// ones, ROI offsets, padded steps with guards, exact-size state blocks at odd
// addresses, every rounding mode; the binomial paths; the worked numbers;
// the check order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "layer_up_reference.h"
#include "layer_up_support.h"
#include "pyramid/layer_up.h"
#include "pyramid/pyramid.h"
#include "support/rounding.h"
#include "support/simd_tier.h"

namespace {

using namespace uptest;

constexpr uint8_t kSentinel = 0x6D;

// Kernels of the grid: smoothing and sharpening, integer and float.
const std::vector<std::vector<int16_t>> kIntKernels = {
    {1, 2, 1}, {1, 4, 6, 4, 1}, {1, 3, 7, 9, 7, 3, 1}, {1, 2, 4, 8, 9, 8, 4, 2, 1},
    {-1, 6, -1}, {-1, 2, 6, 2, -1}, {1, -3, 5, 12, 5, -3, 1}, {3, 1, 1}, {0, 0, 0}};

template <class Tap>
std::vector<Tap> kernelOf(const std::vector<int16_t>& k) {
    std::vector<Tap> out;
    for (int16_t v : k) out.push_back(Tap(v));
    return out;
}

struct Case {
    int srcW, srcH, dstW, dstH;
    float rate;
    int kernel;  // index into kIntKernels
};

// The reference result: the binomial doubling where the one-channel 8u and
// 32f layers take it, the interpolating method otherwise.
template <class F>
upref::Image<typename F::Pixel> referenceOf(const upref::Image<typename F::Pixel>& in, const Case& c,
                                            const std::vector<float>& k, const std::vector<int32_t>& ik) {
    using T = typename F::Pixel;
    const bool binomial = F::channels == 1 && c.rate == 2.0f &&
                          kIntKernels[size_t(c.kernel)] == std::vector<int16_t>{1, 4, 6, 4, 1};
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (binomial) return upref::binomial8u(in, c.dstW, c.dstH);
    } else if constexpr (std::is_same_v<T, float>) {
        if (binomial) return upref::binomial32f(in, c.dstW, c.dstH);
    }
    return upref::general(in, c.dstW, c.dstH, c.rate, k, ik);
}

// Runs the layer and the reference for one case; the source and the
// destination at ROI offsets inside padded images.
template <class F>
::testing::AssertionResult runCase(const F& f, const Case& c, kbrtest::Rng& rng, int variant) {
    using T = typename F::Pixel;
    using Tap = typename F::Tap;
    const std::vector<Tap> kernel = kernelOf<Tap>(kIntKernels[size_t(c.kernel)]);
    // The state for the destination ROI, or for a larger one.
    const ImageSize roi{c.dstW + (variant & 1) * 3, c.dstH + (variant & 2)};
    State state(f, roi, c.rate, kernel, variant % 13);
    if (state.initStatus < 0) return ::testing::AssertionFailure() << "Init " << state.initStatus;

    const int e = int(sizeof(T));
    kbrtest::TestImage<T> src(kbrtest::Layout{c.srcW, c.srcH, F::channels, 2, 4 * e * (variant % 3), e * (variant % 5)});
    fillSource(src, rng);
    auto dst = destination<T>(c.dstW, c.dstH, F::channels, e * (variant % 7), kSentinel);
    const StatusCode s = f.layer(src.roi(), src.stepInt(), ImageSize{c.srcW, c.srcH}, dst.roi(), dst.stepInt(),
                                 ImageSize{c.dstW, c.dstH}, state.state);
    if (s != StatusOk) return ::testing::AssertionFailure() << "status " << s;
    if (!state.block.guardsIntact()) return ::testing::AssertionFailure() << "state guards written";

    std::vector<float> k;
    std::vector<int32_t> ik;
    referenceTaps<F>(kernel, k, ik);
    const upref::Image<T> want = referenceOf<F>(imageOf(src), c, k, ik);
    return matches(dst, want, kSentinel) << " " << f.name << " src " << c.srcW << "x" << c.srcH << " dst " << c.dstW
                                         << "x" << c.dstH << " rate " << c.rate << " kernel " << c.kernel;
}

// Every destination size of the up range of w x h.
std::vector<std::pair<int, int>> upSizes(int w, int h, float rate) {
    const kbr::PyramidUpRange rw = kbr::pyramidUpRange(w, rate), rh = kbr::pyramidUpRange(h, rate);
    std::vector<std::pair<int, int>> out;
    for (int64_t y = rh.lower; y <= rh.upper; ++y)
        for (int64_t x = rw.lower; x <= rw.upper; ++x) out.emplace_back(int(x), int(y));
    return out;
}

const float kRates[] = {1.5f, 2.0f, 2.5f, 3.7f, 10.0f};

// Sources of 1 to 9 pixels per side: for each form, rate and kernel a sample
// of the sources, each with a sample of its destination sizes (all of them
// for a few).
TEST(PyramidLayerUp, SmallSourcesEveryDestinationSize) {
    forEachForm([&](const auto& f) {
        kbrtest::Rng rng(6600 + f.pixelType * 10 + f.channels);
        int variant = 0;
        for (float rate : kRates)
            for (size_t kernel = 0; kernel < kIntKernels.size(); ++kernel)
                for (int n = 0; n < 3; ++n) {
                    const int w = int(rng.uniformInt(1, 9)), h = int(rng.uniformInt(1, 9));
                    const auto sizes = upSizes(w, h, rate);
                    const bool all = n == 0 && kernel < 2;
                    for (size_t i = 0; i < sizes.size(); ++i) {
                        if (!all && rng.uniformInt(0, int64_t(sizes.size()) - 1) > 1) continue;
                        const Case c{w, h, sizes[i].first, sizes[i].second, rate, int(kernel)};
                        ASSERT_TRUE(runCase(f, c, rng, variant++));
                    }
                }
    });
}

// Every source size of 1 to 9 per side once, at rate 2 with the binomial
// kernel (the paths of the one-channel 8u and 32f layers) and at 2.5.
TEST(PyramidLayerUp, EverySmallSourceSize) {
    forEachForm([&](const auto& f) {
        kbrtest::Rng rng(6610 + f.pixelType);
        int variant = 0;
        for (int h = 1; h <= 9; ++h)
            for (int w = 1; w <= 9; ++w)
                for (float rate : {2.0f, 2.5f}) {
                    const auto sizes = upSizes(w, h, rate);
                    const auto at = sizes[size_t(rng.uniformInt(0, int64_t(sizes.size()) - 1))];
                    ASSERT_TRUE(runCase(f, Case{w, h, at.first, at.second, rate, 1}, rng, variant++));
                }
    });
}

TEST(PyramidLayerUp, LargerSources) {
    forEachForm([&](const auto& f) {
        kbrtest::Rng rng(6620 + f.pixelType);
        const Case cases[] = {{61, 37, 122, 74, 2.0f, 1}, {61, 37, 121, 73, 2.0f, 1}, {50, 23, 75, 34, 1.5f, 3},
                              {33, 40, 99, 120, 3.0f, 2}, {17, 9, 170, 90, 10.0f, 0}, {40, 31, 80, 62, 2.0f, 4},
                              {70, 3, 259, 11, 3.7f, 6}};
        int variant = 0;
        for (const Case& c : cases) ASSERT_TRUE(runCase(f, c, rng, variant++));
    });
}

TEST(PyramidLayerUp, EveryRoundingMode) {
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        forEachForm([&](const auto& f) {
            kbrtest::Rng rng(6630);
            const Case cases[] = {{13, 7, 19, 10, 1.5f, 2}, {9, 8, 33, 29, 3.7f, 5}, {12, 5, 24, 10, 2.0f, 1}};
            int variant = 0;
            for (const Case& c : cases) ASSERT_TRUE(runCase(f, c, rng, variant++)) << mode.name;
        });
    });
}

// ---------------------------------------------------------------------------
// Worked numbers
// ---------------------------------------------------------------------------

template <class F>
std::vector<typename F::Pixel> upRow(const F& f, const std::vector<typename F::Pixel>& row, int srcH, int dstW,
                                     int dstH, float rate, const std::vector<typename F::Tap>& kernel) {
    using T = typename F::Pixel;
    State state(f, ImageSize{dstW, dstH}, rate, kernel);
    const int w = int(row.size()) / F::channels;
    std::vector<T> src;
    for (int y = 0; y < srcH; ++y) src.insert(src.end(), row.begin(), row.end());
    std::vector<T> dst(size_t(dstW) * dstH * F::channels, T(99));
    const int es = int(sizeof(T)) * F::channels;
    EXPECT_EQ(f.layer(src.data(), w * es, ImageSize{w, srcH}, dst.data(), dstW * es, ImageSize{dstW, dstH},
                      state.state),
              StatusOk);
    return dst;
}

TEST(PyramidLayerUpWorked, BinomialRowOf8u) {
    const std::vector<uint8_t> out = upRow(k8uC1, {10, 20, 30}, 1, 6, 2, 2.0f, {1, 4, 6, 4, 1});
    EXPECT_EQ(out, (std::vector<uint8_t>{13, 15, 20, 25, 29, 30, 13, 15, 20, 25, 29, 30}));
    // The general method mirrors the right edge: 27.5 and 25 there.
    const std::vector<uint8_t> general = upRow(k8uC3, {10, 10, 10, 20, 20, 20, 30, 30, 30}, 1, 6, 1, 2.0f,
                                               {1, 4, 6, 4, 1});
    const uint8_t want[] = {13, 15, 20, 25, 28, 25};
    for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(general[size_t(3 * x + c)], want[x]) << x;
}

// Rate 2 with 1 4 6 4 1 on the forms without a binomial path, rows all
// equal: even positions (a + 6b + c) / 8, odd ones (b + c) / 2, mirrored on
// every side.
TEST(PyramidLayerUpWorked, BinomialKernelThroughTheGeneralMethod) {
    const std::vector<int> row = {40, 200, 8, 90, 17, 255, 0, 33};
    const int n = int(row.size());
    auto s = [&](int i) { return double(row[size_t(upref::mirror(i, n))]); };
    std::vector<double> exact;
    for (int m = 0; m < n; ++m) {
        exact.push_back((s(m - 1) + 6 * s(m) + s(m + 1)) / 8);
        exact.push_back((s(m) + s(m + 1)) / 2);
    }
    auto check = [&](const auto& f, double tolerance) {
        using T = typename std::decay_t<decltype(f)>::Pixel;
        using Tap = typename std::decay_t<decltype(f)>::Tap;
        std::vector<T> src;
        for (int v : row)
            for (int c = 0; c < f.channels; ++c) src.push_back(T(v));
        const std::vector<T> out = upRow(f, src, 3, 2 * n, 6, 2.0f, kernelOf<Tap>({1, 4, 6, 4, 1}));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 2 * n; ++x)
                for (int c = 0; c < f.channels; ++c) {
                    const double got = double(out[(size_t(y) * 2 * n + x) * f.channels + c]);
                    if (std::is_same_v<T, uint8_t>) EXPECT_EQ(got, std::floor(exact[size_t(x)] + 0.5)) << x;
                    else if (std::is_same_v<T, uint16_t>)
                        EXPECT_TRUE(got == std::floor(exact[size_t(x)]) || got == std::ceil(exact[size_t(x)]) - 1) << x;
                    else EXPECT_NEAR(got, exact[size_t(x)], tolerance) << x;
                }
    };
    check(k8uC3, 0);
    check(k16uC1, 0);
    check(k16uC3, 0);
    // Single-precision sums of a few hundred, normalised by a product.
    check(k32fC3, 1e-4);
}

// A constant image stays constant where the kernel reaches: 8u exactly, 16u
// v or v - 1 (a float result just below v truncated), 32f up to the last bits.
TEST(PyramidLayerUpWorked, ConstantImages) {
    for (float rate : {1.5f, 2.0f, 3.7f})
        for (const std::vector<int16_t>& k : {std::vector<int16_t>{1, 2, 1}, std::vector<int16_t>{1, 3, 7, 9, 7, 3, 1}}) {
            if (rate > 2.0f && k.size() == 3) continue;  // three taps leave gaps at 3.7
            const kbr::PyramidUpRange r = kbr::pyramidUpRange(11, rate);
            const int dw = int(r.upper);
            auto out8 = upRow(k8uC3, std::vector<uint8_t>(33, 201), 11, dw, dw, rate, k);
            for (uint8_t v : out8) ASSERT_EQ(v, 201);
            auto out16 = upRow(k16uC1, std::vector<uint16_t>(11, 40001), 11, dw, dw, rate, k);
            for (uint16_t v : out16) ASSERT_TRUE(v == 40001 || v == 40000) << v;
            auto out32 = upRow(k32fC1, std::vector<float>(11, 7.25f), 11, dw, dw, rate, kernelOf<float>(k));
            for (float v : out32) ASSERT_NEAR(v, 7.25f, 7.25f * 4e-6f);
        }
}

// Kernel size 3 at rate 3.5: samples 3.5 apart reach one neighbour each way,
// so some positions get no weight at all and come out 0.
TEST(PyramidLayerUpWorked, UnreachedPositionsAreZero) {
    const std::vector<uint8_t> out = upRow(k8uC1, {100, 100, 100, 100}, 4, 14, 14, 3.5f, {1, 2, 1});
    // Sample s at 3.5 s reaches floor(3.5 s) - 1 .. floor(3.5 s) + 1, or
    // 3.5 s - 1 .. 3.5 s + 1 on the grid.
    std::vector<bool> reached(14, false);
    for (int s = -1; s <= 5; ++s) {
        const double u = 3.5 * s;
        const int lo = u == std::floor(u) ? int(u) - 1 : int(std::floor(u));
        for (int p = lo; p <= int(std::floor(u)) + 1; ++p)
            if (p >= 0 && p < 14) reached[size_t(p)] = true;
    }
    int zeros = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
            const uint8_t v = out[size_t(y * 14 + x)];
            if (reached[size_t(x)] && reached[size_t(y)]) EXPECT_EQ(v, 100) << x << "," << y;
            else EXPECT_EQ(v, 0) << x << "," << y;
            zeros += v == 0;
        }
    EXPECT_GT(zeros, 0);
}

// A one-pixel source: every destination size from 1 up to max(trunc(rate), 2)
// per side, against the reference (the kernel may not reach every position).
TEST(PyramidLayerUpWorked, OnePixelSources) {
    forEachForm([&](const auto& f) {
        kbrtest::Rng rng(6639);
        int variant = 0;
        for (float rate : {1.5f, 2.0f, 3.7f, 10.0f}) {
            const int most = int(std::max(std::trunc(rate), 2.0f));
            for (int dh = 1; dh <= most; ++dh)
                for (int dw = 1; dw <= most; ++dw)
                    ASSERT_TRUE(runCase(f, Case{1, 1, dw, dh, rate, 1}, rng, variant++));
            State state(f, ImageSize{most + 1, most + 1}, rate, kernelOf<typename std::decay_t<decltype(f)>::Tap>({1, 2, 1}));
            typename std::decay_t<decltype(f)>::Pixel px[3] = {}, out[64 * 3] = {};
            EXPECT_EQ(f.layer(px, 12, ImageSize{1, 1}, out, 12 * (most + 1), ImageSize{most + 1, 1}, state.state),
                      StatusBadSize);
        }
    });
    // The binomial path of one pixel: the pixel everywhere.
    const std::vector<uint8_t> o8 = upRow(k8uC1, {77}, 1, 2, 2, 2.0f, {1, 4, 6, 4, 1});
    EXPECT_EQ(o8, (std::vector<uint8_t>{77, 77, 77, 77}));
    const std::vector<float> o32 = upRow(k32fC1, {-3.5f}, 1, 2, 2, 2.0f, {1, 4, 6, 4, 1});
    EXPECT_EQ(o32, (std::vector<float>{-3.5f, -3.5f, -3.5f, -3.5f}));
}

// ---------------------------------------------------------------------------
// The method's own paths: positions planned one by one, no plans at all, and
// integer rates by phases or by plans
// ---------------------------------------------------------------------------

TEST(PyramidLayerUpPaths, PlansOfAnySizeGiveTheSameBits) {
    forEachForm([&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        using T = typename F::Pixel;
        using Tap = typename F::Tap;
        kbrtest::Rng rng(6640);
        for (const Case& c : {Case{23, 11, 40, 19, 1.75f, 2}, Case{9, 14, 18, 28, 2.0f, 6}, Case{30, 7, 89, 20, 3.0f, 3},
                              Case{21, 6, 41, 12, 2.0f, 2}}) {
            const std::vector<Tap> kernel = kernelOf<Tap>(kIntKernels[size_t(c.kernel)]);
            State state(f, ImageSize{c.dstW, c.dstH}, c.rate, kernel);
            kbrtest::TestImage<T> src(c.srcW, c.srcH, F::channels);
            fillSource(src, rng);
            std::vector<float> k;
            std::vector<int32_t> ik;
            referenceTaps<F>(kernel, k, ik);
            const upref::Image<T> want = upref::general(imageOf(src), c.dstW, c.dstH, c.rate, k, ik);
            const kbr::LayerUpStateRecord r = recordOf(state.block.p);
            for (int64_t limit : {int64_t(0), int64_t(40), int64_t(100), int64_t(1000), int64_t(-1)})
                for (bool phases : {false, true}) {
                    auto dst = destination<T>(c.dstW, c.dstH, F::channels, 0, kSentinel);
                    const kbr::UpImage image{src.roi(), src.step(), c.srcW, c.srcH,
                                             dst.roi(), dst.step(), c.dstW, c.dstH};
                    kbr::UpMethod method{r.kernel, r.kernelSize, r.rate, r.workArea,
                                         state.block.size - (r.workArea - state.block.p), limit, phases};
                    f.general(image, method);
                    ASSERT_TRUE(matches(dst, want, kSentinel))
                        << f.name << " plan limit " << limit << " phases " << phases << " rate " << c.rate;
                }
        }
    });
}

// Rate 2 with the kernels of 3 to 9 taps, both phases of a row at once (the
// 8u sums in 16-bit words where the taps allow): every source width up to a
// few registers of either tier, and both destination sizes of the up range.
TEST(PyramidLayerUpPaths, RateTwoEveryWidth) {
    forEachForm([&](const auto& f) {
        kbrtest::Rng rng(6650 + f.pixelType * 10 + f.channels);
        int variant = 0;
        for (size_t kernel = 0; kernel < kIntKernels.size(); ++kernel)
            for (int w = 1; w <= 67; ++w) {
                const int h = 1 + (w + int(kernel)) % 6;
                const kbr::PyramidUpRange rw = kbr::pyramidUpRange(w, 2.0f), rh = kbr::pyramidUpRange(h, 2.0f);
                const int dw = int((w + int(kernel)) % 2 == 0 ? rw.upper : rw.lower);
                const int dh = int(w % 3 == 0 ? rh.lower : rh.upper);
                ASSERT_TRUE(runCase(f, Case{w, h, dw, dh, 2.0f, int(kernel)}, rng, variant++));
            }
    });
}

// A source inside the destination's rows: the layer reads the source whole
// before it writes anything (at rate 2 on the kernels of the integer rates,
// at 2.5 on the plans).
TEST(PyramidLayerUpPaths, SourceInsideTheDestination) {
    forEachForm([&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        using T = typename F::Pixel;
        using Tap = typename F::Tap;
        kbrtest::Rng rng(6660 + f.pixelType);
        for (float rate : {2.0f, 2.5f}) {
            const int w = 23, h = 9;
            const kbr::PyramidUpRange rw = kbr::pyramidUpRange(w, rate), rh = kbr::pyramidUpRange(h, rate);
            const int dw = int(rw.upper), dh = int(rh.upper);
            const std::vector<Tap> kernel = kernelOf<Tap>(kIntKernels[0]);
            State state(f, ImageSize{dw, dh}, rate, kernel);
            kbrtest::TestImage<T> src(w, h, F::channels);
            fillSource(src, rng);
            std::vector<float> k;
            std::vector<int32_t> ik;
            referenceTaps<F>(kernel, k, ik);
            const upref::Image<T> want = upref::general(imageOf(src), dw, dh, rate, k, ik);
            // The source's rows at the destination's step, starting in its third row.
            const int64_t step = int64_t(dw) * F::channels;
            std::vector<T> buffer(size_t(step * dh), T(0));
            T* inside = buffer.data() + 2 * step + 5 * F::channels;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < F::channels; ++c) inside[y * step + x * F::channels + c] = src.at(x, y, c);
            const int stepBytes = int(step * int64_t(sizeof(T)));
            ASSERT_EQ(f.layer(inside, stepBytes, ImageSize{w, h}, buffer.data(), stepBytes, ImageSize{dw, dh},
                              state.state),
                      StatusOk);
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x)
                    for (int c = 0; c < F::channels; ++c)
                        ASSERT_TRUE(sameBits(buffer[size_t(y * step + x * F::channels + c)], want.at(x, y, c)))
                            << f.name << " rate " << rate << " pixel (" << x << ", " << y << ")";
        }
    });
}

// Both tiers leave the same bytes in the whole state block, work area
// included: the rows of R made, and where, do not depend on the tier (the
// AVX2 kernels make two groups of rows at once at non-integer rates).
TEST(PyramidLayerUpPaths, BothTiersWriteTheSameWorkArea) {
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "no AVX2";
    forEachForm([&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        using T = typename F::Pixel;
        using Tap = typename F::Tap;
        kbrtest::Rng rng(6670 + f.pixelType);
        for (const Case& c : {Case{4, 4, 14, 14, 3.5f, 0}, Case{23, 17, 34, 25, 1.5f, 1}, Case{30, 13, 111, 48, 3.7f, 2},
                              Case{19, 21, 38, 42, 2.0f, 1}, Case{19, 9, 37, 18, 2.0f, 3}, Case{11, 6, 33, 18, 3.0f, 5}}) {
            const std::vector<Tap> kernel = kernelOf<Tap>(kIntKernels[size_t(c.kernel)]);
            State state(f, ImageSize{c.dstW, c.dstH}, c.rate, kernel);
            const std::vector<uint8_t> initial(state.block.p, state.block.p + state.block.size);
            kbrtest::TestImage<T> src(c.srcW, c.srcH, F::channels);
            fillSource(src, rng);
            std::vector<std::vector<uint8_t>> blocks;
            std::vector<std::vector<T>> outputs;
            kbrtest::forEachSimdTier([&](kbr::SimdTier) {
                std::memcpy(state.block.p, initial.data(), initial.size());
                std::vector<T> dst(size_t(c.dstW) * c.dstH * F::channels);
                const int step = c.dstW * F::channels * int(sizeof(T));
                ASSERT_EQ(f.layer(src.roi(), src.stepInt(), ImageSize{c.srcW, c.srcH}, dst.data(), step,
                                  ImageSize{c.dstW, c.dstH}, state.state),
                          StatusOk);
                blocks.emplace_back(state.block.p, state.block.p + state.block.size);
                outputs.push_back(dst);
            });
            ASSERT_EQ(blocks.size(), 2u);
            EXPECT_TRUE(blocks[0] == blocks[1]) << f.name << " rate " << c.rate << " kernel " << c.kernel;
            EXPECT_TRUE(std::memcmp(outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof(T)) == 0)
                << f.name << " rate " << c.rate << " kernel " << c.kernel;
        }
    });
}

// The work area holds the method's pieces and the plan of one position for
// every source and destination that a state's ROI admits.
TEST(PyramidLayerUpPaths, WorkAreaHoldsTheMethod) {
    kbrtest::Rng rng(6641);
    forEachForm([&](const auto& f) {
        for (int i = 0; i < 300; ++i) {
            const float rate = i % 5 == 0 ? std::nextafter(1.0f, 2.0f) : float(rng.uniformReal(1.0001, 10.0));
            const int k = 3 + 2 * int(rng.uniformInt(0, i % 7 == 0 ? 40 : 4));
            const int sw = int(rng.uniformInt(1, i % 3 == 0 ? 2000 : 12)), sh = int(rng.uniformInt(1, 12));
            const kbr::PyramidUpRange rw = kbr::pyramidUpRange(sw, rate), rh = kbr::pyramidUpRange(sh, rate);
            if (rw.lower > rw.upper || rh.lower > rh.upper) continue;
            const int dw = int(rng.uniformInt(rw.lower, rw.upper)), dh = int(rng.uniformInt(rh.lower, rh.upper));
            int size = 0;
            ASSERT_EQ(f.getSize(ImageSize{dw, dh}, rate, k, &size), StatusOk);
            // The work area starts at most 73 + 31 bytes plus the taps into the block.
            const int64_t tapBytes = f.pixelType == PixelType32f ? 4 : 2;
            const int64_t work = size - (kbr::kLayerUpFieldsEnd + 31 + k * tapBytes + 31);
            EXPECT_LE(kbr::layerUpGeneralNeed(sw, sh, dw, dh, k, f.pixelType, f.channels, rate), work)
                << f.name << " " << sw << "x" << sh << " -> " << dw << "x" << dh << " k " << k << " rate " << rate;
        }
    });
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(PyramidLayerUpStatus, CheckOrder) {
    forEachForm([&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        using T = typename F::Pixel;
        using Tap = typename F::Tap;
        const int b = int(sizeof(T)) * F::channels;
        State state(f, ImageSize{20, 20}, 2.0f, kernelOf<Tap>({1, 2, 1}));
        std::vector<T> src(200 * F::channels), dst(400 * F::channels, T(5));
        const std::vector<T> before = dst;
        PyramidLayerUpState* st = state.state;
        const ImageSize s10{10, 10}, d20{20, 20};
        auto call = [&](const T* ps, int ss, ImageSize sr, T* pd, int ds, ImageSize dr, PyramidLayerUpState* p) {
            return f.layer(ps, ss, sr, pd, ds, dr, p);
        };
        EXPECT_EQ(call(nullptr, 0, ImageSize{0, 0}, dst.data(), 0, d20, st), StatusNullPointer);
        EXPECT_EQ(call(src.data(), 0, ImageSize{0, 0}, nullptr, 0, d20, st), StatusNullPointer);
        EXPECT_EQ(call(src.data(), 0, ImageSize{0, 0}, dst.data(), 0, d20, nullptr), StatusNullPointer);
        EXPECT_EQ(call(src.data(), 0, ImageSize{10, 0}, dst.data(), 0, d20, st), StatusBadSize);
        EXPECT_EQ(call(src.data(), 0, ImageSize{-10, 10}, dst.data(), 0, d20, st), StatusBadSize);
        EXPECT_EQ(call(src.data(), 10 * b - 1, s10, dst.data(), 0, d20, st), StatusBadStep);
        EXPECT_EQ(call(src.data(), 10 * b, s10, dst.data(), 20 * b - 1, d20, st), StatusBadStep);
        if (sizeof(T) > 1) {
            EXPECT_EQ(call(src.data(), 10 * b + 1, s10, dst.data(), 20 * b + 1, d20, st), StatusMisalignedStep);
            EXPECT_EQ(call(src.data(), 10 * b, s10, dst.data(), 20 * b + 1, d20, st), StatusMisalignedStep);
        }
        // The state's rate: the record is the caller's memory.
        for (float rate : {1.0f, 10.5f, std::numeric_limits<float>::quiet_NaN()}) {
            kbr::LayerUpStateRecord r = recordOf(state.block.p);
            const float kept = r.rate;
            r.rate = rate;
            std::memcpy(state.block.p, &r, sizeof r);
            EXPECT_EQ(call(src.data(), 10 * b, s10, dst.data(), 99 * b, ImageSize{99, 99}, st), StatusBadArgument);
            r.rate = kept;
            std::memcpy(state.block.p, &r, sizeof r);
        }
        // The up range of 10 at rate 2 is 19..20: height first, below then above.
        EXPECT_EQ(call(src.data(), 10 * b, s10, dst.data(), 20 * b, ImageSize{-1, 18}, st), StatusBadSize);
        EXPECT_EQ(call(src.data(), 10 * b, s10, dst.data(), 20 * b, ImageSize{18, 19}, st), StatusBadSize);
        EXPECT_EQ(call(src.data(), 10 * b, s10, dst.data(), 20 * b, ImageSize{19, 21}, st), StatusBadSize);
        EXPECT_EQ(call(src.data(), 10 * b, s10, dst.data(), 21 * b, ImageSize{21, 20}, st), StatusBadSize);
        EXPECT_EQ(dst, before);
        EXPECT_EQ(call(src.data(), 10 * b, s10, dst.data(), 20 * b, ImageSize{19, 19}, st), StatusOk);
    });
}

// A state used beyond what it was built for: a destination larger than its
// ROI (StatusBadSize), another form or a state moved out of its block
// (StatusBadSpec).
TEST(PyramidLayerUpStatus, StateMismatches) {
    std::vector<uint8_t> src(64 * 3, 1), dst(400 * 3, 5);
    const std::vector<uint8_t> before = dst;
    State small(k8uC1, ImageSize{19, 19}, 2.0f, {1, 2, 1});
    EXPECT_EQ(kbriPyramidLayerUp_8u_C1R(src.data(), 10, ImageSize{10, 10}, dst.data(), 20, ImageSize{20, 19},
                                        small.state),
              StatusBadSize);
    EXPECT_EQ(kbriPyramidLayerUp_8u_C1R(src.data(), 10, ImageSize{10, 10}, dst.data(), 20, ImageSize{19, 20},
                                        small.state),
              StatusBadSize);
    State c1(k8uC1, ImageSize{20, 20}, 2.0f, {1, 2, 1});
    EXPECT_EQ(kbriPyramidLayerUp_8u_C3R(src.data(), 30, ImageSize{10, 10}, dst.data(), 60, ImageSize{20, 20},
                                        c1.state),
              StatusBadSpec);
    State u16(k16uC1, ImageSize{20, 20}, 2.0f, {1, 2, 1});
    EXPECT_EQ(kbriPyramidLayerUp_8u_C1R(src.data(), 10, ImageSize{10, 10}, dst.data(), 20, ImageSize{20, 20},
                                        u16.state),
              StatusBadSpec);
    State f32(k32fC1, ImageSize{20, 20}, 2.0f, {1.0f, 2.0f, 1.0f});
    EXPECT_EQ(kbriPyramidLayerUp_8u_C1R(src.data(), 10, ImageSize{10, 10}, dst.data(), 20, ImageSize{20, 20},
                                        f32.state),
              StatusBadSpec);
    // The same bytes one byte further on.
    Block moved(c1.block.size, 1);
    std::memcpy(moved.p, c1.block.p, size_t(c1.block.size));
    EXPECT_EQ(kbriPyramidLayerUp_8u_C1R(src.data(), 10, ImageSize{10, 10}, dst.data(), 20, ImageSize{20, 20},
                                        reinterpret_cast<PyramidLayerUpState*>(moved.p)),
              StatusBadSpec);
    EXPECT_EQ(dst, before);
    EXPECT_EQ(kbriPyramidLayerUp_8u_C1R(src.data(), 10, ImageSize{10, 10}, dst.data(), 20, ImageSize{20, 20},
                                        c1.state),
              StatusOk);
}

}  // namespace
