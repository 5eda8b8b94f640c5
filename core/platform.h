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

#include "kbrcv/types.h"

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

// Control fields (bits 6 to 15).
constexpr uint32_t kMxcsrRoundMask = 0x6000;
constexpr uint32_t kMxcsrRoundNearest = 0x0000;
constexpr uint32_t kMxcsrRoundDown = 0x2000;
constexpr uint32_t kMxcsrRoundUp = 0x4000;
constexpr uint32_t kMxcsrRoundTowardZero = 0x6000;
constexpr uint32_t kMxcsrDefault = 0x1F80;  // every exception masked, to nearest, no DAZ or FTZ
constexpr uint32_t kMxcsrMaskInvalid = 0x0080;
constexpr uint32_t kMxcsrMaskDenormal = 0x0100;
constexpr uint32_t kMxcsrMaskAll = 0x1F80;
constexpr uint32_t kMxcsrDenormalsAreZero = 0x0040;
constexpr uint32_t kMxcsrFlushToZero = 0x8000;
// Sticky exception flags (bits 0 to 5).
constexpr uint32_t kMxcsrFlagInvalid = 0x01;
constexpr uint32_t kMxcsrFlagDenormal = 0x02;
constexpr uint32_t kMxcsrFlagDivideByZero = 0x04;
constexpr uint32_t kMxcsrFlagOverflow = 0x08;
constexpr uint32_t kMxcsrFlagUnderflow = 0x10;
constexpr uint32_t kMxcsrFlagPrecision = 0x20;
constexpr uint32_t kMxcsrFlagsAll = 0x3F;

inline uint32_t getMxcsr() { return _mm_getcsr(); }
inline void setMxcsr(uint32_t word) { _mm_setcsr(word); }

// The sticky flags a call is specified to raise: the flags that an MxcsrGuard
// leaves behind when the call raised them.
struct KeptFlags {
    uint32_t bits;
};

// The SSE control and status register of one call. The rule, on every return
// path (the destructor):
// - the control fields (rounding mode, exception masks, denormals-are-zero,
//   flush-to-zero) are the caller's exactly, whatever the call loaded;
// - the sticky flags are the caller's flags plus those raised during the call
//   that lie in the KeptFlags the call site names, and no other flag.
// A call may run under a word of its own from construction or from load() on
// (for example the denormal exception masked, or a rounding mode of its own);
// flags the call raises with such a word follow the same rule. The register
// is written only where it changes.
//
//   const MxcsrGuard guard(KeptFlags{kMxcsrFlagPrecision});
//   guard.load(guard.entry() | kMxcsrMaskDenormal);
class MxcsrGuard {
public:
    explicit MxcsrGuard(KeptFlags kept) : entry_(getMxcsr()), kept_(kept.bits & kMxcsrFlagsAll) {}
    MxcsrGuard(KeptFlags kept, uint32_t word) : MxcsrGuard(kept) { load(word); }
    ~MxcsrGuard() {
        const uint32_t now = getMxcsr();
        const uint32_t want = entry_ | (now & kept_);
        if (now != want) setMxcsr(want);
    }
    MxcsrGuard(const MxcsrGuard&) = delete;
    MxcsrGuard& operator=(const MxcsrGuard&) = delete;

    // The caller's word as it was at construction.
    uint32_t entry() const { return entry_; }
    // Runs the rest of the call under `word` (control fields and flags as
    // given); nothing is written when it equals the caller's word.
    void load(uint32_t word) const {
        if (word != entry_) setMxcsr(word);
    }

private:
    uint32_t entry_, kept_;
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

// The x87 control word of one call: on every return path the caller's word
// is back exactly. A call may run under a word of its own from load() on.
// The x87 status flags are left alone: the library does no x87 arithmetic.
class X87ControlGuard {
public:
    X87ControlGuard() : saved_(getX87ControlWord()) {}
    ~X87ControlGuard() {
        if (changed_) setX87ControlWord(saved_);
    }
    X87ControlGuard(const X87ControlGuard&) = delete;
    X87ControlGuard& operator=(const X87ControlGuard&) = delete;

    uint16_t saved() const { return saved_; }
    void load(uint16_t word) {
        if (word == saved_) return;
        setX87ControlWord(word);
        changed_ = true;
    }

private:
    uint16_t saved_;
    bool changed_ = false;
};

// ---------------------------------------------------------------------------
// Non-temporal stores, fences and prefetch
// ---------------------------------------------------------------------------

inline void streamStore(void* p, __m128i v) { _mm_stream_si128(static_cast<__m128i*>(p), v); }
inline void streamStore(float* p, __m128 v) { _mm_stream_ps(p, v); }
inline void streamStore(double* p, __m128d v) { _mm_stream_pd(p, v); }
inline void streamStore32(int32_t* p, int32_t v) { _mm_stream_si32(p, v); }
inline void streamStore64(long long* p, long long v) { _mm_stream_si64(p, v); }

// The store fence: orders every earlier store, non-temporal ones included,
// before any later one.
inline void storeFence() { _mm_sfence(); }

// The scope of a sequence of non-temporal stores: when the sequence streamed,
// the scope's end issues the store fence, on every return path, so that the
// stores are ordered before whatever the caller does next. The kernel that
// streams opens the scope around its stores (or the pass that runs such
// kernels over a band of rows, once for the band); kernels issue the fence
// through it, not through storeFence directly.
//
//   StreamFence fence(stream);     // known before the stores, or
//   fence.streamed();              // marked where a store streams
class StreamFence {
public:
    explicit StreamFence(bool streaming = false) : streaming_(streaming) {}
    ~StreamFence() {
        if (streaming_) storeFence();
    }
    StreamFence(const StreamFence&) = delete;
    StreamFence& operator=(const StreamFence&) = delete;

    void streamed(bool streaming = true) { streaming_ = streaming_ || streaming; }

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
// Floating-point control helpers of the processor-identification part (the
// library's own kernels change the words through the guards above)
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
