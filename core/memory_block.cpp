// Row block copy, pattern fills and the three-of-four-channel row copiers.
//
// All of them align the destination to 16 bytes before their main loop so
// that every main-loop store is an aligned 16-byte store (or a non-temporal
// one when the caller asks for streaming).
#include <cstring>

#include "core/memory.h"
#include "core/memory_simd.h"

namespace kbr {
namespace {

using namespace mem;

// ---------------------------------------------------------------------------
// copyBlock
// ---------------------------------------------------------------------------

// Fewer than 64 bytes, forward: 8-byte pieces, then one 4, 2 and 1 as needed.
void copyForwardSmall(const uint8_t* s, uint8_t* d, uint64_t n) {
    for (; n >= 8; n -= 8, s += 8, d += 8) move<8>(s, d);
    if (n & 4) {
        move<4>(s, d);
        s += 4;
        d += 4;
    }
    if (n & 2) {
        move<2>(s, d);
        s += 2;
        d += 2;
    }
    if (n & 1) *d = *s;
}

// ---------------------------------------------------------------------------
// Fills
// ---------------------------------------------------------------------------

// E: element bytes, L: block bytes (16 or 48). E == 1 is the uniform fill,
// whose block is aligned and never re-read at another phase.
template <int E, int L>
void fill(const void* pBlock, void* pDst, uint64_t n, int32_t streamFlag) {
    constexpr int kParts = L / 16;
    constexpr uint64_t kStep = L == 16 ? 64 : 48;
    const auto* block = static_cast<const uint8_t*>(pBlock);
    auto* d = static_cast<uint8_t*>(pDst);

    __m128i v[kParts];
    const auto loadBlock = [&](const uint8_t* from) {
        for (int i = 0; i < kParts; ++i) v[i] = E == 1 ? loadAligned(from + 16 * i) : loadUnaligned(from + 16 * i);
    };
    loadBlock(block);

    if (n >= kStep) {
        if (const uintptr_t mis = misalign16(d)) {
            storeUnaligned(d, v[0]);
            const uint64_t k = 16 - mis;
            d += k;
            n -= k;
            // Keep the pattern's phase relative to the run's first byte.
            if constexpr (E != 1) loadBlock(block + k);
        }
        if (n >= kStep) {
            const auto mainLoop = [&]<class Store>(Store) {
                for (; n >= kStep; n -= kStep, d += kStep)
                    for (uint64_t i = 0; i < kStep / 16; ++i) Store::store(d + 16 * i, v[i % kParts]);
            };
            if (streamFlag) {
                const StreamFence fence(true);
                mainLoop(StreamingStore{});
            } else {
                mainLoop(PlainStore{});
            }
        }
    }

    // Every store so far covered a multiple of L bytes from the phase of v,
    // so the tail continues with v[0].
    for (int i = 0; n >= 16; ++i, n -= 16, d += 16) storeUnaligned(d, v[i % kParts]);

    if constexpr (E == 1) {
        for (uint64_t i = 0; i < n; ++i) d[i] = block[0];
    } else if constexpr (E == 12) {
        // The run ends on an element boundary: the last element, and the
        // 4 bytes before it when the tail is longer than one element.
        if (n > 0) std::memcpy(d + n - 12, block, 12);
        if (n > 12) std::memcpy(d + n - 16, block + 8, 4);
    } else {
        // Whole elements backward from the run's end; the run is a multiple
        // of E long, so the last one may only rewrite bytes with their values.
        for (uint64_t covered = 0; covered < n; covered += E) std::memcpy(d + n - covered - E, block, E);
    }
}

// ---------------------------------------------------------------------------
// Three of four channels
// ---------------------------------------------------------------------------

// T is the channel type (uint8_t or uint16_t). The vector step merges
// channels 1 to 3 of the source with channel 4 of the destination.
template <class T>
void copyFirst3Row(const T* s, T* d, uint64_t count) {
    constexpr uintptr_t kPixelBytes = 4 * sizeof(T);
    constexpr uint64_t kPixelsPerStep = 32 / kPixelBytes;
    uint64_t pixels = count / 4;
    const auto copyPixel = [&] {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        s += 4;
        d += 4;
        --pixels;
    };

    if (addressMod(d, kPixelBytes) == 0) {
        while (pixels > 0 && misalign16(d)) copyPixel();
        // The 16-bit copier keeps the vector path for aligned sources only;
        // the 8-bit one reads unaligned sources with unaligned loads.
        const bool srcAligned = misalign16(s) == 0;
        if (sizeof(T) == 1 || srcAligned) {
            const __m128i srcMask =
                sizeof(T) == 1 ? _mm_set1_epi32(0x00FFFFFF) : _mm_set1_epi64x(0x0000FFFFFFFFFFFFll);
            const __m128i dstMask = _mm_xor_si128(srcMask, _mm_set1_epi32(-1));
            for (; pixels >= kPixelsPerStep; pixels -= kPixelsPerStep, s += 32 / sizeof(T), d += 32 / sizeof(T)) {
                for (int half = 0; half < 2; ++half) {
                    const T* sp = s + half * 16 / sizeof(T);
                    T* dp = d + half * 16 / sizeof(T);
                    const __m128i src = srcAligned ? loadAligned(sp) : loadUnaligned(sp);
                    const __m128i merged =
                        _mm_or_si128(_mm_and_si128(src, srcMask), _mm_and_si128(loadAligned(dp), dstMask));
                    storeAligned(dp, merged);
                }
            }
        }
    }
    while (pixels > 0) copyPixel();
}

}  // namespace

void copyBlock(const void* pSrc, void* pDst, uint64_t nBytes, int32_t streamFlag) {
    const auto* s = static_cast<const uint8_t*>(pSrc);
    auto* d = static_cast<uint8_t*>(pDst);
    uint64_t n = nBytes;
    if (n >= 64) {
        if (const uintptr_t mis = misalign16(d)) {
            // The bytes past k are written again by the aligned loop below.
            storeUnaligned(d, loadUnaligned(s));
            const uint64_t k = 16 - mis;
            s += k;
            d += k;
            n -= k;
        }
        if (n >= 64) {
            if (streamFlag) {
                const StreamFence fence(true);
                copy64<UnalignedLoad, StreamingStore>(s, d, n);
            } else if (misalign16(s) == 0) {
                copy64<AlignedLoad, PlainStore>(s, d, n);
            } else if (addressMod(s, 8) == 0) {
                copy64<HalvesLoad, PlainStore>(s, d, n);
            } else {
                copy64<UnalignedLoad, PlainStore>(s, d, n);
            }
        }
    }
    copyForwardSmall(s, d, n);
}

void fillUniform16(const void* b, void* d, uint64_t n, int32_t stream) { fill<1, 16>(b, d, n, stream); }
void fillPattern16(const void* b, void* d, uint64_t n, int32_t stream) { fill<2, 16>(b, d, n, stream); }
void fillPattern48x3(const void* b, void* d, uint64_t n, int32_t stream) { fill<3, 48>(b, d, n, stream); }
void fillPattern16x4(const void* b, void* d, uint64_t n, int32_t stream) { fill<4, 16>(b, d, n, stream); }
void fillPattern48x6(const void* b, void* d, uint64_t n, int32_t stream) { fill<6, 48>(b, d, n, stream); }
void fillPattern16x8(const void* b, void* d, uint64_t n, int32_t stream) { fill<8, 16>(b, d, n, stream); }
void fillPattern48x12(const void* b, void* d, uint64_t n, int32_t stream) { fill<12, 48>(b, d, n, stream); }
void fillPattern16x16(const void* b, void* d, uint64_t n, int32_t stream) { fill<16, 16>(b, d, n, stream); }

void copyFirst3Row_8u_C4(const uint8_t* pSrc, uint8_t* pDst, uint64_t count) { copyFirst3Row(pSrc, pDst, count); }
void copyFirst3Row_16u_C4(const uint16_t* pSrc, uint16_t* pDst, uint64_t count) { copyFirst3Row(pSrc, pDst, count); }

}  // namespace kbr
