// Float wide-row kernels outside the filters' kernel sets: whole rows
// filtered with a fixed coefficient set, the missing pixels on each side
// built by the kernel's border rule (or read beside the row where a side
// flag says so), with no scratch memory.
#include "core/lanes128.h"
#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"
#include "filter/fixed/standalone_kernels.h"

namespace kbr {

using namespace fixedrow;

// The four sets that stand in no table (Symmetric3 with the 8-bit twin's
// coefficients 3 10 3).
#define KBR_WIDE_ROW(name, Set, S)                                                                             \
    void name(const float* pSrc, float* const* ppDst, int64_t count, int64_t rows, int64_t srcGap,              \
              const float* pValue, int64_t borderWord) {                                                       \
        wideRows<FloatRows<simd::Sse3Lanes>, Set, S>(pSrc, ppDst, count, rows, srcGap, 0, pValue, borderWord);  \
    }
KBR_WIDE_ROW_32F_EXTRA(KBR_WIDE_ROW)
#undef KBR_WIDE_ROW

}  // namespace kbr
