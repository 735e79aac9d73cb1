/*
 * Builds the JSON snapshot of the running application that the control channel can hand to a
 * client. inspect() gathers it in one pass from the session, the bridge, the panels' state and the
 * running tasks, and leaves the nested parts to the small helpers above it. Its top-level keys are
 * the same on every call: a part that does not exist at the moment is null or an empty array, so a
 * client can tell "nothing there" from a misspelt key. memory() stands outside the unnamed
 * namespace, so it can also be asked for on its own.
 */
#include <cmath>

#include <algorithm>
#include <initializer_list>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/gpu/gpu.h"
#include "zorva/json/write.h"
#include "zorva/ui/tasks/merge_runs.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::control {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity, so a figure that is not finite becomes an explicit null: 16.6 stays
// 16.6, while a rate divided by zero reads as null.
json finite(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json optional_rect(const std::optional<NamedRect>& rect) { return rect ? rect_json(*rect) : json(nullptr); }

json ui_state(const state::UiState& state) { return state.to_value(); }

// Both branches are wrapped in json because a conditional expression needs one common type; the
// ternaries in inspect() do the same.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json perf(const FramePerf& p, const engine::Session& session, const render::Renderer& r) {
    using K = render::Slot::Kind;
    json pending = json::array();
    // Fetched once: "rendersInFlight" and "pendingSlots" both come from this list, so the count
    // matches the entries within one reply.
    const auto waiting = r.pending_slots();
    for (const auto& slot : waiting) pending.push_back(render::debug_text(slot));
    // available() is asked only once ready() holds, and the adapter's name only when both do. The
    // reason and the last fallback are reported whatever this says.
    const bool gpu = gpu::ready() && gpu::available();
    // The merge dialog's jobs are not there yet.
    return {{"viewFollowed", session.library.view.followed},
            {"viewWorkedOut", session.library.view.worked_out},
            {"frameMs", finite(p.frame_ms)},
            {"logicMs", finite(p.logic_ms)},
            {"updateMs", finite(p.update_ms)},
            {"maxUpdateMs", finite(p.max_update_ms)},
            {"fps", finite(p.fps)},
            {"lastRenderMs", finite(r.last_ms())},
            {"renderQueue", r.queued()},
            {"rendersInFlight", waiting.size()},
            {"pendingSlots", std::move(pending)},
            {"mergeRunning", false},
            {"lastMerge", nullptr},
            {"rendersDone", r.results_taken()},
            {"thumbTextures", r.textures_of({K::Thumb, K::ThumbQuick})},
            {"variantTextures", r.textures_of({K::Variant})},
            {"gpu", gpu ? optional_text(gpu::adapter_name()) : json(nullptr)},
            {"gpuReason", optional_text(gpu::unavailable_reason())},
            {"gpuFallback", optional_text(gpu::last_fallback())}};
}

// Null when the library has nothing waiting to be saved; otherwise the first of the pair goes out
// as "ops" and the second as "error".
json unsaved(const engine::Session& session) {
    auto waiting = engine::LibraryStatus{session}.unsaved();
    if (!waiting) return nullptr;
    return {{"ops", waiting->first}, {"error", waiting->second}};
}

json activity(const engine::Session& session) {
    json out = json::array();
    for (const auto& task : session.activity.list()) out.push_back(zorva::json::to_value(task));
    return out;
}

// Null without a view. "pending" is asked of the slot, not of the view, so a region already on
// show can be reported together with a render still under way for the same slot.
json region_view(const render::Renderer& renderer, const std::optional<region::RegionView>& view, const render::Slot& slot) {
    if (!view) return nullptr;
    const auto& w = view->window;
    // A braced list becomes an object only when each element is a pair that starts with a string.
    // The outer list is therefore an object, while two numbers such as {6000, 4000} stay an array.
    return {{"full", {view->full_width, view->full_height}},
            {"window", {w.x, w.y, w.width, w.height}},
            {"pending", renderer.pending(slot) != nullptr}};
}

// Null while no loupe is shown. Entry 0 of loupe_regions belongs to the region slot and entry 1 to
// the region-before slot; swapping either side would pair a view with the other slot's pending
// flag.
json loupe(const panels::detail::LoupeState& shown, const render::Renderer& renderer) {
    if (!shown.loupe_shown) return nullptr;
    const auto photo = shown.loupe_shown->photo;
    // Asked for the photo on show as well as the slot, whereas "pending" below looks at the main
    // slot alone.
    const auto failed = renderer.failure_of(render::Slot::main(), photo);
    return {{"photo", photo.value},
            {"source", shown.loupe_shown->source},
            {"pending", renderer.pending(render::Slot::main()) != nullptr},
            {"failed", failed ? json(*failed) : json(nullptr)},
            {"region", region_view(renderer, shown.loupe_regions[0], render::Slot::region())},
            {"regionBefore", region_view(renderer, shown.loupe_regions[1], render::Slot::region_before())}};
}

}  // namespace

// Merges three sources into one flat object: the session's report, then the renderer's figures,
// then the texture count. A later source replaces an earlier one under the same key, so key names
// must stay distinct across them.
json memory(const ViewScope& view) {
    json out = zorva::json::to_value(view.session.memory_report());
    // Adding keys by name to an array or a plain value would throw, so a report that is not an
    // object goes back unchanged.
    if (!out.is_object()) return out;
    // The renderer's figures are held in a local value, which is why their entries can be moved
    // out in the loop. Anything but an object is skipped.
    if (json bridge = view.bridge.renderer().memory(); bridge.is_object())
        for (auto& [key, value] : bridge.items()) out[key] = std::move(value);
    // The window's live GL textures: a client sees a leak as this count growing.
    out["glTextures"] = shell::live_textures();
    return out;
}

json inspect(ZorvaApp& app) {
    json out = json::object();
    // Reported as they stand when there is no ImGui context: a window of [0, 0] at 1 pixel per
    // point.
    float width = 0, height = 0, pixels_per_point = 1;
    // ImGui::GetIO() needs a current context, so this test has to come first.
    if (ImGui::GetCurrentContext()) {
        const ImGuiIO& io = ImGui::GetIO();
        width = io.DisplaySize.x;
        height = io.DisplaySize.y;
        // DisplaySize is in points; times this scale it gives pixels, so 1600 points at 2 are 3200
        // pixels. Only the horizontal scale is reported.
        pixels_per_point = io.DisplayFramebufferScale.x;
    }
    out["ui"] = ui_state(app.state());
    out["window"] = json::array({finite(width), finite(height)});
    out["pixelsPerPoint"] = finite(pixels_per_point);
    out["canvasRect"] = optional_rect(app.bridge().geometry().canvas_rect);
    out["imageRect"] = optional_rect(app.bridge().geometry().image_rect);
    // Each view's offset once it has laid photos out.
    out["scroll"] = {{"grid", app.panel_state().browse.grid_cache.layout ? finite(app.panel_state().browse.grid_scroll) : json(nullptr)},
                     {"filmstrip", app.panel_state().browse.film_scroll ? finite(*app.panel_state().browse.film_scroll) : json(nullptr)}};
    const auto active = app.session().active();
    // The id itself or null, so a photo with id 0 stays distinct from no active photo.
    out["active"] = active ? json(active->value) : json(nullptr);
    // Stays an empty array, not null, when nothing is selected.
    json selection = json::array();
    for (const auto id : app.session().library.view.selection) selection.push_back(id.value);
    out["selection"] = std::move(selection);
    out["activeMask"] = app.session().library.active_mask ? json(*app.session().library.active_mask) : json(nullptr);
    out["widgetCount"] = app.control_state().widget_registry.size();
    out["perf"] = perf(app.perf(), app.session(), app.bridge().renderer());
    // A client sees an idle window by these standing still.
    const shell::FrameFigures figures = shell::frame_figures();
    out["frames"] = {{"passes", shell::frame_passes()},
                     {"presented", figures.presented},
                     {"presentedBytes", figures.presented_bytes},
                     {"lastDamageShare", finite(figures.last_damage_share)}};
    out["loupe"] = loupe(app.panel_state().loupe, app.bridge().renderer());
    out["hoverPreview"] = app.panel_state().loupe.hover_preview ? json(app.panel_state().loupe.hover_preview->label) : json(nullptr);
    out["status"] = app.state().runtime.status;
    out["copied"] = app.control_state().last_copied ? json(*app.control_state().last_copied) : json(nullptr);
    out["notices"] = app.panel_state().prompts.notices;
    out["quitPrompt"] = app.panel_state().prompts.quit ? json(app.panel_state().prompts.quit->message) : json(nullptr);
    const auto& scan = app.panel_state().faces.reading;
    out["faceScan"] = {{"pace", scan.pace}, {"focused", scan.focused}, {"pending", scan.pending_photos},
                       {"indexed", scan.indexed_faces}};
    out["unsaved"] = unsaved(app.session());
    out["libraryProblem"] = app.panel_state().library_problem ? app.panel_state().library_problem->to_json() : json(nullptr);
    out["scan"] = app.app_tasks().imports.scan ? app.app_tasks().imports.scan->status() : json(nullptr);
    // Three independent answers: the status of the export now running, the outcome of the last one
    // and the report. Each is null on its own, so a client must not infer one from another.
    out["export"] = {{"running", app.app_tasks().exports.running() ? app.app_tasks().exports.running()->status() : json(nullptr)},
                     {"last", app.app_tasks().exports.last() ? *app.app_tasks().exports.last() : json(nullptr)},
                     {"report", app.app_tasks().exports.report() ? json(*app.app_tasks().exports.report()) : json(nullptr)}};
    out["mergeRunning"] = merge::running(app.app_tasks());
    // Null both when there is no merge task and when the task has no result yet; the task is
    // tested first because the result is read through it.
    out["lastMerge"] = app.app_tasks().merge && app.app_tasks().merge->last_result ? *app.app_tasks().merge->last_result : json(nullptr);
    out["import"] = app.app_tasks().imports.task ? app.app_tasks().imports.task->status() : json(nullptr);
    out["tasks"] = app.app_tasks().tasks.labels();
    out["activity"] = activity(app.session());
    // Only the command behind each pending file dialog is listed, enough for a client to see which
    // ones are still open.
    json picks = json::array();
    for (const auto& pending : app.app_tasks().picks) picks.push_back(pending.command);
    out["fileDialogs"] = std::move(picks);
    out["memory"] = memory(app);
    return out;
}

}  // namespace zorva::ui::control
