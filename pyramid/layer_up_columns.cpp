// The interpolating method's column pass: each destination row the
// weighted sum of the rows of R that reach it, through the vector kernels of
// the process's tier (layer_up_columns_engine.h) where bounds show them
// exact, and through the scalar sums for the rest of a row and for the rows
// they do not take.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/element.h"
#include "pyramid/layer_up_general.h"
#include "pyramid/layer_up_phases.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::upgeneral {

namespace {

// The smallest |t| whose scaled products stay normal (|acc| >= 1).
constexpr float kColumnScaleFloor8u = 0x1p-104f;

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

// Whether every 16u result of these samples lies within +-2^30, given
// rowGain, the largest sum of |weight| * |T| of a row position: row values
// are then at most 65535 * rowGain in magnitude, and the store's saturation
// gives the clamped pixel. A NaN or infinite bound refuses.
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

}  // namespace

// The last few pixels, rows with many samples and rows the bound refuses
// through the scalar sums.
void columnRow8u(const RowRing<int16_t>& rows, const UpPlanEntry* entries, UpPlanHead head, float t, uint8_t* d,
                 int64_t n) {
    int64_t x = 0;
    const int pairs = (head.exactCount + 1) / 2, lerps = head.count - head.exactCount;
    const bool scalable = t == 0.0f || std::fabs(t) >= kColumnScaleFloor8u;
    if (pairs <= 4 && lerps <= 4 && scalable && columnWithinInt32(entries, head, t)) {
        Column8u k{};
        for (int j = 0; j < pairs; ++j) {
            const UpPlanEntry& a = entries[2 * j];
            const bool lone = 2 * j + 1 == head.exactCount;
            const UpPlanEntry& b = lone ? a : entries[2 * j + 1];
            k.pairRows[j][0] = rows.at(a.offset);
            k.pairRows[j][1] = rows.at(b.offset);
            const uint32_t hi = lone ? 0u : uint32_t(int32_t(b.weight)) << 16;
            k.pairTaps[j] = int32_t((uint32_t(int32_t(a.weight)) & 0xFFFFu) | hi);
        }
        for (int j = 0; j < lerps; ++j) {
            k.lerpRows[j] = rows.at(entries[head.exactCount + j].offset);
            k.lerpWeights[j] = entries[head.exactCount + j].weight;
        }
        k.t = t * kColumnScale8u;
        k.pairs = pairs;
        k.lerps = lerps;
        x = layerUpKernels().column8u(k, d, n);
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

void columnRowWords(const RowRing<int16_t>& rows, const UpPlanEntry* entries, int32_t count, const WordColumn& plan,
                    uint8_t* d, int64_t n) {
    ColumnRows<int16_t> held{};
    for (int32_t j = 0; j < count; ++j) held.rows[j] = rows.at(entries[j].offset);
    held.count = count;
    layerUpKernels().columnWords(held, plan, d, n);
}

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

double phasesGain(const Phases& phases) {
    double gain = 0.0;
    for (int32_t phi = 0; phi < phases.rate; ++phi) {
        const Phase& ph = phases.phase[phi];
        double sum = 0.0;
        for (int32_t j = 0; j < ph.count; ++j) sum += std::fabs(double(ph.weight[j]));
        gain = std::max(gain, sum * std::fabs(double(ph.t)));
    }
    return gain;
}

// 16u rows the bound refuses through the scalar sums.
template <class T>
void columnRowFloat(const RowRing<float>& rows, const UpPlanEntry* entries, UpPlanHead head, float t, bool scaled,
                    T* d, int64_t n, double rowGain) {
    if (head.count <= kHeldRows) {
        bool vector = true;
        if constexpr (std::is_same_v<T, uint16_t>) vector = columnWithin16u(entries, head, t, rowGain);
        ColumnRows<float> held{};
        for (int32_t j = 0; j < head.count; ++j) {
            held.rows[j] = rows.at(entries[j].offset);
            held.weights[j] = entries[j].weight;
        }
        held.count = head.count;
        if constexpr (std::is_same_v<T, float>) layerUpKernels().column32f(held, t, d, n, vector, scaled);
        else layerUpKernels().column16u(held, t, d, n, vector, scaled);
        return;
    }
    for (int64_t x = 0; x < n; ++x) {
        float a = 0.0f;
        for (int32_t j = 0; j < head.count; ++j) a = a + rows.at(entries[j].offset)[x] * entries[j].weight;
        if (scaled) a = a * t;
        if constexpr (std::is_same_v<T, float>) storeElement(d + x, a);
        else storeElement(d + x, pixelOf16u(a));
    }
}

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

template void columnRowFloat<uint16_t>(const RowRing<float>&, const UpPlanEntry*, UpPlanHead, float, bool,
                                       uint16_t*, int64_t, double);
template void columnRowFloat<float>(const RowRing<float>&, const UpPlanEntry*, UpPlanHead, float, bool, float*,
                                    int64_t, double);

#define KBR_UP_COLUMN_SCALAR(F, R)                                                                          \
    template void columnRowScalar<F>(const RowRing<R>&, const PlannedSamples&, float, F::Pixel*, int64_t);  \
    template void columnRowScalar<F>(const RowRing<R>&, const ComputedSamples&, float, F::Pixel*, int64_t);
#define KBR_UP_COLUMNS(F) KBR_UP_COLUMN_SCALAR(F, RowValue<F>)
KBR_UP_GENERAL_FORMS(KBR_UP_COLUMNS)
// The 64-bit 8u path's row values.
KBR_UP_COLUMN_SCALAR(Form8uC1, int32_t)
KBR_UP_COLUMN_SCALAR(Form8uC3, int32_t)
#undef KBR_UP_COLUMNS
#undef KBR_UP_COLUMN_SCALAR

}  // namespace kbr::upgeneral
