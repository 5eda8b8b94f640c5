// Cache size from leaf-2 cache descriptors, on given register values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/cache_descriptor.h"
#include "system_info.h"

namespace {

using kbr::CacheDescriptorEntry;
using kbr::CpuidRegs;

constexpr int64_t kMiB = int64_t(1) << 20;

// Leaf-2 registers: eax's low byte is the read count, bit 31 marks a
// register without descriptors.
CpuidRegs leaf2(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) { return {eax, ebx, ecx, edx}; }

TEST(CacheDescriptors, SizeOfTheFirstTableEntryThatIsReported) {
    struct Case {
        const char* what;
        CpuidRegs regs;
        std::optional<int64_t> size;
    };
    const Case cases[] = {
        {"second level 2 MiB (code 0x13)", leaf2(0x00004501), 2 * kMiB},
        {"second level 1 MiB (code 0x21)", leaf2(0x00000001, 0x00000078), 1 * kMiB},
        {"third level 18 MiB (code 0x93)", leaf2(0x00000001, 0, 0, 0x00EB0000), 18 * kMiB},
        {"third level before second level", leaf2(0x00450001, 0, 0x4D000000), 16 * kMiB},
        {"descriptor in a register marked empty", leaf2(0x00000001, 0x8000004D), std::nullopt},
        {"read count 2", leaf2(0x00004D02), std::nullopt},
        {"only unknown descriptors", leaf2(0x00FF0001, 0x00000030), std::nullopt},
        {"no register carries descriptors", leaf2(0x80004D01, 0x80000000, 0x80000000, 0x80000000), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(kbr::cacheSizeFromLeaf2(c.regs), c.size) << c.what;
}

TEST(CacheDescriptors, LookupInACallersTable) {
    const CacheDescriptorEntry table[] = {
        {0x00000001, 111},  // never matches eax's count byte
        {0x77000044, 222},  // only the key's low byte is a descriptor
        {0x00000043, 333},
        {0, 0},
        {0x00000042, 444},  // after the end
    };
    EXPECT_EQ(kbr::lookupCacheDescriptorIn(leaf2(0x00004301, 0x44), table), 222u);
    EXPECT_EQ(kbr::lookupCacheDescriptorIn(leaf2(0x00004301), table), 333u);
    EXPECT_EQ(kbr::lookupCacheDescriptorIn(leaf2(0x00004201), table), 0xFFFFFFFFu);
    EXPECT_EQ(kbr::lookupCacheDescriptorIn(leaf2(0x00004302), table), 0xFFFFFFFFu);
    EXPECT_EQ(kbr::lookupCacheDescriptorIn(leaf2(0x80004301, 0x80000000, 0x80000000, 0x80000000), table), 0xFFFFFFFFu);
}

// On this processor, against what the operating system reports: the vendor
// test agrees with /proc/cpuinfo, and a size the descriptors give is the size
// of one of the processor's caches in /sys.
TEST(CacheDescriptors, AgreeWithTheOperatingSystem) {
    if (!systeminfo::kAvailable) GTEST_SKIP() << "no /proc/cpuinfo on this system";
    const std::string vendor = systeminfo::cpuinfoField("vendor_id");
    ASSERT_FALSE(vendor.empty());
    EXPECT_EQ(kbr::vendorMatches(), vendor == "GenuineIntel" ? 1 : 0);
    const std::optional<int64_t> whole = kbr::descriptorCacheSize(false);
    const std::optional<int64_t> share = kbr::descriptorCacheSize(true);
    EXPECT_EQ(whole.has_value(), share.has_value());
    if (vendor != "GenuineIntel") {
        EXPECT_FALSE(whole.has_value());
    }
    if (!whole) return;
    const std::vector<int64_t> sizes = systeminfo::cacheSizes();
    ASSERT_FALSE(sizes.empty());
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), *whole), sizes.end()) << *whole << " is no cache of cpu0";
    EXPECT_GT(*share, 0);
    EXPECT_LE(*share, *whole);
}

}  // namespace
