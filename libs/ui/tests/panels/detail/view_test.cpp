// The loupe view's pieces in a GUI context without a window: which picture a slot draws, the
// pills, the focus point, and whole frames of the application in the detail view.
#include <gtest/gtest.h>

#include <cmath>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "fixtures/bars_fixture.h"
#include "fixtures/demo_app.h"
#include "imgui_headless.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/render/job.h"
#include "zorva/json/value_dump.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "renderer_probe.h"

namespace zorva::ui::panels::detail {
namespace {

using catalog::model::Photo;
using catalog::model::PhotoId;
using render::Slot;

// Runs the loupe's drawing helpers on a headless GUI and compares the labels, rectangles and
// widgets they give with values worked out by hand. The builders make white textures and photos
// with a focus area; the tests place them in the renderer's slot map through probe, or hand them
// straight to the helper. What was drawn is read back from the return value, the widget registry
// or the draw list's vertices, so a context that is kept between calls gathers the entries of them
// all. The later tests run whole frames, because menus, hovering and keyboard focus depend on what
// earlier frames laid out.
render::Tex texture(PhotoId photo, std::uint64_t w, std::uint64_t h, std::uint8_t quick = engine::NOT_QUICK) {
    softpaint::ImageRgba pixels;
    pixels.width = w;
    pixels.height = h;
    pixels.pixels.assign(w * h, softpaint::Color32{255, 255, 255, 255});
    render::Tex t{kit::Texture(pixels)};
    t.photo = photo;
    t.width = w;
    t.height = h;
    t.quick = quick;
    return t;
}

// Main is the slot asked for in each case, and the returned label tells where the picture came
// from. The order is main, then preview, then the photo's thumbnail. A texture counts only if it
// belongs to the active photo: with photo 4 in main and a cached picture of photo 3 in preview,
// the answer is "cached".
TEST(LoupeSlotDrawing, TakesTheSlotThenTheQuickPictureThenTheThumbnail) {
    zorva_ui_test::Headless gui;
    const PhotoId active{3}, other{4};
    struct Case {
        std::string name;
        std::vector<std::pair<Slot, render::Tex (*)(PhotoId, PhotoId)>> textures;
        std::string_view label;
    };
    using T = render::Tex (*)(PhotoId, PhotoId);
    // These makers capture nothing, so they convert to the plain function pointer T. The table
    // holds makers instead of textures, and each texture is built only when its case runs.
    const T own = [](PhotoId a, PhotoId) { return texture(a, 300, 200); };
    const T others = [](PhotoId, PhotoId o) { return texture(o, 300, 200); };
    // The quick mark decides the label of a preview picture: cache gives "cached", embedded gives
    // "embedded" and a quick render gives "preview", which is distinct from the "render" of the
    // main slot.
    const T cached = [](PhotoId a, PhotoId) { return texture(a, 300, 200, engine::FROM_CACHE); };
    const T embedded = [](PhotoId a, PhotoId) { return texture(a, 300, 200, engine::FROM_EMBEDDED); };
    const T rendered = [](PhotoId a, PhotoId) { return texture(a, 300, 200, engine::FROM_RENDER); };
    // The first case fills three slots at once, so it passes only if main wins over the others. In
    // another_photos_only the thumbnail sits under the other photo's key and the two shared slots
    // hold that photo's pictures, so nothing is left to draw and the label is "none".
    const std::vector<Case> cases = {
        {"main_of_the_photo", {{Slot::main(), own}, {Slot::preview(), cached}, {Slot::thumb(active), own}}, "render"},
        {"cached_quick_picture", {{Slot::main(), others}, {Slot::preview(), cached}}, "cached"},
        {"embedded_preview", {{Slot::preview(), embedded}, {Slot::thumb(active), own}}, "embedded"},
        {"quick_render", {{Slot::preview(), rendered}}, "preview"},
        {"thumbnail_at_once", {{Slot::thumb(active), own}}, "thumb"},
        {"quick_thumbnail", {{Slot::thumb_quick(active), own}}, "thumb"},
        {"another_photos_only", {{Slot::main(), others}, {Slot::preview(), others}, {Slot::thumb(other), others}}, "none"},
        {"nothing", {}, "none"},
    };
    for (const auto& c : cases) {
        // A new app for each case starts with its own slot map. With a shared one, a texture from
        // an earlier case could answer for a slot that this case leaves empty, and emplace would
        // not replace it.
        auto app = testing_support::demo_app();
        for (const auto& [slot, make] : c.textures) probe(app.bridge().renderer()).textures.emplace(slot, make(active, other));
        kit::Painter painter(gui.fresh_list());
        EXPECT_EQ(draw_slot(app, painter, Slot::main(), {{0, 0}, {600, 400}}, {{0, 0}, {600, 400}}, active, 1), c.label)
            << c.name;
    }
}

// Two rules meet here. Normally the texture is scaled to fit and centred: 400 × 100 in 400 × 200
// keeps its size and leaves 50 above and below. When its own size, pixels divided by density, is
// within about a pixel of the rectangle, it is drawn at exactly that size from a rounded corner,
// which avoids resampling.
TEST(LoupeSlotDrawing, FitsKeepingTheTextureAspectAndSnapsANearlyNativeSize) {
    struct Case {
        std::string name;
        std::uint64_t w, h;
        Rect image;
        float ppp;
        Rect drawn;
    };
    // At 2× the 1201 × 801 texture measures 600.5 × 400.5 points, and the corner 0.2 is 0.4 of a
    // pixel, which rounds to 0. A texture three pixels wider than the rectangle is past the
    // snapping range and is scaled. A NaN density gives no own size to compare with, so the plain
    // fit applies: the height limits it, and 601 × 400/401 is about 599.5 wide.
    const std::vector<Case> cases = {
        {"wider_texture_letterboxed", 400, 100, {{0, 0}, {400, 200}}, 1, {{0, 50}, {400, 150}}},
        {"taller_texture_pillarboxed", 100, 200, {{0, 0}, {400, 200}}, 1, {{150, 0}, {250, 200}}},
        // 601 × 401 pixels in a 600.4 × 400.4 rectangle at 1×: its own size, on a whole pixel.
        {"native_size_snapped", 601, 401, {{10.3f, 20.3f}, {610.7f, 420.7f}}, 1, {{10, 20}, {611, 421}}},
        // At 2× the texture's own size is half its pixels.
        {"native_size_at_2x", 1201, 801, {{0.2f, 0.2f}, {600.6f, 400.6f}}, 2, {{0, 0}, {600.5f, 400.5f}}},
        {"three_pixels_off_scaled", 603, 402, {{0, 0}, {600, 400}}, 1, {{0, 0}, {600, 400}}},
        {"no_density_fitted", 601, 401, {{0, 0}, {600, 400}}, NAN, {{0.25f, 0}, {599.75f, 400}}},
    };
    for (const auto& c : cases) {
        const Rect r = texture_rect(c.image, c.w, c.h, c.ppp);
        // The tolerance has to cover rounding in the table too: the exact left edge of
        // no_density_fitted is about 0.2494, written there as 0.25.
        EXPECT_NEAR(r.min.x, c.drawn.min.x, 2e-3) << c.name;
        EXPECT_NEAR(r.min.y, c.drawn.min.y, 2e-3) << c.name;
        EXPECT_NEAR(r.max.x, c.drawn.max.x, 2e-3) << c.name;
        EXPECT_NEAR(r.max.y, c.drawn.max.y, 2e-3) << c.name;
    }
}

// Keeps one kit context over several pill calls while each call gets a new Ui and draw list. The
// registry therefore collects the pills in call order, and the newest is its last entry.
struct PillRun {
    zorva_ui_test::Headless gui;
    kit::Context ctx;
    Rect pill(Rect anchor, std::optional<Rect> avoid, std::string_view text, bool warn) {
        kit::Ui ui(ctx, kit::Painter(gui.fresh_list()), {{0, 0}, {800, 600}}, kit::Id::of("test"));
        return loupe_pill(ui, {{0, 0}, {800, 600}}, anchor, avoid, "loupe:rendering", text, warn);
    }
};

// Anchor, navigator and text are varied one at a time against the plain pill, so each difference
// has a single cause.
TEST(LoupePills, CentredOverTheAnchorsBottomAndMovedAboveTheNavigator) {
    PillRun run;
    const Rect anchor{{100, 50}, {700, 550}};
    const Rect plain = run.pill(anchor, std::nullopt, "Rendering…", false);
    // The anchor spans x from 100 to 700, so its middle is 400. Its bottom is 550 and the pill
    // ends 12 above that, at 538; with a height of 20 it starts at 518.
    EXPECT_NEAR(plain.center().x, 400, 1e-3);
    EXPECT_FLOAT_EQ(plain.max.y, 538);
    EXPECT_FLOAT_EQ(plain.height(), 20);
    const Rect warned = run.pill(anchor, std::nullopt, "Rendering…", true);
    EXPECT_NEAR(warned.width() - plain.width(), 19, 1e-3);  // room for the warning sign
    // A navigator far away changes nothing; one near the pill lifts it above itself.
    EXPECT_EQ(run.pill(anchor, Rect{{10, 10}, {60, 60}}, "Rendering…", false), plain);
    // This navigator begins at y 520 and covers x from 380 to 580, so it overlaps the plain pill's
    // 518 to 538. The pill then ends 8 above it, at 512, and lines up with its right edge at 580
    // instead of staying centred; its width does not change.
    const Rect nav{{380, 520}, {580, 600}};
    const Rect lifted = run.pill(anchor, nav, "Rendering…", false);
    EXPECT_FLOAT_EQ(lifted.max.y, nav.min.y - 8);
    EXPECT_FLOAT_EQ(lifted.max.x, nav.max.x);
    EXPECT_FLOAT_EQ(lifted.width(), plain.width());
    // Taken after four pills that share one name. Only the last entry is compared, and it must
    // hold the lifted place, not the first one.
    const auto registry = widgets::take_registry(run.ctx);
    ASSERT_FALSE(registry.empty());
    EXPECT_EQ(registry.back().name, "loupe:rendering");
    EXPECT_EQ(registry.back().rect, lifted);
}

// The focus area is in fractions of the stored picture, before orientation and crop, as left, top,
// right and bottom. Settings left at their default show the photo unturned and uncropped, so the
// area comes back unchanged.
Photo photo_with_focus(std::uint32_t w, std::uint32_t h, geom::Rect focus, develop::settings::DevelopSettings s = {}) {
    Photo p = Photo::create(PhotoId{1}, catalog::model::Source::demo(1), "f.jpg", "JPEG", w, h, "2026-01-01T00:00:00");
    p.meta.focus = meta::focus::FocusPoint{focus, std::nullopt, std::nullopt, std::nullopt};
    p.develop = catalog::model::SharedSettings(std::move(s));
    return p;
}

// focus_box turns the stored area into the frame the user sees: orientation first, then
// straightening and crop. The result is again in fractions, now of the cropped frame, and is empty
// when the area lies outside the crop.
TEST(LoupeFocusPoint, BoxInTheDisplayedFrame) {
    using geom::Orientation;
    // The crop is given as corner fractions of the already turned picture and the angle in
    // degrees, so {0, 0, 1, 1} with 0 changes nothing but the orientation.
    const auto with = [](Orientation o, geom::Rect crop, double angle) {
        develop::settings::DevelopSettings s;
        s.orientation = o;
        s.crop.geometry = {crop, angle};
        return s;
    };
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    struct Case {
        std::string name;
        std::uint32_t w, h;
        geom::Rect focus;
        develop::settings::DevelopSettings settings;
        std::optional<geom::Rect> box;
    };
    // Worked through for rotated_90: y from 0.2 to 0.4 becomes x from 0.6 to 0.8, and x from 0.1
    // to 0.3 becomes y. Cropping to the right half then gives (0.6 − 0.5) / 0.5 = 0.2 and (0.8 −
    // 0.5) / 0.5 = 0.6. The straightened square has half a side of 0.05, so it reaches 0.05 ×
    // 1.366, about 0.068, each way from the centre. The last area ends at x 0.3, left of a crop
    // that starts at 0.5.
    const std::vector<Case> cases = {
        {"plain", 600, 400, {0.1, 0.2, 0.3, 0.4}, {}, geom::Rect{0.1, 0.2, 0.3, 0.4}},
        // A quarter turn clockwise: stored (x, y) shows at (1 − y, x).
        {"rotated_90", 600, 400, {0.1, 0.2, 0.3, 0.4}, with(Orientation::Rotate90, {0, 0, 1, 1}, 0),
         geom::Rect{0.6, 0.1, 0.8, 0.3}},
        // The right half kept: x halves' positions double from 0.5.
        {"rotated_and_cropped", 600, 400, {0.1, 0.2, 0.3, 0.4}, with(Orientation::Rotate90, {0.5, 0, 1, 1}, 0),
         geom::Rect{0.2, 0.1, 0.6, 0.3}},
        // A centred square turned by 30°: its bounding box, side × (cos + sin).
        {"straightened_bounding_box", 1000, 1000, {0.45, 0.45, 0.55, 0.55}, with(Orientation::Normal, {0, 0, 1, 1}, 30),
         geom::Rect{0.5 - 0.05 * (c30 + s30), 0.5 - 0.05 * (c30 + s30), 0.5 + 0.05 * (c30 + s30), 0.5 + 0.05 * (c30 + s30)}},
        {"outside_the_crop", 600, 400, {0.1, 0.2, 0.3, 0.4}, with(Orientation::Normal, {0.5, 0, 1, 1}, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = focus_box(photo_with_focus(c.w, c.h, c.focus, c.settings));
        // Both sides must agree on having a box before either is read; after this, an empty result
        // means the expected box is empty as well.
        ASSERT_EQ(got.has_value(), c.box.has_value()) << c.name;
        if (!got) continue;
        EXPECT_NEAR(got->x0, c.box->x0, 1e-6) << c.name;
        EXPECT_NEAR(got->y0, c.box->y0, 1e-6) << c.name;
        EXPECT_NEAR(got->x1, c.box->x1, 1e-6) << c.name;
        EXPECT_NEAR(got->y1, c.box->y1, 1e-6) << c.name;
    }
    Photo none = Photo::create(PhotoId{1}, catalog::model::Source::demo(1), "f.jpg", "JPEG", 600, 400, "2026-01-01T00:00:00");
    EXPECT_FALSE(focus_box(none));
}

// An area is mapped into the image rectangle and widened to at least 14 points a side. The point
// 0.5, 0.5 lands at (400, 300) and becomes 393 to 407 by 293 to 307.
TEST(LoupeFocusPoint, DrawsBracketsAroundAtLeastFourteenPointsAndRegistersTheBox) {
    zorva_ui_test::Headless gui;
    struct Case {
        std::string name;
        geom::Rect focus;
        std::optional<Rect> registered;
    };
    // The image is 600 × 400 with its corner at (100, 100), so the area case runs from 100 + 0.1 ×
    // 600 = 160 to 280 across and from 180 to 260 down.
    const Rect image{{100, 100}, {700, 500}};
    const std::vector<Case> cases = {
        {"single_point", {0.5, 0.5, 0.5, 0.5}, Rect{{393, 293}, {407, 307}}},
        {"area", {0.1, 0.2, 0.3, 0.4}, Rect{{160, 180}, {280, 260}}},
        {"outside", {1.2, 0.2, 1.4, 0.4}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The context is new for each case, so the registry read below holds this case's entry
        // alone and its size can be checked exactly.
        kit::Context ctx;
        ImDrawList* list = gui.fresh_list();
        kit::Painter painter(list);
        draw_focus_point(ctx, painter, image, photo_with_focus(600, 400, c.focus), "canvas:focusPoint");
        const auto registry = widgets::take_registry(ctx);
        if (!c.registered) {
            // An area beyond the picture must leave no trace: neither a widget that a script could
            // find nor a single vertex.
            EXPECT_TRUE(registry.empty()) << c.name;
            EXPECT_EQ(list->VtxBuffer.Size, 0) << c.name;
            continue;
        }
        ASSERT_EQ(registry.size(), 1u) << c.name;
        EXPECT_EQ(registry[0].name, "canvas:focusPoint");
        EXPECT_NEAR(registry[0].rect.min.x, c.registered->min.x, 1e-3) << c.name;
        EXPECT_NEAR(registry[0].rect.max.y, c.registered->max.y, 1e-3) << c.name;
        EXPECT_GT(list->VtxBuffer.Size, 0) << c.name;
        // The drawing stays within the box and its 4-point stroke.
        for (const auto& v : list->VtxBuffer) {
            // The stroke is centred on the box edge, so half of its 4 points falls outside; the
            // limit of 3 leaves one more point of room.
            EXPECT_GE(v.pos.x, c.registered->min.x - 3) << c.name;
            EXPECT_LE(v.pos.x, c.registered->max.x + 3) << c.name;
        }
    }
}

// The state is written straight into the panel and the renderer instead of being drawn, so the
// whole JSON object can be compared at once.
TEST(LoupeInspection, TheDrawnPhotoItsPictureAndItsRegions) {
    using nlohmann::json;
    auto app = testing_support::demo_app();
    EXPECT_TRUE(control::inspect(app)["loupe"].is_null()) << "nothing drawn yet";
    const PhotoId photo = *app.session().active();
    app.panel_state().loupe.loupe_shown = LoupeShown{photo, "cached"};
    // The failure names its photo, and the report shows it only when that is the photo in the
    // loupe. The same slot is assigned again at the end with the next photo's id, and the message
    // must then disappear.
    probe(app.bridge().renderer()).failures.insert_or_assign(Slot::main(), render::RenderFailure{7, "no such file", 0, photo});
    region::RegionView after;
    after.photo = photo;
    after.full_width = 6000;
    after.full_height = 4000;
    after.window = {1024, 512, 2048, 1536};
    // Entry 0 is reported as "region", while "regionBefore" stays null because only this entry was
    // filled. The window's four numbers come out in the same order as they went in.
    app.panel_state().loupe.loupe_regions[0] = after;
    const json loupe = control::inspect(app)["loupe"];
    EXPECT_EQ(loupe, zorva::json::parse_text(R"({"photo": )" + std::to_string(photo.value) + R"(, "source": "cached", "pending": false,
        "failed": "no such file", "regionBefore": null,
        "region": {"full": [6000, 4000], "window": [1024, 512, 2048, 1536], "pending": false}})"));
    // Another photo's failure is not the loupe's.
    probe(app.bridge().renderer()).failures.insert_or_assign(Slot::main(), render::RenderFailure{7, "no such file", 0, PhotoId{photo.value + 1}});
    EXPECT_TRUE(control::inspect(app)["loupe"]["failed"].is_null());
}

// The first two frames lay out the detail view so that the click has a canvas to hit. Commands
// sent up to then are cleared, so any that turn up later come from the menu.
TEST(LoupeContextMenu, TheZoomCommandsThenThePhotosOwnMenu) {
    testing_support::BarsFixture f(testing_support::bar_session(3));
    ASSERT_TRUE(f.app.session().execute("library.select", {{"ids", {2}}}));
    f.app.state().view = state::ViewMode::Detail;
    f.frame();
    f.frame();
    f.sent.clear();
    f.click("canvas:image", shell::Button::secondary);
    // Searches the current widgets on each call instead of keeping a pointer, so every check reads
    // the menu as the last frame left it.
    const auto zoom_entry = [&]() -> const kit::WidgetInfo* {
        for (const auto& w : f.app.kit().widgets())
            if (w.role == kit::Role::MenuItem && w.label == "Zoom") return &w;
        return nullptr;
    };
    f.frame();
    ASSERT_NE(zoom_entry(), nullptr) << "the menu is open";
    EXPECT_TRUE(f.has("button:contextDelete")) << "the photo's menu follows the zoom commands";
    EXPECT_NE(f.labelled("Delete Photo"), nullptr) << "for the active photo alone";
    EXPECT_TRUE(f.sent.empty()) << "a right click neither zooms nor changes the selection";
    EXPECT_EQ(f.app.state().zoom, state::Zoom::fit());
    // The menu is as wide as its entries and stays so while it is open.
    for (int i = 0; i < 5; ++i) f.frame();
    // Five frames let the menu settle before its width is taken. Thirty more must leave exactly
    // the same width, which shows up even a small growth per frame.
    const float width = zoom_entry()->rect.width();
    EXPECT_LT(width, 400) << "the menu spans the window";
    for (int i = 0; i < 30; ++i) f.frame();
    EXPECT_EQ(zoom_entry()->rect.width(), width) << "the open menu widens";
    const kit::WidgetInfo* zoom = zoom_entry();
    // The submenu opens under the pointer; its entries run the zoom commands.
    const kit::Pos2 at = zoom->rect.center();
    // Press and release go into separate frames, as a real click would. The centre was copied
    // beforehand because the entry belongs to the frame that has just ended.
    f.frame({shell::PointerMoved{at.x, at.y}, shell::PointerButton{at.x, at.y, shell::Button::primary, true, {}}});
    f.frame({shell::PointerButton{at.x, at.y, shell::Button::primary, false, {}}});
    f.frame();
    const kit::WidgetInfo* in = f.labelled("Zoom In");
    ASSERT_NE(in, nullptr) << "the zoom submenu is open";
    const kit::Pos2 c = in->rect.center();
    f.frame({shell::PointerMoved{c.x, c.y}});
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}});
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    // Comparing the whole list proves that the command ran once, with empty parameters.
    EXPECT_EQ(f.sent_of("view.zoomIn"), (std::vector<testing_support::Sent>{{"view.zoomIn", nlohmann::json::object()}}));
}

// Pins count as live for any of three reasons: the pointer is over their area, a pin or shape is
// being dragged, or a canvas handle has keyboard focus. Each is tried while the other two do not
// hold.
TEST(LoupePins, LiveUnderThePointerWhileAPinOrShapeIsDraggedOrAHandleHasTheKeys) {
    zorva_ui_test::Headless gui;
    auto app = testing_support::demo_app();
    const Rect canvas{{0, 0}, {800, 600}}, pins{{100, 100}, {300, 200}};
    double time = 0;
    // One frame with the canvas and a keyboard handle; whether the pins are live in it.
    const auto frame = [&](std::vector<shell::Event> events) {
        time += 1.0 / 60;
        app.kit().begin_frame(events, time);
        kit::Ui ui(app.kit(), kit::Painter(gui.fresh_list()), canvas, kit::Id::of("test"));
        const auto response = ui.interact(canvas, kit::Id::of("loupe"), kit::Sense::click_and_drag());
        (void)canvas_keys::handle(ui, "crop:0", "Crop corner", "0%", {700, 500});
        // Asked between begin_frame and end_frame, while the canvas response and the keyboard
        // handle belong to the frame in progress.
        const bool live = pins_live(app, response, pins);
        app.kit().end_frame();
        return live;
    };
    EXPECT_FALSE(frame({}));
    EXPECT_TRUE(frame({shell::PointerMoved{150, 150}})) << "over the pins' area";
    EXPECT_FALSE(frame({shell::PointerMoved{500, 400}})) << "on the canvas elsewhere";
    struct Case {
        std::string name;
        Gesture gesture;
        bool live;
    };
    // The pointer still rests at (500, 400), outside the pins' area, so the gesture alone decides.
    // Dragging a crop or painting a stroke does not bring the pins up.
    const std::vector<Case> cases = {
        {"spot_pin", gesture::SpotPin{2, true}, true},
        {"mask_shape", gesture::ShapeDrag{}, true},
        {"crop_drag", gesture::CropDrag{}, false},
        {"mask_stroke", gesture::MaskStroke{}, false},
    };
    for (const auto& c : cases) {
        app.panel_state().loupe.gesture = c.gesture;
        EXPECT_EQ(frame({}), c.live) << c.name;
    }
    // Without this the last gesture would still be set during the keyboard checks.
    app.panel_state().loupe.gesture.reset();
    // Tab walks to the canvas, then to the keyboard handle.
    const std::vector<shell::Event> tab{shell::Key{GLFW_KEY_TAB, true, false, {}}, shell::Key{GLFW_KEY_TAB, false, false, {}}};
    (void)frame(tab);
    // Focus on the canvas itself is not enough. A Tab's effect is read in the empty frame after
    // it, when the focus has moved.
    EXPECT_FALSE(frame({})) << "the canvas has the keys";
    (void)frame(tab);
    EXPECT_TRUE(frame({})) << "a canvas handle holds the keys";
}

TEST(LoupeFocusPoint, FocusPanIsTheBoxCentre) {
    auto app = testing_support::demo_app();
    EXPECT_FALSE(focus_pan(app.session().library.catalog, PhotoId{app.session().active()->value + 100000})) << "no such photo";
    Photo with = photo_with_focus(600, 400, {0.1, 0.2, 0.3, 0.4});
    engine::Session session;
    with.id = PhotoId{1};
    ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{with}));
    ZorvaApp own(std::move(session), Services{});
    const auto pan = focus_pan(own.session().library.catalog, PhotoId{1});
    ASSERT_TRUE(pan);
    EXPECT_NEAR((*pan)[0], 0.2f, 1e-6);
    EXPECT_NEAR((*pan)[1], 0.3f, 1e-6);
    Photo without = Photo::create(PhotoId{2}, catalog::model::Source::demo(1), "g.jpg", "JPEG", 600, 400,
                                  "2026-01-01T00:00:00");
    ASSERT_TRUE(own.session().apply_system(catalog::ops::AddPhoto{without}));
    EXPECT_FALSE(focus_pan(own.session().library.catalog, PhotoId{2}));
}

}  // namespace
}  // namespace zorva::ui::panels::detail
