// The exported dilation and erosion functions of each pixel form behind one
// signature, for tests that run every form through one body.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kbrcv.h"

namespace morphtest {

// Gives tests a single call shape for every pixel form. Form carries a sample type and channel
// count for typed test lists. Each Entries specialisation names one form's exports. Api wraps
// those exports in static methods whose arguments match across forms, choosing dilation or erosion
// by a flag and a composition by an op index. valueArg bridges the one argument difference:
// one-channel bordered exports take the border value itself, the others a pointer. Each form in
// Forms8to32 needs its Entries specialisation, or Api<T, C> does not compile.
template <class T, int C>
struct Form {
    using Type = T;
    static constexpr int channels = C;
};

using Forms8to32 = ::testing::Types<Form<uint8_t, 1>, Form<uint8_t, 3>, Form<uint8_t, 4>, Form<int16_t, 1>,
                                    Form<uint16_t, 1>, Form<float, 1>, Form<float, 3>, Form<float, 4>>;

// One channel takes the border value by value in the bordered forms.
template <int C, class T>
auto valueArg(const T* v) {
    // For one channel the pointer is read, and a null pointer gives T(0). For more channels the
    // pointer, null included, is passed on unchanged.
    if constexpr (C == 1)
        return v ? *v : T(0);
    else
        return v;
}

// The exports of each form, written out.
template <class T, int C>
struct Entries;
// Every specialisation lists the same members in the same order. A name from the wrong form or op
// still compiles whenever its signature matches, such as dilate and erode swapped, so each line
// must be checked against its form.
template <>
struct Entries<uint8_t, 1> {
    // Exposed again as Api::type.
    static constexpr PixelTypeCode type = PixelType8u;
    static constexpr auto getSize = kbriMorphologyBorderGetSize_8u_C1R;
    static constexpr auto init = kbriMorphologyBorderInit_8u_C1R;
    static constexpr auto dilate = kbriDilateBorder_8u_C1R;
    static constexpr auto erode = kbriErodeBorder_8u_C1R;
    static constexpr auto dilateL = kbriDilate_8u_C1R_L;
    static constexpr auto erodeL = kbriErode_8u_C1R_L;
    static constexpr auto advGetSize = kbriMorphAdvGetSize_8u_C1R;
    static constexpr auto advInit = kbriMorphAdvInit_8u_C1R;
    // Open, close, top-hat, black-hat, gradient.
    static constexpr std::array adv = {kbriMorphOpenBorder_8u_C1R, kbriMorphCloseBorder_8u_C1R, kbriMorphTophatBorder_8u_C1R,
                                       kbriMorphBlackhatBorder_8u_C1R, kbriMorphGradientBorder_8u_C1R};
    // The _L compositions, in the same op order as adv.
    static constexpr std::array morphL = {kbriMorphOpen_8u_C1R_L, kbriMorphClose_8u_C1R_L, kbriMorphTophat_8u_C1R_L,
                                          kbriMorphBlackhat_8u_C1R_L, kbriMorphGradient_8u_C1R_L};
};
// Three-channel 8u; valueArg passes the value array as a pointer to these bordered exports.
template <>
struct Entries<uint8_t, 3> {
    static constexpr PixelTypeCode type = PixelType8u;
    static constexpr auto getSize = kbriMorphologyBorderGetSize_8u_C3R;
    static constexpr auto init = kbriMorphologyBorderInit_8u_C3R;
    static constexpr auto dilate = kbriDilateBorder_8u_C3R;
    static constexpr auto erode = kbriErodeBorder_8u_C3R;
    static constexpr auto dilateL = kbriDilate_8u_C3R_L;
    static constexpr auto erodeL = kbriErode_8u_C3R_L;
    static constexpr auto advGetSize = kbriMorphAdvGetSize_8u_C3R;
    static constexpr auto advInit = kbriMorphAdvInit_8u_C3R;
    // Open, close, top-hat, black-hat, gradient.
    static constexpr std::array adv = {kbriMorphOpenBorder_8u_C3R, kbriMorphCloseBorder_8u_C3R, kbriMorphTophatBorder_8u_C3R,
                                       kbriMorphBlackhatBorder_8u_C3R, kbriMorphGradientBorder_8u_C3R};
    static constexpr std::array morphL = {kbriMorphOpen_8u_C3R_L, kbriMorphClose_8u_C3R_L, kbriMorphTophat_8u_C3R_L,
                                          kbriMorphBlackhat_8u_C3R_L, kbriMorphGradient_8u_C3R_L};
};
// Four-channel 8u, called like the three-channel form.
template <>
struct Entries<uint8_t, 4> {
    static constexpr PixelTypeCode type = PixelType8u;
    static constexpr auto getSize = kbriMorphologyBorderGetSize_8u_C4R;
    static constexpr auto init = kbriMorphologyBorderInit_8u_C4R;
    static constexpr auto dilate = kbriDilateBorder_8u_C4R;
    static constexpr auto erode = kbriErodeBorder_8u_C4R;
    static constexpr auto dilateL = kbriDilate_8u_C4R_L;
    static constexpr auto erodeL = kbriErode_8u_C4R_L;
    static constexpr auto advGetSize = kbriMorphAdvGetSize_8u_C4R;
    static constexpr auto advInit = kbriMorphAdvInit_8u_C4R;
    // Open, close, top-hat, black-hat, gradient.
    static constexpr std::array adv = {kbriMorphOpenBorder_8u_C4R, kbriMorphCloseBorder_8u_C4R, kbriMorphTophatBorder_8u_C4R,
                                       kbriMorphBlackhatBorder_8u_C4R, kbriMorphGradientBorder_8u_C4R};
    static constexpr std::array morphL = {kbriMorphOpen_8u_C4R_L, kbriMorphClose_8u_C4R_L, kbriMorphTophat_8u_C4R_L,
                                          kbriMorphBlackhat_8u_C4R_L, kbriMorphGradient_8u_C4R_L};
};
// Signed 16-bit; only one channel appears in Forms8to32.
template <>
struct Entries<int16_t, 1> {
    static constexpr PixelTypeCode type = PixelType16s;
    static constexpr auto getSize = kbriMorphologyBorderGetSize_16s_C1R;
    static constexpr auto init = kbriMorphologyBorderInit_16s_C1R;
    static constexpr auto dilate = kbriDilateBorder_16s_C1R;
    static constexpr auto erode = kbriErodeBorder_16s_C1R;
    static constexpr auto dilateL = kbriDilate_16s_C1R_L;
    static constexpr auto erodeL = kbriErode_16s_C1R_L;
    static constexpr auto advGetSize = kbriMorphAdvGetSize_16s_C1R;
    static constexpr auto advInit = kbriMorphAdvInit_16s_C1R;
    // Open, close, top-hat, black-hat, gradient.
    static constexpr std::array adv = {kbriMorphOpenBorder_16s_C1R, kbriMorphCloseBorder_16s_C1R, kbriMorphTophatBorder_16s_C1R,
                                       kbriMorphBlackhatBorder_16s_C1R, kbriMorphGradientBorder_16s_C1R};
    static constexpr std::array morphL = {kbriMorphOpen_16s_C1R_L, kbriMorphClose_16s_C1R_L, kbriMorphTophat_16s_C1R_L,
                                          kbriMorphBlackhat_16s_C1R_L, kbriMorphGradient_16s_C1R_L};
};
// Unsigned 16-bit; only one channel appears in Forms8to32.
template <>
struct Entries<uint16_t, 1> {
    static constexpr PixelTypeCode type = PixelType16u;
    static constexpr auto getSize = kbriMorphologyBorderGetSize_16u_C1R;
    static constexpr auto init = kbriMorphologyBorderInit_16u_C1R;
    static constexpr auto dilate = kbriDilateBorder_16u_C1R;
    static constexpr auto erode = kbriErodeBorder_16u_C1R;
    static constexpr auto dilateL = kbriDilate_16u_C1R_L;
    static constexpr auto erodeL = kbriErode_16u_C1R_L;
    static constexpr auto advGetSize = kbriMorphAdvGetSize_16u_C1R;
    static constexpr auto advInit = kbriMorphAdvInit_16u_C1R;
    // Open, close, top-hat, black-hat, gradient.
    static constexpr std::array adv = {kbriMorphOpenBorder_16u_C1R, kbriMorphCloseBorder_16u_C1R, kbriMorphTophatBorder_16u_C1R,
                                       kbriMorphBlackhatBorder_16u_C1R, kbriMorphGradientBorder_16u_C1R};
    static constexpr std::array morphL = {kbriMorphOpen_16u_C1R_L, kbriMorphClose_16u_C1R_L, kbriMorphTophat_16u_C1R_L,
                                          kbriMorphBlackhat_16u_C1R_L, kbriMorphGradient_16u_C1R_L};
};
// One-channel 32f; its bordered exports receive the value itself through valueArg.
template <>
struct Entries<float, 1> {
    static constexpr PixelTypeCode type = PixelType32f;
    static constexpr auto getSize = kbriMorphologyBorderGetSize_32f_C1R;
    static constexpr auto init = kbriMorphologyBorderInit_32f_C1R;
    static constexpr auto dilate = kbriDilateBorder_32f_C1R;
    static constexpr auto erode = kbriErodeBorder_32f_C1R;
    static constexpr auto dilateL = kbriDilate_32f_C1R_L;
    static constexpr auto erodeL = kbriErode_32f_C1R_L;
    static constexpr auto advGetSize = kbriMorphAdvGetSize_32f_C1R;
    static constexpr auto advInit = kbriMorphAdvInit_32f_C1R;
    // Open, close, top-hat, black-hat, gradient.
    static constexpr std::array adv = {kbriMorphOpenBorder_32f_C1R, kbriMorphCloseBorder_32f_C1R, kbriMorphTophatBorder_32f_C1R,
                                       kbriMorphBlackhatBorder_32f_C1R, kbriMorphGradientBorder_32f_C1R};
    static constexpr std::array morphL = {kbriMorphOpen_32f_C1R_L, kbriMorphClose_32f_C1R_L, kbriMorphTophat_32f_C1R_L,
                                          kbriMorphBlackhat_32f_C1R_L, kbriMorphGradient_32f_C1R_L};
};
// Three-channel 32f; the value goes through as a pointer.
template <>
struct Entries<float, 3> {
    static constexpr PixelTypeCode type = PixelType32f;
    static constexpr auto getSize = kbriMorphologyBorderGetSize_32f_C3R;
    static constexpr auto init = kbriMorphologyBorderInit_32f_C3R;
    static constexpr auto dilate = kbriDilateBorder_32f_C3R;
    static constexpr auto erode = kbriErodeBorder_32f_C3R;
    static constexpr auto dilateL = kbriDilate_32f_C3R_L;
    static constexpr auto erodeL = kbriErode_32f_C3R_L;
    static constexpr auto advGetSize = kbriMorphAdvGetSize_32f_C3R;
    static constexpr auto advInit = kbriMorphAdvInit_32f_C3R;
    // Open, close, top-hat, black-hat, gradient.
    static constexpr std::array adv = {kbriMorphOpenBorder_32f_C3R, kbriMorphCloseBorder_32f_C3R, kbriMorphTophatBorder_32f_C3R,
                                       kbriMorphBlackhatBorder_32f_C3R, kbriMorphGradientBorder_32f_C3R};
    static constexpr std::array morphL = {kbriMorphOpen_32f_C3R_L, kbriMorphClose_32f_C3R_L, kbriMorphTophat_32f_C3R_L,
                                          kbriMorphBlackhat_32f_C3R_L, kbriMorphGradient_32f_C3R_L};
};
// Four-channel 32f; the value goes through as a pointer.
template <>
struct Entries<float, 4> {
    static constexpr PixelTypeCode type = PixelType32f;
    static constexpr auto getSize = kbriMorphologyBorderGetSize_32f_C4R;
    static constexpr auto init = kbriMorphologyBorderInit_32f_C4R;
    static constexpr auto dilate = kbriDilateBorder_32f_C4R;
    static constexpr auto erode = kbriErodeBorder_32f_C4R;
    static constexpr auto dilateL = kbriDilate_32f_C4R_L;
    static constexpr auto erodeL = kbriErode_32f_C4R_L;
    static constexpr auto advGetSize = kbriMorphAdvGetSize_32f_C4R;
    static constexpr auto advInit = kbriMorphAdvInit_32f_C4R;
    // Open, close, top-hat, black-hat, gradient.
    static constexpr std::array adv = {kbriMorphOpenBorder_32f_C4R, kbriMorphCloseBorder_32f_C4R, kbriMorphTophatBorder_32f_C4R,
                                       kbriMorphBlackhatBorder_32f_C4R, kbriMorphGradientBorder_32f_C4R};
    static constexpr std::array morphL = {kbriMorphOpen_32f_C4R_L, kbriMorphClose_32f_C4R_L, kbriMorphTophat_32f_C4R_L,
                                          kbriMorphBlackhat_32f_C4R_L, kbriMorphGradient_32f_C4R_L};
};

// One signature for every form; op 0 to 4 is open, close, top-hat,
// black-hat, gradient.
template <class T, int C>
struct Api {
    using E = Entries<T, C>;
    static constexpr PixelTypeCode type = E::type;
    static StatusCode getSize(ImageSize r, ImageSize m, int* s, int* b) { return E::getSize(r, m, s, b); }
    static StatusCode init(ImageSize r, const uint8_t* m, ImageSize ms, MorphologyBorderSpec* s, uint8_t* b) {
        return E::init(r, m, ms, s, b);
    }
    static StatusCode border(bool dilate, const T* s, int ss, T* d, int ds, ImageSize roi, int word, const T* v,
                             const MorphologyBorderSpec* spec, uint8_t* buf) {
        // The flag picks between the two bordered exports; valueArg hands one-channel forms a
        // sample and the others the pointer.
        return (dilate ? E::dilate : E::erode)(s, ss, d, ds, roi, word, valueArg<C>(v), spec, buf);
    }
    static StatusCode wide(bool dilate, const T* s, int64_t ss, T* d, int64_t ds, ImageSizeL roi, int word,
                           const T* v, const DilateErodeSpecL* spec, uint8_t* buf) {
        // The _L exports take the value pointer for every channel count, so no valueArg is needed,
        // and steps and sizes are 64-bit.
        return (dilate ? E::dilateL : E::erodeL)(s, ss, d, ds, roi, word, v, spec, buf);
    }
    static StatusCode advGetSize(ImageSize r, ImageSize m, int* s, int* b) { return E::advGetSize(r, m, s, b); }
    static StatusCode advInit(ImageSize r, const uint8_t* m, ImageSize ms, MorphAdvSpec* s, uint8_t* b) {
        return E::advInit(r, m, ms, s, b);
    }
    static StatusCode adv(int op, const T* s, int ss, T* d, int ds, ImageSize roi, int word, const T* v,
                          const MorphAdvSpec* st, uint8_t* buf) {
        // op 0-3 selects open to black-hat, and any other value, negatives included, calls the
        // gradient; e.g. op -1 or 9 runs index 4.
        return E::adv[std::size_t(op >= 0 && op < 4 ? op : 4)](s, ss, d, ds, roi, word, valueArg<C>(v), st, buf);
    }
    static StatusCode morphL(int op, const T* s, int64_t ss, T* d, int64_t ds, ImageSizeL roi, int word, const T* v,
                             const MorphSpecL* sp, uint8_t* buf) {
        // Selects an op the same way for the _L compositions, which take the value pointer
        // directly.
        return E::morphL[std::size_t(op >= 0 && op < 4 ? op : 4)](s, ss, d, ds, roi, word, v, sp, buf);
    }
};

}  // namespace morphtest
