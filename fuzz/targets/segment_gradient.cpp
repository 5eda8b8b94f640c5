// Gradient segmentation of one and three channels and its size query (one
// function under two names), with the buffer at any byte: norms, flag words,
// steps, null pointers, few grey levels (many ties) or raw bytes, seeds
// with 254 and 255. The status must be the one the checks give in their
// order; labels are written in place, inside the ROI only, the same on a
// second run and, where the input asks, on a run with the buffer moved to
// another byte, holding what the last call left; both size names answer
// alike.
#include <algorithm>

#include "harness.h"
#include "kbrcv.h"
#include "segmentation_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int form = 0;  // 0: C1, 1: C3
    int env = 0;
    int64_t w = 8, h = 8;
    int norm = 0;
    int flags = 0;
    int srcStepKind = 0, srcStepPad = 0, markerStepKind = 0, markerStepPad = 0;
    int srcLead = 0, markerLead = 0, bufferLead = 0;
    int levels = 0;  // 0: the input's bytes; else that many grey levels and sparse seeds
    int nulls = 0;
    bool moveBuffer = false;  // the call again with the buffer moved
    int moveLead = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 2);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.norm, 5);
    io.pick(c.flags, 8);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.markerStepKind, c.markerStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.markerLead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.levels, 6);
    io.pick(c.nulls, 256);
    io.flag(c.moveBuffer);
    io.pick(c.moveLead, 64);
}

constexpr int kNorms[] = {NormInf, NormL1, NormL2, 3, -1};
constexpr int kFlags[] = {0x00, 0x40, 0x80, 0xC0, 0x03, 0x106, -1, 0x3F};

// The tests' cases: both forms and norms, every boundary word, padded
// steps, flat images, thin ROIs, a ROI no size query reports.
const std::vector<Call> kSeeds = {
    {0, 0, 12, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0},   {1, 0, 12, 9, 1, 1, 4, 3, 4, 6, 1, 2, 5, 3, 0},
    {0, 0, 20, 7, 1, 2, 0, 0, 0, 0, 0, 0, 31, 2, 0},  {1, 1, 20, 7, 0, 3, 4, 9, 0, 0, 3, 0, 7, 4, 0},
    {0, 0, 2, 17, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0},   {1, 0, 33, 3, 1, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    {0, 2, 40, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   {1, 0, 9, 9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0},
    {1, 0, 6, 4, 0, 0, 5, 0, 0, 0, 0, 0, 0, 2, 0},    {0, 0, 7, 7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    {0, 0, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 249},  {0, 0, 1, INT32_MAX - 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // The buffer moved between two calls, both forms.
    {0, 0, 37, 9, 0, 1, 0, 0, 0, 0, 0, 0, 3, 3, 0, true, 50},
    {1, 0, 37, 9, 1, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, true, 9},
};

StatusCode expectedStatus(const Call& c, int64_t w, int64_t h, int64_t srcStep, int64_t markerStep) {
    const int nulls = c.nulls >= 248 ? c.nulls & 7 : 0;
    if (nulls != 0) return StatusNullPointer;
    if (w <= 0 || h <= 0) return StatusBadSize;
    if (srcStep < (c.form == 0 ? 1 : 3) * w || markerStep < w) return StatusBadStep;
    const int norm = kNorms[c.norm];
    if (norm != NormInf && norm != NormL1) return StatusBadArgument;
    return w * h > INT32_MAX || 17 * w * h + 115 > INT32_MAX ? StatusSizeTooLarge : StatusOk;
}

void run(const Call& c, Bytes data) {
    const int ch = c.form == 0 ? 1 : 3;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{int(w), int(h)};
    SizeOut<int> size1, size3;
    const StatusCode q1 =
        querySizes([&] { return kbriSegmentGradientGetBufferSize_8u_C1R(roi, size1.ptr()); }, size1);
    const StatusCode q3 =
        querySizes([&] { return kbriSegmentGradientGetBufferSize_8u_C3R(roi, size3.ptr()); }, size3);
    if (q1 != q3 || (q1 == StatusOk && size1.value() != size3.value())) fail("the two size names differ");
    const int64_t bytes = q1 == StatusOk ? size1.value() : 0;

    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w * ch, 1));
    const int markerStep = int32_t(stepFor(c.markerStepKind, c.markerStepPad, w, 1));
    Plane src(w, h, ch, srcStep, {}, c.srcLead);
    Plane marker(w, h, 1, markerStep, {}, c.markerLead);
    const StatusCode want = expectedStatus(c, w, h, srcStep, markerStep);
    if (want == StatusOk && (w * h > (1 << 16) || !src.fits() || !marker.fits() || bytes > kMaxBlock)) return;
    Block buffer = leadBlock(std::min<int64_t>(bytes, kMaxBlock), c.bufferLead);

    src.block.fill(data);
    if (c.levels == 0) {
        marker.block.fill(data, 11);
    } else {
        for (std::size_t i = 0; i < src.block.size(); ++i)
            src.block.data()[i] = uint8_t(src.block.data()[i] % (c.levels + 1) * 50);
        for (std::size_t i = 0; i < marker.block.size(); ++i) {
            const uint8_t d = data.empty() ? uint8_t(i * 37 + 11) : data[(i * 7 + 3) % data.size()];
            marker.block.data()[i] = d % 16 == 0 ? uint8_t(1 + d / 16 % 3) : d >= 0xFE ? d : 0;
        }
    }

    Contract k = markerContract(c.env, src, marker, buffer);
    k.check = [&](StatusCode s, uint8_t) {
        if (s != want) fail("a status other than the checks' order gives");
    };
    const int nulls = c.nulls >= 248 ? c.nulls & 7 : 0;
    auto segment = c.form == 0 ? kbriSegmentGradient_8u_C1IR : kbriSegmentGradient_8u_C3IR;
    uint8_t* pBuffer = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;
    auto call = [&] {
        return segment(nulls & 1 ? nullptr : src.roi(), srcStep, nulls & 2 ? nullptr : marker.roi(), markerStep, roi,
                       kNorms[c.norm], kFlags[c.flags], pBuffer);
    };
    const StatusCode s = expectContract(k, call);
    expectSameAfterBufferMove(k, s, buffer, c.bufferLead, c.moveBuffer, c.moveLead,
                              [&](uint8_t* b) { pBuffer = nulls & 4 ? nullptr : b; }, call);
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
