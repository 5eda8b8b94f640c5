// The table of ROI and mask shapes, masks, border words and test data that
// the dilation, erosion and composition tests share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "morph_reference.h"
#include "support/image.h"
#include "support/random.h"

namespace morphtest {

using kbrtest::Rng;
using kbrtest::TestImage;

enum class Pattern { Ones, Zero, Cross, Random, Dense };

struct Shape {
    int w, h, mw, mh;
    Pattern pattern;
};

// Every path: copies (1x1, empty), bands (grid smaller than the ROI, with
// separable and masked kernels, wide rows for the vector bodies, more cells
// than one batch of the masked loop), the whole image (grid as wide or as
// tall as the ROI), one-column and one-row grids, even masks.
inline const Shape kShapes[] = {
    {9, 7, 1, 1, Pattern::Ones},     {9, 7, 3, 3, Pattern::Zero},    {17, 9, 3, 3, Pattern::Ones},
    {70, 6, 3, 3, Pattern::Ones},    {70, 6, 5, 3, Pattern::Random}, {13, 11, 3, 3, Pattern::Cross},
    {7, 9, 7, 5, Pattern::Random},   {11, 7, 3, 7, Pattern::Ones},   {12, 9, 1, 5, Pattern::Ones},
    {12, 9, 5, 1, Pattern::Random},  {10, 8, 2, 2, Pattern::Ones},   {15, 10, 4, 3, Pattern::Random},
    {2, 2, 3, 3, Pattern::Ones},     {20, 20, 9, 9, Pattern::Random}, {1, 1, 3, 3, Pattern::Random},
    {1, 13, 5, 5, Pattern::Ones},    {40, 5, 33, 3, Pattern::Random}, {30, 20, 11, 9, Pattern::Dense},
    {35, 4, 5, 5, Pattern::Cross},   {6, 30, 3, 5, Pattern::Ones},
};

inline std::vector<uint8_t> makeMask(const Shape& s, Rng& rng) {
    std::vector<uint8_t> m(std::size_t(s.mw) * s.mh, 0);
    for (int y = 0; y < s.mh; ++y)
        for (int x = 0; x < s.mw; ++x) {
            uint8_t& v = m[std::size_t(y) * s.mw + x];
            switch (s.pattern) {
                case Pattern::Ones: v = uint8_t(1 + rng.uniformInt(0, 254)); break;
                case Pattern::Zero: v = 0; break;
                case Pattern::Cross: v = (x == s.mw / 2 || y == s.mh / 2) ? 1 : 0; break;
                case Pattern::Random: v = rng.uniformInt(0, 2) == 0 ? 0 : uint8_t(rng.uniformInt(1, 255)); break;
                case Pattern::Dense: v = rng.uniformInt(0, 9) == 0 ? 0 : 255; break;
            }
        }
    if (s.pattern == Pattern::Random && std::all_of(m.begin(), m.end(), [](uint8_t v) { return v == 0; })) m[0] = 1;
    return m;
}

template <class T>
T randomValue(Rng& rng) {
    if constexpr (std::is_floating_point_v<T>) return T(rng.uniformReal(-1000.0, 1000.0));
    else return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Memory around the ROI that the word does not name holds the value that
// would win if it were read.
template <class T>
void poisonUnnamedMargins(TestImage<T>& img, int sides, int reachX, int reachY, bool dilate) {
    const T poison = dilate ? (std::is_floating_point_v<T> ? T(3e38) : std::numeric_limits<T>::max())
                            : (std::is_floating_point_v<T> ? T(-3e38) : std::numeric_limits<T>::lowest());
    const int m = img.margin();
    const int colLo = (sides & kSideLeft) ? -reachX : 0, colHi = img.width() + ((sides & kSideRight) ? reachX : 0);
    const int rowLo = (sides & kSideTop) ? -reachY : 0, rowHi = img.height() + ((sides & kSideBottom) ? reachY : 0);
    for (int y = -m; y < img.height() + m; ++y)
        for (int x = -m; x < img.width() + m; ++x)
            if (y < rowLo || y >= rowHi || x < colLo || x >= colHi)
                for (int c = 0; c < img.channels(); ++c) img.at(x, y, c) = poison;
}

// A border word: one of the four kinds with some side flags, or BorderReadAll.
inline int randomWord(Rng& rng) {
    static const int kinds[] = {BorderRepeatEdge, BorderReflect, BorderNeutral, BorderFixedValue};
    if (rng.uniformInt(0, 9) == 0) return rng.uniformInt(0, 1) ? 0xF0 : 0xF0 | kinds[rng.uniformInt(0, 3)];
    return kinds[rng.uniformInt(0, 3)] | int(rng.uniformInt(0, 15)) << 4;
}

}  // namespace morphtest
