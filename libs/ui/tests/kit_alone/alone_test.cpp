// The toolkit on its own: this program links zorva_ui_kit and nothing of the application, the
// engine or the catalog, and draws a dialog button in a hidden window with the software
// painter, then clicks it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "zorva/fonts/carried.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/button.h"

namespace zorva::ui {
namespace {

int distance(const raster::Rgba8& p, kit::Color32 c) {
    return std::abs(int{p.r} - int{c.r}) + std::abs(int{p.g} - int{c.g}) + std::abs(int{p.b} - int{c.b});
}

TEST(KitAlone, DrawsAPrimaryButtonInItsLookAndItTakesAClick) {
    theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    i18n::set_language(i18n::Locale::English);
    kit::Context ctx;
    theme::apply_kind(ctx, theme::ThemeKind::Charcoal);
    kit::testing::Options options;
    options.width = 240;
    options.height = 120;
    options.renderer = shell::Renderer::software;
    options.logic = [&](const shell::Frame& frame) {
        if (fonts.update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    const kit::Rect place{{40, 40}, {200, 72}};
    const float cx = 120, cy = 56;
    // A frame for the fonts to arrive, the one looked at, then a press and a release on it.
    const std::vector<kit::testing::Step> steps{
        {{}}, {{}, 0, true}, {{kit::testing::move(cx, cy), kit::testing::press(cx, cy)}}, {{kit::testing::release(cx, cy)}}};
    std::vector<kit::Response> responses;
    const auto frames = kit::testing::run(options, steps, ctx, [&](kit::Ui& ui, std::size_t) {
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

}  // namespace
}  // namespace zorva::ui
