// Vector copy and set, region copy and fill, each beside memcpy/memset of
// the same bytes in the same run. Images are 1920x1080 (and 640x480 for the
// per-call cost), rows padded by 64 bytes so the region functions work row
// by row as they do on real ROIs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/memory.h"
#include "image/copy.h"

namespace {

// Each step is rowBytes + 64. With the registered widths every rowBytes is a multiple of 64, for
// example 1920 → step 1984, so each row start keeps the buffer's 64-byte alignment.
constexpr int kPad = 64;

// A 64-byte aligned buffer of n bytes, filled with a non-zero pattern.
struct Buffer {
    // Holds 64 spare bytes, so an aligned start at most 63 bytes in still leaves n usable bytes.
    explicit Buffer(std::size_t n) : storage(n + 64) {
        // Every byte is written here, so the timed loop is not the first to touch the storage.
        for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = uint8_t(i * 131 + 7);
    }
    uint8_t* data() {
        const auto a = reinterpret_cast<std::uintptr_t>(storage.data());
        // The offset to the next multiple of 64: a % 64 = 0 gives 0 and a % 64 = 10 gives 54.
        // storage is never resized, so every call returns the same pointer.
        return storage.data() + (64 - a % 64) % 64;
    }
    std::vector<uint8_t> storage;
};

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

template <int kElementBytes>
void vectorCopy(benchmark::State& state, bool library) {
    // range(0) × range(1) elements, for example 1920 × 1080 = 2073600. At 4 bytes each that is
    // 8294400 bytes.
    const int len = int(state.range(0) * state.range(1));
    const std::size_t bytes = std::size_t(len) * kElementBytes;
    Buffer src(bytes), dst(bytes);
    for (auto _ : state) {
        // Both arms move the same bytes between the same two buffers; the element size picks the
        // 8u or 32f call at compile time.
        if (!library) std::memcpy(dst.data(), src.data(), bytes);
        else if constexpr (kElementBytes == 1) kbr::copy_8u(src.data(), dst.data(), len);
        else kbr::copy_32f(reinterpret_cast<const float*>(src.data()), reinterpret_cast<float*>(dst.data()), len);
        // Keeps the compiler from treating the stores as dead and dropping them.
        benchmark::ClobberMemory();
    }
    // Both arms report the same byte count, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

template <int kElementBytes>
void vectorSet(benchmark::State& state, bool library) {
    const int len = int(state.range(0) * state.range(1));
    const std::size_t bytes = std::size_t(len) * kElementBytes;
    Buffer dst(bytes);
    for (auto _ : state) {
        // The baseline and the 32f call write different values, but the byte count is the same.
        if (!library) std::memset(dst.data(), 0x3C, bytes);
        else if constexpr (kElementBytes == 1) kbr::set_8u(0x3C, dst.data(), len);
        else kbr::set_32f(1.5f, reinterpret_cast<float*>(dst.data()), len);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_VectorCopy8u_memcpy(benchmark::State& s) { vectorCopy<1>(s, false); }
void BM_VectorCopy8u(benchmark::State& s) { vectorCopy<1>(s, true); }
void BM_VectorCopy32f_memcpy(benchmark::State& s) { vectorCopy<4>(s, false); }
void BM_VectorCopy32f(benchmark::State& s) { vectorCopy<4>(s, true); }
void BM_VectorSet8u_memset(benchmark::State& s) { vectorSet<1>(s, false); }
void BM_VectorSet8u(benchmark::State& s) { vectorSet<1>(s, true); }
void BM_VectorSet32f_memset(benchmark::State& s) { vectorSet<4>(s, false); }
void BM_VectorSet32f(benchmark::State& s) { vectorSet<4>(s, true); }

// ---------------------------------------------------------------------------
// Regions
// ---------------------------------------------------------------------------

template <int kPixelBytes>
void regionCopy(benchmark::State& state, bool library) {
    const int width = int(state.range(0)), height = int(state.range(1));
    // For 32f C4 at width 1920, rowBytes is 30720 and step is 30784. Only rowBytes per row is
    // counted as processed, not the pad.
    const int rowBytes = width * kPixelBytes, step = rowBytes + kPad;
    Buffer src(std::size_t(step) * height), dst(std::size_t(step) * height);
    for (auto _ : state) {
        if (!library) {
            // Rows are not contiguous, so the baseline copies one row at a time.
            for (int y = 0; y < height; ++y)
                std::memcpy(dst.data() + std::size_t(y) * step, src.data() + std::size_t(y) * step, std::size_t(rowBytes));
        } else if constexpr (kPixelBytes == 1) {
            kbr::copy_8u_C1R(src.data(), step, dst.data(), step, {width, height});
        } else {
            kbr::copy_32f_C4R(reinterpret_cast<const float*>(src.data()), step, reinterpret_cast<float*>(dst.data()),
                              step, {width, height});
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * rowBytes * height);
}

template <int kPixelBytes>
void regionFill(benchmark::State& state, bool library) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int rowBytes = width * kPixelBytes, step = rowBytes + kPad;
    Buffer dst(std::size_t(step) * height);
    for (auto _ : state) {
        if (!library) {
            for (int y = 0; y < height; ++y) std::memset(dst.data() + std::size_t(y) * step, 0x3C, std::size_t(rowBytes));
        } else if constexpr (kPixelBytes == 1) {
            kbr::set_8u_C1R(0x3C, dst.data(), step, {width, height});
        } else {
            // The value 0x3C3C repeats the byte 0x3C, so this writes exactly the bytes the memset
            // baseline writes.
            kbr::set_16s_C1R(0x3C3C, reinterpret_cast<int16_t*>(dst.data()), step, {width, height});
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * rowBytes * height);
}

void BM_RegionCopy8uC1_memcpy(benchmark::State& s) { regionCopy<1>(s, false); }
void BM_RegionCopy8uC1(benchmark::State& s) { regionCopy<1>(s, true); }
// 16 bytes per pixel are four floats.
void BM_RegionCopy32fC4_memcpy(benchmark::State& s) { regionCopy<16>(s, false); }
void BM_RegionCopy32fC4(benchmark::State& s) { regionCopy<16>(s, true); }
void BM_RegionFill8uC1_memset(benchmark::State& s) { regionFill<1>(s, false); }
void BM_RegionFill8uC1(benchmark::State& s) { regionFill<1>(s, true); }
void BM_RegionFill16sC1_memset(benchmark::State& s) { regionFill<2>(s, false); }
void BM_RegionFill16sC1(benchmark::State& s) { regionFill<2>(s, true); }

// range(0) is the width and range(1) the height. The vector rows use their product as a length.
#define KBR_SIZES Args({1920, 1080})->Args({640, 480})
BENCHMARK(BM_VectorCopy8u_memcpy)->KBR_SIZES;
BENCHMARK(BM_VectorCopy8u)->KBR_SIZES;
BENCHMARK(BM_VectorCopy32f_memcpy)->KBR_SIZES;
BENCHMARK(BM_VectorCopy32f)->KBR_SIZES;
BENCHMARK(BM_VectorSet8u_memset)->KBR_SIZES;
BENCHMARK(BM_VectorSet8u)->KBR_SIZES;
BENCHMARK(BM_VectorSet32f_memset)->KBR_SIZES;
BENCHMARK(BM_VectorSet32f)->KBR_SIZES;
BENCHMARK(BM_RegionCopy8uC1_memcpy)->KBR_SIZES;
BENCHMARK(BM_RegionCopy8uC1)->KBR_SIZES;
BENCHMARK(BM_RegionCopy32fC4_memcpy)->KBR_SIZES;
BENCHMARK(BM_RegionCopy32fC4)->KBR_SIZES;
BENCHMARK(BM_RegionFill8uC1_memset)->KBR_SIZES;
BENCHMARK(BM_RegionFill8uC1)->KBR_SIZES;
BENCHMARK(BM_RegionFill16sC1_memset)->KBR_SIZES;
BENCHMARK(BM_RegionFill16sC1)->KBR_SIZES;
#undef KBR_SIZES

}  // namespace
