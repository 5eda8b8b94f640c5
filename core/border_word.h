// The border word: the low four bits name how pixels beyond the ROI are
// built, bits 4 to 7 name the sides whose pixels lie in readable memory
// instead. These are the questions every filter asks of it, answered once.
#pragma once

#include "kbrcv/types.h"

namespace kbr {

constexpr int borderKind(int word) { return word & 0xF; }

// All four sides lie in memory: no pixel is built, whatever the kind.
constexpr bool readsAllSides(int word) { return (word & BorderReadAll) == BorderReadAll; }

// The kinds the linear filters build: repeated edge, reflection about the
// edge pixel, a fixed value.
constexpr bool isRepeatReflectFixedKind(int word) {
    const int kind = borderKind(word);
    return kind == BorderRepeatEdge || kind == BorderReflect || kind == BorderFixedValue;
}

// The words the linear filters accept: at most 255 (as unsigned), and either
// exactly BorderReadAll or one of the kinds above with any side flags.
constexpr bool isFilterBorderWord(int word) {
    if (unsigned(word) > 0xFFu) return false;
    return word == BorderReadAll || isRepeatReflectFixedKind(word);
}

}  // namespace kbr
