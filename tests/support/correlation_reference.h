// Reference: direct 2-D correlation on a bordered copy (border_reference.h).
//
//   out(x, y, c) = sum over j < kh, i < kw of kernel[j * kw + i] * B(x - ax + i, y - ay + j, c)
//
// Tap (0, 0) meets the upper-left sample of the window, as in the row and
// column pipelines; a filter defined as a convolution passes its kernel
// reversed (reversedKernel). Three forms:
// - correlateExact: integer samples and taps, every product and sum exact in
//   int64 (a family then applies its own divisor, rounding and saturation).
// - correlateFloat: single precision in a stated order. Each product k * s is
//   rounded to float; the sum starts with the first product and adds the
//   others one at a time, each sum rounded to float, in row-major order (j
//   outer, i inner) or column-major order (i outer, j inner).
// - correlateDouble: products and sums in double, row-major, for tolerance
//   checks against formulas.
// The bordered copy must reach at least extentFor(kw, kh, ax, ay) around the
// region; otherwise the functions throw std::invalid_argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "support/border_reference.h"
#include "support/plane.h"

namespace kbrtest {

enum class SumOrder { RowMajor, ColumnMajor };

// kernel[j * kw + i] = row[i] * column[j]: the 2-D kernel of a separable
// filter (exact for integer taps).
template <class K>
std::vector<K> outerKernel(const K* row, int kw, const K* column, int kh) {
    std::vector<K> out(std::size_t(kw) * std::size_t(kh));
    for (int j = 0; j < kh; ++j)
        for (int i = 0; i < kw; ++i) out[std::size_t(j) * kw + i] = K(row[i] * column[j]);
    return out;
}

// The kernel turned by 180 degrees, for filters defined as a convolution.
template <class K>
std::vector<K> reversedKernel(const K* kernel, int kw, int kh) {
    std::vector<K> out(std::size_t(kw) * std::size_t(kh));
    for (std::size_t n = out.size(), i = 0; i < n; ++i) out[i] = kernel[n - 1 - i];
    return out;
}

namespace detail {

template <class T>
void requireReach(const Bordered<T>& src, int kw, int kh, int ax, int ay) {
    const BorderExtent need = extentFor(kw, kh, ax, ay);
    if (kw < 1 || kh < 1 || ax < 0 || ay < 0 || src.extent.left < need.left || src.extent.top < need.top ||
        src.extent.right < need.right || src.extent.bottom < need.bottom)
        throw std::invalid_argument("the bordered copy does not reach as far as the kernel");
}

template <class V, class T, class Sum>
Plane<V> correlate(const Bordered<T>& src, int kw, int kh, int ax, int ay, Sum&& sum) {
    requireReach(src, kw, kh, ax, ay);
    Plane<V> out(src.width, src.height, src.channels);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            for (int c = 0; c < src.channels; ++c)
                out.at(x, y, c) = sum([&](int i, int j) { return src.at(x - ax + i, y - ay + j, c); });
    return out;
}

// Products and sums in Acc, row-major.
template <class Acc, class K, class Sample>
Acc rowMajorSum(const K* kernel, int kw, int kh, Sample&& sample) {
    Acc s = 0;
    for (int j = 0; j < kh; ++j)
        for (int i = 0; i < kw; ++i) s += Acc(kernel[std::size_t(j) * kw + i]) * Acc(sample(i, j));
    return s;
}

}  // namespace detail

template <class T, class K>
Plane<int64_t> correlateExact(const Bordered<T>& src, const K* kernel, int kw, int kh, int ax, int ay) {
    return detail::correlate<int64_t>(src, kw, kh, ax, ay,
                                      [&](auto sample) { return detail::rowMajorSum<int64_t>(kernel, kw, kh, sample); });
}

template <class T>
Plane<float> correlateFloat(const Bordered<T>& src, const float* kernel, int kw, int kh, int ax, int ay,
                            SumOrder order = SumOrder::RowMajor) {
    return detail::correlate<float>(src, kw, kh, ax, ay, [&](auto sample) {
        float s = 0.0f;
        bool first = true;
        const int outer = order == SumOrder::RowMajor ? kh : kw, inner = order == SumOrder::RowMajor ? kw : kh;
        for (int o = 0; o < outer; ++o)
            for (int n = 0; n < inner; ++n) {
                const int i = order == SumOrder::RowMajor ? n : o, j = order == SumOrder::RowMajor ? o : n;
                const float p = kernel[std::size_t(j) * kw + i] * float(sample(i, j));
                s = first ? p : s + p;
                first = false;
            }
        return s;
    });
}

template <class T, class K>
Plane<double> correlateDouble(const Bordered<T>& src, const K* kernel, int kw, int kh, int ax, int ay) {
    return detail::correlate<double>(src, kw, kh, ax, ay,
                                     [&](auto sample) { return detail::rowMajorSum<double>(kernel, kw, kh, sample); });
}

}  // namespace kbrtest
