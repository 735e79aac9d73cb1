// Keyword and date rows in the application's frames: open states, selection by the filter,
// the filter clicks send, the keyword menu and its commands, the create-keyword dialog, and
// years, months and days.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/sidebar_app.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/edits.h"
#include "zorva/catalog/keywords/listed.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/keyword_rows.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::left {
namespace {

namespace zm = catalog::model;
namespace kinds = state::dialogs;
using nlohmann::json;
using sidebar::SidebarSection;
using testing_support::Sent;
using testing_support::SidebarApp;

// The bar separates the levels, so this one keyword also brings the parent rows Animals and
// Animals|Birds.
constexpr const char* HERON = "Animals|Birds|Grey Heron";

// Keywords first, the other sections folded; photos 1 and 2 carry a three-level keyword.
struct KeywordsApp : SidebarApp {
    KeywordsApp() {
        app.state().sidebar.move_before(SidebarSection::Keywords, SidebarSection::Albums);
        // Folding the rest leaves the keyword rows as the open part of the sidebar, where the
        // clicks can reach them.
        for (auto& e : app.state().sidebar.entries) e.collapsed = e.section != SidebarSection::Keywords;
        // Goes straight to the session, so the keyword is in the catalog before the first frame
        // draws the rows.
        EXPECT_TRUE(app.session().execute("photo.setMeta", json{{"ids", {1, 2}}, {"addKeywords", {HERON}}}));
        frame();
        // Each test starts with an empty record, so it can compare `sent` as a whole.
        sent.clear();
    }
    // The keyword paths in the order in which the widgets were registered. The 15 cut off is the
    // length of "source:keyword:".
    std::vector<std::string> keyword_rows() const {
        std::vector<std::string> out;
        for (const auto& w : app.control_state().widget_registry)
            if (w.name.starts_with("source:keyword:")) out.push_back(w.name.substr(15));
        return out;
    }
    // Presses an entry of the open menu by its visible text. A failed ASSERT leaves only this
    // helper, so the calling test goes on after it.
    void choose(std::string_view label) {
        const auto* entry = labelled(label);
        ASSERT_TRUE(entry) << label;
        ASSERT_TRUE(entry->enabled) << label;
        // The point is copied out first, so `entry` is not read again once the press has been
        // handled.
        const kit::Pos2 at = entry->rect.center();
        press(at);
        release(at);
    }
};

TEST(KeywordRows, ParentsOpenLevelByLevelAndLeavesHaveNoTriangle) {
    KeywordsApp s;
    auto rows = s.keyword_rows();
    // Being closed shows in the next check, where the child Animals|Birds has no row.
    EXPECT_EQ(rows.front(), "Animals") << "a parent starts closed";
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Animals|Birds"), 0);
    EXPECT_TRUE(s.at("keywordToggle:Animals"));
    EXPECT_TRUE(s.at("source:keyword:aurora"));
    EXPECT_FALSE(s.at("keywordToggle:aurora")) << "no children, no triangle";

    s.click(s.centre("keywordToggle:Animals"));
    // The triangle of Animals|Birds exists only after a frame with Animals open.
    s.frame();
    s.click(s.centre("keywordToggle:Animals|Birds"));
    s.frame();
    rows = s.keyword_rows();
    ASSERT_GE(rows.size(), 3u);
    // Each child comes directly below its parent, ahead of the other top-level keywords.
    EXPECT_EQ((std::vector<std::string>(rows.begin(), rows.begin() + 3)),
              (std::vector<std::string>{"Animals", "Animals|Birds", HERON}));
    // Each level is indented by 16.
    EXPECT_EQ(s.at("label:keyword:Animals|Birds")->x, s.at("label:keyword:Animals")->x + 16);
    EXPECT_FALSE(s.at(std::string("keywordToggle:") + HERON));
    EXPECT_TRUE(s.sent.empty()) << "opening sends nothing";
    // The temporary value is missing altogether, not merely false: drawing a leaf must not store
    // one.
    EXPECT_FALSE(s.app.kit().get_temp<bool>(kit::Id::of("kw-open").with("aurora"))) << "a leaf keeps no open state";

    const auto tree = s.app.panel_state().caches.keyword_tree(s.app.session().library.catalog);
    const auto animals = std::find_if(tree->begin(), tree->end(), [](const auto& n) { return n.path == "Animals"; });
    ASSERT_NE(animals, tree->end());
    EXPECT_EQ(keyword_hover(*animals), "Animals (includes the keywords below it)");
    // Going down from Animals through Birds reaches the heron leaf, whose hover text is the full
    // path without the note about keywords below.
    EXPECT_EQ(keyword_hover(animals->children.at(0).children.at(0)), HERON);
}

TEST(KeywordRows, ARevealOpensEveryLevel) {
    KeywordsApp s;
    // Names the leaf only; both parents start closed and have to open within the single frame that
    // follows.
    s.app.state().runtime.library.reveal_keyword = HERON;
    s.frame();
    EXPECT_TRUE(s.at(std::string("source:keyword:") + HERON));
}

TEST(KeywordRows, ClicksFilterTheWholeLibraryAndClearOnTheSelectedRow) {
    KeywordsApp s;
    // Run on the session directly, this command does not show up in `sent`, which below holds only
    // what the click caused.
    ASSERT_TRUE(s.app.session().execute("library.source", json{{"kind", "album"}, {"id", 6}}));
    s.frame();
    s.click(s.centre("source:keyword:aurora"));
    // The order counts: the source changes from the album to the whole library first, then the
    // filter is set on it.
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.source", {{"kind", "all"}}}, {"library.filter", {{"keyword", "aurora"}}}}));
    s.sent.clear();
    s.frame();
    EXPECT_TRUE(s.at("highlight:keyword:aurora"));
    s.click(s.centre("source:keyword:aurora"));
    // The library is already showing everything, so clearing needs one command, with null for the
    // keyword.
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.filter", {{"keyword", nullptr}}}}));

    // The filter's keyword marks its row when only ASCII letters differ in case.
    struct Case {
        const char* filter;
        bool selected;
    };
    // The trailing space in "aurora " makes it a different keyword; only the case of the letters
    // is overlooked.
    for (const Case c : {Case{"AURORA", true}, Case{"aurora ", false}, Case{"Aurora", true}}) {
        // Written directly into the view, so the spelling under test reaches the row comparison
        // without going through a command.
        s.app.session().library.view.filter.keyword = c.filter;
        s.frame();
        EXPECT_EQ(s.at("highlight:keyword:aurora").has_value(), c.selected) << c.filter;
    }
}

TEST(KeywordRows, WithoutAnActivePhotoNothingIsTagged) {
    KeywordsApp s;
    auto& view = s.app.session().library.view;
    view.active.reset();
    // The selection is emptied as well, so neither it nor an active photo gives the menu something
    // to tag.
    view.selection.clear();
    s.click(s.centre("source:keyword:aurora"), shell::Button::secondary);
    s.frame();
    const auto* add = s.labelled("Add to Selected Photos");
    ASSERT_TRUE(add);
    // The entries stay in the menu but are disabled.
    EXPECT_FALSE(add->enabled) << "no active photo";
    EXPECT_FALSE(s.labelled("Remove from Selected Photos")->enabled);
}

TEST(KeywordRows, AddingToTheSelectionIsOneEditInfoStepOverIt) {
    KeywordsApp s;
    auto& view = s.app.session().library.view;
    view.selection = {zm::PhotoId{3}, zm::PhotoId{4}};
    // The active photo is one of the two selected, which is what enables the menu entry.
    view.active = zm::PhotoId{3};
    s.frame();
    // Taken before the click, so the check below measures what this one edit adds.
    const std::size_t steps = s.app.session().library.stacks.undo.size();
    s.click(s.centre("source:keyword:Animals"), shell::Button::secondary);
    s.frame();
    s.choose("Add to Selected Photos");
    // The command carries no ids, so it is the selection that decides which photos change.
    EXPECT_EQ(s.sent_of("photo.setMeta"), (std::vector<Sent>{{"photo.setMeta", {{"addKeywords", {"Animals"}}}}}));
    // Two photos change but only one step is added, so a single undo takes back both.
    ASSERT_EQ(s.app.session().library.stacks.undo.size(), steps + 1);
    EXPECT_EQ(s.app.session().library.stacks.undo.back().label, "Edit Info");
    for (const std::uint64_t id : {3, 4}) {
        const auto& keywords = s.app.session().library.catalog.find_photo(zm::PhotoId{id})->meta.keywords;
        EXPECT_NE(std::find(keywords.begin(), keywords.end(), "Animals"), keywords.end()) << id;
    }
}

TEST(KeywordRows, TheMenuOpensItsDialogsAndRunsItsCommands) {
    struct Case {
        const char* entry;
        // Each case fills in either the command or the dialog. The empty one is checked as well:
        // an entry that sends a command must open no dialog.
        std::optional<Sent> sent;
        std::optional<state::Dialog> dialog;
    };
    const Case cases[] = {
        {"Remove from Selected Photos", Sent{"photo.setMeta", {{"removeKeywords", {"aurora"}}}}, std::nullopt},
        {"Rename Keyword…", std::nullopt, state::Dialog(kinds::RenameKeyword{"aurora", "aurora"})},
        {"Merge into…", std::nullopt, state::Dialog(kinds::MergeKeywords{{"aurora"}, ""})},
        {"Delete Keyword", Sent{"keyword.delete", {{"keyword", "aurora"}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const bool fail : {false, true}) {
            // Only a command can be answered with an error, so the entries that open dialogs run
            // once.
            if (fail && !c.sent) continue;
            SCOPED_TRACE(std::string(c.entry) + (fail ? ", failing" : ""));
            KeywordsApp s;
            testing_support::answer_commands(s.app, [&](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
                // Only the command of the current case gets a prepared answer.
                if (!c.sent || id != c.sent->id) return std::nullopt;
                if (fail) return std::unexpected(CommandError("not today"));
                return json(nullptr);
            });
            s.click(s.centre("source:keyword:aurora"), shell::Button::secondary);
            s.frame();
            s.choose(c.entry);
            if (c.sent) EXPECT_EQ(s.sent_of(c.sent->id), std::vector<Sent>{*c.sent});
            ASSERT_EQ(static_cast<bool>(s.app.state().dialog), c.dialog.has_value());
            if (c.dialog) EXPECT_TRUE(*s.app.state().dialog == *c.dialog);
            // A toast appears exactly when the command failed, carrying the error's own text;
            // success stays silent.
            ASSERT_EQ(s.app.state().runtime.toast.has_value(), fail);
            if (fail) EXPECT_EQ(s.app.state().runtime.toast->text, "not today");
            s.frame();
            // Holds after a failure too: the menu does not stay open for another try.
            EXPECT_FALSE(s.labelled(c.entry)) << "the menu closed";
        }
    }
}

TEST(KeywordRows, TheCreateButtonOpensTheKeywordDialog) {
    for (const bool with_parent : {false, true}) {
        SCOPED_TRACE(with_parent ? "a default parent" : "no default parent");
        KeywordsApp s;
        if (with_parent) {
            // The default parent is set through catalog operations before the click, because the
            // dialog takes its starting values from it.
            auto ops = catalog::keywords::set_default_parent_ops(s.app.session().library.catalog, "Animals");
            ASSERT_TRUE(ops);
            ASSERT_TRUE(s.app.session().library.catalog.apply(std::move(*ops)));
        }
        s.press(s.centre("keywordNew"));
        s.release(s.centre("keywordNew"));
        ASSERT_TRUE(s.app.state().dialog);
        // Without a default parent the dialog must equal a default-constructed value. With one, it
        // starts with that parent and with `inside` set.
        kinds::KeywordTag want;
        if (with_parent) {
            want.parent = "Animals";
            want.inside = true;
        }
        EXPECT_EQ(std::get<kinds::KeywordTag>(s.app.state().dialog->value), want);
        // Keywords was moved to the front, so entry 0 is its section; pressing the button must not
        // fold it as well.
        EXPECT_FALSE(s.app.state().sidebar.entries[0].collapsed);
    }
}

TEST(DateRows, YearsMonthsAndDaysOpenAndFilter) {
    SidebarApp s;
    // The keys come from the fixture's own library, so the test holds no dates of its own.
    const auto groups = s.app.panel_state().caches.date_groups(s.app.session().library.catalog);
    ASSERT_FALSE(groups->empty());
    const auto& year = groups->front();
    ASSERT_FALSE(year.months.empty());
    const std::string month = year.months.front().first;
    std::string day;
    for (const auto& [key, count] : year.days)
        if (key.starts_with(month)) {
            day = key;
            break;
        }
    ASSERT_FALSE(day.empty());

    EXPECT_TRUE(s.at("source:date:" + year.year));
    EXPECT_FALSE(s.at("source:date:" + month)) << "a year starts closed";
    s.click(s.centre("dateToggle:" + year.year));
    s.frame();
    ASSERT_TRUE(s.at("source:date:" + month));
    // Months are indented by 16 from their year and days by 32, one step of 16 per level.
    EXPECT_EQ(s.at("label:date:" + month)->x, s.at("label:date:" + year.year)->x + 16);
    EXPECT_FALSE(s.at("source:date:" + day));
    s.click(s.centre("dateToggle:" + month));
    s.frame();
    ASSERT_TRUE(s.at("source:date:" + day));
    EXPECT_EQ(s.at("label:date:" + day)->x, s.at("label:date:" + year.year)->x + 32);
    EXPECT_FALSE(s.at("dateToggle:" + day)) << "days have no triangle";
    EXPECT_TRUE(s.sent.empty());

    s.click(s.centre("source:date:" + day));
    // The source is already the whole library, so the click sends the filter alone.
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.filter", {{"date", day}}}})) << "All Photos is shown already";
    s.sent.clear();
    s.frame();
    EXPECT_TRUE(s.at("highlight:date:" + day));
    EXPECT_FALSE(s.at("highlight:date:" + month)) << "only the exact key";
    s.click(s.centre("source:date:" + day));
    // Clicking the selected day again clears the filter, so the part below starts without a date.
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.filter", {{"date", nullptr}}}}));

    s.sent.clear();
    // Leaves the whole library for another source, so the next click has to switch back before it
    // filters.
    ASSERT_TRUE(s.app.session().execute("library.source", json{{"kind", "picks"}}));
    s.frame();
    s.click(s.centre("source:date:" + month));
    // A month is a filter value like a day: its shorter key is sent as it stands, after the change
    // of source.
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.source", {{"kind", "all"}}}, {"library.filter", {{"date", month}}}}));
}

}  // namespace
}  // namespace zorva::ui::panels::left
