// The SSE3 set's 16u and 32f columns (pipeline_instances.h).
#include "filter/pipeline/pipeline_instances.h"

namespace kbr {

KBR_PIPELINE_COLUMN_16U_32F(KBR_PIPELINE_INSTANCE, pipeline::Sse3SetLanes)

}  // namespace kbr
