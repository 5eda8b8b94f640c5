// Dispatchers of the separable passes: kernel length 3, 5 or any other; every
// argument goes on unchanged (the edge line is built in the scratch area).
#include "filter/separable/separable_kernels.h"

namespace kbr {
namespace {

// Chooses one of three callables by kernel length and returns that callable's status. Length 3
// goes to f3, length 5 goes to f5, and every other value goes to fn. Only the chosen callable
// runs, so its captured arguments are read just once.
template <class F3, class F5, class FN>
StatusCode byLength(int k, F3&& f3, F5&& f5, FN&& fn) {
    // For example, k = 7 fails both tests and runs fn. So do 1 and any even or negative length,
    // which means fn must handle every length other than 3 and 5.
    return k == 3 ? f3() : k == 5 ? f5() : fn();
}

}  // namespace

// Defines a row dispatcher for int16 taps, which also forwards the divisor. The scratch area is
// viewed as the source element type and handed to the pass as the buffer for its edge line. The
// size is taken by value and passed by address, so each pass sees a copy that lives only for this
// call. Only the any-length pass receives kw; the 3 and 5 passes take their length as fixed.
#define KBR_SEP_ROW_DISPATCH_INT(name, Src, Value, row3, row5, rowN)                                                \
    StatusCode name(const Src* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size, const int16_t* pTaps,   \
                    int kw, int border, Value value, int divisor, void* pScratch) {                                  \
        Src* line = static_cast<Src*>(pScratch);                                                                     \
        return byLength(                                                                                             \
            kw, [&] { return row3(pSrc, srcStep, ppRing, &size, pTaps, border, value, divisor, line); },             \
            [&] { return row5(pSrc, srcStep, ppRing, &size, pTaps, border, value, divisor, line); },                 \
            [&] { return rowN(pSrc, srcStep, ppRing, &size, pTaps, kw, border, value, divisor, line); });            \
    }
// Defines the float-tap form of the dispatcher. It matches the int16-tap form except that there is
// no divisor parameter and none is forwarded to any of the three passes.
#define KBR_SEP_ROW_DISPATCH_FLOAT(name, Src, Value, row3, row5, rowN)                                              \
    StatusCode name(const Src* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size, const float* pTaps,     \
                    int kw, int border, Value value, void* pScratch) {                                               \
        Src* line = static_cast<Src*>(pScratch);                                                                     \
        return byLength(                                                                                             \
            kw, [&] { return row3(pSrc, srcStep, ppRing, &size, pTaps, border, value, line); },                      \
            [&] { return row5(pSrc, srcStep, ppRing, &size, pTaps, border, value, line); },                          \
            [&] { return rowN(pSrc, srcStep, ppRing, &size, pTaps, kw, border, value, line); });                     \
    }

// The single-channel dispatchers take one scalar border value (int, or float for 32f). The
// three-channel ones take a pointer to the per-channel values. The 16s and 8u sources use the
// int16-tap form, and 16u and 32f use the float-tap form.
KBR_SEP_ROW_DISPATCH_INT(sepRowDispatch_16s_C1, int16_t, int, sepFilterRow3_16s_C1, sepFilterRow5_16s_C1,
                         sepFilterRowN_16s_C1)
KBR_SEP_ROW_DISPATCH_INT(sepRowDispatch_16s_C3, int16_t, const int16_t*, sepFilterRow3_16s_C3, sepFilterRow5_16s_C3,
                         sepFilterRowN_16s_C3)
KBR_SEP_ROW_DISPATCH_INT(sepRowDispatch_8u_C1, uint8_t, int, sepFilterRow3_8u_C1, sepFilterRow5_8u_C1,
                         sepFilterRowN_8u_C1)
KBR_SEP_ROW_DISPATCH_INT(sepRowDispatch_8u_C3, uint8_t, const uint8_t*, sepFilterRow3_8u_C3, sepFilterRow5_8u_C3,
                         sepFilterRowN_8u_C3)
KBR_SEP_ROW_DISPATCH_FLOAT(sepRowDispatch_16u_C1, uint16_t, int, sepFilterRow3_16u_C1, sepFilterRow5_16u_C1,
                           sepFilterRowN_16u_C1)
KBR_SEP_ROW_DISPATCH_FLOAT(sepRowDispatch_16u_C3, uint16_t, const uint16_t*, sepFilterRow3_16u_C3,
                           sepFilterRow5_16u_C3, sepFilterRowN_16u_C3)
KBR_SEP_ROW_DISPATCH_FLOAT(sepRowDispatch_32f_C1, float, float, sepFilterRow3_32f_C1, sepFilterRow5_32f_C1,
                           sepFilterRowN_32f_C1)
KBR_SEP_ROW_DISPATCH_FLOAT(sepRowDispatch_32f_C3, float, const float*, sepFilterRow3_32f_C3, sepFilterRow5_32f_C3,
                           sepFilterRowN_32f_C3)

#undef KBR_SEP_ROW_DISPATCH_INT
#undef KBR_SEP_ROW_DISPATCH_FLOAT

// The column passes read the kernel height from the size; `next` goes on too.
#define KBR_SEP_COLUMN_DISPATCH_INT(name, Dst, col3, col5, colN)                                                  \
    StatusCode name(float* const* ppRing, Dst* pDst, int64_t dstStep, ImageSizeL size, const int16_t* pTaps,      \
                    int kh, int divisor, int ringStart, void* pScratch, const SourcePrefetch* next) {             \
        return byLength(                                                                                          \
            kh, [&] { return col3(ppRing, pDst, dstStep, &size, pTaps, divisor, ringStart, pScratch, next); },    \
            [&] { return col5(ppRing, pDst, dstStep, &size, pTaps, divisor, ringStart, pScratch, next); },        \
            [&] { return colN(ppRing, pDst, dstStep, &size, pTaps, divisor, ringStart, pScratch, next); });       \
    }
#define KBR_SEP_COLUMN_DISPATCH_FLOAT(name, Dst, col3, col5, colN)                                                \
    StatusCode name(float* const* ppRing, Dst* pDst, int64_t dstStep, ImageSizeL size, const float* pTaps,        \
                    int kh, int ringStart, void* pScratch, const SourcePrefetch* next) {                          \
        return byLength(                                                                                          \
            kh, [&] { return col3(ppRing, pDst, dstStep, &size, pTaps, ringStart, pScratch, next); },             \
            [&] { return col5(ppRing, pDst, dstStep, &size, pTaps, ringStart, pScratch, next); },                 \
            [&] { return colN(ppRing, pDst, dstStep, &size, pTaps, ringStart, pScratch, next); });                \
    }

KBR_SEP_COLUMN_DISPATCH_INT(sepColumnDispatch_16s, int16_t, sepFilterColumn3_16s, sepFilterColumn5_16s,
                            sepFilterColumnN_16s)
KBR_SEP_COLUMN_DISPATCH_INT(sepColumnDispatch_8u, uint8_t, sepFilterColumn3_8u, sepFilterColumn5_8u,
                            sepFilterColumnN_8u)
KBR_SEP_COLUMN_DISPATCH_FLOAT(sepColumnDispatch_16u, uint16_t, sepFilterColumn3_16u, sepFilterColumn5_16u,
                              sepFilterColumnN_16u)
KBR_SEP_COLUMN_DISPATCH_FLOAT(sepColumnDispatch_32f, float, sepFilterColumn3_32f, sepFilterColumn5_32f,
                              sepFilterColumnN_32f)

#undef KBR_SEP_COLUMN_DISPATCH_INT
#undef KBR_SEP_COLUMN_DISPATCH_FLOAT

}  // namespace kbr
