// The vector kernels with the source of the cache size passed in.
//
// The public kernels read the size from the processor's cache descriptors;
// these forms let a test supply any size (or none) and count the queries, so
// that both store paths run on any machine.
#pragma once

#include <cstdint>
#include <optional>

namespace kbr {

// Returns the cache size in bytes or nothing; perCore asks for the copy
// kernel's share (the size divided by the cores of the package).
using CacheSizeQuery = std::optional<int64_t> (*)(bool perCore);

void zeroBytesUsing(void* pDst, int64_t n, CacheSizeQuery query);
void copyBytesUsing(const void* pSrc, void* pDst, int64_t n, CacheSizeQuery query);

// E: element bytes, 1, 2, 4, 8 or 16.
template <int E>
void setElementsUsing(const void* pValue, void* pDst, int64_t n, CacheSizeQuery query);

}  // namespace kbr
