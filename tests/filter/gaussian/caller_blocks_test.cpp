// Gaussian specs and work buffers at every offset from a 64-byte boundary,
// and specs moved after their Init.
//
// Both spec layouts find their taps again from the spec's address at every
// call (the first 64-byte boundary behind the header; the legacy taps at a
// 16-byte boundary). A spec at any offset gives the bytes of one at offset 0;
// a spec copied to the same offset from a 64-byte boundary is the same spec;
// a spec copied to another offset is refused with StatusBadSpec and nothing
// is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "border_reference.h"
#include "kbrcv.h"
#include "ring_canvas.h"
#include "ring_forms.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::CallerBlock;
using kbrtest::companionOffset;
using kbrtest::Layout;
using kbrtest::Rng;
using kbrtest::TestImage;

// Odd widths that reach every vector body and its tail; taller than the
// kernel, so the bordered filter runs its strips.
constexpr int kW = 37, kH = 13;

// What a call leaves: its status and the destination's bytes.
struct Outcome {
    StatusCode status;
    std::vector<uint8_t> bytes;
    bool operator==(const Outcome&) const = default;
};

template <class T, int C>
struct Images {
    TestImage<T> src, dst;
    T value[3];
    Images(uint64_t seed, int margin)
        : src(Layout{kW, kH, C, margin, 8, 3 * int(sizeof(T))}), dst(Layout{kW, kH, C, 0, 4, int(sizeof(T))}) {
        Rng rng(seed);
        src.fillRandom(rng);
        for (T& v : value) v = gref::randomValue<T>(rng);
    }
};

// ---------------------------------------------------------------------------
// The 64-bit-size API: GaussianSpecL, its Init buffer, the ring buffer.
// ---------------------------------------------------------------------------

struct SpecL {
    CallerBlock spec, initBuffer;
};

template <class T, int C>
SpecL buildSpecL(int k, int specOffset) {
    using Form = gref::RingForm<T, C>;
    int64_t specSize = 0, initSize = 0;
    EXPECT_EQ(kbriFilterGaussianGetSpecSize_L(k, Form::pixelType, C, &specSize, &initSize), StatusOk);
    SpecL s{CallerBlock(specSize, specOffset), CallerBlock(initSize, companionOffset(specOffset))};
    EXPECT_EQ(kbriFilterGaussianInit_L(ImageSizeL{kW, kH}, k, 1.4f, BorderReflect, Form::pixelType, C,
                                       s.spec.as<GaussianSpecL>(), s.initBuffer.data()),
              StatusOk);
    EXPECT_TRUE(s.spec.guardsIntact() && s.initBuffer.guardsIntact());
    return s;
}

template <class T, int C>
Outcome runL(Images<T, C>& im, int word, const CallerBlock& spec, int k, int bufferOffset) {
    using Form = gref::RingForm<T, C>;
    // The size does not depend on the word (asked with one every query takes).
    int64_t bufferSize = 0;
    EXPECT_EQ(
        kbriFilterGaussianGetBufferSize_L(ImageSizeL{kW, kH}, k, Form::pixelType, BorderReflect, C, &bufferSize),
        StatusOk);
    CallerBlock buffer(bufferSize, bufferOffset);
    for (int y = 0; y < kH; ++y) std::memset(im.dst.row(y), 0x3C, std::size_t(im.dst.rowBytes()));
    const StatusCode s = Form::runL(im.src.roi(), im.src.step(), im.dst.roi(), im.dst.step(), ImageSizeL{kW, kH},
                                    word, im.value, spec.as<GaussianSpecL>(), buffer.data());
    EXPECT_TRUE(buffer.guardsIntact() && spec.guardsIntact() && im.dst.guardsIntact());
    return {s, kbrtest::bytesOf(im.dst)};
}

template <class T, int C>
void sweepL(int k, int word) {
    Images<T, C> im(uint64_t(k * 100 + C), k / 2);
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SpecL s = buildSpecL<T, C>(k, offset);
        const Outcome o = runL<T, C>(im, word, s.spec, k, companionOffset(offset));
        EXPECT_EQ(o.status, StatusOk) << "offset " << offset;
        return o;
    });
}

TEST(GaussianCallerBlocks, SpecLAndBufferAtEveryOffset) {
    sweepL<uint8_t, 1>(5, BorderReflect);
    sweepL<uint8_t, 3>(9, BorderFixedValue | BorderReadTop);
    sweepL<uint16_t, 1>(7, BorderRepeatEdge);
    sweepL<uint16_t, 3>(3, BorderReflect | BorderReadLeft);
    sweepL<int16_t, 1>(9, BorderFixedValue);
    sweepL<int16_t, 3>(5, BorderRepeatEdge | BorderReadBottom);
    sweepL<float, 1>(3, BorderReadAll);
    sweepL<float, 3>(7, BorderReflect);
}

// A GaussianSpecL built at one offset and moved to another (the original
// freed): the same spec at the same offset from a 64-byte boundary, refused
// everywhere else with the destination untouched. Every pair of offsets.
TEST(GaussianCallerBlocks, MovedSpecLServesOnlyAtItsOffset) {
    constexpr int k = 7;
    Images<uint8_t, 1> im(7, k / 2);
    const Outcome expected = [&] {
        SpecL s = buildSpecL<uint8_t, 1>(k, 0);
        return runL<uint8_t, 1>(im, BorderReflect, s.spec, k, 0);
    }();
    ASSERT_EQ(expected.status, StatusOk);
    for (int from = 0; from < kbrtest::kBlockOffsets; ++from)
        for (int to = 0; to < kbrtest::kBlockOffsets; ++to) {
            SpecL s = buildSpecL<uint8_t, 1>(k, from);
            CallerBlock moved = kbrtest::moveBlock(s.spec, to);
            const Outcome o = runL<uint8_t, 1>(im, BorderReflect, moved, k, 9);
            if (from == to) {
                EXPECT_TRUE(o == expected) << "moved from " << from << " to " << to;
            } else {
                ASSERT_EQ(o.status, StatusBadSpec) << "moved from " << from << " to " << to;
                for (uint8_t b : o.bytes) ASSERT_EQ(b, 0x3C) << "moved from " << from << " to " << to;
            }
        }
}

// Every form refuses a spec moved off its offset, and serves one copied to
// the same offset.
template <class T, int C>
void movedL(int k) {
    Images<T, C> im(uint64_t(31 + C), k / 2);
    SpecL s = buildSpecL<T, C>(k, 21);
    const Outcome expected = runL<T, C>(im, BorderRepeatEdge, s.spec, k, 0);
    ASSERT_EQ(expected.status, StatusOk);
    CallerBlock same = kbrtest::moveBlock(s.spec, 21);
    EXPECT_TRUE((runL<T, C>(im, BorderRepeatEdge, same, k, 0) == expected));
    CallerBlock other = kbrtest::moveBlock(same, 22);
    const Outcome refused = runL<T, C>(im, BorderRepeatEdge, other, k, 0);
    EXPECT_EQ(refused.status, StatusBadSpec);
    for (uint8_t b : refused.bytes) ASSERT_EQ(b, 0x3C);
}

TEST(GaussianCallerBlocks, EveryFormRefusesAMovedSpecL) {
    movedL<uint8_t, 1>(5);
    movedL<uint8_t, 3>(5);
    movedL<uint16_t, 1>(5);
    movedL<uint16_t, 3>(5);
    movedL<int16_t, 1>(9);
    movedL<int16_t, 3>(9);
    movedL<float, 1>(3);
    movedL<float, 3>(3);
}

// The refusal comes after every argument check of the _L form: a bad border
// word or kernel still reports its own status with a moved spec.
TEST(GaussianCallerBlocks, MovedSpecLRefusedLast) {
    constexpr int k = 5;
    Images<float, 1> im(3, k / 2);
    SpecL s = buildSpecL<float, 1>(k, 0);
    CallerBlock moved = kbrtest::moveBlock(s.spec, 1);
    EXPECT_EQ((runL<float, 1>(im, BorderWrapAround, moved, k, 0).status), StatusBadBorder);
    EXPECT_EQ((runL<float, 1>(im, BorderReflect, moved, k, 0).status), StatusBadSpec);
}

// ---------------------------------------------------------------------------
// The 32-bit-size API: one GaussianSpec and one buffer for the Init, the
// ring filters and the bordered filters.
// ---------------------------------------------------------------------------

struct Spec32 {
    CallerBlock spec;
    int bufferSize = 0;
};

template <class T, int C>
Spec32 buildSpec32(int k, int word, int specOffset, int bufferOffset) {
    using Form = gref::RingForm<T, C>;
    int specSize = 0;
    Spec32 s;
    EXPECT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{kW, kH}, k, Form::pixelType, C, &specSize, &s.bufferSize),
              StatusOk);
    s.spec = CallerBlock(specSize, specOffset);
    CallerBlock initBuffer(s.bufferSize, bufferOffset);
    EXPECT_EQ(kbriFilterGaussianInit(ImageSize{kW, kH}, k, 1.1f, word, Form::pixelType, C,
                                     s.spec.as<GaussianSpec>(), initBuffer.data()),
              StatusOk);
    EXPECT_TRUE(s.spec.guardsIntact() && initBuffer.guardsIntact());
    return s;
}

// The member of the bordered filter for (T, C).
template <class T, int C>
struct BorderMember;
template <> struct BorderMember<uint8_t, 1> { using M = borderref::M8uC1; };
template <> struct BorderMember<uint8_t, 3> { using M = borderref::M8uC3; };
template <> struct BorderMember<uint16_t, 1> { using M = borderref::M16uC1; };
template <> struct BorderMember<uint16_t, 3> { using M = borderref::M16uC3; };
template <> struct BorderMember<int16_t, 1> { using M = borderref::M16sC1; };
template <> struct BorderMember<int16_t, 3> { using M = borderref::M16sC3; };
template <> struct BorderMember<float, 1> { using M = borderref::M32fC1; };
template <> struct BorderMember<float, 3> { using M = borderref::M32fC3; };

enum class Api { Ring, Bordered };

template <class T, int C>
Outcome run32(Api api, Images<T, C>& im, int word, const Spec32& s, int bufferOffset) {
    CallerBlock buffer(s.bufferSize, bufferOffset);
    for (int y = 0; y < kH; ++y) std::memset(im.dst.row(y), 0x3C, std::size_t(im.dst.rowBytes()));
    const GaussianSpec* spec = s.spec.as<GaussianSpec>();
    const StatusCode st =
        api == Api::Ring
            ? gref::RingForm<T, C>::run(im.src.roi(), im.src.stepInt(), im.dst.roi(), im.dst.stepInt(),
                                        ImageSize{kW, kH}, word, im.value, spec, buffer.data())
            : BorderMember<T, C>::M::filter(im.src.roi(), im.src.stepInt(), im.dst.roi(), im.dst.stepInt(),
                                            ImageSize{kW, kH}, im.value, spec, buffer.data());
    EXPECT_TRUE(buffer.guardsIntact() && s.spec.guardsIntact() && im.dst.guardsIntact());
    return {st, kbrtest::bytesOf(im.dst)};
}

template <class T, int C>
void sweep32(int k, int word) {
    Images<T, C> im(uint64_t(k * 10 + C), k / 2);
    for (Api api : {Api::Ring, Api::Bordered})
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            const Spec32 s = buildSpec32<T, C>(k, word, offset, companionOffset(offset));
            const Outcome o = run32<T, C>(api, im, word, s, companionOffset(offset + 1));
            EXPECT_EQ(o.status, StatusOk) << "offset " << offset;
            return o;
        });
}

TEST(GaussianCallerBlocks, SpecAndBufferAtEveryOffset) {
    sweep32<uint8_t, 1>(7, BorderReflect);
    sweep32<uint8_t, 3>(3, BorderFixedValue);
    sweep32<uint16_t, 1>(5, BorderRepeatEdge | BorderReadRight);
    sweep32<uint16_t, 3>(9, BorderReflect);
    sweep32<int16_t, 1>(3, BorderRepeatEdge);
    sweep32<int16_t, 3>(7, BorderFixedValue | BorderReadBottom);
    sweep32<float, 1>(9, BorderFixedValue);
    sweep32<float, 3>(5, BorderReadAll);
}

// A GaussianSpec moved after its Init, every pair of offsets: the ring and
// the bordered filter serve it at the same offset from a 64-byte boundary
// and refuse it elsewhere with nothing written.
TEST(GaussianCallerBlocks, MovedSpecServesOnlyAtItsOffset) {
    constexpr int k = 5;
    const int word = BorderRepeatEdge;
    Images<int16_t, 1> im(17, k / 2);
    for (Api api : {Api::Ring, Api::Bordered}) {
        const Outcome expected = [&] {
            const Spec32 s = buildSpec32<int16_t, 1>(k, word, 0, 0);
            return run32<int16_t, 1>(api, im, word, s, 0);
        }();
        ASSERT_EQ(expected.status, StatusOk);
        for (int from = 0; from < kbrtest::kBlockOffsets; ++from)
            for (int to = 0; to < kbrtest::kBlockOffsets; ++to) {
                Spec32 s = buildSpec32<int16_t, 1>(k, word, from, 0);
                s.spec = kbrtest::moveBlock(s.spec, to);
                const Outcome o = run32<int16_t, 1>(api, im, word, s, 5);
                if (from == to) {
                    EXPECT_TRUE(o == expected) << "moved from " << from << " to " << to;
                } else {
                    ASSERT_EQ(o.status, StatusBadSpec) << "moved from " << from << " to " << to;
                    for (uint8_t b : o.bytes) ASSERT_EQ(b, 0x3C) << "moved from " << from << " to " << to;
                }
            }
    }
}

template <class T, int C>
void moved32(int k, int word) {
    Images<T, C> im(uint64_t(77 + C), k / 2);
    for (Api api : {Api::Ring, Api::Bordered}) {
        Spec32 s = buildSpec32<T, C>(k, word, 40, 3);
        const Outcome expected = run32<T, C>(api, im, word, s, 0);
        ASSERT_EQ(expected.status, StatusOk);
        s.spec = kbrtest::moveBlock(s.spec, 40);
        EXPECT_TRUE((run32<T, C>(api, im, word, s, 0) == expected));
        // 16 bytes on: the legacy taps' 16-byte boundary alone would not tell.
        s.spec = kbrtest::moveBlock(s.spec, 56);
        const Outcome refused = run32<T, C>(api, im, word, s, 0);
        EXPECT_EQ(refused.status, StatusBadSpec);
        for (uint8_t b : refused.bytes) ASSERT_EQ(b, 0x3C);
    }
}

TEST(GaussianCallerBlocks, EveryFormRefusesAMovedSpec) {
    moved32<uint8_t, 1>(3, BorderReflect);
    moved32<uint8_t, 3>(5, BorderFixedValue);
    moved32<uint16_t, 1>(7, BorderRepeatEdge);
    moved32<uint16_t, 3>(9, BorderReflect);
    moved32<int16_t, 1>(5, BorderReadAll);
    moved32<int16_t, 3>(3, BorderRepeatEdge);
    moved32<float, 1>(7, BorderReflect);
    moved32<float, 3>(5, BorderFixedValue);
}

}  // namespace
