// The bordered Gaussian filter on the row and column pipelines.
//
// The filter adds no arithmetic of its own: it lays out intermediate rows in
// the work buffer, points a row-pointer array (the slots) at them, supplies
// the rows above and below the region as the spec's border word asks, and
// drives the row dispatcher (horizontal pass with the left and right border)
// and the column step (vertical pass) of the pipelines with the spec's
// quantised taps. Slot i holds the row-filtered image row i - r of the
// current window; output row j of a column call reads slots j .. j + k - 1.
//
// A region at most k rows high is filtered in one pass over h + 2r slots,
// rows above and below being pointer aliases of the rows they repeat. A
// taller one goes in strips of k output rows through 2k - 1 slots: after each
// strip the last k - 1 filtered rows move to the front by exchanging slot
// pointers, so that the work buffer does not grow with the height. Where the
// strips begin is visible in the results: the column steps may treat the
// first output row of a call apart (the 3-tap steps do).
//
// Work buffer, from its first 16-byte boundary A; M = ch (w + k) rounded up
// to 8 elements, P = M x element bytes, N = min(h, k):
//   top rows        A                     r rows of P bytes
//   bottom rows     A + r P               r rows
//   main rows       A + 2r P              N + k rows
//   row-stage area  A + (2r + N + k) P    (32f: 64 bytes further)
//   column area     next 16-byte boundary
//   slots           next 16-byte (32f: 32-byte) boundary, h + k - 1 or
//                   2k - 1 row pointers
// The legacy size core reports a buffer that covers this layout.
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/align.h"
#include "core/border_word.h"
#include "core/export.h"
#include "core/memory.h"
#include "core/reflect.h"
#include "core/rows.h"
#include "filter/gaussian/gaussian.h"
#include "filter/gaussian/gaussian_border_forms.h"
#include "filter/pipeline/column.h"
#include "filter/pipeline/row.h"
#include "kbrcv/gaussian.h"

namespace kbr {
namespace {

// ---------------------------------------------------------------------------
// Members: pixel, intermediate row and tap types, and the pipeline stages.
// ---------------------------------------------------------------------------

// Column steps over 16s rows into 8u or 16s destinations.
template <class Dst, auto Step3, auto Step5, auto StepN>
struct ColumnsOver16s {
    static void run(const int16_t* const* rows, Dst* d, int step, ImageSize size, const int16_t* taps, int k,
                    int divisor, uint8_t* area) {
        if (k == 3) Step3(rows, d, step, size, taps, divisor, area);
        else if (k == 5) Step5(rows, d, step, size, taps, divisor, area);
        else StepN(rows, d, step, size, taps, k, divisor, area);
    }
};

// The 16u steps take unsigned taps and no work area.
struct ColumnsOver16u {
    static void run(const uint16_t* const* rows, uint16_t* d, int step, ImageSize size, const uint16_t* taps, int k,
                    int divisor, uint8_t*) {
        if (k == 3) columnPipeline3_16u(rows, d, step, size, taps, divisor);
        else if (k == 5) columnPipeline5_16u(rows, d, step, size, taps, divisor);
        else columnPipelineN_16u(rows, d, step, size, taps, k, divisor);
    }
};

// The 32f steps take unscaled taps: no divisor and no work area.
struct ColumnsOver32f {
    static void run(const float* const* rows, float* d, int step, ImageSize size, const float* taps, int k, int,
                    uint8_t*) {
        if (k == 3) columnPipeline3_32f(rows, d, step, size, taps);
        else if (k == 5) columnPipeline5_32f(rows, d, step, size, taps);
        else columnPipelineN_32f(rows, d, step, size, taps, k);
    }
};

using ColumnsTo8u = ColumnsOver16s<uint8_t, columnPipeline3_16s8u, columnPipeline5_16s8u, columnPipelineN_16s8u>;
using ColumnsTo16s = ColumnsOver16s<int16_t, columnPipeline3_16s, columnPipeline5_16s, columnPipelineN_16s>;

template <class P, class R, class K, int Type, int CH, auto RowDispatch, class Columns>
struct Member {
    using Pixel = P;
    using Row = R;  // intermediate rows
    using Tap = K;
    // One value by value, three through a pointer.
    using Value = std::conditional_t<CH == 1, P, const P*>;
    static constexpr int pixelType = Type;
    static constexpr int channels = CH;
    static constexpr int tapShift = gaussianLegacyTapShift(Type);
    static constexpr GaussianBorderForms forms = gaussianBorderForms(Type, CH);
    // Rows of float and their pointer slots lie further apart from the areas
    // before them.
    static constexpr std::size_t rowAreaSlack = Type == PixelType32f ? 64 : 0;
    static constexpr std::size_t slotAlignment = Type == PixelType32f ? 32 : 16;

    static void rows(const P* src, int srcStep, R* const* slots, ImageSize size, const K* taps, int k, int word,
                     Value value, int divisor, uint8_t* area) {
        if constexpr (Type == PixelType32f) RowDispatch(src, srcStep, slots, size, taps, k, k / 2, word, value, area);
        else RowDispatch(src, srcStep, slots, size, taps, k, k / 2, word, value, divisor, area);
    }
    static void columns(const R* const* slots, P* dst, int dstStep, ImageSize size, const K* taps, int k,
                        int divisor, uint8_t* area) {
        Columns::run(slots, dst, dstStep, size, taps, k, divisor, area);
    }
};

using Border8uC1 = Member<uint8_t, int16_t, int16_t, PixelType8u, 1, rowPipelineDispatch_8u16s_C1R, ColumnsTo8u>;
using Border8uC3 = Member<uint8_t, int16_t, int16_t, PixelType8u, 3, rowPipelineDispatch_8u16s_C3R, ColumnsTo8u>;
using Border16uC1 = Member<uint16_t, uint16_t, uint16_t, PixelType16u, 1, rowPipelineDispatch_16u_C1R, ColumnsOver16u>;
using Border16uC3 = Member<uint16_t, uint16_t, uint16_t, PixelType16u, 3, rowPipelineDispatch_16u_C3R, ColumnsOver16u>;
using Border16sC1 = Member<int16_t, int16_t, int16_t, PixelType16s, 1, rowPipelineDispatch_16s_C1R, ColumnsTo16s>;
using Border16sC3 = Member<int16_t, int16_t, int16_t, PixelType16s, 3, rowPipelineDispatch_16s_C3R, ColumnsTo16s>;
using Border32fC1 = Member<float, float, float, PixelType32f, 1, rowPipelineDispatch_32f_C1R, ColumnsOver32f>;
using Border32fC3 = Member<float, float, float, PixelType32f, 3, rowPipelineDispatch_32f_C3R, ColumnsOver32f>;

// ---------------------------------------------------------------------------
// One call, after the checks.
// ---------------------------------------------------------------------------
template <class M>
class BorderFilter {
public:
    using Pixel = typename M::Pixel;
    using Row = typename M::Row;
    using Tap = typename M::Tap;
    using Value = typename M::Value;
    static constexpr int CH = M::channels;

    BorderFilter(const Pixel* pSrc, int srcStep, Pixel* pDst, int dstStep, ImageSize roi, Value value,
                 const uint8_t* spec, uint8_t* pBuffer)
        : src_(pSrc), dst_(pDst), srcStep_(srcStep), dstStep_(dstStep), w_(roi.width), h_(roi.height),
          value_(value), k_(gaussianSpecField(spec, kGaussianKernelSize)), r_(k_ / 2),
          word_(gaussianSpecField(spec, kGaussianBorderWord)),
          taps_(alignUp<const Tap>(const_cast<uint8_t*>(spec), gaussianSpecField(spec, kGaussianTapOffset))),
          divisor_(1 << M::tapShift) {
        const int64_t n = std::min(h_, k_);
        pitch_ = ((int64_t(CH) * (w_ + k_) + 7) & ~int64_t(7));
        const int64_t P = pitch_ * int64_t(sizeof(Row));
        uint8_t* A = alignUp<uint8_t>(pBuffer, 0);
        top_ = reinterpret_cast<Row*>(A);
        bottom_ = reinterpret_cast<Row*>(A + r_ * P);
        Row* main = reinterpret_cast<Row*>(A + 2 * r_ * P);
        rowArea_ = A + (2 * r_ + n + k_) * P + M::rowAreaSlack;
        columnArea_ = alignUp<uint8_t>(rowArea_, std::size_t(rowPipelineBufferSize(M::forms.row, k_)));
        slots_ = alignUp<Row*>(columnArea_, std::size_t(columnPipelineBufferSize(M::forms.column, w_)),
                               M::slotAlignment);

        readTop_ = (word_ & BorderReadTop) != 0;
        readBottom_ = (word_ & BorderReadBottom) != 0;
        kind_ = word_ & 0xF;
        // A one-row region repeats its row above and below, whatever the
        // kind, unless a constant or real rows are asked for. The row stage
        // keeps the word: left and right still follow the kind.
        if (h_ == 1 && kind_ != BorderFixedValue && !readTop_ && !readBottom_) kind_ = BorderRepeatEdge;

        for (int64_t i = 0; i < n; ++i) slots_[r_ + i] = main + (r_ + i) * pitch_;
        for (int64_t j = 0; j < r_; ++j) {
            slots_[j] = readTop_ ? main + (r_ - 1 - j) * pitch_ : top_ + j * pitch_;
            slots_[r_ + n + j] = readBottom_ ? main + (r_ + n + j) * pitch_ : bottom_ + j * pitch_;
        }
    }

    void run() {
        if (kind_ == BorderFixedValue) fillConstantAreas();
        if (h_ <= k_) singlePass();
        else strips();
    }

private:
    const Pixel* srcRow(int64_t y) const { return rowAt(src_, y, srcStep_); }

    // Row stage: `count` source rows from `src` into slots firstSlot onward.
    void filter(const Pixel* src, int64_t firstSlot, int64_t count) {
        M::rows(src, srcStep_, slots_ + firstSlot, ImageSize{int(w_), int(count)}, taps_, int(k_), word_, value_,
                divisor_, rowArea_);
    }

    // Column stage: `count` output rows from slot 0 on into destination rows
    // firstRow onward.
    void output(int64_t firstRow, int64_t count) {
        M::columns(slots_, rowAt(dst_, firstRow, dstStep_), dstStep_ / int(sizeof(Pixel)),
                   ImageSize{int(w_ * CH), int(count)}, taps_, int(k_), divisor_, columnArea_);
    }

    void copyRow(int64_t fromSlot, int64_t toSlot) {
        copyBytes(slots_[fromSlot], slots_[toSlot], w_ * CH * int64_t(sizeof(Row)));
    }

    // `pixels` pixels of the border value: the constant itself is the
    // intermediate value (an 8u value zero-extended into the 16s rows).
    void fillConstant(Row* row, int64_t pixels) {
        if constexpr (CH == 1) {
            const Row v = Row(value_);
            if constexpr (sizeof(Row) == 2) setElements16(&v, row, pixels);
            else setElements32(&v, row, pixels);
        } else {
            const Row v[3] = {Row(value_[0]), Row(value_[1]), Row(value_[2])};
            for (int64_t p = 0; p < pixels; ++p)
                for (int c = 0; c < 3; ++c) row[3 * p + c] = v[c];
        }
    }

    // The rows above and below the region that are not read, before any
    // filtering: every element of the one-channel areas, the first w + k
    // pixels of each three-channel row.
    void fillConstantAreas() {
        for (Row* area : {readTop_ ? nullptr : top_, readBottom_ ? nullptr : bottom_}) {
            if (area == nullptr || r_ == 0) continue;
            if constexpr (CH == 1) fillConstant(area, r_ * pitch_);
            else
                for (int64_t j = 0; j < r_; ++j) fillConstant(area + j * pitch_, w_ + k_);
        }
    }

    // Row `toSlot` below the region becomes image row h - 1 + d (d >= 1)
    // built from the rows before it: a copy of the last row, its mirror
    // image `mirrorSlot`, or the constant.
    void buildBelow(int64_t toSlot, int64_t lastSlot, int64_t mirrorSlot) {
        if (kind_ == BorderRepeatEdge) copyRow(lastSlot, toSlot);
        else if (kind_ == BorderReflect) copyRow(mirrorSlot, toSlot);
        else fillConstant(slots_[toSlot], w_);
    }

    // h <= k: slot r + y holds image row y, y = -r .. h - 1 + r. Rows above
    // and below that are not read alias the rows they repeat.
    void singlePass() {
        const int64_t r = r_, h = h_;
        if (!readTop_ && kind_ != BorderFixedValue)
            for (int64_t d = 1; d <= r; ++d) {
                const int64_t y = kind_ == BorderRepeatEdge ? 0 : readBottom_ ? d : reflectIndex(-d, h);
                slots_[r - d] = slots_[r + y];
            }
        if (!readBottom_ && kind_ != BorderFixedValue)
            for (int64_t d = 1; d <= r; ++d) {
                const int64_t y = kind_ == BorderRepeatEdge ? h - 1 : readTop_ ? h - 1 - d : reflectIndex(h - 1 + d, h);
                slots_[r + h - 1 + d] = slots_[r + y];
            }
        filter(srcRow(readTop_ ? -r : 0), readTop_ ? 0 : r, h + r * (int64_t(readTop_) + int64_t(readBottom_)));
        output(0, h);
    }

    // h > k: strips of k output rows over slots 0 .. 2k - 2.
    void strips() {
        const int64_t r = r_, h = h_, k = k_;
        // The first r rows, after the r rows above when they are read.
        filter(srcRow(readTop_ ? -r : 0), readTop_ ? 0 : r, r * (1 + int64_t(readTop_)));
        const Pixel* next = srcRow(r);
        if (!readTop_) {
            if (kind_ == BorderRepeatEdge) {
                for (int64_t j = 0; j < r; ++j) copyRow(r, j);
            } else if (kind_ == BorderReflect) {
                for (int64_t i = 0; i + 2 <= r; ++i) copyRow(r + 1 + i, r - 1 - i);
                // Row r mirrors into slot 0 but is not filtered yet.
                filter(srcRow(r), 0, 1);
            }
        }

        const int64_t stripCount = (h + k - 1) / k - 1, last = h - stripCount * k;
        bool endedInStrip = false;
        for (int64_t i = 0; i < stripCount; ++i) {
            const int64_t n = std::min(h - r - i * k, k);
            filter(next, k - 1, n);
            next = rowAt(next, n, srcStep_);
            if (n < k) {
                // The region ends inside this strip: k - n rows below it.
                if (readBottom_) {
                    filter(next, k - 1 + n, k - n);
                    next = rowAt(next, k - n, srcStep_);
                } else {
                    for (int64_t j = 0; j < k - n; ++j) buildBelow(k - 1 + n + j, k - 2 + n, k - 3 + n - j);
                }
                endedInStrip = true;
            }
            output(i * k, k);
            for (int64_t j = 0; j + 1 < k; ++j) std::swap(slots_[j], slots_[k + j]);
        }

        // The last `last` output rows.
        if (readBottom_) {
            filter(next, k - 1, last);
        } else {
            const int64_t remaining = endedInStrip ? 0 : (h - r) % k;
            if (remaining > 0) filter(next, k - 1, remaining);
            for (int64_t j = 0; j < r; ++j) buildBelow(r + last + j, r + last - 1, r + last - 2 - j);
        }
        output(stripCount * k, last);
    }

    const Pixel* src_;
    Pixel* dst_;
    int srcStep_, dstStep_;
    int64_t w_, h_;
    Value value_;
    int64_t k_, r_;
    int word_;
    const Tap* taps_;
    int divisor_;
    int64_t pitch_ = 0;  // elements
    Row *top_ = nullptr, *bottom_ = nullptr;
    uint8_t *rowArea_ = nullptr, *columnArea_ = nullptr;
    Row** slots_ = nullptr;
    bool readTop_ = false, readBottom_ = false;
    int kind_ = 0;  // of the rows above and below
};

// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------
template <class M>
StatusCode filterGaussianBorder(const typename M::Pixel* pSrc, int srcStep, typename M::Pixel* pDst, int dstStep,
                                ImageSize roi, typename M::Value value, const GaussianSpec* pSpec,
                                uint8_t* pBuffer) {
    using Pixel = typename M::Pixel;
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr || pSpec == nullptr) return StatusNullPointer;
    // The steps come before the size.
    const int64_t rowBytes = int64_t(roi.width) * M::channels * int64_t(sizeof(Pixel));
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    if (srcStep % int(sizeof(Pixel)) != 0 || dstStep % int(sizeof(Pixel)) != 0) return StatusMisalignedStep;
    const uint8_t* spec = reinterpret_cast<const uint8_t*>(pSpec);
    const int word = gaussianSpecField(spec, kGaussianBorderWord);
    if (!isFilterBorderWord(word)) return StatusBadBorder;
    const int k = gaussianSpecField(spec, kGaussianKernelSize);
    if (k < 3 || k % 2 == 0) return StatusBadArgument;
    if constexpr (M::channels == 3)
        if ((word & 0xF) == BorderFixedValue && value == nullptr) return StatusNullPointer;
    // The tap layout depends on the pixel type: a spec built for another
    // type, or never built, would send the taps (and a buffer sized for it)
    // anywhere.
    if (gaussianSpecField(spec, kGaussianPixelType) != M::pixelType ||
        gaussianSpecField(spec, kGaussianTapOffset) != kGaussianHeaderBytes ||
        gaussianSpecField(spec, kGaussianTapShift) != M::tapShift)
        return StatusBadSpec;
    // The legacy taps are found from the spec's address too: the tap place of
    // the GaussianSpecL behind them tells whether the spec still is where its
    // Init put it (or at a copy with the same offset from a 64-byte boundary).
    if (!gaussianSpecLInPlace(spec + gaussianLegacySpecSize(k, M::pixelType))) return StatusBadSpec;
    BorderFilter<M>(pSrc, srcStep, pDst, dstStep, roi, value, spec, pBuffer).run();
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------
#define KBR_GAUSSIAN_BORDER_EXPORT(NAME, MEMBER)                                                                 \
    KBR_API StatusCode KBR_CALL NAME(const kbr::MEMBER::Pixel* pSrc, int srcStep, kbr::MEMBER::Pixel* pDst,      \
                                     int dstStep, ImageSize roiSize, kbr::MEMBER::Value borderValue,             \
                                     const GaussianSpec* pSpec, uint8_t* pBuffer) {                              \
        return kbr::filterGaussianBorder<kbr::MEMBER>(pSrc, srcStep, pDst, dstStep, roiSize, borderValue, pSpec,  \
                                                      pBuffer);                                                   \
    }

KBR_GAUSSIAN_BORDER_EXPORT(kbriFilterGaussianBorder_8u_C1R, Border8uC1)
KBR_GAUSSIAN_BORDER_EXPORT(kbriFilterGaussianBorder_8u_C3R, Border8uC3)
KBR_GAUSSIAN_BORDER_EXPORT(kbriFilterGaussianBorder_16u_C1R, Border16uC1)
KBR_GAUSSIAN_BORDER_EXPORT(kbriFilterGaussianBorder_16u_C3R, Border16uC3)
KBR_GAUSSIAN_BORDER_EXPORT(kbriFilterGaussianBorder_16s_C1R, Border16sC1)
KBR_GAUSSIAN_BORDER_EXPORT(kbriFilterGaussianBorder_16s_C3R, Border16sC3)
KBR_GAUSSIAN_BORDER_EXPORT(kbriFilterGaussianBorder_32f_C1R, Border32fC1)
KBR_GAUSSIAN_BORDER_EXPORT(kbriFilterGaussianBorder_32f_C3R, Border32fC3)

#undef KBR_GAUSSIAN_BORDER_EXPORT
