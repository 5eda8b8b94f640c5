// Internal interface of the row filter stage: edge builders that border one
// source row, the row passes per data type, their vector kernels and the row
// pipeline's work-buffer sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kbrcv.h"

namespace kbr {

// 1 when at least one of rows[0 .. count-1] is not a multiple of 16, else 0.
// Only the pointer values are inspected; entries from `count` on are not read.
int rowPointersUnaligned(const void* const* rows, int count);

// Typed row arrays (float**, const int16_t* const*, ...) pass straight in.
template <class T>
inline int rowPointersUnaligned(const T* const* rows, int count) {
    return rowPointersUnaligned(reinterpret_cast<const void* const*>(rows), count);
}

}  // namespace kbr
