// Lightroom Classic catalog locations recognised in real folders, and refused by library
// opening with the catalog file named.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/engine/migrate/lightroom_folder.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace fs = std::filesystem;
namespace lf = zorva::engine::lightroom_folder;

// Checks which paths lightroom_catalog_at counts as catalog locations, which catalog file it names
// for them, and that opening or checking a library refuses such paths with a fixed message. Each
// test builds its own temporary folder with touch and make. The files hold a single byte, so
// answers can rest on names, places and file kinds but not on real catalog content. A table covers
// the ordinary layouts. Separate tests cover links, FIFOs, odd names and listings that fail or are
// cut short, the last two by passing in a replacement for the folder reader.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// What a case makes: names ending in "/" are folders, the others files.
void make(const fs::path& root, const std::vector<std::string>& entries) {
    // Parent folders come with the files, so "Lib/catalog.snap" needs no entry for "Lib/". In the
    // same way "Photos.lrcat/Inner.lrcat" makes a folder that is named like a catalog.
    for (const std::string& e : entries) {
        if (e.ends_with('/')) fs::create_directories(root / e);
        else touch(root / e);
    }
}

// The two answers are independent: a location can be a catalog's while no catalog file is found,
// which is is_catalog true with file empty. The name becomes part of the test's name, so it has to
// be unique and made of letters, digits and underscores.
struct FolderCase {
    const char* name;
    std::vector<std::string> entries;
    std::string asked;                // relative to the case's folder
    bool is_catalog;
    std::optional<std::string> file;  // relative to the case's folder
};

// A library's own catalog.snap or catalog.log outweighs any .lrcat beside it. A companion first
// looks for the catalog its own name points to: "Photos.lrcat-wal" gives Photos.lrcat although
// A.lrcat sorts earlier. Failing that, its folder is scanned and the first name in byte order
// wins, so "A" comes before "a" and "b". Backups, in any case, is the only plainly named subfolder
// answered from its parent; "Old" is not.
const FolderCase FOLDER_CASES[] = {
    {"library_with_a_catalog_inside", {"Lib/catalog.snap", "Lib/Old.lrcat"}, "Lib", false, std::nullopt},
    {"library_by_its_log", {"Lib/catalog.log", "Lib/Old.lrcat"}, "Lib", false, std::nullopt},
    {"catalog_file_any_case", {"Photos.LRCAT"}, "Photos.LRCAT", true, "Photos.LRCAT"},
    {"catalog_file_missing", {}, "Photos.lrcat", true, std::nullopt},
    {"bare_extension", {}, ".lrcat", true, std::nullopt},
    {"wal_beside_its_catalog", {"Photos.lrcat", "Photos.lrcat-wal", "A.lrcat"}, "Photos.lrcat-wal", true, "Photos.lrcat"},
    {"wal_beside_another_catalog", {"Other.lrcat", "Photos.lrcat-wal"}, "Photos.lrcat-wal", true, "Other.lrcat"},
    {"wal_alone", {"Photos.lrcat-wal"}, "Photos.lrcat-wal", true, std::nullopt},
    {"shm_any_case", {"Photos.lrcat", "Photos.LRCAT-SHM"}, "Photos.LRCAT-SHM", true, "Photos.lrcat"},
    {"journal", {"Photos.lrcat", "Photos.lrcat-journal"}, "Photos.lrcat-journal", true, "Photos.lrcat"},
    {"lock_file", {"Photos.lrcat", "Photos.lrcat.lock"}, "Photos.lrcat.lock", true, "Photos.lrcat"},
    {"companion_name_without_the_file", {"Photos.lrcat"}, "Photos.lrcat-wal", true, "Photos.lrcat"},
    {"data_folder", {"Photos.lrcat", "Photos.lrcat-data/"}, "Photos.lrcat-data", true, "Photos.lrcat"},
    {"data_folder_other_catalog", {"B.lrcat", "Photos.lrcat-data/"}, "Photos.lrcat-data", true, "B.lrcat"},
    {"data_folder_alone", {"Photos.lrcat-data/"}, "Photos.lrcat-data", true, std::nullopt},
    {"smart_previews", {"Photos.lrcat", "Photos Smart Previews.lrdata/"}, "Photos Smart Previews.lrdata", true, "Photos.lrcat"},
    {"previews_alone", {"Photos Previews.lrdata/"}, "Photos Previews.lrdata", true, std::nullopt},
    {"helper_bundle", {"Photos.lrcat", "Photos Helper.lrdata/"}, "Photos Helper.lrdata", true, "Photos.lrcat"},
    {"sync_bundle_any_case", {"Photos.lrcat", "Photos SYNC.LRDATA/"}, "Photos SYNC.LRDATA", true, "Photos.lrcat"},
    {"other_bundle", {"Y.lrcat", "Y.lrdata/"}, "Y.lrdata", true, "Y.lrcat"},
    // " Smart Previews" goes whole, not only " Previews".
    {"smart_previews_not_smart_catalog", {"Photos Smart.lrcat", "Photos.lrcat", "Photos Smart Previews.lrdata/"},
     "Photos Smart Previews.lrdata", true, "Photos.lrcat"},
    {"first_catalog_by_bytes", {"Cat/b.lrcat", "Cat/A.lrcat", "Cat/a.lrcat"}, "Cat", true, "Cat/A.lrcat"},
    {"folder_named_like_a_catalog", {"Photos.lrcat/Inner.lrcat"}, "Photos.lrcat", true, "Photos.lrcat/Inner.lrcat"},
    {"folder_named_like_a_catalog_empty", {"Photos.lrcat/"}, "Photos.lrcat", false, std::nullopt},
    {"catalog_folder_as_a_folder_with_separator", {"Cat/Main.lrcat"}, "Cat/", true, "Cat/Main.lrcat"},
    {"a_folder_in_the_catalog_folder", {"Main.lrcat", "Old/"}, "Old", false, std::nullopt},
    {"backups", {"Main.lrcat", "Backups/"}, "Backups", true, "Main.lrcat"},
    {"backups_upper_case", {"Main.lrcat", "BACKUPS/"}, "BACKUPS", true, "Main.lrcat"},
    {"backups_lower_case", {"Main.lrcat", "backups/"}, "backups", true, "Main.lrcat"},
    {"subfolders_not_searched", {"Backups/2024/Main.lrcat"}, "Backups", false, std::nullopt},
    {"backups_without_a_catalog", {"Backups/"}, "Backups", false, std::nullopt},
    {"plain_photos", {"Trip/a.jpg", "Trip/b.cr3", "Trip/lrcat"}, "Trip", false, std::nullopt},
    {"not_a_catalog_file", {"notes.txt"}, "notes.txt", false, std::nullopt},
    {"missing_plain_path", {}, "Nothing", false, std::nullopt},
};

class LightroomFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(LightroomFolder, AnswersForThePath) {
    const FolderCase& c = GetParam();
    zorva_test::TempDir dir;
    make(dir.path(), c.entries);
    // The asked path is joined as written, so "Cat/" keeps its trailing separator. The expected
    // file is still Cat/Main.lrcat, without a doubled separator mattering, because paths are
    // compared element by element.
    const auto at = lf::lightroom_catalog_at(dir.path() / c.asked);
    EXPECT_EQ(at.is_catalog, c.is_catalog);
    EXPECT_EQ(at.file, c.file ? std::optional(dir.path() / *c.file) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, LightroomFolder, testing::ValuesIn(FOLDER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LightroomFolderOnDisk, LinksFifosAndNamesThatAreNotText) {
    zorva_test::TempDir dir;
    const fs::path d = dir.path();
    touch(d / "real/Main.lrcat");
    // A link to a catalog is followed.
    fs::create_symlink(d / "real/Main.lrcat", d / "Linked.lrcat");
    // The link is followed to see that it leads to a regular file, but the answer names the link's
    // own path and not real/Main.lrcat. The same holds below for a file reached through a linked
    // folder.
    EXPECT_EQ(lf::lightroom_catalog_at(d / "Linked.lrcat"), (lf::CatalogAt{true, d / "Linked.lrcat"}));
    fs::create_directory_symlink(d / "real", d / "linked-folder");
    EXPECT_EQ(lf::lightroom_catalog_at(d / "linked-folder"), (lf::CatalogAt{true, d / "linked-folder/Main.lrcat"}));
    // A FIFO is only looked at: a location without a catalog file, and nothing waits on it.
    fs::create_directory(d / "fifo");
    // Opening a FIFO for reading normally blocks until a writer turns up, so code that opened the
    // candidate would hang here instead of failing.
    ASSERT_EQ(::mkfifo((d / "fifo/Photos.lrcat").c_str(), 0600), 0);
    // Asked for directly, the name alone makes it a catalog location. Asked for through its
    // folder, a regular file is needed, and the answer is no.
    EXPECT_EQ(lf::lightroom_catalog_at(d / "fifo/Photos.lrcat"), (lf::CatalogAt{true, std::nullopt}));
    EXPECT_EQ(lf::lightroom_catalog_at(d / "fifo"), (lf::CatalogAt{false, std::nullopt})) << "not a regular file";
    // A companion whose name is not UTF-8 falls back to scanning its folder.
    touch(d / "bytes/Zed.lrcat");
    // The byte FF occurs nowhere in UTF-8. Ph\xff.lrcat does not exist either, so Zed.lrcat can
    // only come from the scan.
    touch(d / "bytes/Ph\xff.lrcat-wal");
    EXPECT_EQ(lf::lightroom_catalog_at(d / "bytes/Ph\xff.lrcat-wal"), (lf::CatalogAt{true, d / "bytes/Zed.lrcat"}));
    fs::create_directory(d / "bytes/Ph\xff Previews.lrdata");
    EXPECT_EQ(lf::lightroom_catalog_at(d / "bytes/Ph\xff Previews.lrdata"), (lf::CatalogAt{true, d / "bytes/Zed.lrcat"}));
    // A catalog whose own name is not UTF-8 is no candidate.
    touch(d / "only-bytes/\xfe.lrcat");
    // The folder's only .lrcat is skipped in the scan, which leaves nothing to recognise the
    // folder by.
    EXPECT_EQ(lf::lightroom_catalog_at(d / "only-bytes"), (lf::CatalogAt{false, std::nullopt}));
    // A relative companion without a folder before it.
    EXPECT_EQ(lf::lightroom_catalog_at("Nowhere.lrcat-wal"), (lf::CatalogAt{true, std::nullopt}));
}

TEST(LightroomFolderOnDisk, AFolderThatCannotBeListedGivesNothing) {
    zorva_test::TempDir dir;
    touch(dir.path() / "Cat/Main.lrcat");
    // Stands in for a folder that cannot be read: it reports no entry and returns false, so what
    // is still found was found without a listing.
    const lf::ListFolder refused = [](const fs::path&, std::size_t, const std::function<void(std::string_view)>&) {
        return false;
    };
    // Main.lrcat is really there, but a plain folder name is judged by its listing alone, so a
    // refused listing means no catalog.
    EXPECT_EQ(lf::lightroom_catalog_at(dir.path() / "Cat", refused), (lf::CatalogAt{false, std::nullopt}));
    EXPECT_EQ(lf::lightroom_catalog_at(dir.path() / "Cat/Main.lrcat-wal", refused), (lf::CatalogAt{true, dir.path() / "Cat/Main.lrcat"}))
        << "the companion's own catalog needs no listing";
    // Gone.lrcat does not exist and the scan that would offer Main.lrcat is refused. The suffix
    // still marks the path as a catalog's.
    EXPECT_EQ(lf::lightroom_catalog_at(dir.path() / "Cat/Gone.lrcat-wal", refused), (lf::CatalogAt{true, std::nullopt}));
    if (::geteuid() != 0) {  // root lists any folder
        // The same refusal from the real file system, through the default reader. Root is left out
        // because permission bits do not stop it.
        fs::permissions(dir.path() / "Cat", fs::perms::none);
        EXPECT_EQ(lf::lightroom_catalog_at(dir.path() / "Cat"), (lf::CatalogAt{false, std::nullopt}));
        // Access has to be given back, or the folder could not be emptied afterwards. The check
        // above is an EXPECT, so a failure there does not skip this line.
        fs::permissions(dir.path() / "Cat", fs::perms::owner_all);
    }
}

TEST(LightroomFolderOnDisk, OnlyTheFirstTenThousandEntriesAreRead) {
    zorva_test::TempDir dir;
    touch(dir.path() / "Cat/Main.lrcat");
    std::size_t asked = 0;
    // Names exactly as many photos as it is asked for and never Main.lrcat, which does exist on
    // disk. The name handed to the callback is a temporary string, so the view is valid only
    // during that call and a name to be kept must be copied.
    const lf::ListFolder many = [&](const fs::path&, std::size_t limit, const std::function<void(std::string_view)>& entry) {
        asked = limit;
        for (std::size_t i = 0; i < limit; ++i) entry("photo" + std::to_string(i) + ".jpg");
        return true;
    };
    EXPECT_EQ(lf::find_lrcat(dir.path() / "Cat", many), std::nullopt) << "Main.lrcat lies beyond what is read";
    // Pins the number passed to the reader. Without it the check above would pass for any limit,
    // since the replacement never names a catalog.
    EXPECT_EQ(asked, 10'000u);
}

TEST(StripSuffixNocase, CutsOnCharacterBoundaries) {
    // Only the comparison ignores case; what remains keeps its capitals.
    EXPECT_EQ(lf::strip_suffix_nocase("Photos.LRCAT-WAL", "-wal"), "Photos.LRCAT");
    // A text shorter than the suffix gives no value, which differs from the empty suffix below:
    // that one matches and returns the text whole.
    EXPECT_EQ(lf::strip_suffix_nocase("x", "-wal"), std::nullopt);
    EXPECT_EQ(lf::strip_suffix_nocase("abc", ""), "abc");
    // U+00E9 is C3 A9: a suffix starting with its second byte does not cut the character.
    EXPECT_EQ(lf::strip_suffix_nocase("caf\xc3\xa9", "\xa9"), std::nullopt);
    // The counterpart to the refused cut: the suffix covers both bytes of the character, so the
    // cut falls on a boundary and "caf" remains.
    EXPECT_EQ(lf::strip_suffix_nocase("caf\xc3\xa9", "\xc3\xa9"), "caf");
}

// Opening and checking a library refuse every catalog location, naming the catalog file
// when there is one.
TEST(LightroomFolderOnDisk, LibraryOpeningRefusesCatalogLocations) {
    zorva_test::TempDir dir;
    const fs::path d = dir.path();
    // Three kinds of place are made: a catalog folder with its companions, a library that merely
    // holds an .lrcat file, and a previews bundle with no catalog beside it.
    make(d, {"Cat/Main.lrcat", "Cat/Main.lrcat-wal", "Cat/Main Previews.lrdata/", "Cat/Backups/", "Lib/catalog.snap",
             "Lib/Old.lrcat", "Bare Previews.lrdata/"});
    // The text is compared as a whole, so any change to the wording, the menu arrow or the
    // ellipsis must be made here too.
    const std::string tail =
        " is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara Zorva library with File "
        "\u25b8 Import Lightroom Catalog\u2026";
    const std::string file = " (" + (d / "Cat/Main.lrcat").string() + ")";
    struct Row {
        fs::path asked;
        std::string text;
    };
    // The first five paths lead to the same Main.lrcat and end with its path in brackets. The last
    // two have no catalog file to name, so their message stops after the menu hint.
    const Row rows[] = {
        {d / "Cat", (d / "Cat").string() + tail + file},
        {d / "Cat/Main.lrcat", (d / "Cat/Main.lrcat").string() + tail + file},
        {d / "Cat/Main.lrcat-wal", (d / "Cat/Main.lrcat-wal").string() + tail + file},
        {d / "Cat/Main Previews.lrdata", (d / "Cat/Main Previews.lrdata").string() + tail + file},
        {d / "Cat/Backups", (d / "Cat/Backups").string() + tail + file},
        {d / "Bare Previews.lrdata", (d / "Bare Previews.lrdata").string() + tail},
        {d / "New.lrcat", (d / "New.lrcat").string() + tail},
    };
    for (const Row& row : rows) {
        // A new session for each row keeps one refusal from affecting the next.
        zorva::engine::Session s;
        const auto checked = zorva::engine::LibraryStatus{s}.check_library(row.asked);
        ASSERT_FALSE(checked) << row.asked;
        EXPECT_EQ(checked.error().message(), row.text);
        // Opening must refuse with the same text as checking, so a user is told the same thing on
        // both ways in.
        const auto opened = zorva::engine::LibraryFiles{s}.open_library(row.asked, false);
        ASSERT_FALSE(opened) << row.asked;
        EXPECT_EQ(opened.error().message(), row.text);
    }
    // New.lrcat was asked for without existing, so the refusal has to come before opening creates
    // a folder or file there.
    EXPECT_FALSE(fs::exists(d / "New.lrcat")) << "nothing made";
    zorva::engine::Session s;
    // The opposite case: catalog.snap marks Lib as a library, and Old.lrcat inside it must not
    // turn it into a catalog location.
    EXPECT_TRUE(zorva::engine::LibraryStatus{s}.check_library(d / "Lib")) << "a library holding an .lrcat file is a library";
}

}  // namespace
