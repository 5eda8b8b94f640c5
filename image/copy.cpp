// Region copy and fill over the row kernels of core/memory.
//
// A contiguous region (steps equal to the row's bytes) is handed to the row
// kernel as one run, so that the kernel's alignment and 64-byte main loop
// span row boundaries. The streaming decision is taken once for the whole
// region. Region bytes are computed in 64 bits.
#include "image/copy.h"

#include <cstring>

#include "core/memory.h"
#include "core/platform.h"
#include "core/rows.h"
#include "core/stream_decision.h"

namespace kbr {
namespace {

// Copies above 1 MiB stream without asking for the cache size; the byte fill
// asks only above 512 KiB.
constexpr int64_t kCopyStreamBytes = 1 << 20;
constexpr int64_t kFillQueryBytes = 1 << 19;

// a x b > limit for a >= 0, b > 0 and limit >= 0, without forming a product
// that could leave 64 bits.
bool productExceeds(int64_t a, int64_t b, int64_t limit) { return a > limit / b; }

// run(srcRun, dstRun, units) once over the whole region when it is one run,
// otherwise once per row. Row i starts at the base plus i x step, whatever
// the step's sign.
template <class Run>
void forEachRun(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, int32_t height, bool oneRun,
                int64_t rowUnits, Run&& run) {
    const auto* s = static_cast<const uint8_t*>(pSrc);
    auto* d = static_cast<uint8_t*>(pDst);
    if (oneRun) {
        run(s, d, rowUnits * height);
        return;
    }
    for (int64_t i = 0; i < height; ++i) run(s + i * srcStep, d + i * dstStep, rowUnits);
}

template <int PixelBytes, bool kSidesBelow32768>
StatusCode copyRegion(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi) {
    if (const StatusCode st = checkRegion(pSrc, pDst, roi)) return st;
    const int64_t rowBytes = int64_t(roi.width) * PixelBytes;
    const int32_t stream = productExceeds(rowBytes, roi.height, kCopyStreamBytes) ? 1 : 0;
    const bool oneRun = srcStep == dstStep && srcStep == rowBytes &&
                        (!kSidesBelow32768 || (roi.width < 32768 && roi.height < 32768));
    forEachRun(pSrc, srcStep, pDst, dstStep, roi.height, oneRun, rowBytes,
               [&](const uint8_t* s, uint8_t* d, int64_t n) { copyBlock(s, d, uint64_t(n), stream); });
    return StatusOk;
}

// The 8-bit and 16-bit three-channel copies: one call of the row copier for
// a contiguous region, else one per row. They never stream.
template <class T, void (*kRow)(const T*, T*, uint64_t)>
StatusCode copyFirst3Region(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi) {
    if (const StatusCode st = checkRegion(pSrc, pDst, roi)) return st;
    const int64_t count = 4 * int64_t(roi.width);
    const bool oneRun = srcStep == dstStep && srcStep == count * int64_t(sizeof(T));
    forEachRun(pSrc, srcStep, pDst, dstStep, roi.height, oneRun, count, [](const uint8_t* s, uint8_t* d, int64_t n) {
        kRow(reinterpret_cast<const T*>(s), reinterpret_cast<T*>(d), uint64_t(n));
    });
    return StatusOk;
}

// Elements 0 to 2 of each 32-bit four-channel pixel, as bit patterns.
void copyFirst3Row_32f_C4(const uint8_t* s, uint8_t* d, int64_t count) {
    int64_t pixels = count / 4;
    for (; pixels >= 2; pixels -= 2, s += 32, d += 32) {
        std::memcpy(d, s, 12);
        std::memcpy(d + 16, s + 16, 12);
    }
    if (pixels) std::memcpy(d, s, 12);
}

}  // namespace

StatusCode set_8u_C1R(uint8_t value, uint8_t* pDst, int32_t dstStep, ImageSize roi) {
    if (const StatusCode st = checkRegion(pDst, pDst, roi)) return st;
    const int64_t width = roi.width;
    // The size is asked for only above 512 KiB; the fill streams when the
    // region is at least as large as the largest cache.
    const int32_t stream = reachesCacheSize(width * roi.height, kFillQueryBytes) ? 1 : 0;
    alignas(16) uint8_t block[16];
    std::memset(block, value, sizeof block);
    forEachRun(pDst, dstStep, pDst, dstStep, roi.height, dstStep == width, width,
               [&](const uint8_t*, uint8_t* d, int64_t n) { fillUniform16(block, d, uint64_t(n), stream); });
    return StatusOk;
}

StatusCode set_16s_C1R(int16_t value, int16_t* pDst, int32_t dstStep, ImageSize roi) {
    if (const StatusCode st = checkRegion(pDst, pDst, roi)) return st;
    const int64_t rowBytes = 2 * int64_t(roi.width);
    // Sixteen copies: the pattern fill reads its 16-byte block from any
    // phase up to 15 bytes in. This fill never streams.
    int16_t block[16];
    for (int16_t& e : block) e = value;
    forEachRun(pDst, dstStep, pDst, dstStep, roi.height, dstStep == rowBytes, rowBytes,
               [&](const uint8_t*, uint8_t* d, int64_t n) { fillPattern16(block, d, uint64_t(n), 0); });
    return StatusOk;
}

// The region copies by layout: name, element type, pixel bytes and whether
// the one-run form needs both sides below 32768.
#define KBR_REGION_COPY(name, T, pixelBytes, sidesBelow32768)                                              \
    StatusCode name(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, ImageSize roi) {              \
        return copyRegion<pixelBytes, sidesBelow32768>(pSrc, srcStep, pDst, dstStep, roi);                  \
    }
KBR_REGION_COPY(copy_8u_C1R, uint8_t, 1, true)
KBR_REGION_COPY(copy_8u_C3R, uint8_t, 3, false)
KBR_REGION_COPY(copy_8u_C4R, uint8_t, 4, false)
KBR_REGION_COPY(copy_16s_C1R, int16_t, 2, false)
KBR_REGION_COPY(copy_16u_C1R, uint16_t, 2, false)
KBR_REGION_COPY(copy_16s_C3R, int16_t, 6, false)
KBR_REGION_COPY(copy_16s_C4R, int16_t, 8, false)
KBR_REGION_COPY(copy_32f_C1R, float, 4, false)
KBR_REGION_COPY(copy_32f_C3R, float, 12, false)
KBR_REGION_COPY(copy_32f_C4R, float, 16, false)
#undef KBR_REGION_COPY

StatusCode copyFirst3_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, ImageSize roi) {
    return copyFirst3Region<uint8_t, copyFirst3Row_8u_C4>(pSrc, srcStep, pDst, dstStep, roi);
}
StatusCode copyFirst3_16s_C4R(const int16_t* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep, ImageSize roi) {
    return copyFirst3Region<uint16_t, copyFirst3Row_16u_C4>(pSrc, srcStep, pDst, dstStep, roi);
}
StatusCode copyFirst3_32f_C4R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi) {
    if (const StatusCode st = checkRegion(pSrc, pDst, roi)) return st;
    const int64_t count = 4 * int64_t(roi.width);
    const bool oneRun = (srcStep == dstStep && srcStep == 16 * int64_t(roi.width)) || roi.height == 1;
    forEachRun(pSrc, srcStep, pDst, dstStep, roi.height, oneRun, count,
               [](const uint8_t* s, uint8_t* d, int64_t n) { copyFirst3Row_32f_C4(s, d, n); });
    return StatusOk;
}

}  // namespace kbr
