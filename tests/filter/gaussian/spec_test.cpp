// The six Gaussian size and Init exports: the taps of both spec layouts, the
// sizes, where every part of a spec lands from any start address, the check
// order of each function and the sizes that do not fit their outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "spec_reference.h"

namespace {

using namespace gaussref;

// The four pixel types every sweep runs over.
constexpr int kTypes[] = {PixelType8u, PixelType16u, PixelType16s, PixelType32f};

// Rounds k up to a multiple of 4 taps: 4 bytes each plus 32 for 32f, 2 bytes each plus 36
// otherwise. k 3 gives 44 bytes for 8u and 48 for 32f, which with specLSize(3) makes the 180 and
// 184 pinned below.
int64_t legacyPartSize(int k, int type) {
    const int64_t l = (int64_t(k) + 3) & ~int64_t(3);
    return type == PixelType32f ? 4 * l + 32 : 2 * l + 36;
}
// Allows r + 1 float taps plus 128 bytes: k 3 gives 136, the size GetSpecSize_L reports.
int64_t specLSize(int k) { return 4 * (int64_t(k / 2) + 1) + 128; }

// A block with a pattern before and after the spec, placed at a chosen
// offset from a 64-byte boundary.
struct Block {
    std::vector<uint8_t> storage;
    uint8_t* p;
    // Every byte starts as 0x5A. p lies 64 bytes past the first 64-byte boundary, plus offset.
    // With offset below 64, at most 190 bytes precede p, so at least 66 pattern bytes follow the
    // spec.
    explicit Block(int64_t size, int offset = 0) {
        storage.assign(size_t(size + 256), 0x5A);
        const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        p = storage.data() + 64 + (64 - base % 64) % 64 + offset;
    }
    // memcpy reads floats at any byte offset, aligned or not.
    std::vector<float> floats(std::ptrdiff_t at, int n) const {
        std::vector<float> v(static_cast<size_t>(n));
        std::memcpy(v.data(), p + at, 4 * size_t(n));
        return v;
    }
    // 16u taps are widened as unsigned, so a centre of 32768 reads as 32768, not -32768.
    std::vector<int32_t> ints16(std::ptrdiff_t at, int n, bool isUnsigned) const {
        std::vector<int32_t> v;
        for (int j = 0; j < n; ++j) {
            int16_t t;
            std::memcpy(&t, p + at + 2 * j, 2);
            v.push_back(isUnsigned ? int32_t(uint16_t(t)) : int32_t(t));
        }
        return v;
    }
};

// Runs Init_L for one fixed 16s, one-channel setup. It reads the half kernel from the first
// 64-byte boundary at or after byte 20 of the spec.
std::vector<float> initL(int k, float sigma, Block& b) {
    uint8_t buffer[64];
    EXPECT_EQ(kbriFilterGaussianInit_L(ImageSizeL{16, 16}, k, sigma, BorderReflect, PixelType16s, 1,
                                       reinterpret_cast<GaussianSpecL*>(b.p), buffer),
              StatusOk);
    return b.floats(offsetToBoundary(b.p, 20, 64), k / 2 + 1);
}

// ---------------------------------------------------------------------------
// Taps
// ---------------------------------------------------------------------------

TEST(GaussianSpecTaps, HalfKernelWorkedNumbers) {
    Block b(specLSize(5));
    // For k 3 and sigma 1, the outer weight is exp(-0.5) = 0.60653 and the sum is 1 + 2 * 0.60653
    // = 2.21306. The taps are therefore 0.27407 and 1 / 2.21306 = 0.45186.
    std::vector<float> t = initL(3, 1.0f, b);
    // The worked numbers are printed to eight digits: within the last digit
    // (the bits are checked against the formula elsewhere in this file).
    EXPECT_NEAR(t[0], 0.27406862f, 2e-8f);
    EXPECT_NEAR(t[1], 0.45186275f, 2e-8f);
    t = initL(5, 1.0f, b);
    EXPECT_NEAR(t[0], 0.054488685f, 1e-8f);
    EXPECT_NEAR(t[1], 0.24420135f, 2e-8f);
    EXPECT_NEAR(t[2], 0.40261996f, 2e-8f);
    // The outer weight is too small to change the sum: the centre stays 1.
    t = initL(3, 0.1f, b);
    // Sigma 0.1 divides -1 by 0.1 * 0.2 = 0.02, giving exp(-50), about 1.93e-22.
    EXPECT_NEAR(t[0], 1.93e-22f, 0.01e-22f);
    EXPECT_EQ(t[1], 1.0f);
}

TEST(GaussianSpecTaps, HalfKernelMatchesStepByStepReference) {
    // Offset 9 starts the spec off any boundary. The vectors are compared with ==, so every tap
    // must equal the step-by-step reference.
    for (int k : {3, 5, 7, 9, 11, 15, 31, 101})
        for (float sigma : {0.05f, 0.3f, 0.8f, 1.0f, 1.7f, 3.0f, 25.0f}) {
            Block b(specLSize(k), 9);
            EXPECT_EQ(initL(k, sigma, b), halfTaps(k, sigma)) << "k " << k << " sigma " << sigma;
        }
}

TEST(GaussianSpecTaps, LegacyPartThroughInit) {
    struct Pin {
        int k;
        float sigma;
        int type;
        std::vector<int32_t> taps;
        int32_t sum;
    };
    // Rounding each tap on its own lets the sum miss the scale. For k 3, sigma 1 and 8u, 0.27407 *
    // 4096 = 1122.6 rounds to 1123 and 0.45186 * 4096 = 1850.8 rounds to 1851, summing to 4097. At
    // sigma 0.1 the 16s centre is 32767 while 16u keeps 32768.
    const Pin pins[] = {
        {3, 1.0f, PixelType8u, {1123, 1851, 1123}, 4097},
        {3, 1.0f, PixelType16u, {8981, 14807, 8981}, 32769},
        {3, 1.0f, PixelType16s, {8981, 14807, 8981}, 32769},
        {5, 1.0f, PixelType8u, {223, 1000, 1649, 1000, 223}, 4095},
        {3, 0.1f, PixelType8u, {0, 4096, 0}, 4096},
        {3, 0.1f, PixelType16s, {0, 32767, 0}, 32767},
        {3, 0.1f, PixelType16u, {0, 32768, 0}, 32768},
    };
    for (const Pin& p : pins) {
        // Makes room for both parts, starting 3 bytes past a boundary.
        Block b(legacyPartSize(p.k, p.type) + specLSize(p.k), 3);
        std::vector<uint8_t> buffer(4096);
        ASSERT_EQ(kbriFilterGaussianInit(ImageSize{10, 10}, p.k, p.sigma, BorderRepeatEdge, p.type, 1,
                                         reinterpret_cast<GaussianSpec*>(b.p), buffer.data()),
                  StatusOk);
        // Legacy taps start at the first 16-byte boundary at or after byte 20. 16u is read as
        // unsigned.
        const std::vector<int32_t> t = b.ints16(offsetToBoundary(b.p, 20, 16), p.k, p.type == PixelType16u);
        EXPECT_EQ(t, p.taps) << "k " << p.k << " sigma " << p.sigma << " type " << p.type;
        int32_t sum = 0;
        for (int32_t v : t) sum += v;
        EXPECT_EQ(sum, p.sum);
        // The GaussianSpecL behind it carries the half kernel.
        const std::ptrdiff_t l0 = legacyPartSize(p.k, p.type);
        EXPECT_EQ(b.floats(offsetToBoundary(b.p, l0 + 20, 64), p.k / 2 + 1), halfTaps(p.k, p.sigma));
    }
    // 32f legacy taps: the quotients of the weights by their sum.
    Block b(legacyPartSize(3, PixelType32f) + specLSize(3));
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(kbriFilterGaussianInit(ImageSize{10, 10}, 3, 1.0f, BorderRepeatEdge, PixelType32f, 1,
                                     reinterpret_cast<GaussianSpec*>(b.p), buffer.data()),
              StatusOk);
    const std::vector<float> t = b.floats(offsetToBoundary(b.p, 20, 16), 3);
    // The worked numbers, printed to eight digits.
    EXPECT_NEAR(t[0], 0.27406862f, 2e-8f);
    EXPECT_NEAR(t[1], 0.45186275f, 2e-8f);
    EXPECT_EQ(t[2], t[0]);
}

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------

TEST(GaussianSpecSizes, WorkedNumbers) {
    int64_t specL = 0, initBufferL = 0;
    // For one-channel 8u and k 3, the spec is specLSize(3) and Init_L needs 64 bytes of buffer.
    ASSERT_EQ(kbriFilterGaussianGetSpecSize_L(3, PixelType8u, 1, &specL, &initBufferL), StatusOk);
    EXPECT_EQ(specL, 136);
    EXPECT_EQ(initBufferL, 64);
    int spec = 0, initBuffer = 0;
    // The 32-bit spec size for 32f with three channels is also 136.
    ASSERT_EQ(kbriFilterGaussianGetSpecSize(3, PixelType32f, 3, &spec, &initBuffer), StatusOk);
    EXPECT_EQ(spec, 136);
    EXPECT_EQ(initBuffer, 64);

    for (int type : kTypes) {
        int buffer = 0;
        ASSERT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{10, 100}, 3, type, 1, &spec, &buffer), StatusOk);
        // GetBufferSize reports the spec as legacy part plus GaussianSpecL part: 44 + 136 for 8u
        // and the 16-bit types, 48 + 136 for 32f.
        EXPECT_EQ(spec, type == PixelType32f ? 184 : 180) << type;
        if (type == PixelType8u) {
            EXPECT_EQ(buffer, 1732);
        }
        if (type == PixelType32f) {
            EXPECT_EQ(buffer, 1328);
        }
    }

    int64_t bufferL = 0;
    ASSERT_EQ(kbriFilterGaussianGetBufferSize_L(ImageSizeL{100, 7}, 5, PixelType8u, BorderReflect, 1, &bufferL),
              StatusOk);
    EXPECT_EQ(bufferL, 2812);
    ASSERT_EQ(kbriFilterGaussianGetBufferSize_L(ImageSizeL{100, 7}, 5, PixelType32f, BorderReflect, 3, &bufferL),
              StatusOk);
    EXPECT_EQ(bufferL, 7420);
}

TEST(GaussianSpecSizes, ThirtyTwoBitBufferIsTheLargestOfThree) {
    // Wide and one row high: the ring filters' buffer exceeds the bordered
    // filter's (16u C1, 1000 x 1, k 3: 12576 bytes) and is reported.
    int spec = 0, buffer = 0;
    // The reported 4 * 4032 + 36 + 64 = 16228 bytes exceed the bordered filter's 12576.
    ASSERT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{1000, 1}, 3, PixelType16u, 1, &spec, &buffer), StatusOk);
    EXPECT_EQ(buffer, 4 * 4032 + 36 + 64);
    // And the sizes over a sweep: never below either filter's.
    for (int type : kTypes)
        for (int ch : {1, 3})
            for (int k : {3, 5, 9})
                for (int w : {1, 7, 64, 333})
                    for (int h : {1, 2, 9, 50}) {
                        // The sweep covers narrow and wide regions and one to many rows. Each
                        // reported buffer must cover the ring filter's and at least the 64-byte
                        // Init buffer pinned above.
                        ASSERT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{w, h}, k, type, ch, &spec, &buffer),
                                  StatusOk);
                        EXPECT_EQ(spec, legacyPartSize(k, type) + specLSize(k));
                        int64_t ring = 0;
                        ASSERT_EQ(kbriFilterGaussianGetBufferSize_L(ImageSizeL{w, h}, k, type, BorderReflect, ch,
                                                                    &ring),
                                  StatusOk);
                        EXPECT_GE(buffer, ring);
                        EXPECT_GE(buffer, 64);
                    }
}

TEST(GaussianSpecSizes, SizesBeyondTheirOutputs) {
    // Outputs start at -7, so a failing call that writes them shows up.
    int spec = -7, buffer = -7;
    // With k INT32_MAX the 32-bit spec size does not fit an int and both outputs stay -7. The
    // 64-bit call reports 4 * 2^30 + 128 = 4294967424.
    EXPECT_EQ(kbriFilterGaussianGetSpecSize(INT32_MAX, PixelType8u, 1, &spec, &buffer), StatusSizeTooLarge);
    EXPECT_EQ(spec, -7);
    EXPECT_EQ(buffer, -7);
    int64_t specL = -7, bufferL = -7;
    ASSERT_EQ(kbriFilterGaussianGetSpecSize_L(INT32_MAX, PixelType8u, 1, &specL, &bufferL), StatusOk);
    EXPECT_EQ(specL, 4 * (int64_t(INT32_MAX / 2) + 1) + 128);

    // 18,066,144,500 bytes for the bordered filter.
    EXPECT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{1000000, 2000}, 1001, PixelType8u, 3, &spec, &buffer),
              StatusSizeTooLarge);
    // The failing call wrote neither output.
    EXPECT_EQ(spec, -7);
    EXPECT_EQ(buffer, -7);
    // The ring buffer alone beyond 2^31 - 1: 1001 rows of 12,000,000 bytes.
    EXPECT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{1000000, 1}, 1001, PixelType16u, 3, &spec, &buffer),
              StatusSizeTooLarge);
    EXPECT_EQ(buffer, -7);

    // The 32-bit Init needs no buffer size: it builds specs for any region.
    Block b(legacyPartSize(3, PixelType8u) + specLSize(3));
    std::vector<uint8_t> scratch(64);
    EXPECT_EQ(kbriFilterGaussianInit(ImageSize{INT32_MAX, INT32_MAX}, 3, 1.0f, BorderReflect, PixelType8u, 3,
                                     reinterpret_cast<GaussianSpec*>(b.p), scratch.data()),
              StatusOk);

    bufferL = -7;
    const int64_t w = int64_t(1) << 40;
    // For w 2^40, the size is 4 * 12 * 2^40 + 100 bytes, about 5.3e13, which fits int64_t.
    ASSERT_EQ(kbriFilterGaussianGetBufferSize_L(ImageSizeL{w, 1}, 3, PixelType8u, BorderReflect, 3, &bufferL),
              StatusOk);
    EXPECT_EQ(bufferL, 4 * (w * 12) + 36 + 64);
    // At 2^60, 48 * 2^60 is about 5.5e19 and exceeds INT64_MAX, so the call reports the size as
    // too large.
    bufferL = -7;
    EXPECT_EQ(kbriFilterGaussianGetBufferSize_L(ImageSizeL{int64_t(1) << 60, 1}, 3, PixelType8u, BorderReflect, 3,
                                                &bufferL),
              StatusSizeTooLarge);
    EXPECT_EQ(kbriFilterGaussianGetBufferSize_L(ImageSizeL{INT64_MAX, INT64_MAX}, INT32_MAX, PixelType8u,
                                                BorderReflect, 3, &bufferL),
              StatusSizeTooLarge);
    // bufferL was reset to -7 before the two failing calls, and neither call wrote it.
    EXPECT_EQ(bufferL, -7);
}

// ---------------------------------------------------------------------------
// Layout from any start address
// ---------------------------------------------------------------------------

TEST(GaussianSpecLayout, LegacyAndLPartsFromAnyOffset) {
    // Uses one kernel and sigma with every pixel type and every start offset from 0 to 63 past a
    // 64-byte boundary.
    const int k = 5;
    const float sigma = 1.3f;
    for (int type : kTypes)
        for (int offset = 0; offset < 64; ++offset) {
            const int64_t l0 = legacyPartSize(k, type), size = l0 + specLSize(k);
            Block b(size, offset);
            // Takes a full snapshot, so any byte the call changes outside the expected ranges is
            // caught.
            const std::vector<uint8_t> before = b.storage;
            // Init's buffer is filled with 0xEE and handed over 8 bytes past its start.
            std::vector<uint8_t> buffer(4 * k + 16 + 8, 0xEE);
            ASSERT_EQ(kbriFilterGaussianInit(ImageSize{3, 3}, k, sigma, BorderFixedValue, type, 3,
                                             reinterpret_cast<GaussianSpec*>(b.p), buffer.data() + 8),
                      StatusOk);
            const std::ptrdiff_t legacyTaps = offsetToBoundary(b.p, 20, 16);
            const std::ptrdiff_t lTaps = offsetToBoundary(b.p, l0 + 20, 64);
            const std::ptrdiff_t legacyBytes = k * (type == PixelType32f ? 4 : 2), lBytes = 4 * (k / 2 + 1);
            // Legacy header and taps.
            EXPECT_EQ(field(b.p, 0), k);
            // After k at byte 0, the header holds 20, the pixel type, the border word, then the
            // shift from shiftOf: 12 for 8u, 0 for 32f, 15 otherwise.
            EXPECT_EQ(field(b.p, 4), 20);
            EXPECT_EQ(field(b.p, 8), type);
            EXPECT_EQ(field(b.p, 12), BorderFixedValue);
            EXPECT_EQ(field(b.p, 16), shiftOf(type));
            if (type != PixelType32f) {
                EXPECT_EQ(b.ints16(legacyTaps, k, type == PixelType16u), legacyIntTaps(k, sigma, type));
            }
            // The GaussianSpecL part at l0: its header, the place of its taps
            // at +12, and its taps.
            EXPECT_EQ(field(b.p + l0, 0), k);
            // The value 64 sits in the L header where the legacy header holds 20.
            EXPECT_EQ(field(b.p + l0, 4), 64);
            EXPECT_EQ(field(b.p + l0, 8), type);
            // The value at +12 is the taps' offset from the start of the L part, so it moves with
            // the start address.
            EXPECT_EQ(field(b.p + l0, 12), lTaps - l0);
            EXPECT_EQ(field(b.p + l0, 16), 0);
            EXPECT_EQ(b.floats(lTaps, k / 2 + 1), halfTaps(k, sigma));
            // Nothing else changes, and nothing past the reported size.
            const std::ptrdiff_t at = b.p - b.storage.data();
            for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(b.storage.size()); ++i) {
                const std::ptrdiff_t rel = i - at;
                // The written ranges are the two 20-byte headers and the two tap arrays. Alignment
                // gaps between them must keep the pattern.
                const bool written = (rel >= 0 && rel < 20) || (rel >= legacyTaps && rel < legacyTaps + legacyBytes) ||
                                     (rel >= l0 && rel < l0 + 20) || (rel >= lTaps && rel < lTaps + lBytes);
                if (!written) {
                    ASSERT_EQ(b.storage[size_t(i)], before[size_t(i)]) << "type " << type << " offset " << offset
                                                                        << " byte " << rel;
                }
                if (written) {
                    // Every written byte lies inside the size that legacyPartSize plus specLSize
                    // gives.
                    ASSERT_LT(rel, size);
                }
            }
        }
}

TEST(GaussianSpecLayout, LSpecFromAnyOffsetAndItsBufferUntouched) {
    // Word 0xF2 pairs kind 2 with all four side flags, which Init_L accepts.
    const int k = 7;
    for (int offset = 0; offset < 64; ++offset) {
        Block b(specLSize(k), offset);
        const std::vector<uint8_t> before = b.storage;
        uint8_t buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(kbriFilterGaussianInit_L(ImageSizeL{5, 5}, k, 2.0f, 0xF2, PixelType32f, 1,
                                           reinterpret_cast<GaussianSpecL*>(b.p), buffer),
                  StatusOk);
        // Init_L leaves its buffer untouched here.
        for (uint8_t v : buffer) ASSERT_EQ(v, 0xEE);
        const std::ptrdiff_t taps = offsetToBoundary(b.p, 20, 64);
        EXPECT_EQ(b.floats(taps, k / 2 + 1), halfTaps(k, 2.0f));
        EXPECT_EQ(field(b.p, 0), k);
        EXPECT_EQ(field(b.p, 4), 64);
        EXPECT_EQ(field(b.p, 8), PixelType32f);
        EXPECT_EQ(field(b.p, 12), taps);  // where the taps are: 20 to 83 bytes in
        EXPECT_EQ(field(b.p, 16), 0);
        const std::ptrdiff_t at = b.p - b.storage.data();
        for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(b.storage.size()); ++i) {
            const std::ptrdiff_t rel = i - at;
            const bool written = (rel >= 0 && rel < 20) || (rel >= taps && rel < taps + 4 * (k / 2 + 1));
            if (!written) {
                ASSERT_EQ(b.storage[size_t(i)], before[size_t(i)]) << "offset " << offset << " byte " << rel;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

struct Args {
    // The defaults describe a valid call, so each test changes only the fields it examines.
    int k = 3;
    float sigma = 1.0f;
    int word = BorderReflect;
    int type = PixelType8u;
    int ch = 1;
    ImageSizeL roi{16, 16};
    bool nullOut = false;   // the first output or spec pointer
    bool nullOut2 = false;  // the second output or the buffer
};

// Each function with outputs that start as a pattern; `untouched` tells
// whether the call left them so.
struct Fn {
    std::string name;
    std::function<StatusCode(const Args&)> call;
    std::function<bool()> untouched;
};

// Each Fn holds its own Outputs through a shared_ptr captured by both its call and its check, so
// the pair stays valid after the vector is returned. Each call of sixFunctions starts from fresh
// patterns, with spec pointers 3 bytes and the Init buffer 1 byte into their vectors.
std::vector<Fn> sixFunctions() {
    struct Outputs {
        int64_t a = -7, b = -7;
        int ia = -7, ib = -7;
        std::vector<uint8_t> spec = std::vector<uint8_t>(4096, 0x5A);
        std::vector<uint8_t> buffer = std::vector<uint8_t>(4096, 0x6B);
        // Returns true only if no pattern byte and no -7 output changed.
        bool same() const {
            for (uint8_t v : spec)
                if (v != 0x5A) return false;
            for (uint8_t v : buffer)
                if (v != 0x6B) return false;
            return a == -7 && b == -7 && ia == -7 && ib == -7;
        }
    };
    // Narrows the 64-bit region to int for the 32-bit exports.
    auto roi32 = [](ImageSizeL r) { return ImageSize{int(r.width), int(r.height)}; };
    // One set of outputs per function.
    std::shared_ptr<Outputs> os[6];
    for (auto& p : os) p = std::make_shared<Outputs>();
    auto untouched = [](std::shared_ptr<Outputs> o) { return [o] { return o->same(); }; };
    return {
        {"GetSpecSize_L",
         [o = os[0]](const Args& a) {
             return kbriFilterGaussianGetSpecSize_L(a.k, a.type, a.ch, a.nullOut ? nullptr : &o->a,
                                                    a.nullOut2 ? nullptr : &o->b);
         },
         untouched(os[0])},
        {"GetSpecSize",
         [o = os[1]](const Args& a) {
             return kbriFilterGaussianGetSpecSize(a.k, a.type, a.ch, a.nullOut ? nullptr : &o->ia,
                                                  a.nullOut2 ? nullptr : &o->ib);
         },
         untouched(os[1])},
        {"GetBufferSize_L",
         [o = os[2]](const Args& a) {
             return kbriFilterGaussianGetBufferSize_L(a.roi, a.k, a.type, a.word, a.ch, a.nullOut ? nullptr : &o->a);
         },
         untouched(os[2])},
        {"GetBufferSize",
         [o = os[3], roi32](const Args& a) {
             return kbriFilterGaussianGetBufferSize(roi32(a.roi), a.k, a.type, a.ch, a.nullOut ? nullptr : &o->ia,
                                                    a.nullOut2 ? nullptr : &o->ib);
         },
         untouched(os[3])},
        {"Init_L",
         [o = os[4]](const Args& a) {
             return kbriFilterGaussianInit_L(a.roi, a.k, a.sigma, a.word, a.type, a.ch,
                                             a.nullOut ? nullptr : reinterpret_cast<GaussianSpecL*>(o->spec.data() + 3),
                                             a.nullOut2 ? nullptr : o->buffer.data());
         },
         untouched(os[4])},
        {"Init",
         [o = os[5], roi32](const Args& a) {
             return kbriFilterGaussianInit(roi32(a.roi), a.k, a.sigma, a.word, a.type, a.ch,
                                           a.nullOut ? nullptr : reinterpret_cast<GaussianSpec*>(o->spec.data() + 3),
                                           a.nullOut2 ? nullptr : o->buffer.data() + 1);
         },
         untouched(os[5])},
    };
}

// Which of the six take which argument.
bool takesBorder(const std::string& n) { return n == "GetBufferSize_L" || n == "Init_L" || n == "Init"; }
bool takesSigma(const std::string& n) { return n == "Init_L" || n == "Init"; }
bool takesRoi(const std::string& n) { return n != "GetSpecSize_L" && n != "GetSpecSize"; }
bool hasSecondPointer(const std::string& n) { return n != "GetBufferSize_L"; }

TEST(GaussianSpecChecks, KernelSizeEverywhere) {
    // Even, zero, negative and 1 are each rejected by every function with StatusBadArgument, and
    // nothing is written.
    for (int k : {1, 2, 4, -2, -3, 0, INT32_MIN})
        for (const Fn& f : sixFunctions()) {
            Args a;
            a.k = k;
            EXPECT_EQ(f.call(a), StatusBadArgument) << f.name << " k " << k;
            EXPECT_TRUE(f.untouched()) << f.name << " k " << k;
        }
}

TEST(GaussianSpecChecks, BorderWords) {
    // A word outside 0 .. 0xFF always fails. 0xF2 passes the 64-bit functions but not Init. 0x32,
    // kind 2 with two flags, fails everywhere. Functions without a border argument return StatusOk
    // whatever the word.
    for (int word : {0xF0, 0xF1, 0xF3, 0xF6, 0x01, 0x03, 0x06, 0x13, 0x26, 0xC3, 0xF2, 0x100, 0x02, 0x04, 0x05,
                     0x00, 0x32, -1})
        for (const Fn& f : sixFunctions()) {
            Args a;
            a.word = word;
            StatusCode expected = StatusOk;
            if (takesBorder(f.name)) {
                const bool fits = word >= 0 && word <= 0xFF;
                const int kind = word & 0xF;
                const bool kindOk = kind == 1 || kind == 3 || kind == 6;
                // The 64-bit API takes any kind with all four side flags, the
                // 32-bit Init only exactly 0xF0.
                const bool ok = f.name == "Init" ? fits && (word == 0xF0 || kindOk)
                                                 : fits && ((word & 0xF0) == 0xF0 || kindOk);
                expected = ok ? StatusOk : StatusBadBorder;
            }
            EXPECT_EQ(f.call(a), expected) << f.name << " word " << word;
        }
}

TEST(GaussianSpecChecks, Sigma) {
    // Zero of either sign, negative values, NaN and negative infinity fail only the two Init
    // functions; the size functions ignore sigma.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float sigma : {0.0f, -0.0f, -1.0f, nan, -std::numeric_limits<float>::infinity()})
        for (const Fn& f : sixFunctions()) {
            Args a;
            a.sigma = sigma;
            EXPECT_EQ(f.call(a), takesSigma(f.name) ? StatusBadArgument : StatusOk) << f.name << " sigma " << sigma;
            if (takesSigma(f.name)) {
                EXPECT_TRUE(f.untouched()) << f.name;
            }
        }
}

// Each failure in the functions' order: with every later argument bad too,
// the earliest check decides, and nothing is written.
TEST(GaussianSpecChecks, Order) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every argument starts bad. Each step below repairs the one that just decided the result,
    // giving the order: null pointer, size, kernel size, pixel type, channel count, sigma, border.
    Args allBad;
    allBad.k = 4;
    allBad.sigma = nan;
    allBad.word = 0x100;
    allBad.type = 11;
    allBad.ch = 4;
    allBad.roi = ImageSizeL{0, 0};
    for (const Fn& f : sixFunctions()) {
        Args a = allBad;
        a.nullOut = true;
        // A null output wins over all the bad arguments.
        EXPECT_EQ(f.call(a), StatusNullPointer) << f.name;
        if (hasSecondPointer(f.name)) {
            a.nullOut = false;
            a.nullOut2 = true;
            EXPECT_EQ(f.call(a), StatusNullPointer) << f.name;
        }
        a = allBad;
        if (takesRoi(f.name)) {
            // Either dimension at 0 is a bad size.
            EXPECT_EQ(f.call(a), StatusBadSize) << f.name;
            a.roi = ImageSizeL{5, 0};
            EXPECT_EQ(f.call(a), StatusBadSize) << f.name;
            a.roi = ImageSizeL{0, 5};
            EXPECT_EQ(f.call(a), StatusBadSize) << f.name;
            a.roi = ImageSizeL{5, 5};
        }
        // With the region valid, k 4 decides next.
        EXPECT_EQ(f.call(a), StatusBadArgument) << f.name;
        a.k = 3;
        EXPECT_EQ(f.call(a), StatusBadPixelType) << f.name;
        a.type = PixelType16u;
        EXPECT_EQ(f.call(a), StatusBadNumChannels) << f.name;
        a.ch = 3;
        if (takesSigma(f.name)) {
            EXPECT_EQ(f.call(a), StatusBadArgument) << f.name;
            a.sigma = 0.5f;
        }
        if (takesBorder(f.name)) {
            EXPECT_EQ(f.call(a), StatusBadBorder) << f.name;
            a.word = BorderRepeatEdge;
        }
        // None of the failed calls wrote anything before the first success.
        EXPECT_TRUE(f.untouched()) << f.name;
        EXPECT_EQ(f.call(a), StatusOk) << f.name;
    }
    // The 64-bit ROI: negative and beyond 32 bits.
    for (const Fn& f : sixFunctions()) {
        // Only the two 64-bit functions that take a region run here. Width -1 fails, while 2^33 by
        // 2^33, beyond the 32-bit range, is accepted.
        if (f.name != "GetBufferSize_L" && f.name != "Init_L") continue;
        Args a;
        a.roi = ImageSizeL{-1, 5};
        EXPECT_EQ(f.call(a), StatusBadSize) << f.name;
        a.roi = ImageSizeL{int64_t(1) << 33, int64_t(1) << 33};
        EXPECT_EQ(f.call(a), StatusOk) << f.name;
    }
}

}  // namespace
