// The work buffer of the flood fills at every offset from a 64-byte
// boundary, filled with another byte at each: every kind and form writes the
// same pixels and the same region record, and no byte beside the buffer. The
// marks sit at the buffer's first byte and the stack at the next 8-byte
// boundary behind them; the stack's capacity does not depend on where that
// boundary falls, so a stack that runs full does so at every address alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "delta_cases.h"
#include "flood_exports.h"
#include "flood_reference.h"
#include "kbrcv.h"
#include "segmentation/flood_fill.h"
#include "support/caller_block.h"

namespace {

using namespace floodtest;
using kbrtest::CallerBlock;

// A buffer byte that differs from one offset to the next: what the buffer
// held before the call must not matter either.
uint8_t fillAt(int offset) { return uint8_t(offset * 73 + 1); }

// Three levels a step of one level apart; a step of one level passes the
// deltas, a step of two does not, so the gradient and range regions are
// ragged. Fill values lie outside the levels.
template <class T>
struct Levels;
template <>
struct Levels<uint8_t> {
    static uint8_t at(int k) { return uint8_t(10 + 2 * k); }
    static constexpr uint8_t fill = 200, delta = 2;
};
template <>
struct Levels<uint16_t> {
    static uint16_t at(int k) { return uint16_t(1000 + 2 * k); }
    static constexpr uint16_t fill = 60000, delta = 2;
};
template <>
struct Levels<int32_t> {
    static int32_t at(int k) { return -4 + 2 * k; }
    static constexpr int32_t fill = 1 << 30, delta = 2;
};
template <>
struct Levels<float> {
    static float at(int k) { return 0.5f + 0.5f * float(k); }
    static constexpr float fill = 100.0f, delta = 0.5f;
};

// 37 x 9: wider than a vector of every pixel type, with a tail.
constexpr int kW = 37, kH = 9;

template <class T, int C>
Grid<T, C> sweepGrid(uint64_t seed) {
    Rng rng(seed);
    Grid<T, C> g(kW, kH);
    for (auto& v : g.v) v = Levels<T>::at(int(rng.uniformInt(0, 2)));
    return g;
}

// The bytes a fill leaves: its status, the image and the region record.
template <class T, int C>
void append(std::vector<uint8_t>& out, StatusCode s, const Grid<T, C>& g, const FilledRegion& r) {
    const auto* sb = reinterpret_cast<const uint8_t*>(&s);
    out.insert(out.end(), sb, sb + sizeof s);
    const auto* gb = reinterpret_cast<const uint8_t*>(g.v.data());
    out.insert(out.end(), gb, gb + g.v.size() * sizeof(T));
    const auto* rb = reinterpret_cast<const uint8_t*>(&r);
    out.insert(out.end(), rb, rb + sizeof r);
}

// Every fill of form (T, C) from three seeds, both connectivities, through
// the exports and, with a stack of two entries (the rescans run), through the
// internal entries; the buffer of each call at `offset`.
template <class T, int C>
void fillsOfForm(std::vector<uint8_t>& out, int offset, uint64_t seed) {
    const Grid<T, C> g = sweepGrid<T, C>(seed);
    T fill[C], delta[C];
    for (int c = 0; c < C; ++c) fill[c] = Levels<T>::fill, delta[c] = Levels<T>::delta;
    const int step = kW * C * int(sizeof(T));
    const ImageSize roi{kW, kH};
    const Point seeds[] = {{0, 0}, {kW / 2, kH / 2}, {kW - 1, kH - 1}};
    for (const Point s : seeds)
        for (bool eight : {false, true})
            for (int64_t stackLimit : {kbr::flood::kBufferCapacity, int64_t(2)}) {
                {
                    Grid<T, C> im = g;
                    FilledRegion r{};
                    CallerBlock buf(equalBufferSize(kW, kH), offset, fillAt(offset));
                    const StatusCode st =
                        stackLimit < 0
                            ? Exports<T, C>::equal(eight, im.v.data(), step, roi, s, fill, &r, buf.data())
                        : eight ? kbr::flood::fillEqual<T, C, true>(im.v.data(), step, roi, s, fill, &r, buf.data(),
                                                                    stackLimit)
                                : kbr::flood::fillEqual<T, C, false>(im.v.data(), step, roi, s, fill, &r, buf.data(),
                                                                     stackLimit);
                    EXPECT_TRUE(buf.guardsIntact()) << "equal, offset " << offset;
                    append(out, st, im, r);
                }
                if constexpr (!std::is_same_v<T, int32_t>)
                    for (Kind kind : {Kind::Gradient, Kind::Range}) {
                        Grid<T, C> im = g;
                        FilledRegion r{};
                        CallerBlock buf(gradBufferSize(kW, kH), offset, fillAt(offset));
                        const StatusCode st = callDelta<T, C>(kind, eight, im.v.data(), step, roi, s, fill, delta,
                                                              delta, &r, buf.data(), stackLimit);
                        EXPECT_TRUE(buf.guardsIntact()) << "delta, offset " << offset;
                        append(out, st, im, r);
                    }
            }
}

TEST(FloodFillBuffer, SameResultsAtEveryBufferOffset) {
    kbrtest::expectSameAtEveryBlockOffset([](int offset) {
        std::vector<uint8_t> out;
        fillsOfForm<uint8_t, 1>(out, offset, 1);
        fillsOfForm<uint8_t, 3>(out, offset, 2);
        fillsOfForm<uint16_t, 1>(out, offset, 3);
        fillsOfForm<uint16_t, 3>(out, offset, 4);
        fillsOfForm<int32_t, 1>(out, offset, 5);
        fillsOfForm<float, 1>(out, offset, 6);
        fillsOfForm<float, 3>(out, offset, 7);
        return out;
    });
}

// The stack holds as many entries at every address of the buffer: the
// capacity counts the bytes behind the worst start, seven bytes past `from`.
TEST(FloodFillBuffer, StackCapacityDoesNotDependOnTheAddress) {
    struct Row {
        int64_t from, end, limit, entries;
    };
    const std::vector<Row> rows = {
        {0, 7 + 24 * 5, kbr::flood::kBufferCapacity, 5},
        {0, 6 + 24 * 5, kbr::flood::kBufferCapacity, 4},
        {13, 13 + 7 + 24 * 3 + 23, kbr::flood::kBufferCapacity, 3},
        {13, 13 + 7 + 24 * 3 + 23, 2, 2},
        {5, 11, kbr::flood::kBufferCapacity, 0},
        // The equal-value fills of a 5 x 3 ROI: marks of 11 bytes, 122 bytes in all.
        {11, 122, kbr::flood::kBufferCapacity, 4},
    };
    for (const Row& r : rows)
        for (int offset = 0; offset < kbrtest::kBlockOffsets; ++offset) {
            CallerBlock buf(r.end, offset);
            const kbr::flood::SegmentStack stack = kbr::flood::stackIn(buf.data(), r.from, r.end, r.limit);
            EXPECT_EQ(stack.capacity(), r.entries) << "from " << r.from << " end " << r.end << " offset " << offset;
        }
    EXPECT_EQ(equalBufferSize(5, 3), 122);
}

}  // namespace
