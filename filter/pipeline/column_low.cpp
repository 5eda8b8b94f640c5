// The low-precision column steps: the kernels of column_low_engine.h in the
// set of the tier in use. The 5-tap step picks the symmetric kernels with
// divisor 16 by the alignment of the caller's rows.
#include <cstdint>

#include "core/align.h"
#include "core/platform.h"
#include "filter/pipeline/column.h"
#include "filter/pipeline/column_low_engine.h"
#include "filter/pipeline/pipeline_kernels.h"

namespace kbr {

// Forwards to the 3-tap low-precision kernel of the tier in use; this step has no failure path and
// always reports StatusOk.
StatusCode columnPipeline3_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                                   const int16_t* pKernel, int divisor) {
    pipelineKernels().column3_Low(ppSrc, pDst, dstStep, size, pKernel, divisor);
    return StatusOk;
}

// Symmetric 5-tap kernels with divisor 16 and at least three output rows go to the sym16 kernels;
// any other 5-tap kernel goes to the general low-precision kernel.
StatusCode columnPipeline5_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                                   const int16_t* pKernel, int divisor, uint8_t* pBuffer) {
    const PipelineKernels& kernels = pipelineKernels();
    // pBuffer moved up to a 32-byte boundary, because the buffered kernels need their six
    // partial-sum stripes there.
    int16_t* stripes = alignUp<int16_t>(pBuffer, 0, 32);
    const int w = size.width, h = size.height;
    // Output row y reads source rows y to y+4, so h output rows need h + 4 source row pointers.
    const bool rowsAligned = columnlow::allAligned(ppSrc, h + 4);
    const int16_t* k = pKernel;
    // The sym16 kernels read only k0, k1 and k2, so the mirrored taps must be checked here.
    if (k[0] == k[4] && k[1] == k[3] && divisor == 16 && h >= 3) {
        // With pDst 16-byte aligned and a step that is a multiple of 8 elements (16 bytes), every
        // destination row is 16-byte aligned, as the direct forms require.
        if (isAligned16(pDst) && dstStep % 8 == 0) {
            // For example, 512 x 512 is exactly 262144 and is not large, while 513 x 512 streams.
            const bool large = int64_t(w) * h > columnlow::kStreamThreshold;
            const ColumnLowDirect direct = rowsAligned ? (large ? kernels.sym16AlignedStream : kernels.sym16Aligned)
                                                       : (large ? kernels.sym16Stream : kernels.sym16Plain);
            direct(ppSrc, pDst, dstStep, w, h, k);
        } else {
            // Bytes from the end of one row to the start of the next; for example, dstStep 100 and
            // w 90 give 20 bytes.
            const int64_t gap = (int64_t(dstStep) - w) * 2;
            (rowsAligned ? kernels.sym16BufferedAligned : kernels.sym16Buffered)(ppSrc, pDst, gap, w, h, k, stripes);
        }
        return StatusOk;
    }
    kernels.column5_Low(ppSrc, pDst, dstStep, size, pKernel, divisor);
    return StatusOk;
}

StatusCode columnPipelineN_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                                   const int16_t* pKernel, int kernelSize, int divisor) {
    pipelineKernels().columnN_Low(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    return StatusOk;
}

}  // namespace kbr
