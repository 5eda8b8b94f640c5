// Kernels of the structure-tensor measures (minimal eigenvalue, eigenvalues
// and eigenvectors, the Harris response and line suppression): the gradient
// products of derivative planes, and the per-pixel eigen analysis of the
// averaged products. None checks its arguments or returns a status.
#pragma once

#include <cstdint>

#include "kbrcv.h"

namespace kbr {

// dx * dx, dy * dy and dx * dy of `height` rows of `width` values, each a
// single-precision product. Every plane (the two inputs and the three
// outputs) advances by its width's bytes plus `padBytes` from row to row; the
// output rows should start on 16-byte boundaries (eight values per step are
// then stored aligned), but any float alignment works.
void gradientProducts_32f(const float* dx, const float* dy, float* dxdx, float* dydy, float* dxdy, int64_t padBytes,
                          int64_t height, int64_t width);

// The same from 16-bit derivatives, each converted exactly to float first.
// `padBytes` is the pad of the 16-bit rows; the float rows, twice as wide in
// bytes, advance by twice the 16-bit row advance.
void gradientProducts_16s32f(const int16_t* dx, const int16_t* dy, float* dxdx, float* dydy, float* dxdy,
                             int64_t padBytes, int64_t height, int64_t width);

}  // namespace kbr
