// Speckle marking: the four markers against a union-find of the linked
// regions of the untouched image (then every region of at most speckleArea
// pixels set), on random images of small value ranges with margins, padded
// rows, exact guarded buffers at every offset from a 64-byte boundary; the
// worked cases, the check order and the size query.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// Each overload forwards its arguments unchanged to the library entry for one pixel type: image
// pointer, step in bytes, ROI, speckle value, maximal area, tolerance, norm and work buffer. This
// lets the templates below call mark on any of the four types.
StatusCode mark(uint8_t* p, int s, ImageSize r, uint8_t v, int a, uint8_t t, NormCode n, uint8_t* b) {
    return kbriMarkSpeckles_8u_C1IR(p, s, r, v, a, t, n, b);
}
StatusCode mark(uint16_t* p, int s, ImageSize r, uint16_t v, int a, uint16_t t, NormCode n, uint8_t* b) {
    return kbriMarkSpeckles_16u_C1IR(p, s, r, v, a, t, n, b);
}
StatusCode mark(int16_t* p, int s, ImageSize r, int16_t v, int a, int16_t t, NormCode n, uint8_t* b) {
    return kbriMarkSpeckles_16s_C1IR(p, s, r, v, a, t, n, b);
}
StatusCode mark(float* p, int s, ImageSize r, float v, int a, float t, NormCode n, uint8_t* b) {
    return kbriMarkSpeckles_32f_C1IR(p, s, r, v, a, t, n, b);
}

// Every type other than uint8_t, uint16_t and int16_t maps to the 32f code, so this is right only
// while float is the remaining type instantiated.
template <class T>
PixelTypeCode typeOf() {
    if constexpr (std::is_same_v<T, uint8_t>) return PixelType8u;
    else if constexpr (std::is_same_v<T, uint16_t>) return PixelType16u;
    else if constexpr (std::is_same_v<T, int16_t>) return PixelType16s;
    else return PixelType32f;
}

// Linked 4-neighbours: neither holds the speckle value (ordered equality)
// and |a - b| <= tolerance, integers in int64, floats in single precision.
template <class T>
bool linked(T a, T b, T speckle, T tol) {
    // A NaN speckle value equals nothing, not even a NaN pixel, so with it every pixel can link.
    // Meanwhile -0.0f equals a 0.0f speckle value.
    if (a == speckle || b == speckle) return false;
    if constexpr (std::is_floating_point_v<T>) {
        // With a NaN on either side, or a NaN tolerance, the comparison is false, so such pixels
        // link to nothing.
        const float d = a - b;
        return std::fabs(d) <= tol;
    } else {
        // The difference is taken in int64 because int16 values -32768 and 32767 differ by 65535,
        // which int16 cannot hold. A negative tolerance fails every comparison, so each pixel
        // stands alone.
        const int64_t d = int64_t(a) - int64_t(b);
        return (d < 0 ? -d : d) <= int64_t(tol);
    }
}

// The expected image: the regions by union-find, then the small ones set.
template <class T>
std::vector<T> reference(const std::vector<T>& img, int w, int h, T speckle, int area, T tol) {
    // Every pixel starts as its own root, so speckle-valued pixels, which never link, end as
    // regions of one.
    std::vector<int64_t> parent(img.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Each step points i at its grandparent (path halving), keeping the trees shallow on the large
    // image.
    auto find = [&](int64_t i) {
        while (parent[std::size_t(i)] != i) i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    };
    // Testing only the left and upper neighbour of each pixel visits every 4-neighbour pair
    // exactly once.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int64_t i = int64_t(y) * w + x;
            if (x > 0 && linked(img[std::size_t(i)], img[std::size_t(i - 1)], speckle, tol))
                parent[std::size_t(find(i))] = find(i - 1);
            if (y > 0 && linked(img[std::size_t(i)], img[std::size_t(i - w)], speckle, tol))
                parent[std::size_t(find(i))] = find(i - w);
        }
    std::vector<int64_t> size(img.size(), 0);
    // Only roots receive counts, so size[find(i)] is the pixel count of i's region.
    for (std::size_t i = 0; i < img.size(); ++i) ++size[std::size_t(find(int64_t(i)))];
    std::vector<T> out = img;
    for (std::size_t i = 0; i < img.size(); ++i)
        if (!(img[i] == speckle) && size[std::size_t(find(int64_t(i)))] <= area) out[i] = speckle;
    return out;
}

// A buffer of exactly the reported bytes, starting `offset` bytes after a
// 64-byte boundary, guarded on both sides (poisoned under AddressSanitizer).
class Buffer {
public:
    // The block is prefilled with fill, so a marking that read buffer bytes before writing them
    // would see non-zero data.
    Buffer(ImageSize roi, PixelTypeCode type, int offset, uint8_t fill = 0x3C) : block_(bytesFor(roi, type), offset, fill) {}
    uint8_t* data() { return block_.data(); }
    bool canaryIntact() const { return block_.guardsIntact(); }

private:
    static int bytesFor(ImageSize roi, PixelTypeCode type) {
        int bytes = 0;
        // EXPECT rather than ASSERT, since ASSERT cannot return a value. On failure bytes stays 0
        // and the block is empty.
        EXPECT_EQ(kbriMarkSpecklesGetBufferSize(roi, type, 1, &bytes), StatusOk);
        return bytes;
    }
    kbrtest::CallerBlock block_;
};

// One call on a guarded image with a margin against the reference.
template <class T>
void checkMarking(const std::vector<T>& img, int w, int h, T speckle, int area, T tol, Rng& rng) {
    // Values are printed as double so 8-bit values show as numbers, not characters.
    SCOPED_TRACE(testing::Message() << w << "x" << h << " speckle " << double(speckle) << " area " << area << " tol "
                                    << double(tol));
    // The image gets a margin of 0 or 1 pixel. The two extra sizes drawn are whole multiples of
    // sizeof(T), so the step stays a multiple of the element size.
    const int margin = int(rng.uniformInt(0, 1));
    TestImage<T> im(w, h, 1, margin, int(rng.uniformInt(0, 3)) * int(sizeof(T)), int(rng.uniformInt(0, 3)) * int(sizeof(T)));
    // The fill also covers the margin. Only the ROI rows are then overwritten from img, so the
    // margin holds values the call must leave alone.
    im.fill([&](int, int, int) { return T(rng.uniformInt(0, 9)); });
    for (int y = 0; y < h; ++y) std::memcpy(im.row(y), img.data() + std::size_t(y) * w, std::size_t(w) * sizeof(T));
    TestImage<T> before = im;
    // The offset ranges over 0..63 bytes past a 64-byte boundary.
    Buffer buf({w, h}, typeOf<T>(), int(rng.uniformInt(0, 63)));
    ASSERT_EQ(mark(im.roi(), im.stepInt(), {w, h}, speckle, area, tol, NormL1, buf.data()), StatusOk);
    const std::vector<T> want = reference(img, w, h, speckle, area, tol);
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(im.row(y), want.data() + std::size_t(y) * w, std::size_t(w) * sizeof(T)), 0) << "row " << y;
    // The loops walk the ROI plus its margin, but compare only the margin pixels with the copy
    // taken before the call.
    for (int y = -margin; y < h + margin; ++y)
        for (int x = -margin; x < w + margin; ++x)
            if (x < 0 || y < 0 || x >= w || y >= h) {
                ASSERT_EQ(im.at(x, y), before.at(x, y));
            }
    EXPECT_TRUE(im.guardsIntact());
    EXPECT_TRUE(buf.canaryIntact());
}

template <class T>
std::vector<T> randomValues(Rng& rng, int w, int h, int lo, int hi) {
    std::vector<T> v(std::size_t(w) * h);
    for (auto& e : v) e = T(rng.uniformInt(lo, hi));
    return v;
}

template <class T>
void randomCases(T lo, T negativeTol) {
    // The seed differs by element size and by sign of lo, so uint16 and int16 (both 2 bytes) still
    // draw different sequences.
    Rng rng(0x5bec1e + sizeof(T) + (lo < 0 ? 7 : 0));
    for (int round = 0; round < 60; ++round) {
        const int w = int(rng.uniformInt(1, 37)), h = int(rng.uniformInt(1, 23));
        const int span = int(rng.uniformInt(1, 6));
        // For uint8 with lo 250, a span of 6 reaches 256, which the conversion turns into 0. The
        // same happens at 65536 for uint16, so 0 can sit beside the largest value.
        const std::vector<T> img = randomValues<T>(rng, w, h, int(lo), int(lo) + span);
        const T speckle = T(int(lo) + int(rng.uniformInt(0, span)));
        // For int16 and float the fourth tolerance is -1, which links nothing. For uint8 and
        // uint16 it is the positive value passed in.
        const T tols[] = {T(0), T(1), T(span), negativeTol};
        // Area 0 marks nothing, while w * h marks every non-speckle pixel. The random entry can be
        // negative.
        const int areas[] = {0, 1, 5, w * h, int(rng.uniformInt(-3, 12))};
        // round % 5 picks the area and (round / 5) % 4 the tolerance, so 20 rounds cover every
        // pair and 60 rounds cover each three times.
        checkMarking(img, w, h, speckle, areas[round % 5], tols[(round / 5) % 4], rng);
    }
}

// The low bounds put values at the top of the unsigned ranges and around zero for the signed ones.
TEST(MarkSpeckles, MatchesRegionReference) {
    randomCases<uint8_t>(250, 1);
    randomCases<uint16_t>(65530, 2);
    randomCases<int16_t>(-3, -1);
    randomCases<float>(-2, -1);
}

// Floats with fractions, NaNs, signed zeros, and tolerances between the
// steps.
TEST(MarkSpeckles, FloatValuesAndNaN) {
    Rng rng(99);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 30; ++round) {
        const int w = int(rng.uniformInt(1, 29)), h = int(rng.uniformInt(1, 17));
        std::vector<float> img(std::size_t(w) * h);
        for (auto& e : img) {
            const int k = int(rng.uniformInt(0, 19));
            e = k == 0 ? nan : k == 1 ? -0.0f : float(rng.uniformInt(0, 8)) * 0.25f;
        }
        // A speckle value of 0.0f also matches the -0.0f pixels.
        const float speckle = round % 3 == 0 ? nan : round % 3 == 1 ? 0.0f : 0.5f;
        // Pixel values step by 0.25, so 0.3 links exactly the pairs that 0.25 links; 0.5 apart
        // stays unlinked under both.
        const float tols[] = {0.0f, 0.25f, 0.3f, 1.0f, nan};
        checkMarking(img, w, h, speckle, int(rng.uniformInt(0, 8)), tols[round % 5], rng);
    }
}

// A large image whose regions run long in both directions (deep stacks).
TEST(MarkSpeckles, LargeImage) {
    Rng rng(7);
    // Each 40x30 block holds a checkerboard of two values one apart, linked at tolerance 1 into
    // one long region. 4-adjacent blocks differ by 2 or 4 and stay apart. About one pixel in 50 is
    // noise in -500..500.
    const int w = 301, h = 203;
    std::vector<int16_t> img(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img[std::size_t(y) * w + x] = rng.uniformInt(0, 49) == 0 ? int16_t(rng.uniformInt(-500, 500))
                                                                      : int16_t((x / 40 + y / 30) * 3 + (x + y) % 2);
    checkMarking<int16_t>(img, w, h, 0, 100, 1, rng);
}

// The buffer at every offset from a 64-byte boundary, holding another byte
// at each: its stack, labels and flags start at its first 64-byte boundary,
// so every pixel type gives the same image at every address.
template <class T>
std::vector<T> markedAt(const std::vector<T>& img, int w, int h, T speckle, int area, T tol, int offset) {
    std::vector<T> out = img;
    // offset * 73 + 1 (mod 256) changes the prefill at each offset, so stale buffer contents
    // differ between calls.
    Buffer buf({w, h}, typeOf<T>(), offset, uint8_t(offset * 73 + 1));
    EXPECT_EQ(mark(out.data(), w * int(sizeof(T)), {w, h}, speckle, area, tol, NormL1, buf.data()), StatusOk);
    EXPECT_TRUE(buf.canaryIntact());
    return out;
}

TEST(MarkSpeckles, SameResultsAtEveryBufferOffset) {
    Rng rng(2718);
    const int w = 37, h = 9;
    const std::vector<uint8_t> i8 = randomValues<uint8_t>(rng, w, h, 0, 4);
    const std::vector<uint16_t> i16 = randomValues<uint16_t>(rng, w, h, 100, 104);
    const std::vector<int16_t> s16 = randomValues<int16_t>(rng, w, h, -2, 2);
    std::vector<float> f32(std::size_t(w) * h);
    for (auto& e : f32) e = float(rng.uniformInt(0, 6)) * 0.25f;
    // The lambda returns the four marked images as byte vectors, which the helper compares across
    // offsets.
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        std::vector<std::vector<uint8_t>> out;
        auto add = [&](const auto& v) {
            const auto* b = reinterpret_cast<const uint8_t*>(v.data());
            out.emplace_back(b, b + v.size() * sizeof(v[0]));
        };
        add(markedAt<uint8_t>(i8, w, h, 0, 4, 1, offset));
        add(markedAt<uint16_t>(i16, w, h, 104, 6, 1, offset));
        add(markedAt<int16_t>(s16, w, h, 0, 5, 1, offset));
        add(markedAt<float>(f32, w, h, 0.0f, 5, 0.25f, offset));
        return out;
    });
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

template <class T>
std::vector<T> run(std::vector<T> img, int w, int h, T speckle, int area, T tol) {
    // 13 bytes per pixel plus 64 matches the size query: for 2x3, 13 * 6 + 64 = 142.
    std::vector<uint8_t> buf(std::size_t(13 * w * h + 64));
    EXPECT_EQ(mark(img.data(), w * int(sizeof(T)), {w, h}, speckle, area, tol, NormL1, buf.data()), StatusOk);
    return img;
}

TEST(MarkSpeckles, LineOfSpeckleValueSplitsBlobs) {
    // Two 2x3 blobs of value 5 split by a column of 0: each has 6 pixels.
    const std::vector<uint8_t> img = {5, 5, 0, 5, 5, 5, 5, 0, 5, 5, 5, 5, 0, 5, 5};
    // Each blob has 6 pixels, above area 5, so nothing changes. With area 6 both blobs are marked,
    // and the column is already 0.
    EXPECT_EQ(run<uint8_t>(img, 5, 3, 0, 5, 0), img);
    EXPECT_EQ(run<uint8_t>(img, 5, 3, 0, 6, 0), std::vector<uint8_t>(15, 0));
}

TEST(MarkSpeckles, RampIsOneRegion) {
    std::vector<uint16_t> ramp(101);
    std::iota(ramp.begin(), ramp.end(), uint16_t(0));
    // Tolerance 1 links 0..100 into one region of 101, kept at area 100 and marked at 101.
    // Tolerance 0 leaves 101 regions of one.
    EXPECT_EQ(run<uint16_t>(ramp, 101, 1, 1000, 100, 1), ramp);
    EXPECT_EQ(run<uint16_t>(ramp, 101, 1, 1000, 101, 1), std::vector<uint16_t>(101, 1000));
    EXPECT_EQ(run<uint16_t>(ramp, 101, 1, 1000, 1, 0), std::vector<uint16_t>(101, 1000));
}

TEST(MarkSpeckles, CheckerboardPixelsStandAlone) {
    std::vector<uint8_t> board(7 * 5);
    for (int i = 0; i < 35; ++i) board[std::size_t(i)] = ((i % 7) + (i / 7)) % 2 ? 10 : 20;
    // Neighbours differ by 10, so tolerance 9 leaves 35 regions of one, all marked at area 1.
    EXPECT_EQ(run<uint8_t>(board, 7, 5, 0, 1, 9), std::vector<uint8_t>(35, 0));
    EXPECT_EQ(run<uint8_t>(board, 7, 5, 0, 1, 10), board);  // linked: one region of 35
}

TEST(MarkSpeckles, NegativeToleranceAndNaN) {
    const std::vector<int16_t> flat(12, 4);
    // Tolerance -1 isolates each pixel: area 1 marks all 12, area 0 marks none.
    EXPECT_EQ(run<int16_t>(flat, 4, 3, -7, 1, -1), std::vector<int16_t>(12, -7));
    EXPECT_EQ(run<int16_t>(flat, 4, 3, -7, 0, -1), flat);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> f = {nan, nan, 1, 1};
    // The NaNs in the top row link to nothing and are marked. The two 1s form a region of 2, above
    // area 1.
    EXPECT_EQ(run<float>(f, 2, 2, 9, 1, 100), (std::vector<float>{9, 9, 1, 1}));
}

// Differences of the integer types are exact: the extremes link only by a
// tolerance covering their full distance.
TEST(MarkSpeckles, ExtremeDifferences) {
    const std::vector<uint16_t> u = {0, 65535};
    // 0 and 65535 differ by 65535: linked at that tolerance (size 2 is kept), apart one below it
    // (both marked).
    EXPECT_EQ(run<uint16_t>(u, 2, 1, 7, 1, 65535), u);
    EXPECT_EQ(run<uint16_t>(u, 2, 1, 7, 1, 65534), (std::vector<uint16_t>{7, 7}));
    const std::vector<int16_t> s = {-32768, 32767, 32767};
    // -32768 and 32767 differ by 65535, beyond 32767, so the top pixel alone is marked. The two
    // 32767s link and stay.
    EXPECT_EQ(run<int16_t>(s, 1, 3, 0, 1, 32767), (std::vector<int16_t>{0, 32767, 32767}));
    const std::vector<uint8_t> b = {0, 255, 0};
    // Tolerance 255 links all three into one region of 3, which is marked at area 3.
    EXPECT_EQ(run<uint8_t>(b, 3, 1, 7, 3, 255), (std::vector<uint8_t>{7, 7, 7}));
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(MarkSpeckles, SizeQuery) {
    int size = -1;
    EXPECT_EQ(kbriMarkSpecklesGetBufferSize({2, 3}, PixelType8u, 1, &size), StatusOk);
    // The size does not depend on pixel type: 142 for all four.
    EXPECT_EQ(size, 142);
    for (PixelTypeCode t : {PixelType16u, PixelType16s, PixelType32f}) {
        size = -1;
        EXPECT_EQ(kbriMarkSpecklesGetBufferSize({2, 3}, t, 1, &size), StatusOk);
        EXPECT_EQ(size, 142);
    }
    EXPECT_EQ(kbriMarkSpecklesGetBufferSize({165191044, 1}, PixelType8u, 1, &size), StatusOk);
    // 13 * 165191044 + 64 = 2147483636, the largest fitting width. One more pixel gives
    // 2147483649, above INT32_MAX.
    EXPECT_EQ(size, 2147483636);
    size = -1;
    EXPECT_EQ(kbriMarkSpecklesGetBufferSize({165191045, 1}, PixelType8u, 1, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriMarkSpecklesGetBufferSize({65536, 65536}, PixelType8u, 1, &size), StatusSizeTooLarge);
    // The failed queries leave size untouched.
    EXPECT_EQ(size, -1);
    // Check order: null, size, pixel type, channels.
    EXPECT_EQ(kbriMarkSpecklesGetBufferSize({0, 3}, PixelType32s, 3, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriMarkSpecklesGetBufferSize({0, 3}, PixelType32s, 3, &size), StatusBadSize);
    EXPECT_EQ(kbriMarkSpecklesGetBufferSize({2, -1}, PixelType32s, 3, &size), StatusBadSize);
    EXPECT_EQ(kbriMarkSpecklesGetBufferSize({2, 3}, PixelType32s, 3, &size), StatusBadPixelType);
    EXPECT_EQ(kbriMarkSpecklesGetBufferSize({2, 3}, PixelType8u, 3, &size), StatusUnsupportedChannels);
    EXPECT_EQ(size, -1);
}

TEST(MarkSpeckles, CheckOrder) {
    std::vector<uint16_t> img(8, 3);
    std::vector<uint8_t> buf(1024);
    const auto before = img;
    uint16_t* p = img.data();
    uint8_t* b = buf.data();
    struct Case {
        uint16_t* image;
        int step;
        ImageSize roi;
        NormCode norm;
        uint8_t* buffer;
        StatusCode want;
    };
    const Case cases[] = {
        {nullptr, 1, {0, 0}, NormInf, b, StatusNullPointer},
        {p, 1, {0, 0}, NormInf, nullptr, StatusNullPointer},
        {p, 1, {0, 2}, NormInf, b, StatusBadSize},
        {p, 1, {4, 0}, NormInf, b, StatusBadSize},
        {p, 7, {4, 2}, NormInf, b, StatusBadStep},
        {p, -8, {4, 2}, NormInf, b, StatusBadStep},
        {p, 9, {4, 2}, NormInf, b, StatusMisalignedStep},
        {p, 8, {4, 2}, NormInf, b, StatusBadNorm},
        {p, 8, {4, 2}, NormL2, b, StatusBadNorm},
        // A ROI whose buffer no query reports; the image is never reached.
        {p, 8, {165191045, 1}, NormL1, b, StatusBadStep},
        {p, INT32_MAX - 1, {165191045, 1}, NormL1, b, StatusSizeTooLarge},
        {p, INT32_MAX - 1, {65536, 32768}, NormL1, b, StatusSizeTooLarge},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kbriMarkSpeckles_16u_C1IR(c.image, c.step, c.roi, 0, 100, 1, c.norm, c.buffer), c.want);
        // No rejected call writes the image.
        EXPECT_EQ(img, before);
    }
    std::vector<uint8_t> img8(10, 3);
    EXPECT_EQ(kbriMarkSpeckles_8u_C1IR(img8.data(), 3, {4, 2}, 0, 100, 1, NormL1, b), StatusBadStep);
    // Step 5 is at least the 4-byte row width, and bytes need no alignment. Rows at 0 and 5 fit in
    // the 10 bytes.
    EXPECT_EQ(kbriMarkSpeckles_8u_C1IR(img8.data(), 5, {4, 2}, 0, 100, 1, NormL1, b), StatusOk);  // any step for bytes
    std::vector<float> imgf(8, 3);
    // 18 bytes covers 4 floats but is not a multiple of 4.
    EXPECT_EQ(kbriMarkSpeckles_32f_C1IR(imgf.data(), 18, {4, 2}, 0, 100, 1, NormL1, b), StatusMisalignedStep);
    std::vector<int16_t> imgs(8, 3);
    EXPECT_EQ(kbriMarkSpeckles_16s_C1IR(imgs.data(), 8, {4, 2}, 0, 100, 1, NormInf, b), StatusBadNorm);
}

}  // namespace
