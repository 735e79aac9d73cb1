// An import's job built from the session, its folder rule and the paths named at launch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_samples.h"
#include "library_samples.h"
#include "shared_tools.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
namespace zm = zorva::catalog::model;
using zorva::engine::Session;

// Checks how ImportJob::create turns a session and options into a job, how the job finds its
// files, and how folder rules and launch paths are read. On success create takes the session's
// probe cache and fixes the mode, destination and rename counter; on a refusal the session keeps
// its cache. The files then come either all at once from expand or piece by piece from
// FileBatches, and both raise the job's found counter. The folder rules and launch paths are
// tested without a job.
enum class LibraryKind { None, InMemory, OnDisk };

// The library is looked at before the refusal: browsing with a move is refused for a library on
// disk, but with one in memory the same options become an add and pass.
TEST(ImportJob, ModesDestinationsAndRefusals) {
    struct Case {
        const char* what;
        LibraryKind library;
        zi::ImportMode mode;
        bool local;
        std::optional<std::string> destination;
        std::optional<std::string> refusal;
        // Not checked in rows with a refusal, where it just fills the place.
        zi::ImportMode runs_as;
        std::optional<std::string> lands_in;  // "LIB" stands for the library folder
    };
    using M = zi::ImportMode;
    // A destination of spaces counts as none and gives the library's Originals folder, while "
    // /dest " keeps its outer spaces, since trimming could name another folder.
    const Case cases[] = {
        {"a move never browses", LibraryKind::OnDisk, M::Move, true, "/dest", "browsing a folder never moves its files",
         M::Move, std::nullopt},
        {"browsing without a library adds", LibraryKind::None, M::Add, true, std::nullopt, std::nullopt, M::Add,
         std::nullopt},
        {"spaces as destination copy into Originals", LibraryKind::OnDisk, M::Copy, false, "   ", std::nullopt, M::Copy,
         "LIB/Originals"},
        {"a destination is kept as given", LibraryKind::OnDisk, M::Copy, false, " /dest ", std::nullopt, M::Copy, " /dest "},
        {"no destination, no library", LibraryKind::None, M::Copy, false, std::nullopt,
         "copying or moving needs a destination folder or an open library", M::Copy, std::nullopt},
        {"the same as an add", LibraryKind::None, M::Add, false, std::nullopt, std::nullopt, M::Add, std::nullopt},
        {"a library not on disk adds", LibraryKind::InMemory, M::Move, false, std::nullopt, std::nullopt, M::Add,
         std::nullopt},
        {"a library not on disk adds, browsing too", LibraryKind::InMemory, M::Move, true, std::nullopt, std::nullopt,
         M::Add, std::nullopt},
        {"a move into a folder", LibraryKind::None, M::Move, false, "/dest", std::nullopt, M::Move, "/dest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        samples::LibraryDir dir;
        Session s;
        if (c.library != LibraryKind::None) dir.open(s, c.library == LibraryKind::OnDisk);
        // One entry is enough to see who holds the cache afterwards: it stays in the session on a
        // refusal and is in the job on success.
        s.probe_cache["/card/a.jpg"] = zi::CachedProbe{};
        zi::ImportOptions options;
        options.mode = c.mode;
        options.local = c.local;
        options.destination = c.destination;
        auto job = zi::ImportJob::create(s, options);
        if (c.refusal) {
            ASSERT_FALSE(job);
            EXPECT_EQ(job.error().message(), *c.refusal);
            EXPECT_EQ(s.probe_cache.size(), 1u);  // nothing taken
            continue;
        }
        ASSERT_TRUE(job) << job.error().message();
        EXPECT_EQ(job->mode, c.runs_as);
        std::optional<fs::path> lands;
        if (c.lands_in) lands = *c.lands_in == "LIB/Originals" ? dir.path() / "Originals" : fs::path(*c.lands_in);
        EXPECT_EQ(job->destination, lands);
        // A library in memory has no folder to give the job, just as when no library is open.
        EXPECT_EQ(job->library_folder.has_value(), c.library == LibraryKind::OnDisk);
        EXPECT_TRUE(s.probe_cache.empty());
        EXPECT_EQ(job->probe_cache.size(), 1u);
    }
}

TEST(ImportJob, WhatTheJobTakesFromTheSession) {
    Session s;
    samples::add(s, samples::photo(1));
    s.library.prefs.sidecar_naming = zorva::engine::SidecarNaming::Full;
    // The start is held between 1 and 1'000'000'000: 0 becomes 1, 41 stays, and 5'000'000'000
    // comes down to the upper limit.
    const std::pair<std::uint64_t, std::uint64_t> starts[] = {
        {0, 1}, {1, 1}, {41, 41}, {1'000'000'000, 1'000'000'000}, {5'000'000'000, 1'000'000'000}};
    for (const auto& [given, used] : starts) {
        zi::ImportOptions options;
        options.rename_start = given;
        // The row with start 0 also serves to test Fresh, which must set ignore_deleted; the other
        // rows test Skip.
        options.on_deleted = given == 0 ? zi::OnDeleted::Fresh : zi::OnDeleted::Skip;
        const auto job = zi::ImportJob::create(s, options);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->rename_counter, used) << given;
        EXPECT_EQ(job->ignore_deleted, given == 0);
        EXPECT_EQ(job->import_time, std::string(Session::FIXED_TIME));
        EXPECT_EQ(job->sidecar_naming, zorva::engine::SidecarNaming::Full);
        ASSERT_TRUE(job->snapshot);
        // The snapshot holds the photo added to the catalog before the job was created.
        EXPECT_EQ(job->snapshot->photos().size(), 1u);
    }
}

// An open library with a photo file in its own folder, and a folder outside it to import from.
class ImportJobOnLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        dir.open(s, true);
        dir.put("in-library.jpg", "in the library folder");
    }
    // Members are destroyed in reverse order, so the session goes before the directory object its
    // library was opened through.
    samples::LibraryDir dir;
    Session s;
    zorva_test::TempDir tmp;
};

TEST_F(ImportJobOnLibrary, ExpandingCountsTheFilesFoundAndSkipsTheLibrary) {
    zorva_test::write_text(tmp / "a.jpg", "a");
    zorva_test::write_text(tmp / "b.jpg", "b");
    auto job = zi::ImportJob::create(s, {});
    ASSERT_TRUE(job);
    // Taken before the expansion and read after it: the handle shares the job's counter, so it
    // sees the new count.
    const auto counter = job->counters.found;
    // The library folder is named outright, yet its in-library.jpg is neither listed nor counted:
    // the result is 2, not 3.
    const std::vector<std::string> paths{tmp.path().string(), dir.path().string()};
    EXPECT_EQ(job->expand(paths).files.size(), 2u);
    EXPECT_EQ(counter->load(), 2u);
}

TEST_F(ImportJobOnLibrary, FileBatchesAreTheExpandedFilesCutInOrderReadAsTheyAreNeeded) {
    fs::create_directories(tmp / "card/sub");
    // The card folder yields three files, not four, because notes.txt is not a photo.
    for (const char* name : {"card/a.jpg", "card/b.jpg", "card/sub/c.jpg", "card/notes.txt", "d.jpg", "e.jpg"})
        zorva_test::write_text(tmp / name, name);
    const std::string card = (tmp / "card").string(), d = (tmp / "d.jpg").string(), e = (tmp / "e.jpg").string();
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        // The upper limit for one batch; 0 is treated as 1, so that reading still moves forward.
        std::size_t batch_files;
        std::vector<std::size_t> sizes;
        // The counter grows by whole sources, not by files handed out. In the first row d and e
        // give 2; the second batch passes over the repeated d and e and reads card, whose three
        // files make 5, though the batch takes two of them. The last file comes from what was
        // already read, so the count stays at 5.
        std::vector<std::uint64_t> found_after;  // the found counter after each batch
    };
    const Case cases[] = {
        {"sources are read only as a batch needs them", {d, e, d, e, card}, 2, {2, 2, 1}, {2, 5, 5}},
        {"a folder larger than a batch", {card}, 2, {2, 1}, {3, 3}},
        {"the library folder left out", {dir.path().string(), d}, 4, {1}, {1}},
        {"a batch of nothing is one file", {d, e}, 0, {1, 1}, {1, 2}},
        {"files met twice once", {card, card, d}, 10, {4}, {4}},
        {"no paths", {}, 16, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected list comes from a job of its own, because expanding raises the found
        // counter and would spoil the counts checked below.
        auto whole = zi::ImportJob::create(s, {});
        ASSERT_TRUE(whole);
        const auto want = whole->expand(c.paths).files;
        auto job = zi::ImportJob::create(s, {});
        ASSERT_TRUE(job);
        zi::FileBatches batches(*job, c.paths, c.batch_files);
        const zorva::base::CancelFlag go{false};
        std::vector<std::string> got;
        std::vector<std::size_t> sizes;
        std::vector<std::uint64_t> found;
        // An empty batch is the end signal, so the loop needs no count of batches.
        for (auto batch = batches.next(go); !batch.empty(); batch = batches.next(go)) {
            sizes.push_back(batch.size());
            found.push_back(job->counters.found->load());
            got.insert(got.end(), batch.begin(), batch.end());
        }
        // Joined together, the batches must equal the full expansion in content and order, with
        // repeated files left out in the same way.
        EXPECT_EQ(got, want);
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(found, c.found_after);
        EXPECT_TRUE(batches.next(go).empty()) << "stays empty at the end";
    }
}

// A cancelled call returns an empty batch although three files remain, so an empty batch alone
// does not tell a caller that everything was read.
TEST(ImportJob, FileBatchesReadNoFurtherSourceOnceCancelled) {
    Session s;
    zorva_test::TempDir tmp;
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back((tmp / ("f" + std::to_string(i) + ".jpg")).string());
        zorva_test::write_text(paths.back(), "x");
    }
    auto job = zi::ImportJob::create(s, {});
    ASSERT_TRUE(job);
    zi::FileBatches batches(*job, paths, 2);
    const zorva::base::CancelFlag go{false}, stop{true};
    EXPECT_EQ(batches.next(go), (std::vector<std::string>{paths[0], paths[1]}));
    EXPECT_TRUE(batches.next(stop).empty());
    EXPECT_EQ(job->counters.found->load(), 2u) << "nothing read after the cancel";
}

TEST(ImportOrganize, Parsing) {
    using K = zi::Organize::Kind;
    // The fixed words must match exactly: "Month" and " day" are refused, not corrected. A
    // template is recognised by its braces or slashes, and is trimmed: " {date:%Y} " becomes
    // "{date:%Y}".
    const std::pair<const char*, std::optional<zi::Organize>> cases[] = {
        {"day", zi::Organize{K::ByDay, ""}},       {"date", zi::Organize{K::ByDay, ""}},
        {"byDay", zi::Organize{K::ByDay, ""}},     {"month", zi::Organize{K::ByMonth, ""}},
        {"byMonth", zi::Organize{K::ByMonth, ""}}, {"flat", zi::Organize{K::Flat, ""}},
        {"none", zi::Organize{K::Flat, ""}},       {"intoOneFolder", zi::Organize{K::Flat, ""}},
        {"Month", std::nullopt},                   {" day", std::nullopt},
        {"", std::nullopt},                        {" {date:%Y} ", zi::Organize{K::Template, "{date:%Y}"}},
        {"a/b", zi::Organize{K::Template, "a/b"}}, {"a\\b", zi::Organize{K::Template, "a\\b"}},
    };
    for (const auto& [text, parsed] : cases) EXPECT_EQ(zi::Organize::parse(text), parsed) << '"' << text << '"';
}

TEST(ImportOrganize, FoldersOfAPhoto) {
    using K = zi::Organize::Kind;
    struct Case {
        const char* what;
        zi::Organize organize;
        // When empty, the import time is used instead. A capture time that is present but unusable
        // does not fall back: it gives "undated".
        std::optional<std::string> captured;
        std::string imported;
        std::vector<std::string> folders;
    };
    // The date folders are cut from the front of the text, so "2024-05-17" works without a time
    // and "2021" is too short. In "2024-05-1\xc3\xa9" the tenth byte is the first half of a
    // two-byte character, and cutting there would leave broken text in a folder name. In the
    // template the parts " ." and ".." are dropped, so the result cannot climb out of the
    // destination.
    const Case cases[] = {
        {"by day", {K::ByDay, ""}, "2024-05-17T10:11:12", "2026-01-01T00:00:00", {"2024", "2024-05-17"}},
        {"by month", {K::ByMonth, ""}, "2024-05-17T10:11:12", "2026-01-01T00:00:00", {"2024", "2024-05"}},
        {"a date alone", {K::ByDay, ""}, "2024-05-17", "2026-01-01T00:00:00", {"2024", "2024-05-17"}},
        {"a year alone", {K::ByDay, ""}, "2021", "2026-01-01T00:00:00", {"undated", "undated"}},
        {"no capture time: the import's", {K::ByMonth, ""}, std::nullopt, "2026-01-01T00:00:00", {"2026", "2026-01"}},
        {"a character cut at byte 10", {K::ByDay, ""}, "2024-05-1\xc3\xa9", "2026-01-01T00:00:00", {"undated", "undated"}},
        {"flat", {K::Flat, ""}, "2024-05-17T10:11:12", "2026-01-01T00:00:00", {}},
        {"a template", {K::Template, "Trips/ ./{date:%Y}/.."}, "2024-05-17T10:11:12", "2026-01-01T00:00:00",
         {"Trips", "2024"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto photo = samples::photo(1);
        photo.captured = c.captured;
        photo.imported = c.imported;
        EXPECT_EQ(c.organize.folders(photo), c.folders);
    }
}

// HOME belongs to the whole process, so it must be put back at the end or later tests would see
// the temporary one.
TEST(LaunchPath, UnderATemporaryHome) {
    zorva_test::TempDir tmp;
    const fs::path home = tmp / "home";
    fs::create_directories(home / "Pictures/trip");
    const char* before = std::getenv("HOME");
    // A copy is needed because setenv may invalidate the text that getenv returned.
    const std::string saved = before ? before : "";
    ::setenv("HOME", home.c_str(), 1);
    const fs::path from_env = std::getenv("HOME");
    struct Case {
        const char* text;
        std::optional<fs::path> working;
        zi::LaunchPath expected;
    };
    // The path is resolved against the working folder before it is compared with the home folder:
    // "trip/../.." from Pictures ends at home and is refused. The match is exact, so
    // "Pictures/trip" below home and "../..", the folder above it, are both accepted.
    const Case cases[] = {
        {"Pictures/trip", home, (home / "Pictures/trip").string()},
        {"Pictures/..", home, zi::LaunchRefusal{home.string(), "the whole home folder"}},
        {"trip/../..", home / "Pictures", zi::LaunchRefusal{home.string(), "the whole home folder"}},
        {"./", home, zi::LaunchRefusal{home.string(), "the whole home folder"}},
        {"..", home / "Pictures", zi::LaunchRefusal{home.string(), "the whole home folder"}},
        {"../..", home / "Pictures", tmp.path().string()},
    };
    // EXPECT rather than ASSERT, because a failed ASSERT would return before HOME is restored.
    for (const auto& c : cases) EXPECT_EQ(zi::launch_path(c.text, c.working, from_env), c.expected) << c.text;
    // An unset HOME is not the same as an empty one, so it is removed again if it was not there
    // before.
    if (before)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
