// The loupe's pickers, targeted adjustment and red-eye tool on the application's loupe,
// driven by synthetic pointer input; red-eye's commands are answered by a stand-in.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/loupe_tool_frames.h"
#include "zorva/develop/settings/red_eye.h"
#include "zorva/ui/panels/detail/tools.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::detail {
namespace {

using kit::Pos2;
using nlohmann::json;
using testing_support::LoupeFrames;

using Answer = std::optional<std::expected<json, CommandError>>;

// The photo has no pixels, so the pick fails. The test uses this to show that the point is still
// sent once and the tool is still put away on a failed command, rather than staying armed for the
// next click.
TEST(LoupePickers, WhiteBalanceSendsTheNormalisedPointAndPutsTheToolAwayEvenWhenItFails) {
    LoupeFrames f({}, state::RightPanel::Edit);
    f.app.state().tool = "wbPicker";
    f.frame();
    EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::Default) << "not hovered yet";
    // The two coordinates differ, so swapping x and y would show up in the parameters checked
    // below.
    f.move(f.screen(0.25, 0.75));
    EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::Crosshair);
    f.click(f.screen(0.25, 0.75));
    const auto sent = f.sent_as("develop.wbPick");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0].params["x"].get<double>(), 0.25, 1e-6);
    EXPECT_NEAR(sent[0].params["y"].get<double>(), 0.75, 1e-6);
    EXPECT_FALSE(f.app.state().runtime.status.empty()) << "the photo has no pixels: the command failed";
    EXPECT_EQ(f.app.state().tool, "");
    EXPECT_EQ(f.app.state().zoom, state::Zoom::fit()) << "the click did not zoom";
}

TEST(LoupePickers, SideBySideTheBeforePaneSamplesTheSamePhotoPoint) {
    LoupeFrames f({}, state::RightPanel::Edit);
    f.app.state().before_after = state::BeforeAfter::SideBySide;
    // Runs the loupe in the new mode before the map is read, because the main pane does not sit
    // where the single view did.
    f.frame();
    const auto main = f.map();
    const Pos2 right = main.screen(0.6, 0.3);
    // The before pane shows the same part of the photo, shifted by the panes' offset.
    const auto& c = *f.app.bridge().geometry().canvas_rect;
    // Rebuilds the pane layout from the canvas rectangle the app reported, so the distance between
    // the panes comes from the layout code and not from numbers fixed in the test.
    const auto lay = layout(Rect::from_min_size({c.x, c.y}, {c.width, c.height}), false, false, false,
                            state::BeforeAfter::SideBySide);
    ASSERT_TRUE(lay.two_panes());
    // Shifting by the difference of the pane centres lands on the same photo point in the other
    // pane. If the layout had one pane this offset would mean nothing, hence the assertion before
    // it.
    const Pos2 left = right + (lay.panes[0].center() - lay.panes[1].center());
    std::vector<json> points;
    for (const Pos2 p : {right, left}) {
        // Armed again on each pass, since a pick puts the tool away and the second click would
        // otherwise not sample.
        f.app.state().tool = "wbPicker";
        f.click(p);
        f.wait(1);
        // The list of sent commands grows over the test, so the last entry is the one this click
        // caused.
        points.push_back(f.sent_as("develop.wbPick").back().params);
    }
    ASSERT_EQ(points.size(), 2u);
    EXPECT_LT(left.x, f.app.bridge().geometry().canvas_rect->x + f.app.bridge().geometry().canvas_rect->width / 2) << "the second click is on the before pane";
    EXPECT_NEAR(points[1]["x"].get<double>(), points[0]["x"].get<double>(), 1e-4);
    EXPECT_NEAR(points[1]["y"].get<double>(), points[0]["y"].get<double>(), 1e-4);
    // Ties the main pane's point to the photo itself. The two comparisons above would also pass if
    // both panes were wrong by the same amount.
    EXPECT_NEAR(points[0]["x"].get<double>(), 0.6, 1e-6);
}

TEST(LoupePickers, PointColourTakesTheAnsweredIndex) {
    struct Case {
        const char* name;
        std::expected<json, CommandError> answer;
        std::uint64_t selected;
    };
    // The selection starts at 5, which no successful answer here leads to, so every change is
    // visible. A whole number that is not negative is taken whether JSON holds it as signed or
    // unsigned; any other successful answer falls back to 0, and an error keeps 5.
    const std::vector<Case> cases = {
        {"index", json{{"index", 3u}, {"lum", 0.5}}, 3},
        {"signed_but_not_negative", json{{"index", 2}}, 2},
        {"negative", json{{"index", -1}}, 0},
        {"fraction", json{{"index", 2.5}}, 0},
        {"text", json{{"index", "2"}}, 0},
        {"no_index", json::object(), 0},
        {"not_an_object", json("done"), 0},
        {"error_leaves_it", std::unexpected(CommandError{"at most 8 point colours", base::ErrorKind::Invalid, command_error::Origin::Engine}), 5},
    };
    for (const auto& c : cases) {
        LoupeFrames f({}, state::RightPanel::Edit);
        f.app.state().point_color = 5;
        f.app.state().tool = "pointColor";
        testing_support::answer_commands(f.app, [&](std::string_view id, const json&) -> Answer {
            if (id == "pointColor.pick") return c.answer;
            return std::nullopt;
        });
        f.click(f.screen(0.5, 0.4));
        ASSERT_EQ(f.sent_as("pointColor.pick").size(), 1u) << c.name;
        EXPECT_NEAR(f.sent_as("pointColor.pick")[0].params["y"].get<double>(), 0.4, 1e-6) << c.name;
        EXPECT_EQ(f.app.state().point_color, c.selected) << c.name;
        EXPECT_EQ(f.app.state().tool, "") << c.name;
    }
}

// Two points of travel make one unit of delta, up being positive. Only whole units are sent and
// the remainder is carried into the next move, so slow drags lose nothing.
TEST(LoupeTargeted, DraggingUpRaisesByAStepEachTwoPoints) {
    LoupeFrames f({}, state::RightPanel::Edit);
    f.app.state().tool = "tat:curve";
    const Pos2 at = f.screen(0.3, 0.6);
    f.move(at);
    EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::ResizeVertical);
    f.press(at);
    f.move({at.x, at.y - 10});  // the drag starts: 10 points up
    // Must hold before the gesture is read below: the pointer taken from it is dereferenced
    // without a check of its own.
    ASSERT_TRUE(f.app.panel_state().loupe.gesture && std::holds_alternative<gesture::Targeted>(*f.app.panel_state().loupe.gesture));
    f.move({at.x, at.y - 15});  // 5 more
    const auto* held = std::get_if<gesture::Targeted>(&*f.app.panel_state().loupe.gesture);
    // Five points are 2.5 units: 2 were sent and 0.5 is kept.
    EXPECT_FLOAT_EQ(held->accum, 0.5f);
    f.move({at.x, at.y - 16});
    f.move({at.x, at.y - 10});  // down again
    f.release({at.x, at.y - 10});
    // The adjustments are bracketed: the interaction opens before the first delta and closes after
    // the last.
    EXPECT_EQ(f.ids().front(), "develop.beginInteraction");
    EXPECT_EQ(f.sent.front().params["label"], "Targeted Adjustment");
    EXPECT_EQ(f.ids().back(), "develop.endInteraction");
    std::vector<double> deltas;
    for (const auto& s : f.sent_as("develop.targeted")) {
        EXPECT_EQ(s.params["target"], "curve");
        EXPECT_NEAR(s.params["x"].get<double>(), 0.3, 1e-6) << "always the press point";
        EXPECT_NEAR(s.params["y"].get<double>(), 0.6, 1e-6);
        EXPECT_FALSE(s.params.contains("channel")) << "the parametric curve has no channel";
        deltas.push_back(s.params["delta"].get<double>());
    }
    // Traced by move: 10 up gives 5; 5 up gives 2 and keeps 0.5; 1 up adds 0.5 to that and gives
    // 1; 6 down gives -3. The release is at the last position, so it adds no delta.
    EXPECT_EQ(deltas, (std::vector<double>{5, 2, 1, -3}));
    EXPECT_FALSE(f.app.panel_state().loupe.gesture);
}

TEST(LoupeTargeted, TheChannelGoesOnlyWithAPointCurve) {
    struct Case {
        const char* tool;
        const char* channel;
        std::optional<std::string> sent;
    };
    // The last case leaves "red" selected while another target is adjusted, to show that a
    // leftover curve channel does not leak into the command.
    const Case cases[] = {
        {"tat:curve", "red", "red"},
        {"tat:curve", "parametric", std::nullopt},
        {"tat:sat", "red", std::nullopt},
    };
    for (const auto& c : cases) {
        LoupeFrames f({}, state::RightPanel::Edit);
        f.app.state().tool = c.tool;
        f.app.state().curve_channel = c.channel;
        const Pos2 at = f.screen(0.5, 0.5);
        f.drag(at, {at.x, at.y - 30});
        const auto sent = f.sent_as("develop.targeted");
        ASSERT_FALSE(sent.empty()) << c.tool << " " << c.channel;
        // Drops the four characters of "tat:"; what follows is the target's name.
        EXPECT_EQ(sent[0].params["target"], std::string(c.tool).substr(4));
        EXPECT_EQ(sent[0].params.contains("channel"), c.sent.has_value()) << c.tool << " " << c.channel;
        if (c.sent) EXPECT_EQ(sent[0].params["channel"], *c.sent);
    }
}

// Order matters to the tests below: the big spot is index 0, the tiny one index 1, and a newly
// added one becomes 2. The tiny radii come to less than half a point on screen, so a click can
// hardly hit that ellipse by its own size.
develop::settings::DevelopSettings with_eyes() {
    develop::settings::DevelopSettings s;
    develop::settings::RedEye big{{0.7, 0.3}, 0.05, 0.04, 50, 50, false, std::nullopt};
    develop::settings::RedEye tiny{{0.3, 0.6}, 0.0005, 0.0004, 50, 50, false, std::nullopt};
    s.red_eye() = {big, tiny};
    return s;
}

TEST(LoupeRedEye, ADraggedEllipseAddsASpotUnlessItIsTooThin) {
    struct Case {
        const char* name;
        float dx, dy;
        bool pet;
        Answer answer;
        std::optional<std::uint64_t> eye;  // none: nothing sent
    };
    // The selection starts at 1 and each accepted drag must move it to another value, including 0
    // for an index that is not a number. The pet case drags to the left, so its radii must come
    // out positive from a negative width. In the flat case 40 points of width are ample, so the
    // height alone rejects it.
    const std::vector<Case> cases = {
        {"added_and_selected", 30, 20, false, json{{"index", 2u}}, 2},
        {"for_pets", -24, 30, true, json{{"index", 4u}}, 4},
        {"odd_answer", 30, 20, false, json{{"index", "x"}}, 0},
        // Unanswered here, the engine adds the eye after the two there.
        {"the_engine_adds_it", 30, 20, false, std::nullopt, 2},
        // 0.002 of the photo's long side is under 2 points here.
        {"too_flat", 40, 1.5f, false, json{{"index", 2u}}, std::nullopt},
    };
    for (const auto& c : cases) {
        LoupeFrames f(with_eyes(), state::RightPanel::RedEye);
        f.app.state().eye = 1;
        f.app.state().eye_pet = c.pet;
        testing_support::answer_commands(f.app, [&](std::string_view id, const json&) -> Answer {
            if (id == "redeye.add") return c.answer;
            return std::nullopt;
        });
        const Pos2 from = f.screen(0.45, 0.45);
        f.drag(from, {from.x + c.dx, from.y + c.dy});
        const auto sent = f.sent_as("redeye.add");
        EXPECT_FALSE(f.app.panel_state().loupe.gesture) << c.name;
        if (!c.eye) {
            EXPECT_TRUE(sent.empty()) << c.name;
            EXPECT_EQ(f.app.state().eye, 1u) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        const auto& r = *f.app.bridge().geometry().image_rect;
        // Both radii are measured against the photo's longer side, whereas the centre is a
        // fraction of each side separately.
        const double unit = std::max(r.width, r.height);
        const auto& p = sent[0].params;
        // The drag spans the ellipse's bounding box, corner to corner: 30 by 20 points gives radii
        // of 15 and 10, with the centre 15 right of and 10 below the press.
        EXPECT_NEAR(p["rx"].get<double>(), std::abs(c.dx) / 2 / unit, 1e-6) << c.name;
        EXPECT_NEAR(p["ry"].get<double>(), std::abs(c.dy) / 2 / unit, 1e-6) << c.name;
        EXPECT_NEAR(p["center"][0].get<double>(), 0.45 + c.dx / 2 / r.width, 1e-6) << c.name;
        EXPECT_NEAR(p["center"][1].get<double>(), 0.45 + c.dy / 2 / r.height, 1e-6) << c.name;
        EXPECT_EQ(p["pet"], c.pet) << c.name;
        EXPECT_EQ(f.app.state().eye, *c.eye) << c.name;
    }
}

TEST(LoupeRedEye, AClickSelectsTheSpotItLandsInATinyOneWithinFourPoints) {
    struct Case {
        const char* name;
        double x, y;  // the spot's centre
        float dx;     // points off it
        std::uint64_t start, eye;  // "eye" before (one of the two: the Red Eye tab keeps it within them) and after
    };
    // Each start is chosen so that a wrong result shows. Twenty points off the big spot is well
    // past the four-point allowance, so its own extent must catch the click; 3.5 and 5 points lie
    // on either side of that allowance for the tiny one. A miss keeps the current selection
    // instead of clearing it.
    const Case cases[] = {
        {"big_spot", 0.7, 0.3, 20, 1, 0},
        {"tiny_spot_within_four_points", 0.3, 0.6, 3.5f, 0, 1},
        {"tiny_spot_missed", 0.3, 0.6, 5, 0, 0},
        {"no_spot", 0.1, 0.9, 0, 1, 1},
    };
    for (const auto& c : cases) {
        LoupeFrames f(with_eyes(), state::RightPanel::RedEye);
        f.app.state().eye = c.start;
        const Pos2 at = f.screen(c.x, c.y);
        f.move({at.x + c.dx, at.y});
        EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::Crosshair) << c.name;
        f.click({at.x + c.dx, at.y});
        EXPECT_EQ(f.app.state().eye, c.eye) << c.name;
        // Also shows that a click without a drag is not taken for an ellipse of no size and sent
        // as an add.
        EXPECT_TRUE(f.sent.empty()) << c.name << ": selecting is no command";
        EXPECT_EQ(f.app.state().zoom, state::Zoom::fit()) << c.name;
    }
}

TEST(LoupeTools, ACropDoneCommandOrAnyOtherPanelLeavesClickZoom) {
    LoupeFrames f({}, state::RightPanel::Edit);
    f.click(f.screen(0.5, 0.5));
    EXPECT_NE(f.app.state().zoom, state::Zoom::fit()) << "no tool: a click zooms";
    for (const auto panel : {state::RightPanel::Remove, state::RightPanel::Masking}) {
        LoupeFrames g({}, panel);
        g.click(g.screen(0.5, 0.5));
        EXPECT_EQ(g.app.state().zoom, state::Zoom::fit()) << "the panel's tool owns the canvas";
    }
    // In full screen the right panel counts as none.
    LoupeFrames full({}, state::RightPanel::RedEye);
    full.app.state().fullscreen = true;
    // Full screen is switched on after construction, so a frame has to run before the photo point
    // is converted to a screen position.
    full.frame();
    full.click(full.screen(0.5, 0.5));
    EXPECT_NE(full.app.state().zoom, state::Zoom::fit());
}

}  // namespace
}  // namespace zorva::ui::panels::detail
