// Whether a RowPointerArray holds any row that is not 16-byte aligned. The
// column kernels ask once per call so that they can choose aligned loads for
// every source row, or unaligned ones for all of them.
#include "core/align.h"
#include "filter/pipeline/row.h"

#include <cstdint>

namespace kbr {

int rowPointersUnaligned(const void* const* rows, int count) {
    for (int i = 0; i < count; ++i) {
        // Only the address matters; the rows are never touched, so a null
        // entry simply counts as aligned.
        if (!isAligned16(rows[i])) return 1;
    }
    return 0;
}

}  // namespace kbr
