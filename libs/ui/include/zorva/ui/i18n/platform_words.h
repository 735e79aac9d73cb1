#pragma once
// The words this platform names differently from macOS, in one table: the shortcut modifiers
// (stored as "Cmd", "Ctrl", "Alt", "Shift"; on macOS ⌘ ⌃ ⌥ ⇧, on Linux the keys Ctrl, Ctrl,
// Alt and Shift: Command and Control are the one Ctrl key here) and the English texts that name a macOS program. The translation lookup
// turns a macOS text into this platform's before it looks it up, so the catalogs' English
// keys are this platform's texts (scripts/i18n-keys reads the table below).

#include <string_view>

namespace zorva::ui::i18n::platform {

#if defined(__APPLE__)
inline constexpr bool MAC = true;
#else
inline constexpr bool MAC = false;
#endif

// A stored modifier, its macOS symbol and the key that plays its part elsewhere.
struct Modifier {
    std::string_view stored, mac_symbol, key;
};
inline constexpr Modifier MODIFIERS[] = {
    {"Cmd", "\u2318", "Ctrl"},
    {"Ctrl", "\u2303", "Ctrl"},
    {"Alt", "\u2325", "Alt"},
    {"Shift", "\u21e7", "Shift"},
};

// A key's macOS symbol and the name this platform gives the key.
struct KeySymbol {
    std::string_view mac_symbol, key;
};
inline constexpr KeySymbol KEY_SYMBOLS[] = {
    {"\u232b", "Backspace"},
};

// A macOS text and the Linux one that stands for it. Command ids keep the macOS names.
struct Text {
    std::string_view mac, linux_text;
};
// platform words
inline constexpr Text TEXTS[] = {
    {"Show in Finder", "Show in File Manager"},
    {"Import photos with File → Import Photos… (Cmd+Shift+I), or drop them here",
     "Import photos with File → Import Photos… (Ctrl+Shift+I), or drop them here"},
    // One literal each: the script that lists the catalog keys reads them whole.
    {"Drag to set hue and saturation. Hold Shift to keep the hue, Cmd/Ctrl to keep the saturation, Alt/Option to fine-adjust. Double-click to reset.",
     "Drag to set hue and saturation. Hold Shift to keep the hue, Ctrl to keep the saturation, Alt to fine-adjust. Double-click to reset."},
    {"Photo ▸ Edit In ▸ Edit in Ostrel (⇧⌘E, or right-click a photo) renders a copy with your edits, stacks it with the original and opens it in Ostrel. Save there and the copy updates here. As PSD, Ostrel saves straight back to it. Leave the location empty unless you use a portable copy.",
     "Photo ▸ Edit In ▸ Edit in Ostrel (Ctrl+Shift+E, or right-click a photo) renders a copy with your edits, stacks it with the original and opens it in Ostrel. Save there and the copy updates here. As PSD, Ostrel saves straight back to it. Leave the location empty unless you use a portable copy."},
    {"Edit in Other Editor (⌥⌘E) opens the copy in this application (an app name on macOS, a program path elsewhere).",
     "Edit in Other Editor (Ctrl+Alt+E) opens the copy in this program (a program name found on PATH, or its path)."},
    {"Add a rule (⌥-click: a group)", "Add a rule (Alt-click: a group)"},
    {"Select multiple folders with Ctrl/Shift-click (Windows) or Cmd/Shift-click (macOS). For folders in different locations, choose one first, then use Add Folders.",
     "Select multiple folders with Ctrl/Shift-click. For folders in different locations, choose one first, then use Add Folders."},
};

// The English text as this platform shows it: a macOS text of the table becomes the Linux
// one, any other stays.
std::string_view english(std::string_view text);

}  // namespace zorva::ui::i18n::platform
