// The SSE3 kernel set of the row and column stages, and the choice of the
// set for the tier in use. The kernels are built by the group units
// (pipeline_instances.h); this unit only gathers their addresses.
#include "filter/pipeline/pipeline_kernels.h"

#include "core/simd_tier.h"
#include "filter/pipeline/pipeline_instances.h"

namespace kbr {

KBR_PIPELINE_ALL(KBR_PIPELINE_EXTERN, pipeline::Sse3SetLanes)

namespace {

using Sse3 = PipelineTier<pipeline::Sse3SetLanes>;

}  // namespace

const PipelineKernels& pipelineKernels() { return useAvx2() ? avx2::pipelineKernelSet : Sse3::kSet; }

// The SSE3 tables under their own names.
const RowImageKernel_32f (&rowImage3Table_32f_C1)[5] = Sse3::kSet.rowImage3;
const RowImageKernel_32f (&rowImage5Table_32f_C1)[5] = Sse3::kSet.rowImage5;
const RowImageKernel_32f (&rowImage5SymTable_32f_C1)[5] = Sse3::kSet.rowImage5Sym;

}  // namespace kbr
