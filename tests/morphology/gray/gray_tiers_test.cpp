// The SSE3 and AVX2 tiers of grey-scale dilation and erosion give the same
// bytes: 8u and 32f, widths 1-80 and 1920, source and destination at every
// byte offset 0-31 (element-aligned for 32f), masks from 1x1 to 9x5 with any
// anchor, mask values beyond the 8u range, and the 32f sums under every
// rounding mode, with and without denormals-are-zero, NaNs of several
// payloads meeting in the sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kbrcv.h"
#include "support/random.h"
#include "support/rounding.h"
#include "support/simd_tier.h"

namespace {

using kbrtest::Rng;

// Runs each grey-scale dilation and erosion export once per SIMD tier on the same inputs, and
// requires the same status and the same output bytes from both calls. For each of 81 sizes,
// compareGray builds a random mask of 4-byte values, a spec from it, and a source at a shifted
// offset and padded step. It then calls the export inside forEachSimdTier, under the control word
// set by ScopedMxcsr, into a fresh destination for each call. One Rng runs through every
// compareGray call in a fixed order, so reordering the calls changes every later case.
template <class T>
using GrayFn = StatusCode (*)(const T*, int, T*, int, ImageSize, BorderWord, const MorphGraySpec*);

// Returns one of the fixed bit patterns in a third of cases. Of the rest, a quarter are whatever
// rng.anyFloat yields and three quarters are uniform in -100..100.
float floatSample(Rng& rng) {
    static const uint32_t kPalette[] = {0x00000000u, 0x80000000u, 0x7FC00000u, 0x7F800000u, 0xFF800000u,
                                        0x00000001u, 0x80400000u, 0x3F800000u, 0x7F7FFFFFu, 0xFF7FFFFFu,
                                        0x7FC0A5A5u, 0xFFC05A5Au, 0x7FA00001u};
    float f;
    if (rng.uniformInt(0, 2) == 0) {
        std::memcpy(&f, &kPalette[rng.uniformInt(0, 12)], 4);
        return f;
    }
    return rng.uniformInt(0, 3) == 0 ? rng.anyFloat() : float(rng.uniformReal(-100.0, 100.0));
}

template <class T>
void compareGray(GrayFn<T> fn, uint32_t mxcsr, Rng& rng) {
    constexpr int e = int(sizeof(T));
    // For n from 1 to 80, n is the width; the pass with n = 81 uses width 1920. The height cycles
    // through 1..4, e.g. n = 7 gives height 4.
    for (int n = 1; n <= 81; ++n) {
        const int w = n == 81 ? 1920 : n, h = 1 + n % 4;
        const int mw = 1 + int(rng.uniformInt(0, 8)), mh = 1 + int(rng.uniformInt(0, 4));
        const Point anchor{int(rng.uniformInt(0, mw - 1)), int(rng.uniformInt(0, mh - 1))};
        std::vector<uint8_t> values(std::size_t(mw * mh * 4));
        for (std::size_t i = 0; i < values.size(); i += 4) {
            // The 8u masks hold int32 values: a quarter come from the whole int32 range and the
            // rest from -300..300, so many fall outside 0..255.
            if constexpr (sizeof(T) == 1) {
                const int32_t v = int32_t(rng.uniformInt(0, 3) == 0 ? rng.uniformInt(INT32_MIN, INT32_MAX)
                                                                    : rng.uniformInt(-300, 300));
                std::memcpy(&values[i], &v, 4);
            } else {
                const float v = floatSample(rng);
                std::memcpy(&values[i], &v, 4);
            }
        }
        int specSize = 0;
        ASSERT_EQ(kbriMorphGrayGetSize_8u_C1R({w, h}, values.data(), {mw, mh}, &specSize), StatusOk);
        std::vector<uint8_t> spec(static_cast<std::size_t>(specSize));
        auto* pSpec = reinterpret_cast<MorphGraySpec*>(spec.data());
        ASSERT_EQ(kbriMorphGrayInit_8u_C1R(pSpec, {w, h}, values.data(), {mw, mh}, anchor), StatusOk);
        // off is n mod 32 rounded down to whole elements, e.g. n = 7 gives 7 for 8u and 4 for 32f.
        // The step adds 0 to 2 elements of padding.
        const int off = n % 32 / e * e, step = w * e + e * (n % 3);
        std::vector<uint8_t> src(std::size_t(off + step * h + 32));
        for (int at = off; at + e <= int(src.size()); at += e) {
            if constexpr (sizeof(T) == 1) src[std::size_t(at)] = uint8_t(rng.next32());
            else {
                const float v = floatSample(rng);
                std::memcpy(&src[std::size_t(at)], &v, 4);
            }
        }
        std::vector<uint8_t> out[2];
        StatusCode status[2];
        int tier = 0;
        kbrtest::forEachSimdTier([&](kbr::SimdTier) {
            kbrtest::ScopedMxcsr mode(mxcsr);
            // The destination takes its own offset and padding, e.g. n = 7 gives byte offset 18
            // for 8u, 16 for 32f, and 3 elements of padding.
            const int dOff = (n * 11 + 5) % 32 / e * e, dStep = w * e + e * (n % 4);
            // Both buffers start with the same 0x5A bytes, so comparing whole vectors also
            // requires both tiers to leave padding and tail bytes alike.
            out[tier].assign(std::size_t(dOff + dStep * h + 32), 0x5A);
            status[tier] = fn(reinterpret_cast<const T*>(src.data() + off), step,
                              reinterpret_cast<T*>(out[tier].data() + dOff), dStep, {w, h}, BorderRepeatEdge, pSpec);
            ++tier;
        });
        ASSERT_EQ(status[0], StatusOk);
        ASSERT_EQ(status[1], StatusOk);
        ASSERT_EQ(out[0], out[1]) << "width " << w << " mask " << mw << "x" << mh << " anchor " << anchor.x << ","
                                  << anchor.y << " mxcsr " << std::hex << mxcsr;
    }
}

TEST(GrayTiers, SameBytesOnBothTiers) {
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "no AVX2 on this processor: only the SSE3 tier exists";
    Rng rng(996);
    compareGray<uint8_t>(kbriGrayDilateBorder_8u_C1R, 0x1F80u, rng);
    compareGray<uint8_t>(kbriGrayErodeBorder_8u_C1R, 0x1F80u, rng);
    for (const kbrtest::RoundingMode& m : kbrtest::kRoundingModes)
        for (uint32_t flush : {0u, 0x8040u}) {
            compareGray<float>(kbriGrayDilateBorder_32f_C1R, 0x1F80u | m.field | flush, rng);
            compareGray<float>(kbriGrayErodeBorder_32f_C1R, 0x1F80u | m.field | flush, rng);
        }
}

}  // namespace
