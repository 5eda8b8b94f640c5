// The progressive probabilistic Hough transform: its spec (steps and the
// table of cos / rho and sin / rho of every angle), sizes and the transform.
//
// Spec, at any address: float rho, float theta, int32 threshold (stored,
// never read by the transform), then nTheta + 1 pairs {cos, sin} / rho.
// Work buffer (any address; accessed with memcpy): the accumulator of
// nTheta + 1 rows of nRho int32 counts, a byte per pixel (1 while the pixel
// is available), and the point list of int32 pairs (x, y).
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "core/element.h"
#include "core/export.h"
#include "core/memory.h"
#include "core/platform.h"
#include "core/rows.h"
#include "feature/hough_grid.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

constexpr int64_t kSpecTable = 12;

template <class T>
inline T loadAt(const uint8_t* p, int64_t at) { return loadElement(reinterpret_cast<const T*>(p + at)); }
template <class T>
inline void storeAt(uint8_t* p, int64_t at, T v) { storeElement(reinterpret_cast<T*>(p + at), v); }

StatusCode getSize(ImageSize roi, PolarLine delta, int* pSpecSize, int* pBufferSize) {
    if (pSpecSize == nullptr || pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t w = roi.width, h = roi.height;
    const MxcsrGuard nearest(KeptFlags{0}, houghNearestWord());
    if (!houghStepsValid(w, h, delta, true)) return StatusBadArgument;
    const HoughGrid g = houghGrid(w, h, delta);
    // In 128 bits: 9 w h alone can pass 2^63.
    const __int128 buffer = 9 * __int128(w) * h + 4 * __int128(g.nRho) * (int64_t(g.nTheta) + 1);
    const int64_t spec = 8 * int64_t(g.nTheta) + 24;
    if (buffer > INT_MAX || spec > INT_MAX) return StatusSizeTooLarge;
    *pSpecSize = int(spec);
    *pBufferSize = int(buffer);
    return StatusOk;
}

StatusCode init(ImageSize roi, PolarLine delta, int threshold, HoughProbLineSpec* pSpecRecord) {
    uint8_t* pSpec = reinterpret_cast<uint8_t*>(pSpecRecord);
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const MxcsrGuard nearest(KeptFlags{0}, houghNearestWord());
    if (!houghStepsValid(roi.width, roi.height, delta, true)) return StatusBadArgument;
    if (pSpec == nullptr) return StatusNullPointer;
    const HoughGrid g = houghGrid(roi.width, roi.height, delta);
    storeAt(pSpec, 0, delta.rho);
    storeAt(pSpec, 4, delta.theta);
    storeAt<int32_t>(pSpec, 8, threshold);
    const double inverse = double(1.0f / delta.rho);
    float angle = 0.0f;
    for (int64_t m = 0; m <= g.nTheta; ++m) {
        storeAt(pSpec, kSpecTable + 8 * m, float(std::cos(double(angle)) * inverse));
        storeAt(pSpec, kSpecTable + 8 * m + 4, float(std::sin(double(angle)) * inverse));
        angle = angle + delta.theta;
    }
    return StatusOk;
}

class ProbRun {
public:
    ProbRun(int64_t w, int64_t h, const HoughGrid& g, const uint8_t* spec, uint8_t* buffer)
        : w_(w), h_(h), grid_(g), angles_(int64_t(g.nTheta) + 1), spec_(spec) {
        acc_ = buffer;
        mask_ = buffer + 4 * int64_t(g.nRho) * angles_;
        points_ = mask_ + w * h;
    }

    StatusCode run(const uint8_t* pSrc, int64_t srcStep, int32_t threshold, int32_t lineLength, int32_t lineGap,
                   Point* pLine, int32_t maxLines, int* pLineCount) {
        *pLineCount = 0;
        zeroBytes(acc_, 4 * int64_t(grid_.nRho) * angles_);
        int64_t count = 0;
        for (int64_t y = 0; y < h_; ++y) {
            const uint8_t* row = rowAt(pSrc, y, srcStep);
            houghScanRow(row, w_, mask_ + y * w_, [&](int64_t x) { setPoint(count++, int32_t(x), int32_t(y)); });
        }
        uint64_t generator = ~uint64_t(0);
        int32_t stored = 0;
        for (; count > 0; --count) {
            generator = (generator & 0xFFFFFFFFu) * 4164903690u + (generator >> 32);
            const int64_t i = int64_t(uint32_t(generator) % uint32_t(count));
            const int32_t x = pointX(i), y = pointY(i);
            setPoint(i, pointX(count - 1), pointY(count - 1));
            if (mask_[int64_t(y) * w_ + x] == 0) continue;
            int32_t bestVotes = 0;
            const int64_t best = voteBest(x, y, &bestVotes);
            if (best < 0 || bestVotes < threshold) continue;
            // Follow the line of the best angle both ways.
            const Walk walk = walkOf(best, x, y);
            int64_t x1[2], y1[2], steps[2];
            for (int d = 0; d < 2; ++d) follow(walk, d == 0 ? 1 : -1, lineGap, &x1[d], &y1[d], &steps[d]);
            const bool longEnough = std::abs(x1[1] - x1[0]) >= lineLength || std::abs(y1[1] - y1[0]) >= lineLength;
            for (int d = 0; d < 2; ++d) retrace(walk, d == 0 ? 1 : -1, steps[d], longEnough);
            if (!longEnough) continue;
            if (stored >= maxLines) return StatusOutputFullWarning;
            const Point ends[2] = {{int32_t(x1[0]), int32_t(y1[0])}, {int32_t(x1[1]), int32_t(y1[1])}};
            std::memcpy(reinterpret_cast<uint8_t*>(pLine) + 16 * int64_t(stored), ends, sizeof ends);
            *pLineCount = ++stored;
        }
        return StatusOk;
    }

private:
    // The walk of a line: x-major (x moves a whole pixel a step, y is 16.16
    // fixed point from the pixel centre) or y-major. The coordinate is 64
    // bits wide so that rows and columns from 32768 on fit.
    struct Walk {
        bool xMajor;
        int64_t start0, start1;  // x and y: an integer and a fixed-point value
        int64_t step0, step1;
    };

    void setPoint(int64_t i, int32_t x, int32_t y) {
        storeAt(points_, 8 * i, x);
        storeAt(points_, 8 * i + 4, y);
    }
    int32_t pointX(int64_t i) const { return loadAt<int32_t>(points_, 8 * i); }
    int32_t pointY(int64_t i) const { return loadAt<int32_t>(points_, 8 * i + 4); }

    float cosAt(int64_t m) const { return loadAt<float>(spec_, kSpecTable + 8 * m); }
    float sinAt(int64_t m) const { return loadAt<float>(spec_, kSpecTable + 8 * m + 4); }

    // The distance cell of (x, y) at angle m (truncated); votes outside the
    // accumulator are dropped.
    int64_t index(int64_t m, int32_t x, int32_t y) const {
        const float v = cosAt(m) * float(x) + sinAt(m) * float(y);
        return int64_t(_mm_cvttss_si32(_mm_set_ss(v))) + grid_.off;
    }
    bool inside(int64_t r) const { return r >= 0 && r < grid_.nRho; }
    int32_t cell(int64_t m, int64_t r) const { return loadAt<int32_t>(acc_, 4 * (m * grid_.nRho + r)); }
    void addCell(int64_t m, int64_t r, int32_t d) {
        storeAt<int32_t>(acc_, 4 * (m * grid_.nRho + r), int32_t(uint32_t(cell(m, r)) + uint32_t(d)));
    }

    // The distance cells of (x, y) at angles m0 .. m0 + count - 1 (count at
    // most 16), four a step; cells outside the accumulator become -1.
    void indices16(int64_t m0, int64_t count, int32_t x, int32_t y, int32_t* cells) const {
        const __m128 xv = _mm_set1_ps(float(x)), yv = _mm_set1_ps(float(y));
        const __m128i off = _mm_set1_epi32(grid_.off), limit = _mm_set1_epi32(grid_.nRho);
        const uint8_t* tab = spec_ + kSpecTable + 8 * m0;
        int64_t i = 0;
        for (; i + 4 <= count; i += 4) {
            // Pairs {cos, sin} of four angles.
            const __m128 p01 = _mm_loadu_ps(reinterpret_cast<const float*>(tab + 8 * i));
            const __m128 p23 = _mm_loadu_ps(reinterpret_cast<const float*>(tab + 8 * i + 16));
            const __m128 c = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 s = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128i r = _mm_add_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, xv), _mm_mul_ps(s, yv))), off);
            const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(r, _mm_setzero_si128()),
                                                 _mm_cmpgt_epi32(r, _mm_sub_epi32(limit, _mm_set1_epi32(1))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_or_si128(r, outside));
        }
        for (; i < count; ++i) {
            const int64_t r = index(m0 + i, x, y);
            cells[i] = inside(r) ? int32_t(r) : -1;
        }
    }

    // Votes for every angle; the angle with the highest new count (the
    // lowest among equals), or -1 when no vote landed. The cells of sixteen
    // angles are found first, so that their increments, each in another
    // accumulator row, overlap in memory.
    int64_t voteBest(int32_t x, int32_t y, int32_t* pMost) {
        int64_t best = -1;
        int32_t most = INT32_MIN;
        alignas(16) int32_t cells[16];
        for (int64_t m0 = 0; m0 < angles_; m0 += 16) {
            const int64_t count = angles_ - m0 < 16 ? angles_ - m0 : 16;
            indices16(m0, count, x, y, cells);
            for (int64_t i = 0; i < count; ++i) {
                if (cells[i] < 0) continue;
                const int64_t at = 4 * ((m0 + i) * grid_.nRho + cells[i]);
                const int32_t v = int32_t(uint32_t(loadAt<int32_t>(acc_, at)) + 1u);
                storeAt(acc_, at, v);
                if (v > most) most = v, best = m0 + i;
            }
        }
        *pMost = most;
        return best;
    }

    void unvote(int32_t x, int32_t y) {
        alignas(16) int32_t cells[16];
        for (int64_t m0 = 0; m0 < angles_; m0 += 16) {
            const int64_t count = angles_ - m0 < 16 ? angles_ - m0 : 16;
            indices16(m0, count, x, y, cells);
            for (int64_t i = 0; i < count; ++i)
                if (cells[i] >= 0) addCell(m0 + i, cells[i], -1);
        }
    }

    Walk walkOf(int64_t m, int32_t x, int32_t y) const {
        const float a = -sinAt(m), b = cosAt(m);
        const float absA = std::fabs(a), absB = std::fabs(b);
        Walk k;
        k.xMajor = absA > absB;
        if (k.xMajor) {
            k.start0 = x;
            k.start1 = int64_t(y) * 65536 + 32768;
            k.step0 = a > 0 ? 1 : -1;
            k.step1 = _mm_cvttss_si32(_mm_set_ss((b * 65536.0f) / absA));
        } else {
            k.start0 = int64_t(x) * 65536 + 32768;
            k.start1 = y;
            k.step1 = b > 0 ? 1 : -1;
            k.step0 = _mm_cvttss_si32(_mm_set_ss((a * 65536.0f) / absB));
        }
        return k;
    }

    // Pixel of the walk after n steps in direction d.
    void pixelAt(const Walk& k, int d, int64_t n, int64_t* px, int64_t* py) const {
        const int64_t c0 = k.start0 + d * n * k.step0, c1 = k.start1 + d * n * k.step1;
        *px = k.xMajor ? c0 : c0 >> 16;
        *py = k.xMajor ? c1 >> 16 : c1;
    }

    // Walks until the ROI ends or the gap grows beyond lineGap; the end
    // point is the last available pixel, reached after *pSteps steps.
    void follow(const Walk& k, int d, int32_t lineGap, int64_t* pX, int64_t* pY, int64_t* pSteps) const {
        int64_t gap = 0;
        for (int64_t n = 0;; ++n) {
            int64_t px, py;
            pixelAt(k, d, n, &px, &py);
            if (px < 0 || py < 0 || px >= w_ || py >= h_) return;
            if (mask_[py * w_ + px] != 0) {
                *pX = px, *pY = py, *pSteps = n;
                gap = 0;
            } else if (++gap > lineGap) {
                return;
            }
        }
    }

    // The positions from the drawn pixel to the end point again: available
    // pixels are taken out, and unvoted when the segment is kept.
    void retrace(const Walk& k, int d, int64_t steps, bool unvoteThem) {
        for (int64_t n = 0; n <= steps; ++n) {
            int64_t px, py;
            pixelAt(k, d, n, &px, &py);
            uint8_t& m = mask_[py * w_ + px];
            if (m == 0) continue;
            m = 0;
            if (unvoteThem) unvote(int32_t(px), int32_t(py));
        }
    }

    int64_t w_, h_;
    HoughGrid grid_;
    int64_t angles_;
    const uint8_t* spec_;
    uint8_t* acc_;
    uint8_t* mask_;
    uint8_t* points_;
};

StatusCode probLine(const uint8_t* pSrc, int srcStep, ImageSize roi, int threshold, int lineLength, int lineGap,
                    Point* pLine, int maxLineCount, int* pLineCount, uint8_t* pBuffer,
                    const HoughProbLineSpec* pSpecRecord) {
    const uint8_t* pSpec = reinterpret_cast<const uint8_t*>(pSpecRecord);
    if (pSrc == nullptr || pLine == nullptr || pLineCount == nullptr || pBuffer == nullptr || pSpec == nullptr)
        return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (threshold <= 0 || lineLength < 0 || lineGap < 0) return StatusBadArgument;
    const PolarLine delta{loadAt<float>(pSpec, 0), loadAt<float>(pSpec, 4)};
    const MxcsrGuard nearest(KeptFlags{0}, houghNearestWord());
    if (!houghStepsValid(roi.width, roi.height, delta, true)) return StatusBadArgument;
    ProbRun run(roi.width, roi.height, houghGrid(roi.width, roi.height, delta), pSpec, pBuffer);
    return run.run(pSrc, srcStep, threshold, lineLength, lineGap, pLine, maxLineCount, pLineCount);
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriHoughProbLineGetSize_8u_C1R(ImageSize roiSize, PolarLine delta, int* pSpecSize, int* pBufSize) { return kbr::getSize(roiSize, delta, pSpecSize, pBufSize); }
KBR_API StatusCode KBR_CALL kbriHoughProbLineInit_8u32f_C1R(ImageSize roiSize, PolarLine delta, int threshold, HoughProbLineSpec* pSpec) { return kbr::init(roiSize, delta, threshold, pSpec); }
KBR_API StatusCode KBR_CALL kbriHoughProbLine_8u32f_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, int threshold, int lineLength, int lineGap, Point* pLine, int maxLineCount, int* pLineCount, uint8_t* pBuffer, const HoughProbLineSpec* pSpec) { return kbr::probLine(pSrc, srcStep, roiSize, threshold, lineLength, lineGap, pLine, maxLineCount, pLineCount, pBuffer, pSpec); }
