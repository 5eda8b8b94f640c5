// Opening, closing, top-hat, black-hat and gradient with a border word, on a
// MorphAdvSpec: the state's size and Init, the mode setting, and the
// compositions, which run the bordered dilation and erosion exports as
// their steps.
#include <algorithm>

#include "core/export.h"
#include "core/memory.h"
#include "core/rows.h"
#include "kbrcv/morphology.h"
#include "morphology/binary_kernels.h"
#include "morphology/morph_composition.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Shared with the compositions with 64-bit sizes
// ---------------------------------------------------------------------------

StatusCode morphSetMode(int mode, void* pState, ModeFields f, bool (*inPlace)(const void*)) {
    // Checks run in order: null state, then the mode value, then the layout. A bad mode on any
    // block is reported as StatusUnsupportedMode before the block is read.
    if (!pState) return StatusNullPointer;
    // Only 0, 1, 4 and 5 pass, which are the combinations of bit 0 and bit 2; any other bit set is
    // refused.
    if (mode != 0 && mode != 1 && mode != 4 && mode != 5) return StatusUnsupportedMode;
    // The pointers the mode copies belong to the block only where Init built it.
    if (!inPlace(pState)) return StatusBadSpec;
    // Bit 0 chooses the spec the second step reads, and bit 2 sets the flag. Mode 5 copies the
    // mask spec's pointer and writes 1, mode 4 copies the reflected spec's and writes 1, mode 1
    // copies the mask spec's and writes 0, and mode 0 copies the reflected spec's and writes 0.
    const auto* second = readField<const uint8_t*>(pState, (mode & 1) ? f.maskSpec : f.reflectedMaskSpec);
    writeField<const uint8_t*>(pState, f.secondStepSpec, second);
    // Only the flag and the second step's pointer change; the mask and reflected spec pointers
    // stay as Init wrote them, so switching modes back and forth needs no new Init.
    writeField<int32_t>(pState, f.modeFlag, (mode & 4) ? 1 : 0);
    return StatusOk;
}

// Reverses the n bytes, which for a row-major w by h mask with n = w*h turns it half a circle. For
// w = 3, h = 2, element (x, y) at index 3y + x lands at 5 - 3y - x, that is (2 - x, 1 - y). The
// copy must not overlap the mask, and n <= 0 writes nothing.
void reflectMask(const uint8_t* pMask, int64_t n, uint8_t* pCopy) {
    for (int64_t i = 0; i < n; ++i) pCopy[i] = pMask[n - 1 - i];
}

namespace {

// State fields.
constexpr std::size_t kMaskSpec = 0, kSecondSpec = 8, kTempArea = 16, kTempBytes = 24, kStepBytes = 28,
                      kReflectedSpec = 32, kModeFlag = 40;

// The low four bits of a border word carry its kind; the bits above are tested only as a group
// against BorderReadAll (allSides) or through the range checks on the whole word.
constexpr int32_t kKindMask = 0xF;

// Each spec field of the state is a raw pointer stored at a byte offset; this reads it without
// checking where it points.
const MorphologyBorderSpec* specAt(const MorphAdvSpec* state, std::size_t field) {
    return readField<const MorphologyBorderSpec*>(state, field);
}

// True only when every bit of BorderReadAll is set; other bits, kind included, do not matter.
bool allSides(int border) { return (border & BorderReadAll) == BorderReadAll; }

// The state lies where Init built it: the mask's spec right after the
// header, the reflected mask's spec right after that one, the second step's
// spec one of the two. A copied state still points into its old block.
bool stateInPlace(const MorphAdvSpec* pState, bool binary) {
    // first is where Init puts the mask's spec. The stored pointer must equal it, and the spec
    // there must pass the form's own check before its mask dimensions are used.
    const auto* first = reinterpret_cast<const MorphologyBorderSpec*>(reinterpret_cast<const uint8_t*>(pState) + kStateHead);
    if (!pointsAt(pState, kMaskSpec, pState, kStateHead) ||
        !(binary ? binarySpecInPlace(first) : borderSpecInPlace(first)))
        return false;
    // The spec size is recomputed from the mask held in the first spec, with the same calls Init
    // used for S, so the reflected spec's expected address follows from the mask alone.
    WideSize bytes = 0;
    if (binary) {
        const BinaryMask m = binaryBorderSpecMask(first);
        bytes = binarySpecSize(m.width, m.height);
    } else {
        const MaskGrid m = borderSpecMask(first);
        // As in morphAdvInit: one 8u, one-channel spec for a 1 by 1 ROI, whatever the pixel form
        // of the call.
        bytes = morphologyBorderSizesWide(1, 1, m.width, m.height, PixelType8u, 1).spec;
    }
    const WideSize reflected = WideSize(kStateHead) + bytes;
    if (!pointsAt(pState, kReflectedSpec, pState, reflected)) return false;
    // The second step's pointer may name either spec, since morphSetMode switches it between the
    // two.
    if (!pointsAt(pState, kSecondSpec, pState, kStateHead) && !pointsAt(pState, kSecondSpec, pState, reflected))
        return false;
    // The reflected pointer has just been matched to its expected address, so the spec it names is
    // checked next, as the first was; the second step's pointer names one of these two.
    const MorphologyBorderSpec* second = specAt(pState, kReflectedSpec);
    return binary ? binarySpecInPlace(second) : borderSpecInPlace(second);
}

// Either layout (the 1u state's or the other forms'), for the mode setting.
bool anyStateInPlace(const void* pState) {
    // morphSetMode touches only header fields, which both Inits write through writeHeader at the
    // same offsets, so either layout is accepted here.
    const auto* state = static_cast<const MorphAdvSpec*>(pState);
    return stateInPlace(state, false) || stateInPlace(state, true);
}

// The second step builds its border by the first word's kind; a word of
// side flags alone (all four) gives BorderNeutral.
int secondStepWord(int border, bool binary) {
    // The side flags of the caller's word are dropped; only a kind the step can build is kept.
    const int kind = border & kKindMask;
    // BorderReflect is kept only for the non-binary forms; for 1u it becomes BorderNeutral, as
    // does any unknown kind.
    const bool known = kind == BorderRepeatEdge || kind == BorderNeutral || kind == BorderFixedValue ||
                       (!binary && kind == BorderReflect);
    return known ? kind : BorderNeutral;
}

// Rounds up to a multiple of 32: 0 stays 0, 1 and 32 give 32, and 33 gives 64.
WideSize align32Wide(WideSize n) { return (n + 31) / 32 * 32; }

// ---------------------------------------------------------------------------
// Sizes and Init
// ---------------------------------------------------------------------------

StatusCode advSizes(ImageSize roiSize, ImageSize maskSize, WideSize spec, WideSize step, int64_t pixelBytes,
                    int* pSpecSize, int* pBufferSize) {
    // The | 1 turns an even side into the next odd one (4 becomes 5, 5 stays 5), so the sizes
    // cover a padded mask.
    const WideSize W = maskSize.width | 1, H = maskSize.height | 1;
    // The state is the header, two specs (mask and reflected mask), and room for the reflected
    // copy of the mask after them, in the order morphAdvInit lays them out.
    const WideSize state = W * H + 2 * spec + int64_t(kStateHead);
    // The buffer holds a bordered temporary image of roiH + H - 1 rows, each (roiW + W - 1) *
    // pixelBytes bytes rounded up to 32, plus two steps' work. For a 100 by 50 8u ROI and a 3 by 3
    // mask this is 52 rows of 128 bytes, 6656, plus 2 * step.
    const WideSize buffer =
        (WideSize(roiSize.height) + H - 1) * align32Wide((WideSize(roiSize.width) + W - 1) * pixelBytes) + 2 * step;
    // All sums are taken in WideSize, so no term wraps before this check. Both sizes must fit 31
    // bits, and nothing is written on failure.
    if (state > kLimit31 || buffer > kLimit31) return StatusSizeTooLarge;
    *pSpecSize = int(state);
    *pBufferSize = int(buffer);
    return StatusOk;
}

// True for a zero or negative side of either the ROI or the mask.
bool sizesBad(ImageSize roi, ImageSize mask) {
    return roi.height <= 0 || roi.width <= 0 || mask.width <= 0 || mask.height <= 0;
}

template <class Form>
StatusCode morphAdvGetSize(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize) {
    // Null outputs are reported before sizes.
    if (!pSpecSize || !pBufferSize) return StatusNullPointer;
    if (sizesBad(roiSize, maskSize)) return StatusBadSize;
    // Gives one step's spec and work sizes for the call's ROI, mask, type and channels; advSizes
    // doubles both.
    const BorderSizes s = morphologyBorderSizesWide(roiSize.width, roiSize.height, maskSize.width, maskSize.height,
                                                    Form::type, Form::C);
    return advSizes(roiSize, maskSize, s.spec, s.buffer, Form::kPixel, pSpecSize, pBufferSize);
}

StatusCode morphAdvGetSize_1u(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize) {
    if (!pSpecSize || !pBufferSize) return StatusNullPointer;
    if (sizesBad(roiSize, maskSize)) return StatusBadSize;
    // The 1u form sizes its specs and work with the binary helpers, and counts one byte per
    // temporary element.
    return advSizes(roiSize, maskSize, binarySpecSize(maskSize.width, maskSize.height),
                    binaryWorkSize(roiSize.width, maskSize.width, maskSize.height), 1, pSpecSize, pBufferSize);
}

// The second step and the reflected spec start out as the same pointer and the flag as 0, so a
// fresh state's second step reads the reflected spec until morphSetMode changes it.
void writeHeader(MorphAdvSpec* state, uint8_t* first, uint8_t* second) {
    writeField<uint8_t*>(state, kMaskSpec, first);
    writeField<uint8_t*>(state, kSecondSpec, second);
    writeField<uint8_t*>(state, kReflectedSpec, second);
    writeField<int32_t>(state, kModeFlag, 0);
}

// The spec of the mask pads an even side before it, the spec of the
// reflected copy after it: both anchors fall on one element of the mask.
// The state depends on the mask alone, whatever the form.
StatusCode morphAdvInit(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize, MorphAdvSpec* pState,
                        uint8_t* pBuffer) {
    // roiSize is only validated here and pBuffer only tested for null; nothing in this Init
    // depends on the ROI or writes to the buffer.
    if (!pMask || !pState || !pBuffer) return StatusNullPointer;
    if (sizesBad(roiSize, maskSize)) return StatusBadSize;
    auto* base = reinterpret_cast<uint8_t*>(pState);
    // S is taken for a 1 by 1, 8u, one-channel ROI, the same call stateInPlace makes when it
    // checks the layout, so the offsets agree for every form.
    const int64_t S = int64_t(morphologyBorderSizesWide(1, 1, maskSize.width, maskSize.height, PixelType8u, 1).spec);
    // The layout is the header, the mask spec at first, the reflected-mask spec at second, then
    // the reflected copy of the mask at first + 2S.
    uint8_t* first = base + kStateHead;
    uint8_t* second = first + S;
    uint8_t* copy = first + 2 * S;
    morphologyBorderSpecInit(pMask, maskSize, reinterpret_cast<MorphologyBorderSpec*>(first), 0);
    // The copy must exist before the second spec is built from it, and it lives in the state,
    // after both specs.
    reflectMask(pMask, int64_t(maskSize.width) * maskSize.height, copy);
    // Besides the mask, the last argument (0 above, 1 here) is the only difference between the two
    // spec builds.
    morphologyBorderSpecInit(copy, maskSize, reinterpret_cast<MorphologyBorderSpec*>(second), 1);
    writeHeader(pState, first, second);
    return StatusOk;
}

// The binary specs take explicit anchors on the same mask element; the
// temporary area of the buffer given here is cleared.
StatusCode morphAdvInit_1u(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize, MorphAdvSpec* pState,
                           uint8_t* pBuffer) {
    if (!pMask || !pState || !pBuffer) return StatusNullPointer;
    if (sizesBad(roiSize, maskSize)) return StatusBadSize;
    auto* base = reinterpret_cast<uint8_t*>(pState);
    // Anchors sit at the centre, rounding down: a width of 5 gives 2 and a width of 4 gives 1. The
    // reflected anchor w - 1 - ax is 2 in both cases. Reflection sends element 1 of a 4-wide row
    // to 4 - 1 - 1 = 2, so both anchors name the same mask element.
    const int32_t ax = (maskSize.width - 1) / 2, ay = (maskSize.height - 1) / 2;
    const int64_t S = int64_t(binarySpecSize(maskSize.width, maskSize.height));
    // B is one step's work size for Init's ROI width. The first spec's work lies at pBuffer, the
    // second's at pBuffer + B, and the temporary image at pBuffer + 2B.
    const int64_t B = int64_t(binaryWorkSize(roiSize.width, maskSize.width, maskSize.height));
    uint8_t* first = base + kStateHead;
    uint8_t* second = first + S;
    uint8_t* copy = first + 2 * S;
    // The first spec is built for the bordered width roiW + w - 1 (102 for a 100-wide ROI and a
    // 3-wide mask), the second for roiW itself.
    morphologyBorderSpecInit_1u(int64_t(roiSize.width) + maskSize.width - 1, pMask, maskSize, {ax, ay},
                                reinterpret_cast<MorphologyBorderSpec*>(first), pBuffer);
    // From the first spec's copy of the mask (zeros when no byte is set).
    reflectMask(first + kBinarySpecFixed, int64_t(maskSize.width) * maskSize.height, copy);
    morphologyBorderSpecInit_1u(roiSize.width, copy, maskSize, {maskSize.width - 1 - ax, maskSize.height - 1 - ay},
                                reinterpret_cast<MorphologyBorderSpec*>(second), pBuffer + B);
    writeHeader(pState, first, second);
    // Bordered rows times the 32-byte-aligned bordered width, one byte per element: 100 by 50 with
    // a 3 by 3 mask gives 52 * 128 = 6656.
    const int64_t tempBytes =
        (int64_t(roiSize.height) + maskSize.height - 1) * int64_t(align32Wide(int64_t(roiSize.width) + maskSize.width - 1));
    writeField<uint8_t*>(pState, kTempArea, pBuffer + 2 * B);
    // Both sizes are stored clamped to the 31-bit limit; the clearing below uses the full
    // tempBytes.
    writeField<int32_t>(pState, kTempBytes, int32_t(std::min<int64_t>(tempBytes, kLimit31)));
    writeField<int32_t>(pState, kStepBytes, int32_t(std::min<int64_t>(B, kLimit31)));
    // The buffer given to Init must therefore reach pBuffer + 2B + tempBytes.
    zeroBytes(pBuffer + 2 * B, tempBytes);
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Compositions, 8u to 32f
// ---------------------------------------------------------------------------

template <class CF>
StatusCode step(bool dilate, const typename CF::T* s, int sStep, typename CF::T* d, int dStep, ImageSize roi,
                int word, const typename CF::T* value, const MorphologyBorderSpec* spec, uint8_t* buffer) {
    // Both steps go through here: the flag picks the form's dilation or erosion export, and the
    // border value is passed in the shape valueArg gives for the form's channel count.
    const auto fn = dilate ? CF::dilateBorder : CF::erodeBorder;
    return fn(s, sStep, d, dStep, roi, word, valueArg<CF::C>(value), spec, buffer);
}

// d = a - b over the ROI; 32f differences below 0 (and NaN) become 0. The
// 32f raising follows the subtraction strip by strip, while the strip is
// still in the cache.
template <class CF>
StatusCode subtract(const typename CF::T* a, int aStep, const typename CF::T* b, int bStep, typename CF::T* d,
                    int dStep, ImageSize roi) {
    // The element view counts channels, so 10 pixels of three channels are 30 elements. It is used
    // by the threshold and the integer subtraction.
    const ImageSize elements{roi.width * CF::C, roi.height};
    if constexpr (CF::type == PixelType32f) {
        // Strips are kept near 32 KiB: rows of 4000 bytes give 32768 / 4000 = 8 rows per strip. A
        // row longer than 32 KiB still gives 1 row, and a short image caps the strip at its
        // height.
        constexpr int64_t kStripBytes = 32 * 1024;
        const int rows = int(std::clamp<int64_t>(kStripBytes / (int64_t(roi.width) * CF::kPixel), 1, roi.height));
        StatusCode st = StatusOk;
        // Stops at the first failing strip and returns its status; earlier strips stay written.
        for (int y = 0; y < roi.height && st == StatusOk; y += rows) {
            const int n = std::min(rows, roi.height - y);
            // sub32f takes the subtrahend first: b, then a, into d.
            st = CF::sub32f(rowAt(b, y, bStep), bStep, rowAt(a, y, aStep), aStep, rowAt(d, y, dStep), dStep,
                            {roi.width, n});
            if (st == StatusOk)
                st = thresholdBelow_32f_C1R(rowAt(d, y, dStep), dStep, rowAt(d, y, dStep), dStep,
                                            {elements.width, n}, 0.0f);
        }
        return st;
    } else {
        // Integer forms subtract in one call over the element view.
        return Subtract<typename CF::T>::run(a, aStep, b, bStep, d, dStep, elements);
    }
}

template <class CF>
StatusCode checkOpenClose(const void* pSrc, int srcStep, const void* pDst, int dstStep, ImageSize roi, int border,
                          const void* pValue, const MorphAdvSpec* pState, const uint8_t* pBuffer) {
    const int kind = border & kKindMask;
    // Refusals come in order: null pointers, then a missing multi-channel fixed value, then the
    // ROI, step size, step alignment and border word.
    if (!pSrc || !pDst || !pState || !pBuffer) return StatusNullPointer;
    // One-channel values arrive by value and morphAdvExport turns them into a pointer, so only
    // multi-channel forms can lack one.
    if (CF::C > 1 && kind == BorderFixedValue && !pValue) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t rowBytes = int64_t(roi.width) * CF::kPixel;
    // Steps are in bytes and must hold a full row of pixels.
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    // A step that is not a whole number of elements is refused, for example 4002 bytes for 4-byte
    // elements.
    if (srcStep % CF::kElement != 0 || dstStep % CF::kElement != 0) return StatusMisalignedStep;
    const bool known = kind == BorderRepeatEdge || kind == BorderReflect || kind == BorderNeutral ||
                       kind == BorderFixedValue;
    // Words above 12 bits are refused, and an unknown kind passes only when all side flags are
    // set.
    if (uint32_t(border) > 0xFFF || (!known && !allSides(border))) return StatusBadBorder;
    return StatusOk;
}

template <class CF>
StatusCode checkGradient(const void* pSrc, int srcStep, const void* pDst, int dstStep, ImageSize roi, int border,
                         const void* pValue, const MorphAdvSpec* pState, const uint8_t* pBuffer) {
    const int kind = border & kKindMask;
    if (!pSrc || !pDst || !pState || !pBuffer) return StatusNullPointer;
    if (CF::C > 1 && kind == BorderFixedValue && !pValue) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    // One channel's worth; a step too short for more channels is the dilation step's to refuse.
    const int64_t rowBytes = int64_t(roi.width) * CF::kElement;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (srcStep % CF::kElement != 0 || dstStep % CF::kElement != 0) return StatusMisalignedStep;
    // Unlike opening and closing, the gradient does not accept BorderNeutral as a known kind.
    const bool known = kind == BorderRepeatEdge || kind == BorderReflect || kind == BorderFixedValue;
    // A word below 0x100 passes when it equals BorderReadAll or when its low bits give one of
    // those three kinds, with or without side flags.
    if (uint32_t(border) >= 0x100 || (border != BorderReadAll && !known)) return StatusBadBorder;
    return StatusOk;
}

// The byte offset of the temporary image: twice one step's work size for
// the call's ROI and the mask recorded in the spec.
template <class CF>
int64_t tempOffset(ImageSize roi, const MorphAdvSpec* pState) {
    // Uses the mask dimensions held in the state's mask spec with the call's ROI, type and
    // channels, so the offset follows each call's ROI rather than Init's.
    const MaskGrid m = borderSpecMask(specAt(pState, kMaskSpec));
    return 2 * int64_t(morphologyBorderSizesWide(roi.width, roi.height, m.width, m.height, CF::type, CF::C).buffer);
}

template <class CF, MorphOperation Op>
StatusCode morphAdv(const typename CF::T* pSrc, int srcStep, typename CF::T* pDst, int dstStep, ImageSize roi,
                    int border, const typename CF::T* pValue, const MorphAdvSpec* pState, uint8_t* pBuffer) {
    using T = typename CF::T;
    constexpr bool kGradient = Op == MorphOperation::Gradient;
    // The gradient has its own checks, with one element per pixel for steps and a narrower set of
    // border words.
    const StatusCode checked = kGradient
                                   ? checkGradient<CF>(pSrc, srcStep, pDst, dstStep, roi, border, pValue, pState, pBuffer)
                                   : checkOpenClose<CF>(pSrc, srcStep, pDst, dstStep, roi, border, pValue, pState, pBuffer);
    if (checked != StatusOk) return checked;
    // The differences read the source after the steps wrote the destination.
    if (Op != MorphOperation::Open && Op != MorphOperation::Close && static_cast<const void*>(pSrc) == pDst)
        return StatusInPlaceNotSupported;
    // The layout is checked on every call with the non-binary test, before any spec pointer is
    // followed.
    if (!stateInPlace(pState, false)) return StatusBadSpec;

    // Top-hat is source minus opening, and black-hat is closing minus source. The opening or
    // closing runs into the destination through this same template, which repeats the checks, and
    // the difference is then taken against the unchanged source.
    if (Op == MorphOperation::Tophat || Op == MorphOperation::Blackhat) {
        const bool open = Op == MorphOperation::Tophat;
        const StatusCode st = morphAdv<CF, Op == MorphOperation::Tophat ? MorphOperation::Open : MorphOperation::Close>(
            pSrc, srcStep, pDst, dstStep, roi, border, pValue, pState, pBuffer);
        if (st != StatusOk) return st;
        return open ? subtract<CF>(pSrc, srcStep, pDst, dstStep, pDst, dstStep, roi)
                    : subtract<CF>(pDst, dstStep, pSrc, srcStep, pDst, dstStep, roi);
    }

    // The temporary image sits after two steps' work areas, at the offset tempOffset computes for
    // this ROI.
    T* temp = reinterpret_cast<T*>(pBuffer + tempOffset<CF>(roi, pState));
    // Rows of the temporary image are the ROI's row bytes rounded up to 32: 100 pixels of 4 bytes
    // give 400, stored as 416.
    const int tempStep = int((int64_t(roi.width) * CF::kPixel + 31) / 32 * 32);
    const MorphologyBorderSpec* maskSpec = specAt(pState, kMaskSpec);
    if (kGradient) {
        // Dilation of the source goes into the destination and erosion of the source into the
        // temporary image, then the result is destination minus temporary. Both steps use the mask
        // spec, the caller's word and the same work area at pBuffer, one after the other.
        StatusCode st = step<CF>(true, pSrc, srcStep, pDst, dstStep, roi, border, pValue, maskSpec, pBuffer);
        if (st != StatusOk) return st;
        st = step<CF>(false, pSrc, srcStep, temp, tempStep, roi, border, pValue, maskSpec, pBuffer);
        if (st != StatusOk) return st;
        return subtract<CF>(pDst, dstStep, temp, tempStep, pDst, dstStep, roi);
    }
    // Opening: erosion, then dilation; closing the other way round.
    const bool open = Op == MorphOperation::Open;
    // The first step reads the source with the caller's word and the mask spec and writes the
    // temporary image; the source is read only here, so pSrc may equal pDst.
    const StatusCode st = step<CF>(!open, pSrc, srcStep, temp, tempStep, roi, border, pValue, maskSpec, pBuffer);
    if (st != StatusOk) return st;
    // The second step reads the temporary image with the spec chosen by the mode and a bare border
    // kind from secondStepWord.
    return step<CF>(open, temp, tempStep, pDst, dstStep, roi, secondStepWord(border, false), pValue,
                    specAt(pState, kSecondSpec), pBuffer);
}

// ---------------------------------------------------------------------------
// Compositions, 1u
// ---------------------------------------------------------------------------

template <MorphOperation Op>
StatusCode checkBinary(const uint8_t* pSrc, int srcStep, int srcBit, const uint8_t* pDst, int dstStep, int dstBit,
                       ImageSize roi, int border, const MorphAdvSpec* pState, const uint8_t* pBuffer) {
    if (!pSrc || !pDst || !pState || !pBuffer) return StatusNullPointer;
    const bool offsetsBad = bitOffsetBad(srcBit) || bitOffsetBad(dstBit);
    const bool roiBad = roi.width <= 0 || roi.height <= 0;
    // The closing and black-hat test the offsets after the steps, the others
    // with the ROI.
    constexpr bool kLateOffsets = Op == MorphOperation::Close || Op == MorphOperation::Blackhat;
    // A bad ROI, and for all but closing and black-hat a bad bit offset, gives StatusBadSize
    // before the steps are checked; closing and black-hat report a short step first.
    if (roiBad || (!kLateOffsets && offsetsBad)) return StatusBadSize;
    // Whole bytes for the ROI's bits, rounded up: 9 bits need 2 bytes.
    const int64_t rowBytes = (int64_t(roi.width) + 7) >> 3;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (kLateOffsets && offsetsBad) return StatusBadSize;
    const int kind = border & kKindMask;
    if (Op == MorphOperation::Gradient) {
        // Gradient words must be below 0x100 and be BorderReadAll or carry the RepeatEdge or
        // FixedValue kind.
        if (uint32_t(border) >= 0x100 || (border != BorderReadAll && kind != BorderRepeatEdge && kind != BorderFixedValue))
            return StatusBadBorder;
    } else {
        const bool known = kind == BorderRepeatEdge || kind == BorderNeutral || kind == BorderFixedValue;
        // The other operations take words up to 0xFFF. BorderReflect is refused outright, and an
        // unknown kind passes only with every side flag set.
        if (uint32_t(border) > 0xFFF || kind == BorderReflect || (!known && !allSides(border))) return StatusBadBorder;
    }
    return StatusOk;
}

// Runs andNotBits_1u over each row with each operand's own step and bit offset. a is the first
// operand in the same places the other forms pass it to subtract. No failure is reported.
StatusCode andNotRows(const uint8_t* a, int64_t aStep, int aBit, const uint8_t* b, int64_t bStep, int bBit, uint8_t* d,
                      int64_t dStep, int dBit, ImageSize roi) {
    for (int64_t y = 0; y < roi.height; ++y)
        andNotBits_1u(a + y * aStep, aBit, b + y * bStep, bBit, d + y * dStep, dBit, roi.width);
    return StatusOk;
}

template <MorphOperation Op>
StatusCode morphAdv_1u(const uint8_t* pSrc, int srcStep, int srcBit, uint8_t* pDst, int dstStep, int dstBit,
                       ImageSize roi, int border, uint8_t value, const MorphAdvSpec* pState, uint8_t* pBuffer) {
    const StatusCode checked = checkBinary<Op>(pSrc, srcStep, srcBit, pDst, dstStep, dstBit, roi, border, pState, pBuffer);
    if (checked != StatusOk) return checked;
    // Pointers are compared as bytes, so distinct bit offsets in one buffer are still refused.
    if (Op != MorphOperation::Open && Op != MorphOperation::Close && pSrc == pDst) return StatusInPlaceNotSupported;
    // Uses the binary layout test.
    if (!stateInPlace(pState, true)) return StatusBadSpec;

    if (Op == MorphOperation::Tophat || Op == MorphOperation::Blackhat) {
        // As in the other forms, top-hat combines source and opening, and black-hat combines
        // closing and source, each through andNotRows.
        const StatusCode st = morphAdv_1u<Op == MorphOperation::Tophat ? MorphOperation::Open : MorphOperation::Close>(
            pSrc, srcStep, srcBit, pDst, dstStep, dstBit, roi, border, value, pState, pBuffer);
        if (st != StatusOk) return st;
        return Op == MorphOperation::Tophat
                   ? andNotRows(pSrc, srcStep, srcBit, pDst, dstStep, dstBit, pDst, dstStep, dstBit, roi)
                   : andNotRows(pDst, dstStep, dstBit, pSrc, srcStep, srcBit, pDst, dstStep, dstBit, roi);
    }

    const MorphologyBorderSpec* maskSpec = specAt(pState, kMaskSpec);
    const BinaryMask m = binaryBorderSpecMask(maskSpec);
    // One step's work size for the call's ROI (not the one frozen at Init,
    // which a narrower call would overrun into the temporary image).
    const int64_t B = int64_t(binaryWorkSize(roi.width, m.width, m.height));
    // The temporary image follows the two work areas of this call's size; tempStep is the ROI
    // width rounded up to 32 bytes, so 100 gives 128.
    uint8_t* temp = pBuffer + 2 * B;
    const int tempStep = int((int64_t(roi.width) + 31) / 32 * 32);
    if (Op == MorphOperation::Gradient) {
        // Dilation goes into the destination and erosion into the temporary image at the
        // destination's bit offset; both are then combined into the destination at that offset.
        StatusCode st = kbriDilateBorder_1u_C1R(pSrc, srcStep, srcBit, pDst, dstStep, dstBit, roi, border, value,
                                                maskSpec, pBuffer);
        if (st != StatusOk) return st;
        st = kbriErodeBorder_1u_C1R(pSrc, srcStep, srcBit, temp, tempStep, dstBit, roi, border, value, maskSpec,
                                    pBuffer);
        if (st != StatusOk) return st;
        return andNotRows(pDst, dstStep, dstBit, temp, tempStep, dstBit, pDst, dstStep, dstBit, roi);
    }
    const bool open = Op == MorphOperation::Open;
    const auto first = open ? kbriErodeBorder_1u_C1R : kbriDilateBorder_1u_C1R;
    const auto second = open ? kbriDilateBorder_1u_C1R : kbriErodeBorder_1u_C1R;
    // The first step writes the temporary image at bit offset 0, which the second step then reads
    // from bit 0.
    const StatusCode st = first(pSrc, srcStep, srcBit, temp, tempStep, 0, roi, border, value, maskSpec, pBuffer);
    if (st != StatusOk) return st;
    // The second step's work area is pBuffer for opening and pBuffer + B for closing; in both
    // cases the first step used pBuffer.
    return second(temp, tempStep, 0, pDst, dstStep, dstBit, roi, secondStepWord(border, true), value,
                  specAt(pState, kSecondSpec), open ? pBuffer : pBuffer + B);
}

// The bordered forms take a one-channel border value by value.
template <class CF, MorphOperation Op>
StatusCode morphAdvExport(const typename CF::T* pSrc, int srcStep, typename CF::T* pDst, int dstStep, ImageSize roi,
                          int border, BorderValueArg<CF> value, const MorphAdvSpec* pState, uint8_t* pBuffer) {
    // Wraps the caller's value as the pointer morphAdv expects, then runs the shared composition.
    return morphAdv<CF, Op>(pSrc, srcStep, pDst, dstStep, roi, border, borderValuePointer<CF>(value), pState,
                            pBuffer);
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// State size, Init and mode
// ---------------------------------------------------------------------------

#define KBR_MORPH_ADV_SIZE_EXPORT(NAME, FORM)                                                                   \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize) { \
        return kbr::morphAdvGetSize<kbr::FORM>(roiSize, maskSize, pSpecSize, pBufferSize);                      \
    }
// The state depends on the mask alone: one Init behind every pixel form.
#define KBR_MORPH_ADV_INIT_EXPORT(NAME)                                                                        \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize,              \
                                     MorphAdvSpec* pState, uint8_t* pBuffer) {                                 \
        return kbr::morphAdvInit(roiSize, pMask, maskSize, pState, pBuffer);                                   \
    }

// The 1u size comes from the binary helpers; every other form sizes through its Form's type and
// channel count.
KBR_API StatusCode KBR_CALL kbriMorphAdvGetSize_1u_C1R(ImageSize roiSize, ImageSize maskSize, int* pSpecSize, int* pBufferSize) { return kbr::morphAdvGetSize_1u(roiSize, maskSize, pSpecSize, pBufferSize); }
KBR_MORPH_ADV_SIZE_EXPORT(kbriMorphAdvGetSize_8u_C1R, Form8uC1)
KBR_MORPH_ADV_SIZE_EXPORT(kbriMorphAdvGetSize_8u_C3R, Form8uC3)
KBR_MORPH_ADV_SIZE_EXPORT(kbriMorphAdvGetSize_8u_C4R, Form8uC4)
KBR_MORPH_ADV_SIZE_EXPORT(kbriMorphAdvGetSize_16s_C1R, Form16sC1)
KBR_MORPH_ADV_SIZE_EXPORT(kbriMorphAdvGetSize_16u_C1R, Form16uC1)
KBR_MORPH_ADV_SIZE_EXPORT(kbriMorphAdvGetSize_32f_C1R, Form32fC1)
KBR_MORPH_ADV_SIZE_EXPORT(kbriMorphAdvGetSize_32f_C3R, Form32fC3)
KBR_MORPH_ADV_SIZE_EXPORT(kbriMorphAdvGetSize_32f_C4R, Form32fC4)

KBR_API StatusCode KBR_CALL kbriMorphAdvInit_1u_C1R(ImageSize roiSize, const uint8_t* pMask, ImageSize maskSize, MorphAdvSpec* pState, uint8_t* pBuffer) { return kbr::morphAdvInit_1u(roiSize, pMask, maskSize, pState, pBuffer); }
// The non-binary Inits all build the same 8u-sized layout that stateInPlace checks for non-binary
// forms, so a state from any of them passes that check in every non-binary composition.
KBR_MORPH_ADV_INIT_EXPORT(kbriMorphAdvInit_8u_C1R)
KBR_MORPH_ADV_INIT_EXPORT(kbriMorphAdvInit_8u_C3R)
KBR_MORPH_ADV_INIT_EXPORT(kbriMorphAdvInit_8u_C4R)
KBR_MORPH_ADV_INIT_EXPORT(kbriMorphAdvInit_16s_C1R)
KBR_MORPH_ADV_INIT_EXPORT(kbriMorphAdvInit_16u_C1R)
KBR_MORPH_ADV_INIT_EXPORT(kbriMorphAdvInit_32f_C1R)
KBR_MORPH_ADV_INIT_EXPORT(kbriMorphAdvInit_32f_C3R)
KBR_MORPH_ADV_INIT_EXPORT(kbriMorphAdvInit_32f_C4R)

#undef KBR_MORPH_ADV_SIZE_EXPORT
#undef KBR_MORPH_ADV_INIT_EXPORT

KBR_API StatusCode KBR_CALL kbriMorphSetMode(MorphMode mode, MorphAdvSpec* pState) { return kbr::morphSetMode(mode, pState, kbr::kAdvModeFields, kbr::anyStateInPlace); }

// ---------------------------------------------------------------------------
// Compositions
// ---------------------------------------------------------------------------

#define KBR_MORPH_ADV_EXPORT(NAME, FORM, OP)                                                                      \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::T* pSrc, int srcStep, kbr::FORM::T* pDst, int dstStep,     \
                                     ImageSize roiSize, BorderWord borderType,                                   \
                                     kbr::BorderValueArg<kbr::FORM> borderValue, const MorphAdvSpec* pState,     \
                                     uint8_t* pBuffer) {                                                         \
        return kbr::morphAdvExport<kbr::FORM, kbr::OP>(pSrc, srcStep, pDst, dstStep, roiSize, borderType,        \
                                                       borderValue, pState, pBuffer);                            \
    }
// The 1u exports add a bit offset to source and destination and take the border value as a byte.
#define KBR_MORPH_ADV_1U_EXPORT(NAME, OP)                                                                         \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int srcStep, int srcBitOffset, uint8_t* pDst,          \
                                     int dstStep, int dstBitOffset, ImageSize roiSize, BorderWord borderType,    \
                                     uint8_t borderValue, const MorphAdvSpec* pState, uint8_t* pBuffer) {        \
        return kbr::morphAdv_1u<kbr::OP>(pSrc, srcStep, srcBitOffset, pDst, dstStep, dstBitOffset, roiSize,      \
                                         borderType, borderValue, pState, pBuffer);                              \
    }

// Each operation has one 1u export and eight composed forms, all routed through the templates
// above.
KBR_MORPH_ADV_1U_EXPORT(kbriMorphOpenBorder_1u_C1R, kOpen)
KBR_MORPH_ADV_EXPORT(kbriMorphOpenBorder_8u_C1R, Comp8uC1, kOpen)
KBR_MORPH_ADV_EXPORT(kbriMorphOpenBorder_8u_C3R, Comp8uC3, kOpen)
KBR_MORPH_ADV_EXPORT(kbriMorphOpenBorder_8u_C4R, Comp8uC4, kOpen)
KBR_MORPH_ADV_EXPORT(kbriMorphOpenBorder_16s_C1R, Comp16sC1, kOpen)
KBR_MORPH_ADV_EXPORT(kbriMorphOpenBorder_16u_C1R, Comp16uC1, kOpen)
KBR_MORPH_ADV_EXPORT(kbriMorphOpenBorder_32f_C1R, Comp32fC1, kOpen)
KBR_MORPH_ADV_EXPORT(kbriMorphOpenBorder_32f_C3R, Comp32fC3, kOpen)
KBR_MORPH_ADV_EXPORT(kbriMorphOpenBorder_32f_C4R, Comp32fC4, kOpen)

KBR_MORPH_ADV_1U_EXPORT(kbriMorphCloseBorder_1u_C1R, kClose)
KBR_MORPH_ADV_EXPORT(kbriMorphCloseBorder_8u_C1R, Comp8uC1, kClose)
KBR_MORPH_ADV_EXPORT(kbriMorphCloseBorder_8u_C3R, Comp8uC3, kClose)
KBR_MORPH_ADV_EXPORT(kbriMorphCloseBorder_8u_C4R, Comp8uC4, kClose)
KBR_MORPH_ADV_EXPORT(kbriMorphCloseBorder_16s_C1R, Comp16sC1, kClose)
KBR_MORPH_ADV_EXPORT(kbriMorphCloseBorder_16u_C1R, Comp16uC1, kClose)
KBR_MORPH_ADV_EXPORT(kbriMorphCloseBorder_32f_C1R, Comp32fC1, kClose)
KBR_MORPH_ADV_EXPORT(kbriMorphCloseBorder_32f_C3R, Comp32fC3, kClose)
KBR_MORPH_ADV_EXPORT(kbriMorphCloseBorder_32f_C4R, Comp32fC4, kClose)

KBR_MORPH_ADV_1U_EXPORT(kbriMorphTophatBorder_1u_C1R, kTophat)
KBR_MORPH_ADV_EXPORT(kbriMorphTophatBorder_8u_C1R, Comp8uC1, kTophat)
KBR_MORPH_ADV_EXPORT(kbriMorphTophatBorder_8u_C3R, Comp8uC3, kTophat)
KBR_MORPH_ADV_EXPORT(kbriMorphTophatBorder_8u_C4R, Comp8uC4, kTophat)
KBR_MORPH_ADV_EXPORT(kbriMorphTophatBorder_16s_C1R, Comp16sC1, kTophat)
KBR_MORPH_ADV_EXPORT(kbriMorphTophatBorder_16u_C1R, Comp16uC1, kTophat)
KBR_MORPH_ADV_EXPORT(kbriMorphTophatBorder_32f_C1R, Comp32fC1, kTophat)
KBR_MORPH_ADV_EXPORT(kbriMorphTophatBorder_32f_C3R, Comp32fC3, kTophat)
KBR_MORPH_ADV_EXPORT(kbriMorphTophatBorder_32f_C4R, Comp32fC4, kTophat)

KBR_MORPH_ADV_1U_EXPORT(kbriMorphBlackhatBorder_1u_C1R, kBlackhat)
KBR_MORPH_ADV_EXPORT(kbriMorphBlackhatBorder_8u_C1R, Comp8uC1, kBlackhat)
KBR_MORPH_ADV_EXPORT(kbriMorphBlackhatBorder_8u_C3R, Comp8uC3, kBlackhat)
KBR_MORPH_ADV_EXPORT(kbriMorphBlackhatBorder_8u_C4R, Comp8uC4, kBlackhat)
KBR_MORPH_ADV_EXPORT(kbriMorphBlackhatBorder_16s_C1R, Comp16sC1, kBlackhat)
KBR_MORPH_ADV_EXPORT(kbriMorphBlackhatBorder_16u_C1R, Comp16uC1, kBlackhat)
KBR_MORPH_ADV_EXPORT(kbriMorphBlackhatBorder_32f_C1R, Comp32fC1, kBlackhat)
KBR_MORPH_ADV_EXPORT(kbriMorphBlackhatBorder_32f_C3R, Comp32fC3, kBlackhat)
KBR_MORPH_ADV_EXPORT(kbriMorphBlackhatBorder_32f_C4R, Comp32fC4, kBlackhat)

KBR_MORPH_ADV_1U_EXPORT(kbriMorphGradientBorder_1u_C1R, kGradient)
KBR_MORPH_ADV_EXPORT(kbriMorphGradientBorder_8u_C1R, Comp8uC1, kGradient)
KBR_MORPH_ADV_EXPORT(kbriMorphGradientBorder_8u_C3R, Comp8uC3, kGradient)
KBR_MORPH_ADV_EXPORT(kbriMorphGradientBorder_8u_C4R, Comp8uC4, kGradient)
KBR_MORPH_ADV_EXPORT(kbriMorphGradientBorder_16s_C1R, Comp16sC1, kGradient)
KBR_MORPH_ADV_EXPORT(kbriMorphGradientBorder_16u_C1R, Comp16uC1, kGradient)
KBR_MORPH_ADV_EXPORT(kbriMorphGradientBorder_32f_C1R, Comp32fC1, kGradient)
KBR_MORPH_ADV_EXPORT(kbriMorphGradientBorder_32f_C3R, Comp32fC3, kGradient)
KBR_MORPH_ADV_EXPORT(kbriMorphGradientBorder_32f_C4R, Comp32fC4, kGradient)

#undef KBR_MORPH_ADV_EXPORT
#undef KBR_MORPH_ADV_1U_EXPORT
