// The automatic import's listing of its folder: regular files only, named in valid UTF-8.

#include "zorva/engine/library/auto_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "shared_tools.h"

namespace {

namespace fs = std::filesystem;
using zorva::engine::library::list_auto_import_folder;
using Listing = std::vector<std::pair<std::string, std::uint64_t>>;

void write(const fs::path& path, std::size_t bytes) { std::ofstream(path, std::ios::binary) << std::string(bytes, 'x'); }

TEST(AutoImportListing, RegularFilesOfTheFolderAloneWithTheirSizes) {
    zorva_test::TempDir dir;
    write(dir / "b.jpg", 10);
    write(dir / "a.cr3", 3);
    fs::create_directory(dir / "sub");
    write(dir / "sub" / "inner.jpg", 7);  // a subfolder is not looked into
    fs::create_symlink(dir / "a.cr3", dir / "link.cr3");  // a link to a file counts as the file
    fs::create_symlink(dir / "gone.jpg", dir / "dangling.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);  // never opened, never listed
    write(dir / "caf\xff.jpg", 5);
    const auto listed = list_auto_import_folder(dir.path());
    ASSERT_TRUE(listed) << listed.error();
    const std::string root = dir.path().string() + "/";
    EXPECT_EQ(*listed, (Listing{{root + "a.cr3", 3}, {root + "b.jpg", 10}, {root + "caf\xEF\xBF\xBD.jpg", 5},
                                {root + "link.cr3", 3}}));
}

TEST(AutoImportListing, AFolderThatCannotBeReadSaysWhy) {
    zorva_test::TempDir dir;
    const auto missing = list_auto_import_folder(dir / "nothing-here");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("nothing-here"), std::string::npos) << missing.error();
    write(dir / "file.jpg", 1);
    EXPECT_FALSE(list_auto_import_folder(dir / "file.jpg"));
    EXPECT_EQ(list_auto_import_folder(dir.path())->size(), 1u);
}

}  // namespace
