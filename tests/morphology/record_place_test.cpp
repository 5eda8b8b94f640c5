// Specs and states point into themselves: each serves only at the address
// where its Init built it. A copy (even with the original still in place),
// a block no Init has seen and a spec of the other layout (binary for the
// 8u to 32f forms, or the reverse) are refused with StatusBadSpec before
// anything is read through their pointers; the destination keeps its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kbrcv.h"

namespace {

constexpr int kW = 12, kH = 7;
const ImageSize kRoi{kW, kH};
const ImageSizeL kRoiL{kW, kH};
const ImageSize kMask{3, 2};
const ImageSizeL kMaskL{3, 2};
const uint8_t kCells[6] = {1, 0, 1, 1, 1, 0};

// A record built in one block, its bytes copied to another, and a block of
// zeros: the three ways a call can be handed a record that is not where its
// Init put it.
struct Blocks {
    std::vector<uint8_t> built, copy, zeros;
    explicit Blocks(int64_t size) : built(std::size_t(size)), zeros(std::size_t(size)) {}
    void copied() { copy = built; }
    template <class R>
    const R* as(const std::vector<uint8_t>& b) const {
        return reinterpret_cast<const R*>(b.data());
    }
};

// 8u images (or bit rows of the same bytes) and the check that a refused
// call left the destination alone.
struct Images {
    std::vector<uint8_t> src = std::vector<uint8_t>(kW * kH, 7);
    std::vector<uint8_t> dst = std::vector<uint8_t>(kW * kH, 0xA5);
    bool untouched() const {
        for (uint8_t v : dst)
            if (v != 0xA5) return false;
        return true;
    }
};

TEST(RecordPlace, BorderedSpec) {
    int specSize = 0, bufferSize = 0, binarySpec = 0, binaryBuffer = 0;
    ASSERT_EQ(kbriMorphologyBorderGetSize_8u_C1R(kRoi, kMask, &specSize, &bufferSize), StatusOk);
    ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R(kRoi, kMask, &binarySpec, &binaryBuffer), StatusOk);
    Blocks spec(specSize), binary(binarySpec);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(std::max(bufferSize, binaryBuffer)));
    ASSERT_EQ(kbriMorphologyBorderInit_8u_C1R(kRoi, kCells, kMask,
                                              reinterpret_cast<MorphologyBorderSpec*>(spec.built.data()), buffer.data()),
              StatusOk);
    ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R(kRoi, kCells, kMask,
                                              reinterpret_cast<MorphologyBorderSpec*>(binary.built.data()),
                                              buffer.data()),
              StatusOk);
    spec.copied();
    binary.copied();
    auto dilate = [&](const MorphologyBorderSpec* p, Images& im) {
        return kbriDilateBorder_8u_C1R(im.src.data(), kW, im.dst.data(), kW, kRoi, BorderRepeatEdge, 0, p,
                                       buffer.data());
    };
    auto erode1u = [&](const MorphologyBorderSpec* p, Images& im) {
        return kbriErodeBorder_1u_C1R(im.src.data(), kW, 3, im.dst.data(), kW, 5, kRoi, BorderRepeatEdge, 0, p,
                                      buffer.data());
    };
    for (const auto* p : {spec.as<MorphologyBorderSpec>(spec.copy), spec.as<MorphologyBorderSpec>(spec.zeros),
                          binary.as<MorphologyBorderSpec>(binary.built)}) {
        Images im;
        EXPECT_EQ(dilate(p, im), StatusBadSpec);
        EXPECT_TRUE(im.untouched());
    }
    for (const auto* p : {binary.as<MorphologyBorderSpec>(binary.copy), binary.as<MorphologyBorderSpec>(binary.zeros),
                          spec.as<MorphologyBorderSpec>(spec.built)}) {
        Images im;
        EXPECT_EQ(erode1u(p, im), StatusBadSpec);
        EXPECT_TRUE(im.untouched());
    }
    Images a, b;
    EXPECT_EQ(dilate(spec.as<MorphologyBorderSpec>(spec.built), a), StatusOk);
    EXPECT_EQ(erode1u(binary.as<MorphologyBorderSpec>(binary.built), b), StatusOk);
}

TEST(RecordPlace, SpecWithWideSizes) {
    int64_t specSize = 0, bufferSize = 0;
    ASSERT_EQ(kbriDilateGetSpecSize_L(kRoiL, kMaskL, &specSize), StatusOk);
    ASSERT_EQ(kbriDilateGetBufferSize_L(kRoiL, kMaskL, PixelType8u, 1, &bufferSize), StatusOk);
    Blocks spec(specSize);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(bufferSize));
    ASSERT_EQ(kbriDilateInit_L(kRoiL, kCells, kMaskL, reinterpret_cast<DilateErodeSpecL*>(spec.built.data())),
              StatusOk);
    spec.copied();
    auto run = [&](const DilateErodeSpecL* p, bool binary, Images& im) {
        if (binary)
            return kbriDilate_1u_C1R_L(im.src.data(), kW, 0, im.dst.data(), kW, 0, kRoiL, BorderRepeatEdge, nullptr, p,
                                       buffer.data());
        return kbriErode_8u_C1R_L(im.src.data(), kW, im.dst.data(), kW, kRoiL, BorderRepeatEdge, nullptr, p,
                                  buffer.data());
    };
    for (bool binary : {false, true}) {
        for (const std::vector<uint8_t>* block : {&spec.copy, &spec.zeros}) {
            Images im;
            EXPECT_EQ(run(spec.as<DilateErodeSpecL>(*block), binary, im), StatusBadSpec) << binary;
            EXPECT_TRUE(im.untouched());
        }
        Images im;
        EXPECT_EQ(run(spec.as<DilateErodeSpecL>(spec.built), binary, im), StatusOk) << binary;
    }
}

TEST(RecordPlace, BorderedCompositionState) {
    int stateSize = 0, bufferSize = 0, binaryState = 0, binaryBuffer = 0;
    ASSERT_EQ(kbriMorphAdvGetSize_8u_C1R(kRoi, kMask, &stateSize, &bufferSize), StatusOk);
    ASSERT_EQ(kbriMorphAdvGetSize_1u_C1R(kRoi, kMask, &binaryState, &binaryBuffer), StatusOk);
    Blocks state(stateSize), binary(binaryState);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(std::max(bufferSize, binaryBuffer)));
    ASSERT_EQ(kbriMorphAdvInit_8u_C1R(kRoi, kCells, kMask, reinterpret_cast<MorphAdvSpec*>(state.built.data()),
                                      buffer.data()),
              StatusOk);
    ASSERT_EQ(kbriMorphAdvInit_1u_C1R(kRoi, kCells, kMask, reinterpret_cast<MorphAdvSpec*>(binary.built.data()),
                                      buffer.data()),
              StatusOk);
    // The mode moves the second step's pointer between the two specs: either
    // place is the state's own.
    ASSERT_EQ(kbriMorphSetMode(MorphModeNoReflect, reinterpret_cast<MorphAdvSpec*>(state.built.data())), StatusOk);
    state.copied();
    binary.copied();
    auto close = [&](const MorphAdvSpec* p, Images& im) {
        return kbriMorphCloseBorder_8u_C1R(im.src.data(), kW, im.dst.data(), kW, kRoi, BorderRepeatEdge, 0, p,
                                           buffer.data());
    };
    auto gradient1u = [&](const MorphAdvSpec* p, Images& im) {
        return kbriMorphGradientBorder_1u_C1R(im.src.data(), kW, 0, im.dst.data(), kW, 0, kRoi, BorderRepeatEdge, 0, p,
                                              buffer.data());
    };
    for (const auto* p : {state.as<MorphAdvSpec>(state.copy), state.as<MorphAdvSpec>(state.zeros),
                          binary.as<MorphAdvSpec>(binary.built)}) {
        Images im;
        EXPECT_EQ(close(p, im), StatusBadSpec);
        EXPECT_TRUE(im.untouched());
    }
    for (const auto* p : {binary.as<MorphAdvSpec>(binary.copy), state.as<MorphAdvSpec>(state.built)}) {
        Images im;
        EXPECT_EQ(gradient1u(p, im), StatusBadSpec);
        EXPECT_TRUE(im.untouched());
    }
    Images a, b;
    EXPECT_EQ(close(state.as<MorphAdvSpec>(state.built), a), StatusOk);
    EXPECT_EQ(gradient1u(binary.as<MorphAdvSpec>(binary.built), b), StatusOk);
}

TEST(RecordPlace, CompositionSpecWithWideSizes) {
    int64_t specSize = 0, bufferSize = 0, binaryBuffer = 0;
    ASSERT_EQ(kbriMorphGetSpecSize_L(kRoiL, kMaskL, PixelType8u, 1, &specSize), StatusOk);
    ASSERT_EQ(kbriMorphGetBufferSize_L(kRoiL, kMaskL, PixelType8u, 1, &bufferSize), StatusOk);
    ASSERT_EQ(kbriMorphGetBufferSize_L(kRoiL, kMaskL, PixelType1u, 1, &binaryBuffer), StatusOk);
    Blocks spec(specSize);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(std::max(bufferSize, binaryBuffer)));
    ASSERT_EQ(kbriMorphInit_L(kRoiL, kCells, kMaskL, PixelType8u, 1, reinterpret_cast<MorphSpecL*>(spec.built.data())),
              StatusOk);
    spec.copied();
    for (int op = 0; op < 4; ++op)
        for (const std::vector<uint8_t>* block : {&spec.copy, &spec.zeros}) {
            const auto* p = spec.as<MorphSpecL>(*block);
            Images im;
            const StatusCode st =
                op == 0   ? kbriMorphOpen_8u_C1R_L(im.src.data(), kW, im.dst.data(), kW, kRoiL, 0x10 | BorderRepeatEdge,
                                                   nullptr, p, buffer.data())
                : op == 1 ? kbriMorphGradient_8u_C1R_L(im.src.data(), kW, im.dst.data(), kW, kRoiL, BorderRepeatEdge,
                                                       nullptr, p, buffer.data())
                : op == 2 ? kbriMorphClose_1u_C1R_L(im.src.data(), kW, 0, im.dst.data(), kW, 0, kRoiL, BorderRepeatEdge,
                                                    nullptr, p, buffer.data())
                          : kbriMorphGradient_1u_C1R_L(im.src.data(), kW, 0, im.dst.data(), kW, 0, kRoiL,
                                                       BorderRepeatEdge, nullptr, p, buffer.data());
            EXPECT_EQ(st, StatusBadSpec) << op;
            EXPECT_TRUE(im.untouched()) << op;
        }
    Images a, b;
    EXPECT_EQ(kbriMorphTophat_8u_C1R_L(a.src.data(), kW, a.dst.data(), kW, kRoiL, BorderRepeatEdge, nullptr,
                                       spec.as<MorphSpecL>(spec.built), buffer.data()),
              StatusOk);
    EXPECT_EQ(kbriMorphOpen_1u_C1R_L(b.src.data(), kW, 0, b.dst.data(), kW, 0, kRoiL, BorderRepeatEdge, nullptr,
                                     spec.as<MorphSpecL>(spec.built), buffer.data()),
              StatusOk);
}

}  // namespace
