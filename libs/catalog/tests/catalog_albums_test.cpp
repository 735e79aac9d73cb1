// The album tree, album membership and the album tallies.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "catalog_samples.h"
#include "zorva/catalog/tally/album_tally.h"

namespace zorva_test {
namespace {

using zorva::catalog::tally::AlbumTally;
using zorva::catalog::tally::Members;

// The input order is kept, so comparing the result with a list of names checks the order of the
// albums as well as which ones came back.
std::vector<std::string> names(const std::vector<const zm::Album*>& albums) {
    std::vector<std::string> out;
    for (const auto* a : albums) out.push_back(a->name);
    return out;
}

TEST(CatalogAlbums, SiblingOrder) {
    zc::Catalog c;
    must_apply(c, zo::AddAlbum{folder_album(1, "Trips")});
    must_apply(c, zo::AddAlbum{plain_album(2, "b")});
    must_apply(c, zo::AddAlbum{folder_album(3, "archive")});
    must_apply(c, zo::AddAlbum{plain_album(4, "A")});
    must_apply(c, zo::AddAlbum{plain_album(5, "caf\u00e9", {}, 1)});
    must_apply(c, zo::AddAlbum{plain_album(6, "Caf\u00e9", {}, 1)});
    // Folders lead, then the other albums, each group by name without regard to case: "archive"
    // precedes "Trips", although a capital T sorts before a small a as a byte.
    EXPECT_EQ(names(c.album_children(std::nullopt)), (std::vector<std::string>{"archive", "Trips", "A", "b"}));
    // The two names differ only in case, so they tie, and album 5 comes before album 6.
    EXPECT_EQ(names(c.album_children(zm::AlbumId{1})), (std::vector<std::string>{"caf\u00e9", "Caf\u00e9"}));
    EXPECT_FALSE(c.album_children_are_ordered(std::nullopt));
    // Album 4 is a plain album with no children, which answers false as well.
    EXPECT_FALSE(c.album_children_are_ordered(zm::AlbumId{4}));

    must_apply(c, zo::SetAlbumOrder{zm::AlbumId{4}, 2});
    must_apply(c, zo::SetAlbumOrder{zm::AlbumId{2}, 1});
    // Order 1 puts b in front of A, which has order 2, reversing the order by name. The folders
    // were given no order and still lead.
    EXPECT_EQ(names(c.album_children(std::nullopt)), (std::vector<std::string>{"archive", "Trips", "b", "A"}));
    EXPECT_TRUE(c.album_children_are_ordered(std::nullopt));
    const auto tree = c.album_children_by_parent();
    EXPECT_EQ(names(tree.at(std::nullopt)), names(c.album_children(std::nullopt)));
    EXPECT_EQ(names(tree.at(zm::AlbumId{1})), names(c.album_children(zm::AlbumId{1})));
    // A folder without children has no entry in the tree, so look for the key before reading it
    // with at().
    EXPECT_FALSE(tree.contains(zm::AlbumId{3}));
}

TEST(CatalogAlbums, QuickCollectionAndReach) {
    zc::Catalog c;
    zm::Album q3 = plain_album(3, "q");
    q3.quick = true;
    zm::Album q7 = plain_album(7, "q");
    q7.quick = true;
    must_apply(c, zo::AddAlbum{q7});
    EXPECT_EQ(c.quick_collection(), zm::AlbumId{7});
    must_apply(c, zo::AddAlbum{q3});
    // With two quick albums the lower id wins, whichever was added first: 7 is the answer until 3
    // arrives.
    EXPECT_EQ(c.quick_collection(), zm::AlbumId{3});

    // Smart albums 10 -> 11 -> 12 -> 10 through album rules.
    const auto rule_to = [](std::uint64_t target, nlohmann::json value) {
        zorva::catalog::query::Filter f;
        zorva::catalog::rules::RuleSet set;
        set.rules.push_back(zorva::catalog::rules::Rule{zorva::catalog::rules::Rule::Field{"album", "is", value}});
        f.rule_set = set;
        (void)target;
        return f;
    };
    for (auto [id, to] : {std::pair{10, 11}, std::pair{11, 12}, std::pair{12, 10}}) {
        zm::Album a = plain_album(id, "s");
        // Album 11 names its target as the text "12", the others as numbers. The loop closes only
        // if both forms are read as album ids.
        a.smart = rule_to(to, id == 11 ? nlohmann::json("12") : nlohmann::json(to));
        must_apply(c, zo::AddAlbum{a});
    }
    // An album reaches itself only through a path that leads back to it, here 10 to 11 to 12 to
    // 10. Album 3 has no rules, so it does not reach itself below.
    EXPECT_TRUE(c.album_reaches(zm::AlbumId{10}, zm::AlbumId{10}));
    EXPECT_TRUE(c.album_reaches(zm::AlbumId{11}, zm::AlbumId{10}));
    EXPECT_FALSE(c.album_reaches(zm::AlbumId{3}, zm::AlbumId{3}));
    EXPECT_FALSE(c.album_reaches(zm::AlbumId{10}, zm::AlbumId{3}));
}

TEST(CatalogAlbums, SelfIncludingFiltersAndSmartAlbumProblems) {
    zc::Catalog c;
    must_apply(c, zo::AddAlbum{plain_album(3, "plain")});
    // Smart albums 10 -> 11 -> 12 -> 10 through album rules; 20 names itself in its album term.
    const auto album_rule = [](std::uint64_t to) {
        zorva::catalog::query::Filter f;
        zorva::catalog::rules::RuleSet set;
        set.rules.push_back(zorva::catalog::rules::Rule{zorva::catalog::rules::Rule::Field{"album", "is", to}});
        f.rule_set = set;
        return f;
    };
    for (auto [id, to] : {std::pair{10, 11}, std::pair{11, 12}, std::pair{12, 10}}) {
        zm::Album a = plain_album(id, "s");
        // AddAlbum accepts rules that name an album not yet added: 10 refers to 11 before 11
        // exists. The loop is complete once 12 is in.
        a.smart = album_rule(to);
        must_apply(c, zo::AddAlbum{a});
    }
    zm::Album self = plain_album(20, "self");
    self.smart = zorva::catalog::query::Filter{};
    // This reference sits in the filter's own album term instead of a rule, so the check has to
    // look in both places.
    self.smart->album = zm::AlbumId{20};
    must_apply(c, zo::AddAlbum{self});

    const auto filter_on = [](std::uint64_t album) {
        zorva::catalog::query::Filter f;
        f.album = zm::AlbumId{album};
        return f;
    };
    // The filter names one album and is checked on behalf of the album being edited, which is
    // empty when the filter belongs to no album.
    struct Case {
        std::uint64_t named;
        std::optional<std::uint64_t> editing;
        bool problem;
    };
    // Editing 12 to name 10 is a problem because 10 leads to 11 and on to 12. Naming 3 while
    // editing 3 is one even though 3 is plain. Album 10 loops by itself, but that does not matter
    // to album 3 or to a filter outside any album.
    for (const Case& k : {Case{20, 20, true}, Case{10, 12, true}, Case{12, 11, true}, Case{3, 3, true},
                          Case{3, 10, false}, Case{10, std::nullopt, false}, Case{10, 3, false}}) {
        const auto editing = k.editing ? std::optional{zm::AlbumId{*k.editing}} : std::nullopt;
        const auto p = c.album_filter_problem(filter_on(k.named), editing);
        ASSERT_EQ(p.has_value(), k.problem) << k.named;
        if (!p) continue;
        // The path is empty because the fault lies in the album term. A fault inside the rule set
        // gives the position of the rule, as with {0} further down.
        EXPECT_TRUE(p->path.empty());
        EXPECT_EQ(p->field, "album");
        EXPECT_EQ(p->code, 19);
        EXPECT_EQ(p->message, "its album filter (album " + std::to_string(k.named) + ") would make this album include itself");
    }

    EXPECT_TRUE(c.smart_album_problems(zm::AlbumId{3}).empty());   // not smart
    EXPECT_TRUE(c.smart_album_problems(zm::AlbumId{99}).empty());  // missing
    const auto own = c.smart_album_problems(zm::AlbumId{20});
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].message, "its album filter (album 20) would make this album include itself");
    const auto looped = c.smart_album_problems(zm::AlbumId{10});
    ASSERT_FALSE(looped.empty());
    EXPECT_EQ(looped[0].code, 19);
    // Album 10 has a single rule, at position 0, and that is the one leading into the loop.
    EXPECT_EQ(looped[0].path, std::vector<std::size_t>{0});
    EXPECT_EQ(c.album(zm::AlbumId{10})->smart, album_rule(11));  // the stored rules are not changed
}

TEST(CatalogAlbums, MembershipAndCounts) {
    zc::Catalog c = catalog_with_photos({1, 2, 3, 4});
    must_apply(c, zo::SetRating{zm::PhotoId{2}, 4});
    must_apply(c, zo::SetRating{zm::PhotoId{3}, 5});
    // The list is accepted as given, with photo 1 repeated and photo 9 not in the catalog.
    // Counting has to cope with both.
    must_apply(c, zo::AddAlbum{plain_album(1, "p", {zm::PhotoId{1}, zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{9}})});
    must_apply(c, zo::AddAlbum{smart_album(2, "s", 4)});
    must_apply(c, zo::SetDeleted{zm::PhotoId{2}, true});
    must_apply(c, zo::SetDeleted{zm::PhotoId{3}, true});

    const zm::Photo& deleted = *c.photo(zm::PhotoId{2});
    EXPECT_TRUE(c.album_contains(zm::AlbumId{1}, deleted));    // listed, though deleted
    EXPECT_FALSE(c.album_contains(zm::AlbumId{2}, deleted));   // smart albums never hold deleted photos
    EXPECT_FALSE(c.album_contains(zm::AlbumId{77}, deleted));
    EXPECT_EQ(c.albums_of(zm::PhotoId{2}), std::vector{zm::AlbumId{1}});
    EXPECT_EQ(c.album_count(zm::AlbumId{1}), 2u);  // photo 1 twice; 2 deleted; 9 gone
    // Photos 2 and 3 have the ratings the album asks for, but both are deleted.
    EXPECT_EQ(c.album_count(zm::AlbumId{2}), 0u);
    EXPECT_EQ(c.album_count(zm::AlbumId{77}), 0u);

    // The new list replaces the old one instead of adding to it, so photo 1 is out afterwards.
    must_apply(c, zo::SetAlbumPhotos{zm::AlbumId{1}, {zm::PhotoId{4}}});
    EXPECT_TRUE(c.album_contains(zm::AlbumId{1}, *c.photo(zm::PhotoId{4})));
    EXPECT_FALSE(c.album_contains(zm::AlbumId{1}, *c.photo(zm::PhotoId{1})));
    must_apply(c, zo::RemoveAlbum{zm::AlbumId{1}});
    EXPECT_FALSE(c.album_contains(zm::AlbumId{1}, *c.photo(zm::PhotoId{4})));
    EXPECT_TRUE(c.albums_of(zm::PhotoId{4}).empty());
}

TEST(CatalogAlbums, TalliesFollowEditsAndRebuildWhenTheyMust) {
    zc::Catalog c = catalog_with_photos({1, 2, 3, 4, 5});
    must_apply(c, zo::AddAlbum{plain_album(1, "p", {zm::PhotoId{1}, zm::PhotoId{2}})});
    must_apply(c, zo::AddAlbum{smart_album(2, "rated", 3)});
    AlbumTally t = AlbumTally::of(c);
    EXPECT_EQ(t.count(zm::AlbumId{1}), 2u);
    EXPECT_EQ(t.count(zm::AlbumId{2}), 0u);
    // update returns true when the tally could be brought forward from the change log and false
    // when it had to count everything again. The counts are right in both cases.
    EXPECT_TRUE(t.update(c));  // nothing changed

    must_apply(c, zo::SetRating{zm::PhotoId{4}, 3});
    EXPECT_TRUE(t.update(c));
    // The album asks for a rating of 3, and a photo rated exactly 3 counts.
    EXPECT_EQ(t.count(zm::AlbumId{2}), 1u);
    EXPECT_EQ(t.count(zm::AlbumId{1}), 2u);

    must_apply(c, zo::SetDeleted{zm::PhotoId{1}, true});
    EXPECT_TRUE(t.update(c));
    EXPECT_EQ(t.count(zm::AlbumId{1}), 1u);
    must_apply(c, zo::SetDeleted{zm::PhotoId{1}, false});
    EXPECT_TRUE(t.update(c));
    EXPECT_EQ(t.count(zm::AlbumId{1}), 2u);

    must_apply(c, zo::AddAlbum{plain_album(3, "new", {zm::PhotoId{5}})});
    // A new album can't be expressed as touched photos, so the tally is rebuilt, and that is how
    // album 3 gets its count.
    EXPECT_FALSE(t.update(c));
    EXPECT_EQ(t.count(zm::AlbumId{3}), 1u);

    zo::Batch many;
    // The ids cycle through 1 to 5, so the limit is tested against distinct photos, not
    // operations. All five end up rated 1, which empties album 2 for the steps below.
    for (std::uint64_t i = 0; i < AlbumTally::MAX_TOUCHED + 1; ++i) many.ops.push_back(zo::SetRating{zm::PhotoId{1 + i % 5}, 1});
    must_apply(c, many);
    EXPECT_TRUE(t.update(c));  // 257 touches of 5 photos is still 5 photos

    // A tally of one library is never brought forward from another.
    zc::Catalog other = c;
    // Reading a snapshot makes a separate library with its own stamps, while the plain copy above
    // still belongs to the library of c.
    zc::Catalog fresh = *zc::Catalog::from_snapshot(c.to_snapshot());
    for (int i = 0; i < 3; ++i) must_apply(fresh, zo::SetRating{zm::PhotoId{2}, 5});
    // Album 2 is empty in this library, so the count of 1 below can only come from a recount of
    // the other one.
    AlbumTally stale = AlbumTally::of(other);
    EXPECT_FALSE(stale.update(fresh));
    EXPECT_EQ(stale.count(zm::AlbumId{2}), 1u);  // photo 2 counted from the fresh catalog
}

TEST(CatalogAlbums, MemberSetsGoSparseForFarIds) {
    Members m;
    m.set(zm::PhotoId{5}, true);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_FALSE(m.is_sparse());
    m.set(zm::PhotoId{5}, true);
    m.set(zm::PhotoId{6}, false);
    // Clearing an id that is not held leaves the size alone, even for an id far beyond those
    // stored.
    m.set(zm::PhotoId{1'000'000}, false);
    EXPECT_EQ(m.size(), 1u);
    // One far id makes the set change its storage, and the members it already had must survive the
    // change.
    m.set(zm::PhotoId{100000}, true);
    EXPECT_TRUE(m.is_sparse());
    EXPECT_TRUE(m.contains(zm::PhotoId{5}));
    EXPECT_TRUE(m.contains(zm::PhotoId{100000}));
    EXPECT_EQ(m.size(), 2u);
    m.set(zm::PhotoId{5}, false);
    EXPECT_EQ(m.size(), 1u);

    Members dense;
    // The ids 0, 3, 6 up to 4998 make 1667 members. They lie close together for their number, so
    // the set stays dense.
    for (std::uint64_t id = 0; id < 5000; id += 3) dense.set(zm::PhotoId{id}, true);
    EXPECT_FALSE(dense.is_sparse());
    EXPECT_EQ(dense.size(), 1667u);
}

}  // namespace
}  // namespace zorva_test
