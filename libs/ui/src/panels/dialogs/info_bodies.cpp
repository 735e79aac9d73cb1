// The bodies of About, What's New, System Info and All Metadata. Their lists scroll within
// the height the dialog host leaves them; nothing here sends a command.

#include <imgui.h>

#include <array>
#include <string>

#include "zorva/ui/app/app.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/panels/dialogs/credits.h"
#include "zorva/ui/panels/dialogs/info.h"
#include "zorva/ui/panels/dialogs/lists.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/fonts.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Draws the contents of four information dialogs by mixing the kit's layout with direct ImGui
// tables. Text that doesn't go through ui.label passes through styled_label or table_text, which
// paint it and then report it and register it as a Label widget. About keeps its chosen tab in the
// context between draws, while the other bodies work from the state or notes they are given.
// System Info and All Metadata turn their data into Rows for two_columns, which measures the ImGui
// table and reserves its height in the kit's layout.
struct AboutTabShown {
    AboutTab tab;
    std::string_view key, label;
};
// Array order is button order; the enum value in each entry decides which body is shown. A tab
// added after Models in the enum also needs the upper bound and the switch in about_body extended.
constexpr std::array<AboutTabShown, 3> ABOUT_TABS{{{AboutTab::About, "aboutTab-about", "About"},
                                                    {AboutTab::Contributors, "aboutTab-contributors", "Contributors"},
                                                    {AboutTab::Models, "aboutTab-models", "Models"}}};

// A wrapped line of text in its own face, listed among the drawn labels.
void styled_label(kit::Ui& ui, std::string_view text, float size, bool semibold, kit::Color32 colour) {
    // Laid out before any space is taken, because the wrapped size is what gets reserved. The
    // floor of 1 keeps the wrap width positive when no width is left.
    const kit::Galley g = kit::Galley::layout(
        text, {.size = size, .family = semibold ? theme::SEMIBOLD_FAMILY : kit::PROPORTIONAL_FAMILY,
               .wrap_width = std::max(ui.available_width(), 1.0f)});
    auto [rect, response] = ui.allocate_exact_size(g.size(), kit::Sense::hover());
    // Painting a galley directly bypasses ui.label, so the text has to be noted and registered by
    // hand below.
    ui.painter().galley(rect.min, g, colour);
    kit::note_drawn(text);
    ui.ctx().register_widget({response.id, kit::Role::Label, std::string(text), std::nullopt, false, true, std::nullopt, rect});
}

// Draws one table cell. ImGui places the text here, not the kit, so the widget's rectangle is read
// back from ImGui after drawing.
void table_text(kit::Ui& ui, const std::string& text, bool wraps) {
    kit::note_drawn(text);
    // A wrap position of 0 wraps at the right edge of the current column. The push and the pop
    // hang on the same condition so that ImGui's stack stays balanced.
    if (wraps) ImGui::PushTextWrapPos(0.0f);
    // Given as a begin and end pointer, the text is drawn literally: a '%' in a metadata value is
    // not taken for a format.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (wraps) ImGui::PopTextWrapPos();
    // These calls describe the last item submitted, so they must directly follow the text.
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ui.ctx().register_widget({ui.next_auto_id(), kit::Role::Label, text, std::nullopt, false, true, std::nullopt,
                              kit::Rect{{min.x, min.y}, {max.x, max.y}}});
}

// A striped table of label and value, the value wrapping within the dialog; `gap` between
// the columns and `row_gap` between the rows.
void two_columns(kit::Ui& ui, std::string_view id, const Rows& rows, float gap, float row_gap) {
    // ImGui's cursor is moved to where the kit's layout stands, so that the table starts below
    // what the kit has drawn so far.
    const kit::Pos2 at = ui.cursor();
    ImGui::SetCursorScreenPos({at.x, at.y});
    // Grouping makes the whole table one item, whose height can be read after EndGroup.
    ImGui::BeginGroup();
    // Padding applies on both sides of a cell, so each side gets half: a gap of 16 becomes 8 from
    // the left cell plus 8 from the right. It must be pushed before BeginTable to take effect.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {gap / 2, row_gap / 2});
    const std::string table_id = "##" + std::string(id);
    if (ImGui::BeginTable(table_id.c_str(), 2, ImGuiTableFlags_RowBg, {ui.available_width(), 0})) {
        // With no width given, the label column fits its content and the value column stretches
        // over the rest, which is the width the values wrap to.
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        for (const auto& [label, value] : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            table_text(ui, label, false);
            ImGui::TableNextColumn();
            table_text(ui, value, true);
        }
        // EndTable may be called only when BeginTable returned true; the style and the group are
        // closed in either case.
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // Takes the group's height in the kit's layout, so that the next item, such as the copy
    // button, comes below the table. It must follow EndGroup at once, since it reads the last
    // item's size.
    ui.allocate_space({ui.available_width(), ImGui::GetItemRectSize().y});
}

void about_tab(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    styled_label(ui, "Kelvara Zorva", 20, true, tokens.text);
    ui.label(about_version_text(i18n::language()), tokens.text);
    ui.label(about_credits_text(i18n::language(), theme::font_credits(false)), tokens.text_weak);
    ui.add_space(10);
    const std::string website = links::url_of("app.website").value_or(std::string());
    // Drops the scheme from the shown name: with a five-letter scheme, find gives 5 and the cut
    // falls at 8, just after the slashes. For an empty address npos + 3 wraps round to 2, and the
    // min brings it back to 0 so that substr doesn't throw. The view points into `website`, which
    // must outlive it.
    const std::string_view name = std::string_view(website).substr(std::min(website.find("://") + 3, website.size()));
    button::Button button;
    button.widget("button:aboutWebsite");
    button.label = name;
    button.hover = website;
    if (button.show(ui).clicked()) (void)links::open(scope, website);
}

}  // namespace

// Draws the tab row, then the chosen tab's body. The choice lives in the context's temporary
// store, not in the dialog's state.
void about_body(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    kit::Context& ctx = ui.ctx();
    const kit::Id tab_id = kit::Id::of("about_tab");
    const std::uint8_t* kept = ctx.get_temp<std::uint8_t>(tab_id);
    // A missing value, or one beyond Models, falls back to 0, so the cast in the switch below
    // stays within the known tabs.
    std::uint8_t tab = kept && *kept <= static_cast<std::uint8_t>(AboutTab::Models) ? *kept : 0;
    ui.horizontal_wrapped([&](kit::Ui& row) {
        // `tab` can change midway through the row: buttons after the clicked one already compare
        // with the new choice, those before it were drawn with the old one.
        for (const AboutTabShown& shown : ABOUT_TABS)
            if (widgets::text_button(row, shown.key, shown.label, tab == static_cast<std::uint8_t>(shown.tab)).clicked())
                tab = static_cast<std::uint8_t>(shown.tab);
    });
    // Stored after the row, so a click picks the body in this same draw and is still there for the
    // next.
    ctx.insert_temp<std::uint8_t>(tab_id, tab);
    ui.separator({1, tokens.divider});
    switch (static_cast<AboutTab>(tab)) {
        case AboutTab::About: about_tab(scope, ui, tokens); break;
        case AboutTab::Contributors: credits::contributors_ui(scope, ui); break;
        case AboutTab::Models: credits::models_ui(ui); break;
    }
}

// Walks the release notes line by line on each draw: note_line sorts a line, shown_note gives its
// text, and a bullet is held back until a line shows that it is complete.
void whats_new_body(kit::Ui& ui, const theme::Tokens& tokens) {
    ui.scroll_area("whats-new", list_height(ui, 460), [&](kit::Ui& area) {
        // A bullet is drawn once its continuation lines have joined it.
        std::string bullet;
        // Does nothing when no bullet is pending, so it can be called ahead of any heading and
        // once more at the end.
        const auto flush = [&] {
            if (!bullet.empty()) area.label(bullet, tokens.text);
            bullet.clear();
        };
        std::string_view rest = release_notes();
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            // The last line may lack a newline. It needs its own case because npos + 1 wraps to 0,
            // which would hand the same text back and never end the loop.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const auto note = note_line(line);
            // A skipped line doesn't flush, so a continuation after a blank line still joins the
            // bullet before it.
            if (!note) continue;
            const std::string shown = shown_note(*note);
            if (note->kind == NoteKind::Continuation) {
                // "- Faster" followed by "  import" gives "•  Faster import". With no bullet
                // pending, the continuation starts a paragraph of its own, drawn without the mark.
                bullet += bullet.empty() ? shown : " " + shown;
                continue;
            }
            // Any other kind of line ends the pending bullet, which has to be drawn before the new
            // line to keep the order.
            flush();
            switch (note->kind) {
                case NoteKind::Date:
                    area.add_space(8);
                    styled_label(area, shown, 14, true, tokens.text);
                    break;
                case NoteKind::Change:
                    area.add_space(6);
                    styled_label(area, shown, 12.5f, true, tokens.text);
                    break;
                case NoteKind::Bullet: bullet = shown; break;
                case NoteKind::Continuation: break;
            }
        }
        // The last bullet has no later line to flush it.
        flush();
    });
}

void system_info_body(kit::Ui& ui, const theme::Tokens&, const state::dialogs::SystemInfo& d) {
    Rows shown;
    shown.reserve(d.rows.size());
    // Only the labels are translated, and only for display; the values are shown as they are.
    for (const auto& [label, value] : d.rows) shown.emplace_back(std::string(i18n::tr(label)), value);
    two_columns(ui, "sysinfo", shown, 16, 4);
    button::Button copy;
    copy.widget("button:systemInfoCopy");
    copy.label = "Copy to Clipboard";
    // Copies from d.rows, not from `shown`, so the clipboard text keeps the untranslated labels in
    // any language.
    if (copy.show(ui).clicked()) ui.ctx().copy_text(system_info_text(d.rows));
}

void all_metadata_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::AllMetadata& d) {
    styled_label(ui, d.heading, 13, true, tokens.text);
    // Edits d.filter in place. The groups are built after the field is shown, so they use the text
    // as this draw leaves it.
    text_field::TextField field{.key = "field:metadataSearch", .text = &d.filter};
    field.hint(i18n::tr("Filter fields"));
    field.label(i18n::tr("Filter fields"));
    field.desired_width = ui.available_width();
    (void)field.show(ui);
    const std::vector<MetadataGroup> groups = metadata_groups(d.metadata, d.filter);
    // Reached both when the metadata holds no fields and when the filter leaves none.
    if (groups.empty()) {
        const nlohmann::json& metadata = d.metadata;
        // Anything but an object yields end(), which the test below reads as having no note.
        const auto note = metadata.is_object() ? metadata.find("note") : metadata.end();
        ui.label(note != metadata.end() && note->is_string() ? note->get<std::string>()
                                                             : std::string(i18n::tr("No metadata found")),
                 tokens.text_weak);
        return;
    }
    ui.scroll_area("all-metadata", list_height(ui, 440), [&](kit::Ui& area) {
        for (const MetadataGroup& group : groups) {
            area.add_space(6);
            styled_label(area, group.name, 12.5f, true, tokens.text);
            Rows rows;
            rows.reserve(group.fields.size());
            for (const MetadataField& f : group.fields) rows.emplace_back(f.name, f.value);
            // The group's name is part of the id, so tables of differently named groups don't
            // share one.
            two_columns(area, "metadata-" + group.name, rows, 16, 3);
        }
    });
}

}  // namespace zorva::ui::panels::dialogs
