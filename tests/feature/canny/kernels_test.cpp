// The Canny row kernels against the per-pixel reference: magnitudes with
// their thresholds and extents, the twelve suppression kernels over random
// rows (map bytes, edge bytes, stack entries and count, nothing written
// outside), the table of tie and sector cases, and edge tracking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "canny_reference.h"
#include "feature/canny.h"
#include "kbrcv.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using namespace kbr;

// The third code is neither named norm; the expectation below uses the L1 magnitude only for
// GradientNormL1, so the kernel must treat code 3 like L2.
constexpr int kNorms[] = {GradientNormL1, GradientNormL2, 3};

// ---------------------------------------------------------------------------
// Magnitudes
// ---------------------------------------------------------------------------

// Derivatives with the extreme values mixed in.
std::vector<int16_t> randomDerivatives16s(Rng& rng, int64_t n) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (auto& x : v) {
        // A draw of 0..9 gives -32768 one time in ten, 32767 one in ten, a small value in -6..6
        // three in ten (so magnitudes near the low thresholds 0 and 3 occur), and any int16 value
        // the other half.
        const int64_t pick = rng.uniformInt(0, 9);
        x = pick == 0 ? int16_t(-32768) : pick == 1 ? int16_t(32767) : pick < 5 ? int16_t(rng.uniformInt(-6, 6))
                                                                             : int16_t(rng.uniformInt(-32768, 32767));
    }
    return v;
}

// Every width 1..70 is run under each norm and each threshold; the output has four guard elements
// before the row and twelve after, all -7, so any write outside the processed span shows up.
TEST(CannyMagnitude, Rows16sAgainstReference) {
    Rng rng(11);
    for (int norm : kNorms)
        for (int64_t w = 1; w <= 70; ++w) {
            // At least eight derivatives are always supplied, even for widths below eight where
            // neither kernel is expected to write.
            const std::vector<int16_t> dx = randomDerivatives16s(rng, w < 8 ? 8 : w);
            const std::vector<int16_t> dy = randomDerivatives16s(rng, w < 8 ? 8 : w);
            // 65535 and 2147352578 are the values the extreme derivatives pin to (see Pins16s),
            // and 65534 and 2147352577 are one below each, so both sides of m > low are reached at
            // the top of the range.
            const int32_t lows[] = {0, 3, 65534, 65535, 2147352577, 2147352578};
            for (int32_t low : lows) {
                // The L1 form takes the threshold as four copies in a 16-byte aligned vector; the
                // general form takes a pointer to one value.
                alignas(16) int32_t lowVector[4] = {low, low, low, low};
                std::vector<int32_t> out(size_t(w + 16), -7);
                // The limit w - 8 is the start of the last group the kernel may process: groups of
                // eight begin at 0, 8, ... up to and including it, so w = 13 gives limit 5 and
                // only pixels 0..7 are written.
                cannyMagnitudeRow_16s32s(dx.data(), dy.data(), out.data() + 4, &low, w - 8, norm);
                std::vector<int32_t> outL1(size_t(w + 16), -7);
                // Called only from width eight, because the L1 form writes its first group even
                // for a negative limit (see Extents16s).
                if (w >= 8) cannyMagnitudeL1Row_16s32s(dx.data(), dy.data(), outL1.data() + 4, lowVector, w - 8);
                // Pixels at and past w / 8 * 8 must keep their -7: for w = 13, done is 8 and
                // pixels 8..12 stay unwritten.
                const int64_t done = w / 8 * 8;
                for (int64_t i = -4; i < w + 12; ++i) {
                    const bool inside = i >= 0 && i < done;
                    int32_t expect = -7, expectL1 = -7;
                    if (inside) {
                        const int32_t m = cannyref::magnitude16s(dx[size_t(i)], dy[size_t(i)], norm == GradientNormL1);
                        // A magnitude equal to low is cleared; it must be strictly greater to be
                        // kept.
                        expect = m > low ? m : 0;
                        const int32_t m1 = cannyref::magnitude16s(dx[size_t(i)], dy[size_t(i)], true);
                        expectL1 = m1 > low ? m1 : 0;
                    }
                    ASSERT_EQ(out[size_t(i + 4)], expect) << "w " << w << " norm " << norm << " low " << low << " i " << i;
                    ASSERT_EQ(outL1[size_t(i + 4)], expectL1) << "w " << w << " low " << low << " i " << i;
                }
            }
        }
}

TEST(CannyMagnitude, Extents16s) {
    // A negative limit writes nothing; the L1 form always does its first
    // group of eight.
    const std::vector<int16_t> dx(8, 5), dy(8, -3);
    int32_t low = 0;
    alignas(16) int32_t lowVector[4] = {0, 0, 0, 0};
    std::vector<int32_t> out(8, -1);
    // Limit -1 is below the first group's start at 0, so no group of eight runs and out keeps its
    // -1s.
    cannyMagnitudeRow_16s32s(dx.data(), dy.data(), out.data(), &low, -1, GradientNormL1);
    EXPECT_EQ(out, std::vector<int32_t>(8, -1));
    // Limit -5 still produces one group: |5| + |-3| = 8 exceeds low 0, so all eight entries become
    // 8.
    cannyMagnitudeL1Row_16s32s(dx.data(), dy.data(), out.data(), lowVector, -5);
    EXPECT_EQ(out, std::vector<int32_t>(8, 8));
}

// A limit of 0 processes exactly one group of eight, every pixel with dx = dy = -32768.
TEST(CannyMagnitude, Pins16s) {
    const std::vector<int16_t> d(8, -32768);
    int32_t low = 0;
    std::vector<int32_t> out(8);
    cannyMagnitudeRow_16s32s(d.data(), d.data(), out.data(), &low, 0, GradientNormL1);
    // The exact L1 sum would be 65536; the kernel is expected to return 65535 here.
    EXPECT_EQ(out[0], 65535);
    cannyMagnitudeRow_16s32s(d.data(), d.data(), out.data(), &low, 0, GradientNormL2);
    // The exact square sum, 2 × 32768² = 2147483648, exceeds INT32_MAX; the kernel is expected to
    // return 2147352578 instead, the value the thresholds in Rows16sAgainstReference probe.
    EXPECT_EQ(out[7], 2147352578);
}

// Unlike the 16s forms, the 32f forms take the width itself and must write every pixel; trial 3
// scales the integer draws to non-integer values.
TEST(CannyMagnitude, Rows32fAgainstReference) {
    Rng rng(12);
    for (int64_t w = 1; w <= 40; ++w)
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<float> dx(static_cast<size_t>(w)), dy(static_cast<size_t>(w));
            for (int64_t i = 0; i < w; ++i) {
                dx[size_t(i)] = float(rng.uniformInt(-8, 8)) * (trial == 3 ? 0.37f : 1.0f);
                dy[size_t(i)] = float(rng.uniformInt(-8, 8)) * (trial == 3 ? 1.3f : 1.0f);
            }
            // A NaN derivative separates the two forms. low < NaN is false, so the general form
            // writes 0. NaN < low is also false, so the L1 form keeps the NaN.
            if (w > 3) dx[2] = std::nanf("");
            const float low = float(rng.uniformInt(0, 12)) * (trial == 3 ? 0.5f : 1.0f);
            alignas(16) float lowVector[4] = {low, low, low, low};
            for (int norm : {int(GradientNormL1), int(GradientNormL2)}) {
                std::vector<float> out(size_t(w + 8), -3.0f), outL1(size_t(w + 8), -3.0f);
                cannyMagnitudeRow_32f(dx.data(), dy.data(), out.data() + 4, &low, w, norm);
                cannyMagnitudeL1Row_32f(dx.data(), dy.data(), outL1.data() + 4, lowVector, w);
                for (int64_t i = -4; i < w + 4; ++i) {
                    float expect = -3.0f, expectL1 = -3.0f;
                    if (i >= 0 && i < w) {
                        const float v = cannyref::magnitude32f(dx[size_t(i)], dy[size_t(i)], norm == GradientNormL1);
                        expect = low < v ? v : 0.0f;
                        const float v1 = cannyref::magnitude32f(dx[size_t(i)], dy[size_t(i)], true);
                        // The L1 form clears only values below low, keeping those equal to it (see
                        // EqualToLow32f).
                        expectL1 = v1 < low ? 0.0f : v1;
                    }
                    const float got = out[size_t(i + 4)], gotL1 = outL1[size_t(i + 4)];
                    // Compared byte for byte, so a NaN result matches a NaN expectation and -0 is
                    // told apart from +0.
                    ASSERT_EQ(std::memcmp(&got, &expect, 4), 0) << "w " << w << " i " << i << " " << got << " " << expect;
                    ASSERT_EQ(std::memcmp(&gotL1, &expectL1, 4), 0) << "w " << w << " i " << i;
                }
            }
        }
}

// |2| + |-1| = 3 equals low: the general form clears it to 0, while the L1 form keeps 3.
TEST(CannyMagnitude, EqualToLow32f) {
    const float dx[1] = {2.0f}, dy[1] = {-1.0f};
    const float low = 3.0f;
    alignas(16) float lowVector[4] = {3.0f, 3.0f, 3.0f, 3.0f};
    float out = -1.0f;
    cannyMagnitudeRow_32f(dx, dy, &out, &low, 1, GradientNormL1);
    EXPECT_EQ(out, 0.0f);
    cannyMagnitudeL1Row_32f(dx, dy, &out, lowVector, 1);
    EXPECT_EQ(out, 3.0f);
}

// ---------------------------------------------------------------------------
// Suppression: one harness for the twelve kernels
// ---------------------------------------------------------------------------

enum class Rows { Adjacent, PrevGiven, NextGiven };

// Only the four specialisations below exist; each maps a derivative type and a stack entry type to
// its three row forms.
template <class D, class E>
struct Kernel;

// The twelve kernels behind one call shape.
#define KBR_CANNY_KERNELS(D, M, E, ADJ, PREV, NEXT)                                                                 \
    template <>                                                                                                     \
    struct Kernel<D, E> {                                                                                           \
        static void run(Rows rows, const D* dx, const D* dy, const M* mag, const M* given, uint8_t* map, E* stack, \
                        uint32_t* count, const M* high, uint8_t* edge, int64_t length, int64_t row) {               \
            switch (rows) {                                                                                         \
            case Rows::Adjacent: ADJ(dx, dy, mag, map, stack, count, high, edge, length, row); break;               \
            case Rows::PrevGiven: PREV(dx, dy, mag, given, map, stack, count, high, edge, length, row); break;      \
            case Rows::NextGiven: NEXT(dx, dy, mag, given, map, stack, count, high, edge, length, row); break;      \
            }                                                                                                       \
        }                                                                                                           \
    };
// 16s derivatives pair with int32 magnitudes and 32f derivatives with float magnitudes, each with
// 32-bit and 16-bit stack entries.
KBR_CANNY_KERNELS(int16_t, int32_t, uint32_t, kbr::cannyNonMaxRow_16s_Stack32, kbr::cannyNonMaxRowPrevGiven_16s_Stack32,
                  kbr::cannyNonMaxRowNextGiven_16s_Stack32)
KBR_CANNY_KERNELS(int16_t, int32_t, uint16_t, kbr::cannyNonMaxRow_16s_Stack16, kbr::cannyNonMaxRowPrevGiven_16s_Stack16,
                  kbr::cannyNonMaxRowNextGiven_16s_Stack16)
KBR_CANNY_KERNELS(float, float, uint32_t, kbr::cannyNonMaxRow_32f_Stack32, kbr::cannyNonMaxRowPrevGiven_32f_Stack32,
                  kbr::cannyNonMaxRowNextGiven_32f_Stack32)
KBR_CANNY_KERNELS(float, float, uint16_t, kbr::cannyNonMaxRow_32f_Stack16, kbr::cannyNonMaxRowPrevGiven_32f_Stack16,
                  kbr::cannyNonMaxRowNextGiven_32f_Stack16)
#undef KBR_CANNY_KERNELS

constexpr uint8_t kMapMarker = 0x3C, kEdgeMarker = 0x11;
// Marker-filled guard elements on each side of every output; a kernel write there fails the check.
constexpr int kGuard = 16;

// One row of suppression: the three magnitude rows (width + 2 each, zero
// pads), the derivatives and the outputs, with guards around every output.
template <class D>
struct RowCase {
    using M = std::conditional_t<sizeof(D) == 2, int32_t, float>;
    // Number of pixels in the row; the magnitude rows are two longer, and the derivative rows are
    // exactly this long.
    int64_t width = 0;
    std::vector<D> dx, dy;
    std::vector<M> above, cur, below;  // width + 2 each
    // Strong threshold: a candidate whose magnitude exceeds it is pushed on the stack and marked
    // in the edge row.
    M high{};
    // Row index the kernels store with each pushed pixel.
    int64_t row = 0;
};

// Runs one kernel on c and compares the map, the edge row, the stack and the count against
// cannyref::suppressRow, guard elements included.
template <class D, class E>
void checkRow(const RowCase<D>& c, Rows rows, const std::string& what) {
    using M = typename RowCase<D>::M;
    constexpr bool is16s = sizeof(D) == 2;
    // s is the padded stride: one zero pad before and one after each row of w magnitudes.
    const int64_t w = c.width, s = w + 2;
    // Four contiguous rows A B C D, exactly as large as needed: the centre is
    // B (adjacent), A (row above given; nothing before A may be read) or D
    // (row below given; nothing after D may be read).
    std::vector<M> block(size_t(4 * s));
    const M* centre = nullptr;
    const M* given = nullptr;
    // Slot k starts at k * s, so consecutive slots are adjacent rows s elements apart.
    auto put = [&](int slot, const std::vector<M>& r) { std::copy(r.begin(), r.end(), block.begin() + slot * s); };
    std::vector<M> separate;
    switch (rows) {
    case Rows::Adjacent:
        put(0, c.above), put(1, c.cur), put(2, c.below);
        centre = block.data() + s;
        break;
    case Rows::PrevGiven:
        // The centre sits at the block's start, so reading the row above it would leave the block;
        // that row lives in its own vector instead.
        put(0, c.cur), put(1, c.below);
        separate = c.above;
        centre = block.data();
        given = separate.data();
        break;
    case Rows::NextGiven:
        // Slots 0 and 1 stay zero; the centre is the last row, and the row below it is given
        // separately.
        put(2, c.above), put(3, c.cur);
        separate = c.below;
        centre = block.data() + 3 * s;
        given = separate.data();
        break;
    }
    // Each output is w long plus kGuard on each side, filled with markers so untouched bytes can
    // be told from written ones.
    std::vector<uint8_t> map(size_t(w + 2 * kGuard), kMapMarker), edge(size_t(w + 2 * kGuard), kEdgeMarker);
    // Room for one (row, col) pair per pixel plus guards; 0xBEEF marks unwritten entries for both
    // entry widths.
    std::vector<E> stack(size_t(2 * w + 2 * kGuard), E(0xBEEF));
    // The count starts at six entries, so the kernel must append after the existing ones rather
    // than at the stack start; it counts entries, two per pushed pixel.
    const uint32_t count0 = 6;
    uint32_t count = count0;
    alignas(16) M high[4] = {c.high, c.high, c.high, c.high};
    // The pointers skip the left pad; 16s kernels get the width less four as their limit, 32f
    // kernels the width itself.
    Kernel<D, E>::run(rows, c.dx.data(), c.dy.data(), centre + 1, given ? given + 1 : nullptr, map.data() + kGuard,
                      stack.data() + kGuard, &count, high, edge.data() + kGuard, is16s ? w - 4 : w, c.row);

    // Bytes the reference leaves alone keep their markers, so the pixels a kernel skips must match
    // the pixels the reference skips.
    std::vector<uint8_t> expectMap(size_t(w), kMapMarker), expectEdge(size_t(w), kEdgeMarker);
    std::vector<cannyref::Push> pushes;
    cannyref::suppressRow(c.dx, c.dy, c.above.data(), c.cur.data(), c.below.data(), w, is16s, c.high, c.row, expectMap,
                          expectEdge, pushes);
    for (int64_t i = 0; i < w + 2 * kGuard; ++i) {
        const int64_t x = i - kGuard;
        const bool inside = x >= 0 && x < w;
        ASSERT_EQ(map[size_t(i)], inside ? expectMap[size_t(x)] : kMapMarker) << what << " map x " << x;
        ASSERT_EQ(edge[size_t(i)], inside ? expectEdge[size_t(x)] : kEdgeMarker) << what << " edge x " << x;
    }
    // Each push adds two entries: the row, then the column.
    ASSERT_EQ(count, count0 + 2 * pushes.size()) << what;
    for (int64_t i = 0; i < int64_t(stack.size()); ++i) {
        // k indexes entries after the six already present; every entry outside the new pairs,
        // guards included, must still hold 0xBEEF.
        const int64_t k = i - kGuard - count0;
        E expect = E(0xBEEF);
        if (k >= 0 && k < int64_t(2 * pushes.size()))
            expect = k % 2 == 0 ? E(pushes[size_t(k / 2)].row) : E(pushes[size_t(k / 2)].col);
        ASSERT_EQ(stack[size_t(i)], expect) << what << " stack element " << k;
    }
}

// Each call covers six kernels, the three row forms with both stack widths; the 16s and 32f
// instantiations together make up the twelve.
template <class D>
void checkAllForms(const RowCase<D>& c, const std::string& what) {
    for (Rows rows : {Rows::Adjacent, Rows::PrevGiven, Rows::NextGiven}) {
        const std::string name = what + " rows " + std::to_string(int(rows));
        checkRow<D, uint32_t>(c, rows, name + " stack32");
        checkRow<D, uint16_t>(c, rows, name + " stack16");
    }
}

// Random rows with plateaus (few distinct magnitudes), zero groups and
// derivatives that sit on the sector boundaries.
template <class D>
RowCase<D> randomRow(Rng& rng, int64_t w) {
    using M = typename RowCase<D>::M;
    RowCase<D> c;
    c.width = w;
    // Rows up to 70000 exceed the 16-bit range, which exercises the reduced rows stored in 16-bit
    // stacks.
    c.row = rng.uniformInt(0, 70000);
    auto magRow = [&] {
        std::vector<M> r(size_t(w + 2), M(0));
        // One row in three is sparse, with three quarters of its pixels zero, which yields groups
        // of four zeros; values 0..5 make plateaus and ties frequent.
        const bool sparse = rng.uniformInt(0, 2) == 0;
        for (int64_t i = 1; i <= w; ++i)
            r[size_t(i)] = sparse && rng.uniformInt(0, 3) != 0 ? M(0) : M(rng.uniformInt(0, 5));
        return r;
    };
    c.above = magRow();
    c.cur = magRow();
    c.below = magRow();
    c.dx.resize(size_t(w));
    c.dy.resize(size_t(w));
    for (int64_t i = 0; i < w; ++i) {
        if constexpr (sizeof(D) == 2) {
            // Derivatives stay small, with -32768 in about one draw in sixteen for each component.
            c.dx[size_t(i)] = int16_t(rng.uniformInt(-5, 5));
            c.dy[size_t(i)] = int16_t(rng.uniformInt(-5, 5));
            if (rng.uniformInt(0, 15) == 0) c.dx[size_t(i)] = -32768;
            if (rng.uniformInt(0, 15) == 0) c.dy[size_t(i)] = -32768;
        } else {
            const float x = float(rng.uniformInt(-4, 4)) * 0.75f;
            float y = float(rng.uniformInt(-4, 4));
            // Cases 0 to 2 put y on, or one float step above, the products with the reference
            // sector constants; cases 3 to 5 keep the integer draw.
            switch (rng.uniformInt(0, 5)) {
            case 0: y = std::fabs(x) * cannyref::kTan67; break;
            case 1: y = -(std::fabs(x) * cannyref::kTan22); break;
            case 2: y = std::nextafter(std::fabs(x) * cannyref::kTan67, 100.0f); break;
            default: break;
            }
            // One dx in ten is -0.0, which tests how the sign of zero is read.
            c.dx[size_t(i)] = rng.uniformInt(0, 9) == 0 ? -0.0f : x;
            c.dy[size_t(i)] = y;
        }
    }
    // high is drawn from the same 0..5 range as the magnitudes, so magnitudes equal to high occur.
    c.high = M(rng.uniformInt(0, 5));
    return c;
}

TEST(CannySuppression, RandomRows16s) {
    Rng rng(21);
    // 16s widths start at four so that the limit w - 4 is never negative.
    for (int64_t w = 4; w <= 44; ++w)
        for (int trial = 0; trial < 6; ++trial) checkAllForms(randomRow<int16_t>(rng, w), "16s w " + std::to_string(w));
}

TEST(CannySuppression, RandomRows32f) {
    Rng rng(22);
    // 32f rows start at a single pixel, which covers widths with no full group.
    for (int64_t w = 1; w <= 40; ++w)
        for (int trial = 0; trial < 6; ++trial) checkAllForms(randomRow<float>(rng, w), "32f w " + std::to_string(w));
}

// ---------------------------------------------------------------------------
// The table of ties, sectors and thresholds
// ---------------------------------------------------------------------------

// A 3x3 neighbourhood around the tested pixel and its derivatives; the
// expected map byte and whether it is pushed.
struct Neighbourhood {
    const char* name;
    float dx, dy;
    // n[0], n[1] and n[2] are the rows above, at and below the pixel; columns run from its left
    // neighbour to its right.
    float n[3][3];
    float high;
    // candidate expects map byte 0x80 (else 0); strong expects edge byte 255 (else 0).
    bool candidate, strong;
};

// Places t at pixel x of an otherwise zero row of the given width, checks the reference against t,
// then checks every kernel against the reference.
template <class D>
void checkNeighbourhood(const Neighbourhood& t, int64_t width, int64_t x) {
    using M = typename RowCase<D>::M;
    RowCase<D> c;
    c.width = width;
    c.row = 9;
    c.above.assign(size_t(width + 2), M(0));
    c.cur = c.above;
    c.below = c.above;
    c.dx.assign(size_t(width), D(0));
    c.dy.assign(size_t(width), D(0));
    for (int j = 0; j < 3; ++j) {
        // Padded index x + j is pixel x - 1 + j, so j = 0..2 runs from the left neighbour to the
        // right one.
        c.above[size_t(x + j)] = M(t.n[0][j]);
        c.cur[size_t(x + j)] = M(t.n[1][j]);
        c.below[size_t(x + j)] = M(t.n[2][j]);
    }
    c.dx[size_t(x)] = D(t.dx);
    c.dy[size_t(x)] = D(t.dy);
    c.high = M(t.high);
    // The reference agrees with the expectation, and every kernel with the
    // reference.
    std::vector<uint8_t> map(size_t(width), 0), edge(size_t(width), 0);
    std::vector<cannyref::Push> pushes;
    cannyref::suppressRow(c.dx, c.dy, c.above.data(), c.cur.data(), c.below.data(), width, sizeof(D) == 2, c.high, 9,
                          map, edge, pushes);
    // Map and edge start at 0 here, so an untouched pixel reads as not a candidate.
    EXPECT_EQ(map[size_t(x)], t.candidate ? 0x80 : 0) << t.name;
    EXPECT_EQ(edge[size_t(x)], t.strong ? 255 : 0) << t.name;
    checkAllForms(c, t.name);
}

TEST(CannySuppression, TiesAndSectors) {
    const float c2 = 2.4142137f, c1 = 0.41421357f;
    // One float step above c2 and one below c1: the nearest values on the far side of each
    // boundary.
    const float c2Above = std::nextafter(c2, 10.0f), c1Below = std::nextafter(c1, 0.0f);
    // In the horizontal and vertical sectors a tie passes only with the neighbour to the right or
    // below; every diagonal tie fails.
    const Neighbourhood table[] = {
        {"horizontal tie right passes", 10, 0, {{0, 0, 0}, {4, 5, 5}, {0, 0, 0}}, 1, true, true},
        {"horizontal tie left fails", 10, 0, {{0, 0, 0}, {5, 5, 4}, {0, 0, 0}}, 1, false, false},
        {"vertical tie below passes", 0, 10, {{0, 4, 0}, {0, 5, 0}, {0, 5, 0}}, 1, true, true},
        {"vertical tie above fails", 0, -10, {{0, 5, 0}, {0, 5, 0}, {0, 4, 0}}, 1, false, false},
        {"diagonal same, tie above-left fails", 10, 10, {{5, 0, 0}, {0, 5, 0}, {0, 0, 4}}, 1, false, false},
        {"diagonal same, tie below-right fails", -10, -10, {{4, 0, 0}, {0, 5, 0}, {0, 0, 5}}, 1, false, false},
        {"diagonal same passes", 10, 10, {{4, 9, 9}, {9, 5, 9}, {9, 9, 4}}, 1, true, true},
        {"diagonal differ, tie above-right fails", 10, -10, {{0, 0, 5}, {0, 5, 0}, {4, 0, 0}}, 1, false, false},
        {"diagonal differ, tie below-left fails", -10, 10, {{0, 0, 4}, {0, 5, 0}, {5, 0, 0}}, 1, false, false},
        {"diagonal differ passes", 10, -10, {{9, 9, 4}, {9, 5, 9}, {4, 9, 9}}, 1, true, true},
        {"dx 0 is vertical", 0, 3, {{9, 4, 9}, {9, 5, 9}, {9, 4, 9}}, 1, true, true},
        {"dy 0 is horizontal", -3, 0, {{9, 9, 9}, {4, 5, 4}, {9, 9, 9}}, 1, true, true},
        {"m equal to high is no strong pixel", 10, 0, {{0, 0, 0}, {4, 5, 4}, {0, 0, 0}}, 5, true, false},
        {"m above high is strong", 10, 0, {{0, 0, 0}, {4, 5, 4}, {0, 0, 0}}, 4, true, true},
    };
    // int16 at width 8; float at width 8, where pixel 2 falls in a group of four; and float at
    // width 5, where it is handled singly.
    for (const Neighbourhood& t : table) {
        checkNeighbourhood<int16_t>(t, 8, 2);
        checkNeighbourhood<float>(t, 8, 2);  // in a group
        checkNeighbourhood<float>(t, 5, 2);  // a single pixel
    }
    // Products of the float sector constants: |dy| equal to |dx| * C2 or
    // |dx| * C1 is diagonal, just beyond them vertical or horizontal. The
    // neighbourhood passes the vertical and horizontal tests but not the
    // diagonal one.
    const Neighbourhood exact[] = {
        {"dy equal to dx C2 is diagonal", 1, c2, {{5, 4, 0}, {4, 5, 5}, {0, 5, 4}}, 1, false, false},
        {"dy above dx C2 is vertical", 1, c2Above, {{5, 4, 0}, {4, 5, 5}, {0, 5, 4}}, 1, true, true},
        {"dy equal to dx C1 is diagonal", -1, -c1, {{5, 4, 0}, {4, 5, 5}, {0, 5, 4}}, 1, false, false},
        {"dy below dx C1 is horizontal", 1, c1Below, {{5, 4, 0}, {4, 5, 5}, {0, 5, 4}}, 1, true, true},
    };
    // Only float rows are used here, since these dy values are not integers.
    for (const Neighbourhood& t : exact) {
        checkNeighbourhood<float>(t, 8, 2);
        checkNeighbourhood<float>(t, 5, 2);
    }
}

// A group of four zero magnitudes keeps its map bytes; the grouping of 32f
// rows shows in which zero pixels keep theirs.
TEST(CannySuppression, ZeroGroupsAndGrouping) {
    // The three magnitude rows are adjacent, in one block.
    auto run = [&](int64_t w, std::vector<float> centre) {
        // Three rows of w + 2 values, zero except the centre; the centre argument includes both
        // pads.
        std::vector<float> block(size_t(3 * (w + 2)), 0.0f);
        std::copy(centre.begin(), centre.end(), block.begin() + (w + 2));
        // dx = 1, dy = 0 puts every pixel in the horizontal sector.
        std::vector<float> dx(size_t(w), 1.0f), dy(size_t(w), 0.0f);
        std::vector<uint8_t> map(size_t(w), kMapMarker), edge(size_t(w), 0);
        std::vector<uint32_t> stack(size_t(2 * w));
        uint32_t count = 0;
        // High 100 is above every magnitude used, so nothing is pushed and the stack stays empty.
        alignas(16) float high[4] = {100, 100, 100, 100};
        kbr::cannyNonMaxRow_32f_Stack32(dx.data(), dy.data(), block.data() + (w + 2) + 1, map.data(), stack.data(),
                                        &count, high, edge.data(), w, 0);
        return map;
    };
    const uint8_t K = kMapMarker;
    // Width 9 (the centre rows below include their pads): groups at 0 and 4,
    // pixel 8 single.
    EXPECT_EQ(run(9, {0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0}), (std::vector<uint8_t>{0, 0, 0, 0x80, K, K, K, K, K}));
    EXPECT_EQ(run(9, {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0}), (std::vector<uint8_t>{K, K, K, K, 0, 0, 0, 0x80, K}));
    EXPECT_EQ(run(9, {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0}), (std::vector<uint8_t>{K, K, K, K, K, K, K, K, 0x80}));
    // Width 5: every pixel single, zero pixels untouched.
    EXPECT_EQ(run(5, {0, 0, 0, 0, 7, 0, 0}), (std::vector<uint8_t>{K, K, K, 0x80, K}));
}

// ---------------------------------------------------------------------------
// Edge tracking
// ---------------------------------------------------------------------------

template <class E>
void checkTracking(Rng& rng, int64_t w, int64_t h) {
    // The map has one zero pad row and column all round, with stride w + 2; the edge rows have
    // stride w.
    const int64_t s = w + 2;
    std::vector<uint8_t> map(size_t(s * (h + 2)), 0), edge(size_t(w * h), 0);
    std::vector<uint8_t> cand(size_t(w * h), 0), seed(size_t(w * h), 0);
    // Room for every pixel's pair plus two spare entries.
    std::vector<E> stack(size_t(2 * w * h) + 2);
    int64_t count = 0;
    for (int64_t r = 0; r < h; ++r)
        for (int64_t c = 0; c < w; ++c) {
            // About a third of the pixels are not candidates and keep map byte 0.
            if (rng.uniformInt(0, 2) == 0) continue;
            cand[size_t(r * w + c)] = 1;
            // Candidates get 0x80 or 0xC1 at random; both have the top bit set, and tracking must
            // follow either.
            map[size_t((r + 1) * s + c + 1)] = uint8_t(rng.uniformInt(0, 1) ? 0x80 : 0xC1);
            // About one candidate in ten is a seed: marked 255 and pushed as a (row, col) pair, so
            // count holds entries, two per seed.
            if (rng.uniformInt(0, 9) == 0) {
                seed[size_t(r * w + c)] = 1;
                edge[size_t(r * w + c)] = 255;
                stack[size_t(count)] = E(r);
                stack[size_t(count + 1)] = E(c);
                count += 2;
            }
        }
    // The map pointer skips the pad to the first interior pixel.
    if constexpr (sizeof(E) == 2) kbr::cannyTrackEdges_Stack16(map.data() + s + 1, s, edge.data(), w, stack.data(), count);
    else kbr::cannyTrackEdges_Stack32(map.data() + s + 1, s, edge.data(), w, stack.data(), count);
    // Breadth-first reference: seeds and every candidate 8-connected to one.
    std::vector<uint8_t> expect(size_t(w * h), 0);
    std::vector<int64_t> queue;
    for (int64_t i = 0; i < w * h; ++i)
        if (seed[size_t(i)]) expect[size_t(i)] = 255, queue.push_back(i);
    // queue grows while it is walked, so the index loop also visits pixels added during the walk;
    // each is added once because expect is set first.
    for (size_t q = 0; q < queue.size(); ++q) {
        const int64_t r = queue[q] / w, c = queue[q] % w;
        for (int64_t i = -1; i <= 1; ++i)
            for (int64_t j = -1; j <= 1; ++j) {
                const int64_t rr = r + i, cc = c + j;
                if (rr < 0 || cc < 0 || rr >= h || cc >= w || !cand[size_t(rr * w + cc)] || expect[size_t(rr * w + cc)])
                    continue;
                expect[size_t(rr * w + cc)] = 255;
                queue.push_back(rr * w + cc);
            }
    }
    EXPECT_EQ(edge, expect) << "w " << w << " h " << h;
}

TEST(CannyTracking, GrowsThroughCandidates) {
    Rng rng(31);
    // Widths and heights of one test tracking with no neighbours along one axis.
    for (int64_t w : {1, 2, 7, 30})
        for (int64_t h : {1, 3, 17}) {
            checkTracking<uint16_t>(rng, w, h);
            checkTracking<uint32_t>(rng, w, h);
        }
}

}  // namespace
