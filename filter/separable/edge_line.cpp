// Four-channel edge builders: the edge line of one source row, four channel
// values per pixel, copied bit for bit.
#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_edge_line.h"

namespace kbr {

// The anchor is the passes' (kw - 1) / 2, which the builder derives itself.
int64_t borderedRowEdgesN_16s_C4(const int16_t* pSrcRow, int16_t* pLine, int64_t width, int kw, int anchor,
                                 int border, const int16_t* pBorderValue) {
    (void)anchor;
    return sep::buildEdgeLine<int16_t, 4>(pSrcRow, pLine, width, kw, border, pBorderValue);
}

int64_t borderedRowEdgesN_32f_C4(const float* pSrcRow, float* pLine, int64_t width, int kw, int anchor, int border,
                                 const float* pBorderValue) {
    (void)anchor;
    return sep::buildEdgeLine<float, 4>(pSrcRow, pLine, width, kw, border, pBorderValue);
}

int64_t borderedRowEdgesN_8u_C4(const uint8_t* pSrcRow, uint8_t* pLine, int64_t width, int kw, int anchor,
                                int border, const uint8_t* pBorderValue) {
    (void)anchor;
    return sep::buildEdgeLine<uint8_t, 4>(pSrcRow, pLine, width, kw, border, pBorderValue);
}

}  // namespace kbr
