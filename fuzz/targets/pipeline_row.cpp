// The row filter pipeline (every form) with the buffer of its own size
// query: source rows at a step, destination rows through a pointer array.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

// Fields read in the order that fields() lists them. Seeds fill them positionally in declaration
// order, 19 values each.
struct Call {
    int form = 0;  // index into the forms of run()
    int env = 0;
    int64_t w = 8, h = 4;
    int64_t kernelSize = 3;
    int anchorKind = 0;  // 0: centre, 1: anchor % kernelSize, 2: anchor as it is, 3: last tap
    int64_t anchor = 1;
    // The border word goes unchanged both to the filter and to readMargins, which decides the
    // source margins.
    int border = BorderRepeatEdge;
    // The first of three border values. Channel i gets value + i, so 1.5 gives 1.5, 2.5 and 3.5
    // for a 32f form.
    float value = 0.0f;
    int divisorKind = 0;  // 0: 1, 1: small positive, 2: raw, 3: 0, 4: -1
    int32_t divisor = 1;
    int stepKind = 0, stepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;  // bytes: the pipeline takes rows at any address
    int64_t queryKernelSize = 0;  // 0: the call's own kernel size
    int nulls = 0;
    int fill = 0;
};

// The pick bounds give 10 forms for run() (9 and above fall to default), 4 anchor kinds, 5 divisor
// kinds, and nulls of 224 to 255 as the active range.
template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 10);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.dim(c.kernelSize);
    io.pick(c.anchorKind, 4);
    io.dim(c.anchor);
    io.border(c.border);
    io.real(c.value);
    io.pick(c.divisorKind, 5);
    io.raw(c.divisor);
    io.step(c.stepKind, c.stepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 64);
    io.dim(c.queryKernelSize);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

// The tests' cases: the 3-, 5- and general passes, anchors at both ends,
// each accepted border kind with side flags, one-pixel rows.
const std::vector<Call> kSeeds = {
    {0, 0, 17, 3, 3, 2, 1, BorderRepeatEdge, 0.0f, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 10, 2, 5, 2, 0, BorderReflect | BorderReadRight, 0.0f, 1, 3, 1, 2, 1, 0, 3, 0, 0, 1},
    {2, 1, 33, 4, 7, 2, 6, BorderFixedValue, 9.0f, 1, 7, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 1, 5, 5, 2, 2, BorderReflect | BorderReadLeft | BorderReadRight, 0.0f, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 2, 40, 3, 3, 2, 1, BorderReadAll, 0.0f, 0, 1, 4, 1, 0, 0, 5, 0, 0, 1},
    {5, 0, 9, 2, 31, 2, 15, BorderFixedValue | BorderReadRight, 1.5f, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {6, 0, 64, 2, 3, 2, 0, BorderReflect | BorderReadLeft, 0.0f, 1, 16, 0, 0, 0, 0, 0, 0, 0, 1},
    {7, 0, 5, 3, 4, 2, 1, BorderRepeatEdge, 0.0f, 1, 2, 0, 0, 1, 0, 0, 0, 0, 1},
    {8, 1, 24, 2, 5, 2, 4, BorderReflect, 0.0f, 1, 5, 0, 0, 0, 0, 0, 0, 0, 1},
    {9, 0, 2, 2, 9, 2, 4, BorderFixedValue | BorderReadAll, -3.0f, 1, 9, 0, 0, 0, 0, 0, 0, 0, 1},
};

// Taps have their own type K, so the 8u16s forms read uint8_t rows with int16_t taps. Value is the
// border value itself for one channel and a pointer to three values for three channels.
template <class S, class D, class K, int Ch, bool Divisor>
struct Form {
    using Src = S;
    using Dst = D;
    using Tap = K;
    static constexpr int channels = Ch;
    static constexpr bool hasDivisor = Divisor;
    using Value = std::conditional_t<Ch == 1, S, const S*>;
    using Filter = std::conditional_t<Divisor,
                                      StatusCode (*)(const S*, int, D* const*, ImageSize, const K*, int, int, BorderWord,
                                                     Value, int, uint8_t*),
                                      StatusCode (*)(const S*, int, D* const*, ImageSize, const K*, int, int, BorderWord,
                                                     Value, uint8_t*)>;
    StatusCode (*size)(ImageSize, int, int*);
    Filter filter;
};

template <class F>
void call(const Call& c, const F& form, Bytes data) {
    using Src = typename F::Src;
    using Dst = typename F::Dst;
    using Tap = typename F::Tap;
    constexpr int ch = F::channels;
    const int64_t w = int32_t(c.w), h = int32_t(c.h), k = int32_t(c.kernelSize);
    // For anchorKind 1, a raw anchor of -1 with k = 5 gives ((-1 % 5) + 5) % 5 = 4. With k of zero
    // or less, the raw anchor is kept. Kind 2 always keeps it.
    int64_t anchor = int32_t(c.anchor);
    if (c.anchorKind == 0) anchor = k / 2;
    else if (c.anchorKind == 1 && k > 0) anchor = (anchor % k + k) % k;
    else if (c.anchorKind == 3) anchor = k - 1;
    const int divisor = divisorOf(c.divisorKind, c.divisor);
    const int64_t queryK = c.queryKernelSize == 0 ? k : int32_t(c.queryKernelSize);
    SizeOut<int> size;
    const StatusCode qs =
        querySizes([&] { return form.size(ImageSize{int(w), int(h)}, int(queryK), size.ptr()); }, size);

    const int word = c.border;
    // The anchor must name a tap, from 0 to k - 1, before any margin is derived. Otherwise empty
    // margins are used.
    const bool sane = w > 0 && h > 0 && k > 0 && anchor >= 0 && anchor < k;
    // The taps reach anchor pixels to the left and k - 1 - anchor to the right, with no vertical
    // reach. For k = 5 and anchor 1, that is 1 left and 3 right.
    const Margins m = sane ? readMargins(word, anchor, k - 1 - anchor, 0, 0) : Margins{};
    const int64_t pixel = ch * int64_t(sizeof(Src));
    // The step is derived from the source row width w * pixel, since here the source is the
    // stepped image.
    const int step = int32_t(stepFor(c.stepKind, c.stepPad, w * pixel, sizeof(Src)));
    Plane src(w, h, pixel, step, m, c.srcLead);
    // The call reads h destination pointers before any other check fails.
    if (h > 512) return;
    const int64_t dstRow = w * ch * int64_t(sizeof(Dst));
    // Besides the size caps of the column target, the kernel is limited to 4096 taps.
    const bool fits = src.fits() && h > 0 && w > 0 && h * dstRow <= kMaxBlock && k <= 4096 &&
                      w * h * k * ch <= (int64_t(1) << 22);
    // As in the column target, only sane, sensibly stepped cases are skipped when too large.
    // Invalid ones still run with 64-byte rows and kernel.
    if (sane && step >= w * pixel && !fits) return;
    if (sane && (qs != StatusOk || queryK < k)) return;
    const int64_t bufferBytes = qs == StatusOk ? size.value() : 0;
    Block buffer = leadBlock(std::min(bufferBytes, kMaxBlock), c.bufferLead);
    RowSet dst(std::max<int64_t>(h, 1), fits ? dstRow : 64, fits, c.dstLead);
    Block kernel(fits && k > 0 ? k * int64_t(sizeof(Tap)) : 64);
    // Space for three border values of Src is reserved. The loop below writes them, each converted
    // by valueOf.
    Block values = borderValues<Src>(c.value, 3);
    // The whole source block is filled from the data; the taps use its second half.
    fillElements<Src>(src.block, data, c.fill);
    fillElements<Tap>(kernel, data.empty() ? data : data.subspan(data.size() / 2), c.fill);
    for (int i = 0; i < 3; ++i) {
        const Src v = valueOf<Src>(c.value + float(i));
        std::memcpy(values.data() + i * sizeof(Src), &v, sizeof v);
    }

    // Null pointers now and then: bits 0-3 the arguments, bit 4 a destination
    // row (all of bit 4 alone: the three-channel border value).
    const int nulls = c.nulls >= 224 ? c.nulls - 224 : 0;
    // Bit 4 clears destination row nulls % h, except when nulls is exactly 16 (input 240). That
    // value is kept for a null three-channel border value and clears no row. For example, 245
    // gives 21: null source, null taps, and row 21 % h cleared.
    if ((nulls & 16) && nulls != 16 && h > 0) dst.clear(nulls % h);
    const Src* s = nulls & 1 ? nullptr : src.as<Src>();
    Dst* const* d = nulls & 2 ? nullptr : dst.as<Dst>();
    const Tap* taps = nulls & 4 ? nullptr : reinterpret_cast<const Tap*>(kernel.data());
    uint8_t* b = nulls & 8 ? nullptr : buffer.data() + c.bufferLead;
    typename F::Value value;
    if constexpr (ch == 1) {
        // Single-channel forms take the border value by value, so only the first of the three is
        // copied out.
        std::memcpy(&value, values.data(), sizeof value);
    } else {
        value = nulls == 16 ? nullptr : reinterpret_cast<const Src*>(values.data());
    }

    Contract t;
    t.env = c.env;
    // Inputs include the destination pointer array, which the filter reads. The outputs are the
    // destination row blocks themselves.
    t.inputs = {&src.block, &kernel, &values, &dst.pointers};
    t.outputs = dst.blocks();
    t.scratch = {&buffer};
    expectContract(t, [&] {
        const ImageSize roi{int(w), int(h)};
        // Only the 32f forms lack the divisor argument; if constexpr selects the matching call.
        if constexpr (F::hasDivisor)
            return form.filter(s, step, d, roi, taps, int(k), int(anchor), word, value, divisor, b);
        else
            return form.filter(s, step, d, roi, taps, int(k), int(anchor), word, value, b);
    });
}

// The form index picks source, destination and tap types, the channel count and whether a divisor
// is passed.
void run(const Call& c, Bytes data) {
    switch (c.form) {
        case 0: return call(c, Form<int16_t, int16_t, int16_t, 1, true>{kbriFilterRowBorderPipelineGetBufferSize_16s_C1R, kbriFilterRowBorderPipeline_16s_C1R}, data);
        case 1: return call(c, Form<int16_t, int16_t, int16_t, 3, true>{kbriFilterRowBorderPipelineGetBufferSize_16s_C3R, kbriFilterRowBorderPipeline_16s_C3R}, data);
        case 2: return call(c, Form<uint16_t, uint16_t, uint16_t, 1, true>{kbriFilterRowBorderPipelineGetBufferSize_16u_C1R, kbriFilterRowBorderPipeline_16u_C1R}, data);
        case 3: return call(c, Form<uint16_t, uint16_t, uint16_t, 3, true>{kbriFilterRowBorderPipelineGetBufferSize_16u_C3R, kbriFilterRowBorderPipeline_16u_C3R}, data);
        case 4: return call(c, Form<float, float, float, 1, false>{kbriFilterRowBorderPipelineGetBufferSize_32f_C1R, kbriFilterRowBorderPipeline_32f_C1R}, data);
        case 5: return call(c, Form<float, float, float, 3, false>{kbriFilterRowBorderPipelineGetBufferSize_32f_C3R, kbriFilterRowBorderPipeline_32f_C3R}, data);
        case 6: return call(c, Form<uint8_t, int16_t, int16_t, 1, true>{kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R, kbriFilterRowBorderPipeline_8u16s_C1R}, data);
        case 7: return call(c, Form<uint8_t, int16_t, int16_t, 3, true>{kbriFilterRowBorderPipelineGetBufferSize_8u16s_C3R, kbriFilterRowBorderPipeline_8u16s_C3R}, data);
        case 8: return call(c, Form<int16_t, int16_t, int16_t, 1, true>{kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C1R, kbriFilterRowBorderPipeline_Low_16s_C1R}, data);
        default: return call(c, Form<int16_t, int16_t, int16_t, 3, true>{kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C3R, kbriFilterRowBorderPipeline_Low_16s_C3R}, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
