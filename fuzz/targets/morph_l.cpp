// Dilation and erosion with 64-bit sizes on a DilateErodeSpecL: the spec and
// buffer size companions of both names, Init, the sixteen 8u to 32f forms
// and the two 1u forms, with specs built for another ROI (a narrower one
// for 1u), moved after their Init or never built, size queries for other
// types and channel counts, and calls in place.
#include "kbrcv.h"
#include "morph_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int form = 0;  // index into the forms of run(); 8 is 1u
    bool erode = false;
    int env = 0;
    int64_t w = 8, h = 8;
    int64_t mw = 3, mh = 3;
    int pattern = 0;
    int names = 0;                 // bit 0: Erode sizes, bit 1: Erode Init
    int64_t initW = 0, initH = 0;  // 0: the call's ROI
    int specLead = 0;
    int spec = 0;  // 0: where built; 1: moved after a call (the old block freed); 2: never built
    int queryType = 0, queryChannels = 0;  // another size query: 0 the call's
    int border = BorderRepeatEdge;
    float value = 0.0f;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;
    int srcBit = 0, dstBit = 0;  // 8: offset 8, 9: offset -1
    int inPlace = 0;             // 7: source and destination one image
    int nulls = 0;
    int fill = 0;
    int movedLead = 0;   // where a moved spec goes (spec 1)
    int bufferMove = 0;  // 0: none; else 1 + the lead of the work buffer in a second round
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 9);
    io.flag(c.erode);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.dim(c.mw);
    io.dim(c.mh);
    io.pick(c.pattern, kMaskPatterns);
    io.pick(c.names, 4);
    io.dim(c.initW);
    io.dim(c.initH);
    io.pick(c.specLead, 64);
    io.pick(c.spec, 3);
    io.pick(c.queryType, 8);
    io.pick(c.queryChannels, 8);
    morphImageFields(io, c);
}

constexpr int kQueryTypes[] = {0, PixelType1u, PixelType8u, PixelType16u, PixelType16s, PixelType32f, PixelType64f, 77};
constexpr int kQueryChannels[] = {0, 1, 3, 4, 2, 0, -1, 5};

// The tests' cases: every form over shapes of each engine path, second-group
// words (0x301, 0x1F0, 0xF00), words with high bits, a spec built for a
// wider ROI; the binary forms with offsets and a call wider than its spec.
const std::vector<Call> kSeeds = {
    {0, false, 0, 17, 9, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, true, 0, 70, 6, 5, 3, 1, 3, 0, 0, 5, 0, 0, 0, 0x301, 0.0f, 4, 3, 0, 0, 1, 2, 5, 0, 0, 0, 0, 1},
    {2, false, 1, 7, 9, 7, 5, 1, 0, 0, 0, 0, 0, 0, 0, BorderFixedValue | 0x400, 9.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, true, 0, 13, 11, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0x1F0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, false, 0, 12, 9, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0xF00, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, true, 2, 15, 10, 4, 3, 1, 0, 40, 20, 0, 0, 0, 0, BorderReflect | 0x12000, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     1},
    {6, false, 0, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, BorderNeutral | BorderReadLeft, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 1},
    {7, true, 0, 40, 5, 33, 3, 1, 0, 0, 0, 0, 0, 0, 0, BorderRepeatEdge | BorderReadTop, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 1},
    {8, false, 0, 70, 9, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0, 1},
    {8, true, 0, 5, 3, 7, 5, 1, 1, 0, 0, 0, 0, 0, 0, BorderFixedValue | BorderReadLeft, 1.0f, 4, 1, 0, 0, 0, 0, 0, 7, 1,
     0, 0, 1},
    {8, false, 0, 33, 4, 4, 2, 5, 2, 0, 0, 0, 0, 0, 0, 0x1F1, 0.0f, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
    {8, false, 0, 20, 4, 3, 3, 0, 0, 10, 4, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Findings: specs moved after their Init (the old block freed).
    {0, false, 0, 17, 9, 3, 3, 0, 0, 0, 0, 0, 1, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {8, true, 0, 20, 5, 3, 3, 0, 0, 0, 0, 4, 1, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Specs moved to other leads, work buffers moved for a second round.
    {7, false, 0, 37, 9, 5, 3, 1, 0, 0, 0, 6, 1, 0, 0, BorderReflect, 0.0f, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 33},
    {8, true, 0, 45, 9, 5, 4, 1, 0, 0, 0, 1, 1, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0, 1, 62},
    {4, true, 0, 37, 9, 3, 3, 0, 0, 0, 0, 3, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 40},
    {8, false, 0, 45, 9, 4, 3, 1, 0, 0, 0, 0, 0, 0, 0, BorderNeutral, 0.0f, 0, 0, 0, 0, 0, 0, 5, 3, 5, 0, 0, 1, 0, 2},
};

// The spec of the chosen companion names for the chosen ROI; then moved, or
// a block no Init has seen. False where no spec can be made.
bool makeSpec(const Call& c, const Block& mask, Bytes data, SpecBytes& out) {
    const ImageSizeL roi{c.initW == 0 ? c.w : c.initW, c.initH == 0 ? c.h : c.initH};
    const ImageSizeL maskSize{c.mw, c.mh};
    SizeOut<int64_t> specSize;
    const StatusCode qs = querySizes(
        [&] {
            return c.names & 1 ? kbriErodeGetSpecSize_L(roi, maskSize, specSize.ptr())
                               : kbriDilateGetSpecSize_L(roi, maskSize, specSize.ptr());
        },
        specSize);
    if (c.spec == 2) {
        unbuiltSpec(out, qs == StatusOk ? std::min<int64_t>(specSize.value(), 4096) : 256, c.specLead, data);
        return true;
    }
    if (qs != StatusOk || specSize.value() > kMaxBlock) return false;
    out.block = leadBlock(specSize.value(), c.specLead);
    Contract init;
    init.inputs = {&mask};
    init.outputs = {&out.block};
    const StatusCode is = expectContract(init, [&] {
        auto* p = reinterpret_cast<DilateErodeSpecL*>(out.block.data() + c.specLead);
        return c.names & 2 ? kbriErodeInit_L(roi, mask.data(), maskSize, p)
                           : kbriDilateInit_L(roi, mask.data(), maskSize, p);
    });
    if (is != StatusOk) return false;
    // A moved spec moves after a first round in place (secondRound).
    builtSpec(out, c.specLead, false, 0);
    return true;
}

// The work buffer for the call's ROI, the spec's mask, the form's type and
// channels; and a query for another type or channel count (its contract).
int64_t bufferFor(const Call& c, int64_t w, int64_t h, int type, int channels, StatusCode* status) {
    const bool erodeName = c.names & 1;
    auto query = [&](int t, int ch, int64_t* out) {
        SizeOut<int64_t> size;
        const StatusCode s = querySizes(
            [&] {
                return erodeName ? kbriErodeGetBufferSize_L(ImageSizeL{w, h}, ImageSizeL{c.mw, c.mh}, t, ch, size.ptr())
                                 : kbriDilateGetBufferSize_L(ImageSizeL{w, h}, ImageSizeL{c.mw, c.mh}, t, ch, size.ptr());
            },
            size);
        *out = s == StatusOk ? size.value() : 0;
        return s;
    };
    int64_t other = 0;
    if (c.queryType != 0 || c.queryChannels != 0)
        query(c.queryType != 0 ? kQueryTypes[c.queryType] : type,
              c.queryChannels != 0 ? kQueryChannels[c.queryChannels] : channels, &other);
    int64_t bytes = 0;
    *status = query(type, channels, &bytes);
    return bytes;
}

template <class F>
void call(const Call& c, F, Bytes data) {
    using T = typename F::Elem;
    constexpr int ch = F::channels;
    const int64_t w = c.w, h = c.h;
    if (tooCostly(w, h, c.mw, c.mh, ch)) return;
    const Block mask = maskBlock(c.mw, c.mh, c.pattern, data);
    SpecBytes spec;
    if (!makeSpec(c, mask, data, spec)) return;
    StatusCode bs;
    const int64_t bufferBytes = bufferFor(c, w, h, kFormTypes[c.form], ch, &bs);

    // Bits 8-11 name the sides of bits 4-7; bits 12-31 are ignored.
    const int word = c.border;
    const int sides = sidesOf(word & 0xFFF, true);
    const Margins m = sideMargins(sides, gridReach(c.mw), gridReach(c.mw), gridReach(c.mh), gridReach(c.mh));
    FilterImages im = filterImages<T, T>(w, h, ch, c.srcStepKind, c.srcStepPad, c.dstStepKind, c.dstStepPad, false, m,
                                         c.srcLead, c.dstLead);
    const int64_t srcStep = im.srcStep, dstStep = im.dstStep;
    Plane &src = im.src, &dst = im.dst;
    const bool inPlace = c.inPlace == 7;
    if (im.sane && (!im.fit() || bs != StatusOk || bufferBytes > kMaxBlock)) return;
    int bufferLead = c.bufferLead;
    Block buffer = workBuffer(bufferBytes, bufferLead);
    fillElements<T>(src.block, data, c.fill);
    Block values = borderValues<T>(c.value, ch);

    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    Contract k;
    k.env = c.env;
    k.inputs = {&spec.block, &values};
    k.scratch = {&buffer};
    T* d = dst.as<T>();
    placeImages(k, src, dst, inPlace);
    if (inPlace) d = src.as<T>();
    const T* s = nulls & 1 ? nullptr : src.as<T>();
    if (nulls & 2) d = nullptr;
    const T* v = c.nulls >= 232 && c.nulls < 240 ? nullptr : reinterpret_cast<const T*>(values.data());
    const auto fn = c.erode ? F::erodeL : F::dilateL;
    const auto invoke = [&] {
        uint8_t* b = nulls & 4 ? nullptr : buffer.data() + bufferLead;
        const auto* p = nulls & 8 ? nullptr : spec.as<DilateErodeSpecL>();
        return fn(s, srcStep, d, dstStep, ImageSizeL{w, h}, word, v, p, b);
    };
    const StatusCode first = expectContract(k, invoke);
    if (c.spec == 2 && first >= 0) fail("a spec no Init built served");
    if (c.spec != 2) secondRound({c.spec == 1, c.movedLead, c.bufferMove}, k, first, spec, buffer, &bufferLead, invoke);
}

void callBinary(const Call& c, Bytes data) {
    const int64_t w = c.w, h = c.h;
    if (tooCostly(w, h, c.mw, c.mh, 1)) return;
    const Block mask = maskBlock(c.mw, c.mh, c.pattern, data);
    SpecBytes spec;
    if (!makeSpec(c, mask, data, spec)) return;
    StatusCode bs;
    const int64_t bufferBytes = bufferFor(c, w, h, kFormTypes[kBinaryForm], kFormChannels[kBinaryForm], &bs);

    // The binary forms ignore bits 8-11.
    const int word = c.border;
    const int sides = unsigned(word) > 0xFFF ? 0 : sidesOf(word, false);
    const int64_t ax = (c.mw - 1) / 2, ay = (c.mh - 1) / 2;
    const Margins m = sideMargins(sides, ax, c.mw - 1 - ax, ay, c.mh - 1 - ay);
    const int64_t row = (w + 7) / 8;
    const int64_t srcStep = stepFor(c.srcStepKind, c.srcStepPad, row, 1);
    const int64_t dstStep = stepFor(c.dstStepKind, c.dstStepPad, row, 1);
    const int srcBit = bitOffset(c.srcBit);
    const int dstBit = bitOffset(c.dstBit);
    const bool inPlace = c.inPlace == 7;
    BitPlane src(w, h, srcBit, srcStep, m, c.srcLead);
    BitPlane dst(w, h, dstBit, dstStep, {}, c.dstLead);
    const bool sane = w > 0 && h > 0 && srcStep >= row && dstStep >= row;
    if (sane && (!src.fits() || !dst.fits() || bs != StatusOk || bufferBytes > kMaxBlock)) return;
    int bufferLead = c.bufferLead;
    Block buffer = workBuffer(bufferBytes, bufferLead);
    src.block().fill(data);
    Block values = borderValues<uint8_t>(c.value, 1);

    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    Contract k;
    k.env = c.env;
    k.inputs = {&spec.block, &values};
    k.scratch = {&buffer};
    uint8_t* d = dst.roi();
    placeBits(k, src, dst, inPlace);
    if (inPlace) d = src.roi();
    const uint8_t* s = nulls & 1 ? nullptr : src.roi();
    if (nulls & 2) d = nullptr;
    const uint8_t* v = c.nulls >= 232 && c.nulls < 240 ? nullptr : values.data();
    const auto fn = c.erode ? kbriErode_1u_C1R_L : kbriDilate_1u_C1R_L;
    const auto invoke = [&] {
        uint8_t* b = nulls & 4 ? nullptr : buffer.data() + bufferLead;
        const auto* p = nulls & 8 ? nullptr : spec.as<DilateErodeSpecL>();
        return fn(s, srcStep, srcBit, d, dstStep, dstBit, ImageSizeL{w, h}, word, v, p, b);
    };
    const StatusCode first = expectContract(k, invoke);
    if (c.spec == 2 && first >= 0) fail("a spec no Init built served");
    if (c.spec != 2) secondRound({c.spec == 1, c.movedLead, c.bufferMove}, k, first, spec, buffer, &bufferLead, invoke);
}

void run(const Call& c, Bytes data) {
    if (c.form == kBinaryForm) return callBinary(c, data);
    withPixelForm(c.form, [&](auto form) { call(c, form, data); });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
