// The AVX2 set's rounded 8u-to-16s and low-precision row kernels (pipeline_instances.h).
#include "filter/pipeline/pipeline_instances.h"
#include "filter/pipeline/pipeline_lanes_avx2.h"

namespace kbr {

KBR_PIPELINE_ROW_INTEGER(KBR_PIPELINE_INSTANCE, avx2::PipelineLanes8)

}  // namespace kbr
