// Accumulation into a one-channel float image: Add, AddSquare, AddProduct
// and AddWeighted from 8u, 16u and 32f sources, in place with and without a
// mask, and the running average written to a separate destination.
//
// One traits record per export (source type, operation, mask, streaming
// factor), one generic entry that checks the arguments in the family's
// order, and one region kernel that runs the operation sixteen, then four
// pixels at a time with a scalar rest. Every pixel is independent, so the split changes
// no value.
#include <cstdint>

#include <emmintrin.h>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/platform.h"
#include "core/rows.h"
#include "core/store_mode.h"
#include "core/stream_decision.h"
#include "core/vector_select.h"
#include "kbrcv/statistics.h"
#include "statistics/accumulate_lanes.h"

namespace kbr {
namespace {

// The per-pixel operations, each a single-precision rounding per step in
// the order written and never fused (the library is built without
// contraction). s1, s2 are the source values as floats, acc the running
// value. 8u squares and products are at most 65025, so the float product is
// the exact integer product; 16u ones are rounded once, as specified.
struct AddOp {
    static constexpr int sources = 1;
    static __m128 vec(__m128 s1, __m128, __m128 acc, __m128) { return _mm_add_ps(s1, acc); }
    static float one(float s1, float, float acc, float) { return s1 + acc; }
};
struct SquareOp {
    static constexpr int sources = 1;
    static __m128 vec(__m128 s1, __m128, __m128 acc, __m128) { return _mm_add_ps(_mm_mul_ps(s1, s1), acc); }
    static float one(float s1, float, float acc, float) { return s1 * s1 + acc; }
};
struct ProductOp {
    static constexpr int sources = 2;
    static __m128 vec(__m128 s1, __m128 s2, __m128 acc, __m128) { return _mm_add_ps(_mm_mul_ps(s1, s2), acc); }
    static float one(float s1, float s2, float acc, float) { return s1 * s2 + acc; }
};
// acc + alpha (s - acc) as a difference, a product and a sum, not as
// acc (1 - alpha) + s alpha: the two differ in the last bits.
struct WeightedOp {
    static constexpr int sources = 1;
    static __m128 vec(__m128 s1, __m128, __m128 acc, __m128 alpha) {
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(s1, acc), alpha), acc);
    }
    static float one(float s1, float, float acc, float alpha) { return (s1 - acc) * alpha + acc; }
};

// Where the running value comes from: the accumulator itself (in place), or
// source 2 with the result in a separate destination (the running average
// of kbriAddWeighted_32f_C1R).
enum class Target { InPlace, Separate };

// One export. StreamFactor: bytes a pixel counted against the largest cache
// to choose non-temporal stores (0: never streams).
template <class S, class Op, bool Masked, int64_t StreamFactor = 0, Target T = Target::InPlace>
struct AccumulateForm {
    using Src = S;
    using Operation = Op;
    static constexpr bool masked = Masked;
    static constexpr int64_t streamFactor = StreamFactor;
    static constexpr bool separate = T == Target::Separate;
    static constexpr bool twoSources = Op::sources == 2 || separate;
    static constexpr bool floatSource = sizeof(S) == sizeof(float);
    // 16u steps must hold whole elements; 32f ones are tested beside the
    // accumulator's.
    static constexpr bool oddStepFails = sizeof(S) == sizeof(uint16_t);
};

constexpr int64_t kFloatBytes = sizeof(float);

// Rows [0, height) of the region; the fence ends every call that streamed.
template <class Form>
void accumulateRegion(const typename Form::Src* pSrc1, int64_t step1, const typename Form::Src* pSrc2, int64_t step2,
                      const uint8_t* pMask, int64_t maskStep, float* pAcc, int64_t accStep, int64_t width,
                      int64_t height, float alpha, bool stream) {
    using Op = typename Form::Operation;
    using S = typename Form::Src;
    const StreamFence fence(stream);
    const __m128 va = _mm_set1_ps(alpha);
    for (int64_t y = 0; y < height; ++y) {
        const S* s1 = rowAt(pSrc1, y, step1);
        const S* s2 = Form::twoSources ? rowAt(pSrc2, y, step2) : s1;
        const uint8_t* m = Form::masked ? rowAt(pMask, y, maskStep) : nullptr;
        float* out = rowAt(pAcc, y, accStep);
        const float* in = Form::separate ? reinterpret_cast<const float*>(s2) : out;
        bool streamRow = stream && isAligned16(out);
        if constexpr (Form::floatSource) streamRow = streamRow && isAligned16(s1) && isAligned16(s2);
        const StoreMode mode = streamRow ? StoreMode::Stream : StoreMode::Unaligned;

        int64_t x = 0;
        for (; x + 16 <= width; x += 16) {
            __m128 a[4], b[4], zero[4];
            lanes::floats16(s1 + x, a);
            if constexpr (Form::twoSources) lanes::floats16(s2 + x, b);
            if constexpr (Form::masked) lanes::zeroLanes16(m + x, zero);
            for (int j = 0; j < 4; ++j) {
                const __m128 acc = _mm_loadu_ps(in + x + 4 * j);
                __m128 r = Op::vec(a[j], Form::twoSources ? b[j] : a[j], acc, va);
                if constexpr (Form::masked) r = simd::blend(zero[j], acc, r);
                storeVector(out + x + 4 * j, r, mode);
            }
        }
        for (; x + 4 <= width; x += 4) {
            const __m128 acc = _mm_loadu_ps(in + x);
            __m128 r = Op::vec(lanes::floats4(s1 + x), lanes::floats4(s2 + x), acc, va);
            // A blend, not an added zero: unselected pixels keep their bits.
            if constexpr (Form::masked) r = simd::blend(lanes::zeroLanes4(m + x), acc, r);
            storeVector(out + x, r, mode);
        }
        for (; x < width; ++x) {
            if (Form::masked && m[x] == 0) continue;
            const float r = Op::one(float(loadElement(s1 + x)), float(loadElement(s2 + x)), loadElement(in + x), alpha);
            storeElement(out + x, r);
        }
    }
}

// Checks in the family's order, then the stream choice and the kernel.
// pSrc2 and step2 are ignored with one source, pMask and maskStep without
// a mask.
template <class Form>
StatusCode accumulate(const typename Form::Src* pSrc1, int step1, const typename Form::Src* pSrc2, int step2,
                      const uint8_t* pMask, int maskStep, float* pAcc, int accStep, ImageSize roi, float alpha) {
    constexpr bool two = Form::twoSources;
    if (pSrc1 == nullptr || (two && pSrc2 == nullptr) || (Form::masked && pMask == nullptr) || pAcc == nullptr)
        return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t width = roi.width;
    const int64_t srcRow = width * int64_t(sizeof(typename Form::Src));
    if (step1 < srcRow || (two && step2 < srcRow)) return StatusBadStep;
    if (Form::oddStepFails && (step1 % 2 != 0 || (two && step2 % 2 != 0))) return StatusMisalignedStep;
    if (Form::masked && maskStep < width) return StatusBadStep;
    if (accStep < width * kFloatBytes) return StatusBadStep;
    const bool floatStepOff = Form::floatSource && (step1 % kFloatBytes != 0 || (two && step2 % kFloatBytes != 0));
    if (accStep % kFloatBytes != 0 || floatStepOff) return StatusMisalignedStep;

    const bool stream =
        Form::streamFactor > 0 && reachesCacheSize(__int128(Form::streamFactor) * width * roi.height, 0);
    accumulateRegion<Form>(pSrc1, step1, pSrc2, step2, pMask, maskStep, pAcc, accStep, width, roi.height, alpha,
                           stream);
    return StatusOk;
}

// ---------------------------------------------------------------------------
// The forms
// ---------------------------------------------------------------------------

using Add8u = AccumulateForm<uint8_t, AddOp, false>;
using Add8uM = AccumulateForm<uint8_t, AddOp, true>;
using Add16u = AccumulateForm<uint16_t, AddOp, false>;
using Add16uM = AccumulateForm<uint16_t, AddOp, true>;
using Add32fM = AccumulateForm<float, AddOp, true>;
using Square8u = AccumulateForm<uint8_t, SquareOp, false>;
using Square8uM = AccumulateForm<uint8_t, SquareOp, true>;
using Square16u = AccumulateForm<uint16_t, SquareOp, false>;
using Square16uM = AccumulateForm<uint16_t, SquareOp, true>;
using Square32f = AccumulateForm<float, SquareOp, false>;
using Square32fM = AccumulateForm<float, SquareOp, true, 12>;
using Product8u = AccumulateForm<uint8_t, ProductOp, false>;
using Product8uM = AccumulateForm<uint8_t, ProductOp, true, 7>;
using Product16u = AccumulateForm<uint16_t, ProductOp, false>;
using Product16uM = AccumulateForm<uint16_t, ProductOp, true, 9>;
using Product32f = AccumulateForm<float, ProductOp, false>;
using Product32fM = AccumulateForm<float, ProductOp, true, 13>;
using Weighted8u = AccumulateForm<uint8_t, WeightedOp, false>;
using Weighted8uM = AccumulateForm<uint8_t, WeightedOp, true, 5>;
using Weighted16u = AccumulateForm<uint16_t, WeightedOp, false>;
using Weighted16uM = AccumulateForm<uint16_t, WeightedOp, true, 7>;
using Weighted32f = AccumulateForm<float, WeightedOp, false>;
using Weighted32fM = AccumulateForm<float, WeightedOp, true, 9>;
using Weighted32fTo = AccumulateForm<float, WeightedOp, false, 0, Target::Separate>;

// Weight of the forms without one: never read.
constexpr float kNoAlpha = 0.0f;

}  // namespace
}  // namespace kbr

// The exports by shape: full name, form, source type.
#define KBR_ACC_IR(name, FORM, T)                                                                          \
    KBR_API StatusCode KBR_CALL name(const T* pSrc, int srcStep, float* pSrcDst, int srcDstStep,          \
                                     ImageSize roiSize) {                                                  \
        return kbr::accumulate<kbr::FORM>(pSrc, srcStep, nullptr, 0, nullptr, 0, pSrcDst, srcDstStep, roiSize, \
                                          kbr::kNoAlpha);                                                  \
    }
#define KBR_ACC_IMR(name, FORM, T)                                                                         \
    KBR_API StatusCode KBR_CALL name(const T* pSrc, int srcStep, const uint8_t* pMask, int maskStep,       \
                                     float* pSrcDst, int srcDstStep, ImageSize roiSize) {                  \
        return kbr::accumulate<kbr::FORM>(pSrc, srcStep, nullptr, 0, pMask, maskStep, pSrcDst, srcDstStep, \
                                          roiSize, kbr::kNoAlpha);                                         \
    }
#define KBR_ACC_PRODUCT_IR(name, FORM, T)                                                                  \
    KBR_API StatusCode KBR_CALL name(const T* pSrc1, int src1Step, const T* pSrc2, int src2Step,           \
                                     float* pSrcDst, int srcDstStep, ImageSize roiSize) {                  \
        return kbr::accumulate<kbr::FORM>(pSrc1, src1Step, pSrc2, src2Step, nullptr, 0, pSrcDst, srcDstStep, \
                                          roiSize, kbr::kNoAlpha);                                         \
    }
#define KBR_ACC_PRODUCT_IMR(name, FORM, T)                                                                 \
    KBR_API StatusCode KBR_CALL name(const T* pSrc1, int src1Step, const T* pSrc2, int src2Step,           \
                                     const uint8_t* pMask, int maskStep, float* pSrcDst, int srcDstStep,   \
                                     ImageSize roiSize) {                                                  \
        return kbr::accumulate<kbr::FORM>(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, pSrcDst,      \
                                          srcDstStep, roiSize, kbr::kNoAlpha);                             \
    }
#define KBR_ACC_WEIGHTED_IR(name, FORM, T)                                                                 \
    KBR_API StatusCode KBR_CALL name(const T* pSrc, int srcStep, float* pSrcDst, int srcDstStep,          \
                                     ImageSize roiSize, float alpha) {                                     \
        return kbr::accumulate<kbr::FORM>(pSrc, srcStep, nullptr, 0, nullptr, 0, pSrcDst, srcDstStep, roiSize, \
                                          alpha);                                                          \
    }
#define KBR_ACC_WEIGHTED_IMR(name, FORM, T)                                                                \
    KBR_API StatusCode KBR_CALL name(const T* pSrc, int srcStep, const uint8_t* pMask, int maskStep,       \
                                     float* pSrcDst, int srcDstStep, ImageSize roiSize, float alpha) {     \
        return kbr::accumulate<kbr::FORM>(pSrc, srcStep, nullptr, 0, pMask, maskStep, pSrcDst, srcDstStep, \
                                          roiSize, alpha);                                                 \
    }
// Source 1 is the new image, source 2 the running average.
#define KBR_ACC_WEIGHTED_R(name, FORM, T)                                                                  \
    KBR_API StatusCode KBR_CALL name(const T* pSrc1, int src1Step, const T* pSrc2, int src2Step, float* pDst, \
                                     int dstStep, ImageSize roiSize, float alpha) {                        \
        return kbr::accumulate<kbr::FORM>(pSrc1, src1Step, pSrc2, src2Step, nullptr, 0, pDst, dstStep,      \
                                          roiSize, alpha);                                                 \
    }

KBR_ACC_IR(kbriAdd_8u32f_C1IR, Add8u, uint8_t)
KBR_ACC_IMR(kbriAdd_8u32f_C1IMR, Add8uM, uint8_t)
KBR_ACC_IR(kbriAdd_16u32f_C1IR, Add16u, uint16_t)
KBR_ACC_IMR(kbriAdd_16u32f_C1IMR, Add16uM, uint16_t)
KBR_ACC_IMR(kbriAdd_32f_C1IMR, Add32fM, float)

KBR_ACC_IR(kbriAddSquare_8u32f_C1IR, Square8u, uint8_t)
KBR_ACC_IMR(kbriAddSquare_8u32f_C1IMR, Square8uM, uint8_t)
KBR_ACC_IR(kbriAddSquare_16u32f_C1IR, Square16u, uint16_t)
KBR_ACC_IMR(kbriAddSquare_16u32f_C1IMR, Square16uM, uint16_t)
KBR_ACC_IR(kbriAddSquare_32f_C1IR, Square32f, float)
KBR_ACC_IMR(kbriAddSquare_32f_C1IMR, Square32fM, float)

KBR_ACC_PRODUCT_IR(kbriAddProduct_8u32f_C1IR, Product8u, uint8_t)
KBR_ACC_PRODUCT_IMR(kbriAddProduct_8u32f_C1IMR, Product8uM, uint8_t)
KBR_ACC_PRODUCT_IR(kbriAddProduct_16u32f_C1IR, Product16u, uint16_t)
KBR_ACC_PRODUCT_IMR(kbriAddProduct_16u32f_C1IMR, Product16uM, uint16_t)
KBR_ACC_PRODUCT_IR(kbriAddProduct_32f_C1IR, Product32f, float)
KBR_ACC_PRODUCT_IMR(kbriAddProduct_32f_C1IMR, Product32fM, float)

KBR_ACC_WEIGHTED_IR(kbriAddWeighted_8u32f_C1IR, Weighted8u, uint8_t)
KBR_ACC_WEIGHTED_IMR(kbriAddWeighted_8u32f_C1IMR, Weighted8uM, uint8_t)
KBR_ACC_WEIGHTED_IR(kbriAddWeighted_16u32f_C1IR, Weighted16u, uint16_t)
KBR_ACC_WEIGHTED_IMR(kbriAddWeighted_16u32f_C1IMR, Weighted16uM, uint16_t)
KBR_ACC_WEIGHTED_IR(kbriAddWeighted_32f_C1IR, Weighted32f, float)
KBR_ACC_WEIGHTED_IMR(kbriAddWeighted_32f_C1IMR, Weighted32fM, float)
KBR_ACC_WEIGHTED_R(kbriAddWeighted_32f_C1R, Weighted32fTo, float)

#undef KBR_ACC_IR
#undef KBR_ACC_IMR
#undef KBR_ACC_PRODUCT_IR
#undef KBR_ACC_PRODUCT_IMR
#undef KBR_ACC_WEIGHTED_IR
#undef KBR_ACC_WEIGHTED_IMR
#undef KBR_ACC_WEIGHTED_R
