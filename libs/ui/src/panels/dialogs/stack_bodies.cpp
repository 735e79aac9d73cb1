// The Auto-Stack, Assisted Culling and settings-group checklist bodies. The auto-stack
// preview asks the engine directly every frame and shows nothing of a failure; the culling
// and checklist counts are read from the session every frame.

#include <nlohmann/json.hpp>

#include "zorva/develop/controls.h"
#include "zorva/engine/session.h"
#include "zorva/json/number.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/counted.h"
#include "zorva/ui/panels/dialogs/group_checklist.h"
#include "zorva/ui/panels/dialogs/number_fields.h"
#include "zorva/ui/panels/dialogs/photo_bodies.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

using nlohmann::json;
using i18n::tr;
namespace kinds = state::dialogs;
using develop::controls::ControlSpec;

// Draws dialog bodies that write each change straight into the dialog's own state and act on no
// photo themselves. A body returns true only when Return was pressed in one of its text fields;
// those without such a field return false. Counts come from the session's selection and go through
// the text helpers for the current language. Controls are drawn before the texts that depend on
// them, so a sentence already reflects the value set in the same frame.
constexpr develop::controls::Track PLAIN_TRACK{};
// Lets the shared slider widget draw this threshold, whose value lives in the dialog's state.
constexpr ControlSpec REJECT_BELOW{"cullReject", "Reject below focus", develop::controls::Section::Detail, 0, 80, 0, 1, 0,
                                   PLAIN_TRACK};

// A count of the preview's answer as its JSON text; empty when it has none.
std::string member_text(const json& answer, std::string_view key) {
    // An answer that isn't an object has no members to look up and counts as having no number.
    if (!answer.is_object()) return {};
    const auto it = answer.find(key);
    return it == answer.end() ? std::string() : zorva::json::dump_text(*it);
}

// One selected photo doesn't count as a selection here, so the bodies treat it like none.
bool several_selected(const ViewScope& scope) { return scope.session.selected().size() > 1; }

// A one-line field as wide as the body; true when Return submitted it.
bool wide_field(kit::Ui& ui, std::string_view key, std::string& text, std::string_view hint) {
    text_field::TextField field{.key = key, .text = &text};
    field.hint(tr(hint));
    field.label(tr(hint));
    field.desired_width = ui.available_width();
    return field.show(ui).outcome == text_field::FieldOutcome::Submitted;
}

}  // namespace

// The slider is read first, so the preview is asked with the gap the user has just set.
bool auto_stack_body(const ViewScope& scope, kit::Ui& ui, kinds::AutoStack& d) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const std::string_view sentence = tr("Stack photos taken within this time of each other:");
    ui.label(sentence, t.text_dim);
    if (const auto gap = gap_slider(ui, "autoStackGap", sentence, d.gap_seconds)) d.gap_seconds = static_cast<float>(*gap);
    // A float put into JSON directly is widened to a double, so 0.1f would become
    // 0.10000000149011612. Passing through the float's text lets that text decide the number.
    const json gap = zorva::json::parse_text(zorva::json::f32_text(d.gap_seconds));
    const auto preview = scope.session.execute("stack.auto", json{{"gap", gap}, {"preview", true}});
    // A failed preview becomes an empty object, so both counts turn into empty strings and the
    // sentence is still drawn.
    const json answer = preview ? *preview : json::object();
    ui.label(auto_stack_text(i18n::language(), member_text(answer, "stacks"), member_text(answer, "photos"),
                             several_selected(scope)),
             t.text);
    return false;
}

bool culling_body(const ViewScope& scope, kit::Ui& ui, kinds::Culling& d) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const bool selection = several_selected(scope);
    // With two or more photos selected the selection is counted, otherwise all visible photos: one
    // selected among 200 visible gives 200.
    const std::size_t n = selection ? scope.session.selected().size() : scope.session.visible_cloned().size();
    ui.label(cull_intro_text(i18n::language(), n, selection), t.text);
    ui.add_space(6);
    // Remembered before the slider is drawn, because the registered area runs from here down to
    // the cursor's position afterwards, over the full width.
    const kit::Pos2 top = ui.cursor();
    const auto moved = widgets::slider(ui, REJECT_BELOW, true, std::nullopt, d.reject_below);
    widgets::register_widget(ui.ctx(), "field:cullReject",
                             kit::Rect{top, {top.x + ui.available_width(), ui.cursor().y}});
    // Stored before the hint below is chosen, so dragging to 0 switches the sentence at once.
    if (moved.changed) d.reject_below = static_cast<float>(*moved.changed);
    ui.label(d.reject_below > 0 ? tr("Blurry photos below the score are flagged as rejects.")
                                : tr("0: nothing is rejected."),
             t.text_weak);
    if (const auto ticked = widgets::check_box(ui, "check:cullPick", "Pick the sharpest photo of each burst", d.pick_sharpest))
        d.pick_sharpest = *ticked;
    ui.label(tr("Scores stay on the photos: filter or make smart albums with Focus and Best of Similar Shots."), t.text_weak);
    return false;
}

// Return in either field submits, and both texts are kept in the dialog's state.
bool create_preset_body(kit::Ui& ui, kinds::CreatePreset& d) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    bool submitted = wide_field(ui, "field:presetName", d.name, "Preset name");
    // The field must stay on the left of the "or": the other way round, a submitted name would
    // skip the call and the group field wouldn't be drawn in that frame.
    submitted = wide_field(ui, "field:presetGroup", d.group, "Group") || submitted;
    ui.label(tr("Settings to include"), t.text);
    group_checklist(ui, "presetInclude", d.groups);
    return submitted;
}

bool copy_settings_body(kit::Ui& ui, kinds::CopySettings& d) {
    group_checklist(ui, "copyGroup", d.groups);
    return false;
}

bool paste_settings_body(const ViewScope& scope, kit::Ui& ui, kinds::PasteSettings& d) {
    ui.label(paste_count_text(i18n::language(), scope.session.selected().size()), theme::tokens(ui.ctx()).text);
    group_checklist(ui, "pasteGroup", d.groups);
    return false;
}

bool sync_settings_body(const ViewScope& scope, kit::Ui& ui, kinds::SyncSettings& d) {
    const std::size_t selected = scope.session.selected().size();
    // One of the selected photos is left out of the count, so five selected give 4. The test for
    // zero matters because the size is unsigned: 0 - 1 would wrap to a huge number.
    ui.label(sync_count_text(i18n::language(), selected > 0 ? selected - 1 : 0), theme::tokens(ui.ctx()).text);
    group_checklist(ui, "syncGroup", d.groups);
    return false;
}

}  // namespace zorva::ui::panels::dialogs
