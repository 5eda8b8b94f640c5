// The flood fills (equal value, gradient, range; every form, 4- and
// 8-connected) and their two size queries, on images at any byte with the
// buffer of the query's size at any byte. The image is read and written in
// place: nothing outside the ROI may change. Where the ROI is small, the
// image and the region record are compared with a breadth-first search of
// the region the definition gives; a one-row ROI must leave the buffer as
// it was. Where the input asks, the call runs again with its buffer moved
// to another byte, holding what the last call left: the same status and
// bytes.
#include <deque>
#include <type_traits>

#include "harness.h"
#include "kbrcv.h"
#include "segmentation_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int kind = 0;  // 0 equal value, 1 gradient, 2 range, 3 the size queries alone
    int form = 0;  // 8u C1, 8u C3, 16u C1, 16u C3, 32s C1, 32f C1, 32f C3
    bool eight = false;
    int env = 0;
    int64_t w = 8, h = 8;
    int stepKind = 0, stepPad = 0;
    int64_t sx = 0, sy = 0;
    int levels = 2;  // 0: the input's bytes; else that many values
    float fill = 1.0f, lower = 1.0f, upper = 1.0f;
    int lead = 0, bufferLead = 0;
    int nulls = 0;
    bool moveBuffer = false;  // the call again with the buffer moved
    int moveLead = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.kind, 4);
    io.pick(c.form, 7);
    io.flag(c.eight);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.stepKind, c.stepPad);
    io.dim(c.sx);
    io.dim(c.sy);
    io.pick(c.levels, 5);
    io.real(c.fill);
    io.real(c.lower);
    io.real(c.upper);
    io.pick(c.lead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.nulls, 256);
    io.flag(c.moveBuffer);
    io.pick(c.moveLead, 64);
}

// The tests' cases: each kind and form, seeds in the corners and the last
// row, one-row and one-column ROIs, fill values among the image's values,
// deltas of 0, negative float deltas of the range fills, a checkerboard of
// two values.
const std::vector<Call> kSeeds = {
    {0, 0, false, 0, 20, 17, 0, 0, 3, 4, 2, 1.0f, 0.0f, 0.0f, 0, 0, 0},
    {0, 0, true, 0, 33, 9, 4, 5, 0, 8, 2, 0.0f, 0.0f, 0.0f, 1, 3, 0},
    {0, 1, true, 0, 9, 9, 0, 0, 8, 0, 3, 7.0f, 0.0f, 0.0f, 0, 1, 0},
    {0, 2, false, 0, 40, 1, 0, 0, 5, 0, 2, 42.0f, 0.0f, 0.0f, 0, 0, 0},
    {0, 3, true, 0, 1, 30, 0, 0, 0, 29, 2, 3.0f, 0.0f, 0.0f, 2, 0, 0},
    {0, 4, true, 0, 17, 17, 0, 0, 16, 16, 3, -5.0f, 0.0f, 0.0f, 0, 0, 0},
    {0, 5, false, 1, 25, 12, 0, 0, 1, 1, 4, -0.0f, 0.0f, 0.0f, 0, 0, 0},
    {0, 6, true, 0, 12, 12, 0, 0, 2, 3, 2, 1.5f, 0.0f, 0.0f, 0, 0, 0},
    {1, 0, false, 0, 40, 16, 0, 0, 0, 0, 4, 9.0f, 1.0f, 2.0f, 0, 0, 0},
    {1, 1, true, 0, 13, 7, 0, 0, 6, 6, 3, 1.0f, 0.0f, 0.0f, 0, 0, 0},
    {1, 2, true, 0, 64, 3, 0, 0, 0, 2, 4, 5.0f, 100.0f, 1.0f, 0, 0, 0},
    {1, 5, false, 2, 31, 5, 0, 0, 30, 4, 4, 2.0f, 0.5f, 0.5f, 0, 0, 0},
    {1, 6, true, 0, 8, 8, 0, 0, 3, 3, 0, 0.0f, 1.0f, 1.0f, 0, 0, 0},
    {2, 0, false, 0, 20, 2, 0, 0, 0, 0, 3, 7.0f, 20.0f, 20.0f, 0, 0, 0},
    {2, 1, true, 0, 9, 11, 0, 0, 4, 5, 3, 1.0f, 1.0f, 1.0f, 0, 0, 0},
    {2, 3, false, 0, 16, 16, 0, 0, 15, 0, 4, 0.0f, 2.0f, 2.0f, 0, 0, 0},
    {2, 5, true, 0, 30, 6, 0, 0, 2, 2, 4, 2.0f, -1.0f, 2.0f, 0, 0, 0},
    {2, 6, false, 0, 5, 5, 0, 0, 0, 4, 2, 1.0f, 0.0f, 0.0f, 0, 0, 0},
    {3, 0, false, 0, 3, 2, 0, 0, 0, 0, 2, 0.0f, 0.0f, 0.0f, 0, 0, 0},
    // The buffer moved between two calls: each kind, a checkerboard of two
    // values (the stack runs full) among them.
    {0, 0, true, 0, 37, 9, 0, 0, 5, 4, 2, 9.0f, 0.0f, 0.0f, 0, 3, 0, true, 60},
    {1, 5, false, 0, 37, 9, 0, 0, 0, 8, 3, 9.0f, 1.0f, 1.0f, 0, 0, 0, true, 7},
    {2, 3, true, 0, 37, 9, 0, 0, 36, 0, 3, 9.0f, 1.0f, 1.0f, 0, 13, 0, true, 32},
};

// The exports of a form behind one signature; values through pointers. A
// form without gradient and range fills passes nullptr for them.
template <int C, class T>
auto valueArg(const T* v) {
    if constexpr (C == 1)
        return *v;
    else
        return v;
}

template <class T, int C, auto Equal4, auto Equal8, auto Grad4, auto Grad8, auto Range4, auto Range8>
struct Form {
    static StatusCode equal(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                            uint8_t* buf) {
        return eight ? Equal8(im, step, roi, seed, valueArg<C>(fill), r, buf)
                     : Equal4(im, step, roi, seed, valueArg<C>(fill), r, buf);
    }
    static StatusCode delta(bool range, bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill,
                            const T* lo, const T* hi, FilledRegion* r, uint8_t* buf) {
        if constexpr (std::is_null_pointer_v<decltype(Grad4)>) {
            return StatusBadArgument;
        } else {
            const auto f = range ? (eight ? Range8 : Range4) : (eight ? Grad8 : Grad4);
            return f(im, step, roi, seed, valueArg<C>(fill), valueArg<C>(lo), valueArg<C>(hi), r, buf);
        }
    }
};

using Form8uC1 = Form<uint8_t, 1, kbriFloodFill_4Con_8u_C1IR, kbriFloodFill_8Con_8u_C1IR, kbriFloodFill_Grad4Con_8u_C1IR,
                      kbriFloodFill_Grad8Con_8u_C1IR, kbriFloodFill_Range4Con_8u_C1IR, kbriFloodFill_Range8Con_8u_C1IR>;
using Form8uC3 = Form<uint8_t, 3, kbriFloodFill_4Con_8u_C3IR, kbriFloodFill_8Con_8u_C3IR, kbriFloodFill_Grad4Con_8u_C3IR,
                      kbriFloodFill_Grad8Con_8u_C3IR, kbriFloodFill_Range4Con_8u_C3IR, kbriFloodFill_Range8Con_8u_C3IR>;
using Form16uC1 = Form<uint16_t, 1, kbriFloodFill_4Con_16u_C1IR, kbriFloodFill_8Con_16u_C1IR,
                       kbriFloodFill_Grad4Con_16u_C1IR, kbriFloodFill_Grad8Con_16u_C1IR,
                       kbriFloodFill_Range4Con_16u_C1IR, kbriFloodFill_Range8Con_16u_C1IR>;
using Form16uC3 = Form<uint16_t, 3, kbriFloodFill_4Con_16u_C3IR, kbriFloodFill_8Con_16u_C3IR,
                       kbriFloodFill_Grad4Con_16u_C3IR, kbriFloodFill_Grad8Con_16u_C3IR,
                       kbriFloodFill_Range4Con_16u_C3IR, kbriFloodFill_Range8Con_16u_C3IR>;
using Form32sC1 =
    Form<int32_t, 1, kbriFloodFill_4Con_32s_C1IR, kbriFloodFill_8Con_32s_C1IR, nullptr, nullptr, nullptr, nullptr>;
using Form32fC1 = Form<float, 1, kbriFloodFill_4Con_32f_C1IR, kbriFloodFill_8Con_32f_C1IR,
                       kbriFloodFill_Grad4Con_32f_C1IR, kbriFloodFill_Grad8Con_32f_C1IR,
                       kbriFloodFill_Range4Con_32f_C1IR, kbriFloodFill_Range8Con_32f_C1IR>;
using Form32fC3 = Form<float, 3, kbriFloodFill_4Con_32f_C3IR, kbriFloodFill_8Con_32f_C3IR,
                       kbriFloodFill_Grad4Con_32f_C3IR, kbriFloodFill_Grad8Con_32f_C3IR,
                       kbriFloodFill_Range4Con_32f_C3IR, kbriFloodFill_Range8Con_32f_C3IR>;

// Value i of a few: 16u around the sign bit, floats with both zeros.
template <class T>
T levelOf(int i) {
    if constexpr (std::is_same_v<T, uint8_t>) return T(i * 3);
    else if constexpr (std::is_same_v<T, uint16_t>) {
        static constexpr uint16_t v[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
        return v[i % 5];
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return T(i) - 2;
    } else {
        static constexpr float v[] = {0.0f, -0.0f, 1.0f, 1.5f, 2.0f};
        return v[i % 5];
    }
}

template <class T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The region the definition gives: breadth-first from the seed, a neighbour
// joining when the step to it passes.
template <class T, int C>
std::vector<uint8_t> regionOf(int kind, const std::vector<T>& px, int64_t w, int64_t h, int64_t sx, int64_t sy,
                              bool eight, const T* lower, const T* upper) {
    const T* seed = &px[std::size_t((sy * w + sx) * C)];
    T lo[C], hi[C];
    for (int c = 0; c < C; ++c) {
        if constexpr (std::is_floating_point_v<T>) {
            lo[c] = seed[c] - lower[c];
            hi[c] = seed[c] + upper[c];
        } else {
            lo[c] = T(std::max<int64_t>(int64_t(seed[c]) - int64_t(lower[c]), std::numeric_limits<T>::min()));
            hi[c] = T(std::min<int64_t>(int64_t(seed[c]) + int64_t(upper[c]), std::numeric_limits<T>::max()));
        }
    }
    auto joins = [&](const T* from, const T* to) {
        for (int c = 0; c < C; ++c) {
            bool ok;
            if (kind == 0) {
                ok = to[c] == seed[c];
            } else if (kind == 2) {
                ok = lo[c] <= to[c] && to[c] <= hi[c];
            } else if constexpr (std::is_floating_point_v<T>) {
                const float e = (lower[c] + upper[c]) * 0.5f, f = (lower[c] - upper[c]) * 0.5f;
                ok = std::fabs((to[c] - from[c]) + f) <= e;
            } else {
                const int64_t d = int64_t(to[c]) - int64_t(from[c]);
                ok = -int64_t(lower[c]) <= d && d <= int64_t(upper[c]);
            }
            if (!ok) return false;
        }
        return true;
    };
    std::vector<uint8_t> in(std::size_t(w * h), 0);
    std::deque<std::pair<int64_t, int64_t>> queue{{sx, sy}};
    in[std::size_t(sy * w + sx)] = 1;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const int64_t nx = x + dx, ny = y + dy;
                if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) continue;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || in[std::size_t(ny * w + nx)]) continue;
                if (!joins(&px[std::size_t((y * w + x) * C)], &px[std::size_t((ny * w + nx) * C)])) continue;
                in[std::size_t(ny * w + nx)] = 1;
                queue.emplace_back(nx, ny);
            }
    }
    return in;
}

template <class F, class T, int C>
void call(const Call& c, Bytes data) {
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{int(w), int(h)};
    const int kind = c.kind;
    const bool grad = kind != 0;  // the buffer of kbriFloodFillGetSize_Grad

    SizeOut<int> size, other;
    querySizes([&] { return grad ? kbriFloodFillGetSize(roi, other.ptr()) : kbriFloodFillGetSize_Grad(roi, other.ptr()); },
               other);
    const StatusCode qs = querySizes(
        [&] { return grad ? kbriFloodFillGetSize_Grad(roi, size.ptr()) : kbriFloodFillGetSize(roi, size.ptr()); }, size);

    const int64_t pixel = int64_t(sizeof(T)) * C;
    const int step = int32_t(stepFor(c.stepKind, c.stepPad, w * pixel, int(sizeof(T))));
    Plane image(w, h, pixel, step, {}, c.lead);
    const int64_t sx = int32_t(c.sx), sy = int32_t(c.sy);
    const bool sane = w > 0 && h > 0 && step >= w * pixel && step % int(sizeof(T)) == 0 && sx >= 0 && sx < w &&
                      sy >= 0 && sy < h;
    // A valid call whose blocks do not fit is skipped; one of two or more
    // rows without a reported size must be refused.
    if (sane && (!image.fits() || (qs == StatusOk && size.value() > kMaxBlock))) return;
    Block buffer = leadBlock(qs == StatusOk && size.value() <= kMaxBlock ? size.value() : 64, c.bufferLead);
    image.block.fill(0x5A);
    if (c.levels == 0) {
        image.block.fill(data);
    } else {
        const std::size_t phase = std::size_t(image.roi() - image.block.data()) % sizeof(T);
        for (std::size_t i = 0; phase + (i + 1) * sizeof(T) <= image.block.size(); ++i) {
            const uint8_t d = data.empty() ? uint8_t(i * 37 + 11) : data[i % data.size()];
            const T v = levelOf<T>(d % (c.levels + 1));
            std::memcpy(image.block.data() + phase + i * sizeof(T), &v, sizeof v);
        }
    }
    T fill[C], lower[C], upper[C];
    for (int i = 0; i < C; ++i) {
        fill[i] = valueOf<T>(c.fill + float(i));
        lower[i] = valueOf<T>(c.lower);
        upper[i] = valueOf<T>(c.upper);
    }

    // The pixels as the search sees them, where it can.
    const bool exact = sane && image.fits() && w * h <= 4096;
    std::vector<T> px;
    if (exact)
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w * C; ++x) px.push_back(load<T>(image.roi() + y * step + x * int64_t(sizeof(T))));

    image.defineRoi();
    std::replace(image.block.duty.begin(), image.block.duty.end(), Write, May);
    Block region(sizeof(FilledRegion));
    std::fill(region.duty.begin(), region.duty.end(), May);
    Contract k;
    k.env = c.env;
    k.outputs = {&region};
    k.scratch = {&buffer};
    k.inouts = {Contract::InOut{&image.block, std::vector<uint8_t>(image.block.data(), image.block.data() + image.block.size())}};
    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;

    std::vector<uint8_t> in;
    bool early = false;  // the equal-value fill returns at once
    if (exact) {
        MxcsrScope scope(c.env);
        in = regionOf<T, C>(kind, px, w, h, sx, sy, c.eight, lower, upper);
        if (kind == 0) {
            early = true;
            for (int i = 0; i < C; ++i) early = early && px[std::size_t((sy * w + sx) * C + i)] == fill[i];
        }
    }
    k.check = [&](StatusCode s, uint8_t canary) {
        if (s != StatusOk) return;
        if (h == 1)
            for (std::size_t i = std::size_t(c.bufferLead); i < buffer.size(); ++i)
                if (buffer.data()[i] != (canary == kCanary1 ? 0x00 : 0xFF)) fail("a one-row fill touched the buffer");
        if (!exact) return;
        int64_t area = 0, x0 = w, x1 = -1, y0 = h, y1 = -1;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const bool filledHere = !early && in[std::size_t(y * w + x)];
                for (int i = 0; i < C; ++i) {
                    const T now = load<T>(image.roi() + y * step + (x * C + i) * int64_t(sizeof(T)));
                    const T want = filledHere ? fill[i] : px[std::size_t((y * w + x) * C + i)];
                    if (std::memcmp(&now, &want, sizeof now) != 0) fail("a pixel other than the region's fill gives");
                }
                if (filledHere) area++, x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        FilledRegion r;
        std::memcpy(&r, region.data(), sizeof r);
        if (early) {
            for (std::size_t i = 0; i < region.size(); ++i)
                if (region.data()[i] != canary) fail("an early return wrote the region");
            return;
        }
        if (r.area != double(area) || r.rect.x != x0 || r.rect.y != y0 || r.rect.width != x1 - x0 + 1 ||
            r.rect.height != y1 - y0 + 1)
            fail("a region record other than the filled pixels'");
        for (int i = 0; i < 3; ++i) {
            const double v = i < C ? double(fill[i]) : 0.0;
            if (!(r.value[i] == v || (std::isnan(r.value[i]) && std::isnan(v)))) fail("a region value other than the fill's");
        }
    };
    T* pImage = nulls & 1 ? nullptr : image.as<T>();
    FilledRegion* pRegion = nulls & 2 ? nullptr : reinterpret_cast<FilledRegion*>(region.data());
    uint8_t* pBuffer = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;
    const T* pFill = nulls & 8 && C == 3 ? nullptr : fill;
    const Point seed{int(sx), int(sy)};
    auto fillCall = [&] {
        if (kind == 0) return F::equal(c.eight, pImage, step, roi, seed, pFill, pRegion, pBuffer);
        return F::delta(kind == 2, c.eight, pImage, step, roi, seed, pFill, lower, upper, pRegion, pBuffer);
    };
    const StatusCode s = expectContract(k, fillCall);
    expectSameAfterBufferMove(k, s, buffer, c.bufferLead, c.moveBuffer, c.moveLead,
                              [&](uint8_t* b) { pBuffer = nulls & 4 ? nullptr : b; }, fillCall);
}

void run(const Call& c, Bytes data) {
    if (c.kind == 3) {  // the size queries on any size
        SizeOut<int> a, b;
        const ImageSize roi{int(int32_t(c.w)), int(int32_t(c.h))};
        const StatusCode sa = querySizes([&] { return kbriFloodFillGetSize(roi, a.ptr()); }, a);
        const StatusCode sb = querySizes([&] { return kbriFloodFillGetSize_Grad(roi, b.ptr()); }, b);
        if (sa == StatusOk && int64_t(a.value()) != 6 * int64_t(roi.width) * roi.height + 32) fail("a wrong size");
        if (sb == StatusOk && int64_t(b.value()) != (int64_t(roi.width) + 2) * (roi.height + 2) +
                                                        16 * int64_t(roi.width) * roi.height + 64)
            fail("a wrong gradient size");
        return;
    }
    if (c.form == 4 && c.kind != 0) return;  // 32s fills by value only
    switch (c.form) {
        case 0: return call<Form8uC1, uint8_t, 1>(c, data);
        case 1: return call<Form8uC3, uint8_t, 3>(c, data);
        case 2: return call<Form16uC1, uint16_t, 1>(c, data);
        case 3: return call<Form16uC3, uint16_t, 3>(c, data);
        case 4: return call<Form32sC1, int32_t, 1>(c, data);
        case 5: return call<Form32fC1, float, 1>(c, data);
        default: return call<Form32fC3, float, 3>(c, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
