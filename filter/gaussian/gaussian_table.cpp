// The kernel table of the FilterGaussian ring path, shared by the drivers of
// every pixel type and by the ring-row builders: the SSE3 kernels and, in the
// second column, their AVX2 twins.
#include "filter/gaussian/gaussian_kernels.h"
#include "filter/gaussian/gaussian_kernels_avx2.h"

namespace kbr {

const GaussianKernelTable gaussianKernelTables[2] = {
    {
        {
            gaussianRow3_8u_C1,  gaussianRow5_8u_C1,  gaussianRow7_8u_C1,  gaussianRowN_8u_C1,
            gaussianRow3_8u_C3,  gaussianRow5_8u_C3,  gaussianRow7_8u_C3,  gaussianRowN_8u_C3,
            gaussianRow3_16u_C1, gaussianRow5_16u_C1, gaussianRow7_16u_C1, gaussianRowN_16u_C1,
            gaussianRow3_16u_C3, gaussianRow5_16u_C3, gaussianRow7_16u_C3, gaussianRowN_16u_C3,
            gaussianRow3_16s_C1, gaussianRow5_16s_C1, gaussianRow7_16s_C1, gaussianRowN_16s_C1,
            gaussianRow3_16s_C3, gaussianRow5_16s_C3, gaussianRow7_16s_C3, gaussianRowN_16s_C3,
            gaussianRow3_32f_C1, gaussianRow5_32f_C1, gaussianRow7_32f_C1, gaussianRowN_32f_C1,
            gaussianRow3_32f_C3, gaussianRow5_32f_C3, gaussianRow7_32f_C3, gaussianRowN_32f_C3,
        },
        {
            gaussianColumn3_8u,  gaussianColumn5_8u,  gaussianColumn7_8u,  gaussianColumnN_8u,
            gaussianColumn3_16u, gaussianColumn5_16u, gaussianColumn7_16u, gaussianColumnN_16u,
            gaussianColumn3_16s, gaussianColumn5_16s, gaussianColumn7_16s, gaussianColumnN_16s,
            gaussianColumn3_32f, gaussianColumn5_32f, gaussianColumn7_32f, gaussianColumnN_32f,
        },
    },
    {
        {
            avx2::gaussianRow3_8u_C1,  avx2::gaussianRow5_8u_C1,  avx2::gaussianRow7_8u_C1,  avx2::gaussianRowN_8u_C1,
            avx2::gaussianRow3_8u_C3,  avx2::gaussianRow5_8u_C3,  avx2::gaussianRow7_8u_C3,  avx2::gaussianRowN_8u_C3,
            avx2::gaussianRow3_16u_C1, avx2::gaussianRow5_16u_C1, avx2::gaussianRow7_16u_C1, avx2::gaussianRowN_16u_C1,
            avx2::gaussianRow3_16u_C3, avx2::gaussianRow5_16u_C3, avx2::gaussianRow7_16u_C3, avx2::gaussianRowN_16u_C3,
            avx2::gaussianRow3_16s_C1, avx2::gaussianRow5_16s_C1, avx2::gaussianRow7_16s_C1, avx2::gaussianRowN_16s_C1,
            avx2::gaussianRow3_16s_C3, avx2::gaussianRow5_16s_C3, avx2::gaussianRow7_16s_C3, avx2::gaussianRowN_16s_C3,
            avx2::gaussianRow3_32f_C1, avx2::gaussianRow5_32f_C1, avx2::gaussianRow7_32f_C1, avx2::gaussianRowN_32f_C1,
            avx2::gaussianRow3_32f_C3, avx2::gaussianRow5_32f_C3, avx2::gaussianRow7_32f_C3, avx2::gaussianRowN_32f_C3,
        },
        {
            avx2::gaussianColumn3_8u,  avx2::gaussianColumn5_8u,  avx2::gaussianColumn7_8u,  avx2::gaussianColumnN_8u,
            avx2::gaussianColumn3_16u, avx2::gaussianColumn5_16u, avx2::gaussianColumn7_16u, avx2::gaussianColumnN_16u,
            avx2::gaussianColumn3_16s, avx2::gaussianColumn5_16s, avx2::gaussianColumn7_16s, avx2::gaussianColumnN_16s,
            avx2::gaussianColumn3_32f, avx2::gaussianColumn5_32f, avx2::gaussianColumn7_32f, avx2::gaussianColumnN_32f,
        },
    },
};

}  // namespace kbr
