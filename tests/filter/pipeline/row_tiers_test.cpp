// The row pipelines on the SSE3 and the AVX2 tier give the same bytes: every
// form, widths 1-80 and 1920, every source and destination byte offset
// 0-31, every accepted border word (side flags included), kernel lengths of
// every class (1, 2, the fixed 3 and 5, short and long general ones, and one
// too long for the float copy), symmetric and plain taps, both store kinds,
// under the four rounding modes. The whole destination rows, guards beyond
// the outputs included, are compared.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <string>
#include <vector>

#include "filter/pipeline/row_kernels.h"
#include "kbrcv.h"
#include "support/cache_double.h"
#include "support/random.h"
#include "support/rounding.h"
#include "support/simd_tier.h"

namespace {

using kbrtest::Rng;

constexpr int kMargin = 80;  // readable pixels beside each row, for the side flags
constexpr int kHeight = 3;
constexpr int kWordCount = 8;
constexpr int kWords[kWordCount] = {BorderRepeatEdge, BorderReflect, BorderFixedValue, BorderReadAll,
                                    BorderRepeatEdge | BorderReadLeft, BorderReflect | BorderReadRight,
                                    BorderFixedValue | BorderReadTop | BorderReadLeft | BorderReadRight,
                                    BorderRepeatEdge | BorderReadBottom};
constexpr int kLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 16, 67};

// One exported form: element types, channels, the call with one signature.
template <class S, class D, int CH, auto Run, auto Size, bool Divisor = true>
struct Form {
    using Src = S;
    using Dst = D;
    static constexpr int channels = CH;
    static StatusCode size(ImageSize roi, int k, int* bytes) { return Size(roi, k, bytes); }
    template <class T>
    static StatusCode run(const S* src, int step, D* const* rows, ImageSize roi, const T* taps, int k, int anchor,
                          int word, const S* value, int divisor, uint8_t* buffer) {
        const auto v = [value] {
            if constexpr (CH == 1) return *value;
            else return value;
        }();
        if constexpr (Divisor) return Run(src, step, rows, roi, taps, k, anchor, BorderWord(word), v, divisor, buffer);
        else return Run(src, step, rows, roi, taps, k, anchor, BorderWord(word), v, buffer);
    }
};

using F16sC1 = Form<int16_t, int16_t, 1, kbriFilterRowBorderPipeline_16s_C1R,
                    kbriFilterRowBorderPipelineGetBufferSize_16s_C1R>;
using F16sC3 = Form<int16_t, int16_t, 3, kbriFilterRowBorderPipeline_16s_C3R,
                    kbriFilterRowBorderPipelineGetBufferSize_16s_C3R>;
using F16uC1 = Form<uint16_t, uint16_t, 1, kbriFilterRowBorderPipeline_16u_C1R,
                    kbriFilterRowBorderPipelineGetBufferSize_16u_C1R>;
using F16uC3 = Form<uint16_t, uint16_t, 3, kbriFilterRowBorderPipeline_16u_C3R,
                    kbriFilterRowBorderPipelineGetBufferSize_16u_C3R>;
using F32fC1 = Form<float, float, 1, kbriFilterRowBorderPipeline_32f_C1R,
                    kbriFilterRowBorderPipelineGetBufferSize_32f_C1R, false>;
using F32fC3 = Form<float, float, 3, kbriFilterRowBorderPipeline_32f_C3R,
                    kbriFilterRowBorderPipelineGetBufferSize_32f_C3R, false>;
using F8u16sC1 = Form<uint8_t, int16_t, 1, kbriFilterRowBorderPipeline_8u16s_C1R,
                      kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R>;
using F8u16sC3 = Form<uint8_t, int16_t, 3, kbriFilterRowBorderPipeline_8u16s_C3R,
                      kbriFilterRowBorderPipelineGetBufferSize_8u16s_C3R>;
using FLowC1 = Form<int16_t, int16_t, 1, kbriFilterRowBorderPipeline_Low_16s_C1R,
                    kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C1R>;
using FLowC3 = Form<int16_t, int16_t, 3, kbriFilterRowBorderPipeline_Low_16s_C3R,
                    kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C3R>;

// Any NaN: either sign, quiet or signalling, any payload. Where two NaNs
// meet in a product or sum the first operand's payload comes out, so these
// check that both tiers keep every operand order.
float anyNaN(Rng& rng) {
    const uint32_t payload = uint32_t(rng.uniformInt(1, 0x7FFFFF));
    return std::bit_cast<float>((rng.next32() & 0x80000000u) | 0x7F800000u | payload);
}

// Random samples: the whole range of the type; floats mostly ordinary values
// with now and then any bit pattern (NaNs, infinities, denormals, signed
// zeros), and one in `nanOneIn` a NaN where that is set.
template <class T>
T sample(Rng& rng, int nanOneIn = 0) {
    if constexpr (std::is_same_v<T, float>) {
        if (nanOneIn > 0 && rng.uniformInt(0, nanOneIn - 1) == 0) return anyNaN(rng);
        if (rng.uniformInt(0, 49) != 0) return float(rng.uniformReal(-1000.0, 1000.0));
        return rng.anyFloat();
    } else
        return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Taps: symmetric on every other case (the symmetric vector bodies), small
// on some (the forms without a clamp), the full range on others.
template <class T>
std::vector<T> kernel(Rng& rng, int k, bool sym, bool small, int nanOneIn = 0) {
    std::vector<T> t(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        if constexpr (std::is_same_v<T, float>)
            t[j] = nanOneIn > 0 && rng.uniformInt(0, 2 * nanOneIn - 1) == 0 ? anyNaN(rng)
                   : rng.uniformInt(0, 9) == 0 ? sample<float>(rng)
                                               : float(rng.uniformReal(-2.0, 2.0));
        else if (small) t[j] = T(rng.uniformInt(std::is_signed_v<T> ? -40 : 0, 40));
        else t[j] = sample<T>(rng);
    }
    if (sym)
        for (int j = 0; j < k / 2; ++j) t[std::size_t(k - 1 - j)] = t[std::size_t(j)];
    return t;
}

// 64-byte aligned storage with an offset.
struct Block {
    std::vector<uint8_t> bytes;
    uint8_t* at(std::size_t size, int offset) {
        bytes.assign(size + 128, 0);
        const uintptr_t base = (reinterpret_cast<uintptr_t>(bytes.data()) + 63) & ~uintptr_t(63);
        return reinterpret_cast<uint8_t*>(base) + offset;
    }
};

struct Case {
    int w, k, anchor, word, divisor, srcOffset, dstOffset;
    bool sym, small;
    uint32_t rounding;
    int nanOneIn;  // float samples and taps: many NaNs where set (sample())
};

std::string describe(const Case& c) {
    return "w=" + std::to_string(c.w) + " k=" + std::to_string(c.k) + " anchor=" + std::to_string(c.anchor) +
           " word=" + std::to_string(c.word) + " divisor=" + std::to_string(c.divisor) +
           " srcOffset=" + std::to_string(c.srcOffset) + " dstOffset=" + std::to_string(c.dstOffset) +
           " sym=" + std::to_string(c.sym) + " small=" + std::to_string(c.small) +
           " rounding=" + std::to_string(c.rounding) + " nanOneIn=" + std::to_string(c.nanOneIn);
}

// One case on both tiers; returns false (with a failure) where they differ.
template <class F, class Tap>
bool sameOnBothTiers(const Case& c, Rng& rng) {
    using S = typename F::Src;
    using D = typename F::Dst;
    constexpr int CH = F::channels;
    const int rowElements = (c.w + 2 * kMargin) * CH;
    const int step = rowElements * int(sizeof(S));
    Block srcBlock;
    S* src = reinterpret_cast<S*>(srcBlock.at(std::size_t(step) * (kHeight + 2), c.srcOffset));
    for (int i = 0; i < rowElements * (kHeight + 2); ++i) {
        const S v = sample<S>(rng, c.nanOneIn);
        std::memcpy(src + i, &v, sizeof v);
    }
    const S* roi = src + rowElements + kMargin * CH;
    const std::vector<Tap> taps = kernel<Tap>(rng, c.k, c.sym, c.small, c.nanOneIn);
    S value[3];
    for (S& v : value) v = sample<S>(rng, c.nanOneIn);
    int bufferBytes = 0;
    EXPECT_EQ(F::size({c.w, kHeight}, c.k, &bufferBytes), StatusOk);
    const std::size_t rowBytes = std::size_t(c.w) * CH * sizeof(D) + 64;

    std::vector<uint8_t> out[2];
    kbrtest::forEachSimdTier([&](kbr::SimdTier tier) {
        Block dstBlock, buffer;
        uint8_t* dst = dstBlock.at(rowBytes * kHeight + 64, 0);
        std::memset(dst, 0x5A, rowBytes * kHeight + 64);
        D* rows[kHeight];
        for (int y = 0; y < kHeight; ++y) rows[y] = reinterpret_cast<D*>(dst + rowBytes * std::size_t(y) + c.dstOffset);
        const uint32_t saved = _mm_getcsr();
        _mm_setcsr((saved & ~0x6000u) | c.rounding);
        const StatusCode s = F::run(roi, step, rows, {c.w, kHeight}, taps.data(), c.k, c.anchor, c.word, value,
                                    c.divisor, buffer.at(std::size_t(bufferBytes), c.srcOffset % 16));
        _mm_setcsr(saved);
        EXPECT_EQ(s, StatusOk) << kbrtest::simdTierName(tier) << " " << describe(c);
        out[int(tier)].assign(dst, dst + rowBytes * kHeight + 64);
    });
    if (!kbrtest::avx2Available()) return true;
    if (out[0] == out[1]) return true;
    std::size_t i = 0;
    while (out[0][i] == out[1][i]) ++i;
    ADD_FAILURE() << "tiers differ at byte " << i % rowBytes << " of row " << i / rowBytes << ": " << describe(c);
    return false;
}

template <class F, class Tap>
void allCases(uint64_t seed, const std::vector<int>& divisors, int nanOneIn = 0) {
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "the processor has no AVX2: nothing to compare";
    Rng rng(seed);
    std::vector<int> widths;
    for (int w = 1; w <= 80; ++w) widths.push_back(w);
    widths.push_back(1920);
    int index = 0;
    for (const int k : kLengths) {
        for (const int w : widths) {
            Case c;
            c.w = w;
            c.k = k;
            // The centred anchor most of the time (the whole-image paths),
            // any other now and then.
            c.anchor = index % 3 ? k / 2 : int(rng.uniformInt(0, k - 1));
            c.word = kWords[index % kWordCount];
            c.divisor = divisors[std::size_t(index) % divisors.size()];
            c.srcOffset = (w * 5 + k) % 32;
            c.dstOffset = (w * 11 + 3 * k) % 32;
            c.sym = index % 2 == 0;
            c.small = index % 4 < 2;
            c.rounding = uint32_t(index % 4) << 13;
            c.nanOneIn = nanOneIn;
            ++index;
            if (!sameOnBothTiers<F, Tap>(c, rng)) return;
        }
    }
}

const std::vector<int> kSignedDivisors = {1, 16, 3, -7, 1, 100};
const std::vector<int> kPositiveDivisors = {1, 16, 3, 7, 1, 100};
const std::vector<int> kNoDivisor = {1};

TEST(RowTiers, Signed16) {
    allCases<F16sC1, int16_t>(1, kSignedDivisors);
    allCases<F16sC3, int16_t>(2, kSignedDivisors);
}

TEST(RowTiers, Unsigned16) {
    allCases<F16uC1, uint16_t>(3, kPositiveDivisors);
    allCases<F16uC3, uint16_t>(4, kPositiveDivisors);
}

TEST(RowTiers, Float) {
    allCases<F32fC1, float>(5, kNoDivisor);
    allCases<F32fC3, float>(6, kNoDivisor);
}

// Many NaNs of every payload in the samples, the taps and the border value:
// wherever two meet, both tiers must give the same one.
TEST(RowTiers, FloatNaNs) {
    allCases<F32fC1, float>(15, kNoDivisor, 3);
    allCases<F32fC3, float>(16, kNoDivisor, 3);
    kbrtest::ScopedCacheSize tiny(1024);
    allCases<F32fC1, float>(17, kNoDivisor, 5);
    allCases<F32fC3, float>(18, kNoDivisor, 5);
}

TEST(RowTiers, BytesToSigned16) {
    allCases<F8u16sC1, int16_t>(7, kSignedDivisors);
    allCases<F8u16sC3, int16_t>(8, kSignedDivisors);
}

TEST(RowTiers, LowPrecision16) {
    allCases<FLowC1, int16_t>(9, kSignedDivisors);
    allCases<FLowC3, int16_t>(10, kSignedDivisors);
}

// The streaming stores: a cache too small for any image.
TEST(RowTiers, StreamingStores) {
    kbrtest::ScopedCacheSize tiny(1024);
    allCases<F32fC1, float>(11, kNoDivisor);
    allCases<F32fC3, float>(12, kNoDivisor);
    allCases<FLowC1, int16_t>(13, {16});
}

// The whole-image 32f kernels by table slot, the slots the pipelines never
// pick (wrap-around, reflection with the edge repeated) included.
TEST(RowTiers, WholeImageTables) {
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "the processor has no AVX2: nothing to compare";
    Rng rng(14);
    for (const int cacheFits : {1, 0}) {
        for (int w = 11; w <= 80; ++w) {
            for (int table = 0; table < 3; ++table) {
                const int k = table == 0 ? 3 : 5;
                if (w < (k == 3 ? 11 : 17)) continue;
                alignas(16) float taps[20];
                const int nanOneIn = w % 2 ? 3 : 0;  // every other width NaN-heavy
                std::vector<float> plain = kernel<float>(rng, k, table == 2, false, nanOneIn);
                for (int j = 0; j < k; ++j)
                    for (int l = 0; l < 4; ++l) taps[4 * j + l] = plain[std::size_t(j)];
                const int srcOffset = (w * 7) % 32, dstOffset = (w * 13 + table) % 32;
                const int step = w + 8;  // floats
                Block srcBlock;
                float* src = reinterpret_cast<float*>(srcBlock.at(std::size_t(step) * 4 * kHeight, srcOffset));
                for (int i = 0; i < step * kHeight; ++i) {
                    const float v = sample<float>(rng, nanOneIn);
                    std::memcpy(src + i, &v, sizeof v);  // rows at any byte
                }
                const float value = sample<float>(rng, nanOneIn);
                for (int slot = 0; slot < 5; ++slot) {
                    std::vector<uint8_t> out[2];
                    const std::size_t rowBytes = std::size_t(w) * 4 + 64;
                    kbrtest::forEachSimdTier([&](kbr::SimdTier tier) {
                        Block dstBlock;
                        uint8_t* dst = dstBlock.at(rowBytes * kHeight, 0);
                        std::memset(dst, 0x5A, rowBytes * kHeight);
                        float* rows[kHeight];
                        for (int y = 0; y < kHeight; ++y)
                            rows[y] = reinterpret_cast<float*>(dst + rowBytes * std::size_t(y) + dstOffset);
                        kbr::rowImageKernel_32f_C1(k, table == 2, slot)(src, rows, k == 3 ? w - 1 : w - 2, kHeight,
                                                                      int64_t(step - w) * 4, &value,
                                                                      k == 3 ? plain.data() : taps, cacheFits);
                        _mm_sfence();
                        out[int(tier)].assign(dst, dst + rowBytes * kHeight);
                    });
                    ASSERT_EQ(out[0], out[1]) << "w=" << w << " k=" << k << " table=" << table << " slot=" << slot
                                              << " cacheFits=" << cacheFits;
                }
            }
        }
    }
}

}  // namespace
