// Pictures of the five section bodies in the tools panel's 270-point column, dark theme, at
// one and two pixels per point, painted by the software painter and compared with the
// committed PNGs (ZORVA_UPDATE_REFERENCES=1 writes them; look at each).

#include <gtest/gtest.h>

#include "panels/edit/edit_shots.h"

namespace zorva::ui::edit_shots {
namespace {

using namespace testing_support::edit_panel;
using namespace testing_support::edit_shots;

constexpr float HEIGHT = 1180;

struct Case {
    const char* section;
    Kind photo;
    json settings;
};

TEST(EditShots, FiveSectionsAtDensityOneAndTwo) {
    const Case cases[] = {
        {"light", Kind::Jpeg, {{"light", {{"exposure", 0.5}, {"contrast", 12}}}}},
        {"effects", Kind::Jpeg, {{"vignette", {{"amount", -20}}}}},
        {"detail", Kind::Jpeg, {{"detail", {{"sharpen_amount", 40}}}}},
        {"optics", Kind::Jpeg, {{"optics", {{"lens_profile", true}}}}},
        {"calibration", Kind::Jpeg, {{"calibration", {{"red_hue", 10}}}}},
    };
    for (const float density : {1.0f, 2.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{} at {}", c.section, density));
            ImGuiContext* gui = ImGui::CreateContext();
            ImGui::GetIO().IniFilename = nullptr;
            ZorvaApp app(EditPanel::session_of({c.photo}), Services{});
            app.set_fonts(testing_support::app_fonts());
            // A view without renders: the picture is the column's alone.
            app.state().view = state::ViewMode::People;
            app.state().open_sections = {c.section};
            ASSERT_TRUE(app.session().execute("develop.merge", {{"settings", c.settings}}));
            // The fonts come with the first frames; characters the atlas lacks follow a second later.
            for (const double t : {0.0, 0.05, 1.2, 2.4, 3.6, 3.65}) shot_frame(app, t, density, HEIGHT);
            testing_support::renders_taken_and_failures_forgotten(app);
            const auto shot = app.headless_screenshot(true);
            ASSERT_TRUE(shot) << shot.error();
            testing_support::expect_same_as_reference(column_of(*shot, theme::tokens(app.kit()), density, HEIGHT),
                                                      fmt::format("edit-{}-{}x.png", c.section, density));
            (void)app.shutdown(std::chrono::seconds(5));
            ImGui::DestroyContext(gui);
        }
    }
}

TEST(EditShots, ColorSection) {
    const Shot shots[] = {
        {"color-absolute-raw", Kind::RawAbsoluteWb, {{"color", {{"vibrance", 25}}}}, {}, 0},
        {"color-relative-jpeg", Kind::Jpeg, {{"wb", {{"mode", "custom"}, {"temp", 5000}, {"tint", 12}}}}, {}, 0},
        {"color-black-and-white", Kind::Jpeg, {{"treatment", "bw"}}, {}, 0},
    };
    for (const float density : {1.0f, 2.0f})
        for (const Shot& c : shots) shoot(c, density);
}

// A histogram of pixels the test makes: a colour gradient with some at white and black.
raster::Histogram colour_histogram(bool clipped) {
    std::vector<raster::Rgba8> px;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            px.push_back({std::uint8_t(30 + x), std::uint8_t(20 + (x * y) % 160), std::uint8_t(200 - y), 255});
    if (clipped)
        for (std::size_t i = 0; i < 400; ++i) px[i * 7] = {255, 255, 255, 255};
    return raster::Histogram::of_srgb8(raster::Rgba8Image(200, 100, raster::PixelVec<raster::Rgba8>(px.begin(), px.end())));
}

raster::Histogram hdr_histogram() {
    std::vector<raster::Rgb> px;
    for (int i = 0; i < 20000; ++i) {
        const float v = std::exp2(static_cast<float>(i % 400) / 80 - 3);
        px.push_back({v, v * 0.8f, v * 0.6f});
    }
    return raster::Histogram::of_hdr(px, 2.4f);
}

TEST(EditShots, Histogram) {
    const json hdr = {{"hdr", {{"enabled", true}, {"max_ev", 2}}}};
    const Shot shots[] = {
        {"histogram-none-yet", Kind::Jpeg, json::object(), {}, 150},
        {"histogram-sdr", Kind::Jpeg, json::object(), main_picture(colour_histogram(false)), 150},
        {"histogram-hdr", Kind::Jpeg, hdr, main_picture(hdr_histogram()), 176},
        {"histogram-hdr-visualize", Kind::Jpeg, hdr, main_picture(hdr_histogram(), true), 176},
        {"histogram-clipping-on", Kind::Jpeg, json::object(), main_picture(colour_histogram(true), false, true), 150},
    };
    for (const float density : {1.0f, 2.0f})
        for (const Shot& c : shots) shoot(c, density);
}

}  // namespace
}  // namespace zorva::ui::edit_shots
