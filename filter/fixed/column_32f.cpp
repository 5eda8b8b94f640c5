// Float column kinds of the fixed-kernel filters: each output combines one
// column of three or five consecutive ring rows. Every pixel of a call is
// evaluated in one order (written at each kind), in the vector lanes and in
// the single columns at the end of a row alike, so no value depends on its
// column or on the store kind.
#include <bit>

#include "core/element.h"
#include "filter/fixed/column_rows.h"
#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"

namespace kbr {
namespace {

using fixedrow::add;

inline float scale(float v, float c) { return v * c; }
inline __m128 scale(__m128 v, float c) { return _mm_mul_ps(v, _mm_set1_ps(c)); }

constexpr float kC9 = std::bit_cast<float>(kC9Bits);
constexpr float kC25 = std::bit_cast<float>(kC25Bits);

// The means, kinds 5 and 6 (the others are in column_rows.h).
// ((R0 + R1) + R2) x c9
struct Mean3 : fixedcol::FormulaBase {
    static constexpr int kKind = 5, K = 3;
    template <class V>
    static V out(const V* R, V) { return scale(add(add(R[0], R[1]), R[2]), kC9); }
};
// (R0 + ((R1 + R2) + (R3 + R4))) x c25: the grouping of a pair of output
// rows that share their inner four rows, kept for every pixel.
struct Mean5 : fixedcol::FormulaBase {
    static constexpr int kKind = 6, K = 5;
    template <class V>
    static V out(const V* R, V) { return scale(add(R[0], add(add(R[1], R[2]), add(R[3], R[4]))), kC25); }
};

template <class Formula>
using Column32f = fixedcol::Column<Formula, fixedcol::FloatLanes>;

template <class Formula>
void column(const float* const* ppRows, float* pDst, int dstStep, ImageSize size, int temporal) {
    if (size.height <= 0) return;
    fixedcol::columnRows<Column32f<Formula>>(ppRows, pDst, dstStep, size.width, size.height, temporal == 0,
                                           planeBOffset_32f(size.width));
}

}  // namespace

void columnDeriv3Pass_32f(const float* const* ppRows, float* pDst, int64_t dstGap, int64_t dstStepBytes, int width,
                          int rows) {
    (void)dstGap;  // the gap is the step less the row: the step says it all
    fixedcol::columnRows<Column32f<fixedcol::Deriv3>>(ppRows, pDst, dstStepBytes / 4, width, rows, false, 0);
}

void columnDeriv3PassStream_32f(const float* const* ppRows, float* pDst, int64_t dstGap, int64_t dstStepBytes,
                                int width, int rows) {
    (void)dstGap;
    fixedcol::columnRows<Column32f<fixedcol::Deriv3>>(ppRows, pDst, dstStepBytes / 4, width, rows, true, 0);
}

void fixedColumnDeriv3_32f_C1R(const float* const* ppRows, float* pDst, int dstStep, ImageSize size,
                               void* pColumnArea, int temporal) {
    (void)pColumnArea;
    if (size.height <= 0) return;
    const int64_t stepBytes = int64_t(dstStep) * 4;
    const int64_t gap = (int64_t(dstStep) - size.width) * 4;
    if (temporal) columnDeriv3Pass_32f(ppRows, pDst, gap, stepBytes, size.width, size.height);
    else columnDeriv3PassStream_32f(ppRows, pDst, gap, stepBytes, size.width, size.height);
}

#define KBR_FIXED_COLUMN_32F(name, Col)                                                                        \
    void name(const float* const* ppRows, float* pDst, int dstStep, ImageSize size, void* pColumnArea,          \
              int temporal) {                                                                                  \
        (void)pColumnArea;                                                                                     \
        column<Col>(ppRows, pDst, dstStep, size, temporal);                                                    \
    }

KBR_FIXED_COLUMN_32F(fixedColumnDeriv5_32f_C1R, fixedcol::Deriv5)
KBR_FIXED_COLUMN_32F(fixedColumnSecondDeriv5_32f_C1R, fixedcol::SecondDeriv5)
KBR_FIXED_COLUMN_32F(fixedColumnLaplace3_32f_C1R, fixedcol::Laplace3)
KBR_FIXED_COLUMN_32F(fixedColumnAddBinomial5_32f_C1R, fixedcol::AddBinomial5)
KBR_FIXED_COLUMN_32F(fixedColumnMean3_32f_C1R, Mean3)
KBR_FIXED_COLUMN_32F(fixedColumnMean5_32f_C1R, Mean5)

#undef KBR_FIXED_COLUMN_32F

}  // namespace kbr
