// The interpolating method at integer rates: the phases of both passes, and
// the plan that runs the 8u sums of both in 16-bit words.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pyramid/layer_up_phases.h"

namespace kbr::upgeneral {

namespace {

// The reach of the grid, |s| * r + 128, within which the phases hold.
constexpr int64_t kExactGrid = int64_t(1) << 22;

inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

bool phasesOf(const UpPass& pass, const float* table, int64_t positions, int64_t channels, Phases& out) {
    const int32_t r = int32_t(pass.rate);
    if (float(r) != pass.rate) return false;
    const int64_t reach = std::max(-pass.sampleLo, pass.sampleHi + 1) + 1;
    if (reach * r + 128 > kExactGrid) return false;
    out.rate = r;
    out.e = pass.e;
    for (int32_t phi = 0; phi < r; ++phi) {
        Phase& ph = out.phase[phi];
        ph.count = 0;
        const int64_t first = -floorDiv(pass.e - phi, r), last = floorDiv(phi + pass.e, r);
        if (last - first + 1 > kPhaseTaps) return false;
        for (int64_t o = first; o <= last; ++o, ++ph.count) {
            ph.offset[ph.count] = (o - pass.sampleLo) * channels;
            ph.weight[ph.count] = pass.taps[pass.e + phi - o * r];
        }
        ph.elements = phi < positions ? (positions - phi + r - 1) / r * channels : 0;
        ph.t = phi < positions ? table[phi] : 0.0f;
    }
    for (int64_t p = r; p < positions; ++p)
        if (std::memcmp(&table[p], &table[p % r], sizeof(float)) != 0) return false;
    return true;
}

int32_t mostSamples(const Phases& phases) {
    int32_t most = 0;
    for (int32_t phi = 0; phi < phases.rate; ++phi) most = std::max(most, phases.phase[phi].count);
    return most;
}

namespace {

constexpr int32_t kWordLimit = 32767;
constexpr int kNoTap = 64;  // the trailing zeros of taps that are all zero

// The exponent of t where t is a power of two (2^-126 to 2^127), else none.
bool powerOfTwo(float t, int& exponent) {
    if (!(t > 0.0f) || !std::isfinite(t)) return false;
    int e = 0;
    if (std::frexp(t, &e) != 0.5f) return false;
    exponent = e - 1;
    return true;
}

// The trailing zeros shared by the integer taps of a phase and the sum of
// their magnitudes.
struct TapBits {
    int zeros = kNoTap;
    int64_t magnitude = 0;
};
TapBits tapBits(const Phase& ph) {
    TapBits b;
    for (int32_t j = 0; j < ph.count; ++j) {
        const int32_t k = int32_t(ph.weight[j]);
        if (k != 0) b.zeros = std::min(b.zeros, std::countr_zero(uint32_t(k)));
        b.magnitude += std::abs(k);
    }
    return b;
}

}  // namespace

// The conditions are those of WordPlan8u (layer_up_phases.h). The row phases
// share s: z = 8 + s - tau per phase, s as small as the taps allow.
bool wordPlanOf(const Phases& rows, const Phases& columns, WordPlan8u& plan, WordColumn* out) {
    if (!fusedRate2(rows)) return false;
    int tau[2];
    int s = kNoTap;
    for (int phi = 0; phi < 2; ++phi) {
        if (!powerOfTwo(rows.phase[phi].t, tau[phi])) return false;
        s = std::min(s, tapBits(rows.phase[phi]).zeros + tau[phi] - 8);
    }
    if (s < 0 || s > 7) return false;
    int64_t wordMax = 0;
    for (int phi = 0; phi < 2; ++phi) {
        const Phase& ph = rows.phase[phi];
        const int z = 8 + s - tau[phi];
        if (z < 0) return false;
        int64_t magnitude = 0;
        for (int32_t j = 0; j < ph.count; ++j) {
            // Exact: z is at most the taps' trailing zeros (any z for taps of 0).
            const int32_t k = z > 30 ? 0 : int32_t(ph.weight[j]) >> z;
            plan.rowTaps[phi][j] = int16_t(k);
            magnitude += std::abs(k);
        }
        wordMax = std::max(wordMax, 255 * magnitude);
    }
    if (wordMax > kWordLimit) return false;
    for (int32_t psi = 0; psi < columns.rate; ++psi) {
        const Phase& ph = columns.phase[psi];
        int tauColumn = 0;
        if (!powerOfTwo(ph.t, tauColumn)) return false;
        const TapBits bits = tapBits(ph);
        const int z = bits.zeros == kNoTap ? 0 : bits.zeros;
        const int u = s + z + tauColumn;
        if (u < 0 || u > 21) return false;
        WordColumn& c = out[psi];
        int64_t magnitude = 0;
        for (int32_t j = 0; j < ph.count; ++j) {
            const int32_t k = int32_t(ph.weight[j]) >> z;
            c.taps[j] = int16_t(k);
            magnitude += std::abs(k);
        }
        const int64_t round = int64_t(1) << (21 - u);
        if (wordMax * magnitude + round > kWordLimit) return false;
        c.round = int16_t(round);
        c.shift = 22 - u;
    }
    return true;
}

// The conditions of foldedPhasesOf (layer_up_phases.h). Row phase phi: taps
// k' 2^z with the sum of |k'| at most 256, so that every product of a 16u
// sample and every partial sum is exact; its row values are multiples of
// 2^(z + tau). The row values of both phases are multiples of 2^g and at
// most q 2^g; a column phase's taps c' 2^z' keep every product and partial
// sum exact where q times the sum of |c'| stays below 2^24.
bool foldedPhasesOf(const Phases& rows, const Phases& columns, Phases& rowsOut, Phases& columnsOut) {
    if (!fusedRate2(rows)) return false;
    constexpr int64_t kExact = int64_t(1) << 24;
    constexpr int kNormal = 100;  // 2^-100 .. 2^100: far inside the normal range
    rowsOut = rows;
    columnsOut = columns;
    int grain = kNoTap, tau[2] = {}, zeros[2] = {};
    int64_t magnitude[2] = {};
    for (int phi = 0; phi < 2; ++phi) {
        const TapBits bits = tapBits(rows.phase[phi]);
        if (bits.zeros == kNoTap || !powerOfTwo(rows.phase[phi].t, tau[phi])) return false;
        zeros[phi] = bits.zeros;
        magnitude[phi] = bits.magnitude >> bits.zeros;
        if (65535 * magnitude[phi] >= kExact || std::abs(zeros[phi] + tau[phi]) > kNormal) return false;
        grain = std::min(grain, zeros[phi] + tau[phi]);
    }
    int64_t most = 0;  // q: the largest row value over 2^grain
    for (int phi = 0; phi < 2; ++phi) {
        if (zeros[phi] + tau[phi] - grain >= 24) return false;
        most = std::max(most, (65535 * magnitude[phi]) << (zeros[phi] + tau[phi] - grain));
    }
    if (most >= kExact) return false;
    for (int32_t psi = 0; psi < columns.rate; ++psi) {
        const TapBits bits = tapBits(columns.phase[psi]);
        int tauColumn = 0;
        if (bits.zeros == kNoTap || !powerOfTwo(columns.phase[psi].t, tauColumn)) return false;
        if (most * (bits.magnitude >> bits.zeros) >= kExact) return false;
        if (std::abs(grain + bits.zeros + tauColumn) > kNormal) return false;
    }
    for (int phi = 0; phi < 2; ++phi) {
        Phase& ph = rowsOut.phase[phi];
        for (int32_t j = 0; j < ph.count; ++j) ph.weight[j] = ph.weight[j] * ph.t;  // exact: t is a power of two
        ph.t = 1.0f;
    }
    for (int32_t psi = 0; psi < columns.rate; ++psi) {
        Phase& ph = columnsOut.phase[psi];
        for (int32_t j = 0; j < ph.count; ++j) ph.weight[j] = ph.weight[j] * ph.t;
        ph.t = 1.0f;
    }
    return true;
}

}  // namespace kbr::upgeneral
