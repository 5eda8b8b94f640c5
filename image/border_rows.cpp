// Row helpers of the border copies: the pixel pattern fill, the piecewise
// byte-row copies and the shared argument checks.
#include <cstring>
#include <limits>

#include "core/memory.h"
#include "core/rows.h"
#include "image/border.h"
#include "image/mirror.h"

namespace kbr {
namespace {

// The vector copy counts bytes in a 32-bit int; 2^30 keeps every piece well
// inside it.
constexpr int64_t kCopyPiece = int64_t(1) << 30;

// The pattern fill of each pixel size.
PixelPattern::Fill fillFor(int32_t pixelBytes) {
    switch (pixelBytes) {
        case 1:
            return fillUniform16;
        case 2:
            return fillPattern16;
        case 3:
            return fillPattern48x3;
        case 4:
            return fillPattern16x4;
        case 6:
            return fillPattern48x6;
        case 8:
            return fillPattern16x8;
        case 12:
            return fillPattern48x12;
        default:
            return fillPattern16x16;
    }
}

StatusCode checkSizes(ImageSizeL srcSize, ImageSizeL dstSize, int64_t top, int64_t left, int32_t pixelBytes) {
    if (srcSize.width <= 0 || srcSize.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0 || top < 0 || left < 0)
        return StatusBadSize;
    // Differences of positive numbers cannot overflow where the sums could.
    if (dstSize.width - srcSize.width < left || dstSize.height - srcSize.height < top) return StatusBadSize;
    // A destination row whose byte count does not fit 64 bits cannot exist.
    if (dstSize.width > std::numeric_limits<int64_t>::max() / pixelBytes) return StatusBadSize;
    return StatusOk;
}

}  // namespace

PixelPattern::PixelPattern(const void* pPixel, int32_t pixelBytes) : fill_(fillFor(pixelBytes)) {
    // 96 is a multiple of every pixel size: the block and its repetition.
    for (int32_t i = 0; i < 96; i += pixelBytes) std::memcpy(bytes_ + i, pPixel, size_t(pixelBytes));
}

void PixelPattern::fill(void* pDst, int64_t nBytes) const {
    if (nBytes > 0) fill_(bytes_, pDst, uint64_t(nBytes), 0);
}

void copyBytesPlain(const void* pSrc, void* pDst, int64_t nBytes) { copyBlockL(pSrc, pDst, nBytes, 0); }

void repeatPixel(void* pDst, int64_t n, const void* pPixel, int32_t pixelBytes) {
    // Narrow sides are cheaper pixel by pixel than building the pattern.
    if (n * pixelBytes <= 32) {
        auto* d = static_cast<uint8_t*>(pDst);
        for (int64_t i = 0; i < n; ++i) std::memcpy(d + i * pixelBytes, pPixel, size_t(pixelBytes));
        return;
    }
    PixelPattern(pPixel, pixelBytes).fill(pDst, n * pixelBytes);
}

void copyBytesL(const void* pSrc, void* pDst, int64_t nBytes) {
    const auto* s = static_cast<const uint8_t*>(pSrc);
    auto* d = static_cast<uint8_t*>(pDst);
    for (; nBytes > kCopyPiece; nBytes -= kCopyPiece, s += kCopyPiece, d += kCopyPiece) copy_8u(s, d, int(kCopyPiece));
    if (nBytes > 0) copy_8u(s, d, int(nBytes));
}

StatusCode checkFrameCopy(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, const void* pDst, int64_t dstStep,
                          ImageSizeL dstSize, int64_t top, int64_t left, int32_t pixelBytes) {
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (srcStep <= 0 || dstStep <= 0) return StatusBadStep;
    return checkSizes(srcSize, dstSize, top, left, pixelBytes);
}

StatusCode checkFrameInPlace(const void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize, int64_t top,
                             int64_t left, int32_t pixelBytes) {
    if (pSrcDst == nullptr) return StatusNullPointer;
    if (step <= 0) return StatusBadStep;
    return checkSizes(srcSize, dstSize, top, left, pixelBytes);
}

StatusCode copy_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep, ImageSizeL roiSize) {
    if (const StatusCode st = checkRegion(pSrc, pDst, roiSize); st != StatusOk) return st;
    for (int64_t y = 0; y < roiSize.height; ++y) copyBytesL(pSrc + y * srcStep, pDst + y * dstStep, roiSize.width);
    return StatusOk;
}

}  // namespace kbr
