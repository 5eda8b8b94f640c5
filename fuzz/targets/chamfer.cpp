// Chamfer distance transforms (8u, in place, 16u, 32f; 3x3 and 5x5) and the
// metric masks. Besides the contract, small images are compared with the
// tests' reference of the family's rules, computed in the call's MXCSR
// setting (float results are defined for finite weights below 2^103).
#include "harness.h"
#include "kbrcv.h"
#include "tests/distance/chamfer/chamfer_reference.h"

namespace {

using namespace kbrfuzz;

// The mask forms come first: run sends every form up to MaskCode to runMask and the rest to
// runTransform, so the order of this enum decides the route. kForms is the count that fields picks
// below.
enum Form {
    Mask32f, Mask32s, MaskCode, T3x3_8u, T3x3_8uIR, T5x5_8u, T5x5_8uIR, T3x3_16u, T5x5_16u, T3x3_32f, T5x5_32f, kForms
};

// One fuzzed invocation. For transforms, weightKind[i] decides whether weight i comes from
// weightRaw through integerWeight or from the float weight. side and norm are read only by the
// mask forms.
struct Call {
    int form = T3x3_8u;
    int env = 0;
    int64_t w = 16, h = 8;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0;
    // With the defaults, kind 1 turns raw 1, 2, 3 into 2, 3, 4 (u % 16 + 1), and the float weights
    // are then those integers.
    int weightKind[3] = {1, 1, 1};
    int32_t weightRaw[3] = {1, 2, 3};
    float weight[3] = {1.0f, 1.4f, 2.1969f};
    int fill = 1;
    int nulls = 0;
    int32_t side = 3, norm = 0;
};

// The one template serves each IO, so every member is visited in this fixed order; adding or
// reordering members changes what a given input decodes to.
template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, kForms);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    for (int i = 0; i < 3; ++i) {
        io.pick(c.weightKind[i], 8);
        io.raw(c.weightRaw[i]);
        io.real(c.weight[i]);
    }
    io.pick(c.fill, 3);
    io.pick(c.nulls, 256);
    io.raw(c.side);
    io.raw(c.norm);
}

// Integer weights: raw, small, up to 300 (past the 8-bit cap), near the
// 32-bit limit, 0 or negative.
int32_t integerWeight(int kind, int32_t raw) {
    // The modulo works on the unsigned value, so a negative raw still gives a non-negative
    // remainder. For example, raw -1 under kind 3 is 4294967295 % 300 + 1 = 196.
    const uint32_t u = uint32_t(raw);
    switch (kind) {
        case 0: return raw;
        case 1: case 2: return int32_t(u % 16 + 1);
        case 3: return int32_t(u % 300 + 1);
        // This gives INT32_MAX - 3 up to INT32_MAX.
        case 4: return INT32_MAX - int32_t(u % 4);
        case 5: return int32_t(u % 70000 + 1);
        case 6: return 0;
        // Kinds 7 and up give 0 down to -4.
        default: return -int32_t(u % 5);
    }
}

// Kind 0 makes integerWeight return weightRaw as it is, so each listed weight serves both as a
// float and truncated as an integer (1.4f gives raw 1). 3x3 forms list two weights, 5x5 forms
// three; unlisted entries keep the Call defaults.
Call seed(int form, int64_t w, int64_t h, std::initializer_list<float> weights, int fill = 1) {
    Call c;
    c.form = form;
    c.w = w;
    c.h = h;
    int i = 0;
    for (float v : weights) {
        c.weight[i] = v;
        c.weightKind[i] = 0;
        c.weightRaw[i] = int32_t(v);
        ++i;
    }
    c.fill = fill;
    return c;
}

// For MaskCode, side carries a code that runMask splits into tens for the side and units for the
// norm. For example, 33 gives side 3 and norm 3. A nulls of 255 passes a null output pointer.
Call maskSeed(int form, int32_t side, int32_t norm, int nulls = 0) {
    Call c;
    c.form = form;
    c.side = side;
    c.norm = norm;
    c.nulls = nulls;
    return c;
}

// The tests' cases: kernel widths (16, 17 with the last column at a group's
// end, 19), the detour, irregular, regular and falling-back 5x5 weights,
// weights past 255, the 16-bit cap, the float pins, small images; the masks'
// statuses.
const std::vector<Call> kSeeds = {
    seed(T3x3_8u, 17, 5, {2, 3}),        seed(T3x3_8u, 33, 4, {1, 1}),          seed(T3x3_8uIR, 16, 6, {3, 1}),
    seed(T3x3_8u, 3, 2, {3, 1}),         seed(T3x3_8u, 40, 7, {1, 2}),          seed(T5x5_8u, 19, 6, {5, 7, 11}),
    seed(T5x5_8uIR, 25, 7, {1, 1, 1}),   seed(T5x5_8u, 6, 6, {10, 14, 6}),     seed(T5x5_8u, 4, 4, {10, 14, 6}),
    seed(T5x5_8u, 31, 9, {1, 2, 3}),     seed(T5x5_8u, 26, 8, {256, 300, 400}), seed(T3x3_16u, 5, 1, {30000, 42000}),
    seed(T5x5_16u, 5, 1, {30000, 42000, 65000}), seed(T5x5_16u, 13, 3, {3, 4, 5}), seed(T3x3_32f, 40, 2, {0.955f, 1.3693f}),
    seed(T3x3_32f, 64, 3, {0.955f, 1.3693f}), seed(T3x3_32f, 21, 6, {1.5f, 1.5f}), seed(T3x3_32f, 9, 5, {1.3f, 0.7f}),
    seed(T5x5_32f, 23, 9, {1, 1.4f, 2.1969f}), seed(T5x5_32f, 12, 7, {3, 4, 5}), seed(T5x5_32f, 3, 9, {1, 1.5f, 2}),
    seed(T5x5_32f, 10, 5, {1, 1, 1.9f}),   seed(T3x3_32f, 1, 9, {0.7f, 0.1f}),  seed(T5x5_32f, 6, 6, {1, 2, 3}, 0),
    maskSeed(Mask32f, 3, NormL2),        maskSeed(Mask32s, 5, NormL2),          maskSeed(MaskCode, 33, 0, 255),
    maskSeed(MaskCode, -30, 0),          maskSeed(Mask32f, 4, 0, 255),          maskSeed(MaskCode, 52, 0),
};

// ---------------------------------------------------------------------------
// Masks
// ---------------------------------------------------------------------------

void runMask(const Call& c) {
    // Only Mask32s is compared with the integer reference; both float forms are compared with the
    // float one.
    const bool isInt = c.form == Mask32s;
    // Twelve bytes hold three 4-byte weights.
    Block out(12);
    // nulls 248 to 255 pass a null output pointer; lower values pass the block.
    const bool nullOut = c.nulls >= 248;
    // Which elements a success writes: two for side 3, three for side 5.
    int side = c.side;
    // Integer division of the code: 52 gives 5, and -30 gives -3.
    if (c.form == MaskCode) side = c.side / 10;
    // Bytes marked Keep must stay as they were. Side 3 writes 8 bytes (two weights); any other
    // side marks all 12.
    for (int i = 0; i < 12; ++i) out.duty[std::size_t(i)] = i < (side == 3 ? 8 : 12) ? Write : Keep;
    Contract k;
    k.env = c.env;
    k.outputs = {&out};
    // Only on success are the weights recomputed through both typed forms, with the decoded side
    // and norm, and compared byte for byte with what the call wrote.
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk) return;
        // The values come from the table: compare with the other forms.
        float f[3];
        int32_t n[3];
        // For MaskCode the norm is the code's last digit, for example 52 % 10 = 2.
        if (kbriGetDistanceTransformMask_32f(side, c.form == MaskCode ? c.side % 10 : c.norm, f) != StatusOk ||
            kbriGetDistanceTransformMask_32s(side, c.form == MaskCode ? c.side % 10 : c.norm, n) != StatusOk)
            fail("the forms of the mask disagree on the status");
        // The integer form is compared with the int32 array, and the others with the float array,
        // over the bytes that duty marks Write.
        if (std::memcmp(out.data(), isInt ? static_cast<const void*>(n) : f, std::size_t(side == 3 ? 8 : 12)) != 0)
            fail("the forms of the mask disagree on the weights");
    };
    expectContract(k, [&] {
        void* p = nullOut ? nullptr : out.data();
        if (c.form == Mask32f) return kbriGetDistanceTransformMask_32f(c.side, c.norm, static_cast<float*>(p));
        if (c.form == Mask32s) return kbriGetDistanceTransformMask_32s(c.side, c.norm, static_cast<int32_t*>(p));
        // The code form takes c.side as it stands, undecoded.
        return kbriGetDistanceTransformMask(c.side, static_cast<float*>(p));
    });
}

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------

struct FormInfo {
    // Bytes per output pixel: 1, 2 or 4.
    int pixelBytes;
    int side;
    // True for the IR forms, which write the distances over the source image.
    bool inPlace;
    bool isFloat;
};

// The default branch covers T5x5_32f. The mask forms never get here, because run routes them to
// runMask.
FormInfo infoOf(int form) {
    switch (form) {
        case T3x3_8u: return {1, 3, false, false};
        case T3x3_8uIR: return {1, 3, true, false};
        case T5x5_8u: return {1, 5, false, false};
        case T5x5_8uIR: return {1, 5, true, false};
        case T3x3_16u: return {2, 3, false, false};
        case T5x5_16u: return {2, 5, false, false};
        case T3x3_32f: return {4, 3, false, true};
        default: return {4, 5, false, true};
    }
}

// Source bytes: raw, or 0 where the input byte is a multiple of 8 (else 1),
// or 0 where it is below 8.
void fillSource(Block& b, Bytes data, int mode) {
    // Mode 1 maps byte 16 to 0 and byte 17 to 1. Mode 2 maps 5 to 0 and keeps 200. Mode 0 keeps
    // the bytes as they came.
    b.fill(data);
    if (mode == 0) return;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const uint8_t v = b.data()[i];
        b.data()[i] = mode == 1 ? (v % 8 == 0 ? 0 : 1) : (v < 8 ? 0 : v);
    }
}

void runTransform(const Call& c, Bytes data) {
    const FormInfo f = infoOf(c.form);
    // Truncated to int32 so the planes and the reference use the same values the ImageSize passes.
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    // Images over 65536 pixels are skipped (300x300 = 90000). Non-positive sizes go on, so that
    // rejection is still exercised.
    if (w > 0 && h > 0 && double(w) * double(h) > double(1 << 16)) return;
    const int64_t pb = f.pixelBytes;
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w, 1));
    // In place the output is the source, so it shares the source step. Its pixels are 1 byte, like
    // the source's.
    const int dstStep = f.inPlace ? srcStep : int32_t(stepFor(c.dstStepKind, c.dstStepPad, w * pb, int(pb)));
    Plane src(w, h, 1, srcStep, {}, c.srcLead);
    Plane dst(w, h, pb, dstStep, {}, c.dstLead);
    Plane& out = f.inPlace ? src : dst;
    // Arguments the call must accept. Only for these must the planes fit; otherwise the run stops
    // below.
    const bool sane = w > 0 && h > 0 && srcStep >= w && dstStep >= w * pb;
    if (sane && (!src.fits() || !out.fits())) return;
    fillSource(src.block, data, c.fill);

    int32_t iw[3];
    float fw[3];
    for (int i = 0; i < 3; ++i) {
        iw[i] = integerWeight(c.weightKind[i], c.weightRaw[i]);
        // Kind 1 gives matching integer and float weights (raw 5 gives iw 6 and fw 6.0f). Other
        // kinds pair the integer weight with the independent float.
        fw[i] = c.weightKind[i] == 1 ? float(iw[i]) : c.weight[i];
    }
    // 3x3 reads two weights, 5x5 three; only these are checked for finiteness.
    const int n = f.side == 3 ? 2 : 3;
    bool finite = true;
    for (int i = 0; i < n; ++i) finite = finite && std::isfinite(fw[i]) && std::fabs(fw[i]) < 0x1p103f;

    // The reference, from the source as the call sees it, for small images
    // with valid arguments.
    const bool check = sane && w * h <= 4096 && (!f.isFloat || finite);
    chamfertest::Grid<uint8_t> S;
    if (check) {
        // The grid is copied before the call runs, which matters in place, where the call
        // overwrites the source bytes.
        S = chamfertest::Grid<uint8_t>(int(w), int(h), 1);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) S.at(int(x), int(y)) = src.roi()[y * srcStep + x];
    }
    out.defineRoi();
    Contract k;
    k.env = c.env;
    // In place the block is both input and output, recorded with a snapshot of its starting bytes.
    if (f.inPlace) k.inouts = {{&src.block, std::vector<uint8_t>(src.block.data(), src.block.data() + src.block.size())}};
    else {
        k.inputs = {&src.block};
        k.outputs = {&dst.block};
    }
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk || !check) return;
        // The reference runs under the same env-selected MXCSR setting as the call, so its float
        // rounding matches.
        MxcsrScope scope(c.env);
        // Every pixel's bytes as the reference gives them.
        std::vector<uint8_t> want;
        // Appends v's native bytes, so want is laid out as packed output rows of w * pb bytes.
        auto put = [&](auto v) {
            const auto* b = reinterpret_cast<const uint8_t*>(&v);
            want.insert(want.end(), b, b + sizeof v);
        };
        if (f.isFloat) {
            const auto g = f.side == 3 ? chamfertest::transform3x3Float(S, fw[0], fw[1])
                                       : chamfertest::transform5x5Float(S, fw[0], fw[1], fw[2]);
            for (float v : g.data) put(v);
        } else {
            // The largest value the output type holds, given to the integer reference.
            const int64_t cap = pb == 1 ? 255 : 65535;
            const auto g = f.side == 3 ? chamfertest::transform3x3Int(S, iw[0], iw[1], cap)
                                       : chamfertest::transform5x5Int(S, iw[0], iw[1], iw[2], cap);
            for (int64_t v : g.data) {
                if (pb == 1) put(uint8_t(v));
                else put(uint16_t(v));
            }
        }
        // Compared row by row, because dstStep may exceed the packed row width w * pb that want
        // uses.
        for (int64_t y = 0; y < h; ++y)
            if (std::memcmp(out.roi() + y * dstStep, want.data() + y * w * pb, std::size_t(w * pb)) != 0)
                fail("a distance other than the reference's");
    };
    // Only nulls 240 to 255 null anything: bit 1 the source, bit 2 the destination, bit 4 the
    // metrics. The IR forms take only pDst.
    const int nulls = c.nulls >= 240 ? c.nulls & 7 : 0;
    const uint8_t* pSrc = nulls & 1 ? nullptr : src.roi();
    uint8_t* pDst = nulls & 2 ? nullptr : out.roi();
    const bool nullMetrics = nulls & 4;
    const ImageSize roi{int(w), int(h)};
    expectContract(k, [&] {
        const int32_t* mi = nullMetrics ? nullptr : iw;
        const float* mf = nullMetrics ? nullptr : fw;
        switch (c.form) {
            case T3x3_8u: return kbriDistanceTransform_3x3_8u_C1R(pSrc, srcStep, pDst, dstStep, roi, mi);
            case T3x3_8uIR: return kbriDistanceTransform_3x3_8u_C1IR(pDst, dstStep, roi, mi);
            case T5x5_8u: return kbriDistanceTransform_5x5_8u_C1R(pSrc, srcStep, pDst, dstStep, roi, mi);
            case T5x5_8uIR: return kbriDistanceTransform_5x5_8u_C1IR(pDst, dstStep, roi, mi);
            case T3x3_16u:
                return kbriDistanceTransform_3x3_8u16u_C1R(pSrc, srcStep, reinterpret_cast<uint16_t*>(pDst), dstStep,
                                                           roi, mi);
            case T5x5_16u:
                return kbriDistanceTransform_5x5_8u16u_C1R(pSrc, srcStep, reinterpret_cast<uint16_t*>(pDst), dstStep,
                                                           roi, mi);
            case T3x3_32f:
                return kbriDistanceTransform_3x3_8u32f_C1R(pSrc, srcStep, reinterpret_cast<float*>(pDst), dstStep, roi,
                                                           mf);
            default:
                return kbriDistanceTransform_5x5_8u32f_C1R(pSrc, srcStep, reinterpret_cast<float*>(pDst), dstStep, roi,
                                                           mf);
        }
    });
}

void run(const Call& c, Bytes data) {
    // MaskCode is the last mask form, so everything above it is a transform.
    if (c.form <= MaskCode) runMask(c);
    else runTransform(c, data);
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
