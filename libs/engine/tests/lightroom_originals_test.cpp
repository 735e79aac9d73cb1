// Originals' paths from a catalog's roots, folders and file names: roots moved with the
// catalog, names that are absolute paths, refused roots and their photos' warnings, and paths
// that are not UTF-8 text refused rather than altered.

#include <gtest/gtest.h>

#include "lightroom_catalog_samples.h"
#include "zorva/foreign/catalog_rows.h"

namespace lightroom_originals_tests {
namespace {

namespace fs = std::filesystem;
namespace lc = zorva::engine::lightroom_catalog;
using Access = lc::OriginalAccess::State;
using namespace zorva_test;
using namespace zorva_test::catalog_samples;

// The recorded folder wins while it exists. Otherwise the relative path is tried from the
// catalog's folder, and it must be relative and lead to an existing folder.
TEST(RelocatedRoot, OnlyWhenTheRecordedFolderIsGone) {
    TempDir dir;
    fs::create_directories(dir / "Beside");
    fs::create_directories(dir / "Recorded");
    const auto catalog = dir / "Main.lrcat";
    struct Case {
        const char* name;
        std::string absolute;
        std::string relative;
        // No value means that nothing is relocated and the recorded root stands.
        std::optional<fs::path> result;
    };
    // The path that goes up and back in through the temporary folder's name must come out as plain
    // Beside, without the dots and without a closing slash: paths compare element by element, and
    // a closing slash adds an empty one.
    const Case cases[] = {
        {"moved_beside", "/Volumes/Gone/Beside/", "Beside/", dir / "Beside"},
        {"moved_up_and_over", "/Volumes/Gone/Beside/", "../" + dir.path().filename().string() + "/Beside", dir / "Beside"},
        {"recorded_exists", (dir / "Recorded").string(), "Beside/", std::nullopt},
        {"no_relative", "/Volumes/Gone/Beside/", "", std::nullopt},
        {"relative_absolute", "/Volumes/Gone/Beside/", (dir / "Beside").string(), std::nullopt},
        {"relative_missing_too", "/Volumes/Gone/Beside/", "Elsewhere/", std::nullopt},
        {"relative_a_file", "/Volumes/Gone/Beside/", "Main.lrcat", std::nullopt},
    };
    // The catalog has to exist for relative_a_file, which names it: the path is there but is no
    // folder. Without the file, the case would only repeat relative_missing_too.
    write_text(catalog, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lc::relocated_root(c.absolute, c.relative, catalog), c.result);
    }
}

// Each verdict rests on the path's text: the test makes none of these files, and still some are to
// be opened. A refused or unresolved original keeps a path too, which the warnings can show.
TEST(OriginalPath, Assembled) {
    const fs::path catalog = "/data/Cat/Main.lrcat";
    const std::string absolute_name = "its folder or file name is an absolute path";
    struct Case {
        const char* name;
        std::string root, folder, file;
        lc::OriginalPath result;
    };
    // Dots are resolved in the text: 2024/../2023/ becomes 2023/. An absolute folder replaces the
    // root, as joining paths does, and is refused for it. From /photos/, the first .. of ../../
    // reaches the top and the second would pass it, so that path is refused and kept as written. A
    // drive letter in the root is merely unresolved, while one in the file name is refused.
    const Case cases[] = {
        {"plain", "/photos/", "2024/", "a.jpg", {"/photos/2024/a.jpg", lc::OriginalAccess::opened()}},
        {"in_root", "/photos/", "", "a.jpg", {"/photos/a.jpg", lc::OriginalAccess::opened()}},
        {"dots_removed", "/photos/", "2024/../2023/", "a.jpg", {"/photos/2023/a.jpg", lc::OriginalAccess::opened()}},
        {"folder_absolute", "/photos/", "/etc/", "a.jpg", {"/etc/a.jpg", lc::OriginalAccess::refused(absolute_name)}},
        {"file_with_drive", "/photos/", "2024/", "C:a.jpg", {"/photos/2024/C:a.jpg", lc::OriginalAccess::refused(absolute_name)}},
        {"file_with_backslash", "/photos/", "2024/", "\\a.jpg",
         {"/photos/2024/\\a.jpg", lc::OriginalAccess::refused(absolute_name)}},
        {"windows_drive", "D:\\Pictures\\", "2024\\", "a.jpg", {"D:\\Pictures\\/2024\\/a.jpg", lc::OriginalAccess::unresolved()}},
        {"share", "\\\\nas\\photos\\", "", "a.jpg",
         {"\\\\nas\\photos\\/a.jpg", lc::OriginalAccess::refused("the path is on another computer")}},
        {"file_url", "file:///photos/My%20Trip/", "", "a.jpg", {"/photos/My Trip/a.jpg", lc::OriginalAccess::opened()}},
        {"relative_root", "Pictures/", "", "a.jpg", {"/data/Cat/Pictures/a.jpg", lc::OriginalAccess::opened()}},
        {"above_the_top", "/photos/", "../../", "a.jpg",
         {"/photos/../../a.jpg", lc::OriginalAccess::refused("the path is not valid")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lc::original_path(c.root, c.folder, c.file, catalog), c.result);
    }
}

TEST(OriginalPath, WarningsOfRefusedRootsAndPhotos) {
    TempDir dir;
    // Root 1 is fine and root 2 is a share. Photo 1 is refused for its absolute folder, photos 2
    // and 3 for their root.
    const auto db = make_catalog(
        dir / "Cat.lrcat",
        "INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name) VALUES (1, 'R1', '/ok/', 'Fine'),"
        " (2, 'R2', '\\\\nas\\share\\', 'Far');"
        "INSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder) VALUES (1, 'F1', '/abs/', 1),"
        " (2, 'F2', '/abs/', 2), (3, 'F3', 'x/', 2);"
        "INSERT INTO AgLibraryFile (id_local, id_global, folder, idx_filename) VALUES (1, 'A', 1, 'a.jpg'),"
        " (2, 'B', 2, 'b.jpg'), (3, 'C', 3, 'c.jpg');"
        "INSERT INTO Adobe_images (id_local, id_global, rootFile) VALUES (1, 'I1', 1), (2, 'I2', 2), (3, 'I3', 3);");
    const auto read = read_catalog(db);
    ASSERT_TRUE(read.result) << read.result.error().message;
    // Three refused photos give two warnings. The root's warning speaks for both of its photos,
    // even for photo 2, whose folder is absolute as well.
    EXPECT_EQ(read.result->warnings,
              (std::vector<std::string>{
                  R"(root folder Far: \\nas\share\ is not opened: the path is on another computer; its photos are listed )"
                  "as missing and not added",
                  "image 1: /abs/a.jpg is not opened: its folder or file name is an absolute path; listed as missing and not "
                  "added"}));
    // Refused photos stay in the result, marked as such, so that the import can list them.
    ASSERT_EQ(read.result->photos.size(), 3u);
    for (const auto& photo : read.result->photos) EXPECT_EQ(photo.original_access.state, Access::Refused);
}

TEST(OriginalPath, PathsThatAreNotTextAreRefused) {
    TempDir dir;
    // A catalog kept in a folder whose name is not UTF-8, with a root moved beside it and a
    // root recorded relative to it.
    const fs::path odd = dir / "Caf\xe9";
    fs::create_directories(odd / "Moved");
    write_text(odd / "Moved" / "a.jpg", "x");
    const auto db = make_catalog(
        dir / "Cat.lrcat",
        "INSERT INTO AgLibraryRootFolder (id_local, id_global, absolutePath, name, relativePathFromCatalog) VALUES"
        " (1, 'R1', '/Volumes/Gone/Moved/', 'Moved', 'Moved/'), (2, 'R2', 'Near/', 'Near', NULL);"
        "INSERT INTO AgLibraryFolder (id_local, id_global, pathFromRoot, rootFolder) VALUES (1, 'F1', '', 1), (2, 'F2', '', 2);"
        "INSERT INTO AgLibraryFile (id_local, id_global, folder, idx_filename) VALUES (1, 'A', 1, 'a.jpg'), (2, 'B', 2, 'b.jpg');"
        "INSERT INTO Adobe_images (id_local, id_global, rootFile) VALUES (1, 'I1', 1), (2, 'I2', 2);");
    // Built under a plain path and then moved, since its rows do not hold its own place. Both
    // Moved/ and Near/ are now resolved from the odd folder.
    fs::rename(db, odd / "Cat.lrcat");
    const auto read = read_catalog(odd / "Cat.lrcat");
    ASSERT_TRUE(read.result) << read.result.error().message;
    // Two spellings of the same folder: messages show the bad byte as the text \xE9, while paths
    // in the result carry the replacement character U+FFFD and so no longer name the real folder.
    const std::string shown = (dir / "Caf\\xE9").string();
    const std::string lossy = (dir / "Caf\xef\xbf\xbd").string();
    const auto refusal = [&](const std::string& rest) {
        return "the file path \"" + shown + rest + "\" is not valid UTF-8 text; rename the file or folder to add it to the "
               "library";
    };
    ASSERT_EQ(read.result->photos.size(), 2u);
    const auto& moved = read.result->photos[0];
    EXPECT_EQ(moved.original_path, lossy + "/Moved/a.jpg");
    // The refusal names the root folder, not the photo, because the root's own path already fails.
    EXPECT_EQ(moved.original_access, lc::OriginalAccess::refused(refusal("/Moved")));
    // False although a.jpg is on the disk: a refused original does not count as a file.
    EXPECT_FALSE(moved.original_is_file());
    const auto& near = read.result->photos[1];
    EXPECT_EQ(near.original_path, lossy + "/Near/b.jpg");
    // This root is recorded as a relative path and is not refused itself, so the refusal comes at
    // the photo and names its full path. The folder Near is never made; the text of the path alone
    // decides.
    EXPECT_EQ(near.original_access, lc::OriginalAccess::refused(refusal("/Near/b.jpg")));
    EXPECT_EQ(read.result->catalog_path, lossy + "/Cat.lrcat");
    // The move of the root is told first, then its refusal, which also covers photo 1. Photo 2
    // needs a warning of its own.
    EXPECT_EQ(read.result->warnings,
              (std::vector<std::string>{
                  "root folder Moved: /Volumes/Gone/Moved/ not found; using " + lossy + "/Moved (relative to the catalog)",
                  "root folder Moved: " + lossy + "/Moved is not opened: " + refusal("/Moved") +
                      "; its photos are listed as missing and not added",
                  "image 2: " + lossy + "/Near/b.jpg is not opened: " + refusal("/Near/b.jpg") +
                      "; listed as missing and not added"}));
}

}  // namespace
}  // namespace lightroom_originals_tests
