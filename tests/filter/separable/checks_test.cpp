// The filters' argument checks in their order, the spec check, the pinned
// results of the engine's vertical border rules and constant rows, and the
// floating-point control word around a call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "kbrcv.h"
#include "support/rounding.h"

namespace {

// A spec of int16 or float taps in its own block.
struct Spec {
    std::vector<uint8_t> block = std::vector<uint8_t>(512, 0);
    SeparableFilterSpec* get() { return reinterpret_cast<SeparableFilterSpec*>(block.data() + 3); }
};

Spec spec16s(std::vector<int16_t> row, std::vector<int16_t> col, int divisor, int srcType = PixelType16s) {
    Spec s;
    EXPECT_EQ(kbriFilterSeparableInit_16s(row.data(), col.data(), {int(row.size()), int(col.size())}, divisor, 0, srcType,
                                          1, s.get()),
              StatusOk);
    return s;
}

Spec spec32f(std::vector<float> row, std::vector<float> col, int srcType = PixelType32f) {
    Spec s;
    EXPECT_EQ(kbriFilterSeparableInit_32f(row.data(), col.data(), {int(row.size()), int(col.size())}, srcType, 1,
                                          s.get()),
              StatusOk);
    return s;
}

std::vector<uint8_t> buffer(int w, int kw, int kh, int ch, int tapType) {
    int64_t size = 0;
    EXPECT_EQ(kbriFilterSeparableGetBufferSize_L({w, 1}, {kw, kh}, PixelType8u, tapType, ch, &size), StatusOk);
    return std::vector<uint8_t>(std::size_t(size));
}

TEST(SeparableChecks, StatusOrder) {
    // The source ROI has a readable pixel around it on every side, for the
    // words that read beyond its edges.
    const int w = 4, h = 3;
    const int rowBytes = 4 * w * 3, step = 4 * (w + 2) * 3;
    std::vector<float> canvas(std::size_t((h + 2) * (w + 2) * 3), 1.0f), dst(64, 0.0f);
    const float* const src = canvas.data() + (w + 2) * 3 + 3;
    Spec s = spec32f({1, 1, 1}, {1, 1, 1});
    std::vector<uint8_t> buf = buffer(w, 3, 3, 3, PixelType32f);
    const float value[3] = {0, 0, 0};
    auto call = [&](const float* ps, int ss, float* pd, int ds, ImageSize roi, int border, const float* v,
                    const SeparableFilterSpec* sp, uint8_t* pb) {
        return kbriFilterSeparable_32f_C3R(ps, ss, pd, ds, roi, border, v, sp, pb);
    };
    const SeparableFilterSpec* sp = s.get();
    EXPECT_EQ(call(nullptr, 0, nullptr, 0, {0, 0}, 99, nullptr, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(call(src, step, dst.data(), step, {w, h}, 3, value, sp, nullptr), StatusNullPointer);
    EXPECT_EQ(call(src, step, dst.data(), step, {w, h}, 3, value, nullptr, buf.data()), StatusNullPointer);
    // A zero width before the null border value.
    EXPECT_EQ(call(src, step, dst.data(), step, {0, h}, 3, nullptr, sp, buf.data()), StatusBadSize);
    EXPECT_EQ(call(src, step, dst.data(), step, {w, h}, 3, nullptr, sp, buf.data()), StatusNullPointer);
    EXPECT_EQ(call(src, step, dst.data(), step, {w, h}, 6, nullptr, sp, buf.data()), StatusNullPointer);
    EXPECT_EQ(call(src, -step, dst.data(), step, {w, h}, 3, value, sp, buf.data()), StatusBadStep);
    EXPECT_EQ(call(src, rowBytes - 4, dst.data(), step, {w, h}, 99, value, sp, buf.data()), StatusBadStep);
    EXPECT_EQ(call(src, step, dst.data(), rowBytes - 1, {w, h}, 99, value, sp, buf.data()), StatusBadStep);
    EXPECT_EQ(call(src, rowBytes + 2, dst.data(), step, {w, h}, 99, value, sp, buf.data()), StatusMisalignedStep);
    EXPECT_EQ(call(src, step, dst.data(), rowBytes + 2, {w, h}, 99, value, sp, buf.data()), StatusMisalignedStep);
    for (int bad : {0x10, 0x02, 0x04, 0x05, 0x101, 0x00, -1, 0x42})
        EXPECT_EQ(call(src, step, dst.data(), step, {w, h}, bad, value, sp, buf.data()), StatusBadBorder) << bad;
    for (int good : {0xF0, 0xF1, 0x46, 0x86, 0x01, 0x03, 0x06, 0x33, 0xF6})
        EXPECT_EQ(call(src, step, dst.data(), step, {w, h}, good, value, sp, buf.data()), StatusOk) << good;
    // The spec check comes last.
    EXPECT_EQ(call(src, step, dst.data(), step, {w, h}, 0x10, value, nullptr, buf.data()), StatusNullPointer);
}

TEST(SeparableChecks, StepsOfEachType) {
    std::vector<uint8_t> src(256, 10), dst(256, 0);
    Spec s8 = spec16s({1, 2, 1}, {1, 2, 1}, 4, PixelType8u);
    std::vector<uint8_t> buf = buffer(5, 3, 3, 1, PixelType16s);
    auto* d16 = reinterpret_cast<int16_t*>(dst.data());
    // 8u16s: an odd source step passes, an odd destination step does not.
    EXPECT_EQ(kbriFilterSeparable_8u16s_C1R(src.data(), 7, d16, 10, {5, 3}, 1, 0, s8.get(), buf.data()), StatusOk);
    EXPECT_EQ(kbriFilterSeparable_8u16s_C1R(src.data(), 7, d16, 11, {5, 3}, 1, 0, s8.get(), buf.data()),
              StatusMisalignedStep);
    // 8u: odd steps everywhere.
    EXPECT_EQ(kbriFilterSeparable_8u_C1R(src.data(), 7, dst.data(), 9, {5, 3}, 1, 0, s8.get(), buf.data()), StatusOk);
    // 32f: dstStep 4w + 2 misaligned, srcStep 4w - 4 too small.
    std::vector<float> f(128, 1.0f), g(128, 0.0f);
    Spec s32 = spec32f({1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(kbriFilterSeparable_32f_C1R(f.data(), 20, g.data(), 22, {5, 3}, 1, 0.0f, s32.get(), buf.data()),
              StatusMisalignedStep);
    EXPECT_EQ(kbriFilterSeparable_32f_C1R(f.data(), 16, g.data(), 20, {5, 3}, 1, 0.0f, s32.get(), buf.data()),
              StatusBadStep);
    // _L: a row whose bytes would wrap 64 bits is a bad step, not a small one.
    EXPECT_EQ(kbriFilterSeparable_8u_C4R_L(src.data(), INT64_MAX, dst.data(), INT64_MAX, {INT64_MAX / 2, 1}, 1,
                                           src.data(), s8.get(), buf.data()),
              StatusBadStep);
}

TEST(SeparableChecks, SpecOfAnotherKindOrPlaceIsRefused) {
    std::vector<int16_t> src(64, 5), dst(64, 0);
    std::vector<uint8_t> buf = buffer(4, 3, 3, 1, PixelType32f);
    Spec s16 = spec16s({1, 2, 1}, {1, 2, 1}, 4);
    Spec s32 = spec32f({1, 2, 1}, {1, 2, 1}, PixelType16u);
    auto* u16 = reinterpret_cast<uint16_t*>(src.data());
    auto* du16 = reinterpret_cast<uint16_t*>(dst.data());
    EXPECT_EQ(kbriFilterSeparable_16s_C1R(src.data(), 8, dst.data(), 8, {4, 3}, 1, 0, s16.get(), buf.data()), StatusOk);
    EXPECT_EQ(kbriFilterSeparable_16s_C1R(src.data(), 8, dst.data(), 8, {4, 3}, 1, 0, s32.get(), buf.data()),
              StatusBadSpec);
    EXPECT_EQ(kbriFilterSeparable_16u_C1R(u16, 8, du16, 8, {4, 3}, 1, 0, s16.get(), buf.data()), StatusBadSpec);
    EXPECT_EQ(kbriFilterSeparable_16u_C1R(u16, 8, du16, 8, {4, 3}, 1, 0, s32.get(), buf.data()), StatusOk);
    // A copied spec points into its old block; a moved one alike.
    Spec copy = s16;
    const std::vector<int16_t> before = dst;
    EXPECT_EQ(kbriFilterSeparable_16s_C1R(src.data(), 8, dst.data(), 8, {4, 3}, 1, 0, copy.get(), buf.data()),
              StatusBadSpec);
    EXPECT_EQ(dst, before);
    std::memmove(s16.block.data() + 8, s16.block.data() + 3, 200);
    EXPECT_EQ(kbriFilterSeparable_16s_C1R(src.data(), 8, dst.data(), 8, {4, 3}, 1, 0,
                                          reinterpret_cast<SeparableFilterSpec*>(s16.block.data() + 8), buf.data()),
              StatusBadSpec);
    // A block of zeros is no spec either.
    std::vector<uint8_t> zeros(256, 0);
    EXPECT_EQ(kbriFilterSeparable_32f_C1R(reinterpret_cast<float*>(src.data()), 16, reinterpret_cast<float*>(dst.data()),
                                          16, {4, 3}, 1, 0.0f, reinterpret_cast<SeparableFilterSpec*>(zeros.data()),
                                          buf.data()),
              StatusBadSpec);
}

// Row i of the ROI holds the value i, a one-tap row kernel passes it on, and
// column taps 10^j tell which ROI row each tap met.
TEST(SeparableEngine, VirtualRowsPinned) {
    auto rowsMet = [](int kh, int H, int word) {
        std::vector<float> col(static_cast<std::size_t>(kh));
        for (int j = 0; j < kh; ++j) col[std::size_t(j)] = std::pow(10.0f, float(kh - 1 - j));
        Spec s = spec32f({1.0f}, col);
        std::vector<float> src(std::size_t(H), 0.0f), dst(std::size_t(H), -1.0f);
        for (int i = 0; i < H; ++i) src[std::size_t(i)] = float(i);
        std::vector<uint8_t> buf = buffer(1, 1, kh, 1, PixelType32f);
        EXPECT_EQ(kbriFilterSeparable_32f_C1R(src.data(), 4, dst.data(), 4, {1, H}, word, 0.0f, s.get(), buf.data()),
                  StatusOk);
        std::vector<int64_t> out;
        for (float v : dst) out.push_back(int64_t(v));
        return out;
    };
    // kh 5, H 4, repeat: (0,0,0,1,2), (0,0,1,2,3), (0,1,2,3,3), (1,2,3,3,3).
    EXPECT_EQ(rowsMet(5, 4, 0x01), (std::vector<int64_t>{12, 123, 1233, 12333}));
    // kh 7, H 2, reflect: 1,0,1,0,1,0,1 and 0,1,0,1,0,1,0.
    EXPECT_EQ(rowsMet(7, 2, 0x03), (std::vector<int64_t>{1010101, 101010}));
    // kh 7, H 3, repeat: row 0 uses 0,0,0,0,1,2,2.
    EXPECT_EQ(rowsMet(7, 3, 0x01)[0], 122);
    // H 1: every virtual row is row 0.
    EXPECT_EQ(rowsMet(5, 1, 0x03), (std::vector<int64_t>{0}));
    // kh 4: one row above, two below.
    EXPECT_EQ(rowsMet(4, 5, 0x03), (std::vector<int64_t>{1012, 123, 1234, 2343, 3432}));
}

TEST(SeparableEngine, ConstantRowsAndDivisors) {
    // 16s constant 100, {1, 2, 1} both ways: divisor 4 gives 100, 16 gives 6.
    for (int divisor : {4, 16}) {
        Spec s = spec16s({1, 2, 1}, {1, 2, 1}, divisor);
        std::vector<int16_t> src(6 * 5, 100), dst(6 * 5, 0);
        std::vector<uint8_t> buf = buffer(6, 3, 3, 1, PixelType16s);
        ASSERT_EQ(kbriFilterSeparable_16s_C1R(src.data(), 12, dst.data(), 12, {6, 5}, 0x03, 0, s.get(), buf.data()),
                  StatusOk);
        for (int16_t v : dst) EXPECT_EQ(v, divisor == 4 ? 100 : 6);
    }
    // Fixed-value rows, read through a one-row ROI whose first column tap
    // meets the constant row above it: 16s -300 with row taps {1, 1, 1} and
    // divisor 2 is -450 in the ring (2 x -450 / 2 after the column).
    {
        Spec s = spec16s({1, 1, 1}, {2, 0, 0}, 2);
        std::vector<int16_t> src(3, 7), dst(3, 0);
        std::vector<uint8_t> buf = buffer(3, 3, 3, 1, PixelType16s);
        ASSERT_EQ(kbriFilterSeparable_16s_C1R(src.data(), 6, dst.data(), 6, {3, 1}, 0x06, -300, s.get(), buf.data()),
                  StatusOk);
        for (int16_t v : dst) EXPECT_EQ(v, -450);
    }
    // 8u 200 (unsigned) the same way: 300.
    {
        Spec s = spec16s({1, 1, 1}, {2, 0, 0}, 2, PixelType8u);
        std::vector<uint8_t> src(3, 7);
        std::vector<int16_t> dst(3, 0);
        std::vector<uint8_t> buf = buffer(3, 3, 3, 1, PixelType16s);
        ASSERT_EQ(kbriFilterSeparable_8u16s_C1R(src.data(), 3, dst.data(), 6, {3, 1}, 0x06, 200, s.get(), buf.data()),
                  StatusOk);
        for (int16_t v : dst) EXPECT_EQ(v, 300);
    }
    // 16u 40000 with float taps {1, 1, 1}: 120000 in the ring, beyond the
    // 16-bit range; a column tap of 1/4 brings 30000.
    {
        Spec s = spec32f({1, 1, 1}, {0.25f, 0, 0}, PixelType16u);
        std::vector<uint16_t> src(3, 7), dst(3, 0);
        std::vector<uint8_t> buf = buffer(3, 3, 3, 1, PixelType32f);
        ASSERT_EQ(kbriFilterSeparable_16u_C1R(src.data(), 6, dst.data(), 6, {3, 1}, 0x06, 40000, s.get(), buf.data()),
                  StatusOk);
        for (uint16_t v : dst) EXPECT_EQ(v, 30000);
    }
}

TEST(SeparableEngine, FourChannelDivisorMinusFive) {
    Spec s;
    const int16_t row[3] = {1, 2, 1}, col[3] = {1, 2, 1};
    ASSERT_EQ(kbriFilterSeparableInit_16s(row, col, {3, 3}, -5, 0, PixelType16s, 4, s.get()), StatusOk);
    std::vector<int16_t> src(4 * 4 * 3), dst(4 * 4 * 3, 0);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = int16_t(100 * (i % 4) + 50);
    std::vector<uint8_t> buf = buffer(4, 3, 3, 4, PixelType16s);
    const int16_t value[4] = {0, 0, 0, 0};
    ASSERT_EQ(kbriFilterSeparable_16s_C4R(src.data(), 32, dst.data(), 32, {4, 3}, 0x01, value, s.get(), buf.data()),
              StatusOk);
    const float r = 1.0f / -5.0f;
    for (std::size_t i = 0; i < dst.size(); ++i) {
        const float rowValue = float(4 * src[i]) * r;       // constant image: 4 v / -5
        const float colValue = (((0.0f + rowValue) + 2.0f * rowValue) + rowValue) * r;
        EXPECT_EQ(dst[i], int16_t(colValue)) << i;
    }
}

// ---------------------------------------------------------------------------
// MXCSR
// ---------------------------------------------------------------------------
struct Mx {
    uint32_t before, after;
};

template <class F>
Mx aroundCall(uint32_t word, F&& f) {
    const kbrtest::ScopedMxcsr scope(word);
    const uint32_t before = _mm_getcsr();
    f();
    return {before, _mm_getcsr()};
}

TEST(SeparableMxcsr, DenormalMaskRule) {
    Spec s = spec32f({0.1f, 0.7f, 0.3f}, {0.3f, 0.3f, 0.3f});
    std::vector<float> src(9 * 4, 1.1f), dst(9 * 4, 0.0f);
    std::vector<uint8_t> buf = buffer(9, 3, 3, 1, PixelType32f);
    auto ok = [&] {
        EXPECT_EQ(kbriFilterSeparable_32f_C1R(src.data(), 36, dst.data(), 36, {9, 4}, 1, 0.0f, s.get(), buf.data()),
                  StatusOk);
    };
    auto fail = [&] {
        EXPECT_EQ(kbriFilterSeparable_32f_C1R(src.data(), 36, dst.data(), 36, {9, 4}, 0x42, 0.0f, s.get(), buf.data()),
                  StatusBadBorder);
    };
    // Denormal mask clear: clear again after success and failure, and the
    // word is the caller's exactly (the flags raised are dropped with it).
    const uint32_t clearMask = 0x1F80 & ~0x100u;
    Mx m = aroundCall(clearMask, ok);
    EXPECT_EQ(m.after, m.before);
    m = aroundCall(clearMask, fail);
    EXPECT_EQ(m.after, m.before);
    // Mask set, no denormal flag, the call raises the precision flag: kept.
    m = aroundCall(0x1F80, ok);
    EXPECT_EQ(m.after & ~0x3Fu, m.before & ~0x3Fu);
    EXPECT_NE(m.after & 0x20u, 0u);
    // Denormal pixels raise the denormal flag: a caller with the mask set
    // keeps it with the others the call raised, one with the mask clear gets
    // its word back exactly (the call ran masked, nothing trapped).
    std::vector<float> tiny(9 * 4, 1e-40f);
    auto denormal = [&] {
        EXPECT_EQ(kbriFilterSeparable_32f_C1R(tiny.data(), 36, dst.data(), 36, {9, 4}, 1, 0.0f, s.get(), buf.data()),
                  StatusOk);
    };
    m = aroundCall(0x1F80, denormal);
    EXPECT_EQ(m.after & ~0x3Fu, 0x1F80u);
    EXPECT_NE(m.after & 0x02u, 0u);
    m = aroundCall(clearMask, denormal);
    EXPECT_EQ(m.after, m.before);
    // Modes and the other control fields always stay the caller's.
    for (uint32_t word : {0x3F80u, 0x5F80u, 0x7FC0u, 0x9F80u})
        EXPECT_EQ(aroundCall(word, ok).after & ~0x3Fu, word & ~0x3Fu);
}

// The filters run in the caller's rounding mode: the call masks the
// denormal exception and sets no mode of its own. A 1 x 1 kernel of taps 3
// and 3 with divisor 3 over ones gives 3 x (1/3) in the ring and
// 3 x that x (1/3) before the truncation: 1 where the reciprocal 1/3 rounds
// up (to nearest, up), 0 where it rounds down (down, toward zero).
TEST(SeparableMxcsr, DivisorReciprocalInTheCallersMode) {
    const std::pair<uint32_t, int> pins[] = {{0x0000, 1}, {0x2000, 0}, {0x4000, 1}, {0x6000, 0}};
    constexpr int kW = 19, kH = 3;
    const std::vector<uint8_t> src8(std::size_t(4 * kW * kH), 1);
    const std::vector<int16_t> src16(std::size_t(4 * kW * kH), 1);
    Spec s8 = spec16s({3}, {3}, 3, PixelType8u);
    Spec s16 = spec16s({3}, {3}, 3);
    const uint8_t values8[4] = {};
    const int16_t values16[4] = {};
    for (const auto& [mode, want] : pins) {
        const kbrtest::ScopedMxcsr scope(0x1F80 | mode);
        std::vector<uint8_t> buf = buffer(kW, 1, 1, 4, PixelType16s);
        std::vector<uint8_t> d8(std::size_t(4 * kW * kH), 9);
        std::vector<int16_t> d16(std::size_t(4 * kW * kH), 9);
        auto expectAll = [&](const auto& dst, const char* what) {
            for (std::size_t i = 0; i < dst.size(); ++i)
                ASSERT_EQ(int(dst[i]), want) << what << " mode " << std::hex << mode << " i " << std::dec << i;
        };
        ASSERT_EQ(kbriFilterSeparable_8u_C1R(src8.data(), kW, d8.data(), kW, {kW, 4 * kH}, 0x01, 0, s8.get(),
                                             buf.data()),
                  StatusOk);
        expectAll(d8, "8u C1");
        ASSERT_EQ(kbriFilterSeparable_8u16s_C4R(src8.data(), 4 * kW, d16.data(), 8 * kW, {kW, kH}, 0x01, values8,
                                                s8.get(), buf.data()),
                  StatusOk);
        expectAll(d16, "8u16s C4");
        ASSERT_EQ(kbriFilterSeparable_16s_C3R(src16.data(), 6 * kW, d16.data(), 6 * kW, {kW, kH}, 0x01, values16,
                                              s16.get(), buf.data()),
                  StatusOk);
        d16.resize(std::size_t(3 * kW * kH));
        expectAll(d16, "16s C3");
        EXPECT_EQ(_mm_getcsr() & 0x6000u, mode);
    }
}

}  // namespace
