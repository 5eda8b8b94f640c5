// Pyramidal Lucas-Kanade tracking: the block size query and the three Inits
// on exact-size blocks at any byte, then the trackers on two pyramids of
// images at any byte with any steps (short, odd, unlike between the
// pyramids), second pyramids of another size, blocks of another type or
// moved out of their place, any window, level count, iteration limit,
// threshold and points (NaN and infinite ones too). The block's record must
// survive every call; its work area is the tracker's to write. On success
// every status and error is written; next positions may change.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int function = 4;  // 0 size query, 1 ... 3 Init 8u, 16u, 32f, 4 ... 6 tracker 8u, 16u, 32f
    int env = 0;
    int64_t w = 24, h = 18;        // level 0 of both pyramids
    int64_t roiW = 24, roiH = 18;  // the block's region
    int64_t win = 5;
    int type = 0;       // size query: 8u, 16u, 32f, or the raw `rawType`
    int32_t rawType = 0;
    int32_t hint = 0;
    int levels = 2;     // levels requested of both pyramids
    int32_t maxLev = 2, maxIter = 10;
    float threshold = 0.01f;
    int points = 3;
    float x = 10.5f, y = 8.25f;  // the first point; the others from the input
    int stepKind1 = 0, stepPad1 = 0, stepKind2 = 0, stepPad2 = 0;
    int shrink = 0;     // 1: the second pyramid one row shorter
    int stateForm = 0;  // 0: the tracker's own type, else another
    int stateLead = 0, moveState = 0;
    int winDiff = 0;    // the tracker's window minus the block's
    int nulls = 0;
    int fill = 0;
    int descLead = 0;   // bytes before each pyramid descriptor in its block
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.function, 7);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.dim(c.roiW);
    io.dim(c.roiH);
    io.dim(c.win);
    io.pick(c.type, 4);
    io.raw(c.rawType);
    io.raw(c.hint);
    io.range(c.levels, 1, 5);
    io.raw(c.maxLev);
    io.raw(c.maxIter);
    io.real(c.threshold);
    io.range(c.points, 0, 9);
    io.real(c.x);
    io.real(c.y);
    io.step(c.stepKind1, c.stepPad1);
    io.step(c.stepKind2, c.stepPad2);
    io.pick(c.shrink, 2);
    io.pick(c.stateForm, 3);
    io.pick(c.stateLead, 32);
    io.pick(c.moveState, 8);
    io.range(c.winDiff, -1, 1);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
    io.pick(c.descLead, 64);
}

Call seed(int function, int64_t w, int64_t h, int64_t roiW, int64_t roiH, int64_t win, int32_t maxLev,
          int32_t maxIter, float threshold, int fill) {
    Call c;
    c.function = function, c.w = w, c.h = h, c.roiW = roiW, c.roiH = roiH, c.win = win;
    c.maxLev = maxLev, c.maxIter = maxIter, c.threshold = threshold, c.fill = fill;
    return c;
}

Call with(Call c, auto change) {
    change(c);
    return c;
}

// The tests' cases: the pinned sizes, each Init, every tracker with its
// block's region below, at and above level 0, one level and several,
// threshold 0 and NaN, points outside, blocks of another type and moved,
// bad steps and a second pyramid of another size.
const std::vector<Call> kSeeds = {
    with(seed(0, 1, 1, 1, 1, 1, 0, 1, 0, 1), [](Call& c) { c.type = 0; }),
    with(seed(0, 1, 1, 64, 48, 5, 0, 1, 0, 1), [](Call& c) { c.type = 1; }),
    with(seed(0, 1, 1, 63, 63, 63, 0, 1, 0, 1), [](Call& c) { c.type = 3, c.rawType = 7; }),
    seed(1, 1, 1, 9, 5, 3, 0, 1, 0, 1),
    with(seed(2, 1, 1, 1, 1, 1, 0, 1, 0, 1), [](Call& c) { c.stateLead = 5, c.hint = -77; }),
    seed(3, 1, 1, 0, 4, 3, 0, 1, 0, 1),
    seed(4, 40, 30, 40, 30, 7, 2, 10, 0.01f, 1),
    seed(5, 40, 30, 20, 15, 7, 2, 10, 0.01f, 1),
    seed(6, 40, 30, 41, 31, 7, 2, 10, 0.01f, 1),
    seed(4, 33, 17, 34, 18, 5, 0, 30, 0.0f, 0),
    seed(5, 9, 63, 9, 63, 13, 3, 3, 0.3f, 0),
    with(seed(6, 24, 18, 24, 18, 5, 1, 20, 0.0f, 0), [](Call& c) { c.x = 1e9f, c.y = -3.0f; }),
    with(seed(4, 24, 18, 25, 19, 5, 2, 5, 0.01f, 1), [](Call& c) { c.threshold = std::numeric_limits<float>::quiet_NaN(); }),
    with(seed(4, 24, 18, 24, 18, 5, 2, 5, 0.01f, 1), [](Call& c) { c.stateForm = 1; }),
    with(seed(6, 24, 18, 24, 18, 5, 2, 5, 0.01f, 1), [](Call& c) { c.moveState = 3; }),
    with(seed(5, 24, 18, 24, 18, 5, 2, 5, 0.01f, 1), [](Call& c) { c.stepKind1 = 5; }),
    with(seed(6, 24, 18, 24, 18, 5, 2, 5, 0.01f, 1), [](Call& c) { c.stepKind2 = 6; }),
    with(seed(4, 24, 18, 24, 18, 5, 2, 5, 0.01f, 1), [](Call& c) { c.shrink = 1; }),
    with(seed(5, 24, 18, 24, 18, 5, 3, 5, 0.01f, 1), [](Call& c) { c.levels = 2; }),
    with(seed(6, 2, 2, 3, 3, 1, 1, 5, 0.01f, 1), [](Call& c) { c.x = 0.5f, c.y = 0.5f; }),
    with(seed(4, 24, 18, 24, 18, 5, 127, 5, 0.01f, 1), [](Call& c) { c.winDiff = 1; }),
    // Blocks and descriptors at odd bytes; a moved block of another lead.
    with(seed(5, 24, 18, 12, 9, 5, 2, 5, 0.01f, 1), [](Call& c) { c.stateLead = 19, c.descLead = 13; }),
    with(seed(4, 24, 18, 12, 9, 5, 2, 5, 0.01f, 1), [](Call& c) { c.stateLead = 6, c.moveState = 5, c.descLead = 3; }),
};

constexpr PixelTypeCode kTypes[] = {PixelType8u, PixelType16u, PixelType32f};

template <class T>
struct Form {
    using Pixel = T;
    StatusCode (*init)(OpticalFlowPyrLKState**, ImageSize, int, int, uint8_t*);
    StatusCode (*track)(const PyramidDescriptor*, const PyramidDescriptor*, const PointF*, PointF*, int8_t*, float*,
                        int, int, int, int, float, OpticalFlowPyrLKState*);
    PixelTypeCode type;
};

template <class F>
void withForm(int form, F&& f) {
    switch (form % 3) {
    case 0: return f(Form<uint8_t>{kbriOpticalFlowPyrLKInit_8u_C1R, kbriOpticalFlowPyrLK_8u_C1R, PixelType8u});
    case 1: return f(Form<uint16_t>{kbriOpticalFlowPyrLKInit_16u_C1R, kbriOpticalFlowPyrLK_16u_C1R, PixelType16u});
    default: return f(Form<float>{kbriOpticalFlowPyrLKInit_32f_C1R, kbriOpticalFlowPyrLK_32f_C1R, PixelType32f});
    }
}

void sizeQuery(const Call& c) {
    SizeOut<int> size;
    const PixelTypeCode type = c.type < 3 ? kTypes[c.type] : c.rawType;
    querySizes([&] {
        return kbriOpticalFlowPyrLKGetSize(int(c.win), ImageSize{int32_t(c.roiW), int32_t(c.roiH)}, type, c.hint,
                                           c.nulls >= 240 ? nullptr : size.ptr());
    }, size);
}

struct BuiltBlock {
    Block block;
    StatusCode status = StatusBadArgument;
};

// A block of the form's size under the contract, then its Init.
template <class F>
BuiltBlock buildBlock(const Call& c, const F& f) {
    BuiltBlock b;
    const ImageSize roi{int32_t(c.roiW), int32_t(c.roiH)};
    SizeOut<int> size;
    const StatusCode qs =
        querySizes([&] { return kbriOpticalFlowPyrLKGetSize(int(c.win), roi, f.type, c.hint, size.ptr()); }, size);
    const bool sized = qs == StatusOk && size.value() <= kMaxBlock;
    if (qs == StatusOk && !sized) return b;
    b.block = leadBlock(sized ? size.value() : Plane::kSmall, c.stateLead);
    Block result = addressOut();
    Contract init;
    init.env = c.env;
    init.outputs = {&b.block, &result};
    const int nulls = c.nulls >= 248 ? c.nulls - 248 : 0;
    b.status = expectContract(init, [&] {
        return f.init(nulls & 1 ? nullptr : reinterpret_cast<OpticalFlowPyrLKState**>(result.data()), roi,
                      int(c.win), c.hint, nulls & 2 ? nullptr : b.block.data() + c.stateLead);
    });
    if (b.status >= 0) {
        OpticalFlowPyrLKState* p;
        std::memcpy(&p, result.data(), sizeof p);
        if (reinterpret_cast<uint8_t*>(p) != b.block.data() + c.stateLead) fail("the state is not the block");
    }
    return b;
}

// A pyramid of levels 0 ... L: its descriptor in a block, each level an
// exact block filled from the input.
template <class T>
struct TestPyramid {
    Block desc, buf;
    std::vector<Plane> planes;
    PyramidDescriptor* pyr = nullptr;  // in the block, at any byte
    PyramidDescriptor record{};        // an aligned copy of its fields
    bool ok = false;
};

template <class T>
void buildPyramid(TestPyramid<T>& p, ImageSize size, int levels, int stepKind, int stepPad, Bytes data, int fill,
                  std::size_t from, int descLead) {
    int descSize = 0, bufSize = 0;
    if (kbriPyramidGetSize(&descSize, &bufSize, levels, size, 2.0f) != StatusOk) return;
    // The work buffer takes 8 bytes per pixel of the wider side: a pyramid
    // whose blocks exceed kMaxBlock is not built and its tracker call is
    // skipped, as one whose level images do not fit.
    if (descSize > kMaxBlock || bufSize > kMaxBlock) return;
    p.desc = leadBlock(descSize, descLead);
    p.buf = Block(bufSize);
    if (kbriPyramidInit(&p.pyr, levels, size, 2.0f, p.desc.data() + descLead, p.buf.data()) != StatusOk) return;
    std::memcpy(&p.record, p.pyr, sizeof p.record);
    p.planes.reserve(std::size_t(p.record.lastLevel) + 1);
    for (int l = 0; l <= p.record.lastLevel; ++l) {
        const ImageSize s = p.record.levelSizes[l];
        const int64_t step = int32_t(stepFor(l == 0 ? stepKind : 0, stepPad, s.width * int64_t(sizeof(T)), int(sizeof(T))));
        p.planes.emplace_back(s.width, s.height, int64_t(sizeof(T)), step);
        if (!p.planes.back().fits()) return;
        Block& b = p.planes.back().block;
        if (fill % 2 == 1 && !data.empty()) {
            // A smooth image from two input bytes, so that tracking converges.
            const uint8_t a = data[(from + std::size_t(l)) % data.size()];
            for (int64_t y = 0; y < s.height; ++y)
                for (int64_t x = 0; x < s.width; ++x) {
                    const double v = 120.0 + 60.0 * std::sin((x << l) * 0.2 + a * 0.05) * std::cos((y << l) * 0.17);
                    const T t = T(std::is_floating_point_v<T> ? v / 255.0 : v);
                    std::memcpy(p.planes.back().roi() + y * step + x * int64_t(sizeof(T)), &t, sizeof t);
                }
        } else {
            b.fill(data, from + std::size_t(l) * 7);
        }
        p.record.levelImages[l] = p.planes.back().roi();
        p.record.levelSteps[l] = int32_t(step);
    }
    p.ok = true;
}

// Whether the tracker's checks before those of its block pass (the pointers
// aside): the counts, the window against the block's, the level, iteration
// and threshold arguments, and levels 0 ... maxLev of both pyramids.
template <class T>
bool checksBeforeBlockPass(const Call& c, const TestPyramid<T>& a, const TestPyramid<T>& b, int n, int maxIter) {
    const int64_t win = c.win + c.winDiff;
    if (n <= 0 || win <= 0 || win != c.win) return false;
    if (c.maxLev < 0 || maxIter <= 0 || c.threshold < 0.0f || c.maxLev > 126) return false;
    const PyramidDescriptor &p = a.record, &q = b.record;
    if (c.maxLev > p.lastLevel || c.maxLev > q.lastLevel) return false;
    constexpr int64_t es = sizeof(T);
    for (int32_t l = 0; l <= c.maxLev; ++l) {
        const ImageSize s = p.levelSizes[l], t = q.levelSizes[l];
        if (p.levelImages[l] == nullptr || q.levelImages[l] == nullptr) return false;
        if (s.width <= 0 || s.height <= 0 || t.width != s.width || t.height != s.height) return false;
        if (p.levelSteps[l] < s.width * es || q.levelSteps[l] < s.width * es) return false;
        if (p.levelSteps[l] % es != 0 || q.levelSteps[l] % es != 0) return false;
    }
    return true;
}

template <class F>
void callTracker(const Call& c, const F& f, BuiltBlock& st, Bytes data, bool ownForm) {
    using T = typename F::Pixel;
    const ImageSize size{int32_t(c.w), int32_t(c.h)};
    if (size.width <= 0 || size.height <= 0) return;
    TestPyramid<T> a, b;
    buildPyramid(a, size, c.levels, c.stepKind1, c.stepPad1, data, c.fill, 0, c.descLead);
    buildPyramid(b, ImageSize{size.width, size.height - c.shrink}, c.levels, c.stepKind2, c.stepPad2, data, c.fill, 3,
                 (c.descLead * 37 + 5) % 64);
    if (!a.ok || !b.ok) return;

    const int n = c.points;
    Block prev(std::max(n, 1) * int64_t(sizeof(PointF))), next(prev.size()), status(std::max(n, 1)),
        error(std::max(n, 1) * int64_t(sizeof(float)));
    for (int i = 0; i < n; ++i) {
        auto byte = [&](int k) { return data.empty() ? 0 : int(data[std::size_t(i * 4 + k) % data.size()]); };
        PointF p{float(byte(0)) * 0.25f - 8.0f, float(byte(1)) * 0.2f - 6.0f};
        if (i == 0) p = PointF{c.x, c.y};
        const PointF q{p.x + float(int8_t(byte(2))) / 32.0f, p.y + float(int8_t(byte(3))) / 32.0f};
        std::memcpy(prev.data() + i * sizeof(PointF), &p, sizeof p);
        std::memcpy(next.data() + i * sizeof(PointF), &q, sizeof q);
    }
    std::fill(next.duty.begin(), next.duty.end(), May);
    std::fill(status.duty.begin(), status.duty.begin() + n, Write);
    std::fill(error.duty.begin(), error.duty.begin() + n * int64_t(sizeof(float)), Write);

    // The block: its record stays, its work area is the tracker's. A moved
    // block sits in a block of its own, the original freed.
    uint8_t* state = st.block.data() + c.stateLead;
    Block moved;
    if (c.moveState != 0) {
        moved = moveBlock(st.block, c.stateLead, c.moveState);
        state = moved.data() + c.moveState;
    }
    Block& held = c.moveState != 0 ? moved : st.block;
    std::fill(held.duty.begin(), held.duty.end(), Keep);
    uint8_t* work;
    std::memcpy(&work, state + 24, sizeof work);
    if (c.moveState == 0)
        for (std::size_t i = std::size_t(work - held.data()); i < held.size(); ++i) held.duty[i] = May;

    Contract k;
    k.env = c.env;
    k.inputs = {&prev, &a.desc, &b.desc};
    for (Plane& p : a.planes) k.inputs.push_back(&p.block);
    for (Plane& p : b.planes) k.inputs.push_back(&p.block);
    k.outputs = {&status, &error};
    k.inouts = {Contract::InOut{&next, std::vector<uint8_t>(next.data(), next.data() + next.size())},
                Contract::InOut{&held, std::vector<uint8_t>(held.data(), held.data() + held.size())}};
    // 1 ... 7: that pointer of the call null (below); 0 and 8: none.
    const int nulls = c.nulls >= 128 && c.nulls < 248 ? (c.nulls - 128) % 8 + 1 : 0;
    // Iteration limits stay small enough for a quick run.
    const int maxIter = c.maxIter > 8 ? c.maxIter % 8 + 1 : c.maxIter;
    // A moved block, or one of another type, is refused with StatusBadSpec
    // once every check before the block's own has passed, and never used.
    const bool foreign = c.moveState != 0 || !ownForm;
    const bool reachesBlock = (nulls == 0 || nulls == 8) && checksBeforeBlockPass<T>(c, a, b, n, maxIter);
    k.check = [&](StatusCode s, uint8_t) {
        if (foreign && reachesBlock != (s == StatusBadSpec))
            fail("a moved block or one of another type not refused with StatusBadSpec");
        if (s != StatusOk) return;
        if (foreign) fail("a moved block or one of another type was used");
        for (int i = 0; i < n; ++i) {
            const int8_t v = int8_t(status.data()[i]);
            if (v < 0 || v > c.maxLev + 1) fail("a status out of range");
            float e;
            std::memcpy(&e, error.data() + i * sizeof(float), sizeof e);
            if (v != 0 && e != 0.0f) fail("a lost point with an error");
            if (!(e >= 0.0f)) fail("a negative or NaN error");
        }
    };
    expectContract(k, [&] {
        return f.track(nulls == 1 ? nullptr : a.pyr, nulls == 2 ? nullptr : b.pyr,
                       nulls == 4 ? nullptr : reinterpret_cast<const PointF*>(prev.data()),
                       nulls == 5 ? nullptr : reinterpret_cast<PointF*>(next.data()),
                       nulls == 6 ? nullptr : reinterpret_cast<int8_t*>(status.data()),
                       nulls == 7 ? nullptr : reinterpret_cast<float*>(error.data()), n, int(c.win) + c.winDiff,
                       c.maxLev, maxIter, c.threshold,
                       nulls == 3 ? nullptr : reinterpret_cast<OpticalFlowPyrLKState*>(state));
    });
}

void run(const Call& c, Bytes data) {
    if (c.function == 0) return sizeQuery(c);
    if (c.function <= 3) {
        withForm(c.function - 1, [&](const auto& f) { buildBlock(c, f); });
        return;
    }
    const int form = c.function - 4;
    BuiltBlock st;
    withForm(form + c.stateForm, [&](const auto& f) { st = buildBlock(c, f); });
    if (st.status < 0) return;
    withForm(form, [&](const auto& f) { callTracker(c, f, st, data, (form + c.stateForm) % 3 == form % 3); });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
