// Hough line transforms: the standard transform over the whole plane and
// within a region, the probabilistic transform with its spec; every size
// query and the Init; steps NaN, infinite, tiny or huge, specs built for
// another region or other steps, specs moved after a first call (the
// original freed), which give the same segments.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int op = 0;  // 0: standard, 1: region, 2: probabilistic
    int env = 0;
    int64_t w = 16, h = 16;
    float rho = 1.0f, theta = 0.1f;
    int32_t threshold = 3;
    int64_t maxLines = 8;
    float roiRho0 = -10.0f, roiTheta0 = 0.0f, roiRho1 = 10.0f, roiTheta1 = 3.0f;  // the region
    int64_t lineLength = 2, lineGap = 1;
    int specOther = 0;  // probabilistic: 0 the spec of the call's region and steps, 1 another region, 2 other steps
    int64_t specW = 8, specH = 8;
    float specRho = 2.0f, specTheta = 0.2f;
    int32_t specThreshold = 0;
    int srcStepKind = 0, srcStepPad = 0;
    int srcLead = 0, lineLead = 0, bufferLead = 0, specLead = 0;
    int density = 0;  // edge pixels: 1 in 2^density of the input's bytes
    int nulls = 0;
    int specMove = 0;  // probabilistic: 0 the spec stays, else it is moved that much further after a first call
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.op, 3);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.real(c.rho);
    io.real(c.theta);
    io.raw(c.threshold);
    io.dim(c.maxLines);
    io.real(c.roiRho0);
    io.real(c.roiTheta0);
    io.real(c.roiRho1);
    io.real(c.roiTheta1);
    io.dim(c.lineLength);
    io.dim(c.lineGap);
    io.pick(c.specOther, 3);
    io.dim(c.specW);
    io.dim(c.specH);
    io.real(c.specRho);
    io.real(c.specTheta);
    io.raw(c.specThreshold);
    io.step(c.srcStepKind, c.srcStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.lineLead, 8);
    io.pick(c.bufferLead, 64);
    io.pick(c.specLead, 16);
    io.pick(c.density, 5);
    io.pick(c.nulls, 256);
    io.pick(c.specMove, 64);
}

// The tests' cases: the pinned steps, more peaks than room, a region with
// bounds beyond 0 and pi, the largest accepted distance step.
const std::vector<Call> kSeeds = {
    {0, 0, 20, 15, 1.0f, 0.1f, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
    {0, 1, 33, 9, 0.5f, 0.0174533f, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 1, 2, 5, 0, 1, 0},
    {1, 0, 10, 10, 1.0f, 0.5f, 3, 5, -5.0f, -1.0f, 5.0f, 4.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
    {1, 0, 24, 16, 2.0f, 0.2f, 1, 4, 10.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    {2, 0, 40, 30, 0.7f, 0.013f, 2, 50, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0},
    {2, 2, 25, 25, 1.0f, 0.05f, 3, 0, 0, 0, 0, 0, 0, 0, 1, 40, 12, 0, 0, 5, 4, 1, 3, 1, 7, 1, 2, 0},
    {2, 0, 16, 16, 1.0f, 0.1f, 1, 4, 0, 0, 0, 0, 5, 0, 2, 0, 0, 32.0f, 1.5f, 9, 0, 0, 0, 0, 0, 0, 4, 0},
    {0, 0, 100, 50, 150.0f, 0.1f, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0},
    // Finding: a list size so negative that the buffer size came out below 0.
    {0, 0, 20, 15, 1.0f, 0.1f, 4, -256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
    // Finding: buffer sizes whose products pass 2^63.
    {2, 0, INT32_MAX - 45, INT32_MAX - 45, 8192.0f, 0.1f, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0},
    {0, 0, INT32_MAX - 45, INT32_MAX - 45, 8192.0f, 0.1f, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0},
    // The probabilistic spec moved after a first call.
    {2, 0, 40, 30, 0.7f, 0.013f, 2, 50, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 13},
    {2, 1, 25, 25, 1.0f, 0.05f, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 2, 0, 60},
};

// A count the call has not written.
constexpr int kUnwritten = -0x11111112;

// Lines a call may list (standard: PolarLine, probabilistic: two Points):
// any number up to the room given, none past the count.
void checkList(StatusCode s, const Block& lines, int lead, const Block& count, int64_t room, int64_t entry,
               uint8_t canary) {
    if (s < 0) return;
    int n;
    std::memcpy(&n, count.data(), sizeof n);
    if (n < 0 || n > std::max<int64_t>(room, 0)) fail("a line count out of range");
    for (std::size_t i = std::size_t(lead + n * entry); i < lines.size(); ++i)
        if (lines.data()[i] != canary) fail("a line past the count written");
}

// A valid call votes every pixel at every angle and walks the whole
// (distance, angle) grid: calls of more votes or grid cells than this are
// skipped (they take seconds under the sanitizers, not a hang).
bool tooCostly(int64_t w, int64_t h, PolarLine delta) {
    const double angles = 3.14159 / double(delta.theta), distances = double(2 * (w + h) + 1) / double(delta.rho);
    const double limit = double(int64_t(1) << 24);
    return double(w) * double(h) * angles > limit || angles * distances > limit;
}

void run(const Call& c, Bytes data) {
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{int(w), int(h)};
    const PolarLine delta{c.rho, c.theta};
    const int64_t maxLines = int32_t(c.maxLines);
    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;

    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w, 1));
    Plane src(w, h, 1, srcStep, {}, c.srcLead);
    // A few edge pixels: most bytes 0.
    src.block.fill(data);
    for (std::size_t i = 0; i < src.block.size(); ++i)
        src.block.data()[i] = src.block.data()[i] % (1u << c.density) == 0 ? src.block.data()[i] | 1 : 0;
    Block count = leadBlock(sizeof(int), 0);

    if (c.op < 2) {
        SizeOut<int> size;
        const StatusCode qs =
            querySizes([&] { return kbriHoughLineGetSize_8u_C1R(roi, delta, int(maxLines), size.ptr()); }, size);
        const bool sane = w > 0 && h > 0 && srcStep > 0 && maxLines > 0;
        if (sane && (!src.fits() || qs != StatusOk || size.value() > kMaxBlock || maxLines > (1 << 16))) return;
        if (sane && (w * h > (int64_t(1) << 16) || tooCostly(w, h, delta))) return;
        Block buffer = leadBlock(qs == StatusOk ? std::min<int64_t>(size.value(), kMaxBlock) : 0, c.bufferLead);
        Block lines = leadBlock(sane ? maxLines * 8 : 64, c.lineLead);
        Contract k;
        k.env = c.env;
        k.inputs = {&src.block};
        k.outputs = {&lines};
        k.scratch = {&buffer};
        const int room = int(maxLines);
        auto* pLine = nulls & 1 ? nullptr : reinterpret_cast<PolarLine*>(lines.data() + c.lineLead);
        int* pCount = nulls & 2 ? nullptr : reinterpret_cast<int*>(count.data());
        uint8_t* pBuffer = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;
        if (c.op == 0) {
            k.outputs.push_back(&count);
            k.check = [&](StatusCode s, uint8_t canary) { checkList(s, lines, c.lineLead, count, room, 8, canary); };
            expectContract(k, [&] {
                return kbriHoughLine_8u32f_C1R(nulls & 8 ? nullptr : src.as<uint8_t>(), srcStep, roi, delta,
                                               c.threshold, pLine, room, pCount, pBuffer);
            });
            return;
        }
        // The region: the caller's array, its theta bounds written back on
        // success; the count, also 0 with StatusBadRange.
        const PolarLine given[2] = {{c.roiRho0, c.roiTheta0}, {c.roiRho1, c.roiTheta1}};
        Block region(sizeof given);
        k.check = [&](StatusCode s, uint8_t canary) {
            PolarLine now[2];
            std::memcpy(now, region.data(), sizeof now);
            const bool rhoKept = std::memcmp(&now[0].rho, &given[0].rho, 4) == 0 &&
                                 std::memcmp(&now[1].rho, &given[1].rho, 4) == 0;
            if (s < 0) {
                if (std::memcmp(now, given, sizeof now) != 0) fail("an error status with the region written");
                int n;
                std::memcpy(&n, count.data(), sizeof n);
                if (n != kUnwritten && !(s == StatusBadRange && n == 0)) fail("an error status with the count written");
                return;
            }
            if (!rhoKept) fail("the region's distances written");
            for (const PolarLine& b : now)
                if (!(b.theta >= 0.0f && b.theta <= float(3.14159))) fail("a theta bound outside 0 ... 3.14159");
            checkList(s, lines, c.lineLead, count, room, 8, canary);
        };
        // The count is checked above: written with StatusBadRange too.
        expectContract(k, [&] {
            std::memcpy(region.data(), given, sizeof given);
            std::memcpy(count.data(), &kUnwritten, sizeof kUnwritten);
            return kbriHoughLine_Region_8u32f_C1R(nulls & 8 ? nullptr : src.as<uint8_t>(), srcStep, roi, pLine,
                                                  reinterpret_cast<PolarLine*>(region.data()), room, pCount, delta,
                                                  c.threshold, pBuffer);
        });
        return;
    }

    // The probabilistic transform: a spec built for the call's region and
    // steps, another region, or other steps; the buffer of the call's region
    // and the spec's steps.
    const ImageSize specRoi = c.specOther == 1 ? ImageSize{int32_t(c.specW), int32_t(c.specH)} : roi;
    const PolarLine specDelta = c.specOther == 2 ? PolarLine{c.specRho, c.specTheta} : delta;
    SizeOut<int> specSize, unused;
    const StatusCode ss =
        querySizes([&] { return kbriHoughProbLineGetSize_8u_C1R(specRoi, specDelta, specSize.ptr(), unused.ptr()); },
                   specSize, unused);
    if (ss != StatusOk || specSize.value() > kMaxBlock) return;
    Block spec = leadBlock(specSize.value(), c.specLead);
    Contract init;
    init.outputs = {&spec};
    const StatusCode is = expectContract(init, [&] {
        return kbriHoughProbLineInit_8u32f_C1R(specRoi, specDelta, c.specThreshold,
                                               reinterpret_cast<HoughProbLineSpec*>(spec.data() + c.specLead));
    });
    if (is != StatusOk) return;
    std::fill(spec.duty.begin(), spec.duty.end(), Keep);
    SizeOut<int> size, specAgain;
    const StatusCode qs =
        querySizes([&] { return kbriHoughProbLineGetSize_8u_C1R(roi, specDelta, specAgain.ptr(), size.ptr()); },
                   specAgain, size);
    // No step is checked.
    const bool sane = w > 0 && h > 0;
    if (sane && (!src.fits() || qs != StatusOk || size.value() > kMaxBlock || maxLines > (1 << 16))) return;
    if (sane && (w * h > (int64_t(1) << 16) || tooCostly(w, h, specDelta))) return;
    Block buffer = leadBlock(qs == StatusOk ? std::min<int64_t>(size.value(), kMaxBlock) : 0, c.bufferLead);
    const int64_t room = std::max<int64_t>(maxLines, 0);
    Block lines = leadBlock(sane ? room * 16 : 64, c.lineLead);
    Contract k;
    k.env = c.env;
    k.inputs = {&src.block, &spec};
    k.outputs = {&lines, &count};
    k.scratch = {&buffer};
    k.check = [&](StatusCode s, uint8_t canary) { checkList(s, lines, c.lineLead, count, room, 16, canary); };
    // The call with the spec at `at`: its status, count and segments.
    auto call = [&](const uint8_t* at) {
        const StatusCode s = expectContract(k, [&] {
            return kbriHoughProbLine_8u32f_C1R(nulls & 8 ? nullptr : src.as<uint8_t>(), srcStep, roi, c.threshold,
                                               int32_t(c.lineLength), int32_t(c.lineGap),
                                               nulls & 1 ? nullptr : reinterpret_cast<Point*>(lines.data() + c.lineLead),
                                               int(maxLines), nulls & 2 ? nullptr : reinterpret_cast<int*>(count.data()),
                                               nulls & 4 ? nullptr : buffer.data() + c.bufferLead,
                                               reinterpret_cast<const HoughProbLineSpec*>(at));
        });
        std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&s) + sizeof s);
        if (s < 0) return out;
        int n;
        std::memcpy(&n, count.data(), sizeof n);
        out.insert(out.end(), count.data(), count.data() + sizeof n);
        out.insert(out.end(), lines.data() + c.lineLead, lines.data() + c.lineLead + 16 * int64_t(n));
        return out;
    };
    const std::vector<uint8_t> built = call(spec.data() + c.specLead);
    if (c.specMove == 0) return;
    // The spec moved as a caller might (its bytes copied further on, the
    // original freed): it holds no address, so it serves as before.
    Block moved = moveBlock(spec, c.specLead, c.specLead + c.specMove);
    std::fill(moved.duty.begin(), moved.duty.end(), Keep);
    k.inputs = {&src.block, &moved};
    if (call(moved.data() + c.specLead + c.specMove) != built) fail("a moved spec gave other segments");
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
