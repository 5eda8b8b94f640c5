// The separable row passes' view of a source row extended by the border
// word, and the edge line that holds its values beyond the row's ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/border_word.h"
#include "core/element.h"

namespace kbr::sep {

// ---------------------------------------------------------------------------
// The bordered source row and its edge line.
// ---------------------------------------------------------------------------

// B(x) of one source row: a pointer to the CH values that stand at position x
// of the row extended by the border word (its low byte).
template <class T, int CH>
class BorderedRow {
public:
    BorderedRow(const T* row, int64_t width, int kernelWidth, int word, const T* value)
        : row_(row), w_(width), a_((kernelWidth - 1) / 2), value_(value) {
        kind_ = word & 0xF;
        left_ = (word & BorderReadLeft) != 0;
        right_ = (word & BorderReadRight) != 0;
        all_ = readsAllSides(word);
        // A single pixel has nothing to mirror or wrap.
        if (w_ == 1 && kind_ != BorderFixedValue && !left_ && !right_) kind_ = BorderRepeatEdge;
        // Wrapping ignores a single side flag; all four read memory.
        if (kind_ == BorderWrapAround && !all_) left_ = right_ = false;
    }

    const T* at(int64_t x) const {
        if (x >= 0 && x < w_) return pixel(x);
        if (x < 0 ? left_ : right_) return pixel(x);
        switch (kind_) {
            case BorderRepeatEdge: return pixel(x < 0 ? 0 : w_ - 1);
            case BorderFixedValue: return value_;
            case BorderWrapAround: return pixel(floorMod(x, w_));
            default: return reflected(x);
        }
    }

private:
    const T* pixel(int64_t x) const { return row_ + x * CH; }

    static int64_t floorMod(int64_t x, int64_t m) {
        const int64_t r = x % m;
        return r < 0 ? r + m : r;
    }

    // Mirror of x about the ends of the span [lo, lo + len), periodic.
    const T* mirrorWithin(int64_t x, int64_t lo, int64_t len) const {
        if (len == 1) return pixel(lo);
        const int64_t period = 2 * (len - 1);
        const int64_t m = floorMod(x - lo, period);
        return pixel(lo + (m < len ? m : period - m));
    }

    // Mirror about the edge pixel without repeating it. A flagged side is
    // read from memory where a mirrored index lands on it; without flags the
    // extension is periodic.
    const T* reflected(int64_t x) const {
        if (!left_ && !right_) return mirrorWithin(x, 0, w_);
        int64_t y = x < 0 ? -x : 2 * (w_ - 1) - x;
        for (;;) {
            if (y >= 0 && y < w_) return pixel(y);
            if (y < 0 && left_) {
                // A one-pixel row with only the left flag and an even kernel
                // would mirror its last right position one pixel beyond the
                // `a` pixels that the flag makes readable; mirror within the
                // row and those pixels instead.
                if (y < -a_) return mirrorWithin(x, -a_, w_ + a_);
                return pixel(y);
            }
            if (y >= w_ && right_) return pixel(y);
            y = y < 0 ? -y : 2 * (w_ - 1) - y;
        }
    }

    const T* row_;
    int64_t w_;
    int64_t a_;
    const T* value_;
    int kind_;
    bool left_, right_, all_;
};

// Writes the edge line of one row into `line` and returns the element offset
// of its right segment: for width >= kw the left segment holds B(-a) ..
// B(kw - 2) and the right segment, at pixel a + kw - 1, B(w - kw + 1) ..
// B(w + kw - 2 - a); a narrower row is written whole, B(-a) .. B(w + kw -
// 2 - a), and the offset is a x CH. Values are copied bit for bit.
template <class T, int CH>
int64_t buildEdgeLine(const T* row, T* line, int64_t width, int kw, int word, const T* value) {
    const BorderedRow<T, CH> b(row, width, kw, word, value);
    const int64_t a = (kw - 1) / 2;
    const int64_t n = kw - 1 - a;
    auto put = [&](int64_t from, int64_t to) {
        for (int64_t x = from; x < to; ++x, line += CH) std::memcpy(line, b.at(x), sizeof(T) * CH);
    };
    if (width >= kw) {
        put(-a, kw - 1);
        put(width - kw + 1, width + n);
        return (a + kw - 1) * CH;
    }
    put(-a, width + n);
    return a * CH;
}

// The border value(s) of a pass as the edge line reads them: a pointer to one
// value per channel. A one-channel value arrives by value (the low bits of
// an int, or a float); the object holds it for the duration of the call.
template <class T>
class BorderValues {
public:
    explicit BorderValues(const T* perChannel) : p_(perChannel) {}
    template <class V>
        requires std::is_arithmetic_v<V>
    explicit BorderValues(V value) : one_(T(value)), p_(&one_) {}
    BorderValues(const BorderValues&) = delete;
    BorderValues& operator=(const BorderValues&) = delete;
    const T* get() const { return p_; }

private:
    T one_{};
    const T* p_;
};

// The edge line builder of the one- and three-channel passes.
template <int CH, class T>
inline auto edgeLineOf(const ImageSizeL* size, int kw, int border, const T* value) {
    return [=](const T* row, T* line) { return buildEdgeLine<T, CH>(row, line, size->width, kw, border, value); };
}

}  // namespace kbr::sep
