// The AVX2 twins of the extremum kernels: the loops of extremum_ops.h again,
// on 32-byte registers. This unit may call no inline code of a shared header
// (it would be compiled for AVX2 under a name the SSE3 units share), so the
// element operations and loops are written here once more.
//
// Every sample meets its taps, slots or cells in the order of the SSE3
// kernels, so the results are the same bits: integer maxima and minima do
// not depend on the order anyway, and the 32f operations are the same
// instructions on more lanes (max/min with the running value first, or the
// compare-and-blend under denormals-are-zero). Rows shorter than a 32-byte
// register run on 16-byte registers, as the SSE3 kernels do; every load lies
// inside the samples the SSE3 kernel reads (the last register of a row ends
// at the row's end).
#include "morphology/extremum_kernels_avx2.h"

#include <immintrin.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/platform.h"

namespace kbr::avx2 {
namespace {

template <class T>
inline T loadOne(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void storeOne(T* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

template <class T>
inline const T* atByte(const uint8_t* base, int64_t byteOffset) {
    return reinterpret_cast<const T*>(base + byteOffset);
}
template <class T>
inline T* atByte(uint8_t* base, int64_t byteOffset) {
    return reinterpret_cast<T*>(base + byteOffset);
}

// ---------------------------------------------------------------------------
// Element operations: V is __m256i / __m256, or the 16-byte register of the
// rows shorter than 32 bytes (Narrow).
// ---------------------------------------------------------------------------

template <class T>
struct IntLanes;
template <>
struct IntLanes<uint8_t> {
    static __m256i max(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
    static __m256i min(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
    static __m128i max(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
    static __m128i min(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
    static __m256i splat256(uint8_t v) { return _mm256_set1_epi8(char(v)); }
    static __m128i splat128(uint8_t v) { return _mm_set1_epi8(char(v)); }
    static constexpr uint8_t kLow = 0, kHigh = UINT8_MAX;
};
template <>
struct IntLanes<int16_t> {
    static __m256i max(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
    static __m256i min(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
    static __m128i max(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
    static __m128i min(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
    static __m256i splat256(int16_t v) { return _mm256_set1_epi16(v); }
    static __m128i splat128(int16_t v) { return _mm_set1_epi16(v); }
    static constexpr int16_t kLow = INT16_MIN, kHigh = INT16_MAX;
};
// 16u has unsigned 16-bit maxima here: no sign flip as in the SSE2 kernels.
template <>
struct IntLanes<uint16_t> {
    static __m256i max(__m256i a, __m256i b) { return _mm256_max_epu16(a, b); }
    static __m256i min(__m256i a, __m256i b) { return _mm256_min_epu16(a, b); }
    static __m128i max(__m128i a, __m128i b) { return _mm_max_epu16(a, b); }
    static __m128i min(__m128i a, __m128i b) { return _mm_min_epu16(a, b); }
    static __m256i splat256(uint16_t v) { return _mm256_set1_epi16(int16_t(v)); }
    static __m128i splat128(uint16_t v) { return _mm_set1_epi16(int16_t(v)); }
    static constexpr uint16_t kLow = 0, kHigh = UINT16_MAX;
};

// The registers by width in bytes (a vector type as a template argument
// would lose its alignment attribute).
template <int Bytes>
struct Reg;
template <>
struct Reg<32> {
    using I = __m256i;
    using F = __m256;
};
template <>
struct Reg<16> {
    using I = __m128i;
    using F = __m128;
};

template <class U, bool IsMax, int Bytes>
struct ExtInt {
    using T = U;
    using V = typename Reg<Bytes>::I;
    static constexpr bool kWide = Bytes == 32;
    static constexpr int64_t kLanes = int64_t(sizeof(V) / sizeof(T));
    static constexpr T kStart = IsMax ? IntLanes<T>::kLow : IntLanes<T>::kHigh;
    using Narrow = ExtInt<U, IsMax, 16>;
    static V load(const T* p) {
        if constexpr (kWide) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void store(T* p, V v) {
        if constexpr (kWide) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
        else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    static V start() {
        if constexpr (kWide) return IntLanes<T>::splat256(kStart);
        else return IntLanes<T>::splat128(kStart);
    }
    static V vec(V a, V b) { return IsMax ? IntLanes<T>::max(a, b) : IntLanes<T>::min(a, b); }
    static T one(T a, T b) { return IsMax ? (b > a ? b : a) : (b < a ? b : a); }
};

// vec(running, tap): running > tap ? running : tap (maximum), running < tap
// ? running : tap (minimum). Select: the compare-and-blend, which keeps the
// chosen operand's bits under denormals-are-zero; else maxps / minps, which
// compute the same with the running value first.
template <bool IsMax, bool Select, int Bytes>
struct ExtFloat {
    using T = float;
    using V = typename Reg<Bytes>::F;
    static constexpr bool kWide = Bytes == 32;
    static constexpr int64_t kLanes = int64_t(sizeof(V) / sizeof(T));
    static constexpr T kStart = IsMax ? -FLT_MAX : FLT_MAX;
    static constexpr int kPredicate = IsMax ? _CMP_GT_OS : _CMP_LT_OS;
    using Narrow = ExtFloat<IsMax, Select, 16>;
    static V load(const T* p) {
        if constexpr (kWide) return _mm256_loadu_ps(p);
        else return _mm_loadu_ps(p);
    }
    static void store(T* p, V v) {
        if constexpr (kWide) _mm256_storeu_ps(p, v);
        else _mm_storeu_ps(p, v);
    }
    static V start() {
        if constexpr (kWide) return _mm256_set1_ps(kStart);
        else return _mm_set1_ps(kStart);
    }
    static V vec(V running, V tap) {
        if constexpr (kWide) {
            if constexpr (Select) return _mm256_blendv_ps(tap, running, _mm256_cmp_ps(running, tap, kPredicate));
            else return IsMax ? _mm256_max_ps(running, tap) : _mm256_min_ps(running, tap);
        } else {
            if constexpr (Select) return _mm_blendv_ps(tap, running, _mm_cmp_ps(running, tap, kPredicate));
            else return IsMax ? _mm_max_ps(running, tap) : _mm_min_ps(running, tap);
        }
    }
    static T one(T running, T tap) {
        const __m128 r = _mm_set_ss(running), t = _mm_set_ss(tap);
        if constexpr (Select) return _mm_cvtss_f32(_mm_blendv_ps(t, r, _mm_cmp_ps(r, t, kPredicate)));
        else return _mm_cvtss_f32(IsMax ? _mm_max_ss(r, t) : _mm_min_ss(r, t));
    }
};

template <bool IsMax>
using Ext8u = ExtInt<uint8_t, IsMax, 32>;
template <bool IsMax>
using Ext16s = ExtInt<int16_t, IsMax, 32>;
template <bool IsMax>
using Ext16u = ExtInt<uint16_t, IsMax, 32>;

// Runs f with the 32f operation that is exact under the caller's MXCSR.
template <bool IsMax, class F>
void with32f(F&& f) {
    if (_mm_getcsr() & kMxcsrDenormalsAreZero) f(ExtFloat<IsMax, true, 32>{});
    else f(ExtFloat<IsMax, false, 32>{});
}

// ---------------------------------------------------------------------------
// The loops (see extremum_ops.h for what each computes). A wide loop given
// fewer samples than one 32-byte register runs its narrow form.
// ---------------------------------------------------------------------------

template <class E, int N, class Inputs>
void extremumRunN(typename E::T* dst, int64_t count, int64_t n, Inputs in) {
    using T = typename E::T;
    constexpr int64_t L = E::kLanes;
    if constexpr (E::kWide) {
        if (count < L) return extremumRunN<typename E::Narrow, N>(dst, count, n, in);
    }
    if constexpr (N > 0) n = N;
    int64_t i = 0;
    for (; i + 4 * L <= count; i += 4 * L) {
        const T* s = in(0) + i;
        auto v0 = E::load(s), v1 = E::load(s + L), v2 = E::load(s + 2 * L), v3 = E::load(s + 3 * L);
        for (int64_t j = 1; j < n; ++j) {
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
    auto one = [&](int64_t at) {
        auto v = E::load(in(0) + at);
        for (int64_t j = 1; j < n; ++j) v = E::vec(v, E::load(in(j) + at));
        E::store(dst + at, v);
    };
    for (; i + L <= count; i += L) one(i);
    if (i < count && count >= L) return one(count - L);
    for (; i < count; ++i) {
        T v = loadOne(in(0) + i);
        for (int64_t j = 1; j < n; ++j) v = E::one(v, loadOne(in(j) + i));
        storeOne(dst + i, v);
    }
}

template <class E, class Inputs>
void extremumRun(typename E::T* dst, int64_t count, int64_t n, Inputs in) {
    switch (n) {
        case 2: return extremumRunN<E, 2>(dst, count, n, in);
        case 3: return extremumRunN<E, 3>(dst, count, n, in);
        case 4: return extremumRunN<E, 4>(dst, count, n, in);
        case 5: return extremumRunN<E, 5>(dst, count, n, in);
        case 7: return extremumRunN<E, 7>(dst, count, n, in);
        default: return extremumRunN<E, 0>(dst, count, n, in);
    }
}

template <class E>
void rowPass(const typename E::T* src, typename E::T* dst, int64_t count, int64_t taps, int64_t channels) {
    extremumRun<E>(dst, count, taps, [=](int64_t k) { return src + k * channels; });
}

template <class E>
void columnPass(const typename E::T* ring, int64_t slotStride, typename E::T* dst, int64_t count, int64_t slots) {
    extremumRun<E>(dst, count, slots, [=](int64_t s) { return ring + s * slotStride; });
}

// Samples taken twice by the last register get the values they have (for
// stored values, Init 2, because a second pass over the same cells changes
// nothing), so the split into registers does not show in the result.
template <class E, int Init>
void maskedRow(const typename E::T* const* cell, int n, typename E::T* o, int64_t count) {
    using T = typename E::T;
    constexpr int64_t L = E::kLanes;
    if constexpr (E::kWide) {
        if (count < L) return maskedRow<typename E::Narrow, Init>(cell, n, o, count);
    }
    constexpr int c0 = Init == 0 ? 1 : 0;
    auto init = [&](int64_t i) {
        if constexpr (Init == 0) return E::load(cell[0] + i);
        else if constexpr (Init == 1) return E::start();
        else return E::load(o + i);
    };
    int64_t i = 0;
    for (; i + 4 * L <= count; i += 4 * L) {
        auto v0 = init(i), v1 = init(i + L), v2 = init(i + 2 * L), v3 = init(i + 3 * L);
#pragma GCC unroll 2
        for (int c = c0; c < n; ++c) {
            const T* t = cell[c] + i;
            v0 = E::vec(v0, E::load(t));
            v1 = E::vec(v1, E::load(t + L));
            v2 = E::vec(v2, E::load(t + 2 * L));
            v3 = E::vec(v3, E::load(t + 3 * L));
        }
        E::store(o + i, v0);
        E::store(o + i + L, v1);
        E::store(o + i + 2 * L, v2);
        E::store(o + i + 3 * L, v3);
    }
    auto one = [&](int64_t at) {
        auto v = init(at);
        for (int c = c0; c < n; ++c) v = E::vec(v, E::load(cell[c] + at));
        E::store(o + at, v);
    };
    for (; i + L <= count; i += L) one(i);
    if (i < count && count >= L) return one(count - L);
    for (; i < count; ++i) {
        T v;
        if constexpr (Init == 0) v = loadOne(cell[0] + i);
        else if constexpr (Init == 1) v = E::kStart;
        else v = loadOne(o + i);
        for (int c = c0; c < n; ++c) v = E::one(v, loadOne(cell[c] + i));
        storeOne(o + i, v);
    }
}

template <class E>
void maskedPass(const uint8_t* origin, int64_t inStep, uint8_t* out, int64_t outStep, int64_t count, int64_t rows,
                int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int64_t channels) {
    using T = typename E::T;
    constexpr int kBatch = 64;
    int64_t offsets[kBatch];
    const T* cell[kBatch];
    bool first = true;
    auto apply = [&](int n) {
        const int init = !first ? 2 : (!std::is_floating_point_v<T> && n > 0) ? 0 : 1;
        for (int64_t r = 0; r < rows; ++r) {
            const uint8_t* base = origin + r * inStep;
            for (int c = 0; c < n; ++c) cell[c] = atByte<T>(base, offsets[c]);
            T* o = atByte<T>(out, r * outStep);
            if (init == 0) maskedRow<E, 0>(cell, n, o, count);
            else if (init == 1) maskedRow<E, 1>(cell, n, o, count);
            else maskedRow<E, 2>(cell, n, o, count);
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
    if (n > 0 || first) apply(n);
}

// Two output rows of the separable path at once (integer types only).
template <class E, int NS, int NT>
void columnPairN(const typename E::T* const* shared, int64_t nShared, typename E::T* slotA, typename E::T* slotR,
                 const typename E::T* srcA, const typename E::T* srcB, int64_t taps, int64_t channels,
                 typename E::T* out0, typename E::T* out1, int64_t count) {
    using T = typename E::T;
    constexpr int64_t L = E::kLanes;
    if constexpr (E::kWide) {
        if (count < L)
            return columnPairN<typename E::Narrow, NS, NT>(shared, nShared, slotA, slotR, srcA, srcB, taps, channels,
                                                           out0, out1, count);
    }
    if constexpr (NS > 0) nShared = NS;
    if constexpr (NT > 0) taps = NT;
    auto rowAt = [&](const T* src, int64_t at) {
        auto v = E::load(src + at);
        for (int64_t t = 1; t < taps; ++t) v = E::vec(v, E::load(src + at + t * channels));
        return v;
    };
    auto pair = [&](int64_t at, decltype(E::load(slotR)) rowR) {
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
        T a = loadOne(srcA + i);
        for (int64_t t = 1; t < taps; ++t) a = E::one(a, loadOne(srcA + i + t * channels));
        storeOne(slotA + i, a);
        for (int64_t k = 0; k < nShared; ++k) a = E::one(a, loadOne(shared[k] + i));
        storeOne(out0 + i, E::one(a, loadOne(slotR + i)));
        T b = loadOne(srcB + i);
        for (int64_t t = 1; t < taps; ++t) b = E::one(b, loadOne(srcB + i + t * channels));
        storeOne(slotR + i, b);
        storeOne(out1 + i, E::one(a, b));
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

// One output row of the separable path in slot order (the 32f kernels).
template <class E, int NT, int NH>
void rowThenColumnN(const typename E::T* src, int64_t taps, int64_t channels, typename E::T* ring, int64_t stride,
                    int64_t s, int64_t slots, typename E::T* dst, int64_t count) {
    using T = typename E::T;
    constexpr int64_t L = E::kLanes;
    if constexpr (NT > 0) taps = NT;
    if constexpr (NH > 0) slots = NH;
    T* slot = ring + s * stride;
    auto block = [&](int64_t at) {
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

// An engine kernel; the ring layout is the SSE3 kernel's.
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
    int64_t s = height - 1;
    for (int64_t r = 0; r < size.height; ++r) {
        rowThenColumn<E>(inRow(r + height - 1), taps, C, slots, stride, s, height, outRow(r), count);
        s = s + 1 == height ? 0 : s + 1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Row and column passes, masked loops
// ---------------------------------------------------------------------------

void morphRowMax_8u(const uint8_t* s, uint8_t* d, int64_t n, int64_t taps, int64_t ch) {
    rowPass<Ext8u<true>>(s, d, n, taps, ch);
}
void morphRowMin_8u(const uint8_t* s, uint8_t* d, int64_t n, int64_t taps, int64_t ch) {
    rowPass<Ext8u<false>>(s, d, n, taps, ch);
}
void morphRowMax_16s(const int16_t* s, int16_t* d, int64_t n, int64_t taps, int64_t ch) {
    rowPass<Ext16s<true>>(s, d, n, taps, ch);
}
void morphRowMin_16s(const int16_t* s, int16_t* d, int64_t n, int64_t taps, int64_t ch) {
    rowPass<Ext16s<false>>(s, d, n, taps, ch);
}
void morphRowMax_16u(const uint16_t* s, uint16_t* d, int64_t n, int64_t taps, int64_t ch) {
    rowPass<Ext16u<true>>(s, d, n, taps, ch);
}
void morphRowMin_16u(const uint16_t* s, uint16_t* d, int64_t n, int64_t taps, int64_t ch) {
    rowPass<Ext16u<false>>(s, d, n, taps, ch);
}
void morphRowMax_32f(const float* s, float* d, int64_t n, int64_t taps, int64_t ch) {
    with32f<true>([&](auto e) { rowPass<decltype(e)>(s, d, n, taps, ch); });
}
void morphRowMin_32f(const float* s, float* d, int64_t n, int64_t taps, int64_t ch) {
    with32f<false>([&](auto e) { rowPass<decltype(e)>(s, d, n, taps, ch); });
}

void morphColumnMax_8u(const uint8_t* r, int64_t stride, uint8_t* d, int64_t n, int64_t slots) {
    columnPass<Ext8u<true>>(r, stride, d, n, slots);
}
void morphColumnMin_8u(const uint8_t* r, int64_t stride, uint8_t* d, int64_t n, int64_t slots) {
    columnPass<Ext8u<false>>(r, stride, d, n, slots);
}
void morphColumnMax_16s(const int16_t* r, int64_t stride, int16_t* d, int64_t n, int64_t slots) {
    columnPass<Ext16s<true>>(r, stride, d, n, slots);
}
void morphColumnMin_16s(const int16_t* r, int64_t stride, int16_t* d, int64_t n, int64_t slots) {
    columnPass<Ext16s<false>>(r, stride, d, n, slots);
}
void morphColumnMax_16u(const uint16_t* r, int64_t stride, uint16_t* d, int64_t n, int64_t slots) {
    columnPass<Ext16u<true>>(r, stride, d, n, slots);
}
void morphColumnMin_16u(const uint16_t* r, int64_t stride, uint16_t* d, int64_t n, int64_t slots) {
    columnPass<Ext16u<false>>(r, stride, d, n, slots);
}
void morphColumnMax_32f(const float* r, int64_t stride, float* d, int64_t n, int64_t slots) {
    with32f<true>([&](auto e) { columnPass<decltype(e)>(r, stride, d, n, slots); });
}
void morphColumnMin_32f(const float* r, int64_t stride, float* d, int64_t n, int64_t slots) {
    with32f<false>([&](auto e) { columnPass<decltype(e)>(r, stride, d, n, slots); });
}

void morphMaskedMax_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels) {
    with32f<true>([&](auto e) {
        maskedPass<decltype(e)>(reinterpret_cast<const uint8_t*>(src), srcStep * 4, reinterpret_cast<uint8_t*>(dst),
                                dstStep * 4, count, rows, maskWidth, maskHeight, mask, channels);
    });
}

void morphMaskedMin_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels) {
    with32f<false>([&](auto e) {
        maskedPass<decltype(e)>(reinterpret_cast<const uint8_t*>(src), srcStep * 4, reinterpret_cast<uint8_t*>(dst),
                                dstStep * 4, count, rows, maskWidth, maskHeight, mask, channels);
    });
}

// ---------------------------------------------------------------------------
// Engine kernels
// ---------------------------------------------------------------------------

#define KBR_INT_KERNEL(NAME, EXT, C)                                                                         \
    void NAME(const uint8_t* pIn, int64_t inStep, uint8_t* pOut, int64_t outStep, ImageSizeL size,           \
              ImageSizeL grid, const uint8_t* mask, uint8_t* ring) {                                         \
        extremumKernel<EXT, C>(pIn, inStep, pOut, outStep, size, grid, mask, ring);                          \
    }
#define KBR_FLOAT_KERNEL(NAME, IS_MAX, C)                                                                    \
    void NAME(const uint8_t* pIn, int64_t inStep, uint8_t* pOut, int64_t outStep, ImageSizeL size,           \
              ImageSizeL grid, const uint8_t* mask, uint8_t* ring) {                                         \
        with32f<IS_MAX>([&](auto e) {                                                                        \
            extremumKernel<decltype(e), C>(pIn, inStep, pOut, outStep, size, grid, mask, ring);              \
        });                                                                                                  \
    }

namespace {
KBR_INT_KERNEL(dilateBorderKernel_8u_C1R, Ext8u<true>, 1)
KBR_INT_KERNEL(dilateBorderKernel_8u_C3R, Ext8u<true>, 3)
KBR_INT_KERNEL(dilateBorderKernel_8u_C4R, Ext8u<true>, 4)
KBR_INT_KERNEL(dilateBorderKernel_16s_C1R, Ext16s<true>, 1)
KBR_INT_KERNEL(dilateBorderKernel_16u_C1R, Ext16u<true>, 1)
KBR_FLOAT_KERNEL(dilateBorderKernel_32f_C1R, true, 1)
KBR_FLOAT_KERNEL(dilateBorderKernel_32f_C3R, true, 3)
KBR_FLOAT_KERNEL(dilateBorderKernel_32f_C4R, true, 4)
KBR_INT_KERNEL(erodeBorderKernel_8u_C1R, Ext8u<false>, 1)
KBR_INT_KERNEL(erodeBorderKernel_8u_C3R, Ext8u<false>, 3)
KBR_INT_KERNEL(erodeBorderKernel_8u_C4R, Ext8u<false>, 4)
KBR_INT_KERNEL(erodeBorderKernel_16s_C1R, Ext16s<false>, 1)
KBR_INT_KERNEL(erodeBorderKernel_16u_C1R, Ext16u<false>, 1)
KBR_FLOAT_KERNEL(erodeBorderKernel_32f_C1R, false, 1)
KBR_FLOAT_KERNEL(erodeBorderKernel_32f_C3R, false, 3)
KBR_FLOAT_KERNEL(erodeBorderKernel_32f_C4R, false, 4)
}  // namespace

#undef KBR_INT_KERNEL
#undef KBR_FLOAT_KERNEL

const MorphKernel morphBorderKernelTable[32] = {
    dilateBorderKernel_8u_C1R, dilateBorderKernel_8u_C4R, dilateBorderKernel_8u_C3R, nullptr,
    dilateBorderKernel_16s_C1R, nullptr, nullptr, nullptr,
    dilateBorderKernel_16u_C1R, nullptr, nullptr, nullptr,
    dilateBorderKernel_32f_C1R, dilateBorderKernel_32f_C4R, dilateBorderKernel_32f_C3R, nullptr,
    erodeBorderKernel_8u_C1R, erodeBorderKernel_8u_C4R, erodeBorderKernel_8u_C3R, nullptr,
    erodeBorderKernel_16s_C1R, nullptr, nullptr, nullptr,
    erodeBorderKernel_16u_C1R, nullptr, nullptr, nullptr,
    erodeBorderKernel_32f_C1R, erodeBorderKernel_32f_C4R, erodeBorderKernel_32f_C3R, nullptr,
};

}  // namespace kbr::avx2
