// Pixel access of the flood fills: the tests a pixel passes to join a region
// (equal to the seed, within fixed bounds), one pixel at a time and a block
// of pixels at a time as a bit mask; and the writing of a run of the fill
// value.
//
// A block is the pixels of 16 bytes of one channel (16 of 8u, 8 of 16u, 4 of
// 32s and 32f), or of 48 bytes of three channels (the same count of
// pixels): three vectors whose lanes run through the channels. A block test
// gives the same answers as single tests: the vector compares are the
// scalar compares lane by lane (the float ones honour the caller's MXCSR
// the same way), and the callers use them only on pixels inside the ROI row.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/memory.h"

namespace kbr::flood {

inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Sixteen byte masks (all-ones where true) as sixteen bits.
inline uint32_t maskOf16(__m128i m8) { return uint32_t(_mm_movemask_epi8(m8)); }

// The pixels of a block, and the elements of type T in one vector.
template <class T>
constexpr int kLanes = int(16 / sizeof(T));

// A vector of lane masks of type T as kLanes<T> bits, bit j for lane j.
template <class T>
inline uint32_t laneBits(__m128i m) {
    if constexpr (sizeof(T) == 1) return uint32_t(_mm_movemask_epi8(m));
    else if constexpr (sizeof(T) == 2) return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(m, _mm_setzero_si128())));
    else return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(m)));
}

// Bit j: bits 3j, 3j + 1 and 3j + 2 of a 12-bit index all set.
inline constexpr std::array<uint8_t, 4096> kAllThree = [] {
    std::array<uint8_t, 4096> t{};
    for (int i = 0; i < 4096; ++i)
        for (int j = 0; j < 4; ++j)
            if (((i >> (3 * j)) & 7) == 7) t[std::size_t(i)] = uint8_t(t[std::size_t(i)] | (1 << j));
    return t;
}();

// A block's pixel bits from the lane masks of its C vectors: for three
// channels a pixel passes when its three lanes do.
template <class T, int C>
inline uint32_t pixelBits(const __m128i* m) {
    if constexpr (C == 1) {
        return laneBits<T>(m[0]);
    } else {
        constexpr int lanes = kLanes<T>;
        const uint64_t e = uint64_t(laneBits<T>(m[0])) | uint64_t(laneBits<T>(m[1])) << lanes |
                           uint64_t(laneBits<T>(m[2])) << (2 * lanes);
        uint32_t bits = 0;
        for (int k = 0; k < lanes / 4; ++k) bits |= uint32_t(kAllThree[std::size_t((e >> (12 * k)) & 0xFFF)]) << (4 * k);
        return bits;
    }
}

// C vectors of a pixel value repeated: lane i of vector k holds channel
// (k * kLanes + i) mod C, the layout of a block's pixels.
template <class T, int C>
struct Repeated {
    __m128i v[C];
    explicit Repeated(const T* value) {
        T lanes[C * kLanes<T>];
        for (int i = 0; i < C * kLanes<T>; ++i) lanes[i] = value[i % C];
        for (int k = 0; k < C; ++k) v[k] = load16(lanes + k * kLanes<T>);
    }
};

// ---------------------------------------------------------------------------
// Equal to the seed value in every channel (floats by IEEE comparison)
// ---------------------------------------------------------------------------

template <class T, int C>
struct EqualTo {
    T value[C];
    Repeated<T, C> lanes;

    explicit EqualTo(const T* v) : lanes(v) {
        for (int c = 0; c < C; ++c) value[c] = v[c];
    }

    bool operator()(const T* p) const {
        for (int c = 0; c < C; ++c)
            if (!(loadElement(p + c) == value[c])) return false;
        return true;
    }

    // The block from p.
    uint32_t block(const T* p) const {
        __m128i m[C];
        for (int k = 0; k < C; ++k) {
            const __m128i v = load16(p + k * kLanes<T>), s = lanes.v[k];
            if constexpr (std::is_floating_point_v<T>)
                m[k] = _mm_castps_si128(_mm_cmpeq_ps(_mm_castsi128_ps(v), _mm_castsi128_ps(s)));
            else if constexpr (sizeof(T) == 1) m[k] = _mm_cmpeq_epi8(v, s);
            else if constexpr (sizeof(T) == 2) m[k] = _mm_cmpeq_epi16(v, s);
            else m[k] = _mm_cmpeq_epi32(v, s);
        }
        return pixelBits<T, C>(m);
    }
};

// ---------------------------------------------------------------------------
// Within lo..hi, both included, in every channel (a NaN bound or pixel fails)
// ---------------------------------------------------------------------------

template <class T, int C>
struct WithinBounds {
    T lo[C], hi[C];
    Repeated<T, C> loLanes, hiLanes;

    WithinBounds(const T* low, const T* high) : loLanes(low), hiLanes(high) {
        for (int c = 0; c < C; ++c) lo[c] = low[c], hi[c] = high[c];
    }

    bool operator()(const T* p) const {
        for (int c = 0; c < C; ++c) {
            const T v = loadElement(p + c);
            if (!(lo[c] <= v && v <= hi[c])) return false;
        }
        return true;
    }

    uint32_t block(const T* p) const
        requires(!std::is_same_v<T, int32_t>)
    {
        __m128i m[C];
        for (int k = 0; k < C; ++k) {
            const __m128i v = load16(p + k * kLanes<T>), l = loLanes.v[k], h = hiLanes.v[k];
            // Unsigned: v passes where l - v and v - h both saturate to 0.
            if constexpr (sizeof(T) == 1)
                m[k] = _mm_cmpeq_epi8(_mm_or_si128(_mm_subs_epu8(l, v), _mm_subs_epu8(v, h)), _mm_setzero_si128());
            else if constexpr (sizeof(T) == 2)
                m[k] = _mm_cmpeq_epi16(_mm_or_si128(_mm_subs_epu16(l, v), _mm_subs_epu16(v, h)), _mm_setzero_si128());
            else
                m[k] = _mm_castps_si128(_mm_and_ps(_mm_cmple_ps(_mm_castsi128_ps(l), _mm_castsi128_ps(v)),
                                                   _mm_cmple_ps(_mm_castsi128_ps(v), _mm_castsi128_ps(h))));
        }
        return pixelBits<T, C>(m);
    }
};

// ---------------------------------------------------------------------------
// Writing a run
// ---------------------------------------------------------------------------

// Runs of a fill value. Runs of 16 bytes or more are stored a block (16
// or 48 bytes) at a time, the last block ending at the run's end (over
// bytes already written; it starts on a pixel, so its lanes hold the right
// channels); long one-channel runs go through the vector set kernels.
// Shorter one-channel runs are stored in two overlapping pieces of 8, 4 or
// 2 bytes, so a run costs no loop of its length; shorter three-channel runs
// one element at a time.
template <class T, int C>
class RunWriter {
public:
    explicit RunWriter(const T* value) : lanes_(value) {
        for (int c = 0; c < C; ++c) value_[c] = value[c];
    }

    void operator()(T* p, int64_t n) const {
        constexpr int64_t kBlockBytes = 16 * C, kLongRun = 256;
        const int64_t bytes = n * C * int64_t(sizeof(T));
        auto* d = reinterpret_cast<uint8_t*>(p);
        if constexpr (C == 1)
            if (bytes >= kLongRun) {
                if constexpr (sizeof(T) == 1) setElements8(value_, p, n);
                else if constexpr (sizeof(T) == 2) setElements16(value_, p, n);
                else setElements32(value_, p, n);
                return;
            }
        if (bytes >= kBlockBytes) {
            for (int64_t i = 0; i + kBlockBytes < bytes; i += kBlockBytes) storeBlock(d + i);
            storeBlock(d + bytes - kBlockBytes);
        } else if constexpr (C == 1) {
            auto both = [&](auto piece) {
                piece = decltype(piece)(_mm_cvtsi128_si64(lanes_.v[0]));
                std::memcpy(d, &piece, sizeof piece);
                std::memcpy(d + bytes - int64_t(sizeof piece), &piece, sizeof piece);
            };
            if (bytes >= 8) both(uint64_t());
            else if (bytes >= 4) both(uint32_t());
            else if (bytes >= 2) both(uint16_t());
            else *d = uint8_t(_mm_cvtsi128_si32(lanes_.v[0]));
        } else {
            for (int64_t i = 0; i < n; ++i)
                for (int c = 0; c < C; ++c) storeElement(p + i * C + c, value_[c]);
        }
    }

private:
    void storeBlock(uint8_t* d) const {
        for (int k = 0; k < C; ++k) store16(d + 16 * k, lanes_.v[k]);
    }

    T value_[C];
    Repeated<T, C> lanes_;
};

}  // namespace kbr::flood
