// The absolute differences (AbsDiff 8u one and three channels, 16u, 32f;
// AbsDiffC 8u, 16u, 32f) and the motion-history updates (8u, 16u, 32f
// silhouettes): images at any byte with any steps, the destination the first
// source or the history image in place, every MXCSR setting, constants and
// times of every kind, nulls. A successful call's output is compared bit for
// bit with the tests' reference, computed under the call's MXCSR.
#include "harness.h"
#include "kbrcv.h"
#include "tests/statistics/absdiff/absdiff_exports.h"

namespace {

using namespace kbrfuzz;
using difftest::DiffExport;
using difftest::Type;

// Forms 0 to 6 index difftest::kExports; forms 7, 8 and 9 are the motion-history updates from 8u,
// 16u and 32f silhouettes, so fields picks the form from ten values.
constexpr int kDiffForms = 7, kMotionForms = 3;

// One fuzzed case. The A, B and D steps and leads belong to source 1, source 2 and the
// destination; the motion forms use A for the silhouette and D for the history image.
struct Call {
    int form = 0;  // the absolute differences, then the motion histories
    int env = 0;
    int64_t w = 8, h = 4;
    int stepKindA = 0, stepPadA = 0, stepKindB = 0, stepPadB = 0, stepKindD = 0, stepPadD = 0;
    int leadA = 0, leadB = 0, leadD = 0;
    int fill = 0;
    bool inPlace = false;  // AbsDiff: the destination is source 1
    int32_t constant = 0;  // AbsDiffC 8u, 16u
    float value = 0.0f;    // AbsDiffC 32f; the timestamp
    // Read only by the motion forms; the threshold there is value minus duration.
    float duration = 1.0f;
    // Only values 240 to 255 null anything, so most inputs keep every pointer.
    int nulls = 0;
};

// Reads every member from the fuzz input in this order, with form, env, leads, fill and nulls
// bounded by their picks.
template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, kDiffForms + kMotionForms);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.stepKindA, c.stepPadA);
    io.step(c.stepKindB, c.stepPadB);
    io.step(c.stepKindD, c.stepPadD);
    io.pick(c.leadA, 16);
    io.pick(c.leadB, 16);
    io.pick(c.leadD, 16);
    io.pick(c.fill, 2);
    io.flag(c.inPlace);
    io.raw(c.constant);
    io.real(c.value);
    io.real(c.duration);
    io.pick(c.nulls, 256);
}

// The tests' cases: every export on short and long rows with padded steps
// and odd offsets, in place, clamped constants, special floats; the checks'
// cases (a C3 step of 29 for width 10, 16u steps of 2w + 1 and 2w - 1, a
// negative duration, a NaN duration).
const std::vector<Call> kSeeds = {
    {0, 0, 37, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0.0f, 1.0f, 0},
    {1, 0, 10, 2, 4, 0, 0, 0, 0, 0, 1, 2, 3, 0, false, 0, 0.0f, 1.0f, 0},
    {1, 0, 10, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0.0f, 1.0f, 0},
    {2, 1, 70, 3, 4, 3, 4, 5, 0, 0, 2, 4, 6, 1, true, 0, 0.0f, 1.0f, 0},
    {2, 0, 10, 1, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0.0f, 1.0f, 0},
    {2, 0, 10, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0.0f, 1.0f, 0},
    {3, 8, 41, 2, 0, 0, 0, 0, 0, 0, 4, 8, 12, 0, false, 0, 0.0f, 1.0f, 0},
    {4, 0, 33, 2, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0, false, -5, 0.0f, 1.0f, 0},
    {4, 0, 33, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, 300, 0.0f, 1.0f, 0},
    {5, 0, 19, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, false, 70000, 0.0f, 1.0f, 0},
    {6, 2, 64, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 3.0f, 1.0f, 0},
    {7, 0, 23, 3, 4, 2, 0, 0, 0, 0, 1, 0, 0, 0, false, 0, 5.0f, 2.0f, 0},
    {8, 4, 9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, false, 0, 5.0f, 0.0f, 0},
    {9, 0, 17, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 5.0f, -1.0f, 0},
    {9, 0, 17, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 5.0f, std::numeric_limits<float>::quiet_NaN(), 0},
};

// Reads element i of row y from the ROI through memcpy, so a plane at any lead is read without an
// alignment requirement. For example, a float at i = 3, y = 2 with step 52 comes from bytes roi +
// 104 + 12.
template <class T>
T elementAt(Plane& p, int64_t i, int64_t y) {
    T v;
    std::memcpy(&v, p.roi() + y * p.step() + i * int64_t(sizeof(T)), sizeof v);
    return v;
}

template <class T>
void diff(const Call& c, const DiffExport& e, Bytes data) {
    constexpr int64_t elem = int64_t(sizeof(T));
    // Width and height are cut to 32 bits so that they match the ImageSize the call receives; zero
    // and negative sizes stay in the case and test the export's refusal.
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    // Regions over 2^18 pixels are skipped only when both sides are positive; 1024 by 257 is
    // skipped.
    if (w > 0 && h > 0 && double(w) * double(h) > double(1 << 18)) return;
    // n counts elements per row across channels. A C3 8u row of width 10 has n = 30 and row = 30,
    // so the seed's step of 29 is too short.
    const int64_t n = w * e.channels, row = n * elem;
    const int stepA = int32_t(stepFor(c.stepKindA, c.stepPadA, row, int(elem)));
    const int stepB = int32_t(stepFor(c.stepKindB, c.stepPadB, row, int(elem)));
    const bool inPlace = c.inPlace;
    // In place, the destination is source 1's plane and must use its step.
    const int stepD = inPlace ? stepA : int32_t(stepFor(c.stepKindD, c.stepPadD, row, int(elem)));
    Plane a(n, h, elem, stepA, {}, c.leadA), b(n, h, elem, stepB, {}, c.leadB), d(n, h, elem, stepD, {}, c.leadD);
    // Constant exports need no source-2 step. Only sane cases that do not fit are skipped; unsane
    // ones still run, so the export's own checks are exercised.
    const bool sane = w > 0 && h > 0 && stepA >= row && (e.constant || stepB >= row) && stepD >= row;
    if (sane && (!a.fits() || !b.fits() || !d.fits())) return;
    fillElements<T>(a.block, data, c.fill);
    // Source 2 is filled from the second half of the data, so it differs from source 1.
    fillElements<T>(b.block, data.empty() ? data : data.subspan(data.size() / 2), c.fill);
    // The check needs source 1 as it was before the call, because in place the call overwrites it.
    const std::vector<uint8_t> aBefore(a.block.data(), a.block.data() + a.block.size());
    const double constant = std::is_same_v<T, float> ? double(c.value) : double(c.constant);

    // The low three bits null source 1, source 2 and the destination. For example, 245 & 7 = 5
    // nulls source 1 and the destination.
    const int nulls = c.nulls >= 240 ? c.nulls & 7 : 0;
    Plane& out = inPlace ? a : d;
    const void* pA = nulls & 1 ? nullptr : a.roi();
    const void* pB = nulls & 2 ? nullptr : b.roi();
    void* pD = nulls & 4 ? nullptr : out.roi();

    Contract k;
    k.env = c.env;
    k.inputs = {&b.block};
    out.defineRoi();
    // In place, source 1's ROI bytes become May rather than Write, and its initial bytes go with
    // it as an in-out. Otherwise it is a plain input and d the output.
    if (inPlace) {
        std::replace(a.block.duty.begin(), a.block.duty.end(), Write, May);
        k.inouts = {{&a.block, aBefore}};
    } else {
        k.inputs.push_back(&a.block);
        k.outputs = {&d.block};
    }
    // Runs only on StatusOk, under the call's MXCSR so that the reference rounds alike. memcmp
    // compares bit patterns, so signed zeros and NaN payloads must match too.
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk) return;
        const MxcsrScope scope(c.env);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t i = 0; i < n; ++i) {
                T va;
                // The offset is the ROI's distance into the block plus the row and the element.
                // For a ROI 3 bytes in, y = 1, stepA = 40 and float i = 2, it is 3 + 40 + 8 = 51.
                std::memcpy(&va, aBefore.data() + (a.roi() - a.block.data()) + y * stepA + i * elem, sizeof va);
                // Constant exports compare against the constant after the tests' clamping to T,
                // not against source 2.
                const T vb = e.constant ? difftest::clampedConstant<T>(constant) : elementAt<T>(b, i, y);
                const T want = difftest::reference<T>(va, vb), got = elementAt<T>(out, i, y);
                if (std::memcmp(&want, &got, sizeof(T)) != 0) {
                    std::fprintf(stderr, "%s: element %lld of row %lld\n", e.name, (long long)i, (long long)y);
                    fail("an element other than the reference's");
                }
            }
    };
    expectContract(k, [&] { return e.call(pA, stepA, pB, stepB, pD, stepD, ImageSize{int(w), int(h)}, constant); });
}

// Chooses the export from the silhouette type at compile time; the history is always 32f.
template <class S>
StatusCode updateMotion(const S* s, int ss, float* mhi, int ms, ImageSize r, float t, float d) {
    if constexpr (std::is_same_v<S, uint8_t>) return kbriUpdateMotionHistory_8u32f_C1IR(s, ss, mhi, ms, r, t, d);
    else if constexpr (std::is_same_v<S, uint16_t>) return kbriUpdateMotionHistory_16u32f_C1IR(s, ss, mhi, ms, r, t, d);
    else return kbriUpdateMotionHistory_32f_C1IR(s, ss, mhi, ms, r, t, d);
}

template <class S>
void motion(const Call& c, Bytes data) {
    constexpr int64_t elem = int64_t(sizeof(S));
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    if (w > 0 && h > 0 && double(w) * double(h) > double(1 << 18)) return;
    // The silhouette's row is w elements of S; the history row is always 4w bytes.
    const int stepS = int32_t(stepFor(c.stepKindA, c.stepPadA, w * elem, int(elem)));
    const int stepH = int32_t(stepFor(c.stepKindD, c.stepPadD, 4 * w, 4));
    Plane sil(w, h, elem, stepS, {}, c.leadA), mhi(w, h, 4, stepH, {}, c.leadD);
    const bool sane = w > 0 && h > 0 && stepS >= w * elem && stepH >= 4 * w;
    if (sane && (!sil.fits() || !mhi.fits())) return;
    fillElements<S>(sil.block, data, c.fill);
    // The history starts from the second half of the data, so its old values differ from the
    // silhouette's.
    fillElements<float>(mhi.block, data.empty() ? data : data.subspan(data.size() / 2), c.fill);
    const std::vector<uint8_t> before(mhi.block.data(), mhi.block.data() + mhi.block.size());

    // Bit 1 nulls the silhouette and bit 2 the history.
    const int nulls = c.nulls >= 240 ? c.nulls & 3 : 0;
    const S* pS = nulls & 1 ? nullptr : sil.as<S>();
    float* pH = nulls & 2 ? nullptr : mhi.as<float>();
    Contract k;
    k.env = c.env;
    k.inputs = {&sil.block};
    mhi.defineRoi();
    // The history is updated in place, so its ROI bytes may be written, and its initial bytes are
    // kept as an in-out.
    std::replace(mhi.block.duty.begin(), mhi.block.duty.end(), Write, May);
    k.inouts = {{&mhi.block, before}};
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk) return;
        const MxcsrScope scope(c.env);
        // Computed under the call's MXCSR. Timestamp 5 and duration 2 give 3; a NaN duration gives
        // a NaN threshold.
        const float threshold = c.value - c.duration;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                float was;
                std::memcpy(&was, before.data() + (mhi.roi() - mhi.block.data()) + y * stepH + 4 * x, 4);
                // Any nonzero silhouette element counts as motion. The reference gets the pixel's
                // old history value from the snapshot, since the live one is overwritten.
                const float want = difftest::motionReference(elementAt<S>(sil, x, y) != S(0), was, c.value, threshold);
                const float got = elementAt<float>(mhi, x, y);
                if (std::memcmp(&want, &got, 4) != 0) fail("a history pixel other than the reference's");
            }
    };
    expectContract(k, [&] { return updateMotion<S>(pS, stepS, pH, stepH, ImageSize{int(w), int(h)}, c.value, c.duration); });
}

// Difference forms dispatch on the export's element type; forms 7, 8 and 9 go to the 8u, 16u and
// 32f motion updates.
void run(const Call& c, Bytes data) {
    if (c.form < kDiffForms) {
        const DiffExport& e = difftest::kExports[std::size_t(c.form)];
        if (e.type == Type::U8) return diff<uint8_t>(c, e, data);
        if (e.type == Type::U16) return diff<uint16_t>(c, e, data);
        return diff<float>(c, e, data);
    }
    switch (c.form - kDiffForms) {
        case 0: return motion<uint8_t>(c, data);
        case 1: return motion<uint16_t>(c, data);
        default: return motion<float>(c, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
