// The halving path at rate 2 against the whole-image smoothing it replaces:
// the kernels that halve into pixels and the layer's output against the
// whole-image kernels' even rows and columns followed by the decimation, bit
// for bit, under every rounding mode.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "pyramid/down/kernels.h"
#include "pyramid/layer_down.h"
#include "support/rounding.h"

namespace {

using kbr::LayerDownStateRecord;

template <class T>
using InterOf = std::conditional_t<std::is_same_v<T, float>, float,
                                   std::conditional_t<std::is_same_v<T, uint8_t>, int16_t, int32_t>>;
template <class T>
using TapOf = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;

// One form: its state exports, its layer and its kernels, whole and halving
// into pixels (the float halving kernels), for 3, 5 and any other size.
template <class T, int C>
struct Form;

#define FORM(T, C, SIZE, INIT, LAYER, SHIFT, K3, K5, KN, P3, P5, PN)                                        \
    template <>                                                                                                  \
    struct Form<T, C> {                                                                                          \
        static constexpr auto size = SIZE;                                                                       \
        static constexpr auto init = INIT;                                                                       \
        static constexpr auto layer = LAYER;                                                                     \
        static constexpr int32_t shift = SHIFT;                                                                  \
        static constexpr kbr::PyramidDownKernel<T, InterOf<T>> whole[3] = {K3, K5, KN};                         \
        static constexpr kbr::PyramidDownKernel<T, T> pixels[3] = {P3, P5, PN};                                 \
    };
FORM(uint8_t, 1, kbriPyramidLayerDownGetSize_8u_C1R, kbriPyramidLayerDownInit_8u_C1R, kbriPyramidLayerDown_8u_C1R,
     15, kbr::pyrDownFilter3_8u_C1, kbr::pyrDownFilter5_8u_C1, kbr::pyrDownFilterN_8u_C1,
     kbr::pyrDownFilter3HalvePixels_8u_C1, kbr::pyrDownFilter5HalvePixels_8u_C1, kbr::pyrDownFilterNHalvePixels_8u_C1)
FORM(uint8_t, 3, kbriPyramidLayerDownGetSize_8u_C3R, kbriPyramidLayerDownInit_8u_C3R, kbriPyramidLayerDown_8u_C3R,
     15, kbr::pyrDownFilter3_8u_C3, kbr::pyrDownFilter5_8u_C3, kbr::pyrDownFilterN_8u_C3,
     kbr::pyrDownFilter3HalvePixels_8u_C3, kbr::pyrDownFilter5HalvePixels_8u_C3, kbr::pyrDownFilterNHalvePixels_8u_C3)
FORM(uint16_t, 1, kbriPyramidLayerDownGetSize_16u_C1R, kbriPyramidLayerDownInit_16u_C1R,
     kbriPyramidLayerDown_16u_C1R, 11, kbr::pyrDownFilter3_16u_C1, kbr::pyrDownFilter5_16u_C1,
     kbr::pyrDownFilterN_16u_C1, kbr::pyrDownFilter3HalvePixels_16u_C1, kbr::pyrDownFilter5HalvePixels_16u_C1,
     kbr::pyrDownFilterNHalvePixels_16u_C1)
FORM(uint16_t, 3, kbriPyramidLayerDownGetSize_16u_C3R, kbriPyramidLayerDownInit_16u_C3R,
     kbriPyramidLayerDown_16u_C3R, 11, kbr::pyrDownFilter3_16u_C3, kbr::pyrDownFilter5_16u_C3,
     kbr::pyrDownFilterN_16u_C3, kbr::pyrDownFilter3HalvePixels_16u_C3, kbr::pyrDownFilter5HalvePixels_16u_C3,
     kbr::pyrDownFilterNHalvePixels_16u_C3)
FORM(float, 1, kbriPyramidLayerDownGetSize_32f_C1R, kbriPyramidLayerDownInit_32f_C1R, kbriPyramidLayerDown_32f_C1R,
     0, kbr::pyrDownFilter3_32f_C1, kbr::pyrDownFilter5_32f_C1, kbr::pyrDownFilterN_32f_C1,
     kbr::pyrDownFilter3Halve_32f_C1, kbr::pyrDownFilter5Halve_32f_C1, kbr::pyrDownFilterNHalve_32f_C1)
FORM(float, 3, kbriPyramidLayerDownGetSize_32f_C3R, kbriPyramidLayerDownInit_32f_C3R, kbriPyramidLayerDown_32f_C3R,
     0, kbr::pyrDownFilter3_32f_C3, kbr::pyrDownFilter5_32f_C3, kbr::pyrDownFilterN_32f_C3,
     kbr::pyrDownFilter3Halve_32f_C3, kbr::pyrDownFilter5Halve_32f_C3, kbr::pyrDownFilterNHalve_32f_C3)
#undef FORM

constexpr uint8_t kGuard = 0xA5;
constexpr float kRate = 2.0f;

// A state for a w x h ROI at rate 2 in a vector, with its work buffer.
template <class T, int C>
struct State {
    std::vector<uint8_t> block, work;
    PyramidLayerDownState* state = nullptr;

    bool build(ImageSize roi, const std::vector<TapOf<T>>& kernel) {
        int size = 0, bufSize = 0;
        if (Form<T, C>::size(roi, kRate, int(kernel.size()), &size, &bufSize) != StatusOk) return false;
        block.assign(std::size_t(size) + 32, 0);
        work.assign(std::size_t(bufSize) + 1, 0);
        return Form<T, C>::init(&state, roi, kRate, kernel.data(), int(kernel.size()), 2, block.data() + 5,
                                work.data()) == StatusOk;
    }
    LayerDownStateRecord record() const {
        LayerDownStateRecord s;
        std::memcpy(&s, block.data() + 5, sizeof s);
        return s;
    }
};

// A ROI of w x h pixels at (x0, y0) of a larger image with padded rows.
template <class T, int C>
struct Roi {
    int w, h, x0, y0, step;  // step in bytes
    int lead;                // bytes before the image: 1 to 3 put it at an odd address
    std::vector<uint8_t> bytes;
    Roi(int w_, int h_, int x0_, int y0_, int pad, int lead_ = 0) : w(w_), h(h_), x0(x0_), y0(y0_), lead(lead_) {
        step = int((std::size_t(x0 + w) * C + pad) * sizeof(T));
        bytes.assign(std::size_t(lead) + std::size_t(step) * (y0 + h + 1), kGuard);
    }
    T* origin() { return reinterpret_cast<T*>(bytes.data() + lead + std::size_t(y0) * step) + x0 * C; }
    T* row(int y) { return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(origin()) + std::size_t(y) * step); }
    // The whole image random, so the ROI's neighbours are no guard pattern.
    void randomFill(std::mt19937& rng) {
        const std::size_t n = bytes.size() / sizeof(T);
        for (std::size_t i = 0; i < n; ++i) {
            T v;
            if constexpr (std::is_same_v<T, float>) v = std::uniform_real_distribution<float>(-50.0f, 300.0f)(rng);
            else v = T(rng() % (std::is_same_v<T, uint8_t> ? 256u : 65536u));
            std::memcpy(bytes.data() + i * sizeof(T), &v, sizeof v);
        }
    }
};

// Symmetric taps of size k: small positive ones, an outer negative one now
// and then, so sums fall on halves and the integer forms saturate.
template <class Tap>
std::vector<Tap> randomKernel(int k, std::mt19937& rng) {
    std::vector<Tap> v(static_cast<std::size_t>(k));
    for (int i = 0; i <= k / 2; ++i) {
        const int t = i == 0 && rng() % 3 == 0 ? -int(rng() % 4) : 1 + int(rng() % 20);
        v[std::size_t(i)] = v[std::size_t(k - 1 - i)] = Tap(t);
    }
    return v;
}

constexpr int kKernelSizes[] = {3, 5, 7, 9};
constexpr int kWidths[] = {4, 6, 8, 9, 10, 11, 15, 16, 17, 18, 23, 24, 25, 31, 33, 40, 47, 64, 67, 96, 131};
constexpr int kHeights[] = {4, 6, 10, 11, 13, 20};

// For each case: a state, a source ROI (offsets and padding varying) and
// the kernel index of the state's size, and the taps given to Init.
template <class T, int C, class Body>
void forEachCase(uint32_t seed, const Body& body) {
    std::mt19937 rng(seed);
    for (int k : kKernelSizes)
        for (int w : kWidths)
            for (int h : kHeights) {
                if (w <= k || h <= k) continue;
                const auto kernel = randomKernel<TapOf<T>>(k, rng);
                State<T, C> state;
                if (!state.build({w, h}, kernel)) continue;  // taps Init refuses
                Roi<T, C> src(w, h, int(rng() % 4), int(rng() % 3), int(rng() % 5));
                src.randomFill(rng);
                body(state, src, k == 3 ? 0 : k == 5 ? 1 : 2, kernel);
                if (::testing::Test::HasFailure()) return;
            }
}

template <class T>
struct Halving : ::testing::Test {};

// The whole-image kernel's element (2i, 2j) of a buffer as the pixel the
// layer's decimation makes of it: (v + 4) >> 3 limited (the addition
// wrapping in 32 bits), or the float itself.
template <class T>
T pixelOf(InterOf<T> v) {
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else {
        const int32_t p = int32_t(uint32_t(int32_t(v)) + 4u) >> 3, top = std::is_same_v<T, uint8_t> ? 255 : 65535;
        return T(p < 0 ? 0 : p > top ? top : p);
    }
}

// The destination against the whole-image kernel's buffer (rows of
// rowLength elements), element (2i, 2j) converted; the `pad` elements behind
// each destination row untouched.
template <class T, int C>
void expectDecimated(const InterOf<T>* whole, int64_t rowLength, Roi<T, C>& dst, int pad, const char* mode, int k,
                     int w, int h) {
    const int W = (w + 1) / 2, H = (h + 1) / 2;
    for (int i = 0; i < H; ++i) {
        for (int q = 0; q < C * W; ++q) {
            const T want = pixelOf<T>(whole[std::size_t(2 * i * rowLength + 2 * (q / C) * C + q % C)]);
            T got;  // the destination may lie at any byte
            std::memcpy(&got, dst.row(i) + q, sizeof got);
            if (std::memcmp(&got, &want, sizeof got) != 0) {
                ADD_FAILURE() << mode << " C" << C << " k " << k << " " << w << "x" << h << " at " << i << "," << q
                              << ": " << double(got) << " vs " << double(want);
                return;
            }
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(dst.row(i) + C * W);
        for (std::size_t b = 0; b < pad * sizeof(T); ++b) ASSERT_EQ(bytes[b], kGuard);
    }
}

// The layer at rate 2 against the whole-image kernel, the even rows and
// columns converted to pixels ((v + 4) >> 3, limited, for the integers);
// the padding behind each destination row stays untouched.
template <class T, int C>
void layerKeepsTheWholeKernelsBits() {
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& mode) {
        forEachCase<T, C>(12, [&](State<T, C>& state, Roi<T, C>& src, int which, const std::vector<TapOf<T>>& taps) {
            const LayerDownStateRecord s = state.record();
            const int k = s.kernelSize, w = src.w, h = src.h, W = (w + 1) / 2, H = (h + 1) / 2;
            const int64_t rowLength = kbr::downRowLength(s.pixelType, C, w, true);
            // The reference on a second state of the same taps.
            State<T, C> other;
            ASSERT_TRUE(other.build({w, h}, taps));
            const LayerDownStateRecord o = other.record();
            auto* buffer = reinterpret_cast<InterOf<T>*>(o.buffer);
            Form<T, C>::whole[which](src.origin(), src.step / int(sizeof(T)), buffer, o.kernelRecord,
                                     int32_t(rowLength), {w, h}, k, Form<T, C>::shift, 3, 0);
            // The destination at every byte offset in turn: the halving kernels
            // write its pixels directly.
            Roi<T, C> dst(W, H, 1, 1, 3, w % 4);
            const ImageSize srcRoi{w, h}, dstRoi{W, H};
            const auto layer = Form<T, C>::layer;
            ASSERT_EQ(layer(src.origin(), src.step, srcRoi, dst.origin(), dst.step, dstRoi, state.state),
                      StatusOk);
            const bool fused = std::is_same_v<T, uint8_t> && C == 1 && k == 5;  // pinned by its own tests
            if (!fused) expectDecimated<T, C>(buffer, rowLength, dst, 3, mode.name, k, w, h);
        });
    });
}

// The halving kernels that write pixels, 8u one channel at 5 taps included
// (the layer takes its fused kernel there), against the whole-image kernel's
// even rows and columns converted, into a destination with padded rows that
// stay untouched.
template <class T, int C>
void pixelKernelsKeepTheWholeKernelsBits() {
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& mode) {
        forEachCase<T, C>(13, [&](State<T, C>& state, Roi<T, C>& src, int which, const std::vector<TapOf<T>>&) {
            const LayerDownStateRecord s = state.record();
            const int k = s.kernelSize, w = src.w, h = src.h, W = (w + 1) / 2, H = (h + 1) / 2;
            const int64_t rowLength = kbr::downRowLength(s.pixelType, C, w, true);
            auto* buffer = reinterpret_cast<InterOf<T>*>(s.buffer);
            const int step = src.step / int(sizeof(T));
            Form<T, C>::whole[which](src.origin(), step, buffer, s.kernelRecord, int32_t(rowLength), {w, h}, k,
                                     Form<T, C>::shift, 3, 0);
            const std::vector<InterOf<T>> whole(buffer, buffer + rowLength * h);
            Roi<T, C> dst(W, H, 2, 1, 5);
            Form<T, C>::pixels[which](src.origin(), step, dst.origin(), s.kernelRecord, dst.step / int(sizeof(T)),
                                      {w, h}, k, Form<T, C>::shift, 3, 0);
            expectDecimated<T, C>(whole.data(), rowLength, dst, 5, mode.name, k, w, h);
        });
    });
}

using Pixels = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(Halving, Pixels);

TYPED_TEST(Halving, PixelKernelsKeepTheWholeKernelsBits) {
    pixelKernelsKeepTheWholeKernelsBits<TypeParam, 1>();
    pixelKernelsKeepTheWholeKernelsBits<TypeParam, 3>();
}

TYPED_TEST(Halving, LayerKeepsTheWholeKernelsBits) {
    layerKeepsTheWholeKernelsBits<TypeParam, 1>();
    layerKeepsTheWholeKernelsBits<TypeParam, 3>();
}

}  // namespace
