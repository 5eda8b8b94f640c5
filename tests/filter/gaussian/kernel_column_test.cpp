// Column kernels of the FilterGaussian ring path against the column formula,
// bit for bit: every table entry and centre slot, destinations at every
// offset, short and long rows, streaming on and off; what each member may
// write in the ring; the conversion pins under each rounding mode.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "filter/gaussian/gaussian_kernels.h"
#include "ring_reference.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbr::GaussianColumnKernel;

// k ring slots and the scratch row, 64-byte aligned rows, pitch a multiple of
// 64 bytes.
struct Ring {
    int k;
    int64_t pitch;  // bytes
    std::vector<float> store;
    float* base;

    // The pitch rounds the row's byte size up to a multiple of 64 and adds one more 64-byte line,
    // so every slot starts on a cache line and a row never ends flush with the next slot. For
    // example, count 5 gives 20 bytes, rounded to 64, plus 64, so the pitch is 128.
    Ring(int kernel, int64_t count) : k(kernel), pitch(((count * 4 + 63) / 64) * 64 + 64) {
        // The store holds k ring slots plus the scratch row (slot k) at pitch/4 floats each. The
        // extra 32 floats (128 bytes) cover the up-to-60-byte forward shift that aligns base. For
        // k 3 and pitch 128 that is 4 * 32 + 32 = 160 floats.
        store.assign(std::size_t((k + 1) * pitch / 4 + 32), 0.0f);
        auto a = reinterpret_cast<std::uintptr_t>(store.data());
        // base moves forward by (64 - a % 64) % 64 bytes, which is 0 when the data is already
        // aligned. float storage is 4-byte aligned, so the division by 4 is exact; a % 64 of 48
        // moves base by 16 bytes, or 4 floats. base is taken from the vector's address, so the
        // store must not be reallocated afterwards.
        base = store.data() + ((64 - a % 64) % 64) / 4;
    }
    // Takes i from 0 to k, where k is the scratch row. The pitch is a multiple of 64, so i * pitch
    // / 4 is a whole float count.
    float* slot(int i) { return base + i * pitch / 4; }
};

template <class D>
constexpr int typeIndex() {
    // Maps the output type to the index that gaussianColumnKernel and the columns table take; any
    // type other than the three integer ones maps to 3, the float slot.
    return std::is_same_v<D, uint8_t> ? 0 : std::is_same_v<D, uint16_t> ? 1 : std::is_same_v<D, int16_t> ? 2 : 3;
}

template <class D>
void sweepColumns() {
    kbrtest::Rng rng(0xC0111 + typeIndex<D>());
    // Highs above 255 and 65535 push sums past the output range, so saturation is exercised. A low
    // of -20 gives small negative sums for the unsigned outputs to clamp, while int16_t and float
    // get a symmetric range.
    const double hi = std::is_same_v<D, uint8_t> ? 300.0 : 70000.0;
    const double lo = std::is_same_v<D, int16_t> || std::is_same_v<D, float> ? -hi : -20.0;
    for (int k : {3, 5, 7, 9, 11, 15, 17, 67, 69}) {
        const std::vector<float> taps = gref::gaussianTaps(k, 0.4f * k);
        const int r = k / 2;
        // Each case runs the table kernel for k. For k up to 7 it also runs entry 4 * type + 3 of
        // the columns table, labelled "any-size", so both paths face the same inputs.
        std::vector<std::pair<GaussianColumnKernel, std::string>> kernels{{kbr::gaussianColumnKernel(typeIndex<D>(), k), "table"}};
        if (k <= 7) kernels.push_back({kbr::gaussianKernels().columns[4 * typeIndex<D>() + 3], "any-size"});
        for (auto& [kernel, name] : kernels) {
            // Table kernels for k above 7 are held to the any-size rules, so they too may rewrite
            // the top slot.
            const bool anySize = name == "any-size" || k > 7;
            for (int64_t count : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 31, 40, 1000}) {
                // Long kernels keep only the short counts and 1000, which bounds the run time.
                // Likewise, centres step by 3 for long rows or kernels.
                if (k > 11 && count > 17 && count != 1000) continue;
                for (int centre = 0; centre < k; centre += (count > 40 || k > 11 ? 3 : 1)) {
                    for (int offset : {0, 4, 8, 12, 1, 2}) {
                        // Only offset 1 is skipped for float; offset 2 still gives a float
                        // destination that is not 4-byte aligned.
                        if (std::is_same_v<D, float> && offset % 4 != 0 && offset != 2) continue;
                        for (int streaming : {0, 1}) {
                            // A fresh ring per case matters because an any-size kernel overwrites
                            // its top slot, which would corrupt the next case's input.
                            Ring ring(k, count);
                            for (int s = 0; s < k; ++s)
                                for (int64_t x = 0; x < count; ++x) ring.slot(s)[x] = float(rng.uniformReal(lo, hi));
                            const std::vector<float> before(ring.store);
                            std::vector<const float*> win(static_cast<std::size_t>(k));
                            // Window row j is slot (centre - r + j) mod k; adding k before the
                            // second modulo keeps negative values in range. With k 5, centre 0 and
                            // r 2, row 0 is slot 3.
                            for (int j = 0; j < k; ++j) win[std::size_t(j)] = ring.slot(((centre - r + j) % k + k) % k);
                            std::vector<float> sums(static_cast<std::size_t>(count));
                            // The reference sums are taken before the kernel runs, since the
                            // kernel may overwrite the top slot these sums read.
                            for (int64_t x = 0; x < count; ++x) sums[std::size_t(x)] = gref::columnValue(win.data(), x, r, taps.data());
                            std::vector<uint8_t> out(std::size_t(count * sizeof(D) + 128), 0x5A);
                            auto a = reinterpret_cast<std::uintptr_t>(out.data());
                            // dst is first rounded up to a 16-byte boundary, then given 32 guard
                            // bytes plus the offset. That puts at most 59 bytes before it, which
                            // leaves at least 69 guard bytes after the last output.
                            uint8_t* dst = out.data() + ((16 - a % 16) % 16) + 32 + offset;
                            kernel(ring.base, ring.pitch, centre, dst, count, taps.data(), k, streaming);
                            const std::string what = name + " k " + std::to_string(k) + " count " + std::to_string(count) +
                                                     " centre " + std::to_string(centre) + " offset " + std::to_string(offset) +
                                                     " streaming " + std::to_string(streaming);
                            for (int64_t x = 0; x < count; ++x) {
                                D got;
                                // memcpy reads each value because dst may be misaligned for D.
                                std::memcpy(&got, dst + x * int64_t(sizeof(D)), sizeof(D));
                                const D want = gref::convert<D>(sums[std::size_t(x)]);
                                // Comparing bytes rather than values makes float results match bit
                                // for bit, with no tolerance.
                                ASSERT_EQ(std::memcmp(&got, &want, sizeof(D)), 0) << what << " x " << x;
                            }
                            // Bytes still reading 0x5A on both sides show the kernel wrote exactly
                            // count * sizeof(D) bytes at dst.
                            for (uint8_t* p = out.data(); p < dst; ++p) ASSERT_EQ(*p, 0x5A) << what;
                            for (uint8_t* p = dst + count * int64_t(sizeof(D)); p < out.data() + out.size(); ++p)
                                ASSERT_EQ(*p, 0x5A) << what;
                            // The ring: only the top slot of an any-size member
                            // changes (to the partial sums), and integer outputs
                            // leave their sums in the scratch row.
                            const int top = ((centre - r) % k + k) % k;
                            for (int s = 0; s < k; ++s) {
                                if (anySize && s == top) continue;
                                // Each slot's current bytes are compared against the snapshot at
                                // the same offset within the store.
                                ASSERT_EQ(std::memcmp(ring.slot(s), before.data() + (ring.slot(s) - ring.store.data()),
                                                      std::size_t(count) * 4), 0)
                                    << what << " slot " << s;
                            }
                            // Integer outputs must leave the full sums in the scratch row bit for
                            // bit. The exception is the int16_t table kernel for k 5, which, like
                            // every float kernel, must leave the scratch row untouched.
                            const bool usesScratch = !std::is_same_v<D, float> && !(std::is_same_v<D, int16_t> && k == 5 && !anySize);
                            if (usesScratch) {
                                for (int64_t x = 0; x < count; ++x)
                                    ASSERT_EQ(std::bit_cast<uint32_t>(ring.slot(k)[x]), std::bit_cast<uint32_t>(sums[std::size_t(x)]))
                                        << what << " scratch " << x;
                            }
                            if (!usesScratch) {
                                // Ring zero-fills the store, so an untouched scratch row still
                                // reads 0.
                                for (int64_t x = 0; x < count; ++x) ASSERT_EQ(ring.slot(k)[x], 0.0f) << what;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(GaussianColumnKernels, MatchTheFormula8u) { sweepColumns<uint8_t>(); }
TEST(GaussianColumnKernels, MatchTheFormula16u) { sweepColumns<uint16_t>(); }
TEST(GaussianColumnKernels, MatchTheFormula16s) { sweepColumns<int16_t>(); }
TEST(GaussianColumnKernels, MatchTheFormula32f) { sweepColumns<float>(); }

// Every tail and head of the block split, and kernels long enough to take
// their pairs in more than one pass over the top slot (beyond 65 rows): the
// destination and the scratch row as the formula gives them, and the top slot
// left holding the partial sums of all pairs, outermost first.
template <class D>
void sweepColumnTails() {
    kbrtest::Rng rng(0x7A12 + typeIndex<D>());
    const double hi = std::is_same_v<D, uint8_t> ? 300.0 : 70000.0;
    // Kernels of 65 and more rows have more pairs than one pass over the top slot takes, per the
    // comment above.
    for (int k : {9, 13, 65, 67, 69, 131}) {
        const std::vector<float> taps = gref::gaussianTaps(k, 0.4f * k);
        const int r = k / 2;
        const GaussianColumnKernel kernel = kbr::gaussianColumnKernel(typeIndex<D>(), k);
        std::vector<int64_t> lengths;
        // Every count from 1 to 70 (or to 24 for the long kernels), plus 517, reaches each split
        // of the rows into blocks and remainders.
        for (int64_t n = 1; n <= (k > 13 ? 24 : 70); ++n) lengths.push_back(n);
        lengths.push_back(517);
        for (int64_t count : lengths) {
            for (int offset : {0, 4, 8, 12, 2}) {
                for (int streaming : {0, 1}) {
                    // One random centre per case stands in for the full centre sweep done in
                    // sweepColumns.
                    const int centre = int(rng.uniformInt(0, k - 1));
                    Ring ring(k, count);
                    for (int s = 0; s < k; ++s)
                        for (int64_t x = 0; x < count; ++x) ring.slot(s)[x] = float(rng.uniformReal(-hi, hi));
                    std::vector<const float*> win(static_cast<std::size_t>(k));
                    for (int j = 0; j < k; ++j) win[std::size_t(j)] = ring.slot(((centre - r + j) % k + k) % k);
                    std::vector<float> partial(static_cast<std::size_t>(count)), sums(partial.size());
                    for (int64_t x = 0; x < count; ++x) {
                        // This rebuilds the top slot's expected contents: pairs outermost first,
                        // each multiplied and added in float in this exact order, with the centre
                        // row left out. The kernel must reproduce that rounding bit for bit.
                        float acc = (win[0][x] + win[std::size_t(k - 1)][x]) * taps[0];
                        for (std::size_t j = 1; j < std::size_t(r); ++j)
                            acc = acc + (win[j][x] + win[std::size_t(k - 1) - j][x]) * taps[j];
                        partial[std::size_t(x)] = acc;
                        sums[std::size_t(x)] = gref::columnValue(win.data(), x, r, taps.data());
                    }
                    std::vector<uint8_t> out(std::size_t(count * sizeof(D) + 128), 0x5A);
                    auto a = reinterpret_cast<std::uintptr_t>(out.data());
                    uint8_t* dst = out.data() + ((16 - a % 16) % 16) + 32 + offset;
                    kernel(ring.base, ring.pitch, centre, dst, count, taps.data(), k, streaming);
                    std::string what = "k ";
                    for (int64_t v : {int64_t(k), count, int64_t(offset), int64_t(streaming)})
                        what += std::to_string(v) + " ";
                    for (int64_t x = 0; x < count; ++x) {
                        D got;
                        std::memcpy(&got, dst + x * int64_t(sizeof(D)), sizeof(D));
                        const D want = gref::convert<D>(sums[std::size_t(x)]);
                        ASSERT_EQ(std::memcmp(&got, &want, sizeof(D)), 0) << what << " x " << x;
                        // Every kernel here, the table ones for k 9 and 13 included, must leave
                        // the pair-only partial sums in its top slot.
                        const float* top = ring.slot(((centre - r) % k + k) % k);
                        ASSERT_EQ(std::bit_cast<uint32_t>(top[x]), std::bit_cast<uint32_t>(partial[std::size_t(x)]))
                            << what << " top slot " << x;
                        // Float outputs are not checked against the scratch row here.
                        if (!std::is_same_v<D, float>) {
                            ASSERT_EQ(std::bit_cast<uint32_t>(ring.slot(k)[x]),
                                      std::bit_cast<uint32_t>(sums[std::size_t(x)]))
                                << what << " scratch " << x;
                        }
                    }
                    for (uint8_t* p = out.data(); p < dst; ++p) ASSERT_EQ(*p, 0x5A) << what;
                    for (uint8_t* p = dst + count * int64_t(sizeof(D)); p < out.data() + out.size(); ++p)
                        ASSERT_EQ(*p, 0x5A) << what;
                }
            }
        }
    }
}

TEST(GaussianColumnKernels, TailsAndLongKernels8u) { sweepColumnTails<uint8_t>(); }
TEST(GaussianColumnKernels, TailsAndLongKernels16u) { sweepColumnTails<uint16_t>(); }
TEST(GaussianColumnKernels, TailsAndLongKernels16s) { sweepColumnTails<int16_t>(); }
TEST(GaussianColumnKernels, TailsAndLongKernels32f) { sweepColumnTails<float>(); }

// k 9, centre 2: pairs (7, 6) (8, 5) (0, 4) (1, 3), centre 2; slot 7 keeps the
// partial sums of the four pairs, every other slot is unchanged.
TEST(GaussianColumnKernels, AnySizeWindowAndTopSlot) {
    const int k = 9;
    Ring ring(k, 8);
    for (int s = 0; s < k; ++s)
        for (int x = 0; x < 8; ++x) ring.slot(s)[x] = float((s + 1) * 10 + x);
    const float taps[5] = {0.01f, 0.03f, 0.1f, 0.2f, 0.32f};
    const std::vector<float> before(ring.store);
    uint16_t dst[8];
    // With k 9 and centre 2, r is 4 and the top slot is (2 - 4) mod 9 = 7.
    kbr::gaussianColumnN_16u(ring.base, ring.pitch, 2, dst, 8, taps, k, 0);
    for (int x = 0; x < 8; ++x) {
        // v reads from the snapshot, because slot 7 has already been overwritten by then.
        auto v = [&](int s) { return before[std::size_t(ring.slot(s) - ring.store.data() + x)]; };
        float acc = (v(7) + v(6)) * taps[0];
        acc = acc + (v(8) + v(5)) * taps[1];
        acc = acc + (v(0) + v(4)) * taps[2];
        acc = acc + (v(1) + v(3)) * taps[3];
        // Exact float equality holds only because acc adds the pairs in the same order the kernel
        // does.
        EXPECT_EQ(ring.slot(7)[x], acc);
        EXPECT_EQ(ring.slot(k)[x], acc + v(2) * taps[4]);
        EXPECT_EQ(dst[x], gref::convert<uint16_t>(acc + v(2) * taps[4]));
        for (int s = 0; s < k; ++s)
            if (s != 7) {
                EXPECT_EQ(ring.slot(s)[x], v(s));
            }
    }
}

// Centre 0 with k 5 reads slots 3, 4, 0, 1, 2 top to bottom; centre k - 1
// wraps the other way (2, 3, 4, 0, 1).
TEST(GaussianColumnKernels, WindowWraps) {
    Ring ring(5, 4);
    // The powers of two 1, 2, 4, 8 and 16 in slots 0 to 4 let each weighted term be told apart in
    // the single output at x 0.
    for (int s = 0; s < 5; ++s) ring.slot(s)[0] = float(1 << s);
    // Distinct taps make every slot's weight visible: t0 weighs slot 3 and 2.
    const float taps[3] = {1.0f, 16.0f, 256.0f};
    float out = 0;
    kbr::gaussianColumn5_32f(ring.base, ring.pitch, 0, &out, 1, taps, 5, 0);
    // Centre 0 pairs slot 3 (8) with slot 2 (4) and slot 4 (16) with slot 1 (2), leaving slot 0
    // (1) as the centre: 12 + 288 + 256 = 556, exact in float.
    EXPECT_EQ(out, (8.0f + 4.0f) * 1.0f + (16.0f + 2.0f) * 16.0f + 1.0f * 256.0f);
    kbr::gaussianColumn5_32f(ring.base, ring.pitch, 4, &out, 1, taps, 5, 0);
    // Centre 4 pairs slot 2 (4) with slot 1 (2) and slot 3 (8) with slot 0 (1), with slot 4 (16)
    // at the centre: 6 + 144 + 4096 = 4246.
    EXPECT_EQ(out, (4.0f + 2.0f) * 1.0f + (8.0f + 1.0f) * 16.0f + 16.0f * 256.0f);
}

// Sums given straight by the centre row (t0 = 0, t1 = 1, k 3).
template <class D>
std::vector<D> convertThroughColumn(const std::vector<float>& sums) {
    const int64_t n = int64_t(sums.size());
    Ring ring(3, n);
    // Slots 0 and 2 stay zero and get weight 0, so each sum is exactly the centre value, NaN
    // included, and only the conversion is tested.
    for (int64_t x = 0; x < n; ++x) ring.slot(1)[x] = sums[std::size_t(x)];
    const float taps[2] = {0.0f, 1.0f};
    std::vector<D> out(static_cast<std::size_t>(n));
    kbr::gaussianColumnKernel(typeIndex<D>(), 3)(ring.base, ring.pitch, 1, out.data(), n, taps, 3, 0);
    return out;
}

TEST(GaussianColumnKernels, ConversionPins) {
    // Eight copies each, so both the vector body and the scalar tail see them.
    auto rep = [](std::initializer_list<float> v) {
        std::vector<float> s;
        for (float x : v)
            for (int i = 0; i < 9; ++i) s.push_back(x);
        return s;
    };
    const auto u8 = convertThroughColumn<uint8_t>(rep({254.5f, 255.5f, -0.4f, 2.5f, -0.6f, 3.5f}));
    // Under round-to-nearest-even: 254.5 gives 254; 255.5 gives 256, saturated to 255; -0.4 gives
    // 0; 2.5 gives 2; -0.6 gives -1, clamped to 0; 3.5 gives 4.
    const uint8_t want8[] = {254, 255, 0, 2, 0, 4};
    for (std::size_t i = 0; i < u8.size(); ++i) EXPECT_EQ(u8[i], want8[i / 9]) << i;
    const auto u16 = convertThroughColumn<uint16_t>(rep({3.5f, 65535.6f, 65535.4f, -3.0f, 2.5f}));
    // 65535.6 rounds to 65536 and saturates to 65535, 65535.4 rounds down to 65535, and -3 clamps
    // to 0.
    const uint16_t want16[] = {4, 65535, 65535, 0, 2};
    for (std::size_t i = 0; i < u16.size(); ++i) EXPECT_EQ(u16[i], want16[i / 9]) << i;
    const auto s16 = convertThroughColumn<int16_t>(rep({32767.5f, -32768.5f, -2.5f, 40000.0f}));
    // 32767.5 rounds to 32768 and saturates, -32768.5 rounds to the even -32768, and -2.5 gives
    // -2.
    const int16_t wants[] = {32767, -32768, -2, 32767};
    for (std::size_t i = 0; i < s16.size(); ++i) EXPECT_EQ(s16[i], wants[i / 9]) << i;
    {
        // Setting both MXCSR rounding-control bits (0x6000) selects round toward zero, so 3.7 and
        // 2.7 give 3 and 2 instead of 4 and 3. Indices 0, 8 and 3 sample different copies of the
        // 9.
        kbrtest::ScopedMxcsr truncating((_mm_getcsr() & ~0x6000u) | 0x6000u);
        EXPECT_EQ(convertThroughColumn<uint8_t>(rep({3.7f}))[0], 3);
        EXPECT_EQ(convertThroughColumn<uint16_t>(rep({3.7f}))[8], 3);
        EXPECT_EQ(convertThroughColumn<uint8_t>(rep({2.7f}))[3], 2);
    }
    // Every mode, the vector and scalar paths alike, and also the sums no
    // 16-bit output can hold (NaN and beyond 2^31).
    kbrtest::Rng rng(77);
    std::vector<float> any;
    // 203 random values plus 10 edge values give 213 entries; that count is not a multiple of a
    // vector width, so a scalar tail is left over.
    for (int i = 0; i < 203; ++i) any.push_back(float(rng.uniformReal(-70000.0, 70000.0)));
    for (float v : {0.5f, 1.5f, -0.5f, 255.5f, 65535.5f, 32767.5f, -32768.5f, 3e9f, -3e9f, std::nanf("")}) any.push_back(v);
    // Inside each rounding mode the kernel's output is held to gref::convert on the same sum.
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
        const auto a = convertThroughColumn<uint8_t>(any);
        const auto b = convertThroughColumn<uint16_t>(any);
        const auto c = convertThroughColumn<int16_t>(any);
        for (std::size_t i = 0; i < any.size(); ++i) {
            EXPECT_EQ(a[i], gref::convert<uint8_t>(any[i])) << m.name << " " << any[i];
            EXPECT_EQ(b[i], gref::convert<uint16_t>(any[i])) << m.name << " " << any[i];
            EXPECT_EQ(c[i], gref::convert<int16_t>(any[i])) << m.name << " " << any[i];
        }
    });
}

TEST(GaussianColumnKernels, NoCountWritesNothing) {
    for (int k : {3, 5, 7, 9}) {
        // t runs through all four type indices, and dst's 64 bytes are enough for 16 values of any
        // of them.
        for (int t = 0; t < 4; ++t) {
            Ring ring(k, 16);
            // Filling the whole store, scratch row included, with 3.0 lets the comparison against
            // the snapshot catch writes anywhere in the ring.
            for (float& v : ring.store) v = 3.0f;
            const std::vector<float> before(ring.store);
            const std::vector<float> taps = gref::gaussianTaps(k, 1.0f);
            float dst[16] = {};
            for (int64_t count : {0, -5})
                kbr::gaussianColumnKernel(t, k)(ring.base, ring.pitch, k / 2, dst, count, taps.data(), k, 1);
            EXPECT_EQ(ring.store, before);
            for (float v : dst) EXPECT_EQ(v, 0.0f);
        }
    }
}

}  // namespace
