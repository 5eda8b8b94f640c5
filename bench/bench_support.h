// What the benchmarks share: the 1920x1080 frame, the attribute that keeps
// a scalar baseline scalar, the random fills, the index rules of the
// scalar loops and the registration of an "ours" / "scalar" pair.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A scalar baseline is measured as written: not inlined into the timing
// loop, not vectorised by the compiler.
#define KBR_SCALAR __attribute__((noinline, optimize("no-tree-vectorize")))

namespace kbrbench {

constexpr int kW = 1920, kH = 1080;
constexpr int64_t kPixels = int64_t(kW) * kH;

// The benchmarks' random numbers: one step of a 32-bit linear congruential
// generator; `state` holds the last number.
inline uint32_t nextRandom(uint32_t& state) { return state = state * 1664525u + 1013904223u; }

// n values, each the bits from `shift` up of the next random number.
template <class T>
std::vector<T> randomBits(std::size_t n, uint32_t state, int shift) {
    std::vector<T> v(n);
    for (T& e : v) e = T(nextRandom(state) >> shift);
    return v;
}

// Every element: the bits from `shift` up of the next random number, modulo
// `modulus`.
template <class T>
void fillRandomBelow(std::vector<T>& v, uint32_t state, int shift, uint32_t modulus) {
    for (T& e : v) e = T((nextRandom(state) >> shift) % modulus);
}

// Index rules of the scalar loops: the edge repeated, and the reflection
// about the edge pixel (one reflection, enough for the kernels measured).
constexpr int64_t clampIndex(int64_t i, int64_t n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }
constexpr int64_t reflectIndex(int64_t i, int64_t n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; }

// The value argument of a one-channel form (by value) or of a three-channel
// one (a pointer to three values), from a pointer to the values.
template <int C, class T>
auto valueArg(const T* v) {
    if constexpr (C == 1)
        return *v;
    else
        return v;
}

// Items per second: one frame of pixels per iteration.
inline void countPixels(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * kPixels); }

// Registers "name/ours" and "name/scalar". Each maker sets up its data once
// and returns the call to time.
inline void registerOursAndScalar(const std::string& name, std::function<std::function<void()>()> ours,
                                  std::function<std::function<void()>()> scalar) {
    for (auto [kind, make] : {std::pair{std::string("ours"), ours}, std::pair{std::string("scalar"), scalar}})
        benchmark::RegisterBenchmark((name + "/" + kind).c_str(), [make](benchmark::State& state) {
            const auto run = make();
            for (auto _ : state) {
                run();
                benchmark::ClobberMemory();
            }
            countPixels(state);
        })->Unit(benchmark::kMillisecond);
}

}  // namespace kbrbench
