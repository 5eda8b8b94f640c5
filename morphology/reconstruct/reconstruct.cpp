// Morphological reconstruction exports: the work-buffer size and layout, the
// argument checks, and the run: one full raster pass down and one up, then
// propagation passes alternating until one changes no row.
#include <climits>
#include <cstdint>
#include <type_traits>

#include "core/export.h"
#include "core/memory.h"
#include "core/rows.h"
#include "kbrcv/reconstruct.h"
#include "morphology/reconstruct/reconstruct.h"
#include "morphology/reconstruct/reconstruct_engine.h"

namespace kbr {

namespace {

// Rounds p up to the next 32-byte boundary and leaves an aligned pointer where it is: an address 5
// past a boundary gets 27 added, while one on a boundary gets (32 - 0) % 32 = 0.
uint8_t* align32(uint8_t* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return p + ((32 - a % 32) % 32);
}

}  // namespace

// Each row starts on a 32-byte boundary, and rows sit rowBytes rounded up to 32 apart. The flags
// begin one byte past the fourth row. For example, 100 row bytes give a stride of 128, so the rows
// start at base, base + 128, base + 256 and base + 384, and the flags start at base + 513.
ReconstructionWorkBuffer carveReconstructionBuffer(uint8_t* pBuffer, int64_t rowBytes) {
    const int64_t stride = (rowBytes + 31) & ~int64_t(31);
    uint8_t* base = align32(pBuffer);
    return {base, base + stride, base + 2 * stride, base + 3 * stride, base + 4 * stride + 1};
}

// Each size covers the worst alignment shift (31 bytes), four rounded rows, the one spare byte and
// the flags. For an 8u ROI of 100 x 50 that gives 400 + 50 + 161 = 611 bytes, while carving
// reaches at most 31 + 512 + 1 + 50 = 594.
int64_t reconstructionBufferSize(int64_t width, int64_t height, int pixelType) {
    switch (pixelType) {
        case PixelType8u: return 4 * width + height + 161;
        case PixelType16u: return 8 * width + 2 * height + 322;
        case PixelType32f: return 16 * width + height + 164;
        case PixelType64f: return 32 * width + height + 168;
        // bufferSize turns this -1 into StatusBadPixelType.
        default: return -1;
    }
}

namespace {

// ---------------------------------------------------------------------------
// The forms: the element type and the four pass pairs of one direction
// (erosion's sweeps are dilation's raster passes)
// ---------------------------------------------------------------------------

// The passes in the order raster forward and backward (4- then
// 8-connected), propagation forward and backward (4- then 8-connected).
template <class Element, auto RasterForward4, auto RasterBackward4, auto RasterForward8, auto RasterBackward8,
          auto PropagateForward4, auto PropagateBackward4, auto PropagateForward8, auto PropagateBackward8>
struct ReconForm {
    using T = Element;
    // These members give each template argument a name by its role, so reconstruct<Form> calls
    // dilation passes and erosion sweeps through the same names.
    static constexpr auto rasterForward4 = RasterForward4;
    static constexpr auto rasterBackward4 = RasterBackward4;
    static constexpr auto rasterForward8 = RasterForward8;
    static constexpr auto rasterBackward8 = RasterBackward8;
    static constexpr auto propagateForward4 = PropagateForward4;
    static constexpr auto propagateBackward4 = PropagateBackward4;
    static constexpr auto propagateForward8 = PropagateForward8;
    static constexpr auto propagateBackward8 = PropagateBackward8;
};

using Dilate8u =
    ReconForm<uint8_t, reconDilateRasterForward4_8u, reconDilateRasterBackward4_8u, reconDilateRasterForward8_8u,
              reconDilateRasterBackward8_8u, reconDilatePropagateForward4_8u, reconDilatePropagateBackward4_8u,
              reconDilatePropagateForward8_8u, reconDilatePropagateBackward8_8u>;
using Dilate16u =
    ReconForm<uint16_t, reconDilateRasterForward4_16u, reconDilateRasterBackward4_16u, reconDilateRasterForward8_16u,
              reconDilateRasterBackward8_16u, reconDilatePropagateForward4_16u, reconDilatePropagateBackward4_16u,
              reconDilatePropagateForward8_16u, reconDilatePropagateBackward8_16u>;
using Dilate32f =
    ReconForm<float, reconDilateRasterForward4_32f, reconDilateRasterBackward4_32f, reconDilateRasterForward8_32f,
              reconDilateRasterBackward8_32f, reconDilatePropagateForward4_32f, reconDilatePropagateBackward4_32f,
              reconDilatePropagateForward8_32f, reconDilatePropagateBackward8_32f>;
using Dilate64f =
    ReconForm<double, reconDilateRasterForward4_64f, reconDilateRasterBackward4_64f, reconDilateRasterForward8_64f,
              reconDilateRasterBackward8_64f, reconDilatePropagateForward4_64f, reconDilatePropagateBackward4_64f,
              reconDilatePropagateForward8_64f, reconDilatePropagateBackward8_64f>;
using Erode8u = ReconForm<uint8_t, reconErodeSweepForward4_8u, reconErodeSweepBackward4_8u, reconErodeSweepForward8_8u,
                          reconErodeSweepBackward8_8u, reconErodePropagateForward4_8u, reconErodePropagateBackward4_8u,
                          reconErodePropagateForward8_8u, reconErodePropagateBackward8_8u>;
using Erode16u =
    ReconForm<uint16_t, reconErodeSweepForward4_16u, reconErodeSweepBackward4_16u, reconErodeSweepForward8_16u,
              reconErodeSweepBackward8_16u, reconErodePropagateForward4_16u, reconErodePropagateBackward4_16u,
              reconErodePropagateForward8_16u, reconErodePropagateBackward8_16u>;
using Erode32f =
    ReconForm<float, reconErodeSweepForward4_32f, reconErodeSweepBackward4_32f, reconErodeSweepForward8_32f,
              reconErodeSweepBackward8_32f, reconErodePropagateForward4_32f, reconErodePropagateBackward4_32f,
              reconErodePropagateForward8_32f, reconErodePropagateBackward8_32f>;
using Erode64f =
    ReconForm<double, reconErodeSweepForward4_64f, reconErodeSweepBackward4_64f, reconErodeSweepForward8_64f,
              reconErodeSweepBackward8_64f, reconErodePropagateForward4_64f, reconErodePropagateBackward4_64f,
              reconErodePropagateForward8_64f, reconErodePropagateBackward8_64f>;

// A 4-connected propagation pass with the arguments of the 8-connected ones:
// passes that take no widened row are called without it.
template <class F, class T, class... A>
int propagate4(F pass, T* scratch, A... args) {
    // The choice is made at compile time. If the pass also accepts a trailing row of the element
    // type, as erosion's 4-connected propagation passes do, scratch is appended. Otherwise it is
    // dropped, as for dilation's, which take only the work row.
    if constexpr (std::is_invocable_v<F, A..., T*>) return pass(args..., scratch);
    else return pass(args...);
}

// First every row's change flag is set to 1. Then a raster pass runs down from row 0 with
// firstRowFlag 1, and a raster pass runs up from row h - 2 with firstRowFlag 0. Both propagation
// directions are then handed to schedulePropagation, which calls each of them with a mode. For h =
// 5 the downward pass visits rows 0 to 4, and the upward one visits 3, 2, 1, 0 (end -1 is
// exclusive).
template <class Form>
void reconstruct(const typename Form::T* mask, int maskStep, typename Form::T* marker, int markerStep, int w, int h,
                 const ReconstructionWorkBuffer& b, bool eight) {
    using T = typename Form::T;
    // The buffer rows are reused as element rows. Their 32-byte alignment suits all four element
    // types.
    T* const row0 = reinterpret_cast<T*>(b.rowArea0);
    T* const row1 = reinterpret_cast<T*>(b.rowArea1);
    T* const row2 = reinterpret_cast<T*>(b.rowArea2);
    T* const row3 = reinterpret_cast<T*>(b.rowArea3);
    uint8_t* const flags = b.rowFlags;
    // Rows from the bottom, offsets in 64 bits (steps are in elements here).
    auto maskRow = [&](int y) { return mask + int64_t(y) * maskStep; };
    // The steps are already in elements. The product is taken in 64 bits, so a large row index
    // times a large step does not wrap an int.
    auto markerRow = [&](int y) { return marker + int64_t(y) * markerStep; };

    // Sets every one of the h flag bytes to 1 before any pass has run.
    set_8u(1, flags, h);
    // This branch is taken when norm is NormInf; NormL1 uses the 4-connected passes below.
    if (eight) {
        Form::rasterForward8(mask, maskStep, marker, markerStep, w, 0, h, 1, row0);
        // With a single row the upward pass is skipped, since it would start at row -1.
        if (h >= 2)
            Form::rasterBackward8(maskRow(h - 2), maskStep, markerRow(h - 2), markerStep, w, h - 2, -1, 0, row1);
        schedulePropagation(
            [&](int mode) {
                // Both propagation directions share row0 as their work row. Each gets its own
                // widened row, row2 going down and row3 going up.
                return Form::propagateForward8(mask, maskStep, marker, markerStep, w, 0, h, mode, flags, row0, row2);
            },
            [&](int mode) {
                // The upward pass is given pointers at the last row, h - 1, and runs down to row
                // 0, because end -1 is exclusive.
                return Form::propagateBackward8(maskRow(h - 1), maskStep, markerRow(h - 1), markerStep, w, h - 1, -1,
                                                mode, flags, row0, row3);
            });
    } else {
        // The 4-connected raster passes take no work row, so row0 and row1 go unused on this path.
        Form::rasterForward4(mask, maskStep, marker, markerStep, w, 0, h, 1);
        if (h >= 2) Form::rasterBackward4(maskRow(h - 2), maskStep, markerRow(h - 2), markerStep, w, h - 2, -1, 0);
        schedulePropagation(
            [&](int mode) {
                // propagate4 passes row2 (and row3 below) only to passes whose signature takes a
                // trailing row.
                return propagate4(Form::propagateForward4, row2, mask, maskStep, marker, markerStep, w, 0, h, mode,
                                  flags, row0);
            },
            [&](int mode) {
                return propagate4(Form::propagateBackward4, row3, maskRow(h - 1), maskStep, markerRow(h - 1),
                                  markerStep, w, h - 1, -1, mode, flags, row0);
            });
    }
}

// The checks run in order and the first failure is returned. Steps arrive in bytes and must be
// multiples of the element size for the wider types. For a 32f ROI 10 wide, rowBytes is 40: a step
// of 44 passes and becomes 11 elements, while a step of 42 gives StatusMisalignedStep.
template <class Form>
StatusCode morphReconstruct(const typename Form::T* pMask, int maskStep, typename Form::T* pMarker, int markerStep,
                            ImageSize roi, uint8_t* pBuffer, NormCode norm) {
    constexpr int e = int(sizeof(typename Form::T));
    if (pMask == nullptr || pMarker == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width < 1 || roi.height < 1) return StatusBadSize;
    // Computed in 64 bits, so width times element size cannot overflow an int.
    const int64_t rowBytes = int64_t(roi.width) * e;
    if (maskStep < rowBytes || markerStep < rowBytes) return StatusBadStep;
    if (e > 1 && (markerStep % e != 0 || maskStep % e != 0)) return StatusMisalignedStep;
    // Only these two norms are accepted: NormInf selects 8-connectivity and NormL1 selects
    // 4-connectivity.
    if (norm != NormInf && norm != NormL1) return StatusBadArgument;
    reconstruct<Form>(pMask, maskStep / e, pMarker, markerStep / e, roi.width, roi.height,
                      carveReconstructionBuffer(pBuffer, rowBytes), norm == NormInf);
    return StatusOk;
}

// Checks run in the order null pointer, size, pixel type, channels, then range. So a 64f request
// with 3 channels reports StatusUnsupportedChannels, while an unknown type reports
// StatusBadPixelType whatever the channel count. The 64-bit size is refused above INT_MAX: for
// example an 8u width of 600,000,000 needs more than 2.4e9 bytes.
StatusCode bufferSize(ImageSize roi, PixelTypeCode type, int channels, int* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t size = reconstructionBufferSize(roi.width, roi.height, type);
    if (size < 0) return StatusBadPixelType;
    if (channels != 1) return StatusUnsupportedChannels;
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pSize = int(size);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriMorphReconstructGetBufferSize(ImageSize roiSize, PixelTypeCode dataType, int numChannels, int* pBufferSize) { return kbr::bufferSize(roiSize, dataType, numChannels, pBufferSize); }

// Defines one exported function per form. pSrc is the mask, pSrcDst is the marker that receives
// the result, and steps and norm are checked by morphReconstruct.
#define KBR_RECONSTRUCT_EXPORT(NAME, FORM)                                                                         \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::T* pSrc, int srcStep, kbr::FORM::T* pSrcDst, int srcDstStep, \
                                     ImageSize roiSize, uint8_t* pBuffer, NormCode norm) {                         \
        return kbr::morphReconstruct<kbr::FORM>(pSrc, srcStep, pSrcDst, srcDstStep, roiSize, pBuffer, norm);       \
    }

// Each form is exported once, giving eight functions in all: dilation and erosion for 8u, 16u, 32f
// and 64f.
KBR_RECONSTRUCT_EXPORT(kbriMorphReconstructDilate_8u_C1IR, Dilate8u)
KBR_RECONSTRUCT_EXPORT(kbriMorphReconstructDilate_16u_C1IR, Dilate16u)
KBR_RECONSTRUCT_EXPORT(kbriMorphReconstructDilate_32f_C1IR, Dilate32f)
KBR_RECONSTRUCT_EXPORT(kbriMorphReconstructDilate_64f_C1IR, Dilate64f)
KBR_RECONSTRUCT_EXPORT(kbriMorphReconstructErode_8u_C1IR, Erode8u)
KBR_RECONSTRUCT_EXPORT(kbriMorphReconstructErode_16u_C1IR, Erode16u)
KBR_RECONSTRUCT_EXPORT(kbriMorphReconstructErode_32f_C1IR, Erode32f)
KBR_RECONSTRUCT_EXPORT(kbriMorphReconstructErode_64f_C1IR, Erode64f)

#undef KBR_RECONSTRUCT_EXPORT
