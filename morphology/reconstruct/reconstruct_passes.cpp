// The per-type raster and propagation passes of reconstruction, each an
// instance of the engine's templates with its order, connectivity and
// direction, and the neighbour-row kernels of its type.
#include <cstdint>

#include "core/vector.h"
#include "morphology/reconstruct/reconstruct.h"
#include "morphology/reconstruct/reconstruct_engine.h"

namespace kbr {
namespace {

// The dilation table holds an elementwise maximum and two running-maximum row kernels. The first
// row kernel is built on runningWide (three-wide, for rows of 4 or more), the second on
// runningBlocks (any window, used for rows of 1 to 3). Every dilation pass of one element type
// shares this one table, whatever its direction or connectivity.
constexpr NeighbourKernels<uint8_t> kMax8u{maxElementwise_8u, rowRunningMax_8u, rowRunningMaxShort_8u};
// For 16u the wide kernel's vector maximum comes from a saturating difference, since SSE2 has no
// unsigned 16-bit maximum. With a = 9 and b = 5 the excess is 4, and 4 + 5 gives 9. With a = 5 and
// b = 9 the excess saturates to 0, and 0 + 9 gives 9.
constexpr NeighbourKernels<uint16_t> kMax16u{maxElementwise_16u, rowRunningMax_16u, rowRunningMaxShort_16u};
// For float and double, runningWide hands rowRunningWide a 0 in place of a vector extreme, so only
// the two integer types go through vectorExtreme.
constexpr NeighbourKernels<float> kMax32f{maxElementwise_32f, rowRunningMax_32f, rowRunningMaxShort_32f};
constexpr NeighbourKernels<double> kMax64f{maxElementwise_64f, rowRunningMax_64f, rowRunningMaxShort_64f};

// The erosion table mirrors the dilation one with minima. rowMin3 and rowMinWindow are the same
// runningWide and runningBlocks templates, instantiated for the erosion order. Every erosion pass
// of one element type, raster or propagation, forward or backward, uses this one table.
constexpr NeighbourKernels<uint8_t> kMin8u{minElementwise_8u, rowMin3_8u, rowMinWindow_8u};
// For 16u the minimum is a minus the saturating excess of a over b: a = 9, b = 5 gives 9 - 4 = 5,
// and a = 5, b = 9 gives 5 - 0 = 5.
constexpr NeighbourKernels<uint16_t> kMin16u{minElementwise_16u, rowMin3_16u, rowMinWindow_16u};
constexpr NeighbourKernels<float> kMin32f{minElementwise_32f, rowMin3_32f, rowMinWindow_32f};
constexpr NeighbourKernels<double> kMin64f{minElementwise_64f, rowMin3_64f, rowMinWindow_64f};

// Each pass gives the engine one of these orders together with the matching table, kDilate with a
// kMax table and kErode with a kMin table. The row kernels take the same ReconOrder values to
// choose maxima (Dilate) or minima (Erode) through withReconRule.
constexpr ReconOrder kDilate = ReconOrder::Dilate;
constexpr ReconOrder kErode = ReconOrder::Erode;
// The direction is an int template argument of reconRaster and reconPropagate. Every pass exists
// once with 1 and once with -1, so a forward and a backward pass of the same order, type and
// connectivity differ only in this value.
constexpr int kForward = 1, kBackward = -1;
// These fill the engine's eight-neighbour flag only through KBR_RECON_PROPAGATE_WIDENED. The other
// three macros fix it themselves: false in KBR_RECON_RASTER4 and KBR_RECON_PROPAGATE, true in
// KBR_RECON_RASTER8.
constexpr bool kFourNeighbours = false, kEightNeighbours = true;

}  // namespace

// Each macro takes the full name of the function it defines.
#define KBR_RECON_RASTER4(NAME, T, ORDER, KERNELS, DIR)                                                              \
    void NAME(const T* mask, int maskStep, T* marker, int markerStep, int width, int first, int end,                 \
              int firstRowFlag) {                                                                                    \
        reconRaster<ORDER, false, DIR>(KERNELS, mask, maskStep, marker, markerStep, width, first, end, firstRowFlag, \
                                       static_cast<T*>(nullptr));                                                    \
    }
// KBR_RECON_RASTER4 forwards a null work row cast to T*, so the argument keeps the row's pointer
// type rather than nullptr_t. This macro instead takes the caller's work row, forwards it
// unchanged, and sets the eight-neighbour flag.
#define KBR_RECON_RASTER8(NAME, T, ORDER, KERNELS, DIR)                                                                \
    void NAME(const T* mask, int maskStep, T* marker, int markerStep, int width, int first, int end, int firstRowFlag, \
              T* work) {                                                                                               \
        reconRaster<ORDER, true, DIR>(KERNELS, mask, maskStep, marker, markerStep, width, first, end, firstRowFlag,    \
                                      work);                                                                           \
    }
// The propagation passes: without a widened row (dilation, four neighbours)
// and with one.
#define KBR_RECON_PROPAGATE(NAME, T, ORDER, KERNELS, DIR)                                                              \
    int NAME(const T* mask, int maskStep, T* marker, int markerStep, int width, int first, int end, int mode,          \
             uint8_t* flags, T* work) {                                                                                \
        return reconPropagate<ORDER, false, DIR>(KERNELS, mask, maskStep, marker, markerStep, width, first, end, mode, \
                                                 flags, work, static_cast<T*>(nullptr));                               \
    }
// EIGHT is a parameter here because erosion uses the widened form for both connectivities.
// Dilation uses it only for eight neighbours and reaches four neighbours through
// KBR_RECON_PROPAGATE, which passes a null widened row instead. Both macros forward mode, flags
// and work unchanged and return reconPropagate's int result as it is.
#define KBR_RECON_PROPAGATE_WIDENED(NAME, T, ORDER, KERNELS, EIGHT, DIR)                                               \
    int NAME(const T* mask, int maskStep, T* marker, int markerStep, int width, int first, int end, int mode,          \
             uint8_t* flags, T* work, T* widened) {                                                                    \
        return reconPropagate<ORDER, EIGHT, DIR>(KERNELS, mask, maskStep, marker, markerStep, width, first, end, mode, \
                                                 flags, work, widened);                                                \
    }

// ---------------------------------------------------------------------------
// Reconstruction by dilation
// ---------------------------------------------------------------------------

KBR_RECON_RASTER4(reconDilateRasterForward4_8u, uint8_t, kDilate, kMax8u, kForward)
KBR_RECON_RASTER4(reconDilateRasterForward4_16u, uint16_t, kDilate, kMax16u, kForward)
KBR_RECON_RASTER4(reconDilateRasterForward4_32f, float, kDilate, kMax32f, kForward)
KBR_RECON_RASTER4(reconDilateRasterForward4_64f, double, kDilate, kMax64f, kForward)
KBR_RECON_RASTER4(reconDilateRasterBackward4_8u, uint8_t, kDilate, kMax8u, kBackward)
KBR_RECON_RASTER4(reconDilateRasterBackward4_16u, uint16_t, kDilate, kMax16u, kBackward)
KBR_RECON_RASTER4(reconDilateRasterBackward4_32f, float, kDilate, kMax32f, kBackward)
KBR_RECON_RASTER4(reconDilateRasterBackward4_64f, double, kDilate, kMax64f, kBackward)

KBR_RECON_RASTER8(reconDilateRasterForward8_8u, uint8_t, kDilate, kMax8u, kForward)
KBR_RECON_RASTER8(reconDilateRasterForward8_16u, uint16_t, kDilate, kMax16u, kForward)
KBR_RECON_RASTER8(reconDilateRasterForward8_32f, float, kDilate, kMax32f, kForward)
KBR_RECON_RASTER8(reconDilateRasterForward8_64f, double, kDilate, kMax64f, kForward)
KBR_RECON_RASTER8(reconDilateRasterBackward8_8u, uint8_t, kDilate, kMax8u, kBackward)
KBR_RECON_RASTER8(reconDilateRasterBackward8_16u, uint16_t, kDilate, kMax16u, kBackward)
KBR_RECON_RASTER8(reconDilateRasterBackward8_32f, float, kDilate, kMax32f, kBackward)
KBR_RECON_RASTER8(reconDilateRasterBackward8_64f, double, kDilate, kMax64f, kBackward)

KBR_RECON_PROPAGATE(reconDilatePropagateForward4_8u, uint8_t, kDilate, kMax8u, kForward)
KBR_RECON_PROPAGATE(reconDilatePropagateForward4_16u, uint16_t, kDilate, kMax16u, kForward)
KBR_RECON_PROPAGATE(reconDilatePropagateForward4_32f, float, kDilate, kMax32f, kForward)
KBR_RECON_PROPAGATE(reconDilatePropagateForward4_64f, double, kDilate, kMax64f, kForward)
KBR_RECON_PROPAGATE(reconDilatePropagateBackward4_8u, uint8_t, kDilate, kMax8u, kBackward)
KBR_RECON_PROPAGATE(reconDilatePropagateBackward4_16u, uint16_t, kDilate, kMax16u, kBackward)
KBR_RECON_PROPAGATE(reconDilatePropagateBackward4_32f, float, kDilate, kMax32f, kBackward)
KBR_RECON_PROPAGATE(reconDilatePropagateBackward4_64f, double, kDilate, kMax64f, kBackward)

KBR_RECON_PROPAGATE_WIDENED(reconDilatePropagateForward8_8u, uint8_t, kDilate, kMax8u, kEightNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconDilatePropagateForward8_16u, uint16_t, kDilate, kMax16u, kEightNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconDilatePropagateForward8_32f, float, kDilate, kMax32f, kEightNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconDilatePropagateForward8_64f, double, kDilate, kMax64f, kEightNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconDilatePropagateBackward8_8u, uint8_t, kDilate, kMax8u, kEightNeighbours, kBackward)
KBR_RECON_PROPAGATE_WIDENED(reconDilatePropagateBackward8_16u, uint16_t, kDilate, kMax16u, kEightNeighbours, kBackward)
KBR_RECON_PROPAGATE_WIDENED(reconDilatePropagateBackward8_32f, float, kDilate, kMax32f, kEightNeighbours, kBackward)
KBR_RECON_PROPAGATE_WIDENED(reconDilatePropagateBackward8_64f, double, kDilate, kMax64f, kEightNeighbours, kBackward)

// ---------------------------------------------------------------------------
// Reconstruction by erosion
// ---------------------------------------------------------------------------

KBR_RECON_RASTER4(reconErodeSweepForward4_8u, uint8_t, kErode, kMin8u, kForward)
KBR_RECON_RASTER4(reconErodeSweepForward4_16u, uint16_t, kErode, kMin16u, kForward)
KBR_RECON_RASTER4(reconErodeSweepForward4_32f, float, kErode, kMin32f, kForward)
KBR_RECON_RASTER4(reconErodeSweepForward4_64f, double, kErode, kMin64f, kForward)
KBR_RECON_RASTER4(reconErodeSweepBackward4_8u, uint8_t, kErode, kMin8u, kBackward)
KBR_RECON_RASTER4(reconErodeSweepBackward4_16u, uint16_t, kErode, kMin16u, kBackward)
KBR_RECON_RASTER4(reconErodeSweepBackward4_32f, float, kErode, kMin32f, kBackward)
KBR_RECON_RASTER4(reconErodeSweepBackward4_64f, double, kErode, kMin64f, kBackward)

KBR_RECON_RASTER8(reconErodeSweepForward8_8u, uint8_t, kErode, kMin8u, kForward)
KBR_RECON_RASTER8(reconErodeSweepForward8_16u, uint16_t, kErode, kMin16u, kForward)
KBR_RECON_RASTER8(reconErodeSweepForward8_32f, float, kErode, kMin32f, kForward)
KBR_RECON_RASTER8(reconErodeSweepForward8_64f, double, kErode, kMin64f, kForward)
KBR_RECON_RASTER8(reconErodeSweepBackward8_8u, uint8_t, kErode, kMin8u, kBackward)
KBR_RECON_RASTER8(reconErodeSweepBackward8_16u, uint16_t, kErode, kMin16u, kBackward)
KBR_RECON_RASTER8(reconErodeSweepBackward8_32f, float, kErode, kMin32f, kBackward)
KBR_RECON_RASTER8(reconErodeSweepBackward8_64f, double, kErode, kMin64f, kBackward)

KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateForward4_8u, uint8_t, kErode, kMin8u, kFourNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateForward4_16u, uint16_t, kErode, kMin16u, kFourNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateForward4_32f, float, kErode, kMin32f, kFourNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateForward4_64f, double, kErode, kMin64f, kFourNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateBackward4_8u, uint8_t, kErode, kMin8u, kFourNeighbours, kBackward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateBackward4_16u, uint16_t, kErode, kMin16u, kFourNeighbours, kBackward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateBackward4_32f, float, kErode, kMin32f, kFourNeighbours, kBackward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateBackward4_64f, double, kErode, kMin64f, kFourNeighbours, kBackward)

KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateForward8_8u, uint8_t, kErode, kMin8u, kEightNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateForward8_16u, uint16_t, kErode, kMin16u, kEightNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateForward8_32f, float, kErode, kMin32f, kEightNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateForward8_64f, double, kErode, kMin64f, kEightNeighbours, kForward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateBackward8_8u, uint8_t, kErode, kMin8u, kEightNeighbours, kBackward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateBackward8_16u, uint16_t, kErode, kMin16u, kEightNeighbours, kBackward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateBackward8_32f, float, kErode, kMin32f, kEightNeighbours, kBackward)
KBR_RECON_PROPAGATE_WIDENED(reconErodePropagateBackward8_64f, double, kErode, kMin64f, kEightNeighbours, kBackward)

#undef KBR_RECON_RASTER4
#undef KBR_RECON_RASTER8
#undef KBR_RECON_PROPAGATE
#undef KBR_RECON_PROPAGATE_WIDENED

}  // namespace kbr
