// The inpainting size query, both Inits and both fills, on masks, distances
// and images at any byte, with plan blocks and work buffers of the reported
// sizes at odd addresses. A fill may be handed the plan of the other channel
// count. The plan block is the fill's in-place state: an error leaves it as
// Init left it.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

constexpr double kFillWork = double(1 << 22);

struct Call {
    int form = 0;       // Init: 1 or 3 channels
    int fillForm = 0;   // fill: 1 or 3 channels
    int method = 0;     // 0, 1, or an invalid 2
    int env = 0;
    int64_t w = 8, h = 8;
    int maskStepKind = 0, maskStepPad = 0;
    int distStepKind = 0, distStepPad = 0;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    float radius = 2.0f;
    int density = 40;   // of 256: share of hole pixels
    int distMode = 0;   // 0: small positive values at the hole, 1: raw bytes
    int planLead = 0, bufferLead = 0;
    int nulls = 0;
    int move = 0;       // after the fill: 1 the plan moves (original freed), 2 a copy
    int moveLead = 0;   // where the moved or copied plan starts
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 2);
    io.pick(c.fillForm, 2);
    io.pick(c.method, 3);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.maskStepKind, c.maskStepPad);
    io.step(c.distStepKind, c.distStepPad);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.real(c.radius);
    io.pick(c.density, 256);
    io.pick(c.distMode, 2);
    io.pick(c.planLead, 64);
    io.pick(c.bufferLead, 64);
    io.pick(c.nulls, 256);
    io.pick(c.move, 3);
    io.pick(c.moveLead, 64);
}

// The tests' cases: radii 1, 1.5, 2.5, 5 with both methods and channel
// counts, holes touching the edge, an empty mask, a channel mismatch, the
// three-channel step one short, NaN and 0.999 radii, raw distances; plans
// moved and copied after a fill (an empty one too, and with a null buffer).
const std::vector<Call> kSeeds = {
    {0, 0, 0, 0, 12, 9, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 40, 0, 0, 0, 0},
    {1, 1, 1, 0, 17, 11, 4, 3, 4, 8, 4, 5, 0, 0, 1.5f, 60, 0, 3, 5, 0},
    {0, 0, 1, 1, 24, 24, 0, 0, 0, 0, 0, 0, 0, 0, 2.5f, 20, 0, 0, 0, 0},
    {1, 1, 0, 2, 20, 7, 0, 0, 0, 0, 0, 0, 0, 0, 5.0f, 90, 0, 1, 1, 0},
    {0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 8, 6, 0, 0, 0, 0, 0, 0, 0, 0, 1.5f, 40, 0, 0, 0, 0},
    {1, 1, 1, 0, 8, 6, 0, 0, 0, 0, 5, 0, 0, 0, 1.5f, 40, 0, 0, 0, 0},
    {0, 0, 0, 0, 8, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0.999f, 40, 0, 0, 0, 0},
    {0, 0, 1, 0, 16, 16, 0, 0, 0, 0, 0, 0, 0, 0, 3.0f, 120, 1, 0, 0, 0},
    {1, 1, 0, 3, 1, 30, 0, 0, 0, 0, 0, 0, 0, 0, 2.5f, 200, 0, 0, 0, 0},
    {0, 0, 0, 0, 13, 11, 0, 0, 0, 0, 0, 0, 0, 0, 2.5f, 40, 0, 5, 7, 0, 1, 40},
    {1, 1, 1, 0, 17, 12, 0, 0, 0, 0, 0, 0, 0, 0, 2.0f, 60, 0, 0, 3, 0, 2, 13},
    {0, 0, 1, 0, 9, 7, 0, 0, 0, 0, 0, 0, 0, 0, 3.0f, 0, 0, 33, 0, 0, 1, 62},
    {0, 0, 0, 0, 8, 6, 0, 0, 0, 0, 0, 0, 0, 0, 1.5f, 40, 0, 0, 0, 249, 1, 9},
};

void run(const Call& c, Bytes data) {
    const int ch = c.form ? 3 : 1, fillCh = c.fillForm ? 3 : 1;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{int(w), int(h)};
    const int maskStep = int32_t(stepFor(c.maskStepKind, c.maskStepPad, w, 1));
    const int distStep = int32_t(stepFor(c.distStepKind, c.distStepPad, w * 4, 4));
    Plane mask(w, h, 1, maskStep);
    Plane dist(w, h, 4, distStep);
    // The size query reads the mask alone: a valid mask must fit even when
    // the distance step is invalid, and a valid distance image when the
    // mask is not.
    const bool maskSane = w > 0 && h > 0 && maskStep >= w, distSane = w > 0 && h > 0 && distStep >= 4 * w;
    if ((maskSane && !mask.fits()) || (distSane && !dist.fits())) return;
    mask.block.fill(data);
    for (std::size_t i = 0; i < mask.block.size(); ++i) {
        const uint8_t b = mask.block.data()[i];
        mask.block.data()[i] = uint8_t(b * 151 + 17) < c.density ? uint8_t(b | 1) : 0;
    }
    if (c.distMode == 1) {
        dist.block.fill(data, 7);
    } else if (mask.fits() && dist.fits()) {
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const float v = mask.roi()[y * maskStep + x] ? 1.0f + float((x * 7 + y * 3) % 5) * 0.5f : 0.0f;
                std::memcpy(dist.roi() + y * distStep + 4 * x, &v, 4);
            }
    }

    SizeOut<int> planSize, bufferSize;
    const uint8_t* pMask = c.nulls == 250 ? nullptr : mask.roi();
    // A null size pointer is refused on its own; the blocks below are still
    // sized by a full query, as a caller allocates them.
    if (c.nulls == 251) {
        SizeOut<int> unused;
        const StatusCode ns = querySizes(
            [&] { return kbriInpaintGetSize(pMask, maskStep, roi, c.radius, c.method, ch, nullptr, unused.ptr()); }, unused);
        if (ns == StatusOk) fail("the size query accepted a null plan-size pointer");
    }
    const StatusCode qs = querySizes(
        [&] {
            return kbriInpaintGetSize(pMask, maskStep, roi, c.radius, c.method, ch, planSize.ptr(), bufferSize.ptr());
        },
        planSize, bufferSize);
    const bool sized = qs == StatusOk && planSize.value() <= kMaxBlock && bufferSize.value() <= kMaxBlock;
    if (qs == StatusOk && !sized) return;
    Block plan = leadBlock(sized ? planSize.value() : 192, c.planLead);
    Block buffer = leadBlock(sized ? bufferSize.value() : 64, c.bufferLead);
    Block planPointer = addressOut();
    Contract k;
    k.env = c.env;
    k.inputs = {&mask.block, &dist.block};
    k.outputs = {&plan, &buffer, &planPointer};
    auto init = ch == 1 ? kbriInpaintInit_8u_C1R : kbriInpaintInit_8u_C3R;
    uint8_t* pPlanBlock = c.nulls == 252 ? nullptr : plan.data() + c.planLead;
    uint8_t* pBuffer = c.nulls == 253 ? nullptr : buffer.data() + c.bufferLead;
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk) return;
        InpaintPlan* p;
        std::memcpy(&p, planPointer.data(), sizeof p);
        if (reinterpret_cast<uint8_t*>(p) != pPlanBlock) fail("the plan is not at the block's start");
    };
    const StatusCode is = expectContract(k, [&] {
        return init(reinterpret_cast<InpaintPlan**>(planPointer.data()), c.nulls == 254 ? nullptr : dist.as<float>(),
                    distStep, pMask, maskStep, roi, c.radius, c.method, pPlanBlock, pBuffer);
    });
    if (is != StatusOk) return;
    if (qs != StatusOk) fail("Init accepted what the size query refused");

    // The fill visits up to (2 trunc(r) + 1)^2 neighbours per hole pixel and
    // channel: skip fills whose bound would take seconds under the sanitizers.
    const double side = 2.0 * std::trunc(double(c.radius)) + 1.0;
    if (double(w * h) * std::min(side, double(w)) * std::min(side, double(h)) * fillCh > kFillWork) return;
    const int64_t row = w * fillCh;
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, row, 1));
    const int dstStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, row, 1));
    Plane src(w, h, fillCh, srcStep), dst(w, h, fillCh, dstStep);
    if (!src.fits() || !dst.fits()) return;
    src.block.fill(data, 3);
    dst.defineRoi();
    Contract f;
    f.env = c.env;
    f.inputs = {&src.block};
    f.outputs = {&dst.block};
    f.scratch = {&buffer};
    std::fill(plan.duty.begin() + c.planLead, plan.duty.end(), May);
    f.inouts = {Contract::InOut{&plan, std::vector<uint8_t>(plan.data(), plan.data() + plan.size())}};
    auto fill = fillCh == 1 ? kbriInpaint_8u_C1R : kbriInpaint_8u_C3R;
    InpaintPlan* p = reinterpret_cast<InpaintPlan*>(pPlanBlock);
    const StatusCode fs = expectContract(f, [&] {
        return fill(c.nulls == 255 ? nullptr : src.roi(), srcStep, dst.roi(), dstStep, roi, p,
                    c.nulls == 249 ? nullptr : pBuffer);
    });
    if (c.move == 0) return;

    // The plan elsewhere: moved (the original freed, so a use is a use after
    // free) or copied (a use would write the original's scratch). A plan
    // holding addresses (its first field, the hole mask's) must be refused
    // after the checks that precede it, with nothing written; one without
    // (no hole pixels) must serve alike.
    std::vector<uint8_t> written;
    for (std::size_t i = 0; i < dst.block.size(); ++i)
        if (dst.block.duty[i] == Write) written.push_back(dst.block.data()[i]);
    void* hole = nullptr;
    std::memcpy(&hole, pPlanBlock, sizeof hole);
    const bool holdsAddresses = hole != nullptr;
    Block other;
    if (c.move == 1) {
        other = moveBlock(plan, c.planLead, c.moveLead);
    } else {
        const std::size_t body = plan.size() - std::size_t(c.planLead);
        other = leadBlock(int64_t(body), c.moveLead);
        std::memcpy(other.data() + c.moveLead, plan.data() + c.planLead, body);
        std::copy(plan.duty.begin() + c.planLead, plan.duty.end(), other.duty.begin() + c.moveLead);
    }
    f.inouts = {Contract::InOut{&other, std::vector<uint8_t>(other.data(), other.data() + other.size())}};
    InpaintPlan* q = reinterpret_cast<InpaintPlan*>(other.data() + c.moveLead);
    const StatusCode ms = expectContract(f, [&] {
        return fill(c.nulls == 255 ? nullptr : src.roi(), srcStep, dst.roi(), dstStep, roi, q,
                    c.nulls == 249 ? nullptr : pBuffer);
    });
    if (holdsAddresses) {
        if (fs == StatusOk ? ms != StatusBadSpec : ms != fs) fail("a plan moved or copied after Init was not refused");
        return;
    }
    if (ms != fs) fail("a plan without addresses gave another status elsewhere");
    if (ms != StatusOk) return;
    std::vector<uint8_t> again;
    for (std::size_t i = 0; i < dst.block.size(); ++i)
        if (dst.block.duty[i] == Write) again.push_back(dst.block.data()[i]);
    if (again != written) fail("a plan without addresses gave other bytes elsewhere");
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
