// The down-sampling layer's state: its size and its Init, for every pixel
// type and channel count, through one routine.
//
// The state keeps the caller's kernel normalised and mirror-symmetric (only
// the left half and the centre are used; the right half only takes part in
// the symmetry test): 8u taps in Q13, 16u taps in Q12, each
// (x * 16384 / S) shifted right by 1 or 2, S the mirrored kernel's integer
// sum; float taps divided by the float sum (centre first, then the doubled
// left half from the outermost tap inward). A zero sum keeps the taps.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/export.h"
#include "kbrcv/pyramid.h"
#include "pyramid/layer_down.h"
#include "pyramid/pyramid.h"

namespace kbr {
namespace {

// Computes the size of the down-sampling layer's state buffer and builds that state for six forms:
// 8u, 16u and 32f pixels, each with 1 or 3 channels. formulaSize gives a closed-form size, and
// downLayout places each region of the buffer at 32-byte boundaries counted from the buffer's real
// address. layerDownStateSize takes the largest of these over all 32 possible misalignments, and
// also covers the small-path need of the lower levels, so a buffer of that size fits at any
// address. Init recomputes the layout for the actual pointer, writes the normalised taps, and for
// regular shapes fills the level table and the kernel record. It copies the state record to the
// buffer's start last.
constexpr int64_t kAlign = 32;
// The taps region starts at the first 32-byte boundary at or after this offset from the state's
// start.
constexpr int64_t kFieldsBytes = 72;
// The only mode init accepts; it is also stored in the state.
constexpr int32_t kModeLinear = 2;

// Rounds up to a multiple of 4 (align8 to a multiple of 8): 13 becomes 16, and 16 stays 16.
int64_t align4(int64_t v) { return (v + 3) & ~int64_t(3); }
int64_t align8(int64_t v) { return (v + 7) & ~int64_t(7); }
int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }

// Any type other than 8u and 16u counts as 4 bytes.
int64_t elementBytes(int32_t pixelType) { return pixelType == PixelType8u ? 1 : pixelType == PixelType16u ? 2 : 4; }

// Bytes of one element of the bordered copy of the small path.
int64_t borderBytes(int32_t pixelType, int32_t channels) {
    // Single-channel 8u and 16u use twice their element's bytes: 8u C1 takes 2 bytes, 8u C3 takes
    // 1.
    if (pixelType == PixelType8u) return channels == 1 ? 2 : 1;
    if (pixelType == PixelType16u) return channels == 1 ? 4 : 2;
    return 4;
}

// The documented state size (before the layout's own need is taken into
// account), in 64 bits. 128-bit products: sizes near 2^31 square beyond 63
// bits.
__int128 formulaSize(const DownShape& s) {
    using W = __int128;
    // The kernel size is odd, so r = (k-1)/2; k = 5 gives r = 2. Each value is widened to
    // __int128, so the products below stay exact.
    const W k = s.kernelSize, r = k / 2, w = s.width, h = s.height, n = s.levels, c = s.channels;
    // Width and height are raised to at least 2k: width 6 with k = 5 becomes 10.
    const W wm = max64(s.width, 2 * s.kernelSize), ha = max64(s.height, 2 * s.kernelSize);
    const auto mx = [](W a, W b) { return a > b ? a : b; };
    if (isRegularDown(s.width, s.height, s.kernelSize)) {
        if (s.pixelType == PixelType8u) {
            const W w8 = align8(int64_t(c * wm)), w4 = align4(int64_t(c * wm));
            const W perK = c == 1 ? 2 * (k + r) + 4 * w4 + 126 : 6 * (k + r) + 4 * w4 + 122;
            return 408 + 2 * (w8 * ha + k) + 4 * mx(w4, ha) + 96 * r + k * perK + 8 * n;
        }
        const W wa = align4(int64_t(c * wm));
        if (s.pixelType == PixelType16u) {
            const W perK = c == 1 ? 4 * (k + r + wa) + 124 : 4 * wa + 12 * (k + r) + 116;
            return 2 * k + 408 + 4 * (ha * wa + mx(wa, ha)) + 96 * r + k * perK + 8 * n;
        }
        const W perK = c == 1 ? 4 * wa + 8 * (k + r) + 120 : 4 * wa + 24 * (k + r) + 104;
        return 424 + 4 * (ha * wa + k + mx(wa, ha)) + 112 * r + k * perK + 8 * n;
    }
    // Non-regular shapes: 32f first, then 8u and 16u, whose per-tap factor is 2c or 4c.
    if (s.pixelType == PixelType32f) {
        const W ws = align4(int64_t(c * w));
        return 272 + 4 * ((k + h) * (k + ws) + k + c * mx(ws, h)) + k * (4 * ws + 72) + 8 * c * k * (k + r);
    }
    const W ws = align8(int64_t(c * w));
    const W tapFactor = s.pixelType == PixelType16u ? 4 * c : 2 * c;
    return 2 * k + 272 + 4 * ((k + h) * (k + ws) + c * mx(ws, h)) + k * (4 * ws + 72) + tapFactor * k * (k + r);
}

}  // namespace

// Elements per intermediate row. 8u rounds up to 8, so 8u C3 at width 5 gives n = 15 and returns
// 16. Non-regular 32f C3 keeps n exactly, and every other case rounds up to 4.
int64_t downRowLength(int32_t pixelType, int32_t channels, int64_t width, bool regular) {
    const int64_t n = channels * width;
    if (pixelType == PixelType8u) return align8(n);
    if (pixelType == PixelType32f && channels == 3 && !regular) return n;
    return align4(n);
}

// The intermediate image plus a copy bordered by r on every side. For 8u C1 at 4x4 with k = 5, the
// image is 4*8*2 = 64 bytes and the border copy 8*8*1*2 = 128, giving 192.
int64_t downSmallNeed(int32_t pixelType, int32_t channels, int64_t width, int64_t height, int64_t kernelSize) {
    const int64_t r = kernelSize / 2;
    const int64_t interBytes = pixelType == PixelType8u ? 2 : 4;
    const int64_t image = height * downRowLength(pixelType, channels, width, false) * interBytes;
    return image + (width + 2 * r) * (height + 2 * r) * channels * borderBytes(pixelType, channels);
}

// Offsets are counted from the state's start; misalignment is that start address mod 32. For
// example, misalignment 8 and at = 72 give 88, and 8 + 88 = 96 is a multiple of 32.
DownLayout downLayout(const DownShape& s, int64_t misalignment) {
    // The offset of the first 32-byte boundary at or after offset `at`.
    const auto at32 = [&](int64_t at) { return ((misalignment + at + kAlign - 1) & ~(kAlign - 1)) - misalignment; };
    const int64_t k = s.kernelSize, r = k / 2, c = s.channels;
    const int64_t tapBytes = s.pixelType == PixelType32f ? 4 : 2;
    DownLayout l{};
    l.taps = at32(kFieldsBytes);
    l.buffer = at32(tapBytes * k + 104);
    // -1 means there are no float tap vectors; only regular non-32f states set this field.
    l.floatTapVectors = -1;
    // Non-regular shapes use only the small path: end, bufferEnd and tail all sit just past the
    // buffer's small need.
    if (!isRegularDown(s.width, s.height, s.kernelSize)) {
        const int64_t cw = c * s.width;
        l.record = at32(tapBytes * k + 168 + 4 * ((k + cw) * (k + s.height) + max64(align4(cw), s.height)));
        l.end = l.buffer + downSmallNeed(s.pixelType, s.channels, s.width, s.height, k);
        l.bufferEnd = l.end;
        l.tail = l.end;
        return l;
    }
    const int64_t wm = max64(s.width, 2 * k), ha = max64(s.height, 2 * k);
    int64_t ringElements;
    if (s.pixelType == PixelType8u) {
        const int64_t w8 = align8(c * wm), w4 = align4(c * wm);
        // bufferEnd is an offset from the state's start, not from buffer; the slice table follows
        // it.
        l.bufferEnd = 2 * k + 136 + 2 * w8 * ha + 4 * max64(w4, ha);
        ringElements = w4;
    } else {
        const int64_t wa = align4(c * wm);
        l.bufferEnd = tapBytes * k + 168 + 4 * (ha * wa + max64(wa, ha));
        ringElements = wa;
    }
    // The kernels load the slice table's pointer as a pointer: 8-byte aligned.
    l.sliceTable = ((misalignment + l.bufferEnd + 7) & ~int64_t(7)) - misalignment;
    // The level table sits 8 bytes after the slice table for 8u and 40 bytes after it for the
    // other types.
    l.levelTable = l.sliceTable + (s.pixelType == PixelType8u ? 8 : 40);
    // The level table's entries take 8 bytes each, so the record follows them and 32 spare bytes.
    l.record = at32(l.levelTable + 8 * s.levels + 32);
    // The arrays follow the record's 72 bytes and hold four k-entry pointer arrays (source, left,
    // right and ring rows). ringRows leaves 32k + 32 bytes past them.
    l.arrays = l.record + 72;
    l.ringRows = at32(l.record + 32 * k + 104);
    l.ringRowBytes = 4 * ringElements;
    // Edge rows hold 3r pixels of c channels, and their stride rounds up to 32. 8u C3 with k = 5
    // needs 18 bytes and gets a stride of 32.
    const int64_t edge = 3 * r * c * elementBytes(s.pixelType);
    l.edgeRowBytes = (edge + kAlign - 1) & ~(kAlign - 1);
    l.leftRows = at32(l.ringRows + k * l.ringRowBytes + 32);
    l.rightRows = at32(l.leftRows + k * (edge + 32) + 32);
    l.tapVectors = at32(l.rightRows + k * (edge + 32) + 32);
    // r + 1 groups of 16 bytes each: 4 floats or 8 int16.
    l.end = l.tapVectors + 16 * (r + 1);
    if (s.pixelType != PixelType32f) {
        // Integer types also keep float copies of the same r + 1 groups.
        l.floatTapVectors = at32(l.tapVectors + 16 * r + 48);
        l.end = l.floatTapVectors + 16 * (r + 1);
    }
    // The first boundary past end; a lower level's small path goes here when it does not fit in
    // the buffer.
    l.tail = at32(l.end);
    return l;
}

int64_t layerDownStateSize(const DownShape& s, float rate) {
    __int128 size = formulaSize(s);
    // -1 reports a size beyond the int32 range; callers turn it into StatusSizeTooLarge.
    if (size > INT32_MAX) return -1;
    // The largest small-path need of the levels below the ROI (regular states).
    int64_t smallNeed = 0;
    // The walk runs through each smaller level until 1x1, and only levels that fall off the
    // regular path add a need.
    if (isRegularDown(s.width, s.height, s.kernelSize)) {
        ImageSize level{int32_t(s.width), int32_t(s.height)};
        while (level.width > 1 || level.height > 1) {
            level = pyramidDownSize(level, rate);
            if (!isRegularDown(level.width, level.height, s.kernelSize))
                smallNeed = max64(smallNeed, downSmallNeed(s.pixelType, s.channels, level.width, level.height,
                                                           s.kernelSize));
        }
    }
    // The reported size covers every start address mod 32, because init lays the buffer out for
    // whatever pointer it receives.
    for (int64_t mis = 0; mis < kAlign; ++mis) {
        const DownLayout l = downLayout(s, mis);
        int64_t need = l.end;
        // A small-path need that overruns bufferEnd from buffer is placed at tail instead,
        // extending the need past end.
        if (l.buffer + smallNeed > l.bufferEnd) need = max64(need, l.tail + smallNeed);
        if (need > size) size = need;
    }
    return size > INT32_MAX ? -1 : int64_t(size);
}

namespace {

template <class Tap>
struct Taps {
    // Set when any tap differs from its mirror; init then returns the warning status.
    bool asymmetric = false;
    bool fits = true;  // every normalised integer tap fits int16
};

// The normalised taps T[0..r] (the right half mirrors them), written when
// `out` is given.
template <int32_t Type>
Taps<int16_t> integerTaps(const int16_t* kernel, int32_t k, int16_t* out) {
    // Normalised taps are K * 16384 / sum shifted right. For 8u and 1 4 6 4 1, sum = 16, and the
    // taps come out 512, 2048, 3072, whose mirrored total is 8192 = 2^13. For 16u the extra shift
    // gives 4096.
    const int32_t r = k / 2;
    auto K = [&](int32_t i) { return int32_t(loadElement(kernel + i)); };
    Taps<int16_t> t;
    for (int32_t j = 0; j < r; ++j)
        if (K(r - 1 - j) != K(r + 1 + j)) t.asymmetric = true;
    int32_t sum = K(r);
    for (int32_t j = 0; j < r; ++j) sum += 2 * K(j);
    // 8u keeps 13 fraction bits, 16u 12.
    constexpr int32_t shift = Type == PixelType8u ? 1 : 2;
    for (int32_t j = 0; j <= r; ++j) {
        // The division truncates toward zero before the shift. With a zero sum the raw tap is
        // checked and stored.
        const int32_t v = sum != 0 ? (K(j) * 16384 / sum) >> shift : K(j);
        if (v < INT16_MIN || v > INT16_MAX) t.fits = false;
        if (out != nullptr) {
            storeElement(out + j, int16_t(v));
            // For j = r both stores hit the centre element.
            storeElement(out + k - 1 - j, int16_t(v));
        }
    }
    return t;
}

// 2^-126, the smallest normal float. Mirror differences up to it count as equal, and a sum up to
// it leaves the taps unscaled.
constexpr float kTiny = 0x1p-126f;

Taps<float> floatTaps(const float* kernel, int32_t k, float* out) {
    const int32_t r = k / 2;
    auto K = [&](int32_t i) { return loadElement(kernel + i); };
    Taps<float> t;
    for (int32_t j = 0; j < r; ++j)
        if (std::fabs(K(r - 1 - j) - K(r + 1 + j)) > kTiny) t.asymmetric = true;
    float sum = K(r);
    for (int32_t j = 0; j < r; ++j) sum = sum + 2.0f * K(j);
    const bool scaled = std::fabs(sum) > kTiny;
    for (int32_t j = 0; j <= r; ++j) {
        const float v = scaled ? K(j) / sum : K(j);
        storeElement(out + j, v);
        storeElement(out + k - 1 - j, v);
    }
    return t;
}

// The head of the 5-tap binomial kernel; init compares only these first three taps.
constexpr int16_t kBinomialHead[3] = {1, 4, 6};

// The forms: pixel type, channels and the caller's tap type; a record's size
// and init are the family's entries.
template <int32_t Type, int32_t Channels>
struct StateForm {
    using Tap = std::conditional_t<Type == PixelType32f, float, int16_t>;

    static DownShape shape(ImageSize roi, float rate, int32_t k) {
        const bool regular = isRegularDown(roi.width, roi.height, k);
        // Non-regular shapes get zero levels.
        return {Type, Channels, roi.width, roi.height, k, regular ? pyramidDownStepCount(roi, rate) : 0};
    }

    static StatusCode size(ImageSize roi, float rate, int kernelSize, int* pStateSize, int* pBufSize) {
        if (pStateSize == nullptr || pBufSize == nullptr) return StatusNullPointer;
        // Checks run in this order: null pointers, then size, then rate, then kernel size; the
        // first failure returns.
        if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
        if (!isPyramidRate(rate)) return StatusBadArgument;
        if (kernelSize < 3 || kernelSize % 2 == 0) return StatusBadArgument;
        const int64_t state = layerDownStateSize(shape(roi, rate, kernelSize), rate);
        const bool regular = isRegularDown(roi.width, roi.height, kernelSize);
        // The chain of level sizes passes through the work buffer in Init.
        const int64_t buffer = regular ? 8 * int64_t(roi.width > roi.height ? roi.width : roi.height) : 0;
        if (state < 0 || buffer > INT32_MAX) return StatusSizeTooLarge;
        *pBufSize = int32_t(buffer);
        *pStateSize = int32_t(state);
        return StatusOk;
    }

    static StatusCode init(PyramidLayerDownState** ppState, ImageSize roi, float rate, const Tap* pKernel,
                           int kernelSize, int mode, uint8_t* pStateBuf, uint8_t* pBuffer) {
        // The mode is checked first, so a wrong mode returns StatusBadArgument even when the
        // pointers are null.
        if (mode != kModeLinear) return StatusBadArgument;
        if (ppState == nullptr || pKernel == nullptr || pStateBuf == nullptr) return StatusNullPointer;
        const bool regular = isRegularDown(roi.width, roi.height, kernelSize);
        // The work buffer is needed only for regular shapes, which write their level chain into
        // it.
        if (regular && pBuffer == nullptr) return StatusNullPointer;
        if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
        if (!isPyramidRate(rate)) return StatusBadArgument;
        if (kernelSize < 3 || kernelSize % 2 == 0) return StatusBadArgument;
        const DownShape s = shape(roi, rate, kernelSize);
        if (layerDownStateSize(s, rate) < 0) return StatusSizeTooLarge;
        if constexpr (Type != PixelType32f) {
            // The fit check writes nothing, so a kernel that overflows int16 leaves the state
            // buffer untouched.
            if (!integerTaps<Type>(pKernel, kernelSize, nullptr).fits) return StatusBadArgument;
        }

        // The actual address mod 32 picks one of the layouts that the size calculation already
        // covered.
        const DownLayout l = downLayout(s, int64_t(reinterpret_cast<std::uintptr_t>(pStateBuf) % 32));
        const int32_t k = kernelSize, r = k / 2;
        LayerDownStateRecord st{};
        st.taps = pStateBuf + l.taps;
        st.buffer = pStateBuf + l.buffer;
        st.kernelRecord = reinterpret_cast<PyramidDownKernelRecord*>(pStateBuf + l.record);
        st.kernelSize = k;
        st.pixelType = Type;
        st.srcWidth = roi.width;
        st.srcHeight = roi.height;
        st.channels = Channels;

        bool asymmetric;
        if constexpr (Type == PixelType32f) {
            asymmetric = floatTaps(pKernel, k, static_cast<float*>(st.taps)).asymmetric;
        } else {
            asymmetric = integerTaps<Type>(pKernel, k, static_cast<int16_t*>(st.taps)).asymmetric;
        }

        if (regular) {
            const int64_t n = writePyramidLevelChain(roi, rate, pBuffer);
            st.levelTable = reinterpret_cast<ImageSize*>(pStateBuf + l.levelTable);
            // The copy takes n + 1 entries of the chain.
            std::memcpy(st.levelTable, pBuffer, std::size_t(n + 1) * sizeof(ImageSize));
            st.levelCount = int32_t(n);

            PyramidDownKernelRecord rec{};
            uint8_t* arrays = pStateBuf + l.arrays;
            rec.srcRows = reinterpret_cast<const void**>(arrays);
            rec.leftRows = reinterpret_cast<void**>(arrays + 8 * k);
            rec.rightRows = reinterpret_cast<void**>(arrays + 16 * k);
            rec.ringRows = reinterpret_cast<void**>(arrays + 24 * k);
            for (int32_t i = 0; i < k; ++i) {
                void* ring = pStateBuf + l.ringRows + i * l.ringRowBytes;
                void* left = pStateBuf + l.leftRows + i * l.edgeRowBytes;
                void* right = pStateBuf + l.rightRows + i * l.edgeRowBytes;
                // The row pointers are stored by memcpy into the byte arrays laid out above.
                std::memcpy(rec.ringRows + i, &ring, sizeof ring);
                std::memcpy(rec.leftRows + i, &left, sizeof left);
                std::memcpy(rec.rightRows + i, &right, sizeof right);
            }
            rec.tapVectors = pStateBuf + l.tapVectors;
            // Group j: the tap at distance j from the centre, T[r + j].
            if constexpr (Type == PixelType32f) {
                const auto* taps = static_cast<const float*>(st.taps);
                float* groups = static_cast<float*>(rec.tapVectors);
                for (int32_t j = 0; j <= r; ++j)
                    for (int i = 0; i < 4; ++i) groups[4 * j + i] = taps[r + j];
                rec.floatTapVectors = nullptr;
                rec.spare = nullptr;
            } else {
                const auto* taps = static_cast<const int16_t*>(st.taps);
                int16_t* groups = static_cast<int16_t*>(rec.tapVectors);
                rec.floatTapVectors = reinterpret_cast<float*>(pStateBuf + l.floatTapVectors);
                for (int32_t j = 0; j <= r; ++j) {
                    for (int i = 0; i < 8; ++i) groups[8 * j + i] = taps[r + j];
                    for (int i = 0; i < 4; ++i) rec.floatTapVectors[4 * j + i] = float(taps[r + j]);
                }
            }
            PyramidDownKernelRecord** slices = reinterpret_cast<PyramidDownKernelRecord**>(pStateBuf + l.sliceTable);
            PyramidDownKernelRecord* self = st.kernelRecord;
            // The slice table's single entry points to this state's own kernel record.
            std::memcpy(slices, &self, sizeof self);
            rec.sliceRecords = slices;
            rec.extraRows = 0;
            const double wide = rate;
            rec.rateClass = PyramidDownRateOther;
            // The rate is compared in double within 0.00002 of two.
            if (wide > 1.99998 && wide < 2.00002) {
                rec.rateClass = PyramidDownRateTwo;
                if constexpr (Type != PixelType32f) {
                    // The binomial class needs k == 5 and a head of 1 4 6; later taps are not
                    // checked here.
                    bool binomial = k == 5;
                    for (int i = 0; i < 3 && binomial; ++i) binomial = loadElement(pKernel + i) == kBinomialHead[i];
                    if (binomial) rec.rateClass = PyramidDownRateTwoBinomial5;
                }
            }
            // Fields only: they fill the record's 72 bytes without padding.
            std::memcpy(st.kernelRecord, &rec, sizeof rec);
        }
        st.mode = kModeLinear;
        st.rate = rate;
        // The record, with ready set, is copied to the buffer's start only after every region is
        // filled.
        st.ready = 1;
        std::memcpy(pStateBuf, &st, sizeof st);
        *ppState = reinterpret_cast<PyramidLayerDownState*>(pStateBuf);
        // An asymmetric kernel still yields a complete state, with the warning status.
        return asymmetric ? StatusAsymmetricKernelWarning : StatusOk;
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
#define KBR_DOWN_STATE_SIZE_EXPORT(NAME, FORM)                                                                    \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roi, float rate, int kernelSize, int* pStateSize, int* pBufSize) { \
        return kbr::FORM::size(roi, rate, kernelSize, pStateSize, pBufSize);                                      \
    }
// Init exports take the form's tap type: float for 32f and int16_t otherwise.
#define KBR_DOWN_STATE_INIT_EXPORT(NAME, FORM)                                                                    \
    KBR_API StatusCode KBR_CALL NAME(PyramidLayerDownState** ppState, ImageSize roi, float rate,                  \
                                     const kbr::FORM::Tap* pKernel, int kernelSize, int mode, uint8_t* pStateBuf, \
                                     uint8_t* pBuffer) {                                                          \
        return kbr::FORM::init(ppState, roi, rate, pKernel, kernelSize, mode, pStateBuf, pBuffer);                \
    }

// Each of the six forms gets a GetSize export and an Init export.
KBR_DOWN_STATE_SIZE_EXPORT(kbriPyramidLayerDownGetSize_8u_C1R, State8uC1)
KBR_DOWN_STATE_SIZE_EXPORT(kbriPyramidLayerDownGetSize_8u_C3R, State8uC3)
KBR_DOWN_STATE_SIZE_EXPORT(kbriPyramidLayerDownGetSize_16u_C1R, State16uC1)
KBR_DOWN_STATE_SIZE_EXPORT(kbriPyramidLayerDownGetSize_16u_C3R, State16uC3)
KBR_DOWN_STATE_SIZE_EXPORT(kbriPyramidLayerDownGetSize_32f_C1R, State32fC1)
KBR_DOWN_STATE_SIZE_EXPORT(kbriPyramidLayerDownGetSize_32f_C3R, State32fC3)

KBR_DOWN_STATE_INIT_EXPORT(kbriPyramidLayerDownInit_8u_C1R, State8uC1)
KBR_DOWN_STATE_INIT_EXPORT(kbriPyramidLayerDownInit_8u_C3R, State8uC3)
KBR_DOWN_STATE_INIT_EXPORT(kbriPyramidLayerDownInit_16u_C1R, State16uC1)
KBR_DOWN_STATE_INIT_EXPORT(kbriPyramidLayerDownInit_16u_C3R, State16uC3)
KBR_DOWN_STATE_INIT_EXPORT(kbriPyramidLayerDownInit_32f_C1R, State32fC1)
KBR_DOWN_STATE_INIT_EXPORT(kbriPyramidLayerDownInit_32f_C3R, State32fC3)

#undef KBR_DOWN_STATE_SIZE_EXPORT
#undef KBR_DOWN_STATE_INIT_EXPORT
