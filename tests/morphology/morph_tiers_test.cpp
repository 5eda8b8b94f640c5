// The SSE3 and AVX2 tiers of dilation, erosion and their compositions give
// the same bytes: the engine kernels of both tables side by side, and the
// exports under each tier, on random images of every form, widths 1-80 and
// 1920, source and destination at every byte offset 0-31, separable and
// masked grids (more cells than one batch, grids taller than the paired
// rows), every border word kind with side flags, and the 32f kernels with and
// without denormals-are-zero. Floats come from a palette of ties, signed
// zeros, NaN, infinities and denormals, mixed with any bit pattern.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kbrcv.h"
#include "morph_api.h"
#include "morphology/extremum_kernels.h"
#include "morphology/morph_kernels.h"
#include "support/random.h"
#include "support/rounding.h"
#include "support/simd_tier.h"

namespace {

using kbrtest::Rng;

// Each test here compares the two tiers against each other, so without AVX2 there is nothing to
// compare and the test is skipped rather than failed.
#define KBR_REQUIRE_AVX2() \
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "no AVX2 on this processor: only the SSE3 tier exists"

// Indexed by the low bit of a width or count, so odd sizes run under the second mode and even
// sizes under the first; ScopedMxcsr holds the mode only for the calls it encloses.
constexpr uint32_t kMxcsrModes[] = {0x1F80u, 0x1F80u | 0x0040u | 0x8000u};  // default; DAZ and FTZ

// For floats, half the samples are any bit pattern and half come from the palette; integers are
// drawn uniformly over the whole range of T, including both extremes.
template <class T>
T sample(Rng& rng) {
    if constexpr (std::is_floating_point_v<T>) {
        static const uint32_t kPalette[] = {0x00000000u, 0x80000000u, 0x7FC00000u, 0xFFC00001u, 0x7F800000u,
                                            0xFF800000u, 0x00000001u, 0x80400000u, 0x3F800000u, 0xBF800000u,
                                            0x7F7FFFFFu, 0xFF7FFFFFu, 0x7FA00000u};
        if (rng.uniformInt(0, 1)) return rng.anyFloat();
        float f;
        // memcpy moves the exact bits into the float, so palette entries with NaN payloads and
        // signs arrive unchanged.
        std::memcpy(&f, &kPalette[rng.uniformInt(0, int64_t(std::size(kPalette)) - 1)], 4);
        return f;
    } else {
        return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
}

// Bytes from byte `offset` on, element by element (any alignment).
template <class T>
void fillSamples(std::vector<uint8_t>& bytes, int64_t offset, Rng& rng) {
    // Only whole elements are written, and bytes before `offset` are left as they were. With 10
    // bytes, offset 3 and a 2-byte T, elements land at 3, 5 and 7, and byte 9 stays as it was
    // because 9 + 2 exceeds 10.
    for (int64_t at = offset; at + int64_t(sizeof(T)) <= int64_t(bytes.size()); at += int64_t(sizeof(T))) {
        const T v = sample<T>(rng);
        std::memcpy(bytes.data() + at, &v, sizeof v);
    }
}

// Full selects every cell, Random leaves about a third zero and gives the rest a value from 1 to
// 255, Cross selects the middle column and row, and Dense leaves about one cell in ten zero.
enum class Grid { Full, Random, Cross, Dense };

std::vector<uint8_t> gridOf(Grid g, int64_t W, int64_t H, Rng& rng) {
    std::vector<uint8_t> m(std::size_t(W * H), 0);
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x) {
            uint8_t& v = m[std::size_t(y * W + x)];
            switch (g) {
                case Grid::Full: v = 1; break;
                case Grid::Random: v = rng.uniformInt(0, 2) ? uint8_t(rng.uniformInt(1, 255)) : 0; break;
                // For an even size the "middle" is W / 2 (column 2 of 4). This is the upper of the
                // two central columns, not the anchor.
                case Grid::Cross: v = (x == W / 2 || y == H / 2) ? 1 : 0; break;
                case Grid::Dense: v = rng.uniformInt(0, 9) ? 255 : 0; break;
            }
        }
    return m;
}

// `bytes` from a 32-byte boundary inside storage.
uint8_t* aligned32(std::vector<uint8_t>& storage, int64_t bytes) {
    // The 64 spare bytes cover both the alignment shift and 32 bytes of slack after the block.
    storage.assign(std::size_t(bytes + 64), 0);
    // The shift is 0-31 bytes. With an address that is 5 past a boundary, the shift is 27, so 37
    // spare bytes remain after `bytes`.
    return storage.data() + (32 - reinterpret_cast<uintptr_t>(storage.data()) % 32) % 32;
}

// One engine kernel of both tables on the same block.
template <class T>
void compareKernel(int index, int C, int64_t width, Grid g, Rng& rng) {
    // The same slot in the first and second table is run on identical input, and the two outputs
    // must match byte for byte.
    const kbr::MorphKernel sse3 = kbr::morphKernelSets[0]->engine[index];
    const kbr::MorphKernel avx2 = kbr::morphKernelSets[1]->engine[index];
    constexpr int64_t e = sizeof(T);
    static const int64_t kOdd[] = {1, 3, 5, 7, 9};
    int64_t W = kOdd[rng.uniformInt(0, 4)], H = kOdd[rng.uniformInt(0, 4)];
    if (g == Grid::Full && rng.uniformInt(0, 7) == 0) H = 67;  // more slots than the paired rows take
    if (g == Grid::Dense) W = 11, H = 9;                        // more cells than one batch
    // Rows, source offset and destination offset all follow from width. Since 11 is odd, 32
    // consecutive widths give every destination offset 0-31, just as width % 32 does for the
    // source.
    const int64_t rows = 1 + width % 5;
    const int64_t srcOff = width % 32, dstOff = (width * 11 + 5) % 32;
    // A source row must hold width + W - 1 pixels, the horizontal reach of the window. The 0-9
    // extra elements in the input step, and the 0-5 in the output step, make the steps differ from
    // the packed row size.
    const int64_t inStep = (width + W - 1) * C * e + e * rng.uniformInt(0, 9);
    const int64_t outStep = width * C * e + e * rng.uniformInt(0, 5);
    // The input holds rows + H - 1 rows past the offset, enough for every window row of every
    // output row, plus 32 bytes of slack.
    std::vector<uint8_t> in(std::size_t(srcOff + inStep * (rows + H - 1) + 32));
    fillSamples<T>(in, srcOff, rng);
    const std::vector<uint8_t> mask = gridOf(g, W, H, rng);
    std::vector<uint8_t> out[2], ringStore[2];
    const uint32_t mxcsr = kMxcsrModes[width & 1];
    for (int tier = 0; tier < 2; ++tier) {
        // Both outputs start as the same 0xA5 fill, and the whole vectors are compared. A stray
        // write by one tier into the step padding or the tail therefore shows up as a mismatch.
        out[tier].assign(std::size_t(dstOff + outStep * rows + 32), 0xA5);
        // The ring has H slots, each one output row rounded up to 32 bytes. With width 5, 3
        // channels and 4-byte samples, a row is 60 bytes, so each slot is 64.
        uint8_t* ring = aligned32(ringStore[tier], H * ((width * C * e + 31) / 32 * 32));
        // pIn points at the anchor of the first output pixel, the grid's centre, so the window
        // reaches (H - 1) / 2 rows up and (W - 1) / 2 pixels left. A 5x3 grid puts it one row down
        // and two pixels in.
        const uint8_t* pIn = in.data() + srcOff + (H - 1) / 2 * inStep + (W - 1) / 2 * C * e;
        kbrtest::ScopedMxcsr mode(mxcsr);
        (tier ? avx2 : sse3)(pIn, inStep, out[tier].data() + dstOff, outStep, {width, rows}, {W, H},
                             g == Grid::Full ? nullptr : mask.data(), ring);
    }
    // The message carries every random choice of the case, so a failure can be traced without
    // rerunning the search.
    ASSERT_EQ(out[0], out[1]) << "kernel " << index << " width " << width << " rows " << rows << " grid " << W << "x"
                              << H << " kind " << int(g) << " offsets " << srcOff << "/" << dstOff << " mxcsr "
                              << std::hex << mxcsr;
}

template <class T>
void compareTableKernels(int typeIndex, Rng& rng) {
    // Layouts 0, 1 and 2 have 1, 4 and 3 channels. The slot is op * 16 + type * 4 + layout; for
    // example, the second operation on 16s with 3 channels is 16 + 4 + 2 = 22.
    static const int kChannels[3] = {1, 4, 3};
    for (int op = 0; op < 2; ++op)
        for (int layout = 0; layout < 3; ++layout) {
            const int index = op * 16 + typeIndex * 4 + layout;
            // Slots empty in the SSE3 table are skipped, but any slot the SSE3 table fills must
            // also be filled in the AVX2 table.
            if (!kbr::morphKernelSets[0]->engine[index]) continue;
            ASSERT_NE(kbr::morphKernelSets[1]->engine[index], nullptr);
            // The 81st pass runs width 1920 instead of 81, joining one wide row to the narrow
            // widths 1-80.
            for (int64_t width = 1; width <= 81; ++width)
                for (Grid g : {Grid::Full, Grid::Random, Grid::Cross, Grid::Dense})
                    compareKernel<T>(index, kChannels[layout], width == 81 ? 1920 : width, g, rng);
        }
}

TEST(MorphTiers, EngineKernels) {
    KBR_REQUIRE_AVX2();
    // Each test uses a fixed seed, so any failing case comes back the same on the next run.
    Rng rng(991);
    compareTableKernels<uint8_t>(0, rng);
    compareTableKernels<int16_t>(1, rng);
    compareTableKernels<uint16_t>(2, rng);
    compareTableKernels<float>(3, rng);
}

// The row and column passes and the 32f masked loops, through their
// dispatching entries.
template <class T, class Row, class Column>
void comparePasses(Row row, Column column, Rng& rng) {
    for (int64_t n = 1; n <= 81; ++n) {
        // Taps and channels are drawn anew for each count. The row result fills the first `count`
        // outputs and the column result fills the second `count`.
        const int64_t count = n == 81 ? 1920 : n, taps = rng.uniformInt(1, 9), channels = rng.uniformInt(1, 4);
        // The offset n % 32 is rounded down to a whole element, so 2-byte samples start at even
        // offsets and floats at multiples of 4.
        const int64_t off = n % 32 / int64_t(sizeof(T)) * int64_t(sizeof(T));
        // Enough for the row pass and for a column pass over `taps` slots of `count` samples.
        std::vector<uint8_t> in(std::size_t(off + (taps * count + (taps - 1) * channels) * int64_t(sizeof(T)) + 32));
        fillSamples<T>(in, off, rng);
        const auto* src = reinterpret_cast<const T*>(in.data() + off);
        std::vector<T> out[2];
        const uint32_t mxcsr = kMxcsrModes[n & 1];
        int tier = 0;
        // forEachSimdTier calls the lambda once for each tier. The tier counter picks the output
        // slot, and out has exactly two of them.
        kbrtest::forEachSimdTier([&](kbr::SimdTier) {
            kbrtest::ScopedMxcsr mode(mxcsr);
            out[tier].assign(std::size_t(2 * count), T(0));
            row(src, out[tier].data(), count, taps, channels);
            column(src, count, out[tier].data() + count, count, taps);
            ++tier;
        });
        // memcmp compares bits, so NaN outputs with equal bits count as equal and signed zeros
        // must match. A float == comparison would get both of these wrong.
        ASSERT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(T)), 0) << "count " << count;
    }
}

TEST(MorphTiers, RowAndColumnPasses) {
    KBR_REQUIRE_AVX2();
    Rng rng(992);
    comparePasses<uint8_t>(kbr::morphRowMax_8u, kbr::morphColumnMax_8u, rng);
    comparePasses<uint8_t>(kbr::morphRowMin_8u, kbr::morphColumnMin_8u, rng);
    comparePasses<int16_t>(kbr::morphRowMax_16s, kbr::morphColumnMax_16s, rng);
    comparePasses<int16_t>(kbr::morphRowMin_16s, kbr::morphColumnMin_16s, rng);
    comparePasses<uint16_t>(kbr::morphRowMax_16u, kbr::morphColumnMax_16u, rng);
    comparePasses<uint16_t>(kbr::morphRowMin_16u, kbr::morphColumnMin_16u, rng);
    comparePasses<float>(kbr::morphRowMax_32f, kbr::morphColumnMax_32f, rng);
    comparePasses<float>(kbr::morphRowMin_32f, kbr::morphColumnMin_32f, rng);
}

TEST(MorphTiers, MaskedLoops32f) {
    KBR_REQUIRE_AVX2();
    Rng rng(993);
    for (auto fn : {kbr::morphMaskedMax_32f, kbr::morphMaskedMin_32f})
        for (int64_t n = 1; n <= 81; ++n) {
            // Rows run 1-3 and channels 1-4 with n. Odd n uses a 3x5 grid and even n an 11x9 one,
            // which gives the dense grid more cells.
            const int64_t count = n == 81 ? 1920 : n, rows = 1 + n % 3, C = 1 + n % 4;
            const int64_t W = n % 2 ? 3 : 11, H = n % 2 ? 5 : 9;
            const std::vector<uint8_t> mask = gridOf(n % 3 ? Grid::Random : Grid::Dense, W, H, rng);
            // The step is in elements: each row holds `count` plus the window's reach of (W - 1) *
            // C, plus 3 spare floats. The buffer holds rows + H - 1 such rows of 4 bytes per
            // element.
            const int64_t step = count + (W - 1) * C + 3;
            std::vector<uint8_t> in(std::size_t(step * (rows + H - 1) * 4 + 32));
            fillSamples<float>(in, 0, rng);
            std::vector<float> out[2];
            int tier = 0;
            kbrtest::forEachSimdTier([&](kbr::SimdTier) {
                kbrtest::ScopedMxcsr mode(kMxcsrModes[n & 1]);
                out[tier].assign(std::size_t(rows * count), 0.0f);
                fn(reinterpret_cast<const float*>(in.data()), step, out[tier].data(), count, count, rows, W, H,
                   mask.data(), int32_t(C));
                ++tier;
            });
            ASSERT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * 4), 0) << "count " << count;
        }
}

// ---------------------------------------------------------------------------
// The exports: bordered dilation and erosion, the 64-bit forms and the
// compositions, under each tier.
// ---------------------------------------------------------------------------

template <class F>
class MorphTiersExports : public ::testing::Test {};
// Each type parameter supplies the sample type and the channel count, and morphtest::Api picks the
// matching exports.
TYPED_TEST_SUITE(MorphTiersExports, morphtest::Forms8to32);

// Every ninth call gives 0xF0, the four side flags with kind 0. Otherwise the kind cycles with i,
// and random flags fill bits 4-7. For example, i = 8 gives 0xF0, and i = 5 gives BorderReflect
// with random flags.
int wordOf(int64_t i, Rng& rng) {
    static const int kinds[] = {BorderRepeatEdge, BorderReflect, BorderNeutral, BorderFixedValue};
    if (i % 9 == 8) return 0xF0;
    return kinds[i % 4] | int(rng.uniformInt(0, 15)) << 4;
}

TYPED_TEST(MorphTiersExports, SameBytesOnBothTiers) {
    KBR_REQUIRE_AVX2();
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using Api = morphtest::Api<T, C>;
    constexpr int64_t e = sizeof(T);
    // The seed differs for each form, so the forms do not all see the same image sequence.
    Rng rng(994 + C * 7 + int(sizeof(T)));
    static const int kSizes[] = {1, 3, 5};
    int ok = 0;
    for (int64_t n = 1; n <= 81; ++n) {
        const int w = n == 81 ? 1920 : int(n), h = 2 + int(n % 5);
        // Mask sides come from {1, 3, 5}, so the window reaches at most 2 pixels, inside the
        // 3-pixel margin. When n % 4 is 0 or 1 the grid is Full.
        const int mw = kSizes[n % 3], mh = kSizes[(n / 3) % 3];
        const std::vector<uint8_t> mask = gridOf(n % 4 == 3 ? Grid::Cross : n % 4 == 2 ? Grid::Random : Grid::Full,
                                                 mw, mh, rng);
        const int word = wordOf(n, rng);
        const int op = int(n % 7);  // 0-4 compositions, 5 dilation, 6 erosion
        // A margin of 3 pixels around the ROI, the ROI at byte offset n % 32.
        const int64_t margin = 3, off = (n % 32) / e * e;
        // The margined row is rounded up to 32 bytes, then 0-2 elements are added. With w = 5, 3
        // channels and 2-byte samples, 66 bytes become 96, plus 2 * (n % 3).
        const int step = int(((w + 2 * margin) * C * e + 31) / 32 * 32 + e * (n % 3));
        std::vector<uint8_t> src(std::size_t(off + step * (h + 2 * margin) + 32));
        fillSamples<T>(src, off, rng);
        // The ROI starts 3 rows and 3 pixels into the block, so border words that read around the
        // ROI find filled samples there.
        const T* pSrc = reinterpret_cast<const T*>(src.data() + off + margin * step + margin * C * e);
        T value[4];
        // All four fill values are random. Those beyond the form's channel count go unused by the
        // reference's per-channel rule.
        for (T& v : value) v = sample<T>(rng);
        std::vector<uint8_t> out[2];
        StatusCode status[2];
        int tier = 0;
        kbrtest::forEachSimdTier([&](kbr::SimdTier) {
            kbrtest::ScopedMxcsr mode(kMxcsrModes[n & 1]);
            const int dOff = int((n * 11 + 5) % 32 / e * e);
            const int dStep = int(w * C * e + e * (n % 4));
            out[tier].assign(std::size_t(dOff + dStep * h + 32), 0x5A);
            T* pDst = reinterpret_cast<T*>(out[tier].data() + dOff);
            // A composition needs a state from advGetSize and advInit and receives only the low
            // byte of the word. Plain dilation or erosion uses a spec from getSize and init and
            // receives the full word.
            if (op < 5) {
                int stateSize = 0, bufferSize = 0;
                ASSERT_EQ(Api::advGetSize({w, h}, {mw, mh}, &stateSize, &bufferSize), StatusOk);
                std::vector<uint8_t> state(static_cast<std::size_t>(stateSize)), buffer(static_cast<std::size_t>(bufferSize));
                auto* pState = reinterpret_cast<MorphAdvSpec*>(state.data());
                ASSERT_EQ(Api::advInit({w, h}, mask.data(), {mw, mh}, pState, buffer.data()), StatusOk);
                status[tier] = Api::adv(op, pSrc, step, pDst, dStep, {w, h}, word & 0xFF, value, pState, buffer.data());
            } else {
                int specSize = 0, bufferSize = 0;
                ASSERT_EQ(Api::getSize({w, h}, {mw, mh}, &specSize, &bufferSize), StatusOk);
                std::vector<uint8_t> spec(static_cast<std::size_t>(specSize)), buffer(static_cast<std::size_t>(bufferSize));
                auto* pSpec = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
                ASSERT_EQ(Api::init({w, h}, mask.data(), {mw, mh}, pSpec, buffer.data()), StatusOk);
                status[tier] = Api::border(op == 5, pSrc, step, pDst, dStep, {w, h}, word, value, pSpec, buffer.data());
            }
            ++tier;
        });
        // Both tiers must accept or refuse a word alike. The outputs are compared even when both
        // refuse it.
        ASSERT_EQ(status[0], status[1]);
        ok += status[0] == StatusOk;
        ASSERT_EQ(out[0], out[1]) << "width " << w << " height " << h << " mask " << mw << "x" << mh << " word "
                                  << std::hex << word << std::dec << " op " << op;
    }
    // Most words are valid for every export (some kinds refuse some side flags).
    EXPECT_GT(ok, 60);
}

// Bit-packed dilation, erosion and compositions: every bit offset, the
// buffers at every byte offset, separable and masked masks up to 11 wide,
// the border kinds the binary forms take.
TEST(MorphTiers, BinaryExports) {
    KBR_REQUIRE_AVX2();
    Rng rng(995);
    using Composition = StatusCode (*)(const uint8_t*, int, int, uint8_t*, int, int, ImageSize, BorderWord, uint8_t,
                                       const MorphAdvSpec*, uint8_t*);
    // The position of each composition in this array is its op code, 0-4.
    static const Composition kCompositions[] = {kbriMorphOpenBorder_1u_C1R, kbriMorphCloseBorder_1u_C1R,
                                                kbriMorphTophatBorder_1u_C1R, kbriMorphBlackhatBorder_1u_C1R,
                                                kbriMorphGradientBorder_1u_C1R};
    // These are the border words the binary forms take, with and without side flags.
    static const int kWords[] = {BorderRepeatEdge, BorderFixedValue, BorderReadAll, BorderRepeatEdge | 0x50,
                                 BorderFixedValue | 0xA0, BorderFixedValue | 0x30};
    static const int kSizes[] = {1, 3, 5, 11};
    int ok = 0;
    // Two rounds of n cover each width 1-80 twice, with width 1920 at n = 81 and n = 162. Heights
    // run 1-6.
    for (int64_t n = 1; n <= 2 * 81; ++n) {
        const int w = n % 81 == 0 ? 1920 : int(n % 81), h = 1 + int(n % 6);
        const int mw = kSizes[n % 4], mh = kSizes[(n / 4) % 3];
        const Grid g = n % 5 == 0 ? Grid::Cross : n % 5 == 1 ? Grid::Random : n % 5 == 2 ? Grid::Dense : Grid::Full;
        const std::vector<uint8_t> mask = gridOf(g, mw, mh, rng);
        const int word = kWords[n % 6];
        // The fixed border value alternates between 0 and 1 with n.
        const uint8_t value = uint8_t(n & 1);
        const int op = int(n % 7);  // 0-4 compositions, 5 dilation, 6 erosion
        // Since 3 is odd, any eight consecutive n give every destination bit offset 0-7, just as n
        // % 8 does for the source.
        const int srcBit = int(n % 8), dstBit = int((n * 3) % 8);
        const int margin = 2, off = int(n % 32);
        // The step in bytes covers w bits plus 16 margin bits on each side, rounded up, plus 1 to
        // 3 spare bytes. With w = 10 this is 6 + 1 + n % 3.
        const int step = (w + 2 * 8 * margin + 7) / 8 + 1 + int(n % 3);
        std::vector<uint8_t> src(std::size_t(off + step * (h + 2 * margin) + 32));
        // Every byte is random, margins included, so bits read outside the ROI differ from case to
        // case.
        for (uint8_t& b : src) b = uint8_t(rng.next32());
        const uint8_t* pSrc = src.data() + off + margin * step + margin;
        std::vector<uint8_t> out[2];
        StatusCode status[2];
        int tier = 0;
        kbrtest::forEachSimdTier([&](kbr::SimdTier) {
            // The destination step covers w bits starting at dstBit, plus 0-3 spare bytes.
            const int dOff = int((n * 11 + 5) % 32), dStep = (w + dstBit + 7) / 8 + int(n % 4);
            out[tier].assign(std::size_t(dOff + dStep * h + 32), 0x5A);
            uint8_t* pDst = out[tier].data() + dOff;
            if (op < 5) {
                int stateSize = 0, bufferSize = 0;
                ASSERT_EQ(kbriMorphAdvGetSize_1u_C1R({w, h}, {mw, mh}, &stateSize, &bufferSize), StatusOk);
                std::vector<uint8_t> state(static_cast<std::size_t>(stateSize)), buffer(static_cast<std::size_t>(bufferSize));
                auto* pState = reinterpret_cast<MorphAdvSpec*>(state.data());
                ASSERT_EQ(kbriMorphAdvInit_1u_C1R({w, h}, mask.data(), {mw, mh}, pState, buffer.data()), StatusOk);
                status[tier] = kCompositions[op](pSrc, step, srcBit, pDst, dStep, dstBit, {w, h}, word, value, pState,
                                                 buffer.data());
            } else {
                int specSize = 0, bufferSize = 0;
                ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R({w, h}, {mw, mh}, &specSize, &bufferSize), StatusOk);
                std::vector<uint8_t> spec(static_cast<std::size_t>(specSize)), buffer(static_cast<std::size_t>(bufferSize));
                auto* pSpec = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
                ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({w, h}, mask.data(), {mw, mh}, pSpec, buffer.data()), StatusOk);
                status[tier] = (op == 5 ? kbriDilateBorder_1u_C1R : kbriErodeBorder_1u_C1R)(
                    pSrc, step, srcBit, pDst, dStep, dstBit, {w, h}, word, value, pSpec, buffer.data());
            }
            ++tier;
        });
        ASSERT_EQ(status[0], status[1]);
        ok += status[0] == StatusOk;
        ASSERT_EQ(out[0], out[1]) << "width " << w << " height " << h << " mask " << mw << "x" << mh << " word "
                                  << std::hex << word << std::dec << " op " << op << " bits " << srcBit << "/"
                                  << dstBit;
    }
    // At least 120 of the 162 cases must succeed, so a refused word cannot turn most cases into
    // trivial comparisons.
    EXPECT_GT(ok, 120);
}

}  // namespace
