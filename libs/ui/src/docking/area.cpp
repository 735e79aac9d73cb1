// The dock area of one frame: prepare the workspace, draw it through the dock surface, draw the
// document view inside its panel, hand the workspace back and run the frame's dock gestures.

#include "zorva/ui/docking/area.h"

#include <chrono>
#include <optional>

#include <nlohmann/json.hpp>

#include "quarn/ui/docking/surface.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/docking/handover.h"
#include "zorva/ui/docking/json.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/bars/bottombar.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::docking {

namespace {

namespace surface = quarn::ui::docking::surface;
using i18n::tr;

constexpr double DOCK_TOAST_SECONDS = 8;

// The theme colours the dock takes, from the current tokens.
struct DockColors {
    // `dock_colors` fills these by position, so the order here must match its list; swapping two
    // members would compile and silently swap their colours.
    kit::Color32 panel_fill, thumb_fill, backdrop_fill, panel_border, text, text_faint, accent;
};

DockColors dock_colors(kit::Context& ctx) {
    const auto t = theme::tokens(ctx);
    return {t.panel, t.panel_dark, t.inset, t.divider, t.text, t.text_weak, t.accent};
}

// Built anew for each frame from the current tokens and translations, so a change of theme or
// language shows without any cached style to invalidate. Fields not set here keep what `from_ui`
// gives them.
surface::DockStyle dock_style(kit::Ui& ui, const DockColors& c) {
    auto style = surface::DockStyle::from_ui(ui);
    style.font = {std::string(kit::PROPORTIONAL_FAMILY), 12};
    style.float_label = tr("Float panel");
    style.close_label = tr("Close panel");
    style.move_label = tr("Move to group");
    style.panels_label = tr("Panels");
    style.resize_label = tr("Resize panels");
    style.window_resize_label = tr("Resize panel window");
    style.min_panel = 96;
    style.stroke = {1, c.panel_border};
    style.body_fill = style.strip_fill = c.panel_fill;
    style.active_tab_fill = c.thumb_fill;
    style.text_color = c.text;
    style.weak_text_color = c.text_faint;
    style.accent_color = c.accent;
    return style;
}

// The document view inside its panel: the bottom bar, then the view over its background above it.
void document_view(ZorvaApp& app, kit::Ui& canvas, const DockColors& colors) {
    panels::bottombar::show(app, canvas);
    panels::compare::prepare(app);
    const kit::Rect body = canvas.max_rect();
    // The view ends where the bar's strip begins: a body from y 0 to 600 with a strip starting at
    // 570 leaves 570 in height. When nothing is left, the function returns before the background,
    // the view and `canvas_rect` are touched.
    const kit::Rect rest{body.min, {body.max.x, panels::bottombar::strip(canvas.ctx(), body).min.y}};
    if (!rest.is_positive()) return;
    using state::ViewMode;
    const ViewMode view = app.state().view;
    // The photo views sit on the darker thumb fill; the two grids and People take the backdrop
    // fill.
    const bool photo = view == ViewMode::Detail || view == ViewMode::Compare || view == ViewMode::Survey ||
                       view == ViewMode::Reference;
    canvas.painter().rect_filled(rest, 0, photo ? colors.thumb_fill : colors.backdrop_fill);
    // A child area with its own id, limited to `rest`, so that the view lays itself out above the
    // bar.
    kit::Ui area(canvas.ctx(), canvas.painter(), rest, canvas.id().with("central"));
    // Recorded as origin plus size, not as two corners, and before the view is drawn, so the
    // view's own code already finds this frame's rectangle.
    app.bridge().geometry().canvas_rect = NamedRect{"canvas", rest.min.x, rest.min.y, rest.width(), rest.height()};
    switch (view) {
        case ViewMode::PhotoGrid:
        case ViewMode::SquareGrid: {
            // A steady clock, since a change of the system time must not distort the measurement.
            // Only the grid's own drawing is timed; `grid_ms` holds the latest frame, while
            // `grid_frames` keeps counting.
            const auto started = std::chrono::steady_clock::now();
            panels::grid::show_inner(app, area);
            app.perf().grid_frames += 1;
            app.perf().grid_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            break;
        }
        case ViewMode::Detail: panels::detail::show(app, area); break;
        case ViewMode::Compare: panels::compare::show_compare(app, area); break;
        case ViewMode::Survey: panels::compare::show_survey(app, area); break;
        case ViewMode::Reference: panels::compare::show_reference(app, area); break;
        case ViewMode::People: panels::people::show(app, area); break;
    }
}

}  // namespace

// Runs one frame in a fixed order: settle the workspace and store it, draw the dock and its
// panels, draw the document view, read the workspace back from the state, then apply the gestures.
// Panels may run commands that change the state while they are drawn, which is why the workspace
// drawn (`w`) and the one read back (`back`) are kept apart.
void show(ZorvaApp& app, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const DockColors colors = dock_colors(ctx);
    auto& state = app.state();

    // The workspace of this frame; one that cannot be restored gives way to the default once.
    Workspace w = starting_workspace(state);
    auto prepared = w.validate();
    // Skipped when validation failed, so the first error is the one reported.
    if (prepared) prepared = follow_visibility(w, state);
    if (!prepared) {
        app.toast_for("Panel layout could not be restored: " + prepared.error(), DOCK_TOAST_SECONDS);
        w = adjusted_default(state);
        (void)follow_visibility(w, state);
    }
    // Has to come before the store below, because it compares `w` with the workspace still in the
    // state.
    cancel_replaced_gesture(app, w);
    // Stored before drawing, so that commands run by a panel start from the layout on screen. It
    // also puts a default that replaced a bad layout in place for the next frame, which keeps the
    // toast from repeating.
    state.docking = w;

    const auto style = dock_style(ui, colors);
    // Filled by the callback below when the Canvas panel is drawn, and used only after the dock is
    // finished. It stays empty when the callback is not called for Canvas, and the document view
    // is then skipped.
    std::optional<kit::Ui> canvas;
    surface::BodyContent<Panel> content([&](kit::Ui& body, const Panel& panel) {
        const kit::Rect rect = body.max_rect();
        switch (panel) {
            case Panel::Canvas: canvas.emplace(body.ctx(), body.painter(), rect, body.id().with("photo-view")); break;
            case Panel::Library:
                widgets::register_widget(body.ctx(), "panel:left_panel", rect);
                panels::left::show(app, body);
                break;
            case Panel::Tools:
                widgets::register_widget(body.ctx(), "panel:right_panel", rect);
                panels::right::show(app, body);
                break;
            case Panel::Presets: panels::presets::show(app, body); break;
        }
    });
    const surface::DockArea area{kit::Id::of(DOCK_AREA_ID)};
    const auto title = [](const Panel& p) { return std::string(tr(panel_label(p))); };
    const auto limits = [](const Panel& p) { return panel_limits(p); };
    const auto perms = [](const Panel& p) { return permissions(p); };
    auto output = area.show_customized<Panel>(ui, w.layout, style, title, perms, limits, content);
    if (canvas) document_view(app, *canvas, colors);

    // Hand the workspace back: the panels may have changed it, or the keys, while drawn.
    Workspace back = starting_workspace(state);
    (void)follow_visibility(back, state);
    // The gestures refer to the arrangement that was drawn. If a panel replaced it meanwhile, they
    // could hit the wrong target, so the drag is ended and this frame's actions are dropped.
    if (!same_arrangement(w, back)) {
        surface::cancel_drag(ctx, kit::Id::of(DOCK_AREA_ID));
        output.actions.clear();
    }
    // Must run before the next line, which moves `back` away.
    publish_visibility(state, back);
    state.docking = std::move(back);

    // Comes last because each action starts from the workspace stored in the state. `app` is
    // passed twice: once converted to a DockScope, once as the receiver of toasts.
    run_surface_actions(app, app, output.actions);
}

// Applies the actions one by one, each to the workspace the previous one left. A failure shows a
// toast and the remaining actions are still tried.
void run_surface_actions(const DockScope& scope, UserCommands& commands, std::span<const Action> actions) {
    for (const auto& action : actions) {
        // The action travels as JSON through the same route as a "ui.dock" request. The final true
        // marks it as coming from the dock surface, so that its own gesture is not cancelled.
        auto done = command_impl(scope, false, nlohmann::json{{"action", action_value(action)}}, true);
        if (!done) commands.toast_for("Panel move was not applied: " + done.error().message, DOCK_TOAST_SECONDS);
    }
}

bool chrome_has_focus(const DockScope& scope, kit::Context& ctx) {
    // With no workspace stored there is no layout to search for focus, so the answer is no.
    if (!scope.state.docking) return false;
    return surface::DockArea{kit::Id::of(DOCK_AREA_ID)}.chrome_has_focus(ctx, scope.state.docking->layout);
}

bool drag_in_progress(const kit::Context& ctx) {
    const surface::ChromeIds ids{kit::Id::of(DOCK_AREA_ID)};
    // A drag of either kind counts, and it is the presence of the temporary entry that tells, not
    // its value.
    return ctx.has_temp(ids.drag()) || ctx.has_temp(ids.group_drag());
}

}  // namespace zorva::ui::docking
