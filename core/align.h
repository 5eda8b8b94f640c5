// Address arithmetic: alignment tests, the distance to the next 16-byte
// boundary, moving a work-buffer pointer up to a boundary, and overlap of two
// runs.
//
// The vector bodies store aligned once the destination sits on a 16-byte
// boundary; the rows around them may start anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kbr {

inline std::uintptr_t misalign16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) & 15; }

inline bool isAligned16(const void* p) { return misalign16(p) == 0; }

inline bool isAligned(const void* p, std::uintptr_t bytes) { return reinterpret_cast<std::uintptr_t>(p) % bytes == 0; }

// Elements of elemBytes to handle singly before p reaches a 16-byte boundary
// (p must be aligned to the element size).
inline std::size_t headToAlign16(const void* p, std::size_t elemBytes) {
    const std::uintptr_t mis = misalign16(p);
    return mis == 0 ? 0 : (16 - mis) / elemBytes;
}
template <class T>
inline std::size_t headToAlign16(const T* p) {
    return headToAlign16(p, sizeof(T));
}

// p + bytes moved up to the next multiple of alignment (a power of two).
template <class T>
inline T* alignUp(void* p, std::size_t bytes, std::size_t alignment = 16) {
    const auto a = reinterpret_cast<std::uintptr_t>(p) + bytes;
    return reinterpret_cast<T*>((a + alignment - 1) & ~std::uintptr_t(alignment - 1));
}

// True when the runs [a, a + bytes) and [b, b + bytes) share a byte. A vector
// path over such runs could read an element after its index was written, or
// write one before it is read.
inline bool runsOverlap(const void* a, const void* b, std::size_t bytes) {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    return (x > y ? x - y : y - x) < bytes;
}

}  // namespace kbr
