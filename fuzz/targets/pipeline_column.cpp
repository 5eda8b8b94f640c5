// The column filter pipeline (every form) with the buffer of its own size
// query: height + kernelSize - 1 source rows through a pointer array, the
// destination at a step.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int form = 0;  // index into the forms of run()
    int env = 0;
    int64_t w = 8, h = 4;
    int64_t kernelSize = 3;
    int divisorKind = 0;  // 0: 1, 1: small positive, 2: raw, 3: 0, 4: -1
    int32_t divisor = 1;
    int stepKind = 0, stepPad = 0;
    int dstLead = 0, srcLead = 0, bufferLead = 0;  // bytes: rows may start at any address
    int64_t queryW = 0;  // 0: the buffer of the call's own width
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 12);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.dim(c.kernelSize);
    io.pick(c.divisorKind, 5);
    io.raw(c.divisor);
    io.step(c.stepKind, c.stepPad);
    io.pick(c.dstLead, 16);
    io.pick(c.srcLead, 16);
    io.pick(c.bufferLead, 64);
    io.dim(c.queryW);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

// The tests' cases: kernels of 1, 3, 5 and longer, widths around the vector
// blocks, divisors that round and saturate.
const std::vector<Call> kSeeds = {
    {0, 0, 17, 3, 3, 1, 4, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 9, 2, 5, 1, 15, 1, 2, 1, 0, 3, 0, 0, 1},
    {2, 1, 33, 4, 7, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 1, 5, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 2, 40, 3, 3, 2, -7, 4, 1, 0, 0, 5, 0, 0, 1},
    {5, 0, 13, 2, 9, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {6, 0, 64, 2, 3, 1, 100, 0, 0, 1, 0, 0, 0, 0, 1},
    {7, 0, 5, 3, 4, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1},
    {8, 1, 24, 2, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {9, 0, 7, 2, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {10, 0, 31, 6, 5, 1, 16, 0, 0, 0, 0, 0, 0, 0, 1},
    {11, 0, 16, 2, 5, 1, 4, 0, 0, 0, 0, 0, 0, 0, 1},
    // Finding: 32f rows and destinations off a float boundary (scalar columns).
    {8, 0, 13, 3, 3, 0, 1, 0, 0, 3, 1, 0, 0, 0, 1},
    {9, 0, 7, 2, 5, 0, 1, 0, 0, 1, 2, 0, 0, 0, 1},
    {8, 0, 11, 2, 9, 0, 1, 0, 0, 2, 3, 0, 0, 0, 1},
};

template <class S, class D, int Ch, bool Divisor>
struct Form {
    using Src = S;
    using Dst = D;
    static constexpr int channels = Ch;
    static constexpr bool hasDivisor = Divisor;
    using Filter = std::conditional_t<Divisor,
                                      StatusCode (*)(const S* const*, D*, int, ImageSize, const S*, int, int, uint8_t*),
                                      StatusCode (*)(const S* const*, D*, int, ImageSize, const S*, int, uint8_t*)>;
    StatusCode (*size)(ImageSize, int, int*);
    Filter filter;
};

template <class F>
void call(const Call& c, const F& form, Bytes data) {
    using Src = typename F::Src;
    using Dst = typename F::Dst;
    constexpr int ch = F::channels;
    // Each size is cut to int32 first, so the filter sees the same wrapped values, and then
    // widened to int64 so the products below cannot overflow. For example, a w of 2^32 + 5 becomes
    // 5.
    const int64_t w = int32_t(c.w), h = int32_t(c.h), k = int32_t(c.kernelSize);
    const int divisor = divisorOf(c.divisorKind, c.divisor);
    const int64_t queryW = c.queryW == 0 ? w : int32_t(c.queryW);
    SizeOut<int> size;
    // The size query runs before any early return, so GetBufferSize is exercised for every input,
    // including invalid sizes.
    const StatusCode qs = querySizes([&] { return form.size(ImageSize{int(queryW), int(h)}, int(k), size.ptr()); }, size);

    // The call reads height + kernelSize - 1 source pointers before it looks
    // at the kernel size or the step.
    const int64_t rows = h + k - 1;
    // Seed 0 (h = 3, kernelSize 3) gives 5 rows.
    if (rows > 1024) return;
    // Bytes in one source row. Seed 0 (w = 17, one channel, int16_t) gives 34 bytes.
    const int64_t srcRow = w * ch * int64_t(sizeof(Src));
    const int step = int32_t(stepFor(c.stepKind, c.stepPad, w * ch * int64_t(sizeof(Dst)), sizeof(Dst)));
    Plane dst(w, h, ch * int64_t(sizeof(Dst)), step, {}, c.dstLead);
    // Only sane and sensibly stepped cases are skipped when too large. Invalid sizes still run,
    // with 64-byte rows and kernel, so the filter is called with them. The cap 1 << 22 is 4194304
    // multiply-adds.
    const bool sane = w > 0 && h > 0 && k > 0;
    const bool fits = sane && dst.fits() && rows * srcRow <= kMaxBlock && w * h * k * ch <= (int64_t(1) << 22);
    if (sane && step >= w * ch * int64_t(sizeof(Dst)) && !fits) return;
    // With valid sizes, a failed query or a narrower query width leaves no usable buffer size, so
    // the case is dropped.
    if (sane && (qs != StatusOk || queryW < w)) return;
    // A failed query gives a buffer of 0 bytes. The buffer is capped at kMaxBlock either way.
    const int64_t bufferBytes = qs == StatusOk ? size.value() : 0;
    Block buffer = leadBlock(std::min(bufferBytes, kMaxBlock), c.bufferLead);
    RowSet src(std::max<int64_t>(rows, 1), fits ? srcRow : 64, false, c.srcLead);
    // Each row starts i bytes further into the data, wrapping at its size, so neighbouring rows
    // differ. Empty data is passed unchanged.
    for (std::size_t i = 0; i < src.rows.size(); ++i) fillElements<Src>(src.rows[i], data.empty() ? data : data.subspan(i % data.size()), c.fill);
    Block kernel(fits ? k * int64_t(sizeof(Src)) : 64);
    // The taps come from the second half of the data, so they differ from the first source row.
    fillElements<Src>(kernel, data.empty() ? data : data.subspan(data.size() / 2), c.fill);
    if (fits) dst.defineRoi();

    // Null pointers now and then: bits 0-3 the arguments, bit 4 a source row.
    const int nulls = c.nulls >= 224 ? c.nulls - 224 : 0;
    if ((nulls & 16) && rows > 0) src.clear(nulls % rows);
    const Src* const* s = nulls & 1 ? nullptr : src.as<const Src>();
    Dst* d = nulls & 2 ? nullptr : dst.as<Dst>();
    const Src* taps = nulls & 4 ? nullptr : reinterpret_cast<const Src*>(kernel.data());
    uint8_t* b = nulls & 8 ? nullptr : buffer.data() + c.bufferLead;

    Contract t;
    t.env = c.env;
    // The contract lists the kernel, the pointer array and each row as inputs, the destination as
    // the only output, and the work buffer as scratch.
    t.inputs = {&kernel, &src.pointers};
    for (Block& r : src.rows) t.inputs.push_back(&r);
    t.outputs = {&dst.block};
    t.scratch = {&buffer};
    expectContract(t, [&] {
        const ImageSize roi{int(w), int(h)};
        // The 32f forms have no divisor parameter, so if constexpr picks the matching call.
        if constexpr (F::hasDivisor) return form.filter(s, d, step, roi, taps, int(k), divisor, b);
        else return form.filter(s, d, step, roi, taps, int(k), b);
    });
}

// The picked form index 0 to 11 selects the element types, channel count and divisor signature.
// Values 11 and above fall to the default case.
void run(const Call& c, Bytes data) {
    switch (c.form) {
        case 0: return call(c, Form<int16_t, int8_t, 1, true>{kbriFilterColumnPipelineGetBufferSize_16s8s_C1R, kbriFilterColumnPipeline_16s8s_C1R}, data);
        case 1: return call(c, Form<int16_t, int8_t, 3, true>{kbriFilterColumnPipelineGetBufferSize_16s8s_C3R, kbriFilterColumnPipeline_16s8s_C3R}, data);
        case 2: return call(c, Form<int16_t, uint8_t, 1, true>{kbriFilterColumnPipelineGetBufferSize_16s8u_C1R, kbriFilterColumnPipeline_16s8u_C1R}, data);
        case 3: return call(c, Form<int16_t, uint8_t, 3, true>{kbriFilterColumnPipelineGetBufferSize_16s8u_C3R, kbriFilterColumnPipeline_16s8u_C3R}, data);
        case 4: return call(c, Form<int16_t, int16_t, 1, true>{kbriFilterColumnPipelineGetBufferSize_16s_C1R, kbriFilterColumnPipeline_16s_C1R}, data);
        case 5: return call(c, Form<int16_t, int16_t, 3, true>{kbriFilterColumnPipelineGetBufferSize_16s_C3R, kbriFilterColumnPipeline_16s_C3R}, data);
        case 6: return call(c, Form<uint16_t, uint16_t, 1, true>{kbriFilterColumnPipelineGetBufferSize_16u_C1R, kbriFilterColumnPipeline_16u_C1R}, data);
        case 7: return call(c, Form<uint16_t, uint16_t, 3, true>{kbriFilterColumnPipelineGetBufferSize_16u_C3R, kbriFilterColumnPipeline_16u_C3R}, data);
        case 8: return call(c, Form<float, float, 1, false>{kbriFilterColumnPipelineGetBufferSize_32f_C1R, kbriFilterColumnPipeline_32f_C1R}, data);
        case 9: return call(c, Form<float, float, 3, false>{kbriFilterColumnPipelineGetBufferSize_32f_C3R, kbriFilterColumnPipeline_32f_C3R}, data);
        case 10: return call(c, Form<int16_t, int16_t, 1, true>{kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R, kbriFilterColumnPipeline_Low_16s_C1R}, data);
        default: return call(c, Form<int16_t, int16_t, 3, true>{kbriFilterColumnPipelineGetBufferSize_Low_16s_C3R, kbriFilterColumnPipeline_Low_16s_C3R}, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
