// Inpainting fill: gradients of the known pixels near the hole, normals of the
// distances, and the hole pixels filled in the plan's order. The weighted sums
// run in single precision in a fixed neighbour order (table order inside the
// work box, window raster order near its edge); their last bits are the
// library's defined results, so the estimate is scalar per pixel.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>

#include "core/export.h"
#include "core/memory.h"
#include "distance/inpaint_plan.h"
#include "image/arith.h"
#include "image/copy.h"
#include "kbrcv/distance.h"
#include "kbrcv/morphology.h"

namespace kbr {

namespace {

// Float-to-integer conversions truncate toward zero, saturate and map NaN to
// 0, so no distance or weight reaches an undefined conversion.
inline int32_t truncSaturate(double v, int32_t lo, int32_t hi) {
    if (!(v == v)) return 0;
    if (v <= double(lo)) return lo;
    if (v >= double(hi)) return hi;
    return int32_t(v);
}
inline int16_t toInt16(double v) { return int16_t(truncSaturate(v, INT16_MIN, INT16_MAX)); }

// One axis of the difference rule: method 0 signed, method 1 sums of
// absolute differences.
template <bool kSigned>
inline int32_t axisDiff(bool useBefore, bool useAfter, int32_t before, int32_t at, int32_t after) {
    if constexpr (kSigned) {
        if (useBefore && useAfter) return 2 * (after - before);
        if (useAfter) return after - at;
        if (useBefore) return at - before;
        return 0;
    } else {
        if (useBefore && useAfter) return std::abs(after - at) + std::abs(at - before);
        if (useAfter) return 2 * std::abs(after - at);
        if (useBefore) return 2 * std::abs(at - before);
        return 0;
    }
}

// The work-box view the gradient routines share.
struct GradView {
    const uint8_t* img;  // the work box's origin in the image read
    int64_t step;
    int16_t* grad;
    int64_t gradStride;  // in 16-bit elements
    int32_t W, H;
    int16_t* gradAt(int32_t x, int32_t y, int ch) const { return grad + y * gradStride + int64_t(2) * ch * x; }
    int32_t pix(int32_t x, int32_t y, int ch, int c) const { return img[y * step + int64_t(ch) * x + c]; }
};

// Rewrites both components of G at every pixel where pMask is non-zero,
// a neighbour counting where it lies in the box and `usable` allows it.
template <bool kSigned, int kCh, class Usable>
void maskedGradients(const GradView& g, const uint8_t* pMask, int64_t maskStride, Usable usable) {
    for (int32_t y = 0; y < g.H; ++y) {
        for (int32_t x = 0; x < g.W; ++x) {
            if (pMask[y * maskStride + x] == 0) continue;
            const bool l = x > 0 && usable(x - 1, y), r = x + 1 < g.W && usable(x + 1, y);
            const bool u = y > 0 && usable(x, y - 1), d = y + 1 < g.H && usable(x, y + 1);
            int16_t* G = g.gradAt(x, y, kCh);
            for (int c = 0; c < kCh; ++c) {
                const int32_t at = g.pix(x, y, kCh, c);
                G[2 * c] = int16_t(axisDiff<kSigned>(l, r, l ? g.pix(x - 1, y, kCh, c) : 0, at,
                                                     r ? g.pix(x + 1, y, kCh, c) : 0));
                G[2 * c + 1] = int16_t(axisDiff<kSigned>(u, d, u ? g.pix(x, y - 1, kCh, c) : 0, at,
                                                         d ? g.pix(x, y + 1, kCh, c) : 0));
            }
        }
    }
}

template <bool kSigned, int kCh>
void ringGradients(const GradView& g, const uint8_t* pRing, int64_t ringStride) {
    maskedGradients<kSigned, kCh>(g, pRing, ringStride, [](int32_t, int32_t) { return true; });
}

template <bool kSigned, int kCh>
void boundaryGradients(const GradView& g, const uint8_t* pBoundary, int64_t boundaryStride, const uint8_t* pHole,
                       int64_t holeStride) {
    maskedGradients<kSigned, kCh>(g, pBoundary, boundaryStride,
                                  [&](int32_t x, int32_t y) { return pHole[y * holeStride + x] == 0; });
}

// After p = (x, y) is filled: both components at p from its known
// neighbours, and at each four-neighbour n the component along the axis
// through p, from the pixel f beyond n when it is known, else one-sided when
// n is known.
template <bool kSigned, int kCh>
void updateGradients(const GradView& g, const uint8_t* K, int64_t kStride, int32_t y, int32_t x) {
    auto known = [&](int32_t qx, int32_t qy) {
        return qx >= 0 && qx < g.W && qy >= 0 && qy < g.H && K[qy * kStride + qx] == 0;
    };
    {
        const bool l = known(x - 1, y), r = known(x + 1, y), u = known(x, y - 1), d = known(x, y + 1);
        int16_t* G = g.gradAt(x, y, kCh);
        for (int c = 0; c < kCh; ++c) {
            const int32_t at = g.pix(x, y, kCh, c);
            G[2 * c] = int16_t(axisDiff<kSigned>(l, r, l ? g.pix(x - 1, y, kCh, c) : 0, at,
                                                 r ? g.pix(x + 1, y, kCh, c) : 0));
            G[2 * c + 1] = int16_t(axisDiff<kSigned>(u, d, u ? g.pix(x, y - 1, kCh, c) : 0, at,
                                                     d ? g.pix(x, y + 1, kCh, c) : 0));
        }
    }
    // (step along the axis, component index): above, left, right, below.
    constexpr int32_t kDirs[4][3] = {{0, -1, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    for (const auto& dir : kDirs) {
        const int32_t nx = x + dir[0], ny = y + dir[1], fx = x + 2 * dir[0], fy = y + 2 * dir[1];
        if (nx < 0 || nx >= g.W || ny < 0 || ny >= g.H) continue;
        const bool farKnown = known(fx, fy), nearKnown = K[ny * kStride + nx] == 0;
        if (!farKnown && !nearKnown) continue;
        const bool towardNegative = dir[0] + dir[1] < 0;  // n above or left of p
        int16_t* G = g.gradAt(nx, ny, kCh) + dir[2];
        for (int c = 0; c < kCh; ++c) {
            const int32_t ip = g.pix(x, y, kCh, c), in = g.pix(nx, ny, kCh, c);
            int32_t value;
            if (farKnown) {
                const int32_t iff = g.pix(fx, fy, kCh, c);
                if constexpr (kSigned) value = towardNegative ? 2 * (ip - iff) : 2 * (iff - ip);
                else value = std::abs(ip - in) + std::abs(in - iff);
            } else {
                if constexpr (kSigned) value = towardNegative ? ip - in : in - ip;
                else value = 2 * std::abs(ip - in);
            }
            G[2 * c] = int16_t(value);
        }
    }
}

}  // namespace

void gradientMasked_32f16s_C1RSfs(const float* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep,
                                  const uint8_t* pMask, int32_t maskStep, ImageSize workSize, int scaleFactor) {
    const double full = std::ldexp(1.0, -scaleFactor);  // one-sided differences
    const double half = full * 0.5;                     // central differences
    const float fullF = float(full), halfF = float(half);
    const int32_t W = workSize.width, H = workSize.height;
    auto F = [&](int32_t x, int32_t y) {
        return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pSrc) + int64_t(y) * srcStep)[x];
    };
    for (int32_t y = 0; y < H; ++y) {
        int16_t* out = reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(pDst) + int64_t(y) * dstStep);
        for (int32_t x = 0; x < W; ++x) {
            if (pMask[int64_t(y) * maskStep + x] == 0) continue;
            // x in double precision, y in single, as the two were defined.
            double nx = 0.0;
            if (W > 1) {
                if (x == 0) nx = double(F(1, y) - F(0, y)) * full;
                else if (x == W - 1) nx = double(F(W - 1, y) - F(W - 2, y)) * full;
                else nx = double(F(x + 1, y) - F(x - 1, y)) * half;
            }
            float ny = 0.0f;
            if (H > 1) {
                if (y == 0) ny = (F(x, 1) - F(x, 0)) * fullF;
                else if (y == H - 1) ny = (F(x, H - 1) - F(x, H - 2)) * fullF;
                else ny = (F(x, y + 1) - F(x, y - 1)) * halfF;
            }
            out[2 * x] = toInt16(nx);
            out[2 * x + 1] = toInt16(double(ny));
        }
    }
}

namespace {

constexpr float kWeightStart = 1e-30f;
constexpr float kFallbackThreshold = 1e-4f;
constexpr float kZeroCross = 1e-6f;
constexpr float kZeroDot = 2.5e-25f;
constexpr float kNormalScale = 0.000244140625f;  // 2^-12
constexpr float kHalfSingle = 0.5f;
constexpr double kHalfDouble = 0.5;
constexpr float kFallbackScale = 255.0f;
constexpr double kNormGuard = 1e-20;
constexpr int kNormalScaleFactor = -12;
constexpr uint8_t kHoleValue = 255;

// Everything an estimate reads, in work-box coordinates.
struct FillView {
    const InpaintPlan* plan;
    GradView g;                // over the destination
    uint8_t* dstBox;           // the destination's work-box origin
    int64_t dstStep;
    const uint8_t* K;
    int64_t kStride;
    const float* F;
    int64_t fStride;           // in elements
    const int16_t* N;
    int64_t nStride;           // in elements
    int32_t R;
    float R2;
};

// The neighbour set of p: table entries inside, the clipped window near the
// box edge; `visit(dx, dy, tableEntry or nullptr)` in the defined order.
template <class Visit>
void forEachNeighbour(const FillView& v, int32_t x, int32_t y, bool interior, Visit visit) {
    const InpaintPlan* plan = v.plan;
    if (interior) {
        const uint8_t* k = v.K + y * v.kStride + x;
        for (int32_t i = 0; i < plan->neighbourCount; ++i) {
            const InpaintNeighbour& e = plan->pNeighbours[i];
            if (k[e.maskOffset] != 0) continue;
            visit(-e.negDx, -e.negDy, &e);
        }
        return;
    }
    const int32_t xs = x - v.R < 0 ? 0 : x - v.R, xe = x + v.R > v.g.W - 1 ? v.g.W - 1 : x + v.R;
    const int32_t ys = y - v.R < 0 ? 0 : y - v.R, ye = y + v.R > v.g.H - 1 ? v.g.H - 1 : y + v.R;
    for (int32_t qy = ys; qy <= ye; ++qy) {
        for (int32_t qx = xs; qx <= xe; ++qx) {
            if (v.K[qy * v.kStride + qx] != 0) continue;
            const int32_t dx = qx - x, dy = qy - y;
            if (float(dx * dx + dy * dy) > v.R2) continue;
            visit(dx, dy, static_cast<const InpaintNeighbour*>(nullptr));
        }
    }
}

// The fallback over the known four-neighbours of p (above, left, right,
// below) for channels c0 .. c1 - 1 and their common weight sum.
template <int kCh>
void fallback(const FillView& v, int32_t x, int32_t y, bool interior, int c0, int c1, float* S, float& W) {
    constexpr int32_t kFour[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
    int32_t sum[kCh] = {};
    for (const auto& o : kFour) {
        const int32_t qx = x + o[0], qy = y + o[1];
        if (qx < 0 || qx >= v.g.W || qy < 0 || qy >= v.g.H) continue;
        if (v.K[qy * v.kStride + qx] != 0) continue;
        for (int c = c0; c < c1; ++c) {
            const int32_t value = v.g.pix(qx, qy, kCh, c);
            if (interior) sum[c] += value;
            else S[c] += float(value);
        }
        W += interior ? kFallbackScale : 1.0f;
    }
    if (interior) {
        for (int c = c0; c < c1; ++c) S[c] = float(sum[c]) * kFallbackScale;
    }
}

template <int kCh>
void estimateQuintic(const FillView& v, int32_t x, int32_t y, bool interior, uint8_t* out) {
    for (int c = 0; c < kCh; ++c) {
        float W = kWeightStart, S[kCh] = {};
        forEachNeighbour(v, x, y, interior, [&](int32_t dx, int32_t dy, const InpaintNeighbour* e) {
            const int32_t qx = x + dx, qy = y + dy;
            const int16_t* G = v.g.gradAt(qx, qy, kCh) + 2 * c;
            const int32_t gx = G[0], gy = G[1];
            const float cross = float(std::abs(dx * gy - dy * gx));
            const float norm2 = float(gx * gx + gy * gy);
            float w;
            if (e != nullptr) {
                const float a = cross == 0.0f ? kZeroCross : cross / std::sqrt(norm2);
                w = e->weight * a;
            } else {
                const float d2 = float(dx * dx + dy * dy);
                const float a = cross == 0.0f ? kZeroCross : cross / std::sqrt(norm2 * d2);
                // One channel divides; three channels multiply by the reciprocal.
                if constexpr (kCh == 1) w = a / (d2 * d2 + 1.0f);
                else w = a * (1.0f / (d2 * d2 + 1.0f));
            }
            W += w;
            S[c] += w * float(v.g.pix(qx, qy, kCh, c));
        });
        if (W < kFallbackThreshold) fallback<kCh>(v, x, y, interior, c, c + 1, S, W);
        out[c] = uint8_t(truncSaturate(double(S[c] / W + kHalfSingle), 0, 255));
    }
}

template <int kCh>
void estimateCubic(const FillView& v, int32_t x, int32_t y, bool interior, uint8_t* out) {
    const int16_t* Np = v.N + y * v.nStride + 2 * int64_t(x);
    const int32_t nx = Np[0], ny = Np[1];
    const float fp = v.F[y * v.fStride + x];
    float W = kWeightStart, S[kCh] = {}, gx[kCh] = {}, gy[kCh] = {};
    forEachNeighbour(v, x, y, interior, [&](int32_t dx, int32_t dy, const InpaintNeighbour* e) {
        const int32_t qx = x + dx, qy = y + dy;
        const float dot = float(nx * -dx + ny * -dy);
        const float D = std::fabs(dot) < kZeroDot ? kZeroDot : dot;
        const float level = kNormalScale / (std::fabs(v.F[qy * v.fStride + qx] - fp) + 1.0f);
        float w;
        if (e != nullptr) {
            w = std::fabs((level * e->weight) * D);
        } else {
            const float d2 = float(dx * dx + dy * dy);
            w = std::fabs((level / (d2 * std::sqrt(d2))) * D);
        }
        W += w;
        const int16_t* G = v.g.gradAt(qx, qy, kCh);
        for (int c = 0; c < kCh; ++c) {
            S[c] += w * float(v.g.pix(qx, qy, kCh, c));
            gx[c] -= (float(G[2 * c]) * float(-dx)) * w;
            gy[c] -= (float(G[2 * c + 1]) * float(-dy)) * w;
        }
    });
    if (W < kFallbackThreshold) {
        fallback<kCh>(v, x, y, interior, 0, kCh, S, W);
        for (int c = 0; c < kCh; ++c) gx[c] = gy[c] = 0.0f;
    }
    for (int c = 0; c < kCh; ++c) {
        const double gxd = gx[c], gyd = gy[c];
        const float norm = float(std::sqrt(gxd * gxd + gyd * gyd));
        const double t = double(gx[c] + gy[c]) / (double(norm) + kNormGuard) + kHalfDouble + double(S[c] / W);
        out[c] = uint8_t(truncSaturate(t, 0, 255));
    }
}

// The forms: channels and the copy of the whole ROI.
struct InpaintForm1 {
    static constexpr int kChannels = 1;
    static constexpr auto copy = copy_8u_C1R;
};
struct InpaintForm3 {
    static constexpr int kChannels = 3;
    static constexpr auto copy = copy_8u_C3R;
};

template <bool kSigned, int kCh>
void fillHole(const InpaintPlan* plan, const uint8_t* srcBox, int64_t srcStep, uint8_t* dstBox, int64_t dstStep,
              uint8_t* pBuffer) {
    const int32_t W = plan->boxWidth, H = plan->boxHeight;
    const ImageSize work{W, H};
    const int32_t ms = plan->maskStride;
    uint8_t* K = plan->pKnown;
    // Ring: known pixels whose (2R + 1)-square meets the hole.
    kbriDilateBorder_8u_C1R(plan->pHole, ms, K, ms, work, BorderRepeatEdge, 0, plan->pSquareSpec, pBuffer);
    sub_8u_C1RSfs(plan->pHole, ms, K, ms, K, ms, work, 0);
    const GradView fromSrc{srcBox, srcStep, plan->pGrad, plan->gradStride / 2, W, H};
    ringGradients<kSigned, kCh>(fromSrc, K, ms);
    // Boundary: known pixels with a hole pixel among their four neighbours.
    kbriDilateBorder_8u_C1R(plan->pHole, ms, K, ms, work, BorderRepeatEdge, 0, plan->pCrossSpec, pBuffer);
    sub_8u_C1RSfs(plan->pHole, ms, K, ms, K, ms, work, 0);
    boundaryGradients<kSigned, kCh>(fromSrc, K, ms, plan->pHole, ms);
    if constexpr (kSigned) {
        gradientMasked_32f16s_C1RSfs(plan->pDist, plan->distStride, plan->pNormal, plan->normalStride, plan->pHole, ms,
                                     work, kNormalScaleFactor);
    }
    copy_8u_C1R(plan->pHole, ms, K, ms, work);

    const int32_t R = int32_t(std::trunc(plan->radius));
    const FillView v{plan, GradView{dstBox, dstStep, plan->pGrad, plan->gradStride / 2, W, H}, dstBox, dstStep, K, ms,
                     plan->pDist, plan->distStride / 4, plan->pNormal, plan->normalStride / 2, R, float(R * R)};
    for (int32_t k = 0; k < plan->count; ++k) {
        const uint64_t i = std::bit_cast<uint64_t>(plan->pOrder[k]) & kInpaintIndexMask;
        const int32_t x = int32_t(i % uint64_t(W)), y = int32_t(i / uint64_t(W));
        const bool interior = x - R >= 0 && x + R <= W - 1 && y - R >= 0 && y + R <= H - 1;
        uint8_t* out = dstBox + y * dstStep + int64_t(kCh) * x;
        if constexpr (kSigned) estimateCubic<kCh>(v, x, y, interior, out);
        else estimateQuintic<kCh>(v, x, y, interior, out);
        K[int64_t(y) * ms + x] = 0;
        updateGradients<kSigned, kCh>(v.g, K, ms, y, x);
    }
}

template <class Form>
StatusCode inpaintFill(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, ImageSize roi,
                       const InpaintPlan* pPlan, uint8_t* pBuffer) {
    constexpr int kCh = Form::kChannels;
    if (pSrc == nullptr || pDst == nullptr || pPlan == nullptr) return StatusNullPointer;
    const InpaintPlan header = loadPlan(pPlan);
    const InpaintPlan* const plan = &header;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (roi.width != plan->roiWidth || roi.height != plan->roiHeight) return StatusBadSize;
    // A plan of the other channel count sizes its gradient image for it.
    if (plan->channels != kCh) return StatusBadNumChannels;
    const int64_t rowBytes = int64_t(roi.width) * kCh;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (plan->count != 0 && pBuffer == nullptr) return StatusNullPointer;
    // The plan points into its own block (and its morphology specs live
    // there): a plan copied or moved after Init would send every pass,
    // the dilations included, into memory that is no longer the plan's.
    if (!inpaintPlanInPlace(pPlan, header)) return StatusBadSpec;

    Form::copy(pSrc, srcStep, pDst, dstStep, roi);
    if (plan->count < 1) return StatusOk;
    // The destination offsets for this call's step; addresses themselves are
    // formed in 64 bits, since dy x dstStep may leave 32.
    for (int32_t i = 0; i < plan->neighbourCount; ++i) {
        InpaintNeighbour& e = plan->pNeighbours[i];
        e.dstOffset = int32_t(uint32_t(int64_t(-e.negDy) * dstStep + int64_t(kCh) * -e.negDx));
    }
    zero_8u(reinterpret_cast<uint8_t*>(plan->pGrad),
            int32_t(int64_t(plan->boxHeight) * (int64_t(plan->gradStride) + plan->normalStride)));
    const int64_t boxOffset = int64_t(kCh) * plan->x0;
    const uint8_t* srcBox = pSrc + int64_t(plan->y0) * srcStep + boxOffset;
    uint8_t* dstBox = pDst + int64_t(plan->y0) * dstStep + boxOffset;
    if (plan->method == InpaintMethodCubicWeight) fillHole<true, kCh>(plan, srcBox, srcStep, dstBox, dstStep, pBuffer);
    else fillHole<false, kCh>(plan, srcBox, srcStep, dstBox, dstStep, pBuffer);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One export per line: NAME is its full name, FORM its record.
#define KBR_INPAINT_EXPORT(NAME, FORM)                                                                          \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,              \
                                     ImageSize roiSize, InpaintPlan* pPlan, uint8_t* pBuffer) {                 \
        return kbr::inpaintFill<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, pPlan, pBuffer);              \
    }

KBR_INPAINT_EXPORT(kbriInpaint_8u_C1R, InpaintForm1)
KBR_INPAINT_EXPORT(kbriInpaint_8u_C3R, InpaintForm3)

#undef KBR_INPAINT_EXPORT
