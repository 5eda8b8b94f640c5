// Fixed 5x5 Laplacian-type kernels for rows whose neighbours exist in
// memory: one row kernel per source row writes its responses to the three
// distinct kernel rows, a five-row sum combines five responses into a
// destination row. No filter selects them.
#include <cstdint>
#include <limits>

#include "core/element.h"
#include "core/saturate.h"
#include "filter/fixed/standalone_kernels.h"

namespace kbr {
namespace {

// E = p0 + p4, N = p1 + p3 of the five pixels ch apart. Integer responses
// are exact; float ones are evaluated left to right as written.
template <int CH, class T, class R>
void responses(const T* pSrc, R* pOuter, R* pInner, R* pCentre, int len) {
    for (int x = 0; x < len; ++x) {
        R p[5];
        for (int j = 0; j < 5; ++j) p[j] = R(loadElement(pSrc + x + j * CH));
        const R E = p[0] + p[4], N = p[1] + p[3];
        if constexpr (std::is_floating_point_v<R>) {
            pOuter[x] = ((-E) - 3.0f * N) - 4.0f * p[2];
            pInner[x] = (-3.0f) * E + 6.0f * p[2];
            pCentre[x] = ((-4.0f) * E + 6.0f * N) + 20.0f * p[2];
        } else {
            pOuter[x] = R(-E - 3 * N - 4 * p[2]);
            pInner[x] = R(6 * p[2] - 3 * E);
            pCentre[x] = R(-4 * E + 6 * N + 20 * p[2]);
        }
    }
}

// dst = r0 + r1 + r2 + r3 + r4 in the rows' own width (wrapping; responses of
// this kernel never reach it), saturated to the destination; float sums
// (((r0 + r1) + r2) + r3) + r4. First3 leaves every fourth element untouched.
template <bool First3, class R, class D>
void sumRows(const R* r0, const R* r1, const R* r2, const R* r3, const R* r4, D* pDst, int len) {
    for (int x = 0; x < len; ++x) {
        if (First3 && x % 4 == 3) continue;
        if constexpr (std::is_floating_point_v<R>) {
            storeElement(pDst + x, (((r0[x] + r1[x]) + r2[x]) + r3[x]) + r4[x]);
        } else {
            using U = std::make_unsigned_t<R>;
            const R sum = R(U(U(r0[x]) + U(r1[x]) + U(r2[x]) + U(r3[x]) + U(r4[x])));
            storeElement(pDst + x, saturate<D>(sum));
        }
    }
}

}  // namespace

#define KBR_LAPLACE_ROW(name, CH, T, R)                                                                        \
    void name(const T* pSrc, R* pOuter, R* pInner, R* pCentre, int len) {                                       \
        responses<CH>(pSrc, pOuter, pInner, pCentre, len);                                                     \
    }
KBR_LAPLACE_ROW(laplacian5x5Row_8u16s_C1, 1, uint8_t, int16_t)
KBR_LAPLACE_ROW(laplacian5x5Row_8u16s_C3, 3, uint8_t, int16_t)
KBR_LAPLACE_ROW(laplacian5x5Row_8u16s_C4, 4, uint8_t, int16_t)
KBR_LAPLACE_ROW(laplacian5x5Row_16s32s_C1, 1, int16_t, int32_t)
KBR_LAPLACE_ROW(laplacian5x5Row_16s32s_C3, 3, int16_t, int32_t)
KBR_LAPLACE_ROW(laplacian5x5Row_16s32s_C4, 4, int16_t, int32_t)
KBR_LAPLACE_ROW(laplacian5x5Row_32f_C1, 1, float, float)
KBR_LAPLACE_ROW(laplacian5x5Row_32f_C3, 3, float, float)
KBR_LAPLACE_ROW(laplacian5x5Row_32f_C4, 4, float, float)
#undef KBR_LAPLACE_ROW

#define KBR_SUM_ROWS(name, First3, R, D)                                                                       \
    void name(const R* r0, const R* r1, const R* r2, const R* r3, const R* r4, D* pDst, int len) {             \
        sumRows<First3>(r0, r1, r2, r3, r4, pDst, len);                                                        \
    }
KBR_SUM_ROWS(sumRows5_16s8u, false, int16_t, uint8_t)
KBR_SUM_ROWS(sumRows5First3_16s8u_C4, true, int16_t, uint8_t)
KBR_SUM_ROWS(sumRows5_32s16s, false, int32_t, int16_t)
KBR_SUM_ROWS(sumRows5First3_32s16s_C4, true, int32_t, int16_t)
KBR_SUM_ROWS(sumRows5_32f, false, float, float)
KBR_SUM_ROWS(sumRows5First3_32f_C4, true, float, float)
#undef KBR_SUM_ROWS

}  // namespace kbr
