// Treatment, profiles, favourite profiles, point curves, HDR and upright guides, driven
// through the command table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/develop/profiles.h"

namespace {

namespace zm = zorva::catalog::model;
using develop_samples::doc;
using develop_samples::fails;
using develop_samples::invalid;
using develop_samples::handler_error;
using develop_samples::ok;
using develop_samples::session_of;
using nlohmann::json;
using zorva::develop::settings::Treatment;
using zorva::develop::settings::Upright;
using zorva::engine::Session;
using zorva::engine::Profiles;
using zorva::geom::Point;

using develop_samples::last_label;

// Clears only the active photo of an otherwise ordinary session, so a refusal seen with it comes
// from the missing selection and not from an empty library.
Session without_active() {
    auto s = session_of(1);
    s.library.view.active.reset();
    return s;
}

// One session runs through all the steps, so each row starts from the treatment the row before it
// left. Reordering rows changes what the toggling ones should give.
TEST(DevelopTreatment, SetsOrTogglesAndRecordsTheStep) {
    auto s = session_of(1);
    // A flag that is not a boolean acts like no flag at all: "yes" arrives while the photo is Bw,
    // so the command toggles and the result is Color. An explicit true or false sets the value
    // whatever came before, which is why a second true stays at Bw.
    const struct {
        const char* name;
        json params;
        Treatment want;
    } steps[] = {
        {"toggle_from_colour", json::object(), Treatment::Bw},
        {"toggle_back", json::object(), Treatment::Color},
        {"explicit_bw", {{"bw", true}}, Treatment::Bw},
        {"explicit_bw_again", {{"bw", true}}, Treatment::Bw},
        {"text_counts_as_absent", {{"bw", "yes"}}, Treatment::Color},
        {"explicit_colour", {{"bw", false}}, Treatment::Color},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A default json is null, so this also pins that the command answers with nothing rather
        // than with an empty object.
        EXPECT_EQ(ok(s, "develop.treatment", step.params), json());
        EXPECT_EQ(doc(s, 1).treatment, step.want);
        EXPECT_EQ(last_label(s), "Treatment");
    }
    // With no active photo the command is refused as unavailable, which is a different message
    // from the one that invalid() builds for bad parameters.
    auto none = without_active();
    EXPECT_EQ(fails(none, "develop.treatment", json::object()),
              "command `develop.treatment` is not available right now: no photo selected");
}

// Amounts and recents build up over the whole test in one session: the lists expected further down
// depend on every successful call above them.
TEST(DevelopProfile, KnownIdsAmountsAndTheRecentList) {
    auto s = session_of(1);
    EXPECT_EQ(ok(s, "develop.profile", {{"id", "bn.vivid"}}), json());
    EXPECT_EQ(doc(s, 1).profile.id, "bn.vivid");
    // No amount was given and none had been set by this test, so 100 is what a first choice of
    // profile yields.
    EXPECT_EQ(doc(s, 1).profile.amount, 100.0);
    EXPECT_EQ(last_label(s), "Profile");

    // Amounts are held to 0..200, and a missing or non-number amount keeps the one already on the
    // photo, even when the profile changes. So 250 becomes 200, bn.landscape inherits that 200, -5
    // becomes 0, and the text "50" leaves the 0 in place when bn.color is chosen.
    const struct {
        const char* name;
        json params;
        double amount;
    } amounts[] = {
        {"above_200_held", {{"id", "bn.mono"}, {"amount", 250}}, 200.0},
        {"present_amount_kept", {{"id", "bn.landscape"}}, 200.0},
        {"below_0_held", {{"id", "bn.landscape"}, {"amount", -5}}, 0.0},
        {"text_amount_keeps_present", {{"id", "bn.color"}, {"amount", "50"}}, 0.0},
        {"fraction", {{"id", "bn.color"}, {"amount", 37.5}}, 37.5},
    };
    for (const auto& c : amounts) {
        SCOPED_TRACE(c.name);
        ok(s, "develop.profile", c.params);
        EXPECT_EQ(doc(s, 1).profile.amount, c.amount);
    }
    // Newest first, each id once: bn.landscape and bn.color were each applied twice above but
    // appear a single time.
    EXPECT_EQ(s.library.profile_recents, (std::vector<std::string>{"bn.color", "bn.landscape", "bn.mono", "bn.vivid"}));
    // Three more choices show both the move to the front and the limit of five. bn.bw.soft fills
    // the fifth place, bn.cine.teal-amber pushes out bn.vivid, and bn.mono, already listed, moves
    // from last to first instead of being added again.
    for (const char* id : {"bn.bw.soft", "bn.cine.teal-amber", "bn.mono"}) ok(s, "develop.profile", {{"id", id}});
    EXPECT_EQ(s.library.profile_recents,
              (std::vector<std::string>{"bn.mono", "bn.cine.teal-amber", "bn.bw.soft", "bn.color", "bn.landscape"}));

    // The undo depth is taken after the successful calls, so the comparison after the loop covers
    // the rejected ones alone.
    const auto before = s.library.stacks.undo.size();
    const struct {
        const char* name;
        json params;
        std::string error;
    } errors[] = {
        {"no_id", json::object(), "missing id"},
        {"number_id", {{"id", 3}}, "missing id"},
        {"unknown_id", {{"id", "bn.sepia"}}, "unknown profile `bn.sepia`"},
        {"case_differs", {{"id", "BN.VIVID"}}, "unknown profile `BN.VIVID`"},
        {"lut_not_imported", {{"id", "lut:abc"}}, "unknown profile `lut:abc`"},
    };
    // A number as id is reported as missing, not as unknown. Ids are matched with their case, and
    // a LUT id is unknown until the preferences list it.
    for (const auto& c : errors) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fails(s, "develop.profile", c.params), invalid("develop.profile", c.error));
    }
    EXPECT_EQ(s.library.stacks.undo.size(), before);
    // A rejected id must not enter the recents either, so the last accepted profile is still in
    // front.
    EXPECT_EQ(s.library.profile_recents.front(), "bn.mono");
}

TEST(DevelopProfile, EveryCarriedLookIsKnown) {
    const char* looks[] = {"bn.color",          "bn.vivid",           "bn.neutral",          "bn.portrait",
                           "bn.landscape",      "bn.mono",            "bn.bw.soft",          "bn.bw.sepia",
                           "bn.bw.mono-rich",   "bn.bw.red-filter",   "bn.film.warm-print",  "bn.film.cool-fade",
                           "bn.film.golden-hour", "bn.film.faded-slide", "bn.cine.teal-amber", "bn.cine.night-blue",
                           "bn.cine.neon-dusk", "bn.cine.desert-heat", "bn.muted.matte-soft", "bn.muted.pastel-haze",
                           "bn.muted.quiet-green", "bn.muted.bleached"};
    for (const char* id : looks) {
        // Has to be an ASSERT: the next line dereferences the pointer, and a null one would crash
        // the run instead of failing the test.
        ASSERT_NE(zorva::engine::presets::profile(id), nullptr) << id;
        EXPECT_EQ(zorva::engine::presets::profile(id)->id, id);
    }
    // A bare prefix shared by the ids finds nothing, so the lookup takes whole ids only.
    EXPECT_EQ(zorva::engine::presets::profile("bn."), nullptr);
    EXPECT_EQ(zorva::engine::presets::profile(""), nullptr);
}

TEST(DevelopProfile, LooksNamesAndGroupsInMenuOrder) {
    struct Case {
        const char* id;
        const char* name;
        const char* group;
    };
    const Case cases[] = {
        {"bn.color", "Color", "Basic"},
        {"bn.mono", "Monochrome", "Basic"},
        {"bn.cine.teal-amber", "Teal & Amber", "Cinematic"},
        {"bn.muted.bleached", "Bleached", "Muted"},
        {"bn.bw.red-filter", "Mono Red Filter", "B&W"},
        {"bn.bw.sepia", "Sepia Tone", "B&W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto* look = zorva::engine::presets::profile(c.id);
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->name, c.name);
        EXPECT_EQ(look->group, c.group);
    }
    // The order is part of the expectation, since vectors compare element by element: moving a
    // group in the menu means changing this list.
    EXPECT_EQ(zorva::engine::presets::profile_groups(),
              (std::vector<std::string_view>{"Basic", "Film", "Cinematic", "Muted", "B&W"}));
}

TEST(DevelopProfile, ProfileInfoLooksBeforeImportedLuts) {
    auto s = session_of(1);
    s.library.prefs.lut_profiles.push_back({"lut:teal", "Teal", "Imported", "/luts/teal.cube"});
    // A LUT named like a look never hides the look.
    s.library.prefs.lut_profiles.push_back({"bn.vivid", "Not Vivid", "Imported", "/luts/v.cube"});
    using Info = std::optional<std::pair<std::string_view, std::string_view>>;
    // Both a look and an imported LUT now carry this id. Getting "Vivid" and "Basic" back, not
    // "Not Vivid" and "Imported", shows that the looks are searched first.
    EXPECT_EQ(Profiles{s}.info("bn.vivid"), (Info{{"Vivid", "Basic"}}));
    EXPECT_EQ(Profiles{s}.info("lut:teal"), (Info{{"Teal", "Imported"}}));
    EXPECT_EQ(Profiles{s}.info("lut:other"), std::nullopt);
    // This is the beginning of real ids such as bn.bw.soft, yet it yields no info.
    EXPECT_EQ(Profiles{s}.info("bn.bw"), std::nullopt);
}

TEST(DevelopProfile, ImportedLutProfilesAreKnownByTheirExactId) {
    auto s = session_of(1);
    s.library.prefs.lut_profiles.push_back({"lut:teal", "Teal", "Imported", "/luts/teal.cube"});
    EXPECT_EQ(ok(s, "develop.profile", {{"id", "lut:teal"}, {"amount", 80}}), json());
    EXPECT_EQ(doc(s, 1).profile.id, "lut:teal");
    // Favourites accept the same imported ids as develop.profile does, so both commands have to
    // consult the LUT list in the preferences.
    EXPECT_EQ(ok(s, "profile.favorite", {{"id", "lut:teal"}}), (json{{"favorite", true}}));
    EXPECT_EQ(fails(s, "develop.profile", {{"id", "lut:Teal"}}), invalid("develop.profile", "unknown profile `lut:Teal`"));
}

// The list carries over from row to row. Without a boolean flag the command toggles, so the number
// 1 in the last row removes the listed bn.mono and answers false. The answer is the state after
// the call, not whether anything changed.
TEST(ProfileFavorite, MarksUnmarksAndNeedsNoPhoto) {
    auto s = without_active();
    const struct {
        const char* name;
        json params;
        bool answer;
        std::vector<std::string> list;
    } steps[] = {
        {"toggle_marks", {{"id", "bn.vivid"}}, true, {"bn.vivid"}},
        {"toggle_unmarks", {{"id", "bn.vivid"}}, false, {}},
        {"mark_two", {{"id", "bn.mono"}, {"favorite", true}}, true, {"bn.mono"}},
        {"appended_at_the_end", {{"id", "bn.vivid"}, {"favorite", true}}, true, {"bn.mono", "bn.vivid"}},
        {"already_listed_changes_nothing", {{"id", "bn.mono"}, {"favorite", true}}, true, {"bn.mono", "bn.vivid"}},
        {"unmark_absent_changes_nothing", {{"id", "bn.neutral"}, {"favorite", false}}, false, {"bn.mono", "bn.vivid"}},
        {"non_flag_toggles", {{"id", "bn.mono"}, {"favorite", 1}}, false, {"bn.vivid"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(ok(s, "profile.favorite", step.params), (json{{"favorite", step.answer}}));
        EXPECT_EQ(s.library.profile_favorites, step.list);
    }
    // Every occurrence goes when unmarked.
    s.library.profile_favorites = {"bn.mono", "bn.vivid", "bn.mono"};
    // The duplicate is written straight into the list because the command itself does not add an
    // id twice. Removing just the first match would leave a bn.mono behind.
    ok(s, "profile.favorite", {{"id", "bn.mono"}, {"favorite", false}});
    EXPECT_EQ(s.library.profile_favorites, std::vector<std::string>{"bn.vivid"});
    // Marking favourites changes the library's lists and not a photo, so no undo step may appear.
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_EQ(fails(s, "profile.favorite", json::object()), invalid("profile.favorite", "missing id"));
    EXPECT_EQ(fails(s, "profile.favorite", {{"id", "nope"}}), invalid("profile.favorite", "unknown profile `nope`"));
}

// Coordinates are held to 0..1 and points sorted by x, with equal x kept in the order given: [0.5,
// 0.6] stays before [0.5, 0.4], and [1.4, -1] ends as (1, 0). An element that is not an array
// starting with two numbers is skipped, while numbers after the second are ignored.
TEST(DevelopCurve, PointsAreReadHeldSortedAndStored) {
    const struct {
        const char* name;
        json params;
        std::vector<Point> master;
        std::vector<Point> red;
    } cases[] = {
        {"mixed_elements",
         {{"points", zorva::json::parse_text("[[0.5, 0.6], [0.2, 0.1], [0.5, 0.4], 7, [1.4, -1]]")}},
         {{0.2, 0.1}, {0.5, 0.6}, {0.5, 0.4}, {1, 0}},
         {}},
        {"rgb_is_master", {{"channel", "rgb"}, {"points", {{0, 0.1}}}}, {{0, 0.1}}, {}},
        {"red_channel", {{"channel", "red"}, {"points", {{1, 1}, {0, 0}}}}, {}, {{0, 0}, {1, 1}}},
        {"non_text_channel_is_master", {{"channel", 3}, {"points", {{0.3, 0.3}}}}, {{0.3, 0.3}}, {}},
        {"extra_elements_and_short_arrays", {{"points", zorva::json::parse_text(R"([[0.1, 0.2, 9], [0.4], ["a", 1], [0.7, 0.8]])")}},
         {{0.1, 0.2}, {0.7, 0.8}}, {}},
        {"empty_list_empties", {{"points", json::array()}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case keeps the channel that is not addressed empty, so a point
        // stored in the wrong curve shows up.
        auto s = session_of(1);
        EXPECT_EQ(ok(s, "develop.curve", c.params), json());
        EXPECT_EQ(doc(s, 1).curve.master, c.master);
        EXPECT_EQ(doc(s, 1).curve.red, c.red);
        EXPECT_EQ(last_label(s), "Tone Curve");
    }

    auto s = session_of(1);
    ok(s, "develop.curve", {{"channel", "blue"}, {"points", {{0, 0.2}, {1, 0.9}}}});
    // An empty array is a valid request that clears a channel holding points, unlike a missing or
    // non-array value, which is an error.
    ok(s, "develop.curve", {{"channel", "blue"}, {"points", json::array()}});
    EXPECT_TRUE(doc(s, 1).curve.blue.empty());

    const auto steps = s.library.stacks.undo.size();
    EXPECT_EQ(fails(s, "develop.curve", json::object()), invalid("develop.curve", "missing points"));
    EXPECT_EQ(fails(s, "develop.curve", {{"points", "0,0"}}), invalid("develop.curve", "missing points"));
    EXPECT_EQ(fails(s, "develop.curve", {{"channel", "luma"}, {"points", json::array()}}),
              invalid("develop.curve", "unknown channel `luma`"));
    EXPECT_EQ(s.library.stacks.undo.size(), steps);
    // Points are checked before the photo, the channel after it.
    s.library.view.active = zm::PhotoId{42};
    // The channel is wrong as well, so the message shows which check comes first; the call after
    // it also lacks points, and that complaint wins over both others.
    EXPECT_EQ(handler_error(s, "develop.curve", {{"channel", "luma"}, {"points", json::array()}}),
              invalid("develop.curve", "no active photo"));
    EXPECT_EQ(handler_error(s, "develop.curve", {{"channel", "luma"}}), invalid("develop.curve", "missing points"));
}

TEST(DevelopHdr, TogglesHeadroomAndLabels) {
    auto s = session_of(1);
    // `enabled` toggles unless it is a boolean, so a call that sends only maxEv flips the switch
    // too: 9 is held to 5 and HDR goes off in the same step. Headroom is held to 0..5 and survives
    // calls that leave it out, as the closing 2.5 shows.
    const struct {
        const char* name;
        json params;
        bool enabled;
        double max_ev;
        const char* label;
    } steps[] = {
        {"toggle_on", json::object(), true, 3.0, "HDR On"},
        {"toggle_off", json::object(), false, 3.0, "HDR Off"},
        {"non_flag_toggles", {{"enabled", "yes"}}, true, 3.0, "HDR On"},
        {"headroom_above_5", {{"maxEv", 9}}, false, 5.0, "HDR Off"},
        {"headroom_below_0", {{"enabled", true}, {"maxEv", -1}}, true, 0.0, "HDR On"},
        {"headroom_fraction", {{"enabled", true}, {"maxEv", 2.5}}, true, 2.5, "HDR On"},
        {"null_enabled_toggles", {{"enabled", nullptr}}, false, 2.5, "HDR Off"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(ok(s, "develop.hdr", step.params), (json{{"enabled", step.enabled}, {"maxEv", step.max_ev}}));
        EXPECT_EQ(doc(s, 1).hdr().enabled, step.enabled);
        EXPECT_EQ(doc(s, 1).hdr().max_ev, step.max_ev);
        EXPECT_EQ(last_label(s), step.label);
    }
    const auto steps_before = s.library.stacks.undo.size();
    // Null is an error for maxEv although it merely toggles for `enabled`. Each of these calls
    // lacks `enabled` and would flip the switch if it got that far.
    for (const json& bad : {json(nullptr), json("3"), json::array()}) {
        EXPECT_EQ(fails(s, "develop.hdr", {{"maxEv", bad}}), invalid("develop.hdr", "`maxEv` must be a number"));
    }
    EXPECT_EQ(s.library.stacks.undo.size(), steps_before);
    // HDR was off before the three rejected calls. Had each one toggled before failing, the odd
    // count would have left it on.
    EXPECT_FALSE(doc(s, 1).hdr().enabled);
}

TEST(GeometryGuides, KeepsTheLastFourAndSwitchesToGuided) {
    using Guide = zorva::develop::settings::Guide;
    // An upright line at x = a. Expected guides use the same literals as the parameters, so they
    // can be compared exactly.
    auto guide = [](double a) { return Guide{{a, 0.1}, {a, 0.9}}; };
    const json six = {{0.1, 0.1, 0.1, 0.9}, {0.2, 0.1, 0.2, 0.9}, {0.3, 0.1, 0.3, 0.9},
                      {0.4, 0.1, 0.4, 0.9}, {0.5, 0.1, 0.5, 0.9}, {0.6, 0.1, 0.6, 0.9}};
    // Rows build on each other: adding 0.7 to 0.3..0.6 makes five, and 0.3 drops out. Within an
    // element, non-numbers are passed over before counting, so [0.2, "a", 0.1, 0.2, 0.9] still
    // gives four numbers and a guide, while [0, 0, 1] gives none. Only a boolean true adds; the
    // number 1 replaces the list.
    const struct {
        const char* name;
        json params;
        std::vector<Guide> want;
    } steps[] = {
        {"six_keep_last_four", {{"guides", six}}, {guide(0.3), guide(0.4), guide(0.5), guide(0.6)}},
        {"add_drops_oldest", {{"guides", {{0.7, 0.1, 0.7, 0.9}}}, {"add", true}},
         {guide(0.4), guide(0.5), guide(0.6), guide(0.7)}},
        {"mixed_elements_one_kept",
         {{"guides", zorva::json::parse_text(R"([[0, 0, 1], [0.1, 0.2, 0.3, 0.4], [0.2, "a", 0.1, 0.2, 0.9], 5])")}},
         {Guide{{0.1, 0.2}, {0.3, 0.4}}, Guide{{0.2, 0.1}, {0.2, 0.9}}}},
        {"non_flag_add_replaces", {{"guides", {{0.3, 0.1, 0.3, 0.9}}}, {"add", 1}}, {guide(0.3)}},
        {"nothing_clears", json::object(), {}},
    };
    auto s = session_of(1);
    // The edits go into a local copy and reach the session through set_develop. Starting from Full
    // with a stored transform gives the first step something to switch and something to clear.
    auto with_transform = doc(s, 1);
    with_transform.geometry().upright = Upright::Full;
    with_transform.geometry().upright_transform = zorva::geom::homography::Homography{};
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, with_transform, "setup"));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(ok(s, "geometry.guides", step.params), json());
        EXPECT_EQ(doc(s, 1).geometry().guides, step.want);
        // Checked on the last row as well, where no guides are sent: clearing the list still
        // leaves the photo in Guided mode.
        EXPECT_EQ(doc(s, 1).geometry().upright, Upright::Guided);
        EXPECT_FALSE(doc(s, 1).geometry().upright_transform);
        EXPECT_EQ(last_label(s), "Guided Upright");
    }
}

}  // namespace
