// The down-sampling pyramid layer on a 1920x1080 source beside a plain scalar
// loop of the same computation: rate 2 with 1 4 6 4 1 and rate 1.5 with a
// 7-tap kernel, every form. The scalar loop smooths separably in single
// precision over a mirrored border into a float image, then decimates or
// interpolates rows and columns. Items are source pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// Only the specializations below exist, so a type and channel count without one fails to compile.
template <class T, int C>
struct Layer;

// Each specialization stores the size query, init and run entry points of one form as constexpr
// function pointers.
#define KBR_DOWN_BENCH_LAYER(T, C, SIZE, INIT, RUN)                                                           \
    template <>                                                                                              \
    struct Layer<T, C> {                                                                                     \
        static constexpr auto size = SIZE;                                                                   \
        static constexpr auto init = INIT;                                                                   \
        static constexpr auto run = RUN;                                                                     \
    };
KBR_DOWN_BENCH_LAYER(uint8_t, 1, kbriPyramidLayerDownGetSize_8u_C1R, kbriPyramidLayerDownInit_8u_C1R,
                     kbriPyramidLayerDown_8u_C1R)
KBR_DOWN_BENCH_LAYER(uint8_t, 3, kbriPyramidLayerDownGetSize_8u_C3R, kbriPyramidLayerDownInit_8u_C3R,
                     kbriPyramidLayerDown_8u_C3R)
KBR_DOWN_BENCH_LAYER(uint16_t, 1, kbriPyramidLayerDownGetSize_16u_C1R, kbriPyramidLayerDownInit_16u_C1R,
                     kbriPyramidLayerDown_16u_C1R)
KBR_DOWN_BENCH_LAYER(uint16_t, 3, kbriPyramidLayerDownGetSize_16u_C3R, kbriPyramidLayerDownInit_16u_C3R,
                     kbriPyramidLayerDown_16u_C3R)
KBR_DOWN_BENCH_LAYER(float, 1, kbriPyramidLayerDownGetSize_32f_C1R, kbriPyramidLayerDownInit_32f_C1R,
                     kbriPyramidLayerDown_32f_C1R)
KBR_DOWN_BENCH_LAYER(float, 3, kbriPyramidLayerDownGetSize_32f_C3R, kbriPyramidLayerDownInit_32f_C3R,
                     kbriPyramidLayerDown_32f_C3R)
#undef KBR_DOWN_BENCH_LAYER

template <class T, int C>
struct Setup {
    // Divisor from source to destination coordinates, as passed to the ROI query and the layer.
    float rate;
    // The kernel normalised to sum 1, used only by the scalar loop.
    std::vector<float> taps;
    std::vector<T> src, dst;
    // Storage for the layer state and its work buffer, sized by the size query.
    std::vector<uint8_t> state, work;
    // Full-resolution float images: rows holds the horizontal pass and smooth the separable
    // result.
    std::vector<float> rows, smooth;
    PyramidLayerDownState* pState = nullptr;
    // Destination size computed from the source size and rate.
    ImageSize down{};

    // Order matters: the ROI query sizes dst, and the size query sizes the state and work that
    // init is given. init runs once here, so ours() times only the layer call.
    Setup(float r, const std::vector<int16_t>& k) : rate(r) {
        src.resize(size_t(kW) * kH * C);
        fillRandomBelow(src, 9, 16, std::is_same_v<T, uint16_t> ? 60000 : 250);
        kbriGetPyramidDownROI(ImageSize{kW, kH}, &down, rate);
        dst.resize(size_t(down.width) * down.height * C);
        int size = 0, bufSize = 0;
        Layer<T, C>::size(ImageSize{kW, kH}, rate, int(k.size()), &size, &bufSize);
        state.resize(size_t(size));
        work.resize(size_t(bufSize));
        using Tap = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;
        // The 32f layers take float taps and the others int16 taps, so the same integer kernel is
        // converted to the matching type.
        std::vector<Tap> given(k.begin(), k.end());
        Layer<T, C>::init(&pState, ImageSize{kW, kH}, rate, given.data(), int(k.size()), 2, state.data(), work.data());
        float sum = 0;
        for (int16_t t : k) sum += float(t);
        // 1 4 6 4 1 sums to 16 and becomes 0.0625 0.25 0.375 0.25 0.0625.
        for (int16_t t : k) taps.push_back(float(t) / sum);
        rows.resize(size_t(kW) * kH * C);
        smooth.resize(size_t(kW) * kH * C);
    }
    void ours() {
        // Bytes per pixel: 3 for 8u C3, so its source stride is 5760 bytes.
        const int e = int(sizeof(T)) * C;
        Layer<T, C>::run(src.data(), kW * e, ImageSize{kW, kH}, dst.data(), down.width * e, down, pState);
    }
    // Reflects without repeating the edge: -1 maps to 1 and n maps to n - 2. It reflects only
    // once, which holds here because r is at most 3.
    static int mirror(int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; }
    KBR_SCALAR void scalar() {
        const int r = int(taps.size()) / 2;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < C; ++c) {
                    float v = 0;
                    // Horizontal pass at full resolution, per channel.
                    for (int l = -r; l <= r; ++l) v += taps[size_t(l + r)] * float(src[(size_t(y) * kW + mirror(x + l, kW)) * C + c]);
                    rows[(size_t(y) * kW + x) * C + c] = v;
                }
        for (int y = 0; y < kH; ++y)
            for (int e = 0; e < kW * C; ++e) {
                float v = 0;
                // Vertical pass over rows of kW * C interleaved elements; the same e on every row
                // keeps the channels apart.
                for (int m = -r; m <= r; ++m) v += taps[size_t(m + r)] * rows[size_t(mirror(y + m, kH)) * kW * C + e];
                smooth[size_t(y) * kW * C + e] = v;
            }
        for (int k = 0; k < down.height; ++k) {
            // Destination row k samples source row k * rate. At rate 1.5, k = 3 gives 4.5, so rows
            // 4 and 5 are blended half and half. On the last source row, jy falls back to iy.
            const float fy = float(k) * rate;
            const int iy = int(fy), jy = iy + 1 < kH ? iy + 1 : iy;
            for (int j = 0; j < down.width; ++j) {
                const float fx = float(j) * rate;
                const int ix = int(fx), jx = ix + 1 < kW ? ix + 1 : ix;
                for (int c = 0; c < C; ++c) {
                    const auto at = [&](int yy, int xx) { return smooth[(size_t(yy) * kW + xx) * C + c]; };
                    const float a = at(iy, ix) + (at(iy, jx) - at(iy, ix)) * (fx - float(ix));
                    const float b = at(jy, ix) + (at(jy, jx) - at(jy, ix)) * (fx - float(ix));
                    // The conversion to T truncates toward zero for the integer types.
                    dst[(size_t(k) * down.width + j) * C + c] = T(a + (b - a) * (fy - float(iy)));
                }
            }
        }
    }
};

template <class T, int C>
void addPair(const std::string& type, float rate, const std::vector<int16_t>& kernel, const std::string& label) {
    // Each side builds its own Setup, so the kernel and the scalar loop never touch each other's
    // buffers.
    registerOursAndScalar(
        "pyramid_layer_down/" + type + " C" + std::to_string(C) + " " + label,
        [=] {
            auto s = std::make_shared<Setup<T, C>>(rate, kernel);
            return std::function<void()>([s] { s->ours(); });
        },
        [=] {
            auto s = std::make_shared<Setup<T, C>>(rate, kernel);
            return std::function<void()>([s] { s->scalar(); });
        });
}

template <class T, int C>
void addForm(const std::string& type) {
    // The integer kernels are given raw: 1 4 6 4 1 sums to 16, and 1 3 6 8 6 3 1 sums to 28.
    addPair<T, C>(type, 2.0f, {1, 4, 6, 4, 1}, "rate 2");
    addPair<T, C>(type, 1.5f, {1, 3, 6, 8, 6, 3, 1}, "rate 1.5 k7");
}

// Runs during static initialisation, registering 6 forms × 2 rates = 12 pairs before main.
const bool kRegistered = [] {
    addForm<uint8_t, 1>("8u");
    addForm<uint8_t, 3>("8u");
    addForm<uint16_t, 1>("16u");
    addForm<uint16_t, 3>("16u");
    addForm<float, 1>("32f");
    addForm<float, 3>("32f");
    return true;
}();

}  // namespace
