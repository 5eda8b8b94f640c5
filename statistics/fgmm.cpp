// Exported Gaussian-mixture background model of 8-bit three-channel video:
// the block size, the model's initialisation, the per-frame update with its
// foreground / shadow mask, and the rendered background image.
//
// Every pixel keeps up to componentCount components (mean colour, variance,
// weight) in slots p·K + k of the model's arrays, in roughly descending
// order of weight: an updated or new component only moves up past lighter
// ones, never a full sort. All arithmetic is single precision in the order
// written below (the build forbids contraction); the last bits of the model
// are the library's defined results.
#include <algorithm>
#include <cstdint>

#include <xmmintrin.h>

#include "core/export.h"
#include "core/memory.h"
#include "image/arith.h"
#include "kbrcv/statistics.h"
#include "statistics/fgmm_state.h"

namespace kbr {
namespace {

// The one form of the family: three interleaved 8-bit channels, a one-byte
// mask per pixel, and the per-component element counts of the model.
struct Fgmm8uC3 {
    static constexpr int64_t channels = 3;
    static constexpr int64_t meanFloats = 3;    // channel 0, 1, 2
    static constexpr int64_t pairFloats = 2;    // weight, variance
    static constexpr int64_t scratchBytes = 12; // per pixel and capacity
    static constexpr int64_t meanBytes = 12;    // per component slot
    static constexpr int64_t pairBytes = 8;     // per component slot
    static constexpr uint8_t foreground = 255;
    static constexpr uint8_t background = 0;
    static constexpr float maxChannel = 255.0f;
    // Weights normalised through the reciprocal estimate come in groups of
    // this many; the rest are divided exactly.
    static constexpr int reciprocalGroup = 8;
};

constexpr int64_t align32(int64_t v) { return (v + (kFGMMAlign - 1)) & ~(kFGMMAlign - 1); }

// Byte sizes of the areas after the header, and the size the caller
// allocates.
struct Layout {
    int64_t scratch, means, pairs, counts, total;
};

template <class Form>
Layout layoutOf(ImageSize roi, int capacity) {
    const int64_t pixels = int64_t(roi.width) * roi.height;
    Layout l;
    l.scratch = align32(Form::scratchBytes * capacity * roi.width);
    l.means = align32(Form::meanBytes * capacity * pixels);
    l.pairs = align32(Form::pairBytes * capacity * pixels);
    l.counts = align32(pixels);
    l.total = l.scratch + l.counts + l.means + l.pairs + kFGMMFixedBytes;
    return l;
}

// Size and capacity checks shared by the size query and Init. A size beyond
// an int could not be reported, so Init refuses it as well: it cannot see
// how large the caller's block is.
template <class Form>
StatusCode checkModel(ImageSize roi, int capacity, Layout* l) {
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (capacity <= 0 || capacity > kFGMMMaxCapacity) return StatusBadArgument;
    // The counts alone need W·H bytes; refusing a larger ROI first keeps the
    // products below from overflowing 64 bits.
    if (int64_t(roi.width) * roi.height > INT32_MAX) return StatusSizeTooLarge;
    *l = layoutOf<Form>(roi, capacity);
    if (l->total > INT32_MAX) return StatusSizeTooLarge;
    return StatusOk;
}

void copyParams(FGMMModelState* st, const FGMMParams& p) {
    st->historyLength = p.historyLength;
    st->initialVariance = p.initialVariance;
    st->minVariance = p.minVariance;
    st->maxVariance = p.maxVariance;
    st->backgroundThreshold = p.backgroundThreshold;
    st->backgroundRatio = p.backgroundRatio;
    st->matchThreshold = p.matchThreshold;
    st->complexityReduction = p.complexityReduction;
    st->shadowValue = p.shadowValue;
    st->shadowDetection = p.shadowDetection;
    st->shadowMinRatio = p.shadowMinRatio;
}

// The model's parameters for one call, held apart from the state so that
// the per-pixel stores into the model cannot force them to be reloaded.
struct Frame {
    float alpha, oneMinusAlpha, decrement;
    float initialVariance, minVariance, maxVariance;
    float backgroundThreshold, backgroundRatio, matchThreshold, shadowMinRatio;
    uint8_t shadowValue, shadowDetection;
    int components;
};

// The rate of this frame: the caller's, or 1 / min(2·frames, history) taken
// unsigned where it is negative or NaN and on the frame after Init (or after
// the counter wrapped). A divisor of 0 would give an infinite rate whose
// NaN weights never recover, so it counts as 1.
double frameRate(double rate, uint32_t frames, int32_t history) {
    if (rate >= 0.0 && frames > 1) return rate;
    const uint32_t divisor = std::max(std::min(2u * frames, uint32_t(history)), 1u);
    return 1.0 / double(divisor);
}

// Component slots of one pixel: means[3k..3k+2], pairs[2k] the weight,
// pairs[2k + 1] the variance.
struct Slots {
    float* means;
    float* pairs;

    float& weight(int k) const { return pairs[Fgmm8uC3::pairFloats * k]; }
    float& variance(int k) const { return pairs[Fgmm8uC3::pairFloats * k + 1]; }
    float* mean(int k) const { return means + Fgmm8uC3::meanFloats * k; }
    void swap(int a, int b) const {
        std::swap(weight(a), weight(b));
        std::swap(variance(a), variance(b));
        for (int c = 0; c < Fgmm8uC3::meanFloats; ++c) std::swap(mean(a)[c], mean(b)[c]);
    }
    // Moves the component at k up past every component above it whose
    // weight is not greater than w; returns how far it went.
    int moveUp(int k, float w) const {
        int s = 0;
        for (; k > 0 && !(weight(k - 1) > w); --k, ++s) swap(k - 1, k);
        return s;
    }
};

// (r0 + r0) - (t·r0)·r0: one Newton step on the processor's estimate.
inline float refinedReciprocal(float t) {
    const float r0 = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(t)));
    return (r0 + r0) - (t * r0) * r0;
}

// The mask value of a pixel that is not background: a shadow where a
// component's mean, scaled by a brightness ratio a, explains the colour,
// looking at components until their cumulative weight exceeds the ratio.
uint8_t shadowOrForeground(const Frame& f, const float* P, const Slots& m, int n) {
    float tw = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float* c = m.mean(i);
        const float num = (P[0] * c[0] + P[1] * c[1]) + P[2] * c[2];
        const float den = (c[0] * c[0] + c[1] * c[1]) + c[2] * c[2];
        if (den == 0.0f) return Fgmm8uC3::foreground;
        if (num <= den && num >= f.shadowMinRatio * den) {
            const float a = num / den;
            const float e0 = a * c[0] - P[0];
            const float e1 = a * c[1] - P[1];
            const float e2 = a * c[2] - P[2];
            const float e = (e0 * e0 + e1 * e1) + e2 * e2;
            if (((f.backgroundThreshold * m.variance(i)) * a) * a > e) return f.shadowValue;
        }
        tw = tw + m.weight(i);
        if (tw > f.backgroundRatio) return Fgmm8uC3::foreground;
    }
    return Fgmm8uC3::foreground;
}

// One pixel's update; returns its mask value. A count above the components
// in use (a record lowered them) is taken as that many, so no slot outside
// the pixel's own is touched.
uint8_t updatePixel(const Frame& f, const float* P, const Slots& m, uint8_t* count) {
    const int c = std::min(int(*count), f.components);
    bool matched = false;
    bool background = false;
    float total = 0.0f;
    int bound = c;
    for (int k = 0; k < bound; ++k) {
        float w = m.weight(k) * f.oneMinusAlpha - f.decrement;
        int s = 0;
        if (!matched) {
            float* mk = m.mean(k);
            const float d0 = mk[0] - P[0];
            const float d1 = mk[1] - P[1];
            const float d2 = mk[2] - P[2];
            const float D = (d0 * d0 + d1 * d1) + d2 * d2;
            const float v = m.variance(k);
            if (total < f.backgroundRatio && f.backgroundThreshold * v > D) background = true;
            if (f.matchThreshold * v > D) {
                matched = true;
                w = w + f.alpha;
                const float rho = f.alpha / w;
                mk[0] = mk[0] - rho * d0;
                mk[1] = mk[1] - rho * d1;
                mk[2] = mk[2] - rho * d2;
                float vn = v + rho * (D - v);
                if (!(vn > f.minVariance)) vn = f.minVariance;
                if (!(vn < f.maxVariance)) vn = f.maxVariance;
                m.variance(k) = vn;
                s = m.moveUp(k, w);
            }
        }
        // A pruned component keeps its slot with weight 0 and ends the
        // visit one component earlier.
        if (f.decrement > w) {
            w = 0.0f;
            --bound;
        }
        m.weight(k - s) = w;
        total = total + w;
    }

    // Weights that add up to 0 (every visited component pruned) stay as
    // they are: 0 / 0 would leave NaN weights that no later frame removes.
    if (c > 0 && bound > 0 && total != 0.0f) {
        const int grouped = bound / Fgmm8uC3::reciprocalGroup * Fgmm8uC3::reciprocalGroup;
        if (grouped > 0) {
            const float r = refinedReciprocal(total);
            for (int k = 0; k < grouped; ++k) m.weight(k) = m.weight(k) * r;
        }
        for (int k = grouped; k < bound; ++k) m.weight(k) = m.weight(k) / total;
    }

    int n = c;
    if (!matched) {
        // A full pixel gives up its last (lightest) component.
        const int slot = c == f.components ? f.components - 1 : c;
        n = slot + 1;
        if (n == 1) {
            m.weight(slot) = 1.0f;
        } else {
            m.weight(slot) = f.alpha;
            for (int k = 0; k < n - 1; ++k) m.weight(k) = m.weight(k) * f.oneMinusAlpha;
        }
        float* mk = m.mean(slot);
        mk[0] = P[0];
        mk[1] = P[1];
        mk[2] = P[2];
        m.variance(slot) = f.initialVariance;
        m.moveUp(slot, f.alpha);
    }
    *count = uint8_t(n);

    if (background) return Fgmm8uC3::background;
    if (f.shadowDetection == 0) return Fgmm8uC3::foreground;
    return shadowOrForeground(f, P, m, n);
}

// v clamped to 0..255 and rounded to the nearest integer, ties to even, by
// integer steps that do not depend on the rounding mode: (trunc(2v) + 1) / 2,
// less one where that is odd and v lay exactly halfway. NaN gives 0.
inline uint8_t channelByte(float v) {
    if (v > Fgmm8uC3::maxChannel) v = Fgmm8uC3::maxChannel;
    if (v < 0.0f) v = 0.0f;
    if (v != v) return 0;
    int32_t n = (int32_t(v + v) + 1) >> 1;
    if ((n & 1) != 0 && float(n) - 0.5f == v) --n;
    return uint8_t(n);
}

// The weighted mean of the heaviest components up to backgroundRatio.
void backgroundPixel(const FGMMModelState& st, const Slots& m, int count, uint8_t* out) {
    const int c = std::min(count, st.componentCount);
    float tot = 0.0f;
    float s[Fgmm8uC3::channels] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < c; ++k) {
        const float w = m.weight(k);
        tot = tot + w;
        for (int ch = 0; ch < Fgmm8uC3::channels; ++ch) s[ch] = s[ch] + m.mean(k)[ch] * w;
        if (tot > st.backgroundRatio) break;
    }
    const float inv = 1.0f / tot;
    for (int ch = 0; ch < Fgmm8uC3::channels; ++ch) out[ch] = channelByte(s[ch] * inv);
}

Slots slotsOf(float* means, float* pairs, int64_t components, int64_t p) {
    const int64_t first = p * components;
    return {means + first * Fgmm8uC3::meanFloats, pairs + first * Fgmm8uC3::pairFloats};
}

bool sameRoi(const FGMMModelState& st, ImageSize roi) { return st.width == roi.width && st.height == roi.height; }

// Addresses as numbers: a foreign block's pointers may point anywhere.
std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// True where Init built this model in this very block. The state is found
// from the block's address and holds the addresses of its areas: a block
// copied or moved since Init (its pointers lead into the old block, or the
// state lies at another distance from the new start), or one that Init never
// built, fails here before anything is read through a pointer or written.
// The recorded ROI, capacity and components in use are checked too, since
// they fix every area's extent.
template <class Form>
bool builtHere(const FGMMModelState& st) {
    Layout l;
    if (checkModel<Form>(ImageSize{st.width, st.height}, st.componentCapacity, &l) != StatusOk) return false;
    if (st.componentCount < 1 || st.componentCount > st.componentCapacity) return false;
    std::uintptr_t area = addressOf(&st) + kFGMMHeaderBytes;
    if (addressOf(st.rowScratch) != area) return false;
    area += std::uintptr_t(l.scratch);
    if (addressOf(st.componentMeans) != area) return false;
    area += std::uintptr_t(l.means);
    if (addressOf(st.weightVariance) != area) return false;
    area += std::uintptr_t(l.pairs);
    return addressOf(st.pixelComponentCounts) == area;
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

template <class Form>
StatusCode sizeEntry(ImageSize roi, int capacity, int* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    Layout l;
    const StatusCode s = checkModel<Form>(roi, capacity, &l);
    if (s != StatusOk) return s;
    *pSize = int(l.total);
    return StatusOk;
}

template <class Form>
StatusCode initEntry(ImageSize roi, int capacity, const FGMMParams* pParams, uint8_t* pBlock) {
    if (pParams == nullptr || pBlock == nullptr) return StatusNullPointer;
    Layout l;
    const StatusCode s = checkModel<Form>(roi, capacity, &l);
    if (s != StatusOk) return s;

    zero_8u(pBlock, int(l.total));
    FGMMModelState* st = fgmmState(pBlock);
    uint8_t* area = reinterpret_cast<uint8_t*>(st) + kFGMMHeaderBytes;
    st->rowScratch = reinterpret_cast<float*>(area);
    area += l.scratch;
    st->componentMeans = reinterpret_cast<float*>(area);
    area += l.means;
    st->weightVariance = reinterpret_cast<float*>(area);
    area += l.pairs;
    st->pixelComponentCounts = area;
    copyParams(st, *pParams);
    st->componentCount = capacity;
    st->componentCapacity = capacity;
    st->frameCount = 0;
    st->width = roi.width;
    st->height = roi.height;
    return StatusOk;
}

template <class Form>
StatusCode foregroundEntry(const uint8_t* pSrc, int srcStep, uint8_t* pMask, int maskStep, ImageSize roi,
                           uint8_t* pBlock, const FGMMParams* pParams, double rate) {
    if (pSrc == nullptr || pMask == nullptr || pBlock == nullptr) return StatusNullPointer;
    if (srcStep <= 0 || maskStep <= 0 || srcStep < Form::channels * roi.width || maskStep < int64_t(roi.width))
        return StatusBadStep;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    FGMMModelState* st = fgmmState(pBlock);
    if (!builtHere<Form>(*st)) return StatusBadSpec;
    if (!sameRoi(*st, roi)) return StatusBadSize;
    if (pParams != nullptr && (pParams->componentCount < 1 || pParams->componentCount > st->componentCapacity))
        return StatusBadArgument;

    if (pParams != nullptr) {
        copyParams(st, *pParams);
        st->componentCount = pParams->componentCount;
    }
    const uint32_t frames = uint32_t(st->frameCount) + 1u;
    st->frameCount = int32_t(frames);
    const double r = frameRate(rate, frames, st->historyLength);
    const float alpha = float(r);
    const Frame f{alpha,
                  1.0f - alpha,
                  float(r * double(st->complexityReduction)),
                  st->initialVariance,
                  st->minVariance,
                  st->maxVariance,
                  st->backgroundThreshold,
                  st->backgroundRatio,
                  st->matchThreshold,
                  st->shadowMinRatio,
                  st->shadowValue,
                  st->shadowDetection,
                  st->componentCount};

    // The areas in locals: the byte stores of the counts and the mask could
    // otherwise be the header's bytes for the compiler.
    const int64_t w = roi.width;
    const ImageSize row{roi.width, 1};
    const int32_t scratchStep = int32_t(Form::channels * w * int64_t(sizeof(float)));
    float* const scratch = st->rowScratch;
    float* const means = st->componentMeans;
    float* const pairs = st->weightVariance;
    uint8_t* const counts = st->pixelComponentCounts;
    for (int64_t y = 0; y < roi.height; ++y) {
        convert_8u32f_C3R(pSrc + y * srcStep, srcStep, scratch, scratchStep, row);
        uint8_t* maskRow = pMask + y * maskStep;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t p = y * w + x;
            maskRow[x] = updatePixel(f, scratch + Form::channels * x, slotsOf(means, pairs, f.components, p),
                                     counts + p);
        }
    }
    return StatusOk;
}

template <class Form>
StatusCode backgroundEntry(uint8_t* pDst, int dstStep, ImageSize roi, const uint8_t* pBlock) {
    if (pDst == nullptr || pBlock == nullptr) return StatusNullPointer;
    if (dstStep <= 0 || dstStep < Form::channels * roi.width) return StatusBadStep;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const FGMMModelState* st = fgmmState(pBlock);
    if (!builtHere<Form>(*st)) return StatusBadSpec;
    if (!sameRoi(*st, roi)) return StatusBadSize;

    const int64_t w = roi.width;
    for (int64_t y = 0; y < roi.height; ++y) {
        uint8_t* out = pDst + y * dstStep;
        const uint8_t* counts = st->pixelComponentCounts + y * w;
        for (int64_t x = 0; x < w; ++x)
            backgroundPixel(*st, slotsOf(st->componentMeans, st->weightVariance, st->componentCount, y * w + x),
                            counts[x], out + Form::channels * x);
    }
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriFGMMGetBufferSize_8u_C3R(ImageSize roi, int componentCapacity, int* pSize) { return kbr::sizeEntry<kbr::Fgmm8uC3>(roi, componentCapacity, pSize); }
KBR_API StatusCode KBR_CALL kbriFGMMInit_8u_C3R(ImageSize roi, int componentCapacity, const FGMMParams* pParams, uint8_t* pBlock) { return kbr::initEntry<kbr::Fgmm8uC3>(roi, componentCapacity, pParams, pBlock); }
KBR_API StatusCode KBR_CALL kbriFGMMForeground_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pMask, int maskStep, ImageSize roi, uint8_t* pBlock, const FGMMParams* pParams, double rate) { return kbr::foregroundEntry<kbr::Fgmm8uC3>(pSrc, srcStep, pMask, maskStep, roi, pBlock, pParams, rate); }
KBR_API StatusCode KBR_CALL kbriFGMMBackground_8u_C3R(uint8_t* pDst, int dstStep, ImageSize roi, const uint8_t* pBlock) { return kbr::backgroundEntry<kbr::Fgmm8uC3>(pDst, dstStep, roi, pBlock); }
