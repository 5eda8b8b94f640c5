// The up-sampling layer's own pieces: its state record, the block size, the
// sample weights of the interpolating method and the kernels of both methods.
// Used by the layer's exports and its tests.
//
// The interpolating method places source sample s at u = s * rate on the
// destination grid and lays the state's kernel, read as the piecewise-linear
// function through its taps, over it; every destination position is the
// weighted sum of the samples reaching it divided by the sum of their weights
// (the table T). Rows first, into row values R of every row of a mirrored
// copy of the source, then the columns of R.
#pragma once

#include <cstddef>
#include <cstdint>


namespace kbr {

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

// The record at the first byte of the caller's block (any address). The taps
// follow at the first 32-byte boundary at or after its last field, the work
// area at the first 32-byte boundary at or after the taps; the block runs to
// the size of layerUpStateSize for the recorded ROI. The C record is longer
// than its fields (tail padding up to the pointers' alignment), and the taps
// can start inside that tail: the block holds the fields' bytes only, stored
// and loaded one field at a time (storeLayerUpRecord, loadLayerUpRecord).
struct LayerUpStateRecord {
    void* kernel;            // kernelSize taps: int16 Q13 (8u, 16u) or float (32f), symmetric
    uint8_t* workArea;
    int32_t kernelSize;
    int32_t pixelType;       // PixelType8u, PixelType16u or PixelType32f
    int32_t roiWidth;        // the largest destination the block serves
    int32_t roiHeight;
    int32_t mode;            // kPyramidModeLinear
    float rate;
    uint8_t binomialKernel;  // the integer kernel was exactly 1 4 6 4 1
    uint8_t channels;        // 1 or 3: the layer refuses a state of another form
};
constexpr std::size_t kLayerUpFieldsEnd = offsetof(LayerUpStateRecord, channels) + 1;
constexpr std::size_t kLayerUpAlignment = 32;
static_assert(kLayerUpFieldsEnd == 42 && sizeof(LayerUpStateRecord) == 48);

// Writes the record's fields into the block's first kLayerUpFieldsEnd bytes,
// and nothing beyond them.
void storeLayerUpRecord(uint8_t* block, const LayerUpStateRecord& record);
// Reads them back; the tail padding of the result is zero.
LayerUpStateRecord loadLayerUpRecord(const uint8_t* block);

// The only interpolation mode.
constexpr int32_t kPyramidModeLinear = 2;

// Bytes of a state block for a destination ROI of w x h pixels, kernel size k,
// c channels; -1 above 2^31 - 1 (or for a type without a layer).
int64_t layerUpStateSize(int64_t w, int64_t h, int64_t k, int32_t pixelType, int32_t channels);

// The binomial path's float taps: 1 4 6 4 1 normalised.
constexpr float kBinomialTaps32f[5] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};

// ---------------------------------------------------------------------------
// Sample weights
// ---------------------------------------------------------------------------

// One dimension of the resampling: the rate, the half kernel e and the 2e + 1
// taps as floats, and the samples that exist (the mirrored copy's rows or
// columns, lo..hi).
struct UpPass {
    float rate;
    int32_t e;
    const float* taps;
    int64_t sampleLo, sampleHi;
};

// Where sample s lands: integer part idx and fraction f of u = s * rate (the
// integer part through 100 + u, so u just below an integer can give a
// fraction just below 0), and the positions lo..hi it reaches. A sample on
// the grid (|f| at most the smallest normal) reaches the 2e + 1 positions
// idx - e .. idx + e with the taps; any other the 2e positions
// idx - e + 1 .. idx + e with taps interpolated at f.
struct UpSample {
    int64_t idx;
    float f;
    bool exact;
    int64_t lo, hi;
};
UpSample upSample(const UpPass& pass, int64_t s);

// The weight of a sample at a position it reaches: tap e + (pos - idx) on the
// grid, otherwise K[j] * f + (1 - f) * K[j + 1] with j = pos - lo, in single
// precision in exactly that form.
inline float upWeight(const UpPass& pass, const UpSample& s, int64_t pos) {
    if (s.exact) return pass.taps[pos - s.idx + pass.e];
    const int64_t j = pos - s.lo;
    return pass.taps[j] * s.f + (1.0f - s.f) * pass.taps[j + 1];
}

// The samples reaching ascending positions: the first sample (from sampleLo)
// whose reach ends at or after the position. Reaches only move right as s
// grows, so one cursor serves a whole pass.
struct UpCursor {
    int64_t s;
};
// Moves the cursor to position pos and returns the last sample (at most
// sampleHi) reaching it; no sample reaches it when that is below the cursor.
int64_t upSamplesAt(const UpPass& pass, UpCursor& cursor, int64_t pos);

// The weight sums W of positions 0..count-1 over every sample, in increasing
// sample order, turned into T = scale / W (W itself where |W| is at most the
// smallest normal). Clears the table with zeroBytes first.
void upWeightTable(const UpPass& pass, int64_t count, float scale, float* table);

// Plans: per position a head {count, exactCount} and `count` entries {offset
// of the sample in the pass's units (its distance from sampleLo times the
// stride), weight}. For integer layers (splitExact) the exact entries come
// first and carry the tap itself; integer sums do not depend on their order.
// Otherwise the entries follow the samples in increasing order.
struct UpPlanHead {
    int32_t count;
    int32_t exactCount;
};
struct UpPlanEntry {
    int32_t offset;
    float weight;
};
// Writes the plans of positions pos, pos + 1, ... below end, as many as fit
// into capacity bytes, and returns how many it wrote (0 when not even one
// fits; the cursor then stays where it was) and, when asked, their bytes.
int64_t buildUpPlan(const UpPass& pass, UpCursor& cursor, int64_t pos, int64_t end, int64_t stride,
                    bool splitExact, uint8_t* plan, int64_t capacity, int64_t* usedBytes = nullptr);

// ---------------------------------------------------------------------------
// The general method over a state's work area
// ---------------------------------------------------------------------------

struct UpImage {
    const void* src;
    int64_t srcStep;
    int32_t srcWidth, srcHeight;
    void* dst;
    int64_t dstStep;
    int32_t dstWidth, dstHeight;
};

// The kernel taps of the state and its work area of workBytes bytes.
struct UpMethod {
    const void* taps;
    int32_t kernelSize;
    float rate;
    uint8_t* work;
    int64_t workBytes;
    // Tests: a plan area of at most this many bytes (-1: all there is), to
    // reach the positions planned one by one and the pass without plans.
    int64_t planLimit = -1;
    // Tests: false keeps integer rates on the plans too.
    bool phases = true;
};

void layerUpGeneral_8u_C1(const UpImage& image, const UpMethod& method);
void layerUpGeneral_8u_C3(const UpImage& image, const UpMethod& method);
void layerUpGeneral_16u_C1(const UpImage& image, const UpMethod& method);
void layerUpGeneral_16u_C3(const UpImage& image, const UpMethod& method);
void layerUpGeneral_32f_C1(const UpImage& image, const UpMethod& method);
void layerUpGeneral_32f_C3(const UpImage& image, const UpMethod& method);

// Bytes the general method uses of a work area for these sizes (its pieces
// and their alignment, a plan for one position of either pass included).
int64_t layerUpGeneralNeed(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                           int32_t kernelSize, int32_t pixelType, int32_t channels, float rate);

// The 1 4 6 4 1 paths at rate 2, one channel.
void layerUpBinomial_8u_C1(const UpImage& image, uint8_t* work);
void layerUpBinomial_32f_C1(const UpImage& image, uint8_t* work);

}  // namespace kbr
