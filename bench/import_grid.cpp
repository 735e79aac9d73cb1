// One frame of the Import Photos dialog in a GUI context without a window (so without
// textures: every cell's thumbnail is asked for once and never arrives), over a scan of
//
//   import_grid_frame/100      100 files
//   import_grid_frame/100000   100,000 files
//
// Target: the larger within 1.2x of the smaller, in the same run: the grid draws only the
// cells near its visible band, and the summary's counts and the file-type list are kept
// beside the ticks, so a frame reads them without a pass over the candidates.
//
// Counters: p50_cpu_ms and p99_cpu_ms of the frames' CPU time on the UI thread.
//
//   build/libs/ui/bench_import_grid
#include <benchmark/benchmark.h>

#include <vector>

#include <fmt/format.h>

#include "dialog_host_frames.h"
#include "windowless_gui.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/session.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import_dialog.h"

namespace {

using namespace zorva;
using namespace zorva::ui;

// A card's worth of camera files: mostly JPEGs with raws among them, some already imported.
std::vector<engine::import::ImportCandidate> scanned(std::size_t n) {
    std::vector<engine::import::ImportCandidate> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& c = out[i];
        const bool raw = i % 5 == 0;
        c.name = fmt::format("IMG_{:06}.{}", i, raw ? "ARW" : "JPG");
        c.path = "/media/card/DCIM/100TEST/" + c.name;
        c.format = raw ? "ARW" : "JPEG";
        c.kind = raw ? "raw" : "image";
        c.width = 6000;
        c.height = 4000;
        c.file_size = 12'000'000;
        c.captured = "2026-01-14T05:58:48";
        if (i % 17 == 0) {
            c.duplicate = "path";
            c.existing = catalog::model::PhotoId{i + 1};
        }
    }
    return out;
}

void import_grid_frame(benchmark::State& st) {
    const bench::WindowlessGui gui(1440, 900);
    {
        ZorvaApp app(engine::Session(), Services{});
        auto dialog = import::ImportDialog::create(scanned(static_cast<std::size_t>(st.range(0))));
        dialog.paths = {"/media/card/DCIM/100TEST"};
        dialog.transfer = true;
        app.state().dialog = state::dialogs::Import{std::move(dialog)};
        bench::dialog_host_frames(st, app, "Import Photos");
    }
}

BENCHMARK(import_grid_frame)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
