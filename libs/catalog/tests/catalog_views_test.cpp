/*
 * Checks what is worked out from a catalog rather than stored in it: keyword lists and trees,
 * capture groups, date runs, people, and plans for forgetting local photos. The tests fill a
 * catalog through ops, ask free functions for a view and compare it with values worked out by hand
 * or by a second route. Where a function returns ops instead of a view, the test applies them
 * itself, keeps the inverses and checks that these lead back to the copy taken at the start. The
 * order of steps counts, as later ops change what earlier checks relied on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "keyword_library.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/list_text.h"
#include "zorva/catalog/local/forget.h"
#include "zorva/catalog/query/people.h"
#include "zorva/catalog/stacks/capture_groups.h"

namespace {

namespace kw = zorva::catalog::keywords;
namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
namespace ops = zorva::catalog::ops;
using zorva_test::CatalogFixture;

using zorva_test::keyword_list_fixture;

TEST(CatalogKeywordList, FixtureImportsAndExportsByteForByte) {
    CatalogFixture f;
    // Kept from before the import, to be compared with the catalog after the undo at the end.
    const zc::Catalog empty = f.catalog;
    const std::string text = keyword_list_fixture();
    ASSERT_FALSE(text.empty());
    // The byte order mark is put in front here to check that the parser skips it. The export is
    // compared with the text without it, so none is written back.
    auto entries = kw::parse_keyword_list("\xEF\xBB\xBF" + text);
    ASSERT_TRUE(entries) << entries.error().message();
    auto import = kw::import_keywords_ops(f.catalog, *entries);
    // The catalog starts empty, so every entry is new and counts as added.
    EXPECT_EQ(import.added, entries->size());
    auto inverse = f.catalog.apply(import.batch);
    ASSERT_TRUE(inverse) << inverse.error().message();

    const auto file = kw::keyword_list_text(f.catalog);
    EXPECT_EQ(file.text, text);
    EXPECT_TRUE(file.unwritable.empty());
    auto again = kw::parse_keyword_list(file.text);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *entries);
    // Importing what is already there yields no ops at all, so a second import leaves nothing to
    // apply or undo.
    EXPECT_TRUE(kw::import_keywords_ops(f.catalog, *again).batch.ops.empty());

    ASSERT_TRUE(f.catalog.apply(*inverse));
    EXPECT_TRUE(f.catalog == empty);
}

TEST(CatalogKeywordViews, TreeCountsAndLookups) {
    CatalogFixture f;
    // The photo has two keywords below Animals and the parent itself in lower case. It still
    // counts once for Animals, whose path keeps the capital.
    f.photo(1, {"Animals|Dog", "Animals|Cat", "animals"});
    // Marked as deleted, so its Dog keyword adds nothing to the counts: Animals stays at 1.
    f.photo(2, {"Animals|Dog"}, [](zm::Photo& p) { p.deleted = true; });
    // Listed without being on any photo, so it appears in the tree with a count of 0, ahead of the
    // other two children.
    f.listed("Animals|Bird");
    const auto tree = kw::keyword_tree(f.catalog);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].path, "Animals");
    EXPECT_EQ(tree[0].count, 1u);
    ASSERT_EQ(tree[0].children.size(), 3u);
    EXPECT_EQ(tree[0].children[0].count, 0u);  // Bird
    EXPECT_EQ(kw::keywords(f.catalog).size(), 3u);
    EXPECT_EQ(kw::keyword_path(f.catalog, "animals|dog"), "Animals|Dog");
    EXPECT_EQ(kw::listed_path(f.catalog, "ANIMALS|BIRD"), "Animals|Bird");
    EXPECT_EQ(kw::keyword_suggestions(f.catalog, {}, "ca", 5), (std::vector<std::string>{"Animals|Cat"}));
}

TEST(CatalogGroupings, StacksDatesAndPeople) {
    CatalogFixture f;
    // Returns a function for the fixture to run on the new photo. It captures by value, as the
    // parameters are gone when it runs; the pointers stay valid because they point to string
    // literals.
    const auto shot = [](const char* captured, const char* shutter) {
        return [=](zm::Photo& p) {
            p.captured = captured;
            p.meta.shutter = shutter;
        };
    };
    f.photo(1, {}, shot("2024-05-17T10:00:00", "1/250"));
    f.photo(2, {}, shot("2024-05-17T10:00:01", "1/60"));
    // Dated a day before the others. The stack with photo 1 below is what ties it to them.
    f.photo(3, {}, shot("2024-05-16T10:00:02", "1/15"));
    f.photo(4, {}, shot("2024-05-17T10:00:02", "1/15"));
    f.photo(5, {}, shot("2024-05-17T10:00:03", "1/4"));
    f.apply(ops::AddStack{zm::Stack{zm::StackId{1}, {zm::PhotoId{3}, zm::PhotoId{1}}, false}});
    f.apply(ops::SetDeleted{zm::PhotoId{4}, true});

    const std::vector<zm::PhotoId> all = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{4},
                                          zm::PhotoId{5}};
    // Photos 3 and 1 come out together in stack order, although their own times are almost a day
    // apart. Photos 2 and 5 form the other set, and the trashed photo 4 is in neither.
    EXPECT_EQ(zc::stacks::bracket_sets(f.catalog, all),
              (std::vector<zc::stacks::Group>{{zm::PhotoId{3}, zm::PhotoId{1}}, {zm::PhotoId{2}, zm::PhotoId{5}}}));
    // The photos already in a stack are left out and so is the trashed one, which leaves 2 and 5,
    // two seconds apart.
    EXPECT_EQ(zc::stacks::auto_stack_groups(f.catalog, all, 60),
              (std::vector<zc::stacks::Group>{{zm::PhotoId{2}, zm::PhotoId{5}}}));

    const auto runs = zc::dates::date_runs(f.catalog, all, zc::query::SortKey::CaptureDate, zc::dates::GroupBy::Day);
    ASSERT_EQ(runs.size(), 1u);  // photo 3 takes the day of photo 1, met first
    EXPECT_EQ(runs[0].count, 5u);
    EXPECT_EQ(zc::dates::date_groups(f.catalog).at(0).count, 4u);

    const zorva::meta::Region anna{{0, 0, 0.5, 0.5}, zorva::meta::RegionKind::face(), "Anna", std::nullopt};
    // The new Meta has nothing but the region filled in and takes the place of the one holding the
    // shutter time, so this must come after the bracket checks.
    f.apply(ops::SetMeta{zm::PhotoId{2}, [&] {
                             zm::Meta m;
                             m.regions = {anna};
                             return m;
                         }()});
    f.apply(ops::SetMeta{zm::PhotoId{4}, [&] {
                             zm::Meta m;
                             m.regions = {{anna.rect, anna.kind, "Bob", std::nullopt}};
                             return m;
                         }()});
    zc::query::Filter only_bob;
    // The filter asks for Bob and yet Anna is listed: the chosen person doesn't narrow the list of
    // people, or picking one name would hide the rest.
    only_bob.person = "Bob";
    const auto people = zc::query::people_in(f.catalog, only_bob);
    ASSERT_EQ(people.size(), 1u);  // Bob is only on a trashed photo
    EXPECT_EQ(people[0].name, "Anna");
    EXPECT_EQ(zc::query::people(f.catalog), people);
}

// The catalog's date runs, walking or through its query index, find each photo of the list
// however its ids were handed out: from 1 with none missing, with gaps (photos removed),
// starting late, beside an id it doesn't hold; the runs are those of finding each photo in the
// catalog one at a time.
TEST(CatalogDateRuns, FindEveryPhotoWhateverItsIds) {
    // The ids within a layout must rise, as the last one plus 1 is used below as an id the catalog
    // doesn't hold.
    const std::vector<std::pair<const char*, std::vector<std::uint64_t>>> layouts{
        {"from 1, none missing", {1, 2, 3, 4, 5, 6}},
        {"gaps", {1, 2, 5, 6, 9, 40}},
        {"starting late", {7, 8, 9, 10}},
        {"one photo", {3}},
    };
    // The dates are dealt out in turn and not in order of time. Six photos listed newest first
    // read 2023, 18 May, 17 May and then the same again, so each day turns up twice with others in
    // between.
    const std::vector<std::string> days{"2024-05-17T10:00:00", "2024-05-18T09:00:00", "2023-01-02T00:00:00"};
    for (const auto& [name, ids] : layouts) {
        SCOPED_TRACE(name);
        zc::Catalog catalog;
        std::vector<zm::PhotoId> listed;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            zm::Photo p = zm::Photo::create(zm::PhotoId{ids[i]}, zm::Source::file("/p/" + std::to_string(ids[i]) + ".jpg"),
                                            std::to_string(ids[i]) + ".jpg", "JPG", 10, 10, "2025-01-01T00:00:00");
            p.captured = days[i % days.size()];
            ASSERT_TRUE(catalog.apply(ops::AddPhoto{std::move(p)}));
            listed.insert(listed.begin(), zm::PhotoId{ids[i]});  // newest first, as the grid shows them
        }
        listed.push_back(zm::PhotoId{ids.back() + 1});  // not held: no date
        // No stacks are added to this catalog, so answering with none matches what the catalog
        // itself would say.
        auto stack_of = [](zm::PhotoId) -> std::optional<zm::StackId> { return std::nullopt; };
        // Looks up one photo at a time by id, which is the plain route the catalog's own date runs
        // are compared with.
        auto find = [&](zm::PhotoId id) { return catalog.find_photo(id); };
        // The pass without the index has to come first, since the index stays once it has been
        // built. The assertion below makes sure each pass really takes the route it is meant to.
        for (const bool indexed : {false, true}) {
            if (indexed) catalog.build_query_index();
            ASSERT_EQ(catalog.query_index_ready(), indexed);
            for (const auto group : {zc::dates::GroupBy::Day, zc::dates::GroupBy::Year})
                EXPECT_EQ(zc::dates::date_runs(catalog, listed, zc::query::SortKey::CaptureDate, group),
                          zc::dates::date_runs(find, stack_of, listed, zc::query::SortKey::CaptureDate, group));
        }
    }
}

TEST(CatalogForgetLocal, BatchesApplyAndUndo) {
    CatalogFixture f;
    // Enough photos that forgetting them takes more than one op, which the count of ops below
    // depends on.
    for (std::uint64_t id = 1; id <= 4500; ++id)
        f.photo(id, {}, [](zm::Photo& p) {
            p.local = true;
            p.source = zm::Source::file("/browse/" + p.file_name);
        });
    f.photo(4501, {}, [](zm::Photo& p) {
        p.local = true;
        p.source = zm::Source::file("/fresh/x.jpg");
    });
    // Stamped with a closing slash and looked up below without one, so both spellings must lead to
    // the same folder.
    f.apply(ops::SetBrowsed{"/browse/", std::string("2024-01-01T00:00:00")});
    f.apply(ops::SetBrowsed{"/empty", std::string("2024-01-01T00:00:00")});
    const zc::Catalog before = f.catalog;
    EXPECT_EQ(zc::local::last_browsed(f.catalog, "/browse"), "2024-01-01T00:00:00");

    // Stands for a photo that is in use elsewhere; it makes the plan 4499 photos instead of 4500
    // and gives kept_in_use its 1.
    auto keep = [](const zm::Photo& p) { return p.id.value == 7; };
    // From 1 January to 1 March 2024 is 60 days, more than the 30 allowed, so the photos in
    // /browse go. The folder /fresh has no stamp yet, so it gets one now and its photo stays;
    // /empty has a stamp but no photos, so its stamp is dropped.
    auto plan = zc::local::forget_local_plan(f.catalog, "2024-03-01T00:00:00", 30, keep);
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(plan->forget.size(), 4499u);
    EXPECT_EQ(plan->kept_in_use, 1u);
    EXPECT_EQ(plan->stamp, (std::vector<std::string>{"/fresh"}));
    EXPECT_EQ(plan->unstamp, (std::vector<std::string>{"/empty"}));
    const auto list = plan->ops();
    // The 4499 photos are spread over three ops, with one more for the new stamp and one for the
    // dropped one.
    ASSERT_EQ(list.size(), 1u + 3u + 1u);
    std::vector<zc::Op> inverses;
    for (const auto& op : list) {
        auto inverse = f.catalog.apply(op);
        ASSERT_TRUE(inverse) << inverse.error().message();
        inverses.push_back(std::move(*inverse));
    }
    // Photo 7, which was kept, and photo 4501 in /fresh are left.
    EXPECT_EQ(f.catalog.photos().size(), 2u);
    EXPECT_EQ(zc::local::last_browsed(f.catalog, "/fresh"), "2024-03-01T00:00:00");
    EXPECT_EQ(zc::local::last_browsed(f.catalog, "/empty"), std::nullopt);
    // The inverses run last to first, because each one undoes the state its own op left behind.
    for (auto it = inverses.rbegin(); it != inverses.rend(); ++it) ASSERT_TRUE(f.catalog.apply(*it));
    EXPECT_TRUE(f.catalog == before);

    // The first two are local photos and the last is in no catalog, so it drops out without an
    // error. Unlike the plan, this call takes no date and no test for use.
    const std::vector<zm::PhotoId> ids = {zm::PhotoId{3}, zm::PhotoId{4501}, zm::PhotoId{9999}};
    auto now = zc::local::forgettable_local(f.catalog, ids);
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, (std::vector<zm::PhotoId>{zm::PhotoId{3}, zm::PhotoId{4501}}));
}

}  // namespace
