// Vector zero, copy and set: kernels against memset/memcpy at every length
// and alignment, both store paths, and the checked wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/memory.h"
#include "core/memory_streaming.h"
#include "memory_support.h"

namespace {

using kbr::CacheSizeQuery;
using kbrtest::FakeCacheSize;
using kbrtest::GuardedBytes;
using kbrtest::Rng;

// Byte j of the run gets byte j mod e of the element.
void referenceFill(uint8_t* d, const uint8_t* elem, int e, int64_t bytes) {
    // The index j mod e restarts the element at each e-byte step; for example, e = 2 with element
    // bytes {0x34, 0x12} and bytes = 5 gives 34 12 34 12 34.
    for (int64_t j = 0; j < bytes; ++j) d[j] = elem[j % e];
}

// ---------------------------------------------------------------------------
// Every length and alignment
// ---------------------------------------------------------------------------

TEST(VectorKernels, ZeroAndByteSetEveryLengthAndAlignment) {
    // Every (offset, n) pair starts from fresh random bytes, guards included, so a stray store
    // anywhere in the area makes got differ from want.
    Rng rng(1);
    for (int off = 0; off < 16; ++off) {
        for (int n = 1; n <= 200; ++n) {
            GuardedBytes got(200, off);
            got.fillRandom(rng);
            GuardedBytes want = got;
            kbr::zeroBytes(got.data(), n);
            std::memset(want.data(), 0, std::size_t(n));
            ASSERT_TRUE(got == want) << "zeroBytes offset " << off << " n " << n;

            // The set runs over the bytes the zero has just written, and want is updated in step,
            // so only differences caused by the set itself show up.
            const uint8_t value = uint8_t(rng.next32());
            kbr::setElements8(&value, got.data(), n);
            std::memset(want.data(), value, std::size_t(n));
            ASSERT_TRUE(got == want) << "setElements8 offset " << off << " n " << n;
        }
    }
}

TEST(VectorKernels, CopyEveryLengthAndAlignmentPair) {
    Rng rng(2);
    for (int srcOff = 0; srcOff < 16; ++srcOff) {
        GuardedBytes src(200, srcOff);
        src.fillRandom(rng);
        for (int dstOff = 0; dstOff < 16; ++dstOff) {
            GuardedBytes before(200, dstOff);
            before.fillRandom(rng);
            // n starts at 0 here, so an empty copy must leave the destination untouched.
            for (int n = 0; n <= 200; ++n) {
                // Both copies start from the same random bytes, so got and want differ only where
                // copyBytes and memcpy disagree.
                GuardedBytes got = before;
                GuardedBytes want = before;
                kbr::copyBytes(src.data(), got.data(), n);
                std::memcpy(want.data(), src.data(), std::size_t(n));
                ASSERT_TRUE(got == want) << "src " << srcOff << " dst " << dstOff << " n " << n;
            }
        }
    }
}

// Pairs each element width with its plain set and with the set that takes a cache-size query, so
// one table drives both the alignment tests and the large-set tests.
struct ElementKernel {
    int bytes;
    void (*set)(const void*, void*, int64_t);
    void (*setUsing)(const void*, void*, int64_t, CacheSizeQuery);
};
const ElementKernel kElementKernels[] = {
    {1, kbr::setElements8, kbr::setElementsUsing<1>},    {2, kbr::setElements16, kbr::setElementsUsing<2>},
    {4, kbr::setElements32, kbr::setElementsUsing<4>},   {8, kbr::setElements64, kbr::setElementsUsing<8>},
    {16, kbr::setElements128, kbr::setElementsUsing<16>},
};

// Every destination alignment, odd ones included: the kernels store single
// elements, shift by half an element or align, as the address demands.
TEST(VectorKernels, ElementSetsEveryCountAndAlignment) {
    Rng rng(3);
    for (const ElementKernel& k : kElementKernels) {
        for (int off = 0; off < 16; ++off) {
            // n * bytes stays within the 208-byte window, which is a multiple of every width;
            // 16-byte elements reach n = 13 and 1-byte elements n = 208.
            for (int n = 1; n * k.bytes <= 208; ++n) {
                uint8_t elem[16];
                for (uint8_t& b : elem) b = uint8_t(rng.next32());
                GuardedBytes got(208, off);
                got.fillRandom(rng);
                GuardedBytes want = got;
                k.set(elem, got.data(), n);
                referenceFill(want.data(), elem, k.bytes, int64_t(n) * k.bytes);
                ASSERT_TRUE(got == want) << "element " << k.bytes << " offset " << off << " n " << n;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Streaming: the cache size decides how the stores are issued, never what
// is written.
// ---------------------------------------------------------------------------

// Sizes just past the thresholds at which the kernels ask for the cache size.
constexpr int64_t kLargeBytes = (int64_t(1) << 20) + 4 * 16 + 40;

// A small size, no answer, and a size far beyond any buffer here, so each kernel runs under
// settings that may steer its stores differently while the expected bytes stay the same.
const std::optional<int64_t> kCacheSettings[] = {4096, std::nullopt, int64_t(1) << 40};

TEST(VectorKernels, LargeSetsWriteTheSameBytesWhetherStreamingOrNot) {
    Rng rng(4);
    for (const ElementKernel& k : kElementKernels) {
        // n * bytes can fall short of the window: for 16-byte elements n = 65542 covers 1048672 of
        // the 1048680 bytes, and the last 8 keep the fill that got and want share.
        const int64_t n = kLargeBytes / k.bytes;
        for (int off : {0, 4, 9}) {
            uint8_t elem[16];
            for (uint8_t& b : elem) b = uint8_t(rng.next32());
            GuardedBytes want(std::size_t(kLargeBytes), off);
            referenceFill(want.data(), elem, k.bytes, n * k.bytes);
            for (const auto& cache : kCacheSettings) {
                // want is built once per element and offset and must match under all three
                // settings.
                FakeCacheSize::set(cache);
                GuardedBytes got(std::size_t(kLargeBytes), off);
                k.setUsing(elem, got.data(), n, FakeCacheSize::query);
                ASSERT_TRUE(got == want) << "element " << k.bytes << " offset " << off;
            }
        }
    }
    // A 1048680-byte zero at offset 3 with a 4096-byte cache is expected to ask for the size
    // exactly once.
    FakeCacheSize::set(4096);
    GuardedBytes got(std::size_t(kLargeBytes), 3), want(std::size_t(kLargeBytes), 3);
    kbr::zeroBytesUsing(got.data(), kLargeBytes, FakeCacheSize::query);
    std::memset(want.data(), 0, std::size_t(kLargeBytes));
    EXPECT_TRUE(got == want);
    EXPECT_EQ(FakeCacheSize::calls, 1);
}

TEST(VectorKernels, LargeCopiesWriteTheSameBytesWhetherStreamingOrNot) {
    Rng rng(5);
    // Whole 256 KiB read-ahead blocks with and without a remainder.
    for (int64_t n : {int64_t(2 * 262144), int64_t(2 * 262144 + 77), kLargeBytes}) {
        // The pairs include equal offsets and offsets that differ, so copies with the same and
        // with different relative alignment reach the large sizes.
        for (auto [srcOff, dstOff] : {std::pair{0, 0}, {5, 0}, {3, 11}, {7, 9}}) {
            GuardedBytes src(std::size_t(n), srcOff);
            src.fillRandom(rng);
            GuardedBytes want(std::size_t(n), dstOff);
            // The reference copy is made once per offset pair and then compared with the result
            // under each cache setting.
            std::copy_n(src.data(), n, want.data());
            for (const auto& cache : kCacheSettings) {
                FakeCacheSize::set(cache);
                GuardedBytes got(std::size_t(n), dstOff);
                kbr::copyBytesUsing(src.data(), got.data(), n, FakeCacheSize::query);
                ASSERT_TRUE(got == want) << "n " << n << " src " << srcOff << " dst " << dstOff;
            }
        }
    }
}

// The kernels ask for the cache size only above their thresholds; the copy
// asks for one core's share.
TEST(VectorKernels, CacheSizeIsAskedOnlyAboveTheThresholds) {
    // calls is the number of size queries the case expects; the offsets place the source and the
    // destination relative to a 64-byte boundary.
    struct Case {
        const char* what;
        int64_t bytes;
        int dstOffset;
        int srcOffset;
        void (*run)(const uint8_t*, uint8_t*, int64_t);
        int calls;
    };
    // Each lambda has no capture, so it converts to the run pointer; set16 passes n / 2 elements
    // so that bytes stays a byte count.
    const auto zero = [](const uint8_t*, uint8_t* d, int64_t n) { kbr::zeroBytesUsing(d, n, FakeCacheSize::query); };
    const auto copy = [](const uint8_t* s, uint8_t* d, int64_t n) {
        kbr::copyBytesUsing(s, d, n, FakeCacheSize::query);
    };
    const auto set16 = [](const uint8_t*, uint8_t* d, int64_t n) {
        const uint16_t v = 0x1234;
        kbr::setElementsUsing<2>(&v, d, n / 2, FakeCacheSize::query);
    };
    // These pairs bound the thresholds: zero asks above 512 KiB, copy from 512 KiB on, and set16
    // above 1 MiB. The offset-1 zero expects no query, since its 524289 bytes exceed the threshold
    // only before the unaligned head is taken off. The copy with both offsets at 3 expects none,
    // even at twice the threshold.
    const Case cases[] = {
        {"zero 512 KiB", 524288, 0, 0, zero, 0},
        {"zero 512 KiB + 1", 524289, 0, 0, zero, 1},
        {"zero 512 KiB + 1 before aligning", 524289, 1, 0, zero, 0},
        {"copy 512 KiB - 1", 524287, 0, 0, copy, 0},
        {"copy 512 KiB", 524288, 0, 0, copy, 1},
        {"copy whose alignment step aligns the source", 2 * 524288, 3, 3, copy, 0},
        {"set16 1 MiB", 1 << 20, 0, 0, set16, 0},
        {"set16 1 MiB + 2", (1 << 20) + 2, 0, 0, set16, 1},
    };
    for (const Case& c : cases) {
        // set clears calls, so each case counts only its own queries.
        FakeCacheSize::set(std::nullopt);
        GuardedBytes src(std::size_t(c.bytes), c.srcOffset), dst(std::size_t(c.bytes), c.dstOffset);
        c.run(src.data(), dst.data(), c.bytes);
        EXPECT_EQ(FakeCacheSize::calls, c.calls) << c.what;
        // Unary plus turns the captureless copy lambda into a function pointer so it can be
        // compared with the case's run; a copy that asks must request one core's share.
        if (c.calls && c.run == +copy) {
            EXPECT_TRUE(FakeCacheSize::lastPerCore) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------
// Checked wrappers
// ---------------------------------------------------------------------------

// Each wrapper as (source or null, destination or null, length); the fills
// ignore the source.
using Wrapper = StatusCode (*)(const uint8_t*, uint8_t*, int);
// hasSource tells the null test whether a null source needs checking; run adapts each typed
// wrapper to byte pointers and an int length.
struct WrapperCase {
    const char* name;
    bool hasSource;
    Wrapper run;
};
// The zero-and-copy test picks entries by position, so the order of this table matters.
const WrapperCase kWrappers[] = {
    {"zero_8u", false, [](const uint8_t*, uint8_t* d, int n) { return kbr::zero_8u(d, n); }},
    {"zero_16s", false, [](const uint8_t*, uint8_t* d, int n) { return kbr::zero_16s((int16_t*)d, n); }},
    {"zero_32f", false, [](const uint8_t*, uint8_t* d, int n) { return kbr::zero_32f((float*)d, n); }},
    {"copy_8u", true, [](const uint8_t* s, uint8_t* d, int n) { return kbr::copy_8u(s, d, n); }},
    {"copy_16s", true,
     [](const uint8_t* s, uint8_t* d, int n) { return kbr::copy_16s((const int16_t*)s, (int16_t*)d, n); }},
    {"copy_32f", true, [](const uint8_t* s, uint8_t* d, int n) { return kbr::copy_32f((const float*)s, (float*)d, n); }},
    {"copyLong_32s", true,
     [](const uint8_t* s, uint8_t* d, int n) { return kbr::copyLong_32s((const int32_t*)s, (int32_t*)d, n); }},
    {"set_8u", false, [](const uint8_t*, uint8_t* d, int n) { return kbr::set_8u(7, d, n); }},
    {"set_16s", false, [](const uint8_t*, uint8_t* d, int n) { return kbr::set_16s(-7, (int16_t*)d, n); }},
    {"set_32s", false, [](const uint8_t*, uint8_t* d, int n) { return kbr::set_32s(-7, (int32_t*)d, n); }},
    {"set_32f", false, [](const uint8_t*, uint8_t* d, int n) { return kbr::set_32f(-7.5f, (float*)d, n); }},
};

TEST(VectorWrappers, NullPointerComesBeforeBadSizeAndNothingIsWritten) {
    Rng rng(6);
    GuardedBytes src(64, 0), dst(64, 0);
    src.fillRandom(rng);
    dst.fillRandom(rng);
    const GuardedBytes untouched = dst;
    for (const WrapperCase& w : kWrappers) {
        // A null destination with length 0 must still report a null pointer, so the pointer checks
        // come before the size check.
        EXPECT_EQ(w.run(src.data(), nullptr, 0), StatusNullPointer) << w.name;
        EXPECT_EQ(w.run(src.data(), nullptr, 4), StatusNullPointer) << w.name;
        if (w.hasSource) {
            EXPECT_EQ(w.run(nullptr, dst.data(), 0), StatusNullPointer) << w.name;
            EXPECT_EQ(w.run(nullptr, dst.data(), 4), StatusNullPointer) << w.name;
        }
        // Zero and negative lengths both count as bad sizes.
        EXPECT_EQ(w.run(src.data(), dst.data(), 0), StatusBadSize) << w.name;
        EXPECT_EQ(w.run(src.data(), dst.data(), -1), StatusBadSize) << w.name;
        // None of the failing calls may have touched dst, guards included.
        EXPECT_TRUE(dst == untouched) << w.name;
        EXPECT_EQ(w.run(src.data(), dst.data(), 4), StatusOk) << w.name;
        // The successful call wrote into dst, so it is restored before the next wrapper's no-write
        // checks.
        dst = untouched;
    }
}

TEST(VectorWrappers, SetsWriteExactlyTheGivenElements) {
    struct Case {
        int offset;  // bytes past a 64-byte boundary
        int len;
    };
    // An odd address for the 16-bit set, 2 mod 4 for the 32-bit one, and one
    // element alone.
    for (const Case c : {Case{1, 37}, Case{2, 37}, Case{2, 1}, Case{0, 1}, Case{6, 200}}) {
        // 800 bytes hold the largest case, 200 32-bit elements at offset 6.
        GuardedBytes got(800, c.offset);
        GuardedBytes want = got;
        ASSERT_EQ(kbr::set_16s(int16_t(0xBEEF), reinterpret_cast<int16_t*>(got.data()), c.len), StatusOk);
        const uint16_t v16 = 0xBEEF;
        referenceFill(want.data(), reinterpret_cast<const uint8_t*>(&v16), 2, 2 * c.len);
        EXPECT_TRUE(got == want) << "set_16s offset " << c.offset << " len " << c.len;

        // The 32-bit set overwrites the 16-bit one, and 4 * len covers 2 * len, so want's second
        // fill brings it to the same state as got.
        ASSERT_EQ(kbr::set_32s(int32_t(0x89ABCDEF), reinterpret_cast<int32_t*>(got.data()), c.len), StatusOk);
        const uint32_t v32 = 0x89ABCDEF;
        referenceFill(want.data(), reinterpret_cast<const uint8_t*>(&v32), 4, 4 * c.len);
        EXPECT_TRUE(got == want) << "set_32s offset " << c.offset << " len " << c.len;
    }
}

TEST(VectorWrappers, FloatSetKeepsTheBitPattern) {
    // The patterns include negative zero, NaNs with payloads and a denormal; the check compares
    // bytes, so any change to a pattern on its way to memory fails.
    for (uint32_t bits : {0x80000000u, 0x7FA12345u, 0xFFC00001u, 0x00000001u}) {
        // Offset 4 keeps the floats 4-byte aligned but off the 16-byte boundary.
        GuardedBytes got(4 * 21, 4), want(4 * 21, 4);
        ASSERT_EQ(kbr::set_32f(std::bit_cast<float>(bits), reinterpret_cast<float*>(got.data()), 21), StatusOk);
        referenceFill(want.data(), reinterpret_cast<const uint8_t*>(&bits), 4, 4 * 21);
        EXPECT_TRUE(got == want) << std::hex << bits;
    }
}

TEST(VectorWrappers, ZeroAndCopyCoverTheElementBytes) {
    Rng rng(7);
    for (int len : {1, 3, 17, 100}) {
        // The source sits 4 bytes and the destination 8 bytes past a 64-byte boundary; 100
        // four-byte elements fill the 400-byte window exactly.
        GuardedBytes src(400, 4);
        src.fillRandom(rng);
        // Entries reuse kWrappers by index (1 zero_16s, 2 zero_32f, 3 copy_8u, 4 copy_16s, 5
        // copy_32f, 6 copyLong_32s); elementBytes turns len into the byte count the reference
        // covers.
        struct {
            const char* name;
            int elementBytes;
            Wrapper run;
        } const cases[] = {{"zero_16s", 2, kWrappers[1].run},     {"zero_32f", 4, kWrappers[2].run},
                           {"copy_16s", 2, kWrappers[4].run},     {"copy_32f", 4, kWrappers[5].run},
                           {"copyLong_32s", 4, kWrappers[6].run}, {"copy_8u", 1, kWrappers[3].run}};
        for (const auto& c : cases) {
            GuardedBytes got(400, 8);
            got.fillRandom(rng);
            GuardedBytes want = got;
            ASSERT_EQ(c.run(src.data(), got.data(), len), StatusOk);
            const std::size_t bytes = std::size_t(len) * std::size_t(c.elementBytes);
            // The name prefix picks the reference: memset for the zeroing wrappers, memcpy for the
            // copies.
            if (std::strncmp(c.name, "zero", 4) == 0) std::memset(want.data(), 0, bytes);
            else std::memcpy(want.data(), src.data(), bytes);
            EXPECT_TRUE(got == want) << c.name << " len " << len;
        }
    }
}

}  // namespace
