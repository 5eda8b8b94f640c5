// 8-bit row kinds of the fixed-kernel filters: unsigned bytes into exact
// 16-bit window sums (every result fits: at most 4080 in magnitude). Per row
// the edge segments of borderedRowEdges3/5_8u_C1 serve the outputs at the two
// ends; the interior is computed straight from the source row, sixteen
// outputs per block in 16-bit lanes.
#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"
#include "filter/pipeline/row.h"

namespace kbr {
namespace {

using namespace fixedrow;

// srcStep in bytes (may be negative); rows of 0 or less return at once.
template <class Set>
int fixedRow(const uint8_t* pSrc, int16_t* const* ppDst, void* pRowScratch, int srcStep, ImageSize size,
             int borderWord, int value) {
    const int w = size.width;
    uint8_t* seg = static_cast<uint8_t*>(pRowScratch);
    narrowRows<ByteLanes, Set>(pSrc, srcStep, ppDst, seg, w, size.height, planeBOffset_16s(w), [&](const uint8_t* s) {
        return Set::P == 1 ? borderedRowEdges3_8u_C1(s, seg, w, 3, 1, borderWord, value & 0xFF)
                           : borderedRowEdges5_8u_C1(s, seg, w, 5, 2, borderWord, value & 0xFF);
    });
    return 0;
}

}  // namespace

// The anchor is the kind's own (k / 2); the drivers always pass it.
#define KBR_FIXED_ROW_8U(name, Set)                                                                            \
    int name(const uint8_t* pSrc, int16_t* const* ppDst, void* pRowScratch, int srcStep, int anchor,            \
             ImageSize size, int borderWord, int value) {                                                      \
        (void)anchor;                                                                                          \
        return fixedRow<Set>(pSrc, ppDst, pRowScratch, srcStep, size, borderWord, value);                      \
    }

KBR_FIXED_ROW_8U(fixedRowDeriv3_8u16s_C1R, Deriv3)
KBR_FIXED_ROW_8U(fixedRowDeriv5_8u16s_C1R, Deriv5)
KBR_FIXED_ROW_8U(fixedRowSecondDeriv5_8u16s_C1R, SecondDeriv5)
KBR_FIXED_ROW_8U(fixedRowBinomial5_8u16s_C1R, Binomial5)
KBR_FIXED_ROW_8U(fixedRowBox3_8u16s_C1R, Box3)
KBR_FIXED_ROW_8U(fixedRowBox5_8u16s_C1R, Box5)
KBR_FIXED_ROW_8U(fixedRowLaplacePlanes_8u16s_C1R, LaplacePlanes)

#undef KBR_FIXED_ROW_8U

}  // namespace kbr
