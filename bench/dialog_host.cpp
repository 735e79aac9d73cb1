// One frame of the dialog host (its working copy and snapshot of the open dialog, the dim
// layer, the window, the body's scroll area, the button row with the counted Import label,
// and the commit) over an Import dialog listing 100 and 100,000 candidate files, in a GUI
// context without a window:
//
//   host_frame/100      an Import dialog of 100 candidates
//   host_frame/100000   the same with 100,000, same run
//
// Target: the frame over 100,000 candidates takes at most 1.2 × the frame over 100 (the
// candidate list and the ticks are shared between the copies, not copied or compared entry
// by entry twice a frame).
//
// Counters: p50_cpu_ms and p99_cpu_ms of the frames' CPU time on the UI thread.
//
//   build/libs/ui/bench_dialog_host
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "dialog_host_frames.h"
#include "windowless_gui.h"
#include "zorva/engine/session.h"
#include "zorva/ui/state/dialog.h"

namespace {

using namespace zorva;
using namespace zorva::ui;

state::Dialog import_of(std::size_t n) {
    std::vector<engine::import::ImportCandidate> list;
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        engine::import::ImportCandidate c;
        c.name = fmt::format("IMG_{:06}.CR3", i);
        c.path = "/Volumes/CARD/DCIM/100CANON/" + c.name;
        c.format = "CR3";
        c.kind = "raw";
        if (i % 3 == 0) c.duplicate = "path";
        list.push_back(std::move(c));
    }
    auto d = import::ImportDialog::create(std::move(list));
    d.transfer = true;
    return state::dialogs::Import{catalog::ops::Box<import::ImportDialog>(std::move(d))};
}

void host_frame(benchmark::State& st) {
    const bench::WindowlessGui gui;
    {
        ZorvaApp app(engine::Session{}, Services{});
        app.state().dialog = import_of(static_cast<std::size_t>(st.range(0)));
        bench::dialog_host_frames(st, app, "Import");
    }
}

BENCHMARK(host_frame)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
