// The realistic catalog applied to a library in a folder after the photo import committed its
// originals: every record against a table, the albums, the report key by key with its
// warnings; one undo step covering the photo import, undone and redone exactly, and the
// library read back from its folder as it was in memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "lightroom_catalog_samples.h"
#include "python_ref.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/import/commit.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/migrate/lightroom_apply.h"
#include "zorva/engine/migrate/lightroom_develop.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace lightroom_apply_tests {
namespace {

namespace fs = std::filesystem;
namespace lc = zorva::engine::lightroom_catalog;
namespace zi = zorva::engine::import;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::catalog::Catalog;
using zorva::engine::Session;
using namespace zorva_test;

// Later than every capture time in the expected table, so a record that kept the import's time
// instead of the catalog's would fail the comparison.
constexpr const char* IMPORT_TIME = "2026-10-01T08:00:00";

// The start with its id counters where the other catalog's stand: ids handed out stay taken.
Catalog with_counters_of(Catalog start, const Catalog& other) {
    while (start.next_photo() < other.next_photo()) start.alloc_photo_id();
    while (start.next_album() < other.next_album()) start.alloc_album_id();
    // Undo takes records away but does not give their ids back, so a catalog after undo differs
    // from the earlier one in its counters alone. Both loops only count upwards, and `start` is a
    // copy, so the caller's catalog keeps its own counters.
    return start;
}

// A prepared item as if the file had been probed: nothing is opened here, and every file gets the
// same 6000 by 4000 size.
zi::PreparedItem added(const fs::path& path, const char* format, bool raw) {
    zi::ReadyFile ready;
    ready.probe.format = format;
    ready.probe.raw = raw;
    ready.probe.width = 6000;
    ready.probe.height = 4000;
    ready.source = path.string();
    ready.path = path;
    return zi::AddItem{std::move(ready)};
}

// Leaves each test at the point where the photo import is committed and the catalog has been read
// but not applied. The tests move `import_` and `input_` into apply_prepared, so a test can apply
// only once; GoogleTest builds a new fixture for each.
class AppliedCatalog : public ::testing::Test {
protected:
    // A fatal assertion here ends SetUp, and GoogleTest then skips the test body, so the tests may
    // rely on every member being filled.
    void SetUp() override {
        std::string out;
        ASSERT_TRUE(run_python(catalog_samples::realistic_script(), shell_quote(dir_.path()), out)) << out;
        auto read = catalog_samples::read_catalog(dir_ / "Main.lrcat");
        ASSERT_TRUE(read.result) << read.result.error().message;
        import_ = std::move(*read.result);
        // Copied now because `import_` is moved away by the application, while the report must
        // still begin with these warnings.
        read_warnings_ = import_.warnings;

        // The library lives in a folder, which lets the reopening test persist it and read it
        // back.
        auto opened = zorva::engine::LibraryFiles{s_}.open_library(library(), false);
        ASSERT_TRUE(opened) << opened.error().message();
        // The library's own name of a label, and a photo holding the content of one original.
        ASSERT_TRUE(s_.commit("Name", zo::SetLabelName{zm::ColorLabel::Purple, "Client"}));
        auto backup = zm::Photo::create(s_.library.catalog.alloc_photo_id(), zm::Source::file(at("Backup/DSC_0004.NEF")),
                                        "DSC_0004.NEF", "NEF", 6000, 4000, "2026-09-01T00:00:00");
        backup.kind = zm::MediaKind::Raw;
        backup.meta.title = "from the backup";
        // Read before the photo is moved into the operation below.
        backup_ = backup.id;
        ASSERT_TRUE(s_.commit("Add", zo::AddPhoto{std::move(backup)}));
        // Taken after the label name and the backup photo are in, and before the photo import:
        // this is the state a single undo has to bring back.
        before_ = s_.library.catalog;
        mark_ = s_.library.stacks.undo.size();

        // The photo import's step: three files added, one a duplicate by content, one failed.
        auto job = zi::ImportJob::create(s_, {});
        ASSERT_TRUE(job) << job.error().message();
        zi::Prepared prepared;
        // The items stand for catalog photos 1, 2, 4, 7 and 10. Photo 3 is a copy sharing photo
        // 2's file and photo 5 has no file to open, so neither has an item.
        prepared.items = {
            added(at("Photos/2024/06 Paris/IMG_0001.CR2"), "CR2", true),
            added(at("Photos/2024/06 Paris/Day 2/IMG_0002.JPG"), "JPG", false),
            zi::DuplicateItem{backup_, at("Moved Root/2023/DSC_0004.NEF"), "0123456789abcdef0123456789abcdef", "content"},
            added(at("Scans/scan.tif"), "TIFF", false),
            zi::FailedItem{at("Photos/2024/06 Paris/IMG_0010.CR2"), "not a raw file this program reads"},
        };
        // Must be read before `prepared` is moved into the commit; it is 5 here, counting the
        // duplicate and the failure too.
        prepared.scanned = prepared.items.size();
        auto report = zi::commit_prepared(s_, *job, IMPORT_TIME, std::move(prepared));
        ASSERT_TRUE(report) << report.error().message();
        ASSERT_EQ(s_.library.stacks.undo.size(), mark_ + 1);
        input_.report = std::move(*report);
        // The height of the undo stack before the photo import, not after it, so that the import's
        // own step lies above the mark and can be joined with the application's.
        input_.undo_mark = mark_;
        // Written with forward slashes, while the report lists the same files with the root's
        // backslashes. Only the first belongs to a photo in the expected table.
        input_.unavailable = {R"(C:/Users/ann/Pictures//2022/P0005.jpg)", R"(//nas/share/Photos//Family/mum.jpg)"};
    }

    fs::path library() const { return dir_ / "Library"; }
    std::string catalog_path() const { return (dir_ / "Main.lrcat").string(); }
    std::string at(const std::string& relative) const { return (dir_ / relative).string(); }
    // Throws for an unknown id since a reference cannot be null; GoogleTest reports the exception
    // as a failure of the running test.
    const zm::Photo& record(std::uint64_t id) const {
        const auto* p = s_.library.catalog.find_photo(zm::PhotoId{id});
        if (!p) throw std::runtime_error("no photo " + std::to_string(id));
        return *p;
    }

    // Declared before `s_`, so the session is destroyed first and lets go of the library while
    // this object still exists.
    TempDir dir_;
    Session s_;
    lc::CatalogImport import_;
    std::vector<std::string> read_warnings_;
    zm::PhotoId backup_;
    Catalog before_;
    std::size_t mark_ = 0;
    lc::ApplyInput input_;
};

TEST_F(AppliedCatalog, EveryRecordAlbumAndTheReport) {
    auto applied = lc::apply_prepared(s_, std::move(import_), std::move(input_));
    ASSERT_TRUE(applied) << applied.error().message();
    // Refers into `applied`, which therefore has to stay alive to the end of the test.
    const json& report = *applied->report;
    const auto id_of = [&](std::int64_t id_local) {
        return report.at("mapping").at(std::to_string(id_local)).get<std::uint64_t>();
    };

    struct Expected {
        std::int64_t id;
        std::string path;
        std::string format;
        zm::MediaKind kind;
        std::uint8_t rating;
        zm::Flag flag;
        std::optional<zm::ColorLabel> label;
        std::string captured;
        std::vector<std::string> keywords;
        std::string title;  // from the XMP packet
        double exposure;
        bool cropped;
        std::int64_t copy_of;  // the master's local id; 0 for none
        std::optional<std::string> copy_name;
    };
    const std::string img1 = at("Photos/2024/06 Paris/IMG_0001.CR2"), img2 = at("Photos/2024/06 Paris/Day 2/IMG_0002.JPG");
    // Photo 10 failed in the photo import but still gets a record, with the general format "RAW".
    const std::vector<Expected> expected{
        {1, img1, "CR2", zm::MediaKind::Raw, 5, zm::Flag::Pick, zm::ColorLabel::Red, "2024-06-01T10:00:00",
         {"Places|France|Paris", "Family", "Places"}, "Bild 1 – Zürich", 0.15, false, 0, std::nullopt},
        {2, img2, "JPG", zm::MediaKind::Image, 3, zm::Flag::None, std::nullopt, "2024-06-02T10:00:00", {"Places|France"},
         "Bild 2 – Zürich", 0.25, true, 0, std::nullopt},
        // The copy starts from its master's record: its keywords and crop.
        {3, img2, "JPG", zm::MediaKind::Image, 4, zm::Flag::None, zm::ColorLabel::Red, "2024-06-03T10:00:00",
         {"Places|France"}, "Bild 3 – Zürich", 0.35, true, 2, "Copy 1"},
        // The backup's record, at the catalog's file; the rating only in the log.
        {4, at("Moved Root/2023/DSC_0004.NEF"), "NEF", zm::MediaKind::Raw, 2, zm::Flag::Reject, zm::ColorLabel::Purple,
         "2024-06-04T10:00:00", {}, "Bild 4 – Zürich", 0.45, false, 0, std::nullopt},
        {5, R"(C:\Users\ann\Pictures\/2022/P0005.jpg)", "JPG", zm::MediaKind::Image, 2, zm::Flag::None,
         zm::ColorLabel::Red, "2024-06-05T10:00:00", {}, "", 0.0, false, 0, std::nullopt},
        {7, at("Scans/scan.tif"), "TIFF", zm::MediaKind::Image, 0, zm::Flag::None, std::nullopt, "2024-06-07T10:00:00",
         {}, "Bild 7 – Zürich", 0.0, false, 0, std::nullopt},
        {10, at("Photos/2024/06 Paris/IMG_0010.CR2"), "RAW", zm::MediaKind::Raw, 1, zm::Flag::None, std::nullopt,
         "2024-06-10T10:00:00", {"Places|France|Paris"}, "", 0.0, false, 0, std::nullopt},
    };
    // The loop looks up only the expected ids, so this is what catches a photo mapped beyond them.
    ASSERT_EQ(report.at("mapping").size(), expected.size());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        const zm::Photo& p = record(id_of(e.id));
        EXPECT_EQ(p.source, zm::Source::file(e.path));
        EXPECT_EQ(p.format, e.format);
        EXPECT_EQ(p.kind, e.kind);
        EXPECT_EQ(p.rating, e.rating);
        EXPECT_EQ(p.flag, e.flag);
        EXPECT_EQ(p.label, e.label);
        EXPECT_EQ(p.captured, e.captured);
        EXPECT_EQ(p.meta.keywords, e.keywords);
        EXPECT_EQ(p.meta.title, e.title);
        EXPECT_DOUBLE_EQ(p.develop->light.exposure, e.exposure);
        const auto& rect = p.develop->crop.geometry.rect;
        // The turn takes a point (x, y) to (1 - y, x): x runs from 1 - 0.6 = 0.4 to 1 - 0.2 = 0.8,
        // and y takes over the stored 0.1 to 0.5. The tolerance absorbs rounding in the
        // subtraction.
        if (e.cropped) {
            // Stored 0.1, 0.2 to 0.5, 0.6 in the sensor's frame, shown turned once.
            EXPECT_NEAR(rect.x0, 0.4, 1e-12);
            EXPECT_NEAR(rect.y0, 0.1, 1e-12);
            EXPECT_NEAR(rect.x1, 0.8, 1e-12);
            EXPECT_NEAR(rect.y1, 0.5, 1e-12);
        } else {
            EXPECT_EQ(p.develop->crop, zm::Photo{}.develop->crop);
        }
        // Photos 5, 7 and 10 have no exposure and no crop, and must not count as edited. Every
        // cropped row also has an exposure, so the exposure alone decides here.
        EXPECT_EQ(p.edited, e.exposure != 0.0 ? std::optional<std::string>(Session::FIXED_TIME) : std::nullopt);
        EXPECT_EQ(p.copy_of, e.copy_of ? std::optional(zm::PhotoId{id_of(e.copy_of)}) : std::nullopt);
        EXPECT_EQ(p.copy_name, e.copy_name);
        EXPECT_FALSE(p.local);
        EXPECT_FALSE(p.deleted);
    }
    // A duplicate by content gets a record of its own, and the photo already in the library keeps
    // its title.
    EXPECT_NE(id_of(4), backup_.value);
    EXPECT_EQ(record(backup_.value).meta.title, "from the backup");
    EXPECT_EQ(record(id_of(4)).meta.title, "Bild 4 – Zürich");

    // Albums are found through the index, under the catalog's path and the collection's id, such
    // as a key ending in ":702". The result is a pointer, checked before the first use.
    const auto album = [&](std::int64_t collection) {
        return s_.library.catalog.album(applied->index.collections.at(catalog_path() + ":" + std::to_string(collection)));
    };
    ASSERT_TRUE(album(701) && album(702) && album(703));
    EXPECT_TRUE(album(701)->folder);
    EXPECT_EQ(album(702)->name, "Paris");
    EXPECT_EQ(album(702)->parent, album(701)->id);
    // The order counts in this comparison, and copy 3 must not slip in beside its master.
    EXPECT_EQ(album(702)->photos,
              (std::vector<zm::PhotoId>{zm::PhotoId{id_of(1)}, zm::PhotoId{id_of(2)}, zm::PhotoId{id_of(10)}}));
    EXPECT_EQ(album(703)->name, "Five stars");
    // Stays empty although photo 1 has five stars: the smart rules are not evaluated, as the
    // warning expected below says.
    EXPECT_TRUE(album(703)->photos.empty());
    EXPECT_FALSE(applied->index.collections.contains(catalog_path() + ":704"));

    std::vector<std::string> warnings = read_warnings_;
    warnings.push_back("Five stars: smart rules preserved in archive; imported current membership");
    json mapping = json::object();
    for (const Expected& e : expected) mapping[std::to_string(e.id)] = id_of(e.id);
    const std::vector<std::string> deferred{std::string(lc::DEFERRED_ADJUSTMENTS)};
    // The failures need explicit json::array calls, because nlohmann reads a braced list of pairs
    // that start with a string as an object. The "unmapped" entry relies on that same reading.
    const json want{
        {"archive", nullptr},
        {"collections", 3},
        {"failed", json::array({json::array({at("Photos/2024/06 Paris/IMG_0010.CR2"), "not a raw file this program reads"})})},
        {"imported", 7},  // three by the photo import, four records made here
        {"library", library().string()},
        {"mapping", mapping},
        {"missing", {R"(C:\Users\ann\Pictures\/2022/P0005.jpg)", R"(\\nas\share\Photos\/Family/mum.jpg)"}},
        {"photos", 7},
        {"preservedExistingEdits", 0},
        {"source", catalog_path()},
        {"unmapped", {{"1", deferred}, {"2", deferred}, {"3", deferred}, {"4", deferred}}},
        {"warnings", warnings},
    };
    // Going key by key names the entry that differs. The size check then finds surplus keys, and
    // the text comparison catches what json equality lets pass, such as 7 against 7.0.
    for (const auto& [key, value] : want.items()) EXPECT_EQ(report.at(key), value) << key;
    EXPECT_EQ(report.size(), want.size());
    EXPECT_EQ(zorva::json::dump_text(report), zorva::json::dump_text(want));

    for (const Expected& e : expected) {
        // Photos are indexed by global id, "A1B2-0001" for photo 1; photo 5 is found under the
        // catalog's path and its local id instead.
        const std::string key = e.id == 5 ? catalog_path() + ":5" : fmt::format("A1B2-{:04}", e.id);
        EXPECT_EQ(applied->index.photos.at(key).value, id_of(e.id)) << key;
    }
    EXPECT_EQ(applied->index.photos.size(), expected.size());
}

TEST_F(AppliedCatalog, ReopeningReplaysTheImport) {
    ASSERT_TRUE(lc::apply_prepared(s_, std::move(import_), std::move(input_)));
    // A copy, since the session holding the catalog is replaced before the comparison.
    const Catalog after = s_.library.catalog;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s_}.persist());
    s_ = Session();  // lets go of the library's lock
    Session reopened;
    auto opened = zorva::engine::LibraryFiles{reopened}.open_library(library(), false);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_TRUE(reopened.library.catalog == after);
}

TEST_F(AppliedCatalog, OneUndoStepCoversThePhotoImport) {
    ASSERT_TRUE(lc::apply_prepared(s_, std::move(import_), std::move(input_)));
    // The photo import had already brought the stack to this height, so the application must merge
    // with that step rather than add a second one.
    ASSERT_EQ(s_.library.stacks.undo.size(), mark_ + 1);
    EXPECT_EQ(s_.library.stacks.undo.back().label, lc::APPLY_LABEL);
    const Catalog after = s_.library.catalog;
    const auto undone = UndoSteps{s_}.undo();
    ASSERT_TRUE(undone) << undone.error().message();
    EXPECT_EQ(*undone, lc::APPLY_LABEL);
    // Only the id counters may differ from the state before the import; they are levelled first.
    EXPECT_TRUE(s_.library.catalog == with_counters_of(before_, s_.library.catalog));
    EXPECT_EQ(s_.library.stacks.undo.size(), mark_);
    const auto redone = UndoSteps{s_}.redo();
    ASSERT_TRUE(redone) << redone.error().message();
    // Compared without levelling the counters: redo has to restore the same ids, not hand out new
    // ones.
    EXPECT_TRUE(s_.library.catalog == after);
}

}  // namespace
}  // namespace lightroom_apply_tests
