// The keywording views over small libraries: chip counts and order (with letters outside
// ASCII), the containing and export names, groups and their order, completion offers with
// and without a default parent, suggestion names, the finished parts of the keyword field,
// and tick counts.

#include "zorva/ui/panels/keywording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"

namespace zorva::ui::keywording {
namespace {

namespace zc = catalog;
namespace zm = catalog::model;
namespace zo = catalog::ops;
using Paths = std::vector<std::string>;

// A catalog whose photo N carries the Nth keyword list, with listed keywords.
struct Library {
    zc::Catalog catalog;
    std::vector<zm::PhotoId> all;

    // Ids start at 1 and follow the order of the outer list, so the keywords at index 0 belong to
    // photo 1. An empty inner list still makes a photo, one without keywords.
    explicit Library(const std::vector<Paths>& photos) {
        std::uint64_t id = 0;
        for (const auto& keywords : photos) {
            ++id;
            auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/kw/" + std::to_string(id) + ".jpg"),
                                       std::to_string(id) + ".jpg", "JPG", 600, 400, "2026-01-01T00:00:00");
            p.meta.keywords = keywords;
            // The photo is moved into the operation, so its id is built again below instead of
            // being read from p.
            EXPECT_TRUE(catalog.apply(zo::AddPhoto{std::move(p)}));
            all.push_back(zm::PhotoId{id});
        }
    }
    // Adds a path to the catalog's keyword list without putting it on a photo. Returning the
    // library lets several calls be chained.
    Library& list(std::string path, zc::keywords::KeywordInfo info = {}) {
        EXPECT_TRUE(catalog.apply(zo::SetKeyword{std::move(path), std::move(info)}));
        return *this;
    }
    // The flag makes this path the default parent, under which a new name typed without a path is
    // placed.
    Library& parent_of_new(std::string path) {
        zc::keywords::KeywordInfo info;
        info.new_keywords_inside = true;
        return list(std::move(path), info);
    }
};

std::vector<zm::PhotoId> ids(std::initializer_list<std::uint64_t> values) {
    std::vector<zm::PhotoId> out;
    for (const auto v : values) out.push_back(zm::PhotoId{v});
    return out;
}

struct Counted {
    std::string name;
    std::size_t count;
    friend bool operator==(const Counted&, const Counted&) = default;
    // gtest prints a mismatch through this operator; without it a failed comparison would show raw
    // bytes.
    friend std::ostream& operator<<(std::ostream& o, const Counted& c) { return o << c.name << "×" << c.count; }
};

// The chips' names and counts; every chip must carry the same total.
std::vector<Counted> counted(const std::vector<Chip>& chips, std::size_t total) {
    std::vector<Counted> out;
    for (const auto& chip : chips) {
        // A wrong total is reported with the chip's name and the loop goes on, so the list
        // comparison still shows the counts.
        EXPECT_EQ(chip.total, total) << chip.name;
        out.push_back({chip.name, chip.count});
    }
    return out;
}

// The total is the number of distinct photos found: 1, 1, 2 and 99 give 2, as the repeat and the
// unknown id drop out. It is the same for each chip, whatever the chip's own count.
TEST(KeywordChips, CountsEachKeywordOncePerDistinctPhotoInKeyOrder) {
    struct Case {
        const char* what;
        std::vector<Paths> photos;
        Paths listed;
        std::vector<zm::PhotoId> selected;
        std::vector<Counted> chips;
        std::size_t total;
    };
    // Keys are the cleaned, lower-cased paths, compared byte by byte. A blank (0x20) comes before
    // the bar (0x7c), so "Places Old" precedes "Places|Europe". "İstanbul" lowers to an i with a
    // combining dot and so sorts before "zebra", while "ärger" starts with the byte 0xc3 and goes
    // last.
    const std::vector<Case> cases = {
        {"a photo twice and a missing id count as one photo",
         {{"Sea"}, {"Sea", "Hills"}}, {}, ids({1, 1, 2, 99}), {{"Hills", 1}, {"Sea", 2}}, 2},
        {"case repeats on one photo count once, the first form met is shown",
         {{"travel", "Travel"}, {"TRAVEL"}}, {}, ids({1, 2}), {{"travel", 2}}, 2},
        {"the keyword list's form wins over the photos' forms",
         {{"travel", "Travel"}, {"TRAVEL"}}, {"Travel"}, ids({1, 2}), {{"Travel", 2}}, 2},
        {"a blank sorts before the bar",
         {{"Places|Europe", "Places Old", "Places"}}, {}, ids({1}),
         {{"Places", 1}, {"Places Old", 1}, {"Places|Europe", 1}}, 1},
        {"levels are cleaned and empty entries skipped",
         {{" places | europe ", "  ", "|", "places||europe"}}, {}, ids({1}), {{"places|europe", 1}}, 1},
        {"letters outside ASCII are lowered before comparing",
         {{"Ärger"}, {"ärger", "Ärger"}}, {}, ids({1, 2}), {{"Ärger", 2}}, 2},
        {"a dotted capital I is lowered fully, and order is by bytes, not by alphabet",
         {{"Ärger", "Zebra", "İstanbul"}, {"i\u0307stanbul"}}, {}, ids({1, 2}),
         {{"İstanbul", 2}, {"Zebra", 1}, {"Ärger", 1}}, 2},
        {"no photos give no chips", {{"Sea"}}, {}, ids({7}), {}, 0},
    };
    for (const auto& c : cases) {
        Library lib(c.photos);
        // Listing happens after the photos are added, so the list's "Travel" wins by rule and not
        // by being met first.
        for (const auto& path : c.listed) lib.list(path);
        const auto got = chips(lib.catalog, c.selected);
        EXPECT_EQ(counted(got, c.total), c.chips) << c.what;
    }
}

// Guards the count when one photo's list is long, where repeats stand far from the first form.
TEST(KeywordChips, APhotoWithManyKeywordsStillCountsEachOnce) {
    Paths many;
    for (int i = 0; i < 40; ++i) many.push_back("k" + std::to_string(100 + i));
    // Each of these cleans to a key from the loop above: case, blanks around the name and an empty
    // last level make no new keyword.
    for (const char* repeat : {"K105", " k139 ", "K100|", "k120"}) many.push_back(repeat);
    Library lib({many, {"k100|x|y"}});
    const auto got = chips(lib.catalog, lib.all);
    // Forty keywords from the first photo and "k100|x|y" from the second. The full path is the
    // key, so that one doesn't add to k100's count.
    ASSERT_EQ(got.size(), 41u);
    for (const auto& chip : got) EXPECT_EQ(chip.count, 1u) << chip.name;
    const auto levels = with_containing(lib.catalog, lib.all);
    ASSERT_EQ(levels.size(), 42u);  // x and y besides the forty
    // Split into levels, the second photo's path does carry k100, which now stands on both photos.
    EXPECT_EQ(levels.front(), (Chip{"k100", 2, 2}));
}

// Sea is on both photos and Sun on one; they come in key order, so got[0] is Sea and got[1] is
// Sun.
TEST(KeywordChips, PartialWhenSomePhotosLackTheKeyword) {
    Library lib({{"Sea", "Sun"}, {"Sea"}});
    const auto got = chips(lib.catalog, lib.all);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].partial());
    EXPECT_TRUE(got[1].partial());
}

TEST(KeywordChips, DistinctKeepsTheFirstOccurrenceOrder) {
    Library lib({{}, {}, {}});
    // The repeats of 3 and 1 and the unknown 42 are dropped, and the rest is not sorted: the order
    // is that of the selection.
    const auto photos = distinct(lib.catalog, ids({3, 1, 3, 42, 2, 1}));
    std::vector<std::uint64_t> got;
    for (const auto* p : photos) got.push_back(p->id.value);
    EXPECT_EQ(got, (std::vector<std::uint64_t>{3, 1, 2}));
}

TEST(KeywordChips, ContainingCountsEveryLevelOncePerPhoto) {
    // Levels are counted by their own name, not by their path. Europe occurs twice on the first
    // photo, which counts once, and under Travel on the second, which makes 2.
    Library lib({{"Places|Europe", "Places|Asia", "places|europe|Paris"}, {"Travel|Europe"}});
    lib.list("PLACES|Europe");  // the containing view takes no form from the list
    EXPECT_EQ(counted(with_containing(lib.catalog, lib.all), 2),
              (std::vector<Counted>{{"Asia", 1}, {"Europe", 2}, {"Paris", 1}, {"Places", 1}, {"Travel", 1}}));
}

TEST(KeywordChips, ExportNamesFollowTheKeywordsAttributes) {
    zc::keywords::KeywordInfo cat;
    // The blank synonym must give no chip of its own; Kitty is expected beside Cat with the same
    // count.
    cat.synonyms = {"Kitty", " "};
    zc::keywords::KeywordInfo hidden;
    hidden.include_on_export = false;
    zc::keywords::KeywordInfo alone;
    // With this off, the keyword is exported without its ancestors: Lamp appears below and Studio
    // does not.
    alone.export_containing = false;
    // The two spellings of Animals merge into one name counted on both photos. The Dog path is not
    // listed and takes the defaults, so it exports with its ancestor.
    Library lib({{"Animals|Cat", "Private"}, {"animals|Dog", "Studio|Lamp"}});
    lib.list("Animals|Cat", cat).list("Private", hidden).list("Studio|Lamp", alone);
    EXPECT_EQ(counted(will_export(lib.catalog, lib.all), 2),
              (std::vector<Counted>{{"Animals", 2}, {"Cat", 1}, {"Dog", 1}, {"Kitty", 1}, {"Lamp", 1}}));
}

// A flat copy of a group's entry that can be compared and printed, holding just the label and the
// chip's name.
struct Member {
    std::string label, chip;
    friend bool operator==(const Member&, const Member&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Member& m) { return o << m.label << "=" << m.chip; }
};
using Shape = std::vector<std::pair<std::string, std::vector<Member>>>;

Shape shape(const std::vector<ChipGroup>& groups) {
    Shape out;
    for (const auto& g : groups) {
        // The bindings refer into out's last element, so the members have to be filled before the
        // next emplace_back, which may move the elements.
        auto& [parent, members] = out.emplace_back(g.parent, std::vector<Member>{});
        for (const auto& [label, chip] : g.members) members.push_back({label, chip.name});
    }
    return out;
}

TEST(KeywordChips, GroupsUnderTheNearestSharedAncestor) {
    struct Case {
        const char* what;
        Paths chips;
        Shape groups;
    };
    // An ancestor makes a group when at least two chips lie below it, and each chip goes to the
    // deepest such ancestor. Places|Asia has Japan alone, so Japan goes up to Places and keeps
    // "Asia|Japan" as its label. Chips without a shared ancestor go first, under the empty parent.
    // Places itself doesn't count as lying below Places. Unlike the chips' byte order, groups put
    // Places|Asia before "Places Old".
    const std::vector<Case> cases = {
        {"a lone deeper ancestor falls back to the shared one",
         {"Places|Asia|Japan", "Places|Europe|France", "Places|Europe|Spain", "Travel"},
         {{"", {{"Travel", "Travel"}}},
          {"Places", {{"Asia|Japan", "Places|Asia|Japan"}}},
          {"Places|Europe", {{"France", "Places|Europe|France"}, {"Spain", "Places|Europe|Spain"}}}}},
        {"a keyword and its only child share nothing",
         {"Places", "Places|Europe"},
         {{"", {{"Places", "Places"}, {"Places|Europe", "Places|Europe"}}}}},
        {"descendants sort straight after their parent, before a sibling with a blank",
         {"Places Old|A", "Places Old|B", "Places|Africa", "Places|Asia|China", "Places|Asia|Japan", "Places|Europe"},
         {{"Places", {{"Africa", "Places|Africa"}, {"Europe", "Places|Europe"}}},
          {"Places|Asia", {{"China", "Places|Asia|China"}, {"Japan", "Places|Asia|Japan"}}},
          {"Places Old", {{"A", "Places Old|A"}, {"B", "Places Old|B"}}}}},
        {"the group's parent is written as its first chip writes it",
         {"places|x", "Places|y"},
         {{"places", {{"x", "places|x"}, {"y", "Places|y"}}}}},
        {"letters outside ASCII share an ancestor regardless of case",
         {"Ärger|a", "ärger|b"},
         {{"Ärger", {{"a", "Ärger|a"}, {"b", "ärger|b"}}}}},
        {"no chips, no groups", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<Chip> input;
        // The count and total are fixed numbers that grouping has no use for; the loop below
        // checks that the total is carried through unchanged.
        for (const auto& name : c.chips) input.push_back({name, 1, 2});
        const auto got = grouped(input);
        EXPECT_EQ(shape(got), c.groups) << c.what;
        for (const auto& g : got)
            for (const auto& [label, chip] : g.members) EXPECT_EQ(chip.total, 2u) << c.what;
    }
}

std::vector<std::string> existing(const std::vector<Offer>& offers) {
    std::vector<std::string> out;
    for (const auto& o : offers)
        if (!o.create) out.push_back(o.keyword);
    return out;
}

// Beyond finding the path, this checks the list's form for each caller: one create offer at most,
// and at the end. No create offer gives nullopt.
std::optional<std::string> created(const std::vector<Offer>& offers) {
    std::optional<std::string> out;
    for (std::size_t i = 0; i < offers.size(); ++i)
        if (offers[i].create) {
            EXPECT_EQ(i + 1, offers.size()) << "the create offer comes last";
            EXPECT_FALSE(out.has_value()) << "one create offer at most";
            out = offers[i].keyword;
        }
    return out;
}

TEST(KeywordChips, OffersCreateThePathTheTextWouldAdd) {
    zc::keywords::KeywordInfo beach;
    beach.synonyms = {"Seaside"};
    struct Case {
        const char* what;
        bool default_parent;
        const char* typed;
        std::optional<std::string> create;
    };
    // A bare name goes under the default parent, while a bar in the text makes it a path of its
    // own. Known names are looked for first, regardless of case and through synonyms: "beach"
    // under the default parent finds Beach instead of offering Places|beach.
    const std::vector<Case> cases = {
        {"a new name goes under the default parent", true, "Paris", "Places|Paris"},
        {"a typed path stays as typed", true, " Trips | Paris ", "Trips|Paris"},
        {"without a default parent the name stands alone", false, "Paris", "Paris"},
        {"a known keyword is not created again", true, "beach", std::nullopt},
        {"a known prefix is not created again", true, "places", std::nullopt},
        {"a synonym names its keyword", true, "seaside", std::nullopt},
        {"a synonym names its keyword without a default parent", false, "Seaside", std::nullopt},
    };
    for (const auto& c : cases) {
        Library lib({{"Beach"}});
        // This gives Beach, already on the photo, its synonym Seaside in the keyword list.
        lib.list("Beach", beach);
        if (c.default_parent)
            lib.parent_of_new("Places");
        else
            lib.list("Places");
        // Places is listed in both branches above, so the flag is the one thing that differs. The
        // empty second argument means no current keywords.
        EXPECT_EQ(created(offers(lib.catalog, {}, c.typed)), c.create) << c.what;
    }
}

TEST(KeywordChips, OffersAtMostEightExistingWithoutCaseRepeats) {
    std::vector<Paths> photos;
    // Twelve matches, "beach 10" to "beach 21", are more than the limit of eight, before the three
    // photos with the bare name.
    for (int i = 0; i < 12; ++i) photos.push_back({"beach " + std::to_string(10 + i)});
    photos.push_back({"beach"});
    photos.push_back({"beach"});
    photos.push_back({"Beach"});
    Library lib(photos);
    const auto got = offers(lib.catalog, {}, "bea");
    const auto names = existing(got);
    EXPECT_LE(names.size(), 8u);
    ASSERT_FALSE(names.empty());
    // Two photos write "beach" and one writes "Beach". The two forms are one keyword, so one row
    // is offered, and the form with more photos is shown.
    EXPECT_EQ(names.front(), "beach");
    EXPECT_EQ(std::ranges::count(names, "Beach"), 0);
    // The create offer comes on top of the eight: "bea" begins many keywords but is none itself.
    EXPECT_EQ(created(got), "bea");

    // A keyword that the field already holds must not be offered a second time.
    const Paths current = {"beach"};
    EXPECT_EQ(std::ranges::count(existing(offers(lib.catalog, current, "bea")), "beach"), 0) << "a current keyword";
}

TEST(KeywordChips, TextThatCleansToNothingOffersNothing) {
    Library lib({{"Beach"}});
    // Blanks and bars leave no level after cleaning, so there isn't even a create offer.
    for (const char* typed : {"", "   ", " | |"}) EXPECT_TRUE(offers(lib.catalog, {}, typed).empty()) << typed;
}

TEST(KeywordChips, SuggestionNamesShowWholePathsOnlyForSharedLeaves) {
    struct Case {
        Paths paths;
        Paths names;
    };
    // The last levels are compared regardless of case, and just the names that clash get their
    // path, so Sea stays short beside the two Paris. The single-level Ärger clashes too, but its
    // whole path is the same word. The names keep the order of the paths.
    const std::vector<Case> cases = {
        {{"Places|Paris", "People|Paris"}, {"Places › Paris", "People › Paris"}},
        {{"Places|Paris", "Beach"}, {"Paris", "Beach"}},
        {{"Places|Paris", "people|PARIS", "Sea"}, {"Places › Paris", "people › PARIS", "Sea"}},
        {{"Ärger", "Moods|ärger"}, {"Ärger", "Moods › ärger"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(suggestion_names(c.paths), c.names) << c.paths.size();
}

TEST(KeywordChips, TypedBeforeTakesTheFinishedParts) {
    struct Case {
        bool default_parent;
        const char* text;
        Paths paths;
    };
    // The text after the last comma is still being typed and is left out, so "sun" gives nothing
    // and "sun," gives one path. Parts that clean to nothing are skipped. With a default parent,
    // sun becomes Places|sun, while the known Beach and the typed path Trips|Rome stay as they
    // are.
    const std::vector<Case> cases = {
        {false, "sun, sea, sa", {"sun", "sea"}},
        {false, "sun", {}},
        {false, "sun,", {"sun"}},
        {false, " ,, | ,x", {}},
        {false, "a | b ,c", {"a|b"}},
        {true, "sun, Beach, Trips|Rome, s", {"Places|sun", "Beach", "Trips|Rome"}},
    };
    for (const auto& c : cases) {
        Library lib({{"Beach"}});
        if (c.default_parent) lib.parent_of_new("Places");
        EXPECT_EQ(typed_before(lib.catalog, c.text), c.paths) << c.text;
    }
}

TEST(KeywordChips, TicksCountCleanLowerCasedPathsPerDistinctPhoto) {
    // The first photo writes one keyword in two ways, which clean to the same key and count once;
    // with the second photo's SEA the count is 2.
    Library lib({{"Sea", " sea ", "Places | Europe"}, {"SEA"}, {}});
    const auto ticks = Ticks::of(lib.catalog, ids({1, 2, 2, 3, 9}));
    // The repeat of 2 and the unknown 9 drop out, while the third photo counts although it has no
    // keywords, so a tick can tell "on all" from "on some".
    EXPECT_EQ(ticks.photos, 3u);
    const std::unordered_map<std::string, std::size_t> want = {{"sea", 2}, {"places|europe", 1}};
    EXPECT_EQ(ticks.counts, want);
}

}  // namespace
}  // namespace zorva::ui::keywording
