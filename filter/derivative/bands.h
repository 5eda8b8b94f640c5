// The split of a bordered filter's ROI into bands along the sides that are
// built and an interior read in place (private to the derivative family).
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/rows.h"
#include "kbrcv/types.h"

namespace kbr {

enum class Band { Whole, Top, Bottom, Left, Right, Interior };

// A filter of radius r over the ROI at src. When min(width, height) is below
// `smallBelow` the whole ROI goes through one block of (h + 2r) x (w + 2r)
// pixels. Otherwise each side whose read flag is clear in `border` gets a
// band: top and bottom r rows over the whole width (blocks of 3r rows by
// w + 2r), then left and right r columns over the rows between them (blocks
// of 3r columns); the interior, read from the caller's image, comes last and
// may be empty.
//
// build(row0, col0, rows, cols, block) fills a block (row step `cols`
// pixels) with the extended image's rows row0 ... and columns col0 ...;
// run(band, source, source step in bytes, width, height, first output row,
// first output column) filters one part, its source pointing at the pixel of
// its first output.
template <class T, class Build, class Run>
void bandedPass(const T* src, int32_t srcStep, ImageSize roi, int r, int64_t smallBelow, int32_t border, T* block,
                Build&& build, Run&& run) {
    const int64_t w = roi.width, h = roi.height, e = sizeof(T);
    const int64_t bw = w + 2 * r;
    if (std::min(w, h) < smallBelow) {
        build(-r, -r, h + 2 * r, bw, block);
        run(Band::Whole, block + r * bw + r, bw * e, w, h, int64_t(0), int64_t(0));
        return;
    }
    int64_t top = 0, bottom = h, left = 0, right = w;
    if (!(border & BorderReadTop)) {
        build(-r, -r, 3 * r, bw, block);
        run(Band::Top, block + r * bw + r, bw * e, w, int64_t(r), int64_t(0), int64_t(0));
        top = r;
    }
    if (!(border & BorderReadBottom)) {
        build(h - 2 * r, -r, 3 * r, bw, block);
        run(Band::Bottom, block + r * bw + r, bw * e, w, int64_t(r), h - r, int64_t(0));
        bottom = h - r;
    }
    const int64_t rows = bottom - top;
    if (rows <= 0) return;
    const int64_t sw = 3 * r;
    if (!(border & BorderReadLeft)) {
        build(top - r, -r, rows + 2 * r, sw, block);
        run(Band::Left, block + r * sw + r, sw * e, int64_t(r), rows, top, int64_t(0));
        left = r;
    }
    if (!(border & BorderReadRight)) {
        build(top - r, w - 2 * r, rows + 2 * r, sw, block);
        run(Band::Right, block + r * sw + r, sw * e, int64_t(r), rows, top, w - r);
        right = w - r;
    }
    run(Band::Interior, rowAt(src, top, srcStep) + left, int64_t(srcStep), right - left, rows, top, left);
}

}  // namespace kbr
