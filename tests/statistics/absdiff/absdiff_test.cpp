// AbsDiff and AbsDiffC against a per-element reference, bit for bit: widths
// 1 to 70 and 1920, one to three rows, padded steps with guards, random
// data with special floats, pointers and steps on and off 16-byte
// boundaries, in place, and the cache-size double at 0, at the largest int32
// and failing. Then the worked numbers and the statuses in check order.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "absdiff_exports.h"
#include "kbrcv.h"
#include "support/bits.h"
#include "support/cache_double.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
using namespace difftest;

// Linear search of the table by export name. An unknown name records a non-fatal failure and still
// returns the first entry, so the calling loop keeps running instead of dereferencing nothing.
const DiffExport& exported(const char* name) {
    for (const DiffExport& e : kExports)
        if (std::strcmp(e.name, name) == 0) return e;
    ADD_FAILURE() << "no export " << name;
    return kExports.front();
}

// Floats mixed into the random data: both signed zeros, both infinities, several raw bit patterns,
// and 1 and 3 as ordinary values.
const float kSpecials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::bit_cast<float>(0x7FC00000u), std::bit_cast<float>(0xFFC12345u),
                           std::bit_cast<float>(0x7F800001u), std::bit_cast<float>(0x00000001u),
                           std::bit_cast<float>(0x807FFFFFu), 1.0f, 3.0f};

template <class T>
T randomValue(Rng& rng) {
    // pick is 0 to 5. One draw in six takes a special, one in six takes any bit pattern, and the
    // remaining four in six are uniform in [-1000, 1000].
    if constexpr (std::is_same_v<T, float>) {
        const uint64_t pick = rng.next() % 6;
        if (pick == 0) return kSpecials[rng.next() % std::size(kSpecials)];
        if (pick == 1) return rng.anyFloat();
        return float(rng.uniformReal(-1000.0, 1000.0));
    } else {
        // Integers cover the whole unsigned range, 0 up to 255 or 65535.
        return T(rng.uniformInt(0, std::numeric_limits<T>::max()));
    }
}

enum class Cache { Zero, Huge, Fails };
// The double is set right before the export call, and checkCase resets it right after, so no
// setting leaks into later cases.
void applyCache(Cache c) {
    if (c == Cache::Zero) kbrtest::setCacheSize(0);
    else if (c == Cache::Huge) kbrtest::setCacheSize(std::numeric_limits<int32_t>::max());
    else kbrtest::setCacheQueryFails();
}

// An image whose first row and step are both on 16-byte boundaries when
// aligned, else at a random element phase with a random padding.
template <class T>
TestImage<T> image(Rng& rng, int w, int h, int channels, bool aligned) {
    const int elem = int(sizeof(T));
    const int rowBytes = w * channels * elem;
    // The padding rounds the row up to a multiple of 16, then optionally adds 16 more. For
    // example, 5 pixels of 3 channels of u8 is 15 bytes, so the padding is 1 and the step is 16 or
    // 32.
    if (aligned) return TestImage<T>(w, h, channels, 0, (16 - rowBytes % 16) % 16 + 16 * int(rng.uniformInt(0, 1)), 0);
    // Padding is 0 to 7 elements and the phase is below 16 bytes: 0 to 15 for u8, 0 to 7 for u16,
    // and 0 to 3 for float.
    return TestImage<T>(w, h, channels, 0, elem * int(rng.uniformInt(0, 7)), elem * int(rng.uniformInt(0, 16 / elem - 1)));
}

template <class T>
void checkCase(const DiffExport& e, Rng& rng, int w, int h, Cache cache, bool aligned, bool inPlace) {
    // The reference walks elements, not pixels, so a C3 row of width w holds 3w values.
    const int n = w * e.channels;
    TestImage<T> a = image<T>(rng, w, h, e.channels, aligned), b = image<T>(rng, w, h, e.channels, aligned),
                 d = image<T>(rng, w, h, e.channels, aligned);
    a.fill([&](int, int, int) { return randomValue<T>(rng); });
    b.fill([&](int, int, int) { return randomValue<T>(rng); });
    d.fill([&](int, int, int) { return randomValue<T>(rng); });
    double c = 0;
    // Float constants are drawn like the data and may be special. Integer constants range over
    // -100 to 70000, so clamping below 0 and above 65535 both occur, as well as in-range values.
    if (e.constant)
        c = std::is_same_v<T, float> ? double(randomValue<float>(rng)) : double(rng.uniformInt(-100, 70000));
    // The expected values are taken before the call because the in-place case overwrites a. before
    // keeps b so the test can prove the second source is left unchanged.
    std::vector<T> want, before;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < n; ++x) {
            const T va = a.row(y)[x], vb = b.row(y)[x];
            // The constant forms are checked against the clamped constant. For u8, c = -5 clamps
            // to 0, so the expected output equals a.
            want.push_back(reference<T>(va, e.constant ? clampedConstant<T>(c) : vb));
            before.push_back(vb);
        }
    // In place, the result goes back into a. d is still guard-checked below.
    TestImage<T>& out = inPlace ? a : d;
    applyCache(cache);
    const StatusCode st = e.call(a.roi(), a.stepInt(), b.roi(), b.stepInt(), out.roi(), out.stepInt(), {w, h}, c);
    // The reset comes before the ASSERTs, because a fatal failure returns early and would
    // otherwise leave the double set.
    kbrtest::resetCacheDouble();
    ASSERT_EQ(st, StatusOk);
    for (int y = 0, i = 0; y < h; ++y)
        for (int x = 0; x < n; ++x, ++i) {
            // Comparing bits rather than values makes NaN payloads and the sign of zero count.
            ASSERT_EQ(kbrtest::bitsOf(out.row(y)[x]), kbrtest::bitsOf(want[i])) << "element " << x << " of row " << y;
            ASSERT_EQ(kbrtest::bitsOf(b.row(y)[x]), kbrtest::bitsOf(before[i]));
        }
    EXPECT_TRUE(a.guardsIntact() && b.guardsIntact() && d.guardsIntact());
}

void check(const DiffExport& e, Rng& rng, int w, int h, Cache cache, bool aligned, bool inPlace) {
    SCOPED_TRACE(::testing::Message() << e.name << " " << w << "x" << h << (aligned ? " aligned" : "")
                                      << (inPlace ? " in place" : ""));
    if (e.type == Type::U8) checkCase<uint8_t>(e, rng, w, h, cache, aligned, inPlace);
    else if (e.type == Type::U16) checkCase<uint16_t>(e, rng, w, h, cache, aligned, inPlace);
    else checkCase<float>(e, rng, w, h, cache, aligned, inPlace);
}

// The walk covers every export, widths 1 to 70 and 1920, all three cache states, and both
// alignments. Height is 1 to 3, and about one call in four runs in place.
TEST(AbsDiff, EveryExportMatchesTheReferenceOnEveryStorePath) {
    Rng rng(0xAB5D);
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w) widths.push_back(w);
    widths.push_back(1920);
    for (const DiffExport& e : kExports)
        for (int w : widths)
            for (Cache cache : {Cache::Zero, Cache::Huge, Cache::Fails})
                for (bool aligned : {false, true}) {
                    check(e, rng, w, int(rng.uniformInt(1, 3)), cache, aligned, rng.next() % 4 == 0);
                    // The test stops at the first fatal failure rather than repeating it over
                    // thousands of cases.
                    if (::testing::Test::HasFatalFailure()) return;
                }
}

TEST(AbsDiff, ConstantsAreClampedToThePixelRange) {
    uint8_t src8[] = {0, 7, 200, 255};
    uint8_t d8[4];
    // -5 clamps to 0, and |v - 0| = v, so the output equals the source.
    ASSERT_EQ(kbriAbsDiffC_8u_C1R(src8, 4, d8, 4, {4, 1}, -5), StatusOk);
    EXPECT_EQ(std::vector<uint8_t>(d8, d8 + 4), std::vector<uint8_t>(src8, src8 + 4));
    // 300 clamps to 255: |0-255| = 255, |7-255| = 248, |200-255| = 55, |255-255| = 0.
    ASSERT_EQ(kbriAbsDiffC_8u_C1R(src8, 4, d8, 4, {4, 1}, 300), StatusOk);
    EXPECT_EQ(std::vector<uint8_t>(d8, d8 + 4), (std::vector<uint8_t>{255, 248, 55, 0}));
    uint16_t src16[] = {0, 1, 65535};
    uint16_t d16[3];
    // The step is 6 bytes, three u16 values. 70000 clamps to 65535, giving 65535, 65534 and 0.
    ASSERT_EQ(kbriAbsDiffC_16u_C1R(src16, 6, d16, 6, {3, 1}, 70000), StatusOk);
    EXPECT_EQ(std::vector<uint16_t>(d16, d16 + 3), (std::vector<uint16_t>{65535, 65534, 0}));
}

TEST(AbsDiff, FloatDifferences) {
    const float inf = std::numeric_limits<float>::infinity();
    const float a[] = {1.0f, inf, 0.0f, -0.0f}, b[] = {3.0f, inf, -0.0f, 0.0f};
    float d[4];
    // inf - inf is NaN, and the cleared sign bit leaves it non-negative. 0 - (-0) gives +0, while
    // -0 - 0 gives -0, and clearing the sign turns that into +0 bits as well.
    ASSERT_EQ(kbriAbsDiff_32f_C1R(a, 16, b, 16, d, 16, {4, 1}), StatusOk);
    EXPECT_EQ(d[0], 2.0f);
    EXPECT_TRUE(std::isnan(d[1]));
    EXPECT_FALSE(std::signbit(d[1]));
    EXPECT_EQ(kbrtest::bits(d[2]), 0u);
    EXPECT_EQ(kbrtest::bits(d[3]), 0u);
    // Here d serves as a source, a as the output, and the constant is 3, so |1 - 3| = 2.
    ASSERT_EQ(kbriAbsDiffC_32f_C1R(a, 16, d, 16, {4, 1}, 3.0f), StatusOk);
    EXPECT_EQ(d[0], 2.0f);
}

TEST(AbsDiffStatus, ChecksInOrder) {
    std::vector<uint8_t> a(512), b(512), d(512, 0x5A);
    struct Row {
        const char* name;
        int w, stepA, stepB, stepD;
        StatusCode want;
    };
    // Width 10 with 3 channels needs 30 bytes, so a step of 29 for a or d fails. The 16u rows show
    // that a short step wins over an earlier misaligned one, so every length is checked before any
    // alignment. stepB of 0 is ignored by the constant forms.
    const Row rows[] = {
        {"kbriAbsDiff_8u_C3R", 10, 30, 30, 30, StatusOk},
        {"kbriAbsDiff_8u_C3R", 10, 29, 30, 30, StatusBadStep},
        {"kbriAbsDiff_8u_C3R", 10, 30, 30, 29, StatusBadStep},
        // Three times this width is past any int step: rejected, not wrapped.
        {"kbriAbsDiff_8u_C3R", 715827883, 2147483647, 2147483647, 2147483647, StatusBadStep},
        {"kbriAbsDiff_8u_C1R", 10, 11, 13, 10, StatusOk},
        {"kbriAbsDiff_16u_C1R", 10, 21, 20, 20, StatusMisalignedStep},
        {"kbriAbsDiff_16u_C1R", 10, 19, 20, 20, StatusBadStep},
        {"kbriAbsDiff_16u_C1R", 10, 21, 19, 20, StatusBadStep},
        {"kbriAbsDiff_16u_C1R", 10, 20, 20, 21, StatusMisalignedStep},
        {"kbriAbsDiffC_16u_C1R", 10, 21, 0, 20, StatusMisalignedStep},
        {"kbriAbsDiffC_16u_C1R", 10, 19, 0, 20, StatusBadStep},
        {"kbriAbsDiff_32f_C1R", 10, 42, 40, 40, StatusMisalignedStep},
        {"kbriAbsDiff_32f_C1R", 10, 42, 40, 39, StatusBadStep},
        {"kbriAbsDiffC_32f_C1R", 10, 40, 0, 42, StatusMisalignedStep},
        {"kbriAbsDiffC_8u_C1R", 10, 9, 0, 10, StatusBadStep},
        {"kbriAbsDiffC_8u_C1R", 10, 10, 0, 10, StatusOk},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.name << " step " << r.stepA);
        // d is refilled before each row so a failing call can be shown to have written nothing.
        std::fill(d.begin(), d.end(), 0x5A);
        EXPECT_EQ(exported(r.name).call(a.data(), r.stepA, b.data(), r.stepB, d.data(), r.stepD, {r.w, 1}, 1), r.want);
        if (r.want != StatusOk) {
            EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](uint8_t v) { return v == 0x5A; }));
        }
    }
    for (const DiffExport& e : kExports) {
        SCOPED_TRACE(e.name);
        // A null pointer with width 0 still gives StatusNullPointer, so nulls are checked before
        // the size.
        EXPECT_EQ(e.call(nullptr, 64, b.data(), 64, d.data(), 64, {0, 1}, 0), StatusNullPointer);
        EXPECT_EQ(e.call(a.data(), 64, b.data(), 64, nullptr, 64, {0, 1}, 0), StatusNullPointer);
        // AbsDiffC has no second image to test.
        EXPECT_EQ(e.call(a.data(), 64, nullptr, 64, d.data(), 64, {1, 1}, 0), e.constant ? StatusOk : StatusNullPointer);
        // Steps of 0 with width 0 give StatusBadSize, so the size is checked before the steps. A
        // negative height fails the same way.
        EXPECT_EQ(e.call(a.data(), 0, b.data(), 0, d.data(), 0, {0, 1}, 0), StatusBadSize);
        EXPECT_EQ(e.call(a.data(), 0, b.data(), 0, d.data(), 0, {1, -2}, 0), StatusBadSize);
        EXPECT_EQ(e.call(a.data(), 64, b.data(), 64, d.data(), 64, {1, 1}, 0), StatusOk);
    }
}

// Only the 16u and 32f forms ask for the cache size, once a call, and only
// after their checks passed.
TEST(AbsDiffStreaming, TheFormsWithAFactorAskForTheCacheSizeOnce) {
    std::vector<uint8_t> a(256), b(256), d(256);
    for (const DiffExport& e : kExports) {
        SCOPED_TRACE(e.name);
        kbrtest::resetCacheDouble();
        // A step of 1 is short for width 4 in every type, so the call fails its checks before any
        // cache query.
        EXPECT_EQ(e.call(a.data(), 1, b.data(), 64, d.data(), 64, {4, 2}, 0), StatusBadStep);
        EXPECT_EQ(kbrtest::cacheQueryCount(), 0);
        EXPECT_EQ(e.call(a.data(), 64, b.data(), 64, d.data(), 64, {4, 2}, 0), StatusOk);
        EXPECT_EQ(kbrtest::cacheQueryCount(), e.type == Type::U8 ? 0 : 1);
    }
}

}  // namespace
