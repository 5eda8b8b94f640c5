// The names of the FilterGaussian ring kernels, for the SSE3 units, their
// AVX2 twins and the kernel table alike (declarations and lists only).
#pragma once

#include <cstdint>

// Every kernel once, in table order: X(name, element type, channels, radius)
// for the rows and X(name, output type, radius) for the columns, radius 0 for
// the any-size members. The SSE3 kernels and their AVX2 twins
// (gaussian_kernels_avx2.h) are defined, declared and tabled from these lists.
#define KBR_GAUSSIAN_ROW_KERNELS(X)         \
    X(gaussianRow3_8u_C1, uint8_t, 1, 1)    \
    X(gaussianRow5_8u_C1, uint8_t, 1, 2)    \
    X(gaussianRow7_8u_C1, uint8_t, 1, 3)    \
    X(gaussianRowN_8u_C1, uint8_t, 1, 0)    \
    X(gaussianRow3_8u_C3, uint8_t, 3, 1)    \
    X(gaussianRow5_8u_C3, uint8_t, 3, 2)    \
    X(gaussianRow7_8u_C3, uint8_t, 3, 3)    \
    X(gaussianRowN_8u_C3, uint8_t, 3, 0)    \
    X(gaussianRow3_16u_C1, uint16_t, 1, 1)  \
    X(gaussianRow5_16u_C1, uint16_t, 1, 2)  \
    X(gaussianRow7_16u_C1, uint16_t, 1, 3)  \
    X(gaussianRowN_16u_C1, uint16_t, 1, 0)  \
    X(gaussianRow3_16u_C3, uint16_t, 3, 1)  \
    X(gaussianRow5_16u_C3, uint16_t, 3, 2)  \
    X(gaussianRow7_16u_C3, uint16_t, 3, 3)  \
    X(gaussianRowN_16u_C3, uint16_t, 3, 0)  \
    X(gaussianRow3_16s_C1, int16_t, 1, 1)   \
    X(gaussianRow5_16s_C1, int16_t, 1, 2)   \
    X(gaussianRow7_16s_C1, int16_t, 1, 3)   \
    X(gaussianRowN_16s_C1, int16_t, 1, 0)   \
    X(gaussianRow3_16s_C3, int16_t, 3, 1)   \
    X(gaussianRow5_16s_C3, int16_t, 3, 2)   \
    X(gaussianRow7_16s_C3, int16_t, 3, 3)   \
    X(gaussianRowN_16s_C3, int16_t, 3, 0)   \
    X(gaussianRow3_32f_C1, float, 1, 1)     \
    X(gaussianRow5_32f_C1, float, 1, 2)     \
    X(gaussianRow7_32f_C1, float, 1, 3)     \
    X(gaussianRowN_32f_C1, float, 1, 0)     \
    X(gaussianRow3_32f_C3, float, 3, 1)     \
    X(gaussianRow5_32f_C3, float, 3, 2)     \
    X(gaussianRow7_32f_C3, float, 3, 3)     \
    X(gaussianRowN_32f_C3, float, 3, 0)

#define KBR_GAUSSIAN_COLUMN_KERNELS(X)   \
    X(gaussianColumn3_8u, uint8_t, 1)    \
    X(gaussianColumn5_8u, uint8_t, 2)    \
    X(gaussianColumn7_8u, uint8_t, 3)    \
    X(gaussianColumnN_8u, uint8_t, 0)    \
    X(gaussianColumn3_16u, uint16_t, 1)  \
    X(gaussianColumn5_16u, uint16_t, 2)  \
    X(gaussianColumn7_16u, uint16_t, 3)  \
    X(gaussianColumnN_16u, uint16_t, 0)  \
    X(gaussianColumn3_16s, int16_t, 1)   \
    X(gaussianColumn5_16s, int16_t, 2)   \
    X(gaussianColumn7_16s, int16_t, 3)   \
    X(gaussianColumnN_16s, int16_t, 0)   \
    X(gaussianColumn3_32f, float, 1)     \
    X(gaussianColumn5_32f, float, 2)     \
    X(gaussianColumn7_32f, float, 3)     \
    X(gaussianColumnN_32f, float, 0)

#define KBR_GAUSSIAN_ROW_DECL(name, T, C, R) \
    void name(const void* src, float* dst, int64_t width, const float* taps, int kernelSize);
#define KBR_GAUSSIAN_COLUMN_DECL(name, D, R)                                                                   \
    void name(float* ringBase, int64_t ringPitch, int centreSlot, void* dst, int64_t count, const float* taps, \
              int kernelSize, int streaming);
