// The SSE3 kernel set of the row and column stages, and the choice of the
// set for the tier in use.
#include "filter/pipeline/pipeline_kernels.h"

#include "core/simd_tier.h"
#include "filter/pipeline/pipeline_engine.h"
#include "filter/pipeline/pipeline_lanes.h"

namespace kbr {
namespace {

using Sse3 = PipelineTier<pipeline::Lanes4<simd::Sse3Tier>>;

}  // namespace

const PipelineKernels& pipelineKernels() { return useAvx2() ? avx2::pipelineKernelSet : Sse3::kSet; }

// The SSE3 tables under their own names.
const RowImageKernel_32f (&rowImage3Table_32f_C1)[5] = Sse3::kSet.rowImage3;
const RowImageKernel_32f (&rowImage5Table_32f_C1)[5] = Sse3::kSet.rowImage5;
const RowImageKernel_32f (&rowImage5SymTable_32f_C1)[5] = Sse3::kSet.rowImage5Sym;

}  // namespace kbr
