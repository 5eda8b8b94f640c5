// AVX2 twins of the low-precision 16s row blocks: row_low_engine.h sixteen
// outputs per step where the SSE3 blocks take eight, the same wrapping 16-bit
// sums and the same fixed-point scaling per output.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/inline.h"
#include "filter/pipeline/row_avx2.h"
#include "filter/pipeline/lanes256_avx2.h"
#include "filter/pipeline/row_low_engine.h"

namespace kbr::avx2 {
namespace {

struct Tier {};

// Eight outputs, VEX-encoded.
struct Lanes8 : pipeline::Lanes128<Tier> {
    using Narrow = Lanes8;
    static constexpr int C = 8;
    KBR_LANE I tapAt(const __m128i* p) { return loadA(p); }
    KBR_LANE void put(int16_t* p, I v, bool aligned, int stream) {
        if (!aligned) storeU(p, v);
        else if (stream) _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
        else storeA(p, v);
    }
    KBR_LANE void sfence() { _mm_sfence(); }
};

// Sixteen outputs; the per-lane unpacks and pack of the scaling keep them
// in order. Non-temporal stores need a 32-byte boundary.
struct Lanes16 : Lanes256 {
    using Narrow = Lanes8;
    static constexpr int C = 16;
    KBR_LANE I tapAt(const __m128i* p) { return _mm256_broadcastsi128_si256(_mm_load_si128(p)); }
    KBR_LANE bool atBoundary(const int16_t* p) { return (reinterpret_cast<std::uintptr_t>(p) & 31) == 0; }
    KBR_LANE void put(int16_t* p, I v, bool aligned, int stream) {
        if (aligned && stream) _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
        else _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
};


}  // namespace

void rowLowBlocks_16s(const int16_t* row, int16_t* out, int64_t elements, int channels, const void* taps, int k,
                      int q, int unit) {
    rowlow::lowBlocks<Lanes16>(row, out, elements, channels, static_cast<const __m128i*>(taps), k, q, unit != 0);
}

int rowKernel5Sym16_Low_16s(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t height, int64_t srcGap,
                            const RowKernel5Sym16Taps* taps, int stream) {
    return rowlow::kernel5Sym16<Lanes16>(pSrc, ppDst, count, height, srcGap, taps, stream);
}

}  // namespace kbr::avx2
