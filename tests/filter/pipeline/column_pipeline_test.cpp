// The exported column pipelines: argument checks in their order, nothing
// written on failure, three channels as one channel three times as wide, the
// work-buffer sizes with their shared groups, and the work buffer at every
// offset from a 64-byte boundary.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filter/pipeline/column_rows.h"
#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;

// One export with its argument types erased, so that a table drives the checks.
struct Form {
    std::string name;
    int channels;
    int dstBytes;  // destination element size
    bool hasDivisor;
    StatusCode (*bufferSize)(ImageSize, int, int*);
    // rows, dst, step, size, kernel (null when `nullKernel`), kernel size, divisor, buffer
    std::function<StatusCode(const void* const*, void*, int, ImageSize, bool, int, int, uint8_t*)> call;
};

template <class Src, class Dst>
Form makeForm(std::string name, int channels,
              StatusCode (*fn)(const Src* const*, Dst*, int, ImageSize, const Src*, int, int, uint8_t*),
              StatusCode (*bufferSize)(ImageSize, int, int*)) {
    return {name, channels, int(sizeof(Dst)), true, bufferSize,
            [fn](const void* const* rows, void* dst, int step, ImageSize size, bool nullKernel, int n, int divisor,
                 uint8_t* buffer) {
                static const Src taps[16] = {1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
                return fn(reinterpret_cast<const Src* const*>(rows), static_cast<Dst*>(dst), step, size,
                          nullKernel ? nullptr : taps, n, divisor, buffer);
            }};
}

Form make32f(std::string name, int channels,
             StatusCode (*fn)(const float* const*, float*, int, ImageSize, const float*, int, uint8_t*)) {
    return {name, channels, 4, false, kbriFilterColumnPipelineGetBufferSize_32f_C1R,
            [fn](const void* const* rows, void* dst, int step, ImageSize size, bool nullKernel, int n, int,
                 uint8_t* buffer) {
                static const float taps[16] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
                return fn(reinterpret_cast<const float* const*>(rows), static_cast<float*>(dst), step, size,
                          nullKernel ? nullptr : taps, n, buffer);
            }};
}

std::vector<Form> forms() {
    return {
        makeForm("16s8s_C1", 1, kbriFilterColumnPipeline_16s8s_C1R, kbriFilterColumnPipelineGetBufferSize_16s8s_C1R),
        makeForm("16s8s_C3", 3, kbriFilterColumnPipeline_16s8s_C3R, kbriFilterColumnPipelineGetBufferSize_16s8s_C3R),
        makeForm("16s8u_C1", 1, kbriFilterColumnPipeline_16s8u_C1R, kbriFilterColumnPipelineGetBufferSize_16s8u_C1R),
        makeForm("16s8u_C3", 3, kbriFilterColumnPipeline_16s8u_C3R, kbriFilterColumnPipelineGetBufferSize_16s8u_C3R),
        makeForm("16s_C1", 1, kbriFilterColumnPipeline_16s_C1R, kbriFilterColumnPipelineGetBufferSize_16s_C1R),
        makeForm("16s_C3", 3, kbriFilterColumnPipeline_16s_C3R, kbriFilterColumnPipelineGetBufferSize_16s_C3R),
        makeForm("16u_C1", 1, kbriFilterColumnPipeline_16u_C1R, kbriFilterColumnPipelineGetBufferSize_16u_C1R),
        makeForm("16u_C3", 3, kbriFilterColumnPipeline_16u_C3R, kbriFilterColumnPipelineGetBufferSize_16u_C3R),
        make32f("32f_C1", 1, kbriFilterColumnPipeline_32f_C1R),
        make32f("32f_C3", 3, kbriFilterColumnPipeline_32f_C3R),
        makeForm("Low_16s_C1", 1, kbriFilterColumnPipeline_Low_16s_C1R,
                 kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R),
        makeForm("Low_16s_C3", 3, kbriFilterColumnPipeline_Low_16s_C3R,
                 kbriFilterColumnPipelineGetBufferSize_Low_16s_C3R),
    };
}

// Valid arguments that each check in turn breaks; the destination is
// watched for writes.
struct Call {
    static constexpr int kWidth = 5, kHeight = 4;
    alignas(16) uint8_t rowData[16][64] = {};
    std::vector<const void*> rows;
    alignas(16) uint8_t dst[kHeight * 256];
    alignas(16) uint8_t buffer[4096] = {};
    int step;
    ImageSize size{kWidth, kHeight};
    bool nullKernel = false;
    int kernelSize = 3;
    int divisor = 1;
    const void* const* rowArg;
    void* dstArg = dst;
    uint8_t* bufferArg = buffer;

    explicit Call(const Form& f) : step(kWidth * f.channels * f.dstBytes) {
        for (auto& r : rowData) rows.push_back(r);
        rowArg = rows.data();
        std::memset(dst, 0x5A, sizeof dst);
    }
    StatusCode run(const Form& f) {
        return f.call(rowArg, dstArg, step, size, nullKernel, kernelSize, divisor, bufferArg);
    }
    bool dstUntouched() const {
        for (uint8_t b : dst)
            if (b != 0x5A) return false;
        return true;
    }
};

TEST(ColumnPipelineExports, ChecksInOrder) {
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        const int rowBytes = Call::kWidth * f.channels * f.dstBytes;
        auto expectStatus = [&](StatusCode want, const std::function<void(Call&)>& change) {
            Call c(f);
            change(c);
            EXPECT_EQ(c.run(f), want);
            EXPECT_TRUE(c.dstUntouched() || want == StatusOk);
        };
        expectStatus(StatusOk, [](Call&) {});
        // 1. Null row array, destination or taps, before anything else.
        expectStatus(StatusNullPointer, [](Call& c) { c.rowArg = nullptr; c.size = {0, 0}; });
        expectStatus(StatusNullPointer, [](Call& c) { c.dstArg = nullptr; c.size = {0, 0}; });
        expectStatus(StatusNullPointer, [](Call& c) { c.nullKernel = true; c.size = {0, 0}; });
        // 2. Sizes, before the row scan.
        expectStatus(StatusBadSize, [](Call& c) { c.size.height = 0; c.rows[0] = nullptr; });
        expectStatus(StatusBadSize, [](Call& c) { c.size.width = -1; c.rows[0] = nullptr; });
        // 3. Row scan over height + kernelSize - 1 entries, before the kernel size.
        expectStatus(StatusNullPointer, [](Call& c) { c.rows[5] = nullptr; c.step = 0; });
        expectStatus(StatusOk, [](Call& c) { c.rows[6] = nullptr; });  // past the last row read
        expectStatus(StatusNullPointer, [](Call& c) { c.kernelSize = 0; c.rows[2] = nullptr; });
        expectStatus(StatusBadSize, [](Call& c) { c.kernelSize = 0; c.rows[3] = nullptr; });
        // 4. Kernel size.
        expectStatus(StatusBadSize, [](Call& c) { c.kernelSize = -2; c.step = 0; });
        // 5. and 6. Steps: too short first, then not a multiple of the element.
        expectStatus(StatusBadStep, [&](Call& c) { c.step = rowBytes - 1; c.bufferArg = nullptr; });
        // One channel's worth of bytes is short for three channels.
        expectStatus(f.channels == 3 ? StatusBadStep : StatusOk, [&](Call& c) { c.step = Call::kWidth * f.dstBytes; });
        expectStatus(f.dstBytes > 1 ? StatusMisalignedStep : StatusOk, [&](Call& c) { c.step = rowBytes + 1; });
        // 7. Buffer, then 8. divisor.
        expectStatus(StatusNullPointer, [](Call& c) { c.bufferArg = nullptr; c.divisor = 0; });
        expectStatus(f.hasDivisor ? StatusBadArgument : StatusOk, [](Call& c) { c.divisor = 0; });
        expectStatus(StatusOk, [](Call& c) { c.divisor = -1; });
        // Every kernel length class.
        for (const int n : {1, 2, 5, 9}) expectStatus(StatusOk, [n](Call& c) { c.kernelSize = n; });
    }
}

TEST(ColumnPipelineExports, ThreeChannelsAreOneChannelThreeTimesAsWide) {
    Rng rng(77);
    const std::vector<Form> all = forms();
    for (std::size_t i = 0; i < all.size(); i += 2) {
        const Form &one = all[i], &three = all[i + 1];
        SCOPED_TRACE(three.name);
        for (const int n : {3, 5, 4}) {
            const int width = 11, height = 3;
            kbrtest::SourceRows<uint8_t> rows(height + n - 1, width * 3 * 4);
            // Row bytes as 16-bit or float values of moderate size.
            rows.fill([&](int, int x) { return x % 2 == 1 ? 0 : int(rng.uniformInt(0, 60)); });
            const auto ptrs = rows.pointerCopy();
            const int step = width * 3 * one.dstBytes + 16;
            std::vector<uint8_t> a(std::size_t(step * height), 0), b(std::size_t(step * height), 0);
            std::vector<uint8_t> buffer(4096);
            ASSERT_EQ(three.call(reinterpret_cast<const void* const*>(ptrs.data()), a.data(), step, {width, height},
                                 false, n, 3, buffer.data()),
                      StatusOk);
            ASSERT_EQ(one.call(reinterpret_cast<const void* const*>(ptrs.data()), b.data(), step,
                               {3 * width, height}, false, n, 3, buffer.data()),
                      StatusOk);
            EXPECT_EQ(a, b);
        }
    }
}

// Rows and destinations may start at any byte: 16-bit ones at odd
// addresses, float ones at addresses that are not a multiple of 4. Such rows
// are never 16-byte aligned, so every kernel takes the same path as for rows
// two bytes off a boundary and must store the same values there (under
// UndefinedBehaviorSanitizer, without loading or storing a misaligned
// element).
TEST(ColumnPipelineExports, OddAddressesGiveTheValuesOfEvenOnes) {
    Rng rng(19);
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        struct Kernel {
            int size, divisor;
        };
        // Five symmetric taps with divisor 16 reach the dedicated low-precision kernels.
        for (const Kernel k : {Kernel{3, 3}, Kernel{5, 16}, Kernel{5, 7}, Kernel{4, 5}, Kernel{9, 1}})
            for (const int width : {7, 8, 9, 13, 37}) {
                const int height = 4, rowCount = height + k.size - 1;
                const int srcBytes = f.name.rfind("32f", 0) == 0 ? 4 : 2;
                const int rowBytes = width * f.channels * srcBytes, slot = (rowBytes + 32 + 63) / 64 * 64;
                std::vector<uint8_t> values(std::size_t(rowCount * rowBytes));
                for (uint8_t& v : values) v = uint8_t(rng.uniformInt(0, 255));
                // Steps that are multiples of 16 keep every destination row at its offset.
                const int step = (width * f.channels * f.dstBytes + 15) / 16 * 16 + 16;
                auto run = [&](int rowOffset, int dstOffset) {
                    std::vector<uint8_t> rowStore(std::size_t(slot * rowCount + 64));
                    uint8_t* base = rowStore.data() + (64 - reinterpret_cast<uintptr_t>(rowStore.data()) % 64) % 64;
                    std::vector<const void*> rows;
                    for (int i = 0; i < rowCount; ++i) {
                        uint8_t* row = base + i * slot + rowOffset + 2 * (i % 3);
                        std::memcpy(row, values.data() + i * rowBytes, std::size_t(rowBytes));
                        rows.push_back(row);
                    }
                    std::vector<uint8_t> dst(std::size_t(step * height + 256), 0x5A);
                    uint8_t* d = dst.data() + (64 - reinterpret_cast<uintptr_t>(dst.data()) % 64) % 64 + 64 + dstOffset;
                    std::vector<uint8_t> buffer(4096);
                    EXPECT_EQ(f.call(rows.data(), d, step, {width, height}, false, k.size, k.divisor, buffer.data()),
                              StatusOk);
                    return std::vector<uint8_t>(d - 8, d + step * height);
                };
                const std::vector<uint8_t> even = run(2, 2);
                EXPECT_EQ(run(1, 2), even) << "odd rows, width " << width << ", " << k.size << " taps";
                EXPECT_EQ(run(2, 3), even) << "odd destination, width " << width << ", " << k.size << " taps";
                EXPECT_EQ(run(15, 15), even) << "both odd, width " << width << ", " << k.size << " taps";
                EXPECT_EQ(run(1, 0), run(2, 0)) << "odd rows, aligned destination, width " << width;
            }
    }
}

// The work buffer of every export, of exactly the reported size, at every
// offset from a 64-byte boundary (guarded, poisoned under AddressSanitizer):
// the same bytes as at offset 0. The destination is 2 bytes past a boundary,
// which sends the low-precision symmetric 5-tap sums through their buffered
// kernels, the only ones that keep rows in the buffer besides the 16s-input
// 3-tap kernels.
TEST(ColumnPipelineCallerBlocks, WorkBufferAtEveryOffset) {
    Rng rng(23);
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        struct Kernel {
            int size, divisor;
        };
        for (const Kernel k : {Kernel{3, 3}, Kernel{5, 16}, Kernel{5, 7}, Kernel{9, 1}}) {
            constexpr int width = 37, height = 5;
            const int rowCount = height + k.size - 1;
            const int srcBytes = f.name.rfind("32f", 0) == 0 ? 4 : 2;
            const int rowBytes = width * f.channels * srcBytes, slot = (rowBytes + 32 + 63) / 64 * 64;
            std::vector<uint8_t> rowStore(std::size_t(slot * rowCount + 64));
            uint8_t* base = rowStore.data() + (64 - reinterpret_cast<uintptr_t>(rowStore.data()) % 64) % 64;
            std::vector<const void*> rows;
            for (int i = 0; i < rowCount; ++i) {
                uint8_t* row = base + i * slot;
                for (int b = 0; b < rowBytes; ++b) row[b] = uint8_t(rng.uniformInt(0, 255));
                if (srcBytes == 4)  // ordinary floats: small integers over 8
                    for (int x = 0; x < rowBytes / 4; ++x) {
                        const float v = float(rng.uniformInt(-4000, 4000)) / 8.0f;
                        std::memcpy(row + 4 * x, &v, 4);
                    }
                rows.push_back(row);
            }
            const int step = (width * f.channels * f.dstBytes + 15) / 16 * 16 + 16;
            int size = -1;
            ASSERT_EQ(f.bufferSize({width, height}, k.size, &size), StatusOk);
            kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
                kbrtest::CallerBlock buffer(size, offset);
                std::vector<uint8_t> dst(std::size_t(step * height + 256), 0x5A);
                uint8_t* d = dst.data() + (64 - reinterpret_cast<uintptr_t>(dst.data()) % 64) % 64 + 64 + 2;
                EXPECT_EQ(f.call(rows.data(), d, step, {width, height}, false, k.size, k.divisor, buffer.data()),
                          StatusOk);
                EXPECT_TRUE(buffer.guardsIntact()) << k.size << " taps, offset " << offset;
                return std::vector<uint8_t>(d - 8, d + step * height);
            });
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(ColumnPipelineExports, BufferSizes) {
    int size = -1;
    EXPECT_EQ(kbriFilterColumnPipelineGetBufferSize_16s_C1R({1, 1}, 3, &size), StatusOk);
    EXPECT_EQ(size, 112);
    EXPECT_EQ(kbriFilterColumnPipelineGetBufferSize_16s_C1R({5, 1}, 3, &size), StatusOk);
    EXPECT_EQ(size, 160);
    EXPECT_EQ(kbriFilterColumnPipelineGetBufferSize_16s8u_C3R({5, 1}, 3, &size), StatusOk);
    EXPECT_EQ(size, 352);
    EXPECT_EQ(kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R({9, 1}, 5, &size), StatusOk);
    EXPECT_EQ(size, 256);
    EXPECT_EQ(kbriFilterColumnPipelineGetBufferSize_Low_16s_C3R({9, 1}, 5, &size), StatusOk);
    EXPECT_EQ(size, 640);
    for (const int width : {1, 1000, INT_MAX}) {
        EXPECT_EQ(kbriFilterColumnPipelineGetBufferSize_16u_C3R({width, 7}, 11, &size), StatusOk);
        EXPECT_EQ(size, 32);
    }
}

TEST(ColumnPipelineExports, SharedGroupsGiveIdenticalSizes) {
    using SizeFn = StatusCode (*)(ImageSize, int, int*);
    const std::vector<std::vector<SizeFn>> groups{
        {kbriFilterColumnPipelineGetBufferSize_16s8s_C1R, kbriFilterColumnPipelineGetBufferSize_16s8u_C1R,
         kbriFilterColumnPipelineGetBufferSize_16s_C1R},
        {kbriFilterColumnPipelineGetBufferSize_16s8s_C3R, kbriFilterColumnPipelineGetBufferSize_16s8u_C3R,
         kbriFilterColumnPipelineGetBufferSize_16s_C3R},
        {kbriFilterColumnPipelineGetBufferSize_16u_C1R, kbriFilterColumnPipelineGetBufferSize_16u_C3R,
         kbriFilterColumnPipelineGetBufferSize_32f_C1R, kbriFilterColumnPipelineGetBufferSize_32f_C3R}};
    for (const auto& group : groups) {
        for (const SizeFn fn : group) EXPECT_EQ(fn, group[0]);  // one implementation
        for (const int width : {1, 3, 4, 5, 77, 1920}) {
            int first = 0, other = 0;
            ASSERT_EQ(group[0]({width, 2}, 3, &first), StatusOk);
            for (const SizeFn fn : group) {
                ASSERT_EQ(fn({width, 2}, 3, &other), StatusOk);
                EXPECT_EQ(other, first);
            }
        }
    }
}

TEST(ColumnPipelineExports, BufferSizeChecksAndLimits) {
    const std::vector<StatusCode (*)(ImageSize, int, int*)> all{
        kbriFilterColumnPipelineGetBufferSize_16s8s_C1R, kbriFilterColumnPipelineGetBufferSize_16s8s_C3R,
        kbriFilterColumnPipelineGetBufferSize_16u_C1R, kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R,
        kbriFilterColumnPipelineGetBufferSize_Low_16s_C3R};
    for (const auto fn : all) {
        int size = -7;
        EXPECT_EQ(fn({0, 0}, 0, nullptr), StatusNullPointer);
        EXPECT_EQ(fn({0, 1}, 0, &size), StatusBadSize);
        EXPECT_EQ(fn({1, 0}, 3, &size), StatusBadSize);
        EXPECT_EQ(fn({1, 1}, 0, &size), StatusBadSize);
        EXPECT_EQ(size, -7);
    }
    // Sizes beyond the int output are refused and nothing is written.
    const std::vector<StatusCode (*)(ImageSize, int, int*)> growing{
        kbriFilterColumnPipelineGetBufferSize_16s8s_C1R, kbriFilterColumnPipelineGetBufferSize_16s8s_C3R,
        kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R, kbriFilterColumnPipelineGetBufferSize_Low_16s_C3R};
    for (const auto fn : growing) {
        int size = -7;
        EXPECT_EQ(fn({INT_MAX, 1}, 3, &size), StatusSizeTooLarge);
        EXPECT_EQ(size, -7);
    }
    // The largest width that fits, and the next one.
    int size = 0;
    const int fits = (INT_MAX - 64) / 48 * 4;  // ((w + 3) / 4) x 48 + 64 <= INT_MAX
    EXPECT_EQ(kbriFilterColumnPipelineGetBufferSize_16s_C1R({fits, 1}, 3, &size), StatusOk);
    EXPECT_EQ(size, fits / 4 * 48 + 64);
    EXPECT_EQ(kbriFilterColumnPipelineGetBufferSize_16s_C1R({fits + 1, 1}, 3, &size), StatusSizeTooLarge);
}

}  // namespace
