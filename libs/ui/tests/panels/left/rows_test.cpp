// The sidebar row and its disclosure triangle drawn alone: the registered places at given
// widths and indents, the count (dimmed at zero, absent with counts off), the colour dot, a
// label shortened from its start, the accessible name in every language, and which labels the
// row translates itself.

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/left/rows.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels::left {
namespace {

using i18n::Locale;
using testing_support::Alone;

// The colours of the vertices the last frame drew inside `rect`.
std::set<ImU32> colours_in(kit::Rect rect) {
    // A set, so the many vertices of one text in one colour count once, and its size tells how
    // many colours were used.
    std::set<ImU32> out;
    // ImGui's draw data belongs to the frame rendered last, so this has to be called after a frame
    // and before the next one begins.
    const ImDrawData* data = ImGui::GetDrawData();
    // Tests the vertices, not the shapes: a background whose corners all lie outside the rectangle
    // adds no colour, even if it covers it.
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (rect.contains({v.pos.x, v.pos.y})) out.insert(v.col);
    return out;
}

TEST(SidebarRow, ItsPartsSitWhereTheSizesSay) {
    // `count` says whether the row has a number and `show_counts` whether numbers are shown. They
    // vary separately, as the fourth case has a count of 7 that must not be drawn.
    struct Case {
        const char* what;
        float width, indent;
        std::optional<std::uint64_t> count;
        bool show_counts, selected, mark;
    };
    const Case cases[] = {
        {"a plain row", 260, 0, std::nullopt, true, false, false},
        {"selected, with a count", 260, 0, 1234, true, true, false},
        {"indented with a dot and a count", 320, 32, 7, true, false, true},
        {"a dot and counts off", 240, 16, 7, false, false, true},
        {"selected in a narrow panel", 170, 16, 99, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = testing_support::demo_app();
        Alone alone;
        const auto draw = [&](kit::Ui& ui) {
            // The column starts 40 down instead of at the top, so a row that ignored its parent's
            // place would fail.
            ui.child_at(kit::Rect{{0, 40}, {c.width, 300}}, kit::Direction::TopDown, [&](kit::Ui& column) {
                (void)row_sensed(c.show_counts, column,
                                 {.id = "album:7", .icon = icons::Icon::Album, .label = "Harbour", .indent = c.indent,
                                  .count = c.count, .selected = c.selected,
                                  .label_mark = c.mark ? std::optional(kit::Color32{200, 40, 40, 255}) : std::nullopt});
            });
        };
        alone.frame(app, draw);
        alone.frame(app, draw);
        const auto* source = alone.find("source:album:7");
        const auto* label = alone.find("label:album:7");
        ASSERT_TRUE(source && label);
        EXPECT_EQ(source->rect, (kit::Rect{{0, 40}, {c.width, 40 + ROW_HEIGHT}}));
        // The label starts 42 from the panel's left edge plus the indent: 42 for a plain row, 74
        // at indent 32.
        EXPECT_EQ(label->rect.min.x, 42 + c.indent);
        EXPECT_NEAR(label->rect.center().y, 40 + ROW_HEIGHT / 2, 1);
        const auto* highlight = alone.find("highlight:album:7");
        EXPECT_EQ(highlight != nullptr, c.selected);
        // The highlight stays 8 clear of each side, so in a panel 260 wide it runs from 8 to 252.
        if (highlight) EXPECT_EQ(highlight->rect, (kit::Rect{{8, 40}, {c.width - 8, 40 + ROW_HEIGHT}}));
        const auto* count = alone.find("count:album:7");
        EXPECT_EQ(count != nullptr, c.count && c.show_counts);
        // The count ends 18 before the panel's right edge, however many digits it has: at 242 in a
        // panel 260 wide.
        if (count) EXPECT_NEAR(count->rect.max.x, c.width - 18, 0.01);
        const auto* mark = alone.find("labelMark:album:7");
        EXPECT_EQ(mark != nullptr, c.mark);
        if (mark) {
            // The dot's centre lies 6 left of the count or, without one, of the place where the
            // count would end. At width 240 with counts off that is 240 - 18 - 6 = 216.
            EXPECT_NEAR(mark->rect.center().x, (count ? count->rect.min.x : c.width - 18) - 6, 0.01);
            EXPECT_NEAR(mark->rect.width(), 8, 0.01);
            EXPECT_LE(label->rect.max.x, mark->rect.min.x - 8 + 4 + 0.5f) << "the label keeps clear of the dot";
        }
        // The label's room ends 8 before the count or the right margin, and 12 earlier if there is
        // a dot. At width 240 with a dot and no count: 222 - 12 - 8 = 202.
        const float label_room_end = (count ? count->rect.min.x : c.width - 18) - (c.mark ? 12 : 0) - 8;
        EXPECT_LE(label->rect.max.x, label_room_end + 0.5f);
    }
}

TEST(SidebarRow, AZeroCountIsDimmedAndALongLabelLosesItsStart) {
    auto app = testing_support::demo_app();
    Alone alone;
    // Too long for a panel 200 wide, so it has to be shortened.
    const std::string long_label = "Holidays/2026/Summer on the northern coast";
    const auto draw = [&](kit::Ui& ui) {
        ui.child_at(kit::Rect{{0, 0}, {200, 300}}, kit::Direction::TopDown, [&](kit::Ui& column) {
            (void)row_sensed(true, column, {.id = "zero", .label = "Empty", .count = 0});
            (void)row_sensed(true, column, {.id = "five", .label = "Five", .count = 5});
            (void)row_sensed(false, column, {.id = "long", .label = long_label, .count = 3});
        });
    };
    alone.frame(app, draw);
    alone.frame(app, draw);
    // The text's colour over black: a zero count at 0.55 of the others.
    const auto over_black = [](std::string_view name, const Alone& a) {
        const auto colours = colours_in(a.find(name)->rect);
        // One colour means that nothing but the text has vertices in the rectangle, so the value
        // below is surely the text's.
        EXPECT_EQ(colours.size(), 1u) << name;
        const ImU32 c = colours.empty() ? 0 : *colours.begin();
        // In ImGui's default packing the lowest byte is red and the highest is alpha. Red times
        // alpha over 255 is what shows on black: 200 at alpha 51 gives 40. Dimming is found this
        // way whether it changes the colour or the alpha.
        return static_cast<float>(c & 0xff) * static_cast<float>(c >> 24) / 255.0f;
    };
    const float five = over_black("count:five", alone), zero = over_black("count:zero", alone);
    // Colours are stored in whole steps from 0 to 255, so the product may be off by rounding.
    EXPECT_NEAR(zero, 0.55f * five, 2);
    const kit::Color32 count = theme::tokens(app.kit()).text_weak;
    EXPECT_NEAR(five, count.r, 1) << "the others in the count colour";
    const auto* label = alone.find("label:long");
    ASSERT_TRUE(label);
    // With counts off, the 3 takes no room: the label may reach 200 - 18 - 8 = 174.
    EXPECT_LE(label->rect.max.x, 200 - 18 - 8 + 0.5f) << "shortened to its room";
    // The widget is found by its place, because its label is the very thing under test. It must
    // have the same rectangle as the row's registered source.
    const kit::WidgetInfo* info = nullptr;
    for (const auto& w : app.kit().widgets())
        if (w.rect == alone.find("source:long")->rect) info = &w;
    ASSERT_TRUE(info);
    EXPECT_EQ(info->label, long_label + ", 3 photos") << "counts off, the name still tells the count";
}

TEST(SidebarRow, TheAccessibleNameInEveryLanguage) {
    // The name "Picks" is passed through unchanged. The separator belongs to the language as well:
    // a full-width comma in Chinese, "、" in Japanese.
    const std::pair<Locale, const char*> cases[] = {
        {Locale::English, "Picks, 12 photos"},       {Locale::French, "Picks, 12 photos"},
        {Locale::SimplifiedChinese, "Picks，12 张照片"}, {Locale::TraditionalChinese, "Picks，12 張照片"},
        {Locale::Japanese, "Picks、12枚"},            {Locale::Portuguese, "Picks, 12 fotos"},
        {Locale::Spanish, "Picks, 12 fotos"},        {Locale::German, "Picks, Fotos: 12"},
        {Locale::Russian, "Picks, фото: 12"},        {Locale::Ukrainian, "Picks, фото: 12"},
        {Locale::Polish, "Picks, 12 zdjęć"},         {Locale::Czech, "Picks, fotografií: 12"},
        {Locale::Italian, "Picks, 12 foto"},         {Locale::Georgian, "Picks, ფოტო: 12"},
    };
    for (const auto& [language, want] : cases) EXPECT_EQ(counted_name(language, "Picks", 12), want) << language.code();
}

TEST(SidebarRow, OnlyTheMyPhotosRowsTranslateTheirLabels) {
    auto app = testing_support::demo_app();
    Alone alone;
    // The language is global to the process, so it is set back before the expectation below, and a
    // failure there cannot leave later tests in German.
    i18n::set_language(Locale::German);
    const auto draw = [&](kit::Ui& ui) {
        (void)row_sensed(true, ui, {.id = "picks", .label = "Charcoal"});
        (void)row_sensed(true, ui, {.id = "libfolder:/photos/picks", .label = "Charcoal"});
    };
    alone.frame(app, draw);
    alone.frame(app, draw);
    std::vector<std::string> names;
    // Keeps the rows and drops other widgets. The names follow the drawing order, which the
    // expected pair relies on: the same label is translated for the id "picks" and left alone for
    // the folder.
    for (const auto& w : app.kit().widgets())
        if (w.role == kit::Role::Selectable) names.push_back(w.label);
    i18n::set_language(Locale::English);
    EXPECT_EQ(names, (std::vector<std::string>{"Anthrazit", "Charcoal"}));
}

TEST(SidebarRow, TheTriangleFlipsOncePerClickAndSaysWhatComesNext) {
    auto app = testing_support::demo_app();
    Alone alone;
    const kit::Id open_id = kit::Id::of("test-open");
    bool open = false;
    const auto draw = [&](kit::Ui& ui) {
        // The row is drawn first and its response handed to the triangle, which is placed within
        // that row.
        const kit::Response row = row_sensed(true, ui, {.id = "kw", .label = "Birds", .indent = 16});
        (void)tree_toggle(ui, row, open_id, open, "toggle:kw", 16);
    };
    alone.frame(app, draw);
    const auto* toggle = alone.find("toggle:kw");
    ASSERT_TRUE(toggle);
    // At indent 16 the triangle fills a square of 16 from 18 to 34, centred on the row's height.
    EXPECT_EQ(toggle->rect, (kit::Rect{{18, ROW_HEIGHT / 2 - 8}, {34, ROW_HEIGHT / 2 + 8}}));
    // Starting closed, three clicks must give open, closed, open. A click that flipped twice would
    // leave the state as it was and fail at once.
    for (const bool want : {true, false, true}) {
        // The triangle is looked up again for each click, since frames have been drawn since the
        // last one.
        alone.frame(app, draw, Alone::click_on(*alone.find("toggle:kw")));
        EXPECT_EQ(open, want);
        ASSERT_TRUE(app.kit().get_temp<bool>(open_id));
        // The new state is also stored in the context under open_id, and must agree with the
        // caller's variable.
        EXPECT_EQ(*app.kit().get_temp<bool>(open_id), want);
        // A frame without a click, so that the name is read from a drawing that started with the
        // new state: after opening, the triangle offers "Collapse".
        alone.frame(app, draw);
        const auto* info = app.kit().widget(want ? "Collapse" : "Expand");
        EXPECT_TRUE(info) << "announced for the state after the click";
    }
}

}  // namespace
}  // namespace zorva::ui::panels::left
