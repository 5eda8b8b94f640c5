// The row passes of the float watershed's raster relaxation.
//
// A pass makes two sweeps over its row, one in each direction; a sweep visits
// every position once and each visit sees the visits before it. A visit
// gathers the offer of the neighbours the sweep lists for its position
// (the horizontal neighbour behind the sweep, then those of the adjacent
// row), decides by the sweep's comparison whether the pixel takes it, and
// otherwise follows its parent when the parent's label moved. Every named
// pass below is one instantiation of the sweep template with its family,
// its adjacent row and the comparison of each sweep.
//
// Keys compare as floats for order and by bit pattern for identity (-0 and
// +0 are equal in order, different in identity). Distances are int32 that
// wrap: the arithmetic on them is unsigned.
#include <bit>
#include <cmath>
#include <cstdint>

#include "segmentation/watershed_32f.h"

namespace kbr {
namespace {

inline uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
inline int32_t plus(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// What the neighbours offer one pixel. The empty offer's base distance is
// the largest int32, so its offered distance (base + 1) wraps to -2^31.
struct Offer {
    uint16_t label = 0;
    float key = std::bit_cast<float>(kUnreachedKeyBits32f);
    int32_t base = INT32_MAX;
    uint8_t dir = WatershedDirNone;
};

enum class Family { Four, Eight, Eikonal };
// How a sweep decides: take every offer, take it at once where the pixel is
// still unlabelled and apply the rule elsewhere, or always apply the rule.
enum class Compare { Take, Shortcut, Rule };
// The row a pass reads besides its own: none (row 0), the row above, below.
enum class Adjacent { None, Above, Below };

// The arguments of one pass.
struct RowView {
    const float* src;
    uint16_t* marker;
    uint8_t* dir;
    float* key;
    int32_t* dist;
    const uint16_t* adjMarker;
    const float* adjKey;
    const int32_t* adjDist;
    int64_t width;
    int32_t straight, diagonal;
    const WatershedNeighbourOffsets* offsets;
};

// One neighbour a visit may take its offer from: dx columns away, in this
// row or the adjacent one, reached by direction code dir.
struct Candidate {
    int64_t dx;
    bool adjacent;
    bool diagonal;
    uint8_t dir;
};

// Folds a labelled candidate into the offer: a smaller key, or the same key
// and a smaller base distance, replaces it; ties keep the earlier one.
inline void consider(Offer& o, const RowView& r, int64_t x, const Candidate& c, bool first) {
    const int64_t i = x + c.dx;
    const uint16_t label = c.adjacent ? r.adjMarker[i] : r.marker[i];
    if (label == 0) return;
    const float key = c.adjacent ? r.adjKey[i] : r.key[i];
    const int32_t base = plus(c.adjacent ? r.adjDist[i] : r.dist[i], c.diagonal ? r.diagonal : r.straight);
    if (first || key < o.key || (bitsOf(key) == bitsOf(o.key) && base < o.base)) o = {label, key, base, c.dir};
}

// Two offers of one key from the horizontal and the vertical neighbour meet
// like the wavefronts of an eikonal solver; far apart, the nearer one stands.
inline int32_t eikonalBase(int32_t a, int32_t b) {
    const int64_t gap = int64_t(b) - int64_t(a);
    if (gap > 255) return a;
    const double root = std::sqrt(double(131072 - gap * gap));
    const double meet = (double(a) + double(b) + root) * 0.5 + 0.5;
    return plus(int32_t(int64_t(meet)), -255);
}

// One visit; true when the row changed.
template <Family F>
bool visit(const RowView& r, int64_t x, const Candidate* cands, int count, Compare mode) {
    if (r.dir[x] == WatershedDirSeed) return false;
    Offer o;
    for (int k = 0; k < count; ++k) consider(o, r, x, cands[k], k == 0);
    if constexpr (F == Family::Eikonal) {
        if (count == 2) {
            const Candidate& h = cands[0];
            const Candidate& v = cands[1];
            const uint16_t lh = r.marker[x + h.dx], lv = r.adjMarker[x + v.dx];
            const float kh = r.key[x + h.dx], kv = r.adjKey[x + v.dx];
            if (lh != 0 && lv != 0 && bitsOf(kh) == bitsOf(kv)) {
                const int32_t bh = plus(r.dist[x + h.dx], r.straight), bv = plus(r.adjDist[x + v.dx], r.straight);
                o.base = eikonalBase(bh <= bv ? bh : bv, bh <= bv ? bv : bh);
            }
        }
    }
    const int32_t n = plus(o.base, 1);
    const float v = r.src[x];
    const float K = r.key[x];
    const int32_t D = r.dist[x];
    const uint16_t label = r.marker[x];

    bool take = mode == Compare::Take || (mode == Compare::Shortcut && label == 0);
    if (!take) {
        if (K > o.key) {
            take = bitsOf(K) != bitsOf(v) || D >= 2;
        } else if (bitsOf(K) == bitsOf(o.key)) {
            if (n < D) {
                r.marker[x] = o.label;
                r.dir[x] = o.dir;
                r.dist[x] = n;
                return true;  // the key stays bit for bit, the distance moved
            }
        }
    }
    if (take) {
        r.marker[x] = o.label;
        r.dir[x] = o.dir;
        if (o.key < v) {
            r.key[x] = v;
            r.dist[x] = 0;
        } else {
            r.key[x] = o.key;
            r.dist[x] = n;
        }
        return mode == Compare::Take || bitsOf(r.key[x]) != bitsOf(K) || r.dist[x] != D;
    }
    // Parent check: follow the neighbour the label came from if it moved on.
    const uint8_t d = r.dir[x];
    const uint16_t parentLabel = r.marker[x + r.offsets->markerOffset[d]];
    if (parentLabel == label) return false;
    const int64_t p = x + r.offsets->workOffset[d];
    const float parentKey = r.key[p];
    r.marker[x] = parentLabel;
    if (bitsOf(parentKey) == bitsOf(K)) {
        r.dist[x] = plus(r.dist[p], 1);
    } else {
        r.key[x] = v > parentKey ? v : parentKey;
        r.dist[x] = 0;
    }
    return true;
}

// One sweep over the row: step +1 left to right, -1 right to left. The
// first position has only the straight vertical neighbour (none in row 0).
template <Family F, Adjacent A>
bool sweep(const RowView& r, int64_t step, Compare mode) {
    const int64_t w = r.width;
    const bool above = A == Adjacent::Above;
    const uint8_t vertical = above ? WatershedDirUp : WatershedDirDown;
    const uint8_t diagLeft = above ? WatershedDirUpLeft : WatershedDirDownLeft;
    const uint8_t diagRight = above ? WatershedDirUpRight : WatershedDirDownRight;
    const Candidate horizontal{-step, false, false, step > 0 ? uint8_t(WatershedDirLeft) : uint8_t(WatershedDirRight)};
    const Candidate straight{0, true, false, vertical};
    const Candidate behind{-step, true, true, step > 0 ? diagLeft : diagRight};
    const Candidate ahead{step, true, true, step > 0 ? diagRight : diagLeft};

    const int64_t start = step > 0 ? 0 : w - 1, end = step > 0 ? w : -1;
    bool changed = false;
    int64_t x = start;
    if constexpr (A == Adjacent::None) {
        x += step;
    } else {
        changed |= visit<F>(r, x, &straight, 1, mode);
        x += step;
    }
    for (; x != end; x += step) {
        Candidate cands[4] = {horizontal, straight, straight, straight};
        int count = 1;
        if constexpr (A != Adjacent::None) {
            if constexpr (F == Family::Eight) {
                cands[count++] = behind;
                cands[count++] = straight;
                if (x + step != end) cands[count++] = ahead;
            } else {
                cands[count++] = straight;
            }
        }
        changed |= visit<F>(r, x, cands, count, mode);
    }
    return changed;
}

// A pass: the two sweeps, left to right first when it looks upward in the
// image (downward passes and the top row), then the row's change flags.
template <Family F, Adjacent A, Compare First, Compare Second>
int pass(const RowView& r, uint8_t* rowFlag) {
    const int64_t s = A == Adjacent::Below ? -1 : 1;
    bool changed = sweep<F, A>(r, s, First);
    changed |= sweep<F, A>(r, -s, Second);
    const uint8_t c = changed ? 1 : 0;
    rowFlag[0] = c;
    if constexpr (A != Adjacent::None) rowFlag[-1] |= c;
    rowFlag[1] |= c;
    return 0;
}

template <Family F>
constexpr int32_t kStraightWeight = F == Family::Eikonal ? 255 : 0;

template <Family F, Compare First, Compare Second>
int topRow(const float* src, uint16_t* marker, uint8_t* dir, float* key, int32_t* dist, int width, int straight,
           const WatershedNeighbourOffsets* offsets, uint8_t* rowFlag) {
    const RowView r{src, marker, dir, key, dist, nullptr, nullptr, nullptr, width, straight, 0, offsets};
    return pass<F, Adjacent::None, First, Second>(r, rowFlag);
}

template <Family F, Adjacent A, Compare First, Compare Second>
int twoRows(const float* src, uint16_t* marker, uint8_t* dir, float* key, int32_t* dist, const uint16_t* adjMarker,
            const float* adjKey, const int32_t* adjDist, int width, int straight, int diagonal,
            const WatershedNeighbourOffsets* offsets, uint8_t* rowFlag) {
    const RowView r{src, marker, dir, key, dist, adjMarker, adjKey, adjDist, width, straight, diagonal, offsets};
    return pass<F, A, First, Second>(r, rowFlag);
}

// The families with weights built in.
template <Family F, Compare First, Compare Second>
int topRowFixed(const float* src, uint16_t* marker, uint8_t* dir, float* key, int32_t* dist, int width,
                const WatershedNeighbourOffsets* offsets, uint8_t* rowFlag) {
    return topRow<F, First, Second>(src, marker, dir, key, dist, width, kStraightWeight<F>, offsets, rowFlag);
}

template <Family F, Adjacent A, Compare First, Compare Second>
int twoRowsFixed(const float* src, uint16_t* marker, uint8_t* dir, float* key, int32_t* dist,
                 const uint16_t* adjMarker, const float* adjKey, const int32_t* adjDist, int width,
                 const WatershedNeighbourOffsets* offsets, uint8_t* rowFlag) {
    return twoRows<F, A, First, Second>(src, marker, dir, key, dist, adjMarker, adjKey, adjDist, width,
                                        kStraightWeight<F>, 0, offsets, rowFlag);
}

constexpr Compare Take = Compare::Take, Shortcut = Compare::Shortcut, Rule = Compare::Rule;
constexpr Adjacent Above = Adjacent::Above, Below = Adjacent::Below;
constexpr Family Four = Family::Four, Eight = Family::Eight, Eikonal = Family::Eikonal;

}  // namespace

// The first passes take every offer in their first sweep (nothing is
// labelled yet but markers); the first upward and the top-row passes take
// an unlabelled pixel's offer at once; the relaxation passes weigh each.
int watershedFirstTopRow4_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, int w,
                                    const WatershedNeighbourOffsets* o, uint8_t* f) {
    return topRowFixed<Four, Take, Shortcut>(s, m, d, k, t, w, o, f);
}
int watershedTopRow4_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, int w,
                               const WatershedNeighbourOffsets* o, uint8_t* f) {
    return topRowFixed<Four, Shortcut, Shortcut>(s, m, d, k, t, w, o, f);
}
int watershedFirstDown4_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, const uint16_t* am,
                                  const float* ak, const int32_t* at, int w, const WatershedNeighbourOffsets* o,
                                  uint8_t* f) {
    return twoRowsFixed<Four, Above, Take, Shortcut>(s, m, d, k, t, am, ak, at, w, o, f);
}
int watershedFirstUp4_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, const uint16_t* am,
                                const float* ak, const int32_t* at, int w, const WatershedNeighbourOffsets* o,
                                uint8_t* f) {
    return twoRowsFixed<Four, Below, Shortcut, Shortcut>(s, m, d, k, t, am, ak, at, w, o, f);
}
int watershedRelaxDown4_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, const uint16_t* am,
                                  const float* ak, const int32_t* at, int w, const WatershedNeighbourOffsets* o,
                                  uint8_t* f) {
    return twoRowsFixed<Four, Above, Rule, Rule>(s, m, d, k, t, am, ak, at, w, o, f);
}
int watershedRelaxUp4_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, const uint16_t* am,
                                const float* ak, const int32_t* at, int w, const WatershedNeighbourOffsets* o,
                                uint8_t* f) {
    return twoRowsFixed<Four, Below, Rule, Rule>(s, m, d, k, t, am, ak, at, w, o, f);
}

int watershedFirstTopRow8_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, int w, int a,
                                    const WatershedNeighbourOffsets* o, uint8_t* f) {
    return topRow<Eight, Take, Shortcut>(s, m, d, k, t, w, a, o, f);
}
int watershedTopRow8_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, int w, int a,
                               const WatershedNeighbourOffsets* o, uint8_t* f) {
    return topRow<Eight, Shortcut, Shortcut>(s, m, d, k, t, w, a, o, f);
}
int watershedFirstDown8_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, const uint16_t* am,
                                  const float* ak, const int32_t* at, int w, int a, int g,
                                  const WatershedNeighbourOffsets* o, uint8_t* f) {
    return twoRows<Eight, Above, Take, Shortcut>(s, m, d, k, t, am, ak, at, w, a, g, o, f);
}
int watershedFirstUp8_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, const uint16_t* am,
                                const float* ak, const int32_t* at, int w, int a, int g,
                                const WatershedNeighbourOffsets* o, uint8_t* f) {
    return twoRows<Eight, Below, Shortcut, Shortcut>(s, m, d, k, t, am, ak, at, w, a, g, o, f);
}
int watershedRelaxDown8_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, const uint16_t* am,
                                  const float* ak, const int32_t* at, int w, int a, int g,
                                  const WatershedNeighbourOffsets* o, uint8_t* f) {
    return twoRows<Eight, Above, Rule, Rule>(s, m, d, k, t, am, ak, at, w, a, g, o, f);
}
int watershedRelaxUp8_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, const uint16_t* am,
                                const float* ak, const int32_t* at, int w, int a, int g,
                                const WatershedNeighbourOffsets* o, uint8_t* f) {
    return twoRows<Eight, Below, Rule, Rule>(s, m, d, k, t, am, ak, at, w, a, g, o, f);
}

int watershedFirstTopRowEikonal_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, int w,
                                          const WatershedNeighbourOffsets* o, uint8_t* f) {
    return topRowFixed<Eikonal, Take, Shortcut>(s, m, d, k, t, w, o, f);
}
int watershedTopRowEikonal_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t, int w,
                                     const WatershedNeighbourOffsets* o, uint8_t* f) {
    return topRowFixed<Eikonal, Shortcut, Shortcut>(s, m, d, k, t, w, o, f);
}
int watershedFirstDownEikonal_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t,
                                        const uint16_t* am, const float* ak, const int32_t* at, int w,
                                        const WatershedNeighbourOffsets* o, uint8_t* f) {
    return twoRowsFixed<Eikonal, Above, Take, Shortcut>(s, m, d, k, t, am, ak, at, w, o, f);
}
int watershedFirstUpEikonal_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t,
                                      const uint16_t* am, const float* ak, const int32_t* at, int w,
                                      const WatershedNeighbourOffsets* o, uint8_t* f) {
    return twoRowsFixed<Eikonal, Below, Shortcut, Shortcut>(s, m, d, k, t, am, ak, at, w, o, f);
}
int watershedRelaxDownEikonal_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t,
                                        const uint16_t* am, const float* ak, const int32_t* at, int w,
                                        const WatershedNeighbourOffsets* o, uint8_t* f) {
    return twoRowsFixed<Eikonal, Above, Rule, Rule>(s, m, d, k, t, am, ak, at, w, o, f);
}
int watershedRelaxUpEikonal_32f16u_C1(const float* s, uint16_t* m, uint8_t* d, float* k, int32_t* t,
                                      const uint16_t* am, const float* ak, const int32_t* at, int w,
                                      const WatershedNeighbourOffsets* o, uint8_t* f) {
    return twoRowsFixed<Eikonal, Below, Rule, Rule>(s, m, d, k, t, am, ak, at, w, o, f);
}

}  // namespace kbr
