// The application's frames in the detail view, in a hidden window, painted by the headless
// screenshot: the picture by before/after mode, the split following the visible image, the
// clipping outlines, the guide grid, the soft-proof paper, the overlays' areas, the cursors,
// the empty loupe and the thumbnail on the first frame. The render workers are held, so the
// pictures are the textures the test puts into the render bridge.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../held_renders.h"
#include "oracle_tools.h"
#include "png_file.h"
#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app.h"
#include "zorva/ui/panels/detail.h"
#include "zorva/ui/panels/empty_views.h"

namespace zorva::ui::panels::detail {
namespace {

namespace zm = catalog::model;
using kit::Color32;
using render::Slot;
using BA = state::BeforeAfter;

constexpr zm::PhotoId PHOTO{1};
constexpr Color32 AFTER{220, 40, 40, 255};
constexpr Color32 BEFORE{40, 40, 220, 255};
constexpr Color32 THUMB{40, 200, 40, 255};

// A texture of one colour with its CPU copy, which the headless painter shows.
render::Tex solid(Color32 c, std::uint64_t w, std::uint64_t h) {
    auto pixels = std::make_shared<softpaint::ImageRgba>(
        softpaint::ImageRgba{w, h, std::vector<softpaint::Color32>(w * h, {c.r, c.g, c.b, c.a})});
    render::Tex t{kit::Texture(*pixels)};
    t.cpu_copy = std::move(pixels);
    t.photo = PHOTO;
    t.width = w;
    t.height = h;
    return t;
}

engine::Session one_photo(std::string path = "/nowhere/card.png", const std::function<void(zm::Photo&)>& tweak = {}) {
    engine::Session s;
    auto p = zm::Photo::create(PHOTO, zm::Source::file(path), "card.png", "PNG", 600, 400, "2026-01-02T03:04:05");
    p.captured = "2025-06-14T09:41:27";
    p.meta.camera = "Bench Camera";
    p.meta.iso = 200;
    if (tweak) tweak(p);
    (void)s.catalog.apply(catalog::ops::AddPhoto{std::move(p)});
    s.view.active = PHOTO;
    s.view.selection = {PHOTO};
    return s;
}

// An application in the detail view of an 800 × 600 window whose renders never finish.
struct Loupe {
    std::shared_ptr<testing_support::Hold> held = std::make_shared<testing_support::Hold>();
    std::unique_ptr<ZorvaApp> app;

    explicit Loupe(engine::Session session = one_photo()) {
        app = std::make_unique<ZorvaApp>(std::move(session), Services{});
        app->renderer = render::Renderer(2, {[h = held](engine::RenderJob&&) { return h->wait(); },
                                             [h = held](engine::QuickJob&&) { return h->wait(); }});
        app->renderer.keep_cpu_copies = true;
        app->state.view = state::ViewMode::Detail;
        app->state.filmstrip = false;
        app->state.navigator = false;
    }
    ~Loupe() {
        held->release();
        app.reset();
    }
    Loupe(const Loupe&) = delete;

    // In a window: `setup` before the first frame (textures can be made then), `events` for
    // each frame, `check` after the last of `frames` frames, 1/50 s apart.
    void run(int frames, const std::function<void(ZorvaApp&)>& setup,
             const std::function<std::vector<shell::Event>(std::size_t)>& events,
             const std::function<void(Loupe&)>& check) {
        bool checked = false;
        const auto ran = testing::run_app(*app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
            if (frame == 0) setup(a);
            if (frame == static_cast<std::size_t>(frames)) {
                check(*this);
                checked = true;
                return false;
            }
            next.time = static_cast<double>(frame) / 50;
            if (events) next.events = events(frame);
            return true;
        }, 800, 600);
        ASSERT_TRUE(ran) << ran.error();
        ASSERT_TRUE(checked);
    }

    void put(const Slot& slot, render::Tex tex) { app->renderer.textures.insert_or_assign(slot, std::move(tex)); }
    Rect image() const {
        const auto& r = *app->image_rect;
        return Rect::from_min_size({r.x, r.y}, {r.width, r.height});
    }
    Rect canvas() const {
        const auto& r = *app->canvas_rect;
        return Rect::from_min_size({r.x, r.y}, {r.width, r.height});
    }
    std::optional<Rect> registered(std::string_view name) const {
        for (const auto& w : app->widget_registry)
            if (w.name == name) return Rect::from_min_size({w.x, w.y}, {w.width, w.height});
        return std::nullopt;
    }
    softpaint::ImageRgba shot() {
        auto s = app->headless_screenshot(true);
        EXPECT_TRUE(s) << s.error();
        return s ? std::move(*s) : softpaint::ImageRgba{};
    }
};

// The main (after) and before pictures.
void after_and_before(ZorvaApp& app, std::uint64_t w = 300, std::uint64_t h = 200) {
    app.renderer.textures.insert_or_assign(Slot::main(), solid(AFTER, w, h));
    app.renderer.textures.insert_or_assign(Slot::before(), solid(BEFORE, w, h));
}

Color32 at(const softpaint::ImageRgba& shot, Pos2 p) {
    const auto x = static_cast<std::size_t>(p.x), y = static_cast<std::size_t>(p.y);
    if (x >= shot.width || y >= shot.height) return {0, 0, 0, 0};
    const auto& c = shot.pixels[y * shot.width + x];
    return {c.r, c.g, c.b, 255};
}

// The lightest pixel of the three across a thin vertical or horizontal line through `p`.
Color32 lightest(const softpaint::ImageRgba& shot, Pos2 p, bool vertical_line) {
    Color32 best = at(shot, p);
    for (const float d : {-1.0f, 1.0f}) {
        const Color32 c = at(shot, vertical_line ? Pos2{p.x + d, p.y} : Pos2{p.x, p.y + d});
        if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
    }
    return best;
}

bool near(Color32 a, Color32 b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string text_of(Color32 c) { return fmt::format("({}, {}, {})", c.r, c.g, c.b); }

Pos2 lerp(Rect r, float fx, float fy) { return {r.min.x + r.width() * fx, r.min.y + r.height() * fy}; }

TEST(LoupeFrames, ThePictureOfEachBeforeAfterMode) {
    struct Probe {
        std::string where;
        std::function<Pos2(const Loupe&)> point;
        Color32 colour;
    };
    const auto in_image = [](float fx, float fy) { return [=](const Loupe& l) { return lerp(l.image(), fx, fy); }; };
    // The first pane's image: the main one moved by the panes' centres.
    const auto in_first = [](float fx, float fy) {
        return [=](const Loupe& l) {
            const auto lay = layout(l.canvas(), false, false, false, l.app->state.before_after);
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
        l.app->state.before_after = c.mode;
        l.run(
            4, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) {
                return c.backslash && frame == 1 ? std::vector<shell::Event>{shell::Key{GLFW_KEY_BACKSLASH, true, false, {}}}
                                                 : std::vector<shell::Event>{};
            },
            [&](Loupe& v) {
                ASSERT_TRUE(v.app->loupe_shown) << c.name;
                EXPECT_EQ(v.app->loupe_shown->source, "render") << c.name;
                const auto shot = v.shot();
                for (const auto& p : c.probes) {
                    const Color32 got = at(shot, p.point(v));
                    EXPECT_TRUE(near(got, p.colour)) << c.name << " " << p.where << ": " << text_of(got);
                }
                // The white split line across the middle of the image.
                if (c.mode == BA::Split || c.mode == BA::SplitTopBottom) {
                    const bool vertical = c.mode == BA::Split;
                    const Color32 line =
                        lightest(shot, v.image().center() + (vertical ? Vec2{0, -20} : Vec2{-20, 0}), vertical);
                    EXPECT_GT(std::min({line.r, line.g, line.b}), 200) << c.name << " line: " << text_of(line);
                }
            });
    }
}

TEST(LoupeFrames, ReleasingBackslashShowsTheAfterPictureAgain) {
    Loupe l;
    Color32 held{}, released{};
    bool asked_before = false;
    l.run(
        6,
        [](ZorvaApp& a) { after_and_before(a); },
        [&](std::size_t frame) {
            if (frame == 1) return std::vector<shell::Event>{shell::Key{GLFW_KEY_BACKSLASH, true, false, {}}};
            if (frame == 3) {
                held = at(l.shot(), l.image().center());
                asked_before = l.app->renderer.requested.contains(Slot::before());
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
    l.app->state.before_after = BA::Split;
    l.app->state.zoom = state::Zoom::with_percent(200);
    l.app->state.pan = {0.9f, 0.5f};  // towards the right edge: the image's left part is off screen
    l.run(4, [](ZorvaApp& a) { after_and_before(a, 600, 400); }, {}, [](Loupe& v) {
        const Rect image = v.image();
        const Rect visible = image.intersect(v.canvas());
        ASSERT_LT(image.min.x, v.canvas().min.x - 100) << "the image is not panned";
        const float split = visible.center().x;
        ASSERT_GT(std::abs(split - image.center().x), 100) << "the split would be the image centre";
        const auto shot = v.shot();
        const float y = visible.center().y;
        EXPECT_TRUE(near(at(shot, {split - 8, y}), BEFORE)) << text_of(at(shot, {split - 8, y}));
        EXPECT_TRUE(near(at(shot, {split + 8, y}), AFTER)) << text_of(at(shot, {split + 8, y}));
        const Color32 line = lightest(shot, {split, y}, true);
        EXPECT_GT(std::min({line.r, line.g, line.b}), 200) << text_of(line);
    });
}

TEST(LoupeFrames, ClippingOutlinesTheGuideGridAndTheProofPaper) {
    // A histogram with 1 % of the pixels at white and 1 % at black.
    raster::Rgba8Image pixels(100, 100, raster::PixelVec<raster::Rgba8>(10000, {128, 128, 128, 255}));
    for (std::size_t i = 0; i < 100; ++i) {
        pixels.pixels()[i] = {255, 255, 255, 255};
        pixels.pixels()[9900 + i] = {0, 0, 0, 255};
    }
    const auto clipped = raster::Histogram::of_srgb8(pixels);
    using Check = std::function<void(const Loupe&, const softpaint::ImageRgba&)>;
    struct Case {
        std::string name;
        std::function<void(ZorvaApp&)> setup;
        bool histogram;
        Check check;
    };
    const auto picture_at_top_edge = [](const Loupe& l, const softpaint::ImageRgba& s) {
        const Pos2 p{l.image().center().x, l.image().min.y + 0.5f};
        EXPECT_TRUE(near(at(s, p), AFTER)) << text_of(at(s, p));
    };
    const std::vector<Case> cases = {
        {"clipping", [](ZorvaApp& a) { a.state.show_clipping = true; }, true,
         [](const Loupe& l, const softpaint::ImageRgba& s) {
             const Rect i = l.image();
             const Pos2 red{i.center().x, i.min.y}, blue{i.min.x - 3, i.center().y};
             EXPECT_TRUE(near(at(s, red), {255, 60, 60, 255}, 20)) << text_of(at(s, red));
             EXPECT_TRUE(near(at(s, blue), {60, 120, 255, 255}, 20)) << text_of(at(s, blue));
         }},
        {"clipping_off_in_fullscreen",
         [](ZorvaApp& a) {
             a.state.show_clipping = true;
             a.state.fullscreen = true;
         },
         true, picture_at_top_edge},
        {"clipping_needs_a_histogram", [](ZorvaApp& a) { a.state.show_clipping = true; }, false, picture_at_top_edge},
        {"geometry_drag_grid", [](ZorvaApp& a) { a.state.runtime.dragged_control = "geometry.rotate"; }, false,
         [](const Loupe& l, const softpaint::ImageRgba& s) {
             const Rect i = l.image();
             // A translucent white line over the picture at every twelfth of its width.
             for (int k = 1; k <= 11; ++k) {
                 const Color32 line = lightest(s, {i.min.x + i.width() * k / 12, i.min.y + i.height() * 0.53f}, true);
                 EXPECT_GT(line.g, AFTER.g + 20) << k << ": " << text_of(line);
             }
             EXPECT_TRUE(near(at(s, {i.min.x + i.width() * 1.5f / 12, i.min.y + i.height() * 0.53f}), AFTER));
         }},
        {"no_grid_for_other_sliders", [](ZorvaApp& a) { a.state.runtime.dragged_control = "light.exposure"; }, false,
         [](const Loupe& l, const softpaint::ImageRgba& s) {
             const Rect i = l.image();
             EXPECT_TRUE(near(at(s, {i.min.x + i.width() / 12, i.min.y + i.height() * 0.53f}), AFTER));
         }},
        {"soft_proof_paper", [](ZorvaApp& a) { a.state.soft_proof = true; }, false,
         [](const Loupe& l, const softpaint::ImageRgba& s) {
             EXPECT_TRUE(near(at(s, l.canvas().min + Vec2{4, 30}), {238, 238, 238, 255}));
             EXPECT_TRUE(near(at(s, l.image().center()), AFTER));
         }},
        {"no_paper_in_fullscreen",
         [](ZorvaApp& a) {
             a.state.soft_proof = true;
             a.state.fullscreen = true;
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
                if (c.histogram) tex.histogram = clipped;
                a.renderer.textures.insert_or_assign(Slot::main(), std::move(tex));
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
        bool shown = true;
    };
    const auto lines = [](int n) {
        return [n](const Loupe& l, Rect r) {
            EXPECT_EQ(r.min, l.canvas().min);
            EXPECT_FLOAT_EQ(r.width(), 320);
            // From 12 points down: a 15-point line, then n − 1 lines of 12.5 points, 3 apart.
            EXPECT_GT(r.height(), 12 + 15 + (n - 1) * 15.5f - 1);
            EXPECT_LT(r.height(), 12 + 15 * 1.6f + (n - 1) * 19.0f);
        };
    };
    const std::vector<Case> cases = {
        {"basic_two_lines", [](ZorvaApp& a) { a.state.info_overlay = state::InfoOverlay::Basic; }, "canvas:infoOverlay",
         lines(2)},
        {"exposure_with_camera_three_lines", [](ZorvaApp& a) { a.state.info_overlay = state::InfoOverlay::Exposure; },
         "canvas:infoOverlay", lines(3)},
        {"overlay_off", [](ZorvaApp&) {}, "canvas:infoOverlay", {}, false},
        {"short_filter", [](ZorvaApp& a) { a.session.view.filter.rating = 3; }, "loupe:filters",
         [](const Loupe& l, Rect r) {
             EXPECT_EQ(r.min, (l.canvas().min + Vec2{3, 3}));
             EXPECT_FLOAT_EQ(r.height(), 20);
             EXPECT_LT(r.width(), 300);
         }},
        {"many_chips_capped_at_the_canvas",
         [](ZorvaApp& a) {
             auto& f = a.session.view.filter;
             f.rating = 3;
             f.camera = "An Extraordinarily Long Camera Model Name That Goes On";
             f.lens = "A Lens With An Equally Long And Descriptive Marketing Name";
             f.text = "searching for something with a great many words in it";
             f.keyword = "a keyword that is also rather long";
         },
         "loupe:filters", [](const Loupe& l, Rect r) { EXPECT_FLOAT_EQ(r.width(), l.canvas().width() - 6); }},
        {"no_filter_pill_in_fullscreen",
         [](ZorvaApp& a) {
             a.session.view.filter.rating = 3;
             a.state.fullscreen = true;
         },
         "loupe:filters", {}, false},
    };
    for (const auto& c : cases) {
        Loupe l;
        c.setup(*l.app);
        l.run(4, [](ZorvaApp& a) { after_and_before(a); }, {}, [&](Loupe& v) {
            const auto r = v.registered(c.id);
            ASSERT_EQ(r.has_value(), c.shown) << c.name;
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
    const auto zoomed = [](ZorvaApp& a) { a.state.zoom = state::Zoom::with_percent(200); };
    const std::vector<Case> cases = {
        {"fitted_plain", [](ZorvaApp&) {}, false, kit::CursorIcon::Default},
        {"zoomed_open_hand", zoomed, false, kit::CursorIcon::Grab},
        {"zoomed_dragged_grabbing", zoomed, true, kit::CursorIcon::Grabbing},
        {"white_balance_picker", [](ZorvaApp& a) { a.state.tool = "wbPicker"; }, false, kit::CursorIcon::Crosshair},
        {"point_colour_picker", [](ZorvaApp& a) { a.state.tool = "pointColor"; }, false, kit::CursorIcon::Crosshair},
        {"colour_range_picker", [](ZorvaApp& a) { a.state.tool = "colorRange"; }, false, kit::CursorIcon::Crosshair},
        {"targeted_adjustment", [](ZorvaApp& a) { a.state.tool = "tat:light.exposure"; }, false,
         kit::CursorIcon::ResizeVertical},
        // Inside the (whole) crop, the crop tool offers to move the box.
        {"crop_panel_leaves_it_to_its_tool",
         [](ZorvaApp& a) {
             a.state.zoom = state::Zoom::with_percent(200);
             a.state.right = state::RightPanel::Crop;
         },
         false, kit::CursorIcon::Move},
        {"no_panel_in_fullscreen",
         [](ZorvaApp& a) {
             a.state.zoom = state::Zoom::with_percent(200);
             a.state.right = state::RightPanel::Crop;
             a.state.fullscreen = true;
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
                if (frame == 2) return {shell::PointerMoved{x, y}};
                if (c.drag && frame == 3) return {shell::PointerButton{x, y, shell::Button::primary, true, {}}};
                if (c.drag && frame >= 4) return {shell::PointerMoved{x + 20.0f * (frame - 3), y + 5}};
                return {};
            },
            [&](Loupe& v) { EXPECT_EQ(v.app->kit->cursor(), c.cursor) << c.name; });
    }
}

TEST(LoupeFrames, TheEmptyLoupe) {
    // Photos, none active: the message, no empty-library screen.
    Loupe with_photos;
    with_photos.app->session.view.active.reset();
    with_photos.app->session.view.selection.clear();
    with_photos.run(3, [](ZorvaApp&) {}, {}, [](Loupe& l) {
        EXPECT_FALSE(l.registered("canvas:image"));
        for (const auto& action : empty_library::actions()) EXPECT_FALSE(l.registered(action.id)) << action.id;
    });
    // No photo of the library's own: the empty-library screen with its actions.
    Loupe empty{engine::Session{}};
    empty.run(3, [](ZorvaApp&) {}, {}, [](Loupe& l) {
        EXPECT_FALSE(l.registered("canvas:image"));
        for (const auto& action : empty_library::actions()) EXPECT_TRUE(l.registered(action.id)) << action.id;
    });
}

TEST(LoupeFrames, TheThumbnailShowsOnTheFirstLoupeFrame) {
    Loupe l;
    bool looked = false;
    l.run(
        8, [](ZorvaApp& a) { a.renderer.textures.insert_or_assign(Slot::thumb(PHOTO), solid(THUMB, 96, 64)); },
        [&](std::size_t) {
            // The first frame the loupe drew.
            if (!looked && l.app->loupe_shown) {
                looked = true;
                EXPECT_EQ(l.app->loupe_shown->source, "thumb");
                EXPECT_EQ(l.app->loupe_shown->photo, PHOTO);
                EXPECT_TRUE(near(at(l.shot(), l.image().center()), THUMB));
                // The quick picture and the main render were asked for in that frame.
                EXPECT_EQ(l.app->renderer.requested.at(Slot::preview()).priority, 110u);
                EXPECT_EQ(l.app->renderer.requested.at(Slot::main()).priority, 100u);
            }
            return std::vector<shell::Event>{};
        },
        [&](Loupe&) { EXPECT_TRUE(looked) << "the loupe never drew"; });
}

TEST(LoupeFrames, AFailedMainRenderOverASubstitute) {
    // The main render fails at once; the quick picture from the cache stands in.
    zorva_test::TempDir dir;
    const auto present = dir / "card.png";
    ASSERT_TRUE(zorva_test::write_png(present, {4, 4, std::vector<std::uint8_t>(64, 200)}));
    struct Case {
        std::string name;
        std::string path;
        std::string_view title;
    };
    const std::vector<Case> cases = {
        {"file_there", present.string(), "This photo can't be opened"},
        {"file_offline", (dir / "gone.png").string(), "Original offline · no smart preview"},
    };
    for (const auto& c : cases) {
        Loupe l{one_photo(c.path)};
        l.app->renderer = render::Renderer(
            2, {[](engine::RenderJob&& j) { return testing_support::failed(j, "decoder: no such file"); },
                [h = l.held](engine::QuickJob&&) { return h->wait(); }});
        l.app->renderer.keep_cpu_copies = true;
        struct Seen {
            bool band = false, failed_pill = false, rendering_pill = false, titled = false;
        };
        const auto look = [&](Loupe& v) {
            Seen seen;
            const auto& widgets = v.app->kit->widgets();
            seen.titled = std::any_of(widgets.begin(), widgets.end(), [&](const kit::WidgetInfo& w) { return w.label == c.title; });
            seen.failed_pill = v.registered("loupe:renderFailed").has_value();
            seen.rendering_pill = v.registered("loupe:rendering").has_value();
            // The dark band of the stand-in over the picture's top 44 points.
            const auto shot = v.shot();
            const Rect i = v.image();
            EXPECT_TRUE(near(at(shot, {i.min.x + 4, i.min.y + 50}), THUMB)) << c.name;
            seen.band = at(shot, {i.min.x + 4, i.min.y + 40}).g < THUMB.g / 3;
            return seen;
        };
        Seen failed, retried;
        l.run(
            40,
            [](ZorvaApp& a) {
                auto quick = solid(THUMB, 300, 200);
                quick.quick = engine::FROM_CACHE;
                a.renderer.textures.insert_or_assign(Slot::preview(), std::move(quick));
            },
            [&](std::size_t frame) {
                auto& r = l.app->renderer;
                // The worker's answer, waited for here; the frame's poll takes it.
                if (frame < 20 && r.requested.contains(Slot::main()) && !r.pool->held)
                    r.pool->held = r.pool->done().recv_for(std::chrono::seconds(5));
                if (frame == 20) {
                    EXPECT_TRUE(r.failure_of(Slot::main(), PHOTO)) << c.name << ": the failure did not come back";
                    failed = look(l);
                    // A change to the library tries the same job again (and it fails again later).
                    EXPECT_TRUE(l.app->session.catalog.apply(catalog::ops::SetRating{PHOTO, 3}));
                }
                if (frame == 21) {
                    EXPECT_TRUE(r.retrying(Slot::main())) << c.name;
                    retried = look(l);
                }
                return std::vector<shell::Event>{};
            },
            [&](Loupe& v) { EXPECT_EQ(v.app->loupe_shown->source, "cached") << c.name; });
        EXPECT_TRUE(failed.band && failed.failed_pill && failed.titled && !failed.rendering_pill) << c.name;
        // While the same job is tried again: the pill stays (a retry is not rendering), the
        // band waits for the answer.
        EXPECT_TRUE(!retried.band && retried.failed_pill && retried.titled && !retried.rendering_pill) << c.name;
    }
}

TEST(LoupeFrames, APreviewCacheHitComesThroughTheQuickJobWithoutADecodeAndTheRenderReplacesIt) {
    zorva_test::TempDir dir;
    const auto file = dir / "card.png";
    zorva_test::Rgba8Picture card{600, 400, std::vector<std::uint8_t>(600 * 400 * 4, 255)};
    for (std::size_t i = 0; i < card.rgba.size(); i += 4) card.rgba[i + 1] = static_cast<std::uint8_t>(i / 4 % 600 * 255 / 600);
    ASSERT_TRUE(zorva_test::write_png(file, card));

    // The library after an earlier visit: the loupe picture in the preview cache, the decoded
    // source forgotten.
    engine::Session session = one_photo(file.string());
    session = std::move(session).with_fs();
    {
        auto visit = session.loupe_job(PHOTO, 600, 400, true);
        ASSERT_TRUE(visit);
        auto result = std::move(*visit).run();
        ASSERT_TRUE(result.rendered) << result.rendered.error();
        session.accept(result);
        session.media.clear_sources();
    }
    // Decodes are counted and wait until the test lets them go.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int calls = 0;
    };
    auto gate = std::make_shared<Gate>();
    const auto real = session.media.plain_loader;
    session.media.plain_loader = std::make_shared<const engine::files::PlainLoader>(engine::files::PlainLoader{
        [gate, real](const std::string& path, std::uint64_t side) {
            std::unique_lock lock(gate->mutex);
            ++gate->calls;
            gate->changed.wait(lock, [&] { return gate->open; });
            lock.unlock();
            return real->call(path, side);
        }});
    const auto let_go = [gate] {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    };

    ZorvaApp app(std::move(session), Services{});
    app.renderer = render::Renderer::with_worker_threads(2);
    app.renderer.keep_cpu_copies = true;
    app.state.view = state::ViewMode::Detail;
    app.state.filmstrip = false;
    std::optional<std::uint32_t> quick_priority;
    std::string_view first, arrived_with;
    bool replaced = false;
    const double started = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const auto ran = testing::run_app(app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        next.time = static_cast<double>(frame) / 60;
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        if (now - started > 60) return false;
        auto& r = a.renderer;
        if (!quick_priority && r.requested.contains(Slot::preview())) quick_priority = r.requested.at(Slot::preview()).priority;
        if (a.loupe_shown && first.empty()) first = a.loupe_shown->source;
        if (arrived_with.empty() && r.textures.contains(Slot::preview())) {
            // Taken in the last frame's logic: that frame drew it.
            arrived_with = a.loupe_shown ? a.loupe_shown->source : "none";
            EXPECT_EQ(r.textures.at(Slot::preview()).quick, engine::FROM_CACHE);
            let_go();
        }
        if (a.loupe_shown && a.loupe_shown->source == "render") {
            replaced = true;
            return false;
        }
        return true;
    }, 800, 600);
    let_go();
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(quick_priority, 110u);
    EXPECT_EQ(first, "none") << "nothing is there before the quick picture";
    EXPECT_EQ(arrived_with, "cached");
    EXPECT_TRUE(replaced) << "the main render did not replace the quick picture";
    std::lock_guard lock(gate->mutex);
    EXPECT_EQ(gate->calls, 1) << "one decode: the main render's";
}

// The commands the loupe gave, by id, with their parameters.
struct Sent {
    std::vector<std::pair<std::string, nlohmann::json>> commands;
    void watch(ZorvaApp& app) {
        app.on_command = [this](std::string_view id, const nlohmann::json& params) {
            commands.emplace_back(std::string(id), params);
        };
    }
    std::vector<nlohmann::json> of(std::string_view id) const {
        std::vector<nlohmann::json> out;
        for (const auto& [name, params] : commands)
            if (name == id) out.push_back(params);
        return out;
    }
};

TEST(LoupeFrames, WheelPinchAndTrackpadSendTheirNavigation) {
    using nlohmann::json;
    const shell::Modifiers none;
    struct Case {
        std::string name;
        state::Zoom zoom;
        Pos2 pointer;
        std::vector<shell::Event> input;
        // Checks the first "view.navigate" sent; none: nothing may be sent.
        std::function<void(const json&)> check;
    };
    const auto zooms_in = [](const json& p) {
        ASSERT_TRUE(p.contains("zoom") && p["zoom"].is_object()) << p.dump();
        EXPECT_GT(p["zoom"]["percent"].get<double>(), 25.0) << p.dump();  // fit is about 12.5 %
        EXPECT_EQ(p["pan"].size(), 2u);
    };
    const std::vector<Case> cases = {
        {"notched_wheel_zooms", state::Zoom::fit(), {300, 250},
         {shell::MouseWheel{0, 60, none, shell::WheelLines{0, 2}}}, zooms_in},
        {"pinch_zooms", state::Zoom::fit(), {300, 250}, {shell::Zoom{3.0f}}, zooms_in},
        {"trackpad_scroll_pans", state::Zoom::with_percent(400), {400, 330}, {shell::MouseWheel{40, 0, none, std::nullopt}},
         [](const json& p) {
             EXPECT_EQ(p["zoom"], json({{"percent", 400.0}})) << p.dump();
             EXPECT_NE(p["pan"][0].get<double>(), 0.5) << p.dump();
             EXPECT_DOUBLE_EQ(p["pan"][1].get<double>(), 0.5) << p.dump();
         }},
        {"wheel_in_the_margin_does_nothing", state::Zoom::fit(), {10, 330},
         {shell::MouseWheel{0, 60, none, shell::WheelLines{0, 2}}}, {}},
        {"pinch_in_the_margin_does_nothing", state::Zoom::fit(), {400, 590}, {shell::Zoom{3.0f}}, {}},
    };
    for (const auto& c : cases) {
        Loupe l;
        Sent sent;
        sent.watch(*l.app);
        l.app->state.zoom = c.zoom;
        l.run(
            8, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                if (frame == 2) return {shell::PointerMoved{c.pointer.x, c.pointer.y}};
                if (frame == 3) return c.input;
                return {};
            },
            [](Loupe&) {});
        const auto navigations = sent.of("view.navigate");
        if (!c.check) {
            EXPECT_TRUE(navigations.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(navigations.empty()) << c.name;
        SCOPED_TRACE(c.name);
        c.check(navigations.front());
    }
}

TEST(LoupeFrames, ClickZoomDragPanAndTheNavigator) {
    using nlohmann::json;
    const auto press = [](Pos2 p) { return shell::PointerButton{p.x, p.y, shell::Button::primary, true, {}}; };
    const auto release = [](Pos2 p) { return shell::PointerButton{p.x, p.y, shell::Button::primary, false, {}}; };
    const auto move = [](Pos2 p) { return shell::PointerMoved{p.x, p.y}; };
    // A click on the fitted image zooms to the click zoom about the pointer, with a glide.
    {
        Loupe l;
        l.app->state.click_zoom = 200;
        Rect fitted;
        l.run(
            6, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                const Pos2 p{300, 250};
                if (frame == 2) {
                    fitted = l.image();
                    return {move(p), press(p)};
                }
                if (frame == 3) return {release(p)};
                return {};
            },
            [&](Loupe& v) {
                EXPECT_EQ(v.app->state.zoom, state::Zoom::with_percent(200));
                EXPECT_NEAR(v.app->state.pan[0], (300 - fitted.min.x) / fitted.width(), 1e-4);
                EXPECT_NEAR(v.app->state.pan[1], (250 - fitted.min.y) / fitted.height(), 1e-4);
                EXPECT_TRUE(v.app->state.runtime.animate_zoom);
            });
    }
    // A double click toggles in on its first click and back to fit on its second.
    {
        Loupe l;
        l.run(
            8, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                const Pos2 p{420, 300};
                if (frame == 2) return {move(p), press(p)};
                if (frame == 3) return {release(p)};
                if (frame == 4) return {press(p)};
                if (frame == 5) return {release(p)};
                return {};
            },
            [&](Loupe& v) { EXPECT_EQ(v.app->state.zoom, state::Zoom::fit()); });
    }
    // Dragging a zoomed image sends the pan alone.
    {
        Loupe l;
        Sent sent;
        sent.watch(*l.app);
        l.app->state.zoom = state::Zoom::with_percent(400);
        l.run(
            9, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                const Pos2 p{400, 330};
                if (frame == 2) return {move(p), press(p)};
                if (frame >= 3 && frame <= 6) return {move(p + Vec2{12.0f * (frame - 2), 6.0f * (frame - 2)})};
                if (frame == 7) return {release(p + Vec2{48, 24})};
                return {};
            },
            [](Loupe&) {});
        const auto navigations = sent.of("view.navigate");
        ASSERT_FALSE(navigations.empty());
        for (const auto& p : navigations) {
            EXPECT_FALSE(p.contains("zoom")) << p.dump();
            EXPECT_LT(p["pan"][0].get<double>(), 0.5) << "dragged right: the image's left part comes in";
        }
    }
    // A click on the navigator sets the pan at once.
    {
        Loupe l;
        l.app->state.zoom = state::Zoom::with_percent(200);
        l.app->state.navigator = true;
        std::optional<Rect> picture;
        l.run(
            6, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                if (frame == 2) {
                    picture = l.registered("canvas:navigator");
                    if (!picture) return {};
                    const Pos2 p = lerp(*picture, 0.25f, 0.75f);
                    return {move(p), press(p)};
                }
                if (frame == 3 && picture) return {release(lerp(*picture, 0.25f, 0.75f))};
                return {};
            },
            [&](Loupe& v) {
                ASSERT_TRUE(picture) << "no navigator";
                EXPECT_NEAR(v.app->state.pan[0], 0.25f, 1e-3);
                EXPECT_NEAR(v.app->state.pan[1], 0.75f, 1e-3);
                EXPECT_EQ(v.app->state.zoom, state::Zoom::with_percent(200)) << "the click is the navigator's";
            });
    }
}

TEST(LoupeFrames, HoverPreviewPreviewOnlyNoticeFilterPillClickAndTheFocusPointInCropMode) {
    // The hover preview, set by a panel each frame, is what the loupe shows.
    {
        Loupe l;
        l.run(
            5,
            [](ZorvaApp& a) {
                after_and_before(a);
                a.renderer.textures.insert_or_assign(Slot::hover(), solid(THUMB, 300, 200));
            },
            [&](std::size_t) {
                l.app->hover_preview = HoverPreview{develop::settings::DevelopSettings{}, "Vivid"};
                return std::vector<shell::Event>{};
            },
            [](Loupe& v) {
                EXPECT_EQ(v.app->loupe_shown->source, "hover");
                EXPECT_EQ(v.app->renderer.requested.at(Slot::hover()).priority, 105u);
            });
    }
    // A raw edited through its embedded preview says so over the canvas.
    {
        Loupe l{one_photo("/nowhere/card.png", [](zm::Photo& p) { p.preview_only = "Nikon HE (high efficiency) raw"; })};
        l.run(4, [](ZorvaApp& a) { after_and_before(a); }, {}, [](Loupe& v) {
            const auto pill = v.registered("notice:previewOnly:loupe");
            ASSERT_TRUE(pill);
            EXPECT_NEAR(pill->center().x, v.canvas().center().x, 0.5);
            EXPECT_FLOAT_EQ(pill->min.y, v.canvas().min.y + 12);
            EXPECT_FLOAT_EQ(pill->height(), 26);
        });
    }
    // A click on the filter pill clears the filter.
    {
        Loupe l;
        Sent sent;
        sent.watch(*l.app);
        l.app->session.view.filter.rating = 3;
        std::optional<Rect> pill;
        l.run(
            6, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                if (frame == 2) pill = l.registered("loupe:filters");
                if (!pill) return {};
                const Pos2 p = pill->center();
                if (frame == 2) return {shell::PointerMoved{p.x, p.y}, shell::PointerButton{p.x, p.y, shell::Button::primary, true, {}}};
                if (frame == 3) return {shell::PointerButton{p.x, p.y, shell::Button::primary, false, {}}};
                return {};
            },
            [&](Loupe& v) {
                ASSERT_TRUE(pill);
                EXPECT_EQ(sent.of("library.clearFilter").size(), 1u);
                EXPECT_EQ(v.app->state.zoom, state::Zoom::fit()) << "the click is the pill's, not a click zoom";
            });
    }
    // The focus point shows, except while the crop tool is open.
    for (const bool crop : {false, true}) {
        Loupe l{one_photo("/nowhere/card.png", [](zm::Photo& p) {
            p.meta.focus = meta::focus::FocusPoint{{0.4, 0.4, 0.5, 0.5}, std::nullopt, std::nullopt, std::nullopt};
        })};
        l.app->state.settings.focus_point = true;
        if (crop) l.app->state.right = state::RightPanel::Crop;
        l.run(4, [](ZorvaApp& a) { after_and_before(a); }, {},
              [&](Loupe& v) { EXPECT_EQ(v.registered("canvas:focusPoint").has_value(), !crop) << crop; });
    }
}

}  // namespace
}  // namespace zorva::ui::panels::detail
