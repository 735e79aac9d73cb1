// The tone-curve editor driven by pointer gestures on its registered widgets: each gesture's
// point list in the photo's settings against the list worked out from the gesture's positions,
// its undo steps, undo and redo, the journal of a library opened again and the drawn handles;
// then the split handles, the channel buttons, the preset row and the reset menus.

#include <filesystem>

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "zorva/engine/cmd/develop/curves.h"
#include "zorva/ui/panels/edit/curve_math.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/library/opening.h"

namespace zorva::ui::edit_curve_editor {
namespace {

using namespace testing_support::edit_panel;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;
using geom::Point;
using Points = std::vector<Point>;

// Held through a whole drag to check the fine movement, in which the point follows a tenth of the
// pointer's travel.
constexpr shell::Modifiers ALT{.alt = true};

// Puts the curve flyout on screen and turns curve coordinates into pointer events. All positions
// come from the rectangle the plot was really drawn in, so a gesture stays valid when the panel's
// layout changes, and expected lists can be worked out from the same rectangle.
struct CurvePanel : EditPanel {
    explicit CurvePanel(std::string channel = "master", std::vector<Kind> kinds = {Kind::Jpeg}) : EditPanel(kinds) {
        setup(std::move(channel));
    }
    // Takes a session that is already set up, which lets the journal case draw the panel over a
    // library opened from disk. The session is moved in, so from then on it is reached through
    // `app.session()`.
    CurvePanel(engine::Session s, std::string channel, Services services = {})
        : EditPanel(std::move(s), std::move(services)) {
        setup(std::move(channel));
    }
    // The section, flyout and channel have to be in the state before the frames run, since
    // `plot()` looks up a widget that exists once the flyout is drawn. Clearing `sent` last leaves
    // each test with the commands of its own gestures.
    void setup(std::string channel) {
        app.state().open_sections = {"light"};
        app.state().open_flyouts = {"curve"};
        app.state().curve_channel = std::move(channel);
        frames(2);
        sent.clear();
    }
    kit::Rect plot() const { return widget("curve").rect; }
    // The screen position of a curve point.
    kit::Pos2 at(Point p) const {
        // Screen y grows downwards and curve y upwards, so y is measured from the bottom edge.
        // Both axes scale by the width, which takes the plot as square: with x from 10 to 210 and
        // the bottom at 210, the point (0.25, 0.6) lands at (60, 90).
        const kit::Rect r = plot();
        return {r.min.x + r.width() * static_cast<float>(p.x), r.max.y - r.width() * static_cast<float>(p.y)};
    }
    // The curve point under a screen position, as the test works it out.
    Point of(kit::Pos2 s) const {
        // Inverse of `at`, with positions outside the plot brought to its edge. `at` rounds to
        // float, so gestures pass the rounded position back through here for their expected point;
        // the literal they started from could miss the 1e-9 tolerance of `expect_points`.
        const kit::Rect r = plot();
        const double w = r.width();
        return {std::clamp((s.x - r.min.x) / w, 0.0, 1.0), std::clamp((r.max.y - s.y) / w, 0.0, 1.0)};
    }
    // Stores a start list through the same command the editor sends, so the settings and the undo
    // history are as after a real edit. A failed assertion leaves this helper only; the calling
    // test carries on.
    void set_points(std::string_view channel, const Points& pts) {
        json list = json::array();
        for (const Point& p : pts) list.push_back({p.x, p.y});
        ASSERT_TRUE(app.run_typed("develop.curve", {{"channel", channel}, {"points", list}}));
        frames(2);
        sent.clear();
    }
    const Points& list(std::string_view channel) const {
        return panels::edit::curve::list_of(stored().curve, channel);
    }
    // The move gets a frame of its own so the pointer is already over the target when the press
    // arrives. Press and release share one frame with no motion between them, which makes it a
    // click and not a drag.
    void click_at(kit::Pos2 p, shell::Modifiers m = {}) {
        frame({move(p.x, p.y)});
        frame({press(p.x, p.y, shell::Button::primary, m), release(p.x, p.y, shell::Button::primary, m)});
        frame();
    }
    // Two press and release pairs in consecutive frames at one unmoved position, so that they
    // count as a double click.
    void double_click_at(kit::Pos2 p) {
        frame({move(p.x, p.y)});
        frame({press(p.x, p.y), release(p.x, p.y)});
        frame({press(p.x, p.y), release(p.x, p.y)});
        frame();
    }
    // A press at `from`, then the pointer through `path`, released at its end.
    void drag(kit::Pos2 from, const std::vector<kit::Pos2>& path, shell::Modifiers m = {}) {
        // Move events carry no modifiers here, so the modifier state is announced before the press
        // and cleared only after the release; otherwise the moves in between would run without it.
        // `path` must hold at least one position, because its last one is where the button is
        // released.
        frame({shell::ModifiersChanged{m}, move(from.x, from.y), press(from.x, from.y, shell::Button::primary, m)});
        for (const kit::Pos2& p : path) frame({move(p.x, p.y)});
        const kit::Pos2 end = path.back();
        frame({release(end.x, end.y, shell::Button::primary, m)});
        frame({shell::ModifiersChanged{{}}});
    }
};

// The size is asserted first so the loop cannot index past the end of `want`. The assertion
// returns from this function only, so a caller goes on with its later checks after a mismatch.
void expect_points(const Points& got, const Points& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << "point " << i;
    }
}

// One row of the gesture table. The expected list is returned by `run` and not stored beside
// `start`, because it depends on where the plot was drawn, which is known only once a panel
// exists.
struct Gesture {
    const char* name;
    // Empty means that nothing is stored beforehand, so the gesture works on the implied straight
    // line from (0, 0) to (1, 1).
    Points start;
    // Runs the gesture and returns the list it should leave, worked out from its positions.
    std::function<Points(CurvePanel&)> run;
    // Labels the gesture appends to the undo history, in order. An empty list states that the
    // gesture must leave no undo step.
    std::vector<std::string> undo_added;
};

// Builds the table anew for each channel. The rows cover adding, moving, limiting and removing
// points, and the gestures that must change nothing.
std::vector<Gesture> gestures() {
    const Points three{{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}};
    return {
        {"click_adds_a_point", {},
         [](CurvePanel& f) {
             // Nothing was stored, yet the result has three points: the first edit writes out both
             // ends of the implied line along with the new point.
             const kit::Pos2 p = f.at({0.25, 0.6});
             f.click_at(p);
             return Points{{0, 0}, f.of(p), {1, 1}};
         },
         {"Tone Curve"}},
        {"drag_from_empty_space_adds_and_moves", {},
         [](CurvePanel& f) {
             // The press adds a point at `a` and the same drag carries it to `b`. Only the end
             // position remains in the list, and adding and moving share a single undo step.
             const kit::Pos2 a = f.at({0.3, 0.75}), b = f.at({0.55, 0.2});
             f.drag(a, {{a.x + 20, a.y}, {b.x - 5, b.y}, b});
             return Points{{0, 0}, f.of(b), {1, 1}};
         },
         {"Tone Curve"}},
        {"drag_past_a_neighbour_stops_short", three,
         [](CurvePanel& f) {
             // The next point is at x 0.6 and a dragged point keeps 0.01 away from its neighbours,
             // so a pointer at x 0.9 leaves it at 0.59. Its y is not limited and follows the
             // pointer.
             const kit::Pos2 from = f.at({0.3, 0.3}), to = f.at({0.9, 0.4});
             f.drag(from, {{from.x + 20, from.y}, to});
             return Points{{0, 0}, {0.6 - 0.01, f.of(to).y}, {0.6, 0.6}, {1, 1}};
         },
         {"Tone Curve"}},
        {"close_neighbours_give_the_midpoint", {{0, 0}, {0.5, 0.3}, {0.51, 0.5}, {0.515, 0.7}, {1, 1}},
         [](CurvePanel& f) {
             // The neighbours at 0.5 and 0.515 would allow x from 0.51 up to 0.505, which is an
             // empty range. The point then sits halfway between them, at 0.5075, wherever the
             // pointer goes.
             const kit::Pos2 from = f.at({0.51, 0.5}), to = f.at({0.8, 0.45});
             f.drag(from, {{from.x, from.y + 20}, to});
             return Points{{0, 0}, {0.5, 0.3}, {0.5075, f.of(to).y}, {0.515, 0.7}, {1, 1}};
         },
         {"Tone Curve"}},
        {"alt_moves_a_tenth", {{0, 0}, {0.5, 0.5}, {1, 1}},
         [](CurvePanel& f) {
             // The fine movement counts from the position of the first move, 10 pixels right of
             // the press. From there the pointer ends 30 pixels to the right and 10 up, so the
             // point shifts by 3 and 1 pixels; in a plot 200 wide that gives (0.515, 0.505).
             const kit::Pos2 from = f.at({0.5, 0.5});
             f.drag(from, {{from.x + 10, from.y}, {from.x + 20, from.y - 10}, {from.x + 40, from.y - 10}}, ALT);
             const double w = f.plot().width();
             // The first move starts the drag; the later ones move the point a tenth each.
             return Points{{0, 0}, {0.5 + 0.1 * 30 / w, 0.5 + 0.1 * 10 / w}, {1, 1}};
         },
         {"Tone Curve"}},
        {"double_click_removes_an_interior_point", three,
         [](CurvePanel& f) {
             f.double_click_at(f.at({0.3, 0.3}));
             return Points{{0, 0}, {0.6, 0.6}, {1, 1}};
         },
         {"Tone Curve"}},
        {"double_click_keeps_the_first_point", three,
         [](CurvePanel& f) {
             f.double_click_at(f.at({0, 0}));
             return Points{{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}};
         },
         {}},
        {"double_click_keeps_the_last_point", three,
         [](CurvePanel& f) {
             f.double_click_at(f.at({1, 1}));
             return Points{{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}};
         },
         {}},
        {"click_near_a_point_does_nothing", three,
         [](CurvePanel& f) {
             // The offset of 4 and 3 pixels is a distance of 5, still within reach of the existing
             // point. The click therefore takes hold of that point without adding one, and since
             // no motion follows, nothing is stored.
             const kit::Pos2 p = f.at({0.6, 0.6});
             f.click_at({p.x + 4, p.y - 3});
             return Points{{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}};
         },
         {}},
        {"empty_list_drags_its_lower_end", {},
         [](CurvePanel& f) {
             // Just inside the plot's corner, within reach of the point.
             const kit::Pos2 corner = f.at({0, 0}), from{corner.x + 1, corner.y - 1};
             // With nothing stored, the end at (0, 0) can still be grabbed, and it may leave x 0.
             // It lands exactly under the pointer: the one pixel between the press and the point
             // is not carried along.
             const kit::Pos2 to = f.at({0.1, 0.2});
             f.drag(from, {{from.x + 12, from.y}, to});
             const Point p = f.of(to);
             EXPECT_NEAR(p.x, 0.1, 1e-6);
             EXPECT_NEAR(p.y, 0.2, 1e-6);
             return Points{p, {1, 1}};
         },
         {"Tone Curve"}},
        {"dragged_outside_the_plot_clamps", {{0, 0}, {0.5, 0.5}, {1, 1}},
         [](CurvePanel& f) {
             const kit::Pos2 from = f.at({0.5, 0.5});
             // The pointer finishes 80 pixels above the plot, so y stops at 1 while x stays at
             // 0.5.
             f.drag(from, {{from.x, from.y - 20}, {from.x, f.plot().min.y - 80}});
             return Points{{0, 0}, {0.5, 1}, {1, 1}};
         },
         {"Tone Curve"}},
    };
}

// Each pair of channel and gesture gets a fresh panel, so no undo history or point list carries
// over from one row to the next.
TEST(CurveEditor, PointGesturesRoundTripIntoTheSettingsOnEveryChannel) {
    for (const std::string channel : {"master", "red", "green", "blue"}) {
        for (const Gesture& g : gestures()) {
            SCOPED_TRACE(fmt::format("{} {}", channel, g.name));
            CurvePanel f(channel);
            if (!g.start.empty()) f.set_points(channel, g.start);
            // Read after the start list is stored, so the step made by that setup is not counted
            // as the gesture's own.
            const std::vector<std::string> before = f.undo_labels();
            const Points want = g.run(f);
            expect_points(f.list(channel), want);
            const std::vector<std::string> after = f.undo_labels();
            // New steps are appended, so the labels beyond the earlier count are those the gesture
            // added.
            const std::vector<std::string> added(after.begin() + static_cast<std::ptrdiff_t>(before.size()),
                                                 after.end());
            EXPECT_EQ(added, g.undo_added);
            for (const std::string other : {"master", "red", "green", "blue"})
                if (other != channel) EXPECT_TRUE(f.list(other).empty()) << other << " untouched";
            // The handles sit on the stored points: the pointer over each shows the open hand.
            for (const Point& p : panels::edit::curve::working_points(f.list(channel))) {
                const kit::Pos2 s = f.at(p);
                const kit::Rect r = f.plot();
                // The end points lie on the plot's edge, where the pointer might already count as
                // outside. Moving one pixel inwards keeps it over the plot and still within reach
                // of the handle.
                const kit::Pos2 in{std::clamp(s.x, r.min.x + 1, r.max.x - 1), std::clamp(s.y, r.min.y + 1, r.max.y - 1)};
                f.frame({move(in.x, in.y)});
                f.frame();
                EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::Grab) << p.x << ", " << p.y;
            }
            // A gesture that added no step has nothing of its own to undo; an undo here would take
            // back the stored start list instead.
            if (g.undo_added.empty()) continue;
            ASSERT_TRUE(f.app.run_typed("edit.undo", json::object()));
            f.frame();
            // Undo restores the list exactly as it was stored. For a row that started empty this
            // means an empty list again, not the two ends of the straight line.
            expect_points(f.list(channel), g.start);
            ASSERT_TRUE(f.app.run_typed("edit.redo", json::object()));
            f.frame();
            expect_points(f.list(channel), want);
        }
    }
}

// A click is one plain `develop.curve`. A drag wraps its updates in a begin and end pair carrying
// the undo label, which is how many updates become one undo step.
TEST(CurveEditor, ClickWithoutDragSendsNoInteraction) {
    CurvePanel f("red");
    f.click_at(f.at({0.4, 0.7}));
    EXPECT_EQ(f.sent_ids(), (std::vector<std::string>{"develop.curve"}));
    f.sent.clear();
    const kit::Pos2 a = f.at({0.7, 0.2});
    f.drag(a, {{a.x + 30, a.y}});
    // The least a drag can send is the begin, one curve update and the end. The number of updates
    // between them is left open, but each must be a `develop.curve` for the shown channel.
    ASSERT_GE(f.sent.size(), 3U);
    EXPECT_EQ(f.sent.front().id, "develop.beginInteraction");
    EXPECT_EQ(f.sent.front().params, (json{{"label", "Tone Curve"}}));
    EXPECT_EQ(f.sent.back().id, "develop.endInteraction");
    for (std::size_t i = 1; i + 1 < f.sent.size(); ++i) {
        EXPECT_EQ(f.sent[i].id, "develop.curve");
        EXPECT_EQ(f.sent[i].params.at("channel"), "red");
    }
}

// Edits every point channel in a library on disk, closes it, and reads the lists back through a
// second session that shares nothing with the first except the folder.
TEST(CurveEditor, JournalOfALibraryOpenedAgainGivesTheSameLists) {
    // The process id keeps test processes running at the same time out of each other's folder, and
    // the removal clears whatever an earlier process with the same id left behind.
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("zorva-curve-journal-{}", ::getpid());
    std::filesystem::remove_all(folder);
    std::map<std::string, Points> lists;
    zm::PhotoId photo{};
    {
        engine::Session s;
        ASSERT_TRUE(engine::LibraryFiles{s}.open_library(folder, true));
        ASSERT_TRUE(s.active() || !s.library.catalog.photos().empty());
        // The panel edits the active photo, so when the opened library has none, the first photo
        // of the catalog is made active and selected.
        if (!s.library.view.active) {
            s.library.view.active = s.library.catalog.photos().begin()->first;
            s.library.view.selection = {*s.library.view.active};
        }
        CurvePanel f(std::move(s), "master");
        // The id outlives the panel and its session, and it is what finds the same photo after the
        // library is opened again.
        photo = f.photo;
        for (const std::string channel : {"master", "red", "green", "blue"}) {
            f.app.state().curve_channel = channel;
            f.frames(2);
            f.click_at(f.at({0.2, 0.35}));
            const kit::Pos2 a = f.at({0.7, 0.5});
            // The click leaves three points, the two ends and the new one. This drag starts in
            // empty space and adds a fourth, which ends at (0.75, 0.9).
            f.drag(a, {{a.x + 15, a.y}, f.at({0.75, 0.9})});
            lists[channel] = f.list(channel);
            ASSERT_EQ(lists[channel].size(), 4U) << channel;
        }
        // The library is closed through the panel's session, because `s` was moved into the panel.
        // It has to be closed before the second session opens the same folder.
        ASSERT_TRUE(engine::LibraryFiles{f.app.session()}.close_library());
    }
    engine::Session again;
    ASSERT_TRUE(engine::LibraryFiles{again}.open_library(folder, false));
    // Read straight from the engine with no panel drawn, so the lists can only come from what the
    // library kept on disk.
    const auto doc = engine::DevelopReads{again}.develop_of(photo);
    ASSERT_TRUE(doc);
    for (const auto& [channel, want] : lists) {
        SCOPED_TRACE(channel);
        expect_points(panels::edit::curve::list_of((*doc)->curve, channel), want);
    }
    ASSERT_TRUE(engine::LibraryFiles{again}.close_library());
    std::filesystem::remove_all(folder);
}

// Each row drags one of the three split handles and then double clicks it. The handles keep 5
// percent apart and inside their own range.
TEST(CurveEditor, SplitHandlesStayApartAndResetOnDoubleClick) {
    struct Case {
        const char* name;
        std::array<double, 3> splits;
        const char* handle;
        double to;  // pointer position, percent of the plot
        double want;
        // Expected values of the two handles that are not dragged. The dragged handle's slot holds
        // a 0 that is never compared.
        std::array<double, 3> other;
    };
    // With splits 40, 43 and 48 the middle handle may go no lower than 45 and no higher than 43.
    // The lower limit wins, so it ends at 45 whichever way it is dragged. In the other rows the
    // neighbour at 50 gives 45 or 55, and the range of the highlights handle ends at 90.
    const Case cases[] = {
        {"crowded_middle_goes_to_its_lower_limit", {40, 43, 48}, "curve.splitMid", 90, 45, {40, 0, 48}},
        {"crowded_middle_dragged_left", {40, 43, 48}, "curve.splitMid", 0, 45, {40, 0, 48}},
        {"towards_the_next", {25, 50, 75}, "curve.splitShadows", 60, 45, {0, 50, 75}},
        {"past_its_range", {25, 50, 75}, "curve.splitHighlights", 100, 90, {25, 50, 0}},
        {"towards_the_previous", {25, 50, 75}, "curve.splitHighlights", 20, 55, {25, 50, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurvePanel f("parametric");
        for (std::size_t k = 0; k < 3; ++k) {
            static constexpr std::array<const char*, 3> KEYS{"curve.splitShadows", "curve.splitMid",
                                                             "curve.splitHighlights"};
            // The crowded rows start with splits closer together than a drag would leave them, so
            // the values are set by command and not by moving handles.
            ASSERT_TRUE(f.app.run_typed("develop.set", {{"control", KEYS[k]}, {"value", c.splits[k]}}));
        }
        f.frames(2);
        f.sent.clear();
        const kit::Pos2 h = f.widget(fmt::format("curveSplit:{}", c.handle)).rect.center();
        const kit::Rect r = f.plot();
        const float x = r.min.x + r.width() * static_cast<float>(c.to / 100);
        // The first move goes 12 pixels towards the target, enough to start a drag. The last one
        // is also 3 pixels lower, which must not matter because only x decides the value.
        f.drag(h, {{h.x + (x > h.x ? 12.0f : -12.0f), h.y}, {x, h.y + 3}});
        const auto& curve = f.stored().curve;
        const std::array<double, 3> now{curve.split_shadows, curve.split_mid, curve.split_highlights};
        const std::size_t k = std::string_view(c.handle) == "curve.splitShadows" ? 0
                              : std::string_view(c.handle) == "curve.splitMid"   ? 1
                                                                                 : 2;
        EXPECT_DOUBLE_EQ(now[k], c.want);
        for (std::size_t i = 0; i < 3; ++i)
            if (i != k) EXPECT_DOUBLE_EQ(now[i], c.other[i]);
        EXPECT_EQ(f.sent.front().id, "develop.beginInteraction");
        EXPECT_EQ(f.sent.front().params.at("label"), develop::controls::find(c.handle)->label);
        EXPECT_EQ(f.sent.back().id, "develop.endInteraction");
        // The handle is drawn at the new value.
        f.frames(2);
        EXPECT_NEAR(f.widget(fmt::format("curveSplit:{}", c.handle)).rect.center().x,
                    r.min.x + r.width() * static_cast<float>(c.want / 100), 0.01);
        f.sent.clear();
        // Looked up again because the drag moved the handle; the old centre could miss it.
        const kit::Pos2 again = f.widget(fmt::format("curveSplit:{}", c.handle)).rect.center();
        f.frame({move(again.x, again.y)});
        f.frame({press(again.x, again.y), release(again.x, again.y)});
        f.frame({press(again.x, again.y), release(again.x, again.y)});
        EXPECT_EQ(f.sent.back().id, "develop.resetControl");
        EXPECT_EQ(f.sent.back().params, (json{{"control", c.handle}}));
    }
}

TEST(CurveEditor, ChannelButtonsSelectAndDoubleClickResets) {
    CurvePanel f("parametric");
    f.set_points("red", {{0, 0}, {0.4, 0.6}, {1, 1}});
    f.click("curveChannel:red");
    EXPECT_EQ(f.app.state().curve_channel, "red");
    EXPECT_TRUE(f.sent.empty()) << "a single click only selects";
    EXPECT_EQ(f.list("red").size(), 3U);
    // Selecting another channel first means the double click on red has to select red again as
    // well as reset it.
    f.click("curveChannel:green");
    const kit::Pos2 c = f.widget("curveChannel:red").rect.center();
    f.frame({move(c.x, c.y)});
    f.frame({press(c.x, c.y), release(c.x, c.y)});
    f.frame({press(c.x, c.y), release(c.x, c.y)});
    f.frame();
    EXPECT_EQ(f.app.state().curve_channel, "red");
    ASSERT_FALSE(f.sent.empty());
    EXPECT_EQ(f.sent.back().id, "curve.reset");
    EXPECT_EQ(f.sent.back().params, (json{{"channel", "red"}}));
    EXPECT_TRUE(f.list("red").empty());
    // The five buttons and the plot, with the split handles only in the parametric view.
    EXPECT_EQ(f.names("curveChannel:"), (std::vector<std::string>{"curveChannel:parametric", "curveChannel:master",
                                                                  "curveChannel:red", "curveChannel:green",
                                                                  "curveChannel:blue"}));
    EXPECT_TRUE(f.names("curveSplit:").empty());
    EXPECT_EQ(f.names("slider:curve."), (std::vector<std::string>{"slider:curve.refineSaturation"}));
    f.click("curveChannel:parametric");
    f.frames(1);
    EXPECT_EQ(f.names("curveSplit:"), (std::vector<std::string>{"curveSplit:curve.splitShadows",
                                                                "curveSplit:curve.splitMid",
                                                                "curveSplit:curve.splitHighlights"}));
    EXPECT_EQ(f.names("slider:curve."),
              (std::vector<std::string>{"slider:curve.highlights", "slider:curve.lights", "slider:curve.darks",
                                        "slider:curve.shadows", "slider:curve.refineSaturation"}));
}

// A stored channel name that matches no button must not lose edits. The click adds a fourth point
// to the master list, and the command names "master" and not the unknown name.
TEST(CurveEditor, UnknownChannelIsDrawnAsTheMasterCurve) {
    CurvePanel f("Luma");
    f.set_points("master", {{0, 0}, {0.5, 0.7}, {1, 1}});
    f.click_at(f.at({0.8, 0.3}));
    EXPECT_EQ(f.list("master").size(), 4U);
    EXPECT_EQ(f.sent.back().params.at("channel"), "master");
}

}  // namespace
}  // namespace zorva::ui::edit_curve_editor
