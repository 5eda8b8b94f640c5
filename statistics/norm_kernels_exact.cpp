// The masked norm kernels whose results are exact integers: the maxima of
// 8u and 16u images, their sums, and the sums of squares of 8u images, for
// one image, the difference of two and the relative pair. No summation order
// changes these results, so every kernel of this file runs the same pass: a
// block of pixels at a time (16 of 8u, 8 of 16u), then single pixels.
//
// Three-channel blocks are not unpacked: the three vectors of a block are
// ANDed with a pattern that keeps the chosen channel of the selected pixels
// and clears everything else, and the cleared lanes add nothing to a sum and
// never win a maximum.
#include <algorithm>

#include "statistics/masked_blocks.h"
#include "statistics/norm_kernels.h"

namespace kbr {
namespace {

using maskk::IntBlocks;
using maskk::Ints;
using maskk::kResults;
using maskk::Measure;
using maskk::Region;
using maskk::RowPointers;
using maskk::VecArray;

// ---------------------------------------------------------------------------
// Accumulators: add(lanes) per vector of a block, addPixel per single pixel,
// flush at least every kFlushBlocks blocks and at the end of each row.
// ---------------------------------------------------------------------------

// A block adds at most 3 x 4 squares of 255 (or 3 x 2 values of 65535) to a
// 32-bit lane; 1024 blocks stay below 2^31.
constexpr int64_t kFlushBlocks = 1024;

inline uint64_t laneSum32(__m128i v) {
    alignas(16) uint32_t l[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
    return uint64_t(l[0]) + l[1] + l[2] + l[3];
}

// Largest byte.
struct MaxU8 {
    // Sixteen running byte maxima, one per byte position of a block vector. Zero is the identity
    // of an unsigned maximum, so an empty mask or zero height gives 0.
    __m128i lanes = _mm_setzero_si128();
    // The maximum of the pixels taken one at a time, kept apart from the vector lanes and merged
    // only in result().
    uint32_t single = 0;
    void add(__m128i v) { lanes = _mm_max_epu8(lanes, v); }
    void addPixel(uint32_t v) { single = std::max(single, v); }
    // Both are empty because a byte maximum cannot overflow, so the pass's flush and row-end calls
    // do nothing here.
    void flush() {}
    void endRow() {}
    uint8_t result() const {
        // Halves the vector four times (8, 4, 2, 1 bytes). The zero bytes shifted in only reach
        // lanes that are later ignored, and byte 0 ends up holding the largest of all 16.
        __m128i t = _mm_max_epu8(lanes, _mm_srli_si128(lanes, 8));
        t = _mm_max_epu8(t, _mm_srli_si128(t, 4));
        t = _mm_max_epu8(t, _mm_srli_si128(t, 2));
        t = _mm_max_epu8(t, _mm_srli_si128(t, 1));
        // Only the low byte of the 32-bit move is the reduced maximum, and the other bytes are
        // leftovers of the shifts.
        return uint8_t(std::max(uint32_t(_mm_cvtsi128_si32(t)) & 0xFFu, single));
    }
};

// Largest 16-bit value: the signed maximum of values offset by 0x8000 (which
// orders them as unsigned); a cleared lane stands for the smallest.
struct MaxU16 {
    // Every lane starts at 0x8000, which is the offset form of unsigned 0. With no selected pixel
    // the result is therefore 0.
    __m128i lanes = _mm_set1_epi16(int16_t(0x8000));
    uint32_t single = 0;
    // XOR with 0x8000 maps unsigned 0..65535 onto signed -32768..32767 in the same order, and it
    // undoes itself. For example, 0xFFFF becomes 0x7FFF and 0 becomes -32768. result() applies it
    // a second time to get the unsigned value back.
    static __m128i offset(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi16(int16_t(0x8000))); }
    void add(__m128i v) { lanes = _mm_max_epi16(lanes, offset(v)); }
    void addPixel(uint32_t v) { single = std::max(single, v); }
    void flush() {}
    void endRow() {}
    uint16_t result() const {
        // Three shifts (8, 4, 2 bytes) bring the maximum of the eight 16-bit lanes into lane 0.
        // The zeros shifted in land only in upper lanes, which are discarded.
        __m128i t = _mm_max_epi16(lanes, _mm_srli_si128(lanes, 8));
        t = _mm_max_epi16(t, _mm_srli_si128(t, 4));
        t = _mm_max_epi16(t, _mm_srli_si128(t, 2));
        // Removes the offset from the reduced vector and keeps lane 0's 16 bits before comparing
        // with the single-pixel maximum.
        return uint16_t(std::max(uint32_t(_mm_cvtsi128_si32(offset(t))) & 0xFFFFu, single));
    }
};

// Sum of bytes, added to a double once a row. The row sum is 64-bit, exact
// for any width (a 32-bit one would wrap above 8,421,504 pixels of 255).
struct SumU8 {
    // Sum of finished rows. Kernels that pass SumU8{*slot} start it from the slot's value, so the
    // new sum is added onto it.
    double total = 0.0;
    // _mm_sad_epu8 against zero yields two 64-bit lanes, each the sum of 8 bytes. This keeps the
    // row's block sum in those two 64-bit halves, so it needs no flush within a row.
    __m128i row = _mm_setzero_si128();
    // Single-pixel values of the current row, folded into total together with the row vector.
    int64_t singles = 0;
    void add(__m128i v) { row = _mm_add_epi64(row, _mm_sad_epu8(v, _mm_setzero_si128())); }
    void addPixel(uint32_t v) { singles += v; }
    void flush() {}
    void endRow() {
        alignas(16) int64_t l[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), row);
        // One conversion to double per row. The total stays exact while it is below 2^53, and both
        // row parts are reset for the next row.
        total += double(l[0] + l[1] + singles);
        row = _mm_setzero_si128();
        singles = 0;
    }
    double result() const { return total; }
};

// Sum of 16-bit values, exact (it is the exact sum while below 2^53).
struct SumU16 {
    // Four 32-bit lanes. Each vector adds two 16-bit values to every lane, because its low and
    // high halves are unpacked with zeros and added together. That is why kFlushBlocks bounds
    // them.
    __m128i lanes = _mm_setzero_si128();
    // The 64-bit running sum. flush() moves the lanes into it, and single pixels go straight into
    // it.
    uint64_t total = 0;
    void add(__m128i v) {
        const __m128i z = _mm_setzero_si128();
        lanes = _mm_add_epi32(lanes, _mm_add_epi32(_mm_unpacklo_epi16(v, z), _mm_unpackhi_epi16(v, z)));
    }
    void addPixel(uint32_t v) { total += v; }
    void flush() {
        // The lanes are summed as unsigned into 64 bits and then cleared, so the next run of
        // blocks starts from zero.
        total += laneSum32(lanes);
        lanes = _mm_setzero_si128();
    }
    void endRow() { flush(); }
    // Through int64: an unsigned conversion may be built from a subtraction
    // that gives -0 for 0 when the caller rounds down.
    double result() const { return double(int64_t(total)); }
};

// Sum of squares of bytes, exact.
struct SquaresU8 {
    // Four 32-bit lanes, each collecting four squares per vector. They are flushed at the
    // kFlushBlocks bound.
    __m128i lanes = _mm_setzero_si128();
    int64_t total = 0;
    void add(__m128i v) {
        const __m128i z = _mm_setzero_si128();
        // Widening the bytes to 16 bits lets _mm_madd_epi16 square them. Each 32-bit lane gets a*a
        // + b*b of two pixels, at most 2 x 65025 = 130050. The low and high halves together add
        // four squares per lane.
        const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
        lanes = _mm_add_epi32(lanes, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    // The product is formed in int64, so it is added to the 64-bit total without narrowing.
    void addPixel(uint32_t v) { total += int64_t(v) * v; }
    void flush() {
        // laneSum32 adds the lanes in 64 bits. The kFlushBlocks bound keeps each lane below 2^31,
        // so the value is the same as a signed sum.
        total += int64_t(laneSum32(lanes));
        lanes = _mm_setzero_si128();
    }
    void endRow() { flush(); }
    int64_t result() const { return total; }
};

// ---------------------------------------------------------------------------
// The pass
// ---------------------------------------------------------------------------

template <Measure M, int C, class T, class Acc>
std::array<Acc, kResults<M>> exactPass(const Region<T>& g, int64_t channel, std::array<Acc, kResults<M>> acc) {
    // R is the number of results per pixel, one accumulator each. The start arrays below are sized
    // 1 or 2 to match it.
    constexpr int R = kResults<M>;
    using Blocks = IntBlocks<M, T, C>;
    for (int64_t y = 0; y < g.height; ++y) {
        // A view of row y of every plane in the region. The channel tells three-channel blocks
        // which channel's lanes to keep.
        const Blocks rd{maskk::rowsAt(g, y), channel};
        int64_t x = 0;
        // Splits the vector part of a row into runs of at most kFlushBlocks blocks and flushes
        // after each run. Example for 8u with width 24000: that is 1500 blocks of 16, run as 1024
        // then 476, with nothing left for the single-pixel loop.
        while (g.width - x >= Blocks::kPixels) {
            // Whole blocks remaining, capped at the flush bound. The loop runs only while at least
            // one full block fits.
            const int64_t n = std::min(kFlushBlocks, (g.width - x) / Blocks::kPixels);
            for (int64_t i = 0; i < n; ++i, x += Blocks::kPixels) {
                const auto b = rd.block(x);
                // A block gives C vectors for each result r, and all of them feed accumulator r.
                // Unselected pixels and other channels are already zero, which adds nothing and
                // never wins a maximum.
                for (int r = 0; r < R; ++r)
                    for (int v = 0; v < C; ++v) acc[r].add(b[r][v]);
            }
            // Makes every accumulator empty its narrow lanes before the next run can overfill
            // them.
            for (Acc& a : acc) a.flush();
        }
        // The last width mod kPixels pixels, one at a time. pixelMeasure returns false for
        // unselected pixels and otherwise fills one value per result.
        for (; x < g.width; ++x) {
            std::array<uint32_t, R> v;
            if (maskk::pixelMeasure<M, C>(rd.p, x, channel, v))
                for (int r = 0; r < R; ++r) acc[r].addPixel(v[r]);
        }
        // Every accumulator sees each row end, even rows with no block or no selected pixel.
        for (Acc& a : acc) a.endRow();
    }
    // Each accumulator comes back with its state, and the results are read only afterwards by
    // store().
    return acc;
}

// Writes the accumulators' results into the slots, in order.
template <class Acc, std::size_t R, class... Slot>
void store(const std::array<Acc, R>& acc, Slot*... slots) {
    // The comma fold is evaluated left to right, so i++ pairs the first slot with acc[0] and the
    // next with acc[1]. Each result converts to its slot's type on assignment.
    std::size_t i = 0;
    ((*slots = acc[i++].result()), ...);
}

// The one-image, difference and relative passes. `start` holds the
// accumulators to begin with: fresh ones, or for the kernels that add to
// their slots, ones holding the slots' values.
template <class Acc, int C, class T>
void image(const T* s, const uint8_t* m, auto* slot, int64_t step, int64_t mStep, int64_t h, int64_t w, int64_t c,
           std::array<Acc, 1> start = {}) {
    // With the default start, each accumulator's member initializers give a zero maximum or sum.
    // The single result goes into *slot.
    store(exactPass<Measure::Image, C>(maskk::imageRegion(s, step, m, mStep, h, w), c, start), slot);
}
template <class Acc, int C, class T>
void difference(const T* s1, const T* s2, const uint8_t* m, auto* slot, int64_t step1, int64_t step2, int64_t mStep,
                int64_t h, int64_t w, int64_t c, std::array<Acc, 1> start = {}) {
    // Pairs the two images and the mask in one region, so each block and pixel yields the
    // Difference measure from both sources at the same position.
    store(exactPass<Measure::Difference, C>(maskk::pairRegion(s1, step1, s2, step2, m, mStep, h, w), c, start), slot);
}
template <class Acc, int C, class T>
void relative(const T* s1, const T* s2, const uint8_t* m, auto* diff, auto* second, int64_t step1, int64_t step2,
              int64_t mStep, int64_t h, int64_t w, int64_t c, std::array<Acc, 2> start = {}) {
    // The pass returns kResults<Measure::Relative> accumulators, which must match this two-element
    // start. Result 0 goes to diff and result 1 to second.
    store(exactPass<Measure::Relative, C>(maskk::pairRegion(s1, step1, s2, step2, m, mStep, h, w), c, start), diff,
          second);
}

}  // namespace

// ---------------------------------------------------------------------------
// One image
// ---------------------------------------------------------------------------

void normKernel_Inf_8u_C1MR(const uint8_t* pSrc, const uint8_t* pMask, uint8_t* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width) {
    // Single channel, so the channel argument is 0. The slot is overwritten with the masked
    // maximum.
    image<MaxU8, 1>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, 0);
}
void normKernel_Inf_8u_C3CMR(const uint8_t* pSrc, const uint8_t* pMask, uint8_t* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c) {
    // c picks which of the three channels of each masked pixel counts.
    image<MaxU8, 3>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, c);
}
void normKernel_Inf_16u_C1MR(const uint16_t* pSrc, const uint8_t* pMask, uint16_t* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width) {
    // Writes 0 when no pixel is selected, since the offset lanes start at unsigned 0.
    image<MaxU16, 1>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, 0);
}
void normKernel_Inf_16u_C3CMR(const uint16_t* pSrc, const uint8_t* pMask, uint16_t* pSlot, int64_t srcStep,
                              int64_t maskStep, int64_t height, int64_t width, int64_t c) {
    image<MaxU16, 3>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, c);
}

void normKernel_L1_8u_C1MR(const uint8_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                           int64_t maskStep, int64_t height, int64_t width) {
    // Starts the sum from *pSlot, so the masked sum is added to what the slot held. With an empty
    // mask the slot keeps its value.
    image<SumU8, 1>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, 0, {SumU8{*pSlot}});
}
void normKernel_L1_8u_C3CMR(const uint8_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width, int64_t c) {
    // No start is given here, so the sum begins at zero and *pSlot is overwritten.
    image<SumU8, 3>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, c);
}
void normKernel_L1_16u_C1MR(const uint16_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width) {
    // The exact integer sum, converted through int64, replaces the slot.
    image<SumU16, 1>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, 0);
}
void normKernel_L1_16u_C3CMR(const uint16_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c) {
    image<SumU16, 3>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, c);
}

void normKernel_L2_8u_C1MR(const uint8_t* pSrc, const uint8_t* pMask, int64_t* pSlot, int64_t srcStep,
                           int64_t maskStep, int64_t height, int64_t width) {
    // The sum of squares stays an integer, and the slot receives the int64 total.
    image<SquaresU8, 1>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, 0);
}
void normKernel_L2_8u_C3CMR(const uint8_t* pSrc, const uint8_t* pMask, int64_t* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width, int64_t c) {
    image<SquaresU8, 3>(pSrc, pMask, pSlot, srcStep, maskStep, height, width, c);
}

// ---------------------------------------------------------------------------
// Difference
// ---------------------------------------------------------------------------

void normDiffKernel_Inf_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, uint8_t* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width) {
    // The maximum of the Difference measure over masked pixels, written to *pResult.
    difference<MaxU8, 1>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, 0);
}
void normDiffKernel_Inf_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, uint8_t* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c) {
    difference<MaxU8, 3>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, c);
}
void normDiffKernel_Inf_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask,
                                 uint16_t* pResult, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                 int64_t height, int64_t width) {
    difference<MaxU16, 1>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, 0);
}
void normDiffKernel_Inf_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask,
                                  uint16_t* pResult, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                  int64_t height, int64_t width, int64_t c) {
    difference<MaxU16, 3>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, c);
}

void normDiffKernel_L1_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, double* pResult,
                               int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width) {
    // Adds the masked sum onto the value already in *pResult.
    difference<SumU8, 1>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, 0,
                         {SumU8{*pResult}});
}
void normDiffKernel_L1_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, double* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                int64_t c) {
    // Also starts from *pResult, so the chosen channel's sum is added to it.
    difference<SumU8, 3>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, c,
                         {SumU8{*pResult}});
}
void normDiffKernel_L1_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width) {
    // SumU16 overwrites *pResult with the exact sum.
    difference<SumU16, 1>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, 0);
}
void normDiffKernel_L1_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c) {
    difference<SumU16, 3>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, c);
}

void normDiffKernel_L2_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, int64_t* pResult,
                               int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width) {
    // Sum of squares of the Difference measure, written as int64.
    difference<SquaresU8, 1>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, 0);
}
void normDiffKernel_L2_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, int64_t* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                int64_t c) {
    difference<SquaresU8, 3>(pSrc1, pSrc2, pMask, pResult, src1Step, src2Step, maskStep, height, width, c);
}

// ---------------------------------------------------------------------------
// Relative
// ---------------------------------------------------------------------------

void normRelKernel_Inf_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, uint8_t* pDiff,
                               uint8_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width) {
    // Two maxima over the same masked pixels, written to pDiff and pSecond in that order.
    relative<MaxU8, 1>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, 0);
}
void normRelKernel_Inf_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, uint8_t* pDiff,
                                uint8_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                int64_t height, int64_t width, int64_t c) {
    relative<MaxU8, 3>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, c);
}
void normRelKernel_Inf_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, uint16_t* pDiff,
                                uint16_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                int64_t height, int64_t width) {
    relative<MaxU16, 1>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, 0);
}
void normRelKernel_Inf_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, uint16_t* pDiff,
                                 uint16_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                 int64_t height, int64_t width, int64_t c) {
    relative<MaxU16, 3>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, c);
}

void normRelKernel_L1_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, double* pDiff,
                              double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                              int64_t width) {
    // Both sums start from the slots' values, so each is added onto pDiff and pSecond
    // respectively.
    relative<SumU8, 1>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, 0,
                       {SumU8{*pDiff}, SumU8{*pSecond}});
}
void normRelKernel_L1_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, double* pDiff,
                               double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width, int64_t c) {
    // No start here, so both slots are overwritten with fresh sums.
    relative<SumU8, 3>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, c);
}
void normRelKernel_L1_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pDiff,
                               double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width) {
    relative<SumU16, 1>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, 0);
}
void normRelKernel_L1_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pDiff,
                                double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                int64_t height, int64_t width, int64_t c) {
    relative<SumU16, 3>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, c);
}

void normRelKernel_L2_8u_C1MR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, int64_t* pDiff,
                              int64_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                              int64_t width) {
    // Two int64 sums of squares, one per result, written to pDiff and then pSecond.
    relative<SquaresU8, 1>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, 0);
}
void normRelKernel_L2_8u_C3CMR(const uint8_t* pSrc1, const uint8_t* pSrc2, const uint8_t* pMask, int64_t* pDiff,
                               int64_t* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width, int64_t c) {
    // Same as the one-channel form, counting only channel c of each masked pixel.
    relative<SquaresU8, 3>(pSrc1, pSrc2, pMask, pDiff, pSecond, src1Step, src2Step, maskStep, height, width, c);
}

}  // namespace kbr
