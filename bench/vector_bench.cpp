// Vector maximum, float threshold and multiplication by a constant beside
// plain scalar loops of the same computation, on 1920x1080 (one call over
// the whole buffer and one call per row) and 640x480 floats.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "bench/bench_support.h"
#include "core/vector.h"
#include "support/random.h"

namespace {

// Two 64-byte-aligned float buffers of w*h elements. The source is filled from a generator seeded
// with 1, so every run sees the same values in [-1000,1000]; dst is uninitialised until a
// benchmark writes it. aligned_alloc needs the size to be a multiple of 64, and 1920*1080*4 =
// 64*129600 and 640*480*4 = 64*19200 both are.
struct Frame {
    explicit Frame(int w, int h) : width(w), height(h), count(std::size_t(w) * std::size_t(h)) {
        src = static_cast<float*>(std::aligned_alloc(64, count * 4));
        dst = static_cast<float*>(std::aligned_alloc(64, count * 4));
        kbrtest::Rng rng(1);
        for (std::size_t i = 0; i < count; ++i) src[i] = float(rng.uniformReal(-1000, 1000));
    }
    // Frees both buffers with std::free, the release that matches aligned_alloc.
    ~Frame() {
        std::free(src);
        std::free(dst);
    }
    int width, height;
    std::size_t count;
    float* src;
    float* dst;
};

// Both frames are built once on the first call. Any width other than 1920 returns the 640x480
// frame.
Frame& frame(int w, int h) {
    static Frame hd(1920, 1080), vga(640, 480);
    return w == 1920 ? hd : vga;
}

// streams is the number of full buffers each iteration touches: 1 for a read-only reduction, 2 for
// read plus write. For example, 1920x1080 with 2 streams counts 16,588,800 bytes per iteration.
void setBytes(benchmark::State& state, const Frame& f, int streams) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.count) * 4 * streams);
}

// Requires n of at least 1, since it reads p[0] before looping.
KBR_SCALAR float scalarMax(const float* p, std::size_t n) {
    float m = p[0];
    for (std::size_t i = 1; i < n; ++i) m = m > p[i] ? m : p[i];
    return m;
}
// Keeps values above t and replaces every other value with t.
KBR_SCALAR void scalarThreshold(const float* s, float* d, std::size_t n, float t) {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i] > t ? s[i] : t;
}
KBR_SCALAR void scalarMul(const float* s, float* d, std::size_t n, float v) {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i] * v;
}

void BM_Max_Kernel(benchmark::State& state) {
    Frame& f = frame(int(state.range(0)), int(state.range(1)));
    float m;
    for (auto _ : state) {
        // The result comes back through the pointer; DoNotOptimize keeps the call from being
        // dropped.
        kbr::max_32f(f.src, int32_t(f.count), &m);
        benchmark::DoNotOptimize(m);
    }
    setBytes(state, f, 1);
}
void BM_Max_Scalar(benchmark::State& state) {
    Frame& f = frame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(scalarMax(f.src, f.count));
    setBytes(state, f, 1);
}

void BM_Threshold_Kernel(benchmark::State& state) {
    Frame& f = frame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // One call per row of width elements.
        for (int y = 0; y < f.height; ++y)
            kbr::threshold_32f(f.src + std::size_t(y) * std::size_t(f.width), f.dst + std::size_t(y) * std::size_t(f.width),
                               f.width, 0.0f, CompareOpLess);
        // Makes the writes to dst count as observable, so the loop is not removed.
        benchmark::ClobberMemory();
    }
    setBytes(state, f, 2);
}
void BM_Threshold_Scalar(benchmark::State& state) {
    Frame& f = frame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        for (int y = 0; y < f.height; ++y)
            scalarThreshold(f.src + std::size_t(y) * std::size_t(f.width), f.dst + std::size_t(y) * std::size_t(f.width),
                            std::size_t(f.width), 0.0f);
        benchmark::ClobberMemory();
    }
    setBytes(state, f, 2);
}

// Per row as the image multiply calls it; range(2) = 1 runs one call over the
// whole buffer instead, which takes the streaming path at 1920x1080.
void BM_MulByConst_Kernel(benchmark::State& state) {
    Frame& f = frame(int(state.range(0)), int(state.range(1)));
    const bool whole = state.range(2) != 0;
    for (auto _ : state) {
        if (whole) {
            // 0.03125 is 1/32, a power of two, so for inputs in ±1000 every product is exact.
            kbr::mulByConst_32f(f.src, 0.03125f, f.dst, int32_t(f.count));
        } else {
            for (int y = 0; y < f.height; ++y)
                kbr::mulByConst_32f(f.src + std::size_t(y) * std::size_t(f.width), 0.03125f,
                                    f.dst + std::size_t(y) * std::size_t(f.width), f.width);
        }
        benchmark::ClobberMemory();
    }
    setBytes(state, f, 2);
}
void BM_MulByConst_Scalar(benchmark::State& state) {
    Frame& f = frame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // Always a single pass over the whole buffer; this benchmark does not read range(2).
        scalarMul(f.src, f.dst, f.count, 0.03125f);
        benchmark::ClobberMemory();
    }
    setBytes(state, f, 2);
}

}  // namespace

// Each Args pair is (width, height), read back as range(0) and range(1).
BENCHMARK(BM_Max_Kernel)->Args({1920, 1080})->Args({640, 480});
BENCHMARK(BM_Max_Scalar)->Args({1920, 1080})->Args({640, 480});
BENCHMARK(BM_Threshold_Kernel)->Args({1920, 1080})->Args({640, 480});
BENCHMARK(BM_Threshold_Scalar)->Args({1920, 1080})->Args({640, 480});
// The third argument, 1, selects the whole-buffer call and is registered only at 1920x1080.
BENCHMARK(BM_MulByConst_Kernel)->Args({1920, 1080, 0})->Args({1920, 1080, 1})->Args({640, 480, 0});
BENCHMARK(BM_MulByConst_Scalar)->Args({1920, 1080})->Args({640, 480});
