// Column passes of every destination type: the engine of column_engine.h on
// the SSE3 lanes, four outputs a register; the SSE3 kernel set, and the
// sets by tier the exported passes take theirs from.
#include <cstdint>
#include <type_traits>

#include "core/lanes128.h"
#include "core/simd_tier.h"
#include "filter/separable/column_engine.h"
#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_loads.h"
#include "filter/separable/separable_orders.h"
#include "filter/separable/separable_tier.h"

namespace kbr {
namespace {

// The SSE3 tier of the column engine: four lanes, then one; each tap
// broadcast once per call. Pinned: the operands in the written order (a
// single-precision destination stores the NaN it gets).
template <bool Pinned>
struct SseColumns {
    using Order = std::conditional_t<Pinned, sep::SseOrder, sep::FreeOrder>;
    using Wide = sep::FourLanes<Order>;
    template <class F>
    static void lanes(F&& f) {
        f(Wide{});
        f(sep::OneLane<Order>{});
    }
    using TapSlot = __m128;
    static TapSlot tapSlot(float t) { return _mm_set1_ps(t); }
    template <class L>
    static typename L::F tapLanes(TapSlot t) {
        if constexpr (L::N == 1) return _mm_cvtss_f32(t);
        else return t;
    }
    // A constant height takes 32 outputs a block: eight sums in registers.
    template <bool Constant>
    static constexpr int kBlockVectors = Constant ? 8 : 4;

    using Narrow = simd::Sse3Lanes;

    // Sixteen outputs from four registers: the integer forms pack them
    // together.
    template <class Out>
    static void storeFour(Out* p, const __m128 v[4]) {
        using C = Narrow;
        if constexpr (std::is_same_v<Out, float>) {
            for (int i = 0; i < 4; ++i) C::storeU(p + 4 * i, v[i]);
        } else {
            C::I i[4];
            for (int k = 0; k < 4; ++k) {
                i[k] = C::cvtt(v[k]);
                if constexpr (std::is_same_v<Out, uint16_t>) i[k] = C::sub32(i[k], C::set1i32(32768));
            }
            C::I lo = C::packs32(i[0], i[1]), hi = C::packs32(i[2], i[3]);
            if constexpr (std::is_same_v<Out, uint16_t>) {
                lo = C::xorSi(lo, C::set1i16(int16_t(0x8000)));
                hi = C::xorSi(hi, C::set1i16(int16_t(0x8000)));
            }
            if constexpr (sizeof(Out) == 1) {
                C::storeU(p, C::packus16(lo, hi));
            } else {
                C::storeU(p, lo);
                C::storeU(p + 8, hi);
            }
        }
    }
    static bool fold() { return sep::zeroStartsFold(); }
};

template <class Out>
using SseColumnsFor = SseColumns<std::is_same_v<Out, float>>;

// The SSE3 set: the column passes above; the row runs are the passes' own.
constexpr SepKernelSet kSseSet = {
    sep::columnKernels<SseColumnsFor, int16_t, int16_t>(), sep::columnKernels<SseColumnsFor, uint8_t, int16_t>(),
    sep::columnKernels<SseColumnsFor, uint16_t, float>(), sep::columnKernels<SseColumnsFor, float, float>(),
    nullptr,
};

}  // namespace

const SepKernelSet* const sepKernelSets[2] = {&kSseSet, &avx2::sepKernelSet};

// dstStep and pScratch are not used: a call writes one row, from registers.
#define KBR_SEP_COLUMN_INT(name, Out, kernel, K)                                                             \
    StatusCode name(float* const* ppRing, Out* pDst, int64_t, const ImageSizeL* size, const int16_t* pTaps,   \
                    int divisor, int ringStart, void*, const SourcePrefetch* next) {                         \
        sepKernels().columns<Out>().kernel(ppRing, pDst, size->width, pTaps, K, divisor, ringStart, next);   \
        return StatusOk;                                                                                     \
    }
#define KBR_SEP_COLUMN_FLOAT(name, Out, kernel, K)                                                           \
    StatusCode name(float* const* ppRing, Out* pDst, int64_t, const ImageSizeL* size, const float* pTaps,     \
                    int ringStart, void*, const SourcePrefetch* next) {                                      \
        sepKernels().columns<Out>().kernel(ppRing, pDst, size->width, pTaps, K, 1, ringStart, next);         \
        return StatusOk;                                                                                     \
    }

KBR_SEP_COLUMN_INT(sepFilterColumn3_16s, int16_t, k3, 3)
KBR_SEP_COLUMN_INT(sepFilterColumn5_16s, int16_t, k5, 5)
KBR_SEP_COLUMN_INT(sepFilterColumnN_16s, int16_t, any, int(size->height))
KBR_SEP_COLUMN_INT(sepFilterColumn3_8u, uint8_t, k3, 3)
KBR_SEP_COLUMN_INT(sepFilterColumn5_8u, uint8_t, k5, 5)
KBR_SEP_COLUMN_INT(sepFilterColumnN_8u, uint8_t, any, int(size->height))
KBR_SEP_COLUMN_FLOAT(sepFilterColumn3_16u, uint16_t, k3, 3)
KBR_SEP_COLUMN_FLOAT(sepFilterColumn5_16u, uint16_t, k5, 5)
KBR_SEP_COLUMN_FLOAT(sepFilterColumnN_16u, uint16_t, any, int(size->height))
KBR_SEP_COLUMN_FLOAT(sepFilterColumn3_32f, float, k3, 3)
KBR_SEP_COLUMN_FLOAT(sepFilterColumn5_32f, float, k5, 5)
KBR_SEP_COLUMN_FLOAT(sepFilterColumnN_32f, float, any, int(size->height))

#undef KBR_SEP_COLUMN_INT
#undef KBR_SEP_COLUMN_FLOAT

}  // namespace kbr
