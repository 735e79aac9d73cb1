// The masking tool on the application's loupe and its geometry: registry ids per shape, the
// handle hit test, shapes moved per handle code, pen pressure kept per point, brush strokes,
// object and colour clicks with their failures, the clicks of a selection still being
// computed, shape drags and keyboard nudges, and a circle drawn as a circle on a 3:2 photo.
// The mask commands are recorded; answers come from a stand-in where they matter.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cmath>
#include <numbers>

#include "fixtures/loupe_tool_frames.h"
#include "zorva/develop/mask.h"
#include "zorva/engine/error.h"
#include "zorva/engine/models.h"
#include "zorva/json/read.h"
#include "zorva/ui/panels/detail/masks.h"
#include "zorva/ui/state/dialog.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::detail {
namespace {

using develop::settings::BrushStroke;
using develop::settings::Mask;
using develop::settings::MaskComponent;
using develop::settings::MaskShape;
using kit::Pos2;
using nlohmann::json;
using testing_support::LoupeFrames;
using testing_support::with_shift;
using Answer = std::optional<std::expected<json, CommandError>>;

MaskShape linear(geom::Point a, geom::Point b) { return {MaskShape::Linear{a, b}}; }
// Every radial gets feather 40 and no inversion, so a test that moves one can tell that both were
// carried over.
MaskShape radial(geom::Point c, double rx, double ry, double angle = 0) {
    return {MaskShape::Radial{c, rx, ry, angle, 40, false}};
}
MaskShape brush(std::vector<BrushStroke> strokes) { return {MaskShape::Brush{std::move(strokes)}}; }
// Only the points and the erase flag are set; the other stroke fields, the pressure list among
// them, keep their defaults.
BrushStroke stroke(std::vector<geom::Point> points, bool erase = false) {
    BrushStroke s;
    s.points = std::move(points);
    s.erase = erase;
    return s;
}

// Shapes become components in the order given, so a shape's position in the list is the component
// number inside ids such as maskPin:3:1. A mask left without a name is labelled by its id, as in
// "Mask 3 start".
Mask mask(std::uint32_t id, std::vector<MaskShape> shapes, std::string name = "") {
    Mask m;
    m.id = id;
    m.name = std::move(name);
    for (auto& s : shapes) m.components.push_back({std::nullopt, develop::settings::MaskOp::Add, false, std::move(s)});
    return m;
}

// The masking tool over `masks` with `selected` chosen, every pin shown.
struct MaskFrames : LoupeFrames {
    // The masks go in through the settings of the base class, but the selection lives in the
    // session and can be set only once the app exists.
    MaskFrames(std::vector<Mask> masks, std::uint32_t selected, std::uint32_t w = 600, std::uint32_t h = 400)
        : LoupeFrames(settings_with(std::move(masks)), state::RightPanel::Masking, w, h) {
        app.session().library.active_mask = selected;
        app.state().tool_overlay = state::ToolOverlay::Always;
        // This frame registers the widgets for the selection and overlay just set. Clearing the
        // list afterwards means a test sees only the commands it caused itself.
        frame();
        sent.clear();
    }
    // Static because it runs while the base class is still being built, before this object has any
    // members to use.
    static develop::settings::DevelopSettings settings_with(std::vector<Mask> masks) {
        develop::settings::DevelopSettings s;
        s.masks = std::move(masks);
        return s;
    }
};

// Reads the shape back out of a recorded mask.update. An ASSERT cannot be used in a function that
// returns a value, so a failed read is reported and a default shape is returned.
MaskShape sent_shape(const json& params) {
    auto shape = zorva::json::from_value<MaskShape>(params["shape"]);
    EXPECT_TRUE(shape.has_value());
    return shape ? *shape : MaskShape{};
}

// Mask 3 is selected and holds four components: 0 linear, 1 radial, 2 brush, 3 object. Its brush
// starts with an erasing stroke, so the pin has to come from the second stroke at (0.3, 0.8).
TEST(MaskOverlay, EachShapeRegistersItsHandlesAndPins) {
    MaskFrames f({mask(3, {linear({0.2, 0.5}, {0.6, 0.5}), radial({0.7, 0.4}, 0.1, 0.08),
                                  brush({stroke({{0.1, 0.1}}, true), stroke({{0.3, 0.8}, {0.35, 0.8}})}),
                                  MaskShape{MaskShape::Object{}}}),
                         mask(4, {radial({0.3, 0.3}, 0.05, 0.05), brush({stroke({}), stroke({{0.5, 0.5}})})})},
                        3);
    // Ids read mask, component, handle. Here the linear counts its two ends as 0 and 1, while the
    // radial counts from 1 to 5.
    for (const char* id : {"maskHandle:3:0:0", "maskHandle:3:0:1", "maskHandle:3:1:1", "maskHandle:3:1:2", "maskHandle:3:1:3",
                           "maskHandle:3:1:4", "maskHandle:3:1:5", "maskPin:3:0", "maskPin:3:1", "maskPin:3:2", "maskPin:4:0"})
        EXPECT_TRUE(f.widget(id)) << id;
    // Four absences: a linear has no third handle, an unselected mask shows pins but no gradient
    // handles, an object has no pin, and a brush whose first painting stroke is empty gets no pin
    // even though a later stroke has a point.
    for (const char* id : {"maskHandle:3:0:2", "maskHandle:4:0:1", "maskPin:3:3", "maskPin:4:1"}) EXPECT_FALSE(f.widget(id)) << id;
    // Pins: the linear's midpoint, the radial's centre, the first painting stroke's start.
    const std::pair<const char*, geom::Point> pins[] = {{"maskPin:3:0", {0.4, 0.5}}, {"maskPin:3:1", {0.7, 0.4}},
                                                       {"maskPin:3:2", {0.3, 0.8}}};
    for (const auto& [id, at] : pins) {
        const Pos2 got = f.centre_of(id), want = f.screen(at.x, at.y);
        EXPECT_NEAR(got.x, want.x, 1e-3) << id;
        EXPECT_NEAR(got.y, want.y, 1e-3) << id;
    }
    // Keyboard twins, named after the mask.
    ASSERT_TRUE(f.app.kit().widget("Mask 3 start"));
    // The value gives the position in percent of the photo, so 0.2 and 0.5 read as 20% and 50%.
    EXPECT_EQ(f.app.kit().widget("Mask 3 start")->value, "x 20%, y 50%");
    EXPECT_TRUE(f.app.kit().widget("Mask 3 rotation"));
    EXPECT_TRUE(f.app.kit().widget("Mask 4 pin"));
    EXPECT_TRUE(f.widget("canvasHandle:mask:3:1:5"));
    // Without pins: no mask shows one, gradient handles stay.
    f.app.state().mask_pins = false;
    // Widgets are registered while a frame is drawn, so a change of state shows in the lookups
    // only after another frame.
    f.frame();
    EXPECT_FALSE(f.widget("maskPin:4:0"));
    EXPECT_TRUE(f.widget("maskHandle:3:0:0"));
    // Nothing selected: no gradient handles.
    f.app.state().mask_pins = true;
    f.app.session().library.active_mask.reset();
    f.frame();
    EXPECT_FALSE(f.widget("maskHandle:3:0:0"));
    EXPECT_TRUE(f.widget("maskPin:3:0"));
    // Registering, hiding and deselecting handles must not send any command of their own.
    EXPECT_TRUE(f.sent.empty());
}

TEST(MaskOverlay, TheSelectedMasksHandleWinsOverANearerPinOfAnother) {
    // The hit test answers with an index into this list. Mask 7 owns entries 0, 2 and 3 and mask 8
    // owns entry 1; the two pairs sit far enough apart not to disturb each other.
    const std::vector<MaskHandle> handles = {
        {7, 0, mask_handle::PIN, {100, 100}}, {8, 0, mask_handle::START, {105, 100}}, {7, 1, mask_handle::PIN, {300, 300}},
        {7, 2, mask_handle::END, {303, 300}}};
    struct Case {
        const char* name;
        Pos2 at;
        std::optional<std::uint32_t> selected;
        std::optional<std::size_t> hit;
    };
    // At (101, 100) entry 0 is 1 point away and entry 1 is 4, yet selecting mask 8 gives 1. At x
    // 301.5 entries 2 and 3 are both exactly 1.5 away and the earlier one wins; at 302 entry 3 is
    // nearer, 1 against 2. A distance of exactly 10 misses while 9.9 hits.
    const Case cases[] = {
        {"nearest_unselected", {101, 100}, std::nullopt, 0},
        {"selected_beats_nearer", {101, 100}, 8, 1},
        {"selected_mask_both", {301.5f, 300}, 7, 0 + 2},
        {"strictly_nearer", {302, 300}, 7, 3},
        {"ten_points_is_outside", {100, 110}, std::nullopt, std::nullopt},
        {"just_inside", {100, 109.9f}, std::nullopt, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_handle_at(handles, c.at, c.selected), c.hit) << c.name;
}

// A canvas mapping for a 600 × 400 photo drawn 600 × 400 points: ex = 1, ey = 1.5.
CanvasMap map_3_2() {
    // The map is returned by value because the frames it is taken from end with this function.
    LoupeFrames f({}, state::RightPanel::Masking, 600, 400);
    return f.map();
}

TEST(MaskOverlay, MovedShapeByHandleCode) {
    const CanvasMap map = map_3_2();
    // Radii count in units of the photo's longer side, positions in fractions of each side. A
    // radius of 0.2 is 120 of 600 points, which is 0.3 of the 400 point height, so vertical
    // distances are divided by ey to become radii.
    const MaskAspect k = mask_aspect(map);
    ASSERT_NEAR(k.ex, 1.0, 1e-6);
    // ey is held only to 1e-4, and the radii below that are divided by it are compared just as
    // loosely.
    ASSERT_NEAR(k.ey, 1.5, 1e-4);
    // std::get throws when the kind of shape has changed, so these helpers also check that moving
    // a shape keeps its kind.
    const auto rad = [](const MaskShape& s) { return std::get<MaskShape::Radial>(s.value); };
    const auto lin = [](const MaskShape& s) { return std::get<MaskShape::Linear>(s.value); };

    // Linear: each end follows the point, the pin moves both.
    const MaskShape l = linear({0.2, 0.2}, {0.6, 0.4});
    // After the map come the Option flag, the movement since the press and the pointer's position,
    // both in photo fractions. An end takes over the position and ignores the movement.
    EXPECT_EQ(lin(moved_shape(l, mask_handle::START, map, false, 0.1, 0.1, 0.3, 0.3)).start, (geom::Point{0.3, 0.3}));
    EXPECT_EQ(lin(moved_shape(l, mask_handle::END, map, false, 0.1, 0.1, 0.7, 0.5)).end, (geom::Point{0.7, 0.5}));
    // The pin uses the movement and ignores the position: start x goes from 0.2 to 0.3 and end y
    // from 0.4 to 0.3. Option makes no difference here.
    const auto moved = lin(moved_shape(l, mask_handle::PIN, map, true, 0.1, -0.1, 0.5, 0.5));
    EXPECT_NEAR(moved.start.x, 0.3, 1e-12);
    EXPECT_NEAR(moved.end.y, 0.3, 1e-12);

    // Radial edges: the radius along the turned axis, in shape units.
    const MaskShape r = radial({0.5, 0.5}, 0.2, 0.1);
    EXPECT_NEAR(rad(moved_shape(r, mask_handle::START, map, false, 0, 0, 0.8, 0.5)).rx, 0.3, 1e-12);
    // Only the distance along the handle's own axis counts: 0.5 - 0.25 gives 0.25, and the 0.4 the
    // pointer strays downwards is ignored.
    EXPECT_NEAR(rad(moved_shape(r, mask_handle::LEFT, map, false, 0, 0, 0.25, 0.9)).rx, 0.25, 1e-12);
    EXPECT_NEAR(rad(moved_shape(r, mask_handle::END, map, false, 0, 0, 0.5, 0.8)).ry, 0.2, 1e-4) << "0.3 / 1.5";
    // Option scales the other radius with it.
    const auto scaled = rad(moved_shape(r, mask_handle::START, map, true, 0, 0, 0.9, 0.5));
    // The dragged radius doubles from 0.2 to 0.4, so the other one doubles as well, from 0.1 to
    // 0.2.
    EXPECT_NEAR(scaled.rx, 0.4, 1e-12);
    EXPECT_NEAR(scaled.ry, 0.2, 1e-12);
    // Within 5 % the radii snap to a circle; at 5 % they do not.
    const auto snapped = rad(moved_shape(r, mask_handle::START, map, false, 0, 0, 0.5 + 0.104, 0.5));
    EXPECT_EQ(snapped.rx, snapped.ry);
    EXPECT_NEAR(snapped.ry, 0.104, 1e-12);
    // 0.1 is exactly 95 % of 0.1 / 0.95. The extra 1e-6 puts the radius just past the limit, so
    // that rounding cannot tip the result.
    const auto apart = rad(moved_shape(r, mask_handle::START, map, false, 0, 0, 0.5 + 0.1 / 0.95 + 1e-6, 0.5));
    EXPECT_NE(apart.rx, apart.ry);
    // Radii never drop below 0.01, even dragged onto the centre.
    const auto tiny = rad(moved_shape(r, mask_handle::TOP, map, false, 0, 0, 0.5, 0.5));
    EXPECT_EQ(tiny.ry, 0.01);
    // A turned ellipse measures along its own axes.
    const MaskShape turned = radial({0.5, 0.5}, 0.2, 0.1, 90);
    // Turned by 90 degrees, the first axis points down the photo. Going down by 0.45 of the height
    // is 0.45 / 1.5 = 0.3 in shape units, which becomes rx and not ry.
    EXPECT_NEAR(rad(moved_shape(turned, mask_handle::START, map, false, 0, 0, 0.5, 0.5 + 1.5 * 0.3)).rx, 0.3, 1e-4);
    // The rotation handle sets the angle of the point about the centre.
    EXPECT_NEAR(rad(moved_shape(r, mask_handle::ROTATION, map, false, 0, 0, 0.5, 0.5 + 1.5 * 0.2)).angle, 90, 1e-9);
    // The point lies 0.2 left and 0.2 up in shape units, which is -135 degrees because y grows
    // downwards and straight down is 90. Without the factor 1.5 the angle would come out wrong on
    // any photo that is not square.
    EXPECT_NEAR(rad(moved_shape(r, mask_handle::ROTATION, map, false, 0, 0, 0.3, 0.5 - 1.5 * 0.2)).angle, -135, 1e-2);
    // The pin moves the centre; feather and invert stay.
    const auto centred = rad(moved_shape(r, mask_handle::PIN, map, false, 0.05, 0.1, 0, 0));
    EXPECT_NEAR(centred.center.x, 0.55, 1e-12);
    EXPECT_EQ(centred.feather, 40);

    // Code 6 draws a fresh gradient out from the press.
    const auto fresh_linear = lin(moved_shape(l, mask_handle::FRESH, map, false, 0.2, 0.1, 0.7, 0.6));
    // The press is found by taking the movement back from the pointer: 0.7 - 0.2 and 0.6 - 0.1
    // both give 0.5. The old ends of the gradient play no part.
    EXPECT_NEAR(fresh_linear.start.x, 0.5, 1e-12);
    EXPECT_NEAR(fresh_linear.start.y, 0.5, 1e-12);
    EXPECT_EQ(fresh_linear.end, (geom::Point{0.7, 0.6}));
    // The press works out as (0.4, 0.5) and becomes the centre. The radii are the sizes of the
    // movement whatever its direction, 0.2 across and 0.15 / 1.5 = 0.1 upwards, and the old angle
    // of 30 is dropped.
    const auto fresh = rad(moved_shape(radial({0.1, 0.1}, 0.3, 0.3, 30), mask_handle::FRESH, map, false, 0.2, -0.15, 0.6, 0.35));
    EXPECT_NEAR(fresh.center.x, 0.4, 1e-12);
    EXPECT_NEAR(fresh.center.y, 0.5, 1e-12);
    EXPECT_NEAR(fresh.rx, 0.2, 1e-12);
    EXPECT_NEAR(fresh.ry, 0.1, 1e-4);
    EXPECT_EQ(fresh.angle, 0);
    // With Option both radii take the larger of the two extents, here 0.2 over 0.1.
    const auto circle = rad(moved_shape(r, mask_handle::FRESH, map, true, 0.2, -0.15, 0.6, 0.35));
    EXPECT_EQ(circle.rx, circle.ry);
    EXPECT_NEAR(circle.rx, 0.2, 1e-12);
    // A press without movement has no extent, so both radii end up at the floor of 0.01.
    const auto dot = rad(moved_shape(r, mask_handle::FRESH, map, false, 0, 0, 0.6, 0.35));
    EXPECT_EQ(dot.rx, 0.01);
    EXPECT_EQ(dot.ry, 0.01);

    // A brush moves every point of every stroke; other kinds stay as they are.
    const auto b = std::get<MaskShape::Brush>(
        moved_shape(brush({stroke({{0.1, 0.1}, {0.2, 0.2}}), stroke({{0.5, 0.5}}, true)}), mask_handle::START, map, false, 0.1,
                    0.2, 0, 0)
            .value);
    // The brush is moved by (0.1, 0.2) although the code passed is START, so the handle code does
    // not matter for it. Erasing strokes move along with the painting ones; otherwise they would
    // no longer cover the same places.
    EXPECT_NEAR(b.strokes[0].points[1].y, 0.4, 1e-12);
    EXPECT_NEAR(b.strokes[1].points[0].x, 0.6, 1e-12);
    const MaskShape object{MaskShape::Object{{{0.3, 0.3}}, {}, std::nullopt, {}, 0}};
    // Comparing the whole object shape shows that neither the pin nor the fresh drag touches its
    // clicks.
    EXPECT_EQ(moved_shape(object, mask_handle::PIN, map, false, 0.1, 0.1, 0.5, 0.5), object);
    EXPECT_EQ(moved_shape(object, mask_handle::FRESH, map, false, 0.1, 0.1, 0.5, 0.5), object);
}

TEST(MaskOverlay, PressureIsKeptPerPointOnceAForceArrives) {
    struct Case {
        const char* name;
        std::vector<float> list;
        // The number of points stored before the new one. It is passed separately because the list
        // may still be empty while the stroke already has points.
        std::size_t count;
        std::optional<float> force;
        std::vector<float> after;
    };
    // The rule is that the list is either empty or holds one pressure per point. With 3 points
    // stored and a first force of 0.6, the list jumps from nothing to 4 entries: three filled back
    // and one for the new point.
    const Case cases[] = {
        {"none_yet_stays_empty", {}, 3, std::nullopt, {}},
        {"first_force_fills_back", {}, 3, 0.6f, {0.6f, 0.6f, 0.6f, 0.6f}},
        {"appended", {0.2f, 0.4f}, 2, 0.5f, {0.2f, 0.4f, 0.5f}},
        {"none_repeats_the_last", {0.2f, 0.4f}, 2, std::nullopt, {0.2f, 0.4f, 0.4f}},
    };
    for (const auto& c : cases) {
        auto list = c.list;
        record_pressure(list, c.count, c.force);
        EXPECT_EQ(list, c.after) << c.name;
    }
}

TEST(MaskOverlay, PenForceIsTheFramesLastFiniteOne) {
    LoupeFrames f({}, state::RightPanel::Masking);
    // The last two touches carry NaN and no force at all, so the answer falls back to the 0.3
    // before them.
    f.frame({shell::Touch{1, 1, 0.3f}, shell::Touch{1, 1, std::nanf("")}, shell::Touch{1, 1, std::nullopt}});
    EXPECT_EQ(pen_force(f.app.kit()), 0.3f);
    f.frame({shell::Touch{1, 1, 0.3f}, shell::Touch{1, 1, 0.8f}});
    EXPECT_EQ(pen_force(f.app.kit()), 0.8f);
    // A frame without touches gives no force, so the 0.8 of the frame before is not carried over
    // by pen_force itself; repeating the last value is the work of record_pressure.
    f.frame();
    EXPECT_FALSE(pen_force(f.app.kit())) << "GLFW reports no force, so without touches there is none";
}

// The brush on a mask of its own.
struct Brushing : MaskFrames {
    // The mask has a single brush component without strokes, so every stroke a test sees was made
    // by that test.
    Brushing() : MaskFrames({mask(1, {brush({})})}, 1) { app.state().tool = "brush"; }
};

// The alt modifier is what the tests call Option.
shell::Modifiers alt() {
    shell::Modifiers m;
    m.alt = true;
    return m;
}

TEST(MaskOverlay, ABrushStrokeSendsItsPointsAndPressuresBackFilled) {
    Brushing f;
    f.app.state().brush_pressure = true;
    const Pos2 a = f.screen(0.3, 0.5);
    f.move(a);
    EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::None);
    f.press(a);
    f.move({a.x + 20, a.y});                                                   // drag starts: no force yet
    f.frame({shell::PointerMoved{a.x + 40, a.y}});                             // still none
    f.frame({shell::PointerMoved{a.x + 60, a.y}, shell::Touch{a.x + 60, a.y, 0.7f}});  // the first force
    f.frame({shell::PointerMoved{a.x + 80, a.y}});                             // none: the last again
    f.frame({shell::PointerMoved{a.x + 80, a.y}, shell::Touch{a.x + 80, a.y, 0.2f}});  // same point: not recorded
    f.frame({shell::PointerMoved{a.x + 100, a.y}, shell::Touch{a.x + 100, a.y, 0.4f}});
    ASSERT_TRUE(f.app.panel_state().loupe.live_stroke) << "the live stroke is painted while dragging";
    f.release({a.x + 100, a.y});
    EXPECT_FALSE(f.app.panel_state().loupe.live_stroke);
    const auto strokes = f.sent_as("mask.brushStroke");
    ASSERT_EQ(strokes.size(), 1u);
    const json& p = strokes[0].params;
    // The press and the move that starts the drag give one point between them; the moves to 40,
    // 60, 80 and 100 add four. The repeated position at 80 adds neither a point nor its pressure
    // of 0.2.
    EXPECT_EQ(p["points"].size(), 5u);
    // The force 0.7 arrives with the third point and fills the two before it; the fourth repeats
    // it and the fifth brings 0.4. The expected numbers are floats as well, because 0.7 as a
    // double would not compare equal to 0.7f widened to one.
    EXPECT_EQ(p["pressure"], json({0.7f, 0.7f, 0.7f, 0.7f, 0.4f}));
    EXPECT_EQ(p["connect"], false);
    EXPECT_EQ(p["erase"], false);
    EXPECT_FLOAT_EQ(p["size"].get<float>(), f.app.state().brush_size);

    // Without pressure the list stays empty even when forces come.
    Brushing g;
    // The same kind of touch arrives here, but the setting is off. The command then still carries
    // a pressure field, as an empty array.
    g.app.state().brush_pressure = false;
    const Pos2 b = g.screen(0.3, 0.5);
    g.press(b);
    g.frame({shell::PointerMoved{b.x + 30, b.y}, shell::Touch{b.x + 30, b.y, 0.7f}});
    g.release({b.x + 30, b.y});
    EXPECT_EQ(g.sent_as("mask.brushStroke")[0].params["pressure"], json::array());
}

TEST(MaskOverlay, ShiftClickConnectsAndOptionFlipsErase) {
    struct Case {
        const char* name;
        // The first four flags are what the user has set and does; the last two are what the
        // command must carry.
        bool erase_setting, option, shift, drag;
        bool erase, connect;
    };
    // Option reverses the erase setting, so with erase already on it paints. Shift connects only
    // on a click: the same key held during a drag leaves connect false.
    const Case cases[] = {
        {"click", false, false, false, false, false, false},
        {"shift_click", false, false, true, false, false, true},
        {"shift_drag", false, false, true, true, false, false},
        {"option_click", false, true, false, false, true, false},
        {"option_with_erase_on", true, true, false, false, false, false},
        {"erase_on", true, false, false, true, true, false},
    };
    for (const auto& c : cases) {
        // A new app for each case, so no earlier stroke or setting can reach the next one. The
        // mask has no stroke yet in the shift click case either, so the connect flag follows the
        // gesture alone.
        Brushing f;
        f.app.state().brush_erase = c.erase_setting;
        shell::Modifiers m;
        m.shift = c.shift;
        m.alt = c.option;
        const Pos2 a = f.screen(0.4, 0.4);
        f.move(a);
        if (c.drag) {
            f.drag(a, {a.x + 50, a.y + 10}, m);
        } else {
            f.click(a, m);
        }
        const auto strokes = f.sent_as("mask.brushStroke");
        ASSERT_EQ(strokes.size(), 1u) << c.name;
        EXPECT_EQ(strokes[0].params["erase"], c.erase) << c.name;
        EXPECT_EQ(strokes[0].params["connect"], c.connect) << c.name;
        if (!c.drag) EXPECT_EQ(strokes[0].params["points"].size(), 1u) << c.name;
    }
}

TEST(MaskOverlay, ObjectPointsAskForTheModelShowTheirErrorOrQueueTheDetailPass) {
    struct Case {
        const char* name;
        std::expected<json, CommandError> answer;
        bool dialog;
        std::optional<std::string> toast;
        bool refine;
    };
    // Four outcomes of one click: a dialog, a toast with the engine's message (twice), or a queued
    // detail pass. Each case expects exactly one of them and checks that the others did not
    // happen.
    const Case cases[] = {
        {"model_missing",
         std::unexpected(CommandError::from_engine(engine::EngineError::NeedsModel{1, "the SAM 3 model is not installed"})),
         true, std::nullopt, false},
        // Only the segmentation model is offered: another missing model is an error like any other.
        {"face_model_missing",
         std::unexpected(CommandError::from_engine(engine::EngineError::NeedsModel{0, "no face detection model"})), false,
         "no face detection model", false},
        {"other_failure", std::unexpected(CommandError::from_engine(engine::EngineError::BadParams{"mask.objectPoint", "no photo"})),
         false, "no photo", false},
        {"done", json{{"started", true}}, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        MaskFrames f({mask(5, {MaskShape{MaskShape::Object{{{0.2, 0.2}}, {{0.6, 0.6}}, std::nullopt, {}, 0}}})}, 5);
        f.app.state().tool = "object";
        testing_support::answer_commands(f.app, [&](std::string_view id, const json&) -> Answer {
            if (id == "mask.objectPoint") return c.answer;
            return std::nullopt;
        });
        const Pos2 at = f.screen(0.5, 0.25);
        f.move(at);
        EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::Crosshair);
        f.click(at, alt());
        const auto sent = f.sent_as("mask.objectPoint");
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_NEAR(sent[0].params["x"].get<double>(), 0.5, 1e-6);
        EXPECT_EQ(sent[0].params["exclude"], true) << "Option excludes";
        if (c.dialog) {
            ASSERT_TRUE(f.app.state().dialog) << c.name;
            const auto* sam = std::get_if<state::dialogs::SamModel>(&f.app.state().dialog->value);
            ASSERT_TRUE(sam) << c.name;
            // The dialog keeps the request that led to it, so the kind of selection is still known
            // once the dialog is open.
            EXPECT_EQ(sam->request, (std::pair<std::string, std::string>{"object", "new"}));
        } else {
            EXPECT_FALSE(f.app.state().dialog) << c.name;
        }
        // A missing toast is turned into nullopt, so one comparison covers both the text and its
        // absence.
        EXPECT_EQ(f.app.state().runtime.toast ? std::optional(f.app.state().runtime.toast->text) : std::nullopt, c.toast) << c.name;
        if (c.toast) EXPECT_NEAR(f.app.state().runtime.toast->until - f.app.input_time(), 6, 1e-9);
        // An ASSERT, because the lines below read the queued pass and must not run without one.
        ASSERT_EQ(f.app.state().runtime.library.pending_refine.has_value(), c.refine) << c.name;
        if (!c.refine) continue;
        EXPECT_EQ(f.app.state().runtime.library.pending_refine->mask, 5u);
        EXPECT_NEAR(f.app.state().runtime.library.pending_refine->time, f.app.input_time() + 1, 1e-9);
        // The detail pass goes once its second has passed.
        f.sent.clear();
        // No time has been added yet, so this frame must leave the pass waiting. A pass sent at
        // once would fail here.
        f.frame();
        EXPECT_TRUE(f.sent_as("mask.refineDetail").empty());
        f.wait(1);
        f.frame();
        ASSERT_EQ(f.sent_as("mask.refineDetail").size(), 1u);
        EXPECT_EQ(f.sent_as("mask.refineDetail")[0].params, json({{"id", 5}}));
        // The queued entry is gone after sending, so later frames do not send the pass again.
        EXPECT_FALSE(f.app.state().runtime.library.pending_refine);
    }
}

TEST(MaskOverlay, TheClicksOfARunningSelectionShowInPlaceOfTheStoredOnes) {
    MaskFrames f({mask(5, {MaskShape{MaskShape::Object{{{0.2, 0.2}}, {}, std::nullopt, {}, 0}}})}, 5);
    f.app.state().tool = "object";
    const softpaint::Color32 include{40, 200, 90, 255}, exclude{230, 60, 60, 255};
    const auto at = [&](const softpaint::ImageRgba& shot, double x, double y) {
        // Turns a photo position into the pixel under it, row by row, counting one canvas point as
        // one pixel.
        const Pos2 p = f.screen(x, y);
        return shot.pixels[static_cast<std::size_t>(p.y) * shot.width + static_cast<std::size_t>(p.x)];
    };
    // A drawing pass alone: the frame's poll would forget clicks no busy segmenter is working on.
    const auto shot = [&] {
        auto taken = f.app.headless_screenshot(true);
        // The message after an expectation is evaluated only when it fails, so error() is not
        // called on a picture that was taken.
        EXPECT_TRUE(taken) << taken.error();
        return taken ? std::move(*taken) : softpaint::ImageRgba{};
    };
    const struct {
        const char* name;
        // In order: include clicks, exclude clicks, photo, component, mask. The last three must
        // all match the component on screen; each case after the first changes one of them and
        // expects the stored clicks.
        engine::segment::PendingClicks running;
        bool shown;
    } cases[] = {
        {"this component's", {{{0.2, 0.2}, {0.6, 0.6}}, {{0.4, 0.7}}, catalog::model::PhotoId{1}, 0, 5}, true},
        {"another mask's", {{{0.2, 0.2}, {0.6, 0.6}}, {{0.4, 0.7}}, catalog::model::PhotoId{1}, 0, 4}, false},
        {"another component's", {{{0.2, 0.2}, {0.6, 0.6}}, {{0.4, 0.7}}, catalog::model::PhotoId{1}, 1, 5}, false},
        {"another photo's", {{{0.2, 0.2}, {0.6, 0.6}}, {{0.4, 0.7}}, catalog::model::PhotoId{2}, 0, 5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.app.session().segmenter.pending_clicks = c.running;
        const auto picture = shot();
        // Stops at an empty picture before any pixel is looked up in it.
        ASSERT_GT(picture.width, 0u);
        EXPECT_EQ(at(picture, 0.2, 0.2), include) << "a click both lists hold";
        // The stored lists lack (0.6, 0.6) and (0.4, 0.7), so these two pixels tell which list was
        // drawn, while (0.2, 0.2) only proves that clicks are drawn at all.
        EXPECT_EQ(at(picture, 0.6, 0.6) == include, c.shown);
        EXPECT_EQ(at(picture, 0.4, 0.7) == exclude, c.shown);
    }
}

TEST(MaskOverlay, AColourSampleAddsWithShiftAndShowsItsFailure) {
    MaskFrames f({mask(1, {MaskShape{MaskShape::ColorRange{}}})}, 1);
    f.app.state().tool = "colorRange";
    testing_support::answer_commands(f.app, [](std::string_view id, const json&) -> Answer {
        if (id == "mask.sampleColor") return std::unexpected(CommandError{"no colour range selected", base::ErrorKind::Invalid, command_error::Origin::Engine});
        return std::nullopt;
    });
    const Pos2 at = f.screen(0.25, 0.75);
    f.move(at);
    EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::Crosshair);
    f.click(at, with_shift());
    const auto sent = f.sent_as("mask.sampleColor");
    ASSERT_EQ(sent.size(), 1u);
    // Shift on the click becomes the add flag of the command.
    EXPECT_EQ(sent[0].params["add"], true);
    EXPECT_NEAR(sent[0].params["y"].get<double>(), 0.75, 1e-6);
    ASSERT_TRUE(f.app.state().runtime.toast);
    EXPECT_EQ(f.app.state().runtime.toast->text, "no colour range selected");
    EXPECT_NEAR(f.app.state().runtime.toast->until - f.app.input_time(), 6, 1e-9) << "the error toast";
}

TEST(MaskOverlay, DraggingAHandleOrTheGradientIsOneInteraction) {
    // Another mask's pin lies next to the selected radial's right edge handle.
    MaskFrames f({mask(1, {radial({0.5, 0.5}, 0.1, 0.1)}), mask(2, {radial({0.6 + 0.005, 0.5}, 0.05, 0.05)})}, 1);
    const Pos2 edge = f.centre_of("maskHandle:1:0:1");
    const Pos2 pin = f.centre_of("maskPin:2:0");
    // Both handles must lie within the 10 points of the hit test, or the press could not show
    // which one is preferred. The centres are 0.005 of the width apart, about 3 points.
    ASSERT_LT(std::hypot(edge.x - pin.x, edge.y - pin.y), 10.0f);
    const Pos2 press{(edge.x + pin.x * 3) / 4, edge.y};  // nearer the pin
    f.move(press);
    f.drag(press, {press.x + 60, press.y}, alt(), 3);
    const auto ids = f.ids();
    // One begin, at least one update and one end. The pair around the updates is what makes the
    // whole drag a single interaction.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), "develop.beginInteraction");
    EXPECT_EQ(f.sent.front().params, json({{"label", "Edit Mask"}}));
    EXPECT_EQ(ids.back(), "develop.endInteraction");
    EXPECT_TRUE(f.sent_as("mask.select").empty()) << "the selected mask's handle was taken";
    const auto updates = f.sent_as("mask.update");
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().params["id"], 1);
    const auto last = std::get<MaskShape::Radial>(sent_shape(updates.back().params).value);
    const auto [px, py] = f.map().norm(press.x + 60, press.y);
    // The radius is measured from the centre to the pointer itself, so the small offset between
    // the press and the handle is not kept.
    EXPECT_NEAR(last.rx, px - 0.5, 1e-5) << "the edge follows the pointer";
    EXPECT_NEAR(last.ry, last.rx, 1e-12) << "Option keeps the circle";

    // With the first component linear, a drag anywhere moves the gradient.
    MaskFrames g({mask(1, {linear({0.2, 0.5}, {0.4, 0.5})})}, 1);
    // Far from both ends and from the pin at (0.3, 0.5), so no handle is hit and the drag has to
    // move the whole gradient.
    const Pos2 far = g.screen(0.8, 0.2);
    g.move(far);
    g.drag(far, {far.x - 30, far.y + 20});
    const auto moved = std::get<MaskShape::Linear>(sent_shape(g.sent_as("mask.update").back().params).value);
    // The expected movement goes through the same map as the drag. On 600 by 400 points, -30 and
    // 20 are -0.05 and 0.05, so start x ends at 0.15 and end y at 0.55.
    const auto [x0, y0] = g.map().norm(far.x, far.y);
    const auto [x1, y1] = g.map().norm(far.x - 30, far.y + 20);
    EXPECT_NEAR(moved.start.x, 0.2 + (x1 - x0), 1e-6);
    EXPECT_NEAR(moved.end.y, 0.5 + (y1 - y0), 1e-6);
}

TEST(MaskOverlay, AFreshGradientIsDrawnOutByTheFirstDrag) {
    MaskFrames f({mask(1, {radial({0.5, 0.5}, 0.1, 0.1)})}, 1);
    // Holds the component, the mask and the shape as it was when the gradient was made. The stored
    // shape must still equal the mask's own for the drag to draw it anew.
    f.app.panel_state().loupe.fresh_gradient = FreshGradient{0, 1, radial({0.5, 0.5}, 0.1, 0.1)};
    const Pos2 a = f.screen(0.2, 0.3);
    f.move(a);
    f.drag(a, {a.x + 90, a.y + 30}, alt());
    EXPECT_FALSE(f.app.panel_state().loupe.fresh_gradient) << "taken by the drag";
    const auto last = std::get<MaskShape::Radial>(sent_shape(f.sent_as("mask.update").back().params).value);
    EXPECT_NEAR(last.center.x, 0.2, 1e-6);
    EXPECT_NEAR(last.center.y, 0.3, 1e-6);
    EXPECT_EQ(last.rx, last.ry) << "Option draws a circle";
    // The drag covers 90 points across and 30 down. Option takes the larger, and 90 of 600 gives a
    // radius of 0.15.
    EXPECT_NEAR(last.rx, 90.0 / f.map().rect.width(), 1e-5);

    // A fresh gradient of another mask, or one changed since, is dropped: the drag hits nothing.
    MaskFrames g({mask(1, {radial({0.5, 0.5}, 0.1, 0.1)})}, 1);
    // The remembered rx of 0.2 differs from the mask's 0.1, which counts as changed since.
    g.app.panel_state().loupe.fresh_gradient = FreshGradient{0, 1, radial({0.5, 0.5}, 0.2, 0.1)};
    const Pos2 b = g.screen(0.05, 0.05);
    g.move(b);
    // A radial, unlike a linear first component, is not moved by a drag on empty canvas, so no
    // update may follow.
    g.drag(b, {b.x + 40, b.y + 40});
    EXPECT_FALSE(g.app.panel_state().loupe.fresh_gradient);
    EXPECT_TRUE(g.sent_as("mask.update").empty());
}

TEST(MaskOverlay, ArrowKeysMoveAFocusedHandleOneStepAPress) {
    MaskFrames f({mask(1, {linear({0.2, 0.5}, {0.6, 0.5})}, "Sky"), mask(2, {radial({0.7, 0.3}, 0.1, 0.1)})}, 1);
    ASSERT_TRUE(f.app.kit().widget("Sky start"));
    // The keyboard twins use the handle codes, with the pin as 0, so a linear's end is 2 here
    // although its drawn handle is numbered 1.
    f.app.kit().request_focus(kit::Id::of("bn-canvas-handle").with("mask:1:0:2"));
    f.frame();
    f.key(GLFW_KEY_LEFT);
    // A key press is a whole interaction of its own, with the same begin and end commands as a
    // drag.
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"develop.beginInteraction", "mask.update", "develop.endInteraction"}));
    auto end = std::get<MaskShape::Linear>(sent_shape(f.sent[1].params).value).end;
    // One press moves the handle by 0.005 of the photo, from 0.6 to 0.595. With Shift the step is
    // ten times as large, so y goes from 0.5 to 0.55 below.
    EXPECT_NEAR(end.x, 0.595, 1e-6);
    EXPECT_NEAR(end.y, 0.5, 1e-6);
    f.sent.clear();
    f.key(GLFW_KEY_DOWN, with_shift());
    EXPECT_EQ(f.sent_as("develop.beginInteraction").size(), 1u);
    end = std::get<MaskShape::Linear>(sent_shape(f.sent_as("mask.update")[0].params).value).end;
    EXPECT_NEAR(end.y, 0.55, 1e-6);
    // Another mask's pin: it is selected first.
    f.sent.clear();
    f.app.kit().request_focus(kit::Id::of("bn-canvas-handle").with("mask:2:0:0"));
    f.frame();
    f.key(GLFW_KEY_RIGHT);
    // The selection has to come before the interaction begins, and it shifts the update to the
    // third place in the list.
    EXPECT_EQ(f.ids(),
              (std::vector<std::string>{"mask.select", "develop.beginInteraction", "mask.update", "develop.endInteraction"}));
    EXPECT_EQ(f.sent[0].params, json({{"id", 2}}));
    EXPECT_NEAR(std::get<MaskShape::Radial>(sent_shape(f.sent[2].params).value).center.x, 0.705, 1e-6);
}

TEST(MaskOverlay, AnEqualRadiusRadialOutlinesACircleOnAThreeByTwoPhoto) {
    MaskFrames f({mask(1, {radial({0.4, 0.55}, 0.12, 0.12, 25)})}, 1, 1500, 1000);
    const CanvasMap map = f.map();
    // The ellipse is turned by 25 degrees on purpose: if the two sides were scaled apart after
    // turning, the outline would come out skewed, which an unturned one would show less clearly.
    const auto outline = radial_outline(map, {{0.4, 0.55}, 0.12, 0.12, 25, 0, false});
    ASSERT_EQ(outline.size(), 64u);
    const Pos2 c = map.screen(0.4, 0.55);
    // 0.12 of the longer side in points, the same length in every direction on screen.
    const float radius = 0.12f * std::max(map.rect.width(), map.rect.height());
    for (const Pos2 p : outline) EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), radius, 0.5f);
    // The drawn edge handles lie on that circle too.
    for (int code = 1; code <= 4; ++code) {
        const Pos2 h = f.centre_of("maskHandle:1:0:" + std::to_string(code));
        EXPECT_NEAR(std::hypot(h.x - c.x, h.y - c.y), radius, 0.5f) << code;
    }
}

}  // namespace
}  // namespace zorva::ui::panels::detail
