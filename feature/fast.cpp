// FAST corners: the spec (FastNSpec) with its size and Init, the buffer
// size, the detector writing corner and score maps over a region, and the
// listing of a corner map.
//
// The spec lies at the first 8-byte boundary strictly after the first byte
// of the caller's block; that first byte holds the distance (1 to 8). Fields
// from there: int32 tag, pixel type, channels, image width and height,
// radius, N, orientation bins, flags, one unwritten int32, the float
// threshold, the int32 threshold the comparisons use, the address of the
// circle table and, with FastNOrientation, len sines, len cosines and
// bins * 0.15915494. Functions that take a spec refuse a first byte outside
// 1 to 8 before reading anything else, and the detector takes its circle
// from the checked radius, never through the stored address.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "core/export.h"
#include "core/float_bits.h"
#include "core/memory.h"
#include "core/rows.h"
#include "feature/fast_kernels.h"
#include "image/copy.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

constexpr int32_t kFastTag = 0x4B617390;

// Field offsets from the spec's start.
constexpr int kTag = 0, kPixelType = 4, kChannels = 8, kWidth = 12, kHeight = 16, kRadius = 20, kN = 24, kBins = 28,
              kFlags = 32, kThresholdFloat = 40, kThresholdInt = 44, kTable = 48, kOrientationTables = 56;

int32_t field(const uint8_t* spec, int at) {
    int32_t v;
    std::memcpy(&v, spec + at, 4);
    return v;
}
void setField(uint8_t* spec, int at, int32_t v) { std::memcpy(spec + at, &v, 4); }
void setFloat(uint8_t* spec, int at, float v) { std::memcpy(spec + at, &v, 4); }

// The spec inside a block whose first byte holds the distance; null when
// that byte is not 1 to 8.
const uint8_t* specOf(const uint8_t* block) {
    const uint8_t d = block[0];
    return d >= 1 && d <= 8 ? block + d : nullptr;
}

bool validFlags(int32_t flags) {
    if ((flags & FastNCornerMap) == 0 || (flags & ~0x27) != 0) return false;
    return (flags & FastNSuppression) == 0 || (flags & FastNScore) != 0;
}

// The checks shared by the size query and Init, from the pixel type on.
StatusCode checkParameters(int32_t radius, int32_t n, int32_t bins, int32_t flags, int32_t pixelType,
                           int32_t channels) {
    if (pixelType != PixelType8u) return StatusBadPixelType;
    if (channels != 1) return StatusUnsupportedChannels;
    if (!validFlags(flags)) return StatusBadArgument;
    if ((flags & FastNOrientation) != 0 && (bins < 1 || bins > 64)) return StatusOutOfRange;
    const FastCircle* circle = fastCircle(radius);
    if (circle == nullptr) return StatusBadArgument;
    if (n <= circle->len / 2 || n > circle->len) return StatusOutOfRange;
    return StatusOk;
}

StatusCode getSize(ImageSize roi, int32_t radius, int32_t n, int32_t bins, int32_t flags, int32_t pixelType,
                   int32_t channels, int* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const StatusCode s = checkParameters(radius, n, bins, flags, pixelType, channels);
    if (s != StatusOk) return s;
    *pSize = 8 * fastCircle(radius)->len + 68;
    return StatusOk;
}

// Truncation toward zero, saturated at 2^31 - 1 (a plain conversion would
// give INT_MIN there and make every pixel a corner).
int32_t integerThreshold(float t) { return t >= 2147483648.0f ? INT_MAX : int32_t(t); }

StatusCode init(ImageSize roi, int32_t radius, int32_t n, int32_t bins, int32_t flags, float threshold,
                int32_t pixelType, int32_t channels, uint8_t* pBlock) {
    if (pBlock == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (threshold < 0.0f || isNanBits(threshold)) return StatusBadThreshold;
    const StatusCode s = checkParameters(radius, n, bins, flags, pixelType, channels);
    if (s != StatusOk) return s;
    const FastCircle* circle = fastCircle(radius);
    // The first 8-byte boundary strictly after the first byte.
    const uint8_t d = uint8_t(8 - reinterpret_cast<std::uintptr_t>(pBlock) % 8);
    pBlock[0] = d;
    uint8_t* spec = pBlock + d;
    setField(spec, kTag, kFastTag);
    setField(spec, kPixelType, pixelType);
    setField(spec, kChannels, channels);
    setField(spec, kWidth, roi.width);
    setField(spec, kHeight, roi.height);
    setField(spec, kRadius, radius);
    setField(spec, kN, n);
    setField(spec, kBins, bins);
    setField(spec, kFlags, flags);
    setFloat(spec, kThresholdFloat, threshold);
    setField(spec, kThresholdInt, integerThreshold(threshold));
    const void* table = circle->xy;
    std::memcpy(spec + kTable, &table, sizeof table);
    if ((flags & FastNOrientation) != 0) {
        const int32_t len = circle->len;
        const float step = 6.2831855f / float(len);
        for (int32_t i = 0; i < len; ++i) {
            const double theta = double(float(i) * step);
            setFloat(spec, kOrientationTables + 4 * i, float(std::sin(theta)));
            setFloat(spec, kOrientationTables + 4 * (len + i), float(std::cos(theta)));
        }
        setFloat(spec, kOrientationTables + 8 * len, float(bins) * 0.15915494f);
    }
    return StatusOk;
}

StatusCode getBufferSize(const uint8_t* pSpec, ImageSize roi, int* pSize) {
    if (pSpec == nullptr || pSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t size = 6 * int64_t(roi.width) + 636;
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pSize = int(size);
    return StatusOk;
}

// The spec checks of the detector and the listing: tag, pixel type,
// channels, (detector only) image size, flags and bins.
StatusCode checkSpec(const uint8_t* spec, bool imageSize) {
    if (spec == nullptr || field(spec, kTag) != kFastTag) return StatusBadSpec;
    if (field(spec, kPixelType) != PixelType8u) return StatusBadPixelType;
    if (field(spec, kChannels) != 1) return StatusUnsupportedChannels;
    if (imageSize && (field(spec, kWidth) <= 0 || field(spec, kHeight) <= 0)) return StatusBadSize;
    const int32_t flags = field(spec, kFlags);
    if (!validFlags(flags)) return StatusBadArgument;
    if ((flags & FastNOrientation) != 0 && (field(spec, kBins) < 1 || field(spec, kBins) > 64))
        return StatusOutOfRange;
    return StatusOk;
}

// The first x' >= x below end with a non-zero byte, or end. Corner maps are
// mostly zero: sixteen bytes a step.
int64_t nextNonZero(const uint8_t* row, int64_t x, int64_t end) {
    for (; x + 16 <= end; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const unsigned zero = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        if (zero != 0xFFFF) return x + __builtin_ctz(~zero);
    }
    while (x < end && row[x] == 0) ++x;
    return x;
}

// ---------------------------------------------------------------------------
// The detector
// ---------------------------------------------------------------------------

class FastRun {
public:
    FastRun(const uint8_t* pSrc, int64_t srcStep, int64_t imageW, int64_t imageH, const FastCircle& circle,
            int32_t n, int32_t threshold, int32_t flags, int32_t bins)
        : src_(pSrc), srcStep_(srcStep), imageW_(imageW), imageH_(imageH), radius_(circle.radius), flags_(flags) {
        test_.len = circle.len;
        test_.n = n;
        test_.threshold = threshold;
        for (int32_t i = 0; i < circle.len; ++i)
            test_.off[i] = std::ptrdiff_t(srcStep) * circle.xy[2 * i + 1] + circle.xy[2 * i];
        if ((flags & FastNOrientation) != 0) fastOrientationInit(orientation_, circle.len, bins);
    }

    // Corners of the window [x0, x1) x [y0, y1) into the destinations, whose
    // first pixel is (dx0, dy0). Returns the number of corners written.
    int64_t run(int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t dx0, int64_t dy0, uint8_t* pCorner,
                int64_t cornerStep, uint8_t* pScore, int64_t scoreStep, uint8_t* pBuffer) {
        if (x0 >= x1 || y0 >= y1) return 0;
        if ((flags_ & FastNSuppression) != 0)
            return runSuppressed(x0, x1, y0, y1, dx0, dy0, pCorner, cornerStep, pScore, scoreStep, pBuffer);
        const bool scores = (flags_ & FastNScore) != 0;
        int64_t count = 0;
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* cls = rowAt(pCorner, y - dy0, cornerStep) + (x0 - dx0);
            uint8_t* score = scores ? rowAt(pScore, y - dy0, scoreStep) + (x0 - dx0) : nullptr;
            const int64_t found = fastDetectRun(test_, srcRow(y), x0, x1, cls, score);
            count += found;
            if ((flags_ & FastNOrientation) == 0 || found == 0) continue;
            for (int64_t i = nextNonZero(cls, 0, x1 - x0); i < x1 - x0; i = nextNonZero(cls, i + 1, x1 - x0))
                cls[i] = uint8_t(cls[i] | fastOrientationBin(orientation_, test_, srcRow(y) + x0 + i));
        }
        return count;
    }

private:
    const uint8_t* srcRow(int64_t y) const { return rowAt(src_, y, srcStep_); }

    // Suppression works on a ring of three rows of corner bytes and scores,
    // each one column wider than the window on both sides; the rows and
    // columns just outside the window take part where they lie in the
    // testable area (whole circle inside the image), else they score 0.
    int64_t runSuppressed(int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t dx0, int64_t dy0, uint8_t* pCorner,
                          int64_t cornerStep, uint8_t* pScore, int64_t scoreStep, uint8_t* pBuffer) {
        const int64_t ww = x1 - x0, rowLen = ww + 2;
        zeroBytes(pBuffer, 6 * rowLen);
        uint8_t* cls[3];
        uint8_t* sc[3];
        for (int k = 0; k < 3; ++k) {
            cls[k] = pBuffer + k * rowLen;
            sc[k] = pBuffer + (3 + k) * rowLen;
        }
        // Entry j of a ring row is column x0 - 1 + j.
        const int64_t ea = x0 - 1 > radius_ ? x0 - 1 : radius_;
        const int64_t eb = x1 + 1 < imageW_ - radius_ ? x1 + 1 : imageW_ - radius_;
        auto fill = [&](int k, int64_t y) {
            if (y < radius_ || y > imageH_ - radius_ - 1) {
                zeroBytes(cls[k], rowLen);
                zeroBytes(sc[k], rowLen);
                return;
            }
            fastDetectRun(test_, srcRow(y), ea, eb, cls[k] + (ea - (x0 - 1)), sc[k] + (ea - (x0 - 1)));
        };
        int prev = 0, cur = 1, next = 2;
        fill(prev, y0 - 1);
        fill(cur, y0);
        int64_t count = 0;
        for (int64_t y = y0; y < y1; ++y) {
            fill(next, y + 1);
            const uint8_t* up = sc[prev];
            const uint8_t* mid = sc[cur];
            const uint8_t* dn = sc[next];
            uint8_t* outCorner = rowAt(pCorner, y - dy0, cornerStep) + (x0 - dx0);
            uint8_t* outScore = rowAt(pScore, y - dy0, scoreStep) + (x0 - dx0);
            count += fastSuppressRow(cls[cur] + 1, up + 1, mid + 1, dn + 1, ww, outCorner, outScore);
            if ((flags_ & FastNOrientation) != 0)
                for (int64_t i = nextNonZero(outCorner, 0, ww); i < ww; i = nextNonZero(outCorner, i + 1, ww))
                    outCorner[i] = uint8_t(outCorner[i] | fastOrientationBin(orientation_, test_, srcRow(y) + x0 + i));
            const int t = prev;
            prev = cur;
            cur = next;
            next = t;
        }
        return count;
    }

    const uint8_t* src_;
    int64_t srcStep_, imageW_, imageH_, radius_;
    int32_t flags_;
    FastTest test_{};
    FastOrientation orientation_{};
};

// Sets the region (x0, y0, w, h) to 0 except the window [wx0, wx1) x
// [wy0, wy1) inside it; the destination's first pixel is (x0, y0).
void clearAround(uint8_t* pDst, int64_t step, int64_t x0, int64_t y0, int64_t w, int64_t h, int64_t wx0, int64_t wx1,
                 int64_t wy0, int64_t wy1) {
    auto clear = [&](int64_t xa, int64_t xb, int64_t ya, int64_t yb) {
        if (xa < xb && ya < yb)
            set_8u_C1R(0, rowAt(pDst, ya - y0, step) + (xa - x0), int32_t(step), ImageSize{int32_t(xb - xa), int32_t(yb - ya)});
    };
    clear(x0, x0 + w, y0, wy0);
    clear(x0, x0 + w, wy1, y0 + h);
    clear(x0, wx0, wy0, wy1);
    clear(wx1, x0 + w, wy0, wy1);
}

StatusCode fastN(const uint8_t* pSrc, int srcStep, uint8_t* pCorner, int cornerStep, uint8_t* pScore, int scoreStep,
                 int* pNumCorner, Point offset, ImageSize roi, const uint8_t* pBlock, uint8_t* pBuffer) {
    if (pSrc == nullptr || pCorner == nullptr || pBlock == nullptr || pBuffer == nullptr || pNumCorner == nullptr)
        return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const uint8_t* spec = specOf(pBlock);
    const StatusCode s = checkSpec(spec, true);
    if (s != StatusOk) return s;
    const int32_t flags = field(spec, kFlags);
    if ((flags & FastNScore) != 0 && pScore == nullptr) return StatusNullPointer;
    const FastCircle* circle = fastCircle(field(spec, kRadius));
    if (circle == nullptr) return StatusBadArgument;
    const int32_t n = field(spec, kN);
    if (n <= circle->len / 2 || n > circle->len) return StatusOutOfRange;

    // Clipping against the spec's image.
    const int64_t W = field(spec, kWidth), H = field(spec, kHeight);
    int64_t x0 = offset.x, y0 = offset.y, w = roi.width, h = roi.height;
    if (x0 >= W || y0 >= H) return StatusRoiClippedWarning;
    bool clipped = false;
    if (x0 < 0) w += x0, x0 = 0, clipped = true;
    if (y0 < 0) h += y0, y0 = 0, clipped = true;
    if (w <= 0 || h <= 0) return StatusRoiClippedWarning;
    if (x0 + w > W) w = W - x0, clipped = true;
    if (y0 + h > H) h = H - y0, clipped = true;

    // Only pixels whose whole circle lies in the image are tested.
    const int64_t r = circle->radius;
    int64_t wx0 = x0 > r ? x0 : r, wx1 = x0 + w < W - r ? x0 + w : W - r;
    int64_t wy0 = y0 > r ? y0 : r, wy1 = y0 + h < H - r ? y0 + h : H - r;
    const int32_t threshold = field(spec, kThresholdInt);
    // A threshold of 255 or more leaves every pixel similar: no window.
    if (wx0 >= wx1 || wy0 >= wy1 || threshold > 254) wx0 = wx1 = x0, wy0 = wy1 = y0;
    // The detector writes every byte of the window, so the destinations are
    // cleared around it only (the result is that of clearing the whole
    // region first).
    clearAround(pCorner, cornerStep, x0, y0, w, h, wx0, wx1, wy0, wy1);
    if ((flags & FastNScore) != 0) clearAround(pScore, scoreStep, x0, y0, w, h, wx0, wx1, wy0, wy1);
    FastRun run(pSrc, srcStep, W, H, *circle, n, threshold, flags, field(spec, kBins));
    const int64_t count = run.run(wx0, wx1, wy0, wy1, x0, y0, pCorner, cornerStep, pScore, scoreStep, pBuffer);
    *pNumCorner = int(count);
    return clipped ? StatusRoiClippedWarning : StatusOk;
}

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

StatusCode toVector(const uint8_t* pCorner, int cornerStep, const uint8_t* pScore, int scoreStep, FastNCorner* pDst,
                    ImageSize roi, int maxLen, int* pNumCorner, const uint8_t* pBlock) {
    if (pCorner == nullptr || pDst == nullptr || pNumCorner == nullptr || pBlock == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0 || maxLen < 0) return StatusBadSize;
    const uint8_t* spec = specOf(pBlock);
    const StatusCode s = checkSpec(spec, false);
    if (s != StatusOk) return s;
    const int32_t flags = field(spec, kFlags), bins = field(spec, kBins);
    const bool scores = (flags & FastNScore) != 0, orientation = (flags & FastNOrientation) != 0;
    if (scores && pScore == nullptr) return StatusNullPointer;
    const float degreesPerBin = orientation ? 360.0f / float(bins) : 0.0f;
    int64_t count = 0;
    for (int64_t y = 0; y < roi.height; ++y) {
        const uint8_t* row = rowAt(pCorner, y, cornerStep);
        for (int64_t x = nextNonZero(row, 0, roi.width); x < roi.width; x = nextNonZero(row, x + 1, roi.width)) {
            const uint8_t byte = row[x];
            if (count < maxLen) {
                FastNCorner c;
                c.x = int32_t(x);
                c.y = int32_t(y);
                c.cornerType = byte >> 7;
                c.orientationBin = orientation ? byte & 63 : -1;
                c.angle = orientation ? float(byte & 63) * degreesPerBin : -1.0f;
                c.score = scores ? float(rowAt(pScore, y, scoreStep)[x]) : -1.0f;
                std::memcpy(reinterpret_cast<uint8_t*>(pDst) + count * int64_t(sizeof c), &c, sizeof c);
            }
            ++count;
        }
    }
    *pNumCorner = int(count);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriFastNGetSize(ImageSize srcSize, int circleRadius, int N, int orientationBins, int option, PixelTypeCode dataType, int nChannel, int* pSpecSize) { return kbr::getSize(srcSize, circleRadius, N, orientationBins, option, dataType, nChannel, pSpecSize); }
KBR_API StatusCode KBR_CALL kbriFastNInit(ImageSize srcSize, int circleRadius, int N, int orientationBins, int option, float threshold, PixelTypeCode dataType, int nChannel, uint8_t* pSpec) { return kbr::init(srcSize, circleRadius, N, orientationBins, option, threshold, dataType, nChannel, pSpec); }
KBR_API StatusCode KBR_CALL kbriFastNGetBufferSize(const uint8_t* pSpec, ImageSize dstRoiSize, int* pBufSize) { return kbr::getBufferSize(pSpec, dstRoiSize, pBufSize); }
KBR_API StatusCode KBR_CALL kbriFastN_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDstCorner, int dstCornerStep, uint8_t* pDstScore, int dstScoreStep, int* pNumCorner, Point srcRoiOffset, ImageSize dstRoiSize, const uint8_t* pSpec, uint8_t* pBuffer) { return kbr::fastN(pSrc, srcStep, pDstCorner, dstCornerStep, pDstScore, dstScoreStep, pNumCorner, srcRoiOffset, dstRoiSize, pSpec, pBuffer); }
KBR_API StatusCode KBR_CALL kbriFastN2DToVec_8u(const uint8_t* pSrcCorner, int srcCornerStep, const uint8_t* pSrcScore, int srcScoreStep, FastNCorner* pDst, ImageSize srcRoiSize, int maxLen, int* pNumCorner, const uint8_t* pSpec) { return kbr::toVector(pSrcCorner, srcCornerStep, pSrcScore, srcScoreStep, pDst, srcRoiSize, maxLen, pNumCorner, pSpec); }
