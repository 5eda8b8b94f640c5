// Scalar references of the masked norms, pixel by pixel in the orders that
// define the results: which pixel feeds which single-precision lane, where
// lanes are carried into double totals, how they are combined. Each kernel
// class has its own function, written out as its order reads; the exact
// integer norms are plain sums and maxima.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace normtest {

enum class Family { Norm, Diff, Rel };
enum class Kind { Inf, L1, L2 };

inline const char* familyName(Family f) {
    return f == Family::Norm ? "Norm" : f == Family::Diff ? "NormDiff" : "NormRel";
}
inline const char* kindName(Kind k) { return k == Kind::Inf ? "Inf" : k == Kind::L1 ? "L1" : "L2"; }

// The images of a call as the reference reads them: element `ch` of pixel x
// (of `channels`) in row y; the second image is ignored for Norm.
template <class T>
struct View {
    const T* a;
    std::ptrdiff_t stepA;  // bytes
    const T* b;
    std::ptrdiff_t stepB;
    const uint8_t* m;
    std::ptrdiff_t stepM;
    int w, h, channels, ch;
    Family family;

    static T at(const T* base, std::ptrdiff_t step, int x, int y, int channels, int ch) {
        T v;
        const std::ptrdiff_t at = y * step + (std::ptrdiff_t(x) * channels + ch) * std::ptrdiff_t(sizeof(T));
        std::memcpy(&v, reinterpret_cast<const char*>(base) + at, sizeof v);
        return v;
    }
    T first(int x, int y) const { return at(a, stepA, x, y, channels, ch); }
    T second(int x, int y) const { return at(b, stepB, x, y, channels, ch); }
    bool selected(int x, int y) const { return m[y * stepM + x] != 0; }
    int results() const { return family == Family::Rel ? 2 : 1; }
    const uint8_t* rowA(int y) const { return reinterpret_cast<const uint8_t*>(a) + y * stepA; }
    const uint8_t* rowM(int y) const { return m + y * stepM; }
};

inline float clearSign(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu); }

// Result r of a pixel, whatever the mask says: |a|; |a - b|; |a - b| then |b|.
// Floats: the single-precision difference with the sign bit cleared.
inline float valueOf(const View<float>& v, int x, int y, int r) {
    const float a = v.first(x, y);
    if (v.family == Family::Norm) return clearSign(a);
    const float b = v.second(x, y);
    return r == 0 ? clearSign(a - b) : clearSign(b);
}
template <class T>
    requires std::is_integral_v<T>
uint32_t valueOf(const View<T>& v, int x, int y, int r) {
    const uint32_t a = v.first(x, y);
    if (v.family == Family::Norm) return a;
    const uint32_t b = v.second(x, y);
    return r == 0 ? (a > b ? a - b : b - a) : b;
}

// ---------------------------------------------------------------------------
// Exact integer norms: plain maxima, sums and sums of squares.
// ---------------------------------------------------------------------------

template <class T>
uint64_t exactNorm(const View<T>& v, Kind k, int r) {
    uint64_t acc = 0;
    for (int y = 0; y < v.h; ++y)
        for (int x = 0; x < v.w; ++x) {
            if (!v.selected(x, y)) continue;
            const uint64_t d = valueOf(v, x, y, r);
            if (k == Kind::Inf) acc = std::max(acc, d);
            else if (k == Kind::L1) acc += d;
            else acc += d * d;
        }
    return acc;
}

// ---------------------------------------------------------------------------
// 32f maxima. m(a, b) = a > b ? a : b, so a NaN b wins and a NaN a loses.
// ---------------------------------------------------------------------------

inline float m(float a, float b) { return a > b ? a : b; }

// The term of a pixel: its value where selected, else +0.
inline float maxTerm(const View<float>& v, int x, int y, int r) {
    return v.selected(x, y) ? valueOf(v, x, y, r) : 0.0f;
}

// One image, one channel: A over the image, B per row; blocks of 8 give
// pixels k to A[k] and 4 + k to B[k]; then A = m(A, B); one block of 4 into
// A; selected single pixels into A[0]. m(m(A1, A3), m(A0, A2)).
inline float imageMaxC1(const View<float>& v) {
    float A[4] = {0, 0, 0, 0};
    for (int y = 0; y < v.h; ++y) {
        float B[4] = {0, 0, 0, 0};
        int x = 0;
        for (; v.w - x >= 8; x += 8)
            for (int k = 0; k < 4; ++k) {
                A[k] = m(A[k], maxTerm(v, x + k, y, 0));
                B[k] = m(B[k], maxTerm(v, x + 4 + k, y, 0));
            }
        for (int k = 0; k < 4; ++k) A[k] = m(A[k], B[k]);
        if (v.w - x >= 4) {
            for (int k = 0; k < 4; ++k) A[k] = m(A[k], maxTerm(v, x + k, y, 0));
            x += 4;
        }
        for (; x < v.w; ++x)
            if (v.selected(x, y)) A[0] = m(A[0], valueOf(v, x, y, 0));
    }
    const float a0 = m(A[0], A[2]), a1 = m(A[1], A[3]);
    return m(a1, a0);
}

// Four maxima over the image: pixel x < V (V = group * floor(w / group))
// updates M[x mod 4]; later pixels update M[0], unselected ones with +0 only
// when tailFeedsZero. Final: ((M0 m M1) m M2) m M3 when sequential, else
// m(m(M1, M3), m(M0, M2)).
inline float laneMax(const View<float>& v, int r, int group, bool tailFeedsZero, bool sequential) {
    float M[4] = {0, 0, 0, 0};
    const int V = v.w / group * group;
    for (int y = 0; y < v.h; ++y)
        for (int x = 0; x < v.w; ++x) {
            if (x < V) M[x % 4] = m(M[x % 4], maxTerm(v, x, y, r));
            else if (v.selected(x, y) || tailFeedsZero) M[0] = m(M[0], maxTerm(v, x, y, r));
        }
    if (sequential) return m(m(m(M[0], M[1]), M[2]), M[3]);
    return m(m(M[1], M[3]), m(M[0], M[2]));
}

// ---------------------------------------------------------------------------
// 32f sums: single-precision lanes per row, double totals, single result.
// ---------------------------------------------------------------------------

inline float sumTerm(const View<float>& v, int x, int y, int r, bool square) {
    if (!v.selected(x, y)) return 0.0f;
    const float t = valueOf(v, x, y, r);
    return square ? t * t : t;
}

// One image, one channel: A and B per row; blocks of 8: A[k] += p_k,
// B[k] += p_(4+k); sums (L1) then A += B; one block of 4 into A; the rest
// into A[0]; sums of squares (L2) then A += B; D0 += A0 + A2, D1 += A1 + A3.
inline float imageSumC1(const View<float>& v, bool square) {
    double D0 = 0, D1 = 0;
    for (int y = 0; y < v.h; ++y) {
        float A[4] = {0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
        int x = 0;
        for (; v.w - x >= 8; x += 8)
            for (int k = 0; k < 4; ++k) {
                A[k] = A[k] + sumTerm(v, x + k, y, 0, square);
                B[k] = B[k] + sumTerm(v, x + 4 + k, y, 0, square);
            }
        if (!square)
            for (int k = 0; k < 4; ++k) A[k] = A[k] + B[k];
        if (v.w - x >= 4) {
            for (int k = 0; k < 4; ++k) A[k] = A[k] + sumTerm(v, x + k, y, 0, square);
            x += 4;
        }
        for (; x < v.w; ++x) A[0] = A[0] + sumTerm(v, x, y, 0, square);
        if (square)
            for (int k = 0; k < 4; ++k) A[k] = A[k] + B[k];
        D0 = D0 + double(A[0] + A[2]);
        D1 = D1 + double(A[1] + A[3]);
    }
    return float(D0 + D1);
}

// Four lanes per row: pixel x < V (V = group * floor(w / group)) adds to
// P[x mod 4], the rest to P[tailLane]; T0 += P0 + P2, T1 += P1 + P3;
// result T0 + T1 rounded to single precision.
inline float laneSum(const View<float>& v, int r, bool square, int group, int tailLane) {
    double T0 = 0, T1 = 0;
    const int V = v.w / group * group;
    for (int y = 0; y < v.h; ++y) {
        float P[4] = {0, 0, 0, 0};
        for (int x = 0; x < v.w; ++x) {
            const int lane = x < V ? x % 4 : tailLane;
            P[lane] = P[lane] + sumTerm(v, x, y, r, square);
        }
        T0 = T0 + double(P[0] + P[2]);
        T1 = T1 + double(P[1] + P[3]);
    }
    return float(T0 + T1);
}

// ---------------------------------------------------------------------------
// 16u sums of squares: single-precision squares s (0 where unselected),
// single-precision block sums, double totals.
// ---------------------------------------------------------------------------

inline float square16(const View<uint16_t>& v, int x, int y, int r) {
    if (!v.selected(x, y)) return 0.0f;
    const float d = float(valueOf(v, x, y, r));
    return d * d;
}

// One image, one channel: DA, DB; blocks of 32 F; once 16 G (folded into DB
// when the image row and the mask row start on 16-byte boundaries), once
// 8 H, once 4; the rest into DB[0]; (DB0 + DA0) + (DB1 + DA1).
inline double imageSquares16uC1(const View<uint16_t>& v) {
    double DA[2] = {0, 0}, DB[2] = {0, 0};
    for (int y = 0; y < v.h; ++y) {
        auto s = [&](int x) { return square16(v, x, y, 0); };
        const bool aligned = reinterpret_cast<std::uintptr_t>(v.rowA(y)) % 16 == 0 &&
                             reinterpret_cast<std::uintptr_t>(v.rowM(y)) % 16 == 0;
        int x = 0;
        for (; v.w - x >= 32; x += 32) {
            float F[4];
            for (int k = 0; k < 4; ++k)
                F[k] = ((s(x + 16 + k) + s(x + 24 + k)) + (s(x + 20 + k) + s(x + 28 + k))) +
                       ((s(x + 4 + k) + s(x + 12 + k)) + (s(x + k) + s(x + 8 + k)));
            DA[0] += F[0], DA[1] += F[1], DB[0] += F[2], DB[1] += F[3];
        }
        if (v.w - x >= 16) {
            float G[4];
            for (int k = 0; k < 4; ++k) G[k] = (s(x + k) + s(x + 8 + k)) + (s(x + 4 + k) + s(x + 12 + k));
            if (aligned) {
                DB[0] += G[0] + G[2];
                DB[1] += G[1] + G[3];
            } else {
                DA[0] += G[0], DA[1] += G[1], DB[0] += G[2], DB[1] += G[3];
            }
            x += 16;
        }
        if (v.w - x >= 8) {
            float H[4];
            for (int k = 0; k < 4; ++k) H[k] = s(x + k) + s(x + 4 + k);
            DA[0] += H[0], DA[1] += H[1], DB[0] += H[2], DB[1] += H[3];
            x += 8;
        }
        if (v.w - x >= 4) {
            DA[0] += s(x), DA[1] += s(x + 1), DB[0] += s(x + 2), DB[1] += s(x + 3);
            x += 4;
        }
        for (; x < v.w; ++x) DB[0] += s(x);
    }
    return (DB[0] + DA[0]) + (DB[1] + DA[1]);
}

// One image, three channels: blocks of 16 L[k] = ((s_k + s_(4+k)) +
// s_(8+k)) + s_(12+k) into DA0, DA1, DB0, DB1; the rest into DB[0].
inline double imageSquares16uC3(const View<uint16_t>& v) {
    double DA[2] = {0, 0}, DB[2] = {0, 0};
    for (int y = 0; y < v.h; ++y) {
        auto s = [&](int x) { return square16(v, x, y, 0); };
        int x = 0;
        for (; v.w - x >= 16; x += 16) {
            float L[4];
            for (int k = 0; k < 4; ++k) L[k] = ((s(x + k) + s(x + 4 + k)) + s(x + 8 + k)) + s(x + 12 + k);
            DA[0] += L[0], DA[1] += L[1], DB[0] += L[2], DB[1] += L[3];
        }
        for (; x < v.w; ++x) DB[0] += s(x);
    }
    return (DB[0] + DA[0]) + (DB[1] + DA[1]);
}

// Difference, one channel: A0..A3 over the image; blocks of 16 add
// ((s_j + s_(4+j)) + s_(8+j)) + s_(12+j) to Aj; once 8: s_j + s_(4+j); once
// 4: s_j; the rest to A0. (A0 + A2) + (A1 + A3).
inline double diffSquares16uC1(const View<uint16_t>& v) {
    double A[4] = {0, 0, 0, 0};
    for (int y = 0; y < v.h; ++y) {
        auto s = [&](int x) { return square16(v, x, y, 0); };
        int x = 0;
        for (; v.w - x >= 16; x += 16)
            for (int j = 0; j < 4; ++j) A[j] += ((s(x + j) + s(x + 4 + j)) + s(x + 8 + j)) + s(x + 12 + j);
        if (v.w - x >= 8) {
            for (int j = 0; j < 4; ++j) A[j] += s(x + j) + s(x + 4 + j);
            x += 8;
        }
        if (v.w - x >= 4) {
            for (int j = 0; j < 4; ++j) A[j] += s(x + j);
            x += 4;
        }
        for (; x < v.w; ++x) A[0] += s(x);
    }
    return (A[0] + A[2]) + (A[1] + A[3]);
}

// Difference, three channels: blocks of 16 p_j as above, A0 += p0 + p2,
// A1 += p1 + p3 (pairs in single precision); the rest to A0. A0 + A1.
inline double diffSquares16uC3(const View<uint16_t>& v) {
    double A0 = 0, A1 = 0;
    for (int y = 0; y < v.h; ++y) {
        auto s = [&](int x) { return square16(v, x, y, 0); };
        int x = 0;
        for (; v.w - x >= 16; x += 16) {
            float p[4];
            for (int j = 0; j < 4; ++j) p[j] = ((s(x + j) + s(x + 4 + j)) + s(x + 8 + j)) + s(x + 12 + j);
            A0 += p[0] + p[2];
            A1 += p[1] + p[3];
        }
        for (; x < v.w; ++x) A0 += s(x);
    }
    return A0 + A1;
}

// Relative, one channel, result r: blocks of 16 u_k = (q_k + q_(k+4)) +
// (q_(k+8) + q_(k+12)), T0 += u0 + u2, T1 += u1 + u3; then quads T0 += q0 +
// q2, T1 += q1 + q3; then singles to T0. T0 + T1.
inline double relSquares16uC1(const View<uint16_t>& v, int r) {
    double T0 = 0, T1 = 0;
    for (int y = 0; y < v.h; ++y) {
        auto q = [&](int x) { return square16(v, x, y, r); };
        int x = 0;
        for (; v.w - x >= 16; x += 16) {
            float u[4];
            for (int k = 0; k < 4; ++k) u[k] = (q(x + k) + q(x + k + 4)) + (q(x + k + 8) + q(x + k + 12));
            T0 += u[0] + u[2];
            T1 += u[1] + u[3];
        }
        for (; v.w - x >= 4; x += 4) {
            T0 += q(x) + q(x + 2);
            T1 += q(x + 1) + q(x + 3);
        }
        for (; x < v.w; ++x) T0 += q(x);
    }
    return T0 + T1;
}

// Relative, three channels: groups of 8 u_k = q_k + q_(k+4), T0 += u0 + u2,
// T1 += u1 + u3; singles to T0. T0 + T1.
inline double relSquares16uC3(const View<uint16_t>& v, int r) {
    double T0 = 0, T1 = 0;
    for (int y = 0; y < v.h; ++y) {
        auto q = [&](int x) { return square16(v, x, y, r); };
        int x = 0;
        for (; v.w - x >= 8; x += 8) {
            float u[4];
            for (int k = 0; k < 4; ++k) u[k] = q(x + k) + q(x + k + 4);
            T0 += u[0] + u[2];
            T1 += u[1] + u[3];
        }
        for (; x < v.w; ++x) T0 += q(x);
    }
    return T0 + T1;
}

// ---------------------------------------------------------------------------
// Raw results: the bits of one or two slots of the kernel's type.
// ---------------------------------------------------------------------------

enum class SlotType { U8, U16, F32, F64, I64 };

template <class T>
SlotType slotTypeOf(Kind k) {
    if (k == Kind::Inf) return sizeof(T) == 1 ? SlotType::U8 : sizeof(T) == 2 ? SlotType::U16 : SlotType::F32;
    if (std::is_same_v<T, float>) return SlotType::F32;
    return k == Kind::L2 && sizeof(T) == 1 ? SlotType::I64 : SlotType::F64;
}
inline std::size_t slotBytes(SlotType t) {
    switch (t) {
        case SlotType::U8: return 1;
        case SlotType::U16: return 2;
        case SlotType::F32: return 4;
        default: return 8;
    }
}

struct Raw {
    SlotType type = SlotType::F64;
    int count = 1;
    uint64_t bits[2] = {0, 0};

    // Slot i as a double.
    double value(int i) const {
        switch (type) {
            case SlotType::U8:
            case SlotType::U16: return double(int64_t(bits[i]));  // exact, +0 in every rounding mode
            case SlotType::F32: return double(std::bit_cast<float>(uint32_t(bits[i])));
            case SlotType::I64: return double(int64_t(bits[i]));
            default: return std::bit_cast<double>(bits[i]);
        }
    }
    bool operator==(const Raw& o) const {
        return type == o.type && count == o.count && bits[0] == o.bits[0] && (count < 2 || bits[1] == o.bits[1]);
    }
};

// The bytes of a slot value, zero-extended.
template <class S>
uint64_t bitsOfSlot(S v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}

// The reference's raw results: the exact integers, or the float and double
// sums in the order of the kernel class.
template <class T>
Raw reference(const View<T>& v, Kind k) {
    Raw out;
    out.type = slotTypeOf<T>(k);
    out.count = v.results();
    const bool c3 = v.channels == 3;
    for (int r = 0; r < out.count; ++r) {
        uint64_t& b = out.bits[r];
        if constexpr (std::is_same_v<T, float>) {
            float f;
            if (k == Kind::Inf) {
                if (v.family == Family::Norm && !c3) f = imageMaxC1(v);
                else f = c3 ? laneMax(v, r, 8, true, true) : laneMax(v, r, 4, false, false);
            } else {
                const bool sq = k == Kind::L2;
                if (v.family == Family::Norm && !c3) f = imageSumC1(v, sq);
                else if (!c3) f = laneSum(v, r, sq, 4, 0);
                else if (v.family == Family::Diff && !sq) f = laneSum(v, r, sq, 4, v.ch);
                else f = laneSum(v, r, sq, 8, 0);
            }
            b = bitsOfSlot(f);
        } else if (k == Kind::L2 && sizeof(T) == 2) {
            double d;
            if constexpr (std::is_same_v<T, uint16_t>) {
                if (v.family == Family::Norm) d = c3 ? imageSquares16uC3(v) : imageSquares16uC1(v);
                else if (v.family == Family::Diff) d = c3 ? diffSquares16uC3(v) : diffSquares16uC1(v);
                else d = c3 ? relSquares16uC3(v, r) : relSquares16uC1(v, r);
            }
            b = bitsOfSlot(d);
        } else {
            const uint64_t e = exactNorm(v, k, r);
            b = k == Kind::L1 ? bitsOfSlot(double(int64_t(e))) : e;
        }
    }
    return out;
}


}  // namespace normtest
