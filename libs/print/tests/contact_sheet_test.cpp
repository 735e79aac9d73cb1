// A contact sheet's options, its page geometry and its captions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/print/contact_sheet.h"

namespace {

namespace cs = zorva::print::contact_sheet;
using nlohmann::json;

// ---- geometry and options ----

struct GeometryCase {
    const char* name;
    json params;
    std::uint64_t width, height, cell_width, cell_height, render_width, render_height;
    std::size_t caption_limit;
    double page_width, page_height;
};

// The expected pixels follow from 150 per inch of paper and the points from 72. Letter turned on
// its side is 11 by 8.5 inches, so 1650 by 1275 pixels and 792 by 612 points.
class SheetGeometry : public testing::TestWithParam<GeometryCase> {};

// The parse and layout results are asserted before they are dereferenced, so a failed case stops
// with its message. In the three rows the render size is the cell less 16 pixels across and 48
// down (373 by 408 gives 357 by 360), and the caption limit is the render width divided by 14,
// rounded down: 357 gives 25 and 175 gives 12.
TEST_P(SheetGeometry, FollowsThePaperAndTheGrid) {
    const auto& c = GetParam();
    const auto options = cs::Options::parse(c.params);
    ASSERT_TRUE(options) << options.error().message();
    const auto g = options->layout();
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(g->width, c.width);
    EXPECT_EQ(g->height, c.height);
    EXPECT_EQ(g->cell_width, c.cell_width);
    EXPECT_EQ(g->cell_height, c.cell_height);
    EXPECT_EQ(g->render_width(), c.render_width);
    EXPECT_EQ(g->render_height(), c.render_height);
    EXPECT_EQ(g->caption_limit(), c.caption_limit);
    EXPECT_DOUBLE_EQ(g->page_width, c.page_width);
    EXPECT_DOUBLE_EQ(g->page_height, c.page_height);
}

// Cells split what remains of the page after 120 pixels, rounded down: (1650 - 120) / 8 is 191.25,
// hence 191, and (1275 - 120) / 10 is 115.5, hence 115. The lambda turns the row's name into the
// test's name, so names must stay unique here.
INSTANTIATE_TEST_SUITE_P(
    Papers, SheetGeometry,
    testing::Values(GeometryCase{"a4_defaults", json::object(), 1240, 1754, 373, 408, 357, 360, 25, 595.28, 841.89},
                    GeometryCase{"letter_landscape_8_by_10",
                                 {{"paper", "letter"}, {"landscape", true}, {"columns", 8}, {"rows", 10}},
                                 1650, 1275, 191, 115, 175, 67, 12, 792, 612},
                    GeometryCase{"a4_landscape_1_by_1",
                                 {{"landscape", true}, {"columns", 1}, {"rows", 1}, {"path", "/tmp/x.pdf"}},
                                 1754, 1240, 1634, 1120, 1618, 1072, 115, 841.89, 595.28}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys meant for the caller (path, ids, id) must neither fail the parse nor leave a trace in the
// options: the result equals a default object with only columns changed.
TEST(SheetOptions, DefaultsAndTheCallersKeys) {
    const auto options = cs::Options::parse(json{{"path", "/tmp/a.pdf"}, {"ids", {1, 2}}, {"id", 3}, {"columns", 4}});
    ASSERT_TRUE(options) << options.error().message();
    cs::Options expected;
    expected.columns = 4;
    EXPECT_EQ(*options, expected);
    EXPECT_EQ(*cs::Options::parse(json::object()), cs::Options{});
}

// ---- captions ----

TEST(SheetCaptions, ControlCharactersAndShortening) {
    struct Case {
        const char* name;
        std::string file_name;
        std::size_t limit;
        std::string caption;
    };
    const std::string a25(25, 'a');
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";  // 26 clusters
    const std::string e_acute = "e\u0301";                       // one cluster of two code points
    // Three emoji and two joiners take 18 bytes in UTF-8 but count once towards the limit. Cutting
    // by bytes or code points would tear the sequence apart.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one emoji ZWJ sequence
    std::string marks, emoji;
    for (int i = 0; i < 26; ++i) marks += e_acute, emoji += family;
    // The ellipsis counts towards the limit, and the head gets the odd cluster. A limit of 25
    // keeps 12 + 1 + 12, a limit of 12 keeps 6 + 1 + 5. Control characters are replaced per code
    // point, so U+0085, two bytes long, becomes one space.
    const std::vector<Case> cases{
        {"tab_becomes_space", "a\tb.jpg", 25, "a b.jpg"},
        {"c0_c1_and_delete", std::string("a\x01\x7f") + "\u0085" + "b", 25, "a   b"},
        {"ill_formed_bytes", "a\xff" "b", 25, "a\uFFFDb"},
        {"exactly_the_limit", a25, 25, a25},
        {"one_over_the_limit", letters, 25, "abcdefghijkl\u2026opqrstuvwxyz"},
        {"letter_landscape_limit", letters, 12, "abcdef\u2026vwxyz"},
        {"combining_marks", marks, 25, [&] {
             std::string s;
             for (int i = 0; i < 12; ++i) s += e_acute;
             s += "\u2026";
             for (int i = 0; i < 12; ++i) s += e_acute;
             return s;
         }()},
        {"emoji_sequences_kept_at_the_limit", emoji.substr(0, family.size() * 25), 25, emoji.substr(0, family.size() * 25)},
        {"emoji_sequences_shortened", emoji, 25, [&] {
             std::string s;
             for (int i = 0; i < 12; ++i) s += family;
             s += "\u2026";
             for (int i = 0; i < 12; ++i) s += family;
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cs::shorten_caption(cs::caption_text(c.file_name), c.limit), c.caption);
    }
}

}  // namespace
