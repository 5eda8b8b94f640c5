// Row passes with float taps: 16u and 32f, one, three and four channels.
#include <type_traits>

#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_runs.h"

namespace kbr {
namespace {

using sep::kPlain;
using sep::RowOrder;
using sep::RowPlan;
using sep::Taps;

template <int CH, class T, class K>
StatusCode floatRows(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                     const float* pTaps, K kw, int border, const T* value, T* pLine, const RowPlan& plan) {
    return sep::floatTapRows<CH>(pSrc, srcStep, ppRing, size, pTaps, kw, pLine, plan,
                                 sep::edgeLineOf<CH>(size, kw, border, value));
}

}  // namespace

// The one- and three-channel passes; the macros take each pass's full name.
// The 3- and 5-tap passes take no kernel width and add their products from
// the first one on. The one-channel 16u value is the low 16 bits of an int.
#define KBR_SEP_ROW_FIXED(name, T, CH, Value, K)                                                            \
    StatusCode name(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,          \
                    const float* pTaps, int border, Value borderValue, T* pLine) {                         \
        return floatRows<CH>(pSrc, srcStep, ppRing, size, pTaps, Taps<K>{}, border,                        \
                             sep::BorderValues<T>(borderValue).get(), pLine, kPlain);                      \
    }
#define KBR_SEP_ROW_ANY(name, T, CH, Value, plan)                                                           \
    StatusCode name(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,          \
                    const float* pTaps, int kw, int border, Value borderValue, T* pLine) {                 \
        return floatRows<CH>(pSrc, srcStep, ppRing, size, pTaps, kw, border,                               \
                             sep::BorderValues<T>(borderValue).get(), pLine, plan);                        \
    }

KBR_SEP_ROW_FIXED(sepFilterRow3_16u_C1, uint16_t, 1, int, 3)
KBR_SEP_ROW_FIXED(sepFilterRow5_16u_C1, uint16_t, 1, int, 5)
KBR_SEP_ROW_FIXED(sepFilterRow3_16u_C3, uint16_t, 3, const uint16_t*, 3)
KBR_SEP_ROW_FIXED(sepFilterRow5_16u_C3, uint16_t, 3, const uint16_t*, 5)
KBR_SEP_ROW_FIXED(sepFilterRow3_32f_C1, float, 1, float, 3)
KBR_SEP_ROW_FIXED(sepFilterRow5_32f_C1, float, 1, float, 5)
KBR_SEP_ROW_FIXED(sepFilterRow3_32f_C3, float, 3, const float*, 3)
KBR_SEP_ROW_FIXED(sepFilterRow5_32f_C3, float, 3, const float*, 5)

// One channel, both types: groups of eight from the first tap on a 16-byte
// boundary (the vector loop loads its taps aligned).
KBR_SEP_ROW_ANY(sepFilterRowN_16u_C1, uint16_t, 1, int, sep::alignedEightLanePlan(pTaps, 4, kw))
KBR_SEP_ROW_ANY(sepFilterRowN_32f_C1, float, 1, float, sep::alignedEightLanePlan(pTaps, 4, kw))
// 16u, three channels: the plain ascending sum from 0, whatever the address.
KBR_SEP_ROW_ANY(sepFilterRowN_16u_C3, uint16_t, 3, const uint16_t*, (RowPlan{RowOrder::Ascending, 0}))
// 32f, three channels: eight partial sums over groups of eight, the rest
// highest first.
KBR_SEP_ROW_ANY(sepFilterRowN_32f_C3, float, 3, const float*, (RowPlan{RowOrder::EightDescend, 0}))

#undef KBR_SEP_ROW_FIXED
#undef KBR_SEP_ROW_ANY

// ---------------------------------------------------------------------------
// Four channels: one general pass per type, the products added in tap order
// from 0.
// ---------------------------------------------------------------------------
StatusCode sepFilterRowN_16u_C4(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                const float* pTaps, int kw, int border, const uint16_t* pBorderValue,
                                void* pScratch) {
    const int a = (kw - 1) / 2;
    auto build = [&](const uint16_t* row, uint16_t* line) {
        return borderedRowEdgesN_16s_C4(reinterpret_cast<const int16_t*>(row), reinterpret_cast<int16_t*>(line),
                                        size.width, kw, a, border, reinterpret_cast<const int16_t*>(pBorderValue));
    };
    return sep::floatTapRows<4>(pSrc, srcStep, ppRing, &size, pTaps, kw, static_cast<uint16_t*>(pScratch),
                                RowPlan{RowOrder::Ascending, 0}, build);
}

StatusCode sepFilterRowN_32f_C4(const float* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                const float* pTaps, int kw, int border, const float* pBorderValue, void* pScratch) {
    const int a = (kw - 1) / 2;
    auto build = [&](const float* row, float* line) {
        return borderedRowEdgesN_32f_C4(row, line, size.width, kw, a, border, pBorderValue);
    };
    return sep::floatTapRows<4>(pSrc, srcStep, ppRing, &size, pTaps, kw, static_cast<float*>(pScratch),
                                RowPlan{RowOrder::Ascending, 0}, build);
}

}  // namespace kbr
