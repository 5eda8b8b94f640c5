// Single-element loads and stores at any address.
//
// Callers may hand 16-bit and 32-bit rows, destinations and buffers at
// addresses that are not a multiple of the element size. Reading or writing
// such an element through a typed pointer is undefined, although x86 does it
// without complaint; memcpy of one element says the same to the compiler and
// compiles to the very same plain load or store.
#pragma once

#include <cstring>

namespace kbr {

template <class T>
inline T loadElement(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void storeElement(T* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace kbr
