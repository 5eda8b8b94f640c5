// Accumulation into a one-channel float image: Add, AddSquare, AddProduct
// and AddWeighted from 8u, 16u and 32f sources, in place with and without a
// mask, and the running average written to a separate destination.
//
// One traits record per export (accumulate_engine.h: source type,
// operation, mask, streaming factor), one generic entry here that checks the
// arguments in the family's order, and one region kernel per form and tier
// that runs the operation a block of four registers, then one register at a
// time, with a scalar rest. Every pixel is independent, so the split changes
// no value. Masked blocks with no pixel selected are left as they are, and
// blocks with every pixel selected skip the blend.
#include <cstdint>

#include "core/export.h"
#include "core/lanes128.h"
#include "core/simd_tier.h"
#include "core/stream_decision.h"
#include "kbrcv/statistics.h"
#include "statistics/accumulate_engine.h"
#include "statistics/accumulate_kernels.h"

namespace kbr {
namespace {

using namespace accum;

// The one place the family reads the tier.
const AccumulateKernelSet& kernels() {
    return useAvx2() ? avx2::accumulateKernels : AccumulateTier<AccLanes128<simd::Sse3Tier>>::kSet;
}

constexpr int64_t kFloatBytes = sizeof(float);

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
    kernels().form[Form::index](pSrc1, step1, pSrc2, step2, pMask, maskStep, pAcc, accStep, width, roi.height,
                                alpha, stream);
    return StatusOk;
}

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
