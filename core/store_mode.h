// The three ways a vector body writes its results: ordinary unaligned stores,
// ordinary aligned stores, or non-temporal stores (which run inside a
// StreamFence scope of core/platform.h).
#pragma once

#include <emmintrin.h>

#include "core/platform.h"

namespace kbr {

enum class StoreMode { Unaligned, Aligned, Stream };

// Plain conditions rather than a switch: the compiler moves conditions on a
// loop-invariant mode out of the loop, one loop per mode.
inline void storeVector(float* p, __m128 v, StoreMode mode) {
    if (mode == StoreMode::Stream) streamStore(p, v);
    else if (mode == StoreMode::Aligned) _mm_store_ps(p, v);
    else _mm_storeu_ps(p, v);
}

template <class T>
inline void storeVector(T* p, __m128i v, StoreMode mode) {
    if (mode == StoreMode::Stream) streamStore(p, v);
    else if (mode == StoreMode::Aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace kbr
