/*
 * Checks what is derived from the keyword list and the photos of a small library: the tree with
 * its counts, lookups of typed text, ranked suggestions, and the keywords written to and read from
 * files. Most tests fill a TestLibrary with listed keywords and photos, then pass its list, its
 * walk over the photos, or both to the function under test. Spelling runs through them all:
 * matching ignores case in most places, yet results carry a stored spelling, so the expected texts
 * are exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyword_library.h"
#include "zorva/catalog/keywords/file_keywords.h"
#include "zorva/catalog/keywords/lookups.h"
#include "zorva/catalog/keywords/suggestions.h"
#include "zorva/catalog/keywords/tree.h"

namespace {

namespace kw = zorva::catalog::keywords;
using zorva_test::TestLibrary;
using Strings = std::vector<std::string>;

// "name:count" of every node, depth first, children indented by one space per level.
void outline(const std::vector<kw::KeywordNode>& nodes, Strings& out, const std::string& indent = "") {
    for (const auto& n : nodes) {
        // The path stands next to the name because its spelling can differ from that of the nodes
        // above it. A child of depth one reads " Dog=Animals|Dog:2".
        out.push_back(indent + n.name + "=" + n.path + ":" + std::to_string(n.count));
        outline(n.children, out, indent + " ");
    }
}

Strings outline(const TestLibrary& lib) {
    Strings out;
    outline(kw::keyword_tree(lib.list, lib.walk()), out);
    return out;
}

// Photo 1 has two keywords below Animals and photo 2 has Dog in two spellings plus the parent
// itself, yet each adds one to a node: Animals is 2, Dog is 2. The deleted and the local photo add
// nothing, which leaves Cat at 1.
TEST(KeywordTree, CountsEachPhotoOncePerNode) {
    TestLibrary lib;
    lib.add(1, {"Animals|Dog", "Animals|Cat"});
    lib.add(2, {"Animals|Dog", "animals|dog", "Animals"});
    lib.add(3, {"Animals|Cat"}).deleted = true;
    lib.add(4, {"Animals|Cat"}).local = true;
    EXPECT_EQ(outline(lib), (Strings{"Animals=Animals:2", " Cat=Animals|Cat:1", " Dog=Animals|Dog:2"}));
}

TEST(KeywordTree, NamesComeFromTheFirstText) {
    struct Case {
        std::string name;
        Strings listed;
        std::vector<Strings> photos;
        Strings outline;
    };
    // Listed texts name a node before photo texts do. With just Animals listed, the parent is
    // named Animals while its child keeps the path animals|Dog from the photo, so a child's path
    // need not start with its parent's exact text. Siblings sort without regard to case: b comes
    // before B2, which plain byte order would put before a.
    const std::vector<Case> cases = {
        {"listed first", {"Animals|Dog"}, {{"animals|dog"}}, {"Animals=Animals:1", " Dog=Animals|Dog:1"}},
        {"listed parent only", {"Animals"}, {{"animals|Dog"}}, {"Animals=Animals:1", " Dog=animals|Dog:1"}},
        {"blank levels", {}, {{"A||B"}, {" A | B "}}, {"A=A:2", " B=A|B:2"}},
        {"only separators", {}, {{"| |", ""}}, {}},
        {"listed unused", {"Unused|Deep"}, {}, {"Unused=Unused:0", " Deep=Unused|Deep:0"}},
        {"sibling order", {}, {{"b", "B2", "a", "\u00c4"}}, {"a=a:1", "b=b:1", "B2=B2:1", "\u00c4=\u00c4:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLibrary lib;
        for (const auto& l : c.listed) lib.listed(l);
        // Incremented before use, so photo ids start at 1.
        std::uint64_t id = 0;
        for (const auto& p : c.photos) lib.add(++id, p);
        EXPECT_EQ(outline(lib), c.outline);
    }
}

TEST(KeywordTree, ListedKeywordOfDeletedPhotosCountsZero) {
    TestLibrary lib;
    // The node comes from the list, so it stays although its one photo is deleted; the photo just
    // no longer counts.
    lib.listed("Gone");
    lib.add(1, {"Gone"}).deleted = true;
    EXPECT_EQ(outline(lib), (Strings{"Gone=Gone:0"}));
}

TEST(KeywordCounts, ExactTexts) {
    TestLibrary lib;
    lib.listed("Listed");
    lib.add(1, {"Dog", "dog", "Dog"});
    lib.add(2, {"Dog", "Animals|Cat"});
    lib.add(3, {"Dog"}).local = true;
    // Unlike the tree, this keeps texts apart by case, adds no entry for the parent Animals, and
    // leaves out Listed, which no photo carries. The vector comparison also fixes the order: Dog
    // comes before dog.
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {"Animals|Cat", 1}, {"Dog", 3}, {"dog", 1}};
    EXPECT_EQ(kw::keyword_counts(lib.walk()), expected);
}

TEST(KeywordLookups, Resolve) {
    TestLibrary lib;
    lib.listed("Places|Europe|Paris");
    kw::KeywordInfo people;
    // This flag makes People the default parent, under which new single-level keywords are placed.
    people.new_keywords_inside = true;
    lib.listed("People", people);
    lib.add(1, {"Animals|Dog"});
    lib.add(2, {"Hidden|Thing"}).deleted = true;
    lib.add(3, {"Browsed"}).local = true;

    struct Case {
        std::string typed;
        std::optional<std::string> path;  // keyword_path
        std::string typed_keyword;
    };
    // Known paths include the parents implied by a deeper one: Places|Europe is found through the
    // listed Places|Europe|Paris, and Animals through a photo's Animals|Dog. keyword_path answers
    // in the stored spelling, while typed_keyword keeps the typed one, cleaned. Unknown text of
    // one level goes under People, but Anna|Smith already has a parent and stays. Keywords found
    // just on deleted or local photos count as unknown.
    const std::vector<Case> cases = {
        {"places|europe", "Places|Europe", "places|europe"},
        {" PLACES | europe | paris ", "Places|Europe|Paris", "PLACES|europe|paris"},
        {"animals", "Animals", "animals"},
        {"ANIMALS|dog", "Animals|Dog", "ANIMALS|dog"},
        {"Hidden", std::nullopt, "People|Hidden"},
        {"Browsed", std::nullopt, "People|Browsed"},
        {"Anna", std::nullopt, "People|Anna"},
        {"people", "People", "people"},
        {"| |", std::nullopt, ""},
        {"Anna|Smith", std::nullopt, "Anna|Smith"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(kw::keyword_path(lib.list, lib.walk(), c.typed), c.path);
        // Both lookups must agree on what is known, whatever the row.
        EXPECT_EQ(kw::has_keyword(lib.list, lib.walk(), c.typed), c.path.has_value());
        EXPECT_EQ(kw::typed_keyword(lib.list, lib.walk(), c.typed), c.typed_keyword);
    }
    EXPECT_EQ(kw::default_keyword_parent(lib.list), "People");
    EXPECT_EQ(kw::listed_path(lib.list, " places|EUROPE|paris"), "Places|Europe|Paris");
    EXPECT_EQ(kw::keyword_info(lib.list, "people"), people);
    // Places|Europe exists merely as part of a listed path, so it has no info of its own, though
    // keyword_path finds it.
    EXPECT_EQ(kw::keyword_info(lib.list, "Places|Europe"), std::nullopt);
    EXPECT_EQ(kw::keyword_info(lib.list, "| |"), std::nullopt);

    // The list key is the lower case, not the folded form: another normal form misses.
    TestLibrary accents;
    accents.listed("Caf\u00e9");
    EXPECT_TRUE(kw::keyword_info(accents.list, "CAF\u00c9"));
    EXPECT_FALSE(kw::keyword_info(accents.list, "Cafe\u0301"));

    // Without a default parent every typed keyword stays as cleaned.
    TestLibrary plain;
    EXPECT_EQ(kw::typed_keyword(plain.list, plain.walk(), " Anna "), "Anna");
    EXPECT_EQ(kw::default_keyword_parent(plain.list), std::nullopt);
}

TEST(KeywordSuggestions, Ranking) {
    TestLibrary lib;
    for (std::uint64_t i = 1; i <= 5; ++i) lib.add(i, {"Popular"});
    lib.add(6, {"Beach", "Sea"});
    // Sand is repeated within one photo, and each repeat counts: it gets 2 and ranks above the
    // keywords that occur once.
    lib.add(7, {"beach", "Sand", "Sand"});
    lib.add(8, {"Places|Paris", "Paris", "Sparrows", "Berlin"});
    lib.add(9, {"Trash"}).deleted = true;
    lib.add(10, {"Browsed"}).local = true;
    lib.listed("Trash");
    lib.listed("Zeta");
    lib.listed("Alpha");
    // Differs from the photos' Popular in case alone, so it must not show up as a second
    // suggestion.
    lib.listed("POPULAR");

    struct Case {
        std::string name;
        Strings present;
        std::string typed;
        std::size_t limit;
        Strings expected;
    };
    // Use counts rank first, ties sort by text without regard to case, and listed keywords not in
    // use follow. With BEACH present, photos 6 and 7 share it: Sand occurs there twice and Sea
    // once, so they come before Popular despite its 5 uses. Typed text may match anywhere, which
    // is why par finds Sparrows.
    const std::vector<Case> cases = {
        {"most used, then listed", {}, "", 20,
         {"Popular", "Sand", "Beach", "beach", "Berlin", "Paris", "Places|Paris", "Sea", "Sparrows", "Alpha", "Trash",
          "Zeta"}},
        {"cut at the limit", {}, "", 2, {"Popular", "Sand"}},
        {"co-occurrence first", {"BEACH"}, "", 3, {"Sand", "Sea", "Popular"}},
        {"typed", {}, "par", 10, {"Paris", "Places|Paris", "Sparrows"}},
        {"typed upper case", {}, " PAR ", 10, {"Paris", "Places|Paris", "Sparrows"}},
        {"present excluded only when same", {"paris"}, "par", 10, {"Places|Paris", "Sparrows"}},
        {"limit zero", {}, "", 0, {}},
        {"deleted only if listed", {}, "tra", 10, {"Trash"}},
        {"local not proposed", {}, "brow", 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kw::keyword_suggestions(lib.list, lib.walk(), c.present, c.typed, c.limit), c.expected);
    }

    TestLibrary cafe;
    cafe.add(1, {"caf\u00e9", "Caf\u00e9 Noir", "Cafe"});
    // The typed capital É finds both accented keywords, but the accent still counts: Cafe is not
    // proposed.
    EXPECT_EQ(kw::keyword_suggestions(cafe.list, cafe.walk(), {}, "CAF\u00c9", 10),
              (Strings{"caf\u00e9", "Caf\u00e9 Noir"}));
}

TEST(FileKeywords, Export) {
    kw::KeywordInfo off;
    off.include_on_export = false;
    kw::KeywordInfo syn;
    syn.synonyms = {" Lut\u00e8ce ", "paris", "", "City of Light"};
    // Copied after the synonyms are filled in, so the two differ just in the export flag.
    kw::KeywordInfo no_syn = syn;
    no_syn.export_synonyms = false;
    kw::KeywordInfo alone;
    alone.export_containing = false;

    struct Case {
        std::string name;
        std::vector<std::pair<std::string, kw::KeywordInfo>> listed;
        Strings keywords;
        Strings flat, hierarchical;
    };
    // The flat list starts with the keyword's last level and climbs to its parents, each followed
    // by its synonyms. A hidden parent is missing there but stays in the hierarchical path; a
    // hidden keyword drops out altogether, parents included. Synonyms are trimmed, and blank or
    // repeated ones go: paris is dropped next to Paris but kept with City|Louvre, where nothing
    // equals it.
    const std::vector<Case> cases = {
        {"defaults", {}, {"Places|Europe|Paris"}, {"Paris", "Europe", "Places"}, {"Places|Europe|Paris"}},
        {"hidden parent passed over", {{"Places|Europe", off}}, {"Places|Europe|Paris"}, {"Paris", "Places"},
         {"Places|Europe|Paris"}},
        {"hidden keyword", {{"Places|Europe|Paris", off}}, {"Places|Europe|Paris", "Dog"}, {"Dog"}, {"Dog"}},
        {"synonyms", {{"Paris", syn}}, {" Paris "}, {"Paris", "Lut\u00e8ce", "City of Light"}, {"Paris"}},
        {"synonyms off", {{"Paris", no_syn}}, {"Paris"}, {"Paris"}, {"Paris"}},
        {"parent synonyms", {{"City", syn}}, {"City|Louvre"}, {"Louvre", "City", "Lut\u00e8ce", "paris", "City of Light"},
         {"City|Louvre"}},
        {"no containing", {{"A|B", alone}}, {"A|B"}, {"B"}, {"A|B"}},
        {"repeats", {}, {"A|B", "a|b", "B", "| |"}, {"B", "A"}, {"A|B", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLibrary lib;
        for (const auto& [path, info] : c.listed) lib.listed(path, info);
        const auto out = kw::export_keywords(lib.list, c.keywords);
        EXPECT_EQ(out.flat, c.flat);
        EXPECT_EQ(out.hierarchical, c.hierarchical);
    }
}

TEST(FileKeywords, FromFile) {
    struct Case {
        Strings flat, hierarchical, expected;
    };
    // Hierarchical paths come first, cleaned and without repeats. A flat keyword is added when it
    // equals no level of them, ignoring case: Paris and Europe are covered by Places|Europe|Paris,
    // Summer is not.
    const std::vector<Case> cases = {
        {{"Paris", "Europe", "Summer"}, {"Places|Europe|Paris"}, {"Places|Europe|Paris", "Summer"}},
        {{"paris"}, {"Places|Paris"}, {"Places|Paris"}},
        {{}, {"Places|Paris", "places|paris"}, {"Places|Paris"}},
        {{" Sea ", "sea", ""}, {}, {"Sea"}},
        {{"Europe"}, {" Places | Europe |"}, {"Places|Europe"}},
    };
    for (const auto& c : cases) EXPECT_EQ(kw::from_file(c.flat, c.hierarchical), c.expected);
}

}  // namespace
