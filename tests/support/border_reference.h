// Reference: the explicitly bordered copy of an image for a border word.
//
// Independent of the library's border code; written from the rules below,
// which the filter families share. Families compare their filters against a
// direct computation on the bordered copy (correlation_reference.h,
// window_reference.h).
//
// The border word: the low 4 bits are the kind, bits 4 to 7 the side flags
// (0x10 top, 0x20 bottom, 0x40 left, 0x80 right; a flagged side is read from
// memory beyond the region instead of built). Higher bits are ignored.
//
// Position i of an axis of n pixels (a row of width w, or a column of height
// h), for i outside 0 .. n - 1:
// - On a flagged side (i < 0 with the low-side flag, i >= n with the
//   high-side flag): the pixel at i, read from memory beyond the region.
// - Otherwise by the kind:
//   RepeatEdge  1  the edge pixel: 0 or n - 1.
//   WrapAround  2  i mod n in 0 .. n - 1.
//   Reflect     3  mirror about the edge pixel, which is not repeated:
//                  -i on the low side, 2(n - 1) - i on the high side.
//   ReflectEdge 4  mirror repeating the edge pixel: -i - 1 on the low side,
//                  2n - 1 - i on the high side.
//   Neutral     5  the border value (the caller passes the value that is
//                  neutral for its operation, e.g. 0 for an 8u maximum).
//   FixedValue  6  the border value (one per channel).
//   Any other kind builds nothing: only flagged sides can be read, and a
//   built position is reported as invalid.
// - A mirrored index that again lies outside 0 .. n - 1 (a region narrower
//   than the border) continues by BorderOptions::reflect:
//   ThroughOtherSide (default): the rule of the side it now lies on applies,
//     a flagged side supplies its real pixel, an unflagged one mirrors once
//     more. Without flags this is the periodic mirror (period 2n - 2 for
//     Reflect, 2n for ReflectEdge). The row edge builders, the separable row
//     passes and the narrow paths of the fixed-kernel filters work so.
//   Periodic: the periodic mirror, whatever the flags of the other side
//     (the bordered mirror copies and the derivative filters' virtual image).
// - A one-pixel axis (n = 1) with neither of its two flags set:
//   BorderOptions::singlePixelRepeats (default) extends it by repeating its
//   pixel for every kind but FixedValue and Neutral, kinds 0 and 7 to 15
//   included (the row edge builders' rule); otherwise the kind's own rule
//   applies (which gives the same pixel for kinds 1 to 4).
// - WrapAround with a flag: BorderOptions::wrapHonoursFlags (default) lets
//   the flag win on its side, as for every kind (the one-channel builders);
//   false wraps both sides whatever the flags (the three-channel builders).
// - How far a flagged side is read: without limit by default (a mirror from
//   the other side of a narrow region may reach beyond the extent). With
//   BorderOptions::flaggedReadsWithinExtent a flagged side supplies memory
//   only within the bordered copy's extent on that side (the reach a caller
//   promises: anchor pixels before a row, k - 1 - anchor after it); a mirrored
//   index beyond it mirrors on, and a one-pixel axis then gives its pixel.
//   The library's row edge builders read so.
//
// Two dimensions: each coordinate of a pixel (x, y) is mapped on its own
// axis with that axis' two flags (left/right for x, top/bottom for y). The
// pixel is the border value when either coordinate maps to the value (so a
// FixedValue corner is the value as soon as one of its two sides is not
// flagged); otherwise it is the source pixel at the two mapped coordinates,
// which may lie in memory beyond the region (for example, RepeatEdge with the
// top flag and without the left flag takes (-1, -1) from (0, -1)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/image.h"

namespace kbrtest {

// The source: the region of interest and how far memory around it may be
// read (the margin of a TestImage). Reading beyond the margin is a fault of
// the test's setup and throws.
template <class T>
struct SourceView {
    const T* roi = nullptr;         // first pixel of the region
    std::ptrdiff_t stepBytes = 0;   // row step
    int width = 0, height = 0, channels = 1;
    int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;

    // Element c of pixel (x, y), relative to the region's first pixel.
    T at(int64_t x, int64_t y, int c = 0) const {
        if (x < -marginLeft || x >= width + marginRight || y < -marginTop || y >= height + marginBottom)
            throw std::out_of_range("border reference reads (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") beyond the source's margin");
        const auto* row = reinterpret_cast<const uint8_t*>(roi) + y * stepBytes;
        T v;
        std::memcpy(&v, row + (x * channels + c) * int64_t(sizeof(T)), sizeof(T));
        return v;
    }
};

template <class T>
SourceView<T> viewOf(const TestImage<T>& image) {
    const int m = image.margin();
    return {image.roi(), image.step(), image.width(), image.height(), image.channels(), m, m, m, m};
}

// A raw region without readable memory around it.
template <class T>
SourceView<T> viewOf(const T* roi, std::ptrdiff_t stepBytes, int width, int height, int channels = 1) {
    return {roi, stepBytes, width, height, channels, 0, 0, 0, 0};
}

struct BorderOptions {
    enum class Reflect { ThroughOtherSide, Periodic };
    Reflect reflect = Reflect::ThroughOtherSide;
    bool singlePixelRepeats = true;
    bool wrapHonoursFlags = true;
    bool flaggedReadsWithinExtent = false;
};

// Where position i of an axis comes from.
struct AxisSource {
    enum Kind { Pixel, Value, Invalid } kind;
    int64_t index;  // for Pixel: the position on the axis, possibly outside 0 .. n - 1 (memory)
};

inline int64_t floorMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

constexpr int64_t kUnlimitedReach = INT64_MAX;

// Position i of an axis of n >= 1 pixels under `kind` and the axis' flags.
// lowReach and highReach: how many positions before 0 and from n on memory
// may be read on a flagged side (only reflections can reach farther than the
// positions asked for).
inline AxisSource borderAxis(int64_t i, int64_t n, int kind, bool lowFlag, bool highFlag,
                             const BorderOptions& options = {}, int64_t lowReach = kUnlimitedReach,
                             int64_t highReach = kUnlimitedReach) {
    if (i >= 0 && i < n) return {AxisSource::Pixel, i};
    constexpr int kRepeat = 1, kWrap = 2, kReflect = 3, kReflectEdge = 4, kNeutral = 5, kFixed = 6;
    const bool flagged = i < 0 ? lowFlag : highFlag;
    if (kind == kWrap && !options.wrapHonoursFlags) return {AxisSource::Pixel, floorMod(i, n)};
    if (flagged) return {AxisSource::Pixel, i};
    if (n == 1 && !lowFlag && !highFlag && options.singlePixelRepeats && kind != kFixed && kind != kNeutral)
        kind = kRepeat;
    switch (kind) {
        case kRepeat: return {AxisSource::Pixel, i < 0 ? 0 : n - 1};
        case kWrap: return {AxisSource::Pixel, floorMod(i, n)};
        case kNeutral:
        case kFixed: return {AxisSource::Value, 0};
        case kReflect:
        case kReflectEdge: {
            const bool edge = kind == kReflectEdge;
            if (options.reflect == BorderOptions::Reflect::Periodic) {
                if (n == 1) return {AxisSource::Pixel, 0};
                const int64_t period = edge ? 2 * n : 2 * n - 2;
                const int64_t m = floorMod(i, period);
                return {AxisSource::Pixel, m < n ? m : period - (edge ? 1 : 0) - m};
            }
            int64_t y = i;
            for (;;) {  // every mirror brings y nearer to the region
                y = y < 0 ? (edge ? -y - 1 : -y) : (edge ? 2 * n - 1 - y : 2 * (n - 1) - y);
                if (y >= 0 && y < n) return {AxisSource::Pixel, y};
                if ((y < 0 && lowFlag && -y <= lowReach) || (y >= n && highFlag && y - n < highReach))
                    return {AxisSource::Pixel, y};
                if (n == 1) return {AxisSource::Pixel, 0};  // a single pixel mirrors onto itself
            }
        }
        default: return {AxisSource::Invalid, 0};
    }
}

// How far the bordered copy reaches beyond each side of the region.
struct BorderExtent {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The extent a kernel or mask of kw x kh cells with anchor (ax, ay) needs:
// output (x, y) reads (x - ax + i, y - ay + j).
inline BorderExtent extentFor(int kw, int kh, int ax, int ay) { return {ax, ay, kw - 1 - ax, kh - 1 - ay}; }

// A bordered image: the region of width x height pixels with the extent
// around it; coordinates are relative to the region's first pixel.
template <class T>
struct Bordered {
    int width = 0, height = 0, channels = 1;
    BorderExtent extent;
    std::vector<T> data;  // (extent.left + width + extent.right) pixels a row, channels interleaved

    int64_t fullWidth() const { return int64_t(extent.left) + width + extent.right; }
    int64_t fullHeight() const { return int64_t(extent.top) + height + extent.bottom; }
    T& at(int64_t x, int64_t y, int c = 0) {
        return data[std::size_t(((y + extent.top) * fullWidth() + x + extent.left) * channels + c)];
    }
    const T& at(int64_t x, int64_t y, int c = 0) const { return const_cast<Bordered*>(this)->at(x, y, c); }
};

// The bordered copy of `source` for `borderWord`; `value` points to one border
// value per channel (a one-channel caller passes &value; read only for
// FixedValue and Neutral, may be null otherwise). Throws std::invalid_argument at a position that the word does
// not build (a kind outside 1 to 6 on an unflagged side), std::out_of_range
// at a read beyond the source's margin.
template <class T>
Bordered<T> borderedCopy(const SourceView<T>& source, int borderWord, const T* value, const BorderExtent& extent,
                         const BorderOptions& options = {}) {
    Bordered<T> out;
    out.width = source.width;
    out.height = source.height;
    out.channels = source.channels;
    out.extent = extent;
    out.data.resize(std::size_t(out.fullWidth() * out.fullHeight() * source.channels));
    const int kind = borderWord & 0xF;
    const bool top = borderWord & 0x10, bottom = borderWord & 0x20, left = borderWord & 0x40,
               right = borderWord & 0x80;
    const bool limited = options.flaggedReadsWithinExtent;
    for (int64_t y = -extent.top; y < int64_t(source.height) + extent.bottom; ++y) {
        const AxisSource sy = borderAxis(y, source.height, kind, top, bottom, options,
                                         limited ? extent.top : kUnlimitedReach,
                                         limited ? extent.bottom : kUnlimitedReach);
        for (int64_t x = -extent.left; x < int64_t(source.width) + extent.right; ++x) {
            const AxisSource sx = borderAxis(x, source.width, kind, left, right, options,
                                             limited ? extent.left : kUnlimitedReach,
                                             limited ? extent.right : kUnlimitedReach);
            if (sx.kind == AxisSource::Invalid || sy.kind == AxisSource::Invalid)
                throw std::invalid_argument("border word " + std::to_string(borderWord) + " builds no pixel at (" +
                                            std::to_string(x) + ", " + std::to_string(y) + ")");
            for (int c = 0; c < source.channels; ++c) {
                if (sx.kind == AxisSource::Value || sy.kind == AxisSource::Value) {
                    if (value == nullptr) throw std::invalid_argument("border value needed but not given");
                    out.at(x, y, c) = value[c];
                } else {
                    out.at(x, y, c) = source.at(sx.index, sy.index, c);
                }
            }
        }
    }
    return out;
}

// Every word the linear filters accept: BorderReadAll, then RepeatEdge,
// Reflect and FixedValue, each with the 16 sets of side flags.
inline std::vector<int> filterBorderWords() {
    std::vector<int> words{0xF0};
    for (int kind : {1, 3, 6})
        for (int flags = 0; flags < 16; ++flags) words.push_back(kind | flags << 4);
    return words;
}

}  // namespace kbrtest
