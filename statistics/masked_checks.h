// The argument checks that the statistics exports share: their images,
// masks, sizes, steps and channel of interest. Each family states only the
// order in which it tests its steps.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kbrcv/types.h"

namespace kbr::statcheck {

// How a family orders its step tests. Every image step must cover a row and
// be a whole number of elements; the mask step must cover the width.
// - MultipleBeforeMask: the image steps' sizes, their multiples, then the
//   mask step;
// - SizesFirst: every size (images, then the mask), then the multiples.
enum class StepOrder { MultipleBeforeMask, SizesFirst };

struct StepRule {
    int64_t bytesPerPixel;  // channels x element bytes
    int64_t multiple;       // 1 where any step is whole
    StepOrder order;
};

// A null image or mask (StatusNullPointer); a width, then a height below 1
// (StatusBadSize).
inline StatusCode checkPointersAndSize(std::initializer_list<const void*> pointers, ImageSize roi) {
    for (const void* p : pointers)
        if (p == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    return StatusOk;
}

// Steps in 64 bits: a row size beyond an int is a step no int reaches. A
// call without a mask passes `masked` false.
inline StatusCode checkSteps(const StepRule& r, std::initializer_list<int> imageSteps, bool masked, int maskStep,
                             int width) {
    const int64_t rowBytes = int64_t(width) * r.bytesPerPixel;
    auto sizes = [&] {
        for (int s : imageSteps)
            if (s < rowBytes) return false;
        return true;
    };
    auto multiples = [&] {
        for (int s : imageSteps)
            if (s % r.multiple != 0) return false;
        return true;
    };
    const bool maskOk = !masked || maskStep >= width;
    if (!sizes()) return StatusBadStep;
    if (r.order == StepOrder::SizesFirst) {
        if (!maskOk) return StatusBadStep;
        if (!multiples()) return StatusMisalignedStep;
    } else {
        if (!multiples()) return StatusMisalignedStep;
        if (!maskOk) return StatusBadStep;
    }
    return StatusOk;
}

// The channel of interest of a three-channel form, tested last.
inline StatusCode checkChannel(int channels, int coi) {
    return channels == 3 && (coi < 1 || coi > 3) ? StatusBadChannelOfInterest : StatusOk;
}

}  // namespace kbr::statcheck
