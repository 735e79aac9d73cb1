// Dragging in the Keyword List: a keyword onto another (moved inside it) or onto the header
// (moved to the top level), with the chip that follows the pointer, and photos from the grid
// dropped on a keyword, which they then carry.

#include "panels/right/keyword_drag.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::keyword_list {
namespace {

namespace kw = catalog::keywords;
using kit::Rect;
using nlohmann::json;

// In the order of i18n::Locale: the keyword, the number of photos that had it not, "s".
constexpr std::array<std::string_view, i18n::Locale::COUNT> ADDED_KEYWORD = {
    "Added “{path}” to {n} photo{s}",           // en
    "已将“{path}”添加到 {n} 张照片",            // zh-Hans
    "已將「{path}」加入 {n} 張照片",            // zh-Hant
    "{n}枚の写真に「{path}」を追加しました",    // ja
    "“{path}” adicionada a {n} foto{s}",        // pt-BR
    "“{path}” añadida a {n} foto{s}",           // es
    "„{path}“ zu {n} Foto{s} hinzugefügt",      // de
    "«{path}» добавлено к фото: {n}",           // ru
    "« {path} » ajouté à {n} photo{s}",         // fr
    "«{path}» додано до фото: {n}",             // uk
    "Dodano „{path}” do zdjęć: {n}",            // pl
    "„{path}“ přidáno k fotografiím: {n}",      // cs
    "“{path}” aggiunta a {n} foto",             // it
    "Added “{path}” to {n} photo{s}",           // ka
};

bool released_any(const kit::Input& input) {
    return std::ranges::any_of(input.pointer_events(), [](const kit::PointerEvent& e) { return !e.pressed; });
}

// Within the part of `rect` the list shows, and no popup or window above the list.
bool pointer_over(kit::Ui& ui, Rect rect) {
    const auto pointer = ui.ctx().input().pointer();
    return pointer && rect.intersect(ui.painter().clip_rect()).contains(*pointer) && kit::pointer_on_current_layer();
}

void outline(kit::Ui& ui, Rect r) { ui.painter().rect_stroke(r, 4, {1.5f, theme::tokens(ui.ctx()).accent}); }

// Photos dropped on the keyword at `path`: given to them all, counted by those that had it not.
void drop_photos(const ViewScope& scope, std::string_view path) {
    const auto ids = std::exchange(scope.state.runtime.library.dragged, {});
    const auto& catalog = scope.session.library.catalog;
    const auto fresh = std::ranges::count_if(ids, [&](std::uint64_t id) {
        const auto photo = catalog.photo(catalog::model::PhotoId{id});
        return photo && std::ranges::none_of(photo->meta.keywords,
                                             [&](const std::string& k) { return kw::same(kw::clean(k), path); });
    });
    const auto done = scope.commands.run_typed("photo.setMeta", json{{"ids", ids}, {"addKeywords", {path}}});
    scope.commands.toast_for(done ? added_text_in(i18n::language(), path, static_cast<std::uint64_t>(fresh)) : done.error().message,
                  toast::SHORT_SECONDS);
}

}  // namespace

std::string added_text_in(i18n::Locale language, std::string_view path, std::uint64_t n) {
    return fmt::format(fmt::runtime(ADDED_KEYWORD[static_cast<std::size_t>(language)]), fmt::arg("path", shown_path(path)),
                       fmt::arg("n", n), fmt::arg("s", n == 1 ? "" : "s"));
}

void header_drop(const ViewScope& scope, kit::Ui& ui, Rect header) {
    const auto& dragged = scope.state.runtime.dragged_keyword;
    if (!dragged || !pointer_over(ui, header)) return;
    outline(ui, Rect{{header.min.x + 16, header.min.y + 6}, {header.max.x - 16, header.max.y - 6}});
    if (released_any(ui.ctx().input())) drop_keyword(scope, ui.ctx(), std::string(*dragged), std::nullopt);
}

void row_drag(const ViewScope& scope, kit::Ui& ui, const kit::Response& response, const Row& r) {
    auto& runtime = scope.state.runtime;
    if (response.drag_started()) runtime.dragged_keyword = r.path;
    if (!runtime.dragged_keyword && runtime.library.dragged.empty()) return;
    // A keyword goes neither onto itself nor inside its own branch.
    if (runtime.dragged_keyword && kw::is_under(r.path, *runtime.dragged_keyword)) return;
    const Rect rect = response.rect;
    if (!pointer_over(ui, rect)) return;
    const Rect mark{{rect.min.x + 16, rect.min.y + 1}, {rect.max.x - 16, rect.max.y - 1}};
    outline(ui, mark);
    widgets::register_widget(ui.ctx(), "keywordDrop:", r.path, mark);
    if (!released_any(ui.ctx().input())) return;
    if (runtime.dragged_keyword)
        drop_keyword(scope, ui.ctx(), std::string(*runtime.dragged_keyword), r.path);
    else
        drop_photos(scope, r.path);
}

void drop_keyword(const ViewScope& scope, kit::Context& ctx, std::string_view dragged_path, std::optional<std::string> target) {
    // The path may be the state's own, which is cleared first.
    const std::string dragged(dragged_path);
    scope.state.runtime.dragged_keyword.reset();
    const auto& catalog = scope.session.library.catalog;
    const std::string_view leaf = kw::last_level(dragged);
    std::optional<std::string> parent;
    std::string moved(leaf);
    if (target) {
        parent = kw::keyword_path(catalog, *target).value_or(*target);
        if (kw::is_under(*parent, dragged)) return;
        moved = fmt::format("{}|{}", *parent, leaf);
    }
    if (kw::same(moved, dragged)) return;
    if (kw::has_keyword(catalog, moved)) {
        scope.state.dialog = state::Dialog(state::dialogs::MergeKeyword{dragged, parent});
        return;
    }
    const auto done = scope.commands.run_typed("keyword.move", json{{"keyword", dragged}, {"parent", parent ? json(*parent) : json(nullptr)}});
    if (!done) {
        scope.commands.toast_for(done.error().message, toast::SHORT_SECONDS);
        return;
    }
    follow(scope, dragged, moved);
    ctx.request_repaint();
}

void drag_feedback(const ViewScope& scope, kit::Context& ctx) {
    auto& dragged = scope.state.runtime.dragged_keyword;
    if (!dragged) return;
    const kit::Input& input = ctx.input();
    if (released_any(input) || input.key_pressed(GLFW_KEY_ESCAPE) || !input.any_down()) {
        dragged.reset();
        return;
    }
    if (const auto pointer = input.pointer()) widgets::drag_chip(ctx, *pointer, kw::last_level(*dragged), "drag-keyword");
}

}  // namespace zorva::ui::panels::keyword_list
