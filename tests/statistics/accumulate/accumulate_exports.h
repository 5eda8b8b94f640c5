// The accumulation exports as one table and the per-pixel reference written
// from the operations' definitions; shared by the tests and the fuzz target.
#pragma once

#include <cstdint>
#include <vector>

#include "kbrcv.h"

namespace acctest {

// Element type of the sources; the tests use it to pick the template type and the element size for
// steps and phases.
enum class Src { U8, U16, F32 };
// Product and WeightedTo read a second source; Weighted and WeightedTo take alpha; WeightedTo
// writes to a separate destination, with source 2 as the running value.
enum class Kind { Add, Square, Product, Weighted, WeightedTo };

// Every shape through one signature; arguments a shape has not are ignored.
using Call = StatusCode (*)(const void* s1, int step1, const void* s2, int step2, const uint8_t* mask, int maskStep,
                            float* acc, int accStep, ImageSize roi, float alpha);

// One row of the export table: the tests loop over it, branch on src, kind and masked, and call
// every export through the common call pointer.
struct AccExport {
    const char* name;
    Src src;
    Kind kind;
    bool masked;
    // Compared with the cache double's query count: a nonzero factor means one cache-size query a
    // successful call, zero means none.
    int streamFactor;  // 0: never streams
    Call call;
    // Only these kinds read s2; for the other kinds the tests pass s1's pixel as the second
    // operand, which reference then ignores.
    bool twoSources() const { return kind == Kind::Product || kind == Kind::WeightedTo; }
};

// Each macro builds a captureless lambda, so it converts to Call; it casts the sources to T and
// forwards only the arguments its form takes, dropping s2, the mask or alpha where the form has
// none.
#define ACC_IR(fn, T)                                                                                       \
    [](const void* s1, int st1, const void*, int, const uint8_t*, int, float* a, int ast, ImageSize r, float) { \
        return fn(static_cast<const T*>(s1), st1, a, ast, r);                                               \
    }
#define ACC_IMR(fn, T)                                                                                      \
    [](const void* s1, int st1, const void*, int, const uint8_t* m, int mst, float* a, int ast, ImageSize r, \
       float) { return fn(static_cast<const T*>(s1), st1, m, mst, a, ast, r); }
#define ACC_PIR(fn, T)                                                                                      \
    [](const void* s1, int st1, const void* s2, int st2, const uint8_t*, int, float* a, int ast, ImageSize r, \
       float) { return fn(static_cast<const T*>(s1), st1, static_cast<const T*>(s2), st2, a, ast, r); }
#define ACC_PIMR(fn, T)                                                                                       \
    [](const void* s1, int st1, const void* s2, int st2, const uint8_t* m, int mst, float* a, int ast,        \
       ImageSize r, float) {                                                                                  \
        return fn(static_cast<const T*>(s1), st1, static_cast<const T*>(s2), st2, m, mst, a, ast, r);         \
    }
#define ACC_WIR(fn, T)                                                                                      \
    [](const void* s1, int st1, const void*, int, const uint8_t*, int, float* a, int ast, ImageSize r,      \
       float al) { return fn(static_cast<const T*>(s1), st1, a, ast, r, al); }
#define ACC_WIMR(fn, T)                                                                                     \
    [](const void* s1, int st1, const void*, int, const uint8_t* m, int mst, float* a, int ast, ImageSize r, \
       float al) { return fn(static_cast<const T*>(s1), st1, m, mst, a, ast, r, al); }

// Built once, on the first call, as a function-local static; its order is the order in which the
// tests run the exports, and accExport finds an entry by name.
inline const std::vector<AccExport>& accExports() {
    static const std::vector<AccExport> all = {
        {"kbriAdd_8u32f_C1IR", Src::U8, Kind::Add, false, 0, ACC_IR(kbriAdd_8u32f_C1IR, uint8_t)},
        {"kbriAdd_8u32f_C1IMR", Src::U8, Kind::Add, true, 0, ACC_IMR(kbriAdd_8u32f_C1IMR, uint8_t)},
        {"kbriAdd_16u32f_C1IR", Src::U16, Kind::Add, false, 0, ACC_IR(kbriAdd_16u32f_C1IR, uint16_t)},
        {"kbriAdd_16u32f_C1IMR", Src::U16, Kind::Add, true, 0, ACC_IMR(kbriAdd_16u32f_C1IMR, uint16_t)},
        {"kbriAdd_32f_C1IMR", Src::F32, Kind::Add, true, 0, ACC_IMR(kbriAdd_32f_C1IMR, float)},
        {"kbriAddSquare_8u32f_C1IR", Src::U8, Kind::Square, false, 0, ACC_IR(kbriAddSquare_8u32f_C1IR, uint8_t)},
        {"kbriAddSquare_8u32f_C1IMR", Src::U8, Kind::Square, true, 0, ACC_IMR(kbriAddSquare_8u32f_C1IMR, uint8_t)},
        {"kbriAddSquare_16u32f_C1IR", Src::U16, Kind::Square, false, 0,
         ACC_IR(kbriAddSquare_16u32f_C1IR, uint16_t)},
        {"kbriAddSquare_16u32f_C1IMR", Src::U16, Kind::Square, true, 0,
         ACC_IMR(kbriAddSquare_16u32f_C1IMR, uint16_t)},
        {"kbriAddSquare_32f_C1IR", Src::F32, Kind::Square, false, 0, ACC_IR(kbriAddSquare_32f_C1IR, float)},
        {"kbriAddSquare_32f_C1IMR", Src::F32, Kind::Square, true, 12, ACC_IMR(kbriAddSquare_32f_C1IMR, float)},
        {"kbriAddProduct_8u32f_C1IR", Src::U8, Kind::Product, false, 0,
         ACC_PIR(kbriAddProduct_8u32f_C1IR, uint8_t)},
        {"kbriAddProduct_8u32f_C1IMR", Src::U8, Kind::Product, true, 7,
         ACC_PIMR(kbriAddProduct_8u32f_C1IMR, uint8_t)},
        {"kbriAddProduct_16u32f_C1IR", Src::U16, Kind::Product, false, 0,
         ACC_PIR(kbriAddProduct_16u32f_C1IR, uint16_t)},
        {"kbriAddProduct_16u32f_C1IMR", Src::U16, Kind::Product, true, 9,
         ACC_PIMR(kbriAddProduct_16u32f_C1IMR, uint16_t)},
        {"kbriAddProduct_32f_C1IR", Src::F32, Kind::Product, false, 0, ACC_PIR(kbriAddProduct_32f_C1IR, float)},
        {"kbriAddProduct_32f_C1IMR", Src::F32, Kind::Product, true, 13, ACC_PIMR(kbriAddProduct_32f_C1IMR, float)},
        {"kbriAddWeighted_8u32f_C1IR", Src::U8, Kind::Weighted, false, 0,
         ACC_WIR(kbriAddWeighted_8u32f_C1IR, uint8_t)},
        {"kbriAddWeighted_8u32f_C1IMR", Src::U8, Kind::Weighted, true, 5,
         ACC_WIMR(kbriAddWeighted_8u32f_C1IMR, uint8_t)},
        {"kbriAddWeighted_16u32f_C1IR", Src::U16, Kind::Weighted, false, 0,
         ACC_WIR(kbriAddWeighted_16u32f_C1IR, uint16_t)},
        {"kbriAddWeighted_16u32f_C1IMR", Src::U16, Kind::Weighted, true, 7,
         ACC_WIMR(kbriAddWeighted_16u32f_C1IMR, uint16_t)},
        {"kbriAddWeighted_32f_C1IR", Src::F32, Kind::Weighted, false, 0, ACC_WIR(kbriAddWeighted_32f_C1IR, float)},
        {"kbriAddWeighted_32f_C1IMR", Src::F32, Kind::Weighted, true, 9,
         ACC_WIMR(kbriAddWeighted_32f_C1IMR, float)},
        {"kbriAddWeighted_32f_C1R", Src::F32, Kind::WeightedTo, false, 0,
         [](const void* s1, int st1, const void* s2, int st2, const uint8_t*, int, float* d, int dst, ImageSize r,
            float al) {
             // Unlike the in-place forms, d is the output and s2 the running value, so (10 - 2) *
             // 0.25 + 2 = 4 for one pixel.
             return kbriAddWeighted_32f_C1R(static_cast<const float*>(s1), st1, static_cast<const float*>(s2), st2,
                                            d, dst, r, al);
         }},
    };
    return all;
}

#undef ACC_IR
#undef ACC_IMR
#undef ACC_PIR
#undef ACC_PIMR
#undef ACC_WIR
#undef ACC_WIMR

// The source value as the operations see it.
template <class S>
float asFloat(S v) {
    // Exact for every 8u and 16u value, since 65535 is below 2^24; a float passes through
    // unchanged, NaN payload included.
    return float(v);
}

// One output pixel from the definitions: single precision, one rounding
// per operation, 8u squares and products exact in integers first. For
// WeightedTo, acc is source 2's pixel.
template <class S>
float reference(Kind kind, S s1, S s2, float acc, float alpha) {
    // Both conversions are made for every kind; a kind with one source ignores b.
    const float a = asFloat(s1), b = asFloat(s2);
    switch (kind) {
        case Kind::Add: return a + acc;
        case Kind::Square:
            // An 8u square is at most 65025, exact in int and exact again as a float, so only the
            // addition rounds; 16u and 32f square in float, which can already round (65535 squared
            // is above 2^24).
            if constexpr (sizeof(S) == 1) return float(int(s1) * int(s1)) + acc;
            else return a * a + acc;
        case Kind::Product:
            // Same for products: 3 * 5 = 15, plus an accumulator of 1 gives 16.
            if constexpr (sizeof(S) == 1) return float(int(s1) * int(s2)) + acc;
            else return a * b + acc;
        // Subtract, multiply, add, each rounded on its own: a source of 3, an accumulator of 1 and
        // alpha 0.5 give (3 - 1) * 0.5 + 1 = 2.
        case Kind::Weighted: return (a - acc) * alpha + acc;
        case Kind::WeightedTo: return (a - acc) * alpha + acc;
    }
    // Reached only for a value outside the five enumerators.
    return 0.0f;
}

}  // namespace acctest
