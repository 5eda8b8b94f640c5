// The eight bordered Gaussian filters: bit for bit against the composition
// of the exported row and column pipelines over the explicitly bordered image,
// within a unit (1e-5 relative for 32f) of a 2-D double sum; reads only
// where the border word allows, writes only in the region and the reported
// work buffer; the check order.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "border_reference.h"
#include "kbrcv.h"
#include "ring_canvas.h"
#include "support/border_reference.h"
#include "support/image.h"
#include "support/poison.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using namespace borderref;
using gref::randomValue;
using kbrtest::Layout;
using kbrtest::Rng;
using kbrtest::TestImage;

// A spec built by the 32-bit Init at an odd address, and the reported
// buffer size.
struct Spec {
    std::vector<uint8_t> storage;
    uint8_t* p = nullptr;
    int bufferSize = 0;
    GaussianSpec* spec() const { return reinterpret_cast<GaussianSpec*>(p); }
};

template <class M>
Spec makeSpec(ImageSize roi, int k, float sigma, int word, int offset = 5) {
    Spec s;
    int specSize = 0;
    EXPECT_EQ(kbriFilterGaussianGetBufferSize(roi, k, M::type, M::CH, &specSize, &s.bufferSize), StatusOk);
    s.storage.assign(size_t(specSize + offset), 0);
    s.p = s.storage.data() + offset;
    std::vector<uint8_t> initBuffer(size_t(s.bufferSize));
    EXPECT_EQ(kbriFilterGaussianInit(roi, k, sigma, word, M::type, M::CH, s.spec(), initBuffer.data()), StatusOk);
    return s;
}

// A work buffer of exactly the reported size at a chosen offset, between
// guard bytes that AddressSanitizer builds also poison.
struct WorkBuffer {
    static constexpr uint8_t kGuard = 0xC3;
    static constexpr int kTail = 64;
    std::vector<uint8_t> storage;
    uint8_t* p;
    int size, offset;
    WorkBuffer(int bytes, int at) : storage(size_t(bytes + at + kTail), kGuard), size(bytes), offset(at) {
        p = storage.data() + at;
        poison(true);
    }
    ~WorkBuffer() { poison(false); }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    bool guardsIntact() {
        poison(false);
        bool intact = true;
        for (int i = 0; i < offset; ++i) intact = intact && storage[size_t(i)] == kGuard;
        for (size_t i = size_t(offset + size); i < storage.size(); ++i) intact = intact && storage[i] == kGuard;
        poison(true);
        return intact;
    }

private:
    void poison(bool on) {
        if (on) {
            KBR_TEST_POISON(storage.data(), size_t(offset));
            KBR_TEST_POISON(p + size, size_t(kTail));
        } else {
            KBR_TEST_UNPOISON(storage.data(), storage.size());
        }
    }
};

struct Case {
    int w, h, k, word;
    float sigma = 1.2f;
    int srcAlign = 0, dstAlign = 0, bufOffset = 0;
};

std::string describe(const Case& c) {
    return std::to_string(c.w) + "x" + std::to_string(c.h) + " k " + std::to_string(c.k) + " word 0x" +
           [&] {
               char b[8];
               std::snprintf(b, sizeof b, "%X", c.word);
               return std::string(b);
           }();
}

// One case: the filter against the composition (bits) and the 2-D sum.
template <class M>
void checkCase(const Case& c, Rng& rng) {
    using T = typename M::T;
    const int r = c.k / 2;
    const ImageSize roi{c.w, c.h};
    const Spec spec = makeSpec<M>(roi, c.k, c.sigma, c.word);
    TestImage<T> src(Layout{c.w, c.h, M::CH, r, 8 + int(rng.uniformInt(0, 3)) * int(sizeof(T)), c.srcAlign});
    src.fillRandom(rng);
    const T value[3] = {randomValue<T>(rng), randomValue<T>(rng), randomValue<T>(rng)};
    const Layout dstLayout{c.w, c.h, M::CH, 0, 4 * int(sizeof(T)), c.dstAlign};
    TestImage<T> dst(dstLayout), ref(dstLayout);
    WorkBuffer buffer(spec.bufferSize, c.bufOffset);
    ASSERT_EQ(M::filter(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, value, spec.spec(), buffer.p),
              StatusOk)
        << describe(c);
    EXPECT_TRUE(dst.guardsIntact()) << describe(c);
    EXPECT_TRUE(buffer.guardsIntact()) << describe(c);
    composition<M>(src, ref, c.k, c.word, value, spec.p);
    ASSERT_TRUE(dst.sameRoi(ref)) << describe(c);

    const SpecTaps<M> st(spec.p);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            for (int ch = 0; ch < M::CH; ++ch) {
                const Exact<M> e = exact<M>(src, c.k, c.word, value, st, x, y, ch);
                const double got = double(dst.at(x, y, ch));
                // Integer stages truncate their scalar parts (row ends, column
                // tails) and round their vector blocks: up to a unit lost in
                // each of the two stages. 32f: k rounded products and sums in
                // each pass, each within 2^-24 of the terms' magnitude.
                const double tolerance = M::isFloat ? (2 * c.k + 1) * 0x1p-24 * e.magnitude + 1e-30 : 2.0;
                ASSERT_LT(std::fabs(got - e.value), tolerance) << describe(c) << " at " << x << "," << y << "," << ch;
            }
}

template <class M>
class GaussianBorder : public ::testing::Test {};

using Members = ::testing::Types<M8uC1, M8uC3, M16uC1, M16uC3, M16sC1, M16sC3, M32fC1, M32fC3>;
TYPED_TEST_SUITE(GaussianBorder, Members);

// The named shapes: single pass at h = k, one strip and one row at h = k + 1,
// a height that is a multiple of k, a last strip shorter than the radius,
// one and two rows, constants with the top rows read, and BorderReadAll.
TYPED_TEST(GaussianBorder, NamedCases) {
    using M = TypeParam;
    Rng rng(0x6761757373 + M::type * 10 + M::CH);
    const Case cases[] = {
        {9, 5, 5, BorderReflect},
        {9, 6, 5, BorderReflect},
        {9, 6, 5, BorderRepeatEdge | BorderReadBottom},
        {11, 15, 5, BorderRepeatEdge},
        {11, 15, 5, BorderFixedValue | BorderReadBottom},
        {13, 15, 7, BorderReflect},
        {13, 15, 7, BorderFixedValue},
        {13, 15, 7, BorderRepeatEdge | BorderReadBottom | BorderReadLeft},
        {7, 1, 5, BorderReflect},
        {7, 1, 7, BorderReflect | BorderReadLeft},
        {8, 2, 7, BorderReflect},
        {8, 2, 7, BorderReflect | BorderReadBottom},
        {8, 2, 7, BorderReflect | BorderReadTop},
        {10, 20, 3, BorderFixedValue | BorderReadTop},
        {10, 4, 3, BorderFixedValue | BorderReadTop},
        {12, 9, 3, BorderReadAll},
        {12, 3, 9, BorderReadAll},
        {5, 40, 9, BorderReflect | BorderReadTop | BorderReadRight},
    };
    for (const Case& c : cases) checkCase<M>(c, rng);
}

// Widths 1 to 2k and heights 1 to 3k + 1, every height with a width and an
// accepted word drawn from a fixed seed, for several kernel sizes; some
// wider regions at every alignment, where the stages' vector bodies run.
TYPED_TEST(GaussianBorder, SampledGrid) {
    using M = TypeParam;
    Rng rng(0x5eed + M::type * 10 + M::CH);
    const std::vector<int> words = kbrtest::filterBorderWords();
    for (int k : {3, 5, 7, 9, 11}) {
        for (int h = 1; h <= 3 * k + 1; ++h) {
            Case c{1 + (h * 7 + k) % (2 * k), h, k, words[size_t(rng.uniformInt(0, int64_t(words.size()) - 1))]};
            c.sigma = float(rng.uniformReal(0.3, 3.0));
            c.bufOffset = int(rng.uniformInt(0, 15));
            checkCase<M>(c, rng);
        }
        for (int w = 1; w <= 2 * k; ++w) {
            Case c{w, int(rng.uniformInt(1, 3 * k + 1)), k,
                   words[size_t(rng.uniformInt(0, int64_t(words.size()) - 1))]};
            checkCase<M>(c, rng);
        }
    }
    for (int align = 0; align < 16; align += int(sizeof(typename M::T))) {
        Case c{37 + align, 23, 5, words[size_t(rng.uniformInt(0, int64_t(words.size()) - 1))]};
        c.srcAlign = align;
        c.dstAlign = (16 - align) % 16;
        c.bufOffset = align;
        checkCase<M>(c, rng);
    }
    checkCase<M>(Case{70, 30, 3, BorderReflect, 0.8f, 4 * int(sizeof(typename M::T)), 0, 3}, rng);
    checkCase<M>(Case{70, 30, 15, BorderRepeatEdge, 4.0f, 0, 0, 9}, rng);
    checkCase<M>(Case{64, 11, 21, BorderFixedValue | BorderReadLeft, 3.0f}, rng);
}

// The rows are rounded by the stages in the caller's rounding mode: the
// filter equals the composition under each mode and leaves the mode alone.
TYPED_TEST(GaussianBorder, CallersRoundingMode) {
    using M = TypeParam;
    Rng rng(0x726f756e64 + M::type);
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        const uint32_t before = _mm_getcsr();
        checkCase<M>(Case{41, 13, 5, BorderReflect, 1.7f}, rng);
        checkCase<M>(Case{41, 13, 3, BorderRepeatEdge | BorderReadTop, 0.9f}, rng);
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x3Fu) << mode.name;
    });
}

// Reads stay within r rows and r pixels of the region and only on the sides
// the word reads: changing every other pixel of a wider canvas changes no
// output.
TYPED_TEST(GaussianBorder, ReadsOnlyWhereTheWordAllows) {
    using M = TypeParam;
    using T = typename M::T;
    Rng rng(0x7265616473 + M::type * 10 + M::CH);
    for (int word : kbrtest::filterBorderWords()) {
        const int k = word % 2 ? 5 : 3, r = k / 2;
        for (const ImageSize roi : {ImageSize{9, 2}, ImageSize{2 * k + 1, 3 * k + 2}, ImageSize{1, 7}}) {
            const Spec spec = makeSpec<M>(roi, k, 1.0f, word);
            TestImage<T> src(Layout{roi.width, roi.height, M::CH, r + 2, 8, 0});
            src.fillRandom(rng);
            const T value[3] = {randomValue<T>(rng), randomValue<T>(rng), randomValue<T>(rng)};
            const int xLo = word & BorderReadLeft ? -r : 0, xHi = roi.width - 1 + (word & BorderReadRight ? r : 0);
            const int yLo = word & BorderReadTop ? -r : 0, yHi = roi.height - 1 + (word & BorderReadBottom ? r : 0);
            TestImage<T> first(roi.width, roi.height, M::CH), second(roi.width, roi.height, M::CH);
            WorkBuffer buffer(spec.bufferSize, 0);
            ASSERT_EQ(M::filter(src.roi(), src.stepInt(), first.roi(), first.stepInt(), roi, value, spec.spec(),
                                buffer.p),
                      StatusOk);
            const int m = r + 2;
            for (int y = -m; y < roi.height + m; ++y)
                for (int x = -m; x < roi.width + m; ++x)
                    if (x < xLo || x > xHi || y < yLo || y > yHi)
                        for (int c = 0; c < M::CH; ++c) src.at(x, y, c) = randomValue<T>(rng);
            ASSERT_EQ(M::filter(src.roi(), src.stepInt(), second.roi(), second.stepInt(), roi, value, spec.spec(),
                                buffer.p),
                      StatusOk);
            EXPECT_TRUE(first.sameRoi(second)) << "word 0x" << std::hex << word << std::dec << " " << roi.width
                                               << "x" << roi.height;
        }
    }
}

// A constant row above or below holds the value itself: a flat image of v
// bordered by constants c gives, near the edge, what the column taps make of
// v and c, not of a row-filtered c.
TYPED_TEST(GaussianBorder, ConstantRowsAreNotRowFiltered) {
    using M = TypeParam;
    using T = typename M::T;
    const int k = 3, w = 6, h = 5;
    const ImageSize roi{w, h};
    const Spec spec = makeSpec<M>(roi, k, 1.0f, BorderFixedValue | BorderReadLeft | BorderReadRight);
    TestImage<T> src(Layout{w, h, M::CH, 1, 8, 0});
    src.fill([](int, int, int) { return 100; });
    const T value[3] = {T(40), T(50), T(60)};
    TestImage<T> dst(w, h, M::CH);
    WorkBuffer buffer(spec.bufferSize, 0);
    ASSERT_EQ(M::filter(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, value, spec.spec(), buffer.p),
              StatusOk);
    // Bit for bit the composition whose rows above and below the image are
    // the value itself; and, as a formula, t0 v + (t1 + t0) x (the row of
    // 100s filtered) within the rounding of the stages (a unit each for
    // integers, 2k rounded single-precision steps for 32f).
    TestImage<T> ref(w, h, M::CH);
    composition<M>(src, ref, k, BorderFixedValue | BorderReadLeft | BorderReadRight, value, spec.p);
    ASSERT_TRUE(dst.sameRoi(ref));
    const SpecTaps<M> st(spec.p);
    const double t0 = double(st.taps[0]) / st.divisor, t1 = double(st.taps[1]) / st.divisor;
    const double rowOf100 = 100 * (t0 + t1 + t0);
    for (int c = 0; c < M::CH; ++c) {
        const double expected = t0 * double(value[c]) + (t1 + t0) * rowOf100;
        const double tolerance = M::isFloat ? (2 * k + 1) * 0x1p-24 * std::fabs(expected) : 2.0;
        EXPECT_LT(std::fabs(double(dst.at(2, 0, c)) - expected), tolerance) << c;
        EXPECT_LT(std::fabs(double(dst.at(2, h - 1, c)) - expected), tolerance) << c;
    }
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------
TYPED_TEST(GaussianBorder, StatusOrder) {
    using M = TypeParam;
    using T = typename M::T;
    const int w = 6, h = 4, CH = M::CH, bytes = int(sizeof(T));
    const ImageSize roi{w, h};
    const Spec good = makeSpec<M>(roi, 5, 1.0f, BorderFixedValue);
    TestImage<T> src(Layout{w, h, CH, 0, 8, 0});
    TestImage<T> dst(Layout{w, h, CH, 0, 8, 0});
    const T value[3] = {1, 2, 3};
    WorkBuffer buffer(good.bufferSize, 0);
    const int rowBytes = w * CH * bytes;
    const std::vector<uint8_t> dstBefore(reinterpret_cast<const uint8_t*>(dst.roi()),
                                         reinterpret_cast<const uint8_t*>(dst.roi()) + dst.step() * h);
    auto dstUntouched = [&] {
        return std::memcmp(dst.roi(), dstBefore.data(), dstBefore.size()) == 0 && dst.guardsIntact();
    };
    auto call = [&](const T* s, int ss, T* d, int ds, ImageSize sz, const T* v, const uint8_t* spec, uint8_t* b) {
        return M::filter(s, ss, d, ds, sz, v, reinterpret_cast<const GaussianSpec*>(spec), b);
    };
    const uint8_t* spec = good.p;
    // Three-channel members get no value pointer where a check comes first.
    const T* noValue = CH == 3 ? nullptr : value;

    // Null pointers first, before any step or size.
    EXPECT_EQ(call(nullptr, -1, dst.roi(), -1, ImageSize{0, 0}, value, spec, buffer.p), StatusNullPointer);
    EXPECT_EQ(call(src.roi(), -1, nullptr, -1, ImageSize{0, 0}, value, spec, buffer.p), StatusNullPointer);
    EXPECT_EQ(call(src.roi(), -1, dst.roi(), -1, ImageSize{0, 0}, value, nullptr, buffer.p), StatusNullPointer);
    EXPECT_EQ(call(src.roi(), -1, dst.roi(), -1, ImageSize{0, 0}, value, spec, nullptr), StatusNullPointer);
    // Steps before sizes: one byte short fails even with width 0.
    EXPECT_EQ(call(src.roi(), -1, dst.roi(), 0, ImageSize{0, 5}, value, spec, buffer.p), StatusBadStep);
    EXPECT_EQ(call(src.roi(), rowBytes - 1, dst.roi(), dst.stepInt(), roi, value, spec, buffer.p), StatusBadStep);
    EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), rowBytes - 1, roi, value, spec, buffer.p), StatusBadStep);
    EXPECT_EQ(call(src.roi(), 0, dst.roi(), 0, ImageSize{0, 5}, value, spec, buffer.p), StatusBadSize);
    EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{w, 0}, value, spec, buffer.p),
              StatusBadSize);
    EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{-1, h}, value, spec, buffer.p),
              StatusBadSize);
    // A step that is not a whole number of elements, after the size.
    if (bytes > 1) {
        EXPECT_EQ(call(src.roi(), rowBytes + 1, dst.roi(), dst.stepInt(), ImageSize{w, 0}, value, spec, buffer.p),
                  StatusBadSize);
        EXPECT_EQ(call(src.roi(), rowBytes + 1, dst.roi(), dst.stepInt(), roi, value, spec, buffer.p),
                  StatusMisalignedStep);
        EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), rowBytes + bytes / 2, roi, value, spec, buffer.p),
                  StatusMisalignedStep);
    }
    EXPECT_TRUE(dstUntouched());
    if (bytes == 1) {
        // Bytes have no step multiple: odd steps pass.
        TestImage<T> oddSrc(Layout{w, h, CH, 0, 1, 0}), oddDst(Layout{w, h, CH, 0, 3, 0});
        EXPECT_EQ(call(oddSrc.roi(), oddSrc.stepInt(), oddDst.roi(), oddDst.stepInt(), roi, value, spec, buffer.p),
                  StatusOk);
        EXPECT_TRUE(oddDst.guardsIntact());
    }

    // The spec's border word, then its kernel size, then a missing value.
    // Altered copies sit at the spec's offset from a 64-byte boundary, where
    // a copy serves (its taps are found from its address).
    struct Copy {
        std::vector<uint8_t> storage;
        uint8_t* base;
        uint8_t* data() { return base; }
    };
    auto withField = [&](int offset, int32_t v) {
        Copy c{std::vector<uint8_t>(good.storage.size() + 64), nullptr};
        const auto shift = (reinterpret_cast<std::uintptr_t>(good.storage.data()) -
                            reinterpret_cast<std::uintptr_t>(c.storage.data())) % 64;
        c.base = c.storage.data() + shift;
        std::memcpy(c.base, good.storage.data(), good.storage.size());
        std::memcpy(c.base + (good.p - good.storage.data()) + offset, &v, 4);
        return c;
    };
    const std::ptrdiff_t at = good.p - good.storage.data();
    for (int32_t word : {0x02, 0x04, 0x05, 0x10, 0x00, 0xF2, 0x100, 0x106, -1}) {
        Copy s = withField(12, word);
        // The border word is checked before the kernel size.
        const int32_t badKernel = 4;
        std::memcpy(s.data() + at, &badKernel, 4);
        EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, noValue, s.data() + at, buffer.p),
                  StatusBadBorder)
            << word;
    }
    for (int32_t k : {1, 2, 4, -3, 0, INT32_MIN}) {
        Copy s = withField(0, k);
        EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, noValue, s.data() + at, buffer.p),
                  StatusBadArgument)
            << k;
    }
    EXPECT_TRUE(dstUntouched());
    if (CH == 3) {
        EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, nullptr, spec, buffer.p),
                  StatusNullPointer);
        // With a kind that uses no value, none is needed.
        Copy s = withField(12, BorderReflect);
        EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, nullptr, s.data() + at, buffer.p),
                  StatusOk);
    }
    // A spec built for another type, or with another tap layout.
    const int otherType = M::type == PixelType32f ? PixelType8u : PixelType32f;
    Copy other = withField(8, otherType);
    EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, value, other.data() + at, buffer.p),
              StatusBadSpec);
    Copy offset = withField(4, 36);
    EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, value, offset.data() + at, buffer.p),
              StatusBadSpec);
    Copy shift = withField(16, M::type == PixelType8u ? 15 : 12);
    EXPECT_EQ(call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, value, shift.data() + at, buffer.p),
              StatusBadSpec);
    EXPECT_TRUE(dstUntouched());

    // Steps of exactly the row's bytes pass.
    TestImage<T> tightSrc(Layout{w, h, CH, 0, 0, 0}), tightDst(Layout{w, h, CH, 0, 0, 0});
    EXPECT_EQ(call(tightSrc.roi(), rowBytes, tightDst.roi(), rowBytes, roi, value, spec, buffer.p), StatusOk);
    EXPECT_TRUE(buffer.guardsIntact());
}

// A spec made by the Init of every type is refused by the other types'
// filters.
TEST(GaussianBorderSpec, EveryOtherTypeRefused) {
    const ImageSize roi{8, 8};
    std::vector<uint8_t> buffer(100000);
    TestImage<uint8_t> s8(8, 8, 1), d8(8, 8, 1);
    TestImage<uint16_t> s16(8, 8, 1), d16(8, 8, 1);
    TestImage<int16_t> ss(8, 8, 1), ds(8, 8, 1);
    TestImage<float> sf(8, 8, 1), df(8, 8, 1);
    for (int type : {PixelType8u, PixelType16u, PixelType16s, PixelType32f}) {
        int specSize = 0, bufferSize = 0;
        ASSERT_EQ(kbriFilterGaussianGetBufferSize(roi, 3, type, 1, &specSize, &bufferSize), StatusOk);
        std::vector<uint8_t> spec(static_cast<size_t>(specSize));
        ASSERT_EQ(kbriFilterGaussianInit(roi, 3, 1.0f, BorderReflect, type, 1,
                                         reinterpret_cast<GaussianSpec*>(spec.data()), buffer.data()),
                  StatusOk);
        const auto* p = reinterpret_cast<const GaussianSpec*>(spec.data());
        auto expected = [type](int mine) { return mine == type ? StatusOk : StatusBadSpec; };
        EXPECT_EQ(kbriFilterGaussianBorder_8u_C1R(s8.roi(), s8.stepInt(), d8.roi(), d8.stepInt(), roi, 0, p,
                                                  buffer.data()),
                  expected(PixelType8u));
        EXPECT_EQ(kbriFilterGaussianBorder_16u_C1R(s16.roi(), s16.stepInt(), d16.roi(), d16.stepInt(), roi, 0, p,
                                                   buffer.data()),
                  expected(PixelType16u));
        EXPECT_EQ(kbriFilterGaussianBorder_16s_C1R(ss.roi(), ss.stepInt(), ds.roi(), ds.stepInt(), roi, 0, p,
                                                   buffer.data()),
                  expected(PixelType16s));
        EXPECT_EQ(kbriFilterGaussianBorder_32f_C1R(sf.roi(), sf.stepInt(), df.roi(), df.stepInt(), roi, 0, p,
                                                   buffer.data()),
                  expected(PixelType32f));
    }
}

// The rows the definitions put above and below a two-row region for k 7.
TEST(GaussianBorderReference, TwoRowsReflected) {
    std::vector<int64_t> above, below;
    for (int d = 1; d <= 3; ++d) above.push_back(sourceRow(-d, 2, 3, BorderReflect));
    for (int d = 0; d < 3; ++d) below.push_back(sourceRow(2 + d, 2, 3, BorderReflect));
    EXPECT_EQ(above, (std::vector<int64_t>{1, 0, 1}));
    EXPECT_EQ(below, (std::vector<int64_t>{0, 1, 0}));
    // One row repeats itself whatever the kind; the sides still reflect.
    EXPECT_EQ(sourceRow(-2, 1, 3, BorderReflect), 0);
    EXPECT_EQ(sourceRow(1, 1, 3, BorderReflect), 0);
    EXPECT_EQ(sourceColumn(-1, 5, 2, BorderReflect), 1);
    EXPECT_EQ(sourceRow(-1, 1, 3, BorderFixedValue), kConstant);
    // Mirrors reach the rows read beyond the other end.
    EXPECT_EQ(sourceRow(-3, 2, 3, BorderReflect | BorderReadBottom), 3);
    EXPECT_EQ(sourceRow(4, 2, 3, BorderReflect | BorderReadTop), -2);
}

}  // namespace
