// Haar classifiers: the record's size, the plain and tilted Inits (32f and
// 32s), tilting, the window size and the six apply forms; records in blocks
// sized for other counts or the other value type, records of one value type
// applied by a form of the other, and records moved after they were built
// (the original freed), which every function refuses with StatusBadSpec.
//
// The stage comes from the input (features, rectangle counts, rectangles,
// weights, thresholds and values) or is one of the tests' stages. The mask
// is the apply functions' in-out argument: each run starts from the same
// mask, and the target checks that only selected bytes turn to 0, that the
// count is the number still selected, and that an error leaves it whole.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int build = 0;  // 0: Init_32f, 1: Init_32s, 2: tilted Init_32f, 3: tilted Init_32s
    int tilt = 0;   // after a plain Init: 1 tilt about the top-left corner, 2 about the bottom-left
    int layout = 0;  // 0: the stage from the input, else one of the tests' stages
    int length = 2;
    int sizeType = 0;     // the size query's pixel type: 0 the Init's, 1 the other, 2 and 3 none of them
    int sizeCounts = 0;   // 0: the Init's counts, else one count more or fewer, or another length
    int64_t sizeW = 1, sizeH = 1;
    int recordLead = 0, moveBy = 0;  // moveBy: 0 the record stays, else it is moved that much further
    int apply = 0;  // 0..5: 32f, 32s32f, 32s Sfs, Mixed 32f, Mixed 32s32f, Mixed 32s Sfs
    int env = 0;
    int64_t w = 8, h = 8;
    float threshold = 0.0f;
    int32_t intThreshold = 0;
    int scaleFactor = 0;
    int srcStepKind = 0, srcStepPad = 0, tiltStepKind = 0, tiltStepPad = 0, normStepKind = 0, normStepPad = 0,
        maskStepKind = 0, maskStepPad = 0;
    int srcLead = 0, tiltLead = 0, normLead = 0, maskLead = 0;
    int maskFill = 0;  // 0: from the input, 1: all selected, 2: none
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.build, 4);
    io.pick(c.tilt, 3);
    io.pick(c.layout, 4);
    io.range(c.length, -1, 8);
    io.pick(c.sizeType, 4);
    io.pick(c.sizeCounts, 4);
    io.dim(c.sizeW);
    io.dim(c.sizeH);
    io.pick(c.recordLead, 64);
    io.pick(c.moveBy, 64);
    io.pick(c.apply, 6);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.real(c.threshold);
    io.raw(c.intThreshold);
    io.range(c.scaleFactor, -70, 2);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.tiltStepKind, c.tiltStepPad);
    io.step(c.normStepKind, c.normStepPad);
    io.step(c.maskStepKind, c.maskStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.tiltLead, 16);
    io.pick(c.normLead, 16);
    io.pick(c.maskLead, 16);
    io.pick(c.maskFill, 3);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

// The tests' cases: the storage-order stage, the 24 x 24 window, tilted
// stages, every apply form, scale factors, masks of zeros.
const std::vector<Call> kSeeds = {
    {0, 0, 1, 4, 0, 0, 1, 1, 0, 0, 0, 0, 9, 7, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 1, 4, 0, 0, 1, 1, 3, 5, 2, 0, 9, 7, 0.0f, -2, -3, 4, 3, 0, 0, 4, 1, 4, 5, 1, 0, 2, 3, 0, 0, 1},
    {0, 0, 2, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 4, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {2, 0, 0, 3, 0, 0, 1, 1, 0, 0, 3, 1, 11, 6, -1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 0, 2, 0, 0, 1, 1, 0, 0, 5, 0, 6, 6, 0.0f, 4, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 1, 0, 5, 0, 0, 1, 1, 0, 0, 3, 0, 13, 3, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 2, 0, 4, 1, 1, 3, 2, 7, 9, 5, 2, 4, 4, 0.0f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1},
    {0, 0, 3, 1, 0, 2, 1, 1, 0, 0, 0, 0, 17, 2, 2.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 8, 2, 3, 1, 1, 0, 0, 2, 0, 8, 8, 0.0f, 100, -70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    // Records moved after they served once: refused.
    {0, 0, 1, 4, 0, 0, 1, 1, 5, 11, 0, 0, 9, 7, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, 0, 0, 3, 0, 0, 1, 1, 0, 1, 3, 1, 11, 6, -1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 1, 1, 4, 0, 0, 1, 1, 60, 63, 2, 0, 9, 7, 0.0f, -2, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
};

// A stage as the Inits take it.
struct Stage {
    int length;  // the Init's feature count: the input's, or the stage's own
    std::vector<int> counts;
    std::vector<Rect> rects;
    std::vector<uint32_t> weights, thresholds, below, above;  // float or int32 bits
};

// A four-byte value of the stage: a small number (a float or an int32).
uint32_t valueBits(uint8_t b, bool floats) {
    const int32_t v = int8_t(b);
    if (!floats) return uint32_t(v);
    const float f = float(v) / 4.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A rectangle coordinate from one byte: mostly small, sometimes negative,
// zero-sized or at the 32-bit limit.
int32_t coordinate(uint8_t b, bool size) {
    if (b == 255) return -1;
    if (b == 254) return INT32_MAX - 3;
    if (b == 253 && size) return 0;
    return size ? 1 + b % 6 : b % 8;
}

Stage stageOf(const Call& c, Reader& in, bool floats) {
    Stage s;
    auto values = [&](std::vector<uint32_t>& v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) v.push_back(valueBits(in.byte(), floats));
    };
    if (c.layout == 0) {
        for (int k = 0; k < std::max(c.length, 0); ++k) {
            const uint8_t b = in.byte();
            s.counts.push_back(b % 16 < 13 ? 1 + b % 4 : b % 16 == 13 ? 0 : b % 16 == 14 ? -1 : 5 + b / 64);
        }
        int total = 0;
        for (int n : s.counts) total += std::max(n, 0);
        for (int j = 0; j < total; ++j) {
            Rect r;
            r.x = coordinate(in.byte(), false);
            r.y = coordinate(in.byte(), false);
            r.width = coordinate(in.byte(), true);
            r.height = coordinate(in.byte(), true);
            s.rects.push_back(r);
        }
        values(s.weights, std::size_t(total));
    } else if (c.layout == 1) {
        // Three, two, five and two rectangles: stored second, fourth, first, third.
        s.counts = {3, 2, 5, 2};
        for (int j = 0; j < 12; ++j) s.rects.push_back(Rect{j % 3 + 2, j % 4, 1 + j % 3, 1 + j % 2});
        for (int j = 0; j < 12; ++j) s.weights.push_back(valueBits(uint8_t(j % 2 ? 4 : -8), floats));
    } else if (c.layout == 2) {
        // The 24 x 24 window.
        s.counts = {2};
        s.rects = {Rect{0, 0, 24, 12}, Rect{4, 12, 16, 12}};
        s.weights = {valueBits(uint8_t(-4), floats), valueBits(8, floats)};
    } else {
        s.counts = {2};
        s.rects = {Rect{2, 3, 4, 5}, Rect{5, 0, 1, 2}};
        s.weights = {valueBits(4, floats), valueBits(uint8_t(-4), floats)};
    }
    s.length = c.layout == 0 ? c.length : int(s.counts.size());
    const std::size_t f = s.counts.size();
    values(s.thresholds, f);
    values(s.below, f);
    values(s.above, f);
    // The Inits read one value per feature: never an empty array.
    for (auto* v : {&s.weights, &s.thresholds, &s.below, &s.above})
        if (v->empty()) v->push_back(0);
    if (s.rects.empty()) s.rects.push_back(Rect{0, 0, 1, 1});
    return s;
}

// Exact-size copies of an array the call reads.
template <class T>
Block arrayBlock(const std::vector<T>& v) {
    Block b(int64_t(v.size() * sizeof(T)));
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// The counts of the size query: the Init's, or one more rectangle, one
// fewer, or one feature fewer.
std::vector<int> sizeCountsOf(const std::vector<int>& counts, int kind) {
    std::vector<int> v = counts;
    if (v.empty() || kind == 0) return v;
    if (kind == 1) ++v.back();
    if (kind == 2) --v.back();
    if (kind == 3) v.pop_back();
    return v;
}

// The record block: the size query of the chosen type and counts; the
// block an Init needs is the larger of that and the Init's own size (a
// smaller block is the caller's fault).
int64_t recordBytes(const Call& c, const Stage& s, bool floats) {
    const std::vector<int> counts = sizeCountsOf(s.counts, c.sizeCounts);
    const int own = floats ? PixelType32f : PixelType32s;
    const int types[] = {own, own == PixelType32f ? PixelType32s : PixelType32f, PixelType8u, PixelType16s};
    const ImageSize roi{int32_t(c.sizeW), int32_t(c.sizeH)};
    Block countBlock = arrayBlock(counts.empty() ? std::vector<int>{0} : counts);
    SizeOut<int> queried, needed;
    const StatusCode qs = querySizes(
        [&] {
            return kbriHaarClassifierGetSize(types[c.sizeType], roi, reinterpret_cast<const int*>(countBlock.data()),
                                             int(counts.size()), queried.ptr());
        },
        queried);
    Block ownCounts = arrayBlock(s.counts.empty() ? std::vector<int>{0} : s.counts);
    const StatusCode ns = querySizes(
        [&] {
            return kbriHaarClassifierGetSize(PixelType32s, ImageSize{1, 1}, reinterpret_cast<const int*>(ownCounts.data()),
                                             int(s.counts.size()), needed.ptr());
        },
        needed);
    if (ns != StatusOk) return 256;  // the Init must refuse the counts
    return std::max<int64_t>(needed.value(), qs == StatusOk ? queried.value() : 0);
}

// Runs an Init or tilting on a record in place: an error other than a
// refused rectangle (which leaves the record partly written) must leave it
// as it was.
template <class F>
StatusCode inPlace(Block& record, bool partialOnBadArgument, F&& call) {
    const std::vector<uint8_t> before(record.data(), record.data() + record.size());
    const StatusCode s = call();
    if (s < 0 && !(partialOnBadArgument && s == StatusBadArgument) &&
        std::memcmp(before.data(), record.data(), record.size()) != 0)
        fail("an error status with the record written");
    return s;
}

void run(const Call& c, Bytes data) {
    const bool floats = c.build == 0 || c.build == 2;
    const bool tilted = c.build >= 2;
    Reader in(data.data(), data.size());
    const Stage s = stageOf(c, in, floats);
    const int64_t bytes = recordBytes(c, s, floats);
    if (bytes > kMaxBlock) return;

    // The record, built at any address.
    Block record(bytes + c.recordLead);
    record.fill(0xCD);
    uint8_t* at = record.data() + c.recordLead;
    auto* state = reinterpret_cast<HaarClassifier*>(at);
    Block rects = arrayBlock(s.rects), weights = arrayBlock(s.weights), thresholds = arrayBlock(s.thresholds),
          below = arrayBlock(s.below), above = arrayBlock(s.above), counts = arrayBlock(s.counts.empty() ? std::vector<int>{0} : s.counts);
    const int nullInit = c.nulls >= 249 ? c.nulls - 248 : 0;  // 1 ... 7: one of the seven pointers
    auto ptr = [&](Block& b, int i) -> const void* { return nullInit == i ? nullptr : b.data(); };
    const StatusCode is = inPlace(record, true, [&] {
        auto* r = static_cast<const Rect*>(ptr(rects, 2));
        auto* n = static_cast<const int*>(ptr(counts, 7));
        HaarClassifier* st = nullInit == 1 ? nullptr : state;
        if (floats) {
            auto* wt = static_cast<const float*>(ptr(weights, 3));
            auto* th = static_cast<const float*>(ptr(thresholds, 4));
            auto* lo = static_cast<const float*>(ptr(below, 5));
            auto* hi = static_cast<const float*>(ptr(above, 6));
            return tilted ? kbriTiltedHaarClassifierInit_32f(st, r, wt, th, lo, hi, n, s.length)
                          : kbriHaarClassifierInit_32f(st, r, wt, th, lo, hi, n, s.length);
        }
        auto* wt = static_cast<const int32_t*>(ptr(weights, 3));
        auto* th = static_cast<const int32_t*>(ptr(thresholds, 4));
        auto* lo = static_cast<const int32_t*>(ptr(below, 5));
        auto* hi = static_cast<const int32_t*>(ptr(above, 6));
        return tilted ? kbriTiltedHaarClassifierInit_32s(st, r, wt, th, lo, hi, n, s.length)
                      : kbriHaarClassifierInit_32s(st, r, wt, th, lo, hi, n, s.length);
    });
    for (std::size_t i = 0; i < std::size_t(c.recordLead); ++i)
        if (record.data()[i] != 0xCD) fail("a byte before the record written");
    if (is != StatusOk) return;

    // Tilting of chosen features of a plain record (a mask byte per feature).
    if (c.tilt != 0) {
        Block mask(int64_t(s.counts.size()));
        for (std::size_t i = 0; i < mask.size(); ++i) mask.data()[i] = in.byte() & 1;
        inPlace(record, false, [&] {
            return floats ? kbriTiltHaarFeatures_32f(mask.data(), c.tilt == 1, state)
                          : kbriTiltHaarFeatures_32s(mask.data(), c.tilt == 1, state);
        });
    }

    // The window the stage reaches.
    SizeOut<ImageSize> window;
    Contract wk;
    wk.inputs = {&record};
    wk.outputs = {&window.block};
    const auto windowSize = floats ? kbriGetHaarClassifierSize_32f : kbriGetHaarClassifierSize_32s;
    if (expectContract(wk, [&] { return windowSize(state, window.ptr()); }) != StatusOk)
        fail("the window of a built record refused");
    const ImageSize win = window.value();
    if (win.width < 0 || win.height < 0) fail("a negative window");

    // The images: integral images reaching the window beyond every pixel
    // (the tilted one a row and a column further), norm and mask per pixel.
    const bool mixed = c.apply >= 3;
    const bool intIntegral = c.apply % 3 != 0, intNorm = c.apply % 3 == 2;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, 4 * w, 4));
    const int tiltStep = int32_t(stepFor(c.tiltStepKind, c.tiltStepPad, 4 * w, 4));
    const int normStep = int32_t(stepFor(c.normStepKind, c.normStepPad, 4 * w, 4));
    const int maskStep = int32_t(stepFor(c.maskStepKind, c.maskStepPad, w, 1));
    const int64_t ww = w + win.width, wh = h + win.height;
    Plane src(ww, wh, 4, srcStep, {}, c.srcLead);
    Plane tilt(ww + 1, wh + 1, 4, tiltStep, {}, c.tiltLead);
    Plane norm(w, h, 4, normStep, {}, c.normLead);
    Plane mask(w, h, 1, maskStep, {}, c.maskLead);
    const bool sane = w > 0 && h > 0 && srcStep >= 4 * w && (!mixed || tiltStep >= 4 * w) && normStep >= 4 * w &&
                      maskStep >= w;
    if (sane && (!src.fits() || !tilt.fits() || !norm.fits() || !mask.fits())) return;
    if (sane && ww * wh * int64_t(s.rects.size()) > (int64_t(1) << 20)) return;
    if (intIntegral) {
        fillElements<int32_t>(src.block, data, c.fill);
        fillElements<int32_t>(tilt.block, data.empty() ? data : data.subspan(data.size() / 3), c.fill);
    } else {
        fillElements<float>(src.block, data, c.fill);
        fillElements<float>(tilt.block, data.empty() ? data : data.subspan(data.size() / 3), c.fill);
    }
    if (intNorm) fillElements<int32_t>(norm.block, data, 1);
    else fillElements<float>(norm.block, data, c.fill);
    if (c.maskFill == 0) {
        mask.block.fill(data.empty() ? data : data.subspan(data.size() / 2));
        for (std::size_t i = 0; i < mask.block.size(); ++i) mask.block.data()[i] &= 1;
    } else {
        mask.block.fill(c.maskFill == 1 ? 0xFF : 0);
    }
    const std::vector<uint8_t> maskBefore(mask.block.data(), mask.block.data() + mask.block.size());

    // One apply call on the record at `rec` inside `recordBlock`.
    auto applyTo = [&](Block& recordBlock, HaarClassifier* rec) {
        SizeOut<int> positive;
        Contract k;
        k.env = c.env;
        k.inputs = {&src.block, &norm.block};
        if (mixed) k.inputs.push_back(&tilt.block);
        // The forms without Mixed write their offset table into the record.
        if (mixed) k.inputs.push_back(&recordBlock);
        k.outputs = {&positive.block};
        std::vector<uint8_t> firstMask;
        const std::vector<uint8_t> recordBefore(recordBlock.data(), recordBlock.data() + recordBlock.size());
        const std::size_t recordAt = std::size_t(reinterpret_cast<uint8_t*>(rec) - recordBlock.data());
        k.check = [&](StatusCode st, uint8_t canary) {
            // The forms without Mixed write only inside the record, and
            // nothing at all when they refuse the call.
            for (std::size_t i = 0; i < recordBefore.size(); ++i)
                if (recordBlock.data()[i] != recordBefore[i] && (st < 0 || i < recordAt))
                    fail(st < 0 ? "an error status with the record written" : "a byte before the record written");
            const uint8_t* m = mask.block.data();
            if (st < 0) {
                if (std::memcmp(m, maskBefore.data(), maskBefore.size()) != 0)
                    fail("an error status with the mask written");
                return;
            }
            int64_t selected = 0;
            for (std::size_t i = 0; i < maskBefore.size(); ++i)
                if (m[i] != maskBefore[i] && m[i] != 0) fail("a mask byte written other than 0");
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) {
                    const std::size_t i = std::size_t(mask.roi() - m + y * maskStep + x);
                    if (m[i] != maskBefore[i] && maskBefore[i] == 0) fail("an unselected pixel written");
                    selected += m[i] != 0;
                }
            const std::size_t roiFirst = std::size_t(mask.roi() - m);
            for (std::size_t i = 0; i < maskBefore.size(); ++i) {
                const bool inRoi = i >= roiFirst && (i - roiFirst) / std::size_t(maskStep) < std::size_t(h) &&
                                   (i - roiFirst) % std::size_t(maskStep) < std::size_t(w);
                if (!inRoi && m[i] != maskBefore[i]) fail("a mask byte outside the region written");
            }
            if (positive.value() != selected) fail("a positive count other than the pixels still selected");
            if (canary == kCanary1) firstMask.assign(m, m + maskBefore.size());
            else if (std::memcmp(firstMask.data(), m, maskBefore.size()) != 0)
                fail("the same call cleared other pixels");
        };
        const int nulls = c.nulls >= 224 && c.nulls < 249 ? c.nulls - 224 : 0;
        const void* pSrc = nulls == 1 ? nullptr : src.roi();
        const void* pTilt = nulls == 2 ? nullptr : tilt.roi();
        const void* pNorm = nulls == 3 ? nullptr : norm.roi();
        uint8_t* pMask = nulls == 4 ? nullptr : mask.as<uint8_t>();
        int* pPositive = nulls == 5 ? nullptr : positive.ptr();
        HaarClassifier* pState = nulls == 6 ? nullptr : rec;
        const ImageSize roi{int(w), int(h)};
        return expectContract(k, [&] {
            // Every run starts from the same mask.
            std::memcpy(mask.block.data(), maskBefore.data(), maskBefore.size());
            const auto* sf = static_cast<const float*>(pSrc);
            const auto* si = static_cast<const int32_t*>(pSrc);
            const auto* tf = static_cast<const float*>(pTilt);
            const auto* ti = static_cast<const int32_t*>(pTilt);
            const auto* nf = static_cast<const float*>(pNorm);
            const auto* ni = static_cast<const int32_t*>(pNorm);
            switch (c.apply) {
                case 0: return kbriApplyHaarClassifier_32f_C1R(sf, srcStep, nf, normStep, pMask, maskStep, roi, pPositive, c.threshold, pState);
                case 1: return kbriApplyHaarClassifier_32s32f_C1R(si, srcStep, nf, normStep, pMask, maskStep, roi, pPositive, c.threshold, pState);
                case 2: return kbriApplyHaarClassifier_32s_C1RSfs(si, srcStep, ni, normStep, pMask, maskStep, roi, pPositive, c.intThreshold, pState, c.scaleFactor);
                case 3: return kbriApplyMixedHaarClassifier_32f_C1R(sf, srcStep, tf, tiltStep, nf, normStep, pMask, maskStep, roi, pPositive, c.threshold, pState);
                case 4: return kbriApplyMixedHaarClassifier_32s32f_C1R(si, srcStep, ti, tiltStep, nf, normStep, pMask, maskStep, roi, pPositive, c.threshold, pState);
                default: return kbriApplyMixedHaarClassifier_32s_C1RSfs(si, srcStep, ti, tiltStep, ni, normStep, pMask, maskStep, roi, pPositive, c.intThreshold, pState, c.scaleFactor);
            }
        });
    };
    const StatusCode served = applyTo(record, state);
    if (c.moveBy == 0) return;

    // The record moved as a caller might: its bytes copied further on and
    // the original freed. It holds the old block's addresses: tilting, the
    // window and every apply form refuse it with StatusBadSpec, after the
    // checks that come before the record's (which fail as they did).
    Block moved = moveBlock(record, c.recordLead, c.recordLead + c.moveBy);
    std::fill(moved.duty.begin(), moved.duty.end(), Keep);
    auto* movedState = reinterpret_cast<HaarClassifier*>(moved.data() + c.recordLead + c.moveBy);
    SizeOut<ImageSize> movedWindow;
    Contract mk;
    mk.inputs = {&moved};
    mk.outputs = {&movedWindow.block};
    if (expectContract(mk, [&] { return windowSize(movedState, movedWindow.ptr()); }) != StatusBadSpec)
        fail("the window of a moved record served");
    Block select(std::max<int64_t>(int64_t(s.counts.size()), 1));
    select.fill(1);
    Contract tk;
    tk.inputs = {&moved, &select};
    const StatusCode ts = expectContract(tk, [&] {
        return floats ? kbriTiltHaarFeatures_32f(select.data(), 1, movedState)
                      : kbriTiltHaarFeatures_32s(select.data(), 1, movedState);
    });
    if (ts != StatusBadSpec) fail("a moved record tilted");
    const bool scaled = c.apply % 3 == 2;
    const bool before = served == StatusNullPointer || served == StatusBadSize || served == StatusBadStep ||
                        served == StatusMisalignedStep || (served == StatusBadArgument && scaled && c.scaleFactor > 0);
    if (applyTo(moved, movedState) != (before ? served : StatusBadSpec)) fail("a moved record served");
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
