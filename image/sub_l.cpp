// Subtraction with 64-bit sizes and steps, and the one-dimensional
// subtractions it walks long rows with.
#include <initializer_list>

#include "core/memory.h"
#include "core/rows.h"
#include "image/arith_kernels.h"

namespace kbr {


// One-dimensional form with the same sf ranges as the region form. Pointers and len are checked
// before sf is examined.
StatusCode sub_16s_Sfs(const int16_t* a, const int16_t* b, int16_t* d, int32_t len, int32_t sf) {
    if (!a || !b || !d) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    // Every result rounds to 0 here, so the destination is zeroed without reading the sources, and
    // zero_16s's status is returned.
    if (sf >= 17) return zero_16s(d, len);
    if (sf == 0)
        subRow_16s(a, b, d, len);
    else if (sf == 1)
        subRowHalve_16s(a, b, d, len);
    else if (sf >= 2)
        subRowShiftRight_16s(a, b, d, len, sf);
    else if (sf >= -15)
        subRowShiftLeft_16s(a, b, d, len, -sf);
    else
        subRowSignSaturate_16s(a, b, d, len);
    return StatusOk;
}

StatusCode sub_16u_Sfs(const uint16_t* a, const uint16_t* b, uint16_t* d, int32_t len, int32_t sf) {
    // Unlike sub_16s_Sfs, the sf >= 17 case is taken first. Only the sources are checked here, and
    // the destination and len go to zero_16s, whose status is returned. Zero bits are the same in
    // int16 and uint16.
    if (sf >= 17) {
        if (!a || !b) return StatusNullPointer;
        return zero_16s(reinterpret_cast<int16_t*>(d), len);
    }
    if (!a || !b || !d) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    // subRowSfs_16u covers every sf below 17.
    subRowSfs_16u(a, b, d, len, sf);
    return StatusOk;
}

StatusCode sub_32f(const float* a, const float* b, float* d, int32_t len) {
    if (!a || !b || !d) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    subRow_32f(a, b, d, len);
    return StatusOk;
}

namespace {

constexpr int64_t kLimit32 = INT32_MAX;  // 2^31 - 1

// True when the 32-bit form can address the image: every step and the whole
// region's bytes stay below 2^31 - 1. Products that overflow 64 bits do not fit.
inline bool fits32(int64_t s1, int64_t s2, int64_t sd, ImageSizeL roi, int64_t bytesPerPixel) {
    // Each step must lie strictly between -(2^31 - 1) and 2^31 - 1.
    for (int64_t s : {s1, s2, sd})
        if (s <= -kLimit32 || s >= kLimit32) return false;
    // The pixel count is formed in 128 bits and its magnitude taken, so small negative sizes still
    // reach the 32-bit form and receive its error. For example, 20000 x 20000 pixels at 2 bytes is
    // 800,000,000 bytes and fits, but the same size at 16 bytes is 6,400,000,000 bytes and does
    // not.
    __int128 bytes = __int128(roi.width) * roi.height;
    if (bytes < 0) bytes = -bytes;
    return bytes < kLimit32 && bytes * bytesPerPixel < kLimit32;
}

// Hands the image to the 32-bit form when it can address it; otherwise walks
// the rows and cuts each into pieces of at most kPiece pixels through the
// one-dimensional subtraction, so that no count or offset inside a kernel call
// leaves 32 bits. Stops at the first failing piece.
template <class T, int kChannels, int64_t kPiece, class Region, class Line>
StatusCode subLong(const T* a, int64_t aStep, const T* b, int64_t bStep, T* d, int64_t dStep, ImageSizeL roi,
                   Region&& region, Line&& line) {
    constexpr int64_t kPixelBytes = int64_t(sizeof(T)) * kChannels;
    // When the image fits, the 32-bit region function performs every check, and its status is
    // returned unchanged.
    if (fits32(aStep, bStep, dStep, roi, kPixelBytes))
        return region(int32_t(aStep), int32_t(bStep), int32_t(dStep),
                      ImageSize{int32_t(roi.width), int32_t(roi.height)});
    // Sizes that are not positive report as the 32-bit form would.
    if (!a || !b || !d) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    for (int64_t i = 0; i < roi.height; ++i) {
        const T* ra = rowAt(a, i, aStep);
        const T* rb = rowAt(b, i, bStep);
        T* rd = rowAt(d, i, dStep);
        // For example, a 16-bit row of 600,000,000 pixels with kPiece = 2^29 - 1 goes out as
        // 536,870,911 pixels and then 63,129,089 pixels.
        for (int64_t start = 0; start < roi.width; start += kPiece) {
            const int64_t pixels = roi.width - start < kPiece ? roi.width - start : kPiece;
            // Offsets and counts are in elements (pixels times channels), since the
            // one-dimensional forms know nothing of channels.
            const int64_t at = start * kChannels;
            const StatusCode st = line(ra + at, rb + at, rd + at, int32_t(pixels * kChannels));
            // Only a negative status stops the walk; zero or a positive status continues it.
            if (st < 0) return st;
        }
    }
    return StatusOk;
}

}  // namespace

namespace {

template <class T>
using Region16 = StatusCode (*)(const T*, int32_t, const T*, int32_t, T*, int32_t, ImageSize, int32_t);
template <class T>
using Line16 = StatusCode (*)(const T*, const T*, T*, int32_t, int32_t);

template <class T>
StatusCode sub16Long(const T* a, int64_t aStep, const T* b, int64_t bStep, T* d, int64_t dStep, ImageSizeL roi,
                     int32_t sf, Region16<T> region, Line16<T> line) {
    // Each piece of 2^29 - 1 single-channel 16-bit pixels is 1,073,741,822 bytes, just under 2^30.
    return subLong<T, 1, (int64_t(1) << 29) - 1>(
        a, aStep, b, bStep, d, dStep, roi,
        [&](int32_t s1, int32_t s2, int32_t sd, ImageSize r) { return region(a, s1, b, s2, d, sd, r, sf); },
        [&](const T* x, const T* y, T* z, int32_t n) { return line(x, y, z, n, sf); });
}

}  // namespace

StatusCode sub_16s_C1RSfs_L(const int16_t* a, int64_t aStep, const int16_t* b, int64_t bStep, int16_t* d, int64_t dStep,
                            ImageSizeL roi, int32_t sf) {
    return sub16Long(a, aStep, b, bStep, d, dStep, roi, sf, sub_16s_C1RSfs, sub_16s_Sfs);
}

StatusCode sub_16u_C1RSfs_L(const uint16_t* a, int64_t aStep, const uint16_t* b, int64_t bStep, uint16_t* d,
                            int64_t dStep, ImageSizeL roi, int32_t sf) {
    return sub16Long(a, aStep, b, bStep, d, dStep, roi, sf, sub_16u_C1RSfs, sub_16u_Sfs);
}

namespace {

template <int kChannels, int64_t kPiece, class Region>
StatusCode sub32fLong(const float* a, int64_t aStep, const float* b, int64_t bStep, float* d, int64_t dStep,
                      ImageSizeL roi, Region region) {
    // The one-dimensional form is sub_32f, which receives each piece as pixels * kChannels floats.
    return subLong<float, kChannels, kPiece>(
        a, aStep, b, bStep, d, dStep, roi,
        [&](int32_t s1, int32_t s2, int32_t sd, ImageSize r) { return region(a, s1, b, s2, d, sd, r); }, sub_32f);
}

}  // namespace

StatusCode sub_32f_C1R_L(const float* a, int64_t aStep, const float* b, int64_t bStep, float* d, int64_t dStep,
                         ImageSizeL roi) {
    // Each piece is (2^28 - 1) floats, which is 1,073,741,820 bytes.
    return sub32fLong<1, (int64_t(1) << 28) - 1>(a, aStep, b, bStep, d, dStep, roi, sub_32f_C1R);
}

StatusCode sub_32f_C3R_L(const float* a, int64_t aStep, const float* b, int64_t bStep, float* d, int64_t dStep,
                         ImageSizeL roi) {
    // Each piece is 89,478,484 x 3 = 268,435,452 floats, the same element count as the
    // four-channel pieces.
    return sub32fLong<3, 89478484>(a, aStep, b, bStep, d, dStep, roi, sub_32f_C3R);
}

StatusCode sub_32f_C4R_L(const float* a, int64_t aStep, const float* b, int64_t bStep, float* d, int64_t dStep,
                         ImageSizeL roi) {
    // Each piece is (2^26 - 1) x 4 = 268,435,452 floats, which is 1,073,741,808 bytes, under 2^30.
    return sub32fLong<4, (int64_t(1) << 26) - 1>(a, aStep, b, bStep, d, dStep, roi, sub_32f_C4R);
}

}  // namespace kbr
