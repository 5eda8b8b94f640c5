// Gradient segmentation: a reference with its own 256 FIFO buckets over a
// plain label array, exact on random small images with few grey levels (many
// ties); the rules pinned on small cases; sizes and statuses in check order.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// The reference: labels row-major (w x h), source values row-major with c
// channels. Returns the labels after the call, or the input when nothing
// was queued.
std::vector<int> reference(int w, int h, int c, const std::vector<int>& src, std::vector<int> L, int norm, int flags) {
    const int dx[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
    const int dy[8] = {0, 0, -1, 1, -1, -1, 1, 1};
    const int grow = norm == NormInf ? 8 : 4;
    auto cost = [&](int p, int q) {
        int g = 0;
        for (int k = 0; k < c; ++k) g = std::max(g, std::abs(src[size_t(p) * c + k] - src[size_t(q) * c + k]));
        return g;
    };
    auto labelled = [](int v) { return v >= 1 && v <= 254; };
    const std::vector<int> input = L;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) L[size_t(y) * w + x] = 255;
    std::vector<std::deque<int>> bucket(256);
    bool any = false;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const int p = y * w + x;
            if (L[size_t(p)] != 0) continue;
            int best = 256;
            for (int n = 0; n < grow; ++n) {
                const int q = (y + dy[n]) * w + x + dx[n];
                if (labelled(L[size_t(q)])) best = std::min(best, cost(p, q));
            }
            if (best < 256) {
                bucket[size_t(best)].push_back(p);
                L[size_t(p)] = 255;
                any = true;
            }
        }
    if (!any) return input;
    for (;;) {
        int level = 0;
        while (level < 256 && bucket[size_t(level)].empty()) ++level;
        if (level == 256) break;
        const int p = bucket[size_t(level)].front();
        bucket[size_t(level)].pop_front();
        const int x = p % w, y = p / w;
        int best = 256;
        for (int n = 0; n < grow; ++n) {
            const int q = (y + dy[n]) * w + x + dx[n];
            const int v = L[size_t(q)];
            if (!labelled(v)) continue;
            const int g = cost(p, q);
            if (g < best || (g == best && v <= 253)) L[size_t(p)] = v, best = g;
        }
        if (flags & 0xC0) {
            const int test = (flags & 0x80) ? 8 : 4;
            for (int n = 0; n < test; ++n) {
                const int v = L[size_t((y + dy[n]) * w + x + dx[n])];
                if (v >= 1 && v <= 253 && v != L[size_t(p)]) L[size_t(p)] = 254;
            }
        }
        for (int n = 0; n < grow; ++n) {
            const int q = (y + dy[n]) * w + x + dx[n];
            if (L[size_t(q)] != 0) continue;
            bucket[size_t(cost(p, q))].push_back(q);
            L[size_t(q)] = 255;
        }
    }
    return L;
}

// Runs the export with images with guards and a buffer of exactly the
// reported size at `offset` past a 64-byte boundary, its bytes `fill` before
// the call.
std::vector<int> run(int w, int h, int c, const std::vector<int>& src, const std::vector<int>& labels, int norm,
                     int flags, int offset = 0, StatusCode* status = nullptr, uint8_t fill = 0x5A) {
    TestImage<uint8_t> s(w, h, c, 0, 5, 3);
    TestImage<uint8_t> m(w, h, 1, 0, 7, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < c; ++k) s.at(x, y, k) = uint8_t(src[(size_t(y) * w + x) * c + k]);
            m.at(x, y) = uint8_t(labels[size_t(y) * w + x]);
        }
    int size = 0;
    EXPECT_EQ((c == 1 ? kbriSegmentGradientGetBufferSize_8u_C1R : kbriSegmentGradientGetBufferSize_8u_C3R)({w, h}, &size),
              StatusOk);
    kbrtest::CallerBlock buf(size, offset, fill);
    const StatusCode st = (c == 1 ? kbriSegmentGradient_8u_C1IR : kbriSegmentGradient_8u_C3IR)(
        s.roi(), s.stepInt(), m.roi(), m.stepInt(), {w, h}, norm, flags, buf.data());
    if (status) *status = st;
    else EXPECT_EQ(st, StatusOk);
    EXPECT_TRUE(s.guardsIntact());
    EXPECT_TRUE(m.guardsIntact());
    EXPECT_TRUE(buf.guardsIntact());
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(m.at(x, y));
    return out;
}

TEST(SegmentGradient, MatchesReferenceOnRandomImages) {
    Rng rng(73);
    const int flagWords[] = {0, 0x40, 0x80, 0xC0, 0x03, 0x106};
    for (int trial = 0; trial < 300; ++trial) {
        const int c = trial % 2 == 0 ? 1 : 3;
        const int w = int(rng.uniformInt(1, 19)), h = int(rng.uniformInt(1, 15));
        const int grey = int(rng.uniformInt(1, 4));
        std::vector<int> src(size_t(w) * h * c);
        for (int& v : src) v = int(rng.uniformInt(0, grey - 1)) * int(rng.uniformInt(1, 85));
        std::vector<int> labels(size_t(w) * h, 0);
        for (int& l : labels) {
            const int r = int(rng.uniformInt(0, 29));
            l = r < 3 ? int(rng.uniformInt(1, 3)) : r == 3 ? 254 : r == 4 ? 255 : 0;
        }
        const int norm = int(rng.uniformInt(0, 1));
        const int flags = flagWords[trial % 6];
        EXPECT_EQ(run(w, h, c, src, labels, norm, flags, int(trial % 17)), reference(w, h, c, src, labels, norm, flags))
            << "trial " << trial << " " << w << "x" << h << " c" << c << " norm " << norm << " flags " << flags;
    }
}

// The work buffer at every offset from a 64-byte boundary, holding another
// byte at each: the nodes start at its first 16-byte boundary and the label
// copy behind them, so both forms give the same labels at every address,
// under both norms and every boundary rule.
TEST(SegmentGradient, SameResultsAtEveryBufferOffset) {
    Rng rng(1964);
    const int w = 37, h = 9;
    std::vector<int> src1(size_t(w) * h), src3(size_t(w) * h * 3), labels(size_t(w) * h, 0);
    for (int& v : src1) v = int(rng.uniformInt(0, 3)) * 40;
    for (int& v : src3) v = int(rng.uniformInt(0, 3)) * 40;
    for (int& l : labels) {
        const int r = int(rng.uniformInt(0, 29));
        l = r < 2 ? int(rng.uniformInt(1, 3)) : r == 2 ? 254 : r == 3 ? 255 : 0;
    }
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        std::vector<std::vector<int>> out;
        for (int norm : {NormInf, NormL1})
            for (int flags : {0, 0x40, 0x80}) {
                const uint8_t fill = uint8_t(offset * 73 + 1);
                out.push_back(run(w, h, 1, src1, labels, norm, flags, offset, nullptr, fill));
                out.push_back(run(w, h, 3, src3, labels, norm, flags, offset, nullptr, fill));
            }
        return out;
    });
}

TEST(SegmentGradient, PinnedRules) {
    // Width or height below 3, or no interior 0 beside an interior label:
    // unchanged, also the ring's seeds.
    EXPECT_EQ(run(2, 4, 1, std::vector<int>(8, 0), {1, 0, 0, 0, 0, 0, 0, 2}, NormInf, 0),
              (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(run(3, 3, 1, std::vector<int>(9, 0), {1, 0, 0, 0, 0, 0, 0, 0, 2}, NormInf, 0),
              (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 2}));
    // Once anything is queued the ring reads 255.
    EXPECT_EQ(run(4, 3, 1, std::vector<int>(12, 0), {1, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 2}, NormL1, 0),
              (std::vector<int>{255, 255, 255, 255, 255, 5, 5, 255, 255, 255, 255, 255}));
    // Equal costs: right over left, down over up; 254 never wins a tie but a
    // strictly cheaper 254 is taken.
    const std::vector<int> flat5(25, 0);
    auto lab = [](std::vector<int> inner) {  // the 3 x 3 interior of a 5 x 5 ROI
        std::vector<int> l(25, 0);
        for (int i = 0; i < 9; ++i) l[size_t((i / 3 + 1) * 5 + i % 3 + 1)] = inner[size_t(i)];
        return l;
    };
    auto centre = [&](const std::vector<int>& src, std::vector<int> inner, int norm) {
        return run(5, 5, 1, src, lab(inner), norm, 0)[12];
    };
    EXPECT_EQ(centre(flat5, {255, 255, 255, 7, 0, 9, 255, 255, 255}, NormL1), 9);
    EXPECT_EQ(centre(flat5, {255, 7, 255, 255, 0, 255, 255, 9, 255}, NormL1), 9);
    EXPECT_EQ(centre(flat5, {255, 255, 255, 7, 0, 254, 255, 255, 255}, NormL1), 7);
    std::vector<int> ramp(25, 50);
    ramp[11] = 49;  // the left neighbour, 7, is one step dearer than the 254
    EXPECT_EQ(centre(ramp, {255, 255, 255, 7, 0, 254, 255, 255, 255}, NormL1), 254);
    // Boundaries: four neighbours see only the straight ones, eight also the
    // diagonal, whatever the norm.
    const std::vector<int> diag = {255, 255, 255, 255, 255, 255, 3, 255, 255, 255, 255, 255, 0, 4,
                                   255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(run(5, 5, 1, flat5, diag, NormL1, 0x40)[12], 4);
    EXPECT_EQ(run(5, 5, 1, flat5, diag, NormL1, 0x80)[12], 254);
    // A flat image floods breadth-first from the seed.
    std::vector<int> one(49, 0);
    one[24] = 6;
    const std::vector<int> flooded = run(7, 7, 1, std::vector<int>(49, 3), one, NormInf, 0);
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 6; ++x) EXPECT_EQ(flooded[size_t(y * 7 + x)], 6);
}

TEST(SegmentGradient, SizesAndStatuses) {
    int size = -1;
    EXPECT_EQ(kbriSegmentGradientGetBufferSize_8u_C1R({5, 3}, &size), StatusOk);
    EXPECT_EQ(size, 17 * 15 + 115);
    EXPECT_EQ(kbriSegmentGradientGetBufferSize_8u_C3R({11, 7}, &size), StatusOk);
    EXPECT_EQ(size, 17 * 77 + 115);
    size = -1;
    EXPECT_EQ(kbriSegmentGradientGetBufferSize_8u_C1R({126322560, 1}, &size), StatusOk);
    EXPECT_EQ(size, 17 * 126322560 + 115);
    size = -1;
    EXPECT_EQ(kbriSegmentGradientGetBufferSize_8u_C3R({1, 126322561}, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriSegmentGradientGetBufferSize_8u_C1R({INT_MAX, INT_MAX}, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(kbriSegmentGradientGetBufferSize_8u_C1R({0, 3}, &size), StatusBadSize);
    EXPECT_EQ(kbriSegmentGradientGetBufferSize_8u_C1R({3, 0}, &size), StatusBadSize);
    EXPECT_EQ(kbriSegmentGradientGetBufferSize_8u_C1R({3, 3}, nullptr), StatusNullPointer);

    uint8_t src[3 * 16 * 4] = {}, marker[16 * 4] = {0, 0, 0, 0, 0, 1};
    uint8_t buffer[17 * 16 + 115];
    struct Row {
        int c;
        bool nullSrc, nullMarker, nullBuffer;
        ImageSize roi;
        int srcStep, markerStep, norm;
        StatusCode want;
    };
    const std::vector<Row> rows = {
        {1, true, false, false, {0, 0}, 0, 0, 5, StatusNullPointer},
        {3, false, true, false, {0, 0}, 0, 0, 5, StatusNullPointer},
        {1, false, false, true, {0, 0}, 0, 0, 5, StatusNullPointer},
        {1, false, false, false, {4, 0}, 0, 0, 5, StatusBadSize},
        {3, false, false, false, {0, 4}, 0, 0, 5, StatusBadSize},
        {1, false, false, false, {4, 4}, 3, 0, 5, StatusBadStep},
        {3, false, false, false, {4, 4}, 11, 16, 5, StatusBadStep},
        {3, false, false, false, {4, 4}, 12, 3, 5, StatusBadStep},
        {1, false, false, false, {4, 4}, 4, 4, 2, StatusBadArgument},
        {3, false, false, false, {4, 4}, 12, 4, -1, StatusBadArgument},
        {3, false, false, false, {4, 4}, 12, 4, 1, StatusOk},
        {1, false, false, false, {4, 4}, 4, 4, 0, StatusOk},
    };
    for (const Row& r : rows) {
        uint8_t before[sizeof marker];
        std::memcpy(before, marker, sizeof marker);
        std::memset(buffer, 0x5A, sizeof buffer);
        const StatusCode got = (r.c == 1 ? kbriSegmentGradient_8u_C1IR : kbriSegmentGradient_8u_C3IR)(
            r.nullSrc ? nullptr : src, r.srcStep, r.nullMarker ? nullptr : marker, r.markerStep, r.roi, r.norm, 0,
            r.nullBuffer ? nullptr : buffer);
        EXPECT_EQ(got, r.want) << "c" << r.c << " norm " << r.norm;
        if (got != StatusOk) {
            EXPECT_EQ(std::memcmp(before, marker, sizeof marker), 0);
            for (uint8_t b : buffer) ASSERT_EQ(b, 0x5A);
        }
    }
    EXPECT_EQ(kbriSegmentGradient_8u_C1IR(src, INT_MAX, marker, INT_MAX, {1, 126322561}, 0, 0, buffer),
              StatusSizeTooLarge);
    // Sizes near 2^31 each: three-channel rows that long cannot have a step,
    // and the step check comes before any size is formed.
    EXPECT_EQ(kbriSegmentGradient_8u_C3IR(src, INT_MAX, marker, INT_MAX, {INT_MAX - 45, INT_MAX - 45}, 0, 0, buffer),
              StatusBadStep);
}

}  // namespace
