// The filmstrip drawn on its own in a 166-point band, driven by synthetic input on the cells
// it registers, and its placement arithmetic.

#include <gtest/gtest.h>

#include <cmath>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/bars_fixture.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/panels/filmstrip/filmstrip.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
namespace film = panels::detail::film;
using nlohmann::json;
using testing_support::Alone;
using testing_support::Sent;

constexpr float WIDTH = 1000, HEIGHT = 300;

// Draws the strip at the bottom of a 1000 by 300 window and hooks the app's commands twice: one
// hook records each command in sent, the other may give a prepared result from answers. Both hooks
// hold this object's address, so an instance must not be moved.
struct Strip {
    ZorvaApp app;
    Alone gui{WIDTH, HEIGHT};
    std::vector<Sent> sent;
    // A command id listed here gets this result in place of being run; one not listed runs as
    // usual. The transparent comparison lets find take the hook's string_view without building a
    // string.
    std::map<std::string, std::expected<json, CommandError>, std::less<>> answers;
    const kit::Rect band{{0, HEIGHT - 166}, {WIDTH, HEIGHT}};

    explicit Strip(std::uint64_t photos, const std::function<void(zm::Photo&)>& tweak = {},
                   state::ViewMode view = state::ViewMode::Detail)
        : app(testing_support::bar_session(photos,
                                           [&tweak](zm::Photo& p) {
                                               // One second apart: the strip shows the ids in order.
                                               const std::uint64_t t = p.id.value;
                                               // Id 100,000 becomes 2026-03-02T03:46:40: one whole
                                               // day and 13,600 seconds. The day stays a valid
                                               // March date up to id 2,678,399.
                                               p.captured = fmt::format("2026-03-{:02}T{:02}:{:02}:{:02}", 1 + t / 86400,
                                                                        t / 3600 % 24, t / 60 % 60, t % 60);
                                               if (tweak) tweak(p);
                                           }),
              Services{}) {
        app.state().view = view;
        if (photos > 0) {
            app.session().library.view.active = zm::PhotoId{1};
            app.session().library.view.selection = {zm::PhotoId{1}};
        }
        testing_support::record_commands(app, [this](std::string_view id, const json& p) { sent.push_back({std::string(id), p}); });
        testing_support::answer_commands(app, [this](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            if (const auto it = answers.find(id); it != answers.end()) return it->second;
            return std::nullopt;
        });
        frame();
        frame();
        // Whatever was sent during the first two frames is dropped, so a test's list starts with
        // its own input.
        sent.clear();
    }
    void frame(std::vector<shell::Event> events = {}) {
        gui.frame(app, [&](kit::Ui& ui) { panels::detail::filmstrip(app, ui, band); }, std::move(events));
    }
    // Throws instead of asserting, since it returns a reference and would have nothing to hand
    // back. Only cells near the viewport are registered, so an id scrolled far off ends the test
    // here; use gui.find to check that a cell is absent.
    const widgets::RegistryEntry& cell(std::uint64_t id) const {
        const auto* w = gui.find("film:" + std::to_string(id));
        if (!w) throw std::runtime_error("no cell " + std::to_string(id));
        return *w;
    }
    // Move, press and release at the cell's centre all go into one frame, and the modifiers travel
    // on the button events. The position comes from the last drawn frame, so draw another one
    // between scrolling and clicking.
    void click(std::uint64_t id, shell::Modifiers m = {}, shell::Button button = shell::Button::primary) {
        const kit::Pos2 c = cell(id).rect.center();
        frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, button, true, m},
               shell::PointerButton{c.x, c.y, button, false, m}});
    }
    std::vector<Sent> sent_of(std::string_view id) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.id == id) out.push_back(s);
        return out;
    }
    const kit::WidgetInfo* labelled(std::string_view label) const {
        for (const auto& w : app.kit().widgets())
            if (w.label == label) return &w;
        return nullptr;
    }
    bool selected(std::uint64_t id) const { return std::ranges::count(app.session().library.view.selection, zm::PhotoId{id}) > 0; }
};

shell::Modifiers mods(bool command, bool shift) {
    shell::Modifiers m;
    m.command = command;
    m.ctrl = command;
    m.shift = shift;
    return m;
}

TEST(FilmstripText, NamesLoseTheirExtensionAndAreCutAfterThirteenCharacters) {
    // The extension is everything from the last dot, so ".hidden" leaves nothing. Length is
    // counted after that cut: the name without a dot keeps its first 13 characters, the trailing
    // space included, and then gets the ellipsis.
    const struct {
        const char* file;
        const char* shown;
    } cases[] = {
        {"IMG_0001.CR3", "IMG_0001"},
        {"ABCDEFGHIJKLM.jpg", "ABCDEFGHIJKLM"},     // exactly 13: whole
        {"ABCDEFGHIJKLMN.jpg", "ABCDEFGHIJKLM…"},   // 14: 13 and the ellipsis
        {"holiday.tar.gz", "holiday.tar"},          // only the last extension goes
        {"no extension here", "no extension …"},
        {"Ünïcödé_fïlé_nämé.jpeg", "Ünïcödé_fïlé_…"},  // characters, not bytes
        {".hidden", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(film::shown_name(c.file), c.shown) << c.file;
}

TEST(FilmstripGeometry, OnlyCellsWithinFourCellWidthsOfTheViewport) {
    // Cells are 120 points wide and the margin is 480 on either side. The span's first is rounded
    // down and its exclusive end rounded up: 11,520 / 120 = 96 and 13,480 / 120 = 112.3, giving
    // 113. At the far end 11,998,520 / 120 = 99,987.7 gives 99,987, and the end is held to the
    // count.
    const struct {
        const char* name;
        double offset, view;
        std::size_t count;
        film::CellSpan span;
    } cases[] = {
        {"at_the_start", 0, 1000, 100'000, {0, 13}},             // 1000 + 480 points: cells 0 … 12
        {"inside", 12'000, 1000, 100'000, {96, 113}},           // 11,520 … 13,480
        {"at_the_end", 11'999'000, 1000, 100'000, {99'987, 100'000}},
        {"fewer_than_a_screen", 0, 1000, 3, {0, 3}},
        {"empty", 0, 1000, 0, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(film::cells_near(c.offset, c.view, c.count), c.span) << c.name;
}

TEST(FilmstripGeometry, FollowingKeepsAWhollyVisibleCellAndCentresAnyOther) {
    // Centring puts the cell's middle at half the view: cell 8 starts at 960, so 960 + 60 - 500 =
    // 520. The result is held between 0 and the strip's length less the view: photo 0 would give
    // -440 and becomes 0, photo 9999 would give 1,199,440 and becomes 1,199,000.
    const struct {
        const char* name;
        double offset;
        std::size_t index;
        double expected;
    } cases[] = {
        {"wholly_visible", 0, 5, 0},
        {"last_wholly_visible", 0, 7, 0},            // 840 … 960 within 0 … 1000
        {"cut_at_the_right", 0, 8, 960 + 60 - 500},  // 960 … 1080
        {"cut_at_the_left", 1000, 8, 520},
        {"far_away", 0, 5000, 5000 * 120 + 60 - 500},
        {"first_photo_clamped", 5000, 0, 0},
        {"last_photo_clamped", 0, 9999, 9999 * 120 + 120 - 1000},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(film::follow_offset(c.offset, 1000, c.index, 10'000), c.expected) << c.name;
}

// Command toggles before Shift extends, in the loupe; a failure shows as the error toast.
TEST(FilmstripFrames, ClicksInTheLoupe) {
    const struct {
        const char* name;
        shell::Modifiers m;
        const char* mode;
    } cases[] = {
        {"plain", mods(false, false), "replace"},
        {"command", mods(true, false), "toggle"},
        {"shift", mods(false, true), "range"},
        {"command_and_shift", mods(true, true), "toggle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s(6);
        // The refusal is set up before the click, so one click shows both the request that went
        // out and the toast its failure raises.
        s.answers.emplace("library.select", std::unexpected(CommandError{"refused"}));
        s.click(3, c.m);
        ASSERT_EQ(s.sent_of("library.select").size(), 1u);
        EXPECT_EQ(s.sent_of("library.select")[0].params, (json{{"ids", {3}}, {"mode", c.mode}}));
        EXPECT_TRUE(s.sent_of("compare.set").empty());
        ASSERT_TRUE(s.app.state().runtime.toast);
        EXPECT_EQ(s.app.state().runtime.toast->text, "refused");
    }
}

TEST(FilmstripFrames, ClicksInCompare) {
    Strip s(6, {}, state::ViewMode::Compare);
    s.click(4);
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0], (Sent{"compare.set", {{"id", 4}}}));
    s.answers.emplace("compare.set", std::unexpected(CommandError{"nothing to compare"}));
    s.click(5);
    ASSERT_TRUE(s.app.state().runtime.toast);
    EXPECT_EQ(s.app.state().runtime.toast->text, "nothing to compare");
    // With no prepared answers left, the clicks below change the real selection.
    s.answers.clear();

    // Shift extends and Command toggles the compared selection; neither sets a side.
    s.sent.clear();
    // Sets the start the range needs: with 2 active, a Shift click on 4 selects 2, 3 and 4, while
    // 2 and 3 are the compared pair.
    s.app.session().library.view.active = zm::PhotoId{2};
    s.app.session().library.view.selection = {zm::PhotoId{2}};
    s.app.state().runtime.library.compare = {{zm::PhotoId{2}, zm::PhotoId{3}}};
    s.click(4, mods(false, true));
    EXPECT_TRUE(s.sent_of("compare.set").empty());
    for (const std::uint64_t id : {2, 3, 4}) EXPECT_TRUE(s.selected(id)) << id << " in the extended range";
    s.click(4, mods(true, true));
    EXPECT_FALSE(s.selected(4)) << "toggled out";
    // The compared pair (2 and 3) stays selected whatever is toggled.
    s.click(3, mods(true, true));
    EXPECT_TRUE(s.selected(3)) << "the candidate stays";
    EXPECT_TRUE(s.sent_of("compare.set").empty());
}

TEST(FilmstripFrames, SecondaryClickOpensThePhotoMenu) {
    Strip s(6);
    s.click(2, {}, shell::Button::secondary);
    s.frame();
    EXPECT_NE(s.gui.find("button:contextDelete"), nullptr);
    EXPECT_NE(s.labelled("Delete Photo"), nullptr);
    // Photo 2 lies outside the starting selection of photo 1, so the click selects it. This
    // request carries no mode, unlike a primary click in the loupe.
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.select", {{"ids", {2}}}}})) << "the photo clicked joins the menu";
}

// The strip scrolls only when the active cell is not wholly shown, and then centres it.
TEST(FilmstripFrames, FollowsTheActivePhoto) {
    Strip s(60);
    // An unset optional would not equal 0.0, so this also checks that the first frames stored an
    // offset.
    EXPECT_EQ(s.app.panel_state().browse.film_scroll, 0.0);
    const kit::Rect view = s.gui.find("filmstrip")->rect;
    ASSERT_EQ(view.width(), 1000);
    ASSERT_TRUE(s.app.session().execute("library.next", json::object()));
    s.frame();
    ASSERT_EQ(s.app.session().library.view.active, zm::PhotoId{2});
    EXPECT_EQ(s.app.panel_state().browse.film_scroll, 0.0) << "wholly in view";
    s.app.session().library.view.active = zm::PhotoId{8};  // 840 … 960
    s.frame();
    EXPECT_EQ(s.app.panel_state().browse.film_scroll, 0.0) << "wholly in view";
    s.app.session().library.view.active = zm::PhotoId{9};  // 960 … 1080, cut at the right
    s.frame();
    EXPECT_DOUBLE_EQ(*s.app.panel_state().browse.film_scroll, 960 + 60 - 500);
    // Photo 9's middle is at 1020 in the strip, and 1020 - 520 = 500 is the middle of the view.
    EXPECT_NEAR(s.cell(9).rect.center().x, view.center().x, 1.0 / 64);
    s.app.session().library.view.active = zm::PhotoId{30};
    s.frame();
    EXPECT_DOUBLE_EQ(*s.app.panel_state().browse.film_scroll, 29 * 120 + 60 - 500);
    // Scrolled away by hand, the strip stays until the active photo changes.
    s.app.panel_state().browse.film_scroll = 0;
    s.frame();
    s.frame();
    EXPECT_EQ(s.app.panel_state().browse.film_scroll, 0.0);
}

// A notched wheel moves the strip a third of its width per line, a trackpad's swipe of
// either axis by its points, both sideways.
TEST(FilmstripFrames, WheelAndTrackpadScrollSideways) {
    // With lines given, the point deltas beside them do not count: one line moves 1000 / 3 = 333.3
    // points, not 40. Without lines the points apply as they are. Negative deltas scroll forward,
    // and the upward line at offset 0 is held at 0.
    const struct {
        const char* name;
        shell::MouseWheel wheel;
        double thirds, points;
    } cases[] = {
        {"a_line_down", {0, -40, {}, shell::WheelLines{0, -1}}, 1, 0},
        {"two_lines_down", {0, -80, {}, shell::WheelLines{0, -2}}, 2, 0},
        {"a_line_right", {-40, 0, {}, shell::WheelLines{-1, 0}}, 1, 0},
        {"a_line_up_at_the_start_stays", {0, 40, {}, shell::WheelLines{0, 1}}, 0, 0},
        {"vertical_swipe", {0, -137, {}, std::nullopt}, 0, 137},
        {"horizontal_swipe", {-55, 0, {}, std::nullopt}, 0, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s(200);
        const kit::Rect r = s.gui.find("filmstrip")->rect;
        // The pointer is put over the strip one frame ahead of the wheel event, which carries no
        // position of its own.
        s.frame({shell::PointerMoved{r.center().x, r.center().y}});
        s.frame({c.wheel});
        EXPECT_NEAR(*s.app.panel_state().browse.film_scroll, c.thirds * r.width() / 3 + c.points, 1e-3);
    }
}

TEST(FilmstripFrames, EmptyTexts) {
    Strip none(0);
    EXPECT_NE(none.labelled("No photos"), nullptr);
    EXPECT_EQ(none.gui.find("filmstrip"), nullptr) << "nothing else is drawn";

    Strip filtered(4);
    ASSERT_TRUE(filtered.app.session().execute("library.filter", {{"rating", 5}, {"ratingOp", "exactly"}}));
    filtered.frame();
    EXPECT_NE(filtered.labelled("No photos match the filter (Clear, above)"), nullptr);
    EXPECT_EQ(filtered.gui.find("film:1"), nullptr);
    // Clear in the quick filter above brings the photos back.
    const auto* clear = filtered.gui.find("film-filter:clear");
    ASSERT_NE(clear, nullptr);
    filtered.frame(Alone::click_on(*clear));
    // A second frame, so that the cells are looked up after one drawn with the filter gone.
    filtered.frame();
    EXPECT_NE(filtered.gui.find("film:4"), nullptr);
}

// The badge strip's fill, (0, 0, 0) at alpha 130, among the vertices drawn inside `r`.
bool badge_strip_in(kit::Rect r) {
    const ImDrawData* data = ImGui::GetDrawData();
    const ImU32 fill = kit::Color32{0, 0, 0, 130}.to_imgui();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == fill && r.contains({v.pos.x, v.pos.y})) return true;
    return false;
}

TEST(FilmstripFrames, BadgeStripOnlyForRatedFlaggedOrEditedPhotos) {
    Strip s(5, [](zm::Photo& p) {
        if (p.id.value == 2) p.rating = 3;
        if (p.id.value == 3) p.flag = zm::Flag::Reject;
        if (p.id.value == 4) {
            // The shared settings are replaced, not written through: copy them, change the copy,
            // wrap it in a new object.
            auto d = *p.develop;
            d.light.exposure = 1;
            p.develop = zm::SharedSettings(d);
        }
        if (p.id.value == 5) p.label = zm::ColorLabel::Green;  // a label alone tints the cell
    });
    s.frame();
    const bool expected[] = {false, true, true, true, false};
    for (std::uint64_t id = 1; id <= 5; ++id) EXPECT_EQ(badge_strip_in(s.cell(id).rect), expected[id - 1]) << id;
    s.app.state().settings.film_badges = false;
    s.frame();
    for (std::uint64_t id = 1; id <= 5; ++id) EXPECT_FALSE(badge_strip_in(s.cell(id).rect)) << id;
}

// 100,000 photos are 12 million points of strip: only the cells near the viewport are laid
// out, and those at the far end land where they belong.
TEST(FilmstripFrames, AHundredThousandPhotos) {
    Strip s(100'000);
    const kit::Rect view = s.gui.find("filmstrip")->rect;
    const auto near = [&] {
        const auto span = film::cells_near(*s.app.panel_state().browse.film_scroll, view.width(), 100'000);
        return span.last - span.first;
    };
    EXPECT_EQ(s.app.panel_state().browse.film_laid_out, near());
    // A bound worked out without cells_near, so the two cannot agree on a wrong number: 1960 / 120
    // gives 16 whole cells, and 2 more for those cut at the edges make 18.
    EXPECT_LE(s.app.panel_state().browse.film_laid_out, static_cast<std::size_t>((view.width() + 2 * 480) / 120) + 2);

    s.app.session().library.view.active = zm::PhotoId{100'000};
    s.frame();
    EXPECT_DOUBLE_EQ(*s.app.panel_state().browse.film_scroll, 100'000.0 * 120 - view.width());
    EXPECT_EQ(s.app.panel_state().browse.film_laid_out, near());
    // Eight cells of 120 take 960 of the 1000 points, so all of these are wholly shown. Near 12
    // million a float has no fractions left, and lost precision would show here.
    for (std::uint64_t back = 0; back < 8; ++back) {
        const kit::Rect r = s.cell(100'000 - back).rect;
        EXPECT_NEAR(r.max.x, view.max.x - 120.0f * static_cast<float>(back), 1.0 / 64) << back;
        EXPECT_NEAR(r.width(), 120, 1.0 / 64);
    }
    // This cell ends at 11,997,600, which is 1400 points left of the view's start at 11,999,000.
    EXPECT_EQ(s.gui.find("film:99980"), nullptr) << "more than 480 points outside";
    EXPECT_EQ(control::inspect(s.app)["scroll"]["filmstrip"], 100'000.0 * 120 - view.width());
}

}  // namespace
}  // namespace zorva::ui
