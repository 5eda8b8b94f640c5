// The 12 MinMaxIndx exports (8u, 16u, 32f; C1R, C3CR, C1MR, C3CMR): image
// and mask at any byte with any steps, every channel of interest, every
// combination of null outputs. A successful call's values and positions are
// compared with the tests' first-occurrence reference where the pixels
// taken hold no NaN (and, for floats, where denormals are not treated as
// zero); a zero float extreme may be reported at any zero of its first row.
#include "masked_fuzz.h"
#include "tests/statistics/minmax/minmax_exports.h"

namespace {

using namespace kbrfuzz;
using minmaxtest::ExportCase;

struct Call {
    int form = 0;  // type (3) x 4
    int env = 0;
    int64_t w = 8, h = 4;
    int coi = 2;  // the argument is coi - 1: -1 to 4
    int stepKind = 0, stepPad = 0, stepKindM = 0, stepPadM = 0;
    int lead = 0, leadM = 0, resultLead = 0;
    int mask = 0;  // 0 input bytes, 1 none selected, 2 all, 3 every other
    int fill = 0;  // fillElements mode
    int outputs = 15;  // bit k: output k given (min value, max value, min position, max position)
    int nulls = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 12);
    maskedImageFields(io, c);
    io.pick(c.outputs, 16);
    io.pick(c.nulls, 256);
}

// The tests' cases: every type and form, short and long rows, odd offsets,
// output combinations, empty and full masks, the checks' cases.
const std::vector<Call> kSeeds = {
    {0, 0, 37, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 15, 0},
    {1, 0, 70, 2, 3, 4, 3, 0, 0, 1, 3, 1, 3, 1, 5, 0},
    {2, 1, 23, 5, 1, 0, 0, 4, 5, 2, 6, 3, 2, 1, 15, 0},
    {3, 0, 41, 3, 2, 4, 2, 0, 0, 3, 0, 0, 1, 1, 15, 0},
    {4, 2, 11, 4, 3, 0, 0, 0, 0, 0, 0, 2, 2, 1, 6, 0},
    {4, 0, 15, 4, 3, 0, 0, 0, 0, 1, 0, 2, 2, 1, 10, 0},
    {5, 0, 15, 2, 2, 0, 0, 0, 0, 0, 0, 0, 3, 1, 4, 0},
    {6, 0, 64, 3, 2, 0, 0, 4, 1, 0, 5, 0, 3, 1, 15, 0},
    {7, 3, 45, 4, 4, 0, 0, 0, 0, 4, 4, 5, 3, 1, 0, 0},
    {8, 0, 2048, 3, 2, 0, 0, 0, 0, 4, 0, 0, 0, 1, 10, 0},
    {8, 0, 33, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 0},
    {9, 0, 9, 2, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 15, 0},
    {10, 0, 9, 3, 2, 0, 0, 0, 0, 0, 0, 0, 1, 1, 15, 0},
    {11, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 15, 0},
    {5, 0, 9, 1, 2, 5, 0, 0, 0, 0, 0, 0, 2, 1, 15, 0},
    {6, 0, 9, 1, 2, 4, 1, 5, 0, 0, 0, 0, 2, 1, 15, 0},
    {2, 0, 9, 2, 2, 0, 0, 0, 0, 0, 0, 0, 2, 1, 15, 0xF1},
};

template <class T>
const std::vector<ExportCase<T>>& exports() {
    static const std::vector<ExportCase<T>> all = minmaxtest::exportsOf<T>();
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

    // Minimum and maximum values (4 bytes each), then their positions (8).
    constexpr int kAt[4] = {0, 4, 8, 16}, kSize[4] = {4, 4, 8, 8};
    Block result = leadBlock(24, c.resultLead);
    std::fill(result.duty.begin(), result.duty.end(), Keep);
    void* out[4] = {};
    for (int k = 0; k < 4; ++k)
        if (c.outputs & (1 << k)) {
            out[k] = result.data() + c.resultLead + kAt[k];
            std::fill(result.duty.begin() + c.resultLead + kAt[k], result.duty.begin() + c.resultLead + kAt[k] + kSize[k],
                      Write);
        }
    const int nulls = c.nulls >= 240 ? c.nulls & 3 : 0;
    const T* pA = nulls & 1 ? nullptr : a.as<T>();
    const uint8_t* pM = nulls & 2 ? nullptr : m.as<uint8_t>();

    Contract k;
    k.env = c.env;
    k.inputs = {&a.block, &m.block};
    k.outputs = {&result};
    k.check = [&](StatusCode s, uint8_t) {
        if (s < 0) return;
        const minmaxtest::View v{a.as<T>(), step, e.masked ? m.as<uint8_t>() : nullptr, stepM, int(w), int(h),
                                 e.channels, e.channels == 3 ? coi - 1 : 0};
        const auto want = minmaxtest::naive<T>(v);
        if (s != (e.masked && (!want.any || c.outputs == 0) ? StatusEmptyMaskWarning : StatusOk))
            fail("a status other than the reference's");
        if constexpr (std::is_same_v<T, float>) {
            if (c.env & 8) return;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((!v.mask || v.mask[int64_t(y) * stepM + x]) && std::isnan(minmaxtest::valueAt<float>(v, x, y)))
                        return;
        }
        const uint8_t* r = result.data() + c.resultLead;
        auto value = [&](int k) {
            float f;
            std::memcpy(&f, r + kAt[k], 4);
            return f;
        };
        auto point = [&](int k) {
            Point p;
            std::memcpy(&p, r + kAt[k], 8);
            return p;
        };
        auto checkPosition = [&](int k, T extreme, Point ref) {
            const Point p = point(k);
            if (p.x == ref.x && p.y == ref.y) return;
            // A zero float extreme: any zero of the same row.
            const bool zero = std::is_same_v<T, float> && extreme == T(0) && p.y == ref.y && p.x >= 0 && p.x < w &&
                              minmaxtest::valueAt<T>(v, p.x, p.y) == T(0);
            if (!zero) {
                std::fprintf(stderr, "%s: position (%d, %d), the reference (%d, %d)\n", e.name, p.x, p.y, ref.x,
                             ref.y);
                fail("a position other than the reference's");
            }
        };
        if (out[0] && value(0) != float(want.min)) fail("a minimum other than the reference's");
        if (out[1] && value(1) != float(want.max)) fail("a maximum other than the reference's");
        if (out[2]) checkPosition(2, want.min, want.minAt);
        if (out[3]) checkPosition(3, want.max, want.maxAt);
    };
    expectContract(k, [&] {
        return e.call(pA, step, pM, stepM, ImageSize{int(w), int(h)}, coi, static_cast<float*>(out[0]),
                      static_cast<float*>(out[1]), static_cast<Point*>(out[2]), static_cast<Point*>(out[3]));
    });
}

void run(const Call& c, Bytes data) {
    const std::size_t form = std::size_t(c.form % 4);
    switch (c.form / 4) {
        case 0: return call<uint8_t>(c, exports<uint8_t>()[form], data);
        case 1: return call<uint16_t>(c, exports<uint16_t>()[form], data);
        default: return call<float>(c, exports<float>()[form], data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
