// What the up-sampling layer's tests share: the exports of each form, states
// built in exact-size blocks at any byte with guards behind them (the blocks
// serve the descriptor's tests too), and the layer's results on guarded
// images checked against the reference.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "layer_up_reference.h"
#include "pyramid/layer_up.h"
#include "support/image.h"
#include "support/random.h"

namespace uptest {

// Binds one pixel type and channel count to the four entry points of that form. Tap is float for
// 32f pixels and int16_t otherwise, so integer forms take their kernels as 16-bit integers.
template <class T, int C, int Type>
struct Form {
    using Pixel = T;
    using Tap = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;
    static constexpr int channels = C;
    static constexpr int pixelType = Type;
    // The first three pointers are the public size query, Init and layer calls. general runs the
    // method directly on an image pair and a method description, without a state.
    StatusCode (*getSize)(ImageSize, float, int, int*);
    StatusCode (*init)(PyramidLayerUpState**, ImageSize, float, const Tap*, int, int, uint8_t*);
    StatusCode (*layer)(const T*, int, ImageSize, T*, int, ImageSize, PyramidLayerUpState*);
    void (*general)(const kbr::UpImage&, const kbr::UpMethod&);
    const char* name;
};

// These are inline variables, so every test file that includes this header shares one object per
// form. forEachForm visits the forms in the order they are declared here.
inline const Form<uint8_t, 1, PixelType8u> k8uC1{kbriPyramidLayerUpGetSize_8u_C1R, kbriPyramidLayerUpInit_8u_C1R,
                                                 kbriPyramidLayerUp_8u_C1R, kbr::layerUpGeneral_8u_C1, "8u C1"};
inline const Form<uint8_t, 3, PixelType8u> k8uC3{kbriPyramidLayerUpGetSize_8u_C3R, kbriPyramidLayerUpInit_8u_C3R,
                                                 kbriPyramidLayerUp_8u_C3R, kbr::layerUpGeneral_8u_C3, "8u C3"};
inline const Form<uint16_t, 1, PixelType16u> k16uC1{kbriPyramidLayerUpGetSize_16u_C1R, kbriPyramidLayerUpInit_16u_C1R,
                                                    kbriPyramidLayerUp_16u_C1R, kbr::layerUpGeneral_16u_C1, "16u C1"};
inline const Form<uint16_t, 3, PixelType16u> k16uC3{kbriPyramidLayerUpGetSize_16u_C3R, kbriPyramidLayerUpInit_16u_C3R,
                                                    kbriPyramidLayerUp_16u_C3R, kbr::layerUpGeneral_16u_C3, "16u C3"};
inline const Form<float, 1, PixelType32f> k32fC1{kbriPyramidLayerUpGetSize_32f_C1R, kbriPyramidLayerUpInit_32f_C1R,
                                                 kbriPyramidLayerUp_32f_C1R, kbr::layerUpGeneral_32f_C1, "32f C1"};
inline const Form<float, 3, PixelType32f> k32fC3{kbriPyramidLayerUpGetSize_32f_C3R, kbriPyramidLayerUpInit_32f_C3R,
                                                 kbriPyramidLayerUp_32f_C3R, kbr::layerUpGeneral_32f_C3, "32f C3"};

// Calls body(form) for each of the six forms.
template <class F>
void forEachForm(F&& body) {
    body(k8uC1);
    body(k8uC3);
    body(k16uC1);
    body(k16uC3);
    body(k32fC1);
    body(k32fC3);
}

// Every byte of a Block's storage starts as this value, so any byte the code under test does not
// write still holds it.
constexpr uint8_t kGuard = 0xC3;
constexpr int kGuardBytes = 64;

// A block of exactly `size` bytes at `offset` from a 64-byte boundary, guard
// bytes behind it.
struct Block {
    std::vector<uint8_t> storage;
    uint8_t* p = nullptr;
    int64_t size = 0;
    Block() = default;
    // The extra 128 + kGuardBytes bytes allow up to 63 bytes of alignment padding plus the offset,
    // with 64 guard bytes still inside storage. This holds for any offset up to 65. For example,
    // if base % 64 is 10, p starts 54 + offset bytes into storage.
    Block(int64_t bytes, int offset) : size(bytes) {
        storage.assign(size_t(bytes + 128 + kGuardBytes), kGuard);
        const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        // The outer % 64 makes an already aligned base skip 0 bytes rather than 64.
        p = storage.data() + (64 - base % 64) % 64 + offset;
    }
    // Only the kGuardBytes bytes after the block are checked. A write before p is not detected
    // here.
    bool guardsIntact() const {
        for (int i = 0; i < kGuardBytes; ++i)
            if (p[size + i] != kGuard) return false;
        return true;
    }
};

// memcpy reads the record from the first bytes of the block whatever their alignment. A block at
// an odd offset could make a direct read through a cast pointer misaligned.
inline kbr::LayerUpStateRecord recordOf(const uint8_t* block) {
    kbr::LayerUpStateRecord r;
    std::memcpy(&r, block, sizeof r);
    return r;
}

// A state for a destination ROI, built by the form's Init in an exact-size
// block at `offset`.
template <class F>
struct State {
    Block block;
    PyramidLayerUpState* state = nullptr;
    StatusCode initStatus = StatusOk;
    // A failing getSize is only reported through EXPECT, so size stays 0 and the block is empty.
    // Init's status is stored rather than asserted, so callers decide what a failure means.
    State(const F& f, ImageSize roi, float rate, const std::vector<typename F::Tap>& kernel, int offset = 0) {
        int size = 0;
        EXPECT_EQ(f.getSize(roi, rate, int(kernel.size()), &size), StatusOk);
        block = Block(size, offset);
        initStatus = f.init(&state, roi, rate, kernel.data(), int(kernel.size()), 2, block.p);
    }
    // Tap must match the width of the stored taps. kernelSize comes from the record and sets how
    // many taps are copied.
    template <class Tap>
    std::vector<Tap> taps() const {
        const kbr::LayerUpStateRecord r = recordOf(block.p);
        std::vector<Tap> t(static_cast<size_t>(r.kernelSize));
        std::memcpy(t.data(), r.kernel, t.size() * sizeof(Tap));
        return t;
    }
};

// The stored taps as the reference uses them: floats, and the integers.
template <class F>
void referenceTaps(const std::vector<typename F::Tap>& kernel, std::vector<float>& k, std::vector<int32_t>& ik) {
    // Both outputs are cleared so reused vectors do not keep earlier taps. A float form leaves ik
    // empty, and an integer form fills k with the same values as ik, converted to float.
    k.clear();
    ik.clear();
    if constexpr (std::is_same_v<typename F::Pixel, float>) {
        k = upref::storedFloatTaps(kernel).taps;
    } else {
        ik = upref::storedIntTaps(kernel).taps;
        for (int32_t v : ik) k.push_back(float(v));
    }
}

// Copies pixel by pixel, so the reference image holds none of the test image's steps, offsets or
// margins.
template <class T>
upref::Image<T> imageOf(const kbrtest::TestImage<T>& img) {
    upref::Image<T> r(img.width(), img.height(), img.channels());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            for (int c = 0; c < img.channels(); ++c) r.at(x, y, c) = img.at(x, y, c);
    return r;
}

template <class T>
void fillSource(kbrtest::TestImage<T>& img, kbrtest::Rng& rng) {
    if constexpr (std::is_same_v<T, float>) img.fillRandom(rng, -300.0, 300.0);
    else img.fillRandom(rng);
}

// Comparing bytes makes a NaN match an identical NaN, and makes +0 and -0 differ, unlike ==.
template <class T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The layer's destination against `want`, bit for bit, and nothing written
// around the ROI (a margin of sentinels, guard bytes beyond).
template <class T>
::testing::AssertionResult matches(const kbrtest::TestImage<T>& dst, const upref::Image<T>& want,
                                   uint8_t sentinel) {
    // The loops cover the ROI plus margin() pixels on every side. Pixels inside are checked
    // against want; pixels outside must still be sentinel bytes.
    for (int y = -dst.margin(); y < dst.height() + dst.margin(); ++y)
        for (int x = -dst.margin(); x < dst.width() + dst.margin(); ++x)
            for (int c = 0; c < dst.channels(); ++c) {
                const bool inside = x >= 0 && y >= 0 && x < dst.width() && y < dst.height();
                const T got = dst.at(x, y, c);
                if (inside) {
                    if (!sameBits(got, want.at(x, y, c)))
                        return ::testing::AssertionFailure()
                               << "pixel (" << x << ", " << y << ") channel " << c << ": got " << double(got)
                               << ", want " << double(want.at(x, y, c));
                } else {
                    // The pixel's bytes are checked one by one because the sentinel is a byte
                    // pattern, not a value of T.
                    uint8_t bytes[sizeof(T)];
                    std::memcpy(bytes, &got, sizeof bytes);
                    for (uint8_t b : bytes)
                        if (b != sentinel) return ::testing::AssertionFailure() << "written beside the ROI";
                }
            }
    // Guard bytes lie past the margin, so a write beyond the image is caught even where no margin
    // pixel covers it.
    if (!dst.guardsIntact()) return ::testing::AssertionFailure() << "guard bytes written";
    return ::testing::AssertionSuccess();
}

// A destination image with a sentinel margin.
template <class T>
kbrtest::TestImage<T> destination(int w, int h, int c, int alignOffset, uint8_t sentinel) {
    kbrtest::TestImage<T> d(kbrtest::Layout{w, h, c, 1, 16 + alignOffset, alignOffset});
    // Each memset fills w + 2 pixels starting at column -1, on rows -1 through h. This covers the
    // ROI and a one-pixel ring around it with sentinel bytes.
    for (int y = -1; y <= h; ++y) std::memset(d.pixel(-1, y), sentinel, size_t(w + 2) * c * sizeof(T));
    return d;
}

}  // namespace uptest
