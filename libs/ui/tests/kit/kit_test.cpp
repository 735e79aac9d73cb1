// The façade's pieces that need no window: ids, stand-ins of the text edit, text galleys,
// the painter's shapes, and the shell's wheel events.
#include <gtest/gtest.h>

#include "imgui_headless.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/id.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/shell/shell.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zorva::ui::kit {
namespace {

TEST(KitId, SaltedIdsAreTheSameInEveryRun) {
    // Stored nowhere, but widgets' memory and the control channel's names rely on them
    // being the same from frame to frame and run to run.
    EXPECT_EQ(Id::of("root").with("sidebar").with(std::uint64_t{3}).value(), Id::of("root").with("sidebar").with(std::uint64_t{3}).value());
    // Both chains spell "abc" when joined, so the ids must also depend on where one part ends and
    // the next begins.
    EXPECT_NE(Id::of("a").with("bc"), Id::of("ab").with("c"));
    // Text and number are separate kinds of salt, even when they read the same.
    EXPECT_NE(Id::of("7"), Id::of(std::uint64_t{7}));
    EXPECT_NE(Id::of(""), Id::none());
    // Two ids worked out in the same run cannot show a change between runs or builds, so one value
    // is pinned. Any change to the hashing or to how parts are chained fails here, and the message
    // prints the new value in hex.
    const std::uint64_t golden = Id::of("root").with("panel").value();
    EXPECT_EQ(golden, 0x64e947a95473331fULL) << std::hex << golden;
}

TEST(KitStandIns, CharactersBeyondTheBasicPlaneRoundTrip) {
    struct Case {
        const char* name;
        std::string text;
        std::string hidden;  // what the toolkit's edit gets
    };
    const Case cases[] = {
        {"plain", "Trip 2024", "Trip 2024"},
        {"emoji", "Berg 🏔", "Berg \xEE\x80\x80"},
        {"same_twice", "🏔🏔", "\xEE\x80\x80\xEE\x80\x80"},
        {"two_kinds", "𠀋🏔", "\xEE\x80\x80\xEE\x80\x81"},
        {"private_use_in_text", "\xEE\x80\x80 🏔", "\xEE\x80\x80 \xEE\x80\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIns s;
        const std::string hidden = s.hide(c.text);
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_EQ(s.restore(hidden), c.text);
        // Typed around the stand-ins, the characters come back where they were.
        EXPECT_EQ(s.restore("«" + hidden + "»"), "«" + c.text + "»");
    }
    StandIns broken;
    // The stray byte comes back as the Unicode replacement character, so for ill-formed text the
    // round trip does not return the input.
    EXPECT_EQ(broken.restore(broken.hide("a\xff")), "a\xEF\xBF\xBD") << "ill-formed input is repaired first";
}

class KitHeadless : public ::testing::Test {
protected:
    zorva_ui_test::Headless headless;
};

TEST_F(KitHeadless, GalleyWrapsAndEndsCutRowsInAnEllipsis) {
    // This one-row galley is the measure for the rest: its width serves as the wrap limit and its
    // height as the height of a row.
    const Galley one = Galley::layout("Kelvara Zorva");
    ASSERT_EQ(one.rows().size(), 1u);
    EXPECT_FALSE(one.elided());
    const float line = one.size().y;

    const Galley wrapped = Galley::layout("one two three four five six", {.wrap_width = one.size().x});
    EXPECT_GT(wrapped.rows().size(), 1u);
    for (const auto& row : wrapped.rows()) EXPECT_LE(row.rect.width(), one.size().x);
    // Rows are stacked without gaps, so the height is a whole multiple of a single row's.
    EXPECT_FLOAT_EQ(wrapped.size().y, line * static_cast<float>(wrapped.rows().size()));

    const Galley limited = Galley::layout("one two three four five six seven eight nine", {.wrap_width = one.size().x, .max_rows = 2});
    ASSERT_EQ(limited.rows().size(), 2u);
    EXPECT_TRUE(limited.elided());
    EXPECT_TRUE(limited.rows()[1].text.ends_with("…")) << limited.rows()[1].text;
    // The ellipsis has to fit within the wrap width too, so text is dropped to make room for it.
    EXPECT_LE(limited.rows()[1].rect.width(), one.size().x);

    const Galley cut = Galley::layout("A rather long name of an album", {.wrap_width = 60, .max_rows = 1});
    ASSERT_EQ(cut.rows().size(), 1u);
    EXPECT_TRUE(cut.rows()[0].text.ends_with("…"));
    EXPECT_LE(cut.size().x, 60.0f);

    // No wrap width is given here, so the newline alone breaks the row.
    EXPECT_EQ(Galley::layout("two\nlines").rows().size(), 2u);
}

TEST_F(KitHeadless, GalleyRowsOfLinesAndRowLimits) {
    struct Case {
        const char* text;
        std::size_t max_rows;
        std::vector<std::string> rows;
        bool elided;
    };
    // The largest size stands for no limit on rows.
    constexpr std::size_t ALL = std::numeric_limits<std::size_t>::max();
    // Empty text still has one empty row, and an empty line between two others keeps its row. A
    // limit of 0 gives no rows at all, yet counts as elided because the "x" was left out.
    const Case cases[] = {
        {"", ALL, {""}, false},
        {"a\n\nb", ALL, {"a", "", "b"}, false},
        {"a\nb", 2, {"a", "b"}, false},
        // A line beyond the limit: the last row kept ends in the mark, even when it fits.
        {"two\nlines", 1, {"two…"}, true},
        {"a\nb\nc", 2, {"a", "b…"}, true},
        {"x", 0, {}, true},
    };
    const float line = Galley::layout("x").size().y;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Galley g = Galley::layout(c.text, {.max_rows = c.max_rows});
        std::vector<std::string> rows;
        float widest = 0;
        for (const auto& row : g.rows()) {
            rows.push_back(row.text);
            // Each row is as wide as its own text laid out alone, an added ellipsis included.
            EXPECT_FLOAT_EQ(row.rect.width(), Galley::layout(row.text).size().x) << row.text;
            widest = std::max(widest, row.rect.width());
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(g.elided(), c.elided);
        EXPECT_FLOAT_EQ(g.size().x, widest);
        // Without any rows the galley still keeps the height of one line, hence the floor of 1.
        EXPECT_FLOAT_EQ(g.size().y, line * static_cast<float>(std::max<std::size_t>(rows.size(), 1)));
    }
    // Galleys copied and moved keep their rows, one row or more.
    const Galley one = Galley::layout("alone"), two = Galley::layout("one\ntwo");
    Galley copy = one;
    EXPECT_EQ(copy.rows()[0].text, "alone");
    // Assigning two rows over a galley that held one has to replace everything the copy had.
    copy = two;
    ASSERT_EQ(copy.rows().size(), 2u);
    const Galley moved = std::move(copy);
    EXPECT_EQ(moved.rows()[1].text, "two");
    // A row's source is its offset in the whole text: "one" and the newline take 0 to 3, so "two"
    // begins at 4.
    EXPECT_EQ(moved.rows()[1].source, 4u);
}

TEST(KitWidgets, AFrameListsExactlyItsOwnWidgetsWhateverTheLastOneHeld) {
    Context ctx;
    // Runs one whole frame: widgets are registered between begin_frame and end_frame, and the list
    // is read after the frame has ended.
    const auto frame = [&](const std::vector<WidgetView>& views) {
        ctx.begin_frame({}, 0);
        for (const auto& v : views) ctx.register_widget_view(v);
        ctx.end_frame();
    };
    // The frames hold three, one and then two widgets, so the list shrinks and grows again. The
    // last frame's first entry, which has no value, comes where this frame had a long label and
    // "+1.00", so anything left over would show.
    frame({{Id::of("a"), Role::Slider, "Exposure with a long label", "+1.00", false, true, std::nullopt, {}},
           {Id::of("b"), Role::Button, "Reset", std::nullopt, true, true, std::nullopt, {}},
           {Id::of("c"), Role::Button, "Third", std::nullopt, false, true, std::nullopt, {}}});
    ASSERT_EQ(ctx.widgets().size(), 3u);
    EXPECT_EQ(ctx.widgets()[0].value, "+1.00");
    frame({{Id::of("d"), Role::Button, "Only", std::nullopt, false, false, std::nullopt, {}}});
    frame({{Id::of("e"), Role::Label, "Short", std::nullopt, false, true, std::nullopt, {}},
           {Id::of("f"), Role::Slider, "Contrast", "0", false, true, WidgetRange{-100, 100, 1}, {}}});
    const auto& w = ctx.widgets();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].label, "Short");
    EXPECT_EQ(w[0].value, std::nullopt) << "no value left from an earlier frame's entry";
    EXPECT_FALSE(w[0].selected);
    EXPECT_EQ(w[1].label, "Contrast");
    EXPECT_EQ(w[1].value, "0");
    EXPECT_EQ(w[1].range, (WidgetRange{-100, 100, 1}));
    // Looking up by label finds nothing for a widget that only an earlier frame had.
    EXPECT_EQ(ctx.widget("Reset"), nullptr);
}

TEST_F(KitHeadless, RichTextKeepsEachSectionsColourAcrossRows) {
    const Color32 red{200, 0, 0, 255}, grey{90, 90, 90, 255};
    // The first section names no colour, and its run has to stay without one instead of taking a
    // neighbour's.
    const TextSection sections[] = {{"Rated ", std::nullopt}, {"five stars", red}, {" by you", grey}};
    const Galley one = Galley::layout_rich(sections);
    ASSERT_EQ(one.rows().size(), 1u);
    const auto& runs = one.rows()[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    // A run's begin and end are offsets into its row's text, with end just past the last
    // character.
    EXPECT_EQ(one.rows()[0].text.substr(runs[1].begin, runs[1].end - runs[1].begin), "five stars");
    EXPECT_EQ(runs[1].color, red);
    EXPECT_FALSE(runs[0].color.has_value());
    // A run starts where the text before it ends, measured from the row's left edge.
    EXPECT_FLOAT_EQ(runs[1].x, Galley::layout("Rated ").size().x);

    // Wrapped after "five": the red section goes on at the start of the next row.
    const Galley two = Galley::layout_rich(sections, {.wrap_width = Galley::layout("Rated five").size().x + 1});
    // The wrap width is that of "Rated five" and one point more, so "stars" has to move to the
    // next row. How the last section breaks is left open, hence at least two rows.
    ASSERT_GE(two.rows().size(), 2u);
    const auto& next = two.rows()[1];
    ASSERT_FALSE(next.runs.empty());
    EXPECT_EQ(next.runs[0].color, red);
    EXPECT_FLOAT_EQ(next.runs[0].x, 0.0f);
}

TEST_F(KitHeadless, ShadowFadesOutBeyondTheRectangle) {
    ImDrawList* list = headless.fresh_list();
    Painter painter(list);
    painter.shadow(Rect{{100, 100}, {200, 150}}, 4, 12, {0, 4}, Color32{0, 0, 0, 160});
    // The extremes are taken over all vertices of all layers. Only the left and the bottom are
    // needed: the first shows the blur alone, the second the blur and the offset together.
    float x0 = 1e9f, y1 = -1e9f;
    int most = 0, least = 255;
    for (const auto& v : list->VtxBuffer) {
        x0 = std::min(x0, v.pos.x);
        y1 = std::max(y1, v.pos.y);
        const int a = static_cast<int>(v.col >> 24);
        most = std::max(most, a);
        least = std::min(least, a);
    }
    // The rectangle's left side at 100, less the blur of 12.
    EXPECT_NEAR(x0, 88, 0.01) << "blur reaches 12 points out";
    // The bottom at 150, plus the offset of 4 and the blur of 12.
    EXPECT_NEAR(y1, 166, 0.01) << "moved down by the offset";
    EXPECT_LT(most, 160) << "each layer is a share; only their sum is the colour";
}

// A canvas under marks drawn over it: the canvas first, then the marks, each frame.
TEST(KitLayout, AChildPutOverTakenSpaceLeavesTheCursorWhereItWas) {
    zorva_ui_test::Headless gui;
    Context ctx;
    ctx.begin_frame({}, 0);
    Ui ui(ctx, Painter(gui.fresh_list()), {{0, 0}, {800, 600}}, Id::of("test"));
    const Rect row = ui.allocate_space({800, 44});
    // buttons inside the row, ending 10 points above its bottom
    ui.child_at({{600, 10}, {780, 34}}, Direction::LeftToRight, [](Ui& r) { (void)r.allocate_space({60, 24}); });
    // The row ends at 44 and the child at 34. If the child set the cursor back to its own bottom,
    // this space would start inside the row.
    const Rect next = ui.allocate_space({800, 20});
    EXPECT_GE(next.min.y, row.max.y) << "laid out over the row above";
    // a child below the cursor still moves it down past itself
    ui.child_at({{0, 200}, {100, 260}}, Direction::TopDown, [](Ui& c) { (void)c.allocate_space({100, 60}); });
    // This child ends at 260, well below the cursor, so the cursor has to follow it down.
    EXPECT_GE(ui.allocate_space({10, 10}).min.y, 260.0f);
    ctx.end_frame();
}

// Places found at once for a run of rows are bit for bit those of one call per row, on the
// grid where the sums are exact and off it, where each step rounds.
TEST(KitLayout, ARunOfRowsTakesThePlacesOfOneCallPerRow) {
    struct Case {
        const char* what;
        float start;   // the cursor's top when the run begins (space added before it)
        Vec2 size;
        float spacing;
        std::size_t count;
        Direction direction = Direction::TopDown;
    };
    // Each row moves the cursor by its height and the spacing, 22 + 4 = 26. From 11.5 those sums
    // are exact in a float, while 0.1 and 21.3 have no exact binary form. There, multiplying by
    // the count could end on other bits than adding row by row.
    const Case cases[] = {
        {"none", 3, {300, 22}, 4, 0},
        {"one", 3, {300, 22}, 4, 1},
        {"two", 3, {300, 22}, 4, 2},
        {"many on the grid", 11.5f, {300, 22}, 4, 2000},
        {"scrolled above the region's top", -50'000.25f, {300, 22}, 4, 4000},
        {"a start off the grid rounds at each step", 0.1f, {300, 22}, 4, 3000},
        {"a height off the grid", 7, {300, 21.3f}, 4, 3000},
        {"past the exact range", 900'000, {300, 22}, 4, 20'000},
        {"no spacing", 5, {300, 22}, 0, 100},
        {"left to right", 5, {30, 22}, 4, 10, Direction::LeftToRight},
    };
    zorva_ui_test::Headless gui;
    Context ctx;
    ctx.begin_frame({}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // High enough for the longest run: 900,000 + 20,000 × 26 = 1,420,000, below the 2,000,000
        // of the region.
        const Rect region{{10, 0}, {1000, 2e6f}};
        Ui one(ctx, Painter(gui.fresh_list()), region, Id::of("one"), c.direction);
        Ui run(ctx, Painter(gui.fresh_list()), region, Id::of("run"), c.direction);
        // Both start from the same state, with one space already taken, so that min_rect is
        // compared after growing from something.
        for (Ui* ui : {&one, &run}) {
            ui->set_spacing({8, c.spacing});
            (void)ui->allocate_space({40, 9});
            ui->add_space(c.start);
        }
        // With a count of 0 the loop never runs, and the expected result is an empty rectangle at
        // the cursor.
        Rect last{one.cursor(), one.cursor()};
        for (std::size_t i = 0; i < c.count; ++i) last = one.allocate_space(c.size);
        // The single call returns the place of the last row, not the rectangle round the whole
        // run.
        const Rect got = run.allocate_spaces(c.size, c.count);
        // Compared with EXPECT_EQ, because EXPECT_FLOAT_EQ would let a few units in the last place
        // pass.
        EXPECT_EQ(got.min.x, last.min.x);
        EXPECT_EQ(got.min.y, last.min.y);
        EXPECT_EQ(got.max.x, last.max.x);
        EXPECT_EQ(got.max.y, last.max.y);
        EXPECT_EQ(run.cursor().x, one.cursor().x);
        EXPECT_EQ(run.cursor().y, one.cursor().y);
        EXPECT_EQ(run.min_rect().min.y, one.min_rect().min.y);
        EXPECT_EQ(run.min_rect().max.x, one.min_rect().max.x);
        EXPECT_EQ(run.min_rect().max.y, one.min_rect().max.y);
    }
    ctx.end_frame();
}

// Plays frames with a canvas and one or two marks over it. The context lives across frames, so
// presses and drags carry on, and the responses hold what the latest frame gave.
struct Layers {
    zorva_ui_test::Headless gui;
    Context ctx;
    double time = 0;
    Response canvas, mark, top;
    bool with_top = false;

    void frame(std::vector<shell::Event> events = {}) {
        // Frames are a sixtieth of a second apart, so a press and release in neighbouring frames
        // stay well within the time for a click.
        time += 1.0 / 60;
        ctx.begin_frame(events, time);
        Ui ui(ctx, Painter(gui.fresh_list()), {{0, 0}, {800, 600}}, Id::of("test"));
        // The canvas is asked first in every frame, although the marks over it are to win. The
        // marks' above() is what lets a later widget take the press.
        canvas = ui.interact({{0, 0}, {800, 600}}, Id::of("canvas"), Sense::click_and_drag());
        mark = ui.interact({{100, 100}, {140, 140}}, Id::of("mark"), Sense::click_and_drag().above());
        if (with_top) top = ui.interact({{120, 120}, {160, 160}}, Id::of("top"), Sense::click_only().above());
        ctx.end_frame();
    }
};

TEST(KitLayers, AMarkDrawnOverTheCanvasTakesThePressesInsideIt) {
    using testing::move;
    using testing::press;
    using testing::release;
    Layers l;
    // A frame without presses comes first, because a mark only covers the canvas once an earlier
    // frame has drawn it.
    l.frame({move(120, 120)});
    // A click within one frame, on the mark: the canvas sees nothing of it.
    l.frame({press(120, 120), release(120, 120)});
    EXPECT_TRUE(l.mark.clicked());
    EXPECT_FALSE(l.canvas.clicked());
    EXPECT_FALSE(l.canvas.is_pointer_button_down_on());
    // A drag from the mark stays the mark's.
    l.frame({press(110, 110)});
    // The pointer is now far outside the mark and over bare canvas, but the drag belongs to the
    // widget that was pressed.
    l.frame({move(300, 300)});
    EXPECT_TRUE(l.mark.dragged());
    EXPECT_FALSE(l.canvas.dragged());
    l.frame({release(300, 300)});
    EXPECT_TRUE(l.mark.drag_stopped());
    // Outside the mark the canvas has it.
    l.frame({press(400, 400), release(400, 400)});
    EXPECT_TRUE(l.canvas.clicked());
    EXPECT_FALSE(l.mark.clicked());
    // Of two marks the later one lies on top where they overlap; the earlier keeps the rest.
    l.with_top = true;
    // The second mark needs a frame of its own before it is pressed, like the first. The point
    // (130, 130) lies in both marks, as they overlap from 120 to 140.
    l.frame({move(130, 130)});
    l.frame({press(130, 130), release(130, 130)});
    EXPECT_TRUE(l.top.clicked());
    EXPECT_FALSE(l.mark.clicked());
    // Only the first mark reaches (105, 105).
    l.frame({press(105, 105), release(105, 105)});
    EXPECT_TRUE(l.mark.clicked());
    EXPECT_FALSE(l.top.clicked());
}

TEST(KitLayers, AMarkNotDrawnInTheLastFrameCoversNothingYet) {
    using testing::move;
    using testing::press;
    using testing::release;
    Layers l;
    // The press comes in the very first frame, when no earlier frame has told the context of a
    // mark, so the canvas takes the click.
    l.frame({move(120, 120), press(120, 120), release(120, 120)});
    EXPECT_TRUE(l.canvas.clicked());
    EXPECT_FALSE(l.mark.clicked());
}

TEST(KitInput, TouchesKeepTheirForceForTheFrame) {
    Input input;
    input.begin_frame({shell::Touch{10, 20, 0.25f}, shell::Touch{12, 22, std::nullopt}}, 1.0);
    ASSERT_EQ(input.touches().size(), 2u);
    EXPECT_EQ(input.touches()[0].force, 0.25f);
    // Checks that the force is absent, which is not the same as a force of 0.
    EXPECT_FALSE(input.touches()[1].force);
    // Touches belong to a single frame: an empty one clears them, without any event to end them.
    input.begin_frame({}, 2.0);
    EXPECT_TRUE(input.touches().empty());
}

// Presses and releases a frame apart at the given times: the toolkit times the clicks unless a
// release carries the count its sender gave it.
TEST(KitInput, ClicksAreTimedUnlessTheReleaseCarriesItsCount) {
    struct Step {
        double time;
        bool pressed;
        int clicks;  // on a release: the sender's count, 0 for none
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> counts;  // of the releases
    };
    // Without a sender's count, 0.1 s of holding makes a click and 0.9 s does not; a second press
    // 0.2 s after the first makes a double click, one after 0.5 s does not. A count on the release
    // overrides both rules: a hold of 2 s is still a click, and two quick clicks stay single.
    const Case cases[] = {
        {"quick_click", {{0, true, 0}, {0.1, false, 0}}, {1}},
        {"held_too_long", {{0, true, 0}, {0.9, false, 0}}, {0}},
        {"double_click", {{0, true, 0}, {0.1, false, 0}, {0.2, true, 0}, {0.3, false, 0}}, {1, 2}},
        {"too_slow_for_a_double_click", {{0, true, 0}, {0.1, false, 0}, {0.5, true, 0}, {0.6, false, 0}}, {1, 1}},
        {"counted_click_on_slow_frames", {{0, true, 0}, {2, false, 1}}, {1}},
        {"counted_double_click_on_slow_frames", {{0, true, 0}, {2, false, 1}, {4, true, 0}, {6, false, 2}}, {1, 2}},
        {"counted_single_clicks_in_a_row", {{0, true, 0}, {0.05, false, 1}, {0.1, true, 0}, {0.15, false, 1}}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        std::vector<int> counts;
        for (const Step& step : c.steps) {
            // Each step is a frame of its own at one fixed position, so only time and the sender's
            // count can decide.
            input.begin_frame({shell::PointerButton{10, 10, Button::primary, step.pressed, {}, step.clicks}}, step.time);
            for (const auto& e : input.pointer_events())
                if (!e.pressed) counts.push_back(e.click_count);
        }
        EXPECT_EQ(counts, c.counts);
    }
}

}  // namespace
}  // namespace zorva::ui::kit

namespace zorva::ui::shell {
namespace {

TEST(ShellWheel, LinesBecomePointsOrWithTheShortcutModifierAZoom) {
    struct Case {
        const char* name;
        float dx, dy;
        Modifiers modifiers;
        // Each case sets exactly one of these two, which also says what type of event is expected.
        std::optional<std::pair<float, float>> scroll;
        std::optional<float> zoom;
    };
    const Modifiers ctrl{.ctrl = true, .command = true}, shift{.shift = true};
    // The calls pass 100 points per line and a zoom rate of 0.002 per point, so one line with ctrl
    // gives exp(1 × 100 × 0.002) = exp(0.2), about 1.22. One line down gives about 0.82, and the
    // two multiplied give 1, so zooming in and back out ends where it began.
    const Case cases[] = {
        {"one_line_down", 0, -1, {}, std::pair{0.0f, -100.0f}, std::nullopt},
        {"sideways_with_shift", 2, 0, shift, std::pair{200.0f, 0.0f}, std::nullopt},
        {"half_a_line", 0, 0.5f, {}, std::pair{0.0f, 50.0f}, std::nullopt},
        {"ctrl_one_line_up_zooms_in", 0, 1, ctrl, std::nullopt, std::exp(0.2f)},
        {"ctrl_one_line_down_zooms_out", 0, -1, ctrl, std::nullopt, std::exp(-0.2f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Event e = wheel_event(c.dx, c.dy, c.modifiers, 100, 0.002f);
        if (c.scroll) {
            // get_if gives null when the event holds another type, so the pointer is asserted
            // before it is read.
            const auto* w = std::get_if<MouseWheel>(&e);
            ASSERT_NE(w, nullptr);
            EXPECT_FLOAT_EQ(w->dx, c.scroll->first);
            EXPECT_FLOAT_EQ(w->dy, c.scroll->second);
            EXPECT_EQ(w->modifiers, c.modifiers);
        } else {
            const auto* z = std::get_if<Zoom>(&e);
            ASSERT_NE(z, nullptr);
            EXPECT_FLOAT_EQ(z->factor, *c.zoom);
        }
    }
}

}  // namespace
}  // namespace zorva::ui::shell
