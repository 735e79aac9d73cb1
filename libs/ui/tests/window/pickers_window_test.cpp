// The album picker, the date picker and the credits driven by scripted frames in a hidden
// window: what they register, what clicks and keys do, Escape taken in its frame, and their
// looks in a dark and a light theme against reference pictures.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "reference_picture.h"
#include "zorva/ui/panels/pickers/album_picker.h"
#include "zorva/ui/panels/dialogs/credits.h"
#include "zorva/ui/panels/pickers/date_picker.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "fixtures/shared_glyphs.h"

namespace zorva::ui::pickers_window_test {
namespace {

using kit::Rect;
using kit::Ui;
using kit::testing::Step;
using kit::testing::key;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;
using theme::ThemeKind;
using widgets::Registry;

// The window's size in each run, and the size `side_by_side` takes for granted when it copies
// pixels.
constexpr int WIDTH = 560, HEIGHT = 480;

// What one frame left: its registry, and the widgets of the frame before it.
struct Frames {
    // One entry per frame, so the index is the frame's number.
    std::vector<Registry> registries;
    std::vector<std::vector<kit::WidgetInfo>> widgets;  // [k]: the widgets drawn in frame k - 1
    std::vector<raster::Rgba8Image> pictures;

    // Throws instead of returning null, so a script that aims at something not drawn stops with
    // the name and frame in the message. A frame that was never drawn throws as well, from the
    // vector's own `at`.
    const widgets::RegistryEntry& at(std::size_t frame, std::string_view name) const {
        const widgets::RegistryEntry* e = widgets::find(registries.at(frame), name);
        if (!e) throw std::runtime_error("not registered in frame " + std::to_string(frame) + ": " + std::string(name));
        return *e;
    }
    bool has(std::size_t frame, std::string_view name) const { return widgets::find(registries.at(frame), name) != nullptr; }
    // The frame after the last scripted step.
    std::size_t last() const { return registries.size() - 2; }
    // The widget labelled `label` drawn in frame `frame`.
    const kit::WidgetInfo* widget(std::size_t frame, std::string_view label,
                                  std::optional<kit::Role> role = std::nullopt) const {
        // The list for a frame sits one place further on, so the frame after it must have been
        // started. The first match in the list wins; `role` tells apart widgets that share a
        // label, such as a table header and a menu entry. The pointer leads into this object's
        // lists: a part must take what it needs from it before returning, because the newest list
        // is dropped then.
        for (const kit::WidgetInfo& w : widgets.at(frame + 1))
            if (w.label == label && (!role || w.role == *role)) return &w;
        return nullptr;
    }
};

// A script in parts, each made from the frames drawn before it, so that its clicks aim at
// what they showed: all of it in one window.
using Part = std::function<std::vector<Step>(const Frames&)>;

// Runs `parts` with the UI fonts installed in `kind`'s theme; two empty steps are added, so
// that the widgets of the frame after the last step are read back (`last`).
Frames run_parts(std::vector<Part> parts, kit::Context& ctx, ThemeKind kind, const std::function<void(Ui&, std::size_t)>& draw) {
    // Static so that the logic lambda, which captures nothing, can reach the installer. It is set
    // anew on each call, because the installer is a local of that call.
    static theme::FontInstaller* fonts = nullptr;
    theme::FontInstaller installer(zorva::fonts::QUARN_FONTS, nullptr, testing_support::shared_glyphs());
    fonts = &installer;
    // The tests find widgets by their English labels, so the language must not depend on the
    // machine.
    i18n::set_language(i18n::Locale::English);
    kit::testing::Options options;
    options.width = WIDTH;
    options.height = HEIGHT;
    // Runs apart from the drawing; the shell is told only when the installer reports that the
    // fonts changed.
    options.logic = [](const shell::Frame& frame) {
        if (fonts->update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    // With five scripted steps, frames 0 to 4, these add frames 5 and 6. `last` is then 7 - 2 = 5,
    // and the widgets of frame 5 were recorded when frame 6 began.
    parts.push_back([](const Frames&) { return std::vector<Step>{{{}}, {{}}}; });
    Frames out;
    std::vector<Step> script;
    std::size_t next_part = 0;
    // Asked for one step at a time, so a part is not called until the steps of the parts before it
    // are used up. It is a loop and not a single test because a part may return no steps, and then
    // the next one has to be tried. No step at all ends the run.
    const kit::testing::NextStep next = [&](std::size_t index) -> std::optional<Step> {
        while (index >= script.size() && next_part < parts.size()) {
            // The widgets of the last frame drawn, read back in the next one, are known now.
            out.widgets.push_back(ctx.widgets());
            const std::vector<Step> more = parts[next_part++](out);
            // The list was lent to the part only. The next frame records the same list itself when
            // it starts, and leaving this one in would shift every later index by one.
            out.widgets.pop_back();
            script.insert(script.end(), more.begin(), more.end());
        }
        if (index < script.size()) return script[index];
        return std::nullopt;
    };
    const auto ran = kit::testing::run_script(options, next, ctx, [&](Ui& ui, std::size_t step) {
        // Must come before anything is drawn: at this point the context still holds the widgets of
        // the frame before.
        out.widgets.push_back(ui.ctx().widgets());
        // Applied inside the frame and ahead of the background, so that frame 0 already has the
        // colours of `kind`.
        if (theme::kind(ui.ctx()) != kind) theme::apply_kind(ui.ctx(), kind);
        ui.painter().rect_filled(ui.max_rect(), 0, theme::tokens(ui.ctx()).panel);
        ui.add_space(8);
        ui.horizontal([&](Ui& row) {
            row.add_space(8);
            row.vertical([&](Ui& column) { draw(column, step); });
        });
        // Taken once at the end of each frame, which keeps the registry's index equal to the
        // frame's number.
        out.registries.push_back(widgets::take_registry(ui.ctx()));
    });
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
    // After a failed run the pictures stay empty, which the gallery checks before it uses
    // `back()`.
    if (ran) out.pictures = *ran;
    return out;
}

// For a script that needs nothing from earlier frames. Capturing `steps` by reference is enough,
// since the part is used up before this returns.
Frames run(std::vector<Step> steps, kit::Context& ctx, ThemeKind kind, const std::function<void(Ui&, std::size_t)>& draw) {
    return run_parts({[&](const Frames&) { return steps; }}, ctx, kind, draw);
}

// A click and a frame after it, in which what it changed is drawn.
std::vector<Step> click(kit::Pos2 p) { return {{{move(p.x, p.y)}}, {{press(p.x, p.y)}}, {{release(p.x, p.y)}}, {{}}}; }
void append(std::vector<Step>& steps, const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); }

// A frame, a click on the picker's button `button` as that frame drew it, then `more`, made
// from the frames up to the open popup's.
std::vector<Part> opening(std::string button, const Part& more) {
    // Frame 0 draws the closed picker; the click then takes frames 1 to 4: move, press, release
    // and an empty one. `more` is called when frame 4 is done, so its first step is frame 5. The
    // button's name is captured by value because the parts run after this function has returned.
    return {[](const Frames&) { return std::vector<Step>{{{}}}; },
            [button](const Frames& f) { return click(f.at(0, button).rect.center()); }, more};
}

// ---- date picker -----------------------------------------------------------------------

using date_picker::DatePicker;
using date_picker::PickedDate;
using date_picker::Precision;

// Month and day are narrowed to eight bits, so callers must pass real calendar numbers.
PickedDate ymd(std::int32_t y, int m, int d) { return {y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)}; }

// `changed` and `escape` have one entry per frame, so they can be read with the same frame numbers
// as `frames`. `value` is what the picker left at the end of the run.
struct DateRun {
    std::optional<PickedDate> value;
    std::vector<bool> changed;
    std::vector<bool> escape;
    Frames frames;
};

// The picker "r1" with `value`, opened by a click on its button; then the steps `more` makes
// of the frames up to the open popup's (OPEN), so that clicks can aim at what was drawn.
DateRun date_run(DatePicker picker, std::optional<PickedDate> value, const std::function<std::vector<Step>(const Frames&)>& more,
                 ThemeKind kind = ThemeKind::Charcoal) {
    DateRun r;
    r.value = value;
    kit::Context ctx;
    // The picker object is copied afresh in each frame, so whatever keeps the popup open has to
    // live in the context. The chosen date goes straight into `r.value` through the pointer.
    r.frames = run_parts(opening("datePicker:r1", more), ctx, kind, [&](Ui& ui, std::size_t) {
        DatePicker p = picker;
        p.value = &r.value;
        r.changed.push_back(p.show(ui).changed());
        // Asked after `show`, because the picker takes Escape while it is being shown.
        r.escape.push_back(widgets::escape_taken(ui.ctx()));
    });
    return r;
}

// The popup opens in the frame of the click's release and has settled (its size and the grid's
// column widths known) in the next one.
constexpr std::size_t OPEN = 4;

// The zero padding matches the registered names, for example "datePickerCell:2026-01-08:r1". With
// a four-digit year that is 28 characters, well within the buffer.
std::string fmt_cell(int y, int m, int d) {
    char text[48];
    std::snprintf(text, sizeof text, "datePickerCell:%04d-%02d-%02d:r1", y, m, d);
    return text;
}

TEST(DatePickerFrames, OpensOnJanuary2026ByDaysWithEveryNameRegistered) {
    DatePicker picker{.id = "r1", .precisions = {Precision::Year, Precision::Month, Precision::Day}};
    // With neither a value nor a `today`, the page it opens on must be the same whatever the date
    // on which the test runs.
    const DateRun r = date_run(picker, std::nullopt, [](const Frames&) { return std::vector<Step>{}; });
    const Frames& f = r.frames;
    EXPECT_TRUE(f.has(0, "datePicker:r1"));
    EXPECT_TRUE(f.has(0, "icon:datePicker:r1"));
    EXPECT_FALSE(f.has(0, "datePickerPrev:r1")) << "closed";
    for (std::string_view name : {"datePickerPrecision:year:r1", "datePickerPrecision:month:r1", "datePickerPrecision:day:r1",
                                  "datePickerPrev:r1", "datePickerNext:r1", "datePickerCell:2026-01-01:r1",
                                  "datePickerCell:2026-01-31:r1"})
        EXPECT_TRUE(f.has(OPEN, name)) << name;
    // Days of the neighbouring month are not registered in the grid.
    EXPECT_FALSE(f.has(OPEN, "datePickerCell:2026-02-01:r1"));
    EXPECT_NE(f.widget(OPEN, "January 2026"), nullptr) << "the title";
    const kit::WidgetInfo* day = f.widget(OPEN, "Day");
    ASSERT_NE(day, nullptr);
    EXPECT_TRUE(day->selected);
    const kit::WidgetInfo* prev = f.widget(OPEN, "Previous page");
    ASSERT_NE(prev, nullptr);
    EXPECT_EQ(prev->role, kit::Role::Button);
    EXPECT_NE(f.widget(OPEN, "Next page"), nullptr);
    // January 2026 starts on a Thursday: the 1st stands in the column of the 8th, the fourth of
    // a week that starts on Monday the 5th, under "Th".
    const auto x = [&](int day) { return f.at(OPEN, fmt_cell(2026, 1, day)).rect.min.x; };
    EXPECT_FLOAT_EQ(x(1), x(8));
    EXPECT_LT(x(5), x(6));
    EXPECT_LT(x(6), x(7));
    EXPECT_LT(x(7), x(8));
    EXPECT_FLOAT_EQ(x(5), x(12));
    // The weekday names share the left edge of their columns: Monday the 5th under "Mo", Thursday
    // the 8th under "Th".
    EXPECT_FLOAT_EQ(x(5), f.widget(OPEN, "Mo")->rect.min.x);
    EXPECT_FLOAT_EQ(x(8), f.widget(OPEN, "Th")->rect.min.x);
    EXPECT_GE(f.at(OPEN, fmt_cell(2026, 1, 1)).rect.width(), 26.0f);
}

TEST(DatePickerFrames, PickingADayStoresItAndCloses) {
    DatePicker picker{.id = "r1", .precisions = {Precision::Year, Precision::Month, Precision::Day}};
    const DateRun r = date_run(picker, std::nullopt, [](const Frames& f) {
        return click(f.at(OPEN, "datePickerCell:2026-01-14:r1").rect.center());
    });
    EXPECT_EQ(r.value, ymd(2026, 1, 14));
    // Exactly one frame may report the change; a second report would make a caller handle one pick
    // twice.
    EXPECT_EQ(std::ranges::count(r.changed, true), 1);
    EXPECT_FALSE(r.frames.has(r.frames.last(), "datePickerPrev:r1")) << "closed after the pick";
}

TEST(DatePickerFrames, PrecisionsTitlesAndArrows) {
    // `present`, `absent` and `title` are checked in the last frame, after the clicks. An empty
    // title is not checked, and neither is a missing `picked`, so a case without one says nothing
    // about the value.
    struct Case {
        const char* name;
        std::vector<Precision> precisions;
        std::optional<PickedDate> value;
        std::vector<std::string> clicks;  // registry names, clicked in turn
        std::string title;
        std::vector<std::string> present, absent;
        std::optional<PickedDate> picked;
    };
    // Years come in blocks of twelve counted from 0. With no value the block is 2016 to 2027,
    // since 168 * 12 = 2016. Year 9999 falls in the block from 833 * 12 = 9996, whose title runs
    // on to 10007 although its cells end at 9999. Year 5 falls in the first block, 0 to 11, which
    // has nothing before it.
    const Case cases[] = {
        {"year_only_no_precision_row", {Precision::Year}, std::nullopt, {}, "2016\u20132027",
         {"datePickerCell:2026:r1", "datePickerCell:2016:r1", "datePickerCell:2027:r1"},
         {"datePickerPrecision:year:r1", "datePickerCell:2028:r1"}, std::nullopt},
        {"year_picked_without_month", {Precision::Year}, std::nullopt, {"datePickerCell:2024:r1"}, "", {}, {},
         PickedDate{2024, std::nullopt, std::nullopt}},
        {"month_value_opens_its_year", {Precision::Year, Precision::Month, Precision::Day},
         PickedDate{2024, 3, std::nullopt}, {}, "2024", {"datePickerCell:2024-03:r1", "datePickerCell:2024-12:r1"}, {},
         std::nullopt},
        {"only_days_opens_march", {Precision::Day}, PickedDate{2024, 3, std::nullopt}, {}, "March 2024",
         {"datePickerCell:2024-03-31:r1"}, {"datePickerPrecision:day:r1"}, std::nullopt},
        {"last_block_has_four_years", {Precision::Year}, PickedDate{9999, std::nullopt, std::nullopt},
         {"datePickerNext:r1"}, "9996\u201310007", {"datePickerCell:9996:r1", "datePickerCell:9999:r1"},
         {"datePickerCell:10000:r1"}, std::nullopt},
        {"first_block_previous_refused", {Precision::Year}, PickedDate{5, std::nullopt, std::nullopt},
         {"datePickerPrev:r1"}, "0000\u20130011", {"datePickerCell:0000:r1"}, {}, std::nullopt},
        {"month_arrows_stop_at_9999", {Precision::Month}, PickedDate{9999, 1, std::nullopt}, {"datePickerNext:r1"},
         "9999", {"datePickerCell:9999-12:r1"}, {}, std::nullopt},
        {"month_arrows_stop_at_0", {Precision::Month}, PickedDate{0, 1, std::nullopt}, {"datePickerPrev:r1"}, "0000",
         {"datePickerCell:0000-01:r1"}, {}, std::nullopt},
        {"day_back_into_december", {Precision::Day}, ymd(2024, 1, 5), {"datePickerPrev:r1"}, "December 2023",
         {"datePickerCell:2023-12-31:r1"}, {}, std::nullopt},
        {"day_arrows_stop_in_0000", {Precision::Day}, ymd(0, 1, 5), {"datePickerPrev:r1"}, "January 0000",
         {"datePickerCell:0000-01-01:r1"}, {}, std::nullopt},
        {"switching_precision_keeps_year", {Precision::Year, Precision::Month, Precision::Day}, ymd(2024, 3, 5),
         {"datePickerPrecision:month:r1"}, "2024", {"datePickerCell:2024-03:r1"}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatePicker picker{.id = "r1", .precisions = c.precisions};
        const DateRun r = date_run(picker, c.value, [&](const Frames& f) {
            // The whole list of clicks is made at once, before the first of them runs, so each
            // position comes from frame OPEN. A target that appears only after an earlier click
            // can't be used here.
            std::vector<Step> steps;
            // Every click aims at the frame that shows it: arrows and precision buttons keep their place.
            for (const std::string& name : c.clicks) append(steps, click(f.at(OPEN, name).rect.center()));
            return steps;
        });
        const std::size_t last = r.frames.last();
        if (!c.title.empty()) {
            EXPECT_NE(r.frames.widget(last, c.title), nullptr) << c.title;
        }
        for (const std::string& name : c.present) EXPECT_TRUE(r.frames.has(last, name)) << name;
        for (const std::string& name : c.absent) EXPECT_FALSE(r.frames.has(last, name)) << name;
        if (c.picked) {
            EXPECT_EQ(r.value, c.picked);
        }
    }
}

TEST(DatePickerFrames, DisabledCellsSelectedCellAndToday) {
    // The minimum is the 10th, so the 9th is the last disabled day and the 10th the first that can
    // be picked. `today` and the value are different days, so the 15th is selected because of the
    // value.
    DatePicker picker{.id = "r1", .min = ymd(2024, 3, 10), .today = ymd(2024, 3, 12), .precisions = {Precision::Day}};
    const DateRun r = date_run(picker, ymd(2024, 3, 15), [](const Frames& f) {
        // A click on a disabled day picks nothing.
        return click(f.at(OPEN, "datePickerCell:2024-03-09:r1").rect.center());
    });
    const Frames& f = r.frames;
    const kit::WidgetInfo* nine = f.widget(OPEN, "9");
    const kit::WidgetInfo* ten = f.widget(OPEN, "10");
    const kit::WidgetInfo* fifteen = f.widget(OPEN, "15");
    ASSERT_TRUE(nine && ten && fifteen);
    EXPECT_FALSE(nine->enabled);
    EXPECT_TRUE(ten->enabled);
    EXPECT_TRUE(fifteen->selected);
    EXPECT_FALSE(ten->selected);
    // The click on the 9th left the old value in place, and the next check makes sure that no
    // frame reported a change either.
    EXPECT_EQ(r.value, ymd(2024, 3, 15));
    EXPECT_EQ(std::ranges::count(r.changed, true), 0);
}

TEST(DatePickerFrames, EscapeIsTakenInItsFrameAndCloses) {
    DatePicker picker{.id = "r1", .precisions = {Precision::Day}};
    const DateRun r = date_run(picker, std::nullopt, [](const Frames&) {
        return std::vector<Step>{{{key(GLFW_KEY_ESCAPE)}}, {{key(GLFW_KEY_ESCAPE, false)}}};
    });
    // Guards the plain indexing below, which has no bounds check of its own.
    ASSERT_GE(r.escape.size(), OPEN + 3);
    EXPECT_TRUE(r.escape[OPEN + 1]) << "the frame of the key press";
    // The key's release is not reported as taken: the flag belongs to the frame of the press.
    EXPECT_FALSE(r.escape[OPEN + 2]);
    EXPECT_FALSE(r.frames.has(OPEN + 2, "datePickerPrev:r1")) << "closed";
}

// ---- album picker ----------------------------------------------------------------------

using album_picker::AlbumEntry;
using album_picker::AlbumPicker;
using catalog::model::AlbumId;

// `depth` is not worked out from `parent`; the caller has to keep the two in step, with 0 at the
// top level. `disabled` holds the reason as text, and leaving it empty makes the album selectable.
AlbumEntry entry(std::uint64_t id, std::string name, std::optional<std::uint64_t> parent, std::size_t depth,
                 bool folder = false, std::optional<std::string> disabled = {}) {
    AlbumEntry e;
    e.id = AlbumId{id};
    e.name = std::move(name);
    if (parent) e.parent = AlbumId{*parent};
    e.depth = depth;
    e.folder = folder;
    e.disabled = std::move(disabled);
    return e;
}

// Trips / 2024 / Italy / Rome (three folders deep), Trips / Arles, Archive; Apples (disabled),
// Alps, Antwerp at the top.
std::vector<AlbumEntry> library() {
    // The entries run depth first, each parent ahead of its children. The positions count too:
    // Alps is at index 7, and a test below inserts another album exactly there.
    return {entry(1, "Trips", std::nullopt, 0, true), entry(2, "2024", 1, 1, true), entry(3, "Italy", 2, 2, true),
            entry(4, "Rome", 3, 3),                   entry(5, "Arles", 1, 1),       entry(6, "Archive", std::nullopt, 0, true),
            entry(7, "Apples", std::nullopt, 0, false, "This album is the one being edited"),
            entry(8, "Alps", std::nullopt, 0),        entry(9, "Antwerp", std::nullopt, 0)};
}

// The vectors have one entry per frame. A frame in which the picker has no stored state gets a
// default `State`, which keeps the numbering intact.
struct AlbumRun {
    std::optional<AlbumId> value;
    std::vector<bool> changed, escape;
    std::vector<album_picker::State> states;
    Frames frames;
};

// The picker "p" over `entries`, opened as the date picker is; at frame `query_at` its search
// text becomes `query`.
AlbumRun album_run(std::vector<AlbumEntry> entries, std::optional<AlbumId> value, const std::string& query,
                   std::size_t query_at, const std::function<std::vector<Step>(const Frames&)>& more,
                   ThemeKind kind = ThemeKind::Charcoal) {
    AlbumRun r;
    r.value = value;
    kit::Context ctx;
    r.frames = run_parts(opening("albumPicker:p", more), ctx, kind, [&](Ui& ui, std::size_t step) {
        // The query is written before the picker is shown, so the results are drawn in this same
        // frame. It needs the stored state and is skipped without one. Callers that want no query
        // pass 99, a frame that their short scripts never reach.
        if (step == query_at)
            if (auto* s = ui.ctx().get_temp<album_picker::State>(album_picker::state_id("p"))) s->query = query;
        AlbumPicker p{.id = "p", .value = &r.value, .entries = entries, .width = 220};
        r.changed.push_back(p.show(ui).changed());
        r.escape.push_back(widgets::escape_taken(ui.ctx()));
        // Read after `show`, so it holds what the picker did with this frame's input, such as
        // asking for the focus.
        const auto* s = ui.ctx().get_temp<album_picker::State>(album_picker::state_id("p"));
        r.states.push_back(s ? *s : album_picker::State{});
    });
    return r;
}

TEST(AlbumPickerFrames, OpensOnTheValueWithItsFoldersExpanded) {
    const AlbumRun r = album_run(library(), AlbumId{4}, "", 99, [](const Frames&) { return std::vector<Step>{}; });
    const Frames& f = r.frames;
    // Frame 0 comes before the click, so this is the closed button.
    EXPECT_NE(f.widget(0, "Trips / 2024 / Italy / Rome"), nullptr) << "the button shows the path";
    for (const char* folder : {"albumPickerFolder:1:p", "albumPickerFolder:2:p", "albumPickerFolder:3:p"})
        EXPECT_TRUE(f.has(OPEN, folder)) << folder;
    EXPECT_TRUE(f.has(OPEN, "albumPickerItem:4:p"));
    EXPECT_TRUE(f.has(OPEN, "albumPickerSearch:p"));
    for (const char* name : {"Trips", "2024", "Italy"}) {
        const kit::WidgetInfo* w = f.widget(OPEN, name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->role, kit::Role::CollapsingHeader);
        EXPECT_TRUE(w->selected) << name << " is open";
    }
    const kit::WidgetInfo* rome = f.widget(OPEN, "Rome");
    ASSERT_NE(rome, nullptr);
    EXPECT_TRUE(rome->selected);
    // Rome has depth 3 and Arles depth 1.
    EXPECT_GT(f.at(OPEN, "albumPickerItem:4:p").rect.min.x, f.at(OPEN, "albumPickerItem:5:p").rect.min.x)
        << "indented by depth";
}

TEST(AlbumPickerFrames, AFolderValueOrAMissingAlbumAsksToChoose) {
    // Three values that name no album to show: a folder, an id that isn't in the list, and none at
    // all. The button has to ask for a choice in each case.
    for (std::optional<AlbumId> value : {std::optional(AlbumId{2}), std::optional(AlbumId{77}), std::optional<AlbumId>()}) {
        const AlbumRun r = album_run(library(), value, "", 99, [](const Frames&) { return std::vector<Step>{}; });
        EXPECT_NE(r.frames.widget(0, "Choose an album\u2026"), nullptr);
    }
}

TEST(AlbumPickerFrames, KeysWalkTheSelectableResults) {
    // "a" finds Arles, Apples (disabled), Alps and Antwerp, whose names begin with it, then
    // Trips / 2024 / Italy / Rome, whose path holds it.
    struct Case {
        const char* name;
        std::string query;
        std::vector<int> keys;
        std::optional<AlbumId> picked;
        bool refocus;
    };
    // For "a" the selectable results are, in order, Arles (5), Alps (8), Antwerp (9) and Rome (4).
    // One Down goes from 5 to 8, passing over Apples (7). Five go 8, 9, 4 and then stay on 4. Down
    // followed by two Ups goes 8, 5 and stays on 5. "apples" finds just the disabled album, so
    // Return has nothing to take.
    const Case cases[] = {
        {"enter_takes_the_first", "a", {GLFW_KEY_ENTER}, AlbumId{5}, false},
        {"down_skips_the_disabled", "a", {GLFW_KEY_DOWN, GLFW_KEY_ENTER}, AlbumId{8}, false},
        {"down_stops_at_the_last", "a", {GLFW_KEY_DOWN, GLFW_KEY_DOWN, GLFW_KEY_DOWN, GLFW_KEY_DOWN, GLFW_KEY_DOWN, GLFW_KEY_ENTER},
         AlbumId{4}, false},
        {"up_stops_at_the_first", "a", {GLFW_KEY_DOWN, GLFW_KEY_UP, GLFW_KEY_UP, GLFW_KEY_ENTER}, AlbumId{5}, false},
        {"no_selectable_result_refocuses", "apples", {GLFW_KEY_ENTER}, std::nullopt, true},
        {"no_result_refocuses", "paris", {GLFW_KEY_ENTER}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AlbumRun r = album_run(library(), std::nullopt, c.query, OPEN + 1, [&](const Frames&) {
            // The empty step is the frame in which the query is set, so the results are there
            // before the first key. A last empty step follows the keys.
            std::vector<Step> steps{{{}}};
            for (int k : c.keys) steps.push_back({{key(k)}});
            steps.push_back({{}});
            return steps;
        });
        EXPECT_EQ(r.value, c.picked);
        if (c.picked) {
            EXPECT_EQ(std::ranges::count(r.changed, true), 1);
        }
        // The frame of the last key asked for the field's focus when nothing was picked.
        const std::size_t enter_frame = OPEN + 1 + c.keys.size();
        // The empty step is frame OPEN + 1 and the first key OPEN + 2, so with a single key this
        // looks at frame 6. In these cases the last key is Return.
        if (c.refocus) {
            EXPECT_TRUE(r.states.at(enter_frame).focus);
        }
    }
}

TEST(AlbumPickerFrames, ResultsShowPathsAndDisabledReasons) {
    const AlbumRun r = album_run(library(), std::nullopt, "ap", OPEN + 1, [](const Frames&) { return std::vector<Step>{{{}}}; });
    const std::size_t shown = OPEN + 1;
    const kit::WidgetInfo* apples = r.frames.widget(shown, "Apples");
    ASSERT_NE(apples, nullptr);
    // A disabled album is still listed among the results; it just can't be chosen.
    EXPECT_FALSE(apples->enabled);
    EXPECT_FALSE(r.frames.has(shown, "albumPickerFolder:1:p")) << "results, not the tree";
    // Both words have to be found in the path, in any order and inside a longer name: "24" is part
    // of "2024", which comes before "Rome".
    const AlbumRun rome = album_run(library(), std::nullopt, "rome 24", OPEN + 1, [](const Frames&) { return std::vector<Step>{{{}}}; });
    EXPECT_NE(rome.frames.widget(shown, "Trips / 2024 / Italy / Rome"), nullptr);
    const AlbumRun none = album_run(library(), std::nullopt, "paris", OPEN + 1, [](const Frames&) { return std::vector<Step>{{{}}}; });
    EXPECT_NE(none.frames.widget(shown, "No albums match"), nullptr);
    const AlbumRun spaces = album_run(library(), std::nullopt, "   ", OPEN + 1, [](const Frames&) { return std::vector<Step>{{{}}}; });
    EXPECT_TRUE(spaces.frames.has(shown, "albumPickerFolder:1:p")) << "spaces only: the tree";
}

TEST(AlbumPickerFrames, FoldersToggleAndPicksClose) {
    const AlbumRun r = album_run(library(), std::nullopt, "", 99, [](const Frames& f) {
        // With no value nothing is expanded, so the row of Trips is clicked while its children are
        // still hidden.
        std::vector<Step> steps = click(f.at(OPEN, "albumPickerFolder:1:p").rect.center());
        return steps;
    });
    const std::size_t after = r.frames.last();
    EXPECT_TRUE(r.frames.has(after, "albumPickerFolder:2:p")) << "Trips opened";
    EXPECT_TRUE(r.frames.has(after, "albumPickerItem:5:p"));
    EXPECT_FALSE(r.frames.has(after, "albumPickerItem:4:p")) << "2024 stays closed";
    // The request for focus may last for a single frame, so the frames after the popup opened are
    // searched for it instead of looking at the last one.
    EXPECT_TRUE(std::any_of(r.states.begin() + OPEN + 1, r.states.end(), [](const auto& s) { return s.focus; }))
        << "a folder click gives the field the keyboard";

    const AlbumRun pick = album_run(library(), std::nullopt, "", 99, [](const Frames& f) {
        return click(f.at(OPEN, "albumPickerItem:8:p").rect.center());
    });
    EXPECT_EQ(pick.value, AlbumId{8});
    EXPECT_FALSE(pick.frames.has(pick.frames.last(), "albumPickerSearch:p")) << "closed";

    // A library with a folder and no album counts as empty.
    const AlbumRun empty = album_run({entry(1, "Only a folder", std::nullopt, 0, true)}, std::nullopt, "", 99,
                                     [](const Frames&) { return std::vector<Step>{}; });
    EXPECT_NE(empty.frames.widget(OPEN, "No albums yet"), nullptr);
}

// An album made while a row is held down comes above it: the release over the row that took
// its place picks nothing.
TEST(AlbumPickerFrames, APressStaysWithItsAlbumWhenOneComesAbove) {
    std::optional<AlbumId> value;
    std::vector<AlbumEntry> entries = library();
    // Shared by the two parts: the position found for the press is used again for the release,
    // however the rows have moved by then.
    kit::Pos2 at;
    kit::Context ctx;
    // This part ends with the button still held down; the release comes from the part added below.
    std::vector<Part> parts = opening("albumPicker:p", [&](const Frames& f) {
        at = f.at(OPEN, "albumPickerItem:8:p").rect.center();
        return std::vector<Step>{{{move(at.x, at.y)}}, {{press(at.x, at.y)}}};
    });
    parts.push_back([&](const Frames&) {
        // Index 7 is where Alps stands, so Abbey takes its row and moves it down by one. The
        // drawing reads `entries` through a reference, so the next frame already shows the new
        // list. That empty frame comes before the release, which therefore happens over the new
        // row.
        entries.insert(entries.begin() + 7, entry(10, "Abbey", std::nullopt, 0));
        return std::vector<Step>{{{}}, {{release(at.x, at.y)}}, {{}}};
    });
    const Frames f = run_parts(parts, ctx, ThemeKind::Charcoal, [&](Ui& ui, std::size_t) {
        AlbumPicker p{.id = "p", .value = &value, .entries = entries, .width = 220};
        (void)p.show(ui);
    });
    // Neither the pressed album nor the one now under the pointer may be picked.
    EXPECT_EQ(value, std::nullopt);
    ASSERT_TRUE(f.has(f.last(), "albumPickerItem:10:p"));
    EXPECT_TRUE(f.at(f.last(), "albumPickerItem:10:p").rect.contains(at)) << "the new album came under the pointer";
}

TEST(AlbumPickerFrames, EscapeIsTakenInItsFrame) {
    const AlbumRun r = album_run(library(), std::nullopt, "", 99, [](const Frames&) {
        return std::vector<Step>{{{key(GLFW_KEY_ESCAPE)}}, {{key(GLFW_KEY_ESCAPE, false)}}};
    });
    // The press is the first step after OPEN and the release the second, as in the date picker's
    // test.
    EXPECT_TRUE(r.escape.at(OPEN + 1));
    EXPECT_FALSE(r.escape.at(OPEN + 2));
    EXPECT_FALSE(r.frames.has(OPEN + 2, "albumPickerSearch:p"));
}

// ---- credits ---------------------------------------------------------------------------

credits::CreditsData credits_data() {
    credits::CreditsData d;
    const auto add = [&](std::string user, std::uint64_t prs, std::uint64_t commits, std::string first,
                         std::optional<std::string> display) {
        credits::Contributor c;
        c.username = std::move(user);
        c.merged_prs = prs;
        c.commits = commits;
        // The line counts follow from the commits, so the contributors differ in them as well: 120
        // commits give 14,400 lines added and 5,400 deleted.
        c.lines_added = commits * 120;
        c.lines_deleted = commits * 45;
        c.first_commit = std::move(first);
        c.display_name = std::move(display);
        d.contributors.push_back(std::move(c));
    };
    // The data holds the awkward cases: brook and dee tie at 9 merged PRs, brook has no display
    // name, and cyd has no first commit date.
    add("ada", 3, 120, "2024-02-01T10:00:00Z", "Ada L.");
    add("brook", 9, 40, "2023-06-11T08:00:00Z", std::nullopt);
    add("cyd", 1, 1500, "", "Cyd");
    add("dee", 9, 12, "2025-01-30T18:30:00Z", "Dee");
    d.models = {{"Maker A", "Coder", "2", 1200, 90000, 12000}, {"Maker B", "Helper", "", 300, 8000, 700}};
    // On purpose not the sum of the rows, which is 120 + 40 + 1500 + 12 = 1672. The heading must
    // show this number. It is also below the first model's 1200, which matters for the shares.
    d.total_commits = 1000;
    d.profile_prefix = "https://code.example.invalid/";
    return d;
}

TEST(CreditsFrames, SortMenuHeadersAndLinks) {
    const credits::CreditsData data = credits_data();
    std::vector<std::string> opened;
    // One view per frame, read after the drawing, so `views` and the registries share their
    // numbering.
    std::vector<credits::View> views;
    // Each part looks at the last frame drawn before it (`shown`) and clicks what it drew.
    const auto shown = [](const Frames& f) { return f.registries.size() - 1; };
    // A missing widget is reported and gives no steps. The script then goes on with the next part,
    // so one missing widget doesn't end the test at once.
    const auto clicked = [](const kit::WidgetInfo* w, std::string_view what) {
        if (!w) ADD_FAILURE() << what << " is not drawn";
        return w ? click(w->rect.center()) : std::vector<Step>{};
    };
    // The role is needed because the sort menu can hold the same text as a header.
    const auto header = [&](const Frames& f, std::string_view text) {
        return clicked(f.widget(shown(f), text, kit::Role::Button), text);
    };
    kit::Context ctx;
    // The expectations stand inside the parts because each has to look at the window between two
    // clicks. A part sees the result of the click before it: the last step of `click` is an empty
    // frame that draws the change.
    const std::vector<Part> parts = {
        [](const Frames&) { return std::vector<Step>{{{}}}; },
        // The grab bag first: every name, earliest first commit first, no date last. Then to the table.
        [&](const Frames& f) {
            EXPECT_EQ(views.at(0), credits::View{});
            // By first commit the order is brook (2023), ada (2024), dee (2025), then cyd without
            // a date. The names run from left to right here, so x is compared; in the table it is
            // y.
            EXPECT_LT(f.widget(0, "@brook")->rect.min.x, f.widget(0, "@ada")->rect.min.x);
            EXPECT_LT(f.widget(0, "@dee")->rect.min.x, f.widget(0, "@cyd")->rect.min.x);
            EXPECT_NE(f.widget(0, "4 contributors \u00b7 1,000 commits"), nullptr);
            return click(f.at(0, "button:creditsTable").rect.center());
        },
        // "Merged PRs" from the sort menu, then the "Commits" header twice, then "Name".
        [&](const Frames& f) {
            const std::size_t table = shown(f);
            EXPECT_NE(f.widget(table, "Commits"), nullptr) << "the table's header";
            // The box is labelled with the current sort, which is still the one the view starts
            // with.
            return clicked(f.widget(table, "First commit", kit::Role::ComboBox), "the sort menu's box");
        },
        [&](const Frames& f) {
            return clicked(f.widget(shown(f), "Merged PRs", kit::Role::Selectable), "the sort menu's Merged PRs");
        },
        [&](const Frames& f) {
            const std::size_t n = shown(f);
            EXPECT_EQ(views.at(n).sort, credits::CreditColumn::MergedPrs);
            EXPECT_FALSE(views.at(n).ascending) << "counts: largest first";
            // Equal PR counts (brook, dee) stay in name order.
            EXPECT_LT(f.widget(n, "@brook")->rect.min.y, f.widget(n, "@dee")->rect.min.y);
            EXPECT_LT(f.widget(n, "@dee")->rect.min.y, f.widget(n, "@ada")->rect.min.y);
            return header(f, "Commits");
        },
        [&](const Frames& f) {
            EXPECT_EQ(views.at(shown(f)).sort, credits::CreditColumn::Commits);
            EXPECT_FALSE(views.at(shown(f)).ascending);
            return header(f, "Commits");
        },
        [&](const Frames& f) {
            EXPECT_TRUE(views.at(shown(f)).ascending) << "the active header again reverses";
            return header(f, "First");
        },
        [&](const Frames& f) {
            EXPECT_EQ(views.at(shown(f)).sort, credits::CreditColumn::FirstCommit);
            // Dates start with the earliest, while the counts above started with the largest.
            EXPECT_TRUE(views.at(shown(f)).ascending);
            return clicked(f.widget(shown(f), "@dee"), "@dee");
        },
    };
    run_parts(parts, ctx, ThemeKind::Charcoal, [&](Ui& ui, std::size_t) {
        credits::contributors_ui(ui, data, [&](std::string_view link) { opened.emplace_back(link); });
        // Dereferenced unchecked, so it must follow `contributors_ui`, which has to have stored
        // the view by then.
        views.push_back(*ui.ctx().get_temp<credits::View>(credits::view_id()));
    });
    // The clicks on headers and menus opened nothing; the one link is the prefix followed by the
    // user name.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://code.example.invalid/dee"}));
}

TEST(CreditsFrames, EmptyDataAndModelShares) {
    kit::Context ctx;
    const Frames f = run({{{}}}, ctx, ThemeKind::Charcoal, [&](Ui& ui, std::size_t) {
        // Without contributors a message takes the place of the list. The link callback is empty,
        // and no step clicks anything.
        credits::contributors_ui(ui, credits::CreditsData{}, {});
        credits::models_ui(ui, credits_data());
    });
    EXPECT_NE(f.widget(0, "No contributor data was built into this copy."), nullptr);
    // The stated total of 1000 is less than the first model's 1200, so 1200 becomes the whole:
    // 1200 / 1200 is 100 % and 300 / 1200 is 25 %.
    EXPECT_NE(f.widget(0, "100.0%"), nullptr) << "the largest row raises the total";
    EXPECT_NE(f.widget(0, "25.0%"), nullptr);
    // The deleted lines carry a real minus sign, U+2212, and not a hyphen.
    EXPECT_NE(f.widget(0, "+90,000 / \u221212,000"), nullptr);
}

// ---- the gallery -----------------------------------------------------------------------

struct GalleryCase {
    // Part of the reference picture's file name and of the test's name, so it has to keep to
    // letters, digits and underscores.
    const char* name;
    ThemeKind kind;
};

class PickerGallery : public ::testing::TestWithParam<GalleryCase> {};

// Puts the frames in one row, in the order given. Each must be at least WIDTH by HEIGHT, which
// isn't checked here.
zorva_test::Rgba8Picture side_by_side(const std::vector<raster::Rgba8Image>& frames) {
    const std::size_t n = frames.size();
    zorva_test::Rgba8Picture got{n * WIDTH, HEIGHT, std::vector<std::uint8_t>(n * WIDTH * HEIGHT * 4)};
    for (std::size_t f = 0; f < n; ++f)
        for (std::size_t y = 0; y < HEIGHT; ++y)
            for (std::size_t x = 0; x < WIDTH; ++x) {
                const raster::Rgba8& px = frames[f].at(x, y);
                // A row of the result is `n * WIDTH` pixels long. With five frames, the first
                // pixel of row 1 in frame 2 is at 1 * 2800 + 2 * 560 = 3920, which is byte 15680.
                std::uint8_t* o = &got.rgba[(y * n * WIDTH + f * WIDTH + x) * 4];
                // The alpha is written as opaque, so the frames' own alpha has no part in the
                // comparison.
                o[0] = px.r, o[1] = px.g, o[2] = px.b, o[3] = 255;
            }
    return got;
}

TEST_P(PickerGallery, MatchesItsReference) {
    const GalleryCase& c = GetParam();
    std::vector<raster::Rgba8Image> shots;
    // The album picker open on Rome.
    {
        // The step's last value asks for a picture. The two empty steps added to each script don't
        // ask for one, so `back()` below is this frame.
        const AlbumRun r = album_run(library(), AlbumId{4}, "", 99, [](const Frames&) { return std::vector<Step>{{{}, 0.5, true}}; },
                                     c.kind);
        ASSERT_FALSE(r.frames.pictures.empty());
        shots.push_back(r.frames.pictures.back());
    }
    // The date picker by days (today marked, a day selected, days before the minimum disabled),
    // by months and by years.
    for (Precision p : {Precision::Day, Precision::Month, Precision::Year}) {
        DatePicker picker{.id = "r1", .min = ymd(2024, 3, 10), .today = ymd(2024, 3, 12),
                          .precisions = {Precision::Year, Precision::Month, Precision::Day}};
        // The value's own precision decides the page that opens: a date without a day opens the
        // months, one without a month the years. No click on the precision buttons is needed.
        const std::optional<PickedDate> value = p == Precision::Day     ? std::optional(ymd(2024, 3, 15))
                                                : p == Precision::Month ? std::optional(PickedDate{2024, 3, std::nullopt})
                                                                        : std::optional(PickedDate{2024, std::nullopt, std::nullopt});
        const DateRun r = date_run(picker, value, [](const Frames&) { return std::vector<Step>{{{}, 0.5, true}}; }, c.kind);
        ASSERT_FALSE(r.frames.pictures.empty());
        shots.push_back(r.frames.pictures.back());
    }
    // The credits table.
    {
        const credits::CreditsData data = credits_data();
        kit::Context ctx;
        const auto draw = [&](Ui& ui, std::size_t) {
            ui.set_spacing({8, 6});
            credits::contributors_ui(ui, data, {});
            credits::models_ui(ui, data);
        };
        // Characters the first atlas lacks ("−", "Δ") are baked a second later.
        const Frames f = run_parts({[](const Frames&) { return std::vector<Step>{{{}}}; },
                                    [](const Frames& first) {
                                        std::vector<Step> steps = click(first.at(0, "button:creditsTable").rect.center());
                                        // Moves the pointer away from the button it has just
                                        // clicked, so that no hover look gets into the picture.
                                        steps.push_back({{move(1, 1)}});
                                        // Lets that second pass before the next step takes the
                                        // picture.
                                        steps.push_back({{}, 1.2});
                                        steps.push_back({{}, 1.3, true});
                                        return steps;
                                    }},
                                   ctx, c.kind, draw);
        ASSERT_FALSE(f.pictures.empty());
        shots.push_back(f.pictures.back());
    }
    // One reference holds five frames side by side, 2800 by 480 pixels. Adding a shot or changing
    // the order changes the whole picture, and so needs new references for both themes.
    zorva_test::expect_matches_reference(
        std::filesystem::path(ZORVA_TEST_DIR) / "data" / (std::string("pickers-") + c.name + ".png"), side_by_side(shots));
}

INSTANTIATE_TEST_SUITE_P(Themes, PickerGallery,
                         ::testing::Values(GalleryCase{"charcoal", ThemeKind::Charcoal}, GalleryCase{"paper", ThemeKind::Paper}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorva::ui::pickers_window_test
