// Exported gradient segmentation: labelled seeds of an 8-bit marker image
// grow over an 8-bit source of one or three channels, pixel by pixel in the
// order of the intensity step that reached them, through 256 FIFO buckets.
//
// The labels are worked on in a compact copy (rows of w bytes back to back)
// so that neighbour offsets are constants whatever the marker step; its
// outer ring reads 255 (blocked), so every pixel ever queued lies inside and
// every neighbour index stays in the copy. The queue's nodes come from the
// caller's buffer; the bucket table lives on the stack.
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/align.h"
#include "core/export.h"
#include "core/rows.h"
#include "kbrcv/segmentation.h"

namespace kbr {
namespace {

constexpr uint8_t kUnlabelled = 0;
constexpr uint8_t kBoundaryLabel = 254;  // a label that loses ties
constexpr uint8_t kBlocked = 255;         // queued, on the ring, or blocked by the caller
constexpr int kBuckets = 256;
constexpr int kNoCost = 256;  // above every step's cost
constexpr int kBoundaryBits = SegmentMarkBoundary4 | SegmentMarkBoundary8;

// A queued pixel: 16 bytes of the buffer. The source offset is 64-bit, as a
// row times a long step overflows 32 bits.
struct GradientQueueNode {
    uint32_t next;        // next node of its bucket or of the free list
    uint32_t labelIndex;  // y w + x in the label copy
    int64_t srcOffset;    // byte offset of the pixel in the source
};
static_assert(sizeof(GradientQueueNode) == 16, "a queue node takes 16 bytes of the buffer");
constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// Bytes of the buffer for a w x h ROI (nodes, label copy, alignment and
// slack), in 64 bits; INT64_MAX beyond 2^31 pixels (17 times the product
// of two sizes near 2^31 would not fit).
int64_t gradientBufferSize(int64_t width, int64_t height) {
    return width * height > INT32_MAX ? INT64_MAX : 17 * width * height + 115;
}

inline bool isLabel(uint8_t v) { return v != kUnlabelled && v != kBlocked; }
inline bool isRegion(uint8_t v) { return isLabel(v) && v != kBoundaryLabel; }

// One form: channels per source pixel and the cost of a step.
template <int Channels>
struct GradientForm {
    static constexpr int channels = Channels;
    static int cost(const uint8_t* a, const uint8_t* b) {
        int g = 0;
        for (int c = 0; c < Channels; ++c) {
            const int d = a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];
            g = d > g ? d : g;
        }
        return g;
    }
};
using GradientC1 = GradientForm<1>;
using GradientC3 = GradientForm<3>;

// The hierarchical queue: FIFO buckets by cost, nodes from a pool.
class BucketQueue {
public:
    explicit BucketQueue(GradientQueueNode* pool) : pool_(pool) {
        for (Bucket& b : buckets_) b = {kNoNode, kNoNode};
    }
    bool empty() const { return lowest_ == kBuckets; }
    void push(int cost, uint32_t labelIndex, int64_t srcOffset) {
        uint32_t n = free_;
        if (n != kNoNode) free_ = pool_[n].next;
        else n = fresh_++;
        pool_[n] = {kNoNode, labelIndex, srcOffset};
        Bucket& b = buckets_[cost];
        if (b.tail == kNoNode) b.head = n;
        else pool_[b.tail].next = n;
        b.tail = n;
        if (cost < lowest_) lowest_ = cost;
    }
    // The head of the lowest non-empty bucket; false when all are empty.
    bool pop(uint32_t& labelIndex, int64_t& srcOffset) {
        while (lowest_ < kBuckets && buckets_[lowest_].head == kNoNode) ++lowest_;
        if (lowest_ == kBuckets) return false;
        Bucket& b = buckets_[lowest_];
        const uint32_t n = b.head;
        b.head = pool_[n].next;
        if (b.head == kNoNode) b.tail = kNoNode;
        labelIndex = pool_[n].labelIndex;
        srcOffset = pool_[n].srcOffset;
        pool_[n].next = free_;
        free_ = n;
        return true;
    }

private:
    struct Bucket {
        uint32_t head, tail;
    };
    GradientQueueNode* pool_;
    Bucket buckets_[kBuckets];
    uint32_t free_ = kNoNode, fresh_ = 0;
    int lowest_ = kBuckets;
};

// Neighbours in their fixed order: left, right, up, down, then the diagonals
// up-left, up-right, down-left, down-right.
constexpr int kNeighbours4 = 4, kNeighbours8 = 8;
struct Neighbours {
    int64_t label[kNeighbours8];
    int64_t src[kNeighbours8];
};

template <class Form>
Neighbours neighboursOf(int64_t w, int64_t srcStep) {
    const int64_t c = Form::channels;
    return {{-1, 1, -w, w, -w - 1, -w + 1, w - 1, w + 1},
            {-c, c, -srcStep, srcStep, -srcStep - c, -srcStep + c, srcStep - c, srcStep + c}};
}

template <class Form>
void segment(const uint8_t* pSrc, int64_t srcStep, uint8_t* pMarker, int64_t markerStep, ImageSize roi, int grow,
             int flags, uint8_t* pBuffer) {
    const int64_t w = roi.width, h = roi.height;
    GradientQueueNode* pool = alignUp<GradientQueueNode>(pBuffer, 0, 16);
    uint8_t* L = reinterpret_cast<uint8_t*>(pool + w * h);
    for (int64_t y = 0; y < h; ++y) std::memcpy(L + y * w, rowAt(pMarker, y, markerStep), size_t(w));
    // The outer ring takes no part.
    std::memset(L, kBlocked, size_t(w));
    std::memset(L + (h - 1) * w, kBlocked, size_t(w));
    for (int64_t y = 1; y < h - 1; ++y) L[y * w] = L[y * w + w - 1] = kBlocked;

    const Neighbours nb = neighboursOf<Form>(w, srcStep);
    BucketQueue queue(pool);
    for (int64_t y = 1; y < h - 1; ++y)
        for (int64_t x = 1; x < w - 1; ++x) {
            const int64_t i = y * w + x;
            if (L[i] != kUnlabelled) continue;
            const int64_t s = y * srcStep + Form::channels * x;
            int best = kNoCost;
            for (int n = 0; n < grow; ++n)
                if (isLabel(L[i + nb.label[n]])) {
                    const int g = Form::cost(pSrc + s, pSrc + s + nb.src[n]);
                    best = g < best ? g : best;
                }
            if (best == kNoCost) continue;
            queue.push(best, uint32_t(i), s);
            L[i] = kBlocked;  // no label source for the rest of the scan
        }
    if (queue.empty()) return;

    const int test = (flags & SegmentMarkBoundary8) ? kNeighbours8 : kNeighbours4;
    uint32_t index;
    int64_t s;
    while (queue.pop(index, s)) {
        const int64_t i = index;
        // The cheapest labelled neighbour; on equal cost the later one, but
        // a boundary never replaces an equal-cost label.
        int best = kNoCost;
        for (int n = 0; n < grow; ++n) {
            const uint8_t c = L[i + nb.label[n]];
            if (!isLabel(c)) continue;
            const int g = Form::cost(pSrc + s, pSrc + s + nb.src[n]);
            if (g < best || (g == best && c != kBoundaryLabel)) {
                L[i] = c;
                best = g;
            }
        }
        if (flags & kBoundaryBits)
            for (int n = 0; n < test; ++n) {
                const uint8_t c = L[i + nb.label[n]];
                if (isRegion(c) && c != L[i]) {
                    L[i] = kBoundaryLabel;
                    break;
                }
            }
        for (int n = 0; n < grow; ++n) {
            const int64_t j = i + nb.label[n];
            if (L[j] != kUnlabelled) continue;
            queue.push(Form::cost(pSrc + s, pSrc + s + nb.src[n]), uint32_t(j), s + nb.src[n]);
            L[j] = kBlocked;
        }
    }
    for (int64_t y = 0; y < h; ++y) std::memcpy(rowAt(pMarker, y, markerStep), L + y * w, size_t(w));
}

StatusCode gradientBufferSizeQuery(ImageSize roi, int* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t size = gradientBufferSize(roi.width, roi.height);
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pSize = int(size);
    return StatusOk;
}

template <class Form>
StatusCode segmentGradient(const uint8_t* pSrc, int srcStep, uint8_t* pMarker, int markerStep, ImageSize roi,
                           NormCode norm, int flags, uint8_t* pBuffer) {
    if (pSrc == nullptr || pMarker == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    if (srcStep < int64_t(Form::channels) * roi.width) return StatusBadStep;
    if (markerStep < roi.width) return StatusBadStep;
    if (norm != NormInf && norm != NormL1) return StatusBadArgument;
    // No size query reports a buffer for such a ROI.
    if (gradientBufferSize(roi.width, roi.height) > INT_MAX) return StatusSizeTooLarge;
    if (roi.width < 3 || roi.height < 3) return StatusOk;  // no interior pixel to queue
    segment<Form>(pSrc, srcStep, pMarker, markerStep, roi, norm == NormInf ? kNeighbours8 : kNeighbours4, flags,
                  pBuffer);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriSegmentGradientGetBufferSize_8u_C1R(ImageSize roiSize, int* pBufferSize) { return kbr::gradientBufferSizeQuery(roiSize, pBufferSize); }
KBR_EXPORT_ALIAS(kbriSegmentGradientGetBufferSize_8u_C3R, kbriSegmentGradientGetBufferSize_8u_C1R);

// One export per line: NAME is its full name, FORM its record.
#define KBR_SEGMENT_GRADIENT_EXPORT(NAME, FORM)                                                                 \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int srcStep, uint8_t* pMarker, int markerStep,        \
                                     ImageSize roiSize, NormCode norm, SegmentFlags flags, uint8_t* pBuffer) {  \
        return kbr::segmentGradient<kbr::FORM>(pSrc, srcStep, pMarker, markerStep, roiSize, norm, flags,        \
                                               pBuffer);                                                        \
    }

KBR_SEGMENT_GRADIENT_EXPORT(kbriSegmentGradient_8u_C1IR, GradientC1)
KBR_SEGMENT_GRADIENT_EXPORT(kbriSegmentGradient_8u_C3IR, GradientC3)

#undef KBR_SEGMENT_GRADIENT_EXPORT
