// Reference of the Gaussian-mixture background model: flat arrays with the
// stride of the components in use, every pixel updated by the model's rules
// in their written order, in single precision (build without contraction).
// Used by the tests and the fuzz target.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kbrcv.h"
#include "support/estimates.h"

namespace fgmmtest {

// Holds every pixel's components and advances them one frame at a time; background then reads the
// same state.
struct RefModel {
    // capacity sizes the arrays; K, the count in use, is the stride of every slot index and can
    // change per frame.
    int w = 0, h = 0, capacity = 0, K = 0;
    uint32_t frames = 0;
    FGMMParams p{};
    // pairs holds each slot's weight, then its variance.
    std::vector<float> means, pairs;  // 3 and 2 floats per slot
    // Components in use per pixel, capped at K when read.
    std::vector<uint8_t> counts;
    // The weights the last frame normalised through the reciprocal estimate
    // and left at that (the pixel matched a component): slot and exact
    // quotient w_k / total.
    struct Normalised {
        int64_t px;
        int k;
        double exact;
    };
    std::vector<Normalised> normalised;

    // Every count starts at 0, so on the first frame each pixel gets a new component.
    RefModel(int width, int height, int cap, const FGMMParams& params)
        : w(width), h(height), capacity(cap), K(cap), p(params) {
        means.assign(size_t(cap) * w * h * 3, 0.0f);
        pairs.assign(size_t(cap) * w * h * 2, 0.0f);
        counts.assign(size_t(w) * h, 0);
    }

    // Slot k of pixel p0 is at index p0 * K + k.
    float& weight(int64_t p0, int k) { return pairs[size_t((p0 * K + k) * 2)]; }
    float& var(int64_t p0, int k) { return pairs[size_t((p0 * K + k) * 2 + 1)]; }
    float* mean(int64_t p0, int k) { return &means[size_t((p0 * K + k) * 3)]; }
    // Moves a whole component, its weight, variance and three means.
    void swapSlots(int64_t px, int a, int b) {
        std::swap(weight(px, a), weight(px, b));
        std::swap(var(px, a), var(px, b));
        for (int c = 0; c < 3; ++c) std::swap(mean(px, a)[c], mean(px, b)[c]);
    }

    // An estimate refined by one step rather than 1 / t, so it can differ from the exact quotient
    // in the last bits; normalised keeps the exact quotient for comparison.
    static float reciprocal(float t) { return kbrtest::estimate::reciprocalStep(t, kbrtest::estimate::rcpEstimate(t)); }

    // src: 3 bytes a pixel; mask: one.
    void frame(const uint8_t* src, int64_t srcStep, uint8_t* mask, int64_t maskStep, const FGMMParams* rec,
               double rate) {
        if (rec) {
            p = *rec;
            K = rec->componentCount;
        }
        ++frames;
        normalised.clear();
        // A negative or NaN rate, or the first frame, uses 1 / min(2 * frames, historyLength), at
        // least 1: with a historyLength of 500 the first frame uses 1/2.
        if (!(rate >= 0.0) || frames <= 1) {
            uint32_t m = std::min(2u * frames, uint32_t(p.historyLength));
            if (m == 0) m = 1;
            rate = 1.0 / double(m);
        }
        const float alpha = float(rate);
        const float oma = 1.0f - alpha;
        // Taken from each weight every frame, on top of the (1 - alpha) decay.
        const float dec = float(rate * double(p.complexityReduction));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int64_t px = int64_t(y) * w + x;
                float P[3];
                for (int c = 0; c < 3; ++c) P[c] = float(src[y * srcStep + 3 * x + c]);
                const int c0 = std::min<int>(counts[size_t(px)], K);
                bool matched = false, bg = false;
                float total = 0.0f;
                // Each weight that falls below dec is zeroed and lowers bound by one, so the loop
                // and the normalisation stop one slot earlier.
                int bound = c0;
                for (int k = 0; k < bound; ++k) {
                    float wk = weight(px, k) * oma - dec;
                    int s = 0;
                    // Only the first component within matchThreshold * variance is updated; the
                    // later ones only decay.
                    if (!matched) {
                        float* m = mean(px, k);
                        const float d[3] = {m[0] - P[0], m[1] - P[1], m[2] - P[2]};
                        // Summed in this order and kept in single precision, so the rounding
                        // matches the build without contraction.
                        const float D = (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
                        const float v = var(px, k);
                        // Background if a component close enough comes before the weights summed
                        // so far reach backgroundRatio.
                        if (total < p.backgroundRatio && p.backgroundThreshold * v > D) bg = true;
                        if (p.matchThreshold * v > D) {
                            matched = true;
                            wk = wk + alpha;
                            const float rho = alpha / wk;
                            for (int c = 0; c < 3; ++c) m[c] = m[c] - rho * d[c];
                            // A NaN variance fails the first test and takes minVariance.
                            float vn = v + rho * (D - v);
                            if (!(vn > p.minVariance)) vn = p.minVariance;
                            if (!(vn < p.maxVariance)) vn = p.maxVariance;
                            var(px, k) = vn;
                            // The matched component moves forward past every earlier weight not
                            // greater than its own, ties included; s counts the moves, so its
                            // weight is written at k - s.
                            while (k - s > 0 && !(weight(px, k - s - 1) > wk)) {
                                swapSlots(px, k - s - 1, k - s);
                                ++s;
                            }
                        }
                    }
                    if (dec > wk) {
                        wk = 0.0f;
                        --bound;
                    }
                    weight(px, k - s) = wk;
                    total = total + wk;
                }
                // Nothing is normalised when no component is left or the weights sum to 0, which
                // avoids 0 / 0.
                if (c0 > 0 && bound > 0 && total != 0.0f) {  // 0 / 0 is not taken
                    // Whole groups of eight slots use the estimated reciprocal and the rest divide
                    // exactly: a bound of 11 gives g = 8, and slots 8 to 10 divide by total.
                    const int g = bound / 8 * 8;
                    const float r = reciprocal(total);
                    // Recorded before the weights are scaled, and only when a component matched.
                    if (matched)
                        for (int k = 0; k < g; ++k)
                            normalised.push_back({px, k, double(weight(px, k)) / double(total)});
                    for (int k = 0; k < bound; ++k)
                        weight(px, k) = k < g ? weight(px, k) * r : weight(px, k) / total;
                }
                int n = c0;
                if (!matched) {
                    // A full pixel replaces its last slot; otherwise the new component is
                    // appended.
                    const int slot = c0 == K ? K - 1 : c0;
                    n = c0 == K ? K : c0 + 1;
                    if (n == 1) weight(px, slot) = 1.0f;
                    else {
                        weight(px, slot) = alpha;
                        // Older weights shrink by (1 - alpha) so that, with the new weight alpha,
                        // their sum keeps its scale.
                        for (int k = 0; k <= n - 2; ++k) weight(px, k) = weight(px, k) * oma;
                    }
                    for (int c = 0; c < 3; ++c) mean(px, slot)[c] = P[c];
                    var(px, slot) = p.initialVariance;
                    // The new component moves forward past weights not greater than alpha.
                    for (int j = slot; j > 0 && !(weight(px, j - 1) > alpha); --j) swapSlots(px, j - 1, j);
                }
                counts[size_t(px)] = uint8_t(n);
                // 255 for foreground, 0 for background, shadowValue for a shadow.
                uint8_t out = 255;
                if (bg) out = 0;
                else if (p.shadowDetection != 0) {
                    float tw = 0.0f;
                    for (int i = 0; i < n; ++i) {
                        const float* m = mean(px, i);
                        const float num = (P[0] * m[0] + P[1] * m[1]) + P[2] * m[2];
                        const float den = (m[0] * m[0] + m[1] * m[1]) + m[2] * m[2];
                        // A black mean ends the shadow search.
                        if (den == 0.0f) break;
                        // Shadow only when the brightness ratio num / den lies between
                        // shadowMinRatio and 1.
                        if (num <= den && num >= p.shadowMinRatio * den) {
                            const float a = num / den;
                            const float e0 = a * m[0] - P[0], e1 = a * m[1] - P[1], e2 = a * m[2] - P[2];
                            const float e = (e0 * e0 + e1 * e1) + e2 * e2;
                            // The threshold is scaled by a squared, multiplied in this order.
                            if (((p.backgroundThreshold * var(px, i)) * a) * a > e) {
                                out = p.shadowValue;
                                break;
                            }
                        }
                        tw = tw + weight(px, i);
                        // Only the components up to the one that takes the weight sum past
                        // backgroundRatio are tried.
                        if (tw > p.backgroundRatio) break;
                    }
                }
                mask[y * maskStep + x] = out;
            }
    }

    // Clamps to [0, 255] with NaN giving 0, then rounds half to even: 2.5 gives (5 + 1) >> 1 = 3,
    // odd and exactly halfway, so 2; 3.5 gives 4; 1.2 gives 1.
    static uint8_t toByte(float v) {
        v = v > 255.0f ? 255.0f : v;
        v = v < 0.0f ? 0.0f : v;
        if (std::isnan(v)) return 0;
        int n = (int(std::trunc(2.0f * v)) + 1) >> 1;
        if ((n & 1) && float(n) - 0.5f == v) --n;
        return uint8_t(n);
    }

    // Writes each pixel's weighted mean of its leading components, stopping once the weight sum
    // passes backgroundRatio.
    void background(uint8_t* dst, int64_t dstStep) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int64_t px = int64_t(y) * w + x;
                float tot = 0.0f, s[3] = {0.0f, 0.0f, 0.0f};
                for (int k = 0; k < std::min<int>(counts[size_t(px)], K); ++k) {
                    const float wk = weight(px, k);
                    tot = tot + wk;
                    for (int c = 0; c < 3; ++c) s[c] = s[c] + mean(px, k)[c] * wk;
                    if (tot > p.backgroundRatio) break;
                }
                // Multiplies by the reciprocal rather than dividing; a pixel with no component
                // gives 0 * inf, NaN, which toByte turns into 0.
                const float inv = 1.0f / tot;
                for (int c = 0; c < 3; ++c) dst[y * dstStep + 3 * x + c] = toByte(s[c] * inv);
            }
    }
};

}  // namespace fgmmtest
