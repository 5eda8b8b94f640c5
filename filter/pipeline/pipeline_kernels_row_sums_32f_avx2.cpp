// The AVX2 set's row sums over 32f rows (pipeline_instances.h).
#include "filter/pipeline/pipeline_instances.h"
#include "filter/pipeline/pipeline_lanes_avx2.h"

namespace kbr {

KBR_PIPELINE_ROW_SUMS_32F(KBR_PIPELINE_INSTANCE, avx2::PipelineLanes8)

}  // namespace kbr
