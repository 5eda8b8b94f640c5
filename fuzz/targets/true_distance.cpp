// The exact Euclidean distance transform: the buffer size query and the
// transform with the buffer at any byte, odd steps and masks from the input
// (raw, sparse zeros or mostly zeros), in every MXCSR setting.
#include "distance_fuzz.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int op = 1;  // 0: the size query, 1: the transform
    int env = 0;
    int64_t w = 16, h = 8;
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0;
    int srcLead = 0, dstLead = 0, bufferLead = 0;
    int fill = 1;
    int nulls = 0;
    int moveBuffer = 0;  // the buffer moves to moveLead after the call
    int moveLead = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.op, 2);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.srcStepKind, 12);
    io.pick(c.srcStepPad, 256);
    io.pick(c.dstStepKind, 12);
    io.pick(c.dstStepPad, 256);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.bufferLead, 32);
    io.pick(c.fill, 3);
    io.pick(c.nulls, 256);
    io.pick(c.moveBuffer, 2);
    io.pick(c.moveLead, 64);
}

Call seed(int64_t w, int64_t h, int fill = 1, int bufferLead = 0) {
    Call c;
    c.w = w;
    c.h = h;
    c.fill = fill;
    c.bufferLead = bufferLead;
    return c;
}

Call status(int64_t w, int64_t h, int dstStepKind, int dstStepPad = 0, int nulls = 0) {
    Call c = seed(w, h);
    c.dstStepKind = dstStepKind;
    c.dstStepPad = dstStepPad;
    c.nulls = nulls;
    return c;
}

// The destination at an odd byte address (a finding: float accesses must
// not assume alignment).
Call misplaced(int64_t w, int64_t h, int dstLead) {
    Call c = seed(w, h);
    c.dstLead = dstLead;
    return c;
}

// The work buffer moved to another lead after a call.
Call moved(int64_t w, int64_t h, int bufferLead, int moveLead) {
    Call c = seed(w, h, 1, bufferLead);
    c.moveBuffer = 1;
    c.moveLead = moveLead;
    return c;
}

// The tests' cases: all zeros, no zero (mode 1 of a constant input is
// rare: raw bytes of a short input), widths and heights 1 and 70, a long (8192)
// row, the buffer at odd offsets, the statuses (null pointers, short and
// misaligned steps), the size query for 1x1, the destination at odd bytes
// and the buffer moved after a call.
const std::vector<Call> kSeeds = {
    seed(7, 5, 2),   seed(9, 4, 0),   seed(1, 9),       seed(9, 1),       seed(70, 70, 1, 15),
    seed(70, 3, 2, 5), seed(8192, 1, 1, 9), seed(60, 60, 1, 1), seed(37, 23, 2, 3),
    status(6, 3, 0, 0, 241), status(6, 3, 6), status(6, 3, 5), status(6, 3, 4, 2), [] {
        Call c = seed(1, 1);
        c.op = 0;
        return c;
    }(),
    misplaced(23, 9, 1), misplaced(41, 6, 7), moved(23, 13, 3, 50), moved(9, 26, 0, 63),
};

void run(const Call& c, Bytes data) {
    runMaskToDistance(c, data, kbriTrueDistanceTransformGetBufferSize_8u32f_C1R,
                      [&](const uint8_t* src, int srcStep, float* dst, int dstStep, ImageSize roi, uint8_t* buffer) {
                          return kbriTrueDistanceTransform_8u32f_C1R(src, srcStep, dst, dstStep, roi, buffer);
                      });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
