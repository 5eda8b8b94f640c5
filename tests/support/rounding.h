// Runs a piece of a test under each MXCSR rounding mode, restoring the
// caller's word afterwards.
#pragma once

#include <cstdint>

#include <xmmintrin.h>

namespace kbrtest {

struct RoundingMode {
    uint32_t field;  // MXCSR bits 13-14
    const char* name;
};

inline constexpr RoundingMode kRoundingModes[] = {
    {0x0000, "nearest"}, {0x2000, "down"}, {0x4000, "up"}, {0x6000, "toward-zero"}};

template <class F>
void forEachRoundingMode(F&& body) {
    const uint32_t saved = _mm_getcsr();
    for (const RoundingMode& m : kRoundingModes) {
        _mm_setcsr((saved & ~0x6000u) | m.field);
        body(m);
        _mm_setcsr(saved);
    }
}

// Sets one MXCSR word for a scope.
class ScopedMxcsr {
public:
    explicit ScopedMxcsr(uint32_t word) : saved_(_mm_getcsr()) { _mm_setcsr(word); }
    ScopedMxcsr(const ScopedMxcsr&) = delete;
    ScopedMxcsr& operator=(const ScopedMxcsr&) = delete;
    ~ScopedMxcsr() { _mm_setcsr(saved_); }

private:
    uint32_t saved_;
};

}  // namespace kbrtest
