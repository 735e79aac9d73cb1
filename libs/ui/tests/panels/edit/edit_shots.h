#pragma once
// Pictures of the Edit panel in the tools panel's 270-point column, dark theme, painted by the
// software painter and compared with the committed PNGs (ZORVA_UPDATE_REFERENCES=1 writes
// them; look at each).

#include <imgui.h>

#include <fmt/format.h>

#include "fixtures/app_frame.h"
#include "fixtures/gui_input.h"
#include "fixtures/renders_back.h"
#include "fixtures/same_picture.h"
#include "panels/edit/edit_fixture.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/theme/theme.h"
#include "renderer_probe.h"

namespace zorva::ui::testing_support::edit_shots {

using edit_panel::EditPanel;
using edit_panel::Kind;
using nlohmann::json;

// Wide enough for the canvas, the 270-point tools panel and the tool strip beside it.
inline constexpr float SHOT_WIDTH = 688, SHOT_COLUMN = 270;

// The application's frames as the shell runs them, at `density` pixels per point, in a window
// `width` × `height` points, with the frame's input events (given to the GUI context too).
inline void shot_frame(ZorvaApp& app, double time, float density, float height, float width = SHOT_WIDTH,
                       std::vector<shell::Event> events = {}) {
    app_frame(app, time, density, width, height, std::move(events));
}

// The tools panel's column between the bars, left of the tool strip.
inline softpaint::ImageRgba column_of(const softpaint::ImageRgba& shot, const theme::Tokens& t, float density,
                                      float height) {
    const auto px = [density](float points) { return static_cast<std::size_t>(points * density + 0.5f); };
    const float right = SHOT_WIDTH - t.tool_strip_width;
    const std::size_t x0 = px(right - SHOT_COLUMN), x1 = px(right), y0 = px(t.top_bar_height),
                      y1 = px(height - t.bottom_bar_height);
    softpaint::ImageRgba out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.pixels.reserve(out.width * out.height);
    for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x) out.pixels.push_back(shot.pixels[y * shot.width + x]);
    return out;
}

// The rows of a column picture from `top` points down, `points` high (0: to its end).
inline softpaint::ImageRgba rows_of(softpaint::ImageRgba shot, float top, float points, float density) {
    const auto px = [density](float p) { return static_cast<std::size_t>(p * density + 0.5f); };
    const std::size_t y0 = std::min(shot.height, px(top));
    const std::size_t y1 = points > 0 ? std::min(shot.height, y0 + px(points)) : shot.height;
    softpaint::ImageRgba out;
    out.width = shot.width;
    out.height = y1 - y0;
    out.pixels.assign(shot.pixels.begin() + static_cast<std::ptrdiff_t>(y0 * shot.width),
                      shot.pixels.begin() + static_cast<std::ptrdiff_t>(y1 * shot.width));
    return out;
}

struct Shot {
    const char* name;
    Kind photo;
    json settings;
    std::function<void(ZorvaApp&)> setup;  // before the last frames
    float height = 0;                      // of the picture from its top; 0: all of it
    std::vector<std::string> sections = {"color"};
    float top = 0;            // where the picture starts, in points below the column's top
    float window = 1180;      // the window's height
    // A registered widget whose top, less 4 points, is where the picture starts, in place of `top`.
    std::string from = {};
};

inline void shoot(const Shot& c, float density) {
    SCOPED_TRACE(fmt::format("{} at {}", c.name, density));
    ImGuiContext* gui = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ZorvaApp app(EditPanel::session_of({c.photo}), Services{});
    app.set_fonts(app_fonts());
    // A view without renders: the picture is the column's alone.
    app.state().view = state::ViewMode::People;
    app.state().open_sections = c.sections;
    ASSERT_TRUE(app.session().execute("develop.merge", {{"settings", c.settings}}));
    // The fonts come with the first frames; characters the atlas lacks follow a second later.
    for (const double t : {0.0, 0.05, 1.2, 2.4}) shot_frame(app, t, density, c.window);
    renders_taken_and_failures_forgotten(app);
    if (c.setup) c.setup(app);
    for (const double t : {3.6, 3.65}) shot_frame(app, t, density, c.window);
    const auto shot = app.headless_screenshot(true);
    ASSERT_TRUE(shot) << shot.error();
    const theme::Tokens tokens = theme::tokens(app.kit());
    auto column = column_of(*shot, tokens, density, c.window);
    float top = c.top;
    if (!c.from.empty()) {
        const auto it = std::ranges::find(app.control_state().widget_registry, c.from, &NamedRect::name);
        ASSERT_NE(it, app.control_state().widget_registry.end()) << c.from;
        top = std::max(0.0f, static_cast<float>(it->y) - tokens.top_bar_height - 4);
    }
    if (c.height > 0 || top > 0) column = rows_of(std::move(column), top, c.height, density);
    expect_same_as_reference(column, fmt::format("edit-{}-{}x.png", c.name, density));
    (void)app.shutdown(std::chrono::seconds(5));
    ImGui::DestroyContext(gui);
}

// The main picture of photo 1 with the histogram `h`.
inline std::function<void(ZorvaApp&)> main_picture(raster::Histogram h, bool visualize = false, bool clipping = false) {
    return [h, visualize, clipping](ZorvaApp& app) {
        render::Tex t;
        t.histogram = h;
        t.photo = catalog::model::PhotoId{1};
        t.key = 1;
        probe(app.bridge().renderer()).textures.insert_or_assign(render::Slot::main(), std::move(t));
        app.state().hdr_visualize = visualize;
        app.state().show_clipping = clipping;
    };
}

}  // namespace zorva::ui::testing_support::edit_shots
