// The menu tree as a whole: the golden trees of a fixed state, the live tables' coverage and
// the tidy step over random lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fixtures/ui_records.h"
#include "fixtures/menu_state.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/menus/menus.h"

namespace zorva::ui::menubar {
namespace {

using nlohmann::json;
using testing_support::menu_state_app;
using testing_support::settled_tree;
using testing_support::written_entries;
using Kind = MenuNode::Kind;

// The result refers into the tree passed in, so that tree must outlive it. A missing title throws
// instead of giving an empty list, over which later loops would pass without checking anything.
const std::vector<MenuNode>& tree_menu_of(const Tree& tree, std::string_view title) {
    for (const auto& [t, nodes] : tree)
        if (t == title) return nodes;
    throw std::runtime_error("no menu " + std::string(title));
}

// Searches this level only and takes the first match; a submenu nested deeper is not found.
const MenuNode& tree_submenu_of(const std::vector<MenuNode>& nodes, std::string_view label) {
    for (const auto& n : nodes)
        if (n.kind == Kind::submenu && n.label == label) return n;
    throw std::runtime_error("no submenu " + std::string(label));
}

std::vector<std::string> tree_labels(const std::vector<MenuNode>& nodes) {
    std::vector<std::string> out;
    // Separators become "---", the same mark the layout lines use, so a test can compare order and
    // grouping as plain text.
    for (const auto& n : nodes) out.push_back(n.kind == Kind::separator ? "---" : std::string(n.label));
    return out;
}

// Every level holds no empty submenu and no leading, trailing or doubled separator.
void expect_tidy_levels(const std::vector<MenuNode>& nodes, const std::string& where) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kind == Kind::separator) {
            EXPECT_NE(i, 0u) << where << ": leading separator";
            // Compares i + 1 with the size, so [separator, item, separator] fails once at 0 as
            // leading and once at 2 as trailing.
            EXPECT_NE(i + 1, nodes.size()) << where << ": trailing separator";
            // The guard keeps i - 1 from wrapping at index 0. A run of three separators is
            // reported twice, at its second and third.
            if (i > 0) EXPECT_NE(nodes[i - 1].kind, Kind::separator) << where << ": doubled at " << i;
        }
        if (nodes[i].kind == Kind::submenu) {
            // The recursive call runs no checks on an empty list, so emptiness has to be caught
            // here, at the parent.
            EXPECT_FALSE(nodes[i].children.empty()) << where << " > " << nodes[i].label;
            expect_tidy_levels(nodes[i].children, where + " > " + std::string(nodes[i].label));
        }
    }
}

// Items carry their params as the compact JSON text their identity key is made of: what
// `item` writes for the same value (keys in ascending order, no spaces), whichever way the
// submenu wrote it.
void expect_compact_params(const std::vector<MenuNode>& nodes, const std::string& where) {
    for (const auto& n : nodes) {
        // Params are optional, and items without them have no text to check. The text is parsed
        // and written again, so {"b": 1, "a": 2} would come back as {"a":2,"b":1} and fail.
        if (n.kind == Kind::item && n.params)
            EXPECT_EQ(*n.params, zorva::json::dump_text(zorva::json::parse_text_or_discarded(*n.params))) << where << " > " << n.label;
        if (n.kind == Kind::submenu) expect_compact_params(n.children, where + " > " + std::string(n.label));
    }
}

// The indent of 2 and the final newline only make the stored file readable; the comparison below
// works on parsed values.
std::string tree_golden_text(const Tree& tree) { return zorva::json::dump_text(tree_json(tree), 2) + "\n"; }

void expect_tree_golden(const Tree& tree, const std::string& file) {
    const auto path = std::filesystem::path(ZORVA_TEST_DIR) / "data" / file;
    const std::string text = tree_golden_text(tree);
    // Only the exact value "1" rewrites the file. Such a run returns before comparing, so it says
    // nothing about whether the tree still matches the earlier one.
    if (const char* update = std::getenv("ZORVA_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // A failed ASSERT leaves this helper only; the calling test goes on with its own checks.
    ASSERT_TRUE(in) << path << " (ZORVA_UPDATE_REFERENCES=1 writes it)";
    std::stringstream kept;
    kept << in.rdbuf();
    // Both sides are JSON values here, so spacing in the stored file does not count.
    EXPECT_EQ(zorva::json::parse_text(kept.str()), tree_json(tree)) << file;
}

// The parameter picks the sort of the fixed state: true for random, false for by date. Each has
// its own golden file.
class GoldenTree : public ::testing::TestWithParam<bool> {};

TEST_P(GoldenTree, EqualsTheCommittedTree) {
    const bool random = GetParam();
    ZorvaApp app = menu_state_app(random);
    const Tree tree = settled_tree(app, written_entries());
    expect_tree_golden(tree, random ? "menubar-tree-random.json" : "menubar-tree-date.json");

    ASSERT_EQ(tree.size(), 6u);
    std::vector<std::string> titles;
    for (const auto& [title, nodes] : tree) {
        titles.push_back(title);
        expect_tidy_levels(nodes, title);
        expect_compact_params(nodes, title);
    }
    // Compared as a list, so the order of the menus counts as well as their names.
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Photo", "Window", "Help"}));

    const auto& file = tree_menu_of(tree, "File");
    // The check on the last but one entry below needs two entries; with fewer, size() - 2 would
    // wrap.
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file.back().id, "app.quit");
    EXPECT_EQ(file.back().label, "Quit Kelvara Zorva");
    EXPECT_EQ(file[file.size() - 2].kind, Kind::separator);

    // The two layout-image items stand in "Loupe Overlay" and among View's leftovers.
    std::map<std::string, int> seen;
    // The lambda calls itself, so it needs a declared type and a capture by reference; with auto
    // it could not name itself in its own body.
    const std::function<void(const std::vector<MenuNode>&)> count = [&](const std::vector<MenuNode>& nodes) {
        for (const auto& n : nodes) {
            // Items with params are passed over, so only the plain form of a command is counted.
            if (n.kind == Kind::item && !n.params) ++seen[std::string(n.id)];
            if (n.kind == Kind::submenu) count(n.children);
        }
    };
    count(tree_menu_of(tree, "View"));
    // Indexing the map gives 0 for an id that was not met, so a missing item fails as 0 against 2.
    EXPECT_EQ(seen["view.layoutImage"], 2);
    EXPECT_EQ(seen["view.chooseLayoutImage"], 2);

    const auto& photo = tree_menu_of(tree, "Photo");
    EXPECT_EQ(tree_labels(tree_submenu_of(photo, "Set Flag").children),
              (std::vector<std::string>{"Pick", "Reject", "Unflagged", "Cycle Flag", "Increase Flag Status",
                                        "Decrease Flag Status"}));
    for (const char* name : {"Stack", "Photo Merge"}) {
        const auto got = tree_labels(tree_submenu_of(photo, name).children);
        // The first separator must split the list: labels after it end with an ellipsis, and those
        // before it, like the separator itself, do not. With ["A", "---", "B…"] the two sides are
        // false, false, true. A second separator would fail, as it stands after the first without
        // an ellipsis.
        const auto sep = std::ranges::find(got, "---");
        ASSERT_NE(sep, got.end()) << name;
        for (auto it = got.begin(); it != got.end(); ++it)
            EXPECT_EQ(it > sep, it->ends_with("…")) << name << ": " << *it;
    }

    // The album view with a deleted photo among the targets: restoring instead of deleting.
    std::map<std::string, int> plain;
    // Counts the top level of Photo only; items inside its submenus do not add to these numbers.
    for (const auto& n : photo)
        if (n.kind == Kind::item) ++plain[std::string(n.id)];
    EXPECT_EQ(plain["photo.delete"], 0);
    EXPECT_EQ(plain["album.removePhotos"], 0);
    EXPECT_EQ(plain["photo.restore"], 1);
    EXPECT_EQ(plain["library.emptyRecentlyDeleted"], 0);
}

// Test name suffixes may hold only letters, digits and underscores, hence "by_date" without a
// space or hyphen.
INSTANTIATE_TEST_SUITE_P(Sorts, GoldenTree, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "random" : "by_date"; });

TEST(MenuCoverage, LayoutNamesOnlyKnownCommands) {
    std::set<std::string> engine_ids;
    for (const auto& spec : engine::cmd::command_specs()) engine_ids.insert(std::string(spec.id));
    for (std::string_view title : {"File", "Edit", "View", "Photo", "Window", "Help"}) {
        EXPECT_FALSE(layout(title).empty()) << title;
        for (std::string_view line : layout(title)) {
            // Separators and lines starting with @ are not command ids. Any other line must be
            // known either to the interface records or to the engine's specs.
            if (line == "---" || line.starts_with('@')) continue;
            EXPECT_TRUE(testing_support::ui_record(line) || engine_ids.contains(std::string(line))) << title << ": " << line;
        }
    }
    // An unknown title answers with an empty list, which is why the loop above first checks that
    // each real title has lines.
    EXPECT_TRUE(layout("Tools").empty());
}

// Every entry with a menu place that the menus can show stands in the tree once beside the
// computed children of the submenus (which repeat a few, as "Loupe Overlay" does).
TEST(MenuCoverage, EveryShownEntryOnceOnTheLiveTables) {
    ZorvaApp app = testing_support::menu_state_app(false);
    const auto entries = menus::menu_entries(app);
    const Tree tree = menu_bar(app);
    std::map<std::string, int> seen;
    const std::function<void(const std::vector<MenuNode>&)> count = [&](const std::vector<MenuNode>& nodes) {
        for (const auto& n : nodes) {
            if (n.kind == Kind::item) ++seen[std::string(n.id)];
            if (n.kind != Kind::submenu) continue;
            // The computed children come first; only the entries after them count here.
            const auto computed = expanded(app, n.label);
            // Skips as many children as were computed: with 4 computed out of 6, the last 2 are
            // counted. The minimum keeps the start inside the list when fewer children stand in
            // the tree than were computed, and a submenu with no computed part is counted from its
            // start.
            std::vector<MenuNode> rest(n.children.begin() + std::min(n.children.size(), computed ? computed->size() : 0),
                                       n.children.end());
            count(rest);
        }
    };
    for (const auto& [title, nodes] : tree) count(nodes);
    // These ids are expected to have no entry of their own, so for them the count must be 0, not
    // merely be ignored.
    constexpr std::string_view LEFT_OUT[] = {"photo.rate", "photo.flag", "photo.pick", "photo.label", "photo.reject",
                                             "photo.unflag", "library.sort", "album.create", "preset.create",
                                             "library.import", "library.shuffle", "album.addPhotos"};
    constexpr std::string_view TOPS[] = {"File", "Edit", "View", "Photo", "Window", "Help"};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.id);
        // An entry is expected when it is not left out, the host supports it, its menu path has at
        // most two parts and the first part is one of the six titles. The path must not be empty,
        // as front() is read.
        const bool shown = std::ranges::find(LEFT_OUT, e.id) == std::end(LEFT_OUT) && host_supports(app, e.id) &&
                           e.menu.size() <= 2 && std::ranges::find(TOPS, e.menu.front()) != std::end(TOPS);
        // Checks both directions: a shown entry standing twice fails, and so does a hidden one
        // that turns up.
        EXPECT_EQ(seen[std::string(e.id)], shown ? 1 : 0);
    }
}

// Random lists of items, separators and nested submenus: tidying keeps every item in order
// and leaves no leading, trailing or doubled separator and no empty submenu at any depth.
std::vector<MenuNode> random_menu_nodes(std::mt19937& rng, int depth, int& next) {
    std::vector<MenuNode> out;
    // Both bounds are included, so empty lists occur, and with them the empty submenus that
    // tidying has to drop.
    const int n = std::uniform_int_distribution<int>(0, 7)(rng);
    for (int i = 0; i < n; ++i) {
        // Submenus are drawn only above depth 3. The test starts at depth 1, so nesting ends at
        // three levels and the recursion stops.
        const int kind = std::uniform_int_distribution<int>(0, depth < 3 ? 2 : 1)(rng);
        if (kind == 0) out.push_back(MenuNode::separator());
        // The counter is shared by reference through the recursion, so ids are unique within a
        // round and a swapped, lost or repeated item shows up in the comparison.
        if (kind == 1) out.push_back(item("i" + std::to_string(next++), nullptr, "item", std::nullopt, true, std::nullopt));
        if (kind == 2) out.push_back(MenuNode::submenu("s", random_menu_nodes(rng, depth + 1, next)));
    }
    return out;
}

// Walks depth first and appends to one shared list, which gives the items in the order they are
// read on screen.
void tree_item_ids(const std::vector<MenuNode>& nodes, std::vector<std::string>& out) {
    for (const auto& n : nodes) {
        if (n.kind == Kind::item) out.push_back(std::string(n.id));
        if (n.kind == Kind::submenu) tree_item_ids(n.children, out);
    }
}

TEST(Tidy, RandomListsKeepTheirItemsAndLoseStraySeparators) {
    // The fixed seed repeats the same lists on each run with a given standard library, so a
    // failing round number can be run again.
    std::mt19937 rng(20261229);
    for (int round = 0; round < 500; ++round) {
        int next = 0;
        const auto nodes = random_menu_nodes(rng, 1, next);
        std::vector<std::string> before, after;
        tree_item_ids(nodes, before);
        // Dropping one thing can expose another: in [item, separator, empty submenu, separator,
        // item] the two separators meet once the submenu is gone, and one of them has to go too.
        const auto tidied = tidy(nodes);
        tree_item_ids(tidied, after);
        EXPECT_EQ(after, before) << "round " << round;
        expect_tidy_levels(tidied, "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace zorva::ui::menubar
