// The standard chamfer weights by mask side and norm, as floats and as
// integers (the integer L2 rows are their own choice, not the float rows
// scaled).
#include <bit>
#include <cstdint>
#include <type_traits>

#include "core/export.h"
#include "kbrcv/distance.h"

namespace kbr {
namespace {

struct ChamferMetricRow {
    uint32_t floatBits[3];  // the weights' exact single-precision patterns
    int32_t integer[3];
};

// [side 3, side 5][NormInf, NormL1, NormL2]: orthogonal, diagonal and (5x5)
// knight step.
constexpr ChamferMetricRow kChamferMetricTable[2][3] = {
    {{{0x3F800000, 0x3F800000, 0}, {1, 1, 0}},
     {{0x3F800000, 0x40000000, 0}, {1, 2, 0}},
     {{0x3F747AE1, 0x3FAF4539, 0}, {2, 3, 0}}},  // 0.955, 1.3693
    {{{0x3F800000, 0x3F800000, 0x40000000}, {1, 1, 2}},
     {{0x3F800000, 0x40000000, 0x40400000}, {1, 2, 3}},
     {{0x3F800000, 0x3FB33333, 0x400C9A02}, {5, 7, 11}}},  // 1.0, 1.4, 2.1969
};

template <class T>
T metricOf(const ChamferMetricRow& row, int i) {
    if constexpr (std::is_same_v<T, float>) return std::bit_cast<float>(row.floatBits[i]);
    else return row.integer[i];
}

template <class T>
StatusCode getMask(int side, NormCode norm, T* pMetrics) {
    if (pMetrics == nullptr) return StatusNullPointer;
    if (side != 3 && side != 5) return StatusBadSize;
    if (norm != NormInf && norm != NormL1 && norm != NormL2) return StatusBadArgument;
    // A 3x3 request writes two weights and leaves a third element alone.
    const ChamferMetricRow& row = kChamferMetricTable[side == 5][norm];
    for (int i = 0; i < (side == 5 ? 3 : 2); ++i) pMetrics[i] = metricOf<T>(row, i);
    return StatusOk;
}

// The combined code is 10 x side + norm, split by C division (toward zero);
// its norm is tested before the pointer.
StatusCode getMaskByCode(int code, float* pMetrics) {
    const int norm = code % 10;
    if (norm != NormInf && norm != NormL1 && norm != NormL2) return StatusBadArgument;
    return getMask(code / 10, norm, pMetrics);
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriGetDistanceTransformMask(int maskType, float* pMetrics) { return kbr::getMaskByCode(maskType, pMetrics); }
KBR_API StatusCode KBR_CALL kbriGetDistanceTransformMask_32f(int kerSize, NormCode norm, float* pMetrics) { return kbr::getMask(kerSize, norm, pMetrics); }
KBR_API StatusCode KBR_CALL kbriGetDistanceTransformMask_32s(int kerSize, NormCode norm, int32_t* pMetrics) { return kbr::getMask(kerSize, norm, pMetrics); }
