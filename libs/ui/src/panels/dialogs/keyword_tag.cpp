// The form of the Create and Edit Keyword Tag dialogs.

#include <string>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {
namespace {

using i18n::tr;

// `hint` is translated already.
bool keyword_field(kit::Ui& ui, std::string_view key, std::string& text, std::string_view hint, bool focus) {
    text_field::TextField field{.key = key, .text = &text};
    field.hint(hint);
    field.label(hint);
    field.desired_width = ui.available_width();
    field.take_focus = focus;
    return field.show(ui).outcome == text_field::FieldOutcome::Submitted;
}

// `label` is translated already.
void tick(kit::Ui& ui, std::string_view name, std::string_view label, bool& value) {
    if (const auto ticked = widgets::check_box(ui, name, label, value, {}, false)) value = *ticked;
}

}  // namespace

bool keyword_tag_body(kit::Ui& ui, state::dialogs::KeywordTag& d, bool opening) {
    bool submitted = keyword_field(ui, "field:keywordName", d.name, tr("Keyword Name"), opening);
    submitted = keyword_field(ui, "field:keywordSynonyms", d.synonyms, tr("Synonyms, separated by commas"), false) || submitted;
    ui.add_space(4);
    if (!d.editing && d.parent)
        tick(ui, "checkbox:keywordInside", std::string(tr("Put inside")) + " “" + keyword_list::shown_path(*d.parent) + "”", d.inside);
    tick(ui, "checkbox:keywordIncludeOnExport", tr("Include on Export"), d.include_on_export);
    tick(ui, "checkbox:keywordExportContaining", tr("Export Containing Keywords"), d.export_containing);
    tick(ui, "checkbox:keywordExportSynonyms", tr("Export Synonyms"), d.export_synonyms);
    tick(ui, "checkbox:keywordPerson", tr("Person"), d.person);
    if (!d.editing) tick(ui, "checkbox:keywordAddToSelected", tr("Add to Selected Photos"), d.add_to_selected);
    return submitted;
}

}  // namespace zorva::ui::panels::dialogs
