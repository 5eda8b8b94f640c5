// The boundary marking (8-bit and 16-bit labels, four- and eight-neighbour
// procedures) against its plain reference, and its worked cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "segmentation/watershed.h"
#include "support/image.h"
#include "watershed_reference.h"
#include "watershed_run.h"

namespace {

using namespace wstest;

template <class Label>
StatusCode engine(Label* pLabel, int labelStep, const int32_t* pKey, int keyStep, ImageSize roi, int four) {
    if constexpr (std::is_same_v<Label, uint8_t>)
        return kbr::markLabelBoundaries_8u_C1IR(pLabel, labelStep, pKey, keyStep, roi, 255, four);
    else return kbr::markLabelBoundaries_16u_C1IR(pLabel, labelStep, pKey, keyStep, roi, 65535, four);
}

// The marking on labels and keys (row-major), with guard bytes around the
// rows of both and steps that the marking must round down: 3 bytes more
// than a multiple of 4 for the keys, an odd step for 16-bit labels.
template <class Label>
std::vector<int> mark(const std::vector<int>& labels, const std::vector<int32_t>& keys, int w, int h, int four) {
    TestImage<Label> L(w, h, 1, 0, 2 * int(sizeof(Label)), int(sizeof(Label)));
    TestImage<int32_t> K(w, h, 1, 0, 12, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            L.at(x, y) = Label(labels[size_t(y) * w + x]);
            K.at(x, y) = keys[size_t(y) * w + x];
        }
    const int labelStep = L.stepInt() + (sizeof(Label) == 2 ? 1 : 0);
    EXPECT_EQ(engine<Label>(L.roi(), labelStep, K.roi(), K.stepInt() + 3, {w, h}, four), StatusOk);
    EXPECT_TRUE(L.guardsIntact());
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(L.at(x, y));
    return out;
}

template <class Label>
class Boundaries : public ::testing::Test {};
TYPED_TEST_SUITE(Boundaries, LabelTypes);

// Few labels and few keys (many ties), B among the labels; narrow ROIs and
// wider ones with long quiet runs.
TYPED_TEST(Boundaries, MatchesTheReferenceOnRandomLabels) {
    using Label = TypeParam;
    constexpr int B = kB<Label>;
    kbrtest::Rng rng(202 + sizeof(Label));
    for (int i = 0; i < 3000; ++i) {
        const bool wide = i % 4 == 3;
        const int w = int(rng.uniformInt(1, wide ? 90 : 12)), h = int(rng.uniformInt(1, wide ? 6 : 12));
        const int labelCount = int(rng.uniformInt(1, 4)), changePermille = wide ? 30 : 1000;
        std::vector<int> labels(size_t(w) * h);
        std::vector<int32_t> keys(labels.size());
        int current = 1;
        for (size_t k = 0; k < labels.size(); ++k) {
            if (int(rng.uniformInt(0, 999)) < changePermille) {
                const int r = int(rng.uniformInt(0, labelCount));
                current = r == 0 ? (i % 3 == 0 ? B : 1) : r;
            }
            labels[k] = current;
            keys[k] = int32_t(rng.uniformInt(0, 3)) - (i % 5 == 0 ? 1 : 0);
        }
        for (int four : {1, 0, 7}) {
            std::vector<int> want = labels;
            wsref::markBoundaries(want, keys, w, h, B, four == 1);
            ASSERT_EQ(mark<Label>(labels, keys, w, h, four), want) << w << "x" << h << " case " << i;
        }
    }
}

struct Pin {
    int w, h;
    std::vector<int> labels;
    std::vector<int32_t> keys;
    int four;
    std::vector<int> expected;  // B written as -1
};

TYPED_TEST(Boundaries, WorkedCases) {
    using Label = TypeParam;
    constexpr int B = -1;
    const std::vector<Pin> pins = {
        {2, 1, {1, 2}, {5, 5}, 1, {1, B}},
        {2, 1, {1, 2}, {6, 5}, 1, {B, 2}},
        {3, 1, {1, 2, 3}, {0, 0, 0}, 1, {1, B, 3}},
        {1, 2, {1, 2}, {3, 3}, 1, {1, B}},
        {1, 2, {1, 2}, {4, 3}, 1, {B, 2}},
        {2, 2, {1, 2, 2, 2}, {0, 0, 0, 0}, 1, {1, B, B, 2}},
        {2, 2, {1, 2, 2, 2}, {0, 0, 0, 0}, 0, {1, B, B, B}},
        // One column: vertical tests only, even with the eight-neighbour rule.
        {1, 4, {1, 2, 2, 3}, {0, 0, 0, 0}, 0, {1, B, 2, B}},
        // An upper B is never compared; a lower B is.
        {1, 2, {B, 2}, {0, 0}, 1, {B, 2}},
        {1, 2, {1, B}, {5, 0}, 1, {B, B}},
        // The last horizontal test marks the last pixel: no vertical test follows.
        {2, 2, {1, 1, 1, 2}, {0, 5, 0, 0}, 1, {1, 1, 1, B}},
        {4, 3, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {9, 1, 4, 2, 0, 0, 0, 0, 7, 7, 7, 7}, 0,
         {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const Pin& p : pins) {
        auto fromPin = [](std::vector<int> v) {
            for (int& x : v) x = x == -1 ? kB<Label> : x;
            return v;
        };
        EXPECT_EQ(mark<Label>(fromPin(p.labels), p.keys, p.w, p.h, p.four), fromPin(p.expected))
            << p.w << "x" << p.h << " four " << p.four;
    }
}

}  // namespace
