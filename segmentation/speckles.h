// The work buffer of the speckle marking: its layout and its size.
#pragma once

#include <cstdint>

namespace kbr::speckle {

// From the buffer's first 64-byte boundary: a stack entry (int32 x, y), a
// label (int32) and a flag byte per pixel of the ROI.
constexpr int64_t kAlignment = 64;
constexpr int64_t kStackBytesPerPixel = 8;
constexpr int64_t kLabelBytesPerPixel = 4;
constexpr int64_t kFlagBytesPerPixel = 1;
constexpr int64_t kBytesPerPixel = kStackBytesPerPixel + kLabelBytesPerPixel + kFlagBytesPerPixel;

// 13wh + 64 bytes for a w x h ROI (w, h >= 1), in 64 bits; flood::kTooLarge
// where that exceeds 2^31 - 1, which no size query reports.
int64_t bufferBytes(int64_t w, int64_t h);

}  // namespace kbr::speckle
