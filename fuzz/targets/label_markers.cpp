// Marker labelling (8u and 16u in place, 8u into 32s) and its three size
// queries, with images and the buffer of the query's size at any byte.
// The in-place forms may change nothing outside the ROI, the 8u32s form
// must write its whole label ROI and nothing else; where the ROI is small,
// the labels and the count are compared with a breadth-first labelling
// numbered in the raster order of the components' first pixels. Where the
// input asks, the call runs again with its buffer moved to another byte,
// holding what the last call left: the same status and bytes.
#include <deque>

#include "harness.h"
#include "kbrcv.h"
#include "segmentation_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int form = 0;  // 8u in place, 16u in place, 8u32s
    int env = 0;
    int64_t w = 8, h = 8;
    int markersStepKind = 0, markersStepPad = 0, labelsStepKind = 0, labelsStepPad = 0;
    int32_t minLabel = 1, maxLabel = 200;
    int norm = 0;
    int density = 2;  // 0: the input's bytes; else markers on about density / 8 of the pixels
    int markersLead = 0, labelsLead = 0, bufferLead = 0;
    int query = 0;  // which size query: 8u, 16u, 8u32s
    int nulls = 0;
    bool moveBuffer = false;  // the call again with the buffer moved
    int moveLead = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.form, 3);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.markersStepKind, c.markersStepPad);
    io.step(c.labelsStepKind, c.labelsStepPad);
    io.raw(c.minLabel);
    io.raw(c.maxLabel);
    io.pick(c.norm, 6);
    io.pick(c.density, 8);
    io.pick(c.markersLead, 16);
    io.pick(c.labelsLead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.query, 3);
    io.pick(c.nulls, 256);
    io.flag(c.moveBuffer);
    io.pick(c.moveLead, 64);
}

constexpr int kNorms[] = {NormL1, NormInf, NormL1, NormInf, NormL2, -1};

// The tests' cases: both norms on sparse and dense markers, labels that
// wrap, a single label, the largest labels each form takes, one row, one
// column.
const std::vector<Call> kSeeds = {
    {0, 0, 20, 17, 0, 0, 0, 0, 1, 200, 0, 2, 0, 0, 0, 0, 0},
    {0, 0, 33, 9, 4, 3, 0, 0, 1, 2, 1, 4, 1, 0, 3, 0, 0},
    {1, 0, 9, 9, 0, 0, 0, 0, 5, 5, 0, 6, 0, 0, 0, 1, 0},
    {1, 0, 40, 1, 0, 0, 0, 0, 1, 65534, 1, 3, 2, 0, 0, 1, 0},
    {2, 0, 17, 17, 0, 0, 4, 5, 1, INT32_MAX - 1, 1, 4, 0, 4, 0, 2, 0},
    {2, 0, 1, 30, 0, 0, 0, 0, 3, 7, 0, 7, 0, 0, 0, 2, 0},
    {2, 0, 64, 5, 0, 0, 0, 0, 1, 254, 4, 4, 0, 0, 0, 0, 0},
    // The buffer moved between two calls, each form.
    {0, 0, 37, 9, 0, 0, 0, 0, 1, 200, 1, 5, 0, 0, 3, 0, 0, true, 61},
    {1, 0, 37, 9, 0, 0, 0, 0, 1, 9, 0, 4, 0, 0, 0, 1, 0, true, 8},
    {2, 0, 37, 9, 0, 0, 0, 0, 1, 200, 1, 6, 0, 0, 29, 2, 0, true, 30},
};

// Breadth-first labelling: components in the raster order of their first
// pixels, labels from minLabel, from minLabel again after maxLabel.
std::vector<int64_t> labelling(const std::vector<uint8_t>& marked, int64_t w, int64_t h, bool eight, int64_t minLabel,
                               int64_t maxLabel, int64_t& count) {
    std::vector<int64_t> out(marked.size(), 0);
    int64_t next = minLabel;
    count = 0;
    for (int64_t i = 0; i < w * h; ++i) {
        if (!marked[std::size_t(i)] || out[std::size_t(i)] != 0) continue;
        ++count;
        std::deque<int64_t> queue{i};
        out[std::size_t(i)] = next;
        while (!queue.empty()) {
            const int64_t p = queue.front(), x = p % w, y = p / w;
            queue.pop_front();
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    const int64_t nx = x + dx, ny = y + dy, n = ny * w + nx;
                    if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) continue;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || !marked[std::size_t(n)] || out[std::size_t(n)]) continue;
                    out[std::size_t(n)] = next;
                    queue.push_back(n);
                }
        }
        next = next == maxLabel ? minLabel : next + 1;
    }
    return out;
}

template <class M>
void fillMarkers(Plane& p, Bytes data, int density) {
    p.block.fill(0x5A);
    if (density == 0) return p.block.fill(data);
    const std::size_t phase = std::size_t(p.roi() - p.block.data()) % sizeof(M);
    for (std::size_t i = 0; phase + (i + 1) * sizeof(M) <= p.block.size(); ++i) {
        const uint8_t d = data.empty() ? uint8_t(i * 37 + 11) : data[i % data.size()];
        const M v = d % 8 < density ? M(1 + d * 97) : M(0);
        std::memcpy(p.block.data() + phase + i * sizeof(M), &v, sizeof v);
    }
}

template <class M, class L>
void call(const Call& c, Bytes data) {
    constexpr bool separate = !std::is_same_v<M, L>;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const ImageSize roi{int(w), int(h)};
    SizeOut<int> size;
    const StatusCode qs = querySizes(
        [&] {
            return c.query == 0   ? kbriLabelMarkersGetBufferSize_8u_C1R(roi, size.ptr())
                   : c.query == 1 ? kbriLabelMarkersGetBufferSize_16u_C1R(roi, size.ptr())
                                  : kbriLabelMarkersGetBufferSize_8u32s_C1R(roi, size.ptr());
        },
        size);
    if (qs == StatusOk && int64_t(size.value()) != 6 * w * h + 32) fail("a wrong buffer size");

    const int markersStep = int32_t(stepFor(c.markersStepKind, c.markersStepPad, w * int64_t(sizeof(M)), sizeof(M)));
    const int labelsStep = int32_t(stepFor(c.labelsStepKind, c.labelsStepPad, w * 4, 4));
    Plane markers(w, h, sizeof(M), markersStep, {}, c.markersLead);
    Plane labels(separate ? w : 1, separate ? h : 1, 4, labelsStep, {}, c.labelsLead);
    const int64_t minLabel = c.minLabel, maxLabel = c.maxLabel;
    const bool sane = w > 0 && h > 0 && markersStep >= w * int64_t(sizeof(M)) &&
                      (!separate || (labelsStep >= 4 * w && labelsStep % 4 == 0)) && markersStep % sizeof(M) == 0;
    if (sane && (!markers.fits() || (separate && !labels.fits()) || (qs == StatusOk && size.value() > kMaxBlock)))
        return;
    Block buffer = leadBlock(qs == StatusOk && size.value() <= kMaxBlock ? size.value() : 64, c.bufferLead);
    fillMarkers<M>(markers, data, c.density);
    labels.block.fill(0x33);

    const bool exact = sane && markers.fits() && w * h <= 4096;
    std::vector<uint8_t> marked;
    if (exact)
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                M v;
                std::memcpy(&v, markers.roi() + y * markersStep + x * int64_t(sizeof(M)), sizeof v);
                marked.push_back(v != 0);
            }

    Block count(sizeof(int));
    std::fill(count.duty.begin(), count.duty.end(), Write);
    Contract k;
    k.env = c.env;
    k.scratch = {&buffer};
    if constexpr (separate) {
        labels.defineRoi();
        k.inputs = {&markers.block};
        k.outputs = {&labels.block, &count};
    } else {
        markers.defineRoi();
        std::replace(markers.block.duty.begin(), markers.block.duty.end(), Write, May);
        k.outputs = {&count};
        k.inouts = {Contract::InOut{&markers.block,
                                    std::vector<uint8_t>(markers.block.data(), markers.block.data() + markers.block.size())}};
    }
    const int norm = kNorms[c.norm];
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk || !exact) return;
        int64_t components = 0;
        const std::vector<int64_t> want = labelling(marked, w, h, norm == NormInf, minLabel, maxLabel, components);
        int got;
        std::memcpy(&got, count.data(), sizeof got);
        if (got != components) fail("a component count other than the search's");
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                int64_t v;
                if constexpr (separate) {
                    int32_t l;
                    std::memcpy(&l, labels.roi() + y * labelsStep + x * 4, sizeof l);
                    v = l;
                } else {
                    M l;
                    std::memcpy(&l, markers.roi() + y * markersStep + x * int64_t(sizeof(M)), sizeof l);
                    v = l;
                }
                if (v != want[std::size_t(y * w + x)]) fail("a label other than the search's");
            }
    };
    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    M* pMarkers = nulls & 1 ? nullptr : markers.as<M>();
    int32_t* pLabels = nulls & 2 ? nullptr : labels.as<int32_t>();
    int* pCount = nulls & 4 ? nullptr : reinterpret_cast<int*>(count.data());
    uint8_t* pBuffer = nulls & 8 ? nullptr : buffer.data() + c.bufferLead;
    auto labelCall = [&] {
        if constexpr (separate)
            return kbriLabelMarkers_8u32s_C1R(pMarkers, markersStep, pLabels, labelsStep, roi, int(minLabel),
                                              int(maxLabel), norm, pCount, pBuffer);
        else if constexpr (sizeof(M) == 1)
            return kbriLabelMarkers_8u_C1IR(pMarkers, markersStep, roi, int(minLabel), int(maxLabel), norm, pCount,
                                            pBuffer);
        else
            return kbriLabelMarkers_16u_C1IR(pMarkers, markersStep, roi, int(minLabel), int(maxLabel), norm, pCount,
                                             pBuffer);
    };
    const StatusCode s = expectContract(k, labelCall);
    expectSameAfterBufferMove(k, s, buffer, c.bufferLead, c.moveBuffer, c.moveLead,
                              [&](uint8_t* b) { pBuffer = nulls & 8 ? nullptr : b; }, labelCall);
}

void run(const Call& c, Bytes data) {
    switch (c.form) {
        case 0: return call<uint8_t, uint8_t>(c, data);
        case 1: return call<uint16_t, uint16_t>(c, data);
        default: return call<uint8_t, int32_t>(c, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
