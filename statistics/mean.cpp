// Exported means (Mean: masked) and means with standard deviations
// (Mean_StdDev: whole ROI or masked) of 8u, 16u and 32f images with one
// channel or one channel of interest of three.
//
// Every export checks its arguments in its type's order, has its kernel
// (mean_kernels.h) form the count, the sum S and the sum of squares Q, and
// forms mean = S / n and deviation = sqrt(|Q / n - mean·mean|) in double; the
// 32f forms repeat the deviation from the differences to the float mean
// where the variance is small against the squared mean. Counts and w·h are
// 64-bit, so no ROI divides by a wrapped count.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "kbrcv/statistics.h"
#include "statistics/masked_checks.h"
#include "statistics/mean_kernels.h"

namespace kbr {
namespace {

enum class Op { Mean, MeanStdDev };

// One export: what it returns, element type, channels, whether a mask
// selects the pixels, and its step rule: 16u tests the source step's
// multiple before the mask step, 32f every size first; 8u steps are whole.
template <Op O, class T, int C, bool M>
struct MeanForm {
    static constexpr Op op = O;
    using Element = T;
    static constexpr int channels = C;
    static constexpr bool masked = M;
    static constexpr statcheck::StepRule rule{
        C * int64_t(sizeof(T)), std::is_same_v<T, uint8_t> ? 1 : int64_t(sizeof(T)),
        std::is_same_v<T, uint16_t> ? statcheck::StepOrder::MultipleBeforeMask : statcheck::StepOrder::SizesFirst};
};

using Mean8uC1M = MeanForm<Op::Mean, uint8_t, 1, true>;
using Mean8uC3M = MeanForm<Op::Mean, uint8_t, 3, true>;
using Mean16uC1M = MeanForm<Op::Mean, uint16_t, 1, true>;
using Mean16uC3M = MeanForm<Op::Mean, uint16_t, 3, true>;
using Mean32fC1M = MeanForm<Op::Mean, float, 1, true>;
using Mean32fC3M = MeanForm<Op::Mean, float, 3, true>;
using Dev8uC1 = MeanForm<Op::MeanStdDev, uint8_t, 1, false>;
using Dev8uC1M = MeanForm<Op::MeanStdDev, uint8_t, 1, true>;
using Dev8uC3 = MeanForm<Op::MeanStdDev, uint8_t, 3, false>;
using Dev8uC3M = MeanForm<Op::MeanStdDev, uint8_t, 3, true>;
using Dev16uC1 = MeanForm<Op::MeanStdDev, uint16_t, 1, false>;
using Dev16uC1M = MeanForm<Op::MeanStdDev, uint16_t, 1, true>;
using Dev16uC3 = MeanForm<Op::MeanStdDev, uint16_t, 3, false>;
using Dev16uC3M = MeanForm<Op::MeanStdDev, uint16_t, 3, true>;
using Dev32fC1 = MeanForm<Op::MeanStdDev, float, 1, false>;
using Dev32fC1M = MeanForm<Op::MeanStdDev, float, 1, true>;
using Dev32fC3 = MeanForm<Op::MeanStdDev, float, 3, false>;
using Dev32fC3M = MeanForm<Op::MeanStdDev, float, 3, true>;

// The one-channel small path takes up to this many pixels, the
// three-channel one fewer; the one-channel aligned path fewer than kLarge.
constexpr int64_t kSmall = 5000;
constexpr int64_t kLarge = 100000;
// The share of the squared mean below which the variance is formed again.
constexpr double kSecondPassShare = 0.05;

// The call's image, mask and size in 64 bits; c the channel index.
template <class T>
struct Call {
    const T* src;
    int64_t step;
    const uint8_t* mask;  // null: every pixel
    int64_t maskStep;
    int64_t h, w, c;
};

// n, S and Q of one call.
struct Moments {
    int64_t n;
    double sum, squares;
};

// Through int64: exact where the integer fits, rounded in the caller's mode,
// and never -0.
inline double toDouble(__int128 v) {
    return v >= INT64_MIN && v <= INT64_MAX ? double(int64_t(v)) : double(v);
}

// 8u: Q from each row's exact squares, the rows added in 64 bits (C1R) or
// in a double. 16u: Q = Qc + C with C = 2^16·S - 2^30·w·h formed exactly,
// Qc's rows added in 64 bits (masked) or in a double.
template <class Form, class T>
Moments integerMoments(const Call<T>& k) {
    constexpr bool squares = Form::op == Op::MeanStdDev;
    ExactSums e;
    if constexpr (std::is_same_v<T, uint8_t>)
        e = exactSums_8u(k.src, k.step, k.mask, k.maskStep, k.h, k.w, Form::channels, k.c, squares);
    else e = exactSums_16u(k.src, k.step, k.mask, k.maskStep, k.h, k.w, Form::channels, k.c, squares);
    const double sum = double(e.sum);
    const bool rowsIn64 = std::is_same_v<T, uint8_t> ? (Form::channels == 1 && !Form::masked) : Form::masked;
    const double q = rowsIn64 ? toDouble(__int128(e.squares)) : e.squaresByRow;
    if constexpr (std::is_same_v<T, uint8_t>) {
        return {e.count, sum, q};
    } else {
        const __int128 correction = (__int128(e.sum) << 16) - (__int128(k.w * k.h) << 30);
        return {e.count, sum, q + toDouble(correction)};
    }
}

template <class Form>
Moments floatMoments(const Call<float>& k) {
    if constexpr (Form::op == Op::Mean) {
        Moments m{0, 0.0, 0.0};
        if constexpr (Form::channels == 1) meanKernel_32f_C1MR(k.src, k.step, k.mask, k.maskStep, k.h, k.w, &m.sum, &m.n);
        else meanKernel_32f_C3CMR(k.src, k.step, k.mask, k.maskStep, k.h, k.w, k.c, &m.sum, &m.n);
        return m;
    } else {
        FloatSums s;
        const int64_t n = k.w * k.h;
        const bool stepOf16 = k.step % 16 == 0;
        if constexpr (Form::masked && Form::channels == 1) {
            s = meanStdDevKernel_32f_C1MR(k.src, k.step, k.mask, k.maskStep, k.h, k.w);
        } else if constexpr (Form::masked) {
            s = meanStdDevKernel_32f_C3CMR(k.src, k.step, k.mask, k.maskStep, k.h, k.w, k.c);
        } else if constexpr (Form::channels == 1) {
            if (n <= kSmall || k.w < 4) s = meanStdDevSmallKernel_32f_C1R(k.src, k.step, k.h, k.w);
            else if (n >= kLarge || !isAligned(k.src, 4) || !stepOf16)
                s = meanStdDevRowPairKernel_32f_C1R(k.src, k.step, k.h, k.w);
            else s = meanStdDevAlignedKernel_32f_C1R(k.src, k.step, k.h, k.w);
        } else {
            if (n < kSmall) s = meanStdDevSmallKernel_32f_C3CR(k.src, k.step, k.h, k.w, k.c);
            else if (isAligned(k.src, 16) && stepOf16) s = meanStdDevAlignedKernel_32f_C3CR(k.src, k.step, k.h, k.w, k.c);
            else s = meanStdDevRowPairKernel_32f_C3CR(k.src, k.step, k.h, k.w, k.c);
        }
        return {s.count, s.sum, s.squares};
    }
}

// The sum of squared differences from m, in the form's second-pass order.
template <class Form>
float squaredDeviations(const Call<float>& k, float m) {
    if constexpr (Form::masked && Form::channels == 1)
        return sqrDevKernel_32f_C1MR(k.src, k.step, k.mask, k.maskStep, k.h, k.w, m);
    else if constexpr (Form::masked) return sqrDevKernel_32f_C3CMR(k.src, k.step, k.mask, k.maskStep, k.h, k.w, k.c, m);
    else if constexpr (Form::channels == 1) return sqrDevKernel_32f_C1R(k.src, k.step, k.h, k.w, m);
    else return sqrDevKernel_32f_C3CR(k.src, k.step, k.h, k.w, k.c, m);
}

inline void storeIfGiven(double* p, double v) {
    if (p != nullptr) storeElement(p, v);
}

// Checks in the form's order, then the moments and the results (which may
// lie at any byte). pMask and maskStep are ignored without a mask, coi for
// one channel, pStdDev for Mean.
template <class Form>
StatusCode meanEntry(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep,
                     ImageSize roi, int coi, double* pMean, double* pStdDev) {
    using T = typename Form::Element;
    StatusCode s = Form::op == Op::Mean ? statcheck::checkPointersAndSize({pSrc, pMask, pMean}, roi)
                   : Form::masked       ? statcheck::checkPointersAndSize({pSrc, pMask}, roi)
                                        : statcheck::checkPointersAndSize({pSrc}, roi);
    if (s == StatusOk) s = statcheck::checkSteps(Form::rule, {srcStep}, Form::masked, maskStep, roi.width);
    if (s == StatusOk) s = statcheck::checkChannel(Form::channels, coi);
    if (s != StatusOk) return s;

    const Call<T> k{pSrc, srcStep, Form::masked ? pMask : nullptr, maskStep, roi.height, roi.width,
                    Form::channels == 3 ? coi - 1 : 0};
    Moments m;
    if constexpr (std::is_same_v<T, float>) m = floatMoments<Form>(k);
    else m = integerMoments<Form>(k);
    // An empty selection divides nothing.
    if (m.n == 0) {
        storeIfGiven(pMean, 0.0);
        storeIfGiven(pStdDev, 0.0);
        return StatusOk;
    }
    const double n = double(m.n);
    const double mean = m.sum / n;
    storeIfGiven(pMean, mean);
    if constexpr (Form::op == Op::MeanStdDev) {
        double dev = std::sqrt(std::fabs(m.squares / n - mean * mean));
        if constexpr (std::is_same_v<T, float>) {
            // Q / n - mean² loses the variance where it is small against the
            // squared mean: form it again from the differences.
            if ((kSecondPassShare * mean) * mean > dev * dev)
                dev = std::sqrt(double(squaredDeviations<Form>(k, float(mean))) / n);
        }
        storeIfGiven(pStdDev, dev);
    }
    return StatusOk;
}

// The signatures of the exports.
template <class Form>
StatusCode meanC1M(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep, ImageSize roi,
                   double* pMean) {
    return meanEntry<Form>(pSrc, srcStep, pMask, maskStep, roi, 0, pMean, nullptr);
}
template <class Form>
StatusCode meanC3M(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep, ImageSize roi,
                   int coi, double* pMean) {
    return meanEntry<Form>(pSrc, srcStep, pMask, maskStep, roi, coi, pMean, nullptr);
}
template <class Form>
StatusCode devC1(const typename Form::Element* pSrc, int srcStep, ImageSize roi, double* pMean, double* pStdDev) {
    return meanEntry<Form>(pSrc, srcStep, nullptr, 0, roi, 0, pMean, pStdDev);
}
template <class Form>
StatusCode devC3(const typename Form::Element* pSrc, int srcStep, ImageSize roi, int coi, double* pMean,
                 double* pStdDev) {
    return meanEntry<Form>(pSrc, srcStep, nullptr, 0, roi, coi, pMean, pStdDev);
}
template <class Form>
StatusCode devC1M(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep, ImageSize roi,
                  double* pMean, double* pStdDev) {
    return meanEntry<Form>(pSrc, srcStep, pMask, maskStep, roi, 0, pMean, pStdDev);
}
template <class Form>
StatusCode devC3M(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep, ImageSize roi,
                  int coi, double* pMean, double* pStdDev) {
    return meanEntry<Form>(pSrc, srcStep, pMask, maskStep, roi, coi, pMean, pStdDev);
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_MEAN_C1M(NAME, FORM)                                                                                    \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, const uint8_t* pMask,              \
                                     int maskStep, ImageSize roiSize, double* pMean) {                              \
        return kbr::meanC1M<kbr::FORM>(pSrc, srcStep, pMask, maskStep, roiSize, pMean);                              \
    }
#define KBR_MEAN_C3M(NAME, FORM)                                                                                    \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, const uint8_t* pMask,              \
                                     int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pMean) {        \
        return kbr::meanC3M<kbr::FORM>(pSrc, srcStep, pMask, maskStep, roiSize, coi, pMean);                         \
    }
#define KBR_DEV_C1(NAME, FORM)                                                                                      \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, ImageSize roiSize, double* pMean,  \
                                     double* pStdDev) {                                                             \
        return kbr::devC1<kbr::FORM>(pSrc, srcStep, roiSize, pMean, pStdDev);                                        \
    }
#define KBR_DEV_C3(NAME, FORM)                                                                                      \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, ImageSize roiSize,                 \
                                     ChannelOfInterest coi, double* pMean, double* pStdDev) {                       \
        return kbr::devC3<kbr::FORM>(pSrc, srcStep, roiSize, coi, pMean, pStdDev);                                   \
    }
#define KBR_DEV_C1M(NAME, FORM)                                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, const uint8_t* pMask,              \
                                     int maskStep, ImageSize roiSize, double* pMean, double* pStdDev) {             \
        return kbr::devC1M<kbr::FORM>(pSrc, srcStep, pMask, maskStep, roiSize, pMean, pStdDev);                      \
    }
#define KBR_DEV_C3M(NAME, FORM)                                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, const uint8_t* pMask,              \
                                     int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pMean,          \
                                     double* pStdDev) {                                                             \
        return kbr::devC3M<kbr::FORM>(pSrc, srcStep, pMask, maskStep, roiSize, coi, pMean, pStdDev);                 \
    }

KBR_MEAN_C1M(kbriMean_8u_C1MR, Mean8uC1M)
KBR_MEAN_C3M(kbriMean_8u_C3CMR, Mean8uC3M)
KBR_MEAN_C1M(kbriMean_16u_C1MR, Mean16uC1M)
KBR_MEAN_C3M(kbriMean_16u_C3CMR, Mean16uC3M)
KBR_MEAN_C1M(kbriMean_32f_C1MR, Mean32fC1M)
KBR_MEAN_C3M(kbriMean_32f_C3CMR, Mean32fC3M)

KBR_DEV_C1(kbriMean_StdDev_8u_C1R, Dev8uC1)
KBR_DEV_C1M(kbriMean_StdDev_8u_C1MR, Dev8uC1M)
KBR_DEV_C3(kbriMean_StdDev_8u_C3CR, Dev8uC3)
KBR_DEV_C3M(kbriMean_StdDev_8u_C3CMR, Dev8uC3M)
KBR_DEV_C1(kbriMean_StdDev_16u_C1R, Dev16uC1)
KBR_DEV_C1M(kbriMean_StdDev_16u_C1MR, Dev16uC1M)
KBR_DEV_C3(kbriMean_StdDev_16u_C3CR, Dev16uC3)
KBR_DEV_C3M(kbriMean_StdDev_16u_C3CMR, Dev16uC3M)
KBR_DEV_C1(kbriMean_StdDev_32f_C1R, Dev32fC1)
KBR_DEV_C1M(kbriMean_StdDev_32f_C1MR, Dev32fC1M)
KBR_DEV_C3(kbriMean_StdDev_32f_C3CR, Dev32fC3)
KBR_DEV_C3M(kbriMean_StdDev_32f_C3CMR, Dev32fC3M)

#undef KBR_MEAN_C1M
#undef KBR_MEAN_C3M
#undef KBR_DEV_C1
#undef KBR_DEV_C3
#undef KBR_DEV_C1M
#undef KBR_DEV_C3M
