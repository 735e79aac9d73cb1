// The context menu of a Keyword List row: the keyword forms, the default parent, giving the
// keyword to the selection or taking it away, its photos, and the list's clean-up.

#include <array>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::keyword_list {
namespace {

namespace kw = catalog::keywords;
using i18n::tr;
using nlohmann::json;

// In the order of i18n::Locale: the keyword's levels joined by " › ".
constexpr std::array<std::string_view, i18n::Locale::COUNT> CREATE_INSIDE = {
    "Create Keyword Tag Inside “{}”…",                // en
    "在“{}”内创建关键字标签…",                        // zh-Hans
    "在「{}」內建立關鍵字標籤…",                      // zh-Hant
    "「{}」内にキーワードタグを作成…",                // ja
    "Criar tag de palavra-chave dentro de “{}”…",     // pt-BR
    "Crear etiqueta de palabra clave dentro de “{}”…",  // es
    "Stichwort-Tag in „{}“ erstellen…",               // de
    "Создать ключевое слово внутри «{}»…",            // ru
    "Créer un mot-clé dans « {} »…",                  // fr
    "Створити ключове слово всередині «{}»…",         // uk
    "Utwórz słowo kluczowe w „{}”…",                  // pl
    "Vytvořit klíčové slovo uvnitř „{}“…",            // cs
    "Crea tag parola chiave in “{}”…",                // it
    "Create Keyword Tag Inside “{}”…",                // ka
};

}  // namespace

// The entries are drawn and acted on in one go: item returns true in the frame its entry is
// chosen, and the statement beside it then opens a form or runs a command.
void menu(const ViewScope& scope, kit::Ui& ui, std::string_view path_in, std::span<const catalog::model::PhotoId> ids) {
    const std::string path(path_in);
    // Draws one entry and reports whether it was chosen. The response is kept outside the scope so
    // that it can be read after the scope, and with it the disabled state, has ended. The enabled
    // flag is tested again here, and the menu is closed before the caller acts.
    const auto item = [&](std::string_view key, std::string_view label, bool enabled) {
        kit::Response r;
        ui.scope([&](kit::Ui& s) {
            s.set_enabled(enabled);
            r = s.selectable(false, label);
        });
        widgets::register_widget(ui.ctx(), "keywordMenu:", key, r.rect);
        const bool chosen = enabled && (r.clicked() || r.activated());
        if (chosen) kit::close_current_menu();
        return chosen;
    };
    const auto run = [&](std::string_view id, json params) { (void)scope.commands.run_for_user(id, std::move(params)); };

    if (item("create", fmt::format(fmt::runtime(CREATE_INSIDE[static_cast<std::size_t>(i18n::language())]), shown_path(path)),
             true)) {
        // The form starts from its usual values; the parent and the inside flag are then set for
        // this row, whatever create_dialog chose.
        auto tag = create_dialog(scope);
        tag.parent = path;
        tag.inside = true;
        scope.state.dialog = state::Dialog(std::move(tag));
    }
    if (item("edit", tr("Edit Keyword Tag…"), true)) scope.state.dialog = state::Dialog(edit_dialog(scope, path));
    const auto parent = kw::default_keyword_parent(scope.session.library.catalog);
    // The entry is a toggle. On the keyword that is the default parent already it shows a tick and
    // sends null, which takes the place of the path; on another keyword it sends that path.
    const bool is_default = parent && kw::same(*parent, path);
    const std::string_view inside = tr("Put New Keywords Inside This Keyword");
    if (item("defaultParent", is_default ? "\u2713 " + std::string(inside) : std::string(inside), true))
        run("keyword.setDefaultParent", json{{"keyword", is_default ? json(nullptr) : json(path)}});
    widgets::menu_separator(ui);
    // The ids decide no more than whether the entry is enabled. They are not sent with the
    // command, unlike a drop from the grid, which names its photos.
    if (item("add", tr("Add to Selected Photos"), !ids.empty())) run("photo.setMeta", json{{"addKeywords", {path}}});
    if (item("remove", tr("Remove from Selected Photos"), !ids.empty()))
        run("photo.setMeta", json{{"removeKeywords", {path}}});
    if (item("show", tr("Show Photos with Keyword"), true)) {
        // The filter is set after the switch to all photos, the same order as the row's show
        // button.
        left::browse_all_photos(scope, true);
        run("library.filter", json{{"keyword", path}});
    }
    widgets::menu_separator(ui);
    // Purging runs its command straight away, while deleting first opens a form.
    if (item("purge", tr("Purge Unused Keywords"), true)) run("keyword.purgeUnused", json::object());
    if (item("delete", tr("Delete Keyword…"), true)) scope.state.dialog = state::Dialog(delete_dialog(scope, path));
}

}  // namespace zorva::ui::panels::keyword_list
