// Binary morphology core: bit runs, bordered bands and the word-parallel
// evaluation over a plan of bands.
#include "morphology/binary_kernels.h"

#include <algorithm>
#include <cstring>

#include "morphology/morph_kernels.h"

namespace kbr {
namespace {

constexpr int kSideTop = BorderReadTop, kSideBottom = BorderReadBottom;
constexpr int kSideLeft = BorderReadLeft, kSideRight = BorderReadRight;

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The 64 pixels from bit position pos (>= 0) of a run whose readable bytes
// are [0, nBytes); bytes outside read as 0.
inline uint64_t fetchBits(const uint8_t* p, int64_t nBytes, int64_t pos) {
    const int64_t byte = pos >> 3;
    const int shift = int(pos & 7);
    if (byte + 9 <= nBytes) return (load64(p + byte) >> shift) | ((uint64_t(p[byte + 8]) << 1) << (63 - shift));
    uint64_t lo = 0, hi = 0;
    for (int64_t k = 0; k < 8 && byte + k < nBytes; ++k) lo |= uint64_t(p[byte + k]) << (8 * k);
    if (byte + 8 < nBytes) hi = p[byte + 8];
    return (lo >> shift) | ((hi << 1) << (63 - shift));
}

// A pointer and a bit offset with the offset brought into 0..7.
struct BitPos {
    const uint8_t* p;
    int bit;
};
inline BitPos normalise(const uint8_t* p, int64_t bit) { return {p + (bit >> 3), int(bit & 7)}; }

// Writes count bits at (dst, dstBit in 0..7); bits(q) gives the 64 values of
// the destination bits q .. q + 63 of the run. Bits outside the run keep
// their values. Once the destination is on a byte, words(dst, q, n) may
// write up to n whole words of the run from bit q itself and returns how many
// it wrote; the others follow one at a time.
template <class Bits, class Words>
void writeBits(uint8_t* dst, int dstBit, int64_t count, Bits bits, Words words) {
    if (count <= 0) return;
    int64_t q = 0;
    if (dstBit != 0) {
        const int64_t n = std::min<int64_t>(8 - dstBit, count);
        const uint8_t m = uint8_t(((1u << n) - 1) << dstBit);
        dst[0] = uint8_t((dst[0] & ~m) | (uint8_t(bits(0) << dstBit) & m));
        q = n;
        ++dst;
    }
    const int64_t done = words(dst, q, (count - q) >> 6);
    q += 64 * done;
    dst += 8 * done;
    for (; q + 64 <= count; q += 64, dst += 8) {
        const uint64_t v = bits(q);
        std::memcpy(dst, &v, 8);
    }
    if (q < count) {
        const int64_t n = count - q;
        const uint64_t v = bits(q);
        const int64_t full = n >> 3;
        for (int64_t b = 0; b < full; ++b) dst[b] = uint8_t(v >> (8 * b));
        const int rest = int(n & 7);
        if (rest) {
            const uint8_t m = uint8_t((1u << rest) - 1);
            dst[full] = uint8_t((dst[full] & ~m) | (uint8_t(v >> (8 * full)) & m));
        }
    }
}

template <class Bits>
void writeBits(uint8_t* dst, int dstBit, int64_t count, Bits bits) {
    writeBits(dst, dstBit, count, bits, [](uint8_t*, int64_t, int64_t) { return int64_t(0); });
}

inline bool bitAt(const uint8_t* p, int64_t pos) { return (p[pos >> 3] >> (pos & 7)) & 1; }

// count bits from pos of a band row set to `bit`.
void fillBits(uint8_t* p, int64_t pos, int64_t count, bool bit) {
    const BitPos d = normalise(p, pos);
    const uint64_t v = bit ? ~uint64_t(0) : 0;
    writeBits(const_cast<uint8_t*>(d.p), d.bit, count, [v](int64_t) { return v; });
}

// The band's geometry and the border rule as the builders use them.
struct Band {
    const uint8_t* src;
    int64_t srcStep;
    int srcBit;
    int64_t width;    // ROI width w
    int64_t srcRows;  // s
    uint8_t* band;
    int64_t bandStep;
    int64_t bandWidth;
    int64_t bandRows;
    int64_t topRows;
    int64_t leftBits;
    int kind;
    int sides;  // the sides read from memory
    bool borderBit;
    int64_t rightBits() const { return bandWidth - leftBits - width; }
    uint8_t* row(int64_t r) const { return band + r * bandStep; }
};

// Band row r from the image row at rowPtr: the left part, the w pixels and
// the right part, each side from memory or by the kind.
void buildRow(const Band& b, const uint8_t* rowPtr, int64_t r) {
    uint8_t* d = b.row(r);
    const int64_t right = b.rightBits();
    if (b.sides & kSideLeft) copyBits_1u(rowPtr, b.srcBit - b.leftBits, d, 0, b.leftBits);
    else fillBits(d, 0, b.leftBits, b.kind == BorderFixedValue ? b.borderBit : bitAt(rowPtr, b.srcBit));
    copyBits_1u(rowPtr, b.srcBit, d, b.leftBits, b.width);
    if (b.sides & kSideRight) copyBits_1u(rowPtr, b.srcBit + b.width, d, b.leftBits + b.width, right);
    else
        fillBits(d, b.leftBits + b.width, right,
                 b.kind == BorderFixedValue ? b.borderBit : bitAt(rowPtr, b.srcBit + b.width - 1));
}

// A built row above or below: a copy of the nearest source row
// (RepeatEdge) or all border bits (FixedValue).
void buildEdgeRow(const Band& b, int64_t r, int64_t nearest) {
    if (b.kind == BorderFixedValue) fillBits(b.row(r), 0, b.bandWidth, b.borderBit);
    else copyBits_1u(b.row(nearest), 0, b.row(r), 0, b.bandWidth);
}

StatusCode buildBand(const Band& b) {
    const bool all = b.sides == (kSideTop | kSideBottom | kSideLeft | kSideRight);
    if (!all && b.kind != BorderRepeatEdge && b.kind != BorderFixedValue) return StatusBadBorder;
    const int64_t t = b.topRows, s = b.srcRows;
    for (int64_t i = 0; i < s; ++i) buildRow(b, b.src + i * b.srcStep, t + i);
    for (int64_t r = t + s; r < b.bandRows; ++r) {
        if (b.sides & kSideBottom) buildRow(b, b.src + (r - t) * b.srcStep, r);
        else buildEdgeRow(b, r, t + s - 1);
    }
    for (int64_t r = 0; r < t; ++r) {
        if (b.sides & kSideTop) buildRow(b, b.src - (t - r) * b.srcStep, r);
        else buildEdgeRow(b, r, t);
    }
    return StatusOk;
}

Band bandOf(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, const ImageSizeL* srcSize, uint8_t* pBand,
            int64_t bandStep, const ImageSizeL* bandSize, int borderWord, uint8_t borderValue, int64_t topRows,
            int64_t leftBits, int sides) {
    return Band{pSrc,     srcStep,          srcBitOffset,     srcSize->width, srcSize->height,    pBand,
                bandStep, bandSize->width, bandSize->height, topRows,        leftBits,           borderWord & 0xF,
                sides,    borderValue != 0};
}

}  // namespace

void copyBits_1u(const uint8_t* pSrc, int64_t srcBitOffset, uint8_t* pDst, int64_t dstBitOffset, int64_t count) {
    if (count <= 0) return;
    const BitPos s = normalise(pSrc, srcBitOffset);
    const BitPos d = normalise(pDst, dstBitOffset);
    const int64_t nSrc = (s.bit + count + 7) >> 3;
    // The whole words whose 9 source bytes lie inside the run go many at a
    // time; the last ones, reaching past it, one at a time with fetchBits.
    const auto words = [&](uint8_t* dst, int64_t q, int64_t n) {
        const int64_t pos = s.bit + q, byte = pos >> 3;
        const int64_t fit = std::min(n, std::max<int64_t>(0, (nSrc - byte - 1) >> 3));
        if (fit > 0) morphKernels().binary.copyShifted(dst, s.p + byte, int(pos & 7), fit);
        return fit;
    };
    writeBits(
        const_cast<uint8_t*>(d.p), d.bit, count, [&](int64_t q) { return fetchBits(s.p, nSrc, s.bit + q); }, words);
}

void andNotBits_1u(const uint8_t* pA, int64_t aBitOffset, const uint8_t* pB, int64_t bBitOffset, uint8_t* pDst,
                   int64_t dstBitOffset, int64_t count) {
    if (count <= 0) return;
    const BitPos a = normalise(pA, aBitOffset), b = normalise(pB, bBitOffset);
    const BitPos d = normalise(pDst, dstBitOffset);
    const int64_t nA = (a.bit + count + 7) >> 3, nB = (b.bit + count + 7) >> 3;
    // As in copyBits_1u: whole words whose source bytes lie inside both runs
    // go many at a time.
    const auto words = [&](uint8_t* dst, int64_t q, int64_t n) {
        const int64_t posA = a.bit + q, byteA = posA >> 3, posB = b.bit + q, byteB = posB >> 3;
        const int64_t fit = std::min({n, std::max<int64_t>(0, (nA - byteA - 1) >> 3),
                                      std::max<int64_t>(0, (nB - byteB - 1) >> 3)});
        if (fit > 0)
            morphKernels().binary.andNotShifted(dst, a.p + byteA, int(posA & 7), b.p + byteB, int(posB & 7), fit);
        return fit;
    };
    writeBits(
        const_cast<uint8_t*>(d.p), d.bit, count,
        [&](int64_t q) { return fetchBits(a.p, nA, a.bit + q) & ~fetchBits(b.p, nB, b.bit + q); }, words);
}

StatusCode buildBorderedBand_1u(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset, const ImageSizeL* srcSize,
                                uint8_t* pBand, int64_t bandStep, const ImageSizeL* bandSize, int borderWord,
                                uint8_t borderValue, int64_t topRows, int64_t leftBits) {
    return buildBand(bandOf(pSrc, srcStep, srcBitOffset, srcSize, pBand, bandStep, bandSize, borderWord,
                            borderValue, topRows, leftBits, 0));
}

StatusCode buildBorderedBandFromMemory_1u(const uint8_t* pSrc, int64_t srcStep, int srcBitOffset,
                                          const ImageSizeL* srcSize, uint8_t* pBand, int64_t bandStep,
                                          const ImageSizeL* bandSize, int borderWord, uint8_t borderValue,
                                          int64_t topRows, int64_t leftBits) {
    return buildBand(bandOf(pSrc, srcStep, srcBitOffset, srcSize, pBand, bandStep, bandSize, borderWord,
                            borderValue, topRows, leftBits, borderWord & 0xF0));
}

// The evaluation keeps the bordered rows that the windows reach in a ring,
// each row built once as a one-row band (the band step follows the call's
// ROI width, so the ring fits the work size of that width). A mask of all
// ones separates: each bordered row is first combined across the W columns,
// then H such row results down the columns; any other mask combines, for
// every output row, the band rows and bit shifts of its selected cells.
// Everything runs 64 pixels per word.
void binaryDilateErode(const BinaryCall& c) {
    const int64_t w = c.roi.width, h = c.roi.height;
    if (c.mask.empty) {
        for (int64_t y = 0; y < h; ++y)
            copyBits_1u(c.src + y * c.srcStep, c.srcBitOffset, c.dst + y * c.dstStep, c.dstBitOffset, w);
        return;
    }
    const int64_t W = c.mask.width, H = c.mask.height, ax = c.mask.anchorX, ay = c.mask.anchorY;
    const int64_t by = H - 1 - ay;
    const int64_t bandWidth = w + W - 1;
    const int64_t bandStep = binaryBandStep(w, W);
    const int64_t words = (w + 63) / 64;
    const bool dilate = c.op == MorphOpDilate;
    const bool allSides = (c.word & BorderReadAll) == BorderReadAll;
    const bool top = allSides || (c.word & kSideTop), bottom = allSides || (c.word & kSideBottom);
    const bool fromMemory = (c.word & BorderReadAll) != 0;
    const ImageSizeL rowSize{w, 1}, bandSize{bandWidth, 1};

    // Bordered row y (-ay <= y < h + by): rows beyond a built side are the
    // border bits (FixedValue) or the nearest ROI row (RepeatEdge).
    auto buildBandRow = [&](int64_t y, uint8_t* band) {
        int64_t row = y;
        if ((y < 0 && !top) || (y >= h && !bottom)) {
            if ((c.word & 0xF) == BorderFixedValue) return fillBits(band, 0, bandWidth, c.borderBit != 0);
            row = y < 0 ? 0 : h - 1;
        }
        const uint8_t* p = c.src + row * c.srcStep;
        if (fromMemory)
            buildBorderedBandFromMemory_1u(p, c.srcStep, c.srcBitOffset, &rowSize, band, bandStep, &bandSize, c.word,
                                           c.borderBit, 0, ax);
        else
            buildBorderedBand_1u(p, c.srcStep, c.srcBitOffset, &rowSize, band, bandStep, &bandSize, c.word,
                                 c.borderBit, 0, ax);
    };
    auto writeRow = [&](int64_t y, const uint8_t* acc) {
        copyBits_1u(acc, 0, c.dst + y * c.dstStep, c.dstBitOffset, w);
    };
    const BinaryWordKernels& kernels = morphKernels().binary;
    const auto shifted = kernels.combineShifted;
    const auto rows = kernels.combineRows;
    bool allOnes = true;
    for (int64_t i = 0; i < W * H && allOnes; ++i) allOnes = c.mask.cells[i] != 0;

    if (allOnes) {
        // One band row, a ring of H row results, the output row's words.
        uint8_t* band = c.buffer;
        uint8_t* results = band + bandStep;
        uint8_t* acc = results + H * 8 * words;
        auto result = [&](int64_t y) { return results + (y + ay) % H * 8 * words; };
        auto addRow = [&](int64_t y) {
            buildBandRow(y, band);
            uint8_t* r = result(y);
            std::memcpy(r, band, std::size_t(8 * words));
            for (int64_t j = 1; j < W; ++j) shifted(r, band, j, words, dilate);
        };
        for (int64_t y = -ay; y < by; ++y) addRow(y);
        for (int64_t y = 0; y < h; ++y) {
            addRow(y + by);
            std::memcpy(acc, result(y - ay), std::size_t(8 * words));
            for (int64_t i = 1; i < H; ++i) rows(acc, result(y - ay + i), words, dilate);
            writeRow(y, acc);
        }
        return;
    }
    // A ring of H band rows and the output row's words.
    uint8_t* ring = c.buffer;
    uint8_t* acc = ring + H * bandStep;
    auto bandRow = [&](int64_t y) { return ring + (y + ay) % H * bandStep; };
    for (int64_t y = -ay; y < by; ++y) buildBandRow(y, bandRow(y));
    for (int64_t y = 0; y < h; ++y) {
        buildBandRow(y + by, bandRow(y + by));
        const uint64_t start = dilate ? 0 : ~uint64_t(0);
        for (int64_t k = 0; k < words; ++k) std::memcpy(acc + 8 * k, &start, 8);
        for (int64_t i = 0; i < H; ++i) {
            const uint8_t* row = bandRow(y - ay + i);
            const uint8_t* cells = c.mask.cells + i * W;
            for (int64_t j = 0; j < W; ++j)
                if (cells[j]) shifted(acc, row, j, words, dilate);
        }
        writeRow(y, acc);
    }
}

}  // namespace kbr
