// Lens correction and line sampling: the six radial undistortions (with and
// without the buffer of their size query; they write only the pixels whose
// position lies inside, and give the caller's whole MXCSR word back), the
// camera undistortion map, the size query and the six line samplings (an
// output of exactly the line's pixels).
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

// One case's parameters. fx to k2 reach both radial and map; p1 and p2 reach only map; x1 to y2
// reach only line.
struct Call {
    int function = 0;  // 0 ... 5 radial 8u C1, 8u C3, 16u C1, 16u C3, 32f C1, 32f C3; 6 map; 7 size;
                       // 8 ... 13 line samplings in the same order
    int env = 0;
    int64_t w = 8, h = 8;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;
    // When false, radial and map get a null buffer; the buffer is still allocated and declared as
    // scratch.
    bool buffered = false;
    float fx = 7.0f, fy = 7.0f, cx = 4.0f, cy = 4.0f, k1 = 0.1f, k2 = -0.05f, p1 = 0.0f, p2 = 0.0f;
    // Line endpoints, cut to int32 in line.
    int64_t x1 = 0, y1 = 0, x2 = 3, y2 = 2;
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.function, 14);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 64);
    io.flag(c.buffered);
    io.real(c.fx);
    io.real(c.fy);
    io.real(c.cx);
    io.real(c.cy);
    io.real(c.k1);
    io.real(c.k2);
    io.real(c.p1);
    io.real(c.p2);
    io.dim(c.x1);
    io.dim(c.y1);
    io.dim(c.x2);
    io.dim(c.y2);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

// The tests' cases: mild and strong distortion, centres off the image,
// buffered and not, zero coefficients, a NaN focal length, one-pixel
// regions, tangential maps and lines in every direction.
const std::vector<Call> kSeeds = {
    {0, 0, 13, 5, 0, 0, 0, 0, 0, 0, 0, false, 9, 10, 6.5f, 2.5f, 0.3f, -0.1f, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 1, 9, 4, 1, 3, 0, 0, 1, 0, 3, true, 5, 6, -20, 3, -0.5f, 0.2f, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, 2, 6, 5, 0, 0, 4, 2, 2, 2, 0, true, 12, 12, 3, 2, 0.05f, 0.01f, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 3, 7, 3, 0, 0, 0, 0, 0, 0, 1, false, 4, 4, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 0, 11, 3, 0, 0, 0, 0, 0, 0, 7, true, 8, 9, 5, 1.5f, 0.6f, -0.3f, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, 1, 10, 6, 0, 0, 0, 0, 0, 0, 0, true, 7, 7, 4.5f, 2.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0, false, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {4, 0, 8, 8, 0, 0, 0, 0, 0, 0, 0, false, std::numeric_limits<float>::quiet_NaN(), 5, 3, 3, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {6, 0, 13, 5, 0, 0, 0, 0, 0, 0, 0, false, 5, 6, 3, 1, 0.2f, -0.1f, 0.01f, 0.003f, 0, 0, 0, 0, 0, 0},
    {6, 2, 7, 3, 0, 0, 0, 0, 0, 0, 5, true, 5, 6, 3, 1, 0.2f, -0.1f, 0, 0, 0, 0, 0, 0, 0, 0},
    {7, 0, 5, 9, 0, 0, 0, 0, 0, 0, 0, false, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {8, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, false, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0},
    {9, 0, 20, 17, 1, 2, 0, 0, 1, 0, 0, false, 1, 1, 0, 0, 0, 0, 0, 0, 19, 3, 0, 16, 0, 1},
    {10, 0, 9, 9, 0, 0, 0, 0, 0, 0, 0, false, 1, 1, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 0, 0},
    {13, 0, 40, 30, 0, 0, 0, 0, 0, 0, 0, false, 1, 1, 0, 0, 0, 0, 0, 0, 0, 29, 39, 0, 0, 0},
};

template <class T>
using Radial = StatusCode (*)(const T*, int, T*, int, ImageSize, float, float, float, float, float, float, uint8_t*);
template <class T>
using Sample = StatusCode (*)(const T*, int, ImageSize, T*, Point, Point);

// The bytes of the work buffer the query reports for the width (64 where
// it reports none).
int64_t bufferBytes(int64_t w) {
    // The query is made for width w with a height of 1, so the result depends on the width only.
    // It gives 64 when w <= 0 or the query fails.
    int size = 0;
    return w > 0 && kbriUndistortGetSize({int(w), 1}, &size) == StatusOk ? size : 64;
}

// A buffer of those bytes, or a small one where they exceed what the target
// allocates (a valid call that would need them is skipped before).
Block bufferFor(int64_t bytes, int lead) { return leadBlock(bytes > kMaxBlock ? 64 : bytes, lead); }

template <class T>
void radial(const Call& c, Bytes data, Radial<T> f, int n) {
    constexpr int e = sizeof(T);
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    // Row bytes are w * n * e. For 16u C3 with w = 9, that is 54 bytes, and the step must be even.
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w * n * e, e));
    const int dstStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, w * n * e, e));
    Plane src(w, h, n * e, srcStep, {}, c.srcLead);
    Plane dst(w, h, n * e, dstStep, {}, c.dstLead);
    const bool sane = w > 0 && h > 0 && srcStep >= w * n * e && dstStep >= w * n * e && srcStep % e == 0 &&
                      dstStep % e == 0;
    const int64_t bufferSize = bufferBytes(w);
    // A buffered call whose queried size exceeds kMaxBlock is skipped. Unbuffered calls still run,
    // since they take no buffer.
    if (sane && (!src.fits() || !dst.fits() || (c.buffered && bufferSize > kMaxBlock))) return;
    fillElements<T>(src.block, data, c.fill);
    // Only pixels whose position lies inside are written.
    dst.defineRoi();
    // Write becomes May because pixels that map outside are left untouched, so no destination byte
    // must be written.
    std::replace(dst.block.duty.begin(), dst.block.duty.end(), Write, May);
    // After the skip above, only unbuffered or not-sane calls can get the 64-byte substitute.
    Block buffer = bufferFor(bufferSize, c.bufferLead);
    const int nulls = c.nulls >= 240 ? c.nulls & 3 : 0;
    Contract k;
    k.env = c.env;
    k.inputs = {&src.block};
    k.outputs = {&dst.block};
    k.scratch = {&buffer};
    const ImageSize roi{int(w), int(h)};
    expectContract(k, [&] {
        // The whole word is saved before the call and compared after, status flags included, not
        // only rounding and mask bits.
        const unsigned word = _mm_getcsr();
        const StatusCode s = f(nulls & 1 ? nullptr : src.as<T>(), srcStep, nulls & 2 ? nullptr : dst.as<T>(), dstStep,
                               roi, c.fx, c.fy, c.cx, c.cy, c.k1, c.k2, c.buffered ? buffer.data() + c.bufferLead : nullptr);
        if (_mm_getcsr() != word) fail("the caller's MXCSR word (flags included) changed");
        return s;
    });
}

// Builds the x and y maps as two float planes. It reuses the src and dst step and lead fields for
// them, and has no input image to fill.
void map(const Call& c) {
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    // Four bytes per float, so the minimum step is 4 * w.
    const int xStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, 4 * w, 4));
    const int yStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, 4 * w, 4));
    Plane xm(w, h, 4, xStep, {}, c.srcLead), ym(w, h, 4, yStep, {}, c.dstLead);
    const bool sane = w > 0 && h > 0 && xStep >= 4 * w && yStep >= 4 * w && xStep % 4 == 0 && yStep % 4 == 0;
    const int64_t bufferSize = bufferBytes(w);
    if (sane && (!xm.fits() || !ym.fits() || (c.buffered && bufferSize > kMaxBlock))) return;
    xm.defineRoi();
    ym.defineRoi();
    Block buffer = bufferFor(bufferSize, c.bufferLead);
    const int nulls = c.nulls >= 240 ? c.nulls & 3 : 0;
    Contract k;
    k.env = c.env;
    // Both maps are outputs; nothing is read, so there are no inputs.
    k.outputs = {&xm.block, &ym.block};
    k.scratch = {&buffer};
    expectContract(k, [&] {
        return kbriCreateMapCameraUndistort_32f_C1R(nulls & 1 ? nullptr : xm.as<float>(), xStep,
                                                    nulls & 2 ? nullptr : ym.as<float>(), yStep, {int(w), int(h)}, c.fx,
                                                    c.fy, c.cx, c.cy, c.k1, c.k2, c.p1, c.p2,
                                                    c.buffered ? buffer.data() + c.bufferLead : nullptr);
    });
}

// Only the query. Here the height comes from c.h, whereas bufferBytes always passes 1; nulls >=
// 240 passes a null output pointer.
void size(const Call& c) {
    SizeOut<int> out;
    querySizes([&] { return kbriUndistortGetSize({int32_t(c.w), int32_t(c.h)}, c.nulls >= 240 ? nullptr : out.ptr()); },
               out);
}

template <class T>
void line(const Call& c, Bytes data, Sample<T> f, int n) {
    constexpr int e = sizeof(T);
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w * n * e, e));
    Plane src(w, h, n * e, srcStep, {}, c.srcLead);
    const Point a{int32_t(c.x1), int32_t(c.y1)}, b{int32_t(c.x2), int32_t(c.y2)};
    // Both endpoints must lie in the ROI for the call to count as sane; lines that leave it are
    // still made.
    const bool inside = a.x >= 0 && a.y >= 0 && b.x >= 0 && b.y >= 0 && a.x < w && a.y < h && b.x < w && b.y < h;
    const bool sane = w > 0 && h > 0 && srcStep >= w * n * e && srcStep % e == 0 && inside;
    if (sane && !src.fits()) return;
    // Counts the line's pixels as the larger of |dx| and |dy|, plus 1. For the seed from (19, 3)
    // to (0, 16), that is max(19, 13) + 1 = 20, so 8u C3 needs 60 bytes.
    const int64_t count = std::max(std::abs(int64_t(b.x) - a.x), std::abs(int64_t(b.y) - a.y)) + 1;
    // A call that is not sane gets 64 bytes with no Write duty, so nothing there must be written.
    Block out(sane ? count * n * e + c.dstLead : 64);
    // Only the bytes from dstLead on must be written; the leading bytes keep the Block's default
    // duty.
    if (sane) std::fill(out.duty.begin() + c.dstLead, out.duty.end(), Write);
    fillElements<T>(src.block, data, c.fill);
    const int nulls = c.nulls >= 240 ? c.nulls & 3 : 0;
    Contract k;
    k.env = c.env;
    k.inputs = {&src.block};
    k.outputs = {&out};
    expectContract(k, [&] {
        // The destination starts at dstLead only when sane, matching the bytes marked Write above.
        return f(nulls & 1 ? nullptr : src.as<T>(), srcStep, {int(w), int(h)},
                 nulls & 2 ? nullptr : reinterpret_cast<T*>(out.data() + (sane ? c.dstLead : 0)), a, b);
    });
}

// function selects directly: 0 to 5 radial, 6 map, 7 size, and 8 to 13 line, each pair being C1
// then C3 for 8u, 16u and 32f.
void run(const Call& c, Bytes data) {
    switch (c.function) {
    case 0: return radial<uint8_t>(c, data, kbriUndistortRadial_8u_C1R, 1);
    case 1: return radial<uint8_t>(c, data, kbriUndistortRadial_8u_C3R, 3);
    case 2: return radial<uint16_t>(c, data, kbriUndistortRadial_16u_C1R, 1);
    case 3: return radial<uint16_t>(c, data, kbriUndistortRadial_16u_C3R, 3);
    case 4: return radial<float>(c, data, kbriUndistortRadial_32f_C1R, 1);
    case 5: return radial<float>(c, data, kbriUndistortRadial_32f_C3R, 3);
    case 6: return map(c);
    case 7: return size(c);
    case 8: return line<uint8_t>(c, data, kbriSampleLine_8u_C1R, 1);
    case 9: return line<uint8_t>(c, data, kbriSampleLine_8u_C3R, 3);
    case 10: return line<uint16_t>(c, data, kbriSampleLine_16u_C1R, 1);
    case 11: return line<uint16_t>(c, data, kbriSampleLine_16u_C3R, 3);
    case 12: return line<float>(c, data, kbriSampleLine_32f_C1R, 1);
    default: return line<float>(c, data, kbriSampleLine_32f_C3R, 3);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
