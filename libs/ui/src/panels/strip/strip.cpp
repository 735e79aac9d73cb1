// The tool tab strip's buttons, their selected states and the commands they send.

#include "zorva/ui/panels/strip/strip.h"

#include <array>

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::strip {
namespace {

using icons::Icon;
using state::RightPanel;

// Heights and gaps are shared by both button groups, so a change here moves the top group's
// cut-off as well: the bottom pair takes 2 * 40 + 6 = 86.
constexpr float BUTTON_HEIGHT = 40, GAP = 6, END_MARGIN = 8;
// Two buttons and the gap between them.
constexpr float BOTTOM_GROUP = 2 * BUTTON_HEIGHT + GAP;

// The id serves twice, as the widget's key and as the tail of the command, so "crop" sends
// "panel.crop". Changing an id changes the command that its button runs.
struct ToolButton {
    std::string_view id;
    RightPanel tab;
    Icon icon;
    std::string_view hover;
};
// The hover texts are translated by the icon button.
constexpr std::array<ToolButton, 5> TOOL_BUTTONS{{
    {"edit", RightPanel::Edit, Icon::Sliders, "Edit (E)"},
    {"crop", RightPanel::Crop, Icon::Crop, "Crop & Rotate (C)"},
    {"remove", RightPanel::Remove, Icon::Eraser, "Remove (H)"},
    {"masking", RightPanel::Masking, Icon::Masking, "Masking (M)"},
    {"redeye", RightPanel::RedEye, Icon::Eye, "Red Eye"},
}};

// translated
constexpr std::array<std::string_view, 11> STRIP_HOVERS{
    "Edit (E)", "Crop & Rotate (C)",      "Remove (H)", "Masking (M)",  "Red Eye", "Presets (Shift+P)", "Versions (Shift+V)",
    "History & Activity (Y)", "More", "Keywords (K)", "Info (I)"};

// A button that sends "panel.{id}" (or `command`) with {} when clicked.
void command_button(const ViewScope& view, kit::Ui& ui, float width, std::string_view id, Icon icon, bool selected, bool enabled,
                    std::string_view hover, std::string_view command) {
    // The enabled test stands beside the click, so a disabled button sends nothing whatever its
    // response reports.
    if (widgets::icon_button(ui, id, icon, selected, enabled, hover, width, BUTTON_HEIGHT).clicked() && enabled)
        (void)view.commands.run_for_user(command, nlohmann::json::object());
}

}  // namespace

void separator(kit::Ui& ui, const theme::Tokens& tokens) {
    const float width = std::max(tokens.tool_strip_width - 16, 0.0f);
    // The row takes the full available width and one point of height in the layout, so the next
    // button is placed below it; the drawn line is shorter and centred in it.
    const kit::Rect row = ui.allocate_space({ui.available_width(), 1});
    const kit::Rect line = kit::Rect::from_center_size(row.center(), {width, 1});
    ui.painter().rect_filled(line, 0, theme::scaled(tokens.divider, 0.7f));
}

kit::Rect show(const ViewScope& view, kit::Ui& ui) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const float w = t.tool_strip_width;
    const kit::Rect given = ui.max_rect();
    // Pinned to the right edge of the given area at full height; the caller gets this rectangle
    // back, not the whole area.
    const kit::Rect strip{{given.max.x - w, given.min.y}, given.max};
    ui.painter().rect_filled(strip, 0, t.panel);
    ui.painter().rect_stroke(strip, 0, {1, t.divider});
    const kit::Rect inner{{strip.min.x, strip.min.y + END_MARGIN}, {strip.max.x, strip.max.y - END_MARGIN}};
    // Without an active photo the buttons that act on one are disabled; activity and more stay
    // usable.
    const bool photo = view.session.active().has_value();
    const RightPanel right = view.state.right;
    // Placed from the strip's bottom edge alone, whatever the top group holds.
    const kit::Rect bottom{{inner.min.x, inner.max.y - BOTTOM_GROUP}, inner.max};
    // In a window too short for both, the top group is cut off above the bottom pair rather
    // than drawn over it.
    const kit::Rect above{inner.min, {inner.max.x, std::max(inner.min.y, bottom.min.y - GAP)}};
    // With an inner height of 100 the bottom pair starts at 14 and this area ends at 8. With 80
    // the end would be -12, so the clamp to the inner top leaves an empty area, not an inverted
    // one.
    ui.child_at(above, kit::Direction::TopDown, [&](kit::Ui& top) {
        top.set_spacing({0, GAP});
        // Lit by its own flag and not by the right panel's value, so it can be selected together
        // with a tool tab. The first five entries of STRIP_HOVERS repeat the tool buttons' texts,
        // which is why the indices here start at 5.
        command_button(view, top, w, "presets", Icon::Circles, view.state.presets, photo, STRIP_HOVERS[5], "panel.presets");
        for (const ToolButton& b : TOOL_BUTTONS) {
            // Profiles has no button in the strip, so Edit stays lit while it is open.
            const bool selected = right == b.tab || (b.tab == RightPanel::Edit && right == RightPanel::Profiles);
            command_button(view, top, w, b.id, b.icon, selected, photo, b.hover, fmt::format("panel.{}", b.id));
            if (b.id == "edit") separator(top, t);
        }
        separator(top, t);
        command_button(view, top, w, "versions", Icon::Copies, right == RightPanel::Versions, photo, STRIP_HOVERS[6],
                       "panel.versions");
        command_button(view, top, w, "activity", Icon::History, right == RightPanel::Activity, true, STRIP_HOVERS[7],
                       "panel.activity");
        // Sends no command: it sets the dialog in the UI state directly.
        if (widgets::icon_button(top, "more", Icon::More, false, true, STRIP_HOVERS[8], w, BUTTON_HEIGHT).clicked())
            view.state.dialog = state::Dialog(state::dialogs::About{});
    });
    ui.child_at(bottom, kit::Direction::TopDown, [&](kit::Ui& group) {
        group.set_spacing({0, GAP});
        command_button(view, group, w, "keywords", Icon::Tag, right == RightPanel::Keywords, photo, STRIP_HOVERS[9],
                       "panel.keywords");
        command_button(view, group, w, "info", Icon::Info, right == RightPanel::Info, photo, STRIP_HOVERS[10], "panel.info");
    });
    return strip;
}

}  // namespace zorva::ui::panels::strip
