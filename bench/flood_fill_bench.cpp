// Flood fills and marker labelling on 1920x1080 images, every form, beside
// plain scalar loops of the same computation (OpenCV's counterparts are in
// bench/peer/flood_fill_peer.cpp; its fills have no 16u forms):
// - equal value: one region of ~90% of the image (10% random obstacles),
//   4Con and 8Con, and a checkerboard (8Con), against a scalar scan-line
//   fill that marks its work in the image;
// - gradient: a ramp with noise of +-1 from a corner, deltas 2; range: noise
//   whose range covers ~90% of the pixels, from inside; both against a
//   scalar scan-line fill over a visited map that writes the region after;
// - labelling: ~2,000 blobs and 50% noise, both norms, against a raster scan
//   with one scalar pixel-stack fill per component.
// The images are restored outside the timing where a call changes them for
// good; the equal-value fills go back and forth between two fill values.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// ---------------------------------------------------------------------------
// The exports of a form behind one signature (values through pointers)
// ---------------------------------------------------------------------------

template <class T, int C>
struct Fills;
// Specialises Fills for one element type and channel count, wrapping its six exports so every row
// can call any form through equal() and delta(). The step is the row size in bytes, kW * C *
// sizeof(T). valueArg<C> turns the fill and delta pointers into the exports' value arguments, and
// the same delta is passed as both the lower and the upper bound. Each wrapper returns the filled
// area from FilledRegion.
#define KBR_BENCH_FILLS(T, C, EQ4, EQ8, GR4, GR8, RA4, RA8)                                                       \
    template <>                                                                                                   \
    struct Fills<T, C> {                                                                                          \
        static double equal(bool eight, T* im, Point seed, const T* fill, uint8_t* buf) {                         \
            FilledRegion r;                                                                                       \
            const int step = kW * C * int(sizeof(T));                                                             \
            if (eight) EQ8(im, step, {kW, kH}, seed, valueArg<C>(fill), &r, buf);                                  \
            else EQ4(im, step, {kW, kH}, seed, valueArg<C>(fill), &r, buf);                                        \
            return r.area;                                                                                        \
        }                                                                                                         \
        static double delta(bool range, bool eight, T* im, Point seed, const T* fill, const T* d, uint8_t* buf) {  \
            FilledRegion r;                                                                                       \
            const int step = kW * C * int(sizeof(T));                                                             \
            auto v = valueArg<C>(fill);                                                                           \
            auto e = valueArg<C>(d);                                                                              \
            if (range) {                                                                                          \
                if (eight) RA8(im, step, {kW, kH}, seed, v, e, e, &r, buf);                                        \
                else RA4(im, step, {kW, kH}, seed, v, e, e, &r, buf);                                              \
            } else {                                                                                              \
                if (eight) GR8(im, step, {kW, kH}, seed, v, e, e, &r, buf);                                        \
                else GR4(im, step, {kW, kH}, seed, v, e, e, &r, buf);                                              \
            }                                                                                                     \
            return r.area;                                                                                        \
        }                                                                                                         \
    };
// One specialisation each for 8u, 16u and 32f, with one and with three channels.
KBR_BENCH_FILLS(uint8_t, 1, kbriFloodFill_4Con_8u_C1IR, kbriFloodFill_8Con_8u_C1IR, kbriFloodFill_Grad4Con_8u_C1IR,
                kbriFloodFill_Grad8Con_8u_C1IR, kbriFloodFill_Range4Con_8u_C1IR, kbriFloodFill_Range8Con_8u_C1IR)
KBR_BENCH_FILLS(uint8_t, 3, kbriFloodFill_4Con_8u_C3IR, kbriFloodFill_8Con_8u_C3IR, kbriFloodFill_Grad4Con_8u_C3IR,
                kbriFloodFill_Grad8Con_8u_C3IR, kbriFloodFill_Range4Con_8u_C3IR, kbriFloodFill_Range8Con_8u_C3IR)
KBR_BENCH_FILLS(uint16_t, 1, kbriFloodFill_4Con_16u_C1IR, kbriFloodFill_8Con_16u_C1IR,
                kbriFloodFill_Grad4Con_16u_C1IR, kbriFloodFill_Grad8Con_16u_C1IR, kbriFloodFill_Range4Con_16u_C1IR,
                kbriFloodFill_Range8Con_16u_C1IR)
KBR_BENCH_FILLS(uint16_t, 3, kbriFloodFill_4Con_16u_C3IR, kbriFloodFill_8Con_16u_C3IR,
                kbriFloodFill_Grad4Con_16u_C3IR, kbriFloodFill_Grad8Con_16u_C3IR, kbriFloodFill_Range4Con_16u_C3IR,
                kbriFloodFill_Range8Con_16u_C3IR)
KBR_BENCH_FILLS(float, 1, kbriFloodFill_4Con_32f_C1IR, kbriFloodFill_8Con_32f_C1IR, kbriFloodFill_Grad4Con_32f_C1IR,
                kbriFloodFill_Grad8Con_32f_C1IR, kbriFloodFill_Range4Con_32f_C1IR, kbriFloodFill_Range8Con_32f_C1IR)
KBR_BENCH_FILLS(float, 3, kbriFloodFill_4Con_32f_C3IR, kbriFloodFill_8Con_32f_C3IR, kbriFloodFill_Grad4Con_32f_C3IR,
                kbriFloodFill_Grad8Con_32f_C3IR, kbriFloodFill_Range4Con_32f_C3IR, kbriFloodFill_Range8Con_32f_C3IR)
#undef KBR_BENCH_FILLS
template <>
struct Fills<int32_t, 1> {
    // The 32s form has only equal-value fills, so this specialisation has no delta(), and the fill
    // value is passed directly.
    static double equal(bool eight, int32_t* im, Point seed, const int32_t* fill, uint8_t* buf) {
        FilledRegion r;
        if (eight) kbriFloodFill_8Con_32s_C1IR(im, kW * 4, {kW, kH}, seed, *fill, &r, buf);
        else kbriFloodFill_4Con_32s_C1IR(im, kW * 4, {kW, kH}, seed, *fill, &r, buf);
        return r.area;
    }
};

// ---------------------------------------------------------------------------
// The scalar loops
// ---------------------------------------------------------------------------

struct Run {
    // One horizontal run: row y, columns left..right inclusive.
    int y, left, right;
};

// The equal-value fill as a plain scan-line loop: a run is written when
// found, so the image marks what is done; the stack holds runs.
template <class T, int C>
KBR_SCALAR int64_t scalarEqual(T* im, Point seed, const T* fill, bool eight, std::vector<Run>& stack) {
    // The seed's value per channel; a pixel belongs to the region only if it equals this in every
    // channel.
    T v[C];
    for (int c = 0; c < C; ++c) v[c] = im[(int64_t(seed.y) * kW + seed.x) * C + c];
    auto at = [&](int x, int y) { return im + (int64_t(y) * kW + x) * C; };
    auto match = [&](int x, int y) {
        const T* p = at(x, y);
        for (int c = 0; c < C; ++c)
            if (!(p[c] == v[c])) return false;
        return true;
    };
    // Extends the run through x both ways while pixels match, writes the fill into it and returns
    // its length. Writing at once is what marks the run as done, since filled pixels no longer
    // match.
    auto take = [&](int y, int x, int& l, int& r) {
        l = r = x;
        while (l > 0 && match(l - 1, y)) --l;
        while (r + 1 < kW && match(r + 1, y)) ++r;
        for (int i = l; i <= r; ++i)
            for (int c = 0; c < C; ++c) at(i, y)[c] = fill[c];
        return int64_t(r - l + 1);
    };
    bool same = true;
    for (int c = 0; c < C; ++c) same = same && fill[c] == v[c];
    // A fill equal to the seed value would leave written pixels still matching, so the loop would
    // never end. Such a fill returns area 0 instead.
    if (same) return 0;
    stack.clear();
    int l, r;
    int64_t area = take(seed.y, seed.x, l, r);
    stack.push_back({seed.y, l, r});
    while (!stack.empty()) {
        const Run s = stack.back();
        stack.pop_back();
        // Each popped run checks the rows directly above and below it.
        for (int y : {s.y - 1, s.y + 1}) {
            if (y < 0 || y >= kH) continue;
            // 4Con looks only at the columns under the run; 8Con widens by one on each side,
            // clamped to the image. A run over 10..20 is checked at 10..20 or at 9..21.
            const int a = eight ? std::max(s.left - 1, 0) : s.left, b = eight ? std::min(s.right + 1, kW - 1) : s.right;
            for (int x = a; x <= b; ++x) {
                if (!match(x, y)) continue;
                area += take(y, x, l, r);
                stack.push_back({y, l, r});
                // take stopped at r because r + 1 does not match or is past the edge, so with the
                // loop's increment the scan resumes at r + 2.
                x = r + 1;
            }
        }
    }
    return area;
}

// A plain scan-line fill over a visited map: a pixel joins when a step to
// it from a region pixel passes `joins(from, to)`; the region is written
// after it is found.
template <class T, int C, class Joins>
KBR_SCALAR int64_t scalarMapped(T* im, Point seed, const T* fill, bool eight, Joins joins, std::vector<uint8_t>& visited,
                                std::vector<Run>& stack) {
    // The visited map is cleared on every call, a full-frame write that is part of the scalar
    // row's cost.
    visited.assign(std::size_t(kPixels), 0);
    stack.clear();
    auto at = [&](int x, int y) { return im + (int64_t(y) * kW + x) * C; };
    auto seen = [&](int x, int y) -> uint8_t& { return visited[std::size_t(int64_t(y) * kW + x)]; };
    // Grows a run along row y from x. Each step tests joins from the current end pixel to the
    // next, so a gradient fill compares adjacent pixels along the row.
    auto grow = [&](int y, int x, int& l, int& r) {
        l = r = x;
        seen(x, y) = 1;
        while (l > 0 && !seen(l - 1, y) && joins(at(l, y), at(l - 1, y))) seen(--l, y) = 1;
        while (r + 1 < kW && !seen(r + 1, y) && joins(at(r, y), at(r + 1, y))) seen(++r, y) = 1;
    };
    int l, r;
    grow(seed.y, seed.x, l, r);
    stack.push_back({seed.y, l, r});
    while (!stack.empty()) {
        const Run s = stack.back();
        stack.pop_back();
        for (int y : {s.y - 1, s.y + 1}) {
            if (y < 0 || y >= kH) continue;
            const int a = eight ? std::max(s.left - 1, 0) : s.left, b = eight ? std::min(s.right + 1, kW - 1) : s.right;
            for (int x = a; x <= b; ++x) {
                if (seen(x, y)) continue;
                bool reached = false;
                // A pixel in the next row is reached if joins passes from a pixel of the parent
                // run directly beside it vertically, or for 8Con one column to either side. The
                // parent pixels tried are clipped to the run's span.
                for (int p = std::max(eight ? x - 1 : x, s.left); p <= std::min(eight ? x + 1 : x, s.right) && !reached; ++p)
                    reached = joins(at(p, s.y), at(x, y));
                if (!reached) continue;
                grow(y, x, l, r);
                stack.push_back({y, l, r});
                // Unlike scalarEqual, x is set to r, not r + 1. The pixel at r + 1 failed only the
                // step from r and may still be reachable from the parent run, so the loop's
                // increment tests it again.
                x = r;
            }
        }
    }
    // The fill is written only once the region is complete, so every joins test reads original
    // values. Filling earlier would change the values that later steps compare.
    int64_t area = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (seen(x, y)) {
                ++area;
                for (int c = 0; c < C; ++c) at(x, y)[c] = fill[c];
            }
    return area;
}

// The labelling as a plain loop: every pixel holding the marker value
// starts a pixel-stack fill with the next label.
template <class L>
KBR_SCALAR int64_t scalarLabel(const uint8_t* markers, L* labels, bool eight, std::vector<int64_t>& stack) {
    // The largest value of L marks a pixel that is set but not yet labelled, so labels run from 1
    // to marker - 1.
    constexpr L marker = std::numeric_limits<L>::max();
    // Any nonzero marker pixel becomes unlabelled; zero pixels stay background.
    for (int64_t i = 0; i < kPixels; ++i) labels[i] = markers[i] != 0 ? marker : 0;
    int64_t count = 0;
    L label = 1;
    for (int64_t i = 0; i < kPixels; ++i) {
        if (labels[i] != marker) continue;
        ++count;
        // A pixel is labelled when pushed, not when popped, so it enters the stack once.
        stack.assign(1, i);
        labels[i] = label;
        while (!stack.empty()) {
            const int64_t p = stack.back(), x = p % kW, y = p / kW;
            stack.pop_back();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Skips the centre, and also the diagonals under 4-connectivity.
                    if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) continue;
                    const int64_t nx = x + dx, ny = y + dy, n = ny * kW + nx;
                    if (nx < 0 || ny < 0 || nx >= kW || ny >= kH || labels[n] != marker) continue;
                    labels[n] = label;
                    stack.push_back(n);
                }
        }
        // Labels wrap from marker - 1 back to 1, so for uint8_t the 255th component reuses label
        // 1. count still counts every component.
        label = label == marker - 1 ? 1 : L(label + 1);
    }
    return count;
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

template <class T, int C>
std::vector<T> equalImage(bool checkerboard) {
    std::vector<T> im(std::size_t(kPixels) * C);
    uint32_t s = 17;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Open pixels hold 1 and obstacles 7. Obstacles are one pixel in ten at random, or
            // every pixel with odd x + y on the checkerboard.
            const bool obstacle = checkerboard ? ((x + y) & 1) != 0 : (nextRandom(s) >> 16) % 10 == 0;
            for (int c = 0; c < C; ++c) im[std::size_t((int64_t(y) * kW + x) * C + c)] = obstacle ? T(7) : T(1);
        }
    // The centre, the seed of every equal-value row, is forced open so the fill always starts on a
    // 1. On the checkerboard its x + y is even, so under 8-connectivity the diagonals join all
    // even pixels: half the image.
    for (int c = 0; c < C; ++c) im[std::size_t((int64_t(kH / 2) * kW + kW / 2) * C + c)] = T(1);
    return im;
}

// A ramp along the diagonal with noise of +-1 (gradient), or noise over
// 0..255 with the seed at 128 (range); 16u on the same values times 64.
template <class T, int C>
std::vector<T> deltaImage(bool range) {
    // 16u images hold the 8-bit values times 64, and deltaRows scales its 16u deltas and fills the
    // same way.
    const double scale = std::is_same_v<T, uint16_t> ? 64 : 1;
    std::vector<T> im(std::size_t(kPixels) * C);
    uint32_t s = 23;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < C; ++c) {
                // Range images are uniform in 0..255. Gradient images hold (x + y) / 16 plus noise
                // in {-1, 0, 1} plus 2, so the corner (0, 0) holds 1..3. Neighbouring pixels
                // differ by at most 3, against the rows' delta of 2.
                const int v = range ? int((nextRandom(s) >> 16) % 256)
                                    : (x + y) / 16 + int((nextRandom(s) >> 16) % 3) - 1 + 2;
                im[std::size_t((int64_t(y) * kW + x) * C + c)] = T(v * scale);
            }
    // The range seed is the centre, set to 128. With delta 115 the accepted values are 13..243,
    // 231 of 256 levels, about 90% of the pixels.
    if (range)
        for (int c = 0; c < C; ++c) im[std::size_t((int64_t(kH / 2) * kW + kW / 2) * C + c)] = T(128 * scale);
    return im;
}

// Noise: each pixel is 200 or 0 with even odds. Blobs: 2200 discs of radius 3..12 at random
// centres, clipped to the image. Overlapping discs merge, so there are fewer components than
// discs.
std::vector<uint8_t> markerImage(bool noise) {
    std::vector<uint8_t> m(std::size_t(kPixels), 0);
    uint32_t s = 31;
    if (noise) {
        for (auto& v : m) v = (nextRandom(s) >> 16) % 2 ? 200 : 0;
        return m;
    }
    for (int i = 0; i < 2200; ++i) {
        const int cx = int((nextRandom(s) >> 8) % kW), cy = int((nextRandom(s) >> 8) % kH);
        const int r = 3 + int((nextRandom(s) >> 16) % 10);
        for (int y = std::max(cy - r, 0); y <= std::min(cy + r, kH - 1); ++y)
            for (int x = std::max(cx - r, 0); x <= std::min(cx + r, kW - 1); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) m[std::size_t(int64_t(y) * kW + x)] = 1;
    }
    return m;
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

// One timed call and its untimed preparation, made by a row's setup.
struct Timed {
    // prepare runs with the timer paused; call runs with it running.
    std::function<void()> prepare, call;
};

// setup runs each time the framework calls the row's function, so the data is rebuilt there and
// reused by every iteration of that call.
void addRow(const std::string& name, std::function<Timed()> setup) {
    benchmark::RegisterBenchmark(name.c_str(), [setup](benchmark::State& state) {
        const Timed t = setup();
        for (auto _ : state) {
            state.PauseTiming();
            t.prepare();
            state.ResumeTiming();
            t.call();
            benchmark::ClobberMemory();
        }
        countPixels(state);
    })->Unit(benchmark::kMillisecond);
}

template <class T, int C>
void equalRows(const std::string& form) {
    // Three shapes per form: 0 is 90% open with 4Con, 1 is the same image with 8Con, and 2 is the
    // checkerboard with 8Con. Each shape gets an ours row and a scalar row.
    for (int shape = 0; shape < 3; ++shape) {
        const bool checkerboard = shape == 2, eight = shape != 0;
        const std::string name = "flood/equal " + form + (checkerboard ? " checker" : " 90%") + (eight ? " 8Con" : " 4Con");
        for (bool scalar : {false, true})
            addRow(name + (scalar ? "/scalar" : "/ours"), [=] {
                auto im = std::make_shared<std::vector<T>>(equalImage<T, C>(checkerboard));
                int size = 0;
                kbriFloodFillGetSize({kW, kH}, &size);
                auto buf = std::make_shared<std::vector<uint8_t>>(std::size_t(size));
                auto stack = std::make_shared<std::vector<Run>>();
                // flip alternates the fill between 2 and 1. The first call turns the region of 1s
                // into 2s and the next turns it back, so the fill always differs from the seed
                // value. Each call therefore does the full fill, and no restore is needed.
                auto flip = std::make_shared<int>(0);
                return Timed{[] {}, [=] {
                                 const T v = (*flip ^= 1) ? T(2) : T(1);
                                 // Three values, so the same array serves one- and three-channel
                                 // forms.
                                 const T fill[3] = {v, v, v};
                                 const Point seed{kW / 2, kH / 2};
                                 if (scalar) scalarEqual<T, C>(im->data(), seed, fill, eight, *stack);
                                 else Fills<T, C>::equal(eight, im->data(), seed, fill, buf->data());
                             }};
            });
    }
}

template <class T, int C>
void deltaRows(const std::string& form, bool range) {
    for (bool eight : {false, true}) {
        const std::string name = std::string("flood/") + (range ? "range " : "gradient ") + form + (eight ? " 8Con" : " 4Con");
        for (bool scalar : {false, true})
            addRow(name + (scalar ? "/scalar" : "/ours"), [=] {
                auto pristine = std::make_shared<std::vector<T>>(deltaImage<T, C>(range));
                // im is the working copy; pristine keeps the original so prepare can restore im
                // before every call, since both fills overwrite the region for good.
                auto im = std::make_shared<std::vector<T>>(*pristine);
                int size = 0;
                kbriFloodFillGetSize_Grad({kW, kH}, &size);
                auto buf = std::make_shared<std::vector<uint8_t>>(std::size_t(size));
                auto visited = std::make_shared<std::vector<uint8_t>>();
                auto stack = std::make_shared<std::vector<Run>>();
                const T scale = T(std::is_same_v<T, uint16_t> ? 64 : 1);
                // Gradient rows use delta 2 and fill 250, range rows delta 115 and fill 255, each
                // times 64 for 16u.
                const T d = T((range ? 115 : 2) * scale), fill = T(range ? 255 * scale : 250 * scale);
                const T deltas[3] = {d, d, d}, fills[3] = {fill, fill, fill};
                // Gradient fills start from the corner, range fills from the centre pixel set to
                // 128.
                const Point seed = range ? Point{kW / 2, kH / 2} : Point{0, 0};
                return Timed{[=] { std::memcpy(im->data(), pristine->data(), im->size() * sizeof(T)); },
                             [=] {
                                 if (!scalar) {
                                     Fills<T, C>::delta(range, eight, im->data(), seed, fills, deltas, buf->data());
                                     return;
                                 }
                                 // The range bounds come from the pristine seed value, clamped to
                                 // the type's limits for integers. For 16u, 8192 - 7360 and 8192 +
                                 // 7360 give 832..15552.
                                 T lo[C], hi[C];
                                 const T* s = pristine->data() + (int64_t(seed.y) * kW + seed.x) * C;
                                 for (int c = 0; c < C; ++c) {
                                     if constexpr (std::is_floating_point_v<T>) lo[c] = s[c] - d, hi[c] = s[c] + d;
                                     else
                                         lo[c] = T(std::max<int64_t>(int64_t(s[c]) - d, 0)),
                                         hi[c] = T(std::min<int64_t>(int64_t(s[c]) + d, std::numeric_limits<T>::max()));
                                 }
                                 // Range tests only the target pixel against [lo, hi]. Gradient
                                 // tests to minus from against ±d in double, so unsigned types
                                 // cannot wrap. With d = 2, from 10 joins to 12 but not to 13.
                                 auto joins = [&](const T* from, const T* to) {
                                     for (int c = 0; c < C; ++c) {
                                         if (range ? !(lo[c] <= to[c] && to[c] <= hi[c])
                                                   : !(double(to[c]) - double(from[c]) >= -double(d) &&
                                                       double(to[c]) - double(from[c]) <= double(d)))
                                             return false;
                                     }
                                     return true;
                                 };
                                 scalarMapped<T, C>(im->data(), seed, fills, eight, joins, *visited, *stack);
                             }};
            });
    }
}

// Four row pairs per label type: blobs and noise, each with 4- and 8-connectivity.
template <class L>
void labelRows(const std::string& form) {
    for (bool noise : {false, true})
        for (bool eight : {false, true}) {
            const std::string name = "flood/label " + form + (noise ? " noise" : " blobs") + (eight ? " 8Con" : " 4Con");
            for (bool scalar : {false, true})
                addRow(name + (scalar ? "/scalar" : "/ours"), [=] {
                    auto markers = std::make_shared<std::vector<uint8_t>>(markerImage(noise));
                    auto im = std::make_shared<std::vector<L>>(std::size_t(kPixels));
                    auto stack = std::make_shared<std::vector<int64_t>>();
                    int size = 0;
                    kbriLabelMarkersGetBufferSize_8u_C1R({kW, kH}, &size);
                    auto buf = std::make_shared<std::vector<uint8_t>>(std::size_t(size));
                    // 8u and 16u label in place, overwriting the marker image. 8u32s reads the
                    // markers and writes a separate label image.
                    const bool inPlace = !std::is_same_v<L, int32_t>;
                    // For the in-place forms, prepare copies the markers back into the label image
                    // untimed, since the previous call replaced them with labels.
                    return Timed{[=] {
                                     if (inPlace)
                                         for (std::size_t i = 0; i < im->size(); ++i) (*im)[i] = L((*markers)[i]);
                                 },
                                 [=] {
                                     // scalarLabel reads the markers directly and initialises the
                                     // labels itself, so it needs no prepare.
                                     if (scalar) return void(scalarLabel<L>(markers->data(), im->data(), eight, *stack));
                                     int count = 0;
                                     // 8Con maps to NormInf and 4Con to NormL1.
                                     const NormCode norm = eight ? NormInf : NormL1;
                                     // The upper bounds passed (INT32_MAX - 1, 65534 and 254) are
                                     // each one below the label type's maximum, which is the top
                                     // label scalarLabel uses.
                                     if constexpr (std::is_same_v<L, int32_t>)
                                         kbriLabelMarkers_8u32s_C1R(markers->data(), kW, im->data(), 4 * kW, {kW, kH}, 1,
                                                                    INT32_MAX - 1, norm, &count, buf->data());
                                     else if constexpr (sizeof(L) == 2)
                                         kbriLabelMarkers_16u_C1IR(im->data(), 2 * kW, {kW, kH}, 1, 65534, norm, &count,
                                                                   buf->data());
                                     else
                                         kbriLabelMarkers_8u_C1IR(im->data(), kW, {kW, kH}, 1, 254, norm, &count,
                                                                  buf->data());
                                 }};
                });
        }
}

// Registers during static initialisation. 32s appears only in the equal-value and labelling rows,
// since its Fills has no delta().
const bool kRegistered = [] {
    equalRows<uint8_t, 1>("8u C1");
    equalRows<uint8_t, 3>("8u C3");
    equalRows<uint16_t, 1>("16u C1");
    equalRows<uint16_t, 3>("16u C3");
    equalRows<int32_t, 1>("32s C1");
    equalRows<float, 1>("32f C1");
    equalRows<float, 3>("32f C3");
    for (bool range : {false, true}) {
        deltaRows<uint8_t, 1>("8u C1", range);
        deltaRows<uint8_t, 3>("8u C3", range);
        deltaRows<uint16_t, 1>("16u C1", range);
        deltaRows<uint16_t, 3>("16u C3", range);
        deltaRows<float, 1>("32f C1", range);
        deltaRows<float, 3>("32f C3", range);
    }
    labelRows<uint8_t>("8u");
    labelRows<uint16_t>("16u");
    labelRows<int32_t>("8u32s");
    return true;
}();

}  // namespace
