/*
 * Checks the display text of menu shortcuts in both platform styles, with one table row per case
 * and one loop over the rows. Stored text names the keys and joins them with plus signs. Off the
 * Mac, Cmd is shown as Ctrl; on it, modifiers and some keys become symbols and the plus signs go.
 */
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/widgets/shortcut_text.h"

#include <gtest/gtest.h>

namespace zorva::ui::menubar {
namespace {

TEST(ShortcutText, InEitherStyle) {
    struct Case {
        const char* name;
        std::string_view stored;
        bool mac;
        std::string_view shown;
    };
    // Off the Mac two modifiers can fall on one key: "Cmd+Ctrl+K" is shown as "Ctrl+K", not
    // "Ctrl+Ctrl+K".
    const Case cases[] = {
        {"cut_with_ctrl", "Cmd+X", false, "Ctrl+X"},
        {"redo_with_ctrl", "Cmd+Shift+Z", false, "Ctrl+Shift+Z"},
        {"no_cmd_unchanged", "Alt+Left", false, "Alt+Left"},
        {"macs_control_is_ctrl", "Ctrl+H", false, "Ctrl+H"},
        {"control_with_alt", "Ctrl+Alt+H", false, "Ctrl+Alt+H"},
        {"command_and_control_one_key", "Cmd+Ctrl+K", false, "Ctrl+K"},
        {"key_names_kept", "Cmd+Delete", false, "Ctrl+Delete"},
        {"cut_symbols", "Cmd+X", true, "⌘X"},
        {"redo_symbols", "Cmd+Shift+Z", true, "⌘⇧Z"},
        {"digit_key", "Cmd+Alt+0", true, "⌘⌥0"},
        {"bracket_key", "Cmd+Shift+[", true, "⌘⇧["},
        {"modifier_order_as_written", "Shift+Cmd+K", true, "⇧⌘K"},
        {"arrow_key_symbol", "Alt+Left", true, "⌥←"},
        {"ctrl_symbol", "Ctrl+Up", true, "⌃↑"},
        {"lone_delete", "Delete", true, "⌫"},
        {"escape_symbol", "Shift+Escape", true, "⇧⎋"},
        {"other_key_names_kept", "Cmd+Return", true, "⌘Return"},
        {"only_modifiers", "Cmd+Shift", true, "⌘⇧"},
        {"empty", "", true, ""},
    };
    for (const Case& c : cases) {
        // All rows fail at the same source line, so the trace tells them apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(widgets::shortcut_text(c.stored, c.mac), c.shown);
    }
}

}  // namespace
}  // namespace zorva::ui::menubar
