// Row routines of the bordered Canny detector: integer derivatives, kept
// magnitudes and direction codes of one image row, eight pixels at a time
// in 16-bit lanes (every 8-bit derivative fits); the columns that need the
// border rule, and rows too short for a vector, one at a time by the same
// formulas. Then the suppression of one row four pixels at a time, and the
// edge tracing that grows the edges through the candidate map.
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "core/rows.h"
#include "feature/canny_border.h"

namespace kbr {
namespace {

// Pixel x of a source row, columns beyond the ROI by the border rule.
inline int32_t pixelAt(const CannySourceRow& r, int64_t x, const CannyRowSettings& s) {
    // A constant row gives the border value in every column, including columns beyond the ROI, so
    // its row pointer is never read.
    if (r.constant) return s.value;
    // Only the low four bits of the border word are compared with the border kind; the read flags
    // are tested on their own.
    const bool fixed = (s.border & 0xF) == BorderFixedValue;
    // A column left of the ROI comes from memory only when the left flag is set. Otherwise it is
    // the fixed value, or, for a repeated edge, column 0: in a 5x5 window, x = -2 and x = -1 both
    // read column 0.
    if (x < 0 && !(s.border & BorderReadLeft)) {
        if (fixed) return s.value;
        x = 0;
    } else if (x >= s.width && !(s.border & BorderReadRight)) {
        if (fixed) return s.value;
        x = s.width - 1;
    }
    return r.row[x];
}

// The magnitude, kept or 0, and the code of one pixel.
inline void finishPixel(int32_t dx, int32_t dy, const CannyRowSettings& s, float* mag, uint8_t* code) {
    // The absolute values become floats without rounding, because 8-bit derivatives are far below
    // 2^24.
    const float ax = float(dx < 0 ? -dx : dx), ay = float(dy < 0 ? -dy : dy);
    const float kept = cannyKeptMagnitude(dx, dy, s);
    // Code 4 is left in place when the kept magnitude is 0, so pixels below the threshold are
    // never tested for direction.
    uint8_t c = CannyDirectionDiagonal;
    if (kept != 0.0f) {
        // Worked cases: dx = 10, dy = -3 gives t ≈ 4.14, and 3 < t gives 1. dx = 4, dy = -9 gives
        // (ax + ax) + t ≈ 9.66; 9 is not above that and not below t ≈ 1.66; the signs differ, so
        // 2.
        const float t = cannyTan22 * ax;
        if (ay > (ax + ax) + t) c = CannyDirectionVertical;
        else if (ay < t) c = CannyDirectionHorizontal;
        else c = (dx < 0) == (dy < 0) ? CannyDirectionDiagonal : CannyDirectionAntiDiagonal;
    }
    *mag = kept;
    *code = c;
}

// Four lanes of the same.
inline void finishLanes(__m128i dx, __m128i dy, const CannyRowSettings& s, float* mag, __m128i& codes) {
    // AND-NOT with -0.0 clears each lane's sign bit, which gives |dx| and |dy|.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 ax = _mm_andnot_ps(sign, _mm_cvtepi32_ps(dx)), ay = _mm_andnot_ps(sign, _mm_cvtepi32_ps(dy));
    const __m128 m = s.l2 ? _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay))) : _mm_add_ps(ax, ay);
    // keep is all-ones where m > low. ANDing with it turns every other lane into +0.0, so a
    // magnitude equal to low is dropped, as in cannyKeptMagnitude.
    const __m128 keep = _mm_cmpgt_ps(m, _mm_set1_ps(s.low));
    _mm_storeu_ps(mag, _mm_and_ps(keep, m));
    const __m128 t = _mm_mul_ps(_mm_set1_ps(cannyTan22), ax);
    const __m128i vertical = _mm_castps_si128(_mm_cmpgt_ps(ay, _mm_add_ps(_mm_add_ps(ax, ax), t)));
    const __m128i horizontal = _mm_castps_si128(_mm_cmplt_ps(ay, t));
    // The sign bit of dx ^ dy is clear when both have the same sign, with 0 counting as
    // non-negative. A signed compare against -1 then gives all-ones lanes.
    const __m128i same = _mm_cmpgt_epi32(_mm_xor_si128(dx, dy), _mm_set1_epi32(-1));
    // 2 + 2 * same, then horizontal 1, then vertical 3; 4 where not kept.
    __m128i c = _mm_sub_epi32(_mm_set1_epi32(2), _mm_add_epi32(same, same));
    // same is -1 or 0, so c starts as 4 or 2. Horizontal and vertical can never both hold, because
    // vertical needs ay > (ax + ax) + t >= t while horizontal needs ay < t. The order of the two
    // blends therefore does not matter.
    c = _mm_or_si128(_mm_and_si128(horizontal, _mm_set1_epi32(1)), _mm_andnot_si128(horizontal, c));
    c = _mm_or_si128(_mm_and_si128(vertical, _mm_set1_epi32(3)), _mm_andnot_si128(vertical, c));
    const __m128i kept = _mm_castps_si128(keep);
    // A lane whose magnitude was not kept takes 4, whatever its direction.
    codes = _mm_or_si128(_mm_and_si128(kept, c), _mm_andnot_si128(kept, _mm_set1_epi32(4)));
}

// Eight 16-bit derivatives of each kind: magnitudes and codes of 8 pixels.
inline void finishEight(__m128i dx, __m128i dy, const CannyRowSettings& s, float* mag, uint8_t* code) {
    __m128i lo, hi;
    // Unpacking a 16-bit lane with itself and shifting it right by 16 sign-extends each derivative
    // to 32 bits. Pixels 0 to 3 fill mag[0 ... 3] and pixels 4 to 7 fill mag[4 ... 7].
    finishLanes(_mm_srai_epi32(_mm_unpacklo_epi16(dx, dx), 16), _mm_srai_epi32(_mm_unpacklo_epi16(dy, dy), 16), s,
                mag, lo);
    finishLanes(_mm_srai_epi32(_mm_unpackhi_epi16(dx, dx), 16), _mm_srai_epi32(_mm_unpackhi_epi16(dy, dy), 16), s,
                mag + 4, hi);
    // Codes 1 to 4 pass both saturating packs unchanged, so the low eight bytes are the eight
    // codes in column order.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(code), bytes);
}

// Eight pixels of a source row from column x + offset, widened to 16 bits.
inline __m128i eight(const CannySourceRow& r, int64_t x, const CannyRowSettings& s) {
    if (r.constant) return _mm_set1_epi16(int16_t(s.value));
    // This reads bytes x to x + 7 unaligned. cannyRow calls it with x as low as -R, and with x + 7
    // up to w - 1 + R, only where the read flags put those columns in memory.
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.row + x)), _mm_setzero_si128());
}

// The columns the vector body may cover: those whose neighbours lie in the
// ROI or beyond a side read from memory.
template <int R>
void cannyRow(const CannySourceRow* rows, const CannyRowSettings& s, float* mag, uint8_t* codes) {
    const int64_t w = s.width;
    // Without the left flag, the first R columns need pixels left of the ROI, so they take the
    // scalar path by the border rule.
    const int64_t x0 = s.border & BorderReadLeft ? 0 : R;
    // A block at x reads up to column x + 7 + R, which must stay within w - 1 when the right side
    // is not in memory. Example, w = 20, R = 1, no flags: x0 = 1 and x1 = 19; column 0 is scalar,
    // blocks start at 1 and 9, and columns 17 to 19 are scalar.
    const int64_t x1 = s.border & BorderReadRight ? w : w - R;
    auto scalar = [&](int64_t x) {
        int32_t dx = 0, dy = 0;
        if constexpr (R == 1) {
            // The Scharr weights are 3, 10, 3 across the smoothing direction; the Sobel weights
            // are 1, 2, 1.
            const int32_t k0 = s.scharr ? 3 : 1, k1 = s.scharr ? 10 : 2;
            auto p = [&](int i, int j) { return pixelAt(rows[j + 1], x + i, s); };
            // p(i, j) is column offset i in window row j. dx is right minus left and dy is below
            // minus above, each weighted k0, k1, k0.
            dx = k0 * (p(1, -1) - p(-1, -1)) + k1 * (p(1, 0) - p(-1, 0)) + k0 * (p(1, 1) - p(-1, 1));
            dy = k0 * (p(-1, 1) - p(-1, -1)) + k1 * (p(0, 1) - p(0, -1)) + k0 * (p(1, 1) - p(1, -1));
        } else {
            constexpr int32_t a[5] = {1, 4, 6, 4, 1}, b[5] = {-1, -2, 0, 2, 1};
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) {
                    // For dx, the window row j carries the smoothing weight a and the column i the
                    // difference weight b; dy swaps the two.
                    const int32_t v = pixelAt(rows[j + 2], x + i, s);
                    dx += a[j + 2] * b[i + 2] * v;
                    dy += a[i + 2] * b[j + 2] * v;
                }
        }
        finishPixel(dx, dy, s, mag + x, codes + x);
    };
    int64_t x = 0;
    // The test x < w also covers rows narrower than R, which then finish here.
    for (; x < x0 && x < w; ++x) scalar(x);
    // When x1 < 8, no block fits and the whole row takes the scalar path.
    for (; x + 8 <= x1; x += 8) {
        __m128i dx, dy;
        if constexpr (R == 1) {
            const CannySourceRow &u = rows[0], &m = rows[1], &d = rows[2];
            const __m128i ul = eight(u, x - 1, s), dl = eight(d, x - 1, s), ml = eight(m, x - 1, s);
            const __m128i ur = eight(u, x + 1, s), dr = eight(d, x + 1, s), mr = eight(m, x + 1, s);
            // The centre column's difference, below minus above, which gets the middle weight in
            // dy.
            const __m128i dc = _mm_sub_epi16(eight(d, x, s), eight(u, x, s));
            const __m128i sideX = _mm_add_epi16(_mm_sub_epi16(ur, ul), _mm_sub_epi16(dr, dl));
            const __m128i sideY = _mm_add_epi16(_mm_sub_epi16(dl, ul), _mm_sub_epi16(dr, ur));
            const __m128i midX = _mm_sub_epi16(mr, ml);
            if (s.scharr) {
                // The largest Scharr |dx| is 3 * 2 * 255 + 10 * 255 = 4080, so 16-bit lanes do not
                // overflow.
                dx = _mm_add_epi16(_mm_mullo_epi16(sideX, _mm_set1_epi16(3)), _mm_mullo_epi16(midX, _mm_set1_epi16(10)));
                dy = _mm_add_epi16(_mm_mullo_epi16(sideY, _mm_set1_epi16(3)), _mm_mullo_epi16(dc, _mm_set1_epi16(10)));
            } else {
                // For Sobel, the middle terms are doubled by adding each to itself.
                dx = _mm_add_epi16(sideX, _mm_add_epi16(midX, midX));
                dy = _mm_add_epi16(sideY, _mm_add_epi16(dc, dc));
            }
        } else {
            // Column sums V (smoothing down the column) and differences D
            // (below minus above) at the five offsets.
            __m128i V[5], D[5];
            for (int i = 0; i < 5; ++i) {
                const __m128i r0 = eight(rows[0], x + i - 2, s), r1 = eight(rows[1], x + i - 2, s);
                const __m128i r2 = eight(rows[2], x + i - 2, s), r3 = eight(rows[3], x + i - 2, s);
                const __m128i r4 = eight(rows[4], x + i - 2, s);
                const __m128i inner = _mm_add_epi16(r1, r3);
                // V = r0 + 4 (r1 + r3) + 6 r2 + r4, which is at most 16 * 255 = 4080.
                V[i] = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(r0, r4), _mm_slli_epi16(inner, 2)),
                                     _mm_mullo_epi16(r2, _mm_set1_epi16(6)));
                const __m128i near = _mm_sub_epi16(r3, r1);
                // D = (r4 - r0) + 2 (r3 - r1), the difference weights -1, -2, 0, 2, 1 down the
                // column.
                D[i] = _mm_add_epi16(_mm_sub_epi16(r4, r0), _mm_add_epi16(near, near));
            }
            const __m128i near = _mm_sub_epi16(V[3], V[1]);
            // dx = (V4 - V0) + 2 (V3 - V1). Its size is at most 6 * 4080 = 24480, which still fits
            // in int16.
            dx = _mm_add_epi16(_mm_sub_epi16(V[4], V[0]), _mm_add_epi16(near, near));
            // dy smooths the column differences across the five columns with 1, 4, 6, 4, 1.
            dy = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(D[0], D[4]), _mm_slli_epi16(_mm_add_epi16(D[1], D[3]), 2)),
                               _mm_mullo_epi16(D[2], _mm_set1_epi16(6)));
        }
        finishEight(dx, dy, s, mag + x, codes + x);
    }
    // This covers the right-border columns and any tail shorter than eight pixels.
    for (; x < w; ++x) scalar(x);
}

}  // namespace

float cannyKeptMagnitude(int32_t dx, int32_t dy, const CannyRowSettings& s) {
    const float ax = float(dx < 0 ? -dx : dx), ay = float(dy < 0 ? -dy : dy);
    // The square root of the float sum: the double root rounded to float is
    // the correctly rounded float root, which sqrtss gives directly.
    const float m = s.l2 ? _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(ax * ax + ay * ay))) : ax + ay;
    // A magnitude equal to the low threshold gives 0.
    return m > s.low ? m : 0.0f;
}

void cannyBorderRow3x3_8u(const CannySourceRow rows[3], const CannyRowSettings& s, float* mag, uint8_t* codes) {
    // R is the window radius: 1 for 3x3.
    cannyRow<1>(rows, s, mag, codes);
}

void cannyBorderRow5x5_8u(const CannySourceRow rows[5], const CannyRowSettings& s, float* mag, uint8_t* codes) {
    // The radius is 2 for the 5x5 window.
    cannyRow<2>(rows, s, mag, codes);
}

namespace {

// Survivors among four pixels from x, and those above the high threshold,
// as lane masks.
inline void suppressFour(const float* mag, const float* above, const float* below, const uint8_t* codes, int64_t x,
                         __m128 high, __m128i& survive, __m128i& strong) {
    const __m128 m = _mm_loadu_ps(mag + x);
    int32_t packed;
    // memcpy reads the four code bytes without an alignment requirement; the two unpacks widen
    // each byte to a 32-bit lane.
    std::memcpy(&packed, codes + x, 4);
    const __m128i z = _mm_setzero_si128();
    const __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), z), z);
    const __m128 is1 = _mm_castsi128_ps(_mm_cmpeq_epi32(c, _mm_set1_epi32(1)));
    const __m128 is2 = _mm_castsi128_ps(_mm_cmpeq_epi32(c, _mm_set1_epi32(2)));
    const __m128 is3 = _mm_castsi128_ps(_mm_cmpeq_epi32(c, _mm_set1_epi32(3)));
    auto pick = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
    // All candidate neighbours are loaded, then blended per lane: code 1 takes the left pixel, 2
    // above right, 3 above, and any other code above left.
    const __m128 a = pick(is1, _mm_loadu_ps(mag + x - 1),
                          pick(is2, _mm_loadu_ps(above + x + 1),
                               pick(is3, _mm_loadu_ps(above + x), _mm_loadu_ps(above + x - 1))));
    // The second neighbour follows the same choice: right, below left, below, or below right.
    const __m128 b = pick(is1, _mm_loadu_ps(mag + x + 1),
                          pick(is2, _mm_loadu_ps(below + x - 1),
                               pick(is3, _mm_loadu_ps(below + x), _mm_loadu_ps(below + x + 1))));
    // m > a >= 0 also rules out m = 0.
    const __m128 plateau = _mm_and_ps(_mm_or_ps(is1, is3), _mm_cmpeq_ps(m, b));
    // A lane survives when m > a, and either m > b or the plateau case of codes 1 and 3 holds.
    const __m128 kept = _mm_and_ps(_mm_cmpgt_ps(m, a), _mm_or_ps(_mm_cmpgt_ps(m, b), plateau));
    survive = _mm_castps_si128(kept);
    // Only survivors can be strong.
    strong = _mm_castps_si128(_mm_and_ps(kept, _mm_cmpgt_ps(m, high)));
}

inline __m128i bytesOf(__m128i a, __m128i b, __m128i c, __m128i d) {
    // Signed saturation turns each -1 lane into 0xFF and each 0 lane into 0x00, giving 16 bytes in
    // column order.
    return _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

}  // namespace

int64_t cannySuppressRow(const float* mag, const float* above, const float* below, uint8_t* codes, int64_t width,
                         float high, int64_t rowOffset, uint32_t* stack, int64_t count) {
    // Sixteen pixels at a time: the new map bytes by masks, the strong ones
    // pushed in column order.
    const __m128 vhigh = _mm_set1_ps(high);
    int64_t x = 0;
    for (; x + 16 <= width; x += 16) {
        // The OR of the bit patterns is zero only when all 16 magnitudes are +0.0. Such a block is
        // skipped, and its bytes keep their direction codes.
        const __m128 any = _mm_or_ps(_mm_or_ps(_mm_loadu_ps(mag + x), _mm_loadu_ps(mag + x + 4)),
                                     _mm_or_ps(_mm_loadu_ps(mag + x + 8), _mm_loadu_ps(mag + x + 12)));
        if (_mm_movemask_ps(_mm_cmpneq_ps(any, _mm_setzero_ps())) == 0) continue;
        __m128i s[4], g[4];
        for (int k = 0; k < 4; ++k) suppressFour(mag, above, below, codes, x + 4 * k, vhigh, s[k], g[k]);
        const __m128i survive = bytesOf(s[0], s[1], s[2], s[3]), strong = bytesOf(g[0], g[1], g[2], g[3]);
        __m128i* at = reinterpret_cast<__m128i*>(codes + x);
        // The mark byte is 0x80, or 0xC0 where strong.
        const __m128i mark = _mm_or_si128(_mm_set1_epi8(char(CannyCandidateMark)),
                                          _mm_and_si128(strong, _mm_set1_epi8(0x40)));
        // Survivors take the mark; every other byte is reloaded and written back unchanged.
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(survive, mark), _mm_andnot_si128(survive, _mm_loadu_si128(at))));
        // movemask gives one bit per byte. ctz takes the lowest column first, so strong pixels are
        // pushed in ascending order, and bits &= bits - 1 clears the bit just taken.
        for (unsigned bits = unsigned(_mm_movemask_epi8(strong)); bits; bits &= bits - 1)
            stack[count++] = uint32_t(rowOffset + x + __builtin_ctz(bits));
    }
    // Fewer than 16 columns remain here.
    for (; x < width; ++x) {
        const float m = mag[x];
        if (m == 0.0f) continue;
        float a, b;
        switch (codes[x]) {
        case CannyDirectionHorizontal: a = mag[x - 1], b = mag[x + 1]; break;
        case CannyDirectionAntiDiagonal: a = above[x + 1], b = below[x - 1]; break;
        case CannyDirectionVertical: a = above[x], b = below[x]; break;
        // Code 4 falls to the default case. codes[x] still holds a direction code, because marks
        // are written only at x itself.
        default: a = above[x - 1], b = below[x + 1]; break;
        }
        const bool plateau = (codes[x] == CannyDirectionHorizontal || codes[x] == CannyDirectionVertical) && m == b;
        if (!(m > a && (m > b || plateau))) continue;
        if (m > high) {
            // A strong pixel is pushed with its map offset, rowOffset + x, for growing.
            codes[x] = CannyEdgeMark;
            stack[count++] = uint32_t(rowOffset + x);
        } else {
            codes[x] = CannyCandidateMark;
        }
    }
    return count;
}

void cannyTraceEdges_8u_C1R(uint8_t* map, ImageSize roi, uint32_t* stack, int64_t count, uint8_t* pDst,
                            int32_t dstStep) {
    // The one-pixel frame on every side of the map keeps each neighbour offset of an ROI pixel,
    // such as -stride - 1, inside the map.
    const int64_t w = roi.width, h = roi.height, stride = w + 2;
    // Only bytes equal to CannyCandidateMark are accepted; zeros, direction codes and edge marks
    // are refused. Rewriting an accepted byte to CannyEdgeMark makes sure each offset is accepted
    // at most once.
    cannyGrowEdges(stack, count, stride, [map](int64_t at) {
        if (map[at] != CannyCandidateMark) return false;
        map[at] = CannyEdgeMark;
        return true;
    });
    const __m128i edge = _mm_set1_epi8(char(CannyEdgeMark));
    for (int64_t y = 0; y < h; ++y) {
        // ROI row y sits at map row y + 1, column 1, because of the frame.
        const uint8_t* m = map + (y + 1) * stride + 1;
        uint8_t* d = rowAt(pDst, y, dstStep);
        int64_t x = 0;
        // Byte equality gives 0xFF, which is 255, on edge marks and 0 elsewhere.
        for (; x + 16 <= w; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                             _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x)), edge));
        for (; x < w; ++x) d[x] = m[x] == CannyEdgeMark ? 255 : 0;
    }
}

}  // namespace kbr
