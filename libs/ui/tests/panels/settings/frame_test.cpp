// The settings window's frame drawn alone: the content column for the window's width, the
// wrapping tab strip, a tab click drawing the new tab at once, the rows' answers, and the
// edit-file rows each setting their own field.

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

using testing_support::Alone;
namespace settings = panels::settings;

TEST(SettingsFrame, ContentWidthFollowsTheWindow) {
    const std::pair<float, float> cases[] = {{303, 240}, {304, 240}, {305, 241}, {624, 560}, {625, 560}, {2000, 560}};
    for (const auto& [window, column] : cases) {
        EXPECT_EQ(settings::content_width(window), column) << window;
        Alone alone(window, 900);
        auto app = testing_support::demo_app();
        std::string tab = "general";
        alone.frame(app, [&](kit::Ui& ui) { settings::body(app, ui, tab); });
        const auto* general = alone.find("button:settingsTab-general");
        const auto* startup = alone.find("button:settingsStartup-0");
        ASSERT_TRUE(general && startup) << window;
        EXPECT_EQ(startup->rect.min.x - general->rect.min.x, settings::LABEL_WIDTH + 8) << "a row's controls after its label";
    }
}

// Drawn as the dialog draws it, in a scroll area as wide as the column, too short for the tab:
// the tab strip, every row's label and controls and every hint of the one-column tabs end
// before the area's scroll bar.
TEST(SettingsFrame, EveryTabKeepsClearOfTheScrollBar) {
    constexpr float WINDOW = 560;
    for (const auto& t : settings::TABS) {
        // Its two columns take their own widths, its settings scroll in an area of their own.
        if (t.id == "slideshow") continue;
        SCOPED_TRACE(t.id);
        Alone alone(WINDOW, 700);
        auto app = testing_support::demo_app();
        std::string tab(t.id);
        float bar = 0;
        const float column = settings::content_width(WINDOW);
        const auto draw = [&](kit::Ui& ui) {
            ui.child_at(kit::Rect{{0, 0}, {column, 700}}, kit::Direction::TopDown, [&](kit::Ui& region) {
                region.scroll_area("body", 60, [&](kit::Ui& inside) {
                    bar = inside.max_rect().max.x;
                    settings::body(app, inside, tab);
                });
            });
        };
        // The area learns its content's height in one frame and shows its bar in the next.
        for (int i = 0; i < 3; ++i) alone.frame(app, draw);
        ASSERT_LT(bar, column - 8) << "the area shows its scroll bar";
        for (const auto& w : app.kit().widgets()) EXPECT_LE(w.rect.max.x, bar) << "\"" << w.label << "\" under the bar";
        for (const auto& r : alone.registry) EXPECT_LE(r.rect.max.x, bar) << r.name << " under the bar";
    }
}

TEST(SettingsFrame, TheTabStripWrapsKeepingItsOrder) {
    const auto tops = [](float window) {
        Alone alone(window, 900);
        auto app = testing_support::demo_app();
        std::string tab = "general";
        alone.frame(app, [&](kit::Ui& ui) { settings::body(app, ui, tab); });
        std::vector<float> out;
        float last_x = -1;
        for (const auto& t : settings::TABS) {
            const auto* b = alone.find("button:settingsTab-" + std::string(t.id));
            EXPECT_TRUE(b) << t.id;
            if (!b) return out;
            if (b->rect.min.x <= last_x) out.push_back(b->rect.min.y);  // a new line starts
            last_x = b->rect.min.x;
        }
        return out;
    };
    EXPECT_GT(tops(300).size(), tops(1200).size()) << "more lines when narrow";
}

TEST(SettingsFrame, ATabClickDrawsTheNewTabInThatFrame) {
    Alone alone(1000, 900);
    auto app = testing_support::demo_app();
    std::string tab = "faces";
    alone.frame(app, [&](kit::Ui& ui) { settings::body(app, ui, tab); });
    EXPECT_FALSE(alone.find("button:settingsStartup-0")) << "the General tab is not drawn";
    const auto click = Alone::click_on(*alone.find("button:settingsTab-general"));
    alone.frame(app, [&](kit::Ui& ui) { settings::body(app, ui, tab); }, {click[0]});
    alone.frame(app, [&](kit::Ui& ui) { settings::body(app, ui, tab); }, {click[1], click[2]});
    EXPECT_EQ(tab, "general");
    EXPECT_TRUE(alone.find("button:settingsStartup-0")) << "General drawn in the click's frame";

    // Any string outside the table draws General and stays as it is.
    tab = "nonsense";
    alone.frame(app, [&](kit::Ui& ui) { settings::body(app, ui, tab); });
    EXPECT_TRUE(alone.find("button:settingsStartup-0"));
    EXPECT_EQ(tab, "nonsense");
}

TEST(SettingsRows, ChoicesAndCheckAnswerOncePerChange) {
    Alone alone(800, 300);
    auto app = testing_support::demo_app();
    enum class Pick { A, B };
    static constexpr settings::Choice<Pick> OPTIONS[] = {{Pick::A, "A"}, {Pick::B, "B"}};
    Pick value = Pick::A;
    bool ticked = false;
    std::vector<std::pair<bool, bool>> answers;
    const auto draw = [&](kit::Ui& ui) {
        const bool chose = settings::choices(ui, "pick", std::span(OPTIONS), value);
        const bool toggled = settings::check(ui, "tick", ticked, "Tick");
        answers.emplace_back(chose, toggled);
    };
    alone.frame(app, draw);
    const auto click = [&](std::string_view name) {
        const auto events = Alone::click_on(*alone.find(name));
        alone.frame(app, draw, {events[0]});
        alone.frame(app, draw, {events[1], events[2]});
        alone.frame(app, draw);
    };
    answers.clear();
    click("button:pick-0");  // already selected
    click("button:pick-1");
    click("check:tick");
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{
                           {false, false}, {false, false}, {false, false},
                           {false, false}, {true, false}, {false, false},
                           {false, false}, {false, true}, {false, false}}));
    EXPECT_EQ(value, Pick::B);
    EXPECT_TRUE(ticked);
}

TEST(EditFileRows, EachButtonSetsItsFieldOnly) {
    using state::EditFormat;
    using state::EditSpace;
    struct Case {
        const char* button;
        state::EditFile ostrel;  // after the click; the other editor's record never changes
    };
    const state::EditFile fresh_ostrel{EditFormat::Psd, EditSpace::AdobeRgb, 16};
    const std::vector<Case> cases{
        {"button:ostrelFileFormat-1", {EditFormat::Tiff, EditSpace::AdobeRgb, 16}},
        {"button:ostrelFileDepth-1", {EditFormat::Psd, EditSpace::AdobeRgb, 8}},
        {"button:ostrelFileSpace-1", {EditFormat::Psd, EditSpace::ProPhoto, 16}},
        {"button:ostrelFileSpace-2", {EditFormat::Psd, EditSpace::DisplayP3, 16}},
        {"button:ostrelFileSpace-3", {EditFormat::Psd, EditSpace::Srgb, 16}},
        {"button:ostrelFileFormat-0", fresh_ostrel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Alone alone(900, 300);
        auto app = testing_support::demo_app();
        state::EditFile ostrel = fresh_ostrel, other{EditFormat::Tiff, EditSpace::AdobeRgb, 16};
        const state::EditFile other_before = other;
        const auto draw = [&](kit::Ui& ui) {
            const theme::Tokens tokens = theme::tokens(ui.ctx());
            settings::edit_file_rows(ui, tokens, "ostrelFile", ostrel);
            settings::edit_file_rows(ui, tokens, "externalFile", other);
        };
        alone.frame(app, draw);
        const auto* target = alone.find(c.button);
        ASSERT_TRUE(target);
        const auto events = Alone::click_on(*target);
        alone.frame(app, draw, {events[0]});
        alone.frame(app, draw, {events[1], events[2]});
        EXPECT_TRUE(ostrel == c.ostrel);
        EXPECT_TRUE(other == other_before);
    }
}

}  // namespace
}  // namespace zorva::ui
