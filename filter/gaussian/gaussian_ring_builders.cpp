// Ring-row builders of the FilterGaussian ring path: rows whose left or right
// pixels, or which as a whole, lie outside the ROI. One template over the
// element type and the channel count serves every driver.
//
// A row with both sides built goes in up to three pieces: the first r outputs
// from a bordered copy in the scratch row, the interior straight from the
// image row, the last r outputs from another bordered copy. One-channel
// integer rows compute the 3- and 5-tap edge outputs directly in their own
// groupings instead; all other forms go through the scratch for every k, so
// their values equal the row kernel over the fully bordered row.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/border_word.h"
#include "core/element.h"
#include "core/rows.h"
#include "filter/gaussian/gaussian_kernels.h"

namespace kbr {
namespace {

template <class T>
constexpr int kTypeIndex = std::is_same_v<T, uint8_t> ? 0 : std::is_same_v<T, uint16_t> ? 1 : std::is_same_v<T, int16_t> ? 2 : 3;

// Integer one-channel rows have direct 3- and 5-tap edge formulas.
template <class T, int C>
constexpr bool kDirectEdges = C == 1 && !std::is_same_v<T, float>;

struct Word {
    int kind;
    bool top, bottom, left, right;
    explicit Word(int border)
        : kind(border & 0xF),
          top((border & BorderReadTop) != 0),
          bottom((border & BorderReadBottom) != 0),
          left((border & BorderReadLeft) != 0),
          right((border & BorderReadRight) != 0) {}
};

template <class T, int C>
void copyPixels(T* dst, const T* src, int64_t pixels) {
    std::memcpy(dst, src, std::size_t(pixels) * C * sizeof(T));
}

// The constant ring row: the border values converted to float, pixel after pixel.
template <class T, int C>
void fillConstantRow(float* ringRow, int64_t w, const T* value) {
    float v[C];
    for (int c = 0; c < C; ++c) v[c] = float(loadElement(value + c));
    for (int64_t x = 0; x < w; ++x)
        for (int c = 0; c < C; ++c) ringRow[x * C + c] = v[c];
}

// Direct 3- and 5-tap edge outputs of one-channel integer rows; pixel sums in
// 32-bit integers, converted once, the terms added in the grouping given for
// each kind and position.
template <class T>
struct DirectEdges {
    const T* s;
    int64_t w;
    int kind;
    int32_t v;
    float t0, t1, t2;

    int32_t px(int64_t i) const { return int32_t(loadElement(s + i)); }
    static float f(int32_t a) { return float(a); }

    void left3(float* out) const {
        const int32_t s0 = px(0), s1 = px(1);
        const int32_t e = kind == BorderRepeatEdge ? s0 : kind == BorderReflect ? s1 : v;
        out[0] = f(s0) * t1 + f(s1 + e) * t0;
    }
    void right3(float* out) const {
        const int32_t u0 = px(w - 1), u1 = px(w - 2);
        const int32_t e = kind == BorderRepeatEdge ? u0 : kind == BorderReflect ? u1 : v;
        out[w - 1] = f(u0) * t1 + f(u1 + e) * t0;
    }
    void left5(float* out) const {
        const int32_t s0 = px(0), s1 = px(1), s2 = px(2), s3 = px(3);
        if (kind == BorderRepeatEdge) {
            out[0] = (f(s0) * t2 + f(s1 + s0) * t1) + f(s2 + s0) * t0;
            out[1] = (f(s1) * t2 + f(s2 + s0) * t1) + f(s0 + s3) * t0;
        } else if (kind == BorderReflect) {
            out[0] = (f(s0) * t2 + f(2 * s1) * t1) + f(2 * s2) * t0;
            out[1] = (f(s1) * t2 + f(s0 + s2) * t1) + f(s3 + s1) * t0;
        } else {
            out[0] = (f(s0) * t2 + f(s2 + v) * t0) + f(s1 + v) * t1;
            out[1] = (f(s1) * t2 + f(s0 + s2) * t1) + f(v + s3) * t0;
        }
    }
    void right5(float* out) const {
        const int32_t u0 = px(w - 1), u1 = px(w - 2), u2 = px(w - 3), u3 = px(w - 4);
        float& a = out[w - 2];
        float& b = out[w - 1];
        if (kind == BorderRepeatEdge) {
            a = (f(u1) * t2 + f(u3 + u0) * t0) + f(u2 + u0) * t1;
            b = (f(u2 + u0) * t0 + f(u1 + u0) * t1) + f(u0) * t2;
        } else if (kind == BorderReflect) {
            a = (f(u3 + u1) * t0 + f(u1) * t2) + f(u2 + u0) * t1;
            b = (f(2 * u2) * t0 + f(2 * u1) * t1) + f(u0) * t2;
        } else {
            a = (f(u1) * t2 + f(u2 + u0) * t1) + f(u3 + v) * t0;
            b = (f(u0) * t2 + f(u2 + v) * t0) + f(v + u1) * t1;
        }
    }
};

}  // namespace

bool gaussianBorderIndex(int64_t& p, int64_t n, int kind, bool lowFlag, bool highFlag) {
    if (p >= 0 && p < n) return true;
    if ((p < 0 && lowFlag) || (p >= n && highFlag)) return true;
    if (kind == BorderFixedValue) return false;
    if (kind == BorderRepeatEdge) {
        p = p < 0 ? 0 : n - 1;
        return true;
    }
    // BorderReflect: mirror about the edge pixel without repeating it, until
    // the position is inside or beyond an end whose memory may be read.
    if (n == 1) {
        if (p < 0) p = highFlag ? -p : 0;
        else p = lowFlag ? -p : 0;
        return true;
    }
    for (;;) {
        if (p < 0 && !lowFlag) p = -p;
        else if (p >= n && !highFlag) p = 2 * n - 2 - p;
        else return true;
    }
}

template <class T, int C>
void gaussianFilterRowEdges(const T* src, int64_t srcStep, int64_t rowIndex, float* ringRow, const ImageSizeL* roi,
                            int border, const T* borderValue, const float* taps, int kernelSize, void* scratch) {
    const GaussianRowKernel kernel = gaussianRowKernel(kTypeIndex<T>, C, kernelSize);
    const T* s = rowAt(src, rowIndex, srcStep);
    const int64_t w = roi->width;
    const int k = kernelSize, r = k >> 1;
    if (readsAllSides(border)) {
        kernel(s, ringRow, w, taps, k);
        return;
    }
    const Word word(border);
    T* buf = static_cast<T*>(scratch);
    // Scratch pixel i takes bordered position p of the row.
    auto putPosition = [&](int64_t i, int64_t p) {
        if (gaussianBorderIndex(p, w, word.kind, word.left, word.right)) copyPixels<T, C>(buf + i * C, s + p * C, 1);
        else copyPixels<T, C>(buf + i * C, borderValue, 1);
    };

    if (w < k - 1) {
        for (int64_t x = -r; x < w + r; ++x) putPosition(x + r, x);
        kernel(buf + r * C, ringRow, w, taps, k);
        return;
    }

    const bool direct = kDirectEdges<T, C> && k <= 5;
    DirectEdges<T> edges{};
    if constexpr (kDirectEdges<T, C>) {
        edges = DirectEdges<T>{s, w, word.kind, word.kind == BorderFixedValue ? int32_t(loadElement(borderValue)) : 0,
                               taps[0], taps[1], k == 5 ? taps[2] : 0.0f};
    }

    const T* p = s;
    float* out = ringRow;
    int64_t m = w;
    if (!word.left) {
        if (direct) {
            if (k == 3) edges.left3(ringRow);
            else edges.left5(ringRow);
        } else {
            // Pixels 0 .. k - 2 after room for r built pixels.
            copyPixels<T, C>(buf + r * C, s, k - 1);
            for (int i = 0; i < r; ++i) putPosition(i, i - r);
            kernel(buf + r * C, out, r, taps, k);
        }
        p += int64_t(r) * C;
        out += int64_t(r) * C;
        m -= r;
    }
    if (word.right) {
        kernel(p, out, m, taps, k);
        return;
    }
    if (m > r) {
        kernel(p, out, m - r, taps, k);
        out += (m - r) * C;
    }
    if (direct) {
        if (k == 3) edges.right3(ringRow);
        else edges.right5(ringRow);
    } else {
        // The last k - 1 pixels, then r built ones.
        copyPixels<T, C>(buf, s + (w - (k - 1)) * C, k - 1);
        for (int j = 0; j < r; ++j) putPosition(k - 1 + j, w + j);
        kernel(buf + r * C, out, r, taps, k);
    }
}

template <class T, int C>
void gaussianRingRowAt(const T* src, int64_t srcStep, int64_t rowIndex, float* ringRow, const ImageSizeL* roi,
                       int border, const T* borderValue, const float* taps, int kernelSize, void* scratch) {
    if (readsAllSides(border)) {
        gaussianRowKernel(kTypeIndex<T>, C, kernelSize)(rowAt(src, rowIndex, srcStep), ringRow, roi->width, taps,
                                                        kernelSize);
        return;
    }
    const Word word(border);
    int64_t y = rowIndex;
    if (!gaussianBorderIndex(y, roi->height, word.kind, word.top, word.bottom)) {
        fillConstantRow<T, C>(ringRow, roi->width, borderValue);
        return;
    }
    gaussianFilterRowEdges<T, C>(src, srcStep, y, ringRow, roi, border, borderValue, taps, kernelSize, scratch);
}

template <class T, int C>
void gaussianRingPrime(const T* src, int64_t srcStep, float* ringBase, int64_t ringPitch, const ImageSizeL* roi,
                       int border, const T* borderValue, const float* taps, int kernelSize, void* scratch) {
    const int r = kernelSize >> 1;
    const std::size_t rowBytes = std::size_t(roi->width) * C * sizeof(float);
    auto slot = [&](int j) { return reinterpret_cast<float*>(reinterpret_cast<char*>(ringBase) + ringPitch * j); };
    for (int j = 0; j < r; ++j)
        gaussianRingRowAt<T, C>(src, srcStep, j, slot(r + j), roi, border, borderValue, taps, kernelSize, scratch);
    const Word word(border);
    if (word.top) {
        for (int j = 0; j < r; ++j)
            gaussianFilterRowEdges<T, C>(src, srcStep, j - r, slot(j), roi, border, borderValue, taps, kernelSize,
                                         scratch);
    } else if (word.kind == BorderFixedValue) {
        for (int j = 0; j < r; ++j) fillConstantRow<T, C>(slot(j), roi->width, borderValue);
    } else if (word.kind == BorderRepeatEdge) {
        for (int j = 0; j < r; ++j) std::memcpy(slot(j), slot(r), rowBytes);
    } else {
        // Row -r mirrors to row r (mapped again on a short image); rows
        // -(r - 1) .. -1 are rows r - 1 .. 1, already in the ring.
        gaussianRingRowAt<T, C>(src, srcStep, r, slot(0), roi, border, borderValue, taps, kernelSize, scratch);
        for (int j = 1; j < r; ++j) std::memcpy(slot(j), slot(kernelSize - 1 - j), rowBytes);
    }
}

#define KBR_GAUSSIAN_BUILDERS(T, C)                                                                                \
    template void gaussianFilterRowEdges<T, C>(const T*, int64_t, int64_t, float*, const ImageSizeL*, int, const T*, \
                                               const float*, int, void*);                                          \
    template void gaussianRingRowAt<T, C>(const T*, int64_t, int64_t, float*, const ImageSizeL*, int, const T*,    \
                                          const float*, int, void*);                                               \
    template void gaussianRingPrime<T, C>(const T*, int64_t, float*, int64_t, const ImageSizeL*, int, const T*,    \
                                          const float*, int, void*);

KBR_GAUSSIAN_BUILDERS(uint8_t, 1)
KBR_GAUSSIAN_BUILDERS(uint8_t, 3)
KBR_GAUSSIAN_BUILDERS(uint16_t, 1)
KBR_GAUSSIAN_BUILDERS(uint16_t, 3)
KBR_GAUSSIAN_BUILDERS(int16_t, 1)
KBR_GAUSSIAN_BUILDERS(int16_t, 3)
KBR_GAUSSIAN_BUILDERS(float, 1)
KBR_GAUSSIAN_BUILDERS(float, 3)

#undef KBR_GAUSSIAN_BUILDERS

}  // namespace kbr
