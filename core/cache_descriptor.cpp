#include "core/cache_descriptor.h"

namespace kbr {

// Leaf-2 cache descriptors are Intel's encoding: AMD and the other vendors
// report zeros or reserved values there and describe their caches through
// other leaves, so the descriptors are trusted on "GenuineIntel" processors
// only. Recent Intel processors report descriptor 0xFF ("see leaf 4")
// instead; they are simply not in the table and the kernels use ordinary
// stores there.
int vendorMatches() {
    const CpuidRegs r = cpuid(0);
    // "GenuineIntel" is spread over ebx, edx, ecx in that order.
    return r.ebx == 0x756e6547u && r.edx == 0x49656e69u && r.ecx == 0x6c65746eu ? 1 : 0;
}

// The unified second- and third-level cache descriptors with a size the
// table's code can express (caches of 128 KiB and less would never reach the
// streaming thresholds anyway). The third-level caches come first: streaming
// pays off only for blocks that do not fit in the last level, so when a
// processor reports both levels the larger one must win.
const CacheDescriptorPair cacheDescriptorTable[] = {
    // Third level.
    {0xEC, 0x35},  // 24 MiB
    {0xEB, 0x93},  // 18 MiB
    {0x4D, 0x16},  // 16 MiB
    {0xEA, 0x34},  // 12 MiB
    {0x4C, 0x34},  // 12 MiB
    {0xE4, 0x15},  // 8 MiB
    {0x4B, 0x15},  // 8 MiB
    {0x47, 0x15},  // 8 MiB
    {0xDE, 0x33},  // 6 MiB
    {0x4A, 0x33},  // 6 MiB
    {0xE3, 0x14},  // 4 MiB
    {0xD8, 0x14},  // 4 MiB
    {0x49, 0x14},  // 4 MiB (third level on some parts, second on others)
    {0x46, 0x14},  // 4 MiB
    {0x29, 0x14},  // 4 MiB
    {0xDD, 0x32},  // 3 MiB
    {0xE2, 0x13},  // 2 MiB
    {0xD7, 0x13},  // 2 MiB
    {0xD2, 0x13},  // 2 MiB
    {0x25, 0x13},  // 2 MiB
    {0xDC, 0x31},  // 1.5 MiB
    {0xD6, 0x21},  // 1 MiB
    {0xD1, 0x21},  // 1 MiB
    {0x23, 0x21},  // 1 MiB
    {0xD0, 0x11},  // 512 KiB
    {0x22, 0x11},  // 512 KiB
    // Second level.
    {0x4E, 0x33},  // 6 MiB
    {0x48, 0x32},  // 3 MiB
    {0x85, 0x13},  // 2 MiB
    {0x7D, 0x13},  // 2 MiB
    {0x45, 0x13},  // 2 MiB
    {0x87, 0x21},  // 1 MiB
    {0x84, 0x21},  // 1 MiB
    {0x7C, 0x21},  // 1 MiB
    {0x78, 0x21},  // 1 MiB
    {0x44, 0x21},  // 1 MiB
    {0x24, 0x21},  // 1 MiB
    {0x86, 0x11},  // 512 KiB
    {0x83, 0x11},  // 512 KiB
    {0x80, 0x11},  // 512 KiB
    {0x7F, 0x11},  // 512 KiB
    {0x7B, 0x11},  // 512 KiB
    {0x43, 0x11},  // 512 KiB
    {0x3E, 0x11},  // 512 KiB
    {0x82, 0x10},  // 256 KiB
    {0x7A, 0x10},  // 256 KiB
    {0x42, 0x10},  // 256 KiB
    {0x3C, 0x10},  // 256 KiB
    {0x21, 0x10},  // 256 KiB
    {0x00, 0x00},
};

namespace {

// The descriptor bytes of one leaf-2 read: every byte of each register whose
// bit 31 is clear, except eax's low byte (the read count).
struct Leaf2Descriptors {
    bool usable = false;  // read count 1 and at least one register carries descriptors
    int count = 0;
    uint8_t bytes[15] = {};
};

Leaf2Descriptors gatherDescriptors(const CpuidRegs& leaf2) {
    Leaf2Descriptors d;
    if ((leaf2.eax & 0xFF) != 1) return d;
    const uint32_t regs[4] = {leaf2.eax, leaf2.ebx, leaf2.ecx, leaf2.edx};
    bool anyRegister = false;
    for (int r = 0; r < 4; ++r) {
        if (regs[r] & 0x80000000u) continue;
        anyRegister = true;
        for (int b = r == 0 ? 1 : 0; b < 4; ++b) d.bytes[d.count++] = uint8_t(regs[r] >> (8 * b));
    }
    d.usable = anyRegister;
    return d;
}

bool reported(const Leaf2Descriptors& d, uint8_t descriptor) {
    for (int i = 0; i < d.count; ++i)
        if (d.bytes[i] == descriptor) return true;
    return false;
}

}  // namespace

uint32_t lookupCacheDescriptorIn(const CpuidRegs& leaf2, const CacheDescriptorEntry* table) {
    const Leaf2Descriptors d = gatherDescriptors(leaf2);
    if (!d.usable) return 0xFFFFFFFFu;
    for (const CacheDescriptorEntry* e = table; e->key != 0; ++e)
        if (reported(d, uint8_t(e->key))) return e->value;
    return 0xFFFFFFFFu;
}

uint32_t lookupCacheDescriptor(const CacheDescriptorEntry* table) { return lookupCacheDescriptorIn(cpuid(2), table); }

std::optional<int64_t> cacheSizeFromLeaf2(const CpuidRegs& leaf2) {
    const Leaf2Descriptors d = gatherDescriptors(leaf2);
    if (!d.usable) return std::nullopt;
    for (const CacheDescriptorPair* p = cacheDescriptorTable; p->descriptor != 0; ++p)
        if (reported(d, p->descriptor)) return int64_t(p->sizeCode >> 4) << ((p->sizeCode & 15) + 18);
    return std::nullopt;
}

std::optional<int64_t> descriptorCacheSize(bool perCore) {
    if (!vendorMatches()) return std::nullopt;
    std::optional<int64_t> size = cacheSizeFromLeaf2(cpuid(2));
    if (size && perCore) {
        const uint32_t maxLeaf = cpuid(0).eax;
        const int64_t cores = maxLeaf >= 4 ? int64_t(cpuid(4, 0).eax >> 26) + 1 : 1;
        *size /= cores;
    }
    return size;
}

}  // namespace kbr
