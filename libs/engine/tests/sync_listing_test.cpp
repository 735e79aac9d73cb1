// What a folder scan's listing can tell about a path without asking the disk, and where it
// must say unknown: other letter case, unusual or reserved names, untrusted folders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/engine/files/sync_listing.h"

namespace sync_listing {
namespace {

using zorva::engine::walk::EntryKind;
using zorva::engine::walk::Listed;
namespace zs = zorva::engine::sync;

// An answer holds one of three things: unknown, absent, or the kind of a listed entry. The last
// return is there for a value outside the three kinds.
std::string shown(const zs::Answer& a) {
    if (std::holds_alternative<zs::Unknown>(a)) return "unknown";
    if (std::holds_alternative<zs::Absent>(a)) return "absent";
    switch (std::get<EntryKind>(a)) {
        case EntryKind::File: return "file";
        case EntryKind::Dir: return "folder";
        case EntryKind::Other: return "other";
    }
    return "?";
}

TEST(SyncListing, AnswersFromTheListingOnlyWhereItCanTell) {
    zs::Listing listing;
    // The last argument says whether the listing is complete. The reserved name in /f doesn't
    // spoil the folder: b.jpg, not listed, is still answered as absent.
    listing.note("/f", {{"img_1.jpg", EntryKind::File}, {"a.jpg", EntryKind::File}, {"sub", EntryKind::Dir},
                        {"link.jpg", EntryKind::Other}, {"CON.jpg", EntryKind::File}},
                 true);
    // One listed name outside ASCII is enough to make unlisted names of this folder unknown, since
    // the disk may hold the same name in another spelling.
    listing.note("/f/sub", {{"caf\xC3\xA9.jpg", EntryKind::File}}, true);
    // An incomplete listing can confirm a.jpg but can't rule out b.jpg.
    listing.note("/cut", {{"a.jpg", EntryKind::File}}, false);
    listing.note("/bytes", {{"bad\xFF.jpg", EntryKind::File}}, true);
    // Absent is the strict answer: the folder must be listed in full, with names that can be
    // compared, and the asked name must be plain, not reserved and not a listed one in other
    // letter case. So com1 is unknown with any extension, "con .txt" too despite its space, while
    // com10 and console are ordinary names. A path without a folder or a file name is unknown as
    // well.
    const struct {
        const char* path;
        const char* want;
    } cases[] = {
        {"/f/a.jpg", "file"},
        {"/f/b.jpg", "absent"},
        {"/f/IMG_1.JPG", "unknown"},  // may be img_1.jpg on a volume that ignores case
        {"/f/sub", "folder"},
        {"/f/link.jpg", "other"},
        {"/f/CON.jpg", "unknown"},  // reserved names are asked even when listed
        {"/f/con .txt", "unknown"},
        {"/f/com1.raw", "unknown"},
        {"/f/LPT9.raw", "unknown"},
        {"/f/com\xC2\xB2.raw", "unknown"},
        {"/f/com10.raw", "absent"},
        {"/f/console.jpg", "absent"},
        {"/f/comx.raw", "absent"},
        {"/f/   .jpg", "absent"},
        {"/f/a~1.jpg", "unknown"},
        {"/f/a:b.jpg", "unknown"},
        {"/f/ends.", "unknown"},
        {"/f/ends ", "unknown"},
        {"/f/caf\xC3\xA9.jpg", "unknown"},
        {"/f/sub/caf\xC3\xA9.jpg", "file"},  // listed names still answer in an untrusted folder
        {"/f/sub/other.jpg", "unknown"},
        {"/cut/a.jpg", "file"},
        {"/cut/b.jpg", "unknown"},
        {"/bytes/b.jpg", "unknown"},
        {"/bad\xFF/a.jpg", "unknown"},
        {"/g/a.jpg", "unknown"},
        {"/f/", "unknown"},
        {"a.jpg", "unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(listing.kind(c.path)), c.want) << c.path;
    // Asking about /g or another folder that was never noted adds none.
    EXPECT_EQ(listing.folders(), 4u);
}

TEST(SyncListing, ALaterListingOfAFolderReplacesTheEarlierOne) {
    zs::Listing listing;
    listing.note("/f", {{"a.jpg", EntryKind::File}}, true);
    listing.note("/f", {{"b.jpg", EntryKind::File}}, false);
    // Merged listings would still say "file". It isn't "absent" either, because the listing that
    // replaced the first is incomplete.
    EXPECT_EQ(shown(listing.kind("/f/a.jpg")), "unknown");
    EXPECT_EQ(shown(listing.kind("/f/b.jpg")), "file");
    EXPECT_EQ(listing.folders(), 1u);
}

// A photo b.CR3 may have its sidecar as b.xmp or b.CR3.xmp. Either one listed, in whatever letter
// case, makes the answer false, and so does a folder that holds the name.
TEST(SyncListing, NoSidecarOnlyWhereEveryNameTheSearchTriesIsAbsent) {
    zs::Listing listing;
    listing.note("/f",
                 {{"a.jpg", EntryKind::File},     {"b.CR3", EntryKind::File},      {"B.XMP", EntryKind::File},
                  {"c.jpg", EntryKind::File},     {"c.JPG.Xmp", EntryKind::File},  {"d.jpg", EntryKind::File},
                  {"d.xmp", EntryKind::Dir},      {"CON.jpg", EntryKind::File},    {"e.tar.jpg", EntryKind::File},
                  {"e.tar.xmp", EntryKind::File}, {".hidden", EntryKind::File},    {".hidden.xmp", EntryKind::File},
                  {"noext", EntryKind::File},     {"f.jpg", EntryKind::File},      {"f.jpg.bak", EntryKind::File}},
                 true);
    listing.note("/cut", {{"a.jpg", EntryKind::File}}, false);
    listing.note("/u", {{"a.jpg", EntryKind::File}, {"caf\xC3\xA9.jpg", EntryKind::File}}, true);
    // False covers both "there may be one" and "can't tell", as in a cut listing or for a name
    // that isn't plain. The photo itself need not be listed: gone.jpg is true because neither of
    // its sidecar names is there. f.jpg.bak is no sidecar name, so f.jpg is true too.
    const struct {
        const char* photo;
        bool none;
    } cases[] = {
        {"/f/a.jpg", true},      {"/f/b.CR3", false},     // the stem form in another case
        {"/f/c.jpg", false},     {"/f/d.jpg", false},     // the full form; a folder of the name
        {"/f/CON.jpg", false},   {"/f/e.tar.jpg", false}, // a reserved name; the stem keeps its inner dot
        {"/f/.hidden", false},   {"/f/noext", true},      {"/f/f.jpg", true},
        {"/f/gone.jpg", true},   {"/cut/a.jpg", false},   {"/u/a.jpg", false},
        {"/f/a~1.jpg", false},   {"/nowhere/a.jpg", false}, {"a.jpg", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listing.no_sidecar(c.photo), c.none) << c.photo;
        // Where it says none, every name the sidecar search would try answers absent.
        if (!listing.no_sidecar(c.photo)) continue;
        // Both naming preferences are tried, so that the answer holds whichever one the user has
        // set.
        for (const auto preferred : {zorva::engine::SidecarNaming::Stem, zorva::engine::SidecarNaming::Full}) {
            auto candidates = zorva::engine::sidecar::sidecar_candidates(c.photo, preferred);
            while (auto at = candidates.next()) EXPECT_EQ(shown(listing.kind(*at)), "absent") << *at;
        }
    }
}

// Stems are compared without regard to case: b.jpg and B.CR3 share one. Files that aren't photos
// don't count, so f.txt takes nothing from f.txt.jpg, whose stem is "f.txt".
TEST(SyncListing, ALoneStemIsOneNoOtherListedPhotoFileShares) {
    zs::Listing listing;
    listing.note("/f",
                 {{"a.jpg", EntryKind::File},     {"b.jpg", EntryKind::File},     {"B.CR3", EntryKind::File},
                  {"c.jpg", EntryKind::File},     {"c.xmp", EntryKind::File},     {"d.JPG", EntryKind::File},
                  {"d.jpg", EntryKind::File},     {"e.tar.jpg", EntryKind::File}, {"e.tar.png", EntryKind::File},
                  {"e.jpg", EntryKind::File},     {"f.txt", EntryKind::File},     {"f.txt.jpg", EntryKind::File}},
                 true);
    listing.note("/cut", {{"a.jpg", EntryKind::File}}, false);
    // An incomplete or unknown folder gives false, since a file that shares the stem could be
    // there unseen.
    const struct {
        const char* photo;
        bool lone;
    } cases[] = {
        {"/f/a.jpg", true},       {"/f/b.jpg", false},      // a raw of the stem in another case
        {"/f/c.jpg", true},       {"/f/d.jpg", true},       // a sidecar claims no stem; one name in two cases
        {"/f/e.tar.jpg", false},  {"/f/e.jpg", true},       // inner dots stay in the stem
        {"/f/f.txt.jpg", true},   {"/f/z.jpg", true},       // not listed and no photo shares its stem
        {"/f/b.png", false},      {"/f/a~1.jpg", false},    // another name of the stem; not plain
        {"/cut/a.jpg", false},    {"/nowhere/a.jpg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(listing.lone_stem(c.photo), c.lone) << c.photo;
}

TEST(SyncListing, ANameListedTwiceKeepsItsLastKindAndLongNamesAreSearchedForInFull) {
    zs::Listing listing;
    // The two photo names agree in their first 300 characters and differ just in the "y" after
    // them. A search that cut long names short would give the second photo the first one's
    // sidecar.
    const std::string long_name(300, 'x');
    listing.note("/f",
                 {{"a.jpg", EntryKind::Other}, {"a.jpg", EntryKind::File}, {long_name + ".jpg", EntryKind::File},
                  {long_name + ".XMP", EntryKind::File}, {long_name + "y.jpg", EntryKind::File}},
                 true);
    // The later entry wins: the name was first listed as Other.
    EXPECT_EQ(shown(listing.kind("/f/a.jpg")), "file");
    // The sidecar is listed with its extension in capitals, so this also checks that case is
    // ignored in a long name.
    EXPECT_FALSE(listing.no_sidecar("/f/" + long_name + ".jpg"));
    EXPECT_TRUE(listing.no_sidecar("/f/" + long_name + "y.jpg"));
}

TEST(SyncListing, PlainNames) {
    // A leading dot is fine, a trailing dot or space is not. An unlisted name that fails this test
    // can't be called absent, because the disk might know the file under a different spelling.
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"IMG_1.JPG", true}, {"", false},      {"caf\xC3\xA9.jpg", false}, {"a:b", false},
        {"IMG~1.JPG", false}, {"trail.", false}, {"trail ", false},        {".hidden", true},
    };
    for (const auto& c : cases) EXPECT_EQ(zs::plain_name(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace sync_listing
