// Processor access for the whole library: cpuid, the SSE control and status
// register, the x87 control word, non-temporal stores, store fences and
// prefetches. Kernels use these small wrappers and never the instructions
// directly, so that the one place that knows about processor state is here.
#pragma once

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include "kbrcv.h"

// The core library's cache-size query, imported by name. Writes the size in
// bytes of the largest cache and returns 0; any other result means the
// integer was not written.
extern "C" int KBR_CALL kbrGetMaxCacheSizeB(int32_t* size);

namespace kbr {

// ---------------------------------------------------------------------------
// cpuid
// ---------------------------------------------------------------------------

struct CpuidRegs {
    uint32_t eax, ebx, ecx, edx;
};

inline CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf = 0) {
    CpuidRegs r;
    __asm__ __volatile__("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
    return r;
}

// Extended control register 0. Only valid when cpuid leaf 1 reports OSXSAVE.
inline uint64_t xgetbv0() {
    uint32_t lo, hi;
    __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

inline uint64_t rdtsc() {
    uint32_t lo, hi;
    __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
    return (uint64_t(hi) << 32) | lo;
}

// Only where cpuid 0x80000001 reports RDTSCP (edx bit 27).
inline uint64_t rdtscp() {
    uint32_t lo, hi, aux;
    __asm__ __volatile__("rdtscp" : "=a"(lo), "=d"(hi), "=c"(aux));
    (void)aux;
    return (uint64_t(hi) << 32) | lo;
}

// ---------------------------------------------------------------------------
// SSE control and status register
// ---------------------------------------------------------------------------

constexpr uint32_t kMxcsrRoundMask = 0x6000;
constexpr uint32_t kMxcsrRoundNearest = 0x0000;
constexpr uint32_t kMxcsrRoundDown = 0x2000;
constexpr uint32_t kMxcsrRoundUp = 0x4000;
constexpr uint32_t kMxcsrRoundTowardZero = 0x6000;
constexpr uint32_t kMxcsrDefault = 0x1F80;

inline uint32_t getMxcsr() { return _mm_getcsr(); }
inline void setMxcsr(uint32_t word) { _mm_setcsr(word); }

// Restores the caller's exact MXCSR word (modes, masks, DAZ/FTZ and sticky
// flags) when the scope ends, on every return path.
class MxcsrGuard {
public:
    MxcsrGuard() : saved_(_mm_getcsr()) {}
    explicit MxcsrGuard(uint32_t newWord) : saved_(_mm_getcsr()) { _mm_setcsr(newWord); }
    ~MxcsrGuard() { _mm_setcsr(saved_); }
    MxcsrGuard(const MxcsrGuard&) = delete;
    MxcsrGuard& operator=(const MxcsrGuard&) = delete;
    uint32_t saved() const { return saved_; }

private:
    uint32_t saved_;
};

// ---------------------------------------------------------------------------
// x87 control and status words
// ---------------------------------------------------------------------------

inline uint16_t getX87ControlWord() {
    uint16_t cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}

inline void setX87ControlWord(uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }

inline uint16_t getX87StatusWord() {
    uint16_t sw;
    __asm__ __volatile__("fnstsw %0" : "=m"(sw));
    return sw;
}

inline void clearX87Exceptions() { __asm__ __volatile__("fnclex"); }

// Restores the caller's x87 control word when the scope ends.
class X87ControlGuard {
public:
    X87ControlGuard() : saved_(getX87ControlWord()) {}
    ~X87ControlGuard() { setX87ControlWord(saved_); }
    X87ControlGuard(const X87ControlGuard&) = delete;
    X87ControlGuard& operator=(const X87ControlGuard&) = delete;
    uint16_t saved() const { return saved_; }

private:
    uint16_t saved_;
};

// ---------------------------------------------------------------------------
// Non-temporal stores, fences and prefetch
// ---------------------------------------------------------------------------

inline void streamStore(void* p, __m128i v) { _mm_stream_si128(static_cast<__m128i*>(p), v); }
inline void streamStore(float* p, __m128 v) { _mm_stream_ps(p, v); }
inline void streamStore(double* p, __m128d v) { _mm_stream_pd(p, v); }
inline void streamStore32(int32_t* p, int32_t v) { _mm_stream_si32(p, v); }
inline void streamStore64(long long* p, long long v) { _mm_stream_si64(p, v); }
inline void storeFence() { _mm_sfence(); }

// Ends a sequence of streaming stores with a fence when the sequence used them.
class StreamFence {
public:
    explicit StreamFence(bool streaming) : streaming_(streaming) {}
    ~StreamFence() {
        if (streaming_) _mm_sfence();
    }
    StreamFence(const StreamFence&) = delete;
    StreamFence& operator=(const StreamFence&) = delete;

private:
    bool streaming_;
};

inline void prefetchT0(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }
inline void prefetchNta(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_NTA); }

// The size in bytes of the largest cache as the core library reports it;
// false when the query fails (callers then use ordinary stores).
inline bool queryCacheSize(int32_t& size) {
    int32_t s = 0;
    if (kbrGetMaxCacheSizeB(&s) != 0) return false;
    size = s;
    return true;
}

// ---------------------------------------------------------------------------
// Floating-point control helpers with callers in the library
// ---------------------------------------------------------------------------

// Reads MXCSR; when its rounding field differs from `mode`, writes
// (word & ~0x6000) | mode. Returns the word as it was. `mode` is a rounding
// field value or a whole word an earlier call returned.
uint32_t setRoundingMode(uint32_t mode);

// The x87 control word (callers use its low 16 bits).
uint32_t getX87Control();

// Writes (old & ~mask) | (value & mask) into the x87 control word and returns
// the old word.
uint32_t setX87Control(uint32_t value, uint32_t mask);

}  // namespace kbr

// ---------------------------------------------------------------------------
// Processor identification and floating-point state helpers (additions)
// ---------------------------------------------------------------------------

namespace kbr {

// Saves the x87/SSE state into a 512-byte, 16-byte aligned area.
inline void fxsave(void* area512) { __asm__ __volatile__("fxsave64 %0" : "=m"(*static_cast<char(*)[512]>(area512))); }

}  // namespace kbr
