// The kernels of the separable passes by instruction tier: one set per tier,
// and the one place where the family reads the tier (sepKernels). The column
// passes of both tiers come from one template over the tier's column lanes
// (SepColumnTier, built on column_engine.h). The row runs of the AVX2 tier
// are out-of-line twins (separable_avx2.h); the SSE3 row runs stay inlined
// in their passes (separable_runs.h), where a constant kernel width unrolls,
// so the SSE3 set names none and a pass takes its own on a null entry.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/simd_tier.h"
#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_orders.h"

namespace kbr {

// One destination row of a column pass (kh ring rows, the window from ring
// row ringStart); int16 taps scale by 1/divisor.
template <class Out, class Tap>
using SepColumnKernel = void (*)(float* const* ppRing, Out* pDst, int64_t width, const Tap* pTaps, int kh,
                                 int divisor, int ringStart, const SourcePrefetch* next);

// By kernel height: 3, 5 and any (3 and 5 compiled for their height).
template <class Out, class Tap>
struct SepColumnKernels {
    SepColumnKernel<Out, Tap> k3, k5, any;
};

// The runs of one row pass (the twins' signatures in separable_avx2.h).
template <class T>
using SepFloatTapRun = void (*)(const T* base, float* out, int64_t count, const float* pTaps, int kw,
                                sep::RowPlan plan, bool fold);
template <class T>
using SepIntTapRun = void (*)(const T* base, float* out, int64_t count, const int16_t* pTaps, int kw, float inv,
                              sep::RowPlan plan, bool fold);
template <class T>
using SepExactRun = void (*)(const T* base, float* out, int64_t count, const int16_t* pTaps, int kw, float inv);

// Indexed by channels: [0] one, [1] three, [2] four.
struct SepRowRuns {
    SepFloatTapRun<uint16_t> floatTap16u[3];
    SepFloatTapRun<float> floatTap32f[3];
    SepIntTapRun<int16_t> intTap16s[3];
    SepIntTapRun<uint8_t> intTap8u[3];
    SepExactRun<int16_t> exact16s[3];
    SepExactRun<uint8_t> exact8u[3];

    static constexpr int slot(int ch) { return ch == 1 ? 0 : ch == 3 ? 1 : 2; }
    template <int CH, class T>
    SepFloatTapRun<T> floatTap() const {
        if constexpr (std::is_same_v<T, float>) return floatTap32f[slot(CH)];
        else return floatTap16u[slot(CH)];
    }
    template <int CH, class T>
    SepIntTapRun<T> intTap() const {
        if constexpr (std::is_same_v<T, uint8_t>) return intTap8u[slot(CH)];
        else return intTap16s[slot(CH)];
    }
    template <int CH, class T>
    SepExactRun<T> exact() const {
        if constexpr (std::is_same_v<T, uint8_t>) return exact8u[slot(CH)];
        else return exact16s[slot(CH)];
    }
};

struct SepKernelSet {
    SepColumnKernels<int16_t, int16_t> column16s;
    SepColumnKernels<uint8_t, int16_t> column8u;
    SepColumnKernels<uint16_t, float> column16u;
    SepColumnKernels<float, float> column32f;
    // Null: the passes' own inlined runs.
    const SepRowRuns* rows;

    template <class Out>
    const auto& columns() const {
        if constexpr (std::is_same_v<Out, int16_t>) return column16s;
        else if constexpr (std::is_same_v<Out, uint8_t>) return column8u;
        else if constexpr (std::is_same_v<Out, uint16_t>) return column16u;
        else return column32f;
    }
};

// By SimdTier: [0] the SSE3 set, [1] its AVX2 twin (the same bits).
extern const SepKernelSet* const sepKernelSets[2];

namespace avx2 {
extern const SepKernelSet sepKernelSet;
}

// The set of the process's tier.
inline const SepKernelSet& sepKernels() { return *sepKernelSets[useAvx2() ? 1 : 0]; }

}  // namespace kbr
