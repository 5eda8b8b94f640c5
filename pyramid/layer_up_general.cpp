// The interpolating up-sampling method, for every pixel type and channel
// count.
//
// Work area, each piece on a 16-byte boundary: the taps as floats (integer
// layers), the mirrored copy of the source, the row values R, the table T
// and, in the rest, plans of as many positions as fit.
//
// The copy keeps four rows interleaved (element j of rows 4g..4g+3 side by
// side), so that the row pass resamples four rows at once with one load per
// sample; its results are transposed back into rows of R. The column pass
// runs along the rows of R, several destination pixels at once. Every output
// keeps its own sum: the float sums add their samples in increasing order,
// the integer sums (8u) are exact, so their order is free.
//
// 8u sums run in 32-bit integers with 16-bit row values where a bound on the
// plan proves them exact (kernels without negative taps always); otherwise
// (sharpening kernels) in 64-bit integers on the scalar path.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/align.h"
#include "core/element.h"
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
// The last floats whose truncation fits an int32 (2^31 is one step above).
constexpr float kInt32Low = -2147483648.0f;
constexpr float kInt32High = 2147483520.0f;

int64_t mirrorIndex(int64_t i, int64_t n) {
    if (n == 1) return 0;
    const int64_t period = 2 * (n - 1);
    int64_t m = i % period;
    if (m < 0) m += period;
    return m >= n ? period - m : m;
}

inline int64_t alignPiece(int64_t bytes) { return (bytes + kPiece - 1) & ~(kPiece - 1); }

// Truncation toward zero into an int32, saturating beyond it; a NaN gives the
// lowest int32. The scalar twin of clampTrunc4.
inline int32_t clampTrunc(float v) {
    const __m128 x = _mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(kInt32Low)), _mm_set_ss(kInt32High));
    return _mm_cvttss_si32(x);
}
inline __m128i clampTrunc4(__m128 v) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_set1_ps(kInt32Low)), _mm_set1_ps(kInt32High)));
}

// ---------------------------------------------------------------------------
// Forms
// ---------------------------------------------------------------------------

template <class T, int C>
struct Form {
    using Pixel = T;
    static constexpr int64_t channels = C;
    static constexpr bool integer = std::is_same_v<T, uint8_t>;
    static constexpr float tableScale = integer ? kRowScale8u : 1.0f;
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
                                                 mirrorIndex(t, im.srcHeight) * im.srcStep);
        }
        T* out = b4 + g * kLanes * nc;
        interleave4(rows, out + e * C * kLanes, w * C);
        for (int64_t s = -e; s < 0; ++s)
            for (int64_t c = 0; c < C; ++c)
                for (int64_t i = 0; i < kLanes; ++i)
                    out[((s + e) * C + c) * kLanes + i] = loadElement(rows[i] + mirrorIndex(s, w) * C + c);
        for (int64_t s = w; s < w + e; ++s)
            for (int64_t c = 0; c < C; ++c)
                for (int64_t i = 0; i < kLanes; ++i)
                    out[((s + e) * C + c) * kLanes + i] = loadElement(rows[i] + mirrorIndex(s, w) * C + c);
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
                const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(acc), t), _mm_set1_ps(kRowRound8u));
                slot[filled++] = _mm_castsi128_ps(_mm_srai_epi32(clampTrunc4(v), kRowShift8u));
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
                float t, R* rows) {
    constexpr int64_t C = F::channels;
    for (int64_t row = 0; row < g.rowsOfCopy; ++row) {
        const typename F::Pixel* lane = b4 + (row / kLanes) * kLanes * g.nc + row % kLanes;
        R* out = rows + row * g.rowElements + pos * C;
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
inline void storePixels(uint16_t* d, __m128 v) {
    const __m128i i = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(65535.0f)));
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(i, bias), _mm_sub_epi32(i, bias)),
                                         _mm_set1_epi16(int16_t(0x8000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), packed);
}
inline void storePixels(float* d, __m128 v) { _mm_storeu_ps(d, v); }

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

// One destination row of the 8u path from 16-bit row values, 8 pixels at a
// time; the last few through the scalar path.
void columnRow8u(const int16_t* rows, int64_t stride, const UpPlanEntry* entries, UpPlanHead head, float t,
                 uint8_t* d, int64_t n) {
    int64_t x = 0;
    const __m128 tv = _mm_set1_ps(t);
    for (; x + 8 <= n; x += 8) {
        __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
        auto rowAt = [&](int32_t j) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + entries[j].offset * stride + x));
        };
        int32_t j = 0;
        for (; j + 1 < head.exactCount; j += 2) {
            const __m128i a = rowAt(j), b = rowAt(j + 1);
            const __m128i k = _mm_set1_epi32((int32_t(entries[j].weight) & 0xFFFF) |
                                             int32_t(uint32_t(int32_t(entries[j + 1].weight)) << 16));
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), k));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k));
        }
        if (j < head.exactCount) {
            const __m128i a = rowAt(j);
            const __m128i k = _mm_set1_epi32(int32_t(entries[j].weight) & 0xFFFF);
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a, _mm_setzero_si128()), k));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a, _mm_setzero_si128()), k));
        }
        for (j = head.exactCount; j < head.count; ++j) {
            const __m128i a = rowAt(j);
            const __m128 w = _mm_set1_ps(entries[j].weight);
            acc0 = _mm_add_epi32(acc0, _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(widen16(a, false)), w)));
            acc1 = _mm_add_epi32(acc1, _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(widen16(a, true)), w)));
        }
        const __m128 round = _mm_set1_ps(kColumnRound8u);
        const __m128i o0 = _mm_srai_epi32(clampTrunc4(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(acc0), tv), round)),
                                          kColumnShift8u);
        const __m128i o1 = _mm_srai_epi32(clampTrunc4(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(acc1), tv), round)),
                                          kColumnShift8u);
        const __m128i words = _mm_packs_epi32(o0, o1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(words, words));
    }
    for (; x < n; ++x) {
        int64_t acc = 0;
        for (int32_t j = 0; j < head.count; ++j) {
            const int16_t r = rows[entries[j].offset * stride + x];
            acc += j < head.exactCount ? int64_t(r) * int64_t(entries[j].weight)
                                       : int64_t(_mm_cvttss_si32(_mm_set_ss(float(r) * entries[j].weight)));
        }
        d[x] = pixelOf8u(acc, t);
    }
}

// One destination row of the 16u and 32f paths, 8 then 4 pixels at a time.
template <class T>
void columnRowFloat(const float* rows, int64_t stride, const UpPlanEntry* entries, UpPlanHead head, float t, T* d,
                    int64_t n) {
    int64_t x = 0;
    const __m128 tv = _mm_set1_ps(t);
    for (; x + 8 <= n; x += 8) {
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
        for (int32_t j = 0; j < head.count; ++j) {
            const float* r = rows + entries[j].offset * stride + x;
            const __m128 w = _mm_set1_ps(entries[j].weight);
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(r), w));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(r + 4), w));
        }
        storePixels(d + x, _mm_mul_ps(a0, tv));
        storePixels(d + x + 4, _mm_mul_ps(a1, tv));
    }
    for (; x + 4 <= n; x += 4) {
        __m128 a = _mm_setzero_ps();
        for (int32_t j = 0; j < head.count; ++j)
            a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(rows + entries[j].offset * stride + x),
                                         _mm_set1_ps(entries[j].weight)));
        storePixels(d + x, _mm_mul_ps(a, tv));
    }
    for (; x < n; ++x) {
        float a = 0.0f;
        for (int32_t j = 0; j < head.count; ++j) a = a + rows[entries[j].offset * stride + x] * entries[j].weight;
        if constexpr (std::is_same_v<T, float>) storeElement(d + x, a * t);
        else storeElement(d + x, pixelOf16u(a * t));
    }
}

// One destination row, scalar: the 64-bit 8u sums and positions without a plan.
template <class F, class R, class Samples>
void columnRowScalar(const R* rows, int64_t stride, const Samples& samples, float t, typename F::Pixel* d,
                     int64_t n) {
    for (int64_t x = 0; x < n; ++x) {
        if constexpr (F::integer) {
            int64_t acc = 0;
            samples.forEach([&](int64_t offset, float weight, bool exact) {
                const R r = rows[offset * stride + x];
                acc += exact ? int64_t(r) * int64_t(weight) : _mm_cvttss_si64(_mm_set_ss(float(r) * weight));
            });
            d[x] = pixelOf8u(acc, t);
        } else {
            float a = 0.0f;
            samples.forEach([&](int64_t offset, float weight, bool) { a = a + rows[offset * stride + x] * weight; });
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
// Relative slack for the roundings of a product and of a conversion.
constexpr double kSlack = 1.0 + 0x1p-20;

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
// The method
// ---------------------------------------------------------------------------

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

    // The copy first: the destination may be written only once the source
    // has been read whole.
    buildCopy<F>(im, g.e, b4, g.groups, g.nc);
    upWeightTable(rowPass, g.tableLength, F::tableScale, table);

    // 8u row values: 16 bits on the 32-bit path, 32 bits otherwise.
    bool wide = false;
    if constexpr (F::integer) wide = !fits32(rowPass, columnPass, table, im.dstWidth, im.dstHeight);
    using RowValue = std::conditional_t<F::integer, int16_t, float>;
    RowValue* rows = reinterpret_cast<RowValue*>(m.work + o.rows);
    // The scalar paths run on whichever kind of row values this call keeps.
    auto withRows = [&](auto&& run) {
        if constexpr (F::integer) {
            if (wide) return run(reinterpret_cast<int32_t*>(m.work + o.rows));
        }
        run(rows);
    };
    auto dstRow = [&](int64_t y) { return reinterpret_cast<T*>(static_cast<uint8_t*>(im.dst) + y * im.dstStep); };

    // Row pass, position by position where a plan does not fit.
    UpCursor cursor{rowPass.sampleLo};
    for (int64_t x = 0; x < im.dstWidth;) {
        const int64_t built = buildUpPlan(rowPass, cursor, x, im.dstWidth, C, F::integer, plan, planBytes);
        if (built == 0) {
            const int64_t last = upSamplesAt(rowPass, cursor, x);
            withRows([&](auto* r) { rowsScalar<F>(b4, g, ComputedSamples{&rowPass, x, cursor.s, last, C}, x, table[x], r); });
            ++x;
            continue;
        }
        if (wide) {
            const uint8_t* p = plan;
            for (int64_t i = 0; i < built; ++i) {
                const PlannedSamples samples = plannedAt(p);
                withRows([&](auto* r) { rowsScalar<F>(b4, g, samples, x + i, table[x + i], r); });
            }
        } else {
            for (int64_t gi = 0; gi < g.groups; ++gi) {
                RowTargets<RowValue> to{};
                for (int64_t i = 0; i < kLanes; ++i) {
                    const int64_t row = gi * kLanes + i;
                    to.rows[i] = row < g.rowsOfCopy ? rows + row * g.rowElements : nullptr;
                }
                rowsPlanned<F>(b4 + gi * kLanes * g.nc, plan, x, built, table, to);
            }
        }
        x += built;
    }

    // Column pass.
    cursor = UpCursor{columnPass.sampleLo};
    for (int64_t y = 0; y < im.dstHeight;) {
        const int64_t built = buildUpPlan(columnPass, cursor, y, im.dstHeight, 1, F::integer, plan, planBytes);
        if (built == 0) {
            const int64_t last = upSamplesAt(columnPass, cursor, y);
            const ComputedSamples samples{&columnPass, y, cursor.s, last, 1};
            withRows([&](auto* r) { columnRowScalar<F>(r, g.rowElements, samples, table[y], dstRow(y), g.rowElements); });
            ++y;
            continue;
        }
        const uint8_t* p = plan;
        for (int64_t i = 0; i < built; ++i, ++y) {
            const PlannedSamples samples = plannedAt(p);
            if (wide) {
                withRows([&](auto* r) { columnRowScalar<F>(r, g.rowElements, samples, table[y], dstRow(y), g.rowElements); });
            } else if constexpr (F::integer) {
                columnRow8u(rows, g.rowElements, samples.entries, samples.head, table[y], dstRow(y), g.rowElements);
            } else {
                columnRowFloat(rows, g.rowElements, samples.entries, samples.head, table[y], dstRow(y),
                               g.rowElements);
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

void layerUpGeneral_8u_C1(const UpImage& image, const UpMethod& method) { general<Form<uint8_t, 1>>(image, method); }
void layerUpGeneral_8u_C3(const UpImage& image, const UpMethod& method) { general<Form<uint8_t, 3>>(image, method); }
void layerUpGeneral_16u_C1(const UpImage& image, const UpMethod& method) { general<Form<uint16_t, 1>>(image, method); }
void layerUpGeneral_16u_C3(const UpImage& image, const UpMethod& method) { general<Form<uint16_t, 3>>(image, method); }
void layerUpGeneral_32f_C1(const UpImage& image, const UpMethod& method) { general<Form<float, 1>>(image, method); }
void layerUpGeneral_32f_C3(const UpImage& image, const UpMethod& method) { general<Form<float, 3>>(image, method); }

}  // namespace kbr
