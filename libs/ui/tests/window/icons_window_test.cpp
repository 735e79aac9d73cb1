// Every icon painted by the window's renderer and read back: none is empty, none spills
// beyond its square, and the whole sheet matches the reference pictures in a dark and a
// light colour. ZORVA_UPDATE_REFERENCES=1 rewrites the references.
#include "zorva/ui/icons/icons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "reference_picture.h"
#include "zorva/ui/kit/testing.h"

namespace zorva::ui::icons::icons_window_test {
namespace {

using kit::Color32;
using kit::Rect;

// The columns of the sheet; layout, paint and the pixel scan all divide by it, so an icon's index
// alone gives its cell.
constexpr std::size_t COLUMNS = 10;

struct Placed {
    Icon icon;
    Rect square;
    // Set only for the extra entry that layout appends, so the others are drawn unturned.
    std::optional<Rotation> rotation;
};

// The icons laid out on a grid of `cell` points, each drawn in a `side`-point rectangle.
std::vector<Placed> layout(float side, float cell, bool with_rotated) {
    std::vector<Placed> out;
    const std::size_t n = ICON_COUNT + (with_rotated ? 1 : 0);
    for (std::size_t i = 0; i < n; ++i) {
        // Centres the square in its cell: with side 14 and cell 26, icon 11 is in column 1, row 1,
        // and starts at 26 + 6 = 32 both ways.
        const float x = static_cast<float>(i % COLUMNS) * cell + (cell - side) / 2;
        const float y = static_cast<float>(i / COLUMNS) * cell + (cell - side) / 2;
        // The cast relies on the icons' values running from 0 to ICON_COUNT - 1 without gaps; the
        // one index past them is the turned Rotate.
        const Icon icon = i < ICON_COUNT ? static_cast<Icon>(i) : Icon::Rotate;
        out.push_back({icon, Rect::from_min_size({x, y}, {side, side}),
                       i < ICON_COUNT ? std::nullopt : std::optional<Rotation>(Rotation{0, 1})});
    }
    return out;
}

// Gives an empty image when the run fails, so callers check the width before they read pixels. The
// failure is an EXPECT because a fatal assertion can't be used in a function that returns a value.
raster::Rgba8Image paint(const std::vector<Placed>& icons, float cell, Color32 colour, std::array<float, 4> ground) {
    kit::testing::Options options;
    options.width = static_cast<int>(cell * COLUMNS);
    // Rounds the rows up so that a part-filled last row fits: 41 icons would give (41 + 9) / 10 =
    // 5 rows.
    options.height = static_cast<int>(cell * static_cast<float>((icons.size() + COLUMNS - 1) / COLUMNS));
    options.clear = ground;
    kit::Context ctx;
    auto frames = kit::testing::run(options, {{{}, 0, true}}, ctx, [&](kit::Ui& ui, std::size_t) {
        for (const Placed& p : icons) paint_with(ui.painter(), p.square, p.icon, colour, p.rotation);
    });
    EXPECT_TRUE(frames) << (frames ? "" : frames.error());
    if (!frames || frames->empty()) return {};
    return std::move(frames->front());
}

TEST(IconsOnScreen, NoneIsEmptyAndNoneSpillsOutOfItsSquare) {
    for (float side : {14.0f, 40.0f}) {
        SCOPED_TRACE(side);
        // Leaves 6 points around each square, where a spill shows without reaching the neighbour's
        // cell.
        const float cell = side + 12;
        const auto icons = layout(side, cell, true);
        const auto image = paint(icons, cell, Color32{255, 255, 255, 255}, {0, 0, 0, 1});
        ASSERT_GT(image.width(), 0u);
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const Placed& p = icons[i];
            // The drawn square: the small chevrons keep to 16 points.
            kit::Painter none(nullptr);
            const Rect square = Pen(none, p.square, p.icon, {}, p.rotation).square();
            // One point of slack for softened edges.
            const Rect allowed = square.expand(1);
            int lit = 0, spilled = 0;
            // Points serve as pixel indices here, so this needs one pixel per point; the cells, 26
            // and 52, are whole numbers.
            const float x0 = static_cast<float>(i % COLUMNS) * cell, y0 = static_cast<float>(i / COLUMNS) * cell;
            for (std::size_t y = static_cast<std::size_t>(y0); y < static_cast<std::size_t>(y0 + cell); ++y) {
                for (std::size_t x = static_cast<std::size_t>(x0); x < static_cast<std::size_t>(x0 + cell); ++x) {
                    // White on black: a channel is the coverage.
                    const int a = image.row(y)[x].g;
                    // Tests the pixel's centre: for a square from 6 to 20, allowed from 5 to 21,
                    // pixel 4 (4.5) is out and pixel 5 (5.5) is in.
                    const bool in = allowed.contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
                    // Coverage of 8 or less out of 255 counts neither as ink nor as spill.
                    if (in && a > 8) ++lit;
                    if (!in && a > 8) ++spilled;
                }
            }
            EXPECT_GT(lit, 0) << "icon " << i << " is empty";
            EXPECT_EQ(spilled, 0) << "icon " << i << " spills beyond its square";
        }
    }
}

struct SheetCase {
    const char* name;
    Color32 colour;
    std::array<float, 4> ground;
};

class IconSheet : public ::testing::TestWithParam<SheetCase> {};

TEST_P(IconSheet, MatchesItsReference) {
    const SheetCase& c = GetParam();
    const float cell = 48;
    const auto image = paint(layout(40, cell, false), cell, c.colour, c.ground);
    ASSERT_GT(image.width(), 0u);
    zorva_test::Rgba8Picture got{image.width(), image.height(), {}};
    // Alpha is written as 255, so only colours are compared.
    for (const auto& p : image.pixels()) got.rgba.insert(got.rgba.end(), {p.r, p.g, p.b, 255});

    zorva_test::expect_matches_reference(
        std::filesystem::path(ZORVA_TEST_DIR) / "data" / (std::string("icons-") + c.name + ".png"), got);
}

// The name picks the reference file, as in icons-dark.png, and ends the test's name, so it must be
// unique and hold only letters, digits or underscores. It tells the icons' colour, not the
// ground's.
INSTANTIATE_TEST_SUITE_P(Colours, IconSheet,
                         ::testing::Values(SheetCase{"dark", Color32{30, 34, 40, 255}, {0.93f, 0.93f, 0.92f, 1}},
                                           SheetCase{"light", Color32{236, 238, 240, 255}, {0.11f, 0.12f, 0.13f, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorva::ui::icons::icons_window_test
