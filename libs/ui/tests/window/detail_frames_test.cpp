// The application's frames in the detail view, in a hidden window, painted by the headless
// screenshot: the picture by before/after mode, the split following the visible image, the
// clipping outlines, the guide grid, the soft-proof paper, the overlays' areas, the cursors,
// the empty loupe and the thumbnail on the first frame. The render workers are held, so the
// pictures are the textures the test puts into the render bridge.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include "loupe_frames.h"
#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "renderer_probe.h"

namespace zorva::ui::panels::detail::detail_frames_test {
namespace {

namespace zm = catalog::model;
using kit::Color32;
using render::Slot;
using BA = state::BeforeAfter;

using namespace loupe_frames;

TEST(LoupeFrames, ThePictureOfEachBeforeAfterMode) {
    struct Probe {
        std::string where;
        // A function and not a fixed point, because the image's rectangle is known only after the
        // frames have been laid out.
        std::function<Pos2(const Loupe&)> point;
        Color32 colour;
    };
    // Turns fractions of the image into a screen point: (0.5, 0.5) is its centre. The fractions
    // are captured by value, since the returned function outlives this call.
    const auto in_image = [](float fx, float fy) { return [=](const Loupe& l) { return lerp(l.image(), fx, fy); }; };
    // The first pane's image: the main one moved by the panes' centres.
    const auto in_first = [](float fx, float fy) {
        return [=](const Loupe& l) {
            // Repeats the view's pane layout for the current mode. The main image lies in the last
            // pane, so the distance from that pane's centre to the first one's moves a point to
            // the same place in the other picture. The mode must have two panes for the shift to
            // mean anything.
            const auto lay = layout(l.canvas(), false, false, false, l.app->state().before_after);
            const Vec2 shift = lay.panes.front().center() - lay.panes.back().center();
            return lerp(l.image(), fx, fy) + shift;
        };
    };
    struct Case {
        std::string name;
        BA mode;
        bool backslash;
        std::vector<Probe> probes;
    };
    // The before and after pictures are told apart by their plain colours, so one pixel says which
    // of them is drawn. The split cases look at 0.3 and 0.7, well away from the dividing line at
    // 0.5.
    const std::vector<Case> cases = {
        {"off", BA::Off, false, {{"centre", in_image(0.5f, 0.5f), AFTER}}},
        {"off_backslash_held", BA::Off, true, {{"centre", in_image(0.5f, 0.5f), BEFORE}}},
        {"original", BA::Original, false, {{"centre", in_image(0.5f, 0.5f), BEFORE}}},
        {"split", BA::Split, false,
         {{"left", in_image(0.3f, 0.5f), BEFORE}, {"right", in_image(0.7f, 0.5f), AFTER}}},
        {"split_top_bottom", BA::SplitTopBottom, false,
         {{"top", in_image(0.5f, 0.3f), BEFORE}, {"bottom", in_image(0.5f, 0.7f), AFTER}}},
        {"side_by_side", BA::SideBySide, false,
         {{"after_pane", in_image(0.5f, 0.5f), AFTER}, {"before_pane", in_first(0.5f, 0.5f), BEFORE}}},
        {"top_bottom", BA::TopBottom, false,
         {{"after_pane", in_image(0.5f, 0.5f), AFTER}, {"before_pane", in_first(0.5f, 0.5f), BEFORE}}},
    };
    for (const auto& c : cases) {
        Loupe l;
        l.app->state().before_after = c.mode;
        l.run(
            4, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) {
                // The key is pressed in frame 1 and not released, so it is still held when the
                // picture is checked.
                return c.backslash && frame == 1 ? std::vector<shell::Event>{shell::Key{GLFW_KEY_BACKSLASH, true, false, {}}}
                                                 : std::vector<shell::Event>{};
            },
            [&](Loupe& v) {
                // Asserted before the arrow below reads through it; the failure leaves this check
                // and names the case.
                ASSERT_TRUE(v.app->panel_state().loupe.loupe_shown) << c.name;
                EXPECT_EQ(v.app->panel_state().loupe.loupe_shown->source, "render") << c.name;
                const auto shot = v.shot();
                for (const auto& p : c.probes) {
                    const Color32 got = at(shot, p.point(v));
                    EXPECT_TRUE(near(got, p.colour)) << c.name << " " << p.where << ": " << text_of(got);
                }
                // The white split line across the middle of the image.
                if (c.mode == BA::Split || c.mode == BA::SplitTopBottom) {
                    const bool vertical = c.mode == BA::Split;
                    // Looks 20 points from the centre along the line: above it for a vertical
                    // line, to its left for a level one.
                    const Color32 line =
                        lightest(shot, v.image().center() + (vertical ? Vec2{0, -20} : Vec2{-20, 0}), vertical);
                    // The smallest of the three channels has to pass 200, so a light but tinted
                    // colour does not count as white.
                    EXPECT_GT(std::min({line.r, line.g, line.b}), 200) << c.name << " line: " << text_of(line);
                }
            });
    }
}

TEST(LoupeFrames, ReleasingBackslashShowsTheAfterPictureAgain) {
    Loupe l;
    // Filled in while the frames run and checked after the run, because the held picture is gone
    // once the key is released.
    Color32 held{}, released{};
    bool asked_before = false;
    l.run(
        6,
        [](ZorvaApp& a) { after_and_before(a); },
        [&](std::size_t frame) {
            if (frame == 1) return std::vector<shell::Event>{shell::Key{GLFW_KEY_BACKSLASH, true, false, {}}};
            if (frame == 3) {
                // The key has been down since frame 1. The picture is read here before the release
                // is handed over, so it still belongs to the held state.
                held = at(l.shot(), l.image().center());
                // Showing the before picture must also ask the renderer for it, even though the
                // test has already put a texture in place.
                asked_before = probe(l.app->bridge().renderer()).requested.contains(Slot::before());
                return std::vector<shell::Event>{shell::Key{GLFW_KEY_BACKSLASH, false, false, {}}};
            }
            return std::vector<shell::Event>{};
        },
        [&](Loupe& v) { released = at(v.shot(), v.image().center()); });
    EXPECT_TRUE(near(held, BEFORE)) << text_of(held);
    EXPECT_TRUE(asked_before);
    EXPECT_TRUE(near(released, AFTER)) << text_of(released);
}

TEST(LoupeFrames, AfterAPanTheSplitStaysInTheMiddleOfWhatIsVisible) {
    Loupe l;
    l.app->state().before_after = BA::Split;
    l.app->state().zoom = state::Zoom::with_percent(200);
    l.app->state().pan = {0.9f, 0.5f};  // towards the right edge: the image's left part is off screen
    l.run(4, [](ZorvaApp& a) { after_and_before(a, 600, 400); }, {}, [](Loupe& v) {
        const Rect image = v.image();
        // The part of the image that is on screen. The split is expected at the centre of this
        // rectangle, not at the centre of the image.
        const Rect visible = image.intersect(v.canvas());
        // This and the next assertion make sure the test can tell the two centres apart: the image
        // hangs out by more than 100 points on the left, and the centres lie more than 100 points
        // from each other. Without them, a split left at the image's centre could pass.
        ASSERT_LT(image.min.x, v.canvas().min.x - 100) << "the image is not panned";
        const float split = visible.center().x;
        ASSERT_GT(std::abs(split - image.center().x), 100) << "the split would be the image centre";
        const auto shot = v.shot();
        const float y = visible.center().y;
        // Eight points to each side keeps the samples off the line itself and still pins the split
        // to a narrow band.
        EXPECT_TRUE(near(at(shot, {split - 8, y}), BEFORE)) << text_of(at(shot, {split - 8, y}));
        EXPECT_TRUE(near(at(shot, {split + 8, y}), AFTER)) << text_of(at(shot, {split + 8, y}));
        const Color32 line = lightest(shot, {split, y}, true);
        EXPECT_GT(std::min({line.r, line.g, line.b}), 200) << text_of(line);
    });
}

TEST(LoupeFrames, ClippingOutlinesTheGuideGridAndTheProofPaper) {
    // A histogram with 1 % of the pixels at white and 1 % at black.
    raster::Rgba8Image pixels(100, 100, raster::PixelVec<raster::Rgba8>(10000, {128, 128, 128, 255}));
    // The white pixels fill the first row, 0 to 99, and the black ones the last, 9900 to 9999.
    for (std::size_t i = 0; i < 100; ++i) {
        pixels.pixels()[i] = {255, 255, 255, 255};
        pixels.pixels()[9900 + i] = {0, 0, 0, 255};
    }
    // This histogram is attached to a plainly coloured texture, so outlines that appear come from
    // the histogram and not from the pixels on screen.
    const auto clipped = raster::Histogram::of_srgb8(pixels);
    using Check = std::function<void(const Loupe&, const softpaint::ImageRgba&)>;
    struct Case {
        std::string name;
        std::function<void(ZorvaApp&)> setup;
        bool histogram;
        Check check;
    };
    // Half a point below the image's top edge, where the outline for white would lie; finding the
    // picture's own colour there means that no outline is drawn.
    const auto picture_at_top_edge = [](const Loupe& l, const softpaint::ImageRgba& s) {
        const Pos2 p{l.image().center().x, l.image().min.y + 0.5f};
        EXPECT_TRUE(near(at(s, p), AFTER)) << text_of(at(s, p));
    };
    const std::vector<Case> cases = {
        {"clipping", [](ZorvaApp& a) { a.state().show_clipping = true; }, true,
         [](const Loupe& l, const softpaint::ImageRgba& s) {
             const Rect i = l.image();
             // Red is looked for on the top edge and blue 3 points outside the left edge. Being
             // drawn at different distances, the two outlines can be seen together when both ends
             // are clipped.
             const Pos2 red{i.center().x, i.min.y}, blue{i.min.x - 3, i.center().y};
             EXPECT_TRUE(near(at(s, red), {255, 60, 60, 255}, 20)) << text_of(at(s, red));
             EXPECT_TRUE(near(at(s, blue), {60, 120, 255, 255}, 20)) << text_of(at(s, blue));
         }},
        {"clipping_off_in_fullscreen",
         [](ZorvaApp& a) {
             // Fullscreen hides the outline although the switch is on and the histogram is there,
             // so neither of those can be the reason.
             a.state().show_clipping = true;
             a.state().fullscreen = true;
         },
         true, picture_at_top_edge},
        {"clipping_needs_a_histogram", [](ZorvaApp& a) { a.state().show_clipping = true; }, false, picture_at_top_edge},
        {"geometry_drag_grid", [](ZorvaApp& a) { a.state().runtime.dragged_control = "geometry.rotate"; }, false,
         [](const Loupe& l, const softpaint::ImageRgba& s) {
             const Rect i = l.image();
             // A translucent white line over the picture at every twelfth of its width.
             for (int k = 1; k <= 11; ++k) {
                 // For an image 600 points wide the lines are 50 apart. The height of 0.53 falls
                 // between 6/12 = 0.5 and 7/12, about 0.583, so a level line at a twelfth of the
                 // height is not hit by mistake.
                 const Color32 line = lightest(s, {i.min.x + i.width() * k / 12, i.min.y + i.height() * 0.53f}, true);
                 // Translucent white lifts the green of the picture by an amount that depends on
                 // its opacity, so the check asks for a rise of more than 20 and not for a fixed
                 // colour.
                 EXPECT_GT(line.g, AFTER.g + 20) << k << ": " << text_of(line);
             }
             // Halfway between the first and the second line the picture must be untouched, which
             // rules out a veil over the whole image.
             EXPECT_TRUE(near(at(s, {i.min.x + i.width() * 1.5f / 12, i.min.y + i.height() * 0.53f}), AFTER));
         }},
        {"no_grid_for_other_sliders", [](ZorvaApp& a) { a.state().runtime.dragged_control = "light.exposure"; }, false,
         [](const Loupe& l, const softpaint::ImageRgba& s) {
             const Rect i = l.image();
             // The place of the first grid line: a drag of a control outside the geometry group
             // must leave it as it is.
             EXPECT_TRUE(near(at(s, {i.min.x + i.width() / 12, i.min.y + i.height() * 0.53f}), AFTER));
         }},
        {"soft_proof_paper", [](ZorvaApp& a) { a.state().soft_proof = true; }, false,
         [](const Loupe& l, const softpaint::ImageRgba& s) {
             // The sample is near the canvas corner, outside the picture, and 30 points down. The
             // next check shows that the paper colour stays around the picture and does not cover
             // it.
             EXPECT_TRUE(near(at(s, l.canvas().min + Vec2{4, 30}), {238, 238, 238, 255}));
             EXPECT_TRUE(near(at(s, l.image().center()), AFTER));
         }},
        {"no_paper_in_fullscreen",
         [](ZorvaApp& a) {
             a.state().soft_proof = true;
             a.state().fullscreen = true;
         },
         false,
         [](const Loupe& l, const softpaint::ImageRgba& s) {
             EXPECT_FALSE(near(at(s, l.canvas().min + Vec2{2, 2}), {238, 238, 238, 255}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loupe l;
        c.setup(*l.app);
        l.run(
            4,
            [&](ZorvaApp& a) {
                auto tex = solid(AFTER, 300, 200);
                // The histogram travels with the main texture, so leaving it out makes the case
                // where the switch is on but there is nothing to judge clipping by.
                if (c.histogram) tex.histogram = clipped;
                probe(a.bridge().renderer()).textures.insert_or_assign(Slot::main(), std::move(tex));
            },
            {}, [&](Loupe& v) { c.check(v, v.shot()); });
    }
}

TEST(LoupeFrames, InformationOverlayAndFilterPillAreas) {
    struct Case {
        std::string name;
        std::function<void(ZorvaApp&)> setup;
        std::string_view id;
        std::function<void(const Loupe&, Rect)> check;
        // Cases that expect no area leave their check empty and set this to false.
        bool shown = true;
    };
    // Makes the check for an overlay of n lines. The height is bounded and not fixed, since it
    // depends on the font's line heights.
    const auto lines = [](int n) {
        return [n](const Loupe& l, Rect r) {
            EXPECT_EQ(r.min, l.canvas().min);
            EXPECT_FLOAT_EQ(r.width(), 320);
            // From 12 points down: a 15-point line, then n − 1 lines of 12.5 points, 3 apart.
            EXPECT_GT(r.height(), 12 + 15 + (n - 1) * 15.5f - 1);
            // Two lines must measure between 41.5 and 55 points, three between 57 and 74. The
            // ranges do not meet, so the height alone tells how many lines were drawn.
            EXPECT_LT(r.height(), 12 + 15 * 1.6f + (n - 1) * 19.0f);
        };
    };
    const std::vector<Case> cases = {
        {"basic_two_lines", [](ZorvaApp& a) { a.state().info_overlay = state::InfoOverlay::Basic; }, "canvas:infoOverlay",
         lines(2)},
        {"exposure_with_camera_three_lines", [](ZorvaApp& a) { a.state().info_overlay = state::InfoOverlay::Exposure; },
         "canvas:infoOverlay", lines(3)},
        {"overlay_off", [](ZorvaApp&) {}, "canvas:infoOverlay", {}, false},
        {"short_filter", [](ZorvaApp& a) { a.session().library.view.filter.rating = 3; }, "loupe:filters",
         [](const Loupe& l, Rect r) {
             // The pill starts 3 points in from the canvas corner. For a single condition it has
             // to stay narrow, below 300 points, instead of filling the width.
             EXPECT_EQ(r.min, (l.canvas().min + Vec2{3, 3}));
             EXPECT_FLOAT_EQ(r.height(), 20);
             EXPECT_LT(r.width(), 300);
         }},
        {"many_chips_capped_at_the_canvas",
         [](ZorvaApp& a) {
             // Five conditions with long texts, together wider than the canvas, so the pill has to
             // stop at the cap: the canvas width less 3 points on each side.
             auto& f = a.session().library.view.filter;
             f.rating = 3;
             f.camera = "An Extraordinarily Long Camera Model Name That Goes On";
             f.lens = "A Lens With An Equally Long And Descriptive Marketing Name";
             f.text = "searching for something with a great many words in it";
             f.keyword = "a keyword that is also rather long";
         },
         "loupe:filters", [](const Loupe& l, Rect r) { EXPECT_FLOAT_EQ(r.width(), l.canvas().width() - 6); }},
        {"no_filter_pill_in_fullscreen",
         [](ZorvaApp& a) {
             a.session().library.view.filter.rating = 3;
             a.state().fullscreen = true;
         },
         "loupe:filters", {}, false},
    };
    for (const auto& c : cases) {
        Loupe l;
        c.setup(*l.app);
        l.run(4, [](ZorvaApp& a) { after_and_before(a); }, {}, [&](Loupe& v) {
            const auto r = v.registered(c.id);
            // Stops on a mismatch in either direction, an area that is missing or one that should
            // not be there.
            ASSERT_EQ(r.has_value(), c.shown) << c.name;
            // A hidden case has an empty check, and calling an empty std::function throws; the
            // area's absence keeps it from being called.
            if (r) c.check(v, *r);
        });
    }
}

TEST(LoupeFrames, CursorsByToolAndZoom) {
    struct Case {
        std::string name;
        std::function<void(ZorvaApp&)> setup;
        bool drag;
        kit::CursorIcon cursor;
    };
    // At 200 % the picture is larger than its place, so there is something to drag and the hand
    // cursors apply.
    const auto zoomed = [](ZorvaApp& a) { a.state().zoom = state::Zoom::with_percent(200); };
    const std::vector<Case> cases = {
        {"fitted_plain", [](ZorvaApp&) {}, false, kit::CursorIcon::Default},
        {"zoomed_open_hand", zoomed, false, kit::CursorIcon::Grab},
        {"zoomed_dragged_grabbing", zoomed, true, kit::CursorIcon::Grabbing},
        {"white_balance_picker", [](ZorvaApp& a) { a.state().tool = "wbPicker"; }, false, kit::CursorIcon::Crosshair},
        {"point_colour_picker", [](ZorvaApp& a) { a.state().tool = "pointColor"; }, false, kit::CursorIcon::Crosshair},
        {"colour_range_picker", [](ZorvaApp& a) { a.state().tool = "colorRange"; }, false, kit::CursorIcon::Crosshair},
        {"targeted_adjustment", [](ZorvaApp& a) { a.state().tool = "tat:light.exposure"; }, false,
         kit::CursorIcon::ResizeVertical},
        // Inside the (whole) crop, the crop tool offers to move the box.
        {"crop_panel_leaves_it_to_its_tool",
         [](ZorvaApp& a) {
             // The zoom alone would give the open hand, as in the case above; getting the move
             // cursor shows that the crop tool decides.
             a.state().zoom = state::Zoom::with_percent(200);
             a.state().right = state::RightPanel::Crop;
         },
         false, kit::CursorIcon::Move},
        {"no_panel_in_fullscreen",
         [](ZorvaApp& a) {
             a.state().zoom = state::Zoom::with_percent(200);
             a.state().right = state::RightPanel::Crop;
             // The same state as the case before but for fullscreen, where the crop panel no
             // longer counts and the open hand is back.
             a.state().fullscreen = true;
         },
         false, kit::CursorIcon::Grab},
    };
    for (const auto& c : cases) {
        Loupe l;
        c.setup(*l.app);
        // The middle of the window lies on the picture in every case.
        const float x = 400, y = 330;
        l.run(
            6, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                // The pointer arrives in frame 2, after the first layout. A drag presses in frame
                // 3 and moves to x = 420 in frame 4 and 440 in frame 5. The button is not
                // released, so the cursor is read in the middle of the drag.
                if (frame == 2) return {shell::PointerMoved{x, y}};
                if (c.drag && frame == 3) return {shell::PointerButton{x, y, shell::Button::primary, true, {}}};
                if (c.drag && frame >= 4) return {shell::PointerMoved{x + 20.0f * (frame - 3), y + 5}};
                return {};
            },
            [&](Loupe& v) { EXPECT_EQ(v.app->kit().cursor(), c.cursor) << c.name; });
    }
}

TEST(LoupeFrames, TheEmptyLoupe) {
    // Photos, none active: the message, no empty-library screen.
    Loupe with_photos;
    // The fixture's library comes with a photo to show, so both the active photo and the selection
    // are cleared; the photos themselves stay.
    with_photos.app->session().library.view.active.reset();
    with_photos.app->session().library.view.selection.clear();
    with_photos.run(3, [](ZorvaApp&) {}, {}, [](Loupe& l) {
        EXPECT_FALSE(l.registered("canvas:image"));
        for (const auto& action : empty_library::actions()) EXPECT_FALSE(l.registered(action.id)) << action.id;
    });
    // No photo of the library's own: the empty-library screen with its actions.
    Loupe empty{engine::Session{}};
    // The same frames on a session without photos. The two runs together show that the actions
    // depend on the library being empty and not on there being no active photo.
    empty.run(3, [](ZorvaApp&) {}, {}, [](Loupe& l) {
        EXPECT_FALSE(l.registered("canvas:image"));
        for (const auto& action : empty_library::actions()) EXPECT_TRUE(l.registered(action.id)) << action.id;
    });
}

TEST(LoupeFrames, TheThumbnailShowsOnTheFirstLoupeFrame) {
    Loupe l;
    // Limits the checks to one moment, the first time the loupe is seen to have drawn, and proves
    // afterwards that it came.
    bool looked = false;
    // Just the thumbnail's slot is filled, so the loupe has no finished render to show. Eight
    // frames are an upper limit; the checks run as soon as the loupe has something on screen.
    l.run(
        8, [](ZorvaApp& a) { probe(a.bridge().renderer()).textures.insert_or_assign(Slot::thumb(PHOTO), solid(THUMB, 96, 64)); },
        [&](std::size_t) {
            // The first frame the loupe drew.
            if (!looked && l.app->panel_state().loupe.loupe_shown) {
                looked = true;
                EXPECT_EQ(l.app->panel_state().loupe.loupe_shown->source, "thumb");
                EXPECT_EQ(l.app->panel_state().loupe.loupe_shown->photo, PHOTO);
                EXPECT_TRUE(near(at(l.shot(), l.image().center()), THUMB));
                // The quick picture and the main render were asked for in that frame.
                EXPECT_EQ(probe(l.app->bridge().renderer()).requested.at(Slot::preview()).priority, 110u);
                EXPECT_EQ(probe(l.app->bridge().renderer()).requested.at(Slot::main()).priority, 100u);
            }
            return std::vector<shell::Event>{};
        },
        [&](Loupe&) { EXPECT_TRUE(looked) << "the loupe never drew"; });
}

}  // namespace
}  // namespace zorva::ui::panels::detail::detail_frames_test
