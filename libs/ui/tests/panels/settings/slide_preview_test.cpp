// The slide preview beside the Slideshow settings: its size for each aspect and screen, what it
// asks the render bridge for and when (a settling clock of the test's own), the template
// pointed at, the guides over the photo's frame, and the title screens with their hints.

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/counted_renders.h"
#include "panels/settings/slides_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/slideshow/compose.h"
#include "zorva/ui/panels/settings/slide_preview.h"
#include "zorva/ui/panels/settings/slide_templates.h"
#include "zorva/ui/panels/settings/slide_titles.h"
#include "zorva/ui/panels/slideshow/slideshow.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/engine/slideshow/slide_jobs.h"
#include "renderer_probe.h"

namespace zorva::ui::slide_preview_cases {
namespace {

using nlohmann::json;
using testing_support::Slides;
using ::zorva::slideshow::templates::SlideLook;
using engine::slideshow::Title;
using Aspect = ::zorva::slideshow::settings::Aspect;
namespace slide_layout = panels::slide_layout;

// The tab over the demo library with renders answered at once and counted, and the frame
// clock in the test's hands.
struct Previewed {
    // Has to stay the first member: `counted` is initialised from `t.app`, and members are
    // initialised in the order they are declared.
    Slides t;
    std::shared_ptr<testing_support::CountedRenders> counted = testing_support::count_renders(t.app);
    // Seconds. The differences between frames are what the tests measure, not the starting value.
    double now = 100;

    Previewed() {
        t.app.set_input_time(now);
        t.settle();
    }
    // Moves the clock on by a sixtieth of a second before the frame and collects the finished
    // renders after it, so a picture asked for in this frame can be read as soon as the call
    // returns. Time stands still between calls, which makes waits countable: 30 calls are half a
    // second.
    void frame(std::vector<shell::Event> events = {}) {
        now += 1.0 / 60;
        t.app.set_input_time(now);
        t.frame(std::move(events));
        testing_support::take_renders(t.app);
    }
    void select(catalog::model::PhotoId id) { t.session().library.view.active = id; }
    // Null until something has been rendered for the preview's slot. The pointer leads into the
    // renderer's own table, so it is better fetched again after a frame than kept.
    const render::Tex* picture() const {
        const auto it = probe(t.app.bridge().renderer()).textures.find(render::Slot::slide_preview());
        return it == probe(t.app.bridge().renderer()).textures.end() ? nullptr : &it->second;
    }
    kit::Rect rect() const {
        const auto* w = t.find("slideshow:preview");
        // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a
        // value. An empty rect is returned in that case and the test runs on.
        EXPECT_TRUE(w);
        return w ? w->rect : kit::Rect{};
    }
};

// The width is 300 and the height follows as 300 divided by the ratio: 4:3 gives 225, 16:9 gives
// 168.75. The portrait screen would give 533 and is held at 320. The ratio of 25 is refused and
// 1.6 used in its place, hence 187.5. The 16:9 case has a portrait monitor to show that a fixed
// aspect ignores the screen.
TEST(SlidePreview, ItsHeightFollowsTheAspectAndTheScreen) {
    struct Case {
        const char* name;
        Aspect aspect;
        kit::Vec2 monitor;
        float height;
    };
    const std::vector<Case> cases{
        {"4:3", Aspect::Standard, {1920, 1080}, 225},
        {"16:9", Aspect::Wide, {1080, 1920}, 168.75f},
        {"landscape screen", Aspect::Screen, {1920, 1200}, 187.5f},
        {"portrait screen", Aspect::Screen, {1080, 1920}, 320},
        {"ratio of 25", Aspect::Screen, {2500, 100}, 187.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slides t;
        t.session().library.prefs.slide_layout.aspect = c.aspect;
        t.app.chrome().monitor_points = c.monitor;
        t.settle();
        const auto* w = t.find("slideshow:preview");
        ASSERT_TRUE(w);
        EXPECT_FLOAT_EQ(w->rect.width(), 300);
        EXPECT_FLOAT_EQ(w->rect.height(), c.height);
    }
    // No ratio, one that isn't a number and one that is far too small all fall back to the same
    // 1.6.
    EXPECT_EQ(slide_layout::slide_ratio(Aspect::Screen, std::nullopt), 1.6);
    EXPECT_EQ(slide_layout::slide_ratio(Aspect::Screen, std::nan("")), 1.6);
    EXPECT_EQ(slide_layout::slide_ratio(Aspect::Screen, 0.05), 1.6);
    EXPECT_EQ(slide_layout::screen_aspect({0, 0}, {800, 400}), 2.0) << "the window, without a monitor";
    // With neither a monitor nor a window height there is nothing to divide by, so no aspect is
    // given, and slide_ratio() turns that into its fallback.
    EXPECT_EQ(slide_layout::screen_aspect({0, 0}, {800, 0}), std::nullopt);
}

TEST(SlidePreview, TheLongSideStaysWithinTheCapInStepsOf64) {
    struct Case {
        std::uint64_t width, height, cap, wanted;
    };
    // The longer side is rounded up to a multiple of 64 and then held at the cap: 600 becomes 640,
    // 16 becomes 64, and 5000 would become 5056 but stops at 4096. A side that is already a
    // multiple, 640, stays as it is.
    const std::vector<Case> cases{{600, 450, 8192, 640}, {16, 16, 8192, 64}, {5000, 3000, 4096, 4096}, {640, 400, 8192, 640}};
    for (const Case& c : cases)
        EXPECT_EQ(slide_layout::preview_long_side(c.width, c.height, c.cap), c.wanted) << c.width << "x" << c.height;
}

TEST(SlidePreview, WithoutAnActivePhotoOnlyTheTitleScreenRenders) {
    Previewed p;
    p.t.session().library.view.active.reset();
    p.frame();
    // Counted after a first frame without a photo, so that renders from the setup are left out and
    // the two frames that follow must add none.
    const int before = p.counted->count();
    p.frame();
    p.frame();
    EXPECT_TRUE(p.t.label(std::string(i18n::tr("Select a photo to preview its slide"))));
    EXPECT_FALSE(probe(p.t.app.bridge().renderer()).requested.contains(render::Slot::slide_preview()));
    EXPECT_EQ(p.counted->count(), before);

    panels::slide_titles::set_preview_shows(p.t.app.kit(), Title::Intro);
    p.frame();
    p.frame();
    ASSERT_TRUE(p.picture()) << "the intro screen rendered";
    // A title screen belongs to no photo, and its picture carries the id 0.
    EXPECT_EQ(p.picture()->photo.value, 0u);
    EXPECT_TRUE(p.t.label(std::string(i18n::tr("This screen is off: turn it on under Titles to play it."))));
    // The hint depends on the flag of the screen being shown. Turning the intro on changes its
    // hint, while the ending has a flag of its own and is still reported as off below.
    p.t.session().library.prefs.slide_titles.intro.enabled = true;
    p.frame();
    EXPECT_TRUE(p.t.label(std::string(i18n::tr("The intro screen, before the first photo."))));
    panels::slide_titles::set_preview_shows(p.t.app.kit(), Title::Ending);
    p.frame();
    EXPECT_TRUE(p.t.label(std::string(i18n::tr("This screen is off: turn it on under Titles to play it."))));
}

TEST(SlidePreview, ADragRendersOncePerSettlingAndEndsOnTheLastValueWhileAnotherPhotoRendersAtOnce) {
    Previewed p;
    const auto ids = p.t.photo_ids();
    ASSERT_GE(ids.size(), 2u);
    p.select(ids[0]);
    p.frame();
    p.frame();
    ASSERT_TRUE(p.picture());
    EXPECT_EQ(p.picture()->photo, ids[0]);

    // The margins dragged over 40 frames, then left alone for half a second.
    std::vector<double> renders_at;
    int seen = p.counted->count();
    // Called after every frame of the drag; it notes the time whenever the count of renders has
    // moved since the last call.
    const auto watch = [&] {
        if (p.counted->count() != seen) renders_at.push_back(p.now);
        seen = p.counted->count();
    };
    // Both points are worked out before the drag starts, at a tenth and at six tenths of the
    // track.
    const kit::Pos2 from = p.t.along("slider:slideshowMargins", 0.1f), to = p.t.along("slider:slideshowMargins", 0.6f);
    p.t.pause();
    p.frame({shell::PointerMoved{from.x, from.y}});
    p.frame({shell::PointerButton{from.x, from.y, shell::Button::primary, true, {}}});
    watch();
    for (int i = 1; i <= 40; ++i) {
        // Even steps from one point to the other, so every frame brings a new margin: after 20 of
        // the 40 the pointer is at 0.35 of the track.
        p.frame({shell::PointerMoved{from.x + (to.x - from.x) * static_cast<float>(i) / 40, from.y}});
        watch();
    }
    p.frame({shell::PointerButton{to.x, to.y, shell::Button::primary, false, {}}});
    watch();
    // Half a second without input, longer than the 0.15 seconds of settling, so the value let go
    // at gets its render.
    for (int i = 0; i < 30; ++i) {
        p.frame();
        watch();
    }
    ASSERT_FALSE(renders_at.empty()) << "the settled margins rendered";
    // At 60 frames a second 0.15 seconds are nine frames. The small allowance takes up the
    // rounding that builds up as `now` is added to again and again. With a single render there is
    // no gap to check, and the key comparison below still covers how the drag ends.
    for (std::size_t i = 1; i < renders_at.size(); ++i) EXPECT_GE(renders_at[i] - renders_at[i - 1], 0.15 - 1e-9);
    // The last render is of the margins let go at.
    const SlideLook look = engine::slide_look(p.t.session());
    const auto cap = panels::slideshow::source_cap(p.t.app.bridge().renderer().max_texture_side(), 0);
    const auto r = p.rect();
    // The job is built again here from the same inputs as the preview's: the rect in whole points
    // and the long side derived from it. A different size would give another key even with the
    // right margins.
    const auto w = static_cast<std::uint64_t>(std::lround(r.width())), h = static_cast<std::uint64_t>(std::lround(r.height()));
    auto last = engine::SlideJobs{p.t.session()}.job_look(look.layout, look.overlays, ids[0], w, h, slide_layout::preview_long_side(w, h, cap), true);
    ASSERT_TRUE(last);
    // Equal keys mean that the picture on show was made for exactly this job, so the last margin
    // was not lost among the ones skipped during the drag.
    EXPECT_EQ(p.picture()->key, p.t.app.bridge().renderer().job_for(render::Slot::slide_preview(), std::move(*last)).key);

    // Another photo: at once, in the next frame.
    const int before = p.counted->count();
    p.select(ids[1]);
    p.frame();
    // One render within a single frame: a change of photo doesn't wait for the settling that a
    // changed value goes through.
    EXPECT_EQ(p.counted->count(), before + 1);
    EXPECT_EQ(p.picture()->photo, ids[1]);
}

TEST(SlidePreview, ACaptionEditRendersAgainOnlyWithATextOverlay) {
    for (const bool overlay : {false, true}) {
        SCOPED_TRACE(overlay);
        Previewed p;
        const auto id = p.t.photo_ids()[0];
        // A text overlay with `{caption}` makes the slide depend on the photo's metadata. Without
        // one, the edit below changes nothing that can be seen and must not cost a render.
        if (overlay)
            ASSERT_TRUE(p.t.session().execute("slideshow.overlays", json{{"texts", {{{"text", "{caption}"}}}}}));
        p.select(id);
        // Twenty frames are a third of a second, enough for the settling of 0.15 seconds, so no
        // render from the setup is still due when the count is read.
        for (int i = 0; i < 20; ++i) p.frame();
        const int before = p.counted->count();
        ASSERT_TRUE(p.t.session().execute("photo.setMeta", json{{"ids", {id.value}}, {"caption", "A new caption"}}));
        for (int i = 0; i < 20; ++i) p.frame();
        EXPECT_EQ(p.counted->count(), before + (overlay ? 1 : 0));
    }
}

TEST(SlidePreview, APointedTemplateShowsItsLookAndName) {
    Previewed p;
    p.select(p.t.photo_ids()[0]);
    // Standard gives the known height of 225, which the preview has to leave while the template is
    // pointed at and come back to afterwards.
    p.t.session().library.prefs.slide_layout.aspect = Aspect::Standard;
    p.frame();
    EXPECT_FLOAT_EQ(p.rect().height(), 225);
    const auto* row = p.t.find("template:builtin:cinema-wide");
    ASSERT_TRUE(row);
    const auto cinema = engine::SlideTemplates{p.t.session()}.get("builtin:cinema-wide");
    ASSERT_TRUE(cinema);
    p.frame({shell::PointerMoved{row->rect.center().x, row->rect.center().y}});
    // A second frame, so that the preview is drawn with the row already known as the one pointed
    // at.
    p.frame();
    EXPECT_EQ(panels::slide_templates::hovered(p.t.app.kit()), "builtin:cinema-wide");
    EXPECT_TRUE(p.t.label("Template preview: Cinema Wide"));
    // Worked out from the template's own aspect and the screen of the test app, so the check holds
    // for a fixed aspect and for one that follows the screen.
    EXPECT_FLOAT_EQ(p.rect().height(), slide_layout::preview_height(slide_layout::slide_ratio(
                                           (*cinema)->look.layout.aspect, slide_layout::screen_aspect(p.t.app.chrome()))));
    // Off the row: the library's look again.
    p.frame({shell::PointerMoved{690, 5}});
    p.frame();
    EXPECT_FALSE(panels::slide_templates::hovered(p.t.app.kit()));
    EXPECT_FALSE(p.t.label("Template preview: Cinema Wide"));
    // The height is that of the stored layout again: pointing at a template lends its look to the
    // preview and doesn't apply it.
    EXPECT_FLOAT_EQ(p.rect().height(), 225);
}

// The guides' vertices in the last frame: light blue at alpha 200, as the draw list holds it
// (straight, not premultiplied).
std::vector<kit::Pos2> guide_vertices() {
    // Picks the guides out of all that was drawn by their colour alone, so nothing else in the
    // frame may use exactly this colour. Empty when there is no draw data or no guide.
    std::vector<kit::Pos2> out;
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return out;
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
            if (v.col == IM_COL32(120, 170, 255, 200)) out.push_back({v.pos.x, v.pos.y});
    return out;
}

TEST(SlidePreview, GuidesLieOnThePhotoFrameOfTheLayout) {
    Previewed p;
    const auto id = p.t.photo_ids()[0];
    ASSERT_TRUE(p.t.session().execute("slideshow.layout", json{{"marginLeft", 0.2}, {"showGuides", true}}));
    p.select(id);
    // Lets the new layout and photo settle and render, so that the picture measured below belongs
    // to them.
    for (int i = 0; i < 20; ++i) p.frame();
    const render::Tex* tex = p.picture();
    ASSERT_TRUE(tex);
    // The frame is computed in the pixels of the rendered picture, by the same function that lays
    // out a slide. 1.5 stands in when the photo's aspect isn't known.
    const auto layout = ::zorva::slideshow::compose::layout(p.t.session().library.prefs.slide_layout, tex->width,
                                                            tex->height, engine::SlideJobs{p.t.session()}.photo_aspect(id).value_or(1.5));
    const kit::Rect r = p.rect();
    // The picture is fitted into the rect and centred, so the smaller of the two ratios is its
    // scale. A picture 320 pixels wide in a rect of 300 points has the scale 0.9375, and a frame
    // edge at pixel 64 then lies 60 points from the picture's left side.
    const float scale = std::min(r.width() / float(tex->width), r.height() / float(tex->height));
    const kit::Rect drawn = kit::Rect::from_center_size(r.center(), {float(tex->width) * scale, float(tex->height) * scale});
    const std::vector<kit::Pos2> vertices = guide_vertices();
    ASSERT_FALSE(vertices.empty());
    // A line's quad reaches its width's half and the toolkit's soft edge (a point) each side.
    constexpr double EDGE = 1.5;
    // True if some guide vertex lies within EDGE of the position. The vertices of a line lie to
    // either side of it, so an exact match can't be expected.
    const auto near_x = [&](double x) {
        return std::ranges::any_of(vertices, [&](kit::Pos2 v) { return std::abs(v.x - x) <= EDGE; });
    };
    const auto near_y = [&](double y) {
        return std::ranges::any_of(vertices, [&](kit::Pos2 v) { return std::abs(v.y - y) <= EDGE; });
    };
    // Each of the four sides of the photo's frame must have a guide on it.
    EXPECT_TRUE(near_x(drawn.min.x + layout.frame.x0 * scale));
    EXPECT_TRUE(near_x(drawn.min.x + layout.frame.x1 * scale));
    EXPECT_TRUE(near_y(drawn.min.y + layout.frame.y0 * scale));
    EXPECT_TRUE(near_y(drawn.min.y + layout.frame.y1 * scale));
    // The guides must also stay on the picture: none may run out over the empty border that is
    // left where the rect and the picture differ in shape.
    for (const kit::Pos2 v : vertices) {
        EXPECT_GE(v.x, drawn.min.x - EDGE);
        EXPECT_LE(v.x, drawn.max.x + EDGE);
        EXPECT_GE(v.y, drawn.min.y - EDGE);
        EXPECT_LE(v.y, drawn.max.y + EDGE);
    }

    // With the guides off the colour must be gone altogether, which also shows that the vertices
    // found above were the guides and not some other part of the panel.
    ASSERT_TRUE(p.t.session().execute("slideshow.layout", json{{"showGuides", false}}));
    for (int i = 0; i < 20; ++i) p.frame();
    EXPECT_TRUE(guide_vertices().empty());
}

}  // namespace
}  // namespace zorva::ui::slide_preview_cases
