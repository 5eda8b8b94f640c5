// Reference: minimum and maximum over a mask window on a bordered copy
// (border_reference.h), the definition of dilation and erosion.
//
//   out(x, y, c) = max (min) over the cells (i, j), i < mw, j < mh, with
//                  mask[j * mw + i] != 0, of B(x - ax + i, y - ay + j, c)
//
// Cells are visited in row-major order; the result starts with the first
// selected cell and takes a later value v when v > m (min: v < m). So equal
// values keep the first (for floats, -0.0 and +0.0 keep the earlier one), a
// NaN in the first selected cell stays, and a later NaN is passed over. A mask
// without a selected cell gives the region's own pixel (x, y). The bordered
// copy must reach at least extentFor(mw, mh, ax, ay); otherwise the functions
// throw std::invalid_argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "support/border_reference.h"
#include "support/plane.h"

namespace kbrtest {

namespace detail {

template <class T, class Better>
Plane<T> windowExtreme(const Bordered<T>& src, const uint8_t* mask, int mw, int mh, int ax, int ay, Better better) {
    const BorderExtent need = extentFor(mw, mh, ax, ay);
    if (mw < 1 || mh < 1 || ax < 0 || ay < 0 || src.extent.left < need.left || src.extent.top < need.top ||
        src.extent.right < need.right || src.extent.bottom < need.bottom)
        throw std::invalid_argument("the bordered copy does not reach as far as the mask");
    Plane<T> out(src.width, src.height, src.channels);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            for (int c = 0; c < src.channels; ++c) {
                bool any = false;
                T m = src.at(x, y, c);
                for (int j = 0; j < mh; ++j)
                    for (int i = 0; i < mw; ++i) {
                        if (mask[std::size_t(j) * mw + i] == 0) continue;
                        const T v = src.at(x - ax + i, y - ay + j, c);
                        if (!any || better(v, m)) m = v;
                        any = true;
                    }
                out.at(x, y, c) = m;
            }
    return out;
}

}  // namespace detail

template <class T>
Plane<T> windowMax(const Bordered<T>& src, const uint8_t* mask, int mw, int mh, int ax, int ay) {
    return detail::windowExtreme(src, mask, mw, mh, ax, ay, [](T v, T m) { return v > m; });
}

template <class T>
Plane<T> windowMin(const Bordered<T>& src, const uint8_t* mask, int mw, int mh, int ax, int ay) {
    return detail::windowExtreme(src, mask, mw, mh, ax, ay, [](T v, T m) { return v < m; });
}

}  // namespace kbrtest
