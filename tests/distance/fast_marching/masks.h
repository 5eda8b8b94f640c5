// Masks and work buffers shared by the distance-map tests: random zero
// pixels, discs, a serpentine maze, and a buffer placed at any byte between
// guards, filled with canaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace distancetest {

enum class MaskKind { Random, Discs, Maze };

// Zero pixels with the given share (percent) in a nonzero background.
inline void randomMask(kbrtest::TestImage<uint8_t>& m, kbrtest::Rng& rng, int zeroPercent) {
    m.fill([&](int, int, int) { return rng.uniformInt(0, 99) < zeroPercent ? 0 : 1 + int(rng.uniformInt(0, 254)); });
}

// A few zero discs (or, inverted, nonzero discs in a zero image).
inline void discMask(kbrtest::TestImage<uint8_t>& m, kbrtest::Rng& rng, bool inverted) {
    const int w = m.width(), h = m.height();
    const int n = 1 + int(rng.uniformInt(0, 3));
    std::vector<int> cx(n), cy(n), r(n);
    for (int i = 0; i < n; ++i) {
        cx[i] = int(rng.uniformInt(0, w - 1));
        cy[i] = int(rng.uniformInt(0, h - 1));
        r[i] = int(rng.uniformInt(0, 1 + (w > h ? w : h) / 3));
    }
    m.fill([&](int x, int y, int) {
        bool in = false;
        for (int i = 0; i < n; ++i) in |= (x - cx[i]) * (x - cx[i]) + (y - cy[i]) * (y - cy[i]) <= r[i] * r[i];
        return in != inverted ? 0 : 255;
    });
}

// A serpentine maze: walls one pixel thick every other row, each with one
// gap at alternating ends, in a corridor of the other value. Walls of zeros
// (inverted false) or of nonzero pixels in a zero image (inverted true).
inline void mazeMask(kbrtest::TestImage<uint8_t>& m, bool inverted) {
    const int w = m.width();
    m.fill([&](int x, int y, int) {
        bool wall = false;
        if (y % 4 == 1) wall = x != w - 1;
        if (y % 4 == 3) wall = x != 0;
        return wall != inverted ? 0 : 255;
    });
}

constexpr uint8_t kCanary = 0xCD;

// A work buffer of `size` bytes starting `offset` bytes past a 64-byte
// boundary, filled with canaries between guards; intact() fails when a byte
// outside it was written, untouched() when any byte was.
class CanaryBuffer {
public:
    CanaryBuffer(int size, int offset) : block_(size, offset, kCanary) {}
    uint8_t* data() { return block_.data(); }
    bool intact() const { return block_.guardsIntact(); }
    bool untouched() const {
        for (int64_t i = 0; i < block_.size(); ++i)
            if (block_.data()[i] != kCanary) return false;
        return intact();
    }
    kbrtest::CallerBlock& block() { return block_; }

private:
    kbrtest::CallerBlock block_;
};

}  // namespace distancetest
