// FilterGaussian: the ring driver and its sixteen exports (8u, 16u, 16s, 32f;
// one and three channels; 64-bit and 32-bit sizes).
//
// Every source row the output needs is row-filtered once into a ring of k
// float rows (source row y in slot (y + r) mod k); each destination row is
// then combined from the k slots around it by a column kernel. Rows and pixels
// beyond the ROI come from the border word: read from memory where a side
// flag says they exist, otherwise built by the ring-row builders.
#include <cstdint>
#include <type_traits>

#include "core/align.h"
#include "core/border_word.h"
#include "core/export.h"
#include "core/platform.h"
#include "core/rows.h"
#include "core/stream_decision.h"
#include "filter/gaussian/gaussian.h"
#include "filter/gaussian/gaussian_kernels.h"
#include "kbrcv/gaussian.h"

namespace kbr {
namespace {

// One form of the filter. StreamFactor times the ROI's elements is the size
// that the streaming decision compares with the cache.
template <class T, int C, int PixelType, int64_t StreamFactor>
struct GaussianForm {
    using Elem = T;
    static constexpr int channels = C;
    static constexpr int pixelType = PixelType;
    static constexpr int typeIndex = gaussianTypeIndex(PixelType);
    static constexpr int64_t streamFactor = StreamFactor;
};

using Gauss8uC1 = GaussianForm<uint8_t, 1, PixelType8u, 1>;
using Gauss8uC3 = GaussianForm<uint8_t, 3, PixelType8u, 1>;
using Gauss16uC1 = GaussianForm<uint16_t, 1, PixelType16u, 4>;
using Gauss16uC3 = GaussianForm<uint16_t, 3, PixelType16u, 4>;
using Gauss16sC1 = GaussianForm<int16_t, 1, PixelType16s, 4>;
using Gauss16sC3 = GaussianForm<int16_t, 3, PixelType16s, 4>;
using Gauss32fC1 = GaussianForm<float, 1, PixelType32f, 8>;
using Gauss32fC3 = GaussianForm<float, 3, PixelType32f, 8>;

// Images from this many bytes (as the form counts them) on ask for the cache
// size; smaller ones never stream.
constexpr int64_t kStreamAskFrom = 0x80000;

// From this many bytes a source row on, the driver fetches the next source
// and destination rows ahead while it forms the current one. The processor's
// own prefetchers keep up with shorter rows; on long ones, whose ring rows
// spill from the first-level cache, the memory streams stall without it.
constexpr int64_t kFetchAheadRowBytes = 16 * 1024;

template <class Form>
void runRing(const typename Form::Elem* pSrc, int64_t srcStep, typename Form::Elem* pDst, int64_t dstStep,
             const ImageSizeL& roi, int border, const typename Form::Elem* pBorderValue, const float* taps, int k,
             uint8_t* pBuffer) {
    using T = typename Form::Elem;
    constexpr int C = Form::channels;
    const int64_t w = roi.width, h = roi.height;
    const int r = k >> 1;
    float* ringBase = alignUp<float>(pBuffer, 0, 64);
    const int64_t pitch = (w * C * 4 + 63) & ~int64_t(63);
    void* scratch = reinterpret_cast<char*>(ringBase) + k * pitch;
    const GaussianRowKernel rowKernel = gaussianRowKernel(Form::typeIndex, C, k);
    const GaussianColumnKernel columnKernel = gaussianColumnKernel(Form::typeIndex, k);
    const int streaming = reachesCacheSize(__int128(Form::streamFactor) * w * C * h, kStreamAskFrom - 1) ? 1 : 0;

    auto slot = [&](int j) { return reinterpret_cast<float*>(reinterpret_cast<char*>(ringBase) + pitch * j); };
    const int64_t rowBytes = w * C * int64_t(sizeof(T));
    const bool fetchAhead = rowBytes >= kFetchAheadRowBytes;
    int newest = k - 1, centre = r;
    auto emit = [&](int64_t i) {
        if (fetchAhead && i + 1 < h) {
            // The source row that the next destination row adds to the ring
            // (read where the border word allows it, else not at all) and the
            // next destination row.
            const char* s = reinterpret_cast<const char*>(rowAt(pSrc, i + 1 + r, srcStep));
            const char* d = reinterpret_cast<const char*>(rowAt(pDst, i + 1, dstStep));
            const bool sourceRow = i + 1 + r < h || (border & BorderReadBottom) != 0;
            for (int64_t b = 0; b < rowBytes; b += 64) {
                if (sourceRow) prefetchT0(s + b);
                prefetchT0(d + b);
            }
        }
        columnKernel(ringBase, pitch, centre, rowAt(pDst, i, dstStep), w * C, taps, k, streaming);
        newest = newest + 1 == k ? 0 : newest + 1;
        centre = centre + 1 == k ? 0 : centre + 1;
    };

    if (border == BorderReadAll) {
        for (int y = -r; y < r; ++y) rowKernel(rowAt(pSrc, y, srcStep), slot(y + r), w, taps, k);
        for (int64_t i = 0; i < h; ++i) {
            rowKernel(rowAt(pSrc, i + r, srcStep), slot(newest), w, taps, k);
            emit(i);
        }
        return;
    }
    gaussianRingPrime<T, C>(pSrc, srcStep, ringBase, pitch, &roi, border, pBorderValue, taps, k, scratch);
    const bool bothSides = (border & (BorderReadLeft | BorderReadRight)) == (BorderReadLeft | BorderReadRight);
    int64_t i = 0;
    for (; i < h - r; ++i) {
        if (bothSides) rowKernel(rowAt(pSrc, i + r, srcStep), slot(newest), w, taps, k);
        else
            gaussianFilterRowEdges<T, C>(pSrc, srcStep, i + r, slot(newest), &roi, border, pBorderValue, taps, k,
                                         scratch);
        emit(i);
    }
    // Rows below the ROI, mapped by the border (or read, with the bottom flag).
    for (; i < h; ++i) {
        gaussianRingRowAt<T, C>(pSrc, srcStep, i + r, slot(newest), &roi, border, pBorderValue, taps, k, scratch);
        emit(i);
    }
}

template <class Form>
StatusCode filterGaussianL(const typename Form::Elem* pSrc, int64_t srcStep, typename Form::Elem* pDst,
                           int64_t dstStep, ImageSizeL roi, int border, const typename Form::Elem* pBorderValue,
                           const void* pSpec, uint8_t* pBuffer) {
    constexpr int64_t e = sizeof(typename Form::Elem);
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr || pSpec == nullptr) return StatusNullPointer;
    // Steps come before the sizes; the sizes have no upper limit, so the row
    // bytes are taken in 128 bits.
    const __int128 rowBytes = __int128(roi.width) * Form::channels * e;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    if (srcStep % e != 0 || dstStep % e != 0) return StatusMisalignedStep;
    if (unsigned(border) > 0xFFu) return StatusBadBorder;
    if (readsAllSides(border)) {
        // Everything around the ROI is read from memory: the kind is ignored.
        border = BorderReadAll;
    } else {
        if (borderKind(border) == BorderFixedValue && pBorderValue == nullptr) return StatusNullPointer;
        if (!isRepeatReflectFixedKind(border)) return StatusBadBorder;
    }
    const int k = gaussianSpecField(pSpec, kGaussianKernelSize);
    if (k < 3 || k % 2 == 0) return StatusBadArgument;
    // The taps are found from the spec's address: a spec moved to another
    // offset from a 64-byte boundary would hand over the gap for taps.
    if (!gaussianSpecLInPlace(pSpec)) return StatusBadSpec;
    runRing<Form>(pSrc, srcStep, pDst, dstStep, roi, border, pBorderValue, gaussianSpecLTaps(pSpec), k, pBuffer);
    return StatusOk;
}

// The 32-bit forms find the GaussianSpecL behind the legacy part. Its offset
// depends on whether the legacy part holds float or 16-bit taps, so a spec
// built for a pixel type of the other class, or one whose two parts disagree
// on the kernel size, would send the filter to tap padding for its kernel
// size and past its buffer: such specs are refused.
template <class Form>
StatusCode filterGaussian(const typename Form::Elem* pSrc, int srcStep, typename Form::Elem* pDst, int dstStep,
                          ImageSize roi, int border, const typename Form::Elem* pBorderValue, const void* pSpec,
                          uint8_t* pBuffer) {
    if (pSrc == nullptr || pDst == nullptr || pSpec == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (srcStep <= 0 || dstStep <= 0) return StatusBadStep;
    const int k = gaussianSpecField(pSpec, kGaussianKernelSize);
    int64_t legacySize = 0, legacyBuffer = 0;
    const StatusCode status =
        gaussianLegacyGetSize(roi, k, Form::pixelType, Form::channels, &legacySize, &legacyBuffer);
    if (status < 0) return status;
    const int legacyType = gaussianSpecField(pSpec, kGaussianPixelType);
    const bool floatTaps = legacyType == PixelType32f;
    const bool integerTaps = legacyType == PixelType8u || legacyType == PixelType16u || legacyType == PixelType16s;
    if (Form::pixelType == PixelType32f ? !floatTaps : !integerTaps) return StatusBadSpec;
    const uint8_t* specL = static_cast<const uint8_t*>(pSpec) + legacySize;
    if (gaussianSpecField(specL, kGaussianKernelSize) != k) return StatusBadSpec;
    return filterGaussianL<Form>(pSrc, srcStep, pDst, dstStep, ImageSizeL{roi.width, roi.height}, border,
                                 pBorderValue, specL, pBuffer);
}

}  // namespace
}  // namespace kbr

#define KBR_GAUSSIAN_EXPORT_L(NAME, FORM)                                                                       \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Elem* pSrc, int64_t srcStep, kbr::FORM::Elem* pDst,       \
                                     int64_t dstStep, ImageSizeL roiSize, BorderWord borderType,               \
                                     const kbr::FORM::Elem* pBorderValue, const GaussianSpecL* pSpec,          \
                                     uint8_t* pBuffer) {                                                       \
        return kbr::filterGaussianL<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, borderType, pBorderValue, \
                                               pSpec, pBuffer);                                                \
    }
#define KBR_GAUSSIAN_EXPORT(NAME, FORM)                                                                        \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Elem* pSrc, int srcStep, kbr::FORM::Elem* pDst,          \
                                     int dstStep, ImageSize roiSize, BorderWord borderType,                    \
                                     const kbr::FORM::Elem* pBorderValue, const GaussianSpec* pSpec,           \
                                     uint8_t* pBuffer) {                                                       \
        return kbr::filterGaussian<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, borderType, pBorderValue, \
                                              pSpec, pBuffer);                                                 \
    }

KBR_GAUSSIAN_EXPORT_L(kbriFilterGaussian_8u_C1R_L, Gauss8uC1)
KBR_GAUSSIAN_EXPORT(kbriFilterGaussian_8u_C1R, Gauss8uC1)
KBR_GAUSSIAN_EXPORT_L(kbriFilterGaussian_8u_C3R_L, Gauss8uC3)
KBR_GAUSSIAN_EXPORT(kbriFilterGaussian_8u_C3R, Gauss8uC3)
KBR_GAUSSIAN_EXPORT_L(kbriFilterGaussian_16u_C1R_L, Gauss16uC1)
KBR_GAUSSIAN_EXPORT(kbriFilterGaussian_16u_C1R, Gauss16uC1)
KBR_GAUSSIAN_EXPORT_L(kbriFilterGaussian_16u_C3R_L, Gauss16uC3)
KBR_GAUSSIAN_EXPORT(kbriFilterGaussian_16u_C3R, Gauss16uC3)
KBR_GAUSSIAN_EXPORT_L(kbriFilterGaussian_16s_C1R_L, Gauss16sC1)
KBR_GAUSSIAN_EXPORT(kbriFilterGaussian_16s_C1R, Gauss16sC1)
KBR_GAUSSIAN_EXPORT_L(kbriFilterGaussian_16s_C3R_L, Gauss16sC3)
KBR_GAUSSIAN_EXPORT(kbriFilterGaussian_16s_C3R, Gauss16sC3)
KBR_GAUSSIAN_EXPORT_L(kbriFilterGaussian_32f_C1R_L, Gauss32fC1)
KBR_GAUSSIAN_EXPORT(kbriFilterGaussian_32f_C1R, Gauss32fC1)
KBR_GAUSSIAN_EXPORT_L(kbriFilterGaussian_32f_C3R_L, Gauss32fC3)
KBR_GAUSSIAN_EXPORT(kbriFilterGaussian_32f_C3R, Gauss32fC3)

#undef KBR_GAUSSIAN_EXPORT_L
#undef KBR_GAUSSIAN_EXPORT
