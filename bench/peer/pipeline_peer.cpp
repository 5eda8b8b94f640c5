// The row and column pipelines together as a separable filter, beside
// cv::sepFilter2D: the same 1920x1080 image, the same tent kernel (1 2 .. m ..
// 2 1, 3, 5 or 9 taps) in both directions, normalised so the result keeps the
// source's range, edges repeated (BorderRepeatEdge and the window rows
// repeated above and below; BORDER_REPLICATE), the same output type.
//
// Our filter runs as a caller who cares for speed would write it: in strips
// of rows, the row pipeline filling a ring of intermediate rows that stays in
// the cache and the column pipeline combining them, the way OpenCV's filter
// engine works inside sepFilter2D. The setup of every row runs both filters
// once and stops the program if their results differ beyond the two stages'
// rounding: a ratio is only printed for the same work.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;
// Rows per strip: the ring of strip + kernel - 1 intermediate rows stays in
// the second-level cache for every form (at most 0.9 MiB, 32f C3 with 9 taps).
constexpr int kStrip = 32;

// The one- or three-channel member of a pair of exported functions.
template <int CH, class One, class Three>
constexpr auto pick(One one, Three three) {
    if constexpr (CH == 1)
        return one;
    else
        return three;
}

// One form: its element types (source, intermediate rows and taps,
// destination), its exported stages and buffer-size queries for one and three
// channels, and how they are called with one signature.
template <class S, class M, class D, auto Row1, auto Row3, auto Column1, auto Column3, auto RowSize1, auto RowSize3,
          auto ColumnSize1, auto ColumnSize3>
struct Form {
    using Src = S;
    using Mid = M;
    using Dst = D;
    using Tap = M;
    static constexpr int cvDepth = cv::DataType<S>::depth;
    static constexpr bool floating = std::is_floating_point_v<S>;
    // 8u rows are wider than the source: they keep the exact sums (at most
    // 25 x 255 with 9 taps) and the columns divide by the whole weight. The
    // 16-bit forms divide by one direction's weight in each stage; the float
    // forms have no divisor, their taps are normalised instead.
    static constexpr bool exactRows = sizeof(M) > sizeof(S);
    // How far ours may differ from OpenCV: the integer forms round or
    // truncate after each stage, OpenCV once; the float sources lie in
    // [0, 256), a few units in the last place.
    static constexpr double tolerance = floating ? 1e-3 : exactRows ? 1 : 2;
    static int rowDivisor(int sum) { return exactRows ? 1 : sum; }
    static int columnDivisor(int sum) { return exactRows ? sum * sum : sum; }

    template <int CH>
    static StatusCode row(const S* s, int step, M* const* d, ImageSize roi, const M* t, int k, int divisor,
                          uint8_t* buffer) {
        static const S zero[3] = {};
        const auto border = [] {
            if constexpr (CH == 1)
                return S(0);
            else
                return zero;
        }();
        const auto fn = pick<CH>(Row1, Row3);
        if constexpr (floating)
            return fn(s, step, d, roi, t, k, k / 2, BorderRepeatEdge, border, buffer);
        else
            return fn(s, step, d, roi, t, k, k / 2, BorderRepeatEdge, border, divisor, buffer);
    }
    template <int CH>
    static StatusCode column(const M* const* s, D* d, int step, ImageSize roi, const M* t, int k, int divisor,
                             uint8_t* buffer) {
        const auto fn = pick<CH>(Column1, Column3);
        if constexpr (floating)
            return fn(s, d, step, roi, t, k, buffer);
        else
            return fn(s, d, step, roi, t, k, divisor, buffer);
    }
    template <int CH>
    static StatusCode rowSize(ImageSize roi, int k, int* size) {
        return pick<CH>(RowSize1, RowSize3)(roi, k, size);
    }
    template <int CH>
    static StatusCode columnSize(ImageSize roi, int k, int* size) {
        return pick<CH>(ColumnSize1, ColumnSize3)(roi, k, size);
    }
};

using Form8u = Form<uint8_t, int16_t, uint8_t, kbriFilterRowBorderPipeline_8u16s_C1R,
                    kbriFilterRowBorderPipeline_8u16s_C3R, kbriFilterColumnPipeline_16s8u_C1R,
                    kbriFilterColumnPipeline_16s8u_C3R, kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R,
                    kbriFilterRowBorderPipelineGetBufferSize_8u16s_C3R, kbriFilterColumnPipelineGetBufferSize_16s8u_C1R,
                    kbriFilterColumnPipelineGetBufferSize_16s8u_C3R>;
using Form16s = Form<int16_t, int16_t, int16_t, kbriFilterRowBorderPipeline_16s_C1R, kbriFilterRowBorderPipeline_16s_C3R,
                     kbriFilterColumnPipeline_16s_C1R, kbriFilterColumnPipeline_16s_C3R,
                     kbriFilterRowBorderPipelineGetBufferSize_16s_C1R, kbriFilterRowBorderPipelineGetBufferSize_16s_C3R,
                     kbriFilterColumnPipelineGetBufferSize_16s_C1R, kbriFilterColumnPipelineGetBufferSize_16s_C3R>;
using Form16u = Form<uint16_t, uint16_t, uint16_t, kbriFilterRowBorderPipeline_16u_C1R,
                     kbriFilterRowBorderPipeline_16u_C3R, kbriFilterColumnPipeline_16u_C1R,
                     kbriFilterColumnPipeline_16u_C3R, kbriFilterRowBorderPipelineGetBufferSize_16u_C1R,
                     kbriFilterRowBorderPipelineGetBufferSize_16u_C3R, kbriFilterColumnPipelineGetBufferSize_16u_C1R,
                     kbriFilterColumnPipelineGetBufferSize_16u_C3R>;
using Form32f = Form<float, float, float, kbriFilterRowBorderPipeline_32f_C1R, kbriFilterRowBorderPipeline_32f_C3R,
                     kbriFilterColumnPipeline_32f_C1R, kbriFilterColumnPipeline_32f_C3R,
                     kbriFilterRowBorderPipelineGetBufferSize_32f_C1R, kbriFilterRowBorderPipelineGetBufferSize_32f_C3R,
                     kbriFilterColumnPipelineGetBufferSize_32f_C1R, kbriFilterColumnPipelineGetBufferSize_32f_C3R>;

[[noreturn]] void fail(const std::string& row, const char* what, double value = 0) {
    std::fprintf(stderr, "pipeline peer %s: %s %g\n", row.c_str(), what, value);
    std::abort();
}

// One row of the table: the image, our strip machinery, OpenCV's kernels.
template <class F, int CH>
struct Separable {
    using Src = typename F::Src;
    using Mid = typename F::Mid;
    using Dst = typename F::Dst;
    using Tap = typename F::Tap;

    int k, anchor, ringRows;
    std::vector<Tap> taps;
    int rowDivisor, columnDivisor;
    cv::Mat src, ours, theirs, ring, kernel;
    // midRow[r]: the ring row that holds intermediate row r of the image.
    // window[i]: the row the column pipeline reads for image row i - anchor,
    // the first and last rows repeated beyond the image.
    std::vector<Mid*> midRow;
    std::vector<const Mid*> window;
    std::vector<uint8_t> rowBuffer, columnBuffer;

    explicit Separable(int kernelSize, const std::string& label)
        : k(kernelSize), anchor(kernelSize / 2), ringRows(kStrip + kernelSize - 1) {
        // Tent taps 1 2 .. m .. 2 1; their sum is the weight of one direction.
        int sum = 0;
        std::vector<float> normalised;
        for (int j = 0; j < k; ++j) sum += 1 + std::min(j, k - 1 - j);
        for (int j = 0; j < k; ++j) {
            const int t = 1 + std::min(j, k - 1 - j);
            normalised.push_back(float(t) / float(sum));
            taps.push_back(F::floating ? Tap(normalised.back()) : Tap(t));
        }
        rowDivisor = F::rowDivisor(sum);
        columnDivisor = F::columnDivisor(sum);
        kernel = cv::Mat(normalised, true);

        const int type = CV_MAKETYPE(F::cvDepth, CH);
        src.create(kH, kW, type);
        cv::RNG rng(20240613u + unsigned(k * 4 + CH));
        if (F::cvDepth == CV_8U || F::cvDepth == CV_32F)
            rng.fill(src, cv::RNG::UNIFORM, 0, 256);
        else if (F::cvDepth == CV_16S)
            rng.fill(src, cv::RNG::UNIFORM, -32768, 32768);
        else
            rng.fill(src, cv::RNG::UNIFORM, 0, 65536);
        ours.create(kH, kW, type);
        theirs.create(kH, kW, type);
        ring.create(ringRows, kW, CV_MAKETYPE(cv::DataType<Mid>::depth, CH));
        for (int r = 0; r < kH; ++r) midRow.push_back(ring.ptr<Mid>(r % ringRows));
        for (int i = 0; i < kH + k - 1; ++i) window.push_back(midRow[std::size_t(std::clamp(i - anchor, 0, kH - 1))]);

        int size = 0;
        if (F::template rowSize<CH>({kW, kStrip + k - 1}, k, &size) != StatusOk) fail(label, "row buffer size");
        rowBuffer.resize(std::size_t(size));
        if (F::template columnSize<CH>({kW, kStrip}, k, &size) != StatusOk) fail(label, "column buffer size");
        columnBuffer.resize(std::size_t(size));

        runOurs(label);
        runOpenCV();
        const double diff = cv::norm(ours, theirs, cv::NORM_INF);
        if (!(diff <= F::tolerance)) fail(label, "differs from cv::sepFilter2D by", diff);
    }

    // Strip by strip: filter the rows that the strip's windows need and that
    // are not in the ring yet, then the strip's columns.
    void runOurs(const std::string& label = {}) {
        int next = 0;  // the first image row not yet filtered
        for (int y = 0; y < kH; y += kStrip) {
            const int height = std::min(kStrip, kH - y);
            const int last = std::min(kH - 1, y + height - 1 + (k - 1 - anchor));
            if (last >= next) {
                const StatusCode st =
                    F::template row<CH>(src.ptr<Src>(next), int(src.step), &midRow[std::size_t(next)],
                                        {kW, last - next + 1}, taps.data(), k, rowDivisor, rowBuffer.data());
                if (st != StatusOk && !label.empty()) fail(label, "row pipeline status", st);
                next = last + 1;
            }
            const StatusCode st = F::template column<CH>(&window[std::size_t(y)], ours.ptr<Dst>(y), int(ours.step),
                                                         {kW, height}, taps.data(), k, columnDivisor,
                                                         columnBuffer.data());
            if (st != StatusOk && !label.empty()) fail(label, "column pipeline status", st);
        }
    }

    void runOpenCV() {
        cv::sepFilter2D(src, theirs, F::cvDepth, kernel, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    }
};

template <class F, int CH>
void addRows(const char* name) {
    for (const int k : {3, 5, 9}) {
        const std::string form = std::string(name) + " C" + std::to_string(CH) + " k" + std::to_string(k);
        kbrpeer::add("pipeline", form, int64_t(kW) * kH, [k, form] {
            auto s = std::make_shared<Separable<F, CH>>(k, form);
            return kbrpeer::Pair{[s] { s->runOurs(); }, [s] { s->runOpenCV(); }};
        });
    }
}

}  // namespace

KBR_PEER_ROWS(pipeline) {
    addRows<Form8u, 1>("8u-16s-8u");
    addRows<Form8u, 3>("8u-16s-8u");
    addRows<Form16s, 1>("16s");
    addRows<Form16s, 3>("16s");
    addRows<Form16u, 1>("16u");
    addRows<Form16u, 3>("16u");
    addRows<Form32f, 1>("32f");
    addRows<Form32f, 3>("32f");
}
