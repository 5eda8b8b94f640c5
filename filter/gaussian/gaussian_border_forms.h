// The row and column pipeline forms that the bordered Gaussian filter drives
// for each pixel type and channel count; its work buffer holds one work area
// of each, so the legacy size core sizes the buffer by the same forms.
#pragma once

#include "filter/pipeline/column.h"
#include "filter/pipeline/row.h"
#include "kbrcv/types.h"

namespace kbr {

struct GaussianBorderForms {
    RowPipelineForm row;
    ColumnPipelineForm column;
};

// pixelType is one of the four Gaussian types and channels 1 or 3.
constexpr GaussianBorderForms gaussianBorderForms(int pixelType, int channels) {
    const bool c3 = channels == 3;
    switch (pixelType) {
        case PixelType8u:
            return c3 ? GaussianBorderForms{RowPipelineForm::U8S16C3, ColumnPipelineForm::Input16sC3}
                      : GaussianBorderForms{RowPipelineForm::U8S16C1, ColumnPipelineForm::Input16sC1};
        case PixelType16s:
            return c3 ? GaussianBorderForms{RowPipelineForm::S16C3, ColumnPipelineForm::Input16sC3}
                      : GaussianBorderForms{RowPipelineForm::S16C1, ColumnPipelineForm::Input16sC1};
        case PixelType16u:
            return {c3 ? RowPipelineForm::U16C3 : RowPipelineForm::U16C1, ColumnPipelineForm::Unbuffered};
        default:
            return {c3 ? RowPipelineForm::F32C3 : RowPipelineForm::F32C1, ColumnPipelineForm::Unbuffered};
    }
}

}  // namespace kbr
