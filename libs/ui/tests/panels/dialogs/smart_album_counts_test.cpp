// The smart album dialogs' counts over a library of 40 photos whose ratings, capture times,
// keywords and albums the test writes itself: every count line must equal what the test's own
// table says, the clock-bound rule must follow the clock, and confirming must send the rules
// the editor holds.

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/gui_frames.h"
#include "fixtures/gui_input.h"
#include "fixtures/shared_glyphs.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/rules/evaluate.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::smart_album_counts {
namespace {

using nlohmann::json;
namespace kinds = state::dialogs;
namespace zm = catalog::model;
namespace zo = catalog::ops;

// One photo of the fixture library.
struct Shot {
    // Ratings run from 0 to 5: of 40 photos, 0 to 3 occur seven times each and 4 and 5 six times
    // each.
    std::uint8_t rating;
    // ISO text of fixed width, so comparing two strings orders them by time; the clock-bound case
    // below depends on it.
    std::string captured;
    std::vector<std::string> keywords;
    bool in_trip;  // in the plain album "Trip" (id 100)
};

// Photo i (id i + 1): ratings cycle 0..5; the first eight were taken in the week before the
// clock's 2031-05-06 10:00, one of them 30 seconds after the week's edge; a quarter are of the
// sea, some of those with a boat; the first twelve are in "Trip".
std::vector<Shot> shots() {
    std::vector<Shot> out;
    for (int i = 0; i < 40; ++i) {
        Shot s;
        s.rating = static_cast<std::uint8_t>(i % 6);
        // Photos 1 to 7 fall on 1 to 5 May 2031: i = 3 gives the 4th, i = 5 the 1st. From i = 8 on
        // the year is 2030, far outside the week.
        s.captured = i == 0   ? "2031-04-29T10:00:30"
                     : i < 8  ? fmt::format("2031-05-0{}T08:00:00", i % 5 + 1)
                              : fmt::format("2030-{:02}-15T12:00:00", i % 12 + 1);
        // The order of these three lines counts. Photo 4 first gets "Sea" and then, by the next
        // line, "Sea" with "Boat". That makes ten photos of the sea, five of them with a boat, and
        // thirty of the forest.
        if (i % 4 == 0) s.keywords = {"Sea"};
        if (i % 8 == 4) s.keywords = {"Sea", "Boat"};
        if (i % 4 != 0) s.keywords = {"Forest"};
        s.in_trip = i < 12;
        out.push_back(s);
    }
    return out;
}

// The app over the fixture library, with a movable clock and a list of the commands sent. The
// callback set in the constructor holds `this`, so an object must stay where it was built.
class CountFrames {
public:
    // The session's clock reads `now`, which the test may move.
    std::shared_ptr<std::string> now = std::make_shared<std::string>("2031-05-06T10:00:00");

    // Members are built in the order they are declared: `now` has to stay above `app`, which is
    // built from it.
    CountFrames() : app(library(now), Services{}), gui_(1280, 900) {
        app.set_fonts(testing_support::app_fonts());
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        // Set in the body, when `sent` exists too, although it is declared after the app.
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.emplace_back(id, params); });
    }
    static engine::Session library(std::shared_ptr<std::string> now) {
        engine::Session s;
        // The lambda keeps its own share of the pointer, so the string outlives any use by the
        // session, and a change made by the test is seen at the next reading.
        s = std::move(s).with_clock([now] { return *now; });
        auto& catalog = s.library.catalog;
        const auto all = shots();
        zm::Album trip;
        trip.id = zm::AlbumId{100};
        trip.name = "Trip";
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Ids start at 1, so photo id 1 is entry 0 of the table, the one near the week's edge.
            auto p = zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file(fmt::format("/fixture/{}.jpg", i + 1)),
                                       fmt::format("{}.jpg", i + 1), "JPG", 600, 400, "2031-01-01T00:00:00");
            p.rating = all[i].rating;
            p.captured = all[i].captured;
            p.meta.keywords = all[i].keywords;
            EXPECT_TRUE(catalog.apply(zo::AddPhoto{std::move(p)}));
            if (all[i].in_trip) trip.photos.push_back(zm::PhotoId{i + 1});
        }
        // Added last, when the photos it lists are in the catalog.
        EXPECT_TRUE(catalog.apply(zo::AddAlbum{trip}));
        return s;
    }
    void open(state::Dialog dialog) {
        app.state().dialog = std::move(dialog);
        settle();
    }
    void frame(std::vector<shell::Event> events = {}) {
        testing_support::feed_gui_pointer_and_text(events);
        gui_.frame(app, time_ += 0.1, std::move(events));
    }
    void settle() {
        // A fixed run of twelve frames, 1.2 on the GUI's clock, with no check that the window has
        // come to rest.
        for (int i = 0; i < 12; ++i) frame();
    }
    // The label that holds `needle`, or "".
    std::string label_with(std::string_view needle) const {
        // The first label that contains the text wins, so the needles include the "·" of the count
        // line to avoid other labels.
        for (const auto& w : app.kit().widgets())
            if (w.label.find(needle) != std::string::npos) return w.label;
        return "";
    }
    void click(std::string_view name) {
        const NamedRect* r = nullptr;
        for (const auto& rect : app.control_state().widget_registry)
            if (rect.name == name) r = &rect;
        ASSERT_TRUE(r) << name;
        // The coordinates are taken before any frame is drawn, so the pointer into the registry
        // isn't needed afterwards.
        const float x = r->x + r->width / 2, y = r->y + r->height / 2;
        frame({kit::testing::move(x, y)});
        frame({kit::testing::press(x, y)});
        frame({kit::testing::release(x, y)});
        // One more frame, so that what the release caused is drawn before the caller looks.
        frame();
    }

    ZorvaApp app;
    std::vector<std::pair<std::string, json>> sent;

private:
    testing_support::Gui gui_;
    double time_ = 0;
};

catalog::rules::RuleSet set_from(std::string_view text) {
    auto read = zorva::json::from_text<catalog::rules::RuleSet>(text);
    EXPECT_TRUE(read) << text;
    // A text that can't be read fails the test above, and an empty rule set is returned so that no
    // missing value is accessed.
    return read ? *read : catalog::rules::RuleSet{};
}

// The keyword is lowered but `word` isn't, so it must be given in lower case: "sea" is found in
// "Sea", while "Sea" would match nothing. A part of a keyword is enough, and a photo without
// keywords never matches.
bool has_keyword(const Shot& s, std::string_view word) {
    return std::ranges::any_of(s.keywords, [&](const std::string& k) {
        std::string lower = k;
        // Taken as unsigned char, because tolower is undefined for the negative values a plain
        // char can have.
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower.find(word) != std::string::npos;
    });
}

// The same condition twice: as the rules the editor reads and as plain code over the table. The
// second must not call the rule evaluator, or the test would compare it with itself.
struct CountCase {
    std::string rules;
    std::function<bool(const Shot&)> matches;
};

TEST(SmartAlbumCounts, TheEditorCountsWhatTheFixtureTableSays) {
    // Over the 40 photos the cases give, in order, 19, 10, 8, 12, 11, 7 and 24. The fifth is six
    // ratings of 5 plus five boats, with no photo in both. The last takes the 28 photos outside
    // "Trip": 21 of the forest, and three of the sea rated below 2.
    const std::vector<CountCase> cases = {
        {R"({"match":"all","rules":[{"field":"rating","op":"gte","value":3}]})", [](const Shot& s) { return s.rating >= 3; }},
        {R"({"match":"all","rules":[{"field":"keywords","op":"contains","value":"sea"}]})",
         [](const Shot& s) { return has_keyword(s, "sea"); }},
        {R"({"match":"all","rules":[{"field":"captureDate","op":"inLast","value":{"n":7.0,"unit":"days"}}]})",
         [](const Shot& s) { return s.captured >= "2031-04-29T10:00:00"; }},
        {R"({"match":"all","rules":[{"field":"album","op":"is","value":100}]})", [](const Shot& s) { return s.in_trip; }},
        {R"({"match":"any","rules":[{"field":"rating","op":"is","value":5},{"field":"keywords","op":"contains","value":"boat"}]})",
         [](const Shot& s) { return s.rating == 5 || has_keyword(s, "boat"); }},
        {R"({"match":"none","rules":[{"field":"rating","op":"gte","value":1}]})", [](const Shot& s) { return s.rating == 0; }},
        {R"({"match":"all","rules":[{"field":"album","op":"isNot","value":100},{"group":{"match":"any","rules":[)"
         R"({"field":"rating","op":"lt","value":2},{"field":"keywords","op":"contains","value":"forest"}]}}]})",
         [](const Shot& s) { return !s.in_trip && (s.rating < 2 || has_keyword(s, "forest")); }},
    };
    const auto all = shots();
    for (const auto& c : cases) {
        CountFrames f;
        f.open(kinds::SmartAlbum{std::nullopt, std::nullopt, "Counted", set_from(c.rules)});
        const auto expected = static_cast<std::uint64_t>(std::ranges::count_if(all, c.matches));
        // The expected line is made by the dialog's own formatter, so this checks the number; the
        // wording is compared literally in the clock test below.
        EXPECT_EQ(f.label_with("match ·"), panels::dialogs::smart_count_line(expected, true, i18n::Locale::English))
            << c.rules;
    }
}

TEST(SmartAlbumCounts, CreateSmartAlbumCountsTheViewNow) {
    CountFrames f;
    f.open(kinds::CreateSmartAlbum{std::nullopt, ""});
    EXPECT_EQ(f.label_with("now ·"), "40 photos now · updates automatically as photos change");
    // Changed while the dialog is open, so the count has to follow the view and not the moment of
    // opening. Five is the highest rating in the table, so "exactly 5" and "5 or more" both mean
    // six photos.
    f.app.session().library.view.filter.rating = 5;
    f.settle();
    const auto fives = std::ranges::count_if(shots(), [](const Shot& s) { return s.rating == 5; });
    EXPECT_EQ(f.label_with("now ·"), fmt::format("{} photos now · updates automatically as photos change", fives));
}

TEST(SmartAlbumCounts, AClockBoundRuleIsCountedAgainWhenTheMinuteTurns) {
    CountFrames f;
    f.open(kinds::SmartAlbum{std::nullopt, std::nullopt, "Week",
                             set_from(R"({"match":"all","rules":[{"field":"captureDate","op":"inLast","value":{"n":7.0,"unit":"days"}}]})")});
    // The week before 10:00:00 begins on 29 April at 10:00:00. Photo 1, taken at 10:00:30, is
    // inside it with the seven from May.
    EXPECT_EQ(f.label_with("match ·"), "8 photos match · updates automatically as photos change");
    *f.now = "2031-05-06T10:00:59";
    // Counted to the second, the week would now begin at 10:00:59 and leave photo 1 out. The count
    // stays at 8 because it is not made again within the same minute.
    f.settle();
    EXPECT_EQ(f.label_with("match ·"), "8 photos match · updates automatically as photos change") << "same minute";
    *f.now = "2031-05-06T10:01:00";
    // The new minute brings a new count: the week begins at 10:01:00, photo 1 is 30 seconds too
    // early, and 7 remain.
    f.settle();
    EXPECT_EQ(f.label_with("match ·"), "7 photos match · updates automatically as photos change")
        << "the photo 30 seconds past the week's edge left";
}

TEST(SmartAlbumCounts, ThePickerDisablesTheEditedAlbumAndAlbumsThatTestIt) {
    CountFrames f;
    auto& catalog = f.app.session().library.catalog;
    // Adds a smart album with the given rules. The assertion inside returns from the lambda only,
    // not from the test.
    const auto smart = [&](std::uint64_t id, std::string rules) {
        zm::Album a;
        a.id = zm::AlbumId{id};
        a.name = fmt::format("Smart {}", id);
        catalog::query::Filter filter;
        filter.rule_set = set_from(rules);
        a.smart = filter;
        ASSERT_TRUE(catalog.apply(zo::AddAlbum{a}));
    };
    smart(200, R"({"match":"all","rules":[{"field":"rating","op":"gte","value":3}]})");
    // The albums form a chain: 201 tests 200, and 202 tests 201. Each is added after the one it
    // refers to.
    smart(201, R"({"match":"all","rules":[{"field":"album","op":"is","value":200}]})");
    smart(202, R"({"match":"all","rules":[{"field":"album","op":"is","value":201}]})");
    // Asks for the picker's list as it would be while album 200 is edited; its id is what the
    // loops are measured against.
    const auto view = f.app.panel_state().caches.rules_view(catalog, set_from(R"({"match":"all","rules":[{"field":"album","op":"is","value":100}]})"),
                                              zm::AlbumId{200}, std::nullopt, *f.now);
    std::map<std::uint64_t, std::optional<std::string>> reasons;
    for (const auto& e : view->albums) reasons[e.id.value] = e.disabled;
    EXPECT_EQ(reasons[100], std::nullopt);
    EXPECT_EQ(reasons[200], "This is the album you're editing");
    EXPECT_EQ(reasons[201], "It tests this album, so testing it back would loop");
    // Album 202 doesn't mention 200 itself, so the search for loops must follow the chain through
    // 201.
    EXPECT_EQ(reasons[202], "It tests this album, so testing it back would loop") << "through another album";
    // The same catalog without an edited album: nothing can lead back to an album that has no id
    // yet.
    const auto fresh = f.app.panel_state().caches.rules_view(catalog, set_from(R"({"match":"all","rules":[]})"), std::nullopt,
                                               std::nullopt, *f.now);
    for (const auto& e : fresh->albums) EXPECT_EQ(e.disabled, std::nullopt) << e.name << ": a new album loops nowhere";
}

TEST(SmartAlbumCounts, ConfirmingSendsTrimmedNamesAndRefusesAProblem) {
    {
        CountFrames f;
        // Three spaces trim to nothing, so the default name takes their place and the album isn't
        // created nameless.
        f.open(kinds::SmartAlbum{std::nullopt, std::nullopt, "   ",
                                 set_from(R"({"match":"all","rules":[{"field":"rating","op":"gte","value":3}]})")});
        f.click("button:dialogOk");
        // Fatal, as the lines below read the first entry; it also shows that one click sends one
        // command.
        ASSERT_EQ(f.sent.size(), 1u);
        EXPECT_EQ(f.sent[0].first, "album.createSmart");
        EXPECT_EQ(f.sent[0].second["name"], "Smart Album");
        // Compared as parsed values, so spacing and the order of the keys play no part.
        EXPECT_EQ(f.sent[0].second["rules"],
                  zorva::json::parse_text(R"({"ruleSet":{"match":"all","rules":[{"field":"rating","op":"gte","value":3}]}})"));
    }
    {
        CountFrames f;
        // A `contains` rule with nothing to look for can be read and shown, but counts as a
        // problem and blocks the dialog.
        f.open(kinds::SmartAlbum{std::nullopt, std::nullopt, "Broken",
                                 set_from(R"({"match":"all","rules":[{"field":"title","op":"contains","value":""}]})")});
        EXPECT_NE(f.label_with("Fix the marked rules"), "");
        f.click("button:dialogOk");
        EXPECT_TRUE(f.sent.empty()) << "OK is disabled while a rule has a problem";
        // Called directly, past the disabled button, to show that confirming checks the rules
        // itself as well.
        const auto refused = panels::dialogs::confirm_open(f.app);
        ASSERT_FALSE(refused);
        // Rules are numbered from 1 in the message, so the first and only rule is "rule 1".
        EXPECT_TRUE(refused.error().starts_with("rule 1: `title` needs something to look for")) << refused.error();
        EXPECT_TRUE(f.sent.empty()) << "nothing reaches the engine";
        EXPECT_TRUE(f.app.state().dialog) << "the dialog stays open with its rules";
    }
}

}  // namespace
}  // namespace zorva::ui::smart_album_counts
