// References of the bordered Gaussian filter.
//
// - The explicitly bordered image: which source row (or the constant) stands
//   at each image row above, inside and below the region, and which pixel
//   at each position left and right of it (the shared border rule).
// - The composition: every row of the bordered image through the exported
//   row pipeline (a constant row is the value itself), then the exported
//   column pipeline over them, called for the same groups of output rows as
//   the filter (one call for h <= k, else strips of k rows and the rest),
//   with rows and destination at the filter's alignments.
// - A 2-D double-precision sum with the spec's taps over the bordered image,
//   saturated after each pass as the pipelines saturate. (The shared 2-D
//   correlation does not serve here: a constant row enters the column pass
//   unfiltered, and each pass saturates.)
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "support/border_reference.h"
#include "support/image.h"

namespace borderref {

// ---------------------------------------------------------------------------
// The filter members and the exported pipeline stages they correspond to.
// ---------------------------------------------------------------------------
template <class T_, class Row_, class Tap_, int CH_, int Type_, auto Filter, auto RowPipe, auto RowSize,
          auto ColPipe, auto ColSize>
struct Member {
    using T = T_;
    using Row = Row_;
    using Tap = Tap_;
    static constexpr int CH = CH_;
    static constexpr int type = Type_;
    static constexpr bool isFloat = Type_ == PixelType32f;

    static StatusCode filter(const T* s, int ss, T* d, int ds, ImageSize roi, const T* value, const GaussianSpec* spec,
                             uint8_t* buf) {
        if constexpr (CH == 1) return Filter(s, ss, d, ds, roi, *value, spec, buf);
        else return Filter(s, ss, d, ds, roi, value, spec, buf);
    }
    static StatusCode rows(const T* s, int ss, Row* const* d, ImageSize roi, const Tap* taps, int k, int word,
                           const T* value, int divisor, uint8_t* buf) {
        if constexpr (isFloat) {
            if constexpr (CH == 1) return RowPipe(s, ss, d, roi, taps, k, k / 2, word, *value, buf);
            else return RowPipe(s, ss, d, roi, taps, k, k / 2, word, value, buf);
        } else {
            if constexpr (CH == 1) return RowPipe(s, ss, d, roi, taps, k, k / 2, word, *value, divisor, buf);
            else return RowPipe(s, ss, d, roi, taps, k, k / 2, word, value, divisor, buf);
        }
    }
    static int rowBufferSize(ImageSize roi, int k) {
        int size = 0;
        RowSize(roi, k, &size);
        return size;
    }
    static StatusCode columns(const Row* const* rows, T* d, int ds, ImageSize roi, const Tap* taps, int k, int divisor,
                              uint8_t* buf) {
        if constexpr (isFloat) return ColPipe(rows, d, ds, roi, taps, k, buf);
        else return ColPipe(rows, d, ds, roi, taps, k, divisor, buf);
    }
    static int columnBufferSize(ImageSize roi, int k) {
        int size = 0;
        ColSize(roi, k, &size);
        return size;
    }
};

using M8uC1 = Member<uint8_t, int16_t, int16_t, 1, PixelType8u, kbriFilterGaussianBorder_8u_C1R,
                     kbriFilterRowBorderPipeline_8u16s_C1R, kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R,
                     kbriFilterColumnPipeline_16s8u_C1R, kbriFilterColumnPipelineGetBufferSize_16s8u_C1R>;
using M8uC3 = Member<uint8_t, int16_t, int16_t, 3, PixelType8u, kbriFilterGaussianBorder_8u_C3R,
                     kbriFilterRowBorderPipeline_8u16s_C3R, kbriFilterRowBorderPipelineGetBufferSize_8u16s_C3R,
                     kbriFilterColumnPipeline_16s8u_C3R, kbriFilterColumnPipelineGetBufferSize_16s8u_C3R>;
using M16uC1 = Member<uint16_t, uint16_t, uint16_t, 1, PixelType16u, kbriFilterGaussianBorder_16u_C1R,
                      kbriFilterRowBorderPipeline_16u_C1R, kbriFilterRowBorderPipelineGetBufferSize_16u_C1R,
                      kbriFilterColumnPipeline_16u_C1R, kbriFilterColumnPipelineGetBufferSize_16u_C1R>;
using M16uC3 = Member<uint16_t, uint16_t, uint16_t, 3, PixelType16u, kbriFilterGaussianBorder_16u_C3R,
                      kbriFilterRowBorderPipeline_16u_C3R, kbriFilterRowBorderPipelineGetBufferSize_16u_C3R,
                      kbriFilterColumnPipeline_16u_C3R, kbriFilterColumnPipelineGetBufferSize_16u_C3R>;
using M16sC1 = Member<int16_t, int16_t, int16_t, 1, PixelType16s, kbriFilterGaussianBorder_16s_C1R,
                      kbriFilterRowBorderPipeline_16s_C1R, kbriFilterRowBorderPipelineGetBufferSize_16s_C1R,
                      kbriFilterColumnPipeline_16s_C1R, kbriFilterColumnPipelineGetBufferSize_16s_C1R>;
using M16sC3 = Member<int16_t, int16_t, int16_t, 3, PixelType16s, kbriFilterGaussianBorder_16s_C3R,
                      kbriFilterRowBorderPipeline_16s_C3R, kbriFilterRowBorderPipelineGetBufferSize_16s_C3R,
                      kbriFilterColumnPipeline_16s_C3R, kbriFilterColumnPipelineGetBufferSize_16s_C3R>;
using M32fC1 = Member<float, float, float, 1, PixelType32f, kbriFilterGaussianBorder_32f_C1R,
                      kbriFilterRowBorderPipeline_32f_C1R, kbriFilterRowBorderPipelineGetBufferSize_32f_C1R,
                      kbriFilterColumnPipeline_32f_C1R, kbriFilterColumnPipelineGetBufferSize_32f_C1R>;
using M32fC3 = Member<float, float, float, 3, PixelType32f, kbriFilterGaussianBorder_32f_C3R,
                      kbriFilterRowBorderPipeline_32f_C3R, kbriFilterRowBorderPipelineGetBufferSize_32f_C3R,
                      kbriFilterColumnPipeline_32f_C3R, kbriFilterColumnPipelineGetBufferSize_32f_C3R>;

// ---------------------------------------------------------------------------
// The bordered image, by the shared border rule: a flagged side is read
// within r rows or pixels, a mirror turns at the region's ends (reaching the
// rows or pixels read beyond the other end), a one-row or one-pixel axis
// repeats itself for every kind but FixedValue. A row of the constant is
// not row-filtered: it stands for itself.
// ---------------------------------------------------------------------------
constexpr int64_t kConstant = INT64_MIN;

inline int64_t axisSource(int64_t i, int64_t n, int64_t r, int word, bool lowFlag, bool highFlag) {
    kbrtest::BorderOptions options;
    options.flaggedReadsWithinExtent = true;
    const kbrtest::AxisSource s = kbrtest::borderAxis(i, n, word & 0xF, lowFlag, highFlag, options, r, r);
    return s.kind == kbrtest::AxisSource::Value ? kConstant : s.index;
}

// The source row at image row y = -r .. h - 1 + r, or kConstant.
inline int64_t sourceRow(int64_t y, int64_t h, int64_t r, int word) {
    return axisSource(y, h, r, word, (word & BorderReadTop) != 0, (word & BorderReadBottom) != 0);
}

// The pixel at position x = -r .. w - 1 + r of a bordered row, or kConstant.
inline int64_t sourceColumn(int64_t x, int64_t w, int64_t r, int word) {
    return axisSource(x, w, r, word, (word & BorderReadLeft) != 0, (word & BorderReadRight) != 0);
}

// ---------------------------------------------------------------------------
// Aligned scratch rows
// ---------------------------------------------------------------------------
template <class Row>
struct Rows {
    std::vector<uint8_t> storage;
    std::vector<Row*> ptr;
    Rows(int64_t count, int64_t elements) {
        const int64_t pitch = (elements * int64_t(sizeof(Row)) + 15) / 16 * 16;
        storage.assign(size_t(count * pitch + 16), 0);
        const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        uint8_t* a = storage.data() + (16 - base % 16) % 16;
        for (int64_t i = 0; i < count; ++i) ptr.push_back(reinterpret_cast<Row*>(a + i * pitch));
    }
};

// The spec's legacy taps and divisor.
template <class M>
struct SpecTaps {
    std::vector<typename M::Tap> taps;
    int divisor;
    explicit SpecTaps(const uint8_t* spec) {
        int32_t k, shift;
        std::memcpy(&k, spec, 4);
        std::memcpy(&shift, spec + 16, 4);
        divisor = 1 << shift;
        const auto at = reinterpret_cast<std::uintptr_t>(spec) + 20;
        const uint8_t* t = spec + ((at + 15) / 16 * 16 - reinterpret_cast<std::uintptr_t>(spec));
        taps.resize(size_t(k));
        std::memcpy(taps.data(), t, sizeof(typename M::Tap) * size_t(k));
    }
};

// ---------------------------------------------------------------------------
// The composition through the exported pipelines
// ---------------------------------------------------------------------------
template <class M>
void composition(const kbrtest::TestImage<typename M::T>& src, kbrtest::TestImage<typename M::T>& dst, int k,
                 int word, const typename M::T* value, const uint8_t* spec) {
    using Row = typename M::Row;
    const int w = src.width(), h = src.height(), r = k / 2, CH = M::CH;
    const SpecTaps<M> st(spec);
    Rows<Row> rows(h + 2 * r, int64_t(w) * CH);
    std::vector<uint8_t> rowBuffer(size_t(M::rowBufferSize(ImageSize{w, 1}, k)) + 64);
    for (int y = -r; y < h + r; ++y) {
        Row* out = rows.ptr[size_t(y + r)];
        const int64_t sy = sourceRow(y, h, r, word);
        if (sy == kConstant) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < CH; ++c) out[x * CH + c] = Row(value[c]);
            continue;
        }
        ASSERT_EQ(M::rows(src.row(int(sy)), src.stepInt(), &out, ImageSize{w, 1}, st.taps.data(), k, word, value,
                          st.divisor, rowBuffer.data()),
                  StatusOk);
    }
    std::vector<uint8_t> colBuffer(size_t(M::columnBufferSize(ImageSize{w, 1}, k)) + 64);
    auto columns = [&](int first, int count) {
        ASSERT_EQ(M::columns(rows.ptr.data() + first, dst.row(first), dst.stepInt(), ImageSize{w, count},
                             st.taps.data(), k, st.divisor, colBuffer.data()),
                  StatusOk);
    };
    if (h <= k) {
        columns(0, h);
    } else {
        const int strips = (h + k - 1) / k - 1;
        for (int i = 0; i < strips; ++i) columns(i * k, k);
        columns(strips * k, h - strips * k);
    }
}

// ---------------------------------------------------------------------------
// The 2-D double reference
// ---------------------------------------------------------------------------
template <class V>
double saturateTo(double v) {
    if constexpr (std::is_floating_point_v<V>) return v;
    else return std::min(std::max(v, double(std::numeric_limits<V>::min())), double(std::numeric_limits<V>::max()));
}

// Value and weighted magnitude of output (x, y, c).
template <class M>
struct Exact {
    double value, magnitude;
};

template <class M>
Exact<M> exact(const kbrtest::TestImage<typename M::T>& src, int k, int word, const typename M::T* value,
               const SpecTaps<M>& st, int x, int y, int c) {
    const int w = src.width(), h = src.height(), r = k / 2;
    double sum = 0, mag = 0;
    for (int j = 0; j < k; ++j) {
        const double tj = double(st.taps[size_t(j)]) / st.divisor;
        const int64_t sy = sourceRow(y - r + j, h, r, word);
        double rowValue = 0, rowMag = 0;
        if (sy == kConstant) {
            rowValue = double(value[c]);
            rowMag = std::fabs(rowValue);
        } else {
            for (int i = 0; i < k; ++i) {
                const double ti = double(st.taps[size_t(i)]) / st.divisor;
                const int64_t sx = sourceColumn(x - r + i, w, r, word);
                const double v = sx == kConstant ? double(value[c]) : double(src.at(int(sx), int(sy), c));
                rowValue += ti * v;
                rowMag += std::fabs(ti * v);
            }
            rowValue = saturateTo<typename M::Row>(rowValue);
        }
        sum += tj * rowValue;
        mag += std::fabs(tj) * rowMag;
    }
    return {saturateTo<typename M::T>(sum), mag};
}

}  // namespace borderref
