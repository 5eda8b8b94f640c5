// Marker labelling: the three exports against a union-find labelling that
// numbers components by their first pixel in raster order, on random sparse
// and dense markers with margins, padded rows and exact buffers; the worked
// cases, the check order and the size queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// Components by union-find over the 4 (8) neighbours, numbered from
// minLabel in the raster order of their first pixels and from minLabel
// again after maxLabel. 0 where the marker is 0.
struct Labelling {
    // One entry per pixel in row-major order, 0 where the marker is 0; int64_t holds any maxLabel
    // a form accepts, up to INT32_MAX - 1.
    std::vector<int64_t> label;
    // Components found, one per numbering step, so it keeps growing after the labels wrap.
    int count = 0;
};
template <class M>
Labelling unionFind(const std::vector<M>& m, int w, int h, bool eight, int minLabel, int maxLabel) {
    std::vector<int64_t> parent(m.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int64_t i) {
        while (parent[std::size_t(i)] != i) i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    };
    // Which root ends on top does not matter, since numbers come from the second pass in raster
    // order.
    auto join = [&](int64_t a, int64_t b) { parent[std::size_t(find(a))] = find(b); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int64_t i = int64_t(y) * w + x;
            if (m[std::size_t(i)] == 0) continue;
            // The neighbours already passed: left, and above (with the two
            // diagonals for 8).
            if (x > 0 && m[std::size_t(i - 1)] != 0) join(i, i - 1);
            // Row 0 has no row above; its left join is already done.
            if (y == 0) continue;
            // dx runs -1..1 for eight neighbours and is 0 alone for four; the bounds test drops
            // the diagonals that would leave the row.
            for (int dx = eight ? -1 : 0; dx <= (eight ? 1 : 0); ++dx)
                if (x + dx >= 0 && x + dx < w && m[std::size_t(i - w + dx)] != 0) join(i, i - w + dx);
        }
    Labelling out;
    out.label.assign(m.size(), 0);
    // Indexed by root; 0 means not yet numbered, which holds only because every caller here passes
    // a minLabel of at least 1.
    std::vector<int64_t> number(m.size(), 0);
    int64_t next = minLabel;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] == 0) continue;
        int64_t& n = number[std::size_t(find(int64_t(i)))];
        if (n == 0) {
            n = next;
            ++out.count;
            // With minLabel 1 and maxLabel 2, next goes 1, 2, 1, 2, so three components read 1, 2,
            // 1.
            next = next == maxLabel ? minLabel : next + 1;
        }
        out.label[i] = n;
    }
    return out;
}

// Random markers: sparse (a few per cent, mostly isolated) or dense (half
// the pixels), values 1..255 (1..65535).
template <class M>
std::vector<M> randomMarkers(Rng& rng, int w, int h, int percent) {
    std::vector<M> m(std::size_t(w) * h);
    // Only zero or nonzero matters to the labelling, so marker values are spread over the type's
    // whole range.
    for (auto& v : m) v = rng.uniformInt(0, 99) < percent ? M(rng.uniformInt(1, std::numeric_limits<M>::max())) : 0;
    return m;
}

// A buffer of exactly the reported bytes (the same for the three forms),
// `offset` bytes past a 64-byte boundary, guarded on both sides.
class Buffer {
public:
    // The size comes from the three queries, checked equal. CallerBlock places it `offset` bytes
    // past a 64-byte boundary, filled with `fill`, with guards on both sides.
    explicit Buffer(ImageSize roi, int offset = 0, uint8_t fill = 0x3C) : block_(bytesFor(roi), offset, fill) {}
    uint8_t* data() { return block_.data(); }
    bool canaryIntact() const { return block_.guardsIntact(); }

private:
    // Agreement of the three queries lets one buffer serve every form in checkLabelling.
    static int bytesFor(ImageSize roi) {
        int a = 0, b = 0, c = 0;
        EXPECT_EQ(kbriLabelMarkersGetBufferSize_8u_C1R(roi, &a), StatusOk);
        EXPECT_EQ(kbriLabelMarkersGetBufferSize_16u_C1R(roi, &b), StatusOk);
        EXPECT_EQ(kbriLabelMarkersGetBufferSize_8u32s_C1R(roi, &c), StatusOk);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, c);
        return a;
    }
    kbrtest::CallerBlock block_;
};

// The pixels of an image's margin, to see that nothing outside the ROI
// changed.
template <class T>
std::vector<T> marginOf(const TestImage<T>& im) {
    std::vector<T> out;
    const int m = im.margin();
    // The band of width margin() around the ROI, in row order. Comparing the vectors taken before
    // and after a call shows that no pixel outside the ROI changed.
    for (int y = -m; y < im.height() + m; ++y)
        for (int x = -m; x < im.width() + m; ++x)
            if (x < 0 || y < 0 || x >= im.width() || y >= im.height()) out.push_back(im.at(x, y));
    return out;
}

template <class T>
TestImage<T> imageOf(const std::vector<T>& v, int w, int h, Rng& rng) {
    // The last two constructor arguments vary at random, the second a whole number of elements, so
    // the ROI's placement in memory differs from call to call.
    TestImage<T> im(w, h, 1, int(rng.uniformInt(0, 2)), int(rng.uniformInt(0, 5)) * int(sizeof(T)));
    // The fill leaves values 1..100 around the ROI; then each ROI row is overwritten with its w
    // elements from v.
    im.fill([&](int, int, int) { return T(rng.uniformInt(1, 100)); });
    for (int y = 0; y < h; ++y) std::memcpy(im.row(y), v.data() + std::size_t(y) * w, std::size_t(w) * sizeof(T));
    return im;
}

// One labelling by each form that takes markers of type M, against the
// reference.
template <class M>
void checkLabelling(const std::vector<M>& markers, int w, int h, NormCode norm, int minLabel, int maxLabel, Rng& rng) {
    SCOPED_TRACE(testing::Message() << w << "x" << h << " norm " << norm << " labels " << minLabel << ".." << maxLabel);
    // NormInf is labelled with eight neighbours, NormL1 with four.
    const Labelling want = unionFind(markers, w, h, norm == NormInf, minLabel, maxLabel);
    Buffer buf({w, h});
    int count = -1;
    TestImage<M> im = imageOf(markers, w, h, rng);
    const std::vector<M> margin = marginOf(im);
    // For 8u markers, the copying form runs first and then the in-place form on the same image and
    // buffer. The second result must not depend on what the first call left in the buffer.
    if constexpr (sizeof(M) == 1) {
        TestImage<M> keep = im;
        // The label image is laid out at random and prefilled with -5..5, so any ROI pixel left
        // unwritten, a 0 marker's included, shows up as a mismatch.
        TestImage<int32_t> labels(w, h, 1, int(rng.uniformInt(0, 2)), int(rng.uniformInt(0, 5)) * 4);
        labels.fill([&](int, int, int) { return int32_t(rng.uniformInt(-5, 5)); });
        const std::vector<int32_t> labelMargin = marginOf(labels);
        ASSERT_EQ(kbriLabelMarkers_8u32s_C1R(im.roi(), im.stepInt(), labels.roi(), labels.stepInt(), {w, h}, minLabel,
                                             maxLabel, norm, &count, buf.data()),
                  StatusOk);
        EXPECT_EQ(count, want.count);
        // The copying form must leave the marker ROI as it was.
        EXPECT_TRUE(im.sameRoi(keep));
        EXPECT_TRUE(labels.guardsIntact());
        EXPECT_EQ(marginOf(labels), labelMargin);
        bool same = true;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) same = same && labels.at(x, y) == want.label[std::size_t(y) * w + x];
        EXPECT_TRUE(same);
        // Reset so that the in-place call has to write the count itself.
        count = -1;
        ASSERT_EQ(kbriLabelMarkers_8u_C1IR(im.roi(), im.stepInt(), {w, h}, minLabel, maxLabel, norm, &count, buf.data()),
                  StatusOk);
    } else {
        ASSERT_EQ(kbriLabelMarkers_16u_C1IR(im.roi(), im.stepInt(), {w, h}, minLabel, maxLabel, norm, &count, buf.data()),
                  StatusOk);
    }
    // By now im holds the in-place labels, compared as int64 against the reference.
    EXPECT_EQ(count, want.count);
    EXPECT_TRUE(im.guardsIntact());
    EXPECT_EQ(marginOf(im), margin);
    EXPECT_TRUE(buf.canaryIntact());
    bool same = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) same = same && int64_t(im.at(x, y)) == want.label[std::size_t(y) * w + x];
    EXPECT_TRUE(same);
}

template <class M>
void compareWithUnionFind(uint64_t seed, int trials) {
    Rng rng(seed);
    // 254 for 8u and 65534 for 16u, the largest maxLabel the checks accept; CheckOrder shows 255
    // and 65535 refused.
    const int64_t top = std::numeric_limits<M>::max() - 1;
    for (int trial = 0; trial < trials; ++trial) {
        // The first 40 trials take widths 1..40 in turn, so every narrow width is covered.
        const int w = trial < 40 ? trial + 1 : int(rng.uniformInt(1, 70)), h = int(rng.uniformInt(1, 30));
        // Density cycles through 5, 50 and 75 per cent.
        const int percent = trial % 3 == 0 ? 5 : trial % 3 == 1 ? 50 : 75;
        const std::vector<M> markers = randomMarkers<M>(rng, w, h, percent);
        // Wide label ranges, and narrow ones that wrap.
        const int minLabel = int(rng.uniformInt(1, 20));
        // Even trials keep at most 3 labels above minLabel, so numbering wraps among many
        // components. Odd trials reach 200 above, clipped to top: minLabel 20 on 8u gives 220.
        const int maxLabel = trial % 2 == 0 ? int(std::min<int64_t>(top, minLabel + rng.uniformInt(0, 3)))
                                            : int(std::min<int64_t>(top, minLabel + 200));
        for (NormCode norm : {NormL1, NormInf}) checkLabelling(markers, w, h, norm, minLabel, maxLabel, rng);
    }
}

TEST(LabelMarkers, UnionFind8u) { compareWithUnionFind<uint8_t>(1, 120); }
TEST(LabelMarkers, UnionFind16u) { compareWithUnionFind<uint16_t>(2, 80); }

// A full-HD frame of dense noise: many components, one giant among them.
TEST(LabelMarkers, FullHdNoise) {
    Rng rng(3);
    const int w = 1920, h = 1080;
    const std::vector<uint8_t> markers = randomMarkers<uint8_t>(rng, w, h, 50);
    for (NormCode norm : {NormL1, NormInf}) {
        const Labelling want = unionFind(markers, w, h, norm == NormInf, 1, 254);
        // A copy for the in-place form, so the markers stay intact for the second norm.
        std::vector<uint8_t> im = markers;
        std::vector<int32_t> labels(std::size_t(w) * h);
        Buffer buf({w, h});
        int count = 0;
        // Steps w and 4 * w: packed rows with no padding.
        ASSERT_EQ(kbriLabelMarkers_8u32s_C1R(markers.data(), w, labels.data(), 4 * w, {w, h}, 1, 254, norm, &count,
                                             buf.data()),
                  StatusOk);
        EXPECT_EQ(count, want.count);
        // int32 labels are compared by value with the int64 reference.
        EXPECT_TRUE(std::equal(labels.begin(), labels.end(), want.label.begin()));
        // The buffer is reused straight after the copying form.
        ASSERT_EQ(kbriLabelMarkers_8u_C1IR(im.data(), w, {w, h}, 1, 254, norm, &count, buf.data()), StatusOk);
        EXPECT_EQ(count, want.count);
        EXPECT_TRUE(std::equal(im.begin(), im.end(), want.label.begin()));
        EXPECT_TRUE(buf.canaryIntact());
    }
}

// The buffer at every offset from a 64-byte boundary, holding another byte
// at each: the fills' marks and stack lie in it as in the fills' own, so the
// three forms give the same labels and counts at every address, under both
// norms. Dense markers of a 37 x 9 ROI: many components, long runs and
// short ones.
TEST(LabelMarkers, SameResultsAtEveryBufferOffset) {
    Rng rng(5);
    const int w = 37, h = 9;
    const std::vector<uint8_t> m8 = randomMarkers<uint8_t>(rng, w, h, 55);
    const std::vector<uint16_t> m16 = randomMarkers<uint16_t>(rng, w, h, 55);
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        std::vector<std::vector<int64_t>> out;
        for (NormCode norm : {NormL1, NormInf}) {
            // A different byte at each offset (offset * 73 + 1, modulo 256), so the buffer's prior
            // contents differ as well as its address.
            const uint8_t fill = uint8_t(offset * 73 + 1);
            int count = -1;
            {
                std::vector<int32_t> labels(m8.size(), -1);
                Buffer buf({w, h}, offset, fill);
                // Each form adds a status-and-count pair, then its labels, to what every offset
                // must reproduce.
                out.push_back({kbriLabelMarkers_8u32s_C1R(m8.data(), w, labels.data(), 4 * w, {w, h}, 1, 200, norm,
                                                          &count, buf.data()),
                               count});
                out.emplace_back(labels.begin(), labels.end());
                EXPECT_TRUE(buf.canaryIntact());
            }
            {
                std::vector<uint8_t> im = m8;
                Buffer buf({w, h}, offset, fill);
                // The in-place 8u form numbers from 3 to 60, so labels wrap if the components
                // outnumber 58.
                out.push_back({kbriLabelMarkers_8u_C1IR(im.data(), w, {w, h}, 3, 60, norm, &count, buf.data()), count});
                out.emplace_back(im.begin(), im.end());
                EXPECT_TRUE(buf.canaryIntact());
            }
            {
                std::vector<uint16_t> im = m16;
                Buffer buf({w, h}, offset, fill);
                out.push_back(
                    {kbriLabelMarkers_16u_C1IR(im.data(), 2 * w, {w, h}, 1, 65534, norm, &count, buf.data()), count});
                out.emplace_back(im.begin(), im.end());
                EXPECT_TRUE(buf.canaryIntact());
            }
        }
        return out;
    });
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

struct Labelled {
    // Status and count come from the in-place call; labels come from the copying call.
    StatusCode status;
    std::vector<uint8_t> image;
    std::vector<int32_t> labels;
    int count;
};
// m is taken by value, so the in-place call labels this copy, which is returned as image. Both
// forms share one buffer and must report the same count.
Labelled label(std::vector<uint8_t> m, int w, int h, int minLabel, int maxLabel, NormCode norm) {
    Buffer buf({w, h});
    // Labels prefilled with -1, so unwritten pixels are visible.
    Labelled r{StatusOk, {}, std::vector<int32_t>(m.size(), -1), -1};
    int count = -1;
    EXPECT_EQ(kbriLabelMarkers_8u32s_C1R(m.data(), w, r.labels.data(), 4 * w, {w, h}, minLabel, maxLabel, norm,
                                         &count, buf.data()),
              StatusOk);
    r.status = kbriLabelMarkers_8u_C1IR(m.data(), w, {w, h}, minLabel, maxLabel, norm, &r.count, buf.data());
    EXPECT_EQ(count, r.count);
    r.image = m;
    return r;
}

TEST(LabelMarkers, AllZeros) {
    const auto r = label(std::vector<uint8_t>(12, 0), 4, 3, 1, 10, NormL1);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.image, std::vector<uint8_t>(12, 0));
    EXPECT_EQ(r.labels, std::vector<int32_t>(12, 0));
    std::vector<uint16_t> m(12, 0);
    Buffer buf({4, 3});
    int count = -1;
    // Step 8 is 4 pixels of 2 bytes.
    EXPECT_EQ(kbriLabelMarkers_16u_C1IR(m.data(), 8, {4, 3}, 1, 10, NormInf, &count, buf.data()), StatusOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m, std::vector<uint16_t>(12, 0));
}

TEST(LabelMarkers, CornerTouching) {
    // The two 9s touch only at a corner: separate under four neighbours, one component under
    // eight.
    const std::vector<uint8_t> m = {9, 0, 0, 9};
    EXPECT_EQ(label(m, 2, 2, 1, 10, NormL1).count, 2);
    EXPECT_EQ(label(m, 2, 2, 1, 10, NormL1).image, (std::vector<uint8_t>{1, 0, 0, 2}));
    EXPECT_EQ(label(m, 2, 2, 1, 10, NormInf).count, 1);
    EXPECT_EQ(label(m, 2, 2, 1, 10, NormInf).image, (std::vector<uint8_t>{1, 0, 0, 1}));
}

TEST(LabelMarkers, NumberingWraps) {
    // The zeros keep the three pixels apart under eight neighbours too. With labels 1..2 they read
    // 1, 2, 1 and the count is still 3; with 5..5 all three read 5.
    const std::vector<uint8_t> m = {1, 0, 1, 0, 1};
    const auto r = label(m, 5, 1, 1, 2, NormInf);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.image, (std::vector<uint8_t>{1, 0, 2, 0, 1}));
    EXPECT_EQ(r.labels, (std::vector<int32_t>{1, 0, 2, 0, 1}));
    const auto five = label(m, 5, 1, 5, 5, NormL1);
    EXPECT_EQ(five.count, 3);
    EXPECT_EQ(five.image, (std::vector<uint8_t>{5, 0, 5, 0, 5}));
}

TEST(LabelMarkers, MarkerValuesDoNotMatter) {
    // 7 and 200 are neighbours and get 4; the 3 at the far corner touches no nonzero pixel and
    // gets 5.
    const auto r = label({7, 200, 0, 0, 0, 3}, 3, 2, 4, 9, NormL1);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.image, (std::vector<uint8_t>{4, 4, 0, 0, 0, 5}));
}

// A U whose arms the scan meets as two pixels of the top row: one label.
TEST(LabelMarkers, UShape) {
    // Row 0's two 1s are separate trees until row 2 joins them, so the numbering must not settle
    // on first sight.
    const std::vector<uint8_t> m = {1, 0, 0, 1,  //
                                    1, 0, 0, 1,  //
                                    1, 1, 1, 1,  //
                                    0, 0, 0, 1};
    for (NormCode norm : {NormL1, NormInf}) {
        const auto r = label(m, 4, 4, 3, 3, norm);
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.labels, (std::vector<int32_t>{3, 0, 0, 3, 3, 0, 0, 3, 3, 3, 3, 3, 0, 0, 0, 3}));
    }
}

// ---------------------------------------------------------------------------
// Checks and sizes
// ---------------------------------------------------------------------------

TEST(LabelMarkers, CheckOrder) {
    std::vector<uint8_t> m(64, 1), buf(1024);
    std::vector<uint16_t> s(64, 1);
    std::vector<int32_t> l(64);
    int count = 0;
    // A null count wins over a zero step, an empty ROI, label 0 and norm 7: null pointers are
    // checked first.
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(m.data(), 0, {0, 0}, 0, 0, 7, nullptr, buf.data()), StatusNullPointer);
    EXPECT_EQ(kbriLabelMarkers_8u32s_C1R(m.data(), 4, nullptr, 16, {4, 4}, 1, 2, NormL1, &count, buf.data()),
              StatusNullPointer);
    EXPECT_EQ(kbriLabelMarkers_16u_C1IR(s.data(), 8, {4, 4}, 1, 2, NormL1, &count, nullptr), StatusNullPointer);
    // Size is checked before step.
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(m.data(), 4, {4, 0}, 1, 2, NormL1, &count, buf.data()), StatusBadSize);
    // Step 3 is below the 4 bytes a row needs; it is reported ahead of the bad minLabel 0.
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(m.data(), 3, {4, 4}, 0, 2, NormL1, &count, buf.data()), StatusBadStep);
    EXPECT_EQ(kbriLabelMarkers_16u_C1IR(s.data(), 7, {4, 4}, 1, 2, NormL1, &count, buf.data()), StatusBadStep);
    EXPECT_EQ(kbriLabelMarkers_8u32s_C1R(m.data(), 3, l.data(), 14, {4, 4}, 1, 2, NormL1, &count, buf.data()),
              StatusBadStep);
    // The marker step is fine here; the label step, 14, is below 4 * 4.
    EXPECT_EQ(kbriLabelMarkers_8u32s_C1R(m.data(), 4, l.data(), 14, {4, 4}, 1, 2, NormL1, &count, buf.data()),
              StatusBadStep);
    // Step 9 is wide enough but not a whole number of 2-byte elements.
    EXPECT_EQ(kbriLabelMarkers_16u_C1IR(s.data(), 9, {4, 4}, 0, 2, NormL1, &count, buf.data()), StatusMisalignedStep);
    // The label step, 18, is not a multiple of 4; the 1-byte marker step 5 is fine, as the next
    // call shows.
    EXPECT_EQ(kbriLabelMarkers_8u32s_C1R(m.data(), 5, l.data(), 18, {4, 3}, 0, 2, NormL1, &count, buf.data()),
              StatusMisalignedStep);
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(m.data(), 5, {4, 4}, 1, 2, NormL1, &count, buf.data()), StatusOk);
    // The label range by form, then the norm.
    std::vector<uint8_t> fresh(64, 1);
    // The largest maxLabel per form is one below the type's maximum.
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(fresh.data(), 4, {4, 4}, 1, 254, NormL1, &count, buf.data()), StatusOk);
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(fresh.data(), 4, {4, 4}, 1, 255, NormL1, &count, buf.data()), StatusBadArgument);
    EXPECT_EQ(kbriLabelMarkers_16u_C1IR(s.data(), 8, {4, 4}, 1, 65534, NormL1, &count, buf.data()), StatusOk);
    EXPECT_EQ(kbriLabelMarkers_16u_C1IR(s.data(), 8, {4, 4}, 1, 65535, NormL1, &count, buf.data()), StatusBadArgument);
    EXPECT_EQ(kbriLabelMarkers_8u32s_C1R(m.data(), 4, l.data(), 16, {4, 4}, 1, INT32_MAX - 1, NormInf, &count,
                                         buf.data()),
              StatusOk);
    EXPECT_EQ(kbriLabelMarkers_8u32s_C1R(m.data(), 4, l.data(), 16, {4, 4}, 1, INT32_MAX, NormInf, &count, buf.data()),
              StatusBadArgument);
    // A minLabel of 0, minLabel above maxLabel, NormL2 and -1 are all refused.
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(fresh.data(), 4, {4, 4}, 0, 2, NormL1, &count, buf.data()), StatusBadArgument);
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(fresh.data(), 4, {4, 4}, 3, 2, NormL1, &count, buf.data()), StatusBadArgument);
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(fresh.data(), 4, {4, 4}, 1, 2, NormL2, &count, buf.data()), StatusBadArgument);
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(fresh.data(), 4, {4, 4}, 1, 2, -1, &count, buf.data()), StatusBadArgument);
    // Nothing is written on an error; two rows whose buffer no size query
    // reports are refused.
    std::vector<uint8_t> kept(16, 9);
    count = -7;
    // 178956968 * 2 is 357913936 pixels, one past the largest size SizeQueries accepts.
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(kept.data(), 178956968, {178956968, 2}, 1, 2, NormL1, &count, buf.data()),
              StatusSizeTooLarge);
    // On this error, as on the size error, neither the image nor the count is written.
    EXPECT_EQ(kbriLabelMarkers_8u_C1IR(kept.data(), 4, {4, 4}, 1, 2, NormL2, &count, buf.data()), StatusBadArgument);
    EXPECT_EQ(kept, std::vector<uint8_t>(16, 9));
    EXPECT_EQ(count, -7);
}

TEST(LabelMarkers, SizeQueries) {
    for (auto query : {kbriLabelMarkersGetBufferSize_8u_C1R, kbriLabelMarkersGetBufferSize_16u_C1R,
                       kbriLabelMarkersGetBufferSize_8u32s_C1R}) {
        int size = -1;
        EXPECT_EQ(query({3, 2}, &size), StatusOk);
        // 6 bytes per pixel plus 32: 3 x 2 gives 36 + 32 = 68.
        EXPECT_EQ(size, 68);
        EXPECT_EQ(query({357913935, 1}, &size), StatusOk);
        // 6 * 357913935 + 32 is 2147483642; one more pixel passes INT_MAX, so the next query
        // fails.
        EXPECT_EQ(size, 2147483642);
        size = -1;
        EXPECT_EQ(query({357913936, 1}, &size), StatusSizeTooLarge);
        // A null size pointer is reported before the empty ROI.
        EXPECT_EQ(query({0, 1}, nullptr), StatusNullPointer);
        EXPECT_EQ(query({0, 1}, &size), StatusBadSize);
        EXPECT_EQ(query({1, 0}, &size), StatusBadSize);
        // No failing query wrote the size.
        EXPECT_EQ(size, -1);
    }
}

}  // namespace
