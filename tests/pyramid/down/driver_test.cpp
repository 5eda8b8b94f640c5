// The row driver on its own, with a pass that records what it is handed:
// which rows enter which window entry in which phase, what the window holds
// at every output row, how the ring rotates, where the slice's rows come
// from, and 64-bit row offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pyramid/down/driver.h"
#include "record_fixture.h"

namespace {

using kbr::PyramidDownCall;
using kbr::RingWindow;
using kbr::RowPhase;

// Rows are identified by address only: the pass never reads a sample, so
// the source may be a base address with any step.
struct Entering {
    int64_t row;
    int entry;
    RowPhase phase;
};

class RecordingPass {
public:
    using Src = uint16_t;
    using Out = int32_t;
    using Ring = int32_t;

    explicit RecordingPass(const PyramidDownCall<Src, Out>& call) : call_(call) {}

    int64_t rowOf(const Src* p) const {
        const auto bytes = int64_t(reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(call_.src));
        return bytes / int64_t(sizeof(Src)) / call_.srcStep;
    }

    // The ring row remembers the source row filtered into it.
    void row(const Src* p, Ring* ring, int entry, RowPhase phase) {
        entering.push_back({rowOf(p), entry, phase});
        const int64_t y = rowOf(p);
        ring[0] = int32_t(y);
        ring[1] = int32_t(y >> 32);
    }

    void column(RingWindow<Ring> window, int y) {
        std::vector<int64_t> rows;
        for (int i = 0; i < call_.kSize; ++i) {
            const int64_t ringRow = int64_t(uint32_t(window[i][0])) | int64_t(window[i][1]) << 32;
            EXPECT_EQ(ringRow, rowOf(static_cast<const Src*>(call_.slice().srcRows[i]))) << "entry " << i;
            rows.push_back(ringRow);
        }
        windows.push_back(rows);
        bufferRows.push_back(call_.bufferRow(y));
        outputRows.push_back(y);
    }

    std::vector<Entering> entering;
    std::vector<std::vector<int64_t>> windows;
    std::vector<Out*> bufferRows;
    std::vector<int> outputRows;

private:
    PyramidDownCall<Src, Out> call_;
};

// The row the Part's mirror puts at offset y from a region of h rows.
int64_t windowRow(int64_t y, int h, int flags) {
    if (y < 0 && (flags & kbr::SliceBorderTop)) return -y;
    if (y >= h && (flags & kbr::SliceBorderBottom)) return 2 * int64_t(h - 1) - y;
    return y;
}

struct DriverRun {
    kbrtest::RecordFixture fixture;
    PyramidDownCall<uint16_t, int32_t> call;
    RecordingPass pass;

    DriverRun(int k, int h, int flags, int32_t step, int sliceIndex = 0)
        : fixture(kbrtest::RecordShape{k, 8, 0, 16}, std::vector<int16_t>(std::size_t(k / 2 + 1), 1)),
          call{source, step, buffer, fixture.record(), step, ImageSize{k + 1, h}, k, 11, flags, sliceIndex},
          pass(call) {}
    void go() { kbr::pyramidDownRows(call, pass); }

    static inline uint16_t source[1];
    static inline int32_t buffer[1];
};

TEST(PyramidDownDriver, WindowsPhasesAndRotation) {
    for (int k : {3, 5, 7, 9})
        for (int h = k + 1; h <= 2 * k + 3; ++h)
            for (int flags = 0; flags < 4; ++flags) {
                SCOPED_TRACE(testing::Message() << "k " << k << " h " << h << " flags " << flags);
                const int r = k / 2;
                DriverRun run(k, h, flags, 7);
                run.fixture.scramble(uint64_t(h * 4 + flags));
                const std::vector<void*> before(run.fixture.record()->ringRows, run.fixture.record()->ringRows + k);
                run.go();
                ASSERT_TRUE(run.fixture.intact());

                // The first window enters entries 0 .. k - 1 in order, then one row per output row.
                const auto& in = run.pass.entering;
                ASSERT_EQ(in.size(), std::size_t(k + h - 1));
                for (int i = 0; i < k; ++i) {
                    EXPECT_EQ(in[std::size_t(i)].entry, i);
                    EXPECT_EQ(in[std::size_t(i)].phase, RowPhase::Top);
                    EXPECT_EQ(in[std::size_t(i)].row, windowRow(i - r, h, flags));
                }
                const bool bottom = (flags & kbr::SliceBorderBottom) != 0;
                for (int y = 1; y < h; ++y) {
                    const Entering& e = in[std::size_t(k + y - 1)];
                    EXPECT_EQ(e.entry, k - 1);
                    EXPECT_EQ(e.row, windowRow(y + r, h, flags));
                    EXPECT_EQ(e.phase, bottom && y >= h - r ? RowPhase::Bottom : RowPhase::Steady) << "y " << y;
                }

                // Every output row once, in order, from the rows y - r .. y + r.
                ASSERT_EQ(run.pass.outputRows.size(), std::size_t(h));
                for (int y = 0; y < h; ++y) {
                    EXPECT_EQ(run.pass.outputRows[std::size_t(y)], y);
                    for (int i = 0; i < k; ++i)
                        EXPECT_EQ(run.pass.windows[std::size_t(y)][std::size_t(i)], windowRow(y - r + i, h, flags));
                }

                // The ring pointers end rotated by h - 1 steps.
                for (int i = 0; i < k; ++i)
                    EXPECT_EQ(run.fixture.record()->ringRows[i], before[std::size_t((i + h - 1) % k)]) << i;
            }
}

// The row arrays come from the slice record the index selects; extraRows is
// taken as 0.
TEST(PyramidDownDriver, RowsOfTheSelectedSlice) {
    const int k = 5, h = 9;
    kbrtest::RecordFixture other(kbrtest::RecordShape{k, 8, 0, 16}, std::vector<int16_t>(3, 1));
    DriverRun run(k, h, 3, 11, 2);
    run.fixture.setSlice(2, other.record());
    run.fixture.record()->extraRows = 3;
    run.fixture.scramble(5);
    other.scramble(6);
    run.go();
    EXPECT_TRUE(run.fixture.unchanged()) << "the record's own rows were written";
    EXPECT_TRUE(other.intact());
    EXPECT_FALSE(other.unchanged());
    EXPECT_EQ(run.pass.entering.size(), std::size_t(k + h - 1));
    EXPECT_EQ(run.pass.outputRows.size(), std::size_t(h));
}

// Row y of the source and the buffer lies y * step elements on, formed in 64
// bits: 2^29 + 3 elements times 7 rows passes 2^31.
TEST(PyramidDownDriver, RowOffsetsIn64Bits) {
    const int k = 3, h = 8;
    const int32_t step = (1 << 29) + 3;
    DriverRun run(k, h, 0, step);
    run.go();
    // Flags 0: the rows -1 .. h enter in order.
    for (std::size_t i = 0; i < run.pass.entering.size(); ++i) EXPECT_EQ(run.pass.entering[i].row, int64_t(i) - 1);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(run.pass.bufferRows[std::size_t(y)]) -
                      reinterpret_cast<std::uintptr_t>(run.call.buffer),
                  std::uintptr_t(y) * std::uintptr_t(step) * sizeof(int32_t));
}

}  // namespace
