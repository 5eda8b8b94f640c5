// The four Canny detectors and their size queries: every detector and norm
// against the whole-image reference on random derivatives with plateaus and
// ties (padded steps, guard bytes, exact-size buffers at odd addresses), the
// 32-bit stack entries of a 65533-wide ROI, the pinned numbers and the
// status tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "canny_reference.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
using cannyref::Form;

// A buffer of exactly the reported size, starting `offset` bytes into its
// allocation so that it lies at any address and ends at the allocation's end.
struct ExactBuffer {
    // Checks the four Canny entry points and both size queries. checkForm fills random
    // derivatives, picks thresholds equal to magnitudes present in the image, and runs one form
    // through detect into a prefilled destination, using an exact-size ExactBuffer at a random
    // offset. It then compares the ROI bytes with cannyref::detect. WideRoiUsesWideEntries repeats
    // the comparison at 65533 columns, Sizes pins the work-buffer formula and its overflow
    // refusals, and PinnedNumbers pins threshold boundary cases on tiny images. The status tests
    // pin which error each entry point reports first when several arguments are bad, and that the
    // destination is unchanged on failure.
    std::vector<uint8_t> storage;
    uint8_t* p;
    // The storage holds size + offset bytes filled with 0xEE, and p starts offset bytes in. The
    // buffer's last byte is therefore the storage's last byte, so any access past the reported
    // size leaves the allocation. The _L query serves every form.
    ExactBuffer(int64_t w, int64_t h, int offset) {
        int64_t size = 0;
        EXPECT_EQ(kbriCannyGetSize_L(ImageSizeL{w, h}, &size), StatusOk);
        storage.assign(size_t(size + offset), 0xEE);
        p = storage.data() + offset;
    }
};

bool isL2(Form f) { return f == Form::Canny16sL2 || f == Form::Canny32fL2; }

// Runs one detector form; returns its status.
StatusCode detect(Form form, const TestImage<int16_t>* dx16, const TestImage<int16_t>* dy16,
                  const TestImage<float>* dx32, const TestImage<float>* dy32, TestImage<uint8_t>& dst, float low,
                  float high, uint8_t* buffer) {
    // roi and roiL carry the same size; each entry point takes only one of them.
    const ImageSize roi{dst.width(), dst.height()};
    const ImageSizeL roiL{dst.width(), dst.height()};
    // norm reaches only the _L entry points, since the non-_L ones take no norm argument.
    const int norm = isL2(form) ? GradientNormL2 : GradientNormL1;
    switch (form) {
    case Form::Canny16s:
        return kbriCanny_16s8u_C1R(dx16->roi(), dx16->stepInt(), dy16->roi(), dy16->stepInt(), dst.roi(), dst.stepInt(),
                                   roi, low, high, buffer);
    case Form::Canny32f:
        return kbriCanny_32f8u_C1R(dx32->roi(), dx32->stepInt(), dy32->roi(), dy32->stepInt(), dst.roi(), dst.stepInt(),
                                   roi, low, high, buffer);
    case Form::Canny16sL1:
    case Form::Canny16sL2:
        return kbriCanny_16s8u_C1R_L(dx16->roi(), dx16->step(), dy16->roi(), dy16->step(), dst.roi(), dst.step(), roiL,
                                     low, high, norm, buffer);
    case Form::Canny32fL1:
    case Form::Canny32fL2:
        return kbriCanny_32f8u_C1R_L(dx32->roi(), dx32->step(), dy32->roi(), dy32->step(), dst.roi(), dst.step(), roiL,
                                     low, high, norm, buffer);
    }
    // Reached only for a value outside Form.
    return StatusBadArgument;
}

bool is16s(Form f) { return f == Form::Canny16s || f == Form::Canny16sL1 || f == Form::Canny16sL2; }

template <class T>
std::vector<T> roiValues(const TestImage<T>& img) {
    std::vector<T> v;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) v.push_back(img.at(x, y));
    return v;
}

// Derivatives with plateaus: blocks of equal values, small ranges so that
// magnitudes tie with their neighbours, and the extreme 16-bit values.
void fillDerivatives(Rng& rng, TestImage<int16_t>& dx, TestImage<int16_t>& dy, TestImage<float>& fx,
                     TestImage<float>& fy) {
    const int w = dx.width(), h = dx.height();
    // One mode per image: 0 gives multiples of 10 in [-30, 30], 1 gives [-4, 4] so that many
    // magnitudes tie, 2 gives [-300, 300], and 3 covers the whole 16-bit range.
    const int mode = int(rng.uniformInt(0, 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int16_t a, b;
            if (mode == 0) {  // plateaus: 2x2 blocks of one value
                Rng block(uint64_t(x / 2 * 977 + y / 2 * 131 + 5) ^ rng.next());
                a = int16_t(block.uniformInt(-3, 3) * 10);
                b = int16_t(block.uniformInt(-3, 3) * 10);
            } else if (mode == 1) {
                a = int16_t(rng.uniformInt(-4, 4));
                b = int16_t(rng.uniformInt(-4, 4));
            } else if (mode == 2) {
                a = int16_t(rng.uniformInt(-300, 300));
                b = int16_t(rng.uniformInt(-300, 300));
            } else {
                // A p of 0 forces dx to -32768 and a p of 1 forces dy, each about one time in six.
                // This exercises the 65535 clamp and the -32767 substitution in magnitude16s.
                const int64_t p = rng.uniformInt(0, 5);
                a = p == 0 ? int16_t(-32768) : int16_t(rng.uniformInt(-32768, 32767));
                b = p == 1 ? int16_t(-32768) : int16_t(rng.uniformInt(-32768, 32767));
            }
            dx.at(x, y) = a;
            dy.at(x, y) = b;
            // In mode 3 the floats are scaled by 0.01, so -32768 becomes -327.68. The other modes
            // keep the 16-bit values exactly.
            fx.at(x, y) = float(a) * (mode == 3 ? 0.01f : 1.0f);
            fy.at(x, y) = float(b) * (mode == 3 ? 0.01f : 1.0f);
        }
}

// Thresholds that sit on magnitudes in use, so that equality cases occur.
std::pair<float, float> pickThresholds(Rng& rng, Form form, const std::vector<float>& candidates) {
    // Both thresholds come from this image's own magnitudes, plus 0. Pixels whose magnitude equals
    // low or high therefore exist, which separates strict from non-strict comparisons.
    float low = candidates[size_t(rng.uniformInt(0, int64_t(candidates.size()) - 1))];
    float high = candidates[size_t(rng.uniformInt(0, int64_t(candidates.size()) - 1))];
    if (low > high) std::swap(low, high);
    // The L2 forms square their thresholds, so half the time the square roots are passed to land
    // back on the magnitudes. For example, a candidate of 25 is passed as 5 and squared back to
    // 25.
    if (isL2(form) && rng.uniformInt(0, 1) == 0) {
        low = std::sqrt(low);
        high = std::sqrt(high);
    }
    // One time in six, low is moved off the candidates. high is then raised to low if needed,
    // because low > high is refused with StatusBadArgument.
    if (rng.uniformInt(0, 5) == 0) low += 0.5f;
    if (low > high) high = low;
    return {low, high};
}

void checkForm(Rng& rng, Form form, int w, int h) {
    TestImage<int16_t> dx(w, h, 1, 0, int(rng.uniformInt(0, 3)) * 2), dy(w, h, 1, 0, 6);
    TestImage<float> fx(w, h, 1, 0, 4), fy(w, h, 1, 0, int(rng.uniformInt(0, 2)) * 4);
    fillDerivatives(rng, dx, dy, fx, fy);
    // 0 is kept as a candidate so that low or high can be zero.
    std::vector<float> mags{0.0f};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool l1 = !isL2(form);
            // Magnitudes follow the reference rule for this form: 16-bit L1 is clamped at 65535,
            // float L1 is not clamped, and L2 is the sum of squares.
            mags.push_back(is16s(form) ? float(cannyref::magnitude16s(dx.at(x, y), dy.at(x, y), l1))
                                       : cannyref::magnitude32f(fx.at(x, y), fy.at(x, y), l1));
        }
    const auto [low, high] = pickThresholds(rng, form, mags);
    TestImage<uint8_t> dst(w, h, 1, 0, int(rng.uniformInt(0, 5)));
    dst.fill([](int, int, int) { return 0x77; });
    // Offsets 0 to 63 put the buffer at any alignment, still ending where the allocation ends.
    ExactBuffer buffer(w, h, int(rng.uniformInt(0, 63)));
    ASSERT_EQ(detect(form, &dx, &dy, &fx, &fy, dst, low, high, buffer.p), StatusOk);
    // The reference gets the same ROI values and thresholds, in row-major order.
    const std::vector<uint8_t> expect =
        is16s(form) ? cannyref::detect(roiValues(dx), roiValues(dy), w, h, form, low, high)
                    : cannyref::detect(roiValues(fx), roiValues(fy), w, h, form, low, high);
    ASSERT_EQ(roiValues(dst), expect) << "form " << int(form) << " w " << w << " h " << h << " low " << low << " high "
                                      << high;
    ASSERT_TRUE(dst.guardsIntact());
}

constexpr Form kForms[] = {Form::Canny16s, Form::Canny32f, Form::Canny16sL1, Form::Canny16sL2, Form::Canny32fL1,
                           Form::Canny32fL2};

TEST(CannyDetector, AgainstReferenceSmallImages) {
    Rng rng(41);
    // Runs 6 forms × 40 widths × 9 heights, 2160 images in all, from a fixed seed so every run
    // sees the same data.
    for (Form form : kForms)
        for (int w = 1; w <= 40; ++w)
            for (int h = 1; h <= 9; ++h) checkForm(rng, form, w, h);
}

TEST(CannyDetector, AgainstReferenceLargerImages) {
    Rng rng(42);
    for (Form form : kForms)
        for (int trial = 0; trial < 3; ++trial)
            checkForm(rng, form, int(rng.uniformInt(60, 200)), int(rng.uniformInt(20, 80)));
}

// 65533 columns switch the stack to 32-bit entries (and the buffer to the
// factor 9); columns above 65535 would not survive 16-bit entries.
TEST(CannyDetector, WideRoiUsesWideEntries) {
    Rng rng(43);
    for (Form form : {Form::Canny16s, Form::Canny32fL2}) {
        const int w = 65533, h = 2;
        TestImage<int16_t> dx(w, h), dy(w, h);
        TestImage<float> fx(w, h), fy(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Background noise lies in [-40, 40], so its L1 magnitude is at most 80.
                const int16_t a = int16_t(rng.uniformInt(-40, 40)), b = int16_t(rng.uniformInt(-40, 40));
                dx.at(x, y) = a, dy.at(x, y) = b, fx.at(x, y) = a, fy.at(x, y) = b;
            }
        // A long horizontal ridge crossing column 65535 and beyond.
        for (int x = 65000; x < w; ++x) {
            dx.at(x, 0) = 0, dy.at(x, 0) = 200, fx.at(x, 0) = 0, fy.at(x, 0) = 200;
            dx.at(x, 1) = 0, dy.at(x, 1) = 100, fx.at(x, 1) = 0, fy.at(x, 1) = 100;
        }
        TestImage<uint8_t> dst(w, h);
        // An offset of 5 puts the buffer at an odd address.
        ExactBuffer buffer(w, h, 5);
        ASSERT_EQ(detect(form, &dx, &dy, &fx, &fy, dst, 30, 70, buffer.p), StatusOk);
        const std::vector<uint8_t> expect =
            is16s(form) ? cannyref::detect(roiValues(dx), roiValues(dy), w, h, form, 30, 70)
                        : cannyref::detect(roiValues(fx), roiValues(fy), w, h, form, 30, 70);
        EXPECT_EQ(roiValues(dst), expect);
        EXPECT_EQ(dst.at(65532, 0), 255);
    }
}

// ---------------------------------------------------------------------------
// Pinned numbers
// ---------------------------------------------------------------------------

TEST(CannyDetector, Sizes) {
    int size = 0;
    int64_t sizeL = 0;
    EXPECT_EQ(kbriCannyGetSize(ImageSize{4, 4}, &size), StatusOk);
    // The size is factor × (w + 2) × (h + 2) + 16 w + 160. For 4 x 4 that is 5 × 6 × 6 + 64 + 160
    // = 404, and both queries agree.
    EXPECT_EQ(size, 404);
    EXPECT_EQ(kbriCannyGetSize_L(ImageSizeL{4, 4}, &sizeL), StatusOk);
    EXPECT_EQ(sizeL, 404);
    // The factor switches from 5 to 9 beyond 65532 on either side.
    EXPECT_EQ(kbriCannyGetSize(ImageSize{65532, 3}, &size), StatusOk);
    EXPECT_EQ(size, 5 * 65534 * 5 + 16 * 65532 + 160);
    EXPECT_EQ(kbriCannyGetSize(ImageSize{65533, 3}, &size), StatusOk);
    EXPECT_EQ(size, 9 * 65535 * 5 + 16 * 65533 + 160);
    EXPECT_EQ(kbriCannyGetSize(ImageSize{3, 65533}, &size), StatusOk);
    EXPECT_EQ(size, 9 * 5 * 65535 + 16 * 3 + 160);
    EXPECT_EQ(kbriCannyGetSize_L(ImageSizeL{65532, 65532}, &sizeL), StatusOk);
    EXPECT_EQ(sizeL, int64_t(5) * 65534 * 65534 + 16 * 65532 + 160);
    // Sizes beyond the outputs: refused, nothing written.
    size = -1;
    // 5 × 20802 × 20802 = 2163616020, which is above INT32_MAX, so the int query refuses. The -1
    // placed in size before the call must survive.
    EXPECT_EQ(kbriCannyGetSize(ImageSize{20800, 20800}, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    // Here the factor is 9, and 9 × 100002 × 2402 = 2161843236, again above INT32_MAX.
    EXPECT_EQ(kbriCannyGetSize(ImageSize{100000, 2400}, &size), StatusSizeTooLarge);
    sizeL = -1;
    // 9 × (2^31 + 1)^2 exceeds the int64 range.
    EXPECT_EQ(kbriCannyGetSize_L(ImageSizeL{INT32_MAX, INT32_MAX}, &sizeL), StatusSizeTooLarge);
    EXPECT_EQ(sizeL, -1);
    // The same width with a million rows fits int64, at about 1.9e16.
    EXPECT_EQ(kbriCannyGetSize_L(ImageSizeL{INT32_MAX, 1000000}, &sizeL), StatusOk);
    EXPECT_EQ(sizeL, 9 * int64_t(INT32_MAX + int64_t(2)) * 1000002 + 16 * int64_t(INT32_MAX) + 160);
}

// A 1 x 1 image (or a few pixels) with chosen derivatives.
template <class D>
std::vector<uint8_t> runSmall(Form form, int w, int h, const std::vector<D>& dxv, const std::vector<D>& dyv, float low,
                              float high) {
    // Only the pair matching D gets the chosen values. The other pair keeps its constructed
    // contents, and detect never passes it to this form.
    TestImage<int16_t> dx(w, h), dy(w, h);
    TestImage<float> fx(w, h), fy(w, h);
    for (int i = 0; i < w * h; ++i) {
        if constexpr (sizeof(D) == 2) dx.at(i % w, i / w) = dxv[size_t(i)], dy.at(i % w, i / w) = dyv[size_t(i)];
        else fx.at(i % w, i / w) = dxv[size_t(i)], fy.at(i % w, i / w) = dyv[size_t(i)];
    }
    TestImage<uint8_t> dst(w, h);
    ExactBuffer buffer(w, h, 0);
    EXPECT_EQ(detect(form, &dx, &dy, &fx, &fy, dst, low, high, buffer.p), StatusOk);
    return roiValues(dst);
}

TEST(CannyDetector, PinnedNumbers) {
    using V8 = std::vector<uint8_t>;
    // m equal to low: eligible in kbriCanny_32f8u_C1R, dropped by the _L L1
    // form. Vertical gradients along a one-row image: every pixel is a
    // candidate; the middle one is strong and the others join it through
    // their neighbours.
    const std::vector<float> vy{2, 2, 3, 2, 2}, vx(5, 0.0f);
    // The magnitudes are |dy| = 2, 2, 3, 2, 2. Canny32f keeps m when !(m < low), so all five
    // survive. The 3 exceeds 2.5, and hysteresis spreads from it to both ends through adjacent
    // candidates.
    EXPECT_EQ(runSmall<float>(Form::Canny32f, 5, 1, vx, vy, 2.0f, 2.5f), (V8{255, 255, 255, 255, 255}));
    // The _L form keeps m only when low < m, so the 2s become zero and only the 3 remains.
    EXPECT_EQ(runSmall<float>(Form::Canny32fL1, 5, 1, vx, vy, 2.0f, 2.5f), (V8{0, 0, 255, 0, 0}));
    // m equal to high is a candidate but no edge by itself.
    EXPECT_EQ(runSmall<float>(Form::Canny32f, 5, 1, vx, vy, 2.0f, 3.0f), (V8{0, 0, 0, 0, 0}));
    // dx = dy = -32768: L1 65535 and L2 2 * 32767^2.
    const std::vector<int16_t> m16{-32768};
    // L1 is 32768 + 32768 = 65536, clamped to 65535. That is above 65534 but not above 65535.
    EXPECT_EQ(runSmall<int16_t>(Form::Canny16s, 1, 1, m16, m16, 0, 65534), (V8{255}));
    EXPECT_EQ(runSmall<int16_t>(Form::Canny16s, 1, 1, m16, m16, 0, 65535), (V8{0}));
    // The L2 magnitude is 2 × 32767^2 = 2147352578. 46339 squares to 2147302921, which is below
    // it; 46340 squares to 2147395600, which is above it.
    EXPECT_EQ(runSmall<int16_t>(Form::Canny16sL2, 1, 1, m16, m16, 0, 46339.0f), (V8{255}));
    EXPECT_EQ(runSmall<int16_t>(Form::Canny16sL2, 1, 1, m16, m16, 0, 46340.0f), (V8{0}));
    // The float threshold, not its truncation: 65534.5 is exceeded by 65535.
    EXPECT_EQ(runSmall<int16_t>(Form::Canny16sL1, 1, 1, m16, m16, 0, 65534.5f), (V8{255}));
    // A high threshold of 2^31 or more finds nothing (not everything).
    const std::vector<int16_t> big{30000}, none{0};
    EXPECT_EQ(runSmall<int16_t>(Form::Canny16s, 1, 1, big, none, 0, 2147483648.0f), (V8{0}));
    EXPECT_EQ(runSmall<int16_t>(Form::Canny16s, 1, 1, big, none, 0, 3e9f), (V8{0}));
    // 46341 squared is 2147488281, above every L2 magnitude a 16-bit pair can give.
    EXPECT_EQ(runSmall<int16_t>(Form::Canny16sL2, 1, 1, m16, m16, 0, 46341.0f), (V8{0}));
    // With both thresholds at 2^31, 30000 lies below low, so nothing is kept.
    EXPECT_EQ(runSmall<int16_t>(Form::Canny16sL1, 1, 1, big, none, 2147483648.0f, 2147483648.0f), (V8{0}));
    // A 1 x 1 ROI above the high threshold is one edge pixel; all zeros give
    // nothing.
    EXPECT_EQ(runSmall<float>(Form::Canny32fL2, 1, 1, std::vector<float>{3}, std::vector<float>{4}, 1, 4.9f), (V8{255}));
    // A zero magnitude is never a candidate, so nothing is marked even though zero is not below a
    // zero low.
    EXPECT_EQ(runSmall<float>(Form::Canny32fL2, 2, 2, std::vector<float>(4, 0.0f), std::vector<float>(4, 0.0f), 0, 0),
              (V8{0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(CannyDetector, StatusOrder32) {
    const int w = 5, h = 3;
    std::vector<int16_t> d16(64, 1);
    std::vector<float> d32(64, 1.0f);
    // With these steps the 5 x 3 ROIs stay within the 64-element arrays. buf exceeds the 415 bytes
    // reported for 5 x 3 (5 × 7 × 7 would be wrong: it is 5 × 7 × 5 + 80 + 160).
    std::vector<uint8_t> dst(64, 0x5A), buf(1024);
    auto c16 = [&](const int16_t* dx, const int16_t* dy, uint8_t* out, uint8_t* b, ImageSize roi, int sx, int sy,
                   int sd, float lo, float hi) { return kbriCanny_16s8u_C1R(dx, sx, dy, sy, out, sd, roi, lo, hi, b); };
    auto c32 = [&](const float* dx, const float* dy, uint8_t* out, uint8_t* b, ImageSize roi, int sx, int sy, int sd,
                   float lo, float hi) { return kbriCanny_32f8u_C1R(dx, sx, dy, sy, out, sd, roi, lo, hi, b); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ImageSize roi{w, h};
    // 16s: e = 2.
    EXPECT_EQ(c16(nullptr, d16.data(), dst.data(), buf.data(), ImageSize{0, 0}, 0, 0, 0, -1, -2), StatusNullPointer);
    EXPECT_EQ(c16(d16.data(), nullptr, dst.data(), buf.data(), roi, 10, 10, 5, 1, 2), StatusNullPointer);
    EXPECT_EQ(c16(d16.data(), d16.data(), nullptr, buf.data(), roi, 10, 10, 5, 1, 2), StatusNullPointer);
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), nullptr, roi, 10, 10, 5, 1, 2), StatusNullPointer);
    // Sizes come next: the negative thresholds and zero steps go unreported while the ROI is empty
    // or negative.
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), ImageSize{0, 3}, 0, 0, 0, -1, -2), StatusBadSize);
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), ImageSize{5, -1}, 0, 0, 0, -1, -2), StatusBadSize);
    // With e = 2 and w = 5, a source step needs at least 10 bytes and the destination step at
    // least 5. Too-small steps win over odd ones, so 11, 9 gives StatusBadStep.
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 9, 10, 5, -1, -2), StatusBadStep);
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 11, 9, 5, -1, -2), StatusBadStep);
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 11, 11, 4, -1, -2), StatusBadStep);
    // A step of 11 is large enough but not a multiple of 2.
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 11, 10, 5, -1, -2), StatusMisalignedStep);
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 10, 11, 5, -1, -2), StatusMisalignedStep);
    // Thresholds are checked last: a negative high, low above high, or NaN in either is refused.
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 10, 10, 5, -1, 2), StatusBadArgument);
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 10, 10, 5, 3, 2), StatusBadArgument);
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 10, 10, 5, nan, 2), StatusBadArgument);
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 10, 10, 5, 1, nan), StatusBadArgument);
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x5A));  // nothing written on failure
    // low equal to high is accepted.
    EXPECT_EQ(c16(d16.data(), d16.data(), dst.data(), buf.data(), roi, 10, 10, 5, 1, 1), StatusOk);
    // 32f: e = 4; a destination step of w passes, w - 1 fails.
    EXPECT_EQ(c32(d32.data(), d32.data(), dst.data(), buf.data(), roi, 19, 20, 5, 1, 2), StatusBadStep);
    EXPECT_EQ(c32(d32.data(), d32.data(), dst.data(), buf.data(), roi, 20, 20, 4, 1, 2), StatusBadStep);
    EXPECT_EQ(c32(d32.data(), d32.data(), dst.data(), buf.data(), roi, 22, 20, 5, 1, 2), StatusMisalignedStep);
    EXPECT_EQ(c32(d32.data(), d32.data(), dst.data(), buf.data(), roi, 20, 20, 5, 0, 0), StatusOk);
    // A negative source step is reported as too small.
    EXPECT_EQ(c32(d32.data(), d32.data(), dst.data(), buf.data(), roi, 20, -20, 5, 0, 0), StatusBadStep);
}

TEST(CannyDetector, StatusOrderL) {
    std::vector<int16_t> d16(64, 1);
    std::vector<float> d32(64, 1.0f);
    std::vector<uint8_t> dst(64, 0x5A), buf(1024);
    auto c16 = [&](ImageSizeL roi, int64_t sx, int64_t sy, int64_t sd, float lo, float hi, int norm) {
        return kbriCanny_16s8u_C1R_L(d16.data(), sx, d16.data(), sy, dst.data(), sd, roi, lo, hi, norm, buf.data());
    };
    auto c32 = [&](ImageSizeL roi, int64_t sx, int64_t sy, int64_t sd, float lo, float hi, int norm) {
        return kbriCanny_32f8u_C1R_L(d32.data(), sx, d32.data(), sy, dst.data(), sd, roi, lo, hi, norm, buf.data());
    };
    const int64_t big = int64_t(1) << 31, max = big - 1;
    // Everything is bad here, but the null pointers are still reported first. The second call
    // shows the work buffer is checked alone.
    EXPECT_EQ(kbriCanny_16s8u_C1R_L(nullptr, 0, nullptr, 0, nullptr, 0, ImageSizeL{0, 0}, -1, -2, 9, nullptr),
              StatusNullPointer);
    EXPECT_EQ(kbriCanny_32f8u_C1R_L(d32.data(), 20, d32.data(), 20, dst.data(), 5, ImageSizeL{5, 3}, 1, 2,
                                    GradientNormL1, nullptr),
              StatusNullPointer);
    // Upper limits before positivity, sizes before steps.
    EXPECT_EQ(c16(ImageSizeL{big, 0}, 0, 0, 0, -1, -2, 9), StatusSizeTooLarge);
    EXPECT_EQ(c16(ImageSizeL{0, big}, 0, 0, 0, -1, -2, 9), StatusSizeTooLarge);
    // Steps of 2^31 are also too large, and this is reported ahead of the zero width.
    EXPECT_EQ(c16(ImageSizeL{0, 3}, big, 0, 0, -1, -2, 9), StatusSizeTooLarge);
    EXPECT_EQ(c16(ImageSizeL{0, 3}, 0, big, 0, -1, -2, 9), StatusSizeTooLarge);
    EXPECT_EQ(c16(ImageSizeL{0, 3}, 0, 0, big, -1, -2, 9), StatusSizeTooLarge);
    // Steps of 2^31 - 1 pass the upper limit, so the zero width (or zero height) is what gets
    // reported.
    EXPECT_EQ(c16(ImageSizeL{0, 3}, max, max, max, -1, -2, 9), StatusBadSize);
    EXPECT_EQ(c16(ImageSizeL{max, 0}, max, max, max, -1, -2, 9), StatusBadSize);
    EXPECT_EQ(c16(ImageSizeL{5, 3}, 9, 10, 5, -1, -2, 9), StatusBadStep);
    EXPECT_EQ(c16(ImageSizeL{5, 3}, 10, 9, 5, -1, -2, 9), StatusBadStep);
    EXPECT_EQ(c16(ImageSizeL{5, 3}, 10, 10, 4, -1, -2, 9), StatusBadStep);
    EXPECT_EQ(c16(ImageSizeL{5, 3}, 11, 10, 5, -1, -2, 9), StatusMisalignedStep);
    EXPECT_EQ(c32(ImageSizeL{5, 3}, 20, 22, 5, -1, -2, 9), StatusMisalignedStep);
    // Thresholds as passed (before squaring), then the norm.
    EXPECT_EQ(c16(ImageSizeL{5, 3}, 10, 10, 5, -1, 2, GradientNormL2), StatusBadArgument);
    // Norm 3 is invalid, but low above high is reported first.
    EXPECT_EQ(c16(ImageSizeL{5, 3}, 10, 10, 5, 3, 2, 3), StatusBadArgument);
    EXPECT_EQ(c32(ImageSizeL{5, 3}, 20, 20, 5, std::nanf(""), 2, GradientNormL1), StatusBadArgument);
    // Once the thresholds are valid, a norm other than GradientNormL1 or GradientNormL2 gives
    // StatusBadNorm; 3 and 0 are two such values.
    EXPECT_EQ(c16(ImageSizeL{5, 3}, 10, 10, 5, 1, 2, 3), StatusBadNorm);
    EXPECT_EQ(c32(ImageSizeL{5, 3}, 20, 20, 5, 1, 2, 0), StatusBadNorm);
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x5A));
    EXPECT_EQ(c16(ImageSizeL{5, 3}, 10, 10, 5, 1, 2, GradientNormL2), StatusOk);
    EXPECT_EQ(c32(ImageSizeL{5, 3}, 20, 20, 5, 1, 2, GradientNormL1), StatusOk);

    int size = 0;
    int64_t sizeL = 0;
    // The size queries check the pointer before the size, then positivity. For the _L query, 2^31
    // on either side is too large, while 2^31 - 1 with a zero width is only a bad size.
    EXPECT_EQ(kbriCannyGetSize(ImageSize{0, 0}, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriCannyGetSize(ImageSize{0, 5}, &size), StatusBadSize);
    EXPECT_EQ(kbriCannyGetSize(ImageSize{5, -5}, &size), StatusBadSize);
    EXPECT_EQ(kbriCannyGetSize_L(ImageSizeL{0, 0}, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriCannyGetSize_L(ImageSizeL{big, 0}, &sizeL), StatusSizeTooLarge);
    EXPECT_EQ(kbriCannyGetSize_L(ImageSizeL{0, big}, &sizeL), StatusSizeTooLarge);
    EXPECT_EQ(kbriCannyGetSize_L(ImageSizeL{0, max}, &sizeL), StatusBadSize);
}

}  // namespace
