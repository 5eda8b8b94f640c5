// What the pyramid layer targets share (down- and up-sampling): the fields
// of a call, the six forms of a layer, its kernel, the state built by a
// form's size query and Init on an exact-size block at any byte, and the
// layer of the same or another form on images at any byte with that state,
// where it was built or moved out of its block. A target names its
// direction's forms and a Direction: where destinations of dstPick 1 and 2
// go, and when the layer's checks before the state's own pass (a foreign
// state is refused with StatusBadSpec then, and only then).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "harness.h"
#include "kbrcv.h"

namespace kbrfuzz {

// The fields of both directions, in input order; the down target reads the
// lead of Init's work buffer after them.
struct PyramidLayerCall {
    int form = 0;       // the layer's form, 0..5
    int stateForm = 0;  // 0: the layer's; else the form stateForm - 1 (mod 6)
    int env = 0;
    int64_t roiW = 16, roiH = 16;  // the state's ROI
    float rate = 2.0f;
    int64_t kernelSize = 5;
    int kernel = 0;  // 0: 1 4 6 4 1 (any size: its first taps), 1: small taps from the input, 2: raw taps, 3: a sharpening kernel
    int mode = 2;
    int64_t srcW = 8, srcH = 8;
    int dstPick = 0;  // 0: dstW/dstH as given; 1 and 2: chosen by the direction from the source's size
    int64_t dstW = 16, dstH = 16;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, stateLead = 0, moveState = 0;
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void pyramidLayerFields(IO& io, PyramidLayerCall& c) {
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
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.stateLead, 64);
    io.pick(c.moveState, 8);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

// One form of a layer: its size query, Init and the layer. The down
// direction's size query also reports the size of Init's work buffer,
// which Init takes last (WorkBuffer).
template <class StateT, bool WorkBuffer, class T, int Ch>
struct LayerForm {
    using Pixel = T;
    using Tap = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;
    using State = StateT;
    static constexpr int channels = Ch;
    static constexpr bool workBuffer = WorkBuffer;
    std::conditional_t<WorkBuffer, StatusCode (*)(ImageSize, float, int, int*, int*),
                       StatusCode (*)(ImageSize, float, int, int*)>
        getSize;
    std::conditional_t<WorkBuffer, StatusCode (*)(StateT**, ImageSize, float, const Tap*, int, int, uint8_t*, uint8_t*),
                       StatusCode (*)(StateT**, ImageSize, float, const Tap*, int, int, uint8_t*)>
        init;
    StatusCode (*layer)(const T*, int, ImageSize, T*, int, ImageSize, StateT*);
};

// The six forms of a direction, by form number.
template <class State, bool WorkBuffer>
struct LayerForms {
    LayerForm<State, WorkBuffer, uint8_t, 1> u8C1;
    LayerForm<State, WorkBuffer, uint8_t, 3> u8C3;
    LayerForm<State, WorkBuffer, uint16_t, 1> u16C1;
    LayerForm<State, WorkBuffer, uint16_t, 3> u16C3;
    LayerForm<State, WorkBuffer, float, 1> f32C1;
    LayerForm<State, WorkBuffer, float, 3> f32C3;

    template <class F>
    void with(int i, F&& body) const {
        switch (i % 6) {
            case 0: return body(u8C1);
            case 1: return body(u8C3);
            case 2: return body(u16C1);
            case 3: return body(u16C3);
            case 4: return body(f32C1);
            default: return body(f32C3);
        }
    }
};

// The kernel of a call: k taps of the tap type in a block.
template <class Tap>
Block layerKernel(const PyramidLayerCall& c, int64_t k, Bytes data) {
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

struct LayerState {
    Block block;
    int64_t lead = 0;
    StatusCode status = StatusBadArgument;
};

// Stands for the work buffer's size query where a form has no work buffer.
struct NoWorkBuffer {};

// The state of a form: its size query and Init under the contract. A form
// with a work buffer takes it c.workLead bytes into its block; the buffer is
// Init's to write from its first byte on, never before it.
template <class Call, class S>
LayerState buildLayerState(const Call& c, const S& sf, Bytes data) {
    LayerState st;
    const ImageSize roi{int32_t(c.roiW), int32_t(c.roiH)};
    const int k = int32_t(c.kernelSize);
    SizeOut<int> size;
    std::conditional_t<S::workBuffer, SizeOut<int>, NoWorkBuffer> bufSize;
    StatusCode qs;
    if constexpr (S::workBuffer)
        qs = querySizes([&] { return sf.getSize(roi, c.rate, k, size.ptr(), bufSize.ptr()); }, size, bufSize);
    else
        qs = querySizes([&] { return sf.getSize(roi, c.rate, k, size.ptr()); }, size);
    const bool sized = qs == StatusOk && size.value() <= kMaxBlock && int64_t(k) <= kMaxBlock / 4;
    if (qs == StatusOk && !sized) return st;
    st.lead = c.stateLead;
    st.block = leadBlock(sized ? size.value() : Plane::kSmall, c.stateLead);
    Block kernel = layerKernel<typename S::Tap>(c, sized ? k : 1, data);
    Block work;
    if constexpr (S::workBuffer)
        work = workBuffer(sized && bufSize.value() > 0 ? bufSize.value() : Plane::kSmall, c.workLead);
    Block result = addressOut();
    Contract init;
    init.env = c.env;
    init.inputs = {&kernel};
    init.outputs = {&st.block, &result};
    if constexpr (S::workBuffer) init.scratch = {&work};
    const int nulls = c.nulls >= 224 ? c.nulls - 224 : 0;
    using State = typename S::State;
    st.status = expectContract(init, [&] {
        State** out = nulls & 1 ? nullptr : reinterpret_cast<State**>(result.data());
        const typename S::Tap* taps = nulls & 2 ? nullptr : reinterpret_cast<const typename S::Tap*>(kernel.data());
        uint8_t* block = nulls & 4 ? nullptr : st.block.data() + c.stateLead;
        if constexpr (S::workBuffer)
            return sf.init(out, roi, c.rate, taps, k, c.mode, block, nulls & 64 ? nullptr : work.data() + c.workLead);
        else
            return sf.init(out, roi, c.rate, taps, k, c.mode, block);
    });
    if (st.status >= 0) {
        State* p;
        std::memcpy(&p, result.data(), sizeof p);
        if (reinterpret_cast<uint8_t*>(p) != st.block.data() + c.stateLead) fail("the state is not the block");
    }
    return st;
}

// A layer call's sizes and steps, and its null bits (8: source, 16:
// destination, 32: state).
struct LayerGeometry {
    int64_t sw, sh, srcStep, dw, dh, dstStep;
    int nulls;
};

// The layer's checks before the state's own that both directions make:
// pointers, the source size, the steps and their alignment.
template <class F>
bool layerArgumentsPass(const LayerGeometry& g) {
    using T = typename F::Pixel;
    constexpr int64_t pb = F::channels * int64_t(sizeof(T));
    if ((g.nulls & (8 | 16 | 32)) != 0 || g.sw <= 0 || g.sh <= 0) return false;
    if (g.srcStep < g.sw * pb || g.dstStep < g.dw * pb) return false;
    return sizeof(T) == 1 || (g.srcStep % int64_t(sizeof(T)) == 0 && g.dstStep % int64_t(sizeof(T)) == 0);
}

// The layer of form f on a state built by `st`, of its own form or not
// (ownForm), where it was built or moved (c.moveState). Dir gives the
// direction's part:
//   Dir::pickDestination(dstPick, source size, rate, dw, dh): destinations
//     of dstPick 1 and 2 from the source's size at a valid rate;
//   Dir::checksBeforeStatePass<F>(c, geometry): whether the layer's checks
//     before the state's own pass.
template <class Dir, class Call, class F>
void callLayer(const Call& c, const F& f, LayerState& st, Bytes data, bool ownForm) {
    using T = typename F::Pixel;
    using State = typename F::State;
    constexpr int64_t pb = F::channels * int64_t(sizeof(T));
    const int64_t sw = int32_t(c.srcW), sh = int32_t(c.srcH);
    int64_t dw = int32_t(c.dstW), dh = int32_t(c.dstH);
    if (c.dstPick != 0 && sw > 0 && sh > 0 && sw <= kMaxBlock && sh <= kMaxBlock) {
        const float rate = c.rate > 1.0f && c.rate <= 10.0f ? c.rate : 2.0f;
        Dir::pickDestination(c.dstPick, ImageSize{int32_t(sw), int32_t(sh)}, rate, dw, dh);
    }
    const int64_t srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, sw * pb, int(sizeof(T))));
    const int64_t dstStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, dw * pb, int(sizeof(T))));
    Plane src(sw, sh, pb, srcStep, {}, c.srcLead);
    Plane dst(dw, dh, pb, dstStep, {}, c.dstLead);
    const bool sane = sw > 0 && sh > 0 && dw > 0 && dh > 0 && srcStep >= sw * pb && dstStep >= dw * pb;
    if (sane && (!src.fits() || !dst.fits())) return;
    fillElements<T>(src.block, data, c.fill);
    dst.defineRoi();

    // The state: its fixed fields and taps must stay; its work area (the
    // buffer the state points to, and everything behind it) is the layer's.
    // A moved state sits in a block of its own, the original freed.
    uint8_t* state = st.block.data() + st.lead;
    Block moved;
    if (c.moveState != 0) {
        moved = moveBlock(st.block, int(st.lead), c.moveState);
        state = moved.data() + c.moveState;
    }
    Block& held = c.moveState != 0 ? moved : st.block;
    std::fill(held.duty.begin(), held.duty.end(), Keep);
    State* ps = reinterpret_cast<State*>(state);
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
    const bool reachesState =
        foreign && Dir::template checksBeforeStatePass<F>(c, LayerGeometry{sw, sh, srcStep, dw, dh, dstStep, nulls});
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

// The run of a layer target: the state of c.stateForm's form, then the
// layer of c.form on it.
template <class Dir, class Call, class State, bool WorkBuffer>
void runLayer(const Call& c, Bytes data, const LayerForms<State, WorkBuffer>& forms) {
    const int stateForm = c.stateForm == 0 ? c.form : c.stateForm - 1;
    LayerState st;
    forms.with(stateForm, [&](const auto& sf) { st = buildLayerState(c, sf, data); });
    if (st.status < 0) return;
    forms.with(c.form, [&](const auto& f) { callLayer<Dir>(c, f, st, data, stateForm % 6 == c.form % 6); });
}

}  // namespace kbrfuzz
