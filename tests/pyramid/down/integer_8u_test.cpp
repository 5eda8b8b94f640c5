// The integer kernels' template with 8-bit samples, rows shifted by 8, the
// scale 2^-15 and an int16 buffer: the same reference with those
// parameters, bit for bit, saturation at both ends included.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harness.h"
#include "pyramid/down/integer.h"
#include "support/random.h"

namespace {

using namespace kbrtest;

constexpr int kRowShift = 8, kShift = 15;

template <int C, int R>
void integer8u(const uint8_t* src, int32_t srcStep, int16_t* buffer, kbr::PyramidDownKernelRecord* record,
               int32_t rowLength, ImageSize roi, int32_t kSize, int32_t shift, int32_t flags, int32_t sliceIndex) {
    kbr::runPyramidDown<kbr::IntegerKernel<uint8_t, C, R, kRowShift, int16_t>>(
        {src, srcStep, buffer, record, rowLength, roi, kSize, shift, flags, sliceIndex});
}

struct Form {
    kbr::PyramidDownKernel<uint8_t, int16_t> kernel;
    int channels, kSize;
};

const Form kForms[] = {{integer8u<1, 1>, 1, 3}, {integer8u<1, 2>, 1, 5}, {integer8u<3, 1>, 3, 3}, {integer8u<3, 2>, 3, 5}};

TEST(PyramidDownInteger8u, MatchesTheReference) {
    Rng rng(5710);
    int combo = 0;
    for (const Form& f : kForms)
        for (int w = f.kSize + 1; w <= 40; w += 1 + int(rng.uniformInt(0, 2)))
            for (int h = f.kSize + 1; h <= 2 * f.kSize + 3; h += 2, ++combo) {
                const int r = f.kSize / 2;
                // Q13 taps summing to about 8192, or any int16 taps: 8-bit rows stay exact in 32 bits and
                // the vertical sums reach beyond the int16 range on both sides.
                std::vector<int16_t> taps;
                if (combo % 3 == 0) taps = r == 1 ? std::vector<int16_t>{4096, 2048} : std::vector<int16_t>{3072, 2048, 512};
                else
                    for (int j = 0; j <= r; ++j) taps.push_back(int16_t(rng.uniformInt(-32768, 32767)));
                const CallShape shape{w, h, f.channels, f.kSize, combo % 4, int(rng.uniformInt(0, 15)),
                                      int(rng.uniformInt(0, 9)), int(rng.uniformInt(0, 8)), int(rng.uniformInt(0, 7)),
                                      kShift};
                KernelCall<uint8_t, int16_t> call(shape, taps);
                call.image().fillRandom(rng, 0, combo % 2 == 0 ? 255 : 2);
                call.check(f.kernel, call.reference(kRowShift), rng.next());
                call.expectLastWindow(kRowShift);
                if (HasFatalFailure()) return;
            }
}

// A flat 200 with taps summing to 8192 gives 8 x 200 everywhere.
TEST(PyramidDownInteger8u, FlatImageGivesEightTimesTheValue) {
    KernelCall<uint8_t, int16_t> call(CallShape{4, 4, 1, 3, 3, 0, 0, 0, 0, kShift}, {4096, 2048});
    call.image().fill([](int, int, int) { return 200; });
    for (int16_t v : call.run(kForms[0].kernel)) ASSERT_EQ(v, 1600);
}

}  // namespace
