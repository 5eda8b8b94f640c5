// Edge builders: buffer content and returned offset for the worked layouts,
// the border kinds, side flags and narrow rows.
#include <gtest/gtest.h>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "filter/pipeline/row.h"

namespace {

constexpr int V = 1000;  // marks the border value in expectations
constexpr int kUntouched = -999;
constexpr int kPad = 16;  // pixels of memory on both sides of the row

// Source pixel i holds 100 + i, also before and after the row, so every
// buffer element names the pixel it came from; the border value is 1100.
struct Expect {
    int w, k, a, word;
    std::vector<int> pixels;  // source indices, V for the value
    int offset;
};

std::vector<int> run16s(const Expect& e, int builderTaps) {
    std::vector<int16_t> mem(size_t(e.w + 2 * kPad));
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = int16_t(100 + int(i) - kPad);
    std::vector<int16_t> buf(64, int16_t(kUntouched));
    const int16_t* row = mem.data() + kPad;
    int off = 0;
    switch (builderTaps) {
        case 3: off = kbr::borderedRowEdges3_16s_C1(row, buf.data(), e.w, e.k, e.a, e.word, 1100); break;
        case 5: off = kbr::borderedRowEdges5_16s_C1(row, buf.data(), e.w, e.k, e.a, e.word, 1100); break;
        default: off = kbr::borderedRowEdgesN_16s_C1(row, buf.data(), e.w, e.k, e.a, e.word, 1100);
    }
    std::vector<int> out;
    for (int16_t v : buf) out.push_back(v == 1100 ? V : v == kUntouched ? kUntouched : v - 100);
    out.resize(e.pixels.size() + 1);
    out.push_back(off);
    return out;
}

std::vector<int> want(const Expect& e) {
    std::vector<int> out = e.pixels;
    out.push_back(kUntouched);
    out.push_back(e.offset);
    return out;
}

const Expect kCases[] = {
    // k = 3, w = 10, a = 1: every kind
    {10, 3, 1, BorderRepeatEdge, {0, 0, 1, 8, 9, 9}, 3},
    {10, 3, 1, BorderReflect, {1, 0, 1, 8, 9, 8}, 3},
    {10, 3, 1, BorderWrapAround, {9, 0, 1, 8, 9, 0}, 3},
    {10, 3, 1, BorderFixedValue, {V, 0, 1, 8, 9, V}, 3},
    {10, 3, 0, BorderReflect, {0, 1, 8, 9, 8, 7}, 2},
    {10, 3, 2, BorderReflect, {2, 1, 0, 1, 8, 9}, 4},
    {3, 3, 1, BorderRepeatEdge, {0, 0, 1, 1, 2, 2}, 3},
    {2, 3, 1, BorderReflect, {1, 0, 1, 0}, 1},
    // periodic reflection and wrap of short rows
    {3, 7, 6, BorderReflect, {2, 1, 0, 1, 2, 1, 0, 1, 2}, 6},
    {4, 7, 0, BorderReflect, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3}, 0},
    {4, 7, 3, BorderWrapAround, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2}, 3},
    // one pixel without side flags: repeat for every kind but the value
    {1, 5, 2, 0, {0, 0, 0, 0, 0}, 2},
    {1, 5, 2, BorderReflectEdge, {0, 0, 0, 0, 0}, 2},
    {1, 5, 2, BorderFixedValue, {V, V, 0, V, V}, 2},
    // side flags: memory on that side
    {10, 3, 1, BorderFixedValue | BorderReadRight, {V, 0, 1, 8, 9, 10}, 3},
    {10, 3, 1, BorderReadAll, {-1, 0, 1, 8, 9, 10}, 3},
    {2, 3, 1, BorderReadAll, {-1, 0, 1, 2}, 1},
    {1, 7, 3, BorderReflect | BorderReadLeft | BorderReadRight, {-3, -2, -1, 0, 1, 2, 3}, 3},
    {1, 5, 2, BorderReflect | BorderReadLeft, {-2, -1, 0, -1, -2}, 2},
    {1, 5, 2, BorderReflect | BorderReadRight, {2, 1, 0, 1, 2}, 2},
    // A mirror into a flagged side stops at the promised reach (anchor
    // pixels before the row, k - 1 - anchor after) and keeps mirroring
    // inside the row from there.
    {1, 7, 0, BorderReflect | BorderReadLeft, {0, 0, 0, 0, 0, 0, 0}, 0},
    {1, 7, 6, BorderReflect | BorderReadRight, {0, 0, 0, 0, 0, 0, 0}, 6},
    {2, 7, 1, BorderReflect | BorderReadLeft, {-1, 0, 1, 0, -1, 0, -1, 0}, 1},
    // words the builders refuse leave the buffer alone and return 0
    {10, 5, 2, 0x44, {}, 0},
    {10, 5, 2, 0xC4, {}, 0},
    {10, 5, 2, 0x40, {}, 0},
    {10, 5, 2, BorderNeutral, {}, 0},
    {12, 5, 2, 0xF4, {-2, -1, 0, 1, 2, 3, 8, 9, 10, 11, 12, 13}, 6},
    {10, 1, 0, BorderReflect, {}, 0},
    // bits above the low byte change nothing
    {10, 3, 1, 0x103, {1, 0, 1, 8, 9, 8}, 3},
    // general lengths
    {6, 2, 0, BorderRepeatEdge, {0, 5, 5}, 1},
    {6, 2, 1, BorderRepeatEdge, {0, 0, 5}, 2},
    {3, 4, 1, BorderReflect, {1, 0, 1, 2, 1, 0}, 1},
    {3, 4, 1, BorderWrapAround, {2, 0, 1, 2, 0, 1}, 1},
};

TEST(EdgeBuilders, GeneralMemberLayouts) {
    for (const Expect& e : kCases) {
        SCOPED_TRACE(::testing::Message() << "w=" << e.w << " k=" << e.k << " a=" << e.a << " word=0x" << std::hex
                                          << e.word);
        EXPECT_EQ(run16s(e, 0), want(e));
        if (e.k == 3 || e.k == 5) {
            EXPECT_EQ(run16s(e, e.k), want(e));
        }
    }
}

TEST(EdgeBuilders, FiveTapLayouts) {
    const Expect cases[] = {
        {10, 5, 2, BorderReflect, {2, 1, 0, 1, 2, 3, 6, 7, 8, 9, 8, 7}, 6},
        {3, 5, 2, BorderReflect, {2, 1, 0, 1, 2, 1, 0}, 2},
        {2, 5, 2, BorderFixedValue, {V, V, 0, 1, V, V}, 2},
    };
    for (const Expect& e : cases) EXPECT_EQ(run16s(e, 5), want(e));
}

TEST(EdgeBuilders, EightBitMembers) {
    std::vector<uint8_t> mem(80);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = uint8_t(i);
    const uint8_t* row = mem.data() + 16;  // S_i = 16 + i
    uint8_t buf[64];
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(kbr::borderedRowEdges3_8u_C1(row, buf, 8, 3, 1, BorderFixedValue, 0x12F7), 3);
    EXPECT_EQ(std::vector<int>(buf, buf + 6), (std::vector<int>{0xF7, 16, 17, 22, 23, 0xF7}));

    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(kbr::borderedRowEdgesN_8u_C1(row, buf, 40, 20, 19, BorderFixedValue, 9), 38);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(buf[i], 9);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(buf[19 + i], 16 + i);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(buf[38 + i], 16 + 21 + i);

    const uint8_t value[3] = {200, 201, 202};
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(kbr::borderedRowEdges3_8u_C3(row, buf, 8, 3, 1, BorderFixedValue, value), 9);
    const std::vector<int> fixed{200, 201, 202, 16, 17, 18, 19, 20, 21, 34, 35, 36, 37, 38, 39, 200, 201, 202};
    EXPECT_EQ(std::vector<int>(buf, buf + 18), fixed);

    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(kbr::borderedRowEdges3_8u_C3(row, buf, 8, 3, 1, BorderReflect | BorderReadRight, value), 9);
    const std::vector<int> reflect{19, 20, 21, 16, 17, 18, 19, 20, 21, 34, 35, 36, 37, 38, 39, 40, 41, 42};
    EXPECT_EQ(std::vector<int>(buf, buf + 18), reflect);

    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(kbr::borderedRowEdgesN_8u_C3(row, buf, 2, 3, 0, BorderReflect, nullptr), 0);
    EXPECT_EQ(std::vector<int>(buf, buf + 12), (std::vector<int>{16, 17, 18, 19, 20, 21, 16, 17, 18, 19, 20, 21}));
}

TEST(EdgeBuilders, FloatMembersMoveBitsAndThreeChannelValues) {
    std::vector<float> mem(3 * 40);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = float(i);
    const float* row = mem.data() + 3 * 8;
    float buf[64];
    const float value[3] = {-1, -2, -3};
    EXPECT_EQ(kbr::borderedRowEdges5_32f_C3(row, buf, 8, 5, 2, BorderFixedValue, value), 18);
    std::vector<float> expect{-1, -2, -3, -1, -2, -3};
    for (int i = 0; i < 12; ++i) expect.push_back(row[i]);
    for (int i = 12; i < 24; ++i) expect.push_back(row[i]);
    for (int i = 0; i < 2; ++i) expect.insert(expect.end(), {-1, -2, -3});
    EXPECT_EQ(std::vector<float>(buf, buf + 36), expect);

    // joined, repeat: pixels 0, 0, 1, 1, 1, 1; the value pointer is not read
    EXPECT_EQ(kbr::borderedRowEdges5_32f_C3(row, buf, 2, 5, 1, BorderRepeatEdge, nullptr), 3);
    const float p0[3] = {row[0], row[1], row[2]}, p1[3] = {row[3], row[4], row[5]};
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(buf[3 * i + c], i == 0 || i == 1 ? p0[c] : p1[c]);
    EXPECT_EQ(kbr::borderedRowEdgesN_32f_C3(row, buf, 2, 5, 1, BorderFixedValue | BorderReadAll, nullptr), 3);

    // -0.0 and a NaN payload reach the buffer bit for bit.
    for (uint32_t bits : {0x80000000u, 0x7FA12345u}) {
        float v;
        std::memcpy(&v, &bits, 4);
        EXPECT_EQ(kbr::borderedRowEdges3_32f_C1(row, buf, 8, 3, 1, BorderFixedValue, v), 3);
        uint32_t got0, got5;
        std::memcpy(&got0, &buf[0], 4);
        std::memcpy(&got5, &buf[5], 4);
        EXPECT_EQ(got0, bits);
        EXPECT_EQ(got5, bits);
    }
}

TEST(EdgeBuilders, ThreeChannelsWrapBothSidesWhateverTheFlags) {
    std::vector<uint16_t> mem(3 * 20);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = uint16_t(i);
    const uint16_t* row = mem.data() + 3 * 5;
    uint16_t buf[32];
    EXPECT_EQ(kbr::borderedRowEdgesN_16u_C3(row, buf, 4, 3, 1, BorderWrapAround | BorderReadAll, nullptr), 9);
    const uint16_t last[3] = {row[9], row[10], row[11]};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(buf[c], last[c]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(buf[15 + c], row[c]);
}

// Rows of more than 2^30 bytes: the bordered positions beyond the right end
// (w + k - 1 - anchor, 2 * (w - 1) - i) no longer fit an int. Only the two
// ends of the row are touched, so a reserved mapping stands in for it.
TEST(EdgeBuilders, RowsNearTheLargestWidth) {
#if !defined(__unix__)
    GTEST_SKIP() << "needs a reserved mapping of 2 GiB";
#else
    const size_t page = 4096;
    const size_t bytes = size_t(INT_MAX) + 2 * page;
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    uint8_t* row = static_cast<uint8_t*>(map) + page;
    for (int w : {INT_MAX, (1 << 30) + 7}) {
        for (int i = -8; i < 8; ++i) row[i] = uint8_t(100 + i);              // S(i) = 100 + i
        for (int i = -8; i < 8; ++i) row[size_t(w) + i] = uint8_t(200 + i);  // S(w + i) = 200 + i
        uint8_t buf[8] = {};
        SCOPED_TRACE(w);
        EXPECT_EQ(kbr::borderedRowEdges3_8u_C1(row, buf, w, 3, 1, BorderReflect, 0), 3);
        EXPECT_EQ(std::vector<int>(buf, buf + 6), (std::vector<int>{101, 100, 101, 198, 199, 198}));
        std::memset(buf, 0, sizeof buf);
        EXPECT_EQ(kbr::borderedRowEdges3_8u_C1(row, buf, w, 3, 1, BorderRepeatEdge | BorderReadRight, 0), 3);
        EXPECT_EQ(std::vector<int>(buf, buf + 6), (std::vector<int>{100, 100, 101, 198, 199, 200}));
    }
    munmap(map, bytes);
#endif
}

}  // namespace
