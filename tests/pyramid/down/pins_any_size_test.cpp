// Worked values of the any-size kernels, 16u and 8u: the edge rows' contents,
// flat images, exact halves by rounding rule, negative taps, sums beyond
// 2^31, the mirror at the left edge by channel, and the float sum's
// rounding against the exact tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "harness.h"
#include "pyramid/down/kernels.h"

namespace {

using namespace kbrtest;

using Pin16u = Pin<uint16_t, int32_t>;
using Pin8u = Pin<uint8_t, int16_t>;

Pin16u pin16u(int channels, int w, int h, const std::vector<int16_t>& taps,
              const std::function<int(int, int, int)>& value) {
    return Pin16u(channels == 1 ? kbr::pyrDownFilterN_16u_C1 : kbr::pyrDownFilterN_16u_C3, channels, w, h, taps, 11,
                  value);
}
Pin8u pin8u(int channels, int w, int h, const std::vector<int16_t>& taps, const std::function<int(int, int, int)>& value) {
    return Pin8u(channels == 1 ? kbr::pyrDownFilterN_8u_C1 : kbr::pyrDownFilterN_8u_C3, channels, w, h, taps, 15, value);
}

// Every element of the buffer: expected(y, e).
template <class P>
void expectAll(const P& p, int h, const std::function<int64_t(int, int64_t)>& expected) {
    for (int y = 0; y < h; ++y)
        for (int64_t e = 0; e < p.call.n(); ++e) ASSERT_EQ(p.at(y, e), expected(y, e)) << "row " << y << " element " << e;
}

// ---------------------------------------------------------------------------
// 16u
// ---------------------------------------------------------------------------

const std::vector<int16_t> kTent7_16u{1024, 768, 512, 256};  // 1 2 3 4 3 2 1

// k 33, w 34: the left edge rows hold x16 .. x1, x0 .. x31, the right ones
// x2 .. x33, x32 .. x17, of the row that entered their entry last: with
// both flags, rows 16 .. 1, 0 .. 15 for entries 0 .. 31 (the first window)
// and row h - 17 for entry 32 (the last, mirrored, row). Exactly 3r pixels
// are written (the fixture guards the rest).
TEST(PyramidDownAnySizePins, EdgeRowsHoldTheMirroredEnds) {
    for (int channels : {1, 3}) {
        const int k = 33, r = 16, w = 34, h = 36;
        const Pin16u p = pin16u(channels, w, h, std::vector<int16_t>(17, 100),
                                [](int x, int y, int c) { return 1000 * y + 10 * x + c; });
        const kbr::PyramidDownKernelRecord* record = p.call.fixture().record();
        for (int entry = 0; entry < k; ++entry) {
            const int y = entry < k - 1 ? std::abs(entry - r) : h - 1 - r;
            const auto* left = static_cast<const uint16_t*>(record->leftRows[entry]);
            const auto* right = static_cast<const uint16_t*>(record->rightRows[entry]);
            for (int i = 0; i < 3 * r; ++i)
                for (int c = 0; c < channels; ++c) {
                    const int fromLeft = i < r ? r - i : i - r;
                    const int fromRight = i < 2 * r ? w - 2 * r + i : w - 2 - (i - 2 * r);
                    ASSERT_EQ(left[i * channels + c], 1000 * y + 10 * fromLeft + c) << "entry " << entry << " pixel " << i;
                    ASSERT_EQ(right[i * channels + c], 1000 * y + 10 * fromRight + c) << "entry " << entry << " pixel " << i;
                }
        }
    }
}

// 1 2 3 4 3 2 1 on 65535: the pairs of 131070 are summed at full width,
// 4 * 65535 in the ring, 8 * 65535 in the buffer.
TEST(PyramidDownAnySizePins, FlatImagesGiveEightTimesTheValue) {
    for (int channels : {1, 3})
        for (int w : {8, 13, 29}) {
            const Pin16u p = pin16u(channels, w, 9, kTent7_16u, [](int, int, int) { return 65535; });
            expectAll(p, 9, [](int, int64_t) { return 524280; });
            for (int64_t e = 0; e < p.call.n(); ++e) ASSERT_EQ(p.ring(0, e), 262140);
            const Pin8u q = pin8u(channels, w, 9, {2048, 1536, 1024, 512}, [](int, int, int) { return 200; });
            expectAll(q, 9, [](int, int64_t) { return 1600; });
            for (int64_t e = 0; e < q.call.n(); ++e) ASSERT_EQ(q.ring(0, e), 6400);
        }
}

// A 4 three rows from an element: its ring row holds 4 there, and S =
// 256 * 4 = 1024, a half: 0 in a body column, 1 in a tail column. With
// w 29 the body is columns 0 .. 23.
TEST(PyramidDownAnySizePins, HalvesByColumn16u) {
    for (int x0 : {5, 23, 24, 28}) {
        const int y0 = 6;
        const Pin16u p = pin16u(1, 29, 14, kTent7_16u, [&](int x, int y, int) { return x == x0 && y == y0 ? 4 : 0; });
        for (int y : {y0 - 3, y0 + 3}) EXPECT_EQ(p.at(y, x0), x0 < 24 ? 0 : 1) << "column " << x0;
    }
}

// 0 1 2 2 2 1 0 (1024, 1024, 512, 0), three channels, a single 1: rows
// y0 - 1 .. y0 + 1 have F = S = 1024 at its element (0 in the body, 1 in
// the tail), rows y0 +- 2 F = 512 (0).
TEST(PyramidDownAnySizePins, HalvesByElementThreeChannels) {
    for (int e0 : {20, 32}) {  // w 11: elements 0 .. 31 body, 32 tail
        const int y0 = 5;
        const Pin16u p = pin16u(3, 11, 11, {1024, 1024, 512, 0},
                                [&](int x, int y, int c) { return 3 * x + c == e0 && y == y0 ? 1 : 0; });
        for (int y = y0 - 1; y <= y0 + 1; ++y) EXPECT_EQ(p.at(y, e0), e0 < 32 ? 0 : 1) << "element " << e0;
        for (int y : {y0 - 2, y0 + 2}) EXPECT_EQ(p.at(y, e0), 0);
    }
}

// -1 0 2 6 2 0 -1 (3072, 1024, 0, -512) on one 65535: ring 196605 at its
// column, 65535 beside it, -32768 three columns away (-32767.5 rounded down).
// -1 0 0 4 0 0 -1 (8192, 0, 0, -2048): ring 524280 and -131070; the buffer
// 2097120 at the sample in body and tail columns alike (S passes 2^31),
// -524280 three rows away.
TEST(PyramidDownAnySizePins, NegativeTaps16u) {
    for (int x0 : {4, 10, 24}) {
        const int w = 29, h = 15, y0 = 7;
        const auto impulse = [&](int x, int y, int) { return x == x0 && y == y0 ? 65535 : 0; };
        // Every row alike: any ring row shows the row values.
        const Pin16u alike = pin16u(1, w, h, {3072, 1024, 0, -512}, [&](int x, int, int) { return x == x0 ? 65535 : 0; });
        for (int x = 0; x < w; ++x) {
            const int d = std::abs(x - x0);
            EXPECT_EQ(alike.ring(3, x), d == 0 ? 196605 : d == 1 ? 65535 : d == 3 ? -32768 : 0) << x;
        }
        const Pin16u q = pin16u(1, w, h, {8192, 0, 0, -2048}, impulse);
        EXPECT_EQ(q.at(y0, x0), 2097120) << x0;
        EXPECT_EQ(q.at(y0 - 3, x0), -524280);
        EXPECT_EQ(q.at(y0 + 3, x0), -524280);
    }
}

// The binomial 1 6 15 20 15 6 1 (1280, 960, 384, 64), 1024 in one channel of
// pixel 1 of every row: pixel 0 sees it twice (2 t1), pixel 1 meets its own
// mirror image (t0 + t2), pixel 2 takes t3 through the mirror (t1 + t3).
// The buffer holds twice the ring: 3840, 3328, 2048, 768, 128.
TEST(PyramidDownAnySizePins, MirrorAtTheLeftEdgeByChannel) {
    const int32_t buffer[] = {3840, 3328, 2048, 768, 128};
    for (int w : {8, 11, 16})
        for (int ch = 0; ch < 3; ++ch) {
            const Pin16u p = pin16u(3, w, 9, {1280, 960, 384, 64}, [&](int x, int, int c) { return x == 1 && c == ch ? 1024 : 0; });
            expectAll(p, 9, [&](int, int64_t e) { return e % 3 == ch && e / 3 < 5 ? buffer[e / 3] : 0; });
        }
}

// ---------------------------------------------------------------------------
// 8u
// ---------------------------------------------------------------------------

// 1 2 3 4 3 2 1, width 15, height 9, ones at row 3, columns 4 and 11: ring 8
// and V = 16384 at both, a half: 0 at column 4 (body), 1 at 11 (tail); every
// other element 0.
TEST(PyramidDownAnySizePins, HalvesByColumn8u) {
    const Pin8u p = pin8u(1, 15, 9, {2048, 1536, 1024, 512}, [](int x, int y, int) { return y == 3 && (x == 4 || x == 11) ? 1 : 0; });
    expectAll(p, 9, [](int y, int64_t e) { return y == 3 && e == 11 ? 1 : 0; });
}

// Three channels, t0 256 alone, uniform 64: every ring value 64 and V a
// half: elements 0 .. 31 (body) 0, element 32 (tail) 1. 192 gives 2.
TEST(PyramidDownAnySizePins, HalvesOfAUniformRegion) {
    const Pin8u p = pin8u(3, 11, 8, {256, 0, 0, 0}, [](int, int, int) { return 64; });
    expectAll(p, 8, [](int, int64_t e) { return e < 32 ? 0 : 1; });
    const Pin8u q = pin8u(3, 11, 8, {256, 0, 0, 0}, [](int, int, int) { return 192; });
    expectAll(q, 8, [](int, int64_t) { return 2; });
}

// 2516, 1654, 893, 368 on uniform rows 0 214 176 115 210 115 176 214 0: row 4
// has the exact sum 45006846 (1373.49994); the float sum, centre first,
// reaches 1373.5 and rounds to 1374 in the body, the tail gives 1373.
TEST(PyramidDownAnySizePins, FloatSumRoundingAgainstTheExactTail) {
    const int rows[] = {0, 214, 176, 115, 210, 115, 176, 214, 0};
    const Pin8u p = pin8u(3, 11, 9, {2516, 1654, 893, 368}, [&](int, int y, int) { return rows[std::clamp(y, 0, 8)]; });
    for (int64_t e = 0; e < 33; ++e) EXPECT_EQ(p.at(4, e), e < 32 ? 1374 : 1373) << e;
}

// Negative taps round row sums toward minus infinity wherever the element
// sits: -1 0 2 8 2 0 -1 (6553, 1638, 0, -819), 255 at distance 3 and 0
// nearer: -417690, ring -1632 (not -1631); 5000, 2000, 500, -700 on three
// channels: -357000, ring -1395 (not -1394), buffer -366 with every row
// alike.
TEST(PyramidDownAnySizePins, NegativeTaps8u) {
    struct Case {
        int channels;
        std::vector<int16_t> taps;
        int32_t ring;
        int16_t buffer;
    };
    const Case cases[] = {{1, {6553, 1638, 0, -819}, -1632, 0}, {3, {5000, 2000, 500, -700}, -1395, -366}};
    for (const Case& k : cases)
        for (int w : {8, 15, 29}) {
            int seen = 0;
            for (int phase = 0; phase < 6; ++phase) {
                const auto sample = [&](int x, int c) { return (x + phase + c) % 6 == 0 ? 255 : 0; };
                const auto mirrored = [&](int x, int c) { return sample(x < 0 ? -x : x > w - 1 ? 2 * (w - 1) - x : x, c); };
                const Pin8u p = pin8u(k.channels, w, 8, k.taps, [&](int x, int, int c) { return sample(x, c); });
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < k.channels; ++c) {
                        if (mirrored(x, c) || mirrored(x - 1, c) || mirrored(x + 1, c) || mirrored(x - 2, c) ||
                            mirrored(x + 2, c) || !mirrored(x - 3, c) || !mirrored(x + 3, c))
                            continue;
                        ++seen;
                        const int64_t e = int64_t(x) * k.channels + c;
                        ASSERT_EQ(p.ring(0, e), k.ring) << "w " << w << " pixel " << x;
                        if (k.channels == 3) {
                            ASSERT_EQ(p.at(4, e), k.buffer) << "w " << w << " pixel " << x;
                        }
                    }
            }
            EXPECT_GE(seen, w / 2);
        }
}

// -2 0 1 3 1 0 -2 (24576, 8192, 0, -16384): 255 at columns i - 1 .. i + 1
// and 0 at i +- 3 in rows y - 1 .. y + 1, the reverse in rows y +- 3: ring
// 40800 and -32640, V = 2740715520 beyond 2^31: 32767 in body and tail.
TEST(PyramidDownAnySizePins, SumsBeyond2To31) {
    for (int i : {4, 11}) {  // w 15: columns 0 .. 7 body, 8 .. 14 tail
        const int y0 = 4;
        const Pin8u p = pin8u(1, 15, 9, {24576, 8192, 0, -16384}, [&](int x, int y, int) {
            const int dx = std::abs(x - i), dy = std::abs(y - y0);
            if (dy == 2 || dy > 3 || dx == 2 || dx > 3) return 0;
            return (dx <= 1) == (dy <= 1) ? 255 : 0;
        });
        EXPECT_EQ(p.at(y0, i), 32767) << i;
    }
}

// k 21, w 22 (n 66): the middle is pixels 10 and 11; pixel 12 takes pixel
// 20 as its neighbour at distance 10 through the right edge row. Under
// AddressSanitizer nothing past element 65 of a row is read.
TEST(PyramidDownAnySizePins, SmallestMiddle) {
    const int r = 10;
    std::vector<int16_t> taps(r + 1, 0);
    taps[0] = 256;
    taps[r] = 512;
    for (int c = 0; c < 3; ++c) {
        const Pin8u p = pin8u(3, 22, 23, taps, [&](int x, int, int ch) { return x == 20 && ch == c ? 255 : 0; });
        // Pixel 12: 512 * 255 from pixel 2 (0) and pixel 22, the mirror of pixel 20.
        EXPECT_EQ(p.ring(0, 3 * 12 + c), 510);
        EXPECT_EQ(p.ring(0, 3 * 10 + c), 510);  // pixel 10 reads pixel 20 directly
        EXPECT_EQ(p.ring(0, 3 * 20 + c), 255);
    }
    KernelCall<uint8_t, int16_t> call(CallShape{22, 23, 3, 21, 3, 3, 0, 0, 0, 15}, taps);
    call.image().fill([&](int x, int y, int ch) { return (x * 7 + y * 3 + ch) % 256; });
    call.check(kbr::pyrDownFilterN_8u_C3, call.reference(8), 1);
}

}  // namespace
