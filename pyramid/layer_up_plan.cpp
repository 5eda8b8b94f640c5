// Sample weights of the interpolating up-sampling method: where each sample
// lands, the weight table and the per-position plans that the kernels run.
#include <cmath>
#include <cstring>

#include "core/element.h"
#include "core/memory.h"
#include "pyramid/layer_up.h"

namespace kbr {

namespace {

// The smallest normal float: fractions and weight sums at most this large
// count as zero (denormals included, so flush-to-zero settings agree).
constexpr float kTiny = 0x1p-126f;

}  // namespace

UpSample upSample(const UpPass& pass, int64_t s) {
    const float u = float(s) * pass.rate;
    const float whole = std::floor(100.0f + u);
    const int64_t idx = int64_t(whole) - 100;
    const float f = u - float(idx);
    const bool exact = std::fabs(f) <= kTiny;
    return UpSample{idx, f, exact, exact ? idx - pass.e : idx - pass.e + 1, idx + pass.e};
}

int64_t upSamplesAt(const UpPass& pass, UpCursor& cursor, int64_t pos) {
    while (cursor.s <= pass.sampleHi && upSample(pass, cursor.s).hi < pos) ++cursor.s;
    int64_t last = cursor.s - 1;
    while (last < pass.sampleHi && upSample(pass, last + 1).lo <= pos) ++last;
    return last;
}

void upWeightTable(const UpPass& pass, int64_t count, float scale, float* table) {
    zeroBytes(table, count * int64_t(sizeof(float)));
    // Samples left of -e cannot reach position 0 (their reach ends below it);
    // those that reach nothing in 0..count-1 add nothing.
    for (int64_t s = -int64_t(pass.e);; ++s) {
        const UpSample at = upSample(pass, s);
        if (at.lo >= count) break;
        const int64_t first = at.lo < 0 ? 0 : at.lo;
        const int64_t last = at.hi < count ? at.hi : count - 1;
        for (int64_t pos = first; pos <= last; ++pos) table[pos] += upWeight(pass, at, pos);
    }
    for (int64_t pos = 0; pos < count; ++pos) {
        const float w = table[pos];
        if (std::fabs(w) > kTiny) table[pos] = scale / w;
    }
}

int64_t buildUpPlan(const UpPass& pass, UpCursor& cursor, int64_t pos, int64_t end, int64_t stride,
                    bool splitExact, uint8_t* plan, int64_t capacity, int64_t* usedBytes) {
    int64_t used = 0, built = 0;
    for (; pos < end; ++pos, ++built) {
        UpCursor next = cursor;
        const int64_t last = upSamplesAt(pass, next, pos);
        const int64_t count = last < next.s ? 0 : last - next.s + 1;
        const int64_t bytes = int64_t(sizeof(UpPlanHead)) + count * int64_t(sizeof(UpPlanEntry));
        if (used + bytes > capacity) break;
        cursor = next;
        auto* entries = reinterpret_cast<UpPlanEntry*>(plan + used + sizeof(UpPlanHead));
        int32_t written = 0, exactCount = 0;
        // Integer layers: the samples on the grid first (their weight is an
        // integer tap), then the others.
        for (int round = splitExact ? 0 : 2; round < (splitExact ? 2 : 3); ++round)
            for (int64_t s = cursor.s; s <= last; ++s) {
                const UpSample at = upSample(pass, s);
                if (round == 0 && !at.exact) continue;
                if (round == 1 && at.exact) continue;
                entries[written++] = UpPlanEntry{int32_t((s - pass.sampleLo) * stride), upWeight(pass, at, pos)};
                if (round == 0) ++exactCount;
            }
        const UpPlanHead head{written, splitExact ? exactCount : written};
        std::memcpy(plan + used, &head, sizeof head);
        used += bytes;
    }
    if (usedBytes != nullptr) *usedBytes = used;
    return built;
}

}  // namespace kbr
