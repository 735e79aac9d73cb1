/*
 * Checks how a photo's sidecar gets its name: which names are searched and in what order, and
 * which of several photos sharing a stem may use the short name. Ownership is decided from two
 * sides, by the files on disk and by the photos in a catalog, and namings_in needs both to agree
 * before it gives a photo the stem name. The catalog side compares stems through stem_key, so the
 * tests of that key support the ownership tests. Small tables fix the rules, and random runs with
 * fixed seeds compare the faster code with a plain computation of the same answer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace sidecar_naming {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace sc = zorva::engine::sidecar;
using zorva::engine::SidecarNaming;

// Drains the candidates until next() gives nothing. Repeated names are kept, so the expectations
// see the exact sequence.
std::vector<std::string> all_candidates(const fs::path& photo, SidecarNaming preferred) {
    std::vector<std::string> out;
    sc::Candidates c = sc::sidecar_candidates(photo, preferred);
    while (auto at = c.next()) out.push_back(at->string());
    return out;
}

// Only the file's existence matters to these tests; the name serves as contents.
void touch(const fs::path& p) { zorva_test::write_text(p, p.filename().string()); }

// The test creates nothing under /p, so no sibling can claim the stem and both groups of names
// appear.
TEST(SidecarCandidates, NineNamesInSearchOrderUnderEitherPreference) {
    const std::vector<std::string> stem{"/p/IMG_1.xmp", "/p/IMG_1.XMP", "/p/IMG_1.Xmp"};
    // Each spelling of the photo's extension, first as it stands and then in the other case, takes
    // the three spellings of xmp: 2 x 3 names here, plus the 3 stem names, makes nine.
    const std::vector<std::string> full{"/p/IMG_1.CR3.xmp", "/p/IMG_1.CR3.XMP", "/p/IMG_1.CR3.Xmp",
                                        "/p/IMG_1.cr3.xmp", "/p/IMG_1.cr3.XMP", "/p/IMG_1.cr3.Xmp"};
    auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The preference only swaps the two groups; the order within each stays the same.
    EXPECT_EQ(all_candidates("/p/IMG_1.CR3", SidecarNaming::Stem), joined(stem, full));
    EXPECT_EQ(all_candidates("/p/IMG_1.CR3", SidecarNaming::Full), joined(full, stem));

    // A mixed-case extension gives both other spellings; none without an extension.
    EXPECT_EQ(all_candidates("/p/IMG_1.Cr3", SidecarNaming::Full),
              (std::vector<std::string>{"/p/IMG_1.Cr3.xmp", "/p/IMG_1.Cr3.XMP", "/p/IMG_1.Cr3.Xmp",
                                        "/p/IMG_1.cr3.xmp", "/p/IMG_1.cr3.XMP", "/p/IMG_1.cr3.Xmp",
                                        "/p/IMG_1.CR3.xmp", "/p/IMG_1.CR3.XMP", "/p/IMG_1.CR3.Xmp",
                                        "/p/IMG_1.xmp", "/p/IMG_1.XMP", "/p/IMG_1.Xmp"}));
    // Without an extension the full name and the stem name are the same, so the three names come
    // twice: the sequence is not cleared of duplicates.
    EXPECT_EQ(all_candidates("/p/IMG_1", SidecarNaming::Stem),
              (std::vector<std::string>{"/p/IMG_1.xmp", "/p/IMG_1.XMP", "/p/IMG_1.Xmp", "/p/IMG_1.xmp",
                                        "/p/IMG_1.XMP", "/p/IMG_1.Xmp"}));

    // This fixed set is smaller than the search: the stem names come first, and neither the Xmp
    // spelling nor the other case of the photo's extension is in it.
    EXPECT_EQ(sc::sidecar_names("/p/IMG_1.CR3"),
              (std::array<fs::path, 4>{"/p/IMG_1.xmp", "/p/IMG_1.XMP", "/p/IMG_1.CR3.xmp", "/p/IMG_1.CR3.XMP"}));
}

// The folder fills up step by step and each check depends on the files made before it, so the
// order of the steps matters.
TEST(SidecarCandidates, FindsTheFirstExistingAndNeverARawsStemFromAJpeg) {
    zorva_test::TempDir tmp;
    const fs::path raw = tmp / "IMG_1.CR3";
    const fs::path jpeg = tmp / "IMG_1.JPG";
    touch(raw);
    EXPECT_EQ(sc::find_sidecar(raw, SidecarNaming::Stem), std::nullopt);
    touch(tmp / "IMG_1.CR3.xmp");
    // The stem is preferred but no stem name exists yet, so the search goes on to the full names.
    EXPECT_EQ(sc::find_sidecar(raw, SidecarNaming::Stem), tmp / "IMG_1.CR3.xmp");
    touch(tmp / "IMG_1.XMP");
    // Both kinds exist from here on, and the preference alone decides which is found.
    EXPECT_EQ(sc::find_sidecar(raw, SidecarNaming::Stem), tmp / "IMG_1.XMP");
    EXPECT_EQ(sc::find_sidecar(raw, SidecarNaming::Full), tmp / "IMG_1.CR3.xmp");
    // A folder of that name is no sidecar.
    fs::create_directory(tmp / "IMG_1.xmp");
    // IMG_1.xmp comes earlier in the search than IMG_1.XMP, so the folder must be passed over
    // without ending the search.
    EXPECT_EQ(sc::find_sidecar(raw, SidecarNaming::Stem), tmp / "IMG_1.XMP");

    // The CR3 beside it owns the stem. The JPEG's candidates therefore hold no stem name at all,
    // although the stem is the preference asked for.
    touch(jpeg);
    for (const std::string& name : all_candidates(jpeg, SidecarNaming::Stem))
        EXPECT_FALSE(name.ends_with("IMG_1.xmp") || name.ends_with("IMG_1.XMP") || name.ends_with("IMG_1.Xmp"))
            << name;
    // IMG_1.XMP and IMG_1.CR3.xmp both exist, but they go with the raw and must not be found for
    // the JPEG.
    EXPECT_EQ(sc::find_sidecar(jpeg, SidecarNaming::Stem), std::nullopt);
}

TEST(StemClaim, RawFirstThenLowerCasedPathOnDisk) {
    // The files to create, the one asked about, and whether another of them takes the stem from
    // it.
    struct Row {
        const char* name;
        std::vector<const char*> files;
        const char* photo;
        bool claimed;
    };
    // Raws rank first, then the smaller lower-cased path: img_1.cr3 sorts before img_1.dng, so the
    // DNG loses. RWL does not count as a raw here, so img_1.jpg sorts before img_1.rwl and wins. A
    // name without an extension is a prefix of its siblings and sorts before them, yet still loses
    // to a raw. Siblings are found by trying extensions in lower or upper case, which is why
    // IMG_1.Cr3 goes unseen.
    const std::vector<Row> rows{
        {"alone", {"IMG_1.CR3"}, "IMG_1.CR3", false},
        {"jpeg_beside_raw", {"IMG_1.CR3", "IMG_1.JPG"}, "IMG_1.JPG", true},
        {"raw_beside_jpeg", {"IMG_1.CR3", "IMG_1.JPG"}, "IMG_1.CR3", false},
        {"heic_before_jpeg", {"IMG_1.HEIC", "IMG_1.JPG"}, "IMG_1.JPG", true},
        {"jpeg_after_heic", {"IMG_1.HEIC", "IMG_1.JPG"}, "IMG_1.HEIC", false},
        {"cr3_before_dng", {"IMG_1.CR3", "IMG_1.DNG"}, "IMG_1.DNG", true},
        {"cr3_owns_against_dng", {"IMG_1.CR3", "IMG_1.DNG"}, "IMG_1.CR3", false},
        {"lower_case_sibling", {"IMG_1.cr3", "IMG_1.JPG"}, "IMG_1.JPG", true},
        {"rwl_is_no_ranking_raw", {"IMG_1.RWL", "IMG_1.JPG"}, "IMG_1.RWL", true},
        {"own_extension_other_case", {"IMG_1.cr3", "IMG_1.CR3"}, "IMG_1.CR3", false},
        {"unsupported_sibling", {"IMG_1.txt", "IMG_1.JPG"}, "IMG_1.JPG", false},
        {"mixed_case_sibling_not_tried", {"IMG_1.Cr3", "IMG_1.JPG"}, "IMG_1.JPG", false},
        {"no_extension_loses_to_a_raw", {"IMG_1", "IMG_1.dng"}, "IMG_1", true},
        {"no_extension_is_a_prefix", {"IMG_1", "IMG_1.jpg"}, "IMG_1", false},
    };
    for (const Row& row : rows) {
        // A fresh folder for each row, or the files of one row would be siblings in the next.
        zorva_test::TempDir tmp;
        for (const char* f : row.files) touch(tmp / f);
        EXPECT_EQ(sc::stem_claimed_by_sibling((tmp / row.photo).string()), row.claimed) << row.name;
    }
    zorva_test::TempDir tmp;
    touch(tmp / "IMG_1.JPG");
    // As a file, this raw would take the stem from the JPEG.
    fs::create_directory(tmp / "IMG_1.CR3");  // a folder claims nothing
    EXPECT_FALSE(sc::stem_claimed_by_sibling((tmp / "IMG_1.JPG").string()));
}

// The kind is passed in and not derived from the path, since the catalog ranks by it. The format
// "X" and the 10 by 10 size are fillers.
zm::Photo photo(std::uint64_t id, const std::string& path, zm::MediaKind kind) {
    zm::Photo p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path), fs::path(path).filename().string(),
                                    "X", 10, 10, "2026-01-01T00:00:00");
    p.kind = kind;
    return p;
}

struct Library {
    zorva::catalog::Catalog catalog;
    // A failed ASSERT leaves only add; the test itself runs on.
    void add(zm::Photo p) { ASSERT_TRUE(catalog.apply(zo::AddPhoto{std::move(p)})); }
};

TEST(StemOwners, CatalogDecidesThenTheDisk) {
    zorva_test::TempDir tmp;
    const std::string dir = tmp.path().string();
    Library lib;
    // a/IMG_1.CR3 and a/img_1.jpg: one stem whatever the letter case; the raw owns it.
    lib.add(photo(1, dir + "/IMG_1.CR3", zm::MediaKind::Raw));
    lib.add(photo(2, dir + "/img_1.jpg", zm::MediaKind::Image));
    // IMG_2.RWL (raw) and IMG_2.JPG: the catalog gives the RWL, the disk then ranks the JPEG first.
    lib.add(photo(3, dir + "/IMG_2.RWL", zm::MediaKind::Raw));
    lib.add(photo(4, dir + "/IMG_2.JPG", zm::MediaKind::Image));
    // These are the only photo files created, so the disk can change the outcome for photos 3 and
    // 4 alone.
    for (const char* f : {"IMG_2.RWL", "IMG_2.JPG"}) touch(tmp / f);
    // A photo alone, a virtual copy of photo 1, and a demo photo without a file.
    lib.add(photo(5, dir + "/IMG_3.NEF", zm::MediaKind::Raw));
    // Has the path of photo 1 but is marked as its copy, so it does not count as another original
    // of that stem.
    zm::Photo copy = photo(6, dir + "/IMG_1.CR3", zm::MediaKind::Raw);
    copy.copy_of = zm::PhotoId{1};
    lib.add(copy);
    zm::Photo demo = photo(7, "", zm::MediaKind::Image);
    // Replaces the source made from an empty path, so the photo has no file and no stem.
    demo.source = zm::Source{};
    lib.add(demo);
    // Two images of one stem: the smaller lower-cased path wins, and with equal ones the smaller id.
    lib.add(photo(8, dir + "/b/X.png", zm::MediaKind::Image));
    // The key drops the "./", so this shares a stem with photo 8. The ranking uses the path as it
    // is: "/b/./x.jpg" sorts before "/b/x.png" because "." comes before "x", so photo 9 wins.
    lib.add(photo(9, dir + "/b/./X.jpg", zm::MediaKind::Image));
    lib.add(photo(10, dir + "/c/Y.jpg", zm::MediaKind::Image));
    // Lower-cased, this path equals that of photo 10, which leaves the id to decide.
    lib.add(photo(11, dir + "/c/y.JPG", zm::MediaKind::Image));

    // Id 99 is not in the catalog: it adds no stem and gets the preferred naming.
    const std::vector<zm::PhotoId> ids{zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3},  zm::PhotoId{4},
                                       zm::PhotoId{5}, zm::PhotoId{6}, zm::PhotoId{7},  zm::PhotoId{8},
                                       zm::PhotoId{9}, zm::PhotoId{10}, zm::PhotoId{11}, zm::PhotoId{99}};
    const sc::StemOwners owners = sc::StemOwners::among(lib.catalog, ids);
    // Only stems shared by two or more originals are held: IMG_1, IMG_2, b/X and c/Y. IMG_3
    // belongs to one photo, so asking for its owner gives nothing.
    EXPECT_EQ(owners.size(), 4u);
    EXPECT_EQ(owners.owner(sc::stem_key(dir + "/IMG_1.CR3")), zm::PhotoId{1});
    EXPECT_EQ(owners.owner(sc::stem_key(dir + "/IMG_2.jpg")), zm::PhotoId{3});
    EXPECT_EQ(owners.owner(sc::stem_key(dir + "/IMG_3.NEF")), std::nullopt);
    // No photo has the extension tif. The key replaces the extension, so any file name with that
    // stem finds the same owner.
    EXPECT_EQ(owners.owner(sc::stem_key(dir + "/b/X.tif")), zm::PhotoId{9});
    EXPECT_EQ(owners.owner(sc::stem_key(dir + "/c/Y.jpg")), zm::PhotoId{10});

    // In the order of ids. Photos 3 and 4 both get the full name: 4 loses in the catalog, and 3
    // wins there but loses on disk, where the JPEG ranks first. Photo 6 gets it as a copy. Photos
    // 5, 7 and 99 have no rival and keep the stem.
    const std::vector<SidecarNaming> expected{SidecarNaming::Stem, SidecarNaming::Full, SidecarNaming::Full,
                                              SidecarNaming::Full, SidecarNaming::Stem, SidecarNaming::Full,
                                              SidecarNaming::Stem, SidecarNaming::Full, SidecarNaming::Stem,
                                              SidecarNaming::Stem, SidecarNaming::Full, SidecarNaming::Stem};
    EXPECT_EQ(sc::namings_in(lib.catalog, SidecarNaming::Stem, ids), expected);
    EXPECT_EQ(sc::namings_in(lib.catalog, SidecarNaming::Full, ids),
              std::vector<SidecarNaming>(ids.size(), SidecarNaming::Full));
    // Asked about one photo only, the walk still counts every photo of its stem.
    EXPECT_EQ(sc::namings_in(lib.catalog, SidecarNaming::Stem, std::vector{zm::PhotoId{2}}),
              std::vector{SidecarNaming::Full});
    EXPECT_EQ(sc::StemOwners::among(lib.catalog, std::vector{zm::PhotoId{7}, zm::PhotoId{99}}).size(), 0u);
}

TEST(StemOwners, RandomCatalogsAgreeWithComparingEveryPairOfStems) {
    // Several folders and stems differ only in letter case or a doubled slash, so many of the
    // random paths meet in one key.
    const std::vector<std::string> folders{"/p", "/P", "/p/q", "/p//q", "/r"};
    const std::vector<std::string> stems{"IMG_1", "img_1", "IMG_2", "\xC3\x89t\xC3\xA9", "a.b"};
    const std::vector<std::string> extensions{".CR3", ".jpg", ".JPG", ".png", ""};
    // The seed is fixed, so a failing round comes back on the next run with the same library.
    std::mt19937 rng(20261229);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    for (int round = 0; round < 200; ++round) {
        Library lib;
        std::vector<zm::PhotoId> ids;
        const int n = std::uniform_int_distribution<int>(1, 30)(rng);
        for (int i = 1; i <= n; ++i) {
            const std::string path = pick(folders) + "/" + pick(stems) + pick(extensions);
            zm::Photo p = photo(i, path, rng() % 2 ? zm::MediaKind::Raw : zm::MediaKind::Image);
            // Copies point at photo 1, which the condition on i keeps an original.
            if (i > 1 && rng() % 5 == 0) p.copy_of = zm::PhotoId{1};
            lib.add(p);
            // About half the photos are asked about. The list may stay empty, and then no stem may
            // be held.
            if (rng() % 2) ids.push_back(zm::PhotoId{std::uint64_t(i)});
        }
        // Every photo against every other: the stems two or more originals share, each owned by
        // the first of raw before others, then lower-cased path, then id.
        std::map<std::string, std::vector<const zm::Photo*>> by_stem;
        // Groups the whole catalog and not just the ids asked about, since a rival counts even
        // when nobody asks for it.
        for (const auto& [id, p] : lib.catalog.photos())
            if (!p->copy_of) by_stem[sc::stem_key(p->source.as_file()->path)].push_back(p.get());
        std::set<std::string> wanted;
        // The stem of a copy is asked for as well, although the copy is not in the groups above.
        for (const auto id : ids) wanted.insert(sc::stem_key(lib.catalog.find_photo(id)->source.as_file()->path));
        std::size_t shared = 0;
        const sc::StemOwners owners = sc::StemOwners::among(lib.catalog, ids);
        for (const auto& stem : wanted) {
            // A stem known only from copies gets an empty group here, and so no owner.
            const auto& photos = by_stem[stem];
            std::optional<zm::PhotoId> owner;
            if (photos.size() >= 2) {
                ++shared;
                // The first element is false for a raw, and false sorts before true, so raws come
                // first. The id makes the order strict when two photos have the same path.
                const auto rank = [](const zm::Photo* p) {
                    return std::tuple(p->kind != zm::MediaKind::Raw, zorva::base::to_lower(p->source.as_file()->path),
                                      p->id);
                };
                owner = (*std::min_element(photos.begin(), photos.end(),
                                           [&](const auto* a, const auto* b) { return rank(a) < rank(b); }))->id;
            }
            ASSERT_EQ(owners.owner(stem), owner) << "round " << round << ": " << stem;
        }
        // The loop above checks only the stems asked for; the size shows that no others were held.
        ASSERT_EQ(owners.size(), shared) << "round " << round;
    }
}

// Path pieces a user's folders may hold, the awkward ones often.
std::string random_path(std::mt19937& rng) {
    // An empty piece doubles a slash, ".." may climb above the start, "\xff" is not valid UTF-8,
    // and some letters, such as "İ", can change their length in bytes when lower-cased.
    static const std::vector<std::string> pieces{"a", "B", "Photos", "IMG_1", "x.y", "..", ".", "",  "\\",
                                                 "é", "Ä", "ΣΑΣ", "İ", "ß", "DSC 7", "\xff", "日本", "C:"};
    static const std::vector<std::string> extensions{".CR3", ".jpg", ".Jpeg", "", ".", ".tar.gz", ".É", ".xmp"};
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 5), coin(0, 3);
    // One path in four starts out relative, unless its first piece is empty or a separator.
    std::string out = coin(rng) == 0 ? "" : "/";
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        out += pieces[piece(rng)];
        // Mixes both separators within one path, and sometimes doubles the slash.
        out += coin(rng) == 0 ? "\\" : "/";
        if (coin(rng) == 0) out += "/";
    }
    out += pieces[piece(rng)];
    out += extensions[std::uniform_int_distribution<std::size_t>(0, extensions.size() - 1)(rng)];
    return out;
}

TEST(StemKey, DirectBufferEqualsTheGeneralRule) {
    struct Row {
        const char* path;
        const char* key;
    };
    // The key is lower-cased beyond ASCII, has its backslashes turned into slashes and "." and
    // ".." resolved, and ends in .xmp in place of the extension or after a name without one.
    // "/a/b/../IMG_1.CR3" loses "b/.." and becomes "/a/img_1.xmp".
    const std::vector<Row> rows{
        {"/Photos/IMG_1.CR3", "/photos/img_1.xmp"},   {"/Photos//./IMG_1.jpg", "/photos/img_1.xmp"},
        {"C:\\Photos\\IMG_1.JPG", "c:/photos/img_1.xmp"}, {"/p/ÉTÉ.NEF", "/p/été.xmp"},
        {"rel/IMG_1", "rel/img_1.xmp"},               {"/a/b/../IMG_1.CR3", "/a/img_1.xmp"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(sc::stem_key(row.path), row.key) << row.path;
        // The text already there shows that the call replaces the buffer's contents and does not
        // append to them.
        std::string into = "left over";
        sc::stem_key_into(row.path, into);
        EXPECT_EQ(into, row.key) << row.path;
    }
    std::mt19937 rng(20261228);
    // One buffer serves all the rounds, so a short key following a longer one would show any
    // leftover tail.
    std::string into;
    for (int i = 0; i < 20000; ++i) {
        const std::string path = random_path(rng);
        sc::stem_key_into(path, into);
        ASSERT_EQ(into, sc::stem_key(path)) << path;
    }
}

TEST(XmpPrefs, ReadingAndWriting) {
    using zorva::engine::XmpPrefs;
    // An empty read means that the text must be refused as a whole.
    struct Row {
        const char* name;
        const char* text;
        std::optional<XmpPrefs> read;
    };
    // A missing key keeps its default, false or Stem, and an unknown key is ignored. An unknown
    // naming or a repeated key fails the whole read and does not fall back to a default.
    const std::vector<Row> rows{
        {"empty", "{}", XmpPrefs{false, SidecarNaming::Stem}},
        {"full", R"({"naming": "full"})", XmpPrefs{false, SidecarNaming::Full}},
        {"unknown_key_skipped", R"({"autoWrite": true, "colour": 3})", XmpPrefs{true, SidecarNaming::Stem}},
        {"other_naming", R"({"naming": "long"})", std::nullopt},
        {"key_twice", R"({"autoWrite": true, "autoWrite": false})", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto got = zorva::json::from_text<XmpPrefs>(row.text);
        // Must agree before the values are compared, since the expected one is dereferenced below.
        ASSERT_EQ(got.has_value(), row.read.has_value()) << row.name;
        if (got) {
            EXPECT_EQ(*got, *row.read) << row.name;
        }
    }
    // Compared as text, which also fixes the order of the keys and the absence of spaces.
    EXPECT_EQ(zorva::json::to_text(XmpPrefs{true, SidecarNaming::Full}), R"({"autoWrite":true,"naming":"full"})");
}

}  // namespace
}  // namespace sidecar_naming
