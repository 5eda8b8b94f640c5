// Float column kinds of the fixed-kernel filters: each output combines one
// column of three or five consecutive ring rows. Every pixel of a call is
// evaluated in one order (written at each kind), in the vector lanes and in
// the single columns at the end of a row alike, so no value depends on its
// column or on the store kind.
#include <algorithm>
#include <bit>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/store_mode.h"
#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"

namespace kbr {
namespace {

using fixedrow::add;
using fixedrow::sub;
using fixedrow::times;
using fixedrow::twice;

inline float scale(float v, float c) { return v * c; }
inline __m128 scale(__m128 v, float c) { return _mm_mul_ps(v, _mm_set1_ps(c)); }

constexpr float kC9 = std::bit_cast<float>(kC9Bits);
constexpr float kC25 = std::bit_cast<float>(kC25Bits);

// A column kind: K window rows; R[j] is window row j at the output's column
// (for the Laplacian, R[1] is the centre row's plane B); D the destination's
// current value where the kind adds to it.
struct ColumnBase {
    static constexpr bool kPlaneB = false;
    static constexpr bool kAddsToDestination = false;
    static constexpr bool kAlwaysFences = true;
};
// R2 - R0
struct Deriv3 : ColumnBase {
    static constexpr int K = 3;
    static constexpr bool kAlwaysFences = false;
    template <class V>
    static V out(const V* R, V) { return sub(R[2], R[0]); }
};
// (R4 - R0) + 2 (R3 - R1)
struct Deriv5 : ColumnBase {
    static constexpr int K = 5;
    static constexpr bool kAlwaysFences = false;
    template <class V>
    static V out(const V* R, V) { return add(sub(R[4], R[0]), twice(sub(R[3], R[1]))); }
};
// (R0 + R4) - 2 R2
struct SecondDeriv5 : ColumnBase {
    static constexpr int K = 5;
    template <class V>
    static V out(const V* R, V) { return sub(add(R[0], R[4]), twice(R[2])); }
};
// 2 (A of R0 + A of R2) - B of R1
struct Laplace3 : ColumnBase {
    static constexpr int K = 3;
    static constexpr bool kPlaneB = true;
    template <class V>
    static V out(const V* R, V) { return sub(twice(add(R[0], R[2])), R[1]); }
};
// ((R0 + R4) + (6 R2 + 4 (R1 + R3))) + destination
struct AddBinomial5 : ColumnBase {
    static constexpr int K = 5;
    static constexpr bool kAddsToDestination = true;
    template <class V>
    static V out(const V* R, V D) {
        return add(add(add(R[0], R[4]), add(times<6>(R[2]), times<4>(add(R[1], R[3])))), D);
    }
};
// ((R0 + R1) + R2) x c9
struct Mean3 : ColumnBase {
    static constexpr int K = 3;
    template <class V>
    static V out(const V* R, V) { return scale(add(add(R[0], R[1]), R[2]), kC9); }
};
// (R0 + ((R1 + R2) + (R3 + R4))) x c25: in a pair of output rows the inner
// four rows are common to both windows.
struct Mean5 : ColumnBase {
    static constexpr int K = 5;
    template <class V>
    static V out(const V* R, V) { return scale(add(R[0], add(add(R[1], R[2]), add(R[3], R[4]))), kC25); }
};

// The K rows of one output row's window, plane B already chosen for the
// Laplacian's centre row; a local copy, so the pointers stay in registers
// while the destination is written.
template <class Col>
struct Window {
    const float* r[Col::K];
    Window(const float* const* rows, int64_t planeB) {
        for (int j = 0; j < Col::K; ++j) r[j] = rows[j] + (Col::kPlaneB && j == 1 ? planeB : 0);
    }
};

template <class Col, class V, class Load, class LoadDst>
inline V evaluate(const Window<Col>& w, int64_t x, Load&& load, LoadDst&& loadDst) {
    V R[Col::K];
    for (int j = 0; j < Col::K; ++j) R[j] = load(w.r[j] + x);
    return Col::out(R, Col::kAddsToDestination ? loadDst(x) : V());
}

// Rows of one call, in vertical strips of kStrip columns: the ring rows of a
// strip stay in the first-level cache while all output rows of the call are
// made from them. Within a row of a strip: blocks of eight and four outputs
// (ring rows are 16-byte aligned), then the single columns at the row's end.
// A destination row on a 16-byte boundary is stored aligned, or streamed when
// asked; any other with unaligned stores.
constexpr int64_t kStrip = 256;

template <class Col>
void columnRows(const float* const* ppRows, float* pDst, int64_t dstStep, int64_t width, int64_t rows, bool stream) {
    const StreamFence fence(stream || Col::kAlwaysFences);
    const int64_t planeB = planeBOffset_32f(width);
    const int64_t vectorEnd = width & ~int64_t(3);
    auto loadV = [](const float* p) { return _mm_load_ps(p); };
    for (int64_t x0 = 0; x0 < vectorEnd; x0 += kStrip) {
        const int64_t x1 = std::min(vectorEnd, x0 + kStrip);
        for (int64_t y = 0; y < rows; ++y) {
            const Window<Col> r(ppRows + y, planeB);
            float* d = pDst + y * dstStep;
            const StoreMode mode = !isAligned16(d) ? StoreMode::Unaligned : stream ? StoreMode::Stream : StoreMode::Aligned;
            auto dstV = [d](int64_t x) { return _mm_loadu_ps(d + x); };
            int64_t x = x0;
            for (; x + 8 <= x1; x += 8) {
                const __m128 a = evaluate<Col, __m128>(r, x, loadV, dstV);
                const __m128 b = evaluate<Col, __m128>(r, x + 4, loadV, dstV);
                storeVector(d + x, a, mode);
                storeVector(d + x + 4, b, mode);
            }
            if (x < x1) storeVector(d + x, evaluate<Col, __m128>(r, x, loadV, dstV), mode);
        }
    }
    for (int64_t y = 0; y < rows && vectorEnd < width; ++y) {
        float* d = pDst + y * dstStep;
        for (int64_t x = vectorEnd; x < width; ++x) {
            const float v = evaluate<Col, float>(
                Window<Col>(ppRows + y, planeB), x, [](const float* p) { return *p; },
                [d](int64_t i) { return loadElement(d + i); });
            storeElement(d + x, v);
        }
    }
}

template <class Col>
void column(const float* const* ppRows, float* pDst, int dstStep, ImageSize size, int temporal) {
    if (size.height <= 0) return;
    columnRows<Col>(ppRows, pDst, dstStep, size.width, size.height, temporal == 0);
}

}  // namespace

void columnDeriv3Pass_32f(const float* const* ppRows, float* pDst, int64_t dstGap, int64_t dstStepBytes, int width,
                          int rows) {
    (void)dstGap;  // the gap is the step less the row: the step says it all
    columnRows<Deriv3>(ppRows, pDst, dstStepBytes / 4, width, rows, false);
}

void columnDeriv3PassStream_32f(const float* const* ppRows, float* pDst, int64_t dstGap, int64_t dstStepBytes,
                                int width, int rows) {
    (void)dstGap;
    columnRows<Deriv3>(ppRows, pDst, dstStepBytes / 4, width, rows, true);
}

void fixedColumnDeriv3_32f_C1R(const float* const* ppRows, float* pDst, int dstStep, ImageSize size,
                               void* pColumnArea, int temporal) {
    (void)pColumnArea;
    if (size.height <= 0) return;
    const int64_t stepBytes = int64_t(dstStep) * 4;
    const int64_t gap = (int64_t(dstStep) - size.width) * 4;
    if (temporal) columnDeriv3Pass_32f(ppRows, pDst, gap, stepBytes, size.width, size.height);
    else columnDeriv3PassStream_32f(ppRows, pDst, gap, stepBytes, size.width, size.height);
}

#define KBR_FIXED_COLUMN_32F(name, Col)                                                                        \
    void name(const float* const* ppRows, float* pDst, int dstStep, ImageSize size, void* pColumnArea,          \
              int temporal) {                                                                                  \
        (void)pColumnArea;                                                                                     \
        column<Col>(ppRows, pDst, dstStep, size, temporal);                                                    \
    }

KBR_FIXED_COLUMN_32F(fixedColumnDeriv5_32f_C1R, Deriv5)
KBR_FIXED_COLUMN_32F(fixedColumnSecondDeriv5_32f_C1R, SecondDeriv5)
KBR_FIXED_COLUMN_32F(fixedColumnLaplace3_32f_C1R, Laplace3)
KBR_FIXED_COLUMN_32F(fixedColumnAddBinomial5_32f_C1R, AddBinomial5)
KBR_FIXED_COLUMN_32F(fixedColumnMean3_32f_C1R, Mean3)
KBR_FIXED_COLUMN_32F(fixedColumnMean5_32f_C1R, Mean5)

#undef KBR_FIXED_COLUMN_32F

}  // namespace kbr
