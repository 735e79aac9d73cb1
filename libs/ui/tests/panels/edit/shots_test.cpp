// Pictures of the five section bodies in the tools panel's 270-point column, dark theme, at
// one and two pixels per point, painted by the software painter and compared with the
// committed PNGs (ZORVA_UPDATE_REFERENCES=1 writes them; look at each).

#include <imgui.h>

#include <fmt/format.h>

#include "fixtures/renders_back.h"
#include "fixtures/same_picture.h"
#include "panels/edit/edit_fixture.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::edit_shots {
namespace {

using namespace testing_support::edit_panel;

constexpr float WIDTH = 640, HEIGHT = 1180, COLUMN = 270;

// The application's frames as the shell runs them, at `density` pixels per point.
void frame(ZorvaApp& app, double time, float density) {
    shell::Frame f;
    f.time = time;
    f.width = static_cast<int>(WIDTH);
    f.height = static_cast<int>(HEIGHT);
    f.pixels_per_point = density;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {WIDTH, HEIGHT};
    io.DisplayFramebufferScale = {density, density};
    io.DeltaTime = 1.0f / 60.0f;
    app.raw_input_hook(f);
    app.logic(f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
    ImGui::NewFrame();
    app.ui(f);
    ImGui::Render();
}

// The tools panel's column between the bars.
softpaint::ImageRgba column_of(const softpaint::ImageRgba& shot, const theme::Tokens& t, float density) {
    const auto px = [density](float points) { return static_cast<std::size_t>(points * density + 0.5f); };
    const std::size_t x0 = px(WIDTH - COLUMN), y0 = px(t.top_bar_height), y1 = px(HEIGHT - t.bottom_bar_height);
    softpaint::ImageRgba out;
    out.width = shot.width - x0;
    out.height = y1 - y0;
    out.pixels.reserve(out.width * out.height);
    for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < shot.width; ++x) out.pixels.push_back(shot.pixels[y * shot.width + x]);
    return out;
}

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
            app.fonts = testing_support::app_fonts();
            // A view without renders: the picture is the column's alone.
            app.state.view = state::ViewMode::People;
            app.state.open_sections = {c.section};
            ASSERT_TRUE(app.session.execute("develop.merge", {{"settings", c.settings}}));
            // The fonts come with the first frames; characters the atlas lacks follow a second later.
            for (const double t : {0.0, 0.05, 1.2, 2.4, 3.6, 3.65}) frame(app, t, density);
            testing_support::renders_taken_and_failures_forgotten(app);
            const auto shot = app.headless_screenshot(true);
            ASSERT_TRUE(shot) << shot.error();
            testing_support::expect_same_as_reference(column_of(*shot, theme::tokens(*app.kit), density),
                                                      fmt::format("edit-{}-{}x.png", c.section, density));
            (void)app.shutdown(std::chrono::seconds(5));
            ImGui::DestroyContext(gui);
        }
    }
}

// The top `points` of a column picture.
softpaint::ImageRgba top_of(softpaint::ImageRgba shot, float points, float density) {
    shot.height = std::min(shot.height, static_cast<std::size_t>(points * density + 0.5f));
    shot.pixels.resize(shot.width * shot.height);
    return shot;
}

struct Shot {
    const char* name;
    Kind photo;
    json settings;
    std::function<void(ZorvaApp&)> setup;  // before the last frames
    float height;                          // of the picture from the column's top; 0: all of it
};

void shoot(const Shot& c, float density) {
    SCOPED_TRACE(fmt::format("{} at {}", c.name, density));
    ImGuiContext* gui = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ZorvaApp app(EditPanel::session_of({c.photo}), Services{});
    app.fonts = testing_support::app_fonts();
    app.state.view = state::ViewMode::People;
    app.state.open_sections = {"color"};
    ASSERT_TRUE(app.session.execute("develop.merge", {{"settings", c.settings}}));
    for (const double t : {0.0, 0.05, 1.2, 2.4}) frame(app, t, density);
    testing_support::renders_taken_and_failures_forgotten(app);
    if (c.setup) c.setup(app);
    for (const double t : {3.6, 3.65}) frame(app, t, density);
    const auto shot = app.headless_screenshot(true);
    ASSERT_TRUE(shot) << shot.error();
    auto column = column_of(*shot, theme::tokens(*app.kit), density);
    if (c.height > 0) column = top_of(std::move(column), c.height, density);
    testing_support::expect_same_as_reference(column, fmt::format("edit-{}-{}x.png", c.name, density));
    (void)app.shutdown(std::chrono::seconds(5));
    ImGui::DestroyContext(gui);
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

std::function<void(ZorvaApp&)> main_picture(raster::Histogram h, bool visualize = false, bool clipping = false) {
    return [h, visualize, clipping](ZorvaApp& app) {
        render::Tex t;
        t.histogram = h;
        t.photo = zm::PhotoId{1};
        t.key = 1;
        app.renderer.textures.insert_or_assign(render::Slot::main(), std::move(t));
        app.state.hdr_visualize = visualize;
        app.state.show_clipping = clipping;
    };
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
