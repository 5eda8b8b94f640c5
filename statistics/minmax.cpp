// Exported minimum and maximum with the positions of their first
// occurrences (MinMaxIndx) for 8u, 16u and 32f images with one channel or a
// channel of interest of three, over the whole ROI or the pixels a mask
// selects.
//
// Unmasked: a single extreme, or both values without positions, goes to the
// search drivers (minmax_search.h); both values with a position, and every
// request that would leave a given position pointer unserved, run the
// combined search here. Masked: one search for both extremes from the first
// selected pixel. Results are computed in the frame and written once, each
// output only where its pointer is given.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "kbrcv/statistics.h"
#include "statistics/masked_blocks.h"
#include "statistics/masked_checks.h"
#include "statistics/minmax_lanes.h"
#include "statistics/minmax_search.h"

namespace kbr {
namespace {

using mmx::improves;
using mmx::Lanes;

// The search primitives of one element type and layout.
template <class T, int C>
struct Drivers;

#define KBR_MINMAX_DRIVERS(T, C, MIN, MAX, MINMAX, MININDEX, MAXINDEX, FINDER) \
    template <>                                                             \
    struct Drivers<T, C> {                                                  \
        static constexpr auto min = MIN;                                    \
        static constexpr auto max = MAX;                                    \
        static constexpr auto minMax = MINMAX;                              \
        static constexpr auto minIndex = MININDEX;                          \
        static constexpr auto maxIndex = MAXINDEX;                          \
        static constexpr auto finder = FINDER;                              \
    };
KBR_MINMAX_DRIVERS(uint8_t, 1, findMin_8u_C1R, findMax_8u_C1R, findMinMax_8u_C1R, findMinIndex_8u_C1R,
                   findMaxIndex_8u_C1R, findValueInRow_8u_C1)
KBR_MINMAX_DRIVERS(uint8_t, 3, findMin_8u_C3R, findMax_8u_C3R, findMinMax_8u_C3R, findMinIndex_8u_C3R,
                   findMaxIndex_8u_C3R, findValueInRow_8u_C3)
KBR_MINMAX_DRIVERS(uint16_t, 1, findMin_16u_C1R, findMax_16u_C1R, findMinMax_16u_C1R, findMinIndex_16u_C1R,
                   findMaxIndex_16u_C1R, findValueInRow_16u_C1)
KBR_MINMAX_DRIVERS(uint16_t, 3, findMin_16u_C3R, findMax_16u_C3R, findMinMax_16u_C3R, findMinIndex_16u_C3R,
                   findMaxIndex_16u_C3R, findValueInRow_16u_C3)
KBR_MINMAX_DRIVERS(float, 1, findMin_32f_C1R, findMax_32f_C1R, findMinMax_32f_C1R, findMinIndex_32f_C1R,
                   findMaxIndex_32f_C1R, findValueInRow_32f_C1)
KBR_MINMAX_DRIVERS(float, 3, findMin_32f_C3R, findMax_32f_C3R, findMinMax_32f_C3R, findMinIndex_32f_C3R,
                   findMaxIndex_32f_C3R, findValueInRow_32f_C3)
#undef KBR_MINMAX_DRIVERS

// One export: element type, channels, mask, and its kernels. Steps: every
// size first (source, then mask), then the source step's multiple (16u,
// 32f).
template <class T, int C, bool M>
struct MinMaxForm {
    using Element = T;
    using Search = Drivers<T, C>;
    static constexpr int channels = C;
    static constexpr bool masked = M;
    static constexpr statcheck::StepRule rule{C * int64_t(sizeof(T)),
                                              std::is_same_v<T, uint8_t> ? 1 : int64_t(sizeof(T)),
                                              statcheck::StepOrder::SizesFirst};
    // The running values before the first row of the combined search: the
    // bounds of the type; floats ±inf for one channel and ±3.4028235e38 for
    // a channel of interest.
    static constexpr T startMin = std::is_same_v<T, float> && C == 3 ? std::numeric_limits<T>::max()
                                  : std::is_same_v<T, float>          ? std::numeric_limits<T>::infinity()
                                                                      : std::numeric_limits<T>::max();
    static constexpr T startMax = std::is_same_v<T, float> ? -startMin : T(0);
};

using MinMax8uC1 = MinMaxForm<uint8_t, 1, false>;
using MinMax8uC3 = MinMaxForm<uint8_t, 3, false>;
using MinMax8uC1M = MinMaxForm<uint8_t, 1, true>;
using MinMax8uC3M = MinMaxForm<uint8_t, 3, true>;
using MinMax16uC1 = MinMaxForm<uint16_t, 1, false>;
using MinMax16uC3 = MinMaxForm<uint16_t, 3, false>;
using MinMax16uC1M = MinMaxForm<uint16_t, 1, true>;
using MinMax16uC3M = MinMaxForm<uint16_t, 3, true>;
using MinMax32fC1 = MinMaxForm<float, 1, false>;
using MinMax32fC3 = MinMaxForm<float, 3, false>;
using MinMax32fC1M = MinMaxForm<float, 1, true>;
using MinMax32fC3M = MinMaxForm<float, 3, true>;

// The outcome of a search, written where the caller's pointers are given.
template <class T>
struct Found {
    T min{}, max{};
    Point minAt{0, 0}, maxAt{0, 0};
};

struct Outputs {
    float* minVal;
    float* maxVal;
    Point* minAt;
    Point* maxAt;
    bool none() const { return !minVal && !maxVal && !minAt && !maxAt; }
    template <class T>
    void write(const Found<T>& f, bool withMin, bool withMax) const {
        if (withMin && minVal) storeElement(minVal, float(f.min));
        if (withMax && maxVal) storeElement(maxVal, float(f.max));
        if (withMin && minAt) storeElement(minAt, f.minAt);
        if (withMax && maxAt) storeElement(maxAt, f.maxAt);
    }
};

// ---------------------------------------------------------------------------
// Combined search (unmasked, both extremes with positions)
// ---------------------------------------------------------------------------

// Each row's extremes of channel c, from the running values.
template <class T, int C>
void rowMinMax(const T* row, int64_t w, int64_t c, T* mn, T* mx) {
    if constexpr (C == 1) {
        if constexpr (std::is_same_v<T, uint8_t>) rowMinMax_8u_C1(row, w, mn, mx);
        else if constexpr (std::is_same_v<T, uint16_t>) rowMinMax_16u_C1(row, w, mn, mx);
        else rowMinMax_32f_C1(row, w, mn, mx);
    } else {
        for (int64_t x = 0; x < w; ++x) {
            const T v = loadElement(row + 3 * x + c);
            if (improves<true>(v, *mn)) *mn = v;
            if (improves<false>(v, *mx)) *mx = v;
        }
    }
}

template <class Form, class T>
Found<T> combinedSearch(const T* src, int64_t step, int64_t w, int64_t h, int64_t c) {
    Found<T> f{Form::startMin, Form::startMax};
    for (int64_t y = 0; y < h; ++y) {
        T mn = f.min, mx = f.max;
        rowMinMax<T, Form::channels>(rowAt(src, y, step), w, c, &mn, &mx);
        if (improves<true>(mn, f.min)) f.min = mn, f.minAt.y = int(y);
        if (improves<false>(mx, f.max)) f.max = mx, f.maxAt.y = int(y);
    }
    // No pixel compared as a number (a float image of NaN only): the start
    // values at (0, 0).
    if (std::is_same_v<T, float> && Form::channels == 1 && f.max < f.min) return f;
    Form::Search::finder(rowAt(src, f.minAt.y, step) + c, w, f.min, &f.minAt.x);
    Form::Search::finder(rowAt(src, f.maxAt.y, step) + c, w, f.max, &f.maxAt.x);
    return f;
}

// ---------------------------------------------------------------------------
// Masked search
// ---------------------------------------------------------------------------

// The first selected pixel in raster order.
bool firstSelected(const uint8_t* mask, int64_t maskStep, int64_t h, int64_t w, int64_t& fx, int64_t& fy) {
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* m = rowAt(mask, y, maskStep);
        int64_t x = 0;
        for (; x + 16 <= w; x += 16)
            if (const uint32_t bits = maskk::selectedBits16(m + x)) {
                fx = x + std::countr_zero(bits), fy = y;
                return true;
            }
        for (; x < w; ++x)
            if (m[x] != 0) {
                fx = x, fy = y;
                return true;
            }
    }
    return false;
}

// Flags of the unselected pixels of a vector's worth of mask bytes.
template <class T>
__m128i unselectedFlags(const uint8_t* m) {
    if constexpr (sizeof(T) == 1) return maskk::unselected16x8(m);
    else if constexpr (sizeof(T) == 2) return maskk::unselected8x16(m);
    else return maskk::unselected4x32(m);
}

template <class T>
typename Lanes<T>::V splat(T v) {
    T a[Lanes<T>::N];
    for (T& e : a) e = v;
    return Lanes<T>::load(a);
}

// Channel c of up to kChunk pixels of a three-channel row, gathered into a
// contiguous block so that the masked search's lanes serve it as well.
constexpr int64_t kChunk = 256;

template <class T>
void gatherChannel(const T* r, int64_t n, int64_t c, T* out) {
    for (int64_t i = 0; i < n; ++i) out[i] = loadElement(r + 3 * i + c);
}

// Folds the selected values of n contiguous values v (mask m) into mn and
// mx: unselected pixels are replaced by values that cannot win (lo, hi).
template <class T>
void foldSelected(const T* v, const uint8_t* m, int64_t n, typename Lanes<T>::V lo, typename Lanes<T>::V hi, T& mn,
                  T& mx) {
    using L = Lanes<T>;
    auto accLo = splat(mn), accHi = splat(mx);
    int64_t x = 0;
    for (; x + L::N <= n; x += L::N) {
        const __m128i f = unselectedFlags<T>(m + x);
        const auto e = L::load(v + x);
        accLo = L::less(L::blend(f, lo, e), accLo);
        accHi = L::more(L::blend(f, hi, e), accHi);
    }
    mn = L::template fold<true>(accLo), mx = L::template fold<false>(accHi);
    for (; x < n; ++x)
        if (m[x] != 0) {
            const T e = loadElement(v + x);
            if (improves<true>(e, mn)) mn = e;
            if (improves<false>(e, mx)) mx = e;
        }
}

// The selected pixels' extremes of channel c of C-channel rows and the rows
// of their first occurrences, from the first selected pixel (fx, fy) on:
// unselected pixels are filled with the type's bounds for integers and with
// the first selected value for floats (so a NaN there never leaves); rows
// of three channels go through in gathered blocks.
template <class T, int C>
bool maskedRows(const T* src, int64_t step, const uint8_t* mask, int64_t maskStep, int64_t h, int64_t w, int64_t c,
                Found<T>& f, int64_t& fx) {
    int64_t fy = 0;
    if (!firstSelected(mask, maskStep, h, w, fx, fy)) return false;
    T mn = loadElement(rowAt(src, fy, step) + C * fx + c), mx = mn;
    int minRow = int(fy), maxRow = int(fy);
    const T fillLo = std::is_same_v<T, float> ? mn : std::numeric_limits<T>::max();
    const T fillHi = std::is_same_v<T, float> ? mn : T(0);
    const auto lo = splat(fillLo), hi = splat(fillHi);
    alignas(16) T block[C == 1 ? 1 : kChunk];
    for (int64_t y = fy; y < h; ++y) {
        const T* r = rowAt(src, y, step);
        const uint8_t* m = rowAt(mask, y, maskStep);
        T rowMin = mn, rowMax = mx;
        if constexpr (C == 1) {
            foldSelected(r, m, w, lo, hi, rowMin, rowMax);
        } else {
            for (int64_t x = 0; x < w; x += kChunk) {
                const int64_t n = std::min(kChunk, w - x);
                gatherChannel(r + C * x, n, c, block);
                foldSelected(block, m + x, n, lo, hi, rowMin, rowMax);
            }
        }
        if (improves<true>(rowMin, mn)) mn = rowMin, minRow = int(y);
        if (improves<false>(rowMax, mx)) mx = rowMax, maxRow = int(y);
    }
    f.min = mn, f.max = mx;
    f.minAt = Point{int(fx), minRow};
    f.maxAt = Point{int(fx), maxRow};
    return true;
}

template <class T>
int maskedKernel(const T* src, int64_t step, const uint8_t* mask, int64_t maskStep, int64_t h, int64_t w, T* pMin,
                 T* pMax, int* pMinRow, int* pMaxRow, int* pMinCol, int* pMaxCol) {
    Found<T> f;
    int64_t fx = 0;
    if (!maskedRows<T, 1>(src, step, mask, maskStep, h, w, 0, f, fx)) return 0;
    *pMin = f.min, *pMax = f.max;
    *pMinRow = f.minAt.y, *pMaxRow = f.maxAt.y;
    *pMinCol = *pMaxCol = int(fx);
    return 1;
}

// The first selected column of row y whose value equals v (ordered
// equality for floats); `keep` where none does.
template <class T, int C>
int selectedColumn(const T* row, const uint8_t* m, int64_t w, int64_t c, T v, int keep) {
    for (int64_t x = 0; x < w; ++x)
        if (m[x] != 0 && loadElement(row + C * x + c) == v) return int(x);
    return keep;
}

template <class Form, class T>
bool maskedSearch(const T* src, int64_t step, const uint8_t* mask, int64_t maskStep, int64_t h, int64_t w, int64_t c,
                  Found<T>& f) {
    if constexpr (Form::channels == 1) {
        int minRow, maxRow, minCol, maxCol;
        int found;
        if constexpr (std::is_same_v<T, uint8_t>)
            found = minMaxIndxKernel_8u_C1MR(src, step, mask, maskStep, h, w, &f.min, &f.max, &minRow, &maxRow,
                                             &minCol, &maxCol);
        else if constexpr (std::is_same_v<T, uint16_t>)
            found = minMaxIndxKernel_16u_C1MR(src, step, mask, maskStep, h, w, &f.min, &f.max, &minRow, &maxRow,
                                              &minCol, &maxCol);
        else
            found = minMaxIndxKernel_32f_C1MR(src, step, mask, maskStep, h, w, &f.min, &f.max, &minRow, &maxRow,
                                              &minCol, &maxCol);
        if (!found) return false;
        f.minAt = Point{minCol, minRow};
        f.maxAt = Point{maxCol, maxRow};
    } else {
        int64_t fx = 0;
        if (!maskedRows<T, 3>(src, step, mask, maskStep, h, w, c, f, fx)) return false;
    }
    f.minAt.x = selectedColumn<T, Form::channels>(rowAt(src, f.minAt.y, step), rowAt(mask, f.minAt.y, maskStep), w,
                                                  c, f.min, f.minAt.x);
    f.maxAt.x = selectedColumn<T, Form::channels>(rowAt(src, f.maxAt.y, step), rowAt(mask, f.maxAt.y, maskStep), w,
                                                  c, f.max, f.maxAt.x);
    return true;
}

// ---------------------------------------------------------------------------
// The entries
// ---------------------------------------------------------------------------

template <class Form>
StatusCode checkArguments(const void* pSrc, int srcStep, const uint8_t* pMask, int maskStep, ImageSize roi, int coi) {
    StatusCode s = Form::masked ? statcheck::checkPointersAndSize({pSrc, pMask}, roi)
                                : statcheck::checkPointersAndSize({pSrc}, roi);
    if (s == StatusOk) s = statcheck::checkSteps(Form::rule, {srcStep}, Form::masked, maskStep, roi.width);
    if (s == StatusOk) s = statcheck::checkChannel(Form::channels, coi);
    return s;
}

// Which search runs: a single extreme (with its position if asked) or both
// values go to the drivers, whose C3 forms search every channel and keep
// channel c; both values with a position run the combined search, and so
// does any request that gives a position pointer without its value (the
// drivers would leave it unwritten).
template <class Form>
StatusCode unmaskedEntry(const typename Form::Element* pSrc, int srcStep, ImageSize roi, int coi, const Outputs& out) {
    using T = typename Form::Element;
    using S = typename Form::Search;
    constexpr int C = Form::channels;
    if (const StatusCode s = checkArguments<Form>(pSrc, srcStep, nullptr, 0, roi, coi); s != StatusOk) return s;
    const int64_t c = C == 3 ? coi - 1 : 0;
    const bool minVal = out.minVal != nullptr, maxVal = out.maxVal != nullptr;
    const bool combined = (minVal && maxVal && (out.minAt || out.maxAt)) || (!maxVal && out.maxAt) ||
                          (!minVal && maxVal && out.minAt);
    if (combined) {
        out.write(combinedSearch<Form>(pSrc, srcStep, roi.width, roi.height, c), true, true);
        return StatusOk;
    }
    T mn[C], mx[C];
    int x[C], y[C];
    Found<T> f;
    StatusCode s = StatusOk;
    if (!maxVal && out.minAt) {
        s = S::minIndex(pSrc, srcStep, roi, mn, x, y);
        f.min = mn[c], f.minAt = Point{x[c], y[c]};
    } else if (!maxVal) {
        if (minVal) s = S::min(pSrc, srcStep, roi, mn), f.min = mn[c];
    } else if (!minVal && out.maxAt) {
        s = S::maxIndex(pSrc, srcStep, roi, mx, x, y);
        f.max = mx[c], f.maxAt = Point{x[c], y[c]};
    } else if (!minVal) {
        s = S::max(pSrc, srcStep, roi, mx), f.max = mx[c];
    } else {
        s = S::minMax(pSrc, srcStep, roi, mn, mx), f.min = mn[c], f.max = mx[c];
    }
    if (s == StatusOk) out.write(f, true, true);
    return s;
}

// Zeros and StatusEmptyMaskWarning where no pixel is selected, and the
// warning (nothing written) where no output is given.
template <class Form>
StatusCode maskedEntry(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep,
                       ImageSize roi, int coi, const Outputs& out) {
    using T = typename Form::Element;
    if (const StatusCode s = checkArguments<Form>(pSrc, srcStep, pMask, maskStep, roi, coi); s != StatusOk) return s;
    if (out.none()) return StatusEmptyMaskWarning;
    Found<T> f;
    const bool found = maskedSearch<Form>(pSrc, srcStep, pMask, maskStep, roi.height, roi.width,
                                          Form::channels == 3 ? coi - 1 : 0, f);
    if (!found) f = Found<T>{};
    out.write(f, true, true);
    return found ? StatusOk : StatusEmptyMaskWarning;
}

// The signatures of the exports.
template <class Form>
StatusCode minMaxC1(const typename Form::Element* pSrc, int srcStep, ImageSize roi, float* pMinVal, float* pMaxVal,
                    Point* pMinIndex, Point* pMaxIndex) {
    return unmaskedEntry<Form>(pSrc, srcStep, roi, 0, {pMinVal, pMaxVal, pMinIndex, pMaxIndex});
}
template <class Form>
StatusCode minMaxC3(const typename Form::Element* pSrc, int srcStep, ImageSize roi, int coi, float* pMinVal,
                    float* pMaxVal, Point* pMinIndex, Point* pMaxIndex) {
    return unmaskedEntry<Form>(pSrc, srcStep, roi, coi, {pMinVal, pMaxVal, pMinIndex, pMaxIndex});
}
template <class Form>
StatusCode minMaxC1M(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep,
                     ImageSize roi, float* pMinVal, float* pMaxVal, Point* pMinIndex, Point* pMaxIndex) {
    return maskedEntry<Form>(pSrc, srcStep, pMask, maskStep, roi, 0, {pMinVal, pMaxVal, pMinIndex, pMaxIndex});
}
template <class Form>
StatusCode minMaxC3M(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep,
                     ImageSize roi, int coi, float* pMinVal, float* pMaxVal, Point* pMinIndex, Point* pMaxIndex) {
    return maskedEntry<Form>(pSrc, srcStep, pMask, maskStep, roi, coi, {pMinVal, pMaxVal, pMinIndex, pMaxIndex});
}

}  // namespace

int minMaxIndxKernel_8u_C1MR(const uint8_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                             int64_t height, int64_t width, uint8_t* pMin, uint8_t* pMax, int* pMinRow, int* pMaxRow,
                             int* pMinCol, int* pMaxCol) {
    return maskedKernel(pSrc, srcStep, pMask, maskStep, height, width, pMin, pMax, pMinRow, pMaxRow, pMinCol, pMaxCol);
}
int minMaxIndxKernel_16u_C1MR(const uint16_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                              int64_t height, int64_t width, uint16_t* pMin, uint16_t* pMax, int* pMinRow,
                              int* pMaxRow, int* pMinCol, int* pMaxCol) {
    return maskedKernel(pSrc, srcStep, pMask, maskStep, height, width, pMin, pMax, pMinRow, pMaxRow, pMinCol, pMaxCol);
}
int minMaxIndxKernel_32f_C1MR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                              int64_t height, int64_t width, float* pMin, float* pMax, int* pMinRow, int* pMaxRow,
                              int* pMinCol, int* pMaxCol) {
    return maskedKernel(pSrc, srcStep, pMask, maskStep, height, width, pMin, pMax, pMinRow, pMaxRow, pMinCol, pMaxCol);
}

}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_MINMAX_C1(NAME, FORM)                                                                                   \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, ImageSize roiSize,                 \
                                     float* pMinVal, float* pMaxVal, Point* pMinIndex, Point* pMaxIndex) {          \
        return kbr::minMaxC1<kbr::FORM>(pSrc, srcStep, roiSize, pMinVal, pMaxVal, pMinIndex, pMaxIndex);             \
    }
#define KBR_MINMAX_C3(NAME, FORM)                                                                                   \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, ImageSize roiSize,                 \
                                     ChannelOfInterest coi, float* pMinVal, float* pMaxVal, Point* pMinIndex,        \
                                     Point* pMaxIndex) {                                                            \
        return kbr::minMaxC3<kbr::FORM>(pSrc, srcStep, roiSize, coi, pMinVal, pMaxVal, pMinIndex, pMaxIndex);        \
    }
#define KBR_MINMAX_C1M(NAME, FORM)                                                                                  \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, const uint8_t* pMask,              \
                                     int maskStep, ImageSize roiSize, float* pMinVal, float* pMaxVal,               \
                                     Point* pMinIndex, Point* pMaxIndex) {                                          \
        return kbr::minMaxC1M<kbr::FORM>(pSrc, srcStep, pMask, maskStep, roiSize, pMinVal, pMaxVal, pMinIndex,       \
                                         pMaxIndex);                                                                \
    }
#define KBR_MINMAX_C3M(NAME, FORM)                                                                                  \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, const uint8_t* pMask,              \
                                     int maskStep, ImageSize roiSize, ChannelOfInterest coi, float* pMinVal,         \
                                     float* pMaxVal, Point* pMinIndex, Point* pMaxIndex) {                          \
        return kbr::minMaxC3M<kbr::FORM>(pSrc, srcStep, pMask, maskStep, roiSize, coi, pMinVal, pMaxVal, pMinIndex,  \
                                         pMaxIndex);                                                                \
    }

KBR_MINMAX_C1(kbriMinMaxIndx_8u_C1R, MinMax8uC1)
KBR_MINMAX_C3(kbriMinMaxIndx_8u_C3CR, MinMax8uC3)
KBR_MINMAX_C1M(kbriMinMaxIndx_8u_C1MR, MinMax8uC1M)
KBR_MINMAX_C3M(kbriMinMaxIndx_8u_C3CMR, MinMax8uC3M)
KBR_MINMAX_C1(kbriMinMaxIndx_16u_C1R, MinMax16uC1)
KBR_MINMAX_C3(kbriMinMaxIndx_16u_C3CR, MinMax16uC3)
KBR_MINMAX_C1M(kbriMinMaxIndx_16u_C1MR, MinMax16uC1M)
KBR_MINMAX_C3M(kbriMinMaxIndx_16u_C3CMR, MinMax16uC3M)
KBR_MINMAX_C1(kbriMinMaxIndx_32f_C1R, MinMax32fC1)
KBR_MINMAX_C3(kbriMinMaxIndx_32f_C3CR, MinMax32fC3)
KBR_MINMAX_C1M(kbriMinMaxIndx_32f_C1MR, MinMax32fC1M)
KBR_MINMAX_C3M(kbriMinMaxIndx_32f_C3CMR, MinMax32fC3M)

#undef KBR_MINMAX_C1
#undef KBR_MINMAX_C3
#undef KBR_MINMAX_C1M
#undef KBR_MINMAX_C3M
