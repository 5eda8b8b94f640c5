// FindPeaks3x3 (32f and 32s) and its buffer size query.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

// One fuzzed call. form picks the element type, and lead, bufferLead and peakLead are byte offsets
// of the image, the buffer and the peak list inside their blocks.
struct Call {
    int form = 0;  // 0: 32f, 1: 32s
    int env = 0;
    int64_t w = 16, h = 16;
    int stepKind = 0, stepPad = 0;
    int lead = 0, bufferLead = 0, peakLead = 0;  // bytes
    float threshold = 0.0f;
    int32_t intThreshold = 0;
    int64_t maxPeakCount = 8;
    int norm = 0;
    int64_t borderWidth = 1;
    int nulls = 0;
    int fill = 0;
};

// Keeps the struct's member order, which the seeds' brace lists also follow.
template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 2);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.stepKind, c.stepPad);
    io.pick(c.lead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.peakLead, 8);
    io.real(c.threshold);
    io.raw(c.intThreshold);
    io.dim(c.maxPeakCount);
    io.pick(c.norm, 6);
    io.dim(c.borderWidth);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

// The tests' shapes: flat, tiny, odd widths, a border as wide as allowed.
const std::vector<Call> kSeeds = {
    {0, 0, 16, 16, 0, 0, 0, 0, 0, 0.0f, 0, 8, NormInf, 1, 0, 1},
    {1, 0, 33, 9, 1, 3, 0, 5, 0, 1.0f, 1, 1024, NormL1, 1, 0, 1},
    {0, 1, 3, 3, 0, 0, 0, 0, 0, -1.0f, -1, 1, NormInf, 1, 0, 0},
    {1, 0, 70, 31, 4, 1, 1, 3, 0, 2.0f, 2, 3, NormL1, 2, 0, 1},
    {0, 0, 8, 4, 0, 0, 0, 0, 0, 0.0f, 0, 1024, NormInf, 2, 0, 1},
    {0, 2, 5, 5, 0, 0, 0, 0, 0, 0.0f, 0, 3, 2, 1, 0, 1},
};

// Maps the picked norm, 0 to 5, to the argument the call receives; index 5 passes -1.
constexpr int kNorms[] = {NormInf, NormL1, NormInf, NormL1, NormL2, -1};

template <class T>
void call(const Call& c, Bytes data) {
    // Width and height are cut to 32 bits first, as the call receives them, so the checks below
    // see the same values.
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const int norm = kNorms[c.norm];
    // The size query, then the buffer it reports.
    SizeOut<int> size;
    const StatusCode qs = querySizes(
        [&] {
            return std::is_same_v<T, float> ? kbriFindPeaks3x3GetBufferSize_32f_C1R(int(w), size.ptr())
                                            : kbriFindPeaks3x3GetBufferSize_32s_C1R(int(w), size.ptr());
        },
        size);

    const int step = int32_t(stepFor(c.stepKind, c.stepPad, w * 4, 4));
    const int64_t maxCount = int32_t(c.maxPeakCount);
    Plane src(w, h, 4, step, {}, c.lead);
    // The arguments a call would accept, apart from the buffer. Only these must fit in memory; the
    // others still run, so that the refusal is exercised.
    const bool sane = w > 0 && h > 0 && step >= w * 4 && maxCount > 0;
    if (!src.fits() && sane) return;
    // Images over 2^18 pixels are skipped whatever the arguments.
    if (int64_t(w) * h > (int64_t(1) << 18)) return;
    fillElements<T>(src.block, data, c.fill);
    // The peak list at any byte address, as every destination; the count is
    // an int of the caller's.
    const int lead = c.peakLead;
    // With sane arguments the list holds exactly maxCount points, so a write past the last one
    // lands outside the block. Otherwise the list gets 64 bytes.
    Block peaks = leadBlock(sane && maxCount <= (1 << 16) ? maxCount * int64_t(sizeof(Point)) : 64, lead);
    Block count = leadBlock(sizeof(int), 0);
    // Sane calls with a list over 65536 points, or whose size query was refused, are skipped: they
    // would have no buffer of the reported size.
    if (sane && (maxCount > (1 << 16) || qs != StatusOk)) return;
    const int64_t bufferBytes = qs == StatusOk ? size.value() : 0;
    if (bufferBytes > kMaxBlock && sane) return;
    // Only refused calls can get a buffer cut to kMaxBlock, since sane ones over it returned
    // above.
    Block buffer = leadBlock(std::min(bufferBytes, kMaxBlock), c.bufferLead);

    // Values from 240 up use their low four bits as null flags. For example, 245 gives 5, which
    // nulls the source and the count.
    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    const T* pSrc = nulls & 1 ? nullptr : src.as<T>();
    Point* pPeak = nulls & 2 ? nullptr : reinterpret_cast<Point*>(peaks.data() + lead);
    int* pCount = nulls & 4 ? nullptr : reinterpret_cast<int*>(count.data());
    uint8_t* pBuffer = nulls & 8 ? nullptr : buffer.data() + c.bufferLead;

    Contract k;
    k.env = c.env;
    k.inputs = {&src.block};
    k.outputs = {&peaks, &count};
    k.scratch = {&buffer};
    // On success the count is written, within [0, maxPeakCount], and the
    // points past it are not.
    k.check = [&](StatusCode s, uint8_t canary) {
        if (s != StatusOk) return;
        int n;
        std::memcpy(&n, count.data(), sizeof n);
        if (n < 0 || n > maxCount) fail("a peak count out of range");
        // Every byte from the end of the n-th point to the block's end must still hold the canary.
        for (std::size_t i = lead + std::size_t(n) * sizeof(Point); i < peaks.size(); ++i)
            if (peaks.data()[i] != canary) fail("a point past the peak count written");
        for (int i = 0; i < n; ++i) {
            Point p;
            std::memcpy(&p, peaks.data() + lead + std::size_t(i) * sizeof(Point), sizeof p);
            if (p.x < 0 || p.x >= w || p.y < 0 || p.y >= h) fail("a peak outside the image");
        }
    };
    expectContract(k, [&] {
        // T picks the 32f or 32s entry point, with the float or int threshold to match.
        if constexpr (std::is_same_v<T, float>)
            return kbriFindPeaks3x3_32f_C1R(pSrc, step, ImageSize{int(w), int(h)}, c.threshold, pPeak, int(maxCount),
                                            pCount, norm, int(int32_t(c.borderWidth)), pBuffer);
        else
            return kbriFindPeaks3x3_32s_C1R(pSrc, step, ImageSize{int(w), int(h)}, c.intThreshold, pPeak,
                                            int(maxCount), pCount, norm, int(int32_t(c.borderWidth)), pBuffer);
    });
}

// form 0 runs the float image, and any other value runs int32.
void run(const Call& c, Bytes data) {
    if (c.form == 0) call<float>(c, data);
    else call<int32_t>(c, data);
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
