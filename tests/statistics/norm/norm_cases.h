// The masked norm kernels and exports as tables, the raw results of the
// reference in each kernel's slot type, and random cases: images and masks
// with row offsets, padded steps, every mask density, and specials (NaN,
// infinities, denormals) where they must not matter or, on request, where
// they must.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "norm_exports.h"
#include "statistics/norm_kernels.h"
#include "support/bits.h"
#include "support/image.h"
#include "support/random.h"

namespace normtest {

using kbrtest::Rng;
using kbrtest::TestImage;

// Prints each of the r.count raw results as its value and then its bits in hex, switching back to
// decimal after each one. A failed bit-for-bit comparison in the grid tests therefore shows both
// the number and the exact pattern that differed.
inline std::ostream& operator<<(std::ostream& os, const Raw& r) {
    for (int i = 0; i < r.count; ++i)
        os << (i ? ", " : "") << r.value(i) << " (0x" << std::hex << r.bits[i] << std::dec << ")";
    return os;
}

// ---------------------------------------------------------------------------
// Kernels
// ---------------------------------------------------------------------------

template <class T>
struct Args {
    // The first image's region of interest. Every kernel reads it.
    const T* a;
    // The row step of a as the image reports it. It is widened to 64 bits here, the width the
    // kernels take.
    int64_t sa;
    // The second image. Only the Diff and Rel lambdas pass it on; the Norm lambdas drop it.
    const T* b;
    int64_t sb;
    // The mask has one byte per pixel whatever the channel count, since makeCase builds it with a
    // single channel.
    const uint8_t* m;
    int64_t sm;
    // Height comes before width, the order in which every kernel call below passes them.
    int64_t h, w;
    // Only the C3CMR lambdas pass this on; the C1MR forms ignore it.
    int64_t c;  // channel index 0..2
};

// Returns a typed pointer to the i-th S-sized slot of the byte buffer. For example,
// slot<double>(s, 1) lands at byte 8 and slot<uint8_t>(s, 1) at byte 1, the same offsets runKernel
// reads back as i times the slot size.
template <class S>
S* slot(unsigned char* p, int i) {
    return reinterpret_cast<S*>(p) + i;
}

// Each table row holds the kernel's name, its family and kind, its channel count and a lambda that
// unpacks Args into that kernel's own parameter order. The name is printed on failure and checked
// by AlignedRows; the family and kind pick the reference and the slot type.
template <class T>
struct KernelCase {
    const char* name;
    Family family;
    Kind kind;
    // This is 1 for the C1MR forms and 3 for the C3CMR forms, which also receive Args::c.
    int channels;
    // Runs the kernel into slots (two adjacent slots of the kernel's type).
    void (*run)(const Args<T>& a, unsigned char* slots);
};

using F = Family;
using K = Kind;
using namespace kbr;

// Lists 18 kernels in the order Norm, Diff, Rel; within each family the order is Inf, L1, L2, with
// the C1 form before the C3 form. Slots are uint8_t for Inf, double for L1 and int64_t for L2.
inline const std::vector<KernelCase<uint8_t>>& kernels8u() {
    using A = Args<uint8_t>;
    using S = unsigned char*;
    // The table is built once, on the first call, as a function-local static and returned by
    // reference. The lambdas capture nothing, so each converts to the plain function pointer that
    // KernelCase::run holds.
    static const std::vector<KernelCase<uint8_t>> v = {
        {"normKernel_Inf_8u_C1MR", F::Norm, K::Inf, 1,
         [](const A& a, S s) { normKernel_Inf_8u_C1MR(a.a, a.m, slot<uint8_t>(s, 0), a.sa, a.sm, a.h, a.w); }},
        {"normKernel_Inf_8u_C3CMR", F::Norm, K::Inf, 3,
         [](const A& a, S s) { normKernel_Inf_8u_C3CMR(a.a, a.m, slot<uint8_t>(s, 0), a.sa, a.sm, a.h, a.w, a.c); }},
        {"normKernel_L1_8u_C1MR", F::Norm, K::L1, 1,
         [](const A& a, S s) { normKernel_L1_8u_C1MR(a.a, a.m, slot<double>(s, 0), a.sa, a.sm, a.h, a.w); }},
        {"normKernel_L1_8u_C3CMR", F::Norm, K::L1, 3,
         [](const A& a, S s) { normKernel_L1_8u_C3CMR(a.a, a.m, slot<double>(s, 0), a.sa, a.sm, a.h, a.w, a.c); }},
        {"normKernel_L2_8u_C1MR", F::Norm, K::L2, 1,
         [](const A& a, S s) { normKernel_L2_8u_C1MR(a.a, a.m, slot<int64_t>(s, 0), a.sa, a.sm, a.h, a.w); }},
        {"normKernel_L2_8u_C3CMR", F::Norm, K::L2, 3,
         [](const A& a, S s) { normKernel_L2_8u_C3CMR(a.a, a.m, slot<int64_t>(s, 0), a.sa, a.sm, a.h, a.w, a.c); }},
        {"normDiffKernel_Inf_8u_C1MR", F::Diff, K::Inf, 1,
         [](const A& a, S s) {
             // Diff kernels take b right after a, and b's step right after a's step.
             normDiffKernel_Inf_8u_C1MR(a.a, a.b, a.m, slot<uint8_t>(s, 0), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normDiffKernel_Inf_8u_C3CMR", F::Diff, K::Inf, 3,
         [](const A& a, S s) {
             normDiffKernel_Inf_8u_C3CMR(a.a, a.b, a.m, slot<uint8_t>(s, 0), a.sa, a.sb, a.sm, a.h, a.w, a.c);
         }},
        {"normDiffKernel_L1_8u_C1MR", F::Diff, K::L1, 1,
         [](const A& a, S s) {
             normDiffKernel_L1_8u_C1MR(a.a, a.b, a.m, slot<double>(s, 0), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normDiffKernel_L1_8u_C3CMR", F::Diff, K::L1, 3,
         [](const A& a, S s) {
             normDiffKernel_L1_8u_C3CMR(a.a, a.b, a.m, slot<double>(s, 0), a.sa, a.sb, a.sm, a.h, a.w, a.c);
         }},
        {"normDiffKernel_L2_8u_C1MR", F::Diff, K::L2, 1,
         [](const A& a, S s) {
             normDiffKernel_L2_8u_C1MR(a.a, a.b, a.m, slot<int64_t>(s, 0), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normDiffKernel_L2_8u_C3CMR", F::Diff, K::L2, 3,
         [](const A& a, S s) {
             normDiffKernel_L2_8u_C3CMR(a.a, a.b, a.m, slot<int64_t>(s, 0), a.sa, a.sb, a.sm, a.h, a.w, a.c);
         }},
        {"normRelKernel_Inf_8u_C1MR", F::Rel, K::Inf, 1,
         [](const A& a, S s) {
             // Each Rel kernel writes two results, slot 0 and then slot 1, passed ahead of the
             // steps. The Norm and Diff kernels write slot 0 only.
             normRelKernel_Inf_8u_C1MR(a.a, a.b, a.m, slot<uint8_t>(s, 0), slot<uint8_t>(s, 1), a.sa, a.sb, a.sm, a.h,
                                       a.w);
         }},
        {"normRelKernel_Inf_8u_C3CMR", F::Rel, K::Inf, 3,
         [](const A& a, S s) {
             normRelKernel_Inf_8u_C3CMR(a.a, a.b, a.m, slot<uint8_t>(s, 0), slot<uint8_t>(s, 1), a.sa, a.sb, a.sm, a.h,
                                        a.w, a.c);
         }},
        {"normRelKernel_L1_8u_C1MR", F::Rel, K::L1, 1,
         [](const A& a, S s) {
             normRelKernel_L1_8u_C1MR(a.a, a.b, a.m, slot<double>(s, 0), slot<double>(s, 1), a.sa, a.sb, a.sm, a.h,
                                      a.w);
         }},
        {"normRelKernel_L1_8u_C3CMR", F::Rel, K::L1, 3,
         [](const A& a, S s) {
             normRelKernel_L1_8u_C3CMR(a.a, a.b, a.m, slot<double>(s, 0), slot<double>(s, 1), a.sa, a.sb, a.sm, a.h,
                                       a.w, a.c);
         }},
        {"normRelKernel_L2_8u_C1MR", F::Rel, K::L2, 1,
         [](const A& a, S s) {
             normRelKernel_L2_8u_C1MR(a.a, a.b, a.m, slot<int64_t>(s, 0), slot<int64_t>(s, 1), a.sa, a.sb, a.sm, a.h,
                                      a.w);
         }},
        {"normRelKernel_L2_8u_C3CMR", F::Rel, K::L2, 3,
         [](const A& a, S s) {
             normRelKernel_L2_8u_C3CMR(a.a, a.b, a.m, slot<int64_t>(s, 0), slot<int64_t>(s, 1), a.sa, a.sb, a.sm, a.h,
                                       a.w, a.c);
         }},
    };
    return v;
}

// The 16u kernels take the channel of interest: c + 1.
inline const std::vector<KernelCase<uint16_t>>& kernels16u() {
    using A = Args<uint16_t>;
    using S = unsigned char*;
    // Same order as the 8u table, so index 4 is the L2 C1 form that AlignedRows picks. Here L2
    // slots are double rather than int64_t, and Inf slots are uint16_t.
    static const std::vector<KernelCase<uint16_t>> v = {
        {"normKernel_Inf_16u_C1MR", F::Norm, K::Inf, 1,
         [](const A& a, S s) { normKernel_Inf_16u_C1MR(a.a, a.m, slot<uint16_t>(s, 0), a.sa, a.sm, a.h, a.w); }},
        {"normKernel_Inf_16u_C3CMR", F::Norm, K::Inf, 3,
         [](const A& a, S s) {
             normKernel_Inf_16u_C3CMR(a.a, a.m, slot<uint16_t>(s, 0), a.sa, a.sm, a.h, a.w, a.c);
         }},
        {"normKernel_L1_16u_C1MR", F::Norm, K::L1, 1,
         [](const A& a, S s) { normKernel_L1_16u_C1MR(a.a, a.m, slot<double>(s, 0), a.sa, a.sm, a.h, a.w); }},
        {"normKernel_L1_16u_C3CMR", F::Norm, K::L1, 3,
         [](const A& a, S s) { normKernel_L1_16u_C3CMR(a.a, a.m, slot<double>(s, 0), a.sa, a.sm, a.h, a.w, a.c); }},
        {"normKernel_L2_16u_C1MR", F::Norm, K::L2, 1,
         [](const A& a, S s) { normKernel_L2_16u_C1MR(a.a, a.m, slot<double>(s, 0), a.sa, a.sm, a.h, a.w); }},
        {"normKernel_L2_16u_C3CMR", F::Norm, K::L2, 3,
         [](const A& a, S s) { normKernel_L2_16u_C3CMR(a.a, a.m, slot<double>(s, 0), a.sa, a.sm, a.h, a.w, a.c); }},
        {"normDiffKernel_Inf_16u_C1MR", F::Diff, K::Inf, 1,
         [](const A& a, S s) {
             normDiffKernel_Inf_16u_C1MR(a.a, a.b, a.m, slot<uint16_t>(s, 0), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normDiffKernel_Inf_16u_C3CMR", F::Diff, K::Inf, 3,
         [](const A& a, S s) {
             normDiffKernel_Inf_16u_C3CMR(a.a, a.b, a.m, slot<uint16_t>(s, 0), a.sa, a.sb, a.sm, a.h, a.w, a.c);
         }},
        {"normDiffKernel_L1_16u_C1MR", F::Diff, K::L1, 1,
         [](const A& a, S s) {
             normDiffKernel_L1_16u_C1MR(a.a, a.b, a.m, slot<double>(s, 0), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normDiffKernel_L1_16u_C3CMR", F::Diff, K::L1, 3,
         [](const A& a, S s) {
             normDiffKernel_L1_16u_C3CMR(a.a, a.b, a.m, slot<double>(s, 0), a.sa, a.sb, a.sm, a.h, a.w, a.c);
         }},
        {"normDiffKernel_L2_16u_C1MR", F::Diff, K::L2, 1,
         [](const A& a, S s) {
             normDiffKernel_L2_16u_C1MR(a.a, a.b, a.m, slot<double>(s, 0), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normDiffKernel_L2_16u_C3CMR", F::Diff, K::L2, 3,
         [](const A& a, S s) {
             normDiffKernel_L2_16u_C3CMR(a.a, a.b, a.m, slot<double>(s, 0), a.sa, a.sb, a.sm, a.h, a.w, a.c);
         }},
        {"normRelKernel_Inf_16u_C1MR", F::Rel, K::Inf, 1,
         [](const A& a, S s) {
             // The two uint16_t slots lie 2 bytes apart.
             normRelKernel_Inf_16u_C1MR(a.a, a.b, a.m, slot<uint16_t>(s, 0), slot<uint16_t>(s, 1), a.sa, a.sb, a.sm,
                                        a.h, a.w);
         }},
        {"normRelKernel_Inf_16u_C3CMR", F::Rel, K::Inf, 3,
         [](const A& a, S s) {
             normRelKernel_Inf_16u_C3CMR(a.a, a.b, a.m, slot<uint16_t>(s, 0), slot<uint16_t>(s, 1), a.sa, a.sb, a.sm,
                                         a.h, a.w, a.c);
         }},
        {"normRelKernel_L1_16u_C1MR", F::Rel, K::L1, 1,
         [](const A& a, S s) {
             normRelKernel_L1_16u_C1MR(a.a, a.b, a.m, slot<double>(s, 0), slot<double>(s, 1), a.sa, a.sb, a.sm, a.h,
                                       a.w);
         }},
        {"normRelKernel_L1_16u_C3CMR", F::Rel, K::L1, 3,
         [](const A& a, S s) {
             normRelKernel_L1_16u_C3CMR(a.a, a.b, a.m, slot<double>(s, 0), slot<double>(s, 1), a.sa, a.sb, a.sm, a.h,
                                        a.w, a.c);
         }},
        {"normRelKernel_L2_16u_C1MR", F::Rel, K::L2, 1,
         [](const A& a, S s) {
             normRelKernel_L2_16u_C1MR(a.a, a.b, a.m, slot<double>(s, 0), slot<double>(s, 1), a.sa, a.sb, a.sm, a.h,
                                       a.w);
         }},
        {"normRelKernel_L2_16u_C3CMR", F::Rel, K::L2, 3,
         [](const A& a, S s) {
             normRelKernel_L2_16u_C3CMR(a.a, a.b, a.m, slot<double>(s, 0), slot<double>(s, 1), a.sa, a.sb, a.sm, a.h,
                                        a.w, a.c);
         }},
    };
    return v;
}

inline const std::vector<KernelCase<float>>& kernels32f() {
    using A = Args<float>;
    using S = unsigned char*;
    // Same order again, but every slot is float whatever the kind, so a Rel kernel's two results
    // sit 4 bytes apart.
    static const std::vector<KernelCase<float>> v = {
        {"normKernel_Inf_32f_C1MR", F::Norm, K::Inf, 1,
         [](const A& a, S s) { normKernel_Inf_32f_C1MR(a.a, a.m, slot<float>(s, 0), a.sa, a.sm, a.h, a.w); }},
        {"normKernel_Inf_32f_C3CMR", F::Norm, K::Inf, 3,
         [](const A& a, S s) { normKernel_Inf_32f_C3CMR(a.a, a.m, slot<float>(s, 0), a.sa, a.sm, a.h, a.w, a.c); }},
        {"normKernel_L1_32f_C1MR", F::Norm, K::L1, 1,
         [](const A& a, S s) { normKernel_L1_32f_C1MR(a.a, a.m, slot<float>(s, 0), a.sa, a.sm, a.h, a.w); }},
        {"normKernel_L1_32f_C3CMR", F::Norm, K::L1, 3,
         [](const A& a, S s) { normKernel_L1_32f_C3CMR(a.a, a.m, slot<float>(s, 0), a.sa, a.sm, a.h, a.w, a.c); }},
        {"normKernel_L2_32f_C1MR", F::Norm, K::L2, 1,
         [](const A& a, S s) { normKernel_L2_32f_C1MR(a.a, a.m, slot<float>(s, 0), a.sa, a.sm, a.h, a.w); }},
        {"normKernel_L2_32f_C3CMR", F::Norm, K::L2, 3,
         [](const A& a, S s) { normKernel_L2_32f_C3CMR(a.a, a.m, slot<float>(s, 0), a.sa, a.sm, a.h, a.w, a.c); }},
        {"normDiffKernel_Inf_32f_C1MR", F::Diff, K::Inf, 1,
         [](const A& a, S s) {
             normDiffKernel_Inf_32f_C1MR(a.a, a.b, a.m, slot<float>(s, 0), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normDiffKernel_Inf_32f_C3CMR", F::Diff, K::Inf, 3,
         [](const A& a, S s) {
             normDiffKernel_Inf_32f_C3CMR(a.a, a.b, a.m, slot<float>(s, 0), a.sa, a.sb, a.sm, a.h, a.w, a.c);
         }},
        {"normDiffKernel_L1_32f_C1MR", F::Diff, K::L1, 1,
         [](const A& a, S s) {
             normDiffKernel_L1_32f_C1MR(a.a, a.b, a.m, slot<float>(s, 0), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normDiffKernel_L1_32f_C3CMR", F::Diff, K::L1, 3,
         [](const A& a, S s) {
             normDiffKernel_L1_32f_C3CMR(a.a, a.b, a.m, slot<float>(s, 0), a.sa, a.sb, a.sm, a.h, a.w, a.c);
         }},
        {"normDiffKernel_L2_32f_C1MR", F::Diff, K::L2, 1,
         [](const A& a, S s) {
             normDiffKernel_L2_32f_C1MR(a.a, a.b, a.m, slot<float>(s, 0), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normDiffKernel_L2_32f_C3CMR", F::Diff, K::L2, 3,
         [](const A& a, S s) {
             normDiffKernel_L2_32f_C3CMR(a.a, a.b, a.m, slot<float>(s, 0), a.sa, a.sb, a.sm, a.h, a.w, a.c);
         }},
        {"normRelKernel_Inf_32f_C1MR", F::Rel, K::Inf, 1,
         [](const A& a, S s) {
             normRelKernel_Inf_32f_C1MR(a.a, a.b, a.m, slot<float>(s, 0), slot<float>(s, 1), a.sa, a.sb, a.sm, a.h,
                                        a.w);
         }},
        {"normRelKernel_Inf_32f_C3CMR", F::Rel, K::Inf, 3,
         [](const A& a, S s) {
             normRelKernel_Inf_32f_C3CMR(a.a, a.b, a.m, slot<float>(s, 0), slot<float>(s, 1), a.sa, a.sb, a.sm, a.h,
                                         a.w, a.c);
         }},
        {"normRelKernel_L1_32f_C1MR", F::Rel, K::L1, 1,
         [](const A& a, S s) {
             normRelKernel_L1_32f_C1MR(a.a, a.b, a.m, slot<float>(s, 0), slot<float>(s, 1), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normRelKernel_L1_32f_C3CMR", F::Rel, K::L1, 3,
         [](const A& a, S s) {
             normRelKernel_L1_32f_C3CMR(a.a, a.b, a.m, slot<float>(s, 0), slot<float>(s, 1), a.sa, a.sb, a.sm, a.h,
                                        a.w, a.c);
         }},
        {"normRelKernel_L2_32f_C1MR", F::Rel, K::L2, 1,
         [](const A& a, S s) {
             normRelKernel_L2_32f_C1MR(a.a, a.b, a.m, slot<float>(s, 0), slot<float>(s, 1), a.sa, a.sb, a.sm, a.h, a.w);
         }},
        {"normRelKernel_L2_32f_C3CMR", F::Rel, K::L2, 3,
         [](const A& a, S s) {
             normRelKernel_L2_32f_C3CMR(a.a, a.b, a.m, slot<float>(s, 0), slot<float>(s, 1), a.sa, a.sb, a.sm, a.h,
                                        a.w, a.c);
         }},
    };
    return v;
}

template <class T>
const std::vector<KernelCase<T>>& kernelsOf() {
    // Picks the table by element size alone: 1 byte gives the 8u table, 2 bytes the 16u table, and
    // anything else the 32f table. Only the chosen branch is instantiated, and its element type
    // must match KernelCase<T>. So only uint8_t, uint16_t and float compile here.
    if constexpr (sizeof(T) == 1)
        return kernels8u();
    else if constexpr (sizeof(T) == 2)
        return kernels16u();
    else
        return kernels32f();
}

// ---------------------------------------------------------------------------
// Random cases
// ---------------------------------------------------------------------------

enum class MaskFill { Empty, Full, Half, Sparse };

// Holds everything that fixes a case before its values are drawn. makeCase builds the images from
// it, and the grid test prints its fields when a comparison fails.
struct CaseShape {
    // ch is the one channel that counts; it stays 0 unless channels is 3.
    int w = 1, h = 1, channels = 1, ch = 0;
    int offsetA = 0, offsetB = 0, offsetM = 0;  // bytes off a 64-byte boundary
    int padA = 0, padB = 0, padM = 0;           // bytes behind each row
    // Half is the default, but randomShape draws from all four fills.
    MaskFill mask = MaskFill::Half;
    bool selectedSpecials = false;  // NaN and infinities among selected 32f values
};

// A shape for width w: everything else random (offsets and pads in whole
// elements for the images).
template <class T>
CaseShape randomShape(Rng& rng, int w, int channels) {
    CaseShape s;
    s.w = w;
    // The height is one to three rows.
    s.h = int(rng.uniformInt(1, 3));
    s.channels = channels;
    // With three channels the selected channel is drawn from 0..2.
    s.ch = channels == 3 ? int(rng.uniformInt(0, 2)) : 0;
    const int e = int(sizeof(T));
    // Offsets are drawn from 0..15 bytes and rounded down to whole elements. For float a draw of
    // 13 gives 12; for uint8_t every byte count stays as drawn.
    s.offsetA = int(rng.uniformInt(0, 15)) / e * e;
    s.offsetB = int(rng.uniformInt(0, 15)) / e * e;
    // Mask elements are single bytes, so its offset and pad may be any byte count.
    s.offsetM = int(rng.uniformInt(0, 15));
    // Pads are up to 8 elements: 0..8 bytes for uint8_t, 0..16 for uint16_t and 0..32 for float.
    s.padA = int(rng.uniformInt(0, 8)) * e;
    s.padB = int(rng.uniformInt(0, 8)) * e;
    s.padM = int(rng.uniformInt(0, 20));
    // Draws 0..3 and casts it in the enum's declared order: Empty, Full, Half, Sparse.
    s.mask = MaskFill(rng.uniformInt(0, 3));
    return s;
}

inline float randomFloat(Rng& rng) {
    // Mixed magnitudes, so that sums in another order round differently.
    const float f = float(rng.uniformReal(1.0, 2.0)) * std::ldexp(1.0f, int(rng.uniformInt(-12, 12)));
    // The sign is chosen with even odds.
    return rng.uniformInt(0, 1) ? -f : f;
}

// Six equally likely outcomes: two fixed bit patterns, both infinities, the smallest denormal and
// the largest finite float. The default branch covers draw 5.
inline float special(Rng& rng) {
    switch (rng.uniformInt(0, 5)) {
        case 0:
            return std::bit_cast<float>(0x7FC00000u);
        case 1:
            return std::bit_cast<float>(0xFFC00001u);
        case 2:
            return std::numeric_limits<float>::infinity();
        case 3:
            return -std::numeric_limits<float>::infinity();
        case 4:
            return std::numeric_limits<float>::denorm_min();
        default:
            return std::numeric_limits<float>::max();
    }
}

template <class T>
struct Case {
    CaseShape shape;
    // b is built and filled for every family, though only the Diff and Rel kernels read it.
    TestImage<T> a, b;
    TestImage<uint8_t> m;

    // Describes the case to the reference: the same regions and steps plus width, height,
    // channels, selected channel and family f. One case can therefore be judged as Norm, Diff or
    // Rel.
    View<T> view(Family f) const {
        return {a.roi(), a.step(), b.roi(), b.step(), m.roi(), m.step(), shape.w, shape.h, shape.channels, shape.ch, f};
    }
    // Produces the kernels' arguments, with height before width and the selected channel as
    // Args::c. No family is carried, because the table's lambda decides which images to pass.
    Args<T> args() const {
        return {a.roi(), a.step(), b.roi(), b.step(), m.roi(), m.step(), shape.h, shape.w, shape.ch};
    }
};

template <class T>
T randomValue(Rng& rng) {
    // Floats come from randomFloat. Integers are uniform over their whole range: 0..255 for
    // uint8_t and 0..65535 for uint16_t.
    if constexpr (std::is_same_v<T, float>)
        return randomFloat(rng);
    else
        return T(rng.uniformInt(0, std::numeric_limits<T>::max()));
}

// Random images and mask of a shape. Where the mask leaves a pixel out, and
// in the channels not chosen, float images get specials now and then; with
// selectedSpecials some selected values are NaN or infinite too.
template <class T>
Case<T> makeCase(Rng& rng, const CaseShape& s) {
    // Aggregate initialisation in member order: the shape, then a, b and m, each with its own pad
    // and offset.
    Case<T> c{s, TestImage<T>(s.w, s.h, s.channels, 0, s.padA, s.offsetA),
              TestImage<T>(s.w, s.h, s.channels, 0, s.padB, s.offsetB),
              TestImage<uint8_t>(s.w, s.h, 1, 0, s.padM, s.offsetM)};
    // The mask is filled before the images, because the image fill asks c.m.at(x, y) whether a
    // pixel counts.
    c.m.fill([&](int, int, int) -> uint8_t {
        switch (s.mask) {
            case MaskFill::Empty:
                return 0;
            case MaskFill::Full:
                // Full draws values 1..255 rather than only 1, so a kernel must treat any nonzero
                // byte as selected.
                return uint8_t(rng.uniformInt(1, 255));
            case MaskFill::Half:
                return rng.uniformInt(0, 1) ? uint8_t(rng.uniformInt(1, 255)) : 0;
            default:
                // Sparse selects about one pixel in ten, always with value 1.
                return rng.uniformInt(0, 9) == 0 ? 1 : 0;
        }
    });
    // Both images are filled by the same rule but with separate draws, so a and b differ pixel by
    // pixel.
    for (TestImage<T>* img : {&c.a, &c.b})
        img->fill([&](int x, int y, int ch) -> T {
            if constexpr (std::is_same_v<T, float>) {
                // A value counts only in the selected channel of a pixel whose mask byte is
                // nonzero. All other values may hold specials that must not reach the result.
                const bool counts = ch == s.ch && c.m.at(x, y) != 0;
                // One in four non-counting values becomes a special.
                if (!counts && rng.uniformInt(0, 3) == 0) return special(rng);
                // With selectedSpecials, one in sixteen counting values is replaced. A third of
                // those become NaN; the rest split evenly between plus and minus infinity.
                if (counts && s.selectedSpecials && rng.uniformInt(0, 15) == 0)
                    return rng.uniformInt(0, 2) == 0 ? std::bit_cast<float>(0x7FC00000u)
                           : rng.uniformInt(0, 1)    ? std::numeric_limits<float>::infinity()
                                                     : -std::numeric_limits<float>::infinity();
            }
            // Integer types skip the float branch entirely, so they never see specials.
            return randomValue<T>(rng);
        });
    // The number and order of draws in this function decide which case a seed yields. Reordering
    // them changes every seeded case in the tests.
    return c;
}

// Widths of the grid: 1 to 70 and 200 to 300.
inline std::vector<int> gridWidths() {
    // This yields 171 widths: every width from 1 to 70, then from 200 to 300.
    std::vector<int> w;
    for (int i = 1; i <= 70; ++i) w.push_back(i);
    for (int i = 200; i <= 300; ++i) w.push_back(i);
    return w;
}

// Runs a kernel on a case into fresh slots (zeroed, as the entries hand
// them over) and returns its raw results.
template <class T>
Raw runKernel(const KernelCase<T>& k, const Case<T>& c) {
    // Sixteen zeroed bytes aligned to 16. That is room for two slots of up to 8 bytes, the widest
    // slot type in the tables.
    alignas(16) unsigned char slots[16] = {};
    k.run(c.args(), slots);
    Raw r;
    // slotTypeOf must name the same type the table's lambda writes for this kind, or the bytes
    // copied below are read at the wrong width. For example, 8u L2 writes int64_t and 16u L2
    // writes double.
    r.type = slotTypeOf<T>(k.kind);
    // Rel kernels fill two slots; Norm and Diff kernels fill one.
    r.count = k.family == Family::Rel ? 2 : 1;
    const std::size_t n = slotBytes(r.type);
    // Slot i is read from byte i * n, where slot<S>(s, i) placed it. For an 8u Inf Rel kernel that
    // is bytes 0 and 1; for double slots, bytes 0 and 8.
    for (int i = 0; i < r.count; ++i) std::memcpy(&r.bits[i], slots + i * n, n);
    return r;
}

}  // namespace normtest
