// The dialog host: each frame the open dialog in a window of the toolkit over the dimmed main
// window, its body drawn on a working copy in a scroll area that fits the screen, its button
// row, Escape and Return, the confirm action's outcome, and the commit of the two slots.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/kinds.h"
#include "zorva/ui/panels/dialogs/info.h"
#include "zorva/ui/panels/dialogs/lists.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/panels/notices/notices.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/keymap/keymap.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import_body.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

DialogScope::DialogScope(ZorvaApp& app)
    : DialogScope(TaskScope(app), app.panel_state().caches) {}

namespace {

namespace kinds = state::dialogs;
using nlohmann::json;

constexpr float UNMEASURED_CHROME = 100, MIN_BODY = 80, BUTTON_MIN_WIDTH = 72, DESCENT_ROOM = 4;
// Below the import dialog's content: the gap, the button row and the spacing around it.
constexpr float IMPORT_BUTTON_ROOM = 44;
// The import window opens this tall (less in a smaller window); the user can resize it.
constexpr float IMPORT_DEFAULT_HEIGHT = 720;

// What one frame of the host gathers before it settles the slots.
struct HostFrame {
    bool close = false;
    bool confirm = false;
    std::optional<float> body_height;
    float content_width = 0;
};

bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// The dim layer goes in front of every window each frame. The body's open drop-downs and
// sub-menus must lie above it again, or the pointer finds the layer instead of their items.
void raise_open_popups() {
    for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
        if (popup.Window) ImGui::BringWindowToDisplayFront(popup.Window);
}

// Stores `value` under `id` when it moved by more than half a point from what is kept
// (`absent` standing in for nothing kept), and asks for the frame that shows it.
void remember_if_moved(kit::Context& ctx, kit::Id id, float value, float absent) {
    const float* kept = ctx.get_temp<float>(id);
    if (std::abs(value - (kept ? *kept : absent)) <= 0.5f) return;
    ctx.insert_temp<float>(id, value);
    ctx.request_repaint();
}

// The buttons under the body, right-aligned; they set the frame's close and confirm flags.
void button_strip(const DialogScope& scope, kit::Ui& ui, const state::Dialog& working, HostFrame& frame) {
    const ButtonRow row = button_row(scope, working);
    button::Button cancel;
    cancel.widget("button:dialogCancel");
    cancel.label = row.action ? std::string_view(row.cancel) : std::string_view("Close");
    cancel.min_width = BUTTON_MIN_WIDTH;
    cancel.kind = button::ButtonKind::Secondary;
    button::Button ok;
    const bool has_ok = row.action && !row.ok.empty();
    if (has_ok) {
        ok.widget("button:dialogOk");
        ok.label = std::string_view(row.ok);
        ok.min_width = BUTTON_MIN_WIDTH;
        ok.enabled = row.enabled;
        if (!row.enabled && !row.why_disabled.empty()) ok.hover = std::string_view(row.why_disabled);
        ok.kind = row.primary && row.enabled ? button::ButtonKind::Primary : button::ButtonKind::Secondary;
    }
    const auto width_of = [&](const button::Button& b) {
        const auto g = b.galley(ui);
        return b.size_for(g ? g->size().x : 0).x;
    };
    const float total = width_of(cancel) + (has_ok ? ui.spacing().x + width_of(ok) : 0);
    const float strip = std::max({ui.available_width(), ui.min_rect().width(), 1.0f});
    const float lead = std::round(std::max(strip - total, 0.0f) * 32) / 32;
    ui.horizontal([&](kit::Ui& buttons) {
        buttons.add_space(lead);
        if (cancel.show(buttons).clicked()) frame.close = true;
        if (has_ok && ok.show(buttons).clicked()) frame.confirm = true;
    });
}

// The confirm action's outcome: a toast, the error kept in the dialog, or the close flag.
void handle_result(const DialogScope& scope, state::Dialog& working, HostFrame& frame,
                   const std::expected<json, std::string>& result) {
    if (!result) {
        // Every failure shows, long enough to be read: a dialog that closes on it too.
        switch (on_error(working)) {
            case OnError::Toast: scope.commands.toast_error(result.error()); break;
            case OnError::Store: working.as<kinds::SamModel>()->error = result.error(); break;
            case OnError::Close:
                scope.commands.toast_error(result.error());
                frame.close = true;
                break;
        }
        return;
    }
    const auto count = [&](std::string_view key) -> std::optional<std::uint64_t> {
        const auto it = result->is_object() ? result->find(key) : result->end();
        return it == result->end() ? std::nullopt : engine::cmd::whole_number(*it);
    };
    if (working.as<kinds::NewAlbum>()) {
        if (count("skipped")) grid::toast_skipped(scope.commands, *result);
    } else if (auto* sam = working.as<kinds::SamModel>()) {
        if (!sam_state(scope.session).installed) {
            // The download has started: the body follows it.
            sam->error.reset();
            return;
        }
    } else if (const auto* move = working.as<kinds::MovePhotos>()) {
        scope.commands.toast_for(left::moved_text(count("moved").value_or(0), move->shown_name), toast::SHORT_SECONDS);
    }
    frame.close = true;
}

// Where the dialog's window goes and how large its body may be, from the dialog's kind and the
// sizes the earlier frames measured.
struct Layout {
    kit::Id memory, chrome_id, widest_id;
    float W = 0, H = 0, margin = 0, width = 0, max_body = 0;
    const kinds::Settings* settings_kind = nullptr;
    bool settings = false, import = false, laid_out_alone = false, shortcuts = false, about = false;
};

Layout layout_of(kit::Context& ctx, const state::Dialog& working) {
    Layout l;
    l.memory = kit::Id::of(window_id(working));
    l.chrome_id = l.memory.with("chrome");
    l.widest_id = l.memory.with("widest");
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    l.W = viewport->Size.x;
    l.H = viewport->Size.y;
    l.margin = std::clamp(0.08f * l.H, 12.0f, 96.0f);
    l.settings_kind = working.as<kinds::Settings>();
    l.settings = l.settings_kind != nullptr;
    l.import = working.as<kinds::Import>() != nullptr;
    l.laid_out_alone = l.import || working.as<kinds::Print>() || working.as<kinds::Merge>();
    l.shortcuts = working.as<kinds::KeyboardShortcuts>() != nullptr;
    l.about = working.as<kinds::About>() != nullptr;
    const float room = l.settings ? l.H - l.margin - 12 : l.H - 24;
    const float* kept_chrome = ctx.get_temp<float>(l.chrome_id);
    l.max_body = std::max(room - (kept_chrome ? *kept_chrome : UNMEASURED_CHROME), MIN_BODY);
    l.width = default_width(working);
    if (l.settings) {
        const float* widest = ctx.get_temp<float>(l.widest_id);
        l.width = std::max(l.width, std::min(widest ? *widest : 0.0f, 0.9f * l.W));
    }
    return l;
}

// The next window's place and size; its flags.
ImGuiWindowFlags place_window(const Layout& l) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    if (l.settings)
        ImGui::SetNextWindowPos({viewport->Pos.x + l.W / 2, viewport->Pos.y + l.margin}, ImGuiCond_Always, {0.5f, 0.0f});
    else
        ImGui::SetNextWindowPos({viewport->Pos.x + l.W / 2, viewport->Pos.y + l.H / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    if (l.import)
        ImGui::SetNextWindowSize({l.width, std::clamp(l.H - 24, 360.0f, IMPORT_DEFAULT_HEIGHT)}, ImGuiCond_Appearing);
    else
        flags |= ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize;
    return flags;
}

// The body's width: the settings body sizes its own column from the application window, its
// area with no width limit, so that the measured width can grow the window.
float region_width_of(const Layout& l, float inner) {
    return l.import      ? std::max(ImGui::GetContentRegionAvail().x, 1.0f)
           : l.settings  ? std::max(inner, panels::settings::body_width(l.W, l.settings_kind->tab))
           : l.shortcuts ? std::max(inner, panels::keymap::MIN_WIDTH)
           : l.about     ? std::max(inner, ABOUT_MIN_WIDTH)
                         : inner;
}

// The dialog's body: the import dialog's in its room above the buttons, the ones that lay
// themselves out as they are, the rest in a scroll area of at most `max_body`.
void draw_body(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& tokens, state::Dialog& working, const Layout& l,
               const std::string& title, float import_height, HostFrame& frame) {
    kit::Context& ctx = app.kit();
    if (l.import) {
        ctx.remove_temp(list_shrink_id());
        // The body keeps to its room above the buttons and scrolls there: the rows a narrow
        // or short window wraps past it pushed the buttons out of the window, and cut
        // there they could not be reached. It lays itself out in the room's height.
        ui.scroll_area("import-body", import_height, kit::ScrollOptions{.shrink = false}, [&](kit::Ui& area) {
            const kit::Pos2 top = area.cursor();
            import::note_room_bottom(ctx, top.y + import_height);
            kit::Ui inside(ctx, area.painter(), kit::Rect{top, {top.x + area.available_width(), top.y + 1e5f}},
                           l.memory.with("import-body"));
            inside.set_spacing(ui.spacing());
            frame.confirm = body(app, inside, tokens, working) || frame.confirm;
            area.allocate_space({inside.min_rect().width(), std::max(inside.min_rect().height(), 1.0f)});
        });
        return;
    }
    if (l.laid_out_alone) {
        ctx.remove_temp(list_shrink_id());
        frame.confirm = body(app, ui, tokens, working) || frame.confirm;
        return;
    }
    const std::string salt = "dialog-body" + title;
    const kit::Id area = ui.make_persistent_id(salt);
    ctx.insert_temp<float>(list_applied_id(), 0.0f);
    const float* last = ctx.get_temp<float>(area);
    frame.body_height = std::min(l.max_body, last ? *last : l.max_body);
    ui.scroll_area(salt, l.max_body, [&](kit::Ui& inside) {
        frame.confirm = body(app, inside, tokens, working) || frame.confirm;
        // Room under the last line for its descenders, which the area would cut.
        if (inside.min_rect().height() > 0) {
            inside.add_space(DESCENT_ROOM - inside.spacing().y);
            inside.allocate_space({1, 0});
        }
    });
    const float content = *ctx.get_temp<float>(area);
    const float applied = *ctx.get_temp<float>(list_applied_id());
    remember_if_moved(ctx, list_shrink_id(), std::max(content + applied - l.max_body, 0.0f), 0.0f);
}

// What this frame measured of the window, kept for the next: the settings' widest content,
// the chrome around the body, the window's size and place.
void measure_window(kit::Context& ctx, const Layout& l, const HostFrame& frame, float content_height) {
    if (l.settings) {
        const float* widest = ctx.get_temp<float>(l.widest_id);
        if (frame.content_width > (widest ? *widest : 0.0f) + 0.5f) ctx.insert_temp<float>(l.widest_id, frame.content_width);
    }
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    // The chrome from the height this frame's content gives the window (as the toolkit
    // fits it, within the screen). The window's own size fits the content of the frame
    // before: measured against it, a body that changed height meanwhile made the chrome
    // swing back and forth, and the window with it, past the screen's bottom edge.
    if (frame.body_height) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        const float least = style.WindowMinSize.y;
        const float most = std::max(least, ImGui::GetIO().DisplaySize.y - 2 * style.DisplaySafeAreaPadding.y);
        const float fitted = std::clamp(
            window->TitleBarHeight() + window->MenuBarHeight() + 2 * window->WindowPadding.y + content_height, least, most);
        remember_if_moved(ctx, l.chrome_id, std::max(fitted - *frame.body_height, 0.0f), UNMEASURED_CHROME);
    }
    // The window fits its content a frame late: draw once more until its size holds.
    remember_if_moved(ctx, l.memory.with("height"), size.y, 0.0f);
    remember_if_moved(ctx, l.memory.with("width"), size.x, 0.0f);
    // A window sizing itself takes its place from its next frame on.
    if (!ImGui::IsWindowAppearing())
        widgets::register_widget(ctx, "dialog:window", kit::Rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}});
}

// The open window's content: the body, the button strip, then what the frame measured.
void draw_window(ZorvaApp& app, const theme::Tokens& tokens, state::Dialog& working, const Layout& l,
                 const std::string& title, HostFrame& frame) {
    kit::Context& ctx = app.kit();
    const float inner = std::max(l.width - 2 * ImGui::GetStyle().WindowPadding.x, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float region_width = region_width_of(l, inner);
    // The import dialog's body takes the height its window leaves above the buttons.
    const float import_height = std::max(ImGui::GetContentRegionAvail().y - IMPORT_BUTTON_ROOM, MIN_BODY);
    kit::Ui ui(ctx, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{at, {at.x + region_width, at.y + 1e5f}},
               l.memory.with("content"));
    ui.set_spacing({ui.spacing().x, 8});
    draw_body(app, ui, tokens, working, l, title, import_height, frame);
    ui.add_space(4);
    button_strip(app, ui, working, frame);
    frame.content_width = ui.min_rect().width();
    const float content_height = std::max(1.0f, ui.min_rect().height());
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({l.import || l.settings || l.shortcuts || l.about ? region_width : inner, content_height});
    measure_window(ctx, l, frame, content_height);
}

}  // namespace

void show(ZorvaApp& app) {
    auto& slots = app.state();
    if (!slots.dialog) {
        settle(slots, false);
        return;
    }
    kit::Context& ctx = app.kit();
    state::Dialog working = slots.dialog->clone();
    const state::Dialog snapshot = slots.dialog->clone();
    HostFrame frame;

    // Escape closes an open drop-down first; the dialog stays.
    const bool escape = ctx.input().key_pressed(GLFW_KEY_ESCAPE);
    if (escape && any_popup_open()) {
        widgets::take_escape(ctx);
        ImGui::ClosePopupToLevel(0, true);
    }
    const theme::Tokens tokens = theme::tokens(ctx);
    notices::dim_layer("dialog-dim", 140);

    const bool copies = working.as<kinds::CopySettings>() || working.as<kinds::PasteSettings>();
    if (copies && ctx.focused() == kit::Id::none() && !any_popup_open() && ctx.input().consume_key({}, GLFW_KEY_ENTER))
        frame.confirm = true;

    const std::string title(i18n::tr(shown_title(app, working)));
    const Layout layout = layout_of(ctx, working);
    const ImGuiWindowFlags flags = place_window(layout);
    // Raised and focused every frame, unless a drop-down of the body lies above it.
    if (!any_popup_open()) ImGui::SetNextWindowFocus();
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(tokens.panel.r, tokens.panel.g, tokens.panel.b, 255));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(tokens.divider.r, tokens.divider.g, tokens.divider.b, 255));
    const std::string heading = title + "###" + std::string(window_id(working));
    const bool shown = ImGui::Begin(heading.c_str(), nullptr, flags);
    kit::note_drawn(title);
    // Not focused while a drop-down is open, so raised above the dim layer here.
    if (any_popup_open()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (shown) draw_window(app, tokens, working, layout, title, frame);
    ImGui::End();
    ImGui::PopStyleColor(2);
    raise_open_popups();

    if (escape && !widgets::escape_taken(ctx)) frame.close = true;
    if (frame.confirm) handle_result(app, working, frame, confirm_dialog(app, working));
    commit(slots, std::move(working), snapshot, frame.close);
    // One more frame without the dim layer, so that the next click finds the window below.
    if (!slots.dialog) ctx.request_repaint();
}

}  // namespace zorva::ui::panels::dialogs
