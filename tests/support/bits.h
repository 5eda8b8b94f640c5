// Bit patterns: results are compared bit for bit, so that a NaN equals the
// same NaN and +0 differs from -0. And the raw fields of records placed at
// any byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kbrtest {

inline uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// The unsigned integer of the value's size holding its bytes.
template <class T>
auto bitsOf(T v) {
    using U = std::conditional_t<
        sizeof(T) == 8, uint64_t,
        std::conditional_t<sizeof(T) == 4, uint32_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>>;
    U u = 0;
    std::memcpy(&u, &v, sizeof(T));
    return u;
}

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The field of type T at a byte offset from the record's start.
template <class T = int32_t>
T field(const void* record, std::ptrdiff_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

}  // namespace kbrtest
