// Bordered copies and mirrors at 1920x1080 beside plain scalar loops of the
// same computation. Bytes counted are the destination's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "image/border.h"
#include "image/mirror.h"

namespace {

using namespace kbrbench;

// Frame width on every side, which makes the destination 1926 x 1086.
constexpr int kFrame = 3;

// The values double as benchmark argument 0 and as indices into the label names.
enum Kind { kConstant, kReplicated, kMirrored };

// Reflects about the edge pixel for any distance, folding by the period 2n - 2. With n = 1080, k =
// -3 gives r = 2155 and returns 3, and k = 1082 returns 1076.
int64_t reflect(int64_t k, int64_t n) {
    const int64_t period = 2 * n - 2;
    const int64_t r = ((k % period) + period) % period;
    return r < n ? r : period - r;
}

// Holds source and destination as raw bytes for any pixel size. pixelBytes is 1 for 8u C1 and 12
// for 32f C3.
struct Buffers {
    int pixelBytes;
    int srcStep, dstStep;
    ImageSize src{kW, kH}, dst{kW + 2 * kFrame, kH + 2 * kFrame};
    std::vector<uint8_t> s, d;
    explicit Buffers(int p) : pixelBytes(p) {
        // Rows are padded up to a multiple of 64 bytes. For 32f C3 the destination row of 1926 *
        // 12 = 23112 bytes gets a step of 23168. The 1920-pixel source rows (1920 and 23040 bytes)
        // are already multiples of 64.
        srcStep = (kW * p + 63) / 64 * 64;
        dstStep = ((kW + 2 * kFrame) * p + 63) / 64 * 64;
        s.resize(size_t(srcStep) * kH);
        d.resize(size_t(dstStep) * dst.height);
        // Fills every source byte, padding included, with a repeating pattern taken from the byte
        // index.
        for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 7);
    }
    // Counts only destination pixels, not row padding.
    int64_t dstBytes() const { return int64_t(dst.width) * dst.height * pixelBytes; }
};

// The plain loop: every destination pixel from its source coordinates.
template <int p>
void scalarFrame(Buffers& b, Kind kind) {
    // Zero pixel for the constant frame. Its 16 bytes cover the 12-byte 32f C3 pixel.
    const uint8_t value[16] = {};
    for (int y = 0; y < b.dst.height; ++y) {
        uint8_t* row = b.d.data() + int64_t(y) * b.dstStep;
        for (int x = 0; x < b.dst.width; ++x) {
            // Source coordinates run from -3 to the size plus 2. Frame pixels are the ones that
            // fall outside the source.
            const int64_t sx = x - kFrame, sy = y - kFrame;
            const uint8_t* px;
            if (kind == kConstant)
                px = (sx < 0 || sx >= kW || sy < 0 || sy >= kH) ? value : b.s.data() + sy * b.srcStep + sx * p;
            else if (kind == kReplicated)
                px = b.s.data() + clampIndex(sy, kH) * b.srcStep + clampIndex(sx, kW) * p;
            else
                px = b.s.data() + reflect(sy, kH) * b.srcStep + reflect(sx, kW) * p;
            // Copies one pixel of p bytes, so a 32f C3 pixel moves as 12 raw bytes.
            std::memcpy(row + int64_t(x) * p, px, p);
        }
    }
}

// The 8u C1 instantiation calls the 8u functions, and any other instantiation goes to the 32f C3
// ones. The constant frame is zero in both cases: 0 for 8u, the zero value array for 32f C3.
template <class T, int C>
void libraryFrame(Buffers& b, Kind kind) {
    const auto* s = reinterpret_cast<const T*>(b.s.data());
    auto* d = reinterpret_cast<T*>(b.d.data());
    const T value[4] = {};
    if (kind == kConstant) {
        if constexpr (sizeof(T) == 1 && C == 1)
            kbr::copyWithConstFrame_8u_C1R(s, b.srcStep, b.src, d, b.dstStep, b.dst, kFrame, kFrame, 0);
        else
            kbr::copyWithConstFrame_32f_C3R(s, b.srcStep, b.src, d, b.dstStep, b.dst, kFrame, kFrame, value);
    } else if (kind == kReplicated) {
        if constexpr (sizeof(T) == 1 && C == 1)
            kbr::copyWithEdgeFrame_8u_C1R(s, b.srcStep, b.src, d, b.dstStep, b.dst, kFrame, kFrame);
        else
            kbr::copyWithEdgeFrame_32f_C3R(s, b.srcStep, b.src, d, b.dstStep, b.dst, kFrame, kFrame);
    } else {
        if constexpr (sizeof(T) == 1 && C == 1)
            kbr::copyWithMirrorFrame_8u_C1R(s, b.srcStep, b.src, d, b.dstStep, b.dst, kFrame, kFrame);
        else
            kbr::copyWithMirrorFrame_32f_C3R(s, b.srcStep, b.src, d, b.dstStep, b.dst, kFrame, kFrame);
    }
}

template <class T, int C>
void BM_Frame(benchmark::State& state) {
    // Argument 0 is the Kind. Argument 1 is 1 for the scalar loop and 0 for the library.
    const Kind kind = Kind(state.range(0));
    const bool scalar = state.range(1) != 0;
    // sizeof(T) * C is also the template argument of scalarFrame below: 12 for float with three
    // channels.
    Buffers b(int(sizeof(T)) * C);
    for (auto _ : state) {
        if (scalar)
            scalarFrame<int(sizeof(T)) * C>(b, kind);
        else
            libraryFrame<T, C>(b, kind);
        // Keeps the compiler from dropping the destination writes as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.dstBytes());
    static const char* names[] = {"constant", "replicated", "mirrored"};
    state.SetLabel(std::string(names[kind]) + (scalar ? " scalar loop" : " library"));
}

// Produces six argument pairs: each of the three kinds, once for the library and once for the
// scalar loop.
void frameArgs(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < 3; ++kind)
        for (int scalar = 0; scalar < 2; ++scalar) b->Args({kind, scalar});
}

BENCHMARK_TEMPLATE(BM_Frame, uint8_t, 1)->Apply(frameArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Frame, float, 3)->Apply(frameArgs)->Unit(benchmark::kMicrosecond);

// Writes source pixel x to column kW - 1 - x, so x = 0 lands in column 1919. The p bytes of a
// pixel are copied together, so the channel order inside a pixel is kept.
template <int p>
void scalarMirror(const uint8_t* s, uint8_t* d, int step) {
    for (int y = 0; y < kH; ++y) {
        const uint8_t* sr = s + int64_t(y) * step;
        uint8_t* dr = d + int64_t(y) * step;
        for (int x = 0; x < kW; ++x) std::memcpy(dr + int64_t(kW - 1 - x) * p, sr + int64_t(x) * p, p);
    }
}

// Mirror of a 1920x1080 image about the vertical axis (each row reversed).
void BM_Mirror(benchmark::State& state) {
    // p is the pixel size in bytes: 1, 3 and 4 for 8u with one, three and four channels, and 12
    // for 32s C3.
    const int p = int(state.range(0));
    const bool scalar = state.range(1) != 0;
    // Source and destination share one unpadded step.
    const int step = kW * p;
    std::vector<uint8_t> s(size_t(step) * kH), d(size_t(step) * kH);
    for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 13);
    // The library function is chosen once, outside the timed loop. The conditional operator needs
    // all four functions to have the same type.
    const auto mirror = p == 1 ? kbr::mirror_8u_C1R
                               : (p == 3 ? kbr::mirror_8u_C3R : (p == 4 ? kbr::mirror_8u_C4R : kbr::mirror_32s_C3R));
    for (auto _ : state) {
        if (scalar) {
            if (p == 1)
                scalarMirror<1>(s.data(), d.data(), step);
            else if (p == 3)
                scalarMirror<3>(s.data(), d.data(), step);
            else if (p == 4)
                scalarMirror<4>(s.data(), d.data(), step);
            else
                scalarMirror<12>(s.data(), d.data(), step);
        } else {
            mirror(s.data(), step, d.data(), step, {kW, kH}, MirrorAxisVertical);
        }
        benchmark::ClobberMemory();
    }
    // Counts one image's worth of bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * step * kH);
    state.SetLabel(std::string(p == 1 ? "8u C1" : (p == 3 ? "8u C3" : (p == 4 ? "8u C4" : "32s C3"))) +
                   (scalar ? " scalar loop" : " library"));
}
BENCHMARK(BM_Mirror)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({12, 0})
    ->Args({12, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMicrosecond);

// Transposition of a one-channel 8u image.
void BM_Transpose(benchmark::State& state) {
    // A nonzero argument 0 selects the scalar loop.
    const bool scalar = state.range(0) != 0;
    std::vector<uint8_t> s(size_t(kW) * kH), d(size_t(kW) * kH);
    for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 13);
    for (auto _ : state) {
        if (scalar) {
            // The source is read as kW rows of kH bytes, and the destination is written as kH rows
            // of kW bytes. These match the steps given to the library call.
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) d[size_t(y) * kW + size_t(x)] = s[size_t(x) * kH + size_t(y)];
        } else {
            kbr::mirror_8u_C1R(s.data(), kH, d.data(), kW, {kW, kH}, MirrorAxisMainDiagonal);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH);
    state.SetLabel(scalar ? "scalar loop" : "library");
}
BENCHMARK(BM_Transpose)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
