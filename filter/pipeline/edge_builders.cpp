// Edge builders: the bordered left and right ends of one source row
// (RowEdgeSegments), for every element size and channel layout.
//
// The builders move element bit patterns only, so one template serves 8-bit,
// 16-bit and 32-bit rows; a NaN payload or a negative zero passes unchanged.
#include <cstdint>
#include <cstring>

#include "filter/pipeline/row.h"

namespace kbr {
namespace {

constexpr int kKindMask = 0xF;
constexpr int kSideLeft = BorderReadLeft;
constexpr int kSideRight = BorderReadRight;
constexpr int kAllSides = BorderReadAll;

// Where pixel i of the bordered row comes from: the source (in the row or
// beyond a flagged side) or the constant border value. Positions are 64-bit:
// past the right end of a row near the largest width they leave the int
// range.
template <class T, int CH>
class BorderedRow {
public:
    BorderedRow(const T* src, int64_t width, int64_t anchor, int64_t rightReach, int kind, bool left, bool right,
                const T* value)
        : src_(src), w_(width), l_(anchor), r_(rightReach), kind_(kind), left_(left), right_(right), value_(value) {}

    const T* pixel(int64_t i) const {
        for (;;) {
            if (i >= 0 && i < w_) return src_ + i * CH;
            const bool onLeft = i < 0;
            const bool flagged = onLeft ? left_ : right_;
            // A flagged side is read from memory, but never farther than the
            // caller promised to make readable: anchor pixels before the row,
            // k - 1 - anchor after it.
            if (flagged && (onLeft ? i >= -l_ : i < w_ + r_)) return src_ + i * CH;
            if (!flagged) {
                if (kind_ == BorderRepeatEdge) return src_ + (onLeft ? 0 : (w_ - 1) * CH);
                if (kind_ == BorderFixedValue) return value_;
                if (kind_ == BorderWrapAround) {
                    i %= w_;
                    if (i < 0) i += w_;
                    continue;
                }
            }
            // BorderReflect: mirror about the end pixel without repeating it.
            // Reached beyond a flagged side only through the mirror from the
            // other side; it then keeps mirroring inside the row. A single
            // pixel mirrors once onto the other side, where only a flagged
            // pixel within reach differs from the pixel itself.
            if (w_ == 1) {
                const int64_t j = -i;
                const bool readable = j < 0 ? left_ && j >= -l_ : right_ && j < 1 + r_;
                return readable ? src_ + j * CH : src_;
            }
            i = onLeft ? -i : 2 * (w_ - 1) - i;
        }
    }

private:
    const T* src_;
    int64_t w_, l_, r_;
    int kind_;
    bool left_, right_;
    const T* value_;
};

template <class T, int CH>
int buildRowEdges(const T* src, T* seg, int w, int k, int a, int word, const T* value) {
    int kind = word & kKindMask;
    const int flags = word & 0xF0;
    bool left = (flags & kSideLeft) != 0;
    bool right = (flags & kSideRight) != 0;
    // A single pixel has nothing to mirror or wrap.
    if (w == 1 && kind != BorderFixedValue && !left && !right) kind = BorderRepeatEdge;
    const bool built = kind == BorderRepeatEdge || kind == BorderWrapAround || kind == BorderReflect ||
                       kind == BorderFixedValue;
    if (!built) {
        if (flags != kAllSides) return 0;
        left = right = true;  // every border pixel comes from memory
    }
    // Three-channel rows wrap both ends whatever the side flags say.
    if (CH == 3 && kind == BorderWrapAround) left = right = false;

    const int64_t rightReach = int64_t(k) - 1 - a;
    const BorderedRow<T, CH> row(src, w, a, rightReach, kind, left, right, value);
    auto put = [&](int64_t from, int64_t to) {  // pixels [from, to) of the bordered row
        for (int64_t i = from; i < to; ++i, seg += CH) std::memcpy(seg, row.pixel(i), sizeof(T) * CH);
    };
    if (w >= k) {
        put(-a, k - 1);
        put(int64_t(w) - k + 1, w + rightReach);
        return (a + k - 1) * CH;
    }
    put(-a, w + rightReach);
    return a * CH;
}

template <class T>
int buildC1(const T* src, T* seg, int w, int k, int a, int word, T value) {
    return buildRowEdges<T, 1>(src, seg, w, k, a, word, &value);
}

}  // namespace

// The 3- and 5-tap members ignore the kernel length argument.
#define KBR_EDGE_C1(name, T, V, k)                                                      \
    int name(const T* pSrc, T* pSeg, int width, int kernelSize, int anchor, int word, V value) { \
        (void)kernelSize;                                                               \
        return buildC1<T>(pSrc, pSeg, width, k, anchor, word, static_cast<T>(value));   \
    }
#define KBR_EDGE_C3(name, T, k)                                                                                 \
    int name(const T* pSrc, T* pSeg, int width, int kernelSize, int anchor, int word, const T* pValue) {       \
        (void)kernelSize;                                                                                       \
        return buildRowEdges<T, 3>(pSrc, pSeg, width, k, anchor, word, pValue);                                 \
    }

KBR_EDGE_C1(borderedRowEdges3_16s_C1, int16_t, int, 3)
KBR_EDGE_C1(borderedRowEdges5_16s_C1, int16_t, int, 5)
KBR_EDGE_C1(borderedRowEdgesN_16s_C1, int16_t, int, kernelSize)
KBR_EDGE_C1(borderedRowEdgesN_16u_C1, uint16_t, int, kernelSize)
KBR_EDGE_C3(borderedRowEdges3_16s_C3, int16_t, 3)
KBR_EDGE_C3(borderedRowEdges5_16s_C3, int16_t, 5)
KBR_EDGE_C3(borderedRowEdgesN_16u_C3, uint16_t, kernelSize)
KBR_EDGE_C1(borderedRowEdges3_32f_C1, float, float, 3)
KBR_EDGE_C1(borderedRowEdges5_32f_C1, float, float, 5)
KBR_EDGE_C1(borderedRowEdgesN_32f_C1, float, float, kernelSize)
KBR_EDGE_C3(borderedRowEdges3_32f_C3, float, 3)
KBR_EDGE_C3(borderedRowEdges5_32f_C3, float, 5)
KBR_EDGE_C3(borderedRowEdgesN_32f_C3, float, kernelSize)
KBR_EDGE_C1(borderedRowEdges3_8u_C1, uint8_t, int, 3)
KBR_EDGE_C1(borderedRowEdges5_8u_C1, uint8_t, int, 5)
KBR_EDGE_C1(borderedRowEdgesN_8u_C1, uint8_t, int, kernelSize)
KBR_EDGE_C3(borderedRowEdges3_8u_C3, uint8_t, 3)
KBR_EDGE_C3(borderedRowEdges5_8u_C3, uint8_t, 5)
KBR_EDGE_C3(borderedRowEdgesN_8u_C3, uint8_t, kernelSize)

#undef KBR_EDGE_C1
#undef KBR_EDGE_C3

}  // namespace kbr
