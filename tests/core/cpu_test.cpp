/*
 * Tests the library's processor queries against the running machine, against a fake CPUID table,
 * and against values written directly into the SSE and x87 control and status registers. The fake
 * processor is a function-local static map that `fakeCpuid` reads and the identification test
 * fills. The `...With` variants of the queries take `fakeCpuid` in place of the real instruction.
 * Tests that change MXCSR or the x87 control word hold a scope object for the whole test, so later
 * tests start from the saved settings.
 */
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/cpu.h"
#include "support/rounding.h"
#include "system_info.h"

namespace {

using kbrtest::ScopedMxcsr;

// A fake processor: leaves answered from a table, zeros elsewhere.
std::map<std::pair<uint32_t, uint32_t>, kbr::CpuidRegs>& fakeLeaves() {
    // One map shared by every caller for the whole run. A test must clear it before filling it, or
    // leaves from an earlier test stay visible.
    static std::map<std::pair<uint32_t, uint32_t>, kbr::CpuidRegs> leaves;
    return leaves;
}
kbr::CpuidRegs fakeCpuid(uint32_t leaf, uint32_t subleaf) {
    const auto it = fakeLeaves().find({leaf, subleaf});
    // A missing (leaf, subleaf) pair reads as four zero registers, so an unlisted leaf reports no
    // features.
    return it == fakeLeaves().end() ? kbr::CpuidRegs{0, 0, 0, 0} : it->second;
}

// This build runs only where the library's instruction set is there.
TEST(Cpu, RequiredFeaturesPresent) {
    EXPECT_EQ(kbr::cpuidAvailable(), 1);
    EXPECT_EQ(kbr::hasSse(), 1);
    EXPECT_EQ(kbr::hasSse2(), 1);
    EXPECT_EQ(kbr::hasSse3(), 1);
    EXPECT_EQ(kbr::hasLongMode(), 1);
    EXPECT_GE(kbr::coresPerPackage(), 1);
    EXPECT_EQ(kbr::hasDenormalsAreZero(), 1);  // every SSE2 processor has it
}

// The feature tests against the flags the operating system reports for this
// processor (Linux names; "pni" is SSE3). The kernel lists AVX only where the
// operating system saves its state, as the library's AVX test requires.
TEST(Cpu, FeatureTestsAgreeWithTheOperatingSystem) {
    if (!systeminfo::kAvailable) GTEST_SKIP() << "no /proc/cpuinfo on this system";
    const std::set<std::string> flags = systeminfo::cpuFlags();
    ASSERT_TRUE(flags.count("sse2")) << "/proc/cpuinfo lists no flags";
    const struct {
        const char* flag;
        int (*test)();
    } features[] = {{"tsc", kbr::hasTimeStampCounter}, {"mmx", kbr::hasMmx},     {"sse", kbr::hasSse},
                    {"sse2", kbr::hasSse2},            {"pni", kbr::hasSse3},    {"ssse3", kbr::hasSsse3},
                    {"sse4_1", kbr::hasSse41},         {"sse4_2", kbr::hasSse42}, {"movbe", kbr::hasMovbe},
                    {"lm", kbr::hasLongMode},          {"ht", kbr::hasMultipleLogicalProcessors},
                    {"avx", kbr::hasAvxEnabled}};
    // Each feature test must return 1 exactly when the kernel lists its flag, and 0 otherwise.
    for (const auto& f : features) EXPECT_EQ(f.test(), flags.count(f.flag) ? 1 : 0) << f.flag;
    // AVX-512 registers listed means their state is enabled.
    if (flags.count("avx512f")) {
        EXPECT_EQ(kbr::hasAvx512StateEnabled(), 1);
    }
    // Without AVX the AVX-512 state query must also report 0.
    if (!flags.count("avx")) {
        EXPECT_EQ(kbr::hasAvx512StateEnabled(), 0);
    }

    kbr::CpuInfo info;
    kbr::fillCpuInfo(&info);
    EXPECT_EQ(info.hasSse3, flags.count("pni") ? 1 : 0);
    EXPECT_EQ(info.hasSse42, flags.count("sse4_2") ? 1 : 0);
    EXPECT_EQ(info.family + info.extendedFamily, std::atoi(systeminfo::cpuinfoField("cpu family").c_str()));
    EXPECT_EQ(info.stepping, std::atoi(systeminfo::cpuinfoField("stepping").c_str()));
}

// Leaf 1 EAX 0x0FF3A6C5 splits by nibble into stepping 5, model 0xC and family 6. Bits 12-13 of
// the fourth nibble 0xA give type 2, bits 16-19 give extended model 3, and bits 20-27 give
// extended family 0xFF.
TEST(Cpu, IdentificationFromAFakeProcessor) {
    auto& leaves = fakeLeaves();
    leaves.clear();
    // The highest basic leaf is 3, so leaf 4 is never read and `coresPerPackage` falls back to 1.
    leaves[{0, 0}] = {3, 0, 0, 0};                    // no leaf 4
    leaves[{0x80000000u, 0}] = {0x80000000u, 0, 0, 0};  // no leaf 0x80000001
    leaves[{0x80000001u, 0}] = {0, 0, 0, 1u << 29};
    // EBX bits 16-23 give 4 logical processors. Only the ECX and EDX bits set here may read as
    // present, so SSE2 (EDX bit 26) and SSSE3 (ECX bit 9) must read 0.
    leaves[{1, 0}] = {0x0FF3A6C5u, 0x00040000u, (1u << 0) | (1u << 19) | (1u << 27) | (1u << 28),
                      (1u << 23) | (1u << 25) | (1u << 28)};
    leaves[{2, 0}] = {0x00665B01u, 0, 0, 0x00B0F000u};
    EXPECT_EQ(kbr::hasLongModeWith(fakeCpuid), 0);
    EXPECT_EQ(kbr::coresPerPackageWith(fakeCpuid), 1);
    EXPECT_EQ(kbr::hasMultipleLogicalProcessorsWith(fakeCpuid), 1);

    kbr::CpuInfo info;
    // A field that `fillCpuInfoWith` must leave as it found it.
    info.untouched = 12345;
    kbr::fillCpuInfoWith(fakeCpuid, &info);
    EXPECT_EQ(info.family, 6);
    EXPECT_EQ(info.stepping, 5);
    EXPECT_EQ(info.model, 0xC);
    EXPECT_EQ(info.processorType, 2);
    EXPECT_EQ(uint32_t(info.featureWord), (1u << 23) | (1u << 25) | (1u << 28));
    EXPECT_EQ(uint32_t(info.leaf2First), 0x00665B01u);
    EXPECT_EQ(uint32_t(info.leaf2Fourth), 0x00B0F000u);
    EXPECT_EQ(info.hasMmx, 1);
    EXPECT_EQ(info.untouched, 12345);
    EXPECT_EQ(info.hasSse, 1);
    EXPECT_EQ(info.hasSse2, 0);
    EXPECT_EQ(info.hasMultipleLogicalProcessors, 1);
    EXPECT_EQ(info.hasSse3, 1);
    EXPECT_EQ(info.hasLongMode, 0);
    EXPECT_EQ(info.hasSsse3, 0);
    EXPECT_EQ(info.coresPerPackage, 1);
    EXPECT_EQ(info.hasSse41, 1);
    EXPECT_EQ(info.hasSse42, 0);
    EXPECT_EQ(info.extendedFamily, 0xFF);
    EXPECT_EQ(info.extendedModel, 3);
    EXPECT_EQ(info.hasMovbe, 0);
    EXPECT_EQ(info.hasAvx, 1);
    EXPECT_EQ(info.hasOsxsave, 1);

    // Raising the limits makes leaves 4 and 0x80000001 reachable. Leaf 4 EAX bits 26-31 hold 7,
    // which gives 7 + 1 = 8 cores.
    leaves[{0, 0}] = {0xD, 0, 0, 0};
    leaves[{4, 0}] = {7u << 26, 0, 0, 0};
    leaves[{0x80000000u, 0}] = {0x80000008u, 0, 0, 0};
    // The HTT bit in EDX stays set, yet a logical count of 1 must make the multiple-processor
    // query return 0.
    leaves[{1, 0}].ebx = 0x00010000u;  // one logical processor
    EXPECT_EQ(kbr::coresPerPackageWith(fakeCpuid), 8);
    EXPECT_EQ(kbr::hasLongModeWith(fakeCpuid), 1);
    EXPECT_EQ(kbr::hasMultipleLogicalProcessorsWith(fakeCpuid), 0);
}

TEST(Cpu, TimeStampCounterReadsAdvance) {
    const uint64_t a = kbr::readTsc();
    const uint64_t b = kbr::readTscAfterCpuid();
    const uint64_t c = kbr::readTscBeforeCpuid();
    const uint64_t d = kbr::readTscpAfterCpuid();
    const uint64_t e = kbr::readTscpBeforeCpuid();
    // The five readings are taken in order, so each must be no smaller than the one before.
    EXPECT_GT(a, 0u);
    EXPECT_LE(a, b);
    EXPECT_LE(b, c);
    EXPECT_LE(c, d);
    EXPECT_LE(d, e);
}

TEST(Cpu, SseControlAccessors) {
    // Holds this MXCSR value for the test.
    ScopedMxcsr scope(0x1F80 | 0x6000 | 0x8040 | 0x21);
    EXPECT_EQ(kbr::getSseControl(), 0x1F80u | 0x6000u | 0x8040u | 0x21u);
    // Reset returns the previous value, and afterwards MXCSR reads back as 0x1F80.
    EXPECT_EQ(kbr::resetSseControl(), 0x1F80u | 0x6000u | 0x8040u | 0x21u);
    EXPECT_EQ(kbr::getSseControl(), 0x1F80u);
    // Writes only the bits under the mask 0x6000 and returns the register as it was before the
    // write.
    EXPECT_EQ(kbr::setSseControl(0x2000, 0x6000), 0x1F80u);
    EXPECT_EQ(kbr::getSseControl(), 0x1F80u | 0x2000u);
    EXPECT_EQ(kbr::setSseControl(0x2000, 0x6000), 0x1F80u | 0x2000u);  // written again all the same
    kbr::loadSseControl(0x1F80 | 0x40);
    EXPECT_EQ(kbr::getSseControl(), 0x1F80u | 0x40u);
}

// Restores the x87 control word and clears the x87 flags after a test.
class X87Scope {
public:
    // Saves the control word on entry.
    X87Scope() : saved_(kbr::getX87ControlWord()) {}
    ~X87Scope() {
        // Flags are cleared before the saved word is restored, so a restored word that unmasks an
        // exception finds no pending flag for it.
        kbr::clearX87Exceptions();
        kbr::setX87ControlWord(saved_);
    }

private:
    uint16_t saved_;
};

TEST(Cpu, X87StatusFlags) {
    X87Scope scope;
    kbr::clearX87Exceptions();
    // The volatile operand keeps the division from being folded at compile time, so it runs on the
    // x87 unit.
    volatile long double zero = 0.0L;
    volatile long double q = 1.0L / zero;  // x87 division: zero-divide flag
    (void)q;
    EXPECT_TRUE(kbr::getX87Status() & 0x4);
    // `x87StatusFlags` reports the same event as bit 0x08, not the raw status bit 0x4.
    EXPECT_TRUE(kbr::x87StatusFlags() & 0x08);
    EXPECT_TRUE(kbr::x87StatusFlagsClear() & 0x08);
    EXPECT_EQ(kbr::getX87Status() & 0x3F, 0u);
    q = 1.0L / zero;
    EXPECT_TRUE(kbr::getAndClearX87Status() & 0x4);
    EXPECT_EQ(kbr::x87StatusFlags(), 0u);
}

TEST(Cpu, X87ControlFlags) {
    X87Scope scope;
    kbr::loadX87Control(0x007F);  // all masked, 24-bit precision, nearest
    // With a zero mask nothing is written and only the flags form of the current word is returned.
    EXPECT_EQ(kbr::x87ControlFlags(0, 0), 0x1Fu | 0x80000u | 0x20000u);
    EXPECT_EQ(kbr::getX87ControlWord(), 0x007F);
    kbr::x87ControlFlags(0x300, 0x300);  // toward zero
    EXPECT_EQ(kbr::getX87ControlWord() & 0x0F3F, 0x0C3F);
    kbr::x87ControlFlags(0x10000, 0x30000);  // 53-bit
    EXPECT_EQ(kbr::getX87ControlWord() & 0x0F3F, 0x0E3F);
    // A value of 0 in the 0x30000 field writes precision bits 0x300.
    EXPECT_EQ(kbr::x87ControlFlags(0, 0x30000) & 0x30000, 0u);  // 64-bit
    EXPECT_EQ(kbr::getX87ControlWord() & 0x0300, 0x0300);
    // The value 0x30000 writes precision bits 00, so it reads back the same as the 24-bit setting.
    kbr::x87ControlFlags(0x30000, 0x30000);  // reads back as 24-bit
    EXPECT_EQ(kbr::getX87ControlWord() & 0x0300, 0x0000);
    kbr::loadX87Control(0x017F);  // the reserved precision setting reads as 64-bit
    EXPECT_EQ(kbr::x87ControlFlags(0, 0) & 0x30000, 0u);
    // Masks off one by one.
    kbr::loadX87Control(0x037F);
    // Clearing flags 0x10 and 0x80000 clears control bits 0x2 and 0x1, taking 0x3F to 0x3C.
    kbr::x87ControlFlags(0, 0x10 | 0x80000);
    EXPECT_EQ(kbr::getX87ControlWord() & 0x3F, 0x3Cu);
}

TEST(Cpu, X87ControlIfChanged) {
    X87Scope scope;
    kbr::loadX87Control(0x037F);
    // The requested bits are already set, so the word stays 0x037F. The return value is always the
    // word before the call.
    EXPECT_EQ(kbr::setX87ControlIfChanged(0x300, 0x300), 0x037Fu);
    EXPECT_EQ(kbr::getX87ControlWord(), 0x037F);
    EXPECT_EQ(kbr::setX87ControlIfChanged(0xC00, 0xC00), 0x037Fu);
    EXPECT_EQ(kbr::getX87ControlWord(), 0x0F7F);
    EXPECT_EQ(kbr::setX87ControlIfChanged(0x200, 0x300), 0x0F7Fu);
    EXPECT_EQ(kbr::getX87ControlWord(), 0x0E7F);
}

TEST(Cpu, DoubleClassification) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(kbr::isNan_64f(nan), 1);
    // Negating a NaN flips only its sign bit, so the result must still classify as NaN.
    EXPECT_EQ(kbr::isNan_64f(-nan), 1);
    EXPECT_EQ(kbr::isNan_64f(std::numeric_limits<double>::signaling_NaN()), 1);
    EXPECT_EQ(kbr::isNan_64f(inf), 0);
    EXPECT_EQ(kbr::isNan_64f(-inf), 0);
    EXPECT_EQ(kbr::isNan_64f(1.0), 0);
    EXPECT_EQ(kbr::isFinite_64f(inf), 0);
    EXPECT_EQ(kbr::isFinite_64f(-inf), 0);
    EXPECT_EQ(kbr::isFinite_64f(nan), 0);
    EXPECT_EQ(kbr::isFinite_64f(-0.0), 1);
    EXPECT_EQ(kbr::isFinite_64f(std::numeric_limits<double>::denorm_min()), 1);
    EXPECT_EQ(kbr::isFinite_64f(std::numeric_limits<double>::max()), 1);
}

}  // namespace
