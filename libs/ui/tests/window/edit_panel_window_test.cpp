// The tools panel's Edit tab in a real window: its sections and histogram drawn by the
// window's renderer after input through the window's own events, against the references.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "loupe_renders.h"
#include "reference_picture.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "fixtures/shared_glyphs.h"
#include "fixtures/engine_answers.h"
#include "renderer_probe.h"

namespace zorva::ui::edit_window {
namespace {

namespace zm = catalog::model;
using nlohmann::json;

// An application whose one photo, a 600 x 400 JPEG, is active and selected.
ZorvaApp one_photo_app(zm::Photo p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/nowhere/1.jpg"), "1.jpg",
                                                        "JPG", 600, 400, "2026-01-02T03:04:05")) {
    engine::Session session;
    (void)session.library.catalog.apply(catalog::ops::AddPhoto{p});
    // AddPhoto was given a copy of p, so p.id can still be read here and in the selection.
    session.library.view.active = p.id;
    session.library.view.selection = {p.id};
    // The session moves into the application, so from here on tests reach the catalog, view and
    // undo stack through app.session().
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    return app;
}

// The script and the drawing work hand in hand: each drawn frame notes where the Exposure slider
// lies, and the next step aims its pointer events at that place, so no layout position is written
// into the test.
TEST(EditPanelWindow, LightAndEffectsAfterADrag) {
    ZorvaApp app = one_photo_app();
    app.state().open_sections = {"light", "effects"};
    // Set before the first frame, so the captured Effects section shows a vignette of -30. It also
    // runs before the recorder below is in place, so it cannot count as an edit made by the drag.
    ASSERT_TRUE(app.session().execute("develop.merge", {{"settings", {{"vignette", {{"amount", -30}}}}}}));

    kit::testing::Options options;
    options.width = 270;
    options.height = 1100;
    // Only the right panel is drawn here, not the application's whole frame, so the test updates
    // the fonts itself and tells the shell when they changed.
    options.logic = [&app](const shell::Frame& frame) {
        if (app.fonts().update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    // Empty until a frame has drawn the slider. The script reads it only from step 3 on, after
    // three frames without input.
    std::optional<kit::Rect> track;
    std::vector<json> sets;
    // Keeps the parameters of develop.set alone, which shows that the drag edits through a command
    // and not by writing to the photo directly.
    testing_support::record_commands(app, [&](std::string_view id, const json& params) {
        if (id == "develop.set") sets.push_back(params);
    });
    // The fonts come with the first frames; then a drag of Exposure to the right.
    const auto next = [&](std::size_t i) -> std::optional<kit::testing::Step> {
        if (i < 3) return kit::testing::Step{{}, 0.5 * static_cast<double>(i), false};
        // Without the slider there is nothing to aim at. Returning no step ends the script early,
        // and the check on sets then fails the test.
        if (!track) return std::nullopt;
        // Worked out anew in every step from the last drawn track, so the offsets below form one
        // straight drag only while the slider stays in its place.
        const float x = track->min.x + track->width() / 2, y = track->center().y;
        switch (i) {
            // The move comes before the press in the same step, so the button goes down on the
            // middle of the track.
            case 3: return kit::testing::Step{{kit::testing::move(x, y), kit::testing::press(x, y)}, 0, false};
            case 4: return kit::testing::Step{{kit::testing::move(x + 10, y)}, 0, false};
            case 5: return kit::testing::Step{{kit::testing::move(x + 40, y)}, 0, false};
            // Released where the last move ended, so the release adds no travel: the drag is 40
            // points in all.
            case 6: return kit::testing::Step{{kit::testing::release(x + 40, y)}, 0, false};
            // The pointer leaves the slider before the captured frame, so the picture does not
            // show it under the pointer.
            case 7: return kit::testing::Step{{kit::testing::move(4, 4)}, 0, false};
            // The one step that asks for a capture, so frames->back() is the panel after the
            // finished drag.
            case 8: return kit::testing::Step{{}, 0, true};
            default: return std::nullopt;
        }
    };
    const auto frames = kit::testing::run_script(options, next, app.kit(), [&](kit::Ui& ui, std::size_t) {
        panels::right::show(app, ui);
        const auto& registry = widgets::take_registry(ui.ctx());
        // The rectangle is copied, so it stays usable after this frame's registry. A frame without
        // the slider leaves the last known place.
        if (const auto* w = widgets::find(registry, "slider:light.exposure")) track = w->rect;
    });
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_FALSE(sets.empty()) << "the window's drag edited";
    EXPECT_GT(engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{1}).value()->light.exposure, 0);
    zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_TEST_DIR) / "data" / "edit-window-light-effects.png",
                                         testing_support::opaque_picture(frames->back()));
}

// The Color section and the histogram: a drag of the relative Temp slider and a click on the
// highlight clipping button, both through the window's own input.
TEST(EditPanelWindow, ColorSectionAndHistogramAfterADragAndAClick) {
    auto p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/nowhere/1.jpg"), "1.jpg", "JPG", 600, 400,
                               "2026-01-02T03:04:05");
    // The metadata has to be set before the photo is handed over, because the helper puts its own
    // copy into the catalog.
    p.meta.iso = 400;
    p.meta.aperture = 5.6f;
    p.meta.shutter = "1/125";
    ZorvaApp app = one_photo_app(std::move(p));
    app.state().open_sections = {"color"};
    // The main picture's histogram: a gradient with a few in a hundred at white.
    std::vector<raster::Rgba8> px;
    // Every 37th pixel is white, 541 of the 20000. The others stay clear of both ends: red and
    // green run from 40 and 60 up to 209, blue from 190 down to 71, so only the white ones reach
    // 255.
    for (int i = 0; i < 20000; ++i)
        px.push_back(i % 37 == 0 ? raster::Rgba8{255, 255, 255, 255}
                                 : raster::Rgba8{std::uint8_t(40 + i % 170), std::uint8_t(60 + (i / 100) % 150),
                                                 std::uint8_t(190 - i % 120), 255});
    render::Tex tex;
    // The 200 by 100 size has to agree with the 20000 pixels made by the loop above.
    tex.histogram = raster::Histogram::of_srgb8(raster::Rgba8Image(200, 100, raster::PixelVec<raster::Rgba8>(px.begin(), px.end())));
    tex.photo = zm::PhotoId{1};
    tex.key = 1;
    // Put straight into the renderer's main slot under the active photo's id, so the panel finds a
    // histogram without a render; the photo's file is never needed for it.
    probe(app.bridge().renderer()).textures.insert_or_assign(render::Slot::main(), std::move(tex));

    kit::testing::Options options;
    options.width = 270;
    options.height = 760;
    options.logic = [&app](const shell::Frame& frame) {
        if (app.fonts().update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    std::optional<kit::Rect> track, button;
    std::vector<json> sets;
    testing_support::record_commands(app, [&](std::string_view id, const json& params) {
        if (id == "develop.set") sets.push_back(params);
    });
    const auto next = [&](std::size_t i) -> std::optional<kit::testing::Step> {
        if (i < 3) return kit::testing::Step{{}, 0.5 * static_cast<double>(i), false};
        // Both places are needed before any input: the slider for steps 3 to 6, the button for
        // steps 7 and 8.
        if (!track || !button) return std::nullopt;
        const float x = track->min.x + track->width() / 2, y = track->center().y;
        const kit::Pos2 b = button->center();
        switch (i) {
            case 3: return kit::testing::Step{{kit::testing::move(x, y), kit::testing::press(x, y)}, 0, false};
            case 4: return kit::testing::Step{{kit::testing::move(x + 10, y)}, 0, false};
            case 5: return kit::testing::Step{{kit::testing::move(x + 40, y)}, 0, false};
            case 6: return kit::testing::Step{{kit::testing::release(x + 40, y)}, 0, false};
            // Press and release fall in separate frames, so the button is seen held down for a
            // frame before the click completes.
            case 7: return kit::testing::Step{{kit::testing::move(b.x, b.y), kit::testing::press(b.x, b.y)}, 0, false};
            case 8: return kit::testing::Step{{kit::testing::release(b.x, b.y)}, 0, false};
            case 9: return kit::testing::Step{{kit::testing::move(4, 150)}, 0, false};
            case 10: return kit::testing::Step{{}, 0, true};
            default: return std::nullopt;
        }
    };
    const auto frames = kit::testing::run_script(options, next, app.kit(), [&](kit::Ui& ui, std::size_t) {
        panels::right::show(app, ui);
        const auto& registry = widgets::take_registry(ui.ctx());
        if (const auto* w = widgets::find(registry, "slider:wb.tempRel")) track = w->rect;
        if (const auto* w = widgets::find(registry, "histogram:highlights")) button = w->rect;
    });
    ASSERT_TRUE(frames) << frames.error();
    // This has to stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_FALSE(sets.empty()) << "the window's drag edited";
    // The slider registers as wb.tempRel, but its command names wb.temp: the relative control
    // edits the absolute temperature, which is what the next check reads.
    EXPECT_EQ(sets.back().at("control"), "wb.temp");
    EXPECT_GT(engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{1}).value()->wb.temp, 6500);
    // The button was clicked after the drag, yet Temp is still the newest entry, so switching the
    // clipping warnings leaves nothing to undo.
    EXPECT_EQ(app.session().library.stacks.undo.back().label, "Temp");
    EXPECT_TRUE(app.state().show_clipping) << "the button's click turned the warnings on";
    zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_TEST_DIR) / "data" / "edit-window-color-histogram.png",
                                         testing_support::opaque_picture(frames->back()));
}


// The curve editor and a grading wheel: a point dragged on the master curve and the shadows
// wheel dragged, both through the window's own input, each one undo step.
TEST(EditPanelWindow, CurvePointAndWheelDrags) {
    ZorvaApp app = one_photo_app();
    app.state().open_sections = {"light"};
    // Both flyouts are open from the start, but the grading wheels belong to the Color section and
    // appear only when step 7 opens it.
    app.state().open_flyouts = {"curve", "grading"};
    app.state().curve_channel = "master";

    kit::testing::Options options;
    options.width = 270;
    options.height = 1150;
    options.logic = [&app](const shell::Frame& frame) {
        if (app.fonts().update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    std::optional<kit::Rect> plot, wheel;
    const auto next = [&](std::size_t i) -> std::optional<kit::testing::Step> {
        using kit::testing::move;
        using kit::testing::press;
        using kit::testing::release;
        if (i < 3) return kit::testing::Step{{}, 0.5 * static_cast<double>(i), false};
        if (!plot) return std::nullopt;
        // Both offsets use the plot's width, counted from its lower left corner, which puts the
        // press on the diagonal of a square plot. With a width of 200 it lies 80 right and 80 up,
        // at (0.4, 0.4).
        const float px = plot->min.x + plot->width() * 0.4f, py = plot->max.y - plot->width() * 0.4f;
        switch (i) {
            case 3: return kit::testing::Step{{move(px, py), press(px, py)}, 0, false};
            case 4: return kit::testing::Step{{move(px + 10, py)}, 0, false};
            // Screen y grows downwards, so -30 raises the point.
            case 5: return kit::testing::Step{{move(px + 20, py - 30)}, 0, false};
            case 6: return kit::testing::Step{{release(px + 20, py - 30)}, 0, false};
            case 7:
                // The Color section in the Light section's place: the wheels come into view.
                app.state().open_sections = {"color"};
                return kit::testing::Step{{move(4, 4)}, 0, false};
            // A frame without input, so the Color section has been drawn and the wheel's place
            // noted before step 9 aims at it.
            case 8: return kit::testing::Step{{}, 0, false};
            default: break;
        }
        if (!wheel) return std::nullopt;
        const kit::Pos2 c = wheel->center();
        switch (i) {
            // Pressed 4 points beside the centre. The start does not enter the expected result,
            // which depends only on where the pointer ends relative to the centre.
            case 9: return kit::testing::Step{{move(c.x + 4, c.y), press(c.x + 4, c.y)}, 0, false};
            case 10: return kit::testing::Step{{move(c.x + 14, c.y)}, 0, false};
            case 11: return kit::testing::Step{{move(c.x - 20, c.y - 20)}, 0, false};
            case 12: return kit::testing::Step{{release(c.x - 20, c.y - 20)}, 0, false};
            case 13: return kit::testing::Step{{move(4, 4)}, 0, false};
            case 14: return kit::testing::Step{{}, 0, true};
            default: return std::nullopt;
        }
    };
    const auto frames = kit::testing::run_script(options, next, app.kit(), [&](kit::Ui& ui, std::size_t step) {
        panels::right::show(app, ui);
        const auto& registry = widgets::take_registry(ui.ctx());
        // Where the plot is when the drag starts.
        if (const auto* w = widgets::find(registry, "curve"); w && step < 3) plot = w->rect;
        // Followed in every frame, unlike the plot, whose place is kept from before the drag
        // because the checks below still need it after the Light section has closed.
        if (const auto* w = widgets::find(registry, "wheel:shadows")) wheel = w->rect;
    });
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_TRUE(plot && wheel);
    // The limit is options.height. A part laid out below it could be registered and still be out
    // of the pointer's reach.
    EXPECT_LT(plot->max.y, 1150) << "the plot is in the window";
    EXPECT_LT(wheel->max.y, 1150) << "the wheel is in the window";
    const auto& doc = *engine::DevelopReads{app.session()}.develop_of(zm::PhotoId{1}).value();
    // Two end points and the new one between them; the checks on master[1] rely on this count.
    ASSERT_EQ(doc.curve.master.size(), 3U) << "the drag added its point";
    const double w = plot->width();
    // For a plot 200 wide the drag ends at (80 + 20) / 200 = 0.5 across and (80 + 30) / 200 = 0.55
    // up.
    EXPECT_NEAR(doc.curve.master[1].x, (plot->width() * 0.4f + 20) / w, 1e-6);
    EXPECT_NEAR(doc.curve.master[1].y, (plot->width() * 0.4f + 30) / w, 1e-6);
    // The drag ends 20 left of the centre and 20 above it, which is 135 degrees counted
    // anticlockwise from the right.
    EXPECT_EQ(doc.grading().shadows.hue, 135);
    // Saturation is the distance from the centre as a percentage of the radius, rounded. On a
    // wheel 80 wide, 28.28 / 40 gives 71.
    EXPECT_EQ(doc.grading().shadows.sat, std::round(std::hypot(20.0, 20.0) / (wheel->width() / 2) * 100));
    const auto& undo = app.session().library.stacks.undo;
    // Guards the index below: size() is unsigned, so size() - 2 would wrap round on a shorter
    // stack.
    ASSERT_GE(undo.size(), 2U);
    // The curve's entry lies directly under the wheel's, so the wheel's several moves were
    // gathered into a single undo step.
    EXPECT_EQ(undo[undo.size() - 2].label, "Tone Curve");
    EXPECT_EQ(undo.back().label, "Shadows Grading");
    zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_TEST_DIR) / "data" / "edit-window-grading.png",
                                         testing_support::opaque_picture(frames->back()));
}

}  // namespace
}  // namespace zorva::ui::edit_window
