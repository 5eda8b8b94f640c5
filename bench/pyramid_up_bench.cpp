// The up-sampling pyramid layer at a 1920x1080 destination beside a plain
// scalar loop of the same computation: rate 2 from 960x540 with 1 4 6 4 1
// (the binomial paths of the one-channel 8u and 32f layers, the
// interpolating method elsewhere) and rate 1.5 from 1280x720 with a 5-tap
// kernel. The scalar loop resamples the rows of a mirrored copy, then its
// columns, with per-position weight lists. Items are destination pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// Raw integer kernels: the scalar loop normalises them by their sums, 16 and 13.
const std::vector<int16_t> kBinomial = {1, 4, 6, 4, 1};
const std::vector<int16_t> kSmooth5 = {1, 3, 5, 3, 1};

template <class T, int C>
struct Layer;

#define KBR_UP_BENCH_LAYER(T, C, SIZE, INIT, RUN)                                                             \
    template <>                                                                                              \
    struct Layer<T, C> {                                                                                     \
        static constexpr auto size = SIZE;                                                                   \
        static constexpr auto init = INIT;                                                                   \
        static constexpr auto run = RUN;                                                                     \
    };
KBR_UP_BENCH_LAYER(uint8_t, 1, kbriPyramidLayerUpGetSize_8u_C1R, kbriPyramidLayerUpInit_8u_C1R, kbriPyramidLayerUp_8u_C1R)
KBR_UP_BENCH_LAYER(uint8_t, 3, kbriPyramidLayerUpGetSize_8u_C3R, kbriPyramidLayerUpInit_8u_C3R, kbriPyramidLayerUp_8u_C3R)
KBR_UP_BENCH_LAYER(uint16_t, 1, kbriPyramidLayerUpGetSize_16u_C1R, kbriPyramidLayerUpInit_16u_C1R,
                   kbriPyramidLayerUp_16u_C1R)
KBR_UP_BENCH_LAYER(uint16_t, 3, kbriPyramidLayerUpGetSize_16u_C3R, kbriPyramidLayerUpInit_16u_C3R,
                   kbriPyramidLayerUp_16u_C3R)
KBR_UP_BENCH_LAYER(float, 1, kbriPyramidLayerUpGetSize_32f_C1R, kbriPyramidLayerUpInit_32f_C1R,
                   kbriPyramidLayerUp_32f_C1R)
KBR_UP_BENCH_LAYER(float, 3, kbriPyramidLayerUpGetSize_32f_C3R, kbriPyramidLayerUpInit_32f_C3R,
                   kbriPyramidLayerUp_32f_C3R)
#undef KBR_UP_BENCH_LAYER

template <class T, int C>
struct Setup {
    // Source size; the destination is always kW × kH.
    int sw, sh;
    float rate;
    std::vector<int16_t> kernel;
    std::vector<T> src, dst;
    std::vector<uint8_t> state;
    PyramidLayerUpState* pState = nullptr;

    // The size query and init both take the destination size, and init runs once here, so ours()
    // times only the layer call. This layer is given no work buffer.
    Setup(int srcW, int srcH, float r, const std::vector<int16_t>& k) : sw(srcW), sh(srcH), rate(r), kernel(k) {
        src.resize(size_t(sw) * sh * C);
        dst.resize(size_t(kW) * kH * C);
        fillRandomBelow(src, 7, 16, std::is_same_v<T, uint16_t> ? 60000 : 250);
        int size = 0;
        Layer<T, C>::size(ImageSize{kW, kH}, rate, int(k.size()), &size);
        state.resize(size_t(size));
        using Tap = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;
        std::vector<Tap> taps(k.begin(), k.end());
        Layer<T, C>::init(&pState, ImageSize{kW, kH}, rate, taps.data(), int(k.size()), 2, state.data());
    }
    void ours() {
        // The source stride follows sw and the destination stride follows kW, both in bytes.
        const int e = int(sizeof(T)) * C;
        Layer<T, C>::run(src.data(), sw * e, ImageSize{sw, sh}, dst.data(), kW * e, ImageSize{kW, kH}, pState);
    }
};

// ---------------------------------------------------------------------------
// The scalar loop
// ---------------------------------------------------------------------------

struct Weight {
    int sample;  // index into the mirrored copy
    // The weight of this sample at this position; for a fractional position it is a blend of two
    // neighbouring taps.
    float w;
    // Set when the sample lands on a whole position within the smallest normal float.
    bool exact;
    // The Q13 tap used only for exact samples on the 8u path; it is 0 otherwise.
    int32_t tap;
};

// For every position, the samples of the copy (offset by e) that reach it.
std::vector<std::vector<Weight>> weightLists(int n, int samples, float rate, const std::vector<float>& k,
                                             const std::vector<int32_t>& ik) {
    // e is the kernel radius. s runs from -e so that s + e indexes the bordered copy, which has e
    // mirrored samples on each side.
    const int e = int(k.size()) / 2;
    std::vector<std::vector<Weight>> lists(static_cast<size_t>(n));
    for (int s = -e; s < samples - e; ++s) {
        const float u = float(s) * rate;
        // idx is the floor of u: for u = -1.5, floor(98.5) - 100 gives -2, leaving f = 0.5.
        const int idx = int(std::floor(100.0f + u)) - 100;
        const float f = u - float(idx);
        const bool exact = std::fabs(f) <= 0x1p-126f;
        // An exact sample reaches the 2e + 1 positions idx - e .. idx + e with tap j. A fractional
        // one reaches the 2e positions idx - e + 1 .. idx + e, blending taps j and j + 1 by f. At
        // rate 1.5 with e = 2, s = 1 gives u = 1.5 and idx = 1, reaching positions 0..3, with
        // position 0 weighted 0.5k0 + 0.5k1.
        for (int j = 0; j < (exact ? 2 * e + 1 : 2 * e); ++j) {
            const int p = exact ? idx - e + j : idx - e + 1 + j;
            // Positions outside the destination are dropped, so lists near the edges sum to less.
            if (p < 0 || p >= n) continue;
            const float w = exact ? k[size_t(j)] : k[size_t(j)] * f + (1.0f - f) * k[size_t(j + 1)];
            lists[size_t(p)].push_back({s + e, w, exact, exact ? ik[size_t(j)] : 0});
        }
    }
    return lists;
}

// Periodic reflection for any offset (n = 4, period 6: -1 maps to 1 and 4 maps to 2). n == 1
// returns early because the period would be 0.
inline int mirrorIndex(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * (n - 1);
    int m = i % period;
    if (m < 0) m += period;
    return m >= n ? period - m : m;
}

template <class T, int C>
KBR_SCALAR void scalarUp(Setup<T, C>& s) {
    constexpr bool is8u = std::is_same_v<T, uint8_t>;
    const int e = int(s.kernel.size()) / 2;
    // The stored taps of the state: Q13 integers, or floats summing to 1.
    float sum = 0.0f;
    for (int16_t v : s.kernel) sum += float(v);
    std::vector<float> k;
    std::vector<int32_t> ik;
    for (int16_t v : s.kernel) {
        // The Q13 tap: for 6 in a sum of 16, 24 / 32 × 8192 + 0.5 gives 6144, and the shift gives
        // 3072. For 1 it gives 512. The integer forms then weight with these values, held as
        // floats in k.
        const int32_t q = int32_t(float(4 * v) / (sum * 2.0f) * 8192.0f + 0.5f) >> 1;
        ik.push_back(q);
        k.push_back(std::is_same_v<T, float> ? float(v) / sum : float(q));
    }
    // The bordered copy adds e samples on every side.
    const int bw = s.sw + 2 * e, bh = s.sh + 2 * e;
    const auto rowLists = weightLists(kW, bw, s.rate, k, ik);
    const auto colLists = weightLists(kH, bh, s.rate, k, ik);
    // The reciprocal of each position's summed weight: 32768 / w for 8u, 1 / w otherwise. A sum no
    // larger than the smallest normal float is stored unchanged.
    std::vector<float> table(size_t(std::max(kW, kH)));
    for (int p = 0; p < int(table.size()); ++p) {
        float w = 0.0f;
        for (const Weight& x : (p < kW ? rowLists : colLists)[size_t(p)]) w += x.w;
        table[size_t(p)] = std::fabs(w) > 0x1p-126f ? (is8u ? 32768.0f : 1.0f) / w : w;
    }
    // Fills the bordered copy by mirroring the source, so every weight list indexes it without
    // bounds checks.
    std::vector<T> copy(size_t(bw) * bh * C);
    for (int t = 0; t < bh; ++t)
        for (int x = 0; x < bw; ++x)
            for (int c = 0; c < C; ++c)
                copy[(size_t(t) * bw + x) * C + c] =
                    s.src[(size_t(mirrorIndex(t - e, s.sh)) * s.sw + mirrorIndex(x - e, s.sw)) * C + c];
    std::vector<float> rows(size_t(bh) * kW * C);
    for (int t = 0; t < bh; ++t)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < C; ++c) {
                float acc = 0.0f;
                int32_t iacc = 0;
                for (const Weight& w : rowLists[size_t(x)]) {
                    const T b = copy[(size_t(t) * bw + w.sample) * C + c];
                    // 16u and 32f accumulate in float. 8u adds exact Q13 products as integers, and
                    // each fractional product rounded half up.
                    if (!is8u) acc += float(b) * w.w;
                    else if (w.exact) iacc += w.tap * int32_t(b);
                    else iacc += int32_t(double(float(b) * w.w) + 0.5);
                }
                // For 8u, the integer sum is scaled by the table, rounded with +128 and shifted
                // down 8 bits.
                rows[(size_t(t) * kW + x) * C + c] =
                    is8u ? float(int32_t(float(iacc) * table[size_t(x)] + 128.0f) >> 8) : acc * table[size_t(x)];
            }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * C; ++x) {
            float acc = 0.0f;
            int32_t iacc = 0;
            for (const Weight& w : colLists[size_t(y)]) {
                // w.sample is a row of the bordered height, and x steps over the interleaved
                // elements.
                const float r = rows[(size_t(w.sample) * kW) * C + x];
                if (!is8u) acc += r * w.w;
                else if (w.exact) iacc += w.tap * int32_t(r);
                else iacc += int32_t(r * w.w);
            }
            T& out = s.dst[size_t(y) * kW * C + x];
            // For 8u, adding 2^21 before the 22-bit shift rounds half up, then the result is
            // clamped to 0..255. 16u is clamped to 0..65535 and truncated; 32f is stored as is.
            if constexpr (is8u) out = T(std::min(std::max(int32_t(float(iacc) * table[size_t(y)] + 2097152.0f) >> 22, 0), 255));
            else if constexpr (std::is_same_v<T, uint16_t>) out = T(std::min(std::max(acc * table[size_t(y)], 0.0f), 65535.0f));
            else out = acc * table[size_t(y)];
        }
}

template <class T, int C>
void addPair(const std::string& type, int srcW, int srcH, float rate, const std::vector<int16_t>& kernel) {
    // Any rate other than 2 is labelled "1.5".
    const std::string name = "PyramidLayerUp/" + type + " C" + std::to_string(C) + " rate " +
                             (rate == 2.0f ? std::string("2") : std::string("1.5"));
    registerOursAndScalar(
        name,
        [=] {
            auto s = std::make_shared<Setup<T, C>>(srcW, srcH, rate, kernel);
            return std::function<void()>([s] { s->ours(); });
        },
        [=] {
            auto s = std::make_shared<Setup<T, C>>(srcW, srcH, rate, kernel);
            return std::function<void()>([s] { scalarUp(*s); });
        });
}

template <class T, int C>
void addForm(const std::string& type) {
    // Sources are 960x540 at rate 2 and 1280x720 at rate 1.5, each reaching the 1920x1080
    // destination.
    addPair<T, C>(type, kW / 2, kH / 2, 2.0f, kBinomial);
    addPair<T, C>(type, kW * 2 / 3, kH * 2 / 3, 1.5f, kSmooth5);
}

// Runs during static initialisation, registering 6 forms × 2 rates = 12 pairs.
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
