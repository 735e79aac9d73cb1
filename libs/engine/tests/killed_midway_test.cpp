// A child process killed at a moment picked at random among the file calls of an import by
// move from a card, or of an emptying of Recently Deleted with its files; the library opened
// again afterwards. Every photo is then at its source or in the library exactly once with its
// bytes (sha256sum reads them), the catalog names no file that is gone and no file in the
// library lacks its photo, no sidecar is left without its photo, and no hidden or temporary
// file and no record of the work under way stays.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "import_failing.h"
#include "import_samples.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/import/commit.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace killed_midway {
namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
namespace zm = zorva::catalog::model;
using import_samples::write_at;
using zorva::engine::Session;

constexpr int ROUNDS = 20;

// The SHA-256 of every regular file below the roots, by path, as sha256sum reads them.
std::map<std::string, std::string> sha256_below(const std::vector<fs::path>& roots) {
    std::string command = "find";
    for (const auto& root : roots) command += " " + zorva_test::shell_quote(root);
    command += " -type f -print0 | xargs -0 -r sha256sum";
    const auto summed = zorva_test::run(command, zorva_test::Stderr::dropped);
    EXPECT_EQ(summed.status, 0) << command;
    std::map<std::string, std::string> out;
    std::istringstream lines(summed.output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 66) out[line.substr(66)] = line.substr(0, 64);
    return out;
}

// Names below the roots that are hidden (a partial copy, a temporary file) or a record.
std::vector<std::string> leftovers(const std::vector<fs::path>& roots) {
    std::vector<std::string> out;
    for (const auto& root : roots)
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const auto name = e.path().filename().string();
            if (name.starts_with(".") || name.ends_with(".pending")) out.push_back(e.path().string());
        }
    return out;
}

// The records of work under way and the temporary files in the library folder itself.
std::vector<std::string> leftovers_in(const fs::path& library) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(library)) {
        const auto name = e.path().filename().string();
        if (name.ends_with(".pending") || name.ends_with(".tmp")) out.push_back(e.path().string());
    }
    return out;
}

// ---- an import by move from a card, batch by batch as the Import dialog runs it ----

// 50 photos with a sidecar each in two folders of a card, the second's names repeating the
// first's, so that the library numbers some copies.
struct Card {
    fs::path root;
    std::map<std::string, std::string> photos;    // sha256 → the photo's path on the card
    std::set<std::string> sidecar_sums;
};

Card make_card(const fs::path& root) {
    Card card{root, {}, {}};
    for (int i = 0; i < 50; ++i) {
        const fs::path folder = root / "DCIM" / (i < 25 ? "100CANON" : "101CANON");
        const std::string name = "IMG_" + std::to_string(1000 + i % 25);
        write_at(folder / (name + ".JPG"), "photo " + std::to_string(i) + std::string(2000 + 37 * i, 'p'));
        write_at(folder / (name + ".XMP"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!-- " + std::to_string(i) + " --></x:xmpmeta>");
    }
    for (const auto& [path, sum] : sha256_below({root}))
        if (path.ends_with(".JPG"))
            card.photos[sum] = path;
        else
            card.sidecar_sums.insert(sum);
    return card;
}

Session probing_session() {
    Session s;
    s.media.prober = import_samples::fake_prober(std::make_shared<import_samples::FakeProbes>());
    return s;
}

// Moves (or copies) the card into the library in batches of 8, each committed as its own
// command.
void move_in(Session& s, const fs::path& card, zi::ImportMode mode = zi::ImportMode::Move) {
    zi::ImportOptions options;
    options.mode = mode;
    auto job = zi::ImportJob::create(s, options);
    ASSERT_TRUE(job) << job.error().message();
    const zorva::base::CancelFlag cancel{false};
    zi::FileBatches batches(*job, {card.string()}, 8);
    for (auto files = batches.next(cancel); !files.empty(); files = batches.next(cancel)) {
        auto prepared = job->prepare_files(files, cancel);
        const auto done = s.run_command("library.import", std::nullopt, [&](Session& session) -> zorva::engine::cmd::Outcome {
            auto report = zi::commit_prepared(session, *job, job->import_time, std::move(prepared));
            if (!report) return std::unexpected(std::move(report.error()));
            return nlohmann::json::object();
        });
        ASSERT_TRUE(done) << done.error().message();
    }
}

// Opens the library and moves the card in with its calls counted, killing itself at `kill_at`.
void move_in_child(const fs::path& library, const fs::path& card, int kill_at, zi::ImportMode mode = zi::ImportMode::Move) {
    Session s = probing_session();
    if (!zorva::engine::LibraryFiles{s}.open_library(library, false)) ::_exit(3);
    auto counting = std::make_shared<import_samples::Failing>();
    counting->kill_at = kill_at;
    s.file_calls = import_samples::failing_calls(counting);
    move_in(s, card, mode);
    ::_exit(::testing::Test::HasFailure() ? 4 : 0);
}

// The photos' and sidecars' state against the card as it was made.
void expect_moved_once(const Card& card, const Session& s, const fs::path& library) {
    const fs::path originals = library / "Originals";
    fs::create_directories(originals);
    const auto now = sha256_below({card.root, originals});
    std::map<std::string, int> seen;
    for (const auto& [path, sum] : now) {
        if (!path.ends_with(".JPG")) continue;
        ++seen[sum];
        EXPECT_TRUE(card.photos.contains(sum)) << path << " holds bytes no photo of the card had";
    }
    for (const auto& [sum, path] : card.photos) EXPECT_EQ(seen[sum], 1) << path << " exists " << seen[sum] << " times";

    std::set<std::string> in_catalog;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        const auto* file = photo->source.as_file();
        ASSERT_TRUE(file);
        in_catalog.insert(file->path);
        EXPECT_TRUE(now.contains(file->path)) << "the catalog names " << file->path << ", which is gone";
        EXPECT_TRUE(file->path.starts_with(originals.string())) << file->path << " is in the catalog at the source";
    }
    for (const auto& [path, sum] : now)
        if (path.starts_with(originals.string()) && path.ends_with(".JPG"))
            EXPECT_TRUE(in_catalog.contains(path)) << path << " lies in the library without its photo";

    // A sidecar lies beside its photo, wherever that is, once.
    std::map<std::string, int> sidecars;
    for (const auto& [path, sum] : now) {
        if (!path.ends_with(".XMP")) continue;
        ++sidecars[sum];
        EXPECT_TRUE(now.contains(fs::path(path).replace_extension(".JPG").string())) << path << " has no photo beside it";
    }
    for (const auto& sum : card.sidecar_sums) EXPECT_EQ(sidecars[sum], 1) << "a sidecar exists " << sidecars[sum] << " times";
    EXPECT_EQ(leftovers({card.root, originals}), std::vector<std::string>{});
    EXPECT_EQ(leftovers_in(library), std::vector<std::string>{});
}

// Empties Recently Deleted of the library with file deletion, killed at `kill_at` (below).
void empty_in_child(const fs::path& library, int kill_at);

// In a child a test of this file starts, and only there: the work named ("move", "copy" or
// "empty") on the library given (with the card given), killed at the file call given.
void as_killed_child() {
    const char* work = std::getenv("ZORVA_KILLED_MIDWAY_WORK");
    const char* library = std::getenv("ZORVA_KILLED_MIDWAY_LIBRARY");
    const char* at = std::getenv("ZORVA_KILLED_MIDWAY_AT");
    if (work == nullptr || library == nullptr || at == nullptr) return;
    const std::string_view what = work;
    const int kill_at = std::stoi(at);
    if (what == "empty") empty_in_child(library, kill_at);
    const char* card = std::getenv("ZORVA_KILLED_MIDWAY_CARD");
    if (card == nullptr) ::_exit(5);
    move_in_child(library, card, kill_at, what == "copy" ? zi::ImportMode::Copy : zi::ImportMode::Move);
}

// The wait status of the test `test` run again in a child doing `work` (as_killed_child).
// This test program again, not a fork: a forked copy of a program whose pool threads held a
// lock at that moment (the allocator's, the sanitizers' own) waits for it for ever.
zorva_test::ChildRun killed_child(const std::string& test, const char* work, const fs::path& library,
                                  const fs::path& card, int kill_at) {
    zorva_test::ChildEnvironment env{{"ZORVA_KILLED_MIDWAY_WORK", work},
                                     {"ZORVA_KILLED_MIDWAY_LIBRARY", library.string()},
                                     {"ZORVA_KILLED_MIDWAY_AT", std::to_string(kill_at)}};
    if (!card.empty()) env.emplace_back("ZORVA_KILLED_MIDWAY_CARD", card.string());
    return zorva_test::rerun_in_child("KilledMidway." + test, env, 2);
}

TEST(KilledMidway, AMoveImportLeavesEveryPhotoOnceAndTheLibraryAgreeingWithTheDisk) {
    as_killed_child();
    zorva_test::require_tool("sha256sum");
    int calls_in_a_run = 0;
    {
        zorva_test::TempDir tmp;
        make_card(tmp / "card");
        Session s = probing_session();
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "library", false));
        auto counting = std::make_shared<import_samples::Failing>();
        s.file_calls = import_samples::failing_calls(counting);
        move_in(s, tmp / "card");
        calls_in_a_run = counting->calls.load();
        ASSERT_EQ(s.library.catalog.photos().size(), 50u);
    }
    ASSERT_GT(calls_in_a_run, 200);
    std::mt19937 pick(20261231);
    int killed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const int kill_at = 1 + static_cast<int>(pick() % static_cast<unsigned>(calls_in_a_run));
        SCOPED_TRACE("killed at call " + std::to_string(kill_at) + " of " + std::to_string(calls_in_a_run));
        zorva_test::TempDir tmp;
        const Card card = make_card(tmp / "card");
        const auto child = killed_child("AMoveImportLeavesEveryPhotoOnceAndTheLibraryAgreeingWithTheDisk", "move",
                                        tmp / "library", card.root, kill_at);
        ASSERT_NE(child.status, -1) << "the child did not start";
        const int status = child.status;
        const bool was_killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(was_killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status << "\n" << child.text;
        killed += was_killed;

        {
            Session reopened = probing_session();
            ASSERT_TRUE(zorva::engine::LibraryFiles{reopened}.open_library(tmp / "library", false));
            expect_moved_once(card, reopened, tmp / "library");
            // Tried again, the import moves the rest in beside them, each photo once.
            move_in(reopened, card.root);
            expect_moved_once(card, reopened, tmp / "library");
            EXPECT_EQ(reopened.library.catalog.photos().size(), 50u);
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(killed, ROUNDS / 2) << "most rounds end in the middle of the import";
}

// A copy import killed midway: the card is as it was, the library holds no copy without its
// photo, and the opening tells what the import came to.
TEST(KilledMidway, ACopyImportLeavesNoStrayCopyAndIsToldAtOpening) {
    as_killed_child();
    zorva_test::require_tool("sha256sum");
    std::mt19937 pick(20261229);
    for (int round = 0; round < 5; ++round) {
        zorva_test::TempDir tmp;
        const Card card = make_card(tmp / "card");
        const auto before = sha256_below({card.root});
        // Killed at one of the 50 copies' first call.
        const int kill_at = 30 + static_cast<int>(pick() % 400);
        SCOPED_TRACE("killed at call " + std::to_string(kill_at));
        const auto child =
            killed_child("ACopyImportLeavesNoStrayCopyAndIsToldAtOpening", "copy", tmp / "library", card.root, kill_at);
        ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL) << child.status << "\n" << child.text;

        {
            Session s = probing_session();
            ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "library", false));
            EXPECT_EQ(sha256_below({card.root}), before) << "the card is as it was";
            const fs::path originals = tmp / "library" / "Originals";
            fs::create_directories(originals);
            std::set<std::string> held;
            for (const auto& [id, photo] : s.library.catalog.photos()) held.insert(photo->source.as_file()->path);
            for (const auto& [path, sum] : sha256_below({originals})) {
                EXPECT_TRUE(held.contains(path)) << path << " lies in the library without its photo";
                EXPECT_TRUE(card.photos.contains(sum)) << path;
            }
            EXPECT_EQ(leftovers({originals}), std::vector<std::string>{});
            EXPECT_EQ(leftovers_in(tmp / "library"), std::vector<std::string>{});
            ASSERT_EQ(s.library.storage->interrupted.size(), 1u);
            const auto& told = s.library.storage->interrupted.front();
            EXPECT_EQ(told.sources, std::vector<std::string>{card.root.string()});
            EXPECT_FALSE(told.move);
            EXPECT_EQ(told.photos, held.size());
            EXPECT_LT(told.photos, 50u);
        }
        if (HasFailure()) return;

        // Opened again, there is nothing more to tell.
        Session again = probing_session();
        ASSERT_TRUE(zorva::engine::LibraryFiles{again}.open_library(tmp / "library", false));
        EXPECT_TRUE(again.library.storage->interrupted.empty());
    }
}

// ---- an emptying of Recently Deleted that deletes the files ----

// 50 photos in Recently Deleted and 2 that stay, each file with its stem sidecar.
void make_shelf(const fs::path& folder) {
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder / "library", false));
    for (int i = 1; i <= 52; ++i) {
        const fs::path at = write_at(folder / "photos" / ("IMG_" + std::to_string(i) + ".jpg"), "photo " + std::to_string(i));
        write_at(fs::path(at).replace_extension("xmp"), "sidecar " + std::to_string(i));
        auto p = zm::Photo::create(zm::PhotoId{std::uint64_t(i)}, zm::Source::file(at.string()), at.filename().string(),
                                   "JPG", 60, 40, "2026-09-28T09:30:00");
        p.file_size = fs::file_size(at);
        p.content_hash = zorva::engine::import_move::hash_file(at)->to_hex();
        p.deleted = i <= 50;
        ASSERT_TRUE(s.commit("Add", zorva::catalog::ops::AddPhoto{std::move(p)}));
    }
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
}

void empty_in_child(const fs::path& library, int kill_at) {
    Session s;
    if (!zorva::engine::LibraryFiles{s}.open_library(library, false)) ::_exit(3);
    auto counting = std::make_shared<import_samples::Failing>();
    counting->kill_at = kill_at;
    s.file_calls = import_samples::failing_calls(counting);
    const auto r = s.execute("library.emptyRecentlyDeleted", {{"deleteFiles", true}});
    ::_exit(r ? 0 : 4);
}

TEST(KilledMidway, AnEmptyingOfRecentlyDeletedIsWholeOrNotDoneAtAll) {
    as_killed_child();
    zorva_test::require_tool("sha256sum");
    // Made once and copied back into the same place for every run: the catalog names its paths.
    zorva_test::TempDir tmp;
    const fs::path work = tmp / "work", kept = tmp / "kept";
    make_shelf(work);
    if (HasFatalFailure()) return;
    fs::copy(work, kept, fs::copy_options::recursive);
    const auto made = sha256_below({work / "photos"});
    const auto afresh = [&] {
        fs::remove_all(work);
        fs::copy(kept, work, fs::copy_options::recursive);
    };
    int calls_in_a_run = 0;
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(work / "library", false));
        auto counting = std::make_shared<import_samples::Failing>();
        s.file_calls = import_samples::failing_calls(counting);
        const auto r = s.execute("library.emptyRecentlyDeleted", {{"deleteFiles", true}});
        ASSERT_TRUE(r) << r.error().message();
        ASSERT_EQ((*r)["deletedFiles"], 50);
        calls_in_a_run = counting->calls.load();
    }
    ASSERT_GT(calls_in_a_run, 200);
    std::mt19937 pick(20261230);
    std::set<bool> outcomes;  // whether the photos had left
    for (int round = 0; round < ROUNDS; ++round) {
        const int kill_at = 1 + static_cast<int>(pick() % static_cast<unsigned>(calls_in_a_run));
        SCOPED_TRACE("killed at call " + std::to_string(kill_at) + " of " + std::to_string(calls_in_a_run));
        afresh();
        const auto child = killed_child("AnEmptyingOfRecentlyDeletedIsWholeOrNotDoneAtAll", "empty", work / "library", {},
                                        kill_at);
        ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL) << child.status << "\n" << child.text;

        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(work / "library", false));
        const auto now = sha256_below({work / "photos"});
        // The two that stay are as they were.
        for (const auto* name : {"IMG_51.jpg", "IMG_51.xmp", "IMG_52.jpg", "IMG_52.xmp"}) {
            const auto path = (work / "photos" / name).string();
            ASSERT_TRUE(now.contains(path)) << path;
            EXPECT_EQ(now.at(path), made.at(path)) << path;
        }
        // Every photo the catalog holds has its file as it was; the others have left the disk
        // too, sidecars included.
        std::size_t held = 0;
        for (int i = 1; i <= 50; ++i) {
            const auto name = "IMG_" + std::to_string(i);
            const auto photo = (work / "photos" / (name + ".jpg")).string();
            const auto sidecar = (work / "photos" / (name + ".xmp")).string();
            if (s.library.catalog.find_photo(zm::PhotoId{std::uint64_t(i)})) {
                ++held;
                ASSERT_TRUE(now.contains(photo)) << "the catalog holds " << photo << ", which is gone";
                EXPECT_EQ(now.at(photo), made.at(photo));
                EXPECT_TRUE(now.contains(sidecar)) << sidecar;
            } else {
                EXPECT_FALSE(now.contains(photo)) << photo << " stays without its photo";
                EXPECT_FALSE(now.contains(sidecar)) << sidecar << " stays without its photo";
            }
        }
        EXPECT_TRUE(held == 0 || held == 50) << held << " of 50 photos are still in Recently Deleted";
        outcomes.insert(held == 0);
        EXPECT_EQ(leftovers({work / "photos"}), std::vector<std::string>{});
        EXPECT_EQ(leftovers_in(work / "library"), std::vector<std::string>{});
        if (HasFailure()) return;
    }
    EXPECT_EQ(outcomes, (std::set<bool>{false, true})) << "kills both before and after the catalog let the photos go";
}

}  // namespace
}  // namespace killed_midway
