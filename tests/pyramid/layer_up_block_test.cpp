// The up-sampling state's block at any byte and moved: the state built at
// every offset 0..63 from a 64-byte boundary gives the taps and the layer's
// bytes of an aligned one, for every path of every form; a state copied into
// another block, or one of another form, is refused with StatusBadSpec and
// nothing is written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kbrcv.h"
#include "layer_up_reference.h"
#include "layer_up_support.h"
#include "pyramid/layer_up.h"
#include "support/caller_block.h"

namespace {

using namespace uptest;

constexpr uint8_t kSentinel = 0x6D;

// A state of `roi` built by form f in a caller block at `offset`.
template <class F>
struct BlockState {
    kbrtest::CallerBlock block;
    PyramidLayerUpState* state = nullptr;
    StatusCode initStatus = StatusBadArgument;
    BlockState(const F& f, ImageSize roi, float rate, const std::vector<typename F::Tap>& kernel, int offset) {
        int size = 0;
        EXPECT_EQ(f.getSize(roi, rate, int(kernel.size()), &size), StatusOk);
        block = kbrtest::CallerBlock(size, offset);
        initStatus = f.init(&state, roi, rate, kernel.data(), int(kernel.size()), 2, block.data());
    }
    template <class Tap>
    std::vector<Tap> taps() const {
        const kbr::LayerUpStateRecord r = kbr::loadLayerUpRecord(block.data());
        std::vector<Tap> t(static_cast<size_t>(r.kernelSize));
        std::memcpy(t.data(), r.kernel, t.size() * sizeof(Tap));
        return t;
    }
};

// The smallest case the tail padding of a whole-record copy broke: the
// block 17 to 22 bytes past a 32-byte boundary put the first taps where the
// record's padding landed. Pixel (x, y) = 10 + 40 x, kernel 1 3 1, rate 2.
TEST(PyramidLayerUpBlock, PinnedCaseAtTheOffsetsThatLostTaps) {
    const std::vector<uint8_t> want0 = {10, 30, 50, 70, 90, 110, 130, 110};
    for (int offset : {0, 18, 20, 32 + 18, 32 + 20}) {
        BlockState<decltype(k8uC1)> s(k8uC1, ImageSize{8, 8}, 2.0f, {1, 3, 1}, offset);
        ASSERT_EQ(s.initStatus, StatusOk) << offset;
        EXPECT_EQ(s.taps<int16_t>(), (std::vector<int16_t>{1638, 4915, 1638})) << offset;
        kbrtest::TestImage<uint8_t> src(4, 4);
        src.fill([](int x, int, int) { return 10 + 40 * x; });
        kbrtest::TestImage<uint8_t> dst(8, 8);
        ASSERT_EQ(kbriPyramidLayerUp_8u_C1R(src.roi(), src.stepInt(), ImageSize{4, 4}, dst.roi(), dst.stepInt(),
                                            ImageSize{8, 8}, s.state),
                  StatusOk);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, y), want0[size_t(x)]) << offset << " (" << x << ", " << y << ")";
        EXPECT_TRUE(s.block.guardsIntact());
    }
    // The float forms kept their taps at those offsets too.
    for (int offset : {0, 18, 20}) {
        BlockState<decltype(k32fC1)> c1(k32fC1, ImageSize{8, 8}, 2.0f, {1.0f, 3.0f, 1.0f}, offset);
        BlockState<decltype(k32fC3)> c3(k32fC3, ImageSize{8, 8}, 2.0f, {1.0f, 3.0f, 1.0f}, offset);
        const std::vector<float> want = {0.2f, 0.6f, 0.2f};
        EXPECT_EQ(c1.taps<float>(), want) << offset;
        EXPECT_EQ(c3.taps<float>(), want) << offset;
    }
}

// One layout of the layer: a form, the kernel and rate that choose its path,
// a source that reaches the vector bodies and tails of the passes, and a
// destination of its up range.
template <class F>
void sweepLayout(const F& f, const std::vector<int16_t>& intKernel, float rate, int srcW, int srcH, int dstW,
                 int dstH, const char* what) {
    using T = typename F::Pixel;
    using Tap = typename F::Tap;
    std::vector<Tap> kernel;
    for (int16_t v : intKernel) kernel.push_back(Tap(v));
    kbrtest::Rng rng(6700 + srcW * 7 + srcH);
    kbrtest::TestImage<T> src(srcW, srcH, F::channels, 0, 16, 3 * int(sizeof(T)));
    fillSource(src, rng);

    struct Result {
        StatusCode init, layer;
        std::vector<float> taps;
        std::vector<uint8_t> dst;
        bool guards;
        bool operator==(const Result&) const = default;
    };
    const ImageSize roi{dstW + 2, dstH + 1};
    const auto cycle = [&](int offset) {
        Result r{};
        BlockState<F> s(f, roi, rate, kernel, offset);
        r.init = s.initStatus;
        for (Tap t : s.template taps<Tap>()) r.taps.push_back(float(t));
        kbrtest::TestImage<T> dst(dstW, dstH, F::channels, 0, 16, kbrtest::companionOffset(offset) % 16);
        r.layer = f.layer(src.roi(), src.stepInt(), ImageSize{srcW, srcH}, dst.roi(), dst.stepInt(),
                          ImageSize{dstW, dstH}, s.state);
        r.dst = kbrtest::bytesOf(dst);
        r.guards = s.block.guardsIntact() && dst.guardsIntact();
        return r;
    };
    // The aligned block against the reference, then every offset against it.
    const Result first = cycle(0);
    ASSERT_EQ(first.layer, StatusOk) << what;
    ASSERT_TRUE(first.guards) << what;
    std::vector<float> k;
    std::vector<int32_t> ik;
    referenceTaps<F>(kernel, k, ik);
    const bool binomial = F::channels == 1 && rate == 2.0f && intKernel == std::vector<int16_t>{1, 4, 6, 4, 1} &&
                          !std::is_same_v<T, uint16_t>;
    upref::Image<T> want;
    if constexpr (std::is_same_v<T, uint8_t>) {
        want = binomial ? upref::binomial8u(imageOf(src), dstW, dstH) : upref::general(imageOf(src), dstW, dstH, rate, k, ik);
    } else if constexpr (std::is_same_v<T, float>) {
        want = binomial ? upref::binomial32f(imageOf(src), dstW, dstH) : upref::general(imageOf(src), dstW, dstH, rate, k, ik);
    } else {
        want = upref::general(imageOf(src), dstW, dstH, rate, k, ik);
    }
    std::vector<uint8_t> wantBytes;
    for (int y = 0; y < dstH; ++y)
        for (int x = 0; x < dstW; ++x)
            for (int c = 0; c < F::channels; ++c) {
                const T v = want.at(x, y, c);
                const auto* b = reinterpret_cast<const uint8_t*>(&v);
                wantBytes.insert(wantBytes.end(), b, b + sizeof(T));
            }
    ASSERT_EQ(first.dst, wantBytes) << what;
    kbrtest::expectSameAtEveryBlockOffset(cycle);
}

TEST(PyramidLayerUpBlock, EveryPathAtEveryOffset) {
    const std::vector<int16_t> binomial = {1, 4, 6, 4, 1}, sharp = {-1, 2, 6, 2, -1}, three = {1, 3, 1};
    // 8u and 32f one channel: the binomial path and the general method.
    sweepLayout(k8uC1, binomial, 2.0f, 19, 6, 38, 12, "8u C1 binomial");
    sweepLayout(k8uC1, three, 2.0f, 19, 6, 37, 11, "8u C1 general");
    sweepLayout(k32fC1, binomial, 2.0f, 19, 6, 38, 12, "32f C1 binomial");
    sweepLayout(k32fC1, sharp, 1.5f, 19, 6, 28, 9, "32f C1 general");
    // The three-channel and 16u forms have the general method only.
    sweepLayout(k8uC3, sharp, 2.5f, 9, 5, 22, 12, "8u C3");
    sweepLayout(k16uC1, three, 3.7f, 11, 4, 40, 14, "16u C1");
    sweepLayout(k16uC3, binomial, 2.0f, 9, 5, 18, 10, "16u C3");
    sweepLayout(k32fC3, three, 1.5f, 9, 5, 13, 7, "32f C3");
}

// A built state copied into another block (the original freed), or a state
// of another form: StatusBadSpec, with the destination and the state's
// bytes untouched.
template <class F, class G>
void expectRefused(const F& f, const G& other, const char* what) {
    using T = typename F::Pixel;
    using Tap = typename F::Tap;
    using OtherTap = typename G::Tap;
    const ImageSize src{6, 5}, dst{12, 10};
    kbrtest::TestImage<T> in(src.width, src.height, F::channels);
    kbrtest::Rng rng(6701);
    fillSource(in, rng);
    kbrtest::TestImage<T> out(dst.width, dst.height, F::channels);
    out.fill([](int, int, int) { return 7; });
    const std::vector<uint8_t> before = kbrtest::bytesOf(out);
    for (int offset : {0, 5, 18, 33}) {
        BlockState<F> built(f, dst, 2.0f, std::vector<Tap>{Tap(1), Tap(4), Tap(6), Tap(4), Tap(1)}, offset);
        ASSERT_EQ(built.initStatus, StatusOk) << what;
        kbrtest::CallerBlock moved = kbrtest::moveBlock(built.block, (offset + 13) % 64);
        const std::vector<uint8_t> movedBytes = kbrtest::bytesOf(moved.data(), std::size_t(moved.size()));
        EXPECT_EQ(f.layer(in.roi(), in.stepInt(), src, out.roi(), out.stepInt(), dst, moved.as<PyramidLayerUpState>()),
                  StatusBadSpec)
            << what << " moved from offset " << offset;
        EXPECT_EQ(kbrtest::bytesOf(out), before) << what;
        EXPECT_EQ(kbrtest::bytesOf(moved.data(), std::size_t(moved.size())), movedBytes) << what;
        EXPECT_TRUE(moved.guardsIntact() && out.guardsIntact()) << what;

        BlockState<G> foreign(other, dst, 2.0f,
                              std::vector<OtherTap>{OtherTap(1), OtherTap(4), OtherTap(6), OtherTap(4), OtherTap(1)},
                              offset);
        ASSERT_EQ(foreign.initStatus, StatusOk) << what;
        EXPECT_EQ(f.layer(in.roi(), in.stepInt(), src, out.roi(), out.stepInt(), dst, foreign.state), StatusBadSpec)
            << what << " with a state of another form";
        EXPECT_EQ(kbrtest::bytesOf(out), before) << what;
    }
}

TEST(PyramidLayerUpBlock, MovedAndForeignStatesAreRefused) {
    expectRefused(k8uC1, k8uC3, "8u C1");
    expectRefused(k8uC3, k16uC3, "8u C3");
    expectRefused(k16uC1, k8uC1, "16u C1");
    expectRefused(k16uC3, k32fC3, "16u C3");
    expectRefused(k32fC1, k16uC1, "32f C1");
    expectRefused(k32fC3, k32fC1, "32f C3");
}

}  // namespace
