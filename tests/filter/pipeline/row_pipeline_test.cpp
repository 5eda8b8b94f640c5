// The exported row pipelines against the scalar references, bit for bit:
// odd widths, every kernel length class, anchors, accepted border words and
// side flags, pointer offsets, both store paths. Source memory beyond the
// promised reach (anchor pixels before a row, k - 1 - anchor after) holds
// random values that no correct output depends on, so a read there shows as
// a mismatch; destination rows are framed by guard bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "filter/pipeline/row_kernels.h"
#include "kbrcv.h"
#include "row_reference.h"
#include "support/bits.h"
#include "support/border_reference.h"
#include "support/cache_double.h"
#include "support/poison.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using namespace rowref;
using kbrtest::Rng;
using kbr::RowPipelineForm;

// One test configuration: width and height in pixels, kernel length k, anchor a, border word and
// divisor. The three offsets are byte shifts applied to the source base, each destination row and
// the work buffer after their alignment boundaries.
struct Case {
    int w, h, k, a, word, divisor;
    int srcOffset, dstOffset, bufOffset;
};

// Everything a reference needs about one row.
template <class Src, class Tap, class Dst>
struct RowCtx {
    // Row context handed to a form's expect: the case, its taps, the bordered sample reader for
    // one source row, that row's destination pointer, and whether the image fits the reported
    // cache.
    const Case& c;
    const std::vector<Tap>& kernel;
    std::function<Src(int64_t, int)> e;  // bordered sample u of channel ch
    const Dst* dst;                   // destination row (alignment decides splits)
    bool fits;                        // the image fits the reported cache
    // nl is the number of outputs before the interior, capped at the width; n is the number whose
    // whole window lies inside the row. For w = 10, k = 3, a = 1: nl = 1, n = 8, interior pixels 1
    // to 8. For w < k, n = 0 and no pixel is interior.
    int nl() const { return std::min(c.a, c.w); }
    int n() const { return std::max(c.w - c.k + 1, 0); }
    bool interior(int x) const { return x >= nl() && x < nl() + n(); }
    // Returns tap j's sample for output x as a float, read at bordered position x - a + j.
    std::function<float(int)> window(int x, int ch) const {
        return [this, x, ch](int j) { return float(e(int64_t(x) - c.a + j, ch)); };
    }
};

// A scale of 1 converts taps unchanged. Any other scale multiplies each tap, as the 16s references
// do with the divisor's reciprocal.
std::vector<float> asFloats(const std::vector<int16_t>& k, float scale = 1.0f) {
    std::vector<float> t;
    for (int16_t v : k) t.push_back(scale == 1.0f ? float(v) : float(v) * scale);
    return t;
}

// ---------------------------------------------------------------------------
// Forms
// ---------------------------------------------------------------------------
struct F32 {
    using Src = float;
    using Dst = float;
    using Tap = float;
    // Float forms take no divisor. Samples lie in [-100, 100] and taps in [-2, 2].
    static constexpr bool kDivisor = false;
    static Src sample(Rng& r) { return float(r.uniformReal(-100, 100)); }
    static Tap tap(Rng& r, int) { return float(r.uniformReal(-2, 2)); }
};

struct F32C1 : F32 {
    static constexpr int CH = 1;
    static constexpr RowPipelineForm form = RowPipelineForm::F32C1;
    static StatusCode run(const float* s, int step, float* const* d, ImageSize roi, const float* k, const Case& c,
                          const float* v, uint8_t* b) {
        return kbriFilterRowBorderPipeline_32f_C1R(s, step, d, roi, k, c.k, c.a, c.word, *v, b);
    }
    // The comparison is bit for bit, so each branch repeats the exact order of float additions
    // expected for that path. The path depends on k, width, anchor, side flags in the word's 0xF0
    // bits, symmetry and the lane masks.
    static void expect(const RowCtx<float, float, float>& r, std::vector<float>& out) {
        const Case& c = r.c;
        const auto& t = r.kernel;
        const bool noFlags = (c.word & 0xF0) == 0;
        const bool sym = c.k == 5 && t[0] == t[4] && t[1] == t[3];
        // Lane masks over the interior come from lanes32f, which is given the first interior
        // destination address and the fits flag, one mask for the 3-tap and one for the 5-tap
        // per-row path.
        const Mask m3 = lanes32f(r.n(), r.dst + r.nl(), r.fits, 3, true);
        const Mask m5 = lanes32f(r.n(), r.dst + r.nl(), r.fits, 5, false);
        for (int x = 0; x < c.w; ++x) {
            const auto s = r.window(x, 0);
            const float a = s(0), b = s(1), cc = c.k > 2 ? s(2) : 0, d = c.k > 3 ? s(3) : 0, e = c.k > 4 ? s(4) : 0;
            float v;
            if (c.k == 3) {
                // With 3 taps, the whole-image case (width 11 or more, anchor 1, no flags) clears
                // lane, so every output is summed in tap order. Otherwise the lanes the mask marks
                // use (t0*a + t2*c) + t1*b.
                const bool lane = !(c.w >= 11 && c.a == 1 && noFlags) && r.interior(x) && m3[x - r.nl()];
                v = lane ? (t[0] * a + t[2] * cc) + t[1] * b : tapOrder(t, s);
            } else if (c.k == 5 && c.w >= 17 && c.a == 2 && noFlags) {
                v = sym ? (t[0] * (a + e) + t[2] * cc) + t[1] * (b + d)
                        : ((t[0] * a + t[2] * cc) + t[4] * e) + (t[1] * b + t[3] * d);
            } else if (c.k == 5 && r.interior(x) && c.w > 16) {
                if (sym) v = (t[4] * (a + e) + t[3] * (b + d)) + t[2] * cc;
                else if (m5[x - r.nl()]) v = ((t[0] * a + t[3] * d) + t[4] * e) + (t[1] * b + t[2] * cc);
                else v = (t[2] * cc + t[3] * d) + ((t[0] * a + t[1] * b) + t[4] * e);
            } else if (c.k == 5) {
                v = tapOrder(t, s);
            } else {
                // Every other kernel length follows laneSplit's order.
                v = laneSplit(t, s);
            }
            out[x] = v;
        }
    }
};

struct F32C3 : F32 {
    static constexpr int CH = 3;
    static constexpr RowPipelineForm form = RowPipelineForm::F32C3;
    static StatusCode run(const float* s, int step, float* const* d, ImageSize roi, const float* k, const Case& c,
                          const float* v, uint8_t* b) {
        return kbriFilterRowBorderPipeline_32f_C3R(s, step, d, roi, k, c.k, c.a, c.word, v, b);
    }
    // Three channels expect every output of every channel in plain tap order.
    static void expect(const RowCtx<float, float, float>& r, std::vector<float>& out) {
        for (int x = 0; x < r.c.w; ++x)
            for (int ch = 0; ch < 3; ++ch) out[3 * x + ch] = tapOrder(r.kernel, r.window(x, ch));
    }
};

struct S16 {
    using Src = int16_t;
    using Dst = int16_t;
    using Tap = int16_t;
    static constexpr bool kDivisor = true;
    static Src sample(Rng& r) { return int16_t(r.uniformInt(-32768, 32767)); }
    // Taps span the full 16-bit range up to nine taps and [-3000, 3000] for longer kernels;
    // samples always span the full range.
    static Tap tap(Rng& r, int k) { return int16_t(k > 9 ? r.uniformInt(-3000, 3000) : r.uniformInt(-32768, 32767)); }
};

struct S16C1 : S16 {
    static constexpr int CH = 1;
    static constexpr RowPipelineForm form = RowPipelineForm::S16C1;
    static StatusCode run(const int16_t* s, int step, int16_t* const* d, ImageSize roi, const int16_t* k,
                          const Case& c, const int16_t* v, uint8_t* b) {
        return kbriFilterRowBorderPipeline_16s_C1R(s, step, d, roi, k, c.k, c.a, c.word, *v, c.divisor, b);
    }
    // Two accumulators over even and odd taps are joined, then the last tap of an odd length is
    // added. For k = 5: (s0t0 + s2t2) + (s1t1 + s3t3), then + s4t4.
    static float evenOdd(const std::vector<float>& t, const std::function<float(int)>& s) {
        const int k = int(t.size());
        float e = 0.0f, o = 0.0f;
        for (int j = 0; j + 1 < k; j += 2) {
            e = e + s(j) * t[j];
            o = o + s(j + 1) * t[j + 1];
        }
        float v = e + o;
        if (k % 2) v = v + s(k - 1) * t[k - 1];
        return v;
    }
    // Sums in groups of three: acc + t_j s_j is added to the sum of the next two products, and any
    // one or two leftover taps are added one at a time.
    static float triple(const std::vector<float>& t, const std::function<float(int)>& s) {
        const int k = int(t.size());
        float acc = 0.0f;
        int j = 0;
        for (; k - j >= 3; j += 3) acc = (acc + t[j] * s(j)) + (t[j + 1] * s(j + 1) + t[j + 2] * s(j + 2));
        for (; j < k; ++j) acc = acc + t[j] * s(j);
        return acc;
    }
    static void expect(const RowCtx<int16_t, int16_t, int16_t>& r, std::vector<int16_t>& out) {
        const Case& c = r.c;
        const float rc = 1.0f / float(c.divisor);
        // t holds taps already multiplied by the divisor's reciprocal, kf the raw taps. Interior
        // outputs computed with t round, while edge outputs of 3 and 5 taps scale the raw sum
        // afterwards and truncate.
        const std::vector<float> kf = asFloats(r.kernel), t = asFloats(r.kernel, rc);
        const int n = r.n();
        Mask lanes(std::max(n, 0), false);
        // For 3 and 5 taps with at least eight interior outputs, markGroups chooses the lanes that
        // take the vector groupings; narrower rows get none.
        if ((c.k == 3 || c.k == 5) && n >= 8) markGroups(lanes, 0, n);
        const bool sym = c.k == 3 ? r.kernel[0] == r.kernel[2]
                                  : c.k == 5 && r.kernel[0] == r.kernel[4] && r.kernel[1] == r.kernel[3];
        for (int x = 0; x < c.w; ++x) {
            const auto s = r.window(x, 0);
            if (c.k != 3 && c.k != 5) {
                // Other lengths: interior outputs round the grouped-by-three sum only when w - k
                // is at least 16. Edges and narrower rows truncate the even/odd sum.
                out[x] = r.interior(x) && c.w - c.k >= 16 ? roundSat16(triple(t, s)) : truncSat16(evenOdd(t, s));
                continue;
            }
            if (!r.interior(x)) {
                out[x] = truncSat16(tapOrder(kf, s) * rc);
                continue;
            }
            const float a = s(0), b = s(1), cc = s(2);
            const bool lane = lanes[x - r.nl()];
            float v;
            if (c.k == 3) {
                if (lane) v = sym ? t[0] * (a + cc) + t[1] * b : (t[0] * a + t[2] * cc) + t[1] * b;
                else v = sym ? (t[0] * a + t[1] * b) + t[0] * cc : (t[0] * a + t[1] * b) + t[2] * cc;
            } else {
                const float d = s(3), e = s(4);
                if (lane)
                    v = sym ? t[4] * (a + e) + (t[3] * (b + d) + t[2] * cc)
                            : ((t[0] * a + t[3] * d) + t[4] * e) + (t[1] * b + t[2] * cc);
                else v = (t[2] * cc + t[3] * d) + ((t[0] * a + t[1] * b) + t[4] * e);
            }
            out[x] = roundSat16(v);
        }
    }
};

struct S16C3 : S16 {
    static constexpr int CH = 3;
    static constexpr RowPipelineForm form = RowPipelineForm::S16C3;
    static StatusCode run(const int16_t* s, int step, int16_t* const* d, ImageSize roi, const int16_t* k,
                          const Case& c, const int16_t* v, uint8_t* b) {
        return kbriFilterRowBorderPipeline_16s_C3R(s, step, d, roi, k, c.k, c.a, c.word, v, c.divisor, b);
    }
    static void expect(const RowCtx<int16_t, int16_t, int16_t>& r, std::vector<int16_t>& out) {
        const Case& c = r.c;
        const float rc = 1.0f / float(c.divisor);
        const std::vector<float> kf = asFloats(r.kernel), t = asFloats(r.kernel, rc);
        const int n = r.n();
        // Blocks of four interior pixels start at p = 0, 4, ... while p < n - 4, so the last one
        // to four interior pixels never fall in a block. n = 8 gives one block, n = 9 gives two.
        Mask block(std::max(n, 0), false);
        for (int p = 0; p < n - 4; p += 4)
            for (int l = 0; l < 4; ++l) block[p + l] = true;
        for (int x = 0; x < c.w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const auto s = r.window(x, ch);
                float v;
                // Block outputs round the scaled tap-order sum; all other outputs truncate.
                if (r.interior(x) && block[x - r.nl()]) {
                    out[3 * x + ch] = roundSat16(tapOrder(t, s));
                    continue;
                }
                if (c.k == 3 || c.k == 5) {
                    v = tapOrder(kf, s) * rc;
                } else {
                    // Lengths other than 3 and 5 sum integer products into four partial sums by j
                    // mod 4 over the first k / 4 * 4 taps. These are joined as (p0 + p2) + (p1 +
                    // p3), the remaining taps are added, and the result is scaled.
                    float p[4] = {0, 0, 0, 0};
                    const int k4 = c.k / 4 * 4;
                    for (int j = 0; j < k4; ++j) p[j % 4] = p[j % 4] + float(int32_t(r.kernel[j]) * int32_t(s(j)));
                    v = (p[0] + p[2]) + (p[1] + p[3]);
                    for (int j = k4; j < c.k; ++j) v = v + float(int32_t(r.kernel[j]) * int32_t(s(j)));
                    v = v * rc;
                }
                out[3 * x + ch] = truncSat16(v);
            }
    }
};

template <int Ch>
struct Low : S16 {
    static constexpr int CH = Ch;
    static constexpr RowPipelineForm form = Ch == 1 ? RowPipelineForm::Low16sC1 : RowPipelineForm::Low16sC3;
    // One sample in four spans the full 16-bit range and the rest lie in [-60, 60]; taps lie in
    // [-40, 40].
    static Src sample(Rng& r) { return int16_t(r.next32() % 4 == 0 ? r.uniformInt(-32768, 32767) : r.uniformInt(-60, 60)); }
    static Tap tap(Rng& r, int) { return int16_t(r.uniformInt(-40, 40)); }
    static StatusCode run(const int16_t* s, int step, int16_t* const* d, ImageSize roi, const int16_t* k,
                          const Case& c, const int16_t* v, uint8_t* b) {
        if constexpr (Ch == 1)
            return kbriFilterRowBorderPipeline_Low_16s_C1R(s, step, d, roi, k, c.k, c.a, c.word, *v, c.divisor, b);
        else return kbriFilterRowBorderPipeline_Low_16s_C3R(s, step, d, roi, k, c.k, c.a, c.word, v, c.divisor, b);
    }
    static void expect(const RowCtx<int16_t, int16_t, int16_t>& r, std::vector<int16_t>& out) {
        const Case& c = r.c;
        const auto& kk = r.kernel;
        // Fixed-point scale trunc(16384 / divisor) as int16, for example 5461 for 3, 1024 for 16,
        // 4 for 4096 and -16384 for -1. Outputs apply it with a right shift of 14.
        const int32_t q = int16_t(std::trunc(16384.0f / float(c.divisor)));
        const int n = r.n(), w = c.w, k = c.k;
        const bool sym5 = k == 5 && kk[0] == kk[4] && kk[1] == kk[3];
        // Whole-image 5-tap case: single channel, word 1, anchor 2, symmetric taps, width at least
        // 11, divisor 16. The first (w - 2) / 8 * 8 outputs wrap the sum to 16 bits before
        // shifting by 4; later outputs shift the 32-bit sum.
        if (Ch == 1 && k == 5 && c.word == 1 && c.a == 2 && sym5 && w >= 11 && c.divisor == 16) {
            for (int x = 0; x < w; ++x) {
                uint32_t s = 0;
                for (int j = 0; j < 5; ++j) s += uint32_t(int32_t(kk[j]) * int32_t(r.e(x - 2 + j, 0)));
                out[x] = x < (w - 2) / 8 * 8 ? int16_t(int16_t(uint16_t(s)) >> 4) : int16_t(int32_t(s) >> 4);
            }
            return;
        }
        Mask block(std::max(n, 0), false);
        // Single-channel 3-tap blocks cover the first (w - 11) / 16 * 16 interior outputs, and
        // only from width 27 up: width 27 gives 16, width 26 gives none.
        if (Ch == 1 && k == 3) {
            for (int p = 0; p < (w >= 27 ? (w - 11) / 16 * 16 : 0); ++p) block[p] = true;
        } else {
            int j = 0;
            // Other cases first skip interior outputs until the destination is 16-byte aligned;
            // three-channel rows with more than 3 taps do this only when wider than 64. They then
            // cover whole groups of eight of the remaining outputs if at least eight remain.
            if (Ch == 1 || k == 3 || w > 64)
                while (j < n && !aligned16(r.dst + Ch * (r.nl() + j))) ++j;
            if (j <= w - k - 7)
                for (int p = j; p < j + (w - k + 1 - j) / 8 * 8; ++p) block[p] = true;
        }
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < Ch; ++ch) {
                // Sums wrap in 32 unsigned bits.
                uint32_t s = 0;
                for (int j = 0; j < k; ++j) s += uint32_t(int32_t(kk[j]) * int32_t(r.e(int64_t(x) - c.a + j, ch)));
                int16_t v;
                // Block outputs wrap the sum to 16 bits, then keep it as is for divisor 1 or clamp
                // the scaled value to 16 bits. Other outputs shift the 32-bit product by 14 and
                // wrap it to 16 bits.
                if (r.interior(x) && block[x - r.nl()]) {
                    const int32_t s16 = int16_t(uint16_t(s));
                    v = c.divisor == 1 ? int16_t(s16) : int16_t(std::clamp((s16 * q) >> 14, -32768, 32767));
                } else {
                    v = int16_t(int32_t(s * uint32_t(q)) >> 14);
                }
                out[Ch * x + ch] = v;
            }
    }
};

template <int Ch>
struct U16 {
    using Src = uint16_t;
    using Dst = uint16_t;
    using Tap = uint16_t;
    static constexpr bool kDivisor = true;
    static constexpr int CH = Ch;
    static constexpr RowPipelineForm form = Ch == 1 ? RowPipelineForm::U16C1 : RowPipelineForm::U16C3;
    static Src sample(Rng& r) { return uint16_t(r.next32()); }
    static Tap tap(Rng& r, int) { return uint16_t(r.next32()); }
    static StatusCode run(const uint16_t* s, int step, uint16_t* const* d, ImageSize roi, const uint16_t* k,
                          const Case& c, const uint16_t* v, uint8_t* b) {
        // The 16u passes take the magnitude of the case's divisor, so -2 runs as 2.
        const int div = c.divisor < 0 ? -c.divisor : c.divisor;
        if constexpr (Ch == 1)
            return kbriFilterRowBorderPipeline_16u_C1R(s, step, d, roi, k, c.k, c.a, c.word, *v, div, b);
        else return kbriFilterRowBorderPipeline_16u_C3R(s, step, d, roi, k, c.k, c.a, c.word, v, div, b);
    }
    static void expect(const RowCtx<uint16_t, uint16_t, uint16_t>& r, std::vector<uint16_t>& out) {
        const int div = r.c.divisor < 0 ? -r.c.divisor : r.c.divisor;
        const float rc = 1.0f / float(div);
        std::vector<float> t;
        for (uint16_t v : r.kernel) t.push_back(float(v));
        for (int x = 0; x < r.c.w; ++x)
            for (int ch = 0; ch < Ch; ++ch) {
                const auto s = r.window(x, ch);
                // Sums of 3 and 5 taps follow tap order and others follow laneSplit order. The
                // scaled value is clamped to [0, 65535] and truncated.
                const float v = (r.c.k == 3 || r.c.k == 5) ? tapOrder(t, s) : laneSplit(t, s);
                out[Ch * x + ch] = uint16_t(std::trunc(std::min(std::max(v * rc, 0.0f), 65535.0f)));
            }
    }
};

template <int Ch>
struct U8S16 {
    using Src = uint8_t;
    using Dst = int16_t;
    using Tap = int16_t;
    static constexpr bool kDivisor = true;
    static constexpr int CH = Ch;
    static constexpr RowPipelineForm form = Ch == 1 ? RowPipelineForm::U8S16C1 : RowPipelineForm::U8S16C3;
    static Src sample(Rng& r) { return uint8_t(r.next32()); }
    // Taps span the full 16-bit range up to nine taps and [-200, 200] beyond.
    static Tap tap(Rng& r, int k) { return int16_t(k > 9 ? r.uniformInt(-200, 200) : r.uniformInt(-32768, 32767)); }
    static StatusCode run(const uint8_t* s, int step, int16_t* const* d, ImageSize roi, const int16_t* k,
                          const Case& c, const uint8_t* v, uint8_t* b) {
        if constexpr (Ch == 1)
            return kbriFilterRowBorderPipeline_8u16s_C1R(s, step, d, roi, k, c.k, c.a, c.word, *v, c.divisor, b);
        else return kbriFilterRowBorderPipeline_8u16s_C3R(s, step, d, roi, k, c.k, c.a, c.word, v, c.divisor, b);
    }
    static void expect(const RowCtx<uint8_t, int16_t, int16_t>& r, std::vector<int16_t>& out) {
        const Case& c = r.c;
        const float rc = 1.0f / float(c.divisor);
        const int n = r.n();
        // Number of rounded interior outputs. A single channel rounds whole groups of eight,
        // counted from n - 1 for 3 and 5 taps and from n otherwise; three channels round groups of
        // four. For n = 10 with 3 taps: (9 / 8) * 8 = 8 rounded, 2 truncated.
        const int rounded = Ch == 1 ? ((c.k == 3 || c.k == 5 ? n - 1 : n) / 8) * 8 : n / 4 * 4;
        for (int x = 0; x < c.w; ++x)
            for (int ch = 0; ch < Ch; ++ch) {
                // The exact 64-bit sum, scaled once in float, so no wrapping enters the
                // expectation.
                int64_t s = 0;
                for (int j = 0; j < c.k; ++j) s += int64_t(r.kernel[j]) * r.e(int64_t(x) - c.a + j, ch);
                const float v = float(s) * rc;
                const bool round = r.interior(x) && x - r.nl() < rounded;
                out[Ch * x + ch] = round ? roundSat16(v) : truncSat16(v);
            }
    }
};

// Full-range taps at every length: long kernels whose sums can reach the
// 32-bit range, where the vector blocks clamp before rounding.
template <int Ch>
struct U8S16Wide : U8S16<Ch> {
    static int16_t tap(Rng& r, int) { return int16_t(r.uniformInt(-32768, 32767)); }
};

// ---------------------------------------------------------------------------
// Harness
// ---------------------------------------------------------------------------
using kbrtest::sameBits;

template <class Form>
void runCase(const Case& c, Rng& rng, bool fits = true) {
    using Src = typename Form::Src;
    using Dst = typename Form::Dst;
    using Tap = typename Form::Tap;
    constexpr int CH = Form::CH;
    constexpr int G = 3;  // pixels of unrelated memory on both sides of the reach
    // Each source row holds G guard pixels, the L = a pixels before the row a pass may read, the
    // row itself, the R = k - 1 - a pixels after it, and G more, all random. For k = 5, a = 1, w =
    // 10 that is 3 + 1 + 10 + 3 + 3 = 20 pixels. The step adds two more elements, so rows are not
    // packed.
    const int L = c.a, R = c.k - 1 - c.a;
    const int rowPixels = G + L + c.w + R + G;
    const int step = rowPixels * CH * int(sizeof(Src)) + 2 * int(sizeof(Src));
    std::vector<uint8_t> srcStore(size_t(step) * c.h + 128);
    // The base is moved to a 64-byte boundary and then by srcOffset; the 128 spare bytes cover
    // both shifts.
    uint8_t* base = srcStore.data() + (64 - reinterpret_cast<uintptr_t>(srcStore.data()) % 64) + c.srcOffset;
    for (int y = 0; y < c.h; ++y)
        for (int i = 0; i < rowPixels * CH; ++i) {
            const Src v = Form::sample(rng);
            std::memcpy(base + size_t(y) * step + i * sizeof(Src), &v, sizeof(Src));
        }
    // pSrc skips the guard and the left reach, so pixel 0 of row 0 sits G + L pixels into the row.
    const Src* pSrc = reinterpret_cast<const Src*>(base + (G + L) * CH * sizeof(Src));
    std::vector<Tap> kernel(c.k);
    for (auto& t : kernel) t = Form::tap(rng, c.k);
    // About half of the 5-tap and 3-tap kernels are made symmetric.
    if (c.k == 5 && rng.next32() % 2) {  // symmetric kernels take their own paths
        kernel[4] = kernel[0];
        kernel[3] = kernel[1];
    }
    if (c.k == 3 && rng.next32() % 2) kernel[2] = kernel[0];
    // Fill values are drawn like samples, one per channel.
    Src value[3] = {Form::sample(rng), Form::sample(rng), Form::sample(rng)};

    const size_t rowBytes = size_t(c.w) * CH * sizeof(Dst);
    // Each destination row sits in its own buffer of 0xA5 bytes with 96 spare bytes.
    std::vector<std::vector<uint8_t>> dstStore(c.h, std::vector<uint8_t>(rowBytes + 96, 0xA5));
    std::vector<Dst*> rows(c.h);
    std::vector<size_t> starts(c.h);
    for (int y = 0; y < c.h; ++y) {
        uint8_t* p = dstStore[y].data();
        // Start is the first 16-byte boundary at or after p, plus 16 guard bytes, plus dstOffset.
        // For p % 16 = 4: (32 - 4) % 16 = 12, so the row starts at 12 + 16 + dstOffset.
        starts[y] = (32 - reinterpret_cast<uintptr_t>(p) % 16) % 16 + 16 + c.dstOffset;
        rows[y] = reinterpret_cast<Dst*>(p + starts[y]);
    }
    int bufSize = 0;
    ASSERT_EQ(kbr::rowPipelineBufferSize(Form::form, c.k) <= INT32_MAX, true);
    bufSize = int(kbr::rowPipelineBufferSize(Form::form, c.k));
    // The work buffer has exactly the reported size, starts c.bufOffset
    // bytes after a 16-byte boundary and ends at guard bytes (poisoned under
    // ASan): a pass that touches a byte beyond the size fails.
    constexpr size_t kTail = 64;
    std::vector<uint8_t> storage(size_t(bufSize) + 32 + kTail);
    uint8_t* buffer = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16 + c.bufOffset;
    // The work buffer starts with random bytes, so no output can depend on its initial contents.
    for (size_t i = 0; i < size_t(bufSize) + 16; ++i) {
        const uint8_t b = uint8_t(rng.next32());
        if (i < size_t(bufSize)) buffer[i] = b;
    }
    uint8_t* tail = buffer + bufSize;
    std::memset(tail, 0x5A, kTail);
    KBR_TEST_POISON(tail, kTail);
    const StatusCode st = Form::run(pSrc, step, rows.data(), ImageSize{c.w, c.h}, kernel.data(), c, value, buffer);
    KBR_TEST_UNPOISON(tail, kTail);
    ASSERT_EQ(st, StatusOk);
    for (size_t i = 0; i < kTail; ++i) ASSERT_EQ(tail[i], 0x5A) << "work buffer overrun at byte " << bufSize + i;

    // Border maps each bordered position to a source index, or to kValue, which selects the fill
    // value: per channel on three channels, value[0] on one.
    const Border border(c.w, c.k, c.a, c.word);
    for (int y = 0; y < c.h; ++y) {
        const Src* row = reinterpret_cast<const Src*>(reinterpret_cast<const uint8_t*>(pSrc) + size_t(y) * step);
        RowCtx<Src, Tap, Dst> ctx{c, kernel,
                                  [&](int64_t u, int ch) {
                                      const int64_t i = border.index(u);
                                      return i == kValue ? value[CH == 1 ? 0 : ch] : row[i * CH + ch];
                                  },
                                  rows[y], fits};
        std::vector<Dst> expected(size_t(c.w) * CH);
        Form::expect(ctx, expected);
        // sameBits compares bit patterns. The first mismatching element ends the case, with its
        // parameters printed.
        for (int i = 0; i < c.w * CH; ++i)
            if (!sameBits(rows[y][i], expected[i])) {
                ADD_FAILURE() << "w=" << c.w << " h=" << c.h << " k=" << c.k << " a=" << c.a << std::hex
                              << " word=0x" << c.word << std::dec << " div=" << c.divisor << " dstOff=" << c.dstOffset
                              << " row " << y << " elem " << i << ": got " << double(rows[y][i]) << " want "
                              << double(expected[i]);
                return;
            }
        // Every byte of the row buffer outside [start, start + rowBytes) must still hold 0xA5.
        const uint8_t* p = dstStore[y].data();
        for (size_t b = 0; b < dstStore[y].size(); ++b)
            if (b < starts[y] || b >= starts[y] + rowBytes) {
                ASSERT_EQ(p[b], 0xA5) << "guard byte " << b << " row " << y;
            }
    }
}

// Divisors cycle through this list by iteration; it holds 1, negative values and non-powers of
// two.
const int kDivisors[] = {1, 2, 3, -2, 7, 10, 16, -1, 4096, 5};
const int kLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 17};

template <class Form>
void sweep(uint64_t seed) {
    Rng rng(seed);
    const std::vector<int> words = kbrtest::filterBorderWords();
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w) widths.push_back(w);
    for (int w : {100, 131, 257, 1000}) widths.push_back(w);
    const int elem = int(sizeof(typename Form::Src));
    const int delem = int(sizeof(typename Form::Dst));
    int iter = 0;
    for (int w : widths)
        for (int k : kLengths) {
            Case c{};
            c.w = w;
            c.h = 2;
            c.k = k;
            c.a = int(rng.uniformInt(0, k - 1));
            // Every third case overrides the random anchor with the centred one.
            if (iter % 3 == 0) c.a = k / 2;  // the centred anchor takes the whole-image paths
            c.word = words[size_t(iter) % words.size()];
            // Every fifth case keeps only the word's low nibble, or BorderRepeatEdge when that
            // nibble is zero, so its side flags are cleared.
            if (iter % 5 == 0) c.word = (c.word & 0xF) ? c.word & 0xF : BorderRepeatEdge;
            c.divisor = kDivisors[iter % 10];
            // Offsets step by the element size and wrap at 16 bytes.
            c.srcOffset = (iter * elem) % 16;
            c.dstOffset = ((iter / 3) * delem) % 16;
            c.bufOffset = iter % 16;
            runCase<Form>(c, rng);
            // Returns after the first failing case.
            if (::testing::Test::HasFailure()) return;
            ++iter;
        }
}

template <class Form>
void everyWordAndAnchor(uint64_t seed) {
    Rng rng(seed);
    int iter = 0;
    for (int w : {1, 2, 4, 7, 23})
        for (int k : {3, 5, 6})
            for (int a = 0; a < k; ++a)
                for (int word : kbrtest::filterBorderWords()) {
                    const Case c{w, 1, k, a, word, kDivisors[iter % 10], 0, 0, 0};
                    runCase<Form>(c, rng);
                    if (::testing::Test::HasFailure()) return;
                    ++iter;
                }
}

// Both store paths: a tiny reported cache makes the 32f passes stream.
template <class Form>
void streaming(uint64_t seed) {
    Rng rng(seed);
    kbrtest::ScopedCacheSize tiny(64);  // every image below streams
    int iter = 0;
    for (int w : {11, 12, 17, 30, 64, 67})
        for (int k : {3, 5, 7})
            for (int off = 0; off < 16; off += int(sizeof(typename Form::Dst))) {
                // Three rows, centred anchor, word alternating 0x43 and 1, divisor 3, the same
                // offset for source and destination. fits is false, so the reference expects the
                // streaming order.
                const Case c{w, 3, k, k / 2, (iter % 2) ? 0x43 : 1, 3, off, off, 0};
                runCase<Form>(c, rng, false);
                if (::testing::Test::HasFailure()) return;
                ++iter;
            }
}

// The vector bodies run over stretches of the row copied to the stack (256
// pixels each) and unroll the tap loops of the odd lengths 7 to 15: rows
// whose interior ends at every offset around the first and second stretch
// boundary, kernel lengths around those the copy holds (up to 64; longer
// ones convert straight from the row) and around the unrolled ones, every
// source and destination offset.
template <class Form>
void stretches(uint64_t seed) {
    Rng rng(seed);
    const std::vector<int> words = kbrtest::filterBorderWords();
    const int elem = int(sizeof(typename Form::Src));
    const int delem = int(sizeof(typename Form::Dst));
    int iter = 0;
    auto one = [&](int k, int w) {
        Case c{};
        c.w = w;
        c.h = 2;
        c.k = k;
        // The anchor alternates between centred and random; the word is BorderReflect except on
        // every third iteration.
        c.a = iter % 2 ? k / 2 : int(rng.uniformInt(0, k - 1));
        c.word = iter % 3 ? BorderReflect : words[size_t(iter) % words.size()];
        c.divisor = kDivisors[iter % 10];
        c.srcOffset = (iter * elem) % 16;
        c.dstOffset = ((iter / 2) * delem) % 16;
        c.bufOffset = iter % 16;
        runCase<Form>(c, rng);
        ++iter;
    };
    // Every interior length from 16 below to 16 above one and two stretches.
    for (int k : {3, 5, 9})
        for (int m : {1, 2})
            for (int r = -16; r <= 16; ++r) {
                // Width k - 1 + 256m + r gives n = 256m + r interior outputs, so the interior ends
                // anywhere from 16 before to 16 after the m-th stretch boundary.
                one(k, k - 1 + 256 * m + r);
                if (::testing::Test::HasFailure()) return;
            }
    for (int k : {6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 31, 63, 64, 65, 66, 80}) {
        for (int t = 0; t < 3; ++t) {
            // Each of these lengths gets three widths near a stretch boundary and one short width
            // just above k.
            one(k, k - 1 + 256 * int(rng.uniformInt(1, 2)) + int(rng.uniformInt(-16, 16)));
            if (::testing::Test::HasFailure()) return;
        }
        one(k, k + int(rng.uniformInt(0, 40)));
        if (::testing::Test::HasFailure()) return;
    }
}

// Four tests per form. Seeds come from the __LINE__ of each expansion, so each form draws
// different data.
#define KBR_FORM_TESTS(name, Form)                                                  \
    TEST(RowPipelineSweep, name##Widths) { sweep<Form>(0x1234 + __LINE__); }         \
    TEST(RowPipelineSweep, name##WordsAndAnchors) { everyWordAndAnchor<Form>(__LINE__); } \
    TEST(RowPipelineSweep, name##Streaming) { streaming<Form>(__LINE__); }          \
    TEST(RowPipelineSweep, name##Stretches) { stretches<Form>(0x5678 + __LINE__); }

KBR_FORM_TESTS(F32C1, F32C1)
KBR_FORM_TESTS(F32C3, F32C3)
KBR_FORM_TESTS(S16C1, S16C1)
KBR_FORM_TESTS(S16C3, S16C3)
KBR_FORM_TESTS(Low16sC1, Low<1>)
KBR_FORM_TESTS(Low16sC3, Low<3>)
KBR_FORM_TESTS(U16C1, U16<1>)
KBR_FORM_TESTS(U16C3, U16<3>)
KBR_FORM_TESTS(U8S16C1, U8S16<1>)
KBR_FORM_TESTS(U8S16C3, U8S16<3>)

// Long 8u kernels with full-range taps: sums near the 32-bit limit, where the
// vector blocks clamp before rounding, up to the longest vector kernel (257
// taps) and beyond it.
TEST(RowPipelineSweep, U8S16LongFullRangeKernels) {
    Rng rng(77);
    int iter = 0;
    for (int k : {129, 150, 200, 257, 258})
        for (int div : {1, 2, -3, 100000}) {
            // Width is at least k + 5; the single-channel and three-channel wide forms run on the
            // same case.
            const Case c{k + 5 + iter % 23, 2, k, k / 2, BorderRepeatEdge, div, iter % 7, (2 * iter) % 16, iter % 16};
            runCase<U8S16Wide<1>>(c, rng);
            runCase<U8S16Wide<3>>(c, rng);
            if (::testing::Test::HasFailure()) return;
            ++iter;
        }
}

// The dst pointer offsets of every row step through all alignments, which
// decide the low-precision lead-ins and the 32f streaming lead-ins.
TEST(RowPipelineSweep, EveryDestinationOffset) {
    Rng rng(99);
    for (int off = 0; off < 16; off += 2)
        for (int w : {30, 70, 90}) {
            for (int k : {3, 5, 9}) {
                // Word 0x83 and divisor 3, with the same offset for source, destination and work
                // buffer, run through four forms whose block starts depend on destination
                // alignment.
                const Case c{w, 2, k, k / 2, 0x83, 3, off, off, off};
                runCase<Low<1>>(c, rng);
                runCase<Low<3>>(c, rng);
                runCase<S16C3>(c, rng);
                runCase<U8S16<3>>(c, rng);
            }
        }
}

}  // namespace

namespace {

// Rounded outputs follow the caller's rounding mode; the references compute
// in the same mode.
TEST(RowPipelineSweep, EveryRoundingMode) {
    // forEachRoundingMode runs the body once per mode. The seed is reset inside, so every mode
    // sees the same cases.
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& m) {
        SCOPED_TRACE(m.name);
        Rng rng(7);
        for (int w : {9, 20, 41})
            for (int k : {3, 5, 8}) {
                // Word 3, divisor 3, centred anchor, no offsets.
                const Case c{w, 2, k, k / 2, 3, 3, 0, 0, 0};
                runCase<F32C1>(c, rng);
                runCase<S16C1>(c, rng);
                runCase<S16C3>(c, rng);
                runCase<U8S16<1>>(c, rng);
                runCase<U8S16<3>>(c, rng);
                runCase<U16<1>>(c, rng);
            }
    });
}

}  // namespace

namespace {

// The image streams once its bytes read and written (8 per pixel) reach the
// reported cache size: 32 x 4 pixels stream at 1024 bytes, not at 1025. On
// the per-row paths streaming moves the destination to a 16-byte boundary
// with single outputs first, which changes the summation of some outputs.
TEST(RowPipelineSweep, StreamingThresholdIsTheCacheSize) {
    Rng rng(11);
    for (int cache : {1024, 1025}) {
        kbrtest::ScopedCacheSize size(cache);
        for (int k : {3, 5})
            for (int off : {4, 8, 12}) {
                // 32 * 4 pixels * 8 bytes = 1024. At cache 1024 the image streams (fits false); at
                // 1025 it fits. Destination offsets 4, 8 and 12 are not 16-byte aligned, so
                // streaming needs single outputs first.
                const Case c{32, 4, k, 0, BorderReflect, 1, 0, off, 0};
                runCase<F32C1>(c, rng, cache > 1024);
            }
    }
}

// A failed cache query counts as fitting: no lead-in to aligned streaming.
TEST(RowPipelineSweep, FailedCacheQueryMeansFits) {
    // The cache query fails for this scope; both forms are checked with fits set to true.
    kbrtest::ScopedCacheQueryFailure failing;
    Rng rng(5);
    for (int off = 0; off < 16; off += 4)
        for (int k : {3, 5}) {
            const Case c{40, 2, k, k / 2, 0x43, 1, off, off, 0};
            runCase<F32C1>(c, rng, true);
            runCase<F32C3>(c, rng, true);
        }
}

}  // namespace
