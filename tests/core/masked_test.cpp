/*
 * Tests the masked row kernels and the one-channel scatter and gather. Each set or copy kernel is
 * run at every destination byte offset and length against a per-element rule: a byte changes only
 * where its element's mask byte is nonzero, and nothing outside the row changes. A copy onto
 * itself must leave the row as it was. The channel copiers must touch only the chosen channel of a
 * four-channel row and never write to their source.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/vector_math.h"
#include "support/random.h"

namespace {

using MaskedKernel = void (*)(const void*, void*, uint32_t, const uint8_t*);

// One kernel under test; elementBytes is the size of one element, channels included, and isSet
// picks between the fill-from-value and copy-from-source rules.
struct MaskedCase {
    const char* name;
    MaskedKernel kernel;
    int elementBytes;
    bool isSet;
};

const MaskedCase kCases[] = {
    {"setMaskedRow_8u_C1", kbr::setMaskedRow_8u_C1, 1, true},
    {"setMaskedRow_16u_C1", kbr::setMaskedRow_16u_C1, 2, true},
    {"setMaskedRow_8u_C3", kbr::setMaskedRow_8u_C3, 3, true},
    {"setMaskedRow_32s_C1", kbr::setMaskedRow_32s_C1, 4, true},
    {"setMaskedRow_16u_C3", kbr::setMaskedRow_16u_C3, 6, true},
    {"setMaskedRow_32s_C3", kbr::setMaskedRow_32s_C3, 12, true},
    {"copyMaskedRow_8u_C1", kbr::copyMaskedRow_8u_C1, 1, false},
    {"copyMaskedRow_16u_C1", kbr::copyMaskedRow_16u_C1, 2, false},
    {"copyMaskedRow_8u_C3", kbr::copyMaskedRow_8u_C3, 3, false},
    {"copyMaskedRow_32s_C1", kbr::copyMaskedRow_32s_C1, 4, false},
    {"copyMaskedRow_16u_C3", kbr::copyMaskedRow_16u_C3, 6, false},
    {"copyMaskedRow_32s_C3", kbr::copyMaskedRow_32s_C3, 12, false},
};

// Random mixes zero and nonzero mask bytes, None is all zero and All is all nonzero.
enum class MaskKind { Random, None, All };

// Every kernel at every destination byte offset, for lengths across the
// head, block and tail paths, with mixed, empty and full masks; bytes around
// the row must stay untouched.
TEST(MaskedRow, MatchesElementRuleAtEveryAlignment) {
    kbrtest::Rng rng(43);
    constexpr int kMaxLen = 70, kPad = 32;
    for (const MaskedCase& c : kCases) {
        const int e = c.elementBytes;
        // src has 16 bytes to spare so a start shifted by offset % 3 still holds kMaxLen elements.
        std::vector<uint8_t> value(static_cast<size_t>(e)), pattern(48), src(static_cast<size_t>(kMaxLen * e + 16));
        for (auto& b : value) b = uint8_t(rng.next32());
        // The pattern is 48 bytes, a multiple of every element size in the table (1, 2, 3, 4, 6,
        // 12), so it holds whole copies of the value.
        for (int b = 0; b < 48; ++b) pattern[size_t(b)] = value[size_t(b % e)];
        for (auto& b : src) b = uint8_t(rng.next32());
        for (MaskKind kind : {MaskKind::Random, MaskKind::None, MaskKind::All}) {
            for (int offset = 0; offset < 16; ++offset) {
                for (int len = 1; len <= kMaxLen; ++len) {
                    std::vector<uint8_t> mask(static_cast<size_t>(len));
                    for (auto& m : mask) {
                        const uint8_t pick[] = {0, 1, 255, 0x80, 0, 0x7F};
                        // For All the pick index is 1 to 3, giving 1, 255 or 0x80, all nonzero;
                        // 0x7F and 0x80 check that any nonzero byte selects an element, not just a
                        // set top bit.
                        m = kind == MaskKind::None ? 0 : kind == MaskKind::All ? pick[1 + rng.next32() % 3] : pick[rng.next32() % 6];
                    }
                    // Long runs of selected and unselected blocks as well.
                    if (kind == MaskKind::Random && len > 40)
                        for (int i = 0; i < 20; ++i) mask[size_t(i)] = (len & 1) ? 9 : 0;
                    // Room for 70 elements of the largest size, 12 bytes, starting up to 15 bytes
                    // in, with 32 guard bytes on each side.
                    alignas(16) uint8_t buf[kPad + kMaxLen * 12 + 16 + kPad];
                    for (auto& b : buf) b = uint8_t(rng.next32());
                    uint8_t before[sizeof buf];
                    std::memcpy(before, buf, sizeof buf);
                    uint8_t* dst = buf + kPad + offset;
                    // Copy kernels read from a source shifted by offset % 3, so source alignment
                    // varies apart from the destination's.
                    c.kernel(c.isSet ? pattern.data() : src.data() + offset % 3, dst, uint32_t(len), mask.data());
                    for (int i = 0; i < int(sizeof buf); ++i) {
                        const int rel = i - kPad - offset;
                        uint8_t want = before[i];
                        // For example with e = 3 and rel = 7 the byte is part 1 of element 2, and
                        // it changes only if mask[2] is nonzero.
                        if (rel >= 0 && rel < len * e && mask[size_t(rel / e)] != 0)
                            want = c.isSet ? value[size_t(rel % e)] : src[size_t(offset % 3 + rel)];
                        ASSERT_EQ(buf[i], want) << c.name << " offset " << offset << " len " << len << " byte " << rel;
                    }
                }
            }
        }
    }
}

// Copying a row onto itself must leave every byte unchanged whatever the mask; row + 4 keeps the
// row off 16-byte alignment.
TEST(MaskedRow, InPlaceCopyLeavesRowUnchanged) {
    kbrtest::Rng rng(47);
    for (const MaskedCase& c : kCases) {
        if (c.isSet) continue;
        alignas(16) uint8_t row[64 * 12 + 16];
        for (auto& b : row) b = uint8_t(rng.next32());
        uint8_t before[sizeof row];
        std::memcpy(before, row, sizeof row);
        std::vector<uint8_t> mask(64);
        for (auto& m : mask) m = uint8_t(rng.next32() & 1 ? 0xFF : 0);
        c.kernel(row + 4, row + 4, 64, mask.data());
        EXPECT_EQ(std::memcmp(row, before, sizeof row), 0) << c.name;
    }
}

// Each of the 4 channels at 4 source offsets and lengths 1 to 40; the largest write reaches byte 4
// * 39 + 3 = 159, inside the 176-byte row.
TEST(ChannelCopy, ScatterAndGatherTouchOnlyTheirChannel) {
    kbrtest::Rng rng(53);
    for (int channel = 0; channel < 4; ++channel) {
        for (int off = 0; off < 4; ++off) {
            for (int len = 1; len <= 40; ++len) {
                alignas(16) uint8_t one[48], four[4 * 44];
                for (auto& b : one) b = uint8_t(rng.next32());
                for (auto& b : four) b = uint8_t(rng.next32());
                uint8_t fourBefore[sizeof four], oneBefore[sizeof one];
                std::memcpy(fourBefore, four, sizeof four);
                kbr::copyToChannel_8u_C1C4(one + off, four + channel, len);
                for (int i = 0; i < int(sizeof four); ++i) {
                    const int px = i / 4, ch = i % 4;
                    // Only bytes of the chosen channel in the first len pixels take values from
                    // the one-channel row.
                    const uint8_t want = (ch == channel && px < len) ? one[off + px] : fourBefore[i];
                    ASSERT_EQ(four[i], want) << "scatter ch " << channel << " off " << off << " len " << len;
                }
                // The four-channel row is refilled so the gather reads fresh values, not the ones
                // just scattered.
                for (auto& b : four) b = uint8_t(rng.next32());
                std::memcpy(oneBefore, one, sizeof one);
                std::memcpy(fourBefore, four, sizeof four);
                kbr::copyFromChannel_8u_C4C1(four + channel, one + off, len);
                for (int i = 0; i < int(sizeof one); ++i) {
                    const int k = i - off;
                    const uint8_t want = (k >= 0 && k < len) ? four[4 * k + channel] : oneBefore[i];
                    ASSERT_EQ(one[i], want) << "gather ch " << channel << " off " << off << " len " << len;
                }
                // The gather must leave its four-channel source untouched.
                ASSERT_EQ(std::memcmp(four, fourBefore, sizeof four), 0);
            }
        }
    }
}

}  // namespace
