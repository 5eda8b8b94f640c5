// Layout, analysis and sizes of the dilation and erosion specs: the bordered
// spec (and its binary form) and the spec with 64-bit sizes.
#include "morphology/morph_spec.h"

#include <algorithm>

#include "core/memory.h"
#include "kbrcv/morphology.h"

namespace kbr {
namespace {

// Bordered spec fields.
constexpr std::size_t kBsGrid = 0, kBsWidth = 8, kBsHeight = 12, kBsAnchorX = 16, kBsAnchorY = 20, kBsFlags = 24;
// Binary bordered spec fields.
constexpr std::size_t kBbCells = 0, kBbErodeCells = 8, kBbDilateCells = 16, kBbWidth = 24, kBbHeight = 28,
                      kBbAnchorX = 32, kBbAnchorY = 36, kBbRight = 40, kBbBottom = 44, kBbBandStep = 48,
                      kBbMode = 52;
// Spec with 64-bit sizes: the two part pointers, the mask part, the binary part.
constexpr std::size_t kSlMaskPart = 0, kSlBinaryPart = 8;
// Mask part fields: the width and height are 64-bit here, so the anchors and flags sit 8 bytes
// later than in the bordered spec.
constexpr std::size_t kMpGrid = 0, kMpWidth = 8, kMpHeight = 16, kMpAnchorX = 24, kMpAnchorY = 28, kMpFlags = 32;
// Binary part fields: width, height and band step are 64-bit, which pushes the mode to 64 and adds
// the recorded ROI width at 72.
constexpr std::size_t kBpCells = 0, kBpErodeCells = 8, kBpDilateCells = 16, kBpWidth = 24, kBpHeight = 32,
                      kBpAnchorX = 40, kBpAnchorY = 44, kBpRight = 48, kBpBottom = 52, kBpBandStep = 56,
                      kBpMode = 64, kBpInitWidth = 72;

// The mask placed in an odd grid: padAfter 0 puts it at the bottom right (an
// even dimension gains an unselected first column or row), 1 at the top left.
// Selected cells become 255.
void fillGrid(uint8_t* grid, int64_t gridWidth, int64_t gridHeight, const uint8_t* mask, int64_t maskWidth,
              int64_t maskHeight, int padAfter) {
    // Example: a 4×2 mask in a 5×3 grid with padAfter 0 gives x0 = 1 and y0 = 1, so column 0 and
    // row 0 stay unselected; an odd dimension gives an offset of 0 either way.
    const int64_t x0 = padAfter ? 0 : gridWidth - maskWidth;
    const int64_t y0 = padAfter ? 0 : gridHeight - maskHeight;
    // Every grid cell is written, the padding included, so the grid needs no prior clearing.
    for (int64_t y = 0; y < gridHeight; ++y) {
        uint8_t* row = grid + y * gridWidth;
        const int64_t my = y - y0;
        for (int64_t x = 0; x < gridWidth; ++x) {
            const int64_t mx = x - x0;
            const bool inside = my >= 0 && my < maskHeight && mx >= 0 && mx < maskWidth;
            // Any nonzero mask byte becomes 255, whatever its value.
            row[x] = inside && mask[my * maskWidth + mx] != 0 ? 255 : 0;
        }
    }
}

// An empty mask (n of 0) counts as nothing selected.
bool anySelected(const uint8_t* mask, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (mask[i] != 0) return true;
    return false;
}

// Pixels of the largest bordered block the engine builds: a top or bottom
// strip of 3·ay rows, a left or right strip of 3·ax columns, or the whole
// grown ROI when the grid is as wide or as tall as the ROI.
WideSize stripPixels(int64_t w, int64_t h, int64_t gridWidth, int64_t gridHeight) {
    // The anchors are the centre of the odd grid: a width of 5 gives ax = 2.
    const WideSize ax = (gridWidth - 1) / 2, ay = (gridHeight - 1) / 2;
    // The ROI grown by the grid on each axis, e.g. a width of 100 with a 5-wide grid gives 104.
    const WideSize grownW = WideSize(w) + gridWidth - 1, grownH = WideSize(h) + gridHeight - 1;
    // Example: a 100×100 ROI with a 5×5 grid gives ax = ay = 2 and grown sides of 104, so
    // max(6·104, 6·104) = 624 pixels.
    if (gridWidth < w && gridHeight < h) return std::max(3 * ay * grownW, 3 * ax * grownH);
    return grownW * grownH;
}

WideSize ringSize(int64_t w, int64_t gridWidth, int64_t gridHeight, int64_t e, int64_t c) {
    // One grid-wide row of all channels, then gridHeight ROI rows, each padded to 32, plus 16
    // elements. Example with w 100, c 1, e 1 and a 5×5 grid: 32 + 5·128 + 16 = 688 bytes.
    return align32(WideSize(c) * gridWidth * e) + WideSize(gridHeight) * align32(WideSize(w) * c * e) + 16 * e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bordered spec
// ---------------------------------------------------------------------------

WideSize engineBufferSize(ImageSizeL roi, ImageSizeL mask, PixelTypeCode type, int64_t channels) {
    // The grid is the mask rounded up to odd sides; e is the byte size of one channel element.
    const int64_t gridWidth = mask.width | 1, gridHeight = mask.height | 1, e = elementBytes(type);
    return align32(WideSize(channels) * e * stripPixels(roi.width, roi.height, gridWidth, gridHeight)) +
           ringSize(roi.width, gridWidth, gridHeight, e, channels) + 64;
}

BorderSizes morphologyBorderSizesWide(int64_t roiWidth, int64_t roiHeight, int64_t maskWidth, int64_t maskHeight,
                                      PixelTypeCode type, int64_t channels) {
    const WideSize gridWidth = maskWidth | 1, gridHeight = maskHeight | 1;
    // The spec is the fixed head, the grid cells, and 4·gridHeight·(gridWidth+1) bytes more; a 3×3
    // mask adds 9 + 48 bytes to the head.
    return BorderSizes{WideSize(kBorderSpecFixed) + gridWidth * gridHeight + 4 * gridHeight * (gridWidth + 1),
                       engineBufferSize({roiWidth, roiHeight}, {maskWidth, maskHeight}, type, channels)};
}

StatusCode morphologyBorderSizes(ImageSize roiSize, ImageSize maskSize, PixelTypeCode type, int channels,
                                 int* pSpecSize, int* pBufferSize) {
    const BorderSizes s =
        morphologyBorderSizesWide(roiSize.width, roiSize.height, maskSize.width, maskSize.height, type, channels);
    // Both sizes must fit 31 bits; if either does not, neither output is written.
    if (s.spec > kLimit31 || s.buffer > kLimit31) return StatusSizeTooLarge;
    // A null output pointer is skipped, so a caller can ask for just one of the sizes.
    if (pSpecSize) *pSpecSize = int(s.spec);
    if (pBufferSize) *pBufferSize = int(s.buffer);
    return StatusOk;
}

int64_t morphRingSize_L(ImageSizeL roiSize, ImageSizeL gridSize, PixelTypeCode type, int64_t channels) {
    // Takes the grid size, not the mask size, so callers must pass the odd grid sides to match the
    // ring term of engineBufferSize.
    return int64_t(ringSize(roiSize.width, gridSize.width, gridSize.height, elementBytes(type), channels));
}

uint32_t computeMorphMaskFlags_L(const uint8_t* grid, ImageSizeL gridSize) {
    // Both flags start set; a selected cell clears Empty, an unselected one clears AllOnes, and
    // the scan stops once both are gone. A zero-cell grid keeps both flags.
    uint32_t flags = MorphMaskAllOnes | MorphMaskEmpty;
    const int64_t n = gridSize.width * gridSize.height;
    for (int64_t i = 0; i < n && flags != 0; ++i) flags &= grid[i] != 0 ? ~MorphMaskEmpty : ~MorphMaskAllOnes;
    return flags;
}

void morphologyBorderSpecInit(const uint8_t* pMask, ImageSize maskSize, MorphologyBorderSpec* pSpec, int padAfter) {
    const int32_t gridWidth = maskSize.width | 1, gridHeight = maskSize.height | 1;
    // The grid goes right after the fixed head, so pSpec needs the spec size that
    // morphologyBorderSizes reports for this mask.
    uint8_t* grid = reinterpret_cast<uint8_t*>(pSpec) + kBorderSpecFixed;
    fillGrid(grid, gridWidth, gridHeight, pMask, maskSize.width, maskSize.height, padAfter);
    writeField<uint8_t*>(pSpec, kBsGrid, grid);
    writeField<int32_t>(pSpec, kBsWidth, gridWidth);
    writeField<int32_t>(pSpec, kBsHeight, gridHeight);
    // The anchor is always the grid centre; there is no caller anchor in this form.
    writeField<int32_t>(pSpec, kBsAnchorX, (gridWidth - 1) / 2);
    writeField<int32_t>(pSpec, kBsAnchorY, (gridHeight - 1) / 2);
    // The flags cover the padding too, so a mask with an even side never yields AllOnes.
    writeField<uint32_t>(pSpec, kBsFlags, computeMorphMaskFlags_L(grid, {gridWidth, gridHeight}));
}

// True when the stored pointer lies exactly offset bytes past base. A record copied byte for byte
// to another address fails this, since its pointers still lead into the old one.
bool pointsAt(const void* record, std::size_t field, const void* base, WideSize offset) {
    const auto stored = reinterpret_cast<std::uintptr_t>(readField<const uint8_t*>(record, field));
    return WideSize(stored) - WideSize(reinterpret_cast<std::uintptr_t>(base)) == offset;
}

// The grid pointer must lead just past this spec's own fixed head.
bool borderSpecInPlace(const MorphologyBorderSpec* pSpec) { return pointsAt(pSpec, kBsGrid, pSpec, kBorderSpecFixed); }

MaskGrid borderSpecMask(const MorphologyBorderSpec* pSpec) {
    // All four values come from the stored record; nothing is recomputed from the mask.
    return MaskGrid{readField<const uint8_t*>(pSpec, kBsGrid), readField<int32_t>(pSpec, kBsWidth),
                    readField<int32_t>(pSpec, kBsHeight), readField<uint32_t>(pSpec, kBsFlags)};
}

// ---------------------------------------------------------------------------
// Binary specs
// ---------------------------------------------------------------------------

WideSize binarySpecSize(int64_t maskWidth, int64_t maskHeight) {
    // Example: a 3×3 mask needs 9 bytes, padded to 16 after the fixed head.
    return WideSize(kBinarySpecFixed) + align16(WideSize(maskWidth) * maskHeight);
}

WideSize binaryWorkSize(int64_t w, int64_t maskWidth, int64_t maskHeight) {
    const WideSize mw = maskWidth, mh = maskHeight;
    // Example with w 100 and a 3×3 mask: filter = 320 + 32 + 3·128 + 32 = 768.
    const WideSize filter = align32((w + mw - 1) * mh) + align32(mw) + mh * align32(w) + 32;
    // For the same example: scratch = 132·10 + 120 + 40 = 1480.
    const WideSize scratch = (w + WideSize(32)) * (mh * mh + 1) + 40 * mh + 40;
    // For the same example: total = 1480 + 80 + 16 + 48 + 64 = 1688.
    const WideSize total = std::max(filter, scratch) + align16(24 * mh) + align16(mw * mh) + 16 * mh + 64;
    // For the same example, the first term, 6·416 + 16 = 2512, is the larger one and is returned.
    return std::max(2 * mh * align16(4 * (w + mw)) + 16, total);
}

int64_t binaryBandStep(int64_t roiWidth, int64_t maskWidth) {
    // The bytes that hold the grown row as bits, rounded up: ROI 100 with mask width 3 gives (102
    // + 7) / 8 = 13.
    const WideSize bytes = (WideSize(roiWidth) + maskWidth - 1 + 7) / 8;
    // The larger of the ROI width and that byte count, padded to 16: the example gives 112.
    return int64_t(align16(std::max<WideSize>(roiWidth, bytes)));
}

void morphologyBorderSpecInit_1u(int64_t roiWidth, const uint8_t* pMask, ImageSize maskSize, Point anchor,
                                 MorphologyBorderSpec* pSpec, uint8_t*) {
    // The mask as given, not widened to an odd grid.
    const int64_t n = int64_t(maskSize.width) * maskSize.height;
    uint8_t* copy = reinterpret_cast<uint8_t*>(pSpec) + kBinarySpecFixed;
    // With no selected cell the copy is zeroed, the erode and dilate pointers are null, the anchor
    // and reach fields are 0, and the mode is Empty.
    const bool general = anySelected(pMask, n);
    if (general) copyBytes(pMask, copy, n);
    else zeroBytes(copy, n);
    writeField<uint8_t*>(pSpec, kBbCells, copy);
    writeField<uint8_t*>(pSpec, kBbErodeCells, general ? copy : nullptr);
    writeField<uint8_t*>(pSpec, kBbDilateCells, general ? copy : nullptr);
    writeField<int32_t>(pSpec, kBbWidth, maskSize.width);
    writeField<int32_t>(pSpec, kBbHeight, maskSize.height);
    // This form keeps the caller's anchor, unlike the centred anchor of the 64-bit form.
    writeField<int32_t>(pSpec, kBbAnchorX, general ? anchor.x : 0);
    writeField<int32_t>(pSpec, kBbAnchorY, general ? anchor.y : 0);
    // The reach right of and below the anchor: width 5 with anchor x 1 gives 3.
    writeField<int32_t>(pSpec, kBbRight, general ? maskSize.width - anchor.x - 1 : 0);
    writeField<int32_t>(pSpec, kBbBottom, general ? maskSize.height - anchor.y - 1 : 0);
    // Kept for the record's readers; the operations size their bands from
    // the call's own ROI width.
    const int64_t bandStep = general ? binaryBandStep(roiWidth, maskSize.width) : 0;
    // Clamped so the 64-bit step fits the 32-bit field.
    writeField<int32_t>(pSpec, kBbBandStep, int32_t(std::min<int64_t>(bandStep, kLimit31)));
    writeField<int32_t>(pSpec, kBbMode, general ? BinaryMaskGeneral : BinaryMaskEmpty);
}

// The cell pointer must lead just past this spec's fixed head.
bool binarySpecInPlace(const MorphologyBorderSpec* pSpec) { return pointsAt(pSpec, kBbCells, pSpec, kBinarySpecFixed); }

BinaryMask binaryBorderSpecMask(const MorphologyBorderSpec* pSpec) {
    // The empty flag is read back from the mode rather than by scanning the cells.
    return BinaryMask{readField<const uint8_t*>(pSpec, kBbCells),
                      readField<int32_t>(pSpec, kBbWidth),
                      readField<int32_t>(pSpec, kBbHeight),
                      readField<int32_t>(pSpec, kBbAnchorX),
                      readField<int32_t>(pSpec, kBbAnchorY),
                      readField<int32_t>(pSpec, kBbMode) == BinaryMaskEmpty};
}

// ---------------------------------------------------------------------------
// Spec with 64-bit sizes
// ---------------------------------------------------------------------------

WideSize maskPartSize(int64_t maskWidth, int64_t maskHeight) {
    const WideSize gridWidth = maskWidth | 1, gridHeight = maskHeight | 1;
    // The same grid-based count as the bordered spec, with the mask part header in place of the
    // fixed head.
    return WideSize(kMaskPartHead) + gridWidth * gridHeight + 4 * gridHeight * (gridWidth + 1);
}

WideSize dilateErodeSpecSize(ImageSizeL roi, ImageSizeL mask) {
    // Room for the mask part, the binary work area and 16 bytes more.
    return maskPartSize(mask.width, mask.height) + binaryWorkSize(roi.width, mask.width, mask.height) + 16;
}

WideSize dilateErodeBufferSize(ImageSizeL roi, ImageSizeL mask, PixelTypeCode type, int64_t channels) {
    // One buffer serves either the grid engine or the binary path, so it takes the larger of the
    // two.
    return std::max(engineBufferSize(roi, mask, type, channels), binaryWorkSize(roi.width, mask.width, mask.height));
}

void dilateErodeSpecInit_L(int64_t roiWidth, const uint8_t* pMask, ImageSizeL maskSize, DilateErodeSpecL* pSpec) {
    // The layout is the two pointers, then the mask part, then the binary part at the mask part's
    // computed size.
    uint8_t* maskPart = reinterpret_cast<uint8_t*>(pSpec) + kSpecLHead;
    uint8_t* binaryPart = maskPart + int64_t(maskPartSize(maskSize.width, maskSize.height));
    writeField<uint8_t*>(pSpec, kSlMaskPart, maskPart);
    writeField<uint8_t*>(pSpec, kSlBinaryPart, binaryPart);

    // Mask part: the mask at the bottom right of the odd grid.
    const int64_t gridWidth = maskSize.width | 1, gridHeight = maskSize.height | 1;
    uint8_t* grid = maskPart + kMaskPartHead;
    // padAfter 0 puts the mask at the bottom right of the grid.
    fillGrid(grid, gridWidth, gridHeight, pMask, maskSize.width, maskSize.height, 0);
    writeField<uint8_t*>(maskPart, kMpGrid, grid);
    writeField<int64_t>(maskPart, kMpWidth, gridWidth);
    writeField<int64_t>(maskPart, kMpHeight, gridHeight);
    writeField<int32_t>(maskPart, kMpAnchorX, int32_t((gridWidth - 1) / 2));
    writeField<int32_t>(maskPart, kMpAnchorY, int32_t((gridHeight - 1) / 2));
    writeField<uint32_t>(maskPart, kMpFlags, computeMorphMaskFlags_L(grid, {gridWidth, gridHeight}));

    // Binary part: the mask as given.
    const int64_t n = maskSize.width * maskSize.height;
    uint8_t* copy = binaryPart + kBinaryPartHead;
    const bool general = anySelected(pMask, n);
    if (general) copyBytes(pMask, copy, n);
    else zeroBytes(copy, n);
    // Centre of the mask as given, not of the grid: width 4 gives 1 here but 2 in the mask part.
    const int32_t ax = general ? int32_t((maskSize.width - 1) / 2) : 0;
    const int32_t ay = general ? int32_t((maskSize.height - 1) / 2) : 0;
    writeField<uint8_t*>(binaryPart, kBpCells, copy);
    writeField<uint8_t*>(binaryPart, kBpErodeCells, general ? copy : nullptr);
    writeField<uint8_t*>(binaryPart, kBpDilateCells, general ? copy : nullptr);
    writeField<int64_t>(binaryPart, kBpWidth, maskSize.width);
    writeField<int64_t>(binaryPart, kBpHeight, maskSize.height);
    writeField<int32_t>(binaryPart, kBpAnchorX, ax);
    writeField<int32_t>(binaryPart, kBpAnchorY, ay);
    writeField<int32_t>(binaryPart, kBpRight, general ? int32_t(maskSize.width - ax - 1) : 0);
    writeField<int32_t>(binaryPart, kBpBottom, general ? int32_t(maskSize.height - ay - 1) : 0);
    // Stored as 64 bits, so unlike the bordered form it is not clamped.
    writeField<int64_t>(binaryPart, kBpBandStep, general ? binaryBandStep(roiWidth, maskSize.width) : 0);
    writeField<int32_t>(binaryPart, kBpMode, general ? BinaryMaskGeneral : BinaryMaskEmpty);
    // The ROI width at init, read back by specLInitWidth.
    writeField<int64_t>(binaryPart, kBpInitWidth, roiWidth);
}

// The mask part right after the two pointers, its grid after its header, the
// binary part after the mask part (whose size follows from the grid), its
// copy of the mask after its header.
bool specLInPlace(const DilateErodeSpecL* pSpec, bool withBinaryPart) {
    // Where the mask part must be for this spec's address, not where the stored pointer says.
    const auto* maskPart = reinterpret_cast<const uint8_t*>(pSpec) + kSpecLHead;
    if (!pointsAt(pSpec, kSlMaskPart, maskPart, 0) || !pointsAt(maskPart, kMpGrid, maskPart, kMaskPartHead))
        return false;
    if (!withBinaryPart) return true;
    // The stored sides are already odd, and x|1 leaves an odd value unchanged, so this matches the
    // size used at init.
    const WideSize partBytes = maskPartSize(readField<int64_t>(maskPart, kMpWidth), readField<int64_t>(maskPart, kMpHeight));
    if (!pointsAt(pSpec, kSlBinaryPart, maskPart, partBytes)) return false;
    const uint8_t* binaryPart = readField<const uint8_t*>(pSpec, kSlBinaryPart);
    // Checked only after the binary part pointer itself has passed.
    return pointsAt(binaryPart, kBpCells, binaryPart, kBinaryPartHead);
}

MaskGrid specLMask(const DilateErodeSpecL* pSpec) {
    // Reads through the stored pointer and does not check the layout; specLInPlace does that.
    const auto* maskPart = readField<const uint8_t*>(pSpec, kSlMaskPart);
    return MaskGrid{readField<const uint8_t*>(maskPart, kMpGrid), readField<int64_t>(maskPart, kMpWidth),
                    readField<int64_t>(maskPart, kMpHeight), readField<uint32_t>(maskPart, kMpFlags)};
}

GridReach specLGridReach(const DilateErodeSpecL* pSpec) {
    const auto* maskPart = readField<const uint8_t*>(pSpec, kSlMaskPart);
    // Grid sides and anchors only, without the grid cells or flags.
    return GridReach{readField<int64_t>(maskPart, kMpWidth), readField<int64_t>(maskPart, kMpHeight),
                     readField<int32_t>(maskPart, kMpAnchorX), readField<int32_t>(maskPart, kMpAnchorY)};
}

BinaryMask specLBinaryMask(const DilateErodeSpecL* pSpec) {
    const auto* binaryPart = readField<const uint8_t*>(pSpec, kSlBinaryPart);
    return BinaryMask{readField<const uint8_t*>(binaryPart, kBpCells),
                      readField<int64_t>(binaryPart, kBpWidth),
                      readField<int64_t>(binaryPart, kBpHeight),
                      readField<int32_t>(binaryPart, kBpAnchorX),
                      readField<int32_t>(binaryPart, kBpAnchorY),
                      readField<int32_t>(binaryPart, kBpMode) == BinaryMaskEmpty};
}

int64_t specLInitWidth(const DilateErodeSpecL* pSpec) {
    // Two loads: the binary part pointer, then its recorded ROI width.
    return readField<int64_t>(readField<const uint8_t*>(pSpec, kSlBinaryPart), kBpInitWidth);
}

}  // namespace kbr
