// The separable passes' loads: the two lane types every order is written
// over, source elements as integer or float lanes, and the taps of one call
// broadcast once for the loops. The orders are in separable_orders.h, the
// bordered source row in separable_edge_line.h, the row passes built from
// them in separable_runs.h.
//
// L4 computes four neighbouring outputs in the four lanes of a register, L1
// one output in a scalar. Both run the very same sequence of single-precision
// operations per output, so a vector body and its scalar head or tail give
// the same bits, and an output keeps its order whichever path computes it.
#pragma once

#include <emmintrin.h>
#include <pmmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/ordered_float.h"
#include "filter/separable/separable_lane_forms.h"

namespace kbr::sep {

// ---------------------------------------------------------------------------
// Lanes
// ---------------------------------------------------------------------------

// In-order sums and products in the SSE encoding.
struct SseOrder {
    using Tier = simd::Sse3Tier;
    template <class F>
    [[gnu::always_inline]] static F add(F a, F b) { return inorder::add(a, b); }
    template <class F>
    [[gnu::always_inline]] static F mul(F a, F b) { return inorder::mul(a, b); }
};
using L4 = FourLanes<SseOrder>;
using L1 = OneLane<SseOrder>;

// Sums and products whose operands the compiler may swap (and take one from
// memory): for values whose NaNs are all stored alike, as an integer
// destination clamps every NaN to its upper bound.
struct FreeOrder {
    using Tier = simd::Sse3Tier;
    template <class F>
    [[gnu::always_inline]] static F add(F a, F b) { return a + b; }
    template <class F>
    [[gnu::always_inline]] static F mul(F a, F b) { return a * b; }
};

// N source elements as int32 lanes (L4) or one int32 (L1).
template <class L, class T>
inline auto loadInts(const T* p) {
    if constexpr (L::N == 1) {
        return int32_t(loadElement(p));
    } else if constexpr (sizeof(T) == 1) {
        int32_t four;
        std::memcpy(&four, p, 4);
        const __m128i z = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), z), z);
    } else {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        if constexpr (std::is_signed_v<T>) return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        else return _mm_unpacklo_epi16(v, _mm_setzero_si128());
    }
}

// N source elements converted to single precision (exact for 8- and 16-bit
// values).
template <class L, class T>
inline typename L::F loadFloats(const T* p) {
    if constexpr (std::is_same_v<T, float>) return L::load(p);
    else return L::fromInt(loadInts<L>(p));
}

// ---------------------------------------------------------------------------
// Taps of one call as the loops read them
// ---------------------------------------------------------------------------

// Each tap broadcast to four lanes once per call: as a float (int16 taps
// converted exactly), or for int16 row taps as the 16-bit pair (tap, 0) that
// the exact integer products need. The caller's
// taps may lie at any byte; they are read element by element. Kernels longer
// than the table broadcast the rest on the fly.
template <class Tap, class Lane = std::conditional_t<std::is_same_v<Tap, float>, float, int32_t>>
class TapTable {
public:
    static constexpr int kLocal = 128;

    TapTable(const Tap* taps, int k) : src_(taps) {
        const int n = std::min(k, kLocal);
        for (int j = 0; j < n; ++j) {
            const Lane v = lane(j);
            for (int l = 0; l < 4; ++l) b_[4 * j + l] = v;
        }
    }

    // Tap j: four lanes (L4) or one value (L1). Local: j lies in the table
    // (callers choose once per call, so the loops test nothing per tap).
    template <class L, bool Local = false>
    auto get(int j) const {
        if constexpr (L::N == 1) return lane(j);
        else if constexpr (std::is_same_v<Lane, float>)
            return Local || j < kLocal ? _mm_load_ps(b_ + 4 * j) : _mm_set1_ps(lane(j));
        else
            return Local || j < kLocal ? _mm_load_si128(reinterpret_cast<const __m128i*>(b_ + 4 * j))
                                       : _mm_set1_epi32(lane(j));
    }

    // Runs f(std::true_type) when every tap lies in the table, else
    // f(std::false_type).
    template <class F>
    decltype(auto) withLocality(int k, F&& f) const {
        if (k <= kLocal) return f(std::true_type{});
        return f(std::false_type{});
    }

    int32_t intTap(int j) const { return loadElement(src_ + j); }

    // Taps j and j + 1 as the 16-bit pair (tap j, tap j + 1) in every lane,
    // for multiplying pixel pairs (int16 taps).
    __m128i pair(int j) const { return _mm_set1_epi32((intTap(j) & 0xFFFF) | int32_t(uint32_t(intTap(j + 1)) << 16)); }

private:
    Lane lane(int j) const {
        if constexpr (std::is_same_v<Lane, float>) return float(loadElement(src_ + j));
        else return int32_t(loadElement(src_ + j)) & 0xFFFF;
    }

    const Tap* src_;
    alignas(16) Lane b_[4 * kLocal];
};

// 16-bit lanes of eight consecutive elements (bytes zero-extended).
template <class T>
inline __m128i loadEight16(const T* p) {
    if constexpr (sizeof(T) == 1)
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace kbr::sep
