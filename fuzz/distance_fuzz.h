// The shared run of the fuzz targets whose call maps an 8u mask to a 32f
// distance image with a work buffer of a queried size (the fast-marching map
// and the exact Euclidean transform). The target's Call supplies op, env, the
// size, the steps, leads, fill mode, nulls and whether the buffer moves after
// the call (moveBuffer, to moveLead); the target passes its size query and
// its call. The buffer is scratch holding no address: moved (copied to
// another lead, the original freed), it must serve the same call alike.
#pragma once

#include <vector>

#include "harness.h"

namespace kbrfuzz {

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
template <class Call, class SizeQuery, class Transform>
void runMaskToDistance(const Call& c, Bytes data, SizeQuery sizeQuery, Transform transform) {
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
