// Quick develop: where the block shows, the exact steps its buttons add to every selected photo
// (one undo step a click), the range's floor, and its texts.

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "zorva/ui/texts/choosers.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::edit_quick_develop {
namespace {

using namespace testing_support::edit_panel;
using catalog::model::PhotoId;

// Three JPEG photos with the first `selected` of them selected. By default only the quick develop
// block is drawn; `whole` keeps the fixture's own panel, which is needed to test whether the block
// appears at all.
struct Quick : EditPanel {
    explicit Quick(std::size_t selected = 3, state::ViewMode view = state::ViewMode::PhotoGrid, bool whole = false)
        : EditPanel(session_of({Kind::Jpeg, Kind::Jpeg, Kind::Jpeg}), Services{}) {
        auto& v = app.session().library.view;
        v.selection.clear();
        // Photo ids start at 1, and the session holds three photos, so `selected` can be at most
        // 3.
        for (std::size_t i = 1; i <= selected; ++i) v.selection.push_back(PhotoId{i});
        app.state().view = view;
        if (!whole) draw_with([this, selected](kit::Ui& ui) { panels::edit::quick_develop(app, ui, selected); });
        frames(2);
        sent.clear();
    }
    // Every result is dereferenced unchecked, so the photo must exist and the key must name a
    // known control.
    double value_of(std::uint64_t id, std::string_view key) const {
        return *develop::controls::get(**engine::DevelopReads{app.session()}.develop_of(PhotoId{id}), key);
    }
    // Finds the text through the button that has exactly the named widget's rectangle; an empty
    // string means there was none.
    std::string accessible(std::string_view name) const {
        const kit::Rect r = widget(name).rect;
        for (const auto& w : app.kit().widgets())
            if (w.rect == r && w.role == kit::Role::Button) return w.label;
        return "";
    }
};

TEST(QuickDevelop, ShownWithTwoOrMorePhotosInTheGrids) {
    struct Case {
        std::size_t selected;
        state::ViewMode view;
        bool shown;
    };
    const Case cases[] = {
        {2, state::ViewMode::PhotoGrid, true},  {3, state::ViewMode::SquareGrid, true},
        {1, state::ViewMode::PhotoGrid, false}, {3, state::ViewMode::Detail, false},
        {3, state::ViewMode::Compare, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} selected, view {}", c.selected, static_cast<int>(c.view)));
        // Drawing the whole panel leaves the decision to show the block to the panel itself. One
        // exposure button stands for the block.
        Quick q(c.selected, c.view, true);
        EXPECT_EQ(q.has("button:quick-light.exposure-▶"), c.shown);
    }
}

// The expected names come from the step table itself, four glyphs for each step, so a new step is
// covered without changing this test.
TEST(QuickDevelop, RegisteredButtonsInTableOrder) {
    Quick q;
    std::vector<std::string> want;
    for (const auto& step : panels::edit::quick_steps())
        for (const char* glyph : {"◀◀", "◀", "▶", "▶▶"}) want.push_back(fmt::format("button:quick-{}-{}", step.key, glyph));
    EXPECT_EQ(q.names("button:quick-"), want);
}

TEST(QuickDevelop, ThreeSmallExposureStepsAddExactlyAThirdEach) {
    Quick q;
    for (int i = 0; i < 3; ++i) q.click("button:quick-light.exposure-▶");
    const double third = 1.0 / 3.0;
    // The sum repeats the additions one by one, in the order of the clicks, so the doubles can be
    // compared exactly instead of within a tolerance.
    const double want = ((0.0 + third) + third) + third;
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(q.value_of(id, "light.exposure"), want) << id;
    // Three clicks on three photos leave three undo entries, not nine: a click is one step however
    // many photos it changes.
    EXPECT_EQ(q.undo_labels(), (std::vector<std::string>(3, "Quick Develop: Exposure")));
    ASSERT_EQ(q.sent.size(), 3u);
    EXPECT_EQ(q.sent[0], (testing_support::Sent{"develop.quickAdjust", {{"control", "light.exposure"}, {"delta", third}}}));
    q.click("button:quick-light.exposure-▶▶");
    EXPECT_EQ(q.value_of(2, "light.exposure"), want + 1);
    EXPECT_EQ(q.undo_labels().size(), 4u);
}

TEST(QuickDevelop, TempStepsStopAtTheFloorFromEachPhotosOwnValue) {
    Quick q;
    // The explicit "ids" limits each command to one photo, although all three are selected, and so
    // gives the photos different starting values.
    ASSERT_TRUE(q.app.run_typed("develop.set", {{"control", "wb.temp"}, {"value", 2300}, {"ids", json::array({1})}}));
    ASSERT_TRUE(q.app.run_typed("develop.set", {{"control", "wb.temp"}, {"value", 6000}, {"ids", json::array({2})}}));
    q.click("button:quick-wb.temp-◀◀");
    // 2300 - 500 would be 1800, so photo 1 stops at the floor of 2000, while photo 2 gets the full
    // step from 6000 to 5500.
    EXPECT_EQ(q.value_of(1, "wb.temp"), 2000);
    EXPECT_EQ(q.value_of(2, "wb.temp"), 5500);
}

TEST(QuickDevelop, Texts) {
    Quick q;
    const struct {
        const char* button;
        const char* text;
    } cases[] = {
        {"button:quick-light.exposure-◀", "Exposure -0.3333333333333333 on every selected photo"},
        {"button:quick-light.exposure-▶▶", "Exposure +1 on every selected photo"},
        {"button:quick-wb.temp-◀◀", "Temp -500 on every selected photo"},
        {"button:quick-color.vibrance-▶", "Vibrance +5 on every selected photo"},
    };
    for (const auto& c : cases) EXPECT_EQ(q.accessible(c.button), c.text) << c.button;
    EXPECT_EQ(i18n::quick_develop_heading(12), "Quick Develop · 12 photos");
    i18n::set_language(i18n::Locale::German);
    EXPECT_EQ(i18n::quick_develop_heading(12), "Ad-hoc-Entwicklung · 12 Fotos");
    // The language is set globally, not per fixture, so it is put back for the tests that run
    // after this one.
    i18n::set_language(i18n::Locale::English);
}

}  // namespace
}  // namespace zorva::ui::edit_quick_develop
