// The whole catalog read on a realistic catalog (roots of every stored form, one moved beside
// the catalog, rows only in the log): every table equal to the sqlite3 program's dump, the
// photos, keyword paths and warnings as expected; the files never written; a change while
// reading refused; a cancel at every step.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "lightroom_catalog_samples.h"
#include "python_ref.h"
#include "zorva/sqlitefile/wal.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace lightroom_read_tests {
namespace {

namespace fs = std::filesystem;
namespace lc = zorva::engine::lightroom_catalog;
using nlohmann::json;
using Access = lc::OriginalAccess::State;
using namespace zorva_test;
using namespace zorva_test::catalog_samples;

// The order is the order in which the read takes the tables, and CancelAtEveryStep relies on it: a
// table's index is the number of tables finished before it. Both keyword tables come within the
// first seven, and Adobe_images is last at index 12.
const std::vector<std::string> TABLES = {
    "AgLibraryRootFolder", "AgLibraryFolder", "AgLibraryFile", "Adobe_imageDevelopSettings", "Adobe_AdditionalMetadata",
    "AgLibraryKeyword", "AgLibraryKeywordImage", "Adobe_libraryImageDevelopHistoryStep",
    "Adobe_libraryImageDevelopSnapshot", "AgLibraryCollection", "AgLibraryCollectionImage",
    "AgLibraryCollectionContent", "Adobe_images"};

// Makes one catalog for the whole suite, since building it means running a Python script. The
// tests share it, so a test that needs to change a file must do so on a copy; otherwise the
// results would depend on the order of the tests.
class RealisticCatalog : public ::testing::Test {
protected:
    // Runs once before the first test. The directory has to exist before the script starts,
    // because its path is the script's argument.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        std::string out;
        ASSERT_TRUE(run_python(realistic_script(), shell_quote(dir_->path()), out)) << out;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path dir() { return dir_->path(); }
    static fs::path catalog() { return dir() / "Main.lrcat"; }
    static std::string at(const std::string& relative) { return (dir() / relative).string(); }

    // The sqlite3 program's rows of a table, on a copy (it checkpoints the log when it
    // closes): a JSON object per row, blobs left out.
    static std::vector<json> cli_rows(const std::string& table, const TempDir& scratch) {
        // The catalog and its log are copied afresh as a pair for each call. The previous call's
        // sqlite3 runs may have moved the log into the copied catalog, hence the overwriting.
        const auto copy = scratch / "copy.lrcat";
        fs::copy_file(catalog(), copy, fs::copy_options::overwrite_existing);
        fs::copy_file(catalog().string() + "-wal", copy.string() + "-wal", fs::copy_options::overwrite_existing);
        // The names come back on one line separated by spaces and are split on whitespace below,
        // so this works for column names without spaces.
        const auto columns = run("sqlite3 -batch " + shell_quote(copy) + " \"SELECT group_concat(name, ' ') FROM "
                                 "pragma_table_info('" + table + "')\"", Stderr::dropped);
        // Builds the arguments of json_object, a name and a value for each column. The column
        // `name` gives 'name', CASE WHEN typeof(name) = 'blob' THEN '@blob' ELSE name END. The
        // marker is needed because json_object raises an error on a blob.
        std::string expr;
        std::istringstream names(columns.output);
        for (std::string c; names >> c;)
            expr += (expr.empty() ? "" : ", ") + ("'" + c + "', CASE WHEN typeof(\"" + c + "\") = 'blob' THEN '@blob' ELSE \"" +
                                                  c + "\" END");
        // Rows are compared by position later on, so their order must be fixed; rowid order is the
        // one the reader's rows are expected in.
        const auto r = run("sqlite3 -batch " + shell_quote(copy) + " \"SELECT json_object(" + expr + ") FROM " + table +
                               " ORDER BY rowid\"",
                           Stderr::dropped);
        EXPECT_EQ(r.status, 0) << table;
        std::vector<json> rows;
        std::istringstream lines(r.output);
        // JSON escapes line breaks inside strings, so one line of output is one whole row.
        for (std::string line; std::getline(lines, line);) {
            json row = zorva::json::parse_text(line);
            // Drops the columns marked as blobs. Erasing returns the iterator to the next element,
            // so the loop header has no increment of its own.
            for (auto it = row.begin(); it != row.end();) it = it.value() == "@blob" ? row.erase(it) : std::next(it);
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // A pointer, so that the directory is made and removed with the suite rather than at program
    // start and exit.
    static inline TempDir* dir_ = nullptr;
};

TEST_F(RealisticCatalog, EveryTableEqualsTheProgramsDump) {
    require_tool("sqlite3");
    TempDir scratch;
    // Maps an image's id, written as a string, to the XMP text expected for it.
    const auto packets = zorva::json::parse_text(read_text(dir() / "xmp.json"));
    // Both files read page by page, as the catalog import reads them.
    auto image = zorva::foreign::catalog_rows::open_catalog_file(catalog());
    auto log = zorva::foreign::catalog_rows::open_catalog_file(catalog().string() + "-wal");
    ASSERT_TRUE(image && log);
    // With an empty log the comparison would pass without testing that rows from the log are
    // merged in.
    ASSERT_NE(log->size(), 0u);
    // Has to come before the open below, which moves both files away. The prefix limits the log to
    // its committed part, so frames of an unfinished transaction don't count.
    const auto prefix = zorva::sqlitefile::committed_wal_prefix(*image, *log);
    ASSERT_TRUE(prefix);
    auto db = zorva::sqlitefile::Database::open(std::move(*image), std::move(*log), *prefix);
    ASSERT_TRUE(db) << db.error().message();
    const zorva::foreign::catalog_rows::Reader reader(std::move(*db));
    for (const auto& table : TABLES) {
        SCOPED_TRACE(table);
        auto expected = cli_rows(table, scratch);
        std::vector<zorva::foreign::catalog_rows::CatalogRow> ours;
        // This table's packets are blobs, which the dump leaves out. The expected text is put back
        // from xmp.json, and a row with no entry there stays as the dump gave it.
        if (table == zorva::foreign::catalog_rows::XMP_TABLE) {
            auto read = reader.xmp_table();
            ASSERT_TRUE(read) << read.error().message;
            ours = std::move(read->rows);
            for (auto& row : expected)
                if (packets.contains(std::to_string(row["image"].get<int>())))
                    row["xmp"] = packets[std::to_string(row["image"].get<int>())];
        } else {
            auto read = reader.table(table, true);
            ASSERT_TRUE(read) << read.error().message;
            ours = std::move(*read);
        }
        ASSERT_EQ(ours.size(), expected.size());
        // Two empty lists would be equal and prove nothing, so the sample catalog needs at least
        // one row in each listed table.
        ASSERT_FALSE(ours.empty());
        for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i].to_json(), expected[i]) << "row " << i;
    }

    // The read keeps the collection tables, and the image, history and snapshot rows, as they are.
    const auto read = read_catalog(catalog());
    ASSERT_TRUE(read.result) << read.result.error().message;
    const auto as_json = [](const std::vector<zorva::foreign::catalog_rows::CatalogRow>& rows) {
        std::vector<json> out;
        for (const auto& r : rows) out.push_back(r.to_json());
        return out;
    };
    EXPECT_EQ(as_json(read.result->collections), cli_rows("AgLibraryCollection", scratch));
    EXPECT_EQ(as_json(read.result->collection_images), cli_rows("AgLibraryCollectionImage", scratch));
    EXPECT_EQ(as_json(read.result->collection_contents), cli_rows("AgLibraryCollectionContent", scratch));
    // Looked up by id because the photos are fewer than the image rows: images 8 and 9 aren't
    // imported. An id missing from the map would yield a null value, which no row equals, so the
    // check would fail.
    std::map<std::int64_t, json> images, history, snapshots;
    for (const auto& row : cli_rows("Adobe_images", scratch)) images[row["id_local"]] = row;
    for (const auto& photo : read.result->photos) EXPECT_EQ(photo.image.to_json(), images[photo.id_local]);
    // The rows are joined photo by photo and compared with a dump in rowid order. That holds as
    // long as the sample's rows are grouped by image in the order of the photos, and none belongs
    // to an image that isn't imported.
    std::vector<json> steps, snaps;
    for (const auto& photo : read.result->photos) {
        for (const auto& row : photo.history) steps.push_back(row.to_json());
        for (const auto& row : photo.snapshots) snaps.push_back(row.to_json());
    }
    EXPECT_EQ(steps, cli_rows("Adobe_libraryImageDevelopHistoryStep", scratch));
    EXPECT_EQ(snaps, cli_rows("Adobe_libraryImageDevelopSnapshot", scratch));
}

TEST_F(RealisticCatalog, PhotosKeywordsAndWarnings) {
    const auto packets = zorva::json::parse_text(read_text(dir() / "xmp.json"));
    const auto read = read_catalog(catalog());
    ASSERT_TRUE(read.result) << read.result.error().message;
    EXPECT_EQ(read.total, 14u);
    EXPECT_EQ(read.done, 13u);
    const auto& got = *read.result;
    EXPECT_EQ(got.catalog_path, catalog().string());

    struct Expected {
        std::int64_t id;
        std::string id_global;
        std::string path;
        Access access;
        std::string reason;
        std::vector<std::string> keywords;
        // Looked for as a part of the settings text, which holds more than this one value.
        std::string exposure;  // in the settings text; empty for none
        std::size_t history;
        std::size_t snapshots;
    };
    // Images 8 and 9 are left out on purpose, a movie and its copy. Images 2 and 3 share a path
    // because 3 is a copy of 2. Image 4's root is found beside the catalog, so its path is the new
    // place, not the stored one. Images 5 and 6 stay in the list although their originals can't be
    // opened, with the stored root and the rest simply joined, which gives the `\/` in the middle.
    const Expected expected[] = {
        {1, "A1B2-0001", at("Photos/2024/06 Paris/IMG_0001.CR2"), Access::Opened, "",
         {"Places|France|Paris", "Family", "Places"}, "Exposure2012 = 0.15", 2, 1},
        {2, "A1B2-0002", at("Photos/2024/06 Paris/Day 2/IMG_0002.JPG"), Access::Opened, "", {"Places|France"},
         "Exposure2012 = 0.25", 1, 0},
        {3, "A1B2-0003", at("Photos/2024/06 Paris/Day 2/IMG_0002.JPG"), Access::Opened, "", {}, "Exposure2012 = 0.35", 0,
         0},
        {4, "A1B2-0004", at("Moved Root/2023/DSC_0004.NEF"), Access::Opened, "", {}, "Exposure2012 = 0.45", 0, 0},
        {5, "", R"(C:\Users\ann\Pictures\/2022/P0005.jpg)", Access::Unresolved, "", {}, "", 0, 0},
        {6, "A1B2-0006", R"(\\nas\share\Photos\/Family/mum.jpg)", Access::Refused, "the path is on another computer",
         {"Family"}, "", 0, 0},
        {7, "A1B2-0007", at("Scans/scan.tif"), Access::Opened, "", {}, "", 0, 0},
        {10, "A1B2-0010", at("Photos/2024/06 Paris/IMG_0010.CR2"), Access::Opened, "", {"Places|France|Paris"}, "", 0, 0},
    };
    // Must stop the test on a mismatch, as the loop indexes the expected rows by the photo's
    // position.
    ASSERT_EQ(got.photos.size(), std::size(expected));
    for (std::size_t i = 0; i < got.photos.size(); ++i) {
        const auto& p = got.photos[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(p.id_local, e.id);
        EXPECT_EQ(p.id_global, e.id_global);
        EXPECT_EQ(p.original_path, e.path);
        EXPECT_EQ(p.original_access, (lc::OriginalAccess{e.access, e.reason}));
        EXPECT_EQ(p.keywords, e.keywords);
        if (e.exposure.empty()) EXPECT_EQ(p.develop_settings, "");
        else EXPECT_NE(p.develop_settings.find(e.exposure), std::string::npos) << p.develop_settings;
        const std::string key = std::to_string(e.id);
        // An image without a packet must have an empty text. That includes one whose packet
        // couldn't be decoded, if xmp.json has no entry for it.
        EXPECT_EQ(p.xmp, packets.contains(key) ? packets[key].get<std::string>() : "");
        EXPECT_EQ(p.history.size(), e.history);
        EXPECT_EQ(p.snapshots.size(), e.snapshots);
    }
    // Only in the log: image 10, and image 4's new rating.
    EXPECT_EQ(zorva::foreign::catalog_rows::number_for_job(got.photos[3].image, "rating"), 2);
    // Positions and ids differ by one here: photos[2] is image 3, the copy whose master is image
    // 2.
    EXPECT_EQ(zorva::foreign::catalog_rows::text(got.photos[2].image, "copyName"), "Copy 1");
    EXPECT_EQ(got.photos[2].master(), 2);

    // The order counts too: first the packet that couldn't be decoded, then the root folders, then
    // the images left out. A bad packet costs image 5 its XMP but not its place among the photos.
    EXPECT_EQ(got.warnings,
              (std::vector<std::string>{
                  "image 5: truncated XMP header",
                  "root folder Old Disk: /Volumes/Old Disk/Moved Root/ not found; using " + at("Moved Root") +
                      " (relative to the catalog)",
                  R"(root folder NAS: \\nas\share\Photos\ is not opened: the path is on another computer; its photos are )"
                  "listed as missing and not added",
                  "image 8: not imported; " + at("Photos/video/clip.mov") +
                      " isn't one of the file types Kelvara Zorva reads",
                  "image 9: not imported; its original was not imported",
              }));
    EXPECT_EQ(got.collections.size(), 4u);
    EXPECT_EQ(got.collection_images.size(), 4u);
    EXPECT_EQ(got.collection_contents.size(), 1u);
    EXPECT_TRUE(lc::validate(got));
}

// Each file's bytes (sha256), size and modification time in nanoseconds, and the folder's names.
std::string fingerprint(const fs::path& folder) {
    std::string out;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so without sorting two fingerprints of an
    // unchanged folder could differ.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        struct stat st {};
        ::stat((folder / name).c_str(), &st);
        // The nanoseconds aren't padded with zeros, which is fine for comparing two fingerprints
        // but makes this no decimal number. Access time is left out because reading alone may
        // change it.
        out += name + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
        // Hashes regular files alone; the sum shows a rewrite that kept the size and put the old
        // time back.
        if (S_ISREG(st.st_mode)) out += " " + run("sha256sum " + shell_quote(folder / name), Stderr::dropped).output;
        out += "\n";
    }
    return out;
}

// Covers a catalog that reads and one that fails for want of Adobe_images, each in three ways: a
// plain read, a read with a cancel, and the session command.
TEST_F(RealisticCatalog, SourceNeverWritten) {
    TempDir dir;
    const auto broken = make_catalog(dir / "Broken.lrcat", "DROP TABLE Adobe_images;");
    // The local `dir` hides the fixture's function of the same name, so that one needs its class
    // name here.
    for (const auto& folder : {RealisticCatalog::dir(), dir.path()}) {
        const std::string before = fingerprint(folder);
        std::atomic<bool> cancel{false};
        const fs::path db = folder == dir.path() ? broken : catalog();
        const auto read = read_catalog(db);
        EXPECT_EQ(read.result.has_value(), folder != dir.path());
        // Cancels at the first keyword or photo and then stays cancelled. The broken catalog gives
        // no result whether the cancel or the missing table ends its read, so one expectation
        // serves both.
        const auto cancelled = read_catalog(
            db, [&](lc::ReadPoint at, std::string_view) { cancel = cancel || at == lc::ReadPoint::Photo || at == lc::ReadPoint::Keyword; },
            &cancel);
        EXPECT_FALSE(cancelled.result);
        zorva::engine::Session s;
        EXPECT_EQ(s.execute("library.inspectLightroom", {{"path", db.string()}}).has_value(), folder != dir.path());
        EXPECT_EQ(fingerprint(folder), before) << folder;
        // The fingerprint would miss a side file that was there before this test began. Looking
        // for the names also catches one left in the shared folder by an earlier test.
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_FALSE(entry.path().string().ends_with("-shm")) << entry.path();
            EXPECT_FALSE(entry.path().string().ends_with("-journal")) << entry.path();
        }
    }
}

// Moves the modification time by one nanosecond and leaves content, size and access time alone, so
// a check by size or by whole seconds would notice nothing.
void bump_mtime(const fs::path& p) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    // The field must stay below 1,000,000,000 or utimensat rejects it. From 999,999,999 it wraps
    // to 0 and the second goes up by one.
    if (++times[1].tv_nsec == 1'000'000'000) {
        times[1].tv_nsec = 0;
        ++times[1].tv_sec;
    }
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST_F(RealisticCatalog, ChangeWhileReadingIsRefused) {
    struct Case {
        const char* name;
        bool with_log;
        lc::ReadPoint at;
        std::function<void(const fs::path& db, const fs::path& log)> change;
    };
    const auto append = [](const fs::path&, const fs::path& log) {
        std::ofstream(log, std::ios::app) << "more";
    };
    // The log that appears is empty, which would read the same as no log, yet its appearance alone
    // must refuse the read. The same changes are made at different points because one made after a
    // file has been read could otherwise go unnoticed.
    const Case cases[] = {
        {"log_appears", false, lc::ReadPoint::CatalogRead, [](const fs::path&, const fs::path& log) { write_text(log, ""); }},
        {"log_appears_after_reading", false, lc::ReadPoint::LogRead,
         [](const fs::path&, const fs::path& log) { write_text(log, ""); }},
        {"log_disappears", true, lc::ReadPoint::CatalogRead, [](const fs::path&, const fs::path& log) { fs::remove(log); }},
        {"log_disappears_after_reading", true, lc::ReadPoint::LogRead,
         [](const fs::path&, const fs::path& log) { fs::remove(log); }},
        {"log_grows", true, lc::ReadPoint::LogRead, append},
        {"log_grows_when_opened", true, lc::ReadPoint::Opened, append},
        {"log_touched", true, lc::ReadPoint::LogRead, [](const fs::path&, const fs::path& log) { bump_mtime(log); }},
        {"catalog_touched", true, lc::ReadPoint::CatalogRead, [](const fs::path& db, const fs::path&) { bump_mtime(db); }},
        {"catalog_touched_when_opened", false, lc::ReadPoint::Opened,
         [](const fs::path& db, const fs::path&) { bump_mtime(db); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        const auto db = scratch / "Main.lrcat";
        const fs::path log = db.string() + "-wal";
        fs::copy_file(catalog(), db);
        if (c.with_log) fs::copy_file(catalog().string() + "-wal", log);
        // Shows that the copy itself is readable, so the later failure comes from the change.
        ASSERT_TRUE(read_catalog(db).result);  // unchanged, it reads
        bool changed = false;
        const auto read = read_catalog(db, [&](lc::ReadPoint at, std::string_view) {
            // A point may be reported more than once, while the change should happen a single
            // time.
            if (at == c.at && !changed) {
                changed = true;
                c.change(db, log);
            }
        });
        // If the read never reached the chosen point, the case would have tested nothing.
        EXPECT_TRUE(changed);
        ASSERT_FALSE(read.result);
        EXPECT_EQ(read.result.error().message, "catalog changed during reading; close Lightroom and retry");
        EXPECT_EQ(read.result.error().kind, zorva::base::ErrorKind::Io);  // worth a retry, as it says
    }
}

TEST_F(RealisticCatalog, CancelAtEveryStep) {
    struct Case {
        std::string name;
        lc::ReadPoint at;
        std::string table;
        // Equals the number of tables finished by then, as the reader reports a table before
        // counting it.
        std::uint64_t done;  // when cancelled
    };
    // In the first case the flag is set before the read starts; in the next two it is set from the
    // callback. None has finished a table yet.
    std::vector<Case> cases = {{"before", lc::ReadPoint::CatalogRead, "", 0},
                               {"catalog_read", lc::ReadPoint::CatalogRead, "", 0},
                               {"log_read", lc::ReadPoint::LogRead, "", 0}};
    for (std::size_t i = 0; i < TABLES.size(); ++i) cases.push_back({TABLES[i], lc::ReadPoint::Table, TABLES[i], i});
    // Keyword paths are built right after the two keyword tables, with seven tables done, and
    // photos after all thirteen.
    cases.push_back({"keyword_paths", lc::ReadPoint::Keyword, "", 7});
    cases.push_back({"photos", lc::ReadPoint::Photo, "", 13});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel{c.name == "before"};
        std::atomic<std::uint64_t> total{0}, done{0};
        std::uint64_t last_done = 0;
        std::size_t keywords = 0, photos = 0;
        // Calls the reader directly so that the test holds the counters itself and can look at
        // them from inside the callback.
        const auto read = lc::read_with_progress(
            catalog(), cancel, total, done, [&](lc::ReadPoint at, std::string_view table) {
                // Progress may stand still but must not go back, and the total has to be set
                // before the first report.
                EXPECT_GE(done.load(), last_done);
                last_done = done.load();
                EXPECT_EQ(total.load(), 14u);
                // Adds one when the comparison holds and nothing otherwise, so the counters give
                // the position within each pass.
                keywords += at == lc::ReadPoint::Keyword;
                photos += at == lc::ReadPoint::Photo;
                // The second keyword assignment and the third photo: in the middle of each pass.
                const bool here = at == c.at && table == c.table &&
                                  (at != lc::ReadPoint::Keyword || keywords == 2) && (at != lc::ReadPoint::Photo || photos == 3);
                // The callback just sets the flag; the reader has to check it again after the
                // call, within a pass too, or it would run on to the end and return a result.
                if (here) cancel = true;
            });
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, "Lightroom import cancelled");
        EXPECT_EQ(read.error().kind, zorva::base::ErrorKind::Cancelled);
        // Holds for the case cancelled beforehand as well, so the total is set before the flag is
        // first obeyed.
        EXPECT_EQ(total.load(), 14u);
        EXPECT_EQ(done.load(), c.done);
    }
}

}  // namespace
}  // namespace lightroom_read_tests
