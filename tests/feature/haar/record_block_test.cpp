// Haar records in caller blocks: the Inits, tilting, the window size and
// every apply form give the same results with the record at every offset
// from a 64-byte boundary; a record copied elsewhere (the original freed), a
// block no Init has seen and a record whose Init was refused are not served
// (StatusBadSpec, nothing written). And the float feature sums on integral
// images whose corner combinations round, pinned to the bit in the lanes of
// four pixels and on the single pixels at the row ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "haar_reference.h"
#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/random.h"

namespace {

using haarref::Feature;
using haarref::Shape;
using haarref::Table;
using kbrtest::CallerBlock;
using kbrtest::Rng;

// The Init arrays of a stage, feature by feature in the caller's order.
template <class W>
struct Arrays {
    std::vector<int> counts;
    std::vector<Rect> rects;
    std::vector<W> weights, thr, below, above;
    explicit Arrays(const std::vector<Feature<W>>& f) {
        for (const auto& ft : f) {
            counts.push_back(int(ft.rects.size()));
            rects.insert(rects.end(), ft.rects.begin(), ft.rects.end());
            weights.insert(weights.end(), ft.weights.begin(), ft.weights.end());
            thr.push_back(ft.threshold);
            below.push_back(ft.below);
            above.push_back(ft.above);
        }
    }
};

template <class W>
int recordSize(const Arrays<W>& a) {
    int size = 0;
    EXPECT_EQ(kbriHaarClassifierGetSize(std::is_same_v<W, float> ? PixelType32f : PixelType32s, ImageSize{1, 1},
                                        a.counts.data(), int(a.counts.size()), &size),
              StatusOk);
    return size;
}

template <class W>
StatusCode initRecord(CallerBlock& block, const Arrays<W>& a, bool tilted) {
    auto* rec = block.as<HaarClassifier>();
    const int n = int(a.counts.size());
    if constexpr (std::is_same_v<W, float>)
        return tilted ? kbriTiltedHaarClassifierInit_32f(rec, a.rects.data(), a.weights.data(), a.thr.data(),
                                                         a.below.data(), a.above.data(), a.counts.data(), n)
                      : kbriHaarClassifierInit_32f(rec, a.rects.data(), a.weights.data(), a.thr.data(),
                                                   a.below.data(), a.above.data(), a.counts.data(), n);
    else
        return tilted ? kbriTiltedHaarClassifierInit_32s(rec, a.rects.data(), a.weights.data(), a.thr.data(),
                                                         a.below.data(), a.above.data(), a.counts.data(), n)
                      : kbriHaarClassifierInit_32s(rec, a.rects.data(), a.weights.data(), a.thr.data(),
                                                   a.below.data(), a.above.data(), a.counts.data(), n);
}

// A stage whose rectangles may be tilted about either corner (x - h >= -1,
// y - w >= 0) and stay inside a window of `win`.
template <class W>
std::vector<Feature<W>> tiltableStage(Rng& rng, int features, int win) {
    std::vector<Feature<W>> f(static_cast<size_t>(features));
    for (auto& ft : f) {
        const int n = int(rng.uniformInt(1, 5));
        for (int j = 0; j < n; ++j) {
            Rect r;
            r.x = int(rng.uniformInt(0, win - 2));
            r.y = int(rng.uniformInt(1, win - 2));
            r.width = int(rng.uniformInt(1, std::min(win - r.x, r.y)));
            r.height = int(rng.uniformInt(1, std::min(win - r.y, r.x + 1)));
            ft.rects.push_back(r);
            if constexpr (std::is_same_v<W, float>) ft.weights.push_back(float(rng.uniformInt(-40, 40)) * 0.25f);
            else ft.weights.push_back(int32_t(rng.uniformInt(-300, 300)));
        }
        if constexpr (std::is_same_v<W, float>) {
            ft.threshold = float(rng.uniformReal(-2, 2));
            ft.below = float(rng.uniformInt(-8, 8)) * 0.5f;
            ft.above = float(rng.uniformInt(-8, 8)) * 0.5f;
        } else {
            ft.threshold = int32_t(rng.uniformInt(-200, 200));
            ft.below = int32_t(rng.uniformInt(-50, 50));
            ft.above = int32_t(rng.uniformInt(-50, 50));
        }
    }
    return f;
}

// An image of T with rows of `step` bytes.
template <class T>
struct Plane {
    std::vector<uint8_t> bytes;
    int step = 0;
    template <class Gen>
    Plane(int w, int h, int padBytes, Gen&& gen) : bytes(size_t((int64_t(w) * 4 + padBytes) * h + 16), 0) {
        step = w * 4 + padBytes;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const T v = gen(x, y);
                std::memcpy(bytes.data() + int64_t(y) * step + 4 * int64_t(x), &v, 4);
            }
    }
    const T* origin() const { return reinterpret_cast<const T*>(bytes.data()); }
    T* origin() { return reinterpret_cast<T*>(bytes.data()); }
    Table<T> table() const { return {origin(), step}; }
};

// The images of the offset sweeps: a 7 x 3 ROI (one group of four pixels
// and three single ones a row) and integral images reaching the corners of
// stages in a window of kWin (tilted corners reach 2 kWin down, one more
// row and column in the tilted image).
constexpr int kW = 7, kH = 3, kWin = 6, kReach = 2 * kWin + 2;

struct Images {
    Plane<float> plainF, tiltedF, normF;
    Plane<int32_t> plainI, tiltedI, normI;
    std::vector<uint8_t> mask;
    explicit Images(Rng& rng)
        : plainF(kW + kReach, kH + kReach, 8, [&](int, int) { return float(rng.uniformInt(-400, 400)) * 0.5f; }),
          tiltedF(kW + kReach, kH + kReach, 4, [&](int, int) { return float(rng.uniformInt(-400, 400)) * 0.5f; }),
          normF(kW, kH, 0, [&](int, int) { return float(rng.uniformInt(1, 4)); }),
          plainI(kW + kReach, kH + kReach, 8, [&](int, int) { return int32_t(rng.uniformInt(-900, 900)); }),
          tiltedI(kW + kReach, kH + kReach, 4, [&](int, int) { return int32_t(rng.uniformInt(-900, 900)); }),
          normI(kW, kH, 4, [&](int, int) { return int32_t(rng.uniformInt(1, 4)); }),
          mask(size_t(kW * kH)) {
        for (auto& b : mask) b = uint8_t(rng.uniformInt(0, 4) == 0 ? 0 : 1);
    }
};

// The apply forms of a record of value type W, run on the same images:
// the masks and counts they leave, each form's status first.
template <class W>
std::vector<int> applyAll(Images& im, HaarClassifier* rec, const std::vector<uint8_t>* maskIn = nullptr) {
    std::vector<int> out;
    const ImageSize roi{kW, kH};
    auto run = [&](auto&& call) {
        std::vector<uint8_t> m = maskIn ? *maskIn : im.mask;
        int count = -5;
        out.push_back(call(m.data(), &count));
        out.push_back(count);
        out.insert(out.end(), m.begin(), m.end());
    };
    if constexpr (std::is_same_v<W, float>) {
        run([&](uint8_t* m, int* c) {
            return kbriApplyHaarClassifier_32f_C1R(im.plainF.origin(), im.plainF.step, im.normF.origin(),
                                                   im.normF.step, m, kW, roi, c, 0.5f, rec);
        });
        run([&](uint8_t* m, int* c) {
            return kbriApplyHaarClassifier_32s32f_C1R(im.plainI.origin(), im.plainI.step, im.normF.origin(),
                                                      im.normF.step, m, kW, roi, c, -0.5f, rec);
        });
        run([&](uint8_t* m, int* c) {
            return kbriApplyMixedHaarClassifier_32f_C1R(im.plainF.origin(), im.plainF.step, im.tiltedF.origin(),
                                                        im.tiltedF.step, im.normF.origin(), im.normF.step, m, kW, roi,
                                                        c, 0.5f, rec);
        });
        run([&](uint8_t* m, int* c) {
            return kbriApplyMixedHaarClassifier_32s32f_C1R(im.plainI.origin(), im.plainI.step, im.tiltedI.origin(),
                                                           im.tiltedI.step, im.normF.origin(), im.normF.step, m, kW,
                                                           roi, c, -0.5f, rec);
        });
    } else {
        run([&](uint8_t* m, int* c) {
            return kbriApplyHaarClassifier_32s_C1RSfs(im.plainI.origin(), im.plainI.step, im.normI.origin(),
                                                      im.normI.step, m, kW, roi, c, 3, rec, -1);
        });
        run([&](uint8_t* m, int* c) {
            return kbriApplyMixedHaarClassifier_32s_C1RSfs(im.plainI.origin(), im.plainI.step, im.tiltedI.origin(),
                                                           im.tiltedI.step, im.normI.origin(), im.normI.step, m, kW,
                                                           roi, c, -2, rec, -2);
        });
    }
    return out;
}

template <class W>
StatusCode tilt(const std::vector<uint8_t>& select, int flag, HaarClassifier* rec) {
    return std::is_same_v<W, float> ? kbriTiltHaarFeatures_32f(select.data(), flag, rec)
                                    : kbriTiltHaarFeatures_32s(select.data(), flag, rec);
}

template <class W>
StatusCode windowOf(const HaarClassifier* rec, ImageSize* size) {
    return std::is_same_v<W, float> ? kbriGetHaarClassifierSize_32f(rec, size)
                                    : kbriGetHaarClassifierSize_32s(rec, size);
}

// How a record is built: the plain Init, the plain Init then tilting of
// some features about the top-left or the bottom-left corner, or the tilted
// Init.
enum class Build { Plain, TiltTopLeft, TiltBottomLeft, TiltedInit };

template <class W>
void sweepOffsets(Build build, uint64_t seed) {
    Rng rng(seed);
    const std::vector<Feature<W>> f = tiltableStage<W>(rng, 9, kWin);
    const Arrays<W> a(f);
    std::vector<uint8_t> select(f.size());
    for (auto& b : select) b = uint8_t(rng.uniformInt(0, 1));
    Images im(rng);
    const int size = recordSize(a);
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        CallerBlock block(size, offset);
        std::vector<int> out;
        out.push_back(initRecord(block, a, build == Build::TiltedInit));
        auto* rec = block.as<HaarClassifier>();
        if (build == Build::TiltTopLeft || build == Build::TiltBottomLeft)
            out.push_back(tilt<W>(select, build == Build::TiltTopLeft ? 1 : 0, rec));
        ImageSize window{-1, -1};
        out.push_back(windowOf<W>(rec, &window));
        out.push_back(window.width);
        out.push_back(window.height);
        const std::vector<int> applied = applyAll<W>(im, rec);
        out.insert(out.end(), applied.begin(), applied.end());
        EXPECT_TRUE(block.guardsIntact()) << "offset " << offset;
        return out;
    });
}

TEST(HaarRecordBlock, SameAtEveryOffset) {
    uint64_t seed = 7100;
    for (Build b : {Build::Plain, Build::TiltTopLeft, Build::TiltBottomLeft, Build::TiltedInit}) {
        sweepOffsets<float>(b, ++seed);
        sweepOffsets<int32_t>(b, ++seed);
    }
}

// A record copied to another block (the original freed) holds the
// addresses of the block it came from: every function that reads a record
// refuses it before writing anything. Init at the new place makes it serve
// again, with the results of the original.
template <class W>
void checkMoved(Build build, int from, int to, uint64_t seed) {
    const std::string what = "from offset " + std::to_string(from) + " to " + std::to_string(to);
    Rng rng(seed);
    const std::vector<Feature<W>> f = tiltableStage<W>(rng, 6, kWin);
    const Arrays<W> a(f);
    std::vector<uint8_t> select(f.size(), 1);
    Images im(rng);
    CallerBlock built(recordSize(a), from);
    ASSERT_EQ(initRecord(built, a, build == Build::TiltedInit), StatusOk);
    if (build == Build::TiltTopLeft) {
        ASSERT_EQ(tilt<W>(select, 1, built.as<HaarClassifier>()), StatusOk);
    }
    const std::vector<int> served = applyAll<W>(im, built.as<HaarClassifier>());

    CallerBlock moved = kbrtest::moveBlock(built, to);
    auto* rec = moved.as<HaarClassifier>();
    const std::vector<uint8_t> bytes(moved.data(), moved.data() + moved.size());
    ImageSize window{-7, -7};
    EXPECT_EQ(windowOf<W>(rec, &window), StatusBadSpec) << what;
    EXPECT_EQ(window.width, -7);
    EXPECT_EQ(window.height, -7);
    EXPECT_EQ(tilt<W>(select, 0, rec), StatusBadSpec) << what;
    const std::vector<int> refused = applyAll<W>(im, rec);
    for (size_t at = 0; at < refused.size(); at += 2 + im.mask.size()) {
        EXPECT_EQ(refused[at], StatusBadSpec) << what;
        EXPECT_EQ(refused[at + 1], -5) << what;
        EXPECT_TRUE(std::equal(im.mask.begin(), im.mask.end(), refused.begin() + int64_t(at) + 2)) << what;
    }
    EXPECT_EQ(std::vector<uint8_t>(moved.data(), moved.data() + moved.size()), bytes) << what;
    EXPECT_TRUE(moved.guardsIntact()) << what;

    ASSERT_EQ(initRecord(moved, a, build == Build::TiltedInit), StatusOk);
    if (build == Build::TiltTopLeft) {
        ASSERT_EQ(tilt<W>(select, 1, rec), StatusOk);
    }
    EXPECT_EQ(applyAll<W>(im, rec), served) << what;
    EXPECT_TRUE(moved.guardsIntact()) << what;
}

TEST(HaarRecordBlock, MovedRecordRefused) {
    uint64_t seed = 7200;
    // Another residue, the same residue at another address, and back to 0.
    const int moves[][2] = {{5, 13}, {5, 5}, {0, 0}, {33, 0}, {63, 1}};
    for (const auto& m : moves)
        for (Build b : {Build::Plain, Build::TiltTopLeft, Build::TiltedInit}) {
            checkMoved<float>(b, m[0], m[1], ++seed);
            checkMoved<int32_t>(b, m[0], m[1], ++seed);
        }
}

// Blocks no Init has finished: never initialised (any fill), or left by an
// Init that refused a rectangle of a later feature. The forms without Mixed
// test the scratch address for null first, as before.
TEST(HaarRecordBlock, ForeignBlocksRefused) {
    Rng rng(7300);
    Images im(rng);
    for (uint8_t fill : {uint8_t(0xCD), uint8_t(0x00), uint8_t(0xFF)}) {
        CallerBlock block(4096, 3, fill);
        auto* rec = block.as<HaarClassifier>();
        ImageSize window{-7, -7};
        EXPECT_EQ(windowOf<float>(rec, &window), StatusBadSpec) << int(fill);
        EXPECT_EQ(window.width, -7);
        std::vector<uint8_t> select(4, 1);
        EXPECT_EQ(tilt<int32_t>(select, 1, rec), StatusBadSpec) << int(fill);
        for (bool floats : {true, false}) {
            const std::vector<int> out = floats ? applyAll<float>(im, rec) : applyAll<int32_t>(im, rec);
            for (size_t at = 0, form = 0; at < out.size(); at += 2 + im.mask.size(), ++form) {
                // Forms 0 and 1 of a value type are without Mixed (the int32
                // type has one of each: form 0 without, form 1 with).
                const bool mixed = floats ? form >= 2 : form == 1;
                EXPECT_EQ(out[at], fill == 0 && !mixed ? StatusNullPointer : StatusBadSpec)
                    << int(fill) << " form " << form << " floats " << floats;
                EXPECT_EQ(out[at + 1], -5);
                EXPECT_TRUE(std::equal(im.mask.begin(), im.mask.end(), out.begin() + int64_t(at) + 2));
            }
        }
        EXPECT_TRUE(std::all_of(block.data(), block.data() + block.size(), [&](uint8_t b) { return b == fill; }));
        EXPECT_TRUE(block.guardsIntact());
    }
    // An Init refused at the second of three features: the third feature
    // record and the scratch address were never written.
    std::vector<Feature<float>> f(3);
    for (auto& ft : f) ft = Feature<float>{{Rect{1, 1, 2, 2}, Rect{0, 0, 1, 1}}, {1.0f, -1.0f}, 0.0f, 1.0f, -1.0f};
    f[1].rects[1].width = 0;
    const Arrays<float> a(f);
    CallerBlock block(recordSize(a), 9);
    ASSERT_EQ(initRecord(block, a, false), StatusBadArgument);
    auto* rec = block.as<HaarClassifier>();
    ImageSize window{-7, -7};
    EXPECT_EQ(windowOf<float>(rec, &window), StatusBadSpec);
    const std::vector<int> out = applyAll<float>(im, rec);
    for (size_t at = 0; at < out.size(); at += 2 + im.mask.size()) EXPECT_EQ(out[at], StatusBadSpec);
}

// ---------------------------------------------------------------------------
// Feature sums that round
// ---------------------------------------------------------------------------

// The corner combinations and sums a different order would give, to show
// that the images below tell the orders apart.
template <class I>
float combined(const I v[4], int order) {
    if constexpr (std::is_same_v<I, float>) {
        switch (order) {
        case 1: return (v[0] - v[1]) + (v[3] - v[2]);
        case 2: return ((v[0] + v[3]) - v[1]) - v[2];
        default: return (v[0] - (v[1] + v[2])) + v[3];
        }
    } else {
        // Converted before they are combined.
        switch (order) {
        case 1: return ((float(v[0]) - float(v[1])) - float(v[2])) + float(v[3]);
        case 2: return (float(v[0]) - float(v[1])) + (float(v[3]) - float(v[2]));
        default: return ((float(v[0]) + float(v[3])) - float(v[1])) - float(v[2]);
        }
    }
}

// A feature's sum in another order: corner order 1 to 3, or (order 4) the
// library's own combinations added from the last rectangle to the first.
template <class I>
float otherSum(const Feature<float>& ft, const Table<I>& plain, const Table<I>& tilted, bool mixed, int64_t x,
               int64_t y, int order) {
    const bool tiltedRead = mixed && ft.shape != Shape::Plain;
    float s = 0.0f;
    const size_t n = ft.rects.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = order == 4 ? n - 1 - i : i;
        const std::vector<haarref::Corner> c = haarref::corners(ft.shape, ft.rects[j]);
        I v[4];
        for (int q = 0; q < 4; ++q)
            v[q] = tiltedRead ? tilted.at(x + c[size_t(q)].x + 1, y + c[size_t(q)].y + 1)
                              : plain.at(x + c[size_t(q)].x, y + c[size_t(q)].y);
        float comb;
        if (order == 4) {
            if constexpr (std::is_same_v<I, float>) comb = ((v[0] - v[1]) - v[2]) + v[3];
            else comb = float(int32_t(uint32_t(v[0]) - uint32_t(v[1]) - uint32_t(v[2]) + uint32_t(v[3])));
        } else {
            comb = combined(v, order);
        }
        s = s + comb * ft.weights[j];
    }
    return s;
}

// Integral values that round: multiples of 0.1 around magnitudes up to
// 2^24 (32f), or int32 values whose combinations pass 2^24 (32s).
template <class I>
I roundingValue(Rng& rng, int scale) {
    if constexpr (std::is_same_v<I, float>) {
        static const float kBase[] = {0.0f, 1000.0f, 123456.7f, 9876543.0f};
        const float base = kBase[scale % 4] * (rng.uniformInt(0, 1) ? 1.0f : -1.0f);
        return base + float(rng.uniformInt(-99999, 99999)) * 0.1f;
    } else {
        static const int64_t kSpan[] = {1000, 1 << 20, 1 << 28, 1 << 30};
        return int32_t(rng.uniformInt(-kSpan[scale % 4], kSpan[scale % 4]));
    }
}

// One feature of n rectangles with weights that round; its threshold is 1,
// its values 1 below and 0 otherwise, the stage threshold 0.5, so a pixel
// stays selected exactly when its norm exceeds the feature sum. The norm of
// each pixel is the reference sum, or the float just below or above it:
// only a sum equal to the reference's bit for bit gives the reference's
// mask in all three calls.
template <class I>
void pinSums(Rng& rng, int w, int n, bool tiltedStage, int scale, int* teethOnSingles) {
    const int win = 9;
    std::vector<Feature<float>> f(1);
    Feature<float>& ft = f[0];
    for (int j = 0; j < n; ++j) {
        Rect r;
        r.x = int(rng.uniformInt(0, win - 2));
        r.y = int(rng.uniformInt(1, win - 2));
        r.width = int(rng.uniformInt(1, std::min(win - r.x, r.y)));
        r.height = int(rng.uniformInt(1, std::min(win - r.y, r.x + 1)));
        ft.rects.push_back(r);
        int64_t k = rng.uniformInt(-99, 99);
        if (k == 0) k = 7;
        ft.weights.push_back(float(k) * 0.1f);
    }
    ft.threshold = 1.0f, ft.below = 1.0f, ft.above = 0.0f;
    if (tiltedStage) ft.shape = Shape::TopLeft;
    const Arrays<float> a(f);
    CallerBlock block(recordSize(a), int(rng.uniformInt(0, 63)));
    ASSERT_EQ(initRecord(block, a, tiltedStage), StatusOk);
    auto* rec = block.as<HaarClassifier>();

    const int h = 2;
    // Tilted corners reach 2 win rows down, one more in the tilted image.
    Plane<I> plain(w + 2 * win + 2, h + 2 * win + 2, 4 * int(rng.uniformInt(0, 2)),
                   [&](int, int) { return roundingValue<I>(rng, scale); });
    Plane<I> tilted(w + 2 * win + 2, h + 2 * win + 2, 4 * int(rng.uniformInt(0, 2)),
                    [&](int, int) { return roundingValue<I>(rng, scale); });
    const std::vector<int> order = {0};
    for (bool mixed : {false, true}) {
        if (tiltedStage && !mixed) continue;
        // The reference sums, in the library's defined order.
        std::vector<float> sums(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float s = haarref::featureSum(ft, plain.table(), tilted.table(), mixed, x, y);
                sums[size_t(y * w + x)] = s;
                // Pixels of the row ends take the single-pixel path.
                if (x >= w / 4 * 4)
                    for (int o = 1; o <= 4; ++o)
                        if (otherSum(ft, plain.table(), tilted.table(), mixed, x, y, o) != s) ++teethOnSingles[o];
            }
        for (int nudge = -1; nudge <= 1; ++nudge) {
            Plane<float> norm(w, h, 4 * int(rng.uniformInt(0, 1)), [&](int x, int y) {
                const float s = sums[size_t(y * w + x)];
                return nudge == 0 ? s : std::nextafter(s, nudge < 0 ? -INFINITY : INFINITY);
            });
            std::vector<uint8_t> expect(size_t(w * h), 1), mask = expect;
            const int expectCount = haarref::evaluate<I, float, float>(f, order, plain.table(), tilted.table(), mixed,
                                                                       norm.table(), expect, w, h, 0.5f, 0);
            int count = -1;
            StatusCode s;
            const ImageSize roi{w, h};
            if constexpr (std::is_same_v<I, float>) {
                s = mixed ? kbriApplyMixedHaarClassifier_32f_C1R(plain.origin(), plain.step, tilted.origin(),
                                                                 tilted.step, norm.origin(), norm.step, mask.data(), w,
                                                                 roi, &count, 0.5f, rec)
                          : kbriApplyHaarClassifier_32f_C1R(plain.origin(), plain.step, norm.origin(), norm.step,
                                                            mask.data(), w, roi, &count, 0.5f, rec);
            } else {
                s = mixed ? kbriApplyMixedHaarClassifier_32s32f_C1R(plain.origin(), plain.step, tilted.origin(),
                                                                    tilted.step, norm.origin(), norm.step,
                                                                    mask.data(), w, roi, &count, 0.5f, rec)
                          : kbriApplyHaarClassifier_32s32f_C1R(plain.origin(), plain.step, norm.origin(), norm.step,
                                                               mask.data(), w, roi, &count, 0.5f, rec);
            }
            const std::string what = "w " + std::to_string(w) + " rects " + std::to_string(n) + " scale " +
                                     std::to_string(scale) + " mixed " + std::to_string(mixed) + " tilted " +
                                     std::to_string(tiltedStage) + " nudge " + std::to_string(nudge);
            ASSERT_EQ(s, StatusOk) << what;
            EXPECT_EQ(count, expectCount) << what;
            EXPECT_EQ(mask, expect) << what;
            // The norms make the outcome: kept exactly where the norm is
            // above the sum.
            EXPECT_EQ(expectCount, nudge > 0 ? w * h : 0) << what;
        }
    }
}

template <class I>
void pinAll(uint64_t seed) {
    Rng rng(seed);
    int teeth[5] = {};
    for (int w : {1, 3, 5, 6, 7, 9, 11})
        for (int n : {1, 2, 3, 5})
            for (int scale = 0; scale < 4; ++scale)
                for (bool tiltedStage : {false, true}) pinSums<I>(rng, w, n, tiltedStage, scale, teeth);
    // Every other order gives other sums on some single pixels: the test
    // tells it from the defined one.
    for (int o = 1; o <= 4; ++o) EXPECT_GT(teeth[o], 20) << "order " << o;
}

TEST(HaarApply, FloatSumsThatRoundPinned) { pinAll<float>(7400); }

TEST(HaarApply, IntegerToFloatSumsThatRoundPinned) { pinAll<int32_t>(7401); }

}  // namespace
