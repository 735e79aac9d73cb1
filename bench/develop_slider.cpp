// The Edit panel's "light.exposure" slider dragged by script in the application's frames, in
// a hidden window drawn by OpenGL: the 24-megapixel DNG of bench/dng24.h in the loupe, whose
// area is 2560 × 1707 points beside the tools panel's 270-point column (no filmstrip).
//
//   latency/pinned:0|1/half:0|1/hd:0|1
//                        ≥ 200 steps of one drag, each a pointer move of one point that
//                        changes the value, the next only once the step's render is on screen.
//                        From the frame whose "develop.set" runs to the first frame showing the
//                        render of that value, split on one timeline: command (the set, the
//                        rest of its frame, in which the loupe asks for the render: the tools
//                        panel is drawn before the view), queue (from that frame's end to a
//                        worker's start; 0 when the job started before), render (the job),
//                        upload (from the job's end to the end of the frame showing it: the
//                        wait for that frame, the texture upload, the drawing). A draft that
//                        comes within the loupe's short wait shows in the set's own frame: its
//                        step ends there. Counters: p50_ms, p99_ms, p50 of each part,
//                        own_frame (the share of steps shown in the set's own frame),
//                        ui_frame_ms (ZorvaApp::ui's own time per frame, median) and
//                        frame_wall_ms (a frame from its input to its being on screen: ui,
//                        OpenGL's drawing and the swap, median), damage_share (the share of
//                        the window a presented frame drew, median) and presented_bytes (the
//                        bytes it put on screen, median).
//   drag/pinned:0|1/half:0|1/hd:0|1
//                        a drag at 60 pointer events a second for 5 seconds, frames as the
//                        shell runs them: new_pictures_per_s (Main pictures of new values shown).
//   warm_render          the peer, same run: the last Main job of the latency runs rendered
//                        again by the pipeline with another exposure (its stages and source
//                        warm, no picture cache), median and p99 of 30.
//   panel_frame          the Edit panel's own frame, every section and flyout open, HDR on,
//                        drawn alone without a window: thread CPU time, p50 and p99 of 2000.
//
// pinned:0 keeps ZorvaApp::drag_scale as the loupe sets it (0.6 for renders on the CPU);
// pinned:1 holds it at 1. half:1 runs the same in a window of half the width and height (the
// loupe 1280 × 854 beside the same column), to show how the software OpenGL's drawing and
// the render scale with the area; hd:1 in a 1920 × 1080 window (the loupe beside the same
// column). Targets on 8 cores, pinned, half:0: p50 ≤ warm render
// + 4 ms, p99 ≤ 33 ms, at least 30 new pictures a second; the panel's frame ≤ 2 ms CPU at p99.
// The window draws by OpenGL, or by the software painter when ZORVA_GPU_BACKEND=software
// names it, as it does the program's.
//
//   tests/support/with-xvfb -screen 0 3000x2000x24 -- build/libs/ui/bench_develop_slider
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "dng24.h"
#include "fixtures/engine_answers.h"
#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/develop/control_keys.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/gpu/backend.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "renderer_probe.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;
using ui::render::Slot;
using Clock = std::chrono::steady_clock;

constexpr zm::PhotoId PHOTO{1};
constexpr float COLUMN = 270;
struct Loupe {
    float width, height;
};
constexpr Loupe FULL{2560, 1707}, HALF{1280, 854};
// A 1920 × 1080 window: the loupe is what the column and the bars leave of it.
constexpr float HD_WIDTH = 1920, HD_HEIGHT = 1080;
constexpr std::size_t STEPS = 240;
constexpr double DRAG_SECONDS = 5, GIVE_UP_SECONDS = 300;

double ms_since(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// A library of the DNG, as an import records it: a raw at its camera defaults.
engine::Session library() {
    engine::Session s = engine::Session().with_fs();
    const std::string path = bench::dng24::dng_files().ljpeg_path().string();
    const auto info = s.media.prober->call(path);
    if (!info || !info->raw) std::abort();
    auto p = zm::Photo::create(PHOTO, zm::Source::file(path), "ljpeg14.dng", info->format, info->width, info->height,
                               "2026-09-28T09:30:00");
    p.meta = info->meta;
    p.kind = zm::MediaKind::Raw;
    p.develop = zm::SharedSettings(p.camera_defaults());
    if (!s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)})) std::abort();
    s.library.view.active = PHOTO;
    s.library.view.selection = {PHOTO};
    return s;
}

// When each render job ran, by key, from the workers; and the last job of the Main slot's key.
struct Jobs {
    std::mutex mutex;
    std::map<std::uint64_t, std::pair<Clock::time_point, Clock::time_point>> ran;
    std::map<std::uint64_t, engine::RenderJob> kept;  // a copy of each job, for the peer

    std::optional<std::pair<Clock::time_point, Clock::time_point>> times(std::uint64_t key) {
        std::lock_guard lock(mutex);
        const auto it = ran.find(key);
        return it == ran.end() ? std::nullopt : std::optional(it->second);
    }
};

ui::render::Renderer timed_renderer(const std::shared_ptr<Jobs>& jobs) {
    return ui::render::Renderer(
        ui::render::app_worker_count(),
        {[jobs](engine::RenderJob&& job) {
             const std::uint64_t key = job.key;
             {
                 std::lock_guard lock(jobs->mutex);
                 if (jobs->kept.size() < 4096) jobs->kept.emplace(key, job);
             }
             const auto start = Clock::now();
             auto result = std::move(job).run();
             std::lock_guard lock(jobs->mutex);
             jobs->ran[key] = {start, Clock::now()};
             return result;
         },
         [](engine::QuickJob&& job) { return std::move(job).run(); }, [] { ui::shell::request_repaint(); }});
}

struct App {
    std::shared_ptr<Jobs> jobs = std::make_shared<Jobs>();
    ui::ZorvaApp app{library(), ui::Services{}};
    std::optional<Clock::time_point> set_at;  // the last "develop.set" the panel ran
    std::size_t sets = 0;

    App() {
        app.bridge().renderer() = timed_renderer(jobs);
        app.state().view = ui::state::ViewMode::Detail;
        app.state().filmstrip = false;
        app.state().navigator = false;
        app.state().right = ui::state::RightPanel::Edit;
        app.state().open_sections = {"light"};
        ui::testing_support::record_commands(app, [this](std::string_view id, const nlohmann::json&) {
            if (id == "develop.set") {
                set_at = Clock::now();
                ++sets;
            }
        });
    }
    std::optional<ui::NamedRect> track() const {
        for (const auto& w : app.control_state().widget_registry)
            if (w.name == "slider:light.exposure") return w;
        return std::nullopt;
    }
    std::optional<std::uint64_t> shown_main() const {
        const auto it = probe(app.bridge().renderer()).textures.find(Slot::main());
        return it == probe(app.bridge().renderer()).textures.end() ? std::nullopt : std::optional(it->second.key);
    }
    std::optional<std::uint64_t> requested_main() const {
        const auto it = probe(app.bridge().renderer()).requested.find(Slot::main());
        return it == probe(app.bridge().renderer()).requested.end() ? std::nullopt : std::optional(it->second.key);
    }
};

// The window's renderer: the one ZORVA_GPU_BACKEND names, else OpenGL.
ui::shell::Renderer window_renderer() {
    const char* named = std::getenv("ZORVA_GPU_BACKEND");
    const auto forced = gpu::backend::forced_window_renderer(named ? std::optional<std::string_view>(named) : std::nullopt);
    return forced == gpu::backend::WindowRenderer::software() ? ui::shell::Renderer::software : ui::shell::Renderer::glow;
}

int window_width(Loupe loupe) { return static_cast<int>(loupe.width + COLUMN); }
int window_height(Loupe loupe) {
    const auto t = ui::theme::Tokens::for_kind(ui::theme::ThemeKind::Charcoal);
    return static_cast<int>(loupe.height + t.top_bar_height + t.bottom_bar_height);
}
Loupe hd_loupe() {
    const auto t = ui::theme::Tokens::for_kind(ui::theme::ThemeKind::Charcoal);
    return {HD_WIDTH - COLUMN, HD_HEIGHT - t.top_bar_height - t.bottom_bar_height};
}
Loupe loupe_of(const benchmark::State& state) {
    if (state.range(2) != 0) return hd_loupe();
    return state.range(1) != 0 ? HALF : FULL;
}

// What the frames presented: the share of the window each drew and the bytes each put on
// screen, from the shell's figures before and after.
struct Presented {
    ui::shell::FrameFigures before = ui::shell::frame_figures();
    std::vector<double> damage_share, bytes;
    void after_frame() {
        const auto now = ui::shell::frame_figures();
        if (now.presented != before.presented) {
            damage_share.push_back(now.last_damage_share);
            bytes.push_back(static_cast<double>(now.presented_bytes - before.presented_bytes) /
                            static_cast<double>(now.presented - before.presented));
        }
        before = now;
    }
};

struct Step {
    Clock::time_point set, requested, started, finished, shown;
    bool own_frame = false;  // shown in the frame that set the value
};

struct Latency {
    std::vector<Step> steps;
    std::vector<double> frame_ms;  // the application's drawing of each frame (ZorvaApp::ui)
    std::vector<double> frame_wall_ms;  // each frame from its input to its being on screen
    std::size_t skipped = 0;       // moves whose value the loupe asked no new picture for
    std::optional<engine::RenderJob> last_job;
    Presented presented;
};

// One drag of STEPS one-point moves, each waiting for its render on screen.
std::expected<Latency, std::string> latency(bool pinned, Loupe loupe) {
    App a;
    Latency out;
    enum class Phase { Settle, Press, Move, Wait, Release, Done } phase = Phase::Settle;
    std::optional<ui::NamedRect> track;
    float x = 0, y = 0, dx = 1;
    std::optional<Clock::time_point> requested_at;
    std::optional<std::uint64_t> before_key, wanted;
    bool own_frame = false;
    std::size_t sets_before = 0, waited = 0, skipped = 0;
    std::string failed;
    const auto started = Clock::now();
    Clock::time_point frame_started = started;
    const auto script = [&](ui::ZorvaApp& app, std::size_t frame, ui::testing::AppFrame& next) {
        frame_started = Clock::now();
        next.time = static_cast<double>(frame) / 60;
        if (pinned) app.bridge().geometry().drag_scale.value = 1;
        if (ms_since(started, Clock::now()) > GIVE_UP_SECONDS * 1e3) {
            failed = fmt::format("step {}: its render did not come in time (asked {}, shown {}, sets {})",
                                 out.steps.size(), wanted.value_or(0), a.shown_main().value_or(0), a.sets);
            return false;
        }
        switch (phase) {
            case Phase::Settle:
                // The fonts, the first main render, the panel's slider.
                next.paced = true;
                if (frame < 5 || !a.shown_main() || !probe(app.bridge().renderer()).requested.empty() || !(track = a.track())) return true;
                x = track->x + track->width * 0.4f;
                y = track->y + track->height / 2;
                next.events = {ui::shell::PointerMoved{x, y}, ui::shell::PointerButton{x, y, ui::shell::Button::primary, true, {}}};
                phase = Phase::Press;
                return true;
            case Phase::Press:
            case Phase::Move:
                if (out.steps.size() >= STEPS) {
                    next.events = {ui::shell::PointerButton{x, y, ui::shell::Button::primary, false, {}}};
                    phase = Phase::Release;
                    return true;
                }
                // Back and forth over a hundred points of the track.
                if (x + dx > track->x + track->width * 0.4f + 100 || x + dx < track->x + track->width * 0.4f - 100) dx = -dx;
                x += dx;
                next.events = {ui::shell::PointerMoved{x, y}};
                before_key = a.shown_main();
                sets_before = a.sets;
                requested_at.reset();
                wanted.reset();
                own_frame = false;
                waited = 0;
                phase = Phase::Wait;
                return true;
            case Phase::Wait:
                // Until the loupe asks for the value's picture the frames keep coming, so that a
                // value it asks nothing for is let go after its frames rather than waited on.
                next.paced = wanted.has_value();
                return true;
            case Phase::Release:
                phase = Phase::Done;
                return true;
            case Phase::Done:
                return false;
        }
        return false;
    };
    const auto presented = [&](ui::ZorvaApp& app, std::size_t) {
        if (phase != Phase::Wait) {
            out.presented.before = ui::shell::frame_figures();
            return;
        }
        out.presented.after_frame();
        out.frame_ms.push_back(app.perf().frame_ms);
        const auto now = Clock::now();
        out.frame_wall_ms.push_back(ms_since(frame_started, now));
        // The value is set in the move's own frame; a move that set none (the drag has not
        // started yet) is followed by another.
        if (a.sets == sets_before) {
            phase = Phase::Move;
            return;
        }
        // The latest request of the value: the loupe may ask again (another plan) before the
        // first one is shown, which then never is.
        if (const auto r = a.requested_main(); r && r != before_key && r != wanted) {
            wanted = r;
            requested_at = now;
        }
        // A draft that came within the loupe's short wait is on screen in the set's own frame,
        // its request already answered: the step ends there, asked and shown in that frame.
        if (const auto shown = a.shown_main(); !wanted && waited == 0 && shown && shown != before_key) {
            if (const auto ran = a.jobs->times(*shown); ran && a.set_at && ran->first >= *a.set_at) {
                wanted = shown;
                requested_at = ran->first;  // asked as its job started: the parts stay on one timeline
                own_frame = true;
            }
        }
        // A value whose picture the loupe did not ask for anew (as the drag's scale took over)
        // is left out; the drag moves on.
        if (!wanted && ++waited > 30) {
            ++skipped;
            phase = Phase::Move;
            return;
        }
        if (!wanted || a.shown_main() != wanted) return;
        const auto ran = a.jobs->times(*wanted);
        if (!ran) return;
        out.steps.push_back({*a.set_at, *requested_at, ran->first, ran->second, now, own_frame});
        phase = Phase::Move;
    };
    const auto ran = ui::testing::run_app(a.app, script, window_width(loupe), window_height(loupe), window_renderer(),
                                          presented);
    if (!ran) return std::unexpected(ran.error());
    if (!failed.empty()) return std::unexpected(failed);
    if (out.steps.size() < STEPS) return std::unexpected(std::string("the window closed before the steps were done"));
    out.skipped = skipped;
    {
        std::lock_guard lock(a.jobs->mutex);
        if (const auto it = a.jobs->kept.find(*wanted); it != a.jobs->kept.end()) out.last_job = it->second;
    }
    (void)a.app.shutdown(std::chrono::seconds(10));
    return out;
}

std::optional<engine::RenderJob> peer_job;  // from the latency runs, for the warm render

void BM_latency(benchmark::State& state) {
    const bool pinned = state.range(0) != 0;
    const bool half = state.range(1) != 0 || state.range(2) != 0;
    std::vector<double> total, command, queue, render, upload, frames, walls, shares, bytes;
    std::size_t own_frame = 0;
    std::size_t skipped = 0;
    for (auto _ : state) {
        auto run = latency(pinned, loupe_of(state));
        if (!run) {
            state.SkipWithError(run.error().c_str());
            return;
        }
        double sum = 0;
        for (const Step& s : run->steps) {
            const double t = ms_since(s.set, s.shown);
            sum += t;
            total.push_back(t);
            command.push_back(ms_since(s.set, s.requested));
            queue.push_back(std::max(0.0, ms_since(s.requested, s.started)));
            render.push_back(ms_since(s.started, s.finished));
            upload.push_back(ms_since(s.finished, s.shown));
            own_frame += s.own_frame ? 1 : 0;
        }
        frames.insert(frames.end(), run->frame_ms.begin(), run->frame_ms.end());
        walls.insert(walls.end(), run->frame_wall_ms.begin(), run->frame_wall_ms.end());
        shares.insert(shares.end(), run->presented.damage_share.begin(), run->presented.damage_share.end());
        bytes.insert(bytes.end(), run->presented.bytes.begin(), run->presented.bytes.end());
        skipped += run->skipped;
        state.SetIterationTime(sum / 1e3 / static_cast<double>(run->steps.size()));
        if (pinned && !half && run->last_job) peer_job = run->last_job;
    }
    state.counters["steps"] = static_cast<double>(total.size());
    state.counters["p50_ms"] = quantile(total, 0.5);
    state.counters["p99_ms"] = quantile(total, 0.99);
    state.counters["command_ms"] = quantile(command, 0.5);
    state.counters["queue_ms"] = quantile(queue, 0.5);
    state.counters["render_ms"] = quantile(render, 0.5);
    state.counters["upload_ms"] = quantile(upload, 0.5);
    state.counters["ui_frame_ms"] = quantile(frames, 0.5);
    state.counters["frame_wall_ms"] = quantile(walls, 0.5);
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["own_frame"] = total.empty() ? 0.0 : static_cast<double>(own_frame) / static_cast<double>(total.size());
    state.counters["damage_share"] = quantile(shares, 0.5);
    state.counters["presented_bytes"] = quantile(bytes, 0.5);
}
// Drag scale free and pinned at 1 in the full window, pinned in the half one and in a
// 1920 × 1080 window; one run each.
void window_runs(benchmark::internal::Benchmark* b) {
    b->Args({0, 0, 0})->Args({1, 0, 0})->Args({1, 1, 0})->Args({1, 0, 1})->ArgNames({"pinned", "half", "hd"});
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_latency)->Name("latency")->Apply(window_runs);

// A drag at 60 pointer events a second: the Main pictures of new values shown per second.
void BM_drag(benchmark::State& state) {
    const bool pinned = state.range(0) != 0;
    const Loupe loupe = loupe_of(state);
    for (auto _ : state) {
        Presented figures;
        App a;
        std::optional<ui::NamedRect> track;
        std::optional<Clock::time_point> began, next_event;
        float x = 0, y = 0, dx = 2;
        std::size_t pictures = 0;
        std::optional<std::uint64_t> last;
        bool settled = false, released = false;
        const auto script = [&](ui::ZorvaApp& app, std::size_t frame, ui::testing::AppFrame& next) {
            next.time = static_cast<double>(frame) / 60;
            if (pinned) app.bridge().geometry().drag_scale.value = 1;
            const auto now = Clock::now();
            if (!settled) {
                next.paced = true;
                if (frame < 5 || !a.shown_main() || !probe(app.bridge().renderer()).requested.empty() || !(track = a.track())) return true;
                settled = true;
                x = track->x + track->width * 0.4f;
                y = track->y + track->height / 2;
                next.events = {ui::shell::PointerMoved{x, y}, ui::shell::PointerButton{x, y, ui::shell::Button::primary, true, {}}};
                began = now;
                next_event = now;
                last = a.shown_main();
                return true;
            }
            if (released) return false;
            if (ms_since(*began, now) > DRAG_SECONDS * 1e3) {
                next.events = {ui::shell::PointerButton{x, y, ui::shell::Button::primary, false, {}}};
                released = true;
                return true;
            }
            // The frames run back to back; the pointer moves every sixtieth of a second.
            if (now >= *next_event) {
                if (x + dx > track->x + track->width * 0.4f + 100 || x + dx < track->x + track->width * 0.4f - 100) dx = -dx;
                x += dx;
                next.events = {ui::shell::PointerMoved{x, y}};
                *next_event += std::chrono::microseconds(16667);
            }
            return true;
        };
        const auto presented = [&](ui::ZorvaApp&, std::size_t) {
            if (!began || released) {
                figures.before = ui::shell::frame_figures();
                return;
            }
            figures.after_frame();
            if (const auto shown = a.shown_main(); shown && shown != last) {
                ++pictures;
                last = shown;
            }
        };
        const auto ran = ui::testing::run_app(a.app, script, window_width(loupe), window_height(loupe), window_renderer(),
                                              presented);
        if (!ran) {
            state.SkipWithError(ran.error().c_str());
            return;
        }
        state.SetIterationTime(DRAG_SECONDS);
        state.counters["new_pictures_per_s"] = static_cast<double>(pictures) / DRAG_SECONDS;
        state.counters["sets_per_s"] = static_cast<double>(a.sets) / DRAG_SECONDS;
        state.counters["damage_share"] = quantile(figures.damage_share, 0.5);
        state.counters["presented_bytes"] = quantile(figures.bytes, 0.5);
        (void)a.app.shutdown(std::chrono::seconds(10));
    }
}
BENCHMARK(BM_drag)->Name("drag")->Apply(window_runs);

// The pipeline's warm re-render of the loupe's last Main job with another exposure.
void BM_warm_render(benchmark::State& state) {
    if (!peer_job) {
        state.SkipWithError("no Main job from the latency runs (run them first)");
        return;
    }
    std::vector<double> ms;
    double exposure = 0.3;
    for (auto _ : state) {
        engine::RenderJob job = *peer_job;
        auto settings = std::make_shared<develop::settings::DevelopSettings>(*job.settings);
        exposure = exposure > 1 ? 0.3 : exposure + 0.07;
        develop::controls::set(*settings, "light.exposure", exposure);
        job.settings = settings;
        job.cache.reset();
        job.deferred_cache.reset();
        job.cancel.reset();
        const auto t0 = Clock::now();
        auto result = std::move(job).run();
        const double t = ms_since(t0, Clock::now());
        benchmark::DoNotOptimize(result);
        ms.push_back(t);
        state.SetIterationTime(t / 1e3);
    }
    state.counters["p50_ms"] = quantile(ms, 0.5);
    state.counters["p99_ms"] = quantile(ms, 0.99);
}
BENCHMARK(BM_warm_render)->Name("warm_render")->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The Edit panel alone in a GUI context without a window, everything open.
void BM_panel_frame(benchmark::State& state) {
    ImGuiContext* gui = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = {COLUMN, 4000};
    ui::ZorvaApp app(library(), ui::Services{});
    app.state().open_sections = {"light", "color", "effects", "detail", "optics", "calibration"};
    app.state().open_flyouts = {"sdrRendition", "curve", "defringe", "mixer", "pointColor", "grading"};
    if (!app.session().execute("develop.merge", {{"settings",
                                                {{"hdr", {{"enabled", true}}},
                                                 {"optics", {{"lens_profile", true}}},
                                                 {"profile", {{"id", "bn.vivid"}}}}}}))
        std::abort();
    std::vector<double> cpu;
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 60;
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        app.kit().begin_frame({}, time);
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({COLUMN, 4000});
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ui::kit::Ui region(app.kit(), ui::kit::Painter(ImGui::GetWindowDrawList()), ui::kit::Rect{{0, 0}, {COLUMN, 4000}},
                           ui::kit::Id::of("panel"));
        const double t0 = thread_cpu_ms();
        ui::panels::edit::show(app, region, PHOTO);
        cpu.push_back(thread_cpu_ms() - t0);
        ImGui::End();
        (void)ui::widgets::take_registry(app.kit());
        app.kit().end_frame();
        ImGui::Render();
    }
    state.counters["p50_ms"] = quantile(cpu, 0.5);
    state.counters["p99_ms"] = quantile(cpu, 0.99);
    ImGui::DestroyContext(gui);
}
BENCHMARK(BM_panel_frame)->Name("panel_frame")->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
