// The pixel forms of dilation and erosion (8u with one, three or four
// channels, 16s and 16u with one, 32f with one, three or four): one constexpr
// record each, with the element type, the channel count, the pixel-type code,
// the position in the kernel table and the frame copies that build its
// bordered blocks. The entry templates of every export family take a form.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "image/border.h"
#include "kbrcv/types.h"
#include "morphology/morphology.h"

namespace kbr {

template <class T_, class FrameT_, int C_, PixelTypeCode Type_, int TypeIndex_, int LayoutIndex_, auto Edge_,
          auto Mirror_, auto Const_, auto Edge32_, auto Mirror32_, auto Const32_>
struct MorphForm {
    using T = T_;
    using FrameT = FrameT_;  // the element type the frame copies move (16u goes as 16s)
    static constexpr int C = C_;
    static constexpr int64_t kElement = int64_t(sizeof(T));
    static constexpr int64_t kPixel = C * kElement;
    static constexpr PixelTypeCode type = Type_;
    static constexpr int typeIndex = TypeIndex_;
    static constexpr int layoutIndex = LayoutIndex_;
    // Frame copies with 64-bit sizes, and with 32-bit sizes for the
    // bordered engine.
    static constexpr auto edgeFrame = Edge_;
    static constexpr auto mirrorFrame = Mirror_;
    static constexpr auto constFrame = Const_;
    static constexpr auto edgeFrame32 = Edge32_;
    static constexpr auto mirrorFrame32 = Mirror32_;
    static constexpr auto constFrame32 = Const32_;

    // The value that never wins: the type's minimum for dilation, maximum for
    // erosion (32f: the most negative and the largest finite float).
    static constexpr T neutral(MorphOp op) {
        return op == MorphOpDilate ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
    }
};

using Form8uC1 = MorphForm<uint8_t, uint8_t, 1, PixelType8u, 0, 0, copyWithEdgeFrame_8u_C1R_L,
                           copyWithMirrorFrame_8u_C1R_L, copyWithConstFrame_8u_C1R_L, copyWithEdgeFrame_8u_C1R,
                           copyWithMirrorFrame_8u_C1R, copyWithConstFrame_8u_C1R>;
using Form8uC3 = MorphForm<uint8_t, uint8_t, 3, PixelType8u, 0, 2, copyWithEdgeFrame_8u_C3R_L,
                           copyWithMirrorFrame_8u_C3R_L, copyWithConstFrame_8u_C3R_L, copyWithEdgeFrame_8u_C3R,
                           copyWithMirrorFrame_8u_C3R, copyWithConstFrame_8u_C3R>;
using Form8uC4 = MorphForm<uint8_t, uint8_t, 4, PixelType8u, 0, 1, copyWithEdgeFrame_8u_C4R_L,
                           copyWithMirrorFrame_8u_C4R_L, copyWithConstFrame_8u_C4R_L, copyWithEdgeFrame_8u_C4R,
                           copyWithMirrorFrame_8u_C4R, copyWithConstFrame_8u_C4R>;
using Form16sC1 = MorphForm<int16_t, int16_t, 1, PixelType16s, 1, 0, copyWithEdgeFrame_16s_C1R_L,
                           copyWithMirrorFrame_16s_C1R_L, copyWithConstFrame_16s_C1R_L, copyWithEdgeFrame_16s_C1R,
                           copyWithMirrorFrame_16s_C1R, copyWithConstFrame_16s_C1R>;
using Form16uC1 = MorphForm<uint16_t, int16_t, 1, PixelType16u, 2, 0, copyWithEdgeFrame_16s_C1R_L,
                           copyWithMirrorFrame_16s_C1R_L, copyWithConstFrame_16s_C1R_L, copyWithEdgeFrame_16s_C1R,
                           copyWithMirrorFrame_16s_C1R, copyWithConstFrame_16s_C1R>;
using Form32fC1 = MorphForm<float, float, 1, PixelType32f, 3, 0, copyWithEdgeFrame_32f_C1R_L,
                           copyWithMirrorFrame_32f_C1R_L, copyWithConstFrame_32f_C1R_L, copyWithEdgeFrame_32f_C1R,
                           copyWithMirrorFrame_32f_C1R, copyWithConstFrame_32f_C1R>;
using Form32fC3 = MorphForm<float, float, 3, PixelType32f, 3, 2, copyWithEdgeFrame_32f_C3R_L,
                           copyWithMirrorFrame_32f_C3R_L, copyWithConstFrame_32f_C3R_L, copyWithEdgeFrame_32f_C3R,
                           copyWithMirrorFrame_32f_C3R, copyWithConstFrame_32f_C3R>;
using Form32fC4 = MorphForm<float, float, 4, PixelType32f, 3, 1, copyWithEdgeFrame_32f_C4R_L,
                           copyWithMirrorFrame_32f_C4R_L, copyWithConstFrame_32f_C4R_L, copyWithEdgeFrame_32f_C4R,
                           copyWithMirrorFrame_32f_C4R, copyWithConstFrame_32f_C4R>;

// The border value as the bordered exports take it: by value with one
// channel, by pointer (one value per channel) with more; and as their entries
// take it, always by pointer (valid for the call).
template <class Form>
using BorderValueArg = std::conditional_t<Form::C == 1, typename Form::T, const typename Form::T*>;

template <class Form>
inline const typename Form::T* borderValuePointer(const BorderValueArg<Form>& value) {
    if constexpr (Form::C == 1)
        return &value;
    else
        return value;
}

}  // namespace kbr
