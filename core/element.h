// Single-element loads and stores at any address.
//
// Callers may hand 16-bit and 32-bit rows, destinations and buffers at
// addresses that are not a multiple of the element size. Reading or writing
// such an element through a typed pointer is undefined, although x86 does it
// without complaint; memcpy of one element says the same to the compiler and
// compiles to the very same plain load or store.
//
// Always inlined: the AVX2 units use them too, and an out-of-line copy
// compiled there would carry VEX code under a name the SSE3 kernels share.
#pragma once

#include <cstddef>
#include <cstring>

namespace kbr {

template <class T>
[[gnu::always_inline]] inline T loadElement(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
[[gnu::always_inline]] inline void storeElement(T* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The same at a byte offset from a record's start: the fields of the specs
// the caller places at any byte.
template <class T>
[[gnu::always_inline]] inline T loadElementAt(const void* base, std::ptrdiff_t offset) {
    return loadElement(reinterpret_cast<const T*>(static_cast<const unsigned char*>(base) + offset));
}

template <class T>
[[gnu::always_inline]] inline void storeElementAt(void* base, std::ptrdiff_t offset, T v) {
    storeElement(reinterpret_cast<T*>(static_cast<unsigned char*>(base) + offset), v);
}

}  // namespace kbr
