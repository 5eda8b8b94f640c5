// What other areas use of the fixed-kernel border filters: the 32f lowpass as
// a box-mean stage (the eigenvalue-based corner measures average their
// derivative products with it).
//
// They call the exported kbriFilterLowpassBorder_32f_C1R with the mask code
// window side x 11 (33 or 55), between distinct planes of their own work
// buffer, and reserve kbriFilterLowpassGetBufferSize_32f_C1R's result (asked
// with the same ROI and mask) inside that buffer. They may rely on:
// - StatusOk for valid arguments, and the first failing status of the
//   lowpass checks unchanged otherwise (null, size, steps, border, mask);
// - the size depending only on the ROI width and the mask code;
// - each destination pixel being the window sum times the float nearest 1/9
//   or 1/25, in single precision (the grouping of the sum differs in the last
//   bit between rows of at most 10 pixels and wider ones).
#pragma once

#include "kbrcv/fixed.h"
