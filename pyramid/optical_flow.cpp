// Pyramidal Lucas-Kanade tracking: the tracker block (its size, its Init and
// the layout of its work area) and the tracker, which refines every point
// from the coarsest requested level down to level 0.
//
// Levels smaller than the block's region in both dimensions are
// differentiated once as a whole and all points run through them level by
// level; on the larger levels each point's first window is differentiated
// by itself and the point descends through all of them before the next one
// starts, touching the images only around it.
#include <algorithm>
#include <cstring>

#include "core/align.h"
#include "core/export.h"
#include "core/memory.h"
#include "core/rows.h"
#include "filter/derivative/derivative.h"
#include "image/arith.h"
#include "kbrcv/pyramid.h"
#include "pyramid/optical_flow.h"

namespace kbr {

// ---------------------------------------------------------------------------
// The block
// ---------------------------------------------------------------------------

namespace {

// What a pixel type adds to the block: per (n + 3)^2 of window side, per
// (W + 5)(H + 5) of region, the Scharr buffer's multiple and a fixed part;
// and the pixel types of the Scharr derivatives it takes.
struct BlockTerms {
    int64_t window, level, scharr, fixed;
    PixelTypeCode scharrSrc, scharrDst;
};

bool blockTerms(int32_t pixelType, BlockTerms& t) {
    switch (pixelType) {
    case PixelType8u: t = {40, 4, 2, 130, PixelType8u, PixelType16s}; return true;
    case PixelType16u: t = {48, 12, 4, 124, PixelType32f, PixelType32f}; return true;
    case PixelType32f: t = {48, 8, 4, 124, PixelType32f, PixelType32f}; return true;
    default: return false;
    }
}

// Bytes of the Scharr work buffer for a region, -1 when it has no int32 size.
int64_t scharrBytes(int64_t w, int64_t h, const BlockTerms& t) {
    if (w > INT32_MAX || h > INT32_MAX) return -1;
    int32_t b = 0;
    if (derivScharrGetBufferSize(ImageSize{int32_t(w), int32_t(h)}, MaskCode3x3, t.scharrSrc, t.scharrDst, 1, &b) !=
        StatusOk)
        return -1;
    return b;
}

// Element bytes of the window buffers.
int64_t windowElementBytes(int32_t pixelType) { return pixelType == PixelType8u ? 2 : 4; }

}  // namespace

int64_t opticalFlowBlockSize(int32_t windowSize, ImageSize roi, int32_t pixelType) {
    BlockTerms t;
    if (!blockTerms(pixelType, t)) return -1;
    const int64_t w = int64_t(roi.width) + 5, h = int64_t(roi.height) + 5, a = int64_t(windowSize) + 3;
    const int64_t b = scharrBytes(w, h, t);
    if (b < 0) return -1;
    // a, w and h are below 2^32: their products fit 128 bits.
    using Wide = __int128;
    const Wide size = Wide(t.window) * a * a + Wide(t.level) * w * h + Wide(t.scharr) * b + t.fixed;
    return size > INT32_MAX ? -1 : int64_t(size);
}

OpticalFlowWork layoutOpticalFlowWork(uint8_t* workArea, int32_t windowSize, int32_t pixelType, ImageSize levelRoom,
                                      int64_t scharrSize) {
    const int64_t e = windowElementBytes(pixelType), n = windowSize, m = n + 2;
    constexpr int64_t kSets = 1;
    uint8_t* at = alignUp<uint8_t>(workArea, 0, std::size_t(e));
    // Pointer tables: the four window buffers, then their inner parts; the
    // two scratch blocks.
    auto* windowTable = at;
    at += 8 * kSets * int64_t(sizeof(void*));
    at = alignUp<uint8_t>(at, 0, 4);
    auto* scratchTable = at;
    at += 2 * kSets * int64_t(sizeof(void*));
    at = alignUp<uint8_t>(at, 0, std::size_t(e));

    OpticalFlowWork w{};
    const int64_t windowBytes = m * m * e;
    w.prevWindow = at;
    w.nextWindow = at + windowBytes;
    w.windowDx = at + 2 * windowBytes;
    w.windowDy = at + 3 * windowBytes;
    at = alignUp<uint8_t>(at + 4 * windowBytes, 0, 4);
    const int64_t scratchFloats = (n + 3) * (2 * n + 4);
    w.scratchDiff = reinterpret_cast<float*>(at);
    w.scratchSmooth = w.scratchDiff + scratchFloats;
    at += 2 * scratchFloats * int64_t(sizeof(float));

    uint8_t* const windows[8] = {w.prevWindow,         w.nextWindow,         w.windowDx,         w.windowDy,
                                 w.prevWindow + (m + 1) * e, w.nextWindow + (m + 1) * e, w.windowDx + (m + 1) * e,
                                 w.windowDy + (m + 1) * e};
    std::memcpy(windowTable, windows, sizeof windows);
    float* const scratch[2] = {w.scratchDiff, w.scratchSmooth};
    std::memcpy(scratchTable, scratch, sizeof scratch);

    if (levelRoom.width > 0 && levelRoom.height > 0) {
        const int64_t stride = int64_t(levelRoom.width) + 5;
        const int64_t imageBytes = stride * (int64_t(levelRoom.height) + 5) * (pixelType == PixelType8u ? 2 : 4);
        w.levelStep = stride * (pixelType == PixelType8u ? 2 : 4);
        if (pixelType == PixelType16u) {
            w.levelScaled = at;
            at += imageBytes;
        }
        w.levelDx = at;
        w.levelDy = at + imageBytes;
        w.scharrBuffer = at + 2 * imageBytes;
        at = w.scharrBuffer + scharrSize;
    }
    w.end = at;
    return w;
}

namespace {

// The hint changes nothing in the block.
StatusCode opticalFlowGetSize(int windowSize, ImageSize roi, PixelTypeCode pixelType, int /*hint*/,
                              int* pStateSize) {
    if (windowSize <= 0) return StatusBadSize;
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    BlockTerms t;
    if (!blockTerms(pixelType, t)) return StatusBadPixelType;
    if (pStateSize == nullptr) return StatusNullPointer;
    const int64_t size = opticalFlowBlockSize(windowSize, roi, pixelType);
    if (size < 0) return StatusSizeTooLarge;
    *pStateSize = int32_t(size);
    return StatusOk;
}

uint8_t* workAreaOf(uint8_t* block) { return alignUp<uint8_t>(block, sizeof(OpticalFlowStateRecord), 16); }

template <class F>
StatusCode opticalFlowInit(OpticalFlowPyrLKState** ppState, ImageSize roi, int windowSize, int hint,
                           uint8_t* pStateBuf) {
    if (windowSize <= 0) return StatusBadSize;
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    if (ppState == nullptr || pStateBuf == nullptr) return StatusNullPointer;
    if (opticalFlowBlockSize(windowSize, roi, F::kPixelType) < 0) return StatusSizeTooLarge;
    const OpticalFlowStateRecord record{roi, 1, F::kPixelType, hint, windowSize, workAreaOf(pStateBuf)};
    std::memcpy(pStateBuf, &record, sizeof record);
    *ppState = reinterpret_cast<OpticalFlowPyrLKState*>(pStateBuf);
    return StatusOk;
}

// ---------------------------------------------------------------------------
// The tracker
// ---------------------------------------------------------------------------

// Statuses are int8: level numbers up to 126 leave room for "lost at 126".
constexpr int32_t kMaxLevel = 126;
constexpr int kScharrBorderValue = 0;

struct Flow8u {
    using Pixel = uint8_t;
    static constexpr int32_t kPixelType = PixelType8u;
    static constexpr int16_t kDerivativeScale = 4;  // Scharr sums of grey levels to Q7 per pixel
    static constexpr auto step = lkLevelStep_8u;
    static void derivatives(const Pixel* level, int step, ImageSize size, const OpticalFlowWork& w) {
        auto* dx = reinterpret_cast<int16_t*>(w.levelDx);
        auto* dy = reinterpret_cast<int16_t*>(w.levelDy);
        const int ls = int(w.levelStep);
        derivScharrYBorder_8u16s_C1R(level, step, dy, ls, size, MaskCode3x3, BorderRepeatEdge, kScharrBorderValue,
                                     w.scharrBuffer);
        derivScharrXBorder_8u16s_C1R(level, step, dx, ls, size, MaskCode3x3, BorderRepeatEdge, kScharrBorderValue,
                                     w.scharrBuffer);
        mulByConst_16s_C1RSfs(dy, ls, kDerivativeScale, dy, ls, size, 0);
        mulByConst_16s_C1RSfs(dx, ls, kDerivativeScale, dx, ls, size, 0);
    }
};

// Scharr sums weigh a unit step 32 times.
constexpr float kScharrToUnit = 0.03125f;

void scharrFloat(const float* src, int step, ImageSize size, const OpticalFlowWork& w) {
    auto* dx = reinterpret_cast<float*>(w.levelDx);
    auto* dy = reinterpret_cast<float*>(w.levelDy);
    const int ls = int(w.levelStep);
    derivScharrYBorder_32f_C1R(src, step, dy, ls, size, MaskCode3x3, BorderRepeatEdge, float(kScharrBorderValue),
                               w.scharrBuffer);
    derivScharrXBorder_32f_C1R(src, step, dx, ls, size, MaskCode3x3, BorderRepeatEdge, float(kScharrBorderValue),
                               w.scharrBuffer);
}

struct Flow16u {
    using Pixel = uint16_t;
    static constexpr int32_t kPixelType = PixelType16u;
    static constexpr auto step = lkLevelStep_16u;
    // The level scaled first, then differentiated.
    static void derivatives(const Pixel* level, int step, ImageSize size, const OpticalFlowWork& w) {
        auto* scaled = reinterpret_cast<float*>(w.levelScaled);
        const int ls = int(w.levelStep);
        convert_16u32f_C1R(level, step, scaled, ls, size);
        mulByConst_32f_C1R(scaled, ls, kScharrToUnit, scaled, ls, size);
        scharrFloat(scaled, ls, size, w);
    }
};

struct Flow32f {
    using Pixel = float;
    static constexpr int32_t kPixelType = PixelType32f;
    static constexpr auto step = lkLevelStep_32f;
    // The derivatives scaled after.
    static void derivatives(const Pixel* level, int step, ImageSize size, const OpticalFlowWork& w) {
        scharrFloat(level, step, size, w);
        auto* dx = reinterpret_cast<float*>(w.levelDx);
        auto* dy = reinterpret_cast<float*>(w.levelDy);
        const int ls = int(w.levelStep);
        mulByConst_32f_C1R(dy, ls, kScharrToUnit, dy, ls, size);
        mulByConst_32f_C1R(dx, ls, kScharrToUnit, dx, ls, size);
    }
};

inline PointF scaled(PointF v, double s) { return PointF{float(double(v.x) * s), float(double(v.y) * s)}; }
inline PointF unscaled(PointF v, double s) { return PointF{float(double(v.x) / s), float(double(v.y) / s)}; }

// The pyramids' levels 0 ... maxLev, in the order of the checks.
template <class F>
StatusCode checkLevels(const PyramidDescriptor& a, const PyramidDescriptor& b, int32_t maxLev) {
    constexpr int64_t es = sizeof(typename F::Pixel);
    if (maxLev > a.lastLevel || maxLev > b.lastLevel) return StatusBadArgument;
    for (const PyramidDescriptor* d : {&a, &b}) {
        if (d->levelImages == nullptr || d->levelSizes == nullptr || d->levelSteps == nullptr) return StatusNullPointer;
        for (int32_t l = 0; l <= maxLev; ++l)
            if (d->levelImages[l] == nullptr) return StatusNullPointer;
    }
    if (a.levelScales == nullptr) return StatusNullPointer;
    for (int32_t l = 0; l <= maxLev; ++l) {
        const ImageSize s = a.levelSizes[l], t = b.levelSizes[l];
        if (s.width <= 0 || s.height <= 0 || t.width != s.width || t.height != s.height) return StatusBadSize;
    }
    for (int32_t l = 0; l <= maxLev; ++l)
        if (a.levelSteps[l] < a.levelSizes[l].width * es || b.levelSteps[l] < a.levelSizes[l].width * es)
            return StatusBadStep;
    for (int32_t l = 0; l <= maxLev; ++l)
        if (a.levelSteps[l] % es != 0 || b.levelSteps[l] % es != 0) return StatusMisalignedStep;
    return StatusOk;
}

template <class F>
StatusCode opticalFlow(const PyramidDescriptor* pPyr1, const PyramidDescriptor* pPyr2, const PointF* pPrev,
                       PointF* pNext, int8_t* pStatus, float* pError, int numPoints, int winSize, int maxLev,
                       int maxIter, float threshold, OpticalFlowPyrLKState* pState) {
    if (pPyr1 == nullptr || pPyr2 == nullptr || pState == nullptr || pPrev == nullptr || pNext == nullptr ||
        pStatus == nullptr || pError == nullptr)
        return StatusNullPointer;
    OpticalFlowStateRecord state;
    std::memcpy(&state, pState, sizeof state);
    if (numPoints <= 0 || winSize <= 0 || winSize != state.windowSize) return StatusBadSize;
    if (maxLev < 0 || maxIter <= 0 || threshold < 0.0f) return StatusBadArgument;
    if (maxLev > kMaxLevel) return StatusBadArgument;
    // A descriptor's record may start at any byte, as kbriPyramidInit's
    // block does: read it whole into an aligned copy.
    PyramidDescriptor pyr1, pyr2;
    std::memcpy(&pyr1, pPyr1, sizeof pyr1);
    std::memcpy(&pyr2, pPyr2, sizeof pyr2);
    if (const StatusCode s = checkLevels<F>(pyr1, pyr2, maxLev); s != StatusOk) return s;
    // A block of another type, or one not laid out by Init at this address
    // (moved, or not a tracker block at all), may be smaller than this
    // tracker's work area, or have it elsewhere.
    auto* block = reinterpret_cast<uint8_t*>(pState);
    if (state.pixelType != F::kPixelType || state.workSetCount != 1 || state.workArea != workAreaOf(block))
        return StatusBadSpec;

    // Levels U ... maxLev are smaller than the block's region in both
    // dimensions: their derivative images share one area, sized for the
    // largest of them.
    auto whole = [&](int32_t l) {
        const ImageSize s = pyr1.levelSizes[l];
        return s.width < state.roiSize.width && s.height < state.roiSize.height;
    };
    int32_t firstWhole = maxLev + 1;
    while (firstWhole > 0 && whole(firstWhole - 1)) --firstWhole;
    ImageSize room{0, 0};
    for (int32_t l = firstWhole; l <= maxLev; ++l)
        room = ImageSize{std::max(room.width, pyr1.levelSizes[l].width), std::max(room.height, pyr1.levelSizes[l].height)};
    BlockTerms terms;
    blockTerms(F::kPixelType, terms);
    const int64_t scharr = room.width > 0 ? scharrBytes(room.width, room.height, terms) : 0;
    const OpticalFlowWork work = layoutOpticalFlowWork(state.workArea, winSize, F::kPixelType, room, scharr);

    set_8u(uint8_t(maxLev + 1), reinterpret_cast<uint8_t*>(pStatus), numPoints);

    LevelStepInput in{};
    in.windowSize = winSize;
    in.maxIter = maxIter;
    in.threshold2 = threshold * threshold;
    auto atLevel = [&](int32_t l, bool wholeLevel) {
        in.first = pyr1.levelImages[l];
        in.firstStep = pyr1.levelSteps[l];
        in.second = pyr2.levelImages[l];
        in.secondStep = pyr2.levelSteps[l];
        in.size = pyr1.levelSizes[l];
        in.levelDx = wholeLevel ? work.levelDx : nullptr;
        in.levelDy = wholeLevel ? work.levelDy : nullptr;
        in.levelStep = work.levelStep;
    };

    for (int32_t l = maxLev; l >= firstWhole; --l) {
        atLevel(l, true);
        F::derivatives(static_cast<const typename F::Pixel*>(in.first), int(in.firstStep), in.size, work);
        const double scale = pyr1.levelScales[l];
        for (int32_t i = 0; i < numPoints; ++i) {
            if (pStatus[i] != l + 1) continue;
            pStatus[i] = int8_t(l);
            const LevelStepResult r = F::step(in, work, scaled(pPrev[i], scale), scaled(pNext[i], scale));
            switch (r.outcome) {
            case LevelStepDone:
                pNext[i] = l == 0 ? r.estimate : unscaled(r.estimate, scale);
                pError[i] = r.error;
                break;
            case LevelStepLeftImage:
                pNext[i] = unscaled(r.estimate, scale);
                pStatus[i] = int8_t(l + 1);
                pError[i] = 0.0f;
                break;
            default:  // lost, or a window that could not be cut
                pStatus[i] = int8_t(l + 1);
                pError[i] = 0.0f;
                break;
            }
        }
    }

    if (firstWhole >= 1) {
        const double rate = maxLev >= 1 ? 1.0 / pyr1.levelScales[1] : 1.0;
        for (int32_t i = 0; i < numPoints; ++i) {
            if (pStatus[i] != firstWhole) continue;
            PointF q = scaled(pNext[i], pyr1.levelScales[firstWhole - 1]);
            for (int32_t l = firstWhole - 1; l >= 0; --l) {
                atLevel(l, false);
                pStatus[i] = int8_t(l);
                const double scale = pyr1.levelScales[l];
                const LevelStepResult r = F::step(in, work, scaled(pPrev[i], scale), q);
                if (r.outcome == LevelStepDone) {
                    if (l > 0) {
                        q = scaled(r.estimate, rate);
                        continue;
                    }
                    pNext[i] = r.estimate;
                    pError[i] = r.error;
                    break;
                }
                if (r.outcome == LevelStepLeftImage) pNext[i] = unscaled(r.estimate, scale);
                pStatus[i] = int8_t(l + 1);
                pError[i] = 0.0f;
                break;
            }
        }
    }
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One export per line: NAME is its full name, FORM its record.
#define KBR_FLOW_INIT_EXPORT(NAME, FORM)                                                                        \
    KBR_API StatusCode KBR_CALL NAME(OpticalFlowPyrLKState** ppState, ImageSize roi, int winSize, int hint,     \
                                     uint8_t* pStateBuf) {                                                      \
        return kbr::opticalFlowInit<kbr::FORM>(ppState, roi, winSize, hint, pStateBuf);                         \
    }
#define KBR_FLOW_EXPORT(NAME, FORM)                                                                             \
    KBR_API StatusCode KBR_CALL NAME(const PyramidDescriptor* pPyr1, const PyramidDescriptor* pPyr2,            \
                                     const PointF* pPrev, PointF* pNext, int8_t* pStatus, float* pError,        \
                                     int numPoints, int winSize, int maxLev, int maxIter, float threshold,      \
                                     OpticalFlowPyrLKState* pState) {                                           \
        return kbr::opticalFlow<kbr::FORM>(pPyr1, pPyr2, pPrev, pNext, pStatus, pError, numPoints, winSize,     \
                                           maxLev, maxIter, threshold, pState);                                 \
    }

KBR_API StatusCode KBR_CALL kbriOpticalFlowPyrLKGetSize(int winSize, ImageSize roi, PixelTypeCode dataType, int hint, int* pStateSize) { return kbr::opticalFlowGetSize(winSize, roi, dataType, hint, pStateSize); }
KBR_FLOW_INIT_EXPORT(kbriOpticalFlowPyrLKInit_8u_C1R, Flow8u)
KBR_FLOW_INIT_EXPORT(kbriOpticalFlowPyrLKInit_16u_C1R, Flow16u)
KBR_FLOW_INIT_EXPORT(kbriOpticalFlowPyrLKInit_32f_C1R, Flow32f)
KBR_FLOW_EXPORT(kbriOpticalFlowPyrLK_8u_C1R, Flow8u)
KBR_FLOW_EXPORT(kbriOpticalFlowPyrLK_16u_C1R, Flow16u)
KBR_FLOW_EXPORT(kbriOpticalFlowPyrLK_32f_C1R, Flow32f)

#undef KBR_FLOW_INIT_EXPORT
#undef KBR_FLOW_EXPORT
