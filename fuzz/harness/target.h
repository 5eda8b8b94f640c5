// Seeds and the entry points: KBR_FUZZ_TARGET makes a target's libFuzzer
// entry points from its Call, fields, seeds and run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common.h"
#include "digest.h"
#include "input.h"

namespace kbrfuzz {

// Writes each seed as the file seed-<index> in `dir`, the Call's fields encoded by Writer, the
// inverse of Reader, so that the entry point decodes each file back to the same Call; a size that
// no decodeDim case yields stops the run through fail.
template <class Call, class Fields>
void writeSeeds(const char* dir, const std::vector<Call>& seeds, Fields fields) {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        Writer w;
        // A copy, because `fields` takes the Call by non-const reference: the same template fills
        // it when reading.
        Call c = seeds[i];
        fields(w, c);
        // A little pixel data after the fields.
        for (int j = 0; j < 64; ++j) w.byte(uint8_t(j * 29 + 7));
        // Files are opened with "wb", so a seed of the same index from an earlier run is replaced.
        const std::string path = std::string(dir) + "/seed-" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) fail("cannot write a seed file");
        std::fwrite(w.out.data(), 1, w.out.size(), f);
        std::fclose(f);
    }
}

}  // namespace kbrfuzz

// LLVMFuzzerInitialize, with KBR_FUZZ_WRITE_SEEDS naming a directory, writes the seeds and exits
// before any input runs. LLVMFuzzerTestOneInput decodes the fields with a Reader, which yields 0
// for bytes past the input's end, so a short input still makes a full Call. It prints them when
// KBR_FUZZ_PRINT is set, resets the digest so that the printed value covers this input alone, and
// hands the undecoded rest to RUN as pixel data. It always returns 0.
#define KBR_FUZZ_TARGET(CALL, FIELDS, SEEDS, RUN)                                                     \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                                \
        if (const char* dir = std::getenv("KBR_FUZZ_WRITE_SEEDS")) {                                   \
            kbrfuzz::writeSeeds<CALL>(dir, SEEDS, [](auto& io, CALL& c) { FIELDS(io, c); });            \
            std::exit(0);                                                                               \
        }                                                                                               \
        return 0;                                                                                       \
    }                                                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {                      \
        kbrfuzz::Reader r(data, size);                                                                  \
        CALL c;                                                                                         \
        FIELDS(r, c);                                                                                   \
        static const bool print = std::getenv("KBR_FUZZ_PRINT") != nullptr;                             \
        if (print) {                                                                                    \
            kbrfuzz::Printer p;                                                                         \
            std::fprintf(stderr, "call:");                                                              \
            FIELDS(p, c);                                                                               \
            std::fprintf(stderr, "\n");                                                                 \
        }                                                                                               \
        kbrfuzz::Digest::reset();                                                                       \
        RUN(c, r.rest());                                                                               \
        if (kbrfuzz::Digest::on())                                                                      \
            std::fprintf(stderr, "digest %016llx\n",                                                    \
                         static_cast<unsigned long long>(kbrfuzz::Digest::value()));                    \
        return 0;                                                                                       \
    }
