// The AVX2 twins of the 8u radial undistortion rows: the engine of
// undistort_engine.h on eight lanes (four, then one, for what is left of a
// row), each pixel computed by the operations of the SSE3 rows, so the same
// bits. The SSE3 unit switches the rounding mode around the call.
#include "pyramid/undistort_engine.h"
#include "pyramid/undistort_lanes_avx2.h"

namespace kbr::avx2 {

const Undistort8uRows undistort8uRows = kUndistort8uRows<UndistortWide>;

}  // namespace kbr::avx2
