#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/frame.h"
#include "kbrcv.h"

namespace {

TEST(Version, RecordIsConstantAndConsistent) {
    const BuildInfo* info = kbrcvGetLibVersion();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info, kbrcvGetLibVersion());
    EXPECT_STREQ(info->cpuVariant, "q5");
    EXPECT_EQ(info->cpuVariant[2], 0);
    EXPECT_EQ(info->cpuVariant[3], 0);

    EXPECT_STREQ(info->libraryName, "kbrCV SSE3 (q5)");
    EXPECT_EQ(std::strlen(info->releaseText), 22u);
    EXPECT_EQ(std::strlen(info->compileDate), 11u);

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
    EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) << date;
    EXPECT_TRUE(date[5] >= '0' && date[5] <= '9') << date;
    EXPECT_EQ(date[6], ' ');
}

TEST(Version, SameAddressFromManyThreads) {
    const BuildInfo* expected = kbrcvGetLibVersion();
    std::vector<const BuildInfo*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = kbrcvGetLibVersion(); });
    for (auto& t : threads) t.join();
    for (const BuildInfo* p : seen) EXPECT_EQ(p, expected);
}

TEST(Frame, ThreadCountIsOne) { EXPECT_EQ(kbr::threadCount(), 1); }

}  // namespace
