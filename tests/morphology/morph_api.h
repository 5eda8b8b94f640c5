// The exported dilation and erosion functions of each pixel form behind one
// signature, for tests that run every form through one body.
#pragma once

#include <cstdint>

#include "kbrcv.h"

namespace morphtest {

template <class T, int C>
struct Form {
    using Type = T;
    static constexpr int channels = C;
};

using Forms8to32 = ::testing::Types<Form<uint8_t, 1>, Form<uint8_t, 3>, Form<uint8_t, 4>, Form<int16_t, 1>,
                                    Form<uint16_t, 1>, Form<float, 1>, Form<float, 3>, Form<float, 4>>;

template <class T, int C>
struct Api;

// One channel takes the border value by value in the bordered forms.
template <int C, class T>
auto valueArg(const T* v) {
    if constexpr (C == 1)
        return v ? *v : T(0);
    else
        return v;
}

#define KBR_MORPH_API(T, C, TAG, TYPECODE)                                                                           \
    template <>                                                                                                      \
    struct Api<T, C> {                                                                                               \
        static constexpr PixelTypeCode type = TYPECODE;                                                              \
        static StatusCode getSize(ImageSize r, ImageSize m, int* s, int* b) {                                        \
            return kbriMorphologyBorderGetSize_##TAG(r, m, s, b);                                                    \
        }                                                                                                            \
        static StatusCode init(ImageSize r, const uint8_t* m, ImageSize ms, MorphologyBorderSpec* s, uint8_t* b) {    \
            return kbriMorphologyBorderInit_##TAG(r, m, ms, s, b);                                                   \
        }                                                                                                            \
        static StatusCode border(bool dilate, const T* s, int ss, T* d, int ds, ImageSize roi, int word,             \
                                 const T* v, const MorphologyBorderSpec* spec, uint8_t* buf) {                       \
            return dilate ? kbriDilateBorder_##TAG(s, ss, d, ds, roi, word, valueArg<C>(v), spec, buf)               \
                          : kbriErodeBorder_##TAG(s, ss, d, ds, roi, word, valueArg<C>(v), spec, buf);               \
        }                                                                                                            \
        static StatusCode wide(bool dilate, const T* s, int64_t ss, T* d, int64_t ds, ImageSizeL roi, int word,      \
                               const T* v, const DilateErodeSpecL* spec, uint8_t* buf) {                             \
            return dilate ? kbriDilate_##TAG##_L(s, ss, d, ds, roi, word, v, spec, buf)                              \
                          : kbriErode_##TAG##_L(s, ss, d, ds, roi, word, v, spec, buf);                              \
        }                                                                                                            \
        static StatusCode advGetSize(ImageSize r, ImageSize m, int* s, int* b) {                                     \
            return kbriMorphAdvGetSize_##TAG(r, m, s, b);                                                            \
        }                                                                                                            \
        static StatusCode advInit(ImageSize r, const uint8_t* m, ImageSize ms, MorphAdvSpec* s, uint8_t* b) {        \
            return kbriMorphAdvInit_##TAG(r, m, ms, s, b);                                                           \
        }                                                                                                            \
        static StatusCode adv(int op, const T* s, int ss, T* d, int ds, ImageSize roi, int word, const T* v,         \
                              const MorphAdvSpec* st, uint8_t* buf) {                                                \
            switch (op) {                                                                                            \
                case 0: return kbriMorphOpenBorder_##TAG(s, ss, d, ds, roi, word, valueArg<C>(v), st, buf);          \
                case 1: return kbriMorphCloseBorder_##TAG(s, ss, d, ds, roi, word, valueArg<C>(v), st, buf);         \
                case 2: return kbriMorphTophatBorder_##TAG(s, ss, d, ds, roi, word, valueArg<C>(v), st, buf);        \
                case 3: return kbriMorphBlackhatBorder_##TAG(s, ss, d, ds, roi, word, valueArg<C>(v), st, buf);      \
                default: return kbriMorphGradientBorder_##TAG(s, ss, d, ds, roi, word, valueArg<C>(v), st, buf);     \
            }                                                                                                        \
        }                                                                                                            \
        static StatusCode morphL(int op, const T* s, int64_t ss, T* d, int64_t ds, ImageSizeL roi, int word,         \
                                 const T* v, const MorphSpecL* sp, uint8_t* buf) {                                   \
            switch (op) {                                                                                            \
                case 0: return kbriMorphOpen_##TAG##_L(s, ss, d, ds, roi, word, v, sp, buf);                         \
                case 1: return kbriMorphClose_##TAG##_L(s, ss, d, ds, roi, word, v, sp, buf);                        \
                case 2: return kbriMorphTophat_##TAG##_L(s, ss, d, ds, roi, word, v, sp, buf);                       \
                case 3: return kbriMorphBlackhat_##TAG##_L(s, ss, d, ds, roi, word, v, sp, buf);                     \
                default: return kbriMorphGradient_##TAG##_L(s, ss, d, ds, roi, word, v, sp, buf);                    \
            }                                                                                                        \
        }                                                                                                            \
    };

KBR_MORPH_API(uint8_t, 1, 8u_C1R, PixelType8u)
KBR_MORPH_API(uint8_t, 3, 8u_C3R, PixelType8u)
KBR_MORPH_API(uint8_t, 4, 8u_C4R, PixelType8u)
KBR_MORPH_API(int16_t, 1, 16s_C1R, PixelType16s)
KBR_MORPH_API(uint16_t, 1, 16u_C1R, PixelType16u)
KBR_MORPH_API(float, 1, 32f_C1R, PixelType32f)
KBR_MORPH_API(float, 3, 32f_C3R, PixelType32f)
KBR_MORPH_API(float, 4, 32f_C4R, PixelType32f)
#undef KBR_MORPH_API

}  // namespace morphtest
