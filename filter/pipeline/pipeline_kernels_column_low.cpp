// The SSE3 set's low-precision columns (pipeline_instances.h).
#include "filter/pipeline/pipeline_instances.h"

namespace kbr {

KBR_PIPELINE_COLUMN_LOW(KBR_PIPELINE_INSTANCE, pipeline::Sse3SetLanes)

}  // namespace kbr
