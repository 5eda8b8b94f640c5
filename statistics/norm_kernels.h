// The masked norm kernels behind the Norm, NormDiff and NormRel exports,
// one per export; used by the entry points in norm.cpp and by the tests.
//
// A kernel checks nothing: width and height are at least 1, every step
// covers a row, the channel is in range. It reads width pixels of every row
// of each image (three elements a pixel in the C3 forms, of which only the
// chosen channel counts) and width mask bytes; a pixel counts where its mask
// byte is non-zero. It writes the raw result into its slot: the maximum
// (Inf), the sum (L1) or the sum of squares (L2), never a square root. The
// NormRel kernels write two: that of the difference, then that of the second
// image.
//
// Every kernel of a family takes its arguments in one order: the images,
// the mask, the slot(s), the images' steps, the mask step, height, width and,
// in the C3 forms, the channel index c (0 to 2). Steps are bytes.
//
// The slots marked "adds" are read: the kernel adds its row sums to what the
// slot holds. Every other kernel stores its slot once, at the end.
#pragma once

#include <cstdint>

namespace kbr {

// ---------------------------------------------------------------------------
// One image: image, mask, slot, image step, mask step, height, width [, c].
// ---------------------------------------------------------------------------

void normKernel_Inf_8u_C1MR(const uint8_t* pSrc, const uint8_t* pMask, uint8_t* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width);
// Of each pixel only element 3 × x + c counts, so a row spans width × 3 bytes; the maximum fits
// the uint8 slot.
void normKernel_Inf_8u_C3CMR(const uint8_t* pSrc, const uint8_t* pMask, uint8_t* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c);
// The maximum of uint16 values is at most 65535 and fits the uint16 slot; row y starts y × srcStep
// bytes from pSrc.
void normKernel_Inf_16u_C1MR(const uint16_t* pSrc, const uint8_t* pMask, uint16_t* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width);
// Reads element 3 × x + c of each pixel, so a row spans width × 6 bytes.
void normKernel_Inf_16u_C3CMR(const uint16_t* pSrc, const uint8_t* pMask, uint16_t* pSlot, int64_t srcStep,
                              int64_t maskStep, int64_t height, int64_t width, int64_t c);
// The maximum is kept in a float slot; the caller widens it to double.
void normKernel_Inf_32f_C1MR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width);
// Reads element 3 × x + c of each pixel, so a row spans width × 12 bytes; the slot is float.
void normKernel_Inf_32f_C3CMR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                              int64_t maskStep, int64_t height, int64_t width, int64_t c);

// Adds.
void normKernel_L1_8u_C1MR(const uint8_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                           int64_t maskStep, int64_t height, int64_t width);
// Sums the chosen channel into a double slot; each counted pixel adds at most 255.
void normKernel_L1_8u_C3CMR(const uint8_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width, int64_t c);
// Sums into a double slot, exact while the total stays at or below 2^53; each pixel adds at most
// 65535.
void normKernel_L1_16u_C1MR(const uint16_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width);
// Sums channel c of each counted pixel into a double slot; a row spans width × 6 bytes.
void normKernel_L1_16u_C3CMR(const uint16_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c);
// Sums into a float slot, so the sum is rounded in float before the caller widens it.
void normKernel_L1_32f_C1MR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width);
// Sums channel c into a float slot; a row spans width × 12 bytes.
void normKernel_L1_32f_C3CMR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c);

// Each counted pixel adds at most 255² = 65025, so the int64 sum of squares stays an exact
// integer; the caller takes the root.
void normKernel_L2_8u_C1MR(const uint8_t* pSrc, const uint8_t* pMask, int64_t* pSlot, int64_t srcStep,
                           int64_t maskStep, int64_t height, int64_t width);
// Squares channel c into an int64 slot; a row spans width × 3 bytes.
void normKernel_L2_8u_C3CMR(const uint8_t* pSrc, const uint8_t* pMask, int64_t* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width, int64_t c);
// A pixel can add 65535² = 4294836225, beyond 32 bits, so the sum of squares is kept in double.
void normKernel_L2_16u_C1MR(const uint16_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width);
// Squares channel c of each counted pixel into a double slot.
void normKernel_L2_16u_C3CMR(const uint16_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c);
// Sums the squares in a float slot; the caller widens it and takes the root.
void normKernel_L2_32f_C1MR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width);
// Squares channel c into a float slot; a row spans width × 12 bytes.
void normKernel_L2_32f_C3CMR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c);

// ---------------------------------------------------------------------------
// Difference of two images: first, second, mask, result, first step, second
// step, mask step, height, width [, c].
// ---------------------------------------------------------------------------

void normDiffKernel_Inf_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, uint8_t* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width);
// The Inf norm of src1 − src2 in channel c: an 8u difference lies between −255 and 255, so its
// magnitude fits the uint8 result.
void normDiffKernel_Inf_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, uint8_t* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c);
// An 8u-like bound at 16 bits: the magnitude of a uint16 difference is at most 65535 and fits the
// uint16 result.
void normDiffKernel_Inf_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask,
                                 uint16_t* pResult, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                 int64_t height, int64_t width);
// Channel c of both images; each row spans width × 6 bytes in each image.
void normDiffKernel_Inf_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask,
                                  uint16_t* pResult, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                  int64_t height, int64_t width, int64_t c);
// The Inf norm of the difference, kept in a float result.
void normDiffKernel_Inf_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width);
// Channel c of both images; each row spans width × 12 bytes in each image.
void normDiffKernel_Inf_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                  int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                  int64_t c);

// Adds.
void normDiffKernel_L1_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, double* pResult,
                               int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width);
// Adds.
void normDiffKernel_L1_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, double* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                int64_t c);
// Sums the difference's magnitudes in a double result; each counted pixel adds at most 65535.
void normDiffKernel_L1_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width);
// Channel c of both images, summed in double.
void normDiffKernel_L1_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c);
// Sums in a float result, rounded in float before the caller widens it.
void normDiffKernel_L1_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width);
// Channel c of both images, summed in a float result.
void normDiffKernel_L1_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c);

// Each counted pixel adds at most 255² = 65025, so the int64 result holds the sum of squared
// differences exactly.
void normDiffKernel_L2_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, int64_t* pResult,
                               int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width);
// Channel c of both images, squared differences summed in int64.
void normDiffKernel_L2_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, int64_t* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                int64_t c);
// A squared 16u difference reaches 65535², so the sum is kept in double.
void normDiffKernel_L2_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width);
// Channel c of both images, squared differences summed in double.
void normDiffKernel_L2_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c);
// Squared differences summed in a float result; the caller takes the root.
void normDiffKernel_L2_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width);
// Channel c of both images, squared differences summed in float.
void normDiffKernel_L2_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c);

// ---------------------------------------------------------------------------
// Relative: first, second, mask, difference result, second-image result,
// first step, second step, mask step, height, width [, c].
// ---------------------------------------------------------------------------

void normRelKernel_Inf_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, uint8_t* pDiff,
                               uint8_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width);
// pDiff receives the Inf norm of src1 − src2 and pSecond that of src2 alone, both for channel c;
// the caller passes adjacent slots and divides the first by the second.
void normRelKernel_Inf_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, uint8_t* pDiff,
                                uint8_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                int64_t height, int64_t width, int64_t c);
// Both maxima fit uint16: a difference's magnitude and a src2 value are each at most 65535.
void normRelKernel_Inf_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, uint16_t* pDiff,
                                uint16_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                int64_t height, int64_t width);
// Both maxima for channel c, in uint16 slots.
void normRelKernel_Inf_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, uint16_t* pDiff,
                                 uint16_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                 int64_t height, int64_t width, int64_t c);
// Both maxima are kept in float slots; the caller widens them before dividing.
void normRelKernel_Inf_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                                float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                                int64_t width);
// Both maxima for channel c, in float slots.
void normRelKernel_Inf_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                                 float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                                 int64_t width, int64_t c);

// Adds.
void normRelKernel_L1_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, double* pDiff,
                              double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                              int64_t width);
// Both sums for channel c in double slots; a zero pSecond makes the caller report a zero
// denominator.
void normRelKernel_L1_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, double* pDiff,
                               double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width, int64_t c);
// Both sums in double slots; each counted pixel adds at most 65535 to either.
void normRelKernel_L1_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pDiff,
                               double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width);
// Both sums for channel c in double slots.
void normRelKernel_L1_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pDiff,
                                double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                int64_t height, int64_t width, int64_t c);
// Both sums in float slots, each rounded in float before the division.
void normRelKernel_L1_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                               float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width);
// Both sums for channel c in float slots.
void normRelKernel_L1_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                                float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                                int64_t width, int64_t c);

// Both sums of squares in int64 slots; each counted pixel adds at most 65025 to either, so both
// stay exact integers.
void normRelKernel_L2_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, int64_t* pDiff,
                              int64_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                              int64_t width);
// Both sums of squares for channel c in int64 slots.
void normRelKernel_L2_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, int64_t* pDiff,
                               int64_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width, int64_t c);
// Both sums of squares in double slots, since a single 16u square can exceed 32 bits.
void normRelKernel_L2_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pDiff,
                               double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width);
// Both sums of squares for channel c in double slots.
void normRelKernel_L2_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pDiff,
                                double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                int64_t height, int64_t width, int64_t c);
// Both sums of squares in float slots; the caller roots their quotient once.
void normRelKernel_L2_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                               float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width);
// Both sums of squares for channel c in float slots; a row spans width × 12 bytes in each image.
void normRelKernel_L2_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                                float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                                int64_t width, int64_t c);

}  // namespace kbr
