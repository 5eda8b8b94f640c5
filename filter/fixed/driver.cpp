// The ring driver of the fixed-kernel filters: one separable pass of an n x n
// kernel over a whole image.
//
// Every source row is row-filtered once into a ring of n + 15 intermediate
// rows; a column kernel then combines n consecutive rows of the ring into
// each destination row, 16 rows per call. The rows above and below the ROI
// come from the border word: read from memory, the first or last ring row
// repeated, reflected source rows filtered into border rows, or a constant
// row. Left and right borders are the row kernels' business.
//
// The pointer array holds the ring twice, so that a row call (up to 18
// entries) and a column call (up to n + 15 entries) always see a contiguous
// run of pointers; only the write and window positions wrap.
#include <algorithm>
#include <cstdint>

#include "core/align.h"
#include "core/platform.h"
#include "core/reflect.h"
#include "core/rows.h"
#include "core/saturate.h"
#include "filter/fixed/fixed_kernels.h"
#include "filter/pipeline/column.h"
#include "filter/pipeline/row.h"

namespace kbr {

const FixedKernelTable<FixedRowKernel_8u16s, FixedColumnKernel<int16_t, int16_t>, 5> fixedKernelTable_8u16s = {
    {fixedRowDeriv3_8u16s_C1R, fixedRowDeriv5_8u16s_C1R, fixedRowSecondDeriv5_8u16s_C1R, fixedRowBinomial5_8u16s_C1R,
     fixedRowBox3_8u16s_C1R, fixedRowBox5_8u16s_C1R, fixedRowLaplacePlanes_8u16s_C1R},
    {fixedColumnDeriv3_16s_C1R, fixedColumnDeriv5_16s_C1R, fixedColumnSecondDeriv5_16s_C1R,
     fixedColumnLaplace3_16s_C1R, fixedColumnAddBinomial5_16s_C1R}};

const FixedKernelTable<FixedRowKernel_8u16s, FixedColumnKernel<int16_t, uint8_t>, 2> fixedKernelTable_8u = {
    {fixedRowDeriv3_8u16s_C1R, fixedRowDeriv5_8u16s_C1R, fixedRowSecondDeriv5_8u16s_C1R, fixedRowBinomial5_8u16s_C1R,
     fixedRowBox3_8u16s_C1R, fixedRowBox5_8u16s_C1R, fixedRowLaplacePlanes_8u16s_C1R},
    {fixedColumnMean3_16s8u_C1R, fixedColumnMean5_16s8u_C1R}};

int largestCacheSize() {
    int32_t size = 0;
    return queryCacheSize(size) ? size : 0;
}

FixedPipelineSizes fixedPipelineSizes(FixedData data, int64_t width, int n) {
    if (data == FixedData::F32)
        return {rowPipelineBufferSize(RowPipelineForm::F32C1, n),
                columnPipelineBufferSize(ColumnPipelineForm::Unbuffered, width)};
    return {rowPipelineBufferSize(RowPipelineForm::U8S16C1, n),
            columnPipelineBufferSize(ColumnPipelineForm::Input16sC1, width)};
}

FixedFilterBuffer fixedFilterLayout(FixedData data, ImageSize roi, int n, int rowKind, uint8_t* pBuffer) {
    const FixedPipelineSizes sizes = fixedPipelineSizes(data, roi.width, n);
    const int64_t w = roi.width;
    int64_t pitch = data == FixedData::F32 ? 4 * planeBOffset_32f(w) : 2 * planeBOffset_16s(w);
    if (rowKind == 6) pitch *= 2;  // two planes, the second at half the pitch
    FixedFilterBuffer layout;
    layout.rowScratch = pBuffer;
    layout.columnArea = pBuffer + sizes.rowBytes;
    layout.pointers = alignUp<void*>(layout.columnArea, std::size_t(sizes.columnBytes), 32);
    layout.rows = alignUp<uint8_t>(layout.pointers, std::size_t(3 * n + 30) * sizeof(void*), 32);
    layout.pitch = pitch;
    return layout;
}

namespace {

// The three instances differ in element types, steps, the constant row and
// the share of the cache from which destinations are streamed.
struct Driver32f {
    using Src = float;
    using Ring = float;
    using Dst = float;
    using Value = float;
    using Tap = float;
    static constexpr FixedData kData = FixedData::F32;
    static constexpr int kCacheShift = 3;  // stream from an eighth of the cache
    static const auto& table() { return fixedKernels_32f(); }
    static int srcStep(int bytes) { return bytes / 4; }
    static int dstStep(int bytes) { return bytes / 4; }
    static float rowValue(float v) { return v; }
    // value x (sum of the taps), in single precision.
    static float constant(float v, const float* taps, int n) {
        float sum = taps[0];
        for (int j = 1; j < n; ++j) sum = sum + taps[j];
        return v * sum;
    }
};

// 8-bit sources into 16-bit ring rows; the row kernels take the byte step and
// the border byte as an int.
struct Driver8u16s {
    using Src = uint8_t;
    using Ring = int16_t;
    using Dst = int16_t;
    using Value = uint8_t;
    using Tap = int16_t;
    static constexpr FixedData kData = FixedData::U8S16;
    static constexpr int kCacheShift = 1;  // stream from half the cache
    static const auto& table() { return fixedKernelTable_8u16s; }
    static int srcStep(int bytes) { return bytes; }
    static int dstStep(int bytes) { return bytes / 2; }
    static int rowValue(uint8_t v) { return v; }
    // value x (sum of the taps) as an integer, saturated to 16 bits.
    static int16_t constant(uint8_t v, const int16_t* taps, int n) {
        int64_t sum = 0;
        for (int j = 0; j < n; ++j) sum += taps[j];
        return saturate<int16_t>(int64_t(v) * sum);
    }
};

struct Driver8u : Driver8u16s {
    using Dst = uint8_t;
    static constexpr FixedData kData = FixedData::U8;
    static const auto& table() { return fixedKernelTable_8u; }
    static int dstStep(int bytes) { return bytes; }
};

template <class T>
StatusCode fixedFilterDriver(const typename T::Src* pSrc, int srcStep, typename T::Dst* pDst, int dstStep,
                             ImageSize roi, const typename T::Tap* pTaps, int n, int borderWord,
                             typename T::Value value, uint8_t* pBuffer, int rowKind, int columnKind) {
    using Ring = typename T::Ring;
    const FixedFilterBuffer layout = fixedFilterLayout(T::kData, roi, n, rowKind, pBuffer);
    const int w = roi.width, h = roi.height, a = n / 2, ring = n + 15;
    const int wrapAt = 2 * n + 15;

    // Large destinations bypass the cache; an unknown cache size never streams.
    const int cache = largestCacheSize();
    const int temporal = cache <= 0 || int64_t(w) * h < (cache >> T::kCacheShift) ? 1 : 0;

    const auto& table = T::table();
    const auto rowKernel = table.row[rowKind];
    const auto columnKernel = table.column[columnKind];
    Ring** P = reinterpret_cast<Ring**>(layout.pointers);
    auto storageRow = [&](int i) { return reinterpret_cast<Ring*>(layout.rows + int64_t(i) * layout.pitch); };
    auto borderRow = [&](int i) { return storageRow(i); };
    auto ringRow = [&](int j) { return storageRow(n + j); };
    auto filterRows = [&](int64_t first, Ring* const* dst, int count) {
        rowKernel(rowAt(pSrc, first, srcStep), dst, layout.rowScratch, T::srcStep(srcStep), a, ImageSize{w, count},
                  borderWord, T::rowValue(value));
    };
    auto columnRows = [&](int window, int64_t firstDst, int count) {
        columnKernel(P + window, rowAt(pDst, firstDst, dstStep), T::dstStep(dstStep), ImageSize{w, count},
                     layout.columnArea, temporal);
    };
    // The constant row of BorderFixedValue: the row filter of a constant row
    // (first plane only for row kind 6; column kind 3 reads only plane A of
    // the rows above and below its centre).
    auto constantRow = [&](Ring* row) { std::fill(row, row + w, T::constant(value, pTaps, n)); };
    const int kind = borderWord & 0xF;
    const bool readTop = (borderWord & BorderReadTop) != 0;
    const bool readBottom = (borderWord & BorderReadBottom) != 0;

    // Rows above the ROI: entry n - t holds virtual row -t.
    if (readTop) {
        for (int i = 0; i < a; ++i) P[n - a + i] = borderRow(i);
        filterRows(-a, P + n - a, a);
    } else if (kind == BorderRepeatEdge) {
        for (int t = 1; t <= a; ++t) P[n - t] = ringRow(0);  // filled with row 0 by the first row call
    } else if (kind == BorderReflect) {
        for (int t = 1; t <= a; ++t) {
            Ring* row = borderRow(a - t);
            filterRows(readBottom ? t : reflectIndex(-t, h), &row, 1);
            P[n - t] = row;
        }
    } else {
        constantRow(borderRow(0));
        for (int t = 1; t <= a; ++t) P[n - t] = borderRow(0);
    }

    // Two copies of the ring: entry n + j is ring row j mod (n + 15), and
    // source row r goes to ring row r mod (n + 15).
    for (int j = 0; j < 2 * ring; ++j) P[n + j] = ringRow(j % ring);

    // Steady state: the first row call takes the rows of the first 16 outputs'
    // windows (n - a + 15), every later one 16 more; each column call makes
    // as many outputs as the rows filtered allow.
    int writePos = n, windowPos = n - a, remaining = h;
    int64_t nextSrc = 0, nextDst = 0;
    for (int take = n - a + 15; remaining > 0; take = 16) {
        int produce = 16;
        if (remaining < take) {
            produce = std::max(0, 16 + remaining - take);
            take = remaining;
        }
        filterRows(nextSrc, P + writePos, take);
        columnRows(windowPos, nextDst, produce);
        nextSrc += take;
        remaining -= take;
        nextDst += produce;
        writePos += take;
        windowPos += produce;
        if (writePos >= wrapAt) writePos -= ring;
        if (windowPos >= wrapAt) windowPos -= ring;
    }

    // Rows below the ROI: the m = min(h, a) outputs left need a more rows,
    // whose entries follow the entry of the last source row.
    const int m = std::min(h, a);
    Ring** below = P + windowPos + m + a;
    if (readBottom) {
        for (int t = 1; t <= a; ++t) below[t - 1] = borderRow(a + t);
        filterRows(h, below, a);
    } else if (kind == BorderRepeatEdge) {
        for (int t = 1; t <= a; ++t) below[t - 1] = below[-1];
    } else if (kind == BorderReflect) {
        for (int t = 1; t <= a; ++t) {
            Ring* row = borderRow(a + t);
            filterRows(readTop ? int64_t(h) - 1 - t : reflectIndex(int64_t(h) - 1 + t, h), &row, 1);
            below[t - 1] = row;
        }
    } else {
        constantRow(borderRow(a));
        for (int t = 1; t <= a; ++t) below[t - 1] = borderRow(a);
    }
    columnRows(windowPos, nextDst, m);
    return StatusOk;
}

}  // namespace

StatusCode fixedFilterDriver_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi,
                                     const float* pTaps, int n, int borderWord, float value, uint8_t* pBuffer,
                                     int rowKind, int columnKind) {
    return fixedFilterDriver<Driver32f>(pSrc, srcStep, pDst, dstStep, roi, pTaps, n, borderWord, value, pBuffer,
                                        rowKind, columnKind);
}

StatusCode fixedFilterDriver_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* pDst, int dstStep, ImageSize roi,
                                       const int16_t* pTaps, int n, int borderWord, uint8_t value, uint8_t* pBuffer,
                                       int rowKind, int columnKind) {
    return fixedFilterDriver<Driver8u16s>(pSrc, srcStep, pDst, dstStep, roi, pTaps, n, borderWord, value, pBuffer,
                                          rowKind, columnKind);
}

StatusCode fixedFilterDriver_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, ImageSize roi,
                                    const int16_t* pTaps, int n, int borderWord, uint8_t value, uint8_t* pBuffer,
                                    int rowKind, int columnKind) {
    return fixedFilterDriver<Driver8u>(pSrc, srcStep, pDst, dstStep, roi, pTaps, n, borderWord, value, pBuffer,
                                       rowKind, columnKind);
}

}  // namespace kbr
