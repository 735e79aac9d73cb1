/*
 * Checks the functions that build keyword edits against one small fixed library. Each builder
 * reads a const catalog and returns either a batch of operations or an error, so nothing changes
 * until the test applies the batch. The table test then compares the photos' keywords and the
 * keyword list with the expected state, and applies the inverse that the first apply returned,
 * which must bring back the starting catalog. A second test pins the order of the operations
 * inside one batch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "zorva/catalog/keywords/edits.h"
#include "zorva/catalog/keywords/library.h"

namespace {

namespace kw = zorva::catalog::keywords;
namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
namespace ops = zorva::catalog::ops;
using zorva_test::CatalogFixture;
using Strings = std::vector<std::string>;

// The person flag doesn't show in the text form of the list, so an entry with it reads as a bare
// name there.
kw::KeywordInfo person() {
    kw::KeywordInfo i;
    i.person = true;
    return i;
}

// Passing true for inside gives the entry the " *" mark in the text form of the list, as in
// "Pets|Dog {Hound,canine} *".
kw::KeywordInfo synonyms(Strings s, bool inside = false) {
    kw::KeywordInfo i;
    i.synonyms = std::move(s);
    i.new_keywords_inside = inside;
    return i;
}

// The library every edit below starts from.
void library(CatalogFixture& f) {
    // The order of keywords within a photo matters, because the expected lists are compared as
    // vectors.
    f.photo(1, {"Animals|Dog", "Places|Paris"});
    // B and b are one keyword in two spellings. An edit that rewrites keyword paths also drops the
    // second one, even when it is about other keywords, so photo 2 turns up in many expectations
    // as {"B", "A|x"}.
    f.photo(2, {"B", "A|x", "b"});
    f.photo(3, {"Pets|Dog", "Dog"});
    // A deleted photo still takes part in edits: renaming animals changes its Animals|Dog|Puppy
    // too. AB only begins with the letter A and isn't below the keyword A, so an edit of A must
    // leave it alone.
    f.photo(4, {"Animals|Dog|Puppy", "AB"}, [](zm::Photo& p) { p.deleted = true; });
    f.photo(5, {"A", "a|B"}, [](zm::Photo& p) { p.local = true; });
    // The only photo with Gone is a deleted one. That doesn't count as use for the purge, which
    // removes Gone along with Unused|Deep.
    f.photo(6, {"Gone"}, [](zm::Photo& p) { p.deleted = true; });
    f.photo(7, {"Places|Rome"});
    // Places gets no list entry and is known only through photos 1, 4's neighbours aside, namely 1
    // and 7; creating PLACES is refused all the same.
    f.listed("Animals", synonyms({"Fauna"}));
    f.listed("Animals|Dog", synonyms({"Canine"}));
    // Its canine differs from the Canine of Animals|Dog only by case, so joining the two entries
    // must keep one of them. It also starts with the default-parent mark, which
    // set_default_parent_ops has to take away when it marks Places: two operations.
    f.listed("Pets|Dog", synonyms({"Hound", "canine"}, true));
    f.listed("Dog", person());
    f.listed("Gone");
    f.listed("Unused|Deep");
}

// What a successful edit leaves behind.
struct Expect {
    std::map<std::uint64_t, Strings> photos;  // keyword lists after the edit (others unchanged)
    Strings list;                             // the list after the edit
};

// The cases fill these fields by position, so a new field belongs at the end, with a default. For
// a refused case only the error is compared, and ops isn't looked at.
struct Case {
    std::string name;
    std::function<kw::Built(const zc::Catalog&)> build;
    std::optional<Expect> expect;  // none: refused
    std::string error = "";
    // Zero can't stand for "not set", because several cases expect exactly an empty batch.
    std::size_t ops = SIZE_MAX;  // when set, the batch's size
};

// The form f.list() gives: the path, then the synonyms in braces, then " *" for
// new_keywords_inside. Cases whose edit leaves the list alone reuse this value as their expected
// list.
const Strings START_LIST = {"Animals {Fauna}", "Animals|Dog {Canine}", "Dog", "Gone", "Pets|Dog {Hound,canine} *",
                            "Unused|Deep"};

// The table also fixes how names are matched: letter case and the spaces around a level don't
// count, and an existing keyword keeps the library's spelling. So " animals | Cat " becomes
// Animals|Cat, and moving Places|Rome under " animals " gives Animals|Rome.
TEST(KeywordEdits, ApplyGivesTheResultAndTheInverseRestores) {
    // Default attributes. Giving them to Places|Rome, which has no list entry, must not create
    // one, so that case expects no operations.
    const kw::KeywordInfo plain;
    const std::vector<Case> cases = {
        {"create under a known parent",
         [](const zc::Catalog& c) {
             // Photo 1 is named twice but must gain Animals|Cat only once.
             const zm::PhotoId ids[] = {zm::PhotoId{1}, zm::PhotoId{7}, zm::PhotoId{1}};
             return kw::create_keyword_ops(c, " animals | Cat ", kw::KeywordInfo{}, ids);
         },
         Expect{{{1, {"Animals|Dog", "Places|Paris", "Animals|Cat"}}, {7, {"Places|Rome", "Animals|Cat"}}},
                {"Animals {Fauna}", "Animals|Cat", "Animals|Dog {Canine}", "Dog", "Gone", "Pets|Dog {Hound,canine} *",
                 "Unused|Deep"}},
         "", 4},
        {"create an existing keyword", [](const zc::Catalog& c) { return kw::create_keyword_ops(c, "PLACES", {}, {}); },
         std::nullopt, "there is a keyword \u201CPLACES\u201D already"},
        {"create an empty keyword", [](const zc::Catalog& c) { return kw::create_keyword_ops(c, " | ", {}, {}); },
         std::nullopt, "invalid: keyword names can't be empty"},
        {"create on a missing photo",
         [](const zc::Catalog& c) {
             // One unknown id refuses the whole edit, although photo 1 exists; there is no partial
             // batch.
             const zm::PhotoId ids[] = {zm::PhotoId{1}, zm::PhotoId{99}};
             return kw::create_keyword_ops(c, "New", {}, ids);
         },
         std::nullopt, "no such photo PhotoId(99)"},
        {"rename a case only",
         [](const zc::Catalog& c) { return kw::rename_keyword_ops(c, "Dog", "dog"); },
         Expect{{{2, {"B", "A|x"}}, {3, {"Pets|Dog", "dog"}}}, {"Animals {Fauna}", "Animals|Dog {Canine}", "dog", "Gone",
                                              "Pets|Dog {Hound,canine} *", "Unused|Deep"}}},
        {"rename below itself", [](const zc::Catalog& c) { return kw::rename_keyword_ops(c, "A", "a|B"); },
         std::nullopt, "invalid: can't move a keyword below itself"},
        {"rename reaches deleted and local photos and cleans duplicates",
         [](const zc::Catalog& c) { return kw::rename_keyword_ops(c, "A", "Z"); },
         Expect{{{2, {"B", "Z|x"}}, {5, {"Z", "Z|B"}}}, START_LIST}},
        {"rename of an unknown keyword only cleans duplicates",
         [](const zc::Catalog& c) { return kw::rename_keyword_ops(c, "Nothing", "Else"); },
         Expect{{{2, {"B", "A|x"}}}, START_LIST}, "", 1},
        {"rename a subtree",
         [](const zc::Catalog& c) { return kw::rename_keyword_ops(c, "animals", "Fauna|Mammals"); },
         Expect{{{1, {"Fauna|Mammals|Dog", "Places|Paris"}}, {2, {"B", "A|x"}}, {4, {"Fauna|Mammals|Dog|Puppy", "AB"}}},
                {"Dog", "Fauna|Mammals {Fauna}", "Fauna|Mammals|Dog {Canine}", "Gone", "Pets|Dog {Hound,canine} *",
                 "Unused|Deep"}}},
        {"edit a name and attributes",
         [](const zc::Catalog& c) { return kw::edit_keyword_ops(c, "places|paris", " Lutetia ", person()); },
         Expect{{{1, {"Animals|Dog", "Places|Lutetia"}}, {2, {"B", "A|x"}}},
                {"Animals {Fauna}", "Animals|Dog {Canine}", "Dog", "Gone", "Pets|Dog {Hound,canine} *",
                 "Places|Lutetia", "Unused|Deep"}}},
        {"edit to a taken name", [](const zc::Catalog& c) { return kw::edit_keyword_ops(c, "Places|Paris", "Rome", {}); },
         std::nullopt, "there is a keyword \u201CPlaces|Rome\u201D already"},
        {"edit an unknown keyword", [](const zc::Catalog& c) { return kw::edit_keyword_ops(c, " x | y ", "z", {}); },
         std::nullopt, "invalid: no keyword \u201Cx|y\u201D"},
        {"edit to two levels", [](const zc::Catalog& c) { return kw::edit_keyword_ops(c, "Dog", "a|b", {}); },
         std::nullopt, "invalid: a keyword's name is one level, without \u201C|\u201D"},
        {"edit flags of an unlisted keyword to the defaults",
         [plain](const zc::Catalog& c) { return kw::edit_keyword_ops(c, "Places|Rome", "Rome", plain); },
         Expect{{}, START_LIST}, "", 0},
        {"edit with the stored attributes",
         [](const zc::Catalog& c) { return kw::edit_keyword_ops(c, "dog", "Dog", person()); }, Expect{{}, START_LIST},
         "", 0},
        {"edit keeps the default-parent mark elsewhere",
         [](const zc::Catalog& c) { return kw::edit_keyword_ops(c, "Gone", "Gone", synonyms({}, true)); },
         Expect{{}, {"Animals {Fauna}", "Animals|Dog {Canine}", "Dog", "Gone *",
                                      "Pets|Dog {Hound,canine} *", "Unused|Deep"}},
         "", 1},
        {"move to the top level onto an existing keyword",
         [](const zc::Catalog& c) { return kw::move_keyword_ops(c, "Pets|Dog", std::nullopt, false); }, std::nullopt,
         "there is a keyword \u201CDog\u201D already"},
        {"move and merge",
         [](const zc::Catalog& c) { return kw::move_keyword_ops(c, "Pets|Dog", std::nullopt, true); },
         Expect{{{2, {"B", "A|x"}}, {3, {"Dog"}}},
                {"Animals {Fauna}", "Animals|Dog {Canine}", "Dog {Hound,canine} *", "Gone", "Unused|Deep"}}},
        {"move inside itself",
         [](const zc::Catalog& c) { return kw::move_keyword_ops(c, "Animals", std::string_view("animals|dog"), false); },
         std::nullopt, "invalid: can't move a keyword inside itself"},
        {"move to the parent it has",
         [](const zc::Catalog& c) { return kw::move_keyword_ops(c, "Animals|Dog", std::string_view("ANIMALS"), false); },
         Expect{{}, START_LIST}, "", 0},
        {"move under a parent spelled by the library",
         [](const zc::Catalog& c) { return kw::move_keyword_ops(c, "Places|Rome", std::string_view(" animals "), false); },
         Expect{{{2, {"B", "A|x"}}, {7, {"Animals|Rome"}}}, START_LIST}},
        {"move an unknown keyword",
         [](const zc::Catalog& c) { return kw::move_keyword_ops(c, "Nope", std::nullopt, false); }, std::nullopt,
         "invalid: no keyword \u201CNope\u201D"},
        {"delete a subtree, not its look-alikes",
         [](const zc::Catalog& c) { return kw::delete_keyword_ops(c, "A"); },
         Expect{{{2, {"B"}}, {5, {}}}, START_LIST}},
        {"delete everywhere",
         [](const zc::Catalog& c) { return kw::delete_keyword_ops(c, "animals"); },
         Expect{{{1, {"Places|Paris"}}, {2, {"B", "A|x"}}, {4, {"AB"}}},
                {"Dog", "Gone", "Pets|Dog {Hound,canine} *", "Unused|Deep"}}},
        {"delete nothing", [](const zc::Catalog& c) { return kw::delete_keyword_ops(c, " | "); }, std::nullopt,
         "invalid: empty keyword"},
        {"merge into a new target",
         [](const zc::Catalog& c) {
             // The blank name and the target itself are passed over, not refused. Keywords below a
             // source move along, so Animals|Dog|Puppy becomes Canines|Puppy. The new entry joins
             // the synonyms of both sources, with Canine and canine as one, and takes the
             // default-parent mark from Pets|Dog. The top-level Dog is no source and stays on
             // photo 3.
             const std::string from[] = {"Pets|Dog", "Animals|Dog", " ", "Canines"};
             return kw::merge_keywords_ops(c, from, "Canines");
         },
         Expect{{{1, {"Canines", "Places|Paris"}}, {2, {"B", "A|x"}}, {3, {"Canines", "Dog"}},
                 {4, {"Canines|Puppy", "AB"}}},
                {"Animals {Fauna}", "Canines {Canine,Hound} *", "Dog", "Gone", "Unused|Deep"}}},
        {"merge only into itself",
         [](const zc::Catalog& c) {
             // Both spellings mean the target, so no source is left and the merge is refused.
             const std::string from[] = {"Dog", "dog"};
             return kw::merge_keywords_ops(c, from, "Dog");
         },
         std::nullopt, "invalid: merge needs keywords and a target"},
        {"merge into one below",
         [](const zc::Catalog& c) {
             // The target lies inside the source's own subtree, which would have to move into
             // itself. The check ignores case, as animals|Dog shows.
             const std::string from[] = {"Animals"};
             return kw::merge_keywords_ops(c, from, "animals|Dog");
         },
         std::nullopt, "invalid: can't merge a keyword into one below it"},
        {"purge", [](const zc::Catalog& c) { return kw::Built(kw::purge_unused_keywords_ops(c)); },
         Expect{{}, {"Animals {Fauna}", "Animals|Dog {Canine}", "Dog", "Pets|Dog {Hound,canine} *"}}, "", 2},
        {"default parent on a keyword used only on photos",
         [](const zc::Catalog& c) { return kw::set_default_parent_ops(c, std::string_view("places")); },
         Expect{{}, {"Animals {Fauna}", "Animals|Dog {Canine}", "Dog", "Gone", "Pets|Dog {Hound,canine}", "Places *",
                     "Unused|Deep"}},
         "", 2},
        {"default parent cleared",
         [](const zc::Catalog& c) { return kw::set_default_parent_ops(c, std::nullopt); },
         Expect{{}, {"Animals {Fauna}", "Animals|Dog {Canine}", "Dog", "Gone", "Pets|Dog {Hound,canine}", "Unused|Deep"}}},
        {"default parent unknown",
         [](const zc::Catalog& c) { return kw::set_default_parent_ops(c, std::string_view("Hidden")); }, std::nullopt,
         "invalid: no keyword \u201CHidden\u201D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library for each case, so that no case depends on what an earlier one did.
        CatalogFixture f;
        library(f);
        // Expectations that reuse START_LIST mean "list unchanged", which holds only if the
        // library really starts with it.
        ASSERT_EQ(f.list(), START_LIST);
        // The copy is needed because apply changes f.catalog in place. It supplies the old values
        // for the comparisons and the state that the inverse must restore.
        const zc::Catalog before = f.catalog;
        auto built = c.build(f.catalog);
        // A refusal comes from the builder itself, before anything is applied, so the message is
        // all there is to compare.
        if (!c.expect) {
            ASSERT_FALSE(built);
            EXPECT_EQ(built.error().message(), c.error);
            continue;
        }
        // A failed ASSERT leaves the test function, so the cases after it don't run either.
        ASSERT_TRUE(built) << built.error().message();
        // The size catches what the resulting state can't: a batch that writes values equal to the
        // stored ones would look like no change, yet it isn't empty.
        if (c.ops != SIZE_MAX) EXPECT_EQ(built->ops.size(), c.ops);
        // A successful apply returns the operation that undoes it, kept here for the second half
        // of the check.
        auto inverse = f.catalog.apply(*built);
        ASSERT_TRUE(inverse) << inverse.error().message();
        // Going through the photos from before the edit covers deleted and local ones as well, and
        // also those the case doesn't name, which must keep their old list.
        for (const auto& [id, p] : before.photos()) {
            const auto it = c.expect->photos.find(id.value);
            EXPECT_EQ(f.keywords_of(id.value), it == c.expect->photos.end() ? std::vector<std::string>(p->meta.keywords) : it->second)
                << "photo " << id.value;
            // Only the keywords change.
            zm::Meta meta = f.catalog.find_photo(id)->meta;
            // With the old keywords put back into the copy, any difference still left is a change
            // the edit had no business making.
            meta.keywords = p->meta.keywords;
            EXPECT_EQ(meta, p->meta);
        }
        EXPECT_EQ(f.list(), c.expect->list);
        ASSERT_TRUE(f.catalog.apply(*inverse));
        // This compares the whole catalog, so the inverse has to restore even what was cleaned up
        // on the way, such as the duplicate b on photo 2.
        EXPECT_TRUE(f.catalog == before);
    }
}

// Renames Pets onto Animals, where Animals|Dog is already listed, so one batch holds photo
// changes, a removal and an entry that joins two others.
TEST(KeywordEdits, OperationOrder) {
    CatalogFixture f;
    library(f);
    // Photo operations first, ascending id; then removals before additions in key order.
    auto batch = kw::rename_keyword_ops(f.catalog, "Pets", "Animals");
    ASSERT_TRUE(batch);
    std::vector<std::string> tags;
    for (const auto& op : batch->ops) {
        // SetKeyword stands for both list changes: with info it writes the entry, without info it
        // removes it. The tags keep the two apart.
        if (const auto* m = std::get_if<ops::SetMeta>(&op.value))
            tags.push_back("meta " + std::to_string(m->id.value));
        else if (const auto* k = std::get_if<ops::SetKeyword>(&op.value))
            tags.push_back((k->info ? "set " : "remove ") + k->path);
    }
    // Photo 3 has Pets|Dog, and photo 2 is there only because its duplicate b is dropped. Photos 1
    // and 4 already use Animals|Dog and get no operation.
    EXPECT_EQ(tags, (Strings{"meta 2", "meta 3", "remove Pets|Dog", "set Animals|Dog"}));
    // The entry landing on Animals|Dog keeps its flags and gains the new synonyms.
    const auto& set = std::get<ops::SetKeyword>(batch->ops.back().value);
    // Hound is new to Animals|Dog, while canine is already there as Canine. The true comes from
    // the moved Pets|Dog, since Animals|Dog was listed without it.
    EXPECT_EQ(set.info, synonyms({"Canine", "Hound"}, true));
}

}  // namespace
