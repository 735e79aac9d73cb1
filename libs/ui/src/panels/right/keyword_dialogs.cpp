// The forms the Keyword List opens: a new keyword (inside the selected one or the default
// parent), an existing keyword's name and attributes, and the delete confirmation's count.

#include <string>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::keyword_list {
namespace {

namespace kw = catalog::keywords;

// The listed path the text stands for, else the text.
std::string target_of(const catalog::Catalog& catalog, std::string_view path) {
    auto found = kw::keyword_path(catalog, path);
    return found ? std::move(*found) : std::string(path);
}

}  // namespace

state::dialogs::KeywordTag create_dialog(const ViewScope& scope) {
    const auto& catalog = scope.session.library.catalog;
    const auto& selected = scope.state.runtime.keyword_list_selected;
    state::dialogs::KeywordTag tag;
    tag.parent = selected && kw::has_keyword(catalog, *selected) ? selected : kw::default_keyword_parent(catalog);
    tag.inside = tag.parent.has_value();
    return tag;
}

state::dialogs::KeywordTag edit_dialog(const ViewScope& scope, std::string_view path) {
    const auto& catalog = scope.session.library.catalog;
    const std::string target = target_of(catalog, path);
    const kw::KeywordInfo info = kw::keyword_info(catalog, target).value_or(kw::KeywordInfo{});
    state::dialogs::KeywordTag tag;
    tag.name = std::string(kw::last_level(target));
    for (const auto& synonym : info.synonyms) tag.synonyms += (tag.synonyms.empty() ? "" : ", ") + synonym;
    tag.editing = target;
    tag.include_on_export = info.include_on_export;
    tag.export_containing = info.export_containing;
    tag.export_synonyms = info.export_synonyms;
    tag.person = info.person;
    return tag;
}

state::dialogs::DeleteKeyword delete_dialog(const ViewScope& scope, std::string_view path) {
    const auto& catalog = scope.session.library.catalog;
    state::dialogs::DeleteKeyword form{target_of(catalog, path), 0};
    for (const auto& [id, photo] : catalog.photos()) {
        if (!photo || photo->deleted || photo->local) continue;
        for (const auto& k : photo->meta.keywords)
            if (kw::is_under(k, form.keyword)) {
                ++form.photos;
                break;
            }
    }
    return form;
}

}  // namespace zorva::ui::panels::keyword_list
