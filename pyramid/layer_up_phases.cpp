// The interpolating method's row pass at integer rates: each phase of the
// positions a convolution along a row of the copy (not interleaved), the
// phases then interleaved into the row of R.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/element.h"
#include "pyramid/layer_up_general.h"

namespace kbr::upgeneral {

namespace {

// The reach of the grid, |s| * r + 128, within which the phases hold.
constexpr int64_t kExactGrid = int64_t(1) << 22;

inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

bool phasesOf(const UpPass& pass, const float* table, int64_t dstWidth, int64_t channels, Phases& out) {
    const int32_t r = int32_t(pass.rate);
    if (float(r) != pass.rate) return false;
    const int64_t reach = std::max(-pass.sampleLo, pass.sampleHi + 1) + 1;
    if (reach * r + 128 > kExactGrid) return false;
    out.rate = r;
    for (int32_t phi = 0; phi < r; ++phi) {
        Phase& ph = out.phase[phi];
        ph.count = 0;
        const int64_t first = -floorDiv(pass.e - phi, r), last = floorDiv(phi + pass.e, r);
        if (last - first + 1 > kPhaseTaps) return false;
        for (int64_t o = first; o <= last; ++o, ++ph.count) {
            ph.offset[ph.count] = (o - pass.sampleLo) * channels;
            ph.weight[ph.count] = pass.taps[pass.e + phi - o * r];
        }
        ph.elements = phi < dstWidth ? (dstWidth - phi + r - 1) / r * channels : 0;
        ph.t = phi < dstWidth ? table[phi] : 0.0f;
    }
    for (int64_t p = r; p < dstWidth; ++p)
        if (std::memcmp(&table[p], &table[p % r], sizeof(float)) != 0) return false;
    return true;
}

namespace {

// Four samples as floats.
template <class T>
inline __m128 fourAsFloat(const T* p) {
    if constexpr (std::is_same_v<T, float>) {
        return _mm_loadu_ps(p);
    } else {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
    }
}

// The vector part of one phase with N taps held in locals; returns where it
// stops. Float sums, 8 elements at a time.
template <int N, class T>
int64_t phaseBlocks(const T* b, const Phase& ph, float* out, int64_t n) {
    int64_t off[N > 0 ? N : 1];
    __m128 w[N > 0 ? N : 1];
    for (int j = 0; j < N; ++j) {
        off[j] = ph.offset[j];
        w[j] = _mm_set1_ps(ph.weight[j]);
    }
    const __m128 t = _mm_set1_ps(ph.t);
    int64_t q = 0;
    for (; q + 8 <= n; q += 8) {
        __m128 a0 = _mm_setzero_ps(), a1 = a0;
        for (int j = 0; j < N; ++j) {
            a0 = _mm_add_ps(a0, _mm_mul_ps(fourAsFloat(b + q + off[j]), w[j]));
            a1 = _mm_add_ps(a1, _mm_mul_ps(fourAsFloat(b + q + 4 + off[j]), w[j]));
        }
        _mm_storeu_ps(out + q, _mm_mul_ps(a0, t));
        _mm_storeu_ps(out + q + 4, _mm_mul_ps(a1, t));
    }
    return q;
}

// 8u: integer sums of byte pairs (a lone tap paired with zeros), row values
// rounded to 1/128, 16 and then 8 elements at a time.
template <int N>
int64_t phaseBlocks(const uint8_t* b, const Phase& ph, int16_t* out, int64_t n) {
    constexpr int P = (N + 1) / 2;
    int64_t off[2 * P > 0 ? 2 * P : 1];
    __m128i taps[P > 0 ? P : 1];
    for (int j = 0; j < P; ++j) {
        const bool lone = 2 * j + 1 == N;
        off[2 * j] = ph.offset[2 * j];
        off[2 * j + 1] = lone ? ph.offset[2 * j] : ph.offset[2 * j + 1];
        const uint32_t hi = lone ? 0u : uint32_t(int32_t(ph.weight[2 * j + 1])) << 16;
        taps[j] = _mm_set1_epi32(int32_t((uint32_t(int32_t(ph.weight[2 * j])) & 0xFFFFu) | hi));
    }
    const __m128 t = _mm_set1_ps(ph.t);
    const __m128i zeros = _mm_setzero_si128();
    auto value = [&](__m128i acc) { return rowValue8u(acc, t); };
    // The bytes of pair j at element at, the partner of a lone tap zero.
    auto pairBytes = [&](int j, int64_t at, auto load) {
        const bool lone = 2 * j + 1 == N;
        const __m128i x = load(b + at + off[2 * j]);
        return std::make_pair(x, lone ? zeros : load(b + at + off[2 * j + 1]));
    };
    auto load16 = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto load8 = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    int64_t q = 0;
    for (; q + 16 <= n; q += 16) {
        __m128i a0 = zeros, a1 = zeros, a2 = zeros, a3 = zeros;
        for (int j = 0; j < P; ++j) {
            const auto [x, y] = pairBytes(j, q, load16);
            const __m128i lo = _mm_unpacklo_epi8(x, y), hi = _mm_unpackhi_epi8(x, y);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zeros), taps[j]));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zeros), taps[j]));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zeros), taps[j]));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zeros), taps[j]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q), _mm_packs_epi32(value(a0), value(a1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q + 8), _mm_packs_epi32(value(a2), value(a3)));
    }
    for (; q + 8 <= n; q += 8) {
        __m128i a0 = zeros, a1 = zeros;
        for (int j = 0; j < P; ++j) {
            const auto [x, y] = pairBytes(j, q, load8);
            const __m128i xy = _mm_unpacklo_epi8(x, y);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(xy, zeros), taps[j]));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(xy, zeros), taps[j]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q), _mm_packs_epi32(value(a0), value(a1)));
    }
    return q;
}

constexpr int kHeldPhaseTaps = 8;

template <class T, class R, int... N>
int64_t phaseBlocks(int count, const T* b, const Phase& ph, R* out, int64_t n, std::integer_sequence<int, N...>) {
    int64_t q = 0;
    (void)((count == N ? (q = phaseBlocks<N>(b, ph, out, n), true) : false) || ...);
    return q;
}

// One phase of one row of the copy into `out` (n elements).
template <class T, class R>
void phaseRow(const T* b, const Phase& ph, R* out, int64_t n) {
    int64_t q = 0;
    if (ph.count <= kHeldPhaseTaps)
        q = phaseBlocks(ph.count, b, ph, out, n, std::make_integer_sequence<int, kHeldPhaseTaps + 1>{});
    for (; q < n; ++q) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            int64_t a = 0;
            for (int32_t j = 0; j < ph.count; ++j) a += int64_t(b[q + ph.offset[j]]) * int64_t(ph.weight[j]);
            out[q] = int16_t(clampTrunc(float(a) * ph.t + kRowRound8u) >> kRowShift8u);
        } else {
            float a = 0.0f;
            for (int32_t j = 0; j < ph.count; ++j) a = a + float(loadElement(b + q + ph.offset[j])) * ph.weight[j];
            out[q] = a * ph.t;
        }
    }
}

// n 16u samples as floats.
inline void widenRow(const uint16_t* b, float* out, int64_t n) {
    int64_t q = 0;
    for (; q + 8 <= n; q += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + q));
        _mm_storeu_ps(out + q, _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128())));
        _mm_storeu_ps(out + q + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, _mm_setzero_si128())));
    }
    for (; q < n; ++q) out[q] = float(loadElement(b + q));
}

}  // namespace

// The phases' lines interleave into R in registers at rate 2 with one
// channel, pixel by pixel otherwise.
template <class F>
void rowPhased(const typename F::Pixel* b, const Geometry& g, const Phases& phases, RowValue<F>* out,
               RowValue<F>* lines, int64_t lineStride, float* converted) {
    using R = RowValue<F>;
    constexpr int64_t C = F::channels;
    const int64_t r = phases.rate;
    auto phaseRows = [&](const auto* source) {
        for (int64_t phi = 0; phi < r; ++phi)
            phaseRow(source, phases.phase[phi], lines + phi * lineStride, phases.phase[phi].elements);
    };
    // 16u samples are widened to floats once per row rather than once per tap.
    if constexpr (std::is_same_v<typename F::Pixel, uint16_t>) {
        widenRow(b, converted, g.nc);
        phaseRows(static_cast<const float*>(converted));
    } else {
        phaseRows(b);
    }
    {
        int64_t m = 0;
        if (r == 2 && C == 1) {
            const int64_t pairs = phases.phase[1].elements;  // positions 2m + 1 below the width
            if constexpr (std::is_same_v<R, float>) {
                for (; m + 4 <= pairs; m += 4) {
                    const __m128 even = _mm_loadu_ps(lines + m), odd = _mm_loadu_ps(lines + lineStride + m);
                    _mm_storeu_ps(out + 2 * m, _mm_unpacklo_ps(even, odd));
                    _mm_storeu_ps(out + 2 * m + 4, _mm_unpackhi_ps(even, odd));
                }
            } else {
                for (; m + 8 <= pairs; m += 8) {
                    const __m128i even = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + m));
                    const __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + lineStride + m));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * m), _mm_unpacklo_epi16(even, odd));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * m + 8), _mm_unpackhi_epi16(even, odd));
                }
            }
        }
        // Pixels of three elements move as 8 or 16 bytes, each store's excess
        // overwritten by the next pixel's; the row's last pixel exactly.
        constexpr std::size_t wide = C * sizeof(R) <= 8 ? 8 : 16;
        const int64_t pixels = g.rowElements / C;
        R* o = out + m * r * C;
        if (r == 2 && C > 1) {
            const R* even = lines;
            const R* odd = lines + lineStride;
            for (; 2 * m + 4 < pixels; m += 2, o += 4 * C) {
                std::memcpy(o, even + m * C, wide);
                std::memcpy(o + C, odd + m * C, wide);
                std::memcpy(o + 2 * C, even + (m + 1) * C, wide);
                std::memcpy(o + 3 * C, odd + (m + 1) * C, wide);
            }
            for (; 2 * m + 2 < pixels; ++m, o += 2 * C) {
                std::memcpy(o, even + m * C, wide);
                std::memcpy(o + C, odd + m * C, wide);
            }
        }
        for (int64_t x = m * r; x < pixels; ++m)
            for (int64_t phi = 0; phi < r && x < pixels; ++phi, ++x, o += C) {
                const R* from = lines + phi * lineStride + m * C;
                if (C == 1 || x + 1 == pixels) std::memcpy(o, from, C * sizeof(R));
                else std::memcpy(o, from, wide);
            }
    }
}

#define KBR_UP_PHASES(F)                                                                                  \
    template void rowPhased<F>(const F::Pixel*, const Geometry&, const Phases&, RowValue<F>*, RowValue<F>*, \
                               int64_t, float*);
KBR_UP_GENERAL_FORMS(KBR_UP_PHASES)
#undef KBR_UP_PHASES

}  // namespace kbr::upgeneral
