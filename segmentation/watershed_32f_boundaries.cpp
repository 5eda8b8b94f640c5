// Boundary marking after the float watershed: one raster walk that, wherever
// two neighbouring labels differ, writes 0xFFFF into the pixel the flood
// reached later (greater key, then greater distance; the later one in raster
// order on a full tie). The order of the tests is the result, since each
// reads the labels as the earlier ones left them.
#include <bit>
#include <cstdint>

#include "core/rows.h"
#include "segmentation/watershed_32f.h"

namespace kbr {
namespace {

constexpr uint16_t kBoundary = 0xFFFF;

// The labels, keys and distances of one row.
struct MarkRow {
    uint16_t* label;
    const float* key;
    const int32_t* dist;
};

// Examines the pair (p before q in raster order); true when it marked q.
inline bool examine(const MarkRow& pr, int64_t px, const MarkRow& qr, int64_t qx) {
    const float kp = pr.key[px], kq = qr.key[qx];
    const bool pLater =
        kp > kq || (std::bit_cast<uint32_t>(kp) == std::bit_cast<uint32_t>(kq) && pr.dist[px] > qr.dist[qx]);
    if (pLater) {
        pr.label[px] = kBoundary;
        return false;
    }
    qr.label[qx] = kBoundary;
    return true;
}

// The pair above (px in prev) against cur[x], where prev holds no boundary
// and the labels differ; true when it marked cur[x].
inline bool fromAbove(const MarkRow& prev, int64_t px, const MarkRow& cur, int64_t x) {
    const uint16_t up = prev.label[px];
    if (up == kBoundary || up == cur.label[x]) return false;
    return examine(prev, px, cur, x);
}

void markTopRow(const MarkRow& row, int64_t w) {
    for (int64_t x = 0; x < w - 1;) {
        if (row.label[x] != row.label[x + 1] && examine(row, x, row, x + 1)) x += 2;
        else x += 1;
    }
}

void markStraight(const MarkRow& prev, const MarkRow& cur, int64_t w) {
    int64_t x = 0;
    while (x < w - 1) {
        if (fromAbove(prev, x, cur, x)) {
            x += 1;
            continue;
        }
        if (cur.label[x] != cur.label[x + 1] && examine(cur, x, cur, x + 1)) x += 2;
        else x += 1;
    }
    if (x == w - 1) fromAbove(prev, x, cur, x);
}

void markDiagonal(const MarkRow& prev, const MarkRow& cur, int64_t w) {
    if (cur.label[0] != kBoundary) fromAbove(prev, 1, cur, 0);
    for (int64_t x = 1; x < w - 1; ++x) {
        if (cur.label[x] == kBoundary) continue;
        if (fromAbove(prev, x - 1, cur, x)) continue;
        fromAbove(prev, x + 1, cur, x);
    }
    if (cur.label[w - 1] != kBoundary) fromAbove(prev, w - 2, cur, w - 1);
}

}  // namespace

void watershedMarkBoundaries_32f16u_C1IR(uint16_t* pMarker, int64_t markerStride, const float* pKey, int64_t keyStep,
                                         const int32_t* pDist, int64_t distStep, ImageSize roi, int mode) {
    const int64_t w = roi.width;
    const bool eight = mode != 1 && w > 1;
    auto rowOf = [&](int64_t y) {
        return MarkRow{pMarker + y * markerStride, rowAt(pKey, y, keyStep), rowAt(pDist, y, distStep)};
    };
    markTopRow(rowOf(0), w);
    for (int64_t y = 1; y < roi.height; ++y) {
        const MarkRow prev = rowOf(y - 1), cur = rowOf(y);
        markStraight(prev, cur, w);
        if (eight) markDiagonal(prev, cur, w);
    }
}

}  // namespace kbr
