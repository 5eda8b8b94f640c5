// Exported watershed of float images into 16-bit labels: the work-buffer
// size, the argument checks, the relaxation driver that runs the row passes
// of one family until no row changes, and the boundary marking.
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/align.h"
#include "core/export.h"
#include "core/rows.h"
#include "kbrcv/segmentation.h"
#include "segmentation/watershed_32f.h"

namespace kbr {

// Lays four maps end to end from the first 64-byte boundary of pBuffer, each with s = W4 * height
// elements: keys (4s bytes), then distances (4s), then directions (s), then height + 2 row flags.
// For example, width 5 and height 3 give W4 = 8 and s = 24, so distances start at byte 96,
// directions at 192 and flags at 216. The caller's buffer must hold watershedBufferSize32f bytes.
WatershedWorkArea32f carveWatershedWorkArea32f(uint8_t* pBuffer, int width, int height) {
    // Rounds the width up to a multiple of 4 (5 becomes 8), giving the row stride shared by all
    // three maps.
    const int64_t w4 = (int64_t(width) + 3) & ~int64_t(3);
    const int64_t s = w4 * height;
    uint8_t* base = alignUp<uint8_t>(pBuffer, 0, 64);
    return {reinterpret_cast<float*>(base), reinterpret_cast<int32_t*>(base + 4 * s), base + 8 * s, base + 9 * s,
            w4};
}

namespace {

// A family of passes: the pass of each role and the family's weights. The
// eight-neighbour passes take the weights as arguments, the others have
// theirs built in.
template <bool Weighted, auto FirstTop, auto Top, auto FirstDown, auto FirstUp, auto RelaxDown, auto RelaxUp>
struct PassFamily {
    // weighted selects which of the two call shapes runTop and runRow use: with the step weights,
    // or without them.
    static constexpr bool weighted = Weighted;
    static constexpr auto firstTop = FirstTop;
    static constexpr auto top = Top;
    static constexpr auto firstDown = FirstDown;
    static constexpr auto firstUp = FirstUp;
    static constexpr auto relaxDown = RelaxDown;
    static constexpr auto relaxUp = RelaxUp;
};

using Passes4 = PassFamily<false, watershedFirstTopRow4_32f16u_C1, watershedTopRow4_32f16u_C1,
                           watershedFirstDown4_32f16u_C1, watershedFirstUp4_32f16u_C1,
                           watershedRelaxDown4_32f16u_C1, watershedRelaxUp4_32f16u_C1>;
using Passes8 = PassFamily<true, watershedFirstTopRow8_32f16u_C1, watershedTopRow8_32f16u_C1,
                           watershedFirstDown8_32f16u_C1, watershedFirstUp8_32f16u_C1,
                           watershedRelaxDown8_32f16u_C1, watershedRelaxUp8_32f16u_C1>;
using PassesEikonal = PassFamily<false, watershedFirstTopRowEikonal_32f16u_C1, watershedTopRowEikonal_32f16u_C1,
                                 watershedFirstDownEikonal_32f16u_C1, watershedFirstUpEikonal_32f16u_C1,
                                 watershedRelaxDownEikonal_32f16u_C1, watershedRelaxUpEikonal_32f16u_C1>;

// Step weights of the eight-neighbour family: straight, diagonal.
constexpr int kL2Straight = 10, kL2Diagonal = 14;

// The images, the maps and the weights of one call.
struct Relaxation {
    const float* src;
    // In bytes, passed to rowAt; markerStride below is in elements.
    int64_t srcStep;
    uint16_t* marker;
    int64_t markerStride;
    int width, height;
    // Held by reference, so a Relaxation must not outlive the work area it was built from.
    const WatershedWorkArea32f& work;
    // Both stay 0 except under NormL2, and only the weighted family reads them.
    int straight, diagonal;
    WatershedNeighbourOffsets offsets;

    const float* srcRow(int64_t y) const { return rowAt(src, y, srcStep); }
    uint16_t* markerRow(int64_t y) const { return marker + y * markerStride; }
    int64_t mapRow(int64_t y) const { return y * work.W4; }
};

// Runs a top-row pass on row 0 with its flag at rowFlags[1]; only the straight weight is passed,
// since row 0 has no diagonal neighbours.
template <class Fam, auto Pass>
void runTop(const Relaxation& r) {
    uint16_t* m = r.markerRow(0);
    const WatershedWorkArea32f& a = r.work;
    if constexpr (Fam::weighted)
        Pass(r.srcRow(0), m, a.dirMap, a.keyMap, a.distMap, r.width, r.straight, &r.offsets, a.rowFlags + 1);
    else Pass(r.srcRow(0), m, a.dirMap, a.keyMap, a.distMap, r.width, &r.offsets, a.rowFlags + 1);
}

// Row y with the adjacent row y + side.
template <class Fam, auto Pass>
void runRow(const Relaxation& r, int64_t y, int64_t side) {
    const WatershedWorkArea32f& a = r.work;
    // Element offsets of row y and of the adjacent row into the key, distance and direction maps.
    const int64_t i = r.mapRow(y), j = r.mapRow(y + side);
    // The pass sets this flag to its own change and ORs that change into rows y - 1 and y + 1, so
    // a changed row schedules both of its neighbours.
    uint8_t* flag = a.rowFlags + y + 1;
    if constexpr (Fam::weighted)
        Pass(r.srcRow(y), r.markerRow(y), a.dirMap + i, a.keyMap + i, a.distMap + i, r.markerRow(y + side),
             a.keyMap + j, a.distMap + j, r.width, r.straight, r.diagonal, &r.offsets, flag);
    else
        Pass(r.srcRow(y), r.markerRow(y), a.dirMap + i, a.keyMap + i, a.distMap + i, r.markerRow(y + side),
             a.keyMap + j, a.distMap + j, r.width, &r.offsets, flag);
}

// The first passes over every row, then rounds of downward and upward
// relaxation over the rows whose flag is set until a round changes nothing.
template <class Fam>
int64_t relax(const Relaxation& r) {
    const int64_t h = r.height;
    uint8_t* F = r.work.rowFlags;
    // The first passes visit every row once: row 0, then downward from row 1, then upward from row
    // h - 2 to row 0.
    runTop<Fam, Fam::firstTop>(r);
    if (h > 1) {
        for (int64_t y = 1; y < h; ++y) runRow<Fam, Fam::firstDown>(r, y, -1);
        for (int64_t y = h - 2; y >= 0; --y) runRow<Fam, Fam::firstUp>(r, y, 1);
    }
    int64_t rounds = 0;
    for (;;) {
        ++rounds;
        // F[0] is set by upward passes over row 0 and never cleared.
        uint8_t P = 0;
        // Row 0 is re-run only when its own flag or row 1's pass marked it.
        if (F[1]) {
            runTop<Fam, Fam::top>(r);
            // F[0] stays set once any upward pass has changed row 0, so it can keep P nonzero.
            P = F[0];
        }
        // A single-row image has no downward or upward passes, so it always ends after one round.
        if (h == 1) break;
        for (int64_t y = 1; y < h; ++y)
            if (F[y + 1]) {
                runRow<Fam, Fam::relaxDown>(r, y, -1);
                // After the pass, F[y + 1] holds that row's own change. A change in row y has
                // already raised F[y + 2], so row y + 1 runs later in the same sweep.
                P |= F[y + 1];
            }
        // Neither row 0 nor any row in the downward half changed, so the maps are stable.
        if (P == 0) break;
        P = 0;
        for (int64_t y = h - 2; y >= 0; --y)
            if (F[y + 1]) {
                runRow<Fam, Fam::relaxUp>(r, y, 1);
                P |= F[y + 1];
            }
        if (P == 0) break;
    }
    // This is 1 when the first passes already left nothing to relax.
    return rounds;
}

}  // namespace

int64_t floodByDistance_32f16u_C1IR(const float* pSrc, int srcStep, uint16_t* pMarker, int markerStep, ImageSize roi,
                                    NormCode norm, const WatershedWorkArea32f& work) {
    // M is the marker stride in elements; markerStep is in bytes.
    const int64_t w = roi.width, h = roi.height, W4 = work.W4, M = markerStep / 2;
    const float unreached = std::bit_cast<float>(kUnreachedKeyBits32f);
    for (int64_t y = 0; y < h; ++y) {
        const float* s = rowAt(pSrc, y, srcStep);
        const uint16_t* m = pMarker + y * M;
        float* k = work.keyMap + y * W4;
        uint8_t* d = work.dirMap + y * W4;
        for (int64_t x = 0; x < w; ++x) {
            // Marked pixels keep their source value as key and get direction Seed. The passes skip
            // Seed pixels, so marker labels never change.
            const bool seed = m[x] != 0;
            k[x] = seed ? s[x] : unreached;
            d[x] = seed ? WatershedDirSeed : WatershedDirNone;
        }
    }
    // Clears every distance, including the padding columns past the width, at 4 bytes per int32.
    std::memset(work.distMap, 0, size_t(4 * h * W4));
    // The h + 2 flags include the sentinels F[0] and F[h + 1].
    std::memset(work.rowFlags, 0, size_t(h + 2));

    // Weights of 0 and 0 are what NormInf runs with.
    Relaxation r{pSrc, srcStep, pMarker, M, roi.width, roi.height, work, 0, 0, {}};
    // Slots 1 to 8 run counter-clockwise from the right neighbour; slots 0 and 9 point at the
    // pixel itself. With W4 = 8, up-right is -7.
    const int64_t wo[10] = {0, 1, 1 - W4, -W4, -W4 - 1, -1, W4 - 1, W4, W4 + 1, 0};
    const int64_t mo[10] = {0, 1, 1 - M, -M, -M - 1, -1, M - 1, M, M + 1, 0};
    for (int i = 0; i < 10; ++i) {
        r.offsets.workOffset[i] = wo[i];
        r.offsets.markerOffset[i] = mo[i];
    }
    // A one-pixel-wide ROI has no horizontal or diagonal neighbours, so every norm uses the
    // four-neighbour family there.
    if (norm == NormL1 || w == 1) return relax<Passes4>(r);
    if (norm == NormEikonal) return relax<PassesEikonal>(r);
    // Any norm other than L1, Eikonal and L2 reaches the eight-neighbour family with both weights
    // 0.
    if (norm == NormL2) {
        r.straight = kL2Straight;
        r.diagonal = kL2Diagonal;
    }
    return relax<Passes8>(r);
}

namespace {

constexpr int kBoundaryBits = SegmentMarkBoundary4 | SegmentMarkBoundary8;

StatusCode bufferSize32f(ImageSize roi, int* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t size = watershedBufferSize32f(roi.width, roi.height);
    // This also catches the INT64_MAX that the size function returns for huge maps. For example,
    // 1000 x 1000 needs 1000 + 9,000,000 + 66 = 9,001,066 bytes.
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pSize = int(size);
    return StatusOk;
}

StatusCode watershed32f(const float* pSrc, int srcStep, uint16_t* pMarker, int markerStep, ImageSize roi,
                        NormCode norm, int flags, uint8_t* pBuffer) {
    if (pSrc == nullptr || pMarker == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    // Steps are in bytes: each source row needs at least 4 bytes per pixel, and each marker row at
    // least 2.
    if (srcStep < 4 * int64_t(roi.width)) return StatusBadStep;
    if (markerStep < 2 * int64_t(roi.width)) return StatusBadStep;
    // The steps must be whole elements, because the code divides markerStep by 2 and indexes rows
    // by element.
    if (markerStep % 2 != 0 || srcStep % 4 != 0) return StatusMisalignedStep;
    if (flags & SegmentPriorityFlood) return StatusUnsupportedMode;
    if (!(flags & SegmentDistanceFlood)) return StatusBadArgument;
    // This range check relies on NormInf and NormEikonal bounding the norm codes.
    if (norm < NormInf || norm > NormEikonal) return StatusBadArgument;
    // No size query reports a buffer for such a ROI.
    if (watershedBufferSize32f(roi.width, roi.height) > INT_MAX) return StatusSizeTooLarge;

    const WatershedWorkArea32f work = carveWatershedWorkArea32f(pBuffer, roi.width, roi.height);
    // The round count is not used here.
    floodByDistance_32f16u_C1IR(pSrc, srcStep, pMarker, markerStep, roi, norm, work);
    // With both boundary bits the eight-neighbour rule wins.
    if (flags & kBoundaryBits)
        watershedMarkBoundaries_32f16u_C1IR(pMarker, markerStep / 2, work.keyMap, 4 * work.W4, work.distMap,
                                            4 * work.W4, roi, (flags & SegmentMarkBoundary8) ? 0 : 1);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriSegmentWatershedGetBufferSize_32f16u_C1R(ImageSize roiSize, int* pBufferSize) { return kbr::bufferSize32f(roiSize, pBufferSize); }
// The flags are passed on as an int, and the boundary bits are tested only after the flood.
KBR_API StatusCode KBR_CALL kbriSegmentWatershed_32f16u_C1IR(const float* pSrc, int srcStep, uint16_t* pMarker, int markerStep, ImageSize roiSize, NormCode norm, SegmentFlags flags, uint8_t* pBuffer) { return kbr::watershed32f(pSrc, srcStep, pMarker, markerStep, roiSize, norm, flags, pBuffer); }
