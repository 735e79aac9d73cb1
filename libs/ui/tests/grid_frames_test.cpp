// The grid drawn by the application in a GUI context without a window, driven by
// synthetic pointer input on the widgets it registers.

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include <fmt/format.h>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app.h"
#include "zorva/ui/panels/grid.h"
#include "gui_frames.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using nlohmann::json;

// Frames 1/60 s apart, or further apart after a wait.
class Gui {
public:
    // The clock moves on before the frame is drawn, so no two frames share a time.
    void frame(ZorvaApp& app, std::vector<shell::Event> events = {}) {
        time_ += 1.0 / 60;
        frames_.frame(app, time_, std::move(events));
    }
    // Draws nothing; the next frame simply comes later. Tests use it between clicks that must not
    // join into a double click.
    void wait(double seconds) { time_ += seconds; }

private:
    testing_support::Gui frames_{1200, 800};
    double time_ = 0;
};

// One command as the application reported it, with a copy of its parameters that outlives the
// call.
struct Sent {
    std::string id;
    json params;
};

// Photos 1 … n, six a day, shown oldest first in days, recorded commands.
struct Fixture {
    // Members are built in this order and destroyed in reverse, so the GUI context exists before
    // the application and outlasts it.
    Gui gui;
    ZorvaApp app;
    std::vector<Sent> sent;

    // The tweak runs on each photo before it is added to the catalog, so a test can set metadata
    // without sending a command.
    explicit Fixture(std::uint64_t n, state::ViewMode mode = state::ViewMode::SquareGrid,
                     const std::function<void(zm::Photo&)>& tweak = {})
        : app([n, &tweak] {
              engine::Session s;
              for (std::uint64_t id = 1; id <= n; ++id) {
                  auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/nowhere/" + std::to_string(id)),
                                             std::to_string(id) + ".jpg", "JPG", 600, 400, "2026-01-02T03:04:05");
                  // Ids 1 … 6 fall on March 1, 7 … 12 on March 2, and so on; photo 14 gets
                  // 2026-03-03T10:14:00. The minute orders the photos within a day, so the small
                  // fixtures show them by id.
                  p.captured = fmt::format("2026-03-{:02}T10:{:02}:00", 1 + (id - 1) / 6, id % 60);
                  if (tweak) tweak(p);
                  (void)s.catalog.apply(catalog::ops::AddPhoto{p});
              }
              // Grouping by day puts a header above each day, and the tests click those by name,
              // such as "group:2026-03-02".
              s.view.sort.key = catalog::query::SortKey::CaptureDate;
              s.view.sort.ascending = true;
              s.view.sort.group = catalog::dates::GroupBy::Day;
              return ZorvaApp(std::move(s), Services{});
          }()) {
        app.state.view = mode;
        app.state.thumb_size = 160;
        // Recording does not replace the command: the selection still changes, as the tests on
        // clicks rely on. The callback holds the fixture's address, so a fixture must not be
        // copied or moved.
        app.on_command = [this](std::string_view id, const json& params) { sent.push_back({std::string(id), params}); };
        // Widgets are registered by drawing, so frames have to run before a test can look one up
        // by name.
        gui.frame(app);
        gui.frame(app);
    }

    // The reference points into the application's registry, which changes with the frames drawn;
    // copy the rectangle before drawing another. A missing name throws, which fails the test with
    // that name in the message.
    const NamedRect& widget(const std::string& name) {
        for (const auto& w : app.widget_registry)
            if (w.name == name) return w;
        throw std::runtime_error("no widget " + name);
    }
    bool has(const std::string& name) const {
        return std::any_of(app.widget_registry.begin(), app.widget_registry.end(),
                           [&](const NamedRect& w) { return w.name == name; });
    }

    void click(const std::string& name, shell::Modifiers m = {}) {
        // A copy, because the frame below may replace the registry while the position is still in
        // use.
        const NamedRect w = widget(name);
        const float x = w.x + w.width / 2, y = w.y + w.height / 2;
        gui.frame(app, {shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::primary, true, m},
                        shell::PointerButton{x, y, shell::Button::primary, false, m}});
    }
    // Leaves the button held down, so that the caller can look at the drag in progress and decide
    // about the release. Press and moves come in separate frames, ending 60 right of and 40 below
    // the center.
    void drag(const std::string& name) {
        const NamedRect w = widget(name);
        const float x = w.x + w.width / 2, y = w.y + w.height / 2;
        gui.frame(app, {shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::primary, true, {}}});
        gui.frame(app, {shell::PointerMoved{x + 30, y + 20}});
        gui.frame(app, {shell::PointerMoved{x + 60, y + 40}});
    }
    // Keeps the order in which the session holds the ids, which is not sorted: a range can start
    // with its anchor, as in 9, 7, 8.
    std::vector<std::uint64_t> selection() const {
        std::vector<std::uint64_t> out;
        for (auto id : app.session.view.selection) out.push_back(id.value);
        return out;
    }
    std::optional<std::uint64_t> active() const {
        return app.session.view.active ? std::optional(app.session.view.active->value) : std::nullopt;
    }
};

shell::Modifiers shift() {
    shell::Modifiers m;
    m.shift = true;
    return m;
}
// Sets both flags, so the click counts as the command modifier whichever of the two the
// application asks for.
shell::Modifiers ctrl() {
    shell::Modifiers m;
    m.ctrl = m.command = true;
    return m;
}
shell::Modifiers shift_ctrl() {
    shell::Modifiers m = ctrl();
    m.shift = true;
    return m;
}

TEST(GridFrames, ClicksOnCellsAndHeaders) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, shell::Modifiers>> clicks;
        std::vector<std::uint64_t> selection;
        // With 14 photos the third day has only 13 and 14. A range keeps its anchor first and adds
        // the rest in view order, so from 9 back to 7 gives 9, 7, 8 with the clicked 7 active. A
        // plain click on a header makes the group's first photo active, one with a modifier its
        // last.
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
        // A new fixture for each case, so no selection or recent click carries over.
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
    // No wait in between: the second click comes a sixtieth of a second after the first, which
    // makes the two a double click.
    f.click("thumb:4");
    ASSERT_GE(f.sent.size(), 3u);
    EXPECT_EQ(f.sent[0].id, "library.select");
    EXPECT_EQ(f.sent[0].params, (json{{"ids", {4}}, {"mode", "replace"}}));
    // Counted from the end, because the second click may send a selection of its own before the
    // double click does. The last two commands select the photo and then open it, in that order.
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
    f.drag("thumb:5");
    // Photo 2 was selected before; had the drag kept that selection, it would carry a photo other
    // than the one under the pointer.
    EXPECT_EQ(f.selection(), (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(f.app.state.runtime.dragged, (std::vector<std::uint64_t>{5}));
    // The badge follows the pointer while the button is held; a release ends the drag.
    EXPECT_TRUE(f.has("dragPhotos"));
    const NamedRect thumb = f.widget("thumb:5");
    f.gui.frame(f.app, {shell::PointerButton{thumb.x + 60, thumb.y + 40, shell::Button::primary, false, {}}});
    EXPECT_TRUE(f.app.state.runtime.dragged.empty());
    // The badge exists only where a frame draws it, so its absence is checked after one more
    // frame.
    f.gui.frame(f.app);
    EXPECT_FALSE(f.has("dragPhotos"));
    // A selected photo keeps the selection.
    Fixture g(8);
    g.click("thumb:2");
    g.gui.wait(1);
    g.click("thumb:3", shift());
    g.gui.wait(1);
    // Forgets the commands of the two clicks, so the empty list below shows that the drag itself
    // sent none.
    g.sent.clear();
    g.drag("thumb:3");
    EXPECT_TRUE(g.sent.empty());
    EXPECT_EQ(g.app.state.runtime.dragged, (std::vector<std::uint64_t>{2, 3}));
}

TEST(GridFrames, KeywordPainterPaintsWithoutSelecting) {
    Fixture f(6, state::ViewMode::SquareGrid, [](zm::Photo& p) {
        // The odd spelling is deliberate: it differs from the painter's "Sky" in case alone.
        if (p.id == zm::PhotoId{3}) p.meta.keywords = {"travel", "sKY"};
    });
    f.click("thumb:1");
    f.gui.wait(1);
    f.app.state.runtime.keyword_painter = "Sky";
    // Painting toggles. Photo 2 lacks the keyword and gets it; photo 3 has it in another spelling,
    // which counts as the same, and loses it. Both commands carry the painter's spelling.
    for (const auto& [cell, key, id] : {std::tuple{"thumb:2", "addKeywords", 2}, std::tuple{"thumb:3", "removeKeywords", 3}}) {
        SCOPED_TRACE(cell);
        f.sent.clear();
        f.click(cell);
        f.gui.wait(1);
        // Exactly one command: a click that also selected the photo would have sent a second.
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
    f.app.session.view.filter.only = {zm::PhotoId{5}, zm::PhotoId{6}, zm::PhotoId{7}, zm::PhotoId{8}};
    f.gui.frame(f.app);
    f.gui.frame(f.app);
    EXPECT_EQ(f.selection(), (std::vector<std::uint64_t>{2, 3, 4}));
    EXPECT_FALSE(f.has("thumb:2"));
    // A shift-click whose anchor (the active photo 4) is filtered out selects the target alone.
    f.click("thumb:7", shift());
    // Photo 4 has no position in the filtered view, so there is no range to build, and the old
    // selection is replaced as by a plain click.
    EXPECT_EQ(f.selection(), (std::vector<std::uint64_t>{7}));
    EXPECT_EQ(f.active(), 7u);
}

TEST(GridFrames, OnlyRowsNearTheScreenAreVisited) {
    Fixture f(100'000);
    f.gui.frame(f.app);
    // The number of photos must not decide the work of a frame: with 100,000 in the catalog fewer
    // than 400 may be visited. The check above zero keeps a grid that draws nothing from passing.
    const std::size_t visited = f.app.grid_visited;
    EXPECT_GT(visited, 0u);
    EXPECT_LT(visited, 400u);
    // Far down the list the same bound has to hold, so the rows above the screen must be skipped
    // without visiting each one.
    f.app.grid_scroll = 5e6;
    f.gui.frame(f.app);
    EXPECT_GT(f.app.grid_visited, 0u);
    EXPECT_LT(f.app.grid_visited, 400u);
}

TEST(GridFrames, EmptyViews) {
    // With no photos the loop that fills the catalog does not run, and the grid offers the import
    // buttons in place of cells.
    Fixture f(0);
    EXPECT_TRUE(f.has("button:emptyImportPhotos"));
    EXPECT_TRUE(f.has("button:emptyImportLightroom"));
    f.click("button:emptyImportPhotos");
    ASSERT_FALSE(f.sent.empty());
    EXPECT_EQ(f.sent.back().id, "file.addPhotos");
    EXPECT_EQ(f.sent.back().params, json::object());
}

}  // namespace
}  // namespace zorva::ui
