// The exported fills of each form behind one signature: values through
// pointers, connectivity as a flag.
#pragma once

#include <cstdint>

#include "kbrcv.h"

namespace floodtest {

template <class T, int C>
struct Exports;

template <>
struct Exports<uint8_t, 1> {
    using T = uint8_t;
    static StatusCode equal(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                            uint8_t* buf) {
        return eight ? kbriFloodFill_8Con_8u_C1IR(im, step, roi, seed, *fill, r, buf)
                     : kbriFloodFill_4Con_8u_C1IR(im, step, roi, seed, *fill, r, buf);
    }
    static StatusCode gradient(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                               const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Grad8Con_8u_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf)
                     : kbriFloodFill_Grad4Con_8u_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf);
    }
    static StatusCode range(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                            const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Range8Con_8u_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf)
                     : kbriFloodFill_Range4Con_8u_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf);
    }
};

template <>
struct Exports<uint8_t, 3> {
    using T = uint8_t;
    static StatusCode equal(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                            uint8_t* buf) {
        return eight ? kbriFloodFill_8Con_8u_C3IR(im, step, roi, seed, fill, r, buf)
                     : kbriFloodFill_4Con_8u_C3IR(im, step, roi, seed, fill, r, buf);
    }
    static StatusCode gradient(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                               const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Grad8Con_8u_C3IR(im, step, roi, seed, fill, lo, hi, r, buf)
                     : kbriFloodFill_Grad4Con_8u_C3IR(im, step, roi, seed, fill, lo, hi, r, buf);
    }
    static StatusCode range(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                            const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Range8Con_8u_C3IR(im, step, roi, seed, fill, lo, hi, r, buf)
                     : kbriFloodFill_Range4Con_8u_C3IR(im, step, roi, seed, fill, lo, hi, r, buf);
    }
};

template <>
struct Exports<uint16_t, 1> {
    using T = uint16_t;
    static StatusCode equal(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                            uint8_t* buf) {
        return eight ? kbriFloodFill_8Con_16u_C1IR(im, step, roi, seed, *fill, r, buf)
                     : kbriFloodFill_4Con_16u_C1IR(im, step, roi, seed, *fill, r, buf);
    }
    static StatusCode gradient(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                               const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Grad8Con_16u_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf)
                     : kbriFloodFill_Grad4Con_16u_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf);
    }
    static StatusCode range(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                            const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Range8Con_16u_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf)
                     : kbriFloodFill_Range4Con_16u_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf);
    }
};

template <>
struct Exports<uint16_t, 3> {
    using T = uint16_t;
    static StatusCode equal(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                            uint8_t* buf) {
        return eight ? kbriFloodFill_8Con_16u_C3IR(im, step, roi, seed, fill, r, buf)
                     : kbriFloodFill_4Con_16u_C3IR(im, step, roi, seed, fill, r, buf);
    }
    static StatusCode gradient(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                               const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Grad8Con_16u_C3IR(im, step, roi, seed, fill, lo, hi, r, buf)
                     : kbriFloodFill_Grad4Con_16u_C3IR(im, step, roi, seed, fill, lo, hi, r, buf);
    }
    static StatusCode range(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                            const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Range8Con_16u_C3IR(im, step, roi, seed, fill, lo, hi, r, buf)
                     : kbriFloodFill_Range4Con_16u_C3IR(im, step, roi, seed, fill, lo, hi, r, buf);
    }
};

template <>
struct Exports<float, 1> {
    using T = float;
    static StatusCode equal(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                            uint8_t* buf) {
        return eight ? kbriFloodFill_8Con_32f_C1IR(im, step, roi, seed, *fill, r, buf)
                     : kbriFloodFill_4Con_32f_C1IR(im, step, roi, seed, *fill, r, buf);
    }
    static StatusCode gradient(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                               const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Grad8Con_32f_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf)
                     : kbriFloodFill_Grad4Con_32f_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf);
    }
    static StatusCode range(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                            const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Range8Con_32f_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf)
                     : kbriFloodFill_Range4Con_32f_C1IR(im, step, roi, seed, *fill, *lo, *hi, r, buf);
    }
};

template <>
struct Exports<float, 3> {
    using T = float;
    static StatusCode equal(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                            uint8_t* buf) {
        return eight ? kbriFloodFill_8Con_32f_C3IR(im, step, roi, seed, fill, r, buf)
                     : kbriFloodFill_4Con_32f_C3IR(im, step, roi, seed, fill, r, buf);
    }
    static StatusCode gradient(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                               const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Grad8Con_32f_C3IR(im, step, roi, seed, fill, lo, hi, r, buf)
                     : kbriFloodFill_Grad4Con_32f_C3IR(im, step, roi, seed, fill, lo, hi, r, buf);
    }
    static StatusCode range(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                            const T* hi, FilledRegion* r, uint8_t* buf) {
        return eight ? kbriFloodFill_Range8Con_32f_C3IR(im, step, roi, seed, fill, lo, hi, r, buf)
                     : kbriFloodFill_Range4Con_32f_C3IR(im, step, roi, seed, fill, lo, hi, r, buf);
    }
};

// 32s has the equal-value fills only.
template <>
struct Exports<int32_t, 1> {
    using T = int32_t;
    static StatusCode equal(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                            uint8_t* buf) {
        return eight ? kbriFloodFill_8Con_32s_C1IR(im, step, roi, seed, *fill, r, buf)
                     : kbriFloodFill_4Con_32s_C1IR(im, step, roi, seed, *fill, r, buf);
    }
};

}  // namespace floodtest
