// Inpainting plan: sizes, work box, neighbour table and fill order. Everything
// that depends on the hole but not on the image is computed here once.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "core/export.h"
#include "core/memory.h"
#include "core/vector.h"
#include "distance/inpaint_plan.h"
#include "image/arith.h"
#include "image/copy.h"
#include "kbrcv/distance.h"
#include "kbrcv/morphology.h"

namespace kbr {

// Counts the non-zero bytes of the mask and their bounding rectangle in one row-by-row pass; an
// all-zero mask yields count 0 and the rectangle {-1, -1, 0, 0}.
void maskBoundingBox_8u_C1R(const uint8_t* pMask, int32_t maskStep, ImageSize roiSize, int32_t* pCount, Rect* pRect) {
    // Holes are sparse: whole zero groups of 16 are passed over at once.
    constexpr int32_t kLanes = 16;
    const __m128i zero = _mm_setzero_si128();
    // The minimums start past the last column and row and the maximums at -1, so the first
    // non-zero byte sets all four; width 10 with one hit at (3, 2) gives {3, 2, 1, 1}.
    int32_t count = 0, minX = roiSize.width, minY = roiSize.height, maxX = -1, maxY = -1;
    for (int32_t y = 0; y < roiSize.height; ++y) {
        const uint8_t* row = pMask + int64_t(y) * maskStep;
        int32_t x = 0;
        auto visit = [&](int32_t i) {
            if (row[i] == 0) return;
            ++count;
            if (i < minX) minX = i;
            if (i > maxX) maxX = i;
            // Rows are scanned in ascending order, so minY changes only at the first row with a
            // hit and maxY can simply take the current row.
            if (y < minY) minY = y;
            maxY = y;
        };
        for (; x + kLanes <= roiSize.width; x += kLanes) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            // The compare sets a byte to 0xFF for each zero lane; a movemask of 0xFFFF means all
            // 16 bytes are zero and the group has nothing to count.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) == 0xFFFF) continue;
            for (int32_t i = x; i < x + kLanes; ++i) visit(i);
        }
        // The last width % 16 bytes of the row, e.g. 4 of them for width 20, are checked one at a
        // time.
        for (; x < roiSize.width; ++x) visit(x);
    }
    *pCount = count;
    *pRect = count == 0 ? Rect{-1, -1, 0, 0} : Rect{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

// Writes one sortable key per pixel with a positive distance, in raster order, and returns how
// many it wrote, at most n. Each key is the distance widened to double with the raster index y *
// width + x ORed into its low bits. A float widened to double leaves the low 29 mantissa bits
// zero, and positive doubles order like their bit patterns, so while the index fits those bits an
// ascending sort orders pixels by distance and breaks ties by raster index.
int32_t buildFillOrderKeys_32f64f_C1R(const float* pDist, int32_t distStep, ImageSize workSize, double* pKeys,
                                      int32_t n) {
    int32_t written = 0;
    for (int32_t y = 0; y < workSize.height; ++y) {
        const float* row = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pDist) + int64_t(y) * distStep);
        for (int32_t x = 0; x < workSize.width; ++x) {
            if (!(row[x] > 0.0f)) continue;  // NaN is not a candidate
            // n is the room in the key array; once it is full the remaining candidates are dropped
            // rather than written past its end.
            if (written == n) return written;
            const uint64_t index = uint64_t(y) * uint64_t(workSize.width) + uint64_t(x);
            const uint64_t bits = std::bit_cast<uint64_t>(double(row[x])) | index;
            pKeys[written++] = std::bit_cast<double>(bits);
        }
    }
    return written;
}

namespace {

// Round up to the next multiple of 16 or 64: align64(1) and align64(64) are both 64, align64(65)
// is 128.
constexpr int64_t align16(int64_t x) { return (x + 15) & ~int64_t(15); }
constexpr int64_t align64(int64_t x) { return (x + 63) & ~int64_t(63); }

constexpr int32_t kMethodCubic = InpaintMethodCubicWeight;
constexpr int32_t kMethodQuintic = InpaintMethodQuinticWeight;
// Radii whose neighbourhood table alone cannot fit a 32-bit plan size; cut
// before the side 2R + 1 could leave 32 bits.
constexpr double kRadiusLimit = 16384.0;
// Sizes are returned to callers as int32_t, so a plan or buffer larger than this is
// StatusSizeTooLarge.
constexpr int64_t kSizeLimit = INT32_MAX;
// The work box's pixel count must fit the key's index field, so every raster index can be stored
// in a key and masked back out.
constexpr int64_t kBoxLimit = int64_t(1) << kInpaintIndexBits;
// A 3 by 3 plus-shaped element: dilating the hole with it reaches the pixels that have a hole
// pixel among their four neighbours.
constexpr uint8_t kCrossMask[9] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
constexpr ImageSize kCrossSize{3, 3};

// Everything a plan's size depends on: the neighbourhood (R, side v), the clipped work box, the
// square and cross morphology spec and scratch sizes (Sq, Bq, Sc, Bc), the byte strides of the box
// images, and the block sizes derived from them.
struct InpaintLayout {
    int32_t R, v;
    int32_t x0, y0, W, H;
    int32_t Sq, Bq, Sc, Bc;
    int64_t maskStride, distStride, gradStride, normalStride;
    int64_t specBytes;  // header and both specs, up to the array start's alignment
    int64_t tableBytes, orderBytes;
    int64_t planSize, bufferSize;
};

bool validMethod(int32_t method) { return method == kMethodCubic || method == kMethodQuintic; }

// R = trunc(radius) and the side v = 2R + 1, or false for a radius whose
// table could not fit a 32-bit size.
bool neighbourhoodOf(float radius, InpaintLayout* L) {
    // The radius is truncated and compared in double precision before the int32_t conversion, so a
    // huge radius is refused instead of converted; every caller has already refused NaN and radii
    // below 1. Radius 2.7 gives R = 2 and v = 5.
    const double rTrunc = std::trunc(double(radius));
    if (rTrunc > kRadiusLimit) return false;
    L->R = int32_t(rTrunc);
    L->v = 2 * L->R + 1;
    return true;
}

StatusCode sizeLayout(int64_t n, int32_t method, int32_t ch, InpaintLayout* L);

// Work box, the four morphology sizes, strides and both block sizes, in 64
// bits; a size beyond 32 bits or a box beyond the key's index field is
// StatusSizeTooLarge.
StatusCode layoutPlan(ImageSize roi, Rect box, int32_t n, float radius, int32_t method, int32_t ch, InpaintLayout* L) {
    if (!neighbourhoodOf(radius, L)) return StatusSizeTooLarge;
    // The hole's bounding box grows by R + 1 on each side and is then clipped to the ROI. A box at
    // x = 1 of width 4 with R = 2 gives x0 = -2 and W = 10, clipped to x0 = 0 and W = 8; in a ROI
    // 7 wide W becomes 7.
    int64_t x0 = int64_t(box.x) - L->R - 1, W = int64_t(box.width) + 2 * int64_t(L->R) + 2;
    if (x0 < 0) { W += x0; x0 = 0; }
    if (x0 + W > roi.width) W = roi.width - x0;
    int64_t y0 = int64_t(box.y) - L->R - 1, H = int64_t(box.height) + 2 * int64_t(L->R) + 2;
    if (y0 < 0) { H += y0; y0 = 0; }
    if (y0 + H > roi.height) H = roi.height - y0;
    // The product is formed in 64 bits, so a large box cannot wrap before it is tested.
    if (W * H > kBoxLimit) return StatusSizeTooLarge;
    L->x0 = int32_t(x0); L->y0 = int32_t(y0); L->W = int32_t(W); L->H = int32_t(H);
    return sizeLayout(n, method, ch, L);
}

// The sizes that follow from the work box (L->W, L->H), the neighbourhood
// (L->R, L->v) and the number of keys the order holds room for.
StatusCode sizeLayout(int64_t n, int32_t method, int32_t ch, InpaintLayout* L) {
    const int64_t W = L->W, H = L->H;
    const ImageSize work{L->W, L->H};
    // The square element is the v by v window of the radius; its spec and scratch sizes come from
    // the morphology library for this box.
    StatusCode st = kbriMorphologyBorderGetSize_8u_C1R(work, ImageSize{L->v, L->v}, &L->Sq, &L->Bq);
    if (st != StatusOk) return st;
    st = kbriMorphologyBorderGetSize_8u_C1R(work, kCrossSize, &L->Sc, &L->Bc);
    if (st != StatusOk) return st;
    // All strides are in bytes, rounded up to 64: one byte per mask pixel, a float per distance,
    // two int16 components per channel for gradients, and two int16 normal components, the last
    // only for the cubic method.
    L->maskStride = align64(W);
    L->distStride = align64(4 * W);
    L->gradStride = align64(4 * int64_t(ch) * W);
    L->normalStride = method == kMethodCubic ? align64(4 * W) : 0;
    // The header and both specs, each spec rounded to 16 bytes, together rounded to 64.
    L->specBytes = align64(align16(L->Sq) + align16(L->Sc) + kInpaintHeaderBytes);
    const int64_t v2 = int64_t(L->v) * L->v;
    // Room for all v * v offsets of the window, which bounds the table; the centre and offsets
    // outside the radius are never stored.
    L->tableBytes = align64(int64_t(sizeof(InpaintNeighbour)) * v2);
    L->orderBytes = align64(8 * int64_t(n));
    // Two mask images (hole and known) plus distances, gradients and normals per box row; the
    // final 64 bytes cover moving the arrays to the next 64-byte address boundary when the block
    // itself is not aligned.
    L->planSize = L->specBytes + L->tableBytes + L->orderBytes +
                  (2 * L->maskStride + L->distStride + L->gradStride + L->normalStride) * H + 64;
    // Scratch for both morphology inits plus the v * v bytes of the square element, which Init
    // places after them.
    L->bufferSize = int64_t(L->Bq) + L->Bc + v2;
    if (L->planSize > kSizeLimit || L->bufferSize > kSizeLimit) return StatusSizeTooLarge;
    return StatusOk;
}

// Reports the plan and buffer sizes Init needs for this mask, radius, method and channel count.
StatusCode inpaintGetSize(const uint8_t* pMask, int32_t maskStep, ImageSize roi, float radius, int32_t method,
                          int32_t channels, int32_t* pPlanSize, int32_t* pBufferSize) {
    if (pMask == nullptr) return StatusNullPointer;
    // The step is tested before the sizes here (Init tests it after them).
    if (maskStep < roi.width) return StatusBadStep;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    int32_t n = 0;
    Rect box{};
    // The hole's pixel count n sizes the fill order; its bounding box sizes every box image.
    maskBoundingBox_8u_C1R(pMask, maskStep, roi, &n, &box);
    if (pPlanSize == nullptr || pBufferSize == nullptr) return StatusNullPointer;
    if (!(radius >= 1.0f)) return StatusBadArgument;  // NaN too
    if (!validMethod(method)) return StatusBadArgument;
    if (channels != 1 && channels != 3) return StatusBadNumChannels;
    // A mask with no hole pixels needs only the fixed empty plan and no scratch.
    if (n == 0) {
        *pPlanSize = kInpaintEmptyPlanBytes;
        *pBufferSize = 0;
        return StatusOk;
    }
    InpaintLayout L;
    const StatusCode st = layoutPlan(roi, box, n, radius, method, channels, &L);
    if (st != StatusOk) return st;
    *pPlanSize = int32_t(L.planSize);
    *pBufferSize = int32_t(L.bufferSize);
    return StatusOk;
}

// The offsets of the table: (dx, dy) other than (0, 0) within r, compared in
// single precision.
bool keepsOffset(int32_t dx, int32_t dy, float r2) {
    // The test is !(d2 > r2), so offsets exactly on the radius are kept. For radius 2, (1, 0), (1,
    // 1) and (2, 0) with d2 = 1, 2 and 4 are kept and (2, 1) with 5 is not, giving 12 offsets;
    // radius 2.5 keeps (2, 1) too, since 5 <= 6.25.
    const float d2 = float(dx * dx + dy * dy);
    return !(dx == 0 && dy == 0) && !(d2 > r2);
}

// Applies the same rule as the table build, so a plan's neighbourCount can be checked against the
// radius alone.
int32_t countNeighbours(int32_t R, float radius) {
    const float r2 = radius * radius;
    int32_t count = 0;
    for (int32_t dy = -R; dy <= R; ++dy)
        for (int32_t dx = -R; dx <= R; ++dx) count += keepsOffset(dx, dy, r2);
    return count;
}

// The table in dy-major, dx-minor order, keeping the offsets within r.
int32_t buildNeighbourTable(InpaintNeighbour* table, const InpaintLayout& L, float radius, int32_t method, int32_t ch) {
    // Entries follow dy-major, dx-minor order, the order the fill's weighted sums run in. Each
    // keeps the negated offset, a weight of 1 / d^3 for the cubic method or 1 / ((d^4 + 1) d)
    // otherwise, and its offset in mask bytes, distance floats and gradient int16 elements for
    // this layout's strides. The count returned equals countNeighbours for the same R and radius.
    const float r2 = radius * radius;
    int32_t count = 0;
    for (int32_t dy = -L.R; dy <= L.R; ++dy) {
        for (int32_t dx = -L.R; dx <= L.R; ++dx) {
            if (!keepsOffset(dx, dy, r2)) continue;
            const float d2 = float(dx * dx + dy * dy);
            InpaintNeighbour& e = table[count++];
            e.negDx = -dx;
            e.negDy = -dy;
            const float root = std::sqrt(d2);
            e.weight = method == kMethodCubic ? 1.0f / (d2 * root) : 1.0f / ((d2 * d2 + 1.0f) * root);
            e.maskOffset = int32_t(dy * L.maskStride + dx);
            e.distOffset = int32_t(dy * (L.distStride / 4) + dx);
            e.gradOffset = int32_t(dy * (L.gradStride / 2) + 2 * int64_t(ch) * dx);
            // The destination offset depends on the image step of each fill call, which sets it
            // from its own dstStep.
            e.dstOffset = 0;
        }
    }
    return count;
}

// The forms: the channels of the images the plan serves.
struct InpaintPlanForm1 {
    static constexpr int32_t kChannels = 1;
};
struct InpaintPlanForm3 {
    static constexpr int32_t kChannels = 3;
};

// Builds the plan in the caller's block: the header, both morphology specs, then the table, the
// fill order and the box images at positions inpaintPlanInPlace later recomputes. The header is
// assembled locally and written once with storePlan.
template <class Form>
StatusCode inpaintInit(InpaintPlan** ppPlan, const float* pDist, int32_t distStep, const uint8_t* pMask,
                       int32_t maskStep, ImageSize roi, float radius, int32_t method, uint8_t* pPlanBlock,
                       uint8_t* pBuffer) {
    constexpr int32_t kChannels = Form::kChannels;
    if (pMask == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (roi.width > maskStep) return StatusBadStep;
    int32_t n = 0;
    Rect box{};
    maskBoundingBox_8u_C1R(pMask, maskStep, roi, &n, &box);
    if (pDist == nullptr || ppPlan == nullptr) return StatusNullPointer;
    // Formed in 64 bits so 4 * width cannot overflow; each distance row must hold a float per ROI
    // pixel.
    if (int64_t(distStep) < 4 * int64_t(roi.width)) return StatusBadStep;
    // Distance rows are addressed as floats, so the step must be a whole number of them.
    if (distStep % 4 != 0) return StatusMisalignedStep;
    if (pPlanBlock == nullptr) return StatusNullPointer;
    InpaintPlan* const pPlan = reinterpret_cast<InpaintPlan*>(pPlanBlock);
    InpaintPlan plan{};
    plan.roiWidth = roi.width;
    plan.roiHeight = roi.height;
    plan.channels = kChannels;
    plan.method = method;
    plan.radius = radius;
    // With no hole pixels only radius and method are checked and no buffer is needed; the stored
    // plan has all pointers null and count 0, the form inpaintPlanInPlace accepts as empty.
    if (n == 0) {
        if (!(radius >= 1.0f) || !validMethod(method)) return StatusBadArgument;
        storePlan(pPlan, plan);
        *ppPlan = pPlan;
        return StatusOk;
    }
    if (pBuffer == nullptr) return StatusNullPointer;
    if (!(radius >= 1.0f)) return StatusBadArgument;
    if (!validMethod(method)) return StatusBadArgument;
    InpaintLayout L;
    const StatusCode sizeStatus = layoutPlan(roi, box, n, radius, method, kChannels, &L);
    if (sizeStatus != StatusOk) return sizeStatus;

    const int32_t v2 = L.v * L.v;
    // The square element of ones lives in the tail of the buffer, after the two morphology scratch
    // areas sizeLayout reserved.
    uint8_t* squareMask = pBuffer + int64_t(L.Bq) + L.Bc;
    set_8u(1, squareMask, v2);

    uint8_t* p = pPlanBlock;
    MorphologyBorderSpec* square = reinterpret_cast<MorphologyBorderSpec*>(p + kInpaintHeaderBytes);
    MorphologyBorderSpec* cross = reinterpret_cast<MorphologyBorderSpec*>(p + kInpaintHeaderBytes + align16(L.Sq));
    const uintptr_t base = reinterpret_cast<uintptr_t>(p) + uintptr_t(L.specBytes);
    // The arrays start at the first 64-byte address boundary at or after specBytes into the block;
    // forming the offset from p keeps the result a pointer into the block, and planSize's 64 spare
    // bytes cover the shift.
    uint8_t* a = p + ((base + 63) & ~uintptr_t(63)) - reinterpret_cast<uintptr_t>(p);
    InpaintNeighbour* table = reinterpret_cast<InpaintNeighbour*>(a);
    a += L.tableBytes;
    double* order = reinterpret_cast<double*>(a);
    a += L.orderBytes;
    // Each box image takes its stride times the box height, in the order table, order, hole,
    // known, distances, gradients, normals.
    uint8_t* hole = a;
    a += L.maskStride * L.H;
    uint8_t* known = a;
    a += L.maskStride * L.H;
    float* dist = reinterpret_cast<float*>(a);
    a += L.distStride * L.H;
    int16_t* grad = reinterpret_cast<int16_t*>(a);
    a += L.gradStride * L.H;
    int16_t* normal = method == kMethodCubic ? reinterpret_cast<int16_t*>(a) : nullptr;

    const ImageSize work{L.W, L.H};
    // Each init gets its own scratch area: the square at the buffer start, the cross after Bq
    // bytes.
    kbriMorphologyBorderInit_8u_C1R(work, squareMask, ImageSize{L.v, L.v}, square, pBuffer);
    kbriMorphologyBorderInit_8u_C1R(work, kCrossMask, kCrossSize, cross, pBuffer + L.Bq);
    // Reads the caller's mask from the box origin (x0, y0) into the hole image at the box's mask
    // stride.
    thresholdAboveToValue_8u_C1R(pMask + int64_t(L.y0) * maskStep + L.x0, maskStep, hole, int32_t(L.maskStride), work,
                                 0, 255);
    // The step moves whole rows in bytes; x0 then moves along the row in floats.
    const float* distBox = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pDist) +
                                                          int64_t(L.y0) * distStep) + L.x0;
    copy_32f_C1R(distBox, distStep, dist, int32_t(L.distStride), work);
    const int32_t neighbourCount = buildNeighbourTable(table, L, radius, method, kChannels);
    // Fewer positive distances than hole pixels: the order holds only the
    // keys written, so no key names a pixel outside the box.
    const int32_t keys = buildFillOrderKeys_32f64f_C1R(dist, int32_t(L.distStride), work, order, n);
    // The sort runs only when keys exist; its status is returned after the plan is stored, so
    // ppPlan is set either way.
    const StatusCode sortStatus = keys > 0 ? sortAscending_64f_I(order, keys) : StatusOk;

    plan.pHole = hole;
    plan.pKnown = known;
    plan.pGrad = grad;
    plan.pNormal = normal;
    plan.pDist = dist;
    plan.pOrder = order;
    plan.pNeighbours = table;
    plan.pSquareSpec = square;
    plan.pCrossSpec = cross;
    plan.boxWidth = L.W;
    plan.boxHeight = L.H;
    // count is the number of keys written, not n; the fill visits exactly these.
    plan.count = keys;
    plan.x0 = L.x0;
    plan.y0 = L.y0;
    plan.neighbourCount = neighbourCount;
    plan.maskStride = int32_t(L.maskStride);
    plan.distStride = int32_t(L.distStride);
    plan.gradStride = int32_t(L.gradStride);
    plan.normalStride = int32_t(L.normalStride);
    storePlan(pPlan, plan);
    *ppPlan = pPlan;
    return sortStatus;
}

}  // namespace

// Checks that the header h, loaded from pPlan, describes a plan laid out at pPlan's own address:
// the layout is recomputed from h's radius, method, channels and box, and every stored stride and
// pointer is compared with it.
bool inpaintPlanInPlace(const InpaintPlan* pPlan, const InpaintPlan& h) {
    const auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    if (!validMethod(h.method) || (h.channels != 1 && h.channels != 3) || !(h.radius >= 1.0f) || h.count < 0)
        return false;
    const void* const pointers[] = {h.pHole, h.pKnown, h.pGrad, h.pNormal, h.pDist, h.pOrder, h.pNeighbours,
                                    h.pSquareSpec, h.pCrossSpec};
    bool none = true;
    // A plan with all pointers null is the empty plan, valid only with no keys.
    for (const void* p : pointers) none = none && p == nullptr;
    // A mask without hole pixels: the plan only names the ROI, and the fill
    // only copies.
    if (none) return h.count == 0;

    // The box must lie within the ROI and its pixels fit the key's index field; the sums are taken
    // in 64 bits.
    if (h.boxWidth <= 0 || h.boxHeight <= 0 || h.x0 < 0 || h.y0 < 0 ||
        int64_t(h.x0) + h.boxWidth > h.roiWidth || int64_t(h.y0) + h.boxHeight > h.roiHeight ||
        int64_t(h.boxWidth) * h.boxHeight > kBoxLimit)
        return false;
    InpaintLayout L{};
    if (!neighbourhoodOf(h.radius, &L)) return false;
    L.W = h.boxWidth;
    L.H = h.boxHeight;
    // The table's length must be the one the radius gives.
    if (h.neighbourCount != countNeighbours(L.R, h.radius)) return false;

    // Header, square spec, cross spec; the arrays from the first 64-byte
    // boundary after them: table, order, hole and known masks, distances,
    // gradients, normals.
    const uintptr_t block = at(pPlan);
    InpaintLayout sized = L;
    // With n = 0 the order takes no bytes; strides and spec sizes do not depend on n, so they can
    // be checked before the order's length is known.
    if (sizeLayout(0, h.method, h.channels, &sized) != StatusOk) return false;
    if (h.maskStride != sized.maskStride || h.distStride != sized.distStride || h.gradStride != sized.gradStride ||
        h.normalStride != sized.normalStride)
        return false;
    if (at(h.pSquareSpec) != block + uintptr_t(kInpaintHeaderBytes) ||
        at(h.pCrossSpec) != block + uintptr_t(kInpaintHeaderBytes + align16(sized.Sq)))
        return false;
    // The same rounding as Init: the first 64-byte boundary at or after specBytes past the block.
    const uintptr_t table = (block + uintptr_t(sized.specBytes) + 63) & ~uintptr_t(63);
    const uintptr_t order = table + uintptr_t(sized.tableBytes);
    if (at(h.pNeighbours) != table || at(h.pOrder) != order) return false;
    // The order holds room for the hole's pixels, of which `count` have keys:
    // at most the box's pixels.
    const uintptr_t hole = at(h.pHole);
    if (hole < order) return false;
    // The order's length is the distance from its start to the hole image: a multiple of 64 that
    // holds at least count keys and no more than one per box pixel. For count 10 it must be at
    // least align64(80) = 128 bytes.
    const uint64_t orderBytes = hole - order;
    if (orderBytes % 64 != 0 || orderBytes < uint64_t(align64(8 * int64_t(h.count))) ||
        orderBytes > uint64_t(align64(8 * int64_t(L.W) * L.H)))
        return false;
    // Laying out again with that many keys checks the plan size against the 32-bit limit and gives
    // the strides of the remaining images.
    if (sizeLayout(int64_t(orderBytes / 8), h.method, h.channels, &L) != StatusOk) return false;
    const uintptr_t known = hole + uintptr_t(L.maskStride * L.H);
    const uintptr_t dist = known + uintptr_t(L.maskStride * L.H);
    const uintptr_t grad = dist + uintptr_t(L.distStride * L.H);
    // The normal image exists only for the cubic method; otherwise the stored pointer must be
    // null.
    const uintptr_t normal = h.method == kMethodCubic ? grad + uintptr_t(L.gradStride * L.H) : 0;
    return at(h.pKnown) == known && at(h.pDist) == dist && at(h.pGrad) == grad && at(h.pNormal) == normal;
}

}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriInpaintGetSize(const uint8_t* pMask, int maskStep, ImageSize roiSize, float radius, InpaintMethod method, int channels, int* pPlanSize, int* pBufferSize) { return kbr::inpaintGetSize(pMask, maskStep, roiSize, radius, method, channels, pPlanSize, pBufferSize); }

// One export per line: NAME is its full name, FORM its record.
#define KBR_INPAINT_INIT_EXPORT(NAME, FORM)                                                                     \
    KBR_API StatusCode KBR_CALL NAME(InpaintPlan** ppPlan, const float* pDist, int distStep, const uint8_t* pMask, \
                                     int maskStep, ImageSize roiSize, float radius, InpaintMethod method,       \
                                     uint8_t* pPlanBlock, uint8_t* pBuffer) {                                   \
        return kbr::inpaintInit<kbr::FORM>(ppPlan, pDist, distStep, pMask, maskStep, roiSize, radius, method,   \
                                           pPlanBlock, pBuffer);                                                \
    }

// The two forms differ only in the channel count stored in the plan, which sets the gradient
// stride and the table's gradient offsets.
KBR_INPAINT_INIT_EXPORT(kbriInpaintInit_8u_C1R, InpaintPlanForm1)
KBR_INPAINT_INIT_EXPORT(kbriInpaintInit_8u_C3R, InpaintPlanForm3)

#undef KBR_INPAINT_INIT_EXPORT
