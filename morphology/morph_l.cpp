// Opening, closing, top-hat, black-hat and gradient with 64-bit sizes, on a
// MorphSpecL: the spec's sizes and Init, the mode, the border-word parsing,
// the opening and closing drivers with their enlarged path, and the
// differences. The steps are the dilation and erosion exports with 64-bit
// sizes.
#include <algorithm>

#include "core/export.h"
#include "core/rows.h"
#include "kbrcv/morphology.h"
#include "morphology/binary_kernels.h"
#include "morphology/morph_composition.h"

namespace kbr {
namespace {

// Spec fields.
constexpr std::size_t kMaskSpec = 0, kSecondSpec = 8, kReflectedSpec = 16, kModeFlag = 24;

// The border kind sits in the word's four lowest bits; the side groups lie above it and are masked
// out separately in parseMorphBorder.
constexpr int32_t kKindMask = 0xF;

// Reads the spec pointer stored at the given header offset. The pointer is used as found;
// specInPlace is the check that it still points inside this block.
const DilateErodeSpecL* specAt(const MorphSpecL* spec, std::size_t field) {
    return readField<const DilateErodeSpecL*>(spec, field);
}

// A side equal to kLimit31 passes this test but fails atOrBeyondLimit. The drivers test this
// first, before the border word is parsed, and the stricter test after it. So at exactly the
// limit, a bad border word is reported ahead of StatusSizeTooLarge.
bool beyondLimit(ImageSizeL s) { return s.width > kLimit31 || s.height > kLimit31; }
bool atOrBeyondLimit(ImageSizeL s) { return s.width >= kLimit31 || s.height >= kLimit31; }

// The five element types whose sizes and Init are served here. 1u is among them, so the size
// functions accept it just as they accept the byte forms.
bool pixelTypeAccepted(int type) {
    return type == PixelType1u || type == PixelType8u || type == PixelType16u || type == PixelType16s ||
           type == PixelType32f;
}

// ---------------------------------------------------------------------------
// Border word
// ---------------------------------------------------------------------------

struct ParsedBorder {
    // kind is the border kind after any default is applied; first and second are the two side
    // groups, each still at its own bit position in the word.
    int kind, first, second;
};

// Kind, first group (sides in memory for both steps) and second group (for
// the first step only; a side named in both groups counts in the first).
// Kind 0 is accepted only as the first group's four sides alone, and
// becomes defaultKind.
StatusCode parseMorphBorder(int borderType, int* pKind, int* pFirstGroup, int* pSecondGroup, int defaultKind) {
    // The unsigned cast also refuses negative words. For example, -1 becomes 0xFFFFFFFF, which is
    // above 0xFFF, so the result is StatusBadBorder.
    if (uint32_t(borderType) > 0xFFF) return StatusBadBorder;
    int kind = borderType & kKindMask;
    const int first = borderType & BorderReadAll;
    // A side bit b present in the first group clears bit b << 4 from the second group. A side
    // named in both groups therefore stays only in the first.
    const int second = borderType & 0xF00 & ~(first << 4);
    const bool known = kind == BorderRepeatEdge || kind == BorderReflect || kind == BorderNeutral ||
                       kind == BorderFixedValue;
    // This branch covers any kind outside the four listed, not only 0. It is accepted only with an
    // empty second group and with exactly BorderReadAll as the first group, and then takes
    // defaultKind.
    if (!known) {
        if (second != 0 || first != BorderReadAll) return StatusBadBorder;
        kind = defaultKind;
    }
    *pKind = kind;
    *pFirstGroup = first;
    *pSecondGroup = second;
    // The outputs are written only on success; on StatusBadBorder they keep whatever the caller
    // held.
    return StatusOk;
}

// The spec lies where Init built it: the mask's spec right after the header,
// the reflected mask's spec right after that one (both sized for the ROI
// width recorded at Init), the second step's spec one of the two. A copied
// spec still points into its old block.
bool specInPlace(const MorphSpecL* pSpec) {
    // Init places the mask's spec directly after the 64-byte header, so this is the only address
    // the mask field may hold.
    const auto* first = reinterpret_cast<const DilateErodeSpecL*>(reinterpret_cast<const uint8_t*>(pSpec) + kStateHead);
    if (!pointsAt(pSpec, kMaskSpec, pSpec, kStateHead) || !specLInPlace(first, true)) return false;
    // The reflected spec follows the first one. Its offset is recomputed from the width and mask
    // grid recorded in the first spec; height 1 is used, so only those two values enter the size.
    const GridReach g = specLGridReach(first);
    const WideSize reflected =
        WideSize(kStateHead) + dilateErodeSpecSize({specLInitWidth(first), 1}, {g.width, g.height});
    if (!pointsAt(pSpec, kReflectedSpec, pSpec, reflected)) return false;
    // Init stores the reflected spec here, and morphSetMode may switch this field to the mask's
    // spec. Either address is accepted, nothing else.
    if (!pointsAt(pSpec, kSecondSpec, pSpec, kStateHead) && !pointsAt(pSpec, kSecondSpec, pSpec, reflected))
        return false;
    // The reflected spec must pass its own placement check as well, not merely sit at the right
    // offset.
    return specLInPlace(specAt(pSpec, kReflectedSpec), true);
}

// Adapts the check to the untyped callback that morphSetMode takes, so both composition families
// can share the mode setting.
bool specInPlaceForMode(const void* pSpec) { return specInPlace(static_cast<const MorphSpecL*>(pSpec)); }

// Unknown kinds with all four first-group sides become BorderNeutral here. The status goes back
// through the pointer, and the returned record is only meaningful when it is StatusOk.
ParsedBorder parse(int border, StatusCode* status) {
    ParsedBorder p{};
    *status = parseMorphBorder(border, &p.kind, &p.first, &p.second, BorderNeutral);
    return p;
}

// ---------------------------------------------------------------------------
// Sizes and Init
// ---------------------------------------------------------------------------

ImageSizeL grown(ImageSizeL roi, int64_t dx, int64_t dy) { return {roi.width + dx, roi.height + dy}; }

// The largest of the step work sizes for the ROI, the ROI grown by the
// mask and grown twice by it: the steps' area ahead of the temporary image.
WideSize stepArea(ImageSizeL roi, ImageSizeL mask, PixelTypeCode type, int64_t channels) {
    // Even mask sides are rounded up to odd first. Width 4 and width 5 both give dw = 4, matching
    // the W x H grid that Init builds.
    const int64_t dw = (mask.width | 1) - 1, dh = (mask.height | 1) - 1;
    WideSize b = 0;
    // k = 0, 1, 2 give the ROI, the ROI grown once and the ROI grown twice. A size that passes the
    // limit is skipped and leaves b unchanged, so b can stay 0.
    for (int k = 0; k < 3; ++k) {
        const ImageSizeL r = grown(roi, k * dw, k * dh);
        if (!beyondLimit(r) && !beyondLimit(mask)) b = std::max(b, dilateErodeBufferSize(r, mask, type, channels));
    }
    return b;
}

// The order of tests sets which error wins: sizes first, then the limit, then the pixel type, then
// the channel count. Zero or negative sides give StatusBadSize before anything else.
StatusCode sizeChecks(ImageSizeL roi, ImageSizeL mask, int type, int channels) {
    if (roi.height <= 0 || roi.width <= 0 || mask.width <= 0 || mask.height <= 0) return StatusBadSize;
    if (beyondLimit(roi)) return StatusSizeTooLarge;
    if (!pixelTypeAccepted(type)) return StatusBadPixelType;
    if (channels != 1 && channels != 3 && channels != 4) return StatusBadNumChannels;
    return StatusOk;
}

// The spec size of one DilateErodeSpecL for the ROI grown twice by the mask.
StatusCode grownSpecSize(ImageSizeL roi, ImageSizeL mask, WideSize* pSize) {
    // Example: ROI 100x50 with a 4x3 mask gives odd 5x3, and g2 = 100 + 8 by 50 + 4 = 108x54.
    const ImageSizeL odd{mask.width | 1, mask.height | 1};
    const ImageSizeL g2 = grown(roi, 2 * odd.width - 2, 2 * odd.height - 2);
    // The limit applies to the twice-grown ROI, not only to the ROI. A ROI just under the limit
    // can therefore still be refused here.
    if (beyondLimit(g2) || beyondLimit(odd)) return StatusSizeTooLarge;
    *pSize = dilateErodeSpecSize(g2, odd);
    return StatusOk;
}

StatusCode morphGetSpecSize(ImageSizeL roi, ImageSizeL mask, int type, int channels, int64_t* pSpecSize) {
    if (!pSpecSize) return StatusNullPointer;
    if (const StatusCode st = sizeChecks(roi, mask, type, channels); st != StatusOk) return st;
    WideSize s = 0;
    if (const StatusCode st = grownSpecSize(roi, mask, &s); st != StatusOk) return st;
    // The layout Init writes: the header, two specs, and the W x H reflected copy. Each spec is
    // reserved at its twice-grown size. For a 4x3 mask the copy takes 5·3 = 15 bytes.
    const WideSize size = WideSize(mask.width | 1) * (mask.height | 1) + 2 * s + int64_t(kStateHead);
    // The sum is computed in WideSize so that it cannot wrap before this comparison. *pSpecSize is
    // written only when the result fits.
    if (size > INT64_MAX) return StatusSizeTooLarge;
    *pSpecSize = int64_t(size);
    return StatusOk;
}

StatusCode morphGetBufferSize(ImageSizeL roi, ImageSizeL mask, int type, int channels, int64_t* pBufferSize) {
    if (!pBufferSize) return StatusNullPointer;
    if (const StatusCode st = sizeChecks(roi, mask, type, channels); st != StatusOk) return st;
    // W and H are the odd mask sides. The temporary image has the ROI grown twice, with each row
    // padded up to 32 bytes.
    const WideSize W = mask.width | 1, H = mask.height | 1;
    // Example for 8u with one channel, ROI 100x50 and mask 4x3: (50 + 4) rows of align32(108) =
    // 128 bytes, which is 6912 bytes.
    const WideSize temp = (roi.height + 2 * H - 2) * align32((roi.width + 2 * W - 2) * channels * elementBytes(type));
    // Twice the step area comes first and the temporary image after it; tempOffset finds the image
    // at that same offset.
    const WideSize size = temp + 2 * stepArea(roi, mask, type, channels);
    if (size > INT64_MAX) return StatusSizeTooLarge;
    *pBufferSize = int64_t(size);
    return StatusOk;
}

// Both specs are built for the ROI grown by the mask. The mask's spec comes
// from the caller's array with its own size; the reflected one from a W x H
// copy whose even sides gain their zero column and row on the right and at
// the bottom, so that both anchors lie on one mask element.
StatusCode morphInit(ImageSizeL roi, const uint8_t* pMask, ImageSizeL mask, int type, int channels, MorphSpecL* pSpec) {
    // Tested ahead of the null pointers, so an oversized ROI with a null mask gives
    // StatusSizeTooLarge.
    if (beyondLimit(roi)) return StatusSizeTooLarge;
    if (!pMask || !pSpec) return StatusNullPointer;
    if (const StatusCode st = sizeChecks(roi, mask, type, channels); st != StatusOk) return st;
    WideSize s2 = 0;
    // Called only for its refusal of a ROI whose twice-grown size passes the limit. The size it
    // computes is not used for the layout below.
    if (const StatusCode st = grownSpecSize(roi, mask, &s2); st != StatusOk) return st;
    const int64_t W = mask.width | 1, H = mask.height | 1;
    // Both specs are built for the ROI grown once by the odd mask, while GetSpecSize reserved room
    // for the twice-grown ROI.
    const ImageSizeL g1 = grown(roi, W - 1, H - 1);
    auto* base = reinterpret_cast<uint8_t*>(pSpec);
    const int64_t s1 = int64_t(dilateErodeSpecSize(g1, {W, H}));
    uint8_t* first = base + kStateHead;
    uint8_t* second = first + s1;
    uint8_t* copy = first + 2 * s1;
    // The mask's spec takes the caller's array at its own, possibly even, size.
    dilateErodeSpecInit_L(g1.width, pMask, mask, reinterpret_cast<DilateErodeSpecL*>(first));
    // Each element (r, c) takes the mask element turned by 180 degrees; rows or columns beyond an
    // even side stay 0. Example: the 2x2 mask [a b; c d] gives the 3x3 copy [d c 0; b a 0; 0 0 0].
    for (int64_t r = 0; r < H; ++r)
        for (int64_t c = 0; c < W; ++c)
            copy[r * W + c] = r < mask.height && c < mask.width
                                  ? pMask[(mask.height - 1 - r) * mask.width + (mask.width - 1 - c)]
                                  : 0;
    dilateErodeSpecInit_L(g1.width, copy, {W, H}, reinterpret_cast<DilateErodeSpecL*>(second));
    // The second-step field starts at the reflected spec. The mode flag starts at 0, which makes
    // the top-hat and black-hat raise negative differences to 0 until the mode is changed.
    writeField<uint8_t*>(pSpec, kMaskSpec, first);
    writeField<uint8_t*>(pSpec, kSecondSpec, second);
    writeField<uint8_t*>(pSpec, kReflectedSpec, second);
    writeField<int32_t>(pSpec, kModeFlag, 0);
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Differences
// ---------------------------------------------------------------------------

// Rows y .. y + n - 1 of a region as a strip.
template <class T>
T* strip(T* p, int64_t step, int64_t y) {
    // rowAt takes the step in bytes, so y may be any row of the region, including the first row of
    // a later strip.
    return rowAt(p, y, step);
}

// Runs f(y, n) over strips of rows of about 32 KiB, so that the raising of
// negatives finds the strip that the subtraction wrote in the cache.
template <class F>
StatusCode byStrips(int64_t height, int64_t rowBytes, F&& f) {
    constexpr int64_t kStripBytes = 32 * 1024;
    // Rows per strip: 32 KiB divided by the row bytes, clamped to the range 1..height. A 1000-byte
    // row gives 32 rows; a 100000-byte row gives 1. The max keeps a zero row size from dividing by
    // zero.
    const int64_t rows = std::clamp<int64_t>(kStripBytes / std::max<int64_t>(rowBytes, 1), 1, height);
    // The last strip takes whatever rows remain, and the first failing strip stops the run with
    // its status.
    for (int64_t y = 0; y < height; y += rows)
        if (const StatusCode st = f(y, std::min(rows, height - y)); st != StatusOk) return st;
    return StatusOk;
}

// Raises the elements below 0 of rows of `elements` values (NaN too) to 0:
// one region call where the region's counts fit it, else row by row in
// pieces of at most 0xFFFFFFF elements.
StatusCode raise32f(float* d, int64_t step, int64_t elements, int64_t rows) {
    // One region call is made only when the step and the strip's element count both stay under
    // kLimit31.
    if (step < kLimit31 && elements * rows < kLimit31)
        return thresholdBelow_32f_C1R(d, int32_t(step), d, int32_t(step), {int32_t(elements), int32_t(rows)}, 0.0f);
    constexpr int64_t kPiece = 0xFFFFFFF;
    StatusCode st = StatusOk;
    for (int64_t y = 0; y < rows; ++y)
        for (int64_t x = 0; x < elements; x += kPiece) {
            float* p = rowAt(d, y, step) + x;
            // Statuses of 0 and above do not stop the loop; a negative one returns at once. The
            // last piece's status is the one returned.
            st = thresholdBelow_32f(p, p, int32_t(std::min(kPiece, elements - x)), 0.0f);
            if (st < 0) return st;
        }
    return st;
}

StatusCode raise16s(int16_t* d, int64_t step, int64_t width, int64_t rows) {
    if (step < kLimit31 && width * rows < kLimit31)
        return thresholdBelow_16s_C1R(d, int32_t(step), d, int32_t(step), {int32_t(width), int32_t(rows)}, 0);
    // The same split as raise32f, with pieces of 1 << 30 elements.
    constexpr int64_t kPiece = int64_t(1) << 30;
    StatusCode st = StatusOk;
    for (int64_t y = 0; y < rows; ++y)
        for (int64_t x = 0; x < width; x += kPiece) {
            int16_t* p = rowAt(d, y, step) + x;
            // Each piece goes as a one-row region of at most 1 << 30 elements.
            st = thresholdBelow_16s_C1R(p, 0x7FFFFFFF, p, 0x7FFFFFFF, {int32_t(std::min(kPiece, width - x)), 1}, 0);
            if (st < 0) return st;
        }
    return st;
}

// d = a - b over the ROI, by the form's subtraction; raise: 16s and 32f
// differences below 0 become 0.
template <class CF>
StatusCode subtractL(const typename CF::T* a, int64_t aStep, const typename CF::T* b, int64_t bStep,
                     typename CF::T* d, int64_t dStep, ImageSizeL roi, bool raise) {
    // The subtraction works element by element, so channels are folded into the width. An 8u C3
    // row of 10 pixels is 30 elements.
    const int64_t elements = roi.width * CF::C;
    return byStrips(roi.height, elements * CF::kElement, [&](int64_t y, int64_t n) -> StatusCode {
        const auto* ra = strip(a, aStep, y);
        const auto* rb = strip(b, bStep, y);
        auto* rd = strip(d, dStep, y);
        const ImageSizeL part{roi.width, n};
        // The 8u subtraction takes the subtrahend first: rb, then ra, gives ra - rb stopped at 0.
        // This needs no raise afterwards.
        if constexpr (CF::type == PixelType8u) {
            // The region subtraction where its 32-bit counts hold the strip,
            // else row by row in pieces.
            if (aStep < kLimit31 && bStep < kLimit31 && dStep < kLimit31 && elements * n < kLimit31)
                return sub_8u_C1RSfs(rb, int32_t(bStep), ra, int32_t(aStep), rd, int32_t(dStep),
                                     {int32_t(elements), int32_t(n)}, 0);
            // Each piece is a one-row region whose three steps equal its length, so a step never
            // has to cover more than one row.
            constexpr int64_t kPiece = int64_t(1) << 30;
            for (int64_t r = 0; r < n; ++r)
                for (int64_t x = 0; x < elements; x += kPiece) {
                    const int32_t len = int32_t(std::min(kPiece, elements - x));
                    const StatusCode st = sub_8u_C1RSfs(rowAt(rb, r, bStep) + x, len, rowAt(ra, r, aStep) + x, len,
                                                        rowAt(rd, r, dStep) + x, len, {len, 1}, 0);
                    if (st != StatusOk) return st;
                }
            return StatusOk;
        } else if constexpr (CF::type == PixelType16u) {
            // The 16u subtraction stops at 0 as well, so raise plays no part here.
            return sub_16u_C1RSfs_L(rb, bStep, ra, aStep, rd, dStep, part, 0);
        } else if constexpr (CF::type == PixelType16s) {
            const StatusCode st = sub_16s_C1RSfs_L(rb, bStep, ra, aStep, rd, dStep, part, 0);
            // The raise runs right after the strip is written, while that strip is still fresh in
            // the cache. With one channel, the width equals the element count.
            return st != StatusOk || !raise ? st : raise16s(rd, dStep, roi.width, n);
        } else {
            // sub32fL is null for the integer forms, but this branch only instantiates for 32f.
            // The same operand order gives ra - rb.
            const StatusCode st = CF::sub32fL(rb, bStep, ra, aStep, rd, dStep, part);
            return st != StatusOk || !raise ? st : raise32f(rd, dStep, elements, n);
        }
    });
}

// ---------------------------------------------------------------------------
// Opening and closing drivers, 8u to 32f
// ---------------------------------------------------------------------------

template <class CF>
StatusCode stepL(bool dilate, const typename CF::T* s, int64_t sStep, typename CF::T* d, int64_t dStep,
                 ImageSizeL roi, int word, const typename CF::T* value, const DilateErodeSpecL* spec,
                 uint8_t* buffer) {
    // Both export functions take the same arguments, so the only choice made here is which one to
    // call.
    const auto fn = dilate ? CF::dilateL : CF::erodeL;
    return fn(s, sStep, d, dStep, roi, word, value, spec, buffer);
}

// The temporary image follows the steps' area: twice the largest step work
// size that the buffer size reserves, for the call's ROI and the mask of the
// spec (as given).
int64_t tempOffset(ImageSizeL roi, const MorphSpecL* pSpec, PixelTypeCode type, int64_t channels) {
    // The mask is taken as it was given at Init, not rounded to odd. stepArea rounds it itself,
    // just as GetBufferSize does.
    const BinaryMask m = specLBinaryMask(specAt(pSpec, kMaskSpec));
    // This matches the front of the buffer that GetBufferSize reserves when the call's ROI equals
    // the ROI it was given.
    return 2 * int64_t(stepArea(roi, {m.width, m.height}, type, channels));
}

// The checks of the opening and closing (and, after their own first test, of
// the top-hat and black-hat).
StatusCode checkOpenCloseL(const void* pSrc, int64_t srcStep, const void* pDst, int64_t dstStep, ImageSizeL roi,
                           int border, const void* pValue, const MorphSpecL* pSpec, const uint8_t* pBuffer,
                           int64_t pixelBytes, int64_t elementBytes, ParsedBorder* parsed) {
    // The order of these tests sets which error wins; the border word is parsed only after the
    // sizes and steps are known good.
    if (!pSrc || !pDst || !pSpec || !pBuffer) return StatusNullPointer;
    // Only the fixed-value kind needs the value, so a null pValue is accepted with the other
    // kinds.
    if ((border & kKindMask) == BorderFixedValue && !pValue) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (beyondLimit(roi)) return StatusSizeTooLarge;
    // pixelBytes is the number of bytes per pixel; the 1u drivers pass 1, so their step test
    // counts one byte per pixel.
    if (srcStep < roi.width * pixelBytes || dstStep < roi.width * pixelBytes) return StatusBadStep;
    if (srcStep % elementBytes != 0 || dstStep % elementBytes != 0) return StatusMisalignedStep;
    StatusCode st = StatusOk;
    *parsed = parse(border, &st);
    if (st != StatusOk) return st;
    // This is the stricter limit that the steps below need. It is tested only after the border
    // word has been parsed.
    if (atOrBeyondLimit(roi)) return StatusSizeTooLarge;
    return StatusOk;
}

// The opening erodes and then dilates; the closing dilates and then erodes. Hence the first step
// is dilation exactly when open is false.
template <class CF>
StatusCode morphOpenCloseDriver_L(bool open, const typename CF::T* pSrc, int64_t srcStep, typename CF::T* pDst,
                                  int64_t dstStep, ImageSizeL roi, int border, const typename CF::T* pValue,
                                  const MorphSpecL* pSpec, uint8_t* pBuffer) {
    using T = typename CF::T;
    ParsedBorder p;
    if (const StatusCode st = checkOpenCloseL(pSrc, srcStep, pDst, dstStep, roi, border, pValue, pSpec, pBuffer,
                                                  CF::kPixel, CF::kElement, &p);
        st != StatusOk)
        return st;
    // A spec that has been copied or moved since Init is refused before any pixel is read.
    if (!specInPlace(pSpec)) return StatusBadSpec;
    T* temp = reinterpret_cast<T*>(pBuffer + tempOffset(roi, pSpec, CF::type, CF::C));
    const DilateErodeSpecL* maskSpec = specAt(pSpec, kMaskSpec);
    const DilateErodeSpecL* secondSpec = specAt(pSpec, kSecondSpec);
    // The direct path is used when no side is read from memory. The first step gets the whole
    // border word, and the second step gets only the parsed kind and borders the temporary image.
    if (p.first == 0 && p.second == 0) {
        // The temporary image's rows are padded up to 32 bytes. For example, 10 pixels of 8u C3
        // are 30 bytes, padded to 32.
        const int64_t tempStep = (roi.width * CF::kPixel + 31) / 32 * 32;
        const StatusCode st = stepL<CF>(!open, pSrc, srcStep, temp, tempStep, roi, border, pValue, maskSpec, pBuffer);
        if (st != StatusOk) return st;
        return stepL<CF>(open, temp, tempStep, pDst, dstStep, roi, p.kind, pValue, secondSpec, pBuffer);
    }
    // Enlarged: the first step covers the ROI grown, on each first-group
    // side, by the reach of the second step's mask, reading the source there;
    // the second step then reads those values instead of a border.
    const GridReach g = specLGridReach(secondSpec);
    // The reach is taken from the second step's mask. Example: a grid of width 5 with anchorX 2
    // gives left = 2 and right = 2.
    const int64_t left = (p.first & BorderReadLeft) ? g.anchorX : 0;
    const int64_t right = (p.first & BorderReadRight) ? g.width - g.anchorX - 1 : 0;
    const int64_t top = (p.first & BorderReadTop) ? g.anchorY : 0;
    const int64_t bottom = (p.first & BorderReadBottom) ? g.height - g.anchorY - 1 : 0;
    const ImageSizeL region{roi.width + left + right, roi.height + top + bottom};
    // The enlarged temporary image is packed with no row padding, so its step is exactly the
    // region's row bytes.
    const int64_t gstep = region.width * CF::kPixel;
    // The source pointer moves up by top rows and left by left pixels (left·C elements). The first
    // step then reads the real pixels around the ROI on both groups' sides.
    const StatusCode st = stepL<CF>(!open, rowAt(pSrc, -top, srcStep) - left * CF::C, srcStep, temp, gstep, region,
                                    p.kind | p.second | p.first, pValue, maskSpec, pBuffer);
    if (st != StatusOk) return st;
    // The second step starts at the ROI's corner inside the temporary image. Its first-group flags
    // make it read the extra rows and columns there instead of building a border.
    return stepL<CF>(open, rowAt(temp, top, gstep) + left * CF::C, gstep, pDst, dstStep, roi, p.kind | p.first, pValue,
                     secondSpec, pBuffer);
}

// ---------------------------------------------------------------------------
// Opening and closing driver, 1u
// ---------------------------------------------------------------------------

StatusCode morphOpenCloseDriver_1u_L(bool open, const uint8_t* pSrc, int64_t srcStep, int srcBit, uint8_t* pDst,
                                     int64_t dstStep, int dstBit, ImageSizeL roi, int border, const uint8_t* pValue,
                                     const MorphSpecL* pSpec, uint8_t* pBuffer) {
    ParsedBorder p;
    // One byte per pixel in the step test, as the 8u forms.
    if (const StatusCode st = checkOpenCloseL(pSrc, srcStep, pDst, dstStep, roi, border, pValue, pSpec,
                                                    pBuffer, 1, 1, &p);
        st != StatusOk)
        return st;
    if (!specInPlace(pSpec)) return StatusBadSpec;
    // The 1u forms share the same buffer layout, with type 1u and one channel.
    uint8_t* temp = pBuffer + tempOffset(roi, pSpec, PixelType1u, 1);
    const DilateErodeSpecL* maskSpec = specAt(pSpec, kMaskSpec);
    const DilateErodeSpecL* secondSpec = specAt(pSpec, kSecondSpec);
    // These are the binary step exports, chosen in the same order as for the other forms: erosion
    // first for the opening.
    const auto first = open ? kbriErode_1u_C1R_L : kbriDilate_1u_C1R_L;
    const auto second = open ? kbriDilate_1u_C1R_L : kbriErode_1u_C1R_L;
    if (p.first == 0 && p.second == 0) {
        // The temporary rows take roi.width bytes padded to 32 bytes, with their bits starting at
        // bit 0.
        const int64_t tempStep = (roi.width + 31) / 32 * 32;
        const StatusCode st =
            first(pSrc, srcStep, srcBit, temp, tempStep, 0, roi, border, pValue, maskSpec, pBuffer);
        if (st != StatusOk) return st;
        return second(temp, tempStep, 0, pDst, dstStep, dstBit, roi, p.kind, pValue, secondSpec, pBuffer);
    }
    // The first step moves the source's bit offset by the enlargement, which
    // would make a bad one look valid: refuse it as the first step does on the
    // direct path, before any byte outside the rows is read.
    if (bitOffsetBad(srcBit)) return StatusBadSize;
    const BinaryMask m = specLBinaryMask(secondSpec);
    // The binary mask's own anchor gives the reach for each first-group side.
    const int64_t left = (p.first & BorderReadLeft) ? m.anchorX : 0;
    const int64_t right = (p.first & BorderReadRight) ? m.width - m.anchorX - 1 : 0;
    const int64_t top = (p.first & BorderReadTop) ? m.anchorY : 0;
    const int64_t bottom = (p.first & BorderReadBottom) ? m.height - m.anchorY - 1 : 0;
    const ImageSizeL region{roi.width + left + right, roi.height + top + bottom};
    const int64_t gstep = region.width;
    // The binary steps ignore bits 8-11: the first-step-only sides go to the
    // first step as first-group flags, so it reads exactly the sides named.
    const int64_t bit = srcBit - left;
    const uint8_t* src = rowAt(pSrc, -top, srcStep) + (bit >> 3);
    const StatusCode st = first(src, srcStep, int(bit & 7), temp, gstep, 0, region,
                                p.kind | p.first | (p.second >> 4), pValue, maskSpec, pBuffer);
    if (st != StatusOk) return st;
    // The first step wrote the region from bit 0, so the ROI's first pixel lies left bits in: byte
    // left / 8, bit left % 8. Here left is never negative.
    return second(rowAt(temp, top, gstep) + left / 8, gstep, int(left % 8), pDst, dstStep, dstBit, roi,
                  p.kind | p.first, pValue, secondSpec, pBuffer);
}

// ---------------------------------------------------------------------------
// Top-hat, black-hat and gradient
// ---------------------------------------------------------------------------

template <class CF>
StatusCode hatL(bool top, const typename CF::T* pSrc, int64_t srcStep, typename CF::T* pDst, int64_t dstStep,
                ImageSizeL roi, int border, const typename CF::T* pValue, const MorphSpecL* pSpec, uint8_t* pBuffer) {
    // This limit is tested ahead of the null pointers, so at or beyond the limit the error is
    // StatusSizeTooLarge whatever the pointers are.
    if (atOrBeyondLimit(roi)) return StatusSizeTooLarge;
    ParsedBorder p;
    if (const StatusCode st = checkOpenCloseL(pSrc, srcStep, pDst, dstStep, roi, border, pValue, pSpec, pBuffer,
                                                  CF::kPixel, CF::kElement, &p);
        st != StatusOk)
        return st;
    // The difference reads the source after the opening wrote the destination.
    if (static_cast<const void*>(pSrc) == pDst) return StatusInPlaceNotSupported;
    // The top-hat runs the opening and the black-hat runs the closing, each straight into the
    // destination.
    const StatusCode st =
        morphOpenCloseDriver_L<CF>(top, pSrc, srcStep, pDst, dstStep, roi, border, pValue, pSpec, pBuffer);
    if (st != StatusOk) return st;
    // Mode flag 0, the value Init sets, makes 16s and 32f differences below 0 become 0.
    const bool raise = readField<int32_t>(pSpec, kModeFlag) == 0;
    // Top-hat: source minus opening. Black-hat: closing minus source. Each result is written over
    // the destination.
    return top ? subtractL<CF>(pSrc, srcStep, pDst, dstStep, pDst, dstStep, roi, raise)
               : subtractL<CF>(pDst, dstStep, pSrc, srcStep, pDst, dstStep, roi, raise);
}

// Per row, d = a AND NOT b over roi.width bits at the given bit offsets. Every call returns
// StatusOk.
StatusCode andNotRowsL(const uint8_t* a, int64_t aStep, int aBit, const uint8_t* b, int64_t bStep, int bBit,
                       uint8_t* d, int64_t dStep, int dBit, ImageSizeL roi) {
    for (int64_t y = 0; y < roi.height; ++y)
        andNotBits_1u(a + y * aStep, aBit, b + y * bStep, bBit, d + y * dStep, dBit, roi.width);
    return StatusOk;
}

StatusCode hatL_1u(bool top, const uint8_t* pSrc, int64_t srcStep, int srcBit, uint8_t* pDst, int64_t dstStep,
                   int dstBit, ImageSizeL roi, int border, const uint8_t* pValue, const MorphSpecL* pSpec,
                   uint8_t* pBuffer) {
    if (atOrBeyondLimit(roi)) return StatusSizeTooLarge;
    ParsedBorder p;
    if (const StatusCode st = checkOpenCloseL(pSrc, srcStep, pDst, dstStep, roi, border, pValue, pSpec,
                                                    pBuffer, 1, 1, &p);
        st != StatusOk)
        return st;
    if (pSrc == pDst) return StatusInPlaceNotSupported;
    const StatusCode st = morphOpenCloseDriver_1u_L(top, pSrc, srcStep, srcBit, pDst, dstStep, dstBit, roi, border,
                                                    pValue, pSpec, pBuffer);
    if (st != StatusOk) return st;
    // Top-hat: source pixels that the opening cleared. Black-hat: pixels that the closing set and
    // the source lacks.
    return top ? andNotRowsL(pSrc, srcStep, srcBit, pDst, dstStep, dstBit, pDst, dstStep, dstBit, roi)
               : andNotRowsL(pDst, dstStep, dstBit, pSrc, srcStep, srcBit, pDst, dstStep, dstBit, roi);
}

// The gradient's checks differ per form: 32f with three or four channels
// tests the border word before the sizes, the 32f forms leave a null value to
// the dilation step.
template <class CF>
StatusCode checkGradientL(const void* pSrc, int64_t srcStep, const void* pDst, int64_t dstStep, ImageSizeL roi,
                          int border, const void* pValue, const MorphSpecL* pSpec, const uint8_t* pBuffer) {
    // The 32f forms skip the null-value test and leave it to the dilation step. The three- and
    // four-channel 32f forms report a bad border word before the size and step tests.
    constexpr bool kFloat = CF::type == PixelType32f;
    constexpr bool kBorderEarly = kFloat && CF::C > 1;
    // The limit test comes first, even ahead of the null pointers.
    if (roi.height >= kLimit31 || roi.width >= kLimit31) return StatusSizeTooLarge;
    if (!pSrc || !pDst || !pSpec || !pBuffer) return StatusNullPointer;
    if (!kFloat && (border & kKindMask) == BorderFixedValue && !pValue) return StatusNullPointer;
    StatusCode parsed = StatusOk;
    parse(border, &parsed);
    if (kBorderEarly && parsed != StatusOk) return parsed;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    // One channel's worth; a shorter step for all channels is the steps' to refuse.
    if (srcStep < roi.width * CF::kElement || dstStep < roi.width * CF::kElement) return StatusBadStep;
    if (srcStep % CF::kElement != 0 || dstStep % CF::kElement != 0) return StatusMisalignedStep;
    // For the forms other than three- and four-channel 32f, the parse result is returned only
    // after every other test has passed.
    return parsed;
}

template <class CF>
StatusCode gradientL(const typename CF::T* pSrc, int64_t srcStep, typename CF::T* pDst, int64_t dstStep,
                     ImageSizeL roi, int border, const typename CF::T* pValue, const MorphSpecL* pSpec,
                     uint8_t* pBuffer) {
    using T = typename CF::T;
    if (const StatusCode st = checkGradientL<CF>(pSrc, srcStep, pDst, dstStep, roi, border, pValue, pSpec, pBuffer);
        st != StatusOk)
        return st;
    if (static_cast<const void*>(pSrc) == pDst) return StatusInPlaceNotSupported;
    if (!specInPlace(pSpec)) return StatusBadSpec;
    T* temp = reinterpret_cast<T*>(pBuffer + tempOffset(roi, pSpec, CF::type, CF::C));
    const int64_t tempStep = (roi.width * CF::kPixel + 31) / 32 * 32;
    // Dilation with the mask's spec goes into the destination. The mask 0xFF keeps the kind and
    // the low side bits and drops bits 8 to 11.
    StatusCode st = stepL<CF>(true, pSrc, srcStep, pDst, dstStep, roi, border & 0xFF, pValue,
                              specAt(pSpec, kMaskSpec), pBuffer);
    if (st != StatusOk) return st;
    // Erosion into the temporary image uses the second-step spec, which is the reflected mask
    // unless the mode has changed the field.
    st = stepL<CF>(false, pSrc, srcStep, temp, tempStep, roi, border & 0xFF, pValue, specAt(pSpec, kSecondSpec),
                   pBuffer);
    if (st != StatusOk) return st;
    // The 16s and 32f gradients keep negative differences.
    return subtractL<CF>(pDst, dstStep, temp, tempStep, pDst, dstStep, roi, false);
}

StatusCode gradientL_1u(const uint8_t* pSrc, int64_t srcStep, int srcBit, uint8_t* pDst, int64_t dstStep, int dstBit,
                        ImageSizeL roi, int border, const uint8_t* pValue, const MorphSpecL* pSpec, uint8_t* pBuffer) {
    if (roi.height >= kLimit31 || roi.width >= kLimit31) return StatusSizeTooLarge;
    if (!pSrc || !pDst || !pSpec || !pBuffer) return StatusNullPointer;
    if (bitOffsetBad(srcBit) || bitOffsetBad(dstBit)) return StatusBadSize;
    if ((border & kKindMask) == BorderFixedValue && !pValue) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    // Bits are packed eight to a byte, so the step needs only ceil(width / 8) bytes. A width of 10
    // gives 2 bytes.
    const int64_t rowBytes = (roi.width + 7) / 8;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    StatusCode st = StatusOk;
    parse(border, &st);
    if (st != StatusOk) return st;
    // The reflect kind passes the parse but is refused for the 1u gradient.
    if ((border & kKindMask) == BorderReflect) return StatusBadBorder;
    if (pSrc == pDst) return StatusInPlaceNotSupported;
    if (!specInPlace(pSpec)) return StatusBadSpec;
    uint8_t* temp = pBuffer + tempOffset(roi, pSpec, PixelType1u, 1);
    // Sized in bytes as for the opening and closing, which is more than the bits need.
    const int64_t tempStep = (roi.width + 31) / 32 * 32;
    // Unlike the other forms, both binary steps get the whole border word.
    st = kbriDilate_1u_C1R_L(pSrc, srcStep, srcBit, pDst, dstStep, dstBit, roi, border, pValue,
                             specAt(pSpec, kMaskSpec), pBuffer);
    if (st != StatusOk) return st;
    // The erosion writes the temporary image at dstBit, so its bits line up with the destination's
    // for the bitwise difference.
    st = kbriErode_1u_C1R_L(pSrc, srcStep, srcBit, temp, tempStep, dstBit, roi, border, pValue,
                            specAt(pSpec, kSecondSpec), pBuffer);
    if (st != StatusOk) return st;
    // Gradient: pixels set by the dilation and cleared by the erosion.
    return andNotRowsL(pDst, dstStep, dstBit, temp, tempStep, dstBit, pDst, dstStep, dstBit, roi);
}

// Op is a template argument, so each export keeps only one case of this switch. Every value not
// listed reaches the gradient.
template <class CF, MorphOperation Op>
StatusCode morphL(const typename CF::T* pSrc, int64_t srcStep, typename CF::T* pDst, int64_t dstStep, ImageSizeL roi,
                  int border, const typename CF::T* pValue, const MorphSpecL* pSpec, uint8_t* pBuffer) {
    switch (Op) {
        case MorphOperation::Open:
        case MorphOperation::Close:
            return morphOpenCloseDriver_L<CF>(Op == MorphOperation::Open, pSrc, srcStep, pDst, dstStep, roi, border,
                                              pValue, pSpec, pBuffer);
        case MorphOperation::Tophat:
        case MorphOperation::Blackhat:
            return hatL<CF>(Op == MorphOperation::Tophat, pSrc, srcStep, pDst, dstStep, roi, border, pValue, pSpec,
                            pBuffer);
        default:
            return gradientL<CF>(pSrc, srcStep, pDst, dstStep, roi, border, pValue, pSpec, pBuffer);
    }
}

// This is the bit-offset twin of morphL. It has the same switch, and every value not listed
// likewise reaches the gradient.
template <MorphOperation Op>
StatusCode morphL_1u(const uint8_t* pSrc, int64_t srcStep, int srcBit, uint8_t* pDst, int64_t dstStep, int dstBit,
                     ImageSizeL roi, int border, const uint8_t* pValue, const MorphSpecL* pSpec, uint8_t* pBuffer) {
    switch (Op) {
        case MorphOperation::Open:
        case MorphOperation::Close:
            return morphOpenCloseDriver_1u_L(Op == MorphOperation::Open, pSrc, srcStep, srcBit, pDst, dstStep, dstBit,
                                             roi, border, pValue, pSpec, pBuffer);
        case MorphOperation::Tophat:
        case MorphOperation::Blackhat:
            return hatL_1u(Op == MorphOperation::Tophat, pSrc, srcStep, srcBit, pDst, dstStep, dstBit, roi, border,
                           pValue, pSpec, pBuffer);
        default:
            return gradientL_1u(pSrc, srcStep, srcBit, pDst, dstStep, dstBit, roi, border, pValue, pSpec, pBuffer);
    }
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Spec companions and mode
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriMorphGetSpecSize_L(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode dataType, int numChannels, int64_t* pSpecSize) { return kbr::morphGetSpecSize(roiSize, maskSize, dataType, numChannels, pSpecSize); }
// The buffer holds the two step areas followed by the temporary image that every composition uses.
KBR_API StatusCode KBR_CALL kbriMorphGetBufferSize_L(ImageSizeL roiSize, ImageSizeL maskSize, PixelTypeCode dataType, int numChannels, int64_t* pBufferSize) { return kbr::morphGetBufferSize(roiSize, maskSize, dataType, numChannels, pBufferSize); }
KBR_API StatusCode KBR_CALL kbriMorphInit_L(ImageSizeL roiSize, const uint8_t* pMask, ImageSizeL maskSize, PixelTypeCode dataType, int numChannels, MorphSpecL* pSpec) { return kbr::morphInit(roiSize, pMask, maskSize, dataType, numChannels, pSpec); }
// The MorphSpecL offsets and the placement check make the shared mode setting act on this layout.
KBR_API StatusCode KBR_CALL kbriMorphSetMode_L(MorphMode mode, MorphSpecL* pSpec) { return kbr::morphSetMode(mode, pSpec, kbr::kSpecLModeFields, kbr::specInPlaceForMode); }

// ---------------------------------------------------------------------------
// Compositions
// ---------------------------------------------------------------------------

#define KBR_MORPH_L_EXPORT(NAME, FORM, OP)                                                                         \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::T* pSrc, int64_t srcStep, kbr::FORM::T* pDst,               \
                                     int64_t dstStep, ImageSizeL roiSize, BorderWord borderType,                  \
                                     const kbr::FORM::T* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer) { \
        return kbr::morphL<kbr::FORM, kbr::OP>(pSrc, srcStep, pDst, dstStep, roiSize, borderType, pBorderValue,   \
                                               pSpec, pBuffer);                                                   \
    }
// The 1u exports add source and destination bit offsets and otherwise take the arguments of the
// other forms.
#define KBR_MORPH_L_1U_EXPORT(NAME, OP)                                                                             \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, uint8_t* pDst,        \
                                     int64_t dstStep, int dstBitOffset, ImageSizeL roiSize, BorderWord borderType, \
                                     const uint8_t* pBorderValue, const MorphSpecL* pSpec, uint8_t* pBuffer) {     \
        return kbr::morphL_1u<kbr::OP>(pSrc, srcStep, srcBitOffset, pDst, dstStep, dstBitOffset, roiSize,          \
                                       borderType, pBorderValue, pSpec, pBuffer);                                  \
    }

// Each operation has one 1u export and eight pixel-form exports, all bound to the same spec and
// buffer functions.
KBR_MORPH_L_1U_EXPORT(kbriMorphOpen_1u_C1R_L, kOpen)
KBR_MORPH_L_EXPORT(kbriMorphOpen_8u_C1R_L, Comp8uC1, kOpen)
KBR_MORPH_L_EXPORT(kbriMorphOpen_8u_C3R_L, Comp8uC3, kOpen)
KBR_MORPH_L_EXPORT(kbriMorphOpen_8u_C4R_L, Comp8uC4, kOpen)
KBR_MORPH_L_EXPORT(kbriMorphOpen_16s_C1R_L, Comp16sC1, kOpen)
KBR_MORPH_L_EXPORT(kbriMorphOpen_16u_C1R_L, Comp16uC1, kOpen)
KBR_MORPH_L_EXPORT(kbriMorphOpen_32f_C1R_L, Comp32fC1, kOpen)
KBR_MORPH_L_EXPORT(kbriMorphOpen_32f_C3R_L, Comp32fC3, kOpen)
KBR_MORPH_L_EXPORT(kbriMorphOpen_32f_C4R_L, Comp32fC4, kOpen)

KBR_MORPH_L_1U_EXPORT(kbriMorphClose_1u_C1R_L, kClose)
KBR_MORPH_L_EXPORT(kbriMorphClose_8u_C1R_L, Comp8uC1, kClose)
KBR_MORPH_L_EXPORT(kbriMorphClose_8u_C3R_L, Comp8uC3, kClose)
KBR_MORPH_L_EXPORT(kbriMorphClose_8u_C4R_L, Comp8uC4, kClose)
KBR_MORPH_L_EXPORT(kbriMorphClose_16s_C1R_L, Comp16sC1, kClose)
KBR_MORPH_L_EXPORT(kbriMorphClose_16u_C1R_L, Comp16uC1, kClose)
KBR_MORPH_L_EXPORT(kbriMorphClose_32f_C1R_L, Comp32fC1, kClose)
KBR_MORPH_L_EXPORT(kbriMorphClose_32f_C3R_L, Comp32fC3, kClose)
KBR_MORPH_L_EXPORT(kbriMorphClose_32f_C4R_L, Comp32fC4, kClose)

KBR_MORPH_L_1U_EXPORT(kbriMorphTophat_1u_C1R_L, kTophat)
KBR_MORPH_L_EXPORT(kbriMorphTophat_8u_C1R_L, Comp8uC1, kTophat)
KBR_MORPH_L_EXPORT(kbriMorphTophat_8u_C3R_L, Comp8uC3, kTophat)
KBR_MORPH_L_EXPORT(kbriMorphTophat_8u_C4R_L, Comp8uC4, kTophat)
KBR_MORPH_L_EXPORT(kbriMorphTophat_16s_C1R_L, Comp16sC1, kTophat)
KBR_MORPH_L_EXPORT(kbriMorphTophat_16u_C1R_L, Comp16uC1, kTophat)
KBR_MORPH_L_EXPORT(kbriMorphTophat_32f_C1R_L, Comp32fC1, kTophat)
KBR_MORPH_L_EXPORT(kbriMorphTophat_32f_C3R_L, Comp32fC3, kTophat)
KBR_MORPH_L_EXPORT(kbriMorphTophat_32f_C4R_L, Comp32fC4, kTophat)

KBR_MORPH_L_1U_EXPORT(kbriMorphBlackhat_1u_C1R_L, kBlackhat)
KBR_MORPH_L_EXPORT(kbriMorphBlackhat_8u_C1R_L, Comp8uC1, kBlackhat)
KBR_MORPH_L_EXPORT(kbriMorphBlackhat_8u_C3R_L, Comp8uC3, kBlackhat)
KBR_MORPH_L_EXPORT(kbriMorphBlackhat_8u_C4R_L, Comp8uC4, kBlackhat)
KBR_MORPH_L_EXPORT(kbriMorphBlackhat_16s_C1R_L, Comp16sC1, kBlackhat)
KBR_MORPH_L_EXPORT(kbriMorphBlackhat_16u_C1R_L, Comp16uC1, kBlackhat)
KBR_MORPH_L_EXPORT(kbriMorphBlackhat_32f_C1R_L, Comp32fC1, kBlackhat)
KBR_MORPH_L_EXPORT(kbriMorphBlackhat_32f_C3R_L, Comp32fC3, kBlackhat)
KBR_MORPH_L_EXPORT(kbriMorphBlackhat_32f_C4R_L, Comp32fC4, kBlackhat)

KBR_MORPH_L_1U_EXPORT(kbriMorphGradient_1u_C1R_L, kGradient)
KBR_MORPH_L_EXPORT(kbriMorphGradient_8u_C1R_L, Comp8uC1, kGradient)
KBR_MORPH_L_EXPORT(kbriMorphGradient_8u_C3R_L, Comp8uC3, kGradient)
KBR_MORPH_L_EXPORT(kbriMorphGradient_8u_C4R_L, Comp8uC4, kGradient)
KBR_MORPH_L_EXPORT(kbriMorphGradient_16s_C1R_L, Comp16sC1, kGradient)
KBR_MORPH_L_EXPORT(kbriMorphGradient_16u_C1R_L, Comp16uC1, kGradient)
KBR_MORPH_L_EXPORT(kbriMorphGradient_32f_C1R_L, Comp32fC1, kGradient)
KBR_MORPH_L_EXPORT(kbriMorphGradient_32f_C3R_L, Comp32fC3, kGradient)
KBR_MORPH_L_EXPORT(kbriMorphGradient_32f_C4R_L, Comp32fC4, kGradient)

#undef KBR_MORPH_L_EXPORT
#undef KBR_MORPH_L_1U_EXPORT
