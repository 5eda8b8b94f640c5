// Fixed-kernel sets that no filter of the library selects: 8-bit wide-row
// kernels with built-in border, four float wide-row sets outside the tables,
// a scaled symmetric five-tap 16-bit row kernel, and fixed 3x3 and 5x5
// high-pass, sharpening and Laplacian-type kernels that work on rows whose
// border pixels exist in memory (they build none).
//
// Lengths count elements (pixels x channels); ch = 1, 3 or 4 is the distance
// between horizontally neighbouring pixels of one channel. Four-channel
// members take a length that is a multiple of 4; the First3 members leave
// destination elements 4k + 3 exactly as they were.
#pragma once

#include <cstdint>

namespace kbr {

// ---------------------------------------------------------------------------
// 8-bit wide-row kernels: unsigned bytes into exact 16-bit sums, the border
// rule in the name (Const: the low byte of value on both sides; Repeat, Wrap,
// Reflect, ReflectEdge), count = width - p >= 8, destination rows 16-byte
// aligned. Return 0.
// ---------------------------------------------------------------------------
using WideRowKernel8u = int (*)(const uint8_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t rows,
                                int64_t srcGap, int value);
using WideRowPlanesKernel8u = int (*)(const uint8_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t rows,
                                      int64_t srcGap, int64_t planeOffset, int value);

// Each entry: the kernel, its coefficient set and its border rule.
#define KBR_WIDE_ROW_8U_SETS(X, XP) \
    XP(wideRowLaplacePlanesConst_8u16s, LaplacePlanes, SlotConst) \
    XP(wideRowLaplacePlanesRepeat_8u16s, LaplacePlanes, SlotRepeat) \
    XP(wideRowLaplacePlanesWrap_8u16s, LaplacePlanes, SlotWrap) \
    XP(wideRowLaplacePlanesReflect_8u16s, LaplacePlanes, SlotReflect) \
    X(wideRowBox3Const_8u16s, Box3, SlotConst) \
    X(wideRowBox3Repeat_8u16s, Box3, SlotRepeat) \
    X(wideRowBox3Wrap_8u16s, Box3, SlotWrap) \
    X(wideRowBox3Reflect_8u16s, Box3, SlotReflect) \
    X(wideRowSymmetric3Const_8u16s, Symmetric3, SlotConst) \
    X(wideRowSymmetric3Repeat_8u16s, Symmetric3, SlotRepeat) \
    X(wideRowSymmetric3Wrap_8u16s, Symmetric3, SlotWrap) \
    X(wideRowSymmetric3Reflect_8u16s, Symmetric3, SlotReflect) \
    X(wideRowDeriv3Const_8u16s, Deriv3, SlotConst) \
    X(wideRowDeriv3Repeat_8u16s, Deriv3, SlotRepeat) \
    X(wideRowDeriv3Wrap_8u16s, Deriv3, SlotWrap) \
    X(wideRowDeriv3Reflect_8u16s, Deriv3, SlotReflect) \
    X(wideRowSmooth3Const_8u16s, Smooth3, SlotConst) \
    X(wideRowSmooth3Repeat_8u16s, Smooth3, SlotRepeat) \
    X(wideRowSmooth3Wrap_8u16s, Smooth3, SlotWrap) \
    X(wideRowSmooth3Reflect_8u16s, Smooth3, SlotReflect) \
    X(wideRowSecondDeriv3Const_8u16s, SecondDeriv3, SlotConst) \
    X(wideRowSecondDeriv3Repeat_8u16s, SecondDeriv3, SlotRepeat) \
    X(wideRowSecondDeriv3Wrap_8u16s, SecondDeriv3, SlotWrap) \
    X(wideRowSecondDeriv3Reflect_8u16s, SecondDeriv3, SlotReflect) \
    X(wideRowSecondDeriv5Const_8u16s, SecondDeriv5, SlotConst) \
    X(wideRowSecondDeriv5Repeat_8u16s, SecondDeriv5, SlotRepeat) \
    X(wideRowSecondDeriv5Wrap_8u16s, SecondDeriv5, SlotWrap) \
    X(wideRowSecondDeriv5Reflect_8u16s, SecondDeriv5, SlotReflect) \
    X(wideRowSecondDeriv5ReflectEdge_8u16s, SecondDeriv5, SlotReflectEdge) \
    X(wideRowDeriv5Const_8u16s, Deriv5, SlotConst) \
    X(wideRowDeriv5Repeat_8u16s, Deriv5, SlotRepeat) \
    X(wideRowDeriv5Wrap_8u16s, Deriv5, SlotWrap) \
    X(wideRowDeriv5Reflect_8u16s, Deriv5, SlotReflect) \
    X(wideRowDeriv5ReflectEdge_8u16s, Deriv5, SlotReflectEdge) \
    X(wideRowBox5Const_8u16s, Box5, SlotConst) \
    X(wideRowBox5Repeat_8u16s, Box5, SlotRepeat) \
    X(wideRowBox5Wrap_8u16s, Box5, SlotWrap) \
    X(wideRowBox5Reflect_8u16s, Box5, SlotReflect) \
    X(wideRowBox5ReflectEdge_8u16s, Box5, SlotReflectEdge) \
    X(wideRowBinomial5Const_8u16s, Binomial5, SlotConst) \
    X(wideRowBinomial5Repeat_8u16s, Binomial5, SlotRepeat) \
    X(wideRowBinomial5Wrap_8u16s, Binomial5, SlotWrap) \
    X(wideRowBinomial5Reflect_8u16s, Binomial5, SlotReflect) \
    X(wideRowBinomial5ReflectEdge_8u16s, Binomial5, SlotReflectEdge)

#define KBR_DECLARE_WIDE_ROW_8U(name, set, slot)                                                               \
    int name(const uint8_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t rows, int64_t srcGap, int value);
#define KBR_DECLARE_WIDE_ROW_PLANES_8U(name, set, slot)                                                        \
    int name(const uint8_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t rows, int64_t srcGap,            \
             int64_t planeOffset, int value);
KBR_WIDE_ROW_8U_SETS(KBR_DECLARE_WIDE_ROW_8U, KBR_DECLARE_WIDE_ROW_PLANES_8U)
#undef KBR_DECLARE_WIDE_ROW_8U
#undef KBR_DECLARE_WIDE_ROW_PLANES_8U

// Float sets outside the kernel tables (WideRowKernel arguments): -1 0 1,
// 3 10 3, 1 2 1 and 1 -2 1.
#define KBR_WIDE_ROW_32F_EXTRA(X) \
    X(wideRowNegDeriv3Const_32f, NegDeriv3, SlotConst) \
    X(wideRowNegDeriv3Repeat_32f, NegDeriv3, SlotRepeat) \
    X(wideRowNegDeriv3Wrap_32f, NegDeriv3, SlotWrap) \
    X(wideRowNegDeriv3Reflect_32f, NegDeriv3, SlotReflect) \
    X(wideRowSymmetric3Const_32f, Symmetric3, SlotConst) \
    X(wideRowSymmetric3Repeat_32f, Symmetric3, SlotRepeat) \
    X(wideRowSymmetric3Wrap_32f, Symmetric3, SlotWrap) \
    X(wideRowSymmetric3Reflect_32f, Symmetric3, SlotReflect) \
    X(wideRowSmooth3Const_32f, Smooth3, SlotConst) \
    X(wideRowSmooth3Repeat_32f, Smooth3, SlotRepeat) \
    X(wideRowSmooth3Wrap_32f, Smooth3, SlotWrap) \
    X(wideRowSmooth3Reflect_32f, Smooth3, SlotReflect) \
    X(wideRowSecondDeriv3Const_32f, SecondDeriv3, SlotConst) \
    X(wideRowSecondDeriv3Repeat_32f, SecondDeriv3, SlotRepeat) \
    X(wideRowSecondDeriv3Wrap_32f, SecondDeriv3, SlotWrap) \
    X(wideRowSecondDeriv3Reflect_32f, SecondDeriv3, SlotReflect)

#define KBR_DECLARE_WIDE_ROW_32F(name, set, slot)                                                              \
    void name(const float* pSrc, float* const* ppDst, int64_t count, int64_t rows, int64_t srcGap,              \
              const float* pValue, int64_t borderWord);
KBR_WIDE_ROW_32F_EXTRA(KBR_DECLARE_WIDE_ROW_32F)
#undef KBR_DECLARE_WIDE_ROW_32F

// Taps k0 .. k4 of a symmetric five-tap kernel (k3 = k1, k4 = k0) in lanes 0
// to 4, then eight copies each of k0, k1 and k2.
struct alignas(16) SymmetricTaps5 {
    int16_t v[32];
};

// Output x = scale x (k0 (s[x-2] + s[x+2]) + k1 (s[x-1] + s[x+1]) + k2 s[x])
// with repeated edges, the sum exact, the scaled value converted in the
// current rounding mode and saturated to 16 bits. A destination row on a
// 16-byte boundary is written with non-temporal stores (fenced before the
// call returns). Returns 1 at the first null destination row (earlier rows
// written), else 0. count = width - 2 >= 8.
int wideRowSymmetric5ScaledRepeat_16s(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t rows,
                                      int64_t srcGap, const SymmetricTaps5* pTaps, double scale);

// ---------------------------------------------------------------------------
// Column sums. src is the top row of the window, srcStep its byte step.
// ---------------------------------------------------------------------------
// Three rows: 8u into uint16 sums; 16s into int32 sums each term biased by
// 32768 (s0 + s1 + s2 + 98304), which the 16s 3x3 row kernels remove.
void columnSum3_8u16u(const uint8_t* pSrc, uint16_t* pSums, int len, int srcStep);
void columnSum3_16s32s(const int16_t* pSrc, int32_t* pSums, int len, int srcStep);
// Five rows, plain sums; the slides replace the window's top row (at pSrc)
// by the row five steps below it: sums - s0 + s5.
void columnSum5_8u16u(const uint8_t* pSrc, uint16_t* pSums, int len, int srcStep);
void columnSum5_16s32s(const int16_t* pSrc, int32_t* pSums, int len, int srcStep);
void columnSum5Slide_8u16u(const uint8_t* pSrc, uint16_t* pSums, int len, int srcStep);
void columnSum5Slide_16s32s(const int16_t* pSrc, int32_t* pSums, int len, int srcStep);
// Float: (s0 + s1) + s2 and (((s0 + s1) + s2) + s3) + s4, the rest of the
// last group of four set to +0.0; the slide (sums - s0) + s5.
void columnSum3_32f(const float* pSrc, float* pSums, int len, int srcStep);
void columnSum5_32f(const float* pSrc, float* pSums, int len, int srcStep);
void columnSum5Slide_32f(const float* pSrc, float* pSums, int len, int srcStep);

// ---------------------------------------------------------------------------
// Row kernels over column sums: centre is the output's position in the middle
// source row, sums start one (3x3) or two (5x5) pixels to its left.
//   highpass3x3: 9 c - S          sharpen3x3: (17 c - S) / 8, ties to even
//   highpass5x5: 25 c - S
// Integer results saturated (8u: 0 .. 255); float ones in single precision:
// 9 c - ((s0 + s1) + s2), (17 c - ((s0 + s1) + s2)) x 0.125,
// 25 c - ((((s0 + s1) + s2) + s3) + s4).
// ---------------------------------------------------------------------------
// Each entry: the kernel, its combination, ch, First3, the element and sum types.
#define KBR_SUM_ROW_KERNELS(X) \
    X(highpass3x3Row_8u_C1, HighPass3, 1, false, uint8_t, uint16_t) \
    X(highpass3x3Row_8u_C3, HighPass3, 3, false, uint8_t, uint16_t) \
    X(highpass3x3Row_8u_C4, HighPass3, 4, false, uint8_t, uint16_t) \
    X(highpass3x3RowFirst3_8u_C4, HighPass3, 4, true, uint8_t, uint16_t) \
    X(highpass3x3Row_16s_C1, HighPass3, 1, false, int16_t, int32_t) \
    X(highpass3x3Row_16s_C3, HighPass3, 3, false, int16_t, int32_t) \
    X(highpass3x3Row_16s_C4, HighPass3, 4, false, int16_t, int32_t) \
    X(highpass3x3RowFirst3_16s_C4, HighPass3, 4, true, int16_t, int32_t) \
    X(sharpen3x3Row_8u_C1, Sharpen3, 1, false, uint8_t, uint16_t) \
    X(sharpen3x3Row_8u_C3, Sharpen3, 3, false, uint8_t, uint16_t) \
    X(sharpen3x3Row_8u_C4, Sharpen3, 4, false, uint8_t, uint16_t) \
    X(sharpen3x3RowFirst3_8u_C4, Sharpen3, 4, true, uint8_t, uint16_t) \
    X(sharpen3x3Row_16s_C1, Sharpen3, 1, false, int16_t, int32_t) \
    X(sharpen3x3Row_16s_C3, Sharpen3, 3, false, int16_t, int32_t) \
    X(sharpen3x3Row_16s_C4, Sharpen3, 4, false, int16_t, int32_t) \
    X(sharpen3x3RowFirst3_16s_C4, Sharpen3, 4, true, int16_t, int32_t) \
    X(highpass3x3Row_32f_C1, HighPass3, 1, false, float, float) \
    X(highpass3x3Row_32f_C3, HighPass3, 3, false, float, float) \
    X(highpass3x3Row_32f_C4, HighPass3, 4, false, float, float) \
    X(highpass3x3RowFirst3_32f_C4, HighPass3, 4, true, float, float) \
    X(sharpen3x3Row_32f_C1, Sharpen3, 1, false, float, float) \
    X(sharpen3x3Row_32f_C3, Sharpen3, 3, false, float, float) \
    X(sharpen3x3Row_32f_C4, Sharpen3, 4, false, float, float) \
    X(sharpen3x3RowFirst3_32f_C4, Sharpen3, 4, true, float, float) \
    X(highpass5x5Row_32f_C1, HighPass5, 1, false, float, float) \
    X(highpass5x5Row_32f_C3, HighPass5, 3, false, float, float) \
    X(highpass5x5Row_32f_C4, HighPass5, 4, false, float, float) \
    X(highpass5x5RowFirst3_32f_C4, HighPass5, 4, true, float, float) \
    X(highpass5x5Row_8u_C1, HighPass5, 1, false, uint8_t, uint16_t) \
    X(highpass5x5Row_8u_C3, HighPass5, 3, false, uint8_t, uint16_t) \
    X(highpass5x5Row_8u_C4, HighPass5, 4, false, uint8_t, uint16_t) \
    X(highpass5x5RowFirst3_8u_C4, HighPass5, 4, true, uint8_t, uint16_t) \
    X(highpass5x5Row_16s_C1, HighPass5, 1, false, int16_t, int32_t) \
    X(highpass5x5Row_16s_C3, HighPass5, 3, false, int16_t, int32_t) \
    X(highpass5x5Row_16s_C4, HighPass5, 4, false, int16_t, int32_t) \
    X(highpass5x5RowFirst3_16s_C4, HighPass5, 4, true, int16_t, int32_t)

#define KBR_DECLARE_SUM_ROW(name, Op, CH, First3, T, S) void name(const T* pCentre, const S* pSums, T* pDst, int len);
KBR_SUM_ROW_KERNELS(KBR_DECLARE_SUM_ROW)
#undef KBR_DECLARE_SUM_ROW

// ---------------------------------------------------------------------------
// 5x5 Laplacian-type kernel, rows -1 -3 -4 -3 -1 / -3 0 6 0 -3 /
// -4 6 20 6 -4 / -3 0 6 0 -3 / -1 -3 -4 -3 -1. A row kernel writes the
// source row's responses to the outer, inner and centre kernel rows (src two
// pixels left of the first output; E = p0 + p4, N = p1 + p3):
//   outer = -E - 3 N - 4 p2,  inner = -3 E + 6 p2,  centre = -4 E + 6 N + 20 p2
// (float: in that order, left to right). A five-row sum adds outer(y - 2),
// inner(y - 1), centre(y), inner(y + 1), outer(y + 2) in the rows' own width
// and saturates to the destination (float: (((r0 + r1) + r2) + r3) + r4).
// ---------------------------------------------------------------------------
void laplacian5x5Row_8u16s_C1(const uint8_t* pSrc, int16_t* pOuter, int16_t* pInner, int16_t* pCentre, int len);
void laplacian5x5Row_8u16s_C3(const uint8_t* pSrc, int16_t* pOuter, int16_t* pInner, int16_t* pCentre, int len);
void laplacian5x5Row_8u16s_C4(const uint8_t* pSrc, int16_t* pOuter, int16_t* pInner, int16_t* pCentre, int len);
void laplacian5x5Row_16s32s_C1(const int16_t* pSrc, int32_t* pOuter, int32_t* pInner, int32_t* pCentre, int len);
void laplacian5x5Row_16s32s_C3(const int16_t* pSrc, int32_t* pOuter, int32_t* pInner, int32_t* pCentre, int len);
void laplacian5x5Row_16s32s_C4(const int16_t* pSrc, int32_t* pOuter, int32_t* pInner, int32_t* pCentre, int len);
void laplacian5x5Row_32f_C1(const float* pSrc, float* pOuter, float* pInner, float* pCentre, int len);
void laplacian5x5Row_32f_C3(const float* pSrc, float* pOuter, float* pInner, float* pCentre, int len);
void laplacian5x5Row_32f_C4(const float* pSrc, float* pOuter, float* pInner, float* pCentre, int len);

void sumRows5_16s8u(const int16_t* r0, const int16_t* r1, const int16_t* r2, const int16_t* r3, const int16_t* r4,
                    uint8_t* pDst, int len);
void sumRows5First3_16s8u_C4(const int16_t* r0, const int16_t* r1, const int16_t* r2, const int16_t* r3,
                             const int16_t* r4, uint8_t* pDst, int len);
void sumRows5_32s16s(const int32_t* r0, const int32_t* r1, const int32_t* r2, const int32_t* r3, const int32_t* r4,
                     int16_t* pDst, int len);
void sumRows5First3_32s16s_C4(const int32_t* r0, const int32_t* r1, const int32_t* r2, const int32_t* r3,
                              const int32_t* r4, int16_t* pDst, int len);
void sumRows5_32f(const float* r0, const float* r1, const float* r2, const float* r3, const float* r4, float* pDst,
                  int len);
void sumRows5First3_32f_C4(const float* r0, const float* r1, const float* r2, const float* r3, const float* r4,
                           float* pDst, int len);

}  // namespace kbr
