// The exported fills of each form behind one signature: values through
// pointers, connectivity as a flag.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kbrcv.h"

namespace floodtest {

// One channel takes its values by value, three through pointers.
template <int C, class T>
auto valueArg(const T* v) {
    // When C is 1 the pointer is dereferenced, so single-channel exports get a scalar; otherwise
    // the pointer passes through as is. With an auto return type and `if constexpr` dropping the
    // other branch, the two returns may differ in type: valueArg<1>(&fill) with fill 9 yields the
    // value 9 of type T, while valueArg<3>(fill) yields the const T* itself.
    if constexpr (C == 1)
        return *v;
    else
        return v;
}

// The fills of a form; a form without gradient and range fills passes
// nullptr for them (told by its type: a function's address compared with
// nullptr is no constant expression once the sanitizers interpose it).
template <class T, int C, auto Equal4, auto Equal8, auto Grad4, auto Grad8, auto Range4, auto Range8>
struct ExportsOf {
    // Callers always hand over the fill value as a pointer; the flag alone picks between the 8-
    // and 4-connected export, and step, ROI, seed, region record and buffer go through untouched.
    static StatusCode equal(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                            uint8_t* buf) {
        return eight ? Equal8(im, step, roi, seed, valueArg<C>(fill), r, buf)
                     : Equal4(im, step, roi, seed, valueArg<C>(fill), r, buf);
    }
    // Both bounds go through valueArg like the fill value, so a three-channel form gets three
    // arrays and a one-channel form three scalars.
    static StatusCode gradient(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                               const T* hi, FilledRegion* r, uint8_t* buf) {
        // A nullptr template argument has type std::nullptr_t, so the test is decided at compile
        // time and the discarded branch never names a call through it. Only Grad4's type is
        // tested, so a form passes nullptr for both gradient fills or for neither.
        if constexpr (std::is_null_pointer_v<decltype(Grad4)>) return StatusBadArgument;
        else
            return eight ? Grad8(im, step, roi, seed, valueArg<C>(fill), valueArg<C>(lo), valueArg<C>(hi), r, buf)
                         : Grad4(im, step, roi, seed, valueArg<C>(fill), valueArg<C>(lo), valueArg<C>(hi), r, buf);
    }
    static StatusCode range(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                            const T* hi, FilledRegion* r, uint8_t* buf) {
        // Same scheme as gradient: only Range4 is tested, so both range fills must be nullptr
        // together.
        if constexpr (std::is_null_pointer_v<decltype(Range4)>) return StatusBadArgument;
        else
            return eight ? Range8(im, step, roi, seed, valueArg<C>(fill), valueArg<C>(lo), valueArg<C>(hi), r, buf)
                         : Range4(im, step, roi, seed, valueArg<C>(fill), valueArg<C>(lo), valueArg<C>(hi), r, buf);
    }
};

// Left undefined, so any type and channel pair without a specialisation below fails to compile
// instead of reaching a wrong export.
template <class T, int C>
struct Exports;

// Each specialisation lists, in order, the 4- and 8-connected equal, gradient and range exports of
// one type and channel count.
template <>
struct Exports<uint8_t, 1>
    : ExportsOf<uint8_t, 1, kbriFloodFill_4Con_8u_C1IR, kbriFloodFill_8Con_8u_C1IR,
                kbriFloodFill_Grad4Con_8u_C1IR, kbriFloodFill_Grad8Con_8u_C1IR,
                kbriFloodFill_Range4Con_8u_C1IR, kbriFloodFill_Range8Con_8u_C1IR> {};

template <>
struct Exports<uint8_t, 3>
    : ExportsOf<uint8_t, 3, kbriFloodFill_4Con_8u_C3IR, kbriFloodFill_8Con_8u_C3IR,
                kbriFloodFill_Grad4Con_8u_C3IR, kbriFloodFill_Grad8Con_8u_C3IR,
                kbriFloodFill_Range4Con_8u_C3IR, kbriFloodFill_Range8Con_8u_C3IR> {};

template <>
struct Exports<uint16_t, 1>
    : ExportsOf<uint16_t, 1, kbriFloodFill_4Con_16u_C1IR, kbriFloodFill_8Con_16u_C1IR,
                kbriFloodFill_Grad4Con_16u_C1IR, kbriFloodFill_Grad8Con_16u_C1IR,
                kbriFloodFill_Range4Con_16u_C1IR, kbriFloodFill_Range8Con_16u_C1IR> {};

template <>
struct Exports<uint16_t, 3>
    : ExportsOf<uint16_t, 3, kbriFloodFill_4Con_16u_C3IR, kbriFloodFill_8Con_16u_C3IR,
                kbriFloodFill_Grad4Con_16u_C3IR, kbriFloodFill_Grad8Con_16u_C3IR,
                kbriFloodFill_Range4Con_16u_C3IR, kbriFloodFill_Range8Con_16u_C3IR> {};

template <>
struct Exports<float, 1>
    : ExportsOf<float, 1, kbriFloodFill_4Con_32f_C1IR, kbriFloodFill_8Con_32f_C1IR,
                kbriFloodFill_Grad4Con_32f_C1IR, kbriFloodFill_Grad8Con_32f_C1IR,
                kbriFloodFill_Range4Con_32f_C1IR, kbriFloodFill_Range8Con_32f_C1IR> {};

template <>
struct Exports<float, 3>
    : ExportsOf<float, 3, kbriFloodFill_4Con_32f_C3IR, kbriFloodFill_8Con_32f_C3IR,
                kbriFloodFill_Grad4Con_32f_C3IR, kbriFloodFill_Grad8Con_32f_C3IR,
                kbriFloodFill_Range4Con_32f_C3IR, kbriFloodFill_Range8Con_32f_C3IR> {};

// The 32-bit integer form has only the equal fills, so gradient() and range() on it return
// StatusBadArgument without calling an export.
template <>
struct Exports<int32_t, 1>
    : ExportsOf<int32_t, 1, kbriFloodFill_4Con_32s_C1IR, kbriFloodFill_8Con_32s_C1IR, nullptr, nullptr, nullptr,
                nullptr> {};

}  // namespace floodtest
