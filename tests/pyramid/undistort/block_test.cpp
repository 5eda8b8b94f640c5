// The undistortion work buffer at any byte: radial undistortion of every
// form and both camera maps, with the buffer at every offset 0..63 from a
// 64-byte boundary (and the destination at its companion offset), give the
// bytes of an aligned buffer and write nothing around it. The buffer is
// scratch of one call: nothing in it refers to its own address.
#include <gtest/gtest.h>

#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

constexpr int kW = 23, kH = 7;  // four columns at a time, then three alone

int bufferSize(int width) {
    int size = 0;
    EXPECT_EQ(kbriUndistortGetSize(ImageSize{width, 1}, &size), StatusOk);
    return size;
}

template <class T, class Fn>
void sweepRadial(Fn fn, int channels, const char* what) {
    kbrtest::Rng rng(6800 + channels);
    kbrtest::TestImage<T> src(kW, kH, channels);
    if constexpr (std::is_floating_point_v<T>) src.fillRandom(rng, 0.0, 1000.0);
    else src.fillRandom(rng);
    struct Result {
        StatusCode status;
        std::vector<uint8_t> dst;
        bool guards;
        bool operator==(const Result&) const = default;
    };
    const auto cycle = [&](int offset) {
        kbrtest::CallerBlock buffer(bufferSize(kW), offset);
        kbrtest::TestImage<T> dst(kW, kH, channels, 0, 16, int(sizeof(T)) * (kbrtest::companionOffset(offset) % 8));
        dst.fill([](int, int, int) { return 3; });
        Result r{};
        r.status = fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{kW, kH}, 19.0f, 17.5f, 10.25f,
                      3.5f, -0.21f, 0.043f, buffer.data());
        r.dst = kbrtest::bytesOf(dst);
        r.guards = buffer.guardsIntact() && dst.guardsIntact();
        return r;
    };
    const Result first = cycle(0);
    ASSERT_EQ(first.status, StatusOk) << what;
    ASSERT_TRUE(first.guards) << what;
    kbrtest::expectSameAtEveryBlockOffset(cycle);
}

TEST(UndistortBlock, RadialAtEveryBufferOffset) {
    sweepRadial<uint8_t>(kbriUndistortRadial_8u_C1R, 1, "8u C1");
    sweepRadial<uint8_t>(kbriUndistortRadial_8u_C3R, 3, "8u C3");
    sweepRadial<uint16_t>(kbriUndistortRadial_16u_C1R, 1, "16u C1");
    sweepRadial<uint16_t>(kbriUndistortRadial_16u_C3R, 3, "16u C3");
    sweepRadial<float>(kbriUndistortRadial_32f_C1R, 1, "32f C1");
    sweepRadial<float>(kbriUndistortRadial_32f_C3R, 3, "32f C3");
}

TEST(UndistortBlock, CameraMapsAtEveryBufferOffset) {
    for (const float p : {0.0f, 0.0125f}) {  // radial only, then with tangential terms
        struct Result {
            StatusCode status;
            std::vector<uint8_t> x, y;
            bool guards;
            bool operator==(const Result&) const = default;
        };
        const auto cycle = [&](int offset) {
            kbrtest::CallerBlock buffer(bufferSize(kW), offset);
            kbrtest::TestImage<float> x(kW, kH, 1, 0, 16, 4 * (offset % 4)), y(kW, kH, 1, 0, 16, 4);
            Result r{};
            r.status = kbriCreateMapCameraUndistort_32f_C1R(x.roi(), x.stepInt(), y.roi(), y.stepInt(),
                                                            ImageSize{kW, kH}, 21.0f, 20.0f, 11.5f, 3.25f, -0.18f,
                                                            0.031f, p, -p, buffer.data());
            r.x = kbrtest::bytesOf(x);
            r.y = kbrtest::bytesOf(y);
            r.guards = buffer.guardsIntact() && x.guardsIntact() && y.guardsIntact();
            return r;
        };
        const Result first = cycle(0);
        ASSERT_EQ(first.status, StatusOk);
        ASSERT_TRUE(first.guards);
        kbrtest::expectSameAtEveryBlockOffset(cycle);
    }
}

}  // namespace
