// The exact Euclidean distance transform: the buffer size query and the
// transform with the buffer at any byte, odd steps and masks from the input
// (raw, sparse zeros or mostly zeros), in every MXCSR setting.
#include "distance_fuzz.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

using Call = MaskToDistanceCall;

template <class IO>
void fields(IO& io, Call& c) {
    maskToDistanceFields(io, c, [] {});
}

using S = MaskToDistanceSeeds<Call>;

// The tests' cases: all zeros, no zero (mode 1 of a constant input is
// rare: raw bytes of a short input), widths and heights 1 and 70, a long (8192)
// row, the buffer at odd offsets, the statuses (null pointers, short and
// misaligned steps), the size query for 1x1, the destination at odd bytes
// and the buffer moved after a call.
const std::vector<Call> kSeeds = {
    S::seed(7, 5, 2), S::seed(9, 4, 0), S::seed(1, 9), S::seed(9, 1), S::seed(70, 70, 1, 15),
    S::seed(70, 3, 2, 5), S::seed(8192, 1, 1, 9), S::seed(60, 60, 1, 1), S::seed(37, 23, 2, 3),
    S::status(6, 3, 0, 0, 241), S::status(6, 3, 6), S::status(6, 3, 5), S::status(6, 3, 4, 2), S::sizeQuery(1, 1),
    S::misplaced(23, 9, 1), S::misplaced(41, 6, 7), S::moved(23, 13, 3, 50), S::moved(9, 26, 0, 63),
};

void run(const Call& c, Bytes data) {
    runMaskToDistance(c, data, kbriTrueDistanceTransformGetBufferSize_8u32f_C1R,
                      [&](const uint8_t* src, int srcStep, float* dst, int dstStep, ImageSize roi, uint8_t* buffer) {
                          return kbriTrueDistanceTransform_8u32f_C1R(src, srcStep, dst, dstStep, roi, buffer);
                      });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
