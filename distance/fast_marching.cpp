// Fast-marching distance map: the eikonal equation |grad D| = 1 solved on the
// pixel grid with first-order upwind differences, by two row passes and then
// alternating downward and upward sweeps that revisit only what a change can
// have reached (direction bits per pixel, a flag per row, and a carry from
// one visited pixel to the next), until a sweep changes nothing.
//
// The sweeps end: outside values only fall and inside values only rise, and
// both are bounded, so every pixel changes finitely often.
#include <bit>
#include <cstdint>

#include <xmmintrin.h>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/memory.h"
#include "distance/fast_marching_kernels.h"
#include "kbrcv/distance.h"

namespace kbr {
namespace {

// D(0, 0) of a nonzero source pixel before the first pass: a value far above
// any distance, from which a mask without zero pixels grows.
constexpr float kFarStart = 999999.0f;
// An inside pixel on the edge of the zero region: below 0 so that it counts
// as inside, and distinct from 0, which marks an inside pixel not yet reached.
constexpr float kEdge = -1e-10f;
// Band tolerance: the band limit is radius + kBandSlack, in single precision.
constexpr float kBandSlack = 1e-5f;
static_assert(std::bit_cast<uint32_t>(kFarStart) == 0x497423F0u);
static_assert(std::bit_cast<uint32_t>(kEdge) == 0xAEDBE6FFu);
static_assert(std::bit_cast<uint32_t>(kBandSlack) == 0x3727C5ACu);

// Direction bits (see the kernels' header).
constexpr uint8_t kDownLtr = 1, kDownRtl = 2, kUpLtr = 4, kUpRtl = 8;

// A pixel of the caller's destination, which may lie at any byte address:
// read and written bytewise, used like a float lvalue.
struct Pixel {
    float* p;
    operator float() const { return loadElement(p); }
    const Pixel& operator=(float v) const {
        storeElement(p, v);
        return *this;
    }
    Pixel& operator=(const Pixel&) = delete;  // would rebind, not store
};

// A destination row: d[x] is the pixel x.
struct Row {
    float* p;
    Pixel operator[](int64_t x) const { return {p + x}; }
};

inline float root(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }
inline float absolute(float x) { return x < 0.0f ? -x : x; }
inline float atLeastZero(float x) { return x > 0.0f ? x : 0.0f; }

// Outside update from the row neighbour u and the column neighbour v.
inline float updateOutside(float u, float v) {
    const float d = u - v;
    if (absolute(d) >= 1.0f) return (u < v ? u : v) + 1.0f;
    return ((u + v) + root(2.0f - d * d)) * 0.5f;
}

// Inside update on negated distances (both at most 0, not both 0; 0 is an
// inside pixel not yet reached).
inline float updateInside(float u, float v) {
    if (u == 0.0f || v == 0.0f) return (u < v ? u : v) - 1.0f;
    const float d = u - v;
    if (absolute(d) >= 1.0f) return (u > v ? u : v) - 1.0f;
    return ((u + v) - root(2.0f - d * d)) * 0.5f;
}

// Distances outside the zero region only. init* give a pixel's first value
// in the row passes, relax* lower it when the neighbours allow and report the
// change; the *1 forms have the row neighbour u only.
struct PlainRule {
    float init1(uint8_t s, float u) const { return s == 0 ? 0.0f : u + 1.0f; }
    float init(uint8_t s, float u, float v) const { return s == 0 ? 0.0f : updateOutside(u, v); }
    bool lower(Pixel d, float c) const {
        if (!(c < d)) return false;
        d = c;
        return true;
    }
    bool relax1(Pixel d, uint8_t s, float u) const { return s != 0 && lower(d, u + 1.0f); }
    bool relax(Pixel d, uint8_t s, float u, float v) const { return s != 0 && lower(d, updateOutside(u, v)); }
};

// Distances outside, and negated distances from the edge inside the zero
// region within the band limit. Inside pixels look only at neighbours that
// are inside themselves; an outside neighbour makes the pixel an edge pixel.
// edgeCounts: whether setting an edge pixel counts as a change (it does in
// the first upward sweep, even when the pixel held the edge value already).
struct BandedRule {
    float negLimit;
    bool edgeCounts;

    float band(float c) const { return c >= negLimit ? c : 0.0f; }
    bool raise(Pixel d, float c) const {
        if (!(c >= negLimit && (d == 0.0f || d < c))) return false;
        d = c;
        return true;
    }
    bool edge(Pixel d) const {
        d = kEdge;
        return edgeCounts;
    }

    float init1(uint8_t s, float u) const {
        if (s != 0) return atLeastZero(u) + 1.0f;
        if (u > 0.0f) return kEdge;
        return u < 0.0f ? band(u - 1.0f) : 0.0f;
    }
    float init(uint8_t s, float u, float v) const {
        if (s != 0) return updateOutside(atLeastZero(u), atLeastZero(v));
        if (u > 0.0f || v > 0.0f) return kEdge;
        return u < 0.0f || v < 0.0f ? band(updateInside(u, v)) : 0.0f;
    }
    bool relax1(Pixel d, uint8_t s, float u) const {
        if (s != 0) return PlainRule{}.lower(d, atLeastZero(u) + 1.0f);
        if (u > 0.0f) return edge(d);
        return u < 0.0f && raise(d, u - 1.0f);
    }
    bool relax(Pixel d, uint8_t s, float u, float v) const {
        if (s != 0) return PlainRule{}.lower(d, updateOutside(atLeastZero(u), atLeastZero(v)));
        if (u > 0.0f || v > 0.0f) return edge(d);
        return (u < 0.0f || v < 0.0f) && raise(d, updateInside(u, v));
    }
};

// The images a sweep works on, rows addressed from row 0 (guard rows -1 and
// height exist in the flags).
struct Grid {
    const uint8_t* src;
    int64_t srcStep;
    float* dst;
    int64_t dstStep;  // elements
    uint8_t* flags;
    int64_t flagStep;
    int64_t width;
    uint8_t* rows;

    const uint8_t* s(int64_t y) const { return src + y * srcStep; }
    Row d(int64_t y) const { return {dst + y * dstStep}; }
    uint8_t* f(int64_t y) const { return flags + y * flagStep; }
};

// Bits a change sets, by sweep direction: on the left and right neighbours,
// the upwind row's pixel and the next row's pixel.
struct Marks {
    uint8_t ltr, rtl;  // bits tested in the two passes
    uint8_t left, right, upwind, next;
};
constexpr Marks kDownMarks{kDownLtr, kDownRtl, kUpRtl, kUpLtr, kUpLtr | kUpRtl, kDownLtr | kDownRtl};
constexpr Marks kUpMarks{kUpLtr, kUpRtl, kDownRtl, kDownLtr, kDownLtr | kDownRtl, kUpLtr | kUpRtl};

inline void closeRow(uint8_t* rows, int64_t y, bool changed) {
    rows[y] = changed;
    rows[y - 1] |= uint8_t(changed);
    rows[y + 1] |= uint8_t(changed);
}

template <class Rule>
int32_t flaggedSweep(const Grid& g, int64_t first, int64_t end, const Rule& rule) {
    const int64_t dir = first <= end ? 1 : -1;
    const Marks& m = dir > 0 ? kDownMarks : kUpMarks;
    const int64_t w = g.width;
    bool any = false;
    bool carry = false;  // kept across pixels, passes and rows
    for (int64_t y = first; y != end; y += dir) {
        if (g.rows[y] == 0) continue;
        const uint8_t* s = g.s(y);
        const Row d = g.d(y);
        const Row du = g.d(y - dir);
        uint8_t* f = g.f(y);
        uint8_t* fu = g.f(y - dir);
        uint8_t* fn = g.f(y + dir);
        bool changed = false;
        const auto mark = [&](int64_t x) {
            if (x > 0) f[x - 1] |= m.left;
            if (x < w - 1) f[x + 1] |= m.right;
            fu[x] |= m.upwind;
            fn[x] |= m.next;
            changed = carry = true;
        };
        for (int64_t x = 0; x < w; ++x) {
            if (!carry && (f[x] & m.ltr) == 0) continue;
            f[x] &= uint8_t(~m.ltr);
            carry = false;
            if (x == 0 ? rule.relax1(d[0], s[0], du[0]) : rule.relax(d[x], s[x], du[x], d[x - 1])) mark(x);
        }
        for (int64_t x = w - 2; x >= 0; --x) {
            if (!carry && (f[x] & m.rtl) == 0) continue;
            f[x] &= uint8_t(~m.rtl);
            carry = false;
            if (rule.relax(d[x], s[x], du[x], d[x + 1])) mark(x);
        }
        closeRow(g.rows, y, changed);
        any |= changed;
    }
    return any;
}

// Rows first down to end + 1, every pixel examined; a change marks its
// neighbours for the following downward sweep.
template <class Rule>
int32_t firstUpSweep(const Grid& g, int64_t first, int64_t end, const Rule& rule) {
    const int64_t w = g.width;
    bool any = false;
    for (int64_t y = first; y > end; --y) {
        if (g.rows[y] == 0) continue;
        const uint8_t* s = g.s(y);
        const Row d = g.d(y);
        const Row below = g.d(y + 1);
        uint8_t* f = g.f(y);
        uint8_t* fb = g.f(y + 1);
        bool changed = false;
        const auto mark = [&](int64_t x, bool right) {
            if (x > 0) f[x - 1] |= kDownRtl;
            if (right) f[x + 1] |= kDownLtr;
            fb[x] |= kDownLtr | kDownRtl;
            changed = true;
        };
        if (rule.relax1(d[0], s[0], below[0])) mark(0, w > 1);
        for (int64_t x = 1; x < w; ++x)
            if (rule.relax(d[x], s[x], below[x], d[x - 1])) mark(x, x < w - 1);
        for (int64_t x = w - 2; x >= 0; --x)
            if (rule.relax(d[x], s[x], below[x], d[x + 1])) mark(x, true);
        closeRow(g.rows, y, changed);
        any |= changed;
    }
    return any;
}

Grid gridOf(const uint8_t* pSrc, int64_t srcStep, float* pDst, int64_t dstStep, uint8_t* pFlags, int64_t flagStep,
            int64_t width, uint8_t* pRows) {
    return Grid{pSrc, srcStep, pDst, dstStep, pFlags, flagStep, width, pRows};
}

BandedRule bandOf(float limit, bool edgeCounts) { return BandedRule{-limit, edgeCounts}; }

}  // namespace

int32_t fastMarchingSweep_8u32f_C1R(const uint8_t* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
                                    uint8_t* pFlags, int64_t flagStep, int64_t width, uint8_t* pRows,
                                    int64_t firstRow, int64_t endRow) {
    return flaggedSweep(gridOf(pSrc, srcStep, pDst, dstStep, pFlags, flagStep, width, pRows), firstRow, endRow,
                        PlainRule{});
}

int32_t fastMarchingSweepSigned_8u32f_C1R(const uint8_t* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
                                          uint8_t* pFlags, int64_t flagStep, int64_t width, uint8_t* pRows,
                                          int64_t firstRow, int64_t endRow, float limit) {
    return flaggedSweep(gridOf(pSrc, srcStep, pDst, dstStep, pFlags, flagStep, width, pRows), firstRow, endRow,
                        bandOf(limit, false));
}

int32_t fastMarchingUpSweep_8u32f_C1R(const uint8_t* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
                                      uint8_t* pFlags, int64_t flagStep, int64_t width, uint8_t* pRows,
                                      int64_t firstRow, int64_t endRow) {
    return firstUpSweep(gridOf(pSrc, srcStep, pDst, dstStep, pFlags, flagStep, width, pRows), firstRow, endRow,
                        PlainRule{});
}

int32_t fastMarchingUpSweepSigned_8u32f_C1R(const uint8_t* pSrc, int64_t srcStep, float* pDst, int64_t dstStep,
                                            uint8_t* pFlags, int64_t flagStep, int64_t width, uint8_t* pRows,
                                            int64_t firstRow, int64_t endRow, float limit) {
    return firstUpSweep(gridOf(pSrc, srcStep, pDst, dstStep, pFlags, flagStep, width, pRows), firstRow, endRow,
                        bandOf(limit, true));
}

namespace {

// ---------------------------------------------------------------------------
// Work buffer: direction flags from the first 32-byte boundary, rows -1 to h
// of W32 bytes (the width rounded up to 32); row flags -1 to h further on.
// ---------------------------------------------------------------------------

constexpr int64_t kFlagAlign = 32;
constexpr int64_t kGuardRows = 2;
// Rows of slack before the row flags, and the bytes per row and the constant
// of the reported size; they cover the alignment and both areas.
constexpr int64_t kRowFlagRows = 34;
constexpr int64_t kRowFlagBytesPerRow = 4;
constexpr int64_t kSizeColumns = 5;
constexpr int64_t kSizeExtra = 40;
constexpr int64_t kDstElement = sizeof(float);

struct BufferLayout {
    int64_t w32;
    int64_t rowFlags;  // offset of R(-1) from the aligned base
    int64_t size;      // bytes the caller provides
};

BufferLayout layoutOf(ImageSize roi) {
    const int64_t w32 = (int64_t(roi.width) + kFlagAlign - 1) / kFlagAlign * kFlagAlign;
    const int64_t h = roi.height;
    return {w32, (h + kRowFlagRows) * w32 + kRowFlagBytesPerRow * h,
            (h + kRowFlagRows) * (w32 + kSizeColumns) + kSizeExtra};
}

bool sizeFits(const BufferLayout& l) { return l.size <= INT32_MAX; }

template <class Rule>
void rowPasses(const Grid& g, int64_t h, const Rule& rule) {
    const int64_t w = g.width;
    {
        const uint8_t* s = g.s(0);
        const Row d = g.d(0);
        for (int64_t x = 1; x < w; ++x) d[x] = rule.init1(s[x], d[x - 1]);
        for (int64_t x = w - 2; x >= 0; --x) rule.relax1(d[x], s[x], d[x + 1]);
    }
    for (int64_t y = 1; y < h; ++y) {
        const uint8_t* s = g.s(y);
        const Row d = g.d(y);
        const Row up = g.d(y - 1);
        d[0] = rule.init1(s[0], up[0]);
        for (int64_t x = 1; x < w; ++x) d[x] = rule.init(s[x], up[x], d[x - 1]);
        for (int64_t x = w - 2; x >= 0; --x) rule.relax(d[x], s[x], up[x], d[x + 1]);
    }
    // Every row was visited: each set its own flag and its neighbours'. The
    // upward sweep starts one row above the last.
    for (int64_t y = -1; y <= h; ++y) g.rows[y] = 1;
    g.rows[h - 1] = 0;
}

// The row passes, the first upward sweep, then downward and upward flagged
// sweeps until one changes nothing. Row 0 has no upwind row in a downward
// sweep and row h - 1 none in an upward one: their flags are cleared first.
template <class Rule, class FirstUp, class Sweep>
void march(const Grid& g, int64_t h, const Rule& rule, FirstUp firstUp, Sweep sweep) {
    rowPasses(g, h, rule);
    if (!firstUp(h - 2, -1)) return;
    for (;;) {
        g.rows[0] = 0;
        if (!sweep(1, h)) return;
        g.rows[h - 1] = 0;
        if (!sweep(h - 2, -1)) return;
    }
}

StatusCode fastMarching(const uint8_t* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi, float radius,
                        uint8_t* pBuffer) {
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (srcStep < roi.width || dstStep < kDstElement * roi.width) return StatusBadStep;
    if (dstStep % kDstElement != 0) return StatusMisalignedStep;
    if (!(radius >= 0.0f)) return StatusBadArgument;
    const BufferLayout l = layoutOf(roi);
    if (!sizeFits(l)) return StatusSizeTooLarge;

    const int64_t h = roi.height;
    uint8_t* base = alignUp<uint8_t>(pBuffer, 0, kFlagAlign);
    uint8_t* rows = base + l.rowFlags;
    zero_8u(base, int((h + kGuardRows) * l.w32));
    zero_8u(rows, int(h + kGuardRows));
    const Grid g{pSrc, srcStep, pDst, dstStep / kDstElement, base + l.w32, l.w32, roi.width, rows + 1};
    g.d(0)[0] = pSrc[0] != 0 ? kFarStart : 0.0f;

    if (radius == 0.0f) {
        march(g, h, PlainRule{}, [&](int64_t first, int64_t end) {
            return fastMarchingUpSweep_8u32f_C1R(g.src, g.srcStep, g.dst, g.dstStep, g.flags, g.flagStep, g.width,
                                                 g.rows, first, end);
        }, [&](int64_t first, int64_t end) {
            return fastMarchingSweep_8u32f_C1R(g.src, g.srcStep, g.dst, g.dstStep, g.flags, g.flagStep, g.width,
                                               g.rows, first, end);
        });
        return StatusOk;
    }
    const float limit = radius + kBandSlack;
    march(g, h, bandOf(limit, false), [&](int64_t first, int64_t end) {
        return fastMarchingUpSweepSigned_8u32f_C1R(g.src, g.srcStep, g.dst, g.dstStep, g.flags, g.flagStep, g.width,
                                                   g.rows, first, end, limit);
    }, [&](int64_t first, int64_t end) {
        return fastMarchingSweepSigned_8u32f_C1R(g.src, g.srcStep, g.dst, g.dstStep, g.flags, g.flagStep, g.width,
                                                 g.rows, first, end, limit);
    });
    return StatusOk;
}

StatusCode fastMarchingBufferSize(ImageSize roi, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const BufferLayout l = layoutOf(roi);
    if (!sizeFits(l)) return StatusSizeTooLarge;
    *pBufferSize = int(l.size);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriFastMarchingGetBufferSize_8u32f_C1R(ImageSize roiSize, int* pBufferSize) { return kbr::fastMarchingBufferSize(roiSize, pBufferSize); }
KBR_API StatusCode KBR_CALL kbriFastMarching_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize, float radius, uint8_t* pBuffer) { return kbr::fastMarching(pSrc, srcStep, pDst, dstStep, roiSize, radius, pBuffer); }
