// Forced inlining for the lane operations and loop bodies of the kernel
// engines: the SSE3 and AVX2 units instantiate the same engine templates,
// and a helper left out of line would cost a call per vector (or, shared by
// name, carry one tier's instructions into the other).
#pragma once

#define KBR_INLINE [[gnu::always_inline]] inline
#define KBR_LANE [[gnu::always_inline]] static
