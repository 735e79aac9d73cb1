// The grouped chip view's layout: the measuring budget, the chips measured while collapsed,
// the greedy lines and the collapse past ten lines.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "zorva/ui/panels/keyword_chip_rows.h"
#include "zorva/ui/panels/keywording.h"

namespace zorva::ui::keywording {
namespace {

using Kind = Line::Kind;

TEST(KeywordChipLines, TheBudgetFollowsTheWidth) {
    struct Case {
        float width;
        std::size_t budget;
    };
    for (const auto& c : std::vector<Case>{{34, 22},
                                           {20, 22},
                                           {std::numeric_limits<float>::infinity(), 22},
                                           {std::nanf(""), 22},
                                           {35, 22},
                                           {68, 33},
                                           {270, 88},
                                           {1e9f, 4096 * 11 + 11}})
        EXPECT_EQ(measure_budget(c.width), c.budget) << c.width;
}

TEST(KeywordChipLines, CollapsedOnlyTheBudgetIsMeasured) {
    // Two groups of 30 chips; 68 points wide, so 33 are measured.
    std::vector<ChipGroup> groups(2);
    groups[1].parent = "Places";
    for (auto& g : groups)
        for (int i = 0; i < 30; ++i) g.members.push_back({"k" + std::to_string(i), Chip{"k" + std::to_string(i), 1, 1}});
    for (const bool expanded : {false, true}) {
        std::size_t measured = 0;
        const auto out = chip_groups(groups, 68, expanded, [&](const Chip&, std::string_view) {
            ++measured;
            return 20.0f;
        });
        EXPECT_EQ(measured, expanded ? 60u : 33u);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_FALSE(out[0].titled);
        EXPECT_TRUE(out[1].titled);
        EXPECT_EQ(out[1].widths[2], expanded ? 20.0f : 20.0f) << "the 33rd is still measured";
        EXPECT_EQ(out[1].widths[3], expanded ? 20.0f : 68.0f) << "past the budget a chip takes the whole width";
    }
}

MeasuredGroup group(bool titled, std::vector<float> widths) { return {titled, std::move(widths)}; }

TEST(KeywordChipLines, ChipsFillLinesGreedily) {
    const float nan = std::nanf("");
    const std::vector<MeasuredGroup> groups = {group(false, {40, 50, 50, 100, 200}), group(true, {}),
                                               group(true, {-5, nan, 88})};
    const std::vector<Line> expected = {
        {Kind::Chips, 0, 0, 2},  // 40 + 6 + 50 fits 100; + 6 + 50 does not
        {Kind::Chips, 0, 2, 3},
        {Kind::Chips, 0, 3, 4},  // exactly the width
        {Kind::Chips, 0, 4, 5},  // wider than the line: alone on it
        {Kind::Header, 2},       // a group without members has no title
        {Kind::Chips, 2, 0, 3},  // unusable widths count as 0: 0 + 6 + 0 + 6 + 88
    };
    EXPECT_EQ(lines(groups, 100, false), expected);
}

TEST(KeywordChipLines, ElevenLinesCollapseToEightAndMore) {
    // One chip a line: `n` lines of one untitled group, or titled groups where asked.
    const auto one_a_line = [](std::size_t n) { return group(false, std::vector<float>(n, 100)); };
    {
        const auto out = lines(std::vector{one_a_line(10)}, 100, false);
        EXPECT_EQ(out.size(), 10u) << "ten lines are all shown";
        EXPECT_EQ(out.back().kind, Kind::Chips);
    }
    {
        const auto out = lines(std::vector{one_a_line(11)}, 100, false);
        ASSERT_EQ(out.size(), 9u);
        EXPECT_EQ(out.back(), (Line{Kind::More, 0, 0, 0, 3}));
        const auto open = lines(std::vector{one_a_line(11)}, 100, true);
        ASSERT_EQ(open.size(), 12u);
        EXPECT_EQ(open.back().kind, Kind::Fewer);
    }
    {
        // Seven lines of chips, then a titled group of four chips: its title would be the 8th.
        const auto out = lines(std::vector{one_a_line(7), group(true, std::vector<float>(4, 100))}, 100, false);
        ASSERT_EQ(out.size(), 8u);
        EXPECT_EQ(out[6].kind, Kind::Chips);
        EXPECT_EQ(out.back(), (Line{Kind::More, 0, 0, 0, 4})) << "the title goes with its chips";
    }
}

}  // namespace
}  // namespace zorva::ui::keywording
