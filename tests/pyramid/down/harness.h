// One kernel call as the tests make it: a source with r rows and columns of
// real image around the region (read where a border flag is cleared), a
// padded step and a chosen address; a record fixture with guards (for the
// any-size kernels, sizes 7 and up, with edge rows of exactly 3r pixels); a
// buffer whose pitch may exceed the row, with guard elements around and
// between the rows. check() runs the kernel twice over garbage and compares
// both results with the expected rows.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "pyramid/down/kernels.h"
#include "support/image.h"
#include "support/poison.h"
#include "support/random.h"
#include "integer_reference.h"
#include "record_fixture.h"

namespace kbrtest {

struct CallShape {
    int width = 4, height = 4, channels = 1, kSize = 3;
    int flags = 3;
    int srcOffsetBytes = 0;  // the region's first row moved off a 64-byte boundary
    int stepSlack = 0;       // source elements behind every row
    int rowSlack = 0;        // buffer elements behind every row (rowLength - n)
    int bufferOffset = 0;    // buffer elements by which the buffer is moved off a 16-byte boundary
    int shift = 11;
};

inline std::string describe(const CallShape& s) {
    return "w " + std::to_string(s.width) + " h " + std::to_string(s.height) + " C" + std::to_string(s.channels) +
           " k " + std::to_string(s.kSize) + " flags " + std::to_string(s.flags) + " offset " +
           std::to_string(s.srcOffsetBytes) + " step slack " + std::to_string(s.stepSlack) + " row slack " +
           std::to_string(s.rowSlack) + " buffer offset " + std::to_string(s.bufferOffset);
}

// Samples over the whole range, small ones (0 .. 3: many exact halves), or
// only the two extremes.
template <class Sample>
void fillSamples(TestImage<Sample>& image, Rng& rng) {
    const int64_t top = std::numeric_limits<Sample>::max();
    switch (rng.uniformInt(0, 2)) {
        case 0: image.fillRandom(rng, 0, double(top)); break;
        case 1: image.fillRandom(rng, 0, 3); break;
        default: image.fill([&](int, int, int) { return rng.uniformInt(0, 1) * top; });
    }
}

// Under AddressSanitizer, marks every byte of `image` (a region with r
// rows and columns of margin) that a kernel must not read: everything but
// elements 0 .. n - 1 of the region's rows and of the r rows beyond each edge
// whose flag is cleared. `poison` false lifts the marks.
template <class Sample>
void poisonUnread(TestImage<Sample>& image, int r, int flags, int64_t n, bool poison) {
    auto* const begin = reinterpret_cast<uint8_t*>(image.pixel(-r, -r));
    auto* const end = begin + image.step() * (image.height() + 2 * r);
    if (!poison) {
        KBR_TEST_UNPOISON(begin, std::size_t(end - begin));
        return;
    }
    const int first = (flags & 1) ? 0 : -r, last = (flags & 2) ? image.height() - 1 : image.height() - 1 + r;
    uint8_t* from = begin;
    for (int y = first; y <= last; ++y) {
        auto* const row = reinterpret_cast<uint8_t*>(image.row(y));
        KBR_TEST_POISON(from, std::size_t(row - from));
        from = row + n * int64_t(sizeof(Sample));
    }
    KBR_TEST_POISON(from, std::size_t(end - from));
}

// Integers by value; floats bit for bit (so -0 is not +0), except that any
// NaN matches any NaN: which NaN an operation passes on depends on the order
// of its operands, which the formulas leave open.
template <class T>
bool sameResult(T got, T expected) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(got) && std::isnan(expected)) return true;
        return std::memcmp(&got, &expected, sizeof got) == 0;
    } else {
        return got == expected;
    }
}

// A result as the failure message shows it: floats exactly, in hex.
template <class T>
std::string showResult(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        char text[32];
        std::snprintf(text, sizeof text, "%a", double(v));
        return text;
    } else {
        return std::to_string(v);
    }
}

template <class Sample, class Out>
class KernelCall {
public:
    // The 3r pixels of an any-size kernel's edge row.
    static int64_t edgeRowBytes(const CallShape& s) {
        return 3 * int64_t(s.kSize / 2) * s.channels * int64_t(sizeof(Sample));
    }

    KernelCall(const CallShape& s, const std::vector<int16_t>& taps) : KernelCall(s, taps, 0) { taps_ = taps; }

    // A float record (the 32f kernels): the taps t0 .. tr as floats.
    KernelCall(const CallShape& s, const std::vector<float>& taps) : KernelCall(s, taps, 0) {}

    TestImage<Sample>& image() { return image_; }
    RecordFixture& fixture() { return fixture_; }
    const RecordFixture& fixture() const { return fixture_; }
    int64_t n() const { return int64_t(shape_.channels) * shape_.width; }
    int64_t srcStep() const { return image_.step() / int64_t(sizeof(Sample)); }
    SourceView<Sample> view() {
        return SourceView<Sample>{image_.roi(), srcStep(), shape_.width, shape_.height, shape_.channels};
    }

    // One call; the buffer's rows, n elements each. Under AddressSanitizer
    // the source reads nothing but elements 0 .. n - 1 of the rows the flags
    // call for.
    std::vector<Out> run(kbr::PyramidDownKernel<Sample, Out> kernel) {
        poisonUnreadSource(true);
        kernel(image_.roi(), int32_t(srcStep()), buffer_, fixture_.record(), int32_t(rowLength_),
               ImageSize{shape_.width, shape_.height}, shape_.kSize, shape_.shift, shape_.flags, 0);
        poisonUnreadSource(false);
        return rows();
    }

    std::vector<Out> rows() const {
        std::vector<Out> out;
        for (int y = 0; y < shape_.height; ++y)
            out.insert(out.end(), buffer_ + y * rowLength_, buffer_ + y * rowLength_ + n());
        return out;
    }

    // No buffer element outside the rows' first n changed.
    bool bufferGuardsIntact() const {
        const std::ptrdiff_t start = buffer_ - storage_.data();
        for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(storage_.size()); ++i) {
            const std::ptrdiff_t rel = i - start;
            const bool inRow = rel >= 0 && rel < shape_.height * rowLength_ && rel % rowLength_ < n();
            if (!inRow && storage_[std::size_t(i)] != kSentinel) return false;
        }
        return true;
    }

    // Runs the kernel twice, each time over garbage in the record's work
    // rows, and expects `expected` both times with every guard intact.
    void check(kbr::PyramidDownKernel<Sample, Out> kernel, const std::vector<Out>& expected, uint64_t seed) {
        for (int pass = 0; pass < 2; ++pass) {
            fixture_.scramble(seed + uint64_t(pass));
            const std::vector<Out> got = run(kernel);
            ASSERT_TRUE(fixture_.intact()) << describe(shape_) << " pass " << pass;
            ASSERT_TRUE(bufferGuardsIntact()) << describe(shape_) << " pass " << pass;
            ASSERT_TRUE(image_.guardsIntact()) << describe(shape_);
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_TRUE(sameResult(got[i], expected[i]))
                    << describe(shape_) << " pass " << pass << " row " << int64_t(i) / n() << " element "
                    << int64_t(i) % n() << ": " << showResult(got[i]) << ", expected " << showResult(expected[i]);
        }
    }

    // The reference of the integer kernels for this call: those of 3 and 5
    // taps, or from size 7 on the any-size ones.
    std::vector<Out> reference(int rowShift) {
        return referenceSmooth<Out>(view(), taps_, shape_.flags, IntegerForm{rowShift, shape_.shift, shape_.kSize > 5});
    }

    // The last window's rows as the reference makes them: entry i holds the
    // row of source row h - 1 - r + i (mirrored as the flags say).
    void expectLastWindow(int rowShift) const {
        const int r = shape_.kSize / 2;
        SourceView<Sample> v{const_cast<TestImage<Sample>&>(image_).roi(), image_.step() / int64_t(sizeof(Sample)),
                             shape_.width, shape_.height, shape_.channels};
        for (int i = 0; i < shape_.kSize; ++i) {
            const int64_t y = referenceSourceRow(shape_.height - 1 - r + i, shape_.height, shape_.flags);
            for (int64_t e = 0; e < n(); ++e)
                ASSERT_EQ(fixture_.ring(i)[e], referenceRowValue(v, taps_, rowShift, y, e))
                    << describe(shape_) << " window entry " << i << " element " << e;
        }
    }

private:
    template <class Tap>
    KernelCall(const CallShape& s, const std::vector<Tap>& taps, int)
        : shape_(s),
          image_(Layout{s.width, s.height, s.channels, s.kSize / 2, s.stepSlack * int(sizeof(Sample)), s.srcOffsetBytes}),
          fixture_(RecordShape{s.kSize, n(), s.kSize > 5 ? edgeRowBytes(s) : 0, 16}, taps),
          rowLength_(n() + s.rowSlack) {
        storage_.assign(std::size_t(s.height * rowLength_ + 2 * kGuard + 8), kSentinel);
        const auto addr = reinterpret_cast<std::uintptr_t>(storage_.data() + kGuard);
        buffer_ = storage_.data() + kGuard + (16 - addr % 16) % 16 / sizeof(Out) + s.bufferOffset;
    }

    void poisonUnreadSource(bool poison) { poisonUnread(image_, shape_.kSize / 2, shape_.flags, n(), poison); }

    static constexpr std::ptrdiff_t kGuard = 24;
    static constexpr Out kSentinel = Out(0x5A5A5A5A);

    CallShape shape_;
    TestImage<Sample> image_;
    RecordFixture fixture_;
    std::vector<int16_t> taps_;
    int64_t rowLength_;
    std::vector<Out> storage_;
    Out* buffer_ = nullptr;
};

// A mirrored call of `kernel` (flags 3, a padded step and buffer pitch) on
// the image value(x, y, c): its buffer rows, and the record's ring, which
// keeps the last window.
template <class Sample, class Out>
struct Pin {
    KernelCall<Sample, Out> call;
    std::vector<Out> out;

    // `taps`: int16 for an integer record, float for a float one.
    template <class Tap, class Value>
    Pin(kbr::PyramidDownKernel<Sample, Out> kernel, int channels, int w, int h, const std::vector<Tap>& taps,
        int shift, Value&& value)
        : call(CallShape{w, h, channels, 2 * int(taps.size()) - 1, 3, 0, 1, 2, 0, shift}, taps) {
        call.image().fill(value);
        out = call.run(kernel);
    }
    Out at(int y, int64_t e) const { return out[std::size_t(y * call.n() + e)]; }
    template <class Ring = int32_t>
    Ring ring(int entry, int64_t e) const {
        return call.fixture().template ring<Ring>(entry)[e];
    }
};

}  // namespace kbrtest
