// The engine of dilation and erosion with a mask grid (8u to 32f), shared by
// the bordered exports (32-bit sizes) and the exports with 64-bit sizes.
//
// It takes one of four paths: a plain copy (a 1x1 grid or a mask without a
// selected cell), a direct run on the source (every side the mask reaches is
// in memory), border bands followed by the interior (the grid is narrower and
// lower than the ROI: only blocks along the edges are copied), or one
// bordered copy of the whole image. Bordered blocks are built in the work
// buffer by the frame copies of the form; the kernels run on them and on the
// source.
//
// Work buffer, from its first 32-byte boundary: the ring of the separable
// passes (morphRingSize_L bytes), then the strip area, where every bordered
// block starts.
#pragma once

#include <cstdint>

#include "core/element.h"
#include "kbrcv/types.h"
#include "morphology/morph_spec.h"
#include "morphology/morphology.h"

namespace kbr {

struct EngineCall {
    const uint8_t* src;
    int64_t srcStep;
    uint8_t* dst;
    int64_t dstStep;
    ImageSizeL roi;
    MaskGrid mask;
    int32_t kind;        // BorderRepeatEdge, BorderReflect or BorderFixedValue
    int32_t sides;       // BorderReadTop | BorderReadBottom | BorderReadLeft | BorderReadRight
    const void* value;   // one element per channel, for BorderFixedValue
    uint8_t* buffer;
    MorphOp op;
};

// The border part of a request from a word of bits 0-7 (kind and side
// flags, or the four flags alone): the caller's value for BorderFixedValue,
// and for BorderNeutral BorderFixedValue with the value that never wins.
template <class Form>
struct BorderRequest {
    using T = typename Form::T;
    int32_t kind = 0, sides = 0;
    T value[4] = {};
    BorderRequest(int32_t word, const T* pValue, MorphOp op) : kind(word & 0xF), sides(word & BorderReadAll) {
        if (kind == BorderFixedValue) {
            for (int i = 0; i < Form::C; ++i) value[i] = loadElement(pValue + i);
        } else if (kind == BorderNeutral) {
            for (int i = 0; i < Form::C; ++i) value[i] = Form::neutral(op);
            kind = BorderFixedValue;
        }
    }
};

// The bordered engine: no checks of its own.
template <class Form>
StatusCode dilateErodeBorderEngine(const EngineCall& call);

// The engine with 64-bit sizes: first refuses sizes its kernels cannot take
// (a ROI or grid of 2^31 - 1 or more pixels in a direction, StatusSizeTooLarge;
// a step of 2^31 - 1 or more, StatusBadStep).
template <class Form>
StatusCode dilateErodeEngine_L(const EngineCall& call);

}  // namespace kbr
