// The Lightroom dialogs' bodies: the catalog import's result, and the question asked when a
// folder opened as a library holds a Lightroom Classic catalog.

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/texts/system_errors.h"

namespace zorva::ui::panels::dialogs {

bool lightroom_result_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::LightroomImport& d) {
    ui.label(d.heading, tokens.text);
    ui.add_space(8);
    if (d.destination) {
        ui.label(i18n::tr("Destination library"), tokens.text);
        ui.label(*d.destination, tokens.text);
        ui.label(i18n::tr("Lightroom catalogs import into the open library; no separate catalog folder is created."),
                 tokens.text);
    } else {
        ui.label(i18n::tr("These photos are only in memory. Open a library on disk and import the catalog again to save them."),
                 tokens.text);
    }
    // A note may carry what the engine or the system said.
    for (const auto& line : d.summary) ui.label(texts::in_words(line), tokens.text);
    return false;
}

bool lightroom_catalog_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::LightroomCatalog& d) {
    ui.label(i18n::tr("This is a Lightroom catalog, not a Kelvara Zorva library. Import it into a Kelvara Zorva library instead?"),
             tokens.text);
    ui.label(d.text ? *d.text : d.path, tokens.text_weak);
    ui.label(i18n::tr("The import reads the catalog without changing it and adds its photos, edits, keywords and collections to the library open now."),
             tokens.text_weak);
    return false;
}

}  // namespace zorva::ui::panels::dialogs
