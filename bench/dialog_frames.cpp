// Frames of the photo dialogs over a library of 10,000 photos (bursts of five shots a second
// apart, a minute between bursts), in a GUI context without a window, each beside the bare
// engine work it stands on, same run:
//
//   auto_stack_frame      one host frame of Auto-Stack by Capture Time (its preview runs
//                         "stack.auto" over the photos in view every frame)
//   auto_stack_groups     stacks::auto_stack_groups over the same photos and gap
//   rename_frame          one host frame of Rename Photos with all 10,000 selected and an
//                         unchanged preview key (no thread starts)
//   rename_photos         rename::rename_photos over the same ids
//
// Targets: auto_stack_frame ≤ 1.5 × auto_stack_groups; rename_frame ≤ 2 × rename_photos.
//
//   build/libs/ui/bench_dialog_frames
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "windowless_gui.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/stacks/capture_groups.h"
#include "zorva/engine/files/rename/plan.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
using namespace zorva::ui;
using catalog::model::PhotoId;

constexpr std::size_t PHOTOS = 10'000;

engine::Session library() {
    engine::Session session;
    for (std::size_t i = 0; i < PHOTOS; ++i) {
        const std::string path = fmt::format("/bench/shoot/IMG_{:05}.jpg", i);
        auto photo = catalog::model::Photo::create(PhotoId{i + 1}, catalog::model::Source::file(path),
                                                   fmt::format("IMG_{:05}.jpg", i), "JPG", 6000, 4000,
                                                   "2026-05-01T12:00:00");
        const auto seconds = static_cast<std::int64_t>(i / 5) * 64 + static_cast<std::int64_t>(i % 5);
        photo.captured = catalog::dates::shift_iso("2026-05-01T08:00:00", seconds);
        if (!session.library.catalog.apply(catalog::ops::AddPhoto{photo})) std::abort();
    }
    return session;
}

class Frames {
public:
    explicit Frames(state::Dialog dialog, bool select_all) {
        app_ = std::make_unique<ZorvaApp>(library(), Services{});
        // Planning the six preview rows is the thread's, not the frame's.
        app_->app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()>) {};
        if (select_all)
            for (std::size_t i = 0; i < PHOTOS; ++i) app_->session().library.view.selection.push_back(PhotoId{i + 1});
        app_->state().dialog = std::move(dialog);
        for (int i = 0; i < 5; ++i) frame();
    }
    ~Frames() { app_.reset(); }
    void frame() {
        app_->kit().begin_frame({}, time_ += 1.0 / 60);
        ImGui::NewFrame();
        panels::dialogs::show(*app_);
        ImGui::Render();
        app_->kit().end_frame();
    }
    bool open() const { return app_->state().dialog.has_value(); }

private:
    bench::WindowlessGui gui_;  // made before the application and ended after it
    std::unique_ptr<ZorvaApp> app_;
    double time_ = 0;
};

void auto_stack_frame(benchmark::State& st) {
    Frames frames(state::dialogs::AutoStack{2}, false);
    for (auto _ : st) frames.frame();
    if (!frames.open()) st.SkipWithError("the dialog closed");
}

void auto_stack_groups(benchmark::State& st) {
    auto session = library();
    const auto ids = session.visible_cloned();
    if (ids.size() != PHOTOS) st.SkipWithError("not every photo is in view");
    for (auto _ : st) benchmark::DoNotOptimize(catalog::stacks::auto_stack_groups(session.library.catalog, ids, 2.0));
}

void rename_frame(benchmark::State& st) {
    Frames frames(state::dialogs::RenamePhotos{"{date}_{name}", 1}, true);
    for (auto _ : st) frames.frame();
    if (!frames.open()) st.SkipWithError("the dialog closed");
}

void rename_photos(benchmark::State& st) {
    auto session = library();
    std::vector<PhotoId> ids;
    for (std::size_t i = 0; i < PHOTOS; ++i) ids.push_back(PhotoId{i + 1});
    for (auto _ : st) benchmark::DoNotOptimize(engine::rename::rename_photos(session.library.catalog, ids));
}

BENCHMARK(auto_stack_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(auto_stack_groups)->Unit(benchmark::kMicrosecond);
BENCHMARK(rename_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(rename_photos)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
