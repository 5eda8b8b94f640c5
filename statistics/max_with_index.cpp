// The maximum of a float array and the index of its first occurrence.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/vector.h"
#include "statistics/max_with_index.h"

namespace kbr {

namespace {

// Lengths up to this take the lane scan, longer ones the blocked scan.
constexpr int kLaneScanLength = 33;
constexpr int kBlock = 2048;

struct Best {
    float value;
    int index;
    void single(const float* src, int i) {
        const float v = loadElement(src + i);
        if (v > value) value = v, index = i;
    }
};

// Single steps to the 16-byte boundary, then eight elements a step on four
// lanes, each keeping its maximum and the index of the element that first
// raised it; the rest singly.
void laneScan(const float* src, int length, Best& b) {
    int i = 1;
    if (isAligned(src + 1, 4)) {
        for (; i < length && !isAligned16(src + i); ++i) b.single(src, i);
        if (length - i >= 8) {
            __m128 lm = _mm_set1_ps(b.value);
            __m128i li = _mm_set1_epi32(-1);
            __m128i at = _mm_add_epi32(_mm_set1_epi32(i), _mm_setr_epi32(0, 1, 2, 3));
            const __m128i four = _mm_set1_epi32(4);
            auto lane = [&](__m128 v) {
                const __m128 gt = _mm_cmpgt_ps(v, lm);
                lm = _mm_or_ps(_mm_and_ps(gt, v), _mm_andnot_ps(gt, lm));
                li = _mm_or_si128(_mm_and_si128(_mm_castps_si128(gt), at), _mm_andnot_si128(_mm_castps_si128(gt), li));
                at = _mm_add_epi32(at, four);
            };
            for (; i + 8 <= length; i += 8) lane(_mm_load_ps(src + i)), lane(_mm_load_ps(src + i + 4));
            alignas(16) float m[4];
            alignas(16) int32_t idx[4];
            _mm_store_ps(m, lm);
            _mm_store_si128(reinterpret_cast<__m128i*>(idx), li);
            // The lanes that rose to the largest value: the first index.
            int k = -1;
            for (int j = 0; j < 4; ++j)
                if (idx[j] >= 0 && m[j] > b.value && (k < 0 || m[j] > m[k] || (m[j] == m[k] && idx[j] < idx[k])))
                    k = j;
            if (k >= 0) b.value = m[k], b.index = idx[k];
        }
    }
    for (; i < length; ++i) b.single(src, i);
}

// Single steps to the 16-byte boundary (to the end where the array is not
// 4-byte aligned); blocks of 2048, the last one the remainder, each reduced
// with maxChunk_32f and searched only when its maximum improves; the
// set-aside last (count mod 8) elements in pairs.
void blockScan(const float* src, int length, Best& b) {
    int i = 1;
    if (!isAligned(src, 4)) {
        for (; i < length; ++i) b.single(src, i);
        return;
    }
    for (; i < length && !isAligned16(src + i); ++i) b.single(src, i);
    const int aside = (length - i) % 8;
    const int end = length - aside;
    while (i < end) {
        const int n = std::min(kBlock, end - i);
        float m;
        maxChunk_32f(src + i, uint32_t(n), &m);
        if (m > b.value) b.value = m, b.index = i + indexOf_32f(src + i, uint32_t(n), &m);
        i += n;
    }
    for (; i + 1 < length; i += 2) b.single(src, i), b.single(src, i + 1);
    if (i < length) b.single(src, i);
}

}  // namespace

StatusCode maxWithIndex_32f(const float* src, int length, float* pMax, int* pIndex) {
    if (src == nullptr || pMax == nullptr) return StatusNullPointer;
    if (length < 1) return StatusBadSize;
    if (pIndex == nullptr) return max_32f(src, length, pMax);
    Best b{loadElement(src), 0};
    if (length <= kLaneScanLength) laneScan(src, length, b);
    else blockScan(src, length, b);
    storeElement(pMax, b.value);
    storeElement(pIndex, b.index);
    return StatusOk;
}

}  // namespace kbr
