// Shortcut bindings: the grammar and its canonical text, the bindable commands with their
// defaults, and the overrides that keep one chord on one command.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/settings.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using shortcuts::Chord;
using shortcuts::Keymap;

struct Default {
    // Both are views of string literals, which live for the whole run, so they can serve as map
    // keys below without being copied.
    std::string_view id, text;
};
// Every default shortcut a fresh program has, as its users read them.
constexpr Default DEFAULTS[] = {
    {"view.gridToggle", "G"},
    {"library.selectOnlyActive", "Cmd+Shift+D"},
    {"tool.guidedUpright", "Shift+G"},
    {"view.detail", "D"},
    {"view.compare", "Shift+C"},
    {"view.survey", "N"},
    {"view.focusPoint", "Alt+F"},
    {"view.reference", "Shift+R"},
    {"view.filmstrip", "/"},
    {"view.leftPanel", "Cmd+Shift+L"},
    {"view.beforeAfter", "Y"},
    {"view.beforeAfterSplit", "Shift+Y"},
    {"view.beforeAfterTopBottom", "Alt+Y"},
    {"view.beforeAfterSplitTopBottom", "Alt+Shift+Y"},
    {"view.showOriginal", "\\"},
    {"view.zoomFit", "Cmd+0"},
    {"view.zoom100", "Cmd+Alt+0"},
    {"view.zoomToggle", "Z"},
    {"view.zoomIn", "Cmd+="},
    {"view.zoomOut", "Cmd+-"},
    {"view.thumbSizeUp", "="},
    {"view.thumbSizeDown", "-"},
    {"view.clipping", "J"},
    {"view.softProof", "S"},
    {"view.histogram", "Cmd+Shift+H"},
    {"view.maskOverlay", "O"},
    {"view.maskOverlayAll", "Cmd+Shift+O"},
    {"view.toolOverlay", "Shift+H"},
    {"view.visualizeSpots", "A"},
    {"view.cropOverlay", "Shift+O"},
    {"view.back", "Escape"},
    {"tool.done", "Enter"},
    {"view.filterBar", "Shift+F"},
    {"view.filterStars1", "Cmd+Alt+1"},
    {"view.filterStars2", "Cmd+Alt+2"},
    {"view.filterStars3", "Cmd+Alt+3"},
    {"view.filterStars4", "Cmd+Alt+4"},
    {"view.filterStars5", "Cmd+Alt+5"},
    {"view.fullScreenPreview", "F"},
    {"view.lightsOut", "Shift+L"},
    {"view.enterFullScreen", "Cmd+Shift+F"},
    {"view.infoOverlay", "Cmd+I"},
    {"view.layoutImage", "Cmd+Alt+O"},
    {"panel.edit", "E"},
    {"panel.crop", "C"},
    {"panel.remove", "H"},
    {"panel.masking", "M"},
    {"panel.presets", "Shift+P"},
    {"panel.info", "I"},
    {"panel.keywords", "K"},
    {"panel.versions", "Shift+V"},
    {"section.light", "Cmd+1"},
    {"section.color", "Cmd+2"},
    {"section.effects", "Cmd+3"},
    {"section.detail", "Cmd+4"},
    {"section.optics", "Cmd+5"},
    {"tool.brush", "B"},
    {"tool.linear", "L"},
    {"tool.radial", "R"},
    {"tool.wbPicker", "W"},
    {"brush.smaller", "["},
    {"brush.larger", "]"},
    {"brush.featherLess", "Shift+["},
    {"brush.featherMore", "Shift+]"},
    {"dialog.newAlbum", "Cmd+N"},
    {"dialog.newFolder", "Cmd+Shift+N"},
    {"view.slideshow", "Cmd+Alt+Enter"},
    {"view.secondWindow", "Cmd+F11"},
    {"dialog.newSmartAlbum", "Cmd+Alt+N"},
    {"dialog.createPreset", "Cmd+Shift+P"},
    {"dialog.copySettings", "Cmd+Shift+C"},
    {"dialog.syncSettings", "Cmd+Alt+S"},
    {"dialog.pasteSettings", "Cmd+Shift+V"},
    {"view.focusSearch", "Cmd+F"},
    {"dialog.print", "Cmd+P"},
    {"photo.editInOstrel", "Cmd+Shift+E"},
    {"photo.editInExternal", "Cmd+Alt+E"},
    {"dialog.mergeHdr", "Ctrl+H"},
    {"dialog.mergePanorama", "Ctrl+M"},
    {"merge.hdrLast", "Ctrl+Alt+H"},
    {"merge.panoramaLast", "Ctrl+Shift+M"},
    {"file.addPhotos", "Cmd+Shift+I"},
    {"app.quit", "Cmd+Q"},
    {"app.settings", "Cmd+,"},
    {"app.openLibrary", "Cmd+O"},
    {"app.help", "F1"},
    {"app.shortcuts", "Cmd+/"},
    {"app.showInFinder", "Cmd+R"},
    {"dialog.rename", "F2"},
    {"app.exportPrevious", "Cmd+Alt+Shift+E"},
    {"library.selectAll", "Cmd+A"},
    {"library.selectNone", "Cmd+Shift+A"},
    {"library.next", "Right"},
    {"library.previous", "Left"},
    {"library.down", "Down"},
    {"library.up", "Up"},
    {"photo.cycleFlag", "`"},
    {"photo.increaseFlag", "Cmd+Up"},
    {"photo.decreaseFlag", "Cmd+Down"},
    {"photo.pick", "P"},
    {"photo.reject", "X"},
    {"photo.unflag", "U"},
    {"photo.rotateLeft", "Cmd+["},
    {"photo.rotateRight", "Cmd+]"},
    {"photo.delete", "Delete"},
    {"develop.reset", "Cmd+Shift+R"},
    {"develop.auto", "Shift+A"},
    {"develop.treatment", "V"},
    {"crop.rotateAspect", "X"},
    {"crop.reset", "Cmd+Alt+R"},
    {"develop.copy", "Cmd+C"},
    {"develop.pastePrevious", "Cmd+Alt+V"},
    {"develop.paste", "Cmd+V"},
    {"develop.autoSync", "Cmd+Alt+Shift+A"},
    {"version.create", "Cmd+Shift+S"},
    {"photo.saveMetadataToFile", "Cmd+S"},
    {"photo.virtualCopy", "Cmd+'"},
    {"stack.group", "Cmd+G"},
    {"stack.ungroup", "Cmd+Shift+G"},
    {"stack.setTop", "Shift+S"},
    {"edit.undo", "Cmd+Z"},
    {"edit.redo", "Cmd+Shift+Z"},
};

// The comparison goes both ways: each default found must be listed with the same text, and each
// one listed must be found, except for engine commands that cannot run yet.
TEST(ShortcutDefaults, AreExactlyTheListedOnes) {
    std::map<std::string_view, std::string_view> listed, found;
    // `emplace` does not overwrite an existing key, so `second` is false when an id is listed
    // twice.
    for (const auto& d : DEFAULTS) EXPECT_TRUE(listed.emplace(d.id, d.text).second) << d.id;
    for (const auto& b : shortcuts::bindable())
        if (b.shortcut) found.emplace(b.id, *b.shortcut);
    for (const auto& [id, text] : found) {
        const auto it = listed.find(id);
        EXPECT_TRUE(it != listed.end() && it->second == text) << id << " has " << text;
    }
    // An engine command whose group is not built yet has only its id in the table, so far.
    const auto unbuilt = [](std::string_view id) {
        // An id is excused when the engine's table has it with a null `run`. An id missing from
        // that table is not excused, so a misspelled one in the list fails.
        for (const auto& spec : engine::cmd::command_specs())
            if (spec.id == id) return spec.run == nullptr;
        return false;
    };
    for (const auto& [id, text] : listed) EXPECT_TRUE(found.contains(id) || unbuilt(id)) << id << " lacks " << text;
    // A line dropped for a working command already fails the first loop. For a command that cannot
    // run yet just this count would notice, so it must change along with the list.
    EXPECT_EQ(listed.size(), 122u);
}

TEST(ShortcutDefaults, EachParsesAndPrintsBackUnchanged) {
    for (const auto& d : DEFAULTS) {
        // The list has to be in canonical form: modifiers in the order Cmd, Ctrl, Alt, Shift and
        // keys by their short names. "Alt+Cmd+1" would parse but print back as "Cmd+Alt+1" and
        // fail.
        const auto chord = shortcuts::parse(d.text);
        ASSERT_TRUE(chord) << d.text;
        EXPECT_EQ(shortcuts::format(*chord), std::string(d.text)) << d.id;
    }
}

TEST(ShortcutDefaults, NoTwoCommandsShareAChordButRejectAndTheAspectTurn) {
    const auto list = shortcuts::bindable();
    // With the fold, Cmd and Ctrl count as one modifier; without it they differ. The defaults must
    // be free of clashes under both readings, so a new "Ctrl+N" would fail in the second round
    // because of "Cmd+N".
    for (const bool fold : {false, true}) {
        std::vector<std::pair<std::string_view, std::string_view>> shared;
        // Each pair is looked at once, with the earlier command first, so the one allowed pair
        // appears as reject and then aspect turn, in the order of the list.
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                if (!list[i].shortcut || !list[j].shortcut) continue;
                // The parsed chords are used without a check, so this relies on each default being
                // readable.
                if (shortcuts::same_chord(*shortcuts::parse(*list[i].shortcut), *shortcuts::parse(*list[j].shortcut), fold))
                    shared.emplace_back(list[i].id, list[j].id);
            }
        // Both of these commands have X as their default. The assignment rules below make the same
        // exception for this pair.
        const std::vector<std::pair<std::string_view, std::string_view>> exempt{{"photo.reject", "crop.rotateAspect"}};
        EXPECT_EQ(shared, exempt) << "fold " << fold;
    }
}

TEST(ShortcutDefaults, EngineDefaultsOnTheUisChordsAreDroppedButStayBindable) {
    for (const std::string_view id : {"library.import", "develop.wbPick", "stack.toggle"}) {
        // Having a place in the list is what makes a command bindable. These three have one but
        // carry no shortcut, so a user can still give them a chord.
        const auto place = shortcuts::bindable_index(id);
        ASSERT_TRUE(place) << id;
        EXPECT_FALSE(shortcuts::bindable()[*place].shortcut) << id;
        EXPECT_EQ(shortcuts::shortcut_of({}, id), std::nullopt) << id;
    }
    // The chord stays with the UI's command. The empty keymap means that just the defaults are
    // asked for.
    EXPECT_EQ(shortcuts::shortcut_of({}, "file.addPhotos"), "Cmd+Shift+I");
}

TEST(ShortcutDefaults, ListStartsWithTheLanguagesThenTheUiThenTheEngine) {
    const auto list = shortcuts::bindable();
    // The highest place read below is 201, so a shorter list must stop the test here.
    ASSERT_GT(list.size(), 202u);
    EXPECT_EQ(list[0].id, "app.language.english");
    // Places 0 to 13 are the 14 languages, and 14 to 201 are the UI's own commands. Adding a
    // language or a UI command moves these numbers, and they must be changed with it.
    EXPECT_EQ(list[13].id, "app.language.georgian");
    EXPECT_EQ(list[14].id, "ui.dock");
    EXPECT_EQ(list[201].id, "app.exportPrevious");
    std::set<std::string_view> ids;
    // Ids must be unique because a command is looked up, and its override is stored, by id alone.
    for (const auto& b : list) EXPECT_TRUE(ids.insert(b.id).second) << b.id;
    EXPECT_EQ(shortcuts::bindable_index("edit.undo").has_value(), true);
    EXPECT_EQ(shortcuts::bindable_index("no.such.command"), std::nullopt);
}

struct ParseCase {
    // Names the row in the trace when a check fails; it plays no part in parsing.
    const char* name;
    std::string_view text;
    std::optional<std::string_view> canonical;  // none: refused
};

// clang-format off
const ParseCase PARSE_CASES[] = {
    {"lower_letter", "Shift+a", "Shift+A"},
    {"key_before_modifier", "A+Shift", "Shift+A"},
    {"key_name", "Shift+KeyA", "Shift+A"},
    {"digit_name", "Digit7", "7"},
    {"numpad_digit", "Numpad7", "7"},
    {"escape_short", "Esc", "Escape"},
    {"arrow_name", "ArrowDown", "Down"},
    {"arrow_symbols", "Cmd+\u23f6", "Cmd+Up"},
    {"arrow_symbol_down", "\u23f7", "Down"},
    {"arrow_symbol_left", "\u23f4", "Left"},
    {"arrow_symbol_right", "\u23f5", "Right"},
    {"minus_sign", "Cmd+\u2212", "Cmd+-"},
    {"numpad_minus", "NumpadSubtract", "-"},
    {"numpad_comma", "NumpadComma", ","},
    {"numpad_divide", "NumpadDivide", "/"},
    {"numpad_enter", "NumpadEnter", "Enter"},
    {"return", "Return", "Enter"},
    {"help_is_insert", "Help", "Insert"},
    {"grave", "Grave", "`"},
    {"backquote", "Backquote", "`"},
    {"bracket_names", "Cmd+BracketLeft", "Cmd+["},
    {"equal_name", "Equal", "="},
    {"numpad_equal", "NumpadEqual", "="},
    {"numpad_add", "NumpadAdd", "Plus"},
    {"plus_sign_named", "Shift+Plus", "Shift+Plus"},
    {"numpad_decimal", "NumpadDecimal", "Period"},
    {"comma_word", "Alt+Comma", "Alt+,"},
    {"quote_word", "Cmd+Quote", "Cmd+'"},
    {"backslash_word", "Backslash", "\\"},
    {"curly", "Shift+{", "Shift+OpenCurlyBracket"},
    {"pipe", "|", "Pipe"},
    {"delete_is_backspace", "Cmd+Delete", "Cmd+Delete"},
    {"backspace_shows_as_delete", "Backspace", "Delete"},
    {"cmd_ctrl_is_cmd", "Cmd+Ctrl+K", "Cmd+K"},
    {"repeated_modifier", "Shift+Shift+K", "Shift+K"},
    {"last_key_wins", "A+B", "B"},
    {"order_of_modifiers", "Shift+Alt+Ctrl+Cmd+K", "Cmd+Alt+Shift+K"},
    {"ctrl_alone_kept", "Ctrl+Alt+H", "Ctrl+Alt+H"},
    {"function_key", "Shift+F13", "Shift+F13"},
    {"high_function_key", "F35", "F35"},
    {"intl_backslash", "IntlBackslash", "IntlBackslash"},
    {"lower_modifier", "shift+A", std::nullopt},
    {"blanks_around_plus", "Shift + A", std::nullopt},
    {"trailing_plus", "Cmd+", std::nullopt},
    {"modifier_key", "Cmd+ShiftLeft", std::nullopt},
    {"meta_is_a_modifier_key", "MetaLeft", std::nullopt},
    {"os_key", "Alt+OSRight", std::nullopt},
    {"unknown_name", "Cmd+Banana", std::nullopt},
    {"lower_key_name", "Cmd+escape", std::nullopt},
    {"empty", "", std::nullopt},
    {"only_modifiers", "Cmd+Shift", std::nullopt},
    {"numpad_letter", "NumpadA", std::nullopt},
    {"function_key_beyond", "F36", std::nullopt},
};
// clang-format on

TEST(ShortcutGrammar, ReadsItsNamesAndRefusesTheRest) {
    // The rows fix how loosely text is read. Modifiers may follow the key, so "A+Shift" gives
    // "Shift+A"; the last of several keys wins, so "A+B" gives "B"; and Ctrl next to Cmd is
    // dropped, so "Cmd+Ctrl+K" gives "Cmd+K". Modifier names must match in case and blanks are
    // refused.
    for (const auto& c : PARSE_CASES) {
        SCOPED_TRACE(c.name);
        const auto chord = shortcuts::parse(c.text);
        // Both sides must agree on whether there is a chord. This is what makes it valid to open
        // `c.canonical` on the next line whenever `chord` is set.
        ASSERT_EQ(chord.has_value(), c.canonical.has_value());
        if (chord) EXPECT_EQ(shortcuts::format(*chord), std::string(*c.canonical));
    }
}

// A chord has two flags that print as "Cmd". Text sets just `command`, so code that builds a chord
// by hand with `mac_command` gets a value that differs from the parsed one though both print
// alike.
TEST(ShortcutGrammar, CmdSetsCommandNeverMacCommand) {
    const auto chord = shortcuts::parse("Cmd+K");
    ASSERT_TRUE(chord);
    EXPECT_TRUE(chord->command);
    EXPECT_FALSE(chord->mac_command);
    EXPECT_EQ(shortcuts::format(Chord{.mac_command = true, .key = chord->key}), "Cmd+K");
    // Ctrl is printed beside `mac_command`, but reading that text back drops it: "Cmd+Ctrl+K"
    // parses to the chord for "Cmd+K". Text is therefore not a lossless form for such chords.
    EXPECT_EQ(shortcuts::format(Chord{.ctrl = true, .mac_command = true, .key = chord->key}), "Cmd+Ctrl+K");
    // `key_named` knows the modifier keys, but a chord cannot be built on one: `format` has no
    // text for it, just as `parse` refuses "Cmd+ShiftLeft".
    EXPECT_EQ(shortcuts::format(Chord{.key = *shell::key_named("ShiftLeft")}), std::nullopt);
}

TEST(ShortcutOf, OverridesAndDefaults) {
    // One entry for each kind of override: a readable text, an empty one, an unreadable one, a
    // readable one in an unusual order, and one for an unknown command.
    const Keymap keymap{{"photo.pick", "Shift+Q"}, {"view.gridToggle", ""}, {"view.detail", "not a key"},
                        {"app.newLibrary", "A+Alt"}, {"no.such", "K"}};
    EXPECT_EQ(shortcuts::shortcut_of(keymap, "photo.pick"), "Shift+Q");
    EXPECT_EQ(shortcuts::shortcut_of(keymap, "view.gridToggle"), std::nullopt);
    EXPECT_EQ(shortcuts::shortcut_of(keymap, "view.detail"), "D") << "an unparsable override never hides a default";
    EXPECT_EQ(shortcuts::shortcut_of(keymap, "app.newLibrary"), "A+Alt") << "stored, not reformatted";
    // The unknown command gets no shortcut although the keymap has a readable text for it, so an
    // entry left from a command that no longer exists does no harm.
    EXPECT_EQ(shortcuts::shortcut_of(keymap, "no.such"), std::nullopt);
    // No override and no default: this command can be bound but starts without a chord.
    EXPECT_EQ(shortcuts::shortcut_of(keymap, "photo.rate"), std::nullopt);
}

// `set` works on one entry alone: it neither refuses a text nor takes the chord from another
// command. Those rules belong to `assign`, which is tested further down.
TEST(ShortcutSet, StoresRemovesAndHides) {
    struct Case {
        const char* name;
        std::string_view id;
        std::optional<std::string> text;
        // The keymap keeps just what differs from the defaults, so `after` is empty when the
        // command is back on its default.
        Keymap before, after;
    };
    // Texts are compared as chords before storing: "Alt+Cmd+1" is the default "Cmd+Alt+1", so the
    // entry goes. With no text, a command that has a default needs an empty entry to hide it,
    // while one without a default just loses its entry.
    const Case cases[] = {
        {"stores_a_new_text", "photo.pick", "Shift+Q", {}, {{"photo.pick", "Shift+Q"}}},
        {"the_default_removes", "photo.pick", "P", {{"photo.pick", "Q"}}, {}},
        {"same_chord_other_text_removes", "view.filterStars1", "Alt+Cmd+1", {{"view.filterStars1", "F9"}}, {}},
        {"unparsable_stored_verbatim", "photo.pick", "nonsense", {}, {{"photo.pick", "nonsense"}}},
        {"none_hides_a_default", "photo.pick", std::nullopt, {}, {{"photo.pick", ""}}},
        {"none_without_default_removes", "photo.rate", std::nullopt, {{"photo.rate", "R"}}, {}},
        {"no_default_always_stores", "photo.rate", "", {}, {{"photo.rate", ""}}},
        {"unknown_id_stores", "no.such", "K", {}, {{"no.such", "K"}}},
        {"unknown_id_none_keeps", "no.such", std::nullopt, {{"no.such", "K"}}, {{"no.such", "K"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, so each row works on its own copy.
        Keymap keymap = c.before;
        shortcuts::set(keymap, c.id, c.text);
        EXPECT_EQ(keymap, c.after);
    }
}

struct AssignCase {
    const char* name;
    std::string_view id;
    // No text and a blank text mean the same here: the command is to have no shortcut.
    std::optional<std::string_view> text;
    // Holds the overrides alone. An empty map still means that the defaults hold their chords, so
    // "P" belongs to `photo.pick` at the start of the first row.
    Keymap before;
    std::variant<std::vector<std::string>, std::string> answer;  // removed ids, or the error
    // For a refused row this equals `before`: the text is checked in full before the keymap is
    // touched.
    Keymap after;
};

// clang-format off
const AssignCase ASSIGN_CASES[] = {
    {"takes_from_the_holder", "photo.rate", "P", {}, std::vector<std::string>{"photo.pick"},
     {{"photo.rate", "P"}, {"photo.pick", ""}}},
    {"reject_keeps_the_aspect_turn", "photo.reject", "X", {{"photo.reject", "Q"}}, std::vector<std::string>{}, {}},
    {"aspect_turn_keeps_reject", "crop.rotateAspect", "X", {{"crop.rotateAspect", "F8"}}, std::vector<std::string>{},
     {}},
    {"others_still_lose_x", "app.newLibrary", "X", {}, std::vector<std::string>{"photo.reject", "crop.rotateAspect"},
     {{"app.newLibrary", "X"}, {"photo.reject", ""}, {"crop.rotateAspect", ""}}},
    {"the_default_stores_nothing", "photo.pick", "P", {{"photo.pick", "Q"}}, std::vector<std::string>{}, {}},
    {"canonical_text_stored", "app.newLibrary", " a+Shift+Alt ", {}, std::vector<std::string>{},
     {{"app.newLibrary", "Alt+Shift+A"}}},
    {"blank_is_none", "photo.pick", "   ", {}, std::vector<std::string>{}, {{"photo.pick", ""}}},
    {"absent_is_none", "photo.pick", std::nullopt, {}, std::vector<std::string>{}, {{"photo.pick", ""}}},
    {"trimmed_text_named", "app.newLibrary", " cmd+k ", {}, std::string("not a shortcut: cmd+k"), {}},
    {"settings_reserved", "app.newLibrary", "Cmd+,", {}, std::string("Cmd+, is reserved for the app menu"), {}},
    {"quit_reserved_canonical", "app.newLibrary", "Q+Cmd", {}, std::string("Cmd+Q is reserved for the app menu"), {}},
    {"ctrl_q_is_quit_here", "app.newLibrary", "Ctrl+Q", {}, std::string("Ctrl+Q is reserved for the app menu"), {}},
    {"unknown_command", "no.such", "K", {}, std::string("unknown command: no.such"), {}},
    {"refusal_changes_nothing", "photo.pick", "Cmd+Q", {{"photo.pick", "Q"}}, std::string("Cmd+Q is reserved for the app menu"),
     {{"photo.pick", "Q"}}},
    {"cmd_takes_ctrl_here", "app.newLibrary", "Cmd+M", {}, std::vector<std::string>{"dialog.mergePanorama"},
     {{"app.newLibrary", "Cmd+M"}, {"dialog.mergePanorama", ""}}},
    {"override_holder_loses_it", "app.newLibrary", "F9", {{"photo.rate", "F9"}}, std::vector<std::string>{"photo.rate"},
     {{"app.newLibrary", "F9"}}},
    {"unparsable_override_holds_nothing", "view.detail", "F9", {{"photo.rate", "F9+"}}, std::vector<std::string>{},
     {{"photo.rate", "F9+"}, {"view.detail", "F9"}}},
};
// clang-format on

TEST(ShortcutAssign, TakesTheChordFromEveryOtherHolder) {
    for (const auto& c : ASSIGN_CASES) {
        SCOPED_TRACE(c.name);
        Keymap keymap = c.before;
        // `true` turns the fold on, so "Cmd+M" takes the chord from `dialog.mergePanorama`, whose
        // default is "Ctrl+M". A default is taken away by storing an empty entry; a command
        // without one, such as `photo.rate` on "F9", has its entry removed.
        const auto got = shortcuts::assign(keymap, c.id, c.text, true);
        if (const auto* removed = std::get_if<std::vector<std::string>>(&c.answer)) {
            ASSERT_TRUE(got) << got.error();
            // The order counts as well: when X goes to a third command, reject is named before the
            // aspect turn, as in the list of bindable commands.
            EXPECT_EQ(*got, *removed);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), std::get<std::string>(c.answer));
        }
        // Checked after refusals too, so an edit that fails halfway through would show here.
        EXPECT_EQ(keymap, c.after);
    }
}

TEST(ShortcutAssign, WithoutTheFoldCmdAndCtrlAreTwoChords) {
    Keymap keymap;
    // Without the fold, "Cmd+M" and "Ctrl+M" are two chords, so both commands keep theirs and
    // nobody is reported as losing one.
    const auto got = shortcuts::assign(keymap, "app.newLibrary", "Cmd+M", false);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->empty());
    EXPECT_EQ(shortcuts::shortcut_of(keymap, "dialog.mergePanorama"), "Ctrl+M");
    // "Ctrl+Q" is refused just where it counts as the reserved "Cmd+Q". With the fold off it can
    // be given away.
    EXPECT_TRUE(shortcuts::assign(keymap, "app.newLibrary", "Ctrl+Q", false));
    // `conflicts` answers who would lose a chord before anything is assigned. The merge command on
    // "Ctrl+H" is in the way of "Cmd+H" just when the fold is on.
    EXPECT_EQ(shortcuts::conflicts({}, "app.newLibrary", *shortcuts::parse("Cmd+H"), false), std::vector<std::string>{});
    EXPECT_EQ(shortcuts::conflicts({}, "app.newLibrary", *shortcuts::parse("Cmd+H"), true),
              std::vector<std::string>{"dialog.mergeHdr"});
}

TEST(ShortcutReset, GivesTheDefaultBackAndTakesItFromItsHolder) {
    Keymap keymap;
    // This leaves two entries: "P" for `photo.rate`, and an empty one that hides the default of
    // `photo.pick`. The reset must undo both.
    ASSERT_TRUE(shortcuts::assign(keymap, "photo.rate", "P", true));
    const auto got = shortcuts::reset(keymap, "photo.pick", true);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::vector<std::string>{"photo.rate"});
    // Both entries are gone: `photo.pick` is on its default again, and `photo.rate` has no default
    // that would need hiding.
    EXPECT_TRUE(keymap.empty());
    EXPECT_EQ(shortcuts::shortcut_of(keymap, "photo.pick"), "P");
    Keymap untouched{{"photo.pick", "Q"}};
    EXPECT_EQ(shortcuts::reset(untouched, "nothing.here", true).error(), "unknown command: nothing.here");
    EXPECT_EQ(untouched, (Keymap{{"photo.pick", "Q"}}));
    // Resetting a command without a default removes its override.
    Keymap none{{"photo.rate", "F9"}};
    // With no default there is no chord to take from anyone, so the reset just drops the entry and
    // still counts as a success.
    ASSERT_TRUE(shortcuts::reset(none, "photo.rate", true));
    EXPECT_TRUE(none.empty());
}

TEST(SetShortcutCommand, ParametersAndAnswers) {
    struct Case {
        const char* name;
        // Not held to be an object: one row passes an array, which is answered as if the id were
        // missing.
        json params;
        Keymap before;
        // The JSON answer on success, or the error text. The rows spell out `std::string` because
        // a bare literal could convert to either alternative and would not compile.
        std::variant<json, std::string> answer;
        Keymap after;
    };
    // The rows also fix the order of the checks: the id comes first, then `reset`, which counts
    // just when it is exactly true, then the shortcut. So `reset` with 1 is ignored and the answer
    // is that the shortcut is missing.
    const Case cases[] = {
        {"null_hides_a_default", {{"id", "photo.pick"}, {"shortcut", nullptr}}, {},
         json{{"id", "photo.pick"}, {"shortcut", nullptr}, {"removedFrom", json::array()}}, {{"photo.pick", ""}}},
        {"text_assigns", {{"id", "photo.rate"}, {"shortcut", "P"}}, {},
         json{{"id", "photo.rate"}, {"shortcut", "P"}, {"removedFrom", {"photo.pick"}}},
         {{"photo.rate", "P"}, {"photo.pick", ""}}},
        {"reset", {{"id", "photo.pick"}, {"reset", true}}, {{"photo.pick", ""}},
         json{{"id", "photo.pick"}, {"shortcut", "P"}, {"removedFrom", json::array()}}, {}},
        {"reset_not_true_needs_shortcut", {{"id", "photo.pick"}, {"reset", 1}}, {},
         std::string("missing shortcut (null removes it)"), {}},
        {"missing_id", {{"shortcut", "K"}}, {}, std::string("missing id"), {}},
        {"id_not_text", {{"id", 3}, {"shortcut", "K"}}, {}, std::string("missing id"), {}},
        {"not_an_object", json::array(), {}, std::string("missing id"), {}},
        {"missing_shortcut", {{"id", "photo.pick"}}, {}, std::string("missing shortcut (null removes it)"), {}},
        {"shortcut_of_another_type", {{"id", "photo.pick"}, {"shortcut", 5}}, {},
         std::string("shortcut must be a string or null"), {}},
        {"unknown_command", {{"id", "no.such"}, {"shortcut", "K"}}, {}, std::string("unknown command: no.such"), {}},
        {"unknown_command_reset", {{"id", "no.such"}, {"reset", true}}, {}, std::string("unknown command: no.such"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state::AppSettings settings;
        settings.keymap = c.before;
        // This call takes no fold flag, unlike `assign` and `reset`. The rows use chords without
        // Cmd or Ctrl, so their answers are the same with or without the fold.
        const auto got = shortcuts::set_shortcut(settings, c.params);
        if (const auto* want = std::get_if<json>(&c.answer)) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, *want);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), std::get<std::string>(c.answer));
        }
        // The command works on the settings' own keymap, and a refused one must leave it as it
        // was.
        EXPECT_EQ(settings.keymap, c.after);
    }
}

// The rules written out once more over a map of current chords, for random runs to be held to.
class ReferenceKeys {
public:
    // Starts with each bindable command on its default, or on no chord. Unlike the keymap, the
    // model stores the chord in force and not the difference from the default.
    ReferenceKeys() {
        for (const auto& b : shortcuts::bindable())
            current_[std::string(b.id)] = b.shortcut ? shortcuts::parse(*b.shortcut) : std::nullopt;
    }
    // The same rules as the tested `assign`, with the fold always on. Each refusal returns before
    // `current_` is touched, so a refused edit changes nothing.
    void assign(const std::string& id, std::optional<std::string_view> text) {
        std::optional<Chord> chord;
        if (text) {
            std::string_view t = *text;
            while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
            while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
            // A blank text leaves `chord` empty without being an error, and the last line then
            // clears the command.
            if (!t.empty()) {
                chord = shortcuts::parse(t);
                if (!chord) return;
                // The reserved chords are compared with the fold, so "Ctrl+Q" is turned away as
                // well as "Cmd+Q".
                for (const auto* reserved : {"Cmd+,", "Cmd+Q"})
                    if (shortcuts::same_chord(*shortcuts::parse(reserved), *chord, true)) return;
            }
        }
        // Takes the chord from the other holders and skips the command itself and the exempt pair.
        // `held` is tested before it is opened, since many commands have no chord.
        if (chord)
            for (auto& [other, held] : current_)
                if (other != id && !exempt(id, other) && held && shortcuts::same_chord(*held, *chord, true)) held.reset();
        current_[id] = chord;
    }
    void reset(const std::string& id) {
        const auto& d = shortcuts::bindable()[*shortcuts::bindable_index(id)].shortcut;
        // Goes through the same checks as an assignment, so a default is also taken back from
        // whoever holds it. It cannot restore a reserved default such as "Cmd+Q" of `app.quit`, so
        // the random runs must not reset such commands.
        assign(id, d);
    }
    void set(const std::string& id, const std::optional<std::string>& text) {
        const auto& d = shortcuts::bindable()[*shortcuts::bindable_index(id)].shortcut;
        // An unreadable text does not hide a default: setting "bogus" on `photo.pick` leaves it on
        // P, because `shortcut_of` passes over such an override.
        const auto fallback = d ? shortcuts::parse(*d) : std::nullopt;
        // No text and an empty one both end with no chord. The other commands are not looked at,
        // so after a `set` two of them may hold the same chord.
        if (!text)
            current_[id].reset();
        else if (text->empty())
            current_[id].reset();
        else
            current_[id] = shortcuts::parse(*text) ? shortcuts::parse(*text) : fallback;
    }
    const std::map<std::string, std::optional<Chord>>& current() const { return current_; }

private:
    // Written for both orders because either command of the pair can be the one being assigned.
    static bool exempt(std::string_view a, std::string_view b) {
        return (a == "photo.reject" && b == "crop.rotateAspect") || (a == "crop.rotateAspect" && b == "photo.reject");
    }
    // Has an entry for each bindable command from the start. An empty value means no shortcut, so
    // a comparison with the model covers commands that lost theirs.
    std::map<std::string, std::optional<Chord>> current_;
};

// Asks the tested code for the shortcut in force and parses it. Comparing chords and not texts
// lets "A+Alt" in a keymap equal "Alt+A".
std::optional<Chord> current_chord(const Keymap& keymap, const std::string& id) {
    const auto text = shortcuts::shortcut_of(keymap, id);
    return text ? shortcuts::parse(*text) : std::nullopt;
}

TEST(ShortcutProperty, RandomEditsMatchTheRulesAndKeepOneChordPerCommand) {
    // The ids mix commands that have defaults, commands without one, the exempt pair, the two
    // merge commands on Ctrl, and two engine commands whose defaults were dropped.
    const std::vector<std::string> ids{"photo.pick",      "photo.rate",        "photo.reject",  "crop.rotateAspect",
                                       "dialog.mergeHdr", "dialog.mergePanorama", "app.newLibrary", "view.gridToggle",
                                       "edit.undo",       "library.next",      "view.back",     "brush.larger",
                                       "library.import",  "stack.toggle"};
    // The texts are chosen to collide: many are defaults of some command, "Cmd+M" and "Ctrl+M"
    // differ just by the fold, and others are reserved, unreadable, blank or absent.
    const std::vector<std::optional<std::string>> texts{
        "P",     "X",     "G",     "Cmd+Z", "Ctrl+Z", "Cmd+M",    "Ctrl+M", "Cmd+H", "Right", " p ", "Shift+P",
        "",      "bogus", "Cmd+,", "Ctrl+Q", "]",     "Escape",   "W",      "S",     "F9",    std::nullopt};
    // The first round uses just `assign` and `reset`, which must keep one chord per command. The
    // second adds `set`, which may break that rule, so there only the match with the model is
    // checked.
    for (const bool with_set : {false, true}) {
        // The fixed seeds give the same steps in each run, so a failing step can be reached again.
        // Taking remainders, and not a library distribution, keeps the choices the same on other
        // standard libraries.
        std::mt19937 random(with_set ? 20261229u : 1229u);
        Keymap keymap;
        ReferenceKeys model;
        for (int step = 0; step < 400; ++step) {
            const std::string& id = ids[random() % ids.size()];
            const auto& text = texts[random() % texts.size()];
            // Gives 0 or 1 in the first round and 0 to 2 in the second, so the last branch below
            // is reached just when `set` is allowed.
            const unsigned op = random() % (with_set ? 3 : 2);
            std::string what;
            if (op == 0) {
                (void)shortcuts::assign(keymap, id, text ? std::optional<std::string_view>(*text) : std::nullopt, true);
                // The answer of the tested `assign` is dropped on purpose: if one side refuses an
                // edit that the other takes, the comparison below finds it.
                model.assign(id, text);
                what = "assign";
            } else if (op == 1) {
                // Must succeed at each step, since the ids above are bindable and their defaults
                // are not reserved.
                ASSERT_TRUE(shortcuts::reset(keymap, id, true));
                model.reset(id);
                what = "reset";
            } else {
                shortcuts::set(keymap, id, text);
                model.set(id, text);
                what = "set";
            }
            SCOPED_TRACE(testing::Message() << "step " << step << ": " << what << " " << id << " "
                                            << text.value_or("(none)"));
            // Goes through all bindable commands and not just the ids above. An edit with "W" or
            // "S" takes the chord from `tool.wbPicker` or `view.softProof`, which are not among
            // them.
            for (const auto& [other, chord] : model.current()) {
                ASSERT_EQ(current_chord(keymap, other), chord) << other;
            }
            if (with_set) continue;
            // Groups commands by key and modifiers, so the rule is also checked without
            // `same_chord`, which the model itself relies on.
            std::map<std::pair<int, int>, std::vector<std::string>> holders;
            for (const auto& [other, chord] : model.current())
                if (chord) {
                    // Cmd and Ctrl share one bit, as under the fold used by this run.
                    const bool cmd = chord->command || chord->ctrl;
                    // The bits are 1 for Cmd or Ctrl, 2 for Alt and 4 for Shift. "Cmd+Shift+P"
                    // gives 1 + 4 = 5, and "Ctrl+Shift+P" would fall into the same group.
                    holders[{chord->key, (cmd ? 1 : 0) | (chord->alt ? 2 : 0) | (chord->shift ? 4 : 0)}].push_back(other);
                }
            // Just the exempt pair may share a chord. The names come in alphabetical order here
            // because the model's map is sorted, not in the order of the bindable list.
            for (const auto& [key, who] : holders)
                if (who.size() > 1)
                    ASSERT_EQ(who, (std::vector<std::string>{"crop.rotateAspect", "photo.reject"}));
        }
    }
}

}  // namespace
}  // namespace zorva::ui
