// The Gaussian filters and their specs: the 64-bit-size ring filter with a
// GaussianSpecL, the 32-bit-size ring filter and the bordered filter with a
// GaussianSpec; every size query, both Inits; specs built for another region,
// pixel type, channel count, kernel or border word than the call's, and specs
// moved after their Init. A spec's taps are found from its address: a spec
// moved to the same offset from a 64-byte boundary gives the bytes it gave
// where it was built, one moved anywhere else is refused (StatusBadSpec,
// nothing written) where the call in place succeeded.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int api = 0;   // 0: FilterGaussian _L, 1: FilterGaussian 32-bit, 2: FilterGaussianBorder
    int form = 0;  // index into the forms of run()
    int env = 0;
    int64_t w = 8, h = 8;
    int64_t kernelSize = 3;
    float sigma = 1.0f;
    int border = BorderRepeatEdge;      // the call's (ring filters) or the spec's
    int specBorder = 0;                 // 0: the call's word; else another decoded one
    int specBorderWord = BorderReflect;
    int specType = 0, specChannels = 0;  // 0: the call's
    int64_t specW = 0, specH = 0;        // 0: the call's region
    int specLead = 0, moveSpec = 0;
    float value = 0.0f;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;
    int nulls = 0;
    int fill = 0;
    bool sameOffset = false;  // a moved spec lands at its offset from a 64-byte boundary
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.api, 3);
    io.pick(c.form, 8);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.dim(c.kernelSize);
    io.real(c.sigma);
    io.border(c.border);
    io.pick(c.specBorder, 4);
    io.border(c.specBorderWord);
    io.pick(c.specType, 8);
    io.pick(c.specChannels, 8);
    io.dim(c.specW);
    io.dim(c.specH);
    io.pick(c.specLead, 64);
    io.pick(c.moveSpec, 16);
    io.real(c.value);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
    io.flag(c.sameOffset);
}

constexpr int kSpecTypes[] = {0, 0, 0, 0, PixelType8u, PixelType16s, PixelType32f, PixelType64f};
constexpr int kSpecChannels[] = {0, 0, 0, 0, 1, 3, 4, 2};

// The tests' cases: each type and channel count, kernels of 3 to 9 and one
// wider than the image, every accepted border word, region at its edges.
const std::vector<Call> kSeeds = {
    {0, 0, 0, 17, 9, 3, 1.0f, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 3, 1, 9, 7, 5, 1.5f, BorderReflect | BorderReadLeft, 0, 0, 0, 0, 0, 0, 3, 0, 0.0f, 0, 2, 1, 1, 1, 1, 5, 0, 1},
    {0, 6, 0, 33, 3, 7, 2.0f, BorderFixedValue, 0, 0, 0, 0, 0, 0, 0, 0, 3.5f, 4, 3, 0, 0, 0, 0, 0, 0, 1},
    {0, 7, 0, 2, 2, 9, 0.5f, BorderReadAll, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 1, 2, 24, 4, 5, 1.0f, BorderReflect | BorderReadTop | BorderReadBottom, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0,
     0, 0, 0, 0, 0, 0, 1},
    {1, 4, 0, 5, 9, 3, 0.8f, BorderFixedValue | BorderReadRight, 0, 0, 0, 0, 0, 0, 0, 0, -4.0f, 0, 0, 0, 0, 0, 0, 0,
     0, 1},
    {2, 2, 0, 1, 7, 3, 1.0f, BorderReflect, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 5, 0, 11, 17, 5, 1.2f, BorderFixedValue | BorderReadLeft, 0, 0, 0, 0, 0, 0, 0, 0, 7.0f, 0, 0, 0, 0, 0, 0, 0,
     0, 1},
    {2, 6, 1, 16, 8, 11, 3.0f, BorderReadAll, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, 0, 0, 9, 2, 3, 1.0f, BorderRepeatEdge | BorderReadBottom, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0,
     0, 1},
    // Specs for another region, type and channel count; a moved spec.
    {1, 0, 0, 12, 12, 5, 1.0f, BorderRepeatEdge, 0, 0, 6, 5, 3, 40, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 6, 0, 12, 12, 5, 1.0f, BorderReflect, 0, 0, 4, 0, 0, 0, 7, 9, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, 7, 0, 12, 12, 5, 1.0f, BorderReflect, 0, 0, 0, 4, 40, 3, 0, 3, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Specs moved to their own offset from a 64-byte boundary, and elsewhere.
    {0, 2, 0, 21, 9, 5, 1.0f, BorderReflect, 0, 0, 0, 0, 0, 0, 5, 7, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1, true},
    {1, 7, 0, 11, 12, 7, 1.3f, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 2, 4, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1, true},
    {2, 4, 0, 13, 10, 5, 0.9f, BorderFixedValue, 0, 0, 0, 0, 0, 0, 9, 1, 3.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1, true},
    {2, 1, 0, 13, 10, 3, 0.9f, BorderReflect, 0, 0, 0, 0, 0, 0, 0, 13, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Finding: a sigma whose 2 sigma^2 underflows (16-bit taps of 0 / 0).
    {2, 0, 0, 9, 2, 3, 1e-30f, BorderReflect, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 6, 0, 9, 4, 5, 1e-30f, BorderRepeatEdge, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
};

template <class T, int Ch, int Type>
struct Form {
    using Elem = T;
    static constexpr int channels = Ch;
    static constexpr int pixelType = Type;
    using BorderValue = std::conditional_t<Ch == 1, T, const T*>;
    StatusCode (*filterL)(const T*, int64_t, T*, int64_t, ImageSizeL, BorderWord, const T*, const GaussianSpecL*,
                          uint8_t*);
    StatusCode (*filter)(const T*, int, T*, int, ImageSize, BorderWord, const T*, const GaussianSpec*, uint8_t*);
    StatusCode (*border)(const T*, int, T*, int, ImageSize, BorderValue, const GaussianSpec*, uint8_t*);
};

template <class F>
void call(const Call& c, const F& form, Bytes data) {
    using T = typename F::Elem;
    constexpr int ch = F::channels;
    const bool wide = c.api == 0;
    const int64_t w = wide ? c.w : int32_t(c.w), h = wide ? c.h : int32_t(c.h);
    const int k = int32_t(c.kernelSize);
    const int specType = kSpecTypes[c.specType] == 0 ? F::pixelType : kSpecTypes[c.specType];
    const int specCh = kSpecChannels[c.specChannels] == 0 ? ch : kSpecChannels[c.specChannels];
    const int64_t specW = c.specW == 0 ? w : (wide ? c.specW : int32_t(c.specW));
    const int64_t specH = c.specH == 0 ? h : (wide ? c.specH : int32_t(c.specH));
    const int specWord = c.specBorder == 0 ? c.border : c.specBorderWord;

    // The spec: its size query and Init. Only a spec an Init built is handed
    // to a filter (the library cannot tell a block of garbage from a spec).
    Block spec, initBuffer;
    if (wide) {
        SizeOut<int64_t> specSize, initSize;
        SizeOut<int> specSize32, initSize32;
        const StatusCode qs = querySizes(
            [&] { return kbriFilterGaussianGetSpecSize_L(k, specType, specCh, specSize.ptr(), initSize.ptr()); },
            specSize, initSize);
        const StatusCode qs32 = querySizes(
            [&] { return kbriFilterGaussianGetSpecSize(k, specType, specCh, specSize32.ptr(), initSize32.ptr()); },
            specSize32, initSize32);
        if (qs32 == StatusOk && (qs != StatusOk || specSize32.value() != specSize.value())) fail("spec sizes differ");
        if (qs != StatusOk || specSize.value() > kMaxBlock || initSize.value() > kMaxBlock) return;
        spec = leadBlock(specSize.value(), c.specLead);
        initBuffer = leadBlock(initSize.value(), 0);
        // The 64-bit Init does not write its buffer.
        std::fill(initBuffer.duty.begin(), initBuffer.duty.end(), Keep);
        Contract init;
        init.outputs = {&spec, &initBuffer};
        const StatusCode is = expectContract(init, [&] {
            return kbriFilterGaussianInit_L(ImageSizeL{specW, specH}, k, c.sigma, specWord, specType, specCh,
                                            reinterpret_cast<GaussianSpecL*>(spec.data() + c.specLead),
                                            c.nulls == 255 ? nullptr : initBuffer.data());
        });
        if (is != StatusOk) return;
    } else {
        SizeOut<int> specSize, bufferSize;
        const StatusCode qs = querySizes(
            [&] {
                return kbriFilterGaussianGetBufferSize(ImageSize{int(specW), int(specH)}, k, specType, specCh,
                                                       specSize.ptr(), bufferSize.ptr());
            },
            specSize, bufferSize);
        if (qs != StatusOk || specSize.value() > kMaxBlock || bufferSize.value() > kMaxBlock) return;
        spec = leadBlock(specSize.value(), c.specLead);
        initBuffer = leadBlock(bufferSize.value(), c.bufferLead);
        Contract init;
        init.outputs = {&spec};
        init.scratch = {&initBuffer};
        const StatusCode is = expectContract(init, [&] {
            return kbriFilterGaussianInit(ImageSize{int(specW), int(specH)}, k, c.sigma, specWord, specType, specCh,
                                          reinterpret_cast<GaussianSpec*>(spec.data() + c.specLead),
                                          c.nulls == 255 ? nullptr : initBuffer.data() + c.bufferLead);
        });
        if (is != StatusOk) return;
    }
    std::fill(spec.duty.begin(), spec.duty.end(), Keep);

    // The call's work buffer: its region, form and border word, the spec's
    // kernel.
    int64_t bufferBytes = 0;
    StatusCode bs;
    if (wide) {
        SizeOut<int64_t> size;
        bs = querySizes(
            [&] { return kbriFilterGaussianGetBufferSize_L(ImageSizeL{w, h}, k, F::pixelType, c.border, ch, size.ptr()); },
            size);
        if (bs == StatusOk) bufferBytes = size.value();
    } else {
        SizeOut<int> specSize, size;
        bs = querySizes(
            [&] {
                return kbriFilterGaussianGetBufferSize(ImageSize{int(w), int(h)}, k, F::pixelType, ch, specSize.ptr(),
                                                       size.ptr());
            },
            specSize, size);
        if (bs == StatusOk) bufferBytes = size.value();
    }

    // The bordered filter takes its word from the spec; the ring filters
    // from the call.
    const int word = c.api == 2 ? specWord : c.border;
    const Margins m = readMargins(word, k / 2, k / 2, k / 2, k / 2);
    FilterImages im = filterImages<T, T>(w, h, ch, c.srcStepKind, c.srcStepPad, c.dstStepKind, c.dstStepPad, !wide, m,
                                         c.srcLead, c.dstLead);
    const int64_t srcStep = im.srcStep, dstStep = im.dstStep;
    Plane &src = im.src, &dst = im.dst;
    const bool fits = im.fit() && bufferBytes <= kMaxBlock && w * h * int64_t(k) * ch <= (int64_t(1) << 22);
    if (im.sane && (!fits || bs != StatusOk)) return;
    Block buffer = workBuffer(bufferBytes, c.bufferLead);
    fillElements<T>(src.block, data, c.fill);
    dst.defineRoi();
    Block values = borderValues<T>(c.value, 3);

    const int nulls = c.nulls >= 224 && c.nulls < 255 ? c.nulls - 224 : 0;
    const T* s = nulls & 1 ? nullptr : src.as<T>();
    T* d = nulls & 2 ? nullptr : dst.as<T>();
    uint8_t* b = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;
    const T* v = nulls & 16 ? nullptr : reinterpret_cast<const T*>(values.data());

    // The filter with the spec at `at`, inside `specBlock`.
    auto filter = [&](Block& specBlock, const uint8_t* at, std::function<void(StatusCode, uint8_t)> check) {
        const uint8_t* p = nulls & 8 ? nullptr : at;
        Contract t;
        t.env = c.env;
        t.inputs = {&src.block, &specBlock, &values};
        t.outputs = {&dst.block};
        t.scratch = {&buffer};
        t.check = std::move(check);
        return expectContract(t, [&] {
            switch (c.api) {
                case 0:
                    return form.filterL(s, srcStep, d, dstStep, ImageSizeL{w, h}, c.border, v,
                                        reinterpret_cast<const GaussianSpecL*>(p), b);
                case 1:
                    return form.filter(s, int(srcStep), d, int(dstStep), ImageSize{int(w), int(h)}, c.border, v,
                                       reinterpret_cast<const GaussianSpec*>(p), b);
                default: {
                    typename F::BorderValue value;
                    if constexpr (ch == 1) std::memcpy(&value, values.data(), sizeof value);
                    else value = v;
                    return form.border(s, int(srcStep), d, int(dstStep), ImageSize{int(w), int(h)}, value,
                                       reinterpret_cast<const GaussianSpec*>(p), b);
                }
            }
        });
    };

    // The spec where its Init built it.
    const uint8_t* built = spec.data() + c.specLead;
    const StatusCode inPlace = filter(spec, built, nullptr);
    if (c.moveSpec == 0) return;

    // The spec moved, the original freed: to the same offset from a 64-byte
    // boundary (the bytes after the body are then slack of the placement),
    // or moveSpec bytes further on.
    const std::size_t body = spec.size() - std::size_t(c.specLead);
    std::vector<uint8_t> written;
    for (std::size_t i = 0; i < dst.block.size(); ++i)
        if (dst.block.duty[i] == Write) written.push_back(dst.block.data()[i]);
    const auto residue = reinterpret_cast<std::uintptr_t>(built) % 64;
    Block moved;
    int newLead = 0;
    if (c.sameOffset) {
        moved = Block(int64_t(body) + 63);
        newLead = int((residue + 64 - reinterpret_cast<std::uintptr_t>(moved.data()) % 64) % 64);
        std::memcpy(moved.data() + newLead, built, body);
        spec = Block();
    } else {
        newLead = c.specLead + c.moveSpec;
        moved = moveBlock(spec, c.specLead, newLead);
    }
    const uint8_t* at = moved.data() + newLead;
    const bool serves = reinterpret_cast<std::uintptr_t>(at) % 64 == residue;
    filter(moved, at, [&](StatusCode status, uint8_t) {
        if (!serves) {
            // Refused after every other check: nothing else may differ.
            if (status != (inPlace == StatusOk ? StatusBadSpec : inPlace)) fail("a moved spec not refused");
            return;
        }
        if (status != inPlace) fail("a spec at its own offset gave another status");
        if (status != StatusOk) return;
        std::size_t j = 0;
        for (std::size_t i = 0; i < dst.block.size(); ++i)
            if (dst.block.duty[i] == Write && dst.block.data()[i] != written[j++])
                fail("a spec at its own offset gave other bytes");
    });
}

#define KBR_FORM(T, CH, TYPE, filterL, filter, border) call(c, Form<T, CH, TYPE>{filterL, filter, border}, data)

void run(const Call& c, Bytes data) {
    switch (c.form) {
        case 0: return KBR_FORM(uint8_t, 1, PixelType8u, kbriFilterGaussian_8u_C1R_L, kbriFilterGaussian_8u_C1R, kbriFilterGaussianBorder_8u_C1R);
        case 1: return KBR_FORM(uint8_t, 3, PixelType8u, kbriFilterGaussian_8u_C3R_L, kbriFilterGaussian_8u_C3R, kbriFilterGaussianBorder_8u_C3R);
        case 2: return KBR_FORM(uint16_t, 1, PixelType16u, kbriFilterGaussian_16u_C1R_L, kbriFilterGaussian_16u_C1R, kbriFilterGaussianBorder_16u_C1R);
        case 3: return KBR_FORM(uint16_t, 3, PixelType16u, kbriFilterGaussian_16u_C3R_L, kbriFilterGaussian_16u_C3R, kbriFilterGaussianBorder_16u_C3R);
        case 4: return KBR_FORM(int16_t, 1, PixelType16s, kbriFilterGaussian_16s_C1R_L, kbriFilterGaussian_16s_C1R, kbriFilterGaussianBorder_16s_C1R);
        case 5: return KBR_FORM(int16_t, 3, PixelType16s, kbriFilterGaussian_16s_C3R_L, kbriFilterGaussian_16s_C3R, kbriFilterGaussianBorder_16s_C3R);
        case 6: return KBR_FORM(float, 1, PixelType32f, kbriFilterGaussian_32f_C1R_L, kbriFilterGaussian_32f_C1R, kbriFilterGaussianBorder_32f_C1R);
        default: return KBR_FORM(float, 3, PixelType32f, kbriFilterGaussian_32f_C3R_L, kbriFilterGaussian_32f_C3R, kbriFilterGaussianBorder_32f_C3R);
    }
}
#undef KBR_FORM

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
