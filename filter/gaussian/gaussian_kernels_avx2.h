// The AVX2 twins of the FilterGaussian row and column kernels: the same
// signatures, the same arithmetic per output and the same bits as the kernels
// of gaussian_kernels.h, eight float lanes a vector. The kernel table holds
// them in its second column (gaussian_table.cpp); they run only where
// useAvx2() says so.
#pragma once

#include <cstdint>

namespace kbr::avx2 {

#define KBR_GAUSSIAN_ROW_DECL(name) void name(const void* src, float* dst, int64_t width, const float* taps, int kernelSize);
KBR_GAUSSIAN_ROW_DECL(gaussianRow3_8u_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow5_8u_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow7_8u_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRowN_8u_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow3_8u_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow5_8u_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow7_8u_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRowN_8u_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow3_16u_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow5_16u_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow7_16u_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRowN_16u_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow3_16u_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow5_16u_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow7_16u_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRowN_16u_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow3_16s_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow5_16s_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow7_16s_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRowN_16s_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow3_16s_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow5_16s_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow7_16s_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRowN_16s_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow3_32f_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow5_32f_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow7_32f_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRowN_32f_C1)
KBR_GAUSSIAN_ROW_DECL(gaussianRow3_32f_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow5_32f_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRow7_32f_C3)
KBR_GAUSSIAN_ROW_DECL(gaussianRowN_32f_C3)
#undef KBR_GAUSSIAN_ROW_DECL

#define KBR_GAUSSIAN_COLUMN_DECL(name)                                                                          \
    void name(float* ringBase, int64_t ringPitch, int centreSlot, void* dst, int64_t count, const float* taps, \
              int kernelSize, int streaming);
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn3_8u)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn5_8u)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn7_8u)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumnN_8u)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn3_16u)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn5_16u)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn7_16u)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumnN_16u)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn3_16s)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn5_16s)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn7_16s)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumnN_16s)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn3_32f)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn5_32f)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumn7_32f)
KBR_GAUSSIAN_COLUMN_DECL(gaussianColumnN_32f)
#undef KBR_GAUSSIAN_COLUMN_DECL

}  // namespace kbr::avx2
