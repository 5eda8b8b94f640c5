// References and helpers of the reconstruction tests.
//
// The oracle iterates the definition: from K = min(marker, mask) (dilation;
// erosion max), K <- min(mask, dilate(K)) (erosion: max(mask, erode(K))) over
// the 3x3 cross (NormL1) or square (NormInf) cut at the image's edges, until
// nothing changes. Exact for data without NaN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace recontest {

// A small image as a plain row-major array.
template <class T>
struct Grid {
    int w = 0, h = 0;
    std::vector<T> v;
    Grid() = default;
    Grid(int width, int height, std::vector<T> values = {}) : w(width), h(height), v(std::move(values)) {
        v.resize(size_t(w) * size_t(h));
    }
    T& at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    const T& at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
    bool operator==(const Grid& o) const {
        return w == o.w && h == o.h && std::memcmp(v.data(), o.v.data(), v.size() * sizeof(T)) == 0;
    }
};

template <class T>
Grid<T> oracle(const Grid<T>& mask, const Grid<T>& marker, bool eight, bool dilate) {
    auto better = [dilate](T a, T b) { return dilate ? (a > b ? a : b) : (a < b ? a : b); };
    auto bound = [dilate](T m, T v) { return dilate ? (m < v ? m : v) : (m > v ? m : v); };
    Grid<T> k = marker;
    for (size_t i = 0; i < k.v.size(); ++i) k.v[i] = bound(mask.v[i], marker.v[i]);
    for (bool changed = true; changed;) {
        changed = false;
        Grid<T> next = k;
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) {
                T m = k.at(x, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!eight && dx != 0 && dy != 0) continue;
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= k.w || yy >= k.h) continue;
                        m = better(m, k.at(xx, yy));
                    }
                next.at(x, y) = bound(mask.at(x, y), m);
                changed |= !(next.at(x, y) == k.at(x, y));
            }
        k = next;
    }
    return k;
}

// A mask that is high along a serpentine path through the image and 0 off it;
// the path runs along rows, turning down at alternate ends.
template <class T>
Grid<T> serpentine(int w, int h, T high) {
    Grid<T> g(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool pathRow = y % 2 == 0;
            const bool turn = (y % 4 == 1 && x == w - 1) || (y % 4 == 3 && x == 0);
            g.at(x, y) = (pathRow || turn) ? high : T(0);
        }
    return g;
}

// The cell at the far end of the serpentine path from (0, 0): the end of the
// last path row.
inline std::pair<int, int> serpentineEnd(int w, int h) {
    const int y = (h - 1) / 2 * 2;
    return {(y / 2) % 2 == 0 ? w - 1 : 0, y};
}

template <class T>
kbrtest::TestImage<T> toImage(const Grid<T>& g, int margin, int padBytes, int alignOffset, kbrtest::Rng& rng) {
    kbrtest::TestImage<T> img(g.w, g.h, 1, margin, padBytes, alignOffset);
    img.fill([&](int x, int y, int) {
        if (x >= 0 && y >= 0 && x < g.w && y < g.h) return g.at(x, y);
        return T(rng.uniformInt(1, 100));  // around the ROI: never read
    });
    return img;
}

template <class T>
Grid<T> fromImage(const kbrtest::TestImage<T>& img) {
    Grid<T> g(img.width(), img.height());
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) g.at(x, y) = img.at(x, y);
    return g;
}

template <class T>
constexpr PixelTypeCode pixelTypeOf() {
    if constexpr (sizeof(T) == 1) return PixelType8u;
    else if constexpr (sizeof(T) == 2) return PixelType16u;
    else if constexpr (sizeof(T) == 4) return PixelType32f;
    else return PixelType64f;
}

// The exports by type and direction.
template <class T>
StatusCode reconstruct(bool dilate, const T* mask, int ms, T* marker, int ks, ImageSize roi, uint8_t* buf,
                       NormCode norm) {
    if constexpr (std::is_same_v<T, uint8_t>)
        return (dilate ? kbriMorphReconstructDilate_8u_C1IR : kbriMorphReconstructErode_8u_C1IR)(mask, ms, marker, ks,
                                                                                                 roi, buf, norm);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return (dilate ? kbriMorphReconstructDilate_16u_C1IR : kbriMorphReconstructErode_16u_C1IR)(mask, ms, marker, ks,
                                                                                                   roi, buf, norm);
    else if constexpr (std::is_same_v<T, float>)
        return (dilate ? kbriMorphReconstructDilate_32f_C1IR : kbriMorphReconstructErode_32f_C1IR)(mask, ms, marker, ks,
                                                                                                   roi, buf, norm);
    else
        return (dilate ? kbriMorphReconstructDilate_64f_C1IR : kbriMorphReconstructErode_64f_C1IR)(mask, ms, marker, ks,
                                                                                                   roi, buf, norm);
}

// Runs a reconstruction on two Grids with a work buffer of the reported size.
template <class T>
StatusCode reconstructGrid(bool dilate, const Grid<T>& mask, Grid<T>& marker, NormCode norm, int bufferOffset = 0);

// A work buffer of exactly the reported size, at a chosen offset from a
// 32-byte boundary, with guard bytes around it.
struct WorkBuffer {
    std::vector<uint8_t> storage;
    uint8_t* p = nullptr;
    int size = 0;
    static constexpr uint8_t kFill = 0xCD;
    WorkBuffer(ImageSize roi, PixelTypeCode type, int offset = 0) {
        EXPECT_EQ(kbriMorphReconstructGetBufferSize(roi, type, 1, &size), StatusOk);
        storage.assign(size_t(size) + 128, kFill);
        const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        p = storage.data() + 32 + (32 - base % 32) % 32 + offset;
    }
    // True when nothing outside [p, p + size) changed.
    bool guardsIntact() const {
        for (const uint8_t* q = storage.data(); q < p; ++q)
            if (*q != kFill) return false;
        for (const uint8_t* q = p + size; q < storage.data() + storage.size(); ++q)
            if (*q != kFill) return false;
        return true;
    }
};

template <class T>
StatusCode reconstructGrid(bool dilate, const Grid<T>& mask, Grid<T>& marker, NormCode norm, int bufferOffset) {
    WorkBuffer buf({mask.w, mask.h}, pixelTypeOf<T>(), bufferOffset);
    const int step = mask.w * int(sizeof(T));
    const StatusCode s = reconstruct(dilate, mask.v.data(), step, marker.v.data(), step, {mask.w, mask.h}, buf.p, norm);
    EXPECT_TRUE(buf.guardsIntact());
    return s;
}

}  // namespace recontest
