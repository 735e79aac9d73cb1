// Scripted sequences of the application's frames, run twice in a window with each renderer:
// once as the window draws them (only what changed, presented by rectangles where it can) and
// once drawn whole with every texture written plainly (`WindowOptions::whole_frames`). Every
// frame the window presents must be the same picture both ways, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixtures/held_app.h"
#include "given_thumbnail.h"
#include "loupe_frames.h"
#include "save_for_a_look.h"
#include "ui_app_window.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::frame_sequences_window_test {
namespace {

using namespace panels::detail::loupe_frames;

constexpr int WIDTH = 900, HEIGHT = 640;
// More frames than a window draws whole before it draws in part, and than the fonts and the
// layout take to settle.
constexpr std::size_t FIRST_FRAMES = 20;

// A picture as a new render gives it: opaque, with detail up to its last row and column.
softpaint::ImageRgba picture(int variant, std::uint64_t width = 420, std::uint64_t height = 280) {
    softpaint::ImageRgba out{width, height, {}};
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x)
            out.pixels.push_back({static_cast<std::uint8_t>(x + static_cast<std::uint64_t>(variant) * 30),
                                  static_cast<std::uint8_t>(y * 2 + static_cast<std::uint64_t>(variant)),
                                  static_cast<std::uint8_t>((x ^ y) + static_cast<std::uint64_t>(variant) * 7), 255});
    return out;
}

// A step of a sequence: `frames` frames, each given its events by `frame` with its index.
struct Step {
    std::string what;
    int frames;
    std::function<std::vector<shell::Event>(ZorvaApp&, int)> frame;
};

// A presented frame: which, in which step, a digest of its pixels and of each row.
struct Shown {
    std::size_t frame = 0;
    std::string step;
    std::uint64_t digest = 0;
    std::vector<std::uint64_t> rows;
    double damage_share = 0;
};

std::uint64_t digest_of(const softpaint::Color32* pixels, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < n; ++i) {
        const softpaint::Color32 c = pixels[i];
        for (const std::uint8_t b : {c.r, c.g, c.b}) {
            h ^= b;
            h *= 0x100000001b3ULL;
        }
    }
    return h;
}

Shown shown_of(std::size_t frame, const std::string& step, const softpaint::ImageRgba& shot) {
    Shown out{frame, step, digest_of(shot.pixels.data(), shot.pixels.size()), {}, shell::frame_figures().last_damage_share};
    for (std::size_t y = 0; y < shot.height; ++y) out.rows.push_back(digest_of(shot.pixels.data() + y * shot.width, shot.width));
    return out;
}

const char* name_of(shell::Renderer r) { return r == shell::Renderer::glow ? "OpenGL" : "painter"; }

// Runs the steps after the first frames; every presented frame. With `reference`, the run's
// frames are held to it as they come, and one that differs is saved for a look.
std::vector<Shown> run_steps(ZorvaApp& app, const std::vector<Step>& steps, shell::Renderer renderer, bool whole,
                             const std::function<void(ZorvaApp&)>& setup, const std::vector<Shown>* reference) {
    std::vector<Shown> shown;
    std::size_t step = 0;
    int in_step = 0;
    std::string current = "the first frames";
    std::uint64_t presented = 0;
    const testing::AppScript script = [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        next.time = static_cast<double>(frame) / 60;
        if (frame == 0) setup(a);
        if (frame < FIRST_FRAMES) return true;
        while (step < steps.size() && in_step == steps[step].frames) {
            ++step;
            in_step = 0;
        }
        if (step == steps.size()) return false;
        current = steps[step].what;
        next.events = steps[step].frame(a, in_step++);
        return true;
    };
    const testing::AppPresented on_presented = [&](ZorvaApp&, std::size_t frame) {
        const std::uint64_t now = shell::frame_figures().presented;
        if (now == presented) return;
        presented = now;
        const softpaint::ImageRgba shot = shell::read_window_pixels();
        shown.push_back(shown_of(frame, current, shot));
        if (!reference) return;
        // What the reference shows after this frame: its last frame presented by then.
        const auto after = std::ranges::upper_bound(*reference, frame, {}, &Shown::frame);
        if (after == reference->begin() || std::prev(after)->digest != shown.back().digest)
            zorva_test::save_for_a_look(shot, fmt::format("sequence-{}-{}", name_of(renderer), frame));
    };
    shell::WindowOptions window;
    window.title = "frame sequences";
    window.width = WIDTH;
    window.height = HEIGHT;
    window.visible = true;  // its own pixels are read
    window.whole_frames = whole;
    const auto ran = shell::run(window, renderer, [&] {
        return std::make_unique<testing::detail_run::Scripted>(app, script, on_presented);
    });
    EXPECT_TRUE(ran) << ran.error();
    return shown;
}

// The frames presented in part against those drawn whole: after every frame either run
// presented, the window shows the same pixels in both. (A frame may be presented by one run
// alone when a window event reaches it a frame sooner; what both show is still the same.)
void expect_same(const std::vector<Shown>& part, const std::vector<Shown>& whole) {
    std::size_t p = 0, w = 0;
    while (p < part.size() || w < whole.size()) {
        const std::size_t frame = std::min(p < part.size() ? part[p].frame : SIZE_MAX, w < whole.size() ? whole[w].frame : SIZE_MAX);
        if (p < part.size() && part[p].frame == frame) ++p;
        if (w < whole.size() && whole[w].frame == frame) ++w;
        if (p == 0 || w == 0) {
            ADD_FAILURE() << "frame " << frame << " was presented by one run before the other presented any";
            return;
        }
        const Shown& a = part[p - 1];
        const Shown& b = whole[w - 1];
        if (a.digest == b.digest) continue;
        std::size_t first = a.rows.size(), last = 0, rows = 0;
        for (std::size_t y = 0; y < std::min(a.rows.size(), b.rows.size()); ++y) {
            if (a.rows[y] == b.rows[y]) continue;
            first = std::min(first, y);
            last = y;
            ++rows;
        }
        ADD_FAILURE() << "after frame " << frame << " (" << a.step << "): " << rows << " rows differ, from row " << first
                      << " to " << last << (a.rows.size() != b.rows.size() ? " (the sizes differ)" : "");
    }
}

// An application whose fixture (it holds the renders) lives as long as it does.
using Made = std::shared_ptr<ZorvaApp>;

void check_sequence(const std::function<Made()>& make, const std::function<void(ZorvaApp&)>& setup,
                    const std::function<std::vector<Step>(ZorvaApp&)>& steps_of,
                    const std::function<void(const std::vector<Shown>&)>& also = {}) {
    for (const auto renderer : {shell::Renderer::glow, shell::Renderer::software}) {
        SCOPED_TRACE(name_of(renderer));
        std::vector<Shown> whole, part;
        {
            auto app = make();
            whole = run_steps(*app, steps_of(*app), renderer, true, setup, nullptr);
        }
        {
            auto app = make();
            part = run_steps(*app, steps_of(*app), renderer, false, setup, &whole);
        }
        ASSERT_FALSE(whole.empty());
        expect_same(part, whole);
        if (also) also(part);
    }
}

std::optional<NamedRect> widget(const ZorvaApp& app, std::string_view name) {
    for (const auto& w : app.control_state().widget_registry)
        if (w.name == name) return w;
    return std::nullopt;
}

shell::Event moved(float x, float y) { return shell::PointerMoved{x, y}; }
shell::Event button(float x, float y, bool pressed) { return shell::PointerButton{x, y, shell::Button::primary, pressed, {}}; }

void new_picture(ZorvaApp& app, int variant) { probe(app.bridge().renderer()).textures.at(Slot::main()).texture.replace(picture(variant)); }

TEST(FrameSequences, TheLoupesFramesPresentedInPartAreTheFramesDrawnWhole) {
    const auto make = [] {
        auto loupe = std::make_shared<Loupe>();
        loupe->app->state().right = state::RightPanel::Edit;
        loupe->app->state().open_sections = {"light"};
        return Made(loupe, loupe->app.get());
    };
    const auto setup = [](ZorvaApp& a) {
        probe(a.bridge().renderer()).textures.insert_or_assign(Slot::main(), solid(AFTER, 420, 280));
        new_picture(a, 0);
    };
    const auto steps = [](ZorvaApp&) {
        auto drag = std::make_shared<std::optional<std::pair<float, float>>>();
        return std::vector<Step>{
            {"the exposure slider dragged while new pictures arrive", 14,
             [drag](ZorvaApp& a, int i) -> std::vector<shell::Event> {
                 if (i == 0) {
                     const auto track = widget(a, "slider:light.exposure");
                     if (!track) return {};
                     *drag = std::pair{track->x + track->width * 0.4f, track->y + track->height / 2};
                 }
                 if (!*drag) return {};
                 const auto [x, y] = **drag;
                 if (i % 2 == 1) new_picture(a, i);
                 if (i == 0) return {moved(x, y), button(x, y, true)};
                 if (i == 13) return {button(x + 6.0f * 12, y, false)};
                 return {moved(x + 6.0f * static_cast<float>(i), y)};
             }},
            {"a menu opened, its entries hovered and closed", 12,
             [](ZorvaApp& a, int i) -> std::vector<shell::Event> {
                 // The bar's one menu title at this width.
                 const auto title = widget(a, "menu:all");
                 if (!title) return {};
                 const float x = title->x + title->width / 2, y = title->y + title->height / 2;
                 if (i == 0) return {moved(x, y), button(x, y, true)};
                 if (i == 1) return {button(x, y, false)};
                 if (i < 8) return {moved(x + 10, y + 14.0f * static_cast<float>(i))};
                 if (i == 9) return {moved(WIDTH / 2.0f, HEIGHT / 2.0f), button(WIDTH / 2.0f, HEIGHT / 2.0f, true)};
                 if (i == 10) return {button(WIDTH / 2.0f, HEIGHT / 2.0f, false)};
                 return {};
             }},
            {"a toast shown and fading", 75,
             [](ZorvaApp& a, int i) -> std::vector<shell::Event> {
                 if (i == 0) a.toast_for("Exported 3 photos", 0.5);
                 return {};
             }},
            {"the pointer over the loupe", 6,
             [](ZorvaApp& a, int i) -> std::vector<shell::Event> {
                 const auto& r = *a.bridge().geometry().image_rect;
                 return {moved(r.x + r.width * (0.2f + 0.1f * static_cast<float>(i)), r.y + r.height / 2)};
             }},
            {"the window resized and back", 12,
             [](ZorvaApp&, int i) -> std::vector<shell::Event> {
                 if (i == 0) shell::set_inner_size(WIDTH + 40, HEIGHT - 30);
                 if (i == 6) shell::set_inner_size(WIDTH, HEIGHT);
                 return {};
             }},
            {"another theme", 10,
             [](ZorvaApp& a, int i) -> std::vector<shell::Event> {
                 if (i == 0) a.state().settings.dark_theme = state::DarkTheme::Midnight;
                 return {};
             }},
            {"a new picture in the other theme", 4,
             [](ZorvaApp& a, int i) -> std::vector<shell::Event> {
                 if (i == 0) new_picture(a, 9);
                 return {};
             }},
        };
    };
    check_sequence(make, setup, steps);
}


TEST(FrameSequences, HoveringTheGridPresentsTheCellsWhoseLookChanged) {
    constexpr std::uint64_t PHOTOS = 40;
    const auto make = [] {
        auto held = std::make_shared<testing_support::HeldApp>(testing_support::photo_library(PHOTOS));
        held->app.state().view = state::ViewMode::SquareGrid;
        held->app.state().thumb_size = 90;
        return Made(held, &held->app);
    };
    const auto setup = [](ZorvaApp& a) {
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) testing_support::give_ramp(a, catalog::model::PhotoId{id});
    };
    // The first cell's area in pixels, as the hover step found it.
    auto cell_area = std::make_shared<double>(0);
    const auto steps = [cell_area](ZorvaApp&) {
        auto start = std::make_shared<std::optional<NamedRect>>();
        return std::vector<Step>{
            {"the pointer moved across the cells", 36,
             [start, cell_area](ZorvaApp& a, int i) -> std::vector<shell::Event> {
                 if (i == 0) {
                     *start = widget(a, "thumb:1");
                     const float ppp = shell::native_pixels_per_point().value_or(1);
                     if (*start) *cell_area = (*start)->width * (*start)->height * ppp * ppp;
                 }
                 if (!*start) return {};
                 const NamedRect& c = **start;
                 const float step = static_cast<float>(i);
                 // Within the grid, from its first cell down to the right.
                 return {moved(c.x + c.width / 2 + 12 * step, c.y + c.height / 2 + 8 * step)};
             }},
        };
    };
    check_sequence(make, setup, steps, [cell_area](const std::vector<Shown>& part) {
        ASSERT_GT(*cell_area, 0) << "no cell was found";
        const double window = static_cast<double>(WIDTH) * HEIGHT;
        bool first = true;
        for (const Shown& s : part) {
            if (s.step != "the pointer moved across the cells") continue;
            // The pointer's first frame over the window may draw more than the cells.
            if (std::exchange(first, false)) continue;
            EXPECT_LE(s.damage_share * window, 2.5 * *cell_area)
                << "frame " << s.frame << " drew " << s.damage_share << " of the window";
        }
    });
}

}  // namespace
}  // namespace zorva::ui::frame_sequences_window_test
