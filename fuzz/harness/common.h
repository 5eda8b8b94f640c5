// What every part of the harness uses: the input's bytes, and the stop at a
// broken contract.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace kbrfuzz {

using Bytes = std::span<const uint8_t>;

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "kbrfuzz: contract broken: %s\n", what);
    std::abort();
}

}  // namespace kbrfuzz
