// The kernels of a tier's set (pipeline_engine.h) in groups, one unit of
// the tier per group. Instantiating the whole set in one unit took minutes
// of one compiler process; the groups compile side by side. A tier's set
// unit declares every group's instances `extern` (KBR_PIPELINE_EXTERN), so
// it only takes their addresses, and each group unit instantiates its
// group (KBR_PIPELINE_INSTANCE) over the same lanes: the set holds the
// same functions as when one unit built them all.
//
// Each group lists every kernel of its part of the set once; a kernel of
// the set missing here is still built, in the set unit.
#pragma once

#include <cstdint>

#include "core/lanes128.h"
#include "filter/pipeline/pipeline_engine.h"
#include "filter/pipeline/pipeline_lanes.h"

namespace kbr::pipeline {

// The lanes of the SSE3 set.
using Sse3SetLanes = Lanes4<simd::Sse3Tier>;

}  // namespace kbr::pipeline

// Used inside namespace kbr, with the kernel's template-id.
#define KBR_PIPELINE_EXTERN(...) extern template decltype(__VA_ARGS__) __VA_ARGS__;
#define KBR_PIPELINE_INSTANCE(...) template decltype(__VA_ARGS__) __VA_ARGS__;

// The row sums with float taps over 32f rows, over 16s rows (and the
// one-channel 3- and 5-tap 16s blocks), and over 16u rows.
#define KBR_PIPELINE_ROW_SUMS_32F(X, L) X(rowsum::sums32f<L>)

#define KBR_PIPELINE_ROW_SUMS_16S(X, L) \
    X(rowsum::sums16s<L>)               \
    X(rowsum::fixed16s<L>)

#define KBR_PIPELINE_ROW_SUMS_16U(X, L) X(rowsum::sums16u<L>)

// The rounded 8u-to-16s blocks and the low-precision 16s row kernels.
#define KBR_PIPELINE_ROW_INTEGER(X, L) \
    X(row8u16s::roundedBlocks<L>)      \
    X(rowlow::lowBlocks16s<L>)         \
    X(rowlow::kernel5Sym16<L>)

// The 32f 3- and 5-tap row kernels and their whole-image forms (one per
// border slot; ImageTables repeats some).
#define KBR_PIPELINE_ROW_32F(X, L)                          \
    X(row32f::kernel3<L>)                                   \
    X(row32f::kernel5<L>)                                   \
    X(row32f::kernel5Sym<L>)                                \
    X(row32f::rowImage<L, 3, row32f::SlotFixed, false>)     \
    X(row32f::rowImage<L, 3, row32f::SlotRepeat, false>)    \
    X(row32f::rowImage<L, 3, row32f::SlotWrap, false>)      \
    X(row32f::rowImage<L, 3, row32f::SlotReflect, false>)   \
    X(row32f::rowImage<L, 5, row32f::SlotFixed, false>)     \
    X(row32f::rowImage<L, 5, row32f::SlotRepeat, false>)    \
    X(row32f::rowImage<L, 5, row32f::SlotWrap, false>)      \
    X(row32f::rowImage<L, 5, row32f::SlotReflect, false>)   \
    X(row32f::rowImage<L, 5, row32f::SlotReflectEdge, false>) \
    X(row32f::rowImage<L, 5, row32f::SlotFixed, true>)      \
    X(row32f::rowImage<L, 5, row32f::SlotRepeat, true>)     \
    X(row32f::rowImage<L, 5, row32f::SlotWrap, true>)       \
    X(row32f::rowImage<L, 5, row32f::SlotReflect, true>)    \
    X(row32f::rowImage<L, 5, row32f::SlotReflectEdge, true>)

// The columns from 16s rows to 8s, 8u and 16s.
#define KBR_PIPELINE_COLUMN_16S(X, L)      \
    X(column16s::entry3<L, int8_t>)        \
    X(column16s::entry5<L, int8_t>)        \
    X(column16s::entryN<L, int8_t>)        \
    X(column16s::entry3<L, uint8_t>)       \
    X(column16s::entry5<L, uint8_t>)       \
    X(column16s::entryN<L, uint8_t>)       \
    X(column16s::entry3<L, int16_t>)       \
    X(column16s::entry5<L, int16_t>)       \
    X(column16s::entryN<L, int16_t>)

// The 16u and 32f columns.
#define KBR_PIPELINE_COLUMN_16U_32F(X, L) \
    X(column16u::columnFixed<L, 3>)       \
    X(column16u::columnFixed<L, 5>)       \
    X(column16u::columnAny<L>)            \
    X(column32f::column3<L>)              \
    X(column32f::column5<L>)              \
    X(column32f::columnN<L>)

// The low-precision 16s columns.
#define KBR_PIPELINE_COLUMN_LOW(X, L)                \
    X(columnlow::columnFixed3<L>)                    \
    X(columnlow::columnFixed5<L>)                    \
    X(columnlow::columnAny<L>)                       \
    X(columnlow::sym16AlignedStream<L>)              \
    X(columnlow::sym16Aligned<L>)                    \
    X(columnlow::sym16Stream<L>)                     \
    X(columnlow::sym16Plain<L>)                      \
    X(columnlow::sym16BufferedEntry<L, false>)       \
    X(columnlow::sym16BufferedEntry<L, true>)

// Every group, for the set units.
#define KBR_PIPELINE_ALL(X, L)       \
    KBR_PIPELINE_ROW_SUMS_32F(X, L)  \
    KBR_PIPELINE_ROW_SUMS_16S(X, L)  \
    KBR_PIPELINE_ROW_SUMS_16U(X, L)  \
    KBR_PIPELINE_ROW_INTEGER(X, L)   \
    KBR_PIPELINE_ROW_32F(X, L)       \
    KBR_PIPELINE_COLUMN_16S(X, L)    \
    KBR_PIPELINE_COLUMN_16U_32F(X, L) \
    KBR_PIPELINE_COLUMN_LOW(X, L)
