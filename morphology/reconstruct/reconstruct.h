// Morphological reconstruction by dilation and by erosion: the work-buffer
// layout that both share, its size, and the per-type passes and row kernels.
//
// Rows are given by a pointer at the pass's first row and a step counted in
// elements; row indices are absolute with an exclusive end (a forward pass
// visits first .. end - 1, a backward pass first down to end + 1). The change
// flags are addressed at the flag of row 0. Nothing here checks its
// arguments; the exports have done so. Every pass and kernel is an instance of
// the templates of reconstruct_engine.h.
#pragma once

#include <cstdint>


namespace kbr {

// ---------------------------------------------------------------------------
// The work buffer
// ---------------------------------------------------------------------------

// Four rows, each on a 32-byte boundary Align32(row bytes) apart from the
// first 32-byte boundary of the block, then one byte that belongs to no row,
// then one flag byte per ROI row.
struct ReconstructionWorkBuffer {
    uint8_t* rowArea0;  // 8-connected forward raster pass; work row of both propagation passes
    uint8_t* rowArea1;  // 8-connected backward raster pass
    uint8_t* rowArea2;  // widened row of the 8-connected forward propagation pass
    uint8_t* rowArea3;  // widened row of the 8-connected backward propagation pass
    uint8_t* rowFlags;  // height bytes
};

ReconstructionWorkBuffer carveReconstructionBuffer(uint8_t* pBuffer, int64_t rowBytes);

// Bytes the caller provides for a width x height ROI of a pixel type (8u, 16u,
// 32f, 64f); -1 for any other type.
int64_t reconstructionBufferSize(int64_t width, int64_t height, int pixelType);

// ---------------------------------------------------------------------------
// Reconstruction by dilation
// ---------------------------------------------------------------------------

// Full raster passes, 4-connected: (mask, maskStep, marker, markerStep, width,
// first, end, firstRowFlag).
void reconDilateRasterForward4_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                  int first, int end, int firstRowFlag);
void reconDilateRasterForward4_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                   int first, int end, int firstRowFlag);
void reconDilateRasterForward4_32f(const float* mask, int maskStep, float* marker, int markerStep, int width, int first,
                                   int end, int firstRowFlag);
void reconDilateRasterForward4_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                   int first, int end, int firstRowFlag);
void reconDilateRasterBackward4_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                   int first, int end, int firstRowFlag);
void reconDilateRasterBackward4_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                    int first, int end, int firstRowFlag);
void reconDilateRasterBackward4_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                    int first, int end, int firstRowFlag);
void reconDilateRasterBackward4_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                    int first, int end, int firstRowFlag);

// Full raster passes, 8-connected: the 4-connected arguments and a work row.
void reconDilateRasterForward8_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                  int first, int end, int firstRowFlag, uint8_t* work);
void reconDilateRasterForward8_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                   int first, int end, int firstRowFlag, uint16_t* work);
void reconDilateRasterForward8_32f(const float* mask, int maskStep, float* marker, int markerStep, int width, int first,
                                   int end, int firstRowFlag, float* work);
void reconDilateRasterForward8_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                   int first, int end, int firstRowFlag, double* work);
void reconDilateRasterBackward8_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                   int first, int end, int firstRowFlag, uint8_t* work);
void reconDilateRasterBackward8_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                    int first, int end, int firstRowFlag, uint16_t* work);
void reconDilateRasterBackward8_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                    int first, int end, int firstRowFlag, float* work);
void reconDilateRasterBackward8_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                    int first, int end, int firstRowFlag, double* work);

// Propagation passes, 4-connected: (mask, maskStep, marker, markerStep,
// width, first, end, mode, flags, work); they return the rows they changed.
int reconDilatePropagateForward4_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                    int first, int end, int mode, uint8_t* flags, uint8_t* work);
int reconDilatePropagateForward4_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                     int first, int end, int mode, uint8_t* flags, uint16_t* work);
int reconDilatePropagateForward4_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                     int first, int end, int mode, uint8_t* flags, float* work);
int reconDilatePropagateForward4_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                     int first, int end, int mode, uint8_t* flags, double* work);
int reconDilatePropagateBackward4_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                     int first, int end, int mode, uint8_t* flags, uint8_t* work);
int reconDilatePropagateBackward4_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                      int first, int end, int mode, uint8_t* flags, uint16_t* work);
int reconDilatePropagateBackward4_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                      int first, int end, int mode, uint8_t* flags, float* work);
int reconDilatePropagateBackward4_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                      int first, int end, int mode, uint8_t* flags, double* work);

// Propagation passes, 8-connected: the 4-connected arguments and the widened
// row, which receives the running maximum of the neighbour row.
int reconDilatePropagateForward8_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                    int first, int end, int mode, uint8_t* flags, uint8_t* work, uint8_t* widened);
int reconDilatePropagateForward8_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                     int first, int end, int mode, uint8_t* flags, uint16_t* work, uint16_t* widened);
int reconDilatePropagateForward8_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                     int first, int end, int mode, uint8_t* flags, float* work, float* widened);
int reconDilatePropagateForward8_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                     int first, int end, int mode, uint8_t* flags, double* work, double* widened);
int reconDilatePropagateBackward8_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                     int first, int end, int mode, uint8_t* flags, uint8_t* work, uint8_t* widened);
int reconDilatePropagateBackward8_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                      int first, int end, int mode, uint8_t* flags, uint16_t* work, uint16_t* widened);
int reconDilatePropagateBackward8_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                      int first, int end, int mode, uint8_t* flags, float* work, float* widened);
int reconDilatePropagateBackward8_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                      int first, int end, int mode, uint8_t* flags, double* work, double* widened);

// Running maxima of a row: (src, dst, n, window, anchor), dst[x] the maximum
// of src over x - anchor .. x - anchor + window - 1 cut to the row. The wide
// kernels take window 3 only; the short ones any window of 2 or more.
void rowRunningMax_8u(const uint8_t* src, uint8_t* dst, int n, int window, int anchor);
void rowRunningMax_16u(const uint16_t* src, uint16_t* dst, int n, int window, int anchor);
void rowRunningMax_32f(const float* src, float* dst, int n, int window, int anchor);
void rowRunningMax_64f(const double* src, double* dst, int n, int window, int anchor);
void rowRunningMaxShort_8u(const uint8_t* src, uint8_t* dst, int n, int window, int anchor);
void rowRunningMaxShort_16u(const uint16_t* src, uint16_t* dst, int n, int window, int anchor);
void rowRunningMaxShort_32f(const float* src, float* dst, int n, int window, int anchor);
void rowRunningMaxShort_64f(const double* src, double* dst, int n, int window, int anchor);

// ---------------------------------------------------------------------------
// Reconstruction by erosion: the duals, with the dilation passes' rows
// (candidateRow the work row, scratchRow the widened row).
// ---------------------------------------------------------------------------

// Full raster sweeps, 4-connected.
void reconErodeSweepForward4_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                int rowStart, int rowEnd, int firstRowFlag);
void reconErodeSweepForward4_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                 int rowStart, int rowEnd, int firstRowFlag);
void reconErodeSweepForward4_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                 int rowStart, int rowEnd, int firstRowFlag);
void reconErodeSweepForward4_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                 int rowStart, int rowEnd, int firstRowFlag);
void reconErodeSweepBackward4_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                 int rowStart, int rowEnd, int firstRowFlag);
void reconErodeSweepBackward4_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                  int rowStart, int rowEnd, int firstRowFlag);
void reconErodeSweepBackward4_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                  int rowStart, int rowEnd, int firstRowFlag);
void reconErodeSweepBackward4_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                  int rowStart, int rowEnd, int firstRowFlag);

// Full raster sweeps, 8-connected: scratchRow receives the running minimum of
// the neighbour row.
void reconErodeSweepForward8_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                int rowStart, int rowEnd, int firstRowFlag, uint8_t* scratchRow);
void reconErodeSweepForward8_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                 int rowStart, int rowEnd, int firstRowFlag, uint16_t* scratchRow);
void reconErodeSweepForward8_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                 int rowStart, int rowEnd, int firstRowFlag, float* scratchRow);
void reconErodeSweepForward8_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                 int rowStart, int rowEnd, int firstRowFlag, double* scratchRow);
void reconErodeSweepBackward8_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                 int rowStart, int rowEnd, int firstRowFlag, uint8_t* scratchRow);
void reconErodeSweepBackward8_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                  int rowStart, int rowEnd, int firstRowFlag, uint16_t* scratchRow);
void reconErodeSweepBackward8_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                  int rowStart, int rowEnd, int firstRowFlag, float* scratchRow);
void reconErodeSweepBackward8_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                  int rowStart, int rowEnd, int firstRowFlag, double* scratchRow);

// Propagation passes; the 4-connected ones take the scratch row of the
// 8-connected ones and do not use it.
int reconErodePropagateForward4_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                   int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, uint8_t* candidateRow,
                                   uint8_t* scratchRow);
int reconErodePropagateForward4_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                    int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, uint16_t* candidateRow,
                                    uint16_t* scratchRow);
int reconErodePropagateForward4_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                    int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, float* candidateRow,
                                    float* scratchRow);
int reconErodePropagateForward4_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                    int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, double* candidateRow,
                                    double* scratchRow);
int reconErodePropagateBackward4_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                    int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, uint8_t* candidateRow,
                                    uint8_t* scratchRow);
int reconErodePropagateBackward4_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                     int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, uint16_t* candidateRow,
                                     uint16_t* scratchRow);
int reconErodePropagateBackward4_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                     int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, float* candidateRow,
                                     float* scratchRow);
int reconErodePropagateBackward4_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                     int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, double* candidateRow,
                                     double* scratchRow);
int reconErodePropagateForward8_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                   int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, uint8_t* candidateRow,
                                   uint8_t* scratchRow);
int reconErodePropagateForward8_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                    int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, uint16_t* candidateRow,
                                    uint16_t* scratchRow);
int reconErodePropagateForward8_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                    int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, float* candidateRow,
                                    float* scratchRow);
int reconErodePropagateForward8_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                    int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, double* candidateRow,
                                    double* scratchRow);
int reconErodePropagateBackward8_8u(const uint8_t* mask, int maskStep, uint8_t* marker, int markerStep, int width,
                                    int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, uint8_t* candidateRow,
                                    uint8_t* scratchRow);
int reconErodePropagateBackward8_16u(const uint16_t* mask, int maskStep, uint16_t* marker, int markerStep, int width,
                                     int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, uint16_t* candidateRow,
                                     uint16_t* scratchRow);
int reconErodePropagateBackward8_32f(const float* mask, int maskStep, float* marker, int markerStep, int width,
                                     int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, float* candidateRow,
                                     float* scratchRow);
int reconErodePropagateBackward8_64f(const double* mask, int maskStep, double* marker, int markerStep, int width,
                                     int rowStart, int rowEnd, int passMode, uint8_t* rowFlags, double* candidateRow,
                                     double* scratchRow);

// Running minima of a row, as the running maxima above: the three-wide
// kernels (window 3) and the block kernels (any window of 2 or more).
void rowMin3_8u(const uint8_t* src, uint8_t* dst, int length, int windowWidth, int anchor);
void rowMin3_16u(const uint16_t* src, uint16_t* dst, int length, int windowWidth, int anchor);
void rowMin3_32f(const float* src, float* dst, int length, int windowWidth, int anchor);
void rowMin3_64f(const double* src, double* dst, int length, int windowWidth, int anchor);
void rowMinWindow_8u(const uint8_t* src, uint8_t* dst, int length, int windowWidth, int anchor);
void rowMinWindow_16u(const uint16_t* src, uint16_t* dst, int length, int windowWidth, int anchor);
void rowMinWindow_32f(const float* src, float* dst, int length, int windowWidth, int anchor);
void rowMinWindow_64f(const double* src, double* dst, int length, int windowWidth, int anchor);

}  // namespace kbr
