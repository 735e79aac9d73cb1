/*
 * Shows the active photo in a second window, fitted to it on black. While the state's flag is on,
 * show() opens a viewport each frame and hands its size and pixel density to body(). That asks the
 * renderer for a picture of matching size and draws the best texture at hand, so a coarser one can
 * stand in until the request is done. Closing the window clears the flag, and show() then returns
 * at once.
 */
#include "zorva/ui/panels/second/second.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::ui::panels::second {

namespace {

using catalog::model::PhotoId;
using render::Slot;

// The range for each side of a render request, in pixels.
constexpr std::uint64_t MIN_SIDE = 64, MAX_SIDE = 4096;

// A length that is negative or not finite counts as 0 and ends at MIN_SIDE. The comparison with
// the limit is made on the double, so a huge value is never cast to an integer it does not fit.
std::uint64_t pixel_side(double points, std::uint64_t limit) {
    const double v = std::isfinite(points) ? std::max(std::trunc(points), 0.0) : 0.0;
    return std::clamp<std::uint64_t>(v >= double(limit) ? limit : static_cast<std::uint64_t>(v), MIN_SIDE, limit);
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> render_size(float width, float height, float ppp,
                                                    std::optional<std::size_t> max_side) {
    const std::uint64_t m = max_side ? static_cast<std::uint64_t>(*max_side) : MAX_SIDE;
    // Kept between 64 and 4096 whatever the renderer reports, so that the clamp in pixel_side
    // never gets a limit below its minimum. An area of 800 by 30 at a density of 2 gives 1600 by
    // 64.
    const std::uint64_t limit = std::min(std::max(m, MIN_SIDE), MAX_SIDE);
    return {pixel_side(double(ppp) * width, limit), pixel_side(double(ppp) * height, limit)};
}

// Tries this window's own render first, then the main view's, then the thumbnail. The result can
// be null, which body() checks.
const render::Tex* texture(const render::Renderer& r, PhotoId photo) {
    for (const Slot& slot : {Slot::second(), Slot::main()})
        if (const render::Tex* tex = r.current(slot, photo)) return tex;
    return r.thumb(photo);
}

void body(const ViewScope& view, kit::Context& ctx, kit::Painter& painter, kit::Rect area, float ppp) {
    widgets::register_widget(ctx, "view:secondWindow", area);
    const auto photo = view.session.active();
    if (!photo) {
        const std::string_view text = i18n::tr("No photo selected");
        kit::note_drawn(text);
        const kit::Galley g = kit::Galley::layout(text, {.size = 14});
        painter.galley(area.center() - g.size() * 0.5f, g, kit::Color32{160, 160, 160, 255});
        return;
    }
    const auto [w, h] = render_size(area.width(), area.height(), ppp, view.bridge.renderer().max_texture_side());
    if (auto job = engine::RenderJobs{view.session}.loupe(*photo, w, h, true)) view.bridge.renderer().request(Slot::second(), std::move(*job), PRIORITY);
    const render::Tex* tex = texture(view.bridge.renderer(), *photo);
    if (!tex || !tex->texture || tex->width == 0 || tex->height == 0) return;
    // The smaller ratio shows the whole picture: 1600 by 1200 in an area of 800 by 800 gives 0.5,
    // so 800 by 600 with bars above and below.
    const float scale = std::min(area.width() / float(tex->width), area.height() / float(tex->height));
    painter.image(tex->texture.id(),
                  kit::Rect::from_center_size(area.center(), {float(tex->width) * scale, float(tex->height) * scale}));
}

void show(const ViewScope& view, kit::Context& ctx) {
    if (!view.state.second_window) return;
    const shell::ViewportOptions options{std::string(VIEWPORT_ID), std::string(TITLE), WIDTH, HEIGHT};
    const auto shown = shell::show_viewport(options, [&](const shell::ViewportFrame& frame) {
        // Three style variables and one colour are pushed for this window alone; the pops after
        // End must match that count, or the style would leak into other windows.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({frame.width, frame.height});
        ImGui::Begin("##second-window", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        kit::Painter painter(ImGui::GetWindowDrawList());
        body(view, ctx, painter, kit::Rect{{0, 0}, {frame.width, frame.height}}, frame.pixels_per_point);
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(3);
    });
    if (shown && shown->close_requested) view.state.second_window = false;
}

}  // namespace zorva::ui::panels::second
