// Bordered dilation and erosion with a MorphologyBorderSpec: the spec and
// buffer sizes, the Init of every form, and the sixteen 8u to 32f forms and
// the two 1u forms, with specs built by another form's Init, for another
// ROI, moved after their Init or never built, and calls in place. Binary
// results are compared with the 8u form's on the same pixels.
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
    int init = 0;              // 0-2: the form's own Init; else the Init of form init - 3
    int64_t initW = 0, initH = 0;  // 0: the call's ROI
    int specLead = 0;
    int spec = 0;              // 0: where built; 1: moved after a call (the old block freed); 2: never built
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
    io.pick(c.init, 12);
    io.dim(c.initW);
    io.dim(c.initH);
    io.pick(c.specLead, 64);
    io.pick(c.spec, 3);
    morphImageFields(io, c);
}

// The tests' cases: the shapes that reach every path of the engine (copies,
// bands, the whole image, one-row and one-column grids, even masks), each
// form, side flags, and the binary band cases with bit offsets.
const std::vector<Call> kSeeds = {
    {0, false, 0, 17, 9, 3, 3, 0, 0, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, true, 0, 70, 6, 5, 3, 1, 0, 0, 0, 3, 0, BorderReflect | BorderReadLeft, 0.0f, 4, 3, 0, 0, 1, 2, 5, 0, 0, 0, 0, 1},
    {2, false, 1, 7, 9, 7, 5, 1, 0, 0, 0, 0, 0, BorderFixedValue, 9.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, true, 0, 13, 11, 3, 3, 3, 0, 0, 0, 0, 0, BorderNeutral | BorderReadTop, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, false, 0, 12, 9, 1, 5, 0, 0, 0, 0, 0, 0, BorderReadAll, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, true, 2, 15, 10, 4, 3, 1, 0, 0, 0, 0, 0, BorderReflect | BorderReadRight | BorderReadBottom, 0.0f, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 1},
    {6, false, 0, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0, BorderFixedValue | BorderReadLeft, -2.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 1},
    {7, true, 0, 40, 5, 33, 3, 1, 0, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, false, 0, 10, 8, 2, 2, 0, 0, 0, 0, 0, 0, BorderRepeatEdge | 0x300, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, true, 0, 9, 7, 3, 3, 2, 0, 0, 0, 0, 0, BorderReflect, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Binary: the three band cases, offsets, side flags.
    {8, false, 0, 70, 9, 3, 3, 0, 0, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0, 1},
    {8, true, 0, 5, 3, 7, 5, 1, 0, 0, 0, 0, 0, BorderFixedValue | BorderReadLeft, 1.0f, 4, 1, 0, 0, 0, 0, 0, 7, 1, 0, 0,
     1},
    {8, false, 1, 33, 4, 4, 2, 5, 0, 0, 0, 0, 0, BorderReadAll, 0.0f, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
    {8, true, 0, 1, 1, 15, 15, 1, 0, 0, 0, 0, 0, BorderNeutral | BorderReadTop | BorderReadRight, 0.0f, 0, 0, 0, 0, 0,
     0, 0, 0, 6, 0, 0, 1},
    // A spec built for a wider ROI by another form's Init; a 1u spec built
    // for width 1000 on a narrower call.
    {5, false, 0, 20, 20, 9, 9, 1, 3, 40, 3, 0, 0, BorderReflect, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {8, false, 0, 10, 3, 3, 3, 0, 0, 100, 3, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Findings: a spec moved after its Init (the old block freed), and specs
    // of the other layout (the binary Init's for a byte form, the reverse).
    {0, false, 0, 17, 9, 3, 3, 0, 0, 0, 0, 0, 1, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {8, true, 0, 20, 5, 3, 3, 0, 0, 0, 0, 2, 1, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, true, 0, 17, 9, 5, 5, 1, 11, 0, 0, 0, 0, BorderReflect, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {8, false, 0, 20, 5, 3, 3, 0, 3, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Specs moved to other leads, work buffers moved for a second round.
    {6, true, 0, 37, 9, 5, 3, 1, 0, 0, 0, 7, 1, BorderReflect, 0.0f, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 50},
    {8, false, 0, 45, 9, 5, 4, 1, 0, 0, 0, 9, 1, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 1, 3, 5, 0, 0, 1, 0},
    {3, false, 0, 37, 9, 5, 3, 1, 0, 0, 0, 5, 0, BorderReflect, 0.0f, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 30},
    {8, true, 0, 45, 9, 3, 3, 1, 0, 0, 0, 0, 0, BorderFixedValue, 1.0f, 0, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0, 1, 0, 12},
};

// The spec: the size query and Init of the chosen form, for the chosen ROI,
// or a block no Init has seen. Returns false where no spec can be made (the
// Init failed).
bool makeSpec(const Call& c, int callForm, const Block& mask, Bytes data, SpecBytes& out) {
    const int initForm = c.init < 3 ? callForm : c.init - 3;
    const ImageSize roi{int32_t(c.initW == 0 ? c.w : c.initW), int32_t(c.initH == 0 ? c.h : c.initH)};
    const ImageSize maskSize{int32_t(c.mw), int32_t(c.mh)};
    SizeOut<int> specSize, bufferSize;
    const StatusCode qs =
        querySizes([&] { return kBorderSizes[initForm](roi, maskSize, specSize.ptr(), bufferSize.ptr()); }, specSize,
                   bufferSize);
    if (c.spec == 2) {
        unbuiltSpec(out, qs == StatusOk ? std::min<int64_t>(specSize.value(), 4096) : 256, c.specLead, data);
        return true;
    }
    if (qs != StatusOk || specSize.value() > kMaxBlock || bufferSize.value() > kMaxBlock) return false;
    out.block = leadBlock(specSize.value(), c.specLead);
    Block initBuffer = leadBlock(bufferSize.value(), 0);
    Contract init;
    init.inputs = {&mask};
    init.outputs = {&out.block};
    init.scratch = {&initBuffer};
    const StatusCode is = expectContract(init, [&] {
        return kBorderInits[initForm](roi, mask.data(), maskSize,
                                reinterpret_cast<MorphologyBorderSpec*>(out.block.data() + c.specLead),
                                initBuffer.data());
    });
    if (is != StatusOk) return false;
    // A moved spec moves after a first round in place (secondRound).
    builtSpec(out, c.specLead, false, 0);
    return true;
}

// The work buffer of the call's ROI, the spec's mask and the call's form.
int64_t bufferFor(const Call& c, int form, int64_t w, int64_t h, StatusCode* status) {
    SizeOut<int> specSize, bufferSize;
    *status = querySizes(
        [&] {
            return kBorderSizes[form](ImageSize{int32_t(w), int32_t(h)}, ImageSize{int32_t(c.mw), int32_t(c.mh)},
                                specSize.ptr(), bufferSize.ptr());
        },
        specSize, bufferSize);
    return *status == StatusOk ? bufferSize.value() : 0;
}

template <class F>
void call(const Call& c, F, Bytes data) {
    using T = typename F::Elem;
    constexpr int ch = F::channels;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    if (tooCostly(w, h, c.mw, c.mh, ch)) return;
    const Block mask = maskBlock(c.mw, c.mh, c.pattern, data);
    SpecBytes spec;
    if (!makeSpec(c, c.form, mask, data, spec)) return;
    StatusCode bs;
    const int64_t bufferBytes = bufferFor(c, c.form, w, h, &bs);

    const int word = c.border;
    // Only the 8u one-channel dilation takes bits 8-11 as side flags.
    const bool fold = c.form == 0 && !c.erode;
    const int sides = unsigned(word) > 0xFFF ? 0 : sidesOf(word, fold);
    const Margins m = sideMargins(sides, gridReach(c.mw), gridReach(c.mw), gridReach(c.mh), gridReach(c.mh));
    FilterImages im = filterImages<T, T>(w, h, ch, c.srcStepKind, c.srcStepPad, c.dstStepKind, c.dstStepPad, true, m,
                                         c.srcLead, c.dstLead);
    const int srcStep = int(im.srcStep), dstStep = int(im.dstStep);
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
    typename F::Value value;
    if constexpr (ch == 1) std::memcpy(&value, values.data(), sizeof value);
    else value = c.nulls >= 232 && c.nulls < 240 ? nullptr : reinterpret_cast<const T*>(values.data());
    const auto fn = c.erode ? F::erodeBorder : F::dilateBorder;
    const auto invoke = [&] {
        uint8_t* b = nulls & 4 ? nullptr : buffer.data() + bufferLead;
        const auto* p = nulls & 8 ? nullptr : spec.as<MorphologyBorderSpec>();
        return fn(s, srcStep, d, dstStep, ImageSize{int(w), int(h)}, word, value, p, b);
    };
    const StatusCode first = expectContract(k, invoke);
    if (c.spec == 2 && first >= 0) fail("a spec no Init built served");
    if (c.spec != 2) secondRound({c.spec == 1, c.movedLead, c.bufferMove}, k, first, spec, buffer, &bufferLead, invoke);
}

inline bool bitAt(const uint8_t* row, int64_t pos) { return (row[pos >> 3] >> (pos & 7)) & 1; }

// A successful binary call against the 8u one-channel form on the same
// pixels as 0 and 255: two implementations of one rule. The 8u form reads
// its odd grid's reach; the column or row that an even mask gains is not
// selected, so it may hold anything.
void compareWith8u(const Call& c, const Block& mask, BitPlane& src, int srcStep, int srcBit, BitPlane& dst,
                   int dstStep, int dstBit, int word, uint8_t value) {
    const int w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{w, h}, maskSize{int32_t(c.mw), int32_t(c.mh)};
    int specSize = 0, bufferSize = 0;
    if (kbriMorphologyBorderGetSize_8u_C1R(roi, maskSize, &specSize, &bufferSize) != StatusOk) return;
    const int sides = word & BorderReadAll;
    const int64_t ax = (c.mw - 1) / 2, ay = (c.mh - 1) / 2;
    const Margins bits = sideMargins(sides, ax, c.mw - 1 - ax, ay, c.mh - 1 - ay);
    const Margins m = sideMargins(sides, gridReach(c.mw), gridReach(c.mw), gridReach(c.mh), gridReach(c.mh));
    const int64_t step = w + m.left + m.right, inBytes = step * (h + m.top + m.bottom);
    // The 8u call's blocks stay within the target's limit, as every block
    // does: no comparison where its spec, work buffer or bordered image
    // would exceed it (long masks).
    if (specSize > kMaxBlock || bufferSize > kMaxBlock || inBytes > kMaxBlock) return;
    std::vector<uint8_t> spec(static_cast<std::size_t>(specSize)), buffer(static_cast<std::size_t>(bufferSize));
    auto* p = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
    if (kbriMorphologyBorderInit_8u_C1R(roi, mask.data(), maskSize, p, buffer.data()) != StatusOk)
        fail("the 8u Init refused a mask the binary Init took");
    std::vector<uint8_t> in(std::size_t(inBytes), 0), out(std::size_t(w) * h, 0x5A);
    for (int64_t y = -bits.top; y < h + bits.bottom; ++y)
        for (int64_t x = -bits.left; x < w + bits.right; ++x)
            in[std::size_t((y + m.top) * step + x + m.left)] = bitAt(src.roi() + y * srcStep, srcBit + x) ? 255 : 0;
    const auto fn = c.erode ? kbriErodeBorder_8u_C1R : kbriDilateBorder_8u_C1R;
    if (fn(in.data() + m.top * step + m.left, int(step), out.data(), w, roi, word & 0xFF, value ? 255 : 0, p,
           buffer.data()) != StatusOk)
        fail("the 8u form refused a call the binary form took");
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if (bitAt(dst.roi() + y * dstStep, dstBit + x) != (out[std::size_t(y * w + x)] != 0))
                fail("the binary result differs from the 8u result on the same pixels");
}

// The binary forms: offsets 0 to 7 (and 8, -1), reach of the mask as given.
void callBinary(const Call& c, Bytes data) {
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    if (tooCostly(w, h, c.mw, c.mh, 1)) return;
    const Block mask = maskBlock(c.mw, c.mh, c.pattern, data);
    SpecBytes spec;
    if (!makeSpec(c, kBinaryForm, mask, data, spec)) return;
    StatusCode bs;
    const int64_t bufferBytes = bufferFor(c, kBinaryForm, w, h, &bs);

    const int word = c.border;
    const int sides = unsigned(word) > 0xFFF ? 0 : sidesOf(word, false);
    const int64_t ax = (c.mw - 1) / 2, ay = (c.mh - 1) / 2;
    const Margins m = sideMargins(sides, ax, c.mw - 1 - ax, ay, c.mh - 1 - ay);
    const int64_t row = (w + 7) / 8;
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, row, 1));
    const int dstStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, row, 1));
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

    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    Contract k;
    k.env = c.env;
    k.inputs = {&spec.block};
    k.scratch = {&buffer};
    uint8_t* d = dst.roi();
    placeBits(k, src, dst, inPlace);
    if (inPlace) d = src.roi();
    const uint8_t* s = nulls & 1 ? nullptr : src.roi();
    if (nulls & 2) d = nullptr;
    const uint8_t value = valueOf<uint8_t>(c.value);
    const auto fn = c.erode ? kbriErodeBorder_1u_C1R : kbriDilateBorder_1u_C1R;
    const auto invoke = [&] {
        uint8_t* b = nulls & 4 ? nullptr : buffer.data() + bufferLead;
        const auto* p = nulls & 8 ? nullptr : spec.as<MorphologyBorderSpec>();
        return fn(s, srcStep, srcBit, d, dstStep, dstBit, ImageSize{int(w), int(h)}, word, value, p, b);
    };
    const StatusCode st = expectContract(k, invoke);
    if (c.spec == 2 && st >= 0) fail("a spec no Init built served");
    if (st == StatusOk && !inPlace && w * h <= 4096)
        compareWith8u(c, mask, src, srcStep, srcBit, dst, dstStep, dstBit, word, value);
    if (c.spec != 2) secondRound({c.spec == 1, c.movedLead, c.bufferMove}, k, st, spec, buffer, &bufferLead, invoke);
}

void run(const Call& c, Bytes data) {
    if (c.form == kBinaryForm) return callBinary(c, data);
    withPixelForm(c.form, [&](auto form) { call(c, form, data); });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
