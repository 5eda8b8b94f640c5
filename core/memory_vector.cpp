// Vector zero, copy and set: checked wrappers over byte and element kernels.
//
// Small sizes use overlapping stores; bulk stores are aligned 16-byte stores,
// 64 bytes per loop step. Above fixed thresholds the kernels ask the
// processor's cache descriptors for the cache size and write blocks that
// would only evict the cache with non-temporal stores, fenced at the end.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/cache_descriptor.h"
#include "core/memory.h"
#include "core/memory_simd.h"
#include "core/memory_streaming.h"

namespace kbr {
namespace {

using namespace mem;

// Below this many bytes the zero, copy and byte-set kernels never ask for the
// cache size; the wider sets use 1 MiB of data.
constexpr int64_t kByteQueryThreshold = 524288;
constexpr int64_t kElementQueryBytes = 1 << 20;
// The streaming copy reads ahead through the source in blocks of this size.
constexpr int64_t kStreamBlock = 262144;
constexpr int64_t kTouchStride = 128;

// ---------------------------------------------------------------------------
// Small pieces
// ---------------------------------------------------------------------------

// Fewer than 16 bytes of a pattern that repeats every 1, 2, 4 or 8 bytes:
// overlapping 8- or 4-byte stores at both ends, bytes below 4. Any store
// offset used here is a multiple of the element size when nb is.
void storeSmall(uint8_t* d, int64_t nb, uint64_t pattern) {
    if (nb >= 8) {
        if (nb > 8) storeLow<8>(d, pattern);
        storeLow<8>(d + nb - 8, pattern);
    } else if (nb >= 4) {
        if (nb > 4) storeLow<4>(d, pattern);
        storeLow<4>(d + nb - 4, pattern);
    } else {
        for (int64_t i = 0; i < nb; ++i) d[i] = uint8_t(pattern >> (8 * i));
    }
}

// Copy of fewer than 64 bytes. Below 8 bytes byte by byte from the end;
// otherwise the last 8 bytes, then the 8-byte words whose destinations are
// 8-byte aligned, downwards, then the first 8 bytes unless a word started
// there.
void copySmall(const uint8_t* s, uint8_t* d, int64_t n) {
    if (n < 8) {
        for (int64_t i = n - 1; i >= 0; --i) d[i] = s[i];
        return;
    }
    move<8>(s + n - 8, d + n - 8);
    const uintptr_t start = reinterpret_cast<uintptr_t>(d);
    const uintptr_t lowest = (start + 7) & ~uintptr_t(7);
    for (uintptr_t w = (start + uintptr_t(n)) & ~uintptr_t(7); w >= lowest + 8; w -= 8) {
        const uintptr_t off = w - 8 - start;
        move<8>(s + off, d + off);
    }
    if (lowest != start) move<8>(s, d);
}

// Aligned 64-byte blocks, then up to three aligned 16-byte stores, then the
// last 0 to 15 bytes. d is 16-byte aligned and in phase with v.
void fillAlignedBlocks(uint8_t* d, int64_t nb, __m128i v, uint64_t pattern) {
    for (; nb >= 64; nb -= 64, d += 64) {
        storeAligned(d, v);
        storeAligned(d + 16, v);
        storeAligned(d + 32, v);
        storeAligned(d + 48, v);
    }
    for (; nb >= 16; nb -= 16, d += 16) storeAligned(d, v);
    storeSmall(d, nb, pattern);
}

// Whole 16-byte blocks with non-temporal stores and the fence; returns the
// bytes left (fewer than 16).
int64_t streamBlocks(uint8_t*& d, int64_t nb, __m128i v) {
    const StreamFence fence(true);
    for (; nb >= 16; nb -= 16, d += 16) streamStore(d, v);
    return nb;
}

uint64_t low8(__m128i v) { return uint64_t(_mm_cvtsi128_si64(v)); }

// ---------------------------------------------------------------------------
// Byte fill (zeroBytes, setElements8)
// ---------------------------------------------------------------------------

void fillBytes(uint8_t value, uint8_t* d, int64_t n, CacheSizeQuery query) {
    const __m128i v = _mm_set1_epi8(char(value));
    const uint64_t pattern = low8(v);
    if (n < 16) {
        storeSmall(d, n, pattern);
        return;
    }
    // Up to the 16-byte boundary with one 1-, 2-, 4- and 8-byte store each,
    // as the bits of the distance say.
    const int64_t toBoundary = int64_t((16 - misalign16(d)) & 15);
    if (toBoundary & 1) *d = value;
    if (toBoundary & 2) storeLow<2>(d + (toBoundary & 1), pattern);
    if (toBoundary & 4) storeLow<4>(d + (toBoundary & 3), pattern);
    if (toBoundary & 8) storeLow<8>(d + (toBoundary & 7), pattern);
    d += toBoundary;
    n -= toBoundary;
    if (n == 0) return;
    if (n > kByteQueryThreshold) {
        const std::optional<int64_t> cache = query(false);
        if (cache && n >= *cache) n = streamBlocks(d, n, v);
    }
    fillAlignedBlocks(d, n, v, pattern);
}

// ---------------------------------------------------------------------------
// Element fills of 2, 4, 8 and 16 bytes
// ---------------------------------------------------------------------------

__m128i patternOf(const uint8_t (&elem)[16], int e) {
    uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = elem[i % e];
    return loadUnaligned(block);
}

// A destination E/2 bytes past an element boundary: the first and the last
// element are stored whole, and the rest is the same fill shifted by E/2
// with the element's halves swapped, one element shorter.
template <int E>
void shiftHalfElement(uint8_t (&elem)[16], uint8_t*& d, int64_t& n) {
    std::memcpy(d, elem, E);
    std::memcpy(d + (n - 1) * E, elem, E);
    std::rotate(elem, elem + E / 2, elem + E);
    d += E / 2;
    --n;
}

template <int E>
void fillElements(const void* pValue, uint8_t* d, int64_t n, CacheSizeQuery query) {
    uint8_t elem[16] = {};
    std::memcpy(elem, pValue, E);
    if constexpr (E >= 4) {
        if (addressMod(d, E) == E / 2) {
            shiftHalfElement<E>(elem, d, n);
            if (n == 0) return;
        }
    }
    if (addressMod(d, E == 16 ? 8 : E) != 0) {
        // An alignment the pattern can never be in phase with: one element
        // at a time.
        for (int64_t i = 0; i < n; ++i) {
            if constexpr (E == 16) storeUnaligned(d + 16 * i, loadUnaligned(elem));
            else std::memcpy(d + E * i, elem, E);
        }
        return;
    }

    const __m128i v = patternOf(elem, E);
    const uint64_t pattern = low8(v);
    if constexpr (E == 16) {
        if (n > kElementQueryBytes / E) {
            const std::optional<int64_t> cache = query(false);
            if (cache && n > *cache / E) {
                streamBlocks(d, n * E, v);
                return;
            }
        }
        if (n < 4) {
            for (int64_t i = 0; i < n; ++i) storeAligned(d + 16 * i, v);
        } else {
            fillAlignedBlocks(d, n * E, v, pattern);
        }
        return;
    }

    if (n <= kElementQueryBytes / E) {
        int64_t nb = n * E;
        if (nb >= 16) {
            // Unaligned first 16 bytes, then on from the next boundary: the
            // distance is a multiple of E, so v stays in phase.
            const uintptr_t mis = misalign16(d);
            if (mis) {
                storeUnaligned(d, v);
                d += 16 - mis;
                nb -= int64_t(16 - mis);
            }
            fillAlignedBlocks(d, nb, v, pattern);
        } else {
            storeSmall(d, nb, pattern);
        }
        return;
    }
    for (; misalign16(d) != 0; d += E, --n) std::memcpy(d, elem, E);
    int64_t nb = n * E;
    const std::optional<int64_t> cache = query(false);
    if (cache && n > *cache / E) nb = streamBlocks(d, nb, v);
    fillAlignedBlocks(d, nb, v, pattern);
}

// ---------------------------------------------------------------------------
// Copy
// ---------------------------------------------------------------------------

void touch(const uint8_t* p) { (void)*static_cast<const volatile uint8_t*>(p); }

// Streaming copy into a 16-byte aligned destination. Each 256 KiB block of
// the source is first read at a 128-byte stride, so that the loads of the
// copy find it in the cache while the stores bypass it.
void copyStreaming(const uint8_t* s, uint8_t* d, int64_t n) {
    {
        const StreamFence fence(true);
        for (; n >= kStreamBlock; n -= kStreamBlock, s += kStreamBlock, d += kStreamBlock) {
            for (int64_t off = 0; off < kStreamBlock; off += kTouchStride) touch(s + off);
            for (int64_t off = 0; off < kStreamBlock; off += 16) streamStore(d + off, loadUnaligned(s + off));
        }
        for (int64_t off = n - 1; off >= 0; off -= kTouchStride) touch(s + off);
        const int64_t whole = n & ~int64_t(15);
        for (int64_t off = 0; off < whole; off += 16) streamStore(d + off, loadUnaligned(s + off));
        s += whole;
        d += whole;
        n -= whole;
    }
    copySmall(s, d, n);
}

void copyAlignedSource(const uint8_t* s, uint8_t* d, int64_t n) {
    copy64<AlignedLoad, PlainStore>(s, d, n);
    for (; n >= 16; n -= 16, s += 16, d += 16) storeAligned(d, loadAligned(s));
    copySmall(s, d, n);
}

void copyUnalignedSource(const uint8_t* s, uint8_t* d, int64_t n) {
    copy64<UnalignedLoad, PlainStore>(s, d, n);
    copySmall(s, d, n);
}

// Whether a copy of n more bytes streams: from 512 KiB on, when n is at least
// half the cache share of one core.
bool copyStreams(int64_t n, CacheSizeQuery query) {
    if (n < kByteQueryThreshold) return false;
    const std::optional<int64_t> share = query(true);
    return share && 2 * n >= *share;
}

std::optional<int64_t> processorCacheSize(bool perCore) { return descriptorCacheSize(perCore); }

}  // namespace

// ---------------------------------------------------------------------------
// Kernels
// ---------------------------------------------------------------------------

void zeroBytesUsing(void* pDst, int64_t n, CacheSizeQuery query) {
    fillBytes(0, static_cast<uint8_t*>(pDst), n, query);
}

void copyBytesUsing(const void* pSrc, void* pDst, int64_t n, CacheSizeQuery query) {
    const auto* s = static_cast<const uint8_t*>(pSrc);
    auto* d = static_cast<uint8_t*>(pDst);
    if (n < 64) {
        copySmall(s, d, n);
        return;
    }
    if (const uintptr_t mis = misalign16(d)) {
        storeUnaligned(d, loadUnaligned(s));
        s += 16 - mis;
        d += 16 - mis;
        n -= int64_t(16 - mis);
        if (n < 64) {
            copySmall(s, d, n);
            return;
        }
        // A source that the alignment step happened to align is copied
        // without considering streaming.
        if (misalign16(s) == 0) {
            copyAlignedSource(s, d, n);
            return;
        }
    }
    if (copyStreams(n, query)) {
        copyStreaming(s, d, n);
    } else if (misalign16(s) == 0) {
        copyAlignedSource(s, d, n);
    } else {
        copyUnalignedSource(s, d, n);
    }
}

template <int E>
void setElementsUsing(const void* pValue, void* pDst, int64_t n, CacheSizeQuery query) {
    auto* d = static_cast<uint8_t*>(pDst);
    if constexpr (E == 1) fillBytes(*static_cast<const uint8_t*>(pValue), d, n, query);
    else fillElements<E>(pValue, d, n, query);
}
template void setElementsUsing<1>(const void*, void*, int64_t, CacheSizeQuery);
template void setElementsUsing<2>(const void*, void*, int64_t, CacheSizeQuery);
template void setElementsUsing<4>(const void*, void*, int64_t, CacheSizeQuery);
template void setElementsUsing<8>(const void*, void*, int64_t, CacheSizeQuery);
template void setElementsUsing<16>(const void*, void*, int64_t, CacheSizeQuery);

void zeroBytes(void* pDst, int64_t n) { zeroBytesUsing(pDst, n, processorCacheSize); }
void copyBytes(const void* pSrc, void* pDst, int64_t n) { copyBytesUsing(pSrc, pDst, n, processorCacheSize); }
void setElements8(const void* v, void* pDst, int64_t n) { setElementsUsing<1>(v, pDst, n, processorCacheSize); }
void setElements16(const void* v, void* pDst, int64_t n) { setElementsUsing<2>(v, pDst, n, processorCacheSize); }
void setElements32(const void* v, void* pDst, int64_t n) { setElementsUsing<4>(v, pDst, n, processorCacheSize); }
void setElements64(const void* v, void* pDst, int64_t n) { setElementsUsing<8>(v, pDst, n, processorCacheSize); }
void setElements128(const void* v, void* pDst, int64_t n) { setElementsUsing<16>(v, pDst, n, processorCacheSize); }

// ---------------------------------------------------------------------------
// Checked wrappers
// ---------------------------------------------------------------------------

namespace {

// Null pointers first, then the length; the work runs only when both pass.
template <class Work>
StatusCode checked(const void* pSrc, const void* pDst, int len, Work&& work) {
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    work(int64_t(len));
    return StatusOk;
}

template <class T>
StatusCode zeroVector(T* pDst, int len) {
    return checked(pDst, pDst, len, [&](int64_t n) { zeroBytes(pDst, n * int64_t(sizeof(T))); });
}

template <class T>
StatusCode copyVector(const T* pSrc, T* pDst, int len) {
    return checked(pSrc, pDst, len, [&](int64_t n) { copyBytes(pSrc, pDst, n * int64_t(sizeof(T))); });
}

template <class T>
StatusCode setVector(T value, T* pDst, int len) {
    // The value travels as its bit pattern (NaN payloads, signed zeros).
    return checked(pDst, pDst, len, [&](int64_t n) { setElementsUsing<sizeof(T)>(&value, pDst, n, processorCacheSize); });
}

}  // namespace

StatusCode zero_8u(uint8_t* pDst, int len) { return zeroVector(pDst, len); }
StatusCode zero_16s(int16_t* pDst, int len) { return zeroVector(pDst, len); }
StatusCode zero_32f(float* pDst, int len) { return zeroVector(pDst, len); }

StatusCode copy_8u(const uint8_t* pSrc, uint8_t* pDst, int len) { return copyVector(pSrc, pDst, len); }
StatusCode copy_16s(const int16_t* pSrc, int16_t* pDst, int len) { return copyVector(pSrc, pDst, len); }
StatusCode copy_32f(const float* pSrc, float* pDst, int len) { return copyVector(pSrc, pDst, len); }

StatusCode copyLong_32s(const int32_t* pSrc, int32_t* pDst, int len) {
    // Pieces of 2^29 - 8 elements (a multiple of 32 bytes) while more than
    // 2^29 - 1 remain, so that each piece stays below 2^31 bytes.
    constexpr int64_t kMaxLast = (int64_t(1) << 29) - 1;
    constexpr int64_t kPiece = (int64_t(1) << 29) - 8;
    return checked(pSrc, pDst, len, [&](int64_t n) {
        const int32_t* s = pSrc;
        int32_t* d = pDst;
        for (; n > kMaxLast; n -= kPiece, s += kPiece, d += kPiece) copyBytes(s, d, kPiece * 4);
        copyBytes(s, d, n * 4);
    });
}

StatusCode set_8u(uint8_t value, uint8_t* pDst, int len) { return setVector(value, pDst, len); }
StatusCode set_16s(int16_t value, int16_t* pDst, int len) { return setVector(value, pDst, len); }
StatusCode set_32s(int32_t value, int32_t* pDst, int len) { return setVector(value, pDst, len); }
StatusCode set_32f(float value, float* pDst, int len) {
    return setVector(std::bit_cast<int32_t>(value), reinterpret_cast<int32_t*>(pDst), len);
}

}  // namespace kbr
