// The row pipeline followed by the column pipeline is a separable 2-D
// filter: on an explicitly bordered image it equals a direct 2-D
// convolution up to the rounding of the two stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// One chain of a row form and a column form, with uniform signatures.
template <class S, class M, class D, class Tap>
struct Chain {
    // Samples per pixel: checkChain uses it for the test images, for the intermediate row length
    // of width * channels elements, and in the reference loop.
    int channels;
    // Row stage arguments, in order: the first source row to filter, the source step, the
    // intermediate row pointers, the region, the taps, the tap count, the anchor, the border word,
    // the divisor and the work buffer.
    std::function<StatusCode(const S*, int, M* const*, ImageSize, const Tap*, int, int, int, int, uint8_t*)> row;
    // Reports the row stage's work-buffer size for a region and tap count; checkChain allocates
    // exactly that many bytes.
    StatusCode (*rowSize)(ImageSize, int, int*);
    // Column stage arguments, in order: one input row pointer per window row (height + taps - 1 of
    // them), the destination, its step, the region, the taps, the tap count, the divisor and the
    // work buffer.
    std::function<StatusCode(const M* const*, D*, int, ImageSize, const Tap*, int, int, uint8_t*)> column;
    StatusCode (*columnSize)(ImageSize, int, int*);
};

// A separable kernel: the 2-D weight of tap (i, j) is y[i] * x[j], anchored at (xAnchor, yAnchor);
// integer chains divide by xDivisor in the row stage and by yDivisor in the column stage.
struct Kernel {
    std::vector<int> x, y;  // taps
    int xAnchor, yAnchor;
    int xDivisor, yDivisor;
};

// ReadFromMemory has the row stage read the bordered image's margin and run over every row the
// windows reach; RepeatEdge has the export repeat the edge pixels and run over the region's rows
// only.
enum class Borders { ReadFromMemory, RepeatEdge };

template <class S, class M, class D, class Tap>
void checkChain(const Chain<S, M, D, Tap>& chain, const Kernel& k, Borders borders, int width, int height, Rng& rng,
                double lo, double hi) {
    const int C = chain.channels, kw = int(k.x.size()), kh = int(k.y.size());
    // Every anchor here is below its tap count, so a margin of the longer tap count keeps every
    // window inside the bordered image.
    const int margin = std::max(kw, kh);
    // The bordered image: the margin repeats the edge pixels of the region.
    TestImage<S> src(width, height, C, margin, 8, 0);
    src.fillRandom(rng, lo, hi);
    // Overwrites the margin with the nearest region pixel; region pixels map to themselves and
    // keep their random values, so both border modes must agree with the reference below, which
    // reads the margin directly.
    src.fill([&](int x, int y, int c) {
        return src.at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1), c);
    });

    // Intermediate rows: every row the windows reach (read from memory), or
    // the region's rows only, the array repeating the first and last.
    const int first = borders == Borders::ReadFromMemory ? -k.yAnchor : 0;
    // Worked: kSmooth5 (5 rows, anchor 2) at height 9 gives rows -2..10, that is 13 rows, in read
    // mode and 9 rows in repeat mode.
    const int last = borders == Borders::ReadFromMemory ? height - 1 + (kh - 1 - k.yAnchor) : height - 1;
    const int rowsMade = last - first + 1;
    std::vector<std::vector<M>> mid(std::size_t(rowsMade), std::vector<M>(std::size_t(width * C)));
    std::vector<M*> midPtrs;
    for (auto& r : mid) midPtrs.push_back(r.data());
    int size = 0;
    // The buffer is queried for the region the row stage actually runs over, rowsMade rows, not
    // the image height.
    ASSERT_EQ(chain.rowSize({width, rowsMade}, kw, &size), StatusOk);
    std::vector<uint8_t> rowBuffer(static_cast<std::size_t>(size));
    std::vector<Tap> tx(k.x.begin(), k.x.end()), ty(k.y.begin(), k.y.end());
    const int border = borders == Borders::ReadFromMemory ? BorderReadAll : BorderRepeatEdge;
    // When first is negative, src.row(first) points into the top margin, so the row stage filters
    // margin rows as well.
    ASSERT_EQ(chain.row(src.row(first), src.stepInt(), midPtrs.data(), {width, rowsMade}, tx.data(), kw, k.xAnchor,
                        border, k.xDivisor, rowBuffer.data()),
              StatusOk);

    // Window i holds image row i - yAnchor. In read mode first = -yAnchor, so the index is just i.
    // In repeat mode the clamp repeats mid's first and last rows: with kSmooth5, windows 0 to 2
    // all take mid row 0.
    std::vector<const M*> window;
    for (int i = 0; i < height + kh - 1; ++i)
        window.push_back(mid[std::size_t(std::clamp(i - k.yAnchor - first, 0, rowsMade - 1))].data());
    TestImage<D> dst(width, height, C);
    ASSERT_EQ(chain.columnSize({width, height}, kh, &size), StatusOk);
    std::vector<uint8_t> columnBuffer(static_cast<std::size_t>(size));
    ASSERT_EQ(chain.column(window.data(), dst.roi(), dst.stepInt(), {width, height}, ty.data(), kh, k.yDivisor,
                           columnBuffer.data()),
              StatusOk);
    // The column stage must write nothing outside the destination region.
    ASSERT_TRUE(dst.guardsIntact());

    // The stages are tested bit for bit on their own; this is the check of
    // their composition against the 2-D formula.
    double tapSum = 0;
    // Each intermediate sample is off by up to one unit, and that error reaches the result scaled
    // by the column taps' absolute sum over yDivisor.
    for (int t : k.y) tapSum += std::abs(t);
    const bool floating = std::is_floating_point_v<D>;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < C; ++c) {
                double s = 0, magnitude = 0;
                for (int i = 0; i < kh; ++i)
                    for (int j = 0; j < kw; ++j) {
                        const double term = double(k.y[std::size_t(i)]) * k.x[std::size_t(j)] *
                                            double(src.at(x - k.xAnchor + j, y - k.yAnchor + i, c));
                        s += term;
                        magnitude += std::abs(term);
                    }
                // The float wrappers pass no divisors, so the float result is the raw weighted
                // sum; integer results are divided by both divisors and saturated to D's range.
                const double want = floating ? s
                                             : std::clamp(s / (double(k.xDivisor) * k.yDivisor),
                                                          double(std::numeric_limits<D>::lowest()),
                                                          double(std::numeric_limits<D>::max()));
                // Integers: each stage rounds to a unit of its result, and the
                // row's unit reaches the result weighted by the column taps.
                // Floats: kw then kh rounded products and sums in single
                // precision, each within 2^-24 of the terms' magnitude.
                const double tolerance =
                    floating ? (kw + kh) * 0x1p-24 * magnitude + 1e-30 : tapSum / std::abs(k.yDivisor) + 1.0;
                ASSERT_LT(std::abs(double(dst.at(x, y, c)) - want), tolerance)
                    << "x " << x << " y " << y << " c " << c;
            }
}

// Adapts the one-channel exports to Chain: the border value is always S(0), and the 32f forms,
// which take no divisor, are called without one.
template <class S, class M, class D, class Tap, class RowFn, class ColumnFn>
Chain<S, M, D, Tap> chain1(RowFn row, StatusCode (*rowSize)(ImageSize, int, int*), ColumnFn column,
                           StatusCode (*columnSize)(ImageSize, int, int*)) {
    return {1,
            [row](const S* s, int step, M* const* d, ImageSize roi, const Tap* k, int n, int a, int b, int div,
                  uint8_t* buf) {
                if constexpr (std::is_same_v<S, float>) return row(s, step, d, roi, k, n, a, b, S(0), buf);
                else return row(s, step, d, roi, k, n, a, b, S(0), div, buf);
            },
            rowSize,
            [column](const M* const* s, D* d, int step, ImageSize roi, const Tap* k, int n, int div, uint8_t* buf) {
                if constexpr (std::is_same_v<S, float>) return column(s, d, step, roi, k, n, buf);
                else return column(s, d, step, roi, k, n, div, buf);
            },
            columnSize};
}

// Binomial taps that sum to 16 in each direction; the whole 256 is divided out in the column
// stage, so the row stage keeps its sums unscaled.
const Kernel kSmooth5{{1, 4, 6, 4, 1}, {1, 4, 6, 4, 1}, 2, 2, 1, 256};
// Each stage divides by its tap sum of 4.
const Kernel kSmooth3{{1, 2, 1}, {1, 2, 1}, 1, 1, 4, 4};
// Unsymmetric taps with negatives and off-centre anchors; the divisors equal the tap sums (11 and
// 5), so most row and column sums leave a remainder to round.
const Kernel kSkewed{{1, -2, 5, 3, 1, 2, 1}, {2, 1, -1, 3}, 2, 1, 11, 5};

TEST(PipelineEndToEnd, Smoothing8u) {
    const auto chain = chain1<uint8_t, int16_t, uint8_t, int16_t>(
        kbriFilterRowBorderPipeline_8u16s_C1R, kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R,
        kbriFilterColumnPipeline_16s8u_C1R, kbriFilterColumnPipelineGetBufferSize_16s8u_C1R);
    Rng rng(1);
    // At width 1, every tap except the anchor's reads beyond the edges.
    for (const Kernel& k : {kSmooth5, kSmooth3, kSkewed})
        for (const Borders b : {Borders::ReadFromMemory, Borders::RepeatEdge})
            for (const int width : {1, 7, 40, 67}) checkChain(chain, k, b, width, 9, rng, 0, 255);
}

TEST(PipelineEndToEnd, Smoothing8uThreeChannels) {
    // The three-channel row export takes one border value per channel, so it is wrapped by hand
    // instead of through chain1.
    Chain<uint8_t, int16_t, uint8_t, int16_t> chain{
        3,
        [](const uint8_t* s, int step, int16_t* const* d, ImageSize roi, const int16_t* k, int n, int a, int b,
           int div, uint8_t* buf) {
            const uint8_t value[3] = {0, 0, 0};
            return kbriFilterRowBorderPipeline_8u16s_C3R(s, step, d, roi, k, n, a, b, value, div, buf);
        },
        kbriFilterRowBorderPipelineGetBufferSize_8u16s_C3R, kbriFilterColumnPipeline_16s8u_C3R,
        kbriFilterColumnPipelineGetBufferSize_16s8u_C3R};
    Rng rng(2);
    for (const Kernel& k : {kSmooth5, kSmooth3})
        for (const int width : {3, 29}) checkChain(chain, k, Borders::RepeatEdge, width, 6, rng, 0, 255);
}

TEST(PipelineEndToEnd, OtherTypes) {
    Rng rng(3);
    const auto c16s = chain1<int16_t, int16_t, int16_t, int16_t>(
        kbriFilterRowBorderPipeline_16s_C1R, kbriFilterRowBorderPipelineGetBufferSize_16s_C1R,
        kbriFilterColumnPipeline_16s_C1R, kbriFilterColumnPipelineGetBufferSize_16s_C1R);
    const auto c16u = chain1<uint16_t, uint16_t, uint16_t, uint16_t>(
        kbriFilterRowBorderPipeline_16u_C1R, kbriFilterRowBorderPipelineGetBufferSize_16u_C1R,
        kbriFilterColumnPipeline_16u_C1R, kbriFilterColumnPipelineGetBufferSize_16u_C1R);
    const auto c32f = chain1<float, float, float, float>(
        kbriFilterRowBorderPipeline_32f_C1R, kbriFilterRowBorderPipelineGetBufferSize_32f_C1R,
        kbriFilterColumnPipeline_32f_C1R, kbriFilterColumnPipelineGetBufferSize_32f_C1R);
    for (const Borders b : {Borders::ReadFromMemory, Borders::RepeatEdge})
        for (const int width : {5, 33}) {
            // With samples within ±1000, kSkewed's row sums stay within 15 * 1000 = 15000, inside
            // int16, before the division by 11.
            checkChain(c16s, kSmooth3, b, width, 7, rng, -5000, 5000);
            checkChain(c16s, kSkewed, b, width, 7, rng, -1000, 1000);
            checkChain(c16u, kSmooth3, b, width, 7, rng, 0, 65535);
            // The float chain ignores kSkewed's divisors, so its results reach up to 15 * 7 * 100
            // = 10500 in magnitude.
            checkChain(c32f, kSkewed, b, width, 7, rng, -100, 100);
        }
}

}  // namespace
