// The MinMaxIndx exports as a table of one call signature (image, step,
// mask, mask step, size, channel of interest, the four outputs; a form
// ignores what it does not take), and the first-occurrence reference.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kbrcv.h"

namespace minmaxtest {

template <class T>
struct ExportCase {
    using Call = StatusCode (*)(const T*, int, const uint8_t*, int, ImageSize, int, float*, float*, Point*, Point*);
    const char* name;
    int channels;
    bool masked;
    Call call;
};

#define MINMAXTEST_C1(F) +[](const T* s, int ss, const uint8_t*, int, ImageSize r, int, float* a, float* b, Point* p, Point* q) { return F(s, ss, r, a, b, p, q); }
#define MINMAXTEST_C3(F) +[](const T* s, int ss, const uint8_t*, int, ImageSize r, int c, float* a, float* b, Point* p, Point* q) { return F(s, ss, r, c, a, b, p, q); }
#define MINMAXTEST_C1M(F) +[](const T* s, int ss, const uint8_t* m, int ms, ImageSize r, int, float* a, float* b, Point* p, Point* q) { return F(s, ss, m, ms, r, a, b, p, q); }
#define MINMAXTEST_C3M(F) +[](const T* s, int ss, const uint8_t* m, int ms, ImageSize r, int c, float* a, float* b, Point* p, Point* q) { return F(s, ss, m, ms, r, c, a, b, p, q); }

// The four exports of an element type: C1R, C3CR, C1MR, C3CMR.
template <class T>
std::vector<ExportCase<T>> exportsOf() {
    using E = ExportCase<T>;
    if constexpr (std::is_same_v<T, uint8_t>) {
        return {E{"kbriMinMaxIndx_8u_C1R", 1, false, MINMAXTEST_C1(kbriMinMaxIndx_8u_C1R)},
                E{"kbriMinMaxIndx_8u_C3CR", 3, false, MINMAXTEST_C3(kbriMinMaxIndx_8u_C3CR)},
                E{"kbriMinMaxIndx_8u_C1MR", 1, true, MINMAXTEST_C1M(kbriMinMaxIndx_8u_C1MR)},
                E{"kbriMinMaxIndx_8u_C3CMR", 3, true, MINMAXTEST_C3M(kbriMinMaxIndx_8u_C3CMR)}};
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return {E{"kbriMinMaxIndx_16u_C1R", 1, false, MINMAXTEST_C1(kbriMinMaxIndx_16u_C1R)},
                E{"kbriMinMaxIndx_16u_C3CR", 3, false, MINMAXTEST_C3(kbriMinMaxIndx_16u_C3CR)},
                E{"kbriMinMaxIndx_16u_C1MR", 1, true, MINMAXTEST_C1M(kbriMinMaxIndx_16u_C1MR)},
                E{"kbriMinMaxIndx_16u_C3CMR", 3, true, MINMAXTEST_C3M(kbriMinMaxIndx_16u_C3CMR)}};
    } else {
        return {E{"kbriMinMaxIndx_32f_C1R", 1, false, MINMAXTEST_C1(kbriMinMaxIndx_32f_C1R)},
                E{"kbriMinMaxIndx_32f_C3CR", 3, false, MINMAXTEST_C3(kbriMinMaxIndx_32f_C3CR)},
                E{"kbriMinMaxIndx_32f_C1MR", 1, true, MINMAXTEST_C1M(kbriMinMaxIndx_32f_C1MR)},
                E{"kbriMinMaxIndx_32f_C3CMR", 3, true, MINMAXTEST_C3M(kbriMinMaxIndx_32f_C3CMR)}};
    }
}

#undef MINMAXTEST_C1
#undef MINMAXTEST_C3
#undef MINMAXTEST_C1M
#undef MINMAXTEST_C3M

// A call's image (bytes and step), channel index c, optional mask.
struct View {
    const void* src;
    int step;
    const uint8_t* mask;  // null: every pixel
    int maskStep;
    int w, h;
    int channels;
    int c;
};

template <class T>
T valueAt(const View& v, int x, int y) {
    T e;
    std::memcpy(&e, static_cast<const uint8_t*>(v.src) + int64_t(y) * v.step +
                        (int64_t(x) * v.channels + v.c) * int64_t(sizeof(T)), sizeof e);
    return e;
}

// The extremes of the pixels taken and their first positions in raster
// order (for NaN-free data); `any` false where nothing is taken.
template <class T>
struct Extremes {
    bool any = false;
    T min{}, max{};
    Point minAt{0, 0}, maxAt{0, 0};
};

template <class T>
Extremes<T> naive(const View& v) {
    Extremes<T> e;
    for (int y = 0; y < v.h; ++y)
        for (int x = 0; x < v.w; ++x) {
            if (v.mask && v.mask[int64_t(y) * v.maskStep + x] == 0) continue;
            const T a = valueAt<T>(v, x, y);
            if (!e.any || a < e.min) e.min = a, e.minAt = {x, y};
            if (!e.any || a > e.max) e.max = a, e.maxAt = {x, y};
            e.any = true;
        }
    return e;
}

}  // namespace minmaxtest
