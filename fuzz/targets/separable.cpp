// The general separable filter: spec size, Init (16s and 32f taps, 32-bit
// and _L), buffer size, and every filter form, with specs built for other
// types, channel counts and kernels than the call's, moved specs and specs
// never built. A spec holds the addresses of its own taps: moved (the
// original freed), it is refused with StatusBadSpec and nothing is written
// wherever the call with the spec in place succeeded.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int form = 0;  // index into the forms of run()
    bool use32 = false;
    int env = 0;
    int64_t w = 8, h = 8;
    int64_t kw = 3, kh = 3;
    int init = 0;  // 0, 1: Init_16s, _L; 2, 3: Init_32f, _L; 4: no Init (the block holds input bytes)
    int initSrcType = 0, initChannels = 0;
    int divisorKind = 0;
    int32_t divisor = 1;
    int32_t reservedWord = 0;
    int specLead = 0;
    int moveSpec = 0;  // 0: used where built; else copied this many bytes further
    int border = BorderRepeatEdge;
    float value = 0.0f;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 15);
    io.flag(c.use32);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.dim(c.kw);
    io.dim(c.kh);
    io.pick(c.init, 5);
    io.pick(c.initSrcType, 8);
    io.pick(c.initChannels, 8);
    io.pick(c.divisorKind, 5);
    io.raw(c.divisor);
    io.raw(c.reservedWord);
    io.pick(c.specLead, 64);
    io.pick(c.moveSpec, 16);
    io.border(c.border);
    io.real(c.value);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

// Source types of the Init by form family (index initSrcType): the form's
// own most of the time, then the others and a code no filter has.
constexpr int kSrcTypes[] = {-1, -1, -1, PixelType8u, PixelType16s, PixelType16u, PixelType32f, PixelType64f};
constexpr int kChannels[] = {0, 0, 0, 1, 3, 4, 2, 0};

// The tests' cases: each type and channel count, kernels wider than the
// image, even kernels, every accepted border kind with side flags.
const std::vector<Call> kSeeds = {
    {0, false, 0, 17, 5, 3, 3, 0, 0, 0, 1, 1, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, true, 0, 9, 7, 5, 1, 2, 0, 0, 0, 1, 0, 3, 0, BorderReflect | BorderReadLeft, 0.0f, 0, 2, 1, 1, 1, 1, 5, 0, 1},
    {7, false, 1, 33, 3, 4, 6, 3, 0, 0, 0, 1, 0, 0, 0, BorderFixedValue, 2.5f, 4, 3, 0, 0, 0, 0, 0, 0, 1},
    {10, false, 0, 2, 2, 7, 7, 1, 0, 0, 1, 9, 0, 1, 0, BorderReadAll, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {13, true, 2, 24, 4, 1, 5, 0, 0, 0, 1, 16, 0, 0, 0, BorderReflect | BorderReadTop | BorderReadBottom, 0.0f,
     0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, false, 0, 5, 9, 3, 3, 0, 0, 0, 1, 1, 0, 0, 0, BorderFixedValue | BorderReadRight, -4.0f, 0, 0, 0, 0, 0, 0, 0,
     0, 1},
    {8, false, 0, 1, 1, 9, 9, 2, 0, 0, 0, 1, 0, 0, 0, BorderReflect, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {12, false, 0, 16, 8, 3, 3, 0, 0, 0, 2, -3, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // A spec moved after Init; a spec built for another channel count.
    {1, false, 0, 8, 8, 3, 3, 0, 0, 0, 1, 1, 0, 0, 5, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, false, 0, 8, 8, 3, 3, 2, 0, 3, 0, 1, 0, 0, 0, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
};

template <class S, class D, int Ch, bool FloatTaps, int SrcType>
struct Form {
    using Src = S;
    using Dst = D;
    using Tap = std::conditional_t<FloatTaps, float, int16_t>;
    using Value = std::conditional_t<Ch == 1, S, const S*>;
    static constexpr int channels = Ch;
    static constexpr int srcType = SrcType;
    static constexpr int tapType = FloatTaps ? PixelType32f : PixelType16s;
    StatusCode (*filter)(const S*, int, D*, int, ImageSize, BorderWord, Value, const SeparableFilterSpec*, uint8_t*);
    StatusCode (*filterL)(const S*, int64_t, D*, int64_t, ImageSizeL, BorderWord, Value, const SeparableFilterSpec*,
                          uint8_t*);
};

template <class F>
void call(const Call& c, const F& form, Bytes data) {
    using Src = typename F::Src;
    using Dst = typename F::Dst;
    constexpr int ch = F::channels;
    const int64_t w = c.use32 ? int32_t(c.w) : c.w, h = c.use32 ? int32_t(c.h) : c.h;
    const int kw = int32_t(c.kw), kh = int32_t(c.kh);
    const bool floatInit = c.init == 2 || c.init == 3;
    const int initTaps = floatInit ? PixelType32f : PixelType16s;
    const int initSrc = kSrcTypes[c.initSrcType] < 0 ? F::srcType : kSrcTypes[c.initSrcType];
    const int initCh = kChannels[c.initChannels] == 0 ? ch : kChannels[c.initChannels];

    // The spec block: the size query of the Init's arguments, then the Init.
    SizeOut<int> specSize;
    const StatusCode ss = querySizes(
        [&] {
            return c.use32 ? kbriFilterSeparableGetSpecSize(ImageSize{kw, kh}, initTaps, initCh, specSize.ptr())
                           : kbriFilterSeparableGetSpecSize_L(ImageSize{kw, kh}, initTaps, initCh, specSize.ptr());
        },
        specSize);
    const bool specSized = ss == StatusOk && specSize.value() <= kMaxBlock && c.init != 4;
    Block spec = leadBlock(specSized ? specSize.value() : 256, c.specLead);
    uint8_t* specAt = spec.data() + c.specLead;
    bool built = false;
    if (specSized) {
        const int64_t taps = int64_t(kw) + kh;
        if (taps > 8192) return;
        Block tapBlock(taps * (floatInit ? 4 : 2));
        fillElements<int16_t>(tapBlock, data.empty() ? data : data.subspan(data.size() / 3), c.fill);
        if (floatInit) fillElements<float>(tapBlock, data.empty() ? data : data.subspan(data.size() / 3), c.fill);
        const int divisor = divisorOf(c.divisorKind, c.divisor);
        const int nullInit = c.nulls >= 248 ? c.nulls & 7 : 0;
        const uint8_t* rowTaps = nullInit & 1 ? nullptr : tapBlock.data();
        const uint8_t* colTaps = nullInit & 2 ? nullptr : tapBlock.data() + int64_t(kw) * (floatInit ? 4 : 2);
        auto* pSpec = nullInit & 4 ? nullptr : reinterpret_cast<SeparableFilterSpec*>(specAt);
        Contract init;
        init.inputs = {&tapBlock};
        init.outputs = {&spec};
        const StatusCode is = expectContract(init, [&] {
            const auto* r16 = reinterpret_cast<const int16_t*>(rowTaps);
            const auto* c16 = reinterpret_cast<const int16_t*>(colTaps);
            const auto* r32 = reinterpret_cast<const float*>(rowTaps);
            const auto* c32 = reinterpret_cast<const float*>(colTaps);
            switch (c.init) {
                case 0: return kbriFilterSeparableInit_16s(r16, c16, ImageSize{kw, kh}, divisor, c.reservedWord, initSrc, initCh, pSpec);
                case 1: return kbriFilterSeparableInit_16s_L(r16, c16, ImageSize{kw, kh}, divisor, c.reservedWord, initSrc, initCh, pSpec);
                case 2: return kbriFilterSeparableInit_32f(r32, c32, ImageSize{kw, kh}, initSrc, initCh, pSpec);
                default: return kbriFilterSeparableInit_32f_L(r32, c32, ImageSize{kw, kh}, initSrc, initCh, pSpec);
            }
        });
        built = is == StatusOk;
        // The block holds the second run's result (the contract's).
    } else {
        // A block no Init has seen: the input's bytes.
        spec.fill(data);
    }
    std::fill(spec.duty.begin(), spec.duty.end(), Keep);
    // A spec that may serve: built (where it is first used), of the form's
    // tap kind.
    const bool specServes = built && initTaps == F::tapType && kw > 0 && kh > 0;

    // The work buffer of the call's ROI and form and the spec's kernel.
    SizeOut<int64_t> bufferSize;
    SizeOut<int> bufferSize32;
    const ImageSize kernel{kw, kh};
    const StatusCode bs =
        c.use32 ? querySizes(
                      [&] {
                          return kbriFilterSeparableGetBufferSize(ImageSize{int(w), int(h)}, kernel, F::srcType,
                                                                  F::tapType, ch, bufferSize32.ptr());
                      },
                      bufferSize32)
                : querySizes(
                      [&] {
                          return kbriFilterSeparableGetBufferSize_L(ImageSizeL{w, h}, kernel, F::srcType, F::tapType,
                                                                    ch, bufferSize.ptr());
                      },
                      bufferSize);
    const int64_t bufferBytes = bs != StatusOk ? 0 : c.use32 ? bufferSize32.value() : bufferSize.value();

    const int word = c.border;
    const int64_t aw = (int64_t(kw) - 1) / 2, ah = (int64_t(kh) - 1) / 2;
    const Margins m = specServes ? readMargins(word, aw, kw - 1 - aw, ah, kh - 1 - ah) : Margins{};
    FilterImages im = filterImages<Src, Dst>(w, h, ch, c.srcStepKind, c.srcStepPad, c.dstStepKind, c.dstStepPad,
                                             c.use32, m, c.srcLead, c.dstLead);
    const int64_t srcStep = im.srcStep, dstStep = im.dstStep;
    Plane &src = im.src, &dst = im.dst;
    const bool sane = im.sane && specServes;
    const bool fits = im.fit() && bufferBytes <= kMaxBlock && w * h * (int64_t(kw) + kh) * ch <= (int64_t(1) << 22);
    if (sane && (!fits || bs != StatusOk)) return;
    Block buffer = workBuffer(bufferBytes, c.bufferLead);
    fillElements<Src>(src.block, data, c.fill);
    dst.defineRoi();
    Block values = borderValues<Src>(c.value, 4);

    const int nulls = c.nulls >= 224 && c.nulls < 248 ? c.nulls - 224 : 0;
    const Src* s = nulls & 1 ? nullptr : src.as<Src>();
    Dst* d = nulls & 2 ? nullptr : dst.as<Dst>();
    uint8_t* b = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;
    typename F::Value value;
    if constexpr (ch == 1) std::memcpy(&value, values.data(), sizeof value);
    else value = nulls & 16 ? nullptr : reinterpret_cast<const Src*>(values.data());

    // The filter with the spec at `at`, inside `specBlock`.
    auto filter = [&](Block& specBlock, const uint8_t* at, std::function<void(StatusCode, uint8_t)> check) {
        const auto* pSpec = nulls & 8 ? nullptr : reinterpret_cast<const SeparableFilterSpec*>(at);
        Contract t;
        t.env = c.env;
        t.inputs = {&src.block, &specBlock, &values};
        t.outputs = {&dst.block};
        t.scratch = {&buffer};
        t.check = std::move(check);
        return expectContract(t, [&] {
            if (c.use32)
                return form.filter(s, int(srcStep), d, int(dstStep), ImageSize{int(w), int(h)}, word, value, pSpec,
                                   b);
            return form.filterL(s, srcStep, d, dstStep, ImageSizeL{w, h}, word, value, pSpec, b);
        });
    };
    const StatusCode inPlace = filter(spec, specAt, nullptr);
    if (c.moveSpec == 0) return;
    // The same bytes moveSpec bytes further on, the original freed: the spec
    // checked last, after every other argument.
    Block moved = moveBlock(spec, c.specLead, c.specLead + c.moveSpec);
    filter(moved, moved.data() + c.specLead + c.moveSpec, [&](StatusCode status, uint8_t) {
        if (status != (inPlace == StatusOk ? StatusBadSpec : inPlace)) fail("a moved spec not refused");
    });
}

#define KBR_FORM(S, D, CH, FT, TYPE, name, nameL) \
    call(c, Form<S, D, CH, FT, TYPE>{name, nameL}, data)

void run(const Call& c, Bytes data) {
    switch (c.form) {
        case 0: return KBR_FORM(int16_t, int16_t, 1, false, PixelType16s, kbriFilterSeparable_16s_C1R, kbriFilterSeparable_16s_C1R_L);
        case 1: return KBR_FORM(int16_t, int16_t, 3, false, PixelType16s, kbriFilterSeparable_16s_C3R, kbriFilterSeparable_16s_C3R_L);
        case 2: return KBR_FORM(int16_t, int16_t, 4, false, PixelType16s, kbriFilterSeparable_16s_C4R, kbriFilterSeparable_16s_C4R_L);
        case 3: return KBR_FORM(uint16_t, uint16_t, 1, true, PixelType16u, kbriFilterSeparable_16u_C1R, kbriFilterSeparable_16u_C1R_L);
        case 4: return KBR_FORM(uint16_t, uint16_t, 3, true, PixelType16u, kbriFilterSeparable_16u_C3R, kbriFilterSeparable_16u_C3R_L);
        case 5: return KBR_FORM(uint16_t, uint16_t, 4, true, PixelType16u, kbriFilterSeparable_16u_C4R, kbriFilterSeparable_16u_C4R_L);
        case 6: return KBR_FORM(float, float, 1, true, PixelType32f, kbriFilterSeparable_32f_C1R, kbriFilterSeparable_32f_C1R_L);
        case 7: return KBR_FORM(float, float, 3, true, PixelType32f, kbriFilterSeparable_32f_C3R, kbriFilterSeparable_32f_C3R_L);
        case 8: return KBR_FORM(float, float, 4, true, PixelType32f, kbriFilterSeparable_32f_C4R, kbriFilterSeparable_32f_C4R_L);
        case 9: return KBR_FORM(uint8_t, int16_t, 1, false, PixelType8u, kbriFilterSeparable_8u16s_C1R, kbriFilterSeparable_8u16s_C1R_L);
        case 10: return KBR_FORM(uint8_t, int16_t, 3, false, PixelType8u, kbriFilterSeparable_8u16s_C3R, kbriFilterSeparable_8u16s_C3R_L);
        case 11: return KBR_FORM(uint8_t, int16_t, 4, false, PixelType8u, kbriFilterSeparable_8u16s_C4R, kbriFilterSeparable_8u16s_C4R_L);
        case 12: return KBR_FORM(uint8_t, uint8_t, 1, false, PixelType8u, kbriFilterSeparable_8u_C1R, kbriFilterSeparable_8u_C1R_L);
        case 13: return KBR_FORM(uint8_t, uint8_t, 3, false, PixelType8u, kbriFilterSeparable_8u_C3R, kbriFilterSeparable_8u_C3R_L);
        default: return KBR_FORM(uint8_t, uint8_t, 4, false, PixelType8u, kbriFilterSeparable_8u_C4R, kbriFilterSeparable_8u_C4R_L);
    }
}
#undef KBR_FORM

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
