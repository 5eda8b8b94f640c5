// Exported segment boundaries: one raster pass that writes B into a pixel
// when an earlier neighbour (left and upper; with eight neighbours also
// upper-left and upper-right) holds, at that moment, neither B nor the
// pixel's own value.
//
// The upper neighbours are final when a row is reached, so their tests are
// made for a block of pixels at once. The left test is the one that runs
// along the row: a pixel marked just before holds B and marks nothing, so
// pixel i of a block is marked when
//   up[i] or (left[i] and not marked[i - 1]),
// with left[i] tested on the values from before the block (pixel 0's left
// neighbour is loaded after the previous block is written, so it already
// holds its B). Where no left test passes without an upper one, which is
// almost everywhere in a label image, the block's marks are its upper
// tests; otherwise the few deciding lanes are resolved in order.
#include <emmintrin.h>

#include <cstdint>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "kbrcv/segmentation.h"
#include "segmentation/bound_segments.h"

namespace kbr::bound {

namespace {

// Lanes of a label type: equality, its lane bits, and the lane masks of a
// bit set (lane j all-ones where bit j is set).
template <class T>
struct Lanes {
    static constexpr int64_t count = 16 / int64_t(sizeof(T));
    static __m128i load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(T* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static __m128i splat(T v) {
        if constexpr (sizeof(T) == 1) return _mm_set1_epi8(char(v));
        else return _mm_set1_epi16(short(v));
    }
    static __m128i equal(__m128i a, __m128i b) {
        if constexpr (sizeof(T) == 1) return _mm_cmpeq_epi8(a, b);
        else return _mm_cmpeq_epi16(a, b);
    }
    static uint32_t bits(__m128i m) {
        if constexpr (sizeof(T) == 1) return uint32_t(_mm_movemask_epi8(m));
        else return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(m, _mm_setzero_si128())));
    }
    static __m128i masks(uint32_t bits) {
        if constexpr (sizeof(T) == 1) {
            const __m128i spread = _mm_set_epi64x(int64_t((bits >> 8) * 0x0101010101010101ull),
                                                  int64_t((bits & 0xFF) * 0x0101010101010101ull));
            const __m128i bit = _mm_set1_epi64x(int64_t(0x8040201008040201ull));
            return _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
        } else {
            const __m128i bit = _mm_set_epi16(128, 64, 32, 16, 8, 4, 2, 1);
            return _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(short(bits)), bit), bit);
        }
    }
};

// A neighbour n can mark a pixel of value v: n is neither B nor v.
template <class T>
inline bool marks(T n, T v, T B) {
    return n != B && n != v;
}
template <class T>
inline __m128i marksLanes(__m128i n, __m128i v, __m128i B) {
    return _mm_xor_si128(_mm_or_si128(Lanes<T>::equal(n, B), Lanes<T>::equal(n, v)), _mm_set1_epi32(-1));
}

// Pixel x of a row, one at a time: up is the row above (nullptr in row 0),
// tested upper-left, upper, upper-right, then left, as far as they lie in
// the row.
template <class T, bool Eight>
inline void boundPixel(T* row, const T* up, int64_t x, int64_t w, T B) {
    const T v = loadElement(row + x);
    bool mark = false;
    if (up != nullptr) {
        if (Eight && x > 0) mark = marks(loadElement(up + x - 1), v, B);
        mark = mark || marks(loadElement(up + x), v, B);
        if (Eight && x < w - 1) mark = mark || marks(loadElement(up + x + 1), v, B);
    }
    if (!mark && x > 0) mark = marks(loadElement(row + x - 1), v, B);
    if (mark) storeElement(row + x, B);
}

// Pixels x..x + count - 1 (count lanes, all with a left neighbour and, for
// eight neighbours, an upper-right one inside the row).
template <class T, bool Eight>
inline void boundBlock(T* row, const T* up, int64_t x, __m128i B) {
    using L = Lanes<T>;
    const __m128i v = L::load(row + x);
    __m128i upper = _mm_setzero_si128();
    if (up != nullptr) {
        upper = marksLanes<T>(L::load(up + x), v, B);
        if constexpr (Eight)
            upper = _mm_or_si128(upper, _mm_or_si128(marksLanes<T>(L::load(up + x - 1), v, B),
                                                     marksLanes<T>(L::load(up + x + 1), v, B)));
    }
    const uint32_t upperBits = L::bits(upper);
    uint32_t deciding = L::bits(marksLanes<T>(L::load(row + x - 1), v, B)) & ~upperBits;
    if (deciding == 0) {
        if (upperBits != 0) L::store(row + x, _mm_or_si128(_mm_andnot_si128(upper, v), _mm_and_si128(upper, B)));
        return;
    }
    // Lanes where the left test alone decides, in order: marked unless the
    // lane before is (lane 0's left neighbour already shows its mark).
    uint32_t marked = upperBits;
    for (; deciding != 0; deciding &= deciding - 1) {
        const int i = __builtin_ctz(deciding);
        if (i == 0 || ((marked >> (i - 1)) & 1) == 0) marked |= 1u << i;
    }
    const __m128i m = L::masks(marked);
    L::store(row + x, _mm_or_si128(_mm_andnot_si128(m, v), _mm_and_si128(m, B)));
}

// One row; up is nullptr for row 0.
template <class T, bool Eight>
void boundRow(T* row, const T* up, int64_t w, T B) {
    constexpr int64_t n = Lanes<T>::count;
    const __m128i lanesB = Lanes<T>::splat(B);
    // Column 0 has no left neighbour; blocks start at column 1 and, for
    // eight neighbours, keep the last column (no upper-right) for the tail.
    const int64_t blockEnd = Eight ? w - 1 : w;
    if (up != nullptr) boundPixel<T, Eight>(row, up, 0, w, B);
    int64_t x = 1;
    for (; x + n <= blockEnd; x += n) boundBlock<T, Eight>(row, up, x, lanesB);
    for (; x < w; ++x) boundPixel<T, Eight>(row, up, x, w, B);
}

template <class T, bool Eight>
void boundRows(T* image, int64_t step, int64_t w, T B, int64_t firstRow, int64_t endRow) {
    for (int64_t y = firstRow; y < endRow; ++y) {
        T* const row = image + y * step;
        boundRow<T, Eight>(row, y == 0 ? nullptr : row - step, w, B);
    }
}

constexpr bool kFour = false;
constexpr bool kEight = true;

}  // namespace

void boundSegmentRows4_8u_C1IR(uint8_t* image, int64_t step, int64_t width, uint8_t boundaryValue, int64_t firstRow,
                               int64_t endRow) {
    boundRows<uint8_t, kFour>(image, step, width, boundaryValue, firstRow, endRow);
}
void boundSegmentRows8_8u_C1IR(uint8_t* image, int64_t step, int64_t width, uint8_t boundaryValue, int64_t firstRow,
                               int64_t endRow) {
    boundRows<uint8_t, kEight>(image, step, width, boundaryValue, firstRow, endRow);
}
void boundSegmentRows4_16u_C1IR(uint16_t* image, int64_t step, int64_t width, uint16_t boundaryValue,
                                int64_t firstRow, int64_t endRow) {
    boundRows<uint16_t, kFour>(image, step, width, boundaryValue, firstRow, endRow);
}
void boundSegmentRows8_16u_C1IR(uint16_t* image, int64_t step, int64_t width, uint16_t boundaryValue,
                                int64_t firstRow, int64_t endRow) {
    boundRows<uint16_t, kEight>(image, step, width, boundaryValue, firstRow, endRow);
}

namespace {

// The forms: label type and its two row procedures.
template <class Label, auto Rows4, auto Rows8>
struct BoundForm {
    using T = Label;
    static constexpr auto rows4 = Rows4;
    static constexpr auto rows8 = Rows8;
};
using Bound8u = BoundForm<uint8_t, boundSegmentRows4_8u_C1IR, boundSegmentRows8_8u_C1IR>;
using Bound16u = BoundForm<uint16_t, boundSegmentRows4_16u_C1IR, boundSegmentRows8_16u_C1IR>;

constexpr int64_t kFirstRow = 0;

template <class Form>
StatusCode boundSegments(typename Form::T* markers, int markersStep, ImageSize roiSize, typename Form::T boundaryValue,
                         NormCode norm) {
    using T = typename Form::T;
    if (markers == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    const int64_t w = roiSize.width;
    if (markersStep < w * int64_t(sizeof(T))) return StatusBadStep;
    if (markersStep % int(sizeof(T)) != 0) return StatusMisalignedStep;
    if (norm != NormInf && norm != NormL1) return StatusBadArgument;
    // A one-pixel-wide ROI has no diagonal neighbours.
    const auto rows = norm == NormL1 || w == 1 ? Form::rows4 : Form::rows8;
    rows(markers, markersStep / int64_t(sizeof(T)), w, boundaryValue, kFirstRow, roiSize.height);
    return StatusOk;
}

}  // namespace

}  // namespace kbr::bound

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One export per line: NAME is its full name, FORM its record.
#define KBR_BOUND_SEGMENTS_EXPORT(NAME, FORM)                                                                   \
    KBR_API StatusCode KBR_CALL NAME(kbr::bound::FORM::T* markers, int markersStep, ImageSize roiSize,          \
                                     kbr::bound::FORM::T boundaryValue, NormCode norm) {                        \
        return kbr::bound::boundSegments<kbr::bound::FORM>(markers, markersStep, roiSize, boundaryValue, norm); \
    }

KBR_BOUND_SEGMENTS_EXPORT(kbriBoundSegments_8u_C1IR, Bound8u)
KBR_BOUND_SEGMENTS_EXPORT(kbriBoundSegments_16u_C1IR, Bound16u)

#undef KBR_BOUND_SEGMENTS_EXPORT
