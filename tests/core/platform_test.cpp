#include <gtest/gtest.h>

#include "core/platform.h"
#include "support/cache_double.h"
#include "support/rounding.h"

namespace {

using kbrtest::ScopedMxcsr;

TEST(RoundingMode, NoWriteWhenFieldAlreadyMatches) {
    // Sticky flags survive only if the register is not written.
    ScopedMxcsr scope(0x1F80 | 0x6000 | 0x20);
    const uint32_t before = kbr::getMxcsr();
    EXPECT_EQ(kbr::setRoundingMode(0x6000), before);
    EXPECT_EQ(kbr::getMxcsr(), before);
}

TEST(RoundingMode, SwitchAndRestoreKeepsMasks) {
    ScopedMxcsr scope(0x1F80 & ~0x0200u);  // divide-by-zero unmasked, round to nearest
    const uint32_t original = kbr::getMxcsr();
    const uint32_t saved = kbr::setRoundingMode(0x6000);
    EXPECT_EQ(saved, original);
    EXPECT_EQ(kbr::getMxcsr() & 0x6000u, 0x6000u);
    EXPECT_EQ(kbr::getMxcsr() & ~0x6000u, original & ~0x6000u);
    kbr::setRoundingMode(saved);
    EXPECT_EQ(kbr::getMxcsr(), original);
}

TEST(RoundingMode, WholeWordOrsItsOtherBits) {
    ScopedMxcsr scope(0x1F80 | 0x4000);
    kbr::setRoundingMode(0x2000 | 0x01);  // an earlier word carrying the invalid flag
    EXPECT_EQ(kbr::getMxcsr(), 0x1F80u | 0x2000u | 0x01u);
}

TEST(MxcsrGuard, RestoresExactWord) {
    ScopedMxcsr scope(0x1F80 | 0x8040 | 0x3F);  // FTZ, DAZ and every sticky flag
    const uint32_t before = kbr::getMxcsr();
    {
        kbr::MxcsrGuard guard(kbr::kMxcsrDefault);
        EXPECT_EQ(kbr::getMxcsr(), kbr::kMxcsrDefault);
    }
    EXPECT_EQ(kbr::getMxcsr(), before);
}

TEST(X87Control, PrecisionSwitchAndRestore) {
    const uint32_t original = kbr::getX87Control() & 0xFFFF;
    const uint32_t saved = kbr::setX87Control(0x300, 0x300);
    EXPECT_EQ(saved, original);
    EXPECT_EQ(kbr::getX87Control() & 0x300u, 0x300u);
    EXPECT_EQ(kbr::getX87Control() & ~0x300u & 0xFFFF, original & ~0x300u);
    kbr::setX87Control(0x000, 0x300);  // 24-bit precision
    EXPECT_EQ(kbr::getX87Control() & 0x300u, 0u);
    kbr::setX87Control(saved, 0xF3F);
    EXPECT_EQ(kbr::getX87Control() & 0xFFFF, original);
}

TEST(CacheDouble, ReportsSizeOrFailure) {
    int32_t size = 0;
    {
        kbrtest::ScopedCacheSize s(4096);
        EXPECT_TRUE(kbr::queryCacheSize(size));
        EXPECT_EQ(size, 4096);
    }
    {
        kbrtest::ScopedCacheQueryFailure f;
        size = 7;
        EXPECT_FALSE(kbr::queryCacheSize(size));
        EXPECT_EQ(size, 7);
    }
    EXPECT_TRUE(kbr::queryCacheSize(size));
    EXPECT_EQ(size, kbrtest::kDefaultCacheSize);
}

TEST(Cpuid, VendorLeafAnswers) {
    const kbr::CpuidRegs r = kbr::cpuid(0);
    EXPECT_GE(r.eax, 1u);
    EXPECT_TRUE(kbr::cpuid(1).edx & (1u << 26)) << "SSE2 is required";
}

}  // namespace

#include <dlfcn.h>

namespace {

// The real core library answers on this machine and keeps answering the same.
TEST(CoreLibrary, ReportsLargestCache) {
    void* lib = dlopen(KBR_CORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Query = int (*)(int32_t*);
    auto query = reinterpret_cast<Query>(dlsym(lib, "kbrGetMaxCacheSizeB"));
    ASSERT_NE(query, nullptr);
    int32_t a = 0, b = 0;
    ASSERT_EQ(query(&a), 0);
    ASSERT_EQ(query(&b), 0);
    EXPECT_GT(a, 0);
    EXPECT_EQ(a, b);
    dlclose(lib);
}

}  // namespace
