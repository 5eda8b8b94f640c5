/*
 * Out-of-line helpers that change the SSE rounding field or masked x87 control bits, each
 * returning the prior word so it can be restored.
 */
#include "core/platform.h"

namespace kbr {

uint32_t setRoundingMode(uint32_t mode) {
    const uint32_t word = getMxcsr();
    // No write happens when the rounding field already matches.
    if ((word & kMxcsrRoundMask) != mode) setMxcsr((word & ~kMxcsrRoundMask) | mode);
    return word;
}

uint32_t getX87Control() { return getX87ControlWord(); }

uint32_t setX87Control(uint32_t value, uint32_t mask) {
    const uint32_t old = getX87ControlWord();
    setX87ControlWord(static_cast<uint16_t>((old & ~mask) | (value & mask)));
    return old & 0xFFFF;
}

}  // namespace kbr
