// The application object without a window: the typed command runner, the dispatcher frame,
// the enabled test and menu entries, the parameter helpers, the small helpers of the
// application's module, the screenshot step and the raw-input hook.

#include "zorva/ui/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "demo_app.h"

#include <nlohmann/json.hpp>

#include "zorva/engine/demo.h"
#include "zorva/engine/error.h"
#include "zorva/ui/app_helpers.h"
#include "zorva/ui/menus.h"
#include "zorva/ui/panels/settings.h"
#include "zorva/ui/shortcuts.h"
#include "zorva/ui/ui_commands.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using engine::EngineError;

using testing_support::demo_app;

// Exercises the application object part by part, largely through tables of named cases. Commands
// enter through run_typed, which settles some ids itself and hands the rest to the engine session;
// the tests then compare the answer with app.state and app.session. Screenshot tests step
// issue_screenshots with invented clock values, and input tests pass frames through
// raw_input_hook. Tests that need a platform service install a lambda for it. The interface
// language is shared by the whole process, so a test that changes it sets English again before it
// ends.
std::vector<catalog::PhotoId> photo_ids(ZorvaApp& app) {
    std::vector<catalog::PhotoId> ids;
    for (const auto& [id, photo] : app.session.catalog.photos()) ids.push_back(id);
    return ids;
}

// ---- command errors ----

struct KindCase {
    std::string name;
    EngineError error;
    // Written as a plain number, so renumbering the variants fails the test.
    std::uint8_t kind;
};

class Kinds : public testing::TestWithParam<KindCase> {};

// The conversion has to keep the engine's wording unchanged besides choosing the code.
TEST_P(Kinds, EachEngineVariantHasItsCode) {
    const auto& c = GetParam();
    const auto error = CommandError::from_engine(c.error);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.message, c.error.message());
}

// NeedsModel takes its code from its own first field, 0 for faces and 1 for segmentation; the
// other variants have one code each.
INSTANTIATE_TEST_SUITE_P(
    CommandError, Kinds,
    testing::Values(KindCase{"unknown", EngineError::UnknownCommand{"x.y"}, 2},
                    KindCase{"unavailable", EngineError::Unavailable{"x.y", "no photo"}, 3},
                    KindCase{"bad_params", EngineError::BadParams{"x.y", "`a` is needed"}, 4},
                    KindCase{"catalog", EngineError(catalog::CatalogError::invalid("no such thing")), 5},
                    KindCase{"unsaved", EngineError::NotSaved{"disk full"}, 6},
                    KindCase{"message", EngineError::Message{"no"}, 7},
                    KindCase{"lightroom", EngineError::LightroomCatalog{"/a.lrcat", std::nullopt}, 8},
                    KindCase{"other", EngineError::Other{"no"}, 9},
                    KindCase{"model_face", EngineError::NeedsModel{0, "no face model"}, 0},
                    KindCase{"model_segment", EngineError::NeedsModel{1, "no segmentation model"}, 1},
                    KindCase{"failed", EngineError::Failed{"broke"}, 11}),
    [](const auto& info) { return info.param.name; });

// ---- the typed command runner: routing ----

struct RouteCase {
    std::string name;
    std::string id;
    // JSON text, parsed by the test before the command runs.
    std::string params;
    std::string value;    // the JSON value answered, or "" for an error
    std::string message;  // the error's message
    // Rows that expect an answer leave this at -1, since it is compared for errors alone.
    int kind = -1;
};

class Routing : public testing::TestWithParam<RouteCase> {};

TEST_P(Routing, DockLightroomLanguageThenTheEngine) {
    const auto& c = GetParam();
    auto app = demo_app();
    // Taken before the command, to prove that one the interface answers itself adds nothing to the
    // engine's journal.
    const auto before = app.session.command_journal().size();
    auto result = app.run_typed(c.id, json::parse(c.params));
    // Empty text can safely mean an error here, because no JSON value is written as nothing: even
    // a string answer such as "de" keeps its quotes.
    if (c.value.empty()) {
        ASSERT_FALSE(result) << result->dump();
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(result.error().kind, c.kind);
        // An engine error becomes the status text; no toast is shown either way.
        EXPECT_EQ(app.state.runtime.status, c.kind == command_error::UI_KIND ? "" : c.message);
        EXPECT_FALSE(app.state.runtime.toast);
    } else {
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, json::parse(c.value));
        EXPECT_EQ(app.session.command_journal().size(), before);
    }
}

// A language id has to match exactly: "German" with a capital and "germanx" with a tail both fall
// through to the engine, which answers code 2. The last row reaches a known engine command but
// lacks a value, hence code 4.
INSTANTIATE_TEST_SUITE_P(
    RunTyped, Routing,
    testing::Values(
        RouteCase{"dock", "ui.dock", R"({"operation":"open"})", "", "Arrange Panel is not available yet", 11},
        RouteCase{"dock_reset", "ui.dock.reset", "{}", "", "Reset Panel Layout is not available yet", 11},
        RouteCase{"lightroom", "library.importLightroom", "{}", "", "Lightroom catalog import is not available yet", 11},
        RouteCase{"german", "app.language.german", "{}", "\"de\""},
        RouteCase{"portuguese", "app.language.portuguese", "{}", "\"pt-br\""},
        RouteCase{"georgian", "app.language.georgian", "{}", "\"ka\""},
        RouteCase{"language_other_case_goes_to_the_engine", "app.language.German", "{}", "",
                  "unknown command `app.language.German`", 2},
        RouteCase{"language_with_a_tail_goes_to_the_engine", "app.language.germanx", "{}", "",
                  "unknown command `app.language.germanx`", 2},
        RouteCase{"unknown_view_command_goes_to_the_engine", "view.nothing", "{}", "",
                  "unknown command `view.nothing`", 2},
        RouteCase{"bad_parameters", "develop.set", R"({"control":"exposure"})", "",
                  "invalid parameters for `develop.set`: give `control`+`value` or `values`", 4}),
    [](const auto& info) { return info.param.name; });

TEST(RunTyped, LanguageCommandsSwitchAtOnceAndEveryIdMaps) {
    auto app = demo_app();
    for (const auto& record : commands::LANGUAGE_COMMANDS) {
        // Walking the command table means that a language added there without a locale fails here.
        auto locale = menus::language_from_command(record.id);
        ASSERT_TRUE(locale) << record.id;
        auto answer = app.run_typed(record.id, json::object());
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, json(std::string(locale->code())));
        // The language lives in two places, the application's state and the translation module,
        // and one command has to change both.
        EXPECT_EQ(app.state.language, *locale);
        EXPECT_EQ(i18n::language(), *locale);
    }
    // Later tests in the same process compare English texts.
    i18n::set_language(i18n::Locale::English);
}

TEST(RunTyped, RunAnswersOnlyTheMessage) {
    auto app = demo_app();
    // run reduces the typed error to its text, so the kind is lost to its callers.
    EXPECT_EQ(app.run("no.such", json::object()).error(), "unknown command `no.such`");
}

// ---- the typed command runner: what follows an engine command ----

TEST(RunTyped, CropAspectRemembersTheAspectTheCropStores) {
    auto app = demo_app();
    const auto ids = photo_ids(app);
    app.session.view.active = ids[0];
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "2x3"}}));
    // The text "2x3" is remembered as a pair of numbers, taken from the crop after the engine has
    // applied it.
    EXPECT_EQ(app.state.crop_default_aspect->get(), json::parse("[2.0,3.0]"));
    ASSERT_TRUE(app.run_typed("crop.rotateAspect", json::object()));
    // Rotating swaps the two terms and the remembered default follows, though the command named no
    // aspect.
    EXPECT_EQ(app.state.crop_default_aspect->get(), json::parse("[3.0,2.0]"));
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "original"}}));
    // "original" and "free" are remembered as words, not as numbers, so a reader of this value has
    // to handle both forms.
    EXPECT_EQ(app.state.crop_default_aspect->get(), json("original"));
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "free"}}));
    EXPECT_EQ(app.state.crop_default_aspect->get(), json("free"));
}

TEST(RunTyped, ToggleOnAnUntouchedCropMeansFree) {
    auto app = demo_app();
    const auto ids = photo_ids(app);
    app.session.view.active = ids[0];
    // The default is remembered while the photo's own crop stores no aspect, the state in which a
    // toggle is ambiguous.
    app.state.crop_default_aspect = zorva::json::Boxed(json::parse("[3, 2]"));
    // The terms are multiplied by 100 to become whole numbers: 3 and 2 give 300 and 200.
    ASSERT_EQ(app.crop_tool_aspect(), (std::pair<std::uint32_t, std::uint32_t>{300, 200}));
    // The crop tool would show the remembered 3:2 here, so toggling has to mean leaving that
    // ratio, not locking one. The photo keeps no aspect and the remembered default becomes "free".
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "toggle"}}));
    EXPECT_FALSE((*app.session.develop_of(ids[0]))->crop.aspect);
    EXPECT_EQ(app.state.crop_default_aspect->get(), json("free"));
    // A crop that stores an aspect is in use: "toggle" reaches the engine as it is.
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "4x5"}}));
    // This time 4x5 is stored in the crop itself, and the toggle removes it.
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "toggle"}}));
    EXPECT_FALSE((*app.session.develop_of(ids[0]))->crop.aspect);
}

TEST(RunTyped, NoActivePhotoLeavesTheCropAspectUnset) {
    auto app = demo_app();
    // Given a known value first, so that a failed command which still wrote the default would be
    // noticed.
    app.state.crop_default_aspect = zorva::json::Boxed(json("original"));
    app.session.view.active.reset();
    // crop.rotateAspect needs an active photo: it fails and nothing follows.
    EXPECT_FALSE(app.run_typed("crop.rotateAspect", json::object()));
    EXPECT_EQ(app.state.crop_default_aspect->get(), json("original"));
}

// ---- crop aspect of the crop tool ----

struct ToolAspectCase {
    std::string name;
    // JSON text as well: a word carries its own quotes inside the string.
    std::string remembered;  // "" for unset
    std::optional<std::pair<std::uint32_t, std::uint32_t>> aspect;
};

class ToolAspect : public testing::TestWithParam<ToolAspectCase> {};

TEST_P(ToolAspect, FromTheRememberedDefault) {
    const auto& c = GetParam();
    auto app = demo_app();
    const auto ids = photo_ids(app);
    app.session.view.active = ids[0];
    if (!c.remembered.empty()) app.state.crop_default_aspect = zorva::json::Boxed(json::parse(c.remembered));
    auto expected = c.aspect;
    // The expected size is read from the demo photo, so the table needs no numbers that depend on
    // it; its row holds a placeholder.
    if (c.remembered == "\"original\"") {
        const auto photo = app.session.catalog.photo(ids[0]);
        expected = std::pair{photo->width, photo->height};
    }
    EXPECT_EQ(app.crop_tool_aspect(), expected);
}

// The ratio 1.5 to 1 becomes 150 to 100. A zero term gives no aspect, and 5e7 times 100 is 5e9,
// above the 32-bit limit of 4294967295, so it gives none either. The text "3" is not converted to
// a number.
INSTANTIATE_TEST_SUITE_P(
    CropTool, ToolAspect,
    testing::Values(ToolAspectCase{"ratio", "[1.5, 1]", std::pair<std::uint32_t, std::uint32_t>{150, 100}},
                    ToolAspectCase{"zero_term", "[0, 1]", std::nullopt},
                    ToolAspectCase{"too_large", "[5e7, 1]", std::nullopt},
                    ToolAspectCase{"not_numbers", "[\"3\", 2]", std::nullopt},
                    ToolAspectCase{"free", "\"free\"", std::nullopt}, ToolAspectCase{"unset", "", std::nullopt},
                    ToolAspectCase{"original", "\"original\"", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// ---- enabled test ----

struct EnabledCase {
    std::string name;
    std::string id;
    // Runs after the active photo and the selection have been cleared; null means that the row is
    // tested in that bare state.
    std::function<void(ZorvaApp&)> set_up;
    bool enabled;
};

class Enabled : public testing::TestWithParam<EnabledCase> {};

TEST_P(Enabled, ByTheTable) {
    const auto& c = GetParam();
    auto app = demo_app();
    // The demo's own active photo and selection would enable commands by themselves, so both go
    // before the row adds what it needs.
    app.session.view.active.reset();
    app.session.view.selection.clear();
    // A null entry in the table becomes an empty std::function, and calling one throws
    // std::bad_function_call.
    if (c.set_up) c.set_up(app);
    EXPECT_EQ(menus::ui_enabled(app, c.id), c.enabled);
}

// Sets the active photo and leaves the selection empty, so the rows for one photo count the active
// one alone.
void activate(ZorvaApp& app) { app.session.view.active = photo_ids(app)[0]; }
void select_two(ZorvaApp& app) {
    const auto ids = photo_ids(app);
    // Needs at least two photos in the demo catalog. The active photo is one of the two selected.
    app.session.view.selection = {ids[0], ids[1]};
    app.session.view.active = ids[0];
}

// Several rules go by the shape of the id. "tool." carries the tool prefix and so needs a photo,
// while "tool" is too short to match it and stays enabled. "merge.hdrLast" needs two photos, but
// "merge.hdr" lacks the ending and is not restricted. An id that no rule covers is enabled, as the
// last row shows.
INSTANTIATE_TEST_SUITE_P(
    UiEnabled, Enabled,
    testing::Values(
        EnabledCase{"close_without_photo", "panel.close", nullptr, true},
        EnabledCase{"edit_without_photo", "panel.edit", nullptr, false},
        EnabledCase{"edit_with_photo", "panel.edit", activate, true},
        EnabledCase{"bare_tool_prefix", "tool.", nullptr, false},
        EnabledCase{"short_id", "tool", nullptr, true},
        EnabledCase{"section_with_photo", "section.light", activate, true},
        EnabledCase{"merge_with_one", "merge.hdrLast", activate, false},
        EnabledCase{"merge_with_two", "merge.hdrLast", select_two, true},
        EnabledCase{"merge_dialog_with_two", "dialog.mergePanorama", select_two, true},
        EnabledCase{"merge_not_last", "merge.hdr", nullptr, true},
        EnabledCase{"thumbs_in_detail", "view.thumbSizeUp", [](ZorvaApp& a) { a.state.view = state::ViewMode::Detail; },
                    false},
        EnabledCase{"thumbs_in_people", "view.thumbSizeDown",
                    [](ZorvaApp& a) { a.state.view = state::ViewMode::People; }, true},
        EnabledCase{"compare_swap_in_grid", "compare.swap",
                    [](ZorvaApp& a) { a.state.view = state::ViewMode::PhotoGrid; }, false},
        EnabledCase{"compare_with_many_photos", "view.compare", nullptr, true},
        EnabledCase{"navigator_in_full_screen", "view.navigator", [](ZorvaApp& a) { a.state.fullscreen = true; }, true},
        EnabledCase{"slideshow_not_playing", "slideshow.next", nullptr, false},
        EnabledCase{"sync_with_one_selected", "dialog.syncSettings", activate, false},
        EnabledCase{"sync_with_two_selected", "dialog.syncSettings", select_two, true},
        EnabledCase{"reveal_without_service", "app.showInFinder", activate, false},
        EnabledCase{"log_folder", "app.openLogFolder",
                    [](ZorvaApp& a) {
                        // Empty braces make an expected<void> that holds success; it is the error
                        // that would carry a string.
                        a.services.reveal = [](std::string_view) -> std::expected<void, std::string> { return {}; };
                        a.services.log_path = "/tmp/logs/zorva.log";
                    },
                    true},
        EnabledCase{"open_library_without_chooser", "app.openLibrary", nullptr, false},
        EnabledCase{"open_library_with_chooser", "app.openLibrary",
                    [](ZorvaApp& a) { a.services.pick_library_folder = [] { return std::optional<std::string>(); }; }, true},
        EnabledCase{"backup_not_offered", "file.backupLibrary", nullptr, false},
        EnabledCase{"paste_without_clipboard", "dialog.pasteSettings", activate, false},
        EnabledCase{"no_recent_libraries", "app.clearRecentLibraries", nullptr, false},
        EnabledCase{"recent_libraries", "app.clearRecentLibraries",
                    [](ZorvaApp& a) { a.state.settings.recent_libraries = {"/a"}; }, true},
        EnabledCase{"previous_export_unknown", "app.exportPrevious", activate, false},
        EnabledCase{"nothing_deleted", "dialog.deletePermanently", select_two, false},
        EnabledCase{"unrestricted", "view.photoGrid", nullptr, true}),
    [](const auto& info) { return info.param.name; });

// ---- menu entries ----

TEST(MenuEntries, LanguagesThenUiCommandsThenTheEngine) {
    auto app = demo_app();
    app.session.view.active.reset();
    app.state.settings.keymap = {{"view.detail", ""}, {"view.compare", "Shift+"}, {"view.survey", "Cmd+Shift+N"}};
    const auto entries = menus::menu_entries(app);
    // Stops the test here if the list is too short, because entries 0 to 14 are read by index
    // below.
    ASSERT_GT(entries.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(entries[i].id, commands::LANGUAGE_COMMANDS[i].id);
        EXPECT_EQ(entries[i].menu, (std::vector<std::string>{"Edit", "Language"}));
        EXPECT_FALSE(entries[i].shortcut);
    }
    EXPECT_EQ(entries[14].id, "ui.dock.reset");  // "ui.dock" has no menu place
    const auto find = [&](std::string_view id) {
        return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; });
    };
    EXPECT_FALSE(find("view.detail")->shortcut);                              // removed
    EXPECT_EQ(find("view.compare")->shortcut, "Shift+C");                    // does not parse: the default
    EXPECT_EQ(find("view.survey")->shortcut, "Cmd+Shift+N");                 // the user's
    EXPECT_EQ(find("tool.brush")->menu, (std::vector<std::string>{"Window", "Tools"}));
    EXPECT_FALSE(find("panel.edit")->enabled);
    EXPECT_EQ(find("view.gridToggle"), entries.end());
    // The engine's commands with a menu place follow, in table order.
    const auto engine = find("edit.undo");
    ASSERT_NE(engine, entries.end());
    // app.exportPrevious is the last record of the interface's table, as the next test checks, so
    // a later position puts edit.undo behind that whole table.
    EXPECT_GT(engine - entries.begin(), find("app.exportPrevious") - entries.begin());
}

TEST(MenuEntries, TablesHoldTheirRecords) {
    EXPECT_EQ(commands::UI_COMMANDS.front().id, "ui.dock");
    EXPECT_EQ(commands::UI_COMMANDS.back().id, "app.exportPrevious");
    EXPECT_EQ(commands::find("view.showOriginal")->shortcut, "\\");
    // insert reports false for a value already present, which turns the two sets into checks for
    // duplicates.
    std::set<std::string_view> ids, shortcuts;
    std::size_t with_shortcut = 0;
    for (const auto& r : commands::UI_COMMANDS) {
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        // Commands without a shortcut hold empty text; they are skipped, or the second of them
        // would count as a duplicate.
        if (!r.shortcut.empty()) {
            ++with_shortcut;
            EXPECT_TRUE(shortcuts.insert(r.shortcut).second) << r.shortcut;
            // A default has to parse, because the menu falls back on it when the user's own chord
            // can't be read.
            EXPECT_TRUE(shortcuts::parse(r.shortcut)) << r.shortcut;
        }
        // The sign parts the levels of a menu path, so a record may sit at most two levels deep,
        // as in Window and Tools.
        EXPECT_LE(std::count(r.menu.begin(), r.menu.end(), '>'), 1) << r.id;
    }
    // Pins the number of default shortcuts: adding or removing one means changing this count as
    // well.
    EXPECT_EQ(with_shortcut, 89u);
}

struct ChordCase {
    std::string name;
    std::string text;
    std::string same_as;  // "" when it does not parse
};

class Chords : public testing::TestWithParam<ChordCase> {};

TEST_P(Chords, ParseOrNot) {
    const auto& c = GetParam();
    const auto got = shortcuts::parse(c.text);
    if (c.same_as.empty()) {
        EXPECT_FALSE(got);
    } else {
        ASSERT_TRUE(got);
        // The parsed chords are compared, not their texts, so different spellings of one chord are
        // equal.
        EXPECT_EQ(*got, *shortcuts::parse(c.same_as));
    }
}

// The key may come in either case, before or after its modifiers, or under a name such as KeyA.
// Modifier names must match their case, blanks are not trimmed, and a chord needs one key that
// isn't itself a modifier: "Cmd+Shift" and "Cmd+ShiftLeft" are both refused.
INSTANTIATE_TEST_SUITE_P(Shortcuts, Chords,
                         testing::Values(ChordCase{"lower_letter", "Shift+a", "Shift+A"},
                                         ChordCase{"key_first", "A+Shift", "Shift+A"},
                                         ChordCase{"key_name", "Shift+KeyA", "Shift+A"},
                                         ChordCase{"delete_is_backspace", "Cmd+Delete", "Cmd+Backspace"},
                                         ChordCase{"lower_modifier", "shift+A", ""},
                                         ChordCase{"blanks", "Shift + A", ""},
                                         ChordCase{"modifier_key", "Cmd+ShiftLeft", ""},
                                         ChordCase{"trailing_plus", "Cmd+", ""}, ChordCase{"empty", "", ""},
                                         ChordCase{"only_modifiers", "Cmd+Shift", ""}),
                         [](const auto& info) { return info.param.name; });

// ---- parameter helpers ----

TEST(Params, BoolParam) {
    // The answer has two layers: the outer one tells whether the parameter was valid, the inner
    // one whether it was given at all. Null and a missing key both count as not given, which
    // differs from false.
    EXPECT_EQ(*menus::bool_param("view.x", json{{"on", true}}), std::optional<bool>(true));
    EXPECT_EQ(*menus::bool_param("view.x", json{{"on", false}}), std::optional<bool>(false));
    EXPECT_EQ(*menus::bool_param("view.x", json{{"on", nullptr}}), std::optional<bool>());
    EXPECT_EQ(*menus::bool_param("view.x", json::object()), std::optional<bool>());
    EXPECT_EQ(menus::bool_param("view.x", json{{"on", "yes"}}).error(), "view.x: `on` must be true or false, not \"yes\"");
    // Numbers are not taken for truth values; the message quotes the value as JSON, so text shows
    // its quotes and 1 does not.
    EXPECT_EQ(menus::bool_param("view.x", json{{"on", 1}}).error(), "view.x: `on` must be true or false, not 1");
}

TEST(Params, ParentAndSection) {
    EXPECT_EQ(menus::parent_param(json{{"parent", 7}}), 7u);
    // A negative number, a fraction and text are all treated as no parent, without an error,
    // unlike the section parameter below.
    EXPECT_EQ(menus::parent_param(json{{"parent", -1}}), std::nullopt);
    EXPECT_EQ(menus::parent_param(json{{"parent", 1.5}}), std::nullopt);
    EXPECT_EQ(menus::parent_param(json{{"parent", "7"}}), std::nullopt);
    EXPECT_EQ(*menus::sidebar_section_param("view.s", json{{"section", "byDate"}}), sidebar::SidebarSection::ByDate);
    EXPECT_EQ(menus::sidebar_section_param("view.s", json::object()).error(),
              "view.s: `section` is needed (albums|local|byDate|folders|keywords)");
    // Section names are matched by case: "albums" is in the list, "Albums" is refused.
    EXPECT_EQ(menus::sidebar_section_param("view.s", json{{"section", "Albums"}}).error(),
              "view.s: unknown section `Albums` (albums|local|byDate|folders|keywords)");
}

struct RgbCase {
    std::string name;
    std::string value;
    std::optional<std::array<std::uint8_t, 3>> rgb;
};

class Rgb : public testing::TestWithParam<RgbCase> {};

TEST_P(Rgb, ArrayOrHex) { EXPECT_EQ(menus::parse_rgb(json::parse(GetParam().value)), GetParam().rgb); }

using Bytes = std::array<std::uint8_t, 3>;
// In an array the first three numbers count: 300 is cut to 255, -4 is raised to 0, 12.5 rounds up
// to 13 and the fourth number is ignored. Hex text needs exactly six digits after an optional
// sign, so a form with two more digits for alpha is refused, not shortened.
INSTANTIATE_TEST_SUITE_P(Params, Rgb,
                         testing::Values(RgbCase{"clamped_rounded", "[300, -4, 12.5, 9]", Bytes{255, 0, 13}},
                                         RgbCase{"hex_with_sign", "\"#0a0B0c\"", Bytes{10, 11, 12}},
                                         RgbCase{"hex_plain", "\"ffffff\"", Bytes{255, 255, 255}},
                                         RgbCase{"five_digits", "\"#0a0b0\"", std::nullopt},
                                         RgbCase{"eight_digits", "\"0a0b0c0d\"", std::nullopt},
                                         RgbCase{"not_hex", "\"0a0b0g\"", std::nullopt},
                                         RgbCase{"two_numbers", "[1, 2]", std::nullopt},
                                         RgbCase{"text_in_array", "[1, 2, \"3\"]", std::nullopt},
                                         RgbCase{"object", "{}", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// ---- the panel toggle ----

TEST(Panel, OpensThenClosesWithItsToasts) {
    auto app = demo_app();
    app.state.view = state::ViewMode::PhotoGrid;
    app.state.right = state::RightPanel::None;
    // A tool is active beforehand, to show that opening the crop panel puts it away.
    app.state.tool = "brush";
    menus::panel(app, state::RightPanel::Crop, "Crop & Rotate");
    EXPECT_EQ(app.state.right, state::RightPanel::Crop);
    EXPECT_EQ(app.state.view, state::ViewMode::Detail);
    EXPECT_EQ(app.state.runtime.toast->text, "Crop & Rotate On");
    EXPECT_EQ(app.state.tool, "");
    // Closing is different from opening: the tool chosen in the meantime must stay.
    app.state.tool = "wbPicker";
    menus::panel(app, state::RightPanel::Crop, "Crop & Rotate");
    EXPECT_EQ(app.state.right, state::RightPanel::None);
    EXPECT_EQ(app.state.runtime.toast->text, "Crop & Rotate Off");
    EXPECT_EQ(app.state.tool, "wbPicker");
    // The masking panel keeps the tool; the info panel does not change the view.
    app.state.view = state::ViewMode::PhotoGrid;
    app.state.tool = "brush";
    // The calls above left the panel closed, so this one opens it, and opening also moves the view
    // from the grid to Detail.
    menus::panel(app, state::RightPanel::Masking, "Masking");
    EXPECT_EQ(app.state.tool, "brush");
    menus::panel(app, state::RightPanel::Info, "Info");
    EXPECT_EQ(app.state.view, state::ViewMode::Detail);  // from the masking panel
    // Where the state goes depends on the language: French puts it after the name, Chinese in
    // front without a blank. The sentence can't be built by adding a translated "On" or "Off" to
    // the end.
    EXPECT_EQ(menus::panel_toggled_text(i18n::Locale::French, "Info", false), "Info : désactivé");
    EXPECT_EQ(menus::panel_toggled_text(i18n::Locale::TraditionalChinese, "Info", true), "開啟Info");
}

// ---- helpers of the application's module ----

TEST(Presets, FilesByExtension) {
    // The case of the extension makes no difference.
    for (const char* yes : {"a.xmp", "/x/b.CUBE", "c.Zip", "d.LRTEMPLATE", "e.bnpreset", "f.bneffect", "g.mplumpack",
                            "h.lmp"})
        EXPECT_TRUE(is_preset_file(yes)) << yes;
    // What counts is the extension of the last path part: "cube" has no dot, and in "/x.xmp/photo"
    // the dot belongs to the folder.
    for (const char* no : {"a.jpg", "/x/README", "cube", "/x.xmp/photo"}) EXPECT_FALSE(is_preset_file(no)) << no;
}

struct SplitCase {
    std::string name;
    // A path that is recognised as a sidecar appears in neither of the expected lists.
    std::vector<std::string> paths, presets, others;
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, SidecarsGoWithTheirPhotos) {
    const auto& c = GetParam();
    const auto [presets, others] = split_presets(c.paths);
    EXPECT_EQ(presets, c.presets);
    EXPECT_EQ(others, c.others);
}

// An XMP file is a sidecar when a photo in the same folder has its stem, a.xmp beside a.nef, or
// its full name, a.nef.xmp; case is ignored and the order of the paths doesn't matter. Without
// such a photo it is a preset. Other preset kinds are never paired, so a.cube stays a preset
// beside a.nef.
INSTANTIATE_TEST_SUITE_P(
    Presets, Split,
    testing::Values(SplitCase{"stem_sidecar", {"/p/a.nef", "/p/a.xmp"}, {}, {"/p/a.nef"}},
                    SplitCase{"full_name_sidecar", {"/p/a.nef.xmp", "/p/a.nef"}, {}, {"/p/a.nef"}},
                    SplitCase{"case_differs", {"/P/IMG.CR3", "/p/img.XMP"}, {}, {"/P/IMG.CR3"}},
                    SplitCase{"xmp_alone", {"/p/look.xmp"}, {"/p/look.xmp"}, {}},
                    SplitCase{"other_folder", {"/p/a.nef", "/q/a.xmp"}, {"/q/a.xmp"}, {"/p/a.nef"}},
                    SplitCase{"other_name", {"/p/a.nef", "/p/b.xmp", "/p/c.cube"}, {"/p/b.xmp", "/p/c.cube"}, {"/p/a.nef"}},
                    SplitCase{"a_cube_named_like_a_photo", {"/p/a.nef", "/p/a.cube"}, {"/p/a.cube"}, {"/p/a.nef"}}),
    [](const auto& info) { return info.param.name; });

// The number of photos counts those with faces: 2, 0 and 3 faces give 5 in 2 photos. It is left
// out when a single photo was examined, but said when two were examined and one had faces. A photo
// without the "faces" key counts as having none, and a "photos" value that isn't a list counts as
// empty.
TEST(Summaries, FaceDetection) {
    EXPECT_EQ(detect_summary(json::parse(R"({"photos":[{"faces":[1]}]})")), "Found 1 face");
    EXPECT_EQ(detect_summary(json::parse(R"({"photos":[{"faces":[1,2]},{"faces":[]},{"faces":[1,2,3]}]})")),
              "Found 5 faces in 2 photos");
    EXPECT_EQ(detect_summary(json::parse(R"({"photos":[{"faces":[1]},{}]})")), "Found 1 face in 1 photo");
    EXPECT_EQ(detect_summary(json::parse(R"({"photos":[]})")), "No faces found in 0 photos");
    EXPECT_EQ(detect_summary(json::parse(R"({"photos":[{"faces":[]}]})")), "No faces found");
    EXPECT_EQ(detect_summary(json::parse(R"({"photos":7})")), "No faces found in 0 photos");
}

TEST(Summaries, SegmentationDownloadEnd) {
    // With the first flag set, the end is told as a pause that can resume, and the error's own
    // text is left out. The same error without that flag is quoted as a failure.
    EXPECT_EQ(sam_download_ended({"net down", true, false}),
              (std::pair<std::string, bool>{"SAM 3 download stopped: it resumes where it left off next time.", false}));
    EXPECT_EQ(sam_download_ended({"net down", false, false}),
              (std::pair<std::string, bool>{"The SAM 3 download failed: net down", true}));
    EXPECT_EQ(sam_download_ended({std::nullopt, false, true})->second, true);
    // No error and neither flag set means there is nothing to tell, so the result is empty, not an
    // empty message.
    EXPECT_FALSE(sam_download_ended({std::nullopt, false, false}));
    i18n::set_language(i18n::Locale::Czech);
    // The sentence follows the language in use at the moment of the call; the error's text inside
    // it stays untranslated.
    EXPECT_EQ(sam_download_ended({"x", false, false})->first, "Stažení SAM 3 selhalo: x");
    i18n::set_language(i18n::Locale::English);
}

TEST(Links, OpenedThroughThePlatform) {
    auto app = demo_app();
    // Without a service the answer is an ordinary error that can be shown to the user.
    EXPECT_EQ(links::open(app, "https://a.example").error(), "can't open links here");
    std::string opened;
    app.services.open_link = [&](std::string_view url) -> std::expected<void, std::string> {
        opened = url;
        return {};
    };
    // A successful call answers with the address it opened, so the caller can see what was passed
    // on.
    EXPECT_EQ(*links::open(app, "https://a.example"), json::parse(R"({"url":"https://a.example"})"));
    EXPECT_EQ(opened, "https://a.example");
    app.services.open_link = [](std::string_view) -> std::expected<void, std::string> {
        return std::unexpected(std::string("no browser"));
    };
    // The platform's own words come back unchanged.
    EXPECT_EQ(links::open(app, "https://a.example").error(), "no browser");
    EXPECT_EQ(links::url_of("app.help"), links::url_of("app.website"));
    EXPECT_TRUE(links::url_of("app.feedback"));
    // A command that has no page of its own gives an empty result.
    EXPECT_FALSE(links::url_of("app.about"));
}

TEST(People, RenamedNamesFollow) {
    auto app = demo_app();
    auto& rt = app.state.runtime;
    // Written with blanks and in capitals on purpose: the match ignores both, and the whole text
    // is then replaced by the new name as it was given.
    rt.shown_person = " ANNA ";
    rt.last_person = "Bob";
    rt.return_to_person = std::pair<std::string, std::uint64_t>{"anna", 7};
    app.follow_renamed_person("Anna", "Anne");
    EXPECT_EQ(rt.shown_person, "Anne");
    EXPECT_EQ(rt.last_person, "Bob");
    // The number beside the name stays at 7; the rename touches the name alone.
    EXPECT_EQ(rt.return_to_person, (std::pair<std::string, std::uint64_t>{"Anne", 7}));
}

TEST(Libraries, NameAndRecentList) {
    // The name is the last part of the path. A slash at the end is ignored, and the root has no
    // part to name, so the result is empty.
    EXPECT_EQ(panels::settings::library_name("/home/a/Pictures/My Library"), "My Library");
    EXPECT_EQ(panels::settings::library_name("/home/a/Lib/"), "Lib");
    EXPECT_EQ(panels::settings::library_name("/"), std::nullopt);
    std::vector<std::string> recent{"/a", "/b", "/c", "/d", "/e", "/f"};
    // A library already in the list moves to the front and the others keep their order, so it is
    // never listed twice.
    panels::settings::remember_library(recent, "/c");
    EXPECT_EQ(recent, (std::vector<std::string>{"/c", "/a", "/b", "/d", "/e", "/f"}));
    // A new library takes the front of a full list and the oldest drops off the end: with six
    // entries, "/f" goes.
    panels::settings::remember_library(recent, "/g");
    EXPECT_EQ(recent, (std::vector<std::string>{"/g", "/c", "/a", "/b", "/d", "/e"}));
}

TEST(App, WindowTitleOnlyForALibraryOnDisk) {
    auto app = demo_app();
    // The demo library is not on disk, so the title is the application's name alone.
    EXPECT_EQ(app.window_title(), "Kelvara Zorva");
}

// ---- screenshots ----

// The screenshot step's world: what it asked of the window, its headless passes, its replies.
struct FakeShots {
    std::vector<std::uint64_t> asked;
    int warm_ups = 0, taken = 0;
    std::vector<std::string> warnings;
    // Affects the pass that makes pixels; warm-ups still succeed.
    bool paint_fails = false;
    // Makes a new set of callbacks for each call. They point back to this object, which has to
    // outlive them, and so the counts add up over the frames.
    ShotWork work() {
        ShotWork w;
        w.ask_native = [this](std::uint64_t id) { asked.push_back(id); };
        // One callback serves two purposes: without pixels it is a warm-up whose empty picture is
        // not used, with pixels it is the picture taken for the reply.
        w.headless = [this](bool pixels) -> std::expected<softpaint::ImageRgba, std::string> {
            if (!pixels) {
                ++warm_ups;
                return softpaint::ImageRgba{};
            }
            ++taken;
            if (paint_fails) return std::unexpected(std::string("could not be painted"));
            return softpaint::ImageRgba{2, 1, {{1, 2, 3, 255}, {4, 5, 6, 255}}};
        };
        // Answers with the size and ignores the path, so no test writes a file.
        w.save = [](const softpaint::ImageRgba& p, const std::optional<std::string>&) {
            return control::ok({{"width", p.width}, {"height", p.height}});
        };
        w.warn = [this](std::string_view text) { warnings.emplace_back(text); };
        return w;
    }
};

// The two ends of one request: the pending half moves into the list that the frames work on, and
// the receiver stays with the test.
struct Shot {
    PendingShot pending;
    control::ReplyReceiver reply;
};

// Uses the same delays as a real request, 120 ms until due and 3000 ms until expiry;
// RequestsBecomePendingShotsWithTheirTimes checks those.
Shot shot_at(double now, bool headless, std::uint64_t id = 1) {
    auto cell = std::make_shared<control::ReplyCell>();
    PendingShot p{.reply = control::ReplySender(cell)};
    p.id = id;
    p.due = now + 120;
    p.expires = now + 3000;
    p.headless = headless;
    return {std::move(p), control::ReplyReceiver(cell)};
}

bool answered(control::ReplyReceiver& r) {
    // A wait of 0 ms turns this into a look at the reply that never blocks the test.
    return std::holds_alternative<control::Replied>(r.wait_for(std::chrono::milliseconds(0)));
}

struct TimingCase {
    std::string name;
    bool headless;
    std::vector<double> frames_at;  // wall-clock milliseconds of each frame
    bool busy;
    std::size_t answered_at;  // index of the frame that answers (headless) or asks (native); npos: never
};

class Timing : public testing::TestWithParam<TimingCase> {};

TEST_P(Timing, NotBefore120MsAndThreeFrames) {
    const auto& c = GetParam();
    FakeShots fake;
    auto [pending, reply] = shot_at(0, c.headless);
    std::vector<PendingShot> shots;
    shots.push_back(std::move(pending));
    std::size_t done = std::string::npos;
    // Stops at the first frame that brings the result, so the index kept is that frame's and no
    // later one can replace it.
    for (std::size_t i = 0; i < c.frames_at.size() && done == std::string::npos; ++i) {
        issue_screenshots(shots, c.frames_at[i], c.busy, fake.work());
        // A native shot counts as done once the window has been asked, since its picture would
        // arrive later from outside; a headless one is done when its reply is there.
        if (c.headless ? answered(reply) : !fake.asked.empty()) done = i;
    }
    EXPECT_EQ(done, c.answered_at);
}

// The due time is included: 119 ms is too early, 120 ms is enough. Frames at 200, 300 and 400 ms
// are all late enough, yet the third is the first to answer. While the application is busy the
// shot is put off, but past its expiry it is taken regardless: at exactly 3000 ms it still waits,
// at 3000.5 ms it goes ahead.
INSTANTIATE_TEST_SUITE_P(
    Screenshots, Timing,
    testing::Values(TimingCase{"headless_waits_for_time", true, {0, 50, 100, 119, 120}, false, 4},
                    TimingCase{"headless_waits_for_frames", true, {200, 300, 400}, false, 2},
                    TimingCase{"native_waits_for_both", false, {0, 130, 140}, false, 2},
                    TimingCase{"busy_waits", true, {0, 130, 140, 2999, 3000}, true, std::string::npos},
                    TimingCase{"busy_ends_after_3000_ms", true, {0, 130, 140, 3000, 3000.5}, true, 4},
                    TimingCase{"native_busy_ends_after_3000_ms", false, {0, 200, 400, 3001}, true, 3}),
    [](const auto& info) { return info.param.name; });

TEST(Screenshots, NativeWithoutAnswerTurnsHeadlessAfter2000Ms) {
    FakeShots fake;
    auto [pending, reply] = shot_at(0, false, 9);
    std::vector<PendingShot> shots;
    shots.push_back(std::move(pending));
    // The window is asked at 200 ms, the third frame and the first that is past 120 ms.
    for (double t : {0.0, 10.0, 200.0}) issue_screenshots(shots, t, false, fake.work());
    ASSERT_EQ(fake.asked, (std::vector<std::uint64_t>{9}));
    // The 2000 ms run from the asking, not from the request: at 2199 ms 1999 have passed, and at
    // 2200 ms the limit is reached.
    issue_screenshots(shots, 2199, false, fake.work());
    EXPECT_FALSE(answered(reply));
    EXPECT_TRUE(fake.warnings.empty());
    issue_screenshots(shots, 2200, false, fake.work());
    EXPECT_TRUE(answered(reply));
    // An answered shot has to leave the list, or the next frame would handle it again.
    EXPECT_TRUE(shots.empty());
    EXPECT_THAT(fake.warnings, testing::ElementsAre(
                                   "ui.screenshot: no frame from the compositor after 2000 ms; rendering headlessly"));
}

TEST(Screenshots, OneWarmUpPerFrameHoweverManyWait) {
    FakeShots fake;
    std::vector<PendingShot> shots;
    std::vector<control::ReplyReceiver> replies;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        auto [p, r] = shot_at(0, true, id);
        shots.push_back(std::move(p));
        replies.push_back(std::move(r));
    }
    // At 10 and 20 ms no shot is due yet, so both frames do nothing but warm up, and one pass
    // serves all three.
    issue_screenshots(shots, 10, false, fake.work());
    EXPECT_EQ(fake.warm_ups, 1);
    issue_screenshots(shots, 20, false, fake.work());
    EXPECT_EQ(fake.warm_ups, 2);
    // All three are taken in one frame: each painted, no warm-up besides.
    issue_screenshots(shots, 130, false, fake.work());
    EXPECT_EQ(fake.warm_ups, 2);
    EXPECT_EQ(fake.taken, 3);
    for (auto& r : replies) EXPECT_TRUE(answered(r));
}

TEST(Screenshots, AFailedHeadlessPaintAnswersWithTheError) {
    FakeShots fake;
    fake.paint_fails = true;
    auto [pending, reply] = shot_at(0, true);
    std::vector<PendingShot> shots;
    shots.push_back(std::move(pending));
    // The first two calls come before the third frame and can't paint; the failure happens at 140
    // ms.
    for (double t : {0.0, 130.0, 140.0}) issue_screenshots(shots, t, false, fake.work());
    // A failed shot is answered and removed as well, not tried again in the next frame.
    EXPECT_TRUE(shots.empty());
    auto got = reply.wait_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<control::Replied>(got));
    EXPECT_EQ(std::get<control::Replied>(got).value, control::err("could not be painted"));
}

TEST(Screenshots, RequestsBecomePendingShotsWithTheirTimes) {
    auto app = demo_app();
    auto [sender, receiver] = control::make_queue();
    // Goes through the control queue, so the times checked below are those that drain gives a
    // request and not those of shot_at.
    auto [request, reply] = control::ControlRequest::make("ui.screenshot", json{{"headless", true}});
    ASSERT_TRUE(sender.send(std::move(request)));
    control::drain(app, receiver, 1000);
    ASSERT_EQ(app.pending_shots.size(), 1u);
    const auto& shot = app.pending_shots[0];
    EXPECT_EQ(shot.id, 1u);
    // Counted from the time given to drain: 1000 + 120 for the earliest moment and 1000 + 3000 for
    // the latest.
    EXPECT_EQ(shot.due, 1120);
    EXPECT_EQ(shot.expires, 4000);
    EXPECT_TRUE(shot.headless);
    // Frames are counted by issue_screenshots; drain alone must not count one or ask the window.
    EXPECT_EQ(shot.frames, 0u);
    EXPECT_FALSE(shot.asked);
}

// ---- raw input ----

TEST(RawInput, CtrlClickIsASecondaryClickWhereCtrlIsNotTheCommandKey) {
    auto app = demo_app();
    const shell::Modifiers mac_ctrl{.ctrl = true};                  // Ctrl held, Cmd the command key
    const shell::Modifiers linux_ctrl{.ctrl = true, .command = true};  // Ctrl is the command key
    shell::Frame frame;
    frame.events = {shell::PointerButton{5, 5, shell::Button::primary, true, mac_ctrl},
                    shell::PointerButton{5, 5, shell::Button::primary, false, {}}};
    app.raw_input_hook(frame);
    EXPECT_EQ(std::get<shell::PointerButton>(frame.events[0]).button, shell::Button::secondary);
    // The release carries no modifiers, as when Ctrl is let go before the button. It still has to
    // become secondary, because the press did; otherwise the toolkit would see a secondary press
    // that never ends.
    EXPECT_EQ(std::get<shell::PointerButton>(frame.events[1]).button, shell::Button::secondary);
    shell::Frame next;
    // Sent through the same application, which also shows that the first click's change doesn't
    // carry over to the next one.
    next.events = {shell::PointerButton{5, 5, shell::Button::primary, true, linux_ctrl},
                   shell::PointerButton{5, 5, shell::Button::primary, false, linux_ctrl}};
    app.raw_input_hook(next);
    EXPECT_EQ(std::get<shell::PointerButton>(next.events[0]).button, shell::Button::primary);
    EXPECT_EQ(std::get<shell::PointerButton>(next.events[1]).button, shell::Button::primary);
}

TEST(RawInput, SyntheticModifiersResetAfterAKey) {
    auto app = demo_app();
    const shell::Modifiers ctrl{.ctrl = true, .command = true};
    app.injected_events = {shell::Key{65, true, false, ctrl}, shell::Key{65, false, false, ctrl}};
    shell::Frame first;
    app.raw_input_hook(first);
    // Two keys were injected and three events come out: the modifiers are announced ahead of the
    // keys.
    ASSERT_EQ(first.events.size(), 3u);
    EXPECT_EQ(std::get<shell::ModifiersChanged>(first.events[0]).modifiers, ctrl);
    shell::Frame second;
    app.raw_input_hook(second);
    ASSERT_EQ(second.events.size(), 1u);
    // The frame after the keys announces that no modifiers are held; without it the injected Ctrl
    // would stay down for the user's own input.
    EXPECT_EQ(std::get<shell::ModifiersChanged>(second.events[0]).modifiers, shell::Modifiers{});
    shell::Frame third;
    app.raw_input_hook(third);
    // The reset is sent once and not repeated in later frames.
    EXPECT_TRUE(third.events.empty());
}

}  // namespace
}  // namespace zorva::ui
