/*
 * Checks a pyramid of weighted cells, each holding colour already multiplied by the weight in its
 * last element. build appends coarser levels made with pull until a single cell is left; push then
 * works back to the finest level, dividing by the weights and filling empty cells from coarser
 * ones. Both change the vector in place, and an image of several cells needs build before push.
 * sample reads a level at the coordinates of a finer grid.
 */
#include "zorva/raw/highlight_pyramid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::raw::highlight {
namespace {

using Cell3 = std::array<float, 3>;
using Cell4 = std::array<float, 4>;

TEST(HighlightPyramid, PullAveragesExistingChildrenOnly) {
    const Level<3> fine{{{1, 2, 1}, {3, 4, 1}, {5, 6, 1}, {7, 8, 1}, {9, 10, 1}, {11, 12, 1}}, 3, 2};
    const Level<3> coarse = pull(fine);
    ASSERT_EQ(coarse.width, 2u);
    ASSERT_EQ(coarse.height, 1u);
    // Cells lie row by row, so this parent covers entries 0, 1, 3 and 4: (1 + 3 + 7 + 9) / 4 = 5.
    // Floats hold these small numbers exactly, so plain equality works.
    EXPECT_EQ(coarse.data[0], (Cell3{(((1.0f + 3) + 7) + 9) / 4, (((2.0f + 4) + 8) + 10) / 4, 1}));
    EXPECT_EQ(coarse.data[1], (Cell3{(5.0f + 11) / 2, (6.0f + 12) / 2, 1}));  // the odd column: two children
}

TEST(HighlightPyramid, BuildHalvesDownToOneCell) {
    std::vector<Level<4>> pyramid{{std::vector<Cell4>(13 * 5), 13, 5}};
    build(pyramid);
    std::vector<std::pair<std::size_t, std::size_t>> sizes;
    for (const auto& l : pyramid) sizes.emplace_back(l.width, l.height);
    // Sizes are halved rounding up, so an odd last row or column still gets a parent.
    EXPECT_EQ(sizes, (std::vector<std::pair<std::size_t, std::size_t>>{{13, 5}, {7, 3}, {4, 2}, {2, 1}, {1, 1}}));
}

TEST(HighlightPyramid, OneCellIsItsOwnCoarsestLevel) {
    std::vector<Level<3>> p{{{{0.4f, 0.2f, 2.0f}}, 1, 1}};
    build(p);
    ASSERT_EQ(p.size(), 1u);
    push(p, {7, 7, 7});
    // 0.4 / 2 = 0.2: the colour is divided by the weight, the weight itself stays, and the
    // fallback is not needed.
    EXPECT_EQ(p[0].data[0], (Cell3{0.2f, 0.1f, 2.0f}));
    std::vector<Level<3>> empty{{{{0, 0, 0}}, 1, 1}};
    push(empty, {7, 8, 9});
    EXPECT_EQ(empty[0].data[0], (Cell3{7, 8, 9}));
}

// Weighted samples of one value, with holes: every cell of every level comes back as that value.
TEST(HighlightPyramid, ConstantInputReturnsTheConstant) {
    const float c0 = 0.37f, c1 = 1.9f, c2 = -0.6f;
    std::vector<Level<4>> p{{std::vector<Cell4>(23 * 17), 23, 17}};
    for (std::size_t i = 0; i < p[0].data.size(); ++i) {
        const float w = i % 5 == 0 ? 0.0f : 0.1f + 0.3f * float(i % 7);  // some cells empty
        // Because the colour is scaled by its weight, averaging cells and dividing by the averaged
        // weight gives the constant back; empty cells add nothing to either sum.
        p[0].data[i] = {c0 * w, c1 * w, c2 * w, w};
    }
    build(p);
    push(p, {5, 5, 5, 5});
    for (std::size_t k = 0; k < p.size(); ++k) {
        for (const Cell4& cell : p[k].data) {
            EXPECT_NEAR(cell[0], c0, 1e-5f) << "level " << k;
            EXPECT_NEAR(cell[1], c1, 1e-5f) << "level " << k;
            EXPECT_NEAR(cell[2], c2, 1e-5f) << "level " << k;
        }
    }
}

TEST(HighlightPyramid, NoWeightAnywhereGivesTheFallbackValues) {
    std::vector<Level<3>> p{{std::vector<Cell3>(9 * 4), 9, 4}};
    build(p);
    push(p, {0.3f, 0.2f, 0.5f});
    for (std::size_t k = 0; k < p.size(); ++k) {
        for (const Cell3& cell : p[k].data) {
            EXPECT_FLOAT_EQ(cell[0], 0.3f);
            EXPECT_FLOAT_EQ(cell[1], 0.2f);
            EXPECT_EQ(cell[2], k + 1 == p.size() ? 0.5f : 0.0f);  // only the coarsest takes its weight
        }
    }
}

TEST(HighlightPyramid, GuardLeavesRejectedCellsPremultiplied) {
    std::vector<Level<3>> p{{std::vector<Cell3>(4 * 4, Cell3{0.5f, 0.25f, 0.5f}), 4, 4}};
    build(p);
    // Where the guard returns true the cell is divided by its weight, 0.5 / 0.5 = 1.
    const auto left_half = [](std::size_t x, std::size_t) { return x < 2; };
    push(p, {0, 0, 0}, CellGuard(left_half));
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 4; ++x) {
            const Cell3 cell = p[0].data[y * 4 + x];
            if (x < 2) {
                EXPECT_FLOAT_EQ(cell[0], 1.0f);
                EXPECT_FLOAT_EQ(cell[1], 0.5f);
            } else {
                EXPECT_EQ(cell, (Cell3{0.5f, 0.25f, 0.5f}));
            }
        }
    }
}

TEST(HighlightPyramid, SampleInterpolatesAndClampsToTheEdges) {
    const Level<3> column{{{1, 0, 0}, {3, 0, 0}}, 1, 2};
    for (std::size_t x : {0u, 1u, 7u}) EXPECT_EQ(sample(column, x, 0, 2.0f)[0], 1.0f);  // y 0 -> -0.25, clamped
    EXPECT_EQ(sample(column, 0, 2, 2.0f)[0], 1.0f + 2.0f * 0.75f);  // y 2 -> 0.75
    // (9 + 0.5) / 2 - 0.5 = 4.25 is past the last row, so row 1 is read.
    EXPECT_EQ(sample(column, 0, 9, 2.0f)[0], 3.0f);
    const Level<4> row{{{0, 0, 0, 0}, {4, 0, 0, 8}}, 2, 1};
    EXPECT_EQ(sample(row, 3, 0, 4.0f), (Cell4{1.5f, 0, 0, 3.0f}));  // x 3 -> 3.5 / 4 - 0.5 = 0.375
}

}  // namespace
}  // namespace zorva::raw::highlight
