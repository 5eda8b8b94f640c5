// Opening, closing, top-hat, black-hat and gradient: the bordered ones on a
// MorphAdvSpec and those with 64-bit sizes on a MorphSpecL, every form with
// sizes, Init and the mode setting; states built by another form's Init or
// for another type, channel count or ROI, moved after their Init or never
// built; in-place calls (opening and closing must give the result they give
// out of place, the others must refuse).
#include "kbrcv.h"
#include "morph_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call {
    bool wide = false;  // the MorphSpecL functions
    int op = 0;         // open, close, top-hat, black-hat, gradient
    int form = 0;       // index into the forms of run(); 8 is 1u
    int env = 0;
    int64_t w = 8, h = 8;
    int64_t mw = 3, mh = 3;
    int pattern = 0;
    int init = 0;  // bordered: 0-2 the form's own Init, else form init - 3; wide: a type and channel count
    int64_t initW = 0, initH = 0;  // 0: the call's ROI
    int specLead = 0;
    int spec = 0;  // 0: where built; 1: moved after a call (the old block freed); 2: never built
    int mode = 0;  // 0: no SetMode; else one of kModes
    int border = BorderRepeatEdge;
    float value = 0.0f;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;
    int srcBit = 0, dstBit = 0;  // 8: offset 8, 9: offset -1
    int inPlace = 0;             // 7: source and destination one image
    int nulls = 0;
    int fill = 0;
    int movedLead = 0;   // where a moved state or spec goes (spec 1)
    int bufferMove = 0;  // 0: none; else 1 + the lead of the work buffer in a second round
};

template <class IO>
void fields(IO& io, Call& c) {
    io.flag(c.wide);
    io.pick(c.op, 5);
    io.pick(c.form, 9);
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
    io.pick(c.mode, 9);
    morphImageFields(io, c);
}

constexpr int kOpen = 0, kClose = 1, kTophat = 2, kBlackhat = 3, kGradient = 4;
constexpr int kModes[] = {0, MorphModeDefault, MorphModeNoReflect, MorphModeKeepNegative, 5, 2, 3, 6, -1};
// The wide Init's type and channel count (index init; 0-2 the call's).
constexpr int kInitTypes[] = {0, 0, 0, PixelType1u, PixelType8u, PixelType16s, PixelType16u, PixelType32f,
                              PixelType32f, PixelType64f, PixelType8u, 99};
constexpr int kInitChannels[] = {0, 0, 0, 1, 3, 1, 1, 4, 3, 1, 2, 1};

// The tests' cases: each operation and form, symmetric, asymmetric and even
// masks, the words of both families (0xF0, 0xF6, 0x16, 0x106, 0x116, 0x1F0),
// modes, in-place opening and closing, states for a wider ROI.
const std::vector<Call> kSeeds = {
    {false, kOpen, 0, 0, 17, 9, 3, 3, 0, 0, 0, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {false, kClose, 1, 0, 15, 10, 4, 3, 1, 0, 0, 0, 3, 0, 2, 0xF0, 0.0f, 4, 3, 0, 0, 1, 2, 5, 0, 0, 0, 0, 1},
    {false, kTophat, 3, 1, 13, 11, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0xF6, 7.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {false, kBlackhat, 5, 0, 20, 20, 9, 9, 1, 0, 0, 0, 0, 0, 3, 0x16, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {false, kGradient, 7, 0, 10, 8, 2, 2, 0, 0, 0, 0, 0, 0, 0, BorderReflect, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {false, kOpen, 8, 0, 70, 9, 3, 3, 0, 0, 0, 0, 0, 0, 0, BorderNeutral, 0.0f, 0, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0, 1},
    {false, kClose, 8, 0, 12, 7, 4, 2, 1, 0, 100, 7, 0, 0, 0, BorderFixedValue | 0x30, 1.0f, 0, 0, 0, 0, 0, 0, 0, 1, 2,
     0, 0, 1},
    {false, kClose, 2, 0, 11, 7, 3, 5, 1, 0, 0, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 1},
    {true, kOpen, 0, 0, 17, 9, 3, 3, 0, 0, 0, 0, 0, 0, 0, BorderRepeatEdge | 0x10, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     1},
    {true, kClose, 4, 0, 15, 10, 4, 3, 1, 0, 0, 0, 5, 0, 2, 0x106, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {true, kTophat, 6, 2, 13, 11, 3, 3, 3, 4, 0, 0, 0, 0, 3, 0x116, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {true, kBlackhat, 3, 0, 20, 20, 5, 5, 1, 0, 0, 0, 0, 0, 3, 0x1F0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {true, kGradient, 5, 0, 10, 8, 2, 2, 0, 0, 0, 0, 0, 0, 2, BorderFixedValue | 0xC0, -3.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 1},
    {true, kOpen, 8, 0, 70, 9, 4, 3, 1, 0, 0, 0, 0, 0, 0, 0x1F0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0, 1},
    {true, kGradient, 8, 0, 33, 5, 4, 4, 0, 0, 0, 0, 0, 0, 0, BorderRepeatEdge | 0x50, 0.0f, 0, 0, 0, 0, 0, 0, 0, 6, 1, 0,
     0, 1},
    {true, kClose, 0, 0, 12, 7, 3, 3, 1, 0, 0, 0, 0, 0, 0, BorderReflect | 0x40, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0,
     1},
    // Findings: states and specs moved after their Init (the old block
    // freed), and states of the other layout (the binary Init's for a byte
    // form, the reverse).
    {false, kOpen, 0, 0, 17, 9, 3, 3, 0, 0, 0, 0, 0, 1, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {true, kTophat, 5, 0, 17, 9, 3, 3, 0, 0, 0, 0, 0, 1, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {true, kClose, 8, 0, 20, 5, 3, 3, 0, 0, 0, 0, 2, 1, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {false, kGradient, 0, 0, 17, 9, 3, 3, 0, 11, 0, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     1},
    {false, kOpen, 8, 0, 20, 5, 3, 3, 0, 3, 0, 0, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // States and specs moved to other leads (after a mode), work buffers
    // moved for a second round, the enlarged path among them.
    {false, kClose, 6, 0, 37, 9, 5, 3, 1, 0, 0, 0, 9, 1, 2, BorderReflect, 0.0f, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 41},
    {true, kTophat, 8, 0, 45, 9, 5, 4, 1, 0, 0, 0, 2, 1, 4, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0, 1,
     17},
    {true, kOpen, 5, 0, 37, 9, 4, 2, 1, 0, 0, 0, 0, 0, 0, BorderRepeatEdge | 0x490, 0.0f, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0,
     0, 1, 0, 20},
    {false, kGradient, 8, 0, 45, 9, 3, 3, 1, 0, 0, 0, 0, 0, 0, BorderFixedValue, 1.0f, 0, 0, 0, 0, 0, 0, 1, 3, 5, 0, 0, 1,
     0, 9},
};

using Adv1uFn = StatusCode (*)(const uint8_t*, int, int, uint8_t*, int, int, ImageSize, BorderWord, uint8_t,
                               const MorphAdvSpec*, uint8_t*);
using Wide1uFn = StatusCode (*)(const uint8_t*, int64_t, int, uint8_t*, int64_t, int, ImageSizeL, BorderWord,
                                const uint8_t*, const MorphSpecL*, uint8_t*);
constexpr Adv1uFn kAdv1u[] = {kbriMorphOpenBorder_1u_C1R, kbriMorphCloseBorder_1u_C1R, kbriMorphTophatBorder_1u_C1R,
                              kbriMorphBlackhatBorder_1u_C1R, kbriMorphGradientBorder_1u_C1R};
constexpr Wide1uFn kWide1u[] = {kbriMorphOpen_1u_C1R_L, kbriMorphClose_1u_C1R_L, kbriMorphTophat_1u_C1R_L,
                                kbriMorphBlackhat_1u_C1R_L, kbriMorphGradient_1u_C1R_L};

// The state or spec: sizes and Init of the chosen form (bordered) or type
// and channel count (wide) for the chosen ROI, the mode; or a block no Init
// has seen. False where the Init failed.
bool makeSpec(const Call& c, const Block& mask, Bytes data, SpecBytes& out) {
    const int64_t iw = c.initW == 0 ? c.w : c.initW, ih = c.initH == 0 ? c.h : c.initH;
    int64_t specBytes = -1, initBufferBytes = 0;
    const int initForm = c.init < 3 ? c.form : c.init - 3;
    const int initType = c.init < 3 ? kFormTypes[c.form] : kInitTypes[c.init];
    const int initChannels = c.init < 3 ? kFormChannels[c.form] : kInitChannels[c.init];
    if (c.wide) {
        SizeOut<int64_t> size;
        if (querySizes(
                [&] {
                    return kbriMorphGetSpecSize_L(ImageSizeL{iw, ih}, ImageSizeL{c.mw, c.mh}, initType, initChannels,
                                                  size.ptr());
                },
                size) == StatusOk)
            specBytes = size.value();
    } else {
        SizeOut<int> size, buffer;
        if (querySizes(
                [&] {
                    return kAdvSizes[initForm](ImageSize{int32_t(iw), int32_t(ih)},
                                               ImageSize{int32_t(c.mw), int32_t(c.mh)}, size.ptr(), buffer.ptr());
                },
                size, buffer) == StatusOk)
            specBytes = size.value(), initBufferBytes = buffer.value();
    }
    if (c.spec == 2) {
        unbuiltSpec(out, specBytes >= 64 ? std::min<int64_t>(specBytes, 4096) : 256, c.specLead, data);
        return true;
    }
    if (specBytes < 0 || specBytes > kMaxBlock || initBufferBytes > kMaxBlock) return false;
    out.block = leadBlock(specBytes, c.specLead);
    out.at = std::size_t(c.specLead);
    uint8_t* at = out.block.data() + out.at;
    Block initBuffer = leadBlock(initBufferBytes, 0);
    Contract init;
    init.inputs = {&mask};
    init.outputs = {&out.block};
    init.scratch = {&initBuffer};
    const StatusCode is = expectContract(init, [&] {
        if (c.wide)
            return kbriMorphInit_L(ImageSizeL{iw, ih}, mask.data(), ImageSizeL{c.mw, c.mh}, initType, initChannels,
                                   reinterpret_cast<MorphSpecL*>(at));
        return kAdvInits[initForm](ImageSize{int32_t(iw), int32_t(ih)}, mask.data(),
                                   ImageSize{int32_t(c.mw), int32_t(c.mh)}, reinterpret_cast<MorphAdvSpec*>(at),
                                   initBuffer.data());
    });
    if (is != StatusOk) return false;
    std::fill(out.block.duty.begin(), out.block.duty.end(), Keep);
    if (c.mode != 0) {
        // The mode rewrites the header only; a refused mode nothing.
        Contract mode;
        std::fill(out.block.duty.begin() + c.specLead, out.block.duty.begin() + c.specLead + 64, May);
        mode.inouts = {inPlaceBlock(out.block)};
        expectContract(mode, [&] {
            return c.wide ? kbriMorphSetMode_L(kModes[c.mode], reinterpret_cast<MorphSpecL*>(at))
                          : kbriMorphSetMode(kModes[c.mode], reinterpret_cast<MorphAdvSpec*>(at));
        });
        std::fill(out.block.duty.begin(), out.block.duty.end(), Keep);
    }
    // A moved state moves after a first round in place (secondRound).
    builtSpec(out, c.specLead, false, 0);
    return true;
}

// After the round on a moved state or spec: the mode setting refuses it too
// (an accepted mode with StatusBadSpec) and leaves it as it is.
void setModeMoved(const Call& c, SpecBytes& spec) {
    if (c.spec != 1 || c.mode == 0) return;
    Contract mode;
    mode.inouts = {inPlaceBlock(spec.block)};
    uint8_t* at = spec.block.data() + spec.at;
    const StatusCode st = expectContract(mode, [&] {
        return c.wide ? kbriMorphSetMode_L(kModes[c.mode], reinterpret_cast<MorphSpecL*>(at))
                      : kbriMorphSetMode(kModes[c.mode], reinterpret_cast<MorphAdvSpec*>(at));
    });
    const int m = kModes[c.mode];
    if (st != (m == 0 || m == 1 || m == 4 || m == 5 ? StatusBadSpec : StatusUnsupportedMode))
        fail("the mode setting took a moved state");
}

// The work buffer of the call's ROI, the spec's mask and the call's form.
int64_t bufferFor(const Call& c, int64_t w, int64_t h, StatusCode* status) {
    if (c.wide) {
        SizeOut<int64_t> size;
        *status = querySizes(
            [&] {
                return kbriMorphGetBufferSize_L(ImageSizeL{w, h}, ImageSizeL{c.mw, c.mh}, kFormTypes[c.form],
                                                kFormChannels[c.form], size.ptr());
            },
            size);
        return *status == StatusOk ? size.value() : 0;
    }
    SizeOut<int> size, buffer;
    *status = querySizes(
        [&] {
            return kAdvSizes[c.form](ImageSize{int32_t(w), int32_t(h)}, ImageSize{int32_t(c.mw), int32_t(c.mh)},
                                     size.ptr(), buffer.ptr());
        },
        size, buffer);
    return *status == StatusOk ? buffer.value() : 0;
}

// What the call reads beyond each side of the ROI. The bordered forms: the
// first step's word with the reach of the mask (its odd grid for 8u to
// 32f), bits 8-11 only where the first step is the 8u one-channel dilation.
// With 64-bit sizes, opening and closing run their first step over the ROI
// grown by the second step's reach on the first group's sides and read the
// first step's reach beyond that, and beyond the ROI on the second group's
// sides; the gradient reads the first group's sides.
Margins reachOf(const Call& c) {
    const int word = c.border;
    if (unsigned(word) > 0xFFF) return {};
    const bool binary = c.form == kBinaryForm;
    const int64_t gx = gridReach(c.mw), gy = gridReach(c.mh);
    // One step's reach with the mask as given (1u) or as its grid.
    const int64_t lx = binary ? (c.mw - 1) / 2 : gx, rx = binary ? c.mw / 2 : gx;
    const int64_t ty = binary ? (c.mh - 1) / 2 : gy, by = binary ? c.mh / 2 : gy;
    const int first = word & BorderReadAll;
    if (!c.wide) {
        const bool fold = c.form == 0 && (c.op == kClose || c.op == kBlackhat);
        return sideMargins(sidesOf(word, fold), lx, rx, ty, by);
    }
    if (c.op == kGradient) return sideMargins(first, gx, gx, gy, gy);
    const int second = (word >> 4) & BorderReadAll & ~first;
    Margins m = sideMargins(first | second, lx, rx, ty, by);
    const Margins grown = sideMargins(first, gx, gx, gy, gy);
    m.left += grown.left, m.right += grown.right, m.top += grown.top, m.bottom += grown.bottom;
    return m;
}

// Byte-wise images: the ROI of one against the ROI of the other.
bool sameRoi(const uint8_t* a, int64_t aStep, const uint8_t* b, int64_t bStep, int64_t rowBytes, int64_t h) {
    for (int64_t y = 0; y < h; ++y)
        if (std::memcmp(a + y * aStep, b + y * bStep, std::size_t(rowBytes)) != 0) return false;
    return true;
}

template <class F>
void call(const Call& c, F, Bytes data) {
    using T = typename F::Elem;
    constexpr int ch = F::channels;
    constexpr int64_t pixel = ch * int64_t(sizeof(T));
    const int64_t w = c.wide ? c.w : int32_t(c.w), h = c.wide ? c.h : int32_t(c.h);
    if (tooCostly(w, h, c.mw, c.mh, 3 * ch)) return;
    const Block mask = maskBlock(c.mw, c.mh, c.pattern, data);
    SpecBytes spec;
    if (!makeSpec(c, mask, data, spec)) return;
    StatusCode bs;
    const int64_t bufferBytes = bufferFor(c, w, h, &bs);

    const Margins m = reachOf(c);
    const int64_t row = w * pixel;
    FilterImages im = filterImages<T, T>(w, h, ch, c.srcStepKind, c.srcStepPad, c.dstStepKind, c.dstStepPad, !c.wide,
                                         m, c.srcLead, c.dstLead);
    const int64_t srcStep = im.srcStep, dstStep = im.dstStep;
    Plane &src = im.src, &dst = im.dst;
    if (im.sane && (!im.fit() || bs != StatusOk || bufferBytes > kMaxBlock)) return;
    int bufferLead = c.bufferLead;
    Block buffer = workBuffer(bufferBytes, bufferLead);
    fillElements<T>(src.block, data, c.fill);
    Block values = borderValues<T>(c.value, ch);

    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    const T* v = c.nulls >= 232 && c.nulls < 240 ? nullptr : reinterpret_cast<const T*>(values.data());
    auto run = [&](const T* s, int64_t sStep, T* d, int64_t dStep) {
        const uint8_t* p = nulls & 8 ? nullptr : spec.block.data() + spec.at;
        uint8_t* b = nulls & 4 ? nullptr : buffer.data() + bufferLead;
        if (c.wide)
            return F::wide[std::size_t(c.op)](s, sStep, d, dStep, ImageSizeL{w, h}, c.border, v,
                                   reinterpret_cast<const MorphSpecL*>(p), b);
        typename F::Value value;
        if constexpr (ch == 1) std::memcpy(&value, values.data(), sizeof value);
        else value = v;
        return F::adv[std::size_t(c.op)](s, int(sStep), d, int(dStep), ImageSize{int(w), int(h)}, c.border, value,
                              reinterpret_cast<const MorphAdvSpec*>(p), b);
    };

    Contract k;
    k.env = c.env;
    k.inputs = {&spec.block, &values, &src.block};
    k.outputs = {&dst.block};
    k.scratch = {&buffer};
    dst.defineRoi();
    const auto invoke = [&] {
        return run(nulls & 1 ? nullptr : src.as<T>(), srcStep, nulls & 2 ? nullptr : dst.as<T>(), dstStep);
    };
    const StatusCode s = expectContract(k, invoke);
    if (c.spec == 2 && s >= 0) fail("a state no Init built served");
    if (c.spec != 2) secondRound({c.spec == 1, c.movedLead, c.bufferMove}, k, s, spec, buffer, &bufferLead, invoke);
    setModeMoved(c, spec);
    // The source image alone must then hold the call (a valid call on a
    // source that did not fit was skipped only through the destination).
    if (c.inPlace != 7 || nulls != 0 || !src.fits()) return;

    // In place: the opening and closing give what they gave out of place,
    // the others refuse. Outside the ROI nothing changes.
    Contract ip;
    ip.env = c.env;
    ip.inputs = {&spec.block, &values};
    ip.scratch = {&buffer};
    placeImages(ip, src, dst, true);
    ip.check = [&](StatusCode st, uint8_t) {
        if (st == StatusOk && s == StatusOk && !sameRoi(src.roi(), srcStep, dst.roi(), dstStep, row, h))
            fail("in place gave another result than out of place");
        if (st == StatusOk && c.op != kOpen && c.op != kClose) fail("an in-place call the operation cannot do ran");
    };
    expectContract(ip, [&] { return run(src.as<T>(), srcStep, src.as<T>(), srcStep); });
}

// The ROI bits of two bit images.
bool sameBits(const uint8_t* a, int64_t aStep, int aBit, const uint8_t* b, int64_t bStep, int bBit, int64_t w,
              int64_t h) {
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = aBit + x, j = bBit + x;
            if (((a[y * aStep + (i >> 3)] >> (i & 7)) & 1) != ((b[y * bStep + (j >> 3)] >> (j & 7)) & 1)) return false;
        }
    return true;
}

void callBinary(const Call& c, Bytes data) {
    const int64_t w = c.wide ? c.w : int32_t(c.w), h = c.wide ? c.h : int32_t(c.h);
    if (tooCostly(w, h, c.mw, c.mh, 3)) return;
    const Block mask = maskBlock(c.mw, c.mh, c.pattern, data);
    SpecBytes spec;
    if (!makeSpec(c, mask, data, spec)) return;
    StatusCode bs;
    const int64_t bufferBytes = bufferFor(c, w, h, &bs);

    const Margins m = reachOf(c);
    // The wide opening and closing test their steps as one byte per pixel.
    const int64_t row = (w + 7) / 8;
    const int64_t stepRow = c.wide && c.op != kGradient ? w : row;
    int64_t srcStep = stepFor(c.srcStepKind, c.srcStepPad, stepRow, 1);
    int64_t dstStep = stepFor(c.dstStepKind, c.dstStepPad, stepRow, 1);
    if (!c.wide) srcStep = int32_t(srcStep), dstStep = int32_t(dstStep);
    const int srcBit = bitOffset(c.srcBit);
    const int dstBit = bitOffset(c.dstBit);
    BitPlane src(w, h, srcBit, srcStep, m, c.srcLead);
    BitPlane dst(w, h, dstBit, dstStep, {}, c.dstLead);
    const bool sane = w > 0 && h > 0 && srcStep >= row && dstStep >= row;
    if (sane && (!src.fits() || !dst.fits() || bs != StatusOk || bufferBytes > kMaxBlock)) return;
    int bufferLead = c.bufferLead;
    Block buffer = workBuffer(bufferBytes, bufferLead);
    src.block().fill(data);
    Block values = borderValues<uint8_t>(c.value, 1);

    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    const uint8_t* v = c.nulls >= 232 && c.nulls < 240 ? nullptr : values.data();
    auto run = [&](const uint8_t* s, int64_t sStep, int sBit, uint8_t* d, int64_t dStep, int dBit) {
        const uint8_t* p = nulls & 8 ? nullptr : spec.block.data() + spec.at;
        uint8_t* b = nulls & 4 ? nullptr : buffer.data() + bufferLead;
        if (c.wide)
            return kWide1u[c.op](s, sStep, sBit, d, dStep, dBit, ImageSizeL{w, h}, c.border, v,
                                 reinterpret_cast<const MorphSpecL*>(p), b);
        return kAdv1u[c.op](s, int(sStep), sBit, d, int(dStep), dBit, ImageSize{int(w), int(h)}, c.border, values.data()[0],
                            reinterpret_cast<const MorphAdvSpec*>(p), b);
    };

    Contract k;
    k.env = c.env;
    k.inputs = {&spec.block, &values, &src.block()};
    k.outputs = {&dst.block()};
    k.scratch = {&buffer};
    dst.defineRoi();
    k.check = [&](StatusCode st, uint8_t canary) { dst.check(st, canary); };
    const auto invoke = [&] {
        return run(nulls & 1 ? nullptr : src.roi(), srcStep, srcBit, nulls & 2 ? nullptr : dst.roi(), dstStep, dstBit);
    };
    const StatusCode s = expectContract(k, invoke);
    if (c.spec == 2 && s >= 0) fail("a state no Init built served");
    if (c.spec != 2) secondRound({c.spec == 1, c.movedLead, c.bufferMove}, k, s, spec, buffer, &bufferLead, invoke);
    setModeMoved(c, spec);
    // The source image alone must then hold the call (a valid call on a
    // source that did not fit was skipped only through the destination).
    if (c.inPlace != 7 || nulls != 0 || !src.fits()) return;

    // In place (the source's offset for both): as the byte forms. Bits of
    // the source bytes outside the ROI keep their values.
    Contract ip;
    ip.env = c.env;
    ip.inputs = {&spec.block, &values};
    ip.scratch = {&buffer};
    const std::vector<uint8_t> before(src.block().data(), src.block().data() + src.block().size());
    src.defineRoi();
    std::replace(src.block().duty.begin(), src.block().duty.end(), Write, May);
    std::replace(src.block().duty.begin(), src.block().duty.end(), Own, May);
    ip.inouts = {{&src.block(), before}};
    ip.check = [&](StatusCode st, uint8_t) {
        if (st != StatusOk) return;
        if (c.op != kOpen && c.op != kClose) fail("an in-place call the operation cannot do ran");
        for (std::size_t i = 0; i < before.size(); ++i)
            if (((src.block().data()[i] ^ before[i]) & ~src.roiBits(i)) != 0)
                fail("a bit outside the region written");
        if (s == StatusOk && !sameBits(src.roi(), srcStep, srcBit, dst.roi(), dstStep, dstBit, w, h))
            fail("in place gave another result than out of place");
    };
    expectContract(ip, [&] { return run(src.roi(), srcStep, srcBit, src.roi(), srcStep, srcBit); });
}

void run(const Call& c, Bytes data) {
    if (c.form == kBinaryForm) return callBinary(c, data);
    withPixelForm(c.form, [&](auto form) { call(c, form, data); });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
