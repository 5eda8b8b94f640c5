// The up-sampling layer's state: its size and its Init, for every pixel type
// and channel count, through one routine.
//
// The state keeps the caller's kernel normalised and mirror-symmetric (only
// the left half and the centre are used; the right half only takes part in
// the symmetry test): integer taps with 13 fraction bits summing to about
// 8192, float taps summing to 1.
#include <cmath>
#include <cstring>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/saturate.h"
#include "kbrcv/pyramid.h"
#include "pyramid/layer_up.h"
#include "pyramid/pyramid.h"

namespace kbr {

// Works in 128-bit integers so no product of the caller's sizes can overflow before the range
// check. a is the area of (w + k - 1) by (h + k - 1), and m is the longer side. For example, w = h
// = 1, k = 3 and one 32f channel give a = 9 and m = 1, so f = 136 + 12 + 4 * 12 = 196 and the size
// is 2 * 196 + 36 + 32 = 460 bytes.
int64_t layerUpStateSize(int64_t w, int64_t h, int64_t k, int32_t pixelType, int32_t channels) {
    using Wide = __int128;
    const Wide a = Wide(w + k - 1) * Wide(h + k - 1);
    const Wide m = w > h ? w : h;
    const Wide c = channels;
    Wide size;
    if (pixelType == PixelType32f) {
        const Wide f = 136 + 4 * Wide(k) + 4 * c * (a + k + m - 1);
        size = 2 * f + 4 * c * a + 32;
    } else {
        const Wide e = 136 + 2 * Wide(k) + 4 * c * (a + 2 * (m + k) - 2);
        // Besides the two e terms, an 8u area takes 2 bytes per element and a 16u area 1. With w =
        // h = 1, k = 3 and one 8u channel: e = 136 + 6 + 4 * 15 = 202, so the size is 404 + 18 +
        // 32 = 454.
        size = 2 * e + (pixelType == PixelType8u ? 2 : 1) * c * a + 32;
    }
    // -1 marks a size past INT32_MAX, because the size is reported through an int. Setup turns it
    // into StatusSizeTooLarge.
    return size > INT32_MAX ? -1 : int64_t(size);
}

namespace {

// memcpy lets a field sit at any byte offset of the caller's buffer, whatever its alignment.
template <class T>
void storeField(uint8_t* block, std::size_t offset, const T& v) {
    std::memcpy(block + offset, &v, sizeof v);
}
template <class T>
void loadField(const uint8_t* block, std::size_t offset, T& v) {
    std::memcpy(&v, block + offset, sizeof v);
}

}  // namespace

// Writes the record field by field at its own offsets. Bytes between or after the fields are never
// touched, which the setup's comment on the taps relies on.
void storeLayerUpRecord(uint8_t* block, const LayerUpStateRecord& r) {
    storeField(block, offsetof(LayerUpStateRecord, kernel), r.kernel);
    storeField(block, offsetof(LayerUpStateRecord, workArea), r.workArea);
    storeField(block, offsetof(LayerUpStateRecord, kernelSize), r.kernelSize);
    storeField(block, offsetof(LayerUpStateRecord, pixelType), r.pixelType);
    storeField(block, offsetof(LayerUpStateRecord, roiWidth), r.roiWidth);
    storeField(block, offsetof(LayerUpStateRecord, roiHeight), r.roiHeight);
    storeField(block, offsetof(LayerUpStateRecord, mode), r.mode);
    storeField(block, offsetof(LayerUpStateRecord, rate), r.rate);
    storeField(block, offsetof(LayerUpStateRecord, binomialKernel), r.binomialKernel);
    storeField(block, offsetof(LayerUpStateRecord, channels), r.channels);
}

// Reads back exactly the fields the store writes. The record starts value-initialised, so its
// padding is zero.
LayerUpStateRecord loadLayerUpRecord(const uint8_t* block) {
    LayerUpStateRecord r{};
    loadField(block, offsetof(LayerUpStateRecord, kernel), r.kernel);
    loadField(block, offsetof(LayerUpStateRecord, workArea), r.workArea);
    loadField(block, offsetof(LayerUpStateRecord, kernelSize), r.kernelSize);
    loadField(block, offsetof(LayerUpStateRecord, pixelType), r.pixelType);
    loadField(block, offsetof(LayerUpStateRecord, roiWidth), r.roiWidth);
    loadField(block, offsetof(LayerUpStateRecord, roiHeight), r.roiHeight);
    loadField(block, offsetof(LayerUpStateRecord, mode), r.mode);
    loadField(block, offsetof(LayerUpStateRecord, rate), r.rate);
    loadField(block, offsetof(LayerUpStateRecord, binomialKernel), r.binomialKernel);
    loadField(block, offsetof(LayerUpStateRecord, channels), r.channels);
    return r;
}

namespace {

// Size only reports the byte count; Init also validates the kernel and fills the caller's buffer.
enum class SetupSelector { Size = 0, Init = 1 };

// Sums whose magnitude is at most the smallest normal float count as zero, and so do tap
// differences in the symmetry test.
constexpr float kTiny = 0x1p-126f;
// 2^13: integer taps carry 13 fraction bits.
constexpr float kQ13Scale = 8192.0f;
// A 5-tap integer kernel equal to these taps sets binomialKernel in the record.
constexpr int16_t kBinomial[5] = {1, 4, 6, 4, 1};

// The stored tap of integer caller tap x for the sum d = 2 S (S the mirrored
// kernel's sum): trunc(4x / d * 8192 + 0.5) in single precision, halved with
// the sign kept. 32 bits hold it whole (|4x / d| <= 2^16 as |S| >= 1); the
// caller learns about a tap outside int16.
int32_t storedTap(int16_t x, float d) { return truncToInt(float(4 * int32_t(x)) / d * kQ13Scale + 0.5f) >> 1; }

// The caller's untyped tap array with its tap count, which setup has already checked is odd and at
// least 3.
struct Kernel {
    const void* taps;
    int32_t size;
};

// The stored integer taps, written when `out` is given; false when one leaves
// int16.
bool integerTaps(Kernel k, int16_t* out, bool* asymmetric, bool* binomial) {
    // e is the half width: taps 0..e-1 are the left half and tap e is the centre.
    const auto* p = static_cast<const int16_t*>(k.taps);
    const int32_t e = k.size / 2;
    auto tap = [&](int32_t i) { return loadElement(p + i); };
    // s4 is 4 S, where S is centre + 2 * (left-half sum), the sum of the kernel mirrored about its
    // centre. For 1 4 6 4 1, s4 = 24 + 8 * 5 = 64, so d = 32.
    float s4 = float(4 * int32_t(tap(e)));
    for (int32_t j = 0; j < e; ++j) s4 += float(8 * int32_t(tap(j)));
    *asymmetric = false;
    // Only a warning: the right half never enters the stored taps.
    for (int32_t j = 0; j < e; ++j)
        if (tap(e - 1 - j) != tap(e + 1 + j)) *asymmetric = true;
    *binomial = k.size == 5;
    // The loop stops at the first tap that differs from kBinomial.
    for (int32_t j = 0; j < k.size && *binomial; ++j) *binomial = tap(j) == kBinomial[j];
    // A zero sum keeps the caller's taps.
    const bool scaled = std::fabs(s4) > kTiny;
    const float d = s4 * 0.5f;
    // Only the left half and centre are computed, each mirrored into the right half. For 1 4 6 4
    // 1, tap 6 gives trunc(0.75 * 8192 + 0.5) >> 1 = 3072, tap 4 gives 2048 and tap 1 gives 512,
    // which sum to 8192.
    for (int32_t j = 0; j <= e; ++j) {
        const int32_t v = scaled ? storedTap(tap(j), d) : tap(j);
        // Setup calls this once with a null out, to check every tap's range, before the call that
        // writes. A failing kernel therefore never leaves a half-written table.
        if (v < INT16_MIN || v > INT16_MAX) return false;
        if (out != nullptr) {
            storeElement(out + j, int16_t(v));
            storeElement(out + 2 * e - j, int16_t(v));
        }
    }
    return true;
}

// Float taps are divided by u, the mirrored kernel's sum, so they add to 1. For example, 1 2 1
// gives u = 2 + 2 = 4 and stored taps 0.25 0.5 0.25. A zero sum keeps the caller's taps.
void floatTaps(Kernel k, float* out, bool* asymmetric) {
    const auto* p = static_cast<const float*>(k.taps);
    const int32_t e = k.size / 2;
    auto tap = [&](int32_t i) { return loadElement(p + i); };
    // The centre first, then the doubled left half outward in.
    float u = tap(e);
    for (int32_t j = 0; j < e; ++j) u = u + 2.0f * tap(j);
    *asymmetric = false;
    for (int32_t j = 0; j < e; ++j)
        if (std::fabs(tap(e - 1 - j) - tap(e + 1 + j)) > kTiny) *asymmetric = true;
    const bool scaled = std::fabs(u) > kTiny;
    for (int32_t j = 0; j <= e; ++j) {
        const float v = scaled ? tap(j) / u : tap(j);
        out[j] = v;
        out[2 * e - j] = v;
    }
}

// The checks run in the order shown, so each input reports the first failing status. The Size path
// needs only pStateSize and never reads the kernel, mode or buffers.
StatusCode pyrUpLayerSetup(PyramidLayerUpState** ppState, ImageSize roi, float rate, int32_t pixelType,
                           int32_t channels, const void* pKernel, int32_t kernelSize, int32_t mode,
                           int32_t* pStateSize, uint8_t* pStateBuf, SetupSelector selector) {
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    if (!isPyramidRate(rate)) return StatusBadArgument;
    if (kernelSize < 3 || kernelSize % 2 == 0) return StatusBadArgument;
    if (channels != 1 && channels != 3) return StatusUnsupportedChannels;
    if (pixelType != PixelType8u && pixelType != PixelType16u && pixelType != PixelType32f) return StatusBadPixelType;
    // Computed before the split so both paths reject the same too-large geometries. The Size path
    // checks its pointer first.
    const int64_t size = layerUpStateSize(roi.width, roi.height, kernelSize, pixelType, channels);
    if (selector == SetupSelector::Size) {
        if (pStateSize == nullptr) return StatusNullPointer;
        if (size < 0) return StatusSizeTooLarge;
        *pStateSize = int32_t(size);
        return StatusOk;
    }
    if (ppState == nullptr || pKernel == nullptr || pStateBuf == nullptr) return StatusNullPointer;
    if (mode != kPyramidModeLinear) return StatusBadArgument;
    if (size < 0) return StatusSizeTooLarge;
    const Kernel kernel{pKernel, kernelSize};
    bool asymmetric = false, binomial = false;
    const bool integer = pixelType != PixelType32f;
    // Every check, the integer tap range included, comes before any byte of pStateBuf is written.
    // A rejected call leaves the buffer unchanged.
    if (integer && !integerTaps(kernel, nullptr, &asymmetric, &binomial)) return StatusBadArgument;

    // The taps follow the record's fields, and the work area follows the kernelSize taps. Each
    // start is aligned to kLayerUpAlignment.
    auto* taps = alignUp<uint8_t>(pStateBuf, kLayerUpFieldsEnd, kLayerUpAlignment);
    const std::size_t tapBytes = integer ? sizeof(int16_t) : sizeof(float);
    LayerUpStateRecord record{};
    record.kernel = taps;
    record.workArea = alignUp<uint8_t>(taps, std::size_t(kernelSize) * tapBytes, kLayerUpAlignment);
    record.kernelSize = kernelSize;
    record.pixelType = pixelType;
    record.roiWidth = roi.width;
    record.roiHeight = roi.height;
    record.mode = kPyramidModeLinear;
    record.rate = rate;
    // Only 1 or 3 reach this point, so the narrowing loses nothing.
    record.channels = uint8_t(channels);
    if (integer) {
        integerTaps(kernel, reinterpret_cast<int16_t*>(taps), &asymmetric, &binomial);
        // Only integer kernels are tested for binomial taps. Float states keep the zero from
        // value-initialisation.
        record.binomialKernel = binomial ? 1 : 0;
    } else {
        floatTaps(kernel, reinterpret_cast<float*>(taps), &asymmetric);
    }
    // The fields alone: the C record's tail padding would land on the taps
    // when they start less than its size into the block.
    storeLayerUpRecord(pStateBuf, record);
    *ppState = reinterpret_cast<PyramidLayerUpState*>(pStateBuf);
    // An asymmetric kernel still yields a complete state. The warning status tells the caller that
    // only the left half and the centre are used.
    return asymmetric ? StatusAsymmetricKernelWarning : StatusOk;
}

// The forms: pixel type, channels and the caller's tap type.
template <int32_t Type, int32_t Channels>
struct StateForm {
    using Tap = std::conditional_t<Type == PixelType32f, float, int16_t>;
    // The Size path ignores the state, kernel and mode, so it passes nulls and 0 for them.
    static StatusCode size(ImageSize roi, float rate, int kernelSize, int* pStateSize) {
        return pyrUpLayerSetup(nullptr, roi, rate, Type, Channels, nullptr, kernelSize, 0, pStateSize, nullptr,
                               SetupSelector::Size);
    }
    // Tap is int16_t for 8u and 16u and float for 32f, matching what integerTaps and floatTaps
    // read through the untyped pointer.
    static StatusCode init(PyramidLayerUpState** ppState, ImageSize roi, float rate, const Tap* pKernel,
                           int kernelSize, int mode, uint8_t* pStateBuf) {
        return pyrUpLayerSetup(ppState, roi, rate, Type, Channels, pKernel, kernelSize, mode, nullptr, pStateBuf,
                               SetupSelector::Init);
    }
};

using State8uC1 = StateForm<PixelType8u, 1>;
using State8uC3 = StateForm<PixelType8u, 3>;
using State16uC1 = StateForm<PixelType16u, 1>;
using State16uC3 = StateForm<PixelType16u, 3>;
using State32fC1 = StateForm<PixelType32f, 1>;
using State32fC3 = StateForm<PixelType32f, 3>;

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One export per line: NAME is its full name, FORM its record.
#define KBR_UP_STATE_SIZE_EXPORT(NAME, FORM)                                                       \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roi, float rate, int kernelSize, int* pStateSize) { \
        return kbr::FORM::size(roi, rate, kernelSize, pStateSize);                                 \
    }
// Each export passes its arguments straight through to its form's init.
#define KBR_UP_STATE_INIT_EXPORT(NAME, FORM)                                                                      \
    KBR_API StatusCode KBR_CALL NAME(PyramidLayerUpState** ppState, ImageSize roi, float rate,                    \
                                     const kbr::FORM::Tap* pKernel, int kernelSize, int mode, uint8_t* pStateBuf) { \
        return kbr::FORM::init(ppState, roi, rate, pKernel, kernelSize, mode, pStateBuf);                         \
    }

// One GetSize and one Init export per form, six of each, all ending in pyrUpLayerSetup.
KBR_UP_STATE_SIZE_EXPORT(kbriPyramidLayerUpGetSize_8u_C1R, State8uC1)
KBR_UP_STATE_SIZE_EXPORT(kbriPyramidLayerUpGetSize_8u_C3R, State8uC3)
KBR_UP_STATE_SIZE_EXPORT(kbriPyramidLayerUpGetSize_16u_C1R, State16uC1)
KBR_UP_STATE_SIZE_EXPORT(kbriPyramidLayerUpGetSize_16u_C3R, State16uC3)
KBR_UP_STATE_SIZE_EXPORT(kbriPyramidLayerUpGetSize_32f_C1R, State32fC1)
KBR_UP_STATE_SIZE_EXPORT(kbriPyramidLayerUpGetSize_32f_C3R, State32fC3)

KBR_UP_STATE_INIT_EXPORT(kbriPyramidLayerUpInit_8u_C1R, State8uC1)
KBR_UP_STATE_INIT_EXPORT(kbriPyramidLayerUpInit_8u_C3R, State8uC3)
KBR_UP_STATE_INIT_EXPORT(kbriPyramidLayerUpInit_16u_C1R, State16uC1)
KBR_UP_STATE_INIT_EXPORT(kbriPyramidLayerUpInit_16u_C3R, State16uC3)
KBR_UP_STATE_INIT_EXPORT(kbriPyramidLayerUpInit_32f_C1R, State32fC1)
KBR_UP_STATE_INIT_EXPORT(kbriPyramidLayerUpInit_32f_C3R, State32fC3)

#undef KBR_UP_STATE_SIZE_EXPORT
#undef KBR_UP_STATE_INIT_EXPORT
