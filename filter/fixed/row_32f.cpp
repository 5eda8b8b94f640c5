// Float row kinds of the fixed-kernel filters. A call filters a run of source
// rows into ring rows: rows wider than the kind's threshold in one call of the
// wide-row kernel of the border kind, narrower rows one by one with their end
// outputs from the edge segments of borderedRowEdges3/5_32f_C1. Each path adds
// in its own order (row_sets.h): the two may differ in the last bit, never a
// pixel within one path.
#include "core/align.h"
#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"
#include "filter/pipeline/row.h"

namespace kbr {
namespace {

using namespace fixedrow;

// One row kind: the narrow-path set, the wide table, and the width above
// which the wide kernels run (they need count = width - P >= 8; the
// three-tap derivative keeps short rows on the narrow path longer).
template <class NarrowSet, auto& WideTable, int WideAbove>
struct RowKind {
    using Set = NarrowSet;
    static constexpr int P = Set::P;
    static constexpr auto& wide = WideTable;
    static constexpr int kWideAbove = WideAbove;
};

using KindDeriv3 = RowKind<Deriv3, wideRowTableDeriv3_32f, 20>;
using KindDeriv5 = RowKind<Deriv5, wideRowTableDeriv5_32f, 10>;
using KindSecondDeriv5 = RowKind<SecondDeriv5Narrow, wideRowTableSecondDeriv5_32f, 10>;
using KindBinomial5 = RowKind<Binomial5Narrow, wideRowTableBinomial5_32f, 10>;
using KindBox3 = RowKind<Box3Narrow, wideRowTableBox3_32f, 10>;
using KindBox5 = RowKind<Box5Narrow, wideRowTableBox5_32f, 10>;
using KindLaplacePlanes = RowKind<LaplacePlanes, wideRowTableLaplacePlanes_32f, 10>;

inline int wideSlot(int borderWord) {
    const int kind = borderWord & 0xF;
    return kind >= 1 && kind <= 4 ? kind : 0;
}

template <class Kind>
int fixedRow(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, ImageSize size, int borderWord,
             float value) {
    constexpr int P = Kind::P;
    const int w = size.width, rows = size.height;
    if (rows <= 0) return 0;
    const int64_t planeOffset = planeBOffset_32f(w);
    if (w > Kind::kWideAbove) {
        const int64_t gap = (int64_t(srcStep) - w) * 4;
        const auto kernel = Kind::wide[wideSlot(borderWord)];
        if constexpr (Kind::Set::kPlanes)
            kernel(pSrc, ppDst, w - P, rows, gap, planeOffset * 4, &value, borderWord);
        else
            kernel(pSrc, ppDst, w - P, rows, gap, &value, borderWord);
        return 0;
    }
    float* seg = alignUp<float>(pRowScratch, 0, 16);
    narrowRows<FloatLanes, typename Kind::Set>(pSrc, srcStep, ppDst, seg, w, rows, planeOffset, [&](const float* s) {
        return P == 1 ? borderedRowEdges3_32f_C1(s, seg, w, 3, 1, borderWord, value)
                      : borderedRowEdges5_32f_C1(s, seg, w, 5, 2, borderWord, value);
    });
    return 0;
}

}  // namespace

// The anchor is the kind's own (k / 2); the driver always passes it.
#define KBR_FIXED_ROW_32F(name, Kind)                                                                          \
    int name(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, int anchor, ImageSize size, \
             int borderWord, float value) {                                                                    \
        (void)anchor;                                                                                          \
        return fixedRow<Kind>(pSrc, ppDst, pRowScratch, srcStep, size, borderWord, value);                     \
    }

KBR_FIXED_ROW_32F(fixedRowDeriv3_32f_C1R, KindDeriv3)
KBR_FIXED_ROW_32F(fixedRowDeriv5_32f_C1R, KindDeriv5)
KBR_FIXED_ROW_32F(fixedRowSecondDeriv5_32f_C1R, KindSecondDeriv5)
KBR_FIXED_ROW_32F(fixedRowBinomial5_32f_C1R, KindBinomial5)
KBR_FIXED_ROW_32F(fixedRowBox3_32f_C1R, KindBox3)
KBR_FIXED_ROW_32F(fixedRowBox5_32f_C1R, KindBox5)
KBR_FIXED_ROW_32F(fixedRowLaplacePlanes_32f_C1R, KindLaplacePlanes)

#undef KBR_FIXED_ROW_32F

}  // namespace kbr
