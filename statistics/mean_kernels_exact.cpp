// Exact sums of 8u and 16u images for the means and deviations: the count,
// the sum and the per-row sums of squares. Integer sums are the same in any
// order, so every form runs one pass: blocks of 16 (8u) or 8 (16u) pixels,
// then single pixels. Three-channel blocks are not unpacked: the block's
// three vectors are ANDed with the pattern of the chosen channel (and of the
// selected pixels), and the cleared lanes add nothing to a sum.
//
// 16u squares are centred, (v - 32768)², so that a pair of them fits the
// 32-bit lanes of pmaddwd (as unsigned: two of 2^30 make 2^31, which the
// instruction returns as 0x80000000). A cleared lane holds 0 and so adds
// 2^30: right for an unselected pixel of the channel (v' = 0), taken back
// for the lanes of the other two channels.
#include <algorithm>
#include <bit>
#include <type_traits>

#include "statistics/masked_blocks.h"
#include "statistics/mean_kernels.h"

namespace kbr {
namespace {

using maskk::ChannelPatterns;
using maskk::Ints;

// The values of channel c of the pixels taken in a block, zero elsewhere,
// and how many pixels it takes.
template <class T, int C, bool Masked>
struct ExactBlocks {
    static constexpr int kPixels = sizeof(T) == 1 ? 16 : 8;
    static constexpr uint32_t kAll = (1u << kPixels) - 1;

    const T* a;
    const uint8_t* m;
    int64_t c;

    static __m128i load(const T* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

    uint32_t selected(int64_t x) const {
        if constexpr (!Masked) return kAll;
        else return sizeof(T) == 1 ? maskk::selectedBits16(m + x) : maskk::selectedBits8(m + x);
    }

    Ints<C> block(int64_t x, uint32_t bits) const {
        Ints<C> out;
        if constexpr (C == 1) {
            out[0] = load(a + x);
            if constexpr (Masked) {
                const __m128i unselected =
                    sizeof(T) == 1 ? maskk::unselected16x8(m + x) : maskk::unselected8x16(m + x);
                out[0] = _mm_andnot_si128(unselected, out[0]);
            }
        } else {
            for (int v = 0; v < 3; ++v)
                out[v] = _mm_and_si128(ChannelPatterns<sizeof(T)>::of(c, v, bits),
                                       load(a + 3 * x + v * (16 / int64_t(sizeof(T)))));
        }
        return out;
    }

    bool single(int64_t x, uint32_t& v) const {
        if (Masked && m[x] == 0) return false;
        v = loadElement(a + C * x + c);
        return true;
    }
};

// Blocks between the flushes of the 32-bit lanes: a lane gains at most
// 3 x 2 x 65535 (16u sums) or 3 x 4 x 255² (8u squares) a block.
constexpr int64_t kFlushBlocks = 2048;

inline uint64_t lanes32(__m128i v) {
    alignas(16) uint32_t l[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
    return uint64_t(l[0]) + l[1] + l[2] + l[3];
}
inline uint64_t lanes64(__m128i v) {
    alignas(16) uint64_t l[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
    return l[0] + l[1];
}

// One row's sum and squares, 8u: byte sums into 64-bit lanes, squares of
// pairs into 32-bit lanes.
struct RowU8 {
    __m128i sum = _mm_setzero_si128(), squares = _mm_setzero_si128();
    uint64_t squareTotal = 0, singles = 0, singleSquares = 0;
    template <bool Squares>
    void add(__m128i v) {
        const __m128i z = _mm_setzero_si128();
        sum = _mm_add_epi64(sum, _mm_sad_epu8(v, z));
        if constexpr (Squares) {
            const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
            squares = _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
        }
    }
    void addPixel(uint32_t v) { singles += v, singleSquares += uint64_t(v) * v; }
    void unpicked() {}
    void flush() {
        squareTotal += lanes32(squares);
        squares = _mm_setzero_si128();
    }
    uint64_t rowSum() const { return lanes64(sum) + singles; }
    uint64_t rowSquares(uint64_t) const { return squareTotal + singleSquares; }
};

// One row's sum and centred squares, 16u: values into 32-bit lanes, pairs of
// squares widened to 64-bit lanes.
struct RowU16 {
    static constexpr uint64_t kCentredZero = uint64_t(1) << 30;  // (0 - 32768)²
    __m128i sum = _mm_setzero_si128(), squares = _mm_setzero_si128();
    uint64_t sumTotal = 0, singles = 0, singleSquares = 0;
    template <bool Squares>
    void add(__m128i v) {
        const __m128i z = _mm_setzero_si128();
        sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_unpacklo_epi16(v, z), _mm_unpackhi_epi16(v, z)));
        if constexpr (Squares) {
            const __m128i d = _mm_xor_si128(v, _mm_set1_epi16(int16_t(0x8000)));
            const __m128i p = _mm_madd_epi16(d, d);
            squares = _mm_add_epi64(squares, _mm_add_epi64(_mm_unpacklo_epi32(p, z), _mm_unpackhi_epi32(p, z)));
        }
    }
    void addPixel(uint32_t v) {
        const int64_t d = int64_t(v) - 32768;
        singles += v, singleSquares += uint64_t(d * d);
    }
    void unpicked() { singleSquares += kCentredZero; }
    void flush() {
        sumTotal += lanes32(sum);
        sum = _mm_setzero_si128();
    }
    uint64_t rowSum() const { return sumTotal + singles; }
    // `others`: the cleared lanes of other channels the blocks squared.
    uint64_t rowSquares(uint64_t others) const { return lanes64(squares) - others * kCentredZero + singleSquares; }
};

template <class T, int C, bool Masked, bool Squares>
ExactSums exactPass(const T* src, int64_t step, const uint8_t* mask, int64_t maskStep, int64_t h, int64_t w,
                    int64_t c) {
    using Row = std::conditional_t<sizeof(T) == 1, RowU8, RowU16>;
    using Blocks = ExactBlocks<T, C, Masked>;
    constexpr int64_t kOthersPerBlock = (C - 1) * Blocks::kPixels;
    ExactSums out{0, 0, 0, 0.0};
    for (int64_t y = 0; y < h; ++y) {
        const Blocks rd{rowAt(src, y, step), Masked ? rowAt(mask, y, maskStep) : nullptr, c};
        Row row;
        int64_t x = 0, blocks = 0;
        while (w - x >= Blocks::kPixels) {
            const int64_t n = std::min(kFlushBlocks, (w - x) / Blocks::kPixels);
            for (int64_t i = 0; i < n; ++i, x += Blocks::kPixels) {
                const uint32_t bits = rd.selected(x);
                if constexpr (Masked) out.count += std::popcount(bits);
                const Ints<C> b = rd.block(x, bits);
                for (int v = 0; v < C; ++v) row.template add<Squares>(b[v]);
            }
            blocks += n;
            row.flush();
        }
        for (; x < w; ++x) {
            uint32_t v;
            if (rd.single(x, v)) {
                row.addPixel(v);
                if constexpr (Masked) ++out.count;
            } else {
                row.unpicked();
            }
        }
        out.sum += int64_t(row.rowSum());
        if constexpr (Squares) {
            const uint64_t q = row.rowSquares(uint64_t(blocks * kOthersPerBlock));
            out.squares += q;
            // Through int64: exact below 2^63, and never -0.
            out.squaresByRow += double(int64_t(q));
        }
    }
    if constexpr (!Masked) out.count = w * h;
    return out;
}

template <class T>
ExactSums exactSums(const T* src, int64_t step, const uint8_t* mask, int64_t maskStep, int64_t h, int64_t w,
                    int channels, int64_t c, bool squares) {
    auto run = [&]<int C, bool Masked>() {
        return squares ? exactPass<T, C, Masked, true>(src, step, mask, maskStep, h, w, c)
                       : exactPass<T, C, Masked, false>(src, step, mask, maskStep, h, w, c);
    };
    if (channels == 1) return mask ? run.template operator()<1, true>() : run.template operator()<1, false>();
    return mask ? run.template operator()<3, true>() : run.template operator()<3, false>();
}

}  // namespace

ExactSums exactSums_8u(const uint8_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep, int64_t height,
                       int64_t width, int channels, int64_t c, bool squares) {
    return exactSums(pSrc, srcStep, pMask, maskStep, height, width, channels, c, squares);
}
ExactSums exactSums_16u(const uint16_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                        int64_t height, int64_t width, int channels, int64_t c, bool squares) {
    return exactSums(pSrc, srcStep, pMask, maskStep, height, width, channels, c, squares);
}

void meanKernel_8u_C1MR(const uint8_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep, int64_t height,
                        int64_t width, int64_t* pSum, int64_t* pCount) {
    const ExactSums s = exactPass<uint8_t, 1, true, false>(pSrc, srcStep, pMask, maskStep, height, width, 0);
    *pSum = s.sum;
    *pCount = s.count;
}

}  // namespace kbr
