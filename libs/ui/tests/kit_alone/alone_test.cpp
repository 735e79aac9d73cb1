// The toolkit on its own: this program links zorva_ui_kit and nothing of the application, the
// engine, the catalog or the develop settings, and draws a dialog button and a slider in a
// hidden window with the software painter, then works them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>

#include "zorva/fonts/carried.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/slider.h"

namespace zorva::ui {
namespace {

int distance(const raster::Rgba8& p, kit::Color32 c) {
    return std::abs(int{p.r} - int{c.r}) + std::abs(int{p.g} - int{c.g}) + std::abs(int{p.b} - int{c.b});
}

// A hidden window of the software painter in English and the Charcoal theme, its fonts
// arriving through `fonts`.
struct Window {
    theme::FontInstaller fonts{zorva::fonts::QUARN_FONTS};
    kit::Context ctx;
    kit::testing::Options options;

    Window(int width, int height) {
        i18n::set_language(i18n::Locale::English);
        theme::apply_kind(ctx, theme::ThemeKind::Charcoal);
        options.width = width;
        options.height = height;
        options.renderer = shell::Renderer::software;
        options.logic = [this](const shell::Frame& frame) {
            if (fonts.update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
        };
    }
};

TEST(KitAlone, DrawsAPrimaryButtonInItsLookAndItTakesAClick) {
    Window window(240, 120);
    kit::Context& ctx = window.ctx;
    const kit::Rect place{{40, 40}, {200, 72}};
    const float cx = 120, cy = 56;
    // A frame for the fonts to arrive, the one looked at, then a press and a release on it.
    const std::vector<kit::testing::Step> steps{
        {{}}, {{}, 0, true}, {{kit::testing::move(cx, cy), kit::testing::press(cx, cy)}}, {{kit::testing::release(cx, cy)}}};
    std::vector<kit::Response> responses;
    const auto frames = kit::testing::run(window.options, steps, window.ctx, [&](kit::Ui& ui, std::size_t) {
        responses.push_back(button::Button{.label = "Import", .kind = button::ButtonKind::Primary}.show_at(ui, place));
    });
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_EQ(frames->size(), 1u);
    ASSERT_EQ(responses.size(), steps.size());

    const raster::Rgba8Image& frame = frames->front();
    ASSERT_EQ(frame.width(), 240u) << "one pixel a point under the test display";
    const button::Look look = button::look(theme::tokens(ctx), button::ButtonKind::Primary, button::ButtonState::Rest);
    ASSERT_TRUE(look.fill);
    // Inside, beside the label and clear of the rounded corners: the look's fill; outside, not.
    EXPECT_EQ(distance(frame.at(50, 56), *look.fill), 0);
    EXPECT_EQ(distance(frame.at(190, 56), *look.fill), 0);
    EXPECT_GT(distance(frame.at(20, 56), *look.fill), 30);
    EXPECT_GT(distance(frame.at(120, 90), *look.fill), 30);
    // The label is drawn in the look's text colour in the middle of the button.
    int text_pixels = 0;
    for (std::size_t y = 44; y < 68; ++y)
        for (std::size_t x = 80; x < 160; ++x) text_pixels += distance(frame.at(x, y), look.text) < 60;
    EXPECT_GT(text_pixels, 20);

    EXPECT_FALSE(responses[1].clicked());
    EXPECT_TRUE(responses[2].hovered());
    EXPECT_TRUE(responses[3].clicked()) << "a press and release on the button";
}

// Percent in whole numbers, the knob moving straight along the track.
class Percent final : public widgets::SliderScale {
public:
    std::string text(double value) const override { return std::to_string(static_cast<int>(value)) + " %"; }
    double position(double value) const override { return value / 100; }
    double value_at(double position) const override { return position * 100; }
};

TEST(KitAlone, ASliderEditsAPlainSpec) {
    Window window(240, 80);
    const Percent scale;
    widgets::TrackStops red_to_blue;
    red_to_blue.colours[0] = kit::Color32::from_rgb(200, 0, 0);
    red_to_blue.colours[1] = kit::Color32::from_rgb(0, 0, 200);
    red_to_blue.count = 2;
    const widgets::SliderSpec spec{.id = "opacity", .label = "Opacity", .min = 0, .max = 100, .default_value = 50,
                                   .step = 5, .nudge = 5, .track = red_to_blue, .scale = &scale};
    EXPECT_EQ(widgets::shown_value(spec, 35), "35 %");
    EXPECT_EQ(widgets::typed_value(spec, " 42,4 % "), 40.0) << "snapped to the step";
    EXPECT_EQ(widgets::nudged(spec, 98, 1), 100.0) << "clamped to the range";

    // The row spans the window from y 20: its track runs from x 24 over 194 points at y 51.
    const float track_y = 51, three_quarters = 24 + 0.75f * 194;
    const std::vector<kit::testing::Step> steps{
        {{}},
        {{}, 0, true},
        {{kit::testing::move(three_quarters, track_y), kit::testing::press(three_quarters, track_y)}},
        {{kit::testing::release(three_quarters, track_y)}},
        {{kit::testing::key(GLFW_KEY_UP), kit::testing::key(GLFW_KEY_UP, false)}},
        {{}}};
    double value = 0;
    std::vector<std::optional<double>> changes;
    const auto frames = kit::testing::run(window.options, steps, window.ctx, [&](kit::Ui& ui, std::size_t) {
        ui.child_at({{0, 20}, {240, 65}}, kit::Direction::TopDown, [&](kit::Ui& row) {
            const widgets::SliderOut out = widgets::slider(row, spec, true, std::nullopt, value);
            changes.push_back(out.changed);
            if (out.changed) value = *out.changed;
        });
    });
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_EQ(frames->size(), 1u);

    // The track in the description's colours: red where it starts, blue where it ends.
    const raster::Rgba8Image& frame = frames->front();
    const raster::Rgba8 start = frame.at(40, 51), end = frame.at(205, 51);
    EXPECT_GT(int{start.r}, int{start.b} + 60);
    EXPECT_GT(int{end.b}, int{end.r} + 60);

    ASSERT_EQ(changes.size(), steps.size());
    EXPECT_EQ(changes[3], 75.0) << "a click three quarters along the track";
    EXPECT_EQ(changes[4], 80.0) << "the Up key, one nudge";
    EXPECT_EQ(value, 80.0);
}

}  // namespace
}  // namespace zorva::ui
