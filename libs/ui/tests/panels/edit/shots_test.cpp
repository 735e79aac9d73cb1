// Pictures of the five section bodies in the tools panel's 270-point column, dark theme, at
// one and two pixels per point, painted by the software painter and compared with the
// committed PNGs (ZORVA_UPDATE_REFERENCES=1 writes them; look at each).

#include <imgui.h>

#include <fmt/format.h>

#include "fixtures/renders_back.h"
#include "fixtures/same_picture.h"
#include "panels/edit/edit_fixture.h"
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

}  // namespace
}  // namespace zorva::ui::edit_shots
