// Derivative kernels, 8u to 16s.
//
// A separable kernel forms, for each output row, one vertical combination
// V(j) of its mask rows for every column it needs (S, T, C, ... below), then
// combines V horizontally. The row is taken in chunks whose V values go to a
// small array on the stack, so that each column's vertical sum is formed
// once per output row and the kernel needs no work buffer. All arithmetic is
// 16-bit with wrap-around: every V and every result fits in 16 bits (at most
// 12240 in magnitude), so the stored values are the exact integers.
#include <algorithm>
#include <cstdint>

#include "core/element.h"
#include "core/rows.h"
#include "filter/derivative/deriv_kernels.h"
#include "filter/derivative/lanes.h"

namespace kbr {
namespace {

using lanes::Int1;
using lanes::Int8;

// Vertical combinations over the rows y - r ... y + r at column c
// (p[k] is row y - r + k).
template <class O>
using Vec = typename O::V;

struct VertS {  // p(y-1) + 2 p(y) + p(y+1)
    static constexpr int R = 1;
    template <class O>
    static Vec<O> at(const uint8_t* const* p, int64_t c) {
        return O::add(O::add(O::load8u(p[0] + c), O::mul(O::load8u(p[1] + c), 2)), O::load8u(p[2] + c));
    }
};
struct VertT {  // p(y-2) + 4 p(y-1) + 6 p(y) + 4 p(y+1) + p(y+2)
    static constexpr int R = 2;
    template <class O>
    static Vec<O> at(const uint8_t* const* p, int64_t c) {
        const auto outer = O::add(O::load8u(p[0] + c), O::load8u(p[4] + c));
        const auto inner = O::add(O::load8u(p[1] + c), O::load8u(p[3] + c));
        return O::add(O::add(outer, O::mul(inner, 4)), O::mul(O::load8u(p[2] + c), 6));
    }
};
struct VertC {  // 3 p(y-1) + 10 p(y) + 3 p(y+1)
    static constexpr int R = 1;
    template <class O>
    static Vec<O> at(const uint8_t* const* p, int64_t c) {
        return O::add(O::mul(O::add(O::load8u(p[0] + c), O::load8u(p[2] + c)), 3), O::mul(O::load8u(p[1] + c), 10));
    }
};
struct VertB {  // p(y-1) + p(y) + p(y+1)
    static constexpr int R = 1;
    template <class O>
    static Vec<O> at(const uint8_t* const* p, int64_t c) {
        return O::add(O::add(O::load8u(p[0] + c), O::load8u(p[1] + c)), O::load8u(p[2] + c));
    }
};
struct VertD {  // p(y+1) - p(y-1)
    static constexpr int R = 1;
    template <class O>
    static Vec<O> at(const uint8_t* const* p, int64_t c) {
        return O::sub(O::load8u(p[2] + c), O::load8u(p[0] + c));
    }
};
struct VertE {  // p(y+2) + 2 p(y+1) - 2 p(y-1) - p(y-2)
    static constexpr int R = 2;
    template <class O>
    static Vec<O> at(const uint8_t* const* p, int64_t c) {
        const auto near = O::sub(O::load8u(p[3] + c), O::load8u(p[1] + c));
        return O::add(O::sub(O::load8u(p[4] + c), O::load8u(p[0] + c)), O::mul(near, 2));
    }
};
struct VertF {  // p(y-1) - 2 p(y) + p(y+1)
    static constexpr int R = 1;
    template <class O>
    static Vec<O> at(const uint8_t* const* p, int64_t c) {
        return O::sub(O::add(O::load8u(p[0] + c), O::load8u(p[2] + c)), O::mul(O::load8u(p[1] + c), 2));
    }
};
struct VertG {  // p(y-2) - 2 p(y) + p(y+2)
    static constexpr int R = 2;
    template <class O>
    static Vec<O> at(const uint8_t* const* p, int64_t c) {
        return O::sub(O::add(O::load8u(p[0] + c), O::load8u(p[4] + c)), O::mul(O::load8u(p[2] + c), 2));
    }
};

// Horizontal combinations: v points at V(x).
struct LeftMinusRight1 {  // V(x-1) - V(x+1)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        return O::sub(O::load(v - 1), O::load(v + 1));
    }
};
struct RightMinusLeft1 {  // V(x+1) - V(x-1)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        return O::sub(O::load(v + 1), O::load(v - 1));
    }
};
struct LeftMinusRight2 {  // V(x-2) + 2 V(x-1) - 2 V(x+1) - V(x+2)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        return O::add(O::sub(O::load(v - 2), O::load(v + 2)), O::mul(O::sub(O::load(v - 1), O::load(v + 1)), 2));
    }
};
struct RightMinusLeft2 {  // V(x+2) + 2 V(x+1) - 2 V(x-1) - V(x-2)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        return O::add(O::sub(O::load(v + 2), O::load(v - 2)), O::mul(O::sub(O::load(v + 1), O::load(v - 1)), 2));
    }
};
struct Smooth121 {  // V(x-1) + 2 V(x) + V(x+1)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        return O::add(O::add(O::load(v - 1), O::load(v + 1)), O::mul(O::load(v), 2));
    }
};
struct Smooth14641 {  // V(x-2) + 4 V(x-1) + 6 V(x) + 4 V(x+1) + V(x+2)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        const auto outer = O::add(O::load(v - 2), O::load(v + 2));
        const auto inner = O::add(O::load(v - 1), O::load(v + 1));
        return O::add(O::add(outer, O::mul(inner, 4)), O::mul(O::load(v), 6));
    }
};
struct Smooth3103 {  // 3 V(x-1) + 10 V(x) + 3 V(x+1)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        return O::add(O::mul(O::add(O::load(v - 1), O::load(v + 1)), 3), O::mul(O::load(v), 10));
    }
};
struct Smooth111 {  // V(x-1) + V(x) + V(x+1)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        return O::add(O::add(O::load(v - 1), O::load(v)), O::load(v + 1));
    }
};
struct Second1 {  // V(x-1) - 2 V(x) + V(x+1)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        return O::sub(O::add(O::load(v - 1), O::load(v + 1)), O::mul(O::load(v), 2));
    }
};
struct Second2 {  // V(x-2) - 2 V(x) + V(x+2)
    template <class O>
    static Vec<O> at(const int16_t* v) {
        return O::sub(O::add(O::load(v - 2), O::load(v + 2)), O::mul(O::load(v), 2));
    }
};

// Columns per chunk: the V array of one chunk stays in the first-level cache.
constexpr int64_t kChunk = 1024;

template <class Vert, class Horz>
void separable(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi) {
    constexpr int r = Vert::R;
    const int64_t n = roi.width, h = roi.height;
    if (n <= 0 || h <= 0) return;
    int16_t v[kChunk + 2 * r];
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* rows[2 * r + 1];
        for (int k = 0; k <= 2 * r; ++k) rows[k] = rowAt(src, y - r + k, srcStep);
        int16_t* d = rowAt(dst, y, dstStep);
        for (int64_t x0 = 0; x0 < n; x0 += kChunk) {
            const int64_t count = std::min(kChunk, n - x0);
            // V of columns x0 - r ... x0 + count + r - 1; no load reaches
            // beyond them.
            const int64_t m = count + 2 * r, c0 = x0 - r;
            int64_t j = 0;
            for (; j + Int8::kLanes <= m; j += Int8::kLanes) Int8::store(v + j, Vert::template at<Int8>(rows, c0 + j));
            for (; j < m; ++j) Int1::store(v + j, Vert::template at<Int1>(rows, c0 + j));
            int64_t i = 0;
            for (; i + Int8::kLanes <= count; i += Int8::kLanes)
                Int8::store(d + x0 + i, Horz::template at<Int8>(v + r + i));
            for (; i < count; ++i) Int1::store(d + x0 + i, Horz::template at<Int1>(v + r + i));
        }
    }
}

template <class Vert3, class Horz3, class Vert5, class Horz5>
void byMask(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi, int32_t maskCode) {
    if (maskCode == MaskCode3x3) separable<Vert3, Horz3>(src, srcStep, dst, dstStep, roi);
    else separable<Vert5, Horz5>(src, srcStep, dst, dstStep, roi);
}

// d(y, x) = p(x, y) - p(x + dx, y - 1), dx = -1 or +1.
template <int Dx>
void diagonal(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi) {
    for (int64_t y = 0; y < roi.height; ++y) {
        const uint8_t* s = rowAt(src, y, srcStep);
        const uint8_t* above = rowAt(src, y - 1, srcStep);
        int16_t* d = rowAt(dst, y, dstStep);
        for (int64_t x = 0; x < roi.width; ++x) storeElement(d + x, int16_t(s[x] - above[x + Dx]));
    }
}

}  // namespace

void derivSobelX_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                           int32_t maskCode) {
    byMask<VertS, LeftMinusRight1, VertT, LeftMinusRight2>(src, srcStep, dst, dstStep, roi, maskCode);
}
void derivSobelY_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                           int32_t maskCode) {
    byMask<VertD, Smooth121, VertE, Smooth14641>(src, srcStep, dst, dstStep, roi, maskCode);
}
void derivScharrX_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                            int32_t) {
    separable<VertC, RightMinusLeft1>(src, srcStep, dst, dstStep, roi);
}
void derivScharrY_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                            int32_t) {
    separable<VertD, Smooth3103>(src, srcStep, dst, dstStep, roi);
}
void derivPrewittX_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                             int32_t) {
    separable<VertB, LeftMinusRight1>(src, srcStep, dst, dstStep, roi);
}
void derivPrewittY_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                             int32_t) {
    separable<VertD, Smooth111>(src, srcStep, dst, dstStep, roi);
}
void derivDiagUpLeft_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                               int32_t) {
    diagonal<-1>(src, srcStep, dst, dstStep, roi);
}
void derivDiagUpRight_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                                int32_t) {
    diagonal<+1>(src, srcStep, dst, dstStep, roi);
}
void derivSobelXX_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                            int32_t maskCode) {
    byMask<VertS, Second1, VertT, Second2>(src, srcStep, dst, dstStep, roi, maskCode);
}
void derivSobelYY_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                            int32_t maskCode) {
    byMask<VertF, Smooth121, VertG, Smooth14641>(src, srcStep, dst, dstStep, roi, maskCode);
}
void derivSobelXRev_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                              int32_t maskCode) {
    byMask<VertS, RightMinusLeft1, VertT, RightMinusLeft2>(src, srcStep, dst, dstStep, roi, maskCode);
}

const DerivativeKernel8u16s derivKernelTable_8u16s[11] = {
    derivSobelX_8u16s_C1R,     derivSobelY_8u16s_C1R,      derivScharrX_8u16s_C1R, derivScharrY_8u16s_C1R,
    derivPrewittX_8u16s_C1R,   derivPrewittY_8u16s_C1R,    derivDiagUpLeft_8u16s_C1R,
    derivDiagUpRight_8u16s_C1R, derivSobelXX_8u16s_C1R,    derivSobelYY_8u16s_C1R, derivSobelXRev_8u16s_C1R,
};

}  // namespace kbr
