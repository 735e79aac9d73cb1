// The bodies of Rename Keyword, Delete Keyword and the two Merge Keywords dialogs: the
// question or note of each, the one field of those that take a name, and the keyword
// suggestions of the list merge.

#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/texts.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

// Draws the contents of four keyword dialogs and reports back whether a text field was submitted;
// the two bodies without a field return false. Typed names go straight into the dialog's state,
// and the renaming, deleting or merging itself is not done here. The photo count for renaming and
// the merge suggestions come through scope.caches, which is given the catalog along with what was
// asked.
constexpr std::size_t MERGE_SUGGESTIONS = 12;

}  // namespace

bool rename_keyword_body(const DialogScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::RenameKeyword& d) {
    // Kept in a variable so that the note below is still drawn in the draw that submits.
    const bool submitted = dialog_field(ui, "field:keywordName", d.name, i18n::tr("New name"));
    // Counted again only when the library changes.
    const std::uint64_t photos = scope.caches.dialog_count(scope.session.library.catalog, "renameKeyword\x1f" + d.keyword,
                                                         [&] { return keyword_list::delete_dialog(scope, d.keyword).photos; });
    // The count belongs to the keyword being renamed, not to the name being typed, so editing the
    // field doesn't ask for another count.
    ui.label(rename_keyword_text(i18n::language(), d.keyword, photos), tokens.text_weak);
    return submitted;
}

bool delete_keyword_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::DeleteKeyword& d) {
    ui.label(delete_keyword_text(i18n::language(), keyword_list::shown_path(d.keyword)), tokens.text);
    // The number comes with the dialog's state and is not counted here. Zero gets a sentence of
    // its own in the weaker colour.
    if (d.photos > 0)
        ui.label(keyword_taken_off_text(i18n::language(), d.photos), tokens.text);
    else
        ui.label(i18n::tr("No photo has it; the keywords below it go too."), tokens.text_weak);
    // There is no field here, so nothing can be submitted from the body.
    return false;
}

bool move_merge_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::MergeKeyword& d) {
    const std::string_view leaf = catalog::keywords::last_level(d.keyword);
    // Held in a local because the optional view passed below points into it; a view of a temporary
    // made inside the conditional would dangle.
    const std::string parent = d.target ? keyword_list::shown_path(*d.target) : std::string();
    // Without a target the text gets nullopt, which keeps that case apart from a parent with an
    // empty name.
    ui.label(move_merge_text(i18n::language(), leaf, d.target ? std::optional<std::string_view>(parent) : std::nullopt),
             tokens.text);
    ui.label(i18n::tr("Their photos and the keywords below them come together under one keyword."), tokens.text_weak);
    return false;
}

bool merge_keywords_body(const DialogScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::MergeKeywords& d) {
    ui.label(merge_list_text(i18n::language(), d.keywords), tokens.text);
    const bool submitted = dialog_field(ui, "field:keywordInto", d.target, i18n::tr("Keyword"));
    // Asked after the field is drawn, so the suggestions follow the text as this draw leaves it.
    const auto offered = scope.caches.suggestions(scope.session.library.catalog, d.keywords, d.target, MERGE_SUGGESTIONS);
    // With nothing to offer, a submission from the field still has to reach the caller.
    if (!offered || offered->empty()) return submitted;
    ui.horizontal_wrapped([&](kit::Ui& row) {
        // The limit is checked here too, so at most 12 buttons appear, registered with the
        // suffixes 0 to 11.
        for (std::size_t i = 0; i < offered->size() && i < MERGE_SUGGESTIONS; ++i) {
            const kit::Response r = row.button((*offered)[i]);
            widgets::register_widget(ui.ctx(), "button:keywordSuggestion-", std::to_string(i), r.rect);
            if (!r.clicked()) continue;
            // A click only fills the field. It doesn't count as a submission, so `submitted` stays
            // as the field left it.
            d.target = (*offered)[i];
            // The field's edit under way would keep its own copy of the text.
            kit::end_text_edit(text_field::field_id("field:keywordInto"));
        }
    });
    return submitted;
}

}  // namespace zorva::ui::panels::dialogs
