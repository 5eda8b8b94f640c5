// Both instruction tiers of the Gaussian filters, byte for byte: every row
// and column kernel of the ring path's table on random rows at every source
// and destination alignment (0 to 31 bytes), element counts 1 to 80 and
// 1920, every kernel length class (the any-size members with and without a
// compiled pair count, over one, two and three passes, 8u and 16u rows
// beyond the widening reach), streaming on and off, under each rounding
// mode; then every FilterGaussian and FilterGaussianBorder form over every
// accepted border word. Each case runs
// on the SSE3 tier and again on the AVX2 tier; the destinations, the ring
// (partial sums and scratch row included) and the guard bytes must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "border_reference.h"
#include "filter/gaussian/gaussian_kernels.h"
#include "kbrcv.h"
#include "ring_forms.h"
#include "support/border_reference.h"
#include "support/cache_double.h"
#include "support/image.h"
#include "support/poison.h"
#include "support/random.h"
#include "support/rounding.h"
#include "support/simd_tier.h"

namespace {

using kbr::SimdTier;
using kbrtest::Rng;
using kbrtest::SimdTierScope;

#define KBR_NEED_AVX2() \
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "No AVX2 on this processor: only the SSE3 tier exists"

constexpr int kWidths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                           22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                           43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
                           64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 1920};

// Bytes that end exactly where the allocation ends, after `offset` bytes that
// AddressSanitizer builds poison: a read past either end of the data stops
// the test there.
struct Exact {
    std::unique_ptr<uint8_t[]> store;
    uint8_t* p;
    std::size_t offset;
    Exact(std::size_t bytes, std::size_t at) : store(new uint8_t[bytes + at]), p(store.get() + at), offset(at) {
        std::memset(store.get(), 0x3C, bytes + at);
        KBR_TEST_POISON(store.get(), offset);
    }
    ~Exact() { KBR_TEST_UNPOISON(store.get(), offset); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
};

// Where two byte strings first differ, with the bytes around it; empty when
// they are equal.
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            std::string s = "byte " + std::to_string(i) + ":";
            char hex[8];
            for (std::size_t j = i & ~std::size_t(3); j < i + 4 && j < a.size(); ++j) {
                std::snprintf(hex, sizeof hex, " %02x/%02x", a[j], b[j]);
                s += hex;
            }
            return s;
        }
    return "";
}

// Half-kernel taps t0 .. tr of a kernel of size k, positive and summing to
// about one.
std::vector<float> randomTaps(Rng& rng, int k) {
    std::vector<float> t(std::size_t(k / 2 + 1));
    for (float& v : t) v = float(rng.uniformReal(0.01, 2.0)) / float(k);
    return t;
}

// A NaN of either sign with a random payload, quiet or signalling.
float randomNaN(Rng& rng) {
    const uint32_t bits = 0x7F800000u | uint32_t(rng.uniformInt(1, 0x7FFFFF)) | (rng.next32() & 0x80000000u);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

template <class T>
T randomElement(Rng& rng) {
    if constexpr (std::is_same_v<T, float>) {
        // Mostly ordinary values; NaNs (two of them meet in many sums, where
        // the order of the operands decides which comes out), infinities and
        // any other bit pattern.
        const int64_t kind = rng.uniformInt(0, 15);
        return kind == 0 ? rng.anyFloat() : kind == 1 ? randomNaN(rng) : float(rng.uniformReal(-1000.0, 1000.0));
    } else {
        return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
}

// Kernel sizes of a row or column table entry: its own for the fixed-size
// members; for the any-size ones short kernels (up to 15 taps the pair count
// is compiled in, from 17 on it is not), one taking two passes (67) and, for
// the columns, one taking three (131).
std::vector<int> sizesOf(int sizeClass, bool column) {
    if (sizeClass < 3) return {3 + 2 * sizeClass};
    if (column) return {3, 9, 15, 17, 67, 131};
    return {3, 9, 15, 17, 67};
}

// ---------------------------------------------------------------------------
// Row kernels
// ---------------------------------------------------------------------------
template <class T>
void rowCase(kbr::GaussianRowKernel sse3, kbr::GaussianRowKernel avx2, int C, int k, int64_t width, int srcOffset,
             int dstOffset, Rng& rng, const std::string& what) {
    const int64_t r = k / 2, n = width * C, halo = int64_t(C) * r;
    const std::vector<float> taps = randomTaps(rng, k);
    Exact src(std::size_t(n + 2 * halo) * sizeof(T), std::size_t(srcOffset));
    for (int64_t i = 0; i < n + 2 * halo; ++i) {
        const T v = randomElement<T>(rng);
        std::memcpy(src.p + i * int64_t(sizeof(T)), &v, sizeof v);
    }
    const std::size_t dstBytes = std::size_t(n) * 4 + 64 + std::size_t(dstOffset);
    std::vector<uint8_t> out[2] = {std::vector<uint8_t>(dstBytes, 0xA5), std::vector<uint8_t>(dstBytes, 0xA5)};
    for (int t = 0; t < 2; ++t) {
        // Rows of the ring may start at any address.
        float* dst = reinterpret_cast<float*>(out[t].data() + dstOffset);
        (t == 0 ? sse3 : avx2)(src.p + halo * int64_t(sizeof(T)), dst, width, taps.data(), k);
    }
    ASSERT_EQ(firstDifference(out[0], out[1]), "") << what << " k " << k << " width " << width << " src offset "
                                                   << srcOffset << " dst offset " << dstOffset;
}

template <class T, int C>
void rowSweep(int typeIndex, const char* name) {
    Rng rng(0x7157 + 16 * uint64_t(typeIndex) + C);
    const kbr::GaussianKernelTable& sse3 = kbr::gaussianKernelTables[0];
    const kbr::GaussianKernelTable& avx2 = kbr::gaussianKernelTables[1];
    int turn = 0;
    for (int cls = 0; cls < 4; ++cls) {
        const int entry = 4 * (2 * typeIndex + (C == 3 ? 1 : 0)) + cls;
        for (int k : sizesOf(cls, false))
            for (int w : kWidths) {
                if (k > 9 && w > 40 && w != 1920) continue;
                // Two alignments a width; over the widths every offset pair
                // class comes up.
                for (int i = 0; i < 2; ++i, ++turn)
                    rowCase<T>(sse3.rows[entry], avx2.rows[entry], C, k, w, turn % 32, (turn * 7 + turn / 32) % 32,
                               rng, std::string(name) + " row entry " + std::to_string(entry));
            }
    }
    // 8u and 16u rows whose reach exceeds the widening halo go straight from
    // the source.
    if constexpr (!std::is_same_v<T, float> && !std::is_same_v<T, int16_t>) {
        const int entry = 4 * (2 * typeIndex + (C == 3 ? 1 : 0)) + 3;
        const int k = C == 3 ? 345 : 1027;
        for (int w : {1, 5, 17, 40, 80})
            for (int i = 0; i < 4; ++i, ++turn)
                rowCase<T>(sse3.rows[entry], avx2.rows[entry], C, k, w, turn % 32, (turn * 5) % 32, rng,
                           std::string(name) + " long row entry " + std::to_string(entry));
    }
}

TEST(GaussianTiers, RowKernels) {
    KBR_NEED_AVX2();
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        rowSweep<uint8_t, 1>(0, "8u C1");
        rowSweep<uint8_t, 3>(0, "8u C3");
        rowSweep<uint16_t, 1>(1, "16u C1");
        rowSweep<uint16_t, 3>(1, "16u C3");
        rowSweep<int16_t, 1>(2, "16s C1");
        rowSweep<int16_t, 3>(2, "16s C3");
        rowSweep<float, 1>(3, "32f C1");
        rowSweep<float, 3>(3, "32f C3");
    });
}

// ---------------------------------------------------------------------------
// Column kernels
// ---------------------------------------------------------------------------
template <class D>
void columnCase(int entry, int k, int64_t count, int centre, int ringOffset, int dstOffset, int streaming, Rng& rng,
                const char* name) {
    // k slots and the scratch row at a 64-byte pitch, moved by ringOffset.
    const int64_t pitch = ((count * 4 + 63) / 64) * 64 + 64;
    const std::size_t ringBytes = std::size_t((k + 1) * pitch) + 64 + std::size_t(ringOffset);
    std::vector<uint8_t> ring[2] = {std::vector<uint8_t>(ringBytes), std::vector<uint8_t>(ringBytes)};
    uint8_t* bases[2];
    for (int t = 0; t < 2; ++t) {
        const auto a = reinterpret_cast<std::uintptr_t>(ring[t].data());
        bases[t] = ring[t].data() + (64 - a % 64) % 64 + ringOffset;
    }
    const double hi = std::is_same_v<D, uint8_t> ? 300.0 : std::is_same_v<D, float> ? 1e4 : 70000.0;
    for (int64_t i = 0; i + 4 <= (k + 1) * pitch; i += 4) {
        const int64_t kind = rng.uniformInt(0, 31);
        const float v = kind == 0 ? rng.anyFloat() : kind < 3 ? randomNaN(rng) : float(rng.uniformReal(-hi, hi));
        std::memcpy(bases[0] + i, &v, 4);
        std::memcpy(bases[1] + i, &v, 4);
    }
    const std::vector<float> taps = randomTaps(rng, k);
    const std::size_t dstBytes = std::size_t(count) * sizeof(D) + 96 + std::size_t(dstOffset);
    std::vector<uint8_t> out[2] = {std::vector<uint8_t>(dstBytes, 0xA5), std::vector<uint8_t>(dstBytes, 0xA5)};
    // The ring from its first slot on and the destination with 16 bytes on
    // either side.
    std::vector<uint8_t> ringAfter[2], outAfter[2];
    for (int t = 0; t < 2; ++t) {
        uint8_t* base = bases[t];
        const auto b = reinterpret_cast<std::uintptr_t>(out[t].data());
        uint8_t* dst = out[t].data() + 16 + (32 - b % 32) % 32 + dstOffset;
        kbr::gaussianKernelTables[t].columns[entry](reinterpret_cast<float*>(base), pitch, centre, dst, count,
                                                    taps.data(), k, streaming);
        ringAfter[t].assign(base, base + (k + 1) * pitch);
        outAfter[t].assign(dst - 16, dst + count * int64_t(sizeof(D)) + 16);
    }
    const std::string what = std::string(name) + " column entry " + std::to_string(entry) + " k " + std::to_string(k) +
                             " count " + std::to_string(count) + " centre " + std::to_string(centre) +
                             " ring offset " + std::to_string(ringOffset) + " dst offset " +
                             std::to_string(dstOffset) + " streaming " + std::to_string(streaming);
    ASSERT_EQ(firstDifference(outAfter[0], outAfter[1]), "") << what;
    ASSERT_EQ(firstDifference(ringAfter[0], ringAfter[1]), "") << what << " (ring)";
}

// `full`: every width; otherwise widths to 24 and 1920, kernels to 9 taps.
template <class D>
void columnSweep(int typeIndex, const char* name, bool full) {
    Rng rng(0xC01 + uint64_t(typeIndex));
    int turn = 0;
    for (int cls = 0; cls < 4; ++cls) {
        const int entry = 4 * typeIndex + cls;
        for (int k : sizesOf(cls, true))
            for (int w : kWidths) {
                if (!full && (k > 9 || (w > 24 && w != 1920))) continue;
                if (k > 9 && w > 24 && w != 1920 && w % 8 != 7) continue;
                for (const int64_t count : {int64_t(w), int64_t(w) * 3}) {
                    if (count == 3 * w && w > 30 && (w != 1920 || k > 9)) continue;
                    // The driver's rows sit on 64-byte boundaries; the kernels
                    // take any float address.
                    const int ringOffset = turn % 3 == 0 ? 0 : 4 * (turn % 8);
                    columnCase<D>(entry, k, count, turn % k, ringOffset, turn % 32, turn % 2, rng, name);
                    columnCase<D>(entry, k, count, (turn + 1) % k, 0, (turn * 7 + 3) % 32, 1 - turn % 2, rng, name);
                    ++turn;
                }
            }
    }
}

TEST(GaussianTiers, ColumnKernels) {
    KBR_NEED_AVX2();
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        // Every case in the default mode, a part in the others.
        const bool full = mode.field == 0;
        columnSweep<uint8_t>(0, "8u", full);
        columnSweep<uint16_t>(1, "16u", full);
        columnSweep<int16_t>(2, "16s", full);
        columnSweep<float>(3, "32f", full);
    });
}

// ---------------------------------------------------------------------------
// FilterGaussian: every form, 32-bit and 64-bit sizes, every accepted word.
// ---------------------------------------------------------------------------
template <class T, int C>
using Ring = gref::RingForm<T, C>;

// Destination rows (their padding included) of two images.
template <class T>
bool sameRows(const kbrtest::TestImage<T>& a, const kbrtest::TestImage<T>& b) {
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), std::size_t(a.step())) != 0) return false;
    return a.guardsIntact() && b.guardsIntact();
}

template <class T, int C>
void ringCase(int k, int w, int h, int word, int srcAlign, int dstAlign, bool longSizes, Rng& rng,
              const char* name) {
    using F = Ring<T, C>;
    const int r = k / 2;
    const T value[3] = {randomElement<T>(rng), randomElement<T>(rng), randomElement<T>(rng)};
    kbrtest::TestImage<T> src(kbrtest::Layout{w, h, C, r + 1, 8, srcAlign});
    src.fill([&](int, int, int) { return randomElement<T>(rng); });
    kbrtest::TestImage<T> dst[2] = {kbrtest::TestImage<T>(kbrtest::Layout{w, h, C, 0, 16, dstAlign}),
                                    kbrtest::TestImage<T>(kbrtest::Layout{w, h, C, 0, 16, dstAlign})};
    const float sigma = float(rng.uniformReal(0.3, 3.0));
    for (int t = 0; t < 2; ++t) {
        const SimdTierScope tier(t == 0 ? SimdTier::Sse3 : SimdTier::Avx2);
        if (longSizes) {
            int64_t specSize = 0, initSize = 0, bufSize = 0;
            ASSERT_EQ(kbriFilterGaussianGetSpecSize_L(k, F::pixelType, C, &specSize, &initSize), StatusOk);
            ASSERT_EQ(kbriFilterGaussianGetBufferSize_L(ImageSizeL{w, h}, k, F::pixelType, word, C, &bufSize),
                      StatusOk);
            std::vector<uint8_t> spec(static_cast<std::size_t>(specSize)), init(static_cast<std::size_t>(initSize)),
                buf(static_cast<std::size_t>(bufSize));
            auto* s = reinterpret_cast<GaussianSpecL*>(spec.data());
            ASSERT_EQ(kbriFilterGaussianInit_L(ImageSizeL{w, h}, k, sigma, word, F::pixelType, C, s, init.data()),
                      StatusOk);
            ASSERT_EQ(F::runL(src.roi(), src.step(), dst[t].roi(), dst[t].step(), ImageSizeL{w, h}, word, value, s,
                              buf.data()),
                      StatusOk);
        } else {
            int specSize = 0, bufSize = 0;
            ASSERT_EQ(kbriFilterGaussianGetBufferSize(ImageSize{w, h}, k, F::pixelType, C, &specSize, &bufSize),
                      StatusOk);
            std::vector<uint8_t> spec(static_cast<std::size_t>(specSize)), buf(static_cast<std::size_t>(bufSize));
            auto* s = reinterpret_cast<GaussianSpec*>(spec.data());
            ASSERT_EQ(kbriFilterGaussianInit(ImageSize{w, h}, k, sigma, word, F::pixelType, C, s, buf.data()),
                      StatusOk);
            ASSERT_EQ(F::run(src.roi(), src.stepInt(), dst[t].roi(), dst[t].stepInt(), ImageSize{w, h}, word, value,
                             s, buf.data()),
                      StatusOk);
        }
    }
    ASSERT_TRUE(sameRows(dst[0], dst[1])) << name << " k " << k << " " << w << "x" << h << " word 0x" << std::hex
                                          << word << std::dec << " src align " << srcAlign << " dst align "
                                          << dstAlign << (longSizes ? " (_L)" : "");
}

template <class T, int C>
void ringSweep(const char* name) {
    Rng rng(0x819 + sizeof(T) * 4 + C);
    const std::vector<int> words = kbrtest::filterBorderWords();
    constexpr int e = int(sizeof(T));
    int turn = 0;
    for (int k : {3, 5, 7, 9, 67})
        for (int word : words) {
            const int drawn = kWidths[std::size_t(turn * 13 % 81)];
            const int w = drawn > 80 && k > 9 ? 200 : drawn;
            const int h = int(rng.uniformInt(1, k + 4));
            ringCase<T, C>(k, w, h, word, (turn * e) % 32, (turn * 3 * e) % 32, turn % 2 == 0, rng, name);
            ++turn;
        }
    // Every width once with a word drawn for it.
    for (int w : kWidths) {
        const int k = 3 + 2 * (turn % 4);
        ringCase<T, C>(k, w, int(rng.uniformInt(1, 12)), words[std::size_t(turn % int(words.size()))],
                       (turn * e) % 32, (turn * 5 * e) % 32, turn % 2 == 1, rng, name);
        ++turn;
    }
}

TEST(GaussianTiers, FilterGaussian) {
    KBR_NEED_AVX2();
    ringSweep<uint8_t, 1>("8u C1");
    ringSweep<uint8_t, 3>("8u C3");
    ringSweep<uint16_t, 1>("16u C1");
    ringSweep<uint16_t, 3>("16u C3");
    ringSweep<int16_t, 1>("16s C1");
    ringSweep<int16_t, 3>("16s C3");
    ringSweep<float, 1>("32f C1");
    ringSweep<float, 3>("32f C3");
}

// Integer outputs under every rounding mode, and images large enough for
// the streaming stores (a small cache from the test double).
TEST(GaussianTiers, FilterGaussianModesAndStreaming) {
    KBR_NEED_AVX2();
    Rng rng(0x5173);
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        ringCase<uint8_t, 1>(5, 67, 9, BorderReflect, 0, 3, true, rng, "8u C1");
        ringCase<uint8_t, 3>(9, 45, 9, BorderRepeatEdge, 5, 0, false, rng, "8u C3");
        ringCase<uint16_t, 1>(3, 71, 9, BorderFixedValue, 2, 6, true, rng, "16u C1");
        ringCase<uint16_t, 3>(7, 29, 9, 0x93, 4, 2, true, rng, "16u C3");
        ringCase<int16_t, 1>(5, 77, 9, 0x61, 6, 10, true, rng, "16s C1");
        ringCase<int16_t, 3>(11, 37, 9, 0x53, 2, 8, false, rng, "16s C3");
        ringCase<float, 1>(7, 53, 9, BorderReflect, 4, 12, true, rng, "32f C1");
        ringCase<float, 3>(3, 41, 9, 0xF0, 8, 4, true, rng, "32f C3");
    });
    const kbrtest::ScopedCacheSize cache(64 << 10);
    for (int k : {5, 9}) {
        ringCase<uint8_t, 1>(k, 1920, 280, BorderReflect, 0, 1, true, rng, "8u C1 streaming");
        ringCase<uint16_t, 3>(k, 1920, 24, BorderRepeatEdge, 2, 6, true, rng, "16u C3 streaming");
        ringCase<int16_t, 1>(k, 1920, 70, BorderReflect, 2, 6, true, rng, "16s C1 streaming");
        ringCase<int16_t, 3>(k, 1920, 24, 0x56, 0, 10, false, rng, "16s C3 streaming");
        ringCase<float, 1>(k, 1920, 36, BorderReflect, 4, 8, true, rng, "32f C1 streaming");
        ringCase<float, 3>(k, 1920, 12, 0x13, 12, 20, true, rng, "32f C3 streaming");
    }
}

// ---------------------------------------------------------------------------
// FilterGaussianBorder: the pipelines under both tiers.
// ---------------------------------------------------------------------------
template <class M>
void borderCase(int k, int w, int h, int word, int srcAlign, int dstAlign, Rng& rng, const char* name) {
    using T = typename M::T;
    const int r = k / 2;
    const ImageSize roi{w, h};
    int specSize = 0, bufSize = 0;
    ASSERT_EQ(kbriFilterGaussianGetBufferSize(roi, k, M::type, M::CH, &specSize, &bufSize), StatusOk);
    std::vector<uint8_t> spec(static_cast<std::size_t>(specSize)), buf(static_cast<std::size_t>(bufSize));
    ASSERT_EQ(kbriFilterGaussianInit(roi, k, float(rng.uniformReal(0.3, 3.0)), word, M::type, M::CH,
                                     reinterpret_cast<GaussianSpec*>(spec.data()), buf.data()),
              StatusOk);
    const T value[3] = {randomElement<T>(rng), randomElement<T>(rng), randomElement<T>(rng)};
    kbrtest::TestImage<T> src(kbrtest::Layout{w, h, M::CH, r + 1, 8, srcAlign});
    src.fill([&](int, int, int) { return randomElement<T>(rng); });
    kbrtest::TestImage<T> dst[2] = {kbrtest::TestImage<T>(kbrtest::Layout{w, h, M::CH, 0, 16, dstAlign}),
                                    kbrtest::TestImage<T>(kbrtest::Layout{w, h, M::CH, 0, 16, dstAlign})};
    for (int t = 0; t < 2; ++t) {
        const SimdTierScope tier(t == 0 ? SimdTier::Sse3 : SimdTier::Avx2);
        ASSERT_EQ(M::filter(src.roi(), src.stepInt(), dst[t].roi(), dst[t].stepInt(), roi, value,
                            reinterpret_cast<const GaussianSpec*>(spec.data()), buf.data()),
                  StatusOk);
    }
    ASSERT_TRUE(sameRows(dst[0], dst[1])) << name << " k " << k << " " << w << "x" << h << " word 0x" << std::hex
                                          << word << std::dec << " src align " << srcAlign << " dst align "
                                          << dstAlign;
}

template <class M>
void borderSweep(const char* name) {
    Rng rng(0xB0 + M::type * 8 + M::CH);
    const std::vector<int> words = kbrtest::filterBorderWords();
    constexpr int e = int(sizeof(typename M::T));
    int turn = 0;
    for (int k : {3, 5, 7, 9})
        for (int word : words) {
            const int w = kWidths[std::size_t(turn * 13 % 81)];
            // Single passes and strips.
            const int h = int(rng.uniformInt(1, 3 * k + 2));
            borderCase<M>(k, w, h, word, (turn * e) % 32, (turn * 3 * e) % 32, rng, name);
            ++turn;
        }
    for (int w : kWidths) {
        borderCase<M>(3 + 2 * (turn % 4), w, int(rng.uniformInt(1, 12)), words[std::size_t(turn % int(words.size()))],
                      (turn * e) % 32, (turn * 5 * e) % 32, rng, name);
        ++turn;
    }
}

TEST(GaussianTiers, FilterGaussianBorder) {
    KBR_NEED_AVX2();
    using namespace borderref;
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        borderSweep<M8uC1>("8u C1");
        borderSweep<M8uC3>("8u C3");
        borderSweep<M16uC1>("16u C1");
        borderSweep<M16uC3>("16u C3");
        borderSweep<M16sC1>("16s C1");
        borderSweep<M16sC3>("16s C3");
        borderSweep<M32fC1>("32f C1");
        borderSweep<M32fC3>("32f C3");
    });
}

}  // namespace

namespace {

// Of two NaNs meeting in an addition, the first operand's comes out, and the
// kernels add in the order written: the left (upper) sample of a pair first,
// the running sum before each new term. Every element of a row, at every
// alignment and on both tiers, so on vector bodies and scalar ends alike.
TEST(GaussianTiers, NaNsFollowTheOrderOfOperations) {
    auto nan = [](uint32_t payload) {
        const uint32_t bits = 0x7FC00000u | payload;
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    auto payload = [](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits & 0x3FFFFF;
    };
    const float taps[3] = {0.25f, 0.25f, 0.5f};
    constexpr int n = 45;
    kbrtest::forEachSimdTier([&](SimdTier tier) {
        for (int offset = 0; offset < 8; ++offset) {
            // Row, k = 5, 32f C1: P0 = x(e-2) + x(e+2), P1 = x(e-1) + x(e+1).
            for (int which = 0; which < 3; ++which) {
                std::vector<float> src(n + 4, 1.0f);
                std::vector<float> out(n + 8);
                // which 0: the two samples of P0; 1: P0 against P1 (x(e-2)
                // against x(e-1)); 2: the sum against the centre (x(e-1)
                // against x(e)). One output at a time meets two NaNs.
                for (int e = 0; e < n; ++e) {
                    std::fill(src.begin(), src.end(), 1.0f);
                    const int a = which == 0 ? e : which == 1 ? e : e + 1;
                    const int b = which == 0 ? e + 4 : which == 1 ? e + 1 : e + 2;
                    src[std::size_t(a)] = nan(1);
                    src[std::size_t(b)] = nan(2);
                    kbr::gaussianRowKernel(3, 1, 5)(src.data() + 2, out.data() + offset, n, taps, 5);
                    ASSERT_EQ(payload(out[std::size_t(offset + e)]), 1u)
                        << kbrtest::simdTierName(tier) << " row case " << which << " element " << e << " offset "
                        << offset;
                }
            }
            // Column, k = 3, 32f: (W0 + W2) * t0 + W1 * t1.
            for (int which = 0; which < 2; ++which) {
                const int64_t pitch = 256;
                std::vector<float> ring(std::size_t(4 * pitch / 4 + 16), 1.0f);
                for (int x = 0; x < n; ++x) {
                    ring[std::size_t(x)] = nan(1);
                    ring[std::size_t((which == 0 ? 2 : 1) * pitch / 4 + x)] = nan(2);
                }
                std::vector<float> out(n + 8);
                kbr::gaussianColumnKernel(3, 3)(ring.data(), pitch, 1, out.data() + offset, n, taps, 3, offset % 2);
                for (int x = 0; x < n; ++x)
                    ASSERT_EQ(payload(out[std::size_t(offset + x)]), 1u)
                        << kbrtest::simdTierName(tier) << " column case " << which << " element " << x << " offset "
                        << offset;
            }
        }
    });
}

}  // namespace
