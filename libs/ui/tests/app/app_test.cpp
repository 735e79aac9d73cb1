// The application object without a window: the typed command runner, the dispatcher frame,
// the enabled test, menu entries and shortcut chords.

#include "fixtures/ui_records.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/demo_app.h"

#include <nlohmann/json.hpp>

#include "zorva/engine/demo/demo.h"
#include "zorva/engine/error.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/app/ui_commands.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using engine::EngineError;

using testing_support::demo_app;
using testing_support::ui_record;

// Checks how the app object answers typed commands, decides what is enabled, builds its menu and
// reads shortcut chords. Tests that need an app take a new one from demo_app, write the state they
// need straight into its session, state or services, call one entry point, and compare the answer
// along with what changed in the app. Broad rules are spelled out as tables of cases, where a
// row's name becomes part of the test's name. The interface language is the one thing kept outside
// the app object, so it outlives a single test. The helper here supplies photo ids in catalog
// order, and callers index the result directly, so the demo catalog must hold at least two photos.
std::vector<catalog::PhotoId> photo_ids(ZorvaApp& app) {
    std::vector<catalog::PhotoId> ids;
    for (const auto& [id, photo] : app.session().library.catalog.photos()) ids.push_back(id);
    return ids;
}

// ---- command errors ----

struct KindCase {
    std::string name;
    EngineError error;
    base::ErrorKind kind;
    // Optional because 0 is a real model number: the face row expects 0, the segmentation row 1,
    // and the other rows expect no number at all.
    std::optional<std::uint8_t> missing_model;
};

class Kinds : public testing::TestWithParam<KindCase> {};

// The engine's text and kind come through; no engine error reads as the UI's own, and only
// a missing model names one (a model's number is no variant's).
TEST_P(Kinds, EachEngineErrorKeepsItsKind) {
    const auto& c = GetParam();
    const auto error = CommandError::from_engine(c.error);
    EXPECT_EQ(error.message, c.error.message());
    // Comparing the names rather than the enum values makes a failed row print readable text.
    EXPECT_EQ(base::kind_name(error.kind), base::kind_name(c.kind));
    EXPECT_EQ(error.origin, command_error::Origin::Engine);
    EXPECT_EQ(error.missing_model, c.missing_model);
    // For a row such as bad_params the message and the kind Invalid are the same on both sides and
    // neither names a model, so the origin is what keeps the two errors apart. Equality therefore
    // has to take the origin into account.
    EXPECT_NE(error, CommandError::ui(c.error.message()));
}

// One row for each way an engine error is built here. The last row shows which kind wins when
// there are two: BadParams alone gives Invalid, as in bad_params, but with a Malformed cause
// attached through because() the result is Malformed.
INSTANTIATE_TEST_SUITE_P(
    CommandError, Kinds,
    testing::Values(KindCase{"unknown", EngineError::UnknownCommand{"x.y"}, base::ErrorKind::NotFound, std::nullopt},
                    KindCase{"unavailable", EngineError::Unavailable{"x.y", "no photo"}, base::ErrorKind::Invalid, std::nullopt},
                    KindCase{"bad_params", EngineError::BadParams{"x.y", "`a` is needed"}, base::ErrorKind::Invalid, std::nullopt},
                    KindCase{"catalog", EngineError(catalog::CatalogError::invalid("no such thing")), base::ErrorKind::Invalid,
                             std::nullopt},
                    KindCase{"unsaved", EngineError::NotSaved{"disk full"}, base::ErrorKind::Io, std::nullopt},
                    KindCase{"message", EngineError::Message{"no"}, base::ErrorKind::Invalid, std::nullopt},
                    KindCase{"lightroom", EngineError::LightroomCatalog{"/a.lrcat", std::nullopt}, base::ErrorKind::Unsupported,
                             std::nullopt},
                    KindCase{"other", EngineError::Other{"no"}, base::ErrorKind::Internal, std::nullopt},
                    KindCase{"model_face", EngineError::NeedsModel{0, "no face model"}, base::ErrorKind::NotFound, 0},
                    KindCase{"model_segment", EngineError::NeedsModel{1, "no segmentation model"}, base::ErrorKind::NotFound, 1},
                    KindCase{"failed", EngineError::Failed{"broke"}, base::ErrorKind::Invalid, std::nullopt},
                    KindCase{"not_implemented", EngineError::NotImplemented{"x.y"}, base::ErrorKind::Unsupported, std::nullopt},
                    KindCase{"missing_file", EngineError::from(base::ErrorCause{base::ErrorKind::NotFound, "a.jpg: gone"}),
                             base::ErrorKind::NotFound, std::nullopt},
                    KindCase{"damaged_file",
                             EngineError(EngineError::BadParams{"develop.auto", "malformed Jpeg data: missing SOI"})
                                 .because({base::ErrorKind::Malformed, "malformed Jpeg data: missing SOI"}),
                             base::ErrorKind::Malformed, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Two ways to make an error of the UI's own. ui() takes only a text and settles on Invalid, while
// building from an ErrorCause keeps the cause's kind, here TooLarge. Both carry the Ui origin, and
// to_string gives the bare message without kind or origin.
TEST(CommandError, TheUisOwnErrorsArePlainRefusalsUnlessTheyKnowBetter) {
    EXPECT_EQ(CommandError::ui("no dialog open"),
              CommandError("no dialog open", base::ErrorKind::Invalid, command_error::Origin::Ui));
    const CommandError met(base::ErrorCause{base::ErrorKind::TooLarge, "over the limit"});
    EXPECT_EQ(met.kind, base::ErrorKind::TooLarge);
    EXPECT_EQ(met.origin, command_error::Origin::Ui);
    EXPECT_FALSE(met.missing_model);
    EXPECT_EQ(to_string(met), "over the limit");
}

// ---- the typed command runner: routing ----

struct RouteCase {
    std::string name;
    std::string id;
    std::string params;
    // Held as JSON text, so a string answer carries its own quotes, as in "\"de\"". Even an empty
    // JSON string would be two characters long, which leaves the empty field free to mean an
    // error.
    std::string value;    // the JSON value answered, or "" for an error
    std::string message;  // the error's message
    // Rows that expect a value leave this unset. A row that expects an error must fill it in,
    // since an unset optional never equals the origin it is compared with.
    std::optional<command_error::Origin> origin;
    base::ErrorKind kind = base::ErrorKind::Invalid;
};

class Routing : public testing::TestWithParam<RouteCase> {};

TEST_P(Routing, DockLightroomLanguageThenTheEngine) {
    const auto& c = GetParam();
    auto app = demo_app();
    // Taken before the command runs, so that the success branch can show that a language switch
    // adds nothing to the session's journal.
    const auto before = app.session().command_journal().size();
    auto result = app.run_typed(c.id, zorva::json::parse_text(c.params));
    if (c.value.empty()) {
        // The assertion has to stop the test here, because error() may be read only when there is
        // no value. The dump of *result is evaluated only when the assertion fails, which is
        // exactly when a value exists.
        ASSERT_FALSE(result) << zorva::json::dump_text(*result);
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(result.error().origin, c.origin);
        EXPECT_EQ(base::kind_name(result.error().kind), base::kind_name(c.kind));
        // An engine error becomes the status text; no toast is shown either way.
        EXPECT_EQ(app.state().runtime.status, c.origin == command_error::Origin::Ui ? "" : c.message);
        EXPECT_FALSE(app.state().runtime.toast);
    } else {
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, zorva::json::parse_text(c.value));
        EXPECT_EQ(app.session().command_journal().size(), before);
    }
}

// The rows follow a command from the UI's own handlers to the engine. Language ids must match
// exactly: a capital letter or one extra character sends the id on, and the engine answers that it
// is unknown. A familiar prefix such as "view." is not enough to keep an id in the UI either.
// Missing parameters are refused by whichever side owns the command, which is why the Lightroom
// row has the Ui origin and develop.set the Engine origin.
INSTANTIATE_TEST_SUITE_P(
    RunTyped, Routing,
    testing::Values(
        RouteCase{"dock", "ui.dock", R"({"operation":"open"})", "", "panel is required", command_error::Origin::Ui,
                  base::ErrorKind::Invalid},
        RouteCase{"dock_refused", "ui.dock", R"({"operation":"close","panel":"canvas"})", "",
                  "this panel does not allow the requested docking operation", command_error::Origin::Ui,
                  base::ErrorKind::Invalid},
        RouteCase{"lightroom", "library.importLightroom", "{}", "",
                  "invalid parameters for `library.importLightroom`: missing path", command_error::Origin::Ui,
                  base::ErrorKind::Invalid},
        RouteCase{"german", "app.language.german", "{}", "\"de\""},
        RouteCase{"portuguese", "app.language.portuguese", "{}", "\"pt-br\""},
        RouteCase{"georgian", "app.language.georgian", "{}", "\"ka\""},
        RouteCase{"language_other_case_goes_to_the_engine", "app.language.German", "{}", "",
                  "unknown command `app.language.German`", command_error::Origin::Engine, base::ErrorKind::NotFound},
        RouteCase{"language_with_a_tail_goes_to_the_engine", "app.language.germanx", "{}", "",
                  "unknown command `app.language.germanx`", command_error::Origin::Engine, base::ErrorKind::NotFound},
        RouteCase{"unknown_view_command_goes_to_the_engine", "view.nothing", "{}", "",
                  "unknown command `view.nothing`", command_error::Origin::Engine, base::ErrorKind::NotFound},
        RouteCase{"bad_parameters", "develop.set", R"({"control":"exposure"})", "",
                  "invalid parameters for `develop.set`: give `control`+`value` or `values`",
                  command_error::Origin::Engine, base::ErrorKind::Invalid}),
    [](const auto& info) { return info.param.name; });

// Walks the whole language table, so a new record is covered without touching the test. For each
// id four things must agree: the locale the id maps to, the code in the answer, the app's state
// and the language the i18n functions report.
TEST(RunTyped, LanguageCommandsSwitchAtOnceAndEveryIdMaps) {
    auto app = demo_app();
    for (const auto& record : commands::LANGUAGE_COMMANDS) {
        auto locale = menus::language_from_command(record.id);
        // Must stop on failure, as the locale is dereferenced in the lines below.
        ASSERT_TRUE(locale) << record.id;
        auto answer = app.run_typed(record.id, json::object());
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, json(std::string(locale->code())));
        EXPECT_EQ(app.state().language, *locale);
        EXPECT_EQ(i18n::language(), *locale);
    }
    // The loop ends with the table's last language still set outside the app object. Going back to
    // English keeps it from leaking into later tests in the same process.
    i18n::set_language(i18n::Locale::English);
}

// run() reduces a failure to its text, whereas run_typed() also carries kind, origin and model
// number.
TEST(RunTyped, RunAnswersOnlyTheMessage) {
    auto app = demo_app();
    EXPECT_EQ(app.run("no.such", json::object()).error(), "unknown command `no.such`");
}

// ---- the typed command runner: what follows an engine command ----

TEST(RunTyped, CropAspectRemembersTheAspectTheCropStores) {
    auto app = demo_app();
    const auto ids = photo_ids(app);
    // The crop commands work on the active photo, so one has to be set before any of them runs.
    app.session().library.view.active = ids[0];
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "2x3"}}));
    // The text "2x3" is remembered as a pair of numbers, not as the word that was typed. The next
    // step depends on it: rotating swaps the stored [2.0, 3.0] into [3.0, 2.0].
    EXPECT_EQ(app.state().crop_default_aspect->get(), zorva::json::parse_text("[2.0,3.0]"));
    ASSERT_TRUE(app.run_typed("crop.rotateAspect", json::object()));
    EXPECT_EQ(app.state().crop_default_aspect->get(), zorva::json::parse_text("[3.0,2.0]"));
    // "original" and "free" have no fixed pair of numbers and are remembered as words.
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "original"}}));
    EXPECT_EQ(app.state().crop_default_aspect->get(), json("original"));
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "free"}}));
    EXPECT_EQ(app.state().crop_default_aspect->get(), json("free"));
}

TEST(RunTyped, ToggleOnAnUntouchedCropMeansFree) {
    auto app = demo_app();
    const auto ids = photo_ids(app);
    app.session().library.view.active = ids[0];
    // Only the app's remembered default is set; the photo's own crop still stores no aspect. This
    // is the state in which the crop tool shows a ratio that the photo does not have.
    app.state().crop_default_aspect = zorva::json::Boxed(zorva::json::parse_text("[3, 2]"));
    // Makes sure the remembered ratio is really in effect before the toggle. Terms are scaled by
    // 100 to whole numbers, so [3, 2] becomes 300 by 200.
    ASSERT_EQ(app.crop_tool_aspect(), (std::pair<std::uint32_t, std::uint32_t>{300, 200}));
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "toggle"}}));
    // Free is stored in the photo's crop as no aspect at all, while the app's default spells it
    // out as the word "free". Both are checked because the command has to change both places.
    EXPECT_FALSE((*engine::DevelopReads{app.session()}.develop_of(ids[0]))->crop.aspect);
    EXPECT_EQ(app.state().crop_default_aspect->get(), json("free"));
    // A crop that stores an aspect is in use: "toggle" reaches the engine as it is.
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "4x5"}}));
    ASSERT_TRUE(app.run_typed("crop.aspect", json{{"aspect", "toggle"}}));
    EXPECT_FALSE((*engine::DevelopReads{app.session()}.develop_of(ids[0]))->crop.aspect);
}

TEST(RunTyped, NoActivePhotoLeavesTheCropAspectUnset) {
    auto app = demo_app();
    // Filled in beforehand so that a wrongly updated default would show up as a changed value.
    app.state().crop_default_aspect = zorva::json::Boxed(json("original"));
    app.session().library.view.active.reset();
    // crop.rotateAspect needs an active photo: it fails and nothing follows.
    EXPECT_FALSE(app.run_typed("crop.rotateAspect", json::object()));
    EXPECT_EQ(app.state().crop_default_aspect->get(), json("original"));
}

// ---- crop aspect of the crop tool ----

struct ToolAspectCase {
    std::string name;
    // JSON text, so a remembered word needs inner quotes: "\"free\"" is the word free, while an
    // empty field leaves the default untouched.
    std::string remembered;  // "" for unset
    std::optional<std::pair<std::uint32_t, std::uint32_t>> aspect;
};

class ToolAspect : public testing::TestWithParam<ToolAspectCase> {};

TEST_P(ToolAspect, FromTheRememberedDefault) {
    const auto& c = GetParam();
    auto app = demo_app();
    const auto ids = photo_ids(app);
    app.session().library.view.active = ids[0];
    if (!c.remembered.empty()) app.state().crop_default_aspect = zorva::json::Boxed(zorva::json::parse_text(c.remembered));
    auto expected = c.aspect;
    // The size depends on the demo photo and cannot be written in the table, so the expected pair
    // for this row is replaced by the photo's own width and height.
    if (c.remembered == "\"original\"") {
        const auto photo = app.session().library.catalog.photo(ids[0]);
        expected = std::pair{photo->width, photo->height};
    }
    EXPECT_EQ(app.crop_tool_aspect(), expected);
}

// In the ratio row 1.5 and 1 are scaled by 100 to give 150 by 100. With 5e7 the same scaling would
// reach 5,000,000,000, above the 4,294,967,295 a 32-bit term can hold, and the answer is no
// aspect. A zero term, a number written as a string, "free" and an unset default also give none.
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
    // May be nullptr, which makes an empty function; calling one would throw, hence the test
    // before the call.
    std::function<void(ZorvaApp&)> set_up;
    bool enabled;
};

class Enabled : public testing::TestWithParam<EnabledCase> {};

// Active photo and selection are cleared first and the row's set_up runs afterwards, so each row
// states everything it needs about photos. Swapping the two steps would wipe out what activate and
// select_two prepare.
TEST_P(Enabled, ByTheTable) {
    const auto& c = GetParam();
    auto app = demo_app();
    app.session().library.view.active.reset();
    app.session().library.view.selection.clear();
    if (c.set_up) c.set_up(app);
    EXPECT_EQ(menus::ui_enabled(app, c.id), c.enabled);
}

// Sets the active photo but leaves the selection empty, which is how the "with one" rows differ
// from those using select_two.
void activate(ZorvaApp& app) { app.session().library.view.active = photo_ids(app)[0]; }
// Selects the first two photos and makes the first of them active, so the active photo is part of
// the selection.
void select_two(ZorvaApp& app) {
    const auto ids = photo_ids(app);
    app.session().library.view.selection = {ids[0], ids[1]};
    app.session().library.view.active = ids[0];
}

// Rows often come in pairs that differ in one condition, which pins down that condition. "tool."
// matches the tool prefix and is off without a photo, while "tool" is too short to match and stays
// on. merge.hdrLast needs two photos, yet merge.hdr is on with none. Commands that lean on a host
// service, such as the library chooser, are off until that service is set.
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
        EnabledCase{"thumbs_in_detail", "view.thumbSizeUp", [](ZorvaApp& a) { a.state().view = state::ViewMode::Detail; },
                    false},
        EnabledCase{"thumbs_in_people", "view.thumbSizeDown",
                    [](ZorvaApp& a) { a.state().view = state::ViewMode::People; }, true},
        EnabledCase{"compare_swap_in_grid", "compare.swap",
                    [](ZorvaApp& a) { a.state().view = state::ViewMode::PhotoGrid; }, false},
        EnabledCase{"compare_with_many_photos", "view.compare", nullptr, true},
        EnabledCase{"navigator_in_full_screen", "view.navigator", [](ZorvaApp& a) { a.state().fullscreen = true; }, true},
        EnabledCase{"slideshow_not_playing", "slideshow.next", nullptr, false},
        EnabledCase{"sync_with_one_selected", "dialog.syncSettings", activate, false},
        EnabledCase{"sync_with_two_selected", "dialog.syncSettings", select_two, true},
        EnabledCase{"reveal_without_service", "app.showInFinder", activate, false},
        EnabledCase{"log_folder", "app.openLogFolder",
                    [](ZorvaApp& a) {
                        // Returns an empty expected, which means success, so nothing is opened on
                        // the machine running the test. The row provides both the reveal service
                        // and a log path.
                        a.services().reveal = [](std::string_view) -> std::expected<void, std::string> { return {}; };
                        a.services().log_path = "/tmp/logs/zorva.log";
                    },
                    true},
        EnabledCase{"open_library_without_chooser", "app.openLibrary", nullptr, false},
        EnabledCase{"open_library_with_chooser", "app.openLibrary",
                    [](ZorvaApp& a) { a.services().pick_library_folder = [] { return std::optional<std::string>(); }; }, true},
        EnabledCase{"backup_not_offered", "file.backupLibrary", nullptr, false},
        EnabledCase{"paste_without_clipboard", "dialog.pasteSettings", activate, false},
        EnabledCase{"no_recent_libraries", "app.clearRecentLibraries", nullptr, false},
        EnabledCase{"recent_libraries", "app.clearRecentLibraries",
                    [](ZorvaApp& a) { a.state().settings.recent_libraries = {"/a"}; }, true},
        EnabledCase{"previous_export_unknown", "app.exportPrevious", activate, false},
        EnabledCase{"nothing_deleted", "dialog.deletePermanently", select_two, false},
        EnabledCase{"unrestricted", "view.photoGrid", nullptr, true}),
    [](const auto& info) { return info.param.name; });

// ---- menu entries ----

TEST(MenuEntries, LanguagesThenUiCommandsThenTheEngine) {
    auto app = demo_app();
    app.session().library.view.active.reset();
    // Three kinds of user entry: an empty text removes the shortcut, "Shift+" has no key and
    // cannot be parsed, and the last one is a valid chord that replaces the default.
    app.state().settings.keymap = {{"view.detail", ""}, {"view.compare", "Shift+"}, {"view.survey", "Cmd+Shift+N"}};
    const auto entries = menus::menu_entries(app);
    // Guards the indexing below, which reads entries 0 to 14 and so needs at least 15.
    ASSERT_GT(entries.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(entries[i].id, commands::LANGUAGE_COMMANDS[i].id);
        EXPECT_THAT(entries[i].menu, testing::ElementsAre("Edit", "Language"));
        EXPECT_FALSE(entries[i].shortcut);
    }
    EXPECT_EQ(entries[14].id, "ui.dock.reset");  // "ui.dock" has no menu place
    // Gives end() for an id without an entry. The checks that dereference the result at once rely
    // on those ids being in the menu.
    const auto find = [&](std::string_view id) {
        return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; });
    };
    EXPECT_FALSE(find("view.detail")->shortcut);                              // removed
    EXPECT_EQ(find("view.compare")->shortcut, "Shift+C");                    // does not parse: the default
    EXPECT_EQ(find("view.survey")->shortcut, "Cmd+Shift+N");                 // the user's
    EXPECT_THAT(find("tool.brush")->menu, testing::ElementsAre("Window", "Tools"));
    // Off because the active photo was cleared before the entries were built; each entry carries
    // the enabled state of that moment.
    EXPECT_FALSE(find("panel.edit")->enabled);
    EXPECT_EQ(find("view.gridToggle"), entries.end());
    // The engine's commands with a menu place follow, in table order.
    const auto engine = find("edit.undo");
    ASSERT_NE(engine, entries.end());
    // app.exportPrevious is the last record of the UI table, so an engine entry placed after it
    // comes after the UI commands as a whole.
    EXPECT_GT(engine - entries.begin(), find("app.exportPrevious") - entries.begin());
}

TEST(MenuEntries, TablesHoldTheirRecords) {
    // The first and last records are fixed because the menu test above relies on them for its
    // positions.
    EXPECT_EQ(commands::UI_COMMANDS.front().id, "ui.dock");
    EXPECT_EQ(commands::UI_COMMANDS.back().id, "app.exportPrevious");
    EXPECT_EQ(ui_record("view.showOriginal")->shortcut, "\\");
    std::set<std::string_view> ids, shortcuts;
    std::size_t with_shortcut = 0;
    for (const auto& r : commands::UI_COMMANDS) {
        // insert() reports false in second when the id is already in the set, so this catches a
        // duplicate and names it.
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        if (r.shortcut) {
            ++with_shortcut;
            EXPECT_TRUE(shortcuts.insert(*r.shortcut).second) << *r.shortcut;
            // Default shortcuts have to parse, since the default is what a command falls back to
            // when the user's own text cannot be read.
            EXPECT_TRUE(shortcuts::parse(*r.shortcut)) << *r.shortcut;
        }
        EXPECT_LE(r.menu.size(), 2u) << r.id;
    }
    // An exact count, so adding or removing a default shortcut in the table means changing this
    // number too.
    EXPECT_EQ(with_shortcut, 90u);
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
        // Compares two parsed chords instead of looking inside one, so the table needs to know
        // only which spellings are equal. The text in same_as must itself parse, because its
        // result is dereferenced unchecked.
        EXPECT_EQ(*got, *shortcuts::parse(c.same_as));
    }
}

// Letter case is ignored for the key but not for modifiers: "Shift+a" equals "Shift+A", while
// "shift+A" is refused. Order does not matter, and KeyA and Delete are other names for A and
// Backspace. Blanks are not trimmed, and a chord needs a key that is not itself a modifier, so
// "Cmd+Shift", "Cmd+ShiftLeft" and "Cmd+" all fail.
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

}  // namespace
}  // namespace zorva::ui
