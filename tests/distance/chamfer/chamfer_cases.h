// Images and weight sets of the chamfer tests: sources with a chosen share of
// zero pixels (ROI offsets into a larger image, padded rows), destinations
// with guard bytes, and rows whose padding the sanitizer build poisons.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "chamfer_reference.h"
#include "support/image.h"
#include "support/poison.h"
#include "support/random.h"

namespace chamfertest {

template <class V>
Grid<V> gridOf(const kbrtest::TestImage<V>& im) {
    Grid<V> g(im.width(), im.height(), 1);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) g.at(x, y) = im.at(x, y);
    return g;
}

template <class V>
void copyInto(kbrtest::TestImage<V>& im, const Grid<V>& g) {
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) im.at(x, y) = g.at(x, y);
}


// Zero pixels: none, all, a few, many.
enum class Zeros { None, All, Sparse, Dense };
inline constexpr Zeros kAllZeros[] = {Zeros::None, Zeros::All, Zeros::Sparse, Zeros::Dense};

inline uint8_t sourceByte(kbrtest::Rng& rng, Zeros z) {
    const int64_t r = rng.uniformInt(0, 99);
    const bool zero = z == Zeros::All || (z == Zeros::Sparse && r < 4) || (z == Zeros::Dense && r < 35);
    return zero ? 0 : uint8_t(rng.uniformInt(1, 255));
}

// A source ROI inside a margin of other pixels (non-zero and zero alike),
// with a random pad and first-row offset.
inline kbrtest::TestImage<uint8_t> makeSource(int w, int h, Zeros z, kbrtest::Rng& rng) {
    kbrtest::Layout l;
    l.width = w;
    l.height = h;
    l.margin = int(rng.uniformInt(0, 2));
    l.padBytes = int(rng.uniformInt(0, 9));
    l.alignOffset = int(rng.uniformInt(0, 15));
    kbrtest::TestImage<uint8_t> im(l);
    im.fill([&](int x, int y, int) {
        const bool inRoi = x >= 0 && y >= 0 && x < w && y < h;
        return inRoi ? sourceByte(rng, z) : uint8_t(rng.uniformInt(0, 3));
    });
    return im;
}

// A destination with guards behind every row: pad a multiple of the element
// size, the first row anywhere on its element grid.
template <class T>
kbrtest::TestImage<T> makeDestination(int w, int h, kbrtest::Rng& rng) {
    kbrtest::Layout l;
    l.width = w;
    l.height = h;
    l.padBytes = int(sizeof(T) * rng.uniformInt(0, 5));
    l.alignOffset = int(sizeof(T) * rng.uniformInt(0, 15 / int(sizeof(T))));
    kbrtest::TestImage<T> im(l);
    im.fill([&](int, int, int) { return T(rng.uniformInt(0, 255)); });
    return im;
}

// Marks the padding behind every row of an image (and the bytes after the
// last one) as not to be touched; restores them at the end of the scope.
// The row ends fall on 8-byte boundaries when the image's layout puts them
// there, so the sanitizer sees the first byte past each row.
template <class T>
class PoisonedPadding {
public:
    explicit PoisonedPadding(kbrtest::TestImage<T>& im) : im_(im) {
        for (int y = 0; y < im.height(); ++y) KBR_TEST_POISON(end(y), std::size_t(im.step() - im.rowBytes()));
    }
    ~PoisonedPadding() {
        for (int y = 0; y < im_.height(); ++y) KBR_TEST_UNPOISON(end(y), std::size_t(im_.step() - im_.rowBytes()));
    }
    PoisonedPadding(const PoisonedPadding&) = delete;
    PoisonedPadding& operator=(const PoisonedPadding&) = delete;

private:
    uint8_t* end(int y) { return reinterpret_cast<uint8_t*>(im_.row(y)) + im_.rowBytes(); }
    kbrtest::TestImage<T>& im_;
};

// A layout whose rows end on 8-byte boundaries with at least 8 bytes of
// padding, for PoisonedPadding.
template <class T>
kbrtest::Layout granuleLayout(int w, int h) {
    kbrtest::Layout l;
    l.width = w;
    l.height = h;
    const int rowBytes = w * int(sizeof(T));
    l.alignOffset = (8 - rowBytes % 8) % 8;
    l.padBytes = 8 + (8 - rowBytes % 8) % 8;
    return l;
}

}  // namespace chamfertest
