// The down-sampling layer's linear interpolation (layer_down_resample.h).
#include "pyramid/layer_down_resample.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "core/element.h"
#include "core/saturate.h"

namespace kbr {
namespace {

// A form of the interpolation: pixel type and channels.
template <class T, int C>
struct DownForm {
    using Pixel = T;
    using Intermediate = DownIntermediate<T>;
    static constexpr int32_t pixelType =
        std::is_same_v<T, float> ? PixelType32f : std::is_same_v<T, uint8_t> ? PixelType8u : PixelType16u;
    static constexpr int32_t channels = C;
};

template <class F>
typename F::Pixel convert(typename F::Intermediate v) {
    return downPixel<typename F::Pixel>(v);
}

template <class F>
typename F::Pixel* dstRow(typename F::Pixel* dst, int64_t dstStep, int64_t y) {
    return reinterpret_cast<typename F::Pixel*>(reinterpret_cast<uint8_t*>(dst) + y * dstStep);
}

// The sample at position j: x = j * rate in single precision, its integer
// part and fraction.
struct Sample {
    int64_t i;
    float f;
};
inline Sample samplePosition(int64_t j, float rate) {
    const float x = float(j) * rate;
    const int32_t i = truncToInt(x);
    return {i, x - float(i)};
}

// Between a and b at fraction f: integers trunc(b f + 0.5 + a (1 - f)), floats
// b f + (1 - f) a, each in single precision in exactly this order.
template <class F>
typename F::Intermediate lerp(typename F::Intermediate a, typename F::Intermediate b, float f) {
    if constexpr (F::pixelType == PixelType32f) {
        return b * f + (1.0f - f) * a;
    } else {
        return typename F::Intermediate(truncToInt(float(b) * f + 0.5f + float(a) * (1.0f - f)));
    }
}

// Four lanes of the interpolation, in the scalar lerp's order of operations:
// vectors of four pixels give the same bits as four scalar calls. F names
// the form: Pixel, Intermediate and pixelType.
template <class F>
struct Lanes {
    using I = typename F::Intermediate;
    static constexpr bool floats = F::pixelType == PixelType32f;

    // Four intermediates at p as floats.
    static __m128 load(const I* p) {
        if constexpr (floats) {
            return _mm_loadu_ps(p);
        } else if constexpr (sizeof(I) == 2) {
            const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
        } else {
            return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        }
    }
    // Lanes from four intermediates anywhere.
    static __m128 gather(I a, I b, I c, I d) {
        if constexpr (floats) return _mm_setr_ps(a, b, c, d);
        else return _mm_cvtepi32_ps(_mm_setr_epi32(a, b, c, d));
    }
    // lerp of each lane: for the integers the truncated value (the 8u
    // intermediate wrapped to 16 bits, as its store does) as a float-bits
    // vector of int32 lanes.
    static __m128 lerp(__m128 a, __m128 b, __m128 f) {
        const __m128 g = _mm_sub_ps(_mm_set1_ps(1.0f), f);
        if constexpr (floats) {
            return _mm_add_ps(_mm_mul_ps(b, f), _mm_mul_ps(g, a));
        } else {
            const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b, f), _mm_set1_ps(0.5f)), _mm_mul_ps(a, g));
            __m128i r = _mm_cvttps_epi32(v);
            if constexpr (sizeof(I) == 2) r = _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);
            return _mm_castsi128_ps(r);
        }
    }
    // The lanes of a lerp as intermediates.
    static void storeIntermediates(__m128 v, I* out) {
        if constexpr (floats) {
            _mm_storeu_ps(out, v);
        } else {
            const __m128i r = _mm_castps_si128(v);
            if constexpr (sizeof(I) == 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(r, r));
            else _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
        }
    }
    // The lanes of a lerp converted into four destination elements.
    static void storePixels(__m128 v, typename F::Pixel* out) {
        if constexpr (floats) {
            _mm_storeu_ps(out, v);
        } else {
            const __m128i t = _mm_srai_epi32(
                _mm_add_epi32(_mm_castps_si128(v), _mm_set1_epi32(1 << (kDownFinalShift - 1))), kDownFinalShift);
            if constexpr (F::pixelType == PixelType8u) {
                const __m128i w = _mm_packs_epi32(t, t);
                const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
                std::memcpy(out, &bytes, sizeof bytes);
            } else {
                // Unsigned 16-bit saturation through the signed pack.
                const __m128i bias = _mm_set1_epi32(0x8000);
                const __m128i w = _mm_packs_epi32(_mm_sub_epi32(t, bias), _mm_sub_epi32(t, bias));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_xor_si128(w, _mm_set1_epi16(int16_t(0x8000))));
            }
        }
    }
};

// Rows first, in place (sample j reads pixels at or right of j, so a forward
// pass never reads what it wrote; four samples are read before any of them
// is written), then each destination row from two interpolated rows. The
// columns are interpolated for all rows at once rather than one column at a
// time: the values are the same and no scratch is needed.
template <class F>
void interpolate(const DownImage<typename F::Intermediate>& in, ImageSize srcRoi, typename F::Pixel* dst,
                 int64_t dstStep, ImageSize dstRoi, float rate) {
    using I = typename F::Intermediate;
    using L = Lanes<F>;
    constexpr int64_t C = F::channels, kLanes = 4;
    const int64_t w = srcRoi.width, h = srcRoi.height, W = dstRoi.width, H = dstRoi.height;
    const __m128 rates = _mm_set1_ps(rate);
    for (int64_t y = 0; y < h; ++y) {
        I* row = in.row(y);
        int64_t j = 0;
        // Every sample but the last reads two pixels.
        for (; j + kLanes < W; j += kLanes) {
            const __m128i js = _mm_add_epi32(_mm_set1_epi32(int32_t(j)), _mm_setr_epi32(0, 1, 2, 3));
            const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(js), rates);
            const __m128i is = _mm_cvttps_epi32(x);
            const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(is));
            alignas(16) int32_t at[kLanes];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), is);
            __m128 v[C];
            for (int64_t c = 0; c < C; ++c) {
                const I* a0 = row + at[0] * C + c;
                const I* a1 = row + at[1] * C + c;
                const I* a2 = row + at[2] * C + c;
                const I* a3 = row + at[3] * C + c;
                v[c] = L::lerp(L::gather(a0[0], a1[0], a2[0], a3[0]), L::gather(a0[C], a1[C], a2[C], a3[C]), f);
            }
            if constexpr (C == 1) {
                L::storeIntermediates(v[0], row + j);
            } else {
                alignas(16) I lanes[C][kLanes];
                for (int64_t c = 0; c < C; ++c) L::storeIntermediates(v[c], lanes[c]);
                for (int64_t q = 0; q < kLanes; ++q)
                    for (int64_t c = 0; c < C; ++c) row[(j + q) * C + c] = lanes[c][q];
            }
        }
        for (; j < W; ++j) {
            const Sample s = samplePosition(j, rate);
            I v[C];
            for (int64_t c = 0; c < C; ++c) {
                const I a = row[s.i * C + c];
                v[c] = j + 1 < W || s.i + 1 < w ? lerp<F>(a, row[(s.i + 1) * C + c], s.f) : a;
            }
            for (int64_t c = 0; c < C; ++c) row[j * C + c] = v[c];
        }
    }
    const int64_t n = W * C;
    for (int64_t k = 0; k < H; ++k) {
        const Sample s = samplePosition(k, rate);
        const I* top = in.row(s.i);
        typename F::Pixel* d = dstRow<F>(dst, dstStep, k);
        if (k + 1 == H && s.i + 1 >= h) {
            for (int64_t e = 0; e < n; ++e) storeElement(d + e, convert<F>(top[e]));
        } else {
            const I* bottom = in.row(s.i + 1);
            const __m128 f = _mm_set1_ps(s.f);
            int64_t e = 0;
            for (; e + kLanes <= n; e += kLanes) L::storePixels(L::lerp(L::load(top + e), L::load(bottom + e), f), d + e);
            for (; e < n; ++e) storeElement(d + e, convert<F>(lerp<F>(top[e], bottom[e], s.f)));
        }
    }
}

}  // namespace

template <class Pixel, int Channels>
void interpolateDown(const DownImage<DownIntermediate<Pixel>>& in, ImageSize srcRoi, Pixel* dst, int64_t dstStep,
                     ImageSize dstRoi, float rate) {
    interpolate<DownForm<Pixel, Channels>>(in, srcRoi, dst, dstStep, dstRoi, rate);
}

template void interpolateDown<uint8_t, 1>(const DownImage<int16_t>&, ImageSize, uint8_t*, int64_t, ImageSize, float);
template void interpolateDown<uint8_t, 3>(const DownImage<int16_t>&, ImageSize, uint8_t*, int64_t, ImageSize, float);
template void interpolateDown<uint16_t, 1>(const DownImage<int32_t>&, ImageSize, uint16_t*, int64_t, ImageSize,
                                           float);
template void interpolateDown<uint16_t, 3>(const DownImage<int32_t>&, ImageSize, uint16_t*, int64_t, ImageSize,
                                           float);
template void interpolateDown<float, 1>(const DownImage<float>&, ImageSize, float*, int64_t, ImageSize, float);
template void interpolateDown<float, 3>(const DownImage<float>&, ImageSize, float*, int64_t, ImageSize, float);

}  // namespace kbr
