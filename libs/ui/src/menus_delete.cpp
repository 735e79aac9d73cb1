// Removing photos from Recently Deleted for good: only after the user confirms.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/ui/app.h"
#include "zorva/ui/menus.h"
#include "zorva/ui/panels/dialogs.h"

namespace zorva::ui::menus {

// Keeps the selection's order and drops ids that the catalog does not know or whose photo is not
// marked deleted.
std::vector<catalog::model::PhotoId> deleted_selection(std::span<const catalog::model::PhotoId> selection,
                                                       const catalog::Catalog& catalog) {
    std::vector<catalog::model::PhotoId> out;
    for (const auto id : selection)
        if (const auto* photo = catalog.find_photo(id); photo && photo->deleted) out.push_back(id);
    return out;
}

// Nothing is removed here: the function only opens the question, and without a deleted photo in
// the selection it does nothing.
void confirm_delete_permanently(ZorvaApp& app) {
    const auto ids = deleted_selection(app.session.view.selection, app.session.catalog);
    if (ids.empty()) return;
    // The count sits inside the sentence, so the plural texts are literal format strings per
    // language: three photos give "Remove these 3 photos…".
    const std::string message =
        ids.size() == 1 ? std::string(i18n::tr("Remove this photo from the library permanently?"))
        : i18n::language() == i18n::Locale::Japanese
            ? fmt::format("これら{}枚の写真をライブラリから完全に削除しますか？", ids.size())
            : fmt::format("Remove these {} photos from the library permanently?", ids.size());
    // The ids are fixed when the question opens, so the list matches the count in the message even
    // if the selection changes afterwards.
    nlohmann::json list = nlohmann::json::array();
    for (const auto id : ids) list.push_back(id.value);
    panels::dialogs::confirm(app.state, "Delete Permanently", message,
                             "Edits, ratings and keywords are lost. The original files stay on disk.",
                             "Delete Permanently", "photo.deletePermanently", nlohmann::json{{"ids", std::move(list)}});
}

}  // namespace zorva::ui::menus
