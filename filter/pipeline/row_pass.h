// Shared skeleton of the row passes: the per-row loop over the edge segments
// and the interior, plus small helpers of the pass implementations.
#pragma once

#include <emmintrin.h>
#include <pmmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/ordered_float.h"
#include "core/platform.h"
#include "core/saturate.h"
#include "core/stream_decision.h"
#include "filter/pipeline/row_kernels.h"
#include "filter/pipeline/tap_count.h"

namespace kbr::rowpass {

// The edge segments start the work buffer, moved up to the element
// alignment: callers may pass any address, and the buffer sizes leave room.
template <class T>
inline T* segments(void* pBuffer) {
    return alignUp<T>(pBuffer, 0, alignof(T));
}

// True when `bytes` lies below the largest cache size; a failed query counts
// as fitting, so such a machine never streams.
inline bool fitsInCache(int64_t bytes) {
    return !reachesCacheSize(bytes, INT64_MIN);  // always asked
}

// The per-row loop shared by every pass that builds edge segments.
//   build(row)            -> element offset of the right segment
//   edge(window, out)     -> the CH outputs of one pixel from a segment window
//   interior(row, out, n) -> n interior pixels from the source row
// Output x < min(anchor, width) comes from the left segment, the n =
// max(width - k + 1, 0) interior pixels follow, the rest come from the right
// segment.
template <int CH, class Src, class Dst, class Build, class Edge, class Interior>
StatusCode forEachRow(const Src* pSrc, std::ptrdiff_t srcStepElements, Dst* const* ppDst, const Src* seg,
                      ImageSize roi, int k, int anchor, Build&& build, Edge&& edge, Interior&& interior) {
    const int w = roi.width;
    const int nl = std::min(anchor, w);
    const int n = std::max(w - k + 1, 0);
    const int nr = std::min(k - 1 - anchor, w - anchor);
    for (int i = 0; i < roi.height; ++i) {
        Dst* dst = ppDst[i];
        if (dst == nullptr) return StatusNullPointer;
        const Src* row = pSrc + std::ptrdiff_t(i) * srcStepElements;
        if (i + 1 < roi.height) {
            // The start of the next row is on its way while this one is filtered.
            const char* next = reinterpret_cast<const char*>(row + srcStepElements);
            const std::ptrdiff_t bytes = std::min<std::ptrdiff_t>(std::ptrdiff_t(w) * CH * sizeof(Src), 1024);
            for (std::ptrdiff_t b = 0; b < bytes; b += 64) prefetchT0(next + b);
        }
        const int off = build(row);
        for (int x = 0; x < nl; ++x) edge(seg + std::ptrdiff_t(x) * CH, dst + std::ptrdiff_t(x) * CH);
        if (n > 0) interior(row, dst + std::ptrdiff_t(nl) * CH, n);
        Dst* right = dst + std::ptrdiff_t(nl + n) * CH;
        for (int q = 0; q < nr; ++q) edge(seg + off + std::ptrdiff_t(q) * CH, right + std::ptrdiff_t(q) * CH);
    }
    return StatusOk;
}

}  // namespace kbr::rowpass

namespace kbr::rowpass {

// Sums of k single-precision products t[j] * sample(j), every product and sum
// rounded on its own. get(j) yields sample j as float; the vector forms sum
// G lane vectors at once (4G outputs), load(j, g) yielding the samples of tap
// j for vector g, and bt holding each tap broadcast. A lane adds exactly as
// the scalar form, so a pixel has the same bits whichever path computes it;
// G only spreads independent sums over registers.

// The sums and products keep their operands in the written order
// (core/ordered_float.h), as the AVX2 twins' do.

// Tap order: ((t0*s0 + t1*s1) + t2*s2) + ...
template <class Get>
inline float tapOrderSum(const float* t, int k, Get&& get) {
    float v = inorder::mul(t[0], get(0));
    for (int j = 1; j < k; ++j) v = inorder::add(v, inorder::mul(t[j], get(j)));
    return v;
}
template <int G, class Load>
inline void tapOrderSumG(const __m128* bt, int k, Load&& load, __m128 (&v)[G]) {
    for (int g = 0; g < G; ++g) v[g] = inorder::mul(bt[0], load(0, g));
    for (int j = 1; j < k; ++j)
        for (int g = 0; g < G; ++g) v[g] = inorder::add(v[g], inorder::mul(bt[j], load(j, g)));
}

// The order of the general-length float passes. Below 8 taps it is the tap
// order. From 8 taps on, the first 4*floor(k/4) products go into four
// partial sums P0..P3 (P_m takes the products with j mod 4 == m, in
// increasing j, starting from its first product), which combine as
// (P0 + P2) + (P1 + P3); the remaining products are then added in increasing
// j. The vector form keeps the four partial sums of each vector in four
// registers, one lane per output. Other filters built on these passes rely
// on this order: keep it.
template <class Get>
inline float laneSplitSum(const float* t, int k, Get&& get) {
    if (k < 8) return tapOrderSum(t, k, get);
    float p[4] = {inorder::mul(t[0], get(0)), inorder::mul(t[1], get(1)), inorder::mul(t[2], get(2)),
                  inorder::mul(t[3], get(3))};
    const int k4 = k & ~3;
    for (int j = 4; j < k4; ++j) p[j & 3] = inorder::add(p[j & 3], inorder::mul(t[j], get(j)));
    float v = inorder::add(inorder::add(p[0], p[2]), inorder::add(p[1], p[3]));
    for (int j = k4; j < k; ++j) v = inorder::add(v, inorder::mul(t[j], get(j)));
    return v;
}
template <int G, class Load>
inline void laneSplitSumG(const __m128* bt, int k, Load&& load, __m128 (&v)[G]) {
    if (k < 8) {
        tapOrderSumG<G>(bt, k, load, v);
        return;
    }
    __m128 p[4][G];
    for (int m = 0; m < 4; ++m)
        for (int g = 0; g < G; ++g) p[m][g] = inorder::mul(bt[m], load(m, g));
    const int k4 = k & ~3;
    for (int j = 4; j < k4; j += 4)
        for (int m = 0; m < 4; ++m)
            for (int g = 0; g < G; ++g) p[m][g] = inorder::add(p[m][g], inorder::mul(bt[j + m], load(j + m, g)));
    for (int g = 0; g < G; ++g)
        v[g] = inorder::add(inorder::add(p[0][g], p[2][g]), inorder::add(p[1][g], p[3][g]));
    for (int j = k4; j < k; ++j)
        for (int g = 0; g < G; ++g) v[g] = inorder::add(v[g], inorder::mul(bt[j], load(j, g)));
}

// Stores each tap four times (a FloatTapBlock) at dst.
inline void broadcastTaps(float* dst, const float* taps, int k) {
    for (int j = 0; j < k; ++j) _mm_store_ps(dst + 4 * j, _mm_set1_ps(taps[j]));
}

// ---------------------------------------------------------------------------
// Float copies of rows for the vector bodies.
//
// A sample under k taps would be converted k times if every window converted
// its own; the 16-bit passes instead convert a stretch of the row to float
// once, on the stack, and run their vector sums over the copy. The values are
// the same (every 16-bit value is exact in float), only the work differs. The
// float passes copy their rows the same way: the windows then read the first
// level cache, and the caller's row is read once, in order.
// ---------------------------------------------------------------------------

// Four consecutive 16-bit samples as floats.
inline __m128 load4f(const int16_t* p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}
inline __m128 load4f(const float* p) { return _mm_loadu_ps(p); }
inline __m128 load4f(const uint16_t* p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}

// Eight 16-bit samples widened to two vectors of 32-bit integers.
inline void widen8(__m128i v, int16_t, __m128i& lo, __m128i& hi) {
    lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}
inline void widen8(__m128i v, uint16_t, __m128i& lo, __m128i& hi) {
    lo = _mm_unpacklo_epi16(v, _mm_setzero_si128());
    hi = _mm_unpackhi_epi16(v, _mm_setzero_si128());
}

// dst[i] = float(src[i]) for i < count (a plain copy for float rows); dst
// 16-byte aligned. Reads nothing beyond src[count - 1].
template <class Src>
inline void stageFloats(const Src* src, float* dst, std::ptrdiff_t count) {
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i lo, hi;
        widen8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), Src{}, lo, hi);
        _mm_store_ps(dst + i, _mm_cvtepi32_ps(lo));
        _mm_store_ps(dst + i + 4, _mm_cvtepi32_ps(hi));
    }
    for (; i < count; ++i) dst[i] = float(loadElement(src + i));
}
inline void stageFloats(const float* src, float* dst, std::ptrdiff_t count) {
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm_store_ps(dst + i, _mm_loadu_ps(src + i));
        _mm_store_ps(dst + i + 4, _mm_loadu_ps(src + i + 4));
    }
    for (; i < count; ++i) dst[i] = loadElement(src + i);
}

// Four floats from element e of the staged copy, or converted straight from
// the row (kernels too long for the copy).
struct StagedLoad {
    const float* s;
    __m128 operator()(std::ptrdiff_t e) const { return _mm_loadu_ps(s + e); }
};
template <class Src>
struct DirectLoad {
    const Src* s;
    __m128 operator()(std::ptrdiff_t e) const { return load4f(s + e); }
};

// Pixels per staged stretch (a multiple of every vector block) and the
// longest kernel whose windows the copy holds.
constexpr int kStagePixels = 256;
constexpr int kStageMaxTaps = 64;

// Runs body(load, p0, np) over pixels [0, pixels) of a CH-channel row in
// stretches: load(e) yields four floats from element e counted from the
// first element of pixel p0, for windows of k taps. The body writes pixels
// p0 .. p0 + np - 1; only the samples those windows cover are read. The body
// comes by value: its captures are then locals that no store can alias.
template <int CH, class Src, class Body>
inline void overFloatRow(const Src* row, std::ptrdiff_t pixels, int k, Body body) {
    if (pixels <= 0) return;
    if (k > kStageMaxTaps) {
        body(DirectLoad<Src>{row}, std::ptrdiff_t(0), pixels);
        return;
    }
    alignas(16) float stage[CH * (kStagePixels + kStageMaxTaps - 1) + 8];
    for (std::ptrdiff_t p0 = 0; p0 < pixels; p0 += kStagePixels) {
        const std::ptrdiff_t np = std::min<std::ptrdiff_t>(kStagePixels, pixels - p0);
        stageFloats(row + CH * p0, stage, CH * (np + k - 1));
        // The next stretch is on its way from memory while this one is
        // summed (a prefetch reads nothing and cannot fault).
        const char* next = reinterpret_cast<const char*>(row + CH * (p0 + np + k - 1));
        const std::ptrdiff_t ahead = CH * std::min<std::ptrdiff_t>(kStagePixels, pixels - p0 - np) * sizeof(Src);
        for (std::ptrdiff_t b = 0; b < ahead; b += 64) prefetchT0(next + b);
        body(StagedLoad{stage}, p0, np);
    }
}

}  // namespace kbr::rowpass
