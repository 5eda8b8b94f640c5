// The SSE3 set's row sums over 16s rows (pipeline_instances.h).
#include "filter/pipeline/pipeline_instances.h"

namespace kbr {

KBR_PIPELINE_ROW_SUMS_16S(KBR_PIPELINE_INSTANCE, pipeline::Sse3SetLanes)

}  // namespace kbr
