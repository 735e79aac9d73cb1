// Committing prepared imports: one undo step, duplicates resolved against this batch and the
// library, restored and replaced deleted photos, sidecars and options applied, the report's
// JSON; and a move's originals removed only once the library is saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "import_samples.h"
#include "library_stores.h"
#include "zorva/engine/import/commit.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using import_samples::write_at;
using nlohmann::json;
using zorva::engine::Session;

// The commit time is a fixed string handed to commit_prepared, so a test can compare a photo's
// imported and edited fields with it exactly instead of reading the clock.
constexpr const char* TIME = "2026-10-01T08:00:00";
// Both hashes are assigned by hand and never computed from file bytes, so a content match here
// means two equal strings, whatever the files on disk hold.
constexpr const char* HASH_A = "0123456789abcdef0123456789abcdef";
constexpr const char* HASH_B = "fedcba9876543210fedcba9876543210";

// Builds the item of a file imported where it lies: source and path are equal and nothing is
// marked as placed. The file need not exist, since its probe result is filled in here. Without a
// hash the new photo can match a library photo by path alone.
zi::PreparedItem add_of(const std::string& path, std::optional<std::string> hash = std::nullopt) {
    zi::ReadyFile ready;
    ready.probe.format = "JPG";
    ready.probe.width = 40;
    ready.probe.height = 30;
    ready.probe.content_hash = std::move(hash);
    ready.source = path;
    ready.path = path;
    return zi::AddItem{std::move(ready)};
}

// With `existing` the duplicate already names its photo by id; without it the commit has to find
// one through `key`, in the library or among the photos added by the same batch. With neither
// match the report says null, as for /in/b.jpg in the first test.
zi::PreparedItem duplicate_of(const std::string& path, std::optional<std::uint64_t> existing,
                              std::optional<std::string> key, const char* reason) {
    std::optional<zm::PhotoId> id;
    if (existing) id = zm::PhotoId{*existing};
    return zi::DuplicateItem{id, path, std::move(key), reason};
}

// The path is recorded without creating a file, so a test decides whether the deleted photo's own
// file is still there by writing it or not.
zm::Photo deleted_photo(std::uint64_t id, std::optional<std::string> hash, std::string path) {
    auto p = samples::photo(id);
    p.deleted = true;
    p.content_hash = std::move(hash);
    p.source = zm::Source::file(std::move(path));
    return p;
}

// What one commit left behind. `label` stays empty when no undo step was added, and `report` stays
// a JSON null when the commit gave an error.
struct Committed {
    json report;
    std::size_t undo_steps = 0;
    std::string label;
};

// Commits hand-made items without scanning or probing any file. The checks are EXPECT and not
// ASSERT because ASSERT returns without a value, which a function with a result can't do.
Committed commit(Session& s, zi::ImportOptions options, std::vector<zi::PreparedItem> items) {
    auto job = zi::ImportJob::create(s, std::move(options));
    EXPECT_TRUE(job) << job.error().message();
    zi::Prepared prepared;
    prepared.items = std::move(items);
    // A scan would have set this count; the report repeats it, so three items give "scanned": 3
    // even when none of them is imported.
    prepared.scanned = prepared.items.size();
    const auto before = s.library.stacks.undo.size();
    auto report = zi::commit_prepared(s, *job, TIME, std::move(prepared));
    EXPECT_TRUE(report) << report.error().message();
    Committed out;
    if (report) out.report = report->to_json();
    // Counted as a difference, so steps already on the session's stack are left out. The label is
    // read only when a step was added, since back() on an empty stack is undefined.
    out.undo_steps = s.library.stacks.undo.size() - before;
    if (out.undo_steps > 0) out.label = s.library.stacks.undo.back().label;
    return out;
}

// Sets one choice and leaves the other options at their defaults. Tests that pass {} rely on the
// default choice, which restores deleted photos, as the relink test shows.
zi::ImportOptions on_deleted(zi::OnDeleted choice) {
    zi::ImportOptions o;
    o.on_deleted = choice;
    return o;
}

// With nothing to add or restore, the commit must leave no undo step yet still report each item.
// The whole JSON is compared, so an extra key such as "restored" or "kept" would fail the test
// too.
TEST(ImportCommit, DuplicatesAndFailuresAlone) {
    Session s;
    samples::add(s, samples::photo(1));
    const auto done = commit(s, {}, {duplicate_of("/in/a.jpg", 1, std::nullopt, "path"),
                                     duplicate_of("/in/b.jpg", std::nullopt, HASH_B, "content"),
                                     zi::FailedItem{"/in/c.jpg", "not a photo"}});
    EXPECT_EQ(done.undo_steps, 0u);
    EXPECT_EQ(done.report, zorva::json::parse_text(R"({"imported": [], "scanned": 3, "sidecars": 0,
        "duplicates": [{"path": "/in/a.jpg", "existing": 1, "reason": "path"},
                       {"path": "/in/b.jpg", "existing": null, "reason": "content"}],
        "failed": [["/in/c.jpg", "not a photo"]]})"));
}

TEST(ImportCommit, DuplicatesFindTheirPhoto) {
    struct Case {
        const char* what;
        zi::OnDeleted choice;
        std::vector<zi::PreparedItem> (*items)();
        // Braces around a number make a one-element array, so {3} in the table is [3], while
        // nullptr is a JSON null. The new photo gets id 3 because the library already holds 1 and
        // 2.
        json imported, restored, duplicates;  // restored null: not written
        const char* label;                    // "": no step
    };
    // The library: photo 1 deleted with HASH_A at /lib/1.jpg (gone from disk), photo 2 alive with HASH_B.
    const Case cases[] = {
        {"the second of two equal files names the first one's new photo", zi::OnDeleted::Restore,
         [] { return std::vector<zi::PreparedItem>{add_of("/in/x.jpg", "11111111111111111111111111111111"),
                                                   duplicate_of("/in/y.jpg", std::nullopt, "11111111111111111111111111111111", "content")}; },
         {3}, nullptr, zorva::json::parse_text(R"([{"path": "/in/y.jpg", "existing": 3, "reason": "content"}])"), "Add 1 Photo"},
        {"a key names the library's photo", zi::OnDeleted::Restore,
         [] { return std::vector<zi::PreparedItem>{duplicate_of("/in/y.jpg", std::nullopt, HASH_B, "content")}; },
         json::array(), nullptr, zorva::json::parse_text(R"([{"path": "/in/y.jpg", "existing": 2, "reason": "content"}])"), ""},
        {"two duplicates of one deleted photo restore it once", zi::OnDeleted::Restore,
         [] { return std::vector<zi::PreparedItem>{duplicate_of("/lib/1.jpg", 1, std::nullopt, "path"),
                                                   duplicate_of("/in/copy.jpg", std::nullopt, HASH_A, "content")}; },
         json::array(), {1}, json::array(), "Restore 1 Photo"},
        {"skipped, a deleted photo is said to be deleted", zi::OnDeleted::Skip,
         [] { return std::vector<zi::PreparedItem>{duplicate_of("/in/copy.jpg", std::nullopt, HASH_A, "content")}; },
         json::array(), nullptr,
         zorva::json::parse_text(R"([{"path": "/in/copy.jpg", "existing": 1, "reason": "content", "existingDeleted": true}])"), ""},
        {"a photo that is gone is no longer deleted", zi::OnDeleted::Skip,
         [] { return std::vector<zi::PreparedItem>{duplicate_of("/in/z.jpg", 9, std::nullopt, "path")}; },
         json::array(), nullptr, zorva::json::parse_text(R"([{"path": "/in/z.jpg", "existing": 9, "reason": "path"}])"), ""},
    };
    // Each case gets a new session, so ids, deleted flags and undo steps from one case can't
    // change what the next one expects.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        samples::add(s, deleted_photo(1, HASH_A, "/lib/1.jpg"));
        auto alive = samples::photo(2);
        alive.content_hash = HASH_B;
        samples::add(s, alive);
        const auto done = commit(s, on_deleted(c.choice), c.items());
        EXPECT_EQ(done.report["imported"], c.imported);
        // `done` is const, and reading a missing key of a const JSON object is undefined, so
        // contains() is asked first. A missing key turns into null, which is how the table writes
        // "no restored list".
        EXPECT_EQ(done.report.contains("restored") ? done.report["restored"] : json(nullptr), c.restored);
        EXPECT_EQ(done.report["duplicates"], c.duplicates);
        EXPECT_EQ(done.label, c.label);
        EXPECT_EQ(done.undo_steps, std::string(c.label).empty() ? 0u : 1u);
    }
}

// A restored photo found by content whose own file is gone points at the imported file; one
// whose file is still there keeps it.
TEST(ImportCommit, ARestoredPhotoIsRelinkedOnlyWhenItsFileIsGone) {
    zorva_test::TempDir tmp;
    // Photo 2's file is really written, while lib/1.jpg is never created. That difference alone
    // decides the outcome: both photos match by content, but photo 1 takes over /card/a.jpg and
    // photo 2 keeps its own path.
    const auto kept = write_at(tmp / "lib/2.jpg", "still here");
    Session s;
    samples::add(s, deleted_photo(1, HASH_A, (tmp / "lib/1.jpg").string()));
    samples::add(s, deleted_photo(2, HASH_B, kept.string()));
    const auto done = commit(s, {}, {duplicate_of("/card/a.jpg", std::nullopt, HASH_A, "content"),
                                     duplicate_of("/card/b.jpg", std::nullopt, HASH_B, "content")});
    EXPECT_EQ(done.report["restored"], zorva::json::parse_text("[1, 2]"));
    const auto* one = s.library.catalog.find_photo(zm::PhotoId{1});
    const auto* two = s.library.catalog.find_photo(zm::PhotoId{2});
    EXPECT_FALSE(one->deleted);
    EXPECT_EQ(one->source.as_file()->path, "/card/a.jpg");
    EXPECT_EQ(one->file_name, "a.jpg");
    EXPECT_EQ(two->source.as_file()->path, kept.string());
    // A single undo must put back the deleted flag and the old path together. Photo 1 is looked up
    // again afterwards, because `one` was fetched before the catalog changed.
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{1})->deleted) << "one step undoes both";
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{1})->source.as_file()->path, (tmp / "lib/1.jpg").string());
}

// A fresh import removes the deleted photo it replaces (by content or by path) in its own step,
// before the new photo is added.
TEST(ImportCommit, AFreshImportReplacesDeletedPhotos) {
    // Photo 1 shares a hash with the new a.jpg but not its path, photo 2 shares the path of b.jpg
    // and has no hash, and photo 3 matches neither, so it must survive though it is deleted as
    // well.
    Session s;
    samples::add(s, deleted_photo(1, HASH_A, "/lib/1.jpg"));
    samples::add(s, deleted_photo(2, std::nullopt, "/in/b.jpg"));
    samples::add(s, deleted_photo(3, std::nullopt, "/in/other.jpg"));
    const auto done = commit(s, on_deleted(zi::OnDeleted::Fresh), {add_of("/in/a.jpg", HASH_A), add_of("/in/b.jpg")});
    EXPECT_EQ(done.label, "Add 2 Photos");
    EXPECT_EQ(done.undo_steps, 1u);
    EXPECT_FALSE(s.library.catalog.find_photo(zm::PhotoId{1}));
    EXPECT_FALSE(s.library.catalog.find_photo(zm::PhotoId{2}));
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{3}));
    // Two removals and two additions make four operations in one batch, removals first. The label
    // still says "Add 2 Photos", so the removals aren't counted in it, and one undo brings both
    // deleted photos back.
    const auto& batch = std::get<zo::Batch>(s.library.queued.back().value);
    ASSERT_EQ(batch.ops.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<zo::RemovePhoto>(batch.ops[0].value));
    EXPECT_TRUE(std::holds_alternative<zo::RemovePhoto>(batch.ops[1].value));
    EXPECT_TRUE(std::holds_alternative<zo::AddPhoto>(batch.ops[2].value));
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{1}));
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{2}));
}

TEST(ImportCommit, NewPhotosGetTheirSidecarsAndTheOptions) {
    Session s;
    auto& presets = s.library.presets.presets;
    zorva::develop::presets::Preset warm;
    warm.id = "user.warm";
    warm.name = "Warm";
    warm.settings = json{{"light", {{"exposure", 0.5}}}};
    presets.push_back(warm);
    s.library.prefs.metadata_presets.push_back({"Studio Ann", json{{"creator", "Ann"}}});
    // A local photo is what AdoptItem refers to: it keeps id 1 and loses its local flag. It counts
    // as imported too, hence [1, 2, 3] and "Add 3 Photos" although just two files are new.
    auto local = samples::photo(1);
    local.local = true;
    samples::add(s, local);

    zi::ImportOptions o;
    // Four entries leave one new keyword. " Trip | Day " is trimmed around its parts to
    // "Trip|Day", "trip|day" repeats it in another case, the blank one is dropped, and "Oslo" is
    // already there from the sidecar. The sidecar's keywords come first, giving Oslo, then
    // Trip|Day.
    o.keywords = {" Trip | Day ", "trip|day", "  ", "Oslo"};
    o.preset = "user.warm";
    // Written in lower case on purpose: the preset is stored as "Studio Ann", so finding its
    // creator "Ann" on the photo shows that names match without regard to case.
    o.metadata_preset = "studio ann";
    auto rated = add_of("/in/rated.jpg");
    std::get<zi::AddItem>(rated).file.sidecar.emplace().rating = 4;
    std::get<zi::AddItem>(rated).file.sidecar->keywords = std::vector<std::string>{"Oslo"};
    auto silent = add_of("/in/silent.jpg");
    // A sidecar that is present but empty must not count: the report says 1 sidecar, not 2, and
    // photo 3 keeps rating 0.
    std::get<zi::AddItem>(silent).file.sidecar.emplace();  // says nothing
    const auto done = commit(s, o, {zi::AdoptItem{zm::PhotoId{1}}, std::move(rated), std::move(silent),
                                    zi::KeptItem{"/in/link.jpg", "a link"}});
    EXPECT_EQ(done.report["imported"], zorva::json::parse_text("[1, 2, 3]"));
    EXPECT_EQ(done.report["sidecars"], 1);
    EXPECT_EQ(done.report["kept"], zorva::json::parse_text(R"([{"path": "/in/link.jpg", "reason": "a link"}])"));
    EXPECT_EQ(done.label, "Add 3 Photos");
    EXPECT_FALSE(s.library.catalog.find_photo(zm::PhotoId{1})->local) << "adopted";

    const auto* photo = s.library.catalog.find_photo(zm::PhotoId{2});
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->rating, 4);
    EXPECT_EQ(photo->meta.keywords, (std::vector<std::string>{"Oslo", "Trip|Day"}));
    EXPECT_EQ(photo->meta.creator, "Ann");
    EXPECT_EQ(photo->imported, TIME);
    EXPECT_EQ(photo->edited, TIME);
    ASSERT_FALSE(photo->history.empty());
    EXPECT_EQ(photo->history.back().label, "Preset: Warm");
    EXPECT_DOUBLE_EQ(photo->develop->light.exposure, 0.5);
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{3})->rating, 0);
}

// Pins which keys are optional. "existing" is written even as null, while "existingDeleted"
// appears only when true and "sidecars" only when the list isn't empty. Both sides are parsed
// JSON, so key order and spacing don't matter.
TEST(ImportCommit, ReportRecordsInJson) {
    const std::pair<json, const char*> cases[] = {
        {zi::Duplicate{"/a.jpg", std::nullopt, "path", false}.to_json(),
         R"({"path": "/a.jpg", "existing": null, "reason": "path"})"},
        {zi::Duplicate{"/a.jpg", zm::PhotoId{4}, "content", true}.to_json(),
         R"({"path": "/a.jpg", "existing": 4, "reason": "content", "existingDeleted": true})"},
        {zi::Moved{"/a.jpg", "/b/a.jpg", {}}.to_json(), R"({"from": "/a.jpg", "to": "/b/a.jpg"})"},
        {zi::Moved{"/a.jpg", "/b/a.jpg", {"/b/a.xmp"}}.to_json(),
         R"({"from": "/a.jpg", "to": "/b/a.jpg", "sidecars": ["/b/a.xmp"]})"},
        {zi::Kept{"/a.jpg", "why"}.to_json(), R"({"path": "/a.jpg", "reason": "why"})"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, zorva::json::parse_text(want)) << want;
}

// A library on disk whose journal refuses appends on demand.
struct DiskLibrary {
    // Declared first and so destroyed last: the session and its stores are gone before the folder
    // is removed.
    zorva_test::TempDir tmp;
    // Shared with both stores, which the session owns after opening. Keeping this pointer lets a
    // test switch fail_append on or off while the library is open.
    std::shared_ptr<samples::MemFiles> files = std::make_shared<samples::MemFiles>();
    std::shared_ptr<import_samples::FakeProbes> probes = std::make_shared<import_samples::FakeProbes>();
    Session s;
    DiskLibrary() {
        fs::create_directories(tmp / "lib");
        EXPECT_TRUE(zorva::engine::LibraryFiles{s}.open_stores(zorva::engine::library::LibraryStores{tmp / "lib",
                                                                        std::make_unique<samples::MemStore>(files),
                                                                        std::make_unique<samples::MemStore>(files), true},
                                  false, std::nullopt));
        // The fake prober lets short text files such as "photo a" pass as photos, so no real image
        // is needed.
        s.media.prober = import_samples::fake_prober(probes);
    }
    // Writes a photo and a sidecar for each name but returns the photos alone; tests reach a
    // sidecar by replacing the extension with xmp.
    std::vector<fs::path> card() {
        std::vector<fs::path> out;
        for (const char* name : {"a", "b"}) {
            out.push_back(write_at(tmp / "card" / (std::string(name) + ".jpg"), std::string("photo ") + name));
            write_at(tmp / "card" / (std::string(name) + ".xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
        }
        return out;
    }
    // Runs the whole import, from paths to saved library, in move mode. The flat layout puts
    // card/a.jpg at lib/Originals/a.jpg. The result is returned unchecked because one test expects
    // an error.
    std::expected<zi::ImportReport, zorva::engine::EngineError> move_in(const std::vector<fs::path>& paths) {
        zi::ImportOptions o;
        o.mode = zi::ImportMode::Move;
        o.organize = {zi::Organize::Kind::Flat, {}};
        return zi::import_with(s, import_samples::texts(paths), o);
    }
};

TEST(ImportCommit, AMoveWhoseSaveFailsKeepsEveryOriginal) {
    DiskLibrary lib;
    const auto card = lib.card();
    // Set after the library has opened, so just the later save fails. The import itself still
    // succeeds: the photos are in the catalog and use their copies, and the originals move from
    // "moved" to "kept".
    lib.files->fail_append = true;
    const auto report = lib.move_in(card);
    ASSERT_TRUE(report) << report.error().message();
    const json out = report->to_json();
    EXPECT_EQ(out["imported"].size(), 2u);
    EXPECT_FALSE(out.contains("moved"));
    ASSERT_EQ(out["kept"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const fs::path placed = lib.tmp / "lib/Originals" / card[i].filename();
        EXPECT_EQ(out["kept"][i]["path"], card[i].string());
        EXPECT_EQ(out["kept"][i]["reason"], "the library could not be saved (catalog storage: the disk is full): the original stays; "
                                            "the photo uses the copy at " + placed.string());
        EXPECT_TRUE(fs::exists(card[i])) << "no original removed";
        EXPECT_TRUE(fs::exists(fs::path(card[i]).replace_extension("xmp")));
        EXPECT_EQ(zorva_test::read_text(placed), zorva_test::read_text(card[i]));
        const auto* photo = lib.s.library.catalog.find_photo(zm::PhotoId{out["imported"][i].get<std::uint64_t>()});
        EXPECT_EQ(photo->source.as_file()->path, placed.string()) << "the photo uses the copy";
    }
    EXPECT_FALSE(lib.s.library.queued.empty()) << "still waiting to be written";

    // Saved, the same kind of import finishes its moves.
    lib.files->fail_append = false;
    // This save also writes what the failed one left queued, so the queue ends empty. Only c.jpg
    // is reported as moved; the two earlier originals aren't taken up again.
    const auto again = lib.move_in({write_at(lib.tmp / "card2/c.jpg", "photo c")});
    ASSERT_TRUE(again);
    const json moved = again->to_json();
    EXPECT_EQ(moved["moved"], zorva::json::parse_text("[" + zorva::json::dump_text(json{{"from", (lib.tmp / "card2/c.jpg").string()},
                                                     {"to", (lib.tmp / "lib/Originals/c.jpg").string()}}) + "]"));
    EXPECT_FALSE(fs::exists(lib.tmp / "card2/c.jpg"));
    EXPECT_TRUE(lib.s.library.queued.empty());
}

// A catalog that refuses the commit: every placement is taken back, no original is touched and
// nothing is reported.
TEST(ImportCommit, ARefusedCommitTakesBackEveryPlacement) {
    DiskLibrary lib;
    const auto card = lib.card();
    // The largest 64-bit id leaves no higher number for a new photo, which makes the catalog
    // refuse the batch.
    auto last = samples::photo(std::numeric_limits<std::uint64_t>::max());
    samples::add(lib.s, last);  // the next id is taken
    const auto before = lib.s.library.catalog.photos().size();
    const auto report = lib.move_in(card);
    ASSERT_FALSE(report);
    EXPECT_EQ(lib.s.library.catalog.photos().size(), before);
    EXPECT_TRUE(lib.s.library.stacks.undo.empty());
    std::vector<std::string> left;
    // Iterating over a missing folder throws, and the rollback may or may not leave Originals
    // behind. Empty folders are accepted; a regular file is not.
    if (fs::exists(lib.tmp / "lib/Originals"))
        for (const auto& e : fs::recursive_directory_iterator(lib.tmp / "lib/Originals"))
            if (e.is_regular_file()) left.push_back(e.path().string());
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(left.empty()) << left.front();
    for (const auto& f : card) {
        EXPECT_TRUE(fs::exists(f));
        EXPECT_TRUE(fs::exists(fs::path(f).replace_extension("xmp")));
    }
}

TEST(ImportCommit, RevalidatedAddsBecomeDuplicatesAndRollbackTakesBackMoves) {
    zorva_test::TempDir tmp;
    const auto a = write_at(tmp / "card/a.jpg", "a");
    const auto b = write_at(tmp / "card/b.jpg", "b");
    auto placed_a = zorva::engine::import_move::place(a, tmp / "out", "a.jpg");
    auto placed_b = zorva::engine::import_move::place(b, tmp / "out", "b.jpg");
    ASSERT_TRUE(placed_a && placed_b);
    // Turns an add into one whose file was already copied: `source` stays the original on the
    // card, `path` becomes the copy, and `placed` records what a rollback has to remove.
    const auto ready = [](const fs::path& from, const zorva::engine::import_move::Placed& placed, const char* hash) {
        auto item = add_of(from.string(), std::string(hash));
        auto& file = std::get<zi::AddItem>(item).file;
        file.path = placed.to;
        file.placed = placed;
        return item;
    };
    Session s;
    // Photo 1 already uses the destination out/a.jpg, so the first add clashes by path; photo 2
    // has HASH_B, so the second clashes by content. c.jpg clashes with neither and stays an add.
    auto held = samples::photo(1);
    held.source = zm::Source::file((tmp / "out/a.jpg").string());
    samples::add(s, held);
    auto by_hash = samples::photo(2);
    by_hash.content_hash = HASH_B;
    samples::add(s, by_hash);
    zi::Prepared prepared;
    prepared.items = {ready(a, *placed_a, HASH_A), ready(b, *placed_b, HASH_B), add_of("/in/c.jpg")};
    prepared.revalidate_add(s.library.catalog);
    EXPECT_EQ(import_samples::lines(prepared, tmp.path()),
              (std::vector<std::string>{"dup path 1 card/a.jpg", "dup content 2 card/b.jpg", "add /in/c.jpg -> /in/c.jpg"}));
    EXPECT_FALSE(fs::exists(tmp / "out/a.jpg"));
    EXPECT_FALSE(fs::exists(tmp / "out/b.jpg"));

    // The name a.jpg is free again because revalidation removed the first copy, and the original
    // can be placed a second time because placing doesn't remove it. The rollback must likewise
    // delete the copy and leave the original.
    auto placed_c = zorva::engine::import_move::place(a, tmp / "out", "a.jpg");
    ASSERT_TRUE(placed_c);
    zi::Prepared abandoned;
    abandoned.items = {ready(a, *placed_c, HASH_A)};
    abandoned.rollback();
    EXPECT_FALSE(fs::exists(tmp / "out/a.jpg"));
    EXPECT_TRUE(fs::exists(a));
}

}  // namespace
