#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "shared_tools.h"
#include "zorva/engine/import.h"
#include "zorva/engine/open_path.h"

namespace {

namespace fs = std::filesystem;
namespace open_path = zorva::engine::open_path;

TEST(ImportTypes, The36PhotoExtensionsInAnyCase) {
    for (const char* name : {"a.jpg", "a.JPEG", "b.Cr3", "c.NEF", "d.heic", "e.3fr", "f.x3f", "dir.v2/g.dng", "h.tar.TIF"})
        EXPECT_TRUE(zorva::engine::import::is_supported(name)) << name;
    for (const char* name : {"notes.txt", "jpg", ".jpg", "a.", "a.jpg.pdf", "a.mov", "raw"})
        EXPECT_FALSE(zorva::engine::import::is_supported(name)) << name;
}

// The test on a path's text takes the extension the path itself has, whatever the text.
TEST(ImportTypes, APathsTextIsJudgedAsThePath) {
    const auto by_path = [](const char* text) {
        std::string ext = fs::path(text).extension().native();
        if (ext.size() < 2) return false;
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
        std::ofstream(dir_ / name) << "x";
        return dir_ / name;
    }
    zorva_test::TempDir temp_;
    fs::path dir_ = temp_.path();
};

TEST_F(Openable, PhotoFileIsAnsweredWithItsPath) {
    const auto raw = file("IMG_0001.CR3");
    EXPECT_EQ(open_path::openable(raw.string(), "IMG_0001.CR3"), raw.string());
}

TEST_F(Openable, RefusalsNameTheFile) {
    const auto text = file("notes.txt");
    EXPECT_EQ(open_path::openable(text.string(), "").error(),
              "notes.txt isn't one of the file types Kelvara Zorva reads, so it isn't handed to another application");
    EXPECT_EQ(open_path::openable(text.string(), "  My Notes \t").error(),
              "My Notes isn't one of the file types Kelvara Zorva reads, so it isn't handed to another application");

    const auto gone = dir_ / "deleted.jpg";
    EXPECT_EQ(open_path::openable(gone.string(), "deleted.jpg").error(),
              "the original is missing: " + gone.string() + " (No such file or directory)");

    fs::create_directories(dir_ / "album.jpg");
    EXPECT_EQ(open_path::openable((dir_ / "album.jpg").string(), "").error(),
              "album.jpg isn't a file, so it isn't handed to another application");

    const auto pdf = file("document.pdf");
    fs::create_symlink(pdf, dir_ / "looks-like.jpg");
    EXPECT_EQ(open_path::openable((dir_ / "looks-like.jpg").string(), "").error(),
              "looks-like.jpg points at " + fs::canonical(pdf).string() + ", which isn't a file type Kelvara Zorva reads");
}

TEST_F(Openable, LinkToAPhotoIsAnsweredUnresolved) {
    const auto photo = file("real.nef");
    fs::create_symlink(photo, dir_ / "link.NEF");
    EXPECT_EQ(open_path::openable((dir_ / "link.NEF").string(), ""), (dir_ / "link.NEF").string());
}

TEST_F(Openable, RelativePathBecomesAbsoluteAgainstTheCurrentFolder) {
    file("rel.png");
    const auto old = fs::current_path();
    fs::current_path(dir_);
    const auto answer = open_path::openable("rel.png", "");
    fs::current_path(old);
    EXPECT_EQ(answer, (dir_ / "rel.png").string());
}

}  // namespace
