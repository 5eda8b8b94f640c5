// The Canny detectors' work buffers at every offset from a 64-byte boundary
// (the layout starts at the block's first 32-byte boundary): every
// detector and norm, 16-bit and 32-bit stack entries, the same edges and
// no byte written beyond the reported size.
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

// Runs every Canny detector and norm on one set of derivatives, placing the work buffer at each
// offset that kbrtest::expectSameAtEveryBlockOffset supplies, and compares the returned bytes
// across those offsets. Derivatives builds the 16-bit and float inputs once for each size. sweep
// asks the size query that matches the form, then for each offset allocates a CallerBlock of that
// size and calls detect, which hands off to one of the four entry points. Each call also checks
// the guard bytes around the destination and the buffer. The order of Form matters, because forms
// from Canny16sL1 on use the _L size query.
enum class Form { Canny16s, Canny32f, Canny16sL1, Canny16sL2, Canny32fL1, Canny32fL2 };

struct Derivatives {
    TestImage<int16_t> dx, dy;
    TestImage<float> fx, fy;
    // Blocks of one gradient with noise: edges in every sector, plateaus.
    Derivatives(Rng& rng, int w, int h) : dx(w, h, 1, 0, 2), dy(w, h, 1, 0, 6), fx(w, h, 1, 0, 4), fy(w, h, 1, 0, 0) {
        // There are 64 base gradients, each component in [-300, 300]. Pixels in the same 3x3 block
        // share one base, so magnitudes are nearly flat inside a block and change at block
        // boundaries.
        std::vector<int> gx(64), gy(64);
        for (int k = 0; k < 64; ++k) gx[size_t(k)] = int(rng.uniformInt(-300, 300)), gy[size_t(k)] = int(rng.uniformInt(-300, 300));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The block index steps by 1 per block across and by 7 per block row, wrapping at
                // 64. For x = 4, y = 5 it is 1 + 7 * 1 = 8.
                const size_t b = size_t((x / 3 + 7 * (y / 3)) % 64);
                dx.at(x, y) = int16_t(gx[b] + rng.uniformInt(-20, 20));
                dy.at(x, y) = int16_t(gy[b] + rng.uniformInt(-20, 20));
                // The float derivatives are the 16-bit ones shifted by 0.25 and -0.5, so the float
                // path sees the same pattern without integral inputs.
                fx.at(x, y) = float(dx.at(x, y)) + 0.25f;
                fy.at(x, y) = float(dy.at(x, y)) - 0.5f;
            }
    }
};

// The non-_L entry points take ImageSize and int steps from stepInt. The _L ones take ImageSizeL,
// step() and a norm. The final return is reached only for a value outside Form.
StatusCode detect(Form form, const Derivatives& d, TestImage<uint8_t>& dst, float low, float high, uint8_t* buffer) {
    const ImageSize roi{dst.width(), dst.height()};
    const ImageSizeL roiL{dst.width(), dst.height()};
    // norm reaches only the _L entry points, and it is L2 only for the two L2 forms.
    const int norm = form == Form::Canny16sL2 || form == Form::Canny32fL2 ? GradientNormL2 : GradientNormL1;
    switch (form) {
    case Form::Canny16s:
        return kbriCanny_16s8u_C1R(d.dx.roi(), d.dx.stepInt(), d.dy.roi(), d.dy.stepInt(), dst.roi(), dst.stepInt(),
                                   roi, low, high, buffer);
    case Form::Canny32f:
        return kbriCanny_32f8u_C1R(d.fx.roi(), d.fx.stepInt(), d.fy.roi(), d.fy.stepInt(), dst.roi(), dst.stepInt(),
                                   roi, low, high, buffer);
    case Form::Canny16sL1:
    case Form::Canny16sL2:
        return kbriCanny_16s8u_C1R_L(d.dx.roi(), d.dx.step(), d.dy.roi(), d.dy.step(), dst.roi(), dst.step(), roiL,
                                     low, high, norm, buffer);
    case Form::Canny32fL1:
    case Form::Canny32fL2:
        return kbriCanny_32f8u_C1R_L(d.fx.roi(), d.fx.step(), d.fy.roi(), d.fy.step(), dst.roi(), dst.step(), roiL,
                                     low, high, norm, buffer);
    }
    return StatusBadArgument;
}

void sweep(const Derivatives& d, Form form, bool sizeL, const std::string& what) {
    const int w = d.dx.width(), h = d.dx.height();
    // Both queries store into one int64, so a single CallerBlock constructor serves either.
    int64_t size = 0;
    if (sizeL) {
        ASSERT_EQ(kbriCannyGetSize_L(ImageSizeL{w, h}, &size), StatusOk);
    } else {
        int size32 = 0;
        ASSERT_EQ(kbriCannyGetSize(ImageSize{w, h}, &size32), StatusOk);
        size = size32;
    }
    int edges = 0;
    // The status is appended as the last byte, so a status that changes with the offset also shows
    // up as a difference.
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        CallerBlock buffer(size, offset);
        TestImage<uint8_t> dst(w, h, 1, 0, 3);
        // 0x77 is neither 0 nor 255, so a pixel left unwritten at one offset and written at
        // another is visible.
        dst.fill([](int, int, int) { return 0x77; });
        const StatusCode s = detect(form, d, dst, 40.0f, 150.0f, buffer.data());
        EXPECT_TRUE(dst.guardsIntact() && buffer.guardsIntact()) << what << " offset " << offset;
        std::vector<uint8_t> out = kbrtest::bytesOf(dst);
        // edges is reset on each call, so after the sweep it holds the count from the last offset
        // only.
        edges = 0;
        for (uint8_t b : out) edges += b == 255;
        out.push_back(uint8_t(s));
        return out;
    });
    // Fails when the output has no edges, where equal bytes at every offset would prove little.
    EXPECT_GT(edges, 0) << what;
}

TEST(CannyBlocks, BuffersAtEveryOffset) {
    Rng rng(9600);
    const Form forms[] = {Form::Canny16s,   Form::Canny32f,   Form::Canny16sL1,
                          Form::Canny16sL2, Form::Canny32fL1, Form::Canny32fL2};
    // 16-bit stack entries; widths with every remainder of the groups of
    // eight magnitudes and four suppressed pixels.
    for (const ImageSize size : {ImageSize{37, 11}, ImageSize{13, 6}, ImageSize{3, 4}}) {
        const Derivatives d(rng, size.width, size.height);
        // int(f) >= Canny16sL1 selects the _L size query for the four _L forms.
        for (const Form f : forms)
            sweep(d, f, int(f) >= int(Form::Canny16sL1),
                  "form " + std::to_string(int(f)) + " " + std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    // 32-bit stack entries: a side above 65532.
    const Derivatives wide(rng, 65533, 2);
    // One 16-bit non-_L form and one float _L form cover both size queries at 65533 columns.
    sweep(wide, Form::Canny16s, false, "65533x2 16s");
    sweep(wide, Form::Canny32fL2, true, "65533x2 32f L2");
}

}  // namespace
