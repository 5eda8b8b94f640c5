// The separable filter engine: one template for the fifteen filter types and
// channel counts. It keeps kh row-filtered rows in a ring in the work
// buffer, decides which source row or border row enters the ring next, and
// hands each destination row to the column pass; the window advances by the
// ring index, no row is moved.
#include <cstring>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/rows.h"
#include "filter/separable/separable_kernels.h"

namespace kbr {
namespace {

// One engine's types and passes. Tap is int16_t (the passes take the
// divisor) or float (they take none); Value is the border value as the engine
// receives it.
template <class S, class D, class T, int C, class V, auto RowPass, auto ColumnPass>
struct EngineForm {
    using Src = S;
    using Dst = D;
    using Tap = T;
    using Value = V;
    static constexpr int kChannels = C;
    static constexpr bool kIntTaps = std::is_same_v<T, int16_t>;

    static void row(const Src* src, int64_t step, float* const* ring, ImageSizeL size, const Tap* taps, int kw,
                    int border, Value value, int divisor, void* scratch) {
        if constexpr (kIntTaps) RowPass(src, step, ring, size, taps, kw, border, value, divisor, scratch);
        else RowPass(src, step, ring, size, taps, kw, border, value, scratch);
    }
    static void column(float* const* ring, Dst* dst, int64_t step, ImageSizeL size, const Tap* taps, int kh,
                       int divisor, int ringStart, void* scratch) {
        if constexpr (kIntTaps) ColumnPass(ring, dst, step, size, taps, kh, divisor, ringStart, scratch);
        else ColumnPass(ring, dst, step, size, taps, kh, ringStart, scratch);
    }
    // Border value of channel c in single precision.
    static float valueOf(Value value, int c) {
        if constexpr (std::is_pointer_v<Value>) return float(loadElement(value + c));
        else return (void)c, float(value);
    }
};

template <class F>
StatusCode runEngine(const typename F::Src* pSrc, int64_t srcStep, typename F::Dst* pDst, int64_t dstStep,
                     const ImageSizeL* roiSize, int border, typename F::Value value, const void* pSpec,
                     uint8_t* pBuffer) {
    using Tap = typename F::Tap;
    constexpr int ch = F::kChannels;
    constexpr bool intTaps = F::kIntTaps;
    const int kw = loadElementAt<int32_t>(pSpec, sepspec::kKernelWidth);
    const int kh = loadElementAt<int32_t>(pSpec, sepspec::kKernelHeight);
    const Tap* rowTaps = loadElementAt<const Tap*>(pSpec, intTaps ? sepspec::kRowTaps16s : sepspec::kRowTaps32f);
    const Tap* columnTaps =
        loadElementAt<const Tap*>(pSpec, intTaps ? sepspec::kColumnTaps16s : sepspec::kColumnTaps32f);
    const int divisor = intTaps ? loadElementAt<int32_t>(pSpec, sepspec::kDivisor) : 1;
    const int64_t w = roiSize->width, h = roiSize->height;
    const int a = (kh - 1) / 2;

    // The buffer may start at any byte; its reported size leaves the slack
    // for moving the layout up to 16 bytes.
    uint8_t* base = alignUp<uint8_t>(pBuffer, 0, 16);
    float** ring = reinterpret_cast<float**>(base);
    const int64_t pitch = int64_t(sizeof(float)) * ch * (w + kw - 1);
    uint8_t* rows = base + int64_t(sizeof(float*)) * kh;
    for (int s = 0; s < kh; ++s) ring[s] = reinterpret_cast<float*>(rows + s * pitch);
    void* scratch = rows + kh * pitch;
    const int64_t values = w * ch;
    const std::size_t rowBytes = std::size_t(values) * sizeof(float);

    const int kind = border & 0xF;
    const bool readTop = (border & BorderReadTop) != 0;
    const bool readBottom = (border & BorderReadBottom) != 0;

    // Filters `count` source rows from source row `y` (relative to the ROI)
    // into the slots from `slot` on.
    auto rowPass = [&](int64_t y, int slot, int64_t count) {
        F::row(rowAt(pSrc, y, srcStep), srcStep, ring + slot, ImageSizeL{w, count}, rowTaps, kw, border, value,
               divisor, scratch);
    };
    // The row-filtered constant row: value x (sum of the row taps from 0 in
    // tap order), for int16 taps divided by the divisor (a true division).
    float constant[ch] = {};
    bool constantReady = false;
    auto constantRow = [&](int slot) {
        if (!constantReady) {
            float sum = 0.0f;
            for (int j = 0; j < kw; ++j) sum = sum + float(loadElement(rowTaps + j));
            for (int c = 0; c < ch; ++c) {
                constant[c] = F::valueOf(value, c) * sum;
                if constexpr (intTaps) constant[c] = constant[c] / float(divisor);
            }
            constantReady = true;
        }
        float* out = ring[slot];
        for (int64_t x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) storeElement(out + x * ch + c, constant[c]);
    };
    auto copyRow = [&](int to, int from) { std::memcpy(ring[to], ring[from], rowBytes); };
    // ROI row of virtual row v under reflection about the first and last row.
    auto mirror = [&](int64_t v) -> int64_t {
        if (h == 1) return 0;
        const int64_t period = 2 * (h - 1);
        int64_t m = v % period;
        if (m < 0) m += period;
        return m < h ? m : period - m;
    };
    auto prefetchRow = [&](const typename F::Src* row) {
        const char* bytes = reinterpret_cast<const char*>(row);
        const int64_t srcBytes = values * int64_t(sizeof(typename F::Src));
        for (int64_t b = 0; b < srcBytes; b += 64) prefetchT0(bytes + b);
    };
    auto column = [&](int64_t y) {
        F::column(ring, rowAt(pDst, y, dstStep), dstStep, ImageSizeL{values, kh}, columnTaps, kh, divisor,
                  int(y % kh), scratch);
    };

    // The first window: virtual rows -a .. kh - 1 - a in slots 0 .. kh - 1.
    if (h >= kh - a) {
        if (readTop) {
            rowPass(-a, 0, kh);
        } else {
            if (kind != BorderFixedValue && kind != BorderRepeatEdge && kind != BorderReflect) return StatusBadBorder;
            for (int s = 0; s < a; ++s) {
                if (kind == BorderFixedValue) constantRow(s);
                else rowPass(kind == BorderRepeatEdge ? 0 : a - s, s, 1);
            }
            rowPass(0, a, kh - a);
        }
    } else {
        // A ROI shorter than the window's reach below it: the ROI rows first,
        // then the border rows, copied from the ring where they repeat a
        // ROI row.
        if ((!readTop || !readBottom) && kind != BorderFixedValue && kind != BorderRepeatEdge &&
            kind != BorderReflect)
            return StatusBadBorder;
        rowPass(0, a, h);
        if (readTop) {
            if (a > 0) rowPass(-a, 0, a);
        } else {
            for (int s = 0; s < a; ++s) {
                if (kind == BorderFixedValue) constantRow(s);
                else if (kind == BorderRepeatEdge) rowPass(0, s, 1);
                else copyRow(s, a + int(mirror(s - a)));
            }
        }
        if (readBottom) {
            rowPass(h, a + int(h), kh - a - h);
        } else {
            for (int s = a + int(h); s < kh; ++s) {
                if (kind == BorderFixedValue) constantRow(s);
                else if (kind == BorderRepeatEdge) copyRow(s, a + int(h) - 1);
                else copyRow(s, a + int(mirror(s - a)));
            }
        }
    }
    column(0);

    // Each further destination row: the next virtual row replaces the oldest.
    for (int64_t y = 1; y < h; ++y) {
        const int64_t v = y - 1 + kh - a;
        const int slot = int((y - 1) % kh);
        if (v < h || readBottom) {
            rowPass(v, slot, 1);
        } else if (kind == BorderFixedValue) {
            constantRow(slot);
        } else if (kind == BorderRepeatEdge) {
            rowPass(h - 1, slot, 1);
        } else if (kind == BorderReflect) {
            rowPass(mirror(v), slot, 1);
        } else {
            return StatusBadBorder;
        }
        // The source row that the next row pass reads, on its way while this
        // column pass runs: the hardware's own stream detection falls behind
        // on one row at a time between passes over the ring.
        if (const int64_t next = y + kh - a; next < h) prefetchRow(rowAt(pSrc, next, srcStep));
        column(y);
    }
    return StatusOk;
}

using Form16sC1 = EngineForm<int16_t, int16_t, int16_t, 1, int, sepRowDispatch_16s_C1, sepColumnDispatch_16s>;
using Form16sC3 =
    EngineForm<int16_t, int16_t, int16_t, 3, const int16_t*, sepRowDispatch_16s_C3, sepColumnDispatch_16s>;
using Form16sC4 =
    EngineForm<int16_t, int16_t, int16_t, 4, const int16_t*, sepFilterRowN_16s_C4, sepColumnDispatch_16s>;
using Form16uC1 = EngineForm<uint16_t, uint16_t, float, 1, int, sepRowDispatch_16u_C1, sepColumnDispatch_16u>;
using Form16uC3 =
    EngineForm<uint16_t, uint16_t, float, 3, const uint16_t*, sepRowDispatch_16u_C3, sepColumnDispatch_16u>;
using Form16uC4 =
    EngineForm<uint16_t, uint16_t, float, 4, const uint16_t*, sepFilterRowN_16u_C4, sepColumnDispatch_16u>;
using Form32fC1 = EngineForm<float, float, float, 1, float, sepRowDispatch_32f_C1, sepColumnDispatch_32f>;
using Form32fC3 = EngineForm<float, float, float, 3, const float*, sepRowDispatch_32f_C3, sepColumnDispatch_32f>;
using Form32fC4 = EngineForm<float, float, float, 4, const float*, sepFilterRowN_32f_C4, sepColumnDispatch_32f>;
using Form8u16sC1 = EngineForm<uint8_t, int16_t, int16_t, 1, int, sepRowDispatch_8u_C1, sepColumnDispatch_16s>;
using Form8u16sC3 =
    EngineForm<uint8_t, int16_t, int16_t, 3, const uint8_t*, sepRowDispatch_8u_C3, sepColumnDispatch_16s>;
using Form8u16sC4 =
    EngineForm<uint8_t, int16_t, int16_t, 4, const uint8_t*, sepFilterRowN_8u_C4, sepColumnDispatch_16s>;
using Form8uC1 = EngineForm<uint8_t, uint8_t, int16_t, 1, int, sepRowDispatch_8u_C1, sepColumnDispatch_8u>;
using Form8uC3 = EngineForm<uint8_t, uint8_t, int16_t, 3, const uint8_t*, sepRowDispatch_8u_C3, sepColumnDispatch_8u>;
using Form8uC4 = EngineForm<uint8_t, uint8_t, int16_t, 4, const uint8_t*, sepFilterRowN_8u_C4, sepColumnDispatch_8u>;

}  // namespace

#define KBR_SEP_ENGINE(name, Form)                                                                              \
    StatusCode name(const Form::Src* pSrc, int64_t srcStep, Form::Dst* pDst, int64_t dstStep,                   \
                    const ImageSizeL* roiSize, int border, Form::Value borderValue, const void* pSpec,          \
                    uint8_t* pBuffer) {                                                                         \
        return runEngine<Form>(pSrc, srcStep, pDst, dstStep, roiSize, border, borderValue, pSpec, pBuffer);     \
    }
KBR_SEP_ENGINE(separableEngine_16s_C1R, Form16sC1)
KBR_SEP_ENGINE(separableEngine_16s_C3R, Form16sC3)
KBR_SEP_ENGINE(separableEngine_16s_C4R, Form16sC4)
KBR_SEP_ENGINE(separableEngine_16u_C1R, Form16uC1)
KBR_SEP_ENGINE(separableEngine_16u_C3R, Form16uC3)
KBR_SEP_ENGINE(separableEngine_16u_C4R, Form16uC4)
KBR_SEP_ENGINE(separableEngine_32f_C1R, Form32fC1)
KBR_SEP_ENGINE(separableEngine_32f_C3R, Form32fC3)
KBR_SEP_ENGINE(separableEngine_32f_C4R, Form32fC4)
KBR_SEP_ENGINE(separableEngine_8u16s_C1R, Form8u16sC1)
KBR_SEP_ENGINE(separableEngine_8u16s_C3R, Form8u16sC3)
KBR_SEP_ENGINE(separableEngine_8u16s_C4R, Form8u16sC4)
KBR_SEP_ENGINE(separableEngine_8u_C1R, Form8uC1)
KBR_SEP_ENGINE(separableEngine_8u_C3R, Form8uC3)
KBR_SEP_ENGINE(separableEngine_8u_C4R, Form8uC4)
#undef KBR_SEP_ENGINE

}  // namespace kbr
