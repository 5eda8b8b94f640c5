// Specs, states and work buffers at any byte: the calling cycle of every
// family (size query, Init, the calls) with its spec or state at each offset
// 0 to 63 from a 64-byte boundary and its work buffer at another offset
// gives the same bytes as at offset 0, and writes nothing beyond its
// blocks. Each cycle then moves its work buffer (the original freed) and
// calls again: a work buffer holds nothing between calls, so the copy
// serves alike. Images of odd width reach the vector bodies and their
// tails; every pixel layout and every path of the engine (bands with the
// separable and the masked kernels, the whole image, sides read from
// memory, the enlarged path of the compositions with 64-bit sizes) is
// swept.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bit_image.h"
#include "kbrcv.h"
#include "morph_api.h"
#include "morph_cases.h"
#include "support/caller_block.h"

namespace {

using kbrtest::CallerBlock;
using kbrtest::companionOffset;
using kbrtest::TestImage;
using morphtest::Api;
using morphtest::BitImage;
using morphtest::Pattern;

using Bytes = std::vector<uint8_t>;

// Concatenates in call order, so a difference in any single run changes the whole byte sequence a
// cycle returns.
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A ROI, a mask and a border word; the sources carry kMargin pixels of
// memory on every side, more than any mask here reaches.
struct Case {
    // ROI width and height, then mask width and height; the mask bytes themselves come from
    // masksOf.
    int w, h, mw, mh;
    Pattern pattern;
    // Passed whole to the dilation and erosion calls; the bordered compositions keep only its low
    // four bits.
    int border;
};
// Also the margin of every binary source built by bitSourcesOf.
constexpr int kMargin = 4;
// Case 2 has a 7x5 mask over a 5x3 ROI, larger than the image in both directions. Case 4 has the
// only even mask (4x2) and the only word that combines a kind with side flags.
const Case kCases[] = {
    {37, 9, 3, 3, Pattern::Ones, BorderRepeatEdge},                    // bands, separable
    {37, 9, 5, 3, Pattern::Random, BorderReflect},                     // bands, masked
    {5, 3, 7, 5, Pattern::Random, BorderFixedValue},                   // whole image
    {37, 9, 3, 3, Pattern::Cross, BorderReadAll},                      // every side in memory
    {37, 9, 4, 2, Pattern::Dense, BorderNeutral | BorderReadTop | BorderReadLeft},  // even mask, two sides
};

// One generator runs across all cases, so each mask depends on the seed and on the masks drawn
// before it. A fixed seed gives the same list on every call.
std::vector<Bytes> masksOf(uint64_t seed) {
    kbrtest::Rng rng(seed);
    std::vector<Bytes> masks;
    for (const Case& c : kCases) masks.push_back(morphtest::makeMask({c.w, c.h, c.mw, c.mh, c.pattern}, rng));
    return masks;
}

// Built once per test, outside the offset lambda, so every block offset processes identical
// pixels. Each source has C channels and kMargin pixels of memory around its ROI.
template <class T, int C>
std::vector<TestImage<T>> sourcesOf(uint64_t seed) {
    kbrtest::Rng rng(seed);
    std::vector<TestImage<T>> sources;
    sources.reserve(std::size(kCases));
    for (const Case& c : kCases) {
        sources.emplace_back(c.w, c.h, C, kMargin);
        // Values come from the one seeded generator, in the order fill visits pixels and channels.
        sources.back().fill([&](int, int, int) { return morphtest::randomValue<T>(rng); });
    }
    return sources;
}

template <class T>
const T* borderValues() {
    // The values differ from slot to slot, so a border taken from the wrong channel changes the
    // output bytes.
    static const T v[4] = {T(3), T(100), T(7), T(55)};
    return v;
}

// Empty fixture. The typed tests need only the Type and channels that each TypeParam of
// morphtest::Forms8to32 supplies.
template <class F>
class BlockOffsets : public ::testing::Test {};
TYPED_TEST_SUITE(BlockOffsets, morphtest::Forms8to32);

// ---------------------------------------------------------------------------
// Bordered dilation and erosion
// ---------------------------------------------------------------------------

TYPED_TEST(BlockOffsets, BorderedDilationAndErosion) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    // Each test uses its own seeds, so each test draws its own sources and masks.
    const auto sources = sourcesOf<T, C>(11);
    const auto masks = masksOf(12);
    // The lambda runs once per block offset and returns the concatenated output of every call in
    // the cycle.
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("block offset " + std::to_string(offset));
        Bytes out;
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            const Case& c = kCases[i];
            const ImageSize roi{c.w, c.h}, mask{c.mw, c.mh};
            int specSize = 0, bufferSize = 0;
            EXPECT_EQ(A::getSize(roi, mask, &specSize, &bufferSize), StatusOk);
            // The spec and the work buffer sit at different offsets, so neither one's placement
            // can mask an alignment dependence in the other.
            CallerBlock spec(specSize, offset), buffer(bufferSize, companionOffset(offset));
            // Init also receives the work buffer. The spec is filled once per case and serves both
            // the dilation and the erosion below.
            EXPECT_EQ(A::init(roi, masks[i].data(), mask, spec.as<MorphologyBorderSpec>(), buffer.data()), StatusOk);
            for (bool dilate : {true, false}) {
                // Erosion runs on the moved copy at a new offset, while dilation used the block
                // Init received. If either call depended on bytes left at the old address,
                // erosion's output would change.
                if (!dilate) buffer = kbrtest::moveBlock(buffer, companionOffset(offset + 1));
                TestImage<T> dst(c.w, c.h, C);
                EXPECT_EQ(A::border(dilate, sources[i].roi(), sources[i].stepInt(), dst.roi(), dst.stepInt(), roi,
                                    c.border, borderValues<T>(), spec.as<MorphologyBorderSpec>(), buffer.data()),
                          StatusOk);
                // Catches writes outside the destination ROI.
                EXPECT_TRUE(dst.guardsIntact());
                append(out, kbrtest::bytesOf(dst));
            }
            // Checked after both calls, so a write past the spec or the buffer by Init, dilation
            // or erosion is caught.
            EXPECT_TRUE(spec.guardsIntact());
            EXPECT_TRUE(buffer.guardsIntact());
        }
        return out;
    });
}

// ---------------------------------------------------------------------------
// Dilation and erosion with 64-bit sizes
// ---------------------------------------------------------------------------

TYPED_TEST(BlockOffsets, DilationAndErosionWithWideSizes) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    const auto sources = sourcesOf<T, C>(21);
    const auto masks = masksOf(22);
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("block offset " + std::to_string(offset));
        Bytes out;
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            const Case& c = kCases[i];
            const ImageSizeL roi{c.w, c.h}, mask{c.mw, c.mh};
            int64_t specSize = 0, bufferSize = 0;
            // The spec size comes from the dilation query, the buffer size from the erosion query,
            // and the spec is filled by the erosion Init, yet it serves both directions. The
            // binary test uses the opposite pairing.
            EXPECT_EQ(kbriDilateGetSpecSize_L(roi, mask, &specSize), StatusOk);
            EXPECT_EQ(kbriErodeGetBufferSize_L(roi, mask, A::type, C, &bufferSize), StatusOk);
            CallerBlock spec(specSize, offset), buffer(bufferSize, companionOffset(offset));
            EXPECT_EQ(kbriErodeInit_L(roi, masks[i].data(), mask, spec.as<DilateErodeSpecL>()), StatusOk);
            for (bool dilate : {true, false}) {
                if (!dilate) buffer = kbrtest::moveBlock(buffer, companionOffset(offset + 1));
                TestImage<T> dst(c.w, c.h, C);
                // The 64-bit calls take the 64-bit steps rather than stepInt().
                EXPECT_EQ(A::wide(dilate, sources[i].roi(), sources[i].step(), dst.roi(), dst.step(), roi, c.border,
                                  borderValues<T>(), spec.as<DilateErodeSpecL>(), buffer.data()),
                          StatusOk);
                EXPECT_TRUE(dst.guardsIntact());
                append(out, kbrtest::bytesOf(dst));
            }
            EXPECT_TRUE(spec.guardsIntact());
            EXPECT_TRUE(buffer.guardsIntact());
        }
        return out;
    });
}

// ---------------------------------------------------------------------------
// Compositions
// ---------------------------------------------------------------------------

// The compositions place their intermediate image in the work buffer, after
// the steps' work: every operation, with an even mask (the state's two
// specs pad it on opposite sides).
TYPED_TEST(BlockOffsets, BorderedCompositions) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    const auto sources = sourcesOf<T, C>(31);
    const auto masks = masksOf(32);
    // The even-mask case.
    const std::size_t cases[] = {4};
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("block offset " + std::to_string(offset));
        Bytes out;
        for (std::size_t i : cases) {
            const Case& c = kCases[i];
            const ImageSize roi{c.w, c.h}, mask{c.mw, c.mh};
            int stateSize = 0, bufferSize = 0;
            EXPECT_EQ(A::advGetSize(roi, mask, &stateSize, &bufferSize), StatusOk);
            CallerBlock state(stateSize, offset), buffer(bufferSize, companionOffset(offset));
            EXPECT_EQ(A::advInit(roi, masks[i].data(), mask, state.as<MorphAdvSpec>(), buffer.data()), StatusOk);
            // All five operations share one state. Op 4, the gradient, is the only one that runs
            // on a moved buffer and the only one whose kind is rewritten.
            for (int op = 0; op < 5; ++op) {
                if (op == 4) buffer = kbrtest::moveBlock(buffer, companionOffset(offset + 1));
                TestImage<T> dst(c.w, c.h, C);
                // The gradient takes no BorderNeutral.
                const int kind = op == 4 && (c.border & 0xF) == BorderNeutral ? BorderFixedValue : c.border & 0xF;
                // The op number is streamed into the failure message, so a failing status names
                // the operation.
                EXPECT_EQ(A::adv(op, sources[i].roi(), sources[i].stepInt(), dst.roi(), dst.stepInt(), roi, kind,
                                 borderValues<T>(), state.as<MorphAdvSpec>(), buffer.data()),
                          StatusOk)
                    << op;
                EXPECT_TRUE(dst.guardsIntact());
                append(out, kbrtest::bytesOf(dst));
            }
            EXPECT_TRUE(state.guardsIntact());
            EXPECT_TRUE(buffer.guardsIntact());
        }
        return out;
    });
}

// With side flags the opening and closing take their enlarged path: the
// first step covers the ROI grown on the named sides, into the buffer.
TYPED_TEST(BlockOffsets, CompositionsWithWideSizes) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    const auto sources = sourcesOf<T, C>(41);
    const auto masks = masksOf(42);
    const std::size_t cases[] = {4};
    // The second word adds two read flags and a bit above the low byte. Only operations 0 to 3
    // receive those upper bits.
    const int words[] = {BorderRepeatEdge, BorderRepeatEdge | BorderReadTop | BorderReadRight | 0x400};
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("block offset " + std::to_string(offset));
        Bytes out;
        for (std::size_t i : cases) {
            const Case& c = kCases[i];
            const ImageSizeL roi{c.w, c.h}, mask{c.mw, c.mh};
            int64_t specSize = 0, bufferSize = 0;
            // Unlike the dilation and erosion spec query, this query also takes the pixel type and
            // channel count.
            EXPECT_EQ(kbriMorphGetSpecSize_L(roi, mask, A::type, C, &specSize), StatusOk);
            EXPECT_EQ(kbriMorphGetBufferSize_L(roi, mask, A::type, C, &bufferSize), StatusOk);
            CallerBlock spec(specSize, offset), buffer(bufferSize, companionOffset(offset));
            EXPECT_EQ(kbriMorphInit_L(roi, masks[i].data(), mask, A::type, C, spec.as<MorphSpecL>()), StatusOk);
            // For each word, all five operations run on the same spec, and the buffer moves before
            // each gradient.
            for (int word : words)
                for (int op = 0; op < 5; ++op) {
                    // The argument to companionOffset includes the word, so each word's move is
                    // computed from a different value.
                    if (op == 4) buffer = kbrtest::moveBlock(buffer, companionOffset(offset + op + word));
                    TestImage<T> dst(c.w, c.h, C);
                    // The gradient takes no second group of side flags.
                    const int w = op == 4 ? word & 0xFF : word;
                    EXPECT_EQ(A::morphL(op, sources[i].roi(), sources[i].step(), dst.roi(), dst.step(), roi, w,
                                        borderValues<T>(), spec.as<MorphSpecL>(), buffer.data()),
                              StatusOk)
                        << op << " 0x" << std::hex << w;
                    EXPECT_TRUE(dst.guardsIntact());
                    append(out, kbrtest::bytesOf(dst));
                }
            EXPECT_TRUE(spec.guardsIntact());
            EXPECT_TRUE(buffer.guardsIntact());
        }
        return out;
    });
}

// ---------------------------------------------------------------------------
// Binary images
// ---------------------------------------------------------------------------

// The ROI's bits of a binary image, one byte each.
Bytes bitsOf(const BitImage& img) {
    // Only ROI bits enter the compared output, one byte per pixel. Non-ROI bits that share a byte
    // with the ROI are checked by onlyRoiChanged instead.
    Bytes out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) out.push_back(img.get(x, y) ? 1 : 0);
    return out;
}

// 45 pixels from bit 3, into rows from bit 5: words and their tails.
struct BitCase {
    // Every binary mask uses the Random pattern, so only the sizes and the border word vary.
    int w, h, mw, mh, border;
};
// Case 2 puts a 9x5 mask over a 6x3 ROI. Cases 1 and 3 mix even and odd mask sides (5x4, 4x3).
const BitCase kBitCases[] = {
    {45, 9, 3, 3, BorderRepeatEdge},
    {45, 9, 5, 4, BorderFixedValue | BorderReadBottom},
    {6, 3, 9, 5, BorderNeutral},
    {45, 9, 4, 3, BorderReadAll},
};
// The offsets differ by two bits, so a source pixel and its destination pixel never sit at the
// same bit position within their bytes.
constexpr int kSrcBit = 3, kDstBit = 5;

std::vector<Bytes> bitMasksOf(uint64_t seed) {
    kbrtest::Rng rng(seed);
    std::vector<Bytes> masks;
    for (const BitCase& c : kBitCases)
        masks.push_back(morphtest::makeMask({c.w, c.h, c.mw, c.mh, Pattern::Random}, rng));
    return masks;
}

std::vector<BitImage> bitSourcesOf(uint64_t seed) {
    kbrtest::Rng rng(seed);
    std::vector<BitImage> sources;
    sources.reserve(std::size(kBitCases));
    // Steps of a byte per pixel at least, as the compositions with 64-bit
    // sizes ask of binary rows.
    for (const BitCase& c : kBitCases) sources.emplace_back(c.w, c.h, kSrcBit, kMargin, rng, c.w);
    return sources;
}

TEST(BlockOffsetsBinary, BorderedDilationAndErosion) {
    const auto sources = bitSourcesOf(51);
    const auto masks = bitMasksOf(52);
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("block offset " + std::to_string(offset));
        Bytes out;
        // Reseeded inside the lambda, so every offset's destinations start from the same random
        // bytes.
        kbrtest::Rng rng(53);
        for (std::size_t i = 0; i < std::size(kBitCases); ++i) {
            const BitCase& c = kBitCases[i];
            const ImageSize roi{c.w, c.h}, mask{c.mw, c.mh};
            int specSize = 0, bufferSize = 0;
            EXPECT_EQ(kbriMorphologyBorderGetSize_1u_C1R(roi, mask, &specSize, &bufferSize), StatusOk);
            CallerBlock spec(specSize, offset), buffer(bufferSize, companionOffset(offset));
            EXPECT_EQ(kbriMorphologyBorderInit_1u_C1R(roi, masks[i].data(), mask, spec.as<MorphologyBorderSpec>(),
                                                      buffer.data()),
                      StatusOk);
            for (bool dilate : {true, false}) {
                if (!dilate) buffer = kbrtest::moveBlock(buffer, companionOffset(offset + 1));
                // With margin 0 and bit offset 5, a 45-pixel row spans bits 5 to 49, which are
                // bytes 0 to 6. Byte 0 bits 0-4 and byte 6 bits 2-7 lie outside the ROI, and the
                // call must leave them unchanged.
                BitImage dst(c.w, c.h, kDstBit, 0, rng);
                // Dilation and erosion share one signature, so a single call statement covers
                // both.
                const auto fn = dilate ? kbriDilateBorder_1u_C1R : kbriErodeBorder_1u_C1R;
                // The 32-bit entry points take int steps, each pointer is followed by its bit
                // offset, and the border value 1 is passed by value.
                EXPECT_EQ(fn(sources[i].row(0), int(sources[i].step()), kSrcBit, dst.row(0), int(dst.step()), kDstBit,
                             roi, c.border, 1, spec.as<MorphologyBorderSpec>(), buffer.data()),
                          StatusOk);
                // Compares every bit outside the ROI with the snapshot taken when dst was built.
                EXPECT_TRUE(dst.onlyRoiChanged());
                append(out, bitsOf(dst));
            }
            EXPECT_TRUE(spec.guardsIntact());
            EXPECT_TRUE(buffer.guardsIntact());
        }
        return out;
    });
}

TEST(BlockOffsetsBinary, DilationAndErosionWithWideSizes) {
    const auto sources = bitSourcesOf(61);
    const auto masks = bitMasksOf(62);
    // The 64-bit binary calls take the border value through a pointer.
    const uint8_t one = 1;
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("block offset " + std::to_string(offset));
        Bytes out;
        kbrtest::Rng rng(63);
        for (std::size_t i = 0; i < std::size(kBitCases); ++i) {
            const BitCase& c = kBitCases[i];
            const ImageSizeL roi{c.w, c.h}, mask{c.mw, c.mh};
            int64_t specSize = 0, bufferSize = 0;
            // Here the spec size comes from erosion, while the buffer size and the Init come from
            // dilation. This reverses the pairing in the typed test.
            EXPECT_EQ(kbriErodeGetSpecSize_L(roi, mask, &specSize), StatusOk);
            EXPECT_EQ(kbriDilateGetBufferSize_L(roi, mask, PixelType1u, 1, &bufferSize), StatusOk);
            CallerBlock spec(specSize, offset), buffer(bufferSize, companionOffset(offset));
            EXPECT_EQ(kbriDilateInit_L(roi, masks[i].data(), mask, spec.as<DilateErodeSpecL>()), StatusOk);
            for (bool dilate : {true, false}) {
                if (!dilate) buffer = kbrtest::moveBlock(buffer, companionOffset(offset + 1));
                BitImage dst(c.w, c.h, kDstBit, 0, rng);
                const auto fn = dilate ? kbriDilate_1u_C1R_L : kbriErode_1u_C1R_L;
                EXPECT_EQ(fn(sources[i].row(0), sources[i].step(), kSrcBit, dst.row(0), dst.step(), kDstBit, roi,
                             c.border, &one, spec.as<DilateErodeSpecL>(), buffer.data()),
                          StatusOk);
                EXPECT_TRUE(dst.onlyRoiChanged());
                append(out, bitsOf(dst));
            }
            EXPECT_TRUE(spec.guardsIntact());
            EXPECT_TRUE(buffer.guardsIntact());
        }
        return out;
    });
}

using BinaryAdv = StatusCode (*)(const uint8_t*, int, int, uint8_t*, int, int, ImageSize, BorderWord, uint8_t,
                                 const MorphAdvSpec*, uint8_t*);
// Indexed by op, so op 4 is the gradient here too, matching the typed tests' special handling of
// op 4.
const BinaryAdv kBinaryAdv[] = {kbriMorphOpenBorder_1u_C1R, kbriMorphCloseBorder_1u_C1R, kbriMorphTophatBorder_1u_C1R,
                                kbriMorphBlackhatBorder_1u_C1R, kbriMorphGradientBorder_1u_C1R};
using BinaryWide = StatusCode (*)(const uint8_t*, int64_t, int, uint8_t*, int64_t, int, ImageSizeL, BorderWord,
                                  const uint8_t*, const MorphSpecL*, uint8_t*);
// Same operation order as kBinaryAdv.
const BinaryWide kBinaryWide[] = {kbriMorphOpen_1u_C1R_L, kbriMorphClose_1u_C1R_L, kbriMorphTophat_1u_C1R_L,
                                  kbriMorphBlackhat_1u_C1R_L, kbriMorphGradient_1u_C1R_L};

TEST(BlockOffsetsBinary, BorderedCompositions) {
    const auto sources = bitSourcesOf(71);
    const auto masks = bitMasksOf(72);
    // Case 0 (3x3 mask, BorderRepeatEdge) and case 1 (5x4 mask, BorderFixedValue with a read
    // flag). The & 0xF below drops that flag, so only the kind reaches these calls.
    const std::size_t cases[] = {0, 1};
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("block offset " + std::to_string(offset));
        Bytes out;
        kbrtest::Rng rng(73);
        for (std::size_t i : cases) {
            const BitCase& c = kBitCases[i];
            const ImageSize roi{c.w, c.h}, mask{c.mw, c.mh};
            int stateSize = 0, bufferSize = 0;
            EXPECT_EQ(kbriMorphAdvGetSize_1u_C1R(roi, mask, &stateSize, &bufferSize), StatusOk);
            CallerBlock state(stateSize, offset), buffer(bufferSize, companionOffset(offset));
            EXPECT_EQ(kbriMorphAdvInit_1u_C1R(roi, masks[i].data(), mask, state.as<MorphAdvSpec>(), buffer.data()),
                      StatusOk);
            for (int op = 0; op < 5; ++op) {
                if (op == 4) buffer = kbrtest::moveBlock(buffer, companionOffset(offset + 1));
                BitImage dst(c.w, c.h, kDstBit, 0, rng);
                EXPECT_EQ(kBinaryAdv[op](sources[i].row(0), int(sources[i].step()), kSrcBit, dst.row(0),
                                         int(dst.step()), kDstBit, roi, c.border & 0xF, 1, state.as<MorphAdvSpec>(),
                                         buffer.data()),
                          StatusOk)
                    << op;
                EXPECT_TRUE(dst.onlyRoiChanged());
                append(out, bitsOf(dst));
            }
            EXPECT_TRUE(state.guardsIntact());
            EXPECT_TRUE(buffer.guardsIntact());
        }
        return out;
    });
}

TEST(BlockOffsetsBinary, CompositionsWithWideSizes) {
    const auto sources = bitSourcesOf(81);
    const auto masks = bitMasksOf(82);
    const std::size_t cases[] = {0, 1};
    // As in the typed test, the second word adds two read flags and a bit above the low byte, and
    // the gradient receives only the low byte.
    const int words[] = {BorderRepeatEdge, BorderRepeatEdge | BorderReadLeft | BorderReadBottom | 0x100};
    // Border value 0 through a pointer, where the bordered binary compositions pass 1.
    const uint8_t zero = 0;
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("block offset " + std::to_string(offset));
        Bytes out;
        kbrtest::Rng rng(83);
        for (std::size_t i : cases) {
            const BitCase& c = kBitCases[i];
            const ImageSizeL roi{c.w, c.h}, mask{c.mw, c.mh};
            int64_t specSize = 0, bufferSize = 0;
            EXPECT_EQ(kbriMorphGetSpecSize_L(roi, mask, PixelType1u, 1, &specSize), StatusOk);
            EXPECT_EQ(kbriMorphGetBufferSize_L(roi, mask, PixelType1u, 1, &bufferSize), StatusOk);
            CallerBlock spec(specSize, offset), buffer(bufferSize, companionOffset(offset));
            EXPECT_EQ(kbriMorphInit_L(roi, masks[i].data(), mask, PixelType1u, 1, spec.as<MorphSpecL>()), StatusOk);
            for (int word : words)
                for (int op = 0; op < 5; ++op) {
                    // The move offset is computed from the word, so each word's gradient gets a
                    // buffer placed by its own argument.
                    if (op == 4) buffer = kbrtest::moveBlock(buffer, companionOffset(offset + word));
                    // Destinations here also get at least a byte of step per pixel. For width 45
                    // at bit 5 the step is 1 + 57/8 + 1 = 9 bytes, plus 45.
                    BitImage dst(c.w, c.h, kDstBit, 0, rng, c.w);
                    const int w = op == 4 ? word & 0xFF : word;
                    EXPECT_EQ(kBinaryWide[op](sources[i].row(0), sources[i].step(), kSrcBit, dst.row(0), dst.step(),
                                              kDstBit, roi, w, &zero, spec.as<MorphSpecL>(), buffer.data()),
                              StatusOk)
                        << op << " 0x" << std::hex << w;
                    EXPECT_TRUE(dst.onlyRoiChanged());
                    append(out, bitsOf(dst));
                }
            EXPECT_TRUE(spec.guardsIntact());
            EXPECT_TRUE(buffer.guardsIntact());
        }
        return out;
    });
}

// A bordered 1u spec serves ROIs of any width: the bands take their row step
// from the call's ROI, whose work buffer the caller sizes.
TEST(BlockOffsetsBinary, BorderedSpecServesAnyWidth) {
    kbrtest::Rng rng(91);
    // Built once with 45 pixels from bit 2 and no margin, and shared by all three runs.
    const BitImage src(45, 6, 2, 0, rng);
    const Bytes mask = {1, 0, 1, 1, 1, 0, 0, 1, 1};
    const ImageSize roi{45, 6}, maskSize{3, 3};
    // Each run inits the spec for a one-row ROI of initWidth, but sizes the buffer and makes the
    // call for the real 45x6 ROI.
    auto run = [&](int initWidth) {
        int specSize = 0, bufferSize = 0, ignored = 0;
        // Only the spec size is kept from this query.
        EXPECT_EQ(kbriMorphologyBorderGetSize_1u_C1R({initWidth, 1}, maskSize, &specSize, &ignored), StatusOk);
        // Only the buffer size is kept from this query, so the buffer always fits the 45-pixel ROI
        // of the call.
        EXPECT_EQ(kbriMorphologyBorderGetSize_1u_C1R(roi, maskSize, &ignored, &bufferSize), StatusOk);
        // Fixed offsets 7 and 9 rather than the 0-63 sweep.
        CallerBlock spec(specSize, 7), buffer(bufferSize, 9);
        EXPECT_EQ(kbriMorphologyBorderInit_1u_C1R({initWidth, 1}, mask.data(), maskSize,
                                                  spec.as<MorphologyBorderSpec>(), buffer.data()),
                  StatusOk);
        // The same seed each run, so every run starts from identical destination bytes.
        kbrtest::Rng fill(92);
        BitImage dst(45, 6, 1, 0, fill);
        EXPECT_EQ(kbriErodeBorder_1u_C1R(src.row(0), int(src.step()), 2, dst.row(0), int(dst.step()), 1, roi,
                                         BorderRepeatEdge, 0, spec.as<MorphologyBorderSpec>(), buffer.data()),
                  StatusOk);
        EXPECT_TRUE(buffer.guardsIntact());
        return bitsOf(dst);
    };
    // Specs built for a narrower ROI (3) and a wider one (100) must erode exactly like the spec
    // built for the call's 45 pixels.
    EXPECT_EQ(run(3), run(45));
    EXPECT_EQ(run(100), run(45));
}

}  // namespace
