// The General tab: the language, where the library lives with the buttons to open or make
// another, the start-up view, the culling confirmations and the external editors.

#include <fmt/format.h>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/panels/settings/settings_scope.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::settings {

namespace {

using state::StartupView;

// translated
constexpr Choice<StartupView> STARTUP[] = {
    {StartupView::Last, "Last view"}, {StartupView::Grid, "Photo Grid"}, {StartupView::Detail, "Detail"}};

void language_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    row(ui, tokens, "Language", [&](kit::Ui& line) {
        line.horizontal_wrapped([&](kit::Ui& names) {
            names.set_spacing({4, 4});
            // The index is part of each button's key, so the keys follow the order of Locale::ALL.
            for (std::size_t i = 0; i < i18n::Locale::COUNT; ++i) {
                const i18n::Locale language = i18n::Locale::ALL[i];
                // Each language under its own name, never translated.
                const std::string key = fmt::format("settingsLanguage-{}", i);
                const kit::Response r = widgets::text_button(names, key, language.native_name(), scope.state.language == language);
                // The click only changes the state. The call after the row passes it on to the
                // translations, and it runs in every frame, clicked or not.
                if (r.clicked() || r.activated()) scope.state.language = language;
            }
        });
    });
    // The rest of the window is drawn in the new language in this same frame.
    i18n::set_language(scope.state.language);
}

// Shows where the library is kept and offers the two commands that lead to another one. Both
// depend on the folder picker service.
void library_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    heading(ui, tokens, "Library");
    row(ui, tokens, "Location", [&](kit::Ui& line) {
        const auto& storage = scope.session.library.storage;
        // A folder is shown only for storage that exists and is persistent; missing storage and
        // storage that is not persistent both read as in memory.
        const std::string shown = storage && storage->persistent ? storage->folder.string()
                                                                 : std::string(i18n::tr("In memory — nothing is saved"));
        line.label(shown, tokens.text);
    });
    // Tests whether the service is set without calling it. Without a picker both buttons are still
    // drawn but disabled, and the text after them says why.
    const bool picker = static_cast<bool>(scope.services.pick_library_folder);
    row(ui, tokens, "", [&](kit::Ui& line) {
        // Both buttons differ only in key, label and command, so a change to their look or their
        // enabling belongs here.
        const auto library_button = [&](std::string_view key, std::string_view label, std::string_view command) {
            button::Button b;
            b.widget(key);
            b.label = label;
            b.enabled = picker;
            b.size = button::ButtonSize::Small;
            // The result is dropped on purpose: this row has nothing to undo or update if the
            // command fails.
            if (b.show(line).clicked()) (void)scope.commands.run_for_user(command, nlohmann::json::object());
        };
        library_button("button:settingsOpenLibrary", "Open Library…", "app.openLibrary");
        library_button("button:settingsNewLibrary", "New Library…", "app.newLibrary");
        if (!picker) row_text(line, i18n::tr("not available here"), tokens.text_weak);
    });
}

// These controls are bound directly to the state and settings fields, so a change takes hold
// without a command, unlike the library buttons above.
void culling_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    heading(ui, tokens, "Startup");
    row(ui, tokens, "Open in", [&](kit::Ui& line) {
        choices(line, "settingsStartup", std::span(STARTUP), scope.state.settings.startup_view);
    });
    heading(ui, tokens, "Culling");
    // Auto advance lives in the state itself, while the two confirmations below are part of the
    // settings record.
    check(ui, "settings.autoAdvance", scope.state.auto_advance,
          "Auto Advance: move to the next photo after rating or flagging");
    check(ui, "settings.confirmDelete", scope.state.settings.ask_before_delete,
          "Confirm before moving photos to Recently Deleted");
    check(ui, "settings.askBeforeMove", scope.state.settings.ask_before_move,
          "Confirm before moving photos to another folder on disk");
}

// A program's location, typed by the user only: input the control channel put into this
// frame (or the one before, where a menu's action lands) never reaches the setting.
void program_field(const SettingsScope& scope, kit::Ui& ui, std::string_view key, std::string_view setting, std::string& value,
                   std::string_view placeholder) {
    // The field works on a copy, so the setting keeps its value until the checks below have let
    // the new text through.
    std::string edited = value;
    text_field::TextField field{.key = key, .text = &edited};
    field.hint(i18n::tr(placeholder));
    field.desired_width = 220;
    const auto shown = field.show(ui);
    // An unchanged text ends here, so injected input that does not alter this field raises no
    // message.
    if (edited == value) return;
    if (scope.inbox.injected_lately()) {
        // Focus is given up along with the refused text. The setting was never written, so the
        // next frame's field starts again from the stored value.
        ui.ctx().surrender_focus(text_field::field_id(key));
        scope.commands.toast_error(fmt::format("`settings.{}` can only be changed in the settings window", setting));
        return;
    }
    (void)shown;
    // The only place where the typed text reaches the setting.
    value = std::move(edited);
}

// Draws the same group for both editors: a location that goes through program_field, then the
// format, depth and colour space rows, which write into that editor's own file record.
void editor_rows(const SettingsScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    auto& settings = scope.state.settings;
    heading(ui, tokens, "External Editing");
    row(ui, tokens, "Ostrel", [&](kit::Ui& line) {
        program_field(scope, line, "field:ostrelPath", "ostrelPath", settings.ostrel_path, "Found automatically");
    });
    edit_file_rows(ui, tokens, "ostrelFile", settings.ostrel_file);
    // One literal each: the platform's words replace them whole.
    hint(ui, tokens,
         "Photo ▸ Edit In ▸ Edit in Ostrel (⇧⌘E, or right-click a photo) renders a copy with your edits, stacks it with the original and opens it in Ostrel. Save there and the copy updates here. As PSD, Ostrel saves straight back to it. Leave the location empty unless you use a portable copy.");
    row(ui, tokens, "Other editor", [&](kit::Ui& line) {
        program_field(scope, line, "field:externalEditor", "externalEditor", settings.external_editor, "System default");
    });
    // The id base keeps the two editors' buttons apart: this one yields keys such as
    // "externalFileFormat-0". Reusing a base would give two buttons the same key.
    edit_file_rows(ui, tokens, "externalFile", settings.external_file);
    hint(ui, tokens,
         "Edit in Other Editor (⌥⌘E) opens the copy in this application (an app name on macOS, a program path elsewhere).");
    hint(ui, tokens,
         "To hand this editor the original file itself instead (the raw, without a copy: DxO PhotoLab, for example), right-click a photo → Edit In → Open Original in Other Editor (RAW, no copy).");
}

}  // namespace

// The language row comes first because it sets the language the rows after it are translated into.
// Moved further down, it would leave the rows above it in the old language for one frame.
void general_tab(const SettingsScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    language_row(scope, ui, tokens);
    library_rows(scope, ui, tokens);
    culling_rows(scope, ui, tokens);
    editor_rows(scope, ui, tokens);
}

}  // namespace zorva::ui::panels::settings
