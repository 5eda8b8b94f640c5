// The 24 accumulation exports (Add, AddSquare, AddProduct, AddWeighted from
// 8u, 16u and 32f, in place with and without a mask, and the running average
// to a separate destination): images and mask at any byte with any steps,
// every MXCSR setting, nulls. A successful call's accumulator is compared
// with the tests' per-pixel reference, computed under the call's MXCSR: bit
// for bit, any NaN matching any NaN where the operation made one (which of
// two NaN operands survives follows the instruction's operand order), and
// unselected pixels unchanged to the bit.
#include "harness.h"
#include "tests/statistics/accumulate/accumulate_exports.h"

namespace {

using namespace kbrfuzz;
using acctest::AccExport;
using acctest::Kind;
using acctest::Src;

struct Call {
    int form = 0;
    int env = 0;
    int64_t w = 8, h = 4;
    int stepKind1 = 0, stepPad1 = 0, stepKind2 = 0, stepPad2 = 0, stepKindM = 0, stepPadM = 0, stepKindA = 0,
        stepPadA = 0;
    int lead1 = 0, lead2 = 0, leadM = 0, leadA = 0;
    int mask = 0;  // 0 input bytes, 1 none selected, 2 all, 3 every other
    int fill = 0;  // fillElements mode
    float alpha = 0.5f;
    int nulls = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 24);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.stepKind1, c.stepPad1);
    io.step(c.stepKind2, c.stepPad2);
    io.step(c.stepKindM, c.stepPadM);
    io.step(c.stepKindA, c.stepPadA);
    io.pick(c.lead1, 16);
    io.pick(c.lead2, 16);
    io.pick(c.leadM, 16);
    io.pick(c.leadA, 16);
    io.pick(c.mask, 4);
    io.pick(c.fill, 2);
    io.real(c.alpha);
    io.pick(c.nulls, 256);
}

// The tests' cases: every export on short and long rows, odd offsets and
// padded steps, empty, full and mixed masks, weights 0 and 1; and the
// checks' cases (a short step, an odd 16u step, a 32f step off the grid).
const std::vector<Call> kSeeds = {
    {0, 0, 37, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0},
    {1, 1, 70, 2, 4, 3, 0, 0, 4, 5, 4, 8, 1, 0, 3, 4, 3, 1, 0.5f, 0},
    {3, 2, 19, 3, 0, 2, 0, 0, 0, 1, 0, 4, 2, 0, 1, 8, 0, 0, 0.5f, 0},
    {4, 0, 64, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0.5f, 0},
    {6, 3, 33, 1, 4, 7, 0, 0, 0, 0, 0, 0, 5, 0, 0, 12, 3, 1, 0.5f, 0},
    {10, 0, 41, 2, 0, 0, 0, 0, 4, 9, 4, 4, 0, 0, 7, 0, 1, 0, 0.5f, 0},
    {12, 8, 9, 3, 0, 1, 0, 2, 0, 0, 0, 0, 1, 3, 0, 4, 3, 1, 0.5f, 0},
    {14, 0, 256, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0},
    {16, 4, 5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 4, 8, 2, 0, 3, 0, 0.5f, 0},
    {18, 0, 23, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0.0f, 0},
    {20, 0, 23, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1.0f, 0},
    {22, 12, 17, 3, 0, 3, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0.25f, 0},
    {23, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0.25f, 0},
    {3, 0, 9, 2, 4, 1, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0.5f, 0},
    {15, 0, 9, 2, 4, 1, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 2, 1, 0.5f, 0},
    {15, 0, 9, 2, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0.5f, 0},
    {8, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0.5f, 0},
};

template <class S>
S elementAt(Plane& p, int64_t x, int64_t y) {
    S v;
    std::memcpy(&v, p.roi() + y * p.step() + x * int64_t(sizeof(S)), sizeof v);
    return v;
}

template <class S>
void call(const Call& c, const AccExport& e, Bytes data) {
    constexpr int64_t elem = int64_t(sizeof(S));
    const bool two = e.twoSources(), separate = e.kind == Kind::WeightedTo;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    if (w > 0 && h > 0 && double(w) * double(h) > double(1 << 18)) return;
    const int64_t row = w * elem;
    const int step1 = int32_t(stepFor(c.stepKind1, c.stepPad1, row, int(elem)));
    const int step2 = int32_t(stepFor(c.stepKind2, c.stepPad2, row, int(elem)));
    const int stepM = int32_t(stepFor(c.stepKindM, c.stepPadM, w, 1));
    const int stepA = int32_t(stepFor(c.stepKindA, c.stepPadA, 4 * w, 4));

    Plane s1(w, h, elem, step1, {}, c.lead1), s2(w, h, elem, step2, {}, c.lead2);
    Plane m(w, h, 1, stepM, {}, c.leadM), acc(w, h, 4, stepA, {}, c.leadA);
    const bool sane = w > 0 && h > 0 && step1 >= row && (!two || step2 >= row) && (!e.masked || stepM >= w) &&
                      stepA >= 4 * w;
    if (sane && (!s1.fits() || (two && !s2.fits()) || (e.masked && !m.fits()) || !acc.fits())) return;
    fillElements<S>(s1.block, data, c.fill);
    fillElements<S>(s2.block, data.empty() ? data : data.subspan(data.size() / 3), c.fill);
    fillElements<float>(acc.block, data.empty() ? data : data.subspan(data.size() / 2), c.fill);
    switch (c.mask) {
        case 0: m.block.fill(data); break;
        case 1: m.block.fill(0); break;
        case 2: m.block.fill(1); break;
        default:
            for (std::size_t i = 0; i < m.block.size(); ++i) m.block.data()[i] = uint8_t(i % 2 ? 0 : 0x80);
    }
    const std::vector<uint8_t> accBefore(acc.block.data(), acc.block.data() + acc.block.size());

    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    const S* p1 = nulls & 1 ? nullptr : s1.as<S>();
    const S* p2 = nulls & 2 ? nullptr : s2.as<S>();
    const uint8_t* pM = nulls & 4 ? nullptr : m.as<uint8_t>();
    float* pA = nulls & 8 ? nullptr : acc.as<float>();

    Contract k;
    k.env = c.env;
    k.inputs = {&s1.block, &s2.block, &m.block};
    acc.defineRoi();
    if (separate) {
        k.outputs = {&acc.block};
    } else {
        std::replace(acc.block.duty.begin(), acc.block.duty.end(), Write, May);
        k.inouts = {{&acc.block, accBefore}};
    }
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk) return;
        const MxcsrScope scope(c.env);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const int64_t at = (acc.roi() - acc.block.data()) + y * stepA + 4 * x;
                float before, got;
                std::memcpy(&before, accBefore.data() + at, 4);
                std::memcpy(&got, acc.block.data() + at, 4);
                const bool selected = !e.masked || m.roi()[y * stepM + x] != 0;
                const S a = elementAt<S>(s1, x, y), b = two ? elementAt<S>(s2, x, y) : a;
                const float running = separate ? float(elementAt<S>(s2, x, y)) : before;
                const float want = selected ? acctest::reference(e.kind, a, b, running, c.alpha) : before;
                const bool same = std::memcmp(&got, &want, 4) == 0 || (selected && std::isnan(got) && std::isnan(want));
                if (!same) {
                    std::fprintf(stderr, "%s: pixel (%lld, %lld) %a, the reference %a\n", e.name, (long long)x,
                                 (long long)y, double(got), double(want));
                    fail("an accumulator pixel other than the reference's");
                }
            }
    };
    expectContract(k, [&] { return e.call(p1, step1, p2, step2, pM, stepM, pA, stepA, ImageSize{int(w), int(h)}, c.alpha); });
}

void run(const Call& c, Bytes data) {
    const AccExport& e = acctest::accExports()[std::size_t(c.form)];
    switch (e.src) {
        case Src::U8: return call<uint8_t>(c, e, data);
        case Src::U16: return call<uint16_t>(c, e, data);
        default: return call<float>(c, e, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
