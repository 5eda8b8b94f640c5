// Shared skeleton of the row passes: the per-row loop over the edge segments
// and the interior, plus small helpers of the pass implementations.
#pragma once

#include <emmintrin.h>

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
// rounded on its own; get(j) yields sample j as float. The vector blocks of
// the kernel sets (row_sums_engine.h) add exactly as these scalar forms, so a
// pixel has the same bits whichever path computes it. The sums and products
// keep their operands in the written order (core/ordered_float.h).

// Tap order: ((t0*s0 + t1*s1) + t2*s2) + ...
template <class Get>
inline float tapOrderSum(const float* t, int k, Get&& get) {
    float v = inorder::mul(t[0], get(0));
    for (int j = 1; j < k; ++j) v = inorder::add(v, inorder::mul(t[j], get(j)));
    return v;
}

// The order of the general-length float passes. Below 8 taps it is the tap
// order. From 8 taps on, the first 4*floor(k/4) products go into four
// partial sums P0..P3 (P_m takes the products with j mod 4 == m, in
// increasing j, starting from its first product), which combine as
// (P0 + P2) + (P1 + P3); the remaining products are then added in increasing
// j. Other filters built on these passes rely on this order: keep it.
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

// Stores each tap four times (a FloatTapBlock) at dst.
inline void broadcastTaps(float* dst, const float* taps, int k) {
    for (int j = 0; j < k; ++j) _mm_store_ps(dst + 4 * j, _mm_set1_ps(taps[j]));
}

}  // namespace kbr::rowpass
