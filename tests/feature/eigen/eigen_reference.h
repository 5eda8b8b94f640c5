// References of the eigenvalue-based corner measures, written from their
// formulas: the per-pixel minimal eigenvalue and eigen decomposition in
// single precision (square roots taken in double of the single-precision
// argument), and the composition of the library's derivative filters and
// box means on planes of the test's own.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "filter/derivative/derivative.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/plane.h"

namespace eigentest {

inline float rootOf(float v) { return float(std::sqrt(double(v))); }

inline float minEigen(float a, float c, float b, float s, float k) {
    const float kb = (b * b) * k;
    const float d = a - c;
    const float root = rootOf(d * d + kb);
    return ((a + c) - root) * s;
}

struct SixValues {
    float v[6];
};

inline SixValues eigenSix(float A, float C, float B, float scale, int sign) {
    const float a = A * scale, c = C * scale, b = B * scale;
    const float r = rootOf((4.0f * b) * b + (a - c) * (a - c));
    const float l1 = (r + (a + c)) * 0.5f, l2 = ((a + c) - r) * 0.5f;
    const float e = (a > c ? a : c) * 0.001f;
    const float lesser = a < c ? a : c;
    if (e > lesser || e > c * a - b * b) return SixValues{{0, 0, 0, 0, 0, 0}};
    if (e > std::fabs(b)) {
        if (a > c) return SixValues{{l1, l2, 1, 0, 0, 1}};
        return SixValues{{l1, l2, 0, 1, 1, 0}};
    }
    const float bs = b * float(sign);
    const float t = rootOf((l1 - a) * (l1 - a) + bs * bs), u = rootOf(bs * bs + (l2 - a) * (l2 - a));
    const float eps = 0x1p-23f;
    const float p = 1.0f / (t > eps ? t : eps), q = 1.0f / (u > eps ? u : eps);
    return SixValues{{l1, l2, bs * p, (l1 - a) * p, bs * q, (l2 - a) * q}};
}

inline float eigenScale(int type, int aperture) {
    const float s = 1.0f / float((1 << (2 * aperture - 2)) * 255);
    return type == 1 ? s * 0.6125f : s;
}

// The window means of the products, by the library's derivative filters and
// lowpass on planes of this composition (rows of w floats).
struct Means {
    int w = 0, h = 0;
    std::vector<float> a, b, c;
};

template <class S>
StatusCode composeMeans(const kbrtest::TestImage<S>& src, int type, int aperture, int window, int derivBorder,
                        S value, int meanKind, float meanValue, Means& out) {
    const int w = src.width(), h = src.height();
    const ImageSize roi{w, h};
    const int mask = aperture * 11;
    constexpr bool is8u = sizeof(S) == 1;
    using D = std::conditional_t<is8u, int16_t, float>;
    std::vector<D> dx(size_t(w) * h), dy(size_t(w) * h);
    int size = 0;
    kbr::derivSobelXGetBufferSize(roi, mask, is8u ? PixelType8u : PixelType32f, is8u ? PixelType16s : PixelType32f, 1,
                                  &size);
    std::vector<uint8_t> buf(size_t(size) + 64);
    const int dstep = int(w * sizeof(D));
    StatusCode st;
    if constexpr (is8u) {
        auto fx = type == 1 ? kbr::derivScharrXBorder_8u16s_C1R
                  : type == 2 ? kbr::derivSobelXRevBorder_8u16s_C1R
                              : kbr::derivSobelXBorder_8u16s_C1R;
        auto fy = type == 1 ? kbr::derivScharrYBorder_8u16s_C1R : kbr::derivSobelYBorder_8u16s_C1R;
        st = fx(src.roi(), src.stepInt(), dx.data(), dstep, roi, mask, derivBorder, value, buf.data());
        if (st == StatusOk) st = fy(src.roi(), src.stepInt(), dy.data(), dstep, roi, mask, derivBorder, value, buf.data());
    } else {
        auto fx = type == 1 ? kbr::derivScharrXBorder_32f_C1R
                  : type == 2 ? kbr::derivSobelXRevBorder_32f_C1R
                              : kbr::derivSobelXBorder_32f_C1R;
        auto fy = type == 1 ? kbr::derivScharrYBorder_32f_C1R : kbr::derivSobelYBorder_32f_C1R;
        st = fx(src.roi(), src.stepInt(), dx.data(), dstep, roi, mask, derivBorder, value, buf.data());
        if (st == StatusOk) st = fy(src.roi(), src.stepInt(), dy.data(), dstep, roi, mask, derivBorder, value, buf.data());
    }
    if (st != StatusOk) return st;
    std::vector<float> xx(dx.size()), xy(dx.size()), yy(dx.size());
    for (size_t i = 0; i < dx.size(); ++i) {
        const float gx = float(dx[i]), gy = float(dy[i]);
        xx[i] = gx * gx, xy[i] = gx * gy, yy[i] = gy * gy;
    }
    int lsize = 0;
    kbriFilterLowpassGetBufferSize_32f_C1R(roi, window * 11, &lsize);
    std::vector<uint8_t> lbuf(size_t(lsize) + 64);
    out.w = w, out.h = h;
    out.a.resize(dx.size()), out.b.resize(dx.size()), out.c.resize(dx.size());
    const std::vector<float>* in[3] = {&xx, &xy, &yy};
    std::vector<float>* res[3] = {&out.a, &out.b, &out.c};
    for (int i = 0; i < 3; ++i) {
        st = kbriFilterLowpassBorder_32f_C1R(in[i]->data(), 4 * w, res[i]->data(), 4 * w, roi, window * 11, meanKind,
                                             meanValue, lbuf.data());
        if (st != StatusOk) return st;
    }
    return StatusOk;
}

// One call's arguments; border -1 chooses the form without border.
struct Case {
    int type, aperture, window, border;
};

inline std::string describe(const Case& k, int w, int h, bool is8u) {
    return std::string(is8u ? "8u " : "32f ") + std::to_string(w) + "x" + std::to_string(h) + " type " +
           std::to_string(k.type) + " aperture " + std::to_string(k.aperture) + " window " +
           std::to_string(k.window) + " border " + std::to_string(k.border);
}

// The means of a call: without border, repeated edges and value 0 for the
// derivatives and the means; with border, the caller's word and value for
// the derivatives and its kind alone (BorderReflect for BorderReadAll) with
// the value as a float for the means.
template <class S>
StatusCode composeFor(const kbrtest::TestImage<S>& src, const Case& k, S value, Means& out) {
    const bool bordered = k.border >= 0;
    const int meanKind = !bordered ? BorderRepeatEdge : k.border == BorderReadAll ? BorderReflect : (k.border & 0xF);
    return composeMeans(src, k.type, k.aperture, k.window, bordered ? k.border : BorderRepeatEdge,
                        bordered ? value : S(0), meanKind, bordered ? float(value) : 0.0f, out);
}

inline uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

}  // namespace eigentest
