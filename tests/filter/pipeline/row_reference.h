// Plain scalar references of the row filter pipeline: the bordered row and,
// per form, the value of every output with the block/tail split and the
// rounding that form documents.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <xmmintrin.h>

#include "kbrcv.h"

namespace rowref {

// The bordered row B(i) of one row, i in [-anchor, w + k - 1 - anchor):
// the border word's kind on an unflagged side, memory on a flagged side,
// but never farther than anchor pixels before and k - 1 - anchor after the
// row; a mirror that leaves that reach keeps mirroring inside the row.
// Returns the pixel index to read (in the row's own coordinates), or
// kValue for the constant border value.
constexpr int64_t kValue = int64_t(1) << 40;

struct Border {
    int w, k, a, kind;
    bool left, right;

    Border(int width, int kernel, int anchor, int word) : w(width), k(kernel), a(anchor) {
        kind = word & 0xF;
        left = (word & 0x40) != 0;
        right = (word & 0x80) != 0;
        if ((word & 0xF0) == 0xF0 && kind != 1 && kind != 3 && kind != 6) left = right = true;
        if (w == 1 && kind != 6 && !left && !right) kind = 1;
    }

    int64_t index(int64_t i, bool bounced = false) const {
        if (i >= 0 && i < w) return i;
        if (i < 0) {
            if (left && i >= -a) return i;
            if (left || kind == 3) return w == 1 && bounced ? 0 : index(-i, true);
            return kind == 1 ? 0 : kValue;
        }
        if (right && i < w + (k - 1 - a)) return i;
        if (right || kind == 3) return w == 1 && bounced ? 0 : index(2L * (w - 1) - i, true);
        return kind == 1 ? w - 1 : kValue;
    }
};

// Which interior outputs a block structure computes as vector lanes.
using Mask = std::vector<bool>;

inline bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Groups of four from `start`, another while eight remain after the group.
inline void markGroups(Mask& m, int64_t start, int64_t n) {
    int64_t i = start;
    do {
        for (int64_t l = 0; l < 4; ++l) m[i + l] = true;
        i += 4;
    } while (n - i >= 8);
}

// The 32f interior kernels: lead-in singles only when streaming.
template <class T>
inline Mask lanes32f(int64_t n, const T* dst, bool fits, int maxLead, bool shortSingles) {
    Mask m(std::max<int64_t>(n, 0), false);
    if (n <= 0 || (shortSingles && n < 12)) return m;
    int64_t i = 0;
    if (!fits)
        while (i < maxLead && !aligned16(dst + i)) ++i;
    markGroups(m, i, n);
    return m;
}

inline float tapOrder(const std::vector<float>& t, const std::function<float(int)>& s) {
    float v = t[0] * s(0);
    for (size_t j = 1; j < t.size(); ++j) v = v + t[j] * s(int(j));
    return v;
}

// The documented order of the general float passes.
inline float laneSplit(const std::vector<float>& t, const std::function<float(int)>& s) {
    const int k = int(t.size());
    if (k < 8) return tapOrder(t, s);
    float p[4] = {t[0] * s(0), t[1] * s(1), t[2] * s(2), t[3] * s(3)};
    const int k4 = k / 4 * 4;
    for (int j = 4; j < k4; ++j) p[j % 4] = p[j % 4] + t[j] * s(j);
    float v = (p[0] + p[2]) + (p[1] + p[3]);
    for (int j = k4; j < k; ++j) v = v + t[j] * s(j);
    return v;
}

inline int16_t truncSat16(float v) { return int16_t(std::trunc(std::min(std::max(v, -32768.0f), 32767.0f))); }
// Current MXCSR rounding mode, as the library's rounded outputs use.
inline int16_t roundSat16(float v) {
    return int16_t(_mm_cvtss_si32(_mm_set_ss(std::min(std::max(v, -32768.0f), 32767.0f))));
}

}  // namespace rowref
