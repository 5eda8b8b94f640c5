// The column steps of the unsigned 16-bit pipeline: the kernels of
// column_16u_engine.h in the set of the tier in use.
#include <cstdint>

#include "filter/pipeline/column.h"
#include "filter/pipeline/pipeline_kernels.h"

namespace kbr {

StatusCode columnPipeline3_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor) {
    return pipelineKernels().column3_16u(ppSrc, pDst, dstStep, size, pKernel, divisor);
}

StatusCode columnPipeline5_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor) {
    return pipelineKernels().column5_16u(ppSrc, pDst, dstStep, size, pKernel, divisor);
}

StatusCode columnPipelineN_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int kernelSize, int divisor) {
    return pipelineKernels().columnN_16u(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
}

}  // namespace kbr
