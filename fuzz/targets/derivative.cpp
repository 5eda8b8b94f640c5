// Sobel kernel generation (16s, 32f) and the colour gradient to grey (8u,
// 16u, 32f; C3 to C1).
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

// kSeeds lists these members positionally, so each seed row follows this order.
struct Call {
    int function = 0;  // 0, 1: GenSobelKernel 16s, 32f; 2, 3, 4: GradientColorToGray 8u, 16u, 32f
    int env = 0;
    int64_t kernelSize = 3, order = 1;
    int32_t sign = 1;
    int64_t w = 8, h = 8;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0;
    int norm = 0;
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.function, 5);
    io.pick(c.env, 16);
    io.dim(c.kernelSize);
    io.dim(c.order);
    io.raw(c.sign);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.norm, 6);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

const std::vector<Call> kSeeds = {
    {0, 0, 3, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 19, 2, -1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 5, 0, -1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 31, 4, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 0, 3, 1, 1, 17, 5, 0, 0, 1, 2, 0, 0, 0, 0, 0},
    {3, 1, 3, 1, 1, 33, 3, 1, 3, 0, 0, 0, 0, 1, 0, 0},
    {4, 0, 3, 1, 1, 9, 7, 0, 0, 0, 0, 0, 0, 2, 0, 1},
    {4, 2, 3, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0},
};

// One entry per value of c.norm (picked below 6), with NormInf twice.
constexpr int kNorms[] = {NormInf, NormL1, NormL2, NormInf, NormEikonal, -1};

template <class T>
void sobelKernel(const Call& c) {
    const int n = int32_t(c.kernelSize);
    const bool sane = n > 0;
    // Kernels longer than 1024 are skipped. Non-positive lengths go on, so rejection is exercised.
    if (sane && n > 1024) return;
    // A valid length gets exactly n elements, every byte marked Write. Otherwise a 64-byte block
    // keeps its default duty.
    Block dst(sane ? int64_t(n) * int64_t(sizeof(T)) : 64);
    if (sane) std::fill(dst.duty.begin(), dst.duty.end(), Write);
    // nulls 240 to 255 pass a null kernel.
    T* p = c.nulls >= 240 ? nullptr : reinterpret_cast<T*>(dst.data());
    Contract k;
    k.env = c.env;
    k.outputs = {&dst};
    expectContract(k, [&] {
        // order is truncated to int32 before the call, and sign passes as read.
        if constexpr (std::is_same_v<T, float>) return kbriGenSobelKernel_32f(p, n, int(int32_t(c.order)), c.sign);
        else return kbriGenSobelKernel_16s(p, n, int(int32_t(c.order)), c.sign);
    });
}

template <class T>
void colorToGray(const Call& c, Bytes data) {
    constexpr int e = sizeof(T);
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    // A source row holds three channels, so its minimal step is 3 * w * e.
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, 3 * w * e, e));
    const int dstStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, w * e, e));
    Plane src(w, h, 3 * e, srcStep, {}, c.srcLead);
    Plane dst(w, h, e, dstStep, {}, c.dstLead);
    // Only for valid arguments must both planes fit; otherwise the run stops. Invalid ones still
    // reach the call.
    const bool sane = w > 0 && h > 0 && srcStep >= 3 * w * e && dstStep >= w * e;
    if (sane && (!src.fits() || !dst.fits())) return;
    fillElements<T>(src.block, data, c.fill);
    dst.defineRoi();
    // nulls 240 to 255 select nulls by bit: 1 the source, 2 the destination.
    const int nulls = c.nulls >= 240 ? c.nulls & 3 : 0;
    Contract k;
    k.env = c.env;
    k.inputs = {&src.block};
    k.outputs = {&dst.block};
    const T* s = nulls & 1 ? nullptr : src.as<T>();
    T* d = nulls & 2 ? nullptr : dst.as<T>();
    const ImageSize roi{int(w), int(h)};
    const int norm = kNorms[c.norm];
    expectContract(k, [&] {
        if constexpr (std::is_same_v<T, uint8_t>) return kbriGradientColorToGray_8u_C3C1R(s, srcStep, d, dstStep, roi, norm);
        else if constexpr (std::is_same_v<T, uint16_t>)
            return kbriGradientColorToGray_16u_C3C1R(s, srcStep, d, dstStep, roi, norm);
        else return kbriGradientColorToGray_32f_C3C1R(s, srcStep, d, dstStep, roi, norm);
    });
}

// Functions 0 and 1 take no image data; 2 to 4 are the grey gradient for 8u, 16u and 32f.
void run(const Call& c, Bytes data) {
    switch (c.function) {
        case 0: return sobelKernel<int16_t>(c);
        case 1: return sobelKernel<float>(c);
        case 2: return colorToGray<uint8_t>(c, data);
        case 3: return colorToGray<uint16_t>(c, data);
        default: return colorToGray<float>(c, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
