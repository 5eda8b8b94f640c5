// The interpolating method's mirrored copy of the source: four rows
// interleaved, for the row pass that resamples four rows at once, or one
// row at a time for the row pass at integer rates.
#include <emmintrin.h>

#include <algorithm>

#include "core/element.h"
#include "core/reflect.h"
#include "image/border.h"
#include "pyramid/layer_up_general.h"

namespace kbr::upgeneral {

namespace {

// out[j * 4 + i] = row i [j] for j < n. The interior of a bordered row starts
// wherever e and the channels put it: the integer forms store unaligned.
void interleave4(const uint8_t* const* r, uint8_t* out, int64_t n) {
    // Each group of 16 elements reads 16 bytes from each of the four rows. Bytes are unpacked by 8
    // bits and then by 16 bits, so element j of rows 0 to 3 lands in four consecutive bytes. For
    // example, the first store holds a0 b0 c0 d0 a1 b1 c1 d1 and so on up to element j+3.
    int64_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[0] + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[1] + j));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2] + j));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[3] + j));
        const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
        const __m128i cd0 = _mm_unpacklo_epi8(c, d), cd1 = _mm_unpackhi_epi8(c, d);
        auto* o = reinterpret_cast<__m128i*>(out + j * kLanes);
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(ab0, cd0));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(ab0, cd0));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(ab1, cd1));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(ab1, cd1));
    }
    // Elements past the last whole block of 16 go one at a time, in the same layout.
    for (; j < n; ++j)
        for (int64_t i = 0; i < kLanes; ++i) out[j * kLanes + i] = r[i][j];
}
// The 16u form unpacks by 16 and then by 32 bits over blocks of 8 elements. Each store carries two
// elements of all four rows.
void interleave4(const uint16_t* const* r, uint16_t* out, int64_t n) {
    int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[0] + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[1] + j));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2] + j));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[3] + j));
        const __m128i ab0 = _mm_unpacklo_epi16(a, b), ab1 = _mm_unpackhi_epi16(a, b);
        const __m128i cd0 = _mm_unpacklo_epi16(c, d), cd1 = _mm_unpackhi_epi16(c, d);
        auto* o = reinterpret_cast<__m128i*>(out + j * kLanes);
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi32(ab0, cd0));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(ab0, cd0));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(ab1, cd1));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(ab1, cd1));
    }
    for (; j < n; ++j)
        for (int64_t i = 0; i < kLanes; ++i) out[j * kLanes + i] = loadElement(r[i] + j);
}
// The 4x4 transpose turns row registers into element registers: after it, a holds element j of
// rows 0 to 3. These stores are aligned, so out + j * kLanes must lie on a 16-byte boundary.
void interleave4(const float* const* r, float* out, int64_t n) {
    int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        __m128 a = _mm_loadu_ps(r[0] + j), b = _mm_loadu_ps(r[1] + j);
        __m128 c = _mm_loadu_ps(r[2] + j), d = _mm_loadu_ps(r[3] + j);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(out + j * kLanes, a);
        _mm_store_ps(out + (j + 1) * kLanes, b);
        _mm_store_ps(out + (j + 2) * kLanes, c);
        _mm_store_ps(out + (j + 3) * kLanes, d);
    }
    for (; j < n; ++j)
        for (int64_t i = 0; i < kLanes; ++i) out[j * kLanes + i] = loadElement(r[i] + j);
}

}  // namespace

// Fills a group at a time: rows g * kLanes to g * kLanes + kLanes - 1 of the bordered copy,
// interleaved.
template <class F>
void buildCopy(const UpImage& im, int64_t e, typename F::Pixel* b4, int64_t groups, int64_t nc) {
    using T = typename F::Pixel;
    constexpr int64_t C = F::channels;
    // The bordered copy has e rows above and e rows below the source.
    const int64_t rowsOfCopy = im.srcHeight + 2 * e;
    const int64_t w = im.srcWidth;
    for (int64_t g = 0; g < groups; ++g) {
        const T* rows[kLanes];
        for (int64_t i = 0; i < kLanes; ++i) {
            // The copy row is clamped to the last one, so lanes past the end of the final group
            // repeat that row. Subtracting e gives the source row, which reflectIndex folds back
            // into range.
            const int64_t t = std::min(g * kLanes + i, rowsOfCopy - 1) - e;
            rows[i] = reinterpret_cast<const T*>(static_cast<const uint8_t*>(im.src) +
                                                 reflectIndex(t, im.srcHeight) * im.srcStep);
        }
        // Each group takes kLanes * nc elements of b4.
        T* out = b4 + g * kLanes * nc;
        // The interior starts after the e leading pixels of C channels each.
        interleave4(rows, out + e * C * kLanes, w * C);
        // The left border: columns -e to -1 are mirrored through reflectIndex into copy columns 0
        // to e-1.
        for (int64_t s = -e; s < 0; ++s)
            for (int64_t c = 0; c < C; ++c)
                for (int64_t i = 0; i < kLanes; ++i)
                    out[((s + e) * C + c) * kLanes + i] = loadElement(rows[i] + reflectIndex(s, w) * C + c);
        // The right border: columns w to w+e-1 go to copy columns w+e to w+2e-1.
        for (int64_t s = w; s < w + e; ++s)
            for (int64_t c = 0; c < C; ++c)
                for (int64_t i = 0; i < kLanes; ++i)
                    out[((s + e) * C + c) * kLanes + i] = loadElement(rows[i] + reflectIndex(s, w) * C + c);
    }
}

// The source row of copy row t through the whole copy's own routine, on
// that row alone.
template <class F>
void borderedRow(const UpImage& im, int64_t t, int64_t e, typename F::Pixel* out) {
    // rowBytes is the byte width of one bordered row: w + 2e pixels.
    const int64_t w = im.srcWidth, rowBytes = (w + 2 * e) * F::channels * int64_t(sizeof(typename F::Pixel));
    // Copy row t maps to source row t - e, reflected, the same mapping buildCopy uses.
    const auto* row = static_cast<const uint8_t*>(im.src) + reflectIndex(t - e, im.srcHeight) * im.srcStep;
    F::mirrorCopy(row, im.srcStep, ImageSizeL{w, 1}, out, rowBytes, ImageSizeL{w + 2 * e, 1}, 0, e);
}

// Both routines are instantiated for every form of KBR_UP_GENERAL_FORMS.
#define KBR_UP_COPY(F)                                                                        \
    template void buildCopy<F>(const UpImage&, int64_t, F::Pixel*, int64_t, int64_t);         \
    template void borderedRow<F>(const UpImage&, int64_t, int64_t, F::Pixel*);
KBR_UP_GENERAL_FORMS(KBR_UP_COPY)
#undef KBR_UP_COPY

}  // namespace kbr::upgeneral
