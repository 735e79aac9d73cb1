/*
 * Keeps menus as plain nodes in a map, with no window system behind them. Each builder call stores
 * a node and hands back its handle, and append links nodes by writing the child's handle into the
 * parent. The setters change a node in place and count the call, while activate passes an id to
 * the hook as a click would. Lookups by id start at the installed bar, so a tree that isn't
 * installed stays invisible to find.
 */
#include "zorva/app/menu_facility.h"

#include <functional>

namespace zorva::app::native_menu {

Handle MemoryMenus::add(Node node) {
    // Handles count up and a released one isn't handed out again, so an old handle can't come to
    // mean a newer node.
    const Handle handle = next_++;
    nodes_.emplace(handle, std::move(node));
    return handle;
}

Handle MemoryMenus::menu_bar() { return add({.kind = Kind::menu_bar}); }

Handle MemoryMenus::submenu(std::string text, bool enabled) {
    return add({.kind = Kind::submenu, .text = std::move(text), .enabled = enabled});
}

Handle MemoryMenus::item(std::string id, std::string text, bool enabled, std::optional<Accelerator> accelerator) {
    return add({.kind = Kind::item, .id = std::move(id), .text = std::move(text), .enabled = enabled,
                .accelerator = std::move(accelerator)});
}

Handle MemoryMenus::check_item(std::string id, std::string text, bool enabled, bool checked,
                               std::optional<Accelerator> accelerator) {
    return add({.kind = Kind::check_item, .id = std::move(id), .text = std::move(text), .enabled = enabled,
                .checked = checked, .accelerator = std::move(accelerator)});
}

Handle MemoryMenus::predefined(Predefined kind, std::string text) {
    return add({.kind = Kind::predefined, .predefined = kind, .text = std::move(text)});
}

void MemoryMenus::append(Handle menu, Handle child) { at(menu).children.push_back(child); }

void MemoryMenus::release(Handle menu_bar) {
    const std::function<void(Handle)> drop = [&](Handle handle) {
        auto found = nodes_.find(handle);
        if (found == nodes_.end()) return;
        // Copied first: erasing the node destroys its child list, which the loop below still
        // needs.
        const auto children = found->second.children;
        nodes_.erase(found);
        for (const Handle child : children) drop(child);
    };
    drop(menu_bar);
    // A remembered handle whose node is gone is cleared; otherwise find would start from it and
    // nodes_.at would throw.
    for (auto* kept : {&installed_, &window_menu_, &help_menu_})
        if (*kept && !nodes_.contains(**kept)) kept->reset();
}

void MemoryMenus::set_text(Handle item, std::string text) {
    at(item).text = std::move(text);
    ++changes_.text;
}

void MemoryMenus::set_enabled(Handle item, bool enabled) {
    at(item).enabled = enabled;
    ++changes_.enabled;
}

void MemoryMenus::set_checked(Handle item, bool checked) {
    at(item).checked = checked;
    ++changes_.checked;
}

bool MemoryMenus::checked(Handle item) const { return nodes_.at(item).checked; }

void MemoryMenus::set_accelerator(Handle item, std::optional<Accelerator> accelerator) {
    at(item).accelerator = std::move(accelerator);
    ++changes_.accelerator;
}

void MemoryMenus::activate(const std::string& id) const {
    if (hook_) hook_(id);
}

std::vector<Handle> MemoryMenus::find(std::string_view id) const {
    std::vector<Handle> out;
    const std::function<void(Handle)> walk = [&](Handle handle) {
        // Visits a parent before its children, so matches come out in menu order.
        const Node& node = nodes_.at(handle);
        if ((node.kind == Kind::item || node.kind == Kind::check_item) && node.id == id) out.push_back(handle);
        for (const Handle child : node.children) walk(child);
    };
    if (installed_) walk(*installed_);
    return out;
}

}  // namespace zorva::app::native_menu
