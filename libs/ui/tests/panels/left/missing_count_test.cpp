// The missing-file count with its check held until the test lets it run: frames go on with the
// old count, one check at a time, a catalog change starts the next one after it ends, an
// unchanged catalog is checked again after 5 seconds; deleted and Local photos never count;
// the Missing Photos row shows the number.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixtures/folder_library.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/missing_count.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::left {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;
using testing_support::SidebarApp;

// A folder of its own for the photos' files. make writes a file and gives its path, while gone
// only builds a path and neither checks nor deletes anything, so it also serves to name files that
// exist.
struct Files {
    fs::path root = fs::temp_directory_path() / fmt::format("zorva-missing-count-{}", ::getpid());
    Files() {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Files() { fs::remove_all(root); }
    std::string make(const std::string& name) const {
        std::ofstream(root / name) << "x";
        return (root / name).string();
    }
    std::string gone(const std::string& name) const { return (root / name).string(); }
};

// The application's frames with the check's thread held until `run` and a clock the test sets.
struct Held {
    ZorvaApp app;
    std::vector<std::move_only_function<void()>> held;
    double now = 0;
    explicit Held(const std::vector<std::string>& paths) : app(testing_support::folder_library_app(paths)) {
        // Stores the body instead of running it, so a check stays unfinished for as long as the
        // test likes. The lambda keeps a pointer to this object, which therefore must not be moved
        // or copied.
        app.app_tasks().tasks.start_thread = [this](std::string, std::move_only_function<void()> body) { held.push_back(std::move(body)); };
    }
    // Runs one frame at the given time and gives the count that frame would show. The times are
    // the test's own, so the 5 second rule is tested without waiting.
    std::uint64_t frame(double seconds) {
        now = seconds;
        shell::Frame f;
        f.time = now;
        app.logic(f);
        return missing_count(app, app.kit());
    }
    void run() {
        // The list is emptied before the bodies run, so a check started meanwhile would go into a
        // new list and not into the one being walked.
        auto now_held = std::exchange(held, {});
        for (auto& body : now_held) body();
    }
};

TEST(MissingCount, OneCheckAtATimeAndTheOldCountMeanwhile) {
    Files files;
    Held h({files.make("a.jpg"), files.gone("b.jpg"), files.gone("c.jpg"), files.make("d.jpg")});
    EXPECT_EQ(h.frame(0), 0u);
    ASSERT_EQ(h.held.size(), 1u);
    EXPECT_EQ(h.frame(1), 0u) << "frames go on while the check runs";
    // More than 5 seconds have passed since the start at 0, but a check that is still running
    // holds back the next one.
    EXPECT_EQ(h.frame(9), 0u);
    EXPECT_EQ(h.held.size(), 1u) << "no second check";
    h.run();
    // This one frame does two things: it takes the finished answer, b.jpg and c.jpg, and starts
    // the next check.
    EXPECT_EQ(h.frame(9.1), 2u);
    EXPECT_EQ(h.held.size(), 1u) << "the first one started more than 5 s ago";

    // The check started at 9.1 has not run yet. It looks at the disk when it runs, so it already
    // finds this file gone and counts 3.
    fs::remove(files.gone("a.jpg"));
    EXPECT_EQ(h.frame(10), 2u) << "the old count until the new check ends";
    h.run();
    EXPECT_EQ(h.frame(10.1), 3u) << "a file deleted on disk shows without any change to the catalog";
    EXPECT_TRUE(h.held.empty());
    EXPECT_EQ(h.frame(14.0), 3u);
    EXPECT_TRUE(h.held.empty()) << "checked again only 5 s after the last start (9.1)";
    // The last start was at 9.1, so the next is due at 14.1: the frame at 14.0 starts nothing and
    // the one at 14.2 does.
    EXPECT_EQ(h.frame(14.2), 3u);
    EXPECT_EQ(h.held.size(), 1u);
}

TEST(MissingCount, ACatalogChangeStartsTheNextCheckAsSoonAsTheRunningOneEnds) {
    Files files;
    Held h({files.gone("a.jpg"), files.gone("b.jpg")});
    (void)h.frame(0);
    auto& catalog = h.app.session().library.catalog;
    // The change comes after the check took its photos, so that check still counts photo 1 and
    // answers 2.
    ASSERT_TRUE(catalog.apply(catalog::ops::SetLocal{zm::PhotoId{1}, true}));
    (void)h.frame(0.5);
    EXPECT_EQ(h.held.size(), 1u) << "never two at once";
    h.run();
    EXPECT_EQ(h.frame(0.6), 2u) << "the check that ran saw the catalog as it started";
    // Only 0.6 seconds have passed since the first start, so it is the change that starts this
    // check and not the 5 seconds.
    ASSERT_EQ(h.held.size(), 1u) << "the change starts the next one at once";
    h.run();
    EXPECT_EQ(h.frame(0.7), 1u) << "a Local photo is never counted";
}

// All three files are missing and the photos are numbered from 1 in the order of the paths, so
// only photo 3, "kept.jpg", is left to count.
TEST(MissingCount, DeletedLocalAndFilelessPhotosAreNeverCounted) {
    Files files;
    Held h({files.gone("deleted.jpg"), files.gone("local.jpg"), files.gone("kept.jpg")});
    auto& catalog = h.app.session().library.catalog;
    ASSERT_TRUE(catalog.apply(catalog::ops::SetDeleted{zm::PhotoId{1}, true}));
    ASSERT_TRUE(catalog.apply(catalog::ops::SetLocal{zm::PhotoId{2}, true}));
    (void)h.frame(0);
    h.run();
    EXPECT_EQ(h.frame(0.1), 1u);
}

TEST(MissingCount, AThreadThatCannotStartLeavesTheCountAndIsTriedAgain) {
    Files files;
    Held h({files.gone("a.jpg")});
    int starts = 0;
    // Throws the kind of error std::thread throws when the system has no thread to give.
    h.app.app_tasks().tasks.start_thread = [&](std::string, std::move_only_function<void()>) {
        ++starts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_EQ(h.frame(0), 0u);
    EXPECT_EQ(h.frame(1), 0u);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(h.frame(5), 0u);
    // A failed start counts as a start for the waiting time: nothing is tried at 1 second, and the
    // next try comes at 5. Had the check been left marked as running, there would be no second
    // try.
    EXPECT_EQ(starts, 2) << "not left running";
}

TEST(MissingCount, TheCheckedPhotosFollowTheCatalogsChanges) {
    Files files;
    Held h({files.gone("a.jpg"), files.gone("b.jpg"), files.make("c.jpg")});
    // The first frame starts a check, run finishes it and the second frame takes its answer. The
    // calls are 1 second apart, less than the 5 second wait, so each later check starts only
    // because the catalog changed before it.
    const auto check = [&](double at) {
        (void)h.frame(at);
        h.run();
        return h.frame(at + 0.1);
    };
    EXPECT_EQ(check(0), 2u);
    auto& catalog = h.app.session().library.catalog;
    ASSERT_TRUE(catalog.apply(catalog::ops::Relink{zm::PhotoId{1}, "c.jpg", zm::Source::file(files.make("c2.jpg")), std::nullopt}));
    EXPECT_EQ(check(1), 1u) << "relinked to a file that is there";
    testing_support::add_file_photo(catalog, 4, files.gone("d.jpg"));
    EXPECT_EQ(check(2), 2u) << "a photo added";
    ASSERT_TRUE(catalog.apply(catalog::ops::RemovePhoto{zm::PhotoId{2}}));
    EXPECT_EQ(check(3), 1u) << "a photo removed";
    ASSERT_TRUE(catalog.apply(catalog::ops::SetDeleted{zm::PhotoId{4}, true}));
    EXPECT_EQ(check(4), 0u) << "a photo deleted";
    ASSERT_TRUE(catalog.apply(catalog::ops::SetDeleted{zm::PhotoId{4}, false}));
    EXPECT_EQ(check(5), 1u) << "and restored";
}

// The photos of `paths`, as a check takes them.
CheckedPhotos photos_of(const std::vector<std::string>& paths) {
    CheckedPhotos out;
    for (std::size_t i = 0; i < paths.size(); ++i)
        out.push_back(std::make_shared<const zm::Photo>(zm::Photo::create(
            zm::PhotoId{i + 1}, zm::Source::file(paths[i]), "x.jpg", "JPG", 1, 1, "2026-01-01T00:00:00")));
    return out;
}

TEST(MissingCount, EveryPathAnsweredAsTheSystemAnswersIt) {
    Files files;
    fs::create_directories(files.root / "big");
    fs::create_directories(files.root / "small");
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        const std::string name = fmt::format("big/IMG_{:02}.jpg", i);
        // Leaves out numbers 3, 11, 19, 27 and 35, so 5 of the 40 files are missing.
        paths.push_back(i % 8 == 3 ? files.gone(name) : files.make(name));
    }
    fs::create_symlink(files.root / "big" / "IMG_00.jpg", files.root / "big" / "link-there.jpg");
    fs::create_symlink(files.root / "big" / "nothing.jpg", files.root / "big" / "link-gone.jpg");
    // A link that points to itself: following it fails, so it counts as missing although the link
    // exists.
    fs::create_symlink("loop.jpg", files.root / "big" / "loop.jpg");
    // A folder with a photo's name counts as there, since the system's answer says only whether
    // the path leads to something.
    fs::create_directory(files.root / "big" / "a-folder.jpg");
    for (const char* name : {"big/link-there.jpg", "big/link-gone.jpg", "big/loop.jpg", "big/a-folder.jpg"})
        paths.push_back(files.gone(name));
    paths.push_back(files.make("small/one.jpg"));
    paths.push_back(files.gone("small/two.jpg"));
    paths.push_back(files.gone("no-such-folder/x.jpg"));
    // "big" is a folder, so make can't open it as a file and writes nothing. The path with its
    // slash at the end still leads to the folder and is not missing.
    paths.push_back(files.make("big") + "/");  // not a file's path
    paths.push_back("relative/x.jpg");
    std::uint64_t expected = 0;
    for (const auto& path : paths) {
        struct stat st {};
        // stat follows links, so a link is judged by its target. Each failed call adds 1.
        expected += ::stat(path.c_str(), &st) != 0;
    }
    // The sum is 5 numbered files, 2 for the dangling link and the loop, then 1 each for
    // "small/two.jpg", the file in a folder that doesn't exist, and the relative path: 10 in all.
    EXPECT_EQ(expected, 5u + 2 + 1 + 1 + 1) << "the system's own answers: missing files, the dangling link, the loop";
    EXPECT_EQ(count_missing(photos_of(paths)), expected);
}

TEST(MissingCount, TheMissingRowShowsTheCount) {
    Files files;
    testing_support::FolderSidebar f({files.make("here.jpg"), files.gone("gone.jpg")});
    SidebarApp& s = f.s;
    s.frame();
    s.frame();
    const auto* row = s.info_at("source:missing");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label, "Missing Photos, 1 photos");

    testing_support::FolderSidebar none({files.make("here.jpg")});
    none.s.frame();
    EXPECT_FALSE(none.s.at("source:missing")) << "nothing missing: no row";
}

}  // namespace
}  // namespace zorva::ui::panels::left
