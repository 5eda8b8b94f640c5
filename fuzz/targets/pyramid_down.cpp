// The down-sampling pyramid layer and its state: every size query and Init
// on an exact-size block at any byte (with the work buffer of the reported
// size), then the layer of the same or another form on images at any byte,
// with sources of the state's chain and others, destinations at and beside
// the next level's size, and states moved out of their block. The state's
// fixed fields and taps must survive every call; the rest of the block is
// the layer's to write.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int form = 0;       // the layer's form, 0..5
    int stateForm = 0;  // 0: the layer's; else the form stateForm - 1 (mod 6)
    int env = 0;
    int64_t roiW = 16, roiH = 16;  // the state's ROI
    float rate = 2.0f;
    int64_t kernelSize = 5;
    int kernel = 0;  // 0: 1 4 6 4 1 (any size: its first taps), 1: small taps from the input, 2: raw taps, 3: a sharpening kernel
    int mode = 2;
    int64_t srcW = 8, srcH = 8;
    int dstPick = 0;  // 0: dstW/dstH as given; 1: the down size; 2: the down size plus dstW/dstH mod 3 - 1
    int64_t dstW = 16, dstH = 16;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, stateLead = 0, moveState = 0;
    int nulls = 0;
    int workLead = 0;  // spare bytes before Init's work buffer, which it must not write
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 6);
    io.pick(c.stateForm, 7);
    io.pick(c.env, 16);
    io.dim(c.roiW);
    io.dim(c.roiH);
    io.real(c.rate);
    io.dim(c.kernelSize);
    io.pick(c.kernel, 4);
    io.range(c.mode, 0, 3);
    io.dim(c.srcW);
    io.dim(c.srcH);
    io.pick(c.dstPick, 3);
    io.dim(c.dstW);
    io.dim(c.dstH);
    io.pick(c.srcStepKind, 12);
    io.pick(c.srcStepPad, 256);
    io.pick(c.dstStepKind, 12);
    io.pick(c.dstStepPad, 256);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.stateLead, 64);
    io.pick(c.moveState, 8);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
    io.pick(c.workLead, 16);
}

// The tests' cases: every form at rates 2 (the fused 8u path), 1.5, 1.1, 3
// and 10, kernels of 3 to 9 taps, regular and small states, work buffers
// after spare bytes, sources of the chain and beside it, destinations one
// pixel off, states of another form and moved states, statuses.
const std::vector<Call> kSeeds = {
    {0, 0, 0, 32, 32, 2.0f, 5, 0, 2, 32, 32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 32, 32, 2.0f, 5, 0, 2, 16, 16, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 1},
    {1, 0, 0, 31, 17, 1.5f, 7, 1, 2, 31, 17, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 1},
    {2, 0, 0, 5, 3, 2.0f, 5, 0, 2, 5, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 1, 40, 40, 1.1f, 9, 1, 2, 40, 40, 1, 0, 0, 4, 3, 4, 5, 4, 4, 9, 0, 0, 1},
    {4, 0, 0, 3, 100, 1.1f, 3, 1, 2, 3, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, 0, 0, 3, 100, 1.1f, 3, 1, 2, 3, 91, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 1},
    {5, 0, 2, 100, 20, 3.0f, 5, 3, 2, 100, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // A regular 16u state whose next level (9x232 at k = 9) takes the small path.
    {2, 0, 0, 10, 255, 1.1f, 9, 1, 2, 9, 232, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Init's work buffer after spare bytes, at an odd address.
    {1, 0, 0, 33, 29, 2.0f, 5, 0, 2, 33, 29, 1, 0, 0, 0, 0, 0, 0, 3, 1, 7, 0, 0, 1, 5},
    {4, 0, 0, 40, 6, 1.5f, 3, 1, 2, 40, 6, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 15},
    {3, 0, 0, 24, 24, 10.0f, 3, 2, 2, 24, 24, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 20, 20, 2.0f, 3, 1, 2, 10, 10, 0, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 2, 0, 20, 20, 2.0f, 3, 1, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 0, 0, 20, 20, 2.0f, 5, 0, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 7, 3, 0, 1},
    {0, 0, 0, 20, 20, 1.0f, 3, 1, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 20, 20, 2.0f, 3, 1, 1, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, 0, 0, 20, 20, 2.0f, 4, 1, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 0, 20, 20, 2.0f, 3, 1, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 1},
};

template <class T, int Ch, int Type>
struct Form {
    using Pixel = T;
    using Tap = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;
    static constexpr int channels = Ch;
    static constexpr int pixelType = Type;
    StatusCode (*getSize)(ImageSize, float, int, int*, int*);
    StatusCode (*init)(PyramidLayerDownState**, ImageSize, float, const Tap*, int, int, uint8_t*, uint8_t*);
    StatusCode (*layer)(const T*, int, ImageSize, T*, int, ImageSize, PyramidLayerDownState*);
};

const Form<uint8_t, 1, PixelType8u> k8uC1{kbriPyramidLayerDownGetSize_8u_C1R, kbriPyramidLayerDownInit_8u_C1R,
                                          kbriPyramidLayerDown_8u_C1R};
const Form<uint8_t, 3, PixelType8u> k8uC3{kbriPyramidLayerDownGetSize_8u_C3R, kbriPyramidLayerDownInit_8u_C3R,
                                          kbriPyramidLayerDown_8u_C3R};
const Form<uint16_t, 1, PixelType16u> k16uC1{kbriPyramidLayerDownGetSize_16u_C1R, kbriPyramidLayerDownInit_16u_C1R,
                                             kbriPyramidLayerDown_16u_C1R};
const Form<uint16_t, 3, PixelType16u> k16uC3{kbriPyramidLayerDownGetSize_16u_C3R, kbriPyramidLayerDownInit_16u_C3R,
                                             kbriPyramidLayerDown_16u_C3R};
const Form<float, 1, PixelType32f> k32fC1{kbriPyramidLayerDownGetSize_32f_C1R, kbriPyramidLayerDownInit_32f_C1R,
                                          kbriPyramidLayerDown_32f_C1R};
const Form<float, 3, PixelType32f> k32fC3{kbriPyramidLayerDownGetSize_32f_C3R, kbriPyramidLayerDownInit_32f_C3R,
                                          kbriPyramidLayerDown_32f_C3R};

template <class F>
void withForm(int i, F&& body) {
    switch (i % 6) {
        case 0: return body(k8uC1);
        case 1: return body(k8uC3);
        case 2: return body(k16uC1);
        case 3: return body(k16uC3);
        case 4: return body(k32fC1);
        default: return body(k32fC3);
    }
}

// The kernel of a call: k taps of the tap type in a block.
template <class Tap>
Block kernelOf(const Call& c, int64_t k, Bytes data) {
    Block b(std::max<int64_t>(k, 1) * int64_t(sizeof(Tap)));
    static constexpr int16_t binomial[5] = {1, 4, 6, 4, 1};
    for (int64_t i = 0; i < k; ++i) {
        Tap t{};
        const uint8_t byte = data.empty() ? uint8_t(i * 37) : data[size_t(i) % data.size()];
        switch (c.kernel) {
            case 0: t = Tap(i < 5 ? binomial[i] : 1); break;
            case 1: t = Tap(byte % 16); break;
            case 2:
                if (data.size() >= sizeof(Tap)) std::memcpy(&t, data.data() + (size_t(i) * sizeof(Tap)) % (data.size() - sizeof(Tap) + 1), sizeof t);
                break;
            default: t = Tap(i == k / 2 ? 6 + byte % 4 : -1); break;
        }
        std::memcpy(b.data() + i * int64_t(sizeof(Tap)), &t, sizeof t);
    }
    return b;
}

struct BuiltState {
    Block block;
    int64_t lead = 0;
    StatusCode status = StatusBadArgument;
};

// The state of a form: its size query and Init under the contract.
template <class S>
BuiltState buildState(const Call& c, const S& sf, Bytes data) {
    BuiltState st;
    const ImageSize roi{int32_t(c.roiW), int32_t(c.roiH)};
    const int k = int32_t(c.kernelSize);
    SizeOut<int> size, bufSize;
    const StatusCode qs =
        querySizes([&] { return sf.getSize(roi, c.rate, k, size.ptr(), bufSize.ptr()); }, size, bufSize);
    const bool sized = qs == StatusOk && size.value() <= kMaxBlock && int64_t(k) <= kMaxBlock / 4;
    if (qs == StatusOk && !sized) return st;
    st.lead = c.stateLead;
    st.block = leadBlock(sized ? size.value() : Plane::kSmall, c.stateLead);
    Block kernel = kernelOf<typename S::Tap>(c, sized ? k : 1, data);
    // The work buffer is Init's to write from its first byte on, never before it.
    Block work = workBuffer(sized && bufSize.value() > 0 ? bufSize.value() : Plane::kSmall, c.workLead);
    Block result(8);
    std::fill(result.duty.begin(), result.duty.end(), Write);
    Contract init;
    init.env = c.env;
    init.inputs = {&kernel};
    init.outputs = {&st.block, &result};
    init.scratch = {&work};
    const int nulls = c.nulls >= 224 ? c.nulls - 224 : 0;
    st.status = expectContract(init, [&] {
        return sf.init(nulls & 1 ? nullptr : reinterpret_cast<PyramidLayerDownState**>(result.data()), roi, c.rate,
                       nulls & 2 ? nullptr : reinterpret_cast<const typename S::Tap*>(kernel.data()), k, c.mode,
                       nulls & 4 ? nullptr : st.block.data() + c.stateLead, nulls & 64 ? nullptr : work.data() + c.workLead);
    });
    if (st.status >= 0) {
        PyramidLayerDownState* p;
        std::memcpy(&p, result.data(), sizeof p);
        if (reinterpret_cast<uint8_t*>(p) != st.block.data() + c.stateLead) fail("the state is not the block");
    }
    return st;
}

template <class F>
void callLayer(const Call& c, const F& f, BuiltState& st, Bytes data, bool ownForm) {
    using T = typename F::Pixel;
    constexpr int64_t pb = F::channels * int64_t(sizeof(T));
    const int64_t sw = int32_t(c.srcW), sh = int32_t(c.srcH);
    int64_t dw = int32_t(c.dstW), dh = int32_t(c.dstH);
    if (c.dstPick != 0 && sw > 0 && sh > 0 && sw <= kMaxBlock && sh <= kMaxBlock) {
        // The down size of the source, or one pixel beside it.
        ImageSize down{};
        const float rate = c.rate > 1.0f && c.rate <= 10.0f ? c.rate : 2.0f;
        if (kbriGetPyramidDownROI(ImageSize{int32_t(sw), int32_t(sh)}, &down, rate) == StatusOk) {
            auto pick = [&](int64_t v, int32_t a) {
                return c.dstPick == 1 ? int64_t(a) : a + ((v < 0 ? -v : v) % 3) - 1;
            };
            dw = pick(dw, down.width);
            dh = pick(dh, down.height);
        }
    }
    const int64_t srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, sw * pb, int(sizeof(T))));
    const int64_t dstStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, dw * pb, int(sizeof(T))));
    Plane src(sw, sh, pb, srcStep, {}, c.srcLead);
    Plane dst(dw, dh, pb, dstStep, {}, c.dstLead);
    const bool sane = sw > 0 && sh > 0 && dw > 0 && dh > 0 && srcStep >= sw * pb && dstStep >= dw * pb;
    if (sane && (!src.fits() || !dst.fits())) return;
    fillElements<T>(src.block, data, c.fill);
    dst.defineRoi();

    // The state: its fixed fields and taps must stay, the rest (buffer,
    // kernel rows, tail area) is the layer's. A moved state sits in a block
    // of its own, the original freed.
    uint8_t* state = st.block.data() + st.lead;
    Block moved;
    if (c.moveState != 0) {
        moved = moveBlock(st.block, int(st.lead), c.moveState);
        state = moved.data() + c.moveState;
    }
    Block& held = c.moveState != 0 ? moved : st.block;
    std::fill(held.duty.begin(), held.duty.end(), Keep);
    PyramidLayerDownState* ps = reinterpret_cast<PyramidLayerDownState*>(state);
    uint8_t* work;  // the buffer: every region the layer writes lies at or behind it
    std::memcpy(&work, state + sizeof(void*), sizeof work);
    if (c.moveState == 0)
        for (std::size_t i = std::size_t(work - held.data()); i < held.size(); ++i) held.duty[i] = May;
    Contract k;
    k.env = c.env;
    k.inputs = {&src.block};
    k.outputs = {&dst.block};
    k.inouts = {Contract::InOut{&held, std::vector<uint8_t>(held.data(), held.data() + held.size())}};
    const int nulls = c.nulls >= 224 ? c.nulls - 224 : 0;
    // A moved state, or one of another form, is refused with StatusBadSpec
    // once the checks before the state's own (pointers, the source size,
    // the steps, their alignment, the state's rate, which its Init
    // accepted) have passed, and never used.
    const bool foreign = c.moveState != 0 || !ownForm;
    const bool reachesState = (nulls & (8 | 16 | 32)) == 0 && sw > 0 && sh > 0 && srcStep >= sw * pb &&
                              dstStep >= dw * pb &&
                              (sizeof(T) == 1 || (srcStep % int64_t(sizeof(T)) == 0 && dstStep % int64_t(sizeof(T)) == 0));
    k.check = [&](StatusCode s, uint8_t) {
        if (!foreign) return;
        if (s >= 0) fail("a moved state or one of another form was used");
        if (reachesState != (s == StatusBadSpec)) fail("a moved state or one of another form not refused with StatusBadSpec");
    };
    expectContract(k, [&] {
        return f.layer(nulls & 8 ? nullptr : src.as<T>(), int(srcStep), ImageSize{int32_t(sw), int32_t(sh)},
                       nulls & 16 ? nullptr : dst.as<T>(), int(dstStep), ImageSize{int32_t(dw), int32_t(dh)},
                       nulls & 32 ? nullptr : ps);
    });
}

void run(const Call& c, Bytes data) {
    const int stateForm = c.stateForm == 0 ? c.form : c.stateForm - 1;
    BuiltState st;
    withForm(stateForm, [&](const auto& sf) { st = buildState(c, sf, data); });
    if (st.status < 0) return;
    withForm(c.form, [&](const auto& f) { callLayer(c, f, st, data, stateForm % 6 == c.form % 6); });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
