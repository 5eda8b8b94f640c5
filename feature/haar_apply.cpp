// Application of one Haar classifier stage at every selected pixel of a
// region: the forms without Mixed (plain integral image; offset table in
// the record's scratch area) and the Mixed forms (tilted features read from
// the tilted integral image), each for float, int32-to-float and scaled
// int32 stages.
//
// A feature's sum takes its rectangles in order, each corner combination
// ((I0 - I1) - I2) + I3 times the weight, added to the sum; the stage total
// adds the features' values in storage order. Four neighbouring pixels are
// evaluated at once, one pixel a lane, each lane in exactly that order.
//
// The record serves only where its Init built it (haarRecordInPlace): a
// copy elsewhere is refused before anything is read through it or written.
// Integral and norm images may lie at any byte address: single elements are
// read with loadElement.
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "feature/haar_record.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

// One apply form: integral element, norm element, stage value type, and
// whether tilted features read the tilted integral image.
template <class I, class N, class C, bool Mixed>
struct HaarForm {
    using Integral = I;
    using Norm = N;
    using Value = C;
    static constexpr bool mixed = Mixed;
    static constexpr bool scaled = std::is_same_v<C, int32_t>;
    // What the forms without a tilted image or a scale factor pass for them.
    static constexpr const I* kNoTilted = nullptr;
    static constexpr int kNoTiltedStep = 0;
    static constexpr int kNoScaleFactor = 0;
};

using Haar32f = HaarForm<float, float, float, false>;
using Haar32s32f = HaarForm<int32_t, float, float, false>;
using Haar32sSfs = HaarForm<int32_t, int32_t, int32_t, false>;
using Mixed32f = HaarForm<float, float, float, true>;
using Mixed32s32f = HaarForm<int32_t, float, float, true>;
using Mixed32sSfs = HaarForm<int32_t, int32_t, int32_t, true>;

// The record as one call sees it.
struct Stage {
    const uint8_t* rec;
    int64_t features, rects;
    const uint8_t* featureRecords;
    const uint8_t* rectRecords;
    uint8_t* scratch;  // only the forms without Mixed write it
};

// The parts of a record that haarRecordInPlace has accepted (the scratch
// address only for the forms that checked it).
Stage stageOf(const uint8_t* rec) {
    Stage s;
    s.rec = rec;
    s.features = haarLoad<int32_t>(rec, kHaarFeatureCount);
    s.rects = haarLoad<int32_t>(rec, kHaarRectCount);
    s.featureRecords = rec + kHaarHeaderBytes;
    s.rectRecords = s.featureRecords + kHaarFeatureBytes * s.features;
    s.scratch = const_cast<uint8_t*>(haarLoad<const uint8_t*>(rec, kHaarScratch));
    return s;
}

// Whether every corner is read at or right of and below the origin of its
// image: the caller provides the integral image only from there on. Tilted
// corners of the Mixed forms, read one row down and one column right, may
// lie one column left of the window; the forms without Mixed read every
// corner, tilted or not, from the plain image.
bool cornersReachable(const Stage& s, bool mixed) {
    int64_t rect = 0;
    for (int64_t k = 0; k < s.features; ++k) {
        const uint8_t* f = s.featureRecords + kHaarFeatureBytes * k;
        const int32_t lowest = mixed && (haarLoad<int32_t>(f, kHaarIndexWord) & 1) != 0 ? -1 : 0;
        const int32_t n = haarLoad<int32_t>(f, kHaarFeatureRects);
        for (int32_t j = 0; j < n; ++j, ++rect)
            for (int c = 0; c < 8; ++c)
                if (haarLoad<int32_t>(s.rectRecords + kHaarRectBytes * rect, 4 * c) < lowest) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Arithmetic of one rectangle and one feature
// ---------------------------------------------------------------------------

// The corner combination: float, or int32 wrapping.
inline float combine(float i0, float i1, float i2, float i3) { return ((i0 - i1) - i2) + i3; }
inline int32_t combine(int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
    return int32_t(((uint32_t(i0) - uint32_t(i1)) - uint32_t(i2)) + uint32_t(i3));
}

// Feature sums: single precision for float stages, wrapping int64 for
// scaled ones.
template <class C>
struct SumOf {
    using T = float;
};
template <>
struct SumOf<int32_t> {
    using T = int64_t;
};

template <class I, class C>
inline typename SumOf<C>::T addRect(typename SumOf<C>::T s, I comb, C weight) {
    if constexpr (std::is_same_v<C, float>) return s + float(comb) * weight;
    else return int64_t(uint64_t(s) + uint64_t(int64_t(comb) * int64_t(weight)));
}

// s shifted left by k >= 0, saturated to int64 (also for k of 64 or more).
inline int64_t shiftSaturated(int64_t s, int64_t k) {
    if (s == 0 || k == 0) return s;
    if (k >= 63) return s > 0 ? INT64_MAX : INT64_MIN;
    if (s > (INT64_MAX >> k)) return INT64_MAX;
    if (s < (INT64_MIN >> k)) return INT64_MIN;
    return int64_t(uint64_t(s) << k);
}

// The value a feature adds: the first when its sum lies below
// threshold x norm.
template <class N, class C>
inline C featureValue(typename SumOf<C>::T s, N norm, C threshold, C below, C above, int64_t shift) {
    if constexpr (std::is_same_v<C, float>) {
        return threshold * norm > s ? below : above;
    } else {
        // Without a branch on the outcome, which follows the data.
        const uint32_t isBelow = 0u - uint32_t(shiftSaturated(s, shift) < int64_t(norm) * int64_t(threshold));
        return int32_t((uint32_t(below) & isBelow) | (uint32_t(above) & ~isBelow));
    }
}

inline float addValue(float total, float v) { return total + v; }
inline int32_t addValue(int32_t total, int32_t v) { return int32_t(uint32_t(total) + uint32_t(v)); }

// ---------------------------------------------------------------------------
// The offset table
// ---------------------------------------------------------------------------

// Four int32 offsets cy * (step / 4) + cx per rectangle, in storage order;
// false (nothing written) when one does not fit.
bool writeOffsets(const Stage& s, int64_t stepElems, int32_t* table) {
    auto offset = [&](int64_t j, int c) {
        const uint8_t* r = s.rectRecords + kHaarRectBytes * j;
        return int64_t(haarLoad<int32_t>(r, 8 * c + 4)) * stepElems + haarLoad<int32_t>(r, 8 * c);
    };
    for (int64_t j = 0; j < s.rects; ++j)
        for (int c = 0; c < 4; ++c)
            if (offset(j, c) < INT32_MIN || offset(j, c) > INT32_MAX) return false;
    for (int64_t j = 0; j < s.rects; ++j)
        for (int c = 0; c < 4; ++c) table[4 * j + c] = int32_t(offset(j, c));
    return true;
}

// ---------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------

// Four neighbouring pixels go through the stage at once, one pixel a lane:
// every corner is then one load of four neighbouring elements, and every
// lane does exactly the operations of the single-pixel path in the same
// order. Lanes whose mask byte is 0 are computed along (their integral
// elements lie inside the caller's image) but neither their norm is read nor
// their result used.
template <class Form>
class StageRun {
public:
    using I = typename Form::Integral;
    using N = typename Form::Norm;
    using C = typename Form::Value;

    StageRun(const Stage& s, const int32_t* table, int64_t plainStep, int64_t tiltedStep, int64_t shift)
        : s_(s), table_(table), plainStep_(plainStep), tiltedStep_(tiltedStep), shift_(shift) {}

    // The stage total of one pixel; `plain` and `tilted` address its window
    // origins (tilted: the element one row down and one column right).
    C total1(const I* plain, const I* tilted, N norm) const {
        C total{};
        int64_t rect = 0;
        for (int64_t k = 0; k < s_.features; ++k) {
            Feature f = featureAt(k, plain, tilted);
            typename SumOf<C>::T sum{};
            for (int32_t j = 0; j < f.rects; ++j) {
                const int64_t r = rect + j;
                auto at = [&](int corner) { return loadElement(f.base + offset(r, corner, f.step)); };
                const I comb = combine(at(0), at(1), at(2), at(3));
                sum = addRect<I, C>(sum, comb, weight(r));
            }
            total = addValue(total, featureValue<N, C>(sum, norm, f.threshold, f.below, f.above, shift_));
            rect += f.rects;
        }
        return total;
    }

    // The totals of four neighbouring pixels.
    void total4(const I* plain, const I* tilted, const N* norms, C* totals) const {
        if constexpr (std::is_same_v<C, float>) total4Float(plain, tilted, norms, totals);
        else total4Scaled(plain, tilted, norms, totals);
    }

private:
    struct Feature {
        int32_t rects;
        const I* base;
        int64_t step;
        C threshold, below, above;
    };

    Feature featureAt(int64_t k, const I* plain, const I* tilted) const {
        const uint8_t* f = s_.featureRecords + kHaarFeatureBytes * k;
        const bool tilt = Form::mixed && (haarLoad<int32_t>(f, kHaarIndexWord) & 1) != 0;
        return {haarLoad<int32_t>(f, kHaarFeatureRects), tilt ? tilted : plain, tilt ? tiltedStep_ : plainStep_,
                haarLoad<C>(f, kHaarThreshold), haarLoad<C>(f, kHaarBelow), haarLoad<C>(f, kHaarAbove)};
    }

    // The offset of corner c of rectangle r in an image of `step` elements
    // a row: from the table when there is one (the forms without Mixed),
    // else computed in 64 bits.
    int64_t offset(int64_t r, int c, int64_t step) const {
        if (table_ != nullptr) return table_[4 * r + c];
        const uint8_t* rr = s_.rectRecords + kHaarRectBytes * r;
        return int64_t(haarLoad<int32_t>(rr, 8 * c + 4)) * step + haarLoad<int32_t>(rr, 8 * c);
    }

    C weight(int64_t r) const { return haarLoad<C>(s_.rectRecords + kHaarRectBytes * r, kHaarWeight); }

    // ((I0 - I1) - I2) + I3 of four pixels: float, or int32 wrapping.
    __m128i combine4i(const I* base, int64_t r, int64_t step) const {
        auto at = [&](int c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + offset(r, c, step))); };
        return _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(at(0), at(1)), at(2)), at(3));
    }
    __m128 combine4f(const I* base, int64_t r, int64_t step) const {
        if constexpr (std::is_same_v<I, float>) {
            auto at = [&](int c) { return _mm_loadu_ps(base + offset(r, c, step)); };
            return _mm_add_ps(_mm_sub_ps(_mm_sub_ps(at(0), at(1)), at(2)), at(3));
        } else {
            return _mm_cvtepi32_ps(combine4i(base, r, step));
        }
    }

    void total4Float(const I* plain, const I* tilted, const N* norms, float* totals) const {
        const __m128 norm = _mm_loadu_ps(norms);
        __m128 total = _mm_setzero_ps();
        int64_t rect = 0;
        for (int64_t k = 0; k < s_.features; ++k) {
            const Feature f = featureAt(k, plain, tilted);
            __m128 sum = _mm_setzero_ps();
            for (int32_t j = 0; j < f.rects; ++j)
                sum = _mm_add_ps(sum, _mm_mul_ps(combine4f(f.base, rect + j, f.step), _mm_set1_ps(weight(rect + j))));
            const __m128 below = _mm_cmpgt_ps(_mm_mul_ps(_mm_set1_ps(f.threshold), norm), sum);
            total = _mm_add_ps(total, _mm_or_ps(_mm_and_ps(below, _mm_set1_ps(f.below)),
                                                _mm_andnot_ps(below, _mm_set1_ps(f.above))));
            rect += f.rects;
        }
        _mm_storeu_ps(totals, total);
    }

    // Wrapping int32 x int32 products of four lanes in 64 bits, lanes 0 and 2
    // in `even`, 1 and 3 in `odd`: the unsigned products, less 2^32 times b
    // where a is negative and a where b is.
    static void products4(__m128i a, int32_t b, __m128i& even, __m128i& odd) {
        const __m128i bv = _mm_set1_epi32(b);
        __m128i fix = _mm_and_si128(_mm_srai_epi32(a, 31), bv);
        if (b < 0) fix = _mm_add_epi32(fix, a);
        even = _mm_sub_epi64(_mm_mul_epu32(a, bv), _mm_slli_epi64(fix, 32));
        odd = _mm_sub_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), bv),
                            _mm_and_si128(fix, _mm_set_epi32(-1, 0, -1, 0)));
    }

    // The corner combinations and the 64-bit products and sums four at a
    // time; the comparisons lane by lane.
    void total4Scaled(const I* plain, const I* tilted, const N* norms, C* totals) const {
        int32_t total[4] = {0, 0, 0, 0};
        int64_t rect = 0;
        for (int64_t k = 0; k < s_.features; ++k) {
            const Feature f = featureAt(k, plain, tilted);
            __m128i even = _mm_setzero_si128(), odd = even;
            for (int32_t j = 0; j < f.rects; ++j) {
                __m128i pe, po;
                products4(combine4i(f.base, rect + j, f.step), weight(rect + j), pe, po);
                even = _mm_add_epi64(even, pe);
                odd = _mm_add_epi64(odd, po);
            }
            alignas(16) int64_t sum[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(sum), _mm_unpacklo_epi64(even, odd));
            _mm_store_si128(reinterpret_cast<__m128i*>(sum + 2), _mm_unpackhi_epi64(even, odd));
            for (int l = 0; l < 4; ++l)
                total[l] = addValue(total[l], featureValue<N, C>(sum[l], norms[l], f.threshold, f.below, f.above, shift_));
            rect += f.rects;
        }
        for (int l = 0; l < 4; ++l) totals[l] = total[l];
    }

    const Stage& s_;
    const int32_t* table_;
    int64_t plainStep_, tiltedStep_, shift_;
};

template <class Form>
StatusCode apply(const typename Form::Integral* pSrc, int srcStep, const typename Form::Integral* pTilt, int tiltStep,
                 const typename Form::Norm* pNorm, int normStep, uint8_t* pMask, int maskStep, ImageSize roi,
                 int* pPositive, typename Form::Value threshold, const HaarClassifier* pState, int scaleFactor) {
    const uint8_t* rec = reinterpret_cast<const uint8_t*>(pState);
    using I = typename Form::Integral;
    using N = typename Form::Norm;
    using C = typename Form::Value;
    if (pSrc == nullptr || (Form::mixed && pTilt == nullptr) || pNorm == nullptr || pMask == nullptr ||
        pPositive == nullptr || rec == nullptr)
        return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t w = roi.width, h = roi.height;
    if (srcStep < 4 * w || (Form::mixed && tiltStep < 4 * w) || normStep < 4 * w || maskStep < w) return StatusBadStep;
    if (srcStep % 4 != 0 || (Form::mixed && tiltStep % 4 != 0) || normStep % 4 != 0) return StatusMisalignedStep;
    if (Form::scaled && scaleFactor > 0) return StatusBadArgument;
    if (!Form::mixed && haarLoad<const uint8_t*>(rec, kHaarScratch) == nullptr) return StatusNullPointer;
    if (!haarRecordInPlace(rec, !Form::mixed)) return StatusBadSpec;

    const Stage s = stageOf(rec);
    if (!cornersReachable(s, Form::mixed)) return StatusBadArgument;
    const int64_t plainStep = srcStep / 4, tiltedStep = Form::mixed ? tiltStep / 4 : 0;
    // The forms without Mixed write the offset table and use it while every
    // offset fits it; otherwise, like the Mixed forms, they compute 64-bit
    // offsets.
    int32_t* table = nullptr;
    if (!Form::mixed) {
        table = reinterpret_cast<int32_t*>(s.scratch);
        if (!writeOffsets(s, plainStep, table)) table = nullptr;
    }
    const StageRun<Form> run(s, table, plainStep, tiltedStep, -int64_t(scaleFactor));
    int64_t positive = 0;
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* mask = rowAt(pMask, y, maskStep);
        const N* norm = rowAt(pNorm, y, normStep);
        const I* plain = rowAt(pSrc, y, srcStep);
        // Tilted corners are read one row down and one column right.
        const I* tilted = Form::mixed ? rowAt(pTilt, y + 1, tiltStep) + 1 : nullptr;
        auto decide = [&](int64_t x, C total) {
            if (threshold > total) mask[x] = 0;
            else ++positive;
        };
        int64_t x = 0;
        for (; x + 4 <= w; x += 4) {
            uint32_t lanes;
            std::memcpy(&lanes, mask + x, 4);
            if (lanes == 0) continue;
            N norms[4] = {};
            for (int l = 0; l < 4; ++l)
                if (mask[x + l] != 0) norms[l] = loadElement(norm + x + l);
            C totals[4];
            run.total4(plain + x, Form::mixed ? tilted + x : nullptr, norms, totals);
            for (int l = 0; l < 4; ++l)
                if (mask[x + l] != 0) decide(x + l, totals[l]);
        }
        for (; x < w; ++x)
            if (mask[x] != 0)
                decide(x, run.total1(plain + x, Form::mixed ? tilted + x : nullptr, loadElement(norm + x)));
    }
    *pPositive = int(positive);
    return StatusOk;
}

// The forms without a tilted image, and those without a scale factor.
template <class Form>
StatusCode applyPlain(const typename Form::Integral* pSrc, int srcStep, const typename Form::Norm* pNorm, int normStep,
                      uint8_t* pMask, int maskStep, ImageSize roi, int* pPositive, typename Form::Value threshold,
                      const HaarClassifier* pState, int scaleFactor) {
    return apply<Form>(pSrc, srcStep, Form::kNoTilted, Form::kNoTiltedStep, pNorm, normStep, pMask, maskStep, roi,
                       pPositive, threshold, pState, scaleFactor);
}
template <class Form>
StatusCode applyUnscaled(const typename Form::Integral* pSrc, int srcStep, const typename Form::Norm* pNorm,
                         int normStep, uint8_t* pMask, int maskStep, ImageSize roi, int* pPositive,
                         typename Form::Value threshold, const HaarClassifier* pState) {
    return applyPlain<Form>(pSrc, srcStep, pNorm, normStep, pMask, maskStep, roi, pPositive, threshold, pState,
                            Form::kNoScaleFactor);
}
template <class Form>
StatusCode applyMixedUnscaled(const typename Form::Integral* pSrc, int srcStep, const typename Form::Integral* pTilt,
                              int tiltStep, const typename Form::Norm* pNorm, int normStep, uint8_t* pMask,
                              int maskStep, ImageSize roi, int* pPositive, typename Form::Value threshold,
                              const HaarClassifier* pState) {
    return apply<Form>(pSrc, srcStep, pTilt, tiltStep, pNorm, normStep, pMask, maskStep, roi, pPositive, threshold,
                       pState, Form::kNoScaleFactor);
}

}  // namespace
}  // namespace kbr

#define KBR_HAAR_APPLY_EXPORT(NAME, FORM)                                                                           \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Integral* pSrc, int srcStep, const kbr::FORM::Norm* pNorm,  \
                                     int normStep, uint8_t* pMask, int maskStep, ImageSize roiSize,               \
                                     int* pPositive, kbr::FORM::Value threshold, HaarClassifier* pState) {         \
        return kbr::applyUnscaled<kbr::FORM>(pSrc, srcStep, pNorm, normStep, pMask, maskStep, roiSize, pPositive, \
                                             threshold, pState);                                                  \
    }
#define KBR_HAAR_APPLY_MIXED_EXPORT(NAME, FORM)                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Integral* pSrc, int srcStep,                                 \
                                     const kbr::FORM::Integral* pTilt, int tiltStep, const kbr::FORM::Norm* pNorm, \
                                     int normStep, uint8_t* pMask, int maskStep, ImageSize roiSize,               \
                                     int* pPositive, kbr::FORM::Value threshold, const HaarClassifier* pState) {   \
        return kbr::applyMixedUnscaled<kbr::FORM>(pSrc, srcStep, pTilt, tiltStep, pNorm, normStep, pMask,          \
                                                  maskStep, roiSize, pPositive, threshold, pState);               \
    }

KBR_HAAR_APPLY_EXPORT(kbriApplyHaarClassifier_32f_C1R, Haar32f)
KBR_HAAR_APPLY_EXPORT(kbriApplyHaarClassifier_32s32f_C1R, Haar32s32f)
KBR_HAAR_APPLY_MIXED_EXPORT(kbriApplyMixedHaarClassifier_32f_C1R, Mixed32f)
KBR_HAAR_APPLY_MIXED_EXPORT(kbriApplyMixedHaarClassifier_32s32f_C1R, Mixed32s32f)

#undef KBR_HAAR_APPLY_EXPORT
#undef KBR_HAAR_APPLY_MIXED_EXPORT

KBR_API StatusCode KBR_CALL kbriApplyHaarClassifier_32s_C1RSfs(const int32_t* pSrc, int srcStep, const int32_t* pNorm, int normStep, uint8_t* pMask, int maskStep, ImageSize roiSize, int* pPositive, int32_t threshold, HaarClassifier* pState, int scaleFactor) { return kbr::applyPlain<kbr::Haar32sSfs>(pSrc, srcStep, pNorm, normStep, pMask, maskStep, roiSize, pPositive, threshold, pState, scaleFactor); }
KBR_API StatusCode KBR_CALL kbriApplyMixedHaarClassifier_32s_C1RSfs(const int32_t* pSrc, int srcStep, const int32_t* pTilt, int tiltStep, const int32_t* pNorm, int normStep, uint8_t* pMask, int maskStep, ImageSize roiSize, int* pPositive, int32_t threshold, const HaarClassifier* pState, int scaleFactor) { return kbr::apply<kbr::Mixed32sSfs>(pSrc, srcStep, pTilt, tiltStep, pNorm, normStep, pMask, maskStep, roiSize, pPositive, threshold, pState, scaleFactor); }
