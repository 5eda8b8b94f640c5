// The 18 means and deviations (Mean C1MR, C3CMR; Mean_StdDev C1R, C1MR, C3CR,
// C3CMR; 8u, 16u, 32f): image and mask at any byte with any steps, every
// channel of interest, nulls among the inputs and the two outputs. A
// successful call's results are compared bit for bit with the tests'
// reference, which follows each form's order (any NaN matching any NaN).
#include "masked_fuzz.h"
#include "tests/statistics/mean/mean_exports.h"

namespace {

using namespace kbrfuzz;
using meantest::ExportCase;
using meantest::Op;

struct Call {
    int form = 0;  // type (3) x 6
    int env = 0;
    int64_t w = 8, h = 4;
    int coi = 2;  // the argument is coi - 1: -1 to 4
    int stepKind = 0, stepPad = 0, stepKindM = 0, stepPadM = 0;
    int lead = 0, leadM = 0, resultLead = 0;
    int mask = 0;  // 0 input bytes, 1 none selected, 2 all, 3 every other
    int fill = 0;  // fillElements mode
    int nulls = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 18);
    maskedImageFields(io, c);
    io.pick(c.nulls, 256);
}

// The tests' cases: each type and form on short and long rows, odd offsets
// and padded steps, empty and full masks, the 32f paths by size and
// alignment, and the checks' cases (a short step, an odd step, coi 0, null
// outputs).
const std::vector<Call> kSeeds = {
    {0, 0, 37, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 0, 70, 2, 3, 4, 3, 4, 5, 1, 3, 1, 3, 1, 0},
    {5, 1, 23, 5, 1, 0, 0, 0, 0, 2, 6, 3, 2, 0, 0},
    {8, 0, 41, 3, 2, 4, 2, 0, 0, 3, 0, 0, 1, 1, 0},
    {9, 2, 64, 1, 3, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0},
    {14, 0, 100, 50, 2, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0},
    {14, 0, 101, 50, 2, 0, 0, 0, 0, 4, 0, 0, 3, 1, 0},
    {14, 0, 256, 255, 2, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0},
    {16, 0, 41, 123, 3, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0},
    {16, 0, 41, 123, 2, 4, 1, 0, 0, 0, 0, 0, 3, 1, 0},
    {12, 0, 2048, 3, 2, 0, 0, 0, 0, 4, 0, 0, 0, 1, 0},
    {15, 3, 45, 4, 4, 0, 0, 0, 0, 4, 4, 5, 3, 1, 0},
    {17, 0, 9, 2, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0},
    {7, 0, 9, 1, 2, 5, 0, 0, 0, 0, 0, 0, 2, 1, 0},
    {7, 0, 9, 1, 2, 4, 1, 5, 0, 0, 0, 0, 2, 1, 0},
    {4, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0},
    {2, 0, 9, 2, 2, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0xF6},
    {6, 0, 9, 2, 2, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0xF8},
};

template <class T>
const std::vector<ExportCase<T>>& exports() {
    static const std::vector<ExportCase<T>> all = meantest::exportsOf<T>();
    return all;
}

template <class T>
void call(const Call& c, const ExportCase<T>& e, Bytes data) {
    MaskedImage im = maskedImage<T>(c, e.channels, e.masked, data);
    if (im.skip) return;
    const int64_t w = im.w, h = im.h;
    const int step = im.step, stepM = im.stepM;
    const int coi = c.coi - 1;
    Plane& a = im.a;
    Plane& m = im.m;

    // The mean, then the deviation 8 bytes on.
    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    const bool meanGiven = !(nulls & 8), devGiven = e.op == Op::MeanStdDev && !(nulls & 4);
    Block result = leadBlock(16, c.resultLead);
    std::fill(result.duty.begin(), result.duty.end(), Keep);
    if (meanGiven) std::fill(result.duty.begin() + c.resultLead, result.duty.begin() + c.resultLead + 8, Write);
    if (devGiven) std::fill(result.duty.begin() + c.resultLead + 8, result.duty.begin() + c.resultLead + 16, Write);
    const T* pA = nulls & 1 ? nullptr : a.as<T>();
    const uint8_t* pM = nulls & 2 ? nullptr : m.as<uint8_t>();
    double* pMean = meanGiven ? reinterpret_cast<double*>(result.data() + c.resultLead) : nullptr;
    double* pDev = devGiven ? reinterpret_cast<double*>(result.data() + c.resultLead + 8) : nullptr;

    Contract k;
    k.env = c.env;
    k.inputs = {&a.block, &m.block};
    k.outputs = {&result};
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk) return;
        const MxcsrScope scope(c.env);
        const meantest::View v{a.as<T>(), step, e.masked ? m.as<uint8_t>() : nullptr, stepM, int(w), int(h),
                               e.channels, e.channels == 3 ? coi - 1 : 0};
        const meantest::Result want = meantest::reference<T>(v, e.op);
        auto same = [](double got, double ref) {
            return (std::isnan(got) && std::isnan(ref)) || std::memcmp(&got, &ref, sizeof got) == 0;
        };
        double got;
        if (meanGiven) {
            std::memcpy(&got, result.data() + c.resultLead, 8);
            if (!same(got, want.mean)) {
                std::fprintf(stderr, "%s: mean %a, the reference %a\n", e.name, got, want.mean);
                fail("a mean other than the reference's");
            }
        }
        if (devGiven) {
            std::memcpy(&got, result.data() + c.resultLead + 8, 8);
            if (!same(got, want.dev)) {
                std::fprintf(stderr, "%s: deviation %a, the reference %a\n", e.name, got, want.dev);
                fail("a deviation other than the reference's");
            }
        }
    };
    expectContract(k, [&] {
        return e.call(pA, step, pM, stepM, ImageSize{int(w), int(h)}, coi, pMean, pDev);
    });
}

void run(const Call& c, Bytes data) {
    const std::size_t form = std::size_t(c.form % 6);
    switch (c.form / 6) {
        case 0: return call<uint8_t>(c, exports<uint8_t>()[form], data);
        case 1: return call<uint16_t>(c, exports<uint16_t>()[form], data);
        default: return call<float>(c, exports<float>()[form], data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
