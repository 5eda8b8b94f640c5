// The interpolating up-sampling method, for every pixel type and channel
// count: the layout of the work area, the choice of path, and the order in
// which rows of R are made and destination rows written. Its pieces are
// described in layer_up_general.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "image/border.h"
#include "image/mirror.h"
#include "pyramid/layer_up.h"
#include "pyramid/layer_up_general.h"
#include "pyramid/layer_up_phases.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::upgeneral {

namespace {

constexpr int64_t kPiece = 16;  // alignment of the work area's pieces

inline int64_t alignPiece(int64_t bytes) { return (bytes + kPiece - 1) & ~(kPiece - 1); }

// ---------------------------------------------------------------------------
// Layout of the work area
// ---------------------------------------------------------------------------

Geometry geometryOf(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, int32_t kernelSize,
                    int64_t channels) {
    Geometry g{};
    g.e = kernelSize / 2;
    g.rowsOfCopy = srcHeight + 2 * g.e;
    g.groups = (g.rowsOfCopy + kLanes - 1) / kLanes;
    g.nc = (srcWidth + 2 * g.e) * channels;
    g.rowElements = int64_t(dstWidth) * channels;
    g.tableLength = std::max(dstWidth, dstHeight);
    return g;
}

struct Offsets {
    int64_t taps, copy, rows, table, plan;
};

// Row values take 4 bytes (int32 or float) even where the 8u path keeps
// them in 16 bits.
Offsets offsetsOf(const Geometry& g, int64_t kernelSize, int64_t pixelBytes, bool floatTaps) {
    Offsets o{};
    o.taps = 0;
    o.copy = floatTaps ? 0 : alignPiece(4 * kernelSize);
    o.rows = o.copy + alignPiece(g.groups * kLanes * g.nc * pixelBytes);
    o.table = o.rows + alignPiece(g.rowsOfCopy * g.rowElements * 4);
    o.plan = o.table + alignPiece(g.tableLength * 4);
    return o;
}

// The largest number of samples reaching one position of a pass.
int64_t maxSamplesPerPosition(const UpPass& pass, int64_t count) {
    UpCursor cursor{pass.sampleLo};
    int64_t most = 0;
    for (int64_t pos = 0; pos < count; ++pos) {
        const int64_t last = upSamplesAt(pass, cursor, pos);
        most = std::max(most, last - cursor.s + 1);
    }
    return most;
}

// ---------------------------------------------------------------------------
// 8u: the 32-bit path where a bound shows it exact
// ---------------------------------------------------------------------------

constexpr double kSumLimit = 2147483647.0 - 1024.0;
constexpr double kRowValueLimit = 32767.0;

// Every 8u sum of both passes fits 32 bits and every row value 16 bits,
// given rowBound(x, m) and columnBound(y, m), bounds on the sums of the
// rows' positions x < rowPositions and the columns' y < columnPositions for
// samples of magnitude up to m.
template <class RowBound, class ColumnBound>
bool fits32(int64_t rowPositions, RowBound rowBound, const float* table, int64_t columnPositions,
            ColumnBound columnBound) {
    double rowValueMax = 0.0;
    for (int64_t x = 0; x < rowPositions; ++x) {
        const double sum = rowBound(x, 255.0);
        if (!(sum < kSumLimit)) return false;
        rowValueMax = std::max(rowValueMax, (sum * kSlack * std::fabs(double(table[x])) + kRowRound8u) / 256.0 + 2.0);
    }
    if (!(rowValueMax <= kRowValueLimit)) return false;
    for (int64_t y = 0; y < columnPositions; ++y)
        if (!(columnBound(y, rowValueMax) < kSumLimit)) return false;
    return true;
}

// The bounds of every position of two passes.
bool fits32(const UpPass& rows, const UpPass& columns, const float* table, int64_t dstWidth, int64_t dstHeight) {
    auto bound = [](const UpPass& pass, UpCursor& cursor, int64_t pos, double magnitude) {
        const int64_t last = upSamplesAt(pass, cursor, pos);
        double sum = 0.0;
        for (int64_t s = cursor.s; s <= last; ++s) {
            const UpSample at = upSample(pass, s);
            const double w = std::fabs(double(upWeight(pass, at, pos)));
            sum += at.exact ? w * magnitude : w * magnitude * kSlack + 1.0;
        }
        return sum;
    };
    UpCursor rowCursor{rows.sampleLo}, columnCursor{columns.sampleLo};
    return fits32(
        dstWidth, [&](int64_t x, double m) { return bound(rows, rowCursor, x, m); }, table, dstHeight,
        [&](int64_t y, double m) { return bound(columns, columnCursor, y, m); });
}

// The same of the phases of an integer rate: their positions repeat the
// phases' sums (every sample on the grid), so the phases' first positions
// give the same bounds.
bool fits32(const Phases& rows, const Phases& columns, const float* table, int64_t dstWidth, int64_t dstHeight) {
    auto bound = [](const Phase& ph, double magnitude) {
        double sum = 0.0;
        for (int32_t j = 0; j < ph.count; ++j) sum += std::fabs(double(ph.weight[j])) * magnitude;
        return sum;
    };
    return fits32(
        std::min<int64_t>(rows.rate, dstWidth), [&](int64_t x, double m) { return bound(rows.phase[x], m); }, table,
        std::min<int64_t>(columns.rate, dstHeight), [&](int64_t y, double m) { return bound(columns.phase[y], m); });
}

// ---------------------------------------------------------------------------
// The method
// ---------------------------------------------------------------------------

template <class F>
void general(const UpImage& im, const UpMethod& m) {
    using T = typename F::Pixel;
    using R = RowValue<F>;
    constexpr int64_t C = F::channels;
    constexpr bool floatTaps = std::is_same_v<T, float>;
    const Geometry g = geometryOf(im.srcWidth, im.srcHeight, im.dstWidth, im.dstHeight, m.kernelSize, C);
    const Offsets o = offsetsOf(g, m.kernelSize, sizeof(T), floatTaps);
    const LayerUpKernels& kernels = layerUpKernels();

    const float* taps = static_cast<const float*>(m.taps);
    if constexpr (!floatTaps) {
        float* copy = reinterpret_cast<float*>(m.work + o.taps);
        for (int32_t i = 0; i < m.kernelSize; ++i) copy[i] = float(loadElement(static_cast<const int16_t*>(m.taps) + i));
        taps = copy;
    }
    T* b4 = reinterpret_cast<T*>(m.work + o.copy);
    float* table = reinterpret_cast<float*>(m.work + o.table);
    uint8_t* plan = m.work + o.plan;
    int64_t planBytes = m.workBytes - o.plan;
    if (m.planLimit >= 0) planBytes = std::min(planBytes, m.planLimit);

    const int32_t e = int32_t(g.e);
    const UpPass rowPass{m.rate, e, taps, -g.e, im.srcWidth + g.e - 1};
    const UpPass columnPass{m.rate, e, taps, -g.e, im.srcHeight + g.e - 1};

    upWeightTable(rowPass, g.tableLength, F::tableScale, table);

    RowRing<R> rows{reinterpret_cast<R*>(m.work + o.rows), g.rowElements, g.rowsOfCopy};

    // Integer rates: the phases of both passes, where they serve (the rows'
    // phases need room for their lines: one per phase, with room for the
    // wide moves of the interleave, and for 16u a row of the copy widened
    // to floats behind them).
    const int64_t rate = std::max<int64_t>(int64_t(m.rate), 1);
    const int64_t lineStride = (im.dstWidth + rate - 1) / rate * C + kLinePad;
    const int64_t phaseLineBytes = alignPiece(lineStride * rate * int64_t(sizeof(R)));
    const int64_t lineBytes =
        phaseLineBytes + (std::is_same_v<T, uint16_t> ? alignPiece(g.nc * int64_t(sizeof(float))) : 0);
    Phases rowPhases, columnPhases;
    bool phased = m.phases && lineBytes <= planBytes && phasesOf(rowPass, table, im.dstWidth, C, rowPhases);
    bool columnsPhased = phased && phasesOf(columnPass, table, im.dstHeight, 1, columnPhases);

    // 8u row values: 16 bits on the 32-bit path, 32 bits otherwise (on the
    // scalar paths alone).
    bool wide = false;
    if constexpr (F::integer) {
        wide = columnsPhased ? !fits32(rowPhases, columnPhases, table, im.dstWidth, im.dstHeight)
                             : !fits32(rowPass, columnPass, table, im.dstWidth, im.dstHeight);
        if (wide) phased = columnsPhased = false;
    }
    // 8u at rate 2 with taps and table of powers of two: both passes in words.
    WordPlan8u words;
    WordColumn wordColumns[2];
    bool inWords = false;
    if constexpr (F::integer) inWords = columnsPhased && wordPlanOf(rowPhases, columnPhases, words, wordColumns);

    // 16u at rate 2 with taps and table of powers of two: the tables in the
    // taps.
    Phases foldedRows, foldedColumns;
    bool folded = false;
    if constexpr (std::is_same_v<T, uint16_t>)
        folded = columnsPhased && foldedPhasesOf(rowPhases, columnPhases, foldedRows, foldedColumns);

    // 16u: the bound on the row values that lets the column pass skip its clamp.
    double rowGain = 0.0;
    if constexpr (std::is_same_v<T, uint16_t>)
        rowGain = phased ? phasesGain(rowPhases) : passGain(rowPass, table, im.dstWidth);

    // Rows of R are made as the column pass asks for them, into a ring of
    // the rows one destination row reads (plus two groups of four); the
    // 64-bit 8u path and rows whose plans do not fit make all rows first.
    // The destination is written only once the source has been read whole:
    // the copy comes first, but for the rows of a source that shares no
    // byte with the destination or the work area, which are as good read
    // one at a time.
    const int64_t mostRows =
        columnsPhased ? mostSamples(columnPhases) : maxSamplesPerPosition(columnPass, im.dstHeight);
    int64_t made = 0;          // rows of R made so far
    int64_t rowPlanBytes = 0;  // the whole row pass's plan, kept for the groups made as they are needed
    enum class Rows { All, Phases, Groups } mode = Rows::All;
    // At integer rates each row of the copy is made when its row of R is,
    // where the source shares no byte with the destination or the work area.
    bool rowByRow = false;
    if (phased) {
        // The images' rows in bytes (steps, widths and the work area come
        // from the int32 arguments of the exports).
        const int32_t pixelBytes = int32_t(C * sizeof(T)), srcStep = int32_t(im.srcStep);
        const ImageSize source{im.srcWidth * pixelBytes, im.srcHeight};
        rowByRow = !imagesOverlap(PixelType8u, im.src, srcStep, source, im.dst, int32_t(im.dstStep),
                                  ImageSize{im.dstWidth * pixelBytes, im.dstHeight}) &&
                   !imagesOverlap(PixelType8u, im.src, srcStep, source, m.work, int32_t(m.workBytes),
                                  ImageSize{int32_t(m.workBytes), 1});
        if (!rowByRow)
            F::mirrorCopy(im.src, im.srcStep, ImageSizeL{im.srcWidth, im.srcHeight}, b4, g.nc * int64_t(sizeof(T)),
                          ImageSizeL{im.srcWidth + 2 * g.e, g.rowsOfCopy}, g.e, g.e);
        mode = Rows::Phases;
        rows.slots = std::min(g.rowsOfCopy, mostRows + 1);
        rowPlanBytes = lineBytes;
    } else {
        buildCopy<F>(im, g.e, b4, g.groups, g.nc);
        UpCursor cursor{rowPass.sampleLo};
        if (!wide &&
            buildUpPlan(rowPass, cursor, 0, im.dstWidth, C, F::integer, plan, planBytes, &rowPlanBytes) ==
                im.dstWidth) {
            mode = Rows::Groups;
            rows.slots = std::min(g.rowsOfCopy, mostRows + kLanes * kGroupsAtOnce);
            rowPlanBytes = alignPiece(rowPlanBytes);
        } else {
            rowsByPlan<F>(b4, g, rowPass, table, plan, planBytes, wide, m.work + o.rows);
            made = g.rowsOfCopy;
            rowPlanBytes = 0;
        }
    }
    PhaseRowCall rowCall{nullptr,     g.nc, folded ? &foldedRows : &rowPhases,
                         inWords ? &words : nullptr, folded, nullptr, im.dstWidth, plan, lineStride,
                         reinterpret_cast<float*>(plan + phaseLineBytes)};
    // Makes the rows of R up to `row`.
    auto makeRows = [&](int64_t row) {
        for (; made <= row && made < g.rowsOfCopy;) {
            if (mode == Rows::Phases) {
                if (rowByRow) borderedRow<F>(im, made, g.e, b4);
                rowCall.row = rowByRow ? b4 : b4 + made * g.nc;
                rowCall.out = rows.at(made);
                kernels.phaseRow[formIndex<F>()](rowCall);
                ++made;
            } else {
                made += kLanes * groupRows<F>(b4, g, made / kLanes, rows, plan, 0, im.dstWidth, table);
            }
        }
    };
    // The scalar paths run on whichever kind of row values this call keeps.
    auto withRows = [&](auto&& run) {
        if constexpr (F::integer) {
            if (wide) return run(RowRing<int32_t>{reinterpret_cast<int32_t*>(m.work + o.rows), g.rowElements,
                                                  g.rowsOfCopy});
        }
        run(rows);
    };
    auto dstRow = [&](int64_t y) { return reinterpret_cast<T*>(static_cast<uint8_t*>(im.dst) + y * im.dstStep); };
    // One destination row from its samples (a plan or a phase), its sums
    // scaled by t unless the weights carry it.
    auto columnRow = [&](int64_t y, const UpPlanEntry* entries, UpPlanHead head, float t, bool scaled) {
        int64_t lastRow = -1;
        for (int32_t j = 0; j < head.count; ++j) lastRow = std::max<int64_t>(lastRow, entries[j].offset);
        makeRows(lastRow);
        if (wide) {
            const PlannedSamples samples{entries, head};
            withRows([&](const auto& r) { columnRowScalar<F>(r, samples, t, dstRow(y), g.rowElements); });
        } else if constexpr (F::integer) {
            columnRow8u(rows, entries, head, t, dstRow(y), g.rowElements);
        } else {
            columnRowFloat(rows, entries, head, t, scaled, dstRow(y), g.rowElements, rowGain);
        }
    };

    if (columnsPhased) {
        // Destination row M r + psi sums the rows M + offset of phase psi.
        UpPlanEntry entries[kPhaseTaps];
        for (int64_t y = 0; y < im.dstHeight; ++y) {
            const int64_t psi = y % columnPhases.rate, first = y / columnPhases.rate;
            const Phase& ph = (folded ? foldedColumns : columnPhases).phase[psi];
            for (int32_t j = 0; j < ph.count; ++j)
                entries[j] = UpPlanEntry{int32_t(first + ph.offset[j]), ph.weight[j]};
            if constexpr (F::integer) {
                if (inWords) {
                    makeRows(entries[ph.count - 1].offset);
                    columnRowWords(rows, entries, ph.count, wordColumns[psi], dstRow(y), g.rowElements);
                    continue;
                }
            }
            columnRow(y, entries, UpPlanHead{ph.count, ph.count}, table[y], !folded);
        }
        return;
    }

    // Column pass by plans, behind the row pass's.
    uint8_t* columnPlan = plan + rowPlanBytes;
    const int64_t columnPlanBytes = planBytes - rowPlanBytes;
    UpCursor cursor{columnPass.sampleLo};
    for (int64_t y = 0; y < im.dstHeight;) {
        const int64_t built =
            buildUpPlan(columnPass, cursor, y, im.dstHeight, 1, F::integer, columnPlan, columnPlanBytes);
        if (built == 0) {
            const int64_t last = upSamplesAt(columnPass, cursor, y);
            makeRows(last - columnPass.sampleLo);
            const ComputedSamples samples{&columnPass, y, cursor.s, last, 1};
            withRows([&](const auto& r) { columnRowScalar<F>(r, samples, table[y], dstRow(y), g.rowElements); });
            ++y;
            continue;
        }
        const uint8_t* p = columnPlan;
        for (int64_t i = 0; i < built; ++i, ++y) {
            const PlannedSamples samples = plannedAt(p);
            columnRow(y, samples.entries, samples.head, table[y], true);
        }
    }
}

}  // namespace

}  // namespace kbr::upgeneral

namespace kbr {

int64_t layerUpGeneralNeed(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                           int32_t kernelSize, int32_t pixelType, int32_t channels, float rate) {
    const int64_t pixelBytes = pixelType == PixelType8u ? 1 : pixelType == PixelType16u ? 2 : 4;
    using namespace upgeneral;
    const Geometry g = geometryOf(srcWidth, srcHeight, dstWidth, dstHeight, kernelSize, channels);
    const Offsets o = offsetsOf(g, kernelSize, pixelBytes, pixelType == PixelType32f);
    // The counts do not depend on the taps' values.
    float zeros[1] = {0.0f};
    const UpPass rowPass{rate, int32_t(g.e), zeros, -g.e, srcWidth + g.e - 1};
    const UpPass columnPass{rate, int32_t(g.e), zeros, -g.e, srcHeight + g.e - 1};
    const int64_t most = std::max(maxSamplesPerPosition(rowPass, dstWidth), maxSamplesPerPosition(columnPass, dstHeight));
    return o.plan + int64_t(sizeof(UpPlanHead)) + most * int64_t(sizeof(UpPlanEntry));
}

void layerUpGeneral_8u_C1(const UpImage& image, const UpMethod& method) {
    upgeneral::general<upgeneral::Form8uC1>(image, method);
}
void layerUpGeneral_8u_C3(const UpImage& image, const UpMethod& method) {
    upgeneral::general<upgeneral::Form8uC3>(image, method);
}
void layerUpGeneral_16u_C1(const UpImage& image, const UpMethod& method) {
    upgeneral::general<upgeneral::Form16uC1>(image, method);
}
void layerUpGeneral_16u_C3(const UpImage& image, const UpMethod& method) {
    upgeneral::general<upgeneral::Form16uC3>(image, method);
}
void layerUpGeneral_32f_C1(const UpImage& image, const UpMethod& method) {
    upgeneral::general<upgeneral::Form32fC1>(image, method);
}
void layerUpGeneral_32f_C3(const UpImage& image, const UpMethod& method) {
    upgeneral::general<upgeneral::Form32fC3>(image, method);
}

}  // namespace kbr
