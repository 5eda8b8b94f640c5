// Processor identification and floating-point control members.
#include "core/cpu.h"

#include <bit>
#include <cstring>

namespace kbr {
namespace {

// Fits cpuid to the CpuidReader shape, so the *With forms can be given the real processor as well
// as a fake one.
CpuidRegs readCpuid(uint32_t leaf, uint32_t subleaf) { return cpuid(leaf, subleaf); }

// Yields 0 or 1, so feature tests can return it directly as a flag.
inline int bit(uint32_t reg, int n) { return int((reg >> n) & 1u); }

inline CpuidRegs leaf1() { return cpuid(1); }

bool hasRdtscp() {
    // Extended leaf 0x80000001 is read only when leaf 0x80000000 reports it exists; its fourth
    // register bit 27 is the rdtscp flag.
    return cpuid(0x80000000u).eax >= 0x80000001u && bit(cpuid(0x80000001u).edx, 27);
}

// Portable flag encoding of the x87 exception bits, shared by the control
// word (masks) and the status word (flags): {word bit, flag value}.
struct FlagBit {
    int wordBit;
    uint32_t flag;
};
// x87 exception bit positions are the same in the control word (masks) and the status word
// (flags); e.g. word bit 1, denormal, maps to flag 0x80000.
constexpr FlagBit kExceptionBits[] = {{0, 0x10}, {2, 0x08}, {3, 0x04}, {4, 0x02}, {5, 0x01}, {1, 0x80000}};
// Exception masks, precision, rounding and infinity control: the bits rebuilt from flags, while
// every other control bit is taken from the base word.
constexpr uint32_t kX87MappedControlBits = 0x3F | 0x300 | 0xC00 | 0x1000;

uint32_t exceptionBitsToFlags(uint32_t word) {
    uint32_t flags = 0;
    for (const FlagBit& b : kExceptionBits)
        if (word & (1u << b.wordBit)) flags |= b.flag;
    return flags;
}

uint32_t controlToFlags(uint32_t cw) {
    uint32_t flags = exceptionBitsToFlags(cw);
    // Rounding control moves from bits 10-11 to flag bits 8-9; e.g. cw 0x0C00 (toward zero) gives
    // 0x300.
    flags |= (cw & 0xC00) >> 2;  // rounding control
    // Precision 00 (24-bit) gives 0x20000, 10 (53-bit) gives 0x10000, 11 and 01 give no flag.
    switch ((cw >> 8) & 3) {     // precision control; the reserved 01 reads as 64-bit
        case 0: flags |= 0x20000; break;
        case 2: flags |= 0x10000; break;
        default: break;
    }
    if (cw & 0x1000) flags |= 0x40000;
    return flags;
}

// Back to a control word; bits without a portable flag come from `base`.
uint32_t flagsToControl(uint32_t flags, uint32_t base) {
    uint32_t cw = base & ~kX87MappedControlBits;
    for (const FlagBit& b : kExceptionBits)
        if (flags & b.flag) cw |= 1u << b.wordBit;
    cw |= (flags & 0x300) << 2;
    const uint32_t precision = flags & 0x30000;
    // Inverse of controlToFlags: no precision flag gives 11, 0x10000 gives 10, and any other value
    // gives 00.
    cw |= precision == 0 ? 0x300u : precision == 0x10000 ? 0x200u : 0x000u;
    if (flags & 0x40000) cw |= 0x1000;
    return cw & 0xFFFF;
}

}  // namespace

// --- Feature tests ----------------------------------------------------------

int cpuidAvailable() { return 1; }  // every x86-64 processor has it
// Each test issues its own leaf-1 read, so asking several of them costs one cpuid each.
int hasTimeStampCounter() { return bit(leaf1().edx, 4); }
int hasMmx() { return bit(leaf1().edx, 23); }
int hasSse() { return bit(leaf1().edx, 25); }
int hasSse2() { return bit(leaf1().edx, 26); }
int hasSse3() { return bit(leaf1().ecx, 0); }
int hasSsse3() { return bit(leaf1().ecx, 9); }
int hasSse41() { return bit(leaf1().ecx, 19); }
int hasSse42() { return bit(leaf1().ecx, 20); }
int hasMovbe() { return bit(leaf1().ecx, 22); }

int hasMultipleLogicalProcessorsWith(CpuidReader read) {
    const CpuidRegs r = read(1, 0);
    // Needs both the leaf-1 bit 28 and a logical-processor count (third-register bits 16-23) above
    // 1; bit 28 with a count of 1 gives 0.
    return bit(r.edx, 28) && ((r.ebx >> 16) & 0xFF) > 1 ? 1 : 0;
}
int hasMultipleLogicalProcessors() { return hasMultipleLogicalProcessorsWith(readCpuid); }

int hasLongModeWith(CpuidReader read) {
    if (read(0x80000000u, 0).eax < 0x80000001u) return 0;
    return bit(read(0x80000001u, 0).edx, 29);
}
int hasLongMode() { return hasLongModeWith(readCpuid); }

// xgetbv faults unless the operating system enabled it (OSXSAVE): test first.
int hasAvxEnabled() {
    const CpuidRegs r = leaf1();
    // Bit 27 is OSXSAVE and bit 28 is AVX; XCR0 mask 6 asks that both SSE and YMM state be enabled
    // by the operating system.
    if (!bit(r.ecx, 27) || !bit(r.ecx, 28)) return 0;
    return (xgetbv0() & 6) == 6 ? 1 : 0;
}

int hasAvx2Enabled() {
    // Leaf 7 is read only when the highest basic leaf reaches it; second-register bit 5 is AVX2.
    if (!hasAvxEnabled() || cpuid(0).eax < 7) return 0;
    return bit(cpuid(7, 0).ebx, 5);
}

int hasAvx512StateEnabled() {
    // Checks only that the OS saves opmask and both ZMM state parts (XCR0 bits 5-7), not
    // instruction support.
    if (!bit(leaf1().ecx, 27)) return 0;
    return (xgetbv0() & 0xE0) == 0xE0 ? 1 : 0;
}

int coresPerPackageWith(CpuidReader read) {
    if (read(0, 0).eax < 4) return 1;
    // Leaf 4 first-register bits 26-31 hold the core count minus one; a field of 7 gives 8.
    // Without leaf 4 the result is 1.
    return int((read(4, 0).eax >> 26) & 0x3F) + 1;
}
int coresPerPackage() { return coresPerPackageWith(readCpuid); }

// Every field except untouched is written; the long-mode and core-count fields issue further reads
// through the same reader.
void fillCpuInfoWith(CpuidReader read, CpuInfo* info) {
    const CpuidRegs r1 = read(1, 0);
    const uint32_t sig = r1.eax;
    info->family = int32_t((sig >> 8) & 0xF);
    info->stepping = int32_t(sig & 0xF);
    info->model = int32_t((sig >> 4) & 0xF);
    info->processorType = int32_t((sig >> 12) & 0x3);
    info->featureWord = int32_t(r1.edx);
    info->hasMmx = bit(r1.edx, 23);
    info->hasSse = bit(r1.edx, 25);
    info->hasSse2 = bit(r1.edx, 26);
    info->hasMultipleLogicalProcessors = bit(r1.edx, 28) && ((r1.ebx >> 16) & 0xFF) > 1 ? 1 : 0;
    info->hasSse3 = bit(r1.ecx, 0);
    info->hasLongMode = hasLongModeWith(read);
    info->hasSsse3 = bit(r1.ecx, 9);
    info->coresPerPackage = coresPerPackageWith(read);
    info->hasSse41 = bit(r1.ecx, 19);
    info->hasSse42 = bit(r1.ecx, 20);
    info->extendedFamily = int32_t((sig >> 20) & 0xFF);
    info->extendedModel = int32_t((sig >> 16) & 0xF);
    info->hasMovbe = bit(r1.ecx, 22);
    info->hasAvx = bit(r1.ecx, 28);
    info->hasOsxsave = bit(r1.ecx, 27);
    // Only the first and fourth registers of one leaf-2 read are kept.
    const CpuidRegs r2 = read(2, 0);
    info->leaf2First = int32_t(r2.eax);
    info->leaf2Fourth = int32_t(r2.edx);
}
void fillCpuInfo(CpuInfo* info) { fillCpuInfoWith(readCpuid, info); }

// --- Time-stamp counter -----------------------------------------------------
// The ordered read (rdtscp) only where the processor has it; elsewhere the
// identification read before or after serialises the plain read instead.

uint64_t readTsc() { return rdtsc(); }

uint64_t readTscpAfterCpuid() {
    // Probed before the serialising cpuid so its own cpuid calls do not fall between that cpuid
    // and the counter read.
    const bool ordered = hasRdtscp();
    cpuid(0);
    return ordered ? rdtscp() : rdtsc();
}

uint64_t readTscpBeforeCpuid() {
    const bool ordered = hasRdtscp();
    // The counter is read first and cpuid then serialises, so later work cannot start before t is
    // taken.
    const uint64_t t = ordered ? rdtscp() : rdtsc();
    cpuid(0);
    return t;
}

uint64_t readTscAfterCpuid() {
    cpuid(0);
    return rdtsc();
}

uint64_t readTscBeforeCpuid() {
    const uint64_t t = rdtsc();
    cpuid(0);
    return t;
}

// --- SSE control and status register ----------------------------------------

uint32_t getSseControl() { return getMxcsr(); }
void loadSseControl(uint32_t word) { setMxcsr(word); }

uint32_t resetSseControl() {
    const uint32_t old = getMxcsr();
    setMxcsr(kMxcsrDefault);
    return old;
}

uint32_t setSseControl(uint32_t value, uint32_t mask) {
    const uint32_t old = getMxcsr();
    // Only bits set in mask are taken from value; all others keep their current state.
    setMxcsr((old & ~mask) | (value & mask));
    return old;
}

int hasDenormalsAreZero() {
    // fxsave needs a 16-byte aligned 512-byte area; MXCSR_MASK sits at offset 28, bit 6 is DAZ,
    // and a stored mask of 0 reads as no DAZ.
    alignas(16) uint8_t area[512] = {};
    fxsave(area);
    uint32_t maskField;
    std::memcpy(&maskField, area + 28, 4);  // MXCSR_MASK
    return maskField != 0 && (maskField & 0x40) != 0 ? 1 : 0;
}

// --- x87 words --------------------------------------------------------------

uint32_t getX87Status() { return getX87StatusWord(); }

uint32_t getAndClearX87Status() {
    const uint32_t sw = getX87StatusWord();
    clearX87Exceptions();
    return sw;
}

uint32_t x87ControlFlags(uint32_t value, uint32_t mask) {
    const uint32_t cw = getX87ControlWord();
    // Returns the new combined flags, not the old word.
    const uint32_t flags = (value & mask) | (controlToFlags(cw) & ~mask);
    setX87ControlWord(uint16_t(flagsToControl(flags, cw)));
    return flags;
}

uint32_t x87StatusFlags() { return exceptionBitsToFlags(getX87StatusWord()); }

uint32_t x87StatusFlagsClear() {
    const uint32_t flags = exceptionBitsToFlags(getX87StatusWord());
    clearX87Exceptions();
    return flags;
}

uint32_t setX87ControlIfChanged(uint32_t value, uint32_t mask) {
    const uint32_t old = getX87ControlWord();
    // The word is written only when its masked bits differ from value, which is ORed in as given;
    // the old word is returned either way.
    if ((old & mask) != value) setX87ControlWord(uint16_t((old & ~mask) | value));
    return old & 0xFFFF;
}

void loadX87Control(uint32_t word) { setX87ControlWord(uint16_t(word & 0xFFFF)); }

// --- Classification ---------------------------------------------------------

int isNan_64f(double v) {
    // NaN needs an all-ones exponent and a non-zero mantissa; infinities fail the second test.
    const uint64_t b = std::bit_cast<uint64_t>(v);
    return (b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (b & 0x000FFFFFFFFFFFFFull) != 0 ? 1 : 0;
}

int isFinite_64f(double v) {
    // Both infinities and every NaN give 0; zeros and subnormals give 1.
    return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull ? 0 : 1;
}

}  // namespace kbr
