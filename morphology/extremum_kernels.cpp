// The extremum passes of the process's tier.
#include "morphology/extremum_kernels.h"

#include "morphology/morph_kernels.h"

namespace kbr {
namespace {

// Indices into the two-entry arrays of ExtremumKernelSet, whose pairs list the minimum entry
// (IsMax false) before the maximum, as ExtremumTier::kSet fills them.
constexpr int kMin = 0, kMax = 1;

// The set is fetched from morphKernels() on every call, so these wrappers keep no state of their
// own.
const ExtremumKernelSet& passes() { return morphKernels().extremum; }

}  // namespace

// d[i] becomes the extremum of s[i + k * ch] for k < taps and i < n, where n counts samples (width
// times channels); for taps 3 and ch 4, d[0] = max(s[0], s[4], s[8]), so s must hold n + (taps -
// 1) * ch samples.
void morphRowMax_8u(const uint8_t* s, uint8_t* d, int64_t n, int64_t taps, int64_t ch) {
    passes().row8u[kMax](s, d, n, taps, ch);
}
void morphRowMin_8u(const uint8_t* s, uint8_t* d, int64_t n, int64_t taps, int64_t ch) {
    passes().row8u[kMin](s, d, n, taps, ch);
}
void morphRowMax_16s(const int16_t* s, int16_t* d, int64_t n, int64_t taps, int64_t ch) {
    passes().row16s[kMax](s, d, n, taps, ch);
}
void morphRowMin_16s(const int16_t* s, int16_t* d, int64_t n, int64_t taps, int64_t ch) {
    passes().row16s[kMin](s, d, n, taps, ch);
}
void morphRowMax_16u(const uint16_t* s, uint16_t* d, int64_t n, int64_t taps, int64_t ch) {
    passes().row16u[kMax](s, d, n, taps, ch);
}
void morphRowMin_16u(const uint16_t* s, uint16_t* d, int64_t n, int64_t taps, int64_t ch) {
    passes().row16u[kMin](s, d, n, taps, ch);
}
// The float passes choose their lane type on each call from the caller's MXCSR, so all passes of
// that call compare alike.
void morphRowMax_32f(const float* s, float* d, int64_t n, int64_t taps, int64_t ch) {
    passes().row32f[kMax](s, d, n, taps, ch);
}
void morphRowMin_32f(const float* s, float* d, int64_t n, int64_t taps, int64_t ch) {
    passes().row32f[kMin](s, d, n, taps, ch);
}

// d[i] becomes the extremum of r[k * stride + i] over slots k, with stride in elements: for 3
// slots and stride 64, d[5] combines r[5], r[69] and r[133].
void morphColumnMax_8u(const uint8_t* r, int64_t stride, uint8_t* d, int64_t n, int64_t slots) {
    passes().column8u[kMax](r, stride, d, n, slots);
}
void morphColumnMin_8u(const uint8_t* r, int64_t stride, uint8_t* d, int64_t n, int64_t slots) {
    passes().column8u[kMin](r, stride, d, n, slots);
}
void morphColumnMax_16s(const int16_t* r, int64_t stride, int16_t* d, int64_t n, int64_t slots) {
    passes().column16s[kMax](r, stride, d, n, slots);
}
void morphColumnMin_16s(const int16_t* r, int64_t stride, int16_t* d, int64_t n, int64_t slots) {
    passes().column16s[kMin](r, stride, d, n, slots);
}
void morphColumnMax_16u(const uint16_t* r, int64_t stride, uint16_t* d, int64_t n, int64_t slots) {
    passes().column16u[kMax](r, stride, d, n, slots);
}
void morphColumnMin_16u(const uint16_t* r, int64_t stride, uint16_t* d, int64_t n, int64_t slots) {
    passes().column16u[kMin](r, stride, d, n, slots);
}
void morphColumnMax_32f(const float* r, int64_t stride, float* d, int64_t n, int64_t slots) {
    passes().column32f[kMax](r, stride, d, n, slots);
}
void morphColumnMin_32f(const float* r, int64_t stride, float* d, int64_t n, int64_t slots) {
    passes().column32f[kMin](r, stride, d, n, slots);
}

// src is the window's top-left cell, not its anchor; the steps count floats and are scaled by
// sizeof(float) into maskedPass's byte steps, so 1000 becomes 4000. Cells whose mask byte is 0 are
// skipped.
void morphMaskedMax_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels) {
    passes().masked32f[kMax](src, srcStep, dst, dstStep, count, rows, maskWidth, maskHeight, mask, channels);
}
void morphMaskedMin_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels) {
    passes().masked32f[kMin](src, srcStep, dst, dstStep, count, rows, maskWidth, maskHeight, mask, channels);
}

}  // namespace kbr
