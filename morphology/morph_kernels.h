// The kernels of morphology by instruction tier: one set per tier, built from
// one template over the tier's lane type (morph_tier.h), and the one place
// where the family reads the tier (morphKernels).
#pragma once

#include <cstdint>

#include "core/simd_tier.h"
#include "morphology/extremum_kernels.h"

namespace kbr {

namespace morph {
struct GrayRowsCall;
}

// The word loops of the binary evaluation (binary_core.cpp), 64 pixels a word.
struct BinaryWordKernels {
    // dst word k becomes the 64 pixels from bit `shift` (0..7) of src + 8k,
    // for k < words. Reads src[0 .. 8·words], the bytes the 64-bit loop reads.
    void (*copyShifted)(uint8_t* dst, const uint8_t* src, int shift, int64_t words);
    // acc word k becomes acc[k] | bits (dilate) or acc[k] & bits (erode),
    // where bits are the 64 band pixels from bit 64k + j, for k < words. Reads
    // the band bytes the 64-bit loop reads: from byte j / 8 to byte
    // 8·(words - 1) + j / 8 + 8.
    void (*combineShifted)(uint8_t* acc, const uint8_t* band, int64_t j, int64_t words, bool dilate);
    // dst word k becomes (the 64 pixels from bit aShift of a + 8k) AND NOT
    // (the 64 pixels from bit bShift of b + 8k), k < words. Reads
    // a[0 .. 8·words] and b[0 .. 8·words]; dst may be a (shift 0) or b.
    void (*andNotShifted)(uint8_t* dst, const uint8_t* a, int aShift, const uint8_t* b, int bShift, int64_t words);
    // acc word k becomes acc[k] | row[k] (dilate) or acc[k] & row[k] (erode), k < words.
    void (*combineRows)(uint8_t* acc, const uint8_t* row, int64_t words, bool dilate);
};

// The rows of grey-scale dilation and erosion (gray_morph_engine.h); start is
// the running value's start.
struct GrayRowKernels {
    void (*dilate8u)(const morph::GrayRowsCall& call, uint8_t start);
    void (*erode8u)(const morph::GrayRowsCall& call, uint8_t start);
    void (*dilate32f)(const morph::GrayRowsCall& call, float start);
    void (*erode32f)(const morph::GrayRowsCall& call, float start);
};

struct MorphKernelSet {
    ExtremumKernelSet extremum;
    // The engine kernels, indexed by MorphOp·16 + type·4 + layout (type 8u 0,
    // 16s 1, 16u 2, 32f 3; layout one channel 0, four 1, three 2); unused
    // entries are null. Both engines (32-bit and 64-bit sizes) run these.
    const MorphKernel* engine;
    BinaryWordKernels binary;
    GrayRowKernels gray;
};

// By SimdTier: [0] the SSE3 set, [1] its AVX2 twin (the same bits).
extern const MorphKernelSet* const morphKernelSets[2];

namespace avx2 {
extern const MorphKernelSet morphKernelSet;
}

// The set of the process's tier.
inline const MorphKernelSet& morphKernels() { return *morphKernelSets[useAvx2() ? 1 : 0]; }

}  // namespace kbr
