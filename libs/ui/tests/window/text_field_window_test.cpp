// The text field driven by scripted frames in a hidden window: how edits end, the context
// menu keeping the selection, select-on-focus, a field that was not drawn, and text in
// several scripts typed as text events.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "with_fonts.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::text_field::text_field_window_test {
namespace {

using kit::Ui;
using kit::testing::Step;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;
using widgets::Registry;

constexpr int WIDTH = 480, HEIGHT = 320;
constexpr float FIELD_X = 60, FIELD_Y = 10;  // a point inside the field
// Held with Left in the cut test below to stretch the selection by one character at a time.
constexpr shell::Modifiers SHIFT{.shift = true};

// One frame as the test sees it, kept for every step so that an index into the frames is also an
// index into the steps.
struct Frame {
    std::optional<FieldOutcome> outcome;
    // Both come from the field's own response, and an undrawn frame has them false.
    bool editing = false, changed = false;
    // A copy rather than a reference, because the caller's string goes on changing in later
    // frames.
    std::string text;
};

// What run() may vary on the field. The defaults give a plain single-line field that is drawn on
// every step.
struct Options {
    bool multiline = false, select_on_focus = false;
    std::vector<bool> drawn;  // per step; drawn when absent
};

// Runs `steps` over one field "name" holding `text`; returns each frame's answer.
std::vector<Frame> run(std::vector<Step>& steps, std::string& text, const Options& o = {}, kit::Context* ctx = nullptr) {
    std::vector<Frame> frames;
    std::vector<Registry> registries;
    testing::run_with_fonts(
        steps, registries,
        [&](Ui& ui, std::size_t step) {
            // The size test comes first, so a list shorter than the steps reads nothing past its
            // end and the remaining steps are drawn.
            if (step < o.drawn.size() && !o.drawn[step]) {
                // An undrawn step still gets an entry, with no outcome and the text as it stands.
                // Without it, later frames would slip one place against the steps.
                frames.push_back({std::nullopt, false, false, text});
                return;
            }
            TextField f{.key = "name", .text = &text};
            f.multiline = o.multiline;
            f.select_on_focus = o.select_on_focus;
            f.desired_width = 240;
            const TextFieldResponse r = f.label("Name").show(ui);
            // Taken after show(), so the text already holds what this frame's events did to it.
            frames.push_back({r.outcome, r.editing, r.response.changed(), text});
        },
        WIDTH, HEIGHT, ctx);
    return frames;
}

// The same, with `script` called after each frame with that frame's registry: it may fill
// later steps from what the frame showed (the menu entries' places).
std::vector<Frame> run_scripted(std::vector<Step>& steps, std::string& text,
                                const std::function<void(std::size_t, const Registry&)>& script, kit::Context* ctx = nullptr) {
    std::vector<Frame> frames;
    std::vector<Registry> registries;
    testing::run_with_fonts(
        steps, registries,
        [&](Ui& ui, std::size_t step) {
            TextField f{.key = "name", .text = &text};
            f.desired_width = 240;
            const TextFieldResponse r = f.show(ui);
            frames.push_back({r.outcome, r.editing, r.response.changed(), text});
            // The script comes last in the frame, when the field and its menu have been laid out.
            // This step's events are already spent, so a script can only fill later steps; the
            // vector is the caller's own, which is how the new events reach the run.
            script(step, widgets::take_registry(ui.ctx()));
        },
        WIDTH, HEIGHT, ctx);
    return frames;
}

// Press and release go into one step, so a keystroke costs one frame and leaves no key held for
// the next. The modifiers are on both events.
Step key(int k, shell::Modifiers m = {}) { return {{kit::testing::key(k, true, m), kit::testing::key(k, false, m)}}; }
// Typed characters arrive as text and not as keys, so any script can be entered without a key code
// for it.
Step text_event(std::string s) { return {{shell::Text{std::move(s)}}}; }

// Frames that click into the field (the toolkit sees one button state per frame).
std::vector<Step> click_in() { return {{{}}, {{move(FIELD_X, FIELD_Y), press(FIELD_X, FIELD_Y)}}, {{release(FIELD_X, FIELD_Y)}}}; }

// Puts a test's own steps behind the click. click_in() takes steps 0 to 2, so the first step added
// here is step 3, which is the base for the frame numbers used in the tests below.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Searches from the last frame backwards and gives nothing if no frame had an outcome. It can't
// tell one outcome from several, so outcomes() is checked beside it.
std::optional<FieldOutcome> last_outcome(const std::vector<Frame>& frames) {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->outcome) return it->outcome;
    return std::nullopt;
}

// Counts the frames that carry an outcome, whichever it was; an edit reported twice would give 2.
int outcomes(const std::vector<Frame>& frames) {
    int n = 0;
    for (const auto& f : frames) n += f.outcome.has_value();
    return n;
}

// Each case clicks into the field, edits, and ends the edit in one way. Escape is the one ending
// that undoes: "abc" loses its c, gains a d and is "abc" again afterwards.
TEST(TextField, EditsEndSubmittedLeftOrCancelled) {
    struct Case {
        const char* name;
        std::string start;
        std::vector<Step> typing;
        // The answer expected from the frame that ends the edit.
        std::optional<FieldOutcome> outcome;
        std::string end;
        // Whether the ending frame itself reports a change. Typing was reported in earlier frames,
        // so Return and a click elsewhere expect false, and so does Escape when there is nothing
        // to put back.
        bool changed_at_end;
    };
    // The closing empty step in each case gives the field one more frame, in which a second
    // outcome would show up in the count. The click elsewhere lands at 300, 250, well below the
    // field but inside the 480 by 320 window.
    const Case cases[] = {
        {"return_submits_typed_text", "", {text_event("abc"), key(GLFW_KEY_ENTER), {{}}}, FieldOutcome::Submitted, "abc", false},
        {"escape_restores_the_text",
         "abc",
         {key(GLFW_KEY_BACKSPACE), text_event("d"), key(GLFW_KEY_ESCAPE), {{}}},
         FieldOutcome::Cancelled,
         "abc",
         true},
        {"escape_without_change", "abc", {key(GLFW_KEY_ESCAPE), {{}}}, FieldOutcome::Cancelled, "abc", false},
        {"click_elsewhere_leaves_and_keeps",
         "ab",
         {text_event("c"), {{move(300, 250), press(300, 250)}}, {{release(300, 250)}}, {{}}},
         FieldOutcome::Left,
         "abc",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, since the field writes straight into it.
        std::string text = c.start;
        std::vector<Step> steps = click_in() + c.typing;
        const auto frames = run(steps, text);
        // One entry per step is what lets frames be matched to steps; the checks after it mean
        // little if a step was skipped or run twice.
        ASSERT_EQ(frames.size(), steps.size());
        EXPECT_EQ(last_outcome(frames), c.outcome);
        EXPECT_EQ(outcomes(frames), 1) << "one answer per edit";
        EXPECT_EQ(text, c.end);
        // The frame of the outcome: changed only when Escape put text back.
        for (const auto& f : frames)
            if (f.outcome) {
                EXPECT_EQ(f.changed, c.changed_at_end);
                // The edit is over in the very frame that reports how it ended, not one frame
                // later.
                EXPECT_FALSE(f.editing);
            }
    }
}

// The same key that submits a single-line field is text here, so the edit goes on: no outcome, and
// the field is still being edited in the last frame.
TEST(TextField, ReturnInAMultiLineFieldIsALineBreak) {
    std::string text;
    std::vector<Step> steps = click_in() + std::vector<Step>{text_event("a"), key(GLFW_KEY_ENTER), text_event("b"), {{}}};
    const auto frames = run(steps, text, {.multiline = true});
    EXPECT_EQ(text, "a\nb");
    EXPECT_EQ(outcomes(frames), 0);
    EXPECT_TRUE(frames.back().editing);
}

// The text belongs to the caller, so the typed d stays when the field drops its edit. What must
// not come is a late Left or Cancelled once the field is drawn again.
TEST(TextField, NotDrawnForAFrameForgetsTheEdit) {
    std::string text = "abc";
    std::vector<Step> steps = click_in() + std::vector<Step>{text_event("d"), {{}}, {{}}, {{}}, {{}}};
    Options o;
    // Steps 0 to 2 click, step 3 types the d, and step 4 leaves the field out. Steps 5 to 7 draw
    // it again, which is where a stale edit would report its end.
    o.drawn = {true, true, true, true, false, true, true, true};
    const auto frames = run(steps, text, o);
    EXPECT_EQ(outcomes(frames), 0) << "no outcome for the forgotten edit";
    EXPECT_EQ(text, "abcd");
}

TEST(TextField, WasEditingMeansTheLastPass) {
    kit::Context ctx;
    std::string text = "abc";
    std::vector<Step> steps = click_in() + std::vector<Step>{{{}}, key(GLFW_KEY_ENTER), {{}}};
    std::vector<bool> editing;
    std::vector<Registry> registries;
    testing::run_with_fonts(
        steps, registries,
        [&](Ui& ui, std::size_t) {
            // Asked before the field is shown, so the answer can only come from the frame before.
            // That is why the press in frame 1 reads as true from frame 2, and Return in frame 4
            // as false from frame 5.
            editing.push_back(was_editing(ui.ctx(), "name", ui.ctx().pass()));
            TextField{.key = "name", .text = &text, .desired_width = 240}.show(ui);
        },
        WIDTH, HEIGHT, &ctx);
    // Clicked in frame 1; edited through frame 3 (Return ends it in frame 4).
    EXPECT_EQ(editing, (std::vector<bool>{false, false, true, true, true, false}));
}

// A plain click selects the whole text, so the typed X replaces it. A drag makes its own
// selection, which select-on-focus must not widen to everything.
TEST(TextField, SelectOnFocusSelectsOnAClickNotOnADrag) {
    struct Case {
        const char* name;
        std::vector<Step> gesture;
        std::string after_typing;
    };
    const Case cases[] = {
        {"click_selects_all", {{{move(FIELD_X, FIELD_Y), press(FIELD_X, FIELD_Y)}}, {{release(FIELD_X, FIELD_Y)}}}, "X"},
        {"drag_over_part_keeps_the_rest",
         {{{move(200, FIELD_Y), press(200, FIELD_Y)}}, {{move(30, FIELD_Y)}}, {{release(30, FIELD_Y)}}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "hello world";
        // An idle frame goes first so that the field has been laid out before the pointer reaches
        // it. For the drag this gives press in step 1, move in 2, release in 3 and the X in 4.
        std::vector<Step> steps = std::vector<Step>{{{}}} + c.gesture + std::vector<Step>{text_event("X"), {{}}};
        run(steps, text, {.select_on_focus = true});
        // Where the drag ends between two letters depends on the font's widths, so this case has
        // no exact text to compare.
        if (c.after_typing.empty()) {
            // Dragged from past the end leftwards over part of the text: that part is replaced.
            EXPECT_NE(text, "X");
            // The drag began past the end of the text, so the selection runs to the end and
            // nothing may follow the X.
            EXPECT_TRUE(text.ends_with("X")) << text;
            // The drag stopped short of the first letter, so the h must survive.
            EXPECT_TRUE(text.starts_with("h")) << text;
        } else {
            EXPECT_EQ(text, c.after_typing);
        }
    }
}

// Opening the menu and clicking an entry both happen away from the text, yet neither may count as
// leaving the field. The entry's place is known only once the menu is drawn, so the click is
// written into the steps while they run.
TEST(TextFieldMenu, CopyKeepsTheSelectionAndRefocusesWithoutAnOutcome) {
    std::string text = "keep me";
    std::vector<Step> steps = click_in() + std::vector<Step>{key(GLFW_KEY_A, {.ctrl = true, .command = true}),
                                                             {{press(FIELD_X, FIELD_Y, shell::Button::secondary)}},
                                                             {{release(FIELD_X, FIELD_Y, shell::Button::secondary)}},
                                                             {{}},
                                                             {{}},
                                                             {{}},
                                                             {{}},
                                                             {{}},
                                                             text_event("!"),
                                                             {{}}};
    // Steps 0 to 2 click in, 3 selects all, 4 presses the right button and 5 releases it. Adding a
    // step before the release means moving this number too.
    const std::size_t menu_frame = 5;
    std::optional<kit::Pos2> copy_at;
    bool cut_enabled_shown = false;
    kit::Context ctx;
    const auto frames = run_scripted(steps, text, [&](std::size_t step, const Registry& registry) {
        // One frame after the release the entry's rectangle is read and the click is put into
        // steps 7 and 8, which were left empty for it. Steps 9 and 10 stay empty, so the field can
        // take the focus back before the "!" in step 11.
        if (step == menu_frame + 1 && !copy_at) {
            const auto* copy = widgets::find(registry, "name:copy");
            ASSERT_NE(copy, nullptr) << "the menu is open";
            copy_at = copy->rect.center();
            cut_enabled_shown = widgets::find(registry, "name:cut") != nullptr;
            steps[step + 1].events = {move(copy_at->x, copy_at->y), press(copy_at->x, copy_at->y)};
            steps[step + 2].events = {release(copy_at->x, copy_at->y)};
        }
    }, &ctx);
    // A failed ASSERT inside the script leaves only the script, so the test has to stop here
    // itself when Copy was not found.
    ASSERT_TRUE(copy_at);
    EXPECT_TRUE(cut_enabled_shown);
    EXPECT_EQ(ctx.copied_text(), "keep me");
    EXPECT_EQ(outcomes(frames), 0) << "no outcome between the right-click and the refocus";
    // Step 3 is the first after the click that gives the focus. From there on the field must call
    // itself edited in every frame, also while the menu is open.
    for (std::size_t i = 3; i < frames.size(); ++i) EXPECT_TRUE(frames[i].editing) << "frame " << i;
    // The selection survived: the typed "!" replaced it.
    EXPECT_EQ(text, "!");
}

// Escape in step 7 belongs to the open menu. If the field took it as well, "abc" would go back to
// "ab" with a Cancelled, and the d would not end up behind the c.
TEST(TextFieldMenu, EscapeClosesTheMenuWithoutRestoring) {
    std::string text = "ab";
    std::vector<Step> steps = click_in() + std::vector<Step>{text_event("c"),
                                                             {{press(FIELD_X, FIELD_Y, shell::Button::secondary)}},
                                                             {{release(FIELD_X, FIELD_Y, shell::Button::secondary)}},
                                                             {{}},
                                                             key(GLFW_KEY_ESCAPE),
                                                             {{}},
                                                             {{}},
                                                             text_event("d"),
                                                             {{}}};
    std::vector<bool> menu_shown;
    const auto frames = run_scripted(steps, text, [&](std::size_t, const Registry& registry) {
        // One entry per frame, so the places in this list are step numbers; Paste stands for the
        // menu as a whole.
        menu_shown.push_back(widgets::find(registry, "name:paste") != nullptr);
    });
    EXPECT_EQ(outcomes(frames), 0);
    EXPECT_EQ(text, "abcd") << "the text is not restored and the field has the focus again";
    // Step 5 releases the right button, and the menu is already there in that frame.
    EXPECT_TRUE(menu_shown[5]);
    EXPECT_FALSE(menu_shown.back());
}

// Cut and Copy need a selection and Select All needs some text, while Paste is expected to be
// enabled in each case.
TEST(TextFieldMenu, EntriesEnabledAsTheTextAndSelectionAllow) {
    struct Case {
        const char* name;
        std::string text;
        bool select;
        bool cut, copy, paste, select_all;
    };
    const Case cases[] = {
        {"no_selection", "abc", false, false, false, true, true},
        {"selection", "abc", true, true, true, true, true},
        {"empty_text", "", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        kit::Context ctx;
        std::vector<Step> steps = click_in();
        if (c.select) steps.push_back(key(GLFW_KEY_A, {.ctrl = true, .command = true}));
        steps.push_back({{press(FIELD_X, FIELD_Y, shell::Button::secondary)}});
        steps.push_back({{release(FIELD_X, FIELD_Y, shell::Button::secondary)}});
        // One more frame after the release, so that the state read from the context is that of a
        // menu already open.
        steps.push_back({{}});
        run(steps, text, {}, &ctx);
        // Finds an entry by the label it shows. A missing entry is recorded as a failure and then
        // counts as disabled, so the null pointer is never read.
        const auto enabled = [&](std::string_view label) {
            const kit::WidgetInfo* w = ctx.widget(label);
            EXPECT_NE(w, nullptr) << label;
            return w && w->enabled;
        };
        EXPECT_EQ(enabled("Cut"), c.cut);
        EXPECT_EQ(enabled("Copy"), c.copy);
        EXPECT_EQ(enabled("Paste"), c.paste);
        EXPECT_EQ(enabled("Select All"), c.select_all);
        const kit::WidgetInfo* copy = ctx.widget("Copy");
        ASSERT_NE(copy, nullptr);
    }
}

// Backspace must take a whole code point: "日本語" goes from 9 bytes to 6. A combining mark is a code
// point of its own, so Backspace removes the accent's 2 bytes and leaves the e.
TEST(TextField, TextInManyScriptsEditsByCharacters) {
    struct Case {
        const char* name;
        std::string typed;
        std::string after_backspace;  // one character fewer, never one byte
    };
    const Case cases[] = {
        {"latin_accent", "é", ""},
        {"sharp_s", "straße", "straß"},
        {"japanese", "日本語", "日本"},
        {"georgian", "ქართული", "ქართულ"},
        {"combining_mark", "e\xCC\x81", "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        std::vector<Step> steps = click_in() + std::vector<Step>{text_event(c.typed), key(GLFW_KEY_BACKSPACE), {{}}};
        run(steps, text);
        EXPECT_EQ(text, c.after_backspace);
    }
}

TEST(TextField, CaretMovesOverWholeCharactersAndKeepsAnEmoji) {
    std::string text = "🏔 ";
    // The click puts the caret at the end, and typing gives "🏔 日本". Left steps back over 本 so that
    // x lands before it, Home and Right stop just behind the emoji, and Delete removes the space
    // there.
    std::vector<Step> steps = click_in() + std::vector<Step>{text_event("日本"), key(GLFW_KEY_LEFT), text_event("x"),
                                                             key(GLFW_KEY_HOME), key(GLFW_KEY_RIGHT), key(GLFW_KEY_DELETE), {{}}};
    run(steps, text);
    // Home, right past the emoji, Delete takes the space.
    EXPECT_EQ(text, "🏔日x本");
}

TEST(TextFieldMenu, CutAndPasteRoundTrip) {
    std::string text = "Ωმ日";
    // Select the last two characters, cut them through the menu, then paste them back at the end.
    std::vector<Step> steps = click_in() + std::vector<Step>{key(GLFW_KEY_END), key(GLFW_KEY_LEFT, SHIFT), {{}},
                                                             key(GLFW_KEY_LEFT, SHIFT),
                                                             {{press(FIELD_X, FIELD_Y, shell::Button::secondary)}},
                                                             {{release(FIELD_X, FIELD_Y, shell::Button::secondary)}},
                                                             {{}}, {{}}, {{}}, {{}}, {{}},
                                                             {{press(FIELD_X, FIELD_Y, shell::Button::secondary)}},
                                                             {{release(FIELD_X, FIELD_Y, shell::Button::secondary)}},
                                                             {{}}, {{}}, {{}}, {{}}, {{}}, {{}}, {{}}};
    // The text after every step. The pasted result equals the starting text, so this record is
    // what shows that the cut happened in between.
    std::vector<std::string> seen;
    bool cut_clicked = false, paste_clicked = false;
    kit::Context ctx;
    Registry before;
    run_scripted(steps, text, [&](std::size_t step, const Registry& registry) {
        seen.push_back(text);
        // A menu is clickable once it was shown in the frame before (its first frame measures it).
        const Registry previous = std::exchange(before, registry);
        // Schedules a click on an entry and says whether it did. An entry found now but not in the
        // frame before is left for the next step. It writes over the two steps after this one, so
        // those must exist and be empty.
        const auto click = [&](const char* name) {
            const auto* e = widgets::find(registry, name);
            if (!e || !widgets::find(previous, name)) return false;
            const kit::Pos2 at = e->rect.center();
            steps[step + 1].events = {move(at.x, at.y), press(at.x, at.y)};
            steps[step + 2].events = {release(at.x, at.y)};
            return true;
        };
        // Step 8 releases the right button. An entry first seen there is accepted at step 9, and
        // its click fills steps 10 and 11. Stopping before step 12 keeps the click out of step 14,
        // where the second right press is.
        if (!cut_clicked && step > 6 && step < 12) cut_clicked = click("name:cut");
        // Step 14 presses the right button again, so from step 15 an entry belongs to the second
        // menu. Waiting for the cut keeps the two clicks in order.
        if (cut_clicked && !paste_clicked && step > 14) paste_clicked = click("name:paste");
    }, &ctx);
    ASSERT_TRUE(cut_clicked);
    ASSERT_TRUE(paste_clicked);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Ω"), seen.end()) << "the cut took two characters";
    // Both selected characters went to the clipboard, in the order of the text although they were
    // selected from right to left.
    EXPECT_EQ(ctx.copied_text(), "მ日");
    EXPECT_EQ(text, "Ωმ日");
}

TEST(TextField, DescendersStayInsideTheBox) {
    // Text with descenders at 13 points and at the search field's 13.5, framed or not: its ink
    // ends above the box's last row, where a framed field draws its border.
    struct Case {
        const char* name;
        float size;
        bool framed;
    };
    const Case cases[] = {{"body", 13, true}, {"search", 13.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "Alpenglow gjpqy";
        std::vector<Registry> registries;
        // The first step only lays the field out; the second asks for a picture, which is the one
        // shot expected below.
        const auto shots = testing::run_with_fonts(
            {{{}}, {{}, 0, true}}, registries,
            [&](Ui& ui, std::size_t) {
                TextField f{.key = "name", .text = &text};
                f.font = kit::TextLayout{.size = c.size, .family = kit::PROPORTIONAL_FAMILY};
                f.framed = c.framed;
                f.desired_width = 240;
                f.show(ui);
            },
            WIDTH, HEIGHT);
        ASSERT_EQ(shots.size(), 1u);
        // The registry of the last frame, the same one the picture shows, so the box and the
        // pixels belong together.
        const auto* box = widgets::find(registries.back(), "name");
        ASSERT_NE(box, nullptr);
        const raster::Rgba8Image& shot = shots[0];
        // Widget rectangles are in points and the picture is in pixels; a picture 960 wide would
        // give 2.
        const float scale = static_cast<float>(shot.width()) / WIDTH;
        const auto first = static_cast<std::size_t>(std::floor(box->rect.min.y * scale));
        // The last pixel row the box touches: a bottom edge at 28.5 with scale 1 gives 29 - 1 =
        // 28.
        const auto last = static_cast<std::size_t>(std::ceil(box->rect.max.y * scale)) - 1;
        std::optional<std::size_t> lowest;
        // Looks four rows past the box as well, so that descenders hanging out of it are found and
        // not cut off by the search. The picture's height bounds it.
        for (std::size_t y = first; y <= last + 4 && y < shot.height(); ++y)
            for (std::size_t x = static_cast<std::size_t>(box->rect.min.x * scale); x < static_cast<std::size_t>(box->rect.max.x * scale); ++x) {
                const raster::Rgba8& px = shot.at(x, y);
                // The darkest channel must be bright, so only light text counts as ink. Rows go
                // downwards, so the last match is the lowest row. A border brighter than this
                // would be taken for text.
                if (std::min({px.r, px.g, px.b}) > 150) lowest = y;
            }
        ASSERT_TRUE(lowest) << "no text drawn";
        // Strictly above the last row: ink on the border's own row already fails, and the unframed
        // field is held to the same.
        EXPECT_LT(*lowest, last) << "the text's lowest row " << *lowest << " in a box of rows " << first << " to " << last;
    }
}

}  // namespace
}  // namespace zorva::ui::text_field::text_field_window_test
