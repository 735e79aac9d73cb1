// The derived-data caches, counted through a wrapper of their computations: which edits
// recompute which values, the clock and the language in the keys, a library whose operation
// count equals the old one's, and the filter values' ordering.

#include "zorva/ui/app/caches.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/catalog_views.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui {
namespace {

namespace zc = catalog;
namespace zm = catalog::model;
namespace zo = catalog::ops;
using nlohmann::json;

// The real computations, each call counted by name.
class Counting final : public CatalogViews {
public:
    // The overrides are const, so the tally has to be mutable for them to count in it.
    mutable std::map<std::string, int> calls;

    std::vector<zc::dates::DateGroup> date_groups(const zc::Catalog& c) const override {
        // The comma operator counts first and then returns the result of the computation. The call
        // names CatalogViews explicitly; an unqualified call would dispatch back to this override
        // and recurse without end.
        return ++calls["dateGroups"], CatalogViews::date_groups(c);
    }
    std::vector<zc::folders::FolderNode> folder_tree(const zc::Catalog& c) const override {
        return ++calls["folderTree"], CatalogViews::folder_tree(c);
    }
    std::vector<zc::keywords::KeywordNode> keyword_tree(const zc::Catalog& c) const override {
        return ++calls["keywordTree"], CatalogViews::keyword_tree(c);
    }
    std::vector<zc::query::Person> people(const zc::Catalog& c) const override {
        // The counter names differ from the method names here: the whole catalog's people are
        // counted as "personNames", while people_in below is counted as "people". The expected
        // lists in the tests use the counter names.
        return ++calls["personNames"], CatalogViews::people(c);
    }
    std::vector<zc::query::Person> people_in(const zc::Catalog& c, const zc::query::Filter& f) const override {
        return ++calls["people"], CatalogViews::people_in(c, f);
    }
    Counts counts(const zc::Catalog& c) const override { return ++calls["counts"], CatalogViews::counts(c); }
    FilterValues filter_values(const zc::Catalog& c) const override {
        return ++calls["filterValues"], CatalogViews::filter_values(c);
    }
    AlbumProblems smart_album_problems(const zc::Catalog& c) const override {
        return ++calls["smartAlbumProblems"], CatalogViews::smart_album_problems(c);
    }
    zc::tally::AlbumTally tally_of(const zc::Catalog& c) const override {
        return ++calls["tallyOf"], CatalogViews::tally_of(c);
    }
    void tally_update(zc::tally::AlbumTally& t, const zc::Catalog& c) const override {
        // There is no result to return, so the count is a statement of its own. It is kept apart
        // from "tallyOf" so that a test can tell a tally brought up to date in place from one
        // computed afresh.
        ++calls["tallyUpdate"];
        CatalogViews::tally_update(t, c);
    }
    RulesView rules_view(const zc::Catalog& c, const zc::rules::RuleSet& r, std::optional<zm::AlbumId> e,
                         std::optional<std::string_view> f) const override {
        return ++calls["rulesView"], CatalogViews::rules_view(c, r, e, f);
    }
    std::vector<keywording::Chip> keyword_chips(const zc::Catalog& c, std::span<const zm::PhotoId> ids) const override {
        return ++calls["keywordChips"], CatalogViews::keyword_chips(c, ids);
    }
    std::vector<keywording::Chip> keyword_names(const zc::Catalog& c, std::span<const zm::PhotoId> ids,
                                                bool x) const override {
        return ++calls["keywordNames"], CatalogViews::keyword_names(c, ids, x);
    }
    std::vector<keywording::ChipGroup> keyword_groups(std::span<const keywording::Chip> chips) const override {
        return ++calls["keywordGroups"], CatalogViews::keyword_groups(chips);
    }
    keywording::Ticks keyword_ticks(const zc::Catalog& c, std::span<const zm::PhotoId> ids) const override {
        return ++calls["keywordTicks"], CatalogViews::keyword_ticks(c, ids);
    }
    std::vector<keywording::Offer> completions(const zc::Catalog& c, std::span<const std::string> k,
                                               std::string_view t) const override {
        return ++calls["completions"], CatalogViews::completions(c, k, t);
    }
    std::vector<std::string> suggestions(const zc::Catalog& c, std::span<const std::string> k, std::string_view p,
                                         std::size_t n) const override {
        return ++calls["suggestions"], CatalogViews::suggestions(c, k, p, n);
    }

    // The names called since the last take, in name order.
    std::vector<std::string> take() const {
        // The map iterates in key order, so the list comes out sorted and the tests must sort
        // their expected names before comparing. It gives names, not numbers: a computation that
        // ran twice looks the same as one that ran once.
        std::vector<std::string> out;
        for (const auto& [name, n] : calls)
            if (n > 0) out.push_back(name);
        // Clearing makes each take cover just the calls since the previous one. Leaving out a take
        // between two steps of a test would mix their calls.
        calls.clear();
        return out;
    }
};

constexpr std::string_view NOW = "2026-03-01T10:00:05";

zm::Photo photo(std::uint64_t id, std::string camera, std::string captured, std::vector<std::string> keywords,
                std::optional<std::string> person) {
    // The folder follows from id % 3, so photos 1 and 4 lie in /photos/1, 2 and 5 in /photos/2,
    // and 3 and 6 in /photos/0. The folder counts in the tests below rest on this split.
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/photos/" + std::to_string(id % 3) + "/img" + std::to_string(id) + ".jpg"),
                               "img" + std::to_string(id) + ".jpg", "JPG", 600, 400, "2026-01-01T00:00:00");
    p.meta.camera = std::move(camera);
    p.meta.lens = "Lens " + std::to_string(id % 2);
    p.captured = std::move(captured);
    p.meta.keywords = std::move(keywords);
    // A person exists just as the name on a face region inside the metadata, which is why a
    // metadata edit has to recompute the person names as well as the keywords.
    if (person) p.meta.regions.push_back({{0.1, 0.1, 0.3, 0.3}, meta::RegionKind::face(), *person, std::nullopt});
    return p;
}

// Without a filter the album is a plain one; with a filter it is smart and its photos follow from
// the filter.
zm::Album album(std::uint64_t id, std::string name, std::optional<zc::query::Filter> smart = std::nullopt) {
    zm::Album a;
    a.id = zm::AlbumId{id};
    a.name = std::move(name);
    a.smart = std::move(smart);
    return a;
}

zc::query::Filter rated(std::uint8_t at_least) {
    zc::query::Filter f;
    // The bound is inclusive or exceeded: the library's one photo rated 4 falls into the album
    // made with rated(3).
    f.rating = at_least;
    return f;
}

// A small library: six photos in three folders, keywords, two people, a plain and a smart
// album. The second library differs in its years and its rated photo, in as many operations.
void fill(zc::Catalog& c, bool second = false) {
    // ASSERT_TRUE returns from the enclosing function without a value, so it needs a function
    // returning void; this lambda gives it one around each operation.
    const auto apply = [&c](zc::Op op) { ASSERT_TRUE(c.apply(std::move(op))); };
    // The list holds what the filter values must cope with: one name in two letter cases, an exact
    // repeat and a blank one. Photo 4 has the blank camera and photo 6 the Fuji.
    const char* cameras[] = {"Nikon Z6", "canon R5", "Canon R5", "  ", "Nikon Z6", "Fuji X-T4"};
    const std::string year = second ? "2011" : "2025";
    // Photo n is captured on the 10th of month n. Odd ids carry "sea", even ids "hills", and all
    // six carry "travel|spain". Photos 1 and 2 show Ana, photo 3 shows Ben, and 4 to 6 show
    // nobody.
    for (std::uint64_t id = 1; id <= 6; ++id)
        apply(zo::AddPhoto{photo(id, cameras[id - 1], year + "-0" + std::to_string(id) + "-10T08:00:00",
                                 {"travel|spain", id % 2 ? "sea" : "hills"},
                                 id <= 2 ? std::optional<std::string>("Ana") : id == 3 ? std::optional<std::string>("Ben") : std::nullopt)});
    apply(zo::AddAlbum{album(1, "Trips")});
    apply(zo::AddAlbum{album(2, "Good", rated(3))});
    // Both variants come to nine operations: six photos, two albums and one rating. The rating
    // goes to photo 6 instead of photo 1, so album 2 counts one photo in either library although
    // it is a different photo.
    apply(zo::SetRating{zm::PhotoId{second ? 6u : 1u}, 4});
}

// Every cached value asked for once.
struct Frame {
    // Both members are references, so the frame must not outlive the session and the caches it was
    // built from.
    engine::Session& session;
    Caches& caches;
    // The ids and the typed keywords stay the same between runs, so a recomputation of the keyword
    // values in a later run comes from the catalog and not from a changed argument.
    std::vector<zm::PhotoId> ids = {zm::PhotoId{1}, zm::PhotoId{2}};
    std::vector<std::string> typed = {"sea"};

    void run() {
        // The catalog is looked up on each run, so a test may put another one into the session and
        // run the same frame again. The rules view and the plain albums by name are not asked for
        // here; their own tests call them directly.
        const auto& c = session.library.catalog;
        caches.date_groups(c);
        caches.folder_tree(c);
        caches.keyword_tree(c);
        caches.person_names(c);
        caches.counts(c);
        caches.filter_values(c);
        caches.smart_album_problems(c);
        caches.people(session);
        caches.album_counts(c, NOW);
        caches.keyword_chips(c, ids);
        caches.keyword_names(c, ids, false);
        caches.keyword_groups(c, ids);
        caches.keyword_ticks(c, ids);
        caches.completions(c, typed, "tr");
        caches.suggestions(c, typed, "tr", 5);
        // The callback returns a constant 1 and leaves no trace in the counting views. Tests that
        // want to see whether a recount happens pass a callback with a counter under the same key.
        caches.dialog_count(c, "renameKeyword|travel", [] { return std::uint64_t{1}; });
    }
};

class CachesTest : public testing::Test {
protected:
    // The caches and the test share this one object, so the test reads the calls the caches make.
    // The order of the members matters: the views must exist before the caches take them, and the
    // session and the caches before the frame refers to them.
    std::shared_ptr<Counting> views = std::make_shared<Counting>();
    Caches caches{views};
    engine::Session session;
    Frame frame{session, caches};

    // Each test starts with warm caches: the library is filled, one frame computes the values, and
    // take discards those first calls. What a test then sees in take is caused by its own steps.
    void SetUp() override {
        fill(session.library.catalog);
        frame.run();
        views->take();
    }
    void apply(zc::Op op) { ASSERT_TRUE(session.library.catalog.apply(std::move(op))); }
};

// Recomputed after any operation: those keyed on the exact stamp or hashing it.
const std::vector<std::string> EVERY_OPERATION = {"completions", "filterValues", "keywordChips", "keywordGroups",
                                                  "keywordNames", "keywordTicks", "people", "smartAlbumProblems",
                                                  "suggestions"};

struct EditCase {
    std::string name;
    // The operation is built from the catalog at test time. The cases are set up before any
    // fixture exists, and edits such as a new exposure need the photo's present settings to start
    // from.
    std::function<zc::Op(const zc::Catalog&)> edit;
    std::vector<std::string> aspect_tested;  // of dateGroups, folderTree, keywordTree, personNames, counts
};

class Edits : public CachesTest, public testing::WithParamInterface<EditCase> {};

TEST_P(Edits, RecomputeOnlyWhatTheyCanChange) {
    const auto& c = GetParam();
    // The edit is applied to warm caches, so the following frame recomputes just what the edit
    // made stale.
    apply(c.edit(session.library.catalog));
    frame.run();
    // The expected names are put together from three sources and then sorted to match take. The
    // Flag case, for example, expects the nine names of EVERY_OPERATION, "counts" and
    // "tallyUpdate", eleven in all.
    std::vector<std::string> expected = EVERY_OPERATION;
    expected.insert(expected.end(), c.aspect_tested.begin(), c.aspect_tested.end());
    expected.push_back("tallyUpdate");  // the album counts follow the change log
    std::ranges::sort(expected);
    EXPECT_EQ(views->take(), expected);
    // The dialogs' count is recounted too.
    int counted = 0;
    // The key and the catalog state are those of the frame just run, so the value is answered from
    // the entry and the callback must not be called.
    caches.dialog_count(session.library.catalog, "renameKeyword|travel", [&counted] { return std::uint64_t(++counted); });
    EXPECT_EQ(counted, 0);  // the frame above already recounted it for this stamp
    // Nothing further in a frame without changes.
    frame.run();
    EXPECT_EQ(views->take(), std::vector<std::string>{});
}

// These are expected after the edits below that add or delete a photo, add or rename an album, or
// change a keyword or folder record. The narrower edits list their own aspects.
const std::vector<std::string> ALL_ASPECTS = {"counts", "dateGroups", "folderTree", "keywordTree", "personNames"};

// Returns a copy, so a test can change it and send it back through an operation without touching
// the catalog directly. The photo must exist, since the lookup's result is dereferenced unchecked.
zm::Meta meta_of(const zc::Catalog& c, std::uint64_t id) { return c.find_photo(zm::PhotoId{id})->meta; }

// The last argument turns each case's name into part of the test's name. GoogleTest wants these
// names unique and made of letters and digits, which is why they have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, Edits,
    testing::Values(
        EditCase{"Rating", [](const zc::Catalog&) { return zo::SetRating{zm::PhotoId{2}, 5}; }, {}},
        EditCase{"Develop",
                 [](const zc::Catalog& c) {
                     // The settings are copied out because the operation carries a whole document.
                     // Changing the exposure on the copy leaves the catalog as it was until the
                     // operation is applied.
                     auto doc = *c.find_photo(zm::PhotoId{2})->develop;
                     doc.light.exposure = 1.0;
                     return zo::SetDevelop{zm::PhotoId{2}, zm::SharedSettings(doc), "Exposure", std::nullopt};
                 },
                 {}},
        EditCase{"Flag", [](const zc::Catalog&) { return zo::SetFlag{zm::PhotoId{2}, zm::Flag::Pick}; }, {"counts"}},
        EditCase{"CaptureTime",
                 [](const zc::Catalog&) { return zo::SetCaptured{zm::PhotoId{2}, "2019-05-05T05:05:05"}; },
                 {"dateGroups"}},
        EditCase{"Metadata",
                 [](const zc::Catalog& c) {
                     // The operation replaces all of the photo's metadata, so the new keyword is
                     // added to a copy of the present one. Person names are expected too, although
                     // no region changes, because the regions are stored in the same metadata.
                     auto m = meta_of(c, 4);
                     m.keywords.push_back("new");
                     return zo::SetMeta{zm::PhotoId{4}, m};
                 },
                 {"keywordTree", "personNames"}},
        EditCase{"AddPhoto", [](const zc::Catalog&) { return zo::AddPhoto{photo(9, "Leica", "2024-01-01T00:00:00", {}, {})}; },
                 ALL_ASPECTS},
        EditCase{"Delete", [](const zc::Catalog&) { return zo::SetDeleted{zm::PhotoId{3}, true}; }, ALL_ASPECTS},
        EditCase{"AddAlbum", [](const zc::Catalog&) { return zo::AddAlbum{album(3, "New")}; }, ALL_ASPECTS},
        EditCase{"RenameAlbum", [](const zc::Catalog&) { return zo::RenameAlbum{zm::AlbumId{1}, "Voyages"}; },
                 ALL_ASPECTS},
        EditCase{"Keyword",
                 [](const zc::Catalog&) { return zo::SetKeyword{"travel", zc::keywords::KeywordInfo{}}; },
                 ALL_ASPECTS},
        EditCase{"FolderRecord",
                 [](const zc::Catalog&) {
                     // The record is for a folder that photos 1 and 4 lie in. It changes no photo,
                     // yet the five aspect values are all expected to be recomputed.
                     zc::folders::FolderRecord record;
                     record.label = zm::ColorLabel::Red;
                     return zo::SetFolderRecord{"/photos/1", record};
                 },
                 ALL_ASPECTS}),
    [](const auto& info) { return info.param.name; });

TEST_F(CachesTest, AHandedOutValueStaysAsItWasAfterAnEdit) {
    // The counts are held by value, the date groups through a pointer, so the two are checked in
    // different ways below.
    const auto before = caches.counts(session.library.catalog);
    const auto held = caches.date_groups(session.library.catalog);
    // A copy of the contents, taken before the edit. Comparing the pointer alone would not show
    // whether the cache had changed the shared value in place.
    const auto groups = *held;
    // Photo 2 moves from February 2025 to May 2019, so the new date groups must differ in content
    // and not just in address.
    apply(zo::SetCaptured{zm::PhotoId{2}, "2019-05-05T05:05:05"});
    apply(zo::SetFlag{zm::PhotoId{2}, zm::Flag::Pick});
    const auto after = caches.date_groups(session.library.catalog);
    EXPECT_NE(after, held);
    EXPECT_EQ(*held, groups);
    EXPECT_NE(*after, groups);
    EXPECT_EQ(caches.counts(session.library.catalog).picks, before.picks + 1);
}

TEST_F(CachesTest, KeywordChipsAnswerFromTheirEntryUntilTheStampOrTheIdsChange) {
    const auto& c = session.library.catalog;
    const std::vector<zm::PhotoId> three = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    const auto first = caches.keyword_chips(c, three);
    ASSERT_EQ(first->size(), 3u);  // hills, sea, travel|spain
    // Of the three photos, 1 and 3 carry "sea", hence 2 of 3. It stands second because "hills",
    // from photo 2, sorts before it.
    EXPECT_EQ((*first)[1], (keywording::Chip{"sea", 2, 3}));
    EXPECT_EQ(caches.keyword_groups(c, three)->size(), 1u);
    views->take();
    // Both sides are pointers, so equality means the very same value was handed out and not just
    // an equal one.
    EXPECT_EQ(caches.keyword_chips(c, three), first);  // the same shared value
    caches.keyword_groups(c, three);
    EXPECT_EQ(views->take(), std::vector<std::string>{});
    const std::vector<zm::PhotoId> two = {zm::PhotoId{1}, zm::PhotoId{3}};
    // Without photo 2 no selected photo carries "hills", so "sea" moves to the front, now on 2 of
    // 2.
    EXPECT_EQ((*caches.keyword_chips(c, two))[0], (keywording::Chip{"sea", 2, 2}));
    EXPECT_EQ(views->take(), std::vector<std::string>{"keywordChips"});
    // Photo 2 is not among the two ids, so the chips come out unchanged. They are still
    // recomputed, because the entry is keyed on the catalog's state and not on the photos it
    // covers.
    auto m = meta_of(c, 2);
    m.keywords = {};
    apply(zo::SetMeta{zm::PhotoId{2}, m});
    EXPECT_EQ((*caches.keyword_chips(c, two))[0], (keywording::Chip{"sea", 2, 2}));
    EXPECT_EQ(views->take(), std::vector<std::string>{"keywordChips"});
}

TEST_F(CachesTest, TheCountsLeaveOutLocalPhotosAndCountTheDeletedApart) {
    // Six photos, less the deleted 3 and the local 5, leave four. Photo 4 is the one pick that
    // counts and photo 3 the one deleted, which gives 4, 1 and 1.
    apply(zo::SetDeleted{zm::PhotoId{3}, true});
    apply(zo::SetFlag{zm::PhotoId{4}, zm::Flag::Pick});
    apply(zo::SetLocal{zm::PhotoId{5}, true});
    apply(zo::SetFlag{zm::PhotoId{3}, zm::Flag::Pick});  // a deleted pick is no pick
    EXPECT_EQ(caches.counts(session.library.catalog), (Counts{4, 1, 1}));
}

TEST_F(CachesTest, AnotherLibraryWithTheSameOperationCountRecomputesEverything) {
    // The old values are held through the swap, so that they can be compared with the new
    // catalog's values by content and by address.
    const auto old_groups = caches.date_groups(session.library.catalog);
    const auto old_counts = caches.album_counts(session.library.catalog, NOW);
    zc::Catalog other;
    fill(other, true);
    // This makes sure the test exercises what it means to: with unequal counts, a cache comparing
    // nothing but the number of operations would pass too.
    ASSERT_EQ(other.op_count(), session.library.catalog.op_count());
    ASSERT_EQ(*other.aspects_since(session.library.catalog.op_count()), zc::Aspects{});  // its log says "nothing since"
    // The session object stays the same and just its catalog is replaced, so the caches and the
    // frame get no other sign that this is a different library.
    session.library.catalog = std::move(other);
    frame.run();
    std::vector<std::string> expected = EVERY_OPERATION;
    expected.insert(expected.end(), ALL_ASPECTS.begin(), ALL_ASPECTS.end());
    expected.push_back("tallyUpdate");
    std::ranges::sort(expected);
    EXPECT_EQ(views->take(), expected);
    EXPECT_NE(*caches.date_groups(session.library.catalog), *old_groups);
    // The tally could not follow a log of another catalog: it counted this one.
    const auto counts = caches.album_counts(session.library.catalog, NOW);
    // The values agree because each library has one photo rated 4 for album 2. The next line
    // therefore compares the pointers, as the content cannot show that the count was made anew.
    EXPECT_EQ(*counts, *old_counts);  // one rated photo in each
    EXPECT_NE(counts, old_counts);
    int counted = 0;
    caches.dialog_count(session.library.catalog, "renameKeyword|travel", [&counted] { return std::uint64_t(++counted); });
    EXPECT_EQ(counted, 0);
}

TEST_F(CachesTest, DialogCountsShareOneSlot) {
    int counted = 0;
    const auto count = [&counted] { return std::uint64_t(++counted); };
    const auto& c = session.library.catalog;
    // The frame's own callback returned 1, and so would a first call of this one. The next line
    // settles it: it expects 1, which would be 2 had this call already run the callback.
    EXPECT_EQ(caches.dialog_count(c, "renameKeyword|travel", count), 1u);  // kept from the frame
    EXPECT_EQ(caches.dialog_count(c, "smartAlbum|{}|", count), 1u);
    // The smart album's count has taken the slot, so the earlier key must be counted again, giving
    // 2. Going back to the smart album gives 3, and asking for it a second time in a row keeps 3.
    EXPECT_EQ(caches.dialog_count(c, "renameKeyword|travel", count), 2u);
    EXPECT_EQ(caches.dialog_count(c, "smartAlbum|{}|", count), 3u);
    EXPECT_EQ(caches.dialog_count(c, "smartAlbum|{}|", count), 3u);
    // The key is the same as in the last call, but the operation changes the catalog's state,
    // which alone is enough for a recount.
    apply(zo::SetRating{zm::PhotoId{2}, 1});
    EXPECT_EQ(caches.dialog_count(c, "smartAlbum|{}|", count), 4u);
}

TEST_F(CachesTest, PeopleLeaveOutThePersonOfTheViewsFilter) {
    const auto all = caches.people(session);
    ASSERT_EQ(all->size(), 2u);
    // The person is taken out of the filter before it is compared, so choosing Ana leaves the same
    // key and the very same list.
    session.library.view.filter.person = "Ana";
    EXPECT_EQ(caches.people(session), all);  // the same filter once the person is cleared
    // Photo 6 is the only one taken with this camera and it shows nobody, so the list must come
    // out empty even though the filter still names Ana.
    session.library.view.filter.camera = "Fuji X-T4";
    EXPECT_EQ(views->take(), std::vector<std::string>{});
    EXPECT_TRUE(caches.people(session)->empty());
    EXPECT_EQ(views->take(), std::vector<std::string>{"people"});
}

// A smart album of the photos captured in the last year.
zm::Album recent(std::uint64_t id) {
    // The rule is relative to the current time, so the album's photos can change while the catalog
    // does not.
    zc::query::Filter f;
    f.rule_set = zc::rules::RuleSet{zc::rules::Match::All,
                                    {zc::rules::Rule::field_of("captureDate", "inLast", json{{"n", 1}, {"unit", "years"}})}};
    return album(id, "Recent", f);
}

TEST_F(CachesTest, AlbumCountsFollowTheClockOnlyWithARelativeDateAlbum) {
    const auto& c = session.library.catalog;
    // The two times lie more than a year apart, yet neither call computes anything: the library's
    // one smart album filters by rating.
    caches.album_counts(c, "2026-03-01T10:07:00");
    caches.album_counts(c, "2027-11-11T11:11:11");
    EXPECT_EQ(views->take(), std::vector<std::string>{});  // no smart album reads the clock
    apply(zo::AddAlbum{recent(3)});
    // With the new album the tally is computed in full, "tallyOf", and not brought up to date from
    // the change log. One year back from 1 March 2026 takes in photos 3 to 6, captured from 10
    // March to 10 June 2025.
    auto counts = caches.album_counts(c, "2026-03-01T10:00:05");
    EXPECT_EQ(views->take(), std::vector<std::string>{"tallyOf"});
    EXPECT_EQ(counts->at(zm::AlbumId{3}), 4u);  // captured in 2025 from March on
    // 10:00:05 and 10:00:59 are both cut to 10:00, so the second call finds the entry of the
    // first.
    caches.album_counts(c, "2026-03-01T10:00:59");
    EXPECT_EQ(views->take(), std::vector<std::string>{});
    // The next minute, without any catalog change.
    counts = caches.album_counts(c, "2026-03-01T10:01:00");
    EXPECT_EQ(views->take(), std::vector<std::string>{"tallyOf"});
    // A year on, the photos have left the album.
    counts = caches.album_counts(c, "2027-03-01T10:01:00");
    EXPECT_EQ(counts->at(zm::AlbumId{3}), 0u);
    EXPECT_EQ(counts->at(zm::AlbumId{2}), 1u);
}

TEST_F(CachesTest, TheRulesViewFollowsTheLanguageAndFindsARuleOnItself) {
    const auto& c = session.library.catalog;
    // Album 3 tests album 2, which is being edited.
    zc::query::Filter tests_good;
    tests_good.rule_set =
        zc::rules::RuleSet{zc::rules::Match::All, {zc::rules::Rule::field_of("album", "is", json(2))}};
    apply(zo::AddAlbum{album(3, "Tests Good", tests_good)});
    views->take();
    const zc::rules::RuleSet sea{zc::rules::Match::All, {zc::rules::Rule::field_of("keywords", "is", json("sea"))}};
    // The reasons checked below are translated texts, so the language is fixed first.
    i18n::set_language(i18n::Locale::English);
    const auto view = caches.rules_view(c, sea, zm::AlbumId{2}, std::nullopt, NOW);
    EXPECT_TRUE(view->problems.empty());
    // Photos 1, 3 and 5 carry "sea".
    EXPECT_EQ(view->count, 3u);
    std::map<std::uint64_t, std::optional<std::string>> reasons;
    for (const auto& entry : view->albums) reasons[entry.id.value] = entry.disabled;
    EXPECT_EQ(reasons[1], std::nullopt);
    EXPECT_EQ(reasons[2], "This is the album you're editing");
    EXPECT_EQ(reasons[3], "It tests this album, so testing it back would loop");
    caches.rules_view(c, sea, zm::AlbumId{2}, std::nullopt, "2030-01-01T00:00:00");  // the clock plays no part
    EXPECT_EQ(views->take(), std::vector<std::string>{"rulesView"});
    i18n::set_language(i18n::Locale::German);
    caches.rules_view(c, sea, zm::AlbumId{2}, std::nullopt, NOW);
    // The language is set through a free function and not on the session, so it is put back here
    // instead of staying German for what runs next.
    i18n::set_language(i18n::Locale::English);
    EXPECT_EQ(views->take(), std::vector<std::string>{"rulesView"});
    // The library folder restricts the count.
    EXPECT_EQ(caches.rules_view(c, sea, zm::AlbumId{2}, "/photos/1", NOW)->count, 1u);
    // Rules on the album itself.
    const zc::rules::RuleSet itself{zc::rules::Match::All, {zc::rules::Rule::field_of("album", "is", json(2))}};
    const auto looped = caches.rules_view(c, itself, zm::AlbumId{2}, std::nullopt, NOW);
    EXPECT_FALSE(looped->problems.empty());
    EXPECT_EQ(looped->count, 0u);
}

TEST(PlainAlbumsByName, LowerCasedByteOrderKeptUntilTheCatalogChanges) {
    zc::Catalog c;
    const auto apply = [&c](zc::Op op) { ASSERT_TRUE(c.apply(std::move(op))); };
    // The folder and the smart album 4 are there to be left out: neither of their ids may appear
    // in the lists below.
    zm::Album folder = album(6, "Archive");
    folder.folder = true;
    for (zm::Album a : {album(1, "Zed"), album(2, "apple"), album(3, "Apple"), album(4, "Best", rated(3)),
                        album(5, "Ärger"), folder})
        apply(zo::AddAlbum{std::move(a)});
    Caches caches;
    const auto ids = [](const std::vector<AlbumName>& names) {
        std::vector<std::uint64_t> out;
        for (const auto& n : names) out.push_back(n.id.value);
        return out;
    };
    const auto first = caches.plain_albums_by_name(c);
    // Equal lower-cased names keep the catalog's order; bytes beyond ASCII sort after it.
    EXPECT_EQ(ids(*first), (std::vector<std::uint64_t>{2, 3, 1, 5}));
    EXPECT_EQ((*first)[1].name, "Apple");
    EXPECT_EQ(caches.plain_albums_by_name(c), first) << "the same catalog state answers from the entry";
    apply(zo::RenameAlbum{zm::AlbumId{1}, "aardvark"});
    EXPECT_EQ(ids(*caches.plain_albums_by_name(c)), (std::vector<std::uint64_t>{1, 2, 3, 5}));
    EXPECT_EQ(ids(*first), (std::vector<std::uint64_t>{2, 3, 1, 5})) << "a handed-out list stays as it was";
}

TEST(TimeKey, CutsToTheMinuteUnlessThatSplitsACharacter) {
    EXPECT_EQ(time_key("2026-03-01T10:00:05"), "2026-03-01T10:00");
    EXPECT_EQ(time_key("2026-03-01T10:00"), "2026-03-01T10:00");
    EXPECT_EQ(time_key("short"), "short");
    // The cut falls after 16 bytes. Here the 16th byte is 0xC3, the first of the two bytes of "é",
    // so cutting would leave half a character and the text is kept whole.
    EXPECT_EQ(time_key("2026-03-01T10:0\xC3\xA9:00"), "2026-03-01T10:0\xC3\xA9:00");
}

struct OrderCase {
    std::string name;
    std::vector<std::string> given, ordered;
};

class FilterValueOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(FilterValueOrder, BlanksGoCaseIsIgnoredInOrderButKept) {
    const auto& c = GetParam();
    // The same list goes in as cameras and as lenses, as both follow the same rules. The keywords
    // are given out of order to show that they are passed on unsorted.
    const auto values = filter_values_of(c.given, c.given, {"b", "a"});
    EXPECT_EQ(values.cameras, c.ordered);
    EXPECT_EQ(values.lenses, c.ordered);
    EXPECT_EQ(values.keywords, (std::vector<std::string>{"b", "a"}));  // as the catalog gives them
}

// Sorting is stable on the lower-cased name, and a repeat goes when it stands next to its exact
// equal. In the case of ties "canon R5" therefore stays twice, as "Canon R5" lies between the two,
// while the three "Sony" end up side by side and become one. Blank names go, but the spaces around
// " Fuji " stay and sort it before "Fuji".
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterValueOrder,
    testing::Values(OrderCase{"Empty", {}, {}},
                    OrderCase{"Blanks", {"", " ", "\t\n", "Nikon"}, {"Nikon"}},
                    OrderCase{"CaseTiesKeepCatalogOrder", {"canon R5", "Nikon", "Canon R5", "canon R5"},
                              {"canon R5", "Canon R5", "canon R5", "Nikon"}},
                    OrderCase{"ExactRepeatsGo", {"Sony", "Leica", "Sony", "Sony"}, {"Leica", "Sony"}},
                    OrderCase{"BytesOfTheLowerCase", {"Zeiss", "apple", "Éclair", "eos"}, {"apple", "eos", "Zeiss", "Éclair"}},
                    OrderCase{"SpacesInsideStay", {" Fuji ", "Fuji"}, {" Fuji ", "Fuji"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(CachesTest, FilterValuesOfTheLibrary) {
    const auto values = caches.filter_values(session.library.catalog);
    // Photo 4's blank camera is missing, and the Nikon of photos 1 and 5 appears once.
    EXPECT_EQ(values->cameras, (std::vector<std::string>{"canon R5", "Canon R5", "Fuji X-T4", "Nikon Z6"}));
    EXPECT_EQ(values->lenses, (std::vector<std::string>{"Lens 0", "Lens 1"}));
    EXPECT_EQ(values->keywords, (std::vector<std::string>{"hills", "sea", "travel|spain"}));
}

// The keyword filter ignores letter case, so a keyword photos carry in two cases is one
// value, and one suggestion.
TEST_F(CachesTest, AKeywordInTwoLetterCasesIsOneValueAndOneSuggestion) {
    auto sea = *session.library.catalog.find_photo(zm::PhotoId{1});
    // Photo 1 alone changes its spelling. Photos 3 and 5 still carry "sea", and the other five
    // "travel|spain".
    sea.meta.keywords = {"Sea", "Travel|Spain"};
    apply(zo::SetMeta{zm::PhotoId{1}, sea.meta});
    // The values show photo 1's spelling, and capitals sort before small letters by byte, which
    // puts "hills" last.
    EXPECT_EQ(caches.filter_values(session.library.catalog)->keywords,
              (std::vector<std::string>{"Sea", "Travel|Spain", "hills"}));
    // The suggestions show the spelling that more photos carry. "travel|spain" leads with six
    // photos; "hills" and "sea" have three each, the latter counting photo 1's "Sea", and stand in
    // name order.
    EXPECT_EQ(*caches.suggestions(session.library.catalog, {}, "", 12),
              (std::vector<std::string>{"travel|spain", "hills", "sea"}));
}

}  // namespace
}  // namespace zorva::ui
