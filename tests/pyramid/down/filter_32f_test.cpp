// The float smoothing kernels, one and three channels, against the
// reference, bit for bit: every width from k + 1 to 40 (three channels from
// k 7 on: k + 1 to 3r + 2, and 40) and every height from k + 1 to 2k + 3,
// source rows, steps and buffer at every float alignment within 16 bytes,
// each border flag word, padded buffer rows, random and negative taps, each
// rounding mode; the ring's last window; each call twice over garbage in
// the record.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "pyramid/down/kernels.h"
#include "reference_32f.h"
#include "support/bits.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using namespace kbrtest;

using Call32f = KernelCall<float, float>;

struct Form32f {
    std::string name;
    kbr::PyramidDownKernel<float, float> kernel;
    int channels, kSize;
};

std::vector<Form32f> forms32f() {
    std::vector<Form32f> forms{{"3 taps C1", kbr::pyrDownFilter3_32f_C1, 1, 3},
                               {"5 taps C1", kbr::pyrDownFilter5_32f_C1, 1, 5},
                               {"3 taps C3", kbr::pyrDownFilter3_32f_C3, 3, 3},
                               {"5 taps C3", kbr::pyrDownFilter5_32f_C3, 3, 5}};
    for (int k : {7, 9, 15, 17, 19, 21, 33}) forms.push_back({"k " + std::to_string(k) + " C1", kbr::pyrDownFilterN_32f_C1, 1, k});
    for (int k : {7, 9, 17, 19, 33}) forms.push_back({"k " + std::to_string(k) + " C3", kbr::pyrDownFilterN_32f_C3, 3, k});
    return forms;
}

// The widths of a form: k + 1 .. 40; for the three-channel any-size
// kernels k + 1 .. 3r + 2 (the widths around the middle rule's start) and
// 40.
std::vector<int> widthsOf(const Form32f& f) {
    const int r = f.kSize / 2, last = f.channels == 3 && f.kSize > 5 ? 3 * r + 2 : 40;
    std::vector<int> widths;
    for (int w = f.kSize + 1; w <= last; ++w) widths.push_back(w);
    if (last < 40) widths.push_back(40);
    return widths;
}

// Taps t0 .. tr: the binomial kernel normalised, random positive ones
// normalised, or random ones of both signs as given (a kernel whose sum was
// too small to normalise arrives so).
std::vector<float> randomTaps(Rng& rng, int kSize) {
    const int r = kSize / 2;
    std::vector<double> t(std::size_t(r) + 1);
    const int kind = int(rng.uniformInt(0, 2));
    for (int j = 0; j <= r; ++j) {
        if (kind == 0) {
            double c = 1;  // C(k - 1, r + j)
            for (int i = 1; i <= r - j; ++i) c = c * (kSize - 1 - (r - j) + i) / i;
            t[std::size_t(j)] = c;
        } else {
            t[std::size_t(j)] = kind == 1 ? rng.uniformReal(0.01, 1.0) : rng.uniformReal(-1.0, 1.0);
        }
    }
    double sum = t[0];
    for (int j = 1; j <= r; ++j) sum += 2 * t[std::size_t(j)];
    std::vector<float> taps;
    for (double v : t) taps.push_back(float(kind == 2 ? v : v / sum));
    return taps;
}

// Samples of mixed magnitudes, small dyadic values (many exact sums, where
// only the groupings that round apart differ), or values in [0, 1).
void fillFloats(TestImage<float>& image, Rng& rng) {
    switch (rng.uniformInt(0, 2)) {
        case 0: image.fillRandom(rng, -1000.0, 1000.0); break;
        case 1: image.fill([&](int, int, int) { return float(rng.uniformInt(-64, 64)) / 16.0f; }); break;
        default: image.fillRandom(rng, 0.0, 1.0); break;
    }
}

// One call against the reference, and the ring's last window: entry i holds
// the filtered row of offset h - 1 - r + i.
void expectReference(const Form32f& f, const CallShape& shape, Rng& rng) {
    const std::vector<float> taps = randomTaps(rng, f.kSize);
    Call32f call(shape, taps);
    fillFloats(call.image(), rng);
    const Reference32f ref = referenceSmooth32f(call.view(), taps, shape.flags);
    call.check(f.kernel, ref.out, rng.next());
    const int r = f.kSize / 2;
    for (int i = 0; i < f.kSize; ++i) {
        const std::vector<float>& expected = ref.row(shape.height - 1 - r + i, r);
        for (int64_t e = 0; e < call.n(); ++e)
            ASSERT_TRUE(sameResult(call.fixture().ring<float>(i)[e], expected[std::size_t(e)]))
                << describe(shape) << " window entry " << i << " element " << e;
    }
}

// Offsets by `alignment`: source, step slack and buffer each by 0, 4, 8 or
// 12 bytes.
CallShape shapeOf(const Form32f& f, int w, int h, int flags, int alignment) {
    return CallShape{w, h, f.channels, f.kSize, flags, 4 * (alignment % 4), (alignment / 4) % 4, (alignment / 2) % 5,
                     (alignment / 3) % 4, 0};
}

// 3 and 5 taps: every width with every height. Any size: the widths paired
// in turn with the heights, every one of each.
TEST(PyramidDownFilter32f, MatchesTheReference) {
    Rng rng(6201);
    int combo = 0;
    for (const Form32f& f : forms32f()) {
        SCOPED_TRACE(f.name);
        const std::vector<int> widths = widthsOf(f);
        std::vector<int> heights;
        for (int h = f.kSize + 1; h <= 2 * f.kSize + 3; ++h) heights.push_back(h);
        if (f.kSize <= 5) {
            for (int w : widths)
                for (int h : heights) {
                    expectReference(f, shapeOf(f, w, h, combo % 4, combo % 64), rng);
                    ++combo;
                    if (HasFatalFailure()) return;
                }
            continue;
        }
        const std::size_t count = std::max(widths.size(), heights.size());
        for (std::size_t i = 0; i < count; ++i, ++combo) {
            expectReference(f, shapeOf(f, widths[i % widths.size()], heights[i % heights.size()], combo % 4, combo % 64),
                            rng);
            if (HasFatalFailure()) return;
        }
    }
}

// Wide rows run many vector blocks between the mirrored ends.
TEST(PyramidDownFilter32f, MatchesTheReferenceOnWideRows) {
    Rng rng(6202);
    for (const Form32f& f : forms32f()) {
        if (f.kSize > 19) continue;
        for (int w : {127, 333, 1920}) {
            SCOPED_TRACE(f.name);
            expectReference(f, shapeOf(f, w, f.kSize + 2, 3, int(rng.uniformInt(0, 63))), rng);
            if (HasFatalFailure()) return;
        }
    }
}

// Every rounding mode: the kernels follow the caller's word and leave it as
// they found it.
TEST(PyramidDownFilter32f, FollowsTheCallersRoundingMode) {
    Rng rng(6203);
    forEachRoundingMode([&](const RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        for (const Form32f& f : forms32f())
            for (int w : {f.kSize + 1, f.kSize + 6, 41}) {
                SCOPED_TRACE(f.name);
                const uint32_t control = _mm_getcsr() & ~0x3Fu;
                expectReference(f, shapeOf(f, w, f.kSize + 3, 3, int(rng.uniformInt(0, 63))), rng);
                ASSERT_EQ(_mm_getcsr() & ~0x3Fu, control);
            }
    });
}

// With both flags cleared, a call reads the r rows above and below the
// region: it gives the inner rows of a mirrored call on the grown region,
// except where the any-size kernels order a row's ends by its phase (the
// reference test covers those).
TEST(PyramidDownFilter32f, ClearedFlagsEqualTheGrownRegion) {
    Rng rng(6204);
    for (const Form32f& f : forms32f()) {
        if (f.kSize > 5) continue;
        for (int w : {f.kSize + 1, f.kSize + 9, 26})
            for (int h : {f.kSize + 1, f.kSize + 4}) {
                SCOPED_TRACE(f.name);
                const int r = f.kSize / 2;
                const std::vector<float> taps = randomTaps(rng, f.kSize);
                Call32f inner(CallShape{w, h, f.channels, f.kSize, 0, 4, 3, 1, 1, 0}, taps);
                fillFloats(inner.image(), rng);
                Call32f grown(CallShape{w, h + 2 * r, f.channels, f.kSize, 3, 8, 0, 0, 0, 0}, taps);
                for (int y = 0; y < h + 2 * r; ++y)
                    for (int e = 0; e < w * f.channels; ++e) grown.image().row(y)[e] = inner.image().row(y - r)[e];
                const std::vector<float> all = grown.run(f.kernel);
                const std::vector<float> middle(all.begin() + std::ptrdiff_t(r * inner.n()),
                                                all.end() - std::ptrdiff_t(r * inner.n()));
                inner.check(f.kernel, middle, rng.next());
                if (HasFatalFailure()) return;
            }
    }
}

// Row or column j of an extent of `size` with the mirror at both ends.
int64_t mirrored(int64_t j, int64_t size) {
    if (j < 0) j = -j;
    return j > size - 1 ? 2 * (size - 1) - j : j;
}

// One NaN among finite samples: exactly the outputs of its channel whose
// mirrored window holds it are NaN.
TEST(PyramidDownFilter32f, NaNReachesExactlyTheWindowsHoldingIt) {
    Rng rng(6205);
    for (const Form32f& f : forms32f())
        for (int w : {f.kSize + 1, f.kSize + 7, 37}) {
            SCOPED_TRACE(f.name);
            const int r = f.kSize / 2, h = f.kSize + 3;
            const int x0 = int(rng.uniformInt(0, w - 1)), y0 = int(rng.uniformInt(0, h - 1));
            const int c0 = int(rng.uniformInt(0, f.channels - 1));
            Call32f call(shapeOf(f, w, h, 3, int(rng.uniformInt(0, 63))), randomTaps(rng, f.kSize));
            call.image().fillRandom(rng, -1.0, 1.0);
            call.image().at(x0, y0, c0) = NAN;
            const std::vector<float> out = call.run(f.kernel);
            const auto holds = [&](int64_t at, int64_t target, int64_t size) {
                for (int d = -r; d <= r; ++d)
                    if (mirrored(at + d, size) == target) return true;
                return false;
            };
            for (int y = 0; y < h; ++y)
                for (int64_t e = 0; e < call.n(); ++e) {
                    const bool reached = e % f.channels == c0 && holds(y, y0, h) && holds(e / f.channels, x0, w);
                    ASSERT_EQ(std::isnan(out[std::size_t(y * call.n() + e)]), reached)
                        << "w " << w << " NaN at " << x0 << ", " << y0 << " output row " << y << " element " << e;
                }
        }
}

// Infinities, NaNs, signed zeros, subnormals and sums that overflow follow
// the IEEE rules of each element's own order, as in the reference.
TEST(PyramidDownFilter32f, SpecialValuesFollowEachElementsOrder) {
    Rng rng(6206);
    const float specials[] = {INFINITY, -INFINITY, NAN, 0.0f, -0.0f, 3e38f, -3e38f, 1e-40f, -1e-42f};
    for (const Form32f& f : forms32f())
        for (int w : {f.kSize + 1, f.kSize + 6, 40}) {
            SCOPED_TRACE(f.name);
            const std::vector<float> taps = randomTaps(rng, f.kSize);
            const int flags = int(rng.uniformInt(0, 3));
            Call32f call(shapeOf(f, w, f.kSize + 4, flags, int(rng.uniformInt(0, 63))), taps);
            call.image().fill([&](int, int, int) {
                return rng.uniformInt(0, 9) == 0 ? specials[rng.uniformInt(0, 8)] : float(rng.uniformReal(-2.0, 2.0));
            });
            call.check(f.kernel, referenceSmooth32f(call.view(), taps, flags).out, rng.next());
            if (HasFatalFailure()) return;
        }
}

// Subnormal samples and products under flush-to-zero, then with
// denormals-are-zero too: each result as the reference gives it under the
// same word (and not as under the default one).
TEST(PyramidDownFilter32f, FollowsFlushToZeroAndDenormalsAreZero) {
    Rng rng(6207);
    const uint32_t base = _mm_getcsr();
    for (const uint32_t mode : {0x8000u, 0x8040u})
        for (const Form32f& f : forms32f()) {
            SCOPED_TRACE(f.name + (mode & 0x40u ? " FTZ DAZ" : " FTZ"));
            const std::vector<float> taps = randomTaps(rng, f.kSize);
            Call32f call(shapeOf(f, f.kSize + 9, f.kSize + 3, 3, int(rng.uniformInt(0, 63))), taps);
            call.image().fill([&](int, int, int) {
                const double scale = rng.uniformInt(0, 1) ? 0x1p-126 : 0x1p-120;
                return float(rng.uniformReal(-scale, scale));
            });
            const std::vector<float> ieee = referenceSmooth32f(call.view(), taps, 3).out;
            ScopedMxcsr word(base | mode);
            const std::vector<float> expected = referenceSmooth32f(call.view(), taps, 3).out;
            ASSERT_NE(std::memcmp(ieee.data(), expected.data(), ieee.size() * sizeof(float)), 0);
            call.check(f.kernel, expected, rng.next());
            ASSERT_EQ(_mm_getcsr() & ~0x3Fu, (base | mode) & ~0x3Fu);
            if (HasFatalFailure()) return;
        }
}

using kbrtest::bits;

// A quiet NaN with the payload p (and the sign of `negative`).
float nanWith(uint32_t p, bool negative = false) {
    return std::bit_cast<float>((negative ? 0xFFC00000u : 0x7FC00000u) | (p & 0x3FFFFFu));
}

// The halving kernel of a form: its kept elements are the whole kernel's
// even rows and pixels.
kbr::PyramidDownKernel<float, float> halvingOf(const Form32f& f) {
    if (f.channels == 1) return f.kSize == 3 ? kbr::pyrDownFilter3Halve_32f_C1
                                             : f.kSize == 5 ? kbr::pyrDownFilter5Halve_32f_C1
                                                            : kbr::pyrDownFilterNHalve_32f_C1;
    return f.kSize == 3 ? kbr::pyrDownFilter3Halve_32f_C3
                        : f.kSize == 5 ? kbr::pyrDownFilter5Halve_32f_C3 : kbr::pyrDownFilterNHalve_32f_C3;
}

// Where two NaNs meet, the operand the kernels take first gives its NaN:
// the sample over the tap, a NaN sample over a NaN tap times anything; the
// earlier term over the later one. Here with the 3-tap kernel: the samples
// all carry one NaN and the taps another, so every element carries the
// samples'; then finite taps with column 5 of every row one NaN (A) and
// columns 4 and 6 another (B): the row sum of column 5 adds its centre
// term (A) before the pair term (B), so the element carries A, where the
// pair term first would give B.
TEST(PyramidDownFilter32f, NaNOfTheFirstOperandComesOut) {
    const float a = nanWith(0x1234), b = nanWith(0x2345, true);
    const Form32f f{"3 taps C1", kbr::pyrDownFilter3_32f_C1, 1, 3};
    {
        Call32f call(shapeOf(f, 12, 6, 3, 0), std::vector<float>{a, b});
        call.image().fill([&](int, int, int) { return a; });
        for (float v : call.run(f.kernel)) ASSERT_EQ(bits(v), bits(a));
    }
    Call32f call(shapeOf(f, 12, 6, 3, 0), std::vector<float>{0.5f, 0.25f});
    call.image().fill([&](int x, int, int) { return x == 5 ? a : x == 4 || x == 6 ? b : 1.0f; });
    const std::vector<float> out = call.run(f.kernel);
    for (int y = 0; y < 6; ++y) ASSERT_EQ(bits(out[std::size_t(y * 12 + 5)]), bits(a)) << "row " << y;
}

// Samples and taps full of NaNs of different payloads and signs, every
// kernel whole and halving against the reference, which takes the operands
// of each operation in the kernels' order: bit for bit, NaN payloads
// included.
TEST(PyramidDownFilter32f, NaNPayloadsFollowTheOperandOrder) {
    Rng rng(6208);
    for (const Form32f& f : forms32f())
        for (int w : {f.kSize + 1, f.kSize + 6, 41}) {
            SCOPED_TRACE(f.name + " w " + std::to_string(w));
            std::vector<float> taps = randomTaps(rng, f.kSize);
            for (float& t : taps)
                if (rng.uniformInt(0, 3) == 0) t = nanWith(uint32_t(rng.next()), rng.uniformInt(0, 1) == 1);
            const int h = f.kSize + 4;
            Call32f call(shapeOf(f, w, h, 3, int(rng.uniformInt(0, 63))), taps);
            call.image().fill([&](int, int, int) {
                return rng.uniformInt(0, 2) == 0 ? nanWith(uint32_t(rng.next()), rng.uniformInt(0, 1) == 1)
                                                 : float(rng.uniformReal(-2.0, 2.0));
            });
            const std::vector<float> expected = referenceSmooth32f(call.view(), taps, 3).out;
            const std::vector<float> whole = call.run(f.kernel);
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(bits(whole[i]), bits(expected[i])) << "row " << int64_t(i) / call.n() << " element "
                                                                  << int64_t(i) % call.n();
            const std::vector<float> halved = call.run(halvingOf(f));
            const int64_t kept = f.channels * int64_t((w + 1) / 2);
            for (int64_t y = 0; 2 * y < h; ++y)
                for (int64_t e = 0; e < kept; ++e) {
                    const int64_t from = 2 * y * call.n() + (e / f.channels) * 2 * f.channels + e % f.channels;
                    ASSERT_EQ(bits(halved[std::size_t(y * call.n() + e)]), bits(expected[std::size_t(from)]))
                        << "halving, kept row " << y << " element " << e;
                }
        }
}

}  // namespace
