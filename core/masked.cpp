// Masked set and copy of rows, and the scatter and gather between a
// one-channel row and one channel of a four-channel 8u row.
//
// The masked kernels test a whole block of mask bytes at once: a block with
// no selected element costs one load and leaves the destination unread, a
// fully selected block is written with whole aligned vector stores (the head
// aligns the destination first). Elements are moved as bytes, so one kernel
// serves every element type of its size.
#include <cstring>

#include "core/align.h"
#include "core/platform.h"
#include "core/vector_math.h"
#include "core/vector_select.h"

namespace kbr {
namespace {

// Mask bits of a block: bit j set exactly when mask byte j is non-zero
// (0x7F added with unsigned saturation sets the top bit of any 1..255).
template <int Block>
inline uint32_t selectedBits(const uint8_t* mask) {
    __m128i m;
    if constexpr (Block == 16) {
        m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
    } else if constexpr (Block == 8) {
        m = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask));
    } else {
        int32_t w;
        std::memcpy(&w, mask, 4);
        m = _mm_cvtsi32_si128(w);
    }
    return uint32_t(_mm_movemask_epi8(_mm_adds_epu8(m, _mm_set1_epi8(0x7F)))) & ((1u << Block) - 1);
}

// E: element bytes; Block: elements per block; PatternBytes: bytes the set
// kernel reads from its value pattern (0 for the copy kernels); Stream:
// fully selected blocks bypass the caches (and the kernel ends with a fence).
template <int E, int Block, int PatternBytes, bool Stream>
void maskedRow(const void* pSource, void* pDestination, uint32_t len, const uint8_t* pMask) {
    constexpr bool kSet = PatternBytes > 0;
    constexpr int kBlockBytes = E * Block;
    static_assert(kBlockBytes % 16 == 0);
    const uint8_t* src = static_cast<const uint8_t*>(pSource);
    uint8_t* dst = static_cast<uint8_t*>(pDestination);

    const StreamFence fence(Stream);
    alignas(16) uint8_t pattern[kSet ? kBlockBytes : 1];
    if constexpr (kSet)
        for (int b = 0; b < kBlockBytes; ++b) pattern[b] = src[b % PatternBytes];

    auto element = [&](size_t i) {
        if (pMask[i] != 0) std::memcpy(dst + i * E, kSet ? src : src + i * E, E);
    };

    size_t i = 0;
    // Head; with an element size that can never reach a 16-byte boundary it
    // covers the whole row.
    while (i < len && !isAligned16(dst + i * E)) element(i++);

    for (; len - i >= size_t(Block); i += Block) {
        const uint32_t bits = selectedBits<Block>(pMask + i);
        if (bits == 0) continue;
        uint8_t* d = dst + i * E;
        const uint8_t* s = kSet ? pattern : src + i * E;
        if (bits == (1u << Block) - 1) {
            for (int c = 0; c < kBlockBytes; c += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
                if constexpr (Stream) streamStore(d + c, v);
                else _mm_store_si128(reinterpret_cast<__m128i*>(d + c), v);
            }
        } else if constexpr (E == 1) {
            // Mixed block of bytes: read, merge, write back all 16.
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pMask + i));
            const __m128i keep = _mm_cmpeq_epi8(m, _mm_setzero_si128());
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i old = _mm_load_si128(reinterpret_cast<const __m128i*>(d));
            _mm_store_si128(reinterpret_cast<__m128i*>(d), simd::blend(keep, old, v));
        } else {
            for (int j = 0; j < Block; ++j) element(i + j);
        }
    }
    for (; i < len; ++i) element(i);
}

}  // namespace

void setMaskedRow_8u_C1(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<1, 16, 16, false>(pValue, pDst, len, pMask);
}
void setMaskedRow_16u_C1(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<2, 16, 8, true>(pValue, pDst, len, pMask);
}
void setMaskedRow_8u_C3(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<3, 16, 48, false>(pValue, pDst, len, pMask);
}
void setMaskedRow_32s_C1(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<4, 16, 4, true>(pValue, pDst, len, pMask);
}
void setMaskedRow_16u_C3(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<6, 8, 48, true>(pValue, pDst, len, pMask);
}
void setMaskedRow_32s_C3(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<12, 4, 24, true>(pValue, pDst, len, pMask);
}

void copyMaskedRow_8u_C1(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<1, 16, 0, false>(pSrc, pDst, len, pMask);
}
void copyMaskedRow_16u_C1(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<2, 16, 0, false>(pSrc, pDst, len, pMask);
}
void copyMaskedRow_8u_C3(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<3, 16, 0, false>(pSrc, pDst, len, pMask);
}
void copyMaskedRow_32s_C1(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<4, 16, 0, true>(pSrc, pDst, len, pMask);
}
void copyMaskedRow_16u_C3(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<6, 8, 0, true>(pSrc, pDst, len, pMask);
}
void copyMaskedRow_32s_C3(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask) {
    maskedRow<12, 4, 0, true>(pSrc, pDst, len, pMask);
}

// ---------------------------------------------------------------------------
// Scatter and gather: eight elements per step through two 32-bit words on
// the one-channel side, which the lead-in aligns to 4 bytes.
// ---------------------------------------------------------------------------

void copyToChannel_8u_C1C4(const uint8_t* pSrc, uint8_t* pDst, int32_t len) {
    for (; len > 0 && !isAligned(pSrc, 4); --len, ++pSrc, pDst += 4) *pDst = *pSrc;
    for (; len >= 8; len -= 8, pSrc += 8, pDst += 32) {
        uint32_t w[2];
        std::memcpy(w, pSrc, 8);
        for (int j = 0; j < 8; ++j) pDst[4 * j] = uint8_t(w[j / 4] >> (8 * (j % 4)));
    }
    for (; len > 0; --len, ++pSrc, pDst += 4) *pDst = *pSrc;
}

void copyFromChannel_8u_C4C1(const uint8_t* pSrc, uint8_t* pDst, int32_t len) {
    for (; len > 0 && !isAligned(pDst, 4); --len, pSrc += 4, ++pDst) *pDst = *pSrc;
    for (; len >= 8; len -= 8, pSrc += 32, pDst += 8) {
        uint32_t w[2] = {0, 0};
        for (int j = 0; j < 8; ++j) w[j / 4] |= uint32_t(pSrc[4 * j]) << (8 * (j % 4));
        std::memcpy(pDst, w, 8);
    }
    for (; len > 0; --len, pSrc += 4, ++pDst) *pDst = *pSrc;
}

}  // namespace kbr
