// FilterGaussian (the ring filter) of every type and layout against the 2-D
// reference: each row through the row formula over its fully bordered row
// (with the direct edge groupings of the one-channel integer builders), the
// column formula, the conversion in the current mode. Reads stay where the
// border word allows; writes stay inside the destination ROI.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "ring_canvas.h"
#include "ring_forms.h"
#include "support/cache_double.h"
#include "support/rounding.h"

namespace {

// Shorthand for the per-type, per-channel-count adapter from ring_forms.h; the tests use only its
// pixelType, run and runL members.
template <class T, int C>
using Form = gref::RingForm<T, C>;

// A GaussianSpecL at an odd byte address and the _L work buffer of exactly the
// reported size.
struct SpecL {
    // store holds the spec bytes plus three spare bytes in front; buffer is the work buffer passed
    // to each filter call and is sized exactly as GetBufferSize_L reports.
    std::vector<uint8_t> store, buffer;
    // Points three bytes into store. Vector storage comes from operator new and is suitably
    // aligned, so the spec starts at an odd address.
    GaussianSpecL* spec = nullptr;
    // Points into the spec at the first 64-byte-aligned address at or after spec byte 20.
    // referenceSums reads the taps from here, so the reference uses exactly the taps that Init_L
    // wrote.
    const float* taps = nullptr;
    // Runs GetSpecSize_L, then Init_L, then GetBufferSize_L. A failure is reported with EXPECT and
    // does not stop the constructor, so later calls can still run with zero sizes.
    SpecL(int k, float sigma, int pixelType, int C, int64_t w, int64_t h, int word) {
        int64_t specSize = 0, initSize = 0, bufSize = 0;
        EXPECT_EQ(kbriFilterGaussianGetSpecSize_L(k, pixelType, C, &specSize, &initSize), StatusOk);
        store.assign(std::size_t(specSize + 3), 0);
        spec = reinterpret_cast<GaussianSpecL*>(store.data() + 3);
        // The init scratch lives only for this constructor; nothing keeps it after Init_L returns.
        std::vector<uint8_t> init(static_cast<std::size_t>(initSize));
        EXPECT_EQ(kbriFilterGaussianInit_L(ImageSizeL{w, h}, k, sigma, word, pixelType, C, spec, init.data()), StatusOk);
        EXPECT_EQ(kbriFilterGaussianGetBufferSize_L(ImageSizeL{w, h}, k, pixelType, word, C, &bufSize), StatusOk);
        buffer.assign(std::size_t(bufSize), 0);
        const auto a = reinterpret_cast<std::uintptr_t>(store.data() + 3 + 20);
        // Example: if the address of spec byte 20 leaves 40 when divided by 64, (64 - 40) % 64 =
        // 24 bytes are skipped. If it leaves 0, the outer % 64 turns 64 into 0, so nothing is
        // skipped.
        taps = reinterpret_cast<const float*>(store.data() + 3 + 20 + (64 - a % 64) % 64);
    }
};

// Returns 48 words: three with all four high bits set, then kinds 1, 3 and 6 each under high
// nibbles 0 to 14. For example, kind 3 with nibble 9 gives 0x93. Nibble 15 is left out of the
// loop, so only 0xF0, 0xF6 and 0xF2 carry all four bits.
std::vector<int> acceptedWords() {
    std::vector<int> words{0xF0, 0xF6, 0xF2};
    for (int kind : {1, 3, 6})
        for (int flags = 0; flags < 15; ++flags) words.push_back(kind | (flags << 4));
    return words;
}

template <class T, int C>
void runCase(int k, int w, int h, int word, const std::string& tag) {
    using F = Form<T, C>;
    // For example, k = 5 gives radius 2; Canvas receives r + 2 and r.
    const int r = k / 2;
    // One border value per channel; the one-channel forms read only the first.
    const T value[3] = {T(10), T(20), T(30)};
    // For example, k = 5 gives sigma 1.7 and k = 11 gives sigma 3.5.
    SpecL spec(k, 0.3f * k + 0.2f, F::pixelType, C, w, h, word);
    // Every word with all four high bits set is reduced to 0xF0 for the canvas and the reference,
    // so 0xF6 and 0xF2 are modelled like 0xF0. Other words, such as 0x93, pass through unchanged;
    // the filter itself still receives the raw word.
    const int normalised = (word & 0xF0) == 0xF0 ? 0xF0 : word;
    // b differs from a only by the trailing sizeof(T) argument, the same value the destination
    // takes on its second pass.
    gref::Canvas<T> a(w, h, C, r + 2, normalised, r), b(w, h, C, r + 2, normalised, r, int(sizeof(T)));
    a.fill(uint64_t(w) * 131 + h, 1);
    // Both fills use the same seed. The sums below come from a alone but are checked against the
    // outputs from both canvases, so the two fills must give the same values wherever the filter
    // may read.
    b.fill(uint64_t(w) * 131 + h, 2);
    // One float per output element, row-major with w * C elements per row; gref::convert turns
    // each into T below.
    const std::vector<float> sums = gref::referenceSums<T>(a.image, normalised, value, spec.taps, k);
    for (auto* canvas : {&a, &b}) {
        kbrtest::TestImage<T> dst(w, h, C, 0, 8 + 3 * int(sizeof(T)), canvas == &b ? int(sizeof(T)) : 0);
        // The work buffer is refilled with 0x77 before each run, so the second run cannot inherit
        // the first run's state and the bytes must not depend on what the buffer held.
        std::fill(spec.buffer.begin(), spec.buffer.end(), uint8_t(0x77));
        ASSERT_EQ(F::runL(canvas->image.roi(), canvas->image.step(), dst.roi(), dst.step(), ImageSizeL{w, h},
                                   word, value, spec.spec, spec.buffer.data()),
                  StatusOk);
        for (int y = 0; y < h; ++y)
            for (int64_t e = 0; e < int64_t(w) * C; ++e) {
                // Index example: w = 4, C = 3, y = 2, e = 5 gives 2 * 12 + 5 = 29. convert rounds
                // in the rounding mode current at the time.
                const T want = gref::convert<T>(sums[std::size_t(y * int64_t(w) * C + e)]);
                const T got = dst.row(y)[e];
                // Compares bit patterns rather than values: for float, +0 and -0 must match
                // exactly, and a NaN must match its expected bits.
                ASSERT_EQ(std::memcmp(&got, &want, sizeof(T)), 0)
                    << tag << " k " << k << " w " << w << " h " << h << " word " << std::hex << word << std::dec
                    << " row " << y << " element " << e << (canvas == &b ? " (second fill)" : "");
            }
        // Checks that the bytes around the destination ROI were not written.
        ASSERT_TRUE(dst.guardsIntact()) << tag << " k " << k << " w " << w << " h " << h;
    }
}

// For each k this sweep runs two random shapes per accepted word (96 runs), then every width from
// 1 to 2k and every height from 1 to 2k + 2. Images both narrower and wider than the kernel
// therefore come up.
template <class T, int C>
void sweepFilter(const std::string& tag) {
    // The seed differs per channel count and element size, so each form draws its own shapes.
    kbrtest::Rng rng(0xF117 + C * 7 + sizeof(T));
    for (int k : {3, 5, 7, 9, 11}) {
        for (int word : acceptedWords()) {
            for (int n = 0; n < 2; ++n) {
                const int w = int(rng.uniformInt(1, 2 * k)), h = int(rng.uniformInt(1, 2 * k + 2));
                runCase<T, C>(k, w, h, word, tag);
            }
        }
        // Every width and height once, with a reflect word and a mixed one.
        for (int w = 1; w <= 2 * k; ++w) runCase<T, C>(k, w, int(rng.uniformInt(1, 2 * k + 2)), 0x93, tag);
        for (int h = 1; h <= 2 * k + 2; ++h) runCase<T, C>(k, int(rng.uniformInt(1, 2 * k)), h, 0x61, tag);
    }
    // Pinned shapes: h 1 k 5; h 3 k 7; w k - 2 and k - 1; a wider image.
    runCase<T, C>(5, 9, 1, BorderReflect, tag);
    runCase<T, C>(5, 9, 1, BorderRepeatEdge, tag);
    runCase<T, C>(7, 12, 3, BorderReflect, tag);
    runCase<T, C>(9, 7, 5, BorderReflect, tag);
    runCase<T, C>(9, 8, 5, BorderFixedValue, tag);
    runCase<T, C>(5, 4, 3, BorderReflect, tag);
    // A wider 61 x 23 image, with high nibble 0xC and kind 3.
    runCase<T, C>(5, 61, 23, 0xC3, tag);
    runCase<T, C>(3, 61, 23, 0x16, tag);
}

// Each test covers one form over all five kernel sizes and all 48 words.
TEST(FilterGaussianRing, Matches8uC1) { sweepFilter<uint8_t, 1>("8u C1"); }
TEST(FilterGaussianRing, Matches8uC3) { sweepFilter<uint8_t, 3>("8u C3"); }
TEST(FilterGaussianRing, Matches16uC1) { sweepFilter<uint16_t, 1>("16u C1"); }
TEST(FilterGaussianRing, Matches16uC3) { sweepFilter<uint16_t, 3>("16u C3"); }
TEST(FilterGaussianRing, Matches16sC1) { sweepFilter<int16_t, 1>("16s C1"); }
TEST(FilterGaussianRing, Matches16sC3) { sweepFilter<int16_t, 3>("16s C3"); }
TEST(FilterGaussianRing, Matches32fC1) { sweepFilter<float, 1>("32f C1"); }
TEST(FilterGaussianRing, Matches32fC3) { sweepFilter<float, 3>("32f C3"); }

// Rows long enough for the driver to fetch the next rows ahead (16 KiB of
// source row and more), with and without the real rows below the ROI.
TEST(FilterGaussianRing, LongRows) {
    // Row bytes: 1400 * 3 * 4 = 16800 and 8200 * 2 = 16400, both above 16384, so both forms cross
    // the 16 KiB mark.
    for (int k : {3, 9}) {
        for (int word : {0x03, 0x26, 0xF0, 0x53}) {
            runCase<float, 3>(k, 1400, 7, word, "32f C3 long");
            runCase<int16_t, 1>(k, 8200, 4, word, "16s C1 long");
        }
    }
}

// Under every rounding mode the integer outputs follow the caller's mode.
TEST(FilterGaussianRing, RoundingModes) {
    // The reference convert runs under the same mode as the filter, so each case checks the mode's
    // own rounding.
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode&) {
        runCase<uint8_t, 1>(5, 23, 9, BorderReflect, "8u C1 mode");
        runCase<uint8_t, 3>(9, 13, 9, BorderRepeatEdge, "8u C3 mode");
        runCase<uint16_t, 1>(3, 23, 9, BorderFixedValue, "16u C1 mode");
        runCase<int16_t, 3>(7, 17, 9, 0x53, "16s C3 mode");
    });
}

// A constant image with an equal constant border stays constant.
TEST(FilterGaussianRing, ConstantImageStaysConstant) {
    for (int k : {3, 5, 7, 9}) {
        const int w = 20, h = 9;
        // Sigma is fixed at 1.5 for every k; only the kernel size varies.
        SpecL spec(k, 1.5f, PixelType8u, 1, w, h, BorderFixedValue);
        kbrtest::TestImage<uint8_t> src(w, h), dst(w, h);
        src.fill([](int, int, int) { return 77; });
        const uint8_t v = 77;
        ASSERT_EQ(kbriFilterGaussian_8u_C1R_L(src.roi(), src.step(), dst.roi(), dst.step(), ImageSizeL{w, h},
                                              BorderFixedValue, &v, spec.spec, spec.buffer.data()),
                  StatusOk);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(dst.at(x, y), 77) << k;
    }
}

// ---------------------------------------------------------------------------
// Checks, in each family's order.
// ---------------------------------------------------------------------------
TEST(FilterGaussianRing, StatusOrderL) {
    // 16s, one channel, 8 x 4: a row needs 8 * 2 = 16 bytes, the step used below.
    SpecL spec(5, 1.0f, PixelType16s, 1, 8, 4, BorderReflect);
    std::vector<int16_t> src(64), dst(64);
    const int16_t v = 0;
    auto run = [&](const int16_t* s, int64_t ss, int16_t* d, int64_t ds, ImageSizeL roi, int word, const int16_t* val,
                   const GaussianSpecL* sp, uint8_t* buf) {
        return kbriFilterGaussian_16s_C1R_L(s, ss, d, ds, roi, word, val, sp, buf);
    };
    uint8_t* buf = spec.buffer.data();
    const ImageSizeL roi{8, 4};
    // The three nulls checked here (source, buffer and spec) are each refused before any step or
    // size is looked at.
    EXPECT_EQ(run(nullptr, 16, dst.data(), 16, roi, 3, &v, spec.spec, buf), StatusNullPointer);
    EXPECT_EQ(run(src.data(), 16, dst.data(), 16, roi, 3, &v, spec.spec, nullptr), StatusNullPointer);
    EXPECT_EQ(run(src.data(), 16, dst.data(), 16, roi, 3, &v, nullptr, buf), StatusNullPointer);
    // Steps before sizes: one byte short fails even with height 0.
    EXPECT_EQ(run(src.data(), 15, dst.data(), 16, ImageSizeL{8, 0}, 3, &v, spec.spec, buf), StatusBadStep);
    EXPECT_EQ(run(src.data(), 16, dst.data(), 15, roi, 3, &v, spec.spec, buf), StatusBadStep);
    // 17 is long enough but not a multiple of the 2-byte element.
    EXPECT_EQ(run(src.data(), 17, dst.data(), 16, roi, 3, &v, spec.spec, buf), StatusMisalignedStep);
    // With width 0 a step of 0 meets the minimum of 0 * 2 bytes, so the size is what fails.
    EXPECT_EQ(run(src.data(), 0, dst.data(), 0, ImageSizeL{0, 4}, 3, &v, spec.spec, buf), StatusBadSize);
    EXPECT_EQ(run(src.data(), 16, dst.data(), 16, ImageSizeL{8, -1}, 3, &v, spec.spec, buf), StatusBadSize);
    // Kind 6 needs the value pointer; its absence is reported as a null pointer, not a border
    // error.
    EXPECT_EQ(run(src.data(), 16, dst.data(), 16, roi, 0x06, nullptr, spec.spec, buf), StatusNullPointer);
    // Kind 5 is refused. Kind 2 alone is refused even though 0xF2 is accepted, and 0x100 sets a
    // bit above the word's byte.
    EXPECT_EQ(run(src.data(), 16, dst.data(), 16, roi, 0x05, &v, spec.spec, buf), StatusBadBorder);
    EXPECT_EQ(run(src.data(), 16, dst.data(), 16, roi, 0x02, &v, spec.spec, buf), StatusBadBorder);
    EXPECT_EQ(run(src.data(), 16, dst.data(), 16, roi, 0x100, &v, spec.spec, buf), StatusBadBorder);
    // 0x30 is kind 0 with only some side flags set; 0xF0 is accepted only with all four.
    EXPECT_EQ(run(src.data(), 16, dst.data(), 16, roi, 0x30, &v, spec.spec, buf), StatusBadBorder);
    // A spec holding kernel size 1, 4 or -3: after the border checks.
    for (int bad : {1, 4, -3, 2}) {
        std::vector<uint8_t> badSpec(256, 0);
        // Writes the bad size into the spec's first four bytes; everything else stays zero.
        std::memcpy(badSpec.data(), &bad, 4);
        auto* sp = reinterpret_cast<const GaussianSpecL*>(badSpec.data());
        EXPECT_EQ(run(src.data(), 16, dst.data(), 16, roi, 3, &v, sp, buf), StatusBadArgument) << bad;
        // The same bad spec with a bad word reports the border, so the border checks come before
        // the kernel-size check.
        EXPECT_EQ(run(src.data(), 16, dst.data(), 16, roi, 0x05, &v, sp, buf), StatusBadBorder) << bad;
    }
    // 32f three channels: a step of 12 w + 2 is misaligned.
    std::vector<float> f(3 * 8 * 4 + 16);
    SpecL s32(3, 1.0f, PixelType32f, 3, 8, 4, BorderReflect);
    // 8 * 3 * 4 = 96 bytes per row; 98 is not a multiple of the 4-byte float.
    EXPECT_EQ(kbriFilterGaussian_32f_C3R_L(f.data(), 96 + 2, f.data(), 96, roi, 3, nullptr, s32.spec, s32.buffer.data()),
              StatusMisalignedStep);
    // 8u: a step of exactly w * ch passes; one less fails even with height 0.
    SpecL s8(3, 1.0f, PixelType8u, 3, 8, 4, BorderReflect);
    std::vector<uint8_t> b8(24 * 4), d8(24 * 4);
    // 8 pixels * 3 channels = 24 bytes, the smallest step that passes.
    EXPECT_EQ(kbriFilterGaussian_8u_C3R_L(b8.data(), 24, d8.data(), 24, roi, 3, nullptr, s8.spec, s8.buffer.data()), StatusOk);
    EXPECT_EQ(kbriFilterGaussian_8u_C3R_L(b8.data(), 23, d8.data(), 24, ImageSizeL{8, 0}, 3, nullptr, s8.spec,
                                          s8.buffer.data()),
              StatusBadStep);
    // All four side flags: any kind, no value needed.
    std::vector<uint8_t> big(40 * 12, 1), out(40 * 12);
    // Starts two rows and two columns into a 40 x 12 block, so reads around the 8 x 4 ROI stay
    // inside big. 0xF6 is accepted with a null value pointer.
    EXPECT_EQ(kbriFilterGaussian_8u_C1R_L(big.data() + 2 * 40 + 2, 40, out.data(), 40, ImageSizeL{8, 4}, 0xF6, nullptr,
                                          s8.spec, s8.buffer.data()),
              StatusOk);
    // Bit 0x100 above the flags is refused even with all four side flags set.
    EXPECT_EQ(kbriFilterGaussian_8u_C1R_L(big.data() + 2 * 40 + 2, 40, out.data(), 40, ImageSizeL{8, 4}, 0x106, nullptr,
                                          s8.spec, s8.buffer.data()),
              StatusBadBorder);
}

// The 32-bit forms: step 0 first, then the legacy size checks, then the spec
// checks, then the _L form; their results equal the _L form's.
template <class T, int C>
void check32(int k, int w, int h, int word) {
    using F = Form<T, C>;
    int specSize = 0, bufSize = 0;
    // The 32-bit query reports both the spec size and the buffer size; the same buffer then serves
    // as Init scratch and as the filter's work buffer.
    ASSERT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{w, h}, k, F::pixelType, C, &specSize, &bufSize), StatusOk);
    std::vector<uint8_t> specStore(static_cast<std::size_t>(specSize + 5)), buffer(static_cast<std::size_t>(bufSize));
    // Five bytes into the store, so the spec starts at an unaligned address.
    auto* spec = reinterpret_cast<GaussianSpec*>(specStore.data() + 5);
    const float sigma = 0.4f * k;
    ASSERT_EQ(kbriFilterGaussianInit(ImageSize{w, h}, k, sigma, word, F::pixelType, C, spec, buffer.data()),
              StatusOk);
    SpecL specL(k, sigma, F::pixelType, C, w, h, word);
    const int r = k / 2;
    gref::Canvas<T> a(w, h, C, r + 2, word, r);
    a.fill(9, 10);
    const T value[3] = {T(1), T(2), T(3)};
    kbrtest::TestImage<T> d1(w, h, C), d2(w, h, C);
    ASSERT_EQ(F::run(a.image.roi(), a.image.stepInt(), d1.roi(), d1.stepInt(), ImageSize{w, h}, word, value,
                              spec, buffer.data()),
              StatusOk);
    ASSERT_EQ(F::runL(a.image.roi(), a.image.step(), d2.roi(), d2.step(), ImageSizeL{w, h}, word, value,
                               specL.spec, specL.buffer.data()),
              StatusOk);
    // The 32-bit and _L forms, fed the same canvas and sigma, must give identical ROI bytes.
    EXPECT_TRUE(d1.sameRoi(d2));
    EXPECT_TRUE(d1.guardsIntact());
    // Step 0 before the ROI; a zero width after the steps.
    EXPECT_EQ(F::run(a.image.roi(), 0, d1.roi(), d1.stepInt(), ImageSize{0, 0}, word, value, spec,
                              buffer.data()),
              StatusBadStep);
    EXPECT_EQ(F::run(a.image.roi(), a.image.stepInt(), d1.roi(), 0, ImageSize{w, h}, word, value, spec,
                              buffer.data()),
              StatusBadStep);
    EXPECT_EQ(F::run(a.image.roi(), a.image.stepInt(), d1.roi(), d1.stepInt(), ImageSize{0, h}, word, value,
                              spec, buffer.data()),
              StatusBadSize);
    EXPECT_EQ(F::run(nullptr, a.image.stepInt(), d1.roi(), d1.stepInt(), ImageSize{w, h}, word, value, spec,
                              buffer.data()),
              StatusNullPointer);
    // A legacy kernel size of 4: right after the ROI check.
    std::vector<uint8_t> copy(specStore);
    const int four = 4;
    std::memcpy(copy.data() + 5, &four, 4);
    // The word 0x100 is also invalid, yet BadArgument is returned, so in the 32-bit forms the
    // kernel-size check comes before the border check.
    EXPECT_EQ(F::run(a.image.roi(), a.image.stepInt(), d1.roi(), d1.stepInt(), ImageSize{w, h}, 0x100, value,
                              reinterpret_cast<GaussianSpec*>(copy.data() + 5), buffer.data()),
              StatusBadArgument);
}

TEST(FilterGaussianRing, ThirtyTwoBitForms) {
    for (int k : {3, 5, 9}) {
        check32<uint8_t, 1>(k, 13, 7, BorderReflect);
        check32<uint8_t, 3>(k, 13, 7, 0x46);
        check32<uint16_t, 1>(k, 13, 7, BorderRepeatEdge);
        check32<uint16_t, 3>(k, 13, 7, 0xF0);
        check32<int16_t, 1>(k, 13, 7, 0x23);
        check32<int16_t, 3>(k, 13, 7, BorderFixedValue);
        check32<float, 1>(k, 13, 7, BorderReflect);
        check32<float, 3>(k, 13, 7, 0x93);
    }
}

// A spec built for the other tap class sends a 32-bit filter to the wrong
// offset: refused, as is a spec whose two parts disagree on the kernel size.
TEST(FilterGaussianRing, ThirtyTwoBitSpecOfAnotherClass) {
    const int w = 8, h = 4, k = 5;
    int specSize = 0, bufSize = 0;
    ASSERT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{w, h}, k, PixelType32f, 1, &specSize, &bufSize), StatusOk);
    // The buffer has 4096 spare bytes, so it is large enough when reused for the second spec
    // below.
    std::vector<uint8_t> store(static_cast<std::size_t>(specSize)), buffer(static_cast<std::size_t>(bufSize) + 4096);
    auto* spec = reinterpret_cast<GaussianSpec*>(store.data());
    ASSERT_EQ(kbriFilterGaussianInit(ImageSize{w, h}, k, 1.0f, BorderReflect, PixelType32f, 1, spec, buffer.data()), StatusOk);
    std::vector<int16_t> s(w * h), d(w * h);
    // A 32f spec is refused by both the 16s and the 8u filter.
    EXPECT_EQ(kbriFilterGaussian_16s_C1R(s.data(), 2 * w, d.data(), 2 * w, ImageSize{w, h}, BorderReflect, nullptr, spec,
                                         buffer.data()),
              StatusBadSpec);
    std::vector<uint8_t> s8(w * h), d8(w * h);
    EXPECT_EQ(kbriFilterGaussian_8u_C1R(s8.data(), w, d8.data(), w, ImageSize{w, h}, BorderReflect, nullptr, spec,
                                        buffer.data()),
              StatusBadSpec);
    ASSERT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{w, h}, k, PixelType16s, 1, &specSize, &bufSize), StatusOk);
    std::vector<uint8_t> store16(static_cast<std::size_t>(specSize));
    auto* spec16 = reinterpret_cast<GaussianSpec*>(store16.data());
    ASSERT_EQ(kbriFilterGaussianInit(ImageSize{w, h}, k, 1.0f, BorderReflect, PixelType16s, 1, spec16, buffer.data()),
              StatusOk);
    std::vector<float> f(w * h), g(w * h);
    EXPECT_EQ(kbriFilterGaussian_32f_C1R(f.data(), 4 * w, g.data(), 4 * w, ImageSize{w, h}, BorderReflect, nullptr,
                                         spec16, buffer.data()),
              StatusBadSpec);
    // A 16s spec is accepted by the 8u filter but refused by 32f, so 8u and 16s share a tap class
    // here.
    EXPECT_EQ(kbriFilterGaussian_8u_C1R(s8.data(), w, d8.data(), w, ImageSize{w, h}, BorderReflect, nullptr, spec16,
                                        buffer.data()),
              StatusOk);
    // The legacy part says 5; its _L part is rewritten to say 7.
    const int seven = 7;
    // For k = 5: (5 + 3) & ~3 = 8, and 2 * 8 + 36 = 52, so the 7 lands at byte 52 of the spec.
    std::memcpy(store16.data() + 2 * ((k + 3) & ~3) + 36, &seven, 4);
    EXPECT_EQ(kbriFilterGaussian_16s_C1R(s.data(), 2 * w, d.data(), 2 * w, ImageSize{w, h}, BorderReflect, nullptr,
                                         spec16, buffer.data()),
              StatusBadSpec);
}

// ---------------------------------------------------------------------------
// Streaming: the cache size is asked for only from the form's threshold on,
// a failed query streams nothing, and the bytes never depend on it.
// ---------------------------------------------------------------------------
template <class T, int C>
int queriesFor(int w, int h) {
    using F = Form<T, C>;
    // Runs one filter over a zeroed w x h image with k = 3 and returns how many times the cache
    // size was asked for.
    SpecL spec(3, 1.0f, F::pixelType, C, w, h, BorderReflect);
    std::vector<T> src(std::size_t(w) * C * h), dst(src.size());
    kbrtest::resetCacheDouble();
    // Both steps are exactly one packed row: w * C * sizeof(T) bytes.
    EXPECT_EQ(F::runL(src.data(), int64_t(w) * C * int64_t(sizeof(T)), dst.data(),
                               int64_t(w) * C * int64_t(sizeof(T)), ImageSizeL{w, h}, BorderReflect, nullptr, spec.spec,
                               spec.buffer.data()),
              StatusOk);
    const int n = kbrtest::cacheQueryCount();
    kbrtest::resetCacheDouble();
    return n;
}

TEST(FilterGaussianRing, CacheQueryThresholds) {
    // The pairs bracket the switch: for the 16s forms it lies between 261120 and 262144 image
    // bytes (512 * 2 * 256 and 512 * 6 * 86 give 1). For 8u it lies between 523264 and 524288
    // bytes. 100 * 100 * 12 = 120000 bytes of 32f C3 asks nothing.
    EXPECT_EQ((queriesFor<int16_t, 1>(512, 256)), 1);
    EXPECT_EQ((queriesFor<int16_t, 1>(512, 255)), 0);
    EXPECT_EQ((queriesFor<int16_t, 3>(512, 86)), 1);
    EXPECT_EQ((queriesFor<int16_t, 3>(512, 85)), 0);
    EXPECT_EQ((queriesFor<float, 3>(100, 100)), 0);
    EXPECT_EQ((queriesFor<uint8_t, 1>(1024, 512)), 1);
    EXPECT_EQ((queriesFor<uint8_t, 1>(1024, 511)), 0);
    EXPECT_EQ((queriesFor<uint8_t, 3>(1024, 171)), 1);
}

template <class T, int C>
void streamingSameBytes(int k) {
    using F = Form<T, C>;
    // Large enough for every form to ask for the cache size.
    const int w = 521, h = 340;
    // 521 x 340 is above each form's threshold: even 8u C3 has 521 * 3 * 340 = 531420 bytes.
    SpecL spec(k, 2.0f, F::pixelType, C, w, h, BorderReflect);
    kbrtest::TestImage<T> src(w, h, C, 0, 16, 4);
    kbrtest::Rng rng(11);
    src.fillRandom(rng);
    std::vector<kbrtest::TestImage<T>> outs;
    for (int mode = 0; mode < 3; ++mode) {
        // Each mode's destination starts a further sizeof(T) bytes along, so the three runs also
        // meet different alignments.
        outs.emplace_back(w, h, C, 0, 24, mode * int(sizeof(T)));
        if (mode == 0) kbrtest::setCacheSize(1);  // streams
        // The query fails, so nothing should stream.
        if (mode == 1) kbrtest::setCacheQueryFails();
        if (mode == 2) kbrtest::setCacheSize(1 << 30);
        ASSERT_EQ(F::runL(src.roi(), src.step(), outs.back().roi(), outs.back().step(), ImageSizeL{w, h},
                                   BorderReflect, nullptr, spec.spec, spec.buffer.data()),
                  StatusOk);
        // Cleared after each run so the next mode starts with a fresh double and no leftover
        // setting.
        kbrtest::resetCacheDouble();
        EXPECT_TRUE(outs.back().guardsIntact());
    }
    // The bytes must match whether the filter streamed, could not query, or saw a huge cache.
    EXPECT_TRUE(outs[0].sameRoi(outs[1]));
    EXPECT_TRUE(outs[0].sameRoi(outs[2]));
}

TEST(FilterGaussianRing, StreamingGivesTheSameBytes) {
    // Four kernel sizes on four forms, covering all four element types and both channel counts.
    for (int k : {3, 5, 7, 9}) {
        streamingSameBytes<float, 1>(k);
        streamingSameBytes<int16_t, 3>(k);
        streamingSameBytes<uint16_t, 1>(k);
        streamingSameBytes<uint8_t, 3>(k);
    }
}

}  // namespace
