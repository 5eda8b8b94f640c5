// What the fuzz targets share whose call maps an 8u mask to a 32f distance
// image with a work buffer of a queried size (the fast-marching map and the
// exact Euclidean transform): the fields of a call, the shapes of their
// seeds, and the run. The target passes its size query and its call. The
// buffer is scratch holding no address: moved (copied to another lead, the
// original freed), it must serve the same call alike.
#pragma once

#include <vector>

#include "harness.h"

namespace kbrfuzz {

// The fields both targets read, in input order; a target reads its own
// (the fast-marching radius) after the buffer's lead.
struct MaskToDistanceCall {
    int op = 1;  // 0: the size query, 1: the transform
    int env = 0;
    int64_t w = 16, h = 8;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;
    int fill = 1;  // fillMask mode
    int nulls = 0;
    int moveBuffer = 0;  // the buffer moves to moveLead after the call
    int moveLead = 0;
};

// `own()` reads the target's own fields.
template <class IO, class Own>
void maskToDistanceFields(IO& io, MaskToDistanceCall& c, Own&& own) {
    io.pick(c.op, 2);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 32);
    own();
    io.pick(c.fill, 3);
    io.pick(c.nulls, 256);
    io.pick(c.moveBuffer, 2);
    io.pick(c.moveLead, 64);
}

// The shapes of the seeds, for a target's Call.
template <class Call>
struct MaskToDistanceSeeds {
    static Call seed(int64_t w, int64_t h, int fill = 1, int bufferLead = 0) {
        Call c;
        c.w = w;
        c.h = h;
        c.fill = fill;
        c.bufferLead = bufferLead;
        return c;
    }

    // The checks' cases: a destination step of the kind and pad, nulls.
    static Call status(int64_t w, int64_t h, int dstStepKind, int dstStepPad = 0, int nulls = 0) {
        Call c = seed(w, h);
        c.dstStepKind = dstStepKind;
        c.dstStepPad = dstStepPad;
        c.nulls = nulls;
        return c;
    }

    // The size query alone.
    static Call sizeQuery(int64_t w, int64_t h) {
        Call c = seed(w, h);
        c.op = 0;
        return c;
    }

    // The destination at an odd byte address (a finding: float accesses
    // must not assume alignment).
    static Call misplaced(int64_t w, int64_t h, int dstLead) {
        Call c = seed(w, h);
        c.dstLead = dstLead;
        return c;
    }

    // The work buffer moved to another lead after a call.
    static Call moved(int64_t w, int64_t h, int bufferLead, int moveLead) {
        Call c = seed(w, h, 1, bufferLead);
        c.moveBuffer = 1;
        c.moveLead = moveLead;
        return c;
    }
};

// Source bytes: raw, 0 where the input byte is a multiple of 16 (else 1), or
// 0 where it is below 224 (mostly zeros: wide bands).
inline void fillMask(Block& b, Bytes data, int mode) {
    b.fill(data);
    if (mode == 0) return;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const uint8_t v = b.data()[i];
        b.data()[i] = mode == 1 ? (v % 16 == 0 ? 0 : 1) : (v < 224 ? 0 : v);
    }
}

// sizeQuery(ImageSize, int*) -> StatusCode;
// transform(const uint8_t* src, int srcStep, float* dst, int dstStep, ImageSize, uint8_t* buffer) -> StatusCode.
template <class SizeQuery, class Transform>
void runMaskToDistance(const MaskToDistanceCall& c, Bytes data, SizeQuery sizeQuery, Transform transform) {
    const ImageSize roi{int32_t(c.w), int32_t(c.h)};
    SizeOut<int> size;
    const bool nullSize = c.nulls == 255;
    const StatusCode q = querySizes([&] { return sizeQuery(roi, nullSize ? nullptr : size.ptr()); }, size);
    if (c.op == 0 || nullSize) return;
    const int64_t w = roi.width, h = roi.height;
    if (w > 0 && h > 0 && double(w) * double(h) > double(1 << 16)) return;
    FilterImages im = filterImages<uint8_t, float>(w, h, 1, c.srcStepKind, c.srcStepPad, c.dstStepKind, c.dstStepPad,
                                                   true, {}, c.srcLead, c.dstLead);
    if (im.sane && !im.fit()) return;
    Block buffer = workBuffer(q == StatusOk ? size.value() : 64, c.bufferLead);
    fillMask(im.src.block, data, c.fill);
    im.dst.defineRoi();
    Contract k;
    k.env = c.env;
    k.inputs = {&im.src.block};
    k.outputs = {&im.dst.block};
    k.scratch = {&buffer};
    const int nulls = c.nulls >= 240 ? c.nulls & 7 : 0;
    int lead = c.bufferLead;
    auto call = [&] {
        return transform(nulls & 1 ? nullptr : im.src.roi(), int(im.srcStep),
                         nulls & 2 ? nullptr : im.dst.template as<float>(), int(im.dstStep), roi,
                         nulls & 4 ? nullptr : buffer.data() + lead);
    };
    const StatusCode s = expectContract(k, call);
    if (!c.moveBuffer) return;
    // The destination bytes the call must write, as the last run left them.
    auto written = [&] {
        std::vector<uint8_t> out;
        for (std::size_t i = 0; i < im.dst.block.size(); ++i)
            if (im.dst.block.duty[i] == Write) out.push_back(im.dst.block.data()[i]);
        return out;
    };
    const std::vector<uint8_t> before = written();
    buffer = moveBlock(buffer, c.bufferLead, c.moveLead);
    lead = c.moveLead;
    if (expectContract(k, call) != s) fail("a moved work buffer gave another status");
    if (s == StatusOk && written() != before) fail("a moved work buffer gave other bytes");
}

}  // namespace kbrfuzz
