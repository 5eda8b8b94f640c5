// One 1920x1080 call of a pyramid-down smoothing kernel, for the benchmark
// beside a scalar loop and the one beside OpenCV: random samples, the
// binomial kernel of the size (1 2 1, 1 4 6 4 1, ...) in Q12 for 16u, Q13
// for 8u and as fractions for 32f, a record laid out as the layer lays it
// out, and the buffer (int32 for 16u, int16 for 8u, float for 32f).
// PyramidDownDecimateRun is the same for the fused 8u kernel that writes the
// 960x540 destination.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "pyramid/down/kernels.h"
#include "tests/pyramid/down/record_fixture.h"

namespace kbrbench {

// The binomial kernel of size k as fractions: C(k - 1, i) / 2^(k - 1).
inline std::vector<float> binomialFull(int kSize) {
    std::vector<float> taps;
    double c = 1;
    for (int i = 0; i < kSize; ++i) {
        taps.push_back(float(c / std::ldexp(1.0, kSize - 1)));
        c = c * (kSize - 1 - i) / (i + 1);
    }
    return taps;
}

// t0 .. tr of the binomial kernel of size k, scaled to `sum` (4096 for 16u,
// 8192 for 8u) and rounded.
inline std::vector<int16_t> binomialTaps(int kSize, int sum) {
    const std::vector<float> full = binomialFull(kSize);
    std::vector<int16_t> taps;
    for (int j = 0; j <= kSize / 2; ++j) taps.push_back(int16_t(std::lround(full[std::size_t(kSize / 2 + j)] * sum)));
    return taps;
}

inline kbr::PyramidDownKernel<uint16_t, int32_t> pyramidDownKernel(uint16_t, int channels, int kSize) {
    if (kSize > 5) return channels == 1 ? kbr::pyrDownFilterN_16u_C1 : kbr::pyrDownFilterN_16u_C3;
    if (channels == 1) return kSize == 3 ? kbr::pyrDownFilter3_16u_C1 : kbr::pyrDownFilter5_16u_C1;
    return kSize == 3 ? kbr::pyrDownFilter3_16u_C3 : kbr::pyrDownFilter5_16u_C3;
}
inline kbr::PyramidDownKernel<uint8_t, int16_t> pyramidDownKernel(uint8_t, int channels, int kSize) {
    if (kSize > 5) return channels == 1 ? kbr::pyrDownFilterN_8u_C1 : kbr::pyrDownFilterN_8u_C3;
    if (channels == 1) return kSize == 3 ? kbr::pyrDownFilter3_8u_C1 : kbr::pyrDownFilter5_8u_C1;
    return kSize == 3 ? kbr::pyrDownFilter3_8u_C3 : kbr::pyrDownFilter5_8u_C3;
}

template <class Sample, class Out>
struct PyramidDownRun {
    static constexpr bool k16u = sizeof(Sample) == 2;
    static constexpr int kTapSum = k16u ? 4096 : 8192, kShift = k16u ? 11 : 15, kRowShift = k16u ? 10 : 8;

    int channels, kSize;
    int64_t n;
    std::vector<int16_t> taps;
    std::vector<Sample> src;
    std::vector<Out> buffer;
    kbrtest::RecordFixture fixture;

    PyramidDownRun(int c, int k)
        : channels(c),
          kSize(k),
          n(int64_t(c) * kW),
          taps(binomialTaps(k, kTapSum)),
          src(std::size_t(n * kH)),
          buffer(std::size_t(n * kH)),
          fixture(kbrtest::RecordShape{k, n, 3 * (k / 2) * c * int64_t(sizeof(Sample)), 16}, taps) {
        fillRandomBelow(src, 5701, 8, k16u ? 65536 : 256);
    }

    void ours() {
        pyramidDownKernel(Sample(), channels, kSize)(src.data(), int32_t(n), buffer.data(), fixture.record(), int32_t(n),
                                                     ImageSize{kW, kH}, kSize, kShift, 3, 0);
    }
};

using PyramidDown16uRun = PyramidDownRun<uint16_t, int32_t>;
using PyramidDown8uRun = PyramidDownRun<uint8_t, int16_t>;

inline kbr::PyramidDownKernel<float, float> pyramidDownKernel(float, int channels, int kSize) {
    if (channels == 1)
        return kSize == 3 ? kbr::pyrDownFilter3_32f_C1 : (kSize == 5 ? kbr::pyrDownFilter5_32f_C1 : kbr::pyrDownFilterN_32f_C1);
    return kSize == 3 ? kbr::pyrDownFilter3_32f_C3 : (kSize == 5 ? kbr::pyrDownFilter5_32f_C3 : kbr::pyrDownFilterN_32f_C3);
}

// t0 .. tr of a whole kernel of odd size.
inline std::vector<float> centreOnward(const std::vector<float>& full) {
    return std::vector<float>(full.begin() + std::ptrdiff_t(full.size() / 2), full.end());
}

// The float kernels: samples in [0, 1), the binomial kernel as fractions
// (the layer's normalised taps), a float buffer.
struct PyramidDown32fRun {
    int channels, kSize;
    int64_t n;
    std::vector<float> taps;
    std::vector<float> src, buffer;
    kbrtest::RecordFixture fixture;

    PyramidDown32fRun(int c, int k)
        : channels(c),
          kSize(k),
          n(int64_t(c) * kW),
          taps(centreOnward(binomialFull(k))),
          src(std::size_t(n * kH)),
          buffer(std::size_t(n * kH)),
          fixture(kbrtest::RecordShape{k, n, 3 * (k / 2) * c * int64_t(sizeof(float)), 16}, taps) {
        fillRandomBelow(src, 6201, 8, 1u << 16);
        for (float& v : src) v *= 0x1p-16f;
    }

    void ours() {
        pyramidDownKernel(float(), channels, kSize)(src.data(), int32_t(n), buffer.data(), fixture.record(), int32_t(n),
                                                    ImageSize{kW, kH}, kSize, 0, 3, 0);
    }
};

struct PyramidDownDecimateRun {
    static constexpr int kDstW = (kW + 1) / 2, kDstH = (kH + 1) / 2, kShift = 18;

    std::vector<int16_t> taps{3072, 2048, 512};
    std::vector<uint8_t> src, dst;
    kbrtest::RecordFixture fixture;

    PyramidDownDecimateRun()
        : src(std::size_t(kPixels)),
          dst(std::size_t(kDstW) * kDstH),
          fixture(kbrtest::RecordShape{5, (kDstW + 1) / 2, 0, 16}, taps) {
        fillRandomBelow(src, 6001, 8, 256);
    }

    void ours() {
        kbr::pyrDownFilter5Decimate2_8u_C1(src.data(), kW, dst.data(), fixture.record(), kDstW, ImageSize{kW, kH}, 5,
                                           kShift, 3, 0);
    }
};

}  // namespace kbrbench
