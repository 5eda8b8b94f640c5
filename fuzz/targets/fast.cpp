// FAST corners: the spec's size query and Init, the buffer size, the
// detector over regions clipped against the spec's image, and the listing
// of a corner map; specs sized for another radius or with another first
// byte, and specs moved after their Init (the original freed), which serve
// with the results of the original.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int op = 0;  // 0, 1: the detector; 2: the listing
    int env = 0;
    int64_t imageW = 16, imageH = 16;  // the spec's image
    int radius = 0, n = 9, bins = 8, option = 0;
    float threshold = 10.0f;
    int pixelType = 0, channels = 0;  // 0: 8u, one channel
    int sizeRadius = 0;               // the spec block's size query: 0 the Init's radius, else another
    int specMode = 0;                 // 0 as built, 1 moved, 2 another first byte
    int specLead = 0, moveBy = 1, firstByte = 0;
    int offKind = 0;
    int32_t offX = 0, offY = 0;
    int64_t w = 16, h = 16;  // the region, or the listed map
    int srcStepKind = 0, srcStepPad = 0, cornerStepKind = 0, cornerStepPad = 0, scoreStepKind = 0, scoreStepPad = 0;
    int srcLead = 0, cornerLead = 0, scoreLead = 0, bufferLead = 0;
    int64_t maxLen = 16;
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.op, 3);
    io.pick(c.env, 16);
    io.dim(c.imageW);
    io.dim(c.imageH);
    io.pick(c.radius, 8);
    io.range(c.n, 0, 60);
    io.range(c.bins, -1, 70);
    io.pick(c.option, 16);
    io.real(c.threshold);
    io.pick(c.pixelType, 8);
    io.pick(c.channels, 8);
    io.pick(c.sizeRadius, 8);
    io.pick(c.specMode, 3);
    io.pick(c.specLead, 16);
    io.range(c.moveBy, 1, 15);
    io.pick(c.firstByte, 256);
    io.pick(c.offKind, 4);
    io.raw(c.offX);
    io.raw(c.offY);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.cornerStepKind, c.cornerStepPad);
    io.step(c.scoreStepKind, c.scoreStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.cornerLead, 16);
    io.pick(c.scoreLead, 16);
    io.pick(c.bufferLead, 64);
    io.dim(c.maxLen);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 4);
}

constexpr int kRadii[] = {3, 1, 2, 3, 5, 7, 9, 4};
constexpr int kOptions[] = {FastNCornerMap,
                            FastNCornerMap | FastNScore,
                            FastNCornerMap | FastNScore | FastNSuppression,
                            FastNCornerMap | FastNOrientation,
                            FastNCornerMap | FastNOrientation | FastNScore | FastNSuppression,
                            FastNCornerMap | FastNOrientation | FastNScore,
                            FastNCornerMap | FastNSuppression,
                            0,
                            FastNScore,
                            0x8 | FastNCornerMap,
                            FastNCornerMap | FastNScore | FastNSuppression,
                            FastNCornerMap | FastNOrientation | FastNSuppression | FastNScore,
                            FastNCornerMap,
                            FastNCornerMap | FastNScore,
                            FastNCornerMap | FastNOrientation,
                            -1};
constexpr int kPixelTypes[] = {PixelType8u, PixelType8u, PixelType8u, PixelType8u, PixelType8u, PixelType8u,
                               PixelType32f, PixelType16u};
constexpr int kChannels[] = {1, 1, 1, 1, 1, 1, 3, 0};

// The tests' cases: each radius with its smallest and largest N, score,
// suppression and orientation, regions clipped on each side, listings with
// room for fewer corners than the map holds.
const std::vector<Call> kSeeds = {
    {0, 0, 40, 30, 0, 9, 8, 1, 10.0f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 40, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 1},
    {1, 0, 30, 20, 1, 5, 8, 2, 4.0f, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0, 30, 20, 4, 3, 4, 5, 0, 0, 1, 2, 3, 7, 16, 0, 1},
    {0, 1, 24, 24, 6, 27, 1, 4, 20.0f, 0, 0, 0, 0, 0, 1, 0, 0, 2, 2, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 1},
    {0, 0, 16, 9, 4, 15, 64, 5, 0.0f, 0, 0, 0, 0, 0, 1, 0, 0, -5, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 1},
    {1, 0, 20, 15, 2, 7, 8, 3, 300.0f, 0, 0, 0, 0, 0, 1, 0, 0, 12, 2, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 1},
    {0, 2, 12, 9, 5, 21, 8, 1, 1.0f, 0, 0, 6, 1, 5, 3, 0, 0, 0, 0, 12, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 1},
    {0, 0, 7, 7, 3, 9, 8, 0, 10.9f, 0, 0, 0, 2, 0, 1, 3, 0, 0, 0, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 1},
    {2, 0, 30, 20, 3, 9, 8, 5, 10.0f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2},
    {2, 0, 30, 20, 3, 9, 8, 0, 10.0f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 37, 5, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
};

// The region of the detector: (x, y, w, h) clipped against the image, or
// empty.
struct Region {
    int64_t x, y, w, h;
    bool clipped;
};
Region clip(int64_t x, int64_t y, int64_t w, int64_t h, int64_t W, int64_t H) {
    Region r{x, y, w, h, false};
    if (x >= W || y >= H) return Region{0, 0, 0, 0, true};
    if (r.x < 0) r.w += r.x, r.x = 0, r.clipped = true;
    if (r.y < 0) r.h += r.y, r.y = 0, r.clipped = true;
    if (r.w <= 0 || r.h <= 0) return Region{0, 0, 0, 0, true};
    if (r.x + r.w > W) r.w = W - r.x, r.clipped = true;
    if (r.y + r.h > H) r.h = H - r.y, r.clipped = true;
    return r;
}

// A corner map for the listing: mostly zero, corner bytes where the input
// says so (fill 2 and 3: every byte as it comes).
void fillCornerMap(Block& b, Bytes data, int fill) {
    b.fill(data);
    if (fill >= 2) return;
    for (std::size_t i = 0; i < b.size(); ++i) b.data()[i] = b.data()[i] % 7 == 0 ? b.data()[i] : 0;
}

void run(const Call& c, Bytes data) {
    const int64_t W = int32_t(c.imageW), H = int32_t(c.imageH);
    const int radius = kRadii[c.radius];
    const int option = kOptions[c.option];
    const int type = kPixelTypes[c.pixelType], channels = kChannels[c.channels];
    const ImageSize image{int(W), int(H)};

    // The spec: its size query (for the Init's radius or another), the Init.
    SizeOut<int> own, sized;
    const StatusCode os = querySizes(
        [&] { return kbriFastNGetSize(image, radius, c.n, c.bins, option, type, channels, own.ptr()); }, own);
    const int sizeRadius = c.sizeRadius == 0 ? radius : kRadii[c.sizeRadius];
    const StatusCode ss = querySizes(
        [&] { return kbriFastNGetSize(image, sizeRadius, c.n, c.bins, option, type, channels, sized.ptr()); }, sized);
    // A block smaller than the Init's own size is the caller's fault.
    int64_t specBytes = 0;
    if (os == StatusOk) specBytes = ss == StatusOk ? std::max(own.value(), sized.value()) : own.value();
    // A spec beyond the block limit is not allocated: its Init is skipped.
    if (specBytes > kMaxBlock) return;
    Block spec = leadBlock(specBytes == 0 ? 128 : specBytes, c.specLead);
    uint8_t* specAt = spec.data() + c.specLead;
    Contract init;
    init.outputs = {&spec};
    const StatusCode is = expectContract(init, [&] {
        return kbriFastNInit(image, radius, c.n, c.bins, option, c.threshold, type, channels,
                             c.nulls == 255 ? nullptr : specAt);
    });
    if (is != StatusOk) return;
    std::fill(spec.duty.begin(), spec.duty.end(), Keep);
    // Another first byte.
    if (c.specMode == 2) specAt[0] = uint8_t(c.firstByte);

    // The call with the spec at `at` in `specBlock`: nothing when it is
    // skipped, else its status and every byte a successful call writes.
    auto call = [&](const uint8_t* at, const Block& specBlock) -> std::vector<uint8_t> {
        const int nulls = c.nulls >= 224 && c.nulls < 255 ? c.nulls & 31 : 0;
        const int64_t w = int32_t(c.w), h = int32_t(c.h);
        SizeOut<int> numCorner;
        std::vector<uint8_t> out;
        auto outcome = [&](StatusCode s, std::initializer_list<const Block*> blocks) {
            out.assign(reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&s) + sizeof s);
            if (s < 0) return;
            for (const Block* b : blocks)
                for (std::size_t i = 0; i < b->size(); ++i)
                    if (b->duty[i] == Write) out.push_back(b->data()[i]);
        };
        if (c.op == 2) {
            // The listing of a corner map of w x h.
            const int cornerStep = int32_t(stepFor(c.cornerStepKind, c.cornerStepPad, w, 1));
            const int scoreStep = int32_t(stepFor(c.scoreStepKind, c.scoreStepPad, w, 1));
            Plane corners(w, h, 1, cornerStep, {}, c.cornerLead);
            Plane scores(w, h, 1, scoreStep, {}, c.scoreLead);
            const int64_t maxLen = int32_t(c.maxLen);
            const bool sane = w > 0 && h > 0 && maxLen >= 0;
            if (sane && (!corners.fits() || !scores.fits() || w * h > (int64_t(1) << 18))) return out;
            fillCornerMap(corners.block, data, c.fill);
            scores.block.fill(data.empty() ? data : data.subspan(data.size() / 2));
            // The corners the map holds, row by row (overlapping rows once per row).
            int64_t count = 0;
            if (corners.fits())
                for (int64_t y = 0; y < h; ++y)
                    for (int64_t x = 0; x < w; ++x) count += corners.roi()[y * cornerStep + x] != 0;
            const int64_t listed = sane ? std::min(count, maxLen) : 0;
            Block list(listed * int64_t(sizeof(FastNCorner)));
            std::fill(list.duty.begin(), list.duty.end(), Write);
            if (!sane) list = Block(64);
            Contract k;
            k.env = c.env;
            k.inputs = {&corners.block, &scores.block, &specBlock};
            k.outputs = {&list, &numCorner.block};
            k.check = [&](StatusCode s, uint8_t) {
                if (s >= 0 && numCorner.value() != count) fail("a corner count other than the map's");
            };
            const StatusCode s = expectContract(k, [&] {
                return kbriFastN2DToVec_8u(nulls & 1 ? nullptr : corners.as<uint8_t>(), cornerStep,
                                           nulls & 2 ? nullptr : scores.as<uint8_t>(), scoreStep,
                                           nulls & 4 ? nullptr : reinterpret_cast<FastNCorner*>(list.data()),
                                           ImageSize{int(w), int(h)}, int(maxLen),
                                           nulls & 8 ? nullptr : numCorner.ptr(), nulls & 16 ? nullptr : at);
            });
            outcome(s, {&list, &numCorner.block});
            return out;
        }

        // The detector: the source is the spec's image; the destinations
        // cover the region as clipped against it.
        const int64_t ox = c.offKind == 3 ? c.offX : int8_t(c.offX), oy = c.offKind == 3 ? c.offY : int8_t(c.offY);
        const Region r = clip(ox, oy, w, h, W, H);
        SizeOut<int> size;
        const StatusCode bs =
            querySizes([&] { return kbriFastNGetBufferSize(at, ImageSize{int(w), int(h)}, size.ptr()); }, size);
        const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, W, 1));
        const int cornerStep = int32_t(stepFor(c.cornerStepKind, c.cornerStepPad, r.w, 1));
        const int scoreStep = int32_t(stepFor(c.scoreStepKind, c.scoreStepPad, r.w, 1));
        Plane src(W, H, 1, srcStep, {}, c.srcLead);
        Plane corners(r.w, r.h, 1, cornerStep, {}, c.cornerLead);
        Plane scores(r.w, r.h, 1, scoreStep, {}, c.scoreLead);
        const bool nonEmpty = r.w > 0 && r.h > 0;
        // No step is checked: every step whose rows fit serves.
        const bool sane = w > 0 && h > 0;
        if (sane && (!src.fits() || (nonEmpty && (!corners.fits() || !scores.fits())))) return out;
        if (sane && (W * H > (int64_t(1) << 18) || bs != StatusOk || size.value() > kMaxBlock)) return out;
        Block buffer = leadBlock(bs == StatusOk ? std::min<int64_t>(size.value(), kMaxBlock) : 0, c.bufferLead);
        fillElements<uint8_t>(src.block, data, c.fill);
        if (nonEmpty) {
            corners.defineRoi();
            if (option & FastNScore) scores.defineRoi();
        }
        if (!nonEmpty) numCorner.block.duty.assign(numCorner.block.size(), Keep);
        Contract k;
        k.env = c.env;
        k.inputs = {&src.block, &specBlock};
        k.outputs = {&corners.block, &scores.block, &numCorner.block};
        k.scratch = {&buffer};
        // Corner bytes are 0, or an arc kind with the orientation bin; the
        // count is that of the non-zero bytes; scores are 0 exactly off corners.
        k.check = [&](StatusCode s, uint8_t) {
            if (s < 0 || !nonEmpty) return;
            int64_t count = 0;
            for (int64_t y = 0; y < r.h; ++y)
                for (int64_t x = 0; x < r.w; ++x) {
                    const uint8_t b = corners.roi()[y * cornerStep + x];
                    if ((option & FastNScore) && (b != 0) != (scores.roi()[y * scoreStep + x] != 0))
                        fail("a score that does not match the corner map");
                    if (b == 0) continue;
                    ++count;
                    const uint8_t arc = b & 0xC0, bin = b & 0x3F;
                    if (arc != FastNBrighterArc && arc != FastNDarkerArc) fail("a corner byte of no arc kind");
                    if (bin != 0 && (!(option & FastNOrientation) || bin >= c.bins))
                        fail("an orientation bin out of range");
                }
            if (numCorner.value() != count) fail("a corner count other than the map's");
        };
        // Overlapping rows hold the last row's bytes: only distinct rows count.
        if (r.h > 1 && (std::abs(cornerStep) < r.w || std::abs(scoreStep) < r.w)) k.check = nullptr;
        const StatusCode s = expectContract(k, [&] {
            return kbriFastN_8u_C1R(nulls & 1 ? nullptr : src.as<uint8_t>(), srcStep,
                                    nulls & 2 ? nullptr : corners.as<uint8_t>(), cornerStep,
                                    nulls & 4 ? nullptr : scores.as<uint8_t>(), scoreStep,
                                    nulls & 8 ? nullptr : numCorner.ptr(), Point{int(ox), int(oy)},
                                    ImageSize{int(w), int(h)}, nulls & 16 ? nullptr : at,
                                    c.nulls == 223 ? nullptr : buffer.data() + c.bufferLead);
        });
        outcome(s, {&corners.block, &scores.block, &numCorner.block});
        return out;
    };

    const std::vector<uint8_t> built = call(specAt, spec);
    if (c.specMode != 1) return;
    // The spec moved as a caller might (its bytes copied further on, the
    // original freed): it holds no address of its block and is found
    // through its first byte, so it serves with the same results.
    const int newLead = c.specLead + c.moveBy;
    Block moved = moveBlock(spec, c.specLead, newLead);
    std::fill(moved.duty.begin(), moved.duty.end(), Keep);
    if (call(moved.data() + newLead, moved) != built) fail("a moved spec gave other results");
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
