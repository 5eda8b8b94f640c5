// The row and column passes and the 32f masked loops against plain loops of
// their definitions, with the 32f order rule checked bit for bit (NaN, signed
// zeros, denormals with denormals-are-zero set).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "morphology/extremum_kernels.h"
#include "morphology/morph_kernels.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;

// The order rule: the running value stays where strictly greater (smaller)
// than the tap, else it becomes the tap; selected by bits, never by maxss.
float ruleStep(bool isMax, float running, float tap) {
    volatile float r = running, t = tap;
    const bool keep = isMax ? (r > t) : (r < t);
    const uint32_t a = std::bit_cast<uint32_t>(running), b = std::bit_cast<uint32_t>(tap);
    return std::bit_cast<float>(keep ? a : b);
}

template <class T>
T intStep(bool isMax, T running, T tap) {
    return isMax ? (tap > running ? tap : running) : (tap < running ? tap : running);
}

template <class T>
T randomSample(Rng& rng) {
    if constexpr (std::is_same_v<T, float>) {
        // Mostly ordinary values, with NaNs, infinities, signed zeros and
        // denormals mixed in.
        switch (rng.uniformInt(0, 11)) {
            case 0: return NAN;
            case 1: return rng.uniformInt(0, 1) ? INFINITY : -INFINITY;
            case 2: return 0.0f;
            case 3: return -0.0f;
            case 4: return std::bit_cast<float>(uint32_t(rng.uniformInt(1, 0x7FFFFF) | (rng.uniformInt(0, 1) << 31)));
            default: return float(rng.uniformReal(-100.0, 100.0));
        }
    } else {
        return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
}

template <class T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
struct Passes {
    void (*row)(const T*, T*, int64_t, int64_t, int64_t);
    void (*column)(const T*, int64_t, T*, int64_t, int64_t);
    bool isMax;
};

template <class T>
T step(bool isMax, T running, T tap) {
    if constexpr (std::is_same_v<T, float>) return ruleStep(isMax, running, tap);
    else return intStep(isMax, running, tap);
}

template <class T>
void checkPasses(const Passes<T>& p, Rng& rng) {
    for (int round = 0; round < 120; ++round) {
        const int64_t count = rng.uniformInt(0, 70), taps = rng.uniformInt(1, 9);
        const int64_t channels = std::vector<int64_t>{1, 3, 4}[std::size_t(rng.uniformInt(0, 2))];
        // Row pass: exactly count + (taps - 1)·channels samples behind a
        // pointer at any element offset.
        const int64_t need = count + (taps - 1) * channels;
        std::vector<T> src(std::size_t(need + 3));
        for (T& v : src) v = randomSample<T>(rng);
        std::vector<T> dst(std::size_t(count + 8), T(7));
        std::vector<T> want(static_cast<std::size_t>(count));
        const int64_t off = rng.uniformInt(0, 3) & (src.size() > std::size_t(need) ? 3 : 0);
        const T* s = src.data() + std::min<int64_t>(off, int64_t(src.size()) - need);
        for (int64_t i = 0; i < count; ++i) {
            T v = s[i];
            for (int64_t k = 1; k < taps; ++k) v = step(p.isMax, v, s[i + k * channels]);
            want[std::size_t(i)] = v;
        }
        p.row(s, dst.data() + 4, count, taps, channels);
        for (int64_t i = 0; i < count; ++i)
            ASSERT_TRUE(sameBits(dst[std::size_t(i + 4)], want[std::size_t(i)]))
                << "row i " << i << " count " << count << " taps " << taps << " ch " << channels;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(sameBits(dst[std::size_t(i)], T(7)));
        for (int64_t i = count + 4; i < count + 8; ++i) ASSERT_TRUE(sameBits(dst[std::size_t(i)], T(7)));

        // Column pass over `taps` slots at a stride of at least count.
        const int64_t slots = taps, stride = count + rng.uniformInt(0, 9);
        std::vector<T> ring(std::size_t(slots * stride + 1));
        for (T& v : ring) v = randomSample<T>(rng);
        for (int64_t i = 0; i < count; ++i) {
            T v = ring[std::size_t(i)];
            for (int64_t k = 1; k < slots; ++k) v = step(p.isMax, v, ring[std::size_t(k * stride + i)]);
            want[std::size_t(i)] = v;
        }
        std::fill(dst.begin(), dst.end(), T(7));
        p.column(ring.data(), stride, dst.data() + 4, count, slots);
        for (int64_t i = 0; i < count; ++i)
            ASSERT_TRUE(sameBits(dst[std::size_t(i + 4)], want[std::size_t(i)]))
                << "column i " << i << " count " << count << " slots " << slots;
        for (int64_t i = count + 4; i < count + 8; ++i) ASSERT_TRUE(sameBits(dst[std::size_t(i)], T(7)));
    }
}

TEST(ExtremumPasses, IntegerAgainstPlainLoops) {
    Rng rng(1);
    checkPasses<uint8_t>({kbr::morphRowMax_8u, kbr::morphColumnMax_8u, true}, rng);
    checkPasses<uint8_t>({kbr::morphRowMin_8u, kbr::morphColumnMin_8u, false}, rng);
    checkPasses<int16_t>({kbr::morphRowMax_16s, kbr::morphColumnMax_16s, true}, rng);
    checkPasses<int16_t>({kbr::morphRowMin_16s, kbr::morphColumnMin_16s, false}, rng);
    checkPasses<uint16_t>({kbr::morphRowMax_16u, kbr::morphColumnMax_16u, true}, rng);
    checkPasses<uint16_t>({kbr::morphRowMin_16u, kbr::morphColumnMin_16u, false}, rng);
}

TEST(ExtremumPasses, FloatOrderRuleBitForBit) {
    Rng rng(2);
    checkPasses<float>({kbr::morphRowMax_32f, kbr::morphColumnMax_32f, true}, rng);
    checkPasses<float>({kbr::morphRowMin_32f, kbr::morphColumnMin_32f, false}, rng);
    // Denormals read as zero in the comparisons: the result is still one of
    // the operands, bit for bit.
    kbrtest::ScopedMxcsr daz(0x1F80 | 0x0040);
    checkPasses<float>({kbr::morphRowMax_32f, kbr::morphColumnMax_32f, true}, rng);
    checkPasses<float>({kbr::morphRowMin_32f, kbr::morphColumnMin_32f, false}, rng);
}

TEST(ExtremumPasses, FloatPinnedCases) {
    // A NaN survives the row pass only as the last tap.
    const float a[5] = {NAN, 1.f, 2.f, 3.f, NAN};
    float out[3];
    kbr::morphRowMax_32f(a, out, 2, 3, 1);
    EXPECT_EQ(out[0], 2.f);  // NaN, 1, 2: the NaN is replaced by the next tap
    EXPECT_EQ(out[1], 3.f);
    kbr::morphRowMax_32f(a + 2, out, 1, 3, 1);
    EXPECT_TRUE(std::isnan(out[0]));  // 2, 3, NaN
    // +0 against -0 takes the tap.
    const float z[2] = {0.0f, -0.0f};
    kbr::morphRowMax_32f(z, out, 1, 2, 1);
    EXPECT_TRUE(std::signbit(out[0]));
    kbr::morphRowMin_32f(z, out, 1, 2, 1);
    EXPECT_TRUE(std::signbit(out[0]));
    // The column pass: NaN only from slot H - 1.
    const float ring[3] = {NAN, 5.f, 4.f};
    kbr::morphColumnMax_32f(ring, 1, out, 1, 3);
    EXPECT_EQ(out[0], 5.f);
    const float ring2[3] = {4.f, 5.f, NAN};
    kbr::morphColumnMin_32f(ring2, 1, out, 1, 3);
    EXPECT_TRUE(std::isnan(out[0]));
}

// The masked loops: every selected cell in mask order from the most negative
// (largest) finite float.
void checkMasked(bool isMax, Rng& rng) {
    auto fn = isMax ? kbr::morphMaskedMax_32f : kbr::morphMaskedMin_32f;
    for (int round = 0; round < 60; ++round) {
        const int64_t mw = rng.uniformInt(1, 13), mh = rng.uniformInt(1, 9), channels = rng.uniformInt(0, 1) ? 1 : 3;
        const int64_t count = rng.uniformInt(1, 40), rows = rng.uniformInt(1, 4);
        std::vector<uint8_t> mask(std::size_t(mw * mh));
        const int density = int(rng.uniformInt(0, 3));
        for (uint8_t& m : mask) m = rng.uniformInt(0, 3) < density ? 0 : uint8_t(rng.uniformInt(1, 255));
        const int64_t srcStep = count + (mw - 1) * channels + rng.uniformInt(0, 3);
        std::vector<float> src(std::size_t(srcStep * (rows + mh - 1)));
        for (float& v : src) v = randomSample<float>(rng);
        const int64_t dstStep = count + 2;
        std::vector<float> dst(std::size_t(dstStep * rows), 7.f);
        fn(src.data(), srcStep, dst.data(), dstStep, count, rows, mw, mh, mask.data(), int32_t(channels));
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t i = 0; i < count; ++i) {
                float v = isMax ? -FLT_MAX : FLT_MAX;
                for (int64_t y = 0; y < mh; ++y)
                    for (int64_t x = 0; x < mw; ++x)
                        if (mask[std::size_t(y * mw + x)])
                            v = ruleStep(isMax, v, src[std::size_t((r + y) * srcStep + i + x * channels)]);
                ASSERT_TRUE(sameBits(dst[std::size_t(r * dstStep + i)], v)) << "r " << r << " i " << i;
            }
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t i = count; i < dstStep; ++i) ASSERT_EQ(dst[std::size_t(r * dstStep + i)], 7.f);
    }
}

TEST(ExtremumMasked, FloatOrderRuleBitForBit) {
    Rng rng(3);
    checkMasked(true, rng);
    checkMasked(false, rng);
    kbrtest::ScopedMxcsr daz(0x1F80 | 0x0040);
    checkMasked(true, rng);
    checkMasked(false, rng);
}

TEST(ExtremumMasked, PinnedCases) {
    // Minus infinity everywhere: the start value survives.
    const float inf[9] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY, -INFINITY,
                          -INFINITY, -INFINITY, -INFINITY, -INFINITY};
    const uint8_t cross[9] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
    float out = 0;
    kbr::morphMaskedMax_32f(inf, 3, &out, 1, 1, 1, 3, 3, cross, 1);
    EXPECT_EQ(out, -FLT_MAX);
    const float pinf[9] = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
    kbr::morphMaskedMin_32f(pinf, 3, &out, 1, 1, 1, 3, 3, cross, 1);
    EXPECT_EQ(out, FLT_MAX);
    // NaN only from the last selected cell (cell 7 of the cross).
    float w[9] = {0, NAN, 0, 1, 2, 3, 0, 4, 0};
    kbr::morphMaskedMax_32f(w, 3, &out, 1, 1, 1, 3, 3, cross, 1);
    EXPECT_EQ(out, 4.f);
    w[7] = NAN;
    w[1] = 9;
    kbr::morphMaskedMax_32f(w, 3, &out, 1, 1, 1, 3, 3, cross, 1);
    EXPECT_TRUE(std::isnan(out));
    // More selected cells than one batch: a NaN in an early batch is replaced.
    std::vector<float> big(100, 1.f);
    big[3] = NAN;
    big[80] = 6.f;
    std::vector<uint8_t> ones(100, 1);
    kbr::morphMaskedMax_32f(big.data(), 100, &out, 1, 1, 1, 100, 1, ones.data(), 1);
    EXPECT_EQ(out, 6.f);
}

// ---------------------------------------------------------------------------
// Engine kernels: the masked path and the full-mask path over the ring, on
// blocks of several rows
// ---------------------------------------------------------------------------

// What a kernel computes for a block of `rows` output rows of `width`
// pixels: the masked path visits the selected cells row by row from the start
// value; the full-mask path keeps the row pass of window row k of output row
// j in slot (j + k) mod H and reads the slots in slot order, whatever their
// age (which decides where a NaN or a signed zero of a 32f block ends up).
template <class T>
std::vector<T> kernelReference(bool isMax, const T* origin, int64_t inStep, int64_t width, int C, int64_t rows,
                               int64_t W, int64_t H, const uint8_t* grid) {
    const int64_t count = width * C;
    std::vector<T> out(std::size_t(count * rows));
    auto in = [&](int64_t row, int64_t i) { return origin[row * inStep + i]; };
    if (grid) {
        const T start = isMax ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t i = 0; i < count; ++i) {
                T v = start;
                for (int64_t y = 0; y < H; ++y)
                    for (int64_t x = 0; x < W; ++x)
                        if (grid[y * W + x]) v = step(isMax, v, in(r + y, i + x * C));
                out[std::size_t(r * count + i)] = v;
            }
        return out;
    }
    std::vector<std::vector<T>> slots(static_cast<std::size_t>(H));
    for (std::vector<T>& slot : slots) slot.resize(std::size_t(count));
    auto rowPass = [&](int64_t row, std::vector<T>& slot) {
        for (int64_t i = 0; i < count; ++i) {
            T v = in(row, i);
            for (int64_t k = 1; k < W; ++k) v = step(isMax, v, in(row, i + k * C));
            slot[std::size_t(i)] = v;
        }
    };
    for (int64_t k = 0; k + 1 < H; ++k) rowPass(k, slots[std::size_t(k)]);
    for (int64_t j = 0; j < rows; ++j) {
        rowPass(j + H - 1, slots[std::size_t((j + H - 1) % H)]);
        for (int64_t i = 0; i < count; ++i) {
            T v = slots[0][std::size_t(i)];
            for (int64_t s = 1; s < H; ++s) v = step(isMax, v, slots[std::size_t(s)][std::size_t(i)]);
            out[std::size_t(j * count + i)] = v;
        }
    }
    return out;
}

template <class T>
void checkKernel(kbr::MorphKernel kernel, bool isMax, int C, Rng& rng, int rounds) {
    static const int64_t kOdd[] = {1, 3, 5, 7, 9, 11};
    for (int round = 0; round < rounds; ++round) {
        const int64_t width = rng.uniformInt(1, 37), rows = rng.uniformInt(1, 9);
        const int64_t W = kOdd[rng.uniformInt(0, 5)];
        // Now and then a grid taller than the integer kernels pair their rows for.
        const int64_t H = rng.uniformInt(0, 15) == 0 ? 67 : kOdd[rng.uniformInt(0, 4)];
        const bool full = rng.uniformInt(0, 1);
        std::vector<uint8_t> grid(std::size_t(W * H));
        for (uint8_t& g : grid) g = rng.uniformInt(0, 2) ? 255 : 0;
        if (rng.uniformInt(0, 5) == 0) std::fill(grid.begin(), grid.end(), uint8_t(255));
        const int64_t inStep = (width + W - 1) * C + rng.uniformInt(0, 5);
        std::vector<T> input(std::size_t(inStep * (rows + H - 1)));
        for (T& v : input) v = randomSample<T>(rng);
        const int64_t outStep = width * C + 3;
        std::vector<T> out(std::size_t(outStep * rows), T(7));
        // The ring: H slots of the row's bytes rounded up to 32, from a
        // 32-byte boundary.
        const int64_t slotBytes = (width * C * int64_t(sizeof(T)) + 31) / 32 * 32;
        std::vector<uint8_t> ringBytes(std::size_t(H * slotBytes + 64));
        uint8_t* ring = ringBytes.data() + (32 - reinterpret_cast<uintptr_t>(ringBytes.data()) % 32) % 32;
        const int64_t ax = (W - 1) / 2, ay = (H - 1) / 2, e = int64_t(sizeof(T));
        const auto* pIn = reinterpret_cast<const uint8_t*>(input.data()) + ay * inStep * e + ax * C * e;
        kernel(pIn, inStep * e, reinterpret_cast<uint8_t*>(out.data()), outStep * e, {width, rows}, {W, H},
               full ? nullptr : grid.data(), ring);
        const std::vector<T> want =
            kernelReference<T>(isMax, input.data(), inStep, width, C, rows, W, H, full ? nullptr : grid.data());
        for (int64_t r = 0; r < rows; ++r) {
            for (int64_t i = 0; i < width * C; ++i)
                ASSERT_TRUE(sameBits(out[std::size_t(r * outStep + i)], want[std::size_t(r * width * C + i)]))
                    << (full ? "full" : "masked") << " " << width << "x" << rows << " grid " << W << "x" << H
                    << " C " << C << " at row " << r << " sample " << i;
            for (int64_t i = width * C; i < outStep; ++i)
                ASSERT_TRUE(sameBits(out[std::size_t(r * outStep + i)], T(7)));
        }
    }
}

// Every kernel of the table that a type has: operation dilation 0 (maximum)
// and erosion 1, layout one channel 0, four channels 1, three channels 2.
template <class T>
void checkTableKernels(int typeIndex, Rng& rng, int rounds) {
    static const int kChannels[3] = {1, 4, 3};
    for (int op = 0; op < 2; ++op)
        for (int layout = 0; layout < 3; ++layout)
            if (const kbr::MorphKernel kernel = kbr::morphKernelSets[0]->engine[op * 16 + typeIndex * 4 + layout])
                checkKernel<T>(kernel, op == 0, kChannels[layout], rng, rounds);
}

TEST(ExtremumKernels, IntegerKernelsOverBlocks) {
    Rng rng(21);
    checkTableKernels<uint8_t>(0, rng, 40);
    checkTableKernels<int16_t>(1, rng, 40);
    checkTableKernels<uint16_t>(2, rng, 40);
}

// NaN, infinities, signed zeros and denormals in the block: the 32f kernels
// give the bits of the defined order in both paths, also with
// denormals-are-zero set.
TEST(ExtremumKernels, FloatKernelsKeepTheDefinedOrder) {
    Rng rng(22);
    for (uint32_t mxcsr : {0x1F80u, 0x1F80u | 0x0040u}) {
        kbrtest::ScopedMxcsr mode(mxcsr);
        checkTableKernels<float>(3, rng, 50);
    }
}

}  // namespace
