// The Linux build's own words: shortcut texts name the keys the key handler wants, and texts
// naming a macOS program name the Linux one, in English and as the catalogs' keys.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/kit/input.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/i18n/platform_words.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/widgets/shortcut_text.h"

namespace zorva::ui {
namespace {

// The frame of a user pressing what `shown` reads ("Ctrl+Shift+K"), as the shell reports it
// here: the Ctrl key is also the shortcut modifier.
kit::Input pressed_as_read(std::string_view shown) {
    shell::Modifiers m;
    int key = 0;
    std::size_t start = 0;
    // Splits at each plus sign: "Ctrl+Shift+K" gives "Ctrl", "Shift" and, with no plus left, "K"
    // as the key. "Cmd" sets no modifier here, as it names no key on this keyboard.
    while (true) {
        const std::size_t plus = shown.find('+', start);
        const std::string_view part = shown.substr(start, plus == std::string_view::npos ? plus : plus - start);
        if (part == "Ctrl") m.ctrl = m.command = true;
        if (part == "Super") m.super = true;
        if (part == "Alt") m.alt = true;
        if (part == "Shift") m.shift = true;
        if (plus == std::string_view::npos) {
            // Names of keys are tried before single characters; a part that is neither leaves the
            // key at 0.
            key = shell::key_named(part).value_or(shell::key_of_character(part).value_or(0));
            break;
        }
        start = plus + 1;
    }
    kit::Input input;
    input.begin_frame({shell::Key{key, true, false, m}}, 0);
    return input;
}

// Follows each shortcut full circle: the stored text is parsed to a chord and also turned into the
// text shown, then the keys read from that shown text must trigger the chord. Changing the display
// or the matching alone breaks this.
TEST(PlatformWords, EveryDefaultShortcutIsPressedAsItsTextReads) {
    ASSERT_FALSE(i18n::platform::MAC);
    // Adds forms that the command table may not hold, among them "Cmd+Ctrl+K", where both
    // modifiers fall together on the one Ctrl key.
    std::vector<std::string_view> stored{"Ctrl+H", "Ctrl+Alt+H", "Ctrl+Shift+M", "Cmd+Ctrl+K", "Cmd+A"};
    for (const auto& record : commands::UI_COMMANDS)
        if (record.shortcut) stored.push_back(*record.shortcut);
    for (const std::string_view text : stored) {
        SCOPED_TRACE(std::string(text));
        const auto chord = shortcuts::parse(text);
        ASSERT_TRUE(chord);
        const std::string shown = widgets::shortcut_text(text, false);
        EXPECT_EQ(shown.find("Cmd"), std::string::npos) << shown;
        EXPECT_TRUE(shortcuts::matches(pressed_as_read(shown), *chord)) << shown;
    }
}

// Modifiers have to match exactly: "Ctrl+H" doesn't run "Ctrl+Alt+H", and "Ctrl+G" doesn't run
// plain "G". The Super key never stands in for Cmd, although it sits in a similar place.
TEST(PlatformWords, MacsControlAndCommandAreBothTheCtrlKey) {
    struct Case {
        const char* name;
        std::string_view stored;
        std::string_view pressed;  // as a Linux user names the keys
        bool runs;
    };
    const Case cases[] = {
        {"cmd_a_by_ctrl", "Cmd+A", "Ctrl+A", true},
        {"cmd_a_not_by_super", "Cmd+A", "Super+A", false},
        {"ctrl_h_by_ctrl", "Ctrl+H", "Ctrl+H", true},
        {"ctrl_h_not_by_super", "Ctrl+H", "Super+H", false},
        {"ctrl_alt_h", "Ctrl+Alt+H", "Ctrl+Alt+H", true},
        {"ctrl_alt_h_needs_alt", "Ctrl+Alt+H", "Ctrl+H", false},
        {"plain_key_without_modifiers", "G", "G", true},
        {"plain_key_not_with_ctrl", "G", "Ctrl+G", false},
        {"shift_kept", "Cmd+Shift+Z", "Ctrl+Shift+Z", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chord = shortcuts::parse(c.stored);
        ASSERT_TRUE(chord);
        EXPECT_EQ(shortcuts::matches(pressed_as_read(c.pressed), *chord), c.runs);
    }
}

TEST(PlatformWords, AMacProgramsNameIsShownAsTheLinuxOne) {
    // Kept so that the thread's language can be put back after the loop.
    const auto language = i18n::language();
    // German is expected to give the same English words, so a text that stays in English must
    // still come back in its Linux form and not as the argument that was passed.
    for (const i18n::Locale locale : {i18n::Locale::English, i18n::Locale::German}) {
        i18n::set_language(locale);
        EXPECT_EQ(i18n::tr("Show in Finder"), "Show in File Manager") << locale.code();
        EXPECT_EQ(i18n::tr("Import photos with File → Import Photos… (Cmd+Shift+I), or drop them here"),
                  "Import photos with File → Import Photos… (Ctrl+Shift+I), or drop them here");
    }
    i18n::set_language(language);
    for (const auto& row : i18n::platform::TEXTS) {
        // Mapping must be stable: the macOS text becomes the Linux one, and a text that is already
        // the Linux one stays as it is, so applying it twice does no harm.
        EXPECT_EQ(i18n::platform::english(row.mac), row.linux_text);
        EXPECT_EQ(i18n::platform::english(row.linux_text), row.linux_text);
        // The Linux text speaks of this system's keys and programs only.
        for (const std::string_view foreign : {"macOS", "Windows", "Finder", "Cmd", "Option", "\u2318", "\u2325", "\u21e7"})
            EXPECT_EQ(std::string_view(row.linux_text).find(foreign), std::string_view::npos)
                << foreign << " in: " << row.linux_text;
    }
}

}  // namespace
}  // namespace zorva::ui
