// Both instruction tiers of the column pipelines on the same inputs, byte for
// byte: every form, every length class (3, 5 and general lengths, the
// unrolled ones and those past the vector limits), widths 1 to 80 and 1920,
// source rows and destinations at every byte offset 0 to 31 (all rows alike
// or one row off), padded steps, all four rounding modes, and heights past
// the streaming thresholds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "filter/pipeline/column_rows.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"
#include "support/simd_tier.h"

namespace {

using kbrtest::Rng;
using kbrtest::SourceRows;
using kbrtest::TestImage;

// One exported form: row, destination and tap types, channels, the call and
// its buffer-size query.
template <class S, class D, int C, auto Fn, auto SizeFn>
struct Form {
    using Src = S;
    using Dst = D;
    static constexpr int channels = C;
    static StatusCode call(const S* const* rows, D* dst, int step, ImageSize roi, const S* k, int n, int divisor,
                           uint8_t* buffer) {
        if constexpr (std::is_floating_point_v<S>) return Fn(rows, dst, step, roi, k, n, buffer);
        else return Fn(rows, dst, step, roi, k, n, divisor, buffer);
    }
    static int bufferSize(ImageSize roi, int n) {
        int size = 0;
        EXPECT_EQ(SizeFn(roi, n, &size), StatusOk);
        return size;
    }
};

using F16s8sC1 = Form<int16_t, int8_t, 1, kbriFilterColumnPipeline_16s8s_C1R,
                      kbriFilterColumnPipelineGetBufferSize_16s8s_C1R>;
using F16s8sC3 = Form<int16_t, int8_t, 3, kbriFilterColumnPipeline_16s8s_C3R,
                      kbriFilterColumnPipelineGetBufferSize_16s8s_C3R>;
using F16s8uC1 = Form<int16_t, uint8_t, 1, kbriFilterColumnPipeline_16s8u_C1R,
                      kbriFilterColumnPipelineGetBufferSize_16s8u_C1R>;
using F16s8uC3 = Form<int16_t, uint8_t, 3, kbriFilterColumnPipeline_16s8u_C3R,
                      kbriFilterColumnPipelineGetBufferSize_16s8u_C3R>;
using F16sC1 = Form<int16_t, int16_t, 1, kbriFilterColumnPipeline_16s_C1R,
                    kbriFilterColumnPipelineGetBufferSize_16s_C1R>;
using F16sC3 = Form<int16_t, int16_t, 3, kbriFilterColumnPipeline_16s_C3R,
                    kbriFilterColumnPipelineGetBufferSize_16s_C3R>;
using F16uC1 = Form<uint16_t, uint16_t, 1, kbriFilterColumnPipeline_16u_C1R,
                    kbriFilterColumnPipelineGetBufferSize_16u_C1R>;
using F16uC3 = Form<uint16_t, uint16_t, 3, kbriFilterColumnPipeline_16u_C3R,
                    kbriFilterColumnPipelineGetBufferSize_16u_C3R>;
using F32fC1 = Form<float, float, 1, kbriFilterColumnPipeline_32f_C1R, kbriFilterColumnPipelineGetBufferSize_32f_C1R>;
using F32fC3 = Form<float, float, 3, kbriFilterColumnPipeline_32f_C3R, kbriFilterColumnPipelineGetBufferSize_32f_C3R>;
using FLowC1 = Form<int16_t, int16_t, 1, kbriFilterColumnPipeline_Low_16s_C1R,
                    kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R>;
using FLowC3 = Form<int16_t, int16_t, 3, kbriFilterColumnPipeline_Low_16s_C3R,
                    kbriFilterColumnPipelineGetBufferSize_Low_16s_C3R>;

// The general lengths: 1, even lengths, the unrolled ones, and lengths past
// each form's vector limits (32 taps of the 16s strips, 64 broadcast 32f taps,
// 256 16u taps).
constexpr int kGeneralLengths[] = {1, 2, 4, 7, 9, 11, 13, 15, 16, 17, 33, 65};

// One call: the kernel, divisor, geometry and the MXCSR word it runs under.
template <class F>
struct Call {
    std::vector<typename F::Src> taps;
    int divisor = 1;
    int width = 1, height = 1;  // pixels
    int dstOffset = 0, padBytes = 0, bufferOffset = 0;
    uint32_t mxcsr = 0;
};

template <class T>
T randomTap(Rng& rng, bool full) {
    if constexpr (std::is_floating_point_v<T>) {
        return full && rng.uniformInt(0, 3) == 0 ? rng.anyFloat() : T(rng.uniformReal(-2.0, 2.0));
    } else if constexpr (std::is_signed_v<T>) {
        return T(full ? rng.uniformInt(-32768, 32767) : rng.uniformInt(-40, 40));
    } else {
        return T(full ? rng.uniformInt(0, 65535) : rng.uniformInt(0, 40));
    }
}

template <class F>
Call<F> makeCall(Rng& rng, int n, int width, int height, int i) {
    using S = typename F::Src;
    Call<F> c;
    const bool full = i % 4 == 0;  // taps over the whole range: saturating and clamped bodies
    for (int j = 0; j < n; ++j) c.taps.push_back(randomTap<S>(rng, full));
    // Symmetric kernels take their own branches (3 and 5 taps; divisor 16 for
    // the low-precision form).
    if (i % 3 == 0 && n == 3) c.taps[2] = c.taps[0];
    if (i % 3 == 0 && n == 5) {
        c.taps[4] = c.taps[0];
        c.taps[3] = c.taps[1];
    }
    const int divisors[] = {1, 16, 3, 256, -7, 100, 16, 65535};
    c.divisor = divisors[i % 8];
    if (i % 3 == 0 && n == 5) c.divisor = 16;
    c.width = width;
    c.height = height;
    const int rowBytes = width * F::channels * int(sizeof(typename F::Dst));
    // Steps that are multiples of 16 bytes, and steps a few elements longer.
    c.padBytes = i % 2 == 0 ? (16 - rowBytes % 16) % 16 + 16 * (i % 3) : int(sizeof(typename F::Dst)) * (1 + i % 5);
    c.bufferOffset = i % 32;
    c.mxcsr = (_mm_getcsr() & ~0x6000u) | kbrtest::kRoundingModes[(i / 2) % 4].field;
    return c;
}

template <class T>
void fillSource(SourceRows<T>& rows, Rng& rng, int i) {
    if constexpr (std::is_floating_point_v<T>) {
        // Mostly finite values, now and then any bit pattern (NaN, infinities,
        // subnormals), and in every fourth case NaNs of many payloads that
        // meet in sums and products: the tiers must agree on those too.
        const int specials = i % 4 == 3 ? 2 : 64;
        rows.fill([&](int, int) {
            return rng.uniformInt(0, specials - 1) == 0 ? rng.anyFloat() : float(rng.uniformReal(-1e3, 1e3));
        });
    } else if (i % 5 == 4) {
        rows.fillRandomInt(rng, 0, 300);  // values that stay unsaturated
    } else {
        rows.fillRandomInt(rng, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }
}

template <class D>
struct Result {
    StatusCode status = StatusOk;
    TestImage<D> dst;
};

template <class F>
Result<typename F::Dst> runTier(kbr::SimdTier tier, const SourceRows<typename F::Src>& rows, const Call<F>& c) {
    const int n = int(c.taps.size());
    const ImageSize roi{c.width, c.height};
    Result<typename F::Dst> r{StatusOk, TestImage<typename F::Dst>(c.width, c.height, F::channels, 0, c.padBytes,
                                                                   c.dstOffset)};
    std::vector<uint8_t> buffer(std::size_t(F::bufferSize(roi, n) + c.bufferOffset));
    kbrtest::SimdTierScope scope(tier);
    kbrtest::ScopedMxcsr mode(c.mxcsr);
    r.status = F::call(rows.pointers(), r.dst.roi(), r.dst.stepInt(), roi, c.taps.data(), n, c.divisor,
                       buffer.data() + c.bufferOffset);
    return r;
}

template <class F>
::testing::AssertionResult sameOnBothTiers(const SourceRows<typename F::Src>& rows, const Call<F>& c) {
    const auto sse3 = runTier<F>(kbr::SimdTier::Sse3, rows, c);
    const auto avx2 = runTier<F>(kbr::SimdTier::Avx2, rows, c);
    auto where = [&] {
        return " (width " + std::to_string(c.width) + ", height " + std::to_string(c.height) + ", taps " +
               std::to_string(c.taps.size()) + ", divisor " + std::to_string(c.divisor) + ", dst offset " +
               std::to_string(c.dstOffset) + ", pad " + std::to_string(c.padBytes) + ", mxcsr " +
               std::to_string(c.mxcsr) + ")";
    };
    if (sse3.status != avx2.status)
        return ::testing::AssertionFailure() << "status " << sse3.status << " vs " << avx2.status << where();
    if (!sse3.dst.guardsIntact() || !avx2.dst.guardsIntact())
        return ::testing::AssertionFailure() << "wrote outside the rows" << where();
    const std::size_t bytes = std::size_t(sse3.dst.rowBytes());
    for (int y = 0; y < c.height; ++y) {
        const auto* a = reinterpret_cast<const uint8_t*>(sse3.dst.row(y));
        const auto* b = reinterpret_cast<const uint8_t*>(avx2.dst.row(y));
        if (std::memcmp(a, b, bytes) == 0) continue;
        std::size_t x = 0;
        while (a[x] == b[x]) ++x;
        return ::testing::AssertionFailure() << "row " << y << " byte " << x << " differs" << where();
    }
    return ::testing::AssertionSuccess();
}

// Row offsets of case `i`: every row at `offset` bytes, or the third row
// `elementSize` further on.
std::vector<int> rowOffsets(int offset, int elementSize, int i) {
    if (i % 3 != 2) return {offset};
    return {offset, offset, (offset + elementSize) % 32, offset, offset, offset, offset};
}

template <class F>
void sweep() {
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "no AVX2 on this processor: only the SSE3 tier exists";
    using S = typename F::Src;
    Rng rng(0xC011 + F::channels * 7 + sizeof(S) * 131 + sizeof(typename F::Dst) * 17);
    int i = 0;
    // Widths 1 to 80: every source offset, the destination at offset * 17
    // mod 32 (every offset too, aligned together at 0 and 16).
    for (int width = 1; width <= 80; ++width) {
        for (int offset = 0; offset < 32; ++offset, ++i) {
            const int general = kGeneralLengths[i % std::size(kGeneralLengths)];
            const int height = 1 + i % 5;
            const int maxTaps = general > 5 ? general : 5;
            SourceRows<S> rows(height + 2 + maxTaps - 1, width * F::channels, rowOffsets(offset, int(sizeof(S)), i));
            fillSource(rows, rng, i);
            for (const int n : {3, 5, general}) {
                Call<F> c = makeCall<F>(rng, n, width, height + (n == 5 && i % 3 == 0 ? 2 : 0), i);
                c.dstOffset = offset * 17 % 32;
                ASSERT_TRUE(sameOnBothTiers(rows, c)) << "offset " << offset;
            }
        }
    }
    // Width 1920: every source offset at a few rows; then heights past the
    // streaming thresholds at the aligned and some unaligned offsets.
    for (int offset = 0; offset < 32; ++offset, ++i) {
        const int general = kGeneralLengths[i % std::size(kGeneralLengths)];
        SourceRows<S> rows(5 + 64, 1920 * F::channels, rowOffsets(offset, int(sizeof(S)), i));
        fillSource(rows, rng, i);
        for (const int n : {3, 5, general}) {
            Call<F> c = makeCall<F>(rng, n, 1920, n == 5 ? 3 : 2, i);
            c.dstOffset = offset * 17 % 32;
            ASSERT_TRUE(sameOnBothTiers(rows, c)) << "offset " << offset;
        }
    }
    for (const int offset : {0, 16, 2, 4}) {
        // Just past the larger of the streaming thresholds (262144 elements).
        const int height = 262144 / (1920 * F::channels) + 1;
        for (const int n : {3, 5, 9}) {
            if (offset % 16 != 0 && n != 5) continue;
            ++i;
            SourceRows<S> rows(height + n - 1, 1920 * F::channels, {offset});
            fillSource(rows, rng, i);
            Call<F> c = makeCall<F>(rng, n, 1920, height, i);
            if (n == 5 && offset % 4 == 0) {  // the symmetric divisor-16 kernels
                c.taps[4] = c.taps[0];
                c.taps[3] = c.taps[1];
                c.divisor = 16;
            }
            c.dstOffset = offset;
            c.padBytes = offset % 16 == 0 ? offset : int(sizeof(typename F::Dst));  // whole vectors at 0, 16
            ASSERT_TRUE(sameOnBothTiers(rows, c)) << "offset " << offset;
        }
    }
    // The 16u kernels past their vector limit stay scalar on both tiers.
    if constexpr (std::is_same_v<S, uint16_t>) {
        SourceRows<S> rows(2 + 300 - 1, 37 * F::channels, {2});
        fillSource(rows, rng, 1);
        Call<F> c = makeCall<F>(rng, 300, 37, 2, 1);
        ASSERT_TRUE(sameOnBothTiers(rows, c));
    }
}

TEST(ColumnPipelineTiers, From16sTo8s) {
    sweep<F16s8sC1>();
    sweep<F16s8sC3>();
}
TEST(ColumnPipelineTiers, From16sTo8u) {
    sweep<F16s8uC1>();
    sweep<F16s8uC3>();
}
TEST(ColumnPipelineTiers, From16sTo16s) {
    sweep<F16sC1>();
    sweep<F16sC3>();
}
TEST(ColumnPipelineTiers, From16uTo16u) {
    sweep<F16uC1>();
    sweep<F16uC3>();
}
TEST(ColumnPipelineTiers, From32fTo32f) {
    sweep<F32fC1>();
    sweep<F32fC3>();
}
TEST(ColumnPipelineTiers, LowPrecision16s) {
    sweep<FLowC1>();
    sweep<FLowC3>();
}

}  // namespace
