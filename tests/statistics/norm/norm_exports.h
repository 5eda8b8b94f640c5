// The masked norm exports as a table (name, family, norm, channels and the
// function), and the result an export forms from raw results.
#pragma once

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "kbrcv.h"
#include "tests/statistics/norm/norm_reference.h"

namespace normtest {

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

template <class T>
struct ExportCase {
    using NormC1 = StatusCode (*)(const T*, int, const uint8_t*, int, ImageSize, double*);
    using NormC3 = StatusCode (*)(const T*, int, const uint8_t*, int, ImageSize, int, double*);
    using PairC1 = StatusCode (*)(const T*, int, const T*, int, const uint8_t*, int, ImageSize, double*);
    using PairC3 = StatusCode (*)(const T*, int, const T*, int, const uint8_t*, int, ImageSize, int, double*);

    // The exported symbol's name as text; family, kind and channels describe what the function
    // computes, so the matching reference can be chosen and results labelled.
    const char* name;
    Family family;
    Kind kind;
    int channels;
    // The builders in exportsOf set exactly one of these four pointers and leave the other three
    // null; call() dispatches on whichever one is set.
    NormC1 n1 = nullptr;
    NormC3 n3 = nullptr;
    PairC1 p1 = nullptr;
    PairC3 p3 = nullptr;

    // Norm ignores the second image.
    StatusCode call(const T* a, int sa, const T* b, int sb, const uint8_t* m, int sm, ImageSize roi, int coi,
                    double* out) const {
        // The pointers are tried in the order n1, n3, p1, p3, and the first non-null one is
        // called. p3 is reached without a check, so every case needs one pointer set.
        if (n1) return n1(a, sa, m, sm, roi, out);
        // The three-channel forms also take coi, the channel of interest; the one-channel forms
        // have no such argument.
        if (n3) return n3(a, sa, m, sm, roi, coi, out);
        // The pair forms (Diff and Rel) read both images; b and sb matter only here.
        if (p1) return p1(a, sa, b, sb, m, sm, roi, out);
        return p3(a, sa, b, sb, m, sm, roi, coi, out);
    }
};

// The eighteen exports of an element type, in the order norm, family, layout.
template <class T>
std::vector<ExportCase<T>> exportsOf() {
    using E = ExportCase<T>;
    using F = Family;
    using K = Kind;
    // Each builder fixes channels from its layout (1 or 3) and stores f in the matching pointer
    // slot. n1 and n3 always mark the family as Norm.
    auto n1 = [](const char* n, Kind k, typename E::NormC1 f) {
        return E{n, F::Norm, k, 1, f, nullptr, nullptr, nullptr};
    };
    auto n3 = [](const char* n, Kind k, typename E::NormC3 f) {
        return E{n, F::Norm, k, 3, nullptr, f, nullptr, nullptr};
    };
    // The pair builders take the family from the caller, since Diff and Rel share one signature.
    auto p1 = [](const char* n, Family fa, Kind k, typename E::PairC1 f) {
        return E{n, fa, k, 1, nullptr, nullptr, f, nullptr};
    };
    auto p3 = [](const char* n, Family fa, Kind k, typename E::PairC3 f) {
        return E{n, fa, k, 3, nullptr, nullptr, nullptr, f};
    };
    // The element size alone picks the table: 1 byte gives the 8u exports, 2 bytes the 16u ones,
    // and any other size the 32f ones. Each table has 18 entries, six per family, with Inf, L1 and
    // L2 each given as C1 then C3.
    if constexpr (sizeof(T) == 1) {
        return {n1("kbriNorm_Inf_8u_C1MR", K::Inf, kbriNorm_Inf_8u_C1MR),
                n3("kbriNorm_Inf_8u_C3CMR", K::Inf, kbriNorm_Inf_8u_C3CMR),
                n1("kbriNorm_L1_8u_C1MR", K::L1, kbriNorm_L1_8u_C1MR),
                n3("kbriNorm_L1_8u_C3CMR", K::L1, kbriNorm_L1_8u_C3CMR),
                n1("kbriNorm_L2_8u_C1MR", K::L2, kbriNorm_L2_8u_C1MR),
                n3("kbriNorm_L2_8u_C3CMR", K::L2, kbriNorm_L2_8u_C3CMR),
                p1("kbriNormDiff_Inf_8u_C1MR", F::Diff, K::Inf, kbriNormDiff_Inf_8u_C1MR),
                p3("kbriNormDiff_Inf_8u_C3CMR", F::Diff, K::Inf, kbriNormDiff_Inf_8u_C3CMR),
                p1("kbriNormDiff_L1_8u_C1MR", F::Diff, K::L1, kbriNormDiff_L1_8u_C1MR),
                p3("kbriNormDiff_L1_8u_C3CMR", F::Diff, K::L1, kbriNormDiff_L1_8u_C3CMR),
                p1("kbriNormDiff_L2_8u_C1MR", F::Diff, K::L2, kbriNormDiff_L2_8u_C1MR),
                p3("kbriNormDiff_L2_8u_C3CMR", F::Diff, K::L2, kbriNormDiff_L2_8u_C3CMR),
                p1("kbriNormRel_Inf_8u_C1MR", F::Rel, K::Inf, kbriNormRel_Inf_8u_C1MR),
                p3("kbriNormRel_Inf_8u_C3CMR", F::Rel, K::Inf, kbriNormRel_Inf_8u_C3CMR),
                p1("kbriNormRel_L1_8u_C1MR", F::Rel, K::L1, kbriNormRel_L1_8u_C1MR),
                p3("kbriNormRel_L1_8u_C3CMR", F::Rel, K::L1, kbriNormRel_L1_8u_C3CMR),
                p1("kbriNormRel_L2_8u_C1MR", F::Rel, K::L2, kbriNormRel_L2_8u_C1MR),
                p3("kbriNormRel_L2_8u_C3CMR", F::Rel, K::L2, kbriNormRel_L2_8u_C3CMR)};
    } else if constexpr (sizeof(T) == 2) {
        // Same 18 entries in the same order as the 8u table, built from the 16u functions.
        return {n1("kbriNorm_Inf_16u_C1MR", K::Inf, kbriNorm_Inf_16u_C1MR),
                n3("kbriNorm_Inf_16u_C3CMR", K::Inf, kbriNorm_Inf_16u_C3CMR),
                n1("kbriNorm_L1_16u_C1MR", K::L1, kbriNorm_L1_16u_C1MR),
                n3("kbriNorm_L1_16u_C3CMR", K::L1, kbriNorm_L1_16u_C3CMR),
                n1("kbriNorm_L2_16u_C1MR", K::L2, kbriNorm_L2_16u_C1MR),
                n3("kbriNorm_L2_16u_C3CMR", K::L2, kbriNorm_L2_16u_C3CMR),
                p1("kbriNormDiff_Inf_16u_C1MR", F::Diff, K::Inf, kbriNormDiff_Inf_16u_C1MR),
                p3("kbriNormDiff_Inf_16u_C3CMR", F::Diff, K::Inf, kbriNormDiff_Inf_16u_C3CMR),
                p1("kbriNormDiff_L1_16u_C1MR", F::Diff, K::L1, kbriNormDiff_L1_16u_C1MR),
                p3("kbriNormDiff_L1_16u_C3CMR", F::Diff, K::L1, kbriNormDiff_L1_16u_C3CMR),
                p1("kbriNormDiff_L2_16u_C1MR", F::Diff, K::L2, kbriNormDiff_L2_16u_C1MR),
                p3("kbriNormDiff_L2_16u_C3CMR", F::Diff, K::L2, kbriNormDiff_L2_16u_C3CMR),
                p1("kbriNormRel_Inf_16u_C1MR", F::Rel, K::Inf, kbriNormRel_Inf_16u_C1MR),
                p3("kbriNormRel_Inf_16u_C3CMR", F::Rel, K::Inf, kbriNormRel_Inf_16u_C3CMR),
                p1("kbriNormRel_L1_16u_C1MR", F::Rel, K::L1, kbriNormRel_L1_16u_C1MR),
                p3("kbriNormRel_L1_16u_C3CMR", F::Rel, K::L1, kbriNormRel_L1_16u_C3CMR),
                p1("kbriNormRel_L2_16u_C1MR", F::Rel, K::L2, kbriNormRel_L2_16u_C1MR),
                p3("kbriNormRel_L2_16u_C3CMR", F::Rel, K::L2, kbriNormRel_L2_16u_C3CMR)};
    } else {
        // Any T that is neither 1 nor 2 bytes wide lands here, so float maps to the 32f exports.
        return {n1("kbriNorm_Inf_32f_C1MR", K::Inf, kbriNorm_Inf_32f_C1MR),
                n3("kbriNorm_Inf_32f_C3CMR", K::Inf, kbriNorm_Inf_32f_C3CMR),
                n1("kbriNorm_L1_32f_C1MR", K::L1, kbriNorm_L1_32f_C1MR),
                n3("kbriNorm_L1_32f_C3CMR", K::L1, kbriNorm_L1_32f_C3CMR),
                n1("kbriNorm_L2_32f_C1MR", K::L2, kbriNorm_L2_32f_C1MR),
                n3("kbriNorm_L2_32f_C3CMR", K::L2, kbriNorm_L2_32f_C3CMR),
                p1("kbriNormDiff_Inf_32f_C1MR", F::Diff, K::Inf, kbriNormDiff_Inf_32f_C1MR),
                p3("kbriNormDiff_Inf_32f_C3CMR", F::Diff, K::Inf, kbriNormDiff_Inf_32f_C3CMR),
                p1("kbriNormDiff_L1_32f_C1MR", F::Diff, K::L1, kbriNormDiff_L1_32f_C1MR),
                p3("kbriNormDiff_L1_32f_C3CMR", F::Diff, K::L1, kbriNormDiff_L1_32f_C3CMR),
                p1("kbriNormDiff_L2_32f_C1MR", F::Diff, K::L2, kbriNormDiff_L2_32f_C1MR),
                p3("kbriNormDiff_L2_32f_C3CMR", F::Diff, K::L2, kbriNormDiff_L2_32f_C3CMR),
                p1("kbriNormRel_Inf_32f_C1MR", F::Rel, K::Inf, kbriNormRel_Inf_32f_C1MR),
                p3("kbriNormRel_Inf_32f_C3CMR", F::Rel, K::Inf, kbriNormRel_Inf_32f_C3CMR),
                p1("kbriNormRel_L1_32f_C1MR", F::Rel, K::L1, kbriNormRel_L1_32f_C1MR),
                p3("kbriNormRel_L1_32f_C3CMR", F::Rel, K::L1, kbriNormRel_L1_32f_C3CMR),
                p1("kbriNormRel_L2_32f_C1MR", F::Rel, K::L2, kbriNormRel_L2_32f_C1MR),
                p3("kbriNormRel_L2_32f_C3CMR", F::Rel, K::L2, kbriNormRel_L2_32f_C3CMR)};
    }
}

// The export's result from the raw results: the value (its square root for
// L2); for NormRel the quotient (rooted for L2) or, with a zero second norm,
// the NaN 0xFFF8000000000000, +inf or -inf with the warning.
struct Formed {
    // StatusOk, or the zero-denominator warning when a NormRel's second norm is exactly zero.
    StatusCode status;
    double value;
};
// Raw holds the reference's unrooted totals, which for L2 are sums of squares, so the square root
// is taken here. For Rel it is taken after dividing.
inline Formed formed(const Raw& raw, Family f, Kind k) {
    // Norm and Diff read only slot 0. For example, an L2 total of 25 becomes 5, while an Inf or L1
    // value passes through unchanged.
    if (f != Family::Rel) {
        const double v = raw.value(0);
        return {StatusOk, k == Kind::L2 ? std::sqrt(v) : v};
    }
    // Slot 0 holds the norm of the difference and slot 1 the norm of the second image, matching
    // the order valueOf uses for result r.
    const double a = raw.value(0), b = raw.value(1);
    // A NaN denominator also takes this path, so its quotient is NaN with StatusOk. For example,
    // L2 with a = 18 and b = 2 gives sqrt(9) = 3, and L1 with a = 6 and b = 4 gives 1.5.
    if (b != 0.0 || std::isnan(b)) return {StatusOk, k == Kind::L2 ? std::sqrt(a / b) : a / b};
    // 0 over 0 returns a NaN with this one fixed bit pattern, so the formed value has a single
    // definite encoding.
    if (a == 0.0) return {StatusZeroDenominatorWarning, std::bit_cast<double>(0xFFF8000000000000ull)};
    // A nonzero numerator over zero gives an infinity carrying a's sign. A NaN numerator also ends
    // here and yields -inf, because a > 0.0 is false for NaN.
    return {StatusZeroDenominatorWarning,
            a > 0.0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity()};
}

}  // namespace normtest
