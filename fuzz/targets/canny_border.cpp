// The bordered Canny detector with built-in derivatives and its size query:
// every filter type and mask, both norms, border words with side flags,
// steps of any sign (the detector checks none), source and destination one
// image.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int env = 0;
    int64_t w = 8, h = 8;
    int filter = 0, mask = 0, norm = 0;
    int border = BorderRepeatEdge;
    float value = 0.0f;
    float low = 1.0f, high = 2.0f;
    int queryFilter = 0, queryNorm = 0;  // the size query's unread arguments
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;
    bool inPlace = false;
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.filter, 4);
    io.pick(c.mask, 4);
    io.pick(c.norm, 4);
    io.border(c.border);
    io.real(c.value);
    io.real(c.low);
    io.real(c.high);
    io.pick(c.queryFilter, 4);
    io.pick(c.queryNorm, 4);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 64);
    io.flag(c.inPlace);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

constexpr int kFilters[] = {DerivativeFilterSobel, DerivativeFilterScharr, DerivativeFilterSobel, 7};
constexpr int kMasks[] = {MaskCode3x3, MaskCode5x5, MaskCode3x3, 44};
constexpr int kNorms[] = {GradientNormL1, GradientNormL2, GradientNormL2, 9};

// The tests' cases: both pipelines, the bordered copy and the small heights,
// each accepted border word, thresholds equal.
const std::vector<Call> kSeeds = {
    {0, 20, 12, 0, 0, 0, BorderRepeatEdge, 0.0f, 100.0f, 300.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 1},
    {0, 17, 9, 0, 1, 1, BorderFixedValue | BorderReadLeft, 40.0f, 50.0f, 200.0f, 0, 0, 4, 3, 0, 0, 1, 2, 5, false, 0, 1},
    {1, 1, 10, 1, 0, 0, BorderRepeatEdge, 0.0f, 10.0f, 10.0f, 1, 1, 0, 0, 0, 0, 0, 0, 0, false, 0, 1},
    {0, 9, 2, 0, 0, 1, BorderReadAll, 0.0f, 20.0f, 60.0f, 0, 0, 0, 0, 4, 9, 0, 0, 0, false, 0, 1},
    {2, 33, 3, 0, 1, 0, BorderFixedValue | BorderReadTop | BorderReadBottom, 255.0f, 0.0f, 80.0f, 2, 3, 0, 0, 0, 0, 0,
     0, 3, false, 0, 0},
    {0, 4, 4, 1, 0, 1, BorderRepeatEdge | BorderReadRight, 0.0f, 5.0f, 500.0f, 0, 0, 7, 1, 0, 0, 0, 0, 0, false, 0, 1},
    {0, 16, 12, 0, 1, 0, BorderRepeatEdge, 0.0f, 30.0f, 90.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, 0, 1},
    {0, 2, 1, 0, 1, 0, BorderFixedValue, 9.0f, 1.0f, 2.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 1},
    // Finding: a source step of 0 on the small heights (and below 0 through
    // the bordered copy) was refused by the gradient filter or the copy
    // unseen: success over stale derivatives.
    {2, 33, 3, 0, 0, 0, BorderFixedValue | BorderReadTop | BorderReadBottom, 0.0f, 1.0f, 2.0f, 0, 0, 8, 0, 10, 139, 0,
     0, 32, false, 0, 0},
    {0, 1, 10, 0, 0, 0, BorderRepeatEdge, 0.0f, 1.0f, 2.0f, 0, 0, 7, 1, 0, 0, 0, 0, 0, false, 0, 1},
    // Finding: the size query of the largest regions overflowed 64 bits in
    // its layout sums before it refused them.
    {0, INT32_MAX - 45, INT32_MAX - 45, 0, 1, 0, BorderRepeatEdge, 0.0f, 1.0f, 2.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, false,
     0, 1},
};

void run(const Call& c, Bytes data) {
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const int filter = kFilters[c.filter], mask = kMasks[c.mask], norm = kNorms[c.norm];
    SizeOut<int> size;
    const StatusCode qs = querySizes(
        [&] {
            return kbriCannyBorderGetSize(ImageSize{int(w), int(h)}, kFilters[c.queryFilter], mask, kNorms[c.queryNorm],
                                          size.ptr());
        },
        size);

    const int r = mask == MaskCode5x5 ? 2 : 1;
    const int word = c.border;
    const Margins m = readMargins(word, r, r, r, r);
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w, 1));
    const int dstStep = c.inPlace ? srcStep : int32_t(stepFor(c.dstStepKind, c.dstStepPad, w, 1));
    Plane src(w, h, 1, srcStep, m, c.srcLead);
    Plane dstOwn(w, h, 1, dstStep, {}, c.dstLead);
    Plane& dst = c.inPlace ? src : dstOwn;
    // No step is checked: every step whose rows fit is a valid one.
    const bool sane = w > 0 && h > 0;
    if (sane && (!src.fits() || !dst.fits())) return;
    if (sane && w * h > (int64_t(1) << 16)) return;
    const int64_t bufferBytes = qs == StatusOk ? size.value() : 0;
    if (sane && (qs != StatusOk || bufferBytes > kMaxBlock)) return;
    Block buffer = leadBlock(std::min(bufferBytes, kMaxBlock), c.bufferLead);
    fillElements<uint8_t>(src.block, data, c.fill);
    dst.defineRoi();

    const int nulls = c.nulls >= 248 ? c.nulls & 7 : 0;
    const uint8_t* pSrc = nulls & 1 ? nullptr : src.as<uint8_t>();
    uint8_t* pDst = nulls & 2 ? nullptr : dst.as<uint8_t>();
    uint8_t* pBuffer = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;

    Contract k;
    k.env = c.env;
    if (!c.inPlace) k.inputs = {&src.block};
    k.outputs = {&dst.block};
    k.scratch = {&buffer};
    // In place, each run sees its own canary as the image.
    k.repeatable = !c.inPlace;
    k.check = [&](StatusCode s, uint8_t) {
        if (s < 0) return;
        for (std::size_t i = 0; i < dst.block.size(); ++i)
            if (dst.block.duty[i] == Write && dst.block.data()[i] != 0 && dst.block.data()[i] != 255)
                fail("an edge byte other than 0 and 255");
    };
    expectContract(k, [&] {
        return kbriCannyBorder_8u_C1R(pSrc, srcStep, pDst, dstStep, ImageSize{int(w), int(h)}, filter, mask, word,
                                      valueOf<uint8_t>(c.value), c.low, c.high, norm, pBuffer);
    });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
