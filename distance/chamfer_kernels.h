// The raster-pass kernels of the chamfer distance transforms and the
// constant blocks they read, with one builder per block (the transforms fill
// the blocks per call, in their own frame).
//
// Weights: a orthogonal step, b diagonal, c knight (two along one axis, one
// along the other). The 5x5 masks use b' = min(2a, b) in place of b; the
// general 5x5 mask A = min(a, 3c), B = min(b', 2c), T2 = min(2c, 2B, 2A),
// W22 = min(c + A, 2B) and the skip threshold min(c, B, a). S(x, y) is the
// source byte, D(x, y) the destination pixel; a forward pass gives 0 where
// S is 0.
//
// The kernels check nothing and write only the pixels their comments name.
// Steps are in bytes, steps and counts are signed 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kbr {

// ---------------------------------------------------------------------------
// Float results
// ---------------------------------------------------------------------------

// Read by the 3x3 kernels (up to `multiples`) and the regular 5x5 forward
// kernel. zeroRun[m][k], for the zero pattern m of four consecutive source
// pixels (bit k set when pixel k is 0): 0 when bit k is set; else, with j the
// highest set bit below k, the sum of k - j single additions of a from 0;
// else FLT_MAX. multiples: a, a + a, that + a, that + a.
struct alignas(16) ChamferPassTable32f {
    float zeroRun[16][4];
    float orthogonal[4];
    float diagonal[4];  // b, or b' for the 5x5 mask
    float multiples[4];
    float knight[4];    // 5x5 only
};
static_assert(sizeof(ChamferPassTable32f) == 320);
static_assert(offsetof(ChamferPassTable32f, orthogonal) == 64 * 4);
static_assert(offsetof(ChamferPassTable32f, diagonal) == 68 * 4);
static_assert(offsetof(ChamferPassTable32f, multiples) == 72 * 4);
static_assert(offsetof(ChamferPassTable32f, knight) == 76 * 4);

// Read by the regular 5x5 backward kernel: the row below at dx -2..2, the
// threshold (a pixel below it keeps its value) and the step from the right.
struct ChamferBackwardWeights5x5 {
    float below[5];  // c, b', a, b', c
    float unused0[3];
    float threshold;
    float unused1[3];
    float right;
};
static_assert(sizeof(ChamferBackwardWeights5x5) == 13 * 4);
static_assert(offsetof(ChamferBackwardWeights5x5, threshold) == 8 * 4);
static_assert(offsetof(ChamferBackwardWeights5x5, right) == 12 * 4);

// The general 5x5 mask. The rows one and two steps away are held twice, for
// dx -2..1 (`near*Left`) and dx -1..2 (`near*Right`), so each pixel's five
// weights of a row are two aligned loads. `along` holds A, T2, the threshold
// and A; the backward kernel keeps its partial minima in `scratch` (it writes
// nothing else, so one block serves a forward pass and then a backward one).
struct alignas(16) ChamferGeneralWeights5x5 {
    float near1Left[4];   // c, B, A, B
    float near2Left[4];   // W22, c, T2, c
    float along[4];       // A, T2, threshold, A
    float scratch[4];
    float near1Right[4];  // B, A, B, c
    float near2Right[4];  // c, T2, c, W22
};
static_assert(sizeof(ChamferGeneralWeights5x5) == 24 * 4);
static_assert(offsetof(ChamferGeneralWeights5x5, along) == 8 * 4);
static_assert(offsetof(ChamferGeneralWeights5x5, scratch) == 12 * 4);
static_assert(offsetof(ChamferGeneralWeights5x5, near1Right) == 16 * 4);

// c is 0 for the 3x3 masks.
void buildChamferPassTable32f(ChamferPassTable32f& t, float a, float b, float c);
void buildChamferBackwardWeights5x5(ChamferBackwardWeights5x5& w, float a, float b1, float c, float threshold);
void buildChamferGeneralWeights5x5(ChamferGeneralWeights5x5& w, float A, float B, float c, float T2, float W22,
                                   float threshold);

// 3x3 forward pass. pSrc and pDst address pixel (0, 1); n = width - 1 >= 1,
// rows >= 0. Completes row 0 from x = 1 (D(0, 0) is the caller's) by
// D(x - 1, 0) + a, then rows 1..rows: x = 0 from the row above, x = 1..3
// singly, groups of four while four columns remain before n, the rest
// singly, then x = n. A group at x..x+3 with p = D(x - 1, y) gives lane k
// min(p + multiples[k], zeroRun[m][k], row-above candidates of x + k): the
// results are fixed by that grouping. Sums are not clamped.
void chamferForward3x3_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferPassTable32f* t, int64_t srcStep,
                                 int64_t dstStep, int64_t n, int64_t rows);
// The same for a = b: the minimum of the neighbours plus the diagonal weight
// once (the same values).
void chamferForward3x3Equal_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferPassTable32f* t,
                                      int64_t srcStep, int64_t dstStep, int64_t n, int64_t rows);
// Orthogonal steps only (b >= 2a); leaves row 0 to the caller. Rows 1..rows:
// x = 0 gets D(0, y - 1) + a, the others min(left, up) + a: x = 1..3 singly,
// then groups of four while four columns remain up to n (a group may end at
// n), the rest singly; no column reads its up-right neighbour.
void chamferForward3x3Cross_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferPassTable32f* t,
                                      int64_t srcStep, int64_t dstStep, int64_t n, int64_t rows);

// 3x3 backward pass in place. pDst addresses (0, 0); n = width - 2 >= 0;
// rows r0 down to 0, each right to left, D = min(D, candidates from the
// right and the row below); row r0 + 1 must exist. Exact: the chain from the
// right is taken pixel by pixel in effect.
void chamferBackward3x3_32f_C1IR(float* pDst, const ChamferPassTable32f* t, int64_t dstStep, int64_t n, int64_t r0);
void chamferBackward3x3Equal_32f_C1IR(float* pDst, const ChamferPassTable32f* t, int64_t dstStep, int64_t n,
                                      int64_t r0);

// Regular 5x5 forward pass. pSrc addresses (0, 2), pDst (0, 0); n = width - 4
// >= 1; writes rows 2..rows + 1: x = 0, 1 with their own neighbourhoods,
// x = 2, 3 singly, groups of four while four columns remain up to n + 1, the
// rest singly, then x = n + 2 without (2, -1) and x = n + 3 without (1, -1),
// (2, -1) and (1, -2).
void chamferForward5x5_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferPassTable32f* t, int64_t srcStep,
                                 int64_t dstStep, int64_t n, int64_t rows);
// Regular 5x5 backward pass in place. pDst addresses (n - 1, r0), n = width -
// 4 >= 1; rows r0 down to r0 - rows + 1, each right to left; a pixel below
// the threshold keeps its value. Rows r0 + 1 and r0 + 2 must exist.
void chamferBackward5x5_32f_C1IR(float* pDst, const ChamferBackwardWeights5x5* w, int64_t dstStep, int64_t n,
                                 int64_t rows);

// General 5x5 forward pass over one row y: pSrc addresses (2, y), pDst
// (0, y - 2); writes D(2..n + 1, y), n = width - 4 >= 1, one pixel at a time.
// srcStep and count are not read.
void chamferForwardRow5x5General_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferGeneralWeights5x5* w,
                                           int64_t srcStep, int64_t dstStep, int64_t n, int64_t count);
// General 5x5 backward pass in place: pDst addresses (n - 1, r0); rows r0
// down to r0 - rows + 1, all columns, right to left; a pixel below the
// threshold keeps its value. Writes w->scratch.
void chamferBackward5x5General_32f_C1IR(float* pDst, ChamferGeneralWeights5x5* w, int64_t dstStep, int64_t n,
                                        int64_t rows);

// ---------------------------------------------------------------------------
// 8-bit results: every sum saturates at 255 (x (+) w)
// ---------------------------------------------------------------------------

// zeroRun[m][k] (lanes 0-7 of each 16-byte entry) for the zero pattern m of
// eight source pixels: 0 when bit k is set; else min((k - j) a, 255) with j
// the highest set bit below k; else 255.
struct ChamferPassTable8u3x3 {
    uint8_t zeroRun[256][16];
    uint8_t orthogonal[8];  // min(a, 255)
    uint8_t diagonal[8];    // min(b, 255)
    uint8_t multiples[8];   // min(k a, 255), k = 1..8
    uint8_t threshold;      // min(skip threshold, 255)
};
static_assert(sizeof(ChamferPassTable8u3x3) == 4121);
static_assert(offsetof(ChamferPassTable8u3x3, orthogonal) == 4096);
static_assert(offsetof(ChamferPassTable8u3x3, diagonal) == 4104);
static_assert(offsetof(ChamferPassTable8u3x3, multiples) == 4112);
static_assert(offsetof(ChamferPassTable8u3x3, threshold) == 4120);

struct ChamferPassTable8u5x5 {
    uint8_t zeroRun[256][16];
    uint8_t orthogonal[8];  // min(a, 255)
    uint8_t diagonal[8];    // min(b', 255)
    uint8_t knight[8];      // min(c, 255)
    uint8_t multiples[8];   // min(k a, 255), k = 1..8
};
static_assert(sizeof(ChamferPassTable8u5x5) == 4128);
static_assert(offsetof(ChamferPassTable8u5x5, orthogonal) == 4096);
static_assert(offsetof(ChamferPassTable8u5x5, diagonal) == 4104);
static_assert(offsetof(ChamferPassTable8u5x5, knight) == 4112);
static_assert(offsetof(ChamferPassTable8u5x5, multiples) == 4120);

// Each weight min(w, 255) in sixteen bytes.
struct alignas(16) ChamferGeneralWeights8u5x5 {
    uint8_t knight[16];
    uint8_t diagonal[16];    // B
    uint8_t orthogonal[16];  // A
    uint8_t double2[16];     // T2
    uint8_t corner[16];      // W22
};
static_assert(sizeof(ChamferGeneralWeights8u5x5) == 80);
static_assert(offsetof(ChamferGeneralWeights8u5x5, corner) == 64);

// Weights are positive and may exceed 255 (up to 2^33: derived sums).
void buildChamferPassTable8u3x3(ChamferPassTable8u3x3& t, int64_t a, int64_t b, int64_t threshold);
void buildChamferPassTable8u5x5(ChamferPassTable8u5x5& t, int64_t a, int64_t b1, int64_t c);
void buildChamferGeneralWeights8u5x5(ChamferGeneralWeights8u5x5& w, int64_t c, int64_t B, int64_t A, int64_t T2,
                                     int64_t W22);

// 3x3 forward over D(1..count, y), count a positive multiple of 8. pSrc
// addresses S(1, y), pDst D(0, y - 1) (D(0, y) is the caller's); step is the
// destination step. Groups of eight: lane k = min(left (+) multiples[k],
// D(x+k, y-1) (+) a, min(D(x+k-1, y-1), D(x+k+1, y-1)) (+) b, zeroRun[m][k]),
// then left = lane 7. Reads the row above up to column count + 1, so a
// caller passes count <= width - 2.
void chamferForward3x3_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const ChamferPassTable8u3x3* t, int64_t step,
                              int64_t count);
// Without the diagonal candidate; reads the row above up to column count.
void chamferForward3x3Cross_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const ChamferPassTable8u3x3* t, int64_t step,
                                   int64_t count);
// 3x3 backward over D(p - count + 1..p, y) in place, count a positive
// multiple of 16, pDst addressing D(p, y). Groups of sixteen from the right:
// D(q, y) = min(D(q, y), D(q + 1, y) (+) a, D(q, y + 1) (+) a,
// min(D(q - 1, y + 1), D(q + 1, y + 1)) (+) b), except that the leftmost
// pixel of a group keeps a value at most the threshold byte. Row y + 1 is
// loaded aligned from column p - 16 leftwards (that address must be a
// multiple of 16); D(p, y + 1), D(p + 1, y + 1) and D(p + 1, y) singly.
void chamferBackward3x3_8u_C1IR(uint8_t* pDst, const ChamferPassTable8u3x3* t, int64_t step, int64_t count);
// Regular 5x5 forward over row y from column 2 in groups of eight while
// eight of count remain; pSrc and pDst address (2, y), D(1, y) is the
// caller's. Returns count mod 8, the pixels left to the caller.
int64_t chamferForwardRow5x5_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const ChamferPassTable8u5x5* t,
                                    int64_t step, int64_t count);
// General 5x5 forward over row y from column 2 in groups of twelve while
// twelve of count remain (the row-above candidates of a group at once, the
// two same-row steps pixel by pixel). Reads sixteen bytes of each row above
// from column x - 2 and of the source from x. Returns count mod 12.
int64_t chamferForwardRow5x5General_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const ChamferGeneralWeights8u5x5* w,
                                           int64_t step, int64_t count);

// Backward passes of the 5x5 masks over D(p - 16g + 1..p, y) in place, g =
// count / 16 groups of sixteen from the right, pDst addressing D(p, y); the
// rest (count mod 16) is returned to the caller. Each pixel becomes the
// minimum of its value, its candidates from rows y + 1 and y + 2 and the
// steps from the right, pixel by pixel in effect. Reads columns p - 16g - 1
// to p + 2 of the rows below and D(p + 1, y), D(p + 2, y); the caller passes
// p + 2 <= width - 1 and 16g <= p - 1. (No threshold: with integer results
// the skip changes no value.)
int64_t chamferBackwardRow5x5_8u_C1IR(uint8_t* pDst, const ChamferPassTable8u5x5* t, int64_t step, int64_t count);
int64_t chamferBackwardRow5x5General_8u_C1IR(uint8_t* pDst, const ChamferGeneralWeights8u5x5* w, int64_t step,
                                             int64_t count);

}  // namespace kbr
