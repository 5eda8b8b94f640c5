// The 16u kernels of 3 and 5 taps against the reference, bit for bit: every
// width from k + 1 to 40 and height from k + 1 to 2k + 3, each border flag
// word, source offsets and odd steps, padded buffer rows, random and
// negative taps, each call twice over garbage in the record.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harness.h"
#include "pyramid/down/kernels.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using namespace kbrtest;

constexpr int kRowShift = 10;

struct Form {
    const char* name;
    kbr::PyramidDownKernel<uint16_t, int32_t> kernel;
    int channels, kSize;
};

const Form kForms[] = {
    {"3 taps C1", kbr::pyrDownFilter3_16u_C1, 1, 3},
    {"5 taps C1", kbr::pyrDownFilter5_16u_C1, 1, 5},
    {"3 taps C3", kbr::pyrDownFilter3_16u_C3, 3, 3},
    {"5 taps C3", kbr::pyrDownFilter5_16u_C3, 3, 5},
};

// The binomial kernel in Q12, or random taps (negative ones too) inside the
// bound |t0| + 2 * sum |tj| <= 32768 that keeps the row sums exact.
std::vector<int16_t> randomTaps(Rng& rng, int r) {
    if (rng.uniformInt(0, 2) == 0) return r == 1 ? std::vector<int16_t>{2048, 1024} : std::vector<int16_t>{1536, 1024, 256};
    std::vector<int16_t> taps{int16_t(rng.uniformInt(-12000, 12000))};
    const int64_t share = (32768 - std::abs(int64_t(taps[0]))) / (2 * r);
    for (int j = 1; j <= r; ++j) taps.push_back(int16_t(rng.uniformInt(-share, share)));
    return taps;
}

// The whole range, or small values (many exact halves with the binomial
// taps), or only the two extremes.
void fillSource(TestImage<uint16_t>& image, Rng& rng) {
    switch (rng.uniformInt(0, 2)) {
        case 0: image.fillRandom(rng, 0, 65535); break;
        case 1: image.fillRandom(rng, 0, 3); break;
        default: image.fill([&](int, int, int) { return rng.uniformInt(0, 1) * 65535; });
    }
}

constexpr int kOffsets[] = {0, 2, 6};

TEST(PyramidDown16u, MatchesTheReferenceOnEveryWidthAndHeight) {
    Rng rng(5701);
    int combo = 0;
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        for (int w = f.kSize + 1; w <= 40; ++w)
            for (int h = f.kSize + 1; h <= 2 * f.kSize + 3; ++h)
                for (int rep = 0; rep < 2; ++rep, ++combo) {
                    const CallShape shape{w, h, f.channels, f.kSize, combo % 4, kOffsets[combo / 4 % 3],
                                          int(rng.uniformInt(0, 5)), int(rng.uniformInt(0, 5)),
                                          int(rng.uniformInt(0, 3)), 11};
                    KernelCall<uint16_t, int32_t> call(shape, randomTaps(rng, f.kSize / 2));
                    fillSource(call.image(), rng);
                    call.check(f.kernel, call.reference(kRowShift), rng.next());
                    call.expectLastWindow(kRowShift);
                    if (HasFatalFailure()) return;
                }
    }
}

// Wide rows run many vector blocks between the scalar edges and tails.
TEST(PyramidDown16u, MatchesTheReferenceOnWideRows) {
    Rng rng(5702);
    for (const Form& f : kForms)
        for (int w : {64, 127, 333}) {
            SCOPED_TRACE(f.name);
            const CallShape shape{w, f.kSize + 2, f.channels, f.kSize, 3, 2, 1, 3, 0, 11};
            KernelCall<uint16_t, int32_t> call(shape, randomTaps(rng, f.kSize / 2));
            fillSource(call.image(), rng);
            call.check(f.kernel, call.reference(kRowShift), rng.next());
            if (HasFatalFailure()) return;
        }
}

// The body's conversion follows the caller's rounding mode, which the call
// leaves as it found it; the tail rounds halves up in every mode.
TEST(PyramidDown16u, BodyRoundsInTheCallersMode) {
    Rng rng(5703);
    forEachRoundingMode([&](const RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        for (const Form& f : kForms)
            for (int w : {f.kSize + 1, 9, 13, 16, 23}) {
                SCOPED_TRACE(f.name);
                const CallShape shape{w, f.kSize + 3, f.channels, f.kSize, 3, 0, 1, 1, 0, 11};
                KernelCall<uint16_t, int32_t> call(shape, f.kSize == 3 ? std::vector<int16_t>{2048, 1024}
                                                                      : std::vector<int16_t>{1536, 1024, 256});
                call.image().fillRandom(rng, 0, 3);
                const uint32_t control = _mm_getcsr() & ~0x3Fu;
                call.check(f.kernel, call.reference(kRowShift), rng.next());
                ASSERT_EQ(_mm_getcsr() & ~0x3Fu, control);
            }
    });
}

// With both flags cleared, a call reads the r rows above and below the
// region: it gives the inner rows of a mirrored call on the grown region.
TEST(PyramidDown16u, ClearedFlagsEqualTheGrownRegion) {
    Rng rng(5704);
    for (const Form& f : kForms)
        for (int w : {f.kSize + 1, 17, 26})
            for (int h : {f.kSize + 1, f.kSize + 4}) {
                SCOPED_TRACE(f.name);
                const int r = f.kSize / 2;
                const std::vector<int16_t> taps = randomTaps(rng, r);
                KernelCall<uint16_t, int32_t> inner(CallShape{w, h, f.channels, f.kSize, 0, 2, 3, 1, 1, 11}, taps);
                fillSource(inner.image(), rng);
                KernelCall<uint16_t, int32_t> grown(CallShape{w, h + 2 * r, f.channels, f.kSize, 3, 6, 0, 0, 0, 11},
                                                    taps);
                for (int y = 0; y < h + 2 * r; ++y)
                    for (int e = 0; e < w * f.channels; ++e) grown.image().row(y)[e] = inner.image().row(y - r)[e];
                const std::vector<int32_t> all = grown.run(f.kernel);
                const std::vector<int32_t> middle(all.begin() + std::ptrdiff_t(r * inner.n()),
                                                  all.end() - std::ptrdiff_t(r * inner.n()));
                inner.check(f.kernel, middle, rng.next());
                if (HasFatalFailure()) return;
            }
}

// Taps far beyond |t0| + 2 * sum |tj| <= 32768 give open results, but
// defined arithmetic: no signed overflow (the sanitizer build runs this), the
// same values on every call.
TEST(PyramidDown16u, ExtremeTapsStayDefined) {
    Rng rng(5705);
    for (const Form& f : kForms)
        for (const int16_t t : {int16_t(-32768), int16_t(32767)}) {
            const CallShape shape{29, f.kSize + 3, f.channels, f.kSize, 3, 0, 1, 0, 0, 11};
            KernelCall<uint16_t, int32_t> call(shape, std::vector<int16_t>(std::size_t(f.kSize / 2 + 1), t));
            call.image().fillRandom(rng, 60000, 65535);
            const std::vector<int32_t> first = call.run(f.kernel);
            call.check(f.kernel, first, rng.next());
        }
}

}  // namespace
