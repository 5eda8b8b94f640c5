// Running the watersheds and their engines on small cases: images with
// guard bytes around every row, a work buffer guarded on both sides of the
// bytes the call may use, and the result read back as ints (labels) and the flood
// keys from the buffer's 32-byte-aligned base.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "core/align.h"
#include "segmentation/watershed.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"
#include "watershed_reference.h"

namespace wstest {

using kbrtest::TestImage;
using wsref::SmallCase;

// The two label widths, for typed tests.
using LabelTypes = ::testing::Types<uint8_t, uint16_t>;

template <class Label>
constexpr int kB = std::is_same_v<Label, uint8_t> ? 255 : 65535;

// A work buffer of `bytes` at `offset` past a 64-byte boundary, guarded on
// both sides (poisoned under AddressSanitizer).
class WorkBuffer {
public:
    WorkBuffer(int64_t bytes, int offset, uint8_t fill = 0x77) : block_(bytes, offset, fill) {}
    uint8_t* data() { return block_.data(); }
    bool canaryIntact() const { return block_.guardsIntact(); }

private:
    kbrtest::CallerBlock block_;
};

// The images of one case: the source with a padded step, the markers with a
// padded (even) step, guard bytes around every row.
template <class Label>
struct CaseImages {
    TestImage<uint8_t> src;
    TestImage<Label> marker;
    CaseImages(const SmallCase& c, int srcPad = 7, int markerPad = 6)
        : src(c.w, c.h, 1, 0, srcPad, 3), marker(c.w, c.h, 1, 0, markerPad, 5 * int(sizeof(Label))) {
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                src.at(x, y) = c.src[size_t(y) * c.w + x];
                marker.at(x, y) = Label(c.labels[size_t(y) * c.w + x]);
            }
    }
    std::vector<int> labels() const {
        std::vector<int> out;
        for (int y = 0; y < marker.height(); ++y)
            for (int x = 0; x < marker.width(); ++x) out.push_back(marker.at(x, y));
        return out;
    }
};

struct Outcome {
    StatusCode status = StatusOk;
    std::vector<int> labels;
    std::vector<int32_t> keys;     // distance mode only
    std::vector<uint8_t> parents;  // distance mode only
    std::vector<uint8_t> dirty;    // distance mode only: h + 2 rows of w marks
    std::vector<uint8_t> rowFlags; // distance mode only: h + 2
};

template <class Label>
inline StatusCode callWatershed(const uint8_t* pSrc, int srcStep, Label* pMarker, int markerStep, ImageSize roi,
                                int norm, int flags, uint8_t* pBuffer) {
    if constexpr (std::is_same_v<Label, uint8_t>)
        return kbriSegmentWatershed_8u_C1IR(pSrc, srcStep, pMarker, markerStep, roi, norm, flags, pBuffer);
    else return kbriSegmentWatershed_8u16u_C1IR(pSrc, srcStep, pMarker, markerStep, roi, norm, flags, pBuffer);
}

template <class Label>
inline StatusCode querySize(ImageSize roi, int* pSize) {
    if constexpr (std::is_same_v<Label, uint8_t>) return kbriSegmentWatershedGetBufferSize_8u_C1R(roi, pSize);
    else return kbriSegmentWatershedGetBufferSize_8u16u_C1R(roi, pSize);
}

// The export on a case with a buffer of exactly the reported size at
// `offset` past a 64-byte boundary, its bytes `fill` before the call; checks
// the guards of the images and the buffer.
template <class Label>
Outcome runWatershed(const SmallCase& c, int norm, int flags, int offset = 0, uint8_t fill = 0x77) {
    CaseImages<Label> im(c);
    const ImageSize roi{c.w, c.h};
    int size = 0;
    EXPECT_EQ(querySize<Label>(roi, &size), StatusOk);
    WorkBuffer buf(size, offset, fill);
    Outcome out;
    out.status = callWatershed<Label>(im.src.roi(), im.src.stepInt(), im.marker.roi(), im.marker.stepInt(), roi, norm,
                                      flags, buf.data());
    EXPECT_TRUE(im.src.guardsIntact());
    EXPECT_TRUE(im.marker.guardsIntact());
    EXPECT_TRUE(buf.canaryIntact());
    out.labels = im.labels();
    if ((flags & 1) == 0 && out.status == StatusOk) {
        const int64_t W = (c.w + 31) & ~31;
        const auto* base = kbr::alignUp<const uint8_t>(buf.data(), 0, 32);
        const auto* keys = reinterpret_cast<const int32_t*>(base);
        const uint8_t* parents = base + 4 * c.h * W;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                out.keys.push_back(keys[y * W + x]);
                out.parents.push_back(parents[y * W + x]);
            }
        const uint8_t* dirty = base + 5 * c.h * W;
        for (int y = 0; y < c.h + 2; ++y) out.dirty.insert(out.dirty.end(), dirty + y * W, dirty + y * W + c.w);
        const uint8_t* flags = dirty + (c.h + 2) * W;
        out.rowFlags.assign(flags, flags + c.h + 2);
    }
    return out;
}

// A case from literal rows; a shorter source repeats as a pattern.
inline SmallCase makeCase(int w, int h, const std::vector<uint8_t>& pattern, std::vector<int> labels) {
    std::vector<uint8_t> src(size_t(w) * h);
    for (size_t i = 0; i < src.size(); ++i) src[i] = pattern[i % pattern.size()];
    return {w, h, std::move(src), std::move(labels)};
}

inline std::string describe(const SmallCase& c) {
    std::ostringstream s;
    s << c.w << "x" << c.h << " src";
    for (auto v : c.src) s << ' ' << int(v);
    s << " labels";
    for (auto v : c.labels) s << ' ' << v;
    return s.str();
}

}  // namespace wstest
