// Rows of a region and the checks every region function starts with.
//
// A region is a pointer to its first pixel, a row step in bytes and a size;
// row i starts at the pointer plus i x step, the offset formed in 64 bits
// (whatever the step's sign).
#pragma once

#include <cstdint>
#include <type_traits>

#include "kbrcv/types.h"

namespace kbr {

// Row i of an image.
template <class T>
inline T* rowAt(T* base, int64_t i, int64_t step) {
    using Byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + i * step);
}

// A null source, then a null destination (StatusNullPointer); a width, then a
// height below 1 (StatusBadSize). Size is ImageSize or ImageSizeL.
template <class Size>
inline StatusCode checkRegion(const void* pSrc, const void* pDst, Size roi) {
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    return StatusOk;
}

}  // namespace kbr
