// One frame of the mask-effect menu and one of the Masking tab with its selected mask's
// components, in a GUI context without a window, same run:
//
//   effect_menu/10        the open menu over 10 presets, a row highlighted (its preview built)
//   effect_menu/2000      the same over 2,000 presets in 40 groups
//   mask_components/1     the tab for a brush mask of one stroke of 10,000 points
//   mask_components/50    the same with 50 strokes of 10,000 points
//
// Both draw with the app's own fonts installed, as its window does.
//
// Target: each large frame takes at most 1.5 × its small one and under a quarter of a 60 Hz
// frame (4.17 ms).
//
//   build/libs/ui/bench_mask_effect_menu
#include <benchmark/benchmark.h>

#include "masking_frames.h"
#include "zorva/fonts/carried.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/panels/mask_effects/menu.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
using namespace zorva::ui;
using bench::masked_library;
using bench::painted_mask;

// The app's fonts, installed into the current context and built once.
struct AppFonts {
    theme::FontInstaller fonts{zorva::fonts::QUARN_FONTS};
    AppFonts() { (void)fonts.update(0, 1); }
};

void effect_menu(benchmark::State& st) {
    bench::WindowlessGui gui;
    AppFonts fonts;
    const bench::ds::Mask mask = painted_mask(1);
    ZorvaApp app(masked_library(mask, static_cast<std::size_t>(st.range(0))), Services{});
    app.kit().insert_temp(kit::Id::of(panels::mask_effects::MENU_STATE), panels::mask_effects::MenuState{5, "", true});
    bench::timed_frames(st, app, 320, 1000, [&](kit::Ui& ui) { panels::mask_effects::menu(app, ui, mask, std::nullopt); });
    if (!app.panel_state().loupe.hover_preview_next) st.SkipWithError("no preview was built");
}

void mask_components(benchmark::State& st) {
    bench::WindowlessGui gui;
    AppFonts fonts;
    ZorvaApp app(masked_library(painted_mask(static_cast<std::size_t>(st.range(0))), 10), Services{});
    app.state().right = state::RightPanel::Masking;
    bench::timed_frames(st, app, 320, 1000, [&](kit::Ui& ui) { panels::masking::show(app, ui, bench::zm::PhotoId{1}); });
}

BENCHMARK(effect_menu)->Arg(10)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(mask_components)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
