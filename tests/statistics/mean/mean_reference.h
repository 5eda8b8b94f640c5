// Means and deviations from their formulas, pixel by pixel: exact integer
// sums for 8u and 16u (Q in the stated order of rows), and for 32f each
// path's order of single-precision lanes, written out one value at a time.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace meantest {

enum class Op { Mean, MeanStdDev };

// A call's image: bytes and steps, an optional mask, and the channel index c
// (0 for one channel).
struct View {
    const void* src;
    int step;
    const uint8_t* mask;  // null: every pixel
    int maskStep;
    int w, h;
    int channels;
    int c;
};

template <class T>
T valueAt(const View& v, int x, int y) {
    T e;
    std::memcpy(&e, static_cast<const uint8_t*>(v.src) + int64_t(y) * v.step +
                        (int64_t(x) * v.channels + v.c) * int64_t(sizeof(T)), sizeof e);
    return e;
}
inline bool selected(const View& v, int x, int y) {
    return v.mask == nullptr || v.mask[int64_t(y) * v.maskStep + x] != 0;
}

struct Result {
    double mean, dev;
};

inline double exactToDouble(__int128 v) {
    return v >= INT64_MIN && v <= INT64_MAX ? double(int64_t(v)) : double(v);
}

inline Result finish(int64_t n, double s, double q) {
    if (n == 0) return {0.0, 0.0};
    const double mean = s / double(n);
    return {mean, std::sqrt(std::fabs(q / double(n) - mean * mean))};
}

// 8u: S exact; each row's squares exact, the rows added in 64 bits for the
// unmasked one-channel form and in a double for the others. 16u: S exact,
// Qc the rows' centred squares (v' - 32768)² over every ROI pixel, added in
// 64 bits for masked forms and in a double for the others; Q = Qc + C,
// C = 2^16·S - 2^30·w·h.
template <class T>
Result integerReference(const View& v) {
    int64_t n = 0, s = 0;
    __int128 rows64 = 0;
    double rowsDouble = 0;
    for (int y = 0; y < v.h; ++y) {
        __int128 row = 0;
        for (int x = 0; x < v.w; ++x) {
            const bool take = selected(v, x, y);
            const int64_t e = take ? int64_t(valueAt<T>(v, x, y)) : 0;
            n += take;
            s += e;
            if (sizeof(T) == 1) row += e * e;
            else row += (e - 32768) * (e - 32768);
        }
        rows64 += row;
        rowsDouble += double(int64_t(row));
    }
    if (v.mask == nullptr) n = int64_t(v.w) * v.h;
    if (sizeof(T) == 1) {
        const bool in64 = v.mask == nullptr && v.channels == 1;
        return finish(n, double(s), in64 ? exactToDouble(rows64) : rowsDouble);
    }
    const double qc = v.mask != nullptr ? exactToDouble(rows64) : rowsDouble;
    const __int128 correction = __int128(s) * 65536 - __int128(int64_t(v.w) * v.h) * (__int128(1) << 30);
    return finish(n, double(s), qc + exactToDouble(correction));
}

// ---------------------------------------------------------------------------
// 32f
// ---------------------------------------------------------------------------

// A lane set of values and one of squares.
struct Lanes {
    float s[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 0};
    void add(int k, float v) {
        s[k] = s[k] + v;
        q[k] = q[k] + v * v;
    }
    static float reduce(const float* l) { return (l[1] + l[3]) + (l[0] + l[2]); }
    void carry(double& sum, double& squares) {
        sum += double(reduce(s));
        squares += double(reduce(q));
        *this = Lanes{};
    }
};

inline float pixel(const View& v, int x, int y) { return selected(v, x, y) ? valueAt<float>(v, x, y) : 0.0f; }

enum class Path { Masked, Small1, RowPair1, Aligned1, Small3, Aligned3, RowPair3 };

inline Path pathOf(const View& v) {
    const int64_t n = int64_t(v.w) * v.h;
    const auto a = reinterpret_cast<uintptr_t>(v.src);
    if (v.mask != nullptr) return Path::Masked;
    if (v.channels == 1) {
        if (n <= 5000 || v.w < 4) return Path::Small1;
        if (n >= 100000 || a % 4 != 0 || v.step % 16 != 0) return Path::RowPair1;
        return Path::Aligned1;
    }
    if (n < 5000) return Path::Small3;
    if (a % 16 == 0 && v.step % 16 == 0) return Path::Aligned3;
    return Path::RowPair3;
}

// Rows in pairs: groups of `group` pixels per row (a last odd row: 4), the
// upper row's group first (or the lower's), leftover columns upper then
// lower into lane 0; `swap`: lane k takes pixel (k + 2) mod 4 of each four;
// `firstAlone`: each row's first pixel into lane 0 before the groups.
inline void pairWalk(const View& v, int group, bool lowerFirst, bool swap, bool firstAlone, bool carryEachPair,
                     double& S, double& Q) {
    Lanes l;
    auto addGroup = [&](int y, int x, int n) {
        for (int k = 0; k < 4; ++k) {
            const int j = swap ? (k + 2) % 4 : k;
            l.add(k, valueAt<float>(v, x + j, y));
            if (n == 8) l.add(k, valueAt<float>(v, x + 4 + j, y));
        }
    };
    const int start = firstAlone ? 1 : 0;
    int y = 0;
    for (; y + 1 < v.h; y += 2) {
        if (firstAlone) l.add(0, valueAt<float>(v, 0, y)), l.add(0, valueAt<float>(v, 0, y + 1));
        int x = start;
        for (; x + group <= v.w; x += group) {
            addGroup(lowerFirst ? y + 1 : y, x, group);
            addGroup(lowerFirst ? y : y + 1, x, group);
        }
        for (; x < v.w; ++x) l.add(0, valueAt<float>(v, x, y)), l.add(0, valueAt<float>(v, x, y + 1));
        if (carryEachPair) l.carry(S, Q);
    }
    if (y < v.h) {
        if (firstAlone) l.add(0, valueAt<float>(v, 0, y));
        int x = start;
        for (; x + 4 <= v.w; x += 4) addGroup(y, x, 4);
        for (; x < v.w; ++x) l.add(0, valueAt<float>(v, x, y));
        if (carryEachPair) l.carry(S, Q);
    }
    if (!carryEachPair) l.carry(S, Q);
}

struct FloatSums {
    int64_t n;
    double s, q;
};

inline FloatSums firstPass(const View& v) {
    double S = 0, Q = 0;
    int64_t n = int64_t(v.w) * v.h;
    switch (pathOf(v)) {
        case Path::Masked: {
            n = 0;
            Lanes l;
            for (int y = 0; y < v.h; ++y) {
                int x = 0;
                for (; x + 8 <= v.w; x += 8)
                    for (int k = 0; k < 4; ++k) l.add(k, pixel(v, x + k, y)), l.add(k, pixel(v, x + 4 + k, y));
                for (; x < v.w; ++x) l.add(0, pixel(v, x, y));
                l.carry(S, Q);
                for (x = 0; x < v.w; ++x) n += selected(v, x, y);
            }
            break;
        }
        case Path::Small1: pairWalk(v, 8, false, false, false, false, S, Q); break;
        case Path::RowPair1: pairWalk(v, 8, false, false, false, true, S, Q); break;
        case Path::Aligned1: {
            Lanes l;
            for (int y = 0; y < v.h; ++y) {
                const auto a = reinterpret_cast<uintptr_t>(static_cast<const uint8_t*>(v.src) + int64_t(y) * v.step);
                const int lead = int((16 - a % 16) % 16 / 4);
                int x = 0;
                for (; x < lead && x < v.w; ++x) l.add(0, valueAt<float>(v, x, y));
                for (; x + 4 <= v.w; x += 4)
                    for (int k = 0; k < 4; ++k) l.add(k, valueAt<float>(v, x + k, y));
                for (; x < v.w; ++x) l.add(0, valueAt<float>(v, x, y));
                l.carry(S, Q);
            }
            break;
        }
        case Path::Small3: pairWalk(v, 4, false, false, false, false, S, Q); break;
        // Channels of interest 1 and 2 exchange the halves of every group of
        // four; channel of interest 2 takes each row's first pixel alone.
        case Path::Aligned3: pairWalk(v, 8, false, v.c != 2, v.c == 1, true, S, Q); break;
        case Path::RowPair3: pairWalk(v, 4, true, false, false, true, S, Q); break;
    }
    return {n, S, Q};
}

inline float sq(float x, float m) {
    const float d = x - m;
    return d * d;
}

// The second pass's sum of squared differences, in its path's order.
inline float secondPass(const View& v, float m) {
    float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    auto dev = [&](int x, int y) { return selected(v, x, y) ? sq(valueAt<float>(v, x, y), m) : 0.0f; };
    if (v.mask != nullptr) {
        const bool highFirst = v.channels == 3;
        for (int y = 0; y < v.h; ++y) {
            int x = 0;
            for (; x + 8 <= v.w; x += 8)
                for (int k = 0; k < 4; ++k) {
                    const float lo = dev(x + k, y), hi = dev(x + 4 + k, y);
                    a[k] = a[k] + (highFirst ? hi : lo);
                    a[k] = a[k] + (highFirst ? lo : hi);
                }
            for (; x < v.w; ++x) a[0] = a[0] + dev(x, y);
        }
    } else if (v.channels == 1) {
        for (int y = 0; y < v.h; ++y) {
            int x = 0;
            for (; x + 8 <= v.w; x += 8)
                for (int k = 0; k < 4; ++k) a[k] = a[k] + dev(x + k, y), b[k] = b[k] + dev(x + 4 + k, y);
            for (; x < v.w; ++x) a[0] = a[0] + dev(x, y);
        }
    } else {
        const auto first = reinterpret_cast<uintptr_t>(static_cast<const float*>(v.src) + v.c);
        const bool swap = first % 16 == 0 && v.step % 16 == 0;
        int y = 0;
        for (; y + 1 < v.h; y += 2) {
            int x = 0;
            for (; x + 4 <= v.w; x += 4)
                for (int k = 0; k < 4; ++k) {
                    const int j = swap ? (k + 2) % 4 : k;
                    a[k] = a[k] + dev(x + j, y), b[k] = b[k] + dev(x + j, y + 1);
                }
            for (; x < v.w; ++x) a[0] = a[0] + dev(x, y), b[0] = b[0] + dev(x, y + 1);
        }
        if (y < v.h) {
            int x = 0;
            for (; x + 4 <= v.w; x += 4)
                for (int k = 0; k < 4; ++k) a[k] = a[k] + dev(x + k, y);
            for (; x < v.w; ++x) a[0] = a[0] + dev(x, y);
        }
    }
    for (int k = 0; k < 4; ++k) a[k] = a[k] + b[k];
    return Lanes::reduce(a);
}

// The masked mean's sum: groups of eight into lanes carried every 240 steps
// (a step at each row start and after each group) into E (lanes 0, 2) and O
// (lanes 1, 3), each row's tail in single precision into E, E + O.
inline double maskedMeanSum(const View& v) {
    float l[4] = {0, 0, 0, 0};
    double e = 0, o = 0;
    int64_t counter = 0;
    auto carry = [&] {
        e += double(l[0]), o += double(l[1]), e += double(l[2]), o += double(l[3]);
        l[0] = l[1] = l[2] = l[3] = 0;
    };
    auto advance = [&] {
        if (++counter % 240 == 0) carry();
    };
    for (int y = 0; y < v.h; ++y) {
        advance();
        int x = 0;
        for (; x + 8 <= v.w; x += 8) {
            for (int k = 0; k < 4; ++k) l[k] = l[k] + pixel(v, x + k, y), l[k] = l[k] + pixel(v, x + 4 + k, y);
            advance();
        }
        float tail = 0;
        for (; x < v.w; ++x) tail = tail + pixel(v, x, y);
        e += double(tail);
    }
    carry();
    return e + o;
}

inline Result floatReference(const View& v, Op op) {
    if (op == Op::Mean) {
        int64_t n = 0;
        double s = 0;
        if (v.channels == 1) {
            s = maskedMeanSum(v);
        } else {
            for (int y = 0; y < v.h; ++y)
                for (int x = 0; x < v.w; ++x)
                    if (selected(v, x, y)) s += double(valueAt<float>(v, x, y));
        }
        for (int y = 0; y < v.h; ++y)
            for (int x = 0; x < v.w; ++x) n += selected(v, x, y);
        return finish(n, s, 0.0);
    }
    const FloatSums f = firstPass(v);
    Result r = finish(f.n, f.s, f.q);
    if (f.n != 0 && (0.05 * r.mean) * r.mean > r.dev * r.dev)
        r.dev = std::sqrt(double(secondPass(v, float(r.mean))) / double(f.n));
    return r;
}

// Whether the second pass ran (for the tests that pin it).
inline bool secondPassRuns(const View& v) {
    const FloatSums f = firstPass(v);
    const Result r = finish(f.n, f.s, f.q);
    return f.n != 0 && (0.05 * r.mean) * r.mean > r.dev * r.dev;
}

template <class T>
Result reference(const View& v, Op op) {
    if constexpr (sizeof(T) == 4) return floatReference(v, op);
    else return integerReference<T>(v);
}

}  // namespace meantest
