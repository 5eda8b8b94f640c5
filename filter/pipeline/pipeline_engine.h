// One instruction tier's kernel set of the row and column stages
// (pipeline_kernels.h), built from the engines of this folder over the
// tier's widest lanes L: core lanes (core/lanes128.h) with the pipelines'
// own operations (pipeline_lanes.h), L::Narrow its 128-bit form and L::One
// its one-lane form. Every kernel is the same template on every tier, so
// the sets differ only in register width and give the same bits.
#pragma once

#include <cstdint>

#include "filter/pipeline/column_16s_engine.h"
#include "filter/pipeline/column_16u_engine.h"
#include "filter/pipeline/column_32f_engine.h"
#include "filter/pipeline/column_low_engine.h"
#include "filter/pipeline/pipeline_kernels.h"
#include "filter/pipeline/row_32f_engine.h"
#include "filter/pipeline/row_8u16s_engine.h"
#include "filter/pipeline/row_low_engine.h"
#include "filter/pipeline/row_sums_engine.h"

namespace kbr {

template <class L>
struct PipelineTier {
    using Images = row32f::ImageTables<L>;

    static constexpr PipelineKernels kSet = {
        rowsum::sums32f<L>,
        rowsum::sums16s<L>,
        rowsum::sums16u<L>,
        rowsum::fixed16s<L>,
        row8u16s::roundedBlocks<L>,
        rowlow::lowBlocks16s<L>,
        rowlow::kernel5Sym16<L>,
        row32f::kernel3<L>,
        row32f::kernel5<L>,
        row32f::kernel5Sym<L>,
        {Images::k3[0], Images::k3[1], Images::k3[2], Images::k3[3], Images::k3[4]},
        {Images::k5[0], Images::k5[1], Images::k5[2], Images::k5[3], Images::k5[4]},
        {Images::k5Sym[0], Images::k5Sym[1], Images::k5Sym[2], Images::k5Sym[3], Images::k5Sym[4]},

        column16s::entry3<L, int8_t>,
        column16s::entry5<L, int8_t>,
        column16s::entryN<L, int8_t>,
        column16s::entry3<L, uint8_t>,
        column16s::entry5<L, uint8_t>,
        column16s::entryN<L, uint8_t>,
        column16s::entry3<L, int16_t>,
        column16s::entry5<L, int16_t>,
        column16s::entryN<L, int16_t>,
        column16u::columnFixed<L, 3>,
        column16u::columnFixed<L, 5>,
        column16u::columnAny<L>,
        column32f::column3<L>,
        column32f::column5<L>,
        column32f::columnN<L>,
        columnlow::columnFixed3<L>,
        columnlow::columnFixed5<L>,
        columnlow::columnAny<L>,
        columnlow::sym16AlignedStream<L>,
        columnlow::sym16Aligned<L>,
        columnlow::sym16Stream<L>,
        columnlow::sym16Plain<L>,
        columnlow::sym16BufferedEntry<L, false>,
        columnlow::sym16BufferedEntry<L, true>,
    };
};

}  // namespace kbr
