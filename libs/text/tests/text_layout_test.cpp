/*
 * Checks TextLayout::make and the two drawing calls, many of them against positions worked out by
 * hand. kern_list() holds a tiny test font with round metrics for exact coordinates, while
 * QUARN_FONTS holds the real fonts for the choice of face, vertical forms and rotation. In both
 * cases face 0 is Inter and the records fill the indices after it. make() turns UTF-8 text into
 * placed glyphs and a box; draw_points and draw_in then report pixels to a callback, the first in
 * layout coordinates and the second in those of a target.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "zorva/base/unicode.h"
#include "zorva/fonts/carried.h"
#include "zorva/text/text.h"

namespace zorva::text {
namespace {

using fonts::QuarnFont;
using fonts::QUARN_FONTS;

// kern_test.ttf (see make_kern_test_font.py beside it): 1000 units per em, ascender 800,
// descender -200, so a unit is size/1000 pixels. "a" (U+F0000, U+3002) advances 600, "b"
// (U+F0001, U+FE12) 500, and the pair a-b kerns by -100.
const std::vector<unsigned char>& kern_font() {
  // Read once and kept for the whole run, because faces refer to these bytes without copying them.
  // A missing file gives an empty vector, which TheTestFontIsThere reports.
  static const std::vector<unsigned char> bytes = [] {
    std::ifstream f(std::filesystem::path(ZORVA_TEST_DIR) / "data" / "kern_test.ttf", std::ios::binary);
    return std::vector<unsigned char>{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }();
  return bytes;
}

// A CJK script in the record keeps faces() from leaving the test font out.
constexpr std::array<std::string_view, 1> JPAN{"Jpan"};
// Glyph ids of "a" and "b" in the test font; 0 is the missing glyph.
constexpr std::uint16_t A = 1, B = 2;

// The faces are then Inter SemiBold (0) and the test font (1).
std::array<QuarnFont, 1> kern_list() { return {{{"Kern Test", "Regular", JPAN, kern_font()}}}; }

TEST(TextLayout, TheTestFontIsThere) {
  // Asserted first: without the file the list would hold Inter alone, and index 1 would not exist.
  ASSERT_GT(kern_font().size(), 100u) << "libs/text/tests/data/kern_test.ttf is missing";
  EXPECT_EQ(faces(kern_list())[1].family_name(), "Kern Test");
}

// Input for which make() must return no layout: empty text, or a size that is not finite and above
// zero.
struct NoLayoutCase {
  const char* name;
  std::string text;
  float size;
};

class NoLayout : public testing::TestWithParam<NoLayoutCase> {};

TEST_P(NoLayout, InEitherDirection) {
  for (bool vertical : {false, true})
    EXPECT_FALSE(TextLayout::make(GetParam().text, vertical, QUARN_FONTS, GetParam().size).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    TextLayout, NoLayout,
    testing::Values(NoLayoutCase{"empty_text", "", 24}, NoLayoutCase{"zero_size", "Hg", 0},
                    NoLayoutCase{"negative_size", "Hg", -12},
                    NoLayoutCase{"infinite_size", "Hg", std::numeric_limits<float>::infinity()},
                    NoLayoutCase{"nan_size", "Hg", std::numeric_limits<float>::quiet_NaN()}),
    [](const auto& info) { return std::string(info.param.name); });

// An expected glyph: index into the layout's faces, glyph id and pen position, where y is the
// baseline and not the top of the glyph.
struct At {
  std::uint32_t face;
  std::uint16_t id;
  float x, y;
};

struct BoxCase {
  const char* name;
  std::string text;
  bool vertical;
  std::vector<At> glyphs;
  float width, height;
};

class Box : public testing::TestWithParam<BoxCase> {};

// At size 100 a unit of the test font is 0.1 px: the baseline lies 80 px below a line's top.
TEST_P(Box, PlacesGlyphsAndSizesTheBox) {
  const BoxCase& c = GetParam();
  const auto list = kern_list();
  const auto layout = TextLayout::make(c.text, c.vertical, list, 100);
  ASSERT_TRUE(layout.has_value());
  // The counts must match before the loop indexes both lists.
  ASSERT_EQ(layout->glyphs.size(), c.glyphs.size());
  for (std::size_t i = 0; i < c.glyphs.size(); ++i) {
    const PlacedGlyph& g = layout->glyphs[i];
    EXPECT_EQ(g.face, c.glyphs[i].face) << i;
    EXPECT_EQ(g.id, c.glyphs[i].id) << i;
    EXPECT_NEAR(g.position.x, c.glyphs[i].x, 1e-4) << i;
    EXPECT_NEAR(g.position.y, c.glyphs[i].y, 1e-4) << i;
    EXPECT_EQ(g.scale, (Vec2{100, 100}));
    EXPECT_FALSE(g.rotation_center.has_value());
  }
  EXPECT_NEAR(layout->width, c.width, 1e-4);
  EXPECT_NEAR(layout->height, c.height, 1e-4);
}

// Horizontal: the kerned "a" advances 60 - 10 = 50 pixels, so "b" sits at x 50 and the box is 50 +
// 50 = 100 wide. A skipped control character leaves the pair intact; a line feed ends it and moves
// the baseline from 80 to 180. The widest line sets the width, and a line feed at the end still
// adds an empty line. Vertical: of two columns the first starts at x 100, so "a", 60 wide, is
// centred at 100 + 20 = 120 and "b", 50 wide, at 125.
INSTANTIATE_TEST_SUITE_P(
    TextLayout, Box,
    testing::Values(
        BoxCase{"kerned_pair", "\U000F0000\U000F0001", false, {{1, A, 0, 80}, {1, B, 50, 80}}, 100, 100},
        BoxCase{"bell_keeps_kerning", "\U000F0000\u0007\U000F0001", false, {{1, A, 0, 80}, {1, B, 50, 80}}, 100, 100},
        BoxCase{"next_line_character_keeps_kerning", "\U000F0000\u0085\U000F0001", false, {{1, A, 0, 80}, {1, B, 50, 80}},
                100, 100},
        BoxCase{"carriage_return_skipped", "\U000F0000\r\U000F0001", false, {{1, A, 0, 80}, {1, B, 50, 80}}, 100, 100},
        BoxCase{"line_feed_breaks_line_and_kerning", "\U000F0000\n\U000F0001", false, {{1, A, 0, 80}, {1, B, 0, 180}}, 60,
                200},
        BoxCase{"crlf_is_one_break", "\U000F0000\r\n\U000F0001", false, {{1, A, 0, 80}, {1, B, 0, 180}}, 60, 200},
        BoxCase{"wider_second_line_sets_width", "\U000F0001\n\U000F0000\U000F0000", false,
                {{1, B, 0, 80}, {1, A, 0, 180}, {1, A, 60, 180}}, 120, 200},
        BoxCase{"lone_line_feed", "\n", false, {}, 0, 200},
        BoxCase{"trailing_line_feed_adds_a_line", "\U000F0000\n", false, {{1, A, 0, 80}}, 60, 200},
        BoxCase{"only_controls", "\u0007\u009f", false, {}, 0, 100},
        // Vertical: columns from the right, each character centred in a square cell.
        BoxCase{"two_columns", "\U000F0000\U000F0001\n\U000F0000\U000F0001", true,
                {{1, A, 120, 80}, {1, B, 125, 180}, {1, A, 20, 80}, {1, B, 25, 180}}, 200, 200},
        BoxCase{"vertical_crlf_is_one_break", "\U000F0000\r\n\U000F0001", true, {{1, A, 120, 80}, {1, B, 25, 80}}, 200, 100},
        BoxCase{"vertical_trailing_line_feed_adds_a_column", "\U000F0000\n", true, {{1, A, 120, 80}}, 200, 100},
        // The font's vertical shaping leaves U+3002 as it is: its presentation form is used.
        BoxCase{"presentation_form_without_vertical_shaping", "\u3002", true, {{1, B, 25, 80}}, 100, 100},
        // No face shapes the cluster (the test font lacks the accent): its first character alone.
        BoxCase{"unshapeable_cluster_falls_back_to_first_character", "\U000F0000\u0301", true, {{1, A, 20, 80}}, 100,
                100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextLayout, NoKerningAcrossFaces) {
  const auto list = kern_list();
  // The full stop between "a" and "b" comes from Inter, so the two are not neighbours and their
  // kerning must not apply.
  const auto layout = TextLayout::make("\U000F0000.\U000F0001", false, list, 100);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->glyphs.size(), 3u);
  const Face& inter = layout->faces[0];
  // A face is scaled by its own ascender minus descender, so the dot's advance is worked out with
  // Inter's metrics, not the test font's.
  const float dot = static_cast<float>(*inter.advance(inter.glyph('.'))) * 100 / (inter.ascender() - inter.descender());
  EXPECT_EQ(layout->glyphs[1].face, 0u);
  // 60 is the full advance of "a"; kerning would pull "b" 10 pixels to the left.
  EXPECT_NEAR(layout->glyphs[2].position.x, 60 + dot, 1e-4);
  EXPECT_NEAR(layout->width, 60 + dot + 50, 1e-4);
}

TEST(TextLayout, LongTextIsCutAfter4000Characters) {
  // The limit counts characters, not bytes: 4000 kana are 12000 bytes of UTF-8 and must all be
  // kept.
  for (const auto& [unit, vertical] : {std::pair{std::string("a"), false}, std::pair{std::string("\u3042"), false},
                                       std::pair{std::string("\u3042"), true}}) {
    std::string text;
    for (int i = 0; i < 4000; ++i) text += unit;
    const auto whole = TextLayout::make(text, vertical, QUARN_FONTS, 12);
    const auto cut = TextLayout::make(text + unit, vertical, QUARN_FONTS, 12);
    ASSERT_TRUE(whole && cut);
    EXPECT_EQ(whole->glyphs.size(), 4000u) << unit << vertical;
    // The character past the limit is dropped without an error, and the box stays that of the
    // first 4000.
    EXPECT_EQ(cut->glyphs.size(), 4000u) << unit << vertical;
    EXPECT_EQ(cut->width, whole->width);
    EXPECT_EQ(cut->height, whole->height);
  }
}

TEST(TextLayout, BrokenUtf8IsLaidOutAsReplacementCharacters) {
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one.
  const auto broken = TextLayout::make("a\xff" "b", false, QUARN_FONTS, 20);
  const auto replaced = TextLayout::make("a\uFFFDb", false, QUARN_FONTS, 20);
  ASSERT_TRUE(broken && replaced);
  // The bad byte becomes one character of its own, and its neighbours survive.
  ASSERT_EQ(broken->glyphs.size(), 3u);
  EXPECT_EQ(broken->glyphs[1].id, replaced->glyphs[1].id);
  EXPECT_EQ(broken->width, replaced->width);
}

TEST(TextLayout, TrailingSpaceWidensTheBoxByItsAdvance) {
  const auto bare = TextLayout::make("Zorva", false, QUARN_FONTS, 30);
  const auto spaced = TextLayout::make("Zorva ", false, QUARN_FONTS, 30);
  ASSERT_TRUE(bare && spaced);
  const Face& inter = spaced->faces[0];
  // The advance of the space in pixels, from Inter's font units at size 30.
  const float space = static_cast<float>(*inter.advance(inter.glyph(' '))) * 30 / (inter.ascender() - inter.descender());
  EXPECT_GT(space, 0);
  EXPECT_NEAR(spaced->width - bare->width, space, 1e-3);
  // Five letters and the space: the space gets a glyph of its own although it draws nothing.
  EXPECT_EQ(spaced->glyphs.size(), 6u);
  // A space has no outline: it draws nothing.
  std::size_t pixels = 0;
  const auto only_space = TextLayout::make(" ", false, QUARN_FONTS, 30);
  only_space->draw_points([&](float, float, float) { ++pixels; });
  EXPECT_EQ(pixels, 0u);
}

struct FallbackCase {
  const char* name;
  char32_t c;
  std::uint32_t face;  // in Inter, IPAexMincho, BIZ UDMincho, BIZ UDPGothic R, B, Noto Sans CJK SC
};

class Fallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(Fallback, EachCharacterFromTheFirstFaceThatHasIt) {
  std::string text;
  base::append_utf8(text, GetParam().c);
  const auto layout = TextLayout::make(text, false, QUARN_FONTS, 20);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->glyphs.size(), 1u);
  const PlacedGlyph& g = layout->glyphs[0];
  EXPECT_EQ(g.face, GetParam().face);
  // Comparing with the face's own character mapping keeps glyph numbers of the real fonts out of
  // the test.
  EXPECT_EQ(g.id, layout->faces[g.face].glyph(GetParam().c));
}

// The picks walk down the list: U+33CC is found in neither Inter nor IPAexMincho and falls to face
// 2, and U+4EEC is reached only at face 5. A character that no face has goes back to face 0.
INSTANTIATE_TEST_SUITE_P(TextLayout, Fallback,
                         testing::Values(FallbackCase{"latin_from_inter", U'Z', 0},
                                         FallbackCase{"kana_from_the_first_mincho", U'\u3042', 1},
                                         FallbackCase{"squared_in_from_biz_udmincho", U'\u33CC', 2},
                                         FallbackCase{"simplified_only_from_noto_sc", U'\u4EEC', 5},
                                         FallbackCase{"unmapped_is_inters_missing_glyph", U'\U000F0000', 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextLayout, UnmappedCharacterAdvancesByTheMissingGlyph) {
  const auto layout = TextLayout::make("\U000F0000", false, QUARN_FONTS, 20);
  ASSERT_TRUE(layout);
  const Face& inter = layout->faces[0];
  // Glyph 0 brings its own advance, so an unmapped character takes up room in the line.
  EXPECT_NEAR(layout->width, static_cast<float>(*inter.advance(0)) * 20 / (inter.ascender() - inter.descender()), 1e-4);
}

TEST(TextLayout, VerticalFullStopTakesTheShapedVerticalForm) {
  const auto layout = TextLayout::make("\u3002", true, QUARN_FONTS, 40);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->glyphs.size(), 1u);
  const PlacedGlyph& g = layout->glyphs[0];
  EXPECT_EQ(g.face, 1u);  // IPAexMincho shapes it
  // A different, non-zero id means that shaping replaced the horizontal full stop. The test font
  // has no such vertical shaping, which is why its case in Box expects the presentation form
  // instead.
  EXPECT_NE(g.id, layout->faces[1].glyph(0x3002));
  EXPECT_NE(g.id, 0);
  EXPECT_FALSE(g.rotation_center.has_value());
}

TEST(TextLayout, EmDashTurnsInVerticalTextOnly) {
  // U+F0000 fills the first cell so that the dash lands in the second. At size 40 that cell runs
  // from y 40 to 80, so its centre is (20, 60).
  const auto vertical = TextLayout::make("\U000F0000\u2014", true, QUARN_FONTS, 40);
  const auto horizontal = TextLayout::make("\u2014", false, QUARN_FONTS, 40);
  ASSERT_TRUE(vertical && horizontal);
  ASSERT_EQ(vertical->glyphs.size(), 2u);
  ASSERT_TRUE(vertical->glyphs[1].rotation_center.has_value());
  EXPECT_EQ(*vertical->glyphs[1].rotation_center, (Vec2{20, 60}));  // the second cell's centre
  EXPECT_FALSE(vertical->glyphs[0].rotation_center.has_value());
  EXPECT_FALSE(horizontal->glyphs[0].rotation_center.has_value());

  // Drawn turned, the dash stands upright: its inked points are taller than wide.
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  const auto turned = TextLayout::make("\u2014", true, QUARN_FONTS, 40);
  turned->draw_points([&](float x, float y, float coverage) {
    // Faint edge pixels are ignored, so that antialiasing does not widen the measured extent.
    if (coverage < 0.5f) return;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  });
  EXPECT_GT(y1 - y0, 3 * (x1 - x0));
  // The stroke must also stay in the middle half of the 40-pixel column; a turn about a wrong
  // point could leave it upright but off centre.
  EXPECT_GT(x0, 10.f);
  EXPECT_LT(x1, 30.f);
}

TEST(TextLayout, ShapeableClusterIsSetAcrossTheColumnOnTheBaseline) {
  // "e" and a combining acute accent form one cluster that Inter can shape. The height of 50 at
  // the end shows that both share a single cell.
  const auto layout = TextLayout::make("e\u0301", true, QUARN_FONTS, 50);
  ASSERT_TRUE(layout);
  ASSERT_FALSE(layout->glyphs.empty());
  for (const PlacedGlyph& g : layout->glyphs) {
    EXPECT_EQ(g.face, 0u);
    EXPECT_GT(g.position.x, 0);
    EXPECT_LT(g.position.x, 50);
  }
  EXPECT_EQ(layout->height, 50);
}

// The test font's "a" at size 100: a box from (5, 10) to (55, 80) in layout pixels.
TEST(TextLayout, DrawPointsVisitsTheWholePixelBoundsInLayoutCoordinates) {
  const auto list = kern_list();
  const auto layout = TextLayout::make("\U000F0000", false, list, 100);
  ASSERT_TRUE(layout);
  std::vector<std::pair<float, float>> points;
  layout->draw_points([&](float x, float y, float coverage) {
    points.emplace_back(x, y);
    EXPECT_FLOAT_EQ(coverage, 1.0f);
  });
  // The outline's edges fall on whole pixels, so the box gives exactly 50 × 70 = 3500 points, all
  // with full coverage.
  ASSERT_EQ(points.size(), 50u * 70u);
  EXPECT_EQ(points.front(), (std::pair{5.f, 10.f}));
  EXPECT_EQ(points[1], (std::pair{6.f, 10.f}));  // row by row
  // Points name the upper left corner of a pixel, so the last is (54, 79) and not (55, 80).
  EXPECT_EQ(points.back(), (std::pair{54.f, 79.f}));
}

TEST(TextLayout, DrawInDropsPixelsLeftOfTheTargetAndPassesThoseBeyondIt) {
  const auto list = kern_list();
  const auto layout = TextLayout::make("\U000F0000", false, list, 100);
  ASSERT_TRUE(layout);
  std::map<std::uint32_t, int> per_column;
  std::uint32_t max_y = 0;
  layout->draw_in([&](std::uint32_t x, std::uint32_t y, float) { ++per_column[x], max_y = std::max(max_y, y); },
                  -20.5f, 0, 30, 50);
  // Layout x 20 lands at -0.5 and x 21 at 0.5: both truncate to 0. Right of and below the
  // 30 × 50 target, pixels are still passed.
  EXPECT_EQ(per_column.begin()->first, 0u);
  EXPECT_EQ(per_column[0], 2 * 70);
  EXPECT_EQ(per_column[1], 70);
  EXPECT_EQ(per_column.rbegin()->first, 33u);
  EXPECT_EQ(max_y, 79u);
}

// An offset of the layout within the target, and whether any pixel may reach the callback.
struct CullCase {
  const char* name;
  float dx, dy;
  bool drawn;
};

class Cull : public testing::TestWithParam<CullCase> {};

// "a" spans x 5 to 55 and y 10 to 80 of the layout; the pen lies at (0, 80); the target is 100 × 100.
TEST_P(Cull, GlyphsWhollyOutsideAreSkipped) {
  const auto list = kern_list();
  const auto layout = TextLayout::make("\U000F0000", false, list, 100);
  ASSERT_TRUE(layout);
  int pixels = 0;
  layout->draw_in([&](std::uint32_t, std::uint32_t, float) { ++pixels; }, GetParam().dx, GetParam().dy, 100, 100);
  EXPECT_EQ(pixels > 0, GetParam().drawn);
}

// The near cases lie close to an edge: at dx -56 the glyph spans x -51 to -1 and is skipped, at
// -54 it ends at 1 and is drawn. At dy 89 it begins at row 99, the last of the target, and at 91
// at row 101. Pixels right of and below the target are passed for a drawn glyph, so on those two
// sides the cases test the skipping of the whole glyph.
INSTANTIATE_TEST_SUITE_P(TextLayout, Cull,
                         testing::Values(CullCase{"inside", 10, 10, true}, CullCase{"far_left", -300, 0, false},
                                         CullCase{"just_left", -56, 0, false}, CullCase{"touching_left", -54, 0, true},
                                         CullCase{"far_right", 500, 0, false}, CullCase{"just_right", 96, 0, false},
                                         CullCase{"far_above", 0, -500, false}, CullCase{"just_above", 0, -81, false},
                                         CullCase{"below", 0, 91, false}, CullCase{"touching_bottom", 0, 89, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextLayout, GlyphsOfAFaceOutsideTheListAreSkipped) {
  // The record list is a temporary that is gone before the drawing below; the layout carries its
  // own faces, whose bytes stay in kern_font().
  auto layout = TextLayout::make("\U000F0000", false, kern_list(), 100);
  ASSERT_TRUE(layout);
  // Only faces 0 and 1 exist. Both drawing calls must leave the glyph out instead of indexing the
  // list with 7.
  layout->glyphs[0].face = 7;
  int pixels = 0;
  layout->draw_points([&](float, float, float) { ++pixels; });
  layout->draw_in([&](std::uint32_t, std::uint32_t, float) { ++pixels; }, 0, 0, 100, 100);
  EXPECT_EQ(pixels, 0);
}

}  // namespace
}  // namespace zorva::text
