// The up-sampling pyramid layer and its state: every size query and Init on
// an exact-size block at any byte, then the layer of the same or another
// form on images at any byte, with destinations inside, at the edges of and
// beyond the source's up range and the state's ROI, and states moved out of
// their block. The state's record and taps must survive every call; its work
// area is the layer's to write.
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
    int dstPick = 0;  // 0: dstW/dstH as given; 1: in the up range by dstW/dstH mod its length; 2: the range's ends
    int64_t dstW = 16, dstH = 16;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, stateLead = 0, moveState = 0;
    int nulls = 0;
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
}

// The tests' cases: every form at rates 2 (the binomial paths), 1.5, 3.7 and
// 10, kernels of 3 to 9 taps, smoothing and sharpening, one-pixel and
// one-row sources, destinations at the up range's ends, a larger state ROI,
// states of another form and moved states, zero weight sums.
const std::vector<Call> kSeeds = {
    {0, 0, 0, 20, 10, 2.0f, 5, 0, 2, 10, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 6, 2, 2.0f, 5, 0, 2, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 0, 0, 20, 10, 2.0f, 5, 0, 2, 10, 5, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 0, 1, 2, 18, 2.0f, 5, 0, 2, 1, 9, 1, 0, 0, 4, 3, 4, 5, 4, 4, 9, 0, 0, 1},
    {1, 0, 0, 31, 17, 1.5f, 5, 1, 2, 21, 11, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 1},
    {2, 0, 2, 40, 40, 3.7f, 7, 1, 2, 11, 11, 1, 3, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 0, 63, 30, 10.0f, 9, 1, 2, 6, 3, 1, 2, 2, 4, 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, 0, 0, 25, 9, 2.5f, 3, 1, 2, 10, 4, 2, 1, 1, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1},
    {1, 0, 0, 24, 24, 2.0f, 3, 3, 2, 12, 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 30, 30, 1.75f, 7, 3, 2, 17, 17, 1, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, 0, 0, 14, 14, 3.5f, 3, 0, 2, 4, 4, 0, 14, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, 0, 0, 1, 1, 2.0f, 3, 1, 2, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 0, 10, 1, 10.0f, 3, 2, 2, 1, 1, 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // A destination beyond the state's ROI; states of another form; a moved state.
    {0, 0, 0, 18, 20, 2.0f, 3, 1, 2, 10, 10, 0, 19, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 1, 0, 20, 20, 2.0f, 3, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 5, 0, 20, 20, 2.0f, 3, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 0, 0, 20, 20, 2.0f, 5, 0, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 7, 3, 0, 1},
    // Statuses: rate 1, a bad mode, an even kernel size, null pointers.
    {0, 0, 0, 20, 20, 1.0f, 3, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 20, 20, 2.0f, 3, 1, 1, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, 0, 0, 20, 20, 2.0f, 4, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 0, 20, 20, 2.0f, 3, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 231, 1},
};

template <class T, int Ch, int Type>
struct Form {
    using Pixel = T;
    using Tap = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;
    static constexpr int channels = Ch;
    static constexpr int pixelType = Type;
    StatusCode (*getSize)(ImageSize, float, int, int*);
    StatusCode (*init)(PyramidLayerUpState**, ImageSize, float, const Tap*, int, int, uint8_t*);
    StatusCode (*layer)(const T*, int, ImageSize, T*, int, ImageSize, PyramidLayerUpState*);
};

const Form<uint8_t, 1, PixelType8u> k8uC1{kbriPyramidLayerUpGetSize_8u_C1R, kbriPyramidLayerUpInit_8u_C1R,
                                          kbriPyramidLayerUp_8u_C1R};
const Form<uint8_t, 3, PixelType8u> k8uC3{kbriPyramidLayerUpGetSize_8u_C3R, kbriPyramidLayerUpInit_8u_C3R,
                                          kbriPyramidLayerUp_8u_C3R};
const Form<uint16_t, 1, PixelType16u> k16uC1{kbriPyramidLayerUpGetSize_16u_C1R, kbriPyramidLayerUpInit_16u_C1R,
                                             kbriPyramidLayerUp_16u_C1R};
const Form<uint16_t, 3, PixelType16u> k16uC3{kbriPyramidLayerUpGetSize_16u_C3R, kbriPyramidLayerUpInit_16u_C3R,
                                             kbriPyramidLayerUp_16u_C3R};
const Form<float, 1, PixelType32f> k32fC1{kbriPyramidLayerUpGetSize_32f_C1R, kbriPyramidLayerUpInit_32f_C1R,
                                          kbriPyramidLayerUp_32f_C1R};
const Form<float, 3, PixelType32f> k32fC3{kbriPyramidLayerUpGetSize_32f_C3R, kbriPyramidLayerUpInit_32f_C3R,
                                          kbriPyramidLayerUp_32f_C3R};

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
    SizeOut<int> size;
    const StatusCode qs = querySizes([&] { return sf.getSize(roi, c.rate, k, size.ptr()); }, size);
    const bool sized = qs == StatusOk && size.value() <= kMaxBlock && int64_t(k) <= kMaxBlock / 4;
    if (qs == StatusOk && !sized) return st;
    st.lead = c.stateLead;
    st.block = leadBlock(sized ? size.value() : Plane::kSmall, c.stateLead);
    Block kernel = kernelOf<typename S::Tap>(c, sized ? k : 1, data);
    Block result(8);
    std::fill(result.duty.begin(), result.duty.end(), Write);
    Contract init;
    init.env = c.env;
    init.inputs = {&kernel};
    init.outputs = {&st.block, &result};
    const int nulls = c.nulls >= 224 ? c.nulls - 224 : 0;
    st.status = expectContract(init, [&] {
        return sf.init(nulls & 1 ? nullptr : reinterpret_cast<PyramidLayerUpState**>(result.data()), roi, c.rate,
                       nulls & 2 ? nullptr : reinterpret_cast<const typename S::Tap*>(kernel.data()), k, c.mode,
                       nulls & 4 ? nullptr : st.block.data() + c.stateLead);
    });
    if (st.status >= 0) {
        PyramidLayerUpState* p;
        std::memcpy(&p, result.data(), sizeof p);
        if (reinterpret_cast<uint8_t*>(p) != st.block.data() + c.stateLead) fail("the state is not the block");
    }
    return st;
}

// Whether the layer's checks before those of the state pass: pointers,
// the source size, the steps, their alignment, the state's rate (its Init
// accepted it) and the destination within the source's up range in the
// call's rounding mode.
template <class F>
bool checksBeforeStatePass(const Call& c, int64_t sw, int64_t sh, int64_t srcStep, int64_t dw, int64_t dh,
                           int64_t dstStep, int nulls) {
    using T = typename F::Pixel;
    constexpr int64_t pb = F::channels * int64_t(sizeof(T));
    if ((nulls & (8 | 16 | 32)) != 0 || sw <= 0 || sh <= 0) return false;
    if (srcStep < sw * pb || dstStep < dw * pb) return false;
    if (sizeof(T) > 1 && (srcStep % int64_t(sizeof(T)) != 0 || dstStep % int64_t(sizeof(T)) != 0)) return false;
    ImageSize lo{}, hi{};
    MxcsrScope scope(c.env);
    if (kbriGetPyramidUpROI(ImageSize{int32_t(sw), int32_t(sh)}, &lo, &hi, c.rate) != StatusOk) return false;
    return dh >= lo.height && dw >= lo.width && dh <= hi.height && dw <= hi.width;
}

template <class F>
void callLayer(const Call& c, const F& f, BuiltState& st, Bytes data, bool ownForm) {
    using T = typename F::Pixel;
    constexpr int64_t pb = F::channels * int64_t(sizeof(T));
    const int64_t sw = int32_t(c.srcW), sh = int32_t(c.srcH);
    int64_t dw = int32_t(c.dstW), dh = int32_t(c.dstH);
    if (c.dstPick != 0 && sw > 0 && sh > 0 && sw <= kMaxBlock && sh <= kMaxBlock) {
        // The destination inside the up range, or at its ends.
        ImageSize lo{}, hi{};
        const float rate = c.rate > 1.0f && c.rate <= 10.0f ? c.rate : 2.0f;
        if (kbriGetPyramidUpROI(ImageSize{int32_t(sw), int32_t(sh)}, &lo, &hi, rate) == StatusOk) {
            auto pick = [&](int64_t v, int32_t a, int32_t b) {
                if (b < a) return int64_t(a);
                if (c.dstPick == 2) return v % 2 == 0 ? int64_t(a) : int64_t(b);
                return a + (v < 0 ? -v : v) % (int64_t(b) - a + 1);
            };
            dw = pick(dw, lo.width, hi.width);
            dh = pick(dh, lo.height, hi.height);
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

    // The state: its record and taps must stay, its work area is the
    // layer's. A moved state sits in a block of its own, the original freed.
    uint8_t* state = st.block.data() + st.lead;
    Block moved;
    if (c.moveState != 0) {
        moved = moveBlock(st.block, int(st.lead), c.moveState);
        state = moved.data() + c.moveState;
    }
    Block& held = c.moveState != 0 ? moved : st.block;
    std::fill(held.duty.begin(), held.duty.end(), Keep);
    PyramidLayerUpState* ps = reinterpret_cast<PyramidLayerUpState*>(state);
    uint8_t* work;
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
    // once the checks before the state's own have passed, and never used.
    const bool foreign = c.moveState != 0 || !ownForm;
    k.check = [&](StatusCode s, uint8_t) {
        if (!foreign) return;
        if (s >= 0) fail("a moved state or one of another form was used");
        const bool reachesState = checksBeforeStatePass<F>(c, sw, sh, srcStep, dw, dh, dstStep, nulls);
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
