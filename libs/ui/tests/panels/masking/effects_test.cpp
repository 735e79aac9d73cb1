// The mask-effect drop-down of the selected mask: its texts (summaries, field labels, display
// names), the rows a search gives and the keys over them, the menu drawn with the real engine
// (hover preview, apply, the entries under the rows), the row and group menus.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "panels/masking/masking_fixture.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/mask_effects/menu.h"
#include "zorva/ui/state/dialog.h"
#include "fixtures/engine_answers.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::masking_effects {
namespace {

using namespace testing_support::masking;
using testing_support::Sent;
namespace fx = panels::mask_effects;
using engine::cmd::mask_effects::MaskEffect;

// Checks the mask-effect menu at two levels: the helpers for texts, rows and keys are called
// directly, then a panel on a real session is clicked, typed into and hovered. The builder below
// gives presets an exposure of 0.5, the value that later shows that a preview or an apply reached
// the mask. A panel test fills the library, opens the menu, acts on a widget by name, then reads
// the recorded commands, the photo's document or the app state. Library changes made behind the
// panel need a frame before the widgets show them.
MaskEffect effect(std::string name, std::string group = "", bool favorite = false) {
    MaskEffect e;
    e.name = std::move(name);
    e.group = std::move(group);
    e.favorite = favorite;
    e.adjust.exposure = 0.5;
    return std::move(e).normalized();
}

TEST(MaskEffectTexts, Summaries) {
    struct Case {
        const char* what;
        std::function<void(MaskEffect&)> set;
        std::string want;
    };
    // Every case starts from exposure 0.5, so "Exposure +0.50" appears unless the case zeroes it,
    // replaces it or leaves it out of the fields. Negative numbers are expected with the
    // typographic minus sign, not the ASCII hyphen.
    const std::vector<Case> cases{
        {"exposure with two decimals and a sign, others whole", [](MaskEffect& e) { e.adjust.shadows = -10; },
         "Exposure +0.50 · Shadows −10"},
        {"the tint's hue and saturation",
         [](MaskEffect& e) {
             e.adjust.exposure = 0;
             e.adjust.color_hue = 210;
             e.adjust.color_sat = 35;
         },
         "Color 210°/35"},
        {"nothing changed", [](MaskEffect& e) { e.adjust.exposure = 0; }, "No change"},
        {"a changed field outside the list is left out",
         [](MaskEffect& e) {
             // Exposure is still 0.5 here; only the field list keeps it out of the text.
             e.adjust.contrast = 20;
             e.fields = {"contrast"};
         },
         "Contrast +20"},
        {"the amount without a sign",
         [](MaskEffect& e) {
             e.adjust.exposure = -1.25;
             e.with_amount = true;
             e.adjust.amount = 80;
         },
         "Exposure −1.25 · Amount 80"},
        {"the moiré label", [](MaskEffect& e) { e.adjust = {}; e.adjust.moire = 30; }, "Moiré +30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MaskEffect e = effect("P");
        // The change comes after effect() has normalized the preset, so summary() gets the values
        // just as the case sets them.
        c.set(e);
        EXPECT_EQ(fx::summary(e), c.want);
    }
    // The hue goes under the shared "Color" label, and the amount has an empty one although
    // summary() can print it.
    EXPECT_EQ(fx::field_label("color_hue"), "Color");
    EXPECT_EQ(fx::field_label("amount"), "");
}

TEST(MaskEffectTexts, DisplayNames) {
    // Runs of white space, including line breaks, the no-break space and the em space, become one
    // plain space, and those at the ends go. A name of nothing but white space ends up empty.
    const std::vector<std::pair<std::string, std::string>> cases{
        {" Soft\tPortrait", "Soft Portrait"},
        {"Two  spaces", "Two spaces"},
        {"line\nbreak ", "line break"},
        {" \t\u00a0", ""},
        {"no\u2003em space", "no em space"},
        {"plain", "plain"},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(fx::display_name(name), want) << name;
}

// Reduces rows to their widget names, so that one comparison covers both which rows there are and
// their order.
std::vector<std::string> widgets_of(const std::vector<fx::MenuRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.widget);
    return out;
}

TEST(MaskEffectRows, FavouritesThenGroupsAndSearchesByNameOrGroup) {
    // Listed out of order on purpose of the sorting: Warm stands before Cool and Amber 10 before
    // Amber 9, while the groups first occur as Skin, Portraits, Seasons.
    const std::vector<MaskEffect> effects{effect("Warm", "", true),       effect("Soft Portrait", "Skin"),
                                          effect("Glow", "Portraits"),     effect("été", "Seasons", true),
                                          effect("Cool"),                  effect("Amber 10", "Seasons"),
                                          effect("Amber 9", "Seasons")};
    struct Case {
        const char* search;
        std::vector<std::string> want;
    };
    // Without a search a favourite has two rows, one under maskEffectFav and one in its own group.
    // Groups keep the order in which the library first names them, so Skin precedes Portraits,
    // while names inside a group are sorted with numbers by value, 9 before 10. A search drops the
    // favourites section: "ÉTÉ" finds a single row, ignoring case beyond ASCII too. "portrait"
    // finds one preset by its name and the other by its group.
    const std::vector<Case> cases{
        {"",
         {"maskEffectFav:Warm", "maskEffectFav:été", "maskEffect:Cool", "maskEffect:Warm", "maskEffect:Soft Portrait",
          "maskEffect:Glow", "maskEffect:Amber 9", "maskEffect:Amber 10", "maskEffect:été"}},
        {"portrait", {"maskEffect:Soft Portrait", "maskEffect:Glow"}},
        {"ÉTÉ", {"maskEffect:été"}},
        {"  seasons ", {"maskEffect:Amber 9", "maskEffect:Amber 10", "maskEffect:été"}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(widgets_of(fx::menu_rows(effects, c.search)), c.want);
    }
    EXPECT_EQ(fx::menu_rows(effects, " \t "), fx::menu_rows(effects, "")) << "a blank search is an empty one";
    const auto rows = fx::menu_rows(effects, "");
    EXPECT_EQ(rows.front().group, "★ Favorites");
    // Rows 0 and 1 are the two favourites, so row 2 is the first of the ungrouped section.
    EXPECT_EQ(rows[2].group, "") << "ungrouped presets have no header";
}

TEST(MaskEffectRows, ArrowsAndEnter) {
    struct Case {
        const char* what;
        std::optional<std::size_t> highlight;
        std::size_t count;
        bool down, up, enter;
        std::optional<std::size_t> want;
        std::optional<std::size_t> chosen;
    };
    const auto none = std::nullopt;
    // The numbers are highlight, row count, then down, up and enter. From no highlight, down gives
    // 0 and up gives 3 - 1 = 2; neither wraps round at the ends. Enter without a highlight chooses
    // row 0 but leaves the highlight unset. With no rows, even a stale highlight of 5 stays and
    // Enter chooses nothing.
    const std::vector<Case> cases{
        {"down from none", none, 3, true, false, false, 0, none},
        {"down on the last stays", 2, 3, true, false, false, 2, none},
        {"up from none is the last", none, 3, false, true, false, 2, none},
        {"up on the first stays", 0, 3, false, true, false, 0, none},
        {"a highlight past the rows is cleared", 5, 3, false, false, false, none, none},
        {"no rows keep it as it was", 5, 0, true, false, true, 5, none},
        {"Enter takes the highlight", 1, 3, false, false, true, 1, 1},
        {"Enter without one takes the first", none, 3, false, false, true, none, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto step = fx::menu_keys(c.highlight, c.count, c.down, c.up, c.enter);
        EXPECT_EQ(step.highlight, c.want);
        EXPECT_EQ(step.chosen, c.chosen);
        // A key press counts as a move even where the highlight can't go further, such as down on
        // row 2 of 3.
        EXPECT_EQ(step.moved, c.down || c.up);
    }
}

// Mask 1 (a brush) selected on photo 1, the library's presets given.
struct EffectsPanel : MaskingPanel {
    // The presets and the mask are in place before the frames run, so the widgets that the tests
    // look up by name are drawn from them. The record of sent commands is emptied last, which
    // leaves it with what a test itself sets off.
    explicit EffectsPanel(std::vector<MaskEffect> effects, std::size_t photos = 1) : MaskingPanel(photos, 2000, 300) {
        app.session().library.prefs.mask_effects = std::move(effects);
        give_masks(app, 1, {mask(1, "Mask 1", {"brush"})});
        app.session().library.active_mask = 1;
        frames(2);
        sent.clear();
    }
    // The extra frame lets the menu's rows be registered; a click on a row before that would have
    // no widget to find.
    void open() {
        click("dropdown:maskEffect");
        frames(1);
    }
};

TEST(MaskEffectMenu, TheRowShowsTheMatchingPresetOrCustom) {
    // Without the edit the mask doesn't have the preset's exposure of 0.5, so the row must read
    // "Custom". With it the row shows the preset by its display name, which is why the label has
    // one space where the stored name has two.
    for (const bool match : {false, true}) {
        EffectsPanel p({effect("Two  spaces")});
        if (match) {
            ds::DevelopSettings doc = p.doc_of(1);
            doc.masks[0].adjust.exposure = 0.5;
            ASSERT_TRUE(engine::DevelopEdits{p.app.session()}.set_develop(zm::PhotoId{1}, doc, "Masks"));
        }
        // The edit goes straight to the engine, so frames must run before the drop-down's label
        // can follow it.
        p.frames(2);
        bool shown = false;
        for (const auto& w : p.app.kit().widgets())
            if (w.label == (match ? "Two spaces" : "Custom")) shown = true;
        EXPECT_TRUE(shown) << match;
    }
}

TEST(MaskEffectMenu, EmptyLibraryAndNoMatchTexts) {
    {
        EffectsPanel p({});
        p.open();
        EXPECT_TRUE(p.shows_label("No effect presets yet"));
        // Export needs at least one preset as well as a file picker; here the library is empty.
        EXPECT_FALSE(p.listed(kit::Role::MenuItem, "Export Presets…")->enabled);
    }
    {
        EffectsPanel p({effect("Warm")});
        p.open();
        p.type("zzz");
        p.frames(1);
        EXPECT_TRUE(p.shows_label("No effect matches"));
        // With zero rows there is no first row for Enter to fall back on, unlike the case of a
        // list without a highlight.
        p.key(GLFW_KEY_ENTER);
        EXPECT_TRUE(p.sent.empty()) << "Enter does nothing without rows";
    }
}

TEST(MaskEffectMenu, HoverPreviewsWithoutChangingTheLibrary) {
    EffectsPanel p({effect("Warm")});
    p.open();
    // The document and the length of the undo stack are both noted before the hover: a preview
    // that edited the photo and then put it back could leave an equal document but an extra undo
    // step.
    const ds::DevelopSettings before = p.doc_of(1);
    const std::size_t steps = p.app.session().library.stacks.undo.size();
    p.hover("maskEffect:Warm");
    const auto& shown = p.app.panel_state().loupe.hover_preview_next;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->label, "Effect: Warm");
    // The preview carries the mask with the preset already applied, while the library's own
    // document must stay equal to the one noted before.
    EXPECT_EQ(shown->settings->masks.at(0).adjust.exposure, 0.5);
    EXPECT_EQ(p.doc_of(1), before);
    EXPECT_EQ(p.app.session().library.stacks.undo.size(), steps);
    EXPECT_TRUE(p.sent.empty());
}

// A long list draws only the rows in view, the others only taking their places: wherever it
// is scrolled, the rows drawn are exactly those a plain top-down layout puts in view, where it
// puts them, and the arrow keys bring the far end into view; also with the app's fonts, where
// the menu keeps its laid-out names and headers from frame to frame.
TEST(MaskEffectMenu, ALongListDrawsExactlyTheRowsInView) {
    for (const bool app_fonts : {false, true}) {
        SCOPED_TRACE(app_fonts ? "the app's fonts" : "the toolkit's font");
        std::vector<MaskEffect> effects;
        // Twelve groups of 20 presets, and i = 0, 30, ... 210 are favourites, which makes 8 more
        // rows: 248 rows under 13 headers, far more than one view holds.
        for (int i = 0; i < 240; ++i)
            effects.push_back(effect(fmt::format("Preset {:03}", i), fmt::format("Group {:02}", i % 12), i % 30 == 0));
        const std::vector<fx::MenuRow> order = fx::menu_rows(effects, "");
        EffectsPanel p(effects);
        if (app_fonts) {
            (void)p.app.fonts().update(0, 1);
            p.frames(2);  // the panel laid out again in them before the click
        }
        p.open();
        const kit::WidgetInfo* favorites = p.listed(kit::Role::Label, "★ Favorites");
        ASSERT_TRUE(favorites);
        // The header starts 4 points below the top of the scroll area, so the area's top is found
        // from the header; the view is 420 points high.
        const float area_top = favorites->rect.min.y - 4, area_bottom = area_top + 420;
        // Each row's place unscrolled: 4 points and a header above each group, rows 22 high,
        // everything 4 apart.
        std::vector<kit::Rect> model;
        // With headers of height h, row 0 starts at area_top + 8 + h. The 8 favourites take 8 * 26
        // = 208, so row 8, the first under the next header, starts at area_top + 224 + 2h.
        float y = area_top;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i == 0 || order[i].group != order[i - 1].group) y += 4 + favorites->rect.height() + 4;
            model.push_back(kit::Rect{{0, y}, {0, y + 22}});
            y += 26;
        }
        // The first and the last row drawn.
        const auto check = [&](const std::string& where) -> std::pair<std::size_t, std::size_t> {
            SCOPED_TRACE(where);
            std::vector<std::size_t> drawn;
            std::vector<float> tops;
            // Widgets that are no preset rows aren't found in the order and are passed over.
            // Looking rows up by widget name works because a favourite's two rows have different
            // names.
            for (const auto& w : p.registry)
                if (const auto at = std::ranges::find(order, w.name, &fx::MenuRow::widget); at != order.end()) {
                    drawn.push_back(static_cast<std::size_t>(at - order.begin()));
                    tops.push_back(w.rect.min.y);
                }
            // The steps below read the first drawn row, which an empty list doesn't have, so the
            // check ends here with a failure.
            if (drawn.empty()) {
                ADD_FAILURE() << "no row drawn";
                return {};
            }
            // The scroll offset is worked out from the first row drawn, so the check needs no
            // knowledge of how far a wheel turn or a key moves the list. A wrong first row still
            // shows up, because the rows wanted for that offset then differ from those drawn.
            const float scrolled = model[drawn.front()].min.y - tops.front();
            std::vector<std::size_t> want;
            // A row partly inside the area counts as in view, one that only touches its edge
            // doesn't: unscrolled, a row starting exactly at area_top + 420 isn't wanted.
            for (std::size_t i = 0; i < model.size(); ++i)
                if (model[i].max.y - scrolled > area_top && model[i].min.y - scrolled < area_bottom) want.push_back(i);
            EXPECT_EQ(drawn, want);
            // The positions are compared through the drawn indices, so this stays in range even
            // when the drawn and the wanted rows differ in number. The small tolerance is for
            // float rounding.
            for (std::size_t k = 0; k < drawn.size(); ++k)
                EXPECT_NEAR(tops[k], model[drawn[k]].min.y - scrolled, 0.01) << order[drawn[k]].widget;
            return {drawn.front(), drawn.back()};
        };
        EXPECT_EQ(check("unscrolled").first, 0u);
        // Taken before any scrolling, since the first row may no longer be drawn afterwards and
        // couldn't be looked up. The pointer stays at this spot, inside the list, for all wheel
        // turns.
        const kit::Pos2 c = p.widget(order.front().widget).rect.center();
        // Turns in both directions, one of them fractional, so the view's edges needn't fall on
        // the edges of rows.
        for (const float wheel : {-700.0f, -1333.5f, 650.0f, -4000.0f}) {
            p.frame({shell::PointerMoved{c.x, c.y}, shell::MouseWheel{0, wheel, {}, std::nullopt}});
            p.frames(1);
            check(fmt::format("after a wheel of {}", wheel));
        }
        // The target row isn't drawn at this moment, so the menu must scroll to it by its computed
        // place and not by a widget's rectangle.
        p.key(GLFW_KEY_UP);  // from no highlight to the last row, far below the view
        EXPECT_EQ(check("the last highlighted").second, order.size() - 1);
        // From row 247, forty steps up lead to 207, which is 248 - 41. At 26 points a row the view
        // holds about 16 rows, so the highlight leaves it at the top and pulls it along, ending as
        // the first row drawn.
        for (int k = 0; k < 40; ++k) p.key(GLFW_KEY_UP);
        const auto [first, last] = check("forty rows up");
        EXPECT_EQ(first, order.size() - 41) << "the highlight at the top of the view";
        EXPECT_LT(last, order.size() - 1);
    }
}

TEST(MaskEffectMenu, TheHoveredPreviewIsOneSharedDocumentUntilThePhotoOrThePresetChanges) {
    EffectsPanel p({effect("Warm"), effect("Cool")});
    p.open();
    p.hover("maskEffect:Warm");
    ASSERT_TRUE(p.app.panel_state().loupe.hover_preview_next);
    // Kept for the comparisons below. They compare settings itself, which is used as a pointer, so
    // an equal document built a second time would not pass as the same.
    const auto first = p.app.panel_state().loupe.hover_preview_next->settings;
    p.frames(1);
    ASSERT_TRUE(p.app.panel_state().loupe.hover_preview_next);
    EXPECT_EQ(p.app.panel_state().loupe.hover_preview_next->settings, first) << "handed again, not copied";
    // Only the photo's own exposure changes, with the pointer still on the row. The new preview
    // must hold both values: 1.25 from the photo and 0.5 from the preset on the mask.
    ds::DevelopSettings doc = p.doc_of(1);
    doc.light.exposure = 1.25;
    ASSERT_TRUE(engine::DevelopEdits{p.app.session()}.set_develop(zm::PhotoId{1}, doc, "Exposure"));
    p.frames(1);
    const auto& again = p.app.panel_state().loupe.hover_preview_next;
    ASSERT_TRUE(again);
    EXPECT_NE(again->settings, first) << "built anew for the photo's new document";
    EXPECT_EQ(again->settings->light.exposure, 1.25);
    EXPECT_EQ(again->settings->masks.at(0).adjust.exposure, 0.5);
    const auto second = again->settings;
    // The preset keeps its name and the photo its document, so a preview remembered by these two
    // alone would stay at 0.5.
    p.app.session().library.prefs.mask_effects.edit()[0].adjust.exposure = 0.75;
    p.frames(1);
    ASSERT_TRUE(p.app.panel_state().loupe.hover_preview_next);
    EXPECT_NE(p.app.panel_state().loupe.hover_preview_next->settings, second) << "built anew for the preset's new values";
    EXPECT_EQ(p.app.panel_state().loupe.hover_preview_next->settings->masks.at(0).adjust.exposure, 0.75);
}

TEST(MaskEffectMenu, TheRowsFollowTheLibraryWhileOpen) {
    EffectsPanel p({effect("Warm"), effect("Cool")});
    p.open();
    EXPECT_FALSE(p.has("maskEffectFav:Warm"));
    // The presets are changed directly in the preferences with no command sent, so the open menu
    // has to notice the change by itself on the next frame.
    auto& effects = p.app.session().library.prefs.mask_effects;
    effects.edit()[0].favorite = true;
    p.frames(1);
    EXPECT_TRUE(p.has("maskEffectFav:Warm")) << "a star given meanwhile";
    // A row's widget name contains the preset's name, so a rename shows as one widget gone and
    // another one there. The preset renamed here is also the last one, the one pop_back() removes
    // below.
    effects.edit()[1].name = "Cold";
    p.frames(1);
    EXPECT_TRUE(p.has("maskEffect:Cold")) << "a rename meanwhile";
    EXPECT_FALSE(p.has("maskEffect:Cool"));
    effects.edit().pop_back();
    p.frames(1);
    EXPECT_FALSE(p.has("maskEffect:Cold")) << "a deletion meanwhile";
}

TEST(MaskEffectMenu, AClickOrEnterApplies) {
    {
        EffectsPanel p({effect("Warm"), effect("Cool")});
        p.open();
        p.click("maskEffect:Cool");
        ASSERT_FALSE(p.sent.empty());
        // The command runs in the real engine, so the mask's exposure of 0.5 shows that it was
        // carried out and not only sent.
        EXPECT_EQ(p.sent.front(), (Sent{"mask.applyEffect", {{"id", 1}, {"name", "Cool"}}}));
        EXPECT_EQ(p.doc_of(1).masks[0].adjust.exposure, 0.5);
        EXPECT_FALSE(p.has("maskEffect:Cool")) << "the menu closed";
    }
    {
        EffectsPanel p({effect("Warm", "", true), effect("Cool")});
        p.open();
        // No arrow was pressed, so Enter takes row 0. That is Warm's favourite row, although Cool
        // sorts before Warm in the section below it.
        p.key(GLFW_KEY_ENTER);
        ASSERT_FALSE(p.sent.empty());
        EXPECT_EQ(p.sent.front().params["name"], "Warm") << "the first favourite";
    }
    {
        EffectsPanel p({effect("Warm"), effect("Cool")});
        p.open();
        // The rows are sorted as Cool, Warm, so the first press highlights Cool and the second
        // Warm, against the order in which the library holds them.
        p.key(GLFW_KEY_DOWN);
        p.key(GLFW_KEY_DOWN);
        EXPECT_EQ(p.app.panel_state().loupe.hover_preview_next->label, "Effect: Warm") << "the highlighted row is previewed";
        p.key(GLFW_KEY_ENTER);
        ASSERT_FALSE(p.sent.empty());
        EXPECT_EQ(p.sent.front().params["name"], "Warm");
    }
}

TEST(MaskEffectApply, BrushValuesAreTakenOverClamped) {
    EffectsPanel p({effect("Warm")});
    // The answer is supplied here so that it can hold brush values outside the allowed ranges; for
    // other commands the function gives no answer of its own.
    testing_support::answer_commands(p.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id != "mask.applyEffect") return std::nullopt;
        return json{{"brush",
                     {{"size", 0.8}, {"feather", 30}, {"flow", 0}, {"auto_mask", true}, {"density", 50}}}};
    });
    fx::apply(p.app, p.app.kit(), "Warm", {{"id", 1}});
    // The size of 0.8 is cut to 0.5 and the flow of 0 raised to 1, while the feather of 30 is in
    // range and taken as it is.
    EXPECT_EQ(p.app.state().brush_size, 0.5f);
    EXPECT_EQ(p.app.state().brush_feather, 30.0f);
    EXPECT_EQ(p.app.state().brush_flow, 1.0f);
    EXPECT_TRUE(p.app.state().brush_auto_mask);

    testing_support::answer_commands(p.app, [](std::string_view, const json&) -> std::optional<std::expected<json, CommandError>> {
        return json{{"brush", {{"size", "big"}, {"feather", nullptr}, {"flow", 40}}}};
    });
    // Each brush value is judged by itself: the text for the size and the null for the feather
    // don't keep the flow of 40 from being taken over.
    fx::apply(p.app, p.app.kit(), "Warm", json::object());
    EXPECT_EQ(p.app.state().brush_size, 0.5f) << "a value of the wrong type is ignored";
    EXPECT_EQ(p.app.state().brush_flow, 40.0f);

    testing_support::answer_commands(p.app, [](std::string_view, const json&) -> std::optional<std::expected<json, CommandError>> {
        return std::unexpected(CommandError("No mask-effect preset named Warm"));
    });
    // A failed apply puts the engine's message into the toast unchanged and leaves the brush as
    // the last successful one set it.
    fx::apply(p.app, p.app.kit(), "Warm", json::object());
    ASSERT_TRUE(p.app.state().runtime.toast);
    EXPECT_EQ(p.app.state().runtime.toast->text, "No mask-effect preset named Warm");
    EXPECT_EQ(p.app.state().brush_flow, 40.0f);
}

TEST(MaskEffectMenu, ResetSlidersZeroesTheFieldsAndForgetsTheKindsPreset) {
    EffectsPanel p({effect("Warm")});
    ds::DevelopSettings doc = p.doc_of(1);
    doc.masks[0].adjust.exposure = 1;
    doc.masks[0].adjust.amount = 70;
    ASSERT_TRUE(engine::DevelopEdits{p.app.session()}.set_develop(zm::PhotoId{1}, doc, "Masks"));
    // Preferences remember one preset per kind of mask tool, keyed by the tool's name; the reset
    // has to clear the entry for the brush.
    p.app.session().library.prefs.mask_tool_effects["brush"] = "Warm";
    p.open();
    p.sent.clear();
    p.click("maskEffectMenu:reset");
    // The order matters to the checks below: first the sliders are zeroed, then the remembered
    // preset is forgotten.
    ASSERT_EQ(p.sent.size(), 2u);
    EXPECT_EQ(p.sent[0].id, "mask.adjust");
    // The amount isn't among the 19 zeroed values, or the 70 set above would be lost.
    EXPECT_EQ(p.sent[0].params["values"].size(), 19u);
    for (const auto& [key, value] : p.sent[0].params["values"].items()) EXPECT_EQ(value, 0.0) << key;
    // The command names the tool but no preset, and that is what removes the remembered entry.
    EXPECT_EQ(p.sent[1], (Sent{"mask.toolEffect", {{"tool", "brush"}}}));
    EXPECT_EQ(p.doc_of(1).masks[0].adjust.exposure, 0);
    EXPECT_EQ(p.doc_of(1).masks[0].adjust.amount, 70) << "the amount is kept";
    EXPECT_FALSE(p.app.session().library.prefs.mask_tool_effects.contains("brush"));
}

TEST(MaskEffectMenu, TheUpdateEntrysRules) {
    struct Case {
        const char* what;
        std::optional<std::string> remembered;
        bool matching;
        std::optional<std::string> label;  // none: no entry
        bool enabled;
    };
    // Whether the entry is there and whether it is enabled are separate rules. It is there when
    // the remembered name belongs to a preset, compared without regard to case; it is enabled when
    // the mask's values differ from that preset. So "wARM" gives an entry spelled "Warm", and a
    // matching mask keeps the entry but greys it out.
    const std::vector<Case> cases{
        {"nothing remembered", std::nullopt, false, std::nullopt, false},
        {"remembered and not matching", "Warm", false, "Update “Warm” with Current Settings", true},
        {"another case, the preset's own spelling", "wARM", false, "Update “Warm” with Current Settings", true},
        {"matching the remembered one", "Warm", true, "Update “Warm” with Current Settings", false},
        {"a remembered name no preset has", "Gone", false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EffectsPanel p({effect("Warm")});
        if (c.remembered) p.app.session().library.prefs.mask_tool_effects["brush"] = *c.remembered;
        if (c.matching) {
            ds::DevelopSettings doc = p.doc_of(1);
            doc.masks[0].adjust.exposure = 0.5;
            ASSERT_TRUE(engine::DevelopEdits{p.app.session()}.set_develop(zm::PhotoId{1}, doc, "Masks"));
        }
        p.open();
        EXPECT_EQ(p.has("maskEffectMenu:update"), c.label.has_value());
        // Without an entry there is nothing to look up or click, so the case ends here.
        if (!c.label) continue;
        const auto* item = p.listed(kit::Role::MenuItem, *c.label);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->enabled, c.enabled);
        p.sent.clear();
        p.click("maskEffectMenu:update");
        // The command carries the preset's own spelling, "Warm", also when "wARM" was remembered.
        // Clicking the disabled entry must send nothing at all.
        if (c.enabled) {
            EXPECT_EQ(p.sent, (std::vector<Sent>{{"mask.updateEffect", {{"name", "Warm"}, {"id", 1}}}}));
        } else {
            EXPECT_TRUE(p.sent.empty());
        }
    }
}

TEST(MaskEffectMenu, ImportAndExportNeedTheirPickers) {
    for (const bool pickers : {false, true}) {
        SCOPED_TRACE(pickers);
        EffectsPanel p({effect("Warm")});
        if (pickers) {
            // Both pickers answer as if the user had cancelled; their being set is enough to
            // enable the entries. The library has a preset, so the picker alone decides about the
            // export.
            p.app.services().pick_preset_files = [] { return PathList{}; };
            p.app.services().save_preset_file = [](std::string_view) { return std::optional<std::string>(); };
        }
        p.open();
        EXPECT_EQ(p.listed(kit::Role::MenuItem, "Import Presets…")->enabled, pickers);
        EXPECT_EQ(p.listed(kit::Role::MenuItem, "Export Presets…")->enabled, pickers);
    }
}

TEST(MaskEffectMenu, SaveAndManageOpenTheirDialogs) {
    {
        EffectsPanel p({effect("Warm")});
        // The brush as the active tool makes the save form include the brush settings.
        p.app.state().tool = "brush";
        p.frames(2);  // the brush sliders move the row down
        p.open();
        p.click("maskEffectMenu:save");
        // The pointer is null when another kind of dialog is open, so the assertion below checks
        // the kind before the form's fields are read.
        const auto* form = std::get_if<state::dialogs::NewEffectPreset>(&p.app.state().dialog->value);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->settings.size(), 18u);
        EXPECT_TRUE(form->include_brush);
    }
    {
        EffectsPanel p({effect("Warm")});
        p.open();
        p.click("maskEffectMenu:manage");
        EXPECT_EQ(p.app.state().dialog, state::Dialog(state::dialogs::ManageEffectPresets{}));
    }
}

TEST(MaskEffectDialogStates, OpeningReplacesTheOpenDialog) {
    // Only the exact name "brush" includes the brush settings; "brushes" is there to catch a
    // comparison of the beginning alone.
    for (const std::string tool : {"", "brush", "brushes", "colorRange"}) {
        SCOPED_TRACE(tool);
        EffectsPanel p({});
        p.app.state().tool = tool;
        // A different dialog is already open, so both calls must put theirs in its place: first
        // the save form over this one, then the manager over the save form.
        p.app.state().dialog = state::Dialog(state::dialogs::DeleteEffectPresets{{"x"}});
        fx::open_save(p.app);
        const auto* form = std::get_if<state::dialogs::NewEffectPreset>(&p.app.state().dialog->value);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->settings, std::vector<std::string>(fx::CHECKLIST.begin(), fx::CHECKLIST.end()));
        EXPECT_EQ(form->include_brush, tool == "brush");
        EXPECT_FALSE(form->include_amount);
        EXPECT_TRUE(form->name.empty());
        fx::open_manage(p.app, p.app.kit());
        EXPECT_EQ(p.app.state().dialog, state::Dialog(state::dialogs::ManageEffectPresets{}));
    }
}

// The row menu of preset `name` opened by a secondary click on its row.
void open_row_menu(EffectsPanel& p, std::string_view name) {
    // The drop-down has to be open before its row can be clicked. The name used is that of the row
    // in the preset's group, not of the extra one under the favourites.
    p.open();
    p.right_click(fmt::format("maskEffect:{}", name));
}

TEST(MaskEffectRowMenu, EntriesAndWhatTheySend) {
    struct Case {
        const char* entry;
        std::vector<Sent> want;
    };
    const std::vector<Case> cases{
        {"Update with Current Settings", {{"mask.updateEffect", {{"name", "Warm"}, {"id", 1}}}}},
        {"Duplicate", {{"mask.duplicateEffect", {{"name", "Warm"}}}}},
        {"Add to Favorites", {{"mask.favoriteEffect", {{"name", "Warm"}, {"favorite", true}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Each entry gets a new panel, because the commands change the library: a star given in
        // one case would turn "Add to Favorites" into "Remove from Favorites" in the next.
        EffectsPanel p({effect("Warm")});
        open_row_menu(p, "Warm");
        p.sent.clear();
        p.click_entry(c.entry);
        // The whole list is compared, so an additional command would fail the case too.
        EXPECT_EQ(p.sent, c.want);
    }
    EffectsPanel p({effect("Warm", "", true)});
    p.open();
    p.right_click("maskEffect:Warm");
    const auto entries = p.menu_entries();
    EXPECT_NE(std::ranges::find(entries, "Remove from Favorites"), entries.end());
    // The two entries behave differently when they have no use: the one for selected photos is
    // left out, the one for all masks stays but is disabled.
    EXPECT_EQ(std::ranges::find(entries, "Apply to “Mask 1” on Selected Photos"), entries.end())
        << "one photo selected";
    EXPECT_FALSE(p.listed(kit::Role::MenuItem, "Apply to All Masks")->enabled) << "one mask";
}

TEST(MaskEffectRowMenu, TwoMasksAndTwoSelectedPhotos) {
    EffectsPanel p({effect("Warm")}, 2);
    // Replaces the single mask from the constructor; the second mask is what enables "Apply to All
    // Masks", and the two selected photos bring the other entry into the menu.
    give_masks(p.app, 1, {mask(1, "Mask 1", {"brush"}), mask(2, "Mask 2", {"linear"})});
    p.app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}};
    p.frames(2);
    open_row_menu(p, "Warm");
    EXPECT_TRUE(p.listed(kit::Role::MenuItem, "Apply to All Masks")->enabled);
    p.sent.clear();
    p.click_entry("Apply to “Mask 1” on Selected Photos");
    ASSERT_FALSE(p.sent.empty());
    // The id is that of the active mask, and the photos are given as the word "selected" and not
    // as a list of ids.
    EXPECT_EQ(p.sent.front(),
              (Sent{"mask.applyEffect", {{"id", 1}, {"name", "Warm"}, {"photos", "selected"}}}));
}

TEST(MaskEffectRowMenu, FailuresRenameDeleteAndGroups) {
    {
        EffectsPanel p({effect("Warm", "Seasons")});
        // Every command fails from here on, so both entries below have an error to show.
        testing_support::answer_commands(p.app, [](std::string_view, const json&) -> std::optional<std::expected<json, CommandError>> {
            return std::unexpected(CommandError("No mask-effect preset named Warm"));
        });
        open_row_menu(p, "Warm");
        p.click_entry("Duplicate");
        ASSERT_TRUE(p.app.state().runtime.toast) << "a failing duplicate is shown";
        // Cleared so that the next assertion can't be met by the toast of the failed duplicate.
        p.app.state().runtime.toast.reset();
        p.right_click("maskEffect:Warm");
        // The groups are in a submenu that opens on hover, so this must come before the click on
        // one of its entries.
        p.hover_entry("Move to Group");
        p.click_entry("None");
        ASSERT_TRUE(p.app.state().runtime.toast) << "a failing group change is shown";
        EXPECT_EQ(p.app.state().runtime.toast->text, "No mask-effect preset named Warm");
        // An empty group name takes the preset out of its group. The names are an array even for
        // one preset.
        EXPECT_EQ(p.sent.back(), (Sent{"mask.setEffectGroup", {{"names", {"Warm"}}, {"group", ""}}}));
    }
    {
        EffectsPanel p({effect("Warm")});
        open_row_menu(p, "Warm");
        p.click_entry("Delete…");
        // Deleting opens a dialog that lists the preset and doesn't remove it straight away.
        EXPECT_EQ(p.app.state().dialog, state::Dialog(state::dialogs::DeleteEffectPresets{{"Warm"}}));
    }
    {
        EffectsPanel p({effect("Warm")});
        open_row_menu(p, "Warm");
        p.click_entry("Rename…");
        const auto* prompt = std::get_if<state::dialogs::Prompt>(&p.app.state().dialog->value);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->command, "mask.renameEffect");
        // The prompt starts with the current name, so the user edits it instead of typing it anew.
        EXPECT_EQ(prompt->text, "Warm");
    }
    {
        EffectsPanel p({effect("Warm"), effect("Cool")});
        open_row_menu(p, "Warm");
        p.hover_entry("Move to Group");
        const auto entries = p.menu_entries();
        const auto none = std::ranges::find(entries, "None");
        ASSERT_NE(none, entries.end());
        // The entries list holds no separators, so with no group names in between, "New Group…"
        // directly follows "None".
        EXPECT_EQ(*(none + 1), "New Group…") << "all ungrouped: None, a separator and New Group…";
        p.click_entry("New Group…");
        const auto* prompt = std::get_if<state::dialogs::Prompt>(&p.app.state().dialog->value);
        ASSERT_NE(prompt, nullptr);
        // A new group needs no command of its own: the prompt uses the one that also moves a
        // preset to "None".
        EXPECT_EQ(prompt->command, "mask.setEffectGroup");
    }
}

}  // namespace
}  // namespace zorva::ui::masking_effects
