// The distance flood of the 8-bit watersheds, for 8-bit and 16-bit labels:
// every pixel holds a label, a flood key (its path's highest level, then the
// path's length since that level) and the neighbour it took them from. Raster
// passes let each pixel take a better key from the neighbours that its sweep
// has visited; a label that changes later is carried along the parent links.
// After a first pass down and a full pass up, relaxation passes over the
// pixels marked dirty alternate down and up until an upward one changes
// nothing.
//
// Every pass is one template over the label type and the family (four
// neighbours, eight neighbours, eikonal), with the candidate lists as data;
// the named passes are its instances. The visiting order, the candidate
// order (the earlier candidate wins equal offers) and the bookkeeping are the
// result, so the sweeps stay plain scalar loops; the relaxation passes find
// their dirty pixels sixteen marks at a time.
//
// Keys saturate instead of wrapping: a new key from a reached candidate (key
// below UnreachedKey8u) stops at UnreachedKey8u - 1, one from an unreached
// candidate at INT32_MAX, before the raise to the pixel's level key. A
// wrapped key would turn a long unreached chain into a low key with label 0
// that overwrites real labels, and on a level-255 plateau let reached keys
// climb past unreached ones. Wherever no sum leaves those ranges the keys
// are those of the plain 32-bit sums.
#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "core/align.h"
#include "core/memory.h"
#include "segmentation/watershed.h"

namespace kbr {

DistanceFloodWork carveDistanceFloodWork(uint8_t* pBuffer, int width, int height) {
    const int64_t W = (int64_t(width) + 31) & ~int64_t(31), h = height;
    uint8_t* base = alignUp<uint8_t>(pBuffer, 0, 32);
    DistanceFloodWork work{reinterpret_cast<int32_t*>(base), base + 4 * h * W, base + 5 * h * W,
                           base + 5 * h * W + (h + 2) * W, W};
    // The callers bound the buffer below 2^31 bytes, so the counts fit.
    set_8u(WatershedDirNone, work.parents, int(h * W));
    set_8u(1, work.rowFlags, int(h + 2));
    zero_8u(work.dirty, int((h + 2) * W));
    return work;
}

namespace {

enum class Family { Four, Eight, Eikonal };
enum class Pass { First, Full, Relax };

// One form of the passes: the label type, the family, and whether the full
// pass, once a row has changed, counts every later row of the pass as
// changed too (the 16-bit-label flood does so in its four-neighbour and
// eikonal families; otherwise the mark starts clear at every row).
template <class L, Family F, bool KeepsRowChange>
struct DistanceForm {
    using Label = L;
    static constexpr Family family = F;
    static constexpr bool fullPassKeepsRowChange = KeepsRowChange;
};

constexpr int32_t kEikonalWeight = 63;
constexpr int32_t kReachedKeyCap = UnreachedKey8u - 1;
constexpr int32_t kKeyCap = INT32_MAX;

// The candidates a position tries: the left or right neighbour in its own
// row, or the pixel at dx = -1, 0, +1 in the row its pass has already
// visited (above in a downward pass, below in an upward one).
enum Candidate { CandW, CandE, CandVW, CandV, CandVE };

// The rows around one pixel of a pass.
template <class Label>
struct RowView {
    const uint8_t* src;
    Label* label;
    const Label* labelV;
    int32_t* key;
    const int32_t* keyV;
    uint8_t* parent;
};

// What a position's best candidate offers: the new key (saturated and raised
// to the pixel's level), where the candidate's label is and its direction
// code. The label is read only when the pixel takes it.
template <class Label>
struct Choice {
    int32_t key;
    const Label* label;
    uint8_t code;
};

template <Candidate C, bool Down>
constexpr uint8_t codeOf() {
    switch (C) {
        case CandW: return WatershedDirLeft;
        case CandE: return WatershedDirRight;
        case CandVW: return Down ? WatershedDirUpLeft : WatershedDirDownLeft;
        case CandV: return Down ? WatershedDirUp : WatershedDirDown;
        default: return Down ? WatershedDirUpRight : WatershedDirDownRight;
    }
}

template <Candidate C>
constexpr int64_t dxOf() {
    return C == CandW || C == CandVW ? -1 : C == CandE || C == CandVE ? 1 : 0;
}

template <Candidate C>
constexpr bool inVisitedRow() {
    return C == CandVW || C == CandV || C == CandVE;
}

template <class Label, Candidate C>
inline int32_t keyOf(const RowView<Label>& r, int64_t x) {
    return inVisitedRow<C>() ? r.keyV[x + dxOf<C>()] : r.key[x + dxOf<C>()];
}

template <class Label, Candidate C>
inline const Label* labelOf(const RowView<Label>& r, int64_t x) {
    return inVisitedRow<C>() ? r.labelV + x + dxOf<C>() : r.label + x + dxOf<C>();
}

// The new key from the best offer (a 64-bit sum, never wrapped) and the key
// of the candidate that made it.
inline int32_t newKey(int64_t bestOffer, int32_t candidateKey, int32_t levelKey) {
    const int64_t cap = candidateKey < UnreachedKey8u ? kReachedKeyCap : kKeyCap;
    int64_t n = bestOffer + 1;
    n = n < cap ? n : cap;
    return int32_t(n > levelKey ? n : levelKey);
}

// The running best of a candidate list: a later candidate replaces it only
// with a strictly smaller offer.
template <class Label>
struct Best {
    int64_t offer;
    int32_t key;
    const Label* label;
    uint8_t code;
};

template <class Label, bool Down, Candidate C>
inline void consider(Best<Label>& b, const RowView<Label>& r, int64_t x, int32_t a, int32_t d) {
    const int32_t k = keyOf<Label, C>(r, x);
    const int64_t offer = int64_t(k) + (C == CandVW || C == CandVE ? d : a);
    if (offer < b.offer) b = {offer, k, labelOf<Label, C>(r, x), codeOf<C, Down>()};
}

template <class Label, bool Down, Candidate First, Candidate... Rest>
inline Choice<Label> choose(const RowView<Label>& r, int64_t x, int32_t a, int32_t d, int32_t levelKey) {
    const int32_t k = keyOf<Label, First>(r, x);
    Best<Label> b{int64_t(k) + (First == CandVW || First == CandVE ? d : a), k, labelOf<Label, First>(r, x),
                  codeOf<First, Down>()};
    (consider<Label, Down, Rest>(b, r, x, a, d), ...);
    return {newKey(b.offer, b.key, levelKey), b.label, b.code};
}

// The eikonal step from a horizontal candidate H and the vertical one: the
// smaller offer (the vertical one only when strictly smaller), less the
// correction of a two-sided step where the offers differ by at most the
// weight.
template <class Label, bool Down, Candidate H>
inline Choice<Label> chooseEikonal(const RowView<Label>& r, int64_t x, int32_t levelKey) {
    const int32_t kh = keyOf<Label, H>(r, x), kv = keyOf<Label, CandV>(r, x);
    const int64_t oh = int64_t(kh) + kEikonalWeight, ov = int64_t(kv) + kEikonalWeight;
    const bool vertical = ov < oh;
    int64_t lo = vertical ? ov : oh;
    const int64_t diff = vertical ? oh - ov : ov - oh;
    if (diff <= kEikonalWeight) lo -= eikonalStepCorrection[diff];
    if (vertical) return {newKey(lo, kv, levelKey), labelOf<Label, CandV>(r, x), codeOf<CandV, Down>()};
    return {newKey(lo, kh, levelKey), labelOf<Label, H>(r, x), codeOf<H, Down>()};
}

// Where a pixel lies in its sweep: the first, an interior or the last pixel
// of the left-to-right sweep, or any pixel of the right-to-left one.
enum class Position { First, Interior, Last, Back };

// The candidate lists of the passes (the eikonal family combines its two
// candidates; its first pixel takes the vertical one alone).
template <class Form, Pass P, bool Down, Position At>
inline Choice<typename Form::Label> offerAt(const RowView<typename Form::Label>& r, int64_t x, int32_t a, int32_t d,
                                           int32_t levelKey) {
    using Label = typename Form::Label;
    if constexpr (At == Position::First) {
        return choose<Label, Down, CandV>(r, x, a, d, levelKey);
    } else if constexpr (Form::family == Family::Four) {
        if constexpr (At == Position::Back) return choose<Label, Down, CandE>(r, x, a, d, levelKey);
        else return choose<Label, Down, CandW, CandV>(r, x, a, d, levelKey);
    } else if constexpr (Form::family == Family::Eikonal) {
        if constexpr (At == Position::Back) return chooseEikonal<Label, Down, CandE>(r, x, levelKey);
        else return chooseEikonal<Label, Down, CandW>(r, x, levelKey);
    } else if constexpr (At == Position::Interior) {
        // The upward relaxation pass tries the lower diagonals the other way round.
        if constexpr (P == Pass::Relax && !Down)
            return choose<Label, Down, CandW, CandVE, CandV, CandVW>(r, x, a, d, levelKey);
        else return choose<Label, Down, CandW, CandVW, CandV, CandVE>(r, x, a, d, levelKey);
    } else if constexpr (At == Position::Last) {
        return choose<Label, Down, CandW, CandVW, CandV>(r, x, a, d, levelKey);
    } else if constexpr (P == Pass::First) {
        return choose<Label, Down, CandE, CandV>(r, x, a, d, levelKey);
    } else {
        return choose<Label, Down, CandE>(r, x, a, d, levelKey);
    }
}

inline int32_t levelKeyOf(uint8_t v) {
    return int32_t(v) << kKeyLevelShift;
}

template <class Label>
inline void take(const RowView<Label>& r, int64_t x, const Choice<Label>& c) {
    r.label[x] = *c.label;
    r.key[x] = c.key;
    r.parent[x] = c.code;
}

// Row set-up: a seed takes its level key and the seed code, any other pixel
// the unreached key (its parent code stays as it is).
template <class Label>
void loadRow(const RowView<Label>& r, int64_t w) {
    for (int64_t x = 0; x < w; ++x) {
        if (r.label[x] != 0) {
            r.key[x] = levelKeyOf(r.src[x]);
            r.parent[x] = WatershedDirSeed;
        } else {
            r.key[x] = UnreachedKey8u;
        }
    }
}

template <class Label>
RowView<Label> rowView(const DistanceFlood<Label>& f, int64_t y, int64_t v) {
    const DistanceFloodWork& k = f.work;
    return {f.src + y * f.srcStride, f.marker + y * f.markerStride, f.marker + v * f.markerStride,
            k.keys + y * k.W, k.keys + v * k.W, k.parents + y * k.W};
}

// The first pass over one row: load it, then every non-seed pixel takes its
// best candidate left to right, and right to left only a strictly smaller
// key.
template <class Form, bool Down>
void firstRow(const DistanceFlood<typename Form::Label>& f, int64_t y) {
    const int64_t w = f.width;
    const int32_t a = f.orthogonal, d = f.diagonal;
    const auto r = rowView(f, y, Down ? y - 1 : y + 1);
    loadRow(r, w);
    auto forward = [&]<Position At>(int64_t x) {
        if (r.parent[x] != WatershedDirSeed)
            take(r, x, offerAt<Form, Pass::First, Down, At>(r, x, a, d, levelKeyOf(r.src[x])));
    };
    forward.template operator()<Position::First>(0);
    for (int64_t x = 1; x < w - 1; ++x) forward.template operator()<Position::Interior>(x);
    if (w >= 2) forward.template operator()<Position::Last>(w - 1);
    for (int64_t x = w - 2; x >= 0; --x) {
        if (r.parent[x] == WatershedDirSeed) continue;
        const auto c = offerAt<Form, Pass::First, Down, Position::Back>(r, x, a, d, levelKeyOf(r.src[x]));
        if (c.key < r.key[x]) take(r, x, c);
    }
}

// The dirty marks around one row: the map rows of the row above, the row
// itself and the row below.
struct DirtyRows {
    uint8_t* up;
    uint8_t* here;
    uint8_t* down;
};

// The first dirty mark at or after x (w when none), and the last one at or
// before x (-1 when none). The marks around the pixel just visited were
// written a moment ago, byte by byte: a 16-byte load over them would wait
// for those stores, so the search reads single bytes up to the next block
// boundary and only then whole blocks. Map rows are 32-byte aligned and W
// long, and the marks beyond the width stay 0, so no block leaves the row.
inline uint32_t dirtyLanes(const uint8_t* row, int64_t block) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(row + block));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) ^ 0xFFFFu;
}

inline int64_t nextDirty(const uint8_t* row, int64_t x, int64_t w) {
    do {
        if (x >= w) return w;
        if (row[x] != 0) return x;
    } while ((++x & 15) != 0);
    for (; x < w; x += 16)
        if (const uint32_t set = dirtyLanes(row, x); set != 0) {
            const int64_t found = x + __builtin_ctz(set);
            return found < w ? found : w;
        }
    return w;
}

inline int64_t previousDirty(const uint8_t* row, int64_t x) {
    do {
        if (x < 0) return -1;
        if (row[x] != 0) return x;
    } while ((x-- & 15) != 0);
    for (; x >= 0; x -= 16)
        if (const uint32_t set = dirtyLanes(row, x - 15); set != 0) return x - 15 + 31 - __builtin_clz(set);
    return -1;
}

// Relaxation of one pixel: a strictly smaller key takes the candidate;
// otherwise the label is refreshed from the parent's. A change marks the
// neighbours of the family (columns inside the ROI; rows -1 and h land in
// the guard rows). The pixel's own mark is cleared in every case.
template <class Form>
[[gnu::always_inline]] inline bool relax(const RowView<typename Form::Label>& r, const DirtyRows& dirty,
                                         const std::array<int64_t, 10>& parentOffset, int64_t w, int64_t x,
                                         const Choice<typename Form::Label>& c) {
    using Label = typename Form::Label;
    bool changed = true;
    if (c.key < r.key[x]) {
        take(r, x, c);
    } else {
        const Label parentLabel = r.label[x + parentOffset[r.parent[x]]];
        changed = parentLabel != r.label[x];
        r.label[x] = parentLabel;
    }
    if (changed) {
        dirty.up[x] = 1;
        dirty.down[x] = 1;
        if (x > 0) {
            dirty.here[x - 1] = 1;
            if constexpr (Form::family == Family::Eight) dirty.up[x - 1] = dirty.down[x - 1] = 1;
        }
        if (x + 1 < w) {
            dirty.here[x + 1] = 1;
            if constexpr (Form::family == Family::Eight) dirty.up[x + 1] = dirty.down[x + 1] = 1;
        }
    }
    dirty.here[x] = 0;
    return changed;
}

// One row of a full or relaxation pass: the left-to-right sweep, then the
// right-to-left one from column w - 2. A full pass relaxes every non-seed
// pixel; a relaxation pass every pixel whose mark is set when its sweep
// reaches it (a seed never changes, so its mark is only cleared). Returns
// whether something changed.
template <class Form, Pass P, bool Down>
bool relaxRow(const DistanceFlood<typename Form::Label>& f, int64_t y) {
    using Label = typename Form::Label;
    const int64_t w = f.width, W = f.work.W;
    const int32_t a = f.orthogonal, d = f.diagonal;
    const auto r = rowView(f, y, Down ? y - 1 : y + 1);
    uint8_t* here = f.work.dirty + (y + 1) * W;
    const DirtyRows dirty{here - W, here, here + W};
    // A local copy: the byte stores of the sweep could alias the caller's.
    const std::array<int64_t, 10> parentOffset = f.parentOffset;
    bool changed = false;

    auto visit = [&]<Position At>(int64_t x) {
        if (r.parent[x] == WatershedDirSeed) {
            if constexpr (P == Pass::Relax) here[x] = 0;
            return;
        }
        const Choice<Label> c = offerAt<Form, P, Down, At>(r, x, a, d, levelKeyOf(r.src[x]));
        changed |= relax<Form>(r, dirty, parentOffset, w, x, c);
    };
    auto forwardAt = [&](int64_t x) {
        if (x == 0) visit.template operator()<Position::First>(x);
        else if (x < w - 1) visit.template operator()<Position::Interior>(x);
        else visit.template operator()<Position::Last>(x);
    };

    if constexpr (P == Pass::Full) {
        forwardAt(0);
        for (int64_t x = 1; x < w - 1; ++x) visit.template operator()<Position::Interior>(x);
        if (w >= 2) visit.template operator()<Position::Last>(w - 1);
        for (int64_t x = w - 2; x >= 0; --x) visit.template operator()<Position::Back>(x);
    } else {
        // A mark set ahead of the sweep (the next pixel) is found by the
        // search that follows the visit.
        for (int64_t x = nextDirty(here, 0, w); x < w; x = nextDirty(here, x + 1, w)) forwardAt(x);
        for (int64_t x = previousDirty(here, w - 2); x >= 0; x = previousDirty(here, x - 1))
            visit.template operator()<Position::Back>(x);
    }
    return changed;
}

// A full or relaxation pass over rows first..last. A relaxation pass skips
// rows whose flag is clear, bookkeeping included. After each handled row its
// flag is cleared and, when it changed, the flags of its two neighbours are
// set and the row is counted.
template <class Form, Pass P>
int relaxRows(const DistanceFlood<typename Form::Label>& f, int first, int last, int direction) {
    const bool down = first < last || (first == last && direction > 0);
    const int step = down ? 1 : -1;
    uint8_t* flags = f.work.rowFlags + 1;
    constexpr bool keep = P == Pass::Full && Form::fullPassKeepsRowChange;
    bool changed = false;
    int count = 0;
    for (int y = first;; y += step) {
        if (P == Pass::Full || flags[y] != 0) {
            if (!keep) changed = false;
            changed |= down ? relaxRow<Form, P, true>(f, y) : relaxRow<Form, P, false>(f, y);
            flags[y] = 0;
            flags[y - 1] |= uint8_t(changed);
            flags[y + 1] |= uint8_t(changed);
            count += changed;
        }
        if (y == last) break;
    }
    return count;
}

template <class Form>
void firstRows(const DistanceFlood<typename Form::Label>& f, int first, int last) {
    if (last >= first)
        for (int y = first; y <= last; ++y) firstRow<Form, true>(f, y);
    else
        for (int y = first; y >= last; --y) firstRow<Form, false>(f, y);
}

// Row 0 before any pass, with the orthogonal weight: loaded, then every
// non-seed pixel from column 1 on takes its left neighbour, and right to left
// a strictly smaller key from its right neighbour. A non-seed (0, 0) is left
// to the right-to-left sweep.
template <class Form>
void topRow(const DistanceFlood<typename Form::Label>& f) {
    const int64_t w = f.width;
    const int32_t a = f.orthogonal;
    const auto r = rowView(f, 0, 0);
    loadRow(r, w);
    for (int64_t x = 1; x < w; ++x)
        if (r.parent[x] != WatershedDirSeed)
            take(r, x, choose<typename Form::Label, true, CandW>(r, x, a, a, levelKeyOf(r.src[x])));
    for (int64_t x = w - 2; x >= 0; --x) {
        if (r.parent[x] == WatershedDirSeed) continue;
        const auto c = choose<typename Form::Label, true, CandE>(r, x, a, a, levelKeyOf(r.src[x]));
        if (c.key < r.key[x]) take(r, x, c);
    }
}

// The three passes of one family.
template <class Label>
struct DistancePasses {
    void (*first)(const DistanceFlood<Label>&, int, int);
    int (*full)(const DistanceFlood<Label>&, int, int, int);
    int (*relax)(const DistanceFlood<Label>&, int, int, int);
};

// Families by index: four neighbours, eight neighbours, eikonal.
constexpr DistancePasses<uint16_t> kPasses16u[] = {
    {watershedFirstPass4_8u16u_C1, watershedFullPass4_8u16u_C1, watershedRelaxPass4_8u16u_C1},
    {watershedFirstPass8_8u16u_C1, watershedFullPass8_8u16u_C1, watershedRelaxPass8_8u16u_C1},
    {watershedFirstPassEikonal_8u16u_C1, watershedFullPassEikonal_8u16u_C1, watershedRelaxPassEikonal_8u16u_C1},
};
constexpr DistancePasses<uint8_t> kPasses8u[] = {
    {distanceInitPass_4Con_8u_C1IR, distanceFirstUpPass_4Con_8u_C1IR, distanceRepeatPass_4Con_8u_C1IR},
    {distanceInitPass_8Con_8u_C1IR, distanceFirstUpPass_8Con_8u_C1IR, distanceRepeatPass_8Con_8u_C1IR},
    {distanceInitPass_Eikonal_8u_C1IR, distanceFirstUpPass_Eikonal_8u_C1IR, distanceRepeatPass_Eikonal_8u_C1IR},
};

// The family and its weights (a, d) by norm; a one-pixel-wide ROI has only
// vertical neighbours and counts steps.
struct FamilyChoice {
    int index;
    int32_t orthogonal, diagonal;
};
FamilyChoice familyFor(NormCode norm, int width) {
    if (width == 1) return {0, 0, 0};
    switch (norm) {
        case NormInf: return {1, 0, 0};
        case NormL2: return {1, 10, 14};
        case NormEikonal: return {2, kEikonalWeight, 0};
        default: return {0, 0, 0};
    }
}

// Top row, first pass down, full pass up, then relaxation passes down and
// up until an upward one changes nothing. Returns the number of relaxation
// pass pairs.
template <class Label, class TopRow>
int floodByDistance(const uint8_t* pSrc, int srcStep, Label* pMarker, int markerStep, ImageSize roi, NormCode norm,
                    const DistanceFloodWork& work, const DistancePasses<Label>* passes, const TopRow* topRows) {
    const FamilyChoice fam = familyFor(norm, roi.width);
    const int64_t M = markerStep / int64_t(sizeof(Label));
    const DistanceFlood<Label> f{pSrc,       srcStep,        pMarker,       M,
                                 roi.width,  roi.height,     work,          fam.orthogonal,
                                 fam.diagonal, {0, 1, 1 - M, -M, -M - 1, -1, M - 1, M, M + 1, 0}};
    const DistancePasses<Label>& p = passes[fam.index];
    topRows[fam.index](f);
    const int h = roi.height;
    if (h == 1) return 0;
    p.first(f, 1, h - 1);
    p.full(f, h - 2, 0, -1);
    int pairs = 0;
    int changed;
    do {
        p.relax(f, 1, h - 1, 1);
        changed = p.relax(f, h - 2, 0, -1);
        ++pairs;
    } while (changed != 0);
    return pairs;
}

using Four16u = DistanceForm<uint16_t, Family::Four, true>;
using Eight16u = DistanceForm<uint16_t, Family::Eight, false>;
using Eikonal16u = DistanceForm<uint16_t, Family::Eikonal, true>;
using Four8u = DistanceForm<uint8_t, Family::Four, false>;
using Eight8u = DistanceForm<uint8_t, Family::Eight, false>;
using Eikonal8u = DistanceForm<uint8_t, Family::Eikonal, false>;

using TopRow16u = void (*)(const DistanceFlood<uint16_t>&);
using TopRow8u = void (*)(const DistanceFlood<uint8_t>&);
constexpr TopRow16u kTopRow16u[] = {topRow<Four16u>, topRow<Eight16u>, topRow<Eikonal16u>};
constexpr TopRow8u kTopRow8u[] = {topRow<Four8u>, topRow<Eight8u>, topRow<Eikonal8u>};

}  // namespace

// ---------------------------------------------------------------------------
// The passes
// ---------------------------------------------------------------------------

void watershedFirstPass4_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last) { firstRows<Four16u>(f, first, last); }
void watershedFirstPass8_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last) { firstRows<Eight16u>(f, first, last); }
void watershedFirstPassEikonal_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last) { firstRows<Eikonal16u>(f, first, last); }
int watershedFullPass4_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction) { return relaxRows<Four16u, Pass::Full>(f, first, last, direction); }
int watershedFullPass8_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction) { return relaxRows<Eight16u, Pass::Full>(f, first, last, direction); }
int watershedFullPassEikonal_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction) { return relaxRows<Eikonal16u, Pass::Full>(f, first, last, direction); }
int watershedRelaxPass4_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction) { return relaxRows<Four16u, Pass::Relax>(f, first, last, direction); }
int watershedRelaxPass8_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction) { return relaxRows<Eight16u, Pass::Relax>(f, first, last, direction); }
int watershedRelaxPassEikonal_8u16u_C1(const DistanceFlood<uint16_t>& f, int first, int last, int direction) { return relaxRows<Eikonal16u, Pass::Relax>(f, first, last, direction); }

void distanceInitPass_4Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last) { firstRows<Four8u>(f, first, last); }
void distanceInitPass_8Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last) { firstRows<Eight8u>(f, first, last); }
void distanceInitPass_Eikonal_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last) { firstRows<Eikonal8u>(f, first, last); }
int distanceFirstUpPass_4Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction) { return relaxRows<Four8u, Pass::Full>(f, first, last, direction); }
int distanceFirstUpPass_8Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction) { return relaxRows<Eight8u, Pass::Full>(f, first, last, direction); }
int distanceFirstUpPass_Eikonal_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction) { return relaxRows<Eikonal8u, Pass::Full>(f, first, last, direction); }
int distanceRepeatPass_4Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction) { return relaxRows<Four8u, Pass::Relax>(f, first, last, direction); }
int distanceRepeatPass_8Con_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction) { return relaxRows<Eight8u, Pass::Relax>(f, first, last, direction); }
int distanceRepeatPass_Eikonal_8u_C1IR(const DistanceFlood<uint8_t>& f, int first, int last, int direction) { return relaxRows<Eikonal8u, Pass::Relax>(f, first, last, direction); }

// ---------------------------------------------------------------------------
// The drivers
// ---------------------------------------------------------------------------

int floodByDistance_8u_C1IR(const uint8_t* pSrc, int srcStep, uint8_t* pMarker, int markerStep, ImageSize roi,
                            NormCode norm, const DistanceFloodWork& work) {
    return floodByDistance(pSrc, srcStep, pMarker, markerStep, roi, norm, work, kPasses8u, kTopRow8u);
}

int floodByDistance_8u16u_C1IR(const uint8_t* pSrc, int srcStep, uint16_t* pMarker, int markerStep, ImageSize roi,
                               NormCode norm, const DistanceFloodWork& work) {
    return floodByDistance(pSrc, srcStep, pMarker, markerStep, roi, norm, work, kPasses16u, kTopRow16u);
}

}  // namespace kbr
