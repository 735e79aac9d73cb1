// The Masking tab as a whole: the tiles fitted to the panel's width, what each tile makes
// through the real engine (and what a refused one still does), the selected mask's sliders
// as one undo step per drag, the brush sliders writing the UI state, and the status and
// download lines.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <fmt/format.h>

#include "panels/masking/masking_fixture.h"
#include "fixtures/engine_answers.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::masking_panel {
namespace {

using namespace testing_support::masking;
using testing_support::Sent;
namespace masking = panels::masking;
using masking::TileGrid;

// The expected grids pin the arithmetic. Columns are 6 points apart, so 200 points give (200 - 18)
// / 4 = 45 for four cells and (200 - 12) / 3 = 62 for three, rounded down. A tile then takes its
// label's width plus 6, but at least 52 and at most its cell: a label of 60 in a panel of 600
// gives 66, one of 40 gives 52, and in a cell of 48 that 52 is cut to 48.
TEST(MaskingTiles, FittedToTheWidth) {
    struct Case {
        const char* what;
        float width;
        // Two widths are given because the smaller font is tried before a column is given up: at
        // 200 points a label of 70 does not fit a cell of 62, but 55 + 6 = 61 does, so three
        // columns stay at 9.5 points.
        float widest_large, widest_small;  // the widest label at 10.5 and at 9.5 points
        TileGrid want;
    };
    const std::vector<Case> cases{
        {"200 points: four cells of 45 are too narrow, three of 62 are taken", 200, 56, 50, {3, 62, 10.5f}},
        {"four cells of exactly 48 are enough", 210, 40, 36, {4, 48, 10.5f}},
        {"a wide panel does not stretch the tiles", 600, 40, 36, {4, 52, 10.5f}},
        {"a wide panel gives long labels what they need", 600, 60, 54, {4, 66, 10.5f}},
        {"a long translation keeps the columns at 9.5", 200, 70, 55, {3, 61, 9.5f}},
        {"two columns when three are too narrow", 120, 45, 45, {2, 52, 10.5f}},
        {"nothing fits: two halves, labels cut", 200, 200, 190, {2, 97, 9.5f}},
        {"nothing fits in a sliver: never under 24", 30, 200, 190, {2, 24, 9.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in for measuring text, so the cases need no font. Any size above 10 counts as the
        // large one, which separates 10.5 from 9.5.
        const auto widest = [&](float size) { return size > 10 ? c.widest_large : c.widest_small; };
        EXPECT_EQ(masking::fit_tiles(c.width, widest), c.want);
    }
}

// The tab over a photo whose masks the test gives, tall enough for every slider.
struct Tab : MaskingPanel {
    // The two frames draw the tab once before a test looks up a widget, as the lookups read what
    // has been drawn.
    explicit Tab(float width = 270) : MaskingPanel(1, 2000, width) { frames(2); }
    // The press lands on the slider's centre and the release at the fraction `to` of its width, at
    // the same height. With `to` at 0.5 both ends are the same point, so any change then comes
    // from the press itself.
    void drag_slider(std::string_view key, float to = 0.75f) {
        const kit::Rect r = widget(fmt::format("slider:{}", key)).rect;
        drag(r.center().x, r.center().y, r.min.x + r.width() * to, r.center().y);
    }
    // at(0) throws on an empty list, so a test that creates its mask through a click asserts the
    // count first.
    const ds::Mask& only_mask() const { return doc_of(1).masks.at(0); }
    // Mask creation stands in for the engine's: a mask of the asked kind stored and selected.
    void creating_masks() {
        // The outer optional says whether this handler answers at all, the inner expected whether
        // the answer is a result or an error. The handler keeps `this`, so the Tab must stay in
        // place for as long as the app may call it.
        testing_support::answer_commands(app, [this](std::string_view id, const json& params) -> std::optional<std::expected<json, CommandError>> {
            if (id != "mask.add") return std::nullopt;
            // A copy is edited and stored whole through DevelopEdits, so that the new mask arrives
            // as an edit of the document and not as a change behind the engine's back.
            ds::DevelopSettings doc = doc_of(1);
            const auto kind = params.at("kind").get<std::string>();
            // Ids count up from 1 on an empty list. They stay unique as long as the ids already
            // there run from 1 without gaps, as they do in these tests.
            const std::uint32_t next = static_cast<std::uint32_t>(doc.masks.size() + 1);
            doc.masks.push_back(mask(next, kind, {kind}));
            if (!engine::DevelopEdits{app.session()}.set_develop(zm::PhotoId{1}, std::move(doc), "Create New Mask"))
                return std::unexpected(CommandError("refused"));
            // Selected after the store has succeeded, so a refused edit leaves the selection as it
            // was.
            app.session().library.active_mask = next;
            return json{{"activeMask", next}};
        });
    }
    void refuse(std::string_view command) {
        // The handler outlives this call, so it takes its own string: the view passed in may point
        // to text that is gone by the time a command is sent.
        testing_support::answer_commands(app, [command = std::string(command)](std::string_view id,
                                                               const json&) -> std::optional<std::expected<json, CommandError>> {
            if (id == command) return std::unexpected(CommandError("refused for the test"));
            return std::nullopt;
        });
    }
};

TEST(MaskingTiles, EveryTypeRegisteredInTableOrderRowByRow) {
    Tab p;
    std::vector<kit::Rect> tiles;
    for (const auto& type : masking::MASK_TYPES) {
        SCOPED_TRACE(type.kind);
        tiles.push_back(p.widget(fmt::format("maskNew:{}", type.kind)).rect);
        const kit::Rect label = p.widget(fmt::format("maskNewLabel:{}", type.kind)).rect;
        EXPECT_TRUE(tiles.back().contains(label.center())) << "the label sits on its tile";
        EXPECT_EQ(tiles.back().height(), 52);
        EXPECT_NE(p.listed(kit::Role::Button, type.label), nullptr) << "announced by its label";
    }
    // 224 points inside the frame's margins: three columns.
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        // i - i % 3 is the first tile of the row: for tile 7 it is tile 6.
        EXPECT_EQ(tiles[i].min.y, tiles[i - i % 3].min.y) << "a row of three";
        if (i % 3) EXPECT_EQ(tiles[i].min.x, tiles[i - 1].max.x + 6);
        if (i >= 3) EXPECT_EQ(tiles[i].min.y, tiles[i - 3].max.y + 6);
    }
    EXPECT_TRUE(p.shows_label("Create New Mask"));
}

// "##Tooltip_00" is Dear ImGui's internal name for the first tooltip window. ImGui keeps a window
// after it was last shown, so finding it is not enough and Active must be checked too. The search
// covers the ImGui context that is current at the call.
bool tooltip_shown() {
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
}

TEST(MaskingTiles, ACutLabelShowsInFullUnderThePointer) {
    Tab p(110);  // 64 points inside: two columns of 29, every long label cut
    const kit::Rect tile = p.widget("maskNew:background").rect;
    EXPECT_EQ(tile.width(), 29);
    // The label may use the tile less the same 6 points that the fitting adds to a label, here 23,
    // with half a point of tolerance.
    EXPECT_LE(p.widget("maskNewLabel:background").rect.width(), 29 - 6 + 0.5f);
    p.hover("maskNew:background");
    p.frames(30);
    EXPECT_TRUE(tooltip_shown());
    Tab wide;
    wide.hover("maskNew:background");
    // As long a rest as over the cut label, so that the missing tooltip is not just one that has
    // had no time to come.
    wide.frames(30);
    EXPECT_FALSE(tooltip_shown()) << "a label shown whole has no hover text";
}

TEST(MaskingTiles, EachMakesItsMaskAndTool) {
    struct Case {
        const char* kind;
        const char* tool;  // the active tool afterwards
        bool gradient;     // the loupe shows fresh gradient handles
    };
    const std::vector<Case> cases{
        {"subject", "", false}, {"sky", "", false},        {"background", "", false}, {"luminanceRange", "", false},
        {"linear", "linear", true}, {"radial", "radial", true}, {"colorRange", "colorRange", false},
        {"brush", "brush", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Tab p;
        p.creating_masks();
        p.click(fmt::format("maskNew:{}", c.kind));
        ASSERT_EQ(p.doc_of(1).masks.size(), 1u);
        EXPECT_EQ(p.only_mask().components.at(0).shape.kind(), c.kind);
        EXPECT_EQ(p.app.session().library.active_mask, p.only_mask().id);
        EXPECT_EQ(p.app.state().tool, c.tool);
        EXPECT_EQ(p.app.panel_state().loupe.fresh_gradient.has_value(), c.gradient);
        // The click's own frames may have drawn the tab before the mask existed; two more show it
        // with its sliders.
        p.frames(2);
        EXPECT_TRUE(p.has("slider:exposure")) << "the new mask's sliders show";
        EXPECT_TRUE(p.has("slider:amount"));
        EXPECT_TRUE(p.has("slider:refineEdges"));
    }
}

TEST(MaskingTiles, TheBrushTileAsksForANewBrushMask) {
    Tab p;
    p.creating_masks();
    p.click("maskNew:brush");
    ASSERT_FALSE(p.sent.empty());
    EXPECT_EQ(p.sent.front(), (Sent{"tool.brush", {{"new", true}}}));
    p.frames(2);
    // These sliders need both the brush tool and a selected mask of this photo, so their presence
    // shows that the click brought about both.
    for (const char* key : {"ui.brushSize", "ui.brushFeather", "ui.brushFlow"}) EXPECT_TRUE(p.has(fmt::format("slider:{}", key)));
    EXPECT_TRUE(p.has("check:brushAutoMask"));
}

TEST(MaskingTiles, TheGradientAndColourTilesMakeTheirMasksThroughTheEngine) {
    struct Case {
        const char* kind;
        bool fresh;  // the loupe is handed the new gradient to drag out
    };
    for (const auto& c : std::vector<Case>{{"linear", true}, {"radial", true}, {"colorRange", false}}) {
        SCOPED_TRACE(c.kind);
        Tab p;
        expect_one_undo_step(p.app, 1, [&] { p.click(fmt::format("maskNew:{}", c.kind)); });
        ASSERT_EQ(p.doc_of(1).masks.size(), 1u);
        EXPECT_EQ(p.only_mask().components.at(0).shape.kind(), c.kind);
        EXPECT_EQ(p.app.session().library.stacks.undo.back().label, "Add Mask");
        EXPECT_EQ(p.app.session().library.active_mask, p.only_mask().id);
        EXPECT_EQ(p.app.state().tool, c.kind);
        EXPECT_EQ(p.app.panel_state().loupe.fresh_gradient.has_value(), c.fresh);
        p.frames(2);
        EXPECT_TRUE(p.has("slider:exposure")) << "the new mask's sliders";
    }
}

TEST(MaskingTiles, ARefusedMaskStillSetsTheGradientOrPickingTool) {
    struct Case {
        const char* kind;
        std::string toast;
    };
    // The refusal shows; the colour pick's hint comes after it.
    for (const auto& c : std::vector<Case>{{"linear", "refused for the test"},
                                           {"radial", "refused for the test"},
                                           {"colorRange", "Click the photo to pick a colour · Shift-click adds more"}}) {
        SCOPED_TRACE(c.kind);
        Tab p;
        p.refuse("mask.add");
        p.click(fmt::format("maskNew:{}", c.kind));
        EXPECT_TRUE(p.doc_of(1).masks.empty());
        EXPECT_EQ(p.app.state().tool, c.kind);
        EXPECT_FALSE(p.app.panel_state().loupe.fresh_gradient) << "no handles for a gradient that is not there";
        ASSERT_TRUE(p.app.state().runtime.toast);
        // There is one toast at a time, and a later text takes the place of an earlier one. That
        // is why the colour case expects the hint and not the refusal.
        EXPECT_EQ(p.app.state().runtime.toast->text, c.toast);
    }
}

TEST(MaskingSliders, ADragIsOneUndoStepUnderTheSlidersLabel) {
    struct Case {
        const char* key;
        const char* label;
        const char* command;
    };
    const std::vector<Case> cases{
        {"exposure", "Exposure", "mask.adjust"}, {"temp", "Temp", "mask.adjust"},   {"moire", "Moiré", "mask.adjust"},
        {"amount", "Amount", "mask.adjust"},     {"refineEdges", "Refine Edges", "mask.refine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Tab p;
        give_masks(p.app, 1, {mask(1, "Radial", {"radial"})});
        p.app.session().library.active_mask = 1;
        p.frames(2);
        // Dropped here so that the first command recorded is the one the drag itself begins with.
        p.sent.clear();
        expect_one_undo_step(p.app, 1, [&] { p.drag_slider(c.key); });
        EXPECT_EQ(p.app.session().library.stacks.undo.back().label, c.label);
        // A beginning, at least one change and an end. It must be an ASSERT, as front(), back()
        // and the loop below rely on the list not being empty.
        ASSERT_GE(p.sent.size(), 3u);
        EXPECT_EQ(p.sent.front(), (Sent{"develop.beginInteraction", {{"label", c.label}}}));
        EXPECT_EQ(p.sent.back(), (Sent{"develop.endInteraction", json::object()}));
        // Goes over the changes between the beginning and the end. The slider must keep to one
        // command throughout: mask.refine for Refine Edges, mask.adjust for the others.
        for (std::size_t i = 1; i + 1 < p.sent.size(); ++i) {
            EXPECT_EQ(p.sent[i].id, c.command);
            EXPECT_FALSE(p.sent[i].params.contains("id")) << "the session's selected mask";
        }
    }
}

TEST(MaskingSliders, ShowTheSelectedMasksValues) {
    Tab p;
    ds::Mask m = mask(1, "Radial", {"radial"});
    m.adjust.exposure = 1.25;
    m.adjust.amount = 80;
    m.refine = 35;
    give_masks(p.app, 1, {m});
    p.app.session().library.active_mask = 1;
    p.frames(2);
    // A slider that is missing or has no value reads as "none", so the check fails with a readable
    // text instead of following a null pointer.
    const auto value = [&](std::string_view label) {
        const kit::WidgetInfo* w = p.listed(kit::Role::Slider, label);
        return w && w->value ? *w->value : std::string("none");
    };
    EXPECT_EQ(value("Exposure"), "+1.25");
    EXPECT_EQ(value("Amount"), "80");
    EXPECT_EQ(value("Refine Edges"), "35");
    EXPECT_EQ(value("Contrast"), "0");
}

TEST(MaskingSliders, ADoubleClickSendsTheDefaultAndOnlyTheEnd) {
    Tab p;
    ds::Mask m = mask(1, "Radial", {"radial"});
    m.adjust.exposure = 1.25;
    give_masks(p.app, 1, {m});
    p.app.session().library.active_mask = 1;
    p.frames(2);
    p.sent.clear();
    p.double_click("sliderLabel:exposure");
    // The whole list is compared, so an extra develop.beginInteraction or a second mask.adjust
    // would fail the test. The mask starts at 1.25 so that going back to 0 is a real change.
    const std::vector<Sent> want{{"mask.adjust", {{"values", {{"exposure", 0.0}}}}},
                                 {"develop.endInteraction", json::object()}};
    EXPECT_EQ(p.sent, want);
    EXPECT_EQ(p.only_mask().adjust.exposure, 0);
}

TEST(MaskingSliders, BrushSlidersWriteTheUiStateOnly) {
    Tab p;
    give_masks(p.app, 1, {mask(1, "Brush", {"brush"})});
    p.app.session().library.active_mask = 1;
    p.app.state().tool = "brush";
    // The state holds a fraction and the slider shows it times 400: 0.04 * 400 = 16.
    p.app.state().brush_size = 0.04f;
    p.frames(2);
    EXPECT_EQ(p.listed(kit::Role::Slider, "Size")->value, std::optional<std::string>("16"));
    p.sent.clear();
    const std::size_t steps = p.app.session().library.stacks.undo.size();
    p.drag_slider("ui.brushSize", 0.5f);
    EXPECT_TRUE(p.sent.empty());
    EXPECT_EQ(p.app.session().library.stacks.undo.size(), steps);
    const float size = p.app.state().brush_size;
    EXPECT_GT(size, 0.04f);
    // A size of 200 on the slider is stored as 200 / 400 = 0.5. The float comparison allows for
    // the rounding of that division.
    EXPECT_FLOAT_EQ(size * 400, std::round(size * 400)) << "whole steps of the slider, stored as a fraction";
    p.drag_slider("ui.brushFlow", 0.25f);
    EXPECT_LT(p.app.state().brush_flow, 60.0f);
}

TEST(MaskingSliders, NothingBelowTheListWithoutAMaskOfThisPhoto) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> selected;
    };
    // Photo 1 has mask 1 alone, so the id 7 matches nothing in it and must count as no selection.
    // The brush tool is active in both cases, which leaves the missing mask as the reason for the
    // missing sliders.
    for (const auto& c : std::vector<Case>{{"no selection", std::nullopt}, {"a selection from another photo", 7}}) {
        SCOPED_TRACE(c.what);
        Tab p;
        give_masks(p.app, 1, {mask(1, "Brush", {"brush"})});
        p.app.session().library.active_mask = c.selected;
        p.app.state().tool = "brush";
        p.frames(2);
        EXPECT_TRUE(p.has("mask:1"));
        EXPECT_FALSE(p.has("slider:ui.brushSize")) << "the brush sliders need a selected mask";
        EXPECT_FALSE(p.has("slider:exposure"));
        EXPECT_TRUE(p.has("maskNew:brush"));
    }
}

TEST(MaskingStatus, TheBusiestWorkIsTold) {
    struct Case {
        masking::AiActivity activity;
        std::optional<std::string_view> text;
    };
    // The flags can be set together, and the first one set in the order analyzing, busy, detail
    // decides the text. With none set there is no line at all.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{.analyzing = true, .busy = true, .detail = true}, "Analyzing the photo for AI masks…"},
        {{.busy = true, .detail = true}, "Selecting…"},
        {{.detail = true}, "Refining the mask's detail…"},
    };
    for (const auto& c : cases) EXPECT_EQ(masking::ai_status_text(c.activity), c.text);
}

TEST(MaskingStatus, AScheduledDetailPassShowsAndKeepsTheLineFresh) {
    Tab p;
    give_masks(p.app, 1, {mask(1, "Subject", {"subject"})});
    // The first value is the time the pass is due, the second the mask's id. A time of 1e9 seconds
    // is never reached here, so the pass stays scheduled until the test takes it away.
    p.app.state().runtime.library.pending_refine = state::PendingRefine{1e9, 1};
    p.frames(2);
    EXPECT_TRUE(p.shows_label("Refining the mask's detail…"));
    // Without a repaint asked for, a window that gets no input would go on showing an old status
    // line. A quarter of a second is the longest wait accepted.
    ASSERT_TRUE(p.app.kit().repaint_after());
    EXPECT_LE(*p.app.kit().repaint_after(), 0.25);
    p.app.state().runtime.library.pending_refine.reset();
    p.frames(2);
    EXPECT_FALSE(p.shows_label("Refining the mask's detail…"));
}

TEST(MaskingStatus, DownloadText) {
    struct Case {
        std::uint64_t done, total;
        const char* text;
        double fraction;
    };
    // A total of 0 gives 0, even with 5 bytes done, so nothing is divided by zero. Percentages are
    // rounded down: 999 of 1000 is 99.9 and reads 99, which keeps 100 for a finished download.
    const std::vector<Case> cases{
        {0, 0, "SAM 3: 0 %", 0},     {5, 0, "SAM 3: 0 %", 0},          {1, 3, "SAM 3: 33 %", 1.0 / 3},
        {999, 1000, "SAM 3: 99 %", 0.999}, {1000, 1000, "SAM 3: 100 %", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const masking::ModelDownload d{c.done, c.total};
        EXPECT_EQ(masking::download_text(d), c.text);
        EXPECT_DOUBLE_EQ(masking::download_fraction(d), c.fraction);
    }
}

TEST(MaskingStatus, NoDownloadLineWhileNoDownloadRuns) {
    Tab p;
    // Tab has already drawn two frames, so a progress line would be registered by now if there
    // were one.
    EXPECT_FALSE(masking::model_download(p.app));
    EXPECT_FALSE(p.has("maskSamProgress"));
    EXPECT_FALSE(p.has("maskSamDetails"));
}

}  // namespace
}  // namespace zorva::ui::masking_panel
