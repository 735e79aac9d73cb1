// The UI state's readers of its parts: lenient lists of ids, the sidebar layout, the dock
// layout's nesting limit, and the theme the appearance settings pick.
#include "zorva/json/value_dump.h"
#include "zorva/ui/state/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::ui::state {
namespace {

// The record layer's own names, whatever a batch-mate brought into zorva::ui as `json`.
namespace json = ::zorva::json;

// Only an array yields ids; null, numbers, text and objects all give an empty list instead of a
// failure. Inside an array the non-strings are dropped, but nothing is trimmed or deduplicated:
// the first case keeps `a` twice and ` b ` with its blanks.
TEST(LenientIds, KeepsTheStringElements) {
    struct Case {
        const char* json;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {R"([1, "a", null, "a", " b ", {"c": 1}])", {"a", "a", " b "}},
        {"[]", {}},
        {"null", {}},
        {"true", {}},
        {"3", {}},
        {R"("light")", {}},
        {R"({"a": "b"})", {}},
    };
    // The cases have no names, so the JSON text is printed to tell which one failed.
    for (const auto& c : cases) EXPECT_EQ(lenient_ids(zorva::json::parse_text(c.json)), c.expected) << c.json;
}

// Sections that the list names come first, in its order, and the rest follow in their default
// order. The result therefore holds all five sections whatever the input, and `["keywords"]` just
// moves that one to the front.
TEST(SidebarLayout, LenientReaderAndOlderCollapsedList) {
    using sidebar::SidebarLayout;
    using sidebar::SidebarSection;
    // Puts order and flags into one comparable string: a hidden and collapsed `keywords` becomes
    // `keywords-h-c `, with a blank after each entry, the last included.
    const auto order = [](const SidebarLayout& l) {
        std::string out;
        for (const auto& e : l.entries) {
            out += std::string(sidebar::id_of(e.section)) + (e.hidden ? "-h" : "") + (e.collapsed ? "-c" : "") + " ";
        }
        return out;
    };
    struct Case {
        const char* json;
        const char* expected;
    };
    // The first mention of a section wins, so the later `albums` object cannot hide it. A flag
    // counts only when it is really true: `"yes"` and null both leave it off. Entries with an
    // unknown id (`Albums`, since case matters), an id that is no string, or no id at all are
    // passed over.
    const Case cases[] = {
        {"null", "albums local byDate folders keywords "},
        {R"({"albums": true})", "albums local byDate folders keywords "},
        {"[]", "albums local byDate folders keywords "},
        {R"(["keywords"])", "keywords albums local byDate folders "},
        {R"([5, "byDate"])", "byDate albums local folders keywords "},
        {R"(["albums", {"id": "albums", "hidden": true}, {"id": "local", "hidden": null, "collapsed": true}])",
         "albums local-c byDate folders keywords "},
        {R"([{"id": "folders", "hidden": "yes"}, {"id": "Albums"}, {"id": 3}, {"hidden": true}])",
         "folders albums local byDate keywords "},
        {R"([{"id": "keywords", "hidden": true, "collapsed": true}])", "keywords-h-c albums local byDate folders "},
    };
    for (const auto& c : cases) EXPECT_EQ(order(SidebarLayout::from(zorva::json::parse_text(c.json))), c.expected) << c.json;
    SidebarLayout layout;
    // Marks sections in a layout that already exists, without moving any. Names that match no
    // section exactly, here `nowhere` and `Keywords`, are ignored.
    layout.adopt_collapsed({"folders", "nowhere", "Keywords"});
    EXPECT_EQ(order(layout), "albums local byDate folders-c keywords ");
}

// Missing sections are filled in as in the lenient reader, and a null flag still means off.
// Everything else that one passes over is an error here: a value that is no list, a nameless or
// unknown entry, a section listed twice, or a flag that is neither a boolean nor null.
TEST(SidebarLayout, StrictReaderRefusesWhatTheLenientOneSkips) {
    using sidebar::SidebarLayout;
    struct Case {
        const char* json;
        const char* outcome;  // the order, or the error text
    };
    // Messages quote the offending value as compact JSON, so a change in how values are dumped
    // also changes these texts.
    const Case cases[] = {
        {"[]", "albums local byDate folders keywords "},
        {R"(["keywords", {"id": "local", "hidden": true, "collapsed": null}])", "keywords local-h albums byDate folders "},
        {R"([{"id": "folders", "collapsed": true, "hidden": false}])", "folders-c albums local byDate keywords "},
        {R"({"albums": true})",
         "`sidebar` must be a list of sections (albums|local|byDate|folders|keywords), not {\"albums\":true}"},
        {"null", "`sidebar` must be a list of sections (albums|local|byDate|folders|keywords), not null"},
        {R"([5])", "`sidebar`: 5 names no section (an id, or {id, hidden, collapsed})"},
        {R"([{"hidden": true}])", "`sidebar`: {\"hidden\":true} names no section (an id, or {id, hidden, collapsed})"},
        {R"(["Albums"])", "`sidebar`: unknown section `Albums` (albums|local|byDate|folders|keywords)"},
        {R"(["local", {"id": "local"}])", "`sidebar`: `local` is listed twice"},
        {R"([{"id": "byDate", "hidden": "yes"}])", "`sidebar`: `hidden` of `byDate` must be true or false, not \"yes\""},
        {R"([{"id": "byDate", "hidden": false, "collapsed": 1}])",
         "`sidebar`: `collapsed` of `byDate` must be true or false, not 1"},
    };
    // Success and failure end up in one string, so a layout where an error was expected, or the
    // reverse, shows up as a plain text difference.
    for (const auto& c : cases) {
        const auto parsed = SidebarLayout::parse(zorva::json::parse_text(c.json));
        std::string got;
        if (parsed) {
            for (const auto& e : parsed->entries)
                got += std::string(sidebar::id_of(e.section)) + (e.hidden ? "-h" : "") + (e.collapsed ? "-c" : "") + " ";
        } else {
            got = parsed.error();
        }
        EXPECT_EQ(got, c.outcome) << c.json;
    }
    // The messages above quote this same list, in the default order of the sections.
    EXPECT_EQ(sidebar::ids(), "albums|local|byDate|folders|keywords");
}

// A valid dock layout `nodes` nodes deep (two JSON levels a node): splits down to the document
// view, each with an empty tab group beside it.
nlohmann::json dock_layout(int nodes) {
    // The innermost node is the tab group holding `canvas`; each pass below wraps it once more.
    nlohmann::json node = {{"Tabs", {{"panels", {"canvas"}}, {"active", 0}}}};
    // Starts at 1 because the tab group already counts as a node: `dock_layout(3)` passes twice
    // and gives a split, a split inside its `second`, and the tabs inside that. The empty lists
    // are spelled `array()` because bare braces would become null.
    for (int i = 1; i < nodes; ++i)
        node = {{"Split",
                 {{"axis", "Horizontal"},
                  {"size", {{"Ratio", 0.5}}},
                  {"first", {{"Tabs", {{"panels", nlohmann::json::array()}, {"active", 0}}}}},
                  {"second", std::move(node)}}}};
    return {{"root", std::move(node)}, {"floating", nlohmann::json::array()}};
}

TEST(UiStateNesting, TheDeepestDockLayoutReadsBackAndDeeperOnesAreRefused) {
    // 64 nodes at two levels each make about 128 levels, before the objects around the layout are
    // counted.
    const nlohmann::json deepest = {{"docking", {{"layout", dock_layout(64)}, {"hidden", nlohmann::json::array()}}}};
    // Deeper than the record layer's own cap.
    EXPECT_FALSE(zorva::json::read_value(deepest, [](zorva::json::Source& s) -> zorva::json::Result<void> {
        auto v = s.take_value();
        if (!v) return zorva::json::fail(v.error());
        return {};
    }));
    // This succeeds on the very value that `take_value` has just refused, so the cap on plain
    // values must not be applied to the dock layout.
    const auto read = UiState::read(deepest);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->to_value()["docking"], deepest["docking"]);
    // For a value that `read` accepts, salvage must give the same docking and report nothing as
    // refused.
    const auto salvaged = UiState::salvage(deepest);
    EXPECT_TRUE(salvaged.refused.empty());
    EXPECT_EQ(salvaged.state.to_value()["docking"], deepest["docking"]);
    const auto again = UiState::read(read->to_value());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *read);

    // 80 nodes lie well past the 64 that still read. The language stands beside the layout so that
    // the salvage below has a good part to keep.
    const nlohmann::json deeper = {{"docking", {{"layout", dock_layout(80)}, {"hidden", nlohmann::json::array()}}},
                                   {"language", "de"}};
    const auto refused = UiState::read(deeper);
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), testing::HasSubstr("recursion limit exceeded"));
    // `read` fails as a whole, while salvage drops only the part that fails: `docking` is reported
    // by its path and the German locale survives.
    const auto kept = UiState::salvage(deeper);
    ASSERT_EQ(kept.refused.size(), 1u);
    EXPECT_EQ(kept.refused[0].path, "docking");
    EXPECT_EQ(kept.state.language, i18n::Locale::German);
}

// A fixed mode looks only at its own theme setting, which is why `dark_charcoal` stays dark
// although the system is light. Auto takes the light theme when the system is light and the dark
// theme otherwise.
TEST(AppearanceTheme, TheSettingsPickTheKind) {
    using theme::ThemeKind;
    struct Case {
        const char* name;
        AppearanceMode mode;
        DarkTheme dark;
        LightTheme light;
        bool system_light;
        ThemeKind want;
    };
    const Case cases[] = {
        {"dark_charcoal", AppearanceMode::Dark, DarkTheme::Charcoal, LightTheme::Paper, true, ThemeKind::Charcoal},
        {"dark_midnight", AppearanceMode::Dark, DarkTheme::Midnight, LightTheme::Silver, false, ThemeKind::Midnight},
        {"light_silver", AppearanceMode::Light, DarkTheme::Midnight, LightTheme::Silver, false, ThemeKind::Silver},
        {"light_paper", AppearanceMode::Light, DarkTheme::Charcoal, LightTheme::Paper, false, ThemeKind::Paper},
        {"auto_follows_a_light_system", AppearanceMode::Auto, DarkTheme::Charcoal, LightTheme::Paper, true, ThemeKind::Paper},
        {"auto_is_dark_otherwise", AppearanceMode::Auto, DarkTheme::Midnight, LightTheme::Paper, false, ThemeKind::Midnight},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, as the compared theme kinds alone would not
        // tell the cases apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(theme_kind_for(c.mode, c.dark, c.light, c.system_light), c.want);
    }
}

}  // namespace
}  // namespace zorva::ui::state
