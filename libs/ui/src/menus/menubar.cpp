/*
 * Builds the menu bar as a tree of MenuNode and turns such trees into JSON. menu_bar() drops the
 * entries that LEFT_OUT names or host_supports() rejects, wraps the rest in Kept and hands
 * top_menu() those of one title at a time. top_menu() follows layout() first and then appends what
 * the layout did not place, while submenu_children() joins the nodes of expanded() with matching
 * entries. The shared used flag keeps a placed entry from coming back as a leftover. tidy() runs
 * last, so the steps before it may push separators freely and leave submenus empty.
 */
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/menus/menubar.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "menubar_parts.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menus.h"

namespace zorva::ui::menubar {

namespace {

// menu_bar() walks this in order and adds a row for every title, even one whose menu comes out
// empty. An entry whose first menu name is not listed here lands nowhere.
constexpr std::array<std::string_view, 6> TITLES{"File", "Edit", "View", "Photo", "Window", "Help"};

// Commands the menus never show as items: their choices live in submenus of their own.
constexpr std::string_view LEFT_OUT[] = {"photo.rate",  "photo.flag",   "photo.pick",     "photo.label",
                                         "photo.reject", "photo.unflag", "library.sort",   "album.create",
                                         "preset.create", "library.import", "library.shuffle", "album.addPhotos"};

struct Kept {
    menus::MenuEntry entry;
    // Set once the entry has a place. Entries holds pointers, so a mark made while building a
    // submenu is seen by the top-level pass too.
    bool used = false;
};

// The kept entries of one top-level menu, in entry order.
using Entries = std::vector<Kept*>;

// Dynamic nodes come first, then the unused entries whose path is exactly {top, name}, and last,
// behind a separator, those whose label ends in "…". A name that expanded() does not know simply
// starts from an empty list.
std::vector<MenuNode> submenu_children(ZorvaApp& app, const Entries& entries, std::string_view name) {
    std::vector<MenuNode> out = expanded(app, name).value_or(std::vector<MenuNode>{});
    std::vector<MenuNode> ellipsis;
    for (Kept* k : entries) {
        if (k->used || k->entry.menu.size() != 2 || k->entry.menu[1] != name) continue;
        k->used = true;
        (k->entry.label.ends_with("…") ? ellipsis : out).push_back(node(app, k->entry));
    }
    if (!ellipsis.empty()) {
        out.push_back(MenuNode::separator());
        std::ranges::move(ellipsis, std::back_inserter(out));
    }
    return out;
}

std::vector<MenuNode> top_menu(ZorvaApp& app, const Entries& entries, std::string_view top) {
    std::vector<MenuNode> out, tail;
    out.reserve(layout(top).size() + entries.size() + 2);
    // A layout line is "---" for a separator, "@Name" for a submenu, or else a command id.
    for (std::string_view line : layout(top)) {
        if (line == "---") {
            out.push_back(MenuNode::separator());
        } else if (line.starts_with('@')) {
            out.push_back(MenuNode::submenu(NodeText::borrowed(line.substr(1)), submenu_children(app, entries, line.substr(1))));
        } else {
            // The search is by id alone, so the layout can put an entry at the top level even when
            // its own path names a submenu. An id that was filtered out earlier is skipped.
            const auto it = std::ranges::find_if(entries, [&](const Kept* k) { return k->entry.id == line; });
            if (it == entries.end()) continue;
            (*it)->used = true;
            ((*it)->entry.id == "app.quit" ? tail : out).push_back(node(app, (*it)->entry));
        }
    }
    // Sets the leftovers apart from the laid-out part; tidy() removes it when nothing follows.
    out.push_back(MenuNode::separator());
    // Submenu names are collected once each, in order of first use, so that leftover submenus come
    // after the leftover plain items.
    std::vector<std::string_view> names;
    for (Kept* k : entries) {
        if (k->used) continue;
        if (k->entry.menu.size() == 1) {
            k->used = true;
            (k->entry.id == "app.quit" ? tail : out).push_back(node(app, k->entry));
        } else if (std::ranges::find(names, k->entry.menu[1]) == names.end()) {
            names.push_back(k->entry.menu[1]);
        }
    }
    for (std::string_view name : names)
        out.push_back(MenuNode::submenu(NodeText::borrowed(name), submenu_children(app, entries, name)));
    if (!tail.empty()) {
        out.push_back(MenuNode::separator());
        std::ranges::move(tail, std::back_inserter(out));
    }
    return tidy(std::move(out));
}

}  // namespace

MenuNode MenuNode::submenu(NodeText label, std::vector<MenuNode> children) {
    MenuNode out;
    out.kind = Kind::submenu;
    out.label = std::move(label);
    out.children = std::move(children);
    return out;
}

// Takes params as finished JSON text and the id as borrowed text; item() is the variant that hands
// over its own string for the id.
MenuNode parts::lasting_item(std::string_view lasting_id, std::optional<std::string> params, NodeText label,
                             std::optional<std::string> shortcut, bool enabled, std::optional<bool> checked) {
    MenuNode out;
    out.kind = MenuNode::Kind::item;
    out.id = NodeText::borrowed(lasting_id);
    out.params = std::move(params);
    out.label = std::move(label);
    out.shortcut = std::move(shortcut);
    out.enabled = enabled;
    out.checked = checked;
    return out;
}

// Null params become no params at all, whereas an empty object is not null and is kept as text.
MenuNode item(std::string_view id, const nlohmann::json& params, NodeText label,
              std::optional<std::string> shortcut, bool enabled, std::optional<bool> checked) {
    MenuNode out = parts::lasting_item({}, params.is_null() ? std::nullopt : std::optional(zorva::json::dump_text(params)),
                                       std::move(label), std::move(shortcut), enabled, checked);
    out.id = std::string(id);
    return out;
}

// With params {"rating":3} the key of "library.selectBy" is library.selectBy|{"rating":3}; without
// params it is the bare id. Items that share a command thus differ by their params.
std::string MenuNode::key(std::string_view id, const std::optional<std::string>& params) {
    return params ? std::string(id) + "|" + *params : std::string(id);
}

nlohmann::json MenuNode::to_json() const {
    nlohmann::json out = nlohmann::json::object();
    switch (kind) {
        case Kind::separator: out["kind"] = "separator"; break;
        case Kind::submenu: {
            out["kind"] = "submenu";
            out["label"] = std::string(label);
            auto& list = out["children"] = nlohmann::json::array();
            for (const auto& child : children) list.push_back(child.to_json());
            break;
        }
        case Kind::item:
            out["kind"] = "item";
            out["id"] = std::string(id);
            // Params are held as text and parsed back here, so the output nests real JSON instead
            // of a quoted string. Params, shortcut and checked are left out when unset.
            if (params) out["params"] = zorva::json::parse_text(*params);
            out["label"] = std::string(label);
            if (shortcut) out["shortcut"] = *shortcut;
            out["enabled"] = enabled;
            if (checked) out["checked"] = *checked;
            break;
    }
    return out;
}

nlohmann::json tree_json(const Tree& tree) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [title, nodes] : tree) {
        nlohmann::json children = nlohmann::json::array();
        for (const auto& node : nodes) children.push_back(node.to_json());
        out.push_back({{"label", title}, {"children", std::move(children)}});
    }
    return out;
}

bool host_supports(const ViewScope& scope, std::string_view id) {
    auto& session = scope.session;
    // Looks at a copy of the selection plus the active photo. One deleted photo among several is
    // enough, which hides "photo.delete" and shows "photo.restore"; with no targets the answer is
    // false.
    const auto any_deleted = [&] {
        auto targets = session.library.view.selection;
        if (auto active = session.active()) targets.push_back(*active);
        return std::ranges::any_of(targets, [&](auto photo) {
            const auto* record = session.library.catalog.find_photo(photo);
            return record && record->deleted;
        });
    };
    using Kind = engine::view::LibrarySource::Kind;
    if (id == "photo.delete") return !any_deleted();
    if (id == "photo.restore" || id == "photo.deletePermanently") return any_deleted();
    if (id == "album.removePhotos") {
        // Needs an existing plain album as the source: a folder, a smart album or an id the
        // catalog does not find hides the item.
        const auto album_id = session.library.view.source.album_id();
        const auto* album = album_id ? session.library.catalog.album(*album_id) : nullptr;
        return album && !album->folder && !album->smart && !any_deleted();
    }
    if (id == "library.emptyRecentlyDeleted") return session.library.view.source.kind == Kind::RecentlyDeleted;
    // The platform services of this program carry no library back-up or restore.
    if (id == "file.backupLibrary" || id == "file.restoreLibrary") return false;
    return true;
}

// Drops separators at the start, at the end and next to one another, and submenus left without
// children. Children are tidied before the emptiness test, so a submenu holding nothing but
// separators goes too.
std::vector<MenuNode> tidy(std::vector<MenuNode> nodes) {
    // In place: the kept nodes move down over the dropped ones.
    std::size_t kept = 0;
    for (auto& n : nodes) {
        if (n.kind == MenuNode::Kind::submenu) {
            n.children = tidy(std::move(n.children));
            if (n.children.empty()) continue;
        } else if (n.kind == MenuNode::Kind::separator) {
            if (kept == 0 || nodes[kept - 1].kind == MenuNode::Kind::separator) continue;
        }
        // kept never runs ahead of n, so no unread node is overwritten; the test avoids moving a
        // node onto itself.
        if (&nodes[kept] != &n) nodes[kept] = std::move(n);
        ++kept;
    }
    while (kept > 0 && nodes[kept - 1].kind == MenuNode::Kind::separator) --kept;
    nodes.resize(kept);
    return nodes;
}

Tree menu_bar(ZorvaApp& app) { return menu_bar(app, menus::menu_entries(app)); }

Tree menu_bar(ZorvaApp& app, std::vector<menus::MenuEntry> entries) {
    std::vector<Kept> kept;
    kept.reserve(entries.size());
    for (auto& entry : entries)
        if (std::ranges::find(LEFT_OUT, entry.id) == std::end(LEFT_OUT) && host_supports(app, entry.id))
            kept.push_back({std::move(entry)});
    Tree tree;
    for (std::string_view title : TITLES) {
        // These pointers into kept stay valid because kept no longer grows once this loop starts.
        Entries of_title;
        for (Kept& k : kept)
            if (!k.entry.menu.empty() && k.entry.menu[0] == title) of_title.push_back(&k);
        tree.emplace_back(std::string(title), top_menu(app, of_title, title));
    }
    return tree;
}

}  // namespace zorva::ui::menubar
