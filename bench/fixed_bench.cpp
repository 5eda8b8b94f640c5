// Row kinds and column kinds of the fixed-kernel filters on 1920-pixel rows
// over 1080 rows, beside a plain scalar loop of the same formula (reflected
// borders) in the same run. Pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "filter/fixed/fixed_kernels.h"

namespace {

using namespace kbrbench;


// 16-byte aligned rows of `len` elements, one after the other.
template <class T>
struct Rows {
    std::vector<T> storage;
    std::vector<T*> ptr;
    // Storage allows up to 8 elements of slack per row, plus 8 for moving the base to a 16-byte
    // boundary.
    Rows(int count, int64_t len) : storage(std::size_t(count * (len + 8) + 8)) {
        T* base = storage.data();
        while (reinterpret_cast<std::uintptr_t>(base) % 16) ++base;
        // Rows are spaced len rounded up to a multiple of 8 elements: 1920 stays 1920, and 1921
        // becomes 1928.
        const int64_t pitch = (len + 7) / 8 * 8;
        for (int i = 0; i < count; ++i) ptr.push_back(base + i * pitch);
        // Every element, padding included, gets a repeatable value in 0..199 from its index, which
        // fits both uint8_t and int16_t.
        for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = T((i * 2654435761u >> 9) % 200);
    }
};

// ---------------------------------------------------------------------------
// Row kinds
// ---------------------------------------------------------------------------
template <class Src, class Dst, class Value>
struct RowKind {
    const char* name;
    kbr::FixedRowKernel<Src, Dst, Value> fn;
    // Half-width: the kernel has 2 * P + 1 taps, read from taps[0..2P].
    int P;
    int taps[5];
    // When set, the kind also writes a second plane at offset planeB within the same destination
    // row. The scalar loop fills that plane with 8 times the source pixel.
    bool planes;
};

// Times one row kind over kH rows, through either the library kernel or the scalar loop, and
// reports pixels per second labelled with the kind's name.
template <class Src, class Dst, class Value>
void runRows(benchmark::State& state, const RowKind<Src, Dst, Value>& k, bool scalar) {
    // Static, so it is built once per instantiation and shared by every row of that type; only the
    // first row pays for filling it.
    static Rows<Src> src(kH, kW);
    const int64_t planeB = sizeof(Dst) == 4 ? kbr::planeBOffset_32f(kW) : kbr::planeBOffset_16s(kW);
    // Plane kinds need room for two planes, hence a length of 2 * planeB.
    Rows<Dst> dst(kH, k.planes ? 2 * planeB : kW);
    std::vector<uint8_t> scratch(1024);
    // The distance between consecutive source rows, counted in Src elements.
    const int64_t step = src.ptr[1] - src.ptr[0];
    for (auto _ : state) {
        if (!scalar) {
            k.fn(src.ptr[0], dst.ptr.data(), scratch.data(), int(step), k.P, {kW, kH}, BorderReflect, Value());
        } else {
            for (int y = 0; y < kH; ++y) {
                const Src* s = src.ptr[std::size_t(y)];
                Dst* d = dst.ptr[std::size_t(y)];
                for (int64_t x = 0; x < kW; ++x) {
                    using Acc = std::conditional_t<sizeof(Dst) == 4, float, int>;
                    // Float destinations accumulate in float and 16-bit ones in int. A Binomial5
                    // sum over values up to 199 peaks at 16 * 199 = 3184, which fits int16_t.
                    Acc v = 0;
                    // reflectIndex folds x - P + j back into the row, the scalar counterpart of
                    // the BorderReflect passed to the library. For Deriv3, P = 1 and taps {1, 0,
                    // -1}, so d[x] = s[x - 1] - s[x + 1].
                    for (int j = 0; j <= 2 * k.P; ++j) v += Acc(k.taps[j]) * Acc(s[reflectIndex(x - k.P + j, kW)]);
                    d[x] = Dst(v);
                    if (k.planes) d[planeB + x] = Dst(8 * Acc(s[x]));
                }
            }
        }
        // Makes the stores count as observable, so neither path's writes are dropped.
        benchmark::ClobberMemory();
    }
    countPixels(state);
    state.SetLabel(k.name);
}

// The range argument of each registration indexes this table, so DenseRange(0, 6) covers its seven
// kinds.
const RowKind<float, float, float> kRows32f[] = {
    {"Deriv3", kbr::fixedRowDeriv3_32f_C1R, 1, {1, 0, -1}, false},
    {"Deriv5", kbr::fixedRowDeriv5_32f_C1R, 2, {1, 2, 0, -2, -1}, false},
    {"SecondDeriv5", kbr::fixedRowSecondDeriv5_32f_C1R, 2, {1, 0, -2, 0, 1}, false},
    {"Binomial5", kbr::fixedRowBinomial5_32f_C1R, 2, {1, 4, 6, 4, 1}, false},
    {"Box3", kbr::fixedRowBox3_32f_C1R, 1, {1, 1, 1}, false},
    {"Box5", kbr::fixedRowBox5_32f_C1R, 2, {1, 1, 1, 1, 1}, false},
    {"LaplacePlanes", kbr::fixedRowLaplacePlanes_32f_C1R, 1, {1, 0, 1}, true},
};
const RowKind<uint8_t, int16_t, int> kRows8u[] = {
    {"Deriv3", kbr::fixedRowDeriv3_8u16s_C1R, 1, {1, 0, -1}, false},
    {"Deriv5", kbr::fixedRowDeriv5_8u16s_C1R, 2, {1, 2, 0, -2, -1}, false},
    {"SecondDeriv5", kbr::fixedRowSecondDeriv5_8u16s_C1R, 2, {1, 0, -2, 0, 1}, false},
    {"Binomial5", kbr::fixedRowBinomial5_8u16s_C1R, 2, {1, 4, 6, 4, 1}, false},
    {"Box3", kbr::fixedRowBox3_8u16s_C1R, 1, {1, 1, 1}, false},
    {"Box5", kbr::fixedRowBox5_8u16s_C1R, 2, {1, 1, 1, 1, 1}, false},
    {"LaplacePlanes", kbr::fixedRowLaplacePlanes_8u16s_C1R, 1, {1, 0, 1}, true},
};

void BM_FixedRow_32f(benchmark::State& s) { runRows(s, kRows32f[s.range(0)], false); }
void BM_FixedRowScalar_32f(benchmark::State& s) { runRows(s, kRows32f[s.range(0)], true); }
void BM_FixedRow_8u16s(benchmark::State& s) { runRows(s, kRows8u[s.range(0)], false); }
void BM_FixedRowScalar_8u16s(benchmark::State& s) { runRows(s, kRows8u[s.range(0)], true); }
BENCHMARK(BM_FixedRow_32f)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedRowScalar_32f)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedRow_8u16s)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedRowScalar_8u16s)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Column kinds: a window of kH + k - 1 rows into kH destination rows.
// ---------------------------------------------------------------------------
template <class Ring, class Dst>
struct ColumnKind {
    const char* name;
    kbr::FixedColumnKernel<Ring, Dst> fn;
    // Number of ring rows read per destination row, 3 or 5.
    int K;
    int taps[5];   // the plain column taps
    float scale;   // the float means' factor, else 1
    bool planeB;   // kind 3: 2 A above + 2 A below - B centre
    bool adds;     // kind 4: adds to the destination
};

const ColumnKind<float, float> kColumns32f[] = {
    {"Deriv3", kbr::fixedColumnDeriv3_32f_C1R, 3, {-1, 0, 1}, 1, false, false},
    {"Deriv5", kbr::fixedColumnDeriv5_32f_C1R, 5, {-1, -2, 0, 2, 1}, 1, false, false},
    {"SecondDeriv5", kbr::fixedColumnSecondDeriv5_32f_C1R, 5, {1, 0, -2, 0, 1}, 1, false, false},
    {"Laplace3", kbr::fixedColumnLaplace3_32f_C1R, 3, {2, -1, 2}, 1, true, false},
    {"AddBinomial5", kbr::fixedColumnAddBinomial5_32f_C1R, 5, {1, 4, 6, 4, 1}, 1, false, true},
    {"Mean3", kbr::fixedColumnMean3_32f_C1R, 3, {1, 1, 1}, 1.0f / 9, false, false},
    {"Mean5", kbr::fixedColumnMean5_32f_C1R, 5, {1, 1, 1, 1, 1}, 1.0f / 25, false, false},
};
const ColumnKind<int16_t, int16_t> kColumns16s[] = {
    {"Deriv3", kbr::fixedColumnDeriv3_16s_C1R, 3, {-1, 0, 1}, 1, false, false},
    {"Deriv5", kbr::fixedColumnDeriv5_16s_C1R, 5, {-1, -2, 0, 2, 1}, 1, false, false},
    {"SecondDeriv5", kbr::fixedColumnSecondDeriv5_16s_C1R, 5, {1, 0, -2, 0, 1}, 1, false, false},
    {"Laplace3", kbr::fixedColumnLaplace3_16s_C1R, 3, {2, -1, 2}, 1, true, false},
    {"AddBinomial5", kbr::fixedColumnAddBinomial5_16s_C1R, 5, {1, 4, 6, 4, 1}, 1, false, true},
};
const ColumnKind<int16_t, uint8_t> kColumns8u[] = {
    {"Mean3", kbr::fixedColumnMean3_16s8u_C1R, 3, {1, 1, 1}, 1, false, false},
    {"Mean5", kbr::fixedColumnMean5_16s8u_C1R, 5, {1, 1, 1, 1, 1}, 1, false, false},
};

// Times one column kind. Destination row y is formed from ring rows y .. y + K - 1, so the ring
// holds kH + 4 rows, enough for K = 5.
template <class Ring, class Dst>
void runColumns(benchmark::State& state, const ColumnKind<Ring, Dst>& k, bool scalar) {
    const int64_t planeB = sizeof(Ring) == 4 ? kbr::planeBOffset_32f(kW) : kbr::planeBOffset_16s(kW);
    // Ring rows are 2 * planeB long so the plane kind can read plane B. Being static, the ring is
    // built once per instantiation and shared.
    static Rows<Ring> ring(kH + 4, 2 * planeB);
    Rows<Dst> dst(kH, kW);
    const int64_t step = dst.ptr[1] - dst.ptr[0];
    for (auto _ : state) {
        if (!scalar) {
            k.fn(ring.ptr.data(), dst.ptr[0], int(step), {kW, kH}, nullptr, 1);
        } else {
            for (int y = 0; y < kH; ++y) {
                Dst* d = dst.ptr[std::size_t(y)];
                for (int64_t x = 0; x < kW; ++x) {
                    using Acc = std::conditional_t<sizeof(Ring) == 4, float, int>;
                    // Adding kinds start from what is already in the destination, so repeated runs
                    // keep accumulating into it.
                    Acc v = k.adds ? Acc(d[x]) : Acc(0);
                    // Only the second of the K rows is read from plane B, and only for the plane
                    // kind. Laplace3 thus gives 2 * A[y] - B[y + 1] + 2 * A[y + 2].
                    for (int j = 0; j < k.K; ++j)
                        v += Acc(k.taps[j]) * Acc(ring.ptr[std::size_t(y + j)][x + (k.planeB && j == 1 ? planeB : 0)]);
                    // The 8-bit means stay in integers: the sum (plus 5 for the three-row kind
                    // only) is multiplied by a fixed factor per K and shifted right by 16. Other
                    // destinations are multiplied by scale, which is 1 except for the float means.
                    if constexpr (sizeof(Dst) == 1) d[x] = Dst(((v + (k.K == 3 ? 5 : 0)) * (k.K == 3 ? 7280 : 2621)) >> 16);
                    else d[x] = Dst(v * Acc(k.scale));
                }
            }
        }
        benchmark::ClobberMemory();
    }
    countPixels(state);
    state.SetLabel(k.name);
}

void BM_FixedColumn_32f(benchmark::State& s) { runColumns(s, kColumns32f[s.range(0)], false); }
void BM_FixedColumnScalar_32f(benchmark::State& s) { runColumns(s, kColumns32f[s.range(0)], true); }
void BM_FixedColumn_16s(benchmark::State& s) { runColumns(s, kColumns16s[s.range(0)], false); }
void BM_FixedColumnScalar_16s(benchmark::State& s) { runColumns(s, kColumns16s[s.range(0)], true); }
void BM_FixedColumn_16s8u(benchmark::State& s) { runColumns(s, kColumns8u[s.range(0)], false); }
void BM_FixedColumnScalar_16s8u(benchmark::State& s) { runColumns(s, kColumns8u[s.range(0)], true); }
// The DenseRange bounds match the table sizes: 7, 5 and 2 kinds.
BENCHMARK(BM_FixedColumn_32f)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedColumnScalar_32f)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedColumn_16s)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedColumnScalar_16s)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedColumn_16s8u)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedColumnScalar_16s8u)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
