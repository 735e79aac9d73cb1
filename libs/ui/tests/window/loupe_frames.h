/*
 * Puts a one-photo session into an application whose render jobs block, runs it frame by frame in
 * a hidden window and samples the picture that comes out. As no render completes, a test supplies
 * the pictures itself by inserting textures into the renderer's slots, during the setup callback
 * when they can be created. Each such texture carries a CPU copy, and that is what brings its
 * colour into the headless screenshot. The helpers at the end turn a position within a rectangle
 * into a pixel and compare it within a tolerance.
 */
#pragma once
// The detail view's frames in a hidden window: an application whose renders never finish,
// the one-colour textures the test puts into its render bridge, and reading the headless
// screenshot's pixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixtures/held_renders.h"
#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "fixtures/shared_glyphs.h"
#include "renderer_probe.h"

namespace zorva::ui::panels::detail::loupe_frames {

namespace zm = catalog::model;
using kit::Color32;
using render::Slot;

// Both the session's photo and the textures made by solid() carry this id, so the two belong
// together.
inline constexpr zm::PhotoId PHOTO{1};
// The three colours differ from each other by at least 160 in two channels, far beyond the
// tolerance of near(), so a sampled pixel can match only one of them.
inline constexpr Color32 AFTER{220, 40, 40, 255};
inline constexpr Color32 BEFORE{40, 40, 220, 255};
inline constexpr Color32 THUMB{40, 200, 40, 255};

// A texture of one colour with its CPU copy, which the headless painter shows.
inline render::Tex solid(Color32 c, std::uint64_t w, std::uint64_t h) {
    auto pixels = std::make_shared<softpaint::ImageRgba>(
        softpaint::ImageRgba{w, h, std::vector<softpaint::Color32>(w * h, {c.r, c.g, c.b, c.a})});
    // The texture is made from the pixels before the pointer to them is moved into cpu_copy on the
    // next line; the other order would dereference an empty pointer.
    render::Tex t{kit::Texture(*pixels)};
    t.cpu_copy = std::move(pixels);
    t.photo = PHOTO;
    t.width = w;
    t.height = h;
    return t;
}

inline engine::Session one_photo(std::string path = "/nowhere/card.png", const std::function<void(zm::Photo&)>& tweak = {}) {
    engine::Session s;
    auto p = zm::Photo::create(PHOTO, zm::Source::file(path), "card.png", "PNG", 600, 400, "2026-01-02T03:04:05");
    p.captured = "2025-06-14T09:41:27";
    p.meta.camera = "Bench Camera";
    p.meta.iso = 200;
    // Runs before the photo is moved into the catalog, so a test's changes are part of the photo
    // as it is added.
    if (tweak) tweak(p);
    (void)s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)});
    s.library.view.active = PHOTO;
    s.library.view.selection = {PHOTO};
    return s;
}

// An application in the detail view of an 800 × 600 window whose renders never finish.
struct Loupe {
    std::shared_ptr<testing_support::Hold> held = std::make_shared<testing_support::Hold>();
    std::unique_ptr<ZorvaApp> app;

    explicit Loupe(engine::Session session = one_photo()) {
        app = std::make_unique<ZorvaApp>(std::move(session), Services{});
        app->set_fonts(testing_support::app_fonts());
        // Both kinds of job wait on the same hold. Each function keeps its own shared pointer to
        // it, so the hold lives as long as any job function does.
        app->bridge().renderer() = render::Renderer(2, {[h = held](engine::RenderJob&&) { return h->wait(); },
                                             [h = held](engine::QuickJob&&) { return h->wait(); }});
        probe(app->bridge().renderer()).keep_cpu_copies = true;
        app->state().view = state::ViewMode::Detail;
        app->state().filmstrip = false;
        app->state().navigator = false;
    }
    ~Loupe() {
        // Blocked jobs are let go before the application that owns their renderer is destroyed, so
        // its teardown does not meet jobs still waiting.
        held->release();
        app.reset();
    }
    Loupe(const Loupe&) = delete;

    // In a window: `setup` before the first frame (textures can be made then), `events` for
    // each frame, `check` after the last of `frames` frames, 1/50 s apart.
    void run(int frames, const std::function<void(ZorvaApp&)>& setup,
             const std::function<std::vector<shell::Event>(std::size_t)>& events,
             const std::function<void(Loupe&)>& check) {
        // Tells a run that reached its check from one that ended early, which would otherwise pass
        // without having tested anything.
        bool checked = false;
        const auto ran = testing::run_app(*app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
            if (frame == 0) setup(a);
            // With frames = 3, calls 0, 1 and 2 set the times 0, 0.02 and 0.04 s and ask to go on;
            // call 3 runs the check and stops. With 0, setup and check share the first call.
            if (frame == static_cast<std::size_t>(frames)) {
                check(*this);
                checked = true;
                return false;
            }
            next.time = static_cast<double>(frame) / 50;
            // An empty events function means no input; setup and check are called without such a
            // test and must be set.
            if (events) next.events = events(frame);
            return true;
        }, 800, 600);
        // A fatal assertion returns from run() only, so the calling test carries on after it.
        ASSERT_TRUE(ran) << ran.error();
        ASSERT_TRUE(checked);
    }

    void put(const Slot& slot, render::Tex tex) { probe(app->bridge().renderer()).textures.insert_or_assign(slot, std::move(tex)); }
    Rect image() const {
        const auto& r = *app->bridge().geometry().image_rect;
        return Rect::from_min_size({r.x, r.y}, {r.width, r.height});
    }
    Rect canvas() const {
        const auto& r = *app->bridge().geometry().canvas_rect;
        return Rect::from_min_size({r.x, r.y}, {r.width, r.height});
    }
    // Gives the first widget registered under the name, or nothing when there is none.
    std::optional<Rect> registered(std::string_view name) const {
        for (const auto& w : app->control_state().widget_registry)
            if (w.name == name) return Rect::from_min_size({w.x, w.y}, {w.width, w.height});
        return std::nullopt;
    }
    softpaint::ImageRgba shot() {
        auto s = app->headless_screenshot(true);
        // A failed screenshot marks the test as failed but lets it continue with an empty picture.
        EXPECT_TRUE(s) << s.error();
        return s ? std::move(*s) : softpaint::ImageRgba{};
    }
};

// The main (after) and before pictures.
inline void after_and_before(ZorvaApp& app, std::uint64_t w = 300, std::uint64_t h = 200) {
    probe(app.bridge().renderer()).textures.insert_or_assign(Slot::main(), solid(AFTER, w, h));
    probe(app.bridge().renderer()).textures.insert_or_assign(Slot::before(), solid(BEFORE, w, h));
}

inline Color32 at(const softpaint::ImageRgba& shot, Pos2 p) {
    // Fractions are cut off, so x = 10.9 reads column 10.
    const auto x = static_cast<std::size_t>(p.x), y = static_cast<std::size_t>(p.y);
    // A point past the right or bottom edge gives alpha 0, while a pixel that was read has alpha
    // 255.
    if (x >= shot.width || y >= shot.height) return {0, 0, 0, 0};
    const auto& c = shot.pixels[y * shot.width + x];
    return {c.r, c.g, c.b, 255};
}

// The lightest pixel of the three across a thin vertical or horizontal line through `p`.
inline Color32 lightest(const softpaint::ImageRgba& shot, Pos2 p, bool vertical_line) {
    Color32 best = at(shot, p);
    // Looks one pixel to either side as well, so a thin line that rounding moved by a pixel is
    // still found.
    for (const float d : {-1.0f, 1.0f}) {
        const Color32 c = at(shot, vertical_line ? Pos2{p.x + d, p.y} : Pos2{p.x, p.y + d});
        // Lightness is the plain sum of the channels; on a tie the earlier sample stays, the
        // centre first.
        if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
    }
    return best;
}

// The tolerance is inclusive and applies per channel: red 220 against 214 is near at 6, against
// 213 it is not. Alpha is not compared.
inline bool near(Color32 a, Color32 b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::string text_of(Color32 c) { return fmt::format("({}, {}, {})", c.r, c.g, c.b); }

// The fractions run from the top left corner: in a rectangle starting at x = 100 and 400 wide, fx
// = 0.25 gives x = 200.
inline Pos2 lerp(Rect r, float fx, float fy) { return {r.min.x + r.width() * fx, r.min.y + r.height() * fy}; }

}  // namespace zorva::ui::panels::detail::loupe_frames
