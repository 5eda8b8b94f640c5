// Threshold region functions and the threshold kernel family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "image/arith_kernels.h"
#include "support/cache_double.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// --------------------------------------------------- the rule tables ----

enum class Rule { ClampGreater, ClampLess, ValueGreater, ValueLess, TwoSided };

// Per channel: threshold t and value v; for the two-sided rule t, v are the
// upper pair and tl, vl the lower pair.
template <class T>
struct Params {
    // Four entries per array let the C1, C3 and C4 members share one set. Integer C1 kernels get
    // element 0; float kernels get the array.
    T t[4], v[4], tl[4], vl[4];
};

// Comparisons go through key(), the identity unless a test reads values as
// the processor does (denormals as zero); the result is the chosen operand.
struct Identity {
    // The default key, so comparisons see the raw value.
    template <class T>
    T operator()(T x) const {
        return x;
    }
};

// Reference result for one sample s of channel c under rule r. When s equals t, both clamps return
// t, and ValueGreater and ValueLess keep s; under TwoSided a sample equal to tl passes on to the
// upper test. Every comparison with NaN is false, so NaN becomes t in both clamps, stays under
// ValueGreater, and becomes v under ValueLess and vl under TwoSided.
template <class T, class Key = Identity>
T expectedOf(Rule r, T s, const Params<T>& p, int c, Key key = {}) {
    const T t = p.t[c], v = p.v[c];
    switch (r) {
        case Rule::ClampGreater:
            return key(s) < key(t) ? s : t;
        case Rule::ClampLess:
            // s = -0.0 against t = +0.0 is not greater, so the result is +0.0. The region test
            // expects exactly that.
            return key(s) > key(t) ? s : t;
        case Rule::ValueGreater:
            return key(t) < key(s) ? v : s;
        case Rule::ValueLess:
            return key(t) <= key(s) ? s : v;
        case Rule::TwoSided:
            // The lower test runs first, so when the thresholds are out of order a sample between
            // them gets vl. With tl = 200, t = 100 and s = 150, 200 <= 150 fails and vl is
            // returned.
            if (!(key(p.tl[c]) <= key(s))) return p.vl[c];  // the lower value wins over the upper one
            return key(t) < key(s) ? v : s;
    }
    return s;
}

// Values that sit on and around the thresholds, the type's ends, and for
// floats NaN, infinities and both zeros.
template <class T>
T interesting(Rng& rng, const Params<T>& p) {
    // There are ten picks. For floats, 2 give a special value, 3 an exact upper threshold, 1 an
    // exact lower threshold and 4 a value in [-100, 100]. For integers, 1 gives a type end, 3 an
    // upper threshold within one, 1 a lower threshold within one and 5 any value.
    const int pick = int(rng.uniformInt(0, 9));
    if constexpr (std::is_floating_point_v<T>) {
        const T specials[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                              -std::numeric_limits<T>::infinity(), 0.0f, -0.0f};
        if (pick < 2) return specials[rng.uniformInt(0, 4)];
        if (pick < 5) return p.t[rng.uniformInt(0, 3)];
        if (pick < 6) return p.tl[rng.uniformInt(0, 3)];
        return T(rng.uniformReal(-100, 100));
    } else {
        if (pick < 1) return rng.uniformInt(0, 1) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        // Adding -1 or +1 can leave the type's range, and converting back to T wraps. For uint8, t
        // = 255 + 1 becomes 0.
        if (pick < 4) return T(p.t[rng.uniformInt(0, 3)] + rng.uniformInt(-1, 1));
        if (pick < 5) return T(p.tl[rng.uniformInt(0, 3)] + rng.uniformInt(-1, 1));
        return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
}

template <class T>
Params<T> randomParams(Rng& rng) {
    Params<T> p;
    for (int c = 0; c < 4; ++c) {
        if constexpr (std::is_floating_point_v<T>) {
            const T zeros[] = {0.0f, -0.0f};
            // One draw in four picks +0.0 or -0.0, so signed zeros meet each other in the
            // comparisons.
            p.t[c] = rng.uniformInt(0, 3) == 0 ? zeros[rng.uniformInt(0, 1)] : T(rng.uniformReal(-50, 50));
            p.tl[c] = rng.uniformInt(0, 3) == 0 ? zeros[rng.uniformInt(0, 1)] : T(rng.uniformReal(-50, 50));
            p.v[c] = T(rng.uniformReal(-1000, 1000));
            p.vl[c] = T(rng.uniformReal(-1000, 1000));
        } else {
            const int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
            p.t[c] = T(rng.uniformInt(lo, hi));
            p.tl[c] = T(rng.uniformInt(lo, hi));  // thresholds out of order too
            p.v[c] = T(rng.uniformInt(lo, hi));
            p.vl[c] = T(rng.uniformInt(lo, hi));
        }
    }
    return p;
}

// A kernel under test: called with the region, the parameters, the form flag
// and the streaming flag (each ignoring what its kernel does not take).
template <class T>
using Call = std::function<void(const T*, int, T*, int, int, int, const Params<T>&, int form, int stream)>;

template <class T>
struct Member {
    const char* name;
    int channels;
    // When set, channel 3 must keep whatever the destination held before the call.
    bool keepFourth;
    Rule greater, less;  // the rule for form 1 and for form 0 (equal for fixed forms)
    // Forwards the test's arguments to one kernel.
    Call<T> call;
};

// Every member on random regions of widths 1..40 with destinations at every
// element offset within 32 bytes, in both forms, streaming on and off, out of
// place and in place; the fourth element of First3 members stays as it was.
template <class T>
void checkMember(const Member<T>& m) {
    // Seeded from the member's name, so each member draws its own data.
    Rng rng(std::hash<std::string>{}(m.name));
    // Widths run 1 to 12 one by one, then 19, 26, 33 and 40.
    for (int width = 1; width <= 40; width += (width < 12 ? 1 : 7)) {
        // Offsets step one element at a time below 32 bytes: 32 offsets for uint8, 16 for 16-bit
        // and 8 for float.
        for (int offset = 0; offset < 32; offset += int(sizeof(T))) {
            const int height = 3;
            const Params<T> p = randomParams<T>(rng);
            // The source offset is a random multiple of the element size below 16 bytes. For
            // 16-bit, a draw of 9 gives 18 % 16 = 2.
            TestImage<T> src(width, height, m.channels, 0, 8, int(rng.uniformInt(0, 15)) * int(sizeof(T)) % 16);
            TestImage<T> dst(width, height, m.channels, 0, 4, offset);
            src.fill([&](int, int, int) { return interesting(rng, p); });
            for (int form = 0; form < 2; ++form) {
                // Form 1 is checked against the member's greater rule and form 0 against its less
                // rule.
                const Rule rule = form ? m.greater : m.less;
                std::vector<TestImage<T>> results;
                for (int stream = 0; stream < 2; ++stream) {
                    // Before each call the destination is refilled with x * 4 + y + c, which a
                    // kept fourth channel must still hold afterwards.
                    dst.fill([&](int x, int y, int c) { return T(x * 4 + y + c); });
                    m.call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), width, height, p, form, stream);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            for (int c = 0; c < m.channels; ++c) {
                                const T expected =
                                    m.keepFourth && c == 3 ? T(x * 4 + y + c) : expectedOf(rule, src.at(x, y, c), p, c);
                                const T got = dst.at(x, y, c);
                                // Compared as bytes, so a NaN result must carry the chosen
                                // operand's bits and -0.0 cannot pass for +0.0.
                                ASSERT_EQ(std::memcmp(&got, &expected, sizeof(T)), 0)
                                    << m.name << " form " << form << " width " << width << " offset " << offset
                                    << " at " << x << "," << y << "," << c << " src " << +src.at(x, y, c) << " got "
                                    << +got << " expected " << +expected;
                            }
                    ASSERT_TRUE(dst.guardsIntact()) << m.name;
                    // One result is kept per streaming setting. The stream-off result, results[0],
                    // is the reference for the in-place run.
                    results.push_back(dst);
                }
                // In place: the destination holds the source first.
                TestImage<T> inPlace = dst;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < m.channels; ++c)
                            if (!(m.keepFourth && c == 3)) inPlace.at(x, y, c) = src.at(x, y, c);
                // Source and destination are the same buffer, with streaming requested.
                m.call(inPlace.roi(), inPlace.stepInt(), inPlace.roi(), inPlace.stepInt(), width, height, p, form, 1);
                ASSERT_TRUE(inPlace.sameRoi(results[0])) << m.name << " in place, width " << width;
            }
        }
    }
}

// Parameter list for the lambdas, matching Call. form and stream are marked maybe_unused for
// kernels that take neither.
#define HEAD(T)                                                                                   \
    const T *s, int ss, T *d, int ds, int w, int h, const Params<T>&p, [[maybe_unused]] int form, \
        [[maybe_unused]] int stream
#define ARGS s, ss, d, ds, w, h

TEST(ThresholdKernels, ClampMembers) {
    // The greater form caps samples above t down to t, and the less form raises samples below t up
    // to t.
    constexpr Rule G = Rule::ClampGreater, L = Rule::ClampLess;
    const Member<uint8_t> u8[] = {
        {"clamp 8u C1", 1, false, G, L, [](HEAD(uint8_t)) { kbr::thresholdClampKernel_8u_C1R(ARGS, p.t[0], form); }},
        {"clamp 8u C3", 3, false, G, L, [](HEAD(uint8_t)) { kbr::thresholdClampKernel_8u_C3R(ARGS, p.t, form); }},
        {"clamp 8u C4", 4, true, G, L, [](HEAD(uint8_t)) { kbr::thresholdClampFirst3Kernel_8u_C4R(ARGS, p.t, form); }},
    };
    const Member<int16_t> s16[] = {
        {"clamp 16s C1", 1, false, G, L, [](HEAD(int16_t)) { kbr::thresholdClampKernel_16s_C1R(ARGS, p.t[0], form); }},
        {"clamp 16s C3", 3, false, G, L, [](HEAD(int16_t)) { kbr::thresholdClampKernel_16s_C3R(ARGS, p.t, form); }},
        {"clamp 16s C4", 4, true, G, L,
         [](HEAD(int16_t)) { kbr::thresholdClampFirst3Kernel_16s_C4R(ARGS, p.t, form); }},
    };
    // Only the 16u C1 and C3 clamp kernels take the streaming flag. For the other members, both
    // passes of the stream loop make the same call.
    const Member<uint16_t> u16[] = {
        {"clamp 16u C1", 1, false, G, L,
         [](HEAD(uint16_t)) { kbr::thresholdClampKernel_16u_C1R(ARGS, p.t[0], form, stream); }},
        {"clamp 16u C3", 3, false, G, L,
         [](HEAD(uint16_t)) { kbr::thresholdClampKernel_16u_C3R(ARGS, p.t, form, stream); }},
        {"clamp 16u C4", 4, true, G, L,
         [](HEAD(uint16_t)) { kbr::thresholdClampFirst3Kernel_16u_C4R(ARGS, p.t, form); }},
    };
    const Member<float> f32[] = {
        {"clamp 32f C1", 1, false, G, L, [](HEAD(float)) { kbr::thresholdClampKernel_32f_C1R(ARGS, p.t, form); }},
        {"clamp 32f C3", 3, false, G, L, [](HEAD(float)) { kbr::thresholdClampKernel_32f_C3R(ARGS, p.t, form); }},
        {"clamp 32f C4", 4, true, G, L, [](HEAD(float)) { kbr::thresholdClampFirst3Kernel_32f_C4R(ARGS, p.t, form); }},
    };
    for (const auto& m : u8) checkMember(m);
    for (const auto& m : s16) checkMember(m);
    for (const auto& m : u16) checkMember(m);
    for (const auto& m : f32) checkMember(m);
}

TEST(ThresholdKernels, ReplacementMembers) {
    // The greater form replaces samples above t with v; the less form replaces samples below t
    // with v.
    constexpr Rule G = Rule::ValueGreater, L = Rule::ValueLess;
    // The above and below C4 kernels take no form and treat all four channels. Both forms
    // therefore share one rule, and keepFourth is false for them.
    const Member<uint8_t> u8[] = {
        {"value 8u C1", 1, false, G, L,
         [](HEAD(uint8_t)) { kbr::thresholdToValueKernel_8u_C1R(ARGS, p.t[0], p.v[0], form); }},
        {"value 8u C3", 3, false, G, L,
         [](HEAD(uint8_t)) { kbr::thresholdToValueKernel_8u_C3R(ARGS, p.t, p.v, form); }},
        {"value 8u C4", 4, true, G, L,
         [](HEAD(uint8_t)) { kbr::thresholdToValueFirst3Kernel_8u_C4R(ARGS, p.t, p.v, form); }},
        {"above 8u C4", 4, false, G, G, [](HEAD(uint8_t)) { kbr::thresholdAboveToValueKernel_8u_C4R(ARGS, p.t, p.v); }},
        {"below 8u C4", 4, false, L, L, [](HEAD(uint8_t)) { kbr::thresholdBelowToValueKernel_8u_C4R(ARGS, p.t, p.v); }},
    };
    const Member<int16_t> s16[] = {
        {"value 16s C1", 1, false, G, L,
         [](HEAD(int16_t)) { kbr::thresholdToValueKernel_16s_C1R(ARGS, p.t[0], p.v[0], form); }},
        {"value 16s C3", 3, false, G, L,
         [](HEAD(int16_t)) { kbr::thresholdToValueKernel_16s_C3R(ARGS, p.t, p.v, form); }},
        {"value 16s C4", 4, true, G, L,
         [](HEAD(int16_t)) { kbr::thresholdToValueFirst3Kernel_16s_C4R(ARGS, p.t, p.v, form); }},
        {"above 16s C4", 4, false, G, G,
         [](HEAD(int16_t)) { kbr::thresholdAboveToValueKernel_16s_C4R(ARGS, p.t, p.v); }},
        {"below 16s C4", 4, false, L, L,
         [](HEAD(int16_t)) { kbr::thresholdBelowToValueKernel_16s_C4R(ARGS, p.t, p.v); }},
    };
    const Member<uint16_t> u16[] = {
        {"value 16u C1", 1, false, G, L,
         [](HEAD(uint16_t)) { kbr::thresholdToValueKernel_16u_C1R(ARGS, p.t[0], p.v[0], form, stream); }},
        {"value 16u C3", 3, false, G, L,
         [](HEAD(uint16_t)) { kbr::thresholdToValueKernel_16u_C3R(ARGS, p.t, p.v, form, stream); }},
        {"value 16u C4", 4, true, G, L,
         [](HEAD(uint16_t)) { kbr::thresholdToValueFirst3Kernel_16u_C4R(ARGS, p.t, p.v, form); }},
        {"above 16u C4", 4, false, G, G,
         [](HEAD(uint16_t)) { kbr::thresholdAboveToValueKernel_16u_C4R(ARGS, p.t, p.v, stream); }},
        {"below 16u C4", 4, false, L, L,
         [](HEAD(uint16_t)) { kbr::thresholdBelowToValueKernel_16u_C4R(ARGS, p.t, p.v, stream); }},
    };
    const Member<float> f32[] = {
        {"value 32f C1", 1, false, G, L,
         [](HEAD(float)) { kbr::thresholdToValueKernel_32f_C1R(ARGS, p.t, p.v, form); }},
        {"value 32f C3", 3, false, G, L,
         [](HEAD(float)) { kbr::thresholdToValueKernel_32f_C3R(ARGS, p.t, p.v, form); }},
        {"value 32f C4", 4, true, G, L,
         [](HEAD(float)) { kbr::thresholdToValueFirst3Kernel_32f_C4R(ARGS, p.t, p.v, form); }},
        {"above 32f C4", 4, false, G, G, [](HEAD(float)) { kbr::thresholdAboveToValueKernel_32f_C4R(ARGS, p.t, p.v); }},
        {"below 32f C4", 4, false, L, L, [](HEAD(float)) { kbr::thresholdBelowToValueKernel_32f_C4R(ARGS, p.t, p.v); }},
    };
    for (const auto& m : u8) checkMember(m);
    for (const auto& m : s16) checkMember(m);
    for (const auto& m : u16) checkMember(m);
    for (const auto& m : f32) checkMember(m);
}

TEST(ThresholdKernels, TwoSidedMembers) {
    // Two-sided kernels take no form, so both passes of the form loop apply the same rule.
    constexpr Rule R = Rule::TwoSided;
    const Member<uint8_t> u8[] = {
        {"two-sided 8u C1", 1, false, R, R,
         [](HEAD(uint8_t)) { kbr::thresholdTwoSidedKernel_8u_C1R(ARGS, p.t[0], p.v[0], p.tl[0], p.vl[0]); }},
        {"two-sided 8u C3", 3, false, R, R,
         [](HEAD(uint8_t)) { kbr::thresholdTwoSidedKernel_8u_C3R(ARGS, p.t, p.v, p.tl, p.vl); }},
        {"two-sided 8u C4", 4, true, R, R,
         [](HEAD(uint8_t)) { kbr::thresholdTwoSidedFirst3Kernel_8u_C4R(ARGS, p.t, p.v, p.tl, p.vl); }},
    };
    const Member<int16_t> s16[] = {
        {"two-sided 16s C1", 1, false, R, R,
         [](HEAD(int16_t)) { kbr::thresholdTwoSidedKernel_16s_C1R(ARGS, p.t[0], p.v[0], p.tl[0], p.vl[0]); }},
        {"two-sided 16s C3", 3, false, R, R,
         [](HEAD(int16_t)) { kbr::thresholdTwoSidedKernel_16s_C3R(ARGS, p.t, p.v, p.tl, p.vl); }},
        {"two-sided 16s C4", 4, true, R, R,
         [](HEAD(int16_t)) { kbr::thresholdTwoSidedFirst3Kernel_16s_C4R(ARGS, p.t, p.v, p.tl, p.vl); }},
    };
    const Member<uint16_t> u16[] = {
        {"two-sided 16u C1", 1, false, R, R,
         [](HEAD(uint16_t)) { kbr::thresholdTwoSidedKernel_16u_C1R(ARGS, p.t[0], p.v[0], p.tl[0], p.vl[0], stream); }},
        {"two-sided 16u C3", 3, false, R, R,
         [](HEAD(uint16_t)) { kbr::thresholdTwoSidedKernel_16u_C3R(ARGS, p.t, p.v, p.tl, p.vl, stream); }},
        {"two-sided 16u C4", 4, true, R, R,
         [](HEAD(uint16_t)) { kbr::thresholdTwoSidedFirst3Kernel_16u_C4R(ARGS, p.t, p.v, p.tl, p.vl); }},
    };
    const Member<float> f32[] = {
        {"two-sided 32f C1", 1, false, R, R,
         [](HEAD(float)) { kbr::thresholdTwoSidedKernel_32f_C1R(ARGS, p.t, p.v, p.tl, p.vl); }},
        {"two-sided 32f C3", 3, false, R, R,
         [](HEAD(float)) { kbr::thresholdTwoSidedKernel_32f_C3R(ARGS, p.t, p.v, p.tl, p.vl); }},
        {"two-sided 32f C4", 4, true, R, R,
         [](HEAD(float)) { kbr::thresholdTwoSidedFirst3Kernel_32f_C4R(ARGS, p.t, p.v, p.tl, p.vl); }},
    };
    for (const auto& m : u8) checkMember(m);
    for (const auto& m : s16) checkMember(m);
    for (const auto& m : u16) checkMember(m);
    for (const auto& m : f32) checkMember(m);
}

TEST(ThresholdKernels, WorkedValues) {
    // Two-sided with the thresholds out of order: 150 is above 100 and below
    // 200, and the lower value wins.
    const uint8_t src[3] = {150, 50, 250};
    uint8_t dst[3];
    // The arguments after the size are t = 100, v = 15, tl = 200 and vl = 240. 150 and 50 both
    // fail 200 <= s and get 240. 250 passes that test and exceeds 100, so it gets 15.
    kbr::thresholdTwoSidedKernel_8u_C1R(src, 3, dst, 3, 3, 1, 100, 15, 200, 240);
    EXPECT_TRUE(dst[0] == 240 && dst[1] == 240 && dst[2] == 15);
    const uint8_t src2[4] = {9, 10, 200, 201};
    uint8_t dst2[4];
    // t = 200, v = 255, tl = 10, vl = 0. Only 9 is below 10 and only 201 is above 200, so 10 and
    // 200 stay as they are.
    kbr::thresholdTwoSidedKernel_8u_C1R(src2, 4, dst2, 4, 4, 1, 200, 255, 10, 0);
    EXPECT_TRUE(dst2[0] == 0 && dst2[1] == 10 && dst2[2] == 200 && dst2[3] == 255);
    // Signed against unsigned comparison of the same bit pattern.
    const int16_t s16[3] = {0, 5, -3};
    int16_t d16[3];
    // The steps are 6 bytes, one row of three int16. With threshold -1, 0 and 5 exceed it and
    // become 7, while -3 stays.
    kbr::thresholdToValueKernel_16s_C1R(s16, 6, d16, 6, 3, 1, -1, 7, kbr::ThresholdGreater);
    EXPECT_TRUE(d16[0] == 7 && d16[1] == 7 && d16[2] == -3);
    const uint16_t u16[3] = {0, 5, 65535};
    uint16_t du16[3];
    // The same bit pattern read as uint16 is 65535, which nothing exceeds, so every value is kept.
    kbr::thresholdToValueKernel_16u_C1R(u16, 6, du16, 6, 3, 1, 65535, 7, kbr::ThresholdGreater, 0);
    EXPECT_TRUE(du16[0] == 0 && du16[1] == 5 && du16[2] == 65535);
    const uint16_t c16[3] = {999, 1000, 1001};
    // Clamped at 1000 from above, 1001 drops to 1000.
    kbr::thresholdClampKernel_16u_C1R(c16, 6, du16, 6, 3, 1, 1000, kbr::ThresholdGreater, 0);
    EXPECT_TRUE(du16[0] == 999 && du16[1] == 1000 && du16[2] == 1000);
    // Clamped from below, 999 rises to 1000.
    kbr::thresholdClampKernel_16u_C1R(c16, 6, du16, 6, 3, 1, 1000, kbr::ThresholdLess, 0);
    EXPECT_TRUE(du16[0] == 1000 && du16[1] == 1000 && du16[2] == 1001);
    // NaN: threshold in both clamps, kept by the greater replacement, replaced
    // by the less one and by the lower value of the two-sided rule.
    const float nan = std::numeric_limits<float>::quiet_NaN(), t = 1.0f, v = 9.0f, tl = -1.0f, vl = -9.0f;
    float out = 0;
    kbr::thresholdClampKernel_32f_C1R(&nan, 4, &out, 4, 1, 1, &t, kbr::ThresholdGreater);
    EXPECT_EQ(out, 1.0f);
    kbr::thresholdClampKernel_32f_C1R(&nan, 4, &out, 4, 1, 1, &t, kbr::ThresholdLess);
    EXPECT_EQ(out, 1.0f);
    kbr::thresholdToValueKernel_32f_C1R(&nan, 4, &out, 4, 1, 1, &t, &v, kbr::ThresholdGreater);
    EXPECT_TRUE(std::isnan(out));
    kbr::thresholdToValueKernel_32f_C1R(&nan, 4, &out, 4, 1, 1, &t, &v, kbr::ThresholdLess);
    EXPECT_EQ(out, 9.0f);
    // tl = -1 <= NaN is false, so the lower value -9 is written.
    kbr::thresholdTwoSidedKernel_32f_C1R(&nan, 4, &out, 4, 1, 1, &t, &v, &tl, &vl);
    EXPECT_EQ(out, -9.0f);
}

// With denormals-are-zero set by the caller, the float kernels compare a
// denormal as the zero it stands for and write the chosen operand's own bits,
// wherever in the row (head, vector body or remainder) the element falls.
TEST(ThresholdKernels, FloatRulesUnderDenormalsAreZero) {
    // Makes a float with the given bit pattern by copying the bytes rather than by converting.
    auto bits = [](uint32_t u) {
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    };
    // A zero exponent field means a denormal or a zero, and both map to a zero of the same sign.
    auto flushed = [](float x) {  // by the bits: the test itself runs with denormals read as zero
        uint32_t u;
        std::memcpy(&u, &x, 4);
        return (u & 0x7F800000u) == 0 ? std::copysign(0.0f, x) : x;
    };
    // Zero-exponent samples of both signs, which flushed() reads as ±0, sit beside 1, -1 and 0.
    const float values[] = {bits(0x00000001), bits(0x80000001), bits(0x007FFFFF), bits(0x807FFFFF), 1.0f, -1.0f, 0.0f};
    // The thresholds include both zeros and two more zero-exponent patterns, so a denormal
    // threshold also compares as zero.
    const float thresholds[] = {0.0f, -0.0f, 1.0f, bits(0x00000010), bits(0x80000010)};
    // The replacements include zero-exponent patterns, and a written replacement must keep its own
    // bits.
    const float replacements[] = {bits(0x00000003), bits(0x80000003), 7.0f};
    const Rule CG = Rule::ClampGreater, CL = Rule::ClampLess;
    const Rule VG = Rule::ValueGreater, VL = Rule::ValueLess, R = Rule::TwoSided;
    const Member<float> members[] = {
        {"clamp C1", 1, false, CG, CL,
         [](HEAD(float)) { kbr::thresholdClampKernel_32f_C1R(ARGS, p.t, form); }},
        {"clamp C3", 3, false, CG, CL,
         [](HEAD(float)) { kbr::thresholdClampKernel_32f_C3R(ARGS, p.t, form); }},
        {"clamp C4", 4, true, CG, CL,
         [](HEAD(float)) { kbr::thresholdClampFirst3Kernel_32f_C4R(ARGS, p.t, form); }},
        {"value C1", 1, false, VG, VL,
         [](HEAD(float)) { kbr::thresholdToValueKernel_32f_C1R(ARGS, p.t, p.v, form); }},
        {"value C3", 3, false, VG, VL,
         [](HEAD(float)) { kbr::thresholdToValueKernel_32f_C3R(ARGS, p.t, p.v, form); }},
        {"value C4", 4, true, VG, VL,
         [](HEAD(float)) { kbr::thresholdToValueFirst3Kernel_32f_C4R(ARGS, p.t, p.v, form); }},
        {"two-sided C1", 1, false, R, R,
         [](HEAD(float)) { kbr::thresholdTwoSidedKernel_32f_C1R(ARGS, p.t, p.v, p.tl, p.vl); }},
        {"two-sided C3", 3, false, R, R,
         [](HEAD(float)) { kbr::thresholdTwoSidedKernel_32f_C3R(ARGS, p.t, p.v, p.tl, p.vl); }},
        {"two-sided C4", 4, true, R, R,
         [](HEAD(float)) { kbr::thresholdTwoSidedFirst3Kernel_32f_C4R(ARGS, p.t, p.v, p.tl, p.vl); }},
    };
    Rng rng(0xda2);
    // Adds MXCSR bit 0x0040, the denormals-are-zero flag, to the current bits, held by a scoped
    // object for the rest of the test.
    const kbrtest::ScopedMxcsr daz(_mm_getcsr() | 0x0040);
    for (const auto& m : members) {
        // Widths 1 to 24 with destination offsets 0 to 28 in 4-byte steps put each sample in every
        // part of a row.
        for (int width = 1; width <= 24; ++width) {
            for (int offset = 0; offset < 32; offset += 4) {
                TestImage<float> src(width, 2, m.channels, 0, 8, 0), dst(width, 2, m.channels, 0, 4, offset);
                src.fill([&](int, int, int) { return values[rng.uniformInt(0, 6)]; });
                Params<float> p;
                for (int c = 0; c < 4; ++c) {
                    p.t[c] = thresholds[rng.uniformInt(0, 4)];
                    p.tl[c] = thresholds[rng.uniformInt(0, 4)];
                    p.v[c] = replacements[rng.uniformInt(0, 2)];
                    p.vl[c] = replacements[rng.uniformInt(0, 2)];
                }
                for (int form = 0; form < 2; ++form) {
                    // 5.0 is none of the samples, thresholds or replacements, so channel 3 of a
                    // First3 member must still read 5.0.
                    dst.fill([](int, int, int) { return 5.0f; });
                    // Streaming is always off here.
                    m.call(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), width, 2, p, form, 0);
                    for (int y = 0; y < 2; ++y)
                        for (int x = 0; x < width; ++x)
                            for (int c = 0; c < m.channels; ++c) {
                                const float expected =
                                    m.keepFourth && c == 3
                                        ? 5.0f
                                        : expectedOf(form ? m.greater : m.less, src.at(x, y, c), p, c, flushed);
                                const float got = dst.at(x, y, c);
                                ASSERT_EQ(std::memcmp(&got, &expected, 4), 0)
                                    << m.name << ", form " << form << " width " << width << " offset " << offset
                                    << " at " << x << "," << y << "," << c;
                            }
                    ASSERT_TRUE(dst.guardsIntact());
                }
            }
        }
    }
}

#undef HEAD
#undef ARGS

// ------------------------------------------------ region functions ----

TEST(ThresholdRegion, ClampWorkedValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float src[5] = {-3.5f, 2.0f, nan, -0.0f, 0.0f};
    float dst[5];
    // A 20-byte step holds the five floats as one row. With CompareOpLess and threshold 0, -3.5
    // and NaN become 0, and -0.0 becomes +0.0.
    ASSERT_EQ(kbr::threshold_32f_C1R(src, 20, dst, 20, {5, 1}, 0.0f, CompareOpLess), StatusOk);
    EXPECT_EQ(dst[0], 0.0f);
    EXPECT_EQ(dst[1], 2.0f);
    EXPECT_FALSE(std::signbit(dst[2]) || dst[2] != 0.0f);
    EXPECT_FALSE(std::signbit(dst[3]));  // -0.0 becomes +0.0
    EXPECT_FALSE(std::signbit(dst[4]));
    const float src2[4] = {5.0f, -7.0f, nan, 1.0f};
    // Greater with threshold 1: 5 and NaN become 1, while -7 and 1 stay.
    ASSERT_EQ(kbr::threshold_32f_C1R(src2, 16, dst, 16, {4, 1}, 1.0f, CompareOpGreater), StatusOk);
    EXPECT_TRUE(dst[0] == 1.0f && dst[1] == -7.0f && dst[2] == 1.0f && dst[3] == 1.0f);
    const int16_t s16[3] = {-32768, -100, 5};
    int16_t d16[3];
    // Everything below -100 becomes -100. -100 itself and 5 are kept.
    ASSERT_EQ(kbr::thresholdBelow_16s_C1R(s16, 6, d16, 6, {3, 1}, -100), StatusOk);
    EXPECT_TRUE(d16[0] == -100 && d16[1] == -100 && d16[2] == 5);
    // A one-pixel-wide region of many rows, in place: negatives become 0.
    std::vector<float> column(50);
    for (int i = 0; i < 50; ++i) column[size_t(i)] = float(i - 25);
    // One float per row across 50 rows with a 4-byte step, run in place.
    ASSERT_EQ(kbr::thresholdBelow_32f_C1R(column.data(), 4, column.data(), 4, {1, 50}, 0.0f), StatusOk);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(column[size_t(i)], float(std::max(i - 25, 0)));
    float line[3] = {-1.0f, 4.0f, nan};
    // The line form, run in place: -1 and NaN become 0.5, and 4 stays.
    ASSERT_EQ(kbr::thresholdBelow_32f(line, line, 3, 0.5f), StatusOk);
    EXPECT_TRUE(line[0] == 0.5f && line[1] == 4.0f && line[2] == 0.5f);
}

TEST(ThresholdRegion, CheckOrder) {
    float f = 0;
    int16_t s = 0;
    // Ops 1, 2, 3 and 5 are refused as modes once the pointers, size and steps are valid.
    for (int op : {1, 2, 3, 5})
        EXPECT_EQ(kbr::threshold_32f_C1R(&f, 4, &f, 4, {1, 1}, 0.0f, op), StatusUnsupportedMode);
    // The null pointer is reported before the mode is looked at.
    EXPECT_EQ(kbr::threshold_32f_C1R(nullptr, 4, &f, 4, {1, 1}, 0.0f, 1), StatusNullPointer);
    EXPECT_EQ(kbr::threshold_32f_C1R(&f, 4, nullptr, 4, {0, 1}, 0.0f, 0), StatusNullPointer);
    // The zero width is reported before the zero steps.
    EXPECT_EQ(kbr::threshold_32f_C1R(&f, 0, &f, 0, {0, 1}, 0.0f, 0), StatusBadSize);
    // Op 9 never reaches the mode check here, because a zero height or a bad step comes first.
    EXPECT_EQ(kbr::threshold_32f_C1R(&f, 4, &f, 4, {1, 0}, 0.0f, 9), StatusBadSize);
    EXPECT_EQ(kbr::threshold_32f_C1R(&f, 0, &f, 4, {1, 1}, 0.0f, 9), StatusBadStep);
    // A negative destination step is a bad step, just like a zero one.
    EXPECT_EQ(kbr::threshold_32f_C1R(&f, 4, &f, -4, {1, 1}, 0.0f, 9), StatusBadStep);
    EXPECT_EQ(kbr::thresholdBelow_32f_C1R(&f, 4, &f, 0, {1, 1}, 0.0f), StatusBadStep);
    EXPECT_EQ(kbr::thresholdBelow_16s_C1R(&s, 2, nullptr, 2, {1, 1}, 0), StatusNullPointer);
    EXPECT_EQ(kbr::thresholdBelow_16s_C1R(&s, 2, &s, 2, {-1, 1}, 0), StatusBadSize);
    EXPECT_EQ(kbr::thresholdBelow_16s_C1R(&s, 2, &s, 0, {1, 1}, 0), StatusBadStep);
    // Steps need not be a multiple of the element: the second row starts at an odd address.
    alignas(2) uint8_t raw[6] = {};
    const int16_t negative = -5;
    std::memcpy(raw, &negative, 2);
    std::memcpy(raw + 3, &negative, 2);
    auto* rows = reinterpret_cast<int16_t*>(raw);
    // Both -5 values are below 0 and become 0 in place. Bytes 2 and 5 are not part of the region.
    EXPECT_EQ(kbr::thresholdBelow_16s_C1R(rows, 3, rows, 3, {1, 2}, 0), StatusOk);
    EXPECT_TRUE(raw[0] == 0 && raw[1] == 0 && raw[3] == 0 && raw[4] == 0);
    EXPECT_EQ(kbr::thresholdBelow_32f(&f, &f, 0, 0.0f), StatusBadSize);
    EXPECT_EQ(kbr::thresholdBelow_32f(&f, nullptr, 1, 0.0f), StatusNullPointer);
    uint8_t b = 0;
    uint16_t u = 0;
    EXPECT_EQ(kbr::thresholdAboveToValue_8u_C1R(nullptr, 1, &b, 1, {0, 1}, 0, 255), StatusNullPointer);
    // The 8u function follows the same order: null before size, and size before step.
    EXPECT_EQ(kbr::thresholdAboveToValue_8u_C1R(&b, 0, &b, 0, {0, 1}, 0, 255), StatusBadSize);
    EXPECT_EQ(kbr::thresholdAboveToValue_8u_C1R(&b, 0, &b, 1, {1, 1}, 0, 255), StatusBadStep);
    EXPECT_EQ(kbr::thresholdAboveToValue_16u_C1R(&u, 2, nullptr, 2, {1, 1}, 0, 1), StatusNullPointer);
    EXPECT_EQ(kbr::thresholdAboveToValue_16u_C1R(&u, 2, &u, 2, {1, 0}, 0, 1), StatusBadSize);
    EXPECT_EQ(kbr::thresholdAboveToValue_16u_C1R(&u, 2, &u, -2, {1, 1}, 0, 1), StatusBadStep);
}

// Above-to-value on 8u and 16u images of widths 1, 13 and 70, checked against s > t ? v : s.
TEST(ThresholdRegion, AboveToValue) {
    Rng rng(107);
    for (int w : {1, 13, 70}) {
        TestImage<uint8_t> s8(w, 4, 1, 0, 3, 1), d8(w, 4, 1, 0, 5, 2);
        TestImage<uint16_t> s16(w, 4, 1, 0, 2, 6), d16(w, 4, 1, 0, 6, 0);
        for (auto [t, v] : {std::pair{0, 255}, {10, 0}, {255, 3}, {128, 128}}) {
            s8.fill([&](int, int, int) {
                // A third of the samples are exactly t or t + 1, so the boundary is hit often.
                return rng.uniformInt(0, 2) ? rng.uniformInt(0, 255) : t + rng.uniformInt(0, 1);
            });
            ASSERT_EQ(kbr::thresholdAboveToValue_8u_C1R(s8.roi(), s8.stepInt(), d8.roi(), d8.stepInt(), {w, 4},
                                                        uint8_t(t), uint8_t(v)),
                      StatusOk);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < w; ++x) ASSERT_EQ(d8.at(x, y), s8.at(x, y) > t ? v : s8.at(x, y));
            ASSERT_TRUE(d8.guardsIntact());
            // Run again in place over the source, which must then equal the out-of-place result.
            ASSERT_EQ(kbr::thresholdAboveToValue_8u_C1R(s8.roi(), s8.stepInt(), s8.roi(), s8.stepInt(), {w, 4},
                                                        uint8_t(t), uint8_t(v)),
                      StatusOk);
            ASSERT_TRUE(s8.sameRoi(d8));
        }
        for (auto [t, v] : {std::pair{0, 65535}, {65535, 1}, {300, 0}}) {
            s16.fill([&](int, int, int) {
                return rng.uniformInt(0, 2) ? rng.uniformInt(0, 65535) : t + rng.uniformInt(0, 1);
            });
            ASSERT_EQ(kbr::thresholdAboveToValue_16u_C1R(s16.roi(), s16.stepInt(), d16.roi(), d16.stepInt(), {w, 4},
                                                         uint16_t(t), uint16_t(v)),
                      StatusOk);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < w; ++x) ASSERT_EQ(d16.at(x, y), s16.at(x, y) > t ? v : s16.at(x, y));
            ASSERT_TRUE(d16.guardsIntact());
        }
    }
}

// The 16u function asks for the cache size only above 256 KiB and streams
// above half of it, never in place; every choice writes the same pixels.
TEST(ThresholdRegion, AboveToValue16uStreamingDecision) {
    // 512 x 256 16-bit pixels are exactly 256 KiB and make no cache query. One more row goes past
    // that, and the query count must be 1.
    for (auto [h, asks] : {std::pair{256, false}, {257, true}}) {
        std::vector<uint16_t> s(size_t(512) * h, 1), d(size_t(512) * h);
        // The query count is cleared before each run.
        kbrtest::resetCacheDouble();
        ASSERT_EQ(kbr::thresholdAboveToValue_16u_C1R(s.data(), 1024, d.data(), 1024, {512, h}, 0, 9), StatusOk);
        EXPECT_EQ(kbrtest::cacheQueryCount(), asks ? 1 : 0);
    }
    Rng rng(5);
    const int w = 641, h = 409;  // 524,338 bytes, above half of a 1 MiB cache
    std::vector<uint16_t> src(size_t(w) * h);
    for (auto& v : src) v = uint16_t(rng.uniformInt(0, 3));
    std::vector<uint16_t> plain(src.size()), streamed(src.size()), inPlace = src;
    {
        // With the cache query failing, the call must still succeed. Its output is the reference.
        const kbrtest::ScopedCacheQueryFailure fails;
        ASSERT_EQ(kbr::thresholdAboveToValue_16u_C1R(src.data(), 2 * w, plain.data(), 2 * w, {w, h}, 1, 65535),
                  StatusOk);
    }
    {
        // A 1 MiB cache puts this region past half the cache for both calls in this scope.
        const kbrtest::ScopedCacheSize cache(1 << 20);
        ASSERT_EQ(kbr::thresholdAboveToValue_16u_C1R(src.data(), 2 * w, streamed.data(), 2 * w, {w, h}, 1, 65535),
                  StatusOk);
        ASSERT_EQ(kbr::thresholdAboveToValue_16u_C1R(inPlace.data(), 2 * w, inPlace.data(), 2 * w, {w, h}, 1, 65535),
                  StatusOk);
    }
    EXPECT_EQ(plain, streamed);
    EXPECT_EQ(plain, inPlace);
    // Samples of 0 and 1 are kept, while 2 and 3 exceed the threshold 1 and become 65535.
    for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(plain[i], src[i] > 1 ? 65535 : src[i]);
}

}  // namespace
