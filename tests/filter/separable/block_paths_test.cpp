// The vector paths that compute several outputs at once or regroup an order
// (row passes with one group of lanes, column passes of up to 15 rows, the
// 16-bit 8u row sums) against the orders as written, over every tail length
// of a run, several source alignments, signed zeros, NaN, denormals and
// cancellation, in every rounding mode, with denormals-are-zero and with
// flush-to-zero (where the orders are kept as written). The common odd
// kernel lengths 3 to 15 have paths of their own (the length a constant):
// every pass over every length around them, every tail and alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "filter/separable/separable_kernels.h"
#include "sep_reference.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using septest::Order;
using septest::RowOrderSpec;

// MXCSR words the paths must agree under: each rounding mode, then
// denormals-are-zero and flush-to-zero with rounding to nearest and down.
std::vector<uint32_t> mxcsrWords() {
    std::vector<uint32_t> words;
    for (const auto& m : kbrtest::kRoundingModes) words.push_back(0x1F80u | m.field);
    for (uint32_t extra : {0x0040u, 0x8000u, 0x8040u})
        for (uint32_t mode : {0x0000u, 0x2000u}) words.push_back(0x1F80u | extra | mode);
    return words;
}

// Floats with the values that tell regrouped sums apart: signed zeros,
// denormals, a NaN, huge values that cancel, and ordinary ones.
std::vector<float> awkwardFloats(kbrtest::Rng& rng, int n) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (auto& x : v) {
        switch (rng.uniformInt(0, 9)) {
            case 0: x = 0.0f; break;
            case 1: x = -0.0f; break;
            case 2: x = std::numeric_limits<float>::denorm_min() * float(rng.uniformInt(-9, 9)); break;
            case 3: x = rng.uniformInt(0, 1) ? 3e37f : -3e37f; break;
            case 4: x = rng.uniformInt(0, 30) == 0 ? NAN : 1.0f; break;
            default: x = float(rng.uniformReal(-1e4, 1e4));
        }
    }
    return v;
}

// Copies the taps into `storage` at a chosen address modulo 16.
template <class Tap>
Tap* placeTaps(const std::vector<Tap>& values, int offsetMod16, std::vector<uint8_t>& storage) {
    storage.assign(values.size() * sizeof(Tap) + 32, 0);
    uint8_t* p = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16 + offsetMod16;
    std::memcpy(p, values.data(), values.size() * sizeof(Tap));
    return reinterpret_cast<Tap*>(p);
}

// One row of w pixels, starting `shift` elements into its buffer, through a
// row pass; every interior output against the reference order. The
// interior run is w - kw + 1 outputs long, so widths kw .. kw + 40 give
// every tail of the blocks.
// negativeZeroSums, where given, counts the outputs that are a window sum of
// -0 times 1/divisor (a zero whose sign is not the divisor's).
template <class Src, class Tap, class Pass>
void checkRow(int ch, int kw, const std::vector<Src>& buffer, int shift, int w, const Tap* taps, int divisor,
              RowOrderSpec order, Pass&& pass, const char* what, int* negativeZeroSums = nullptr) {
    const Src* row = buffer.data() + shift * ch;
    std::vector<float> ring(std::size_t(w * ch) + 4, 7.0f);
    float* rows[1] = {ring.data()};
    std::vector<Src> line(std::size_t(3 * kw * ch + 8));
    const ImageSizeL size{w, 1};
    ASSERT_EQ(pass(row, rows, &size, taps, line.data()), StatusOk);
    const int a = (kw - 1) / 2;
    for (int x = a; x <= w - kw + a; ++x)
        for (int c = 0; c < ch; ++c) {
            std::vector<Src> b(static_cast<std::size_t>(kw));
            for (int j = 0; j < kw; ++j) b[std::size_t(j)] = row[(x - a + j) * ch + c];
            const float want = septest::windowValue(b, taps, kw, order, divisor);
            const float got = ring[std::size_t(x * ch + c)];
            // Where two NaNs meet, which one an addition passes on is the
            // compiler's choice of operand order: NaNs match any NaN.
            if (std::isnan(got) && std::isnan(want)) continue;
            ASSERT_EQ(std::memcmp(&got, &want, 4), 0)
                << what << " kw " << kw << " w " << w << " shift " << shift << " x " << x << " c " << c << ": " << got
                << " vs " << want << " mxcsr " << std::hex << _mm_getcsr();
            if (negativeZeroSums != nullptr && got == 0.0f && std::signbit(got) != (divisor < 0)) ++*negativeZeroSums;
        }
    EXPECT_EQ(ring[std::size_t(w * ch)], 7.0f) << what << ": a value past the row was written";
}

TEST(SeparableBlockPaths, FloatRowsWithOneGroupOfLanes) {
    kbrtest::Rng rng(41);
    for (uint32_t word : mxcsrWords()) {
        const kbrtest::ScopedMxcsr mxcsr(word);
        for (int offset : {0, 4, 8, 12, 2})
            for (int kw : {8, 9, 11, 12, 15, 16, 17, 18}) {
                const std::vector<float> tapValues = awkwardFloats(rng, kw);
                std::vector<uint8_t> storage;
                const float* taps = placeTaps(tapValues, offset, storage);
                const RowOrderSpec c1 = septest::alignedEight(taps, 4, kw);
                const std::vector<float> src = awkwardFloats(rng, 3 * (kw + 44));
                std::vector<uint16_t> src16(src.size());
                for (auto& v : src16) v = uint16_t(rng.uniformInt(0, 3) == 0 ? 0 : rng.uniformInt(0, 65535));
                for (int w = kw; w <= kw + 40; w += (w < kw + 20 ? 1 : 7))
                    for (int shift : {0, 1, 3}) {
                        checkRow<float, float>(
                            1, kw, src, shift, w, taps, 1, c1,
                            [&](const float* s, float* const* r, const ImageSizeL* z, const float* t, float* l) {
                                return kbr::sepFilterRowN_32f_C1(s, 0, r, z, t, kw, 0x03, 0.0f, l);
                            },
                            "32f C1");
                        checkRow<uint16_t, float>(
                            1, kw, src16, shift, w, taps, 1, c1,
                            [&](const uint16_t* s, float* const* r, const ImageSizeL* z, const float* t, uint16_t* l) {
                                return kbr::sepFilterRowN_16u_C1(s, 0, r, z, t, kw, 0x03, 0, l);
                            },
                            "16u C1");
                        checkRow<float, float>(
                            3, kw, src, shift, w, taps, 1, {Order::EightDescend, 0},
                            [&](const float* s, float* const* r, const ImageSizeL* z, const float* t, float* l) {
                                return kbr::sepFilterRowN_32f_C3(s, 0, r, z, t, kw, 0x03, nullptr, l);
                            },
                            "32f C3");
                    }
            }
    }
}

// Int16 taps too large for the exact sums: the 16s and 8u any-width passes
// keep their lane orders, folded where they have one group.
TEST(SeparableBlockPaths, IntRowsWithOneGroupOfLanes) {
    kbrtest::Rng rng(42);
    for (uint32_t word : mxcsrWords()) {
        const kbrtest::ScopedMxcsr mxcsr(word);
        for (int offset : {0, 2, 4, 6, 10, 1})
            for (int kw : {8, 9, 13, 15, 16, 22}) {
                std::vector<int16_t> tapValues(static_cast<std::size_t>(kw));
                for (auto& t : tapValues) t = int16_t(rng.uniformInt(-32768, 32767));
                std::vector<uint8_t> storage;
                const int16_t* taps = placeTaps(tapValues, offset, storage);
                std::vector<int16_t> src16(std::size_t(3 * (kw + 44)));
                for (auto& v : src16) v = int16_t(rng.uniformInt(-32768, 32767));
                std::vector<uint8_t> src8(src16.size());
                for (auto& v : src8) v = uint8_t(rng.uniformInt(0, 255));
                const int divisor = rng.uniformInt(0, 1) ? 3 : -7;
                for (int w = kw; w <= kw + 40; w += (w < kw + 20 ? 1 : 7))
                    for (int shift : {0, 1}) {
                        checkRow<int16_t, int16_t>(
                            1, kw, src16, shift, w, taps, divisor, {Order::EightLanes, 0},
                            [&](const int16_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, int16_t* l) {
                                return kbr::sepFilterRowN_16s_C1(s, 0, r, z, t, kw, 0x03, 0, divisor, l);
                            },
                            "16s C1");
                        checkRow<uint8_t, int16_t>(
                            1, kw, src8, shift, w, taps, divisor, {Order::EightLanes, 0},
                            [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, uint8_t* l) {
                                return kbr::sepFilterRowN_8u_C1(s, 0, r, z, t, kw, 0x03, 0, divisor, l);
                            },
                            "8u C1");
                        checkRow<uint8_t, int16_t>(
                            3, kw, src8, shift, w, taps, divisor, septest::alignedEight(taps, 2, kw),
                            [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, uint8_t* l) {
                                return kbr::sepFilterRowN_8u_C3(s, 0, r, z, t, kw, 0x03, nullptr, divisor, l);
                            },
                            "8u C3");
                    }
            }
    }
}

// 8u windows whose sums span at most 65536 integers go through 16-bit sums:
// the exact sum times 1/divisor, at the bound and just past it, with
// negative taps, for the fixed and any-width passes.
TEST(SeparableBlockPaths, EightBitSixteenBitSums) {
    kbrtest::Rng rng(43);
    // Tap sets by the sum of their magnitudes: 257 (255 x 257 = 65535, the
    // last that fits), 258 (past it), small mixed signs, one of -257.
    auto tapsOf = [&](int kw, int magnitude, bool mixed) {
        std::vector<int16_t> t(static_cast<std::size_t>(kw), 0);
        int left = magnitude;
        for (int j = 0; j < kw; ++j) {
            const int v = j == kw - 1 ? left : std::min(left, int(rng.uniformInt(0, 2 * magnitude / kw + 1)));
            left -= v;
            t[std::size_t(j)] = int16_t(mixed && rng.uniformInt(0, 1) ? -v : v);
        }
        return t;
    };
    std::vector<uint8_t> src(3 * 80);
    for (auto& v : src) v = uint8_t(rng.uniformInt(0, 3) == 0 ? 255 : rng.uniformInt(0, 255));
    for (uint32_t word : mxcsrWords())
    for (int kw : {3, 5, 1, 2, 7, 9, 12, 31, 33})
        for (int magnitude : {257, 258, 40})
            for (bool mixed : {false, true}) {
                std::vector<int16_t> taps = tapsOf(kw, magnitude, mixed);
                if (kw == 9 && magnitude == 257 && mixed) std::fill(taps.begin(), taps.end(), int16_t(0)), taps[4] = -257;
                for (int divisor : {16, -3}) {
                    const kbrtest::ScopedMxcsr mxcsr(word);
                    // Each pass's own order: the exact sum for the fixed
                    // lengths, and for the others their order, which adds
                    // exact integers here and gives the exact sum but for
                    // the sign of a zero when rounding down.
                    const RowOrderSpec o1 = septest::rowOrderOf(septest::Type::T8u, 1, kw, taps.data());
                    const RowOrderSpec o3 = septest::rowOrderOf(septest::Type::T8u, 3, kw, taps.data());
                    for (int w = std::max(kw, 1); w <= kw + 40; ++w) {
                        auto c1 = [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t,
                                      uint8_t* l) {
                            if (kw == 3) return kbr::sepFilterRow3_8u_C1(s, 0, r, z, t, 0x03, 0, divisor, l);
                            if (kw == 5) return kbr::sepFilterRow5_8u_C1(s, 0, r, z, t, 0x03, 0, divisor, l);
                            return kbr::sepFilterRowN_8u_C1(s, 0, r, z, t, kw, 0x03, 0, divisor, l);
                        };
                        auto c3 = [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t,
                                      uint8_t* l) {
                            if (kw == 3) return kbr::sepFilterRow3_8u_C3(s, 0, r, z, t, 0x03, nullptr, divisor, l);
                            if (kw == 5) return kbr::sepFilterRow5_8u_C3(s, 0, r, z, t, 0x03, nullptr, divisor, l);
                            return kbr::sepFilterRowN_8u_C3(s, 0, r, z, t, kw, 0x03, nullptr, divisor, l);
                        };
                        checkRow<uint8_t, int16_t>(1, kw, src, w % 3, w, taps.data(), divisor, o1, c1, "8u C1");
                        checkRow<uint8_t, int16_t>(3, kw, src, w % 2, w, taps.data(), divisor, o3, c3, "8u C3");
                    }
                }
            }
}

// Windows that cancel exactly. Where every partial sum is an exact integer
// below 2^24 the passes may form the sum in integers, which makes a zero sum
// +0. An ordered single-precision sum of such terms is the same value in
// every mode, and the same zero too except when rounding down, where
// x + (-x) is -0: so the 16s passes and the 8u any-width passes (defined by
// their orders) must give -0 sums when rounding down and +0 otherwise, and
// the 8u fixed-length passes (the exact sum rounded once) +0 in every mode.
// The value then takes the divisor's sign.
TEST(SeparableBlockPaths, CancellingIntWindowsKeepTheirZeroSign) {
    using septest::Type;
    kbrtest::Rng rng(45);
    for (uint32_t word : mxcsrWords()) {
        const kbrtest::ScopedMxcsr mxcsr(word);
        const bool down = (word & 0x6000) == 0x2000;
        for (int kw : {2, 3, 4, 5, 7, 8, 9, 12, 16, 17})
            for (int offset : {0, 2, 6}) {
                // Pairs of opposite taps; an odd kernel ends with a zero.
                std::vector<int16_t> tapValues(static_cast<std::size_t>(kw), 0);
                for (int j = 0; j + 1 < kw; j += 2) {
                    const int v = int(rng.uniformInt(1, 40));
                    tapValues[std::size_t(j)] = int16_t(v);
                    tapValues[std::size_t(j + 1)] = int16_t(-v);
                }
                std::vector<uint8_t> storage;
                const int16_t* taps = placeTaps(tapValues, offset, storage);
                // Runs of one value, inside which every window cancels,
                // between random stretches.
                const std::size_t n = std::size_t(4 * (kw + 44));
                std::vector<uint8_t> src8(n);
                std::vector<int16_t> src16(n);
                int v8 = 0, v16 = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    if (i % 80 == 0) v8 = int(rng.uniformInt(1, 255)), v16 = int(rng.uniformInt(-32768, 32767));
                    const bool run = i % 80 < 72;
                    src8[i] = uint8_t(run ? v8 : rng.uniformInt(0, 255));
                    src16[i] = int16_t(run ? v16 : rng.uniformInt(-32768, 32767));
                }
                for (int divisor : {7, -7}) {
                    int zeros16 = 0, zeros8Any = 0, zeros8Fixed = 0;
                    for (int w = kw; w <= kw + 40; w += (w < kw + 20 ? 1 : 7)) {
                        const int shift = w % 2;
                        auto r16 = [&](int ch) { return septest::rowOrderOf(Type::T16s, ch, kw, taps); };
                        auto r8 = [&](int ch) { return septest::rowOrderOf(Type::T8u, ch, kw, taps); };
                        const bool fixed = kw == 3 || kw == 5;
                        int* zeros8 = fixed ? &zeros8Fixed : &zeros8Any;
                        checkRow<int16_t, int16_t>(
                            1, kw, src16, shift, w, taps, divisor, r16(1),
                            [&](const int16_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, int16_t* l) {
                                return kbr::sepRowDispatch_16s_C1(s, 0, r, *z, t, kw, 0x03, 0, divisor, l);
                            },
                            "16s C1", &zeros16);
                        checkRow<int16_t, int16_t>(
                            3, kw, src16, shift, w, taps, divisor, r16(3),
                            [&](const int16_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, int16_t* l) {
                                return kbr::sepRowDispatch_16s_C3(s, 0, r, *z, t, kw, 0x03, nullptr, divisor, l);
                            },
                            "16s C3", &zeros16);
                        checkRow<int16_t, int16_t>(
                            4, kw, src16, shift, w, taps, divisor, r16(4),
                            [&](const int16_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, int16_t* l) {
                                return kbr::sepFilterRowN_16s_C4(s, 0, r, *z, t, kw, 0x03, nullptr, divisor, l);
                            },
                            "16s C4", &zeros16);
                        checkRow<uint8_t, int16_t>(
                            1, kw, src8, shift, w, taps, divisor, r8(1),
                            [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, uint8_t* l) {
                                return kbr::sepRowDispatch_8u_C1(s, 0, r, *z, t, kw, 0x03, 0, divisor, l);
                            },
                            "8u C1", zeros8);
                        checkRow<uint8_t, int16_t>(
                            3, kw, src8, shift, w, taps, divisor, r8(3),
                            [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, uint8_t* l) {
                                return kbr::sepRowDispatch_8u_C3(s, 0, r, *z, t, kw, 0x03, nullptr, divisor, l);
                            },
                            "8u C3", zeros8);
                        checkRow<uint8_t, int16_t>(
                            4, kw, src8, shift, w, taps, divisor, r8(4),
                            [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, uint8_t* l) {
                                return kbr::sepFilterRowN_8u_C4(s, 0, r, *z, t, kw, 0x03, nullptr, divisor, l);
                            },
                            "8u C4", &zeros8Any);
                    }
                    // The data reaches the case: -0 sums exactly where the
                    // pass adds in order and rounds down.
                    const std::string at = "kw " + std::to_string(kw) + " mxcsr " + std::to_string(word);
                    if (down) EXPECT_GT(zeros16, 0) << at;
                    else EXPECT_EQ(zeros16, 0) << at;
                    if (down) EXPECT_GT(zeros8Any, 0) << at;
                    else EXPECT_EQ(zeros8Any, 0) << at;
                    EXPECT_EQ(zeros8Fixed, 0) << at;
                }
            }
    }
}

// The column order as written: two runs, eight partial sums per group of
// eight from Q0 = s, the rest highest first; then the type's finish.
float columnLiteral(const std::vector<float>& T, int rs) {
    const int kh = int(T.size());
    auto run = [&](float s, int from, int n) {
        const int e = n & ~7;
        if (e > 0) {
            float q[8] = {s, 0, 0, 0, 0, 0, 0, 0};
            for (int g = 0; g < e; g += 8)
                for (int l = 0; l < 8; ++l) q[l] = q[l] + T[std::size_t(from + g + l)];
            s = q[0];
            for (int l = 1; l < 8; ++l) s = s + q[l];
        }
        for (int t = n - 1; t >= e; --t) s = s + T[std::size_t(from + t)];
        return s;
    };
    return run(run(0.0f, 0, kh - rs), kh - rs, rs);
}

template <class Dst, class Tap, class Column>
void checkColumn(int kh, int rs, int64_t n, const std::vector<std::vector<float>>& rows, const Tap* taps, int divisor,
                 Column&& column, const char* what) {
    std::vector<float*> ptrs;
    for (const auto& r : rows) ptrs.push_back(const_cast<float*>(r.data()));
    std::vector<Dst> dst(std::size_t(n) + 1, Dst(99));
    const ImageSizeL size{n, kh};
    column(ptrs.data(), dst.data(), size, taps, rs);
    for (int64_t x = 0; x < n; ++x) {
        std::vector<float> T(static_cast<std::size_t>(kh));
        for (int j = 0; j < kh; ++j)
            T[std::size_t(j)] = float(septest::tapAt(taps, j)) * rows[std::size_t((rs + j) % kh)][std::size_t(x)];
        const Dst want = septest::finishColumn<Dst>(columnLiteral(T, rs), divisor, std::is_same_v<Tap, int16_t>);
        if constexpr (std::is_same_v<Dst, float>)
            if (std::isnan(dst[std::size_t(x)]) && std::isnan(want)) continue;
        ASSERT_EQ(std::memcmp(&dst[std::size_t(x)], &want, sizeof(Dst)), 0)
            << what << " kh " << kh << " rs " << rs << " n " << n << " x " << x << " mxcsr " << std::hex << _mm_getcsr();
    }
    EXPECT_EQ(dst[std::size_t(n)], Dst(99)) << what;
}

TEST(SeparableBlockPaths, ColumnsOfEveryHeightBelowSixteen) {
    kbrtest::Rng rng(44);
    for (uint32_t word : mxcsrWords()) {
        const kbrtest::ScopedMxcsr mxcsr(word);
        for (int kh : {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17}) {
            const std::vector<float> ftaps = awkwardFloats(rng, kh);
            std::vector<int16_t> itaps(static_cast<std::size_t>(kh));
            for (auto& t : itaps) t = int16_t(rng.uniformInt(-300, 300));
            std::vector<std::vector<float>> rows;
            for (int i = 0; i < kh; ++i) rows.push_back(awkwardFloats(rng, 40));
            for (int rs = 0; rs < kh; ++rs)
                for (int64_t n : {1, 3, 4, 15, 16, 17, 21, 32, 37}) {
                    auto f32 = [&](float* const* r, float* d, ImageSizeL z, const float* t, int s) {
                        kbr::sepColumnDispatch_32f(r, d, 0, z, t, kh, s, nullptr);
                    };
                    auto u16 = [&](float* const* r, uint16_t* d, ImageSizeL z, const float* t, int s) {
                        kbr::sepColumnDispatch_16u(r, d, 0, z, t, kh, s, nullptr);
                    };
                    auto s16 = [&](float* const* r, int16_t* d, ImageSizeL z, const int16_t* t, int s) {
                        kbr::sepColumnDispatch_16s(r, d, 0, z, t, kh, 7, s, nullptr);
                    };
                    auto u8 = [&](float* const* r, uint8_t* d, ImageSizeL z, const int16_t* t, int s) {
                        kbr::sepColumnDispatch_8u(r, d, 0, z, t, kh, -3, s, nullptr);
                    };
                    checkColumn<float>(kh, rs, n, rows, ftaps.data(), 1, f32, "32f");
                    checkColumn<uint16_t>(kh, rs, n, rows, ftaps.data(), 1, u16, "16u");
                    checkColumn<int16_t>(kh, rs, n, rows, itaps.data(), 7, s16, "16s");
                    checkColumn<uint8_t>(kh, rs, n, rows, itaps.data(), -3, u8, "8u");
                }
        }
    }
}

// The row passes whose block loops take the common odd widths as constants,
// and their neighbours (the widths below eight, whose three-channel 32f
// sum is one sum from 0, take the blocks too): every float-tap pass (one,
// three and four channels) in its own order, every tail of the interior run (widths kw .. kw + 40
// cover the blocks of 8 and 16 outputs), every source alignment, taps on
// and off a 16-byte boundary (the constant width serves the aligned split).
TEST(SeparableBlockPaths, FloatRowsOfEveryCommonWidth) {
    using septest::Type;
    kbrtest::Rng rng(46);
    const std::vector<uint32_t> words = mxcsrWords();
    for (std::size_t wi = 0; wi < words.size(); ++wi) {
        const kbrtest::ScopedMxcsr mxcsr(words[wi]);
        // Every width in round-to-nearest, a sample in the other words.
        const int step = wi == 0 ? 1 : 5;
        for (int kw : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 15})
            for (int offset : {0, 4, 2}) {
                const std::vector<float> tapValues = awkwardFloats(rng, kw);
                std::vector<uint8_t> storage;
                const float* taps = placeTaps(tapValues, offset, storage);
                const std::vector<float> src = awkwardFloats(rng, 4 * (kw + 44));
                std::vector<uint16_t> src16(src.size());
                for (auto& v : src16) v = uint16_t(rng.uniformInt(0, 3) == 0 ? 65535 : rng.uniformInt(0, 65535));
                for (int w = kw; w <= kw + 40; w += step)
                    for (int shift = 0; shift < 4; ++shift)
                        for (int ch : {1, 3, 4}) {
                            auto f32 = [&](const float* s, float* const* r, const ImageSizeL* z, const float* t,
                                           float* l) {
                                if (ch == 1) return kbr::sepRowDispatch_32f_C1(s, 0, r, *z, t, kw, 0x03, 0.0f, l);
                                if (ch == 3) return kbr::sepRowDispatch_32f_C3(s, 0, r, *z, t, kw, 0x03, nullptr, l);
                                return kbr::sepFilterRowN_32f_C4(s, 0, r, *z, t, kw, 0x03, nullptr, l);
                            };
                            auto u16 = [&](const uint16_t* s, float* const* r, const ImageSizeL* z, const float* t,
                                           uint16_t* l) {
                                if (ch == 1) return kbr::sepRowDispatch_16u_C1(s, 0, r, *z, t, kw, 0x03, 0, l);
                                if (ch == 3) return kbr::sepRowDispatch_16u_C3(s, 0, r, *z, t, kw, 0x03, nullptr, l);
                                return kbr::sepFilterRowN_16u_C4(s, 0, r, *z, t, kw, 0x03, nullptr, l);
                            };
                            checkRow<float, float>(ch, kw, src, shift, w, taps, 1,
                                                   septest::rowOrderOf(Type::T32f, ch, kw, taps), f32, "32f");
                            checkRow<uint16_t, float>(ch, kw, src16, shift, w, taps, 1,
                                                      septest::rowOrderOf(Type::T16u, ch, kw, taps), u16, "16u");
                        }
            }
    }
}

// The 16-bit byte sums with the common odd widths as constants: one, three
// and four channels, taps of one sign and of both (the biased sums), at the
// 16-bit bound, every tail of the 16-output blocks, every source alignment.
TEST(SeparableBlockPaths, EightBitSumsOfEveryCommonWidth) {
    using septest::Type;
    kbrtest::Rng rng(47);
    std::vector<uint8_t> src(4 * 100);
    for (auto& v : src) v = uint8_t(rng.uniformInt(0, 3) == 0 ? 255 : rng.uniformInt(0, 255));
    for (uint32_t word : {0x1F80u, 0x3F80u, 0x9FC0u}) {
        const kbrtest::ScopedMxcsr mxcsr(word);
        for (int kw : {7, 9, 11, 13, 15})
            for (bool mixed : {false, true}) {
                // Magnitudes summing to 257: 255 x 257 = 65535, the widest
                // range the 16-bit sums take.
                std::vector<int16_t> taps(static_cast<std::size_t>(kw), 1);
                taps[std::size_t(kw / 2)] = int16_t(257 - (kw - 1));
                if (mixed)
                    for (int j = 0; j < kw; j += 2) taps[std::size_t(j)] = int16_t(-taps[std::size_t(j)]);
                for (int divisor : {16, -3})
                    for (int w = kw; w <= kw + 40; ++w)
                        for (int ch : {1, 3, 4}) {
                            auto pass = [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t,
                                            uint8_t* l) {
                                if (ch == 1) return kbr::sepRowDispatch_8u_C1(s, 0, r, *z, t, kw, 0x03, 0, divisor, l);
                                if (ch == 3)
                                    return kbr::sepRowDispatch_8u_C3(s, 0, r, *z, t, kw, 0x03, nullptr, divisor, l);
                                return kbr::sepFilterRowN_8u_C4(s, 0, r, *z, t, kw, 0x03, nullptr, divisor, l);
                            };
                            checkRow<uint8_t, int16_t>(ch, kw, src, w % 4, w, taps.data(), divisor,
                                                       septest::rowOrderOf(Type::T8u, ch, kw, taps.data()), pass,
                                                       "8u");
                        }
            }
    }
}

// Column passes of the common odd heights, whose terms unroll in blocks of
// 32 outputs: every ring start, every length from 1 to 72 (each tail of the
// blocks of 32, 16 and 4), ring rows at each 4-byte alignment, integer
// destinations with values below, above and far beyond their range (their
// vector stores saturate the lower bound), with and without a source row to
// fetch on the way.
TEST(SeparableBlockPaths, ColumnsOfEveryCommonHeight) {
    kbrtest::Rng rng(48);
    const std::vector<uint32_t> words = mxcsrWords();
    std::vector<uint8_t> nextRow(4 * 72 + 64, 1);
    for (std::size_t wi = 0; wi < words.size(); ++wi) {
        const kbrtest::ScopedMxcsr mxcsr(words[wi]);
        for (int kh : {3, 5, 7, 9, 11, 13, 15}) {
            const std::vector<float> ftaps = awkwardFloats(rng, kh);
            std::vector<int16_t> itaps(static_cast<std::size_t>(kh));
            for (auto& t : itaps) t = int16_t(rng.uniformInt(-300, 300));
            // Each ring row starts `kh % 4` floats into its buffer, so the
            // heights between them see every alignment.
            std::vector<std::vector<float>> rows;
            for (int i = 0; i < kh; ++i) {
                std::vector<float> r = awkwardFloats(rng, 72 + 3);
                for (auto& v : r)
                    if (rng.uniformInt(0, 7) == 0) v = float(rng.uniformReal(-70000.0, 70000.0));
                rows.push_back(std::vector<float>(r.begin() + (i + kh) % 4, r.end()));
            }
            for (int rs = 0; rs < kh; ++rs)
                for (int64_t n = 1; n <= 72; n += (wi == 0 ? 1 : 5)) {
                    const kbr::SourcePrefetch next{nextRow.data() + n % 64, 4};
                    const kbr::SourcePrefetch* fetch = n % 2 ? &next : nullptr;
                    auto f32 = [&](float* const* r, float* d, ImageSizeL z, const float* t, int s) {
                        kbr::sepColumnDispatch_32f(r, d, 0, z, t, kh, s, nullptr, fetch);
                    };
                    auto u16 = [&](float* const* r, uint16_t* d, ImageSizeL z, const float* t, int s) {
                        kbr::sepColumnDispatch_16u(r, d, 0, z, t, kh, s, nullptr, fetch);
                    };
                    auto s16 = [&](float* const* r, int16_t* d, ImageSizeL z, const int16_t* t, int s) {
                        kbr::sepColumnDispatch_16s(r, d, 0, z, t, kh, 3, s, nullptr, fetch);
                    };
                    auto u8 = [&](float* const* r, uint8_t* d, ImageSizeL z, const int16_t* t, int s) {
                        kbr::sepColumnDispatch_8u(r, d, 0, z, t, kh, -3, s, nullptr, fetch);
                    };
                    checkColumn<float>(kh, rs, n, rows, ftaps.data(), 1, f32, "32f");
                    checkColumn<uint16_t>(kh, rs, n, rows, ftaps.data(), 1, u16, "16u");
                    checkColumn<int16_t>(kh, rs, n, rows, itaps.data(), 3, s16, "16s");
                    checkColumn<uint8_t>(kh, rs, n, rows, itaps.data(), -3, u8, "8u");
                }
        }
    }
}

}  // namespace
