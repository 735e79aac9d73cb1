// The library, shortcut and hand-over commands of the application through the typed runner:
// switching libraries (the folder checked before the open one lets go), the recent list, the
// model folder, shortcut overrides, and the flows that refuse until their workers exist.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "fixtures/control_replies.h"
#include "fixtures/dialog_checks.h"
#include "zorva/catalog/lock/library_lock.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/runtime.h"
#include "zorva/engine/library/opening.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::CommandCase;
using testing_support::demo_app;
namespace kinds = state::dialogs;

// A folder of this test program's own, made afresh once and removed at its end.
const fs::path& scratch() {
    struct Folder {
        // The process id keeps two runs of this program at the same time out of each other's
        // folder.
        fs::path path = fs::temp_directory_path() / fmt::format("zorva-library-commands-{}", ::getpid());
        Folder() {
            // Process ids are used again, so a folder left by an earlier run that ended early may
            // have the same name; its files would upset the checks that nothing was made.
            fs::remove_all(path);
            fs::create_directories(path);
        }
        ~Folder() {
            // The overload with an error code doesn't throw for file system errors. An exception
            // leaving a destructor would end the program.
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    // A static inside the function is built at the first call. That matters because constants such
    // as A_FILE ask for a path while the program's globals are still being set up, before main.
    static const Folder folder;
    return folder.path;
}

// Joins the name to the scratch folder without creating it, so a case can name a place that must
// not exist. The name has to be relative: joining an absolute path would replace the folder.
std::string in_scratch(std::string_view name) { return (scratch() / name).string(); }

using testing_support::open_about;

// The ASSERT leaves just this helper and not the calling test, but it does guard the dereference
// in the line after it.
void about_stays_open(ZorvaApp& app) {
    ASSERT_TRUE(app.state().dialog) << "the open dialog stays";
    EXPECT_TRUE(app.state().dialog->as<kinds::About>());
}

// The task in this slot is what makes openLibrary and newLibrary refuse with "wait for the import
// to finish". About is opened too, because these cases check that it outlives the refusal.
void importing(ZorvaApp& app) {
    open_about(app);
    app.app_tasks().imports.task = import::ImportTask::create({"/cards/DCIM"}, json::object(), 0, false);
}

// Puts an export run into the session so that the next app.slideshowExport finds one there. It
// opens no dialog itself, which is why its case combines it with open_about.
void slideshow_exporting(ZorvaApp& app) {
    app.session().slideshow_export = std::make_shared<engine::slideshow_export::ExportRun>(
        "pdf", "/out/earlier.pdf", std::make_shared<std::atomic<bool>>(false), 1, 3, app.session().library_generation());
}

void a_plain_file(ZorvaApp& app) {
    open_about(app);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the command looks at the file.
    std::ofstream(in_scratch("notes.txt")) << "not a library";
}

// Sets the model folder and, when given a list, an opener that writes down "path|editor" and
// reports success. A null list leaves the opener service untouched, which is the case without an
// opener. The list is shared because the lambda outlives this call.
void a_sam_folder(ZorvaApp& app, std::string folder, std::shared_ptr<std::vector<std::string>> opened) {
    app.session().segmenter.model_dir = fs::path(std::move(folder));
    if (!opened) return;
    app.services().open_with = [opened](std::string_view path, std::string_view editor) -> Outcome {
        opened->push_back(fmt::format("{}|{}", path, editor));
        return {};
    };
}

// These lists stand outside the cases because one lambda of a case fills them and another reads
// them, and neither captures anything. The case that must open nothing has its own list, so the
// entry of the successful case can't get into it.
const auto OPENED = std::make_shared<std::vector<std::string>>();
const auto SHOWN_BLOCKED = std::make_shared<std::vector<std::string>>();

// Used twice by its case, as the refusal and as the text expected on screen.
const std::string A_FILE = in_scratch("notes.txt") + " is a file; a library is a folder";
// No catalog file there yet: nothing to name in brackets.
const std::string LIGHTROOM_REFUSAL =
    in_scratch("Photos.lrcat") +
    " is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara Zorva library with File "
    "\u25b8 Import Lightroom Catalog\u2026";

// What follows the quoted name of a refused library name.
const std::string BAD_NAME =
    " can't be a library name (a folder name without < > : \" / \\ | ? * and not ending in a dot or space)";

// It holds no state, since each case makes its own application. Both case tables below use it, the
// one for libraries and the one for shortcuts.
class LibraryCommands : public testing::TestWithParam<CommandCase> {};

// Refused places and a library that does not open: each says why on screen, and the library the
// user had stays open or is opened again.
TEST(LibrarySwitch, RefusalsAndAFailedOpeningShowOnScreen) {
    testing_support::LibraryHome home;
    auto app = demo_app();
    // The library must be open before the rows run: two of them ask for places inside it, and all
    // of them check that it is the open one afterwards.
    ASSERT_TRUE(engine::LibraryFiles{app.session()}.open_library(home / "mine", false));
    fs::create_directories(home / "broken");
    // The folder looks like a library because it has a catalog file, but the content is cut off
    // and does not parse. That gets the command past the checks of the place and makes the opening
    // itself fail.
    std::ofstream(home / "broken" / "catalog.snap") << "{ not json";
    // The texts are fragments that must all occur in the message. The broken library needs two,
    // the folder in front and "malformed JSON" further on, as the parser's own details vary.
    struct Row {
        const char* name;
        const char* command;
        json params;
        std::vector<std::string> says;
    };
    const std::vector<Row> rows{
        {"settings_folder", "app.openLibrary", {{"path", (home / "settings").string()}},
         {"is inside the settings folder"}},
        {"thumbnails_of_the_library", "app.openLibrary", {{"path", (home / "mine" / "thumbs").string()}},
         {"is inside the library " + (home / "mine").string()}},
        {"new_library_inside_the_library", "app.newLibrary", {{"name", "Nested"}, {"path", (home / "mine").string()}},
         {"is inside the library " + (home / "mine").string()}},
        {"library_that_does_not_open", "app.openLibrary", {{"path", (home / "broken").string()}},
         {(home / "broken").string() + ": ", "malformed JSON"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, or the toast of the row before could stand in for one that never
        // came.
        app.state().runtime.toast.reset();
        const auto done = app.run_typed(row.command, row.params);
        ASSERT_FALSE(done);
        for (const auto& text : row.says) EXPECT_THAT(done.error().message, testing::HasSubstr(text));
        ASSERT_TRUE(app.state().runtime.toast) << "nothing on screen";
        EXPECT_EQ(app.state().runtime.toast->text, done.error().message);
        ASSERT_TRUE(app.session().library.storage);
        // In the last row the switch gets as far as trying the broken folder, so this also checks
        // that the user's library was opened again.
        EXPECT_EQ(app.session().library.storage->folder, home / "mine");
        EXPECT_FALSE(app.panel_state().library_problem);
    }
    // A refused command must leave no trace on disk, neither the new folder inside the library nor
    // a catalog among the settings.
    EXPECT_FALSE(fs::exists(home / "mine" / "Nested"));
    EXPECT_FALSE(fs::exists(home / "settings" / "catalog.snap"));
}

// The two tables give the command, its parameters and starting state, and then the answer or
// refusal to expect. A case may add a step that prepares the application and a check that looks at
// it afterwards, such as open_about with about_stays_open.
TEST_P(LibraryCommands, AnswerOrRefuseChangingNothing) {
    auto app = demo_app();
    testing_support::run_case(GetParam(), app);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Libraries, LibraryCommands, testing::Values(
    CommandCase{"open_without_a_picker", "app.openLibrary", "{}", "{}", "", "no folder dialog on this platform", "{}",
                open_about, about_stays_open},
    CommandCase{"open_a_path_that_is_not_text", "app.openLibrary", R"({"path": 3})", "{}", "",
                "app.openLibrary: path must be a string", "{}", open_about, about_stays_open},
    CommandCase{"open_while_an_import_runs", "app.openLibrary", zorva::json::dump_text(json{{"path", in_scratch("any")}}), "{}", "",
                "wait for the import to finish before switching libraries", "{}", importing, about_stays_open,
                "wait for the import to finish before switching libraries", 6.0},
    CommandCase{"open_a_file", "app.openLibrary", zorva::json::dump_text(json{{"path", in_scratch("notes.txt")}}), "{}", "",
                A_FILE, "{}", a_plain_file, about_stays_open, A_FILE, 6.0, command_error::Origin::Engine},
    CommandCase{"open_a_lightroom_catalog", "app.openLibrary", zorva::json::dump_text(json{{"path", in_scratch("Photos.lrcat")}}),
                "{}", "?", "", "{}", open_about,
                [](ZorvaApp& app) {
                    ASSERT_TRUE(app.state().dialog);
                    const auto* asked = app.state().dialog->as<kinds::LightroomCatalog>();
                    // No file of this name is made in the scratch folder, so the offer rests on
                    // the path alone. About gives way here, unlike in the refusals around this
                    // case.
                    ASSERT_TRUE(asked) << "the import is offered in the open dialog's place";
                    EXPECT_EQ(asked->path, in_scratch("Photos.lrcat"));
                    EXPECT_FALSE(fs::exists(in_scratch("Photos.lrcat"))) << "nothing made";
                }},
    CommandCase{"recent_libraries", "app.recentLibraries", "{}", R"({"settings": {"recentLibraries": ["/a", "/b"]}})",
                R"([{"path": "/a", "name": "a", "exists": false, "open": false},
                    {"path": "/b", "name": "b", "exists": false, "open": false}])"},
    CommandCase{"recent_libraries_cleared", "app.recentLibraries", R"({"clear": true})",
                R"({"settings": {"recentLibraries": ["/a"]}})", "[]", "", R"({"settings": {"recentLibraries": []}})"},
    CommandCase{"recent_libraries_clear_not_boolean", "app.recentLibraries", R"({"clear": "true"})",
                R"({"settings": {"recentLibraries": ["/a"]}})",
                R"([{"path": "/a", "name": "a", "exists": false, "open": false}])"},
    CommandCase{"clear_recent_libraries", "app.clearRecentLibraries", R"({"clear": false})",
                R"({"settings": {"recentLibraries": ["/a", "/b"]}})", "[]", "", R"({"settings": {"recentLibraries": []}})"},
    CommandCase{"new_library_asks_its_name", "app.newLibrary", "{}", "{}", "null", "", "{}",
                [](ZorvaApp& app) {
                    open_about(app);
                    // A folder dialog is available in this case and would return no folder. The
                    // expected end is still the name prompt, so the name is asked before the
                    // place.
                    app.services().pick_library_folder = [] { return std::optional<std::string>(); };
                },
                [](ZorvaApp& app) {
                    ASSERT_TRUE(app.state().dialog);
                    // The whole dialog is compared, including what happens on confirming:
                    // app.newLibrary runs again with the typed text as its "name" and no other
                    // parameters. A changed title, label or suggested name fails here as well.
                    EXPECT_TRUE(*app.state().dialog ==
                                state::Dialog(kinds::Prompt{"New Library", "Library name", "Kelvara Zorva Library",
                                                            "app.newLibrary", "name", json::object()}));
                }},
    CommandCase{"new_library_name_not_text", "app.newLibrary", R"({"name": 5})", "{}", "",
                "app.newLibrary: name must be a string", "{}", open_about, about_stays_open},
    CommandCase{"new_library_name_a_path", "app.newLibrary", R"({"name": "../elsewhere", "path": "/photos"})", "{}",
                "", std::string("app.newLibrary: \"../elsewhere\"") + BAD_NAME, "{}", open_about, about_stays_open},
    CommandCase{"new_library_name_dots", "app.newLibrary", R"({"name": " .. ", "path": "/photos"})", "{}", "",
                std::string("app.newLibrary: \" .. \"") + BAD_NAME, "{}", open_about, about_stays_open},
    CommandCase{"new_library_name_blank", "app.newLibrary", R"({"name": "  ", "path": "/photos"})", "{}", "",
                std::string("app.newLibrary: \"  \"") + BAD_NAME, "{}", open_about, about_stays_open},
    CommandCase{"new_library_path_not_text", "app.newLibrary", R"({"name": "Trips", "path": 1})", "{}", "",
                "app.newLibrary: path must be a string", "{}", open_about, about_stays_open},
    CommandCase{"new_library_without_a_picker", "app.newLibrary", R"({"name": "Trips"})", "{}", "",
                "no folder dialog on this platform", "{}", open_about, about_stays_open},
    CommandCase{"new_library_while_an_import_runs", "app.newLibrary", R"({"name": "Trips", "path": "/photos"})",
                "{}", "", "wait for the import to finish before switching libraries", "{}", importing, about_stays_open,
                "wait for the import to finish before switching libraries", 6.0},
    CommandCase{"slideshow_export_while_one_runs", "app.slideshowExport", R"({"path": "/out/show.pdf"})", "{}", "",
                "a slideshow export is already running", "{}", testing_support::all({open_about, slideshow_exporting}),
                about_stays_open},
    CommandCase{"lightroom_import_without_a_path", "library.importLightroom", R"({"path": 7})", "{}", "",
                "invalid parameters for `library.importLightroom`: missing path", "{}", open_about, about_stays_open},
    CommandCase{"lightroom_inspect_without_a_path", "library.inspectLightroom", "{}", "{}", "",
                "invalid parameters for `library.inspectLightroom`: missing path", "{}", open_about, about_stays_open},
    CommandCase{"lightroom_cancel_with_nothing_running", "library.importLightroom", R"({"cancel": true})", "{}", "",
                "no Lightroom catalog import is running", "{}", open_about, about_stays_open},
    CommandCase{"lightroom_status_before_any_run", "library.importLightroom", R"({"status": true})", "{}", "null", "",
                "{}", open_about, about_stays_open},
    CommandCase{"sam_folder_unset", "app.openSamModelFolder", "{}", "{}", "", "no folder is set for the SAM 3 model", "{}",
                [](ZorvaApp& app) { app.session().segmenter.model_dir.reset(); }},
    CommandCase{"sam_folder_not_utf8", "app.openSamModelFolder", "{}", "{}", "",
                "the model folder path is not valid UTF-8", "{}",
                [](ZorvaApp& app) { a_sam_folder(app, "/models/sam\xff", std::make_shared<std::vector<std::string>>()); }},
    CommandCase{"sam_folder_without_an_opener", "app.openSamModelFolder", "{}", "{}", "",
                "opening model folders is not available here", "{}",
                [](ZorvaApp& app) { a_sam_folder(app, in_scratch("unopened/sam3"), nullptr); },
                [](ZorvaApp&) { EXPECT_FALSE(fs::exists(in_scratch("unopened"))) << "nothing made for a refusal"; }},
    CommandCase{"sam_folder_opened", "app.openSamModelFolder", "{}", "{}",
                zorva::json::dump_text(json{{"path", in_scratch("models/sam3")}}), "", "{}",
                [](ZorvaApp& app) { a_sam_folder(app, in_scratch("models/sam3"), OPENED); },
                [](ZorvaApp&) {
                    // The bar with nothing after it shows an empty editor name, so the folder goes
                    // to the system's usual program.
                    EXPECT_EQ(*OPENED, std::vector<std::string>{in_scratch("models/sam3") + "|"}) << "no editor named";
                    EXPECT_TRUE(fs::is_directory(in_scratch("models/sam3"))) << "made with its parents before opening";
                }},
    CommandCase{"sam_folder_that_cannot_be_made", "app.openSamModelFolder", "{}", "{}", "",
                in_scratch("notes.txt/sam3") + ": Not a directory", "{}",
                [](ZorvaApp& app) {
                    // With a file where the parent folder should be, creating "notes.txt/sam3"
                    // must fail, and the refusal carries the system's text "Not a directory". The
                    // file is written again here, so the case does not depend on another having
                    // run first.
                    std::ofstream(in_scratch("notes.txt")) << "not a folder";
                    a_sam_folder(app, in_scratch("notes.txt/sam3"), SHOWN_BLOCKED);
                },
                [](ZorvaApp&) { EXPECT_TRUE(SHOWN_BLOCKED->empty()) << "nothing to open"; }}),
    testing_support::case_name);

// The keymap holds just what differs from the defaults: a text replaces a default, an empty text
// hides it, and an expected null stands for no entry. Giving Cmd+O to app.newLibrary therefore
// stores "" for app.openLibrary, its default holder. Resetting app.openLibrary takes the key back
// and leaves neither entry. Keys are put into canonical form before they are judged, so "Q+Cmd" is
// refused as "Cmd+Q", and a refusal leaves the stored entries as they were.
INSTANTIATE_TEST_SUITE_P(Shortcuts, LibraryCommands, testing::Values(
    CommandCase{"missing_id", "app.setShortcut", R"({"shortcut": "K"})", "{}", "", "missing id"},
    CommandCase{"id_not_text", "app.setShortcut", R"({"id": 4, "shortcut": "K"})", "{}", "", "missing id"},
    CommandCase{"missing_shortcut", "app.setShortcut", R"({"id": "app.newLibrary"})", "{}", "",
                "missing shortcut (null removes it)"},
    CommandCase{"shortcut_of_another_type", "app.setShortcut", R"({"id": "app.newLibrary", "shortcut": 5})", "{}", "",
                "shortcut must be a string or null"},
    CommandCase{"unknown_command", "app.setShortcut", R"({"id": "app.nothing", "shortcut": "K"})", "{}", "",
                "unknown command: app.nothing"},
    CommandCase{"not_a_shortcut_trimmed", "app.setShortcut", R"({"id": "app.newLibrary", "shortcut": "  cmd+k "})",
                "{}", "", "not a shortcut: cmd+k"},
    CommandCase{"reserved_settings", "app.setShortcut", R"({"id": "app.newLibrary", "shortcut": "Cmd+,"})", "{}", "",
                "Cmd+, is reserved for the app menu"},
    CommandCase{"reserved_quit_canonical", "app.setShortcut", R"({"id": "app.newLibrary", "shortcut": "Q+Cmd"})",
                "{}", "", "Cmd+Q is reserved for the app menu"},
    CommandCase{"refusal_keeps_the_overrides", "app.setShortcut", R"({"id": "app.newLibrary", "shortcut": "Cmd+Q"})",
                R"({"settings": {"keymap": {"app.about": "F2"}}})", "", "Cmd+Q is reserved for the app menu"},
    CommandCase{"taken_from_its_holder", "app.setShortcut", R"({"id": "app.newLibrary", "shortcut": "O+Cmd"})", "{}",
                R"({"id": "app.newLibrary", "shortcut": "Cmd+O", "removedFrom": ["app.openLibrary"]})", "",
                R"({"settings": {"keymap": {"app.newLibrary": "Cmd+O", "app.openLibrary": ""}}})"},
    CommandCase{"reset_takes_the_default_back", "app.setShortcut", R"({"id": "app.openLibrary", "reset": true})",
                R"({"settings": {"keymap": {"app.newLibrary": "Cmd+O", "app.openLibrary": ""}}})",
                R"({"id": "app.openLibrary", "shortcut": "Cmd+O", "removedFrom": ["app.newLibrary"]})", "",
                R"({"settings": {"keymap": {"app.newLibrary": null, "app.openLibrary": null}}})"},
    CommandCase{"the_default_stores_no_copy", "app.setShortcut", R"({"id": "app.openLibrary", "shortcut": "Cmd+O"})",
                R"({"settings": {"keymap": {"app.openLibrary": "F3"}}})",
                R"({"id": "app.openLibrary", "shortcut": "Cmd+O", "removedFrom": []})", "",
                R"({"settings": {"keymap": {"app.openLibrary": null}}})"},
    CommandCase{"null_hides_a_default", "app.setShortcut", R"({"id": "app.openLibrary", "shortcut": null})", "{}",
                R"({"id": "app.openLibrary", "shortcut": null, "removedFrom": []})", "",
                R"({"settings": {"keymap": {"app.openLibrary": ""}}})"},
    CommandCase{"blank_removes_an_override_without_default", "app.setShortcut",
                R"({"id": "app.newLibrary", "shortcut": "  "})", R"({"settings": {"keymap": {"app.newLibrary": "F4"}}})",
                R"({"id": "app.newLibrary", "shortcut": null, "removedFrom": []})", "",
                R"({"settings": {"keymap": {"app.newLibrary": null}}})"},
    CommandCase{"canonical_text_stored", "app.setShortcut", R"({"id": "app.newLibrary", "shortcut": "a+Shift+Alt"})",
                "{}", R"({"id": "app.newLibrary", "shortcut": "Alt+Shift+A", "removedFrom": []})", "",
                R"({"settings": {"keymap": {"app.newLibrary": "Alt+Shift+A"}}})"}),
    testing_support::case_name);
// clang-format on

TEST(Shortcuts, CanonicalTexts) {
    // The modifiers come first whatever the order typed, letters become capitals, and key names
    // such as "KeyA", "Digit7" or "Comma" shrink to their character. Cmd and Ctrl count as one
    // modifier, so "Cmd+Ctrl+K" gives "Cmd+K".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Shift+a", "Shift+A"},   {"A+Shift", "Shift+A"},    {"Shift+KeyA", "Shift+A"}, {"Cmd+Delete", "Cmd+Delete"},
        {"Cmd+Ctrl+K", "Cmd+K"},  {"ArrowDown", "Down"},     {"Alt+Comma", "Alt+,"},    {"Cmd+BracketLeft", "Cmd+["},
        {"Shift+F13", "Shift+F13"}, {"Digit7", "7"},         {"Equal", "="},            {"Backslash", "\\"},
    };
    for (const auto& [text, canonical] : cases) {
        // A text that does not parse gives an empty result, so it is checked before the
        // dereference below.
        const auto chord = shortcuts::parse(text);
        ASSERT_TRUE(chord) << text;
        EXPECT_EQ(shortcuts::format(*chord), std::string(canonical)) << text;
    }
}

TEST(Shortcuts, RejectAndTheCropAspectNeverTakeEachOthersKey) {
    auto app = demo_app();
    // Both directions are tried, since a rule that exempts one command from losing its key need
    // not exempt the other.
    for (const auto& [id, other] : {std::pair{"photo.reject", "crop.rotateAspect"}, std::pair{"crop.rotateAspect", "photo.reject"}}) {
        // Without this the X stored in the first round would still be there in the second, and the
        // last checks would see that entry.
        app.state().settings.keymap.clear();
        auto answer = app.run_typed("app.setShortcut", json{{"id", id}, {"shortcut", "X"}});
        ASSERT_TRUE(answer) << answer.error().message;
        // Other commands may lose the key and be listed; just the partner must not be.
        for (const auto& removed : (*answer)["removedFrom"]) EXPECT_NE(removed, other) << id;
        // A command that loses its default key gets an empty entry in the keymap, so an absent
        // entry shows that the partner kept its own.
        EXPECT_FALSE(app.state().settings.keymap.contains(other)) << id;
        EXPECT_EQ((*answer)["shortcut"], "X") << id;
    }
}

// A library folder written by a session of its own, holding nothing.
std::string written_library(std::string_view name) {
    const auto folder = in_scratch(name);
    engine::Session writer;
    EXPECT_TRUE(engine::LibraryFiles{writer}.open_library(folder, false));
    // Closing matters as much as writing: a library still held by this session would be refused as
    // already open when a test asks for it.
    EXPECT_TRUE(engine::LibraryFiles{writer}.close_library());
    return folder;
}

TEST(OpenLibrary, SwitchesOnlyOnceTheFolderIsFree) {
    auto app = demo_app();
    const auto first = written_library("first");
    const auto second = written_library("second");
    auto opened = app.run_typed("app.openLibrary", json{{"path", first}});
    ASSERT_TRUE(opened) << opened.error().message;
    // The name in the answer is the last part of the folder's path, and the count is 0 because the
    // library was written without photos.
    EXPECT_EQ(*opened, (json{{"path", first}, {"name", "first"}, {"photos", 0}}));
    ASSERT_TRUE(app.session().library.storage);
    EXPECT_EQ(app.session().library.storage->folder, fs::path(first));
    EXPECT_EQ(app.state().settings.library_path, first) << "the next start opens it";
    EXPECT_TRUE(app.session().library.catalog.photos().empty()) << "the demo photos are gone";

    // Another holder of the second library: the first stays open, and so does the dialog.
    auto acquired = catalog::lock::LibraryLock::acquire(second, "zorva-test");
    ASSERT_TRUE(acquired && acquired->locked());
    // Held in an optional so that the test can let the lock go in the middle, with reset(),
    // instead of at the end of the scope.
    std::optional<catalog::lock::LibraryLock> holder(std::move(*acquired));
    open_about(app);
    // A snapshot of the whole serialized state, so that any change made on the way to the refusal
    // shows up, not just one to the dialog or the library path.
    const json ui_before = app.state().to_value();
    auto refused = app.run_typed("app.openLibrary", json{{"path", second}});
    ASSERT_FALSE(refused);
    // Just the beginning is compared; the rest of the sentence, about who holds the library, is
    // left open.
    EXPECT_TRUE(refused.error().message.starts_with(second + ": This library is already open in "))
        << refused.error().message;
    EXPECT_EQ(app.session().library.storage->folder, fs::path(first));
    EXPECT_EQ(app.state().to_value(), ui_before);
    about_stays_open(app);

    // Let go, asked again: it opens.
    holder.reset();
    auto again = app.run_typed("app.openLibrary", json{{"path", second}});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(app.session().library.storage->folder, fs::path(second));
}

// Photo ids start at 1 in every catalog: what the views and the runtime kept of the photos of
// the library left (the Reference and Compare photos, the hidden wheels, the loupe's last photo,
// the scroll offsets) goes whole when another opens, and stays when the switch is refused.
TEST(OpenLibrary, WhatTheViewsKeptOfThePhotosGoesWithTheirLibrary) {
    auto app = demo_app();
    // Both libraries are empty, so the photo ids 1 and 2 set below belong to no photo. They serve
    // as values that must be kept or dropped.
    const auto first = written_library("kept-first");
    const auto second = written_library("kept-second");
    ASSERT_TRUE(app.run_typed("app.openLibrary", json{{"path", first}}));
    // Fills the places by hand with values that differ from their defaults, or the checks at the
    // end would pass without anything having been cleared. It has to run after the first library
    // is open, since a switch clears them.
    const auto remember = [&] {
        auto& kept = app.state().runtime.library;
        kept.reference = catalog::model::PhotoId{1};
        kept.compare = std::pair{catalog::model::PhotoId{1}, catalog::model::PhotoId{2}};
        kept.hidden_grading = state::HiddenGrading{1, {true, false, false}};
        kept.external_edits = {1};
        kept.face_editor = state::FaceEditor{"Ann", 1, 0, false};
        app.panel_state().loupe.loupe_shown = LoupeShown{catalog::model::PhotoId{1}, "render"};
        app.panel_state().browse.grid_scroll = 480;
        app.panel_state().browse.film_scroll = 120;
    };
    remember();

    auto acquired = catalog::lock::LibraryLock::acquire(second, "zorva-test");
    ASSERT_TRUE(acquired && acquired->locked());
    std::optional<catalog::lock::LibraryLock> holder(std::move(*acquired));
    // The lock makes this attempt fail, so the two checks below look at values that went through a
    // refused switch. They guard against clearing before the new folder is known to be free.
    ASSERT_FALSE(app.run_typed("app.openLibrary", json{{"path", second}}));
    EXPECT_TRUE(app.state().runtime.library.reference) << "a refused switch changes nothing";
    EXPECT_EQ(app.panel_state().browse.grid_scroll, 480);

    holder.reset();
    ASSERT_TRUE(app.run_typed("app.openLibrary", json{{"path", second}}));
    // Compared with a freshly made LibraryRuntime instead of field by field, so reference,
    // compare, hidden wheels, external edits and face editor are covered together. The panel
    // values live elsewhere and are checked one at a time.
    EXPECT_TRUE(app.state().runtime.library == state::LibraryRuntime{});
    EXPECT_FALSE(app.panel_state().loupe.loupe_shown);
    EXPECT_EQ(app.panel_state().browse.grid_scroll, 0);
    EXPECT_FALSE(app.panel_state().browse.film_scroll);
}

// A question and its answer channel share an index, and both lists grow by one with each question
// that is really shown.
struct FolderPicker {
    std::vector<PickRequest> asked;
    std::vector<PathSender> answers;
};

// The background picker keeps each request and the end its answer goes into.
void answer_picks(ZorvaApp& app, const std::shared_ptr<FolderPicker>& picker) {
    // The service is replaced on an application that already exists. The lambda keeps a shared
    // pointer of its own because it is called long after this function has returned.
    app.services().pick = [picker](PickRequest request) -> std::expected<PathReceiver, std::string> {
        picker->asked.push_back(std::move(request));
        auto [sender, receiver] = path_channel();
        picker->answers.push_back(std::move(sender));
        return std::move(receiver);
    };
}

TEST(OpenLibrary, AsksForTheFolderAndOpensTheAnswer) {
    auto picker = std::make_shared<FolderPicker>();
    auto app = demo_app();
    answer_picks(app, picker);
    const auto folder = written_library("picked");
    // The second round comes while the first question is still unanswered. It also answers null,
    // but must not put another dialog in front of the user.
    for (int round = 0; round < 2; ++round) {
        auto asked = app.run_typed("app.openLibrary", json::object());
        ASSERT_TRUE(asked) << asked.error().message;
        EXPECT_EQ(*asked, json(nullptr));
    }
    ASSERT_EQ(picker->asked.size(), 1u) << "one question while it waits";
    EXPECT_EQ(picker->asked[0].kind, PickRequest::Kind::folder);
    EXPECT_EQ(picker->asked[0].title, "Open Library");

    // Cancelled: nothing runs, the demo stays.
    picker->answers[0].send({});
    pick::poll(app, app.kit());
    EXPECT_TRUE(app.app_tasks().picks.empty());
    EXPECT_FALSE(app.session().library.storage);

    // The cancelled question no longer blocks, so the same command asks anew and the picker holds
    // a second channel.
    ASSERT_TRUE(app.run_typed("app.openLibrary", json::object()));
    ASSERT_EQ(picker->answers.size(), 2u);
    picker->answers[1].send({folder});
    pick::poll(app, app.kit());
    ASSERT_TRUE(app.session().library.storage);
    EXPECT_EQ(app.session().library.storage->folder, fs::path(folder));
    EXPECT_FALSE(app.state().runtime.toast);

    // An error after the pick shows as a toast.
    std::ofstream(in_scratch("plain")) << "x";
    ASSERT_TRUE(app.run_typed("app.openLibrary", json::object()));
    ASSERT_EQ(picker->answers.size(), 3u);
    picker->answers[2].send({in_scratch("plain")});
    pick::poll(app, app.kit());
    // The command returned null long before the folder came back, so no caller is left to receive
    // the error, and the toast is how the user hears of it.
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, in_scratch("plain") + " is a file; a library is a folder");
    // The file is refused before the open library is let go, so the one picked earlier remains.
    EXPECT_EQ(app.session().library.storage->folder, fs::path(folder));
}

TEST(NewLibrary, NamedThenPlacedInTheChosenParent) {
    auto picker = std::make_shared<FolderPicker>();
    auto app = demo_app();
    answer_picks(app, picker);
    const auto parent = in_scratch("libraries");
    // The target folder exists beforehand but is empty. A new library may move into such a folder;
    // it is refused only when the place is taken, as the end of the test shows.
    fs::create_directories(fs::path(parent) / "Trips");

    // The name's prompt confirmed: the command runs again with it and asks where.
    ASSERT_TRUE(app.run_typed("app.newLibrary", json::object()));
    ASSERT_TRUE(app.state().dialog);
    // The test works on a copy of the prompt, types into it and confirms that copy. The spaces
    // around the name are there on purpose: the folder checked below is "Trips", so the name is
    // trimmed on the way.
    auto prompt = *app.state().dialog->as<kinds::Prompt>();
    prompt.text = " Trips ";
    ASSERT_TRUE(panels::dialogs::confirm_dialog(app, state::Dialog(prompt)));
    // The name is known now, so the run set off by the prompt goes straight to the question about
    // the folder.
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0].kind, PickRequest::Kind::folder);
    EXPECT_EQ(picker->asked[0].title, "New Library: Choose Where to Put It");
    // The answer is the parent and not the library folder itself; the command adds the name, which
    // gives "libraries/Trips".
    picker->answers[0].send({parent});
    pick::poll(app, app.kit());
    EXPECT_FALSE(app.state().runtime.toast) << app.state().runtime.toast->text;
    ASSERT_TRUE(app.session().library.storage);
    EXPECT_EQ(app.session().library.storage->folder, fs::path(parent) / "Trips") << "an empty folder takes it";
    EXPECT_TRUE(fs::exists(fs::path(parent) / "Trips" / "catalog.lock"));

    // With name and path both given nothing is asked. The same folder now holds the library made
    // above, so the command refuses and points to opening it instead.
    auto again = app.run_typed("app.newLibrary", json{{"name", "Trips"}, {"path", parent}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, (fs::path(parent) / "Trips").string() +
                                         ": there is a library here already; open it with File \u25b8 Open Library\u2026");
}

TEST(SelectionCommands, SelectOnlyActiveKeepsTheActivePhotoAlone) {
    auto app = demo_app();
    std::vector<catalog::model::PhotoId> ids;
    for (const auto& [id, photo] : app.session().library.catalog.photos()) ids.push_back(id);
    // The test indexes three ids below, so it stops here if the demo library ever has fewer.
    ASSERT_GE(ids.size(), 3u);
    // The middle photo is made the active one, so that keeping the first or the last of the
    // selection by mistake would be noticed.
    ASSERT_TRUE(app.run_typed("library.select", json{{"ids", json::array({ids[0].value, ids[1].value, ids[2].value})},
                                                     {"active", ids[1].value}}));
    ASSERT_EQ(app.session().active(), ids[1]);
    ASSERT_TRUE(app.run_typed("library.selectOnlyActive", json::object()));
    EXPECT_EQ(app.session().library.view.selection, (std::vector<catalog::model::PhotoId>{ids[1]}));
    EXPECT_EQ(app.session().active(), ids[1]);

    // The selection still holds one photo, but none is active. The command must not fall back on
    // the selected one.
    app.session().library.view.active.reset();
    const auto none = app.run_typed("library.selectOnlyActive", json::object());
    ASSERT_FALSE(none) << "no active photo: refused, not sent on";
    // The origin shows that the refusal came from the application's own command and that the id
    // was not passed to the engine.
    EXPECT_NE(none.error().origin, command_error::Origin::Engine);
}

TEST(LanguageCommands, OnlyTheExactIdsSwitch) {
    auto app = demo_app();
    auto german = app.run_typed("app.language.german", json::object());
    ASSERT_TRUE(german);
    EXPECT_EQ(*german, json("de"));
    EXPECT_EQ(i18n::language(), i18n::Locale::German);
    // A capital in the language, capitals in the prefix and a trailing space: ids are compared
    // letter by letter, without trimming or folding case, and a near miss is treated like any
    // unknown id.
    for (const auto* id : {"app.language.German", "APP.language.german", "app.language.german "}) {
        auto other = app.run_typed(id, json::object());
        ASSERT_FALSE(other) << id;
        EXPECT_EQ(other.error().origin, command_error::Origin::Engine) << id << " went on to the engine";
    }
    // Checked after the near misses, to show that none of them changed the language the first
    // command had set.
    EXPECT_EQ(app.state().language, i18n::Locale::German);
    // Puts the process-wide language back, since the texts expected by other tests are in English.
    i18n::set_language(i18n::Locale::English);
}

}  // namespace
}  // namespace zorva::ui
