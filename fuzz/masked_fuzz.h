// The image and the optional 8u mask of the masked statistics targets (mean
// and deviation, extremes): sizes, steps and leads from the Call, the image
// filled from the input, the mask from one of four patterns.
#pragma once

#include "harness.h"

namespace kbrfuzz {

// The fields both targets read after the form, alike: the control word,
// the size, the channel of interest, the image's and the mask's steps and
// leads, the results' lead, the mask pattern and the fill.
template <class IO, class Call>
void maskedImageFields(IO& io, Call& c) {
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.coi, 6);
    io.step(c.stepKind, c.stepPad);
    io.step(c.stepKindM, c.stepPadM);
    io.pick(c.lead, 16);
    io.pick(c.leadM, 16);
    io.pick(c.resultLead, 8);
    io.pick(c.mask, 4);
    io.pick(c.fill, 2);
}

struct MaskedImage {
    int64_t w, h;
    int step, stepM;
    Plane a, m;
    bool skip;  // a valid call whose blocks would not fit
};

// Mask patterns: from the input, all zeros, all ones, alternating 0x80 and 0.
template <class T, class Call>
MaskedImage maskedImage(const Call& c, int channels, bool masked, Bytes data) {
    constexpr int64_t elem = int64_t(sizeof(T));
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const int64_t row = w * channels * elem;
    const int step = int32_t(stepFor(c.stepKind, c.stepPad, row, int(elem)));
    const int stepM = int32_t(stepFor(c.stepKindM, c.stepPadM, w, 1));
    MaskedImage im{w, h, step, stepM, Plane(w, h, channels * elem, step, {}, c.lead), Plane(w, h, 1, stepM, {}, c.leadM),
                   false};
    const bool sane = w > 0 && h > 0 && step >= row && (!masked || stepM >= w);
    im.skip = (w > 0 && h > 0 && double(w) * double(h) > double(1 << 18)) ||
              (sane && (!im.a.fits() || (masked && !im.m.fits())));
    if (im.skip) return im;
    fillElements<T>(im.a.block, data, c.fill);
    switch (c.mask) {
        case 0: im.m.block.fill(data); break;
        case 1: im.m.block.fill(0); break;
        case 2: im.m.block.fill(1); break;
        default:
            for (std::size_t i = 0; i < im.m.block.size(); ++i) im.m.block.data()[i] = uint8_t(i % 2 ? 0 : 0x80);
    }
    return im;
}

}  // namespace kbrfuzz
