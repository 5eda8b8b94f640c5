// kbrcore: the core library's cache-size query.
//
// The size of the largest cache is found once: first from cpuid's
// deterministic cache parameters (leaf 4 on Intel, leaf 0x8000001D on AMD and
// Hygon, or AMD's older leaf 0x80000006 where that is missing), then from the
// operating system. Every later call is a load.
#include <cstdint>
#include <initializer_list>

#if defined(_WIN32)
#include <windows.h>
#define KBRCORE_API extern "C" __declspec(dllexport)
#else
#include <unistd.h>
#define KBRCORE_API extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct Regs {
    uint32_t a, b, c, d;
};

Regs cpuid(uint32_t leaf, uint32_t sub) {
    Regs r;
    __asm__ __volatile__("cpuid" : "=a"(r.a), "=b"(r.b), "=c"(r.c), "=d"(r.d) : "a"(leaf), "c"(sub));
    return r;
}

// Walks one deterministic-cache leaf; both vendors use the same layout.
int64_t largestFromLeaf(uint32_t leaf) {
    int64_t best = 0;
    for (uint32_t sub = 0; sub < 32; ++sub) {
        const Regs r = cpuid(leaf, sub);
        const uint32_t type = r.a & 0x1F;
        if (type == 0) break;
        if (type == 2) continue;  // instruction cache
        const int64_t ways = ((r.b >> 22) & 0x3FF) + 1;
        const int64_t partitions = ((r.b >> 12) & 0x3FF) + 1;
        const int64_t line = (r.b & 0xFFF) + 1;
        const int64_t sets = int64_t(r.c) + 1;
        const int64_t bytes = ways * partitions * line * sets;
        if (bytes > best) best = bytes;
    }
    return best;
}

// AMD's older descriptor of the second- and third-level caches, for AMD and
// Hygon processors (and virtual machines) without topology extensions:
// ECX[31:16] is the L2 size in KiB, EDX[31:18] the L3 size in 512 KiB units.
int64_t largestFromAmdLegacyLeaf() {
    const Regs r = cpuid(0x80000006, 0);
    const int64_t l2 = int64_t(r.c >> 16) << 10;
    const int64_t l3 = int64_t(r.d >> 18) << 19;
    return l3 > l2 ? l3 : l2;
}

int64_t fromCpuid() {
    const Regs v = cpuid(0, 0);
    const uint32_t maxLeaf = v.a;
    const bool intel = v.b == 0x756e6547 && v.d == 0x49656e69 && v.c == 0x6c65746e;  // GenuineIntel
    const bool amd = (v.b == 0x68747541 && v.d == 0x69746e65 && v.c == 0x444d4163) ||  // AuthenticAMD
                     (v.b == 0x6f677948 && v.d == 0x6e65476e && v.c == 0x656e6975);    // HygonGenuine
    if (intel && maxLeaf >= 4) return largestFromLeaf(4);
    const uint32_t maxExt = cpuid(0x80000000, 0).a;
    int64_t bytes = 0;
    if (maxExt >= 0x8000001D && (cpuid(0x80000001, 0).c & (1u << 22)))  // topology extensions
        bytes = largestFromLeaf(0x8000001D);
    if (bytes <= 0 && amd && maxExt >= 0x80000006) bytes = largestFromAmdLegacyLeaf();
    if (bytes <= 0 && maxLeaf >= 4) bytes = largestFromLeaf(4);
    return bytes;
}

int64_t fromOs() {
#if defined(_WIN32)
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION info[256];
    DWORD len = sizeof(info);
    if (!GetLogicalProcessorInformation(info, &len)) return 0;
    int64_t best = 0;
    for (DWORD i = 0; i < len / sizeof(info[0]); ++i)
        if (info[i].Relationship == RelationCache && int64_t(info[i].Cache.Size) > best) best = info[i].Cache.Size;
    return best;
#else
    int64_t best = 0;
#ifdef _SC_LEVEL1_DCACHE_SIZE
    for (int name : {_SC_LEVEL1_DCACHE_SIZE, _SC_LEVEL2_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL4_CACHE_SIZE}) {
        const long v = sysconf(name);
        if (v > best) best = v;
    }
#endif
    return best;
#endif
}

// 0 when nothing could tell. Sizes above what an int32 holds are clamped:
// callers compare byte counts against it as a signed 32-bit value.
int32_t findLargestCache() {
    int64_t bytes = fromCpuid();
    if (bytes <= 0) bytes = fromOs();
    if (bytes <= 0) return 0;
    return bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);
}

// The answer, once found; kNotAsked before. A plain word with atomic loads
// and stores instead of a function-local static: its guard would be the one
// thing this library needs of the C++ run-time library. Two threads that ask
// first at once both look and store the same answer.
constexpr int32_t kNotAsked = -1;
int32_t largestCache = kNotAsked;

int32_t largestCacheOnce() {
    int32_t largest = __atomic_load_n(&largestCache, __ATOMIC_ACQUIRE);
    if (largest == kNotAsked) {
        largest = findLargestCache();
        __atomic_store_n(&largestCache, largest, __ATOMIC_RELEASE);
    }
    return largest;
}

}  // namespace

KBRCORE_API int kbrGetMaxCacheSizeB(int32_t* size) {
    const int32_t largest = largestCacheOnce();
    if (size == nullptr) return -8;
    if (largest <= 0) return -1;
    *size = largest;
    return 0;
}

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
