// Fast-marching distance maps: the buffer size query and the transform on
// both paths (radius 0 and banded), with the buffer at any byte, odd steps,
// masks from the input (raw, sparse zeros or mostly zeros) and radii from
// NaN to infinity. Termination is part of the contract: the sweeps must end
// in every MXCSR setting.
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
    float radius = 0.0f;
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
    io.real(c.radius);
    io.pick(c.fill, 3);
    io.pick(c.nulls, 256);
    io.pick(c.moveBuffer, 2);
    io.pick(c.moveLead, 64);
}

Call seed(int64_t w, int64_t h, float radius, int fill = 1, int bufferLead = 0) {
    Call c;
    c.w = w;
    c.h = h;
    c.radius = radius;
    c.fill = fill;
    c.bufferLead = bufferLead;
    return c;
}

Call status(int64_t w, int64_t h, float radius, int dstStepKind, int dstStepPad = 0, int nulls = 0) {
    Call c = seed(w, h, radius);
    c.dstStepKind = dstStepKind;
    c.dstStepPad = dstStepPad;
    c.nulls = nulls;
    return c;
}

// The destination at an odd byte address (a finding: float accesses must
// not assume alignment).
Call misplaced(int64_t w, int64_t h, float radius, int dstLead) {
    Call c = seed(w, h, radius);
    c.dstLead = dstLead;
    return c;
}

// The work buffer moved to another lead after a call.
Call moved(int64_t w, int64_t h, float radius, int bufferLead, int moveLead) {
    Call c = seed(w, h, radius, 1, bufferLead);
    c.moveBuffer = 1;
    c.moveLead = moveLead;
    return c;
}

// The tests' cases: the worked rows and the 2x2 case, a mask without zeros,
// one row, radii 0.5, 1.5, 10 and infinity, the buffer at odd offsets, the
// statuses (null pointers, short and misaligned steps, negative and NaN
// radius), the size query, the destination at odd bytes and the buffer moved
// after a call.
const std::vector<Call> kSeeds = {
    seed(5, 1, 0.0f),   seed(5, 1, 10.0f),  seed(5, 1, 1.5f),    seed(5, 1, 0.5f),   seed(2, 2, 0.0f),
    seed(9, 7, 0.0f, 0), seed(40, 40, 0.0f, 2), seed(40, 40, 3.0f, 2), seed(33, 17, 1000.0f, 1, 31),
    seed(17, 33, std::numeric_limits<float>::infinity(), 2, 7),   seed(1, 30, 2.0f, 1, 3),
    status(6, 3, 0.0f, 0, 0, 241),  status(6, 3, 0.0f, 6),  status(6, 3, 0.0f, 5), status(6, 3, -1.0f, 0), status(6, 3, -1.0f, 4, 2),
    status(6, 3, std::numeric_limits<float>::quiet_NaN(), 0), [] {
        Call c = seed(1, 1, 0.0f);
        c.op = 0;
        return c;
    }(),
    misplaced(23, 9, 0.0f, 1), misplaced(19, 12, 3.0f, 7), moved(37, 11, 0.0f, 11, 34), moved(29, 9, 2.0f, 5, 63),
};

void run(const Call& c, Bytes data) {
    runMaskToDistance(c, data, kbriFastMarchingGetBufferSize_8u32f_C1R,
                      [&](const uint8_t* src, int srcStep, float* dst, int dstStep, ImageSize roi, uint8_t* buffer) {
                          return kbriFastMarching_8u32f_C1R(src, srcStep, dst, dstStep, roi, c.radius, buffer);
                      });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
