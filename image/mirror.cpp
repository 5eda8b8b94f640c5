// Image mirror and its row kernels.
//
// Every reversal works on 16-byte chunks where a pixel size divides 16 (the
// chunk's pixels are reversed in a register by shuffles, SSE2 only), and on
// 48-byte blocks of three registers for the 3-, 6- and 12-byte pixels of
// three-channel images; the remainder of a row pixel by pixel.
#include "image/mirror.h"

#include <cstring>

#include "core/align.h"
#include "core/memory.h"
#include "core/platform.h"
#include "core/rows.h"
#include "core/stream_decision.h"

namespace kbr {
namespace {

constexpr int64_t kOneMiB = int64_t(1) << 20;
// Largest run handed to one row copy: keeps every count far inside the
// 32-bit counts of the copy kernels.
constexpr int64_t kRunPiece = int64_t(1) << 30;

constexpr bool chunkable(int P) { return 16 % P == 0; }

// Reverses the order of the P-byte pixels held in one 16-byte register.
template <int P>
inline __m128i reverseChunk(__m128i v) {
    if constexpr (P == 1) {
        v = _mm_shuffle_epi32(v, 0x1B);
        v = _mm_shufflelo_epi16(v, 0xB1);
        v = _mm_shufflehi_epi16(v, 0xB1);
        return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    } else if constexpr (P == 2) {
        v = _mm_shuffle_epi32(v, 0x1B);
        v = _mm_shufflelo_epi16(v, 0xB1);
        return _mm_shufflehi_epi16(v, 0xB1);
    } else if constexpr (P == 4) {
        return _mm_shuffle_epi32(v, 0x1B);
    } else if constexpr (P == 8) {
        return _mm_shuffle_epi32(v, 0x4E);
    } else {
        return v;
    }
}

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// 48 bytes (sixteen 3-byte, eight 6-byte or four 12-byte pixels) held in
// three registers, with their pixel order reversed in registers.
struct Block48 {
    __m128i r[3];
    static Block48 load(const uint8_t* p) { return {{load16(p), load16(p + 16), load16(p + 32)}}; }
    void store(uint8_t* p) const {
        store16(p, r[0]);
        store16(p + 16, r[1]);
        store16(p + 32, r[2]);
    }
    // p 16-byte aligned.
    void stream(uint8_t* p) const {
        streamStore(p, r[0]);
        streamStore(p + 16, r[1]);
        streamStore(p + 32, r[2]);
    }
    template <int P>
    Block48 reversed() const;
};

// Four 12-byte pixels A B C D (A0 A1 A2 B0 | B1 B2 C0 C1 | C2 D0 D1 D2,
// 32-bit lanes) to D C B A. The float shuffles only move bits.
template <>
inline Block48 Block48::reversed<12>() const {
    const __m128 r0 = _mm_castsi128_ps(r[0]), r1 = _mm_castsi128_ps(r[1]), r2 = _mm_castsi128_ps(r[2]);
    const __m128 u = _mm_shuffle_ps(r2, r1, _MM_SHUFFLE(2, 2, 3, 3));  // D2 D2 C0 C0
    const __m128 v = _mm_shuffle_ps(r1, r2, _MM_SHUFFLE(0, 0, 3, 3));  // C1 C1 C2 C2
    const __m128 w = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(0, 0, 3, 3));  // B0 B0 B1 B1
    const __m128 x = _mm_shuffle_ps(r1, r0, _MM_SHUFFLE(0, 0, 1, 1));  // B2 B2 A0 A0
    return {{_mm_castps_si128(_mm_shuffle_ps(r2, u, _MM_SHUFFLE(2, 0, 2, 1))),
             _mm_castps_si128(_mm_shuffle_ps(v, w, _MM_SHUFFLE(2, 0, 2, 0))),
             _mm_castps_si128(_mm_shuffle_ps(x, r0, _MM_SHUFFLE(2, 1, 2, 0)))}};
}

// Byte masks of the elements of size E whose index in the 48-byte block is
// 0 or 2 modulo 3 (the first or last element of a three-element pixel).
template <int E>
struct TripleMasks {
    alignas(16) uint8_t first[3][16], last[3][16];
    constexpr TripleMasks() : first{}, last{} {
        for (int k = 0; k < 3; ++k)
            for (int b = 0; b < 16; ++b) {
                const int phase = ((16 * k + b) / E) % 3;
                first[k][b] = phase == 0 ? 0xFF : 0;
                last[k][b] = phase == 2 ? 0xFF : 0;
            }
    }
};
template <int E>
constexpr TripleMasks<E> kTripleMasks{};

inline __m128i loadMask(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// Pixels of three elements of E bytes (3- and 6-byte pixels): reversing all
// elements of the block reverses the pixel order but also the elements
// within each pixel; exchanging each pixel's first and last element (two
// elements apart, across register boundaries too) puts them back.
template <int E>
inline Block48 reverseTriples(const Block48& in) {
    constexpr int shift = 2 * E;
    const __m128i q0 = reverseChunk<E>(in.r[2]), q1 = reverseChunk<E>(in.r[1]), q2 = reverseChunk<E>(in.r[0]);
    // Element j from element j + 2 (pixel's first) and from j - 2 (last).
    const __m128i down[3] = {_mm_or_si128(_mm_srli_si128(q0, shift), _mm_slli_si128(q1, 16 - shift)),
                             _mm_or_si128(_mm_srli_si128(q1, shift), _mm_slli_si128(q2, 16 - shift)),
                             _mm_srli_si128(q2, shift)};
    const __m128i up[3] = {_mm_slli_si128(q0, shift),
                           _mm_or_si128(_mm_slli_si128(q1, shift), _mm_srli_si128(q0, 16 - shift)),
                           _mm_or_si128(_mm_slli_si128(q2, shift), _mm_srli_si128(q1, 16 - shift))};
    const __m128i q[3] = {q0, q1, q2};
    Block48 out;
    for (int k = 0; k < 3; ++k) {
        const __m128i first = loadMask(kTripleMasks<E>.first[k]), last = loadMask(kTripleMasks<E>.last[k]);
        const __m128i middle = _mm_andnot_si128(_mm_or_si128(first, last), q[k]);
        out.r[k] = _mm_or_si128(middle, _mm_or_si128(_mm_and_si128(down[k], first), _mm_and_si128(up[k], last)));
    }
    return out;
}

template <>
inline Block48 Block48::reversed<3>() const {
    return reverseTriples<1>(*this);
}
template <>
inline Block48 Block48::reversed<6>() const {
    return reverseTriples<2>(*this);
}

template <int P>
inline void swapPixel(uint8_t* a, uint8_t* b) {
    uint8_t t[P];
    std::memcpy(t, a, P);
    std::memcpy(a, b, P);
    std::memcpy(b, t, P);
}

// n pixels from s written backwards ending at dEnd. Streaming needs a
// destination on the pixel grid so that single-pixel stores can bring it to
// a 16-byte boundary, and for 16-byte pixels a 16-byte aligned source too;
// the 48-byte blocks of three-element pixels stream from an aligned end.
template <int P>
void reverseCopyRow(const uint8_t* s, uint8_t* dEnd, int64_t n, bool stream) {
    uint8_t* d = dEnd;
    int64_t bytes = n * P;
    if constexpr (chunkable(P)) {
        const bool gridded = isAligned(d, P) && (P != 16 || isAligned16(s));
        if (stream && gridded) {
            const StreamFence fence(true);
            for (; bytes > 0 && !isAligned16(d); bytes -= P, s += P) {
                d -= P;
                std::memcpy(d, s, P);
            }
            for (; bytes >= 16; bytes -= 16, s += 16) {
                d -= 16;
                streamStore(d, reverseChunk<P>(load16(s)));
            }
        } else {
            for (; bytes >= 64; bytes -= 64, s += 64) {
                const __m128i a = load16(s), b = load16(s + 16), c = load16(s + 32), e = load16(s + 48);
                d -= 64;
                store16(d + 48, reverseChunk<P>(a));
                store16(d + 32, reverseChunk<P>(b));
                store16(d + 16, reverseChunk<P>(c));
                store16(d, reverseChunk<P>(e));
            }
            for (; bytes >= 16; bytes -= 16, s += 16) {
                d -= 16;
                store16(d, reverseChunk<P>(load16(s)));
            }
        }
    } else if (stream && isAligned16(d)) {
        const StreamFence fence(true);
        for (; bytes >= 48; bytes -= 48, s += 48) {
            d -= 48;
            Block48::load(s).reversed<P>().stream(d);
        }
    } else {
        for (; bytes >= 48; bytes -= 48, s += 48) {
            d -= 48;
            Block48::load(s).reversed<P>().store(d);
        }
    }
    for (; bytes > 0; bytes -= P, s += P) {
        d -= P;
        std::memcpy(d, s, P);
    }
}

// Exchanges pixel i from f with pixel i counted backwards from bEnd, i < n.
// The two runs must not overlap (n at most half a row when they share one).
template <int P>
void swapReversedRow(uint8_t* f, uint8_t* bEnd, int64_t n) {
    int64_t bytes = n * P;
    if constexpr (chunkable(P)) {
        for (; bytes >= 16; bytes -= 16, f += 16) {
            bEnd -= 16;
            const __m128i a = load16(f), b = load16(bEnd);
            store16(f, reverseChunk<P>(b));
            store16(bEnd, reverseChunk<P>(a));
        }
    } else {
        for (; bytes >= 48; bytes -= 48, f += 48) {
            bEnd -= 48;
            const Block48 a = Block48::load(f), b = Block48::load(bEnd);
            b.reversed<P>().store(f);
            a.reversed<P>().store(bEnd);
        }
    }
    for (; bytes > 0; bytes -= P, f += P) {
        bEnd -= P;
        swapPixel<P>(f, bEnd);
    }
}

void swapBytesL(uint8_t* a, uint8_t* b, int64_t n) {
    for (; n >= 16; n -= 16, a += 16, b += 16) {
        const __m128i x = load16(a), y = load16(b);
        store16(a, y);
        store16(b, x);
    }
    for (; n > 0; --n, ++a, ++b) swapPixel<1>(a, b);
}

template <int P>
void reverseRowsL(const uint8_t* s, int64_t srcStep, uint8_t* d, int64_t dstStep, int64_t width, int64_t height,
                  bool bottomUp, bool mayStream) {
    const int64_t rowBytes = width * P;
    const uint8_t* firstEnd = d + (bottomUp ? (height - 1) * dstStep : 0) + rowBytes;
    const bool aligned = ((reinterpret_cast<uintptr_t>(s) | reinterpret_cast<uintptr_t>(firstEnd) | uint64_t(srcStep) |
                           uint64_t(dstStep)) &
                          15) == 0;
    const bool stream = mayStream && aligned && height * (srcStep + dstStep) > kOneMiB;
    for (int64_t i = 0; i < height; ++i) {
        const int64_t t = bottomUp ? height - 1 - i : i;
        reverseCopyRow<P>(s + i * srcStep, d + t * dstStep + rowBytes, width, stream);
    }
}

template <int P>
void reverseRowsInPlaceL(uint8_t* p, int64_t step, int64_t width, int64_t height, bool bothAxes) {
    const int64_t rowBytes = width * P;
    if (!bothAxes) {
        for (int64_t i = 0; i < height; ++i) swapReversedRow<P>(p + i * step, p + i * step + rowBytes, width / 2);
        return;
    }
    for (int64_t i = 0; i < height / 2; ++i)
        swapReversedRow<P>(p + i * step, p + (height - 1 - i) * step + rowBytes, width);
    if (height % 2 != 0) {
        uint8_t* mid = p + (height / 2) * step;
        swapReversedRow<P>(mid, mid + rowBytes, width / 2);
    }
}

// Interleaves the low or high halves of two registers by elements of E.
template <class E>
inline __m128i unpack(__m128i a, __m128i b, bool high) {
    if constexpr (sizeof(E) == 1)
        return high ? _mm_unpackhi_epi8(a, b) : _mm_unpacklo_epi8(a, b);
    else if constexpr (sizeof(E) == 2)
        return high ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
    else
        return high ? _mm_unpackhi_epi32(a, b) : _mm_unpacklo_epi32(a, b);
}

// Transposes the N x N block of elements held in r[0..N-1], N = 16 / sizeof(E):
// log2(N) rounds of interleaving row i with row i + N/2 are a transposition.
template <class E>
inline void transposeBlock(__m128i* r) {
    constexpr int n = 16 / int(sizeof(E));
    for (int round = 1; round < n; round *= 2) {
        __m128i t[n];
        for (int i = 0; i < n / 2; ++i) {
            t[2 * i] = unpack<E>(r[i], r[i + n / 2], false);
            t[2 * i + 1] = unpack<E>(r[i], r[i + n / 2], true);
        }
        for (int i = 0; i < n; ++i) r[i] = t[i];
    }
}

// Destination pixel (x, y) = source element (y, x) of row x, or for the
// anti-diagonal source element (height-1-y) of row width-1-x. Whole blocks
// go through registers; the right and bottom edges pixel by pixel.
template <class E>
void transposeL(const E* s, int64_t srcStep, E* d, int64_t dstStep, int64_t width, int64_t height, bool anti) {
    constexpr int64_t n = 16 / int64_t(sizeof(E));
    const int64_t fullW = width / n * n, fullH = height / n * n;
    __m128i r[n];
    for (int64_t y0 = 0; y0 < fullH; y0 += n)
        for (int64_t x0 = 0; x0 < fullW; x0 += n) {
            for (int64_t k = 0; k < n; ++k) {
                const E* from =
                    anti ? s + (width - 1 - x0 - k) * srcStep + (height - y0 - n) : s + (x0 + k) * srcStep + y0;
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            }
            transposeBlock<E>(r);
            for (int64_t j = 0; j < n; ++j) {
                E* to = d + (anti ? y0 + n - 1 - j : y0 + j) * dstStep + x0;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), r[j]);
            }
        }
    for (int64_t y = 0; y < height; ++y) {
        E* row = d + y * dstStep;
        const E* col = anti ? s + (height - 1 - y) : s + y;
        for (int64_t x = y < fullH ? fullW : 0; x < width; ++x)
            row[x] = anti ? col[(width - 1 - x) * srcStep] : col[x * srcStep];
    }
}

// Floor and ceiling of a / b for b > 0.
inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

int64_t elementBytes(int32_t pixelType) {
    switch (pixelType) {
        case PixelType8u:
            return 1;
        case PixelType16u:
        case PixelType16s:
            return 2;
        case PixelType32s:
            return 4;
        default:
            return 0;
    }
}

int64_t toInt(const void* p) { return int64_t(reinterpret_cast<uintptr_t>(p)); }

// Rows as (start, row bytes, step, count), with the step made non-negative:
// a set of rows does not depend on the order in which they are listed.
struct RowSet {
    int64_t start, len, step, count;
    RowSet(const void* p, int32_t step32, ImageSize size, int64_t c) {
        start = toInt(p);
        len = int64_t(size.width) * c;
        if (len < 1) len = 1;
        step = step32;
        count = size.height;
        if (step < 0) {
            start += (count - 1) * step;
            step = -step;
        }
        if (step == 0) count = 1;
    }
};

// Rule C of the four-channel mirrors: twice the image's bytes against the
// cache size, asked for only above 1 MiB.
bool streamLargeImage(int64_t imageBytes) {
    return reachesCacheSize(2 * imageBytes, kOneMiB);
}

template <int P>
StatusCode mirrorInPlace(void* pSrcDst, int32_t step, ImageSize roi, int32_t axis) {
    if (pSrcDst == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (axis < MirrorAxisHorizontal || axis > MirrorAxisBoth) return StatusBadAxis;
    auto* p = static_cast<uint8_t*>(pSrcDst);
    const int64_t w = roi.width, h = roi.height, rowBytes = w * P;
    if (axis == MirrorAxisHorizontal) {
        for (int64_t i = 0; i < h / 2; ++i) swapBytesL(p + i * step, p + (h - 1 - i) * step, rowBytes);
    } else {
        reverseRowsInPlaceL<P>(p, step, w, h, axis == MirrorAxisBoth);
    }
    return StatusOk;
}

template <class E>
StatusCode transposeImage(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis,
                          int32_t typeCode) {
    constexpr int32_t e = sizeof(E);
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (srcStep <= 0 || dstStep <= 0 || srcStep % e != 0 || dstStep % e != 0) return StatusBadStep;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    // Any shared byte would be read after it was written.
    if (imagesOverlap(typeCode, pSrc, srcStep, ImageSize{roi.height, roi.width}, pDst, dstStep, roi))
        return StatusUnsupportedMode;
    transposeL<E>(static_cast<const E*>(pSrc), srcStep / e, static_cast<E*>(pDst), dstStep / e, roi.width, roi.height,
                  axis == MirrorAxisAntiDiagonal);
    return StatusOk;
}

template <class E>
constexpr int32_t kTypeCode = PixelType8u;
template <>
constexpr int32_t kTypeCode<uint16_t> = PixelType16u;
template <>
constexpr int32_t kTypeCode<int32_t> = PixelType32s;

template <class E, int C>
StatusCode mirrorImage(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis) {
    constexpr int P = int(sizeof(E)) * C;
    if constexpr (C == 1) {
        if (axis == MirrorAxisMainDiagonal || axis == MirrorAxisAntiDiagonal)
            return transposeImage<E>(pSrc, srcStep, pDst, dstStep, roi, axis, kTypeCode<E>);
    }
    if (pSrc == pDst && srcStep == dstStep) return mirrorInPlace<P>(pDst, dstStep, roi, axis);
    if (const StatusCode st = checkRegion(pSrc, pDst, roi); st != StatusOk) return st;
    if (axis < MirrorAxisHorizontal || axis > MirrorAxisBoth) return StatusBadAxis;

    const auto* s = static_cast<const uint8_t*>(pSrc);
    auto* d = static_cast<uint8_t*>(pDst);
    const int64_t w = roi.width, h = roi.height, rowBytes = w * P;
    // One streaming decision for the whole image: three-channel bytes never
    // stream, four-channel images compare with the cache size, the others
    // stream whole-row copies above 1 MiB and leave reversals to the kernel.
    bool stream = false;
    if constexpr (C == 4)
        stream = streamLargeImage(rowBytes * h);
    else if constexpr (P != 3)
        stream = rowBytes * h > kOneMiB;

    if (axis == MirrorAxisHorizontal) {
        for (int64_t i = 0; i < h; ++i) copyBlockL(s + i * srcStep, d + (h - 1 - i) * dstStep, rowBytes, stream);
    } else if constexpr (C == 4) {
        for (int64_t i = 0; i < h; ++i) {
            const int64_t t = axis == MirrorAxisVertical ? i : h - 1 - i;
            reverseCopyRow<P>(s + i * srcStep, d + t * dstStep + rowBytes, w, stream);
        }
    } else {
        reverseRowsL<P>(s, srcStep, d, dstStep, w, h, axis == MirrorAxisBoth, P != 3);
    }
    return StatusOk;
}

}  // namespace

void copyBlockL(const void* pSrc, void* pDst, int64_t nBytes, int32_t streamFlag) {
    const auto* s = static_cast<const uint8_t*>(pSrc);
    auto* d = static_cast<uint8_t*>(pDst);
    for (; nBytes > kRunPiece; nBytes -= kRunPiece, s += kRunPiece, d += kRunPiece)
        copyBlock(s, d, uint32_t(kRunPiece), streamFlag);
    copyBlock(s, d, uint32_t(nBytes), streamFlag);
}

void reversePixels(const void* pSrc, void* pDstEnd, int64_t n, int32_t pixelBytes) {
    const auto* s = static_cast<const uint8_t*>(pSrc);
    auto* d = static_cast<uint8_t*>(pDstEnd);
    switch (pixelBytes) {
        case 1:
            return reverseCopyRow<1>(s, d, n, false);
        case 2:
            return reverseCopyRow<2>(s, d, n, false);
        case 3:
            return reverseCopyRow<3>(s, d, n, false);
        case 4:
            return reverseCopyRow<4>(s, d, n, false);
        case 6:
            return reverseCopyRow<6>(s, d, n, false);
        case 8:
            return reverseCopyRow<8>(s, d, n, false);
        case 12:
            return reverseCopyRow<12>(s, d, n, false);
        case 16:
            return reverseCopyRow<16>(s, d, n, false);
        default:
            return;
    }
}

int32_t imagesOverlap(int32_t pixelType, const void* pA, int32_t stepA, ImageSize sizeA, const void* pB, int32_t stepB,
                      ImageSize sizeB) {
    if (sizeA.width <= 0 || sizeA.height <= 0 || sizeB.width <= 0 || sizeB.height <= 0) return 0;
    const int64_t c = elementBytes(pixelType);
    const RowSet a(pA, stepA, sizeA, c), b(pB, stepB, sizeB, c);
    // Quick rejection by the two address spans.
    const int64_t aEnd = a.start + (a.count - 1) * a.step + a.len, bEnd = b.start + (b.count - 1) * b.step + b.len;
    if (aEnd <= b.start || bEnd <= a.start) return 0;
    // Row k of B covers [k*step, k*step + len) relative to B's start; those
    // meeting one row of A form a contiguous range of k.
    for (int64_t r = 0; r < a.count; ++r) {
        const int64_t lo = a.start + r * a.step - b.start, hi = lo + a.len - 1;
        if (b.step == 0) {
            if (hi >= 0 && lo <= b.len - 1) return 1;
            continue;
        }
        int64_t kMin = ceilDiv(lo - b.len + 1, b.step), kMax = floorDiv(hi, b.step);
        if (kMin < 0) kMin = 0;
        if (kMax > b.count - 1) kMax = b.count - 1;
        if (kMin <= kMax) return 1;
    }
    return 0;
}

void swapBytes(void* pA, void* pB, uint32_t n) { swapBytesL(static_cast<uint8_t*>(pA), static_cast<uint8_t*>(pB), n); }

void swapRows(void* p, int32_t step, int32_t rowBytes, int32_t height) {
    auto* b = static_cast<uint8_t*>(p);
    for (int64_t i = 0; i < height / 2; ++i) swapBytesL(b + i * step, b + (height - 1 - i) * int64_t(step), rowBytes);
}

// ---------------------------------------------------------------------------
// Named members, one line each.
// ---------------------------------------------------------------------------

#define KBR_MIRROR_LAYOUT(NAME, E, C)                                                                        \
    StatusCode NAME(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis) { \
        return mirrorImage<E, C>(pSrc, srcStep, pDst, dstStep, roi, axis);                                       \
    }
KBR_MIRROR_LAYOUT(mirror_8u_C1R, uint8_t, 1)
KBR_MIRROR_LAYOUT(mirror_16u_C1R, uint16_t, 1)
KBR_MIRROR_LAYOUT(mirror_32s_C1R, int32_t, 1)
KBR_MIRROR_LAYOUT(mirror_8u_C3R, uint8_t, 3)
KBR_MIRROR_LAYOUT(mirror_16u_C3R, uint16_t, 3)
KBR_MIRROR_LAYOUT(mirror_32s_C3R, int32_t, 3)
KBR_MIRROR_LAYOUT(mirror_8u_C4R, uint8_t, 4)
KBR_MIRROR_LAYOUT(mirror_16u_C4R, uint16_t, 4)
KBR_MIRROR_LAYOUT(mirror_32s_C4R, int32_t, 4)
#undef KBR_MIRROR_LAYOUT

#define KBR_MIRROR_FOUR_IN_PLACE(NAME, E)                                                \
    StatusCode NAME(void* pSrcDst, int32_t step, ImageSize roi, int32_t axis) {          \
        return mirrorInPlace<4 * int(sizeof(E))>(pSrcDst, step, roi, axis);              \
    }
#define KBR_REVERSE_COPY_FOUR(NAME, E)                                                                                \
    void NAME(const E* pSrc, E* pDstEnd, uint32_t n, uint32_t stream) {                                               \
        reverseCopyRow<4 * sizeof(E)>(reinterpret_cast<const uint8_t*>(pSrc), reinterpret_cast<uint8_t*>(pDstEnd), n, \
                                      stream != 0);                                                                   \
    }
#define KBR_SWAP_REVERSED_FOUR(NAME, E)                                                                              \
    void NAME(E* pFront, E* pBackEnd, uint32_t n) {                                                                  \
        swapReversedRow<4 * sizeof(E)>(reinterpret_cast<uint8_t*>(pFront), reinterpret_cast<uint8_t*>(pBackEnd), n); \
    }
KBR_MIRROR_FOUR_IN_PLACE(mirror_8u_C4IR, uint8_t)
KBR_REVERSE_COPY_FOUR(reverseCopy_8u_C4, uint8_t)
KBR_SWAP_REVERSED_FOUR(swapReversed_8u_C4, uint8_t)
KBR_MIRROR_FOUR_IN_PLACE(mirror_16u_C4IR, uint16_t)
KBR_REVERSE_COPY_FOUR(reverseCopy_16u_C4, uint16_t)
KBR_SWAP_REVERSED_FOUR(swapReversed_16u_C4, uint16_t)
KBR_MIRROR_FOUR_IN_PLACE(mirror_32s_C4IR, int32_t)
KBR_REVERSE_COPY_FOUR(reverseCopy_32s_C4, int32_t)
KBR_SWAP_REVERSED_FOUR(swapReversed_32s_C4, int32_t)
#undef KBR_MIRROR_FOUR_IN_PLACE
#undef KBR_REVERSE_COPY_FOUR
#undef KBR_SWAP_REVERSED_FOUR

#define KBR_REVERSE_ROWS(NAME, E, C)                                                                                \
    void NAME(const E* pSrc, int32_t srcStep, E* pDst, int32_t dstStep, int32_t width, int32_t height,              \
              int32_t bottomUp) {                                                                                   \
        constexpr int P = C * int(sizeof(E));                                                                       \
        reverseRowsL<P>(reinterpret_cast<const uint8_t*>(pSrc), srcStep, reinterpret_cast<uint8_t*>(pDst), dstStep, \
                        width, height, bottomUp != 0, P != 3);                                                      \
    }
#define KBR_REVERSE_ROWS_IN_PLACE(NAME, E, C)                                                                      \
    void NAME(E* p, int32_t step, int32_t width, int32_t height, int32_t bothAxes) {                               \
        reverseRowsInPlaceL<C* int(sizeof(E))>(reinterpret_cast<uint8_t*>(p), step, width, height, bothAxes != 0); \
    }
KBR_REVERSE_ROWS(reverseRows_8u_C1, uint8_t, 1)
KBR_REVERSE_ROWS_IN_PLACE(reverseRowsInPlace_8u_C1, uint8_t, 1)
KBR_REVERSE_ROWS(reverseRows_16u_C1, uint16_t, 1)
KBR_REVERSE_ROWS_IN_PLACE(reverseRowsInPlace_16u_C1, uint16_t, 1)
KBR_REVERSE_ROWS(reverseRows_32s_C1, int32_t, 1)
KBR_REVERSE_ROWS_IN_PLACE(reverseRowsInPlace_32s_C1, int32_t, 1)
KBR_REVERSE_ROWS(reverseRows_8u_C3, uint8_t, 3)
KBR_REVERSE_ROWS_IN_PLACE(reverseRowsInPlace_8u_C3, uint8_t, 3)
KBR_REVERSE_ROWS(reverseRows_16u_C3, uint16_t, 3)
KBR_REVERSE_ROWS_IN_PLACE(reverseRowsInPlace_16u_C3, uint16_t, 3)
KBR_REVERSE_ROWS(reverseRows_32s_C3, int32_t, 3)
KBR_REVERSE_ROWS_IN_PLACE(reverseRowsInPlace_32s_C3, int32_t, 3)
#undef KBR_REVERSE_ROWS
#undef KBR_REVERSE_ROWS_IN_PLACE

#define KBR_TRANSPOSE(NAME, E, ANTI)                                                                             \
    void NAME(const E* pSrc, int32_t srcStep, E* pDst, int32_t dstStep, int32_t width, int32_t height) {         \
        transposeL<E>(pSrc, srcStep, pDst, dstStep, width, height, ANTI);                                        \
    }
KBR_TRANSPOSE(transpose_8u_C1, uint8_t, false)
KBR_TRANSPOSE(antiTranspose_8u_C1, uint8_t, true)
KBR_TRANSPOSE(transpose_16u_C1, uint16_t, false)
KBR_TRANSPOSE(antiTranspose_16u_C1, uint16_t, true)
KBR_TRANSPOSE(transpose_32s_C1, int32_t, false)
KBR_TRANSPOSE(antiTranspose_32s_C1, int32_t, true)
#undef KBR_TRANSPOSE

}  // namespace kbr
