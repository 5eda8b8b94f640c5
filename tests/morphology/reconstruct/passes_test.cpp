// Every pass of both reconstructions, one call at a time, against a model
// written from the rules of the passes: the marker, the change flags and the
// count after a full raster pass or a propagation pass, for every type,
// direction, connectivity and mode, on random images and random flags. The
// whole-call tests compare only the final reconstruction, which passes that
// visit too many rows, or too few in a way a later pass repairs, still reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "morphology/reconstruct/reconstruct.h"
#include "recon_reference.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using recontest::Grid;

// ---------------------------------------------------------------------------
// The model. Its comparisons keep the operand orders of the passes (source
// before running value, mask before candidate, neighbour before current), so
// it also holds for NaN and zeros of both signs where the neighbour row is not
// widened; a step changes an element when the new value lies below or above
// the old one or exactly one of them is NaN.
// ---------------------------------------------------------------------------

template <class T>
struct Model {
    bool dilate, eight;
    const Grid<T>& mask;
    Grid<T>& marker;

    T extend(T s, T r) const { return dilate ? (s > r ? s : r) : (s < r ? s : r); }
    T bound(T m, T v) const { return dilate ? (m < v ? m : v) : (m > v ? m : v); }

    // The neighbour row combined into a copy of row y: the row itself, or
    // each element with the three nearest of the neighbour row (8-connected).
    std::vector<T> combined(int y, int neighbour) const {
        std::vector<T> out(static_cast<size_t>(marker.w));
        for (int x = 0; x < marker.w; ++x) {
            T v = marker.at(x, y);
            for (int dx = eight ? -1 : 0; dx <= (eight ? 1 : 0); ++dx)
                if (x + dx >= 0 && x + dx < marker.w) v = extend(marker.at(x + dx, neighbour), v);
            out[size_t(x)] = v;
        }
        return out;
    }
    // One sweep of row y from a source (nullptr: the marker row itself).
    bool sweep(int y, const std::vector<T>* source, int dir) {
        const int w = marker.w;
        auto src = [&](int x) { return source ? (*source)[size_t(x)] : marker.at(x, y); };
        int x = dir > 0 ? 0 : w - 1;
        T r = src(x);
        bool changed = false;
        for (; x >= 0 && x < w; x += dir) {
            const T v = bound(mask.at(x, y), extend(src(x), r));
            const T old = marker.at(x, y);
            changed |= (v < old) || (v > old) || ((v != v) != (old != old));
            marker.at(x, y) = v;
            r = v;
        }
        return changed;
    }
    // A full raster pass over rows first .. end (exclusive) in direction dir.
    void raster(int first, int end, int firstRowFlag, int dir) {
        int y = first;
        if (firstRowFlag) {
            sweep(y, nullptr, 1);
            sweep(y, nullptr, -1);
            y += dir;
        }
        for (; dir > 0 ? y < end : y > end; y += dir) {
            const std::vector<T> row = combined(y, y - dir);
            for (int x = 0; x < marker.w; ++x) marker.at(x, y) = row[size_t(x)];
            sweep(y, nullptr, 1);
            sweep(y, nullptr, -1);
        }
    }
    // A propagation pass; returns its count.
    int propagate(int first, int end, int mode, std::vector<uint8_t>& flags, int dir) {
        int count = 0;
        bool carry = false;
        if (mode > 0) {
            if (flags[size_t(first)]) {
                const bool c = sweep(first, nullptr, dir);
                flags[size_t(first)] = c;
                count = c;
                carry = c;
            }
        } else if (mode == 0) {
            if (sweep(first, nullptr, dir)) flags[size_t(first)] = 1;
        }
        for (int y = first + dir; dir > 0 ? y < end : y > end; y += dir) {
            if (!carry && !flags[size_t(y)]) continue;
            const std::vector<T> work = combined(y, y - dir);
            bool c;
            if (mode > 0) {
                c = sweep(y, &work, dir);
            } else {
                c = sweep(y, &work, 1);
                c |= sweep(y, nullptr, -1);
            }
            flags[size_t(y)] = c;
            if (c) flags[size_t(y - dir)] = 1;
            count += c;
            carry = c;
        }
        return count;
    }
};

// ---------------------------------------------------------------------------
// The passes by type, direction and connectivity
// ---------------------------------------------------------------------------

// The passes of one element type, written out: [forward, backward].
template <class T>
struct PassEntries;
template <>
struct PassEntries<uint8_t> {
    static constexpr std::array dilateRaster4 = {kbr::reconDilateRasterForward4_8u, kbr::reconDilateRasterBackward4_8u};
    static constexpr std::array dilateRaster8 = {kbr::reconDilateRasterForward8_8u, kbr::reconDilateRasterBackward8_8u};
    static constexpr std::array erodeSweep4 = {kbr::reconErodeSweepForward4_8u, kbr::reconErodeSweepBackward4_8u};
    static constexpr std::array erodeSweep8 = {kbr::reconErodeSweepForward8_8u, kbr::reconErodeSweepBackward8_8u};
    static constexpr std::array dilatePropagate4 = {kbr::reconDilatePropagateForward4_8u,
                                                    kbr::reconDilatePropagateBackward4_8u};
    static constexpr std::array dilatePropagate8 = {kbr::reconDilatePropagateForward8_8u,
                                                    kbr::reconDilatePropagateBackward8_8u};
    static constexpr std::array erodePropagate4 = {kbr::reconErodePropagateForward4_8u,
                                                   kbr::reconErodePropagateBackward4_8u};
    static constexpr std::array erodePropagate8 = {kbr::reconErodePropagateForward8_8u,
                                                   kbr::reconErodePropagateBackward8_8u};
};
template <>
struct PassEntries<uint16_t> {
    static constexpr std::array dilateRaster4 = {kbr::reconDilateRasterForward4_16u, kbr::reconDilateRasterBackward4_16u};
    static constexpr std::array dilateRaster8 = {kbr::reconDilateRasterForward8_16u, kbr::reconDilateRasterBackward8_16u};
    static constexpr std::array erodeSweep4 = {kbr::reconErodeSweepForward4_16u, kbr::reconErodeSweepBackward4_16u};
    static constexpr std::array erodeSweep8 = {kbr::reconErodeSweepForward8_16u, kbr::reconErodeSweepBackward8_16u};
    static constexpr std::array dilatePropagate4 = {kbr::reconDilatePropagateForward4_16u,
                                                    kbr::reconDilatePropagateBackward4_16u};
    static constexpr std::array dilatePropagate8 = {kbr::reconDilatePropagateForward8_16u,
                                                    kbr::reconDilatePropagateBackward8_16u};
    static constexpr std::array erodePropagate4 = {kbr::reconErodePropagateForward4_16u,
                                                   kbr::reconErodePropagateBackward4_16u};
    static constexpr std::array erodePropagate8 = {kbr::reconErodePropagateForward8_16u,
                                                   kbr::reconErodePropagateBackward8_16u};
};
template <>
struct PassEntries<float> {
    static constexpr std::array dilateRaster4 = {kbr::reconDilateRasterForward4_32f, kbr::reconDilateRasterBackward4_32f};
    static constexpr std::array dilateRaster8 = {kbr::reconDilateRasterForward8_32f, kbr::reconDilateRasterBackward8_32f};
    static constexpr std::array erodeSweep4 = {kbr::reconErodeSweepForward4_32f, kbr::reconErodeSweepBackward4_32f};
    static constexpr std::array erodeSweep8 = {kbr::reconErodeSweepForward8_32f, kbr::reconErodeSweepBackward8_32f};
    static constexpr std::array dilatePropagate4 = {kbr::reconDilatePropagateForward4_32f,
                                                    kbr::reconDilatePropagateBackward4_32f};
    static constexpr std::array dilatePropagate8 = {kbr::reconDilatePropagateForward8_32f,
                                                    kbr::reconDilatePropagateBackward8_32f};
    static constexpr std::array erodePropagate4 = {kbr::reconErodePropagateForward4_32f,
                                                   kbr::reconErodePropagateBackward4_32f};
    static constexpr std::array erodePropagate8 = {kbr::reconErodePropagateForward8_32f,
                                                   kbr::reconErodePropagateBackward8_32f};
};
template <>
struct PassEntries<double> {
    static constexpr std::array dilateRaster4 = {kbr::reconDilateRasterForward4_64f, kbr::reconDilateRasterBackward4_64f};
    static constexpr std::array dilateRaster8 = {kbr::reconDilateRasterForward8_64f, kbr::reconDilateRasterBackward8_64f};
    static constexpr std::array erodeSweep4 = {kbr::reconErodeSweepForward4_64f, kbr::reconErodeSweepBackward4_64f};
    static constexpr std::array erodeSweep8 = {kbr::reconErodeSweepForward8_64f, kbr::reconErodeSweepBackward8_64f};
    static constexpr std::array dilatePropagate4 = {kbr::reconDilatePropagateForward4_64f,
                                                    kbr::reconDilatePropagateBackward4_64f};
    static constexpr std::array dilatePropagate8 = {kbr::reconDilatePropagateForward8_64f,
                                                    kbr::reconDilatePropagateBackward8_64f};
    static constexpr std::array erodePropagate4 = {kbr::reconErodePropagateForward4_64f,
                                                   kbr::reconErodePropagateBackward4_64f};
    static constexpr std::array erodePropagate8 = {kbr::reconErodePropagateForward8_64f,
                                                   kbr::reconErodePropagateBackward8_64f};
};

template <class T>
struct Passes {
    using E = PassEntries<T>;
    static void raster(bool dilate, bool eight, int dir, const T* m, int ms, T* k, int ks, int w, int first, int end,
                       int flag, T* work) {
        const std::size_t d = dir > 0 ? 0 : 1;
        if (dilate && !eight)
            E::dilateRaster4[d](m, ms, k, ks, w, first, end, flag);
        else if (dilate)
            E::dilateRaster8[d](m, ms, k, ks, w, first, end, flag, work);
        else if (!eight)
            E::erodeSweep4[d](m, ms, k, ks, w, first, end, flag);
        else
            E::erodeSweep8[d](m, ms, k, ks, w, first, end, flag, work);
    }
    static int propagate(bool dilate, bool eight, int dir, const T* m, int ms, T* k, int ks, int w, int first,
                         int end, int mode, uint8_t* flags, T* work, T* widened) {
        const std::size_t d = dir > 0 ? 0 : 1;
        if (dilate && !eight) return E::dilatePropagate4[d](m, ms, k, ks, w, first, end, mode, flags, work);
        if (dilate) return E::dilatePropagate8[d](m, ms, k, ks, w, first, end, mode, flags, work, widened);
        if (!eight) return E::erodePropagate4[d](m, ms, k, ks, w, first, end, mode, flags, work, widened);
        return E::erodePropagate8[d](m, ms, k, ks, w, first, end, mode, flags, work, widened);
    }
};

// A few levels, so that values tie, spread and stop; 16u around the sign bit.
template <class T>
T levelValue(Rng& rng) {
    const int64_t i = rng.uniformInt(0, 5);
    if constexpr (std::is_same_v<T, uint8_t>) return T(i * 51);
    else if constexpr (std::is_same_v<T, uint16_t>) {
        const uint16_t v[] = {0, 1000, 0x7FFF, 0x8000, 40000, 0xFFFF};
        return v[i];
    } else {
        return T(i) * T(1.5) - T(3);
    }
}

template <class T>
void passesAgainstModel(uint64_t seed) {
    Rng rng(seed);
    for (int trial = 0; trial < 300; ++trial) {
        const int w = trial < 40 ? trial % 20 + 1 : int(rng.uniformInt(1, 40));
        const int h = int(rng.uniformInt(1, 8));
        const bool dilate = rng.uniformInt(0, 1) != 0, eight = rng.uniformInt(0, 1) != 0;
        Grid<T> mask(w, h), marker(w, h);
        for (auto& v : mask.v) v = levelValue<T>(rng);
        for (auto& v : marker.v) v = levelValue<T>(rng);
        // Most markers start inside the mask, as after the raster passes.
        if (trial % 2 == 0)
            for (size_t i = 0; i < marker.v.size(); ++i)
                marker.v[i] = dilate ? std::min(marker.v[i], mask.v[i]) : std::max(marker.v[i], mask.v[i]);
        // Float images of the 4-connected passes also hold NaN and -0.
        if constexpr (std::is_floating_point_v<T>)
            if (!eight && trial % 3 == 0)
                for (Grid<T>* g : {&mask, &marker})
                    for (auto& v : g->v) {
                        const int64_t pick = rng.uniformInt(0, 9);
                        if (pick == 0) v = std::numeric_limits<T>::quiet_NaN();
                        else if (pick == 1) v = T(-0.0);
                        else if (pick == 2) v = T(0.0);
                    }
        std::vector<T> work(static_cast<size_t>(w)), widened(static_cast<size_t>(w));

        // The full raster passes as the driver calls them, and a backward
        // pass that starts with its own first row.
        for (int dir : {1, -1})
            for (int flag : {1, 0}) {
                if (dir > 0 && flag == 0 && h < 2) continue;
                const int first = dir > 0 ? (flag ? 0 : 1) : (flag ? h - 1 : h - 2);
                if (first < 0) continue;
                const int end = dir > 0 ? h : -1;
                Grid<T> want = marker, got = marker;
                Model<T>{dilate, eight, mask, want}.raster(first, end, flag, dir);
                Passes<T>::raster(dilate, eight, dir, mask.v.data() + size_t(first) * w, w,
                                  got.v.data() + size_t(first) * w, w, w, first, end, flag, work.data());
                ASSERT_TRUE(got == want) << "raster " << (dilate ? "dilate " : "erode ") << (eight ? 8 : 4) << " dir "
                                         << dir << " flag " << flag << " " << w << "x" << h;
            }

        // The propagation passes, with random flags, under every mode.
        for (int dir : {1, -1})
            for (int mode : {2, 0, -2, -4}) {
                std::vector<uint8_t> flags(static_cast<size_t>(h));
                for (auto& f : flags) f = uint8_t(rng.uniformInt(0, 2) != 0);
                std::vector<uint8_t> wantFlags = flags;
                const int first = dir > 0 ? 0 : h - 1, end = dir > 0 ? h : -1;
                Grid<T> want = marker, got = marker;
                const int wantCount = Model<T>{dilate, eight, mask, want}.propagate(first, end, mode, wantFlags, dir);
                const int count = Passes<T>::propagate(dilate, eight, dir, mask.v.data() + size_t(first) * w, w,
                                                       got.v.data() + size_t(first) * w, w, w, first, end, mode,
                                                       flags.data(), work.data(), widened.data());
                const auto where = [&] {
                    return ::testing::Message() << "propagate " << (dilate ? "dilate " : "erode ") << (eight ? 8 : 4)
                                                << " dir " << dir << " mode " << mode << " " << w << "x" << h
                                                << " trial " << trial;
                };
                ASSERT_TRUE(got == want) << where();
                ASSERT_EQ(flags, wantFlags) << where();
                ASSERT_EQ(count, wantCount) << where();
            }
    }
}

TEST(ReconstructPasses, AgainstModel8u) { passesAgainstModel<uint8_t>(201); }
TEST(ReconstructPasses, AgainstModel16u) { passesAgainstModel<uint16_t>(202); }
TEST(ReconstructPasses, AgainstModel32f) { passesAgainstModel<float>(203); }
TEST(ReconstructPasses, AgainstModel64f) { passesAgainstModel<double>(204); }

}  // namespace
