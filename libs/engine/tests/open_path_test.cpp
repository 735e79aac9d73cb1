/*
 * Checks which names and paths count as importable photos, and what is answered when a photo is to
 * be handed to another application. The import tests compare the engine's answers with fixed
 * tables and with a reference built on std::filesystem. The opening tests use real files, folders
 * and links in a temporary folder that the fixture makes anew for each test, because what is on
 * disk decides the answer as much as the name does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "shared_tools.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/files/open_path.h"

namespace {

namespace fs = std::filesystem;
namespace open_path = zorva::engine::open_path;

TEST(ImportTypes, The36PhotoExtensionsInAnyCase) {
    for (const char* name : {"a.jpg", "a.JPEG", "b.Cr3", "c.NEF", "d.heic", "e.3fr", "f.x3f", "dir.v2/g.dng", "h.tar.TIF"})
        EXPECT_TRUE(zorva::engine::import::is_supported(name)) << name;
    // A leading dot starts a hidden name rather than an extension, so ".jpg" is refused, and in
    // "a.jpg.pdf" only the last extension counts.
    for (const char* name : {"notes.txt", "jpg", ".jpg", "a.", "a.jpg.pdf", "a.mov", "raw"})
        EXPECT_FALSE(zorva::engine::import::is_supported(name)) << name;
}

// The test on a path's text takes the extension the path itself has, whatever the text.
TEST(ImportTypes, APathsTextIsJudgedAsThePath) {
    // The reference answer: "/a/b/c.tar.TIF" gives ".TIF", is lowered to ".tif" and looked up as
    // "tif".
    const auto by_path = [](const char* text) {
        std::string ext = fs::path(text).extension().native();
        // "a/b." yields just "." and "/x/.jpg" yields nothing, so neither has any text after a dot
        // to look up.
        if (ext.size() < 2) return false;
        // Bytes such as 0xff can be negative as char, and std::tolower is undefined for those
        // without the cast.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return std::ranges::find(zorva::engine::import::PHOTO_EXTENSIONS, std::string_view(ext).substr(1)) !=
               zorva::engine::import::PHOTO_EXTENSIONS.end();
    };
    for (const char* text : {"/a/IMG_1.CR3", "dir.v2/g.dng", "..jpg", "a..jpg", "/x/.jpg", "/x/.", "/x/..", ".", "..",
                             "a.jpg/", "dir.jpg/x", "/", "", "a/b.", "/a/b/c.tar.TIF", "//a//b.NEF", "a.jpg ", ".j",
                             "/a/.jpg.jpg", "a/\xff.jpg", "a/b.\xffjpg", "a/b.tiff2", "a/b.JPEGS",
                             "a/b.j\xc3\xa9g", "a/b.\xc3\xa9", "a/b.jp\xff"})
        EXPECT_EQ(zorva::engine::import::is_supported_path(text), by_path(text)) << text;
}

class Openable : public ::testing::Test {
protected:
    fs::path file(const std::string& name) {
        // The unnamed stream closes at the end of the statement, so the byte is on disk before the
        // path is returned.
        std::ofstream(dir_ / name) << "x";
        return dir_ / name;
    }
    // Must stay declared above dir_, which is initialised from it.
    zorva_test::TempDir temp_;
    fs::path dir_ = temp_.path();
};

TEST_F(Openable, PhotoFileIsAnsweredWithItsPath) {
    const auto raw = file("IMG_0001.CR3");
    EXPECT_EQ(open_path::openable(raw.string(), "IMG_0001.CR3"), raw.string());
}

// Each refusal names the file, and its kind tells a gone original from a folder or a type
// the program doesn't read.
TEST_F(Openable, RefusalsNameTheFileAndTheirKind) {
    const auto text = file("notes.txt");
    const auto gone = dir_ / "deleted.jpg";
    fs::create_directories(dir_ / "album.jpg");
    const auto pdf = file("document.pdf");
    fs::create_symlink(pdf, dir_ / "looks-like.jpg");
    fs::create_symlink(dir_ / "nowhere.jpg", dir_ / "dangling.jpg");

    struct Case {
        fs::path path;
        std::string display_name, message;
        zorva::base::ErrorKind kind;
    };
    using K = zorva::base::ErrorKind;
    // An empty display name falls back to the file name in the message, and a padded one is
    // trimmed.
    const Case cases[] = {
        {text, "", "notes.txt isn't one of the file types Kelvara Zorva reads, so it isn't handed to another application",
         K::Unsupported},
        {text, "  My Notes \t",
         "My Notes isn't one of the file types Kelvara Zorva reads, so it isn't handed to another application",
         K::Unsupported},
        {gone, "deleted.jpg", "the original is missing: " + gone.string() + " (No such file or directory)",
         K::NotFound},
        {dir_ / "dangling.jpg", "",
         "the original is missing: " + (dir_ / "dangling.jpg").string() + " (No such file or directory)", K::NotFound},
        {dir_ / "album.jpg", "", "album.jpg isn't a file, so it isn't handed to another application", K::Invalid},
        {dir_ / "looks-like.jpg", "",
         "looks-like.jpg points at " + fs::canonical(pdf).string() + ", which isn't a file type Kelvara Zorva reads",
         K::Unsupported},
    };
    for (const Case& c : cases) {
        const auto answer = open_path::openable(c.path.string(), c.display_name);
        ASSERT_FALSE(answer) << c.path;
        EXPECT_EQ(answer.error().message, c.message);
        EXPECT_EQ(answer.error().kind, c.kind) << c.message;
    }
}

TEST_F(Openable, LinkToAPhotoIsAnsweredUnresolved) {
    const auto photo = file("real.nef");
    fs::create_symlink(photo, dir_ / "link.NEF");
    EXPECT_EQ(open_path::openable((dir_ / "link.NEF").string(), ""), (dir_ / "link.NEF").string());
}

TEST_F(Openable, RelativePathBecomesAbsoluteAgainstTheCurrentFolder) {
    file("rel.png");
    const auto old = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before the answer is
    // compared and other tests are not affected.
    fs::current_path(dir_);
    const auto answer = open_path::openable("rel.png", "");
    fs::current_path(old);
    EXPECT_EQ(answer, (dir_ / "rel.png").string());
}

}  // namespace
