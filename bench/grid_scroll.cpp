// Scrolling the photo grid on the OpenGL renderer, 1920 × 1080 points, 100,000 synthetic
// photos (mixed aspects, a day's group per 250 photos, 5 % in collapsed stacks of two), the
// thumbnails of the cells near the screen uploaded before each frame (8 × 8 textures, the
// upload not timed), in both grid modes at thumbnail sizes 90, 160 and 480:
//
//   grid/<mode>/<thumb>   a frame of the grid view (its logic, its drawing, the renderer's
//                         frame and glFinish), the offset moving a third of a screen a frame;
//                         the centre's background left to the renderer's clear, as the
//                         program's centre leaves it
//   bare/<mode>/<thumb>   the same textured quads of the same offsets drawn alone, same run
//   select_all, range     "library.selectAll" / a Shift-click range over all 100,000 photos,
//                         and the frame after it
//   film                  the loupe's filmstrip along the bottom of the window, the offset
//                         moving a wheel line (a third of the strip's width) a frame, from the
//                         start and from 200 screens before the end; film_bare the same
//                         thumbnails' quads alone
//
// Counters: p50_ms, p99_ms (of the frames after the first ten), logic_p50_ms /
// logic_p99_ms (the view's own part of them, before the renderer draws), floor_p50_ms /
// floor_p99_ms (the bare quads), and cpu_p50_ms / floor_cpu_p50_ms (the main thread's CPU
// time per frame, less swayed by a busy machine than the frame times; with LP_NUM_THREADS=0
// llvmpipe rasterises on it too), triangles / floor_triangles (the mean a frame hands the
// renderer: llvmpipe sets each up on the main thread). The program's fonts are installed as
// it installs them. Target: p99 under 16 ms (floor p99 + 4 ms when the floor's p99 is above
// 12 ms); select-all and the range with their next frame under 16 ms.
// Needs a display with GLX that does not reset when a window closes (every run opens its
// own window and context):
//
//   tests/support/with-xvfb -screen 0 1920x1080x24 -- build/libs/ui/bench_grid_scroll
//   xvfb-run -a -s '-screen 0 1920x1080x24 -noreset' build/libs/ui/bench_grid_scroll
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/fonts/carried.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/central_clear.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/filmstrip/filmstrip.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "renderer_probe.h"
#include "percentiles.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;
namespace grid = ui::panels::grid;
using ui::render::Slot;

constexpr int WIDTH = 1920, HEIGHT = 1080;
constexpr std::uint64_t PHOTOS = 100'000;
constexpr std::size_t FRAMES = 240, WARM = 10;

// This thread's CPU time: llvmpipe's rasterising threads are not in it.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

engine::Session library() {
    engine::Session s;
    static constexpr std::pair<std::uint32_t, std::uint32_t> SIZES[] = {{6000, 4000}, {4000, 6000}, {4000, 4000},
                                                                        {9000, 3000}, {4000, 3000}, {3000, 4000}};
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        const auto [w, h] = SIZES[(id * 7) % 6];
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/bench/" + std::to_string(id) + ".jpg"),
                                   std::to_string(id) + ".jpg", "JPG", w, h, "2026-01-02T03:04:05");
        const std::uint64_t day = (id - 1) / 250;
        p.captured = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:00", 2000 + day / 336, 1 + day / 28 % 12,
                                 1 + day % 28, id / 60 % 24, id % 60);
        p.rating = static_cast<std::uint8_t>(id % 6);
        (void)s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)});
    }
    std::uint64_t stack = 1;
    for (std::uint64_t id = 1; id + 1 <= PHOTOS; id += 40)  // 2 of every 40: 5 %
        (void)s.library.catalog.apply(
            catalog::ops::AddStack{{zm::StackId{stack++}, {zm::PhotoId{id}, zm::PhotoId{id + 1}}, true}});
    s.library.view.sort.key = catalog::query::SortKey::CaptureDate;
    s.library.view.sort.ascending = true;
    s.library.view.sort.group = catalog::dates::GroupBy::Day;
    return s;
}

ui::ZorvaApp& shared_app() {
    static ui::ZorvaApp app(library(), ui::Services{});
    return app;
}

// The photo's thumbnail texture, made once, and a note saying it is current at `bucket`.
void give_thumbnail(ui::ZorvaApp& app, zm::PhotoId id, const ui::softpaint::ImageRgba& pixels, std::uint64_t bucket) {
    auto& renderer = app.bridge().renderer();
    const Slot slot = Slot::thumb(id);
    if (!probe(renderer).textures.contains(slot)) {
        ui::render::Tex tex{ui::kit::Texture(pixels)};
        tex.width = pixels.width;
        tex.height = pixels.height;
        tex.photo = id;
        tex.key = 1;
        probe(renderer).textures.emplace(slot, std::move(tex));
    }
    probe(renderer).thumbs[id] = ui::render::ThumbNote{app.session().library.catalog.photo(id), bucket, 1, false};
}

// The window every run draws in, with the program's fonts installed on the first frame as it
// does (`fonts` outlives the run; its context is the run's own); `each` also runs before every
// frame.
ui::kit::testing::Options window_options(ui::theme::FontInstaller& fonts,
                                         std::function<void()> each = [] {}) {
    ui::kit::testing::Options options;
    options.width = WIDTH;
    options.height = HEIGHT;
    options.logic = [&fonts, each = std::move(each)](const ui::shell::Frame& frame) {
        if (fonts.update(frame.time, frame.pixels_per_point)) ui::shell::fonts_changed();
        each();
    };
    return options;
}

// And `n` frames 1/60 s apart.
std::vector<ui::kit::testing::Step> steps_at_60(std::size_t n) {
    std::vector<ui::kit::testing::Step> steps(n);
    for (std::size_t i = 0; i < steps.size(); ++i) steps[i].time = static_cast<double>(i) / 60;
    return steps;
}

struct Run {
    ui::ZorvaApp& app;
    bool square;
    float thumb;
    std::shared_ptr<const grid::GridLayout> layout;
    std::shared_ptr<const std::vector<zm::PhotoId>> visible;
    ui::softpaint::ImageRgba pixels{8, 8, std::vector<ui::softpaint::Color32>(64, {90, 110, 130, 255})};

    // The band's photos get a texture and a note saying it is current.
    void upload(double offset, double view) {
        const auto [first, last] = grid::rows_in_band(*layout, offset - view, offset + 2 * view);
        for (std::size_t r = first; r < last; ++r) {
            const grid::GridRow& row = layout->rows[r];
            for (std::size_t i = row.start; i < row.end; ++i) {
                const grid::CellRect& c = layout->cells[i];
                const float side = static_cast<float>(std::max(c.width(), c.height())) - (square ? 20.0f : 0.0f);
                give_thumbnail(app, (*visible)[i], pixels, engine::thumb_bucket(grid::requested_size(1, side)));
            }
        }
    }
};

struct Times {
    // ms; logic: the view's own work before the renderer; cpu: the main thread's CPU time
    std::vector<double> frames, logic, cpu;
    double triangles = 0;  // summed over the frames timed
};

// The view's frames and its own part of them beside the bare quads' frames.
void report(benchmark::State& state, const Times& view, const Times& bare) {
    const auto [p50, p99] = bench::p50_p99(view.frames);
    const auto [logic50, logic99] = bench::p50_p99(view.logic);
    const auto [floor50, floor99] = bench::p50_p99(bare.frames);
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["logic_p50_ms"] = logic50;
    state.counters["logic_p99_ms"] = logic99;
    state.counters["floor_p50_ms"] = floor50;
    state.counters["floor_p99_ms"] = floor99;
    state.counters["cpu_p50_ms"] = bench::p50_p99(view.cpu).first;
    state.counters["floor_cpu_p50_ms"] = bench::p50_p99(bare.cpu).first;
    const auto mean = [](const Times& t) { return t.frames.empty() ? 0.0 : t.triangles / static_cast<double>(t.frames.size()); };
    state.counters["triangles"] = mean(view);
    state.counters["floor_triangles"] = mean(bare);
}

// The triangles of the frame the renderer drew last (read before the next one starts).
double drawn_triangles() {
    const ImDrawData* data = ImGui::GetDrawData();
    return data ? static_cast<double>(data->TotalIdxCount) / 3 : 0.0;
}

// Frames of the grid (or of its bare quads) scrolling down.
Times scroll(benchmark::State& state, Run& run, bool bare) {
    ui::ZorvaApp& app = run.app;
    // Each run has a context of its own: the textures of the last one died with it.
    probe(app.bridge().renderer()).textures.clear();
    probe(app.bridge().renderer()).thumbs.clear();
    Times times;
    double mark = 0, cpu_mark = 0;
    double offset = 0;
    ui::kit::Context ctx;
    std::size_t drawn = 0;
    ui::theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    const auto options = window_options(fonts, [&] {
        if (drawn++ > WARM) times.triangles += drawn_triangles();
    });
    const auto ran = ui::kit::testing::run(options, steps_at_60(FRAMES), ctx, [&](ui::kit::Ui& ui, std::size_t step) {
        glFinish();
        const double now = seconds();
        if (step > WARM) times.frames.push_back((now - mark) * 1e3);
        if (step > WARM) times.cpu.push_back((cpu_seconds() - cpu_mark) * 1e3);
        const double view = HEIGHT - 44;
        if (!run.layout) {
            const auto [stamp, list] = app.session().visible_shared();
            run.visible = list;
            run.layout = grid::layout_of(app, stamp, *list, grid::layout_key(app, grid::cells_width(WIDTH)));
        }
        run.upload(offset, view);
        mark = seconds();
        cpu_mark = cpu_seconds();
        if (!bare) {
            app.panel_state().browse.grid_scroll = offset;
            ui::leave_background_to_clear(ui.ctx(), ui::theme::tokens(ui.ctx()).panel);
            grid::show_inner(app, ui);
        } else {
            const auto [first, last] = grid::rows_in_band(*run.layout, offset, offset + view);
            for (std::size_t r = first; r < last; ++r)
                for (std::size_t i = run.layout->rows[r].start; i < run.layout->rows[r].end; ++i) {
                    const auto& tex = probe(app.bridge().renderer()).textures.at(Slot::thumb((*run.visible)[i]));
                    const grid::ScreenRect s = grid::on_screen(run.layout->cells[i], {0, 44}, offset);
                    ui.painter().image(tex.texture, {{s.x0, s.y0}, {s.x1, s.y1}});
                }
        }
        if (step >= WARM) times.logic.push_back((seconds() - mark) * 1e3);
        offset += view / 3;
    });
    if (!ran) state.SkipWithError(ran.error().c_str());
    return times;
}

void BM_grid_scroll(benchmark::State& state) {
    ui::ZorvaApp& app = shared_app();
    const bool square = state.range(0) == 1;
    const float thumb = static_cast<float>(state.range(1));
    app.state().view = square ? ui::state::ViewMode::SquareGrid : ui::state::ViewMode::PhotoGrid;
    app.state().thumb_size = thumb;
    app.panel_state().browse.grid_cache = {};
    for (auto _ : state) {
        Run grid_run{app, square, thumb, nullptr, nullptr};
        const Times grid_times = scroll(state, grid_run, false);
        Run bare_run{app, square, thumb, nullptr, nullptr};
        report(state, grid_times, scroll(state, bare_run, true));
    }
}
BENCHMARK(BM_grid_scroll)
    ->ArgsProduct({{0, 1}, {90, 160, 480}})
    ->ArgNames({"square", "thumb"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A selection command over every photo, then the next frame.
void BM_select_then_frame(benchmark::State& state) {
    ui::ZorvaApp& app = shared_app();
    const bool range = state.range(0) == 1;
    app.state().view = ui::state::ViewMode::PhotoGrid;
    app.state().thumb_size = 160;
    for (auto _ : state) {
        double command_ms = 0, total_ms = 0;
        ui::kit::Context ctx;
        double start = 0;
        probe(app.bridge().renderer()).textures.clear();
        probe(app.bridge().renderer()).thumbs.clear();
        Run run{app, false, 160, nullptr, nullptr};
        ui::theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS);
        const auto ran = ui::kit::testing::run(window_options(fonts), std::vector<ui::kit::testing::Step>(4), ctx,
                                               [&](ui::kit::Ui& ui, std::size_t step) {
            if (step == 0) {
                // Thumbnails at both ends: the new active photo is scrolled to.
                const auto [stamp, list] = app.session().visible_shared();
                run.visible = list;
                run.layout = grid::layout_of(app, stamp, *list, grid::layout_key(app, grid::cells_width(WIDTH)));
                const double view = HEIGHT - 44;
                run.upload(0, view);
                run.upload(run.layout->height - view, view);
            }
            if (step == 3) {
                glFinish();
                total_ms = (seconds() - start) * 1e3;
                return;
            }
            if (step == 2) {
                const auto& visible = app.session().visible();
                app.session().library.view.selection = {visible.front()};
                app.session().library.view.active = visible.front();
                start = seconds();
                if (range) {
                    (void)app.run_typed("library.select", {{"ids", {visible.back().value}}, {"mode", "range"}});
                } else {
                    (void)app.run_typed("library.selectAll", nlohmann::json::object());
                }
                command_ms = (seconds() - start) * 1e3;
            }
            grid::show_inner(app, ui);
        });
        if (!ran) state.SkipWithError(ran.error().c_str());
        if (app.session().library.view.selection.size() != app.session().visible().size()) state.SkipWithError("not everything was selected");
        state.counters["command_ms"] = command_ms;
        state.counters["with_frame_ms"] = total_ms;
    }
}
BENCHMARK(BM_select_then_frame)->Arg(0)->Arg(1)->ArgName("range")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace film = ui::panels::detail::film;

// Frames of the loupe's strip (or of its thumbnails' bare quads) scrolling right from `start`.
Times film_scroll(benchmark::State& state, bool bare, double start) {
    ui::ZorvaApp& app = shared_app();
    app.state().view = ui::state::ViewMode::Detail;
    app.session().library.view.active.reset();  // nothing to follow
    probe(app.bridge().renderer()).textures.clear();
    probe(app.bridge().renderer()).thumbs.clear();
    const auto [stamp, list] = app.session().visible_shared();
    const ui::kit::Rect area{{0, 44}, {WIDTH, HEIGHT}};
    const ui::kit::Rect band =
        *ui::panels::detail::layout(area, true, false, false, ui::state::BeforeAfter::Off).filmstrip;
    const double view = band.width();
    ui::softpaint::ImageRgba pixels{8, 8, std::vector<ui::softpaint::Color32>(64, {90, 110, 130, 255})};
    Times times;
    double mark = 0, offset = start;
    ui::kit::Context ctx;
    ui::theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    const auto ran = ui::kit::testing::run(window_options(fonts), steps_at_60(FRAMES), ctx, [&](ui::kit::Ui& ui, std::size_t step) {
        glFinish();
        const double now = seconds();
        if (step > WARM) times.frames.push_back((now - mark) * 1e3);
        const auto span = film::cells_near(offset, view, list->size());
        for (std::size_t i = span.first; i < span.last; ++i) give_thumbnail(app, (*list)[i], pixels, engine::thumb_bucket(256));
        mark = seconds();
        if (!bare) {
            app.panel_state().browse.film_scroll = offset;
            ui::panels::detail::filmstrip(app, ui, band);
        } else {
            const auto near = film::cells_near(offset, view, list->size());
            for (std::size_t i = near.first; i < near.last; ++i) {
                const auto& tex = probe(app.bridge().renderer()).textures.at(Slot::thumb((*list)[i]));
                const float x = static_cast<float>(static_cast<double>(i) * film::CELL_WIDTH - offset);
                ui.painter().image(tex.texture.id(), {{x + 10, band.min.y + 50}, {x + 110, band.max.y - 28}});
            }
        }
        if (step >= WARM) times.logic.push_back((seconds() - mark) * 1e3);
        offset += view / 3;
    });
    if (!ran) state.SkipWithError(ran.error().c_str());
    return times;
}

void BM_film_scroll(benchmark::State& state) {
    // Collapsed stacks show one photo each: fewer cells than photos.
    const double content = static_cast<double>(shared_app().session().visible_shared().second->size()) * film::CELL_WIDTH;
    const double start = state.range(0) == 0 ? 0 : content - 200.0 * WIDTH;
    for (auto _ : state) {
        const Times film_times = film_scroll(state, false, start);
        report(state, film_times, film_scroll(state, true, start));
        state.counters["laid_out"] = static_cast<double>(shared_app().panel_state().browse.film_laid_out);
    }
}
BENCHMARK(BM_film_scroll)->Arg(0)->Arg(1)->ArgName("near_end")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
