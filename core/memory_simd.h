// Small load and store helpers shared by the memory kernels.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/align.h"
#include "core/platform.h"

namespace kbr::mem {

inline uintptr_t addressMod(const void* p, uintptr_t m) { return reinterpret_cast<uintptr_t>(p) % m; }

inline __m128i loadAligned(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
// The SSE3 unaligned load: it never splits a cache line into two loads.
inline __m128i loadUnaligned(const void* p) { return _mm_lddqu_si128(static_cast<const __m128i*>(p)); }
inline void storeAligned(void* p, __m128i v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
inline void storeUnaligned(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Fixed-size moves; the compiler turns them into single loads and stores.
template <int N>
inline void move(const void* src, void* dst) {
    std::memcpy(dst, src, N);
}
template <int N>
inline void storeLow(void* dst, uint64_t pattern) {
    std::memcpy(dst, &pattern, N);
}

// Store policies of the main loops.
struct PlainStore {
    static void store(void* p, __m128i v) { storeAligned(p, v); }
};
struct StreamingStore {
    static void store(void* p, __m128i v) { streamStore(p, v); }
};

// Load policies of the main copy loops.
struct AlignedLoad {
    static __m128i load(const uint8_t* p) { return loadAligned(p); }
};
// An 8-byte aligned source is read as two aligned 8-byte halves, which never
// cross a cache line.
struct HalvesLoad {
    static __m128i load(const uint8_t* p) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8)));
    }
};
struct UnalignedLoad {
    static __m128i load(const uint8_t* p) { return loadUnaligned(p); }
};

// 64 bytes per step into a 16-byte aligned destination.
template <class Load, class Store, class Count>
void copy64(const uint8_t*& s, uint8_t*& d, Count& n) {
    for (; n >= 64; n -= 64, s += 64, d += 64) {
        const __m128i a = Load::load(s), b = Load::load(s + 16), c = Load::load(s + 32), e = Load::load(s + 48);
        Store::store(d, a);
        Store::store(d + 16, b);
        Store::store(d + 32, c);
        Store::store(d + 48, e);
    }
}

}  // namespace kbr::mem
