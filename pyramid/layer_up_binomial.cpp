// Doubling with the binomial kernel 1 4 6 4 1: every even destination
// position takes 1/8, 6/8, 1/8 of three neighbouring samples, every odd one
// 1/2, 1/2 of two. Each source row is filtered horizontally once into a ring
// of three rows (h), and each destination row pair combines three of them.
//
// 8u: all in 16-bit integers (h at most 8 * 255, the vertical sums at most
// 64 * 255 + 32), rounded once by the shift of 6; the left and top edges are
// mirrored, the right and bottom edges repeated.
// 32f: single precision in a fixed order of operations, mirrored on every
// side; sources of one row or one column follow their own formulas with the
// far edge repeated.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "core/element.h"
#include "pyramid/layer_up.h"

namespace kbr {

namespace {

constexpr int64_t kPiece = 16;
constexpr int64_t kPad = 16;  // elements beyond each buffer's row, read by the last vector
inline int64_t alignPiece(int64_t bytes) { return (bytes + kPiece - 1) & ~(kPiece - 1); }

template <class T>
const T* sourceRow(const UpImage& im, int64_t y) {
    return reinterpret_cast<const T*>(static_cast<const uint8_t*>(im.src) + y * im.srcStep);
}
template <class T>
T* destinationRow(const UpImage& im, int64_t y) {
    return reinterpret_cast<T*>(static_cast<uint8_t*>(im.dst) + y * im.dstStep);
}

// Three filtered rows, each computed when first asked for; the rows asked for
// always lie within three consecutive source rows.
template <class H>
class Ring {
public:
    Ring(H* base, int64_t stride) : base_(base), stride_(stride) {}
    template <class Filter>
    const H* row(int64_t q, Filter&& filter) {
        const int64_t slot = q % 3;
        H* r = base_ + slot * stride_;
        if (held_[slot] != q) {
            filter(q, r);
            held_[slot] = q;
        }
        return r;
    }

private:
    H* base_;
    int64_t stride_;
    int64_t held_[3] = {-1, -1, -1};
};

// ---------------------------------------------------------------------------
// 8u
// ---------------------------------------------------------------------------

inline __m128i bytesToWords(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// h[2i] = x[i-1] + 6 x[i] + x[i+1], h[2i+1] = 4 (x[i] + x[i+1]) over the
// extended row xe (xe[i] = x[i-1]).
void horizontal8u(const uint8_t* xe, int64_t w, int16_t* h) {
    for (int64_t i = 0; i < w; i += 8) {
        const __m128i a = bytesToWords(xe + i), b = bytesToWords(xe + i + 1), c = bytesToWords(xe + i + 2);
        const __m128i even = _mm_add_epi16(_mm_add_epi16(a, c),
                                           _mm_add_epi16(_mm_slli_epi16(b, 2), _mm_slli_epi16(b, 1)));
        const __m128i odd = _mm_slli_epi16(_mm_add_epi16(b, c), 2);
        _mm_store_si128(reinterpret_cast<__m128i*>(h + 2 * i), _mm_unpacklo_epi16(even, odd));
        _mm_store_si128(reinterpret_cast<__m128i*>(h + 2 * i + 8), _mm_unpackhi_epi16(even, odd));
    }
}

// Writes n bytes, 16 at a time while they fit.
void storeBytes(uint8_t* d, __m128i v, int64_t n) {
    if (n >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
        return;
    }
    alignas(16) uint8_t tmp[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), v);
    std::memcpy(d, tmp, std::size_t(n));
}

// out = (a + 6 b + c + 32) >> 6 and (4 (b + c) + 32) >> 6, 16 at a time.
void vertical8u(const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* even, uint8_t* odd, int64_t n) {
    const __m128i round = _mm_set1_epi16(32);
    for (int64_t j = 0; j < n; j += 16) {
        __m128i e[2], o[2];
        for (int k = 0; k < 2; ++k) {
            const __m128i va = _mm_load_si128(reinterpret_cast<const __m128i*>(a + j + 8 * k));
            const __m128i vb = _mm_load_si128(reinterpret_cast<const __m128i*>(b + j + 8 * k));
            const __m128i vc = _mm_load_si128(reinterpret_cast<const __m128i*>(c + j + 8 * k));
            const __m128i six = _mm_add_epi16(_mm_slli_epi16(vb, 2), _mm_slli_epi16(vb, 1));
            e[k] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(va, vc), _mm_add_epi16(six, round)), 6);
            o[k] = _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(vb, vc), 2), round), 6);
        }
        storeBytes(even + j, _mm_packus_epi16(e[0], e[1]), n - j);
        if (odd != nullptr) storeBytes(odd + j, _mm_packus_epi16(o[0], o[1]), n - j);
    }
}

// ---------------------------------------------------------------------------
// 32f
// ---------------------------------------------------------------------------

// h[2i] = (6 x[i] + x[i-1]) + x[i+1], h[2i+1] = (x[i] + x[i+1]) 4.
void horizontal32f(const float* xe, int64_t w, float* h) {
    const __m128 six = _mm_set1_ps(6.0f), four = _mm_set1_ps(4.0f);
    for (int64_t i = 0; i < w; i += 4) {
        const __m128 a = _mm_loadu_ps(xe + i), b = _mm_loadu_ps(xe + i + 1), c = _mm_loadu_ps(xe + i + 2);
        const __m128 even = _mm_add_ps(_mm_add_ps(_mm_mul_ps(six, b), a), c);
        const __m128 odd = _mm_mul_ps(_mm_add_ps(b, c), four);
        _mm_store_ps(h + 2 * i, _mm_unpacklo_ps(even, odd));
        _mm_store_ps(h + 2 * i + 4, _mm_unpackhi_ps(even, odd));
    }
}

constexpr float kEvenScale32f = 0.015625f;
constexpr float kOddScale32f = 0.0625f;
constexpr float kLineScale32f = 0.125f;

// out = ((6 b + a) + c) / 64 and (b + c) / 16.
void vertical32f(const float* a, const float* b, const float* c, float* even, float* odd, int64_t n) {
    const __m128 six = _mm_set1_ps(6.0f), se = _mm_set1_ps(kEvenScale32f), so = _mm_set1_ps(kOddScale32f);
    int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m128 va = _mm_load_ps(a + j), vb = _mm_load_ps(b + j), vc = _mm_load_ps(c + j);
        _mm_storeu_ps(even + j, _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(six, vb), va), vc), se));
        if (odd != nullptr) _mm_storeu_ps(odd + j, _mm_mul_ps(_mm_add_ps(vb, vc), so));
    }
    for (; j < n; ++j) {
        storeElement(even + j, ((6.0f * b[j] + a[j]) + c[j]) * kEvenScale32f);
        if (odd != nullptr) storeElement(odd + j, (b[j] + c[j]) * kOddScale32f);
    }
}

// The 2n values of a source of one row or one column, x[i] at x + i * stride:
// the first sample mirrored (itself when n = 1), the last repeated.
void line32f(const float* x, int64_t stride, int64_t n, float* out) {
    auto at = [&](int64_t i) { return loadElement(x + i * stride); };
    const float x0 = at(0), x1 = n > 1 ? at(1) : x0;
    out[0] = (2.0f * x1 + 6.0f * x0) * kLineScale32f;
    out[1] = ((x1 + x0) * 4.0f) * kLineScale32f;
    for (int64_t i = 1; i + 1 < n; ++i) {
        out[2 * i] = ((6.0f * at(i) + at(i - 1)) + at(i + 1)) * kLineScale32f;
        out[2 * i + 1] = ((at(i) + at(i + 1)) * 4.0f) * kLineScale32f;
    }
    if (n > 1) {
        const float xl = at(n - 1);
        out[2 * n - 2] = ((6.0f * xl + xl) + at(n - 2)) * kLineScale32f;
        out[2 * n - 1] = ((xl + xl) * 4.0f) * kLineScale32f;
    }
}

}  // namespace

void layerUpBinomial_8u_C1(const UpImage& im, uint8_t* work) {
    const int64_t w = im.srcWidth, h = im.srcHeight;
    uint8_t* xe = work;
    const int64_t hStride = alignPiece(2 * (2 * w + kPad)) / 2;
    auto* rows = reinterpret_cast<int16_t*>(work + alignPiece(w + 2 + kPad));
    std::memset(xe + w + 2, 0, kPad);
    Ring<int16_t> ring(rows, hStride);
    auto filter = [&](int64_t q, int16_t* out) {
        const uint8_t* x = sourceRow<uint8_t>(im, q);
        xe[0] = x[w > 1 ? 1 : 0];
        std::memcpy(xe + 1, x, std::size_t(w));
        xe[w + 1] = x[w - 1];
        horizontal8u(xe, w, out);
    };
    for (int64_t r = 0; 2 * r < im.dstHeight; ++r) {
        const int16_t* above = ring.row(r > 0 ? r - 1 : (h > 1 ? 1 : 0), filter);
        const int16_t* below = ring.row(std::min(r + 1, h - 1), filter);
        const int16_t* centre = ring.row(r, filter);
        uint8_t* odd = 2 * r + 1 < im.dstHeight ? destinationRow<uint8_t>(im, 2 * r + 1) : nullptr;
        vertical8u(above, centre, below, destinationRow<uint8_t>(im, 2 * r), odd, im.dstWidth);
    }
}

void layerUpBinomial_32f_C1(const UpImage& im, uint8_t* work) {
    const int64_t w = im.srcWidth, h = im.srcHeight;
    if (h == 1 || w == 1) {
        // One row: its values fill the one or two destination rows. One
        // column: value y fills destination row y.
        auto* line = reinterpret_cast<float*>(work);
        if (h == 1) {
            line32f(sourceRow<float>(im, 0), 1, w, line);
            for (int64_t y = 0; y < im.dstHeight; ++y)
                std::memcpy(destinationRow<float>(im, y), line, std::size_t(im.dstWidth) * sizeof(float));
        } else {
            line32f(sourceRow<float>(im, 0), im.srcStep / int64_t(sizeof(float)), h, line);
            for (int64_t y = 0; y < im.dstHeight; ++y)
                for (int64_t x = 0; x < im.dstWidth; ++x) storeElement(destinationRow<float>(im, y) + x, line[y]);
        }
        return;
    }
    auto* xe = reinterpret_cast<float*>(work);
    const int64_t hStride = alignPiece(4 * (2 * w + kPad)) / 4;
    auto* rows = reinterpret_cast<float*>(work + alignPiece(4 * (w + 2 + kPad)));
    std::memset(xe + w + 2, 0, kPad * sizeof(float));
    Ring<float> ring(rows, hStride);
    auto filter = [&](int64_t q, float* out) {
        const float* x = sourceRow<float>(im, q);
        xe[0] = loadElement(x + 1);
        std::memcpy(xe + 1, x, std::size_t(w) * sizeof(float));
        xe[w + 1] = loadElement(x + w - 2);
        horizontal32f(xe, w, out);
    };
    for (int64_t r = 0; 2 * r < im.dstHeight; ++r) {
        const float* above = ring.row(r > 0 ? r - 1 : 1, filter);
        const float* below = ring.row(r + 1 < h ? r + 1 : h - 2, filter);
        const float* centre = ring.row(r, filter);
        float* odd = 2 * r + 1 < im.dstHeight ? destinationRow<float>(im, 2 * r + 1) : nullptr;
        vertical32f(above, centre, below, destinationRow<float>(im, 2 * r), odd, im.dstWidth);
    }
}

}  // namespace kbr
