// Fixed 3x3 high-pass and sharpening and 5x5 high-pass kernels over column
// sums, for rows whose neighbours exist in memory. No filter selects them.
//
// A column-sum kernel adds K rows column by column; a row kernel adds K
// neighbouring column sums (ch elements apart) into the K x K sum S of each
// element and combines it with the centre element c. Integer sums are exact;
// float ones are added in the order written at each member.
#include <cstdint>

#include "core/element.h"
#include "core/rows.h"
#include "core/saturate.h"
#include "filter/fixed/standalone_kernels.h"

namespace kbr {
namespace {

// Source elements as the sums' type: 16s terms of the three-row sums carry a
// bias of 32768 each (the sign bit flipped, read unsigned).
template <class S, int Bias, class T>
inline S term(const T* p) {
    if constexpr (Bias == 0) return S(loadElement(p));
    else return S(loadElement(p)) + S(Bias);
}

// sums[j] = s0[j] + s1[j] + ... in row order; float sums also set the rest of
// the last group of four to +0.0, for row kernels that read whole groups.
template <int K, int Bias, class T, class S>
void columnSum(const T* pSrc, S* pSums, int len, int srcStep) {
    for (int j = 0; j < len; ++j) {
        S acc = term<S, Bias>(pSrc + j);
        for (int k = 1; k < K; ++k) acc = acc + term<S, Bias>(rowAt(pSrc, k, srcStep) + j);
        pSums[j] = acc;
    }
    if constexpr (std::is_floating_point_v<S>)
        for (int j = len < 0 ? 0 : len; j % 4 != 0; ++j) pSums[j] = S(0);
}

// sums[j] = (sums[j] - s0[j]) + s5[j]: the window moves one row down. The
// integer forms wrap in the sums' width (the true sums always fit).
template <class T, class S>
void columnSlide(const T* pSrc, S* pSums, int len, int srcStep) {
    const T* out = pSrc;
    const T* in = rowAt(pSrc, 5, srcStep);
    for (int j = 0; j < len; ++j) {
        if constexpr (std::is_floating_point_v<S>) {
            pSums[j] = (pSums[j] - loadElement(out + j)) + loadElement(in + j);
        } else {
            using U = std::make_unsigned_t<S>;
            pSums[j] = S(U(U(pSums[j]) - U(loadElement(out + j)) + U(loadElement(in + j))));
        }
    }
}

// The combinations of c and the window sum S.
struct HighPass3 {  // 9 c - S
    static constexpr int K = 3;
    static int64_t exact(int64_t c, int64_t S) { return 9 * c - S; }
    static float single(float c, float S) { return 9.0f * c - S; }
};
struct HighPass5 {  // 25 c - S
    static constexpr int K = 5;
    static int64_t exact(int64_t c, int64_t S) { return 25 * c - S; }
    static float single(float c, float S) { return 25.0f * c - S; }
};
struct Sharpen3 {  // (17 c - S) / 8, ties to the even integer
    static constexpr int K = 3;
    static int64_t exact(int64_t c, int64_t S) {
        const int64_t w = 17 * c - S;
        return (w + 3 + ((w >> 3) & 1)) >> 3;
    }
    static float single(float c, float S) { return (17.0f * c - S) * 0.125f; }
};

// The 16s three-row sums carry 3 x 32768 each.
template <class T, class S, int K>
constexpr int64_t kSumBias = std::is_same_v<T, int16_t> && K == 3 ? 9 * 32768 : 0;

// Output x from c = centre[x] and S = sums[x] + sums[x + ch] + ...; First3
// leaves every fourth element untouched.
template <class Op, int CH, bool First3, class T, class S>
void sumRow(const T* pCentre, const S* pSums, T* pDst, int len) {
    for (int x = 0; x < len; ++x) {
        if (First3 && x % 4 == 3) continue;
        const T c = loadElement(pCentre + x);
        if constexpr (std::is_floating_point_v<T>) {
            S sum = pSums[x];
            for (int k = 1; k < Op::K; ++k) sum = sum + pSums[x + k * CH];
            storeElement(pDst + x, Op::single(c, sum));
        } else {
            int64_t sum = 0;
            for (int k = 0; k < Op::K; ++k) sum += pSums[x + k * CH];
            const int64_t v = Op::exact(c, sum - kSumBias<T, S, Op::K>);
            storeElement(pDst + x, saturate<T>(v));  // a negative 8u sharpening gives 0
        }
    }
}

}  // namespace

void columnSum3_8u16u(const uint8_t* pSrc, uint16_t* pSums, int len, int srcStep) {
    columnSum<3, 0>(pSrc, pSums, len, srcStep);
}
void columnSum3_16s32s(const int16_t* pSrc, int32_t* pSums, int len, int srcStep) {
    columnSum<3, 32768>(pSrc, pSums, len, srcStep);
}
void columnSum5_8u16u(const uint8_t* pSrc, uint16_t* pSums, int len, int srcStep) {
    columnSum<5, 0>(pSrc, pSums, len, srcStep);
}
void columnSum5_16s32s(const int16_t* pSrc, int32_t* pSums, int len, int srcStep) {
    columnSum<5, 0>(pSrc, pSums, len, srcStep);
}
void columnSum3_32f(const float* pSrc, float* pSums, int len, int srcStep) { columnSum<3, 0>(pSrc, pSums, len, srcStep); }
void columnSum5_32f(const float* pSrc, float* pSums, int len, int srcStep) { columnSum<5, 0>(pSrc, pSums, len, srcStep); }
void columnSum5Slide_8u16u(const uint8_t* pSrc, uint16_t* pSums, int len, int srcStep) {
    columnSlide(pSrc, pSums, len, srcStep);
}
void columnSum5Slide_16s32s(const int16_t* pSrc, int32_t* pSums, int len, int srcStep) {
    columnSlide(pSrc, pSums, len, srcStep);
}
void columnSum5Slide_32f(const float* pSrc, float* pSums, int len, int srcStep) {
    columnSlide(pSrc, pSums, len, srcStep);
}

#define KBR_SUM_ROW(name, Op, CH, First3, T, S)                                                                \
    void name(const T* pCentre, const S* pSums, T* pDst, int len) {                                            \
        sumRow<Op, CH, First3>(pCentre, pSums, pDst, len);                                                     \
    }

KBR_SUM_ROW_KERNELS(KBR_SUM_ROW)

#undef KBR_SUM_ROW

}  // namespace kbr
