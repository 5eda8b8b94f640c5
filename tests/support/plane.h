// A plain owning image of the references' results: width x height pixels of
// `channels` interleaved values, rows without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kbrtest {

template <class V>
struct Plane {
    int width = 0, height = 0, channels = 1;
    std::vector<V> data;

    Plane() = default;
    Plane(int w, int h, int ch) : width(w), height(h), channels(ch), data(std::size_t(w) * std::size_t(h) * ch) {}
    V& at(int x, int y, int c = 0) { return data[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * channels + c]; }
    const V& at(int x, int y, int c = 0) const { return const_cast<Plane*>(this)->at(x, y, c); }
};

}  // namespace kbrtest
