// The dilation and erosion engine: paths, border bands and bordered blocks.
#include "morphology/dilate_erode_engine.h"

#include "core/align.h"
#include "image/border.h"
#include "morphology/extremum_kernels.h"
#include "morphology/morph_kernels.h"
#include "morphology/morph_forms.h"

namespace kbr {
namespace {

// Builds a bordered block at `block` (row step blockSize.width pixels): the
// source block lands at (top, left) and the border rule fills the rest,
// taken about the source block's edges. The bordered engine uses the frame
// copies with 32-bit sizes (its blocks fit them), the other those with
// 64-bit sizes.
template <class Form, bool Wide>
StatusCode buildBlock(const EngineCall& c, const uint8_t* src, ImageSizeL srcSize, uint8_t* block,
                      ImageSizeL blockSize, int64_t top, int64_t left) {
    using F = typename Form::FrameT;
    const auto* s = reinterpret_cast<const F*>(src);
    auto* d = reinterpret_cast<F*>(block);
    const auto* v = static_cast<const F*>(c.value);
    const int64_t blockStep = blockSize.width * Form::kPixel;
    auto frame = [&](auto edge, auto mirror, auto fixed, auto step, auto size, auto at) -> StatusCode {
        switch (c.kind) {
            case BorderRepeatEdge:
                return edge(s, step(c.srcStep), size(srcSize), d, step(blockStep), size(blockSize), at(top), at(left));
            case BorderReflect:
                return mirror(s, step(c.srcStep), size(srcSize), d, step(blockStep), size(blockSize), at(top),
                              at(left));
            case BorderFixedValue:
                if constexpr (Form::C == 1)
                    return fixed(s, step(c.srcStep), size(srcSize), d, step(blockStep), size(blockSize), at(top),
                                 at(left), *v);
                else
                    return fixed(s, step(c.srcStep), size(srcSize), d, step(blockStep), size(blockSize), at(top),
                                 at(left), v);
            default:
                return StatusUnsupportedMode;
        }
    };
    if constexpr (Wide) {
        auto same = [](auto x) { return x; };
        return frame(Form::edgeFrame, Form::mirrorFrame, Form::constFrame, same, same, same);
    } else {
        auto narrow = [](int64_t x) { return int32_t(x); };
        auto narrowSize = [](ImageSizeL z) { return ImageSize{int32_t(z.width), int32_t(z.height)}; };
        return frame(Form::edgeFrame32, Form::mirrorFrame32, Form::constFrame32, narrow, narrowSize, narrow);
    }
}

template <class Form, bool Wide>
StatusCode runEngine(const EngineCall& c) {
    constexpr int64_t P = Form::kPixel;
    const int64_t W = c.mask.width, H = c.mask.height;
    const ImageSizeL roi = c.roi;
    if ((W == 1 && H == 1) || (c.mask.flags & MorphMaskEmpty))
        return copy_8u_C1R_L(c.src, c.srcStep, c.dst, c.dstStep, {roi.width * P, roi.height});

    const MorphKernel kernel = morphKernels().engine[c.op * 16 + Form::typeIndex * 4 + Form::layoutIndex];
    const uint8_t* grid = (c.mask.flags & MorphMaskAllOnes) ? nullptr : c.mask.grid;
    const ImageSizeL gridSize{W, H};
    const int64_t ax = (W - 1) / 2, ay = (H - 1) / 2;
    // No border is needed on a side the mask does not reach.
    int32_t sides = c.sides & BorderReadAll;
    if (ax == 0) sides |= BorderReadLeft | BorderReadRight;
    if (ay == 0) sides |= BorderReadTop | BorderReadBottom;
    uint8_t* ring = alignUp<uint8_t>(c.buffer, 0, 32);
    auto run = [&](const uint8_t* in, int64_t inStep, uint8_t* out, ImageSizeL size) {
        kernel(in, inStep, out, c.dstStep, size, gridSize, grid, ring);
    };
    if (sides == BorderReadAll) {
        run(c.src, c.srcStep, c.dst, roi);
        return StatusOk;
    }

    uint8_t* strip = ring + morphRingSize_L(roi, gridSize, Form::type, Form::C);
    const bool top = sides & BorderReadTop, bottom = sides & BorderReadBottom;
    const bool left = sides & BorderReadLeft, right = sides & BorderReadRight;
    // Input of the kernel in a block: the pixel under the anchor of output (0, 0).
    auto blockInput = [&](int64_t blockWidth) { return strip + (ay * blockWidth + ax) * P; };
    // The ROI's columns widened by the memory columns of the named sides.
    const int64_t srcWidth = roi.width + (left ? ax : 0) + (right ? ax : 0);
    const int64_t srcLeft = left ? ax * P : 0;

    if (W >= roi.width || H >= roi.height) {
        // Whole image: one block of the ROI grown by the grid.
        const int64_t bw = roi.width + W - 1, bh = roi.height + H - 1;
        const int64_t srcHeight = roi.height + (top ? ay : 0) + (bottom ? ay : 0);
        buildBlock<Form, Wide>(c, c.src - (top ? ay * c.srcStep : 0) - srcLeft, {srcWidth, srcHeight}, strip, {bw, bh},
                         top ? 0 : ay, left ? 0 : ax);
        run(blockInput(bw), bw * P, c.dst, roi);
        return StatusOk;
    }

    // Bands along the edges whose outside is built, then the interior.
    const uint8_t* src = c.src;
    uint8_t* dst = c.dst;
    int64_t w = roi.width, h = roi.height;
    const int64_t bw = roi.width + W - 1;
    if (!top) {
        // ay border rows above the ROI's first H - 1 rows; output rows 0..ay-1.
        buildBlock<Form, Wide>(c, src - srcLeft, {srcWidth, H - 1}, strip, {bw, ay + H - 1}, ay, left ? 0 : ax);
        run(blockInput(bw), bw * P, dst, {roi.width, ay});
        src += ay * c.srcStep;
        dst += ay * c.dstStep;
        h -= ay;
    }
    if (!bottom) {
        // The last H - 1 rows with ay border rows below; the last ay rows.
        buildBlock<Form, Wide>(c, src + (h - H + 1) * c.srcStep - srcLeft, {srcWidth, H - 1}, strip, {bw, H - 1 + ay}, 0,
                         left ? 0 : ax);
        run(blockInput(bw), bw * P, dst + (h - ay) * c.dstStep, {roi.width, ay});
        h -= ay;
    }
    // The side bands take their rows from the ROI (or memory where the top or
    // bottom is in memory) and build only columns.
    const int64_t cw = W - 1 + ax, ch = h + H - 1;
    if (!left) {
        buildBlock<Form, Wide>(c, src - ay * c.srcStep, {W - 1, ch}, strip, {cw, ch}, 0, ax);
        run(blockInput(cw), cw * P, dst, {ax, h});
        src += ax * P;
        dst += ax * P;
        w -= ax;
    }
    if (!right) {
        buildBlock<Form, Wide>(c, src - ay * c.srcStep + (w - W + 1) * P, {W - 1, ch}, strip, {cw, ch}, 0, 0);
        run(blockInput(cw), cw * P, dst + (w - ax) * P, {ax, h});
        w -= ax;
    }
    run(src, c.srcStep, dst, {w, h});
    return StatusOk;
}

}  // namespace

template <class Form>
StatusCode dilateErodeBorderEngine(const EngineCall& call) {
    return runEngine<Form, false>(call);
}

template <class Form>
StatusCode dilateErodeEngine_L(const EngineCall& call) {
    if (call.roi.height >= kLimit31 || call.roi.width >= kLimit31) return StatusSizeTooLarge;
    if (call.mask.height >= kLimit31 || call.mask.width >= kLimit31) return StatusSizeTooLarge;
    if (call.srcStep >= kLimit31 || call.dstStep >= kLimit31) return StatusBadStep;
    return runEngine<Form, true>(call);
}

#define KBR_ENGINE_FORM(FORM)                                                  \
    template StatusCode dilateErodeBorderEngine<FORM>(const EngineCall&);      \
    template StatusCode dilateErodeEngine_L<FORM>(const EngineCall&);
KBR_ENGINE_FORM(Form8uC1)
KBR_ENGINE_FORM(Form8uC3)
KBR_ENGINE_FORM(Form8uC4)
KBR_ENGINE_FORM(Form16sC1)
KBR_ENGINE_FORM(Form16uC1)
KBR_ENGINE_FORM(Form32fC1)
KBR_ENGINE_FORM(Form32fC3)
KBR_ENGINE_FORM(Form32fC4)
#undef KBR_ENGINE_FORM

}  // namespace kbr
