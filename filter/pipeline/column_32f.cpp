// The column steps of the single-precision pipeline: the kernels of
// column_32f_engine.h in the set of the tier in use.
#include "filter/pipeline/column.h"
#include "filter/pipeline/pipeline_kernels.h"

namespace kbr {

StatusCode columnPipeline3_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                               const float* pKernel) {
    return pipelineKernels().column3_32f(ppSrc, pDst, dstStep, size, pKernel);
}

StatusCode columnPipeline5_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                               const float* pKernel) {
    return pipelineKernels().column5_32f(ppSrc, pDst, dstStep, size, pKernel);
}

StatusCode columnPipelineN_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                               const float* pKernel, int kernelSize) {
    return pipelineKernels().columnN_32f(ppSrc, pDst, dstStep, size, pKernel, kernelSize);
}

}  // namespace kbr
