// Cache size from the processor's leaf-2 cache descriptors.
//
// The vector zero, copy and set kernels decide on non-temporal stores from
// this size. It is read afresh on every call: nothing is remembered.
#pragma once

#include <cstdint>
#include <optional>

#include "core/platform.h"

namespace kbr {

// One descriptor byte of cpuid leaf 2 and the size of the cache it names,
// coded as (code >> 4) x 2^((code & 15) + 18) bytes: 0x21 is 1 MiB, 0x13 is
// 2 MiB.
struct CacheDescriptorPair {
    uint8_t descriptor;
    uint8_t sizeCode;
};

// Ends with a pair whose descriptor byte is 0. Earlier entries win when the
// processor reports several caches.
extern const CacheDescriptorPair cacheDescriptorTable[];

// An entry of a caller's table for lookupCacheDescriptor: the key's low byte
// is a descriptor byte, a key of 0 ends the table.
struct CacheDescriptorEntry {
    uint32_t key;
    uint32_t value;
};

// 1 when cpuid leaf 0 names the vendor whose leaf-2 descriptors we know.
int vendorMatches();

// Reads leaf 2 (whatever the vendor) and returns the value of the first
// entry of `table` whose key matches a reported descriptor; 0xFFFFFFFF when
// none matches, when leaf 2 would have to be read more than once, or when no
// register carries descriptors.
uint32_t lookupCacheDescriptor(const CacheDescriptorEntry* table);

// The same lookup on given leaf-2 registers (testable without the processor).
uint32_t lookupCacheDescriptorIn(const CpuidRegs& leaf2, const CacheDescriptorEntry* table);

// The size that cacheDescriptorTable gives for the given leaf-2 registers.
std::optional<int64_t> cacheSizeFromLeaf2(const CpuidRegs& leaf2);

// The size in bytes of the cache that the descriptors report, or nothing on
// another vendor's processor, when leaf 2 needs several reads, or when no
// reported descriptor is in the table. With perCore the size is divided by
// the number of cores sharing the package (the copy kernel's share).
std::optional<int64_t> descriptorCacheSize(bool perCore);

}  // namespace kbr
