// Reconstruction by dilation: the four exports against the iterated
// definition, the worked cases of the passes, the change flags under each
// mode, NaN handling and the check order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "morphology/reconstruct/reconstruct.h"
#include "recon_cases.h"
#include "recon_reference.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
using recontest::Grid;
using recontest::oracle;

TEST(ReconstructDilate, Oracle8u) { recontest::compareWithOracle<uint8_t>(true, 11); }
TEST(ReconstructDilate, Oracle16u) { recontest::compareWithOracle<uint16_t>(true, 12); }
TEST(ReconstructDilate, Oracle32f) { recontest::compareWithOracle<float>(true, 13); }
TEST(ReconstructDilate, Oracle64f) { recontest::compareWithOracle<double>(true, 14); }

// Under denormals-are-zero the float passes select with compare and blend
// instead of the packed instructions: the same results.
TEST(ReconstructDilate, OracleUnderDenormalsAreZero) {
    kbrtest::ScopedMxcsr daz(_mm_getcsr() | 0x0040);
    recontest::compareWithOracle<float>(true, 15);
    recontest::compareWithOracle<double>(true, 16);
}

TEST(ReconstructDilate, Serpentine) {
    recontest::serpentineCase<uint8_t>(true);
    recontest::serpentineCase<uint16_t>(true);
    recontest::serpentineCase<float>(true);
    recontest::serpentineCase<double>(true);
}

TEST(ReconstructDilate, BarrierInEveryLane) {
    recontest::barrierRows<uint8_t>(true);
    recontest::barrierRows<uint16_t>(true);
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

template <class T>
Grid<T> run(const Grid<T>& mask, Grid<T> marker, NormCode norm) {
    EXPECT_EQ(recontest::reconstructGrid(true, mask, marker, norm), StatusOk);
    return marker;
}

TEST(ReconstructDilate, WorkedCases) {
    using G = Grid<uint8_t>;
    for (NormCode norm : {NormL1, NormInf}) {
        EXPECT_EQ(run(G(3, 1, {9, 1, 9}), G(3, 1, {0, 0, 7}), norm).v, (std::vector<uint8_t>{1, 1, 7}));
        EXPECT_EQ(run(G(3, 1, {5, 5, 5}), G(3, 1, {9, 0, 0}), norm).v, (std::vector<uint8_t>{5, 5, 5}));
        EXPECT_EQ(run(G(4, 1, {9, 9, 9, 9}), G(4, 1, {0, 0, 7, 0}), norm).v, (std::vector<uint8_t>{7, 7, 7, 7}));
        // Values spread up to 255 unchanged.
        EXPECT_EQ(run(G(2, 2, {250, 250, 255, 0}), G(2, 2, {200, 100, 0, 0}), norm).v,
                  (std::vector<uint8_t>{200, 200, 200, 0}));
    }
    // A three-wide reach past a blocked element, and a diagonal step.
    EXPECT_EQ(run(G(3, 2, {0, 9, 0, 9, 0, 9}), G(3, 2, {0, 7, 0, 0, 0, 0}), NormInf).v,
              (std::vector<uint8_t>{0, 7, 0, 7, 0, 7}));
    EXPECT_EQ(run(G(3, 2, {0, 9, 0, 9, 0, 9}), G(3, 2, {0, 7, 0, 0, 0, 0}), NormL1).v,
              (std::vector<uint8_t>{0, 7, 0, 0, 0, 0}));
    EXPECT_EQ(run(G(2, 2, {9, 0, 0, 9}), G(2, 2, {7, 0, 0, 0}), NormInf).v, (std::vector<uint8_t>{7, 0, 0, 7}));
    EXPECT_EQ(run(G(2, 2, {9, 0, 0, 9}), G(2, 2, {7, 0, 0, 0}), NormL1).v, (std::vector<uint8_t>{7, 0, 0, 0}));
    // 16u values of 0x8000 and above rank above 0x7FFF; 0xFFFF never clips.
    using H = Grid<uint16_t>;
    EXPECT_EQ(run(H(3, 1, {0xFFFF, 0xFFFF, 0x9000}), H(3, 1, {0x8000, 0x7FFF, 0}), NormL1).v,
              (std::vector<uint16_t>{0x8000, 0x8000, 0x8000}));
}

TEST(ReconstructDilate, FloatWorkedCases) {
    const float nf = std::numeric_limits<float>::quiet_NaN();
    const double nd = std::numeric_limits<double>::quiet_NaN();
    for (NormCode norm : {NormL1, NormInf}) {
        // A NaN marker element takes the carry clipped by its mask element.
        EXPECT_EQ(run(Grid<float>(3, 1, {9, 9, 9}), Grid<float>(3, 1, {1, nf, 2}), norm).v,
                  (std::vector<float>{2, 2, 2}));
        EXPECT_EQ(run(Grid<double>(3, 1, {9, 9, 9}), Grid<double>(3, 1, {1, nd, 2}), norm).v,
                  (std::vector<double>{2, 2, 2}));
        // A NaN mask element bounds nothing.
        EXPECT_EQ(run(Grid<float>(3, 1, {9, nf, 9}), Grid<float>(3, 1, {0, 50, 0}), norm).v,
                  (std::vector<float>{9, 50, 9}));
        EXPECT_EQ(run(Grid<double>(3, 1, {9, nd, 9}), Grid<double>(3, 1, {0, 50, 0}), norm).v,
                  (std::vector<double>{9, 50, 9}));
        // A NaN at a sweep's first column makes its row NaN; the row below
        // ignores it.
        const Grid<float> got = run(Grid<float>(2, 2, {9, 9, 9, 9}), Grid<float>(2, 2, {nf, 1, 3, 0}), norm);
        EXPECT_TRUE(std::isnan(got.v[0]) && std::isnan(got.v[1]));
        EXPECT_EQ(got.v[2], 3.0f);
        EXPECT_EQ(got.v[3], 3.0f);
    }
}

TEST(ReconstructDilate, NanMarkerEnds) {
    recontest::nanEnds<float>(21);
    recontest::nanEnds<double>(22);
}

// Mask and marker the same image: the in-place combinations raise the mask
// with the marker (the propagation passes then change nothing).
TEST(ReconstructDilate, MaskIsMarker) { recontest::maskIsMarker<uint16_t>(true, 13, 7, 9); }

// ---------------------------------------------------------------------------
// The passes
// ---------------------------------------------------------------------------

// Full raster passes: width 1 runs down (forward) and up (backward) only.
TEST(ReconstructDilatePasses, RasterDirections) {
    uint8_t mask[2] = {9, 9}, marker[2] = {0, 7};
    kbr::reconDilateRasterForward4_8u(mask, 1, marker, 1, 1, 0, 2, 1);
    EXPECT_EQ(marker[0], 0);
    EXPECT_EQ(marker[1], 7);
    kbr::reconDilateRasterBackward4_8u(mask, 1, marker, 1, 1, 0, -1, 0);
    EXPECT_EQ(marker[0], 7);
    // 8-connected, width 3: forward leaves row 0 and widens into row 1.
    uint8_t m6[6] = {9, 9, 9, 9, 9, 9}, k6[6] = {0, 0, 0, 0, 7, 0}, work[3];
    kbr::reconDilateRasterForward8_8u(m6, 3, k6, 3, 3, 0, 2, 1, work);
    EXPECT_EQ(std::vector<uint8_t>(k6, k6 + 6), (std::vector<uint8_t>{0, 0, 0, 7, 7, 7}));
    kbr::reconDilateRasterBackward8_8u(m6, 3, k6, 3, 3, 0, -1, 0, work);
    EXPECT_EQ(std::vector<uint8_t>(k6, k6 + 6), (std::vector<uint8_t>(6, 7)));
    // An empty range with the flag clear touches nothing; with the flag set the
    // first row is swept all the same.
    uint8_t one[3] = {9, 1, 9}, k3[3] = {0, 0, 7};
    kbr::reconDilateRasterForward4_8u(one, 3, k3, 3, 3, 0, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(k3, k3 + 3), (std::vector<uint8_t>{0, 0, 7}));
    kbr::reconDilateRasterForward4_8u(one, 3, k3, 3, 3, 0, 0, 1);
    EXPECT_EQ(std::vector<uint8_t>(k3, k3 + 3), (std::vector<uint8_t>{1, 1, 7}));
}

// The change flags, the count and the marker after one forward propagation
// pass on four rows of width 3 under a mask of 9: row 0 is 5 0 0 (an edge
// sweep makes it 5 5 5), rows 2 and 3 are 0 0 0 and row 1 as the case gives
// it. The 4- and 8-connected passes agree on these rows.
struct FlagCase {
    int mode;
    uint8_t flagsIn[4];
    uint8_t row1, row3;  // every element of rows 1 and 3
    int count;
    uint8_t flagsOut[4];
    uint8_t rows[4][3];
};

constexpr FlagCase kFlagCases[] = {
    // mode 2: the edge row swept only when flagged; a change carries down.
    {2, {1, 0, 0, 0}, 0, 0, 4, {1, 1, 1, 1}, {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}},
    {2, {0, 0, 0, 0}, 0, 0, 0, {0, 0, 0, 0}, {{5, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    // A visited row that does not change loses its flag.
    {2, {0, 1, 0, 0}, 9, 0, 0, {0, 0, 0, 0}, {{5, 0, 0}, {9, 9, 9}, {0, 0, 0}, {0, 0, 0}}},
    {2, {0, 0, 1, 0}, 0, 0, 0, {0, 0, 0, 0}, {{5, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    // mode 0: the edge row always swept, its change not counted and not
    // carried; visited rows sweep both ways.
    {0, {0, 0, 0, 0}, 0, 0, 0, {1, 0, 0, 0}, {{5, 5, 5}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {0, {0, 1, 0, 0}, 0, 0, 3, {1, 1, 1, 1}, {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}},
    {0, {1, 0, 0, 1}, 9, 9, 0, {1, 0, 0, 0}, {{5, 5, 5}, {9, 9, 9}, {0, 0, 0}, {9, 9, 9}}},
    // mode -2: the edge row is not visited and keeps its flag.
    {-2, {1, 0, 0, 0}, 0, 0, 0, {1, 0, 0, 0}, {{5, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {-2, {1, 1, 0, 0}, 0, 0, 3, {1, 1, 1, 1}, {{5, 0, 0}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}},
};

TEST(ReconstructDilatePasses, FlagsByMode) {
    for (const FlagCase& c : kFlagCases)
        for (bool eight : {false, true}) {
            uint8_t mask[12], marker[12] = {5, 0, 0}, flags[4], work[3], widened[3];
            std::fill(mask, mask + 12, uint8_t(9));
            std::fill(marker + 3, marker + 6, c.row1);
            std::fill(marker + 9, marker + 12, c.row3);
            std::copy(c.flagsIn, c.flagsIn + 4, flags);
            const int count =
                eight ? kbr::reconDilatePropagateForward8_8u(mask, 3, marker, 3, 3, 0, 4, c.mode, flags, work, widened)
                      : kbr::reconDilatePropagateForward4_8u(mask, 3, marker, 3, 3, 0, 4, c.mode, flags, work);
            EXPECT_EQ(count, c.count) << "mode " << c.mode << (eight ? " 8" : " 4");
            for (int r = 0; r < 4; ++r) {
                EXPECT_EQ(flags[r], c.flagsOut[r]) << "mode " << c.mode << " flag " << r;
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(marker[3 * r + x], c.rows[r][x]) << "mode " << c.mode << " row " << r;
            }
        }
}

// In the single-sweep mode a value spreads only in the pass's direction within
// a visit; in the double-sweep mode both ways.
TEST(ReconstructDilatePasses, SweepDirectionsByMode) {
    for (int mode : {2, 0}) {
        uint8_t mask[6] = {9, 9, 9, 9, 9, 9}, marker[6] = {0, 7, 0, 0, 0, 0}, flags[2] = {0, 1}, work[3];
        kbr::reconDilatePropagateForward4_8u(mask, 3, marker, 3, 3, 0, 2, mode, flags, work);
        EXPECT_EQ(marker[3], mode > 0 ? 0 : 7);
        EXPECT_EQ(marker[5], 7);
        uint8_t back[6] = {0, 0, 0, 0, 7, 0}, bflags[2] = {1, 0};
        kbr::reconDilatePropagateBackward4_8u(mask + 3, 3, back + 3, 3, 3, 1, -1, mode, bflags, work);
        EXPECT_EQ(back[0], 7);
        EXPECT_EQ(back[2], mode > 0 ? 0 : 7);
    }
}

// Mask and marker rows that overlap in memory without being the same row:
// the sweeps give the result of the element-by-element order, each step
// reading what the steps before it stored.
TEST(ReconstructDilatePasses, OverlappingRowsKeepTheElementOrder) {
    Rng rng(17);
    for (int shift = -4; shift <= 4; ++shift)
        for (int width : {5, 16, 17, 40}) {
            std::vector<uint8_t> memory(static_cast<size_t>(width) + 16);
            for (auto& v : memory) v = uint8_t(rng.uniformInt(0, 255));
            std::vector<uint8_t> want = memory;
            uint8_t* marker = memory.data() + 8;
            const uint8_t* mask = marker + shift;
            // The model: both sweeps on one row, element by element.
            uint8_t* k = want.data() + 8;
            const uint8_t* m = k + shift;
            for (int dir : {1, -1}) {
                int x = dir > 0 ? 0 : width - 1;
                uint8_t r = k[x];
                for (; x >= 0 && x < width; x += dir) {
                    const uint8_t v = std::min(m[x], std::max(k[x], r));
                    k[x] = v;
                    r = v;
                }
            }
            kbr::reconDilateRasterForward4_8u(mask, width, marker, width, width, 0, 1, 1);
            EXPECT_EQ(memory, want) << "shift " << shift << " width " << width;
        }
}

// A ±0 flip is written but not counted.
TEST(ReconstructDilatePasses, SignedZeroIsNoChange) {
    // The running +0 replaces the equal -0 elements after it.
    float mask[3] = {0.0f, 0.0f, 0.0f}, marker[3] = {0.0f, -0.0f, -0.0f}, work[3];
    uint8_t flags[1] = {1};
    EXPECT_EQ(kbr::reconDilatePropagateForward4_32f(mask, 3, marker, 3, 3, 0, 1, 2, flags, work), 0);
    EXPECT_EQ(flags[0], 0);
    EXPECT_FALSE(std::signbit(marker[1]) || std::signbit(marker[2]));
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

TEST(ReconstructDilate, CheckOrder) {
    uint16_t mask[8] = {}, marker[8] = {};
    uint8_t buf[400];
    std::fill(std::begin(buf), std::end(buf), uint8_t(0xCD));
    std::fill(std::begin(marker), std::end(marker), uint16_t(5));
    EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(nullptr, 2, marker, 2, {1, 1}, buf, NormL1), StatusNullPointer);
    EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(mask, 2, nullptr, 2, {1, 1}, buf, NormL1), StatusNullPointer);
    EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(mask, 2, marker, 2, {0, 1}, nullptr, NormL1), StatusNullPointer);
    EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(mask, 2, marker, 2, {0, 1}, buf, 5), StatusBadSize);
    EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(mask, 2, marker, 2, {1, -3}, buf, 5), StatusBadSize);
    EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(mask, 1, marker, 2, {1, 1}, buf, 5), StatusBadStep);
    EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(mask, 2, marker, -2, {1, 1}, buf, 5), StatusBadStep);
    EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(mask, 3, marker, 2, {1, 1}, buf, 5), StatusMisalignedStep);
    EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(mask, 2, marker, 3, {1, 1}, buf, 5), StatusMisalignedStep);
    for (int norm : {int(NormL2), 5, -1, 3})
        EXPECT_EQ(kbriMorphReconstructDilate_16u_C1IR(mask, 2, marker, 2, {1, 1}, buf, norm), StatusBadArgument);
    EXPECT_EQ(kbriMorphReconstructDilate_32f_C1IR(reinterpret_cast<float*>(mask), 6, reinterpret_cast<float*>(marker),
                                                  4, {1, 2}, buf, NormL1),
              StatusMisalignedStep);
    EXPECT_EQ(kbriMorphReconstructDilate_64f_C1IR(reinterpret_cast<double*>(mask), 12,
                                                  reinterpret_cast<double*>(marker), 8, {1, 1}, buf, NormL1),
              StatusMisalignedStep);
    for (uint16_t v : marker) EXPECT_EQ(v, 5);
    for (uint8_t b : buf) EXPECT_EQ(b, 0xCD);
    // 8u takes odd steps.
    uint8_t m8[12] = {}, k8[12] = {};
    uint8_t buf8[300];
    EXPECT_EQ(kbriMorphReconstructDilate_8u_C1IR(m8, 3, k8, 5, {2, 2}, buf8, NormInf), StatusOk);
}

}  // namespace
