// The priority flood of the 8-bit watersheds: the markers grow over the
// source in order of level through 257 FIFO lists, one per level and an end
// mark, in a map framed by the boundary value so no neighbour needs a bounds
// test. The order in which pixels leave the lists decides every label, so it
// is kept exactly: a list per level, seeds queued in raster order, neighbours
// visited left, right, up, down, then up-left, up-right, down-left,
// down-right.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/platform.h"
#include "image/border.h"
#include "image/copy.h"
#include "kbrcv/segmentation.h"
#include "segmentation/watershed.h"

namespace kbr {

int64_t watershedBufferSize(int64_t width, int64_t height, int labelBytes) {
    // Past 2^31 pixels the size is past 2^31 bytes; stop before the products
    // leave 64 bits.
    if (width * height > INT32_MAX) return INT64_MAX;
    const int64_t priority = 16 * width * height + labelBytes * (width + 2) * (height + 2) + 48;
    const int64_t rowBytes = (labelBytes * width + 31) & ~int64_t(31);
    const int64_t distance = 6 * height * rowBytes + 2 * rowBytes + height + 66;
    return priority > distance ? priority : distance;
}

namespace {

constexpr int kLevels = 256;

// The node pool at the buffer's first byte, whatever its alignment. Nodes
// are handed out from a free list in address order; a popped node goes back
// to the head of that list. The untouched tail of the pool is the list's
// tail in address order, so it is chained only as it is reached.
class NodePool {
public:
    explicit NodePool(uint8_t* base) : base_(base) {}

    uint32_t take() {
        if (free_ == kNoFloodNode) return fresh_++;
        const uint32_t n = free_;
        free_ = next(n);
        return n;
    }
    void giveBack(uint32_t n) {
        setNext(n, free_);
        free_ = n;
    }

    uint32_t next(uint32_t n) const { return load<uint32_t>(n, offsetof(FloodQueueNode, next)); }
    void setNext(uint32_t n, uint32_t v) { store(n, offsetof(FloodQueueNode, next), v); }
    int32_t mapOffset(uint32_t n) const { return load<int32_t>(n, offsetof(FloodQueueNode, mapOffset)); }
    int64_t srcOffset(uint32_t n) const { return load<int64_t>(n, offsetof(FloodQueueNode, srcOffset)); }
    const uint8_t* address(uint32_t n) const { return base_ + uint64_t(n) * sizeof(FloodQueueNode); }
    void fill(uint32_t n, int32_t mapOffset, int64_t srcOffset) {
        const FloodQueueNode node{kNoFloodNode, mapOffset, srcOffset};
        std::memcpy(base_ + uint64_t(n) * sizeof(FloodQueueNode), &node, sizeof node);
    }

private:
    template <class T>
    T load(uint32_t n, std::size_t field) const {
        T v;
        std::memcpy(&v, base_ + uint64_t(n) * sizeof(FloodQueueNode) + field, sizeof v);
        return v;
    }
    template <class T>
    void store(uint32_t n, std::size_t field, T v) {
        std::memcpy(base_ + uint64_t(n) * sizeof(FloodQueueNode) + field, &v, sizeof v);
    }

    uint8_t* base_;
    uint32_t free_ = kNoFloodNode;
    uint32_t fresh_ = 0;
};

// One FIFO list per level 0..255 and the end mark 256, which never receives
// a node; the current level never decreases.
class BucketQueue {
public:
    explicit BucketQueue(uint8_t* pool) : pool_(pool) {
        for (List& l : lists_) l = {kNoFloodNode, kNoFloodNode};
    }

    void push(int level, int32_t mapOffset, int64_t srcOffset) {
        const uint32_t n = pool_.take();
        pool_.fill(n, mapOffset, srcOffset);
        List& l = lists_[level];
        if (l.tail == kNoFloodNode) l.head = n;
        else pool_.setNext(l.tail, n);
        l.tail = n;
    }

    // Moves the current level up to the first non-empty list and pops its
    // head; false when every list is empty. `following` receives the node
    // that heads the list now: the next one popped unless the level empties.
    bool pop(int32_t& mapOffset, int64_t& srcOffset, uint32_t& following) {
        while (lists_[level_].head == kNoFloodNode)
            if (++level_ == kLevels) return false;
        List& l = lists_[level_];
        const uint32_t n = l.head;
        l.head = pool_.next(n);
        if (l.head == kNoFloodNode) l.tail = kNoFloodNode;
        mapOffset = pool_.mapOffset(n);
        srcOffset = pool_.srcOffset(n);
        pool_.giveBack(n);
        following = l.head;
        return true;
    }

    int level() const { return level_; }
    const NodePool& pool() const { return pool_; }

private:
    struct List {
        uint32_t head, tail;
    };
    NodePool pool_;
    List lists_[kLevels + 1];
    int level_ = 0;
};

// How a newly reached pixel is labelled: the value of the pixel that reached
// it, or the unique real label among its four or eight neighbours.
enum class LabelRule { Copy, Unique4, Unique8 };

// Neighbour offsets in the visiting order: left, right, up, down, up-left,
// up-right, down-left, down-right.
struct Neighbours {
    int64_t at[8];
    explicit Neighbours(int64_t stride)
        : at{-1, 1, -stride, stride, -stride - 1, -stride + 1, stride - 1, stride + 1} {}
};

// The framed map and the source, as the flood sees them. The map starts
// right behind the node pool, at any address, so its labels are moved as
// bytes; elements are counted from ROI pixel (0, 0), map and source rows are
// `stride` elements and srcStep bytes apart.
template <class Label>
struct FloodImages {
    uint8_t* interior;
    int64_t stride;
    const uint8_t* src;
    int64_t srcStep;
    int width, height;

    uint8_t* address(int64_t e) const { return interior + e * int64_t(sizeof(Label)); }
    Label at(int64_t e) const {
        Label v;
        std::memcpy(&v, address(e), sizeof v);
        return v;
    }
    void set(int64_t e, Label v) const { std::memcpy(address(e), &v, sizeof v); }
};

// The unique real label (not 0, not B) among the first N neighbours of map
// element e, else B. Branch-free: B reads as 0 (no label), the largest
// remaining value is the candidate, and any other non-zero value makes
// several.
template <int N, class Label>
inline Label uniqueLabel(const FloodImages<Label>& m, int64_t e, const Neighbours& nb, Label B) {
    Label r[N];
    Label found = 0;
    for (int k = 0; k < N; ++k) {
        const Label a = m.at(e + nb.at[k]);
        r[k] = a == B ? Label(0) : a;
        found = r[k] > found ? r[k] : found;
    }
    bool several = false;
    for (int k = 0; k < N; ++k) several |= r[k] != 0 && r[k] != found;
    return found == 0 || several ? B : found;
}

// Seeding: every non-zero pixel beside a 0 of the flood's connectivity is
// queued at its own level, in raster order; with a boundary flag a seed that
// touches another real label becomes B (the later seed then sees B, which
// does not count). Runs of zeros are skipped sixteen bytes at a time.
template <class Label, bool Eight>
void seed(BucketQueue& q, const FloodImages<Label>& m, int flags, Label B) {
    const Neighbours nb(m.stride);
    const int floodNeighbours = Eight ? 8 : 4;
    const int checked = (flags & 0xC0) == 0 ? 0 : (flags & 0xC0) == SegmentMarkBoundary4 ? 4 : 8;
    constexpr int kLanes = 16 / int(sizeof(Label));
    for (int64_t i = 0; i < m.height; ++i) {
        const int64_t row = i * m.stride;
        const uint8_t* srcRow = m.src + i * m.srcStep;
        auto visit = [&](int64_t j) {
            const int64_t e = row + j;
            bool open = false;
            for (int k = 0; k < floodNeighbours; ++k) open |= m.at(e + nb.at[k]) == 0;
            if (open) q.push(srcRow[j], int32_t(e), i * m.srcStep + j);
            const Label own = m.at(e);
            if (checked == 0 || own == B) return;
            for (int k = 0; k < checked; ++k) {
                const Label a = m.at(e + nb.at[k]);
                if (a != 0 && a != B && a != own) {
                    m.set(e, B);
                    return;
                }
            }
        };
        int64_t j = 0;
        for (; j + kLanes <= m.width; j += kLanes) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.address(row + j)));
            const __m128i zero = sizeof(Label) == 1 ? _mm_cmpeq_epi8(v, _mm_setzero_si128())
                                                    : _mm_cmpeq_epi16(v, _mm_setzero_si128());
            // One bit per byte; a 16-bit label owns two equal bits.
            uint32_t set = ~uint32_t(_mm_movemask_epi8(zero)) & 0xFFFFu;
            while (set != 0) {
                const int b = __builtin_ctz(set);
                visit(j + b / int(sizeof(Label)));
                set &= sizeof(Label) == 1 ? set - 1 : ~(3u << b);
            }
        }
        for (; j < m.width; ++j)
            if (m.at(row + j) != 0) visit(j);
    }
}

// A node waits in its list long after it was written, and its pixel lies
// anywhere: while one pixel is handled, the lines of the next one (its
// node's successor, its map and source rows) are fetched. Addresses are
// formed as integers: a prefetch of a row outside the images reads nothing.
template <class Label>
inline void prefetchFollowing(const NodePool& pool, uint32_t n, const FloodImages<Label>& m) {
    auto at = [](const void* p, int64_t bytes) {
        return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + uint64_t(bytes));
    };
    const uint32_t after = pool.next(n);
    if (after != kNoFloodNode) prefetchT0(pool.address(after));
    const uint8_t* c = m.address(pool.mapOffset(n));
    const int64_t row = m.stride * int64_t(sizeof(Label));
    prefetchT0(at(c, -row));
    prefetchT0(c);
    prefetchT0(at(c, row));
    const uint8_t* s = m.src + pool.srcOffset(n);
    prefetchT0(at(s, -m.srcStep));
    prefetchT0(s);
    prefetchT0(at(s, m.srcStep));
}

template <class Label, bool Eight, LabelRule Rule>
void flood(BucketQueue& q, const FloodImages<Label>& m, Label B) {
    const Neighbours nb(m.stride);
    const int64_t srcAt[8] = {-1, 1, -m.srcStep, m.srcStep, -m.srcStep - 1, -m.srcStep + 1, m.srcStep - 1,
                              m.srcStep + 1};
    constexpr int n = Eight ? 8 : 4;
    int32_t mapOffset;
    int64_t srcOffset;
    uint32_t following;
    while (q.pop(mapOffset, srcOffset, following)) {
        if (following != kNoFloodNode) prefetchFollowing(q.pool(), following, m);
        const int level = q.level();
        for (int k = 0; k < n; ++k) {
            const int64_t r = mapOffset + nb.at[k];
            if (m.at(r) != 0) continue;
            const int64_t s = srcOffset + srcAt[k];
            const int v = m.src[s];
            q.push(v > level ? v : level, int32_t(r), s);
            if constexpr (Rule == LabelRule::Copy) m.set(r, m.at(mapOffset));
            else m.set(r, uniqueLabel<Rule == LabelRule::Unique4 ? 4 : 8>(m, r, nb, B));
        }
    }
}

template <class Label, bool Eight>
void seedAndFlood(BucketQueue& q, const FloodImages<Label>& m, int flags, Label B) {
    seed<Label, Eight>(q, m, flags, B);
    // The four-neighbour rule wins in the flood; the seed check above widens
    // to eight neighbours whenever 0x80 is set.
    switch (flags & 0xC0) {
        case 0: return flood<Label, Eight, LabelRule::Copy>(q, m, B);
        case SegmentMarkBoundary8: return flood<Label, Eight, LabelRule::Unique8>(q, m, B);
        default: return flood<Label, Eight, LabelRule::Unique4>(q, m, B);
    }
}

// The copies into the framed map and back, by label width. They move the
// labels as bytes, so the map's address needs no alignment.
StatusCode frameLabels(const uint8_t* pMarker, int markerStep, ImageSize roi, uint8_t* pMap, ImageSize mapSize) {
    return copyWithConstFrame_8u_C1R(pMarker, markerStep, roi, pMap, mapSize.width, mapSize, 1, 1, UINT8_MAX);
}
StatusCode frameLabels(const uint16_t* pMarker, int markerStep, ImageSize roi, uint8_t* pMap, ImageSize mapSize) {
    return copyWithConstFrame_16u_C1R(pMarker, markerStep, roi, reinterpret_cast<uint16_t*>(pMap),
                                      2 * mapSize.width, mapSize, 1, 1, UINT16_MAX);
}
StatusCode unframeLabels(const uint8_t* pInterior, int mapWidth, uint8_t* pMarker, int markerStep, ImageSize roi) {
    return copy_8u_C1R(pInterior, mapWidth, pMarker, markerStep, roi);
}
StatusCode unframeLabels(const uint8_t* pInterior, int mapWidth, uint16_t* pMarker, int markerStep, ImageSize roi) {
    return copy_16u_C1R(reinterpret_cast<const uint16_t*>(pInterior), 2 * mapWidth, pMarker, markerStep & ~1, roi);
}

template <class Label>
StatusCode priorityFlood(const uint8_t* pSrc, int srcStep, Label* pMarker, int markerStep, ImageSize roi,
                         NormCode norm, int flags, uint8_t* pBuffer) {
    constexpr Label B = std::numeric_limits<Label>::max();
    const int64_t w = roi.width, h = roi.height;
    // The callers bound the buffer below 2^31 bytes, so the map's size and
    // every offset into it fit 32 bits.
    const ImageSize mapSize{int(w + 2), int(h + 2)};
    uint8_t* map = pBuffer + 16 * w * h;
    BucketQueue q(pBuffer);
    frameLabels(pMarker, markerStep, roi, map, mapSize);
    const FloodImages<Label> m{map + (mapSize.width + 1) * int64_t(sizeof(Label)), mapSize.width, pSrc, srcStep,
                               roi.width, roi.height};
    if (norm == NormL1) seedAndFlood<Label, false>(q, m, flags, B);
    else seedAndFlood<Label, true>(q, m, flags, B);
    unframeLabels(m.interior, mapSize.width, pMarker, markerStep, roi);
    return StatusOk;
}

}  // namespace

StatusCode priorityFlood_8u_C1IR(const uint8_t* pSrc, int srcStep, uint8_t* pMarker, int markerStep, ImageSize roi,
                                 NormCode norm, int flags, uint8_t* pBuffer) {
    return priorityFlood(pSrc, srcStep, pMarker, markerStep, roi, norm, flags, pBuffer);
}

StatusCode priorityFlood_8u16u_C1IR(const uint8_t* pSrc, int srcStep, uint16_t* pMarker, int markerStep,
                                    ImageSize roi, NormCode norm, int flags, uint8_t* pBuffer) {
    return priorityFlood(pSrc, srcStep, pMarker, markerStep, roi, norm, flags, pBuffer);
}

}  // namespace kbr
