// The exported float fixed-kernel filters against a double-precision 2-D
// correlation over the explicitly bordered image: exact on small-integer
// images, within a few rounding steps of the terms on random floats. Buffer
// sizes, argument checks and the store kind.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixed_reference.h"
#include "kbrcv.h"
#include "support/cache_double.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

using Filter = StatusCode(KBR_CALL*)(const float*, int, float*, int, ImageSize, MaskCode, BorderWord, float, uint8_t*);
using SizeFn = StatusCode(KBR_CALL*)(ImageSize, MaskCode, int*);

// One exported float filter with its buffer-size query, the kernel the reference correlates with,
// and whether the reference output is scaled to a mean.
struct FilterCase {
    const char* name;
    Filter fn;
    SizeFn size;
    std::vector<int> (*kernel)(int n);  // the 2-D kernel, row-major
    bool mean;  // the window sum times the float nearest 1/n^2
};

const FilterCase kFilters[] = {
    {"Laplacian", kbriFilterLaplacianBorder_32f_C1R, kbriFilterLaplacianGetBufferSize_32f_C1R, fixedref::laplacianKernel,
     false},
    {"Lowpass", kbriFilterLowpassBorder_32f_C1R, kbriFilterLowpassGetBufferSize_32f_C1R, fixedref::boxKernel, true},
    {"SobelCross", kbriFilterSobelCrossBorder_32f_C1R, kbriFilterSobelCrossGetBufferSize_32f_C1R,
     fixedref::sobelCrossKernel, false},
};

// The mean constants as exact bit patterns, so the expected value is multiplied by exactly these
// floats: c9 serves the 3x3 mask and c25 the 5x5 one.
const float c9 = std::bit_cast<float>(0x3DE38E39u);
const float c25 = std::bit_cast<float>(0x3D23D70Au);

// A work buffer of exactly the reported size, starting `offset` bytes past
// a 16-byte boundary (any alignment is allowed).
struct WorkBuffer {
    // Holds bytes plus offset bytes, so the filter gets exactly the reported size starting at p; a
    // read or write past it lands outside the vector.
    std::vector<uint8_t> storage;
    uint8_t* p;
    WorkBuffer(SizeFn size, ImageSize roi, MaskCode mask, int offset = 0) {
        int bytes = 0;
        // EXPECT rather than ASSERT, so a failed query leaves bytes at 0 and the filter call
        // itself then reports the mismatch.
        EXPECT_EQ(size(roi, mask, &bytes), StatusOk);
        storage.resize(std::size_t(bytes) + std::size_t(offset));
        p = storage.data() + offset;
    }
};

// Runs one filter on one case and compares every pixel with the reference.
void checkFilter(const FilterCase& f, int n, int word, int width, int height, bool integers, Rng& rng) {
    SCOPED_TRACE(std::string(f.name) + " n " + std::to_string(n) + " word " + std::to_string(word) + " size " +
                 std::to_string(width) + "x" + std::to_string(height) + (integers ? " integers" : " floats"));
    // Byte offsets 0, 4, 8 or 12 for the source, so its rows start at varying positions relative
    // to a 16-byte boundary.
    const int offset = int(rng.uniformInt(0, 3)) * 4;
    TestImage<float> src(width, height, 1, 2, int(rng.uniformInt(0, 3)) * 4, offset);
    if (integers) src.fillRandom(rng, -20, 20);
    else src.fillRandom(rng, -100, 100);
    // Rounding makes every pixel an integer in [-20, 20]. Each 5x5 term is then at most 24 x 20,
    // and a window's sum of magnitudes at most 112 x 20 = 2240, far below 2^24, so every float
    // step is exact and the tolerance can be zero.
    if (integers) src.fill([&](int x, int y, int) { return std::round(src.at(x, y)); });
    const float value = integers ? float(rng.uniformInt(-20, 20)) : float(rng.uniformReal(-100, 100));
    TestImage<float> dst(width, height, 1, 0, int(rng.uniformInt(0, 2)) * 8, int(rng.uniformInt(0, 3)) * 4);
    dst.fillRandom(rng, -1e6, 1e6);  // the first pass overwrites whatever is there
    const MaskCode mask = n == 3 ? MaskCode3x3 : MaskCode5x5;
    // A work-buffer offset of 0..15 bytes, so no alignment of the buffer is assumed.
    WorkBuffer buffer(f.size, {width, height}, mask, int(rng.uniformInt(0, 15)));
    ASSERT_EQ(f.fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {width, height}, mask, word, value, buffer.p),
              StatusOk);
    // The guards around dst catch any store outside the ROI rows.
    ASSERT_TRUE(dst.guardsIntact());
    const std::vector<int> K = f.kernel(n);
    // The reference builds the bordered copy itself from the same word and value, so the
    // comparison checks each border rule as well as the arithmetic.
    const auto bordered = fixedref::borderedFor(src, word, value, n);
    const auto sums = kbrtest::correlateDouble(bordered, K.data(), n, n, n / 2, n / 2);
    // The sum of |term| per output, used below to scale the rounding bound to the size of the
    // terms rather than to the result, which may cancel to near zero.
    const auto magnitude = fixedref::magnitudes(bordered, K, n);
    const float c = n == 3 ? c9 : c25;
    // The magnitudes are of the unscaled window sum, so for the mean the bound is scaled down by
    // the same constant.
    const double scale = f.mean ? double(c) : 1.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double sum = sums.at(x, y);
            // The mean is the float sum times the float constant, rounded once.
            const double want = f.mean ? double(float(sum) * c) : sum;
            // Random floats: the two passes of a 5x5 make at most 18 single-
            // precision roundings of the terms' magnitude (24 x 2^-24 covers them).
            const double tol = integers ? 0.0 : 12 * double(FLT_EPSILON) * magnitude.at(x, y) * scale;
            ASSERT_LE(std::fabs(double(dst.at(x, y)) - want), tol) << "x " << x << " y " << y;
        }
}

TEST(FixedFilter32f, EveryFilterMaskBorderAndSizeMatchesTheTwoDimensionalKernel) {
    Rng rng(2701);
    // Border words mixing low-nibble kinds with high-bit side flags, as the reference decodes
    // them.
    const int words[] = {0x01, 0x03, 0x06, 0x13, 0x36, 0xC6, 0xF0, 0xF1, 0x23, 0x83};
    // Sizes run from 1x1 through both narrow and wide rows and through tall images, so every edge
    // case of the ring of rows is reached.
    const int sizes[][2] = {{1, 1}, {2, 1}, {2, 5}, {7, 2}, {11, 17}, {21, 18}, {20, 19}, {13, 34}, {64, 300}};
    for (const FilterCase& f : kFilters)
        for (int n : {3, 5})
            for (int word : words)
                for (const auto& s : sizes)
                    for (bool integers : {true, false}) {
                        checkFilter(f, n, word, s[0], s[1], integers, rng);
                        // An ASSERT inside checkFilter returns only from checkFilter; this stops
                        // the whole sweep at the first fatal failure instead of printing thousands
                        // of them.
                        if (::testing::Test::HasFatalFailure()) return;
                    }
}

// Calls a filter on a w x h image filled by `pixel`, returns the result.
template <class Pixel>
std::vector<float> run(Filter fn, SizeFn size, int n, int word, float value, int w, int h, Pixel&& pixel) {
    TestImage<float> src(w, h, 1, 2);
    // The lambda is also called for the margin around the ROI, so side flags that read memory see
    // the same pattern.
    src.fill([&](int x, int y, int) { return pixel(x, y); });
    TestImage<float> dst(w, h);
    const MaskCode mask = n == 3 ? MaskCode3x3 : MaskCode5x5;
    WorkBuffer buffer(size, {w, h}, mask);
    EXPECT_EQ(fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h}, mask, word, value, buffer.p), StatusOk);
    // The output is row-major, with pixel (x, y) at index y * w + x.
    std::vector<float> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(dst.at(x, y));
    return out;
}

// Every value the filter reads, inside the ROI or from any border, is 1, so each output is float(n
// * n) times the mean constant, which must round to exactly 1.0f.
TEST(FixedFilter32f, LowpassOfOnesIsExactlyOne) {
    for (int n : {3, 5})
        for (int word : {BorderRepeatEdge, BorderReflect, BorderFixedValue, BorderReadAll})
            for (int w : {4, 30})
                for (float v : run(kbriFilterLowpassBorder_32f_C1R, kbriFilterLowpassGetBufferSize_32f_C1R, n, word,
                                   1.0f, w, 9, [](int, int) { return 1.0f; }))
                    ASSERT_EQ(v, 1.0f) << "n " << n << " word " << word << " width " << w;
}

// Both Laplacian kernels sum to zero (3x3: 4 x 2 - 8; 5x5 rows: 16, 0, -32, 0, 16), so a constant
// window gives exactly 0.
TEST(FixedFilter32f, Laplacian5x5OfAConstantVanishesExceptNearADifferentBorderValue) {
    for (int w : {7, 23}) {
        for (int word : {BorderRepeatEdge, BorderReflect, BorderFixedValue})
            for (float v : run(kbriFilterLaplacianBorder_32f_C1R, kbriFilterLaplacianGetBufferSize_32f_C1R, 5, word,
                               3.5f, w, 9, [](int, int) { return 3.5f; }))
                ASSERT_EQ(v, 0.0f) << "word " << word;
        // With a fixed border value of 1.0 beside a 3.5 image, every output whose 5x5 window
        // crosses the edge (within 2 pixels of it) sees the two values mixed and is nonzero.
        const auto out = run(kbriFilterLaplacianBorder_32f_C1R, kbriFilterLaplacianGetBufferSize_32f_C1R, 5,
                             BorderFixedValue, 1.0f, w, 9, [](int, int) { return 3.5f; });
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < w; ++x) {
                const bool nearEdge = x < 2 || y < 2 || x >= w - 2 || y >= 9 - 2;
                EXPECT_EQ(out[std::size_t(y * w + x)] != 0.0f, nearEdge) << "x " << x << " y " << y;
            }
    }
}

// The cross kernel is an outer product whose column and row taps each sum to zero. Beside one edge
// only, the border fills whole columns (or rows) of the window with one value, which cancels; only
// at a corner does it fill a partial block that does not cancel.
TEST(FixedFilter32f, CrossDerivativeIgnoresTheBorderValueExceptAtCorners) {
    for (int n : {3, 5})
        for (int w : {6, 30}) {
            // Small integers, the margin included.
            auto img = [](int x, int y) { return float((x * 37 + y * 91 + 1000) % 19 - 9); };
            const auto a = run(kbriFilterSobelCrossBorder_32f_C1R, kbriFilterSobelCrossGetBufferSize_32f_C1R, n,
                               BorderFixedValue, 0.0f, w, 12, img);
            const auto b = run(kbriFilterSobelCrossBorder_32f_C1R, kbriFilterSobelCrossGetBufferSize_32f_C1R, n,
                               BorderFixedValue, 57.0f, w, 12, img);
            const int r = n / 2;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < w; ++x) {
                    // r = 1 for 3x3 and 2 for 5x5: a corner output lies within r of both a
                    // vertical and a horizontal edge.
                    const bool corner = (x < r || x >= w - r) && (y < r || y >= 12 - r);
                    EXPECT_EQ(a[std::size_t(y * w + x)] == b[std::size_t(y * w + x)], !corner)
                        << "n " << n << " x " << x << " y " << y;
                }
        }
}

// With one pixel, reflect and repeat both fill the whole window with that pixel, so zero-sum
// kernels give 0 and the value 9 is never read.
TEST(FixedFilter32f, OnePixelImageWithReflectGivesZero) {
    for (int n : {3, 5})
        for (int word : {BorderReflect, BorderRepeatEdge}) {
            EXPECT_EQ(run(kbriFilterLaplacianBorder_32f_C1R, kbriFilterLaplacianGetBufferSize_32f_C1R, n, word, 9.0f, 1,
                          1, [](int, int) { return 5.0f; })[0],
                      0.0f);
            EXPECT_EQ(run(kbriFilterSobelCrossBorder_32f_C1R, kbriFilterSobelCrossGetBufferSize_32f_C1R, n, word, 9.0f,
                          1, 1, [](int, int) { return 5.0f; })[0],
                      0.0f);
        }
}

// Two rows, 5x5, reflect: virtual rows -2, -1 are rows 0, 1 and rows 2, 3
// are rows 0, 1, so each column of the lowpass window holds 3 x row 0 and
// 2 x row 1 (top output) or 2 x row 0 and 3 x row 1 (bottom).
TEST(FixedFilter32f, TwoRowsFiveTapsReflectAlternateVertically) {
    const auto out = run(kbriFilterLowpassBorder_32f_C1R, kbriFilterLowpassGetBufferSize_32f_C1R, 5, BorderReflect, 0.0f,
                         12, 2, [](int, int y) { return y == 0 ? 10.0f : 100.0f; });
    for (int x = 0; x < 12; ++x) {
        // 5 x 230 = 1150 and 5 x 320 = 1600 are exact in float, so only the product with c25
        // rounds, once, as the filter's mean does.
        EXPECT_EQ(out[std::size_t(x)], (5 * 230.0f) * c25) << x;
        EXPECT_EQ(out[std::size_t(12 + x)], (5 * 320.0f) * c25) << x;
    }
}

// A tiny cache size, a failing cache query and the default size may select different store kinds,
// but the stored values must be bit-identical.
TEST(FixedFilter32f, CacheSizeChangesOnlyTheStoreKind) {
    Rng rng(2703);
    for (const FilterCase& f : kFilters)
        for (int n : {3, 5}) {
            std::vector<float> image(68 * 44);
            for (float& p : image) p = float(rng.uniformReal(-10, 10));
            // The 68 x 44 array covers the 64 x 40 ROI plus 2 pixels on every side, so x and y
            // from -2 through 65 and 41 map inside it.
            auto pixel = [&](int x, int y) { return image[std::size_t((y + 2) * 68 + x + 2)]; };
            std::vector<float> tiny, failing, large;
            {
                kbrtest::ScopedCacheSize c(64);
                tiny = run(f.fn, f.size, n, BorderReflect, 0.0f, 64, 40, pixel);
            }
            {
                kbrtest::ScopedCacheQueryFailure c;
                failing = run(f.fn, f.size, n, BorderReflect, 0.0f, 64, 40, pixel);
            }
            large = run(f.fn, f.size, n, BorderReflect, 0.0f, 64, 40, pixel);
            // memcmp compares bits, so it would also see a sign-of-zero or NaN difference that a
            // float comparison would miss.
            EXPECT_EQ(std::memcmp(tiny.data(), failing.data(), tiny.size() * 4), 0) << f.name;
            EXPECT_EQ(std::memcmp(tiny.data(), large.data(), tiny.size() * 4), 0) << f.name;
        }
}

// Float rows and destinations may start at any byte, not only at multiples
// of 4: such a call stores the bytes of the same call a whole float off a
// boundary (and, under UndefinedBehaviorSanitizer, loads and stores no
// misaligned float). Widths from 2P + 7 on take the wide row path.
TEST(FixedFilter32f, RowsAtAnyByteGiveTheValuesOfAlignedOnes) {
    Rng rng(52);
    for (const FilterCase& f : kFilters)
        for (const int mask : {int(MaskCode3x3), int(MaskCode5x5)})
            for (const int word : {int(BorderRepeatEdge), BorderReflect | BorderReadLeft, BorderFixedValue | BorderReadRight,
                                   int(BorderReadAll)})
                for (const int width : {5, 11, 16, 23}) {
                    // A margin of 2 covers the reach of the 5x5 mask for the flags that read
                    // memory beside the ROI.
                    const int height = 6, margin = 2, pitch = width + 2 * margin;
                    std::vector<float> values(std::size_t(pitch * (height + 2 * margin)));
                    for (float& v : values) v = float(rng.uniformInt(-50, 50));
                    int size = 0;
                    ASSERT_EQ(f.size({width, height}, mask, &size), StatusOk);
                    // The step stays a multiple of 4; only the start of each buffer moves.
                    const int step = pitch * 4;
                    auto run = [&](int offset) {
                        // 16 bytes of slack let the copy start at offsets 1..4 without
                        // overrunning.
                        std::vector<uint8_t> src(values.size() * 4 + 16), dst(std::size_t(step * height + 16), 0);
                        std::vector<uint8_t> buffer(std::size_t(size) + 16);
                        std::memcpy(src.data() + offset, values.data(), values.size() * 4);
                        // s skips the margin rows and columns to the ROI's first pixel, at the
                        // same relative position for every offset.
                        const auto* s = reinterpret_cast<const float*>(src.data() + offset + margin * step + margin * 4);
                        auto* d = reinterpret_cast<float*>(dst.data() + offset);
                        EXPECT_EQ(f.fn(s, step, d, step, {width, height}, mask, word, 3.0f, buffer.data() + offset),
                                  StatusOk);
                        return std::vector<uint8_t>(dst.begin() + offset, dst.begin() + offset + step * height);
                    };
                    // Offset 4 is the aligned reference: a whole float off a boundary.
                    const std::vector<uint8_t> aligned = run(4);
                    for (const int offset : {1, 2, 3})
                        EXPECT_EQ(run(offset), aligned)
                            << f.name << " mask " << mask << " word 0x" << std::hex << word << std::dec << " width "
                            << width << " offset " << offset;
                }
}

TEST(FixedFilter32f, BufferSizes) {
    int size = 0;
    for (int h : {1, 10, 100000}) {
        ASSERT_EQ(kbriFilterLowpassGetBufferSize_32f_C1R({100, h}, MaskCode3x3, &size), StatusOk);
        // Worked for width 100: W = 112, 2k + 15 = 21 and 152 x 3 = 456, giving 47,040 + 456 +
        // 432; the same for every height.
        EXPECT_EQ(size, 4 * 112 * 21 + 456 + 432);
    }
    // The totals of each form: base term plus row (128k + 96) and column (32).
    for (int w : {1, 17, 100, 1920})
        for (int k : {3, 5}) {
            const MaskCode mask = k == 3 ? MaskCode3x3 : MaskCode5x5;
            // W is the width rounded up to 16, e.g. 17 becomes 32 and 1920 stays 1920.
            const int W = (w + 15) / 16 * 16;
            ASSERT_EQ(kbriFilterLaplacianGetBufferSize_32f_C1R({w, 3}, mask, &size), StatusOk);
            EXPECT_EQ(size, 8 * W * (2 * k + 15) + 176 * k + 704);
            ASSERT_EQ(kbriFilterLowpassGetBufferSize_32f_C1R({w, 3}, mask, &size), StatusOk);
            EXPECT_EQ(size, 4 * W * (2 * k + 15) + 152 * k + 432);
            ASSERT_EQ(kbriFilterSobelCrossGetBufferSize_32f_C1R({w, 3}, mask, &size), StatusOk);
            EXPECT_EQ(size, 4 * W * (2 * k + 15) + 152 * k + 496);
        }
    ASSERT_EQ(kbriFilterSobelCrossGetBufferSize_32f_C1R({1, 1}, MaskCode3x3, &size), StatusOk);
    EXPECT_GT(size, 0);
    // Past 2^31 - 1 nothing is written.
    size = -1;
    // 10737409 rounds up to W = 10737424, and 200 x W = 2,147,484,800 already exceeds 2^31 - 1;
    // 10737408 is a multiple of 16 and gives 2,147,481,600 + 1584, which fits.
    EXPECT_EQ(kbriFilterLaplacianGetBufferSize_32f_C1R({10737409, 1}, MaskCode5x5, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(kbriFilterLaplacianGetBufferSize_32f_C1R({10737408, 1}, MaskCode5x5, &size), StatusOk);
    EXPECT_EQ(size, 200 * 10737408 + 1584);
}

TEST(FixedFilter32f, StatusesInTheirOrder) {
    // Room for the rows and columns that side flags read around the ROI.
    float memory[128] = {}, dst[64] = {};
    const float* src = memory + 48;
    uint8_t buf[8192];
    const ImageSize roi{4, 4};
    for (Filter fn : {kbriFilterLaplacianBorder_32f_C1R, kbriFilterLowpassBorder_32f_C1R,
                      kbriFilterSobelCrossBorder_32f_C1R}) {
        // A null buffer is reported even when the size is also bad, so the pointer checks come
        // first.
        EXPECT_EQ(fn(src, 16, dst, 16, {0, 4}, MaskCode3x3, 1, 0, nullptr), StatusNullPointer);
        // Null src or dst wins over the bad mask 3 and bad border 0x101 in the same call.
        EXPECT_EQ(fn(nullptr, 16, dst, 16, roi, 3, 0x101, 0, buf), StatusNullPointer);
        EXPECT_EQ(fn(src, 16, nullptr, 16, roi, 3, 0x101, 0, buf), StatusNullPointer);
        // A bad size wins over the bad mask and border.
        EXPECT_EQ(fn(src, 16, dst, 16, {0, 4}, 3, 0x101, 0, buf), StatusBadSize);
        EXPECT_EQ(fn(src, 16, dst, 16, {4, -1}, 3, 0x101, 0, buf), StatusBadSize);
        // The ROI row is 4 floats = 16 bytes, so a step below 16 or negative is BadStep.
        EXPECT_EQ(fn(src, 15, dst, 14, roi, 3, 0x101, 0, buf), StatusBadStep);
        EXPECT_EQ(fn(src, 18, dst, 14, roi, 3, 0x101, 0, buf), StatusBadStep);
        EXPECT_EQ(fn(src, -16, dst, 16, roi, 3, 0x101, 0, buf), StatusBadStep);
        // Steps of at least 16 bytes that are not multiples of 4 come after the length check, as
        // MisalignedStep.
        EXPECT_EQ(fn(src, 18, dst, 17, roi, 3, 0x101, 0, buf), StatusMisalignedStep);
        EXPECT_EQ(fn(src, 16, dst, 17, roi, 3, 0x101, 0, buf), StatusMisalignedStep);
        // With valid steps, the bad border 0x101 is reported before the bad mask 3.
        EXPECT_EQ(fn(src, 16, dst, 16, roi, 3, 0x101, 0, buf), StatusBadBorder);
        for (int word : {0xF0, 0x01, 0x13, 0x36, 0xF1, 0xC6, 0x03, 0x06})
            EXPECT_EQ(fn(src, 16, dst, 16, roi, MaskCode3x3, word, 0, buf), StatusOk) << word;
        for (int word : {0x00, 0x02, 0x04, 0x05, 0x10, 0xF2, 0x101, -1, 0x07, 0xF4})
            EXPECT_EQ(fn(src, 16, dst, 16, roi, MaskCode3x3, word, 0, buf), StatusBadBorder) << word;
        // Raw 3 and 5 are not mask codes, nor is 0; only the named codes pass.
        for (int mask : {3, 5, 35, 53, 0})
            EXPECT_EQ(fn(src, 16, dst, 16, roi, mask, 1, 0, buf), StatusBadMaskCode) << mask;
    }
    // The widest steps: 4 x width in 64 bits, not wrapped.
    EXPECT_EQ(kbriFilterLowpassBorder_32f_C1R(src, 16, dst, 16, {0x40000001, 1}, MaskCode3x3, 1, 0, buf),
              StatusBadStep);
    for (SizeFn fn : {kbriFilterLaplacianGetBufferSize_32f_C1R, kbriFilterLowpassGetBufferSize_32f_C1R,
                      kbriFilterSobelCrossGetBufferSize_32f_C1R}) {
        int size = -1;
        // The null output pointer is checked before the size.
        EXPECT_EQ(fn({0, 0}, 3, nullptr), StatusNullPointer);
        EXPECT_EQ(fn({0, 5}, 3, &size), StatusBadSize);
        // Size before mask: {5, 0} with bad mask 35 is BadSize.
        EXPECT_EQ(fn({5, 0}, 35, &size), StatusBadSize);
        for (int mask : {3, 5, 35, 53}) EXPECT_EQ(fn({5, 5}, mask, &size), StatusBadMaskCode);
        // No failing call wrote to size.
        EXPECT_EQ(size, -1);
    }
}

}  // namespace
