// One frame of the whole Masking tab and one of the Manage Effect Presets dialog's body, in a
// GUI context without a window, same run:
//
//   masking_panel/1        the tab with a selected brush mask of one stroke of 10,000 points,
//                          the brush tool active (its sliders shown)
//   masking_panel/50       the same with 50 strokes of 10,000 points
//   manage_presets/2000    the dialog's body over 2,000 presets in 40 groups, 3 selected
//
// Targets: masking_panel/50 at most 1.2 × masking_panel/1; manage_presets/2000 under a
// quarter of a 60 Hz frame (4.17 ms).
//
//   build/libs/ui/bench_masking_panel
#include <benchmark/benchmark.h>

#include "masking_frames.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
using namespace zorva::ui;

void masking_panel(benchmark::State& st) {
    bench::WindowlessGui gui;
    bench::ds::Mask mask = bench::painted_mask(static_cast<std::size_t>(st.range(0)));
    mask.adjust.exposure = 0.5;
    ZorvaApp app(bench::masked_library(mask, 10), Services{});
    app.state().right = state::RightPanel::Masking;
    app.state().tool = "brush";
    bench::timed_frames(st, app, 320, 2400, [&](kit::Ui& ui) { panels::masking::show(app, ui, bench::zm::PhotoId{1}); });
}

void manage_presets(benchmark::State& st) {
    bench::WindowlessGui gui;
    ZorvaApp app(bench::masked_library(bench::painted_mask(1), static_cast<std::size_t>(st.range(0))), Services{});
    state::dialogs::ManageEffectPresets form;
    form.selected = {"Preset 3", "Preset 400", "Preset 1999"};
    bench::timed_frames(st, app, 560, 700, [&](kit::Ui& ui) { panels::mask_effects::manage_body(app, ui, form); });
    if (form.selected.size() != 3) st.SkipWithError("the selection was pruned");
}

BENCHMARK(masking_panel)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(manage_presets)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
