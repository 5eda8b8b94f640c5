/*
 * Tests the kbr threshold kernels against scalar rules written out here, comparing results bit for
 * bit through bitsOf. Real kernels for float, double, int16 and int32 go through checkReal, which
 * runs each RealCase over many lengths and destination offsets, in both copy and in-place form.
 * The float and double clamps are also checked under denormals-are-zero by checkDazClamps. Complex
 * kernels are checked against pinned pairs and a per-pair rule, and the float magnitude kernel
 * against two checks: checkFloatPairs gives a tolerance bound, and refFloatPairs gives an exact
 * reference in groups of four pairs, run under every rounding mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "core/vector_kernels.h"
#include "support/bit_mismatches.h"
#include "support/estimate_bounds.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"
#include "vector_test_util.h"

namespace {

using kbrtest::bitsOf;
using kbrtest::Rng;
using kbrtest::TestImage;

// NaN and infinity are shared by the tables below; kNanF is also negated to get a NaN with its
// sign bit set.
const float kNanF = std::numeric_limits<float>::quiet_NaN();
const float kInfF = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------------------
// threshold_32f
// ---------------------------------------------------------------------------

TEST(Threshold32f, ErrorsInCheckOrder) {
    // d is filled with 9 so the last check can show that no failing call wrote to it.
    float s[4] = {1, 2, 3, 4}, d[4] = {9, 9, 9, 9};
    // A null source with length 0 and op 7 still reports StatusNullPointer, so the pointer checks
    // come before the size and op checks.
    EXPECT_EQ(kbr::threshold_32f(nullptr, d, 0, 0.5f, 7), StatusNullPointer);
    EXPECT_EQ(kbr::threshold_32f(s, nullptr, 4, 0.5f, CompareOpLess), StatusNullPointer);
    // Length 0 with the bad op 7 reports StatusBadSize, so the size check comes before the op
    // check.
    EXPECT_EQ(kbr::threshold_32f(s, d, 0, 0.5f, 7), StatusBadSize);
    EXPECT_EQ(kbr::threshold_32f(s, d, -2, 0.5f, CompareOpLess), StatusBadSize);
    // Only CompareOpLess and CompareOpGreater are accepted; every other op value listed here gives
    // StatusBadArgument.
    for (int op : {1, 2, 3, -1, 5}) EXPECT_EQ(kbr::threshold_32f(s, d, 4, 0.5f, op), StatusBadArgument);
    for (float v : d) EXPECT_EQ(v, 9.0f);
}

// CompareOpLess keeps x only when x > t and CompareOpGreater only when x < t, so every false
// comparison yields t. For example, x = NaN gives 0.5, x = -0.0 against t = 0.0 gives +0.0, and a
// NaN threshold is always written out.
TEST(Threshold32f, NanAndSignedZeroTable) {
    struct Row {
        int op;
        // expect is compared through bitsOf, so the sign of a zero and the NaN payload both count.
        float t, x, expect;
    } rows[] = {
        {CompareOpLess, 0.5f, 0.25f, 0.5f},   {CompareOpLess, 0.5f, 0.75f, 0.75f},
        {CompareOpLess, 0.5f, 0.5f, 0.5f},    {CompareOpLess, 0.5f, kNanF, 0.5f},
        {CompareOpLess, 0.5f, -kInfF, 0.5f},  {CompareOpGreater, 0.5f, 0.75f, 0.5f},
        {CompareOpGreater, 0.5f, 0.25f, 0.25f}, {CompareOpGreater, 0.5f, kNanF, 0.5f},
        {CompareOpGreater, 0.5f, kInfF, 0.5f}, {CompareOpLess, 0.0f, -0.0f, 0.0f},
        {CompareOpGreater, -0.0f, 0.0f, -0.0f}, {CompareOpLess, kNanF, 3.0f, kNanF},
        {CompareOpGreater, kNanF, -3.0f, kNanF},
    };
    // Each row runs at lengths 1, 5 and 37, so the same element meets both single-element code and
    // grouped code.
    for (const Row& r : rows)
        for (int len : {1, 5, 37}) {  // single elements and register groups
            // Every element of s equals r.x, so every output element must equal r.expect.
            std::vector<float> s(static_cast<std::size_t>(len), r.x), d(static_cast<std::size_t>(len));
            ASSERT_EQ(kbr::threshold_32f(s.data(), d.data(), len, r.t, r.op), StatusOk);
            for (float v : d) EXPECT_EQ(bitsOf(v), bitsOf(r.expect)) << r.op << " t " << r.t << " x " << r.x;
        }
}

// Copy and in-place forms, every length 1..70 and every element alignment of
// source and destination, against the rule applied per element.
TEST(Threshold32f, EveryAlignmentAndLengthMatchesTheRule) {
    // The fixed seed makes a failing length and offset come back on every run.
    Rng rng(21);
    // The thresholds include -0.0, so the signed-zero case also meets vector-length data.
    for (int op : {CompareOpLess, CompareOpGreater})
        for (float t : {0.5f, -0.0f, 1.5f})
            for (int len = 1; len <= 70; ++len)
                for (int sOff = 0; sOff < 16; sOff += 4)
                    for (int dOff = 0; dOff < 16; dOff += 4) {
                        // The offsets step by 4, the size of a float, through 0 to 12, so each of
                        // the four element positions within 16 is tried for both source and
                        // destination.
                        TestImage<float> s(len, 1, 1, 0, 16, sOff), d(len, 1, 1, 0, 16, dOff);
                        // specialValue supplies the inputs, drawn by the shared test helper.
                        for (int i = 0; i < len; ++i) s.roi()[i] = kbrtest::specialValue<float>(rng);
                        ASSERT_EQ(kbr::threshold_32f(s.roi(), d.roi(), len, t, op), StatusOk);
                        TestImage<float> inPlace(len, 1, 1, 0, 16, dOff);
                        // 4 is sizeof(float); inPlace starts as a copy of s at the destination's
                        // offset.
                        std::memcpy(inPlace.roi(), s.roi(), std::size_t(len) * 4);
                        // The in-place status is not asserted; only its output is compared with
                        // the rule.
                        kbr::threshold_32f(inPlace.roi(), inPlace.roi(), len, t, op);
                        for (int i = 0; i < len; ++i) {
                            const float x = s.roi()[i];
                            // This is the same rule the table test pins: for Less, keep x if x >
                            // t, else t; for Greater, keep x if x < t, else t.
                            const float e = op == CompareOpLess ? (x > t ? x : t) : (x < t ? x : t);
                            ASSERT_EQ(bitsOf(d.roi()[i]), bitsOf(e)) << "len " << len << " i " << i;
                            ASSERT_EQ(bitsOf(inPlace.roi()[i]), bitsOf(e));
                        }
                        // The guard check of the image must pass after both the copy form and the
                        // in-place form.
                        ASSERT_TRUE(d.guardsIntact());
                        ASSERT_TRUE(inPlace.guardsIntact());
                    }
}

// Under denormals-are-zero a kept element keeps its own bits (the packed
// maximum would return it as zero).
TEST(Threshold32f, DenormalsAreZeroKeepsElementBits) {
    // Seven times denorm_min is still a denormal, so under DAZ it compares as a signed zero; -1
    // lies below it and 1 above it, so each kernel call must keep every element.
    const float tiny = std::numeric_limits<float>::denorm_min() * 7;
    std::vector<float> s(29), d(29);
    // Odd indices hold +tiny and even ones -tiny, so both signs of denormal are checked.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = i % 2 ? tiny : -tiny;
    // ScopedMxcsr puts the calls that follow under the denormals-are-zero mode described in the
    // comment above.
    kbrtest::ScopedMxcsr daz(0x1F80 | 0x0040);
    kbr::threshold_32f(s.data(), d.data(), 29, -1.0f, CompareOpLess);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(bitsOf(d[i]), bitsOf(s[i])) << i;
    kbr::threshold_32f(s.data(), d.data(), 29, 1.0f, CompareOpGreater);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(bitsOf(d[i]), bitsOf(s[i])) << i;
}

// The clamps of both types under denormals-are-zero: a denormal compares as
// the zero it stands for, and the chosen operand keeps its bits. The rules
// compare flushed copies (made from the bits, as this test runs under the
// same MXCSR) and return the original operands.
template <class T>
T flushedByBits(T x) {
    // These masks are the IEEE exponent fields of float and double. A zero exponent means zero or
    // a denormal, so those map to a zero with x's sign; for example, the float bits 0x00000001
    // give +0.0f.
    constexpr uint64_t exponent = sizeof(T) == 4 ? 0x7F800000u : 0x7FF0000000000000u;
    return (bitsOf(x) & exponent) == 0 ? std::copysign(T(0), x) : x;
}

// clamp takes (threshold pointer, source, destination, length, flag); here flag 1 is used to lower
// and 0 to raise, as in the other clamp tests.
template <class T>
void checkDazClamps(void (*clamp)(const T*, const T*, T*, int32_t, int32_t),
                    void (*absAbove)(const T*, T*, int32_t, const T*), void (*absBelow)(const T*, T*, int32_t, const T*)) {
    using kbrtest::fromBits;
    // F is the flushed copy used only inside the comparisons; each rule returns the unflushed
    // operand so its bits can be compared exactly.
    const auto F = flushedByBits<T>;
    const T tiny = std::numeric_limits<T>::denorm_min();
    // sign holds the bits of -0, which is only the sign bit, used to strip and restore signs in
    // the abs below rule.
    const auto sign = bitsOf(-T(0));
    const struct {
        const char* name;
        std::function<void(const T*, T*, int32_t, const T*)> run;
        std::function<T(T, T)> rule;
    } cases[] = {
        {"clamp lower", [&](const T* s, T* d, int32_t n, const T* t) { clamp(t, s, d, n, 1); },
         [&](T x, T t) { return F(x) < F(t) ? x : t; }},
        {"clamp raise", [&](const T* s, T* d, int32_t n, const T* t) { clamp(t, s, d, n, 0); },
         [&](T x, T t) { return F(x) > F(t) ? x : t; }},
        {"abs above", absAbove,
         [&](T x, T t) {
             // Abs above clamps to at most t, then to at least -t, with both comparisons made on
             // flushed values.
             const T y = F(x) < F(t) ? x : t;
             // With t = 3 * tiny, F(t) is 0, so a denormal y flushes to 0 and is not above -F(t);
             // the result is then -t with its denormal bits intact.
             return F(y) > -F(t) ? y : -t;
         }},
        {"abs below", absBelow,
         [&](T x, T t) {
             // Clearing the sign bit gives |x| without a floating operation, so a denormal's bits
             // pass through unflushed.
             const T a = fromBits<T>(bitsOf(x) & ~sign);
             // The larger of |x| and t, by flushed comparison, gets x's sign bit ORed back in, so
             // -tiny under t = 1 gives -1.
             return fromBits<T>(bitsOf(F(a) > F(t) ? a : t) | (bitsOf(x) & sign));
         }},
    };
    // 29 elements cover whole groups plus a remainder.
    std::vector<T> s(29), d(29);
    // The elements are ±tiny times 1 to 5, all denormal, with sign alternating by index.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = (i % 2 ? -tiny : tiny) * T(i % 5 + 1);
    kbrtest::ScopedMxcsr daz(0x1F80 | 0x0040);
    for (const auto& c : cases)
        for (const T t : {T(1), T(-1), tiny * 3, -tiny * 3}) {
            // t is passed by address, as the kernels take the threshold through a pointer.
            c.run(s.data(), d.data(), 29, &t);
            for (std::size_t i = 0; i < s.size(); ++i)
                ASSERT_EQ(bitsOf(d[i]), bitsOf(c.rule(s[i], t))) << c.name << " t " << t << " at " << i;
        }
}

// One pass for float and one for double, each through the same four cases.
TEST(ThresholdKernels, ClampsUnderDenormalsAreZeroKeepOperandBits) {
    checkDazClamps<float>(kbr::thresholdClamp_32f, kbr::thresholdAbsAbove_32f, kbr::thresholdAbsBelow_32f);
    checkDazClamps<double>(kbr::thresholdClamp_64f, kbr::thresholdAbsAbove_64f, kbr::thresholdAbsBelow_64f);
}

// ---------------------------------------------------------------------------
// Real kernels: each member against its rule, copy and in-place forms
// ---------------------------------------------------------------------------

template <class T>
struct RealCase {
    // The label printed with a failing element.
    const char* name;
    // Runs the kernel as a copy form (source, destination, length); in-place kernels are wrapped
    // by viaInPlace.
    std::function<void(const T*, T*, int32_t)> run;
    // The expected output for a single input element.
    std::function<T(T)> rule;
};

// Integer types get small values in [-8, 8] half the time, to land on and near the thresholds used
// below, and the full range otherwise, to reach the type's extremes.
template <class T>
T randomReal(Rng& rng) {
    if constexpr (std::is_floating_point_v<T>) return kbrtest::specialValue<T>(rng);
    else if (rng.next() % 2) return T(rng.uniformInt(-8, 8));
    else return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Every case runs at lengths 1 to 40, with the source at offset 0 and the destination at each
// element-sized offset up to 16.
template <class T>
void checkReal(const std::vector<RealCase<T>>& cases) {
    // checkReal reseeds on each call, so each TEST sees the same inputs.
    Rng rng(22);
    for (const RealCase<T>& c : cases)
        for (int len = 1; len <= 40; ++len)
            for (int dOff = 0; dOff < 16; dOff += int(sizeof(T))) {
                // The in-place image sits at the same offset as d, so both forms face the same
                // destination alignment.
                TestImage<T> s(len, 1, 1, 0, 16, 0), d(len, 1, 1, 0, 16, dOff), inPlace(len, 1, 1, 0, 16, dOff);
                for (int i = 0; i < len; ++i) s.roi()[i] = randomReal<T>(rng);
                // inPlace must start equal to s, as the in-place call overwrites it.
                std::memcpy(inPlace.roi(), s.roi(), std::size_t(len) * sizeof(T));
                c.run(s.roi(), d.roi(), len);
                // Passing the same pointer twice makes viaInPlace skip its copy and run the
                // in-place kernel directly.
                c.run(inPlace.roi(), inPlace.roi(), len);
                for (int i = 0; i < len; ++i) {
                    const T e = c.rule(s.roi()[i]);
                    // The unary + prints integer elements as numbers.
                    ASSERT_EQ(bitsOf(d.roi()[i]), bitsOf(e)) << c.name << " x " << +s.roi()[i];
                    ASSERT_EQ(bitsOf(inPlace.roi()[i]), bitsOf(e)) << c.name << " in place";
                }
                // Only d's guards are asserted here.
                ASSERT_TRUE(d.guardsIntact()) << c.name;
            }
}

// Runs an in-place kernel as a copy form.
template <class T, class F>
auto viaInPlace(F f) {
    // The wrapper copies s into d only when they differ, then runs the in-place kernel f on d;
    // this lets in-place kernels run through checkReal's copy and in-place calls.
    return [f](const T* s, T* d, int32_t n) {
        if (s != d) std::memcpy(d, s, std::size_t(n) * sizeof(T));
        f(d, n);
    };
}

// lowerRule caps x at t. A NaN x fails the comparison and becomes t, as do equal values.
template <class T>
T lowerRule(T x, T t) {
    return x < t ? x : t;
}
// raiseRule raises x to at least t, with the same NaN-to-t behaviour.
template <class T>
T raiseRule(T x, T t) {
    return x > t ? x : t;
}
// Takes the larger of |x| and t, then puts x's sign bit back.
template <class T>
T absBelowRule(T x, T t) {
    // For example, x = -1 with t = 2 gives a = 1 and m = 2, then -2; x = -5 stays -5; a NaN fails
    // a > t, so it becomes t with x's sign.
    const T a = std::fabs(x);
    const T m = a > t ? a : t;
    // The sign mask is the bits of -0.0, which sets only the sign bit.
    auto bits = bitsOf(m) | (bitsOf(x) & bitsOf(T(-0.0)));
    return kbrtest::fromBits<T>(bits);
}

// The tests expect flag 1 to lower and flags 0 and 2 to raise. For float, the "to value" rules are
// written so a NaN goes to v under the below rule but is kept under the above rule.
TEST(ThresholdKernels, Float) {
    // The below-above pair -2 and 3 leaves a band of kept values between them; ta is the absolute
    // threshold.
    const float t = 1.5f, v = -7.0f, tl = -2.0f, vl = 11.0f, th = 3.0f, vh = 13.0f, ta = 2.0f;
    using K = RealCase<float>;
    checkReal<float>({
        K{"clamp lower", [&](const float* s, float* d, int32_t n) { kbr::thresholdClamp_32f(&t, s, d, n, 1); },
          [&](float x) { return lowerRule(x, t); }},
        K{"clamp raise (flag 2)", [&](const float* s, float* d, int32_t n) { kbr::thresholdClamp_32f(&t, s, d, n, 2); },
          [&](float x) { return raiseRule(x, t); }},
        K{"clamp_I lower", viaInPlace<float>([&](float* p, int32_t n) { kbr::thresholdClamp_32f_I(&t, p, n, 1); }),
          [&](float x) { return lowerRule(x, t); }},
        K{"clamp_I raise", viaInPlace<float>([&](float* p, int32_t n) { kbr::thresholdClamp_32f_I(&t, p, n, 0); }),
          [&](float x) { return raiseRule(x, t); }},
        K{"below to value", [&](const float* s, float* d, int32_t n) { kbr::thresholdBelowToValue_32f(s, d, n, &t, &v); },
          [&](float x) { return t <= x ? x : v; }},
        K{"above to value", [&](const float* s, float* d, int32_t n) { kbr::thresholdAboveToValue_32f(s, d, n, &t, &v); },
          [&](float x) { return t < x ? v : x; }},
        K{"below above",
          [&](const float* s, float* d, int32_t n) { kbr::thresholdBelowAboveToValues_32f(s, d, n, &tl, &vl, &th, &vh); },
          [&](float x) { return !(tl <= x) ? vl : (th < x ? vh : x); }},
        K{"below above I", viaInPlace<float>([&](float* p, int32_t n) {
              // The float below-above rule uses !(tl <= x), so a NaN takes vl rather than passing
              // through.
              kbr::thresholdBelowAboveToValues_32f_I(p, n, &tl, &vl, &th, &vh);
          }),
          [&](float x) { return !(tl <= x) ? vl : (th < x ? vh : x); }},
        K{"abs above", [&](const float* s, float* d, int32_t n) { kbr::thresholdAbsAbove_32f(s, d, n, &ta); },
          [&](float x) { return raiseRule(lowerRule(x, ta), -ta); }},
        K{"abs below", [&](const float* s, float* d, int32_t n) { kbr::thresholdAbsBelow_32f(s, d, n, &ta); },
          [&](float x) { return absBelowRule(x, ta); }},
    });
}

// For double, the tests expect flags 5 and -1 to lower and 0 to raise, matching the flags seen for
// float and int16.
TEST(ThresholdKernels, Double) {
    const double t = 1.5, v = -7.0, tl = -2.0, vl = 11.0, th = 3.0, vh = 13.0, ta = 2.0;
    using K = RealCase<double>;
    checkReal<double>({
        K{"clamp lower (flag 5)", [&](const double* s, double* d, int32_t n) { kbr::thresholdClamp_64f(&t, s, d, n, 5); },
          [&](double x) { return lowerRule(x, t); }},
        K{"clamp raise", [&](const double* s, double* d, int32_t n) { kbr::thresholdClamp_64f(&t, s, d, n, 0); },
          [&](double x) { return raiseRule(x, t); }},
        K{"clamp_I lower", viaInPlace<double>([&](double* p, int32_t n) { kbr::thresholdClamp_64f_I(&t, p, n, -1); }),
          [&](double x) { return lowerRule(x, t); }},
        K{"clamp_I raise", viaInPlace<double>([&](double* p, int32_t n) { kbr::thresholdClamp_64f_I(&t, p, n, 0); }),
          [&](double x) { return raiseRule(x, t); }},
        K{"below to value", [&](const double* s, double* d, int32_t n) { kbr::thresholdBelowToValue_64f(s, d, n, &t, &v); },
          [&](double x) { return t <= x ? x : v; }},
        K{"above to value", [&](const double* s, double* d, int32_t n) { kbr::thresholdAboveToValue_64f(s, d, n, &t, &v); },
          [&](double x) { return t < x ? v : x; }},
        K{"below to value I",
          viaInPlace<double>([&](double* p, int32_t n) { kbr::thresholdBelowToValue_64f_I(p, n, &t, &v); }),
          [&](double x) { return t <= x ? x : v; }},
        K{"above to value I",
          viaInPlace<double>([&](double* p, int32_t n) { kbr::thresholdAboveToValue_64f_I(p, n, &t, &v); }),
          [&](double x) { return t < x ? v : x; }},
        K{"below above",
          [&](const double* s, double* d, int32_t n) { kbr::thresholdBelowAboveToValues_64f(s, d, n, &tl, &vl, &th, &vh); },
          [&](double x) { return !(tl <= x) ? vl : (th < x ? vh : x); }},
        K{"below above I", viaInPlace<double>([&](double* p, int32_t n) {
              // This is the same rule as the copy form, run through viaInPlace.
              kbr::thresholdBelowAboveToValues_64f_I(p, n, &tl, &vl, &th, &vh);
          }),
          [&](double x) { return !(tl <= x) ? vl : (th < x ? vh : x); }},
        K{"abs above", [&](const double* s, double* d, int32_t n) { kbr::thresholdAbsAbove_64f(s, d, n, &ta); },
          [&](double x) { return raiseRule(lowerRule(x, ta), -ta); }},
        K{"abs below", [&](const double* s, double* d, int32_t n) { kbr::thresholdAbsBelow_64f(s, d, n, &ta); },
          [&](double x) { return absBelowRule(x, ta); }},
    });
}

// The int16 clamp is expected to lower with flag 3. Thresholds are passed by value, not through
// pointers as in the float and double kernels.
TEST(ThresholdKernels, Int16) {
    using K = RealCase<int16_t>;
    // The replacement values 100 and -100 lie outside the small input range, so a replaced element
    // cannot be mistaken for a kept one.
    const int16_t t = 2, v = -9, tl = -3, vl = 100, th = 4, vh = -100, ta = 3;
    checkReal<int16_t>({
        K{"clamp lower", [&](const int16_t* s, int16_t* d, int32_t n) { kbr::thresholdClamp_16s(t, s, d, n, 3); },
          [&](int16_t x) { return lowerRule(x, t); }},
        K{"clamp raise", [&](const int16_t* s, int16_t* d, int32_t n) { kbr::thresholdClamp_16s(t, s, d, n, 0); },
          [&](int16_t x) { return raiseRule(x, t); }},
        K{"below to value", [&](const int16_t* s, int16_t* d, int32_t n) { kbr::thresholdBelowToValue_16s(s, d, n, t, v); },
          [&](int16_t x) { return x < t ? v : x; }},
        K{"above to value", [&](const int16_t* s, int16_t* d, int32_t n) { kbr::thresholdAboveToValue_16s(s, d, n, t, v); },
          [&](int16_t x) { return x > t ? v : x; }},
        K{"below above",
          [&](const int16_t* s, int16_t* d, int32_t n) { kbr::thresholdBelowAboveToValues_16s(s, d, n, tl, vl, th, vh); },
          [&](int16_t x) { return x < tl ? vl : (th < x ? vh : x); }},
        K{"below above I", viaInPlace<int16_t>([&](int16_t* p, int32_t n) {
              // For integers no NaN exists, so the below test is a plain x < tl.
              kbr::thresholdBelowAboveToValues_16s_I(p, n, tl, vl, th, vh);
          }),
          [&](int16_t x) { return x < tl ? vl : (th < x ? vh : x); }},
        K{"abs above", [&](const int16_t* s, int16_t* d, int32_t n) { kbr::thresholdAbsAbove_16s(s, d, n, ta); },
          [&](int16_t x) { return int16_t(std::max(std::min(int(x), int(ta)), -int(ta))); }},
        K{"abs below", [&](const int16_t* s, int16_t* d, int32_t n) { kbr::thresholdAbsBelow_16s(s, d, n, ta); },
          [&](int16_t x) { return std::abs(int(x)) >= ta ? x : int16_t(x >= 0 ? ta : -ta); }},
    });
}

// The int32 "below" and "above" kernels act as a max and a min with t.
TEST(ThresholdKernels, Int32) {
    using K = RealCase<int32_t>;
    // The in-place forms are tested through viaInPlace.
    const int32_t t = 2, tl = -3, vl = 100, th = 4, vh = -100, ta = 3;
    checkReal<int32_t>({
        K{"below", [&](const int32_t* s, int32_t* d, int32_t n) { kbr::thresholdBelow_32s(s, d, n, t); },
          [&](int32_t x) { return std::max(x, t); }},
        K{"below I", viaInPlace<int32_t>([&](int32_t* p, int32_t n) { kbr::thresholdBelow_32s_I(p, n, t); }),
          [&](int32_t x) { return std::max(x, t); }},
        K{"above", [&](const int32_t* s, int32_t* d, int32_t n) { kbr::thresholdAbove_32s(s, d, n, t); },
          [&](int32_t x) { return std::min(x, t); }},
        K{"above I", viaInPlace<int32_t>([&](int32_t* p, int32_t n) { kbr::thresholdAbove_32s_I(p, n, t); }),
          [&](int32_t x) { return std::min(x, t); }},
        K{"below above",
          [&](const int32_t* s, int32_t* d, int32_t n) { kbr::thresholdBelowAboveToValues_32s(s, d, n, tl, vl, th, vh); },
          [&](int32_t x) { return x < tl ? vl : (th < x ? vh : x); }},
        K{"below above I", viaInPlace<int32_t>([&](int32_t* p, int32_t n) {
              // This is the same rule as the copy form, run through viaInPlace.
              kbr::thresholdBelowAboveToValues_32s_I(p, n, tl, vl, th, vh);
          }),
          [&](int32_t x) { return x < tl ? vl : (th < x ? vh : x); }},
        K{"abs above", [&](const int32_t* s, int32_t* d, int32_t n) { kbr::thresholdAbsAbove_32s(s, d, n, ta); },
          [&](int32_t x) { return std::max(std::min(x, ta), -ta); }},
        K{"abs below", [&](const int32_t* s, int32_t* d, int32_t n) { kbr::thresholdAbsBelow_32s(s, d, n, ta); },
          [&](int32_t x) { return x >= 0 ? std::max(x, ta) : std::min(x, -ta); }},
    });
}

// Pins results that the random checks reach only by chance: the int16 extremes, an overlapping
// pair of thresholds, and signed zeros and NaN under the absolute threshold.
TEST(ThresholdKernels, PinnedAbsoluteAndOverlappingPairs) {
    const int16_t s[] = {-1, 0, 2, -5, 3, -3, 32767, -32768};
    int16_t d[8];
    // With threshold 3, -1 becomes -3, 0 and 2 become 3, -5, 3 and -3 are kept, and so are 32767
    // and -32768.
    kbr::thresholdAbsBelow_16s(s, d, 8, 3);
    const int16_t e[] = {-3, 3, 3, -5, 3, -3, 32767, -32768};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], e[i]);
    // With tLow above tHigh an element can be both below and above: the low
    // replacement wins.
    const float x[] = {2.0f, 0.0f, 5.0f, kNanF}, tl = 3.0f, vl = -1.0f, th = 1.0f, vh = 9.0f;
    float y[4];
    // tl = 3 lies above th = 1, so 2 and 0 are below tl and get vl, 5 gets vh, and a NaN fails tl
    // <= x and gets vl.
    kbr::thresholdBelowAboveToValues_32f(x, y, 4, &tl, &vl, &th, &vh);
    EXPECT_EQ(y[0], -1.0f);
    EXPECT_EQ(y[1], -1.0f);
    EXPECT_EQ(y[2], 9.0f);
    EXPECT_EQ(y[3], -1.0f);
    const int32_t xi[] = {2, 0, 5};
    int32_t yi[3];
    // The int32 kernel takes the same thresholds by value and gives the same answers for 2, 0 and
    // 5.
    kbr::thresholdBelowAboveToValues_32s(xi, yi, 3, 3, -1, 1, 9);
    EXPECT_EQ(yi[0], -1);
    EXPECT_EQ(yi[1], -1);
    EXPECT_EQ(yi[2], 9);
    // -0.0 below the absolute threshold keeps its sign; NaN becomes t with its sign.
    const float z[] = {0.0f, -0.0f, -kNanF, 0.5f}, ta = 2.0f;
    float w[4];
    // Every magnitude here is below 2, so each element becomes 2 carrying its own sign bit.
    kbr::thresholdAbsBelow_32f(z, w, 4, &ta);
    EXPECT_EQ(w[0], 2.0f);
    EXPECT_EQ(w[1], -2.0f);
    EXPECT_EQ(w[2], -2.0f);
    EXPECT_EQ(w[3], 2.0f);
}

// ---------------------------------------------------------------------------
// Complex magnitude kernels
// ---------------------------------------------------------------------------

int16_t rescaleRef(int16_t u, double s, double e) {
    // The magnitude |u| * s plus the margin e is truncated, capped at 32767, and then given u's
    // sign. |u| is taken in double, so -32768 scales without overflow.
    const double a = std::trunc(std::fabs(double(u)) * s + e);
    const int m = a < 32767.0 ? int(a) : 32767;
    return int16_t(u < 0 ? -m : m);
}

// Flag 1 lowers pairs with magnitude above the level; flag 0 raises pairs below it. Equal
// magnitudes are kept either way.
TEST(ThresholdMagnitude, Int16PairsPinnedAndRule) {
    const int16_t src[] = {3, 4, 6, 8, 0, 0, 3, 0};
    int16_t dst[8];
    // With level 5: (3, 4) has m = 25 and is kept, and (6, 8) has m = 100, so its scale is 0.5,
    // giving (3, 4); (0, 0) and (3, 0) are below the level and so are kept.
    kbr::thresholdMagnitude_16sc(5, src, dst, 4, 1);
    const int16_t lowered[] = {3, 4, 3, 4, 0, 0, 3, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], lowered[i]) << i;
    // Raising: (0, 0) goes to (level, 0) = (5, 0), and (3, 0) has m = 9, so its scale is 5/3 and
    // the margin lifts 3 * 5/3 to 5.
    kbr::thresholdMagnitude_16sc(5, src, dst, 4, 0);
    const int16_t raised[] = {3, 4, 6, 8, 5, 0, 5, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], raised[i]) << i;
    // Axis-aligned elements raised to the top level: the scale 327.67 is not
    // exact in double, and the rule's margin keeps 100 * s from truncating to
    // 32766.
    const int16_t axes[] = {100, 0, 0, 100, -100, 0, 0, -100};
    int16_t top[8];
    // (100, 0) has m = 10000, so sc is about 327.67. 100 * sc, plus the raise margin just under 1,
    // truncates to 32767, and rescaleRef caps anything larger at 32767.
    kbr::thresholdMagnitude_16sc(32767, axes, top, 4, 0);
    const int16_t topExpected[] = {32767, 0, 0, 32767, -32767, 0, 0, -32767};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(top[i], topExpected[i]) << i;

    // One level near zero, one mid-range and one near the int16 top, each with both flags.
    Rng rng(31);
    for (int16_t level : {int16_t(1), int16_t(100), int16_t(30000)})
        for (int flag : {0, 1}) {
            std::vector<int16_t> s(400), d(400);
            // Two thirds of the components are small, so they fall near the levels; the rest span
            // the full int16 range.
            for (auto& v : s) v = int16_t(rng.next() % 3 ? rng.uniformInt(-300, 300) : rng.uniformInt(-32768, 32767));
            kbr::thresholdMagnitude_16sc(level, s.data(), d.data(), 200, flag);
            // The squares are formed in int64: two components of -32768 give m = 2^31, which does
            // not fit int32.
            const int64_t l2 = int64_t(level) * level;
            for (int k = 0; k < 200; ++k) {
                const int16_t re = s[2 * std::size_t(k)], im = s[2 * std::size_t(k) + 1];
                const int64_t m = int64_t(re) * re + int64_t(im) * im;
                int16_t er = re, ei = im;
                if (flag ? m > l2 : m < l2) {
                    // A zero pair can be hit only when raising, and it goes to (level, 0), since
                    // no direction can be scaled.
                    if (m == 0) {
                        er = level;
                        ei = 0;
                    } else {
                        const double sc = std::sqrt(double(l2) / double(m));
                        // Lowering and raising use different margins before truncation, the values
                        // the kernel is expected to match.
                        const double e = flag ? 1.25e-11 : 0.9999999999582077;
                        er = rescaleRef(re, sc, e);
                        ei = rescaleRef(im, sc, e);
                    }
                }
                ASSERT_EQ(d[2 * std::size_t(k)], er);
                ASSERT_EQ(d[2 * std::size_t(k) + 1], ei);
            }
        }
}

// For double pairs the rule scales both components by sqrt(L^2 / m) and must match bit for bit.
// Flag 3 is expected to lower and flag 0 to raise.
TEST(ThresholdMagnitude, DoublePairsRule) {
    Rng rng(32);
    const double level = 5.0;
    for (int flag : {0, 3}) {
        std::vector<double> s(200), d(200), ip;
        for (auto& v : s) v = rng.next() % 6 == 0 ? 0.0 : rng.uniformReal(-10, 10);
        // The first pair is (0, -0), so the raise path meets a zero pair whose imaginary part
        // carries a sign.
        s[1] = -0.0;
        s[0] = 0.0;
        ip = s;
        // ip is filled but not passed to any kernel in this test.
        kbr::thresholdMagnitude_64fc(&level, s.data(), d.data(), 100, flag);
        for (int k = 0; k < 100; ++k) {
            double re = s[2 * std::size_t(k)], im = s[2 * std::size_t(k) + 1];
            const double m = re * re + im * im;
            if (flag ? m > 25.0 : m < 25.0) {
                if (m == 0.0) {
                    // Only the real part is set to level; im stays as it was, so -0.0 survives,
                    // which the check after the loop pins.
                    re = level;
                } else {
                    const double sc = std::sqrt(25.0 / m);
                    re *= sc;
                    im *= sc;
                }
            }
            ASSERT_EQ(bitsOf(d[2 * std::size_t(k)]), bitsOf(re));
            ASSERT_EQ(bitsOf(d[2 * std::size_t(k) + 1]), bitsOf(im));
        }
        if (!flag) {
            EXPECT_EQ(bitsOf(d[1]), bitsOf(-0.0));  // the imaginary zero keeps its sign
        }
    }
}

// The float pairs rest on the reciprocal-square-root estimate, refined once:
// a rescaled component z becomes z y with y about L / sqrt(m), within the
// rescaling bound of z L / sqrt(m) for the float m = re^2 + im^2. Pairs
// taken as being at the level (the other pairs of a rescaled group, and a
// zero pair raised to (L, 0)) use the factor of m = L * L, which carries one
// rounding: within that bound and the rounding's square root of z.
void checkFloatPairs(const std::vector<float>& s, const std::vector<float>& d, float level, int flag,
                     kbrtest::estimate::Rounding rounding) {
    namespace est = kbrtest::estimate;
    // rescaled bounds a pair scaled by the factor of its own m; atLevel widens it for pairs scaled
    // by the factor at m = L * L.
    const double rescaled = est::thresholdRescaleBound(rounding);
    const double atLevel = est::composed(rescaled, est::unitRoundoff(rounding), -0.5);
    const std::size_t pairs = s.size() / 2;
    const float l2 = level * level;
    // Pairs are judged in groups of four from the first; a last group of one to three pairs stands
    // on its own.
    for (std::size_t g = 0; g < pairs; g += 4) {
        bool any = false;
        for (std::size_t k = g; k < std::min(pairs, g + 4); ++k) {
            const float m = s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1];
            // Whether any pair in the group is hit decides whether the group may change at all.
            any |= flag == 1 ? m > l2 : m < l2;
        }
        for (std::size_t k = g; k < std::min(pairs, g + 4); ++k) {
            const float re = s[2 * k], im = s[2 * k + 1];
            const float m = re * re + im * im;
            const bool hit = flag == 1 ? m > l2 : m < l2;
            // A group with no hit must come through bit for bit.
            if (!any) {
                ASSERT_EQ(bitsOf(d[2 * k]), bitsOf(re));  // untouched group
                ASSERT_EQ(bitsOf(d[2 * k + 1]), bitsOf(im));
            } else if (hit && m != 0.0f) {
                const double scale = double(level) / std::sqrt(double(m));
                ASSERT_TRUE(est::withinRelative(d[2 * k], re * scale, rescaled)) << k;
                ASSERT_TRUE(est::withinRelative(d[2 * k + 1], im * scale, rescaled)) << k;
            } else {
                // A raised zero pair, else rescaled by the factor at the level
                // itself, about 1.
                ASSERT_TRUE(est::withinRelative(d[2 * k], hit ? level : re, atLevel)) << k;
                // A raised zero pair has im = 0, so this also bounds its imaginary part.
                ASSERT_TRUE(est::withinRelative(d[2 * k + 1], im, atLevel)) << k;
            }
        }
    }
}

// The same rule bit for bit on this processor's estimate: groups of four
// pairs from the first, the last one to three pairs a group of their own. In
// a group with a pair to rescale, that pair is multiplied by the factor of its
// m; the others, and a zero pair raised (its real part + L first), by the
// factor of m = L * L, or by 1 where that factor is not finite.
std::vector<float> refFloatPairs(const std::vector<float>& s, float level, int flag) {
    namespace est = kbrtest::estimate;
    // factor turns m into the kernel's multiplier from the processor's reciprocal square root
    // estimate. self is the factor at m = L * L, with 1 used when that factor is not finite, as at
    // level 0.
    auto factor = [level](float m) { return est::thresholdFactor(m, est::rsqrtEstimate(m), level); };
    const float l2 = level * level;
    const float self = std::isfinite(factor(l2)) ? factor(l2) : 1.0f;
    std::vector<float> d = s;
    const std::size_t pairs = s.size() / 2;
    for (std::size_t g = 0; g < pairs; g += 4) {
        const std::size_t end = std::min(pairs, g + 4);
        bool hit[4], any = false;
        for (std::size_t k = g; k < end; ++k) {
            const float m = s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1];
            // Flag 1 hits pairs above the level; any other flag hits pairs below it.
            hit[k - g] = flag == 1 ? m > l2 : m < l2;
            any |= hit[k - g];
        }
        // A group with no hit is left as the copy of s.
        if (!any) continue;
        for (std::size_t k = g; k < end; ++k) {
            const float re = s[2 * k], im = s[2 * k + 1], m = re * re + im * im;
            // Only a zero pair raised under the below test is treated as zero; a lowered pair
            // always has m > L * L, so it is never zero.
            const bool zero = flag != 1 && hit[k - g] && m == 0.0f;
            const float y = hit[k - g] && !zero ? factor(m) : self;
            // The raised zero pair adds the level to its real part before the multiply, so 0 + L
            // times the factor at the level gives about L.
            d[2 * k] = (zero ? re + level : re) * y;
            d[2 * k + 1] = im * y;
        }
    }
    return d;
}

// Both the bound and the bits, under every rounding mode, for short rows and
// for one long enough to meet every kind of group many times.
TEST(ThresholdMagnitude, FloatPairsWithinToleranceAndGroupRule) {
    // A single BitMismatches collects every differing element across all modes, and the test fails
    // at the end if any was recorded.
    Rng rng(33);
    kbrtest::BitMismatches off;
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        namespace est = kbrtest::estimate;
        // Rounding mode 0 is given the nearest bound; every other mode the directed one.
        const est::Rounding rounding = mode.field == 0 ? est::Rounding::Nearest : est::Rounding::Directed;
        for (float level : {5.0f, 0.75f})
            for (int flag : {0, 1})
                for (int len : {1, 3, 4, 7, 8, 13, 64, 1001}) {
                    std::vector<float> s(2 * std::size_t(len));
                    // About one value in seven is 0, so zero pairs, and zero pairs raised, appear
                    // often.
                    for (auto& v : s) v = rng.next() % 7 == 0 ? 0.0f : float(rng.uniformReal(-8, 8));
                    if (len == 8) {  // a whole group that stays
                        // The first four pairs get m = 0.02 under flag 1 and m = 800 under flag 0,
                        // so for both levels none is hit and the whole first group must stay.
                        for (std::size_t i = 0; i < 8; ++i) s[i] = flag == 1 ? 0.1f : 20.0f;
                    }
                    // d starts at 99, so any element the kernel fails to write shows up in the
                    // checks.
                    std::vector<float> d(s.size(), 99.0f), ip = s;
                    kbr::thresholdMagnitude_32fc(&level, s.data(), d.data(), len, flag);
                    kbr::thresholdMagnitude_32fc_I(&level, ip.data(), len, flag);
                    checkFloatPairs(s, d, level, flag, rounding);
                    // The in-place form must match the copy form bit for bit.
                    for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ(bitsOf(ip[i]), bitsOf(d[i]));
                    const std::vector<float> want = refFloatPairs(s, level, flag);
                    for (std::size_t i = 0; i < s.size(); ++i)
                        off.check(d[i], want[i], [&](auto& m) {
                            m << mode.name << ", level " << level << ", flag " << flag << ", pair ("
                              << s[i & ~std::size_t(1)] << ", " << s[i | 1] << ")";
                        });
                }
    });
    // Every collected mismatch is reported here at once.
    EXPECT_TRUE(off.none());
}

// A level of zero: the factor at the level is not a number, so pairs that
// share a group with a rescaled one would turn into NaN; they keep their
// values instead.
TEST(ThresholdMagnitude, FloatPairsZeroLevelKeepsUntouchedPairs) {
    // With level 0 and flag 1, every pair with m > 0 is hit and scaled to zero, while the zero
    // pairs are not hit.
    const float level = 0.0f;
    const float s[8] = {3.0f, 4.0f, 0.0f, -0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    float d[8];
    // (3, 4) and (1, 0) are hit and go to 0. (0, -0) and (0, 0) share their group with a hit pair,
    // but must keep their values rather than take the factor at the level.
    kbr::thresholdMagnitude_32fc(&level, s, d, 4, 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(std::isnan(d[i])) << i;
        EXPECT_EQ(d[i], 0.0f) << i;
    }
    // The kept pair (0, -0) keeps the sign of its imaginary zero.
    EXPECT_EQ(bitsOf(d[3]), bitsOf(-0.0f));
}

// fn replaces a pair by value[0], value[1] when its squared magnitude is below level * level
// (below) or not at most it (above).
template <class T>
void checkReplaceByMagnitude(void (*fn)(const T*, T*, int32_t, const T*, const T*), bool below) {
    Rng rng(34);
    const T level = T(4), value[2] = {T(-1), T(2)};
    std::vector<T> s(300), d(300);
    // Dividing the special values by 20 brings many magnitudes near the level 4, while infinities
    // and NaN stay.
    for (auto& v : s) v = kbrtest::specialValue<T>(rng) / T(20);
    fn(s.data(), d.data(), 150, &level, value);
    for (std::size_t k = 0; k < 150; ++k) {
        const T m = s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1];
        // A NaN magnitude fails both comparisons, so the above rule replaces it and the below rule
        // keeps it.
        const bool replace = below ? m < level * level : !(m <= level * level);
        ASSERT_EQ(bitsOf(d[2 * k]), bitsOf(replace ? value[0] : s[2 * k])) << k;
        ASSERT_EQ(bitsOf(d[2 * k + 1]), bitsOf(replace ? value[1] : s[2 * k + 1])) << k;
    }
}

TEST(ThresholdMagnitude, ReplaceByValue) {
    checkReplaceByMagnitude<float>(kbr::thresholdMagnitudeBelowToValue_32fc, true);
    checkReplaceByMagnitude<float>(kbr::thresholdMagnitudeAboveToValue_32fc, false);
    checkReplaceByMagnitude<double>(kbr::thresholdMagnitudeBelowToValue_64fc, true);
    checkReplaceByMagnitude<double>(kbr::thresholdMagnitudeAboveToValue_64fc, false);
    // The double in-place kernels are checked through a copy into d, the same way viaInPlace does
    // it.
    checkReplaceByMagnitude<double>(
        [](const double* s, double* d, int32_t n, const double* l, const double* v) {
            // 16 bytes is one pair of doubles.
            std::memcpy(d, s, std::size_t(n) * 16);
            kbr::thresholdMagnitudeBelowToValue_64fc_I(d, n, l, v);
        },
        true);
    checkReplaceByMagnitude<double>(
        [](const double* s, double* d, int32_t n, const double* l, const double* v) {
            std::memcpy(d, s, std::size_t(n) * 16);
            kbr::thresholdMagnitudeAboveToValue_64fc_I(d, n, l, v);
        },
        false);

    // 16-bit pairs: exact integer magnitudes up to 2^31.
    const int16_t s[] = {-32768, -32768, 3, 4, 3, 3, 0, 5, 2, 2};
    // The replacement pair (7, -7) differs from every input pair.
    const int16_t v[2] = {7, -7};
    int16_t d[10];
    // Level 5: (-32768, -32768) has m = 2^31 and is the only pair above 25; (3, 4) and (0, 5) have
    // m = 25 exactly and are kept.
    kbr::thresholdMagnitudeAboveToValue_16sc(s, d, 5, 5, v);
    const int16_t above[] = {7, -7, 3, 4, 3, 3, 0, 5, 2, 2};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d[i], above[i]) << i;
    // Below 25 are (3, 3) with m = 18 and (2, 2) with m = 8; the extreme pair is kept.
    kbr::thresholdMagnitudeBelowToValue_16sc(s, d, 5, 5, v);
    const int16_t below[] = {-32768, -32768, 3, 4, 7, -7, 0, 5, 7, -7};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d[i], below[i]) << i;
}

}  // namespace
