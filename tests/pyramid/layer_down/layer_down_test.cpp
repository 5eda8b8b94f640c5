// The down-sampling layer and its state: sizes and layout against the block,
// the taps, the statuses, and every form's output bit for bit against a
// reference (the scalar references of the smoothing kernels, the fused 8u
// path's included, followed by the resampling written out, and the small
// path computed directly).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "pyramid/down/decimate_reference.h"
#include "pyramid/down/integer_reference.h"
#include "pyramid/down/reference_32f.h"
#include "pyramid/layer_down.h"
#include "pyramid/pyramid.h"
#include "support/caller_block.h"

namespace {

using kbr::LayerDownStateRecord;

// Declared only, so each form used below must be one of the specialisations the FORM macro writes;
// an unlisted pixel type or channel count fails to compile.
template <class T, int C>
struct Form;

// Expands to the specialisation of one pixel type and channel count: the GetSize, Init and layer
// entry points as constexpr function pointers, and Tap, the element type of the taps given to Init
// (int16_t for the integer forms, float for 32f).
#define FORM(T, C, SIZE, INIT, LAYER, TAP)                                                                      \
    template <>                                                                                                    \
    struct Form<T, C> {                                                                                            \
        using Tap = TAP;                                                                                           \
        static constexpr auto size = SIZE;                                                                         \
        static constexpr auto init = INIT;                                                                         \
        static constexpr auto layer = LAYER;                                                                       \
    };
// Six forms: 8u, 16u and 32f, each with one and three channels; every test below reaches the entry
// points through these.
FORM(uint8_t, 1, kbriPyramidLayerDownGetSize_8u_C1R, kbriPyramidLayerDownInit_8u_C1R,
     kbriPyramidLayerDown_8u_C1R, int16_t)
FORM(uint8_t, 3, kbriPyramidLayerDownGetSize_8u_C3R, kbriPyramidLayerDownInit_8u_C3R,
     kbriPyramidLayerDown_8u_C3R, int16_t)
FORM(uint16_t, 1, kbriPyramidLayerDownGetSize_16u_C1R, kbriPyramidLayerDownInit_16u_C1R,
     kbriPyramidLayerDown_16u_C1R, int16_t)
FORM(uint16_t, 3, kbriPyramidLayerDownGetSize_16u_C3R, kbriPyramidLayerDownInit_16u_C3R,
     kbriPyramidLayerDown_16u_C3R, int16_t)
FORM(float, 1, kbriPyramidLayerDownGetSize_32f_C1R, kbriPyramidLayerDownInit_32f_C1R,
     kbriPyramidLayerDown_32f_C1R, float)
FORM(float, 3, kbriPyramidLayerDownGetSize_32f_C3R, kbriPyramidLayerDownInit_32f_C3R,
     kbriPyramidLayerDown_32f_C3R, float)
#undef FORM

constexpr uint8_t kGuard = 0x5A;

// A state block of exactly the reported size at a chosen offset, guarded on
// both sides.
template <class T, int C>
struct StateBlock {
    // Holds the block with kPad guard bytes on each side and 32 more for alignment. For offsets
    // below 32 the block starts at most kPad + 31 + 31 bytes in, so at least 34 guard bytes remain
    // behind it.
    std::vector<uint8_t> storage;
    std::vector<uint8_t> work;
    // Start of the state block inside storage; record, inside and guardsIntact all measure from
    // here.
    uint8_t* block = nullptr;
    // The sizes GetSize reported; guardsIntact treats every byte past block + size, and every work
    // byte outside bufSize, as forbidden to Init and the layer.
    int size = 0, bufSize = 0;
    // The state pointer Init returns, passed to every layer call on this block.
    PyramidLayerDownState* state = nullptr;
    static constexpr int kPad = 64;

    // Places the block on a 32-byte boundary and then offset bytes further. For example, if
    // storage.data() + kPad lies 20 bytes past a boundary, 12 bytes reach it, and offset 5 leaves
    // the block 5 bytes past a boundary. A failing GetSize is only recorded as a test failure; the
    // status returned is Init's, for callers to compare.
    StatusCode build(ImageSize roi, float rate, const std::vector<typename Form<T, C>::Tap>& kernel, int offset = 0) {
        const StatusCode sized = Form<T, C>::size(roi, rate, int(kernel.size()), &size, &bufSize);
        EXPECT_EQ(sized, StatusOk);
        storage.assign(std::size_t(size) + 2 * kPad + 32, kGuard);
        auto base = reinterpret_cast<std::uintptr_t>(storage.data()) + kPad;
        block = storage.data() + (kPad + (32 - base % 32) % 32 + offset);
        // Init's work buffer between guards, at an odd address.
        work.assign(std::size_t(bufSize) + 2 * kPad + 1, kGuard);
        // A bufSize of 0 passes a null work pointer. The 2 before the block is the mode argument,
        // passed the same way by every test here.
        return Form<T, C>::init(&state, roi, rate, kernel.data(), int(kernel.size()), 2, block,
                                bufSize > 0 ? work.data() + kPad + 1 : nullptr);
    }
    // Copies the record from the block's first bytes with memcpy, so it reads the same at any
    // block offset; pointer fields in the copy still lead into the state's memory.
    LayerDownStateRecord record() const {
        LayerDownStateRecord s;
        std::memcpy(&s, block, sizeof s);
        return s;
    }
    // True when the bytes [p, p + bytes) lie within the block's reported size; used to show that
    // Init placed each region of the state inside the block at any offset.
    bool inside(const void* p, std::size_t bytes = 1) const {
        auto* b = static_cast<const uint8_t*>(p);
        return b >= block && b + bytes <= block + size;
    }
    // Every storage byte before and after the block, and every work byte outside the range handed
    // to Init, must still hold kGuard; a stray write of the value kGuard itself goes unseen.
    bool guardsIntact() const {
        for (const uint8_t* p = storage.data(); p < block; ++p)
            if (*p != kGuard) return false;
        for (const uint8_t* p = block + size; p < storage.data() + storage.size(); ++p)
            if (*p != kGuard) return false;
        // Init writes its work buffer from the first byte on, never around it.
        for (std::size_t i = 0; i < work.size(); ++i)
            if ((i < kPad + 1 || i >= kPad + 1 + std::size_t(bufSize)) && work[i] != kGuard) return false;
        return true;
    }
};

// An image of w x h pixels of C channels with padding behind each row.
template <class T, int C>
struct Image {
    // Example: w 5, C 3, 16u and 3 padding elements give a step of (15 + 3) * 2 = 36 bytes.
    int w, h, step;  // step in bytes
    std::vector<uint8_t> bytes;
    // Every byte, padding and the 16 tail bytes included, starts as fill, so writes past a row's C
    // * w elements show up as changed guard bytes.
    Image(int w_, int h_, int padElems = 3, uint8_t fill = kGuard) : w(w_), h(h_) {
        step = int((std::size_t(w) * C + padElems) * sizeof(T));
        bytes.assign(std::size_t(step) * h + 16, fill);
    }
    // Row y begins y * step bytes in; the typed pointer relies on the step being a multiple of
    // sizeof(T), which the constructor's formula gives.
    T* row(int y) { return reinterpret_cast<T*>(bytes.data() + std::size_t(y) * step); }
    const T* row(int y) const { return reinterpret_cast<const T*>(bytes.data() + std::size_t(y) * step); }
    // Element x of channel c in row y; the arguments go row first, unlike kbrtest::TestImage::at
    // used in fusedReference.
    T& at(int y, int x, int c) { return row(y)[x * C + c]; }
    // Fills only the C * w pixel elements of each row and leaves the padding at its fill. Floats
    // fall in [-2, 300), so some are negative; integers cover the type's whole range.
    void randomFill(std::mt19937& rng) {
        for (int y = 0; y < h; ++y)
            for (int e = 0; e < w * C; ++e) {
                if constexpr (std::is_same_v<T, float>) row(y)[e] = std::uniform_real_distribution<float>(-2, 300)(rng);
                else row(y)[e] = T(rng() % (std::is_same_v<T, uint8_t> ? 256 : 65536));
            }
    }
};

// ---------------------------------------------------------------------------
// References written from the layer's rules
// ---------------------------------------------------------------------------

int64_t mirror(int64_t i, int64_t n) {
    // A one-pixel side maps every index to 0; without this return the loop would map i to -i and
    // back forever. Otherwise indexes reflect about the edges without repeating them, as often as
    // needed: for n 4, -1 gives 1, 4 gives 2, and 7 gives -1 and then 1.
    if (n == 1) return 0;
    while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
}

// The intermediate element of the smoothing: int16_t for 8u, int32_t for 16u, float for 32f. The
// references below produce it, and toPixel turns it into a pixel.
template <class T>
using InterOf = std::conditional_t<std::is_same_v<T, float>, float,
                                   std::conditional_t<std::is_same_v<T, uint8_t>, int16_t, int32_t>>;

// The small path: per-product shifts, rows then columns, the final shift.
template <class T, int C, class Tap>
std::vector<InterOf<T>> smallReference(const Image<T, C>& src, const std::vector<Tap>& taps) {
    // Rows then columns of the mirrored source with the state's normalised taps; each product is
    // shifted by ps before the row sum, and the column sum is shifted by s at the end. Example, 8u
    // with taps 512 2048 3072 2048 512 on a flat 100: the row sum is 200 + 800 + 1200 + 800 + 200
    // = 3200 and the column sum is 8192 * 3200 = 26214400. With 16384 added and a shift of 15, the
    // element is 800.
    const int k = int(taps.size()), r = k / 2, w = src.w, h = src.h;
    std::vector<InterOf<T>> out(std::size_t(w) * h * C);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < C; ++c) {
                const auto px = [&](int yy, int xx) {
                    return src.row(int(mirror(yy, h)))[mirror(xx, w) * C + c];
                };
                InterOf<T> result;
                // Each sum starts from its first product instead of from zero and adds the rest in
                // tap order, so the float result follows one fixed order of operations.
                if constexpr (std::is_same_v<T, float>) {
                    float v = 0;
                    for (int m = 0; m < k; ++m) {
                        float hm = taps[0] * px(y + m - r, x - r);
                        for (int l = 1; l < k; ++l) hm = hm + taps[l] * px(y + m - r, x + l - r);
                        v = m == 0 ? taps[0] * hm : v + taps[m] * hm;
                    }
                    result = v;
                } else {
                    // ps is the per-product shift and s the final shift: 8 and 15 for 8u, 10 and
                    // 11 for 16u.
                    const int ps = std::is_same_v<T, uint16_t> ? 10 : 8, s = std::is_same_v<T, uint16_t> ? 11 : 15;
                    int64_t v = 0;
                    for (int m = 0; m < k; ++m) {
                        int64_t hm = 0;
                        // Each product is shifted on its own before the sum, so a negative product
                        // rounds toward minus infinity: (-3 * 100) >> 8 is -2.
                        for (int l = 0; l < k; ++l) hm += (int32_t(taps[l]) * int32_t(px(y + m - r, x + l - r))) >> ps;
                        v += int64_t(taps[m]) * hm;
                    }
                    // Keeps the low 32 bits of the 64-bit sum, so a column sum beyond the int32
                    // range wraps as in a 32-bit accumulator.
                    const int32_t v32 = int32_t(uint32_t(uint64_t(v)));
                    // The one-channel forms add half of 1 << s before the shift and so round to
                    // nearest; the three-channel forms add nothing and round toward minus
                    // infinity. The addition is done unsigned, so it wraps instead of overflowing.
                    int32_t o = int32_t(uint32_t(v32) + uint32_t(C == 1 ? 1 << (s - 1) : 0)) >> s;
                    // 8u results are limited to the int16_t range of their intermediate; 16u
                    // results keep all 32 bits.
                    if (std::is_same_v<T, uint8_t>) o = std::min(32767, std::max(-32768, o));
                    result = InterOf<T>(o);
                }
                // The output is packed, w * C elements per row with no padding, which is the
                // layout resampleReference reads.
                out[(std::size_t(y) * w + x) * C + c] = result;
            }
    return out;
}

// Turns an intermediate into a pixel as (v + 4) >> 3, limited to the type's range; floats pass
// unchanged. For example, 8000 becomes 1000 and any negative value becomes 0.
template <class T, class I>
T toPixel(I v) {
    if constexpr (std::is_same_v<T, float>) return v;
    else {
        const int32_t o = (int32_t(v) + 4) >> 3;
        return T(std::min<int32_t>(std::max(o, 0), std::is_same_v<T, uint8_t> ? 255 : 65535));
    }
}

template <class I>
I lerpRef(I a, I b, float f) {
    if constexpr (std::is_same_v<I, float>) return b * f + (1.0f - f) * a;
    else return I(int32_t(std::trunc(float(b) * f + 0.5f + float(a) * (1.0f - f))));
}

// Resampling of a smoothed w x h image (C * w elements per row) into W x H.
template <class T, int C>
std::vector<T> resampleReference(std::vector<InterOf<T>> in, int w, int h, int W, int H, float rate) {
    using I = InterOf<T>;
    // The input is taken by value because the horizontal pass below overwrites it in place.
    std::vector<T> out(std::size_t(W) * H * C);
    const double wide = rate;
    // A rate within 0.00002 of 2, with the destination exactly half the source rounded up, is
    // plain decimation: element (2i, 2j) of each channel. For w 7 this keeps columns 0, 2, 4 and
    // 6. The rate is widened to double before the comparison.
    if (wide >= 1.99998 && wide <= 2.00002 && W == (w + 1) / 2 && H == (h + 1) / 2) {
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W * C; ++j)
                out[std::size_t(i) * W * C + j] = toPixel<T>(in[std::size_t(2 * i) * w * C + 2 * (j / C) * C + j % C]);
        return out;
    }
    // Horizontal pass: sample j of a row lies at x = j * rate, between columns i = int(x) and i +
    // 1, with weight f. The row is copied first because the samples overwrite its first W * C
    // elements in place. When the last sample has no column i + 1, it copies column i; for w 7 at
    // rate 1.5, a fifth and last sample at x 6 copies column 6.
    for (int y = 0; y < h; ++y) {
        std::vector<I> row(in.begin() + std::size_t(y) * w * C, in.begin() + std::size_t(y + 1) * w * C);
        for (int j = 0; j < W; ++j) {
            const float x = float(j) * rate;
            const int i = int(x);
            const float f = x - float(i);
            for (int c = 0; c < C; ++c)
                in[std::size_t(y) * w * C + j * C + c] =
                    (j < W - 1 || i + 1 < w) ? lerpRef(row[i * C + c], row[(i + 1) * C + c], f) : row[i * C + c];
        }
    }
    // Vertical pass over the W * C resampled columns, with the same rule: the last destination row
    // copies source row i when no row i + 1 exists. Each result goes through toPixel.
    for (int e = 0; e < W * C; ++e)
        for (int k = 0; k < H; ++k) {
            const float y = float(k) * rate;
            const int i = int(y);
            const float f = y - float(i);
            const I a = in[std::size_t(i) * w * C + e];
            const I v = (k == H - 1 && i + 1 >= h) ? a : lerpRef(a, in[std::size_t(i + 1) * w * C + e], f);
            out[std::size_t(k) * W * C + e] = toPixel<T>(v);
        }
    return out;
}

// Reads kernelSize taps from where the record's taps pointer leads, that is, the taps Init stored
// after normalising; NormalisedTapsAndRateClass pins their values.
template <class Tap>
std::vector<Tap> normalisedTaps(const LayerDownStateRecord& s) {
    std::vector<Tap> t(std::size_t(s.kernelSize));
    std::memcpy(t.data(), s.taps, t.size() * sizeof(Tap));
    return t;
}

// The regular path's smoothing, from the scalar references of the kernels
// (mirrored rows and columns, the column sums and their two rounding rules):
// the state's normalised taps, centre first.
template <class T, int C, class Tap>
std::vector<InterOf<T>> regularReference(const Image<T, C>& src, const std::vector<Tap>& taps) {
    // half holds the r + 1 taps from the centre to the end; with symmetric taps, these are all the
    // references take.
    const int k = int(taps.size()), r = k / 2;
    const std::vector<Tap> half(taps.begin() + r, taps.end());
    // The view's step is in elements: the byte step divided by sizeof(T).
    const kbrtest::SourceView<T> view{src.row(0), src.step / int64_t(sizeof(T)), src.w, src.h, C};
    constexpr int kBothEdges = 3;
    if constexpr (std::is_same_v<T, float>) {
        return kbrtest::referenceSmooth32f(view, half, kBothEdges).out;
    } else {
        // 8u: rows shifted by 8, columns by 15; 16u: by 10 and 11.
        const kbrtest::IntegerForm form{std::is_same_v<T, uint8_t> ? 8 : 10, std::is_same_v<T, uint8_t> ? 15 : 11, k > 5};
        // The form's third field is set only for kernels of more than 5 taps, the sizes beyond the
        // 3- and 5-tap kernels.
        return kbrtest::referenceSmooth<InterOf<T>>(view, half, kBothEdges, form);
    }
}

// The 8u one-channel path at rate 2 with 5 taps: the fused smoothing and
// decimation, from its scalar reference.
std::vector<uint8_t> fusedReference(const Image<uint8_t, 1>& src, const std::vector<int16_t>& taps) {
    // Copies the source into a packed kbrtest::TestImage, whose at takes x before y.
    kbrtest::TestImage<uint8_t> image(src.w, src.h);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) image.at(x, y) = src.row(y)[x];
    constexpr int kBothEdges = 3, kShift = 18;
    // Only taps 2, 3 and 4 are passed: the centre and the two taps to its right, which define all
    // five when the taps are symmetric. The shift is fixed at 18.
    return kbrtest::referenceDecimate(image, kbrtest::DecimateTaps{taps[2], taps[3], taps[4]}, kBothEdges, kShift);
}

// Builds symmetric taps, each from 1 to 20, from a generator seeded with seed, so a case gets the
// same kernel on every run; for odd k the centre is drawn once.
template <class Tap>
std::vector<Tap> kernelOf(int k, uint32_t seed) {
    std::vector<Tap> v(static_cast<std::size_t>(k), Tap(0));
    std::mt19937 rng(seed);
    for (int i = 0; i <= k / 2; ++i) {
        const Tap t = Tap(1 + rng() % 20);
        v[std::size_t(i)] = v[std::size_t(k - 1 - i)] = t;
    }
    return v;
}

// Runs the layer on a level of the state's chain and compares it with the
// reference, checking the destination's padding.
template <class T, int C>
void checkLevel(StateBlock<T, C>& sb, const Image<T, C>& src, ImageSize dstRoi, float rate, const char* what) {
    using Tap = typename Form<T, C>::Tap;
    // The record supplies the kernel size and the taps as Init normalised them, which can differ
    // from the taps Init was given.
    const LayerDownStateRecord s = sb.record();
    // The destination has 5 padding elements per row, which are checked below to stay at kGuard.
    Image<T, C> dst(dstRoi.width, dstRoi.height, 5);
    const StatusCode status =
        Form<T, C>::layer(src.row(0), src.step, ImageSize{src.w, src.h}, dst.row(0), dst.step, dstRoi, sb.state);
    ASSERT_EQ(status, StatusOk) << what;
    // kbr::isRegularDown, on the source's size and the kernel size, decides which reference
    // smooths: the regular one or the small one.
    const bool regular = kbr::isRegularDown(src.w, src.h, s.kernelSize);
    const std::vector<Tap> taps = normalisedTaps<Tap>(s);
    const auto inter = regular ? regularReference(src, taps) : smallReference(src, taps);
    // The resampling follows either smoothing; at rate 2 with halved sizes it reduces to
    // decimation.
    auto expect = resampleReference<T, C>(inter, src.w, src.h, dstRoi.width, dstRoi.height, rate);
    if constexpr (std::is_same_v<T, uint8_t> && C == 1) {
        // The fused 5-tap path smooths and keeps every second row and column
        // in one pass, with rules of its own.
        const double wide = rate;
        // The fused reference replaces the generic one under resampleReference's decimation
        // conditions, when the source is also regular and the kernel has 5 taps.
        if (regular && s.kernelSize == 5 && wide > 1.99998 && wide < 2.00002 && dstRoi.width == (src.w + 1) / 2 &&
            dstRoi.height == (src.h + 1) / 2)
            expect = fusedReference(src, taps);
    }
    // Compares bytes with memcmp, so float results must match in every bit, the sign of zero
    // included; the first difference is reported and ends the check.
    for (int y = 0; y < dstRoi.height; ++y) {
        for (int e = 0; e < dstRoi.width * C; ++e) {
            const T got = dst.row(y)[e], want = expect[std::size_t(y) * dstRoi.width * C + e];
            if (std::memcmp(&got, &want, sizeof(T)) != 0) {
                ADD_FAILURE() << what << " src " << src.w << "x" << src.h << " at " << y << "," << e << ": "
                              << double(got) << " vs " << double(want);
                return;
            }
        }
        // The 5 padding elements behind each destination row must keep their guard bytes.
        const uint8_t* pad = reinterpret_cast<const uint8_t*>(dst.row(y) + dstRoi.width * C);
        for (std::size_t b = 0; b < 5 * sizeof(T); ++b) ASSERT_EQ(pad[b], kGuard) << what;
    }
    // The guards of the state block and the work buffer are checked after each level, not only
    // after Init.
    ASSERT_TRUE(sb.guardsIntact()) << what;
}

// Every level of the chain of a state built for roi, through one state.
template <class T, int C>
void checkChain(ImageSize roi, float rate, int k, uint32_t seed, int offset = 0) {
    using Tap = typename Form<T, C>::Tap;
    // The same seed gives both the kernel and the generator of the sources.
    const auto kernel = kernelOf<Tap>(k, seed);
    StateBlock<T, C> sb;
    ASSERT_EQ(sb.build(roi, rate, kernel, offset), StatusOk);
    ASSERT_TRUE(sb.guardsIntact());
    std::mt19937 rng(seed);
    ImageSize level = roi;
    // Each level's destination size, from kbr::pyramidDownSize, becomes the next level's source,
    // all through the one state built for roi. The walk ends at 1x1 or after 64 levels, whichever
    // comes first.
    for (int i = 0; i < 64 && (level.width > 1 || level.height > 1); ++i) {
        const ImageSize next = kbr::pyramidDownSize(level, rate);
        Image<T, C> src(level.width, level.height);
        src.randomFill(rng);
        checkLevel<T, C>(sb, src, next, rate, "chain");
        if (::testing::Test::HasFailure()) return;
        level = next;
    }
}

template <class T>
struct LayerDown : ::testing::Test {};
using Pixels = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(LayerDown, Pixels);

// Covers every size, kernel size and rate for one and three channels. seed rises with each case
// and sets each block's offset modulo 32; the three-channel offset is scaled by 7, so the two
// forms sit at different offsets.
TYPED_TEST(LayerDown, MatchesReferenceOverSizesKernelsAndRates) {
    const float rates[] = {1.1f, 1.5f, 2.0f, 2.5f, 3.0f, 10.0f};
    const int kernels[] = {3, 5, 7, 9};
    const ImageSize sizes[] = {{1, 1}, {2, 9}, {7, 5}, {13, 11}, {40, 17}, {3, 40}, {33, 38}, {21, 1}};
    uint32_t seed = 1;
    for (ImageSize roi : sizes)
        for (int k : kernels)
            for (float rate : rates) {
                checkChain<TypeParam, 1>(roi, rate, k, seed, int(seed % 32));
                checkChain<TypeParam, 3>(roi, rate, k, seed, int((seed * 7) % 32));
                ++seed;
                // The first failure names its case and ends the test rather than repeating for
                // later cases.
                if (::testing::Test::HasFailure()) {
                    ADD_FAILURE() << roi.width << "x" << roi.height << " k " << k << " rate " << rate;
                    return;
                }
            }
}

// Long chains: a 200x130 image halving with 5 taps, wide and tall three-channel images at rates
// 1.5 and 1.1, and a 10x1000 column at 1.1 with 9 taps, with blocks at various offsets.
TYPED_TEST(LayerDown, LargeAndTallChains) {
    checkChain<TypeParam, 1>({200, 130}, 2.0f, 5, 11);
    checkChain<TypeParam, 3>({131, 97}, 1.5f, 7, 12, 5);
    checkChain<TypeParam, 3>({3, 100}, 1.1f, 3, 13, 9);
    checkChain<TypeParam, 1>({10, 1000}, 1.1f, 9, 14, 17);
}

// One level of a source of the state's own size.
template <class T, int C>
void checkOneLevel(ImageSize roi, float rate, int k, uint32_t seed) {
    // The block sits at offset seed % 32; only the first level of the state's chain is checked.
    StateBlock<T, C> sb;
    ASSERT_EQ(sb.build(roi, rate, kernelOf<typename Form<T, C>::Tap>(k, seed), int(seed % 32)), StatusOk);
    std::mt19937 rng(seed);
    Image<T, C> src(roi.width, roi.height);
    src.randomFill(rng);
    checkLevel<T, C>(sb, src, kbr::pyramidDownSize(roi, rate), rate, "level");
}

// Destination rows of every length up to a few vectors of either tier past
// the table's vectors, with the last sample interpolated or copied, at
// rates whose samples fit a vector's window of 16 elements and at rates
// whose samples do not.
TYPED_TEST(LayerDown, InterpolationAtEveryRowLength) {
    // Widths 4 to 44 at four rates, with one-channel images of 9 rows and three-channel images of
    // 5, each with its own seed.
    uint32_t seed = 100;
    for (float rate : {1.1f, 1.5f, 1.9f, 3.0f})
        for (int w = 4; w <= 44; ++w) {
            checkOneLevel<TypeParam, 1>({w, 9}, rate, 3, seed++);
            checkOneLevel<TypeParam, 3>({w, 5}, rate, 3, seed++);
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "width " << w << " rate " << rate;
                return;
            }
        }
}

// Rows whose column table does not fit at once: on the small path (the
// table on the stack) and on the regular one with a 3-tap kernel's ring
// rows smaller than the row's table, and larger.
TYPED_TEST(LayerDown, InterpolationOfWideRows) {
    // Single-level runs on very wide, short images at rates 1.5 and 1.1.
    checkOneLevel<TypeParam, 1>({3500, 3}, 1.5f, 5, 31);
    checkOneLevel<TypeParam, 3>({1100, 2}, 1.5f, 3, 32);
    checkOneLevel<TypeParam, 3>({800, 6}, 1.1f, 3, 33);
    checkOneLevel<TypeParam, 3>({1500, 5}, 1.1f, 3, 34);
    checkOneLevel<TypeParam, 1>({4200, 5}, 1.1f, 3, 35);
}

// The integer three-channel images smoothed in slices (of about 1 MiB of
// the intermediate image), with destination rows that read rows of two
// slices; the float ones in one call.
TYPED_TEST(LayerDown, ThreeChannelImagesInSlices) {
    // Large three-channel images at rates 1.5, 1.1 and 3.0 with 7, 3 and 5 taps.
    checkOneLevel<TypeParam, 3>({1200, 300}, 1.5f, 7, 41);
    checkOneLevel<TypeParam, 3>({900, 400}, 1.1f, 3, 42);
    checkOneLevel<TypeParam, 3>({1000, 360}, 3.0f, 5, 43);
}

}  // namespace

namespace {

// Pinned sizes: 16u, 64x64, rate 2 and 5 taps need a state of 19338 bytes and a work buffer of
// 512.
TEST(LayerDownState, SizesOfTheDocumentedExample) {
    int state = 0, buffer = 0;
    ASSERT_EQ(kbriPyramidLayerDownGetSize_16u_C1R({64, 64}, 2.0f, 5, &state, &buffer), StatusOk);
    EXPECT_EQ(state, 19338);
    EXPECT_EQ(buffer, 512);
    // The small case needs no work buffer.
    ASSERT_EQ(kbriPyramidLayerDownGetSize_8u_C3R({3, 3}, 2.0f, 3, &state, &buffer), StatusOk);
    // A 3x3 8u three-channel state with 3 taps reports no work buffer.
    EXPECT_EQ(buffer, 0);
}

// Checks Init's normalising and the rate class it records, per kernel, rate and form.
TEST(LayerDownState, NormalisedTapsAndRateClass) {
    struct Case {
        std::vector<int16_t> kernel;
        float rate;
        bool eightBit;
        std::vector<int16_t> taps;
        StatusCode status;
        int rateClass;
    };
    // The integer forms scale {1, 4, 6, 4, 1} to a sum of 4096 for 16u and 8192 for 8u. {1, 2, 3,
    // 4, 5} warns and yields the taps of {1, 2, 3, 2, 1} at 455 per unit, a sum of 4095. {1, -2,
    // 1}, which sums to zero, stays as given. The rate class depends on the taps as well as the
    // rate: 11 for {1, 4, 6, 4, 1} at rate 2, 1 for {2, 4, 6, 4, 2}, and 0 at rate 2.5.
    const Case cases[] = {
        {{1, 4, 6, 4, 1}, 2.0f, false, {256, 1024, 1536, 1024, 256}, StatusOk, 11},
        {{1, 4, 6, 4, 1}, 2.0f, true, {512, 2048, 3072, 2048, 512}, StatusOk, 11},
        {{1, 4, 6, 4, 1}, 2.5f, false, {256, 1024, 1536, 1024, 256}, StatusOk, 0},
        {{1, 2, 3, 4, 5}, 2.0f, false, {455, 910, 1365, 910, 455}, StatusAsymmetricKernelWarning, 1},
        {{1, 4, 6, 4, 2}, 2.0f, true, {}, StatusAsymmetricKernelWarning, 11},
        {{2, 4, 6, 4, 2}, 2.0f, true, {}, StatusOk, 1},
        {{1, -2, 1}, 1.5f, false, {1, -2, 1}, StatusOk, 0},
    };
    // Only the block of the case's form is built and read; its taps are compared only where the
    // case lists some.
    for (const Case& c : cases) {
        StateBlock<uint16_t, 1> b16;
        StateBlock<uint8_t, 1> b8;
        const StatusCode st = c.eightBit ? b8.build({16, 16}, c.rate, c.kernel) : b16.build({16, 16}, c.rate, c.kernel);
        EXPECT_EQ(st, c.status);
        const LayerDownStateRecord s = c.eightBit ? b8.record() : b16.record();
        if (!c.taps.empty()) {
            EXPECT_EQ(normalisedTaps<int16_t>(s), c.taps);
        }
        EXPECT_EQ(int(s.kernelRecord->rateClass), c.rateClass);
    }
    // The float form divides by the sum instead, turning {1, 4, 6, 4, 1} into sixteenths, and
    // records rate class 1.
    StateBlock<float, 1> f;
    ASSERT_EQ(f.build({16, 16}, 2.0f, {1, 4, 6, 4, 1}), StatusOk);
    EXPECT_EQ(int(f.record().kernelRecord->rateClass), 1);
    EXPECT_EQ(normalisedTaps<float>(f.record()), (std::vector<float>{0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f}));
}

// Statuses of GetSize and Init for null pointers, sizes, rates and kernel sizes.
TEST(LayerDownState, StatusTables) {
    int st = 0, buf = 0;
    const struct {
        ImageSize roi;
        float rate;
        int k;
        bool nullState, nullBuf;
        StatusCode want;
    } sizeCases[] = {
        {{8, 8}, 2, 3, true, false, StatusNullPointer},   {{8, 8}, 2, 3, false, true, StatusNullPointer},
        {{8, 0}, NAN, 2, false, false, StatusBadSize},    {{0, 8}, 2, 3, false, false, StatusBadSize},
        {{8, 8}, 1.0f, 2, false, false, StatusBadArgument}, {{8, 8}, NAN, 3, false, false, StatusBadArgument},
        {{8, 8}, 10.5f, 3, false, false, StatusBadArgument}, {{8, 8}, 2, 1, false, false, StatusBadArgument},
        {{8, 8}, 2, 4, false, false, StatusBadArgument},  {{1 << 30, 1 << 30}, 2, 3, false, false, StatusSizeTooLarge},
        {{8, 8}, 10.0f, 3, false, false, StatusOk},
    };
    // A zero-height ROI gives StatusBadSize even with a NaN rate and an even kernel size, so the
    // size is judged first. Rates 10.5 and NaN are refused and 10 is accepted; kernel sizes 1 and
    // 4 are refused; a 2^30-square ROI gives StatusSizeTooLarge.
    for (const auto& c : sizeCases)
        EXPECT_EQ(kbriPyramidLayerDownGetSize_32f_C3R(c.roi, c.rate, c.k, c.nullState ? nullptr : &st,
                                                      c.nullBuf ? nullptr : &buf),
                  c.want);

    // Buffers for the Init cases, none of which reaches StatusOk.
    std::vector<uint8_t> block(1 << 16), work(1024);
    const int16_t kernel[5] = {1, 4, 6, 4, 1};
    PyramidLayerDownState* state = nullptr;
    const struct {
        bool nullResult, nullKernel, nullBlock, nullWork;
        ImageSize roi;
        float rate;
        int k, mode;
        StatusCode want;
    } initCases[] = {
        {false, false, true, false, {8, 8}, 2, 5, 1, StatusBadArgument},
        {true, false, false, false, {8, 8}, 2, 5, 2, StatusNullPointer},
        {false, true, false, false, {8, 8}, 2, 5, 2, StatusNullPointer},
        {false, false, true, false, {8, 8}, 2, 5, 2, StatusNullPointer},
        {false, false, false, true, {8, 8}, 2, 5, 2, StatusNullPointer},
        {false, false, false, true, {3, 3}, 2, 3, 2, StatusAsymmetricKernelWarning},
        {false, false, false, true, {8, 0}, 2, 3, 2, StatusBadSize},
        {false, false, false, false, {0, 8}, 2, 3, 2, StatusBadSize},
        {false, false, false, false, {8, 8}, 1, 3, 2, StatusBadArgument},
        {false, false, false, false, {8, 8}, 2, 1, 2, StatusBadArgument},
        {false, false, false, false, {8, 8}, 2, 4, 2, StatusBadArgument},
    };
    // A null block gives StatusBadArgument with mode 1 but StatusNullPointer with mode 2, so the
    // mode is judged first. A null work buffer is refused for the 8x8 state but not for 3x3, where
    // the three taps {1, 4, 6} warn as asymmetric. A zero height gives StatusBadSize ahead of the
    // null work pointer.
    for (const auto& c : initCases)
        EXPECT_EQ(kbriPyramidLayerDownInit_16u_C1R(c.nullResult ? nullptr : &state, c.roi, c.rate,
                                                   c.nullKernel ? nullptr : kernel, c.k, c.mode,
                                                   c.nullBlock ? nullptr : block.data(),
                                                   c.nullWork ? nullptr : work.data()),
                  c.want);
    // An 8u tap outside int16: refused, nothing written.
    const int16_t wide[3] = {2, -5, 2};
    // The block is filled with kGuard first, so the check below can show that Init wrote nothing
    // to it.
    std::fill(block.begin(), block.end(), kGuard);
    EXPECT_EQ(kbriPyramidLayerDownInit_8u_C1R(&state, {8, 8}, 2, wide, 3, 2, block.data(), work.data()),
              StatusBadArgument);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == kGuard; }));
}

// For each layout, size, kernel size up to 15 and block offset from 0 to 30 in steps of 3, every
// region the record points to must lie inside the block.
template <class T, int C>
void checkRegionsAtEveryOffset() {
    using Tap = typename Form<T, C>::Tap;
    const ImageSize sizes[] = {{1, 1}, {40, 3}, {3, 40}, {17, 23}, {10, 10000}, {3, 100}};
    for (ImageSize roi : sizes)
        for (int k : {3, 9, 15})
            for (int offset = 0; offset < 32; offset += 3) {
                StateBlock<T, C> sb;
                ASSERT_EQ(sb.build(roi, 1.1f, kernelOf<Tap>(k, 3), offset), StatusOk);
                ASSERT_TRUE(sb.guardsIntact());
                const LayerDownStateRecord s = sb.record();
                EXPECT_TRUE(sb.inside(s.taps) && sb.inside(s.buffer));
                // Only records with a level table go on to the kernel record's checks below.
                if (s.levelTable == nullptr) continue;
                const kbr::PyramidDownKernelRecord& rec = *s.kernelRecord;
                // The kernel record lands on a 32-byte boundary whatever the block's offset.
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&rec) % 32, 0u);
                // The level table holds levelCount + 1 entries of 8 bytes.
                EXPECT_TRUE(sb.inside(s.levelTable, 8 * std::size_t(s.levelCount + 1)));
                for (int i = 0; i < k; ++i) {
                    // Each of the k ring rows has room for 4 * C * width bytes, one 4-byte element
                    // per channel of a row.
                    EXPECT_TRUE(sb.inside(rec.ringRows[i], 4 * C * std::size_t(roi.width)));
                    EXPECT_TRUE(sb.inside(rec.leftRows[i]) && sb.inside(rec.rightRows[i]));
                }
                // tapVectors hold 16 bytes for each of the k / 2 + 1 taps from the centre outward;
                // the integer forms also carry floatTapVectors of the same size.
                EXPECT_TRUE(sb.inside(rec.tapVectors, 16 * std::size_t(k / 2 + 1)));
                if constexpr (!std::is_same_v<T, float>) {
                    EXPECT_TRUE(sb.inside(rec.floatTapVectors, 16 * std::size_t(k / 2 + 1)));
                }
                // The kernels load the slice table's entries as pointers.
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rec.sliceRecords) % alignof(void*), 0u);
                EXPECT_TRUE(sb.inside(rec.sliceRecords, sizeof(void*)));
                // The slice table's first entry points back at the kernel record itself.
                EXPECT_EQ(rec.sliceRecords[0], &rec);
            }
}

TEST(LayerDownState, BlockAtEveryOffsetHoldsEveryRegion) {
    checkRegionsAtEveryOffset<uint8_t, 1>();
    checkRegionsAtEveryOffset<uint8_t, 3>();
    checkRegionsAtEveryOffset<uint16_t, 3>();
    checkRegionsAtEveryOffset<float, 1>();
}

// Images at odd byte addresses give the bytes of aligned ones (the
// sanitizer build reports any typed access to such pixels).
template <class T, int C>
void checkOddAddresses(ImageSize roi, float rate, int k) {
    using Tap = typename Form<T, C>::Tap;
    // Runs the layer once on aligned images, then on byte copies of the source and destination
    // placed one byte further on, with the same steps and state; both runs must give the same
    // destination bytes, padding included.
    StateBlock<T, C> sb;
    ASSERT_EQ(sb.build(roi, rate, kernelOf<Tap>(k, 5)), StatusOk);
    std::mt19937 rng(5);
    Image<T, C> src(roi.width, roi.height);
    src.randomFill(rng);
    const ImageSize down = kbr::pyramidDownSize(roi, rate);
    Image<T, C> dst(down.width, down.height);
    const auto layer = Form<T, C>::layer;
    ASSERT_EQ(layer(src.row(0), src.step, roi, dst.row(0), dst.step, down, sb.state), StatusOk);
    // oddDst starts as kGuard, like dst's padding, so the bytes the layer leaves alone agree too.
    std::vector<uint8_t> oddSrc(src.bytes.size() + 1), oddDst(dst.bytes.size() + 1, kGuard);
    std::memcpy(oddSrc.data() + 1, src.bytes.data(), src.bytes.size());
    ASSERT_EQ(layer(reinterpret_cast<const T*>(oddSrc.data() + 1), src.step, roi,
                    reinterpret_cast<T*>(oddDst.data() + 1), dst.step, down, sb.state),
              StatusOk);
    EXPECT_EQ(std::memcmp(oddDst.data() + 1, dst.bytes.data(), dst.bytes.size()), 0);
}

// Rates 2 and 1.5 over every form with k from 3 to 7, including a small 6x5 16u image and a narrow
// 5x40 float image.
TEST(LayerDown, ImagesAtOddAddresses) {
    for (float rate : {2.0f, 1.5f}) {
        checkOddAddresses<uint8_t, 1>({37, 29}, rate, 5);
        checkOddAddresses<uint8_t, 3>({37, 29}, rate, 3);
        checkOddAddresses<uint16_t, 1>({37, 29}, rate, 7);
        checkOddAddresses<uint16_t, 3>({6, 5}, rate, 7);
        checkOddAddresses<float, 1>({37, 29}, rate, 5);
        checkOddAddresses<float, 3>({37, 29}, rate, 3);
        checkOddAddresses<float, 3>({5, 40}, rate, 7);
    }
}

TEST(LayerDown, PinnedValues) {
    // 16u, 1 4 6 4 1 on a 5x3 image of 1000 (the small path): 1000 back.
    StateBlock<uint16_t, 1> sb;
    // The taps normalise to 256, 1024, 1536, 1024, 256. Each product with 1000, shifted by 10,
    // gives 250, 1000, 1500, 1000, 250, a row sum of 4000. Then 4096 * 4000 with 1024 added,
    // shifted by 11, puts 8000 in the buffer, and (8000 + 4) >> 3 gives 1000 in every destination
    // pixel.
    ASSERT_EQ(sb.build({5, 3}, 2.0f, {1, 4, 6, 4, 1}), StatusOk);
    Image<uint16_t, 1> src(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) src.at(y, x, 0) = 1000;
    // A 3x2 destination: half of 5x3, rounded up.
    Image<uint16_t, 1> dst(3, 2);
    ASSERT_EQ(kbriPyramidLayerDown_16u_C1R(src.row(0), src.step, {5, 3}, dst.row(0), dst.step, {3, 2}, sb.state),
              StatusOk);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(sb.record().buffer)[0], 8000);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.at(y, x, 0), 1000);

    // 8u one channel, rate 2, k = 5: the fused path leaves the buffer alone.
    StateBlock<uint8_t, 1> s8;
    ASSERT_EQ(s8.build({32, 32}, 2.0f, {1, 4, 6, 4, 1}), StatusOk);
    const LayerDownStateRecord r8 = s8.record();
    // r8 is a copy of the record, but its buffer pointer still leads to the state's buffer; 64
    // bytes there are set to 0x77 and must keep that value after the layer.
    std::memset(r8.buffer, 0x77, 64);
    Image<uint8_t, 1> a(32, 32), b(16, 16);
    std::mt19937 rng(5);
    a.randomFill(rng);
    ASSERT_EQ(kbriPyramidLayerDown_8u_C1R(a.row(0), a.step, {32, 32}, b.row(0), b.step, {16, 16}, s8.state), StatusOk);
    EXPECT_TRUE(std::all_of(r8.buffer, r8.buffer + 64, [](uint8_t v) { return v == 0x77; }));
}

// Rates 2.00001 and 1.99999 lie within the 0.00002 window the references treat as rate 2, so these
// chains are checked as decimation. The 1x200001 column halves over many levels, and 10x10000 at
// 1.1 with 9 taps gives a long chain.
TEST(LayerDown, DecimationWindowWritesEveryPixelAndNothingBeyond) {
    checkChain<uint16_t, 1>({1, 200001}, 2.00001f, 3, 21);
    checkChain<uint8_t, 1>({12, 10}, 1.99999f, 5, 22);
    checkChain<float, 3>({14, 8}, 1.99999f, 3, 23);
    checkChain<uint16_t, 1>({10, 10000}, 1.1f, 9, 24);
}

// A 16u three-channel 8x8 state: a source row takes 8 * 3 * 2 = 48 bytes and a 4x4 destination row
// takes 24.
TEST(LayerDown, StatusTable) {
    StateBlock<uint16_t, 3> sb;
    ASSERT_EQ(sb.build({8, 8}, 2.0f, {1, 4, 6, 4, 1}), StatusOk);
    std::vector<uint16_t> src(8 * 8 * 3 + 64), dst(4 * 4 * 3 + 64, 7);
    const auto call = [&](int srcStep, ImageSize srcRoi, int dstStep, ImageSize dstRoi, PyramidLayerDownState* st) {
        return kbriPyramidLayerDown_16u_C3R(src.data(), srcStep, srcRoi, dst.data(), dstStep, dstRoi, st);
    };
    EXPECT_EQ(kbriPyramidLayerDown_16u_C3R(nullptr, 48, {8, 8}, dst.data(), 24, {4, 4}, sb.state), StatusNullPointer);
    EXPECT_EQ(call(48, {8, 8}, 24, {4, 4}, nullptr), StatusNullPointer);
    EXPECT_EQ(call(48, {8, 0}, 24, {4, 4}, sb.state), StatusBadSize);
    // A step shorter than the row gives StatusBadStep; one at least as long but not a multiple of
    // 2 bytes gives StatusMisalignedStep.
    EXPECT_EQ(call(47, {8, 8}, 24, {4, 4}, sb.state), StatusBadStep);
    EXPECT_EQ(call(48, {8, 8}, 23, {4, 4}, sb.state), StatusBadStep);
    EXPECT_EQ(call(49, {8, 8}, 24, {4, 4}, sb.state), StatusMisalignedStep);
    EXPECT_EQ(call(48, {8, 8}, 25, {4, 4}, sb.state), StatusMisalignedStep);
    // A destination ROI other than the 4x4 the rate makes of 8x8 is refused.
    EXPECT_EQ(call(48, {8, 8}, 30, {5, 4}, sb.state), StatusBadSize);
    // None of the refused calls wrote to the destination, which was filled with 7.
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == 7; }));
    EXPECT_EQ(call(48, {8, 8}, 24, {4, 4}, sb.state), StatusOk);
    // A source neither the ROI nor a level of its chain.
    EXPECT_EQ(call(48, {7, 8}, 24, {4, 4}, sb.state), StatusBadSize);
    // A state of another form and a moved state (StatusBadSpec), a NaN rate.
    StateBlock<uint16_t, 1> one;
    ASSERT_EQ(one.build({8, 8}, 2.0f, {1, 4, 6, 4, 1}), StatusOk);
    // A state of the one-channel form is refused by the three-channel layer.
    EXPECT_EQ(call(48, {8, 8}, 24, {4, 4}, one.state), StatusBadSpec);
    std::vector<uint8_t> moved(sb.storage.size() + 64);
    // A byte copy of the block placed elsewhere is refused, even though its bytes are those of a
    // working state.
    std::memcpy(moved.data() + 32, sb.block, std::size_t(sb.size));
    EXPECT_EQ(call(48, {8, 8}, 24, {4, 4}, reinterpret_cast<PyramidLayerDownState*>(moved.data() + 32)),
              StatusBadSpec);
    LayerDownStateRecord r = sb.record();
    // A NaN rate written into the record makes the layer refuse the state with StatusBadArgument.
    r.rate = NAN;
    std::memcpy(sb.block, &r, sizeof r);
    EXPECT_EQ(call(48, {8, 8}, 24, {4, 4}, sb.state), StatusBadArgument);
    // 8u takes any step of at least C * width.
    StateBlock<uint8_t, 3> s8;
    ASSERT_EQ(s8.build({5, 5}, 1.5f, {1, 2, 1}), StatusOk);
    std::vector<uint8_t> a(16 * 5 + 16), b(16 * 4);
    // For 8u, a source step of 15, exactly 5 * 3, and an odd destination step of 13 are both
    // accepted.
    EXPECT_EQ(kbriPyramidLayerDown_8u_C3R(a.data(), 15, {5, 5}, b.data(), 13, {4, 4}, s8.state), StatusOk);
    // A small state serves sources up to its ROI only.
    EXPECT_EQ(kbriPyramidLayerDown_8u_C3R(a.data(), 16, {5, 5}, b.data(), 13, {4, 4}, s8.state), StatusOk);
}

}  // namespace

// ---------------------------------------------------------------------------
// The state's block at any byte, and moved
// ---------------------------------------------------------------------------

namespace {

// The calling cycle of one layout with the state block at `offset` and
// Init's work buffer at its companion offset: the size query, Init, then the
// layer over every level of the chain down to 1x1 (or one level of a small
// state). The statuses and every destination's bytes, and whether the
// guards around both blocks held.
template <class T, int C>
struct DownCycle {
    // The ROI, rate and taps of one layout; every call of the cycle uses them unchanged.
    ImageSize roi;
    float rate;
    std::vector<typename Form<T, C>::Tap> kernel;

    // Everything a cycle observes, compared as a whole through the defaulted equality.
    struct Result {
        std::vector<int> statuses;
        std::vector<std::vector<uint8_t>> levels;
        bool guards = true;
        bool operator==(const Result&) const = default;
    };

    // Records each status in call order (GetSize, Init, then one per level), the full bytes of
    // each destination image, and the result of the guard check.
    Result operator()(int offset) const {
        Result r;
        int size = 0, bufSize = 0;
        r.statuses.push_back(Form<T, C>::size(roi, rate, int(kernel.size()), &size, &bufSize));
        // The work block's offset comes from kbrtest::companionOffset of the state block's offset.
        kbrtest::CallerBlock block(size, offset), work(bufSize, kbrtest::companionOffset(offset));
        PyramidLayerDownState* state = nullptr;
        r.statuses.push_back(Form<T, C>::init(&state, roi, rate, kernel.data(), int(kernel.size()), 2, block.data(),
                                              bufSize > 0 ? work.data() : nullptr));
        // Seeded from the ROI alone, so runs at every offset get the same sources and differ only
        // in where the blocks lie.
        std::mt19937 rng(uint32_t(roi.width * 31 + roi.height));
        ImageSize level = roi;
        const bool regular = kbr::isRegularDown(roi.width, roi.height, int(kernel.size()));
        for (int i = 0; i < 64 && (level.width > 1 || level.height > 1); ++i) {
            const ImageSize next = kbr::pyramidDownSize(level, rate);
            Image<T, C> src(level.width, level.height);
            src.randomFill(rng);
            Image<T, C> dst(next.width, next.height, 5);
            r.statuses.push_back(Form<T, C>::layer(src.row(0), src.step, level, dst.row(0), dst.step, next, state));
            r.levels.push_back(dst.bytes);
            level = next;
            // A state that is not regular is run on one level only.
            if (!regular) break;
        }
        r.guards = block.guardsIntact() && work.guardsIntact();
        return r;
    }
};

// The offset-0 run must succeed at every step with its guards intact before the cycle is passed to
// kbrtest::expectSameAtEveryBlockOffset.
template <class T, int C>
void sweepDown(ImageSize roi, float rate, int k) {
    const DownCycle<T, C> cycle{roi, rate, kernelOf<typename Form<T, C>::Tap>(k, 7)};
    const auto first = cycle(0);
    for (int s : first.statuses) ASSERT_EQ(s, StatusOk) << roi.width << "x" << roi.height << " k " << k;
    ASSERT_TRUE(first.guards);
    kbrtest::expectSameAtEveryBlockOffset(cycle);
}

TEST(LayerDownBlock, EveryLayoutAtEveryOffset) {
    // Regular states (their smallest levels take the small path), the fused
    // 8u path at rate 2, the 3-tap, 5-tap and any-size kernels, and small
    // states.
    sweepDown<uint8_t, 1>({37, 13}, 2.0f, 5);
    sweepDown<uint8_t, 1>({37, 13}, 1.5f, 3);
    sweepDown<uint8_t, 3>({21, 9}, 2.0f, 7);
    sweepDown<uint16_t, 1>({29, 11}, 2.5f, 5);
    sweepDown<uint16_t, 3>({19, 10}, 2.0f, 3);
    sweepDown<float, 1>({33, 12}, 1.5f, 7);
    sweepDown<float, 3>({18, 9}, 2.0f, 5);
    sweepDown<uint8_t, 1>({5, 23}, 2.0f, 7);
    sweepDown<uint16_t, 3>({6, 4}, 1.5f, 5);
    sweepDown<float, 3>({3, 17}, 2.0f, 3);
    // A tall regular state whose next level takes the small path in the
    // block's tail area.
    sweepDown<uint16_t, 1>({10, 120}, 1.1f, 9);
}

// A built state copied into another block (the original freed):
// StatusBadSpec, nothing written to the destination or the copy.
template <class T, int C>
void expectMovedRefused(ImageSize roi, float rate, int k) {
    using F = Form<T, C>;
    // For four offsets, a state built in one caller block is moved with kbrtest::moveBlock. The
    // layer on the moved state must return StatusBadSpec and leave the destination, the moved
    // block and its guards as they were.
    for (int offset : {0, 7, 21, 40}) {
        const auto kernel = kernelOf<typename F::Tap>(k, 9);
        int size = 0, bufSize = 0;
        ASSERT_EQ(F::size(roi, rate, k, &size, &bufSize), StatusOk);
        kbrtest::CallerBlock block(size, offset), work(bufSize, 3);
        PyramidLayerDownState* state = nullptr;
        ASSERT_EQ(F::init(&state, roi, rate, kernel.data(), k, 2, block.data(),
                                   bufSize > 0 ? work.data() : nullptr),
                  StatusOk);
        // Adding 29 modulo 64 never yields the old offset, so the moved block always sits at a
        // different offset.
        kbrtest::CallerBlock moved = kbrtest::moveBlock(block, (offset + 29) % 64);
        const std::vector<uint8_t> movedBytes = kbrtest::bytesOf(moved.data(), std::size_t(moved.size()));
        std::mt19937 rng(3);
        Image<T, C> src(roi.width, roi.height);
        src.randomFill(rng);
        const ImageSize next = kbr::pyramidDownSize(roi, rate);
        Image<T, C> dst(next.width, next.height, 5);
        const std::vector<uint8_t> before = dst.bytes;
        EXPECT_EQ(F::layer(src.row(0), src.step, roi, dst.row(0), dst.step, next,
                                    moved.as<PyramidLayerDownState>()),
                  StatusBadSpec)
            << roi.width << "x" << roi.height << " offset " << offset;
        // The destination's bytes, padding included, must equal those taken before the call.
        EXPECT_EQ(dst.bytes, before);
        EXPECT_EQ(kbrtest::bytesOf(moved.data(), std::size_t(moved.size())), movedBytes);
        EXPECT_TRUE(moved.guardsIntact());
    }
}

// Each layout once, with sizes from 3x9 to 16x12 and rates from 1.5 to 3.
TEST(LayerDownBlock, MovedStatesAreRefused) {
    expectMovedRefused<uint8_t, 1>({16, 12}, 2.0f, 5);
    expectMovedRefused<uint8_t, 3>({4, 4}, 2.0f, 5);
    expectMovedRefused<uint16_t, 1>({16, 12}, 1.5f, 3);
    expectMovedRefused<uint16_t, 3>({16, 12}, 2.0f, 7);
    expectMovedRefused<float, 1>({3, 9}, 2.0f, 3);
    expectMovedRefused<float, 3>({16, 12}, 3.0f, 5);
}

}  // namespace
