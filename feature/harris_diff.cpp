// Unscaled central differences of the Harris response and line suppression:
// dx = p(x + 1, y) - p(x - 1, y), dy = p(x, y - 1) - p(x, y + 1), with the
// neighbours beyond the region from memory (read flag) or from the border
// kind. 8-bit sources give exact 16-bit differences; float sources one
// single-precision subtraction. The inner columns go sixteen (8u) or four
// (32f) at a time; both edge columns use the same subtraction singly.
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/rows.h"
#include "feature/harris.h"

namespace kbr {
namespace {

// Where the neighbour at index i of an axis of n pixels comes from: an index
// (in memory beyond the region when outside 0 ... n - 1) or the border value.
struct Neighbour {
    int64_t index;
    bool value;
};

Neighbour neighbour(int64_t i, int64_t n, bool lowRead, bool highRead, int32_t kind) {
    if (i >= 0 && i < n) return {i, false};
    if (i < 0) {
        if (lowRead) return {i, false};
        if (kind == BorderFixedValue) return {0, true};
        if (kind == BorderReflect) {
            const int64_t j = -i;
            if (j < n || highRead) return {j, false};
        }
        return {0, false};  // repeat edge; a one-pixel axis mirrors onto itself
    }
    if (highRead) return {i, false};
    if (kind == BorderFixedValue) return {0, true};
    if (kind == BorderReflect) {
        const int64_t j = 2 * (n - 1) - i;
        if (j >= 0 || lowRead) return {j, false};
        return {0, false};
    }
    return {n - 1, false};
}

template <class S>
struct DiffLanes;

template <>
struct DiffLanes<uint8_t> {
    using D = int16_t;
    static constexpr int64_t kStep = 16;
    static D diff(uint8_t a, uint8_t b) { return D(int32_t(a) - int32_t(b)); }
    static __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static __m128i splat(uint8_t v) { return _mm_set1_epi8(char(v)); }
    static void store(D* out, __m128i a, __m128i b) {
        const __m128i z = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_sub_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                         _mm_sub_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z)));
    }
};

template <>
struct DiffLanes<float> {
    using D = float;
    static constexpr int64_t kStep = 4;
    static D diff(float a, float b) { return a - b; }
    static __m128 load(const float* p) { return _mm_loadu_ps(p); }
    static __m128 splat(float v) { return _mm_set1_ps(v); }
    static void store(D* out, __m128 a, __m128 b) { _mm_storeu_ps(out, _mm_sub_ps(a, b)); }
};

// One source row, or the border value in every column.
template <class S>
struct RowSource {
    const S* row;
    S value;
    bool constant;
    S at(int64_t x) const { return constant ? value : loadElement(row + x); }
    auto load(int64_t x) const { return constant ? DiffLanes<S>::splat(value) : DiffLanes<S>::load(row + x); }
};

template <class S>
void centralDiff(const S* src, int64_t srcStep, typename DiffLanes<S>::D* dx, int64_t dxStep,
                 typename DiffLanes<S>::D* dy, int64_t dyStep, int64_t w, int64_t h, int32_t border, S value) {
    using Lanes = DiffLanes<S>;
    using D = typename Lanes::D;
    const int32_t kind = border & 0xF;
    const bool top = border & BorderReadTop, bottom = border & BorderReadBottom;
    const bool left = border & BorderReadLeft, right = border & BorderReadRight;
    auto rowSource = [&](int64_t i) {
        const Neighbour n = neighbour(i, h, top, bottom, kind);
        return RowSource<S>{n.value ? nullptr : rowAt(src, n.index, srcStep), value, n.value};
    };
    // Columns 0 and w - 1 take their outer neighbours from the border rule.
    const Neighbour firstLeft = neighbour(-1, w, left, right, kind), firstRight = neighbour(1, w, left, right, kind);
    const Neighbour lastLeft = neighbour(w - 2, w, left, right, kind), lastRight = neighbour(w, w, left, right, kind);
    for (int64_t y = 0; y < h; ++y) {
        const S* s = rowAt(src, y, srcStep);
        D* ox = rowAt(dx, y, dxStep);
        D* oy = rowAt(dy, y, dyStep);
        const RowSource<S> cur{s, value, false};
        auto pixel = [&](const Neighbour& n) { return n.value ? value : loadElement(s + n.index); };
        storeElement(ox, Lanes::diff(pixel(firstRight), pixel(firstLeft)));
        if (w > 1) storeElement(ox + w - 1, Lanes::diff(pixel(lastRight), pixel(lastLeft)));
        int64_t x = 1;
        for (; x + Lanes::kStep <= w - 1; x += Lanes::kStep) Lanes::store(ox + x, cur.load(x + 1), cur.load(x - 1));
        for (; x < w - 1; ++x) storeElement(ox + x, Lanes::diff(loadElement(s + x + 1), loadElement(s + x - 1)));

        const RowSource<S> up = rowSource(y - 1), down = rowSource(y + 1);
        x = 0;
        for (; x + Lanes::kStep <= w; x += Lanes::kStep) Lanes::store(oy + x, up.load(x), down.load(x));
        for (; x < w; ++x) storeElement(oy + x, Lanes::diff(up.at(x), down.at(x)));
    }
}

}  // namespace

void gradientComponentsCentralDiff_32f_C1R(const float* pSrc, int32_t srcStep, float* pDx, int32_t dxStep,
                                           float* pDy, int32_t dyStep, ImageSize roi, int32_t border,
                                           float borderValue) {
    centralDiff(pSrc, srcStep, pDx, dxStep, pDy, dyStep, roi.width, roi.height, border, borderValue);
}

void gradientComponentsCentralDiff_8u16s_C1R(const uint8_t* pSrc, int32_t srcStep, int16_t* pDx, int32_t dxStep,
                                             int16_t* pDy, int32_t dyStep, ImageSize roi, int32_t border,
                                             uint8_t borderValue) {
    centralDiff(pSrc, srcStep, pDx, dxStep, pDy, dyStep, roi.width, roi.height, border, borderValue);
}

}  // namespace kbr
