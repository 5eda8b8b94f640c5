// The 54 masked norms (Norm, NormDiff, NormRel; Inf, L1, L2; 8u, 16u, 32f;
// one channel or a channel of interest of three): images and mask at any
// byte with any steps, the two images one block or two, every channel of
// interest, nulls. The one output is the double at the result pointer. A
// successful call's result is compared bit for bit with the scalar reference
// of the tests, which follows each kernel's order (any NaN matching any NaN;
// the float maxima only without denormals-are-zero, under which the packed
// maximum returns a flushed operand).
#include "harness.h"
#include "tests/statistics/norm/norm_exports.h"

namespace {

using namespace kbrfuzz;
using normtest::ExportCase;
using normtest::Family;

struct Call {
    int form = 0;  // index into the exports: type (3) x 18
    int env = 0;
    int64_t w = 8, h = 4;
    int coi = 2;  // the argument is coi - 1: -1 to 4
    int stepKindA = 0, stepPadA = 0, stepKindB = 0, stepPadB = 0, stepKindM = 0, stepPadM = 0;
    int leadA = 0, leadB = 0, leadM = 0, resultLead = 0;
    int mask = 0;  // 0 input bytes, 1 none selected, 2 all, 3 every other
    int fill = 0;  // fillElements mode
    bool alias = false;  // the second image is the first
    int nulls = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 54);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.coi, 6);
    io.step(c.stepKindA, c.stepPadA);
    io.step(c.stepKindB, c.stepPadB);
    io.step(c.stepKindM, c.stepPadM);
    io.pick(c.leadA, 16);
    io.pick(c.leadB, 16);
    io.pick(c.leadM, 16);
    io.pick(c.resultLead, 8);
    io.pick(c.mask, 4);
    io.pick(c.fill, 2);
    io.flag(c.alias);
    io.pick(c.nulls, 256);
}

// The tests' cases: every family, type and layout on short and long rows,
// odd offsets and padded steps, empty and full masks, one image as both, and
// the checks' cases (a short step, an odd 16u step, channel of interest 0).
const std::vector<Call> kSeeds = {
    {0, 0, 37, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
    {7, 0, 70, 2, 3, 4, 3, 0, 0, 4, 5, 1, 3, 7, 1, 3, 1, false, 0},
    {13, 1, 203, 1, 1, 0, 0, 4, 8, 0, 0, 2, 6, 9, 3, 2, 0, false, 0},
    {17, 2, 5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, false, 0},
    {18, 0, 33, 3, 2, 4, 2, 4, 6, 0, 0, 2, 4, 1, 0, 0, 1, false, 0},
    {24, 3, 64, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, true, 0},
    {29, 0, 41, 2, 1, 0, 0, 0, 0, 4, 1, 8, 0, 3, 5, 3, 1, false, 0},
    {36, 0, 19, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, false, 0},
    {40, 2, 256, 1, 2, 4, 4, 0, 0, 0, 0, 4, 8, 12, 0, 0, 0, false, 0},
    {47, 0, 16, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, true, 0},
    {53, 1, 8, 2, 1, 0, 0, 4, 1, 0, 0, 8, 4, 0, 6, 2, 1, false, 0},
    {22, 0, 9, 1, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, false, 0},
    {20, 0, 9, 1, 2, 4, 1, 0, 0, 5, 0, 0, 0, 0, 0, 2, 1, false, 0},
    {45, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, false, 0},
};

template <class T>
const std::vector<ExportCase<T>>& exports() {
    static const std::vector<ExportCase<T>> all = normtest::exportsOf<T>();
    return all;
}

template <class T>
void call(const Call& c, const ExportCase<T>& e, Bytes data) {
    constexpr int64_t elem = int64_t(sizeof(T));
    const bool pair = e.family != Family::Norm;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    if (w > 0 && h > 0 && double(w) * double(h) > double(1 << 18)) return;
    const int64_t row = w * e.channels * elem;
    const int stepA = int32_t(stepFor(c.stepKindA, c.stepPadA, row, int(elem)));
    const int stepB = c.alias ? stepA : int32_t(stepFor(c.stepKindB, c.stepPadB, row, int(elem)));
    const int stepM = int32_t(stepFor(c.stepKindM, c.stepPadM, w, 1));
    const int coi = c.coi - 1;

    Plane a(w, h, e.channels * elem, stepA, {}, c.leadA);
    Plane b(w, h, e.channels * elem, stepB, {}, c.leadB);
    Plane m(w, h, 1, stepM, {}, c.leadM);
    Plane& second = c.alias ? a : b;
    const bool sane = w > 0 && h > 0 && stepA >= row && stepM >= w && (!pair || stepB >= row);
    if (sane && (!a.fits() || !second.fits() || !m.fits())) return;
    fillElements<T>(a.block, data, c.fill);
    fillElements<T>(b.block, data.empty() ? data : data.subspan(data.size() / 2), c.fill);
    switch (c.mask) {
        case 0: m.block.fill(data); break;
        case 1: m.block.fill(0); break;
        case 2: m.block.fill(1); break;
        default:
            for (std::size_t i = 0; i < m.block.size(); ++i) m.block.data()[i] = uint8_t(i % 2 ? 0 : 0x80);
    }

    Block result = leadBlock(8, c.resultLead);
    std::fill(result.duty.begin() + c.resultLead, result.duty.end(), Write);
    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    const T* pA = nulls & 1 ? nullptr : a.as<T>();
    const T* pB = nulls & 2 ? nullptr : second.as<T>();
    const uint8_t* pM = nulls & 4 ? nullptr : m.as<uint8_t>();
    double* pResult = nulls & 8 ? nullptr : reinterpret_cast<double*>(result.data() + c.resultLead);

    Contract k;
    k.env = c.env;
    k.inputs = {&a.block, &m.block};
    if (!c.alias) k.inputs.push_back(&b.block);
    k.outputs = {&result};
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk && s != StatusZeroDenominatorWarning) return;
        if (s == StatusZeroDenominatorWarning && e.family != Family::Rel) fail("a warning from Norm or NormDiff");
        const bool daz = (c.env & 8) != 0;
        if (std::is_same_v<T, float> && daz && e.kind == normtest::Kind::Inf) return;
        const MxcsrScope scope(c.env);
        const normtest::View<T> v{a.as<T>(), stepA, second.as<T>(), stepB, m.as<uint8_t>(), stepM,
                                  int(w), int(h), e.channels, e.channels == 3 ? coi - 1 : 0, e.family};
        const normtest::Formed want = normtest::formed(normtest::reference(v, e.kind), e.family, e.kind);
        double got;
        std::memcpy(&got, result.data() + c.resultLead, sizeof got);
        if (s != want.status) fail("a status other than the reference's");
        // Which of several NaN payloads a sum carries depends on the operand
        // order of single additions, which the reference does not fix.
        const bool bothNaN = std::isnan(got) && std::isnan(want.value);
        if (!bothNaN && std::memcmp(&got, &want.value, sizeof got) != 0) {
            std::fprintf(stderr, "%s: %a, the reference %a\n", e.name, got, want.value);
            fail("a norm other than the reference's");
        }
    };
    expectContract(k, [&] {
        return e.call(pA, stepA, pB, stepB, pM, stepM, ImageSize{int(w), int(h)}, coi, pResult);
    });
}

void run(const Call& c, Bytes data) {
    const int form = c.form % 18;
    switch (c.form / 18) {
        case 0: return call<uint8_t>(c, exports<uint8_t>()[std::size_t(form)], data);
        case 1: return call<uint16_t>(c, exports<uint16_t>()[std::size_t(form)], data);
        default: return call<float>(c, exports<float>()[std::size_t(form)], data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
