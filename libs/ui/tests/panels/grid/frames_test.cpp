// The grid drawn by the application in a GUI context without a window, driven by
// synthetic pointer input on the widgets it registers.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/panels/grid/grid.h"
#include "fixtures/gui_frames.h"
#include "fixtures/sent.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using nlohmann::json;

// Frames 1/60 s apart, or further apart after a wait.
class GridGui {
public:
    // Time moves on before the frame is drawn, so the first frame is at 1/60 s and no two frames
    // share a time. The events are delivered together within this one frame; a gesture that has to
    // be seen over several frames needs several calls.
    void frame(ZorvaApp& app, std::vector<shell::Event> events = {}) {
        time_ += 1.0 / 60;
        frames_.frame(app, time_, std::move(events));
    }
    // Draws nothing: the gap shows in the time of the next frame. After wait(1) that frame comes 1
    // + 1/60 s after the last one, which separates two clicks that would otherwise count as a
    // double click.
    void wait(double seconds) { time_ += seconds; }

private:
    testing_support::Gui frames_{1200, 800};
    double time_ = 0;
};

using testing_support::Sent;
using Answer = std::expected<json, CommandError>;

// Photos 1 … n, six a day, shown oldest first in days, recorded commands.
struct Fixture {
    // Declared before `app`, so it is built first and destroyed after the application that is
    // drawn in it.
    GridGui gui;
    ZorvaApp app;
    std::vector<Sent> sent;
    // Answers standing for commands whose features are not built yet.
    std::map<std::string, Answer, std::less<>> answers;

    // The lambda builds the whole session before `app` exists, as the application takes it over by
    // move. `tweak` is called once for each photo and only during construction, so it may be a
    // temporary or capture locals by reference.
    explicit Fixture(std::uint64_t n, state::ViewMode mode = state::ViewMode::SquareGrid,
                     const std::function<void(zm::Photo&)>& tweak = {})
        : app([n, &tweak] {
              engine::Session s;
              for (std::uint64_t id = 1; id <= n; ++id) {
                  auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/nowhere/" + std::to_string(id)),
                                             std::to_string(id) + ".jpg", "JPG", 600, 400, "2026-01-02T03:04:05");
                  // Integer division puts six ids on a day: 1 to 6 give 2026-03-01, 7 to 12 give
                  // 2026-03-02, and 14 gives 2026-03-03. The minute equals the id up to 59, so in
                  // a small library the capture order is the id order and a test can read a row's
                  // photos off their numbers.
                  p.captured = fmt::format("2026-03-{:02}T10:{:02}:00", 1 + (id - 1) / 6, id % 60);
                  // Runs after the defaults are set and before the photo is added to the catalog,
                  // so a test can overrule them, for instance by clearing the capture date.
                  if (tweak) tweak(p);
                  (void)s.library.catalog.apply(catalog::ops::AddPhoto{p});
              }
              s.library.view.sort.key = catalog::query::SortKey::CaptureDate;
              s.library.view.sort.ascending = true;
              s.library.view.sort.group = catalog::dates::GroupBy::Day;
              return ZorvaApp(std::move(s), Services{});
          }()) {
        app.state().view = mode;
        app.state().thumb_size = 160;
        app.state().right = state::RightPanel::None;  // the grid has the window's width
        // Both callbacks keep `this`, so a fixture has to stay where it was built: in a copy they
        // would still write to the first one's `sent`. They are installed in the constructor's
        // body, when `sent` and `answers` exist already.
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.push_back({std::string(id), params}); });
        // The table is searched at the time of the command, so a test may add an answer after
        // construction. Without an entry the command is left to the application, which is why
        // clicks in these tests still change the real selection.
        testing_support::answer_commands(app, [this](std::string_view id, const json&) -> std::optional<Answer> {
            if (const auto it = answers.find(id); it != answers.end()) return it->second;
            return std::nullopt;
        });
        // The frames fill the widget registry, so a test can look up a cell right after
        // construction.
        gui.frame(app);
        gui.frame(app);
    }

    // Returns a copy, which stays valid while later frames register their widgets anew; look the
    // widget up again after scrolling, as its position is that of the last frame. An absent name
    // throws and so fails the test with the name in the message; ask has() first where absence is
    // a legal outcome.
    NamedRect widget(const std::string& name) const {
        for (const auto& w : app.control_state().widget_registry)
            if (w.name == name) return w;
        throw std::runtime_error("no widget " + name);
    }
    // The registry tells what was last drawn, so after a change of state a frame has to be drawn
    // before the answer means anything.
    bool has(const std::string& name) const {
        return std::any_of(app.control_state().widget_registry.begin(), app.control_state().widget_registry.end(),
                           [&](const NamedRect& w) { return w.name == name; });
    }

    // Aims at the middle of the widget and puts move, press and release in a single frame. Two
    // calls without a wait between them are 1/60 s apart and so make a double click.
    void click(const std::string& name, shell::Modifiers m = {}) {
        const NamedRect w = widget(name);
        const float x = w.x + w.width / 2, y = w.y + w.height / 2;
        gui.frame(app, {shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::primary, true, m},
                        shell::PointerButton{x, y, shell::Button::primary, false, m}});
    }
    // Leaves the button held. The press has a frame of its own and the pointer then travels in two
    // steps to 60 right and 40 down of the middle, so the movement is seen as a drag; a test that
    // needs the drop sends the release itself.
    void drag(const std::string& name) {
        const NamedRect w = widget(name);
        const float x = w.x + w.width / 2, y = w.y + w.height / 2;
        gui.frame(app, {shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::primary, true, {}}});
        gui.frame(app, {shell::PointerMoved{x + 30, y + 20}});
        gui.frame(app, {shell::PointerMoved{x + 60, y + 40}});
    }
    // Keeps the order of the selection instead of sorting it, so the tests also check in which
    // order photos were added.
    std::vector<std::uint64_t> selection() const {
        std::vector<std::uint64_t> out;
        for (auto id : app.session().library.view.selection) out.push_back(id.value);
        return out;
    }
    std::optional<std::uint64_t> active() const {
        return app.session().library.view.active ? std::optional(app.session().library.view.active->value) : std::nullopt;
    }
};

shell::Modifiers shift() {
    shell::Modifiers m;
    m.shift = true;
    return m;
}
shell::Modifiers ctrl() {
    shell::Modifiers m;
    // Both flags are set, so the click means the same whether the shortcut modifier is Ctrl or
    // Command.
    m.ctrl = m.command = true;
    return m;
}
shell::Modifiers shift_ctrl() {
    shell::Modifiers m = ctrl();
    m.shift = true;
    return m;
}

TEST(GridFrames, ClicksOnCellsAndHeaders) {
    // Fourteen photos make three days: 1 to 6, 7 to 12, 13 and 14. The selection is compared in
    // order: a shift-ctrl click from 9 to 7 keeps 9 in front and appends 7 and 8 in view order.
    // Clicking a header makes the group's first photo active when it replaces the selection (7)
    // and its last when it adds to it (14).
    const struct {
        const char* name;
        std::vector<std::pair<std::string, shell::Modifiers>> clicks;
        std::vector<std::uint64_t> selection;
        std::optional<std::uint64_t> active;
    } cases[] = {
        {"click_replaces", {{"thumb:3", {}}, {"thumb:5", {}}}, {5}, 5},
        {"ctrl_click_toggles", {{"thumb:3", {}}, {"thumb:5", ctrl()}, {"thumb:3", ctrl()}}, {5}, 5},
        {"shift_click_extends_in_view_order", {{"thumb:2", {}}, {"thumb:9", shift()}}, {2, 3, 4, 5, 6, 7, 8, 9}, 9},
        {"shift_ctrl_click_is_a_range", {{"thumb:9", {}}, {"thumb:7", shift_ctrl()}}, {9, 7, 8}, 7},
        {"header_click_replaces_with_the_group", {{"thumb:1", {}}, {"group:2026-03-02", {}}},
         {7, 8, 9, 10, 11, 12}, 7},
        {"shift_click_on_a_header_adds_the_group", {{"thumb:1", {}}, {"group:2026-03-03", shift()}},
         {1, 13, 14}, 14},
        {"ctrl_click_on_a_header_adds_the_group", {{"thumb:1", {}}, {"group:2026-03-03", ctrl()}}, {1, 13, 14}, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(14);
        for (const auto& [name, mods] : c.clicks) {
            f.click(name, mods);
            f.gui.wait(1);  // no double click
        }
        EXPECT_EQ(f.selection(), c.selection);
        EXPECT_EQ(f.active(), c.active);
    }
}

TEST(GridFrames, DoubleClickOpensTheLoupe) {
    Fixture f(8);
    f.click("thumb:4");
    f.click("thumb:4");
    // Guards the index size() - 2 below as well: the first click's command and the two that open
    // the loupe make at least three.
    ASSERT_GE(f.sent.size(), 3u);
    EXPECT_EQ(f.sent[0].id, "library.select");
    EXPECT_EQ(f.sent[0].params, (json{{"ids", {4}}, {"mode", "replace"}}));
    // The last two commands are read from the end, so a command that the second click sends as an
    // ordinary click may stand before them. The select that goes with the loupe carries no mode,
    // unlike the one of a single click.
    const Sent& select = f.sent[f.sent.size() - 2];
    EXPECT_EQ(select.id, "library.select");
    EXPECT_EQ(select.params, (json{{"ids", {4}}}));
    EXPECT_EQ(f.sent.back().id, "view.detail");
    EXPECT_EQ(f.sent.back().params, json::object());
}

TEST(GridFrames, DraggingAnUnselectedPhotoSelectsItFirst) {
    Fixture f(8);
    f.click("thumb:2");
    f.gui.wait(1);
    // Photo 5 is not in the selection {2}, so the drag has to make it the selection first;
    // otherwise it would carry photo 2 instead of the one under the pointer.
    f.drag("thumb:5");
    EXPECT_EQ(f.selection(), (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(f.app.state().runtime.library.dragged, (std::vector<std::uint64_t>{5}));
    // The badge follows the pointer while the button is held; a release ends the drag.
    EXPECT_TRUE(f.has("dragPhotos"));
    const NamedRect thumb = f.widget("thumb:5");
    f.gui.frame(f.app, {shell::PointerButton{thumb.x + 60, thumb.y + 40, shell::Button::primary, false, {}}});
    EXPECT_TRUE(f.app.state().runtime.library.dragged.empty());
    f.gui.frame(f.app);
    EXPECT_FALSE(f.has("dragPhotos"));
    // A selected photo keeps the selection.
    Fixture g(8);
    g.click("thumb:2");
    g.gui.wait(1);
    g.click("thumb:3", shift());
    g.gui.wait(1);
    // The clicks that made the selection {2, 3} sent commands of their own. They are dropped here,
    // so that an empty `sent` after the drag shows that dragging photo 3 did not select again.
    g.sent.clear();
    g.drag("thumb:3");
    EXPECT_TRUE(g.sent.empty());
    EXPECT_EQ(g.app.state().runtime.library.dragged, (std::vector<std::uint64_t>{2, 3}));
}

TEST(GridFrames, KeywordPainterPaintsWithoutSelecting) {
    Fixture f(6, state::ViewMode::SquareGrid, [](zm::Photo& p) {
        // Photo 3 has the keyword in another spelling, which shows that the painter compares
        // without regard to case.
        if (p.id == zm::PhotoId{3}) p.meta.keywords = {"travel", "sKY"};
    });
    f.click("thumb:1");
    f.gui.wait(1);
    f.app.state().runtime.library.keyword_painter = "Sky";
    // The same click adds the keyword or takes it away depending on the photo: 2 lacks it and gets
    // addKeywords, 3 has "sKY" and gets removeKeywords. Both send the painter's own spelling,
    // "Sky".
    for (const auto& [cell, key, id] : {std::tuple{"thumb:2", "addKeywords", 2}, std::tuple{"thumb:3", "removeKeywords", 3}}) {
        SCOPED_TRACE(cell);
        f.sent.clear();
        f.click(cell);
        f.gui.wait(1);
        ASSERT_EQ(f.sent.size(), 1u);
        EXPECT_EQ(f.sent[0].id, "photo.setMeta");
        EXPECT_EQ(f.sent[0].params, (json{{"ids", {id}}, {key, {"Sky"}}}));
        EXPECT_EQ(f.selection(), (std::vector<std::uint64_t>{1}));
    }
}

TEST(GridFrames, SelectionAcrossFilterChanges) {
    Fixture f(14);
    f.click("thumb:2");
    f.gui.wait(1);
    f.click("thumb:4", shift());
    f.gui.wait(1);
    ASSERT_EQ(f.selection(), (std::vector<std::uint64_t>{2, 3, 4}));
    // A filter hides photos 1 … 4: the selection stays, hidden photos included.
    f.app.session().library.view.filter.only = {zm::PhotoId{5}, zm::PhotoId{6}, zm::PhotoId{7}, zm::PhotoId{8}};
    f.gui.frame(f.app);
    f.gui.frame(f.app);
    EXPECT_EQ(f.selection(), (std::vector<std::uint64_t>{2, 3, 4}));
    // Hidden photos are gone from the drawn cells though they remain in the selection, so neither
    // of the two can be derived from the other.
    EXPECT_FALSE(f.has("thumb:2"));
    // A shift-click whose anchor (the active photo 4) is filtered out selects the target alone.
    f.click("thumb:7", shift());
    // No range can run from a photo that is not in the visible list: 2, 3 and 4 are dropped, and 7
    // becomes the active photo and with it the anchor of the next range.
    EXPECT_EQ(f.selection(), (std::vector<std::uint64_t>{7}));
    EXPECT_EQ(f.active(), 7u);
}

TEST(GridFrames, OnlyRowsNearTheScreenAreVisited) {
    // A grid that went through the whole list in a frame would exceed the limit of 400 below 250
    // times over.
    Fixture f(100'000);
    f.gui.frame(f.app);
    const std::size_t visited = f.app.panel_state().browse.grid_visited;
    EXPECT_GT(visited, 0u);
    EXPECT_LT(visited, 400u);
    // Written straight into the panel's state, as a position far down the list: the limit must not
    // depend on how many rows lie above the screen.
    f.app.panel_state().browse.grid_scroll = 2e6;
    f.gui.frame(f.app);
    EXPECT_GT(f.app.panel_state().browse.grid_visited, 0u);
    EXPECT_LT(f.app.panel_state().browse.grid_visited, 400u);
    // UI inspection reports the offset the grid recorded.
    EXPECT_EQ(control::inspect(f.app)["scroll"]["grid"], 2e6);
}

// Notched wheel lines scroll a third of the grid's height each; point-measured scrolling
// (a trackpad) moves it by its points; nothing moves the grid from outside it.
TEST(GridFrames, WheelAndTrackpad) {
    // A wheel line of -1 scrolls down and raises the offset. The second number is the movement in
    // points, which counts only when no lines are given: a_line_down has -40 there yet moves a
    // third of the height, while trackpad_points moves by its 137.
    const struct {
        const char* name;
        double from;
        shell::MouseWheel wheel;
        bool over_the_grid;
        double thirds, points;  // the offset's change: thirds of the height, then points
    } cases[] = {
        {"a_line_down", 0, {0, -40, {}, shell::WheelLines{0, -1}}, true, 1, 0},
        {"three_lines_down", 0, {0, -120, {}, shell::WheelLines{0, -3}}, true, 3, 0},
        {"a_line_up", 600, {0, 40, {}, shell::WheelLines{0, 1}}, true, -1, 0},
        {"up_at_the_top_stays", 0, {0, 80, {}, shell::WheelLines{0, 2}}, true, 0, 0},
        {"trackpad_points", 0, {0, -137, {}, std::nullopt}, true, 0, 137},
        {"outside_the_grid", 0, {0, -40, {}, shell::WheelLines{0, -1}}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(400);
        f.app.panel_state().browse.grid_scroll = c.from;
        f.gui.frame(f.app);
        const NamedRect grid = f.widget("grid:scroll");
        const float x = grid.x + 40, y = c.over_the_grid ? grid.y + 40 : grid.y - 20;
        // The pointer arrives a frame ahead of the wheel, so its place over or outside the grid is
        // settled when the wheel event comes.
        f.gui.frame(f.app, {shell::PointerMoved{x, y}});
        f.gui.frame(f.app, {c.wheel});
        // In a grid 600 high, one line up from 600 would end at 600 - 600 / 3 = 400. The case at
        // the top expects no change because the offset does not go below 0.
        EXPECT_NEAR(f.app.panel_state().browse.grid_scroll, c.from + c.thirds * grid.height / 3 + c.points, 1e-3);
    }
}

// The grid's own scroll bar: dragging its thumb moves the content in proportion.
TEST(GridFrames, ScrollBarDrag) {
    Fixture f(400);
    const NamedRect grid = f.widget("grid:scroll");
    // The scrolled height is the layout's plus 12 points. This has to match the grid's own
    // arithmetic, since the expected offset below is worked out from it.
    const double content = f.app.panel_state().browse.grid_cache.layout->layout->height + 12, view = grid.height;
    // The thumb covers the same share of the bar as the view does of the content, but no less than
    // 24 points, which keeps it large enough to grab in a long list.
    const double thumb = std::max(view * view / content, 24.0);
    // Four points in from the right edge lies on the bar, and 5 from the top lies on the thumb,
    // which starts at the top at offset 0 and is at least 24 tall.
    const float x = grid.x + grid.width - 4, y = grid.y + 5;
    f.gui.frame(f.app, {shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::primary, true, {}}});
    for (int i = 1; i <= 5; ++i) f.gui.frame(f.app, {shell::PointerMoved{x, y + 20.0f * i}});
    f.gui.frame(f.app, {shell::PointerButton{x, y + 100, shell::Button::primary, false, {}}});
    // The thumb can travel view - thumb points while the content travels content - view. With a
    // view of 700 and content of 7000 the thumb is 70 tall, and 100 points of drag scroll 100 *
    // 6300 / 630 = 1000.
    EXPECT_NEAR(f.app.panel_state().browse.grid_scroll, 100 * (content - view) / (view - thumb), 1e-3);
    EXPECT_TRUE(f.selection().empty()) << "no cell under the bar";
}

// The active photo is scrolled to when it changes, when the source changes, and not again
// while both stay.
TEST(GridFrames, FollowsTheActivePhoto) {
    Fixture f(400);
    // Asks has() first because widget() throws for a cell that is not drawn. The cell's full
    // height must lie within the grid, with 0.01 of play for rounding.
    const auto in_view = [&](const std::string& thumb) {
        if (!f.has(thumb)) return false;
        const NamedRect t = f.widget(thumb), grid = f.widget("grid:scroll");
        return t.y >= grid.y - 0.01f && t.y + t.height <= grid.y + grid.height + 0.01f;
    };
    // Goes to the session directly, without a click, so the scrolling can come only from the grid
    // noticing the new active photo.
    ASSERT_TRUE(f.app.session().execute("library.select", {{"ids", {300}}}));
    f.gui.frame(f.app);
    f.gui.frame(f.app);
    EXPECT_GT(f.app.panel_state().browse.grid_scroll, 0);
    EXPECT_TRUE(in_view("thumb:300"));
    // Stands for the user scrolling away. The active photo is unchanged, so the grid has to leave
    // the offset alone; following the photo in each frame would make free scrolling impossible.
    f.app.panel_state().browse.grid_scroll = 0;
    f.gui.frame(f.app);
    f.gui.frame(f.app);
    EXPECT_EQ(f.app.panel_state().browse.grid_scroll, 0) << "the same photo in the same source";
    // The album holds the same 400 photos, so the active photo stays and just the source changes.
    // The offset is still 0 from above, so photo 300 can come into view only through a new scroll.
    zm::Album all{zm::AlbumId{5}, "Everything"};
    for (std::uint64_t id = 1; id <= 400; ++id) all.photos.push_back(zm::PhotoId{id});
    ASSERT_TRUE(f.app.session().library.catalog.apply(catalog::ops::AddAlbum{all}));
    f.app.session().library.view.source = engine::view::LibrarySource::of_album(zm::AlbumId{5});
    f.gui.frame(f.app);
    f.gui.frame(f.app);
    EXPECT_TRUE(in_view("thumb:300")) << "another source";
}

TEST(GridFrames, HeadersStacksAndTitle) {
    {
        SCOPED_TRACE("photos_without_a_date");
        Fixture f(3, state::ViewMode::SquareGrid, [](zm::Photo& p) { p.captured.reset(); });
        EXPECT_TRUE(f.has("group:unknown"));
        EXPECT_NE(f.app.kit().widget("Unknown date"), nullptr);
    }
    {
        SCOPED_TRACE("a_stack_badge_toggles_its_stack");
        Fixture f(8);
        // Photos 3 and 4 are one collapsed stack, shown by its top photo, so the badge is
        // registered under 3.
        ASSERT_TRUE(f.app.session().library.catalog.apply(
            catalog::ops::AddStack{{zm::StackId{1}, {zm::PhotoId{3}, zm::PhotoId{4}}, true}}));
        f.gui.frame(f.app);
        f.sent.clear();
        f.click("stack:3");
        ASSERT_EQ(f.sent.size(), 1u);
        EXPECT_EQ(f.sent[0].id, "stack.toggle");
        EXPECT_EQ(f.sent[0].params, (json{{"ids", {3}}}));
        EXPECT_EQ(f.selection(), std::vector<std::uint64_t>{}) << "the badge's click is not the cell's";
    }
    {
        SCOPED_TRACE("the_pinned_header_takes_its_clicks_over_the_cells_under_it");
        Fixture f(14);
        f.app.panel_state().browse.grid_scroll = 100;  // the first day's header pinned over its row
        f.gui.frame(f.app);
        const NamedRect grid = f.widget("grid:scroll");
        // 20 below the grid's upper edge is inside the pinned header, which is 40 high, and over
        // the first day's cells as well. The ids sent tell which of the two took the click: the
        // whole day for the header, one photo for a cell.
        const float x = grid.x + 80, y = grid.y + 20;
        f.sent.clear();
        f.gui.frame(f.app, {shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::primary, true, {}},
                            shell::PointerButton{x, y, shell::Button::primary, false, {}}});
        ASSERT_EQ(f.sent.size(), 1u);
        EXPECT_EQ(f.sent[0].params, (json{{"ids", {1, 2, 3, 4, 5, 6}}, {"mode", "replace"}}));
    }
    {
        SCOPED_TRACE("a_long_album_name_is_shortened_at_its_start");
        Fixture f(4);
        zm::Album trip{zm::AlbumId{7}, std::string(400, 'x') + " the end"};
        for (std::uint64_t id = 1; id <= 4; ++id) trip.photos.push_back(zm::PhotoId{id});
        ASSERT_TRUE(f.app.session().library.catalog.apply(catalog::ops::AddAlbum{trip}));
        f.app.session().library.view.source = engine::view::LibrarySource::of_album(zm::AlbumId{7});
        f.gui.frame(f.app);
        const NamedRect title = f.widget("grid:title"), count = f.widget("grid:count");
        EXPECT_LE(title.x + title.width, count.x - 16 + 0.5f);  // 20 + count + 36 off the row
        // Rules out meeting the limit above by cutting the title to next to nothing.
        EXPECT_GT(title.width, 100);
    }
}

TEST(GridFrames, EmptyViews) {
    Fixture f(0);
    EXPECT_TRUE(f.has("button:emptyImportPhotos"));
    EXPECT_TRUE(f.has("button:emptyImportLightroom"));
    f.click("button:emptyImportPhotos");
    ASSERT_FALSE(f.sent.empty());
    EXPECT_EQ(f.sent.back().id, "file.addPhotos");
    EXPECT_EQ(f.sent.back().params, json::object());
    // A refused action shows its error as a toast.
    f.answers.emplace("file.importLightroom", std::unexpected(CommandError::ui("no catalog chosen")));
    f.gui.wait(1);
    f.click("button:emptyImportLightroom");
    EXPECT_EQ(f.sent.back().id, "file.importLightroom");
    ASSERT_TRUE(f.app.state().runtime.toast);
    EXPECT_EQ(f.app.state().runtime.toast->text, "no catalog chosen");
}


TEST(GridFrames, KeywordPainterShowsTheCrosshair) {
    Fixture f(4);
    f.app.state().runtime.library.keyword_painter = "Sky";
    const NamedRect w = f.widget("thumb:2");
    // Only the pointer moves, with no button, so the cursor's shape comes from hovering over a
    // cell while the painter is set.
    f.gui.frame(f.app, {shell::PointerMoved{w.x + w.width / 2, w.y + w.height / 2}});
    EXPECT_EQ(ImGui::GetMouseCursor(), shell::cursors::CROSSHAIR);
    f.app.state().runtime.library.keyword_painter.reset();
    // The pointer is still over the cell: once the painter is off, the next frame alone has to
    // bring the arrow back.
    f.gui.frame(f.app);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
}

// Recently Deleted: photos 2, 4 and 6 of six are deleted, each file 100 × its id bytes.
struct Trash : Fixture {
    // `selected` may name photos that are not deleted, and its order is kept; the first becomes
    // the active photo. The base fixture has drawn its frames with the default source already, so
    // two more are drawn once the source is switched.
    explicit Trash(const std::vector<std::uint64_t>& selected)
        : Fixture(6, state::ViewMode::SquareGrid, [](zm::Photo& p) {
              p.deleted = p.id.value % 2 == 0;
              p.file_size = 100 * p.id.value;
          }) {
        auto& view = app.session().library.view;
        view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::RecentlyDeleted);
        view.selection.clear();
        for (const auto id : selected) view.selection.push_back(zm::PhotoId{id});
        view.active = view.selection.empty() ? std::nullopt : std::optional(view.selection[0]);
        gui.frame(app);
        gui.frame(app);
    }
};

TEST(GridFrames, RecentlyDeletedActions) {
    // Which buttons show: "Empty…" always; the other two for a selection with deleted photos.
    const struct {
        const char* name;
        std::vector<std::uint64_t> selected;
        bool restore;
    } shown[] = {
        {"nothing_selected", {}, false},
        {"a_selection_without_deleted_photos", {1, 3}, false},
        {"deleted_photos_selected", {1, 4}, true},
    };
    for (const auto& c : shown) {
        SCOPED_TRACE(c.name);
        Trash f(c.selected);
        EXPECT_TRUE(f.has("button:emptyRecentlyDeleted"));
        // Both buttons need at least one deleted photo in the selection: {1, 3} has none, while
        // the 4 in {1, 4} is enough.
        EXPECT_EQ(f.has("button:deletePermanently"), c.restore);
        EXPECT_EQ(f.has("button:restorePhotos"), c.restore);
        if (c.restore) {  // from the right: Empty…, Delete Permanently…, Restore
            EXPECT_LT(f.widget("button:deletePermanently").x, f.widget("button:emptyRecentlyDeleted").x);
            EXPECT_LT(f.widget("button:restorePhotos").x, f.widget("button:deletePermanently").x);
        }
    }

    {
        SCOPED_TRACE("restore_sends_the_deleted_ones_of_the_selection");
        // Photo 1 is selected but not deleted, so it is left out, and the other two keep the order
        // of the selection: 4 before 2.
        Trash f({4, 1, 2});
        f.sent.clear();
        f.click("button:restorePhotos");
        ASSERT_EQ(f.sent.size(), 1u);
        EXPECT_EQ(f.sent[0].id, "photo.restore");
        EXPECT_EQ(f.sent[0].params, (json{{"ids", {4, 2}}}));
    }
    {
        SCOPED_TRACE("empty_asks_with_the_count_and_bytes");
        Trash f({});
        f.click("button:emptyRecentlyDeleted");
        ASSERT_TRUE(f.app.state().dialog);
        const auto* asked = f.app.state().dialog->as<state::dialogs::EmptyTrash>();
        ASSERT_NE(asked, nullptr);
        // Nothing is selected, yet the dialog counts the whole of Recently Deleted: photos 2, 4
        // and 6, with 200 + 400 + 600 = 1200 bytes.
        EXPECT_EQ(*asked, (state::dialogs::EmptyTrash{3, 1200, false}));
    }
    // The message counts just the deleted photos of the selection: {4, 3} has two photos but asks
    // about one, in the singular.
    const struct {
        const char* name;
        std::vector<std::uint64_t> selected;
        const char* message;
        json ids;
    } permanent[] = {
        {"one_photo", {4, 3}, "Remove this photo from the library permanently?", {4}},
        {"two_photos", {6, 2}, "Remove these 2 photos from the library permanently?", {6, 2}},
    };
    for (const auto& c : permanent) {
        SCOPED_TRACE(c.name);
        Trash f(c.selected);
        f.sent.clear();
        f.click("button:deletePermanently");
        EXPECT_TRUE(f.sent.empty()) << "nothing is deleted before the confirmation";
        ASSERT_TRUE(f.app.state().dialog);
        const auto* asked = f.app.state().dialog->as<state::dialogs::Confirm>();
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(asked->title, "Delete Permanently");
        EXPECT_EQ(asked->message, c.message);
        EXPECT_EQ(asked->detail, "Edits, ratings and keywords are lost. The original files stay on disk.");
        EXPECT_EQ(asked->button, "Delete Permanently");
        // The command waits in the dialog together with its ids, settled when the button was
        // clicked.
        EXPECT_EQ(asked->command, "photo.deletePermanently");
        EXPECT_EQ(*asked->params, (json{{"ids", c.ids}}));
    }
}

// A browsed folder of five photos; all but photo 3 are Local unless `tweak` says otherwise.
struct Folder : Fixture {
    // `tweak` runs last and so can overrule both the Local flag and the path. Setup ends with an
    // empty `sent`, so the tests can compare it with exactly what their own clicks send.
    explicit Folder(const std::function<void(zm::Photo&)>& tweak = {})
        : Fixture(5, state::ViewMode::PhotoGrid, [&](zm::Photo& p) {
              p.local = p.id.value != 3;
              p.source = zm::Source::file("/home/ana/Pictures/2024/Trip/" + p.file_name);
              if (tweak) tweak(p);
          }) {
        app.session().library.view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::Folder);
        // The second field is the subfolders switch, off at the start, which is why a click on its
        // check box sends true.
        app.session().library.view.browse = engine::view::Browse{"/home/ana/Pictures/2024/Trip", false};
        gui.frame(app);
        gui.frame(app);
        sent.clear();
    }
};

TEST(GridFrames, FolderHeaderButtons) {
    // Crumbs are numbered along the full path: home is 0 and Trip is 4. With five folders and four
    // crumbs shown, 0 falls behind the ellipsis, and crumb:1 leads to the path's second folder. An
    // empty `sent` means that the click must send nothing.
    const struct {
        const char* name;
        const char* widget;
        std::vector<Sent> sent;
    } cases[] = {
        {"include_subfolders_switches_on", "check:includeSubfolders",
         {{"library.browse", {{"path", "/home/ana/Pictures/2024/Trip"}, {"subfolders", true}}}}},
        {"a_crumb_browses_its_folder", "crumb:1", {{"library.browse", {{"path", "/home/ana"}}}}},
        {"the_last_crumb_is_the_folder_itself", "crumb:4", {}},
        {"add_sends_the_local_photos_in_view_order", "button:addToLibrary",
         {{"photo.addToLibrary", {{"ids", {1, 2, 4, 5}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        EXPECT_TRUE(f.has("grid:folderHeader"));
        EXPECT_FALSE(f.has("grid:title"));
        EXPECT_FALSE(f.has("crumb:0")) << "four crumbs at most, after the ellipsis";
        f.click(c.widget);
        ASSERT_EQ(f.sent.size(), c.sent.size());
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            EXPECT_EQ(f.sent[i].id, c.sent[i].id);
            EXPECT_EQ(f.sent[i].params, c.sent[i].params);
        }
    }

    // The add button's toast: the count sent on success, the error's text on failure.
    const struct {
        const char* name;
        Answer answer;
        std::string toast;
    } answers[] = {
        {"added", json{{"added", 4}}, "Added 4 photos to My Photos"},
        {"refused", std::unexpected(CommandError::ui("the library is read-only")), "the library is read-only"},
    };
    for (const auto& c : answers) {
        SCOPED_TRACE(c.name);
        Folder f;
        f.answers.emplace("photo.addToLibrary", c.answer);
        f.click("button:addToLibrary");
        ASSERT_TRUE(f.app.state().runtime.toast);
        EXPECT_EQ(f.app.state().runtime.toast->text, c.toast);
    }
    {
        SCOPED_TRACE("one_local_photo");
        Folder f([](zm::Photo& p) { p.local = p.id.value == 2; });
        // The answer has no `added` count, and the toast still says 1: the number comes from the
        // ids sent, not from the answer.
        f.answers.emplace("photo.addToLibrary", json::object());
        f.click("button:addToLibrary");
        ASSERT_TRUE(f.app.state().runtime.toast);
        EXPECT_EQ(f.app.state().runtime.toast->text, "Added 1 photo to My Photos");
    }
    {
        SCOPED_TRACE("no_local_photos_no_button");
        // Clears the flag on each photo after the fixture has set it. The button depends on there
        // being a Local photo, the check box does not.
        Folder f([](zm::Photo& p) { p.local = false; });
        EXPECT_FALSE(f.has("button:addToLibrary"));
        EXPECT_TRUE(f.has("check:includeSubfolders"));
    }
}

TEST(GridFrames, SkippedLocalPhotosToast) {
    // A toast appears only for a `skipped` that is a whole number above 0. Zero, a negative
    // number, 1.5, the text "3", a missing field and a result that is no object are passed over
    // without an error, so the caller can hand in a command's result as it came.
    const struct {
        const char* name;
        json result;
        std::optional<std::string> toast;
    } cases[] = {
        {"three", {{"added", 2}, {"skipped", 3}}, "3 Local photos skipped: albums hold library photos (Add to My Photos first)"},
        {"one", {{"skipped", 1}}, "1 Local photo skipped: albums hold library photos (Add to My Photos first)"},
        {"none", {{"skipped", 0}}, std::nullopt},
        {"negative", {{"skipped", -2}}, std::nullopt},
        {"not_a_whole_number", {{"skipped", 1.5}}, std::nullopt},
        {"text", {{"skipped", "3"}}, std::nullopt},
        {"missing", {{"added", 3}}, std::nullopt},
        {"not_an_object", json::array({1}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(1);
        f.app.state().runtime.toast.reset();
        panels::grid::toast_skipped(f.app, c.result);
        ASSERT_EQ(f.app.state().runtime.toast.has_value(), c.toast.has_value());
        if (c.toast) {
            EXPECT_EQ(f.app.state().runtime.toast->text, *c.toast);
        }
    }
    EXPECT_EQ(panels::grid::albums_hint(), "Albums hold library photos: Add to My Photos first");
}

}  // namespace
}  // namespace zorva::ui
