// The interpolating up-sampling method, for every pixel type and channel
// count.
//
// Work area, each piece on a 16-byte boundary: the taps as floats (integer
// layers), the mirrored copy of the source, the row values R, the table T
// and, in the rest, the plans (per position, the samples reaching it and
// their weights).
//
// Rows of R are made as the column pass comes to need them, into a ring of
// the few rows one destination row reads, so R stays in the cache:
// - at integer rates every sample lands on the grid and each phase of the
//   positions is a plain convolution along a row of the copy;
// - at other rates the copy keeps four rows interleaved (element j of rows
//   4g..4g+3 side by side) and the row pass resamples four rows at once with
//   one load per sample, transposing its results back into rows of R.
// The column pass runs along the rows of R, several destination pixels at
// once. Every output keeps its own sum: the float sums add their samples in
// increasing order, the integer sums (8u) are exact, so their order is free.
//
// 8u sums run in 32-bit integers with 16-bit row values where a bound on the
// plan proves them exact (kernels without negative taps always); otherwise
// (sharpening kernels) in 64-bit integers on the scalar path, which makes all
// rows of R first.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/align.h"
#include "core/element.h"
#include "core/reflect.h"
#include "image/border.h"
#include "pyramid/layer_up.h"

namespace kbr {

namespace {

constexpr int64_t kLanes = 4;      // rows of the copy side by side
constexpr int64_t kPiece = 16;     // alignment of the work area's pieces
constexpr float kRowScale8u = 32768.0f;
constexpr float kRowRound8u = 128.0f;       // half of the row values' shift
constexpr int kRowShift8u = 8;              // row values: 1/128 of a pixel step
constexpr float kColumnRound8u = 2097152.0f;
constexpr int kColumnShift8u = 22;
constexpr float kColumnScale8u = 0x1p-22f;  // 2^-kColumnShift8u
// The smallest |t| whose scaled products stay normal (|acc| >= 1).
constexpr float kColumnScaleFloor8u = 0x1p-104f;
// The last floats whose truncation fits an int32 (2^31 is one step above).
constexpr float kInt32Low = -2147483648.0f;
constexpr float kInt32High = 2147483520.0f;
// Relative slack for the roundings of a product and of a conversion.
constexpr double kSlack = 1.0 + 0x1p-20;

inline int64_t alignPiece(int64_t bytes) { return (bytes + kPiece - 1) & ~(kPiece - 1); }

// Truncation toward zero into an int32, saturating beyond it; a NaN gives the
// lowest int32.
inline int32_t clampTrunc(float v) {
    const __m128 x = _mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(kInt32Low)), _mm_set_ss(kInt32High));
    return _mm_cvttss_si32(x);
}
// 8u row values on the 32-bit path: fits32 bounds acc * t + 128 far inside
// the int32 range, where the clamp changes nothing.
inline __m128i rowValue8u(__m128i acc, __m128 t) {
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(acc), t), _mm_set1_ps(kRowRound8u));
    return _mm_srai_epi32(_mm_cvttps_epi32(v), kRowShift8u);
}

// ---------------------------------------------------------------------------
// Forms
// ---------------------------------------------------------------------------

using MirrorCopy = StatusCode (*)(const void*, int64_t, ImageSizeL, void*, int64_t, ImageSizeL, int64_t, int64_t);

template <class T, int C, MirrorCopy Copy>
struct Form {
    using Pixel = T;
    static constexpr int64_t channels = C;
    static constexpr bool integer = std::is_same_v<T, uint8_t>;
    static constexpr float tableScale = integer ? kRowScale8u : 1.0f;
    // The source with a mirrored frame, rows one after another.
    static constexpr MirrorCopy mirrorCopy = Copy;
};

// Four lanes (rows) of the interleaved copy at element j.
inline __m128i lanes32(const uint8_t* b4, int64_t j) {
    const __m128i v = _mm_cvtsi32_si128(loadElement(reinterpret_cast<const int32_t*>(b4 + j * kLanes)));
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, _mm_setzero_si128()), _mm_setzero_si128());
}
inline __m128 lanesFloat(const uint16_t* b4, int64_t j) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b4 + j * kLanes));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}
inline __m128 lanesFloat(const float* b4, int64_t j) { return _mm_load_ps(b4 + j * kLanes); }

// ---------------------------------------------------------------------------
// The mirrored copy
// ---------------------------------------------------------------------------

// out[j * 4 + i] = row i [j] for j < n. The interior of a bordered row starts
// wherever e and the channels put it: the integer forms store unaligned.
void interleave4(const uint8_t* const* r, uint8_t* out, int64_t n) {
    int64_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[0] + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[1] + j));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2] + j));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[3] + j));
        const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
        const __m128i cd0 = _mm_unpacklo_epi8(c, d), cd1 = _mm_unpackhi_epi8(c, d);
        auto* o = reinterpret_cast<__m128i*>(out + j * kLanes);
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(ab0, cd0));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(ab0, cd0));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(ab1, cd1));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(ab1, cd1));
    }
    for (; j < n; ++j)
        for (int64_t i = 0; i < kLanes; ++i) out[j * kLanes + i] = r[i][j];
}
void interleave4(const uint16_t* const* r, uint16_t* out, int64_t n) {
    int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[0] + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[1] + j));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2] + j));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[3] + j));
        const __m128i ab0 = _mm_unpacklo_epi16(a, b), ab1 = _mm_unpackhi_epi16(a, b);
        const __m128i cd0 = _mm_unpacklo_epi16(c, d), cd1 = _mm_unpackhi_epi16(c, d);
        auto* o = reinterpret_cast<__m128i*>(out + j * kLanes);
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi32(ab0, cd0));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(ab0, cd0));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(ab1, cd1));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(ab1, cd1));
    }
    for (; j < n; ++j)
        for (int64_t i = 0; i < kLanes; ++i) out[j * kLanes + i] = loadElement(r[i] + j);
}
void interleave4(const float* const* r, float* out, int64_t n) {
    int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        __m128 a = _mm_loadu_ps(r[0] + j), b = _mm_loadu_ps(r[1] + j);
        __m128 c = _mm_loadu_ps(r[2] + j), d = _mm_loadu_ps(r[3] + j);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(out + j * kLanes, a);
        _mm_store_ps(out + (j + 1) * kLanes, b);
        _mm_store_ps(out + (j + 2) * kLanes, c);
        _mm_store_ps(out + (j + 3) * kLanes, d);
    }
    for (; j < n; ++j)
        for (int64_t i = 0; i < kLanes; ++i) out[j * kLanes + i] = loadElement(r[i] + j);
}

// The source with e mirrored pixels on every side (rows and columns mirrored
// about the edge pixel, again and again where e exceeds the image, a single
// row or column repeated), four rows interleaved; lanes beyond the last row
// repeat it and are never stored.
template <class F>
void buildCopy(const UpImage& im, int64_t e, typename F::Pixel* b4, int64_t groups, int64_t nc) {
    using T = typename F::Pixel;
    constexpr int64_t C = F::channels;
    const int64_t rowsOfCopy = im.srcHeight + 2 * e;
    const int64_t w = im.srcWidth;
    for (int64_t g = 0; g < groups; ++g) {
        const T* rows[kLanes];
        for (int64_t i = 0; i < kLanes; ++i) {
            const int64_t t = std::min(g * kLanes + i, rowsOfCopy - 1) - e;
            rows[i] = reinterpret_cast<const T*>(static_cast<const uint8_t*>(im.src) +
                                                 reflectIndex(t, im.srcHeight) * im.srcStep);
        }
        T* out = b4 + g * kLanes * nc;
        interleave4(rows, out + e * C * kLanes, w * C);
        for (int64_t s = -e; s < 0; ++s)
            for (int64_t c = 0; c < C; ++c)
                for (int64_t i = 0; i < kLanes; ++i)
                    out[((s + e) * C + c) * kLanes + i] = loadElement(rows[i] + reflectIndex(s, w) * C + c);
        for (int64_t s = w; s < w + e; ++s)
            for (int64_t c = 0; c < C; ++c)
                for (int64_t i = 0; i < kLanes; ++i)
                    out[((s + e) * C + c) * kLanes + i] = loadElement(rows[i] + reflectIndex(s, w) * C + c);
    }
}

// ---------------------------------------------------------------------------
// Layout of the work area
// ---------------------------------------------------------------------------

struct Geometry {
    int64_t e, rowsOfCopy, groups, nc;  // nc: elements per row of the copy
    int64_t rowElements;                // elements of a row of R (and of the destination)
    int64_t tableLength;                // max(dstWidth, dstHeight)
};

Geometry geometryOf(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, int32_t kernelSize,
                    int64_t channels) {
    Geometry g{};
    g.e = kernelSize / 2;
    g.rowsOfCopy = srcHeight + 2 * g.e;
    g.groups = (g.rowsOfCopy + kLanes - 1) / kLanes;
    g.nc = (srcWidth + 2 * g.e) * channels;
    g.rowElements = int64_t(dstWidth) * channels;
    g.tableLength = std::max(dstWidth, dstHeight);
    return g;
}

struct Offsets {
    int64_t taps, copy, rows, table, plan;
};

// Row values take 4 bytes (int32 or float) even where the 8u path keeps
// them in 16 bits.
Offsets offsetsOf(const Geometry& g, int64_t kernelSize, int64_t pixelBytes, bool floatTaps) {
    Offsets o{};
    o.taps = 0;
    o.copy = floatTaps ? 0 : alignPiece(4 * kernelSize);
    o.rows = o.copy + alignPiece(g.groups * kLanes * g.nc * pixelBytes);
    o.table = o.rows + alignPiece(g.rowsOfCopy * g.rowElements * 4);
    o.plan = o.table + alignPiece(g.tableLength * 4);
    return o;
}

// Rows of R by their index in the copy: all of them, or a ring of the last
// `slots` rows where the column pass asks for rows as it goes down.
template <class R>
struct RowRing {
    R* base;
    int64_t stride;
    int64_t slots;
    R* at(int64_t row) const { return base + row % slots * stride; }
};

// The largest number of samples reaching one position of a pass.
int64_t maxSamplesPerPosition(const UpPass& pass, int64_t count) {
    UpCursor cursor{pass.sampleLo};
    int64_t most = 0;
    for (int64_t pos = 0; pos < count; ++pos) {
        const int64_t last = upSamplesAt(pass, cursor, pos);
        most = std::max(most, last - cursor.s + 1);
    }
    return most;
}

// ---------------------------------------------------------------------------
// Samples of a position
// ---------------------------------------------------------------------------

// The samples of one position: from a plan, or computed where no plan fits.
struct PlannedSamples {
    const UpPlanEntry* entries;
    UpPlanHead head;
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (int32_t j = 0; j < head.count; ++j) visit(entries[j].offset, entries[j].weight, j < head.exactCount);
    }
};
struct ComputedSamples {
    const UpPass* pass;
    int64_t pos, first, last, stride;
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (int64_t s = first; s <= last; ++s) {
            const UpSample at = upSample(*pass, s);
            visit((s - pass->sampleLo) * stride, upWeight(*pass, at, pos), at.exact);
        }
    }
};

// The plan of one position at p; moves p to the next one.
inline PlannedSamples plannedAt(const uint8_t*& p) {
    PlannedSamples samples{reinterpret_cast<const UpPlanEntry*>(p + sizeof(UpPlanHead)), {}};
    std::memcpy(&samples.head, p, sizeof samples.head);
    p += sizeof(UpPlanHead) + samples.head.count * sizeof(UpPlanEntry);
    return samples;
}

// ---------------------------------------------------------------------------
// Row pass
// ---------------------------------------------------------------------------

// Where the four lanes of a group go: the rows of R (null past the last row).
template <class R>
struct RowTargets {
    R* rows[kLanes];
};

// Stores `filled` results of four lanes each (elements at..at+filled-1).
template <class R>
void storeLanes(const RowTargets<R>& to, __m128* slot, int filled, int64_t at) {
    if (filled == 4 && to.rows[3] != nullptr) {
        _MM_TRANSPOSE4_PS(slot[0], slot[1], slot[2], slot[3]);
        for (int64_t i = 0; i < kLanes; ++i) {
            if constexpr (std::is_same_v<R, float>) {
                _mm_storeu_ps(to.rows[i] + at, slot[i]);
            } else {
                const __m128i v = _mm_castps_si128(slot[i]);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to.rows[i] + at), _mm_packs_epi32(v, v));
            }
        }
        return;
    }
    for (int j = 0; j < filled; ++j) {
        alignas(16) float lane[kLanes];
        _mm_store_ps(lane, slot[j]);
        for (int64_t i = 0; i < kLanes; ++i) {
            if (to.rows[i] == nullptr) continue;
            if constexpr (std::is_same_v<R, float>) {
                to.rows[i][at + j] = lane[i];
            } else {
                int32_t v;
                std::memcpy(&v, &lane[i], 4);
                to.rows[i][at + j] = int16_t(v);
            }
        }
    }
}

// One group of four rows over the planned positions first..first+count-1.
template <class F, class R>
void rowsPlanned(const typename F::Pixel* b4g, const uint8_t* plan, int64_t first, int64_t count,
                 const float* table, const RowTargets<R>& to) {
    constexpr int64_t C = F::channels;
    __m128 slot[4];
    int filled = 0;
    int64_t at = first * C;
    for (int64_t p = 0; p < count; ++p) {
        const PlannedSamples planned = plannedAt(plan);
        const UpPlanHead head = planned.head;
        const UpPlanEntry* entries = planned.entries;
        const __m128 t = _mm_set1_ps(table[first + p]);
        for (int64_t c = 0; c < C; ++c) {
            if constexpr (F::integer) {
                __m128i acc = _mm_setzero_si128();
                for (int32_t j = 0; j < head.exactCount; ++j) {
                    const __m128i k = _mm_set1_epi32(int32_t(entries[j].weight) & 0xFFFF);
                    acc = _mm_add_epi32(acc, _mm_madd_epi16(lanes32(b4g, entries[j].offset + c), k));
                }
                for (int32_t j = head.exactCount; j < head.count; ++j) {
                    const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(lanes32(b4g, entries[j].offset + c)),
                                                _mm_set1_ps(entries[j].weight));
                    const __m128d half = _mm_set1_pd(0.5);
                    const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(v), half));
                    const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), half));
                    acc = _mm_add_epi32(acc, _mm_unpacklo_epi64(lo, hi));
                }
                slot[filled++] = _mm_castsi128_ps(rowValue8u(acc, t));
            } else {
                __m128 acc = _mm_setzero_ps();
                for (int32_t j = 0; j < head.count; ++j)
                    acc = _mm_add_ps(acc, _mm_mul_ps(lanesFloat(b4g, entries[j].offset + c),
                                                     _mm_set1_ps(entries[j].weight)));
                slot[filled++] = _mm_mul_ps(acc, t);
            }
            if (filled == 4) {
                storeLanes(to, slot, filled, at);
                at += filled;
                filled = 0;
            }
        }
    }
    if (filled > 0) storeLanes(to, slot, filled, at);
}

// 8u sums in 64 bits: the scalar path of sharpening kernels.
inline int64_t rowContribution8u(uint8_t b, float weight, bool exact) {
    if (exact) return int64_t(b) * int64_t(weight);
    return _mm_cvttsd_si64(_mm_set_sd(double(float(b) * weight) + 0.5));
}

// Every row of R at the elements of one position (the scalar path).
template <class F, class R, class Samples>
void rowsScalar(const typename F::Pixel* b4, const Geometry& g, const Samples& samples, int64_t pos,
                float t, const RowRing<R>& rows) {
    constexpr int64_t C = F::channels;
    for (int64_t row = 0; row < g.rowsOfCopy; ++row) {
        const typename F::Pixel* lane = b4 + (row / kLanes) * kLanes * g.nc + row % kLanes;
        R* out = rows.at(row) + pos * C;
        for (int64_t c = 0; c < C; ++c) {
            if constexpr (F::integer) {
                int64_t acc = 0;
                samples.forEach([&](int64_t offset, float weight, bool exact) {
                    acc += rowContribution8u(lane[(offset + c) * kLanes], weight, exact);
                });
                out[c] = R(clampTrunc(float(acc) * t + kRowRound8u) >> kRowShift8u);
            } else {
                float acc = 0.0f;
                samples.forEach([&](int64_t offset, float weight, bool) {
                    acc = acc + float(lane[(offset + c) * kLanes]) * weight;
                });
                out[c] = acc * t;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Column pass
// ---------------------------------------------------------------------------

// Destination stores of the three types from float results (8u: the column
// sums already shifted to pixel steps, as int32).
// 16u results known to lie well inside the int32 range (columnWithin16u):
// the packing below saturates them to 0..65535 as a clamp would.
inline __m128i pixels16u(__m128 v) { return _mm_cvttps_epi32(v); }
// 16u: 0..65535 biased into the signed range, packed, and unbiased.
inline __m128i packPixels16u(__m128i lo, __m128i hi) {
    const __m128i bias = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias)),
                         _mm_set1_epi16(int16_t(0x8000)));
}
inline void storePixels(uint16_t* d, __m128 v) {
    const __m128i i = pixels16u(v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), packPixels16u(i, i));
}
inline void storePixels(float* d, __m128 v) { _mm_storeu_ps(d, v); }
inline void storePixels(uint16_t* d, __m128 lo, __m128 hi) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), packPixels16u(pixels16u(lo), pixels16u(hi)));
}
inline void storePixels(float* d, __m128 lo, __m128 hi) {
    _mm_storeu_ps(d, lo);
    _mm_storeu_ps(d + 4, hi);
}

inline uint16_t pixelOf16u(float v) {
    return uint16_t(_mm_cvttss_si32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_setzero_ps()), _mm_set_ss(65535.0f))));
}
inline uint8_t pixelOf8u(int64_t acc, float t) {
    const int32_t v = clampTrunc(float(acc) * t + kColumnRound8u) >> kColumnShift8u;
    return uint8_t(std::min(std::max(v, 0), 255));
}

inline __m128i widen16(__m128i r, bool high) {
    const __m128i twice = high ? _mm_unpackhi_epi16(r, r) : _mm_unpacklo_epi16(r, r);
    return _mm_srai_epi32(twice, 16);
}


constexpr int kHeldPairs = 4, kHeldLerps = 4;

// The samples of one 8u destination row held in locals: pairs of samples on
// the grid (one multiply-add each; a lone one is paired with a zero tap) and
// interpolated samples.
struct Column8u {
    const int16_t* pairRows[kHeldPairs][2];
    __m128i pairTaps[kHeldPairs];
    const int16_t* lerpRows[kHeldLerps];
    __m128 lerpWeights[kHeldLerps];
    __m128 t;
};

// Blocks of 16, then 8 pixels of an 8u destination row over P pairs and L
// interpolated samples; returns where they stop. The caller has shown every
// acc * t + round below the top of the int32 range (columnWithinInt32).
//
// The shift is folded into the scale: k.t is t / 2^22 and the round 1/2, so
// every product and sum is the specified one scaled by 2^-22, exactly (no
// value comes near the subnormal range, see columnRow8u). Truncating that
// gives the shifted value wherever it is not negative; where it is, both
// give at most 0, which the packing turns into 0 alike.
template <int P, int L>
int64_t columnBlocks8u(const Column8u& held, uint8_t* d, int64_t n) {
    // A copy the byte stores cannot alias, so its fields stay in registers.
    const Column8u k = held;
    const __m128 round = _mm_set1_ps(kColumnRound8u * kColumnScale8u);
    auto sum = [&](int64_t at) {
        __m128i acc0 = _mm_setzero_si128(), acc1 = acc0;
        for (int j = 0; j < P; ++j) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.pairRows[j][0] + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.pairRows[j][1] + at));
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), k.pairTaps[j]));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k.pairTaps[j]));
        }
        for (int j = 0; j < L; ++j) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.lerpRows[j] + at));
            const __m128 w = k.lerpWeights[j];
            acc0 = _mm_add_epi32(acc0, _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(widen16(a, false)), w)));
            acc1 = _mm_add_epi32(acc1, _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(widen16(a, true)), w)));
        }
        auto finish = [&](__m128i acc) {
            const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(acc), k.t), round);
            return _mm_cvttps_epi32(v);
        };
        return _mm_packs_epi32(finish(acc0), finish(acc1));
    };
    int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i lo = sum(x), hi = sum(x + 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
    }
    for (; x + 8 <= n; x += 8) {
        const __m128i words = sum(x);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(words, words));
    }
    return x;
}

template <int P, int... L>
int64_t columnBlocks8u(int lerps, const Column8u& k, uint8_t* d, int64_t n, std::integer_sequence<int, L...>) {
    int64_t x = 0;
    (void)((lerps == L ? (x = columnBlocks8u<P, L>(k, d, n), true) : false) || ...);
    return x;
}

template <int... P>
int64_t columnBlocks8u(int pairs, int lerps, const Column8u& k, uint8_t* d, int64_t n,
                       std::integer_sequence<int, P...>) {
    int64_t x = 0;
    (void)((pairs == P ? (x = columnBlocks8u<P>(lerps, k, d, n, std::make_integer_sequence<int, kHeldLerps + 1>{}),
                          true)
                       : false) ||
           ...);
    return x;
}

// Whether acc * t + round stays below the top of the int32 range for every
// acc of these samples (16-bit row values, |r| at most 32768), so that the
// vector blocks need no clamp. Kernels whose row values fit 16 bits always
// pass; the rest (and a NaN or infinite bound) take the scalar sums.
bool columnWithinInt32(const UpPlanEntry* entries, UpPlanHead head, float t) {
    double weights = 0.0;
    for (int32_t j = 0; j < head.count; ++j) weights += std::fabs(double(entries[j].weight));
    const double bound = (32768.0 * weights * kSlack * std::fabs(double(t)) + kColumnRound8u) * kSlack;
    return bound < double(kInt32High);
}

// One destination row of the 8u path from 16-bit row values; the last few
// pixels, rows with many samples and rows the bound refuses through the
// scalar sums.
void columnRow8u(const RowRing<int16_t>& rows, const UpPlanEntry* entries, UpPlanHead head, float t, uint8_t* d,
                 int64_t n) {
    int64_t x = 0;
    const int pairs = (head.exactCount + 1) / 2, lerps = head.count - head.exactCount;
    const bool scalable = t == 0.0f || std::fabs(t) >= kColumnScaleFloor8u;
    if (pairs <= kHeldPairs && lerps <= kHeldLerps && scalable && columnWithinInt32(entries, head, t)) {
        Column8u k;
        for (int j = 0; j < pairs; ++j) {
            const UpPlanEntry& a = entries[2 * j];
            const bool lone = 2 * j + 1 == head.exactCount;
            const UpPlanEntry& b = lone ? a : entries[2 * j + 1];
            k.pairRows[j][0] = rows.at(a.offset);
            k.pairRows[j][1] = rows.at(b.offset);
            const uint32_t hi = lone ? 0u : uint32_t(int32_t(b.weight)) << 16;
            k.pairTaps[j] = _mm_set1_epi32(int32_t((uint32_t(int32_t(a.weight)) & 0xFFFFu) | hi));
        }
        for (int j = 0; j < lerps; ++j) {
            k.lerpRows[j] = rows.at(entries[head.exactCount + j].offset);
            k.lerpWeights[j] = _mm_set1_ps(entries[head.exactCount + j].weight);
        }
        k.t = _mm_set1_ps(t * kColumnScale8u);
        x = columnBlocks8u(pairs, lerps, k, d, n, std::make_integer_sequence<int, kHeldPairs + 1>{});
    }
    for (; x < n; ++x) {
        int64_t acc = 0;
        for (int32_t j = 0; j < head.count; ++j) {
            const int16_t r = rows.at(entries[j].offset)[x];
            acc += j < head.exactCount ? int64_t(r) * int64_t(entries[j].weight)
                                       : int64_t(_mm_cvttss_si32(_mm_set_ss(float(r) * entries[j].weight)));
        }
        d[x] = pixelOf8u(acc, t);
    }
}

// The samples of one destination row that its vector loop keeps in locals
// (row addresses and weights read once per row, not once per pixel block).
constexpr int32_t kHeld = 12;

// Blocks of 16, then 4 pixels of a float destination row over N samples held
// in locals; returns where they stop.
template <int N, class T>
int64_t columnBlocksFloat(const float* const* rows, const __m128* weights, __m128 tv, T* d, int64_t n) {
    // Copies the stores cannot alias (__m128 may alias anything), so they
    // stay in registers.
    const float* r[N > 0 ? N : 1];
    __m128 w[N > 0 ? N : 1];
    for (int j = 0; j < N; ++j) {
        r[j] = rows[j];
        w[j] = weights[j];
    }
    // A 16u pixel does not see the sign of a zero sum, the only thing the
    // leading 0 + changes: its sums start from their first product.
    constexpr bool fromFirst = std::is_same_v<T, uint16_t> && N > 0;
    auto sum = [&](int64_t at) {
        __m128 a = fromFirst ? _mm_mul_ps(_mm_loadu_ps(r[0] + at), w[0]) : _mm_setzero_ps();
        for (int j = fromFirst ? 1 : 0; j < N; ++j) a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(r[j] + at), w[j]));
        return _mm_mul_ps(a, tv);
    };
    int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128 a0 = sum(x), a1 = sum(x + 4), a2 = sum(x + 8), a3 = sum(x + 12);
        storePixels(d + x, a0, a1);
        storePixels(d + x + 8, a2, a3);
    }
    for (; x + 4 <= n; x += 4) storePixels(d + x, sum(x));
    return x;
}

template <class T, int... N>
int64_t columnBlocksFloat(int count, const float* const* r, const __m128* w, __m128 tv, T* d, int64_t n,
                          std::integer_sequence<int, N...>) {
    int64_t x = 0;
    (void)((count == N ? (x = columnBlocksFloat<N>(r, w, tv, d, n), true) : false) || ...);
    return x;
}

// Whether every 16u result of these samples lies within +-2^30, given
// rowGain, the largest sum of |weight| * |T| of a row position: row values
// are then at most 65535 * rowGain in magnitude, and the packing's
// saturation gives the clamped pixel. A NaN or infinite bound refuses.
constexpr double kSumSlack = 1.0 + 0x1p-10;  // rounding of float sums of at most 2^13 terms
// Half of what the packing needs (|v| below 2^31 - 2^15): room for the
// roundings of the products and of the scale in any rounding mode.
constexpr double kWithin16u = 0x1p30;
bool columnWithin16u(const UpPlanEntry* entries, UpPlanHead head, float t, double rowGain) {
    if (head.count > 8192) return false;
    double weights = 0.0;
    for (int32_t j = 0; j < head.count; ++j) weights += std::fabs(double(entries[j].weight));
    const double bound = 65535.0 * rowGain * kSumSlack * weights * std::fabs(double(t)) * kSumSlack;
    return bound < kWithin16u;
}

// The largest sum of |weight| * |T| over the positions of a pass, or
// infinity where a position has more than 2^13 samples.
double passGain(const UpPass& pass, const float* table, int64_t count) {
    UpCursor cursor{pass.sampleLo};
    double gain = 0.0;
    for (int64_t pos = 0; pos < count; ++pos) {
        const int64_t last = upSamplesAt(pass, cursor, pos);
        if (last - cursor.s >= 8192) return HUGE_VAL;
        double sum = 0.0;
        for (int64_t s = cursor.s; s <= last; ++s) sum += std::fabs(double(upWeight(pass, upSample(pass, s), pos)));
        gain = std::max(gain, sum * std::fabs(double(table[pos])));
    }
    return gain;
}

// One destination row of the 16u and 32f paths (16u rows the bound refuses
// through the scalar sums).
template <class T>
void columnRowFloat(const RowRing<float>& rows, const UpPlanEntry* entries, UpPlanHead head, float t, T* d,
                    int64_t n, double rowGain) {
    int64_t x = 0;
    bool vector = head.count <= kHeld;
    if constexpr (std::is_same_v<T, uint16_t>) vector = vector && columnWithin16u(entries, head, t, rowGain);
    if (vector) {
        const float* r[kHeld];
        __m128 w[kHeld];
        for (int32_t j = 0; j < head.count; ++j) {
            r[j] = rows.at(entries[j].offset);
            w[j] = _mm_set1_ps(entries[j].weight);
        }
        x = columnBlocksFloat(head.count, r, w, _mm_set1_ps(t), d, n, std::make_integer_sequence<int, kHeld + 1>{});
    }
    for (; x < n; ++x) {
        float a = 0.0f;
        for (int32_t j = 0; j < head.count; ++j) a = a + rows.at(entries[j].offset)[x] * entries[j].weight;
        if constexpr (std::is_same_v<T, float>) storeElement(d + x, a * t);
        else storeElement(d + x, pixelOf16u(a * t));
    }
}

// One destination row, scalar: the 64-bit 8u sums and positions without a plan.
template <class F, class R, class Samples>
void columnRowScalar(const RowRing<R>& rows, const Samples& samples, float t, typename F::Pixel* d, int64_t n) {
    for (int64_t x = 0; x < n; ++x) {
        if constexpr (F::integer) {
            int64_t acc = 0;
            samples.forEach([&](int64_t offset, float weight, bool exact) {
                const R r = rows.at(offset)[x];
                acc += exact ? int64_t(r) * int64_t(weight) : _mm_cvttss_si64(_mm_set_ss(float(r) * weight));
            });
            d[x] = pixelOf8u(acc, t);
        } else {
            float a = 0.0f;
            samples.forEach([&](int64_t offset, float weight, bool) { a = a + rows.at(offset)[x] * weight; });
            if constexpr (std::is_same_v<typename F::Pixel, float>) storeElement(d + x, a * t);
            else storeElement(d + x, pixelOf16u(a * t));
        }
    }
}

// ---------------------------------------------------------------------------
// 8u: the 32-bit path where a bound shows it exact
// ---------------------------------------------------------------------------

constexpr double kSumLimit = 2147483647.0 - 1024.0;
constexpr double kRowValueLimit = 32767.0;

// Every 8u sum of both passes fits 32 bits and every row value 16 bits.
bool fits32(const UpPass& rows, const UpPass& columns, const float* table, int64_t dstWidth, int64_t dstHeight) {
    auto bound = [](const UpPass& pass, int64_t pos, int64_t first, int64_t last, double magnitude) {
        double sum = 0.0;
        for (int64_t s = first; s <= last; ++s) {
            const UpSample at = upSample(pass, s);
            const double w = std::fabs(double(upWeight(pass, at, pos)));
            sum += at.exact ? w * magnitude : w * magnitude * kSlack + 1.0;
        }
        return sum;
    };
    UpCursor cursor{rows.sampleLo};
    double rowValueMax = 0.0;
    for (int64_t x = 0; x < dstWidth; ++x) {
        const int64_t last = upSamplesAt(rows, cursor, x);
        const double sum = bound(rows, x, cursor.s, last, 255.0);
        if (!(sum < kSumLimit)) return false;
        rowValueMax = std::max(rowValueMax, (sum * kSlack * std::fabs(double(table[x])) + kRowRound8u) / 256.0 + 2.0);
    }
    if (!(rowValueMax <= kRowValueLimit)) return false;
    cursor = UpCursor{columns.sampleLo};
    for (int64_t y = 0; y < dstHeight; ++y) {
        const int64_t last = upSamplesAt(columns, cursor, y);
        if (!(bound(columns, y, cursor.s, last, rowValueMax) < kSumLimit)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Row pass at integer rates
// ---------------------------------------------------------------------------

// At an integer rate r every sample lands on the grid (while s * r and
// 100 + s * r stay exact in single precision): position m r + phi takes the
// samples m + o for the offsets o of its phase phi, in increasing order, with
// taps that depend on phi alone, and the table repeats with period r. Each
// phase is then a convolution along a row of the copy, vectorised over
// consecutive elements of that phase; the phases are interleaved into R.
constexpr int32_t kPhaseTaps = 16;
constexpr int64_t kLinePad = 8;
constexpr int64_t kExactGrid = int64_t(1) << 22;

struct Phase {
    int32_t count;
    int64_t offset[kPhaseTaps];  // element offset of sample m + o from element m of the copy's row
    float weight[kPhaseTaps];
    float t;
    int64_t elements;  // elements of R of this phase: positions m r + phi below dstWidth, times C
};
struct Phases {
    int32_t rate;
    Phase phase[10];
};

inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool phasesOf(const UpPass& pass, const float* table, int64_t dstWidth, int64_t channels, Phases& out) {
    const int32_t r = int32_t(pass.rate);
    if (float(r) != pass.rate) return false;
    const int64_t reach = std::max(-pass.sampleLo, pass.sampleHi + 1) + 1;
    if (reach * r + 128 > kExactGrid) return false;
    out.rate = r;
    for (int32_t phi = 0; phi < r; ++phi) {
        Phase& ph = out.phase[phi];
        ph.count = 0;
        const int64_t first = -floorDiv(pass.e - phi, r), last = floorDiv(phi + pass.e, r);
        if (last - first + 1 > kPhaseTaps) return false;
        for (int64_t o = first; o <= last; ++o, ++ph.count) {
            ph.offset[ph.count] = (o - pass.sampleLo) * channels;
            ph.weight[ph.count] = pass.taps[pass.e + phi - o * r];
        }
        ph.elements = phi < dstWidth ? (dstWidth - phi + r - 1) / r * channels : 0;
        ph.t = phi < dstWidth ? table[phi] : 0.0f;
    }
    for (int64_t p = r; p < dstWidth; ++p)
        if (std::memcmp(&table[p], &table[p % r], sizeof(float)) != 0) return false;
    return true;
}

// One phase of one row of the copy into `out` (n elements): float sums.
template <class T>
inline __m128 fourAsFloat(const T* p) {
    if constexpr (std::is_same_v<T, float>) {
        return _mm_loadu_ps(p);
    } else {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
    }
}

// The vector part of one phase with N taps held in locals; returns where it
// stops. Float sums, 8 elements at a time.
template <int N, class T>
int64_t phaseBlocks(const T* b, const Phase& ph, float* out, int64_t n) {
    int64_t off[N > 0 ? N : 1];
    __m128 w[N > 0 ? N : 1];
    for (int j = 0; j < N; ++j) {
        off[j] = ph.offset[j];
        w[j] = _mm_set1_ps(ph.weight[j]);
    }
    const __m128 t = _mm_set1_ps(ph.t);
    int64_t q = 0;
    for (; q + 8 <= n; q += 8) {
        __m128 a0 = _mm_setzero_ps(), a1 = a0;
        for (int j = 0; j < N; ++j) {
            a0 = _mm_add_ps(a0, _mm_mul_ps(fourAsFloat(b + q + off[j]), w[j]));
            a1 = _mm_add_ps(a1, _mm_mul_ps(fourAsFloat(b + q + 4 + off[j]), w[j]));
        }
        _mm_storeu_ps(out + q, _mm_mul_ps(a0, t));
        _mm_storeu_ps(out + q + 4, _mm_mul_ps(a1, t));
    }
    return q;
}

// 8u: integer sums of byte pairs (a lone tap paired with zeros), row values
// rounded to 1/128, 16 and then 8 elements at a time.
template <int N>
int64_t phaseBlocks(const uint8_t* b, const Phase& ph, int16_t* out, int64_t n) {
    constexpr int P = (N + 1) / 2;
    int64_t off[2 * P > 0 ? 2 * P : 1];
    __m128i taps[P > 0 ? P : 1];
    for (int j = 0; j < P; ++j) {
        const bool lone = 2 * j + 1 == N;
        off[2 * j] = ph.offset[2 * j];
        off[2 * j + 1] = lone ? ph.offset[2 * j] : ph.offset[2 * j + 1];
        const uint32_t hi = lone ? 0u : uint32_t(int32_t(ph.weight[2 * j + 1])) << 16;
        taps[j] = _mm_set1_epi32(int32_t((uint32_t(int32_t(ph.weight[2 * j])) & 0xFFFFu) | hi));
    }
    const __m128 t = _mm_set1_ps(ph.t);
    const __m128i zeros = _mm_setzero_si128();
    auto value = [&](__m128i acc) { return rowValue8u(acc, t); };
    // The bytes of pair j at element at, the partner of a lone tap zero.
    auto pairBytes = [&](int j, int64_t at, auto load) {
        const bool lone = 2 * j + 1 == N;
        const __m128i x = load(b + at + off[2 * j]);
        return std::make_pair(x, lone ? zeros : load(b + at + off[2 * j + 1]));
    };
    auto load16 = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto load8 = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    int64_t q = 0;
    for (; q + 16 <= n; q += 16) {
        __m128i a0 = zeros, a1 = zeros, a2 = zeros, a3 = zeros;
        for (int j = 0; j < P; ++j) {
            const auto [x, y] = pairBytes(j, q, load16);
            const __m128i lo = _mm_unpacklo_epi8(x, y), hi = _mm_unpackhi_epi8(x, y);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zeros), taps[j]));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zeros), taps[j]));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zeros), taps[j]));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zeros), taps[j]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q), _mm_packs_epi32(value(a0), value(a1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q + 8), _mm_packs_epi32(value(a2), value(a3)));
    }
    for (; q + 8 <= n; q += 8) {
        __m128i a0 = zeros, a1 = zeros;
        for (int j = 0; j < P; ++j) {
            const auto [x, y] = pairBytes(j, q, load8);
            const __m128i xy = _mm_unpacklo_epi8(x, y);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(xy, zeros), taps[j]));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(xy, zeros), taps[j]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + q), _mm_packs_epi32(value(a0), value(a1)));
    }
    return q;
}

constexpr int kHeldPhaseTaps = 8;

template <class T, class R, int... N>
int64_t phaseBlocks(int count, const T* b, const Phase& ph, R* out, int64_t n, std::integer_sequence<int, N...>) {
    int64_t q = 0;
    (void)((count == N ? (q = phaseBlocks<N>(b, ph, out, n), true) : false) || ...);
    return q;
}

// One phase of one row of the copy into `out` (n elements).
template <class T, class R>
void phaseRow(const T* b, const Phase& ph, R* out, int64_t n) {
    int64_t q = 0;
    if (ph.count <= kHeldPhaseTaps)
        q = phaseBlocks(ph.count, b, ph, out, n, std::make_integer_sequence<int, kHeldPhaseTaps + 1>{});
    for (; q < n; ++q) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            int64_t a = 0;
            for (int32_t j = 0; j < ph.count; ++j) a += int64_t(b[q + ph.offset[j]]) * int64_t(ph.weight[j]);
            out[q] = int16_t(clampTrunc(float(a) * ph.t + kRowRound8u) >> kRowShift8u);
        } else {
            float a = 0.0f;
            for (int32_t j = 0; j < ph.count; ++j) a = a + float(loadElement(b + q + ph.offset[j])) * ph.weight[j];
            out[q] = a * ph.t;
        }
    }
}

// n 16u samples as floats.
inline void widenRow(const uint16_t* b, float* out, int64_t n) {
    int64_t q = 0;
    for (; q + 8 <= n; q += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + q));
        _mm_storeu_ps(out + q, _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128())));
        _mm_storeu_ps(out + q + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, _mm_setzero_si128())));
    }
    for (; q < n; ++q) out[q] = float(loadElement(b + q));
}

// The row values of one row of the copy, phase by phase into scratch lines,
// then interleaved into R: in registers at rate 2 with one channel, pixel by
// pixel otherwise.
template <class F, class R>
void rowPhased(const typename F::Pixel* b, const Geometry& g, const Phases& phases, R* out, R* lines,
               int64_t lineStride, float* converted) {
    constexpr int64_t C = F::channels;
    const int64_t r = phases.rate;
    auto phaseRows = [&](const auto* source) {
        for (int64_t phi = 0; phi < r; ++phi)
            phaseRow(source, phases.phase[phi], lines + phi * lineStride, phases.phase[phi].elements);
    };
    // 16u samples are widened to floats once per row rather than once per tap.
    if constexpr (std::is_same_v<typename F::Pixel, uint16_t>) {
        widenRow(b, converted, g.nc);
        phaseRows(static_cast<const float*>(converted));
    } else {
        phaseRows(b);
    }
    {
        int64_t m = 0;
        if (r == 2 && C == 1) {
            const int64_t pairs = phases.phase[1].elements;  // positions 2m + 1 below the width
            if constexpr (std::is_same_v<R, float>) {
                for (; m + 4 <= pairs; m += 4) {
                    const __m128 even = _mm_loadu_ps(lines + m), odd = _mm_loadu_ps(lines + lineStride + m);
                    _mm_storeu_ps(out + 2 * m, _mm_unpacklo_ps(even, odd));
                    _mm_storeu_ps(out + 2 * m + 4, _mm_unpackhi_ps(even, odd));
                }
            } else {
                for (; m + 8 <= pairs; m += 8) {
                    const __m128i even = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + m));
                    const __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + lineStride + m));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * m), _mm_unpacklo_epi16(even, odd));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * m + 8), _mm_unpackhi_epi16(even, odd));
                }
            }
        }
        // Pixels of three elements move as 8 or 16 bytes, each store's excess
        // overwritten by the next pixel's; the row's last pixel exactly.
        constexpr std::size_t wide = C * sizeof(R) <= 8 ? 8 : 16;
        const int64_t pixels = g.rowElements / C;
        R* o = out + m * r * C;
        if (r == 2 && C > 1) {
            const R* even = lines;
            const R* odd = lines + lineStride;
            for (; 2 * m + 4 < pixels; m += 2, o += 4 * C) {
                std::memcpy(o, even + m * C, wide);
                std::memcpy(o + C, odd + m * C, wide);
                std::memcpy(o + 2 * C, even + (m + 1) * C, wide);
                std::memcpy(o + 3 * C, odd + (m + 1) * C, wide);
            }
            for (; 2 * m + 2 < pixels; ++m, o += 2 * C) {
                std::memcpy(o, even + m * C, wide);
                std::memcpy(o + C, odd + m * C, wide);
            }
        }
        for (int64_t x = m * r; x < pixels; ++m)
            for (int64_t phi = 0; phi < r && x < pixels; ++phi, ++x, o += C) {
                const R* from = lines + phi * lineStride + m * C;
                if (C == 1 || x + 1 == pixels) std::memcpy(o, from, C * sizeof(R));
                else std::memcpy(o, from, wide);
            }
    }
}

// ---------------------------------------------------------------------------
// The method
// ---------------------------------------------------------------------------

// Where the rows of group gi of the copy go.
template <class R>
RowTargets<R> groupTargets(const RowRing<R>& rows, const Geometry& g, int64_t gi) {
    RowTargets<R> to{};
    for (int64_t i = 0; i < kLanes; ++i) {
        const int64_t row = gi * kLanes + i;
        to.rows[i] = row < g.rowsOfCopy ? rows.at(row) : nullptr;
    }
    return to;
}

// Row values of every row of the copy (four rows interleaved) through plans
// of as many positions as fit, position by position where none does.
template <class F>
void rowsByPlan(const typename F::Pixel* b4, const Geometry& g, const UpPass& rowPass, const float* table,
                uint8_t* plan, int64_t planBytes, bool wide, uint8_t* rowArea) {
    constexpr int64_t C = F::channels;
    using RowValue = std::conditional_t<F::integer, int16_t, float>;
    const RowRing<RowValue> rows{reinterpret_cast<RowValue*>(rowArea), g.rowElements, g.rowsOfCopy};
    auto withRows = [&](auto&& run) {
        if constexpr (F::integer) {
            if (wide) return run(RowRing<int32_t>{reinterpret_cast<int32_t*>(rowArea), g.rowElements, g.rowsOfCopy});
        }
        run(rows);
    };
    const int64_t width = g.rowElements / C;
    // Row pass, position by position where a plan does not fit.
    UpCursor cursor{rowPass.sampleLo};
    for (int64_t x = 0; x < width;) {
        const int64_t built = buildUpPlan(rowPass, cursor, x, width, C, F::integer, plan, planBytes);
        if (built == 0) {
            const int64_t last = upSamplesAt(rowPass, cursor, x);
            withRows([&](const auto& r) {
                rowsScalar<F>(b4, g, ComputedSamples{&rowPass, x, cursor.s, last, C}, x, table[x], r);
            });
            ++x;
            continue;
        }
        if (wide) {
            const uint8_t* p = plan;
            for (int64_t i = 0; i < built; ++i) {
                const PlannedSamples samples = plannedAt(p);
                withRows([&](const auto& r) { rowsScalar<F>(b4, g, samples, x + i, table[x + i], r); });
            }
        } else {
            for (int64_t gi = 0; gi < g.groups; ++gi)
                rowsPlanned<F>(b4 + gi * kLanes * g.nc, plan, x, built, table, groupTargets(rows, g, gi));
        }
        x += built;
    }

}

template <class F>
void general(const UpImage& im, const UpMethod& m) {
    using T = typename F::Pixel;
    constexpr int64_t C = F::channels;
    constexpr bool floatTaps = std::is_same_v<T, float>;
    const Geometry g = geometryOf(im.srcWidth, im.srcHeight, im.dstWidth, im.dstHeight, m.kernelSize, C);
    const Offsets o = offsetsOf(g, m.kernelSize, sizeof(T), floatTaps);

    const float* taps = static_cast<const float*>(m.taps);
    if constexpr (!floatTaps) {
        float* copy = reinterpret_cast<float*>(m.work + o.taps);
        for (int32_t i = 0; i < m.kernelSize; ++i) copy[i] = float(loadElement(static_cast<const int16_t*>(m.taps) + i));
        taps = copy;
    }
    T* b4 = reinterpret_cast<T*>(m.work + o.copy);
    float* table = reinterpret_cast<float*>(m.work + o.table);
    uint8_t* plan = m.work + o.plan;
    int64_t planBytes = m.workBytes - o.plan;
    if (m.planLimit >= 0) planBytes = std::min(planBytes, m.planLimit);

    const int32_t e = int32_t(g.e);
    const UpPass rowPass{m.rate, e, taps, -g.e, im.srcWidth + g.e - 1};
    const UpPass columnPass{m.rate, e, taps, -g.e, im.srcHeight + g.e - 1};

    upWeightTable(rowPass, g.tableLength, F::tableScale, table);

    // 16u: the bound on the row values that lets the column pass skip its clamp.
    double rowGain = 0.0;
    if constexpr (std::is_same_v<T, uint16_t>) rowGain = passGain(rowPass, table, im.dstWidth);

    // 8u row values: 16 bits on the 32-bit path, 32 bits otherwise.
    bool wide = false;
    if constexpr (F::integer) wide = !fits32(rowPass, columnPass, table, im.dstWidth, im.dstHeight);
    using RowValue = std::conditional_t<F::integer, int16_t, float>;
    RowRing<RowValue> rows{reinterpret_cast<RowValue*>(m.work + o.rows), g.rowElements, g.rowsOfCopy};

    // Rows of R are made as the column pass asks for them, into a ring of
    // the rows one destination row reads (plus one group of four); the
    // 64-bit 8u path and rows whose plans do not fit make all rows first.
    // The copy comes first either way: the destination is written only once
    // the source has been read whole.
    const int64_t mostRows = maxSamplesPerPosition(columnPass, im.dstHeight);
    Phases phases;
    // Phase lines with room for the wide moves of the interleave.
    const int64_t rate = std::max<int64_t>(int64_t(m.rate), 1);
    const int64_t lineStride = (im.dstWidth + rate - 1) / rate * C + kLinePad;
    // and, for 16u, a row of the copy widened to floats behind them.
    const int64_t phaseLineBytes = alignPiece(lineStride * rate * int64_t(sizeof(RowValue)));
    const int64_t lineBytes =
        phaseLineBytes + (std::is_same_v<T, uint16_t> ? alignPiece(g.nc * int64_t(sizeof(float))) : 0);
    int64_t made = 0;          // rows of R made so far
    int64_t rowPlanBytes = 0;  // the whole row pass's plan, kept for the groups made as they are needed
    enum class Rows { All, Phases, Groups } mode = Rows::All;
    if (m.phases && !wide && lineBytes <= planBytes && phasesOf(rowPass, table, im.dstWidth, C, phases)) {
        F::mirrorCopy(im.src, im.srcStep, ImageSizeL{im.srcWidth, im.srcHeight}, b4, g.nc * int64_t(sizeof(T)),
                      ImageSizeL{im.srcWidth + 2 * g.e, g.rowsOfCopy}, g.e, g.e);
        mode = Rows::Phases;
        rows.slots = std::min(g.rowsOfCopy, mostRows + 1);
        rowPlanBytes = lineBytes;
    } else {
        buildCopy<F>(im, g.e, b4, g.groups, g.nc);
        UpCursor cursor{rowPass.sampleLo};
        if (!wide &&
            buildUpPlan(rowPass, cursor, 0, im.dstWidth, C, F::integer, plan, planBytes, &rowPlanBytes) ==
                im.dstWidth) {
            mode = Rows::Groups;
            rows.slots = std::min(g.rowsOfCopy, mostRows + kLanes);
            rowPlanBytes = alignPiece(rowPlanBytes);
        } else {
            rowsByPlan<F>(b4, g, rowPass, table, plan, planBytes, wide, m.work + o.rows);
            made = g.rowsOfCopy;
            rowPlanBytes = 0;
        }
    }
    // Makes the rows of R up to `row`.
    auto makeRows = [&](int64_t row) {
        for (; made <= row && made < g.rowsOfCopy;) {
            if (mode == Rows::Phases) {
                rowPhased<F>(b4 + made * g.nc, g, phases, rows.at(made), reinterpret_cast<RowValue*>(plan),
                             lineStride, reinterpret_cast<float*>(plan + phaseLineBytes));
                ++made;
            } else {
                const int64_t gi = made / kLanes;
                rowsPlanned<F>(b4 + gi * kLanes * g.nc, plan, 0, im.dstWidth, table, groupTargets(rows, g, gi));
                made += kLanes;
            }
        }
    };
    // The scalar paths run on whichever kind of row values this call keeps.
    auto withRows = [&](auto&& run) {
        if constexpr (F::integer) {
            if (wide) return run(RowRing<int32_t>{reinterpret_cast<int32_t*>(m.work + o.rows), g.rowElements,
                                                  g.rowsOfCopy});
        }
        run(rows);
    };
    auto dstRow = [&](int64_t y) { return reinterpret_cast<T*>(static_cast<uint8_t*>(im.dst) + y * im.dstStep); };

    // Column pass, its plans behind the row pass's.
    uint8_t* columnPlan = plan + rowPlanBytes;
    const int64_t columnPlanBytes = planBytes - rowPlanBytes;
    UpCursor cursor{columnPass.sampleLo};
    for (int64_t y = 0; y < im.dstHeight;) {
        const int64_t built =
            buildUpPlan(columnPass, cursor, y, im.dstHeight, 1, F::integer, columnPlan, columnPlanBytes);
        if (built == 0) {
            const int64_t last = upSamplesAt(columnPass, cursor, y);
            makeRows(last - columnPass.sampleLo);
            const ComputedSamples samples{&columnPass, y, cursor.s, last, 1};
            withRows([&](const auto& r) { columnRowScalar<F>(r, samples, table[y], dstRow(y), g.rowElements); });
            ++y;
            continue;
        }
        const uint8_t* p = columnPlan;
        for (int64_t i = 0; i < built; ++i, ++y) {
            const PlannedSamples samples = plannedAt(p);
            int64_t lastRow = -1;
            samples.forEach([&](int64_t offset, float, bool) { lastRow = std::max(lastRow, offset); });
            makeRows(lastRow);
            if (wide) {
                withRows([&](const auto& r) { columnRowScalar<F>(r, samples, table[y], dstRow(y), g.rowElements); });
            } else if constexpr (F::integer) {
                columnRow8u(rows, samples.entries, samples.head, table[y], dstRow(y), g.rowElements);
            } else {
                columnRowFloat(rows, samples.entries, samples.head, table[y], dstRow(y), g.rowElements, rowGain);
            }
        }
    }
}

}  // namespace

int64_t layerUpGeneralNeed(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                           int32_t kernelSize, int32_t pixelType, int32_t channels, float rate) {
    const int64_t pixelBytes = pixelType == PixelType8u ? 1 : pixelType == PixelType16u ? 2 : 4;
    const Geometry g = geometryOf(srcWidth, srcHeight, dstWidth, dstHeight, kernelSize, channels);
    const Offsets o = offsetsOf(g, kernelSize, pixelBytes, pixelType == PixelType32f);
    // The counts do not depend on the taps' values.
    float zeros[1] = {0.0f};
    const UpPass rowPass{rate, int32_t(g.e), zeros, -g.e, srcWidth + g.e - 1};
    const UpPass columnPass{rate, int32_t(g.e), zeros, -g.e, srcHeight + g.e - 1};
    const int64_t most = std::max(maxSamplesPerPosition(rowPass, dstWidth), maxSamplesPerPosition(columnPass, dstHeight));
    return o.plan + int64_t(sizeof(UpPlanHead)) + most * int64_t(sizeof(UpPlanEntry));
}

// 16u pixels move as 16-bit patterns through the 16s copies.
void layerUpGeneral_8u_C1(const UpImage& image, const UpMethod& method) {
    general<Form<uint8_t, 1, copyWithMirrorFrame_8u_C1R_L>>(image, method);
}
void layerUpGeneral_8u_C3(const UpImage& image, const UpMethod& method) {
    general<Form<uint8_t, 3, copyWithMirrorFrame_8u_C3R_L>>(image, method);
}
void layerUpGeneral_16u_C1(const UpImage& image, const UpMethod& method) {
    general<Form<uint16_t, 1, copyWithMirrorFrame_16s_C1R_L>>(image, method);
}
void layerUpGeneral_16u_C3(const UpImage& image, const UpMethod& method) {
    general<Form<uint16_t, 3, copyWithMirrorFrame_16s_C3R_L>>(image, method);
}
void layerUpGeneral_32f_C1(const UpImage& image, const UpMethod& method) {
    general<Form<float, 1, copyWithMirrorFrame_32f_C1R_L>>(image, method);
}
void layerUpGeneral_32f_C3(const UpImage& image, const UpMethod& method) {
    general<Form<float, 3, copyWithMirrorFrame_32f_C3R_L>>(image, method);
}

}  // namespace kbr
