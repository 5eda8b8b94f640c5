// The watershed of float images into 16-bit labels and its buffer size,
// with the buffer of the size query at any byte: norms, flag words, steps,
// null pointers, relief of raw floats (NaN, infinities, -0) or plateaus of
// small integers. The status must be the one the checks give in their order;
// the labels are written in place, inside the ROI only, the same on a
// second run and, where the input asks, on a run with the buffer moved to
// another byte, holding what the last call left.
#include <algorithm>

#include "harness.h"
#include "kbrcv.h"
#include "segmentation_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int env = 0;
    int64_t w = 8, h = 8;
    int norm = 0;   // index into kNorms
    int flags = 0;  // index into kFlags
    int srcStepKind = 0, srcStepPad = 0, markerStepKind = 0, markerStepPad = 0;
    int srcLead = 0, markerLead = 0, bufferLead = 0;
    int fill = 1;   // odd: small integers (plateaus); even: raw floats
    int seeds = 0;  // 0: marker bytes from the input; else one seed in that many pixels
    int nulls = 0;
    bool moveBuffer = false;  // the call again with the buffer moved
    int moveLead = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.norm, 6);
    io.pick(c.flags, 12);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.markerStepKind, c.markerStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.markerLead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.fill, 4);
    io.pick(c.seeds, 32);
    io.pick(c.nulls, 256);
    io.flag(c.moveBuffer);
    io.pick(c.moveLead, 64);
}

constexpr int kNorms[] = {NormInf, NormL1, NormL2, NormEikonal, 4, -1};
constexpr int kFlags[] = {0x02, 0x42, 0x82, 0xC2, 0x03, 0x00, 0x40, 0x01, 0x106, -1, 0x80, 0x7E};

// The tests' cases: the flat example of every norm and boundary rule, one
// row, one column, padded steps, plateaus and raw floats.
const std::vector<Call> kSeeds = {
    {0, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0},    {0, 5, 4, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0},
    {0, 5, 4, 2, 2, 4, 5, 4, 6, 2, 2, 3, 1, 9, 0},    {0, 5, 4, 3, 3, 0, 0, 0, 0, 0, 0, 7, 1, 9, 0},
    {0, 33, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 0},   {0, 1, 29, 3, 1, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0},
    {1, 24, 20, 0, 2, 0, 0, 0, 0, 0, 0, 63, 0, 7, 0}, {0, 17, 13, 3, 3, 4, 9, 4, 1, 4, 2, 1, 2, 3, 0},
    {0, 9, 9, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},    {0, 6, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0},
    {0, 6, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0},    {0, 6, 3, 0, 5, 5, 0, 0, 0, 0, 0, 0, 1, 4, 0},
    {0, 6, 3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1, 4, 250},  {0, 4, INT32_MAX - 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0},
    // The buffer moved between two calls.
    {0, 37, 7, 3, 3, 0, 0, 0, 0, 0, 0, 5, 1, 9, 0, true, 44},
};

// The status the checks give, in their order.
StatusCode expectedStatus(const Call& c, int64_t w, int64_t h, int64_t srcStep, int64_t markerStep) {
    const int nulls = c.nulls >= 248 ? c.nulls & 7 : 0;
    if (nulls != 0) return StatusNullPointer;
    if (w <= 0 || h <= 0) return StatusBadSize;
    if (srcStep < 4 * w || markerStep < 2 * w) return StatusBadStep;
    if (markerStep % 2 != 0 || srcStep % 4 != 0) return StatusMisalignedStep;
    const int flags = kFlags[c.flags], norm = kNorms[c.norm];
    if (flags & 1) return StatusUnsupportedMode;
    if (!(flags & 2) || norm < 0 || norm > 3) return StatusBadArgument;
    const int64_t w4 = (w + 3) & ~int64_t(3);
    return h * w4 > INT32_MAX || h + 9 * h * w4 + 66 > INT32_MAX ? StatusSizeTooLarge : StatusOk;
}

void run(const Call& c, Bytes data) {
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{int(w), int(h)};
    SizeOut<int> size;
    const StatusCode qs = querySizes([&] { return kbriSegmentWatershedGetBufferSize_32f16u_C1R(roi, size.ptr()); }, size);
    const int64_t bytes = qs == StatusOk ? size.value() : 0;

    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w * 4, 4));
    const int markerStep = int32_t(stepFor(c.markerStepKind, c.markerStepPad, w * 2, 2));
    Plane src(w, h, 4, srcStep, {}, c.srcLead / 4 * 4);
    Plane marker(w, h, 2, markerStep, {}, c.markerLead / 2 * 2);
    const StatusCode want = expectedStatus(c, w, h, srcStep, markerStep);
    if (want == StatusOk && (w * h > (1 << 14) || !src.fits() || !marker.fits() || bytes > kMaxBlock)) return;
    Block buffer = leadBlock(std::min<int64_t>(bytes, kMaxBlock), c.bufferLead);

    fillElements<float>(src.block, data, c.fill);
    if (c.seeds == 0) {
        marker.block.fill(data, 5);
    } else {
        for (std::size_t i = 0; i + 2 <= marker.block.size(); i += 2) {
            const uint8_t d = data.empty() ? uint8_t(i * 37 + 11) : data[(i / 2 * 7 + 3) % data.size()];
            const uint16_t v = d % unsigned(c.seeds + 1) == 0 ? uint16_t(1 + d % 3) : d == 0xFF ? 0xFFFF : 0;
            std::memcpy(marker.block.data() + i, &v, 2);
        }
    }

    Contract k = markerContract(c.env, src, marker, buffer);
    k.check = [&](StatusCode s, uint8_t) {
        if (s != want) fail("a status other than the checks' order gives");
    };
    const int nulls = c.nulls >= 248 ? c.nulls & 7 : 0;
    uint8_t* pBuffer = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;
    auto segment = [&] {
        return kbriSegmentWatershed_32f16u_C1IR(nulls & 1 ? nullptr : src.as<float>(), srcStep,
                                                nulls & 2 ? nullptr : marker.as<uint16_t>(), markerStep, roi,
                                                kNorms[c.norm], kFlags[c.flags], pBuffer);
    };
    const StatusCode s = expectContract(k, segment);
    expectSameAfterBufferMove(k, s, buffer, c.bufferLead, c.moveBuffer, c.moveLead,
                              [&](uint8_t* b) { pBuffer = nulls & 4 ? nullptr : b; }, segment);
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
