// Canny from precomputed derivatives: both size queries and the four
// detectors (16s and 32f derivatives, 32-bit sizes and _L with a norm), with
// buffers sized for the call's region or a larger one, and one image handed
// as both derivatives.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int form = 0;  // 0: 16s8u, 1: 32f8u, 2: 16s8u_L, 3: 32f8u_L
    int env = 0;
    int64_t w = 8, h = 8;
    float low = 1.0f, high = 2.0f;
    // An index into kNorms, passed only by the _L forms.
    int norm = 0;
    int dxStepKind = 0, dxStepPad = 0, dyStepKind = 0, dyStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    // bufferLead ranges up to 63 bytes, and the buffer's body starts that far into its block.
    int dxLead = 0, dyLead = 0, dstLead = 0, bufferLead = 0;
    int query = 0;             // 0: the 32-bit size query, 1: _L
    int64_t moreW = 0, moreH = 0;  // the buffer's region: the call's plus these
    bool sameDerivative = false;   // dy is dx
    int nulls = 0;
    int fill = 0;
};

// Picks bound form to 4, norm to 4, query to 2, leads to 16 and bufferLead to 64.
template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 4);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.real(c.low);
    io.real(c.high);
    io.pick(c.norm, 4);
    io.step(c.dxStepKind, c.dxStepPad);
    io.step(c.dyStepKind, c.dyStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.dxLead, 16);
    io.pick(c.dyLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.query, 2);
    io.dim(c.moreW);
    io.dim(c.moreH);
    io.flag(c.sameDerivative);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

// Index 2 repeats L1, and index 3 passes the plain number 3.
constexpr int kNorms[] = {GradientNormL1, GradientNormL2, GradientNormL1, 3};

// The tests' cases: tiny and odd regions, both norms, thresholds equal,
// zero and huge, padded steps, the sixteen-bit stack limit nearby.
const std::vector<Call> kSeeds = {
    {0, 0, 17, 9, 10.0f, 30.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 1},
    {1, 0, 5, 1, 2.0f, 2.5f, 0, 4, 3, 4, 8, 0, 0, 1, 2, 3, 5, 0, 0, 0, false, 0, 1},
    {2, 1, 33, 4, 0.0f, 0.0f, 1, 0, 0, 0, 0, 4, 7, 0, 0, 0, 0, 1, 0, 0, false, 0, 1},
    {3, 0, 1, 1, 1.0f, 4.9f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, false, 0, 1},
    {1, 2, 64, 3, 0.5f, 1e30f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, true, 0, 0},
    {3, 0, 9, 7, 3.0f, 7.0f, 0, 4, 1, 0, 0, 0, 0, 3, 1, 2, 17, 1, 0, 0, false, 0, 1},
    {0, 0, 4, 4, 0.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, 0, 1},
    {2, 0, 12, 2, 1.0f, 2.0f, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, false, 0, 1},
};

template <class D>
void call(const Call& c, Bytes data) {
    constexpr int64_t e = sizeof(D);
    // The _L forms keep the full 64-bit width and height; the 32-bit forms cut both to int32.
    const bool wide = c.form >= 2;
    const int64_t w = wide ? c.w : int32_t(c.w), h = wide ? c.h : int32_t(c.h);
    const int norm = kNorms[c.norm];

    // The buffer: a size query of the call's region or a larger one.
    const int64_t qw = w + int64_t(uint64_t(c.moreW) % 64), qh = h + int64_t(uint64_t(c.moreH) % 64);
    // -1 marks that no size was obtained. A sane case with no size is skipped further down.
    int64_t bufferBytes = -1;
    // The 32-bit query runs only when both query sides fit in int; otherwise bufferBytes stays -1.
    if (c.query == 0 && qw <= INT32_MAX && qh <= INT32_MAX) {
        SizeOut<int> size;
        if (querySizes([&] { return kbriCannyGetSize(ImageSize{int(qw), int(qh)}, size.ptr()); }, size) == StatusOk)
            bufferBytes = size.value();
    } else if (c.query == 1) {
        SizeOut<int64_t> size;
        if (querySizes([&] { return kbriCannyGetSize_L(ImageSizeL{qw, qh}, size.ptr()); }, size) == StatusOk)
            bufferBytes = size.value();
    }

    int64_t dxStep = stepFor(c.dxStepKind, c.dxStepPad, w * e, e);
    int64_t dyStep = stepFor(c.dyStepKind, c.dyStepPad, w * e, e);
    int64_t dstStep = stepFor(c.dstStepKind, c.dstStepPad, w, 1);
    // The 32-bit forms take int steps, so every step is cut to 32 bits before the planes are
    // built.
    if (!wide) dxStep = int32_t(dxStep), dyStep = int32_t(dyStep), dstStep = int32_t(dstStep);
    Plane dx(w, h, e, dxStep, {}, c.dxLead);
    Plane dyOwn(w, h, e, dyStep, {}, c.dyLead);
    // With sameDerivative, dy is dx's plane and step. dyOwn is built but neither filled nor listed
    // as an input.
    Plane& dy = c.sameDerivative ? dx : dyOwn;
    if (c.sameDerivative) dyStep = dxStep;
    Plane dst(w, h, 1, dstStep, {}, c.dstLead);
    const bool sane = w > 0 && h > 0 && dxStep >= w * e && dyStep >= w * e && dstStep >= w;
    if (sane && (!dx.fits() || !dy.fits() || !dst.fits())) return;
    // Sane cases are skipped when the query failed, the size exceeds kMaxBlock, or the region has
    // more than 65536 pixels.
    if (sane && (bufferBytes < 0 || bufferBytes > kMaxBlock || w * h > (int64_t(1) << 16))) return;
    // The size is clamped to between 0 and kMaxBlock, so an unsane case still gets a buffer,
    // possibly an empty one.
    Block buffer = leadBlock(std::max<int64_t>(0, std::min(bufferBytes, kMaxBlock)), c.bufferLead);
    fillElements<D>(dx.block, data, c.fill);
    if (!c.sameDerivative) fillElements<D>(dyOwn.block, data.empty() ? data : data.subspan(data.size() / 2), c.fill);
    dst.defineRoi();

    // The four bits null dx, dy, the destination and the buffer, in that order.
    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    const D* pDx = nulls & 1 ? nullptr : dx.as<D>();
    const D* pDy = nulls & 2 ? nullptr : dy.as<D>();
    uint8_t* pDst = nulls & 4 ? nullptr : dst.as<uint8_t>();
    uint8_t* pBuffer = nulls & 8 ? nullptr : buffer.data() + c.bufferLead;

    Contract k;
    k.env = c.env;
    // dy is listed only when it has its own block, so an aliased derivative appears once among the
    // inputs.
    k.inputs = {&dx.block};
    if (!c.sameDerivative) k.inputs.push_back(&dyOwn.block);
    k.outputs = {&dst.block};
    k.scratch = {&buffer};
    // Every output byte is 0 or 255.
    k.check = [&](StatusCode s, uint8_t) {
        // Unlike the difference check, this runs for any non-negative status. Only bytes marked
        // Write are judged.
        if (s < 0) return;
        for (std::size_t i = 0; i < dst.block.size(); ++i)
            if (dst.block.duty[i] == Write && dst.block.data()[i] != 0 && dst.block.data()[i] != 255)
                fail("an edge byte other than 0 and 255");
    };
    // 16s derivatives go to the 16s exports, others to the 32f ones. The _L calls take 64-bit
    // steps, a 64-bit size and the norm; the 32-bit calls take int steps and no norm.
    expectContract(k, [&] {
        if constexpr (std::is_same_v<D, int16_t>) {
            if (wide)
                return kbriCanny_16s8u_C1R_L(pDx, dxStep, pDy, dyStep, pDst, dstStep, ImageSizeL{w, h}, c.low, c.high,
                                             norm, pBuffer);
            return kbriCanny_16s8u_C1R(pDx, int(dxStep), pDy, int(dyStep), pDst, int(dstStep), ImageSize{int(w), int(h)},
                                       c.low, c.high, pBuffer);
        } else {
            if (wide)
                return kbriCanny_32f8u_C1R_L(pDx, dxStep, pDy, dyStep, pDst, dstStep, ImageSizeL{w, h}, c.low, c.high,
                                             norm, pBuffer);
            return kbriCanny_32f8u_C1R(pDx, int(dxStep), pDy, int(dyStep), pDst, int(dstStep), ImageSize{int(w), int(h)},
                                       c.low, c.high, pBuffer);
        }
    });
}

// Forms 0 and 2 use 16s derivatives; forms 1 and 3 use 32f.
void run(const Call& c, Bytes data) {
    if (c.form == 0 || c.form == 2) call<int16_t>(c, data);
    else call<float>(c, data);
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
