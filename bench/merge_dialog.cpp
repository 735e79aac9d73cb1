// The merge dialog, in a GUI context without a window:
//
//   dialog_frame    one host frame of the HDR merge dialog with its preview and description
//                   shown (no preview running). Counters p50_cpu_ms and p99_cpu_ms of the UI
//                   thread. Target: p99 ≤ 4 ms.
//   preview_churn   a 60-frame drag of "Boundary Warp" at 60 frames a second over a panorama
//                   preview of 3 frames of 3000 × 2000 loaded at full size (the merge
//                   stand-in of the engine's tests: its stitcher lays the frames side by side).
//                   Every frame changes the option, so every frame cancels the running preview;
//                   a cancelled worker runs on to its next progress call, and the next preview
//                   starts with the latest options once it has ended. Counters: peak_threads
//                   (merge workers alive at once: 1), peak_rss_mb (the process's peak resident
//                   set during the drag and until every worker ended), started (workers
//                   started).
//
//   build/libs/ui/bench_merge_dialog
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../tests/support/merge_fake.h"
#include "dialog_host_frames.h"
#include "windowless_gui.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/merge_runs.h"
#include "zorva/ui/widgets/widgets.h"

namespace {

using namespace zorva;
using namespace zorva::ui;
namespace runs_ui = zorva::ui::merge;
using catalog::model::PhotoId;

void add_photo(engine::Session& session, std::uint64_t id, const std::string& path) {
    auto photo = catalog::model::Photo::create(PhotoId{id}, catalog::model::Source::file(path),
                                               std::filesystem::path(path).filename().string(), "DNG", 3000, 2000,
                                               "2026-05-01T12:00:00");
    if (!session.library.catalog.apply(catalog::ops::AddPhoto{photo})) std::abort();
}

std::uint64_t status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key)) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10);
    return 0;
}

void dialog_frame(benchmark::State& st) {
    const bench::WindowlessGui gui;
    engine::Session session;
    for (std::uint64_t i = 1; i <= 3; ++i) add_photo(session, i, fmt::format("/bench/IMG_{:04}.DNG", i));
    session.library.view.selection = {PhotoId{1}, PhotoId{2}, PhotoId{3}};
    ZorvaApp app(std::move(session), Services{});
    if (!runs_ui::open(app, "merge.hdr")) st.SkipWithError("the dialog did not open");
    auto& runs = runs_ui::state(app);
    auto picture = raster::Rgba8Image::filled(1024, 683, raster::Rgba8{90, 80, 70, 255});
    runs.preview_texture = kit::Texture(picture, {}, true);
    runs.preview_picture = std::make_shared<const raster::Rgba8Image>(std::move(picture));
    runs.preview_result = runs_ui::PreviewResult{nlohmann::json{{"ev", {-2.0, 0.0, 2.0}}},
                                               app.state().dialog->as<state::dialogs::Merge>()->state};
    bench::dialog_host_frames(st, app, "merge");
    const auto& drawn = widgets::take_registry(app.kit());
    if (!widgets::find(drawn, "merge.preview") || !widgets::find(drawn, "check:mergeStack"))
        st.SkipWithError("the dialog's body was not drawn");
}

// A panorama of three full-size frames, previewed again at every frame of a drag.
void preview_churn(benchmark::State& st) {
    constexpr std::size_t W = 3000, H = 2000, FRAMES = 60;
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("bench-merge-dialog-{}", getpid());
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        const auto path = (folder / fmt::format("IMG_{:04}.DNG", i + 1)).string();
        const auto bytes = merge_fake::photo_bytes(fmt::format("ev=0 w={} h={}", W, H));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        paths.push_back(path);
    }
    for (auto _ : st) {
        const bench::WindowlessGui gui;
        merge_fake::Fake fake;
        auto calls = std::make_shared<engine::merge::Calls>(*fake.calls());
        // Full size: the fit the preview asks for is not given on.
        calls->load_frame = [load = calls->load_frame](std::span<const std::uint8_t> bytes, std::optional<std::uint64_t>,
                                                       bool panorama) { return load(bytes, std::nullopt, panorama); };
        // The stand-in records its calls unguarded: one worker at a time stitches and writes.
        auto one_at_a_time = std::make_shared<std::mutex>();
        calls->stitch = [stitch = calls->stitch, one_at_a_time](std::vector<zorva::merge::Frame> frames,
                                                                const engine::merge::PanoOptions& options,
                                                                const zorva::merge::pano::StageProgress& progress) {
            std::lock_guard lock(*one_at_a_time);
            return stitch(std::move(frames), options, progress);
        };
        calls->write_dng = [write = calls->write_dng, one_at_a_time](auto&&... args) {
            std::lock_guard lock(*one_at_a_time);
            return write(std::forward<decltype(args)>(args)...);
        };
        engine::Session session;
        session.merge_calls = calls;
        for (std::uint64_t i = 0; i < paths.size(); ++i) add_photo(session, i + 1, paths[i]);
        session.library.view.selection = {PhotoId{1}, PhotoId{2}, PhotoId{3}};
        ZorvaApp app(std::move(session), Services{});
        auto alive = std::make_shared<std::atomic<int>>(0);
        auto peak = std::make_shared<std::atomic<int>>(0);
        int started = 0;
        app.app_tasks().tasks.start_thread = [alive, peak, &started](std::string name, std::move_only_function<void()> body) {
            ++started;
            std::thread([alive, peak, body = std::move(body)]() mutable {
                const int now = ++*alive;
                for (int seen = peak->load(); now > seen && !peak->compare_exchange_weak(seen, now);) {
                }
                body();
                --*alive;
            }).detach();
        };
        std::ofstream("/proc/self/clear_refs") << "5";
        if (!runs_ui::open(app, "merge.panorama")) st.SkipWithError("the dialog did not open");
        double time = 0;
        const auto frame = [&] {
            app.kit().begin_frame({}, time += 1.0 / 60);
            ImGui::NewFrame();
            panels::dialogs::show(app);
            runs_ui::poll(app, app.kit());
            ImGui::Render();
            app.kit().end_frame();
        };
        auto next = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < FRAMES; ++i) {
            if (auto* open = app.state().dialog ? app.state().dialog->as<state::dialogs::Merge>() : nullptr)
                open->state.boundary_warp = static_cast<double>(i + 1);
            frame();
            next += std::chrono::microseconds(16'667);
            std::this_thread::sleep_until(next);
        }
        // The last preview is let finish; the dialog then closes.
        for (int i = 0; i < 6000 && runs_ui::running(app.app_tasks()); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        app.state().dialog.reset();
        while (alive->load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        st.counters["peak_threads"] = peak->load();
        st.counters["started"] = started;
        st.counters["peak_rss_mb"] = static_cast<double>(status_kib("VmHWM:")) / 1024.0;
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(dialog_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(preview_churn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
