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
// The horizontal and vertical passes are the kernels of the process's tier
// (layer_up_binomial_engine.h).
#include <algorithm>
#include <cstring>

#include "core/element.h"
#include "pyramid/layer_up.h"
#include "pyramid/layer_up_tier.h"

namespace kbr {

namespace {

constexpr int64_t kPiece = 16;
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

constexpr float kLineScale32f = 0.125f;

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
    const upgeneral::BinomialKernels& k = upgeneral::layerUpKernels().binomial;
    const int64_t w = im.srcWidth, h = im.srcHeight;
    uint8_t* xe = work;
    const int64_t hStride = alignPiece(2 * 2 * w) / 2;
    auto* rows = reinterpret_cast<int16_t*>(work + alignPiece(w + 2));
    Ring<int16_t> ring(rows, hStride);
    auto filter = [&](int64_t q, int16_t* out) {
        const uint8_t* x = sourceRow<uint8_t>(im, q);
        xe[0] = x[w > 1 ? 1 : 0];
        std::memcpy(xe + 1, x, std::size_t(w));
        xe[w + 1] = x[w - 1];
        k.row8u(xe, w, out);
    };
    for (int64_t r = 0; 2 * r < im.dstHeight; ++r) {
        const int16_t* above = ring.row(r > 0 ? r - 1 : (h > 1 ? 1 : 0), filter);
        const int16_t* below = ring.row(std::min(r + 1, h - 1), filter);
        const int16_t* centre = ring.row(r, filter);
        uint8_t* odd = 2 * r + 1 < im.dstHeight ? destinationRow<uint8_t>(im, 2 * r + 1) : nullptr;
        k.columns8u(above, centre, below, destinationRow<uint8_t>(im, 2 * r), odd, im.dstWidth);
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
    const upgeneral::BinomialKernels& k = upgeneral::layerUpKernels().binomial;
    auto* xe = reinterpret_cast<float*>(work);
    const int64_t hStride = alignPiece(4 * 2 * w) / 4;
    auto* rows = reinterpret_cast<float*>(work + alignPiece(4 * (w + 2)));
    Ring<float> ring(rows, hStride);
    auto filter = [&](int64_t q, float* out) {
        const float* x = sourceRow<float>(im, q);
        xe[0] = loadElement(x + 1);
        std::memcpy(xe + 1, x, std::size_t(w) * sizeof(float));
        xe[w + 1] = loadElement(x + w - 2);
        k.row32f(xe, w, out);
    };
    for (int64_t r = 0; 2 * r < im.dstHeight; ++r) {
        const float* above = ring.row(r > 0 ? r - 1 : 1, filter);
        const float* below = ring.row(r + 1 < h ? r + 1 : h - 2, filter);
        const float* centre = ring.row(r, filter);
        float* odd = 2 * r + 1 < im.dstHeight ? destinationRow<float>(im, 2 * r + 1) : nullptr;
        k.columns32f(above, centre, below, destinationRow<float>(im, 2 * r), odd, im.dstWidth);
    }
}

}  // namespace kbr
