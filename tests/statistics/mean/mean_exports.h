// The Mean and Mean_StdDev exports as a table of one call signature: image,
// step, mask, mask step, size, channel of interest, mean and deviation
// outputs (a form ignores what it does not take).
#pragma once

#include <vector>

#include "kbrcv.h"
#include "tests/statistics/mean/mean_reference.h"

namespace meantest {

// One row per export, so a test can loop over every form of an element type through the same
// eight-argument call.
template <class T>
struct ExportCase {
    using Call = StatusCode (*)(const T*, int, const uint8_t*, int, ImageSize, int, double*, double*);
    const char* name;
    // Op::Mean rows come from adapters that drop the deviation pointer, so the deviation argument
    // is left untouched for them.
    Op op;
    // Channel count of the image; the three-channel adapters forward the channel-of-interest
    // argument, while the one-channel ones drop it.
    int channels;
    // True exactly for rows whose adapter forwards mask and mask step; the unmasked adapters drop
    // both, so a mask passed to them has no effect.
    bool masked;
    // Always one of the adapters below, never the export itself, so every row has the same pointer
    // type.
    Call call;
};

// Unary plus turns each capture-less lambda into a plain function pointer that matches Call; each
// adapter forwards only the arguments its export takes, in the export's order.
#define MEANTEST_MEAN_C1M(F) +[](const T* s, int ss, const uint8_t* m, int ms, ImageSize r, int, double* a, double*) { return F(s, ss, m, ms, r, a); }
#define MEANTEST_MEAN_C3M(F) +[](const T* s, int ss, const uint8_t* m, int ms, ImageSize r, int c, double* a, double*) { return F(s, ss, m, ms, r, c, a); }
// Drops mask, mask step and channel of interest; for example, C1R receives image, step, size, mean
// and deviation only.
#define MEANTEST_DEV_C1(F) +[](const T* s, int ss, const uint8_t*, int, ImageSize r, int, double* a, double* d) { return F(s, ss, r, a, d); }
#define MEANTEST_DEV_C3(F) +[](const T* s, int ss, const uint8_t*, int, ImageSize r, int c, double* a, double* d) { return F(s, ss, r, c, a, d); }
#define MEANTEST_DEV_C1M(F) +[](const T* s, int ss, const uint8_t* m, int ms, ImageSize r, int, double* a, double* d) { return F(s, ss, m, ms, r, a, d); }
#define MEANTEST_DEV_C3M(F) +[](const T* s, int ss, const uint8_t* m, int ms, ImageSize r, int c, double* a, double* d) { return F(s, ss, m, ms, r, c, a, d); }

// The six exports of an element type: Mean C1MR, C3CMR; Mean_StdDev C1R,
// C1MR, C3CR, C3CMR.
template <class T>
std::vector<ExportCase<T>> exportsOf() {
    using E = ExportCase<T>;
    // The branch is chosen at compile time, so each T names only its own six exports.
    if constexpr (std::is_same_v<T, uint8_t>) {
        return {E{"kbriMean_8u_C1MR", Op::Mean, 1, true, MEANTEST_MEAN_C1M(kbriMean_8u_C1MR)},
                E{"kbriMean_8u_C3CMR", Op::Mean, 3, true, MEANTEST_MEAN_C3M(kbriMean_8u_C3CMR)},
                E{"kbriMean_StdDev_8u_C1R", Op::MeanStdDev, 1, false, MEANTEST_DEV_C1(kbriMean_StdDev_8u_C1R)},
                E{"kbriMean_StdDev_8u_C1MR", Op::MeanStdDev, 1, true, MEANTEST_DEV_C1M(kbriMean_StdDev_8u_C1MR)},
                E{"kbriMean_StdDev_8u_C3CR", Op::MeanStdDev, 3, false, MEANTEST_DEV_C3(kbriMean_StdDev_8u_C3CR)},
                E{"kbriMean_StdDev_8u_C3CMR", Op::MeanStdDev, 3, true, MEANTEST_DEV_C3M(kbriMean_StdDev_8u_C3CMR)}};
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return {E{"kbriMean_16u_C1MR", Op::Mean, 1, true, MEANTEST_MEAN_C1M(kbriMean_16u_C1MR)},
                E{"kbriMean_16u_C3CMR", Op::Mean, 3, true, MEANTEST_MEAN_C3M(kbriMean_16u_C3CMR)},
                E{"kbriMean_StdDev_16u_C1R", Op::MeanStdDev, 1, false, MEANTEST_DEV_C1(kbriMean_StdDev_16u_C1R)},
                E{"kbriMean_StdDev_16u_C1MR", Op::MeanStdDev, 1, true, MEANTEST_DEV_C1M(kbriMean_StdDev_16u_C1MR)},
                E{"kbriMean_StdDev_16u_C3CR", Op::MeanStdDev, 3, false, MEANTEST_DEV_C3(kbriMean_StdDev_16u_C3CR)},
                E{"kbriMean_StdDev_16u_C3CMR", Op::MeanStdDev, 3, true,
                  MEANTEST_DEV_C3M(kbriMean_StdDev_16u_C3CMR)}};
    } else {
        // This branch serves every T other than uint8_t and uint16_t, with the same six forms as
        // the integer types.
        return {E{"kbriMean_32f_C1MR", Op::Mean, 1, true, MEANTEST_MEAN_C1M(kbriMean_32f_C1MR)},
                E{"kbriMean_32f_C3CMR", Op::Mean, 3, true, MEANTEST_MEAN_C3M(kbriMean_32f_C3CMR)},
                E{"kbriMean_StdDev_32f_C1R", Op::MeanStdDev, 1, false, MEANTEST_DEV_C1(kbriMean_StdDev_32f_C1R)},
                E{"kbriMean_StdDev_32f_C1MR", Op::MeanStdDev, 1, true, MEANTEST_DEV_C1M(kbriMean_StdDev_32f_C1MR)},
                E{"kbriMean_StdDev_32f_C3CR", Op::MeanStdDev, 3, false, MEANTEST_DEV_C3(kbriMean_StdDev_32f_C3CR)},
                E{"kbriMean_StdDev_32f_C3CMR", Op::MeanStdDev, 3, true,
                  MEANTEST_DEV_C3M(kbriMean_StdDev_32f_C3CMR)}};
    }
}

#undef MEANTEST_MEAN_C1M
#undef MEANTEST_MEAN_C3M
#undef MEANTEST_DEV_C1
#undef MEANTEST_DEV_C3
#undef MEANTEST_DEV_C1M
#undef MEANTEST_DEV_C3M

}  // namespace meantest
