// The power-of-two scale of the integer pyramid-down kernels: a table of the
// 279 floats 2^128 .. 2^-150, written as bit patterns so that the subnormal
// entries and the two ends are exactly what they say.
#include <array>
#include <bit>
#include <cstdint>

#include "pyramid/down/kernels.h"

namespace kbr {
namespace {

constexpr int32_t kLowest = -128, kHighest = 150;

// 2^-n: +infinity for n = -128 (2^128 overflows), the normal powers down to
// 2^-126, the subnormal ones (a single mantissa bit) down to 2^-149, and +0
// for n = 150.
constexpr uint32_t pow2NegBits(int32_t n) {
    if (n <= kLowest) return 0x7F800000u;
    if (n >= kHighest) return 0u;
    if (n <= 126) return uint32_t(127 - n) << 23;
    return 1u << (149 - n);
}

constexpr std::array<float, kHighest - kLowest + 1> kPow2Neg = [] {
    std::array<float, kHighest - kLowest + 1> t{};
    for (int32_t n = kLowest; n <= kHighest; ++n) t[std::size_t(n - kLowest)] = std::bit_cast<float>(pow2NegBits(n));
    return t;
}();

static_assert(kPow2Neg.size() == 279);
static_assert(kPow2Neg[11 - kLowest] == 1.0f / 2048.0f && kPow2Neg[0 - kLowest] == 1.0f);

}  // namespace

float pow2Neg_32f(int32_t n) {
    const int32_t clamped = n < kLowest ? kLowest : (n > kHighest ? kHighest : n);
    return kPow2Neg[std::size_t(clamped - kLowest)];
}

}  // namespace kbr
