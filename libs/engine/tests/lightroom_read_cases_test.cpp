// The catalog read on small catalogs made for one case each: missing and unreadable tables,
// keyword hierarchies at and past their depth, broken links between tables, settings rows,
// files of types the import can't read, and the log absent, empty or damaged.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <numeric>

#include "lightroom_catalog_samples.h"
#include "zorva/foreign/catalog_rows.h"

namespace lightroom_read_case_tests {
namespace {

namespace fs = std::filesystem;
namespace lc = zorva::engine::lightroom_catalog;
using namespace zorva_test;
using namespace zorva_test::catalog_samples;

// A catalog of one photo "a.dng" in `root`, with `extra` run after the rows.
fs::path one_photo(const TempDir& dir, const std::string& extra, const std::string& name = "Cat.lrcat") {
    // The root folder path ends in a slash and lies inside the test's own temporary directory.
    // `extra` can refer to image 1, the row made for a.dng.
    return make_catalog(dir / name, photos_sql((dir / "photos").string() + "/", {"a.dng"}) + extra);
}

// Each case builds its catalog in a new directory, so a dropped table or broken link in one can't
// reach the next.
TEST(CatalogReadCases, Outcomes) {
    struct Case {
        const char* name;
        std::string extra;      // SQL after one photo's rows
        std::string error;      // empty when the read succeeds
        // Shows where the read stopped. A missing AgLibraryFolder, second in reading order, stops
        // it at 1; a keyword cycle at 7, once both keyword tables are in; a broken image link at
        // 13, after the last table. A successful read ends at 13 as well.
        std::uint64_t done;     // progress at the end
        std::vector<std::string> warnings;
    };
    // AgLibraryKeyword may be missing without a warning, while an optional table that is present
    // but unreadable gives one. Setting rootpage to 9999, far past the end of so small a file,
    // makes a table unreadable while its name stays in the schema. The second keyword cycle runs
    // through two rows, so comparing a keyword with its own parent alone would miss it.
    const Case cases[] = {
        {"plain", "", "", 13, {}},
        {"no_images_table", "DROP TABLE Adobe_images;", "unsupported Lightroom catalog: missing Adobe_images", 12, {}},
        {"no_root_table", "DROP TABLE AgLibraryRootFolder;", "unsupported Lightroom catalog: missing AgLibraryRootFolder",
         0, {}},
        {"no_folder_table", "DROP TABLE AgLibraryFolder;", "unsupported Lightroom catalog: missing AgLibraryFolder", 1, {}},
        {"no_keyword_table", "DROP TABLE AgLibraryKeyword;", "", 13, {}},
        {"optional_unreadable",
         "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage = 9999 WHERE name = 'AgLibraryCollection';", "",
         13, {"skipping optional Lightroom table AgLibraryCollection: AgLibraryCollection: \"@\""}},
        {"xmp_unreadable",
         "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage = 9999 WHERE name = 'Adobe_AdditionalMetadata';",
         "", 13, {"skipping optional Lightroom table Adobe_AdditionalMetadata: Adobe_AdditionalMetadata: \"@\""}},
        {"required_unreadable",
         "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage = 9999 WHERE name = 'AgLibraryFile';",
         "AgLibraryFile: \"@\"", 2, {}},
        {"no_file_record", "UPDATE Adobe_images SET rootFile = 0;", "image 1: missing file record", 13, {}},
        {"file_record_elsewhere", "UPDATE Adobe_images SET rootFile = 7;", "image 1: missing file record", 13, {}},
        {"no_folder_record", "UPDATE AgLibraryFile SET folder = 5;", "image 1: missing folder record", 13, {}},
        {"no_root_record", "UPDATE AgLibraryFolder SET rootFolder = 0;", "image 1: missing root record", 13, {}},
        {"empty_file_name", "UPDATE AgLibraryFile SET idx_filename = '';", "image 1: incomplete original path", 13, {}},
        {"empty_root_path", "UPDATE AgLibraryRootFolder SET absolutePath = '';", "image 1: incomplete original path", 13,
         {}},
        {"keyword_own_parent",
         "INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) VALUES (5, 'K5', 'Loop', 5);"
         "INSERT INTO AgLibraryKeywordImage (image, tag) VALUES (1, 5);",
         "cyclic or overly deep keyword hierarchy", 7, {}},
        {"keywords_each_others_parent",
         "INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) VALUES (5, 'K5', '', 6), (6, 'K6', '', 5);"
         "INSERT INTO AgLibraryKeywordImage (image, tag) VALUES (1, 5);",
         "cyclic or overly deep keyword hierarchy", 7, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto db = one_photo(dir, c.extra);
        const auto read = read_catalog(db);
        // The total stays at 14 even when the read fails at its first table.
        EXPECT_EQ(read.total, 14u);
        EXPECT_EQ(read.done, c.done);
        // "@" stands for the SQLite reader's own message.
        const auto matches = [](const std::string& got, const std::string& want) {
            // Without an "@" the texts must be equal. With one, the parts around it must match and
            // the length must exceed the pattern's. For `AgLibraryFile: "@"`, 18 characters, the
            // length test rejects the 16-character `AgLibraryFile: "`, whose single quote would
            // otherwise count both as the end of the prefix and as the suffix.
            const auto at = want.find('@');
            if (at == std::string::npos) return got == want;
            return got.size() > want.size() && got.starts_with(want.substr(0, at)) && got.ends_with(want.substr(at + 1));
        };
        if (c.error.empty()) {
            ASSERT_TRUE(read.result) << read.result.error().message;
            // The loop below indexes both lists with one counter, so unequal lengths have to end
            // the test here.
            ASSERT_EQ(read.result->warnings.size(), c.warnings.size());
            for (std::size_t i = 0; i < c.warnings.size(); ++i)
                EXPECT_TRUE(matches(read.result->warnings[i], c.warnings[i])) << read.result->warnings[i];
        } else {
            ASSERT_FALSE(read.result);
            EXPECT_TRUE(matches(read.result.error().message, c.error)) << read.result.error().message;
        }
    }
}

// Keywords 1..n, each the parent of the next; the image tagged with the last.
std::string keyword_chain(int n, bool unnamed_top) {
    std::string sql;
    // Row i gets id i + 100 and parent i + 99. For n = 2 that gives 101 'k1' with no parent and
    // 102 'k2' under 101, and the image is tagged with 102. With an unnamed top, row 100 with a
    // NULL name comes first and 101 hangs below it.
    const int first = unnamed_top ? 0 : 1;
    for (int i = first; i <= n; ++i)
        sql += "INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) VALUES (" + std::to_string(i + 100) +
               ", 'K" + std::to_string(i) + "', " + (i == 0 ? std::string("NULL") : "'k" + std::to_string(i) + "'") + ", " +
               (i == first ? std::string("NULL") : std::to_string(i + 99)) + ");\n";
    return sql + "INSERT INTO AgLibraryKeywordImage (image, tag) VALUES (1, " + std::to_string(n + 100) + ");\n";
}

TEST(CatalogReadCases, KeywordDepth) {
    struct Case {
        const char* name;
        int length;
        bool unnamed_top;
        bool ok;
    };
    // The limit is 64 rows from the tagged keyword up to its root, and an unnamed root counts as
    // one. So 64 named keywords pass alone but fail under an unnamed root, which makes 65 rows,
    // while 63 under such a root come to 64 and pass.
    const Case cases[] = {
        {"sixty_four", 64, false, true},
        {"sixty_four_under_unnamed_root", 64, true, false},
        {"sixty_five", 65, false, false},
        {"sixty_three_under_unnamed_root", 63, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto read = read_catalog(one_photo(dir, keyword_chain(c.length, c.unnamed_top)));
        ASSERT_EQ(read.result.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(read.result.error().message, "cyclic or overly deep keyword hierarchy");
            continue;
        }
        // The unnamed root adds nothing to the path, neither an empty part nor a leading bar, so
        // both passing cases expect k1|k2|... up to the last keyword. The image gets that one
        // path, not a further entry for each ancestor.
        std::string path;
        for (int i = 1; i <= c.length; ++i) path += (i > 1 ? "|k" : "k") + std::to_string(i);
        EXPECT_EQ(read.result->photos.at(0).keywords, std::vector<std::string>{path});
    }
}

TEST(CatalogReadCases, RowsJoinedToTheirImages) {
    TempDir dir;
    // Image 4 is a copy of image 2 and shares its file, the movie. The other rows are deliberately
    // awkward: one tag given twice, a tag for keyword 77, which doesn't exist, two settings rows
    // for image 1, and history steps of images 1 and 3 interleaved.
    const auto db = make_catalog(
        dir / "Cat.lrcat",
        photos_sql((dir / "photos").string() + "/", {"a.dng", "clip.mov", "b.jpg"}) +
            "INSERT INTO Adobe_images (id_local, id_global, rootFile, masterImage) VALUES (4, 'IMG4', 2, 2);"
            "INSERT INTO AgLibraryKeyword (id_local, id_global, name, parent) VALUES (9, 'K9', 'Sun', NULL);"
            "INSERT INTO AgLibraryKeywordImage (image, tag) VALUES (1, 9), (1, 9), (3, 77);"
            "INSERT INTO Adobe_imageDevelopSettings (id_local, image, text) VALUES (1, 1, 'first'), (2, 1, 'later');"
            "INSERT INTO Adobe_libraryImageDevelopHistoryStep (id_local, id_global, image, name) VALUES "
            "(1, 'S1', 3, 'one'), (2, 'S2', 1, 'two'), (3, 'S3', 3, 'three');");
    const auto read = read_catalog(db);
    ASSERT_TRUE(read.result) << read.result.error().message;
    const auto& photos = read.result->photos;
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[0].id_local, 1);
    EXPECT_EQ(photos[0].keywords, (std::vector<std::string>{"Sun", "Sun"}));  // not de-duplicated
    // Of several settings rows for one image, the last one read wins.
    EXPECT_EQ(photos[0].develop_settings, "later");
    ASSERT_EQ(photos[0].history.size(), 1u);
    EXPECT_EQ(zorva::foreign::catalog_rows::text(photos[0].history[0], "name"), "two");
    EXPECT_EQ(photos[1].id_local, 3);
    EXPECT_TRUE(photos[1].keywords.empty());  // a tag naming no keyword
    EXPECT_EQ(photos[1].develop_settings, "");
    ASSERT_EQ(photos[1].history.size(), 2u);
    EXPECT_EQ(zorva::foreign::catalog_rows::text(photos[1].history[1], "name"), "three");
    // The copy's warning names its missing original rather than the file type, although both
    // images point at clip.mov.
    EXPECT_EQ(read.result->warnings,
              (std::vector<std::string>{"image 2: not imported; " + (dir / "photos/clip.mov").string() +
                                            " isn't one of the file types Kelvara Zorva reads",
                                        "image 4: not imported; its original was not imported"}));
    // A second pass changes nothing.
    auto again = *read.result;
    // Works on a copy so that the first result is still there to compare with. Running the filter
    // again must not repeat the warnings for images 2 and 4.
    lc::refuse_non_media(again);
    EXPECT_EQ(again.photos.size(), 2u);
    EXPECT_EQ(again.warnings, read.result->warnings);
    // The copy left with its master, so the rest holds together.
    EXPECT_TRUE(lc::validate(again));
}

TEST(CatalogReadCases, LogAbsentEmptyOrDamaged) {
    TempDir dir;
    const auto db = one_photo(dir, "");
    // The catalog without any log is the baseline for the empty log that follows.
    const auto alone = read_catalog(db);
    ASSERT_TRUE(alone.result) << alone.result.error().message;
    write_text(db.string() + "-wal", "");
    const auto empty = read_catalog(db);
    ASSERT_TRUE(empty.result) << empty.result.error().message;
    EXPECT_EQ(empty.result->photos.size(), alone.result->photos.size());
    EXPECT_EQ(empty.result->photos[0].image, alone.result->photos[0].image);
    // A WAL header takes 32 bytes, so these five can't hold one. Unlike an empty log, a log with
    // some bytes but no whole header fails the read.
    write_text(db.string() + "-wal", "short");
    EXPECT_EQ(read_catalog(db).result.error().message, "truncated WAL header");

    // A SQLite file starts with a fixed signature, which a page of x characters lacks.
    write_text(dir / "garbage.lrcat", std::string(4096, 'x'));
    const auto garbage = read_catalog(dir / "garbage.lrcat");
    ASSERT_FALSE(garbage.result);
    EXPECT_TRUE(garbage.result.error().message.starts_with("invalid SQLite catalog: \"")) << garbage.result.error().message;
    EXPECT_EQ(read_catalog(dir / "none.lrcat").result.error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, "No such file or directory"}));

    // Neither waited on nor read: a FIFO, a device, and a catalog whose log is one.
    ASSERT_EQ(::mkfifo((dir / "fifo.lrcat").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.lrcat");
    for (const char* name : {"fifo.lrcat", "zero.lrcat"})
        EXPECT_EQ(read_catalog(dir / name).result.error().message, (dir / name).string() + ": not a regular file");
    // The damaged log from above still has this name, and a symlink can't be created over an
    // existing file.
    fs::remove(db.string() + "-wal");
    fs::create_symlink("/dev/zero", db.string() + "-wal");
    // The message names the log, not the catalog, which is itself a regular file.
    EXPECT_EQ(read_catalog(db).result.error().message, db.string() + "-wal: not a regular file");
}

}  // namespace
}  // namespace lightroom_read_case_tests
