// The frame's drawing: the window's layout in its fixed order, the lights-out overlay, the
// open dialog, the toast, and the frame's timing.

#include <algorithm>
#include <array>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>

#include "app/segmentation.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/docking/area.h"
#include "zorva/ui/panels/left/sections.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/kit/central_clear.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/notices/activity.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/panels/bars/bottombar.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/sam_model.h"
#include "zorva/ui/panels/second/second.h"
#include "zorva/ui/panels/slideshow/slideshow.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/panels/strip/strip.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/panels/bars/topbar.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/tasks/export_task.h"
#include "zorva/ui/tasks/merge_runs.h"
#include "zorva/ui/tasks/slideshow_export.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui {

HoverPreview HoverPreview::of(develop::settings::DevelopSettings doc, std::string label) {
    return {std::make_shared<const develop::settings::DevelopSettings>(std::move(doc)), std::move(label)};
}

namespace {

using i18n::tr;

constexpr ImGuiWindowFlags PLAIN = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

ImU32 color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) { return IM_COL32(r, g, b, a); }

// The view modes by the labels of their view commands.
std::string_view view_name(state::ViewMode mode) {
    // translated
    static constexpr std::array<std::string_view, 7> NAMES = {"Photo Grid", "Square Grid", "Detail", "Compare",
                                                              "Survey",     "Reference",   "People"};
    return NAMES[static_cast<std::size_t>(mode)];
}

NamedRect rect_of(const char* name, ImVec2 min, ImVec2 size) { return {name, min.x, min.y, size.x, size.y}; }

// Escape closes an open menu or drop-down outside dialogs (the dialog host closes its own),
// after the shortcuts, which leave Escape alone while one is open: the view stays as it is.
void close_popups_on_escape(ZorvaApp& app) {
    kit::Context& ctx = app.kit();
    if (app.state().dialog || !ctx.input().key_pressed(GLFW_KEY_ESCAPE) || widgets::escape_taken(ctx)) return;
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    widgets::take_escape(ctx);
    ImGui::ClosePopupToLevel(0, true);
}

// An opaque centre (nothing disabled fades it) leaves its background to the renderer's clear.
void central_window(kit::Context& kit, const char* name, kit::Color32 background) {
    const bool cleared = ImGui::GetStyle().Alpha >= 1.0f;
    leave_background_to_clear(kit, cleared ? std::optional(background) : std::nullopt);
    ImGui::Begin(name, nullptr, PLAIN | (cleared ? ImGuiWindowFlags_NoBackground : 0));
}

// A bar fills all of itself with its opaque colour: its window adds no background and no
// inset clip beneath it, unless a dialog fades both layers.
void bar_window(const char* name) {
    const bool opaque = ImGui::GetStyle().Alpha >= 1.0f;
    if (opaque) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin(name, nullptr, PLAIN | (opaque ? ImGuiWindowFlags_NoBackground : 0));
    if (opaque) ImGui::PopStyleVar();
}

// The centre alone on black over the whole window.
template <class Central>
void full_screen(kit::Context& kit, const Central& central) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::PushStyleColor(ImGuiCol_WindowBg, color(0, 0, 0));
    // No padding: the window's clip would otherwise cut into pictures at the screen's edges.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    central_window(kit, "##fullscreen", {0, 0, 0, 255});
    central();
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

void top_bar(ZorvaApp& app, const theme::Tokens& tokens) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float bar = std::max(tokens.top_bar_height, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, color(tokens.panel.r, tokens.panel.g, tokens.panel.b));
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize({viewport->Size.x, bar});
    bar_window("top_bar");
    {
        const ImVec2 at = viewport->Pos;
        kit::Ui top(app.kit(), kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{at, {at.x + viewport->Size.x, at.y + bar}},
                    kit::Id::of("top_bar"));
        panels::topbar::show(app, top);
    }
    ImGui::End();
    ImGui::PopStyleColor();
}

// No library: the bottom bar across the window and the centre's notice below `top`, no panels.
template <class Central>
void problem_layout(ZorvaApp& app, const theme::Tokens& tokens, float top, kit::Color32 bg, const Central& central) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float bottom = std::min(tokens.bottom_bar_height, std::max(viewport->Size.y - top, 0.0f));
    if (bottom > 0) {
        const ImVec2 at{viewport->Pos.x, viewport->Pos.y + viewport->Size.y - bottom};
        ImGui::SetNextWindowPos(at);
        ImGui::SetNextWindowSize({viewport->Size.x, bottom});
        bar_window("bottom_bar");
        kit::Ui strip(app.kit(), kit::Painter(ImGui::GetWindowDrawList()),
                      kit::Rect{at, {at.x + viewport->Size.x, at.y + bottom}}, kit::Id::of("bottom_bar"));
        panels::bottombar::show(app, strip);
        ImGui::End();
    }
    const float height = std::max(viewport->Size.y - top - bottom, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, color(bg.r, bg.g, bg.b));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::SetNextWindowPos({viewport->Pos.x, viewport->Pos.y + top});
    ImGui::SetNextWindowSize({viewport->Size.x, height});
    central_window(app.kit(), "##central", bg);
    ImGui::PopStyleVar();
    central();
    ImGui::End();
    ImGui::PopStyleColor();
}

// The dock area below `top`: the panels in the saved arrangement, the bottom bar inside the
// document view's.
void dock_layout(ZorvaApp& app, const theme::Tokens& tokens, float top, kit::Color32 bg) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float height = std::max(viewport->Size.y - top, 0.0f);
    // The tool tab strip along the right edge; the dock area is what it leaves.
    const float strip = std::clamp(tokens.tool_strip_width, 0.0f, viewport->Size.x);
    if (strip > 0 && height > 0) {
        const ImVec2 strip_at{viewport->Pos.x + viewport->Size.x - strip, viewport->Pos.y + top};
        ImGui::SetNextWindowPos(strip_at);
        ImGui::SetNextWindowSize({strip, height});
        bar_window("tool_strip");
        kit::Ui column(app.kit(), kit::Painter(ImGui::GetWindowDrawList()),
                       kit::Rect{strip_at, {strip_at.x + strip, strip_at.y + height}}, kit::Id::of("tool_strip"));
        (void)panels::strip::show(app, column);
        ImGui::End();
    }
    const float width = std::max(viewport->Size.x - strip, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, color(bg.r, bg.g, bg.b));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::SetNextWindowPos({viewport->Pos.x, viewport->Pos.y + top});
    ImGui::SetNextWindowSize({width, std::max(height, 1.0f)});
    central_window(app.kit(), "##central", bg);
    ImGui::PopStyleVar();
    const ImVec2 at{viewport->Pos.x, viewport->Pos.y + top};
    kit::Ui area(app.kit(), kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{at, {at.x + width, at.y + height}},
                 kit::Id::of("dock_area"));
    docking::show(app, area);
    ImGui::End();
    ImGui::PopStyleColor();
}

// What draws above the window's layout: the second window, dialogs and notices, the
// background jobs that write files (progress, their end, the report window), the toast and
// the drags' feedback.
void above_layout(ZorvaApp& app) {
    kit::Context& kit = app.kit();
    panels::second::show(app, app.kit());
    panels::dialogs::toast_sam_download_end(app);
    panels::dialogs::show(app);
    panels::library_problem::show(app);
    panels::activity::show(app.session(), app.kit(), app.panel_state().activity_expanded);
    panels::notices::show(app);
    export_task::poll(app, kit);
    slideshow_export::poll(app);
    merge::poll(app, kit);
    panels::left::section_drag_feedback(app, kit);
    panels::left::album_drag_feedback(app, kit);
    panels::toast::show(app.state(), app.bridge().geometry(), app.kit(), app.input_time());
    panels::grid::drag_feedback(app, kit);
    panels::keyword_list::drag_feedback(app, kit);
}

}  // namespace

std::vector<std::array<float, 4>> lights_out_cover(std::array<float, 4> area, const std::optional<NamedRect>& hole) {
    const auto [ax0, ay0, ax1, ay1] = area;
    if (hole) {
        const float x0 = std::clamp(hole->x, ax0, ax1), y0 = std::clamp(hole->y, ay0, ay1);
        const float x1 = std::clamp(hole->x + hole->width, ax0, ax1), y1 = std::clamp(hole->y + hole->height, ay0, ay1);
        if (x1 > x0 && y1 > y0) return {{ax0, ay0, ax1, y0}, {ax0, y1, ax1, ay1}, {ax0, y0, x0, y1}, {x1, y0, ax1, y1}};
    }
    return {area};
}

void ZorvaApp::presented() { bridge_.renderer().after_present(); }

void ZorvaApp::ui(shell::Frame& frame) {
    i18n::set_language(state().language);
    if (!fonts_ready_) {
        shell::request_repaint();
        return;
    }
    const double started = wall_ms_();
    if (std::exchange(state().runtime.quit, false) && panels::notices::may_close(*this)) shell::close();
    if (!title_generation_ || *title_generation_ != session().library_generation()) {
        title_generation_ = session().library_generation();
        if (session().library.storage && session().library.storage->persistent)
            panels::settings::remember_library(state().settings.recent_libraries, session().library.storage->folder.string());
        shell::set_title(window_title());
    }
    segmentation::detail_pass(*this);
    // The place-name download's end, shown once; while it runs, another frame within half a
    // second.
    namespace places = engine::cmd::geocode;
    if (auto outcome = session().place_names.take_outcome()) {
        if (std::holds_alternative<places::Done>(*outcome))
            toast_for(std::string(tr("Place names downloaded")), panels::toast::SHORT_SECONDS);
        else if (std::holds_alternative<places::Cancelled>(*outcome))
            toast_for(std::string(tr("Place names download cancelled")), panels::toast::SHORT_SECONDS);
        else
            toast_error(std::get<places::Failed>(*outcome).message);
    } else if (session().place_names.downloading()) {
        shell::request_repaint_after(0.5);
    }
    // The views drawn through the toolkit façade read the frame's input from it, and whether
    // the window has focus (a dock drag ends when it goes).
    kit_->set_window_focused(frame.focused);
    kit_->begin_frame(frame.events, frame.time);
    // The keys run their commands before the views draw what those commands changed.
    shortcuts::handle(*this, *kit_);
    close_popups_on_escape(*this);
    shortcut_state_.claimed.clear();
    // What the panels set in the last frame is what the canvas shows in this one.
    panels_.loupe.hover_preview = std::exchange(panels_.loupe.hover_preview_next, std::nullopt);
    draw(frame);
    if (auto reason = kit_->take_discard()) shell::request_discard(frame, std::move(*reason));
    // The pickers' answers (not in the headless pass); they wait while the full-screen
    // preview shows.
    if (!state().fullscreen) pick::poll(*this, *kit_);
    for (const auto& entry : widgets::take_registry(*kit_))
        control_.widget_registry.push_back({entry.name, entry.rect.min.x, entry.rect.min.y,
                                   entry.rect.max.x - entry.rect.min.x, entry.rect.max.y - entry.rect.min.y});
    kit_->end_frame();
    if (!state().fullscreen) wants_keyboard_ = ImGui::GetIO().WantTextInput;
    if (auto text = shell::last_copied()) control_.last_copied = std::move(text);
    perf().frame_ms = wall_ms_() - started;
    perf().update_ms = perf().frame_ms + perf().logic_ms;
    perf().max_update_ms = std::max(perf().max_update_ms, perf().update_ms);
}

void ZorvaApp::draw(shell::Frame& frame) {
    control_.widget_registry.clear();
    bridge_.geometry().image_rect.reset();
    bridge_.geometry().canvas_rect.reset();
    const bool dialog_open = state().dialog.has_value();
    if (dialog_open) ImGui::BeginDisabled();
    // The window's own areas meet without frames.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    const auto central = [&] { draw_central(frame); };
    if (state().fullscreen) {
        full_screen(*kit_, central);
    } else {
        const auto tokens = theme::tokens(*kit_);
        top_bar(*this, tokens);
        const float top = std::max(tokens.top_bar_height, 1.0f) + panels::library_problem::banner(panels_.library_problem, *kit_);
        const auto bg = theme::kind(*kit_) ? tokens.panel : kit::Color32{45, 45, 45, 255};
        if (panels_.library_problem) {
            problem_layout(*this, tokens, top, bg, central);
        } else {
            dock_layout(*this, tokens, top, bg);
        }
        lights_out();
    }
    ImGui::PopStyleVar(2);
    if (dialog_open) ImGui::EndDisabled();
    above_layout(*this);
}

void ZorvaApp::draw_central(const shell::Frame& frame) {
    panels::compare::prepare(*this);
    // A show plays full screen in place of the centre view.
    if (state().slideshow && state().fullscreen) {
        const ImVec2 at = ImGui::GetWindowPos(), extent = ImGui::GetWindowSize();
        kit::Ui view(*kit_, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{at, {at.x + extent.x, at.y + extent.y}},
                     kit::Id::of("slideshow"));
        panels::slideshow::show(*this, view);
        return;
    }
    using state::ViewMode;
    if ((state().view == ViewMode::Compare || state().view == ViewMode::Survey || state().view == ViewMode::Reference) &&
        !panels_.library_problem) {
        const ImVec2 at = ImGui::GetWindowPos(), extent = ImGui::GetWindowSize();
        kit::Ui view(*kit_, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{at, {at.x + extent.x, at.y + extent.y}},
                     kit::Id::of("central"));
        if (state().view == ViewMode::Compare) panels::compare::show_compare(*this, view);
        if (state().view == ViewMode::Survey) panels::compare::show_survey(*this, view);
        if (state().view == ViewMode::Reference) panels::compare::show_reference(*this, view);
        return;
    }
    if (state().view == state::ViewMode::Detail && !panels_.library_problem) {
        const ImVec2 at = ImGui::GetWindowPos(), extent = ImGui::GetWindowSize();
        kit::Ui view(*kit_, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{at, {at.x + extent.x, at.y + extent.y}},
                     kit::Id::of("central"));
        panels::detail::show(*this, view);
        return;
    }
    (void)frame;
    const ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    bridge_.geometry().canvas_rect = rect_of("canvas", min, size);
    if (state().view == state::ViewMode::PhotoGrid || state().view == state::ViewMode::SquareGrid) {
        kit::Ui area(*kit_, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{min, {min.x + size.x, min.y + size.y}},
                     kit::Id::of("central"));
        panels::grid::show_inner(*this, area);
        return;
    }
    if (state().view == state::ViewMode::People && !panels_.library_problem) {
        kit::Ui area(*kit_, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{min, {min.x + size.x, min.y + size.y}},
                     kit::Id::of("central"));
        panels::people::show(*this, area);
        return;
    }
    kit::Ui area(*kit_, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{min, {min.x + size.x, min.y + size.y}},
                 kit::Id::of("central"));
    view_stand_in(area);
}

void ZorvaApp::view_stand_in(kit::Ui& ui) {
    const kit::Pos2 at = ui.max_rect().min;
    ImGui::SetCursorScreenPos({at.x + 24, at.y + 24});
    ImGui::BeginGroup();
    // The view is not built yet: the central view names it and says so.
    const std::string name(tr(view_name(state().view)));
    kit::note_drawn(name);
    ImGui::SetWindowFontScale(2.0f);
    ImGui::TextUnformatted(name.c_str());
    ImGui::SetWindowFontScale(1.0f);
    if (!panels_.library_problem) {
        const std::string missing = fmt::format(fmt::runtime(tr("{} is not available yet")), name);
        kit::note_drawn(missing);
        ImGui::TextUnformatted(missing.c_str());
    }
    const auto record = [this](const char* id) { record_item(id); };
    if (ImGui::Button(tr("Undo").data())) (void)run_for_user("edit.undo", nlohmann::json::object());
    record("edit.undo");
    ImGui::SameLine();
    if (ImGui::Button(tr("Redo").data())) (void)run_for_user("edit.redo", nlohmann::json::object());
    record("edit.redo");
    // A failure shows as the toast, which clears; the status text would stay after it.
    ImGui::EndGroup();
}

void ZorvaApp::record_item(std::string name) {
    const ImVec2 min = ImGui::GetItemRectMin(), size = ImGui::GetItemRectSize();
    control_.widget_registry.push_back({std::move(name), min.x, min.y, size.x, size.y});
}

void ZorvaApp::lights_out() {
    if (state().lights_out == state::LightsOut::On) return;
    const ImU32 fill = state().lights_out == state::LightsOut::Dim ? color(0, 0, 0, 204) : color(0, 0, 0);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const auto tokens = theme::tokens(*kit_);
    const ImVec2 min{viewport->Pos.x, viewport->Pos.y + std::max(tokens.top_bar_height, 1.0f)};
    const ImVec2 max{viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
    const auto hole =
        state().view == state::ViewMode::Detail && bridge_.geometry().image_rect ? bridge_.geometry().image_rect : bridge_.geometry().canvas_rect;
    ImDrawList& draw = *ImGui::GetForegroundDrawList();
    for (const auto& [x0, y0, x1, y1] : lights_out_cover({min.x, min.y, max.x, max.y}, hole))
        draw.AddRectFilled({x0, y0}, {x1, y1}, fill);
}

}  // namespace zorva::ui
