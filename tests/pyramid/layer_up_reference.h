// The up-sampling layer written out as plain loops from its definition: the
// stored taps of a state, the mirrored copy, the weight table and the row
// and column passes in their scatter form (each sample adds its weights to
// the positions it reaches, in increasing sample order), and the binomial
// doubling of the 8u and 32f one-channel layers. Nothing here is shared with
// the library's code.
#pragma once

#include <xmmintrin.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace upref {

// 2^-126, the smallest positive normal float; each "is it zero" test below compares a magnitude
// against it, so a sum, a difference or a fraction at or below it counts as zero.
constexpr float kTiny = 0x1p-126f;

// ---------------------------------------------------------------------------
// Stored taps
// ---------------------------------------------------------------------------

struct IntTaps {
    // Held in 32 bits so a quotient past the int16 range keeps its value and sign for the caller
    // to check; for {-1, 4, -1} the centre comes out as 16384.
    std::vector<int32_t> taps;  // before the check of the int16 range
    // Set when any pair mirrored about the centre differs; the stored taps are still built from
    // the left half only.
    bool asymmetric = false;
    // Only this exact kernel counts, so {2, 8, 12, 8, 2} stores the same taps with the flag clear.
    bool binomial = false;
};

// Each left-half and centre tap becomes roughly p / sum * 8192, rounded and mirrored to the right.
// Worked for {1, 4, 6, 4, 1}: s4 = 24 + 8 * 5 = 64 and d = 32, so the first tap is trunc(4 / 32 *
// 8192 + 0.5) >> 1 = 1024 >> 1 = 512, then 2048 and 3072.
inline IntTaps storedIntTaps(const std::vector<int16_t>& p) {
    const int k = int(p.size()), e = k / 2;
    IntTaps r;
    // Four times the sum of the kernel as if it were symmetric: the centre plus twice the left
    // half, whatever the right half holds.
    float s4 = float(4 * p[e]);
    for (int j = 0; j < e; ++j) s4 += float(8 * p[j]);
    for (int j = 0; j < e; ++j) r.asymmetric |= p[e - 1 - j] != p[e + 1 + j];
    r.binomial = p == std::vector<int16_t>{1, 4, 6, 4, 1};
    r.taps.assign(k, 0);
    for (int j = 0; j <= e; ++j) {
        int32_t v = p[j];
        // A sum at or below kTiny leaves the caller's taps as they are; {-1, 2, -1} sums to zero
        // and is stored unchanged.
        if (std::fabs(s4) > kTiny) {
            const float d = s4 * 0.5f;
            // volatile forces the quotient through a float variable, rounding it to single
            // precision before truncation. The trailing >> 1 is an arithmetic shift, so -8191
            // becomes -4096.
            const volatile float q = float(4 * p[j]) / d * 8192.0f + 0.5f;
            v = int32_t(q) >> 1;
        }
        r.taps[j] = r.taps[k - 1 - j] = v;
    }
    return r;
}

struct FloatTaps {
    std::vector<float> taps;
    bool asymmetric = false;
};

// Divides the left half and the centre by u, the symmetric sum, and mirrors them to the right; {1,
// 4, 6, 4, 1} gives u = 16 and taps 0.0625, 0.25, 0.375. A zero sum keeps the caller's values.
inline FloatTaps storedFloatTaps(const std::vector<float>& p) {
    const int k = int(p.size()), e = k / 2;
    FloatTaps r;
    volatile float u = p[e];
    // Accumulated in the order centre, then the left half from the outside in; being volatile,
    // each partial sum is rounded to float.
    for (int j = 0; j < e; ++j) u = u + 2.0f * p[j];
    for (int j = 0; j < e; ++j) r.asymmetric |= std::fabs(p[e - 1 - j] - p[e + 1 + j]) > kTiny;
    r.taps.assign(k, 0.0f);
    for (int j = 0; j <= e; ++j) r.taps[j] = r.taps[k - 1 - j] = std::fabs(u) > kTiny ? p[j] / u : p[j];
    return r;
}

// ---------------------------------------------------------------------------
// The interpolating method
// ---------------------------------------------------------------------------

template <class T>
struct Image {
    // c is the channel count; channels are interleaved within a row.
    int w = 0, h = 0, c = 1;
    std::vector<T> v;  // rows of w * c elements
    Image() = default;
    Image(int width, int height, int channels) : w(width), h(height), c(channels), v(size_t(width) * height * channels) {}
    T& at(int x, int y, int ch) { return v[(size_t(y) * w + x) * c + ch]; }
    T at(int x, int y, int ch) const { return v[(size_t(y) * w + x) * c + ch]; }
};

// Reflects an index about both ends without repeating the edge sample, with period 2 (n - 1). For
// n = 4: -1 maps to 1, -2 to 2, 4 to 2 and 6 to 0. The n == 1 case returns early because the
// period would be zero.
inline int mirror(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * (n - 1);
    int m = i % period;
    if (m < 0) m += period;
    return m >= n ? period - m : m;
}

// One weighted share of a sample: the position it lands on, the float weight, and for on-grid
// samples the integer tap as well.
struct Contribution {
    int64_t pos;
    float weight;
    int32_t tap;  // the integer tap, exact case
    // True when the sample falls on the grid, where the integer path multiplies by tap instead of
    // using the float weight.
    bool exact;
};

// Every position sample s reaches, with its weight: u = s * rate; idx from
// floor(100 + u) - 100; on the grid the 2e + 1 taps, otherwise 2e weights
// interpolated at the fraction.
inline std::vector<Contribution> contributions(int64_t s, float rate, const std::vector<float>& k,
                                               const std::vector<int32_t>& ik) {
    const int e = int(k.size()) / 2;
    // volatile keeps u, whole and f rounded to float at each step.
    const volatile float u = float(s) * rate;
    const volatile float whole = std::floor(100.0f + u);
    // Worked for s = 1, rate 1.5 and three taps: u = 1.5, whole = 101, idx = 1 and f = 0.5, so the
    // sample reaches positions 1 and 2 with weights 0.5 k0 + 0.5 k1 and 0.5 k1 + 0.5 k2.
    const int64_t idx = int64_t(whole) - 100;
    const volatile float f = u - float(idx);
    std::vector<Contribution> out;
    // On the grid, for example s = 2 at rate 1.5 (u = 3), positions 2, 3 and 4 take k0, k1 and k2
    // unchanged. ik is empty when only the float weights are wanted.
    if (std::fabs(f) <= kTiny) {
        for (int d = -e; d <= e; ++d) out.push_back({idx + d, k[e + d], ik.empty() ? 0 : ik[e + d], true});
    } else {
        for (int j = 0; j < 2 * e; ++j) {
            const volatile float a = k[j] * f;
            const volatile float b = (1.0f - f) * k[j + 1];
            out.push_back({idx - e + 1 + j, a + b, 0, false});
        }
    }
    return out;
}

// T for positions 0..n-1: W summed over every sample in increasing order,
// then scale / W (W itself where |W| is at most the smallest normal).
inline std::vector<float> table(int64_t n, float rate, const std::vector<float>& k, float scale) {
    const int e = int(k.size()) / 2;
    std::vector<float> w(size_t(n), 0.0f);
    // The sample range runs a few taps past both ends, so every sample whose weights can reach [0,
    // n) is counted; the sums are taken in increasing sample order.
    for (int64_t s = -e - 2; s * rate <= n + e + 2; ++s)
        for (const Contribution& c : contributions(s, rate, k, {}))
            if (c.pos >= 0 && c.pos < n) w[size_t(c.pos)] += c.weight;
    for (float& x : w)
        if (std::fabs(x) > kTiny) x = scale / x;
    return w;
}

inline int32_t clampTrunc(float v) {
    // The upper bound is the largest float below 2^31, so the truncating conversion never
    // overflows; values below -2^31 are clamped the same way.
    return _mm_cvttss_si32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(-2147483648.0f)), _mm_set_ss(2147483520.0f)));
}

// taps: the state's stored taps (integers for 8u and 16u).
template <class T>
Image<T> general(const Image<T>& src, int dstW, int dstH, float rate, const std::vector<float>& k,
                 const std::vector<int32_t>& ik) {
    constexpr bool is8u = std::is_same_v<T, uint8_t>;
    const int e = int(k.size()) / 2, C = src.c;
    // The source is bordered by e mirrored samples on each side, and bordered index s stands for
    // sample s - e.
    const int bw = src.w + 2 * e, bh = src.h + 2 * e;
    auto B = [&](int t, int s, int ch) { return src.at(mirror(s - e, src.w), mirror(t - e, src.h), ch); };
    // One table of max(dstW, dstH) entries serves both passes, the row pass indexing it by x and
    // the column pass by y.
    const std::vector<float> T_ = table(std::max(dstW, dstH), rate, k, is8u ? 32768.0f : 1.0f);

    // Row values: float, or int32 times 128 for 8u.
    std::vector<std::vector<float>> rf(size_t(bh), std::vector<float>(size_t(dstW) * C));
    std::vector<std::vector<int32_t>> ri(size_t(bh), std::vector<int32_t>(size_t(dstW) * C));
    // Every bordered row is filtered, not only the rows of the source, because the column pass
    // reads all bh of them.
    for (int t = 0; t < bh; ++t)
        for (int ch = 0; ch < C; ++ch) {
            std::vector<float> af(size_t(dstW), 0.0f);
            std::vector<int64_t> ai(size_t(dstW), 0);
            for (int s = 0; s < bw; ++s)
                for (const Contribution& c : contributions(s - e, rate, k, ik)) {
                    if (c.pos < 0 || c.pos >= dstW) continue;
                    const T b = B(t, s, ch);
                    if constexpr (is8u) {
                        if (c.exact) ai[size_t(c.pos)] += int64_t(c.tap) * b;
                        else {
                            const volatile float p = float(b) * c.weight;
                            // Off-grid products are rounded half up before summing; the column
                            // pass only truncates them.
                            ai[size_t(c.pos)] += int64_t(std::trunc(double(p) + 0.5));
                        }
                    } else {
                        const volatile float p = float(b) * c.weight;
                        af[size_t(c.pos)] = af[size_t(c.pos)] + p;
                    }
                }
            for (int x = 0; x < dstW; ++x) {
                if constexpr (is8u) {
                    // ai times the table, plus 128 and shifted right by 8, leaves the row value at
                    // 128 times its scale, as the comment above says.
                    const volatile float v = float(ai[size_t(x)]) * T_[size_t(x)] + 128.0f;
                    ri[size_t(t)][size_t(x) * C + ch] = clampTrunc(v) >> 8;
                } else {
                    rf[size_t(t)][size_t(x) * C + ch] = af[size_t(x)] * T_[size_t(x)];
                }
            }
        }

    Image<T> out(dstW, dstH, C);
    for (int x = 0; x < dstW; ++x)
        for (int ch = 0; ch < C; ++ch) {
            std::vector<float> af(size_t(dstH), 0.0f);
            std::vector<int64_t> ai(size_t(dstH), 0);
            for (int t = 0; t < bh; ++t)
                for (const Contribution& c : contributions(t - e, rate, k, ik)) {
                    if (c.pos < 0 || c.pos >= dstH) continue;
                    if constexpr (is8u) {
                        const int32_t r = ri[size_t(t)][size_t(x) * C + ch];
                        if (c.exact) ai[size_t(c.pos)] += int64_t(c.tap) * r;
                        else {
                            const volatile float p = float(r) * c.weight;
                            ai[size_t(c.pos)] += int64_t(std::trunc(double(p)));
                        }
                    } else {
                        const volatile float p = rf[size_t(t)][size_t(x) * C + ch] * c.weight;
                        af[size_t(c.pos)] = af[size_t(c.pos)] + p;
                    }
                }
            for (int y = 0; y < dstH; ++y) {
                if constexpr (is8u) {
                    // Adding 2^21 before the shift by 22 rounds to nearest; the result is then
                    // clamped to the 8u range.
                    const volatile float v = float(ai[size_t(y)]) * T_[size_t(y)] + 2097152.0f;
                    out.at(x, y, ch) = T(std::min(std::max(clampTrunc(v) >> 22, 0), 255));
                } else if constexpr (std::is_same_v<T, uint16_t>) {
                    const float v = af[size_t(y)] * T_[size_t(y)];
                    // 16u clamps to [0, 65535] and truncates; 32f at 405 is written unclamped.
                    out.at(x, y, ch) = T(std::trunc(std::min(std::max(v, 0.0f), 65535.0f)));
                } else {
                    out.at(x, y, ch) = af[size_t(y)] * T_[size_t(y)];
                }
            }
        }
    return out;
}

// ---------------------------------------------------------------------------
// Binomial doubling
// ---------------------------------------------------------------------------

inline Image<uint8_t> binomial8u(const Image<uint8_t>& src, int dstW, int dstH) {
    // Applies the 1 4 6 4 1 kernel as two taps of 1 6 1 for even outputs and 4 4 for odd ones.
    // Horizontal and vertical weights sum to 8 each, so +32 >> 6 rounds the division by 64. The
    // left and top edges mirror to index 1; the right and bottom edges repeat the last sample.
    const int W = src.w, H = src.h;
    auto hrow = [&](int r) {
        std::vector<int32_t> h(static_cast<size_t>(2 * W));
        for (int i = 0; i < W; ++i) {
            const int xm = src.at(i == 0 ? (W > 1 ? 1 : 0) : i - 1, r, 0);
            const int x0 = src.at(i, r, 0);
            const int xp = src.at(std::min(i + 1, W - 1), r, 0);
            h[size_t(2 * i)] = xm + 6 * x0 + xp;
            h[size_t(2 * i + 1)] = 4 * (x0 + xp);
        }
        return h;
    };
    Image<uint8_t> out(dstW, dstH, 1);
    for (int r = 0; r < H; ++r) {
        const auto hm = hrow(r == 0 ? (H > 1 ? 1 : 0) : r - 1), h0 = hrow(r), hp = hrow(std::min(r + 1, H - 1));
        for (int j = 0; j < dstW; ++j) {
            // Source row r writes output rows 2r and 2r + 1, each only while inside dstH; columns
            // read h, which holds 2W entries.
            if (2 * r < dstH) out.at(j, 2 * r, 0) = uint8_t((hm[size_t(j)] + 6 * h0[size_t(j)] + hp[size_t(j)] + 32) >> 6);
            if (2 * r + 1 < dstH) out.at(j, 2 * r + 1, 0) = uint8_t((4 * (h0[size_t(j)] + hp[size_t(j)]) + 32) >> 6);
        }
    }
    return out;
}

// The values along one row or one column of n samples.
inline std::vector<float> binomialLine32f(const std::vector<float>& x) {
    // One dimension of the doubling, divided by the weight sum 8. The first sample mirrors (x[-1]
    // = x[1]) and the last repeats itself (x[n] = xl). With n == 1 both outputs equal x[0], since
    // the loop and the tail are skipped. The parentheses fix the float rounding order.
    const int n = int(x.size());
    std::vector<float> v(static_cast<size_t>(2 * n));
    const float x1 = n > 1 ? x[1] : x[0];
    v[0] = (2.0f * x1 + 6.0f * x[0]) * 0.125f;
    v[1] = ((x1 + x[0]) * 4.0f) * 0.125f;
    for (int i = 1; i + 1 < n; ++i) {
        v[size_t(2 * i)] = ((6.0f * x[size_t(i)] + x[size_t(i - 1)]) + x[size_t(i + 1)]) * 0.125f;
        v[size_t(2 * i + 1)] = ((x[size_t(i)] + x[size_t(i + 1)]) * 4.0f) * 0.125f;
    }
    if (n > 1) {
        const float xl = x[size_t(n - 1)];
        v[size_t(2 * n - 2)] = ((6.0f * xl + xl) + x[size_t(n - 2)]) * 0.125f;
        v[size_t(2 * n - 1)] = ((xl + xl) * 4.0f) * 0.125f;
    }
    return v;
}

inline Image<float> binomial32f(const Image<float>& src, int dstW, int dstH) {
    const int W = src.w, H = src.h;
    Image<float> out(dstW, dstH, 1);
    // A single row or a single column takes the line form along its length, and that line is
    // copied across the other axis.
    if (H == 1) {
        std::vector<float> x(static_cast<size_t>(W));
        for (int i = 0; i < W; ++i) x[size_t(i)] = src.at(i, 0, 0);
        const auto v = binomialLine32f(x);
        for (int y = 0; y < dstH; ++y)
            for (int j = 0; j < dstW; ++j) out.at(j, y, 0) = v[size_t(j)];
        return out;
    }
    if (W == 1) {
        std::vector<float> x(static_cast<size_t>(H));
        for (int i = 0; i < H; ++i) x[size_t(i)] = src.at(0, i, 0);
        const auto v = binomialLine32f(x);
        for (int y = 0; y < dstH; ++y)
            for (int j = 0; j < dstW; ++j) out.at(j, y, 0) = v[size_t(y)];
        return out;
    }
    // Mirrored on every side (a border of 2 is what the formulas reach).
    auto X = [&](int i, int r) { return src.at(mirror(i, W), mirror(r, H), 0); };
    auto hrow = [&](int r) {
        std::vector<float> h(static_cast<size_t>(2 * W));
        for (int i = 0; i < W; ++i) {
            h[size_t(2 * i)] = (6.0f * X(i, r) + X(i - 1, r)) + X(i + 1, r);
            h[size_t(2 * i + 1)] = (X(i, r) + X(i + 1, r)) * 4.0f;
        }
        return h;
    };
    // Source row r gives output rows 2r and 2r + 1. 0.015625 is 1/64 for the even row; the odd
    // row's (h0 + hp) * 4 / 64 is written as * 0.0625.
    for (int r = 0; 2 * r < dstH; ++r) {
        const auto hm = hrow(r - 1), h0 = hrow(r), hp = hrow(r + 1);
        for (int j = 0; j < dstW; ++j) {
            out.at(j, 2 * r, 0) = ((6.0f * h0[size_t(j)] + hm[size_t(j)]) + hp[size_t(j)]) * 0.015625f;
            if (2 * r + 1 < dstH) out.at(j, 2 * r + 1, 0) = (h0[size_t(j)] + hp[size_t(j)]) * 0.0625f;
        }
    }
    return out;
}

}  // namespace upref
