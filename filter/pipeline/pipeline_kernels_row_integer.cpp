// The SSE3 set's rounded 8u-to-16s and low-precision row kernels (pipeline_instances.h).
#include "filter/pipeline/pipeline_instances.h"

namespace kbr {

KBR_PIPELINE_ROW_INTEGER(KBR_PIPELINE_INSTANCE, pipeline::Sse3SetLanes)

}  // namespace kbr
