// The pair counts that the row and column engines (gaussian_row_engine.h,
// gaussian_column_engine.h) compile into their any-size members.
#pragma once

#include <utility>

namespace kbr::gauss {

// The any-size members up to this many pairs run with their pair count
// known at compile time: the same operations, in registers and unrolled.
constexpr int kCompiledPairs = 7;

// Calls f.operator()<n>() for the n of First .. Last that equals r; false
// when none does.
template <int First, int Last, class F>
[[gnu::always_inline]] inline bool withPairCount(int r, F&& f) {
    return [&]<int... I>(std::integer_sequence<int, I...>) {
        return ((r == First + I ? (f.template operator()<First + I>(), true) : false) || ...);
    }(std::make_integer_sequence<int, Last - First + 1>());
}

}  // namespace kbr::gauss
