// Row passes with float taps: 16u and 32f, one, three and four channels.
#include <type_traits>

#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_passes.h"

namespace kbr {
namespace {

using sep::RowOrder;
using sep::RowPlan;

template <int K>
using Taps = std::integral_constant<int, K>;

// The fixed-length passes add their products from the first one on.
constexpr RowPlan kPlain{RowOrder::Plain, 0};

// The one-channel any-width order of both types: groups of eight from the
// first tap on a 16-byte boundary (the vector loop loads its taps aligned).
RowPlan oneChannelPlan(const float* taps, int kw) { return sep::alignedEightLanePlan(taps, 4, kw); }

template <int CH, class T, class K>
StatusCode floatRows(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                     const float* pTaps, K kw, int border, const T* value, T* pLine, const RowPlan& plan) {
    return sep::floatTapRows<CH>(pSrc, srcStep, ppRing, size, pTaps, kw, pLine, plan,
                                 sep::edgeLineOf<CH>(size, kw, border, value));
}

}  // namespace

// ---------------------------------------------------------------------------
// 16u
// ---------------------------------------------------------------------------
StatusCode sepFilterRow3_16u_C1(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, int borderValue, uint16_t* pLine) {
    const uint16_t v = uint16_t(borderValue);
    return floatRows<1>(pSrc, srcStep, ppRing, size, pTaps, Taps<3>{}, border, &v, pLine, kPlain);
}

StatusCode sepFilterRow5_16u_C1(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, int borderValue, uint16_t* pLine) {
    const uint16_t v = uint16_t(borderValue);
    return floatRows<1>(pSrc, srcStep, ppRing, size, pTaps, Taps<5>{}, border, &v, pLine, kPlain);
}

StatusCode sepFilterRowN_16u_C1(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int kw, int border, int borderValue, uint16_t* pLine) {
    const uint16_t v = uint16_t(borderValue);
    return floatRows<1>(pSrc, srcStep, ppRing, size, pTaps, kw, border, &v, pLine, oneChannelPlan(pTaps, kw));
}

StatusCode sepFilterRow3_16u_C3(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, const uint16_t* pBorderValue, uint16_t* pLine) {
    return floatRows<3>(pSrc, srcStep, ppRing, size, pTaps, Taps<3>{}, border, pBorderValue, pLine, kPlain);
}

StatusCode sepFilterRow5_16u_C3(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, const uint16_t* pBorderValue, uint16_t* pLine) {
    return floatRows<3>(pSrc, srcStep, ppRing, size, pTaps, Taps<5>{}, border, pBorderValue, pLine, kPlain);
}

// Plain ascending sum from 0, whatever the tap address.
StatusCode sepFilterRowN_16u_C3(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int kw, int border, const uint16_t* pBorderValue,
                                uint16_t* pLine) {
    return floatRows<3>(pSrc, srcStep, ppRing, size, pTaps, kw, border, pBorderValue, pLine,
                        RowPlan{RowOrder::Ascending, 0});
}

// ---------------------------------------------------------------------------
// 32f
// ---------------------------------------------------------------------------
StatusCode sepFilterRow3_32f_C1(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, float borderValue, float* pLine) {
    return floatRows<1>(pSrc, srcStep, ppRing, size, pTaps, Taps<3>{}, border, &borderValue, pLine, kPlain);
}

StatusCode sepFilterRow5_32f_C1(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, float borderValue, float* pLine) {
    return floatRows<1>(pSrc, srcStep, ppRing, size, pTaps, Taps<5>{}, border, &borderValue, pLine, kPlain);
}

StatusCode sepFilterRowN_32f_C1(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int kw, int border, float borderValue, float* pLine) {
    return floatRows<1>(pSrc, srcStep, ppRing, size, pTaps, kw, border, &borderValue, pLine,
                        oneChannelPlan(pTaps, kw));
}

StatusCode sepFilterRow3_32f_C3(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, const float* pBorderValue, float* pLine) {
    return floatRows<3>(pSrc, srcStep, ppRing, size, pTaps, Taps<3>{}, border, pBorderValue, pLine, kPlain);
}

StatusCode sepFilterRow5_32f_C3(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, const float* pBorderValue, float* pLine) {
    return floatRows<3>(pSrc, srcStep, ppRing, size, pTaps, Taps<5>{}, border, pBorderValue, pLine, kPlain);
}

// Eight partial sums over groups of eight, the rest highest first.
StatusCode sepFilterRowN_32f_C3(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int kw, int border, const float* pBorderValue, float* pLine) {
    return floatRows<3>(pSrc, srcStep, ppRing, size, pTaps, kw, border, pBorderValue, pLine,
                        RowPlan{RowOrder::EightDescend, 0});
}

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
