// Row passes with int16 taps and a divisor: 16s and 8u (which also serve the
// 8u16s filter), one, three and four channels.
#include <type_traits>

#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_runs.h"

namespace kbr {
namespace {

using sep::kPlain;
using sep::RowOrder;
using sep::RowPlan;
using sep::Taps;
constexpr int32_t kMax16s = 32768;  // largest pixel magnitude
constexpr int32_t kMax8u = 255;

template <int CH, class T, class K>
StatusCode intRows(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                   const int16_t* pTaps, K kw, int border, const T* value, int divisor, T* pLine,
                   const RowPlan& plan, bool exact) {
    return sep::intTapRows<CH>(pSrc, srcStep, ppRing, size, pTaps, kw, divisor, pLine, plan, exact,
                               sep::edgeLineOf<CH>(size, kw, border, value));
}

// The 16s passes: every order exact where the taps are small.
template <int CH, class K>
StatusCode rows16s(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                   const int16_t* pTaps, K kw, int border, const int16_t* value, int divisor, int16_t* pLine,
                   const RowPlan& plan) {
    const bool exact = size->height > 0 && sep::exactSumsAgree(pTaps, kw, kMax16s);
    return intRows<CH>(pSrc, srcStep, ppRing, size, pTaps, kw, border, value, divisor, pLine, plan, exact);
}

// The 8u fixed-length passes are defined as the exact sum rounded once; the
// any-width ones as their order, which equals it below the bound.
template <int CH, class K>
StatusCode rows8u(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                  const int16_t* pTaps, K kw, int border, const uint8_t* value, int divisor, uint8_t* pLine,
                  const RowPlan& plan) {
    const bool exact = plan.order == RowOrder::Plain || (size->height > 0 && sep::exactSumsAgree(pTaps, kw, kMax8u));
    return intRows<CH>(pSrc, srcStep, ppRing, size, pTaps, kw, border, value, divisor, pLine, plan, exact);
}

}  // namespace

// The one- and three-channel passes; the macros take each pass's full name.
// The 3- and 5-tap passes take no kernel width and add their products from
// the first one on.
#define KBR_SEP_ROW_FIXED(name, rows, T, CH, Value, K)                                                      \
    StatusCode name(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,          \
                    const int16_t* pTaps, int border, Value borderValue, int divisor, T* pLine) {          \
        return rows<CH>(pSrc, srcStep, ppRing, size, pTaps, Taps<K>{}, border,                             \
                        sep::BorderValues<T>(borderValue).get(), divisor, pLine, kPlain);                  \
    }
#define KBR_SEP_ROW_ANY(name, rows, T, CH, Value, plan)                                                     \
    StatusCode name(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,          \
                    const int16_t* pTaps, int kw, int border, Value borderValue, int divisor, T* pLine) {  \
        return rows<CH>(pSrc, srcStep, ppRing, size, pTaps, kw, border, sep::BorderValues<T>(borderValue).get(), \
                        divisor, pLine, plan);                                                              \
    }

KBR_SEP_ROW_FIXED(sepFilterRow3_16s_C1, rows16s, int16_t, 1, int, 3)
KBR_SEP_ROW_FIXED(sepFilterRow5_16s_C1, rows16s, int16_t, 1, int, 5)
KBR_SEP_ROW_FIXED(sepFilterRow3_16s_C3, rows16s, int16_t, 3, const int16_t*, 3)
KBR_SEP_ROW_FIXED(sepFilterRow5_16s_C3, rows16s, int16_t, 3, const int16_t*, 5)
KBR_SEP_ROW_FIXED(sepFilterRow3_8u_C1, rows8u, uint8_t, 1, int, 3)
KBR_SEP_ROW_FIXED(sepFilterRow5_8u_C1, rows8u, uint8_t, 1, int, 5)
KBR_SEP_ROW_FIXED(sepFilterRow3_8u_C3, rows8u, uint8_t, 3, const uint8_t*, 3)
KBR_SEP_ROW_FIXED(sepFilterRow5_8u_C3, rows8u, uint8_t, 3, const uint8_t*, 5)

// 16s, one channel: groups of eight from tap 0, whatever the addresses.
KBR_SEP_ROW_ANY(sepFilterRowN_16s_C1, rows16s, int16_t, 1, int, sep::eightLanePlan(kw))
// 16s, three channels: groups of four in one four-lane sum.
KBR_SEP_ROW_ANY(sepFilterRowN_16s_C3, rows16s, int16_t, 3, const int16_t*, (RowPlan{RowOrder::FourLanes, 0}))
// 8u, one channel: groups of eight from tap 0 (the taps are loaded unaligned).
KBR_SEP_ROW_ANY(sepFilterRowN_8u_C1, rows8u, uint8_t, 1, int, sep::eightLanePlan(kw))
// 8u, three channels: groups of eight from the first tap on a 16-byte
// boundary (the taps are loaded aligned); an odd tap address sums every tap
// in turn.
KBR_SEP_ROW_ANY(sepFilterRowN_8u_C3, rows8u, uint8_t, 3, const uint8_t*, sep::alignedEightLanePlan(pTaps, 2, kw))

#undef KBR_SEP_ROW_FIXED
#undef KBR_SEP_ROW_ANY

// ---------------------------------------------------------------------------
// Four channels. The grouping of their single-precision additions is ours to
// choose; each takes the order of its type's three-channel any-width pass,
// per channel: 16s groups of four, 8u groups of eight after the alignment
// prefix.
// ---------------------------------------------------------------------------
StatusCode sepFilterRowN_16s_C4(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                const int16_t* pTaps, int kw, int border, const int16_t* pBorderValue, int divisor,
                                void* pScratch) {
    const int a = (kw - 1) / 2;
    auto build = [&](const int16_t* row, int16_t* line) {
        return borderedRowEdgesN_16s_C4(row, line, size.width, kw, a, border, pBorderValue);
    };
    const bool exact = size.height > 0 && sep::exactSumsAgree(pTaps, kw, kMax16s);
    return sep::intTapRows<4>(pSrc, srcStep, ppRing, &size, pTaps, kw, divisor, static_cast<int16_t*>(pScratch),
                              RowPlan{RowOrder::FourLanes, 0}, exact, build);
}

StatusCode sepFilterRowN_8u_C4(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                               const int16_t* pTaps, int kw, int border, const uint8_t* pBorderValue, int divisor,
                               void* pScratch) {
    const int a = (kw - 1) / 2;
    auto build = [&](const uint8_t* row, uint8_t* line) {
        return borderedRowEdgesN_8u_C4(row, line, size.width, kw, a, border, pBorderValue);
    };
    const bool exact = size.height > 0 && sep::exactSumsAgree(pTaps, kw, kMax8u);
    return sep::intTapRows<4>(pSrc, srcStep, ppRing, &size, pTaps, kw, divisor, static_cast<uint8_t*>(pScratch),
                              sep::alignedEightLanePlan(pTaps, 2, kw), exact, build);
}

}  // namespace kbr
