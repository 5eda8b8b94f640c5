// Derivative kernels, 32f: separable 3x3 and 5x5 derivatives over a ring of
// row-pass results, and the two diagonal differences.
//
// The separable kernels run one fused loop per output row: for a group of
// columns they read the ring rows P(y - r) ... P(y + r - 1), compute the row
// pass P(y + r) of source row y + r, store it over P(y - r) (its last use)
// and form the output by the column pass. Source row y + r is thus read
// before destination row y is written, which keeps in-place calls exact.
// The formulas are written once over lanes::Float1 / lanes::Float4, so the
// vector body and the scalar tail perform the same operations in the same
// order.
#include <cstddef>
#include <cstdint>

#include "core/element.h"
#include "core/rows.h"
#include "filter/derivative/deriv_kernels.h"
#include "filter/derivative/lanes.h"

namespace kbr {
namespace {

using lanes::Float1;
using lanes::Float4;

// Row passes: s points at s(y, x); the result is P(y)[x].
// Column passes: p[k] is P(y - r + k)[x], k = 0 ... 2r.

struct SobelX3 {  // slot 0, 3x3: left minus right, smoothed (1 2 1) down
    static constexpr int R = 1;
    template <class O>
    static typename O::V row(const float* s) {
        return O::sub(O::load(s - 1), O::load(s + 1));
    }
    template <class O>
    static typename O::V col(const typename O::V* p) {
        return O::add(O::add(O::mul(p[1], 2.0f), p[0]), p[2]);
    }
};

struct SobelX5 {  // slot 0, 5x5
    static constexpr int R = 2;
    template <class O>
    static typename O::V row(const float* s) {
        const auto d = O::sub(O::load(s - 1), O::load(s + 1));
        return O::add(O::add(O::sub(O::load(s - 2), O::load(s + 2)), d), d);
    }
    template <class O>
    static typename O::V col(const typename O::V* p) {
        return O::add(O::add(O::add(p[0], p[4]), O::mul(O::add(p[1], p[3]), 4.0f)), O::mul(p[2], 6.0f));
    }
};

struct SobelY3 {  // slot 1, 3x3: below minus above, smoothed (1 2 1) along
    static constexpr int R = 1;
    template <class O>
    static typename O::V row(const float* s) {
        return O::add(O::add(O::load(s - 1), O::load(s + 1)), O::mul(O::load(s), 2.0f));
    }
    template <class O>
    static typename O::V col(const typename O::V* p) {
        return O::sub(p[2], p[0]);
    }
};

struct SobelY5 {  // slot 1, 5x5
    static constexpr int R = 2;
    template <class O>
    static typename O::V row(const float* s) {
        return O::add(O::add(O::add(O::load(s - 2), O::load(s + 2)), O::mul(O::add(O::load(s - 1), O::load(s + 1)), 4.0f)),
                      O::mul(O::load(s), 6.0f));
    }
    template <class O>
    static typename O::V col(const typename O::V* p) {
        const auto e = O::sub(p[3], p[1]);
        return O::add(O::add(O::sub(p[4], p[0]), e), e);
    }
};

struct ScharrX {  // slot 2: right minus left, smoothed (3 10 3) down
    static constexpr int R = 1;
    template <class O>
    static typename O::V row(const float* s) {
        return O::sub(O::load(s + 1), O::load(s - 1));
    }
    template <class O>
    static typename O::V col(const typename O::V* p) {
        return O::add(O::mul(p[1], 10.0f), O::mul(O::add(p[0], p[2]), 3.0f));
    }
};

// The operators below share one pass with a 3x3 or 5x5 Sobel: they take its
// radius and that pass from it and replace the other.

struct ScharrY : SobelY3 {  // slot 3: the difference down, smoothed (3 10 3) along
    template <class O>
    static typename O::V row(const float* s) {
        return O::add(O::mul(O::add(O::load(s - 1), O::load(s + 1)), 3.0f), O::mul(O::load(s), 10.0f));
    }
};

struct PrewittX : SobelX3 {  // slot 4: the difference along, plain sum down
    template <class O>
    static typename O::V col(const typename O::V* p) {
        return O::add(O::add(p[0], p[2]), p[1]);
    }
};

struct PrewittY : SobelY3 {  // slot 5: the difference down, plain sum along
    template <class O>
    static typename O::V row(const float* s) {
        return O::add(O::add(O::load(s - 1), O::load(s)), O::load(s + 1));
    }
};

struct SobelXX3 : SobelX3 {  // slot 8, 3x3
    template <class O>
    static typename O::V row(const float* s) {
        return O::add(O::sub(O::load(s - 1), O::mul(O::load(s), 2.0f)), O::load(s + 1));
    }
};

struct SobelXX5 : SobelX5 {  // slot 8, 5x5
    template <class O>
    static typename O::V row(const float* s) {
        return O::add(O::sub(O::load(s - 2), O::mul(O::load(s), 2.0f)), O::load(s + 2));
    }
};

struct SobelYY3 : SobelY3 {  // slot 9, 3x3
    template <class O>
    static typename O::V col(const typename O::V* p) {
        return O::sub(O::add(p[0], p[2]), O::mul(p[1], 2.0f));
    }
};

struct SobelYY5 : SobelY5 {  // slot 9, 5x5
    template <class O>
    static typename O::V col(const typename O::V* p) {
        return O::sub(O::add(p[0], p[4]), O::mul(p[2], 2.0f));
    }
};

struct SobelXRev3 : SobelX3 {  // slot 10, 3x3: slot 0 with the row difference reversed
    template <class O>
    static typename O::V row(const float* s) {
        return O::sub(O::load(s + 1), O::load(s - 1));
    }
};

struct SobelXRev5 : SobelX5 {  // slot 10, 5x5
    template <class O>
    static typename O::V row(const float* s) {
        const auto d = O::sub(O::load(s + 1), O::load(s - 1));
        return O::add(O::add(O::sub(O::load(s + 2), O::load(s - 2)), d), d);
    }
};

// Bytes of one ring row: 4 * width rounded up to 32.
inline int64_t ringStrideFloats(int64_t width) { return ((4 * width + 31) & ~int64_t(31)) / 4; }

template <class K, class O>
inline void rowPassRun(const float* s, float* out, int64_t x, int64_t end) {
    for (; x + O::kLanes <= end; x += O::kLanes) O::store(out + x, K::template row<O>(s + x));
}

// One output row's columns [x, end): ring rows q[0..2r-1] hold P(y - r ...),
// q[0] receives P(y + r).
template <class K, class O>
inline int64_t fusedRun(const float* s, float* const* q, float* d, int64_t x, int64_t end) {
    constexpr int r = K::R;
    for (; x + O::kLanes <= end; x += O::kLanes) {
        typename O::V p[2 * r + 1];
        for (int k = 0; k < 2 * r; ++k) p[k] = O::load(q[k] + x);
        p[2 * r] = K::template row<O>(s + x);
        O::store(q[0] + x, p[2 * r]);
        O::store(d + x, K::template col<O>(p));
    }
    return x;
}

template <class K>
void separable(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi, float* scratch) {
    constexpr int r = K::R;
    const int64_t n = roi.width, h = roi.height;
    if (n <= 0 || h <= 0) return;
    const int64_t stride = ringStrideFloats(n);
    // Prime the ring: ring row i holds P(i - r).
    for (int i = 0; i < 2 * r; ++i) {
        const float* s = rowAt(src, i - r, srcStep);
        float* out = scratch + i * stride;
        const int64_t body = n - n % 4;
        rowPassRun<K, Float4>(s, out, 0, body);
        rowPassRun<K, Float1>(s, out, body, n);
    }
    for (int64_t y = 0; y < h; ++y) {
        float* q[2 * r];
        for (int k = 0; k < 2 * r; ++k) q[k] = scratch + ((y + k) % (2 * r)) * stride;
        const float* s = rowAt(src, y + r, srcStep);
        float* d = rowAt(dst, y, dstStep);
        const int64_t x = fusedRun<K, Float4>(s, q, d, 0, n);
        fusedRun<K, Float1>(s, q, d, x, n);
    }
}

template <class K3, class K5>
void byMask(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi, int32_t maskCode,
            float* scratch) {
    if (maskCode == MaskCode3x3) separable<K3>(src, srcStep, dst, dstStep, roi, scratch);
    else separable<K5>(src, srcStep, dst, dstStep, roi, scratch);
}

// d(y, x) = s(y, x) - s(y - 1, x + dx), dx = -1 or +1. The previous source
// row, columns -1 ... n, is kept in scratch: in place, row y - 1 has been
// overwritten by the time row y is computed. prev[x - 1] is refreshed once
// output x no longer needs it.
template <int Dx>
void diagonal(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi, float* scratch) {
    const int64_t n = roi.width, h = roi.height;
    if (n <= 0 || h <= 0) return;
    float* prev = scratch + 1;  // prev[-1 ... n]
    const float* above = rowAt(src, -1, srcStep);
    for (int64_t x = -1; x <= n; ++x) prev[x] = loadElement(above + x);
    for (int64_t y = 0; y < h; ++y) {
        const float* s = rowAt(src, y, srcStep);
        float* d = rowAt(dst, y, dstStep);
        float held = loadElement(s - 1);
        for (int64_t x = 0; x < n; ++x) {
            const float cur = loadElement(s + x);
            const float out = cur - prev[x + Dx];
            prev[x - 1] = held;
            held = cur;
            storeElement(d + x, out);
        }
        prev[n - 1] = held;
        prev[n] = loadElement(s + n);
    }
}

}  // namespace

void derivSobelX_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                         int32_t maskCode, float* scratch) {
    byMask<SobelX3, SobelX5>(src, srcStep, dst, dstStep, roi, maskCode, scratch);
}
void derivSobelY_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                         int32_t maskCode, float* scratch) {
    byMask<SobelY3, SobelY5>(src, srcStep, dst, dstStep, roi, maskCode, scratch);
}
void derivScharrX_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi, int32_t,
                          float* scratch) {
    separable<ScharrX>(src, srcStep, dst, dstStep, roi, scratch);
}
void derivScharrY_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi, int32_t,
                          float* scratch) {
    separable<ScharrY>(src, srcStep, dst, dstStep, roi, scratch);
}
void derivPrewittX_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi, int32_t,
                           float* scratch) {
    separable<PrewittX>(src, srcStep, dst, dstStep, roi, scratch);
}
void derivPrewittY_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi, int32_t,
                           float* scratch) {
    separable<PrewittY>(src, srcStep, dst, dstStep, roi, scratch);
}
void derivDiagUpLeft_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                             int32_t, float* scratch) {
    diagonal<-1>(src, srcStep, dst, dstStep, roi, scratch);
}
void derivDiagUpRight_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                              int32_t, float* scratch) {
    diagonal<+1>(src, srcStep, dst, dstStep, roi, scratch);
}
void derivSobelXX_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                          int32_t maskCode, float* scratch) {
    byMask<SobelXX3, SobelXX5>(src, srcStep, dst, dstStep, roi, maskCode, scratch);
}
void derivSobelYY_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                          int32_t maskCode, float* scratch) {
    byMask<SobelYY3, SobelYY5>(src, srcStep, dst, dstStep, roi, maskCode, scratch);
}
void derivSobelXRev_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                            int32_t maskCode, float* scratch) {
    byMask<SobelXRev3, SobelXRev5>(src, srcStep, dst, dstStep, roi, maskCode, scratch);
}

const DerivativeKernel32f derivKernelTable_32f[11] = {
    derivSobelX_32f_C1R,     derivSobelY_32f_C1R,     derivScharrX_32f_C1R,    derivScharrY_32f_C1R,
    derivPrewittX_32f_C1R,   derivPrewittY_32f_C1R,   derivDiagUpLeft_32f_C1R, derivDiagUpRight_32f_C1R,
    derivSobelXX_32f_C1R,    derivSobelYY_32f_C1R,    derivSobelXRev_32f_C1R,
};

}  // namespace kbr
