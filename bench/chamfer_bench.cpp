// Chamfer distance transforms on 1920x1080 beside plain scalar loops of the
// same rules: the float kernels (forward then backward, 2% zero pixels),
// the 8-bit kernels over every row they serve with the exports' counts, and
// the exports (1% zero pixels) with their usual weights. The OpenCV rows of
// the 3x3 8-bit and the float transforms are in peer/chamfer_peer.cpp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "distance/chamfer_kernels.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;
using namespace kbr;

// 1920x1080 source bytes, about `perMille` of them 0.
const std::vector<uint8_t>& source(int perMille) {
    // Two cached frames: a perMille of 20 uses s2 and any other value uses s1. Each is filled
    // once, on its first call, so only two rates can be served. The file asks for 20 (kernels) and
    // 10 (exports).
    static std::vector<uint8_t> s2, s1;
    std::vector<uint8_t>& s = perMille == 20 ? s2 : s1;
    if (s.empty()) {
        s.resize(size_t(kPixels));
        // The seed depends on the rate, so the 1% and 2% frames differ. Both are the same on every
        // run.
        uint32_t state = 2024u + uint32_t(perMille);
        // A pixel is 0 when a draw modulo 1000 falls below perMille. Otherwise it gets 1 + (draw %
        // 255), which is 1..255, so zeros come only from the first test. At 20, about 2% of the
        // 2,073,600 pixels (around 41,000) are 0. The second draw is taken only for non-zero
        // pixels.
        for (uint8_t& v : s) v = (nextRandom(state) >> 8) % 1000 < uint32_t(perMille) ? 0 : 1 + (nextRandom(state) >> 24) % 255;
    }
    return s;
}

template <class T>
T lowest(T a, T b) {
    // Returns a on ties. Both arguments must already have the same type, so callers convert d's
    // value to W first.
    return b < a ? b : a;
}

// A plain two-pass scan with up to twelve weighted steps before (forward)
// and after (backward) a pixel, each pixel checking its neighbours' bounds;
// sums clamped to the cap.
template <class T, class W>
struct PlainScan {
    // An offset to an already visited neighbour in the forward pass. The backward pass uses the
    // negated offset (-dx, -dy) with the same weight.
    struct Step {
        int dx, dy;
        W w;
    };
    std::vector<Step> steps;
    // The start value for every non-zero pixel and the upper bound of the forward pass:
    // numeric_limits<T>::max() for the integer exports, FLT_MAX for float.
    W cap;

    // Forward pass, top to bottom and left to right. A zero source pixel becomes 0; any other
    // takes the smallest neighbour distance plus its step weight. Every step built here has dy <
    // 0, or dy == 0 with dx < 0, so the neighbours read were written earlier in the same pass. The
    // backward pass then walks in reverse and can only lower each value. W is int64_t for the
    // integer types, so d + w cannot overflow before the clamp.
    KBR_SCALAR void run(const uint8_t* s, T* d) const {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Starting at cap means a non-zero pixel with no zero reachable through visited
                // neighbours (for example a non-zero top-left pixel) keeps cap after this pass.
                W v = cap;
                if (s[int64_t(y) * kW + x] == 0) v = 0;
                else
                    for (const Step& st : steps) {
                        const int nx = x + st.dx, ny = y + st.dy;
                        // Only ny >= 0 is tested because no forward step points below the current
                        // row. x is tested on both sides because the 3x3 and 5x5 steps reach to
                        // the right in the rows above.
                        if (nx >= 0 && nx < kW && ny >= 0) v = lowest(v, W(d[int64_t(ny) * kW + nx]) + st.w);
                    }
                // v never exceeds cap here, so the cast to T keeps the value (255 for 8u, 65535
                // for 16u).
                d[int64_t(y) * kW + x] = T(lowest(v, cap));
            }
        for (int y = kH - 1; y >= 0; --y)
            for (int x = kW - 1; x >= 0; --x) {
                // The backward pass starts from the forward result. With the positive weights used
                // in this file, a pixel that is 0 stays 0.
                W v = W(d[int64_t(y) * kW + x]);
                for (const Step& st : steps) {
                    const int nx = x - st.dx, ny = y - st.dy;
                    // The mirrored steps have -dy >= 0, so only the bottom edge needs testing.
                    if (nx >= 0 && nx < kW && ny < kH) v = lowest(v, W(d[int64_t(ny) * kW + nx]) + st.w);
                }
                // No clamp is needed: v starts at the stored value and only falls.
                d[int64_t(y) * kW + x] = T(v);
            }
    }
};

template <class T, class W>
PlainScan<T, W> plain3x3(W a, W b, W cap) {
    // Left and up cost a. The two upper diagonals are added only when b < 2a, because otherwise a
    // diagonal is never shorter than left plus up. Example: (1, 2) gives 2 < 2, false, so
    // city-block with two steps. (3, 4) gives 4 < 6, so four steps. For float cross, b = 2.0 is
    // not below 1.91, so the diagonals drop out, matching the INFINITY diagonal in the kernel
    // table.
    PlainScan<T, W> p{{{-1, 0, a}, {0, -1, a}}, cap};
    if (b < a + a) p.steps.insert(p.steps.end(), {{-1, -1, b}, {1, -1, b}});
    return p;
}

template <class T, class W>
PlainScan<T, W> plain5x5(W a, W b, W c, W cap) {
    // Eight forward steps: left and up at a, the two upper diagonals at b, and the four knight
    // moves into the two rows above at c.
    return {{{-1, 0, a}, {-2, -1, c}, {-1, -1, b}, {0, -1, a}, {1, -1, b}, {2, -1, c}, {-1, -2, c}, {1, -2, c}}, cap};
}

// ---------------------------------------------------------------------------
// The exports
// ---------------------------------------------------------------------------

template <class T, class M, class F, class W>
void registerExport(const std::string& name, F fn, std::vector<M> metrics, PlainScan<T, W> plain) {
    // The first factory sets up the export and the second sets up the plain scan. Each allocates
    // its own output vector held by shared_ptr, so the buffer lives as long as the returned
    // std::function. Both read the 1% frame.
    registerOursAndScalar(
        "Chamfer/" + name,
        [fn, metrics] {
            auto d = std::make_shared<std::vector<T>>(size_t(kPixels));
            // An export taking (uint8_t*, int, ImageSize, const M*) is treated as the in-place
            // form. Anything else gets source, source step, destination and destination step.
            if constexpr (std::is_invocable_v<F, uint8_t*, int, ImageSize, const M*>) {
                // In place: every call sees the zero pixels of the source
                // again (a distance is 0 exactly where the source was).
                *d = source(10);
                return std::function<void()>(
                    [fn, metrics, d] { fn(d->data(), kW, ImageSize{kW, kH}, metrics.data()); });
            } else {
                return std::function<void()>([fn, metrics, d] {
                    // The destination step is in bytes: 1920 for 8u, 3840 for 16u, 7680 for 32f.
                    fn(source(10).data(), kW, d->data(), kW * int(sizeof(T)), ImageSize{kW, kH}, metrics.data());
                });
            }
        },
        [plain] {
            auto d = std::make_shared<std::vector<T>>(size_t(kPixels));
            // The scalar side also reads the shared 1% frame, so both sides see identical zero
            // pixels.
            return std::function<void()>([plain, d] { plain.run(source(10).data(), d->data()); });
        });
}

// The integer exports with the city-block and (3, 4) weights, and the
// regular (5, 7, 11) and irregular (1, 1, 1) 5x5 weights.
template <class T, class F3, class F5>
void registerIntExports(const std::string& type, F3 fn3, F5 fn5) {
    // The cap is the full range of T (255 or 65535), held as int64_t so the plain scan's sums stay
    // exact before clamping.
    const int64_t cap = std::numeric_limits<T>::max();
    // Names come out as, for example, "3x3 8u (3,4)". The metrics vector carries the same integers
    // given to the plain scan.
    for (const auto& [a, b] : {std::pair{1, 2}, std::pair{3, 4}})
        registerExport<T, int32_t>("3x3 " + type + " (" + std::to_string(a) + "," + std::to_string(b) + ")", fn3,
                                   {a, b}, plain3x3<T, int64_t>(a, b, cap));
    // The 5x5 exports take three weights. (1, 1, 1) makes every step, knight moves included, cost
    // 1.
    for (const auto& [a, b, c] : {std::tuple{5, 7, 11}, std::tuple{1, 1, 1}})
        registerExport<T, int32_t>("5x5 " + type + " (" + std::to_string(a) + "," + std::to_string(b) + "," +
                                       std::to_string(c) + ")",
                                   fn5, {a, b, c}, plain5x5<T, int64_t>(a, b, c, cap));
}

// ---------------------------------------------------------------------------
// The float kernels: forward then backward over the whole frame
// ---------------------------------------------------------------------------

struct FloatFrame {
    // Zero-initialised once. Each iteration overwrites it from the source, so no reset happens
    // between iterations.
    std::vector<float> d = std::vector<float>(size_t(kPixels));
    float* row(int y) { return d.data() + int64_t(y) * kW; }
};
// Row step in bytes for float rows: 1920 * 4 = 7680.
constexpr int64_t kFloatStep = kW * 4;

// a = 0.955 with diagonal 1.3693, or with diagonal 2.0 when cross. The kernel table gets INFINITY
// as its diagonal in the cross case instead.
void floatKernels3x3(bool cross) {
    const float a = 0.955f, b = cross ? 2.0f : 1.3693f;
    registerOursAndScalar(
        std::string("ChamferKernels32f/3x3") + (cross ? " cross" : ""),
        [=] {
            auto f = std::make_shared<FloatFrame>();
            auto t = std::make_shared<ChamferPassTable32f>();
            buildChamferPassTable32f(*t, a, cross ? INFINITY : b, 0.0f);
            return std::function<void()>([=] {
                const uint8_t* s = source(20).data();
                // Pixel (0, 0) has no earlier neighbour, so it is 0 or FLT_MAX straight from the
                // source.
                f->d[0] = s[0] == 0 ? 0.0f : FLT_MAX;
                if (cross) {
                    // For the cross rule, row 0 is a running sum from the left: each non-zero
                    // pixel is its left neighbour plus a, and zeros reset it. The kernel call then
                    // starts at row 1 of both source and frame.
                    for (int x = 1; x < kW; ++x) f->d[size_t(x)] = s[x] == 0 ? 0.0f : f->d[size_t(x - 1)] + a;
                    chamferForward3x3Cross_8u32f_C1R(s + kW, f->row(1), t.get(), kW, kFloatStep, kW - 1, kH - 1);
                } else {
                    chamferForward3x3_8u32f_C1R(s + kW, f->row(1), t.get(), kW, kFloatStep, kW - 1, kH - 1);
                }
                // The backward call starts at row 0 and is given kW - 2 columns and kH - 2 rows.
                chamferBackward3x3_32f_C1IR(f->row(0), t.get(), kFloatStep, kW - 2, kH - 2);
            });
        },
        [=] {
            auto f = std::make_shared<FloatFrame>();
            const auto plain = plain3x3<float, float>(a, b, FLT_MAX);
            return std::function<void()>([=] { plain.run(source(20).data(), f->d.data()); });
        });
}

void floatKernels5x5(bool general) {
    // Regular (1, 1.4, 2.1969); general weights from (3, 4, 5).
    const float a = general ? 3.0f : 1.0f, b = general ? 4.0f : 1.4f, c = general ? 5.0f : 2.1969f;
    registerOursAndScalar(
        std::string("ChamferKernels32f/5x5 ") + (general ? "general" : "regular"),
        [=] {
            auto f = std::make_shared<FloatFrame>();
            auto t = std::make_shared<ChamferPassTable32f>();
            auto back = std::make_shared<ChamferBackwardWeights5x5>();
            auto g = std::make_shared<ChamferGeneralWeights5x5>();
            buildChamferPassTable32f(*t, a, b, c);
            buildChamferBackwardWeights5x5(*back, a, b, c, a);
            // The general table gets a, b, c, 2c, min(c + a, 2b) and c. For (3, 4, 5) this is 3,
            // 4, 5, 10, 8, 5. For the regular weights it would be 1, 1.4, 2.1969, 4.3938, 2.8,
            // 2.1969.
            buildChamferGeneralWeights5x5(*g, a, b, c, 2 * c, std::min(c + a, 2 * b), c);
            // Rows 0 and 1 are set to FLT_MAX once, here at setup. The timed lambda never writes
            // them itself.
            std::fill(f->d.begin(), f->d.begin() + 2 * kW, FLT_MAX);
            return std::function<void()>([=] {
                const uint8_t* s = source(20).data();
                if (general) {
                    // The general forward kernel is called once per row, y = 2..1079. Each call
                    // gets the source from column 2 and the frame pointer two rows up, with kW - 4
                    // columns.
                    for (int y = 2; y < kH; ++y)
                        chamferForwardRow5x5General_8u32f_C1R(s + int64_t(y) * kW + 2, f->row(y - 2), g.get(), kW,
                                                               kFloatStep, kW - 4, 0);
                    // The backward calls get a pointer to row kH - 3 at column kW - 5, that is row
                    // 1077, column 1915, with kW - 4 columns and kH - 2 rows.
                    chamferBackward5x5General_32f_C1IR(f->row(kH - 3) + kW - 5, g.get(), kFloatStep, kW - 4, kH - 2);
                } else {
                    chamferForward5x5_8u32f_C1R(s + 2 * kW, f->row(0), t.get(), kW, kFloatStep, kW - 4, kH - 2);
                    chamferBackward5x5_32f_C1IR(f->row(kH - 3) + kW - 5, back.get(), kFloatStep, kW - 4, kH - 2);
                }
            });
        },
        [=] {
            auto f = std::make_shared<FloatFrame>();
            const auto plain = plain5x5<float, float>(a, b, c, FLT_MAX);
            return std::function<void()>([=] { plain.run(source(20).data(), f->d.data()); });
        });
}

// ---------------------------------------------------------------------------
// The 8-bit kernels over every row they serve, with the exports' counts
// ---------------------------------------------------------------------------

// The sequential rule over the same columns, pixel by pixel.
KBR_SCALAR void plainForward3x3Rows(const uint8_t* s, uint8_t* d, int a, int b, bool diagonal, int count) {
    // Rows 1..1079 and columns 1..count. Row 0 and column 0 are never written, so they keep the
    // frame's initial 255. With diagonals, u[x + 1] is read; count is 1912 at this width, so the
    // largest index is 1913.
    for (int y = 1; y < kH; ++y) {
        const uint8_t* u = d + int64_t(y - 1) * kW;
        uint8_t* r = d + int64_t(y) * kW;
        for (int x = 1; x <= count; ++x) {
            int v = std::min(r[x - 1], u[x]) + a;
            if (diagonal) v = std::min(v, std::min(u[x - 1], u[x + 1]) + b);
            // A zero source pixel gives 0. Otherwise the sum is clamped so the byte holds it: 254
            // + 4 = 258 becomes 255.
            r[x] = s[int64_t(y) * kW + x] == 0 ? 0 : uint8_t(std::min(v, 255));
        }
    }
}

// Rows 1078 down to 0, columns right to left over [first, first + count). Each pixel takes the
// smaller of its forward value and the right, below and lower-diagonal neighbours plus their
// weights. Since the result is at most r[x], no clamp is needed.
KBR_SCALAR void plainBackward3x3Rows(uint8_t* d, int a, int b, int first, int count) {
    for (int y = kH - 2; y >= 0; --y) {
        uint8_t* r = d + int64_t(y) * kW;
        const uint8_t* v = r + kW;
        for (int x = first + count - 1; x >= first; --x) {
            const int m = std::min({r[x + 1] + a, v[x] + a, std::min(v[x - 1], v[x + 1]) + b});
            r[x] = uint8_t(std::min<int>(r[x], m));
        }
    }
}

// Rows 2..1079 and columns 2..count + 1. It reads two columns either side in the row above, so
// count = kW - 6 = 1914 keeps x + 2 at most 1917.
KBR_SCALAR void plainForward5x5Rows(const uint8_t* s, uint8_t* d, int a, int b, int c, int count) {
    for (int y = 2; y < kH; ++y) {
        const uint8_t* u1 = d + int64_t(y - 1) * kW;
        const uint8_t* u2 = d + int64_t(y - 2) * kW;
        uint8_t* r = d + int64_t(y) * kW;
        for (int x = 2; x < 2 + count; ++x) {
            const int v = std::min({r[x - 1] + a, u1[x] + a, std::min(u1[x - 1], u1[x + 1]) + b,
                                    std::min({u1[x - 2], u1[x + 2], u2[x - 1], u2[x + 1]}) + c});
            r[x] = s[int64_t(y) * kW + x] == 0 ? 0 : uint8_t(std::min(v, 255));
        }
    }
}

KBR_SCALAR void plainForwardGeneralRows(const uint8_t* s, uint8_t* d, const int* w, int count) {
    // Weights by offset -2..2. Row y - 1 uses w0 w1 w2 w1 w0 and row y - 2 uses w4 w0 w3 w0 w4;
    // the same row uses w2 at x - 1 and w3 at x - 2. With {5, 4, 3, 8, 9}: straight up and left
    // cost 3, upper diagonals 4, two up or two left 8, knight moves 5, and the far corners 9.
    const int up1[5] = {w[0], w[1], w[2], w[1], w[0]}, up2[5] = {w[4], w[0], w[3], w[0], w[4]};
    for (int y = 2; y < kH; ++y) {
        const uint8_t* u1 = d + int64_t(y - 1) * kW;
        const uint8_t* u2 = d + int64_t(y - 2) * kW;
        uint8_t* r = d + int64_t(y) * kW;
        for (int x = 2; x < 2 + count; ++x) {
            int v = std::min(r[x - 1] + w[2], r[x - 2] + w[3]);
            for (int k = 0; k < 5; ++k) v = std::min({v, u1[x + k - 2] + up1[k], u2[x + k - 2] + up2[k]});
            r[x] = s[int64_t(y) * kW + x] == 0 ? 0 : uint8_t(std::min(v, 255));
        }
    }
}

void byteKernels() {
    struct Frame {
        // Every pixel starts at 255. Neither timed lambda resets the frame, so later iterations
        // start from earlier results.
        std::vector<uint8_t> d = std::vector<uint8_t>(size_t(kPixels), 255);
        uint8_t* row(int y) { return d.data() + int64_t(y) * kW; }
    };
    for (bool diagonal : {false, true}) {
        // The exports' count: width - 1 rounded down to 8 (a group less
        // where that is the last column, with diagonals).
        int count = (kW - 1) / 8 * 8;
        // At 1920 wide, 1919 / 8 * 8 = 1912, which is not 1919, so the count stays 1912. The
        // subtraction applies only to widths where kW - 1 is a multiple of 8. For example 1921
        // gives 1920, which drops to 1912 so the diagonal read at x + 1 stays inside the row.
        if (diagonal && count == kW - 1) count -= 8;
        registerOursAndScalar(
            std::string("ChamferKernels8u/forward 3x3") + (diagonal ? "" : " cross"),
            [=] {
                auto f = std::make_shared<Frame>();
                auto t = std::make_shared<ChamferPassTable8u3x3>();
                // The scalar side uses weights 3 and 4 and switches the diagonal off with its
                // flag. Here the cross table is built with 255 in the diagonal slot instead.
                buildChamferPassTable8u3x3(*t, 3, diagonal ? 4 : 255, 3);
                return std::function<void()>([=] {
                    // For row y the kernel gets source row y from column 1 and frame row y - 1.
                    // Rows are processed in order, so row y - 1 is already final when row y is
                    // computed.
                    for (int y = 1; y < kH; ++y)
                        (diagonal ? chamferForward3x3_8u_C1R : chamferForward3x3Cross_8u_C1R)(
                            source(20).data() + int64_t(y) * kW + 1, f->row(y - 1), t.get(), kW, count);
                });
            },
            [=] {
                auto f = std::make_shared<Frame>();
                return std::function<void()>(
                    [=] { plainForward3x3Rows(source(20).data(), f->d.data(), 3, 4, diagonal, count); });
            });
    }
    // The backward kernel from the aligned column on (rows of 1920 keep the
    // same alignment), as the exports call it.
    const int p = kW - 2 - int((kW - 18) & 15), count = p / 16 * 16;
    // With kW = 1920: (1920 - 18) & 15 = 1902 mod 16 = 14, so p = 1918 - 14 = 1904 and count =
    // 1904. The scalar baseline therefore covers columns p - count + 1 = 1 through 1904.
    registerOursAndScalar(
        "ChamferKernels8u/backward 3x3",
        [=] {
            auto f = std::make_shared<Frame>();
            auto t = std::make_shared<ChamferPassTable8u3x3>();
            buildChamferPassTable8u3x3(*t, 3, 4, 3);
            return std::function<void()>([=] {
                // Bottom to top from row 1078, with the kernel given column p of each row. Each
                // row needs the finished row below it, so the order matters.
                for (int y = kH - 2; y >= 0; --y) chamferBackward3x3_8u_C1IR(f->row(y) + p, t.get(), kW, count);
            });
        },
        [=] {
            auto f = std::make_shared<Frame>();
            return std::function<void()>([=] { plainBackward3x3Rows(f->d.data(), 3, 4, p - count + 1, count); });
        });
    for (bool general : {false, true}) {
        // Columns 2..1915 of rows 2..1079, matching plainForward5x5Rows and
        // plainForwardGeneralRows.
        const int count = kW - 6;
        registerOursAndScalar(
            std::string("ChamferKernels8u/forward 5x5 ") + (general ? "general" : "regular"),
            [=] {
                auto f = std::make_shared<Frame>();
                auto t = std::make_shared<ChamferPassTable8u5x5>();
                auto g = std::make_shared<ChamferGeneralWeights8u5x5>();
                buildChamferPassTable8u5x5(*t, 5, 7, 11);
                // The same (5, 4, 3, 8, 9) as the scalar w array below, so both sides run the same
                // general rule.
                buildChamferGeneralWeights8u5x5(*g, 5, 4, 3, 8, 9);
                return std::function<void()>([=] {
                    const uint8_t* s = source(20).data();
                    for (int y = 2; y < kH; ++y) {
                        // The same offset, row y and column 2, addresses both the source and the
                        // frame, since both use a 1920-byte step.
                        const int64_t o = int64_t(y) * kW + 2;
                        if (general) chamferForwardRow5x5General_8u_C1R(s + o, f->d.data() + o, g.get(), kW, count);
                        else chamferForwardRow5x5_8u_C1R(s + o, f->d.data() + o, t.get(), kW, count);
                    }
                });
            },
            [=] {
                auto f = std::make_shared<Frame>();
                const int w[5] = {5, 4, 3, 8, 9};
                return std::function<void()>([=] {
                    if (general) plainForwardGeneralRows(source(20).data(), f->d.data(), w, count);
                    else plainForward5x5Rows(source(20).data(), f->d.data(), 5, 7, 11, count);
                });
            });
    }
}

// Runs during static initialisation, before the benchmark main. The benchmarks are registered in
// the order of these calls.
const bool kRegistered = [] {
    floatKernels3x3(false);
    floatKernels3x3(true);
    floatKernels5x5(false);
    floatKernels5x5(true);
    byteKernels();
    registerIntExports<uint8_t>("8u", kbriDistanceTransform_3x3_8u_C1R, kbriDistanceTransform_5x5_8u_C1R);
    // The in-place exports take the first branch of registerExport and are reseeded from the 1%
    // frame at setup.
    registerIntExports<uint8_t>("8u in place", kbriDistanceTransform_3x3_8u_C1IR, kbriDistanceTransform_5x5_8u_C1IR);
    registerIntExports<uint16_t>("16u", kbriDistanceTransform_3x3_8u16u_C1R, kbriDistanceTransform_5x5_8u16u_C1R);
    // The float exports use the same weights as the 3x3 and regular 5x5 float kernel rows above.
    registerExport<float, float>("3x3 32f (0.955,1.3693)", kbriDistanceTransform_3x3_8u32f_C1R, {0.955f, 1.3693f},
                                 plain3x3<float, float>(0.955f, 1.3693f, FLT_MAX));
    registerExport<float, float>("5x5 32f (1,1.4,2.1969)", kbriDistanceTransform_5x5_8u32f_C1R, {1.0f, 1.4f, 2.1969f},
                                 plain5x5<float, float>(1.0f, 1.4f, 2.1969f, FLT_MAX));
    return true;
}();

}  // namespace
