// The SSE3 set's 32f row kernels (pipeline_instances.h).
#include "filter/pipeline/pipeline_instances.h"

namespace kbr {

KBR_PIPELINE_ROW_32F(KBR_PIPELINE_INSTANCE, pipeline::Sse3SetLanes)

}  // namespace kbr
