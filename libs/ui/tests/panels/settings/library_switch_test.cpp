// Creating, opening and switching libraries as real runs in temporary folders: the names and
// places refused word for word, a held lock and a vanished recent entry, a Lightroom folder,
// the recent list's order and length, and what a switch resets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/control_replies.h"
#include "fixtures/demo_app.h"
#include "zorva/catalog/lock/library_lock.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/ui/panels/notices/library_problem.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace kinds = state::dialogs;

// The common end of the messages for refused names; each case puts the command and the quoted name
// in front of it.
const std::string BAD_NAME_END =
    " can't be a library name (a folder name without < > : \" / \\ | ? * and not ending in a dot or space)";

// Each test makes its own, so that libraries, recent entries and settings aren't shared. home is
// declared before app and therefore outlives it.
struct Switching {
    testing_support::LibraryHome home;
    ZorvaApp app = testing_support::demo_app();

    // Gives text and not a path, since command parameters, replies and the stored settings hold
    // folders as strings.
    std::string at(const std::string& name) const { return (home / name).string(); }
    // A library made and let go by a session of its own.
    std::string library(const std::string& name) const {
        // The library must be closed again before the path is returned, because a session that
        // kept it open would hold its lock and the app under test couldn't open it.
        engine::Session writer;
        EXPECT_TRUE(engine::LibraryFiles{writer}.open_library(home / name, false));
        EXPECT_TRUE(engine::LibraryFiles{writer}.close_library());
        return at(name);
    }
    std::string open_folder() const {
        // The demo library isn't persistent and gives an empty string, so "" in the tests means
        // that no library on disk has been opened.
        const auto& storage = app.session().library.storage;
        return storage && storage->persistent ? storage->folder.string() : std::string();
    }
};

TEST(NewLibrary, NamesAndPlaces) {
    // A case either succeeds, with error empty and made set, or fails with the exact message.
    // prepare may be empty when the home folder needs nothing in it.
    struct Case {
        std::string name;
        json params;               // "path" relative to the home folder
        std::function<void(Switching&)> prepare;
        std::string error;         // "{path}" stands for the target; empty: made and opened
        std::string made;          // the folder opened
    };
    // The name comes already quoted, in the form the message shows it: a tab appears as a
    // backslash and a t, while the control character U+0085 appears unchanged.
    const auto bad = [](std::string quoted) { return "app.newLibrary: " + quoted + BAD_NAME_END; };
    const std::vector<Case> cases{
        {"trimmed_name", {{"name", "  Trip 2026 \t"}, {"path", "parent"}}, {}, "", "parent/Trip 2026"},
        {"path_alone", {{"path", "alone"}}, {}, "", "alone"},
        {"empty", {{"name", ""}, {"path", "parent"}}, {}, bad(R"("")"), ""},
        {"dot", {{"name", "."}, {"path", "parent"}}, {}, bad(R"(".")"), ""},
        {"dots", {{"name", ".."}, {"path", "parent"}}, {}, bad(R"("..")"), ""},
        {"ends_in_dot", {{"name", "Trip."}, {"path", "parent"}}, {}, bad(R"("Trip.")"), ""},
        {"slash", {{"name", "a/b"}, {"path", "parent"}}, {}, bad(R"("a/b")"), ""},
        {"colon", {{"name", "a:b"}, {"path", "parent"}}, {}, bad(R"("a:b")"), ""},
        {"asterisk", {{"name", "a*b"}, {"path", "parent"}}, {}, bad(R"("a*b")"), ""},
        {"tab_inside", {{"name", "a\tb"}, {"path", "parent"}}, {}, bad(R"("a\tb")"), ""},
        {"c1_control", {{"name", "a\u0085b"}, {"path", "parent"}}, {}, bad("\"a\u0085b\""), ""},
        {"holds_a_library", {{"name", "Old"}, {"path", "parent"}},
         [](Switching& s) { s.library("parent/Old"); },
         "{path}: there is a library here already; open it with File \u25b8 Open Library\u2026", ""},
        {"is_a_file", {{"name", "notes"}, {"path", "parent"}},
         [](Switching& s) {
             // The parent folder has to be made here, as a new home doesn't contain it and the
             // stream wouldn't create it.
             fs::create_directories(s.home / "parent");
             std::ofstream(s.home / "parent" / "notes") << "x";
         },
         "{path}: is a file; a library is a folder", ""},
        {"only_a_hidden_file", {{"name", "Hidden"}, {"path", "parent"}},
         [](Switching& s) {
             // One hidden file is enough to make the folder count as not empty.
             fs::create_directories(s.home / "parent" / "Hidden");
             std::ofstream(s.home / "parent" / "Hidden" / ".DS_Store") << "x";
         },
         "{path}: the folder isn't empty; choose an empty folder or a new name", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Switching s;
        if (c.prepare) c.prepare(s);
        // Works on a copy, so that the relative path in the table stays as written while the
        // command gets an absolute one.
        json params = c.params;
        params["path"] = s.at(params["path"].get<std::string>());
        const auto done = s.app.run_typed("app.newLibrary", params);
        if (c.error.empty()) {
            ASSERT_TRUE(done) << done.error().message;
            const std::string folder = s.at(c.made);
            // A name is joined to the path, so "parent" with "  Trip 2026 \t" gives parent/Trip
            // 2026; without a name the path itself becomes the library, as with "alone". A new
            // library reports 0 photos.
            EXPECT_EQ(*done, (json{{"path", folder}, {"name", fs::path(folder).filename().string()}, {"photos", 0}}));
            EXPECT_EQ(s.open_folder(), folder);
            continue;
        }
        ASSERT_FALSE(done);
        std::string expected = c.error;
        // The marker is 6 characters long and gives way to the absolute target, for example the
        // home folder followed by parent/Old. Messages about bad names have no marker and are
        // compared as they stand. Every failing case must give a name, since the lookup in a
        // constant object requires the key.
        if (const auto at = expected.find("{path}"); at != std::string::npos)
            expected.replace(at, 6, (fs::path(params["path"].get<std::string>()) / c.params["name"].get<std::string>()).string());
        EXPECT_EQ(done.error().message, expected);
        EXPECT_EQ(s.open_folder(), "") << "the demo library stays";
    }
}

TEST(NewLibrary, TheFirstFreeDefaultName) {
    Switching s;
    const fs::path parent = s.home / "parent";
    // The parent doesn't exist yet, which counts as the plain name being free.
    EXPECT_EQ(panels::settings::free_name(parent), parent / "Kelvara Zorva Library");
    fs::create_directories(parent / "Kelvara Zorva Library");
    // The plain name and number 2 are taken, so counting goes on to 3; the first further name has
    // the number 2, not 1.
    fs::create_directories(parent / "Kelvara Zorva Library 2");
    EXPECT_EQ(panels::settings::free_name(parent), parent / "Kelvara Zorva Library 3");
    // A dangling link takes its name too.
    fs::create_symlink(s.home / "nowhere", parent / "Kelvara Zorva Library 3");
    EXPECT_EQ(panels::settings::free_name(parent), parent / "Kelvara Zorva Library 4");
}

TEST(OpenLibrary, AVanishedRecentEntryIsRemoved) {
    Switching s;
    const std::string gone = s.at("gone");
    // The vanished folder is listed twice and both entries must go. "kept" was never made on disk
    // either, yet it stays: only the entry that was tried is removed.
    s.app.state().settings.recent_libraries = {s.at("kept"), gone, gone};
    const auto done = s.app.run_typed("app.openLibrary", json{{"path", gone}});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, gone + ": the library is no longer there (moved, renamed or on a disconnected "
                                           "drive); removed from Open Recent Library");
    EXPECT_EQ(s.app.state().settings.recent_libraries, std::vector<std::string>{s.at("kept")});
    // Opening can create a library in other circumstances, so the refusal must be shown to leave
    // no new folder behind.
    EXPECT_FALSE(fs::exists(gone)) << "nothing made";
}

TEST(OpenLibrary, ALockedLibraryLeavesThePreviousOneOpen) {
    Switching s;
    const auto first = s.library("first");
    const auto held = s.library("held");
    ASSERT_TRUE(s.app.run_typed("app.openLibrary", json{{"path", first}}));
    // The test holds the lock itself. It gets it because library() has closed the folder, and the
    // variable keeps it until the test ends.
    auto lock = catalog::lock::LibraryLock::acquire(held, "zorva-test");
    ASSERT_TRUE(lock && lock->locked());
    // A copy of the list, so that the comparison at the end is with its state before the refused
    // attempt.
    const auto recent = s.app.state().settings.recent_libraries;
    const auto refused = s.app.run_typed("app.openLibrary", json{{"path", held}});
    ASSERT_FALSE(refused);
    // Only the start of the message is checked, the folder followed by a colon; the wording after
    // it is left open.
    EXPECT_THAT(refused.error().message, testing::StartsWith(held + ": "));
    // The open library, the stored path and the recent list are checked separately, because a
    // switch changes all three and a refusal must change none.
    EXPECT_EQ(s.open_folder(), first);
    EXPECT_EQ(s.app.state().settings.library_path, first);
    EXPECT_EQ(s.app.state().settings.recent_libraries, recent);
}

TEST(OpenLibrary, ALightroomFolderAsksForItsImport) {
    Switching s;
    fs::create_directories(s.home / "lr");
    // The file is empty, so the folder is recognised by the file's name and not by its content.
    std::ofstream(s.home / "lr" / "x.lrcat") << "";
    const std::string folder = s.at("lr"), file = s.at("lr/x.lrcat");
    const auto asked = s.app.run_typed("app.openLibrary", json{{"path", folder}});
    ASSERT_TRUE(asked) << asked.error().message;
    // The command succeeds although no library is opened: "opened" is false and the dialog takes
    // over with the folder and the catalog file.
    EXPECT_EQ(*asked, (json{{"opened", false}, {"lightroomCatalog", file}, {"path", folder}}));
    ASSERT_TRUE(s.app.state().dialog);
    EXPECT_TRUE(*s.app.state().dialog == state::Dialog(kinds::LightroomCatalog{folder, file}));

    // With the problem screen up there is no library to import into.
    s.app.state().dialog.reset();
    s.app.panel_state().library_problem = panels::library_problem::LibraryProblem::make(s.at("broken"), "damaged");
    const auto refused = s.app.run_typed("app.openLibrary", json{{"path", folder}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              folder + " is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara Zorva "
                       "library with File \u25b8 Import Lightroom Catalog\u2026 (" + file + ")");
    EXPECT_FALSE(s.app.state().dialog);
}

TEST(SwitchLibrary, TheRecentListKeepsTheEightNewest) {
    Switching s;
    std::vector<std::string> folders;
    // Nine libraries for a list of eight, so that exactly one has to drop out.
    for (int i = 1; i <= 9; ++i) folders.push_back(s.library("lib" + std::to_string(i)));
    for (const auto& folder : folders) ASSERT_TRUE(panels::settings::switch_library(s.app, folder));
    // A reference and not a copy, so the checks after the reopening see the list as it is then.
    const auto& recent = s.app.state().settings.recent_libraries;
    ASSERT_EQ(recent.size(), 8u);
    // The newest comes first: recent[0] is lib9 and recent[7] is lib2, while lib1, opened first,
    // is gone.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(recent[i], folders[8 - i]);

    // The open library again: closed and reopened, still one entry.
    ASSERT_TRUE(panels::settings::switch_library(s.app, folders.back()));
    // Reopening moves an entry to the front and must not add a second one.
    EXPECT_EQ(std::ranges::count(recent, folders.back()), 1);
    EXPECT_EQ(recent.front(), folders.back());
    const auto listed = panels::settings::recent_libraries(s.app, json::object());
    ASSERT_TRUE(listed);
    // The listing adds to each path its name, whether the folder exists and whether it is the open
    // one; only the first entry is open here.
    EXPECT_EQ((*listed)[0], (json{{"path", folders.back()}, {"name", "lib9"}, {"exists", true}, {"open", true}}));
    EXPECT_EQ((*listed)[1]["open"], false);
}

TEST(SwitchLibrary, ResetsWhatBelongedToThePreviousLibrary) {
    Switching s;
    const auto folder = s.library("next");
    // Photo ids mean something only within their own library, so a comparison kept across the
    // switch would point at other photos or none.
    s.app.state().runtime.library.compare = std::pair{catalog::model::PhotoId{1}, catalog::model::PhotoId{2}};
    s.app.state().dialog = state::Dialog(kinds::LightroomImport{});
    // The slash at the end tests that the folder is brought to one form before it is stored;
    // otherwise the same library could be listed under two spellings.
    const auto done = panels::settings::switch_library(s.app, folder + "/");
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_FALSE(s.app.state().runtime.library.compare);
    EXPECT_FALSE(s.app.state().dialog) << "the import's result names the library left";
    EXPECT_EQ(s.app.state().settings.library_path, folder) << "the folder as resolved";
    EXPECT_EQ(s.app.window_title(), "Kelvara Zorva \u2014 next");

    // The settings window stays open across a switch.
    s.app.state().dialog = state::Dialog(kinds::Settings{"general"});
    // Uses a second library, so that this is a real switch and not a reopening of the one already
    // open.
    ASSERT_TRUE(panels::settings::switch_library(s.app, s.library("other")));
    ASSERT_TRUE(s.app.state().dialog);
    EXPECT_TRUE(s.app.state().dialog->as<kinds::Settings>());
}

TEST(SwitchLibrary, AnImportRefusesBeforeAnyPicker) {
    Switching s;
    int asked = 0;
    s.app.services().pick_library_folder = [&] {
        // Counts the calls and would answer with no folder, so a picker opened too early shows in
        // the count without blocking the test.
        ++asked;
        return std::optional<std::string>();
    };
    // The refusal depends on an import task being there; the test doesn't wait for it or use its
    // result.
    s.app.app_tasks().imports.task = import::ImportTask::create({"/cards/DCIM"}, json::object(), 0, false);
    for (const char* command : {"app.newLibrary", "app.openLibrary"}) {
        // No path is given, so without the import these commands would have to ask for a folder.
        // That makes the zero count below meaningful.
        const auto done = s.app.run_typed(command, json::object());
        ASSERT_FALSE(done) << command;
        EXPECT_EQ(done.error().message, "wait for the import to finish before switching libraries");
    }
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(s.app.state().dialog) << "no prompt either";
}

TEST(LibraryName, LastComponentOrTheWholeText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/photos/Lib", "Lib"}, {"/photos/Lib/", "Lib"}, {"/photos/Lib/.", "Lib"}, {"/", "/"},
        {"..", ".."},          {"Lib", "Lib"},           {"/p/\xff.lib", "\ufffd.lib"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(panels::settings::library_name(path), name) << path;
}

}  // namespace
}  // namespace zorva::ui
