// The separable filter's spec and work-buffer sizes and its two Init
// functions. Sizes are computed wide; one that does not fit its output is
// refused (a wrapped size would make a caller allocate too little).
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/element.h"
#include "core/export.h"
#include "filter/separable/separable_kernels.h"
#include "kbrcv/separable.h"

namespace kbr {
namespace {

// Tap size in bytes: 4 for 32f taps, else 2 for 16s; isTapType is checked before any size uses it,
// so only those two kinds reach it.
int64_t tapBytes(int kernelType) { return kernelType == PixelType32f ? 4 : 2; }
bool isTapType(int kernelType) { return kernelType == PixelType16s || kernelType == PixelType32f; }
bool isChannelCount(int numChannels) { return numChannels == 1 || numChannels == 3 || numChannels == 4; }
bool isSourceType(int t) { return t == PixelType8u || t == PixelType16u || t == PixelType16s || t == PixelType32f; }

// The two forms of each size query: the 32-bit one tests its output first,
// the _L one in the order of its other checks.
struct SizeQuery32 {
    using Roi = ImageSize;
    using Out = int;
    // True makes a null output pointer win over every other error: a null pSpecSize with a
    // zero-width kernel gives StatusNullPointer here, while the _L form gives StatusBadSize.
    static constexpr bool outputFirst = true;
};
struct SizeQueryL {
    using Roi = ImageSizeL;
    using Out = int64_t;
    static constexpr bool outputFirst = false;
};

// The checks after the output pointer, in the order of the _L form.
template <class Query>
StatusCode specSize(ImageSize kernel, int kernelType, int numChannels, int* pSpecSize) {
    if (Query::outputFirst && pSpecSize == nullptr) return StatusNullPointer;
    if (kernel.width <= 0 || kernel.height <= 0) return StatusBadSize;
    // The second null test serves the _L form, where outputFirst is false; for the 32-bit form it
    // can no longer fire.
    if (pSpecSize == nullptr) return StatusNullPointer;
    if (!isTapType(kernelType)) return StatusBadPixelType;
    if (!isChannelCount(numChannels)) return StatusBadNumChannels;
    // Row and column taps for every channel, twice over, plus 127 bytes of slack. Example: a 5x3
    // kernel of 32f taps with 3 channels gives 2*8*3*4 + 127 = 319 bytes. The int64 sum cannot
    // wrap for any positive int dimensions.
    const int64_t size = 2 * (int64_t(kernel.width) + kernel.height) * numChannels * tapBytes(kernelType) + 127;
    // Both forms write an int, so the _L form refuses the same sizes as the 32-bit one.
    if (size > std::numeric_limits<int32_t>::max()) return StatusSizeTooLarge;
    *pSpecSize = int(size);
    return StatusOk;
}

// The size in 128 bits: the ring pointers, kh ring rows of (W + kw - 1)
// pixels of floats, and the scratch area with its alignment slack.
template <class Query>
StatusCode bufferSize(typename Query::Roi roiSize, ImageSize kernel, int srcType, int kernelType, int numChannels,
                      typename Query::Out* pSize) {
    using Out = typename Query::Out;
    if (Query::outputFirst && pSize == nullptr) return StatusNullPointer;
    // Widening both ROI types to ImageSizeL lets one path serve both forms; roi.height is checked
    // but never enters the size.
    const ImageSizeL roi{roiSize.width, roiSize.height};
    if (roi.width <= 0 || roi.height <= 0 || kernel.width <= 0 || kernel.height <= 0) return StatusBadSize;
    if (pSize == nullptr) return StatusNullPointer;
    if (!isSourceType(srcType) || !isTapType(kernelType)) return StatusBadPixelType;
    if (!isChannelCount(numChannels)) return StatusBadNumChannels;
    // 128-bit arithmetic keeps the product exact even with a 64-bit ROI width and int kernel
    // sides, so the range test below sees the true value.
    const __int128 kw = kernel.width, kh = kernel.height;
    // Example: ROI width 100, 3x3 kernel, one channel, 32f taps: 64 + 24 + 4*(4*3 + 3*(100+2)) =
    // 88 + 1272 = 1360 bytes.
    const __int128 size = 64 + 8 * kh + 4 * __int128(numChannels) * (tapBytes(kernelType) * kw + kh * (roi.width + kw - 1));
    // Out is int for the 32-bit form and int64_t for _L, so the same ROI can be refused by one
    // form and accepted by the other.
    if (size > std::numeric_limits<Out>::max()) return StatusSizeTooLarge;
    *pSize = Out(size);
    return StatusOk;
}

StatusCode checkInit(const void* pRow, const void* pSpec, const void* pColumn, ImageSize kernel, int srcType,
                     int typeA, int typeB, int numChannels) {
    // The checks run in a fixed order (pointers, kernel size, source type, channels), so the first
    // failing one decides the status; the divisor is left to the caller.
    if (pRow == nullptr || pSpec == nullptr || pColumn == nullptr) return StatusNullPointer;
    if (kernel.width <= 0 || kernel.height <= 0) return StatusBadSize;
    // The source type must be one of exactly two: 8u or 16s for int16 taps, 16u or 32f for float
    // taps.
    if (srcType != typeA && srcType != typeB) return StatusBadPixelType;
    if (!isChannelCount(numChannels)) return StatusBadNumChannels;
    return StatusOk;
}

// Writes every field of the record at pSpec (any byte) and copies the taps
// bit for bit; the header's padding (bytes 20 to 23) is left as it was.
template <class Tap>
void writeSpec(SeparableFilterSpec* pSpec, const Tap* pRow, const Tap* pColumn, ImageSize kernel, int divisor,
               int reservedWord, int numChannels) {
    using namespace sepspec;
    // The tap width picks the tap-kind code and which pointer of each 16s/32f pair is set.
    constexpr bool intTaps = sizeof(Tap) == 2;
    uint8_t* rowTaps = tapDataOf(pSpec);
    // Column taps follow the row taps with no padding. With a 5-wide kernel of int16 taps they
    // start 10 bytes after the row taps.
    uint8_t* columnTaps = rowTaps + std::size_t(kernel.width) * sizeof(Tap);
    std::memcpy(rowTaps, pRow, std::size_t(kernel.width) * sizeof(Tap));
    std::memcpy(columnTaps, pColumn, std::size_t(kernel.height) * sizeof(Tap));
    storeElementAt<int32_t>(pSpec, kTapKind, intTaps ? kInt16Taps : kFloatTaps);
    storeElementAt<int32_t>(pSpec, kKernelWidth, kernel.width);
    storeElementAt<int32_t>(pSpec, kKernelHeight, kernel.height);
    storeElementAt<int32_t>(pSpec, kDivisor, divisor);
    storeElementAt<int32_t>(pSpec, kReservedWord, reservedWord);
    // Of each row and column pointer pair, only the one matching the tap kind points into the
    // record; the other is stored null.
    storeElementAt<const void*>(pSpec, kRowTaps16s, intTaps ? rowTaps : nullptr);
    storeElementAt<const void*>(pSpec, kRowTaps32f, intTaps ? nullptr : rowTaps);
    storeElementAt<const void*>(pSpec, kColumnTaps16s, intTaps ? columnTaps : nullptr);
    storeElementAt<const void*>(pSpec, kColumnTaps32f, intTaps ? nullptr : columnTaps);
    storeElementAt<int32_t>(pSpec, kNumChannels, numChannels);
    // The offset is measured from pSpec to where tapDataOf placed the taps, and it is narrowed to
    // 32 bits.
    storeElementAt<int32_t>(pSpec, kTapOffset, int32_t(rowTaps - reinterpret_cast<uint8_t*>(pSpec)));
}

// The divisor is tested last, and a negative one is accepted.
StatusCode init16s(const int16_t* pRow, const int16_t* pColumn, ImageSize kernel, int divisor, int reservedWord,
                   int srcType, int numChannels, SeparableFilterSpec* pSpec) {
    // The source must be 8u or 16s here.
    StatusCode s = checkInit(pRow, pSpec, pColumn, kernel, srcType, PixelType8u, PixelType16s, numChannels);
    // A zero divisor is reported only when every other check has passed, so a zero divisor with a
    // bad kernel size returns StatusBadSize.
    if (s == StatusOk && divisor == 0) s = StatusZeroDivisor;
    // The record is written only when every check passes, so no error status touches pSpec.
    if (s == StatusOk) writeSpec(pSpec, pRow, pColumn, kernel, divisor, reservedWord, numChannels);
    return s;
}

StatusCode init32f(const float* pRow, const float* pColumn, ImageSize kernel, int srcType, int numChannels,
                   SeparableFilterSpec* pSpec) {
    // Float taps take 16u or 32f sources and store a divisor of 1 and a reserved word of 0.
    const StatusCode s = checkInit(pRow, pSpec, pColumn, kernel, srcType, PixelType16u, PixelType32f, numChannels);
    if (s == StatusOk) writeSpec(pSpec, pRow, pColumn, kernel, 1, 0, numChannels);
    return s;
}

}  // namespace
}  // namespace kbr

// The query struct passed as QUERY decides only the null-check order here; both exports write an
// int.
#define KBR_SEPARABLE_SPEC_SIZE_EXPORT(NAME, QUERY)                                                      \
    KBR_API StatusCode KBR_CALL NAME(ImageSize kernelSize, PixelTypeCode kernelType, int numChannels,   \
                                     int* pSpecSize) {                                                   \
        return kbr::specSize<kbr::QUERY>(kernelSize, kernelType, numChannels, pSpecSize);                \
    }
// Both the ROI type and the output type come from the query struct, so the _L export takes
// ImageSizeL and reports an int64_t size.
#define KBR_SEPARABLE_BUFFER_SIZE_EXPORT(NAME, QUERY)                                                         \
    KBR_API StatusCode KBR_CALL NAME(kbr::QUERY::Roi roiSize, ImageSize kernelSize, PixelTypeCode srcType,    \
                                     PixelTypeCode kernelType, int numChannels, kbr::QUERY::Out* pBufferSize) { \
        return kbr::bufferSize<kbr::QUERY>(roiSize, kernelSize, srcType, kernelType, numChannels, pBufferSize); \
    }
// The Init of each tap kind has one signature for both names.
#define KBR_SEPARABLE_INIT_16S_EXPORT(NAME)                                                                       \
    KBR_API StatusCode KBR_CALL NAME(const int16_t* pRowKernel, const int16_t* pColumnKernel, ImageSize kernelSize, \
                                     int divisor, int reservedWord, PixelTypeCode srcType, int numChannels,       \
                                     SeparableFilterSpec* pSpec) {                                                \
        return kbr::init16s(pRowKernel, pColumnKernel, kernelSize, divisor, reservedWord, srcType, numChannels,   \
                            pSpec);                                                                               \
    }
// The float Init has no divisor or reserved-word parameters; init32f supplies 1 and 0.
#define KBR_SEPARABLE_INIT_32F_EXPORT(NAME)                                                                   \
    KBR_API StatusCode KBR_CALL NAME(const float* pRowKernel, const float* pColumnKernel, ImageSize kernelSize, \
                                     PixelTypeCode srcType, int numChannels, SeparableFilterSpec* pSpec) {    \
        return kbr::init32f(pRowKernel, pColumnKernel, kernelSize, srcType, numChannels, pSpec);              \
    }

// Each _L Init is the same forwarding function as its plain name, so the two behave alike. Only
// the size queries differ between the 32-bit and _L names.
KBR_SEPARABLE_SPEC_SIZE_EXPORT(kbriFilterSeparableGetSpecSize, SizeQuery32)
KBR_SEPARABLE_SPEC_SIZE_EXPORT(kbriFilterSeparableGetSpecSize_L, SizeQueryL)
KBR_SEPARABLE_BUFFER_SIZE_EXPORT(kbriFilterSeparableGetBufferSize, SizeQuery32)
KBR_SEPARABLE_BUFFER_SIZE_EXPORT(kbriFilterSeparableGetBufferSize_L, SizeQueryL)
KBR_SEPARABLE_INIT_16S_EXPORT(kbriFilterSeparableInit_16s)
KBR_SEPARABLE_INIT_16S_EXPORT(kbriFilterSeparableInit_16s_L)
KBR_SEPARABLE_INIT_32F_EXPORT(kbriFilterSeparableInit_32f)
KBR_SEPARABLE_INIT_32F_EXPORT(kbriFilterSeparableInit_32f_L)

#undef KBR_SEPARABLE_SPEC_SIZE_EXPORT
#undef KBR_SEPARABLE_BUFFER_SIZE_EXPORT
#undef KBR_SEPARABLE_INIT_16S_EXPORT
#undef KBR_SEPARABLE_INIT_32F_EXPORT
