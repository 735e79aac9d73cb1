// Pictures of the Crop & Rotate tab (its top and, scrolled, its bottom) and of the Versions tab
// in the dark theme against the committed PNGs (ZORVA_UPDATE_REFERENCES=1 writes them; look at
// each); the History tab's row colours read from its picture; the thumbnail's fill band.

#include <set>

#include "fixtures/same_picture.h"
#include "panels/right/app_window.h"
#include "zorva/ui/panels/right/develop_tabs.h"
#include "zorva/catalog/catalog.h"

namespace zorva::ui::right_develop_shots {
namespace {

using namespace testing_support::right_panel;
using catalog::model::SharedSettings;
using state::RightPanel;

// Draws the right panel in a whole application window and checks it by picture or by single
// pixels. Each test puts its data into the session or straight into the catalog, picks the tab,
// and runs a few frames before the picture, since the widget rectangles used for cropping come
// from drawn frames. Rectangles and pictures share one scale, a pixel a point, so a widget's
// position indexes the pixels directly. The thumbnail test needs no window and checks the
// arithmetic alone.
softpaint::ImageRgba tools_column(AppWindow& w) { return AppWindow::crop(w.picture(), w.widget("panel:right_panel")); }

// Settings that differ from the defaults in exposure alone, to fill versions and history steps.
SharedSettings exposed(double ev) {
    develop::settings::DevelopSettings doc;
    doc.light.exposure = ev;
    return SharedSettings(doc);
}

TEST(DevelopTabsShots, CropTabTopAndBottom) {
    // Taller than the default 900, so the whole tab is laid out without scrolling.
    AppWindow w(session_of(1), 900, 1500);
    // Guided upright, the flip and the spiral overlay bring out the rows and highlights that a
    // plain document would leave out of the picture.
    ASSERT_TRUE(w.app.session().execute(
        "develop.merge", {{"settings", {{"crop", {{"flip_h", true}}}, {"geometry", {{"upright", "guided"}}}}}}));
    ASSERT_TRUE(w.app.session().execute("crop.aspect", {{"aspect", "4x5"}}));
    w.app.state().right = RightPanel::Crop;
    w.app.state().crop_overlay = state::CropOverlay::Spiral;
    w.frames(3);
    // The whole tab in a tall window, in two pictures: down to the divider, and from it.
    const auto shot = w.picture();
    NamedRect top = w.widget("panel:right_panel");
    const NamedRect& geometry_row = w.widget("slider:geometry.vertical");
    NamedRect bottom = top;
    // The top ends at 400 points and the bottom starts there, so the two crops meet with no row
    // lost or shown twice.
    top.height = 400;
    bottom.y = top.y + 400;
    // The end is set 360 points below the top of the Vertical slider's row; taking away the start
    // turns it into a height.
    bottom.height = geometry_row.y + 360 - bottom.y;
    testing_support::expect_same_as_reference(AppWindow::crop(shot, top), "right-crop-top.png");
    testing_support::expect_same_as_reference(AppWindow::crop(shot, bottom), "right-crop-bottom.png");
}

TEST(DevelopTabsShots, VersionsTab) {
    AppWindow w(session_of(1));
    // The same exposure as the version Soft; the other two hold 0.3 and 0.1.
    ASSERT_TRUE(w.app.session().execute("develop.set", {{"control", "light.exposure"}, {"value", 0.5}}));
    std::vector<catalog::model::Version> versions{{"Soft", "2024-01-05T09:05:03", exposed(0.5), false},
                                                  {"Punchy", "2024-03-17T14:22:10", exposed(0.3), false},
                                                  {"Auto 1", "2024-03-18T08:00:00", exposed(0.1), true}};
    ASSERT_TRUE(w.app.session().library.catalog.apply(catalog::ops::SetVersions{catalog::model::PhotoId{1}, versions}));
    w.app.state().right = RightPanel::Versions;
    w.frames(3);
    testing_support::expect_same_as_reference(tools_column(w), "right-versions.png");
}

TEST(DevelopTabsShots, HistoryRowsAreHighlightedAppliedAndFaint) {
    AppWindow w(session_of(1));
    std::vector<catalog::model::HistoryStep> steps;
    for (const char* label : {"Import", "Exposure", "Contrast", "Vibrance", "Crop"}) steps.push_back({label, exposed(0.2)});
    const catalog::model::PhotoId id{1};
    ASSERT_TRUE(w.app.session().library.catalog.apply(catalog::ops::SetHistory{id, steps}));
    // The cursor counts from 0: row 2 is current, 0 and 1 are applied, 3 and 4 are undone.
    ASSERT_TRUE(w.app.session().library.catalog.apply(catalog::ops::SetHistoryCursor{id, 2}));
    w.app.state().right = RightPanel::Activity;
    w.frames(3);
    auto shot = w.picture();
    // Holds `shot` by reference, so after the second picture is assigned the same lambda reads the
    // new one.
    const auto colours_in = [&](const NamedRect& r) {
        std::set<std::uint32_t> out;
        // Inside the row, clear of its neighbours' soft edges.
        for (auto y = std::size_t(r.y) + 3; y + 3 < std::size_t(r.y + r.height); ++y)
            for (auto x = std::size_t(r.x) + 3; x + 3 < std::size_t(r.x + r.width); ++x) {
                const auto& p = shot.pixels[y * shot.width + x];
                // Packed as 0xRRGGBB, to compare with the hex colours below.
                out.insert(std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b);
            }
        return out;
    };
    // The fill, where no text or icon is: the current row's, and the panel's on the others.
    const auto fill = [&](const NamedRect& r) {
        const auto& p = shot.pixels[std::size_t(r.y + r.height / 2) * shot.width + std::size_t(r.x + r.width - 6)];
        return std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b;
    };
    EXPECT_EQ(fill(w.widget("history:2")), 0x3f3f3fu) << "the current step's fill";
    for (const char* other : {"history:4", "history:3", "history:1", "history:0"}) EXPECT_EQ(fill(w.widget(other)), 0x2d2d2du) << other;
    for (const char* undone : {"history:4", "history:3"}) {
        SCOPED_TRACE(undone);
        // Smoothed text has many shades, so the test asks whether the full text colour occurs
        // anywhere in the row, and that the plain colour doesn't.
        const auto c = colours_in(w.widget(undone));
        EXPECT_TRUE(c.contains(0x5c5c5c)) << "faint text";
        EXPECT_FALSE(c.contains(0xbcbcbc));
    }
    for (const char* applied : {"history:1", "history:0"}) {
        SCOPED_TRACE(applied);
        const auto c = colours_in(w.widget(applied));
        EXPECT_TRUE(c.contains(0xbcbcbc)) << "plain text";
    }
    // A cursor past the end is the last step: nothing is faint.
    ASSERT_TRUE(w.app.session().library.catalog.apply(catalog::ops::SetHistoryCursor{id, 9}));
    // The catalog was changed behind the drawn panel, so new frames must come before the new
    // picture. Cursor 9 with five steps gives row 4.
    w.frames(2);
    shot = w.picture();
    EXPECT_EQ(fill(w.widget("history:4")), 0x3f3f3fu) << "the last step is current";
    EXPECT_TRUE(colours_in(w.widget("history:3")).contains(0xbcbcbc));
}

// The box is 72 by 48, a ratio of 1.5. A 160 by 240 texture has 0.667, so it shows 0.667 / 1.5 =
// 0.444 of its height, from 0.278 to 0.722. A height of 0 is taken as 1: 2 by 0 has ratio 2 and
// shows 0.75 of its width, from 0.125 to 0.875.
TEST(VersionThumbnail, ATextureFillsTheBoxByItsCentralBand) {
    const kit::Rect box = kit::Rect::from_min_size({10, 20}, {72, 48});
    struct Case {
        const char* name;
        std::uint64_t width, height;
        kit::Rect want;
    };
    const std::vector<Case> cases{
        {"three_by_two_fills_whole", 240, 160, {{0, 0}, {1, 1}}},
        {"two_by_three_keeps_the_middle_rows", 160, 240, {{0, (1 - (2.0f / 3) / 1.5f) / 2}, {1, (1 + (2.0f / 3) / 1.5f) / 2}}},
        {"wide_keeps_the_middle_columns", 320, 90, {{(1 - 1.5f / (320.0f / 90)) / 2, 0}, {(1 + 1.5f / (320.0f / 90)) / 2, 1}}},
        {"no_height_counts_as_one", 2, 0, {{(1 - 1.5f / 2) / 2, 0}, {(1 + 1.5f / 2) / 2, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::Rect uv = panels::right::thumbnail_uv(c.width, c.height, box);
        EXPECT_FLOAT_EQ(uv.min.x, c.want.min.x);
        EXPECT_FLOAT_EQ(uv.min.y, c.want.min.y);
        EXPECT_FLOAT_EQ(uv.max.x, c.want.max.x);
        EXPECT_FLOAT_EQ(uv.max.y, c.want.max.y);
    }
    // A plain number, so a mistake shared by the formulas in the table would still show.
    EXPECT_NEAR(panels::right::thumbnail_uv(160, 240, box).min.y, 0.2778f, 1e-4f);
}

}  // namespace
}  // namespace zorva::ui::right_develop_shots
