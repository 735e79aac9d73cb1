/*
 * Checks the colour filter pattern type: parsing from letters, the built-in X-Trans layout,
 * shifting, Bayer detection and naming. Cells are stored row by row as indices, 0 for red, 1 for
 * green and 2 for blue.
 */
#include "zorva/raw/cfa.h"

#include <gtest/gtest.h>

namespace zorva::raw {
namespace {

using Cells = std::vector<std::uint8_t>;

TEST(Cfa, BayerParsesOnlyUpperCaseLetters) {
    EXPECT_EQ(Cfa::bayer("RGGB"), Cells({0, 1, 1, 2}));
    // Three letters are accepted: parsing checks the letters, not that they fill a 2x2 block.
    EXPECT_EQ(Cfa::bayer("BRG"), Cells({2, 0, 1}));
    EXPECT_FALSE(Cfa::bayer("RGgB"));
    EXPECT_FALSE(Cfa::bayer("RGBX"));
}

TEST(Cfa, BayerStaticFallsBackToRggb) {
    struct Case {
        const char* text;
        Cells cells;
    };
    // "BGG" has valid letters but not four of them, so it falls back just as lower case does.
    for (const Case& c : {Case{"BGGR", {2, 1, 1, 0}}, Case{"GRBG", {1, 0, 2, 1}}, Case{"GBRG", {1, 2, 0, 1}},
                          Case{"bggr", {0, 1, 1, 2}}, Case{"BGG", {0, 1, 1, 2}}, Case{"BGGRG", {0, 1, 1, 2}}}) {
        const Cfa cfa = Cfa::bayer_static(c.text);
        EXPECT_EQ(cfa.pattern, c.cells) << c.text;
        EXPECT_EQ(cfa.width, 2u);
        EXPECT_EQ(cfa.height, 2u);
    }
}

TEST(Cfa, XtransRows) {
    const Cfa x = Cfa::xtrans();
    ASSERT_EQ(x.width, 6u);
    ASSERT_EQ(x.height, 6u);
    EXPECT_EQ(x.name(), "GGRGGBGGBGGRBRGRBGGGBGGRGGRGGBRBGBRG");
    EXPECT_FALSE(x.is_bayer());
}

TEST(Cfa, ShiftedRephasesAndWraps) {
    const Cfa rggb = Cfa::bayer_static("RGGB");
    // The first argument moves columns, the second rows: one column turns RG/GB into GR/BG.
    EXPECT_EQ(rggb.shifted(1, 0).pattern, Cells({1, 0, 2, 1}));
    EXPECT_EQ(rggb.shifted(0, 1).pattern, Cells({1, 2, 0, 1}));
    EXPECT_EQ(rggb.shifted(2, 4), rggb);
    const Cfa x = Cfa::xtrans();
    EXPECT_EQ(x.shifted(6, 12), x);
    const Cfa s = x.shifted(1, 2);
    for (std::size_t r = 0; r < 6; ++r)
        for (std::size_t c = 0; c < 6; ++c) EXPECT_EQ(s.pattern[r * 6 + c], x.pattern[((r + 2) % 6) * 6 + (c + 1) % 6]);
    // An empty pattern has no period to wrap by and must come back unchanged.
    EXPECT_EQ(Cfa{}.shifted(3, 3), Cfa{});
}

TEST(Cfa, IsBayerCountsColoursInAnyArrangement) {
    struct Case {
        Cfa cfa;
        bool bayer;
    };
    // Two greens side by side still count; a wrong shape, cell count or colour index does not.
    for (const Case& c : {Case{{{0, 1, 1, 2}, 2, 2}, true}, Case{{{1, 1, 0, 2}, 2, 2}, true},
                          Case{{{2, 1, 1, 0}, 2, 2}, true}, Case{{{0, 1, 1, 1}, 2, 2}, false},
                          Case{{{0, 1, 1, 3}, 2, 2}, false}, Case{{{0, 1, 1, 2}, 4, 1}, false},
                          Case{{{0, 1, 1, 2}, 1, 4}, false}, Case{{{0, 1, 1}, 2, 2}, false}, Case{{}, false}}) {
        EXPECT_EQ(c.cfa.is_bayer(), c.bayer) << c.cfa.name() << " " << c.cfa.width << "x" << c.cfa.height;
    }
}

TEST(Cfa, NameMarksUnknownIndices) { EXPECT_EQ((Cfa{{0, 1, 1, 3}, 2, 2}.name()), "RGG?"); }

}  // namespace
}  // namespace zorva::raw
