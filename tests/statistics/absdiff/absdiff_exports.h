// The absolute-difference exports as one table and the per-element
// reference from the definitions; shared by the tests and the fuzz target.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "kbrcv.h"

namespace difftest {

enum class Type { U8, U16, F32 };

// Every export through one signature: b is ignored by AbsDiffC, c by
// AbsDiff (an int constant travels as the float's integer value).
using Call = StatusCode (*)(const void* a, int sa, const void* b, int sb, void* d, int sd, ImageSize roi, double c);

struct DiffExport {
    const char* name;
    Type type;
    int channels;
    bool constant;
    Call call;
};

#define DIFF(fn, T)                                                                                          \
    [](const void* a, int sa, const void* b, int sb, void* d, int sd, ImageSize r, double) {                 \
        return fn(static_cast<const T*>(a), sa, static_cast<const T*>(b), sb, static_cast<T*>(d), sd, r);     \
    }
#define DIFFC(fn, T, C)                                                                                      \
    [](const void* a, int sa, const void*, int, void* d, int sd, ImageSize r, double c) {                    \
        return fn(static_cast<const T*>(a), sa, static_cast<T*>(d), sd, r, C(c));                            \
    }

inline const std::vector<DiffExport> kExports = {
    {"kbriAbsDiff_8u_C1R", Type::U8, 1, false, DIFF(kbriAbsDiff_8u_C1R, uint8_t)},
    {"kbriAbsDiff_8u_C3R", Type::U8, 3, false, DIFF(kbriAbsDiff_8u_C3R, uint8_t)},
    {"kbriAbsDiff_16u_C1R", Type::U16, 1, false, DIFF(kbriAbsDiff_16u_C1R, uint16_t)},
    {"kbriAbsDiff_32f_C1R", Type::F32, 1, false, DIFF(kbriAbsDiff_32f_C1R, float)},
    {"kbriAbsDiffC_8u_C1R", Type::U8, 1, true, DIFFC(kbriAbsDiffC_8u_C1R, uint8_t, int)},
    {"kbriAbsDiffC_16u_C1R", Type::U16, 1, true, DIFFC(kbriAbsDiffC_16u_C1R, uint16_t, int)},
    {"kbriAbsDiffC_32f_C1R", Type::F32, 1, true, DIFFC(kbriAbsDiffC_32f_C1R, float, float)},
};

#undef DIFF
#undef DIFFC

// |a - b| from the definitions: exact for integers; for floats the rounded
// difference with the sign bit cleared.
template <class T>
inline T reference(T a, T b) {
    if constexpr (std::is_same_v<T, float>) return std::bit_cast<float>(std::bit_cast<uint32_t>(a - b) & 0x7FFFFFFFu);
    else return T(a > b ? a - b : b - a);
}

// The constant as the integer forms clamp it.
template <class T>
inline T clampedConstant(double c) {
    if constexpr (std::is_same_v<T, float>) return float(c);
    else return T(std::clamp<int64_t>(int64_t(c), 0, std::numeric_limits<T>::max()));
}

// The motion-history rule as stated: a silhouette pixel takes the
// timestamp; elsewhere a value below the threshold becomes 0, any other
// stays.
inline float motionReference(bool inSilhouette, float h, float timestamp, float threshold) {
    if (inSilhouette) return timestamp;
    return h < threshold ? 0.0f : h;
}

}  // namespace difftest
