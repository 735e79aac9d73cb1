#pragma once
// What the native menu bar needs of the platform's menu-bar facility, and an in-memory model
// of it. X11 has no application menu bar: here the model is the facility (and the tests'),
// and the in-window menu bar stays the menu the user sees.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::app::native_menu {

enum Modifier : std::uint8_t { COMMAND = 1, OPTION = 2, CONTROL = 4, SHIFT = 8 };

// A key equivalent: modifiers and one physical key, named by its W3C UI Events code
// ("KeyS", "Digit0", "F12", "Backspace", "Enter", "Comma").
struct Accelerator {
    std::uint8_t modifiers = 0;
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

// Items the system carries out itself.
enum class Predefined : std::uint8_t {
    separator,
    services,
    hide,
    hide_others,
    show_all,
    minimize,
    zoom,
    close_window,
    bring_all_to_front,
};

using Handle = std::uint64_t;

class MenuFacility {
public:
    virtual ~MenuFacility() = default;
    virtual Handle menu_bar() = 0;
    virtual Handle submenu(std::string text, bool enabled) = 0;
    virtual Handle item(std::string id, std::string text, bool enabled, std::optional<Accelerator> accelerator) = 0;
    virtual Handle check_item(std::string id, std::string text, bool enabled, bool checked,
                              std::optional<Accelerator> accelerator) = 0;
    virtual Handle predefined(Predefined kind, std::string text) = 0;
    // Appends an item or submenu to a submenu, or a submenu to a menu bar.
    virtual void append(Handle menu, Handle child) = 0;
    virtual void set_window_menu(Handle submenu) = 0;
    virtual void set_help_menu(Handle submenu) = 0;
    // The application's main menu from now on.
    virtual void install(Handle menu_bar) = 0;
    // A menu bar no longer used, with everything in it.
    virtual void release(Handle menu_bar) = 0;
    virtual void set_text(Handle item, std::string text) = 0;
    virtual void set_enabled(Handle item, bool enabled) = 0;
    virtual void set_checked(Handle item, bool checked) = 0;
    virtual bool checked(Handle item) const = 0;
    virtual void set_accelerator(Handle item, std::optional<Accelerator> accelerator) = 0;
    // The one hook that receives the id of every item the user chooses; for the process's
    // life.
    virtual void set_event_hook(std::function<void(std::string id)> hook) = 0;
};

class MemoryMenus final : public MenuFacility {
public:
    enum class Kind : std::uint8_t { menu_bar, submenu, item, check_item, predefined };
    struct Node {
        Kind kind = Kind::item;
        Predefined predefined = Predefined::separator;
        std::string id, text;
        bool enabled = true, checked = false;
        std::optional<Accelerator> accelerator;
        std::vector<Handle> children;
    };

    Handle menu_bar() override;
    Handle submenu(std::string text, bool enabled) override;
    Handle item(std::string id, std::string text, bool enabled, std::optional<Accelerator> accelerator) override;
    Handle check_item(std::string id, std::string text, bool enabled, bool checked,
                      std::optional<Accelerator> accelerator) override;
    Handle predefined(Predefined kind, std::string text) override;
    void append(Handle menu, Handle child) override;
    void set_window_menu(Handle submenu) override { window_menu_ = submenu; }
    void set_help_menu(Handle submenu) override { help_menu_ = submenu; }
    void install(Handle menu_bar) override { installed_ = menu_bar; }
    void release(Handle menu_bar) override;
    void set_text(Handle item, std::string text) override;
    void set_enabled(Handle item, bool enabled) override;
    void set_checked(Handle item, bool checked) override;
    bool checked(Handle item) const override;
    void set_accelerator(Handle item, std::optional<Accelerator> accelerator) override;
    void set_event_hook(std::function<void(std::string id)> hook) override { hook_ = std::move(hook); }

    // As the platform does when the user chooses an item.
    void activate(const std::string& id) const;
    const Node& node(Handle handle) const { return nodes_.at(handle); }
    std::optional<Handle> installed() const { return installed_; }
    std::optional<Handle> window_menu() const { return window_menu_; }
    std::optional<Handle> help_menu() const { return help_menu_; }
    // The items of the installed bar with this id, in menu order.
    std::vector<Handle> find(std::string_view id) const;
    // Nodes alive; released bars leave none behind.
    std::size_t size() const { return nodes_.size(); }
    // Every change to a node since the last call, as counted per kind of change.
    struct Changes {
        int text = 0, enabled = 0, checked = 0, accelerator = 0;
        bool operator==(const Changes&) const = default;
    };
    Changes take_changes() { return std::exchange(changes_, {}); }

private:
    Handle add(Node node);
    Node& at(Handle handle) { return nodes_.at(handle); }

    std::map<Handle, Node> nodes_;
    Handle next_ = 1;
    std::optional<Handle> installed_, window_menu_, help_menu_;
    std::function<void(std::string)> hook_;
    Changes changes_;
};

}  // namespace zorva::app::native_menu
