// The column steps over 16s rows with 8s, 8u or 16s results: the kernels of
// column_16s_engine.h in the set of the tier in use.
#include <cstdint>

#include "filter/pipeline/column.h"
#include "filter/pipeline/pipeline_kernels.h"

namespace kbr {

// Dispatches to the 3-tap kernel of the tier's set, which aligns pBuffer up to 16 bytes and keeps
// two scaled float rows of the width rounded up to 4 there; for example, width 10 uses 2 * 12
// floats after the alignment.
StatusCode columnPipeline3_16s8s(const int16_t* const* ppSrc, int8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int divisor, uint8_t* pBuffer) {
    return pipelineKernels().column3_16s8s(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);
}
// The 5-tap kernel ignores pBuffer, and its body ends at W & ~7 only when all five source rows are
// 16-byte aligned, else at W & ~3. Columns in between take the truncating tail formula, so the
// same data at other addresses can give different results.
StatusCode columnPipeline5_16s8s(const int16_t* const* ppSrc, int8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int divisor, uint8_t* pBuffer) {
    return pipelineKernels().column5_16s8s(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);
}
// kernelSize is passed through unchecked; bodies cover W & ~15, lengths up to 32 go through the
// strip ring, and longer ones convert each sample once per tap.
StatusCode columnPipelineN_16s8s(const int16_t* const* ppSrc, int8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer) {
    return pipelineKernels().columnN_16s8s(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor, pBuffer);
}
// Same buffer needs as the 8s form; results saturate to 0..255.
StatusCode columnPipeline3_16s8u(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int divisor, uint8_t* pBuffer) {
    return pipelineKernels().column3_16s8u(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);
}
StatusCode columnPipeline5_16s8u(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int divisor, uint8_t* pBuffer) {
    return pipelineKernels().column5_16s8u(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);
}
StatusCode columnPipelineN_16s8u(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer) {
    return pipelineKernels().columnN_16s8u(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor, pBuffer);
}
// For 16s results the 5-tap body end also depends on the destination row's 16-byte alignment.
StatusCode columnPipeline3_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int divisor, uint8_t* pBuffer) {
    return pipelineKernels().column3_16s(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);
}
StatusCode columnPipeline5_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int divisor, uint8_t* pBuffer) {
    return pipelineKernels().column5_16s(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);
}
StatusCode columnPipelineN_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer) {
    return pipelineKernels().columnN_16s(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor, pBuffer);
}

}  // namespace kbr
