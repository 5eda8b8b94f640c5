// Chamfer distance transforms with 8-bit and 16-bit results: one scalar
// rule set for both caps (255, 65535), with the 8-bit row kernels taking the
// interiors of wide rows (they give the scalar rules' values for every
// weight). The in-place 8-bit forms run the same passes on one image: each
// source pixel is read just before its destination pixel is first written,
// and a column computed again reads its own fresh value, which is 0 exactly
// where the source was (every weight is at least 1).
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "core/export.h"
#include "distance/chamfer_engine.h"
#include "distance/chamfer_kernels.h"
#include "kbrcv/distance.h"

namespace kbr {
namespace chamfer {
namespace {

template <class T>
using IntRaster = Raster<IntegerArith<T>>;

template <class T>
constexpr bool kRowKernels = std::is_same_v<T, uint8_t>;

// Widths from which the 8-bit kernels take row interiors.
constexpr int64_t kMinKernelWidth3x3 = 16;
constexpr int64_t kMinKernelWidth5x5 = 19;

// ---------------------------------------------------------------------------
// 3x3
// ---------------------------------------------------------------------------

template <class T>
void transform3x3(const IntRaster<T>& r, int64_t a, int64_t b) {
    using A = IntegerArith<T>;
    // Diagonal steps only where two orthogonal ones cost more. With a > b
    // the last row also takes two diagonal steps through the row above (the
    // detour), and no candidate is below b.
    const bool diagonals = b < 2 * a;
    const bool detour = a > b && std::min(r.w, r.h) >= 2;
    const int64_t skip = detour ? b : a;
    Neighbourhood<A> fwd = mask3x3<A>(a, b, diagonals, 1), bwd = mask3x3<A>(a, b, diagonals, -1);
    Neighbourhood<A> fwdLast = fwd, bwdLast = bwd;
    if (detour) {
        fwdLast.add(-2, 0, 2 * b);
        bwdLast.add(2, 0, 2 * b);
    }
    for (Neighbourhood<A>* nb : {&fwd, &bwd, &fwdLast, &bwdLast}) nb->place(r.stride());

    const bool kernels = kRowKernels<T> && r.w >= kMinKernelWidth3x3;
    ChamferPassTable8u3x3 table;
    // With orthogonal steps only, a diagonal of 255 never lowers a value, so
    // the backward kernel serves that pass too.
    if (kernels) buildChamferPassTable8u3x3(table, a, diagonals ? b : 255, skip);

    for (int64_t y = 0; y < r.h; ++y) {
        const bool last = detour && y == r.h - 1;
        const Neighbourhood<A>& nb = last ? fwdLast : fwd;
        int64_t x0 = 0;
        if constexpr (kRowKernels<T>) {
            if (kernels && y >= 1 && !last) {
                forwardSpan(r, nb, y, 0, 1);
                // Groups of eight; the diagonal kernel reads the row above one
                // column past its count, so it stops a group short of the
                // last column rather than read beyond the row.
                int64_t count = (r.w - 1) / 8 * 8;
                if (diagonals && count == r.w - 1) count -= 8;
                if (diagonals) chamferForward3x3_8u_C1R(r.s(y) + 1, r.d(y - 1), &table, r.dstStep, count);
                else chamferForward3x3Cross_8u_C1R(r.s(y) + 1, r.d(y - 1), &table, r.dstStep, count);
                x0 = count + 1;
            }
        }
        forwardSpan(r, nb, y, x0, r.w);
    }

    for (int64_t y = r.h - 1; y >= 0; --y) {
        const Neighbourhood<A>& nb = y == r.h - 1 ? bwdLast : bwd;
        int64_t x1 = r.w;
        if constexpr (kRowKernels<T>) {
            if (kernels && y <= r.h - 2) {
                // The last column, then single pixels until the kernel's
                // loads of the row below start on a 16-byte boundary.
                const auto below = reinterpret_cast<std::uintptr_t>(r.d(y + 1));
                const int64_t p = r.w - 2 - int64_t((below + std::uintptr_t(r.w - 18)) & 15);
                backwardSpan(r, nb, y, p + 1, r.w, skip);
                x1 = p + 1;
                if (p >= 16) {
                    const int64_t count = p / 16 * 16;
                    chamferBackward3x3_8u_C1IR(r.d(y) + p, &table, r.dstStep, count);
                    x1 = p - count + 1;
                }
            }
        }
        backwardSpan(r, nb, y, 0, x1, skip);
    }
}

// ---------------------------------------------------------------------------
// 5x5
// ---------------------------------------------------------------------------

// Forward pass with the 8-bit row kernel from column 2 of rows 2.. (those
// `takes` accepts), the scalar rule elsewhere.
template <class T, class Kernel>
void forward5x5(const IntRaster<T>& r, const Neighbourhood<IntegerArith<T>>& nb, bool kernels, Kernel kernel,
                int64_t lastKernelRow) {
    for (int64_t y = 0; y < r.h; ++y) {
        int64_t x0 = 0;
        if (kernels && y >= 2 && y <= lastKernelRow) {
            forwardSpan(r, nb, y, 0, 2);
            const int64_t count = r.w - 6;
            x0 = 2 + count - kernel(r.s(y) + 2, r.d(y) + 2, count);
        }
        forwardSpan(r, nb, y, x0, r.w);
    }
}

// Backward pass from row y0 up, with the 8-bit row kernel over columns
// 2..w-3 of the rows with two rows below, the scalar rule elsewhere.
template <class T, class Kernel>
void backward5x5(const IntRaster<T>& r, const Neighbourhood<IntegerArith<T>>& nb, int64_t y0, int64_t skip,
                 bool kernels, Kernel kernel) {
    for (int64_t y = y0; y >= 0; --y) {
        int64_t x1 = r.w;
        if (kernels && y <= r.h - 3) {
            const int64_t p = r.w - 3, count = p - 1;
            backwardSpan(r, nb, y, p + 1, r.w, skip);
            x1 = p + 1 - (count - kernel(r.d(y) + p, count));
        }
        backwardSpan(r, nb, y, 0, x1, skip);
    }
}

template <class T>
void regularMain(const IntRaster<T>& r, const Weights5x5<IntegerArith<T>>& w) {
    using A = IntegerArith<T>;
    Neighbourhood<A> fwd = regular5x5(w, 1), bwd = regular5x5(w, -1);
    fwd.place(r.stride());
    bwd.place(r.stride());
    const bool kernels = kRowKernels<T> && r.w >= kMinKernelWidth5x5;
    ChamferPassTable8u5x5 table;
    if (kernels) buildChamferPassTable8u5x5(table, w.a, w.b1, w.c);
    forward5x5(r, fwd, kernels, [&](const uint8_t* s, T* d, int64_t count) {
        if constexpr (kRowKernels<T>) return chamferForwardRow5x5_8u_C1R(s, d, &table, r.dstStep, count);
        else return count;
    }, r.h - 1);
    backward5x5(r, bwd, r.h - 1, w.a, kernels, [&](T* d, int64_t count) {
        if constexpr (kRowKernels<T>) return chamferBackwardRow5x5_8u_C1IR(d, &table, r.dstStep, count);
        else return count;
    });
}

template <class T>
void irregularMain(const IntRaster<T>& r, const Weights5x5<IntegerArith<T>>& w) {
    using A = IntegerArith<T>;
    const IrregularWeights<A> v = irregularWeights(w);
    Neighbourhood<A> fwd = irregular5x5(v, 1), bwd = irregular5x5(v, -1);
    fwd.place(r.stride());
    bwd.place(r.stride());
    const bool kernels = kRowKernels<T> && r.w >= kMinKernelWidth5x5;
    ChamferGeneralWeights8u5x5 weights;
    if (kernels) buildChamferGeneralWeights8u5x5(weights, v.c, v.b2, v.a1, v.d2, v.e);
    // The last row keeps the corner diagonals of b1: scalar.
    forward5x5(r, fwd, kernels, [&](const uint8_t* s, T* d, int64_t count) {
        if constexpr (kRowKernels<T>) return chamferForwardRow5x5General_8u_C1R(s, d, &weights, r.dstStep, count);
        else return count;
    }, r.h - 2);
    relaxStrip(r, v);
    backward5x5(r, bwd, std::max<int64_t>(r.h - 5, 0), v.s, kernels, [&](T* d, int64_t count) {
        if constexpr (kRowKernels<T>) return chamferBackwardRow5x5General_8u_C1IR(d, &weights, r.dstStep, count);
        else return count;
    });
}

template <class T>
void transform5x5(const IntRaster<T>& r, int64_t a, int64_t b, int64_t c) {
    using A = IntegerArith<T>;
    const Weights5x5<A> w{a, std::min(b, 2 * a), c};
    // A knight step no cheaper than an orthogonal and a diagonal one adds
    // nothing: the 3x3 transform with the caller's a and b.
    if (c >= a + w.b1) return transform3x3(r, a, b);
    const bool regular = w.b1 > a && c > 2 * a && 2 * c > 3 * w.b1;
    if (r.w < 4 || r.h < 4) smallImage(r, w, regular);
    else if (regular) regularMain(r, w);
    else irregularMain(r, w);
}

// The forms: result type and mask side.
template <class T, int Side>
struct IntForm {
    using Pixel = T;
    using Metric = int32_t;
    using Arith = IntegerArith<T>;
    static constexpr int kMetrics = Side == 3 ? 2 : 3;
    static void run(const IntRaster<T>& r, const int32_t* m) {
        if constexpr (Side == 3) transform3x3(r, m[0], m[1]);
        else transform5x5(r, m[0], m[1], m[2]);
    }
};

}  // namespace

using Chamfer3x3_8u = IntForm<uint8_t, 3>;
using Chamfer5x5_8u = IntForm<uint8_t, 5>;
using Chamfer3x3_16u = IntForm<uint16_t, 3>;
using Chamfer5x5_16u = IntForm<uint16_t, 5>;

}  // namespace chamfer
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// Each export takes the full name it defines.
#define KBR_CHAMFER_EXPORT(NAME, FORM)                                                                             \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int srcStep, kbr::chamfer::FORM::Pixel* pDst,           \
                                     int dstStep, ImageSize roiSize, const int32_t* pMetrics) {                   \
        return kbr::chamfer::distanceTransform<kbr::chamfer::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, pMetrics); \
    }
// In place: the C1R form with one image and step.
#define KBR_CHAMFER_EXPORT_IN_PLACE(NAME, FORM)                                                                   \
    KBR_API StatusCode KBR_CALL NAME(uint8_t* pSrcDst, int srcDstStep, ImageSize roiSize, const int32_t* pMetrics) { \
        return kbr::chamfer::distanceTransform<kbr::chamfer::FORM>(pSrcDst, srcDstStep, pSrcDst, srcDstStep,       \
                                                                   roiSize, pMetrics);                              \
    }

KBR_CHAMFER_EXPORT(kbriDistanceTransform_3x3_8u_C1R, Chamfer3x3_8u)
KBR_CHAMFER_EXPORT_IN_PLACE(kbriDistanceTransform_3x3_8u_C1IR, Chamfer3x3_8u)
KBR_CHAMFER_EXPORT(kbriDistanceTransform_5x5_8u_C1R, Chamfer5x5_8u)
KBR_CHAMFER_EXPORT_IN_PLACE(kbriDistanceTransform_5x5_8u_C1IR, Chamfer5x5_8u)
KBR_CHAMFER_EXPORT(kbriDistanceTransform_3x3_8u16u_C1R, Chamfer3x3_16u)
KBR_CHAMFER_EXPORT(kbriDistanceTransform_5x5_8u16u_C1R, Chamfer5x5_16u)

#undef KBR_CHAMFER_EXPORT
#undef KBR_CHAMFER_EXPORT_IN_PLACE
