// The whole migration of the realistic catalog: the originals chosen for the photo import,
// progress through its stages, a cancel at every stage with the library untouched, a commit
// refused after the library was switched or reopened, an in-memory library; one undo step,
// the index and the archive written, the catalog's files never changed; and the command run
// twice with real photos, the second adding nothing and reusing the archive.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lightroom_catalog_samples.h"
#include "python_ref.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/migrate/lightroom_apply.h"
#include "zorva/engine/migrate/lightroom_job.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

using zorva::engine::UndoSteps;

namespace lightroom_job_tests {
namespace {

namespace fs = std::filesystem;
namespace lc = zorva::engine::lightroom_catalog;
namespace lj = zorva::engine::lightroom_job;
using nlohmann::json;
using zorva::engine::ProbeInfo;
using zorva::engine::Session;
using namespace zorva_test;

// What the library's and the catalog's files are: bytes, times to the nanosecond, names.
std::map<std::string, std::string> facts_of(const fs::path& dir) {
    // Lists one level only, so a subfolder shows up by its name and modification time, not by its
    // contents. A folder that does not exist gives an empty map, the same as an empty folder.
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) {
        // lstat describes a symbolic link itself, not its target. The nanoseconds matter: a file
        // rewritten with the same bytes gets a new time and so a different fact.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string value = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (e.is_regular_file()) value += " " + read_text(e.path());
        out[e.path().filename().string()] = value;
    }
    return out;
}

// Fixture of one temporary folder that holds the catalog, the originals' folders and, in Library,
// the library open in s_. Tests step into the probing through on_probe, read the probed paths from
// probed_, and compare folders with snapshots taken by facts_of.
class CatalogJob : public ::testing::Test {
protected:
    void SetUp() override {
        std::string out;
        ASSERT_TRUE(run_python(catalog_samples::realistic_script(), shell_quote(dir_.path()), out)) << out;
        auto opened = zorva::engine::LibraryFiles{s_}.open_library(library(), false);
        ASSERT_TRUE(opened) << opened.error().message();
        install_prober(s_);
        // Taken after the library is opened, so that the Library folder is among the recorded
        // names; expect_catalog_unchanged compares the whole set of names.
        catalog_files_ = facts_of(dir_.path());
    }

    // Formats from the extensions; `on_probe` sees each path, on the probing threads.
    void install_prober(Session& s) {
        // Stands in for real decoding and captures the fixture, so a session given this prober may
        // probe only while the fixture lives. Sessions that a test makes itself need their own
        // call, and they all share probed_ and on_probe.
        s.media.prober = std::make_shared<zorva::engine::files::Prober>(zorva::engine::files::Prober{
            [this](const std::string& path) -> std::expected<ProbeInfo, zorva::base::ErrorCause> {
                {
                    // The lock is released before on_probe runs, because a hook may take lock_
                    // itself, as the progress test does; std::mutex is not recursive and the
                    // thread would block on itself.
                    const std::lock_guard hold(lock_);
                    probed_.push_back(path);
                }
                if (on_probe) on_probe(path);
                ProbeInfo info;
                // Drops the dot, so the path must have an extension: substr(1) on an empty string
                // throws.
                std::string ext = fs::path(path).extension().string().substr(1);
                // toupper is undefined for negative values, which a plain char can hold, hence the
                // cast. The format comes out in capitals: scan.tif gives TIF.
                for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                info.format = ext;
                info.raw = ext == "CR2" || ext == "NEF";
                // The same size for every file gives each probed photo the aspect 6000 / 4000 =
                // 1.5, which the tests of converted shapes count on.
                info.width = 6000;
                info.height = 4000;
                // Throws when the path does not exist, so a probe of a missing original cannot
                // pass for a success.
                info.file_size = fs::file_size(path);
                return info;
            }});
    }

    fs::path library() const { return dir_ / "Library"; }
    fs::path catalog() const { return dir_ / "Main.lrcat"; }
    std::string at(const std::string& relative) const { return (dir_ / relative).string(); }

    std::expected<lj::PreparedLightroom, zorva::engine::EngineError> prepare(const zorva::base::CancelFlag& cancel,
                                                                             const lc::ReadWatch& watch = {}) {
        // Each call makes a new job on s_, so a test can prepare several times. The library's
        // records come only with the commit, which the caller makes by moving the result into
        // commit_prepared.
        auto job = lj::LightroomJob::create(s_, catalog(), false);
        EXPECT_TRUE(job);
        return job->prepare(cancel, watch);
    }

    // The catalog and its log as they were, nothing beside them added or removed.
    void expect_catalog_unchanged() {
        const auto now = facts_of(dir_.path());
        std::set<std::string> names, names_before;
        for (const auto& [name, fact] : now) {
            names.insert(name);
            // The prefix covers the catalog and the files named after it, such as a -wal log. at()
            // throws for such a file that was not there before, which fails the test too. Other
            // entries are compared by name only, because the Library folder gets a new time when
            // the import makes Interop in it.
            if (name.starts_with("Main.lrcat")) EXPECT_EQ(fact, catalog_files_.at(name)) << name;
        }
        for (const auto& [name, fact] : catalog_files_) names_before.insert(name);
        EXPECT_EQ(names, names_before);
    }

    // Declared before s_ and so destroyed after it: the session is gone before the folder its
    // library lies in.
    TempDir dir_;
    Session s_;
    std::map<std::string, std::string> catalog_files_;
    // Guards what the probing threads write: probed_ and the list that the progress test's hook
    // fills.
    std::mutex lock_;
    std::vector<std::string> probed_;
    // Empty unless a test sets it. It can run on several threads at once, so what it writes needs
    // a lock or an atomic.
    std::function<void(const std::string&)> on_probe;
};

TEST_F(CatalogJob, TheOriginalsHandedToThePhotoImport) {
    const zorva::base::CancelFlag never{false};
    auto prepared = prepare(never);
    ASSERT_TRUE(prepared) << prepared.error().message();
    // No virtual copy, nothing unresolved, refused or missing; one photo per path.
    std::sort(probed_.begin(), probed_.end());
    // Sorted first because the threads finish in no fixed order. Five paths are probed although a
    // commit of this catalog reports seven photos: records are also made for a virtual copy and
    // for a photo whose original is unavailable.
    EXPECT_EQ(probed_, (std::vector<std::string>{at("Moved Root/2023/DSC_0004.NEF"), at("Photos/2024/06 Paris/Day 2/IMG_0002.JPG"),
                                                 at("Photos/2024/06 Paris/IMG_0001.CR2"),
                                                 at("Photos/2024/06 Paris/IMG_0010.CR2"), at("Scans/scan.tif")}));
    // The paths are kept as the catalog's reader spelled them, double slashes included, so a
    // lookup in this set must use the same spelling.
    EXPECT_EQ(prepared->unavailable, (std::set<std::string, std::less<>>{"//nas/share/Photos//Family/mum.jpg",
                                                                         "C:/Users/ann/Pictures//2022/P0005.jpg"}));
    EXPECT_FALSE(prepared->cancelled);
    // The archive's place is settled during the preparation; the report of a commit names this
    // same path.
    EXPECT_EQ(prepared->staged_archive, library() / "Interop" / "lightroom-import-0.bna");
    // No record exists yet, so the index names no photo. After a commit, this catalog's index
    // holds seven.
    EXPECT_TRUE(prepared->index.photos.empty());
    expect_catalog_unchanged();
}

TEST_F(CatalogJob, AMissingFileOrAFolderIsUnavailable) {
    fs::remove(at("Scans/scan.tif"));
    // A folder takes the file's place under the same name, so a check that the path merely exists
    // would let it through to the prober.
    fs::create_directory(at("Scans/scan.tif"));
    fs::remove(at("Photos/2024/06 Paris/IMG_0010.CR2"));
    const zorva::base::CancelFlag never{false};
    auto prepared = prepare(never);
    ASSERT_TRUE(prepared) << prepared.error().message();
    EXPECT_TRUE(prepared->unavailable.contains(at("Scans/scan.tif")));
    EXPECT_TRUE(prepared->unavailable.contains(at("Photos/2024/06 Paris/IMG_0010.CR2")));
    // Five originals less the two taken away.
    EXPECT_EQ(probed_.size(), 3u);
}

TEST_F(CatalogJob, ProgressThroughItsStages) {
    auto job = lj::LightroomJob::create(s_, catalog(), false);
    ASSERT_TRUE(job);
    // Taken before the preparation and read during and after it: the handle shares its counters
    // with the job, so this one object follows the whole run.
    const auto progress = job->progress();
    EXPECT_EQ(progress.step(), (lj::LightroomProgress::Step{0, lj::LightroomStage::Catalog, 0}));
    EXPECT_EQ(progress.fraction(), 0.0f);
    std::vector<lj::LightroomProgress::Step> at_probes;
    // The probes run on several threads at once.
    on_probe = [&](const std::string&) {
        const auto step = progress.step();
        const std::lock_guard hold(lock_);
        at_probes.push_back(step);
    };
    const zorva::base::CancelFlag never{false};
    ASSERT_TRUE(job->prepare(never));
    ASSERT_FALSE(at_probes.empty());
    EXPECT_EQ(at_probes.front().stage, lj::LightroomStage::ReadPhotos);
    // The first hook call already sees the full total, so the number of originals must be set
    // before any probe starts.
    EXPECT_EQ(at_probes.front().total, 5u);
    const auto end = progress.step();
    EXPECT_EQ(end, (lj::LightroomProgress::Step{5, lj::LightroomStage::AddPhotos, 5}));
    // The fraction covers the preparation alone: it reaches 1 although nothing has been committed.
    EXPECT_EQ(progress.fraction(), 1.0f);

    // Right after the catalog stage nothing is probed yet; a count past its total stays in its stage.
    lj::LightroomProgress p = job->progress();
    // New counters replace three of the handle's own; the others stay as the finished run left
    // them.
    p.probe_total = std::make_shared<std::atomic<std::uint64_t>>(0);
    p.probe_done = std::make_shared<std::atomic<std::uint64_t>>(0);
    p.files_done = std::make_shared<std::atomic<std::uint64_t>>(0);
    EXPECT_EQ(p.step(), (lj::LightroomProgress::Step{0, lj::LightroomStage::ReadPhotos, 0}));
    // The catalog stage takes the first 0.05 and reading the photos starts there. With a total of
    // 0 there is nothing to divide by, and the fraction must still be a number.
    EXPECT_EQ(p.fraction(), 0.05f);
    // 9 of 5 would be 1.8 times the stage's length; the fraction stops at 1.
    p.files_done->store(9);
    p.files_total->store(5);
    EXPECT_EQ(p.fraction(), 1.0f);
    p.adding_files->store(false);
    // With no files being added, a catalog count of 20 still gives no more than 0.05, the point
    // where the next stage begins.
    p.catalog_done->store(20);
    EXPECT_EQ(p.fraction(), 0.05f);
}

TEST_F(CatalogJob, ACancelAtEveryStageLeavesTheLibraryAlone) {
    // Persisted before the snapshot, so that a save of changes still pending cannot be taken for a
    // write by the import.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s_}.persist());
    const auto library_files = facts_of(library());
    struct Case {
        std::string what;
        lc::ReadPoint point;
        std::string table;  // for a table point
        // Cancels from the prober instead of the reader; the case's point is then ignored.
        bool probe = false;
    };
    std::vector<Case> cases{{"before the read", lc::ReadPoint::CatalogRead, ""}};
    for (const char* table : {"AgLibraryRootFolder", "Adobe_AdditionalMetadata", "AgLibraryKeywordImage", "Adobe_images"})
        cases.push_back({table, lc::ReadPoint::Table, table});
    cases.push_back({"at a photo", lc::ReadPoint::Photo, ""});
    cases.push_back({"while probing", lc::ReadPoint::CatalogRead, "", true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first case starts with the flag set. The others start clear and have it set by
        // a callback in the middle of the run.
        zorva::base::CancelFlag cancel{c.what == "before the read"};
        // Set again in each round, because the hook refers to that round's own case and flag.
        on_probe = [&](const std::string&) {
            if (c.probe) cancel.store(true);
        };
        const lc::ReadWatch watch = [&](lc::ReadPoint point, std::string_view table) {
            // An empty table matches whatever name the reader passes. The probe case is kept out
            // here: its point is CatalogRead, which would cancel the run before any probe.
            if (!c.probe && point == c.point && (c.table.empty() || table == c.table)) cancel.store(true);
        };
        auto prepared = prepare(cancel, watch);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().message(), "invalid parameters for `library.importLightroom`: Lightroom import cancelled");
        // One snapshot serves all rounds, so what an earlier cancel left behind fails here as
        // well: an Interop folder as an extra name, a rewritten file as a new time.
        EXPECT_EQ(facts_of(library()), library_files);
        expect_catalog_unchanged();
    }
}

TEST_F(CatalogJob, ACommitAfterTheLibraryChangedIsRefused) {
    const zorva::base::CancelFlag never{false};
    TempDir elsewhere;
    // The second round reopens the same folder and is refused too, so a prepared import belongs to
    // one opening of the library, not to its path.
    for (const bool same_folder : {false, true}) {
        SCOPED_TRACE(same_folder);
        auto prepared = prepare(never);
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(zorva::engine::LibraryFiles{s_}.switch_library(same_folder ? library() : elsewhere / "Other"));
        // Installed again after each switch, so that the fixture's prober is in place whatever the
        // switch does with the session's own.
        install_prober(s_);
        // Copied after the switch, because it is the newly opened library that the refused commit
        // must leave alone.
        const auto before = s_.library.catalog;
        auto committed = lj::commit_prepared(s_, std::move(*prepared));
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.error().message(),
                  "invalid parameters for `library.importLightroom`: Lightroom import belongs to a different open library");
        EXPECT_TRUE(s_.library.catalog == before);
        expect_catalog_unchanged();
        // Goes back to the first library, on which the next round prepares a new import; the
        // refused one was moved away.
        ASSERT_TRUE(zorva::engine::LibraryFiles{s_}.switch_library(library()));
        install_prober(s_);
    }
}

TEST_F(CatalogJob, OneUndoStepTheIndexAndTheArchive) {
    const auto before = s_.library.catalog;
    const std::size_t steps = s_.library.stacks.undo.size();
    const zorva::base::CancelFlag never{false};
    auto prepared = prepare(never);
    ASSERT_TRUE(prepared);
    auto committed = lj::commit_prepared(s_, std::move(*prepared));
    ASSERT_TRUE(committed) << committed.error().message();
    EXPECT_EQ((*committed->report)["photos"], 7);
    EXPECT_EQ((*committed->report)["archive"], (library() / "Interop" / "lightroom-import-0.bna").string());
    ASSERT_EQ(s_.library.stacks.undo.size(), steps + 1);
    EXPECT_EQ(s_.library.stacks.undo.back().label, lc::APPLY_LABEL);
    ASSERT_TRUE(zorva::engine::LibraryFiles{s_}.persist());
    // The commit hands back the index as work still to do. finish() uses that up and writes the
    // file, here after the library has been persisted.
    ASSERT_TRUE(std::move(committed->finalization).finish());

    std::string out;
    // Read with Python because its dict keeps the order of the keys in the file: photos must come
    // before collections. Parsed into nlohmann's default json, the keys would be sorted and the
    // order lost.
    ASSERT_TRUE(run_python("-c", "\"import json, sys; d = json.load(open(sys.argv[1])); print(len(d['photos']), "
                                 "len(d['collections']), list(d))\" " +
                                     shell_quote(library() / "Interop" / "lightroom-index.json"),
                           out))
        << out;
    EXPECT_EQ(out, "7 3 ['photos', 'collections']\n");
    expect_catalog_unchanged();

    ASSERT_TRUE(UndoSteps{s_}.undo());
    // Undo takes back the photos and albums but not the id counters. The copy from before is moved
    // on to the same next ids, or two catalogs with equal contents would compare unequal.
    auto start = before;
    while (start.next_photo() < s_.library.catalog.next_photo()) start.alloc_photo_id();
    while (start.next_album() < s_.library.catalog.next_album()) start.alloc_album_id();
    EXPECT_TRUE(s_.library.catalog == start);
}

// The photos' settings and packets are converted during the preparation for the records they
// are expected to get; the commit takes what fits its records and converts the rest itself.
TEST_F(CatalogJob, WhatIsConvertedAheadIsTakenWhereItFits) {
    const zorva::base::CancelFlag never{false};
    auto prepared = prepare(never);
    ASSERT_TRUE(prepared);
    // The probed JPEG, its virtual copy through it, and the probed raws.
    for (const std::int64_t id : {1, 2, 3, 4}) {
        // Keyed by the catalog's own photo ids, since the library has not made its records yet.
        ASSERT_TRUE(prepared->ahead.contains(id)) << id;
        EXPECT_TRUE(prepared->ahead.at(id).settings) << id;
        EXPECT_TRUE(prepared->ahead.at(id).sidecar) << id;
    }
    // A Rendered target with the prober's 6000 / 4000 = 1.5. The virtual copy gets the same shape
    // as the JPEG because both rest on one file.
    EXPECT_EQ(prepared->ahead.at(2).shape, (lc::RecordShape{{zorva::foreign::crs::Target::Kind::Rendered}, 1.5}));
    EXPECT_EQ(prepared->ahead.at(3).shape, prepared->ahead.at(2).shape);

    // Without it, in another library: the same records.
    Session other;
    // A second new library hands out the same ids as the first, which lets the records be matched
    // by id below.
    ASSERT_TRUE(zorva::engine::LibraryFiles{other}.open_library(dir_ / "Other", false));
    install_prober(other);
    auto job = lj::LightroomJob::create(other, catalog(), false);
    ASSERT_TRUE(job);
    auto plain = job->prepare(never);
    ASSERT_TRUE(plain);
    // With nothing converted ahead, this commit has to convert every photo itself and so gives the
    // result to compare with.
    plain->ahead.clear();
    auto with = lj::commit_prepared(s_, std::move(*prepared));
    auto without = lj::commit_prepared(other, std::move(*plain));
    ASSERT_TRUE(with && without);
    EXPECT_EQ((*with->report)["warnings"], (*without->report)["warnings"]);
    EXPECT_EQ((*with->report)["unmapped"], (*without->report)["unmapped"]);
    for (const auto& [id, photo] : s_.library.catalog.photos()) {
        const auto* twin = other.library.catalog.find_photo(id);
        ASSERT_NE(twin, nullptr) << id.value;
        // Dereferenced to compare the settings themselves, as the two sessions hold separate
        // objects.
        EXPECT_EQ(*photo->develop, *twin->develop) << id.value;
        EXPECT_EQ(photo->meta, twin->meta) << id.value;
        EXPECT_EQ(photo->edited, twin->edited) << id.value;
    }
}

TEST_F(CatalogJob, WorkAheadForAnotherShapeIsNotTaken) {
    const zorva::base::CancelFlag never{false};
    auto prepared = prepare(never);
    ASSERT_TRUE(prepared);
    // The planted exposure is a marker: a record that shows 3.0 got its settings from the prepared
    // work.
    const json bright{{"light", {{"exposure", 3.0}}}};
    for (const std::int64_t id : {2, 4}) prepared->ahead.at(id).settings = zorva::foreign::crs::PartialReport{bright, {}};
    // Only photo 4 gets a shape unlike its record's, 9 against 1.5. Its planted settings must be
    // dropped, while those of photo 2 still fit and are used.
    prepared->ahead.at(4).shape.aspect = 9;  // not the record's
    auto committed = lj::commit_prepared(s_, std::move(*prepared));
    ASSERT_TRUE(committed) << committed.error().message();
    const auto exposure_of = [&](const char* id_local) {
        // The report maps the catalog's id, a string because it is a JSON key, to the number of
        // the library's record.
        const auto id = (*committed->report)["mapping"][id_local].get<std::uint64_t>();
        return s_.library.catalog.find_photo(zorva::catalog::model::PhotoId{id})->develop->light.exposure;
    };
    EXPECT_DOUBLE_EQ(exposure_of("2"), 3.0) << "taken: made for this record";
    EXPECT_DOUBLE_EQ(exposure_of("4"), 0.45) << "converted again from the catalog's settings";
}

// The commit in steps: the catalog applied a few photos at a time, each batch committed as it
// comes, with what a stop between two batches leaves.
class CatalogJobInSteps : public CatalogJob {
protected:
    // The job and the cancel flag end with this call, so the returned apply works from the
    // prepared data moved into it. photos is the most rows that one batch may cover.
    std::expected<lj::LightroomApply, zorva::engine::EngineError> begin(Session& s, std::size_t photos) {
        auto job = lj::LightroomJob::create(s, catalog(), false);
        EXPECT_TRUE(job);
        const zorva::base::CancelFlag never{false};
        auto prepared = job->prepare(never);
        EXPECT_TRUE(prepared);
        return lj::begin_commit(s, std::move(*prepared), photos);
    }

    // One batch worked out and committed; its size.
    std::size_t step(Session& s, lj::LightroomApply& apply) {
        // next() only works a batch out; the library changes in commit(), which takes the session
        // and uses the batch up.
        auto batch = apply.next();
        EXPECT_TRUE(batch) << batch.error().message();
        // Read before the batch is moved into commit().
        const std::size_t covered = batch->photos;
        auto done = apply.commit(s, std::move(*batch));
        EXPECT_TRUE(done) << done.error().message();
        return covered;
    }

    // The catalog the session started from, with the counters the import moved on.
    static zorva::catalog::Catalog counted(zorva::catalog::Catalog start, const zorva::catalog::Catalog& now) {
        while (start.next_photo() < now.next_photo()) start.alloc_photo_id();
        while (start.next_album() < now.next_album()) start.alloc_album_id();
        // start is a copy, so the caller's snapshot keeps its own counters.
        return start;
    }
};

TEST_F(CatalogJobInSteps, InBatchesTheSameLibraryAsInOne) {
    auto whole = prepare(zorva::base::CancelFlag{false});
    ASSERT_TRUE(whole);
    auto at_once = lj::commit_prepared(s_, std::move(*whole));
    ASSERT_TRUE(at_once) << at_once.error().message();
    // The sizes give single rows, an even division of the 8 rows, one with a remainder, and the
    // engine's own constant.
    for (const std::size_t photos : {std::size_t{1}, std::size_t{2}, std::size_t{3}, lj::APPLY_BATCH_PHOTOS}) {
        SCOPED_TRACE(photos);
        TempDir other_dir;
        Session other;
        ASSERT_TRUE(zorva::engine::LibraryFiles{other}.open_library(other_dir / "Library", false));
        install_prober(other);
        const auto start = other.library.catalog;
        const std::size_t steps = other.library.stacks.undo.size();
        auto apply = begin(other, photos);
        ASSERT_TRUE(apply) << apply.error().message();
        EXPECT_EQ(apply->total(), 8u);  // one of them refused: no record
        std::size_t batches = 0;
        while (!apply->worked_out()) {
            const std::size_t before = apply->committed();
            EXPECT_LE(step(other, *apply), photos);
            EXPECT_GT(apply->committed(), before) << "progress";
            ++batches;
        }
        EXPECT_EQ(apply->committed(), 8u);
        // Rounded up: with 3 photos a batch, (8 + 3 - 1) / 3 = 3 batches, of 3, 3 and 2 rows.
        EXPECT_EQ(batches, (8 + photos - 1) / photos);
        // The map holds pointers, and the two sessions own different objects, so the second half
        // compares what they point to, id by id.
        EXPECT_TRUE(other.library.catalog.photos() == s_.library.catalog.photos() ||
                    std::ranges::equal(other.library.catalog.photos(), s_.library.catalog.photos(),
                                       [](const auto& a, const auto& b) { return a.first == b.first && *a.second == *b.second; }));
        EXPECT_EQ(other.library.catalog.albums(), s_.library.catalog.albums());
        EXPECT_EQ(other.library.catalog.next_photo(), s_.library.catalog.next_photo());
        auto finished = apply->finish();
        ASSERT_TRUE(finished) << finished.error().message();
        json report = finished->report.get(), expected = at_once->report.get();
        // These two entries depend on where each library lies; everything else in the reports must
        // be equal.
        for (json* r : {&report, &expected}) r->erase("archive"), r->erase("library");
        EXPECT_EQ(report, expected);
        EXPECT_EQ(finished->finalization.index_bytes, at_once->finalization.index_bytes);
        // One undo step, which takes the whole import back.
        ASSERT_EQ(other.library.stacks.undo.size(), steps + 1);
        EXPECT_EQ(other.library.stacks.undo.back().label, lc::APPLY_LABEL);
        ASSERT_TRUE(UndoSteps{other}.undo());
        EXPECT_TRUE(other.library.catalog == counted(start, other.library.catalog));
    }
}

// Stopped after the first batch: the photos of that batch stay, the report and the index name
// them alone, and one undo step takes them back.
TEST_F(CatalogJobInSteps, StoppedAfterTheFirstBatch) {
    const auto start = s_.library.catalog;
    const std::size_t steps = s_.library.stacks.undo.size();
    auto apply = begin(s_, 2);
    ASSERT_TRUE(apply);
    ASSERT_EQ(step(s_, *apply), 2u);
    EXPECT_EQ(apply->committed(), 2u);
    // Working a batch out changes neither the library nor the count of committed rows.
    ASSERT_TRUE(apply->next()) << "worked out, then dropped, as a cancel does";
    EXPECT_EQ(apply->committed(), 2u);
    // finish() may come before everything is worked out; it then describes only what was
    // committed.
    auto finished = apply->finish();
    ASSERT_TRUE(finished);
    const json& report = finished->report.get();
    EXPECT_EQ(report["photos"], 2);
    // The collections come with a later part of the import, so a stop here leaves the albums as
    // they were, and the index holds an empty object for them, not a null.
    EXPECT_EQ(report["collections"], 0);
    ASSERT_EQ(report["mapping"].size(), 2u);
    for (const auto& [local, id] : report["mapping"].items())
        EXPECT_NE(s_.library.catalog.find_photo(zorva::catalog::model::PhotoId{id.get<std::uint64_t>()}), nullptr) << local;
    const json index = json::parse(*finished->finalization.index_bytes);
    EXPECT_EQ(index["photos"].size(), 2u);
    EXPECT_EQ(index["collections"], json::object());
    EXPECT_TRUE(s_.library.catalog.albums() == start.albums());

    ASSERT_EQ(s_.library.stacks.undo.size(), steps + 1);
    EXPECT_EQ(s_.library.stacks.undo.back().label, lc::APPLY_LABEL);
    ASSERT_TRUE(UndoSteps{s_}.undo());
    EXPECT_TRUE(s_.library.catalog == counted(start, s_.library.catalog));
}

TEST_F(CatalogJobInSteps, ALibrarySwitchedMidwayDropsTheRest) {
    TempDir elsewhere;
    auto apply = begin(s_, 3);
    ASSERT_TRUE(apply);
    ASSERT_EQ(step(s_, *apply), 3u);
    ASSERT_TRUE(zorva::engine::LibraryFiles{s_}.switch_library(elsewhere / "Other"));
    const auto before = s_.library.catalog;
    // next() takes no session and so still succeeds after the switch; the open library is checked
    // in commit().
    auto batch = apply->next();
    ASSERT_TRUE(batch);
    auto refused = apply->commit(s_, std::move(*batch));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "invalid parameters for `library.importLightroom`: Lightroom import belongs to a different open library");
    EXPECT_TRUE(s_.library.catalog == before);
    // The refused batch is not counted. The report keeps the 3 photos of the first batch, which
    // went into the earlier library.
    EXPECT_EQ(apply->committed(), 3u);
    auto finished = apply->finish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->report.get()["photos"], 3);
    // The index belongs to the library the import began in, not to the one open now.
    EXPECT_EQ(finished->finalization.index_path, library() / "Interop" / "lightroom-index.json");
}

// What the user does between two batches stays a step of its own, and the ids the library
// hands out meanwhile are not handed out again.
TEST_F(CatalogJobInSteps, ChangesBetweenBatchesStayTheirOwn) {
    namespace zm = zorva::catalog::model;
    namespace zo = zorva::catalog::ops;
    auto apply = begin(s_, 2);
    ASSERT_TRUE(apply);
    ASSERT_EQ(step(s_, *apply), 2u);
    // Counted after the first batch, so the import's first step is at undo[steps - 1].
    const std::size_t steps = s_.library.stacks.undo.size();
    const zm::PhotoId first = s_.library.catalog.photos().begin()->first;
    ASSERT_TRUE(s_.commit("Set Rating", zo::Op(zo::SetRating{first, 4})));
    // Takes the library's next id between two batches. The remaining batches have to number from
    // the counter as it is then, not from ids reckoned at the start.
    const zm::PhotoId own = s_.library.catalog.alloc_photo_id();
    auto record = zm::Photo::create(own, zm::Source::file(at("own.jpg")), "own.jpg", "JPG", 10, 10,
                                    std::string(Session::FIXED_TIME));
    ASSERT_TRUE(s_.commit("Add Photo", zo::Op(zo::AddPhoto{std::move(record)})));
    while (!apply->worked_out()) step(s_, *apply);
    auto finished = apply->finish();
    ASSERT_TRUE(finished);
    // The seven are the import's own records; the photo added by hand is not among them.
    EXPECT_EQ(finished->report.get()["photos"], 7);
    for (const auto& [local, id] : finished->report.get()["mapping"].items()) EXPECT_NE(id, own.value) << local;
    EXPECT_EQ(s_.library.catalog.find_photo(own)->file_name, "own.jpg");

    const auto& undo = s_.library.stacks.undo;
    // Of 8 rows in batches of 2, three batches come after the user's changes. They cannot join the
    // import's first step, which is no longer the last, so they share a new one: the rating, the
    // added photo and that step make 3.
    ASSERT_EQ(undo.size(), steps + 3);
    EXPECT_EQ(undo[steps - 1].label, lc::APPLY_LABEL);
    EXPECT_EQ(undo[steps].label, "Set Rating");
    EXPECT_EQ(undo[steps + 1].label, "Add Photo");
    EXPECT_EQ(undo[steps + 2].label, lc::APPLY_LABEL);
}

TEST_F(CatalogJob, ALibraryInMemory) {
    // No library is opened in this session, so there is no folder to take an archive or an index.
    Session memory;
    install_prober(memory);
    auto job = lj::LightroomJob::create(memory, catalog(), false);
    ASSERT_TRUE(job);
    const zorva::base::CancelFlag never{false};
    auto prepared = job->prepare(never);
    ASSERT_TRUE(prepared) << prepared.error().message();
    EXPECT_FALSE(prepared->staged_archive);
    auto committed = lj::commit_prepared(memory, std::move(*prepared));
    ASSERT_TRUE(committed) << committed.error().message();
    // With neither a path nor bytes, the finalization has no index to write.
    EXPECT_FALSE(committed->finalization.index_path);
    EXPECT_FALSE(committed->finalization.index_bytes);
    EXPECT_EQ((*committed->report)["library"], nullptr);
    EXPECT_EQ(memory.library.catalog.photos().size(), 7u);
    // Without a library folder the import must not fall back on the catalog's folder, nor on the
    // library open in s_.
    EXPECT_FALSE(fs::exists(dir_ / "Interop"));
    EXPECT_FALSE(fs::exists(library() / "Interop"));
}

TEST_F(CatalogJob, TheIndexBoundIsExactly16MiB) {
    // 16 * 1024 * 1024 = 16777216 bytes still pass, and one byte more is refused. The content is
    // only spaces, so finish() goes by the length and does not parse the index.
    for (const std::size_t size : {std::size_t{16'777'216}, std::size_t{16'777'217}}) {
        lj::LightroomArchiveFinalization f{library() / "index.json", std::string(size, ' ')};
        const auto r = std::move(f).finish();
        EXPECT_EQ(r.has_value(), size == 16'777'216u) << size;
        if (!r) EXPECT_EQ(r.error().message(), "invalid parameters for `library.importLightroom`: Lightroom import index exceeds 16 MiB");
    }
}

TEST(CatalogImportCommand, RealPhotosTwice) {
    TempDir dir;
    std::string out;
    ASSERT_TRUE(run_python(catalog_samples::realistic_script(), shell_quote(dir.path()), out)) << out;
    // Real pictures where the catalog expects a JPEG and a TIFF, and a small DNG that tifffile
    // writes for its first photo; the other raw names keep bytes no decoder reads, so the photo
    // import lists them as failed and the catalog's rows make them.
    const fs::path samples = fs::path(ZORVA_SOURCE_DIR) / "tests" / "data" / "exif-samples";
    fs::copy_file(samples / "jpg" / "Canon_40D.jpg", dir / "Photos/2024/06 Paris/Day 2/IMG_0002.JPG",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(samples / "tiff" / "Arbitro.tiff", dir / "Scans/scan.tif", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(run_python((fs::path(ZORVA_SOURCE_DIR) / "libs/engine/tests/py/lightroom_dng_original.py").string(),
                           shell_quote(dir.path()), out))
        << out;
    const auto originals = [&] {
        // facts_of does not go into subfolders, so Day 2 is listed on its own; the folder in each
        // key keeps equal file names apart.
        std::map<std::string, std::string> all;
        for (const char* d : {"Photos/2024/06 Paris", "Photos/2024/06 Paris/Day 2", "Scans", "Moved Root/2023"})
            for (const auto& [name, fact] : facts_of(dir / d)) all[std::string(d) + "/" + name] = fact;
        return all;
    };
    // Taken after the real pictures are in place, so the comparison at the end covers the two
    // imports alone.
    const auto untouched = originals();

    // The fixture's prober is not installed here; the files are really read.
    Session s = Session().with_fs();
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir / "Library", false));
    const json params{{"path", (dir / "Main.lrcat").string()}};
    const auto first = s.execute("library.importLightroom", params);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ((*first)["photos"], 7);
    // Three of the five originals now hold real pictures, which leaves two failures. Both still
    // count among the seven photos.
    EXPECT_EQ((*first)["failed"].size(), 2u) << (*first)["failed"];
    const auto* dng = s.library.catalog.find_photo(zorva::catalog::model::PhotoId{(*first)["mapping"]["1"].get<std::uint64_t>()});
    ASSERT_NE(dng, nullptr);
    EXPECT_EQ(dng->kind, zorva::catalog::model::MediaKind::Raw);
    EXPECT_EQ(dng->format, "DNG");
    EXPECT_EQ(dng->rating, 5);
    EXPECT_EQ(dng->meta.camera, "Tifffile Test Camera");
    EXPECT_FALSE(dng->preview_only) << "the raw data is read, not only a preview";
    const auto* jpeg = s.library.catalog.find_photo(zorva::catalog::model::PhotoId{(*first)["mapping"]["2"].get<std::uint64_t>()});
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->rating, 3);
    EXPECT_EQ(jpeg->meta.camera.find("Canon") != std::string::npos, true) << jpeg->meta.camera;
    const std::size_t photos = s.library.catalog.photos().size();

    const auto second = s.execute("library.importLightroom", params);
    ASSERT_TRUE(second) << second.error().message();
    // Counts new records only; the mapping still names the photos, with the ids of the first run.
    EXPECT_EQ((*second)["imported"], 0);
    EXPECT_EQ((*second)["mapping"], (*first)["mapping"]);
    EXPECT_EQ((*second)["archive"], (*first)["archive"]);
    EXPECT_EQ(s.library.catalog.photos().size(), photos);
    // A second archive under another number would make three entries.
    EXPECT_EQ(facts_of(dir / "Library" / "Interop").size(), 2u);  // one archive and the index
    EXPECT_EQ(originals(), untouched);
}

}  // namespace
}  // namespace lightroom_job_tests
