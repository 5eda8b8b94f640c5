// Memory primitives: vector zero, copy and set, and the row-level block copy
// and pattern fills that the image primitives move their rows with.
//
// Byte and element counts are 64-bit throughout, so a caller never has to
// worry about a length times an element size wrapping around.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Checked vector wrappers. A null pointer gives StatusNullPointer, then a
// length of 0 or less StatusBadSize; nothing is written on failure. The
// 16-bit forms move bits only and serve signed and unsigned data alike; the
// float forms move bit patterns (NaN payloads and the sign of zero survive).
// ---------------------------------------------------------------------------

StatusCode zero_8u(uint8_t* pDst, int len);
StatusCode zero_16s(int16_t* pDst, int len);
StatusCode zero_32f(float* pDst, int len);

StatusCode copy_8u(const uint8_t* pSrc, uint8_t* pDst, int len);
StatusCode copy_16s(const int16_t* pSrc, int16_t* pDst, int len);
StatusCode copy_32f(const float* pSrc, float* pDst, int len);
StatusCode copyLong_32s(const int32_t* pSrc, int32_t* pDst, int len);

StatusCode set_8u(uint8_t value, uint8_t* pDst, int len);
StatusCode set_16s(int16_t value, int16_t* pDst, int len);
StatusCode set_32s(int32_t value, int32_t* pDst, int len);
StatusCode set_32f(float value, float* pDst, int len);

// ---------------------------------------------------------------------------
// Unchecked vector kernels. Large blocks are written with non-temporal
// stores (always fenced before returning) when they exceed the cache size
// that the processor's cache descriptors report.
// ---------------------------------------------------------------------------

// Sets n >= 1 bytes to zero.
void zeroBytes(void* pDst, int64_t n);

// Copies n >= 0 bytes; source and destination must not overlap.
void copyBytes(const void* pSrc, void* pDst, int64_t n);

// Write the element at pValue (1, 2, 4, 8 or 16 bytes) into n >= 1
// consecutive elements at pDst, whatever pDst's alignment.
void setElements8(const void* pValue, void* pDst, int64_t n);
void setElements16(const void* pValue, void* pDst, int64_t n);
void setElements32(const void* pValue, void* pDst, int64_t n);
void setElements64(const void* pValue, void* pDst, int64_t n);
void setElements128(const void* pValue, void* pDst, int64_t n);

// ---------------------------------------------------------------------------
// Row kernels of the image primitives. They check nothing; the caller decides
// on streaming (streamFlag non-zero: non-temporal stores in the main loop,
// followed by one store fence).
// ---------------------------------------------------------------------------

// Copies nBytes bytes. The runs must not overlap, except pSrc == pDst.
void copyBlock(const void* pSrc, void* pDst, uint64_t nBytes, int32_t streamFlag);

// Fills nBytes bytes with the byte repeated in pBlock (16 equal bytes,
// 16-byte aligned).
void fillUniform16(const void* pBlock, void* pDst, uint64_t nBytes, int32_t streamFlag);

// Pattern fills: byte j of the run gets byte (j mod L) of the block, L being
// 16 or 48. The block holds one element of e bytes repeated and must be laid
// out twice in a row (L + 15 readable bytes), because the fill re-reads it
// from the phase at which the destination becomes aligned. nBytes is a
// multiple of e.
void fillPattern16(const void* pBlock, void* pDst, uint64_t nBytes, int32_t streamFlag);     // e = 2
void fillPattern48x3(const void* pBlock, void* pDst, uint64_t nBytes, int32_t streamFlag);   // e = 3
void fillPattern16x4(const void* pBlock, void* pDst, uint64_t nBytes, int32_t streamFlag);   // e = 4
void fillPattern48x6(const void* pBlock, void* pDst, uint64_t nBytes, int32_t streamFlag);   // e = 6
void fillPattern16x8(const void* pBlock, void* pDst, uint64_t nBytes, int32_t streamFlag);   // e = 8
void fillPattern48x12(const void* pBlock, void* pDst, uint64_t nBytes, int32_t streamFlag);  // e = 12
void fillPattern16x16(const void* pBlock, void* pDst, uint64_t nBytes, int32_t streamFlag);  // e = 16

// Copy channels 1 to 3 of count / 4 four-channel pixels (count counts
// elements, a positive multiple of 4); channel 4 of the destination keeps its
// value.
void copyFirst3Row_8u_C4(const uint8_t* pSrc, uint8_t* pDst, uint64_t count);
void copyFirst3Row_16u_C4(const uint16_t* pSrc, uint16_t* pDst, uint64_t count);

}  // namespace kbr
