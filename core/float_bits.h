// Classification of floating-point values on their bit patterns: unlike a
// comparison it does not depend on the caller's MXCSR and raises no flag.
#pragma once

#include <bit>
#include <cstdint>

namespace kbr {

inline bool isNanBits(float x) { return (std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu) > 0x7F800000u; }
inline bool isNanBits(double x) {
    return (std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}

}  // namespace kbr
