/*
 * Mirrors the app's menu tree in a native menu bar and keeps the two in step. Clicks arrive
 * through a hook that queues the item's key; update drains that queue, runs the commands, then
 * fetches a fresh tree. If the tree's structure string has changed the whole bar is rebuilt,
 * otherwise walk patches labels, enabled states and check marks in place. items_ ties each key to
 * its handle and to the values last given to the facility, and both paths rely on it. Accelerators
 * are withdrawn and restored as text focus and shortcut recording change, and the app is told
 * which shortcuts the menu holds.
 */
#include "zorva/app/native_menu.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/state/state.h"

namespace zorva::app::native_menu {

using ui::i18n::tr;
using ui::menubar::MenuNode;

namespace {

// The facility reads a single "&" as a mnemonic mark.
std::string doubled(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c;
        // "Cut & Paste" becomes "Cut && Paste", which shows as one ampersand.
        if (c == '&') out += '&';
    }
    return out;
}

// Shortcuts the in-window handler keeps even though a key equivalent could show them.
bool kept_in_window(std::string_view shortcut) {
    // Whole strings are compared, so "Delete" matches but "Cmd+Delete" doesn't. A match leaves the
    // item without an accelerator, which also keeps it out of the published set.
    return shortcut == "Cmd+Down" || shortcut == "Cmd+Up" || shortcut == "Delete" || shortcut == "X";
}

nlohmann::json params_value(const std::optional<std::string>& params) {
    if (!params) return nullptr;
    return zorva::json::parse_text_or_discarded(*params);
}

// Writes down only what walk can't patch: order, nesting, submenu labels, item keys, shortcuts,
// and whether an item is checkable at all. An item with key K, no check state and shortcut Cmd+N
// gives "KiCmd+N;". Item labels, enabled states and the check value itself are left out, so
// changing them doesn't cause a rebuild.
void encode(std::string& out, const std::vector<MenuNode>& nodes) {
    for (const auto& node : nodes) {
        switch (node.kind) {
            case MenuNode::Kind::separator: out += '-'; break;
            case MenuNode::Kind::submenu:
                out += '[';
                out += node.label;
                encode(out, node.children);
                out += ']';
                break;
            case MenuNode::Kind::item:
                out += MenuNode::key(node.id, node.params);
                out += node.checked ? 'c' : 'i';
                if (node.shortcut) out += *node.shortcut;
                break;
        }
        out += ';';
    }
}

}  // namespace

// Splits at each "+", collects modifiers in whatever order they come, and takes the last other
// token as the key: "Cmd+Shift+Z" gives COMMAND and SHIFT with "KeyZ". An empty key, as in "Cmd+",
// or one with no mapping below gives nullopt, and the item then shows no key equivalent.
std::optional<Accelerator> accelerator(std::string_view shortcut) {
    Accelerator out;
    std::optional<std::string_view> key;
    std::size_t start = 0;
    while (true) {
        const auto plus = shortcut.find('+', start);
        const std::string_view token = shortcut.substr(start, plus == std::string_view::npos ? plus : plus - start);
        if (token == "Cmd") {
            out.modifiers |= COMMAND;
        } else if (token == "Alt") {
            out.modifiers |= OPTION;
        } else if (token == "Ctrl") {
            out.modifiers |= CONTROL;
        } else if (token == "Shift") {
            out.modifiers |= SHIFT;
        } else {
            key = token;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (!key || key->empty()) return std::nullopt;
    const std::string_view k = *key;
    if (k.size() == 1) {
        const char c = k[0];
        // Letter case only picks the key: "Cmd+z" and "Cmd+Z" are the same accelerator, and Shift
        // has to be spelled out.
        if (c >= 'a' && c <= 'z') out.key = std::string("Key") + static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') out.key = std::string("Key") + c;
        else if (c >= '0' && c <= '9') out.key = std::string("Digit") + c;
        else if (c == '`') out.key = "Backquote";
        else if (c == '\\') out.key = "Backslash";
        else if (c == '[') out.key = "BracketLeft";
        else if (c == ']') out.key = "BracketRight";
        else if (c == ',') out.key = "Comma";
        else if (c == '=') out.key = "Equal";
        else if (c == '-') out.key = "Minus";
        else if (c == '\'') out.key = "Quote";
        else if (c == '/') out.key = "Slash";
        else return std::nullopt;
        return out;
    }
    static constexpr std::string_view FUNCTION_KEYS[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                         "F7", "F8", "F9", "F10", "F11", "F12"};
    for (const auto name : FUNCTION_KEYS) {
        if (k == name) {
            out.key = std::string(name);
            return out;
        }
    }
    // Enter counts only with a modifier; alone it gives nullopt.
    if (k == "Enter" && out.modifiers != 0) {
        out.key = "Enter";
        return out;
    }
    if (k == "Delete") {
        out.key = "Backspace";
        return out;
    }
    return std::nullopt;
}

// True as soon as one token is Ctrl, Cmd or a function key: "F5" and "Cmd+N" pass, "Shift+A" and
// "Alt+X" don't.
bool menu_delivers(std::string_view shortcut) {
    std::size_t start = 0;
    while (start <= shortcut.size()) {
        const auto plus = shortcut.find('+', start);
        const std::string_view token = shortcut.substr(start, plus == std::string_view::npos ? plus : plus - start);
        if (token == "Ctrl" || token == "Cmd") return true;
        // The length test keeps the plain letter F from passing as a function key.
        if (token.size() >= 2 && token[0] == 'F') {
            unsigned value = 0;
            bool digits = true;
            for (const char c : token.substr(1)) {
                if (c < '0' || c > '9') {
                    digits = false;
                    break;
                }
                // The cap keeps a long run of digits from overflowing, and since 1000 is above 255
                // a capped value still fails the test below.
                value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1000u);
            }
            if (digits && value <= 255) return true;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    return false;
}

// Shortcuts without Cmd or Ctrl yield to a focused text field, and so do the six editing ones.
// "F5" and "Cmd+C" yield; "Cmd+N" doesn't. The editing list is matched as written, so modifier
// order matters.
bool yields_to_text(std::string_view shortcut) {
    if (shortcut.find("Cmd") == std::string_view::npos && shortcut.find("Ctrl") == std::string_view::npos) return true;
    static constexpr std::string_view EDITING[] = {"Cmd+A", "Cmd+C", "Cmd+V", "Cmd+X", "Cmd+Z", "Cmd+Shift+Z"};
    for (const auto editing : EDITING)
        if (shortcut == editing) return true;
    return false;
}

// "F5" belongs to the menu until a text field has focus; "Cmd+N" belongs to it either way.
bool owned_by_menu(std::string_view shortcut, bool text_focus) {
    return menu_delivers(shortcut) && !(text_focus && yields_to_text(shortcut));
}

// The language code goes in first because titles are translated only while building: switching
// language changes this string and so forces a rebuild.
std::string structure_of(const ui::menubar::Tree& tree) {
    std::string out(ui::i18n::language().code());
    out += ';';
    for (const auto& [title, nodes] : tree) {
        out += title;
        encode(out, nodes);
    }
    return out;
}

NativeMenu::NativeMenu(Toolkit toolkit, std::shared_ptr<MenuFacility> facility, TreeOf tree_of)
    : toolkit_(std::move(toolkit)), facility_(std::move(facility)), tree_of_(std::move(tree_of)) {}

// menu_ is unset if rebuild never ran. Releasing the bar is meant to take the nodes below it too.
NativeMenu::~NativeMenu() {
    if (menu_) facility_->release(menu_);
}

std::unique_ptr<NativeMenu> NativeMenu::install(ui::ZorvaApp& app, Toolkit toolkit,
                                                std::shared_ptr<MenuFacility> facility, TreeOf tree_of) {
    std::unique_ptr<NativeMenu> menu(new NativeMenu(std::move(toolkit), std::move(facility), std::move(tree_of)));
    auto [sender, receiver] = preview::channel::make<std::string>();
    menu->events_ = std::move(receiver);
    // The hook only hands the id over: the command runs in the next frame's update.
    menu->facility_->set_event_hook([sender = std::move(sender), repaint = menu->toolkit_.repaint](std::string id) mutable {
        // Queued before the repaint is requested, so the frame it brings finds the id waiting.
        sender.send(std::move(id));
        if (repaint) repaint();
    });
    menu->rebuild(app);
    app.chrome().native_menu = true;
    return menu;
}

// Builds a complete new bar beside the old one and swaps them at the end. items_ is cleared at the
// start because its handles belong to the old bar and append_nodes fills it again.
void NativeMenu::rebuild(ui::ZorvaApp& app) {
    const auto tree = tree_of_(app);
    structure_ = structure_of(tree);
    const Handle old = menu_;
    menu_ = facility_->menu_bar();
    items_.clear();

    auto& f = *facility_;
    const auto append = [&f](Handle menu, Handle child) { f.append(menu, child); };
    const auto separator = [&f] { return f.predefined(Predefined::separator, ""); };
    const Handle application = f.submenu("Kelvara Zorva", true);
    append(application, f.item("app.about", doubled(tr("About Kelvara Zorva")), true, std::nullopt));
    append(application, separator());
    append(application, f.item("app.settings", doubled(tr("Settings…")), true, accelerator("Cmd+,")));
    append(application, separator());
    append(application, f.predefined(Predefined::services, std::string(tr("Services"))));
    append(application, separator());
    append(application, f.predefined(Predefined::hide, std::string(tr("Hide Kelvara Zorva"))));
    append(application, f.predefined(Predefined::hide_others, std::string(tr("Hide Others"))));
    append(application, f.predefined(Predefined::show_all, std::string(tr("Show All"))));
    append(application, separator());
    append(application, f.item("app.quit", doubled(tr("Quit Kelvara Zorva")), true, accelerator("Cmd+Q")));
    append(menu_, application);

    for (const auto& [title, nodes] : tree) {
        const Handle submenu = f.submenu(doubled(tr(title)), true);
        // Titles are compared untranslated; only the text handed to the facility goes through tr.
        if (title == "Window") {
            append(submenu, f.predefined(Predefined::minimize, std::string(tr("Minimize"))));
            append(submenu, f.predefined(Predefined::zoom, std::string(tr("Zoom"))));
            append(submenu, separator());
        }
        // About, Settings and Quit already sit in the application menu, so they are dropped here,
        // along with separators left dangling at the end: Open, separator, Quit becomes just Open.
        // Only the top level of each menu is filtered.
        std::vector<MenuNode> kept;
        for (const auto& node : nodes) {
            const bool in_application_menu = node.kind == MenuNode::Kind::item &&
                                             (node.id == "app.about" || node.id == "app.settings" || node.id == "app.quit");
            if (!in_application_menu) kept.push_back(node);
        }
        while (!kept.empty() && kept.back().kind == MenuNode::Kind::separator) kept.pop_back();
        append_nodes(submenu, kept);
        if (title == "File") {
            append(submenu, separator());
            append(submenu, f.predefined(Predefined::close_window, std::string(tr("Close Window"))));
        } else if (title == "Window") {
            append(submenu, separator());
            append(submenu, f.predefined(Predefined::bring_all_to_front, std::string(tr("Bring All to Front"))));
            f.set_window_menu(submenu);
        } else if (title == "Help") {
            f.set_help_menu(submenu);
        }
        append(menu_, submenu);
    }
    f.install(menu_);
    // Released only after the new bar is installed, so the facility is never left pointing at a
    // dropped one.
    if (old) f.release(old);
    // New items start with all their accelerators, which is the state for no focus and no
    // recording. Resetting both flags records that, so a later update that finds either one true
    // sees a change and withdraws them.
    text_focus_ = false;
    recording_ = false;
    publish_shortcuts(app);
}

void NativeMenu::append_nodes(Handle submenu, const std::vector<MenuNode>& nodes) {
    auto& f = *facility_;
    for (const auto& node : nodes) {
        switch (node.kind) {
            case MenuNode::Kind::separator: f.append(submenu, f.predefined(Predefined::separator, "")); break;
            case MenuNode::Kind::submenu: {
                const Handle child = f.submenu(doubled(tr(node.label)), true);
                append_nodes(child, node.children);
                f.append(submenu, child);
                break;
            }
            case MenuNode::Kind::item: {
                // The key serves both as the facility's item id and as the index into items_,
                // which is how a click finds its command again. items_ spans the whole bar, so a
                // repeat in another menu is skipped too.
                std::string key = MenuNode::key(node.id, node.params);
                if (items_.contains(key)) break;  // the first of two equal items wins
                std::optional<Accelerator> accel;
                if (node.shortcut && !kept_in_window(*node.shortcut)) accel = accelerator(*node.shortcut);
                std::string text = doubled(ui::menubar::display_item_label(node.id, params_value(node.params), node.label));
                const Handle handle = node.checked
                                          ? f.check_item(key, std::move(text), node.enabled, *node.checked, accel)
                                          : f.item(key, std::move(text), node.enabled, accel);
                f.append(submenu, handle);
                // Keeps its own copies, since the tree is local to rebuild. The accelerator is
                // stored even while withdrawn, so update can put it back.
                items_.emplace(std::move(key), Item{handle, std::string(node.id), node.params, node.shortcut, std::string(node.label), accel,
                                                    node.enabled, node.checked});
                break;
            }
        }
    }
}

// Runs only when the structure is unchanged, so handles stay valid and only differing values reach
// the facility. Where two nodes share a key, both patch the one item that was built.
void NativeMenu::walk(const std::vector<MenuNode>& nodes) {
    auto& f = *facility_;
    for (const auto& node : nodes) {
        if (node.kind == MenuNode::Kind::submenu) {
            walk(node.children);
            continue;
        }
        if (node.kind != MenuNode::Kind::item) continue;
        const auto found = items_.find(MenuNode::key(node.id, node.params));
        if (found == items_.end()) continue;
        Item& item = found->second;
        if (node.label != item.label) {
            f.set_text(item.handle, doubled(ui::menubar::display_item_label(node.id, params_value(node.params), node.label)));
            item.label = node.label;
        }
        if (node.enabled != item.enabled) {
            f.set_enabled(item.handle, node.enabled);
            item.enabled = node.enabled;
        }
        // Both are optionals: this asks whether the item is checkable, not whether it is ticked.
        if (item.checked && node.checked) {
            // The platform may have switched the item itself: compare with what it shows.
            if (f.checked(item.handle) != *node.checked) f.set_checked(item.handle, *node.checked);
            item.checked = node.checked;
        }
    }
}

// Meant to run once a frame; returns true when Quit was chosen. The language is set first because
// the tree's labels and the structure string depend on it.
bool NativeMenu::update(ui::ZorvaApp& app) {
    ui::i18n::set_language(app.state().language);
    bool quit = false;
    // Drained before the tree is fetched, so what the commands changed shows in this same pass.
    // Quit only sets a flag, letting ids queued behind it still run, and an id no longer in items_
    // is ignored.
    while (auto id = events_.try_recv()) {
        if (*id == "app.settings" || *id == "app.about") {
            app.run_for_user(*id, nlohmann::json::object());
        } else if (*id == "app.quit") {
            quit = true;
        } else if (const auto found = items_.find(*id); found != items_.end()) {
            const Item& item = found->second;
            (void)ui::menubar::run_item(app, item.id, params_value(item.params));
        }
    }
    const auto tree = tree_of_(app);
    if (structure_of(tree) != structure_) {
        rebuild(app);
        // A Quit chosen in this frame still counts.
        return quit;
    }
    for (const auto& [title, nodes] : tree) walk(nodes);

    const bool focus = toolkit_.wants_text && toolkit_.wants_text();
    const bool recording = app.shortcut_state().recording.has_value();
    if (focus != text_focus_ || recording != recording_) {
        text_focus_ = focus;
        recording_ = recording;
        // Recording withdraws every accelerator in items_; text focus withdraws only the yielding
        // ones, so "Cmd+C" goes and "Cmd+N" stays. When both end, the stored accelerators return.
        // The application menu's own entries aren't in items_ and keep theirs.
        for (const auto& [key, item] : items_) {
            if (!item.shortcut || !item.accelerator) continue;
            const bool remove = recording || (focus && yields_to_text(*item.shortcut));
            facility_->set_accelerator(item.handle, remove ? std::nullopt : item.accelerator);
        }
        publish_shortcuts(app);
    }
    return quit;
}

// Replaces the whole set, so it has to run after text_focus_ and recording_ are up to date. An
// item whose shortcut has no accelerator is left out.
void NativeMenu::publish_shortcuts(ui::ZorvaApp& app) {
    std::set<std::string> published;
    if (!recording_) {
        for (const auto& [key, item] : items_)
            if (item.shortcut && item.accelerator && owned_by_menu(*item.shortcut, text_focus_))
                published.insert(*item.shortcut);
    }
    // Settings is built outside items_ and its accelerator is never withdrawn, so its shortcut is
    // added even while recording.
    published.insert("Cmd+,");
    app.shortcut_state().native = std::move(published);
}

}  // namespace zorva::app::native_menu
