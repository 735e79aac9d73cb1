// The application's frame loop on OpenGL (llvmpipe under Xvfb), 1920 × 1080, over a library of
// 1,000 photos (3000 × 2000 JPEGs written once by Pillow from a fixed seed) whose thumbnails
// are not built yet:
//
//   frames/grid    the photo grid scrolled by the wheel, down and back up, while the render
//                  workers build the thumbnails it asks for, until every photo has had one
//   frames/empty   the floor: frames that draw nothing and do nothing, presented by the same
//                  shell while the same workers build all 1,000 thumbnails, until the last is
//                  back (results are taken from the pool's channel and dropped: no texture)
//
// Counters: update_p50_ms / update_p99_ms (the application's `logic` plus `ui`, what
// "ui.inspect" calls updateMs), present_p50_ms / present_p99_ms (from one frame's start to the
// next, swap included), draw_p50_ms / draw_p99_ms (grid: from the end of the update to the
// frame on screen, i.e. the draw lists' submission, the rasterisers' work and the swap),
// thumbnails_per_s, font_frames / font_update_max_ms for the
// frames that installed fonts, which are kept out of the percentiles, and llvmpipe_cpu_ms
// (Mesa's rasterising threads' CPU time per frame: what the frame costs to draw, which the swap
// waits for).
// Targets: update p99 < 8 ms; presented p99 < 16 ms, or at most the floor's p99 + 4 ms when
// the floor's p99 is above 12 ms.
//
//   tests/support/with-xvfb -screen 0 1920x1080x24 -- build/libs/ui/bench_frame_loop
//
// The photos go to $XDG_CACHE_HOME/zorva-bench/frame_loop (else ~/.cache/...), made once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/render/jobs.h"
#include "renderer_probe.h"
#include "percentiles.h"

namespace {

using namespace zorva;
namespace fs = std::filesystem;
namespace zm = catalog::model;
using ui::render::Slot;

constexpr int WIDTH = 1920, HEIGHT = 1080;
constexpr int PHOTOS = 1000, PHOTO_WIDTH = 3000, PHOTO_HEIGHT = 2000, SEED = 77;
constexpr std::size_t WARM = 10;                 // frames left out at the start of each run
constexpr double GIVE_UP_SECONDS = 300;
constexpr float WHEEL_POINTS = 40;  // a trackpad's steady scroll, per frame

// Smooth colour fields with fine noise, each photo its own from the seed.
constexpr const char* PHOTO_SCRIPT = R"(
import os, sys
from multiprocessing import Pool
import numpy as np
from PIL import Image

folder, count, w, h, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])

def make(i):
    path = os.path.join(folder, 'photo_%04d.jpg' % i)
    if os.path.exists(path):
        return
    rng = np.random.default_rng(seed * 100003 + i)
    coarse = Image.fromarray(rng.integers(0, 256, (12, 18, 3), dtype=np.uint8))
    base = np.asarray(coarse.resize((w, h), Image.BICUBIC), dtype=np.int16)
    noise = rng.integers(-6, 7, (h, w, 1), dtype=np.int16)
    pixels = np.clip(base + noise, 0, 255).astype(np.uint8)
    tmp = path + '.part'
    Image.fromarray(pixels).save(tmp, 'JPEG', quality=90)
    os.replace(tmp, path)

with Pool(4) as pool:
    pool.map(make, range(1, count + 1))
)";

// CPU seconds so far of this process's threads named llvmpipe-N (Mesa's rasterisers): the
// drawing's own cost, which a busy machine stretches less than the frame times.
double llvmpipe_cpu_seconds() {
    double total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || !name.starts_with("llvmpipe")) continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The fields after the name in parentheses: state is the 3rd, utime and stime the 14th and 15th.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i >= 14) ticks += std::stod(field);
        total += ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

fs::path photo_path(const fs::path& folder, int i) { return folder / fmt::format("photo_{:04}.jpg", i); }

const fs::path& photos_folder() {
    static const fs::path folder = [] {
        const char* xdg = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        const fs::path cache = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : "/tmp") / ".cache";
        const fs::path dir = cache / "zorva-bench" / fmt::format("frame_loop-{}-{}x{}-{}", PHOTOS, PHOTO_WIDTH, PHOTO_HEIGHT, SEED);
        fs::create_directories(dir);
        if (!fs::exists(photo_path(dir, PHOTOS))) {
            const fs::path script = dir / "make_photos.py";
            std::ofstream(script) << PHOTO_SCRIPT;
            const std::string command = fmt::format("/usr/bin/python3 '{}' '{}' {} {} {} {}", script.string(), dir.string(),
                                                    PHOTOS, PHOTO_WIDTH, PHOTO_HEIGHT, SEED);
            if (std::system(command.c_str()) != 0) {
                fmt::print(stderr, "could not write the photos (python3 with numpy and Pillow): {}\n", command);
                std::abort();
            }
        }
        return dir;
    }();
    return folder;
}

// The library as an import records it, nothing cached.
engine::Session library() {
    engine::Session s = engine::Session().with_fs();
    for (int i = 1; i <= PHOTOS; ++i) {
        const std::string path = photo_path(photos_folder(), i).string();
        const auto info = s.media.prober->call(path);
        if (!info) std::abort();
        auto p = zm::Photo::create(zm::PhotoId{static_cast<std::uint64_t>(i)}, zm::Source::file(path),
                                   fs::path(path).filename().string(), info->format, info->width, info->height,
                                   "2026-09-28T09:30:00");
        p.meta = info->meta;
        p.captured = fmt::format("2026-09-28T{:02}:{:02}:{:02}", 9 + i / 3600, i / 60 % 60, i % 60);
        if (!s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)})) std::abort();
    }
    return s;
}

struct Frames {
    std::vector<double> update_ms, present_ms, draw_ms;
    std::size_t font_frames = 0;
    double font_update_max_ms = 0;
    double thumbnails_per_s = 0;
    double llvmpipe_cpu_ms = 0;  // summed over the frames counted
};

void report(benchmark::State& state, const Frames& f) {
    const auto [p50, p99] = bench::p50_p99(f.present_ms);
    if (!f.update_ms.empty()) {
        const auto [u50, u99] = bench::p50_p99(f.update_ms);
        state.counters["update_p50_ms"] = u50;
        state.counters["update_p99_ms"] = u99;
    }
    if (!f.draw_ms.empty()) {
        const auto [d50, d99] = bench::p50_p99(f.draw_ms);
        state.counters["draw_p50_ms"] = d50;
        state.counters["draw_p99_ms"] = d99;
    }
    state.counters["present_p50_ms"] = p50;
    state.counters["present_p99_ms"] = p99;
    state.counters["frames"] = static_cast<double>(f.present_ms.size());
    if (!f.present_ms.empty())
        state.counters["llvmpipe_cpu_ms"] = f.llvmpipe_cpu_ms / static_cast<double>(f.present_ms.size());
    state.counters["font_frames"] = static_cast<double>(f.font_frames);
    state.counters["font_update_max_ms"] = f.font_update_max_ms;
    if (f.thumbnails_per_s > 0) state.counters["thumbnails_per_s"] = f.thumbnails_per_s;
}

// The grid scrolled until every photo has had its thumbnail.
std::expected<Frames, std::string> grid_frames() {
    ui::ZorvaApp app(library(), ui::Services{});
    app.state().view = ui::state::ViewMode::PhotoGrid;
    Frames out;
    std::set<std::uint64_t> thumbed;
    std::optional<double> last_start, last_thumb_at, on_screen;
    std::size_t font_builds = 0;
    bool font_frame = true;  // the frame just drawn installed fonts
    float direction = -1;    // wheel down
    double last_offset = 0;
    bool moved = false;
    std::string failed;
    const double t0 = seconds();
    const auto script = [&](ui::ZorvaApp& a, std::size_t frame, ui::testing::AppFrame& next) {
        const double now = seconds();
        // The frame just finished: its update and its interval from the one before.
        if (frame > 0) {
            if (font_frame) {
                ++out.font_frames;
                out.font_update_max_ms = std::max(out.font_update_max_ms, a.perf().update_ms);
            } else if (frame > WARM) {
                out.update_ms.push_back(a.perf().update_ms);
                if (last_start) out.present_ms.push_back((now - *last_start) * 1e3);
                if (last_start && on_screen) out.draw_ms.push_back((*on_screen - *last_start) * 1e3 - a.perf().update_ms);
            }
        }
        last_start = now;
        // llvmpipe's CPU time over the frames counted (the few font frames among them aside).
        if (frame == WARM) out.llvmpipe_cpu_ms = -llvmpipe_cpu_seconds() * 1e3;
        for (const auto& [slot, tex] : probe(a.bridge().renderer()).textures)
            if (slot.kind() == Slot::Kind::Thumb && thumbed.insert(tex.photo.value).second) last_thumb_at = now;
        const bool given_up = now - t0 > GIVE_UP_SECONDS;
        if (thumbed.size() >= PHOTOS || given_up) {
            // While the context, and so its rasterising threads, still live.
            out.llvmpipe_cpu_ms += llvmpipe_cpu_seconds() * 1e3;
            if (given_up) failed = fmt::format("{} of {} thumbnails after {} s", thumbed.size(), PHOTOS, GIVE_UP_SECONDS);
            return false;
        }
        // Fonts are installed on the first frame, rebuilt when glyphs are missing.
        const std::size_t builds = a.fonts().builds();
        font_frame = frame < 2 || builds != font_builds;
        font_builds = builds;
        // Down to the end, then back up, and again: the direction turns when the grid, having
        // moved this way, stops.
        if (a.panel_state().browse.grid_scroll != last_offset) {
            moved = true;
        } else if (moved) {
            direction = -direction;
            moved = false;
        }
        last_offset = a.panel_state().browse.grid_scroll;
        next.time = static_cast<double>(frame) / 60;
        next.events.push_back(ui::shell::PointerMoved{WIDTH / 2.0f, HEIGHT / 2.0f});
        next.events.push_back(ui::shell::MouseWheel{0, direction * WHEEL_POINTS, {}, std::nullopt});
        return true;
    };
    const auto presented = [&](ui::ZorvaApp&, std::size_t) { on_screen = seconds(); };
    const auto ran = ui::testing::run_app(app, script, WIDTH, HEIGHT, ui::shell::Renderer::glow, presented);
    (void)app.shutdown(std::chrono::seconds(10));
    if (!ran) return std::unexpected(ran.error());
    if (!failed.empty()) return std::unexpected(failed);
    if (last_thumb_at && *last_thumb_at > t0)
        out.thumbnails_per_s = static_cast<double>(thumbed.size()) / (*last_thumb_at - t0);
    return out;
}

struct Floor {
    Frames out;
    std::size_t built = 0;
    bool given_up = false;
};

// Frames that draw nothing while the workers build every photo's thumbnail; `finished` drops
// the results that came back since its last call and counts them.
class Empty final : public ui::shell::App {
public:
    Empty(Floor& floor, const std::function<void()>& first, const std::function<std::size_t()>& finished)
        : floor_(floor), out_(floor.out), first_(first), finished_(finished) {}
    void logic(ui::shell::Frame&) override {
        const double now = seconds();
        if (frame_ == 0) {
            first_();
            t0_ = now;
        }
        if (frame_ == WARM) out_.llvmpipe_cpu_ms = -llvmpipe_cpu_seconds() * 1e3;
        if (frame_ > WARM) out_.present_ms.push_back((now - last_) * 1e3);
        last_ = now;
        ++frame_;
        floor_.built += finished_();
        floor_.given_up = now - t0_ > GIVE_UP_SECONDS;
        if (frame_ > WARM && (floor_.built >= PHOTOS || floor_.given_up)) {
            out_.llvmpipe_cpu_ms += llvmpipe_cpu_seconds() * 1e3;
            ui::shell::close();
        }
        ui::shell::request_repaint();
    }
    void ui(ui::shell::Frame&) override {}
    void on_exit() override {}

private:
    Floor& floor_;
    Frames& out_;
    const std::function<void()>& first_;
    const std::function<std::size_t()>& finished_;
    std::size_t frame_ = 0;
    double last_ = 0, t0_ = 0;
};

std::expected<Frames, std::string> empty_frames() {
    ui::ZorvaApp app(library(), ui::Services{});
    Floor floor;
    const std::function<void()> load = [&] {
        const std::uint64_t size = ui::panels::grid::requested_size(1, 160);
        for (int i = 1; i <= PHOTOS; ++i) {
            const zm::PhotoId id{static_cast<std::uint64_t>(i)};
            if (auto job = zorva::engine::RenderJobs{app.session()}.thumb(id, size)) app.bridge().renderer().request(Slot::thumb(id), std::move(*job), 3);
        }
    };
    const std::function<std::size_t()> finished = [&] {
        std::size_t n = 0;
        while (probe(app.bridge().renderer()).pool->done().try_recv()) ++n;
        return n;
    };
    ui::shell::WindowOptions window;
    window.title = "zorva bench";
    window.width = WIDTH;
    window.height = HEIGHT;
    window.visible = false;
    const auto ran =
        ui::shell::run(window, ui::shell::Renderer::glow, [&] { return std::make_unique<Empty>(floor, load, finished); });
    (void)app.shutdown(std::chrono::seconds(10));
    if (!ran) return std::unexpected(ran.error());
    if (floor.given_up) return std::unexpected(fmt::format("{} of {} thumbnails after {} s", floor.built, PHOTOS, GIVE_UP_SECONDS));
    return floor.out;
}

void BM_frames(benchmark::State& state, bool grid) {
    for (auto _ : state) {
        const auto frames = grid ? grid_frames() : empty_frames();
        if (!frames) {
            state.SkipWithError(frames.error().c_str());
            return;
        }
        report(state, *frames);
    }
}
BENCHMARK_CAPTURE(BM_frames, grid, true)->Name("frames/grid")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_frames, empty, false)->Name("frames/empty")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
