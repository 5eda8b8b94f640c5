// One check for both eigenvalue-based measures: a call with an exact-size
// work buffer and a guarded destination of `Measure::kOutputs` floats per
// pixel, compared bit for bit with the per-pixel formula on the composed
// means.
//
// Measure: kOutputs; size(is8u, roi, aperture, window, &size);
// call(source, dst, dstStep, case, value, buffer) for either source type;
// expect(a, b, c, case, out[kOutputs]) from the means of one pixel.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "feature/eigen/eigen_reference.h"
#include "support/caller_block.h"
#include "support/image.h"

namespace eigentest {

template <class Measure, class S>
bool checkMeasure(const kbrtest::TestImage<S>& src, const Case& k, S value, int offset, int pad) {
    constexpr bool is8u = sizeof(S) == 1;
    constexpr int n = Measure::kOutputs;
    const int w = src.width(), h = src.height();
    const std::string what = describe(k, w, h, is8u);
    int size = 0;
    EXPECT_EQ(Measure::size(is8u, ImageSize{w, h}, k.aperture, k.window, &size), StatusOk);
    kbrtest::CallerBlock buf(size, offset);
    kbrtest::TestImage<float> dst(n * w, h, 1, 0, pad, 4);
    dst.fill([](int, int, int) { return -7.0f; });
    const StatusCode st = Measure::call(src, dst.roi(), dst.stepInt(), k, value, buf.data());
    if (st != StatusOk) {
        ADD_FAILURE() << what << ": status " << st;
        return false;
    }
    if (!dst.guardsIntact() || !buf.guardsIntact()) {
        ADD_FAILURE() << what << ": write outside the destination or the buffer";
        return false;
    }
    Means m;
    EXPECT_EQ(composeFor(src, k, value, m), StatusOk);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            float expect[n];
            Measure::expect(m.a[i], m.b[i], m.c[i], k, expect);
            for (int j = 0; j < n; ++j)
                if (bits(dst.at(n * x + j, y)) != bits(expect[j])) {
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") output " << j << " "
                                  << dst.at(n * x + j, y) << " expected " << expect[j];
                    return false;
                }
        }
    return true;
}

}  // namespace eigentest
