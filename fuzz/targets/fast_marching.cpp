// Fast-marching distance maps: the buffer size query and the transform on
// both paths (radius 0 and banded), with the buffer at any byte, odd steps,
// masks from the input (raw, sparse zeros or mostly zeros) and radii from
// NaN to infinity. Termination is part of the contract: the sweeps must end
// in every MXCSR setting.
#include <limits>

#include "distance_fuzz.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call : MaskToDistanceCall {
    float radius = 0.0f;
};

template <class IO>
void fields(IO& io, Call& c) {
    maskToDistanceFields(io, c, [&] { io.real(c.radius); });
}

using S = MaskToDistanceSeeds<Call>;

Call withRadius(Call c, float radius) {
    c.radius = radius;
    return c;
}

// The tests' cases: the worked rows and the 2x2 case, a mask without zeros,
// one row, radii 0.5, 1.5, 10 and infinity, the buffer at odd offsets, the
// statuses (null pointers, short and misaligned steps, negative and NaN
// radius), the size query, the destination at odd bytes and the buffer moved
// after a call.
constexpr float kInf = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();
const std::vector<Call> kSeeds = {
    S::seed(5, 1),
    withRadius(S::seed(5, 1), 10.0f),
    withRadius(S::seed(5, 1), 1.5f),
    withRadius(S::seed(5, 1), 0.5f),
    S::seed(2, 2),
    S::seed(9, 7, 0),
    S::seed(40, 40, 2),
    withRadius(S::seed(40, 40, 2), 3.0f),
    withRadius(S::seed(33, 17, 1, 31), 1000.0f),
    withRadius(S::seed(17, 33, 2, 7), kInf),
    withRadius(S::seed(1, 30, 1, 3), 2.0f),
    S::status(6, 3, 0, 0, 241),
    S::status(6, 3, 6),
    S::status(6, 3, 5),
    withRadius(S::status(6, 3, 0), -1.0f),
    withRadius(S::status(6, 3, 4, 2), -1.0f),
    withRadius(S::status(6, 3, 0), kNaN),
    S::sizeQuery(1, 1),
    S::misplaced(23, 9, 1),
    withRadius(S::misplaced(19, 12, 7), 3.0f),
    S::moved(37, 11, 11, 34),
    withRadius(S::moved(29, 9, 5, 63), 2.0f),
};

void run(const Call& c, Bytes data) {
    runMaskToDistance(c, data, kbriFastMarchingGetBufferSize_8u32f_C1R,
                      [&](const uint8_t* src, int srcStep, float* dst, int dstStep, ImageSize roi, uint8_t* buffer) {
                          return kbriFastMarching_8u32f_C1R(src, srcStep, dst, dstStep, roi, c.radius, buffer);
                      });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
