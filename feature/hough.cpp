// The standard Hough line transform over the whole (distance, angle) plane
// and restricted to a region of it, with the size of their work buffer.
//
// Angle rows are voted one at a time into a ring of three accumulator rows;
// once row k is voted, row k - 1 has both neighbours and its peaks enter the
// candidate list, which stays sorted by votes (a new peak goes behind every
// entry with equal votes). Work buffer, from its first 32-byte boundary:
// the three ring rows and the peak row (nRho + 8 cells each, four zero
// margin cells on either side), the candidate list (maxLineCount entries of
// rho index, theta index, votes), the Q10 cosine and sine tables, the point
// count of every ROI row, and the columns of the points row by row.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/align.h"
#include "core/export.h"
#include "core/memory.h"
#include "core/platform.h"
#include "core/rows.h"
#include "feature/hough_grid.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

StatusCode getSize(ImageSize roi, PolarLine delta, int maxLineCount, int* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t w = roi.width, h = roi.height;
    const MxcsrGuard nearest(KeptFlags{0}, houghNearestWord());
    if (!houghStepsValid(w, h, delta, false)) return StatusBadArgument;
    const HoughGrid g = houghGrid(w, h, delta);
    // In 128 bits: h (4 w + 64) alone can pass 2^63. The list size enters as
    // given: a count so negative that the total is below 0 has no buffer
    // (and no transform takes a count below 1).
    const __int128 size = 16 * __int128(g.nRho) + 8 * int64_t(g.nTheta) + __int128(h) * (4 * w + 64) +
                          16 * int64_t(maxLineCount) + 296;
    if (size < 0) return StatusBadSize;
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pSize = int(size);
    return StatusOk;
}

// The checks common to both transforms after their null tests.
StatusCode checkTransform(int srcStep, ImageSize roi, PolarLine delta, int threshold, int maxLineCount) {
    if (srcStep <= 0) return StatusBadStep;
    if (roi.width <= 0 || roi.height <= 0 || maxLineCount <= 0) return StatusBadSize;
    if (!houghStepsValid(roi.width, roi.height, delta, true) || double(delta.theta) > 3.14159 || threshold <= 0)
        return StatusBadArgument;
    return StatusOk;
}

// The limits of the region: which angle rows take part, which distance
// cells count.
struct Region {
    bool restricted = false;
    float thetaLo = 0, thetaHi = 0;
    int32_t rhoLo = 0, rhoHi = 0;
};

class HoughRun {
public:
    HoughRun(const uint8_t* pSrc, int64_t srcStep, int64_t w, int64_t h, PolarLine delta, int32_t threshold,
             int32_t maxLines, uint8_t* pBuffer)
        : delta_(delta), threshold_(threshold), maxLines_(maxLines), h_(h) {
        grid_ = houghGrid(w, h, delta);
        rowCells_ = int64_t(grid_.nRho) + 8;
        int32_t* p = alignUp<int32_t>(pBuffer, 0, 32);
        ring_ = p;
        peaks_ = ring_ + 3 * rowCells_ + 4;
        candidates_ = ring_ + 4 * rowCells_;
        cosQ_ = candidates_ + 3 * int64_t(maxLines);
        sinQ_ = cosQ_ + grid_.nTheta + 1;
        rowCounts_ = sinQ_ + grid_.nTheta + 1;
        xs_ = rowCounts_ + h;
        zeroBytes(ring_, 4 * 4 * rowCells_);
        zeroBytes(candidates_, 12 * int64_t(maxLines));
        // Q10 tables of cos / rho and sin / rho at the accumulated angles.
        const double scale = double(1.0f / delta.rho) * 1024.0;
        float angle = 0.0f;
        for (int32_t k = 0; k <= grid_.nTheta; ++k) {
            cosQ_[k] = int32_t(std::cos(double(angle)) * scale);
            sinQ_[k] = int32_t(std::sin(double(angle)) * scale);
            angle = angle + delta.theta;
        }
        // The points, row by row in increasing column.
        int32_t* x = xs_;
        for (int64_t y = 0; y < h; ++y) {
            const uint8_t* row = rowAt(pSrc, y, srcStep);
            int32_t n = 0;
            houghScanRow(row, w, nullptr, [&](int64_t c) { x[n++] = int32_t(c); });
            rowCounts_[y] = n;
            x += n;
        }
    }

    StatusCode run(const Region& region, PolarLine* pLine, int* pLineCount) {
        auto takesPart = [&](int64_t k) {
            if (!region.restricted) return true;
            const float theta = float(k) * delta_.theta;
            return region.thetaLo <= theta && theta <= region.thetaHi;
        };
        const int32_t nTheta = grid_.nTheta;
        // Voted range of the row in each slot; a cleared row has none.
        int32_t lo[3] = {grid_.nRho - 1, grid_.nRho - 1, grid_.nRho - 1}, hi[3] = {0, 0, 0};
        for (int64_t k = 0; k <= nTheta; ++k) {
            const int s = int(k % 3);
            clearSlot(s);
            lo[s] = grid_.nRho - 1;
            hi[s] = 0;
            if (takesPart(k)) vote(k, region, slot(s), &lo[s], &hi[s]);
            if (k > 0 && takesPart(k - 1))
                search(k - 1, slot(int((k - 1) % 3)), slot(s), slot(int((k + 1) % 3)), lo[(k - 1) % 3], hi[(k - 1) % 3]);
        }
        // The last row, with a cleared row after it.
        const int after = int((nTheta + 1) % 3);
        clearSlot(after);
        if (takesPart(nTheta))
            search(nTheta, slot(int(nTheta % 3)), slot(after), slot(int((nTheta + 2) % 3)), lo[nTheta % 3],
                   hi[nTheta % 3]);

        const int64_t n = peakCount_ < maxLines_ ? peakCount_ : maxLines_;
        for (int64_t j = 0; j < n; ++j) {
            const PolarLine line{float(candidates_[3 * j] - grid_.off) * delta_.rho,
                                 float(candidates_[3 * j + 1]) * delta_.theta};
            std::memcpy(reinterpret_cast<uint8_t*>(pLine) + 8 * j, &line, sizeof line);
        }
        *pLineCount = int(n);
        return peakCount_ > maxLines_ ? StatusOutputFullWarning : StatusOk;
    }

    const HoughGrid& grid() const { return grid_; }

private:
    int32_t* slot(int s) { return ring_ + s * rowCells_ + 4; }
    void clearSlot(int s) { zeroBytes(ring_ + s * rowCells_, 4 * rowCells_); }

    void vote(int64_t k, const Region& region, int32_t* acc, int32_t* pLo, int32_t* pHi) {
        if (!region.restricted) {
            houghVoteAngle_32s(xs_, rowCounts_, h_, grid_.off, cosQ_[k], sinQ_[k], acc, grid_.nRho, pLo, pHi);
            return;
        }
        // Integer votes, counted only inside the region's distances.
        const int64_t c = cosQ_[k], s = sinQ_[k];
        int32_t lo = *pLo, hi = *pHi;
        const int32_t* x = xs_;
        for (int64_t y = 0; y < h_; ++y) {
            const int32_t n = rowCounts_[y];
            for (int32_t i = 0; i < n; ++i) {
                const int64_t idx = ((x[i] * c + y * s + 512) >> 10) + grid_.off;
                if (idx < region.rhoLo || idx > region.rhoHi || idx < 0 || idx >= grid_.nRho) continue;
                ++acc[idx];
                lo = int32_t(idx) < lo ? int32_t(idx) : lo;
                hi = int32_t(idx) > hi ? int32_t(idx) : hi;
            }
            x += n;
        }
        *pLo = lo;
        *pHi = hi;
    }

    // Peaks of row t, entered in increasing distance.
    void search(int64_t t, const int32_t* cur, const int32_t* next, const int32_t* prev, int32_t lo, int32_t hi) {
        const int32_t first = lo / 4 * 4;
        if (first > hi) return;
        houghRowPeaks_32s(peaks_, threshold_, runningMin_, cur, next, prev, first, hi);
        for (int32_t r = first; r <= hi; ++r)
            if (peaks_[r] != 0) enter(r, int32_t(t), peaks_[r]);
    }

    void enter(int32_t r, int32_t t, int32_t v) {
        if (peakCount_ >= maxLines_) runningMin_ = candidates_[3 * (int64_t(maxLines_) - 1) + 2];
        ++peakCount_;
        // The first entry with fewer votes (the list is sorted, unfilled
        // entries have 0 votes).
        int64_t a = 0, b = maxLines_;
        while (a < b) {
            const int64_t m = (a + b) / 2;
            if (candidates_[3 * m + 2] < v) b = m;
            else a = m + 1;
        }
        if (a == maxLines_) return;
        std::memmove(candidates_ + 3 * (a + 1), candidates_ + 3 * a, 12 * size_t(maxLines_ - 1 - a));
        candidates_[3 * a] = r;
        candidates_[3 * a + 1] = t;
        candidates_[3 * a + 2] = v;
    }

    PolarLine delta_;
    int32_t threshold_, maxLines_;
    int64_t h_;
    HoughGrid grid_{};
    int64_t rowCells_ = 0;
    int32_t* ring_ = nullptr;
    int32_t* peaks_ = nullptr;
    int32_t* candidates_ = nullptr;
    int32_t* cosQ_ = nullptr;
    int32_t* sinQ_ = nullptr;
    int32_t* rowCounts_ = nullptr;
    int32_t* xs_ = nullptr;
    int64_t peakCount_ = 0;
    int32_t runningMin_ = 0;
};

StatusCode houghLine(const uint8_t* pSrc, int srcStep, ImageSize roi, PolarLine delta, int threshold, PolarLine* pLine,
                     int maxLineCount, int* pLineCount, uint8_t* pBuffer) {
    if (pSrc == nullptr || pLine == nullptr || pLineCount == nullptr || pBuffer == nullptr) return StatusNullPointer;
    // Votes round to nearest, ties to even, whatever the caller's mode.
    const MxcsrGuard nearest(KeptFlags{0}, houghNearestWord());
    const StatusCode s = checkTransform(srcStep, roi, delta, threshold, maxLineCount);
    if (s != StatusOk) return s;
    HoughRun run(pSrc, srcStep, roi.width, roi.height, delta, threshold, maxLineCount, pBuffer);
    return run.run(Region{}, pLine, pLineCount);
}

StatusCode houghLineRegion(const uint8_t* pSrc, int srcStep, ImageSize roi, PolarLine* pLine, PolarLine* dstRoi,
                           int maxLineCount, int* pLineCount, PolarLine delta, int threshold, uint8_t* pBuffer) {
    if (pSrc == nullptr || pLine == nullptr || pLineCount == nullptr || pBuffer == nullptr || dstRoi == nullptr)
        return StatusNullPointer;
    const MxcsrGuard nearest(KeptFlags{0}, houghNearestWord());
    const StatusCode s = checkTransform(srcStep, roi, delta, threshold, maxLineCount);
    if (s != StatusOk) return s;
    if (!(dstRoi[1].theta >= dstRoi[0].theta) || !(dstRoi[1].rho >= dstRoi[0].rho)) {
        *pLineCount = 0;
        return StatusBadRange;
    }
    auto clampTheta = [](float t) {
        const double c = double(t) < 3.14159 ? double(t) : 3.14159;
        return float(c > 0.0 ? c : 0.0);
    };
    dstRoi[1].theta = clampTheta(dstRoi[1].theta);
    dstRoi[0].theta = clampTheta(dstRoi[0].theta);
    HoughRun run(pSrc, srcStep, roi.width, roi.height, delta, threshold, maxLineCount, pBuffer);
    const HoughGrid& g = run.grid();
    // Distance cells, clamped before the conversion: beyond -1 and nRho
    // they select nothing more and nothing less.
    auto cell = [&](float rho) {
        float c = rho / delta.rho + float(g.off);
        c = c < -1.0f ? -1.0f : c > float(g.nRho) ? float(g.nRho) : c;
        return int32_t(c);
    };
    Region region;
    region.restricted = true;
    region.thetaLo = dstRoi[0].theta;
    region.thetaHi = dstRoi[1].theta;
    region.rhoLo = cell(dstRoi[0].rho);
    region.rhoHi = cell(dstRoi[1].rho);
    return run.run(region, pLine, pLineCount);
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriHoughLineGetSize_8u_C1R(ImageSize roiSize, PolarLine delta, int maxLineCount, int* pBufSize) { return kbr::getSize(roiSize, delta, maxLineCount, pBufSize); }
KBR_API StatusCode KBR_CALL kbriHoughLine_8u32f_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, PolarLine delta, int threshold, PolarLine* pLine, int maxLineCount, int* pLineCount, uint8_t* pBuffer) { return kbr::houghLine(pSrc, srcStep, roiSize, delta, threshold, pLine, maxLineCount, pLineCount, pBuffer); }
KBR_API StatusCode KBR_CALL kbriHoughLine_Region_8u32f_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, PolarLine* pLine, PolarLine dstRoi[2], int maxLineCount, int* pLineCount, PolarLine delta, int threshold, uint8_t* pBuffer) { return kbr::houghLineRegion(pSrc, srcStep, roiSize, pLine, dstRoi, maxLineCount, pLineCount, delta, threshold, pBuffer); }
