// What a run reports beyond pass or fail: how often each status came back
// (KBR_FUZZ_STATS) and a digest of every status and written byte
// (KBR_FUZZ_DIGEST), by which two builds are compared over one corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kbrcv.h"

namespace kbrfuzz {

// With KBR_FUZZ_STATS set, a target prints at exit how often each status
// came back: a target whose calls all fail early tests little.
class StatusCounts {
public:
    static void add(StatusCode s) {
        static StatusCounts counts;
        if (counts.on_) ++counts.n_[s < -300 ? std::size_t(600) : std::size_t(s + 300)];
    }

private:
    StatusCounts() : on_(std::getenv("KBR_FUZZ_STATS") != nullptr) {}
    ~StatusCounts() {
        if (!on_) return;
        for (std::size_t i = 0; i < n_.size(); ++i)
            if (n_[i] != 0) std::fprintf(stderr, "status %d: %llu\n", int(i) - 300, static_cast<unsigned long long>(n_[i]));
    }
    bool on_;
    std::vector<uint64_t> n_ = std::vector<uint64_t>(601);
};

// With KBR_FUZZ_DIGEST set, every call's status and the bytes its outputs
// must write go into a running FNV-1a digest, printed after each input. Not
// the May bytes of specs and states, nor the address an Init hands back
// (Address): both hold heap addresses, which differ between any two builds,
// and the targets check those addresses against their blocks themselves.
class Digest {
public:
    static bool on() {
        static const bool enabled = std::getenv("KBR_FUZZ_DIGEST") != nullptr;
        return enabled;
    }
    static uint64_t& value() {
        static uint64_t h = kBasis;
        return h;
    }
    static void reset() { value() = kBasis; }
    static void add(const void* p, std::size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) value() = (value() ^ b[i]) * 1099511628211ull;
    }
    static constexpr uint64_t kBasis = 14695981039346656037ull;
};

}  // namespace kbrfuzz
