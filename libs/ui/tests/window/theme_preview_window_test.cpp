// The theme cards' miniature painted by the window's renderer and read back, one per theme:
// the reference pictures, and the token colours where the miniature's parts lie flat.
// ZORVA_UPDATE_REFERENCES=1 rewrites the references.
#include <gtest/gtest.h>

#include <filesystem>

#include "reference_picture.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/settings/appearance.h"

namespace zorva::ui::theme_preview_window_test {
namespace {

using kit::Color32;

// The window is 260 wide, so WIDTH leaves 10 of the clear colour on either side of the miniature.
constexpr float LEFT = 10, TOP = 10, WIDTH = 240;

// The kind's number indexes the array unchecked, so the names must stand in the enum's order and a
// fifth kind needs its entry here. The name ends up in both the test's name and the reference
// picture's file name.
std::string kind_name(theme::ThemeKind kind) {
    constexpr const char* NAMES[] = {"charcoal", "midnight", "silver", "paper"};
    return NAMES[static_cast<std::size_t>(kind)];
}

class ThemePreviewOnScreen : public ::testing::TestWithParam<theme::ThemeKind> {};

TEST_P(ThemePreviewOnScreen, MatchesItsReference) {
    const theme::ThemeKind kind = GetParam();
    kit::testing::Options options;
    options.width = 260;
    options.height = 150;
    // Magenta, so that a spot the miniature leaves unpainted shows; the last colour check below
    // reads it.
    options.clear = {1, 0, 1, 1};
    kit::Context ctx;
    auto frames = kit::testing::run(options, {{{}, 0, true}}, ctx, [&](kit::Ui& ui, std::size_t) {
        ui.child_at(kit::Rect{{LEFT, TOP}, {LEFT + WIDTH, 150}}, kit::Direction::TopDown,
                    [&](kit::Ui& inner) { panels::settings::theme_preview(inner, kind, WIDTH); });
    });
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_EQ(frames->size(), 1u);
    const raster::Rgba8Image& image = frames->front();
    const theme::Tokens t = theme::Tokens::for_kind(kind);
    // Takes a point relative to the miniature's corner: (50, 11) reads pixel (60, 21) of the
    // window. Alpha is set to 255 so that only the colour is compared.
    const auto at = [&](float x, float y) {
        const raster::Rgba8 p = image.at(static_cast<std::size_t>(LEFT + x), static_cast<std::size_t>(TOP + y));
        return Color32{p.r, p.g, p.b, 255};
    };
    EXPECT_EQ(at(50, 11), t.panel) << "top bar";
    EXPECT_EQ(at(5, 50), t.panel_dark) << "background beside the photo";
    EXPECT_EQ(at(165, 100), t.panel) << "right panel";
    EXPECT_EQ(at(40, 25), (Color32{0x6f, 0x8f, 0xb4, 255})) << "sky, the same in every theme";
    EXPECT_EQ(at(60, 90), (Color32{0x3d, 0x5a, 0x3a, 255})) << "ground";
    EXPECT_EQ(at(90, 4), t.field) << "search field";
    EXPECT_EQ(at(100, 129), t.panel) << "bottom bar";
    // Pixel row 145 is still inside the 140 points of room given to the child, so it is the
    // miniature's own height that ends the painting, not a clip at the window's edge.
    EXPECT_EQ(at(5, 135), (Color32{255, 0, 255, 255})) << "nothing below the 130-point height";

    zorva_test::Rgba8Picture got{image.width(), image.height(), {}};
    for (const auto& p : image.pixels()) got.rgba.insert(got.rgba.end(), {p.r, p.g, p.b, 255});
    const std::string name = kind_name(kind);
    zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_TEST_DIR) / "data" / ("theme-preview-" + name + ".png"),
                                         got);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThemePreviewOnScreen, ::testing::ValuesIn(theme::ALL_KINDS),
                         [](const auto& info) { return kind_name(info.param); });

}  // namespace
}  // namespace zorva::ui::theme_preview_window_test
