// The form of the Create and Edit Keyword Tag dialogs.

#include <string>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {
namespace {

// `hint` is translated already.
bool keyword_field(kit::Ui& ui, std::string_view key, std::string& text, std::string_view hint, bool focus) {
    // Holds a pointer to the caller's string, so typing changes the dialog's state in place.
    text_field::TextField field{.key = key, .text = &text};
    field.hint(hint);
    field.label(hint);
    field.desired_width = ui.available_width();
    // Passed on from the caller, so that just one field of the form asks for the focus.
    field.take_focus = focus;
    return field.show(ui).outcome == text_field::FieldOutcome::Submitted;
}

// `label` is translated already.
void tick(kit::Ui& ui, std::string_view name, std::string_view label, bool& value) {
    // `value` is written only when check_box hands a result back; otherwise it keeps its state.
    if (const auto ticked = widgets::check_box(ui, name, label, value, {}, false)) value = *ticked;
}

}  // namespace

// Serves both creating and editing, told apart by d.editing. Edits go straight into `d`, and the
// return value says whether either text field was submitted.
bool keyword_tag_body(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::KeywordTag& d,
                      bool opening) {
    ui.label(i18n::tr("Keyword Name"), tokens.text_weak);
    bool submitted = keyword_field(ui, "field:keywordTagName", d.name, i18n::tr("Keyword Name"), opening);
    ui.add_space(4);
    ui.label(i18n::tr("Synonyms"), tokens.text_weak);
    // The field is drawn on the left of the || so that a submission in the name field doesn't skip
    // it for that draw.
    submitted =
        keyword_field(ui, "field:keywordSynonyms", d.synonyms, i18n::tr("Separated by commas"), false) || submitted;
    ui.add_space(6);
    // Where the keyword goes and which photos get it are asked only when creating. Without a
    // parent the first box is left out and d.inside stays as it was.
    if (!d.editing) {
        if (d.parent)
            tick(ui, "check:keywordInside", std::string(i18n::tr("Put inside")) + " “" + keyword_list::shown_path(*d.parent) + "”",
                 d.inside);
        // Nothing to add the keyword to without a selection.
        ui.scope([&](kit::Ui& row) {
            // The scope confines the disabling to this one box; set on `ui` itself, it would also
            // reach the options below.
            row.set_enabled(!scope.session.library.view.selection.empty());
            tick(row, "check:keywordAddToSelected", i18n::tr("Add to Selected Photos"), d.add_to_selected);
        });
        ui.add_space(4);
    }
    ui.label(i18n::tr("Keyword Tag Options"), tokens.text_weak);
    // These four options are shown in both modes, and each writes its own flag without affecting
    // the others.
    tick(ui, "check:keywordIncludeOnExport", i18n::tr("Include on Export"), d.include_on_export);
    tick(ui, "check:keywordExportContaining", i18n::tr("Export Containing Keywords"), d.export_containing);
    tick(ui, "check:keywordExportSynonyms", i18n::tr("Export Synonyms"), d.export_synonyms);
    tick(ui, "check:keywordPerson", i18n::tr("Person"), d.person);
    return submitted;
}

}  // namespace zorva::ui::panels::dialogs
