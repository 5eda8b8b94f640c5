// The fixed-kernel border filters (Laplacian, lowpass, cross derivative;
// 32f and 8-bit forms) with the buffer of their own size query.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int function = 0;  // index into kForms
    int env = 0;
    int64_t w = 8, h = 8;
    int mask = 0;
    int border = BorderRepeatEdge;
    float value = 0.0f;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;
    int64_t querySizeW = 0;  // 0: the buffer of the call's own width
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.function, 6);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.mask, 8);
    io.border(c.border);
    io.real(c.value);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 64);
    io.dim(c.querySizeW);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

template <class S, class D, class V>
struct Form {
    using Src = S;
    using Dst = D;
    using Value = V;
    StatusCode (*size)(ImageSize, MaskCode, int*);
    StatusCode (*filter)(const S*, int, D*, int, ImageSize, MaskCode, BorderWord, V, uint8_t*);
};

constexpr Form<float, float, float> kLaplacian32f{kbriFilterLaplacianGetBufferSize_32f_C1R,
                                                  kbriFilterLaplacianBorder_32f_C1R};
constexpr Form<float, float, float> kLowpass32f{kbriFilterLowpassGetBufferSize_32f_C1R, kbriFilterLowpassBorder_32f_C1R};
constexpr Form<float, float, float> kSobelCross32f{kbriFilterSobelCrossGetBufferSize_32f_C1R,
                                                   kbriFilterSobelCrossBorder_32f_C1R};
constexpr Form<uint8_t, int16_t, uint8_t> kLaplacian8u16s{kbriFilterLaplacianGetBufferSize_8u16s_C1R,
                                                          kbriFilterLaplacianBorder_8u16s_C1R};
constexpr Form<uint8_t, int16_t, uint8_t> kSobelCross8u16s{kbriFilterSobelCrossGetBufferSize_8u16s_C1R,
                                                           kbriFilterSobelCrossBorder_8u16s_C1R};
constexpr Form<uint8_t, uint8_t, uint8_t> kLowpass8u{kbriFilterLowpassGetBufferSize_8u_C1R,
                                                     kbriFilterLowpassBorder_8u_C1R};

constexpr int kMasks[] = {MaskCode3x3, MaskCode5x5, MaskCode3x3, MaskCode5x5, MaskCode3x3, MaskCode5x5, 0, 35};

// The tests' cases: every kind with and without side flags, widths around
// the vector blocks, a one-pixel image, a ROI read from memory all around.
const std::vector<Call> kSeeds = {
    {0, 0, 17, 9, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 33, 5, 1, BorderReflect | BorderReadLeft, 0.0f, 1, 2, 0, 0, 0, 0, 3, 0, 0, 1},
    {2, 1, 1, 1, 0, BorderFixedValue, 7.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 0, 64, 3, 1, BorderReadAll, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 0, 5, 31, 1, BorderFixedValue | BorderReadTop | BorderReadRight, 200.0f, 4, 1, 1, 3, 1, 1, 1, 0, 0, 0},
    {5, 0, 16, 16, 0, BorderReflect | BorderReadBottom, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, 0, 2, 2, 1, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 7, 7, 1, BorderReflect | BorderReadAll, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Finding: 32f rows a byte off a float boundary (wide rows, read side).
    {0, 0, 23, 6, 0, BorderReflect | BorderReadLeft, 0.0f, 0, 0, 0, 0, 1, 3, 1, 0, 0, 1},
    {1, 0, 16, 5, 1, BorderRepeatEdge | BorderReadRight, 0.0f, 0, 0, 0, 0, 2, 1, 0, 0, 0, 1},
};

template <class F>
void call(const Call& c, const F& form, Bytes data) {
    using Src = typename F::Src;
    using Dst = typename F::Dst;
    using Value = typename F::Value;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const int mask = kMasks[c.mask];
    const int64_t queryW = c.querySizeW == 0 ? w : int32_t(c.querySizeW);
    SizeOut<int> size;
    const StatusCode qs = querySizes([&] { return form.size(ImageSize{int(queryW), int(h)}, mask, size.ptr()); }, size);

    // The reach of the mask on each side the border word reads from memory.
    const int r = mask == MaskCode5x5 ? 2 : 1;
    const int word = c.border;
    const Margins m = readMargins(word, r, r, r, r);
    FilterImages im = filterImages<Src, Dst>(w, h, 1, c.srcStepKind, c.srcStepPad, c.dstStepKind, c.dstStepPad, true, m,
                                             c.srcLead, c.dstLead);
    const int srcStep = int(im.srcStep), dstStep = int(im.dstStep);
    Plane &src = im.src, &dst = im.dst;
    const bool sane = im.sane;
    if (sane && !im.fit()) return;
    // A buffer sized for a narrower ROI than the call's is the caller's
    // fault the library cannot see: only wider or equal ones are handed over.
    if (sane && (qs != StatusOk || queryW < w)) return;
    const int64_t bufferBytes = qs == StatusOk ? size.value() : 0;
    if (bufferBytes > kMaxBlock && sane) return;
    Block buffer = workBuffer(bufferBytes, c.bufferLead);
    fillElements<Src>(src.block, data, c.fill);
    dst.defineRoi();

    const int nulls = c.nulls >= 240 ? c.nulls & 7 : 0;
    const Src* s = nulls & 1 ? nullptr : src.as<Src>();
    Dst* d = nulls & 2 ? nullptr : dst.as<Dst>();
    uint8_t* b = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;
    const Value value = valueOf<Value>(c.value);
    Contract k;
    k.env = c.env;
    k.inputs = {&src.block};
    k.outputs = {&dst.block};
    k.scratch = {&buffer};
    expectContract(k, [&] { return form.filter(s, srcStep, d, dstStep, ImageSize{int(w), int(h)}, mask, word, value, b); });
}

void run(const Call& c, Bytes data) {
    switch (c.function) {
        case 0: return call(c, kLaplacian32f, data);
        case 1: return call(c, kLowpass32f, data);
        case 2: return call(c, kSobelCross32f, data);
        case 3: return call(c, kLaplacian8u16s, data);
        case 4: return call(c, kSobelCross8u16s, data);
        default: return call(c, kLowpass8u, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
