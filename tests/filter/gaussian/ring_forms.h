// The eight FilterGaussian forms by element type and channel count: the
// 64-bit-size and the 32-bit-size export of each, and its pixel type.
#pragma once

#include <cstdint>

#include "kbrcv.h"

namespace gref {

// Only the eight specialisations below are defined, so naming any other element type and channel
// count fails to compile instead of falling back to some default.
template <class T, int C>
struct RingForm;

// Each specialisation forwards both calls unchanged, in the same argument order, to one export.
// runL takes 64-bit steps, ImageSizeL and GaussianSpecL; run takes int steps, ImageSize and
// GaussianSpec. pixelType is the PixelType constant the size and Init calls need for the same
// form, so templated code can reach all of them from T and C alone.
#define KBR_RING_FORM(T, C, NAME, NAME_L, PIXEL)                                                               \
    template <>                                                                                                \
    struct RingForm<T, C> {                                                                                    \
        static constexpr int pixelType = PIXEL;                                                                \
        static StatusCode runL(const T* s, int64_t ss, T* d, int64_t ds, ImageSizeL roi, int word, const T* v, \
                               const GaussianSpecL* spec, uint8_t* buf) {                                      \
            return NAME_L(s, ss, d, ds, roi, word, v, spec, buf);                                              \
        }                                                                                                      \
        static StatusCode run(const T* s, int ss, T* d, int ds, ImageSize roi, int word, const T* v,           \
                              const GaussianSpec* spec, uint8_t* buf) {                                        \
            return NAME(s, ss, d, ds, roi, word, v, spec, buf);                                                \
        }                                                                                                      \
    };
// Four element types, each with one and three channels. The macro is undefined afterwards so its
// name does not reach files that include this header.
KBR_RING_FORM(uint8_t, 1, kbriFilterGaussian_8u_C1R, kbriFilterGaussian_8u_C1R_L, PixelType8u)
KBR_RING_FORM(uint8_t, 3, kbriFilterGaussian_8u_C3R, kbriFilterGaussian_8u_C3R_L, PixelType8u)
KBR_RING_FORM(uint16_t, 1, kbriFilterGaussian_16u_C1R, kbriFilterGaussian_16u_C1R_L, PixelType16u)
KBR_RING_FORM(uint16_t, 3, kbriFilterGaussian_16u_C3R, kbriFilterGaussian_16u_C3R_L, PixelType16u)
KBR_RING_FORM(int16_t, 1, kbriFilterGaussian_16s_C1R, kbriFilterGaussian_16s_C1R_L, PixelType16s)
KBR_RING_FORM(int16_t, 3, kbriFilterGaussian_16s_C3R, kbriFilterGaussian_16s_C3R_L, PixelType16s)
KBR_RING_FORM(float, 1, kbriFilterGaussian_32f_C1R, kbriFilterGaussian_32f_C1R_L, PixelType32f)
KBR_RING_FORM(float, 3, kbriFilterGaussian_32f_C3R, kbriFilterGaussian_32f_C3R_L, PixelType32f)
#undef KBR_RING_FORM

}  // namespace gref
