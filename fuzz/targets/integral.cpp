// The 17 integral-image exports: upright, squared and tilted tables of 8u
// and 32f images, and the rectangle deviations read from such tables. Images
// and tables at any byte with any steps; the deviations' tables reach exactly
// the entries their window reads (the tilted left corner left of the
// pointer included). A successful 32s upright table is checked against the
// exact total, modulo 2^32.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

// One fuzz case, decoded by fields in member order, so each seed below lists its values
// positionally. The triples S, T and Q name different planes by form: for tables they are source,
// sum and square; for deviations they are sum, destination and square.
struct Call {
    int form = 0;  // 0..10 tables, 11..16 deviations
    int env = 0;
    int64_t w = 8, h = 4;
    int64_t rx = 0, ry = 0, rw = 2, rh = 2;
    int stepKindS = 0, stepPadS = 0, stepKindT = 0, stepPadT = 0, stepKindQ = 0, stepPadQ = 0;
    int leadS = 0, leadT = 0, leadQ = 0;
    int fill = 0;
    int32_t val = 0, valSqr = 0, scaleFactor = 0;
    int nulls = 0;
};

// Decodes every member through IO in declaration order. The form limit of 17 matches the 17
// exports, and run splits them at 11. The start values and scale factor are taken raw, so extremes
// such as INT32_MAX reach the exports.
template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 17);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.dim(c.rx);
    io.dim(c.ry);
    io.dim(c.rw);
    io.dim(c.rh);
    io.step(c.stepKindS, c.stepPadS);
    io.step(c.stepKindT, c.stepPadT);
    io.step(c.stepKindQ, c.stepPadQ);
    io.pick(c.leadS, 16);
    io.pick(c.leadT, 16);
    io.pick(c.leadQ, 16);
    io.pick(c.fill, 2);
    io.raw(c.val);
    io.raw(c.valSqr);
    io.raw(c.scaleFactor);
    io.pick(c.nulls, 256);
}

// The tests' cases: every form on short and long rows with padded steps,
// odd table addresses and start values near 2^31; the worked tables; the
// deviations with pointers inside their tables; the status cases (a table
// step of 4w + 3 and 4w + 6, a tilted step of 4w + 4, rect.x = -1).
const std::vector<Call> kSeeds = {
    {0, 0, 37, 3, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {1, 1, 70, 2, 0, 0, 1, 1, 4, 3, 4, 5, 0, 0, 1, 3, 0, 1, 1000, 0, 0, 0},
    {2, 0, 41, 5, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2147482647, 0, 0, 0},
    {3, 2, 33, 4, 0, 0, 1, 1, 0, 0, 4, 2, 4, 9, 2, 4, 3, 1, 7, 5, 0, 0},
    {4, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {5, 3, 64, 3, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, -5, 2147483000, 0, 0},
    {6, 0, 3, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {7, 1, 29, 7, 0, 0, 1, 1, 4, 1, 4, 3, 0, 0, 3, 1, 0, 1, 12345, 0, 0, 0},
    {8, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {9, 2, 17, 9, 0, 0, 1, 1, 0, 0, 4, 7, 4, 2, 1, 2, 5, 0, -1, 3, 0, 0},
    {10, 0, 40, 3, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2147483000, -2147483000, 0, 0},
    {11, 0, 9, 4, 1, 2, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {12, 1, 20, 3, 0, 1, 5, 4, 4, 3, 0, 0, 4, 6, 1, 2, 3, 1, 0, 0, 0, 0},
    {13, 0, 7, 5, 2, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0},
    {13, 0, 7, 5, 2, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, -30, 0},
    {14, 0, 11, 3, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {15, 2, 6, 6, 0, 3, 1, 1, 4, 1, 0, 0, 0, 0, 2, 1, 1, 0, 0, 0, 0, 0},
    {16, 0, 5, 2, 3, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0},
    {2, 0, 5, 3, 0, 0, 1, 1, 0, 0, 5, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {2, 0, 5, 3, 0, 0, 1, 1, 0, 0, 4, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {7, 0, 5, 3, 0, 0, 1, 1, 0, 0, 6, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {11, 0, 4, 2, -1, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
};

// The table exports by form: source and entry sizes, tilted or upright.
struct TableForm {
    int srcBytes, sumBytes, sqrBytes;  // sqrBytes 0: no square table
    bool tilted;
};
// Indexed by form 0 to 10 in callTable's case order. Only form 0 has a 4-byte float source. Square
// entries are 8 bytes for the 64f forms and 4 for the 32s ones, and forms 6 to 10 are tilted.
constexpr TableForm kTables[11] = {{4, 4, 0, false}, {1, 4, 0, false}, {1, 4, 0, false}, {1, 4, 8, false},
                                   {1, 4, 8, false}, {1, 4, 4, false}, {1, 4, 0, true},  {1, 4, 0, true},
                                   {1, 4, 8, true},  {1, 4, 8, true},  {1, 4, 4, true}};

// Gives the float start value three fractional bits, so a raw 12 becomes 1.5. asDouble keeps four,
// so a raw 24 also becomes 1.5.
float asFloat(int32_t v) { return float(v) / 8.0f; }
double asDouble(int32_t v) { return double(v) / 16.0; }

// Casts the byte pointers to each export's entry types. Forms without a square table ignore q and
// qs, and forms 10 and above fall to the default case.
StatusCode callTable(int form, const uint8_t* s, int ss, uint8_t* t, int ts, uint8_t* q, int qs, ImageSize sz,
                     int32_t v, int32_t vq) {
    float* tf = reinterpret_cast<float*>(t);
    int32_t* ti = reinterpret_cast<int32_t*>(t);
    double* qd = reinterpret_cast<double*>(q);
    int32_t* qi = reinterpret_cast<int32_t*>(q);
    switch (form) {
        case 0: return kbriIntegral_32f_C1R(reinterpret_cast<const float*>(s), ss, tf, ts, sz);
        case 1: return kbriIntegral_8u32f_C1R(s, ss, tf, ts, sz, asFloat(v));
        case 2: return kbriIntegral_8u32s_C1R(s, ss, ti, ts, sz, v);
        case 3: return kbriSqrIntegral_8u32f64f_C1R(s, ss, tf, ts, qd, qs, sz, asFloat(v), asDouble(vq));
        case 4: return kbriSqrIntegral_8u32s64f_C1R(s, ss, ti, ts, qd, qs, sz, v, asDouble(vq));
        case 5: return kbriSqrIntegral_8u32s_C1R(s, ss, ti, ts, qi, qs, sz, v, vq);
        case 6: return kbriTiltedIntegral_8u32f_C1R(s, ss, tf, ts, sz, asFloat(v));
        case 7: return kbriTiltedIntegral_8u32s_C1R(s, ss, ti, ts, sz, v);
        case 8: return kbriTiltedSqrIntegral_8u32f64f_C1R(s, ss, tf, ts, qd, qs, sz, asFloat(v), asDouble(vq));
        case 9: return kbriTiltedSqrIntegral_8u32s64f_C1R(s, ss, ti, ts, qd, qs, sz, v, asDouble(vq));
        default: return kbriTiltedSqrIntegral_8u32s_C1R(s, ss, ti, ts, qi, qs, sz, v, vq);
    }
}

// Builds the source plane and the sum and square tables, fills the source from the input, and
// marks the table ROIs as outputs. It then runs the chosen export under the contract, with an
// exact check of the last sum entry for forms 2 and 5.
void tables(const Call& c, Bytes data) {
    const TableForm f = kTables[c.form];
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    // Skips images over 65536 pixels. A zero or negative dimension still passes, so the export's
    // refusal of it is exercised.
    if (w > 0 && h > 0 && double(w) * double(h) > double(1 << 16)) return;
    // Tables are one entry wider and taller than the image, tilted ones two: for w = 8, an upright
    // table row holds 9 entries and a tilted one 10.
    const int64_t extra = f.tilted ? 2 : 1;
    const int ss = int32_t(stepFor(c.stepKindS, c.stepPadS, w * f.srcBytes, f.srcBytes));
    const int ts = int32_t(stepFor(c.stepKindT, c.stepPadT, (w + extra) * f.sumBytes, f.sumBytes));
    const int qs = f.sqrBytes ? int32_t(stepFor(c.stepKindQ, c.stepPadQ, (w + extra) * f.sqrBytes, f.sqrBytes)) : 0;
    Plane src(w, h, f.srcBytes, ss, {}, c.leadS);
    Plane sum(w + extra, h + extra, f.sumBytes, ts, {}, c.leadT);
    Plane sqr(w + extra, h + extra, f.sqrBytes ? f.sqrBytes : 1, qs, {}, c.leadQ);
    // sane requires a positive size and steps that cover a row and are multiples of the entry
    // size. The source step must be a multiple of 4 only for the float source.
    const bool sane = w > 0 && h > 0 && ss >= w * f.srcBytes && ss % (f.srcBytes == 4 ? 4 : 1) == 0 &&
                      ts >= (w + extra) * f.sumBytes && ts % f.sumBytes == 0 &&
                      (!f.sqrBytes || (qs >= (w + extra) * f.sqrBytes && qs % f.sqrBytes == 0));
    // A plane that cannot be allocated ends the case only when the arguments are sane; otherwise
    // the call goes ahead so the refusal is still tested.
    if (sane && (!src.fits() || !sum.fits() || (f.sqrBytes && !sqr.fits()))) return;
    if (f.srcBytes == 4) fillElements<float>(src.block, data, c.fill);
    else fillElements<uint8_t>(src.block, data, c.fill);
    sum.defineRoi();
    if (f.sqrBytes) sqr.defineRoi();

    // Nulls apply only for nulls values 240 to 255, whose low three bits null the source, sum and
    // square pointers. For example, 245 = 240 + 5 nulls the source and the square.
    const int nulls = c.nulls >= 240 ? c.nulls & 7 : 0;
    const uint8_t* pS = nulls & 1 ? nullptr : src.roi();
    uint8_t* pT = nulls & 2 ? nullptr : sum.roi();
    uint8_t* pQ = nulls & 4 ? nullptr : sqr.roi();
    Contract k;
    k.env = c.env;
    k.inputs = {&src.block};
    k.outputs = {&sum.block};
    if (f.sqrBytes) k.outputs.push_back(&sqr.block);
    // The sum is compared in unsigned 32-bit arithmetic, so a start of 2147482647 plus bytes
    // totalling 2000 wraps past 2^31 yet still matches.
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk || (c.form != 2 && c.form != 5)) return;
        if (!sane) fail("success on arguments the checks refuse");
        uint32_t total = uint32_t(c.val);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) total += src.roi()[y * ss + x];
        uint32_t got;
        // The last entry sits h rows of ts bytes down and w four-byte entries across from the
        // table ROI.
        std::memcpy(&got, sum.roi() + h * ts + w * 4, 4);
        if (got != total) fail("the last entry is not the start value plus the total");
    };
    expectContract(k, [&] { return callTable(c.form, pS, ss, pT, ts, pQ, qs, ImageSize{int(w), int(h)}, c.val, c.valSqr); });
}

// The deviation exports by form: sum and square entry sizes, tilted.
struct DeviationForm {
    int sumBytes, sqrBytes;
    bool tilted;
};
// Indexed by form minus 11. The 32f and 32s32f forms read 8-byte double squares, the scaled 32s
// forms read 4-byte ints, and forms 14 to 16 are tilted.
constexpr DeviationForm kDeviations[6] = {{4, 8, false}, {4, 8, false}, {4, 4, false},
                                          {4, 8, true},  {4, 8, true},  {4, 4, true}};

// Casts the byte pointers as callTable does. sf reaches only the two scaled 32s forms, and d is
// written as float or int32 by form.
StatusCode callDeviation(int form, const uint8_t* s, int ss, const uint8_t* q, int qs, uint8_t* d, int ds,
                         ImageSize sz, Rect r, int sf) {
    const float* sf32 = reinterpret_cast<const float*>(s);
    const int32_t* si = reinterpret_cast<const int32_t*>(s);
    const double* qd = reinterpret_cast<const double*>(q);
    const int32_t* qi = reinterpret_cast<const int32_t*>(q);
    float* df = reinterpret_cast<float*>(d);
    int32_t* di = reinterpret_cast<int32_t*>(d);
    switch (form) {
        case 0: return kbriRectStdDev_32f_C1R(sf32, ss, qd, qs, df, ds, sz, r);
        case 1: return kbriRectStdDev_32s32f_C1R(si, ss, qd, qs, df, ds, sz, r);
        case 2: return kbriRectStdDev_32s_C1RSfs(si, ss, qi, qs, di, ds, sz, r, sf);
        case 3: return kbriTiltedRectStdDev_32f_C1R(sf32, ss, qd, qs, df, ds, sz, r);
        case 4: return kbriTiltedRectStdDev_32s32f_C1R(si, ss, qd, qs, df, ds, sz, r);
        default: return kbriTiltedRectStdDev_32s_C1RSfs(si, ss, qi, qs, di, ds, sz, r, sf);
    }
}

void deviations(const Call& c, Bytes data) {
    const DeviationForm f = kDeviations[c.form - 11];
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const Rect r{int32_t(c.rx), int32_t(c.ry), int32_t(c.rw), int32_t(c.rh)};
    if (w > 0 && h > 0 && double(w) * double(h) > double(1 << 16)) return;
    const int64_t rx = r.x, ry = r.y, rw = r.width, rh = r.height;
    // e is the row length in entries that the sum and square steps must cover. Upright with w = 9,
    // rx = 1 and rw = 3, it gives 13. Tilted with w = 7, rx = 2, ry = 0, rw = 2 and rh = 1, it
    // gives 11.
    const int64_t e = f.tilted ? w + rw + rx + ry + rh - 1 : w + rx + rw;
    // The entries the windows read: columns [-left, cols) and rows [0, rows)
    // from the pointer.
    const int64_t left = f.tilted ? std::max<int64_t>(0, ry + rh - rx) : 0;
    // For that tilted window, left = max(0, 0 + 1 - 2) = 0 and cols = 7 + 2 - 0 + 2 = 11. For the
    // upright one, cols equals e, 13.
    const int64_t cols = f.tilted ? std::max<int64_t>(1, w + rx - ry + rw) : w + rx + rw;
    // With h = 5, the tilted window reads rows = 5 + 2 + 0 + 2 + 1 = 10. Upright, h = 4 with ry =
    // 2 and rh = 2 gives 8.
    const int64_t rows = f.tilted ? h + rx + ry + rw + rh : h + ry + rh;
    const int ss = int32_t(stepFor(c.stepKindS, c.stepPadS, e * f.sumBytes, f.sumBytes));
    const int qs = int32_t(stepFor(c.stepKindQ, c.stepPadQ, e * f.sqrBytes, f.sqrBytes));
    // The destination takes its step from the T fields, since deviations have no third table.
    const int ds = int32_t(stepFor(c.stepKindT, c.stepPadT, w * 4, 4));
    // The left margin sets aside entries before the pointer in both tables, so a tilted window's
    // left corner reads memory the plane owns.
    const Margins m{left, 0, 0, 0};
    Plane sum(cols, rows, f.sumBytes, ss, m, c.leadS);
    Plane sqr(cols, rows, f.sqrBytes, qs, m, c.leadQ);
    Plane dst(w, h, 4, ds, {}, c.leadT);
    // Beyond step coverage, sane requires the rectangle to start at a non-negative corner and to
    // have a positive width and height.
    const bool sane = w > 0 && h > 0 && ss >= e * f.sumBytes && ds >= w * 4 && qs >= e * f.sqrBytes &&
                      ss % f.sumBytes == 0 && ds % 4 == 0 && qs % f.sqrBytes == 0 && rx >= 0 && ry >= 0 && rw > 0 &&
                      rh > 0;
    if (sane && (!sum.fits() || !sqr.fits() || !dst.fits())) return;
    fillElements<int32_t>(sum.block, data, c.fill);
    // The square table is filled from the second half of the input, so its entries differ from the
    // sum's.
    fillElements<int32_t>(sqr.block, data.empty() ? data : data.subspan(data.size() / 2), c.fill);
    dst.defineRoi();

    // As in tables, the low three bits of nulls from 240 upwards null the sum, square and
    // destination pointers.
    const int nulls = c.nulls >= 240 ? c.nulls & 7 : 0;
    const uint8_t* pS = nulls & 1 ? nullptr : sum.roi();
    const uint8_t* pQ = nulls & 2 ? nullptr : sqr.roi();
    uint8_t* pD = nulls & 4 ? nullptr : dst.roi();
    Contract k;
    k.env = c.env;
    k.inputs = {&sum.block, &sqr.block};
    k.outputs = {&dst.block};
    // Deviation values are not compared; a success only has to come from sane arguments.
    k.check = [&](StatusCode s, uint8_t) {
        if (s == StatusOk && !sane) fail("success on arguments the checks refuse");
    };
    expectContract(k, [&] {
        return callDeviation(c.form - 11, pS, ss, pQ, qs, pD, ds, ImageSize{int(w), int(h)}, r, c.scaleFactor);
    });
}

// Forms 0 to 10 build tables, and the rest index kDeviations by form minus 11.
void run(const Call& c, Bytes data) {
    if (c.form < 11) tables(c, data);
    else deviations(c, data);
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
