// The per-type raster and propagation passes of reconstruction, each an
// instance of the engine's templates with its order, connectivity and
// direction, and the neighbour-row kernels of its type.
#include <cstdint>

#include "core/vector.h"
#include "morphology/reconstruct/reconstruct.h"
#include "morphology/reconstruct/reconstruct_engine.h"

namespace kbr {
namespace {

constexpr NeighbourKernels<uint8_t> kMax8u{maxElementwise_8u, rowRunningMax_8u, rowRunningMaxShort_8u};
constexpr NeighbourKernels<uint16_t> kMax16u{maxElementwise_16u, rowRunningMax_16u, rowRunningMaxShort_16u};
constexpr NeighbourKernels<float> kMax32f{maxElementwise_32f, rowRunningMax_32f, rowRunningMaxShort_32f};
constexpr NeighbourKernels<double> kMax64f{maxElementwise_64f, rowRunningMax_64f, rowRunningMaxShort_64f};

constexpr ReconOrder kDilate = ReconOrder::Dilate;
constexpr int kForward = 1, kBackward = -1;

}  // namespace

// Each macro takes the full name of the function it defines.
#define KBR_RECON_RASTER4(NAME, T, ORDER, KERNELS, DIR)                                                        \
    void NAME(const T* mask, int maskStep, T* marker, int markerStep, int width, int first, int end,          \
              int firstRowFlag) {                                                                              \
        reconRaster<ORDER, false, DIR>(KERNELS, mask, maskStep, marker, markerStep, width, first, end,        \
                                       firstRowFlag, static_cast<T*>(nullptr));                               \
    }
#define KBR_RECON_RASTER8(NAME, T, ORDER, KERNELS, DIR)                                                        \
    void NAME(const T* mask, int maskStep, T* marker, int markerStep, int width, int first, int end,          \
              int firstRowFlag, T* work) {                                                                     \
        reconRaster<ORDER, true, DIR>(KERNELS, mask, maskStep, marker, markerStep, width, first, end,         \
                                      firstRowFlag, work);                                                    \
    }
#define KBR_RECON_PROPAGATE4(NAME, T, ORDER, KERNELS, DIR)                                                     \
    int NAME(const T* mask, int maskStep, T* marker, int markerStep, int width, int first, int end, int mode, \
             uint8_t* flags, T* work) {                                                                        \
        return reconPropagate<ORDER, false, DIR>(KERNELS, mask, maskStep, marker, markerStep, width, first,   \
                                                 end, mode, flags, work, static_cast<T*>(nullptr));           \
    }
#define KBR_RECON_PROPAGATE8(NAME, T, ORDER, KERNELS, DIR)                                                     \
    int NAME(const T* mask, int maskStep, T* marker, int markerStep, int width, int first, int end, int mode, \
             uint8_t* flags, T* work, T* widened) {                                                            \
        return reconPropagate<ORDER, true, DIR>(KERNELS, mask, maskStep, marker, markerStep, width, first,    \
                                                end, mode, flags, work, widened);                             \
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

KBR_RECON_PROPAGATE4(reconDilatePropagateForward4_8u, uint8_t, kDilate, kMax8u, kForward)
KBR_RECON_PROPAGATE4(reconDilatePropagateForward4_16u, uint16_t, kDilate, kMax16u, kForward)
KBR_RECON_PROPAGATE4(reconDilatePropagateForward4_32f, float, kDilate, kMax32f, kForward)
KBR_RECON_PROPAGATE4(reconDilatePropagateForward4_64f, double, kDilate, kMax64f, kForward)
KBR_RECON_PROPAGATE4(reconDilatePropagateBackward4_8u, uint8_t, kDilate, kMax8u, kBackward)
KBR_RECON_PROPAGATE4(reconDilatePropagateBackward4_16u, uint16_t, kDilate, kMax16u, kBackward)
KBR_RECON_PROPAGATE4(reconDilatePropagateBackward4_32f, float, kDilate, kMax32f, kBackward)
KBR_RECON_PROPAGATE4(reconDilatePropagateBackward4_64f, double, kDilate, kMax64f, kBackward)

KBR_RECON_PROPAGATE8(reconDilatePropagateForward8_8u, uint8_t, kDilate, kMax8u, kForward)
KBR_RECON_PROPAGATE8(reconDilatePropagateForward8_16u, uint16_t, kDilate, kMax16u, kForward)
KBR_RECON_PROPAGATE8(reconDilatePropagateForward8_32f, float, kDilate, kMax32f, kForward)
KBR_RECON_PROPAGATE8(reconDilatePropagateForward8_64f, double, kDilate, kMax64f, kForward)
KBR_RECON_PROPAGATE8(reconDilatePropagateBackward8_8u, uint8_t, kDilate, kMax8u, kBackward)
KBR_RECON_PROPAGATE8(reconDilatePropagateBackward8_16u, uint16_t, kDilate, kMax16u, kBackward)
KBR_RECON_PROPAGATE8(reconDilatePropagateBackward8_32f, float, kDilate, kMax32f, kBackward)
KBR_RECON_PROPAGATE8(reconDilatePropagateBackward8_64f, double, kDilate, kMax64f, kBackward)

#undef KBR_RECON_RASTER4
#undef KBR_RECON_RASTER8
#undef KBR_RECON_PROPAGATE4
#undef KBR_RECON_PROPAGATE8

}  // namespace kbr
