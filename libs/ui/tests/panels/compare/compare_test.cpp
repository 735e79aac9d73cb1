// The culling views' operations on the demo library: the pair of Compare and every way it
// moves, the surveyed photos, the rating target and the advance after a rating, the
// per-frame preparation, and the "compare." commands through the typed runner.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "fixtures/bars_fixture.h"
#include "fixtures/demo_app.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/render/renderer.h"
#include "renderer_probe.h"

namespace zorva::ui {
namespace {

using catalog::model::PhotoId;
using nlohmann::json;
using panels::compare::Pair;
using state::ViewMode;
using testing_support::demo_app;
namespace compare = panels::compare;

// Runs the real library.select command, so the selection and the active photo change the way they
// do in use. Without `active` the key is left out of the params altogether. The ASSERT is fatal
// only to this helper: after a failure the calling test still runs on.
void select(ZorvaApp& app, std::vector<PhotoId> ids, std::optional<PhotoId> active) {
    json list = json::array();
    for (const auto id : ids) list.push_back(id.value);
    json params{{"ids", list}};
    if (active) params["active"] = active->value;
    ASSERT_TRUE(app.session().execute("library.select", params));
}

// Only the named photos stay in view (each file name is unique in the demo library).
void show_only(ZorvaApp& app, std::string_view file_name) {
    // The filter narrows the visible list and leaves the catalog and the selection alone, so a
    // photo hidden this way can still be selected or be half of the stored pair. Visible lists
    // copied earlier keep their old content.
    ASSERT_TRUE(app.run_typed("library.filter", json{{"text", std::string(file_name)}}));
}

// Goes to the catalog directly, without a command. Tests hold a copied visible list, so they can
// still name the photo by its index afterwards.
void mark_deleted(ZorvaApp& app, PhotoId id) {
    ASSERT_TRUE(app.session().apply_catalog(catalog::ops::SetDeleted{id, true}));
}

// Returns a copy, so a selection taken before a step can be compared with the one after it.
std::vector<PhotoId> selection_of(const ZorvaApp& app) { return app.session().library.view.selection; }

// ---- the default pair ----

struct DefaultCase {
    // Becomes the suffix of the generated test's name: letters, digits and underscores only, and
    // unique within the table.
    std::string name;
    std::size_t active;                    // index in the visible list; npos: the last
    // Order counts: {4, 2} has to give photo 4 as the candidate, the first in the selection and
    // not the first in view.
    std::vector<std::size_t> also;         // other selected photos, by index
    std::size_t candidate;                 // npos - 1: the one before the last
};

// Gives enter_compare an active photo and a selection, and expects the active photo as the select.
// The candidate is the first other selected photo or, failing that, a neighbour in the visible
// list.
class DefaultPair : public testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultPair, FromTheActivePhotoAndTheSelection) {
    const auto& c = GetParam();
    auto app = demo_app();
    const auto visible = app.session().visible_cloned();
    // The table's plain indexes go up to 4, so fewer than five photos would read past the end.
    ASSERT_GE(visible.size(), 5u);
    // Both marker values are resolved before any plain indexing, since they are far outside the
    // list.
    const auto at = [&](std::size_t i) {
        return i == std::string::npos ? visible.back() : i == std::string::npos - 1 ? visible[visible.size() - 2] : visible[i];
    };
    // The active photo leads the ids and the others follow in table order, which makes "the first
    // other" well defined.
    std::vector<PhotoId> ids{at(c.active)};
    for (const auto i : c.also) ids.push_back(at(i));
    select(app, ids, at(c.active));
    const auto entered = compare::enter_compare(app);
    ASSERT_TRUE(entered) << entered.error();
    // The extra parentheses stop the preprocessor from splitting the braced value at its commas;
    // the same holds for the other braced expectations below.
    EXPECT_EQ(*entered, (json{{"select", at(c.active).value}, {"candidate", at(c.candidate).value}}));
    EXPECT_EQ(app.state().view, ViewMode::Compare);
    // Both are the selection, the candidate active.
    EXPECT_EQ(selection_of(app), (std::vector{at(c.active), at(c.candidate)}));
    EXPECT_EQ(app.session().active(), at(c.candidate));
}

// With photo 3 active and photo 1 also selected the pair is (3, 1), although 4 is the next in
// view: a selected photo goes before a neighbour. With only the last photo selected there is no
// next one, so the one before it is taken.
INSTANTIATE_TEST_SUITE_P(Compare, DefaultPair, testing::Values(
    DefaultCase{"active_first", 0, {}, 1},
    DefaultCase{"active_in_the_middle", 2, {}, 3},
    DefaultCase{"active_last", std::string::npos, {}, std::string::npos - 1},
    DefaultCase{"another_selected_photo", 3, {1}, 1},
    DefaultCase{"the_first_other_of_the_selection", 0, {4, 2}, 4}),
    [](const auto& info) { return info.param.name; });

TEST(ComparePair, OneVisiblePhotoRefusesAndKeepsTheView) {
    auto app = demo_app();
    const auto first = app.session().visible_cloned().front();
    select(app, {first}, first);
    // One photo is left in view, and it is also the only one selected, so neither source can
    // supply a candidate.
    show_only(app, app.session().library.catalog.photo(first)->file_name);
    app.state().view = ViewMode::Detail;
    // Stored by hand so that the refusal has something to clear. The filter is already on, so both
    // halves are the same photo.
    app.state().runtime.library.compare = {{first, app.session().visible_cloned().front()}};
    auto refused = app.run_typed("view.compare", json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Compare needs at least two photos");
    EXPECT_EQ(app.state().view, ViewMode::Detail);
    // A failed entry leaves the stored pair cleared.
    EXPECT_FALSE(app.state().runtime.library.compare);

    // A session with no photos at all gets the same message, and reading its pair gives none.
    auto empty = ZorvaApp(engine::Session{}, Services{});
    EXPECT_EQ(compare::enter_compare(empty).error(), "Compare needs at least two photos");
    EXPECT_FALSE(compare::compare_pair(empty));
}

TEST(ComparePair, AStoredPairHoldsUntilOneOfItsPhotosGoes) {
    auto app = demo_app();
    const auto visible = app.session().visible_cloned();
    select(app, {visible[0]}, visible[0]);
    // The last argument is the photo to make active. The call also replaces the selection with the
    // two photos, which the second expectation below checks.
    compare::select_pair(app, visible[5], visible[7], visible[7]);
    EXPECT_EQ(compare::compare_pair(app), (Pair{visible[5], visible[7]}));
    EXPECT_EQ(selection_of(app), (std::vector{visible[5], visible[7]}));

    // The candidate deleted: the next read makes a default pair from the active photo and the
    // selection.
    mark_deleted(app, visible[7]);
    // Selecting one photo fixes what the default is made from: 2 is active and nothing else is
    // selected, so its neighbour 3 becomes the candidate.
    select(app, {visible[2]}, visible[2]);
    const auto fresh = compare::compare_pair(app);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, (Pair{visible[2], visible[3]}));
    // The read has a side effect: the default pair it made is now the stored one.
    EXPECT_EQ(app.state().runtime.library.compare, (std::pair{visible[2], visible[3]}));

    // A pair of one photo twice is no pair.
    app.state().runtime.library.compare = {{visible[4], visible[4]}};
    // The active photo is still 2, so the invalid pair (4, 4) gives way to the default (2, 3).
    EXPECT_EQ(compare::compare_pair(app), (Pair{visible[2], visible[3]}));
}

// ---- steps, swaps and sides ----

struct PairFixture : testing::Test {
    // Must stay declared before `visible`, whose initialiser reads it; members are initialised in
    // order of declaration.
    ZorvaApp app = demo_app();
    std::vector<PhotoId> visible = app.session().visible_cloned();
    // Takes indexes in the visible list. The candidate is made active, and the view is set
    // directly, so the default pair of enter_compare plays no part.
    void enter(std::size_t s, std::size_t c) {
        compare::select_pair(app, visible[s], visible[c], visible[c]);
        app.state().view = ViewMode::Compare;
    }
    // Only for a session that has a pair, as the optional is dereferenced unchecked. Reading may
    // itself store a default pair when the stored one no longer holds.
    Pair pair() { return *compare::compare_pair(app); }
};

TEST_F(PairFixture, StepsClampAtBothEndsWithoutWrapping) {
    // The candidate starts one before the last photo: the first step reaches the end and the
    // second has nowhere to go, yet still answers with the candidate.
    enter(0, visible.size() - 2);
    ASSERT_EQ(*compare::compare_step(app, 1), (json{{"candidate", visible.back().value}}));
    EXPECT_EQ(*compare::compare_step(app, 1), (json{{"candidate", visible.back().value}}));
    EXPECT_EQ(app.session().active(), visible.back());
    // The select is skipped: from the second photo back past the first (the select) stops.
    enter(0, 2);
    // From 2 back to 1. The next step asks for five more, but only the select at 0 lies before 1,
    // so the candidate stays at 1.
    EXPECT_EQ(*compare::compare_step(app, -1), (json{{"candidate", visible[1].value}}));
    EXPECT_EQ(*compare::compare_step(app, -5), (json{{"candidate", visible[1].value}}));
    EXPECT_EQ(pair(), (Pair{visible[0], visible[1]}));
    // A select in the middle: stepping past it.
    enter(3, 2);
    // The candidate at 2 would land on the select at 3, so it goes on to 4.
    EXPECT_EQ(*compare::compare_step(app, 1), (json{{"candidate", visible[4].value}}));
}

TEST_F(PairFixture, MakeSelectTakesTheNextPhotoOrTheOneBeforeAtTheEnd) {
    enter(0, 3);
    // Candidate 3 becomes the select, the photo after it becomes the candidate, and the old select
    // 0 leaves the pair.
    EXPECT_EQ(*compare::make_select(app), (json{{"select", visible[3].value}, {"candidate", visible[4].value}}));
    EXPECT_EQ(app.session().active(), visible[4]);
    enter(0, visible.size() - 1);
    const auto last = visible.size() - 1;
    // Nothing follows the last photo, so the new candidate comes from the other direction.
    EXPECT_EQ(*compare::make_select(app), (json{{"select", visible[last].value}, {"candidate", visible[last - 1].value}}));

    // Only the candidate in view: no other photo to take.
    enter(0, 3);
    // Photo 0 is hidden but still in the catalog, so the stored pair (0, 3) holds. The new
    // candidate has to come from the visible list, and that has only photo 3.
    show_only(app, app.session().library.catalog.photo(visible[3])->file_name);
    EXPECT_EQ(compare::make_select(app).error(), "no next photo");
    EXPECT_EQ(pair(), (Pair{visible[0], visible[3]}));
}

TEST_F(PairFixture, SwapKeepsTheActivePhoto) {
    enter(1, 4);
    // Success without a value: swap answers null, unlike the operations that report the new pair.
    EXPECT_EQ(*compare::swap(app), json(nullptr));
    EXPECT_EQ(pair(), (Pair{visible[4], visible[1]}));
    // Photo 4 was active as the candidate and is still active now that it is the select; only the
    // sides trade places.
    EXPECT_EQ(app.session().active(), visible[4]);
    // The selection is rewritten in the order of the pair, select first.
    EXPECT_EQ(selection_of(app), (std::vector{visible[4], visible[1]}));
}

// One call of set_photo on the pair (1, 4). The last two fields are the expected pair, again as
// indexes in the visible list.
struct SideCase {
    std::string name;
    // Decides which side is replaced when `side` is absent: the side that holds the active photo.
    bool active_is_select;
    std::optional<std::string> side;
    std::size_t photo;  // index in the visible list; the pair is (1, 4)
    std::size_t select, candidate;
};

// Takes WithParamInterface and not TestWithParam, because PairFixture already derives from
// testing::Test and a second copy of that base would be ambiguous.
class SetPhoto : public PairFixture, public testing::WithParamInterface<SideCase> {};

TEST_P(SetPhoto, ReplacesOneSideOrSwaps) {
    const auto& c = GetParam();
    enter(1, 4);
    // enter makes the candidate active. This moves the active photo to the select and leaves the
    // stored pair as it is.
    if (c.active_is_select) select(app, {visible[1], visible[4]}, visible[1]);
    const auto answered = compare::set_photo(app, visible[c.photo], c.side);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, (json{{"select", visible[c.select].value}, {"candidate", visible[c.candidate].value}}));
    EXPECT_EQ(pair(), (Pair{visible[c.select], visible[c.candidate]}));
    // The photo that was set becomes active on whichever side it lands, also when the call turned
    // into a swap.
    EXPECT_EQ(app.session().active(), visible[c.photo]);
}

// With no side and 4 active, photo 6 replaces 4 and gives (1, 6); with 1 active it replaces 1 and
// gives (6, 4). Photo 1 aimed at the candidate's side is already the select, so the sides trade
// and give (4, 1) instead of a pair of one photo twice.
INSTANTIATE_TEST_SUITE_P(Compare, SetPhoto, testing::Values(
    SideCase{"no_side_active_candidate", false, std::nullopt, 6, 1, 6},
    SideCase{"no_side_active_select", true, std::nullopt, 6, 6, 4},
    SideCase{"no_side_photo_on_the_other_side_swaps", false, std::nullopt, 1, 4, 1},
    SideCase{"select_side", false, "select", 7, 7, 4},
    SideCase{"select_side_with_the_candidate_swaps", false, "select", 4, 4, 1},
    SideCase{"candidate_side_with_the_select_swaps", true, "candidate", 1, 4, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(PairFixture, ModifierClicksKeepBothComparedPhotosSelected) {
    enter(1, 4);
    // Cmd on the select would drop it: it comes back after the others.
    auto done = compare::select_with_modifier(app, visible[1], false);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(selection_of(app), (std::vector{visible[4], visible[1]}));
    // The candidate was active before and still is.
    EXPECT_EQ(app.session().active(), visible[4]);
    // Cmd on another photo adds it; the active photo stays.
    ASSERT_TRUE(compare::select_with_modifier(app, visible[8], false));
    EXPECT_EQ(selection_of(app), (std::vector{visible[4], visible[1], visible[8]}));
    EXPECT_EQ(app.session().active(), visible[4]);
    // Shift from the active photo over a range.
    enter(1, 4);
    ASSERT_TRUE(compare::select_with_modifier(app, visible[6], true));
    // The range from 4 to 6 brings in 5 and 6. Photo 1 lies outside it and stays selected as half
    // of the pair.
    EXPECT_EQ(selection_of(app), (std::vector{visible[1], visible[4], visible[5], visible[6]}));
    EXPECT_EQ(app.session().active(), visible[4]);
    // Cmd on the active photo takes it out of the ids: the candidate becomes active.
    enter(1, 4);
    // Makes a third photo active while the stored pair remains (1, 4), so the toggle below removes
    // the active photo without touching the pair.
    select(app, {visible[1], visible[4], visible[7]}, visible[7]);
    ASSERT_TRUE(compare::select_with_modifier(app, visible[7], false));
    EXPECT_EQ(selection_of(app), (std::vector{visible[1], visible[4]}));
    EXPECT_EQ(app.session().active(), visible[4]);
}

// The messages are compared in full, so a change of wording in the operations has to be made here
// too.
TEST_F(PairFixture, FailureTextsWordForWord) {
    enter(1, 4);
    // An id the demo library does not have.
    const PhotoId unknown{987654};
    EXPECT_EQ(compare::set_photo(app, unknown, "select").error(), "no photo 987654");
    EXPECT_EQ(compare::select_with_modifier(app, unknown, true).error(), "no photo 987654");
    EXPECT_EQ(compare::set_photo(app, visible[2], "left").error(), "unknown side `left` (select or candidate)");
    // A deleted photo is refused with the same text as an id that never existed.
    mark_deleted(app, visible[9]);
    EXPECT_EQ(compare::set_photo(app, visible[9], std::nullopt).error(), fmt::format("no photo {}", visible[9].value));
    EXPECT_EQ(compare::select_with_modifier(app, visible[9], false).error(), fmt::format("no photo {}", visible[9].value));
    // The failures changed nothing.
    EXPECT_EQ(pair(), (Pair{visible[1], visible[4]}));

    auto empty = ZorvaApp(engine::Session{}, Services{});
    // The braced list needs one common result type, so these three operations must go on returning
    // the same type.
    for (const auto& failed : {compare::make_select(empty), compare::swap(empty), compare::compare_step(empty, 1)})
        EXPECT_EQ(failed.error(), "nothing to compare");
    // An unknown photo is named before the missing pair.
    EXPECT_EQ(compare::set_photo(empty, unknown, std::nullopt).error(), "no photo 987654");
    EXPECT_EQ(compare::select_with_modifier(empty, unknown, false).error(), "no photo 987654");
}

TEST(CompareSteps, NoOtherVisiblePhotoAnswersNull) {
    auto app = demo_app();
    const auto visible = app.session().visible_cloned();
    compare::select_pair(app, visible[0], visible[1], visible[1]);
    // The select is the only photo left in view and a step skips it, so there is no place for the
    // candidate. That is a success with null, while make_select reports an error when it finds no
    // photo.
    show_only(app, app.session().library.catalog.photo(visible[0])->file_name);
    EXPECT_EQ(*compare::compare_step(app, 1), json(nullptr));
}

// ---- the commands ----

TEST(CompareCommands, SetReadsItsIdAndSide) {
    auto app = demo_app();
    const auto visible = app.session().visible_cloned();
    compare::select_pair(app, visible[1], visible[4], visible[4]);
    app.state().view = ViewMode::Compare;
    // Missing, negative, text, fractional, and params that are not an object: one message covers
    // them all.
    for (const auto* params : {"{}", R"({"id": -1})", R"({"id": "3"})", R"({"id": 2.5})", "[]"}) {
        auto refused = app.run_typed("compare.set", zorva::json::parse_text(params));
        ASSERT_FALSE(refused) << params;
        EXPECT_EQ(refused.error().message, "compare.set needs `id`") << params;
    }
    // A side that is not a text counts as absent: the active candidate's side.
    auto done = app.run_typed("compare.set", json{{"id", visible[6].value}, {"side", 3}});
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(*done, (json{{"select", visible[1].value}, {"candidate", visible[6].value}}));
    // An explicit side goes before the active one: photo 6 is active as the candidate, yet 7
    // replaces the select and gives (7, 6).
    done = app.run_typed("compare.set", json{{"id", visible[7].value}, {"side", "select"}});
    EXPECT_EQ(*done, (json{{"select", visible[7].value}, {"candidate", visible[6].value}}));
    auto refused = app.run_typed("compare.set", json{{"id", visible[7].value}, {"side", "both"}});
    EXPECT_EQ(refused.error().message, "unknown side `both` (select or candidate)");

    EXPECT_EQ(*app.run_typed("compare.swap", json::object()), json(nullptr));
    // The refused side above left (7, 6) in place, so the swap gives (6, 7).
    EXPECT_EQ(*compare::compare_pair(app), (Pair{visible[6], visible[7]}));
    done = app.run_typed("compare.makeSelect", json::object());
    ASSERT_TRUE(done) << done.error().message;
    // Candidate 7 moves to the select and the photo after it in view, 8, becomes the candidate.
    EXPECT_EQ(*done, (json{{"select", visible[7].value}, {"candidate", visible[8].value}}));
}

// ---- the survey ----

TEST(Survey, SelectedPhotosInViewOrderThenHiddenOnesThenTheActiveAlone) {
    auto app = demo_app();
    const auto visible = app.session().visible_cloned();
    // Selected out of view order on purpose: the survey must answer 2, 5, 7.
    select(app, {visible[5], visible[2], visible[7]}, visible[5]);
    EXPECT_EQ(compare::survey_photos(app), (std::vector{visible[2], visible[5], visible[7]}));
    // Hidden by the filter, still surveyed after the visible ones; an id the catalog lacks is not.
    show_only(app, app.session().library.catalog.photo(visible[7])->file_name);
    // Written straight into the selection, without the select command, to plant an id that has no
    // photo.
    app.session().library.view.selection.push_back(PhotoId{987654});
    // Photo 7 is the only visible one and comes first. The hidden ones follow in the order of the
    // selection, 5 before 2, not in view order.
    EXPECT_EQ(compare::survey_photos(app), (std::vector{visible[7], visible[5], visible[2]}));
    // Nothing selected: the active photo alone.
    auto other = demo_app();
    select(other, {}, visible[3]);
    EXPECT_EQ(compare::survey_photos(other), (std::vector{visible[3]}));
    auto empty = ZorvaApp(engine::Session{}, Services{});
    EXPECT_TRUE(compare::survey_photos(empty).empty());
    EXPECT_EQ(*compare::survey_step(empty, 1), json(nullptr));
    // Unlike Compare, the survey opens with nothing to show: it answers a count of 0 and the view
    // still changes.
    EXPECT_EQ(*empty.run_typed("view.survey", json::object()), (json{{"photos", 0}}));
    EXPECT_EQ(empty.state().view, ViewMode::Survey);
}

TEST(Survey, AtMost48AndTheStepClampsKeepingTheSelection) {
    ZorvaApp app(testing_support::bar_session(60), Services{});
    auto visible = app.session().visible_cloned();
    ASSERT_EQ(visible.size(), 60u);
    // One more than the survey holds, so the photo at index 48 is selected but not surveyed.
    visible.resize(49);
    select(app, visible, visible[0]);
    const auto surveyed = compare::survey_photos(app);
    ASSERT_EQ(surveyed.size(), 48u);
    EXPECT_EQ(surveyed.back(), visible[47]);
    const auto selection = selection_of(app);
    // A marker for telling a real change of the active photo from a step that stays put: a change
    // resets the mask and records the photo that was left.
    app.session().library.active_mask = 1;
    EXPECT_EQ(*compare::survey_step(app, -1), (json{{"active", visible[0].value}}));
    EXPECT_EQ(app.session().library.active_mask, 1u);  // the active photo stayed
    EXPECT_EQ(*compare::survey_step(app, 1), (json{{"active", visible[1].value}}));
    EXPECT_EQ(app.session().library.active_mask, std::nullopt);
    EXPECT_EQ(app.session().library.last_photo_left, visible[0]);
    // From 1, fifty steps would pass the end. The stop is at 47, the last surveyed photo, although
    // 48 is selected too.
    EXPECT_EQ(*compare::survey_step(app, 50), (json{{"active", visible[47].value}}));
    EXPECT_EQ(*compare::survey_step(app, 1), (json{{"active", visible[47].value}}));
    EXPECT_EQ(*compare::survey_step(app, -2), (json{{"active", visible[45].value}}));
    // Stepping moves only the active photo; the selection is the same as before the first step.
    EXPECT_EQ(selection_of(app), selection);
}

TEST(SurveyColumns, TheWidest3By2PictureTiesKeepingFewerColumns) {
    struct Case {
        double w, h;
        std::size_t n, columns;
    };
    // 900 × 600 with two photos: one column or two give 450 points alike; the tie keeps one.
    for (const auto& c : {Case{1000, 600, 1, 1}, Case{1000, 600, 2, 2}, Case{1000, 600, 3, 2}, Case{1000, 600, 4, 2},
                          Case{1000, 600, 7, 3}, Case{1000, 600, 9, 3}, Case{1000, 600, 12, 4}, Case{1000, 600, 48, 7},
                          Case{600, 1000, 2, 1}, Case{600, 1000, 7, 2}, Case{1600, 400, 7, 4}, Case{900, 600, 2, 1},
                          Case{300, 200, 0, 1}})
        EXPECT_EQ(compare::survey_columns(c.w, c.h, c.n), c.columns) << c.w << "×" << c.h << " n=" << c.n;
    // Every count up to 49 against the definition, in a few shapes.
    for (const auto& [w, h] : {std::pair{1000.0, 600.0}, {1892.0, 858.0}, {500.0, 900.0}, {1200.0, 200.0}}) {
        // Goes one past the 48 photos of a full survey. Zero photos is covered by the table above,
        // which expects one column.
        for (std::size_t n = 1; n <= 49; ++n) {
            std::size_t best = 1;
            double best_side = -1;
            for (std::size_t c = 1; c <= n; ++c) {
                // Integer division rounded up: 7 photos in 3 columns give (7 + 2) / 3 = 3 rows.
                const double rows = static_cast<double>((n + c - 1) / c);
                // A 3:2 picture is as wide as its column, or 1.5 times its row's height if that is
                // less. For three photos in 1000 × 600, one column gives min(1000, 300) = 300, two
                // give min(500, 450) = 450 and three give 333, so two columns win.
                const double side = std::min(w / static_cast<double>(c), 1.5 * h / rows);
                // The strict comparison keeps the earlier and so smaller count on a tie. Starting
                // from -1 lets one column be taken first in every case.
                if (side > best_side) best_side = side, best = c;
            }
            EXPECT_EQ(compare::survey_columns(w, h, n), best) << w << "×" << h << " n=" << n;
        }
    }
}

// ---- the label band ----

TEST(LabelBand, ANarrowTileDropsTheNameThenTheFlagAndStarsFromTheRight) {
    using compare::BandFit;
    // From x = 100 with a name 80 wide: the name needs the right edge past 290.
    struct Case {
        float right;
        // In order: whether the name shows, how many stars, whether the flag shows, and an x
        // position. That is 190 with the name (100 + 80 and a gap of 10) and 100 without it.
        BandFit fit;
    };
    // Each limit is tried on both sides, and meeting it exactly is not enough: 290.5 keeps the
    // name and 290 drops it. The flag goes at 183, the fifth star at 164 and the last star at 112.
    for (const auto& c : {Case{400, {true, 5, true, 190}}, Case{290.5f, {true, 5, true, 190}},
                          Case{290, {false, 5, true, 100}}, Case{183.5f, {false, 5, true, 100}},
                          Case{183, {false, 5, false, 100}}, Case{164.5f, {false, 5, false, 100}},
                          Case{164, {false, 4, false, 100}}, Case{112.5f, {false, 1, false, 100}},
                          Case{112, {false, 0, false, 100}}})
        EXPECT_EQ(compare::band_fit(100, 80, c.right), c.fit) << c.right;
}

// ---- rating target and advance ----

TEST(TargetActive, OnlyInCompareAndSurveyOnlyWithoutIds) {
    auto app = demo_app();
    const auto visible = app.session().visible_cloned();
    // Selects both compared photos, so the expected ids show that only the active one of them is
    // targeted.
    compare::select_pair(app, visible[1], visible[4], visible[4]);
    struct Case {
        ViewMode view;
        json params, expected;
    };
    const json active = json::array({visible[4].value});
    // Ids already given are left as they are. Reference is unchanged too, so a view that is
    // neither Compare nor Survey leaves the params to the command.
    for (const auto& c : {Case{ViewMode::Compare, {{"rating", 4}}, {{"rating", 4}, {"ids", active}}},
                          Case{ViewMode::Survey, {{"flag", "pick"}}, {{"flag", "pick"}, {"ids", active}}},
                          Case{ViewMode::Compare, {{"rating", 2}, {"ids", {9}}}, {{"rating", 2}, {"ids", {9}}}},
                          Case{ViewMode::Reference, {{"rating", 4}}, {{"rating", 4}}},
                          Case{ViewMode::Detail, {{"rating", 4}}, {{"rating", 4}}},
                          Case{ViewMode::PhotoGrid, {{"rating", 4}}, {{"rating", 4}}}}) {
        app.state().view = c.view;
        // target_active edits its argument in place, so each case works on a copy.
        json params = c.params;
        compare::target_active(app, params);
        EXPECT_EQ(params, c.expected) << state::text_of(c.view);
    }
    auto empty = ZorvaApp(engine::Session{}, Services{});
    empty.state().view = ViewMode::Compare;
    json none{{"rating", 1}};
    // With no active photo there is nothing to add, and the params come back without `ids`.
    compare::target_active(empty, none);
    EXPECT_EQ(none, (json{{"rating", 1}}));
}

TEST(Advance, StepsTheCandidateTheSurveyOrTheNextPhoto) {
    auto app = demo_app();
    const auto visible = app.session().visible_cloned();
    compare::select_pair(app, visible[1], visible[4], visible[4]);
    app.state().view = ViewMode::Compare;
    compare::advance(app);
    // In Compare the candidate moves from 4 to 5 and the select stays.
    EXPECT_EQ(*compare::compare_pair(app), (Pair{visible[1], visible[5]}));

    // The next surveyed photo after 3 is 6, not its neighbour 4, which tells the survey's step
    // from a step through the visible list.
    select(app, {visible[2], visible[3], visible[6]}, visible[3]);
    app.state().view = ViewMode::Survey;
    compare::advance(app);
    EXPECT_EQ(app.session().active(), visible[6]);
    EXPECT_EQ(selection_of(app), (std::vector{visible[2], visible[3], visible[6]}));

    app.state().view = ViewMode::Detail;
    compare::advance(app);
    // In Detail the step goes through the whole visible list, starting from photo 6, which the
    // survey step above left active.
    const auto at = std::ranges::find(visible, visible[6]) + 1;
    EXPECT_EQ(app.session().active(), *at);
}

// ---- preparation ----

engine::DecodedSource small_source() {
    // The tests ask only whether a source is present, so a tiny picture is enough.
    engine::DecodedSource s;
    s.picture = std::make_shared<const raster::RgbImage>(raster::RgbImage::filled(4, 4, {}));
    return s;
}

// Counts how many full sources the store keeps at once by inserting one for each photo and looking
// at what is left. It changes the store, and the count cannot exceed the number of photos given,
// so three are needed to tell a limit of 1 or 2 from a higher one.
std::size_t fulls_kept(ZorvaApp& app, const std::vector<PhotoId>& photos) {
    for (const auto id : photos) app.session().library.sources.insert_source(id, engine::Level::Full, small_source());
    return static_cast<std::size_t>(std::ranges::count_if(
        photos, [&](PhotoId id) { return app.session().library.sources.has_source(id, engine::Level::Full); }));
}

TEST(Prepare, FullSourcesOnScreenPhotoAndRegionRecordsPerView) {
    auto app = demo_app();
    const auto visible = app.session().visible_cloned();
    const std::vector<PhotoId> three{visible[0], visible[1], visible[2]};
    const region::RegionView view{visible[0], 7, 100, 80, {0, 0, 64, 64}, 1, false};
    struct Case {
        ViewMode view;
        // How many full sources survive after preparation: two in Compare and Reference, one
        // elsewhere.
        std::size_t fulls;
        bool on_screen, loupe_regions_kept, compare_regions_kept;
    };
    for (const auto& c : {Case{ViewMode::Detail, 1, true, true, false}, Case{ViewMode::Compare, 2, false, false, true},
                          Case{ViewMode::Reference, 2, false, false, true}, Case{ViewMode::Survey, 1, false, false, false},
                          Case{ViewMode::PhotoGrid, 1, false, false, false}}) {
        SCOPED_TRACE(state::text_of(c.view));
        // All state is planted anew in each round, because the preparation for the previous view
        // may have cleared it.
        app.state().view = c.view;
        app.panel_state().loupe.loupe_regions[0] = view;
        app.panel_state().loupe.loupe_region_views[{false, 7}] = view;
        app.panel_state().loupe.compare_regions[1] = view;
        app.panel_state().loupe.compare_region_views[{1, 7}] = view;
        // Placeholder textures put straight into the probe's map, so that a release by the
        // preparation shows as a missing key.
        probe(app.bridge().renderer()).textures[render::Slot::region()] = render::Tex{};
        probe(app.bridge().renderer()).textures[render::Slot::compare_region(1)] = render::Tex{};
        compare::prepare(app);
        // Only Detail reports the active photo as on screen; the other views must reset it to
        // none, also after the Detail round that comes first.
        EXPECT_EQ(app.session().library.sources.on_screen(), c.on_screen ? app.session().active() : std::nullopt);
        // Has to follow prepare, which sets the limit that these inserts run into.
        EXPECT_EQ(fulls_kept(app, three), c.fulls);
        EXPECT_EQ(app.panel_state().loupe.loupe_regions[0].has_value(), c.loupe_regions_kept);
        EXPECT_EQ(app.panel_state().loupe.loupe_region_views.empty(), !c.loupe_regions_kept);
        EXPECT_EQ(app.panel_state().loupe.compare_regions[1].has_value(), c.compare_regions_kept);
        EXPECT_EQ(app.panel_state().loupe.compare_region_views.empty(), !c.compare_regions_kept);
        // The slots of the regions let go are released.
        EXPECT_EQ(probe(app.bridge().renderer()).textures.contains(render::Slot::region()), c.loupe_regions_kept);
        EXPECT_EQ(probe(app.bridge().renderer()).textures.contains(render::Slot::compare_region(1)), c.compare_regions_kept);
    }
}

}  // namespace
}  // namespace zorva::ui
