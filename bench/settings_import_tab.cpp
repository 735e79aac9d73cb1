// The settings window's Import tab over a large library: 100,000 raw photos of 20 cameras,
// per-camera defaults on (so the tab walks every photo for its camera list each frame),
// drawn alone in a 600 × 1200 point column without a window:
//
//   import_tab_frame   one frame of the tab
//   bare_pass          a pass over the same photos reading each one's kind and camera text
//                      (its length and first byte)
//
// Counter: ms per iteration of each. Target: the frame at most twice the bare pass.
//
//   build/libs/ui/bench_settings_import_tab
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/theme/theme.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;

constexpr std::uint64_t PHOTOS = 100'000;
constexpr int CAMERAS = 20;

std::unique_ptr<ui::ZorvaApp> make_app() {
    engine::Session session;
    auto& c = session.library.catalog;
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(fmt::format("/lib/{:06}.cr3", id)), "x.cr3", "CR3", 6000,
                                   4000, "2026-01-01T00:00:00");
        p.kind = zm::MediaKind::Raw;
        p.meta.camera = fmt::format("Maker Camera Model {:02}", id % CAMERAS);
        (void)c.apply(catalog::ops::AddPhoto{std::move(p)});
    }
    session.library.prefs.import_defaults.per_camera = true;
    session.library.prefs.import_defaults.cameras = {{"maker camera model 03", std::nullopt}};
    return std::make_unique<ui::ZorvaApp>(std::move(session), ui::Services{});
}

class Column {
public:
    Column() : context_(ImGui::CreateContext()) {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {700, 1200};
    }
    ~Column() { ImGui::DestroyContext(context_); }
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;

    void frame(ui::ZorvaApp& app) {
        using namespace zorva::ui;
        shell::Frame f;
        f.time = time_ += 1.0 / 60;
        f.width = 700;
        f.height = 1200;
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        app.kit().run(f, [&](kit::Ui& root) {
            const kit::Rect rect{{0, 0}, {600, 1200}};
            kit::Ui column(root.ctx(), root.painter().with_clip_rect(rect), rect, root.id().with("bench-import"));
            panels::settings::import_tab(app, column, theme::tokens(column.ctx()));
        });
        ImGui::Render();
    }

private:
    ImGuiContext* context_;
    double time_ = 0;
};

void import_tab_frame(benchmark::State& state) {
    auto app = make_app();
    Column column;
    for (int i = 0; i < 5; ++i) column.frame(*app);
    for (auto _ : state) column.frame(*app);
}
BENCHMARK(import_tab_frame)->Unit(benchmark::kMillisecond);

void bare_pass(benchmark::State& state) {
    auto app = make_app();
    for (auto _ : state) {
        std::size_t raw_bytes = 0;
        for (const auto& [id, photo] : app->session().library.catalog.photos())
            if (photo->kind == zm::MediaKind::Raw && !photo->meta.camera.empty())
                raw_bytes += photo->meta.camera.size() + static_cast<unsigned char>(photo->meta.camera.front());
        benchmark::DoNotOptimize(raw_bytes);
    }
}
BENCHMARK(bare_pass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
