/*
 * Checks the library's build record and that the library starts no threads. The record must be one
 * constant object, the same on repeated calls and across threads, and its strings must agree with
 * its numeric fields and a fixed date layout. The thread test counts the process's threads before
 * and after a row filter run and needs that count to stay the same.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/frame.h"
#include "kbrcv.h"
#include "system_info.h"

namespace {

TEST(Version, RecordIsConstantAndConsistent) {
    const BuildInfo* info = kbrcvGetLibVersion();
    ASSERT_NE(info, nullptr);
    // A second call must return the same pointer, so the record is one constant object rather than
    // a fresh one on each call.
    EXPECT_EQ(info, kbrcvGetLibVersion());
    EXPECT_STREQ(info->cpuVariant, "q5");
    // The bytes after the two-character variant must be zero, so the field's padding past the
    // terminator is cleared.
    EXPECT_EQ(info->cpuVariant[2], 0);
    EXPECT_EQ(info->cpuVariant[3], 0);

    EXPECT_STREQ(info->libraryName, "kbrCV SSE3 (q5)");
    // The revision part " (r0x%08x)" is 14 characters, so a 22-character text leaves 8 for the
    // three version numbers and their two dots.
    EXPECT_EQ(std::strlen(info->releaseText), 22u);
    // Eleven characters is the "Mmm dd yyyy" layout: 3 + 1 + 2 + 1 + 4.
    EXPECT_EQ(std::strlen(info->compileDate), 11u);

    // The release text must be exactly what these numeric fields format to.
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d.%d.%d (r0x%08x)", info->versionMajor, info->versionMinor,
                  info->updateNumber, unsigned(info->revisionCode));
    EXPECT_STREQ(info->releaseText, expected);

    // "Mmm dd yyyy" with a blank before a one-digit day.
    const std::string date = info->compileDate;
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    bool monthOk = false;
    for (const char* m : months) monthOk |= date.compare(0, 3, m) == 0;
    EXPECT_TRUE(monthOk) << date;
    EXPECT_EQ(date[3], ' ');
    // The tens of the day are a blank or 1 to 3, never a leading zero.
    EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) << date;
    EXPECT_TRUE(date[5] >= '0' && date[5] <= '9') << date;
    EXPECT_EQ(date[6], ' ');
}

TEST(Version, SameAddressFromManyThreads) {
    const BuildInfo* expected = kbrcvGetLibVersion();
    std::vector<const BuildInfo*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and i is captured by value, so the threads never share
    // an element.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = kbrcvGetLibVersion(); });
    for (auto& t : threads) t.join();
    for (const BuildInfo* p : seen) EXPECT_EQ(p, expected);
}

// The library starts no threads: the process has as many after a run of
// calls as before (Linux counts them in /proc/self/task).
int processThreads() {
    int n = 0;
    std::error_code ec;
    // With the error_code overload a missing directory gives an empty range and a count of 0,
    // which the ASSERT_GE in the caller then rejects.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) n += e.is_directory() ? 1 : 0;
    return n;
}

TEST(Frame, StartsNoThreads) {
    if (!systeminfo::kAvailable) GTEST_SKIP() << "no /proc/self/task on this system";
    const int before = processThreads();
    ASSERT_GE(before, 1);
    // The library's own count, by which the corner measures lay out their
    // buffers, says the same.
    EXPECT_EQ(kbr::threadCount(), 1);
    std::vector<float> src(64 * 8, 1.0f), dst(64 * 8);
    std::vector<float*> rows(8);
    for (int y = 0; y < 8; ++y) rows[size_t(y)] = dst.data() + 64 * y;
    const float kernel[3] = {0.25f, 0.5f, 0.25f};
    int size = 0;
    // The buffer size must be queried for the same 64x8 size and kernel length before the run, and
    // the buffer is sized from the answer.
    ASSERT_EQ(kbriFilterRowBorderPipelineGetBufferSize_32f_C1R({64, 8}, 3, &size), StatusOk);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(size));
    // The source step 64 * 4 is one row of 64 floats in bytes, and the destination is given as a
    // table of row pointers into dst.
    ASSERT_EQ(kbriFilterRowBorderPipeline_32f_C1R(src.data(), 64 * 4, rows.data(), {64, 8}, kernel, 3, 1,
                                                  BorderRepeatEdge, 0.0f, buffer.data()),
              StatusOk);
    // The count taken after the filter must equal the one taken before.
    EXPECT_EQ(processThreads(), before);
}

}  // namespace
