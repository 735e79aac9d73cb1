// The application's frames in a hidden window over the demo library while the background jobs
// that write files run, against the same frames with nothing running, in one run:
//
//   frames/idle     frames with no job
//   frames/export   frames while 8 photos export at full size as JPEG
//   frames/print    frames while 20 photos print into a PDF
//
// Counters: update_p50_ms / update_p99_ms (the application's `logic` plus `ui` each frame,
// what "ui.inspect" calls updateMs), ui_cpu_p99_ms (the UI thread's own processor time per
// frame), frames, job_s (the job's length). Target: update p99 ≤ 16.7 ms (one 60 Hz frame)
// while a job runs: the window never waits for one.
//
//   tests/support/with-xvfb -screen 0 1920x1080x24 -- build/libs/ui/bench_ui_tasks
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scratch_dir.h"
#include "ui_app_window.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/session.h"
#include "zorva/fonts/carried.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/theme/font_install.h"

namespace {

using namespace zorva;
using nlohmann::json;

constexpr int WIDTH = 1920, HEIGHT = 1080;
constexpr std::size_t WARM_FRAMES = 30;   // fonts and the first renders
constexpr std::size_t IDLE_FRAMES = 600;
constexpr double GIVE_UP_SECONDS = 600;

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

ui::Services writing_services() {
    ui::Services services;
    services.write_file = [](std::string_view path,
                             std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        auto written =
            engine::export_::write_file(std::string(path), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        if (!written) return std::unexpected(std::move(written.error().message));
        return {};
    };
    services.write_file_shared = std::make_shared<const ui::WriteFile>(services.write_file);
    return services;
}

enum class Job { none, export_, print };

void frames(benchmark::State& state, Job job) {
    for (auto _ : state) {
        bench::ScratchDir scratch("ui_tasks");
        engine::Session session;
        engine::demo::load(session);
        ui::ZorvaApp app(std::move(session), writing_services());
        app.set_fonts(std::make_unique<ui::theme::FontInstaller>(zorva::fonts::QUARN_FONTS));
        std::vector<double> update_ms, cpu_ms;
        double cpu_before = 0, job_started = 0, job_seconds = 0;
        bool started = false, failed = false;
        const auto wall = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
        const double began = wall();
        const ui::testing::AppScript script = [&](ui::ZorvaApp& a, std::size_t frame, ui::testing::AppFrame&) {
            const double cpu_now = thread_cpu_ms();
            if (frame > WARM_FRAMES + 1 && (started || job == Job::none)) {
                update_ms.push_back(a.perf().update_ms);
                cpu_ms.push_back(cpu_now - cpu_before);
            }
            cpu_before = cpu_now;
            if (wall() - began > GIVE_UP_SECONDS) return false;
            if (frame == WARM_FRAMES) {
                json ids = json::array();
                for (int i = 1; i <= (job == Job::print ? 20 : 8); ++i) ids.push_back(i);
                std::expected<json, ui::CommandError> reply = json(nullptr);
                if (job == Job::export_)
                    reply = a.run_typed("app.export", json{{"ids", ids}, {"dir", scratch.path().string()},
                                                           {"format", "jpeg"}, {"background", true}});
                if (job == Job::print)
                    reply = a.run_typed("app.print", json{{"ids", ids}, {"path", (scratch.path() / "print.pdf").string()}});
                failed = !reply;
                if (failed) state.SkipWithError(reply.error().message.c_str());
                started = job != Job::none && !failed;
                job_started = wall();
            }
            if (failed) return false;
            if (job == Job::none) return frame < WARM_FRAMES + IDLE_FRAMES;
            if (started && frame > WARM_FRAMES + 1 && !a.app_tasks().exports.running()) {
                job_seconds = wall() - job_started;
                return false;
            }
            return true;
        };
        if (auto ran = ui::testing::run_app(app, script, WIDTH, HEIGHT, ui::shell::Renderer::glow); !ran) {
            state.SkipWithError(ran.error().c_str());
            break;
        }
        (void)app.shutdown(std::chrono::seconds(30));
        state.counters["update_p50_ms"] = percentile(update_ms, 0.5);
        state.counters["update_p99_ms"] = percentile(update_ms, 0.99);
        state.counters["ui_cpu_p99_ms"] = percentile(cpu_ms, 0.99);
        state.counters["frames"] = static_cast<double>(update_ms.size());
        state.counters["job_s"] = job_seconds;
    }
}

BENCHMARK_CAPTURE(frames, idle, Job::none)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(frames, export, Job::export_)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(frames, print, Job::print)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
