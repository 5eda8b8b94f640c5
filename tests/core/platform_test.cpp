#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/platform.h"
#include "support/cache_double.h"
#include "support/rounding.h"
#include "system_info.h"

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
        kbr::MxcsrGuard guard(kbr::KeptFlags{0}, kbr::kMxcsrDefault);
        EXPECT_EQ(kbr::getMxcsr(), kbr::kMxcsrDefault);
    }
    EXPECT_EQ(kbr::getMxcsr(), before);
}

// Raises every SSE exception flag that `word` lets through (all masked).
void raiseAllFlags() {
    volatile float one = 1.0f, three = 3.0f, zero = 0.0f, big = 1e38f, tiny = 1e-38f, denormal = 1e-40f;
    volatile float r;
    r = one / three;       // precision
    r = one / zero;        // divide by zero
    r = zero / zero;       // invalid
    r = big * big;         // overflow
    r = tiny * tiny;       // underflow
    r = denormal * three;  // denormal operand (not under DAZ)
    (void)r;
}

// A call under a guard: it loads its own word, raises flags and returns on
// one of two paths. Writes the register as the call left it.
int guardedCall(uint32_t kept, uint32_t loaded, bool early, uint32_t* atEnd) {
    const kbr::MxcsrGuard guard(kbr::KeptFlags{kept}, loaded);
    raiseAllFlags();
    *atEnd = kbr::getMxcsr();
    if (early) return 1;
    return 0;
}

// The rule written on the guard: the caller's control fields exactly; the
// caller's flags plus those raised that the call names, and nothing else.
TEST(MxcsrGuard, ControlFieldsExactFlagsAsNamed) {
    const uint32_t callers[] = {0x1F80, 0x1F80 | 0x20, 0x1F80 | 0x6000 | 0x01, 0x1F80 | 0x8040 | 0x12,
                                (0x1F80 & ~0x0400u) | 0x2000 | 0x04};  // overflow unmasked, round down
    const uint32_t loads[] = {0x1F80, 0x1F80 | 0x4000, 0x1F80 | 0x8040, 0x1F80 | 0x6000};
    const uint32_t kept[] = {0, kbr::kMxcsrFlagPrecision, kbr::kMxcsrFlagsAll & ~kbr::kMxcsrFlagInvalid,
                             kbr::kMxcsrFlagsAll, 0xFFFF};
    for (const uint32_t caller : callers)
        for (const uint32_t loaded : loads)
            for (const uint32_t k : kept)
                for (const bool early : {false, true}) {
                    uint32_t atEnd = 0, after = 0;
                    {
                        ScopedMxcsr scope(caller);
                        guardedCall(k, loaded, early, &atEnd);
                        after = kbr::getMxcsr();
                    }
                    const uint32_t expected = caller | (atEnd & k & 0x3F);
                    EXPECT_EQ(after, expected) << std::hex << "caller " << caller << " loaded " << loaded
                                               << " kept " << k << " early " << early;
                    EXPECT_NE(atEnd & 0x3F, 0u);  // the call did raise flags
                }
}

// Without a word of its own a guard writes the register only to drop flags
// the call may not leave; the flags it keeps survive without a write.
TEST(MxcsrGuard, EntryWordAndNoWordOfItsOwn) {
    ScopedMxcsr scope(0x1F80 | 0x6000);
    uint32_t after = 0;
    {
        const kbr::MxcsrGuard guard(kbr::KeptFlags{kbr::kMxcsrFlagPrecision});
        EXPECT_EQ(guard.entry(), 0x1F80u | 0x6000u);
        raiseAllFlags();
    }
    after = kbr::getMxcsr();
    EXPECT_EQ(after, 0x1F80u | 0x6000u | kbr::kMxcsrFlagPrecision);
}

int x87GuardedCall(uint16_t word, bool early) {
    kbr::X87ControlGuard guard;
    guard.load(word);
    if (early) return 1;
    return 0;
}

TEST(X87ControlGuard, RestoresTheCallersWordOnEveryPath) {
    const uint16_t original = kbr::getX87ControlWord();
    for (const uint16_t word : {uint16_t(original ^ 0x0300), uint16_t(original | 0x0C00), original})
        for (const bool early : {false, true}) {
            x87GuardedCall(word, early);
            EXPECT_EQ(kbr::getX87ControlWord(), original) << std::hex << word;
        }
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
    // The largest of the caches the operating system reports.
    if (systeminfo::kAvailable) {
        const std::vector<int64_t> sizes = systeminfo::cacheSizes();
        if (!sizes.empty()) {
            EXPECT_EQ(a, *std::max_element(sizes.begin(), sizes.end()));
        }
    }
}

}  // namespace
