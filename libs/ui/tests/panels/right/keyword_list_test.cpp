// The Keyword List's rows from the keyword tree: the open branches, the filter opening the
// way to matching names, which paths lie in a subtree, and what follows a moved keyword.

#include "zorva/ui/panels/right/keyword_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::keyword_list {
namespace {

using catalog::keywords::KeywordNode;
using Texts = std::vector<std::string>;

// The name is whatever follows the last bar, so "Animals|Cat" gives "Cat", and a path without a
// bar, such as "Zoo", is its own name.
KeywordNode node(std::string path, std::vector<KeywordNode> children = {}, std::uint64_t count = 1) {
    const auto bar = path.rfind('|');
    std::string name = bar == std::string::npos ? path : path.substr(bar + 1);
    // The name was copied out of the path above, so the path can be moved here without emptying
    // it. The default count of 1 keeps a case short when it does not care about counts.
    return {std::move(name), std::move(path), std::move(children), count};
}

// Animals › Cat › Kitten, Animals › Dog, Places › Cairo, Places › Paris, and an unused Zoo.
std::vector<KeywordNode> tree() {
    // Zoo is the only node with a count of 0, which lets the tests check that an unused keyword
    // still gets a row.
    return {node("Animals", {node("Animals|Cat", {node("Animals|Cat|Kitten")}), node("Animals|Dog")}),
            node("Places", {node("Places|Cairo"), node("Places|Paris")}), node("Zoo", {}, 0)};
}

// Each row as indented name, "+" when open, "›" when it has children but is closed.
Texts drawn(const std::vector<Row>& rows) {
    Texts out;
    // Open is tested first, so an open row shows only "+" and its has_children flag is not looked
    // at. A leaf gets neither mark.
    for (const auto& r : rows)
        out.push_back(std::string(2 * r.depth, ' ') + r.name + (r.open ? " +" : r.has_children ? " ›" : ""));
    return out;
}

// Each case compares the whole drawn list, so a missing row, an extra row, a wrong indent or a
// wrong order fails it as much as a wrong mark.
TEST(KeywordListRows, OpenBranchesAndTheFilter) {
    struct Case {
        const char* what;
        const char* filter;
        Texts open;
        Texts rows;
    };
    // With "ca", Cat and Cairo match. Animals and Places open because a child matches, Cat stays
    // closed because Kitten has no "ca" in it, and Dog, Paris and Zoo drop out. With "kit" only
    // Kitten matches, so both Animals and Cat must open to reach it.
    const std::vector<Case> cases = {
        {"all closed", "", {}, {"Animals ›", "Places ›", "Zoo"}},
        {"an open entry matches whatever its case", "", {"ANIMALS", "animals|cat"},
         {"Animals +", "  Cat +", "    Kitten", "  Dog", "Places ›", "Zoo"}},
        {"an open child under a closed parent stays hidden", "", {"animals|cat"}, {"Animals ›", "Places ›", "Zoo"}},
        {"the filter opens the way to matching names only", "ca", {},
         {"Animals +", "  Cat ›", "Places +", "  Cairo"}},
        {"while filtering the open list is ignored", "ca", {"animals|cat"},
         {"Animals +", "  Cat ›", "Places +", "  Cairo"}},
        {"a match below opens every ancestor", "kit", {}, {"Animals +", "  Cat +", "    Kitten"}},
        {"names match, not paths", "animals|cat", {}, {}},
        {"nothing matches", "xyz", {"animals"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<Row> rows;
        const auto nodes = tree();
        add_rows(nodes, 0, c.filter, c.open, rows);
        EXPECT_EQ(drawn(rows), c.rows) << c.what;
    }
}

// With only Places open the rows are Animals, Places, Cairo, Paris and Zoo, so index 2 is Cairo,
// one level deep, and index 4 is Zoo.
TEST(KeywordListRows, RowsCarryPathCountAndDepth) {
    std::vector<Row> rows;
    const auto nodes = tree();
    const Texts open = {"places"};
    add_rows(nodes, 0, "", open, rows);
    // The size is asserted because the indexes below would read past the end of a shorter list.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], (Row{"Places|Cairo", "Cairo", 1, 1, false, false}));
    EXPECT_EQ(rows[4], (Row{"Zoo", "Zoo", 0, 0, false, false}));
}

TEST(KeywordListRows, HoldsAndInTree) {
    const auto nodes = tree();
    // This refers into the vector above, which has to stay alive and unchanged for the whole test.
    const auto& animals = nodes[0];
    // A name counts when the text is part of it, whatever the case and however deep: "ani" is
    // found in Animals itself, "kitten" two levels further down. Cairo is in the tree but under
    // another root.
    EXPECT_TRUE(holds(animals, "kitten"));
    EXPECT_TRUE(holds(animals, "ani"));
    EXPECT_FALSE(holds(animals, "cairo"));
    struct Case {
        const char* path;
        bool in;
    };
    // The path has to name a node that exists, compared level by level. "Animals|Cow" begins like
    // the subtree but no such node is there, and "Animal" is only the first letters of a level.
    for (const auto& c : std::vector<Case>{{"Animals", true},
                                           {"animals|cat|kitten", true},
                                           {"Animals|Cat|Tabby", false},
                                           {"Animals|Cow", false},
                                           {"Animal", false},
                                           {"Places|Cairo", false}})
        EXPECT_EQ(in_tree(animals, c.path), c.in) << c.path;
}

// The selection and open list before the call, the two paths handed to follow, and the same two
// pieces of state as expected afterwards.
struct FollowCase {
    const char* what;
    std::optional<std::string> selected;
    Texts open;
    const char* from;
    const char* to;
    std::optional<std::string> selected_after;
    Texts open_after;
};

TEST(KeywordListRows, FollowKeepsTheSelectionAndTheOpenBranchesWithTheKeyword) {
    // In the first case "a|b" and "a|b|x" are rewritten where they stand, while "a|bc" stays
    // because it only shares letters with "a|b". The new parent "c" goes to the end so that the
    // moved keyword can be seen. The lists are compared in order. Open entries come out in lower
    // case, the selection keeps its capitals, and a parent that is already open is not added
    // twice.
    const std::vector<FollowCase> cases = {
        {"moved under another keyword", std::string("A|B|X"), {"a|b", "a|b|x", "a|bc", "z"}, "A|B", "C|B",
         std::string("C|B|X"), {"c|b", "c|b|x", "a|bc", "z", "c"}},
        {"a selection elsewhere stays", std::string("Z"), {}, "A|B", "C|B", std::string("Z"), {"c"}},
        {"renamed in place: the parent is already open", std::nullopt, {"a", "A|B"}, "A|B", "A|D", std::nullopt,
         {"a", "a|d"}},
        {"moved to the top level", std::string("a|b"), {}, "A|B", "B", std::string("B"), {}},
        {"the new path as the list writes it", std::string("A|B"), {}, "A|B", "deep|down|b",
         std::string("Deep|Down|B"), {"deep", "deep|down"}},
    };
    for (const auto& c : cases) {
        ZorvaApp app(engine::Session{}, Services{});
        // The last case needs this keyword in the catalog: it passes "deep|down|b" and expects the
        // selection to become "Deep|Down|B", the spelling stored here.
        ASSERT_TRUE(app.session().library.catalog.apply(
            catalog::ops::SetKeyword{"Deep|Down|B", catalog::keywords::KeywordInfo{}}));
        app.state().runtime.keyword_list_selected = c.selected;
        app.state().keyword_list_open = c.open;
        // Only the selection and the open list are under test. No keyword is moved in the catalog
        // before this call, so follow has to work from the two paths it is given.
        follow(app, c.from, c.to);
        EXPECT_EQ(app.state().runtime.keyword_list_selected, c.selected_after) << c.what;
        EXPECT_EQ(app.state().keyword_list_open, c.open_after) << c.what;
    }
}

}  // namespace
}  // namespace zorva::ui::panels::keyword_list
