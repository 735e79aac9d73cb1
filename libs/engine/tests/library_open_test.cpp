#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine_samples.h"
#include "library_stores.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/engine/library/folder.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/library/stores.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/files/write_places.h"

namespace {

namespace fs = std::filesystem;
namespace library = zorva::engine::library;
using zorva::engine::EngineError;
using zorva::engine::Session;
using ::testing::HasSubstr;

void touch_file(const fs::path& p) { std::ofstream(p) << "x"; }

// flock(1) from another process: true when it could take the lock.
bool lock_free(const fs::path& folder) {
    zorva_test::require_tool("flock");
    return zorva_test::run("flock -n " + zorva_test::shell_quote(folder / "catalog.lock") + " true").status == 0;
}

// The descriptor a holding child answers on whether it opened the library.
constexpr int HOLDER_ANSWER_FD = 3;

// In a child a Holder starts, and only there: the library in the folder given opened and
// held until the child is killed, after it said whether it could.
void as_holding_child() {
    const char* folder = std::getenv("ZORVA_HELD_LIBRARY");
    if (folder == nullptr) return;
    Session s;
    const char answer = zorva::engine::LibraryFiles{s}.open_library(folder, false) ? 'y' : 'n';
    (void)!write(HOLDER_ANSWER_FD, &answer, 1);
    for (;;) pause();
}

// A child process holding the library open until it is killed: the running test again, not a
// fork, whose copy of this threaded program can wait for ever on a lock another thread held.
// The test calls as_holding_child first.
class Holder {
public:
    explicit Holder(const fs::path& folder) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto child = zorva_test::start_test_in_child(std::string(test->test_suite_name()) + "." + test->name(),
                                                           {{"ZORVA_HELD_LIBRARY", folder.string()}}, HOLDER_ANSWER_FD);
        if (child.pid < 0) throw std::runtime_error("the holding child did not start");
        pid_ = child.pid;
        char answer = 0;
        (void)!read(child.out, &answer, 1);
        close(child.out);
        opened_ = answer == 'y';
    }
    ~Holder() { kill_now(); }
    void kill_now() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }
    bool opened() const { return opened_; }

private:
    pid_t pid_ = -1;
    bool opened_ = false;
};

TEST(OpenLibrary, AnotherProcessHoldsIt) {
    as_holding_child();
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    Holder child(folder);
    ASSERT_TRUE(child.opened());
    const std::string text = "This library is already open in zorva_engine_tests " + std::string(zorva::catalog::model::version_stamp()) +
                             " (process " + std::to_string(child.pid()) + " on this computer). Close it there first.";

    Session s;
    const auto opened = zorva::engine::LibraryFiles{s}.open_library(folder, false);
    ASSERT_FALSE(opened);
    ASSERT_TRUE(opened.error().get_if<EngineError::Message>()) << opened.error().message();
    EXPECT_EQ(opened.error().message(), text);
    EXPECT_FALSE(s.library.storage);
    const auto checked = zorva::engine::LibraryStatus{s}.check_library(folder);
    ASSERT_FALSE(checked);
    ASSERT_TRUE(checked.error().get_if<EngineError::Message>());
    EXPECT_EQ(checked.error().message(), text);
    EXPECT_FALSE(lock_free(folder));

    child.kill_now();
    const auto reopened = zorva::engine::LibraryFiles{s}.open_library(folder, false);
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_TRUE(s.library.storage->lock && s.library.storage->lock->locked());
    EXPECT_FALSE(lock_free(folder));
}

TEST(OpenLibrary, ReopeningTheOpenLibraryReusesItsLock) {
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
    ASSERT_TRUE(samples::add_photos(s, 1));
    // Also through a link to the folder, and through its snapshot file.
    fs::create_directory_symlink(folder, tmp / "link");
    ASSERT_TRUE(zorva::engine::LibraryStatus{s}.check_library(tmp / "link"));
    const auto again = zorva::engine::LibraryFiles{s}.open_library(tmp / "link" / "catalog.snap", false);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(s.library.catalog.find_photo(samples::zm::PhotoId{1}));
    EXPECT_FALSE(lock_free(folder));

    // A reopen that fails leaves the library open, with its lock.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.compact_library());
    fs::rename(folder / "catalog.snap", tmp / "snap.kept");
    fs::create_directory(folder / "catalog.snap");
    const auto failed = zorva::engine::LibraryFiles{s}.open_library(folder, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), EngineError::Code::Catalog);
    ASSERT_TRUE(s.library.storage);
    ASSERT_TRUE(s.library.storage->lock);
    EXPECT_TRUE(s.library.storage->lock->locked());
    EXPECT_FALSE(lock_free(folder));
    EXPECT_TRUE(s.library.catalog.find_photo(samples::zm::PhotoId{1}));
    fs::remove(folder / "catalog.snap");
    fs::rename(tmp / "snap.kept", folder / "catalog.snap");

    // The lock goes with the session.
    s = Session();
    EXPECT_TRUE(lock_free(folder));
}

TEST(OpenLibrary, PathsItRefusesOrMakes) {
    zorva_test::TempDir tmp;
    Session s;
    touch_file(tmp / "photo.jpg");
    const auto file = zorva::engine::LibraryFiles{s}.open_library(tmp / "photo.jpg", false);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(), (tmp / "photo.jpg").string() + " is a file; a library is a folder");
    EXPECT_FALSE(zorva::engine::LibraryStatus{s}.check_library(tmp / "photo.jpg"));

    const auto lightroom = zorva::engine::LibraryFiles{s}.open_library(tmp / "Old.lrcat", false);
    ASSERT_FALSE(lightroom);
    EXPECT_EQ(lightroom.error().code(), EngineError::Code::LightroomCatalog);
    EXPECT_EQ(zorva::engine::LibraryStatus{s}.check_library(tmp / "Old.lrcat").error().code(), EngineError::Code::LightroomCatalog);

    // A folder not made yet passes the check and is made by opening.
    const auto fresh = tmp / "a/b/Library";
    const auto checked = zorva::engine::LibraryStatus{s}.check_library(fresh);
    ASSERT_TRUE(checked);
    EXPECT_EQ(*checked, fresh);
    EXPECT_FALSE(fs::exists(fresh));
    const auto opened = zorva::engine::LibraryFiles{s}.open_library(fresh, false);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_TRUE(opened->new_library);
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_TRUE(library::is_library(fresh));
    EXPECT_EQ(s.library.storage->folder, fresh);
    ASSERT_TRUE(zorva::engine::LibraryStatus{s}.loaded_report());

    // A folder that cannot be made.
    touch_file(tmp / "plain");
    const auto blocked = zorva::engine::LibraryFiles{s}.open_library(tmp / "plain/Library", false);
    ASSERT_FALSE(blocked);
    EXPECT_THAT(blocked.error().message(), HasSubstr("can't open library " + (tmp / "plain/Library").string() + ": "));
    EXPECT_EQ(s.library.storage->folder, fresh);
}

TEST(OpenLibrary, UnlockableFolderWarnsOnce) {
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    fs::create_directories(folder / "catalog.lock");  // a folder where the lock file goes
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
    ASSERT_TRUE(s.library.storage->lock);
    EXPECT_FALSE(s.library.storage->lock->locked());
    const auto first = zorva::engine::LibraryFiles{s}.take_library_warnings();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], library::LOCK_WARNING);
    EXPECT_TRUE(zorva::engine::LibraryFiles{s}.take_library_warnings().empty());
}

}  // namespace

namespace {

std::size_t photos_in(const zorva::catalog::Catalog& catalog) { return catalog.photos().size(); }

TEST(OpenLibrary, SeedsOnlyANewLibrary) {
    zorva_test::TempDir tmp;
    std::optional<zorva::catalog::Catalog> opened;
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "Demo", true));
        EXPECT_EQ(photos_in(s.library.catalog), 24u);
        opened.emplace(s.library.catalog);
    }
    // The seeded photos are in the snapshot written at once, with nothing in the log; an existing
    // library is never seeded again.
    Session s;
    const auto report = zorva::engine::LibraryFiles{s}.open_library(tmp / "Demo", true);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->new_library);
    EXPECT_EQ(report->replayed, 0u);
    EXPECT_EQ(photos_in(s.library.catalog), 24u);
    EXPECT_TRUE(s.library.catalog == *opened);

    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "Empty", false));
    EXPECT_EQ(photos_in(s.library.catalog), 0u);
}

}  // namespace

namespace {

// The settings files are read as the library opens and view.json is written as it closes.
TEST(OpenLibrary, SettingsFilesReadAtOpeningAndViewWrittenAtClosing) {
    zorva_test::TempDir tmp;
    const auto folder = tmp / "Library";
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
        ASSERT_TRUE(samples::add_photos(s, 3));
        s.library.view.selection = {samples::zm::PhotoId{2}};
        s.library.view.active = samples::zm::PhotoId{2};
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
        EXPECT_TRUE(fs::exists(folder / "view.json"));
    }
    std::ofstream(folder / "prefs.json") << "{\"cacheMb\": \"lots\"}";
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
    EXPECT_EQ(s.library.view.active, samples::zm::PhotoId{2});
    const auto warnings = zorva::engine::LibraryFiles{s}.take_library_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("prefs.json is damaged"));
}

}  // namespace

namespace switching {

namespace zm = zorva::catalog::model;

// The check, a switch from the open library and an opening at start all refuse `folder`
// with a text holding `refusal`; the open library stays, and no library is made there.
void expect_no_library_at(Session& s, const fs::path& folder, const std::string& refusal) {
    const fs::path open = s.library.storage->folder;
    const auto checked = zorva::engine::LibraryStatus{s}.check_library(folder);
    ASSERT_FALSE(checked);
    EXPECT_THAT(checked.error().message(), HasSubstr(refusal));
    const auto switched = zorva::engine::LibraryFiles{s}.switch_library(folder);
    ASSERT_FALSE(switched);
    EXPECT_THAT(switched.error().message(), HasSubstr(refusal));
    EXPECT_EQ(s.library.storage->folder, open);
    Session starting;
    const auto opened = zorva::engine::LibraryFiles{starting}.open_library(folder, false);
    ASSERT_FALSE(opened);
    EXPECT_THAT(opened.error().message(), HasSubstr(refusal));
    EXPECT_FALSE(library::is_library(folder));
}

TEST(SwitchLibrary, NeverIntoTheSettingsFolderNorInsideALibrary) {
    zorva_test::TempDir tmp;
    const fs::path settings = tmp / "settings", lib = tmp / "lib";
    fs::create_directories(settings);
    samples::EnvVar config("ZORVA_CONFIG_DIR", settings.string());
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
    fs::create_directories(lib / "thumbs");
    fs::create_directories(tmp / "other");
    fs::create_directory_symlink(lib / "thumbs", tmp / "other" / "to-thumbs");
    fs::create_directory_symlink(settings, tmp / "other" / "to-settings");
    // A library that is not the open one has a library inside it refused too.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
    s = Session();
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "second", false));

    struct Row {
        const char* name;
        fs::path folder;
        const char* refusal;
    };
    const std::vector<Row> rows{
        {"settings_folder", settings, "is inside the settings folder"},
        {"below_the_settings_folder", settings / "Library", "is inside the settings folder"},
        {"link_to_the_settings_folder", tmp / "other" / "to-settings" / "Library", "is inside the settings folder"},
        {"thumbs_of_a_library", lib / "thumbs", "is inside the library"},
        {"new_folder_inside_a_library", lib / "Originals" / "Library", "is inside the library"},
        {"dots_into_a_library", tmp / "other" / ".." / "lib" / "new", "is inside the library"},
        {"link_into_a_library", tmp / "other" / "to-thumbs" / "Library", "is inside the library"},
        {"inside_the_open_library", tmp / "second" / "thumbs", "is inside the library"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_no_library_at(s, row.folder, row.refusal);
    }
    // The library itself, and a free folder beside it, are libraries to switch to.
    ASSERT_TRUE(zorva::engine::LibraryStatus{s}.check_library(lib));
    const auto fresh = zorva::engine::LibraryFiles{s}.switch_library(tmp / "other" / "Library");
    ASSERT_TRUE(fresh) << fresh.error().message();
    EXPECT_EQ(s.library.storage->folder, tmp / "other" / "Library");
}

// A folder holding another library or the settings folder is no library either: opening it
// (at start, by a switch, or new) would leave the inner one and every writer under it refused.
TEST(SwitchLibrary, NeverAroundAnotherLibraryNorTheSettingsFolder) {
    zorva_test::TempDir tmp, home_dir;
    const fs::path home = home_dir.path(), settings = home / ".config" / "zorva";
    fs::create_directories(settings);
    samples::EnvVar config("ZORVA_CONFIG_DIR", settings.string());
    {
        Session inner;
        ASSERT_TRUE(zorva::engine::LibraryFiles{inner}.open_library(tmp / "Pictures" / "Trips" / "Library", false));
    }
    fs::create_directories(tmp / "Pictures" / "Loose");
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "current", false));

    struct Row {
        const char* name;
        fs::path folder;
        std::string refusal;
    };
    const std::string holds = " holds the library " + (tmp / "Pictures" / "Trips" / "Library").string();
    const std::vector<Row> rows{
        {"a_folder_holding_a_library", tmp / "Pictures", (tmp / "Pictures").string() + holds},
        {"two_levels_above", tmp.path(), tmp.path().string() + holds},
        {"the_home_holding_the_settings", home,
         home.string() + " holds the settings folder " + fs::canonical(settings).string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_no_library_at(s, row.folder, row.refusal);
    }
    // Beside a library, and through a link out of the folder, there is nothing in the way.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.switch_library(tmp / "Pictures" / "Loose"));
    fs::create_directories(tmp / "beside");
    fs::create_directory_symlink(tmp / "Pictures", tmp / "beside" / "to-pictures");
    ASSERT_TRUE(zorva::engine::LibraryStatus{s}.check_library(tmp / "beside"));
}

// As root, the system's own folders are no place for a library: it is refused before a
// folder is made there.
TEST(SwitchLibrary, NeverInASystemFolderAsRoot) {
    if (!zorva::engine::originals::running_as_root()) GTEST_SKIP() << "system folders are refused as root only";
    const std::string own = "zorva-test-library-" + std::to_string(::getpid());
    for (const fs::path folder : {fs::path("/"), fs::path("/etc") / own, fs::path("/usr/local") / own,
                                  fs::path("/var/lib") / own, fs::path("/run") / own, fs::path("/proc") / own}) {
        SCOPED_TRACE(folder.string());
        Session s;
        const auto opened = zorva::engine::LibraryFiles{s}.open_library(folder, false);
        ASSERT_FALSE(opened);
        EXPECT_THAT(opened.error().message(), HasSubstr("is in the system folder"));
        EXPECT_FALSE(zorva::engine::LibraryStatus{s}.check_library(folder));
        if (folder != "/") EXPECT_FALSE(fs::exists(folder));
    }
}

TEST(SwitchLibrary, AFailedOpeningOpensTheLibraryBeforeAgain) {
    zorva_test::TempDir tmp;
    samples::EnvVar config("ZORVA_CONFIG_DIR", (tmp / "settings").string());
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "mine", false));
    samples::add(s, samples::photo(1));
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    fs::create_directories(tmp / "broken");
    zorva_test::write_text(tmp / "broken" / "catalog.snap", "{ not json");

    const auto switched = zorva::engine::LibraryFiles{s}.switch_library(tmp / "broken");
    ASSERT_FALSE(switched);
    EXPECT_THAT(switched.error().message(), HasSubstr("can't open the library " + (tmp / "broken").string()));
    EXPECT_THAT(switched.error().message(), HasSubstr("reopened the library you had, " + (tmp / "mine").string()));
    // Of the kind the damaged library's own opening failed with, not a plain refusal's.
    Session direct;
    const auto damaged = zorva::engine::LibraryFiles{direct}.open_library(tmp / "broken", false);
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().kind(), zorva::base::ErrorKind::Invalid);
    EXPECT_EQ(zorva::base::kind_name(switched.error().kind()), zorva::base::kind_name(damaged.error().kind()));
    ASSERT_TRUE(s.library.storage);
    EXPECT_EQ(s.library.storage->folder, tmp / "mine");
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{1}));
    EXPECT_EQ(zorva_test::read_text(tmp / "broken" / "catalog.snap"), "{ not json");
    // Opened again, it keeps what is changed next.
    samples::add(s, samples::photo(2));
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
    s = Session();
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "mine", false));
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{2}));
}

}  // namespace switching
