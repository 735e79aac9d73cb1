// The Compare, Survey and Reference views drawn frame by frame without a window, their
// renders held so that only what the frames ask for counts: the requests of the tiles with
// their priorities and the zoomed-region hold on the GUI clock, the pills,
// the survey's grid, clicks and remove button.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/bars_fixture.h"
#include "fixtures/held_app.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/render/renderer.h"
#include "renderer_probe.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui {
namespace {

using catalog::model::PhotoId;
using nlohmann::json;
using render::Slot;
using state::ViewMode;
namespace compare = panels::compare;

// Photos 1 … n of 6000 × 4000 (portrait for even ids) in a 1300 × 800 window, renders held.
struct Culling : testing_support::BarsFixture {
    std::shared_ptr<testing_support::HeldRenders> held = std::make_shared<testing_support::HeldRenders>();

    explicit Culling(std::uint64_t n = 4, ViewMode view = ViewMode::Compare)
        : BarsFixture(testing_support::photo_library(n, {6000, 4000})) {
        app.bridge().renderer() = render::Renderer(6, {[h = held](engine::RenderJob&& j) {
                                                 return h->run(j.key, j.photo, j.stamp, j.options.width, j.options.height);
                                             },
                                             [h = held](engine::QuickJob&& j) { return h->run(j.key, j.photo, j.stamp, 0, 0); }});
        app.bridge().renderer().limit_texture_side([] { return std::optional<std::size_t>(16384); });
        app.state().filmstrip = false;
        app.state().view = view;
        app.session().library.view.selection = {PhotoId{1}, PhotoId{3}};
        app.session().library.view.active = PhotoId{3};
        app.state().runtime.library.compare = {{PhotoId{1}, PhotoId{3}}};
        frame();
    }
    ~Culling() {
        held->release();
        probe(app.bridge().renderer()).pool.reset();
    }

    std::optional<std::uint32_t> priority(const Slot& slot) const {
        const auto it = probe(app.bridge().renderer()).requested.find(slot);
        return it == probe(app.bridge().renderer()).requested.end() ? std::nullopt : std::optional(it->second.priority);
    }
    kit::Pos2 centre(const std::string& name) const {
        const NamedRect& w = widget(name);
        return {w.x + w.width / 2, w.y + w.height / 2};
    }
    // A pinch over the tile of `name`.
    void pinch(const std::string& name, float factor) {
        const auto c = centre(name);
        frame({shell::PointerMoved{c.x, c.y}, shell::Zoom{factor}});
    }
};

TEST(CompareTiles, MainThumbnailAndRegionRequestsByZoom) {
    Culling f;
    EXPECT_EQ(f.priority(Slot::compare(0)), 60u);
    EXPECT_EQ(f.priority(Slot::compare(1)), 60u);
    EXPECT_EQ(f.priority(Slot::thumb(PhotoId{1})), 30u);
    EXPECT_EQ(f.priority(Slot::thumb(PhotoId{3})), 30u);
    // Fitted, the main render is sharp enough: no region.
    EXPECT_FALSE(f.priority(Slot::compare_region(0)));
    EXPECT_FALSE(f.app.panel_state().loupe.compare_regions[0]);
    EXPECT_TRUE(f.has("cull:1"));
    EXPECT_TRUE(f.has("cull:3"));

    // At 100 % both tiles ask for their visible window at 58, below the main render.
    f.app.state().zoom = state::Zoom::with_percent(100);
    f.frame();
    for (std::uint8_t k = 0; k < 2; ++k) {
        EXPECT_EQ(f.priority(Slot::compare_region(k)), 58u) << int(k);
        ASSERT_TRUE(f.app.panel_state().loupe.compare_regions[k]) << int(k);
        EXPECT_EQ(f.app.panel_state().loupe.compare_regions[k]->full_width, 6000u);
        EXPECT_LE(f.app.panel_state().loupe.compare_regions[k]->window.width, 6144u);
    }
    EXPECT_EQ(f.app.panel_state().loupe.compare_regions[0]->photo, PhotoId{1});
    EXPECT_EQ(f.app.panel_state().loupe.compare_region_views.size(), 2u);
    // The main render follows the zoom but stays within 2560 pixels.
    EXPECT_LE(f.held->first(1).front().first, 2560u);

    // Back to fit: the regions go.
    f.app.state().zoom = state::Zoom::fit();
    f.frame();
    EXPECT_FALSE(f.app.panel_state().loupe.compare_regions[0]);
    EXPECT_FALSE(f.priority(Slot::compare_region(0)));
    EXPECT_TRUE(f.app.panel_state().loupe.compare_region_views.empty());
}

TEST(CompareTiles, RegionsWaitAQuarterSecondAfterAGesture) {
    Culling f;
    f.app.state().zoom = state::Zoom::with_percent(80);
    f.frame();
    ASSERT_TRUE(f.app.panel_state().loupe.compare_regions[0]);
    const auto before = *f.app.panel_state().loupe.compare_regions[0];
    // A pinch zooms both tiles; the old windows stay while the gesture holds.
    f.pinch("cull:1", 1.5f);
    ASSERT_EQ(f.app.state().zoom.kind, state::Zoom::Kind::Percent);
    EXPECT_GT(f.app.state().zoom.percent, 80);
    EXPECT_EQ(f.app.panel_state().loupe.compare_regions[0], before);
    f.wait(0.2);
    f.frame();
    EXPECT_EQ(f.app.panel_state().loupe.compare_regions[0], before);
    // 0.25 s after the last step a window of the new size is asked for.
    f.wait(0.1);
    f.frame();
    ASSERT_TRUE(f.app.panel_state().loupe.compare_regions[0]);
    EXPECT_GT(f.app.panel_state().loupe.compare_regions[0]->full_width, before.full_width);
}

TEST(CompareTiles, APanKeepsTheRegionUntilItRests) {
    Culling f;
    f.app.state().zoom = state::Zoom::with_percent(100);
    f.frame();
    ASSERT_TRUE(f.app.panel_state().loupe.compare_regions[0]);
    const auto before = *f.app.panel_state().loupe.compare_regions[0];
    const auto c = f.centre("cull:1");
    f.frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}});
    for (int k = 1; k <= 8; ++k) f.frame({shell::PointerMoved{c.x + 40.0f * static_cast<float>(k), c.y}});
    f.frame({shell::PointerButton{c.x + 320, c.y, shell::Button::primary, false, {}}});
    // Dragging right shows more of the left: both tiles pan together, their windows wait.
    EXPECT_LT(f.app.state().pan[0], 0.5f);
    EXPECT_EQ(f.app.panel_state().loupe.compare_regions[0], before);
    f.wait(0.3);
    f.frame();
    ASSERT_TRUE(f.app.panel_state().loupe.compare_regions[0]);
    EXPECT_LT(f.app.panel_state().loupe.compare_regions[0]->window.x, before.window.x);
    ASSERT_TRUE(f.app.panel_state().loupe.compare_regions[1]);
    EXPECT_LT(f.app.panel_state().loupe.compare_regions[1]->window.x, before.window.x);
}

TEST(CompareTiles, TheActiveTileKeepsItsRegionDuringAnEdit) {
    Culling f;
    f.app.state().zoom = state::Zoom::with_percent(80);
    f.frame();
    ASSERT_TRUE(f.app.panel_state().loupe.compare_regions[1]);
    const auto kept = *f.app.panel_state().loupe.compare_regions[1];
    ASSERT_TRUE(engine::DevelopEdits{f.app.session()}.begin_interaction("Exposure"));
    f.app.state().zoom = state::Zoom::with_percent(100);
    f.frame();
    // The active photo (3, right) keeps its window; the select's follows the zoom.
    EXPECT_EQ(f.app.panel_state().loupe.compare_regions[1], kept);
    ASSERT_TRUE(f.app.panel_state().loupe.compare_regions[0]);
    EXPECT_EQ(f.app.panel_state().loupe.compare_regions[0]->full_width, 6000u);
    ASSERT_TRUE(engine::DevelopEdits{f.app.session()}.end_interaction());
    f.frame();
    ASSERT_TRUE(f.app.panel_state().loupe.compare_regions[1]);
    EXPECT_EQ(f.app.panel_state().loupe.compare_regions[1]->full_width, 6000u);
}

TEST(CompareTiles, RenderingPillAfterHalfASecondOfTheSameJobs) {
    Culling f;
    EXPECT_FALSE(f.has("compare:rendering:0"));
    f.wait(0.3);
    f.frame();
    EXPECT_FALSE(f.has("compare:rendering:0"));
    f.wait(0.25);
    f.frame();
    EXPECT_TRUE(f.has("compare:rendering:0"));
    EXPECT_TRUE(f.has("compare:rendering:1"));
    // Another photo in a tile starts its wait again.
    f.app.state().runtime.library.compare = {{PhotoId{2}, PhotoId{3}}};
    f.frame();
    EXPECT_FALSE(f.has("compare:rendering:0"));
    EXPECT_TRUE(f.has("compare:rendering:1"));
    // The survey shows no pill.
    f.app.state().view = ViewMode::Survey;
    f.wait(1);
    f.frame();
    f.frame();
    EXPECT_FALSE(f.has("compare:rendering:0"));
}

TEST(CompareTiles, FailurePillOnlyOnceRetriesStop) {
    Culling f;
    auto& r = f.app.bridge().renderer();
    const Slot slot = Slot::compare(0);
    const auto key = probe(r).requested.at(slot).key;
    probe(r).failures[slot] = render::RenderFailure{key, "decoder gave up", probe(r).failure_epoch, PhotoId{1}};
    // The same job queued again: it is being retried, no pill of either kind.
    f.wait(1);
    f.frame();
    f.frame();
    EXPECT_FALSE(f.has("compare:renderFailed:0"));
    EXPECT_FALSE(f.has("compare:rendering:0"));
    // Retries stopped: nothing queued for the slot any more, and the failed job is not asked again.
    probe(r).requested.erase(slot);
    f.frame();
    EXPECT_TRUE(f.has("compare:renderFailed:0"));
    EXPECT_FALSE(f.has("compare:renderFailed:1"));
}

// A mask and a spot chosen on the active photo, which a change of the active photo forgets.
void choose_mask_and_spot(ZorvaApp& app) {
    app.session().library.active_mask = 2;
    app.session().library.active_spot = 1;
}

// What "library.select" does to the photo left and to the chosen mask and spot.
void expect_left_as_select_leaves(const ZorvaApp& app, PhotoId left) {
    EXPECT_EQ(app.session().library.last_photo_left, left);
    EXPECT_EQ(app.session().library.active_mask, std::nullopt);
    EXPECT_FALSE(app.session().library.active_spot);
}

TEST(CompareView, ClicksMakeATilesPhotoActiveAndADoubleClickToggles100Percent) {
    Culling f;
    ASSERT_TRUE(f.has("cull:1"));
    choose_mask_and_spot(f.app);
    const auto left = f.centre("cull:1");
    f.click_at(left.x, left.y);
    EXPECT_EQ(f.app.session().active(), PhotoId{1});
    EXPECT_EQ(f.app.session().library.view.selection, (std::vector{PhotoId{1}, PhotoId{3}}));
    expect_left_as_select_leaves(f.app, PhotoId{3});
    f.frame({shell::PointerButton{left.x, left.y, shell::Button::primary, true, {}},
             shell::PointerButton{left.x, left.y, shell::Button::primary, false, {}}});
    EXPECT_EQ(f.app.state().zoom, state::Zoom::with_percent(100));
    // The right tile's image is the view's image rectangle.
    ASSERT_TRUE(f.app.bridge().geometry().image_rect);
    EXPECT_EQ(f.app.bridge().geometry().image_rect->x, f.widget("cull:3").x);
}

TEST(ReferenceView, TheReferenceLeftAndTheActivePhotoRightOnlyWithBoth) {
    // A reference without an active photo is no reference view either.
    Culling c;
    c.app.state().runtime.library.reference = PhotoId{1};
    c.app.session().library.view.active.reset();
    c.app.state().view = ViewMode::Reference;
    c.frame();
    EXPECT_FALSE(c.has("cull:1"));
    // With both: the reference left, the active photo right.
    c.app.session().library.view.active = PhotoId{4};
    c.frame();
    EXPECT_TRUE(c.has("cull:1"));
    EXPECT_TRUE(c.has("cull:4"));
    EXPECT_LT(c.widget("cull:1").x, c.widget("cull:4").x);
}

TEST(SurveyView, TilesInTheBestGridWithTheCountPastFortyEight) {
    Culling f(49, ViewMode::Survey);
    std::vector<PhotoId> all;
    for (std::uint64_t id = 1; id <= 49; ++id) all.push_back(PhotoId{id});
    f.app.session().library.view.selection = all;
    f.app.session().library.view.active = PhotoId{1};
    f.frame();
    std::size_t tiles = 0;
    for (std::uint64_t id = 1; id <= 49; ++id) tiles += f.has("cull:" + std::to_string(id)) ? 1 : 0;
    EXPECT_EQ(tiles, 48u);
    EXPECT_FALSE(f.has("cull:49"));
    // The grid of the best column count: photo 1 + c sits under photo 1, photo c to its right.
    ASSERT_TRUE(f.app.bridge().geometry().canvas_rect);
    const std::size_t c = compare::survey_columns(f.app.bridge().geometry().canvas_rect->width - 28, f.app.bridge().geometry().canvas_rect->height - 28, 48);
    ASSERT_GT(c, 1u);
    const auto at = [&](std::size_t id) { return f.centre("cull:" + std::to_string(id)); };
    EXPECT_NEAR(at(1 + c).x, at(1).x, 1);
    EXPECT_GT(at(1 + c).y, at(1).y);
    EXPECT_NEAR(at(c).y, at(1).y, 1);
    EXPECT_GT(at(c).x, at(1).x);
}

TEST(SurveyView, ClicksRemoveButtonAndDoubleClick) {
    Culling f(7, ViewMode::Survey);
    f.app.session().library.view.selection = {PhotoId{2}, PhotoId{5}, PhotoId{6}};
    f.app.session().library.view.active = PhotoId{2};
    f.frame();
    // A click makes the photo active as "library.select" does, the selection kept.
    choose_mask_and_spot(f.app);
    const auto c = f.centre("cull:5");
    f.click_at(c.x, c.y);
    EXPECT_EQ(f.app.session().active(), PhotoId{5});
    EXPECT_EQ(f.app.session().library.view.selection, (std::vector{PhotoId{2}, PhotoId{5}, PhotoId{6}}));
    expect_left_as_select_leaves(f.app, PhotoId{2});
    // The hovered tile's remove button takes the photo out of the selection.
    f.frame({shell::PointerMoved{c.x, c.y}});
    ASSERT_TRUE(f.has("button:surveyRemove:5"));
    EXPECT_FALSE(f.has("button:surveyRemove:6"));
    f.click("button:surveyRemove:5");
    EXPECT_EQ(f.sent.back(), (testing_support::Sent{"library.select", {{"ids", {5}}, {"mode", "toggle"}}}));
    EXPECT_EQ(f.app.session().library.view.selection, (std::vector{PhotoId{2}, PhotoId{6}}));
    // A double click opens the loupe on that photo alone.
    f.frame();
    const auto d = f.centre("cull:6");
    f.frame({shell::PointerMoved{d.x, d.y}, shell::PointerButton{d.x, d.y, shell::Button::primary, true, {}},
             shell::PointerButton{d.x, d.y, shell::Button::primary, false, {}}});
    f.frame({shell::PointerButton{d.x, d.y, shell::Button::primary, true, {}},
             shell::PointerButton{d.x, d.y, shell::Button::primary, false, {}}});
    EXPECT_EQ(f.app.state().view, ViewMode::Detail);
    EXPECT_EQ(f.app.session().library.view.selection, (std::vector{PhotoId{6}}));
    EXPECT_EQ(f.app.session().active(), PhotoId{6});
}

TEST(SurveyView, TheActivePhotoAloneHasNoRemoveButton) {
    Culling f(3, ViewMode::Survey);
    f.app.session().library.view.selection.clear();
    f.app.session().library.view.active = PhotoId{2};
    f.frame();
    ASSERT_TRUE(f.has("cull:2"));
    EXPECT_FALSE(f.has("cull:1"));
    const auto c = f.centre("cull:2");
    f.frame({shell::PointerMoved{c.x, c.y}});
    f.frame({shell::PointerMoved{c.x, c.y}});
    EXPECT_FALSE(f.has("button:surveyRemove:2"));
}

}  // namespace
}  // namespace zorva::ui
