// The Gaussian-mixture background model: size query, Init into a block at
// any byte, a few Foreground frames (records that change the parameters and
// the components in use, every kind of rate, a ROI other than Init's, steps
// of every kind) and Background after each. The model block is read and
// written in place; masks and background images are compared bit for bit
// with the tests' reference model, which follows every frame. The built
// block may be moved before a frame (copied to another lead, the original
// freed): from then on both calls must refuse it with StatusBadSpec once
// the checks before it pass, and write nothing.
#include "harness.h"
#include "kbrcv.h"
#include "tests/statistics/fgmm/fgmm_reference.h"

namespace {

using namespace kbrfuzz;

constexpr int kMaxFrames = 6;
// Models beyond these are skipped: every byte of the block is checked twice
// per call, and larger models only repeat the same pixels (a 4 MB model ran
// for seconds per input).
constexpr int64_t kMaxModel = int64_t(1) << 18;
constexpr int64_t kMaxPixels = int64_t(1) << 12;

struct Call {
    int env = 0;
    int64_t w = 5, h = 3;
    int capacity = 4;  // the argument is capacity - 2: -2 to 261
    int lead = 0;
    int frames = 2;
    int records = 0;       // bit i: frame i passes a record
    int recordCount = 3;   // its componentCount is recordCount - 1
    int rateKind = 0;      // per frame, rotated
    int roiDelta = 0;      // 0 mostly: the frames' ROI is Init's
    int srcKind = 0, srcPad = 0, maskKind = 0, maskPad = 0, bgKind = 0, bgPad = 0;
    int shadows = 1, shadowValue = 127;
    int history = 3;  // historyLength = history - 2
    float initialVariance = 15.0f, matchThreshold = 9.0f, backgroundThreshold = 16.0f, backgroundRatio = 0.9f;
    float complexityReduction = 0.05f, shadowMinRatio = 0.5f;
    int nulls = 0;
    bool leadHigh = false;  // the block's lead is lead + 32
    int moveAt = 0;         // k > 0: the block moves before frame k - 1
    int newLead = 0;        // the moved block's lead
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.capacity, 264);
    io.pick(c.lead, 32);
    io.range(c.frames, 1, kMaxFrames);
    io.pick(c.records, 64);
    io.pick(c.recordCount, 16);
    io.pick(c.rateKind, 256);
    io.pick(c.roiDelta, 8);
    io.pick(c.srcKind, 12);
    io.pick(c.srcPad, 256);
    io.pick(c.maskKind, 12);
    io.pick(c.maskPad, 256);
    io.pick(c.bgKind, 12);
    io.pick(c.bgPad, 256);
    io.pick(c.shadows, 2);
    io.pick(c.shadowValue, 256);
    io.pick(c.history, 256);
    io.real(c.initialVariance);
    io.real(c.matchThreshold);
    io.real(c.backgroundThreshold);
    io.real(c.backgroundRatio);
    io.real(c.complexityReduction);
    io.real(c.shadowMinRatio);
    io.pick(c.nulls, 256);
    io.flag(c.leadHigh);
    io.pick(c.moveAt, 8);
    io.pick(c.newLead, 64);
}

// The tests' cases: the first frame and the same frame again, a full
// pixel, records lowering the components in use, history 0, the rates -1,
// NaN, 0 and 0.5, every block offset, the refused arguments, and blocks
// moved right after Init or after some frames, to a lead with the same or
// another distance to a 32-byte boundary, with Init's ROI or another.
const std::vector<Call> kSeeds = {
    {},
    {0, 7, 4, 6, 5, 3, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 202},
    {0, 1, 1, 3, 0, 4, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 202},
    {3, 17, 9, 12, 31, 6, 0x12, 3, 0x1B, 0, 0, 5, 0, 3, 0, 7, 1, 90, 42},
    {0, 9, 5, 10, 7, 6, 0x3E, 2, 0x24, 0, 0, 0, 0, 0, 0, 0, 1, 127, 2, 15.0f, 9.0f, 16.0f, 0.9f, 0.5f},
    {0, 3, 3, 3, 1, 4, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 1, 127, 2},
    {0, 5, 3, 257, 0, 1},
    {0, 5, 3, 1, 0, 1},
    {0, 8192, 8192, 7, 0, 1},
    {0, 5, 3, 4, 0, 2, 1, 0},
    {0, 5, 3, 4, 0, 2, 1, 6},
    {0, 5, 3, 4, 0, 2, 0, 3, 0, 1},
    {0, 5, 3, 4, 0, 2, 0, 3, 0, 0, 1, 0},
    {0, 5, 3, 4, 0, 2, 0, 3, 0, 0, 0, 0, 1, 0, 1, 0},
    {0, 5, 3, 4, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 127, 3, 15.0f, 9.0f, 16.0f, 0.9f, 0.05f, 0.5f, 0xF3},
    {0, 7, 3, 6, 9, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 127, 3, 15.0f, 9.0f, 16.0f, 0.9f, 0.05f, 0.5f, 0, true},
    {0, 5, 3, 4, 5, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 127, 3, 15.0f, 9.0f, 16.0f, 0.9f, 0.05f, 0.5f, 0, false, 1, 37},
    {0, 9, 2, 7, 3, 4, 0x4, 3, 1, 0, 0, 0, 0, 0, 0, 0, 1, 127, 3, 15.0f, 9.0f, 16.0f, 0.9f, 0.05f, 0.5f, 0, true, 3, 20},
    {0, 5, 3, 4, 0, 2, 0x2, 3, 0, 1, 0, 0, 0, 0, 0, 0, 1, 127, 3, 15.0f, 9.0f, 16.0f, 0.9f, 0.05f, 0.5f, 0, false, 1, 1},
};

double rateOf(int kind) {
    switch (kind % 6) {
        case 0: return 0.5;
        case 1: return -1.0;
        case 2: return std::numeric_limits<double>::quiet_NaN();
        case 3: return 0.0;
        case 4: return 0.05;
        default: return 1.0 / double(kind + 1);
    }
}

void run(const Call& c, Bytes data) {
    const int capacity = c.capacity - 2;
    const ImageSize roi{int32_t(c.w), int32_t(c.h)};
    SizeOut<int> size;
    const StatusCode sq = querySizes([&] { return kbriFGMMGetBufferSize_8u_C3R(roi, capacity, size.ptr()); }, size);

    FGMMParams p{};
    p.historyLength = c.history - 2;
    p.componentCount = c.recordCount - 1;
    p.initialVariance = c.initialVariance;
    p.minVariance = 4.0f;
    p.maxVariance = 75.0f;
    p.backgroundThreshold = c.backgroundThreshold;
    p.backgroundRatio = c.backgroundRatio;
    p.matchThreshold = c.matchThreshold;
    p.complexityReduction = c.complexityReduction;
    p.shadowValue = uint8_t(c.shadowValue);
    p.shadowDetection = uint8_t(c.shadows);
    p.shadowMinRatio = c.shadowMinRatio;
    Block params(int64_t(sizeof p));
    std::memcpy(params.data(), &p, sizeof p);

    // A refused model gets a small block and must leave it alone.
    const bool sane = sq == StatusOk && size.value() <= kMaxModel && int64_t(c.w) * c.h <= kMaxPixels;
    if (sq == StatusOk && !sane) return;
    int lead = c.lead + (c.leadHigh ? 32 : 0);
    Block block = leadBlock(sane ? size.value() : Plane::kSmall, lead);
    Contract init;
    init.env = c.env;
    init.inputs = {&params};
    init.outputs = {&block};
    const bool nullParams = c.nulls == 0xF1, nullBlock = c.nulls == 0xF2;
    const StatusCode si = expectContract(init, [&] {
        return kbriFGMMInit_8u_C3R(roi, capacity, nullParams ? nullptr : reinterpret_cast<const FGMMParams*>(params.data()),
                                   nullBlock ? nullptr : block.data() + lead);
    });
    if (si != StatusOk) {
        if (sq == StatusOk && !nullParams && !nullBlock) fail("Init refused what the size query accepted");
        return;
    }
    if (sq != StatusOk) fail("Init accepted what the size query refused");

    fgmmtest::RefModel ref(roi.width, roi.height, capacity, p);
    // The frames' ROI: Init's, or one pixel more or less on a side.
    const int64_t fw = c.roiDelta == 1 ? c.w + 1 : c.roiDelta == 2 ? c.w - 1 : c.w;
    const int64_t fh = c.roiDelta == 3 ? c.h + 1 : c.roiDelta == 4 ? c.h - 1 : c.h;
    const ImageSize froi{int32_t(fw), int32_t(fh)};
    const int srcStep = int32_t(stepFor(c.srcKind, c.srcPad, fw * 3, 1));
    const int maskStep = int32_t(stepFor(c.maskKind, c.maskPad, fw, 1));
    const int bgStep = int32_t(stepFor(c.bgKind, c.bgPad, fw * 3, 1));
    Plane src(fw, fh, 3, srcStep), mask(fw, fh, 1, maskStep), bg(fw, fh, 3, bgStep);
    // Calls that pass every check read and write whole images: skip those
    // whose images do not fit.
    const bool sameRoi = fw == c.w && fh == c.h;
    const bool fgSane = sameRoi && srcStep >= 3 * fw && maskStep >= fw;
    const bool bgSane = sameRoi && bgStep >= 3 * fw;
    if ((fgSane && !(src.fits() && mask.fits())) || (bgSane && !bg.fits())) return;
    mask.defineRoi();
    bg.defineRoi();

    bool moved = false;
    for (int f = 0; f < c.frames; ++f) {
        if (c.moveAt == f + 1) {
            block = moveBlock(block, lead, c.newLead);
            lead = c.newLead;
            moved = true;
        }
        src.block.fill(data, std::size_t(f) * 131);
        FGMMParams rec = p;
        const bool withRecord = (c.records >> f) & 1;
        if (withRecord) {
            rec.componentCount = (c.recordCount + f) % 16 - 1;
            rec.matchThreshold = p.matchThreshold * float(1 + f % 3);
            rec.shadowDetection = uint8_t((c.shadows + f) & 1);
        }
        std::memcpy(params.data(), &rec, sizeof rec);
        const double rate = rateOf(c.rateKind + f);
        const bool nullSrc = c.nulls == 0xF3 + f, nullMask = c.nulls == 0xF9 + f;

        Contract k;
        k.env = c.env;
        k.inputs = {&src.block, &params};
        k.outputs = {&mask.block};
        k.inouts = {Contract::InOut{&block, std::vector<uint8_t>(block.data(), block.data() + block.size())}};
        std::vector<uint8_t> expected;
        k.check = [&](StatusCode s, uint8_t) {
            if (s != StatusOk) return;
            for (int64_t y = 0; y < fh; ++y)
                if (std::memcmp(mask.roi() + y * maskStep, expected.data() + y * fw, std::size_t(fw)) != 0)
                    fail("a mask differs from the reference");
        };
        // Checks before the block's: pointers, steps, a positive ROI.
        const bool fgPassesToBlock =
            !nullSrc && !nullMask && fw > 0 && fh > 0 && srcStep >= 3 * fw && maskStep >= fw;
        const bool accepted = fgSane && !moved && !nullSrc && !nullMask &&
                              (!withRecord || (rec.componentCount >= 1 && rec.componentCount <= capacity));
        if (accepted) {
            expected.assign(std::size_t(fw * fh), 0);
            MxcsrScope scope(c.env);
            ref.frame(src.as<uint8_t>(), srcStep, expected.data(), fw, withRecord ? &rec : nullptr, rate);
        }
        const StatusCode s = expectContract(k, [&] {
            return kbriFGMMForeground_8u_C3R(nullSrc ? nullptr : src.as<uint8_t>(), srcStep,
                                             nullMask ? nullptr : mask.as<uint8_t>(), maskStep, froi,
                                             block.data() + lead,
                                             withRecord ? reinterpret_cast<const FGMMParams*>(params.data()) : nullptr,
                                             rate);
        });
        if ((s == StatusOk) != accepted) fail("Foreground accepted a call it should refuse, or the reverse");
        if (moved && fgPassesToBlock && s != StatusBadSpec) fail("Foreground did not refuse a moved block");

        Contract b;
        b.env = c.env;
        b.inputs = {&block};
        b.outputs = {&bg.block};
        std::vector<uint8_t> image;
        if (bgSane && !moved) {
            image.assign(std::size_t(fw * fh * 3), 0);
            MxcsrScope scope(c.env);
            ref.background(image.data(), fw * 3);
        }
        b.check = [&](StatusCode st, uint8_t) {
            if (st != StatusOk) return;
            for (int64_t y = 0; y < fh; ++y)
                if (std::memcmp(bg.roi() + y * bgStep, image.data() + y * fw * 3, std::size_t(fw * 3)) != 0)
                    fail("a background differs from the reference");
        };
        const StatusCode sb =
            expectContract(b, [&] { return kbriFGMMBackground_8u_C3R(bg.as<uint8_t>(), bgStep, froi, block.data() + lead); });
        if ((sb == StatusOk) != (bgSane && !moved)) fail("Background accepted a call it should refuse, or the reverse");
        if (moved && fw > 0 && fh > 0 && bgStep >= 3 * fw && sb != StatusBadSpec)
            fail("Background did not refuse a moved block");
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
