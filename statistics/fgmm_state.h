// The Gaussian-mixture background model as it lies in the caller's block:
// a 128-byte header at the first 32-byte boundary of the block, then the row
// scratch, the means, the (weight, variance) pairs and the per-pixel counts.
// Shared by the exports and their tests, which look inside the model.
#pragma once

#include <cstdint>

#include "core/align.h"

namespace kbr {

struct FGMMModelState {
    int32_t frameCount;             // frames since Init, wrapping
    float* rowScratch;              // one source row as floats
    float* componentMeans;          // 3 floats per component slot
    float* weightVariance;          // (weight, variance) per component slot
    uint8_t* pixelComponentCounts;  // components held per pixel
    int32_t historyLength;
    float initialVariance;
    float minVariance;
    float maxVariance;
    float backgroundThreshold;
    float backgroundRatio;
    float matchThreshold;
    float complexityReduction;
    int32_t componentCount;  // slot stride and components in use
    uint8_t shadowValue;
    uint8_t shadowDetection;
    float shadowMinRatio;
    int32_t componentCapacity;
    // The ROI given to Init: later calls with another ROI would address
    // memory the block does not have.
    int32_t width;
    int32_t height;
};

inline constexpr int64_t kFGMMHeaderBytes = 128;
inline constexpr int64_t kFGMMAlign = 32;
// Alignment slack, header and a spare 256 bytes.
inline constexpr int64_t kFGMMFixedBytes = 416;
// The per-pixel count is a byte.
inline constexpr int kFGMMMaxCapacity = 255;

static_assert(sizeof(FGMMModelState) <= kFGMMHeaderBytes, "the model header fits its 128 bytes");

// The model of a block (at its first 32-byte boundary).
inline FGMMModelState* fgmmState(uint8_t* block) { return alignUp<FGMMModelState>(block, 0, kFGMMAlign); }
inline const FGMMModelState* fgmmState(const uint8_t* block) { return fgmmState(const_cast<uint8_t*>(block)); }

}  // namespace kbr
