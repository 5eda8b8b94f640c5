// Absolute differences and the motion-history update at 1920x1080, every
// export, the streaming forms on both store paths (the cache-size double at
// 0 and at the largest int32), beside plain scalar loops of the same
// computation.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "support/cache_double.h"
#include "tests/statistics/absdiff/absdiff_exports.h"

namespace {

using namespace kbrbench;
using difftest::DiffExport;
using difftest::Type;

// Three planes of n elements each: sources a and b and destination d. a and b are seeded
// differently (3 and 5), so they differ element by element.
template <class T>
struct DiffFrame {
    int64_t n;
    std::vector<T> a, b, d;
    // n is declared before the vectors, so it is already set when d is sized from it in the
    // initializer list.
    explicit DiffFrame(int channels) : n(kPixels * channels), d(std::size_t(n)) {
        if constexpr (std::is_same_v<T, float>) {
            a.resize(std::size_t(n));
            b.resize(std::size_t(n));
            // Float sources hold whole numbers 0 to 1999, so their differences are exact in float.
            fillRandomBelow(a, 3, 8, 2000);
            fillRandomBelow(b, 5, 8, 2000);
        } else {
            // The shift keeps the top 8 * sizeof(T) bits, so values cover the whole range of T:
            // shift 24 gives 0..255 for uint8_t, and shift 16 gives 0..65535 for uint16_t.
            a = randomBits<T>(std::size_t(n), 3, 32 - 8 * int(sizeof(T)));
            b = randomBits<T>(std::size_t(n), 5, 32 - 8 * int(sizeof(T)));
        }
    }
};

// Treats the whole frame as one flat run of n elements, all channels together. c replaces b when
// the export takes a constant.
template <class T>
KBR_SCALAR void scalarDiff(DiffFrame<T>& f, bool constant, T c) {
    for (std::size_t i = 0; i < std::size_t(f.n); ++i) {
        const T x = f.a[i], y = constant ? c : f.b[i];
        // Clearing the sign bit of the float difference gives its absolute value: 3 - 5 = -2
        // becomes 2. The integer branch subtracts the smaller value from the larger, so unsigned
        // types never wrap: 3 and 200 give 197.
        if constexpr (std::is_same_v<T, float>) f.d[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(x - y) & 0x7FFFFFFFu);
        else f.d[i] = T(x > y ? x - y : y - x);
    }
}

// Streaming forms: the 16u and 32f ones.
template <class T>
void addDiffRows(const DiffExport& e) {
    // Only non-8u exports get both a stream and a cached row. An 8u export gets a single row with
    // no suffix.
    const bool streams = e.type != Type::U8;
    for (bool stream : {false, true}) {
        if (stream && !streams) continue;
        const std::string name = std::string("AbsDiff/") + e.name + (streams ? (stream ? " stream" : " cached") : "");
        const int32_t cacheSize = stream ? 0 : std::numeric_limits<int32_t>::max();
        // Row stride in bytes with no padding, for example 1920 * 3 * 2 = 11520 for a
        // three-channel 16u export.
        const int step = kW * e.channels * int(sizeof(T));
        registerOursAndScalar(
            name,
            [e, cacheSize, step] {
                // The frame is built once, when the benchmark starts. The shared_ptr keeps it
                // alive inside the returned timed call.
                auto f = std::make_shared<DiffFrame<T>>(e.channels);
                return [e, f, cacheSize, step] {
                    // The cache size is set before every timed call, so each run takes this row's
                    // store path whatever row ran before it.
                    kbrtest::setCacheSize(cacheSize);
                    e.call(f->a.data(), step, f->b.data(), step, f->d.data(), step, {kW, kH}, 100);
                };
            },
            [e] {
                auto f = std::make_shared<DiffFrame<T>>(e.channels);
                // The scalar loop takes no cache size, so a stream row and its cached row share
                // the same baseline. The 100 matches the constant passed to the export.
                return [e, f] { scalarDiff<T>(*f, e.constant, T(100)); };
            });
    }
}

template <class S>
struct MotionFrame {
    std::vector<S> sil;
    std::vector<float> mhi = std::vector<float>(std::size_t(kPixels));
    MotionFrame() : sil(std::size_t(kPixels)) {
        fillRandomBelow(sil, 3, 16, 8);  // one pixel in eight in the silhouette
        // Maps the 0 of the 0..7 draw to 1 and every other value to 0.
        for (S& v : sil) v = v == 0 ? S(1) : S(0);
        // History values start as whole numbers 0 to 9.
        fillRandomBelow(mhi, 5, 8, 10);
    }
};

template <class S>
KBR_SCALAR void scalarMotion(MotionFrame<S>& f, float timestamp, float duration) {
    // With the benchmark's timestamp 9 and duration 4, the threshold is 5. A silhouette pixel
    // becomes 9, a history of 3 outside it becomes 0, and a history of 7 stays.
    const float threshold = timestamp - duration;
    for (std::size_t i = 0; i < std::size_t(kPixels); ++i) {
        if (f.sil[i] != S(0)) f.mhi[i] = timestamp;
        else if (f.mhi[i] < threshold) f.mhi[i] = 0.0f;
    }
}

// Picks the export for S at compile time. The silhouette stride is kW * sizeof(S) bytes, and the
// history stride is 4 * kW bytes for its floats.
template <class S>
StatusCode updateMotion(MotionFrame<S>& f, float t, float d) {
    const int step = kW * int(sizeof(S));
    if constexpr (std::is_same_v<S, uint8_t>)
        return kbriUpdateMotionHistory_8u32f_C1IR(f.sil.data(), step, f.mhi.data(), 4 * kW, {kW, kH}, t, d);
    else if constexpr (std::is_same_v<S, uint16_t>)
        return kbriUpdateMotionHistory_16u32f_C1IR(f.sil.data(), step, f.mhi.data(), 4 * kW, {kW, kH}, t, d);
    else return kbriUpdateMotionHistory_32f_C1IR(f.sil.data(), step, f.mhi.data(), 4 * kW, {kW, kH}, t, d);
}

template <class S>
void addMotionRow(const char* type) {
    registerOursAndScalar(
        std::string("MotionHistory/") + type,
        [] {
            auto f = std::make_shared<MotionFrame<S>>();
            // The history is updated in place, so after the first run it holds only 0 and values 5
            // to 9, and every later run sees that data. The returned status is not checked.
            return [f] { updateMotion(*f, 9.0f, 4.0f); };
        },
        [] {
            auto f = std::make_shared<MotionFrame<S>>();
            return [f] { scalarMotion(*f, 9.0f, 4.0f); };
        });
}

// Runs during static initialization, so every row is registered before the benchmark runner lists
// them. Any type other than U8 and U16 is handled as float.
const bool kRegistered = [] {
    for (const DiffExport& e : difftest::kExports) {
        if (e.type == Type::U8) addDiffRows<uint8_t>(e);
        else if (e.type == Type::U16) addDiffRows<uint16_t>(e);
        else addDiffRows<float>(e);
    }
    addMotionRow<uint8_t>("8u");
    addMotionRow<uint16_t>("16u");
    addMotionRow<float>("32f");
    return true;
}();

}  // namespace
