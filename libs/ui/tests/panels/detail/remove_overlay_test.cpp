// The Remove tool on the application's loupe, driven by synthetic pointer and key input:
// which pins show under each "toolOverlay" mode, the pin hit test, clicks and painted
// strokes adding spots, pin drags, and the keyboard handles of the pins and of the new spot.
// The spot commands are recorded as they are sent, and the engine runs them.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>

#include "fixtures/loupe_tool_frames.h"
#include "zorva/develop/settings/spot.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/detail/remove.h"

namespace zorva::ui::panels::detail {
namespace {

using develop::settings::Spot;
using develop::settings::SpotMode;
using kit::Pos2;
using nlohmann::json;
using testing_support::LoupeFrames;
using testing_support::with_shift;
using ToolOverlay = state::ToolOverlay;

// Points and size are fractions of the photo, not screen points. The source is an offset from the
// spot rather than a position, and nullopt leaves the spot without one.
Spot spot(std::vector<geom::Point> points, double size = 0.02, std::optional<geom::Point> source = std::nullopt) {
    Spot s;
    s.points = std::move(points);
    s.size = size;
    s.source_offset = source;
    return s;
}

// Starts the loupe with the Remove panel open and these spots already in the settings, so the
// commands a test finds in `sent` come from its own input.
LoupeFrames with_spots(std::vector<Spot> spots) {
    develop::settings::DevelopSettings s;
    s.spots = std::move(spots);
    return LoupeFrames(s, state::RightPanel::Remove);
}

TEST(RemoveOverlay, PinHitTestWithinTheRingOrEightPoints) {
    // Two small rings of radius 3 stand 10 points apart, so their eight-point reaches overlap
    // between them. The last two marks share one place and radius, which leaves only their order
    // to decide.
    const std::vector<SpotPinMark> pins = {{0, {100, 100}, false, 3}, {1, {110, 100}, false, 3},
                                           {2, {300, 300}, false, 20}, {3, {300, 300}, true, 20}};
    struct Case {
        const char* name;
        Pos2 at;
        std::optional<std::size_t> selected;
        std::optional<std::size_t> hit;
    };
    // The reach is the larger of ring and eight points, with the edge itself outside: 7.9 from a
    // ring of 3 hits, exactly 8 does not, and 15 from a ring of 20 does. At x 107 pin 1 is 3 away
    // and pin 0 is 7, so pin 1 wins unless spot 0 is selected. At x 105 both are 5 away and the
    // earlier one is taken. A selected spot out of reach gives no hit.
    const Case cases[] = {
        {"small_ring_eight_points", {100, 107.9f}, std::nullopt, 0},
        {"eight_points_is_outside", {92, 100}, std::nullopt, std::nullopt},
        {"nearest", {107, 100}, std::nullopt, 1},
        {"selected_first", {107, 100}, 0, 0},
        {"selected_other_spot", {103, 100}, 1, 1},
        {"tie_earlier", {105, 100}, std::nullopt, 0},
        {"large_ring", {315, 300}, std::nullopt, 2},
        {"same_place_earlier", {300, 300}, std::nullopt, 2},
        {"nowhere", {500, 500}, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(spot_pin_at(pins, c.at, c.selected), c.hit) << c.name;
}

TEST(RemoveOverlay, ToolOverlayDecidesWhichPinsShow) {
    struct Case {
        ToolOverlay mode;
        bool hovered;
        std::vector<bool> shown;  // per spot; spot 1 is selected
    };
    // Hovering matters to Auto alone in this table: Selected shows spot 1 without a pointer, and
    // Never stays empty with one.
    const Case cases[] = {
        {ToolOverlay::Always, false, {true, true}}, {ToolOverlay::Auto, false, {false, false}},
        {ToolOverlay::Auto, true, {true, true}},    {ToolOverlay::Selected, false, {false, true}},
        {ToolOverlay::Never, true, {false, false}},
    };
    for (const auto& c : cases) {
        // Spot 1 has a source so that its second pin can be checked, and the last spot has no
        // points, hence no place where a pin could go.
        auto f = with_spots({spot({{0.2, 0.3}}), spot({{0.7, 0.6}}, 0.02, geom::Point{0.1, -0.05}), spot({})});
        f.app.session().library.active_spot = 1;
        f.app.state().tool_overlay = c.mode;
        f.frame();
        // This place is on the photo but far from both pins, so Auto has to react to the photo
        // being hovered and not to a pin.
        if (c.hovered) f.move(f.screen(0.5, 0.9));
        // The widgets read below belong to the latest frame, so one more has to run after the mode
        // and the pointer are set.
        f.frame();
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string pin = "spotPin:" + std::to_string(i);
            EXPECT_EQ(f.widget(pin).has_value(), c.shown[i]) << static_cast<int>(c.mode) << " " << pin;
        }
        EXPECT_FALSE(f.widget("spotPin:2")) << "a spot without points has no pin";
        // A source pin follows the pin of its spot and exists for the selected spot only, which is
        // why it shares the column of spot 1.
        EXPECT_EQ(f.widget("spotSource:1").has_value(), c.shown[1]) << "the selected spot's source";
        EXPECT_FALSE(f.widget("spotSource:0"));
        if (c.shown[1]) {
            // The spot's point plus its offset: 0.7 + 0.1 across and 0.6 - 0.05 down.
            const Pos2 source = f.centre_of("spotSource:1"), want = f.screen(0.8, 0.55);
            EXPECT_NEAR(source.x, want.x, 1e-3);
            EXPECT_NEAR(source.y, want.y, 1e-3);
        }
    }
}

TEST(RemoveOverlay, AClickAddsARoundSpotWithTheToolsMode) {
    // An empty tool name and "brush" both add a spot in the "remove" mode; the other three names
    // pass through as the mode.
    const std::pair<const char*, const char*> tools[] = {{"heal", "heal"}, {"clone", "clone"}, {"fill", "fill"},
                                                         {"", "remove"},   {"brush", "remove"}};
    for (const auto& [tool, mode] : tools) {
        auto f = with_spots({});
        f.app.state().tool = tool;
        // Three different values, none shared, so a size, feather or opacity sent under the wrong
        // name would be noticed.
        f.app.state().remove_size = 0.03f;
        f.app.state().remove_feather = 25;
        f.app.state().remove_opacity = 80;
        f.move(f.screen(0.4, 0.45));
        f.click(f.screen(0.4, 0.45));
        const auto added = f.sent_as("spot.add");
        // Asserted, not just expected, because the first command is read right after.
        ASSERT_EQ(added.size(), 1u) << tool;
        const json& p = added[0].params;
        EXPECT_EQ(p["mode"], mode);
        ASSERT_EQ(p["points"].size(), 1u);
        EXPECT_NEAR(p["points"][0][0].get<double>(), 0.4, 1e-6);
        EXPECT_NEAR(p["points"][0][1].get<double>(), 0.45, 1e-6);
        EXPECT_FLOAT_EQ(p["size"].get<float>(), 0.03f);
        EXPECT_FLOAT_EQ(p["feather"].get<float>(), 25);
        EXPECT_FLOAT_EQ(p["opacity"].get<float>(), 80);
        // The click is used up by the tool: no gesture is left open, and the loupe does not take
        // the same click as a change of zoom.
        EXPECT_FALSE(f.app.panel_state().loupe.gesture);
        EXPECT_EQ(f.app.state().zoom, state::Zoom::fit());
    }
}

TEST(RemoveOverlay, ADragPaintsOneSpotWithEveryRecordedPointAndHidesThePinsMeanwhile) {
    // The existing spot lies up and to the right of the stroke, so the press lands on the photo
    // and starts painting instead of dragging a pin.
    auto f = with_spots({spot({{0.8, 0.2}})});
    f.app.state().tool_overlay = ToolOverlay::Auto;
    const Pos2 a = f.screen(0.2, 0.5);
    f.move(a);
    EXPECT_TRUE(f.widget("spotPin:0"));
    f.press(a);
    // The expected points, one for each frame that moves during the drag. The press position is
    // not among them: four moves and the repeated frame below make five.
    std::vector<std::pair<double, double>> want;
    for (int i = 1; i <= 4; ++i) {
        const Pos2 p{a.x + 30.0f * static_cast<float>(i), a.y + 5.0f * static_cast<float>(i)};
        f.move(p);
        want.push_back(f.map().norm(p.x, p.y));
        EXPECT_TRUE(f.widget("spotPin:0")) << "laid out and registered while painting";
    }
    f.frame({shell::PointerMoved{a.x + 120, a.y + 20}});  // no button change, still dragged
    // This is the place of the fourth move again. A repeated position is recorded as a point of
    // its own, and the release at the same place adds none.
    want.push_back(f.map().norm(a.x + 120, a.y + 20));
    f.release({a.x + 120, a.y + 20});
    const auto added = f.sent_as("spot.add");
    ASSERT_EQ(added.size(), 1u);
    const json& points = added[0].params["points"];
    ASSERT_EQ(points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(points[i][0].get<double>(), want[i].first, 1e-9) << i;
        EXPECT_NEAR(points[i][1].get<double>(), want[i].second, 1e-9) << i;
    }
    EXPECT_TRUE(f.sent_as("develop.beginInteraction").empty()) << "painting is one command";
}

TEST(RemoveOverlay, DraggingAPinMovesItsSpotOrSourceAsOneInteraction) {
    for (const bool source : {false, true}) {
        auto f = with_spots({spot({{0.3, 0.3}}, 0.02, geom::Point{0.2, 0.1}), spot({{0.7, 0.7}})});
        // A source pin is shown for the selected spot only, so that case starts with spot 0
        // selected. The other case starts with nothing selected, which makes the drag select its
        // spot first.
        f.app.session().library.active_spot = source ? std::optional<std::size_t>(0) : std::nullopt;
        f.app.state().tool_overlay = ToolOverlay::Always;
        f.frame();
        const Pos2 from = f.centre_of(source ? "spotSource:0" : "spotPin:0");
        f.move(from);
        EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::Grab);
        f.drag(from, {from.x + 60, from.y - 24}, {}, 4);
        std::vector<std::string> ids = f.ids();
        // The selection comes before the interaction begins and is not part of it. Taking it off
        // the list lets both cases share the checks that follow.
        if (!source) {
            ASSERT_FALSE(ids.empty());
            EXPECT_EQ(ids.front(), "spot.select");
            EXPECT_EQ(f.sent.front().params, json({{"index", 0}}));
            ids.erase(ids.begin());
        }
        // The shortest valid sequence is begin, one update, end; the number of updates in between
        // is left open.
        ASSERT_GE(ids.size(), 3u) << source;
        EXPECT_EQ(ids.front(), "develop.beginInteraction");
        EXPECT_EQ(ids.back(), "develop.endInteraction");
        // Each update carries a step relative to the one before, so the steps have to add up to
        // the whole way. A lost first or last step would leave the sum short.
        double dx = 0, dy = 0;
        for (const auto& u : f.sent_as("spot.update")) {
            EXPECT_EQ(u.params["index"], 0);
            // Both kinds of pin use the same command; the key alone tells whether the spot or its
            // source is moved.
            const json& move = u.params[source ? "moveSource" : "move"];
            ASSERT_TRUE(move.is_array()) << zorva::json::dump_text(u.params);
            dx += move[0].get<double>();
            dy += move[1].get<double>();
        }
        // The expected way is the 60 and -24 points of the drag turned into photo fractions with
        // the loupe's own map.
        const auto [x0, y0] = f.map().norm(from.x, from.y);
        const auto [x1, y1] = f.map().norm(from.x + 60, from.y - 24);
        // The first frame of the drag already moved beyond the click distance: its movement counts.
        EXPECT_NEAR(dx, x1 - x0, 1e-6) << source;
        EXPECT_NEAR(dy, y1 - y0, 1e-6) << source;
        EXPECT_TRUE(f.sent_as("spot.add").empty());
        EXPECT_FALSE(f.app.panel_state().loupe.gesture);
    }
}

TEST(RemoveOverlay, AClickOnAPinSelectsItsSpotAndPaintsNothing) {
    auto f = with_spots({spot({{0.3, 0.3}}), spot({{0.7, 0.7}})});
    f.app.state().tool_overlay = ToolOverlay::Always;
    f.frame();
    const Pos2 pin = f.centre_of("spotPin:1");
    f.move(pin);
    // Three points off the pin's centre is well within the eight-point reach, so the click still
    // belongs to the pin.
    f.click({pin.x + 3, pin.y});
    // The list is complete: a click without movement opens no interaction, moves nothing and adds
    // no spot under the pin.
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"spot.select"}));
    EXPECT_EQ(f.sent[0].params, json({{"index", 1}}));
}

// The kit id is the shared parent id combined with the handle's own name. It must be put together
// the same way as on the canvas, or the focus request would name no widget.
kit::Id handle_id(std::string_view id) { return kit::Id::of("bn-canvas-handle").with(id); }

TEST(RemoveOverlay, PinsHaveKeyboardTwinsAndEachNudgeIsOneStep) {
    auto f = with_spots({spot({{0.3, 0.3}}, 0.025, geom::Point{0.1, 0.2}), spot({{0.7, 0.7}})});
    f.app.session().library.active_spot = 0;
    f.app.state().tool_overlay = ToolOverlay::Always;
    f.frame();
    const kit::WidgetInfo* source = f.app.kit().widget("Spot 1 source");
    ASSERT_TRUE(source);
    // The source's place is the spot plus its offset, 0.3 + 0.1 and 0.3 + 0.2. Values are shown as
    // whole percents, so the size 0.025 reads 3%.
    EXPECT_EQ(source->value, "x 40%, y 50%, size 3%");
    ASSERT_TRUE(f.app.kit().widget("Spot 2"));
    EXPECT_EQ(f.app.kit().widget("Spot 2")->value, "x 70%, y 70%, size 2%");

    // The frame after the request lets the handle take the focus before the key arrives.
    f.app.kit().request_focus(handle_id("spot:1:target"));
    f.frame();
    f.key(GLFW_KEY_RIGHT);
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"spot.select", "develop.beginInteraction", "spot.update",
                                                 "develop.endInteraction"}));
    // The update is the third command, after the selection and the begin. A plain arrow key moves
    // by 0.005, half a percent of the photo.
    EXPECT_EQ(f.sent[2].params, json({{"index", 1}, {"move", {0.005, 0.0}}}));
    EXPECT_EQ(f.app.session().library.active_spot, 1u);
    // Clearing the record makes the next commands count from zero, and spot 0 is selected again by
    // hand because its source handle needs that.
    f.sent.clear();
    f.app.session().library.active_spot = 0;
    f.app.kit().request_focus(handle_id("spot:0:source"));
    f.frame();
    f.key(GLFW_KEY_UP, with_shift());
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"develop.beginInteraction", "spot.update", "develop.endInteraction"}))
        << "spot 0 is already selected";
    // With Shift the step is 0.05, ten times the plain one, and up is negative y. Without a
    // selection in front the update is now the second command.
    EXPECT_EQ(f.sent[1].params, json({{"index", 0}, {"moveSource", {0.0, -0.05}}}));
}

TEST(RemoveOverlay, TheNewSpotIsPlacedFromTheKeyboardWithinThePhoto) {
    auto f = with_spots({});
    f.app.state().remove_size = 0.02f;
    // The placement handle is there before any input, with no spot and no pointer, and starts in
    // the middle of the photo.
    ASSERT_TRUE(f.app.kit().widget("New spot (Return adds it here)"));
    EXPECT_EQ(f.app.kit().widget("New spot (Return adds it here)")->value, "x 50%, y 50%");
    f.app.kit().request_focus(handle_id("spot:new"));
    f.frame();
    // Twelve steps of 0.05 would go 0.6 to the left of 0.5, so the placement has to stop at the
    // edge. Two plain steps down then add 0.01 to y.
    for (int i = 0; i < 12; ++i) f.key(GLFW_KEY_LEFT, with_shift());
    f.key(GLFW_KEY_DOWN);
    f.key(GLFW_KEY_DOWN);
    EXPECT_EQ(f.app.kit().widget("New spot (Return adds it here)")->value, "x 0%, y 51%");
    EXPECT_TRUE(f.sent.empty()) << "moving the placement sends nothing";
    f.key(GLFW_KEY_ENTER);
    const auto added = f.sent_as("spot.add");
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(added[0].params["points"].size(), 1u);
    // Exactly zero, as the edge is a fixed limit; y is a sum of small steps and is compared with a
    // tolerance.
    EXPECT_EQ(added[0].params["points"][0][0].get<double>(), 0.0);
    EXPECT_NEAR(added[0].params["points"][0][1].get<double>(), 0.51, 1e-12);
    EXPECT_EQ(added[0].params["mode"], "remove");
    EXPECT_FALSE(f.app.kit().input().pointer()) << "no pointer was ever there";
    // Thirty steps are far more than the eleven needed from 0.51, so this checks the top edge. It
    // also shows that the placement stays where it was after a spot is added.
    for (int i = 0; i < 30; ++i) f.key(GLFW_KEY_UP, with_shift());
    EXPECT_EQ(f.app.kit().widget("New spot (Return adds it here)")->value, "x 0%, y 0%");
}

// The radius of the ring drawn in `colour` around `c` (within `near` of it): midway between
// its nearest and farthest vertices, whatever the line's soft edges add on either side.
float ring_radius(kit::Color32 colour, Pos2 c, float near) {
    // Vertices store packed colours, so the wanted one is converted once and compared as a number.
    const ImU32 want = colour.to_imgui();
    // With no matching vertex these start values give a radius of about 500 million, so a missing
    // ring fails the comparison instead of passing by chance.
    float lo = 1e9f, hi = -1;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const auto& v : data->CmdLists[i]->VtxBuffer) {
            const float d = std::hypot(v.pos.x - c.x, v.pos.y - c.y);
            // The distance limit keeps other shapes of the same colour, elsewhere on the screen,
            // out of the measurement.
            if (v.col != want || d > near) continue;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    return (lo + hi) / 2;
}

TEST(RemoveOverlay, TheBrushPreviewsInnerRingNeverShrinksBelowFivePercent) {
    // 0 leaves the inner ring on the outer one, 50 puts it at half, 100 and 250 would give zero
    // and a negative radius and meet the floor.
    for (const float feather : {0.0f, 50.0f, 100.0f, 250.0f}) {
        auto f = with_spots({});
        f.app.state().remove_size = 0.05f;
        f.app.state().remove_feather = feather;
        const Pos2 at = f.screen(0.5, 0.5);
        f.move(at);
        EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::None) << "the brush stands for the pointer";
        // The size is a fraction of the longer side of the photo as drawn, so the ring grows with
        // the zoom.
        const float R = 0.05f * std::max(f.map().rect.width(), f.map().rect.height());
        // For a feather of 250, 1 - 2.5 is -1.5, and the floor makes it 0.05 of the outer radius.
        const float inner = R * std::max(1 - feather / 100, 0.05f);
        // White is the outer ring and grey the inner. Searching four points past the outer radius
        // takes in its whole line.
        EXPECT_NEAR(ring_radius({255, 255, 255, 255}, at, R + 4), R, 0.75f) << feather;
        EXPECT_NEAR(ring_radius({110, 110, 110, 110}, at, R + 4), inner, 0.75f) << feather;
    }
}

}  // namespace
}  // namespace zorva::ui::panels::detail
