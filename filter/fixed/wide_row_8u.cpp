// 8-bit wide-row kernels with built-in border, and the scaled symmetric
// five-tap 16-bit row kernel. No filter selects them; the 8-bit sets are the
// float wide-row template's border rules with 16-bit integer lanes (exact
// sums, sixteen outputs per block).
#include <emmintrin.h>

#include <algorithm>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/saturate.h"
#include "core/store_mode.h"
#include "filter/fixed/row_sets.h"
#include "filter/fixed/standalone_kernels.h"

namespace kbr {

using namespace fixedrow;

#define KBR_WIDE_ROW_8U(name, Set, S)                                                                          \
    int name(const uint8_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t rows, int64_t srcGap, int value) { \
        wideRows<ByteLanes, Set, S>(pSrc, ppDst, count, rows, srcGap, 0, value, 0);                            \
        return 0;                                                                                              \
    }
#define KBR_WIDE_ROW_PLANES_8U(name, Set, S)                                                                   \
    int name(const uint8_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t rows, int64_t srcGap,            \
             int64_t planeOffset, int value) {                                                                 \
        wideRows<ByteLanes, Set, S>(pSrc, ppDst, count, rows, srcGap, planeOffset, value, 0);                  \
        return 0;                                                                                              \
    }
KBR_WIDE_ROW_8U_SETS(KBR_WIDE_ROW_8U, KBR_WIDE_ROW_PLANES_8U)
#undef KBR_WIDE_ROW_8U
#undef KBR_WIDE_ROW_PLANES_8U

// The weighted sum is formed exactly (in 64 bits) and the scaled value
// saturated on every path, so a tap set or scale that leaves the 16-bit range
// still gives the nearest representable result.
int wideRowSymmetric5ScaledRepeat_16s(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t rows,
                                      int64_t srcGap, const SymmetricTaps5* pTaps, double scale) {
    const int64_t w = count + 2;
    const int64_t k0 = pTaps->v[0], k1 = pTaps->v[1], k2 = pTaps->v[2];
    const StreamFence fence(true);  // aligned rows are streamed
    const int16_t* s = pSrc;
    for (int64_t r = 0; r < rows; ++r) {
        int16_t* d = ppDst[r];
        if (d == nullptr) return 1;
        auto px = [&](int64_t i) { return int64_t(loadElement(s + std::clamp<int64_t>(i, 0, w - 1))); };
        auto out = [&](int64_t x) {
            const int64_t sum = k0 * (px(x - 2) + px(x + 2)) + k1 * (px(x - 1) + px(x + 1)) + k2 * px(x);
            const double v = std::clamp(double(sum) * scale, -32768.0, 32767.0);
            return saturate<int16_t>(_mm_cvtsd_si32(_mm_set_sd(v)));  // the current rounding mode
        };
        const StoreMode mode = isAligned16(d) ? StoreMode::Stream : StoreMode::Unaligned;
        int64_t x = 0;
        for (; x + 8 <= w; x += 8) {
            alignas(16) int16_t block[8];
            for (int i = 0; i < 8; ++i) block[i] = out(x + i);
            storeVector(d + x, _mm_load_si128(reinterpret_cast<const __m128i*>(block)), mode);
        }
        for (; x < w; ++x) storeElement(d + x, out(x));
        s = byteOffset(s + w, srcGap);
    }
    return 0;
}

}  // namespace kbr
