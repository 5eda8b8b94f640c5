// The 8-bit watersheds (8-bit and 16-bit labels) and their buffer sizes,
// with the buffer of the size query at any byte: modes, norms, flag words,
// steps, null pointers. The marker image is read and written in place; the
// status must be the one the checks give in their order, and where the ROI
// is small the labels must be those of the plain references the tests use.
// Where the input asks, the call runs again with its buffer moved to
// another byte, holding what the last call left: the same status and bytes.
#include <algorithm>

#include "harness.h"
#include "kbrcv.h"
#include "segmentation_fuzz.h"
#include "tests/segmentation/watershed/watershed_reference.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int form = 0;  // 0: 8-bit labels, 1: 16-bit labels
    int env = 0;
    int64_t w = 8, h = 8;
    int norm = 0;  // index into kNorms
    int flags = 0; // index into kFlags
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
    io.pick(c.norm, 6);
    io.pick(c.flags, 14);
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

constexpr int kNorms[] = {NormInf, NormL1, NormL2, NormEikonal, 4, -1};
constexpr int kFlags[] = {0x01, 0x41, 0x81, 0xC1, 0x02, 0x42, 0x82, 0xC2, 0x03, 0x00, 0x40, 0x106, -1, 0xC0};

// The tests' cases: each mode, norm and boundary rule, both widths, padded
// steps, plateaus of few levels, B among the markers.
const std::vector<Call> kSeeds = {
    {0, 0, 12, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0},   {1, 0, 12, 9, 1, 1, 4, 3, 4, 6, 1, 2, 5, 3, 0},
    {0, 0, 20, 7, 2, 5, 0, 0, 0, 0, 0, 0, 31, 2, 0},  {1, 1, 20, 7, 3, 6, 4, 9, 0, 0, 3, 0, 7, 4, 0},
    {0, 0, 1, 17, 3, 4, 0, 0, 0, 0, 0, 0, 0, 2, 0},   {1, 0, 33, 1, 1, 7, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    {0, 2, 40, 6, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},   {1, 0, 9, 9, 2, 8, 0, 0, 0, 0, 0, 0, 0, 3, 0},
    {0, 0, 6, 3, 0, 12, 5, 0, 6, 0, 0, 0, 0, 2, 0},   {1, 0, 6, 3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 2, 0},
    {0, 0, 5, 5, 4, 4, 0, 0, 0, 0, 0, 0, 0, 5, 0},    {1, 0, 64, 3, 3, 11, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    // Findings: the priority flood's map of 16-bit labels at an odd address
    // (read as bytes now); sizes of ROIs near 2^31 x 2^31 (no overflow).
    {1, 0, 13, 7, 0, 1, 0, 0, 0, 0, 0, 0, 1, 3, 0},
    {0, 0, INT32_MAX - 3, INT32_MAX - 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // The buffer moved between two calls: both modes, both label widths.
    {0, 0, 37, 9, 1, 2, 0, 0, 0, 0, 0, 0, 5, 3, 0, true, 40},
    {1, 0, 37, 9, 3, 7, 0, 0, 0, 0, 0, 0, 0, 3, 0, true, 17},
};

// The status the checks give, in their order.
StatusCode expectedStatus(const Call& c, int64_t w, int64_t h, int64_t srcStep, int64_t markerStep, int lb) {
    const int nulls = c.nulls >= 248 ? c.nulls & 7 : 0;
    if (nulls != 0) return StatusNullPointer;
    if (w <= 0 || h <= 0) return StatusBadSize;
    if (srcStep < w || markerStep < w * lb) return StatusBadStep;
    if (markerStep % lb != 0) return StatusMisalignedStep;
    const int flags = kFlags[c.flags], norm = kNorms[c.norm];
    if (flags & 1) {
        if (norm != NormInf && norm != NormL1) return StatusBadArgument;
    } else if (flags & 2) {
        if (norm < 0 || norm > 3) return StatusBadArgument;
    } else {
        return StatusBadArgument;
    }
    if (w * h > INT32_MAX) return StatusSizeTooLarge;
    const int64_t rowBytes = (lb * w + 31) & ~int64_t(31);
    const int64_t size = std::max(16 * w * h + lb * (w + 2) * (h + 2) + 48, 6 * h * rowBytes + 2 * rowBytes + h + 66);
    return size > INT32_MAX ? StatusSizeTooLarge : StatusOk;
}

template <class Label>
StatusCode watershed(const uint8_t* s, int ss, Label* m, int ms, ImageSize r, int norm, int flags, uint8_t* b) {
    if constexpr (sizeof(Label) == 1) return kbriSegmentWatershed_8u_C1IR(s, ss, m, ms, r, norm, flags, b);
    else return kbriSegmentWatershed_8u16u_C1IR(s, ss, m, ms, r, norm, flags, b);
}

template <class Label>
void call(const Call& c, Bytes data) {
    constexpr int lb = int(sizeof(Label));
    constexpr int B = sizeof(Label) == 1 ? 255 : 65535;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{int(w), int(h)};

    // Both size queries; the call's own sizes its buffer.
    SizeOut<int> size8, size16;
    const StatusCode q8 = querySizes([&] { return kbriSegmentWatershedGetBufferSize_8u_C1R(roi, size8.ptr()); }, size8);
    const StatusCode q16 =
        querySizes([&] { return kbriSegmentWatershedGetBufferSize_8u16u_C1R(roi, size16.ptr()); }, size16);
    const StatusCode qs = lb == 1 ? q8 : q16;
    const int64_t size = qs == StatusOk ? (lb == 1 ? size8.value() : size16.value()) : 0;

    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w, 1));
    const int markerStep = int32_t(stepFor(c.markerStepKind, c.markerStepPad, w * lb, lb));
    // A 16-bit label sits on an even address.
    Plane src(w, h, 1, srcStep, {}, c.srcLead);
    Plane marker(w, h, lb, markerStep, {}, c.markerLead / lb * lb);
    // A call that must fail gets whatever blocks fit; a valid one is skipped
    // where they do not.
    const StatusCode want = expectedStatus(c, w, h, srcStep, markerStep, lb);
    if (want == StatusOk && (w * h > (1 << 16) || !src.fits() || !marker.fits() || size > kMaxBlock)) return;
    Block buffer = leadBlock(std::min<int64_t>(size, kMaxBlock), c.bufferLead);

    src.block.fill(data);
    if (c.levels == 0) {
        marker.block.fill(data, 11);
    } else {
        // Grey levels on the source, sparse seeds of few labels, now and then B.
        for (std::size_t i = 0; i < src.block.size(); ++i) src.block.data()[i] = uint8_t(src.block.data()[i] % (c.levels + 1) * 50);
        for (std::size_t i = 0; i + lb <= marker.block.size(); i += lb) {
            const uint8_t d = data.empty() ? uint8_t(i * 37 + 11) : data[(i / lb * 7 + 3) % data.size()];
            const Label v = d % 16 == 0 ? Label(1 + d / 16 % 3) : d == 0xFF ? Label(B) : Label(0);
            std::memcpy(marker.block.data() + i, &v, lb);
        }
    }

    // The references' view of a small valid call.
    const bool exact = want == StatusOk && w * h <= 400;
    wsref::SmallCase sc{int(w), int(h), {}, {}};
    auto labelAt = [&](int64_t x, int64_t y) {
        Label v;
        std::memcpy(&v, marker.roi() + y * markerStep + x * lb, lb);
        return int(v);
    };
    if (exact)
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                sc.src.push_back(src.roi()[y * srcStep + x]);
                sc.labels.push_back(labelAt(x, y));
            }

    Contract k = markerContract(c.env, src, marker, buffer);
    const int nulls = c.nulls >= 248 ? c.nulls & 7 : 0;
    const int norm = kNorms[c.norm], flags = kFlags[c.flags];
    std::vector<int> expected;
    if (exact) {
        expected = sc.labels;
        if (flags & 1) {
            wsref::priorityFlood(sc.src, expected, sc.w, sc.h, norm, flags, B);
        } else {
            const wsref::DistanceResult r = wsref::DistanceFlood(sc.src, sc.labels, sc.w, sc.h, norm, lb == 2).run();
            expected = r.labels;
            if (flags & 0xC0) wsref::markBoundaries(expected, r.keys, sc.w, sc.h, B, (flags & 0x40) != 0);
        }
    }
    k.check = [&](StatusCode s, uint8_t) {
        if (s != want) fail("a status other than the checks' order gives");
        if (s != StatusOk || !exact) return;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                if (labelAt(x, y) != expected[std::size_t(y * w + x)]) fail("labels other than the reference's");
    };
    uint8_t* pBuffer = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;
    auto segment = [&] {
        return watershed<Label>(nulls & 1 ? nullptr : src.roi(), srcStep,
                                nulls & 2 ? nullptr : marker.as<Label>(), markerStep, roi, norm, flags, pBuffer);
    };
    const StatusCode s = expectContract(k, segment);
    expectSameAfterBufferMove(k, s, buffer, c.bufferLead, c.moveBuffer, c.moveLead,
                              [&](uint8_t* b) { pBuffer = nulls & 4 ? nullptr : b; }, segment);
}

void run(const Call& c, Bytes data) {
    if (c.form == 0) call<uint8_t>(c, data);
    else call<uint16_t>(c, data);
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
