// Pictures of the tools panel's own tabs in the dark theme, against the committed PNGs
// (ZORVA_UPDATE_REFERENCES=1 writes them; look at each), and the fold title's hover fill.

#include "fixtures/same_picture.h"
#include "panels/right/app_window.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::right_shots {
namespace {

using namespace testing_support::right_panel;
using state::RightPanel;

// Builds a spot in the JSON form `develop.merge` takes. The extra pair of braces around the point
// makes `points` an array holding one object, not an object.
json spot_at(const char* mode, double x, double y, double size) {
    return {{"mode", mode}, {"points", {{{"x", x}, {"y", y}}}}, {"size", size}, {"feather", 40}, {"opacity", 90},
            {"source_offset", {{"x", 0.1}, {"y", 0}}}};
}

// Cropping to the registered panel rectangle keeps the rest of the window out of the comparison,
// so a change elsewhere does not break the reference picture.
softpaint::ImageRgba tools_column(AppWindow& w) {
    const auto shot = w.picture();
    return AppWindow::crop(shot, w.widget("panel:right_panel"));
}

TEST(RightPanelShots, RemoveTabWithASelectedSpot) {
    AppWindow w(session_of(1));
    ASSERT_TRUE(w.app.session().execute(
        "develop.merge", {{"settings", {{"spots", {spot_at("heal", 0.3, 0.4, 0.02), spot_at("clone", 0.6, 0.5, 0.035)}}}}}));
    // The index counts from 0, so 1 selects the clone spot, the second of the two merged above.
    w.app.session().library.active_spot = 1;
    w.app.state().right = RightPanel::Remove;
    w.app.state().tool = "clone";
    w.frames(3);
    testing_support::expect_same_as_reference(tools_column(w), "right-remove-selected.png");
}

TEST(RightPanelShots, RedEyeTabWithAPetEye) {
    AppWindow w(session_of(1));
    // The first eye has no `catchlight` key at all, while the second is a pet eye that has one.
    // Index 1 below shows the second.
    const json eyes = {{{"center", {{"x", 0.4}, {"y", 0.4}}}, {"rx", 0.02}, {"ry", 0.015}, {"pupil_size", 50},
                        {"darken", 50}, {"pet", false}},
                       {{"center", {{"x", 0.6}, {"y", 0.4}}}, {"rx", 0.03}, {"ry", 0.025}, {"pupil_size", 65},
                        {"darken", 80}, {"pet", true}, {"catchlight", {{"x", -0.35}, {"y", -0.35}}}}};
    ASSERT_TRUE(w.app.session().execute("develop.merge", {{"settings", {{"red_eye", eyes}}}}));
    w.app.state().right = RightPanel::RedEye;
    w.app.state().eye = 1;
    w.app.state().eye_pet = true;
    w.frames(3);
    testing_support::expect_same_as_reference(tools_column(w), "right-redeye-pet.png");
}

TEST(RightPanelShots, AFoldTitleUnderThePointerIsFilledLighterThanThePanel) {
    AppWindow w(session_of(1));
    w.app.state().right = RightPanel::Keywords;
    w.frames(2);
    const NamedRect& row = w.widget("section:keywording");
    const float x = row.x + row.width - 60, y = row.y + 6;
    w.frame({shell::PointerMoved{x, y}});
    w.frames(1);
    const auto shot = w.picture();
    // Pixels lie row by row, so the index is y * width + x with both cut to whole numbers. Window
    // points are used directly as pixel positions.
    const auto& px = shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
    EXPECT_EQ(px, (softpaint::Color32{0x30, 0x30, 0x30, 255}));
    // The pointer goes 200 points below the row, and the same pixel is read again. A fill that
    // stayed after the pointer left would fail here.
    w.frame({shell::PointerMoved{x, row.y + row.height + 200}});
    w.frames(1);
    const auto away = w.picture();
    const theme::Tokens t = theme::tokens(w.app.kit());
    EXPECT_EQ(away.pixels[static_cast<std::size_t>(y) * away.width + static_cast<std::size_t>(x)],
              (softpaint::Color32{t.panel.r, t.panel.g, t.panel.b, 255}));
}

}  // namespace
}  // namespace zorva::ui::right_shots
