#pragma once
// The application's menus mirrored into the platform's menu bar: built from the UI's menu
// tree, kept current every frame (labels, enabled and checked states), rebuilt when the
// tree's shape or the language changes, shortcuts turned into key equivalents, and chosen
// items handed back to the UI as commands at a known point of the frame. It tells the UI's
// own shortcut handler which shortcuts it delivers, and gives keys back to text fields.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/app/menu_facility.h"
#include "zorva/preview/channel.h"
#include "zorva/ui/menus/menubar.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::app::native_menu {

// Shortcut texts ("Cmd+Shift+S") as key equivalents; none for what the menu cannot show.
std::optional<Accelerator> accelerator(std::string_view shortcut);
// Whether the platform delivers such a key to the menu at all: Cmd, Ctrl or a function key.
bool menu_delivers(std::string_view shortcut);
// Whether a focused text field needs the key: no Cmd or Ctrl, or the editing shortcuts.
bool yields_to_text(std::string_view shortcut);
// Whether the menu, not the in-window handler, acts on the shortcut now.
bool owned_by_menu(std::string_view shortcut, bool text_focus);
// The tree's shape with the current language: what a rebuild depends on.
std::string structure_of(const ui::menubar::Tree& tree);

// What the menu needs of the window: waking it from the event hook (any thread), and whether
// a text field has the keyboard.
struct Toolkit {
    std::function<void()> repaint;
    std::function<bool()> wants_text;
};

using TreeOf = std::function<ui::menubar::Tree(ui::ZorvaApp&)>;

class NativeMenu {
public:
    struct Item {
        Handle handle = 0;
        std::string id;
        std::optional<std::string> params;  // compact JSON; none for null
        std::optional<std::string> shortcut;
        std::string label;
        std::optional<Accelerator> accelerator;
        bool enabled = false;
        std::optional<bool> checked;  // check items
    };

    // Registers the event hook, builds the menus and marks the UI as having a native menu.
    // `tree_of` gives the menu tree (the UI's own, unless a test gives another).
    static std::unique_ptr<NativeMenu> install(
        ui::ZorvaApp& app, Toolkit toolkit, std::shared_ptr<MenuFacility> facility,
        TreeOf tree_of = static_cast<ui::menubar::Tree (*)(ui::ZorvaApp&)>(&ui::menubar::menu_bar));
    ~NativeMenu();
    NativeMenu(const NativeMenu&) = delete;
    NativeMenu& operator=(const NativeMenu&) = delete;

    // Runs the items chosen since the last frame and brings the menus up to date; true when
    // Quit was chosen.
    bool update(ui::ZorvaApp& app);
    // Builds every menu anew.
    void rebuild(ui::ZorvaApp& app);

    const std::map<std::string, Item>& items() const { return items_; }
    Handle menu() const { return menu_; }

private:
    NativeMenu(Toolkit toolkit, std::shared_ptr<MenuFacility> facility, TreeOf tree_of);
    void append_nodes(Handle submenu, const std::vector<ui::menubar::MenuNode>& nodes);
    void walk(const std::vector<ui::menubar::MenuNode>& nodes);
    void publish_shortcuts(ui::ZorvaApp& app);

    Toolkit toolkit_;
    std::shared_ptr<MenuFacility> facility_;
    TreeOf tree_of_;
    Handle menu_ = 0;
    std::map<std::string, Item> items_;
    preview::channel::Receiver<std::string> events_;
    std::string structure_;
    bool text_focus_ = false;
    bool recording_ = false;
};

}  // namespace zorva::app::native_menu
