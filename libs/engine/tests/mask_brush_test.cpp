// "mask.brushStroke": the stroke read from its parameters, the mask and component it goes
// into, the joins to the previous stroke, and its failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "mask_samples.h"
#include "zorva/engine/cmd/develop/masks.h"

namespace {

using namespace mask_samples;
namespace masks = zorva::engine::cmd::masks;
using zorva::geom::Point;

// Walks the components from the back, so with the kinds brush, linear, brush, linear it returns
// the third. The reference points into the mask passed in and is good for as long as that mask and
// its components stay unchanged.
const ds::BrushShape& last_brush_of(const ds::Mask& m) {
    for (auto it = m.components.rbegin(); it != m.components.rend(); ++it)
        if (const auto* b = std::get_if<ds::BrushShape>(&it->shape.value)) return *b;
    // Thrown rather than returning a null, so a mask without a brush ends the test as a failure
    // and callers can use the result at once.
    throw std::runtime_error("no brush");
}

// Two strokes are sent in a row. The first gives nothing but points and so shows the defaults; the
// second gives every setting, some of a wrong type, and shows which of them are taken.
TEST(MaskBrush, TheStrokeIsReadWithItsDefaults) {
    auto s = session_with({});
    // Of the four entries two are points: the text "x" and the one-number list are skipped, and
    // the third number of the last entry is ignored. No mask exists yet, so the stroke makes mask
    // 1.
    EXPECT_EQ(ok(s, "mask.brushStroke", {{"points", {{0.1, 0.2}, "x", {0.3}, {0.4, 0.5, 9}}}}),
              (json{{"activeMask", 1}, {"connected", false}}));
    // The comparison covers the whole stroke, so it checks the default settings along with the two
    // points that were kept.
    auto want = stroke({{0.1, 0.2}, {0.4, 0.5}});
    EXPECT_EQ(last_brush_of(masks_of(s)[0]).strokes, std::vector<ds::BrushStroke>{want});

    // Mask 1 is selected by now, so this stroke joins the first in the same brush. The text "9"
    // for feather and the number 1 for autoMask are of the wrong type: they do not fail the
    // command but leave the defaults, 50 and false.
    ok(s, "mask.brushStroke",
       {{"points", {{0.1, 0.1}, {0.2, 0.2}}},
        {"size", 0.08},
        {"feather", "9"},
        {"flow", 40},
        {"density", 70.5},
        {"erase", true},
        {"autoMask", 1},
        {"pressure", {1.5, -1}}});
    const auto& second = last_brush_of(masks_of(s)[0]).strokes.back();
    EXPECT_EQ(second.size, 0.08);
    EXPECT_EQ(second.feather, 50.0);
    EXPECT_EQ(second.flow, 40.0);
    EXPECT_EQ(second.density, 70.5);
    EXPECT_TRUE(second.erase);
    EXPECT_FALSE(second.auto_mask);
    // Pressures outside 0 to 1 are brought to the nearer end: 1.5 becomes 1 and -1 becomes 0.
    EXPECT_EQ(second.pressure, (std::vector<float>{1.0f, 0.0f}));
}

// Calls the parameter reader directly. Unlike a bad point, which is skipped, a bad pressure value
// refuses the whole list, because skipping one would shift the later values onto the wrong points.
TEST(MaskBrush, PressureListsAndTheirErrors) {
    const struct {
        const char* name;
        json pressure;
        // The number of points in the stroke, which is the most values the list may have. Fewer
        // are accepted and stored as given, without filling up.
        std::size_t points;
        std::vector<float> stored;
        // Null where the list is accepted; `stored` is compared in that case alone. The length is
        // checked before the types, so three values for two points report the length even with a
        // text among them.
        const char* error;
    } cases[] = {
        {"absent", json(), 2, {}, nullptr},
        {"null", nullptr, 2, {}, nullptr},
        {"empty", json::array(), 2, {}, nullptr},
        {"clamped", {1.5, -1}, 2, {1.0f, 0.0f}, nullptr},
        {"fewer_than_points", {0.25}, 3, {0.25f}, nullptr},
        {"more_than_points", {0.5, 0.5, 0.5}, 2, {}, "pressure has more values than points"},
        {"more_counted_before_types", {0.5, "x", 0.5}, 2, {}, "pressure has more values than points"},
        {"a_text", "x", 2, {}, "pressure must be a list of numbers 0..1"},
        {"a_number", 0.5, 2, {}, "pressure must be a list of numbers 0..1"},
        {"a_text_inside", {0.5, "x"}, 2, {}, "pressure must be a list of numbers 0..1"},
        {"a_null_inside", {nullptr}, 2, {}, "pressure must be a list of numbers 0..1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json params = json::object();
        // A default json value is null as well, so the absent case has to be told from the null
        // case by its name.
        if (std::string_view(c.name) != "absent") params["pressure"] = c.pressure;
        const auto read = masks::pressure_list(params, c.points, "mask.brushStroke");
        if (c.error) {
            // Has to stop the test here: error() may not be called on a result that holds a value.
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(), invalid("mask.brushStroke", c.error));
        } else {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(*read, c.stored);
        }
    }
}

// The target is the mask named by `id` if it exists, else the selected one if `id` is not given,
// else a new mask. Inside the mask the stroke goes into the last brush, or into a new brush
// component at the end.
TEST(MaskBrush, WhereTheStrokeGoes) {
    const struct {
        const char* name;
        std::vector<ds::Mask> masks;
        std::optional<std::uint32_t> selected;
        json params;
        // Painting into an existing mask by `id` leaves the selection alone, while making a mask
        // selects it. With 4 selected and id 6 given, 6 is painted and 4 stays selected.
        std::optional<std::uint32_t> selected_after;
        std::vector<std::uint32_t> ids;
        // The mask that receives the stroke. An unknown id is not used for the mask made in its
        // place: id 40 beside mask 4 gives mask 5, the highest id plus one.
        std::uint32_t painted;
        std::vector<std::string> kinds;  // of the painted mask's components
        // Counts the new stroke too: a last brush that held three strokes ends with four, even
        // when a gradient follows it.
        std::size_t strokes;             // in its last brush
    } cases[] = {
        {"nothing_selected_makes_a_mask", {mask(4, "Sky")}, std::nullopt, json::object(), 5, {4, 5}, 5, {"brush"}, 1},
        {"the_selection", {mask(4, "Sky", {brush(2)})}, 4, json::object(), 4, {4}, 4, {"brush"}, 3},
        {"an_id_over_the_selection",
         {mask(4, "A", {brush(1)}), mask(6, "B", {brush(1)})},
         4,
         {{"id", 6}},
         4,
         {4, 6},
         6,
         {"brush"},
         2},
        {"an_id_of_no_mask_makes_a_fresh_one", {mask(4, "A", {brush(1)})}, 4, {{"id", 40}}, 5, {4, 5}, 5, {"brush"}, 1},
        {"a_stale_selection_makes_a_fresh_one", {mask(4, "A")}, 9, json::object(), 5, {4, 5}, 5, {"brush"}, 1},
        {"a_gradient_gets_a_brush_after_it", {mask(4, "Sky")}, 4, json::object(), 4, {4}, 4, {"linear", "brush"}, 1},
        {"into_the_last_brush",
         {mask(4, "Sky", {brush(1), linear(), brush(3), linear()})},
         4,
         json::object(),
         4,
         {4},
         4,
         {"brush", "linear", "brush", "linear"},
         4},
        {"id_past_32_bits_is_the_selection",
         {mask(2, "A", {brush(1)})},
         2,
         {{"id", 4294967298ull}},
         2,
         {2},
         2,
         {"brush"},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session_with(c.masks, c.selected);
        auto params = c.params;
        // Set on a copy of the case's parameters, so the table lists just what differs between the
        // cases.
        params["points"] = {{0.5, 0.5}, {0.6, 0.6}};
        // The reply names the selected mask, which is not always the painted one. The optional is
        // read without a test, so each case has to give a selection afterwards.
        EXPECT_EQ(ok(s, "mask.brushStroke", params), (json{{"activeMask", *c.selected_after}, {"connected", false}}));
        EXPECT_EQ(s.library.active_mask, c.selected_after);
        EXPECT_EQ(ids_of(s), c.ids);
        const auto& painted = *find(s, c.painted);
        std::vector<std::string> kinds;
        // Checks the order as well as the kinds, so a brush put before an existing gradient would
        // fail.
        for (const auto& part : painted.components) kinds.emplace_back(part.shape.kind());
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(last_brush_of(painted).strokes.size(), c.strokes);
        // The new stroke is the last one; strokes painted later come after the earlier ones in the
        // list.
        EXPECT_EQ(last_brush_of(painted).strokes.back().points, (std::vector<Point>{{0.5, 0.5}, {0.6, 0.6}}));
        EXPECT_EQ(s.library.stacks.undo.back().label, "Brush");
    }
}

TEST(MaskBrush, ANewBrushMaskIsNamedForItsId) {
    auto s = session_with({mask(2, "Old")});
    // An empty list still counts as a list of points. The command succeeds and stores a stroke
    // without points, unlike a missing list, which is refused.
    ok(s, "mask.brushStroke", {{"points", json::array()}});
    const auto& made = masks_of(s).back();
    // A complete mask is built and compared, so fields that are not set here, such as the
    // adjustments, have to be at their defaults too.
    auto want = ds::Mask{};
    want.id = 3;
    want.name = "Mask 3";
    want.components.push_back({std::nullopt, ds::MaskOp::Add, false, ds::MaskShape{ds::BrushShape{{stroke({})}}}});
    EXPECT_EQ(made, want);
    EXPECT_EQ(s.library.active_mask, 3u);
}

// The strokes appended to a brush whose last stroke is `previous` by a connected stroke.
std::vector<ds::BrushStroke> joined(const ds::BrushStroke& previous, const json& next) {
    // The brush holds `previous` and nothing else, and its mask is selected, so the new stroke has
    // that one stroke to join.
    auto s = session_with(
        {mask(1, "M", {{std::nullopt, ds::MaskOp::Add, false, ds::MaskShape{ds::BrushShape{{previous}}}}})}, 1);
    auto params = next;
    params["connect"] = true;
    const auto reply = ok(s, "mask.brushStroke", params);
    // Checked in the helper, so each test that calls it also checks that the join was reported.
    EXPECT_EQ(reply["connected"], true);
    const auto& strokes = last_brush_of(masks_of(s)[0]).strokes;
    // Skips `previous` at index 0. The strokes are copied out because the session ends with this
    // function.
    return std::vector<ds::BrushStroke>(strokes.begin() + 1, strokes.end());
}

// Each stroke is held once: the documents of the history steps share the strokes they have
// in common with the photo's, so a long painting session does not copy every earlier stroke
// into each new step.
TEST(MaskBrush, HistoryStepsShareTheirStrokes) {
    auto s = session_with({});
    // The first stroke makes the mask and the next three go into it. None asks for a join, so each
    // command adds exactly one stroke.
    for (int i = 0; i < 4; ++i) ok(s, "mask.brushStroke", {{"points", {{0.1, 0.1 * i}, {0.2, 0.2}}}});
    const auto& photo = *s.library.catalog.find_photo(zm::PhotoId{1});
    const auto& now = last_brush_of(photo.develop->masks.at(0)).strokes;
    ASSERT_EQ(now.size(), 4u);
    std::size_t steps = 0;
    for (const auto& step : photo.history) {
        // Steps from before the first stroke hold no mask, and at(0) would throw on them.
        if (step.settings->masks.empty()) continue;
        ++steps;
        const auto& then = last_brush_of(step.settings->masks.at(0)).strokes;
        // Compares addresses, not values: equal copies would fail. The step after the second
        // stroke holds two, and both have to be the very objects the photo's document holds.
        for (std::size_t k = 0; k < then.size(); ++k) EXPECT_EQ(&then[k], &now[k]) << step.label << ", stroke " << k;
    }
    // Makes sure the loop looked at four steps; without it the test would pass even if every step
    // were skipped.
    EXPECT_EQ(steps, 4u);
    // Taken back and done again, the strokes are still the same ones.
    const auto* first = &now[0];
    ok(s, "edit.undo", json::object());
    ok(s, "edit.redo", json::object());
    // The photo is looked up again, since undo and redo may put another document in place of the
    // one `now` refers to.
    const auto& again = last_brush_of(s.library.catalog.find_photo(zm::PhotoId{1})->develop->masks.at(0)).strokes;
    EXPECT_EQ(&again[0], first);
}

// A change of brush is spread over several short pieces, and the setting that needs most decides.
// Feather and flow take one piece for every 2 units, rounded up: flow from 100 to 90 gives 5. Size
// goes by ratio: doubling gives 15, which fits 5% a piece, as log 2 / log 1.05 is 14.2. At least 1
// and at most 64 are made.
TEST(MaskBrush, JoinPieceCounts) {
    const auto prior = [](double size, double feather, double flow) {
        // Ends at (0.2, 0.2), which is where the join has to start.
        auto p = stroke({{0.1, 0.1}, {0.2, 0.2}}, size);
        p.feather = feather;
        p.flow = flow;
        return p;
    };
    const struct {
        const char* name;
        ds::BrushStroke previous;
        // Settings left out take their defaults of size 0.03, feather 50 and flow 100, so a
        // previous stroke with those values differs in the named setting alone.
        json next;
        std::size_t pieces;
    } cases[] = {
        {"size_doubles", prior(0.03, 50, 100), {{"size", 0.06}}, 15},
        {"size_halves", prior(0.06, 50, 100), {{"size", 0.03}}, 15},
        {"flow_to_zero", prior(0.03, 50, 100), {{"flow", 0}}, 50},
        {"flow_by_one", prior(0.03, 50, 100), {{"flow", 99}}, 1},
        {"feather_by_thirty", prior(0.03, 20, 100), {{"feather", 50}}, 15},
        {"huge_ratio", prior(0.03, 50, 100), {{"size", 1e30}}, 64},
        {"huge_ratio_down", prior(0.03, 50, 100), {{"size", 1e-300}}, 64},
        {"previous_size_zero", prior(0.0, 50, 100), {{"size", 0.2}}, 1},
        {"previous_size_zero_flow_counts", prior(0.0, 50, 100), {{"size", 0.2}, {"flow", 90}}, 5},
        {"largest_of_the_three", prior(0.03, 50, 100), {{"size", 0.0315}, {"feather", 40}, {"flow", 70}}, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto next = c.next;
        next["points"] = {{0.5, 0.5}, {0.6, 0.6}};
        const auto strokes = joined(c.previous, next);
        // The new stroke follows its join pieces. The count uses the size as asked, before it is
        // limited for storing: 0.03 to 1e30 reaches the cap of 64, while 0.03 to the stored 0.5
        // would need fewer.
        ASSERT_EQ(strokes.size(), c.pieces + 1);
        for (std::size_t i = 0; i < c.pieces; ++i) EXPECT_EQ(strokes[i].points.size(), 2u) << i;
        // The pieces run from the old end to the new start; the last has the new settings.
        EXPECT_EQ(strokes.front().points.front(), (Point{0.2, 0.2}));
        EXPECT_EQ(strokes[c.pieces - 1].points.back(), (Point{0.5, 0.5}));
        // Sizes are stored within the document's range of 0.001 to 0.5.
        EXPECT_DOUBLE_EQ(strokes[c.pieces - 1].size, std::clamp(next.value("size", 0.03), 0.001, 0.5));
        EXPECT_DOUBLE_EQ(strokes[c.pieces - 1].flow, next.value("flow", 100.0));
        EXPECT_EQ(strokes.back().points, (std::vector<Point>{{0.5, 0.5}, {0.6, 0.6}}));
    }
}

// Calls the counting directly with settings that JSON text cannot express. A setting that gives no
// finite count is left out and the others still decide, so an infinite size beside a feather
// change of 10 gives 5.
TEST(MaskBrush, JoinPiecesLeaveOutWhatIsNotFinite) {
    const auto brush_of = [](double size, double feather, double flow) {
        auto b = stroke({{0.1, 0.1}}, size);
        b.feather = feather;
        b.flow = flow;
        return b;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        ds::BrushStroke previous, next;
        // A change of 2.5 rounds up to 2 pieces, while exactly 20 gives 10 and not 11. With no
        // usable difference left the count is 1, as there is still a gap to bridge.
        std::size_t pieces;
    } cases[] = {
        {"same", brush_of(0.03, 50, 100), brush_of(0.03, 50, 100), 1},
        {"just_over_a_whole_step", brush_of(0.03, 50, 100), brush_of(0.03, 52.5, 100), 2},
        {"a_whole_number_of_steps", brush_of(0.03, 50, 100), brush_of(0.03, 50, 80), 10},
        {"infinite_size", brush_of(0.03, 50, 100), brush_of(inf, 40, 100), 5},
        {"not_a_number_feather", brush_of(0.03, nan, 100), brush_of(0.03, 50, 94), 3},
        {"infinite_flow", brush_of(0.03, 50, 100), brush_of(0.03, 50, -inf), 1},
        {"negative_size", brush_of(-0.03, 50, 100), brush_of(0.03, 50, 100), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(masks::join_pieces(c.previous, c.next), c.pieces);
    }
}

TEST(MaskBrush, ATaperedJoinInterpolates) {
    auto previous = stroke({{0.0, 0.0}, {0.2, 0.4}}, 0.02);
    previous.feather = 10;
    previous.flow = 100;
    previous.pressure = {1.0f, 0.5f};
    const auto strokes = joined(previous, {{"points", {{0.6, 0.0}}},
                                           {"size", 0.02},
                                           {"feather", 18},
                                           {"flow", 100},
                                           {"density", 60},
                                           {"erase", true},
                                           {"pressure", {0.9}}});
    // Four pieces (8 units of feather), no copy of a one-point stroke after them.
    ASSERT_EQ(strokes.size(), 4u);
    // The ends of the four pieces as parts of the way from the old end to the new start: piece i
    // runs from t[i] to t[i + 1], so neighbours share an end.
    const double t[] = {0, 0.25, 0.5, 0.75, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& p = strokes[i];
        EXPECT_DOUBLE_EQ(p.points[0].x, 0.2 + 0.4 * t[i]);
        EXPECT_DOUBLE_EQ(p.points[0].y, 0.4 - 0.4 * t[i]);
        EXPECT_DOUBLE_EQ(p.points[1].x, 0.2 + 0.4 * t[i + 1]);
        // A piece has one feather for its whole length, the value at its far end: 12, 14, 16 and
        // 18. The last piece therefore already matches the new stroke.
        EXPECT_DOUBLE_EQ(p.feather, 10 + 8 * t[i + 1]);
        EXPECT_DOUBLE_EQ(p.size, 0.02);
        // Density and erase are not blended; each piece takes them from the new stroke.
        EXPECT_EQ(p.density, 60.0);
        EXPECT_TRUE(p.erase);
        ASSERT_EQ(p.pressure.size(), 2u);
        // Pressure is held per point and so can change within a piece: the first runs from 0.5,
        // the old stroke's last value, to 0.6.
        EXPECT_FLOAT_EQ(p.pressure[0], static_cast<float>(0.5 + 0.4 * t[i]));
        EXPECT_FLOAT_EQ(p.pressure[1], static_cast<float>(0.5 + 0.4 * t[i + 1]));
    }
}

TEST(MaskBrush, JoinsWithTheSameBrush) {
    const auto previous = stroke({{0.1, 0.1}, {0.2, 0.2}});
    // One stroke from the old end, pressure left empty when neither recorded one.
    auto same = joined(previous, {{"points", {{0.5, 0.5}, {0.6, 0.6}}}});
    // With equal settings the gap needs no piece of its own; the old end is put in front of the
    // new points and one stroke is stored.
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].points, (std::vector<Point>{{0.2, 0.2}, {0.5, 0.5}, {0.6, 0.6}}));
    EXPECT_TRUE(same[0].pressure.empty());
    // Pressure on one side only: the other side's is full, and the list runs past the last value.
    auto pressed = joined(previous, {{"points", {{0.5, 0.5}, {0.6, 0.6}, {0.7, 0.7}}}, {"pressure", {0.2, 0.4}}});
    ASSERT_EQ(pressed.size(), 1u);
    // Four points need four values: 1 for the old end, which recorded none, then 0.2 and 0.4, and
    // 0.4 again for the last point.
    EXPECT_EQ(pressed[0].pressure, (std::vector<float>{1.0f, 0.2f, 0.4f, 0.4f}));
    // Within 1e-9 is the same brush.
    EXPECT_EQ(joined(previous, {{"points", {{0.5, 0.5}}}, {"size", 0.03 + 1e-10}}).size(), 1u);
    // A stroke without points is appended as it is, and counts as joined.
    auto empty = joined(previous, {{"points", json::array()}, {"size", 0.2}});
    // The size differs greatly, yet no pieces are made, as there is no new start to lead to.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].points.empty());
}

TEST(MaskBrush, WhenNothingIsJoined) {
    const struct {
        const char* name;
        // The strokes in the brush beforehand. A last stroke without points has no end to join
        // from, and the search does not go back to the stroke before it.
        std::vector<ds::BrushStroke> strokes;
    } cases[] = {
        {"no_strokes_yet", {}},
        {"last_stroke_without_points", {stroke({{0.1, 0.1}}), stroke({})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session_with(
            {mask(1, "M", {{std::nullopt, ds::MaskOp::Add, false, ds::MaskShape{ds::BrushShape{c.strokes}}}})}, 1);
        // A size far from the default, so a join made by mistake would add many pieces and show in
        // the count below.
        const auto reply = ok(s, "mask.brushStroke", {{"points", {{0.5, 0.5}}}, {"size", 0.3}, {"connect", true}});
        EXPECT_EQ(reply["connected"], false);
        const auto& strokes = last_brush_of(masks_of(s)[0]).strokes;
        ASSERT_EQ(strokes.size(), c.strokes.size() + 1);
        EXPECT_EQ(strokes.back().points, (std::vector<Point>{{0.5, 0.5}}));
    }
    // Without "connect" a stroke is never joined.
    auto s = session_with({mask(1, "M", {brush(1)})}, 1);
    // The text "yes" is not the boolean true, so it does not ask for a join.
    EXPECT_EQ(ok(s, "mask.brushStroke", {{"points", {{0.5, 0.5}}}, {"connect", "yes"}})["connected"], false);
}

// Several cases would have to make a mask or a component first, so they show that everything is
// checked before anything is stored.
TEST(MaskBrush, FailuresStoreNothingNotEvenTheNewMask) {
    const struct {
        const char* name;
        std::vector<ds::Mask> masks;
        std::optional<std::uint32_t> selected;
        json params;
        // The 5000 strokes are counted over all masks of the photo: two brushes of 2500 are full
        // together. Join pieces count too, so 4990 strokes have no room for the 15 that a flow
        // change from 100 to 70 takes. An id of 4294967295 leaves no higher one in 32 bits.
        std::string message;
    } cases[] = {
        {"points_missing", {}, std::nullopt, json::object(), "missing points"},
        {"points_not_a_list", {}, std::nullopt, {{"points", "0.1,0.2"}}, "missing points"},
        {"pressure_too_long",
         {},
         std::nullopt,
         {{"points", {{0.1, 0.1}}}, {"pressure", {1, 1}}},
         "pressure has more values than points"},
        {"pressure_text",
         {},
         std::nullopt,
         {{"points", {{0.1, 0.1}}}, {"pressure", "x"}},
         "pressure must be a list of numbers 0..1"},
        {"strokes_full",
         {mask(1, "A", {brush(2500)}), mask(2, "B", {brush(2500)})},
         2,
         {{"points", json::array()}},
         "a photo can have at most 5000 brush strokes; delete or reset a brush mask first"},
        {"a_join_past_the_strokes",
         {mask(1, "A", {brush(4990)})},
         1,
         {{"points", {{0.5, 0.5}}}, {"connect", true}, {"flow", 70}},
         "a photo can have at most 5000 brush strokes; delete or reset a brush mask first"},
        {"masks_full_for_a_new_one",
         many_masks(100),
         std::nullopt,
         {{"points", json::array()}},
         "a photo can have at most 100 masks; delete one first"},
        {"components_full",
         {mask(1, "A", std::vector<ds::MaskComponent>(64, linear()))},
         1,
         {{"points", json::array()}},
         "a mask can have at most 64 components"},
        {"no_new_id",
         {mask(4294967295u, "Last")},
         std::nullopt,
         {{"points", json::array()}},
         "No new mask can be added: this photo's mask ids have reached the largest possible id (4294967295)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session_with(c.masks, c.selected);
        // Taken before the command so that the whole document can be compared afterwards, not just
        // its masks.
        const auto before = develop_samples::doc(s, 1);
        EXPECT_EQ(fails(s, "mask.brushStroke", c.params), invalid("mask.brushStroke", c.message));
        EXPECT_EQ(develop_samples::doc(s, 1), before);
        EXPECT_EQ(s.library.active_mask, c.selected);
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }
    // At 4999 strokes one more fits.
    auto s = session_with({mask(1, "A", {brush(4999)})}, 1);
    ok(s, "mask.brushStroke", {{"points", {{0.5, 0.5}}}});
    // The limit itself is allowed: it is the 5001st stroke that is refused.
    EXPECT_EQ(last_brush_of(masks_of(s)[0]).strokes.size(), 5000u);
}

TEST(MaskBrush, ALongStrokeKeepsItsFirstHundredThousandPoints) {
    auto s = session_with({});
    json points = json::array();
    // The x values rise with the index, so the last point kept shows which part of the stroke was
    // cut.
    for (int i = 0; i < 150'000; ++i) points.push_back({i / 150'000.0, 0.5});
    ok(s, "mask.brushStroke", {{"points", points}});
    const auto& kept = last_brush_of(masks_of(s)[0]).strokes.back().points;
    // The points past the limit are dropped without an error. Those at index 0 to 99,999 stay.
    ASSERT_EQ(kept.size(), 100'000u);
    EXPECT_EQ(kept.back(), (Point{99'999 / 150'000.0, 0.5}));
}

}  // namespace
