// The album picker's list: built from a catalog (loops and depth guarded), ancestors, paths,
// the visible tree and search order.
#include "zorva/ui/panels/pickers/album_picker.h"

#include <gtest/gtest.h>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/ops/op.h"

namespace zorva::ui::album_picker {
namespace {

namespace cm = catalog::model;

cm::Album album(std::uint64_t id, std::string name, std::optional<std::uint64_t> parent = std::nullopt,
                bool folder = false) {
    cm::Album a;
    a.id = cm::AlbumId{id};
    a.name = std::move(name);
    if (parent) a.parent = cm::AlbumId{*parent};
    a.folder = folder;
    return a;
}

// A failed ASSERT leaves just this helper, not the test that called it: the failure is recorded
// and the test goes on with an incomplete catalog.
void add(catalog::Catalog& catalog, cm::Album a) { ASSERT_TRUE(catalog.apply(catalog::ops::AddAlbum{std::move(a)})); }

// Builds an entry without going through a catalog, so nothing checks that parent and depth agree.
// The tests below use this for loops and missing parents.
AlbumEntry entry(std::uint64_t id, std::string name, std::optional<std::uint64_t> parent, std::size_t depth,
                 bool folder = false) {
    AlbumEntry e;
    e.id = cm::AlbumId{id};
    e.name = std::move(name);
    if (parent) e.parent = cm::AlbumId{*parent};
    e.depth = depth;
    e.folder = folder;
    return e;
}

// visible_tree and search return positions in the list they were given. Turning them into names
// keeps their order, so the comparisons check the order too.
std::vector<std::string> names_at(std::span<const AlbumEntry> entries, const std::vector<std::size_t>& positions) {
    std::vector<std::string> out;
    for (std::size_t p : positions) out.push_back(entries[p].name);
    return out;
}

// Trips / 2024 / Rome, Trips / Europe, Road; Archive (an empty folder).
std::vector<AlbumEntry> trips() {
    // Each folder comes directly before what it contains, and depth counts the folders above an
    // entry: Trips 0, 2024 1, Rome 2. Rome, Europe and Road are plain albums, which matters to
    // search, where folders are not results.
    return {entry(1, "Trips", std::nullopt, 0, true), entry(2, "2024", 1, 1, true), entry(3, "Rome", 2, 2),
            entry(4, "Europe", 1, 1),                 entry(5, "Road", std::nullopt, 0), entry(6, "Archive", std::nullopt, 0, true)};
}

TEST(EntriesFrom, TreeOrderFlagsAndReasons) {
    catalog::Catalog catalog;
    add(catalog, album(1, "Trips", std::nullopt, true));
    add(catalog, album(2, "Rome", 1));
    cm::Album smart = album(3, "Best", 1);
    // Having a filter is what makes an album smart, even one without any conditions.
    smart.smart = catalog::query::Filter{};
    add(catalog, smart);
    add(catalog, album(4, "Inbox"));
    // The callback decides for each album whether it can be picked: a text becomes the reason
    // stored in disabled, and nullopt leaves the album open to choice.
    const auto entries = entries_from(catalog, [](const cm::Album& a) -> std::optional<std::string> {
        if (a.name == "Inbox") return "This album is the one being edited";
        return std::nullopt;
    });
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "Trips");
    EXPECT_TRUE(entries[0].folder);
    EXPECT_EQ(entries[0].depth, 0u);
    EXPECT_EQ(entries[0].disabled, std::nullopt);
    // Children follow their folder at depth 1, in the album tree's order.
    EXPECT_EQ(entries[1].parent, cm::AlbumId{1});
    EXPECT_EQ(entries[1].depth, 1u);
    EXPECT_EQ(entries[2].depth, 1u);
    // Best is looked up by name because the test does not fix whether it or Rome comes first under
    // Trips.
    const auto best = std::ranges::find(entries, std::string("Best"), &AlbumEntry::name);
    ASSERT_NE(best, entries.end());
    EXPECT_TRUE(best->smart);
    EXPECT_EQ(entries[3].name, "Inbox");
    EXPECT_EQ(entries[3].disabled, "This album is the one being edited");
}

// The catalog refuses a move that would make a loop, so a damaged list is built by hand:
// 1 → 3 → 2 → 1.
TEST(Ancestors, AParentLoopEndsTheChain) {
    catalog::Catalog catalog;
    add(catalog, album(4, "Top", std::nullopt, true));
    add(catalog, album(1, "A", 4, true));
    add(catalog, album(2, "B", 1, true));
    // A already contains B, so moving A into B would close a loop. The refusal must leave the
    // three albums as they were.
    EXPECT_FALSE(catalog.apply(catalog::ops::MoveAlbum{cm::AlbumId{1}, cm::AlbumId{2}}));
    EXPECT_EQ(entries_from(catalog, {}).size(), 3u);

    std::vector<AlbumEntry> loop{entry(1, "A", 3, 0, true), entry(2, "B", 1, 1, true), entry(3, "C", 2, 2, true)};
    const Index index = index_of(loop);
    // The walk from 1 goes to 3, 2 and back to 1, then stops because 3 has been seen already. The
    // starting album is thus among its own ancestors.
    EXPECT_EQ(ancestors_in(loop, index, cm::AlbumId{1}), (std::vector<cm::AlbumId>{{3}, {2}, {1}}));
    // The ancestors of 3 are 2, 1 and 3, nearest first. Reversed, they read C / A / B, and the
    // album's own name follows, so C appears twice.
    EXPECT_EQ(path_in(loop, index, cm::AlbumId{3}), "C / A / B / C");
    EXPECT_TRUE(visible_tree(loop, std::vector<cm::AlbumId>{}).empty()) << "no entry of a loop is at the top";
}

TEST(EntriesFrom, ATreeDeeperThan64StopsAtDepth64) {
    catalog::Catalog catalog;
    add(catalog, album(1, "f0", std::nullopt, true));
    // Album i is named f(i - 1) and lies inside album i - 1, so the number in a name is also its
    // depth: album 65 is f64.
    for (std::uint64_t i = 2; i <= 70; ++i) add(catalog, album(i, "f" + std::to_string(i - 1), i - 1, true));
    const auto entries = entries_from(catalog, {});
    // Depths 0 to 64 make 65 entries; f65 to f69 are left out.
    ASSERT_EQ(entries.size(), 65u);
    EXPECT_EQ(entries.back().depth, 64u);
    EXPECT_EQ(entries.back().name, "f64");
    const Index index = index_of(entries);
    // The deepest entry kept still has its whole chain in the list, f0 to f63.
    EXPECT_EQ(ancestors_in(entries, index, entries.back().id).size(), 64u);
}

TEST(Ancestors, NearestFirstAndAtMost65) {
    const auto entries = trips();
    const Index index = index_of(entries);
    EXPECT_EQ(ancestors_in(entries, index, cm::AlbumId{3}), (std::vector<cm::AlbumId>{{2}, {1}}));
    EXPECT_TRUE(ancestors_in(entries, index, cm::AlbumId{5}).empty());
    EXPECT_TRUE(ancestors_in(entries, index, cm::AlbumId{99}).empty());
    // An ancestor missing from the list is still named, and ends the chain.
    std::vector<AlbumEntry> orphan{entry(7, "Lost", 42, 0)};
    // The chain goes by parent ids, so 42 is reported although it has no entry. With no entry
    // there is no parent to follow, and the walk ends.
    EXPECT_EQ(ancestors_in(orphan, index_of(orphan), cm::AlbumId{7}), (std::vector<cm::AlbumId>{{42}}));
    // A path is made of names, and the missing parent has none to give, so it is left out.
    EXPECT_EQ(path_in(orphan, index_of(orphan), cm::AlbumId{7}), "Lost");
    // A chain of 100 folders: 65 ancestors at most.
    std::vector<AlbumEntry> chain;
    // The depths are all 0 on purpose: the walk follows the parents, so a limit that relied on
    // depth would not hold here. Entry 100 has 99 folders above it, of which the nearest 65 are
    // returned.
    for (std::uint64_t i = 1; i <= 100; ++i) chain.push_back(entry(i, "n", i == 1 ? std::nullopt : std::optional(i - 1), 0));
    EXPECT_EQ(ancestors_in(chain, index_of(chain), cm::AlbumId{100}).size(), 65u);
}

TEST(Paths, RootFirst) {
    const auto entries = trips();
    const Index index = index_of(entries);
    EXPECT_EQ(path_in(entries, index, cm::AlbumId{3}), "Trips / 2024 / Rome");
    EXPECT_EQ(path_in(entries, index, cm::AlbumId{5}), "Road");
    EXPECT_EQ(path_in(entries, index, cm::AlbumId{99}), "");
}

TEST(VisibleTree, OnlyUnderOpenFolders) {
    const auto entries = trips();
    struct Case {
        const char* name;
        std::vector<cm::AlbumId> open;
        std::vector<std::string> shown;
    };
    // An entry shows when all the folders above it are open. With 2024 open inside a closed Trips,
    // both 2024 and Rome stay hidden.
    const Case cases[] = {
        {"closed", {}, {"Trips", "Road", "Archive"}},
        {"trips_open", {{1}}, {"Trips", "2024", "Europe", "Road", "Archive"}},
        {"both_open", {{1}, {2}}, {"Trips", "2024", "Rome", "Europe", "Road", "Archive"}},
        {"inner_open_alone", {{2}}, {"Trips", "Road", "Archive"}},
    };
    for (const Case& c : cases) EXPECT_EQ(names_at(entries, visible_tree(entries, c.open)), c.shown) << c.name;
}

TEST(Search, WordsAnywhereInThePathNamesStartingWithTheQueryFirst) {
    const auto entries = trips();
    struct Case {
        const char* name;
        std::string_view query;
        std::vector<std::string> found;
    };
    // Each word may match a different part of the path: for "rome 24", the name holds "rome" and
    // the folder 2024 holds "24". "TRIPS" finds the albums inside Trips but not the folder itself.
    // The name test uses the trimmed query, so " rome " still works.
    const Case cases[] = {
        // Road and Rome begin with "ro"; Europe, earlier in the tree than Road, only contains it.
        {"ro_road_before_europe", "ro", {"Rome", "Road", "Europe"}},
        {"words_in_any_order_and_folders", "rome 24", {"Rome"}},
        {"upper_case_query", "TRIPS", {"Rome", "Europe"}},
        {"spaces_only", "   ", {}},
        {"empty", "", {}},
        {"folders_never_found", "archive", {}},
        {"name_prefix_with_space", " rome ", {"Rome"}},
        {"no_match", "paris", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names_at(entries, search(entries, c.query)), c.found) << c.name;
}

TEST(Search, LowerCasesFully) {
    std::vector<AlbumEntry> entries{entry(1, "STRASSE", std::nullopt, 0), entry(2, "Σοφία", std::nullopt, 0)};
    // Lower-casing that covers ASCII alone would leave the capital sigma as it is, and the query
    // would miss the name.
    EXPECT_EQ(names_at(entries, search(entries, "σοφ")), (std::vector<std::string>{"Σοφία"}));
    EXPECT_EQ(names_at(entries, search(entries, "strasse")), (std::vector<std::string>{"STRASSE"}));
}

}  // namespace
}  // namespace zorva::ui::album_picker
