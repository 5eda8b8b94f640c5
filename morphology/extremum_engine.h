// The loops of the extremum kernels, written once for both instruction
// tiers: every template here takes an element-operation type E
// (extremum_ops.h over a morphology lane type), which supplies the element
// type T, the register width kLanes, the start value kStart and the register
// operations load, store, start, vec (the running value first) and one (the
// same on single samples), all always inlined. E::Narrow is the type of the
// next narrower register, which rows shorter than one register run on (E
// itself where there is none). Each tier instantiates these with its own
// lane type, whose tier tag keeps the two tiers' compiled loops apart;
// whatever does not depend on E is always inlined for the same reason. The
// lambdas of the register loops are always inlined as well: with the lane
// operations forced inline, the inliner's own choice left some of them as
// calls.
//
// Every sample meets its taps, slots or cells in the same order on every
// register width, so both tiers give the same bits.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "kbrcv/types.h"
#include "morphology/extremum_kernels.h"
#include "morphology/extremum_ops.h"
#include "morphology/morph_lanes.h"

namespace kbr::morph {

template <class T>
[[gnu::always_inline]] inline const T* atByte(const uint8_t* base, int64_t byteOffset) {
    return reinterpret_cast<const T*>(base + byteOffset);
}
template <class T>
[[gnu::always_inline]] inline T* atByte(uint8_t* base, int64_t byteOffset) {
    return reinterpret_cast<T*>(base + byteOffset);
}

template <class E>
constexpr bool kHasNarrow = !std::is_same_v<typename E::Narrow, E>;

// dst[i] = extremum, for i < count, of a running value and the n inputs at
// in(j) + i, in j order. The running value starts from the first input
// (Init 0, which integer results allow; the others follow it), from the start
// value (1) or from dst's own values, stored by an earlier batch (2). Four
// registers per step, then one, then single samples. N > 0 fixes n at
// compile time, so the input loop unrolls and the running values stay in
// their registers.
template <class E, int Init, int N, class Inputs>
inline void extremumRunN(typename E::T* dst, int64_t count, int64_t n, Inputs in) {
    using T = typename E::T;
    constexpr int64_t L = E::kLanes;
    if constexpr (kHasNarrow<E>) {
        if (count < L) return extremumRunN<typename E::Narrow, Init, N>(dst, count, n, in);
    }
    if constexpr (N > 0) n = N;
    constexpr int64_t j0 = Init == 0 ? 1 : 0;
    auto init = [&](int64_t at) __attribute__((always_inline)) {
        if constexpr (Init == 0) return E::load(in(0) + at);
        else if constexpr (Init == 1) return E::start();
        else return E::load(dst + at);
    };
    int64_t i = 0;
    for (; i + 4 * L <= count; i += 4 * L) {
        auto v0 = init(i), v1 = init(i + L), v2 = init(i + 2 * L), v3 = init(i + 3 * L);
        for (int64_t j = j0; j < n; ++j) {
            const T* t = in(j) + i;
            v0 = E::vec(v0, E::load(t));
            v1 = E::vec(v1, E::load(t + L));
            v2 = E::vec(v2, E::load(t + 2 * L));
            v3 = E::vec(v3, E::load(t + 3 * L));
        }
        E::store(dst + i, v0);
        E::store(dst + i + L, v1);
        E::store(dst + i + 2 * L, v2);
        E::store(dst + i + 3 * L, v3);
    }
    auto one = [&](int64_t at) __attribute__((always_inline)) {
        auto v = init(at);
        for (int64_t j = j0; j < n; ++j) v = E::vec(v, E::load(in(j) + at));
        E::store(dst + at, v);
    };
    for (; i + L <= count; i += L) one(i);
    // The last samples as one register ending at the row's end. Samples it
    // takes a second time get the values they have: for stored values
    // (Init 2) because a second pass over the same inputs changes nothing,
    // NaN and signed zeros included.
    if (i < count && count >= L) return one(count - L);
    for (; i < count; ++i) {
        T v;
        if constexpr (Init == 0) v = loadElement(in(0) + i);
        else if constexpr (Init == 1) v = E::kStart;
        else v = loadElement(dst + i);
        for (int64_t j = j0; j < n; ++j) v = E::one(v, loadElement(in(j) + i));
        storeElement(dst + i, v);
    }
}

// The counts of the usual masks run unrolled.
template <class E, int Init = 0, class Inputs>
inline void extremumRun(typename E::T* dst, int64_t count, int64_t n, Inputs in) {
    switch (n) {
        case 2: return extremumRunN<E, Init, 2>(dst, count, n, in);
        case 3: return extremumRunN<E, Init, 3>(dst, count, n, in);
        case 4: return extremumRunN<E, Init, 4>(dst, count, n, in);
        case 5: return extremumRunN<E, Init, 5>(dst, count, n, in);
        case 7: return extremumRunN<E, Init, 7>(dst, count, n, in);
        case 9: return extremumRunN<E, Init, 9>(dst, count, n, in);
        default: return extremumRunN<E, Init, 0>(dst, count, n, in);
    }
}

template <class E>
void rowPass(const typename E::T* src, typename E::T* dst, int64_t count, int64_t taps, int64_t channels) {
    extremumRun<E>(dst, count, taps, [=](int64_t k) __attribute__((always_inline)) { return src + k * channels; });
}

template <class E>
void columnPass(const typename E::T* ring, int64_t slotStride, typename E::T* dst, int64_t count, int64_t slots) {
    extremumRun<E>(dst, count, slots, [=](int64_t s) __attribute__((always_inline)) { return ring + s * slotStride; });
}

// The masked window: the selected cells are gathered as byte offsets from
// the window origin in batches; each batch runs over every row, the first
// from the start value, later ones from the values the earlier batches
// stored, so every sample meets the cells in mask order. Integer results do
// not depend on the start value: they start from the first cell instead.
template <class E>
void maskedPass(const uint8_t* origin, int64_t inStep, uint8_t* out, int64_t outStep, int64_t count, int64_t rows,
                int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int64_t channels) {
    using T = typename E::T;
    constexpr int kBatch = 64;
    int64_t offsets[kBatch];
    const T* cell[kBatch];
    bool first = true;
    auto apply = [&](int n) {
        // With no cell at all the rows take the start value.
        const int init = !first ? 2 : (!std::is_floating_point_v<T> && n > 0) ? 0 : 1;
        for (int64_t r = 0; r < rows; ++r) {
            const uint8_t* base = origin + r * inStep;
            for (int c = 0; c < n; ++c) cell[c] = atByte<T>(base, offsets[c]);
            T* o = atByte<T>(out, r * outStep);
            auto in = [&](int64_t c) __attribute__((always_inline)) { return cell[c]; };
            if (init == 0) extremumRun<E, 0>(o, count, n, in);
            else if (init == 1) extremumRun<E, 1>(o, count, n, in);
            else extremumRun<E, 2>(o, count, n, in);
        }
        first = false;
    };
    int n = 0;
    for (int64_t y = 0; y < maskHeight; ++y)
        for (int64_t x = 0; x < maskWidth; ++x) {
            if (mask[y * maskWidth + x] == 0) continue;
            offsets[n++] = y * inStep + x * channels * int64_t(sizeof(T));
            if (n == kBatch) {
                apply(n);
                n = 0;
            }
        }
    // The last batch, or the start value alone when no cell is selected.
    if (n > 0 || first) apply(n);
}

// Two output rows r and r + 1 of the separable path at once (integer types,
// whose results do not depend on the order of the comparisons). The ring
// holds the row passes of input rows r .. r + H - 2; the loop adds those of
// rows r + H - 1 (into the free slot) and r + H (into row r's slot, once
// row r is used), and combines the rows both windows share only once.
// NS (the H - 2 older shared rows) and NT (the taps) > 0 fix the counts at
// compile time.
template <class E, int NS, int NT>
void columnPairN(const typename E::T* const* shared, int64_t nShared, typename E::T* slotA, typename E::T* slotR,
                 const typename E::T* srcA, const typename E::T* srcB, int64_t taps, int64_t channels,
                 typename E::T* out0, typename E::T* out1, int64_t count) {
    using T = typename E::T;
    constexpr int64_t L = E::kLanes;
    if constexpr (kHasNarrow<E>) {
        if (count < L)
            return columnPairN<typename E::Narrow, NS, NT>(shared, nShared, slotA, slotR, srcA, srcB, taps, channels,
                                                           out0, out1, count);
    }
    if constexpr (NS > 0) nShared = NS;
    if constexpr (NT > 0) taps = NT;
    auto rowAt = [&](const T* src, int64_t at) __attribute__((always_inline)) {
        auto v = E::load(src + at);
        for (int64_t t = 1; t < taps; ++t) v = E::vec(v, E::load(src + at + t * channels));
        return v;
    };
    auto pair = [&](int64_t at, decltype(E::load(slotR)) rowR) __attribute__((always_inline)) {
        auto a = rowAt(srcA, at);
        E::store(slotA + at, a);
        for (int64_t k = 0; k < nShared; ++k) a = E::vec(a, E::load(shared[k] + at));
        E::store(out0 + at, E::vec(a, rowR));
        const auto b = rowAt(srcB, at);
        E::store(slotR + at, b);
        E::store(out1 + at, E::vec(a, b));
    };
    // Row r's samples under the last register, before the loop replaces them.
    const auto tailR = count >= L ? E::load(slotR + count - L) : E::start();
    int64_t i = 0;
    for (; i + 2 * L <= count; i += 2 * L) {
        const auto r0 = E::load(slotR + i), r1 = E::load(slotR + i + L);
        pair(i, r0);
        pair(i + L, r1);
    }
    for (; i + L <= count; i += L) pair(i, E::load(slotR + i));
    if (i < count && count >= L) return pair(count - L, tailR);
    for (; i < count; ++i) {
        T a = loadElement(srcA + i);
        for (int64_t t = 1; t < taps; ++t) a = E::one(a, loadElement(srcA + i + t * channels));
        storeElement(slotA + i, a);
        for (int64_t k = 0; k < nShared; ++k) a = E::one(a, loadElement(shared[k] + i));
        storeElement(out0 + i, E::one(a, loadElement(slotR + i)));
        T b = loadElement(srcB + i);
        for (int64_t t = 1; t < taps; ++t) b = E::one(b, loadElement(srcB + i + t * channels));
        storeElement(slotR + i, b);
        storeElement(out1 + i, E::one(a, b));
    }
}

template <class E>
void columnPair(const typename E::T* const* shared, int64_t nShared, typename E::T* slotA, typename E::T* slotR,
                const typename E::T* srcA, const typename E::T* srcB, int64_t taps, int64_t channels,
                typename E::T* out0, typename E::T* out1, int64_t count) {
    auto run = [&](auto f) { f(shared, nShared, slotA, slotR, srcA, srcB, taps, channels, out0, out1, count); };
    if (nShared == 1 && taps == 3) return run(columnPairN<E, 1, 3>);
    if (nShared == 3 && taps == 5) return run(columnPairN<E, 3, 5>);
    if (nShared == 5 && taps == 7) return run(columnPairN<E, 5, 7>);
    run(columnPairN<E, 0, 0>);
}

// One output row of the separable path in slot order: the row pass of the
// new input row goes into its slot s, and the column pass over slots 0 ..
// H - 1 follows in the same loop (it reads the new slot back from the
// store), so the comparisons keep the order of the two passes run apart.
// NT and NH > 0 fix the taps and slots at compile time.
template <class E, int NT, int NH>
void rowThenColumnN(const typename E::T* src, int64_t taps, int64_t channels, typename E::T* ring, int64_t stride,
                    int64_t s, int64_t slots, typename E::T* dst, int64_t count) {
    using T = typename E::T;
    constexpr int64_t L = E::kLanes;
    if constexpr (NT > 0) taps = NT;
    if constexpr (NH > 0) slots = NH;
    T* slot = ring + s * stride;
    auto block = [&](int64_t at) __attribute__((always_inline)) {
        auto n0 = E::load(src + at), n1 = E::load(src + at + L);
        for (int64_t t = 1; t < taps; ++t) {
            n0 = E::vec(n0, E::load(src + at + t * channels));
            n1 = E::vec(n1, E::load(src + at + L + t * channels));
        }
        E::store(slot + at, n0);
        E::store(slot + at + L, n1);
        auto v0 = E::load(ring + at), v1 = E::load(ring + at + L);
        for (int64_t k = 1; k < slots; ++k) {
            v0 = E::vec(v0, E::load(ring + k * stride + at));
            v1 = E::vec(v1, E::load(ring + k * stride + at + L));
        }
        E::store(dst + at, v0);
        E::store(dst + at + L, v1);
    };
    int64_t i = 0;
    for (; i + 2 * L <= count; i += 2 * L) block(i);
    if (i < count) {
        rowPass<E>(src + i, slot + i, count - i, taps, channels);
        columnPass<E>(ring + i, stride, dst + i, count - i, slots);
    }
}

template <class E>
void rowThenColumn(const typename E::T* src, int64_t taps, int64_t channels, typename E::T* ring, int64_t stride,
                   int64_t s, int64_t slots, typename E::T* dst, int64_t count) {
    auto run = [&](auto f) { f(src, taps, channels, ring, stride, s, slots, dst, count); };
    if (taps == 3 && slots == 3) return run(rowThenColumnN<E, 3, 3>);
    if (taps == 5 && slots == 5) return run(rowThenColumnN<E, 5, 5>);
    if (taps == 7 && slots == 7) return run(rowThenColumnN<E, 7, 7>);
    run(rowThenColumnN<E, 0, 0>);
}

template <class E>
constexpr bool kOrderFree = !std::is_floating_point_v<typename E::T>;

// An engine kernel: the masked path for a grid, the separable passes over
// the ring for a mask of all ones (input row k of the block in slot k mod H).
template <class E, int C>
void extremumKernel(const uint8_t* pIn, int64_t inStep, uint8_t* pOut, int64_t outStep, ImageSizeL size,
                    ImageSizeL grid, const uint8_t* mask, uint8_t* ring) {
    using T = typename E::T;
    constexpr int64_t kPixel = C * int64_t(sizeof(T));
    const int64_t count = size.width * C;
    if (count <= 0 || size.height <= 0) return;
    const int64_t ax = (grid.width - 1) / 2, ay = (grid.height - 1) / 2;
    const uint8_t* origin = pIn - ay * inStep - ax * kPixel;
    if (mask) {
        maskedPass<E>(origin, inStep, pOut, outStep, count, size.height, grid.width, grid.height, mask, C);
        return;
    }
    const int64_t stride = (count * int64_t(sizeof(T)) + 31) / 32 * 32 / int64_t(sizeof(T));
    T* slots = reinterpret_cast<T*>(ring);
    const int64_t taps = grid.width, height = grid.height;
    auto inRow = [&](int64_t k) { return atByte<T>(origin, k * inStep); };
    auto outRow = [&](int64_t r) { return atByte<T>(pOut, r * outStep); };
    for (int64_t k = 0; k + 1 < height; ++k) rowPass<E>(inRow(k), slots + k * stride, count, taps, C);
    constexpr int64_t kMaxPairSlots = 64;
    if (kOrderFree<E> && height > 1 && height <= kMaxPairSlots) {
        const T* shared[kMaxPairSlots];
        auto slot = [&](int64_t row) { return slots + row % height * stride; };
        int64_t r = 0;
        for (; r + 1 < size.height; r += 2) {
            for (int64_t k = 1; k + 1 < height; ++k) shared[k - 1] = slot(r + k);
            columnPair<E>(shared, height - 2, slot(r + height - 1), slot(r), inRow(r + height - 1), inRow(r + height),
                          taps, C, outRow(r), outRow(r + 1), count);
        }
        if (r < size.height) {
            rowPass<E>(inRow(r + height - 1), slot(r + height - 1), count, taps, C);
            for (int64_t k = 0; k < height; ++k) shared[k] = slot(r + k);
            extremumRun<E>(outRow(r), count, height, [&](int64_t k) { return shared[k]; });
        }
        return;
    }
    // The slot order 0..H-1 whatever the rows' age: the order of the 32f
    // comparisons is part of the result.
    int64_t s = height - 1;
    for (int64_t r = 0; r < size.height; ++r) {
        rowThenColumn<E>(inRow(r + height - 1), taps, C, slots, stride, s, height, outRow(r), count);
        s = s + 1 == height ? 0 : s + 1;
    }
}


// One tier's kernel set, over the tier's widest morphology lane type L
// (morph_lanes.h). The 32f lane type is chosen once per call by the caller's
// MXCSR (withPickMode), so every pass of the call compares alike.
template <class L>
struct ExtremumTier {
    template <class T, bool IsMax, class F>
    [[gnu::always_inline]] static void withExt(F&& f) {
        if constexpr (std::is_same_v<T, float>)
            withPickMode([&](auto mode) { f(ExtFloat<L, IsMax, decltype(mode)::kSelect>{}); });
        else f(ExtInt<L, T, IsMax>{});
    }
    template <class T, bool IsMax>
    static void row(const T* src, T* dst, int64_t count, int64_t taps, int64_t channels) {
        withExt<T, IsMax>([&](auto e) { rowPass<decltype(e)>(src, dst, count, taps, channels); });
    }
    template <class T, bool IsMax>
    static void column(const T* ring, int64_t slotStride, T* dst, int64_t count, int64_t slots) {
        withExt<T, IsMax>([&](auto e) { columnPass<decltype(e)>(ring, slotStride, dst, count, slots); });
    }
    template <bool IsMax>
    static void masked32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                          int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels) {
        constexpr int64_t kBytes = sizeof(float);
        withExt<float, IsMax>([&](auto e) {
            maskedPass<decltype(e)>(reinterpret_cast<const uint8_t*>(src), srcStep * kBytes,
                                    reinterpret_cast<uint8_t*>(dst), dstStep * kBytes, count, rows, maskWidth,
                                    maskHeight, mask, channels);
        });
    }
    template <class T, bool IsMax, int C>
    static void kernel(const uint8_t* pIn, int64_t inStep, uint8_t* pOut, int64_t outStep, ImageSizeL size,
                       ImageSizeL grid, const uint8_t* mask, uint8_t* ring) {
        withExt<T, IsMax>(
            [&](auto e) { extremumKernel<decltype(e), C>(pIn, inStep, pOut, outStep, size, grid, mask, ring); });
    }
    // The engine kernels in the layout of MorphKernelSet::engine.
    static constexpr MorphKernel kTable[32] = {
        kernel<uint8_t, true, 1>,   kernel<uint8_t, true, 4>,   kernel<uint8_t, true, 3>,   nullptr,
        kernel<int16_t, true, 1>,   nullptr,                    nullptr,                    nullptr,
        kernel<uint16_t, true, 1>,  nullptr,                    nullptr,                    nullptr,
        kernel<float, true, 1>,     kernel<float, true, 4>,     kernel<float, true, 3>,     nullptr,
        kernel<uint8_t, false, 1>,  kernel<uint8_t, false, 4>,  kernel<uint8_t, false, 3>,  nullptr,
        kernel<int16_t, false, 1>,  nullptr,                    nullptr,                    nullptr,
        kernel<uint16_t, false, 1>, nullptr,                    nullptr,                    nullptr,
        kernel<float, false, 1>,    kernel<float, false, 4>,    kernel<float, false, 3>,    nullptr,
    };
    static constexpr ExtremumKernelSet kSet = {
        {row<uint8_t, false>, row<uint8_t, true>},
        {row<int16_t, false>, row<int16_t, true>},
        {row<uint16_t, false>, row<uint16_t, true>},
        {row<float, false>, row<float, true>},
        {column<uint8_t, false>, column<uint8_t, true>},
        {column<int16_t, false>, column<int16_t, true>},
        {column<uint16_t, false>, column<uint16_t, true>},
        {column<float, false>, column<float, true>},
        {masked32f<false>, masked32f<true>},
    };
};

}  // namespace kbr::morph
