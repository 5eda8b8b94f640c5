// Integral images and rectangle deviations at 1920x1080 beside plain scalar
// loops of the same computation: the 32s squared table (OpenCV has no 32s
// square table) and the six deviations over a 24 x 24 window (upright) or a
// 45-degree window of sides 12 (tilted), read from tables of the frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

constexpr int kWin = 24;             // upright window side
constexpr int kTiltSide = 12;        // tilted window sides: n = 288
constexpr int kTW = kW + 2, kTH = kH + 2;  // table size (tilted; upright uses one less)

// Gives the source frame and two tables of kTW × kTH, larger than the (kW+1) × (kH+1) the upright
// table fills.
struct Frame {
    std::vector<uint8_t> src = randomBits<uint8_t>(std::size_t(kPixels), 5, 24);
    std::vector<int32_t> sum = std::vector<int32_t>(std::size_t(kTW) * kTH);
    std::vector<int32_t> sqr = std::vector<int32_t>(sum.size());
};

// Each table cell is the cell above plus the running sum of its row so far. For a row [1, 2], r
// goes 1, 3 and rq goes 1, 5.
KBR_SCALAR void scalarSqrIntegral(const uint8_t* s, int32_t* sum, int32_t* sqr) {
    const int64_t tw = kW + 1;
    // Row 0 and, on each later row, column 0 stay zero, so a window sum needs no edge cases.
    for (int64_t x = 0; x <= kW; ++x) sum[x] = sqr[x] = 0;
    for (int64_t y = 0; y < kH; ++y) {
        // The sums are kept unsigned. Squares total up to 2073600 × 65025 ≈ 1.35e11, past 32 bits,
        // so they wrap modulo 2^32 instead of overflowing a signed int.
        uint32_t r = 0, rq = 0;
        int32_t* o = sum + (y + 1) * tw;
        int32_t* oq = sqr + (y + 1) * tw;
        o[0] = oq[0] = 0;
        for (int64_t x = 0; x < kW; ++x) {
            const uint32_t p = s[y * kW + x];
            r += p;
            rq += p * p;
            // o[x + 1 - tw] is the same column one row up.
            o[x + 1] = int32_t(uint32_t(o[x + 1 - tw]) + r);
            oq[x + 1] = int32_t(uint32_t(oq[x + 1 - tw]) + rq);
        }
    }
}

// Tables of the frame in every type the deviations read, and their outputs.
struct Tables {
    // Uses a seed different from Frame; built once per row, outside timing.
    std::vector<uint8_t> src = randomBits<uint8_t>(std::size_t(kPixels), 7, 24);
    std::vector<float> sf = std::vector<float>(std::size_t(kTW) * kTH);
    std::vector<double> qd = std::vector<double>(sf.size());
    std::vector<int32_t> si = std::vector<int32_t>(sf.size()), qi = std::vector<int32_t>(sf.size());
    std::vector<float> outF = std::vector<float>(std::size_t(kPixels));
    std::vector<int32_t> outI = std::vector<int32_t>(std::size_t(kPixels));
    bool tilted;
    // Builds each table type, float/double and int/int, with the library's integral functions, so
    // every deviation form reads data of its own precision.
    explicit Tables(bool t) : tilted(t) {
        const ImageSize sz{kW, kH};
        // Gives the table width in elements. The steps passed below are in bytes: 4·w for 32-bit
        // tables and 8·w for the double table.
        const int w = t ? kTW : kW + 1;
        if (t) {
            kbriTiltedSqrIntegral_8u32f64f_C1R(src.data(), kW, sf.data(), 4 * w, qd.data(), 8 * w, sz, 0.0f, 0.0);
            kbriTiltedSqrIntegral_8u32s_C1R(src.data(), kW, si.data(), 4 * w, qi.data(), 4 * w, sz, 0, 0);
        } else {
            kbriSqrIntegral_8u32f64f_C1R(src.data(), kW, sf.data(), 4 * w, qd.data(), 8 * w, sz, 0.0f, 0.0);
            kbriSqrIntegral_8u32s_C1R(src.data(), kW, si.data(), 4 * w, qi.data(), 4 * w, sz, 0, 0);
        }
    }
    int width() const { return tilted ? kTW : kW + 1; }
    // The destination region whose windows lie in the tables, and the
    // pointer offset that keeps the tilted left corner inside.
    ImageSize roi() const { return tilted ? ImageSize{kW - 2 * kTiltSide, kH - 2 * kTiltSide} : ImageSize{kW - kWin, kH - kWin}; }
    int64_t origin() const { return tilted ? kTiltSide : 0; }
    // The tilted rectangle gives both sides as kTiltSide; the upright one is kWin square.
    Rect rect() const { return tilted ? Rect{0, 0, kTiltSide, kTiltSide} : Rect{0, 0, kWin, kWin}; }
};

// The upright 32f deviation in plain scalar code (the other forms differ
// only in their precision mix).
KBR_SCALAR void scalarRectStdDev(const Tables& t) {
    const ImageSize r = t.roi();
    const int64_t w = t.width();
    const double k = 1.0 / double(kWin * kWin);
    for (int64_t y = 0; y < r.height; ++y)
        for (int64_t x = 0; x < r.width; ++x) {
            // The window at (x, y) has corners 24 columns and 24 rows apart. Its sum is br − tr −
            // bl + tl, with k = 1/576.
            const int64_t tl = y * w + x, tr = tl + kWin, bl = tl + kWin * w, br = bl + kWin;
            const double s = ((double(t.sf[br]) - t.sf[tr]) - t.sf[bl]) + t.sf[tl];
            const double q = ((t.qd[br] - t.qd[tr]) - t.qd[bl]) + t.qd[tl];
            // Variance is E[x²] − mean². It is clamped at zero below because rounding can leave it
            // slightly negative.
            const double m = s * k, v = q * k - m * m;
            // The output is written through const_cast. The Tables object itself comes non-const
            // from make_shared.
            const_cast<float&>(t.outF[y * r.width + x]) = std::sqrt(float(v > 0 ? v : 0));
        }
}

KBR_SCALAR void scalarTiltedStdDev(const Tables& t) {
    const ImageSize r = t.roi();
    const int64_t w = t.width(), s0 = kTiltSide;
    const double n = 2.0 * kTiltSide * kTiltSide;
    for (int64_t y = 0; y < r.height; ++y)
        for (int64_t x = 0; x < r.width; ++x) {
            // The corners are top (x+12, y), right (x+24, y+12), bottom (x+12, y+24) and left (x,
            // y+12). At x = y = 0: a = 12, b = 12w + 24, c = 24w + 12, d = 12w.
            const int64_t a = y * w + x + s0, b = a + s0 * w + s0, c = a + 2 * s0 * w, d = a + s0 * w - s0;
            // The tilted sum combines its corners as top − right + bottom − left.
            const double s = ((double(t.sf[a]) - t.sf[b]) + t.sf[c]) - t.sf[d];
            const double q = ((t.qd[a] - t.qd[b]) + t.qd[c]) - t.qd[d];
            const double m = s / n, v = q / n - m * m;
            const_cast<float&>(t.outF[y * r.width + x]) = std::sqrt(float(v > 0 ? v : 0));
        }
}

using DeviationCall = void (*)(Tables&);

// Tables are built in the setup lambdas, outside timing. Tilted is fixed at compile time, so each
// scalar body calls one function.
template <bool Tilted>
void deviationRow(const char* name, DeviationCall ours) {
    registerOursAndScalar(
        name,
        [ours] {
            auto t = std::make_shared<Tables>(Tilted);
            return [t, ours] { ours(*t); };
        },
        [] {
            auto t = std::make_shared<Tables>(Tilted);
            return [t] {
                if (Tilted) scalarTiltedStdDev(*t);
                else scalarRectStdDev(*t);
            };
        });
}

// Runs at static initialisation and registers seven rows: one integral row and three upright and
// three tilted deviation rows.
const bool kRegistered = [] {
    registerOursAndScalar(
        "Integral/SqrIntegral 8u32s",
        [] {
            auto f = std::make_shared<Frame>();
            return [f] {
                // The step is 4·(kW+1) bytes, the upright table width, which fits inside Frame's
                // larger buffers.
                kbriSqrIntegral_8u32s_C1R(f->src.data(), kW, f->sum.data(), 4 * (kW + 1), f->sqr.data(), 4 * (kW + 1),
                                          {kW, kH}, 0, 0);
            };
        },
        [] {
            auto f = std::make_shared<Frame>();
            return [f] { scalarSqrIntegral(f->src.data(), f->sum.data(), f->sqr.data()); };
        });
    deviationRow<false>("Integral/RectStdDev 32f", [](Tables& t) {
        kbriRectStdDev_32f_C1R(t.sf.data(), 4 * t.width(), t.qd.data(), 8 * t.width(), t.outF.data(),
                               4 * t.roi().width, t.roi(), t.rect());
    });
    deviationRow<false>("Integral/RectStdDev 32s32f", [](Tables& t) {
        kbriRectStdDev_32s32f_C1R(t.si.data(), 4 * t.width(), t.qd.data(), 8 * t.width(), t.outF.data(),
                                  4 * t.roi().width, t.roi(), t.rect());
    });
    deviationRow<false>("Integral/RectStdDev 32s Sfs", [](Tables& t) {
        kbriRectStdDev_32s_C1RSfs(t.si.data(), 4 * t.width(), t.qi.data(), 4 * t.width(), t.outI.data(),
                                  4 * t.roi().width, t.roi(), t.rect(), 0);
    });
    // Advancing the table pointers by origin() matches the + s0 that scalarTiltedStdDev builds
    // into a, so both read the same corners.
    deviationRow<true>("Integral/TiltedRectStdDev 32f", [](Tables& t) {
        kbriTiltedRectStdDev_32f_C1R(t.sf.data() + t.origin(), 4 * t.width(), t.qd.data() + t.origin(), 8 * t.width(),
                                     t.outF.data(), 4 * t.roi().width, t.roi(), t.rect());
    });
    deviationRow<true>("Integral/TiltedRectStdDev 32s32f", [](Tables& t) {
        kbriTiltedRectStdDev_32s32f_C1R(t.si.data() + t.origin(), 4 * t.width(), t.qd.data() + t.origin(),
                                        8 * t.width(), t.outF.data(), 4 * t.roi().width, t.roi(), t.rect());
    });
    deviationRow<true>("Integral/TiltedRectStdDev 32s Sfs", [](Tables& t) {
        kbriTiltedRectStdDev_32s_C1RSfs(t.si.data() + t.origin(), 4 * t.width(), t.qi.data() + t.origin(),
                                        4 * t.width(), t.outI.data(), 4 * t.roi().width, t.roi(), t.rect(), 0);
    });
    return true;
}();

}  // namespace
