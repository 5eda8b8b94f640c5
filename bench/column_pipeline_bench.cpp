// Column pipelines at 1920x1080 with 3-, 5- and 9-row kernels, each beside a
// plain scalar loop of the same computation, and the row plus column
// pipelines together as a 5x5 smoothing filter on 8u data. Items are pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;


// Binomial taps; their sum is the divisor, so results stay in range.
std::vector<int> binomial(int n) {
    // Builds a row of Pascal's triangle. n = 3 gives 1 2 1 (sum 4), n = 5 gives 1 4 6 4 1 (sum
    // 16), and n = 9 sums to 256. Any n <= 1 returns {1}.
    std::vector<int> t{1};
    for (int i = 1; i < n; ++i) {
        std::vector<int> next(t.size() + 1, 0);
        for (std::size_t j = 0; j < t.size(); ++j) {
            next[j] += t[j];
            next[j + 1] += t[j];
        }
        t = next;
    }
    return t;
}

template <class Src, class Dst>
struct Setup {
    // The kernel height. The store holds kH + n - 1 rows, so output row y reads rows y..y + n - 1
    // and the last output row still has n input rows.
    int n;
    std::vector<Src> store;
    std::vector<const Src*> rows;
    std::vector<Dst> dst;
    std::vector<Src> taps;
    // The sum of the taps, accumulated from binomial(n), so it is always a power of two.
    int divisor = 0;
    // Fixed-size scratch handed to every pipeline call. It is sized once and never cleared.
    std::vector<uint8_t> buffer;

    explicit Setup(int kernelSize) : n(kernelSize), store(std::size_t(kW) * (kH + n - 1)), dst(std::size_t(kW) * kH) {
        fillRandomBelow(store, 12345, 16, 200);
        // rows[i] points at stored row i, giving the const Src* const* window the pipeline calls
        // take.
        for (int i = 0; i < kH + n - 1; ++i) rows.push_back(store.data() + std::size_t(i) * kW);
        for (int t : binomial(n)) {
            taps.push_back(Src(t));
            divisor += t;
        }
        buffer.resize(std::size_t(kW) * 144 + 4096);
    }
};

// The scalar baselines are kept scalar: what the vector code is measured against.
template <class Dst>
KBR_SCALAR void scalar16s(Setup<int16_t, Dst>& s) {
    // Sums in float, scales by 1/divisor, clamps to Dst's range and truncates through int32_t.
    // Example with n = 5: five rows of 100 give 1600, and 1600 * (1/16) = 100.
    const float r = 1.0f / float(s.divisor);
    // int16_t falls through both tests to the last branch, -32768..32767.
    const float lo = std::is_same_v<Dst, uint8_t> ? 0.0f : std::is_same_v<Dst, int8_t> ? -128.0f : -32768.0f;
    const float hi = std::is_same_v<Dst, uint8_t> ? 255.0f : std::is_same_v<Dst, int8_t> ? 127.0f : 32767.0f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float sum = 0.0f;
            for (int j = 0; j < s.n; ++j) sum += float(int32_t(s.rows[std::size_t(y + j)][x]) * s.taps[std::size_t(j)]);
            s.dst[std::size_t(y) * kW + x] = Dst(int32_t(std::min(std::max(sum * r, lo), hi)));
        }
}

KBR_SCALAR void scalar16u(Setup<uint16_t, uint16_t>& s) {
    const float r = 1.0f / float(s.divisor);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Accumulates in uint64_t, then converts to float for the same scale and clamp to
            // 0..65535.
            uint64_t sum = 0;
            for (int j = 0; j < s.n; ++j) sum += uint64_t(uint32_t(s.rows[std::size_t(y + j)][x]) * s.taps[std::size_t(j)]);
            s.dst[std::size_t(y) * kW + x] = uint16_t(int32_t(std::min(std::max(float(int64_t(sum)) * r, 0.0f), 65535.0f)));
        }
}

// No divisor is applied, so a constant input comes out multiplied by the tap sum. With n = 5, 100
// becomes 1600.
KBR_SCALAR void scalar32f(Setup<float, float>& s) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float sum = 0.0f;
            for (int j = 0; j < s.n; ++j) sum += s.taps[std::size_t(j)] * s.rows[std::size_t(y + j)][x];
            s.dst[std::size_t(y) * kW + x] = sum;
        }
}

KBR_SCALAR void scalarLow(Setup<int16_t, int16_t>& s) {
    // A fixed-point reciprocal in 14 bits: n = 3 gives 4096, n = 5 gives 1024, n = 9 gives 64.
    // Since every divisor is a power of two, (sum * c) >> 14 equals sum / divisor; for n = 5, 1600
    // * 1024 >> 14 = 100.
    const int32_t c = int32_t(16384.0f / float(s.divisor));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t sum = 0;
            for (int j = 0; j < s.n; ++j) sum += uint32_t(int32_t(s.rows[std::size_t(y + j)][x]) * s.taps[std::size_t(j)]);
            s.dst[std::size_t(y) * kW + x] = int16_t(uint16_t(uint32_t(int32_t(sum * uint32_t(c)) >> 14)));
        }
}

template <class Src, class Dst, class Run>
void measure(benchmark::State& state, Run run) {
    // Built once per benchmark, outside the timed loop. range(0) is the kernel size 3, 5 or 9.
    Setup<Src, Dst> s(int(state.range(0)));
    for (auto _ : state) {
        run(s);
        // Keeps the destination stores from being dropped between iterations.
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

// Fn is fixed at compile time, so each instantiation times one export directly. The destination
// step is kW * sizeof(Dst) bytes.
template <class Dst, StatusCode (*Fn)(const int16_t* const*, Dst*, int, ImageSize, const int16_t*, int, int, uint8_t*)>
void BM_Column16s(benchmark::State& state) {
    measure<int16_t, Dst>(state, [](Setup<int16_t, Dst>& s) {
        Fn(s.rows.data(), s.dst.data(), kW * int(sizeof(Dst)), {kW, kH}, s.taps.data(), s.n, s.divisor,
           s.buffer.data());
    });
}
template <class Dst>
void BM_Column16sScalar(benchmark::State& state) {
    measure<int16_t, Dst>(state, [](Setup<int16_t, Dst>& s) { scalar16s(s); });
}

void BM_Column16u(benchmark::State& state) {
    measure<uint16_t, uint16_t>(state, [](Setup<uint16_t, uint16_t>& s) {
        kbriFilterColumnPipeline_16u_C1R(s.rows.data(), s.dst.data(), kW * 2, {kW, kH}, s.taps.data(), s.n, s.divisor,
                                         s.buffer.data());
    });
}
void BM_Column16uScalar(benchmark::State& state) { measure<uint16_t, uint16_t>(state, scalar16u); }

void BM_Column32f(benchmark::State& state) {
    measure<float, float>(state, [](Setup<float, float>& s) {
        kbriFilterColumnPipeline_32f_C1R(s.rows.data(), s.dst.data(), kW * 4, {kW, kH}, s.taps.data(), s.n,
                                         s.buffer.data());
    });
}
void BM_Column32fScalar(benchmark::State& state) { measure<float, float>(state, scalar32f); }

void BM_ColumnLow16s(benchmark::State& state) {
    measure<int16_t, int16_t>(state, [](Setup<int16_t, int16_t>& s) {
        kbriFilterColumnPipeline_Low_16s_C1R(s.rows.data(), s.dst.data(), kW * 2, {kW, kH}, s.taps.data(), s.n,
                                             s.divisor, s.buffer.data());
    });
}
void BM_ColumnLow16sScalar(benchmark::State& state) { measure<int16_t, int16_t>(state, scalarLow); }

// Every benchmark below runs three times, with n = 3, 5 and 9, reported in milliseconds. Each
// export is followed by its scalar baseline.
#define KBR_KERNELS ->Arg(3)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Column16s<int8_t, kbriFilterColumnPipeline_16s8s_C1R>) KBR_KERNELS;
BENCHMARK(BM_Column16sScalar<int8_t>) KBR_KERNELS;
BENCHMARK(BM_Column16s<uint8_t, kbriFilterColumnPipeline_16s8u_C1R>) KBR_KERNELS;
BENCHMARK(BM_Column16sScalar<uint8_t>) KBR_KERNELS;
BENCHMARK(BM_Column16s<int16_t, kbriFilterColumnPipeline_16s_C1R>) KBR_KERNELS;
BENCHMARK(BM_Column16sScalar<int16_t>) KBR_KERNELS;
BENCHMARK(BM_Column16u) KBR_KERNELS;
BENCHMARK(BM_Column16uScalar) KBR_KERNELS;
BENCHMARK(BM_Column32f) KBR_KERNELS;
BENCHMARK(BM_Column32fScalar) KBR_KERNELS;
BENCHMARK(BM_ColumnLow16s) KBR_KERNELS;
BENCHMARK(BM_ColumnLow16sScalar) KBR_KERNELS;

// 5x5 binomial smoothing of an 8u image: 8u -> 16s rows (divisor 1), then
// 16s -> 8u columns (divisor 256), edges repeated.
struct Smooth {
    // mid holds the 16s row-filtered image. rows points into it for the row pass, and window gives
    // the column pass its shifted view.
    std::vector<uint8_t> src = std::vector<uint8_t>(std::size_t(kW) * kH);
    std::vector<int16_t> mid = std::vector<int16_t>(std::size_t(kW) * kH);
    std::vector<uint8_t> dst = std::vector<uint8_t>(std::size_t(kW) * kH);
    std::vector<int16_t*> rows;
    std::vector<const int16_t*> window;
    std::vector<uint8_t> rowBuffer = std::vector<uint8_t>(4096), columnBuffer;
    // These taps sum to 16. The row pass keeps the full sum (at most 16 * 255 = 4080, within
    // int16). The column pass divides by 256 = 16 * 16.
    const int16_t taps[5] = {1, 4, 6, 4, 1};
    Smooth() {
        fillRandomBelow(src, 7, 24, 256);
        for (int y = 0; y < kH; ++y) rows.push_back(mid.data() + std::size_t(y) * kW);
        // kH + 4 pointers with index i - 2 clamped. Pointers 0..2 all point at row 0 and the last
        // three at row 1079, which repeats the edge rows for the 5-row column window.
        for (int i = 0; i < kH + 4; ++i) window.push_back(rows[std::size_t(std::clamp(i - 2, 0, kH - 1))]);
        int size = 0;
        // The column scratch size comes from the library for this size and 5 taps, so it is
        // queried before first use.
        kbriFilterColumnPipelineGetBufferSize_16s8u_C1R({kW, kH}, 5, &size);
        columnBuffer.resize(std::size_t(size));
    }
};

void BM_Smooth5x5Pipelines(benchmark::State& state) {
    Smooth s;
    for (auto _ : state) {
        // The row pass must run first. It writes mid through rows, and the column pass then reads
        // those same rows through window.
        kbriFilterRowBorderPipeline_8u16s_C1R(s.src.data(), kW, s.rows.data(), {kW, kH}, s.taps, 5, 2,
                                              BorderRepeatEdge, 0, 1, s.rowBuffer.data());
        kbriFilterColumnPipeline_16s8u_C1R(s.window.data(), s.dst.data(), kW, {kW, kH}, s.taps, 5, 256,
                                           s.columnBuffer.data());
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

// The same two passes done directly: a horizontal pass with the column index clamped, then a
// vertical pass through window. A flat 100 gives 1600 after the rows and 1600 * 16 / 256 = 100
// after the columns.
KBR_SCALAR void smoothScalar(Smooth& s) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int sum = 0;
            for (int j = 0; j < 5; ++j)
                sum += s.taps[j] * s.src[std::size_t(y) * kW + std::size_t(std::clamp(x + j - 2, 0, kW - 1))];
            s.rows[std::size_t(y)][x] = int16_t(sum);
        }
    const float r = 1.0f / 256.0f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float sum = 0.0f;
            // Each product is at most 4080 * 6, so it is exact in int before conversion to float.
            for (int j = 0; j < 5; ++j) sum += float(s.window[std::size_t(y + j)][x] * s.taps[j]);
            s.dst[std::size_t(y) * kW + x] = uint8_t(int32_t(std::min(std::max(sum * r, 0.0f), 255.0f)));
        }
}

void BM_Smooth5x5Scalar(benchmark::State& state) {
    Smooth s;
    for (auto _ : state) {
        smoothScalar(s);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

BENCHMARK(BM_Smooth5x5Pipelines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth5x5Scalar)->Unit(benchmark::kMillisecond);

}  // namespace
