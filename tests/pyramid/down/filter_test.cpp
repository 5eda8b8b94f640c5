// The integer smoothing kernels that write the buffer, 16u and 8u, against
// the reference, bit for bit: 3 and 5 taps over every width from k + 1 to 40
// and height from k + 1 to 2k + 3, the any-size kernels of sizes 7 to 65 over
// widths k + 1 to k + 20 and 29 and heights k + 1 to 2k + 3, wide rows, every
// source alignment, odd steps, each border flag word, padded buffer rows,
// random and negative taps; each call twice over garbage in the record.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "harness.h"
#include "pyramid/down/kernels.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using namespace kbrtest;

template <class Sample, class Out>
struct Form {
    std::string name;
    kbr::PyramidDownKernel<Sample, Out> kernel;
    int channels, kSize;
};

constexpr int kAnySizes[] = {7, 9, 11, 15, 17, 33, 65};

// The forms of one sample type: its four kernels of 3 and 5 taps and its two
// any-size kernels at every size above. Family::kKernels lists 3 taps C1, 5
// taps C1, 3 taps C3, 5 taps C3, any size C1, any size C3.
template <class Family>
std::vector<Form<typename Family::Sample, typename Family::Out>> formsOf() {
    const auto& k = Family::kKernels;
    std::vector<Form<typename Family::Sample, typename Family::Out>> forms{
        {"3 taps C1", k[0], 1, 3}, {"5 taps C1", k[1], 1, 5}, {"3 taps C3", k[2], 3, 3}, {"5 taps C3", k[3], 3, 5}};
    for (int size : kAnySizes) {
        forms.push_back({"k " + std::to_string(size) + " C1", k[4], 1, size});
        forms.push_back({"k " + std::to_string(size) + " C3", k[5], 3, size});
    }
    return forms;
}

// t0 .. tr of the binomial kernel of size k, scaled to about `sum`.
std::vector<int16_t> binomialTaps(int kSize, double sum) {
    std::vector<int16_t> taps;
    const int r = kSize / 2;
    for (int j = 0; j <= r; ++j) {
        double c = 1;  // C(k - 1, r + j)
        for (int i = 1; i <= r - j; ++i) c = c * (kSize - 1 - (r - j) + i) / i;
        taps.push_back(int16_t(std::lround(c * sum / std::ldexp(1.0, kSize - 1))));
    }
    return taps;
}

// 16u: Q12 taps; random ones (negative too) inside |t0| + 2 * sum |tj| <=
// 32768, the bound that keeps the row sums exact.
struct Family16u {
    using Sample = uint16_t;
    using Out = int32_t;
    static constexpr int kRowShift = 10, kShift = 11;

    static constexpr kbr::PyramidDownKernel<Sample, Out> kKernels[] = {
        kbr::pyrDownFilter3_16u_C1, kbr::pyrDownFilter5_16u_C1, kbr::pyrDownFilter3_16u_C3,
        kbr::pyrDownFilter5_16u_C3, kbr::pyrDownFilterN_16u_C1, kbr::pyrDownFilterN_16u_C3};
    static std::vector<int16_t> randomTaps(Rng& rng, int kSize) {
        const int r = kSize / 2;
        if (rng.uniformInt(0, 2) == 0) return binomialTaps(kSize, 4096);
        std::vector<int16_t> taps{int16_t(rng.uniformInt(-12000, 12000))};
        const int64_t share = (32768 - std::abs(int64_t(taps[0]))) / (2 * r);
        for (int j = 1; j <= r; ++j) taps.push_back(int16_t(rng.uniformInt(-share, share)));
        return taps;
    }
};

// 8u: Q13 taps, or any int16 taps at all: up to size 257 the row sums of
// 8-bit samples stay exact, and the column sums pass the int16 range (and
// 2^31) on both sides.
struct Family8u {
    using Sample = uint8_t;
    using Out = int16_t;
    static constexpr int kRowShift = 8, kShift = 15;

    static constexpr kbr::PyramidDownKernel<Sample, Out> kKernels[] = {
        kbr::pyrDownFilter3_8u_C1, kbr::pyrDownFilter5_8u_C1, kbr::pyrDownFilter3_8u_C3,
        kbr::pyrDownFilter5_8u_C3, kbr::pyrDownFilterN_8u_C1, kbr::pyrDownFilterN_8u_C3};
    static std::vector<int16_t> randomTaps(Rng& rng, int kSize) {
        if (rng.uniformInt(0, 2) == 0) return binomialTaps(kSize, 8192);
        std::vector<int16_t> taps;
        for (int j = 0; j <= kSize / 2; ++j) taps.push_back(int16_t(rng.uniformInt(-32768, 32767)));
        return taps;
    }
};

template <class Family>
class PyramidDownFilter : public testing::Test {
protected:
    using Sample = typename Family::Sample;
    using Out = typename Family::Out;

    // One call of `form` on random data against the reference, with the
    // ring's last window.
    void expectReference(const Form<Sample, Out>& f, const CallShape& shape, Rng& rng) {
        KernelCall<Sample, Out> call(shape, Family::randomTaps(rng, f.kSize));
        fillSamples(call.image(), rng);
        call.check(f.kernel, call.reference(Family::kRowShift), rng.next());
        call.expectLastWindow(Family::kRowShift);
    }
    // `alignment` picks one of the sample addresses within 16 bytes.
    CallShape shape(const Form<Sample, Out>& f, int w, int h, int flags, int alignment, Rng& rng) const {
        const int offset = alignment % (16 / int(sizeof(Sample))) * int(sizeof(Sample));
        return CallShape{w,      h, f.channels, f.kSize, flags, offset, int(rng.uniformInt(0, 5)), int(rng.uniformInt(0, 5)),
                         int(rng.uniformInt(0, 7)), Family::kShift};
    }
};

using Families = testing::Types<Family16u, Family8u>;
TYPED_TEST_SUITE(PyramidDownFilter, Families);

// 3 and 5 taps: every width and height. Any size: every width of k + 1 ..
// k + 20 and 29, paired up in turn with the heights of k + 1 .. 2k + 3
// (sizes 33 and 65: with heights spread from the first to the last).
TYPED_TEST(PyramidDownFilter, MatchesTheReference) {
    Rng rng(5901);
    int combo = 0;
    for (const auto& f : formsOf<TypeParam>()) {
        SCOPED_TRACE(f.name);
        std::vector<int> widths, heights;
        for (int h = f.kSize + 1; h <= 2 * f.kSize + 3; ++h) heights.push_back(h);
        if (f.kSize <= 5) {
            for (int w = f.kSize + 1; w <= 40; ++w)
                for (int h : heights) {
                    this->expectReference(f, this->shape(f, w, h, combo % 4, combo % 16, rng), rng);
                    ++combo;
                    if (this->HasFatalFailure()) return;
                }
            continue;
        }
        for (int w = f.kSize + 1; w <= f.kSize + 20; ++w) widths.push_back(w);
        if (29 > f.kSize) widths.push_back(29);
        // Up to size 17 every height in turn; the larger sizes spread the
        // widths' calls over the heights from the first to the last.
        const bool everyHeight = f.kSize <= 17;
        const std::size_t count = everyHeight ? std::max(widths.size(), heights.size()) : widths.size();
        for (std::size_t i = 0; i < count; ++i, ++combo) {
            const std::size_t hi = everyHeight ? i % heights.size() : i * (heights.size() - 1) / (count - 1);
            const int w = widths[i % widths.size()], h = heights[hi];
            this->expectReference(f, this->shape(f, w, h, combo % 4, combo % 16, rng), rng);
            if (this->HasFatalFailure()) return;
        }
    }
}

// Wide rows run many vector blocks between the scalar edges and tails.
TYPED_TEST(PyramidDownFilter, MatchesTheReferenceOnWideRows) {
    Rng rng(5902);
    for (const auto& f : formsOf<TypeParam>()) {
        if (f.kSize > 17) continue;
        for (int w : {127, 333, 1920}) {
            SCOPED_TRACE(f.name);
            this->expectReference(f, this->shape(f, w, f.kSize + 2, 3, int(rng.uniformInt(0, 15)), rng), rng);
            if (this->HasFatalFailure()) return;
        }
    }
}

// The any-size column pass goes through blocks of 64, 16 and 8 elements
// (AVX2; SSE3 32 and 8) before the tail: rows whose body ends at every
// multiple of 8 past a whole number of the largest blocks, with every tail,
// for an odd and an even radius.
TYPED_TEST(PyramidDownFilter, AnySizeMatchesTheReferenceAfterEveryBlock) {
    Rng rng(5906);
    int combo = 0;
    for (const auto& f : formsOf<TypeParam>()) {
        if (f.kSize != 7 && f.kSize != 9) continue;
        SCOPED_TRACE(f.name);
        const int first = f.channels == 1 ? 64 : 22, last = f.channels == 1 ? 127 : 43;
        for (int w = first; w <= last; ++w, ++combo) {
            this->expectReference(f, this->shape(f, w, f.kSize + 2, combo % 4, combo % 16, rng), rng);
            if (this->HasFatalFailure()) return;
        }
    }
}

// The body's conversion follows the caller's rounding mode, which the call
// leaves as it found it; the tail rounds halves up in every mode.
TYPED_TEST(PyramidDownFilter, BodyRoundsInTheCallersMode) {
    using Sample = typename TypeParam::Sample;
    using Out = typename TypeParam::Out;
    Rng rng(5903);
    forEachRoundingMode([&](const RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        for (const auto& f : formsOf<TypeParam>())
            for (int w : {f.kSize + 1, f.kSize + 4, 23}) {
                SCOPED_TRACE(f.name);
                if (w <= f.kSize) continue;
                const CallShape shape{w, f.kSize + 3, f.channels, f.kSize, 3, 0, 1, 1, 0, TypeParam::kShift};
                KernelCall<Sample, Out> call(shape, binomialTaps(f.kSize, TypeParam::kShift == 11 ? 4096 : 8192));
                call.image().fillRandom(rng, 0, 3);
                const uint32_t control = _mm_getcsr() & ~0x3Fu;
                call.check(f.kernel, call.reference(TypeParam::kRowShift), rng.next());
                ASSERT_EQ(_mm_getcsr() & ~0x3Fu, control);
            }
    });
}

// With both flags cleared, a call reads the r rows above and below the
// region: it gives the inner rows of a mirrored call on the grown region.
TYPED_TEST(PyramidDownFilter, ClearedFlagsEqualTheGrownRegion) {
    using Sample = typename TypeParam::Sample;
    using Out = typename TypeParam::Out;
    Rng rng(5904);
    for (const auto& f : formsOf<TypeParam>())
        for (int w : {f.kSize + 1, f.kSize + 9, 26})
            for (int h : {f.kSize + 1, f.kSize + 4}) {
                SCOPED_TRACE(f.name);
                if (w <= f.kSize) continue;
                const int r = f.kSize / 2;
                const std::vector<int16_t> taps = TypeParam::randomTaps(rng, f.kSize);
                const int shift = TypeParam::kShift;
                KernelCall<Sample, Out> inner(CallShape{w, h, f.channels, f.kSize, 0, 2, 3, 1, 1, shift}, taps);
                fillSamples(inner.image(), rng);
                KernelCall<Sample, Out> grown(CallShape{w, h + 2 * r, f.channels, f.kSize, 3, 6, 0, 0, 0, shift}, taps);
                for (int y = 0; y < h + 2 * r; ++y)
                    for (int e = 0; e < w * f.channels; ++e) grown.image().row(y)[e] = inner.image().row(y - r)[e];
                const std::vector<Out> all = grown.run(f.kernel);
                const std::vector<Out> middle(all.begin() + std::ptrdiff_t(r * inner.n()),
                                              all.end() - std::ptrdiff_t(r * inner.n()));
                inner.check(f.kernel, middle, rng.next());
                if (this->HasFatalFailure()) return;
            }
}

// Taps beyond the bounds that keep the sums exact give open results, but
// defined arithmetic: no signed overflow (the sanitizer build runs this), the
// same values on every call. 8u reaches its bound only with sizes above 257.
TYPED_TEST(PyramidDownFilter, ExtremeTapsStayDefined) {
    using Sample = typename TypeParam::Sample;
    using Out = typename TypeParam::Out;
    Rng rng(5905);
    std::vector<Form<Sample, Out>> forms = formsOf<TypeParam>();
    forms.push_back({"k 259 C1", TypeParam::kKernels[4], 1, 259});
    for (const auto& f : forms) {
        if (f.kSize > 17 && f.kSize < 259) continue;
        for (const int16_t t : {int16_t(-32768), int16_t(32767)}) {
            SCOPED_TRACE(f.name);
            const int w = std::max(29, f.kSize + 2), h = f.kSize + 3;
            const CallShape shape{w, h, f.channels, f.kSize, 3, 0, 1, 0, 0, TypeParam::kShift};
            KernelCall<Sample, Out> call(shape, std::vector<int16_t>(std::size_t(f.kSize / 2 + 1), t));
            call.image().fillRandom(rng, 0, double(std::numeric_limits<Sample>::max()));
            const std::vector<Out> first = call.run(f.kernel);
            call.check(f.kernel, first, rng.next());
        }
    }
}

}  // namespace
