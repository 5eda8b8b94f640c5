// Image mirror against a plain reference: every layout and axis, copying and
// in place, negative steps, the diagonal reflections of one-channel images,
// the overlap refusal, the argument checks and the streaming decisions.
#include "image/mirror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/cache_double.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

using MirrorFn = StatusCode (*)(const void*, int32_t, void*, int32_t, ImageSize, int32_t);
using InPlaceFn = StatusCode (*)(void*, int32_t, ImageSize, int32_t);

// Pixels are handled as opaque runs of pixelBytes bytes: a TestImage of
// bytes with pixelBytes channels.
struct Layout {
    const char* name;
    MirrorFn mirror;
    // Bytes per pixel, the element size times the channel count: 16u C3 gives 2 × 3 = 6 and 32s C4
    // gives 4 × 4 = 16.
    int pixelBytes;
    // Read only to pick out the one-channel layouts, which are the only ones tested with the
    // diagonal axes 3 and 4.
    int channels;
    InPlaceFn inPlace;  // the four-channel members' own in-place entry
};

// One row per copying mirror entry; only the three four-channel rows carry an in-place entry, and
// the other rows test in place by passing the same pointer and step twice.
const Layout kLayouts[] = {
    {"8u C1", kbr::mirror_8u_C1R, 1, 1, nullptr},
    {"16u C1", kbr::mirror_16u_C1R, 2, 1, nullptr},
    {"32s C1", kbr::mirror_32s_C1R, 4, 1, nullptr},
    {"8u C3", kbr::mirror_8u_C3R, 3, 3, nullptr},
    {"16u C3", kbr::mirror_16u_C3R, 6, 3, nullptr},
    {"32s C3", kbr::mirror_32s_C3R, 12, 3, nullptr},
    {"8u C4", kbr::mirror_8u_C4R, 4, 4, kbr::mirror_8u_C4IR},
    {"16u C4", kbr::mirror_16u_C4R, 8, 4, kbr::mirror_16u_C4IR},
    {"32s C4", kbr::mirror_32s_C4R, 16, 4, kbr::mirror_32s_C4IR},
};

using Image = TestImage<uint8_t>;

// Source pixel read by destination pixel (x, y) of a w x h destination.
void sourceOf(int axis, int x, int y, int w, int h, int& sx, int& sy) {
    // Axis 0 reverses the row order, 1 reverses each row, 2 does both, 3 swaps x and y, and any
    // other value reflects across the anti-diagonal. For w = 3, h = 2 and axis 4, destination (0,
    // 0) reads source (1, 2), the last pixel of a source 2 wide and 3 high.
    switch (axis) {
        case 0:
            sx = x, sy = h - 1 - y;
            break;
        case 1:
            sx = w - 1 - x, sy = y;
            break;
        case 2:
            sx = w - 1 - x, sy = h - 1 - y;
            break;
        case 3:
            sx = y, sy = x;
            break;
        default:
            sx = h - 1 - y, sy = w - 1 - x;
            break;
    }
}

// Compares every destination pixel byte for byte with the source pixel that sourceOf names and
// stops at the first mismatch. channels() equals pixelBytes here because pixels are byte runs, and
// for the diagonals src must be h wide and w high so the swapped coordinates stay inside it.
bool matchesReference(const Image& src, const Image& dst, int axis) {
    const int p = dst.channels();
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
            int sx, sy;
            sourceOf(axis, x, y, dst.width(), dst.height(), sx, sy);
            if (std::memcmp(dst.pixel(x, y), src.pixel(sx, sy), size_t(p)) != 0) return false;
        }
    return true;
}

// The last two constructor arguments are drawn at random, so the images differ in layout from call
// to call as well as in content.
Image randomImage(Rng& rng, int w, int h, int pixelBytes) {
    Image img(w, h, pixelBytes, 0, int(rng.uniformInt(0, 40)), int(rng.uniformInt(0, 15)));
    img.fillRandom(rng);
    return img;
}

// Includes 1 and several odd sizes, so a flip has a single row or column or a middle one that maps
// onto itself.
const int kDims[] = {1, 2, 3, 5, 17, 40, 70};

// Covers 9 layouts × 7 widths × 7 heights × 3 flip axes, which is 1323 calls. The destination
// starts with random bytes, so a pixel the call never writes is very unlikely to match the
// reference.
TEST(Mirror, CopyMatchesReference) {
    Rng rng(11);
    for (const Layout& l : kLayouts)
        for (int w : kDims)
            for (int h : kDims)
                for (int axis = 0; axis <= 2; ++axis) {
                    SCOPED_TRACE(std::string(l.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " axis " +
                                 std::to_string(axis));
                    const Image src = randomImage(rng, w, h, l.pixelBytes);
                    Image dst = randomImage(rng, w, h, l.pixelBytes);
                    ASSERT_EQ(l.mirror(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h}, axis), StatusOk);
                    ASSERT_TRUE(dst.guardsIntact());
                    ASSERT_TRUE(matchesReference(src, dst, axis));
                }
}

// Each layout is mirrored in place through the copying entry with equal pointers and steps, and
// the four-channel layouts are also mirrored through their own entry; ownEntry is skipped where
// that entry is null.
TEST(Mirror, InPlaceMatchesReference) {
    Rng rng(12);
    for (const Layout& l : kLayouts)
        for (int w : kDims)
            for (int h : kDims)
                for (int axis = 0; axis <= 2; ++axis)
                    for (bool ownEntry : {false, true}) {
                        if (ownEntry && l.inPlace == nullptr) continue;
                        SCOPED_TRACE(std::string(l.name) + " " + std::to_string(w) + "x" + std::to_string(h) +
                                     " axis " + std::to_string(axis));
                        const Image src = randomImage(rng, w, h, l.pixelBytes);
                        // Fixed layout arguments, then only the region bytes of each row are
                        // copied in, so src stays untouched as the reference.
                        Image img(w, h, l.pixelBytes, 0, 24, 3);
                        for (int y = 0; y < h; ++y) std::memcpy(img.row(y), src.row(y), size_t(src.rowBytes()));
                        const StatusCode st =
                            ownEntry ? l.inPlace(img.roi(), img.stepInt(), {w, h}, axis)
                                     : l.mirror(img.roi(), img.stepInt(), img.roi(), img.stepInt(), {w, h}, axis);
                        ASSERT_EQ(st, StatusOk);
                        ASSERT_TRUE(img.guardsIntact());
                        ASSERT_TRUE(matchesReference(src, img, axis));
                    }
}

// Starting at the last row with a negated step hands the function the rows bottom-up, so function
// row y is image row h - 1 - y. For axis 0 and h = 6, image row 0 is function row 5, which reads
// function row 0, that is image row 5: the ordinary vertical flip.
TEST(Mirror, NegativeStepsWalkUpwards) {
    Rng rng(13);
    for (const Layout& l : kLayouts)
        for (int axis = 0; axis <= 2; ++axis) {
            SCOPED_TRACE(std::string(l.name) + " axis " + std::to_string(axis));
            const int w = 21, h = 6;
            const Image src = randomImage(rng, w, h, l.pixelBytes);
            Image dst = randomImage(rng, w, h, l.pixelBytes);
            // Both images given from their last row with negated steps: the
            // same mirror of the row-flipped images.
            ASSERT_EQ(l.mirror(src.row(h - 1), -src.stepInt(), dst.row(h - 1), -dst.stepInt(), {w, h}, axis), StatusOk);
            ASSERT_TRUE(dst.guardsIntact());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int sx, sy;
                    sourceOf(axis, x, h - 1 - y, w, h, sx, sy);
                    ASSERT_EQ(std::memcmp(dst.pixel(x, y), src.pixel(sx, h - 1 - sy), size_t(l.pixelBytes)), 0);
                }
        }
}

// Source step rowBytes reads buffer rows 0 and 1, and destination step 2 × rowBytes writes buffer
// rows 0 and 2. Buffer row 2 ending up with the original row 0 shows that row 0 was read before
// the same pointer's row 0 was overwritten.
TEST(Mirror, EqualPointersWithDifferentStepsCopy) {
    // Not in place: source row 0 goes to destination row 1 (two source rows
    // down), then source row 1 to destination row 0; the middle row stays.
    for (const Layout& l : kLayouts) {
        const int p = l.pixelBytes, w = 5, rowBytes = w * p;
        std::vector<uint8_t> buf(size_t(3 * rowBytes));
        // At most 3 × 80 = 240 bytes, so every byte in the buffer is distinct and any misplaced
        // byte shows.
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i);
        const std::vector<uint8_t> before = buf;
        ASSERT_EQ(l.mirror(buf.data(), rowBytes, buf.data(), 2 * rowBytes, {w, 2}, MirrorAxisHorizontal), StatusOk);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + rowBytes, before.begin() + rowBytes)) << l.name;
        EXPECT_TRUE(std::equal(buf.begin() + rowBytes, buf.begin() + 2 * rowBytes, before.begin() + rowBytes))
            << l.name;
        EXPECT_TRUE(std::equal(buf.begin() + 2 * rowBytes, buf.end(), before.begin())) << l.name;
    }
}

// Only one-channel layouts take diagonal axes. The paddings of 8 and 4 pixel sizes keep the steps
// multiples of the element size.
TEST(Mirror, DiagonalsOfOneChannelImages) {
    Rng rng(14);
    for (const Layout& l : kLayouts) {
        if (l.channels != 1) continue;
        for (int w : kDims)
            for (int h : kDims)
                for (int axis : {3, 4}) {
                    SCOPED_TRACE(std::string(l.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " axis " +
                                 std::to_string(axis));
                    // The source is h wide and w high; steps on the element grid.
                    Image src(h, w, l.pixelBytes, 0, 8 * l.pixelBytes, 0);
                    src.fillRandom(rng);
                    Image dst(w, h, l.pixelBytes, 0, 4 * l.pixelBytes, 0);
                    ASSERT_EQ(l.mirror(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h}, axis), StatusOk);
                    ASSERT_TRUE(dst.guardsIntact());
                    ASSERT_TRUE(matchesReference(src, dst, axis));
                }
    }
}

// Main diagonal: destination row 0 is source column 0, giving 1, 3, 5. Anti-diagonal: destination
// (x, y) reads source (1 - y, 2 - x), so (0, 0) reads (1, 2), which holds 6. The steps 2 and 3 are
// the byte widths of the packed arrays.
TEST(Mirror, WorkedDiagonals) {
    // roi 3 x 2 reads a source 2 wide and 3 high.
    const uint8_t src[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    uint8_t dst[2][3];
    ASSERT_EQ(kbr::mirror_8u_C1R(src, 2, dst, 3, {3, 2}, MirrorAxisMainDiagonal), StatusOk);
    EXPECT_EQ(std::vector<uint8_t>(&dst[0][0], &dst[0][0] + 6), (std::vector<uint8_t>{1, 3, 5, 2, 4, 6}));
    ASSERT_EQ(kbr::mirror_8u_C1R(src, 2, dst, 3, {3, 2}, MirrorAxisAntiDiagonal), StatusOk);
    EXPECT_EQ(std::vector<uint8_t>(&dst[0][0], &dst[0][0] + 6), (std::vector<uint8_t>{6, 4, 2, 5, 3, 1}));
}

// One argument set for a mirror call and the status it must return.
struct StatusCase {
    const char* name;
    const void* src;
    int32_t srcStep;
    void* dst;
    int32_t dstStep;
    ImageSize roi;
    int32_t axis;
    StatusCode expect;
};

// The order shown is null pointers first, then size, then axis. A null pointer wins over a bad
// axis or size, a bad size wins over a bad axis, and equal pointers do not change it.
TEST(Mirror, ChecksInOrder) {
    alignas(16) static uint8_t a[4096], b[4096];
    const ImageSize roi{8, 4};
    // The last case reads rows at a + 2048, 1984, 1920 and 1856, and a destination step of 0 puts
    // all four rows on the same bytes; flips accept both.
    const StatusCase cases[] = {
        {"valid", a, 64, b, 64, roi, 2, StatusOk},
        {"null source", nullptr, 64, b, 64, roi, 0, StatusNullPointer},
        {"null destination, bad axis", a, 64, nullptr, 64, roi, 7, StatusNullPointer},
        {"null destination, bad size", a, 64, nullptr, 64, {0, 4}, 0, StatusNullPointer},
        {"both null, equal steps", nullptr, 64, nullptr, 64, roi, 1, StatusNullPointer},
        {"width 0", a, 64, b, 64, {0, 4}, 0, StatusBadSize},
        {"height negative, bad axis", a, 64, b, 64, {8, -1}, 9, StatusBadSize},
        {"axis 5", a, 64, b, 64, roi, 5, StatusBadAxis},
        {"axis -1", a, 64, b, 64, roi, -1, StatusBadAxis},
        {"in place, axis 5", a, 64, a, 64, roi, 5, StatusBadAxis},
        {"in place, height 0", a, 64, a, 64, {8, 0}, 0, StatusBadSize},
        {"negative and zero steps accepted", a + 2048, -64, b, 0, roi, 0, StatusOk},
    };
    for (const Layout& l : kLayouts)
        for (const StatusCase& c : cases) {
            // Refilled for each case, so any byte a failing call writes to b shows as other than
            // 0x5A.
            std::memset(b, 0x5A, sizeof b);
            const StatusCode st = l.mirror(c.src, c.srcStep, c.dst, c.dstStep, c.roi, c.axis);
            EXPECT_EQ(st, c.expect) << l.name << ": " << c.name;
            if (st != StatusOk) {
                for (uint8_t v : b) ASSERT_EQ(v, 0x5A) << l.name << ": " << c.name << " wrote on failure";
            }
        }
    // The diagonals belong to the one-channel members only.
    for (const Layout& l : kLayouts)
        for (int axis : {3, 4}) {
            // Multi-channel layouts reject axes 3 and 4 with StatusBadAxis, yet a null source
            // still reports StatusNullPointer first, and the four-channel in-place entries reject
            // those axes too.
            if (l.channels == 1) continue;
            EXPECT_EQ(l.mirror(a, 64, b, 64, roi, axis), StatusBadAxis) << l.name;
            EXPECT_EQ(l.mirror(nullptr, 64, b, 64, roi, axis), StatusNullPointer) << l.name;
            if (l.inPlace) {
                EXPECT_EQ(l.inPlace(a, 64, roi, axis), StatusBadAxis) << l.name;
            }
        }
}

// The diagonal axes add checks that flips skip: steps must be positive, and the source and
// destination may share no byte. As the cases show, the null check precedes the step check, which
// precedes the size check.
TEST(Mirror, DiagonalChecksInOrder) {
    alignas(16) static uint8_t buf[64 * 256], other[64 * 256];
    // With roi 20 × 2, the source spans 2 columns and 20 rows, so steps of 256 bytes fit every
    // one-channel size.
    const ImageSize roi{20, 2};  // the source is 2 wide and 20 high
    for (const Layout& l : kLayouts) {
        if (l.channels != 1) continue;
        const int p = l.pixelBytes;
        // In the last case the source is 20 wide and 2 high, at bytes 0 to 20p - 1 of rows 0 and
        // 1. The destination is 2 wide and 20 high, starting 128 bytes into each row. With 20p ≤
        // 80 < 128 they share no byte, so the call is accepted.
        const StatusCase cases[] = {
            {"valid", buf, 256, other, 256, roi, 3, StatusOk},
            {"null source", nullptr, 3, other, 256, roi, 4, StatusNullPointer},
            {"null destination, zero size", buf, 256, nullptr, 256, {0, 0}, 3, StatusNullPointer},
            {"source step 0", buf, 0, other, 256, roi, 3, StatusBadStep},
            {"destination step negative", buf, 256, other, -256, roi, 4, StatusBadStep},
            {"width 0", buf, 256, other, 256, {0, 2}, 3, StatusBadSize},
            {"in place", buf, 256, buf, 256, roi, 3, StatusUnsupportedMode},
            {"source inside the destination", buf + 256 + 2 * p, 256, buf, 256, {40, 2}, 4, StatusUnsupportedMode},
            // A tall source (columns 20..21 of rows 0..19) crossing a wide
            // destination (columns 8..27 of rows 9..10): no corner of either
            // lies in the other, yet they share pixels.
            {"crossing regions", buf + 20 * p, 256, buf + 9 * 256 + 8 * p, 256, roi, 3, StatusUnsupportedMode},
            {"rows interleaved, no shared byte", buf, 256, buf + 128, 256, {2, 20}, 4, StatusOk},
        };
        for (const StatusCase& c : cases) {
            // Snapshot before each call, so a refused call must leave the shared buffer exactly as
            // it was.
            const std::vector<uint8_t> before(buf, buf + sizeof buf);
            const StatusCode st = l.mirror(c.src, c.srcStep, c.dst, c.dstStep, c.roi, c.axis);
            EXPECT_EQ(st, c.expect) << l.name << ": " << c.name;
            if (st != StatusOk) {
                EXPECT_TRUE(std::equal(before.begin(), before.end(), buf)) << l.name << ": " << c.name;
            }
        }
        // 16-bit and 4-byte members need steps on their element grid, tested
        // before the sizes.
        if (p > 1) {
            // A step of 257 is off the 2- and 4-byte grid and is refused even with width 0, which
            // shows the step is checked before the size.
            EXPECT_EQ(l.mirror(buf, 256 + 1, other, 256, {0, 2}, 3), StatusBadStep) << l.name;
            // The destination step is 257 for p = 2 and 258 for p = 4, neither a multiple of p.
            EXPECT_EQ(l.mirror(buf, 256, other, 256 + p / 2, roi, 4), StatusBadStep) << l.name;
        }
    }
}

// Widths count elements of the given type, so a 32s image 4 wide covers 16 bytes. The answer is 1
// when any byte of one region's rows lies in the other region, and 0 otherwise.
TEST(Mirror, OverlapTest) {
    alignas(16) static uint8_t buf[1 << 12];
    struct Case {
        const char* name;
        int32_t type;
        int offA, stepA;
        ImageSize sizeA;
        int offB, stepB;
        ImageSize sizeB;
        int32_t expect;
    };
    // For the negative step, A starts at row 9 and walks up to row 0 over bytes 0 to 3. B is byte
    // 3 of row 5, inside A, so the result is 1.
    const Case cases[] = {
        {"same image", PixelType8u, 0, 64, {10, 10}, 0, 64, {10, 10}, 1},
        {"apart", PixelType8u, 0, 64, {10, 10}, 64 * 10, 64, {10, 10}, 0},
        {"touching end to start", PixelType32s, 0, 64, {4, 1}, 16, 64, {4, 1}, 0},
        {"one shared byte of a wide element", PixelType16u, 0, 64, {4, 1}, 7, 64, {4, 1}, 1},
        {"side by side in the same rows", PixelType8u, 0, 64, {10, 10}, 10, 64, {10, 10}, 0},
        {"crossing", PixelType8u, 20, 64, {2, 20}, 9 * 64 + 8, 64, {20, 2}, 1},
        {"crossing, listed the other way", PixelType8u, 9 * 64 + 8, 64, {20, 2}, 20, 64, {2, 20}, 1},
        {"interleaved rows", PixelType8u, 0, 128, {64, 8}, 64, 128, {64, 8}, 0},
        {"negative step", PixelType8u, 64 * 9, -64, {4, 10}, 64 * 5 + 3, 64, {1, 1}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kbr::imagesOverlap(c.type, buf + c.offA, c.stepA, c.sizeA, buf + c.offB, c.stepB, c.sizeB), c.expect)
            << c.name;
}

// At size 256 the image has 256 × 256 × 4 = 262144 bytes, twice that is 0.5 MiB, and no query is
// made. At size 512 it has 1 MiB, twice that is 2 MiB, and the cache size is asked.
TEST(Mirror, FourChannelStreamingDecision) {
    // Twice the image's bytes above 1 MiB asks for the cache size; the result
    // is the same with and without streaming.
    Rng rng(15);
    const Image src = randomImage(rng, 512, 512, 4);
    Image dst(512, 512, 4);
    struct Case {
        int size;
        bool asks;
    };
    for (const Case c : {Case{256, false}, Case{512, true}})
        for (int axis = 0; axis <= 2; ++axis) {
            // Resetting before each call makes cacheQueryCount count only that call's queries.
            kbrtest::resetCacheDouble();
            ASSERT_EQ(kbr::mirror_8u_C4R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {c.size, c.size}, axis),
                      StatusOk);
            EXPECT_EQ(kbrtest::cacheQueryCount() > 0, c.asks) << c.size;
        }
    // The same pixels are expected whether the query reports a 1 MiB cache or fails outright.
    for (int axis = 0; axis <= 2; ++axis) {
        {
            kbrtest::ScopedCacheSize small(1 << 20);  // streams
            ASSERT_EQ(kbr::mirror_8u_C4R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {512, 512}, axis),
                      StatusOk);
            ASSERT_TRUE(matchesReference(src, dst, axis));
        }
        {
            kbrtest::ScopedCacheQueryFailure failing;  // ordinary stores
            ASSERT_EQ(kbr::mirror_8u_C4R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {512, 512}, axis),
                      StatusOk);
            ASSERT_TRUE(matchesReference(src, dst, axis));
        }
    }
}

// The 3-byte layouts are skipped. The width gives rows of 4096 bytes, or 4080 for 6- and 12-byte
// pixels, so 300 rows make about 1.2 MB, above the 1 MiB mark.
TEST(Mirror, LargeImagesStream) {
    // Aligned rows and more than 1 MiB of rows take the non-temporal paths of
    // the row reversals and row copies; the pixels are the same.
    Rng rng(16);
    for (const Layout& l : kLayouts) {
        if (l.pixelBytes == 3) continue;
        const int w = 1024 / l.pixelBytes * 4, h = 300;
        const Image src = randomImage(rng, w, 1, l.pixelBytes);
        Image big(w, h, l.pixelBytes, 0, 16, 0), out(w, h, l.pixelBytes, 0, 16, 0);
        // Every row starts as a copy of one random row, so the flipping at rows 0, 37, 74 and so
        // on up to 296 is what lets a misplaced row be detected.
        for (int y = 0; y < h; ++y) std::memcpy(big.row(y), src.row(0), size_t(big.rowBytes()));
        for (int y = 0; y < h; y += 37) big.at(y % w, y) ^= 0xFF;
        kbrtest::ScopedCacheSize small(1 << 20);
        for (int axis = 0; axis <= 2; ++axis) {
            ASSERT_EQ(l.mirror(big.roi(), big.stepInt(), out.roi(), out.stepInt(), {w, h}, axis), StatusOk);
            ASSERT_TRUE(out.guardsIntact());
            ASSERT_TRUE(matchesReference(big, out, axis)) << l.name << " axis " << axis;
        }
    }
}

// Views a byte pointer as the element type that the named kernels take.
template <class T>
const T* typed(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}
template <class T>
T* typed(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

// The row and transposition kernels under their own names and argument
// conventions (transposition steps in elements for 16-bit and 4-byte data).
TEST(Mirror, NamedKernelsMatchReference) {
    Rng rng(18);
    const int w = 37, h = 7;
    const auto fresh = [&](int pixelBytes) {
        Image img(w, h, pixelBytes, 0, 16 + 4 * pixelBytes, 0);
        img.fillRandom(rng);
        return img;
    };
    {
        // With these arguments reverseRows_16u_C3 must produce the both-axes mirror.
        const Image src = fresh(6);
        Image dst = fresh(6);
        kbr::reverseRows_16u_C3(typed<uint16_t>(src.roi()), src.stepInt(), typed<uint16_t>(dst.roi()), dst.stepInt(), w,
                                h, 1);
        EXPECT_TRUE(matchesReference(src, dst, MirrorAxisBoth)) << "reverseRows_16u_C3";
        EXPECT_TRUE(dst.guardsIntact());
    }
    {
        const Image src = fresh(3);
        Image img = fresh(3);
        for (int y = 0; y < h; ++y) std::memcpy(img.row(y), src.row(y), size_t(src.rowBytes()));
        kbr::reverseRowsInPlace_8u_C3(img.roi(), img.stepInt(), w, h, 1);
        EXPECT_TRUE(matchesReference(src, img, MirrorAxisBoth)) << "reverseRowsInPlace_8u_C3";
        EXPECT_TRUE(img.guardsIntact());
    }
    {
        const Image src = fresh(16);
        Image dst = fresh(16), swapped = fresh(16);
        for (int y = 0; y < h; ++y) {
            std::memcpy(swapped.row(y), src.row(y), size_t(src.rowBytes()));
            // reverseCopy takes the end of the destination row and fills it backwards.
            // swapReversed takes both ends of one row and exchanges w / 2 = 18 pairs, leaving the
            // middle pixel of the 37 in place, which is what the column mirror needs.
            kbr::reverseCopy_32s_C4(typed<int32_t>(src.row(y)), typed<int32_t>(dst.row(y) + dst.rowBytes()), w, 1);
            kbr::swapReversed_32s_C4(typed<int32_t>(swapped.row(y)),
                                     typed<int32_t>(swapped.row(y) + swapped.rowBytes()), w / 2);
        }
        EXPECT_TRUE(matchesReference(src, dst, MirrorAxisVertical)) << "reverseCopy_32s_C4";
        EXPECT_TRUE(matchesReference(src, swapped, MirrorAxisVertical)) << "swapReversed_32s_C4";
        EXPECT_TRUE(dst.guardsIntact() && swapped.guardsIntact());
    }
    // Destination w x h from a source h wide and w high.
    for (int axis : {3, 4}) {
        // Sources are h wide and w high. The 16-bit and 32-bit transposes take steps in elements,
        // so the byte steps are divided by 2 and 4.
        Image src8(h, w, 1, 0, 16, 0), src16(h, w, 2, 0, 16, 0), src32(h, w, 4, 0, 16, 0);
        src8.fillRandom(rng);
        src16.fillRandom(rng);
        src32.fillRandom(rng);
        Image dst8 = fresh(1), dst16 = fresh(2), dst32 = fresh(4);
        const bool anti = axis == 4;
        (anti ? kbr::antiTranspose_8u_C1 : kbr::transpose_8u_C1)(src8.roi(), src8.stepInt(), dst8.roi(), dst8.stepInt(),
                                                                 w, h);
        (anti ? kbr::antiTranspose_16u_C1 : kbr::transpose_16u_C1)(
            typed<uint16_t>(src16.roi()), src16.stepInt() / 2, typed<uint16_t>(dst16.roi()), dst16.stepInt() / 2, w, h);
        (anti ? kbr::antiTranspose_32s_C1 : kbr::transpose_32s_C1)(
            typed<int32_t>(src32.roi()), src32.stepInt() / 4, typed<int32_t>(dst32.roi()), dst32.stepInt() / 4, w, h);
        EXPECT_TRUE(matchesReference(src8, dst8, axis)) << "8u axis " << axis;
        EXPECT_TRUE(matchesReference(src16, dst16, axis)) << "16u axis " << axis;
        EXPECT_TRUE(matchesReference(src32, dst32, axis)) << "32s axis " << axis;
        EXPECT_TRUE(dst8.guardsIntact() && dst16.guardsIntact() && dst32.guardsIntact());
    }
}

// The destination span starts 2 bytes in, so it is off the 8-byte pixel grid, and the end pointer
// d + 2 + 8n is passed. Bytes 0, 1 and 2 + 8n must stay zero, which shows no write outside. For n
// = 33 the span ends at byte 266, inside the 320.
TEST(Mirror, KernelsDirectly) {
    // The reversal kernels with odd counts and misaligned ends.
    Rng rng(17);
    std::vector<uint8_t> s(300), d(320, 0);
    for (auto& v : s) v = uint8_t(rng.next32());
    for (uint32_t n : {1u, 3u, 7u, 17u, 33u}) {
        std::fill(d.begin(), d.end(), 0);
        kbr::reverseCopy_16u_C4(reinterpret_cast<const uint16_t*>(s.data()),
                                reinterpret_cast<uint16_t*>(d.data() + 2 + 8 * n), n, 1);
        for (uint32_t k = 0; k < n; ++k) ASSERT_EQ(std::memcmp(&d[2 + 8 * (n - 1 - k)], &s[8 * k], 8), 0) << n;
        EXPECT_EQ(d[0], 0);
        EXPECT_EQ(d[1], 0);
        EXPECT_EQ(d[2 + 8 * n], 0);
    }
    // swapBytes and swapRows exchange exactly the bytes asked for.
    std::vector<uint8_t> x(s.begin(), s.begin() + 100), y(s.begin() + 100, s.begin() + 200);
    // After swapping 37 bytes, x holds y's first 37 original bytes, and its bytes from 37 on are
    // unchanged.
    kbr::swapBytes(x.data(), y.data(), 37);
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 37, s.begin() + 100));
    EXPECT_TRUE(std::equal(x.begin() + 37, x.end(), s.begin() + 37));
    std::vector<uint8_t> rows(s.begin(), s.begin() + 50);
    // As the assertion reads it: 10-byte row stride, 9 bytes swapped per row, 5 rows, with row r
    // exchanged with row 4 - r. Column 9 and the middle row 2 keep their bytes.
    kbr::swapRows(rows.data(), 10, 9, 5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(rows[size_t(r * 10 + c)], c < 9 ? s[size_t((4 - r) * 10 + c)] : s[size_t(r * 10 + c)]);
}

}  // namespace
