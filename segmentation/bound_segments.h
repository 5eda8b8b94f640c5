// The row procedures of the segment boundaries: rows firstRow..endRow - 1
// of a label image (step in elements), B written where the four-neighbour
// (Rows4) or eight-neighbour (Rows8) rule marks. Row 0, where it is the
// first row, has only left neighbours; a later first row reads the row
// above it as its upper row. They check nothing.
#pragma once

#include <cstdint>

namespace kbr::bound {

void boundSegmentRows4_8u_C1IR(uint8_t* image, int64_t step, int64_t width, uint8_t boundaryValue, int64_t firstRow,
                               int64_t endRow);
void boundSegmentRows8_8u_C1IR(uint8_t* image, int64_t step, int64_t width, uint8_t boundaryValue, int64_t firstRow,
                               int64_t endRow);
void boundSegmentRows4_16u_C1IR(uint16_t* image, int64_t step, int64_t width, uint16_t boundaryValue,
                                int64_t firstRow, int64_t endRow);
void boundSegmentRows8_16u_C1IR(uint16_t* image, int64_t step, int64_t width, uint16_t boundaryValue,
                                int64_t firstRow, int64_t endRow);

}  // namespace kbr::bound
