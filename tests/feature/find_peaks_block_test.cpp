// The 3x3 peak finder's work buffer at every offset from a 64-byte boundary
// (its rows start at the buffer's first 32-byte boundary): both types and
// norms, widths with every remainder of the groups of four, the same peaks
// and nothing written beyond the reported size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::CallerBlock;
using kbrtest::Rng;
using kbrtest::TestImage;

template <class T>
void sweep(int w, int h, int norm, Rng& rng) {
    const std::string what = std::string(sizeof(T) == 4 && T(0.5) != T(0) ? "32f " : "32s ") + std::to_string(w) +
                             "x" + std::to_string(h) + " norm " + std::to_string(norm);
    TestImage<T> img(w, h, 1, 0, 8);
    img.fill([&](int, int, int) { return T(rng.uniformInt(-6, 6)); });
    int size = 0;
    ASSERT_EQ(kbriFindPeaks3x3GetBufferSize_32f_C1R(w, &size), StatusOk);
    int found = 0;
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        CallerBlock buffer(size, offset);
        std::vector<Point> peaks(64, Point{-1, -1});
        int count = -1;
        StatusCode s;
        if constexpr (std::is_same_v<T, float>)
            s = kbriFindPeaks3x3_32f_C1R(img.roi(), img.stepInt(), ImageSize{w, h}, 2.5f, peaks.data(),
                                         int(peaks.size()), &count, norm, 1, buffer.data());
        else
            s = kbriFindPeaks3x3_32s_C1R(img.roi(), img.stepInt(), ImageSize{w, h}, 2, peaks.data(),
                                         int(peaks.size()), &count, norm, 1, buffer.data());
        EXPECT_EQ(s, StatusOk) << what;
        EXPECT_TRUE(buffer.guardsIntact()) << what << " offset " << offset;
        found = count;
        std::vector<uint8_t> out = kbrtest::bytesOf(peaks.data(), peaks.size());
        out.push_back(uint8_t(count));
        return out;
    });
    EXPECT_GT(found, 0) << what;
}

TEST(FindPeaksBlocks, BuffersAtEveryOffset) {
    Rng rng(9950);
    for (const int w : {3, 4, 5, 6, 7, 13, 37})
        for (const int norm : {NormInf, NormL1}) {
            sweep<float>(w, 9, norm, rng);
            sweep<int32_t>(w, 9, norm, rng);
        }
}

}  // namespace
