// Speckle marking (four pixel types and the size query) and segment
// boundaries (8u, 16u), in place, with images and the buffer of the query's
// size at any byte. Neither may change anything outside the ROI; where the
// ROI is small, the result is compared with a union-find of the linked
// regions (speckles) or a direct raster loop (boundaries). Where the input
// asks, a speckle marking runs again with its buffer moved to another byte,
// holding what the last call left: the same status and bytes.
#include <numeric>

#include "harness.h"
#include "kbrcv.h"
#include "segmentation_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int form = 0;  // speckles 8u, 16u, 16s, 32f; boundaries 8u, 16u
    int env = 0;
    int64_t w = 8, h = 8;
    int stepKind = 0, stepPad = 0;
    int fillMode = 1;
    float value = 0, tolerance = 1;
    int32_t area = 5;
    int norm = 0;
    int lead = 0, bufferLead = 0;
    int queryType = 0, queryChannels = 1;
    int nulls = 0;
    bool moveBuffer = false;  // the call again with the buffer moved
    int moveLead = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 6);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.stepKind, c.stepPad);
    io.pick(c.fillMode, 4);
    io.real(c.value);
    io.real(c.tolerance);
    io.raw(c.area);
    io.pick(c.norm, 5);
    io.pick(c.lead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.queryType, 8);
    io.pick(c.queryChannels, 4);
    io.pick(c.nulls, 256);
    io.flag(c.moveBuffer);
    io.pick(c.moveLead, 64);
}

constexpr int kNorms[] = {NormL1, NormInf, NormL2, 3, -1};
constexpr int kTypes[] = {PixelType8u, PixelType16u, PixelType16s, PixelType32f,
                          PixelType32s, PixelType8u, PixelType64f, PixelType1u};

// The tests' cases: random small-range images of every type with the
// tolerances and areas they use, a ramp, NaN-rich floats, the size limits;
// boundaries under both norms, one column, one row.
const std::vector<Call> kSeeds = {
    {0, 0, 20, 17, 0, 0, 1, 0, 1, 5, 0, 0, 0, 0, 1, 0},
    {1, 0, 33, 9, 4, 3, 1, 2, 0, 1, 0, 1, 3, 1, 1, 0},
    {2, 0, 9, 9, 0, 0, 1, 0, -1, 1, 0, 0, 0, 2, 1, 0},
    {3, 0, 16, 5, 0, 0, 0, 0, 0.25f, 8, 0, 0, 7, 3, 1, 0},
    {3, 0, 101, 1, 0, 0, 1, 1000, 1, 100, 0, 2, 0, 3, 1, 0},
    {0, 0, 7, 5, 0, 0, 1, 0, 9, 1, 1, 0, 0, 4, 3, 0},
    {1, 0, int64_t(1) << 27, 1, 0, 0, 1, 0, 1, 5, 0, 0, 0, 1, 1, 0},
    {1, 0, int64_t(1) << 28, 1, 9, 1, 1, 0, 1, 5, 0, 0, 0, 1, 1, 0},
    {4, 0, 40, 9, 0, 0, 1, 9, 0, 0, 0, 0, 0, 0, 1, 0},
    {4, 0, 1, 30, 0, 0, 1, 2, 0, 0, 1, 1, 0, 0, 1, 0},
    {5, 0, 64, 5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
    {5, 0, 17, 1, 4, 5, 1, 255, 0, 0, 2, 0, 0, 0, 1, 0},
    // The buffer moved between two calls, every pixel type.
    {0, 0, 37, 9, 0, 0, 1, 0, 1, 5, 0, 0, 3, 0, 1, 0, true, 62},
    {1, 0, 37, 9, 0, 0, 1, 2, 1, 6, 0, 0, 0, 1, 1, 0, true, 1},
    {2, 0, 37, 9, 0, 0, 1, 0, 1, 5, 0, 0, 40, 2, 1, 0, true, 33},
    {3, 0, 37, 9, 0, 0, 0, 0, 0.25f, 5, 0, 0, 0, 3, 1, 0, true, 15},
};

template <class T>
T at(Plane& p, int64_t step, int64_t x, int64_t y) {
    T v;
    std::memcpy(&v, p.roi() + y * step + x * int64_t(sizeof(T)), sizeof v);
    return v;
}

template <class T>
std::vector<T> roiOf(Plane& p, int64_t step, int64_t w, int64_t h) {
    std::vector<T> out;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) out.push_back(at<T>(p, step, x, y));
    return out;
}

template <class T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Union-find of the linked regions, then the small ones set.
template <class T>
std::vector<T> speckleReference(std::vector<T> img, int64_t w, int64_t h, T speckle, int64_t area, T tol) {
    auto linked = [&](T a, T b) {
        if (a == speckle || b == speckle) return false;
        if constexpr (std::is_floating_point_v<T>) return std::fabs(float(a - b)) <= tol;
        else return std::abs(int64_t(a) - int64_t(b)) <= int64_t(tol);
    };
    std::vector<int64_t> parent(img.size()), size(img.size(), 0);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int64_t i) {
        while (parent[std::size_t(i)] != i) i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    };
    for (int64_t i = 0; i < w * h; ++i) {
        if (i % w > 0 && linked(img[std::size_t(i)], img[std::size_t(i - 1)])) parent[std::size_t(find(i))] = find(i - 1);
        if (i >= w && linked(img[std::size_t(i)], img[std::size_t(i - w)])) parent[std::size_t(find(i))] = find(i - w);
    }
    for (int64_t i = 0; i < w * h; ++i) ++size[std::size_t(find(i))];
    for (int64_t i = 0; i < w * h; ++i)
        if (!(img[std::size_t(i)] == speckle) && size[std::size_t(find(i))] <= area) img[std::size_t(i)] = speckle;
    return img;
}

template <class T>
std::vector<T> boundReference(std::vector<T> m, int64_t w, int64_t h, T B, bool eight) {
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const T v = m[std::size_t(y * w + x)];
            bool mark = false;
            for (int64_t k = 0; k < 4; ++k) {
                const int64_t nx = x + (k == 0 ? -1 : k - 2), ny = k == 0 ? y : y - 1;
                if ((k == 1 || k == 3) && !eight) continue;
                if (nx < 0 || ny < 0 || nx >= w) continue;
                const T n = m[std::size_t(ny * w + nx)];
                mark = mark || (n != B && n != v);
            }
            if (mark) m[std::size_t(y * w + x)] = B;
        }
    return m;
}

StatusCode speckles(uint8_t* p, int s, ImageSize r, uint8_t v, int a, uint8_t t, NormCode n, uint8_t* b) {
    return kbriMarkSpeckles_8u_C1IR(p, s, r, v, a, t, n, b);
}
StatusCode speckles(uint16_t* p, int s, ImageSize r, uint16_t v, int a, uint16_t t, NormCode n, uint8_t* b) {
    return kbriMarkSpeckles_16u_C1IR(p, s, r, v, a, t, n, b);
}
StatusCode speckles(int16_t* p, int s, ImageSize r, int16_t v, int a, int16_t t, NormCode n, uint8_t* b) {
    return kbriMarkSpeckles_16s_C1IR(p, s, r, v, a, t, n, b);
}
StatusCode speckles(float* p, int s, ImageSize r, float v, int a, float t, NormCode n, uint8_t* b) {
    return kbriMarkSpeckles_32f_C1IR(p, s, r, v, a, t, n, b);
}
StatusCode bound(uint8_t* p, int s, ImageSize r, uint8_t v, NormCode n) { return kbriBoundSegments_8u_C1IR(p, s, r, v, n); }
StatusCode bound(uint16_t* p, int s, ImageSize r, uint16_t v, NormCode n) {
    return kbriBoundSegments_16u_C1IR(p, s, r, v, n);
}

template <class T, bool Speckles>
void call(const Call& c, Bytes data) {
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{int(w), int(h)};
    SizeOut<int> size;
    StatusCode qs = StatusOk;
    if constexpr (Speckles) {
        const PixelTypeCode type = kTypes[c.queryType];
        qs = querySizes([&] { return kbriMarkSpecklesGetBufferSize(roi, type, c.queryChannels, size.ptr()); }, size);
        // 13wh + 64 in double: w and h may both be near 2^31.
        const double bytes = 13.0 * double(w) * double(h) + 64.0;
        if (qs == StatusOk && double(size.value()) != bytes) fail("a wrong buffer size");
        if (qs == StatusSizeTooLarge && bytes <= double(INT32_MAX)) fail("a size refused that fits");
        // The query for this form's own type, for the marker's buffer.
        qs = kbriMarkSpecklesGetBufferSize(roi, kTypes[c.form], 1, size.ptr());
    }
    const int step = int32_t(stepFor(c.stepKind, c.stepPad, w * int64_t(sizeof(T)), sizeof(T)));
    Plane image(w, h, sizeof(T), step, {}, c.lead);
    const bool sane = w > 0 && h > 0 && step >= w * int64_t(sizeof(T)) && step % int64_t(sizeof(T)) == 0;
    // A ROI whose buffer no query reports must be refused before the image
    // is reached, so it gets the small blocks.
    const bool refused = Speckles && qs == StatusSizeTooLarge;
    if (sane && !refused && (!image.fits() || (Speckles && qs == StatusOk && size.value() > kMaxBlock))) return;
    Block buffer = leadBlock(Speckles && qs == StatusOk && size.value() <= kMaxBlock ? size.value() : 64, c.bufferLead);
    if constexpr (std::is_floating_point_v<T>) fillElements<T>(image.block, data, c.fillMode);
    else if (c.fillMode % 2 == 0) image.block.fill(data);
    else {
        // Small values, so that regions and segments form.
        image.block.fill(0);
        const std::size_t phase = std::size_t(image.roi() - image.block.data()) % sizeof(T);
        for (std::size_t i = 0; phase + (i + 1) * sizeof(T) <= image.block.size(); ++i) {
            const T v = T(data.empty() ? i % 3 : data[i % data.size()] % 4);
            std::memcpy(image.block.data() + phase + i * sizeof(T), &v, sizeof v);
        }
    }
    const bool exact = sane && image.fits() && w * h <= 4096;
    const std::vector<T> before = exact ? roiOf<T>(image, step, w, h) : std::vector<T>();

    image.defineRoi();
    std::replace(image.block.duty.begin(), image.block.duty.end(), Write, May);
    Contract k;
    k.env = c.env;
    k.scratch = {&buffer};
    k.inouts = {Contract::InOut{&image.block, std::vector<uint8_t>(image.block.data(), image.block.data() + image.block.size())}};
    const T value = valueOf<T>(c.value), tolerance = valueOf<T>(c.tolerance);
    const int norm = kNorms[c.norm];
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk || !exact) return;
        // The float tests under the call's control word (denormals-are-zero
        // changes differences and equalities alike).
        MxcsrScope scope(c.env);
        const std::vector<T> want = Speckles ? speckleReference(before, w, h, value, c.area, tolerance)
                                             : boundReference(before, w, h, value, norm == NormInf);
        const std::vector<T> got = roiOf<T>(image, step, w, h);
        for (std::size_t i = 0; i < got.size(); ++i)
            if (!sameBits(got[i], want[i])) fail(Speckles ? "a pixel other than the regions give" : "a boundary other than the loop's");
    };
    const int nulls = c.nulls >= 240 ? c.nulls & 3 : 0;
    T* pImage = nulls & 1 ? nullptr : image.as<T>();
    uint8_t* pBuffer = nulls & 2 ? nullptr : buffer.data() + c.bufferLead;
    auto markCall = [&] {
        if constexpr (Speckles) return speckles(pImage, step, roi, value, c.area, tolerance, norm, pBuffer);
        else return bound(pImage, step, roi, value, norm);
    };
    const StatusCode s = expectContract(k, markCall);
    // Segment boundaries take no buffer.
    if constexpr (Speckles)
        expectSameAfterBufferMove(k, s, buffer, c.bufferLead, c.moveBuffer, c.moveLead,
                                  [&](uint8_t* b) { pBuffer = nulls & 2 ? nullptr : b; }, markCall);
}

void run(const Call& c, Bytes data) {
    switch (c.form) {
        case 0: return call<uint8_t, true>(c, data);
        case 1: return call<uint16_t, true>(c, data);
        case 2: return call<int16_t, true>(c, data);
        case 3: return call<float, true>(c, data);
        case 4: return call<uint8_t, false>(c, data);
        default: return call<uint16_t, false>(c, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
