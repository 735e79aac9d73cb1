// The Export dialog's rows that are not about the picture: presets at the top, naming,
// destination, existing files, the Apple Photos box that stays off, and saving the settings as
// a preset.

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zorva/develop/controls.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/export_form.h"
#include "zorva/ui/panels/dialogs/form.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/import_tags.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/export/presets.h"

namespace zorva::ui::panels::dialogs {

namespace {

namespace ex = engine::export_;
using develop::controls::ControlSpec;

// Edits one state::dialogs::Export in place: the text fields write straight into it, and a picked
// preset overwrites its options and size fields. Saving goes the other way, from the form through
// export_dialog_params to a command. The folder chooser is the exception, since its result arrives
// in a callback that looks up the open dialog in the app's state again. Some rows depend on values
// set above them, so the start number follows the naming text and the folder row follows the
// destination mode.
constexpr develop::controls::Track NAMING_TRACK{};
// The bounds 1 and 9999 are repeated in the clamp in export_destination_rows; change both
// together.
constexpr ControlSpec START_NUMBER{"export.startNumber", "Start number", develop::controls::Section::Detail, 1, 9999, 1,
                                   1, 0, NAMING_TRACK};
constexpr FormOption<ex::DestinationMode> DESTINATIONS[] = {{ex::DestinationMode::SpecificFolder, "Specific folder"},
                                                            {ex::DestinationMode::SameAsOriginal,
                                                             "Same folder as original photo"}};
constexpr FormOption<ex::Conflict> CONFLICTS[] = {
    {ex::Conflict::Unique, "Add number"}, {ex::Conflict::Overwrite, "Overwrite"}, {ex::Conflict::Skip, "Skip"}};
constexpr float ROW_BUTTON_WIDTH = 72;
// The tag help puts its tags in at this field's cursor.
constexpr std::string_view NAMING_FIELD = "export-naming";

// Edits `text` in place through a pointer, so the string must outlive the call. The caller passes
// untranslated label and hint, and an empty hint sets none.
void wide_text(kit::Ui& ui, std::string_view label, std::string_view key, std::string& text, std::string_view hint) {
    field(ui, label, [&](kit::Ui& row) {
        text_field::TextField f{.key = key, .text = &text};
        f.desired_width = row.available_width();
        if (!hint.empty()) f.hint(i18n::tr(hint));
        f.label(i18n::tr(label)).show(row);
    });
}

// Strips blanks at both ends and keeps inner ones: for "  Web " first is 2 and last is 4, so three
// characters from 2 give "Web". Text of blanks alone gives an empty string, which
// save_export_preset takes as no name.
std::string trimmed_name(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Returns false before anything is written when the preset can't be expanded, so the form keeps
// its values. On success the options are replaced whole, not merged, while the dialog's folder and
// preset_name stay as they were.
bool apply_export_preset(const ViewScope& scope, state::dialogs::Export& d, const std::string& name) {
    const auto params = engine::ExportPresets{scope.session}.expand(nlohmann::json{{"preset", name}});
    if (!params) return false;
    const ex::ExportOptions read = ex::ExportOptions::from_json(*params);
    d.options = read;
    // Resize and size limit move out of the options into the dialog's own fields, and the
    // optionals are then emptied so that each value is held in one place. A preset with no resize
    // and a limit of 500 gives full_size true, a default Resize and limit_kb 500.
    d.full_size = !read.resize;
    d.resize = read.resize ? *read.resize : ex::Resize{};
    // Here 0 stands for a preset without a limit.
    d.limit_kb = read.limit_kb.value_or(0);
    d.options.resize.reset();
    d.options.limit_kb.reset();
    return true;
}

void export_preset_row(const ViewScope& scope, kit::Ui& ui, state::dialogs::Export& d) {
    // A click is only noted while the list is drawn; the preset is applied once the row is
    // finished, so the form doesn't change in the middle of the loop.
    std::optional<std::string> picked;
    field(ui, "Preset", [&](kit::Ui& row) {
        const kit::Response r = widgets::combo_box(row, "exportPreset", i18n::tr("Choose…"), 220, [&](kit::Ui& list) {
            // Puts a separator where the list passes from a built-in preset to a user's own: for
            // built-ins A and B, then own C and D, it comes before C only. This counts on all()
            // listing the built-in ones first.
            bool builtin_before = true;
            for (const auto& listed : engine::ExportPresets{scope.session}.all()) {
                const std::string& name = listed.preset.name;
                if (!listed.builtin && builtin_before) widgets::menu_separator(list);
                builtin_before = listed.builtin;
                // Built-in names are translated for display, while a user's name is shown as
                // typed. The registered widget and `picked` keep the untranslated name, which is
                // the one expand looks up.
                const kit::Response entry = list.button(listed.builtin ? i18n::tr(name) : std::string_view(name));
                widgets::register_widget(list.ctx(), "exportPreset:", name, entry.rect);
                if (entry.clicked()) picked = name;
                if (!listed.builtin)
                    list.context_menu(entry, [&](kit::Ui& menu) {
                        const kit::Response del = menu.button(i18n::tr("Delete Preset…"));
                        widgets::register_widget(menu.ctx(), "exportPresetMenu:", "delete", del.rect);
                        // Nothing is deleted here: the command receives the kind and the name, and
                        // the form's values stay as they are.
                        if (del.clicked()) {
                            (void)scope.commands.run_for_user("dialog.deletePreset", {{"kind", "export"}, {"name", name}});
                        }
                    });
            }
        });
        widgets::register_widget(row.ctx(), "combo:", "exportPreset", r.rect);
    });
    if (picked) apply_export_preset(scope, d, *picked);
}

// Returns an empty function when no folder can be picked; button_at_right then leaves the button
// out and gives the field the whole row. `key` is captured as a view, so its characters must
// outlive the returned function, as the literal passed below does.
std::function<void(kit::Ui&)> export_chooser(const DialogScope& scope, std::string_view key, bool folder, ExportPick apply) {
    if (!file_dialogs::can_pick_folder(scope)) return {};
    return [scope, key, folder, apply](kit::Ui& at) {
        if (!widgets::text_button(at, key, "Choose…", false).clicked()) return;
        const FileDialogKind kind{folder ? FileDialogKind::Kind::folder : FileDialogKind::Kind::photo};
        file_dialogs::choose(scope, kind, [apply](ZorvaApp& a, kit::Context&, const PathList& paths) {
            // The dialog may have been closed or replaced by the time the paths arrive, and the
            // host draws on a copy made anew each frame. So the open dialog is looked up here
            // instead of a reference being captured. No Export dialog or an empty list changes
            // nothing, and of several paths the first counts.
            auto* open = a.state().dialog ? std::get_if<state::dialogs::Export>(&a.state().dialog->value) : nullptr;
            if (open && !paths.empty()) apply(*open, paths.front());
        });
    };
}

void save_export_preset(const ViewScope& scope, state::dialogs::Export& d) {
    const std::string name = trimmed_name(d.preset_name);
    if (name.empty()) return;
    // Saves what the form holds now, not the preset last picked. A blank name has already returned
    // without a toast.
    auto saved = scope.commands.run_typed("export.savePreset", {{"name", name}, {"params", export_dialog_params(d)}});
    // On an error the typed name stays in its field, so the user can try again; it is cleared only
    // after a successful save.
    if (!saved) return scope.commands.toast_for(saved.error().message, 1.4);
    scope.commands.toast_for(saved_preset_toast(name), 1.4);
    d.preset_name.clear();
}

void export_destination_rows(const DialogScope& scope, kit::Ui& ui, state::dialogs::Export& d) {
    ex::ExportOptions& o = d.options;
    // Set by the toggle inside the File name row and read after it, so that the help opens below
    // the row and not within it.
    bool tags_open = false;
    field(ui, "File name", [&](kit::Ui& row) {
        text_field::TextField f{.key = NAMING_FIELD, .text = &o.naming};
        f.desired_width = import::tag_field_width(row);
        f.hint(i18n::tr("{name}-{seq}  ·  {date}  ·  {title}  ·  {folder}")).label(i18n::tr("File name")).show(row);
        tags_open = import::tag_toggle(row, "exportNaming");
    });
    if (tags_open) import::tag_help(ui, "exportNaming", text_field::field_id(NAMING_FIELD), o.naming);
    if (const auto warning = import::unknown_tags_warning(ui.ctx(), o.naming)) ui.label(warning->text, warning->color);
    // The closing brace is left out of the search on purpose of matching longer tags that begin
    // with "{seq" too. Without such a tag the slider is hidden but start_number keeps its value. A
    // slider value of 41.6 is stored as 42, and 0.2 rounds to 0 and is raised to 1.
    if (o.naming.find("{seq") != std::string::npos)
        if (const auto v = widgets::slider(ui, START_NUMBER, true, std::nullopt, o.start_number).changed)
            o.start_number = static_cast<std::uint32_t>(std::clamp(std::lround(*v), 1L, 9999L));

    choices(ui, "Export to", "exportDestinationMode", DESTINATIONS, o.destination_mode);
    // Switching to the original's folder only hides this row; d.folder keeps its text for
    // switching back.
    if (o.destination_mode == ex::DestinationMode::SpecificFolder)
        field(ui, "Folder", [&](kit::Ui& row) {
            button_at_right(
                row, ROW_BUTTON_WIDTH,
                export_chooser(scope, "exportChooseFolder", true,
                               [](state::dialogs::Export& open, const std::string& path) { open.folder = path; }),
                [&](kit::Ui& rest) {
                    // The path is kept in the dialog, not in its options, and the chooser's
                    // callback writes the same member.
                    text_field::TextField f{.key = "field:exportFolder", .text = &d.folder};
                    f.desired_width = rest.available_width();
                    f.label(i18n::tr("Folder")).show(rest);
                });
        });
    wide_text(ui, "Subfolder", "field:exportSubfolder", o.subfolder, "none");
    choices(ui, "If file exists", "exportConflict", CONFLICTS, o.conflict);
    // Apple Photos is a macOS program: asking for it would only make the export fail, so the
    // box stays off (also for a preset that ticks it) and says why.
    o.add_to_photos = false;
    ui.scope([&](kit::Ui& row) {
        row.set_enabled(false);
        (void)widgets::check_box(row, "exportAddToPhotos", "Add to Apple Photos", false,
                                 "Apple Photos is not on this computer");
    });
    ui.add_space(4);
    field(ui, "Save preset", [&](kit::Ui& row) {
        button_at_right(
            row, ROW_BUTTON_WIDTH,
            [&](kit::Ui& at) {
                // button_at_right draws the name field before this button, so a click saves the
                // text as the field left it in this frame.
                if (widgets::text_button(at, "exportSavePreset", "Save", false).clicked()) save_export_preset(scope, d);
            },
            [&](kit::Ui& rest) {
                text_field::TextField f{.key = "field:exportPresetName", .text = &d.preset_name};
                f.desired_width = rest.available_width();
                f.hint(i18n::tr("Preset name")).label(i18n::tr("Preset name")).show(rest);
            });
    });
}

}  // namespace zorva::ui::panels::dialogs
