// The row sweeps of both reconstructions against the element-by-element rule:
// every element becomes bound(mask, extend(source, running)) and is the next
// step's running value. The integer sweeps compose the steps of a vector by a
// prefix scan. On random rows most steps reset the running value (a source
// beyond its mask makes the step a constant), so a composition that drops or
// misorders early steps mostly still gives the right bits. On the event rows
// the running value passes most elements unchanged and is moved only by
// sparse narrow places and peaks, so each element rests on the last events,
// often many lanes back, and on their order. Every layout the passes meet is
// covered: separate rows, the source being the marker row, the mask row being
// the marker row, and mask rows that overlap the marker row by part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/vector_select.h"
#include "morphology/reconstruct/reconstruct_engine.h"
#include "support/random.h"

namespace {

using kbr::ReconOrder;
using kbrtest::Rng;

// Values with many distinct levels and frequent ties; 16u around the sign bit.
template <class T>
T anyValue(Rng& rng) {
    const int64_t pick = rng.uniformInt(0, 3);
    if constexpr (std::is_same_v<T, uint8_t>) {
        return pick == 0 ? T(rng.uniformInt(0, 4) * 60) : T(rng.uniformInt(0, 255));
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        const uint16_t edges[] = {0, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xFFFF};
        if (pick == 0) return edges[rng.uniformInt(0, 5)];
        return pick == 1 ? T(0x7F00 + rng.uniformInt(0, 0x200)) : T(rng.uniformInt(0, 65535));
    } else {
        return pick == 0 ? T(rng.uniformInt(-2, 2)) : T(rng.uniformInt(-500, 500)) * T(0.25);
    }
}

// The ends of the order: where dilation moves values (far) and from where.
template <class T, ReconOrder O>
T orderEnd(Rng& rng, bool far) {
    const bool top = far == (O == ReconOrder::Dilate);
    if constexpr (std::is_integral_v<T>) {
        const T jitter = T(rng.uniformInt(0, 3));
        return top ? T(std::numeric_limits<T>::max() - jitter) : jitter;
    } else {
        const T v = T(100) - T(rng.uniformInt(0, 3));
        return top ? v : -v;
    }
}

// A value between the near end of the order and m.
template <class T, ReconOrder O>
T nearSide(Rng& rng, T m) {
    const T end = orderEnd<T, O>(rng, false);
    const bool below = O == ReconOrder::Dilate;
    if ((below && end >= m) || (!below && end <= m)) return m;
    if constexpr (std::is_integral_v<T>) {
        return T(below ? rng.uniformInt(end, m) : rng.uniformInt(m, end));
    } else {
        const T d = T(rng.uniformInt(0, 40)) * T(0.25);
        return below ? (m - d > end ? m - d : end) : (m + d < end ? m + d : end);
    }
}

// One element of an event row: (mask, work source, marker as source).
template <class T, ReconOrder O>
void eventElement(Rng& rng, T& mask, T& work, T& marker) {
    const int64_t event = rng.uniformInt(0, 19);
    if (event == 0) {  // a narrow place: the mask anywhere, the sources on its near side
        mask = anyValue<T>(rng);
        work = nearSide<T, O>(rng, mask);
        marker = nearSide<T, O>(rng, mask);
    } else if (event == 1) {  // a peak: a source anywhere, the mask at the far end
        mask = orderEnd<T, O>(rng, true);
        work = anyValue<T>(rng);
        marker = anyValue<T>(rng);
    } else {  // the running value passes unchanged
        mask = orderEnd<T, O>(rng, true);
        work = orderEnd<T, O>(rng, false);
        marker = orderEnd<T, O>(rng, false);
    }
}

// The element rule, one element at a time, on the memory as it stands.
template <class T, ReconOrder O>
bool modelSweep(const T* mask, T* marker, const T* source, int width, int dir) {
    constexpr bool kDilate = O == ReconOrder::Dilate;
    int x = dir > 0 ? 0 : width - 1;
    T r = source[x];
    bool changed = false;
    for (; x >= 0 && x < width; x += dir) {
        const T s = source[x], m = mask[x];
        const T e = kDilate ? (s > r ? s : r) : (s < r ? s : r);
        const T v = kDilate ? (m < e ? m : e) : (m > e ? m : e);
        changed |= (v < marker[x]) || (v > marker[x]);
        marker[x] = v;
        r = v;
    }
    return changed;
}

template <ReconOrder O, int Dir, class T>
bool engineSweep(const T* mask, T* marker, const T* source, int width) {
    using Rule = kbr::ReconRule<O, kbr::simd::PickGreaterOp, kbr::simd::PickLessOp>;
    return kbr::sweepRow<Rule, Dir, true>(mask, marker, source, width);
}

// Where the rows of one sweep lie: the mask in its own memory, or `offset`
// elements from the marker row in one block (0: the marker row itself;
// closer than the width: overlapping by part); the source is the marker row
// or a work row.
struct Layout {
    bool separateMask;
    int offset;
    bool sourceIsMarker;
    int dir;
    int regime;
};

template <class T, ReconOrder O>
void checkSweep(Rng& rng, int width, const Layout& l) {
    const int pad = width + 3;
    std::vector<T> memory(static_cast<size_t>(width + 2 * pad));
    std::vector<T> maskMemory(static_cast<size_t>(width)), work(static_cast<size_t>(width));
    for (auto& v : memory) v = anyValue<T>(rng);
    for (auto& v : maskMemory) v = anyValue<T>(rng);
    for (auto& v : work) v = anyValue<T>(rng);
    T* marker = memory.data() + pad;
    const T* mask = l.separateMask ? maskMemory.data() : marker + l.offset;
    if (l.regime == 1) {
        // Event rows, where the mask row lies apart from the marker row or is
        // the marker row itself; rows that overlap by part stay random.
        const bool apart = l.separateMask || l.offset >= width || l.offset <= -width;
        if (apart || l.offset == 0) {
            T* maskRow = l.separateMask ? maskMemory.data() : marker + l.offset;
            for (int x = 0; x < width; ++x) {
                T m, s, k;
                eventElement<T, O>(rng, m, s, k);
                if (apart) marker[x] = k;
                maskRow[x] = m;
                work[size_t(x)] = s;
            }
        }
    }
    std::vector<T> wantMemory = memory;
    const std::vector<T> wantWork = work;

    const T* source = l.sourceIsMarker ? marker : work.data();
    T* wantMarker = wantMemory.data() + pad;
    const T* wantMask = l.separateMask ? maskMemory.data() : wantMarker + l.offset;
    const T* wantSource = l.sourceIsMarker ? wantMarker : wantWork.data();

    const bool want = modelSweep<T, O>(wantMask, wantMarker, wantSource, width, l.dir);
    const bool got = l.dir > 0 ? engineSweep<O, 1>(mask, marker, source, width)
                               : engineSweep<O, -1>(mask, marker, source, width);
    ASSERT_EQ(std::memcmp(memory.data(), wantMemory.data(), memory.size() * sizeof(T)), 0)
        << "width " << width << " mask at " << (l.separateMask ? "its own row" : std::to_string(l.offset))
        << (l.sourceIsMarker ? ", row sweep" : ", work sweep") << ", dir " << l.dir << ", regime " << l.regime;
    ASSERT_EQ(got, want) << "change bit, width " << width;
    ASSERT_EQ(work, wantWork);
}

template <class T, ReconOrder O>
void sweepsKeepTheElementOrder(uint64_t seed) {
    Rng rng(seed);
    std::vector<int> widths;
    for (int w = 1; w <= 72; ++w) widths.push_back(w);
    for (int w : {95, 128, 129, 200}) widths.push_back(w);
    for (int width : widths) {
        std::vector<int> offsets = {0, 1, -1, 2, -3, width / 2, -(width / 2), width - 1, 1 - width, width, -width};
        for (int i = 0; i < 3; ++i) offsets.push_back(int(rng.uniformInt(-width - 2, width + 2)));
        std::vector<Layout> layouts;
        for (bool sourceIsMarker : {false, true})
            for (int dir : {1, -1})
                for (int regime : {0, 1}) {
                    layouts.push_back({true, 0, sourceIsMarker, dir, regime});
                    for (int offset : offsets) layouts.push_back({false, offset, sourceIsMarker, dir, regime});
                }
        for (const Layout& l : layouts) {
            checkSweep<T, O>(rng, width, l);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(ReconstructSweeps, Dilate8u) { sweepsKeepTheElementOrder<uint8_t, ReconOrder::Dilate>(101); }
TEST(ReconstructSweeps, Erode8u) { sweepsKeepTheElementOrder<uint8_t, ReconOrder::Erode>(102); }
TEST(ReconstructSweeps, Dilate16u) { sweepsKeepTheElementOrder<uint16_t, ReconOrder::Dilate>(103); }
TEST(ReconstructSweeps, Erode16u) { sweepsKeepTheElementOrder<uint16_t, ReconOrder::Erode>(104); }
TEST(ReconstructSweeps, Dilate32f) { sweepsKeepTheElementOrder<float, ReconOrder::Dilate>(105); }
TEST(ReconstructSweeps, Erode64f) { sweepsKeepTheElementOrder<double, ReconOrder::Erode>(106); }

}  // namespace
