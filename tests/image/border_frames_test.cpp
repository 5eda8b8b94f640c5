// The three frame kinds against a plain reference, for every pixel layout,
// with 32-bit and 64-bit sizes, out of place and in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/border.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// Selects both the reference rule in matchesReference and the entry point in Functions. Constant
// fills outside pixels with a value, Replicated repeats the nearest edge pixel, and Mirrored
// reflects about the edge pixels.
enum class Kind { Constant, Replicated, Mirrored };

// Reflection about the edge pixels, the edge pixel not repeated.
int64_t reflect(int64_t k, int64_t n) {
    // A one-pixel side would give a period of 0, and the modulo below would then divide by zero,
    // so every outside position reads pixel 0 instead.
    if (n == 1) return 0;
    const int64_t period = 2 * n - 2;
    // Folds k into [0, period) even for negative k, because C++ % keeps the sign of k; the upper
    // half of the period then runs back down. For n = 3 the period is 4: k = -1 gives r = 3 and
    // pixel 1, k = -2 gives pixel 2, and k = 3 gives pixel 1.
    const int64_t r = ((k % period) + period) % period;
    return r < n ? r : period - r;
}

// The replication rule: positions left of the image read column 0 and positions past it read n -
// 1, so with n = 3, k = -5 gives 0 and k = 4 gives 2.
int64_t clampTo(int64_t k, int64_t n) { return k < 0 ? 0 : (k >= n ? n - 1 : k); }

// Builds, field by field, the 64-bit size that the _L entry points take, from a 32-bit one.
ImageSizeL wide(ImageSize s) { return ImageSizeL{s.width, s.height}; }

// One channel takes the constant by value, three and four by pointer.
template <int C, class T>
auto valueArg(const T* v) {
    // if constexpr lets the deduced return type differ per instantiation: T for one channel and
    // const T* otherwise, matching the two argument shapes of the constant-frame entry points.
    if constexpr (C == 1)
        return *v;
    else
        return v;
}

// The functions of one pixel layout behind one signature per use.
// The frame copies of one layout, written out.
template <class T, int C>
struct Entries;
// Each specialization names ten entry points for one element type and channel count. These are the
// constant, edge and mirror copies plus in-place edge and mirror, each in a 32-bit-size form and
// an _L 64-bit-size form. There is no in-place constant entry.
template <>
struct Entries<uint8_t, 1> {
    static constexpr auto constant = kbr::copyWithConstFrame_8u_C1R;
    static constexpr auto constantL = kbr::copyWithConstFrame_8u_C1R_L;
    static constexpr auto edge = kbr::copyWithEdgeFrame_8u_C1R;
    static constexpr auto edgeL = kbr::copyWithEdgeFrame_8u_C1R_L;
    static constexpr auto mirror = kbr::copyWithMirrorFrame_8u_C1R;
    static constexpr auto mirrorL = kbr::copyWithMirrorFrame_8u_C1R_L;
    static constexpr auto edgeInPlace = kbr::copyWithEdgeFrame_8u_C1IR;
    static constexpr auto edgeInPlaceL = kbr::copyWithEdgeFrame_8u_C1IR_L;
    static constexpr auto mirrorInPlace = kbr::copyWithMirrorFrame_8u_C1IR;
    static constexpr auto mirrorInPlaceL = kbr::copyWithMirrorFrame_8u_C1IR_L;
};
template <>
struct Entries<uint8_t, 3> {
    static constexpr auto constant = kbr::copyWithConstFrame_8u_C3R;
    static constexpr auto constantL = kbr::copyWithConstFrame_8u_C3R_L;
    static constexpr auto edge = kbr::copyWithEdgeFrame_8u_C3R;
    static constexpr auto edgeL = kbr::copyWithEdgeFrame_8u_C3R_L;
    static constexpr auto mirror = kbr::copyWithMirrorFrame_8u_C3R;
    static constexpr auto mirrorL = kbr::copyWithMirrorFrame_8u_C3R_L;
    static constexpr auto edgeInPlace = kbr::copyWithEdgeFrame_8u_C3IR;
    static constexpr auto edgeInPlaceL = kbr::copyWithEdgeFrame_8u_C3IR_L;
    static constexpr auto mirrorInPlace = kbr::copyWithMirrorFrame_8u_C3IR;
    static constexpr auto mirrorInPlaceL = kbr::copyWithMirrorFrame_8u_C3IR_L;
};
template <>
struct Entries<uint8_t, 4> {
    static constexpr auto constant = kbr::copyWithConstFrame_8u_C4R;
    static constexpr auto constantL = kbr::copyWithConstFrame_8u_C4R_L;
    static constexpr auto edge = kbr::copyWithEdgeFrame_8u_C4R;
    static constexpr auto edgeL = kbr::copyWithEdgeFrame_8u_C4R_L;
    static constexpr auto mirror = kbr::copyWithMirrorFrame_8u_C4R;
    static constexpr auto mirrorL = kbr::copyWithMirrorFrame_8u_C4R_L;
    static constexpr auto edgeInPlace = kbr::copyWithEdgeFrame_8u_C4IR;
    static constexpr auto edgeInPlaceL = kbr::copyWithEdgeFrame_8u_C4IR_L;
    static constexpr auto mirrorInPlace = kbr::copyWithMirrorFrame_8u_C4IR;
    static constexpr auto mirrorInPlaceL = kbr::copyWithMirrorFrame_8u_C4IR_L;
};
template <>
struct Entries<int16_t, 1> {
    static constexpr auto constant = kbr::copyWithConstFrame_16s_C1R;
    static constexpr auto constantL = kbr::copyWithConstFrame_16s_C1R_L;
    static constexpr auto edge = kbr::copyWithEdgeFrame_16s_C1R;
    static constexpr auto edgeL = kbr::copyWithEdgeFrame_16s_C1R_L;
    static constexpr auto mirror = kbr::copyWithMirrorFrame_16s_C1R;
    static constexpr auto mirrorL = kbr::copyWithMirrorFrame_16s_C1R_L;
    static constexpr auto edgeInPlace = kbr::copyWithEdgeFrame_16s_C1IR;
    static constexpr auto edgeInPlaceL = kbr::copyWithEdgeFrame_16s_C1IR_L;
    static constexpr auto mirrorInPlace = kbr::copyWithMirrorFrame_16s_C1IR;
    static constexpr auto mirrorInPlaceL = kbr::copyWithMirrorFrame_16s_C1IR_L;
};
template <>
struct Entries<int16_t, 3> {
    static constexpr auto constant = kbr::copyWithConstFrame_16s_C3R;
    static constexpr auto constantL = kbr::copyWithConstFrame_16s_C3R_L;
    static constexpr auto edge = kbr::copyWithEdgeFrame_16s_C3R;
    static constexpr auto edgeL = kbr::copyWithEdgeFrame_16s_C3R_L;
    static constexpr auto mirror = kbr::copyWithMirrorFrame_16s_C3R;
    static constexpr auto mirrorL = kbr::copyWithMirrorFrame_16s_C3R_L;
    static constexpr auto edgeInPlace = kbr::copyWithEdgeFrame_16s_C3IR;
    static constexpr auto edgeInPlaceL = kbr::copyWithEdgeFrame_16s_C3IR_L;
    static constexpr auto mirrorInPlace = kbr::copyWithMirrorFrame_16s_C3IR;
    static constexpr auto mirrorInPlaceL = kbr::copyWithMirrorFrame_16s_C3IR_L;
};
template <>
struct Entries<int16_t, 4> {
    static constexpr auto constant = kbr::copyWithConstFrame_16s_C4R;
    static constexpr auto constantL = kbr::copyWithConstFrame_16s_C4R_L;
    static constexpr auto edge = kbr::copyWithEdgeFrame_16s_C4R;
    static constexpr auto edgeL = kbr::copyWithEdgeFrame_16s_C4R_L;
    static constexpr auto mirror = kbr::copyWithMirrorFrame_16s_C4R;
    static constexpr auto mirrorL = kbr::copyWithMirrorFrame_16s_C4R_L;
    static constexpr auto edgeInPlace = kbr::copyWithEdgeFrame_16s_C4IR;
    static constexpr auto edgeInPlaceL = kbr::copyWithEdgeFrame_16s_C4IR_L;
    static constexpr auto mirrorInPlace = kbr::copyWithMirrorFrame_16s_C4IR;
    static constexpr auto mirrorInPlaceL = kbr::copyWithMirrorFrame_16s_C4IR_L;
};
template <>
struct Entries<float, 1> {
    static constexpr auto constant = kbr::copyWithConstFrame_32f_C1R;
    static constexpr auto constantL = kbr::copyWithConstFrame_32f_C1R_L;
    static constexpr auto edge = kbr::copyWithEdgeFrame_32f_C1R;
    static constexpr auto edgeL = kbr::copyWithEdgeFrame_32f_C1R_L;
    static constexpr auto mirror = kbr::copyWithMirrorFrame_32f_C1R;
    static constexpr auto mirrorL = kbr::copyWithMirrorFrame_32f_C1R_L;
    static constexpr auto edgeInPlace = kbr::copyWithEdgeFrame_32f_C1IR;
    static constexpr auto edgeInPlaceL = kbr::copyWithEdgeFrame_32f_C1IR_L;
    static constexpr auto mirrorInPlace = kbr::copyWithMirrorFrame_32f_C1IR;
    static constexpr auto mirrorInPlaceL = kbr::copyWithMirrorFrame_32f_C1IR_L;
};
template <>
struct Entries<float, 3> {
    static constexpr auto constant = kbr::copyWithConstFrame_32f_C3R;
    static constexpr auto constantL = kbr::copyWithConstFrame_32f_C3R_L;
    static constexpr auto edge = kbr::copyWithEdgeFrame_32f_C3R;
    static constexpr auto edgeL = kbr::copyWithEdgeFrame_32f_C3R_L;
    static constexpr auto mirror = kbr::copyWithMirrorFrame_32f_C3R;
    static constexpr auto mirrorL = kbr::copyWithMirrorFrame_32f_C3R_L;
    static constexpr auto edgeInPlace = kbr::copyWithEdgeFrame_32f_C3IR;
    static constexpr auto edgeInPlaceL = kbr::copyWithEdgeFrame_32f_C3IR_L;
    static constexpr auto mirrorInPlace = kbr::copyWithMirrorFrame_32f_C3IR;
    static constexpr auto mirrorInPlaceL = kbr::copyWithMirrorFrame_32f_C3IR_L;
};
template <>
struct Entries<float, 4> {
    static constexpr auto constant = kbr::copyWithConstFrame_32f_C4R;
    static constexpr auto constantL = kbr::copyWithConstFrame_32f_C4R_L;
    static constexpr auto edge = kbr::copyWithEdgeFrame_32f_C4R;
    static constexpr auto edgeL = kbr::copyWithEdgeFrame_32f_C4R_L;
    static constexpr auto mirror = kbr::copyWithMirrorFrame_32f_C4R;
    static constexpr auto mirrorL = kbr::copyWithMirrorFrame_32f_C4R_L;
    static constexpr auto edgeInPlace = kbr::copyWithEdgeFrame_32f_C4IR;
    static constexpr auto edgeInPlaceL = kbr::copyWithEdgeFrame_32f_C4IR_L;
    static constexpr auto mirrorInPlace = kbr::copyWithMirrorFrame_32f_C4IR;
    static constexpr auto mirrorInPlaceL = kbr::copyWithMirrorFrame_32f_C4IR_L;
};

template <class T, int C>
struct Functions {
    using E = Entries<T, C>;
    // Picks the 32-bit or _L form. Only the sizes are widened; the steps, top t and left l pass
    // unchanged. v goes through valueArg, so one-channel layouts read only v[0].
    static StatusCode constant(bool isLong, const T* s, int ss, ImageSize sz, T* d, int ds, ImageSize dz, int t, int l,
                               const T* v) {
        return isLong ? E::constantL(s, ss, wide(sz), d, ds, wide(dz), t, l, valueArg<C>(v))
                      : E::constant(s, ss, sz, d, ds, dz, t, l, valueArg<C>(v));
    }
    static StatusCode copy(Kind k, bool isLong, const T* s, int ss, ImageSize sz, T* d, int ds, ImageSize dz, int t,
                           int l) {
        // Any kind other than Replicated takes the mirror entry point; checkLayout reaches this
        // only with Replicated or Mirrored.
        if (k == Kind::Replicated)
            return isLong ? E::edgeL(s, ss, wide(sz), d, ds, wide(dz), t, l) : E::edge(s, ss, sz, d, ds, dz, t, l);
        return isLong ? E::mirrorL(s, ss, wide(sz), d, ds, wide(dz), t, l) : E::mirror(s, ss, sz, d, ds, dz, t, l);
    }
    // p points at the source region already placed inside the destination image. One step
    // therefore serves both, and the frame is written around it in the same buffer.
    static StatusCode inPlace(Kind k, bool isLong, T* p, int step, ImageSize sz, ImageSize dz, int t, int l) {
        if (k == Kind::Replicated)
            return isLong ? E::edgeInPlaceL(p, step, wide(sz), wide(dz), t, l) : E::edgeInPlace(p, step, sz, dz, t, l);
        return isLong ? E::mirrorInPlaceL(p, step, wide(sz), wide(dz), t, l) : E::mirrorInPlace(p, step, sz, dz, t, l);
    }
};

struct Frame {
    int w, h, top, left, right, bottom;
    ImageSize src() const { return {w, h}; }
    // The destination size is the source plus the frame on each side; for example, w 5 with left 1
    // and right 7 gives width 13.
    ImageSize dst() const { return {left + w + right, top + h + bottom}; }
    // Text for SCOPED_TRACE, so that a failing assertion names the frame it ran on.
    std::string describe() const {
        return "src " + std::to_string(w) + "x" + std::to_string(h) + " top " + std::to_string(top) + " left " +
               std::to_string(left) + " right " + std::to_string(right) + " bottom " + std::to_string(bottom);
    }
};

// Frame sides for an image side n: none, one pixel, n-1, n, 2n and 7.
std::vector<int> sides(int n) { return {0, 1, n - 1, n, 2 * n, 7}; }

// Every width and height of the table, each with twelve frame combinations
// that give every side each value of the table.
std::vector<Frame> frameTable() {
    std::vector<Frame> frames;
    // The 5 x 5 width and height pairs at 12 frames each give 300 frames in the table.
    const int dims[] = {1, 2, 3, 5, 17};
    for (int w : dims)
        for (int h : dims) {
            // For n = 1 the side table is {0, 1, 0, 1, 2, 7}, since n - 1 is 0 and 2n is 2.
            const auto sw = sides(w), sh = sides(h);
            for (int i = 0; i < 6; ++i)
                for (int shift : {3, 1})
                    frames.push_back({w, h, sh[(i + 1) % 6], sw[i], sw[(i + shift) % 6], sh[(i + shift + 2) % 6]});
        }
    return frames;
}

// True when dst holds the reference frame around src.
template <class T>
bool matchesReference(Kind kind, const TestImage<T>& src, const TestImage<T>& dst, const Frame& f, const T* value,
                      int srcOffsetX = 0, int srcOffsetY = 0) {
    const int c = src.channels();
    const ImageSize dz = f.dst();
    for (int y = 0; y < dz.height; ++y)
        for (int x = 0; x < dz.width; ++x) {
            // Source coordinates of destination pixel (x, y); a negative value, or one at or past
            // w or h, marks a frame pixel.
            const int64_t sx = x - f.left, sy = y - f.top;
            const bool inside = sx >= 0 && sx < f.w && sy >= 0 && sy < f.h;
            const T* expect;
            // Inside pixels of a constant frame fall through to the reflect branch. That branch
            // returns sx and sy unchanged for 0 <= k < n, so these pixels are compared against the
            // source pixel itself. srcOffsetX and srcOffsetY are added only after the clamp or
            // reflection.
            if (kind == Kind::Constant && !inside)
                expect = value;
            else if (kind == Kind::Replicated)
                expect = src.pixel(int(clampTo(sx, f.w)) + srcOffsetX, int(clampTo(sy, f.h)) + srcOffsetY);
            else
                expect = src.pixel(int(reflect(sx, f.w)) + srcOffsetX, int(reflect(sy, f.h)) + srcOffsetY);
            // Compares the raw bytes of all c channels, so NaN payloads and -0 must match bit for
            // bit; the first mismatch ends the scan.
            if (std::memcmp(dst.pixel(x, y), expect, sizeof(T) * c) != 0) return false;
        }
    return true;
}

template <class T>
bool sameBytes(const TestImage<T>& a, const TestImage<T>& b) {
    return a.sameRoi(b);
}

template <class T, int C>
void checkLayout(Kind kind) {
    using F = Functions<T, C>;
    // The seed depends on C and sizeof(T), so the nine layouts draw different data while each
    // rerun of a layout draws the same.
    Rng rng(0x626f72646572ull + C * 7 + sizeof(T));
    for (const Frame& f : frameTable()) {
        SCOPED_TRACE(f.describe());
        const int pad = int(rng.uniformInt(0, 3)) * int(sizeof(T)) * C + 16;
        // Offsets off 16-byte boundaries, on the element grid.
        const int align = int(rng.uniformInt(0, 15 / int(sizeof(T)))) * int(sizeof(T));
        // The destination draws its own offset, so source and destination are misaligned
        // independently; for float the choices are 0, 4, 8 or 12 bytes, and for uint8_t any of 0
        // to 15.
        const int dstAlign = int(rng.uniformInt(0, 15 / int(sizeof(T)))) * int(sizeof(T));
        TestImage<T> src(f.w, f.h, C, 0, pad, align);
        src.fillRandom(rng);
        T value[4];
        // Values 0 to 120 are exact in uint8_t, int16_t and float. All four are filled so that
        // three- and four-channel frames compare a full pixel, while one channel uses only
        // value[0].
        for (T& v : value) v = T(rng.uniformInt(0, 120));
        const ImageSize dz = f.dst();

        // One destination per size form, with the same geometry and offset, so the two results can
        // be compared byte for byte after the loop.
        TestImage<T> dst32(dz.width, dz.height, C, 0, pad + 8 * int(sizeof(T)), dstAlign);
        TestImage<T> dst64(dz.width, dz.height, C, 0, pad + 8 * int(sizeof(T)), dstAlign);
        for (bool isLong : {false, true}) {
            TestImage<T>& dst = isLong ? dst64 : dst32;
            const StatusCode st = kind == Kind::Constant
                                      ? F::constant(isLong, src.roi(), src.stepInt(), f.src(), dst.roi(), dst.stepInt(),
                                                    dz, f.top, f.left, value)
                                      : F::copy(kind, isLong, src.roi(), src.stepInt(), f.src(), dst.roi(),
                                                dst.stepInt(), dz, f.top, f.left);
            ASSERT_EQ(st, StatusOk) << "long form " << isLong;
            ASSERT_TRUE(dst.guardsIntact()) << "long form " << isLong;
            ASSERT_TRUE(matchesReference(kind, src, dst, f, value)) << "long form " << isLong;
        }
        // The 32-bit and 64-bit forms must produce identical images; dst32 then serves as the
        // expected image for the in-place pass.
        ASSERT_TRUE(sameBytes(dst32, dst64));
        // Entries has no in-place constant entry, so constant frames stop here.
        if (kind == Kind::Constant) continue;

        // In place, through the in-place forms and through equal pointers:
        // the same bytes as out of place, the source region untouched.
        for (int way = 0; way < 4; ++way) {
            // Ways 0 and 1 use the in-place entry points, and ways 2 and 3 use the copy entry
            // point with p as both source and destination; odd ways use the _L form.
            const bool isLong = way % 2 != 0;
            TestImage<T> img(dz.width, dz.height, C, 0, pad, align);
            // Places the source rows at (left, top) inside img. The frame area is not written
            // here, so the call must write every frame pixel itself to match dst32.
            for (int y = 0; y < f.h; ++y) std::memcpy(img.pixel(f.left, f.top + y), src.row(y), size_t(src.rowBytes()));
            T* p = img.pixel(f.left, f.top);
            const StatusCode st = way < 2 ? F::inPlace(kind, isLong, p, img.stepInt(), f.src(), dz, f.top, f.left)
                                          : F::copy(kind, isLong, p, 0, f.src(), p, img.stepInt(), dz, f.top, f.left);
            ASSERT_EQ(st, StatusOk) << "in place, way " << way;
            ASSERT_TRUE(img.guardsIntact()) << "in place, way " << way;
            // Matching the out-of-place bytes also shows that the interior rows were not
            // overwritten while the frame was read from them.
            ASSERT_TRUE(sameBytes(img, dst32)) << "in place, way " << way;
        }
    }
}

// Covers nine layouts: three element types, each with one, three and four channels.
void checkAllLayouts(Kind kind) {
    checkLayout<uint8_t, 1>(kind);
    checkLayout<uint8_t, 3>(kind);
    checkLayout<uint8_t, 4>(kind);
    checkLayout<int16_t, 1>(kind);
    checkLayout<int16_t, 3>(kind);
    checkLayout<int16_t, 4>(kind);
    checkLayout<float, 1>(kind);
    checkLayout<float, 3>(kind);
    checkLayout<float, 4>(kind);
}

TEST(BorderFrames, ConstantMatchesReference) { checkAllLayouts(Kind::Constant); }
TEST(BorderFrames, ReplicatedMatchesReference) { checkAllLayouts(Kind::Replicated); }
TEST(BorderFrames, MirroredMatchesReference) { checkAllLayouts(Kind::Mirrored); }

// The 8u constant row kernels under their own names, 32-bit and 64-bit
// counts, the value by value (one channel) or by pointer.
TEST(BorderFrames, ConstantRowKernels) {
    Rng rng(21);
    // A 19x4 source with top 2, left 5, right 9 and bottom 3 gives a 33x9 destination.
    const Frame f{19, 4, 2, 5, 9, 3};
    const uint8_t value[4] = {201, 202, 203, 204};
    for (int c : {1, 3, 4})
        for (bool isLong : {false, true}) {
            // The last arguments, 3 here and 5 for the destination, are odd byte offsets, so
            // neither image starts on a word boundary.
            TestImage<uint8_t> src(f.w, f.h, c, 0, 16, 3);
            src.fillRandom(rng);
            const ImageSize dz = f.dst();
            TestImage<uint8_t> dst(dz.width, dz.height, c, 0, 24, 5);
            const uint8_t* s = src.roi();
            uint8_t* d = dst.roi();
            const int ss = src.stepInt(), ds = dst.stepInt();
            // The six branches cover one, three and four channels in both count widths, and only
            // one channel passes value[0] by value. These kernels' return values are not checked,
            // only the bytes they write.
            if (c == 1 && !isLong)
                kbr::constFrameRows_8u_C1(s, ss, f.w, f.h, d, ds, dz.width, dz.height, f.top, f.left, value[0]);
            else if (c == 1)
                kbr::constFrameRows_8u_C1_L(s, ss, f.w, f.h, d, ds, dz.width, dz.height, f.top, f.left, value[0]);
            else if (c == 3 && !isLong)
                kbr::constFrameRows_8u_C3(s, ss, f.w, f.h, d, ds, dz.width, dz.height, f.top, f.left, value);
            else if (c == 3)
                kbr::constFrameRows_8u_C3_L(s, ss, f.w, f.h, d, ds, dz.width, dz.height, f.top, f.left, value);
            else if (!isLong)
                kbr::constFrameRows_8u_C4(s, ss, f.w, f.h, d, ds, dz.width, dz.height, f.top, f.left, value);
            else
                kbr::constFrameRows_8u_C4_L(s, ss, f.w, f.h, d, ds, dz.width, dz.height, f.top, f.left, value);
            EXPECT_TRUE(dst.guardsIntact()) << c << " channels, long " << isLong;
            EXPECT_TRUE(matchesReference(Kind::Constant, src, dst, f, value)) << c << " channels, long " << isLong;
        }
}

// One-row images whose pixels are their column numbers show the column each
// frame pixel reads.
std::vector<int> mirroredColumns(int w, int left, int right, bool isLong) {
    // Source step w and destination step dz.width are the exact row lengths, and top 0 keeps the
    // call to the single row.
    std::vector<uint8_t> src(static_cast<size_t>(w));
    // 0xEE marks bytes the call did not write, so a skipped frame pixel shows up as 238 in the
    // result.
    std::vector<uint8_t> dst(static_cast<size_t>(left + w + right), 0xEE);
    for (int i = 0; i < w; ++i) src[size_t(i)] = uint8_t(i);
    const ImageSize sz{w, 1}, dz{left + w + right, 1};
    const StatusCode st =
        isLong ? kbr::copyWithMirrorFrame_8u_C1R_L(src.data(), w, wide(sz), dst.data(), dz.width, wide(dz), 0, left)
               : kbr::copyWithMirrorFrame_8u_C1R(src.data(), w, sz, dst.data(), dz.width, dz, 0, left);
    EXPECT_EQ(st, StatusOk);
    return std::vector<int>(dst.begin(), dst.end());
}

TEST(BorderFrames, MirroredWorkedRows) {
    struct Case {
        int w, left, right;
        std::vector<int> columns;
    };
    // Each expected row equals reflect(x - left, w) for every x. For example, w 3 with left 7
    // reads columns 1, 2, 1, 0, 1, 2, 1 before the image's 0, 1, 2, so a frame wider than the
    // image wraps through several periods. With w 1, every pixel is column 0.
    const Case cases[] = {
        {3, 7, 0, {1, 2, 1, 0, 1, 2, 1, 0, 1, 2}},
        {2, 3, 0, {1, 0, 1, 0, 1}},
        {3, 5, 5, {1, 0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1}},
        {2, 3, 2, {1, 0, 1, 0, 1, 0, 1}},
        {2, 3, 3, {1, 0, 1, 0, 1, 0, 1, 0}},
        {5, 2, 2, {2, 1, 0, 1, 2, 3, 4, 3, 2}},
        {3, 4, 0, {0, 1, 2, 1, 0, 1, 2}},
        {1, 3, 2, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        for (bool isLong : {false, true})
            EXPECT_EQ(mirroredColumns(c.w, c.left, c.right, isLong), c.columns)
                << "w " << c.w << " left " << c.left << " right " << c.right << " long " << isLong;
}

TEST(BorderFrames, MirroredRowsFromTheTop) {
    // top = 2H-2 starts at row 0; top = H-1 starts at row H-1 and counts down.
    const int h = 4;
    std::vector<uint8_t> src(static_cast<size_t>(h));
    for (int i = 0; i < h; ++i) src[size_t(i)] = uint8_t(i);
    // With h = 4 the period is 6. Top 6 gives reflect(-6, 4), which is r 0 and row 0. Top 3 gives
    // reflect(-3, 4), which is r 3 and row 3, and then rows 2 and 1 as y grows.
    for (int top : {2 * h - 2, h - 1}) {
        std::vector<uint8_t> dst(size_t(top + h));
        // Width 1 with a step of 1 byte makes each image a single column, so dst[y] is row y.
        ASSERT_EQ(kbr::copyWithMirrorFrame_8u_C1R(src.data(), 1, {1, h}, dst.data(), 1, {1, top + h}, top, 0),
                  StatusOk);
        for (int y = 0; y < top + h; ++y) EXPECT_EQ(dst[size_t(y)], reflect(y - top, h)) << "top " << top;
        EXPECT_EQ(dst[0], top == h - 1 ? h - 1 : 0);
    }
}

TEST(BorderFrames, ConstantValueBits) {
    // 16u 65535 and 16s -1 give the same bits; float frames keep -0 and NaN.
    const uint16_t src16[4] = {1, 2, 3, 4};
    uint16_t a[16], b[16];
    // A 2x2 source with step 4 bytes goes into a 4x4 destination with step 8 bytes at top 1, left
    // 1, leaving one pixel of frame on every side.
    ASSERT_EQ(kbr::copyWithConstFrame_16u_C1R(src16, 4, {2, 2}, a, 8, {4, 4}, 1, 1, 65535), StatusOk);
    ASSERT_EQ(kbr::copyWithConstFrame_16s_C1R(reinterpret_cast<const int16_t*>(src16), 4, {2, 2},
                                              reinterpret_cast<int16_t*>(b), 8, {4, 4}, 1, 1, -1),
              StatusOk);
    // 65535 and -1 both have the bit pattern 0xFFFF, so the two images must agree byte for byte.
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(a[0], 0xFFFF);
    // Index 5 is row 1, column 1 of the 4-wide destination, which holds the first source pixel.
    EXPECT_EQ(a[5], 1);

    const uint32_t bits[] = {0x80000000u, 0x7FC12345u, 0xFFFFFFFFu};
    for (uint32_t pattern : bits) {
        float value;
        std::memcpy(&value, &pattern, 4);
        const float src[1] = {1.0f};
        float dst[9];
        // A 1x1 source sits in a 3x3 destination with a step of 12 bytes. Index 4 is the centre
        // and holds the source value 1.0f, and the other eight pixels hold the pattern.
        ASSERT_EQ(kbr::copyWithConstFrame_32f_C1R(src, 4, {1, 1}, dst, 12, {3, 3}, 1, 1, value), StatusOk);
        ASSERT_EQ(kbr::copyWithConstFrame_32f_C1R_L(src, 4, {1, 1}, dst, 12, {3, 3}, 1, 1, value), StatusOk);
        for (int i = 0; i < 9; ++i) {
            uint32_t got;
            std::memcpy(&got, &dst[i], 4);
            EXPECT_EQ(got, i == 4 ? 0x3F800000u : pattern) << i;
        }
    }
}

TEST(BorderFrames, StepsSmallerThanRowsAreUsedAsGiven) {
    // The steps are not compared with the rows: overlapping source rows are
    // read where the step puts them.
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    uint8_t dst[3 * 4];
    std::memset(dst, 0, sizeof dst);
    // A source step of 1 with width 4 makes row y start at src + y, so the three rows overlap.
    // Equal sizes with top 0 and left 0 leave no frame, so the value 9 is never written.
    ASSERT_EQ(kbr::copyWithConstFrame_8u_C1R(src, 1, {4, 3}, dst, 4, {4, 3}, 0, 0, 9), StatusOk);
    const uint8_t expect[12] = {1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(dst, expect, sizeof dst), 0);
}

}  // namespace
