// Morphological reconstruction on 1920x1080 images, each type and norm, beside
// a plain scalar loop of the same computation: full forward and backward
// raster scans over the whole image until one changes nothing (OpenCV has no
// counterpart). Two inputs: a smooth random mask with the marker h below it
// (above it for erosion), and a serpentine mask, the worst case: one path
// winding through every other row, the marker set at its far end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;


// Builds marker and mask pairs for each pixel type and direction, times the library's in-place
// reconstruction export against plainReconstruct, and checks that the two agree. Inputs come from
// smooth or serpentine and are cached once per type in function-local statics. They reach ours or
// plain through the KBR_RECON_BENCH wrappers, whose argument selects NormL1 (four neighbours) or
// NormInf (eight). Both sides overwrite the marker, so each iteration copies it back outside the
// timing. After timing, ours runs the plain loop once and fails the benchmark with "results
// differ" unless its last output matches byte for byte.
template <class T>
struct Input {
    // Both hold kPixels values in row-major order; mask bounds the result and marker is the image
    // that reconstruction moves toward the mask.
    std::vector<T> mask, marker;
};

// Maps u onto the type's range: u = 0.5 gives 128 for 8u (lround of 127.5), 32768 for 16u, and 125
// for floats, whose values are multiples of 0.25 in [0, 250] and so exactly representable.
template <class T>
T fromUnit(double u) {  // u in [0, 1]
    if constexpr (std::is_same_v<T, uint8_t>) return T(std::lround(u * 255));
    else if constexpr (std::is_same_v<T, uint16_t>) return T(std::lround(u * 65535));
    else return T(std::round(u * 1000) / 4);
}

// Moves v by h, which is 20 for 8u and 5120 for 16u, clamping to [0, top] through int64 so that 8u
// 10 - 20 gives 0 instead of wrapping; floats move by 5 without a clamp.
template <class T>
T shifted(T v, bool up) {
    if constexpr (std::is_integral_v<T>) {
        const int64_t h = std::is_same_v<T, uint8_t> ? 20 : 5120, top = std::is_same_v<T, uint8_t> ? 255 : 65535;
        const int64_t r = up ? int64_t(v) + h : int64_t(v) - h;
        return T(r < 0 ? 0 : (r > top ? top : r));
    } else {
        return up ? v + T(5) : v - T(5);
    }
}

// A sum of slow waves and a little noise.
template <class T>
Input<T> smooth(bool dilate) {
    Input<T> in{std::vector<T>(size_t(kPixels)), std::vector<T>(size_t(kPixels))};
    // Fixed seed, so every run and both directions see the same image.
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double noise = double(nextRandom(seed) >> 24) / 255.0;
            // The terms keep u within [0.05, 0.99]: 0.5 minus 0.2 + 0.15 + 0.1 at worst, plus at
            // most 0.04 of noise, which stays inside fromUnit's [0, 1].
            const double u = 0.5 + 0.2 * std::sin(x / 37.0) * std::cos(y / 53.0) + 0.15 * std::sin((x + 2 * y) / 91.0) +
                             0.1 * std::cos((3 * x - y) / 141.0) + 0.04 * noise;
            const size_t i = size_t(y) * kW + size_t(x);
            in.mask[i] = fromUnit<T>(u);
            // For dilation up is false, so the marker sits h below the mask; for erosion it sits h
            // above.
            in.marker[i] = shifted(in.mask[i], !dilate);
        }
    return in;
}

// Path rows are the even rows; the path turns down at alternate ends.
template <class T>
Input<T> serpentine(bool dilate) {
    Input<T> in{std::vector<T>(size_t(kPixels)), std::vector<T>(size_t(kPixels))};
    const T high = fromUnit<T>(0.8), low = T(0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Even rows are the path's runs. Rows with y % 4 == 1 join at the right column and
            // rows with y % 4 == 3 at the left, so row 0 runs right, drops at x = kW-1 to row 2,
            // runs left, drops at x = 0 to row 4, and so on.
            const bool path = y % 2 == 0 || (y % 4 == 1 && x == kW - 1) || (y % 4 == 3 && x == 0);
            const size_t i = size_t(y) * kW + size_t(x);
            in.mask[i] = dilate ? (path ? high : low) : (path ? low : high);
            in.marker[i] = dilate ? low : high;
        }
    // ey is the last even row: for kH = 1080, (1079 / 2) * 2 = 1078.
    const int ey = (kH - 1) / 2 * 2;
    // Row ey is entered from the turn above it, so the far end is the opposite column: ey/2 = 539
    // is odd, row 1077 turns at the right, and ex is 0.
    const int ex = (ey / 2) % 2 == 0 ? kW - 1 : 0;
    // Only this pixel carries the extreme value, and reconstruction must carry it back along the
    // whole path; because the path keeps reversing, the raster scans need many scan pairs to do
    // it.
    in.marker[size_t(ey) * kW + size_t(ex)] = dilate ? high : low;
    return in;
}

// Returns the max for dilation and the min for erosion; when called with !dilate it clips instead,
// taking the min against the mask for dilation.
template <class T>
inline T better(T a, T b, bool dilate) {
    return dilate ? (a > b ? a : b) : (a < b ? a : b);
}

// The plain loop: clip the marker by the mask, then forward scans (each pixel
// with its left and upper neighbours) and backward scans (right and lower)
// until a pair of scans changes nothing.
template <class T>
KBR_SCALAR void plainReconstruct(const T* mask, T* k, bool eight, bool dilate) {
    // Clips the marker into the mask first (min for dilation, max for erosion), so every later
    // value starts inside it.
    for (int64_t i = 0; i < kPixels; ++i) k[i] = better(mask[i], k[i], !dilate);
    // For dilation each step takes a max that includes k[p] and then clips to the mask, so values
    // only rise toward a fixed bound (erosion mirrors this), which is why the loop stops.
    for (bool changed = true; changed;) {
        changed = false;
        // dir 1 scans from top-left to bottom-right and dir -1 the reverse; the bounds tests in
        // both loops work for either direction.
        for (int dir : {1, -1}) {
            const int y0 = dir > 0 ? 0 : kH - 1, x0 = dir > 0 ? 0 : kW - 1;
            for (int y = y0; y >= 0 && y < kH; y += dir)
                for (int x = x0; x >= 0 && x < kW; x += dir) {
                    const int64_t p = int64_t(y) * kW + x;
                    T v = k[p];
                    // p - dir is the side neighbour already visited in this scan: the left one
                    // going forward, the right one going backward.
                    const bool hasSide = dir > 0 ? x > 0 : x < kW - 1;
                    const bool hasRow = dir > 0 ? y > 0 : y < kH - 1;
                    if (hasSide) v = better(v, k[p - dir], dilate);
                    if (hasRow) {
                        // q is the row already visited in this scan: the row above going forward,
                        // the row below going backward. With eight, its two diagonals join too,
                        // guarded at the row ends.
                        const int64_t q = p - int64_t(dir) * kW;
                        v = better(v, k[q], dilate);
                        if (eight) {
                            if (x > 0) v = better(v, k[q - 1], dilate);
                            if (x < kW - 1) v = better(v, k[q + 1], dilate);
                        }
                    }
                    // Clips again so the propagated value never passes the mask.
                    v = better(mask[p], v, !dilate);
                    // Exact comparison; any changed pixel forces another pair of scans.
                    if (v != k[p]) {
                        k[p] = v;
                        changed = true;
                    }
                }
        }
    }
}

// The signature shared by the eight exports: mask and its step in bytes, the in-place marker and
// its step, the size, the work buffer and the norm.
template <class T>
using Export = StatusCode (*)(const T*, int, T*, int, ImageSize, uint8_t*, NormCode);

template <class T>
PixelTypeCode typeOf() {
    // Chosen by size alone: 1 byte gives 8u, 2 bytes 16u, 4 bytes 32f, and anything else 64f.
    return sizeof(T) == 1 ? PixelType8u : sizeof(T) == 2 ? PixelType16u : sizeof(T) == 4 ? PixelType32f : PixelType64f;
}

template <class T>
void ours(benchmark::State& state, Export<T> fn, const Input<T>& in, bool dilate) {
    // Argument 0 selects NormL1 and 1 selects NormInf; the check below passes NormInf to the plain
    // loop as its eight-neighbour case.
    const NormCode norm = state.range(0) ? NormInf : NormL1;
    int size = 0;
    // The buffer is sized once for one channel and reused by every call.
    kbriMorphReconstructGetBufferSize({kW, kH}, typeOf<T>(), 1, &size);
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    std::vector<T> k;
    for (auto _ : state) {
        state.PauseTiming();
        // The export overwrites k, so each iteration restores the marker untimed.
        k = in.marker;
        state.ResumeTiming();
        fn(in.mask.data(), kW * int(sizeof(T)), k.data(), kW * int(sizeof(T)), {kW, kH}, buf.data(), norm);
    }
    // The plain loop's result, once, outside the timing.
    std::vector<T> plain = in.marker;
    plainReconstruct(in.mask.data(), plain.data(), norm == NormInf, dilate);
    // k holds the output of the last timed call; a byte mismatch marks the run as failed instead
    // of reporting a time.
    if (std::memcmp(plain.data(), k.data(), plain.size() * sizeof(T)) != 0) state.SkipWithError("results differ");
    countPixels(state);
}

template <class T>
void plain(benchmark::State& state, const Input<T>& in, bool dilate) {
    // Same argument as in ours: nonzero means eight neighbours.
    const bool eight = state.range(0) != 0;
    std::vector<T> k;
    for (auto _ : state) {
        state.PauseTiming();
        k = in.marker;
        state.ResumeTiming();
        plainReconstruct(in.mask.data(), k.data(), eight, dilate);
    }
    countPixels(state);
}

template <class T>
const Input<T>& smoothInput(bool dilate) {
    // Built on first use, both directions at once, then shared by every benchmark of this type.
    static const Input<T> d = smooth<T>(true), e = smooth<T>(false);
    return dilate ? d : e;
}
template <class T>
const Input<T>& serpentineInput(bool dilate) {
    static const Input<T> d = serpentine<T>(true), e = serpentine<T>(false);
    return dilate ? d : e;
}

// Expands to four benchmark functions (ours and plain on each input), each registered for inf = 0
// and inf = 1 and timed in milliseconds.
#define KBR_RECON_BENCH(NAME, T, EXPORT, DILATE)                                                                 \
    void BM_##NAME##_Smooth(benchmark::State& s) { ours<T>(s, EXPORT, smoothInput<T>(DILATE), DILATE); }         \
    void BM_##NAME##_Smooth_Scalar(benchmark::State& s) { plain<T>(s, smoothInput<T>(DILATE), DILATE); }         \
    void BM_##NAME##_Serpentine(benchmark::State& s) { ours<T>(s, EXPORT, serpentineInput<T>(DILATE), DILATE); } \
    void BM_##NAME##_Serpentine_Scalar(benchmark::State& s) { plain<T>(s, serpentineInput<T>(DILATE), DILATE); } \
    BENCHMARK(BM_##NAME##_Smooth)->ArgName("inf")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);                \
    BENCHMARK(BM_##NAME##_Smooth_Scalar)->ArgName("inf")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);         \
    BENCHMARK(BM_##NAME##_Serpentine)->ArgName("inf")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);            \
    BENCHMARK(BM_##NAME##_Serpentine_Scalar)->ArgName("inf")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Eight instantiations: dilation and erosion for 8u, 16u, 32f and 64f.
KBR_RECON_BENCH(ReconstructDilate8u, uint8_t, kbriMorphReconstructDilate_8u_C1IR, true)
KBR_RECON_BENCH(ReconstructDilate16u, uint16_t, kbriMorphReconstructDilate_16u_C1IR, true)
KBR_RECON_BENCH(ReconstructDilate32f, float, kbriMorphReconstructDilate_32f_C1IR, true)
KBR_RECON_BENCH(ReconstructDilate64f, double, kbriMorphReconstructDilate_64f_C1IR, true)
KBR_RECON_BENCH(ReconstructErode8u, uint8_t, kbriMorphReconstructErode_8u_C1IR, false)
KBR_RECON_BENCH(ReconstructErode16u, uint16_t, kbriMorphReconstructErode_16u_C1IR, false)
KBR_RECON_BENCH(ReconstructErode32f, float, kbriMorphReconstructErode_32f_C1IR, false)
KBR_RECON_BENCH(ReconstructErode64f, double, kbriMorphReconstructErode_64f_C1IR, false)

}  // namespace
