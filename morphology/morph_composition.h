// What the opening, closing, top-hat, black-hat and gradient need of each
// pixel form: the dilation and erosion exports they run as steps (bordered
// and with 64-bit sizes) and the subtraction of the form, plus the records
// of their states and the mode setting both families share.
//
// MorphAdvSpec (bordered), 64-byte header: 0 mask spec, 8 second-step spec,
// 16 temporary area (1u), 24 its bytes (1u, int32), 28 one step's buffer
// bytes (1u, int32), 32 reflected spec, 40 mode flag (int32).
// MorphSpecL (64-bit sizes), 64-byte header: 0 mask spec, 8 second-step
// spec, 16 reflected spec, 24 mode flag (int32).
#pragma once

#include <cstdint>

#include "image/arith.h"
#include "kbrcv/morphology.h"
#include "morphology/morph_forms.h"
#include "morphology/morph_spec.h"

namespace kbr {

enum class MorphOperation { Open, Close, Tophat, Blackhat, Gradient };
// Short names for the export tables.
constexpr auto kOpen = MorphOperation::Open;
constexpr auto kClose = MorphOperation::Close;
constexpr auto kTophat = MorphOperation::Tophat;
constexpr auto kBlackhat = MorphOperation::Blackhat;
constexpr auto kGradient = MorphOperation::Gradient;

constexpr std::size_t kStateHead = 64;

// The offsets of the fields that the mode setting rewrites.
struct ModeFields {
    std::size_t maskSpec, secondStepSpec, reflectedMaskSpec, modeFlag;
};
constexpr ModeFields kAdvModeFields{0, 8, 32, 40};
constexpr ModeFields kSpecLModeFields{0, 8, 16, 24};

// Bit 0 chooses the second step's spec, bit 2 is kept as the mode flag; any
// mode but 0, 1, 4 and 5, or a state that inPlace finds away from where its
// Init built it (StatusBadSpec), leaves the state as it is.
StatusCode morphSetMode(int mode, void* pState, ModeFields fields, bool (*inPlace)(const void*));

// The mask part of a row-major mask turned by 180 degrees.
void reflectMask(const uint8_t* pMask, int64_t n, uint8_t* pCopy);

// One channel takes the border value by value in the bordered exports.
template <int C, class T>
inline auto valueArg(const T* v) {
    if constexpr (C == 1)
        return *v;
    else
        return v;
}

// Subtractions d = a - b over rows of width·channels elements (8u and 16u
// stop at 0, 16s saturates, 32f in single precision).
template <class T>
struct Subtract;

template <>
struct Subtract<uint8_t> {
    static StatusCode run(const uint8_t* a, int aStep, const uint8_t* b, int bStep, uint8_t* d, int dStep,
                          ImageSize roi) {
        return sub_8u_C1RSfs(b, bStep, a, aStep, d, dStep, roi, 0);
    }
};
template <>
struct Subtract<int16_t> {
    static StatusCode run(const int16_t* a, int aStep, const int16_t* b, int bStep, int16_t* d, int dStep,
                          ImageSize roi) {
        return sub_16s_C1RSfs(b, bStep, a, aStep, d, dStep, roi, 0);
    }
};
template <>
struct Subtract<uint16_t> {
    static StatusCode run(const uint16_t* a, int aStep, const uint16_t* b, int bStep, uint16_t* d, int dStep,
                          ImageSize roi) {
        return sub_16u_C1RSfs(b, bStep, a, aStep, d, dStep, roi, 0);
    }
};

// A composition form: the pixel form, its steps and its subtraction.
template <class Form, auto DilateBorder, auto ErodeBorder, auto DilateL, auto ErodeL, auto Sub32f, auto Sub32fL>
struct CompositionForm : Form {
    using T = typename Form::T;
    static constexpr auto dilateBorder = DilateBorder;
    static constexpr auto erodeBorder = ErodeBorder;
    static constexpr auto dilateL = DilateL;
    static constexpr auto erodeL = ErodeL;
    static constexpr auto sub32f = Sub32f;    // null for integer forms
    static constexpr auto sub32fL = Sub32fL;  // null for integer forms
};

using Comp8uC1 = CompositionForm<Form8uC1, kbriDilateBorder_8u_C1R, kbriErodeBorder_8u_C1R, kbriDilate_8u_C1R_L,
                                 kbriErode_8u_C1R_L, nullptr, nullptr>;
using Comp8uC3 = CompositionForm<Form8uC3, kbriDilateBorder_8u_C3R, kbriErodeBorder_8u_C3R, kbriDilate_8u_C3R_L,
                                 kbriErode_8u_C3R_L, nullptr, nullptr>;
using Comp8uC4 = CompositionForm<Form8uC4, kbriDilateBorder_8u_C4R, kbriErodeBorder_8u_C4R, kbriDilate_8u_C4R_L,
                                 kbriErode_8u_C4R_L, nullptr, nullptr>;
using Comp16sC1 = CompositionForm<Form16sC1, kbriDilateBorder_16s_C1R, kbriErodeBorder_16s_C1R,
                                  kbriDilate_16s_C1R_L, kbriErode_16s_C1R_L, nullptr, nullptr>;
using Comp16uC1 = CompositionForm<Form16uC1, kbriDilateBorder_16u_C1R, kbriErodeBorder_16u_C1R,
                                  kbriDilate_16u_C1R_L, kbriErode_16u_C1R_L, nullptr, nullptr>;
using Comp32fC1 = CompositionForm<Form32fC1, kbriDilateBorder_32f_C1R, kbriErodeBorder_32f_C1R,
                                  kbriDilate_32f_C1R_L, kbriErode_32f_C1R_L, sub_32f_C1R, sub_32f_C1R_L>;
using Comp32fC3 = CompositionForm<Form32fC3, kbriDilateBorder_32f_C3R, kbriErodeBorder_32f_C3R,
                                  kbriDilate_32f_C3R_L, kbriErode_32f_C3R_L, sub_32f_C3R, sub_32f_C3R_L>;
using Comp32fC4 = CompositionForm<Form32fC4, kbriDilateBorder_32f_C4R, kbriErodeBorder_32f_C4R,
                                  kbriDilate_32f_C4R_L, kbriErode_32f_C4R_L, sub_32f_C4R, sub_32f_C4R_L>;

}  // namespace kbr
