// Sub-pixel copies: the six shifted copies (a source of (w + 1) x (h + 1)
// pixels, exactly what they read) and the six windows with intersection
// (the points written on success only), any offsets, centres and scale
// factors.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

// One decoded case: which of the twelve functions to call, the control-word setting, the sizes,
// steps and leading offsets of both planes, the offsets or centre, a scale factor, and the
// null-pointer and fill selectors.
struct Call {
    int function = 0;  // 0 ... 5 copies, 6 ... 11 windows: 8u, 8u16u, 8u32f, 16u, 16u32f, 32f
    int env = 0;
    // For a copy, w x h is the ROI of both planes, and the source gets one more row and column
    // than this; for a window it is the source size alone.
    int64_t w = 8, h = 8;    // region, or source of a window
    int64_t dw = 5, dh = 5;  // window
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0;
    // A copy passes these as its two shifts; a window passes them as the PointF centre.
    float x = 0.25f, y = 0.5f;  // offsets, or the centre
    // Only the two 8u16u functions take this, cast to int.
    int32_t sf = 0;
    // Any value below 240 leaves every pointer valid; from 240 up, the low bits choose which
    // pointers are null.
    int nulls = 0;
    int fill = 0;
};

// The bounds given to pick match how the values are used: twelve functions split by run at 6, and
// nulls up to 256 so the 240 threshold can be crossed.
template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.function, 12);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.dim(c.dw);
    io.dim(c.dh);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.real(c.x);
    io.real(c.y);
    io.raw(c.sf);
    io.pick(c.nulls, 256);
    // Chooses between two modes of fillElements for the source.
    io.pick(c.fill, 2);
}

// The tests' cases: zero, half and negative offsets, huge ones, odd widths,
// windows over, across and far outside the image, one-pixel sources.
const std::vector<Call> kSeeds = {
    {0, 0, 17, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0, 0, 1},
    {1, 0, 9, 3, 0, 0, 4, 3, 0, 0, 1, 0, 0.5f, -0.25f, -7, 0, 1},
    {2, 1, 40, 9, 0, 0, 0, 0, 1, 1, 0, 2, 3.25f, 1e10f, 0, 0, 0},
    {3, 2, 1, 1, 0, 0, 0, 0, 0, 0, 2, 2, 0.99999994f, 0.5f, 0, 0, 0},
    {4, 0, 23, 7, 0, 0, 1, 1, 0, 0, 0, 0, -7.5f, 0.125f, 0, 0, 0},
    {5, 3, 8, 8, 0, 0, 0, 0, 0, 0, 4, 0, 0.0f, 0.0f, 0, 0, 1},
    {6, 0, 20, 20, 5, 5, 0, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0, 0, 0},
    {7, 0, 17, 11, 12, 9, 0, 0, 0, 0, 1, 2, 8.5f, -30.0f, -7, 0, 1},
    {8, 1, 1, 9, 4, 4, 0, 0, 0, 0, 0, 0, 0.0f, 4.5f, 0, 0, 0},
    {9, 2, 12, 6, 4, 8, 0, 0, 0, 0, 0, 0, 6.0f, 2.5f, 0, 0, 1},
    {10, 0, 9, 1, 7, 3, 4, 2, 4, 1, 0, 0, -1e9f, 1e9f, 0, 0, 0},
    {11, 3, 40, 23, 21, 21, 0, 0, 0, 0, 0, 0, 2047.9999f, 11.0f, 0, 0, 0},
    {1, 0, 24, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0.3f, 0.7f, 2147483647, 0, 0},
    {7, 0, 5, 5, 6, 6, 0, 0, 0, 0, 0, 0, 30.0f, 30.0f, -40, 0, 0},
};

// Pairs a type pair's copy and window functions. The 8u16u pair leaves both null and hands its
// scaled functions over separately, because they take an extra scale factor.
template <class S, class D>
struct Form {
    StatusCode (*copy)(const S*, int, D*, int, ImageSize, float, float);
    StatusCode (*window)(const S*, int, ImageSize, D*, int, ImageSize, PointF, Point*, Point*);
};

// Checks that each step covers its row in bytes and is a multiple of its element size. For
// example, 8u to 32f with w = 9 needs srcStep >= 9 and dstStep >= 36, with dstStep divisible by 4.
template <class S, class D>
bool stepsValid(int srcStep, int64_t srcW, int dstStep, int64_t dstW) {
    constexpr int64_t es = sizeof(S), ed = sizeof(D);
    return srcStep >= srcW * es && dstStep >= dstW * ed && srcStep % es == 0 && dstStep % ed == 0;
}

// The header's (w + 1) x (h + 1) source comes from Margins{0, 1, 0, 1}, which adds the extra
// column and row a shifted copy reads.
template <class S, class D, class Call8u16u>
void copy(const Call& c, Bytes data, const Form<S, D>& f, Call8u16u scaled) {
    constexpr int es = sizeof(S), ed = sizeof(D);
    // The 64-bit dims are cut to 32 bits, as the int ImageSize is, so the planes match what the
    // library receives.
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w * es, es));
    const int dstStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, w * ed, ed));
    Plane src(w, h, es, srcStep, Margins{0, 1, 0, 1}, c.srcLead);
    Plane dst(w, h, ed, dstStep, {}, c.dstLead);
    const bool sane = w > 0 && h > 0 && stepsValid<S, D>(srcStep, w, dstStep, w);
    // Only sane calls whose planes cannot be allocated are skipped; calls that are not sane still
    // run, so bad sizes and steps reach the function.
    if (sane && (!src.fits() || !dst.fits())) return;
    fillElements<S>(src.block, data, c.fill);
    dst.defineRoi();
    // Bit 0 nulls the source; bit 1 nulls the destination.
    const S* s = c.nulls >= 240 && (c.nulls & 1) ? nullptr : src.as<S>();
    D* d = c.nulls >= 240 && (c.nulls & 2) ? nullptr : dst.as<D>();
    Contract k;
    k.env = c.env;
    k.inputs = {&src.block};
    k.outputs = {&dst.block};
    const ImageSize roi{int(w), int(h)};
    expectContract(k, [&] {
        // For the other pairs the scaled branch is discarded and never instantiated, so a null
        // scaled argument compiles; for 8u16u, the empty Form's null pointers are never called.
        if constexpr (std::is_same_v<S, uint8_t> && std::is_same_v<D, uint16_t>)
            return scaled(s, srcStep, d, dstStep, roi, c.x, c.y, int(c.sf));
        else return f.copy(s, srcStep, d, dstStep, roi, c.x, c.y);
    });
}

// The destination is a separate dw x dh window. The two corner points each get a Block of exactly
// one Point.
template <class S, class D, class Call8u16u>
void window(const Call& c, Bytes data, const Form<S, D>& f, Call8u16u scaled) {
    constexpr int es = sizeof(S), ed = sizeof(D);
    const int64_t w = int32_t(c.w), h = int32_t(c.h), dw = int32_t(c.dw), dh = int32_t(c.dh);
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w * es, es));
    const int dstStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, dw * ed, ed));
    Plane src(w, h, es, srcStep, {}, c.srcLead);
    Plane dst(dw, dh, ed, dstStep, {}, c.dstLead);
    const bool sane = w > 0 && h > 0 && dw > 0 && dh > 0 && stepsValid<S, D>(srcStep, w, dstStep, dw);
    if (sane && (!src.fits() || !dst.fits())) return;
    fillElements<S>(src.block, data, c.fill);
    dst.defineRoi();
    Block mn(sizeof(Point)), mx(sizeof(Point));
    // Both corner blocks are marked Write in full, so a successful call must fill every byte of
    // both points.
    std::fill(mn.duty.begin(), mn.duty.end(), Write);
    std::fill(mx.duty.begin(), mx.duty.end(), Write);
    // Four bits here: source, destination, minimum point and maximum point.
    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    const S* s = nulls & 1 ? nullptr : src.as<S>();
    D* d = nulls & 2 ? nullptr : dst.as<D>();
    Point* pMin = nulls & 4 ? nullptr : reinterpret_cast<Point*>(mn.data());
    Point* pMax = nulls & 8 ? nullptr : reinterpret_cast<Point*>(mx.data());
    Contract k;
    k.env = c.env;
    k.inputs = {&src.block};
    k.outputs = {&dst.block, &mn, &mx};
    // The corners are checked only on success, when they must have been written.
    k.check = [&](StatusCode st, uint8_t) {
        if (st != StatusOk) return;
        Point a, b;
        std::memcpy(&a, mn.data(), sizeof a);
        std::memcpy(&b, mx.data(), sizeof b);
        // The rectangle lies in the window and never overlaps itself.
        if (a.x < 0 || a.x > dw || b.x < -1 || b.x >= dw || a.x > b.x + 1) fail("intersection columns out of range");
        if (a.y < 0 || a.y > dh || b.y < -1 || b.y >= dh || a.y > b.y + 1) fail("intersection rows out of range");
    };
    const ImageSize srcSize{int(w), int(h)}, dstSize{int(dw), int(dh)};
    expectContract(k, [&] {
        const PointF centre{c.x, c.y};
        if constexpr (std::is_same_v<S, uint8_t> && std::is_same_v<D, uint16_t>)
            return scaled(s, srcStep, srcSize, d, dstStep, dstSize, centre, pMin, pMax, int(c.sf));
        else return f.window(s, srcStep, srcSize, d, dstStep, dstSize, centre, pMin, pMax);
    });
}

// function % 6 picks the type pair and function >= 6 picks a window. For example, 8 is the 8u32f
// window.
void run(const Call& c, Bytes data) {
    const bool isWindow = c.function >= 6;
    auto go = [&](const auto& f, auto scaled) {
        if (isWindow) window(c, data, f, scaled);
        else copy(c, data, f, scaled);
    };
    // The scaled argument for every pair but 8u16u; it is never called.
    constexpr auto none = nullptr;
    switch (c.function % 6) {
    case 0: return go(Form<uint8_t, uint8_t>{kbriCopySubpix_8u_C1R, kbriCopySubpixIntersect_8u_C1R}, none);
    case 1:
        // 8u16u bypasses go. The scaled window and copy functions have different signatures, and
        // go would instantiate both window and copy with the same one.
        if (isWindow) return window(c, data, Form<uint8_t, uint16_t>{}, kbriCopySubpixIntersect_8u16u_C1R_Sfs);
        return copy(c, data, Form<uint8_t, uint16_t>{}, kbriCopySubpix_8u16u_C1R_Sfs);
    case 2: return go(Form<uint8_t, float>{kbriCopySubpix_8u32f_C1R, kbriCopySubpixIntersect_8u32f_C1R}, none);
    case 3: return go(Form<uint16_t, uint16_t>{kbriCopySubpix_16u_C1R, kbriCopySubpixIntersect_16u_C1R}, none);
    case 4: return go(Form<uint16_t, float>{kbriCopySubpix_16u32f_C1R, kbriCopySubpixIntersect_16u32f_C1R}, none);
    default: return go(Form<float, float>{kbriCopySubpix_32f_C1R, kbriCopySubpixIntersect_32f_C1R}, none);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
