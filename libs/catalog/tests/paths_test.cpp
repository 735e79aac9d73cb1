/*
 * Pins how folder paths are brought to one comparable form and how containment is decided from it.
 * Tables of literal paths go through folder_key and split_path first, then through the checks that
 * build on the same rules: key_within takes keys, while folder_within, folder_rest and
 * relative_within accept paths as written. trim_folder and in_folder work on the text itself,
 * without making keys. The last tests cover photo_in_root, which must agree with the key rules,
 * and path_text, which refuses invalid UTF-8. The tests share no state, and the table rows print
 * their input so that a failure names its row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/path_text.h"
#include "zorva/catalog/query/paths.h"

namespace zq = zorva::catalog::query;
using Parts = std::vector<std::string>;

namespace {

// Empty and "." parts vanish, and ".." removes the part before it: in
// "/Users/ann/./Photos/../Trip/" it cancels Photos. With nothing left to cancel, ".." is dropped
// below a root but kept in a relative path, so "a/../../b" becomes "../b". A server and share act
// as a root, so "//nas/pics/../2024/" cannot climb out of pics. Only the drive letter is
// lower-cased.
TEST(FolderKey, OneFormForEachFolder) {
    struct Case {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"/Users/ann/./Photos/../Trip/", "/Users/ann/Trip"},
        {"/Users/ann/Trip", "/Users/ann/Trip"},
        {"/Users//ann///Trip//", "/Users/ann/Trip"},
        {"./Trip/2024", "Trip/2024"},
        {"Trip/./2024/.", "Trip/2024"},
        {".", ""},
        {"a/../../b", "../b"},
        {"/../a", "/a"},  // nothing above the root
        {"/", "/"},
        {"//", "/"},
        {"///a", "/a"},
        {"", ""},
        {"C:\\Photos\\2024\\", "c:/Photos/2024"},
        {"C:", "c:/"},
        {"c:relative\\x", "c:/relative/x"},
        {"\\\\nas\\pics\\2024", "//nas/pics/2024"},
        {"//nas/pics/../2024/", "//nas/pics/2024"},
        {"\\\\?\\C:\\x", "c:/x"},
        {"\\\\?\\UNC\\nas\\pics\\x", "//nas/pics/x"},
        {"\\\\.\\D:\\y", "d:/y"},
        {"/Photos/Trip", "/Photos/Trip"},
        {"/photos/trip", "/photos/trip"},  // case is kept: these are two folders
        {"/Fotos/\u00c4rger/\u65e5\u672c/", "/Fotos/\u00c4rger/\u65e5\u672c"},
        {"\u00e9:/x", "\u00e9:/x"},  // not a drive letter
        {"/a/\xff/b", "/a/\xff/b"},  // bytes pass through untouched
    };
    for (const auto& c : cases) EXPECT_EQ(zq::folder_key(c.path), c.key) << c.path;
}

TEST(SplitPath, RootPartsAndFolding) {
    // The members are the root, the remaining parts, and whether the path is rooted. The flag
    // folds the drive letter alone: "C:" becomes "c:" in the next line, while B keeps its case.
    EXPECT_EQ(zq::split_path("C:\\A\\..\\B", false), (zq::SplitPath{"C:", {"B"}, true}));
    EXPECT_EQ(zq::split_path("C:\\A\\..\\B", true), (zq::SplitPath{"c:", {"B"}, true}));
    // A server without a share still gives a rooted path, with an empty share after the slash and
    // no parts.
    EXPECT_EQ(zq::split_path("\\\\nas", true), (zq::SplitPath{"//nas/", {}, true}));
    EXPECT_EQ(zq::split_path("../../x", true), (zq::SplitPath{"", {"..", "..", "x"}, false}));
    // A device prefix with nothing behind it reduces to the empty relative path, not to a root.
    EXPECT_EQ(zq::split_path("\\\\?\\", true), (zq::SplitPath{"", {}, false}));
}

// A container holds itself and what lies below it, matched at part boundaries: "/a/bc" starts with
// "/a/b" but is not within it. Trailing slashes on either side do not matter, and an empty
// container holds nothing.
TEST(KeyWithin, ContainerAndBelow) {
    struct Case {
        const char* key;
        const char* container;
        bool expected;
    };
    const Case cases[] = {
        {"/a/bc", "/a/b", false},   {"/a/b/", "/a/b", true},     {"/a/b", "/a/b/", true},
        {"/a/b/c", "/a/b", true},   {"/a/b", "/a/b/c", false},   {"/a", "", false},
        {"/x/y", "/", true},        {"/a/b", "/a/b///", true},   {"/A/b", "/a", false},
        {"/\u00c4rger/x", "/\u00c4rger", true}, {"c:/x", "c:/", true}, {"relative/x", "relative", true},
        {"relative", "/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zq::key_within(c.key, c.container), c.expected) << c.key << " in " << c.container;
}

// Both arguments are turned into keys first, so dots, doubled slashes, backslashes and drive case
// do not affect the answer.
TEST(FolderWithin, ComparesKeysOfBoth) {
    EXPECT_TRUE(zq::folder_within("/a/./b//c.jpg", "/a/b/"));
    EXPECT_TRUE(zq::folder_within("C:\\Photos\\x.jpg", "c:/Photos"));
    EXPECT_FALSE(zq::folder_within("/ab/c.jpg", "/a"));
    EXPECT_FALSE(zq::folder_within("/a/c.jpg", ""));
}

TEST(FolderRest, PartsBelowTheRoot) {
    struct Case {
        const char* path;
        const char* root;
        // Three outcomes are kept apart: parts for a path below the root, an empty list for the
        // root itself, and none for a path outside it.
        std::optional<Parts> rest;
    };
    const std::optional<Parts> none;
    const Case cases[] = {
        {"/a/b/c.jpg", "/a", Parts{"b", "c.jpg"}},
        {"/a/./b//c.jpg", "/a/", Parts{"b", "c.jpg"}},
        {"/a/b/../c/x.jpg", "/a/c", Parts{"x.jpg"}},
        {"/a", "/a", Parts{}},
        {"/a/", "/a//", Parts{}},
        {"/ab/c", "/a", none},
        {"/a/b", "", none},
        {"C:\\Photos\\Trip\\x.jpg", "c:/Photos", Parts{"Trip", "x.jpg"}},
        {"C:\\Photos\\x.jpg", "c:/photos", none},  // case matters below the drive
        {"\\\\nas\\pics\\2024\\x.jpg", "//nas/pics", Parts{"2024", "x.jpg"}},
        {"/Fotos/\u00c4rger/b.jpg", "/Fotos/\u00c4rger", Parts{"b.jpg"}},
        {"../a/b", "../a", Parts{"b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(zq::folder_rest(c.path, c.root), c.rest) << c.path << " in " << c.root;
}

TEST(RelativeWithin, JoinsTheRest) {
    EXPECT_EQ(zq::relative_within("/a/b/c.jpg", "/a"), "b/c.jpg");
    // The rest is joined with forward slashes even where the path was written with backslashes.
    EXPECT_EQ(zq::relative_within("C:\\a\\b\\c.jpg", "C:/a"), "b/c.jpg");
    // The root itself gives an empty text; only a path outside gives none, as the next line
    // checks.
    EXPECT_EQ(zq::relative_within("/a", "/a/"), "");
    EXPECT_EQ(zq::relative_within("/b/c.jpg", "/a"), std::nullopt);
}

// Trailing slashes of either kind are cut until only a root would be damaged: "C:\\\\" stops at
// "C:\\" and "///" at "/". Nothing else is rewritten, so "C:" stays as it is, where folder_key
// makes "c:/" of it.
TEST(TrimFolder, KeepsRoots) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b/", "/a/b"}, {"/a/b\\/", "/a/b"}, {"/a", "/a"}, {"/", "/"},       {"///", "/"},
        {"\\\\", "\\"},    {"C:\\", "C:\\"},     {"C:\\\\", "C:\\"}, {"C:", "C:"}, {"", ""},
        {"C:/x//", "C:/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(zq::trim_folder(c.text), c.expected) << c.text;
}

TEST(InFolder, ComparesStoredTexts) {
    struct Case {
        const char* path;
        const char* folder;
        // When false, the file must sit directly in the folder; when true, any depth below counts.
        bool subfolders;
        bool expected;
    };
    const Case cases[] = {
        {"/a/b/c.jpg", "/a/", false, false},
        {"/a/b.jpg", "/a", false, true},
        {"/a/b/c.jpg", "/a", true, true},
        {"/a/", "/a", true, false},
        {"/a/b.jpg", "/a/", false, true},
        {"/ab.jpg", "/a", false, false},
        {"/x.jpg", "/", false, true},
        {"/x/y.jpg", "/", false, false},
        {"C:\\a\\b.jpg", "C:\\a\\", false, true},
        {"C:\\a\\b\\c.jpg", "C:\\a", false, false},
        {"/A/b.jpg", "/a", false, false},  // no folding
        {"/a/./b.jpg", "/a", false, false},  // no key making
        {"/a/b.jpg", "", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zq::in_folder(c.path, c.folder, c.subfolders), c.expected)
            << c.path << " in " << c.folder << (c.subfolders ? " with subfolders" : "");
}

// Clean absolute sources take a shortcut that must give the same answers as the full
// test; the table mixes both kinds against the same roots.
TEST(PhotoInRoot, SameAnswerOnBothPaths) {
    struct Case {
        std::optional<std::string_view> source;
        bool local;
        const char* root;
        bool expected;
    };
    // Being the root is not being in it: "/a/b/c.jpg" under itself is false, unlike in key_within.
    // "/a/b/../c.jpg" begins with "/a/b" yet resolves to "/a/c.jpg", so a bare prefix comparison
    // would answer wrongly. ".hidden" only starts with a dot and is an ordinary part. A local
    // photo or one without a source is in no root.
    const Case cases[] = {
        {"/a/b/c.jpg", false, "/a", true},      {"/a/b/c.jpg", false, "/a/", true},
        {"/a/b/c.jpg", false, "/a/b", true},    {"/a/b/c.jpg", false, "/a/b/c.jpg", false},
        {"/a/bc.jpg", false, "/a/b", false},    {"/x.jpg", false, "/", true},
        {"/a/b/c.jpg", false, "", false},       {"/a/b/c.jpg", true, "/a", false},
        {std::nullopt, false, "/a", false},     {"/a/./b/c.jpg", false, "/a/b", true},
        {"/a/b/../c.jpg", false, "/a/b", false}, {"/a//b/c.jpg", false, "/a/b", true},
        {"/a/b/c.jpg/", false, "/a/b/c.jpg", false}, {"C:\\a\\b.jpg", false, "c:/a", true},
        {"c.jpg", false, "/", false},            {"dir/c.jpg", false, "dir", true},
        {"/a/.hidden/c.jpg", false, "/a", true}, {"/a/b.jpg", false, "/a//", true},
        {"/A/b.jpg", false, "/a", false},
    };
    // One row has no source, so it is tested before being printed; dereferencing an empty optional
    // is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(zq::photo_in_root(c.source, c.local, c.root), c.expected)
            << (c.source ? std::string(*c.source) : "(none)") << " under " << c.root;
}

TEST(PathText, RefusesBytesThatAreNotUtf8) {
    EXPECT_EQ(zorva::catalog::path_text("/Fotos/\u00c4rger/x.jpg").value(), "/Fotos/\u00c4rger/x.jpg");
    // The \xe9 is a lead byte with no continuation and \xff never occurs in UTF-8, but \xc3\xa9
    // between them is a valid character. The message must escape the two bad bytes and leave the
    // good one readable.
    const auto bad = zorva::catalog::path_text("/Fotos/caf\xe9/\xc3\xa9\xff.jpg");
    // Asserted rather than expected, because error() may only be read from a failed result.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(),
              "the file path \"/Fotos/caf\\xE9/\u00e9\\xFF.jpg\" is not valid UTF-8 text; "
              "rename the file or folder to add it to the library");
    // The bytes have the shape of a three-byte sequence and would decode to U+D800, which UTF-8
    // does not allow.
    EXPECT_FALSE(zorva::catalog::path_text("/a/\xed\xa0\x80"));  // an encoded surrogate
}

}  // namespace
