// Morphological reconstruction by dilation and by erosion (8u, 16u, 32f,
// 64f) with the buffer of its size query at any byte (and moved to another
// for a second round, which must give the same bytes): norms, steps, NaN,
// mask and marker one image. The marker is read and written in place. Where
// neither image holds NaN and the ROI is small, the result is compared with
// the plain iteration of the definition.
#include "kbrcv.h"
#include "morph_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int type = 0;  // 8u, 16u, 32f, 64f
    bool erode = false;
    int env = 0;
    int64_t w = 8, h = 8;
    int norm = 0;                          // index into kNorms
    int queryType = 0, queryChannels = 0;  // another size query: 0 the call's
    int maskStepKind = 0, maskStepPad = 0, markerStepKind = 0, markerStepPad = 0;
    int maskLead = 0, markerLead = 0, bufferLead = 0;
    bool alias = false;  // mask and marker one image
    int levels = 0;      // 0: the input's bytes; else that many grey levels and sparse markers
    int nulls = 0;
    int bufferMove = 0;  // 0: none; else 1 + the lead of the work buffer in a second round
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.type, 4);
    io.flag(c.erode);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.norm, 6);
    io.pick(c.queryType, 8);
    io.pick(c.queryChannels, 4);
    io.step(c.maskStepKind, c.maskStepPad);
    io.step(c.markerStepKind, c.markerStepPad);
    io.pick(c.maskLead, 16);
    io.pick(c.markerLead, 16);
    io.pick(c.bufferLead, 64);
    io.flag(c.alias);
    io.pick(c.levels, 6);
    io.pick(c.nulls, 256);
    io.pick(c.bufferMove, 65);
}

constexpr int kNorms[] = {NormInf, NormL1, NormInf, NormL1, 0, 5};
constexpr int kTypes[] = {PixelType8u, PixelType16u, PixelType32f, PixelType64f};
constexpr int kQueryTypes[] = {0, PixelType8u, PixelType16u, PixelType32f, PixelType64f, PixelType16s, PixelType1u, 42};
constexpr int kQueryChannels[] = {1, 1, 3, 0};

// The tests' cases: each type and norm on small and wide ROIs, padded
// steps, few grey levels (long propagations), one image as mask and marker.
const std::vector<Call> kSeeds = {
    {0, false, 0, 20, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 3, 0},
    {1, true, 0, 70, 6, 1, 0, 0, 4, 3, 0, 2, 1, 2, 5, false, 4, 0},
    {2, false, 1, 13, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 31, false, 2, 0},
    {3, true, 0, 4, 20, 0, 0, 0, 0, 0, 4, 8, 0, 0, 0, false, 5, 0},
    {0, true, 0, 256, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 2, 0},
    {2, true, 2, 17, 17, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, 0},
    {3, false, 0, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, 3, 0},
    {1, false, 0, 3, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 2, 0},
    // The work buffer moved to another lead for a second round.
    {0, false, 0, 37, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, false, 3, 0, 30},
    {3, true, 0, 37, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, false, 4, 0, 2},
};

// Grey level i of n: 16u around the sign bit, floats on a coarse grid.
template <class T>
T levelOf(int i, int n) {
    if constexpr (std::is_same_v<T, uint8_t>) return T(i * 255 / std::max(n - 1, 1));
    else if constexpr (std::is_same_v<T, uint16_t>) {
        static constexpr uint16_t v[] = {0, 1000, 0x7FFF, 0x8000, 40000, 0xFFFF};
        return v[i % 6];
    } else {
        return T(i) * T(1.5) - T(3);
    }
}

// Fills an image's block: raw bytes, or grey levels (markers mostly at the
// far extreme, so propagations run long).
template <class T>
void fillImage(Plane& p, Bytes data, int levels, bool sparseAt, int extreme, std::size_t from) {
    Block& b = p.block;
    if (levels == 0) return b.fill(data, from);
    // Elements in phase with the ROI's first one.
    const std::size_t phase = std::size_t(p.roi() - b.data()) % sizeof(T);
    std::memset(b.data(), 0x5A, b.size());
    for (std::size_t i = 0; phase + (i + 1) * sizeof(T) <= b.size(); ++i) {
        const uint8_t d = data.empty() ? uint8_t(i * 37 + 11) : data[(from + i) % data.size()];
        const int level = sparseAt && d % 8 != 0 ? extreme : d % (levels + 1);
        const T v = levelOf<T>(level, levels + 1);
        std::memcpy(b.data() + phase + i * sizeof(T), &v, sizeof v);
    }
}

template <class T>
T elementAt(const uint8_t* roi, int64_t step, int64_t x, int64_t y) {
    T v;
    std::memcpy(&v, roi + y * step + x * int64_t(sizeof(T)), sizeof v);
    return v;
}

// The plain iteration: K from min(marker, mask) (dilation) or max(marker,
// mask) (erosion), each pixel replaced by the extreme of its neighbourhood
// bounded by the mask, in raster order down and up until nothing changes.
template <class T>
std::vector<T> oracle(const std::vector<T>& mask, std::vector<T> k, int64_t w, int64_t h, bool erode, bool eight) {
    auto lo = [&](T a, T b) { return erode ? (a > b ? a : b) : (a < b ? a : b); };  // bound by the mask
    auto hi = [&](T a, T b) { return erode ? (a < b ? a : b) : (a > b ? a : b); };  // grow
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = lo(k[i], mask[i]);
    for (bool changed = true; changed;) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass)
            for (int64_t n = 0; n < w * h; ++n) {
                const int64_t i = pass == 0 ? n : w * h - 1 - n, x = i % w, y = i / w;
                T v = k[std::size_t(i)];
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dx = -1; dx <= 1; ++dx) {
                        const int64_t xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= w || yy >= h || (!eight && dx != 0 && dy != 0)) continue;
                        v = hi(v, k[std::size_t(yy * w + xx)]);
                    }
                v = lo(v, mask[std::size_t(i)]);
                if (v != k[std::size_t(i)]) k[std::size_t(i)] = v, changed = true;
            }
    }
    return k;
}

template <class T>
void call(const Call& c, StatusCode (*fn)(const T*, int, T*, int, ImageSize, uint8_t*, NormCode), Bytes data) {
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{int(w), int(h)};
    const int type = kTypes[c.type];
    if (w > 0 && h > 0 && double(w) * double(h) > double(1 << 16)) return;

    // The size query for the call and one for another type or channel count.
    SizeOut<int> size, other;
    if (c.queryType != 0)
        querySizes([&] { return kbriMorphReconstructGetBufferSize(roi, kQueryTypes[c.queryType], kQueryChannels[c.queryChannels], other.ptr()); }, other);
    const StatusCode qs = querySizes([&] { return kbriMorphReconstructGetBufferSize(roi, type, 1, size.ptr()); }, size);

    const int64_t row = w * int64_t(sizeof(T));
    const int maskStep = int32_t(stepFor(c.maskStepKind, c.maskStepPad, row, sizeof(T)));
    const int markerStep = c.alias ? maskStep : int32_t(stepFor(c.markerStepKind, c.markerStepPad, row, sizeof(T)));
    Plane mask(w, h, sizeof(T), maskStep, {}, c.maskLead);
    Plane marker(w, h, sizeof(T), markerStep, {}, c.markerLead);
    const bool sane = w > 0 && h > 0 && maskStep >= row && markerStep >= row;
    if (sane && (!mask.fits() || !marker.fits() || qs != StatusOk || size.value() > kMaxBlock)) return;
    int bufferLead = c.bufferLead;
    Block buffer = leadBlock(qs == StatusOk ? std::min<int64_t>(size.value(), kMaxBlock) : 0, bufferLead);
    fillImage<T>(mask, data, c.levels, false, 0, 0);
    fillImage<T>(marker, data, c.levels, c.levels != 0, c.erode ? c.levels : 0, 7);
    Plane& target = c.alias ? mask : marker;

    // The images as the oracle sees them, where it can. One image as mask
    // and marker has the result of the passes working on it in place (the
    // mask moves with the marker), not the definition's.
    bool exact = sane && !c.alias && target.fits() && w * h <= 1024;
    std::vector<T> m0, k0;
    if (exact)
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                m0.push_back(elementAt<T>(mask.roi(), maskStep, x, y));
                k0.push_back(elementAt<T>(target.roi(), markerStep, x, y));
                if constexpr (std::is_floating_point_v<T>) exact = exact && !std::isnan(m0.back()) && !std::isnan(k0.back());
            }

    target.defineRoi();
    std::replace(target.block.duty.begin(), target.block.duty.end(), Write, May);
    Contract k;
    k.env = c.env;
    if (!c.alias) k.inputs = {&mask.block};
    k.scratch = {&buffer};
    k.inouts = {inPlaceBlock(target.block)};
    const int nulls = c.nulls >= 248 ? c.nulls & 7 : 0;
    const int norm = kNorms[c.norm];
    // The oracle compares as the call does, in the call's denormal mode.
    std::vector<T> want;
    if (exact) {
        MxcsrScope scope(c.env);
        want = oracle(m0, k0, w, h, c.erode, norm == NormInf);
    }
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk || !exact) return;
        MxcsrScope scope(c.env);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                if (!(elementAt<T>(target.roi(), markerStep, x, y) == want[std::size_t(y * w + x)]))
                    fail("a reconstruction other than the definition's");
    };
    const auto invoke = [&] {
        return fn(nulls & 1 ? nullptr : mask.as<T>(), maskStep, nulls & 2 ? nullptr : target.as<T>(), markerStep, roi,
                  nulls & 4 ? nullptr : buffer.data() + bufferLead, norm);
    };
    const StatusCode first = expectContract(k, invoke);
    bufferElsewhere(c.bufferMove, k, first, buffer, &bufferLead, invoke);
}

void run(const Call& c, Bytes data) {
    switch (c.type) {
        case 0: return call<uint8_t>(c, c.erode ? kbriMorphReconstructErode_8u_C1IR : kbriMorphReconstructDilate_8u_C1IR, data);
        case 1: return call<uint16_t>(c, c.erode ? kbriMorphReconstructErode_16u_C1IR : kbriMorphReconstructDilate_16u_C1IR, data);
        case 2: return call<float>(c, c.erode ? kbriMorphReconstructErode_32f_C1IR : kbriMorphReconstructDilate_32f_C1IR, data);
        default: return call<double>(c, c.erode ? kbriMorphReconstructErode_64f_C1IR : kbriMorphReconstructDilate_64f_C1IR, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
