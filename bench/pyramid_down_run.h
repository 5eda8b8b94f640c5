// One 1920x1080 call of a 16u pyramid-down smoothing kernel, for the
// benchmark beside a scalar loop and the one beside OpenCV: random samples,
// the binomial kernel of 3 or 5 taps in Q12 (1 2 1, 1 4 6 4 1), a record laid
// out as the layer lays it out, and the int32 buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "pyramid/down/kernels.h"
#include "tests/pyramid/down/record_fixture.h"

namespace kbrbench {

// t0 .. tr of the binomial kernels in Q12, and the kernels as fractions.
inline std::vector<int16_t> binomialQ12(int kSize) {
    return kSize == 3 ? std::vector<int16_t>{2048, 1024} : std::vector<int16_t>{1536, 1024, 256};
}
inline std::vector<float> binomialFull(int kSize) {
    return kSize == 3 ? std::vector<float>{0.25f, 0.5f, 0.25f}
                      : std::vector<float>{0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
}

struct PyramidDown16uRun {
    int channels, kSize;
    int64_t n;
    std::vector<uint16_t> src;
    std::vector<int32_t> buffer;
    kbrtest::RecordFixture fixture;

    PyramidDown16uRun(int c, int k)
        : channels(c),
          kSize(k),
          n(int64_t(c) * kW),
          src(std::size_t(n * kH)),
          buffer(std::size_t(n * kH)),
          fixture(kbrtest::RecordShape{k, n, 0, 16}, binomialQ12(k)) {
        fillRandomBelow(src, 5701, 8, 65536);
    }

    kbr::PyramidDownKernel<uint16_t, int32_t> kernel() const {
        if (channels == 1) return kSize == 3 ? kbr::pyrDownFilter3_16u_C1 : kbr::pyrDownFilter5_16u_C1;
        return kSize == 3 ? kbr::pyrDownFilter3_16u_C3 : kbr::pyrDownFilter5_16u_C3;
    }

    void ours() {
        kernel()(src.data(), int32_t(n), buffer.data(), fixture.record(), int32_t(n), ImageSize{kW, kH}, kSize, 11, 3, 0);
    }
};

}  // namespace kbrbench
