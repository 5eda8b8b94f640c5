// Reconstruction by erosion: the four exports against the iterated
// definition, the worked cases of the sweeps and passes, and the check order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

TEST(ReconstructErode, Oracle8u) { recontest::compareWithOracle<uint8_t>(false, 31); }
TEST(ReconstructErode, Oracle16u) { recontest::compareWithOracle<uint16_t>(false, 32); }
TEST(ReconstructErode, Oracle32f) { recontest::compareWithOracle<float>(false, 33); }
TEST(ReconstructErode, Oracle64f) { recontest::compareWithOracle<double>(false, 34); }

TEST(ReconstructErode, OracleUnderDenormalsAreZero) {
    kbrtest::ScopedMxcsr daz(_mm_getcsr() | 0x0040);
    recontest::compareWithOracle<float>(false, 35);
    recontest::compareWithOracle<double>(false, 36);
}

TEST(ReconstructErode, Serpentine) {
    recontest::serpentineCase<uint8_t>(false);
    recontest::serpentineCase<uint16_t>(false);
    recontest::serpentineCase<float>(false);
    recontest::serpentineCase<double>(false);
}

TEST(ReconstructErode, BarrierInEveryLane) {
    recontest::barrierRows<uint8_t>(false);
    recontest::barrierRows<uint16_t>(false);
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

template <class T>
std::vector<T> run(const Grid<T>& mask, Grid<T> marker, NormCode norm) {
    EXPECT_EQ(recontest::reconstructGrid(false, mask, marker, norm), StatusOk);
    return marker.v;
}

TEST(ReconstructErode, WorkedCases) {
    using G = Grid<uint8_t>;
    using V = std::vector<uint8_t>;
    // A wall of 9 on the anti-diagonal holds 4-connected and leaks diagonally.
    const G wall(3, 3, {0, 0, 9, 0, 9, 0, 9, 0, 0});
    const G corner(3, 3, {0, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(run(wall, corner, NormL1), (V{0, 0, 9, 0, 9, 9, 9, 9, 9}));
    EXPECT_EQ(run(wall, corner, NormInf), (V{0, 0, 9, 0, 9, 0, 9, 0, 0}));
    for (NormCode norm : {NormL1, NormInf}) {
        // A marker element below its mask rises to it; low values run along.
        EXPECT_EQ(run(G(3, 1, {1, 4, 1}), G(3, 1, {9, 2, 9}), norm), (V{4, 4, 4}));
        // A marker equal to the mask stays.
        EXPECT_EQ(run(G(3, 2, {1, 5, 3, 7, 2, 9}), G(3, 2, {1, 5, 3, 7, 2, 9}), norm), (V{1, 5, 3, 7, 2, 9}));
        // Width 1: both norms alike.
        EXPECT_EQ(run(G(1, 3, {2, 0, 1}), G(1, 3, {9, 9, 1}), norm), (V{2, 1, 1}));
    }
    // The three rows that the sweeps alone do not finish.
    const G mask(4, 3, {0, 0, 0, 0, 0, 6, 6, 0, 0, 6, 0, 0});
    const G marker(4, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 3});
    EXPECT_EQ(run(mask, marker, NormL1), (V{3, 3, 3, 3, 3, 6, 6, 3, 3, 6, 3, 3}));
    // 16u orders 0x8000 and above above 0x7FFF.
    using H = Grid<uint16_t>;
    EXPECT_EQ(run(H(3, 1, {0x7000, 0, 0}), H(3, 1, {0xFFFF, 0x8000, 0x7FFF}), NormL1),
              (std::vector<uint16_t>{0x7FFF, 0x7FFF, 0x7FFF}));
}

// Mask and marker the same image: each vertical step of the raster sweeps is
// an element-wise minimum in place, so it lowers the mask with the marker;
// the image does not stay as it was.
TEST(ReconstructErode, MaskIsMarker) { recontest::maskIsMarker<uint8_t>(false, 21, 7, 19); }

TEST(ReconstructErodePasses, SweepsOfTheThreeRows) {
    const uint8_t mask[12] = {0, 0, 0, 0, 0, 6, 6, 0, 0, 6, 0, 0};
    uint8_t marker[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 3};
    kbr::reconErodeSweepForward4_8u(mask, 4, marker, 4, 4, 0, 3, 1);
    EXPECT_EQ(std::vector<uint8_t>(marker, marker + 12), (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 9, 9, 6, 6, 3, 3}));
    kbr::reconErodeSweepBackward4_8u(mask + 4, 4, marker + 4, 4, 4, 1, -1, 0);
    EXPECT_EQ(std::vector<uint8_t>(marker, marker + 12), (std::vector<uint8_t>{3, 3, 3, 3, 6, 6, 6, 3, 6, 6, 3, 3}));
    // One row: the left-to-right pass gives 9 4 4, the right-to-left 4 4 4.
    const uint8_t m3[3] = {1, 4, 1};
    uint8_t k3[3] = {9, 2, 9};
    kbr::reconErodeSweepForward4_8u(m3, 3, k3, 3, 3, 0, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(k3, k3 + 3), (std::vector<uint8_t>{4, 4, 4}));
    // An 8-connected sweep carries a low value down a diagonal line.
    uint8_t line[16], low[16];
    for (int i = 0; i < 16; ++i) {
        line[i] = (i % 5 == 0) ? 0 : 9;  // the diagonal (0,0), (1,1), (2,2), (3,3)
        low[i] = 9;
    }
    low[0] = 0;
    uint8_t scratch[4];
    kbr::reconErodeSweepForward8_8u(line, 4, low, 4, 4, 0, 4, 1, scratch);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(low[5 * i], 0) << i;
}

// A row 5 9 9 1 visited after a neighbour row 9 9 9 9, mask 0: in mode 2 the
// forward pass sweeps it left to right only (5 5 5 1), the backward pass
// right to left (1 1 1 1); in modes 0 and -2 both passes sweep both ways.
TEST(ReconstructErodePasses, SweepsByMode) {
    for (bool eight : {false, true})
        for (int mode : {2, 0, -2})
            for (bool forward : {true, false}) {
                const uint8_t mask[8] = {};
                uint8_t marker[8] = {9, 9, 9, 9, 5, 9, 9, 1};
                if (!forward) std::rotate(marker, marker + 4, marker + 8);  // the neighbour row below
                uint8_t flags[2] = {uint8_t(forward ? 0 : 1), uint8_t(forward ? 1 : 0)};
                uint8_t candidate[4], scratch[4];
                const auto pass =
                    forward ? (eight ? kbr::reconErodePropagateForward8_8u : kbr::reconErodePropagateForward4_8u)
                            : (eight ? kbr::reconErodePropagateBackward8_8u : kbr::reconErodePropagateBackward4_8u);
                const int first = forward ? 0 : 1;
                const int count = pass(mask + 4 * first, 4, marker + 4 * first, 4, 4, first, forward ? 2 : -1, mode,
                                       flags, candidate, scratch);
                const uint8_t* row = marker + (forward ? 4 : 0);
                const std::vector<uint8_t> want =
                    mode > 0 && forward ? std::vector<uint8_t>{5, 5, 5, 1} : std::vector<uint8_t>{1, 1, 1, 1};
                EXPECT_EQ(std::vector<uint8_t>(row, row + 4), want) << "mode " << mode << (forward ? " fwd" : " bwd");
                EXPECT_EQ(count, 1);
                EXPECT_EQ(flags[forward ? 1 : 0], 1);
                EXPECT_EQ(flags[forward ? 0 : 1], 1);  // the neighbour row's flag is ORed with the change
            }
}

// The first row of a pass by mode, and a marker equal to its mask: after the
// two sweeps the first propagation pass changes nothing.
TEST(ReconstructErodePasses, FirstRowAndStableMarker) {
    // mode 0 sweeps the edge row whatever its flag and does not count it;
    // mode -2 leaves it, flag and all.
    const uint8_t mask[4] = {3, 0, 0, 0};
    for (int mode : {2, 0, -2}) {
        uint8_t marker[4] = {1, 9, 9, 9}, flags[1] = {0}, c[4], s[4];
        const int count = kbr::reconErodePropagateForward4_8u(mask, 4, marker, 4, 4, 0, 1, mode, flags, c, s);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(marker[0], mode == 0 ? 3 : 1) << mode;
        EXPECT_EQ(marker[3], mode == 0 ? 3 : 9) << mode;
        EXPECT_EQ(flags[0], mode == 0 ? 1 : 0) << mode;
    }
    Rng rng(4);
    Grid<uint16_t> same(9, 6);
    for (auto& v : same.v) v = uint16_t(rng.uniformInt(0, 65535));
    Grid<uint16_t> marker = same;
    uint16_t work[4][9];
    uint8_t flags[6];
    std::fill(flags, flags + 6, uint8_t(1));
    kbr::reconErodeSweepForward8_16u(same.v.data(), 9, marker.v.data(), 9, 9, 0, 6, 1, work[0]);
    kbr::reconErodeSweepBackward8_16u(same.v.data() + 36, 9, marker.v.data() + 36, 9, 9, 4, -1, 0, work[1]);
    EXPECT_TRUE(marker == same);
    EXPECT_EQ(
        kbr::reconErodePropagateForward8_16u(same.v.data(), 9, marker.v.data(), 9, 9, 0, 6, 2, flags, work[0], work[2]),
        0);
}

// Mask and marker the same rows: a propagation pass changes nothing but the
// sign of a zero, and counts nothing.
TEST(ReconstructErodePasses, MaskIsMarker) {
    for (int mode : {2, 0}) {
        float rows[6] = {0.0f, -0.0f, 3, 2, -0.0f, 0.0f};
        uint8_t flags[2] = {1, 1};
        float c[3], s[3];
        EXPECT_EQ(kbr::reconErodePropagateForward4_32f(rows, 3, rows, 3, 3, 0, 2, mode, flags, c, s), 0);
        EXPECT_EQ(rows[2], 3.0f);
        EXPECT_EQ(rows[3], 2.0f);
        EXPECT_EQ(rows[0], 0.0f);
        EXPECT_FALSE(std::signbit(rows[1]));  // -0 after +0 in a left-to-right sweep takes the running +0
    }
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

TEST(ReconstructErode, CheckOrder) {
    const int w = 3;
    uint16_t mask[16] = {}, marker[16];
    std::fill(std::begin(marker), std::end(marker), uint16_t(5));
    uint8_t buf[400];
    std::fill(std::begin(buf), std::end(buf), uint8_t(0xCD));
    // A null pointer wins over every other fault.
    EXPECT_EQ(kbriMorphReconstructErode_16u_C1IR(nullptr, -1, marker, 1, {0, 0}, buf, 7), StatusNullPointer);
    EXPECT_EQ(kbriMorphReconstructErode_16u_C1IR(mask, -1, nullptr, 1, {0, 0}, buf, 7), StatusNullPointer);
    EXPECT_EQ(kbriMorphReconstructErode_16u_C1IR(mask, -1, marker, 1, {0, 0}, nullptr, 7), StatusNullPointer);
    EXPECT_EQ(kbriMorphReconstructErode_16u_C1IR(mask, -1, marker, 1, {-1, 2}, buf, 7), StatusBadSize);
    EXPECT_EQ(kbriMorphReconstructErode_16u_C1IR(mask, 2 * w + 1, marker, 2 * w, {w, 2}, buf, NormL1),
              StatusMisalignedStep);
    EXPECT_EQ(kbriMorphReconstructErode_16u_C1IR(mask, 2 * w, marker, 2 * w - 1, {w, 2}, buf, NormL1), StatusBadStep);
    EXPECT_EQ(kbriMorphReconstructErode_16u_C1IR(mask, 2 * w - 2, marker, 2 * w, {w, 2}, buf, 2), StatusBadStep);
    EXPECT_EQ(kbriMorphReconstructErode_16u_C1IR(mask, 2 * w, marker, 2 * w, {w, 2}, buf, 2), StatusBadArgument);
    EXPECT_EQ(kbriMorphReconstructErode_32f_C1IR(reinterpret_cast<float*>(mask), 12, reinterpret_cast<float*>(marker),
                                                 13, {w, 1}, buf, NormInf),
              StatusMisalignedStep);
    EXPECT_EQ(kbriMorphReconstructErode_8u_C1IR(reinterpret_cast<uint8_t*>(mask), 2, reinterpret_cast<uint8_t*>(marker),
                                                3, {w, 1}, buf, NormInf),
              StatusBadStep);
    for (uint16_t v : marker) EXPECT_EQ(v, 5);
    for (uint8_t b : buf) EXPECT_EQ(b, 0xCD);
    // 8u takes odd steps; a step of exactly the row passes.
    EXPECT_EQ(kbriMorphReconstructErode_8u_C1IR(reinterpret_cast<uint8_t*>(mask), 3, reinterpret_cast<uint8_t*>(marker),
                                                5, {w, 2}, buf, NormInf),
              StatusOk);
    EXPECT_EQ(kbriMorphReconstructErode_64f_C1IR(reinterpret_cast<double*>(mask), 8, reinterpret_cast<double*>(marker),
                                                 8, {1, 4}, buf, NormL1),
              StatusOk);
}

}  // namespace
