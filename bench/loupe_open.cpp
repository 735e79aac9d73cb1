// Opening a photo in the loupe, the way a double click in the grid does it ("library.select",
// then "view.detail"), in a hidden 1600 × 1000 window drawn by OpenGL, for a 24-megapixel
// synthetic DNG (lossless JPEG tiles) that carries a full-size JPEG preview:
//
//   open/cold            nothing of the photo cached: the quick picture comes from the file's
//                        embedded preview
//   open/cold_thumb      the grid's thumbnail of the photo in the render bridge first, nothing
//                        else cached
//   open/warm            opened before: its loupe picture in the preview cache and its decoded
//                        source in the media cache (the bridge's loupe pictures let go)
//   embedded_preview     that file's embedded preview decoded alone, at the size the quick
//                        picture asks for, same run
//
// After the commands, frames come as the program's shell runs them: when the application asks
// for one (its poll while renders are out, a finished loupe picture waking it), not back to
// back. Counters: first_ms and first_frames (from the commands to the first picture on screen,
// in milliseconds and in frames after the one that ran them), main_ms (to the main render on
// screen) and source (1 thumb, 2 embedded, 3 cached: what the first picture was).
// Targets: with a thumbnail the first picture on the commands' own frame (first_frames 0);
// cold, first_ms at most 1.5 × embedded_preview. The machine's speed drifts between the two
// benchmarks, so open/cold also decodes the embedded preview alone after each open, the app
// gone (the median of 5, at the quick picture's size): embedded_ms is the median of those,
// vs_embedded the median of each open's first_ms over its own decodes' time, and
// vs_embedded_q1 and vs_embedded_q3 its quartiles. Each case opens the photo 15 times: on a
// shared machine one open's time and its own decodes' vary by a third from open to open, and
// the median of 5 moved from run to run.
//
// The freed memory goes back to the system after each planned preview read and each loaded
// file, with the program's own release hook: a cold open here is as cold as the user's.
//
//   tests/support/with-xvfb -screen 0 1920x1200x24 -- build/libs/ui/bench_loupe_open
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dng24.h"
#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/codecs/jpeg_par.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/sysmem/release.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/render/jobs.h"
#include "renderer_probe.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;
using ui::render::Slot;

constexpr zm::PhotoId PHOTO{1};
constexpr int WIDTH = 1600, HEIGHT = 1000;
constexpr double GIVE_UP_SECONDS = 120;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The camera's rendering of the mosaic: each 2 × 2 block's mean on a gamma curve, full size.
std::vector<std::uint8_t> preview_pixels(const std::vector<std::uint16_t>& mosaic) {
    constexpr std::uint32_t W = bench::dng24::kDngWidth, H = bench::dng24::kDngHeight;
    std::vector<std::uint8_t> rgb(std::size_t{W} * H * 3);
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::uint32_t bx = x & ~1u, by = y & ~1u;
            const auto s = [&](std::uint32_t dx, std::uint32_t dy) {
                return (mosaic[std::size_t{by + dy} * W + bx + dx] - 512.0) / (16383.0 - 512.0);
            };
            const double r = s(0, 0), g = (s(1, 0) + s(0, 1)) / 2, b = s(1, 1);
            std::uint8_t* p = &rgb[(std::size_t{y} * W + x) * 3];
            p[0] = static_cast<std::uint8_t>(255 * std::pow(std::clamp(r * 1.8, 0.0, 1.0), 1 / 2.2));
            p[1] = static_cast<std::uint8_t>(255 * std::pow(std::clamp(g, 0.0, 1.0), 1 / 2.2));
            p[2] = static_cast<std::uint8_t>(255 * std::pow(std::clamp(b * 2.2, 0.0, 1.0), 1 / 2.2));
        }
    return rgb;
}

// The DNG: the raw in IFD0 and, in a sub-IFD, the full-size JPEG preview a camera writes.
const std::filesystem::path& dng_with_preview() {
    static const std::filesystem::path path = [] {
        const auto& files = bench::dng24::dng_files();
        const auto mosaic = bench::dng24::mosaic14();
        const auto jpeg = codecs::jpeg_par::encode(preview_pixels(mosaic), bench::dng24::kDngWidth,
                                                   bench::dng24::kDngHeight, 3, 90, 1, {});
        if (!jpeg) std::abort();
        tiff::IfdBuilder preview;
        preview.set(254, tiff::Value::Long{{1}}).set(256, tiff::Value::Long{{bench::dng24::kDngWidth}});
        preview.set(257, tiff::Value::Long{{bench::dng24::kDngHeight}}).set(258, tiff::Value::Short{{8, 8, 8}});
        preview.set(259, tiff::Value::Short{{7}}).set(262, tiff::Value::Short{{6}}).set(277, tiff::Value::Short{{3}});
        preview.set_image(tiff::StripData{bench::dng24::kDngHeight, {*jpeg}});
        auto raw = bench::dng24::ljpeg_ifd(mosaic);
        raw.sub_ifds.push_back(std::move(preview));
        const auto bytes = tiff::TiffWriter{}.write({raw});
        if (!bytes) std::abort();
        const auto p = files.dir / "with_preview.dng";
        bench::dng24::save(p, *bytes);
        return p;
    }();
    return path;
}

// A library of that one photo, as an import records it: a raw at its camera defaults.
engine::Session library() {
    engine::Session s = engine::Session().with_fs();
    const std::string path = dng_with_preview().string();
    const auto info = s.media.prober->call(path);
    if (!info || !info->raw) std::abort();
    auto p = zm::Photo::create(PHOTO, zm::Source::file(path), "with_preview.dng", info->format, info->width,
                               info->height, "2026-09-28T09:30:00");
    p.meta = info->meta;
    p.kind = zm::MediaKind::Raw;
    if (info->as_shot_wb)
        if (auto wb = zm::finite_pair(info->as_shot_wb->first, info->as_shot_wb->second, "white balance")) p.as_shot_wb = *wb;
    p.develop = zm::SharedSettings(p.camera_defaults());
    if (!s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)})) std::abort();
    return s;
}

enum class Start { Cold, ColdThumb, Warm };

struct Opened {
    double first_ms = 0, main_ms = 0;
    std::size_t first_frames = 0;
    std::string_view source;
    std::uint64_t quick_side = 0;  // what the quick picture asked the preview for
};

// Frames until the main render is on screen, at most GIVE_UP_SECONDS.
struct Open {
    ui::ZorvaApp& app;
    std::optional<double> t0;
    std::size_t frame0 = 0;
    Opened out;
    bool done = false;

    // The grid's double click: select, then the detail view.
    void commands(std::size_t frame) {
        (void)app.run_typed("library.select", {{"ids", {PHOTO.value}}});
        (void)app.run_typed("view.detail", nlohmann::json::object());
        if (app.state().view != ui::state::ViewMode::Detail) app.state().view = ui::state::ViewMode::Detail;
        t0 = seconds();
        frame0 = frame;
    }
    // Once a frame from the commands' own on is on screen: what it showed.
    void look(std::size_t frame) {
        const auto& shown = app.panel_state().loupe.loupe_shown;
        if (done || !t0 || frame < frame0 || !shown || shown->photo != PHOTO || shown->source == "none") return;
        const double ms = (seconds() - *t0) * 1e3;
        if (out.source.empty()) {
            out.source = shown->source;
            out.first_ms = ms;
            out.first_frames = frame - frame0;
        }
        if (shown->source != "render") return;
        out.main_ms = ms;
        done = true;
    }
};

// Lets the loupe's pictures go, as a photo shown long ago would have lost them.
void forget_loupe_pictures(ui::ZorvaApp& app) {
    for (const Slot& s : {Slot::main(), Slot::preview(), Slot::before(), Slot::region(), Slot::region_before(),
                          Slot::prefetch(0), Slot::prefetch(1)})
        app.bridge().renderer().release(s);
    app.panel_state().loupe.loupe_shown.reset();
    app.panel_state().loupe.loupe_plan_hold.reset();
}

std::expected<Opened, std::string> open(Start start) {
    ui::ZorvaApp app(library(), ui::Services{});
    app.state().filmstrip = false;
    app.state().view = start == Start::ColdThumb ? ui::state::ViewMode::PhotoGrid : ui::state::ViewMode::Detail;
    app.session().library.view.active.reset();
    app.session().library.view.selection.clear();
    enum class Phase { Settle, FirstOpen, Leave, Open, Done } phase = Phase::Settle;
    std::optional<Open> run;
    std::string failed;
    double since = seconds();
    const auto script = [&](ui::ZorvaApp& a, std::size_t frame, ui::testing::AppFrame& next) {
        next.time = static_cast<double>(frame) / 60;
        if (seconds() - since > GIVE_UP_SECONDS) {
            failed = "the loupe did not get its pictures in time";
            return false;
        }
        switch (phase) {
            case Phase::Settle:
                // The fonts are in after a few frames; the grid's thumbnail when it is there.
                if (frame < 5 || (start == Start::ColdThumb && !a.bridge().renderer().thumb(PHOTO))) return true;
                run.emplace(Open{a});
                run->commands(frame);
                phase = start == Start::Warm ? Phase::FirstOpen : Phase::Open;
                return true;
            case Phase::FirstOpen:
                next.paced = true;
                if (!run->done) return true;
                // Away from the photo (no grid, whose thumbnail would be the first picture
                // then), then open it again.
                a.session().library.view.active.reset();
                a.session().library.view.selection.clear();
                forget_loupe_pictures(a);
                phase = Phase::Leave;
                since = seconds();
                return true;
            case Phase::Leave:
                if (!probe(a.bridge().renderer()).requested.empty()) return true;
                forget_loupe_pictures(a);
                run.emplace(Open{a});
                run->commands(frame);
                phase = Phase::Open;
                return true;
            case Phase::Open:
                next.paced = true;
                if (!run->done) return true;
                phase = Phase::Done;
                return false;
            case Phase::Done:
                return false;
        }
        return false;
    };
    const auto presented = [&](ui::ZorvaApp&, std::size_t frame) {
        if (run) run->look(frame);
    };
    const auto ran = ui::testing::run_app(app, script, WIDTH, HEIGHT, ui::shell::Renderer::glow, presented);
    if (!ran) return std::unexpected(ran.error());
    if (!failed.empty()) return std::unexpected(failed);
    if (phase != Phase::Done) return std::unexpected(std::string("the window closed before the main render"));
    Opened out = run->out;
    if (app.panel_state().loupe.loupe_plan_hold)
        if (auto quick = zorva::engine::RenderJobs{app.session()}.quick_view(PHOTO, std::max<std::uint64_t>(app.panel_state().loupe.loupe_plan_hold->plan.render, 8), true);
            quick && quick->embedded)
            out.quick_side = quick->embedded->size_hint;
    (void)app.shutdown(std::chrono::seconds(10));
    return out;
}

std::uint64_t quick_side = 0;  // from the first cold open, for the preview benchmark

constexpr int PAIRED_DECODES = 5;

// The median time of a few decodes of the embedded preview alone, at `side`, in milliseconds.
std::expected<double, std::string> embedded_decode_ms(std::uint64_t side) {
    engine::Session s = library();
    const std::string path = dng_with_preview().string();
    std::vector<double> ms;
    for (int i = 0; i < PAIRED_DECODES; ++i) {
        const double t0 = seconds();
        auto picture = s.media.preview_loader->call(path, side ? side : 2560);
        if (!picture) return std::unexpected(std::string("no embedded preview"));
        benchmark::DoNotOptimize(picture->pixels().data());
        ms.push_back((seconds() - t0) * 1e3);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void BM_open(benchmark::State& state) {
    const auto start = static_cast<Start>(state.range(0));
    std::vector<Opened> runs;
    std::vector<double> embedded_ms, paired;
    for (auto _ : state) {
        auto opened = open(start);
        if (!opened) {
            state.SkipWithError(opened.error().c_str());
            return;
        }
        state.SetIterationTime(opened->main_ms / 1e3);
        runs.push_back(*opened);
        if (start != Start::Cold) continue;
        // The peer under the same load as this open, the app gone.
        const auto peer = embedded_decode_ms(opened->quick_side);
        if (!peer) {
            state.SkipWithError(peer.error().c_str());
            return;
        }
        embedded_ms.push_back(*peer);
        paired.push_back(opened->first_ms / *peer);
    }
    if (!paired.empty()) {
        std::sort(embedded_ms.begin(), embedded_ms.end());
        std::sort(paired.begin(), paired.end());
        state.counters["embedded_ms"] = embedded_ms[embedded_ms.size() / 2];
        state.counters["vs_embedded"] = paired[paired.size() / 2];
        state.counters["vs_embedded_q1"] = paired[paired.size() / 4];
        state.counters["vs_embedded_q3"] = paired[paired.size() * 3 / 4];
    }
    const auto median = [&](auto field) {
        std::vector<double> v;
        for (const auto& r : runs) v.push_back(static_cast<double>(field(r)));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["first_ms"] = median([](const Opened& o) { return o.first_ms; });
    state.counters["first_frames"] = median([](const Opened& o) { return o.first_frames; });
    state.counters["main_ms"] = median([](const Opened& o) { return o.main_ms; });
    const std::string_view source = runs.back().source;
    state.counters["source"] = source == "thumb" ? 1 : source == "embedded" ? 2 : source == "cached" ? 3 : 0;
    if (start == Start::Cold && !quick_side) quick_side = runs.back().quick_side;
}
BENCHMARK(BM_open)
    ->Name("open")
    ->Arg(static_cast<int>(Start::Cold))
    ->Arg(static_cast<int>(Start::ColdThumb))
    ->Arg(static_cast<int>(Start::Warm))
    ->ArgName("start")
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_embedded_preview(benchmark::State& state) {
    engine::Session s = library();
    const std::string path = dng_with_preview().string();
    const std::uint64_t side = quick_side ? quick_side : 2560;
    for (auto _ : state) {
        auto picture = s.media.preview_loader->call(path, side);
        if (!picture) {
            state.SkipWithError("no embedded preview");
            return;
        }
        benchmark::DoNotOptimize(picture->pixels().data());
    }
    state.counters["side"] = static_cast<double>(side);
}
BENCHMARK(BM_embedded_preview)->Name("embedded_preview")->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    // As the program installs it at start.
    zorva::engine::memory::set_release_hook(zorva::sysmem::release_free_memory);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
