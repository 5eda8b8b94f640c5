// Plain references of the watershed engines, written from their rules on
// row-major vectors: the priority flood through one FIFO per level, the
// boundary marking walk, and the distance flood with its keys, parents,
// dirty marks and row flags. Labels are ints here; B is the label type's
// largest value. Needs only the public header, so the fuzz target checks
// against it too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "kbrcv.h"

namespace wsref {

// The key of a pixel no seed has reached yet. It lies above every level key v << 23, which is at
// most 255 << 23 = 0x7F800000, and offers taken from a reached neighbour are capped just below it.
constexpr int kUnset = 0x7FC00000;

// ---------------------------------------------------------------------------
// Priority flood
// ---------------------------------------------------------------------------

// labels: w x h row-major, rewritten in place.
inline void priorityFlood(const std::vector<uint8_t>& src, std::vector<int>& labels, int w, int h, int norm,
                          int flags, int B) {
    const int mw = w + 2;
    // The frame of B around the w x h labels is neither 0 nor a real label. So it is never flooded
    // or counted, and no neighbour lookup needs a bounds check.
    std::vector<int> map(size_t(mw) * (h + 2), B);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) map[size_t(i + 1) * mw + j + 1] = labels[size_t(i) * w + j];
    // Four-neighbour offsets come first, then the diagonals: a loop to 4 gives four-connectivity,
    // and a loop to 8 adds the corners.
    const int nb[8] = {-1, 1, -mw, mw, -mw - 1, -mw + 1, mw - 1, mw + 1};
    auto srcOf = [&](int m) { return int(src[size_t(m / mw - 1) * w + (m % mw - 1)]); };
    const int floodN = norm == NormL1 ? 4 : 8;
    const int bits = flags & 0xC0;
    // Bits 0x40 test seeds against four neighbours and label from four. 0x80 tests against eight
    // and labels from eight. 0xC0 tests against eight but labels from four.
    const int seedN = bits == 0x40 ? 4 : 8;
    const int labelN = bits == 0x80 ? 8 : 4;
    auto real = [&](int v) { return v != 0 && v != B; };
    // One FIFO per grey level: within a level, pixels come out in the order they went in, which
    // fixes the tie order between seeds of equal level.
    std::deque<int> lists[256];
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const int m = (i + 1) * mw + j + 1;
            if (map[size_t(m)] == 0) continue;
            bool open = false;
            for (int k = 0; k < floodN; ++k) open = open || map[size_t(m + nb[k])] == 0;
            // Only seeds with an unlabelled flood neighbour enter their level's list. A seed is
            // queued before the boundary check, so a seed later turned B still floods.
            if (open) lists[srcOf(m)].push_back(m);
            // Row-major order decides which of two touching seeds becomes B: the first one seen is
            // marked, and the later one then sees B, which is not real. For example, markers {1,
            // 2} with 0x40 give {B, 2}.
            if (bits != 0 && map[size_t(m)] != B)
                for (int k = 0; k < seedN; ++k) {
                    const int a = map[size_t(m + nb[k])];
                    if (real(a) && a != map[size_t(m)]) {
                        map[size_t(m)] = B;
                        break;
                    }
                }
        }
    // Pushes go to max(level, source level) and never below the current level, so the scan only
    // moves upward and never misses an entry.
    int level = 0;
    for (;;) {
        while (level < 256 && lists[level].empty()) ++level;
        if (level == 256) break;
        const int p = lists[level].front();
        lists[level].pop_front();
        for (int k = 0; k < floodN; ++k) {
            const int n = p + nb[k];
            if (map[size_t(n)] != 0) continue;
            // A pixel lower than the current level is queued at the current level, so pits are
            // filled from the level that reached them.
            lists[std::max(level, srcOf(n))].push_back(n);
            if (bits == 0) {
                // Without boundary bits the popped pixel's label passes on even when it is B:
                // markers {1, B, 0} give {1, B, B}.
                map[size_t(n)] = map[size_t(p)];
                continue;
            }
            // Labels written earlier in this same loop count, so a diagonal target sees the
            // four-neighbours of the popped pixel that were just labelled.
            std::vector<int> seen;
            for (int q = 0; q < labelN; ++q) {
                const int a = map[size_t(n + nb[q])];
                if (real(a) && std::find(seen.begin(), seen.end(), a) == seen.end()) seen.push_back(a);
            }
            // No real label around also gives B. This happens when a target is reached only
            // diagonally under the four-neighbour rule, since the reaching pixel is not among its
            // four neighbours.
            map[size_t(n)] = seen.size() == 1 ? seen[0] : B;
        }
    }
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) labels[size_t(i) * w + j] = map[size_t(i + 1) * mw + j + 1];
}

// ---------------------------------------------------------------------------
// Boundary marking
// ---------------------------------------------------------------------------

inline void markBoundaries(std::vector<int>& L, const std::vector<int32_t>& K, int w, int h, int B, bool four) {
    // A single column has no diagonal pairs, so only the four-neighbour tests run.
    if (w == 1) four = true;
    auto at = [&](int y, int x) -> int& { return L[size_t(y) * w + x]; };
    auto key = [&](int y, int x) { return K[size_t(y) * w + x]; };
    // Horizontal test of (x, x + 1) in row y: true when it marked x + 1.
    auto horizontal = [&](int y, int x) {
        // When the labels differ, the pixel with the larger key is marked, the right one on a tie.
        // Returning true lets the caller skip the pixel just marked.
        if (at(y, x) == at(y, x + 1)) return false;
        if (key(y, x) > key(y, x + 1)) {
            at(y, x) = B;
            return false;
        }
        at(y, x + 1) = B;
        return true;
    };
    // Vertical test of column x between rows y - 1 and y: true when it marked the lower pixel.
    auto vertical = [&](int y, int x) {
        // An upper pixel that is already B is left alone; on a tie the lower pixel is marked.
        if (at(y - 1, x) == B || at(y - 1, x) == at(y, x)) return false;
        if (key(y - 1, x) > key(y, x)) {
            at(y - 1, x) = B;
            return false;
        }
        at(y, x) = B;
        return true;
    };
    auto diagonal = [&](int y, int k, int x) {
        // k is the column in the row above; a pair with B on either side is skipped.
        if (at(y, x) == B || at(y - 1, k) == B || at(y - 1, k) == at(y, x)) return;
        if (key(y - 1, k) > key(y, x)) at(y - 1, k) = B;
        else at(y, x) = B;
    };
    // Row 0 has no row above, so it gets only horizontal tests.
    for (int x = 0; x < w - 1;) x += horizontal(0, x) ? 2 : 1;
    for (int y = 1; y < h; ++y) {
        int x = 0;
        while (x < w - 1) {
            // After (y, x) is marked, the horizontal test from it is skipped and the scan moves on
            // to the vertical test of x + 1.
            if (vertical(y, x)) {
                ++x;
                continue;
            }
            // A horizontal mark on x + 1 skips that column, its vertical test included. The loop
            // can then end at w instead of w - 1, which leaves the last column's vertical test
            // undone.
            x += horizontal(y, x) ? 2 : 1;
        }
        if (x == w - 1) vertical(y, w - 1);
        // Diagonals run after the whole row's straight tests, and each pixel tries its upper-left
        // pair before its upper-right one.
        if (!four)
            for (x = 0; x < w; ++x) {
                if (x >= 1) diagonal(y, x - 1, x);
                if (x <= w - 2) diagonal(y, x + 1, x);
            }
    }
}

// ---------------------------------------------------------------------------
// Distance flood
// ---------------------------------------------------------------------------

inline int eikonalCorrection(int k) { return int(std::lround(64.0 - (k + std::sqrt(8192.0 - k * k)) / 2.0)); }

// Holds everything the flood leaves, so tests can compare its bookkeeping as well as its labels
// and keys.
struct DistanceResult {
    std::vector<int> labels;
    std::vector<int32_t> keys;
    std::vector<uint8_t> dirty;     // h + 2 rows of w marks, as the flood left them
    std::vector<uint8_t> rowFlags;  // h + 2
    int pairs = 0;                  // relaxation pass pairs run
};

// keepRowChange: the full pass of the four-neighbour and eikonal families
// keeps a row's change mark for the rest of the pass (the 16-bit-label
// flood).
class DistanceFlood {
public:
    // Every parent starts at 9, a nonzero code whose step is (0, 0), which marks the pixel as not
    // a seed. Every row flag starts set, so the first repeat pass visits every row.
    DistanceFlood(const std::vector<uint8_t>& src, const std::vector<int>& labels, int w, int h, int norm,
                  bool keepRowChange)
        : w_(w), h_(h), src_(src), L_(labels), K_(size_t(w) * h, 0), P_(size_t(w) * h, 9),
          dirty_(size_t(w) * (h + 2), 0), flags_(size_t(h + 2), 1) {
        // These are the weights added per step before the +1 in offer: 0 for Inf and L1, 10
        // straight and 14 diagonal for L2, and 63 straight for eikonal. A single column always
        // takes the four-neighbour family with weight 0, whatever the norm.
        if (w == 1) fam_ = Four, a_ = 0, d_ = 0;
        else if (norm == NormInf) fam_ = Eight, a_ = 0, d_ = 0;
        else if (norm == NormL1) fam_ = Four, a_ = 0, d_ = 0;
        else if (norm == NormL2) fam_ = Eight, a_ = 10, d_ = 14;
        else fam_ = Eikonal, a_ = 63, d_ = 0;
        // Keeping the change mark applies only to the Four and Eikonal families.
        keep_ = keepRowChange && fam_ != Eight;
    }

    DistanceResult run() {
        topRow();
        int pairs = 0;
        if (h_ > 1) {
            // Rows are first filled downward from the row above. One full upward pass from row h -
            // 2 then reads the row below.
            for (int y = 1; y < h_; ++y) initRow(y);
            passRows(Full, h_ - 2, 0, -1);
            int counter;
            // Down/up pairs repeat until an upward pass changes no row; only the upward count ends
            // the loop. A single-row image stops after topRow with pairs at 0.
            do {
                passRows(Repeat, 1, h_ - 1, 1);
                counter = passRows(Repeat, h_ - 2, 0, -1);
                ++pairs;
            } while (counter != 0);
        }
        return {L_, K_, dirty_, flags_, pairs};
    }

private:
    enum Fam { Four, Eight, Eikonal };
    enum Kind { Init, Full, Repeat };
    struct Cand {
        int dy, dx;  // dy 0: own row; else the visited row
        bool diag;
        int code;
    };

    int& L(int y, int x) { return L_[size_t(y) * w_ + x]; }
    int32_t& K(int y, int x) { return K_[size_t(y) * w_ + x]; }
    int& P(int y, int x) { return P_[size_t(y) * w_ + x]; }
    uint8_t& D(int y, int x) { return dirty_[size_t(y + 1) * w_ + x]; }
    int v(int y, int x) const { return src_[size_t(y) * w_ + x]; }

    // Parent codes are 1 right, 2 up-right, 3 up, 4 up-left, 5 left, 6 down-left, 7 down and 8
    // down-right. The step tables in relax use the same numbering, and codes 0 and 9 step to the
    // pixel itself.
    static int codeOf(int dy, int dx) {
        if (dy == 0) return dx < 0 ? 5 : 1;
        if (dy < 0) return dx < 0 ? 4 : dx == 0 ? 3 : 2;
        return dx < 0 ? 6 : dx == 0 ? 7 : 8;
    }
    Cand c(int dy, int dx) const { return {dy, dx, dy != 0 && dx != 0, codeOf(dy, dx)}; }

    struct Offer {
        int32_t key;
        int label, code;
    };

    Offer offer(int y, int x, const std::vector<Cand>& list) {
        auto off = [&](const Cand& q) {
            // The sum is 64-bit, so a key near INT32_MAX plus a weight cannot wrap.
            return int64_t(K(y + q.dy, x + q.dx)) + (q.diag ? d_ : a_);
        };
        size_t best = 0;
        int64_t m = off(list[0]);
        // The eikonal horizontal/vertical pair is combined rather than chosen between: when the
        // two offers lie within 63 of each other, the smaller one drops by the correction. Equal
        // offers k + 63 give k + 63 - 19 + 1 = k + 45 after the step below.
        if (fam_ == Eikonal && list.size() == 2) {
            // list = {horizontal, vertical}
            const int64_t oh = off(list[0]), ov = off(list[1]);
            best = ov < oh ? 1 : 0;
            m = std::min(oh, ov);
            const int64_t M = std::max(oh, ov);
            if (M - m <= 63) m -= eikonalCorrection(int(M - m));
        } else {
            // A strict less-than keeps the earliest candidate on a tie, so list order decides
            // ties, for example left before vertical.
            for (size_t i = 1; i < list.size(); ++i)
                if (off(list[i]) < m) m = off(list[i]), best = i;
        }
        const Cand& q = list[best];
        const int32_t qk = K(y + q.dy, x + q.dx);
        // The result is one step beyond the best offer. The cap keeps keys from a reached
        // neighbour below kUnset and all keys within int32, and then the key is raised to the
        // pixel's own level key. Under L1, a neighbour at 200 << 23 into level 50 gives (200 <<
        // 23) + 1, while a neighbour at 10 << 23 into level 200 gives 200 << 23.
        int64_t n = m + 1;
        n = std::min<int64_t>(n, qk < kUnset ? kUnset - 1 : INT32_MAX);
        n = std::max<int64_t>(n, int64_t(v(y, x)) << 23);
        // The label and parent code come from the chosen candidate, even when the correction mixed
        // in the other offer.
        return {int32_t(n), L(y + q.dy, x + q.dx), q.code};
    }

    void assign(int y, int x, const Offer& o) { L(y, x) = o.label, K(y, x) = o.key, P(y, x) = o.code; }

    void load(int y) {
        for (int x = 0; x < w_; ++x) {
            // Seeds take their own level key and parent 0. Non-seeds get kUnset but keep their
            // nonzero parent.
            if (L(y, x) != 0) K(y, x) = v(y, x) << 23, P(y, x) = 0;
            else K(y, x) = kUnset;
        }
    }

    void topRow() {
        load(0);
        // The left-to-right sweep assigns from the left neighbour outright. The right-to-left
        // sweep replaces only strictly smaller keys, so equal offers stay with the left seed.
        for (int x = 1; x < w_; ++x)
            if (P(0, x) != 0) assign(0, x, offer(0, x, {c(0, -1)}));
        for (int x = w_ - 2; x >= 0; --x)
            if (P(0, x) != 0) {
                const Offer o = offer(0, x, {c(0, 1)});
                if (o.key < K(0, x)) assign(0, x, o);
            }
    }

    // The candidate list of a pixel; vy = -1 (row above) or +1 (row below).
    std::vector<Cand> forwardList(Kind kind, int vy, int x) const {
        // Column 0 takes only the vertical candidate: it has no left neighbour and no diagonals.
        if (x == 0) return {c(vy, 0)};
        if (fam_ == Four || fam_ == Eikonal) return {c(0, -1), c(vy, 0)};
        if (x == w_ - 1) return {c(0, -1), c(vy, -1), c(vy, 0)};
        // In the upward repeat pass the lower-right diagonal comes before the vertical and
        // lower-left ones, so ties go lower-right. The other passes list the left-hand diagonal
        // first.
        if (kind == Repeat && vy > 0) return {c(0, -1), c(vy, 1), c(vy, 0), c(vy, -1)};
        return {c(0, -1), c(vy, -1), c(vy, 0), c(vy, 1)};
    }
    std::vector<Cand> backwardList(Kind kind, int vy) const {
        // The backward sweep uses the right neighbour, plus the vertical one in the eikonal family
        // and in the eight-neighbour initial fill.
        if (fam_ == Eikonal || (fam_ == Eight && kind == Init)) return {c(0, 1), c(vy, 0)};
        return {c(0, 1)};
    }

    void initRow(int y) {
        load(y);
        for (int x = 0; x < w_; ++x)
            if (P(y, x) != 0) assign(y, x, offer(y, x, forwardList(Init, -1, x)));
        for (int x = w_ - 2; x >= 0; --x)
            if (P(y, x) != 0) {
                const Offer o = offer(y, x, backwardList(Init, -1));
                if (o.key < K(y, x)) assign(y, x, o);
            }
    }

    bool relax(int y, int x, const Offer& o) {
        bool changed = false;
        // A strictly smaller key is taken. Otherwise the pixel re-reads its parent's label, which
        // an earlier change may have altered.
        if (o.key < K(y, x)) {
            assign(y, x, o);
            changed = true;
        } else {
            static const int dy[10] = {0, 0, -1, -1, -1, 0, 1, 1, 1, 0};
            static const int dx[10] = {0, 1, 1, 0, -1, -1, -1, 0, 1, 0};
            const int p = P(y, x);
            const int pl = L(y + dy[p], x + dx[p]);
            if (pl != L(y, x)) L(y, x) = pl, changed = true;
        }
        if (changed) {
            // A change marks the neighbours dirty, diagonals only in the Eight family. Row offsets
            // -1 and h land in the extra rows of the dirty array, which D shifts down by one row.
            for (int ny = -1; ny <= 1; ++ny)
                for (int nx = -1; nx <= 1; ++nx) {
                    if ((ny == 0 && nx == 0) || x + nx < 0 || x + nx >= w_) continue;
                    if (fam_ != Eight && ny != 0 && nx != 0) continue;
                    D(y + ny, x + nx) = 1;
                }
        }
        // Clearing comes last, so the pixel's own mark ends up off even when the pixel changed.
        D(y, x) = 0;
        return changed;
    }

    int passRows(Kind kind, int first, int last, int direction) {
        // A one-row range takes its direction from `direction`. Downward passes read the row above
        // (vy -1), and upward passes the row below.
        const bool down = first < last || (first == last && direction > 0);
        const int vy = down ? -1 : 1;
        int counter = 0;
        bool c = false;
        for (int y = first;; y += down ? 1 : -1) {
            // Flags are stored one row down, so row -1 and row h have slots.
            if (kind == Full || flags_[size_t(y + 1)] != 0) {
                // With keep_ set in a full pass, c is never reset, so once a row changes every
                // later row counts. The four-row pass test counts 3 there against 1 elsewhere.
                if (!(kind == Full && keep_)) c = false;
                auto visit = [&](int x, const std::vector<Cand>& list) {
                    // The full pass visits every non-seed; the repeat pass visits only dirty
                    // pixels.
                    const bool go = kind == Full ? P(y, x) != 0 : D(y, x) != 0;
                    if (go && relax(y, x, offer(y, x, list))) c = true;
                };
                for (int x = 0; x < w_; ++x) visit(x, forwardList(kind, vy, x));
                for (int x = w_ - 2; x >= 0; --x) visit(x, backwardList(kind, vy));
                flags_[size_t(y + 1)] = 0;
                // A changed row flags the rows above and below it and adds one to the count; its
                // own flag was just cleared.
                if (c) flags_[size_t(y)] = 1, flags_[size_t(y + 2)] = 1, ++counter;
            }
            if (y == last) break;
        }
        return counter;
    }

    int w_, h_;
    std::vector<uint8_t> src_;
    std::vector<int> L_;
    std::vector<int32_t> K_;
    std::vector<int> P_;
    std::vector<uint8_t> dirty_, flags_;
    Fam fam_ = Four;
    // Straight and diagonal step weights.
    int a_ = 0, d_ = 0;
    bool keep_ = false;
};

// ---------------------------------------------------------------------------
// Random inputs: few levels (plateaus), sparse seeds of few labels
// ---------------------------------------------------------------------------

struct SmallCase {
    int w, h;
    std::vector<uint8_t> src;
    std::vector<int> labels;
};

// levels: the grey values to draw from; seedPermille: share of seeds;
// labelCount: labels 1..labelCount; boundaryPermille: share of B markers.
// rng.uniformInt(lo, hi) draws from [lo, hi].
template <class Rng>
SmallCase randomCase(Rng& rng, int maxW, int maxH, const std::vector<int>& levels, int seedPermille,
                            int labelCount, int boundaryPermille, int B) {
    SmallCase c;
    // Both sizes are drawn starting from 1, so single rows and single columns occur.
    c.w = int(rng.uniformInt(1, maxW));
    c.h = int(rng.uniformInt(1, maxH));
    const size_t n = size_t(c.w) * c.h;
    c.src.resize(n);
    c.labels.assign(n, 0);
    // Repeated entries weight the draw: {3, 3, 9, 200} gives 3 half the time.
    for (auto& s : c.src) s = uint8_t(levels[size_t(rng.uniformInt(0, int64_t(levels.size()) - 1))]);
    for (auto& l : c.labels) {
        const int r = int(rng.uniformInt(0, 999));
        // r runs over 0..999: values below seedPermille give a seed, and the next boundaryPermille
        // values give B. With 30 and 40, r < 30 gives a seed and 30..69 gives B.
        if (r < seedPermille) l = int(rng.uniformInt(1, labelCount));
        else if (r < seedPermille + boundaryPermille) l = B;
    }
    return c;
}

}  // namespace wsref
