// The AVX2 kernel set of the row and column stages: the engines of
// pipeline_engine.h over eight float lanes (pipeline_lanes_avx2.h). Every
// output takes the operations, in the order, of the SSE3 set, so the bits
// are the same. The kernels are built by the group units
// (pipeline_instances.h); this unit only gathers their addresses.
#include "filter/pipeline/pipeline_instances.h"
#include "filter/pipeline/pipeline_kernels.h"
#include "filter/pipeline/pipeline_lanes_avx2.h"

namespace kbr {

KBR_PIPELINE_ALL(KBR_PIPELINE_EXTERN, avx2::PipelineLanes8)

namespace avx2 {

const PipelineKernels pipelineKernelSet = PipelineTier<PipelineLanes8>::kSet;

}  // namespace avx2
}  // namespace kbr
