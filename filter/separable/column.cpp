// Column passes of every destination type: the engine of column_engine.h on
// the SSE3 lanes, four outputs a register.
#include <cstdint>
#include <type_traits>

#include "core/simd_tier.h"
#include "filter/separable/column_engine.h"
#include "filter/separable/separable_avx2.h"
#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_loads.h"
#include "filter/separable/separable_orders.h"

namespace kbr {
namespace {

template <int K>
using Rows = std::integral_constant<int, K>;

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

    // Sixteen outputs from four registers: the integer forms pack them
    // together.
    template <class Out>
    static void storeFour(Out* p, const __m128 v[4]) {
        if constexpr (std::is_same_v<Out, float>) {
            for (int i = 0; i < 4; ++i) _mm_storeu_ps(p + 4 * i, v[i]);
        } else {
            __m128i i[4];
            for (int k = 0; k < 4; ++k) {
                i[k] = _mm_cvttps_epi32(v[k]);
                if constexpr (std::is_same_v<Out, uint16_t>) i[k] = _mm_sub_epi32(i[k], _mm_set1_epi32(32768));
            }
            __m128i lo = _mm_packs_epi32(i[0], i[1]), hi = _mm_packs_epi32(i[2], i[3]);
            if constexpr (std::is_same_v<Out, uint16_t>) {
                lo = _mm_xor_si128(lo, _mm_set1_epi16(int16_t(0x8000)));
                hi = _mm_xor_si128(hi, _mm_set1_epi16(int16_t(0x8000)));
            }
            if constexpr (sizeof(Out) == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), hi);
            }
        }
    }
    static bool fold() { return sep::zeroStartsFold(); }
};

template <class Out>
using SseColumnsFor = SseColumns<std::is_same_v<Out, float>>;

}  // namespace

// dstStep and pScratch are not used: a call writes one row, from registers.
#define KBR_SEP_COLUMN_INT(name, Out, K)                                                                     \
    StatusCode name(float* const* ppRing, Out* pDst, int64_t, const ImageSizeL* size, const int16_t* pTaps,   \
                    int divisor, int ringStart, void*, const SourcePrefetch* next) {                         \
        if (useAvx2()) avx2::sepColumnPass(ppRing, pDst, size->width, pTaps, int(K), divisor, ringStart, next); \
        else sep::columnRow<SseColumnsFor<Out>>(ppRing, pDst, size->width, pTaps, K, divisor, ringStart, next); \
        return StatusOk;                                                                                     \
    }
#define KBR_SEP_COLUMN_FLOAT(name, Out, K)                                                                   \
    StatusCode name(float* const* ppRing, Out* pDst, int64_t, const ImageSizeL* size, const float* pTaps,     \
                    int ringStart, void*, const SourcePrefetch* next) {                                      \
        if (useAvx2()) avx2::sepColumnPass(ppRing, pDst, size->width, pTaps, int(K), 1, ringStart, next);     \
        else sep::columnRow<SseColumnsFor<Out>>(ppRing, pDst, size->width, pTaps, K, 1, ringStart, next);     \
        return StatusOk;                                                                                     \
    }

KBR_SEP_COLUMN_INT(sepFilterColumn3_16s, int16_t, Rows<3>{})
KBR_SEP_COLUMN_INT(sepFilterColumn5_16s, int16_t, Rows<5>{})
KBR_SEP_COLUMN_INT(sepFilterColumnN_16s, int16_t, int(size->height))
KBR_SEP_COLUMN_INT(sepFilterColumn3_8u, uint8_t, Rows<3>{})
KBR_SEP_COLUMN_INT(sepFilterColumn5_8u, uint8_t, Rows<5>{})
KBR_SEP_COLUMN_INT(sepFilterColumnN_8u, uint8_t, int(size->height))
KBR_SEP_COLUMN_FLOAT(sepFilterColumn3_16u, uint16_t, Rows<3>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumn5_16u, uint16_t, Rows<5>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumnN_16u, uint16_t, int(size->height))
KBR_SEP_COLUMN_FLOAT(sepFilterColumn3_32f, float, Rows<3>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumn5_32f, float, Rows<5>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumnN_32f, float, int(size->height))

#undef KBR_SEP_COLUMN_INT
#undef KBR_SEP_COLUMN_FLOAT

}  // namespace kbr
