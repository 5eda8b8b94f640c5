// Grey-scale (non-flat) dilation and erosion, 8u and 32f, with a
// MorphGraySpec: the size query and Init under both names, anchors inside
// and outside the mask, extreme mask values (int32 limits, NaN and
// infinities), specs built for another ROI, moved or copied after their
// Init or never built, and calls in place.
#include "kbrcv.h"
#include "morph_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call {
    bool is32f = false;
    bool erode = false;
    int env = 0;
    int64_t w = 8, h = 8;
    int64_t mw = 3, mh = 3;
    int64_t ax = 1, ay = 1;
    int values = 0;  // 0: the input's bytes; 1: small values; 2: extremes
    int names = 0;   // bit 0: the 32f size query, bit 1: the 32f Init
    int64_t initW = 0, initH = 0;  // 0: the call's ROI
    int specLead = 0;
    int spec = 0;  // 0: where built; after a call 1: moved (the old block freed), 2: copied (the old kept); 3: never built
    int border = BorderRepeatEdge;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0;
    int inPlace = 0;  // 7: source and destination one image
    int nulls = 0;
    int fill = 0;
    int movedLead = 0;  // where a moved or copied spec goes (spec 1, 2)
};

template <class IO>
void fields(IO& io, Call& c) {
    io.flag(c.is32f);
    io.flag(c.erode);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.dim(c.mw);
    io.dim(c.mh);
    io.dim(c.ax);
    io.dim(c.ay);
    io.pick(c.values, 3);
    io.pick(c.names, 4);
    io.dim(c.initW);
    io.dim(c.initH);
    io.pick(c.specLead, 64);
    io.pick(c.spec, 4);
    io.border(c.border);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.inPlace, 8);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
    io.pick(c.movedLead, 64);
}

// The tests' cases: masks 1x1 to 7x7 with anchors at their corners, a 3x1
// zero mask, widths across the vector blocks, extreme values, a ROI smaller
// than the spec's.
const std::vector<Call> kSeeds = {
    {false, false, 0, 40, 9, 3, 1, 1, 0, 1, 0, 0, 0, 0, 0, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {false, true, 0, 17, 5, 7, 7, 6, 0, 2, 1, 0, 0, 3, 0, BorderRepeatEdge, 4, 3, 0, 0, 1, 2, 0, 0, 1},
    {true, false, 1, 33, 4, 5, 3, 0, 2, 0, 2, 0, 0, 0, 0, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {true, true, 0, 1, 1, 7, 7, 3, 3, 2, 3, 0, 0, 0, 0, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {false, false, 0, 64, 3, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {true, false, 2, 20, 20, 4, 6, 3, 5, 1, 0, 40, 30, 0, 0, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {false, true, 0, 9, 9, 3, 3, 1, 1, 1, 0, 0, 0, 0, 1, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {true, true, 0, 9, 9, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, BorderRepeatEdge | BorderReadTop, 0, 0, 0, 0, 0, 0, 7, 0, 1},
    // Finding: float rows a byte off a float boundary.
    {true, false, 0, 21, 4, 3, 2, 1, 0, 1, 3, 0, 0, 0, 0, BorderRepeatEdge, 0, 0, 0, 0, 1, 2, 0, 0, 1},
    {true, true, 0, 7, 3, 5, 3, 2, 1, 1, 3, 0, 0, 0, 0, BorderRepeatEdge, 0, 0, 0, 0, 3, 1, 0, 0, 1},
    // Specs moved and copied to other leads after a first round, one with a
    // ROI larger than the spec's (refused as moved first).
    {false, false, 0, 37, 9, 5, 2, 4, 0, 1, 0, 0, 0, 13, 1, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 1, 22},
    {true, true, 0, 37, 9, 3, 3, 1, 1, 1, 3, 0, 0, 2, 2, BorderRepeatEdge, 0, 0, 0, 0, 1, 2, 0, 0, 1, 61},
    {true, false, 0, 20, 9, 3, 3, 1, 1, 1, 3, 10, 9, 0, 1, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3},
};

// The mask values: w x h 32-bit words, int32 for 8u, float for 32f.
Block valuesBlock(const Call& c, Bytes data) {
    const int64_t n = c.mw > 0 && c.mh > 0 ? c.mw * c.mh : 1;
    Block b(4 * n);
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t d = data.empty() ? uint8_t(i * 37 + 11) : data[std::size_t(i) % data.size()];
        uint32_t bits = 0;
        if (c.values == 0) {
            for (int k = 0; k < 4; ++k)
                bits |= uint32_t(data.empty() ? d : data[std::size_t(4 * i + k) % data.size()]) << (8 * k);
        } else if (c.is32f) {
            const float v = c.values == 1 ? float(int8_t(d)) / 4.0f : decodeReal(d, uint32_t(int8_t(d)) * 0x01000193u);
            std::memcpy(&bits, &v, 4);
        } else {
            static constexpr int32_t kExtremes[] = {INT32_MAX, INT32_MIN, 255, -255, 256, -256, 0, 1};
            bits = uint32_t(c.values == 1 ? int32_t(int8_t(d)) : kExtremes[d % 8]);
        }
        std::memcpy(b.data() + 4 * i, &bits, 4);
    }
    return b;
}

template <class T>
void call(const Call& c, StatusCode (*dilate)(const T*, int, T*, int, ImageSize, BorderWord, const MorphGraySpec*),
          StatusCode (*erode)(const T*, int, T*, int, ImageSize, BorderWord, const MorphGraySpec*), Bytes data) {
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    if (tooCostly(w, h, c.mw, c.mh, 1)) return;
    // Four bytes a mask cell: values beyond the block limit are not
    // allocated (the spec, which holds them, would not be either).
    if (c.mw > 0 && c.mh > 0 && 4 * c.mw * c.mh > kMaxBlock) return;
    const Block values = valuesBlock(c, data);
    const ImageSize roi{int32_t(c.initW == 0 ? w : c.initW), int32_t(c.initH == 0 ? h : c.initH)};
    const ImageSize maskSize{int32_t(c.mw), int32_t(c.mh)};
    const Point anchor{int32_t(c.ax), int32_t(c.ay)};

    SizeOut<int> size;
    const StatusCode qs = querySizes(
        [&] {
            return c.names & 1 ? kbriMorphGrayGetSize_32f_C1R(roi, values.data(), maskSize, size.ptr())
                               : kbriMorphGrayGetSize_8u_C1R(roi, values.data(), maskSize, size.ptr());
        },
        size);
    Block spec;
    std::size_t at = std::size_t(c.specLead);
    if (c.spec == 3) {
        spec = leadBlock(qs == StatusOk ? std::min(size.value(), 4096) : 256, c.specLead);
        spec.fill(data);
    } else {
        if (qs != StatusOk || size.value() > kMaxBlock) return;
        spec = leadBlock(size.value(), c.specLead);
        Contract init;
        init.inputs = {&values};
        init.outputs = {&spec};
        const StatusCode is = expectContract(init, [&] {
            auto* p = reinterpret_cast<MorphGraySpec*>(spec.data() + at);
            return c.names & 2 ? kbriMorphGrayInit_32f_C1R(p, roi, values.data(), maskSize, anchor)
                               : kbriMorphGrayInit_8u_C1R(p, roi, values.data(), maskSize, anchor);
        });
        if (is != StatusOk) return;
    }
    std::fill(spec.duty.begin(), spec.duty.end(), Keep);

    FilterImages im = filterImages<T, T>(w, h, 1, c.srcStepKind, c.srcStepPad, c.dstStepKind, c.dstStepPad, true, {},
                                         c.srcLead, c.dstLead);
    const int srcStep = int(im.srcStep), dstStep = int(im.dstStep);
    Plane &src = im.src, &dst = im.dst;
    if (im.sane && !im.fit()) return;
    fillElements<T>(src.block, data, c.fill);

    const int nulls = c.nulls >= 248 ? c.nulls & 7 : 0;
    auto p = [&] { return nulls & 4 ? nullptr : reinterpret_cast<const MorphGraySpec*>(spec.data() + at); };
    const auto fn = c.erode ? erode : dilate;
    Contract k;
    k.env = c.env;
    k.inputs = {&spec};
    // After a first round on the spec where Init built it: the spec's bytes
    // moved (the old block freed) or copied (the old kept) to another lead
    // are refused with StatusBadSpec, unless a check before the spec's
    // failed the first round too.
    Block original;
    auto secondRound = [&](StatusCode first, auto&& invoke) {
        if (c.spec == 3 && first >= 0) fail("a spec no Init built served");
        if (c.spec != 1 && c.spec != 2) return;
        Block moved = leadBlock(int64_t(spec.size() - at), c.movedLead);
        std::memcpy(moved.data() + c.movedLead, spec.data() + at, spec.size() - at);
        std::fill(moved.duty.begin(), moved.duty.end(), Keep);
        if (c.spec == 2) {
            original = std::move(spec);
            k.inputs.push_back(&original);
        }
        spec = std::move(moved);
        at = std::size_t(c.movedLead);
        const StatusCode again = expectContract(k, invoke);
        if (again != StatusBadSpec && (first >= 0 || again != first)) fail("a moved spec served or failed otherwise");
    };
    if (c.inPlace == 7 && src.fits()) {
        // Refused: nothing may change.
        k.inouts = {inPlaceBlock(src.block)};
        const auto invoke = [&] {
            return fn(src.as<T>(), srcStep, src.as<T>(), srcStep, ImageSize{int(w), int(h)}, c.border, p());
        };
        secondRound(expectContract(k, invoke), invoke);
        return;
    }
    dst.defineRoi();
    k.inputs.push_back(&src.block);
    k.outputs = {&dst.block};
    const auto invoke = [&] {
        return fn(nulls & 1 ? nullptr : src.as<T>(), srcStep, nulls & 2 ? nullptr : dst.as<T>(), dstStep,
                  ImageSize{int(w), int(h)}, c.border, p());
    };
    secondRound(expectContract(k, invoke), invoke);
}

void run(const Call& c, Bytes data) {
    if (c.is32f) return call<float>(c, kbriGrayDilateBorder_32f_C1R, kbriGrayErodeBorder_32f_C1R, data);
    call<uint8_t>(c, kbriGrayDilateBorder_8u_C1R, kbriGrayErodeBorder_8u_C1R, data);
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
