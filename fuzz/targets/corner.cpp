// The structure-tensor measures: the Harris response (32f and 8u32f), line
// suppression, the minimal eigenvalue and the eigenvalues and eigenvectors
// (32f and 8u32f, plain and Border), with the buffers of their size
// queries; windows wider than the region, every border word, thresholds of
// any value, source and destination one image.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

// run sends the five 32f forms to call<float> and all others to call<uint8_t>. isEigen and
// isValsVecs compare against MinEigen32f and EigenVV32f, so this order must hold.
enum Function {
    Harris32f,
    Harris8u,
    LineSuppression,
    MinEigen32f,
    MinEigen8u,
    MinEigenBorder32f,
    MinEigenBorder8u,
    EigenVV32f,
    EigenVV8u,
    EigenVVBorder32f,
    EigenVVBorder8u,
    kFunctions
};

// kSeeds lists these members positionally, so each seed row must follow this declaration order.
struct Call {
    int function = 0;
    int env = 0;
    int64_t w = 8, h = 8;
    int filter = 0;  // derivative filter (Harris, line suppression) or kernel type (eigen)
    int mask = 0;    // mask code, or aperture
    int64_t window = 3;
    float k = 0.04f, scale = 1.0f;  // line suppression: k is the threshold
    int border = BorderRepeatEdge;
    float value = 0.0f;
    int queryOther = 0;  // an extra size query of another pixel type or channel count
    int srcStepKind = 0, srcStepPad = 0, dstStepKind = 0, dstStepPad = 0, featureStepKind = 0, featureStepPad = 0;
    int srcLead = 0, dstLead = 0, featureLead = 0, bufferLead = 0;
    int alias = 0;  // 1: source and destination one image; line suppression 2: feature and destination, 3: source and feature
    int nulls = 0;
    int fill = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.function, kFunctions);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.pick(c.filter, 6);
    io.pick(c.mask, 6);
    io.dim(c.window);
    io.real(c.k);
    io.real(c.scale);
    io.border(c.border);
    io.real(c.value);
    io.pick(c.queryOther, 8);
    io.step(c.srcStepKind, c.srcStepPad);
    io.step(c.dstStepKind, c.dstStepPad);
    io.step(c.featureStepKind, c.featureStepPad);
    io.pick(c.srcLead, 16);
    io.pick(c.dstLead, 16);
    io.pick(c.featureLead, 16);
    io.pick(c.bufferLead, 64);
    io.pick(c.alias, 8);
    io.pick(c.nulls, 256);
    io.pick(c.fill, 2);
}

// One entry per value of c.filter (picked below 6), with Sobel listed twice. kKernels is read with
// the same index for the eigen functions.
constexpr int kFilters[] = {DerivativeFilterSobel, DerivativeFilterScharr, DerivativeFilterCentralDiff,
                            DerivativeFilterSobel, 3, -1};
// One entry per value of c.mask. kApertures gives the eigen functions' aperture for the same
// index.
constexpr int kMasks[] = {MaskCode3x3, MaskCode5x5, MaskCode3x3, MaskCode5x5, 44, 0};
constexpr int kKernels[] = {EigenDerivativeSobel, EigenDerivativeScharr, EigenDerivativeMixed, EigenDerivativeSobel, 3,
                            -1};
constexpr int kApertures[] = {3, 5, 3, 5, 4, 0};
// Read with queryOther - 4, so only the values 4 to 7 reach it. Value 7 also asks for three
// channels.
constexpr int kOtherTypes[] = {PixelType8u, PixelType32f, PixelType16u, PixelType8u};

// The tests' cases: each function with windows of 1 to 5 and wider than the
// region, strips and tiles, each accepted border word, flat images.
const std::vector<Call> kSeeds = {
    {Harris32f, 0, 23, 17, 0, 0, 3, 0.04f, 1.0f, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {Harris8u, 0, 12, 12, 1, 0, 3, 0.04f, 0.5f, BorderReflect | BorderReadLeft, 0.0f, 0, 4, 3, 1, 2, 0, 0, 1, 2, 0, 7,
     0, 0, 1},
    {Harris32f, 1, 5, 5, 2, 0, 1, 0.1f, 2.0f, BorderFixedValue, 3.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {Harris8u, 0, 90, 70, 0, 1, 4, 0.04f, 1.0f, BorderReadAll, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {Harris32f, 0, 4, 50, 0, 1, 7, 0.04f, 1.0f, BorderReflect | BorderReadTop | BorderReadBottom, 0.0f, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 1},
    {LineSuppression, 0, 77, 51, 0, 1, 4, 1.0f, 1.0f, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {LineSuppression, 2, 19, 9, 2, 0, 2, 4.0f, 1.0f, BorderFixedValue | BorderReadRight, 9.0f, 0, 4, 1, 0, 0, 4, 5, 0,
     0, 3, 11, 0, 0, 1},
    {MinEigen32f, 0, 45, 38, 0, 0, 3, 0.0f, 0.0f, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {MinEigen8u, 0, 33, 21, 1, 2, 5, 0.0f, 0.0f, 0, 0.0f, 0, 4, 2, 4, 3, 0, 0, 1, 4, 0, 9, 0, 0, 1},
    {MinEigenBorder32f, 1, 21, 13, 2, 1, 5, 0.0f, 0.0f, BorderReflect | BorderReadBottom, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 1},
    {MinEigenBorder8u, 0, 7, 3, 0, 0, 3, 0.0f, 0.0f, BorderFixedValue, 200.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     1},
    {EigenVV32f, 0, 21, 13, 0, 0, 5, 0.0f, 0.0f, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {EigenVV8u, 0, 1, 1, 2, 1, 3, 0.0f, 0.0f, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {EigenVVBorder32f, 0, 16, 9, 1, 0, 3, 0.0f, 0.0f, BorderReadAll, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {EigenVVBorder8u, 3, 9, 30, 0, 1, 5, 0.0f, 0.0f, BorderRepeatEdge | BorderReadLeft | BorderReadTop, 0.0f, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {MinEigen32f, 0, 12, 10, 0, 0, 3, 0.0f, 0.0f, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {Harris32f, 0, 12, 10, 0, 0, 3, 0.04f, 1.0f, BorderRepeatEdge, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1},
};

bool isEigen(int f) { return f >= MinEigen32f; }
// Harris and line suppression always take a border word; among the eigen functions only the four
// Border forms do.
bool isBordered(int f) { return !isEigen(f) || f == MinEigenBorder32f || f == MinEigenBorder8u || f == EigenVVBorder32f || f == EigenVVBorder8u; }
bool isValsVecs(int f) { return f >= EigenVV32f; }

// S is the source element type: float for the 32f forms and uint8_t for the 8u ones.
template <class S>
void call(const Call& c, Bytes data) {
    constexpr int64_t e = sizeof(S);
    constexpr bool src32f = std::is_same_v<S, float>;
    const int f = c.function;
    const int64_t w = int32_t(c.w), h = int32_t(c.h);
    const int window = int32_t(c.window);
    const ImageSize roi{int(w), int(h)};
    const bool eigen = isEigen(f), suppression = f == LineSuppression;
    // The same indices map to derivative filters and mask codes for Harris and line suppression,
    // and to kernel types and apertures for the eigen functions.
    const int filter = eigen ? kKernels[c.filter] : kFilters[c.filter];
    const int mask = eigen ? kApertures[c.mask] : kMasks[c.mask];

    // The buffer of the call's own arguments; now and then a query of
    // another type or channel count under the contract alone.
    SizeOut<int> size;
    // The size is queried for the call's own type, mask and window, one channel; its status
    // decides below whether the run goes on.
    const StatusCode qs = querySizes(
        [&] {
            if (!eigen) {
                const PixelTypeCode type = src32f ? PixelType32f : PixelType8u;
                return suppression ? kbriLineSuppressionGetBufferSize(roi, mask, window, type, 1, size.ptr())
                                   : kbriHarrisCornerGetBufferSize(roi, mask, window, type, 1, size.ptr());
            }
            if (isValsVecs(f))
                return src32f ? kbriEigenValsVecsGetBufferSize_32f_C1R(roi, mask, window, size.ptr())
                              : kbriEigenValsVecsGetBufferSize_8u32f_C1R(roi, mask, window, size.ptr());
            return src32f ? kbriMinEigenValGetBufferSize_32f_C1R(roi, mask, window, size.ptr())
                          : kbriMinEigenValGetBufferSize_8u32f_C1R(roi, mask, window, size.ptr());
        },
        size);
    // Only Harris and line suppression get this extra query. Its result is checked by its contract
    // alone and never used.
    if (!eigen && c.queryOther >= 4) {
        SizeOut<int> other;
        querySizes(
            [&] {
                return kbriHarrisCornerGetBufferSize(roi, mask, window, kOtherTypes[c.queryOther - 4],
                                                     c.queryOther == 7 ? 3 : 1, other.ptr());
            },
            other);
    }

    // What the border word lets the call read beyond the region: the
    // derivative's reach, for Harris and line suppression plus the window's.
    const int word = c.border;
    Margins m;
    if (isBordered(f)) {
        // The derivative's reach: half the aperture for eigen (5 gives 2), else 2 for a 5x5 mask
        // code and 1 otherwise. Harris and suppression add the window: window 4 adds 1 before and
        // 2 after, so a 3x3 mask reads 2 before and 3 after.
        const int64_t d = eigen ? mask / 2 : (mask == MaskCode5x5 ? 2 : 1);
        const int64_t before = eigen ? 0 : (int64_t(window) - 1) / 2, after = eigen ? 0 : int64_t(window) / 2;
        // Outside windows of 1 to 4095 the margins stay empty.
        if (window > 0 && window < 4096) m = readMargins(word, d + before, d + after, d + before, d + after);
    }
    // A vals-vecs pixel is 24 bytes (six floats), a suppression pixel is one 8u byte, and the
    // others are one float.
    const int64_t dstPixel = isValsVecs(f) ? 24 : suppression ? 1 : 4;
    const bool inPlace = c.alias == 1 || (suppression && c.alias == 2);
    const int srcStep = int32_t(stepFor(c.srcStepKind, c.srcStepPad, w * e, int(e)));
    int dstStep = int32_t(stepFor(c.dstStepKind, c.dstStepPad, w * dstPixel, suppression ? 1 : 4));
    int featureStep = int32_t(stepFor(c.featureStepKind, c.featureStepPad, w, 1));
    // Aliased images share a step, so the aliased plane's step overrides the one derived for it.
    if (c.alias == 1) dstStep = srcStep;
    if (suppression && c.alias == 2) dstStep = featureStep;
    if (suppression && c.alias == 3) featureStep = srcStep;
    // Source and destination one image: the larger pixel's plane.
    const int64_t sharedPixel = std::max<int64_t>(e, dstPixel);
    Plane src(w, h, c.alias == 1 ? sharedPixel : e, srcStep, m, c.srcLead);
    Plane dstOwn(w, h, dstPixel, dstStep, {}, c.dstLead);
    Plane featureOwn(w, h, 1, featureStep, {}, c.featureLead);
    Plane& feature = suppression && c.alias == 3 ? src : featureOwn;
    Plane& dst = c.alias == 1 ? src : suppression && c.alias == 2 ? featureOwn : dstOwn;

    // The required steps differ by family: eigen needs full rows; suppression only non-negative
    // steps; Harris a positive source step.
    bool sane = w > 0 && h > 0;
    if (eigen) sane = sane && srcStep >= w * e && dstStep >= w * dstPixel;
    else if (suppression) sane = sane && srcStep >= 0 && dstStep >= 0 && featureStep >= 0;
    else sane = sane && srcStep > 0 && dstStep >= 0;
    if (sane && (!src.fits() || !dst.fits() || (suppression && !feature.fits()))) return;
    // The work is bounded by pixels times window (clamped to 1..64). For example, 64x32 with
    // window 32 is exactly 65536 and runs, while window 33 is skipped.
    if (sane && w * h * std::max(1, std::min(window, 64)) > (int64_t(1) << 16)) return;
    const int64_t bufferBytes = qs == StatusOk ? size.value() : 0;
    // Valid arguments need a successful size query and a buffer within kMaxBlock. Otherwise the
    // buffer is sized 0 or capped, so rejection can still be exercised.
    if (sane && (qs != StatusOk || bufferBytes > kMaxBlock)) return;
    Block buffer = leadBlock(std::min(bufferBytes, kMaxBlock), c.bufferLead);
    fillElements<S>(src.block, data, c.fill);
    // The feature map gets its own bytes unless it is the source.
    if (suppression && c.alias != 3) featureOwn.block.fill(data);
    dst.defineRoi();

    // nulls 240 to 255 select nulls by bit: 1 source, 2 destination, 4 buffer, 8 feature.
    const int nulls = c.nulls >= 240 ? c.nulls & 15 : 0;
    const S* pSrc = nulls & 1 ? nullptr : src.as<S>();
    uint8_t* pDst = nulls & 2 ? nullptr : dst.as<uint8_t>();
    uint8_t* pBuffer = nulls & 4 ? nullptr : buffer.data() + c.bufferLead;
    const uint8_t* pFeature = nulls & 8 ? nullptr : feature.as<uint8_t>();
    auto* pDst32f = reinterpret_cast<float*>(pDst);
    // The border value is converted to the source element type.
    const S value = valueOf<S>(c.value);

    Contract k;
    k.env = c.env;
    k.outputs = {&dst.block};
    // An aliased source is already listed as the output, so it is not listed again as an input.
    if (c.alias != 1) k.inputs.push_back(&src.block);
    if (suppression && c.alias != 2 && c.alias != 3) k.inputs.push_back(&featureOwn.block);
    k.scratch = {&buffer};
    // In place, each run sees its own canary as the image.
    k.repeatable = !inPlace;
    expectContract(k, [&] {
        switch (f) {
            case Harris32f:
            case Harris8u:
                if constexpr (src32f)
                    return kbriHarrisCorner_32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window, c.k,
                                                    c.scale, word, value, pBuffer);
                else
                    return kbriHarrisCorner_8u32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window, c.k,
                                                      c.scale, word, value, pBuffer);
            case LineSuppression:
                if constexpr (!src32f)
                    return kbriLineSuppression_8u_C1R(pSrc, srcStep, pFeature, featureStep, pDst, dstStep, roi, filter,
                                                      mask, window, c.k, word, value, pBuffer);
                // The float instantiation has no line suppression and falls through to fail. run
                // never sends LineSuppression there.
                break;
            case MinEigen32f:
            case MinEigen8u:
                if constexpr (src32f)
                    return kbriMinEigenVal_32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window, pBuffer);
                else
                    return kbriMinEigenVal_8u32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window, pBuffer);
            case MinEigenBorder32f:
            case MinEigenBorder8u:
                if constexpr (src32f)
                    return kbriMinEigenValBorder_32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window, word,
                                                         value, pBuffer);
                else
                    return kbriMinEigenValBorder_8u32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window,
                                                           word, value, pBuffer);
            case EigenVV32f:
            case EigenVV8u:
                if constexpr (src32f)
                    return kbriEigenValsVecs_32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window, pBuffer);
                else
                    return kbriEigenValsVecs_8u32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window,
                                                       pBuffer);
            default:
                if constexpr (src32f)
                    return kbriEigenValsVecsBorder_32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window,
                                                           word, value, pBuffer);
                else
                    return kbriEigenValsVecsBorder_8u32f_C1R(pSrc, srcStep, pDst32f, dstStep, roi, filter, mask, window,
                                                             word, value, pBuffer);
        }
        fail("no such function");
    });
}

void run(const Call& c, Bytes data) {
    switch (c.function) {
        case Harris32f:
        case MinEigen32f:
        case MinEigenBorder32f:
        case EigenVV32f:
        case EigenVVBorder32f: return call<float>(c, data);
        default: return call<uint8_t>(c, data);
    }
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
